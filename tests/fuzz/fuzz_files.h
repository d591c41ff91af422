// What the fuzz targets that write records files share: the fuzzer's input
// taken a byte at a time, and a scratch folder of their own.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz_files {

/// Takes bytes from the front of the fuzzer's input; zeros once it is used up.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  [[nodiscard]] bool done() const { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

/// A new folder in the temporary folder, named `prefix` and six random
/// letters; aborts the run when none can be made.
inline std::filesystem::path scratchFolder(const char* prefix) {
  std::string name = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
  if (mkdtemp(name.data()) == nullptr) {
    std::abort();
  }
  return name;
}

}  // namespace fuzz_files
