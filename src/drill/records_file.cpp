#include "drill/records_file.h"

#include <cstdio>

#include "records/entry.h"

namespace drill {

void appendToRecordsFile(std::string_view entry) {
  std::FILE* records = std::fopen(records::FileName, "a");
  if (records == nullptr) {
    return;
  }
  std::setvbuf(records, nullptr, _IONBF, 0);  // the entry leaves in one write
  std::fwrite(entry.data(), 1, entry.size(), records);
  std::fclose(records);
}

}  // namespace drill
