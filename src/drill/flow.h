// The drill from the banner to the last test.
#pragma once

namespace drill {

/// Runs the whole dialogue on standard input and output: banner, name, bound,
/// then tests of ProblemsPerTest problems until the player declines another.
/// Ends at once, with everything printed so far flushed, when input ends.
/// Returns the exit status, 0.
int runDrill();

}  // namespace drill
