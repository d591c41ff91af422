// Sending a report to a file named on the command line (-o FILE).
#pragma once

#include <string>
#include <vector>

namespace history {

/// Makes standard output write to `path`, created or emptied, so that every
/// report and the checks on its writing work on it unchanged. Refuses a path
/// that names one of `inputs` ("-" is standard input): emptying it would lose
/// the records before they are read. False, with a message on standard error,
/// when it cannot.
bool sendOutputTo(const std::string& path, const std::vector<std::string>& inputs);

}  // namespace history
