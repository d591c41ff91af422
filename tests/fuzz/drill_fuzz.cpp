// The whole drill fed an arbitrary standard input: it must end, whatever the
// bytes, without a crash, a hang, a leak or a sanitizer report.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/standard_streams.h"
#include "drill/flow.h"
#include "fuzz_input.h"
#include "records/entry.h"

namespace {

std::string scratch;  // the working directory while fuzzing

void removeScratch() { std::filesystem::remove_all(scratch); }

}  // namespace

// Corpus and artifact paths given to the fuzzer must be absolute, since the
// working directory changes here.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // records.txt goes to a scratch directory, the screen to nowhere.
  scratch = (std::filesystem::temp_directory_path() / "plinkor-fuzz-XXXXXX").string();
  if (mkdtemp(scratch.data()) == nullptr || chdir(scratch.c_str()) != 0 ||
      std::freopen("/dev/null", "w", stdout) == nullptr) {
    std::abort();
  }
  std::atexit(removeScratch);
  console::prepareOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  feedInput(data, size);
  if (drill::runDrill() != 0) {
    std::abort();
  }
  std::remove(records::FileName);
  return 0;
}
