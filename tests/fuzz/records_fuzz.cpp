// Arbitrary bytes as a records file: every entry read is shown in each form,
// and nothing may crash, hang or leak.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "history/records_reader.h"
#include "history/report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::FILE* const sink = std::fopen("/dev/null", "w");
  std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
  if (sink == nullptr || (file == nullptr && size > 0)) {
    std::abort();
  }
  if (file == nullptr) {
    return 0;
  }
  history::RecordsReader reader(file);
  history::Summaries summaries;
  history::TestRecord test;
  std::uint64_t tests = 0;
  while (reader.next(test)) {
    summaries.add(test);
    history::printTestRow(sink, ++tests, test);
    history::printCsvRow(sink, test);
  }
  history::printSummaryTable(sink, summaries.players(), history::Display{true});
  std::fclose(file);
  return 0;
}
