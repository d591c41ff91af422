// Arbitrary bytes as a records file: every entry read goes through the model,
// in the order the reading gives it, and every report, and nothing may crash,
// hang or leak.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "history/class/students.h"
#include "history/model/model.h"
#include "history/read/reading.h"
#include "history/write/class_table_writer.h"
#include "history/write/html/html_writer.h"
#include "history/write/json_writer.h"
#include "history/write/writers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::FILE* const sink = std::fopen("/dev/null", "w");
  std::FILE* file = std::tmpfile();
  if (sink == nullptr || file == nullptr || std::fwrite(data, 1, size, file) != size ||
      std::fflush(file) != 0) {
    std::abort();
  }
  history::Model model(history::KeepTests::yes, size % 2 == 0);
  const history::Display unicode{true};
  std::uint64_t rows = 0;
  // The file by a name of its own, so that it is read as any records file is.
  history::readTests({"/dev/fd/" + std::to_string(fileno(file))}, history::Selection{},
                     [&](const history::TestRecord& test, history::TestOrder order) {
                       model.add(test, order);
                       history::writeCsvRow(sink, test, test.player,
                                            rows++ % 2 == 0 ? &unicode : nullptr);
                       return true;
                     });
  history::writeTable(sink, model, unicode, 80);
  const history::ClassRequest request{.asOfDay = 12400, .sort = history::SortKey::trend};
  history::writeClassTable(sink, history::buildClass(model, request), unicode, {80});
  const auto groups = std::move(model).groups();
  history::writePlayerTests(sink, groups, history::Display{false});
  const history::ClassReport report = history::buildClass(groups, request);
  history::writeHtml(sink, groups, report, history::HtmlOptions{});
  history::writeJson(sink, groups, report);
  std::fclose(file);
  return 0;
}
