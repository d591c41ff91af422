// Arbitrary bytes as a records file: every entry read goes through the model
// and every report, and nothing may crash, hang or leak.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "history/model.h"
#include "history/records_reader.h"
#include "history/writers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::FILE* const sink = std::fopen("/dev/null", "w");
  std::FILE* file = std::tmpfile();
  if (sink == nullptr || file == nullptr || std::fwrite(data, 1, size, file) != size ||
      std::fflush(file) != 0 || lseek(fileno(file), 0, SEEK_SET) != 0) {
    std::abort();
  }
  history::RecordsReader reader(fileno(file));
  history::Model model(history::KeepTests::yes, size % 2 == 0);
  history::TestRecord test;
  const history::Display unicode{true};
  for (std::uint64_t sequence = 0; reader.next(test); ++sequence) {
    model.add(test, {history::secondsOf(test.start), sequence});
    history::writeCsvRow(sink, test, sequence % 2 == 0 ? &unicode : nullptr);
  }
  history::writeTable(sink, model, unicode, 80);
  const auto groups = std::move(model).groups();
  history::writePlayerTests(sink, groups, history::Display{false});
  std::fclose(file);
  return 0;
}
