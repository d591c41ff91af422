#include "history/base/messages.h"

#include <cstdarg>
#include <cstdio>

namespace history {

void complain(const char* format, ...) {
  // va_list is an array type on x86-64; its decay into a pointer is the ABI's.
  std::va_list values;
  va_start(values, format);  // NOLINT(cppcoreguidelines-pro-bounds-array-to-pointer-decay)
  std::fputs("plinkor-history: ", stderr);
  std::vfprintf(stderr, format,
                values);  // NOLINT(cppcoreguidelines-pro-bounds-array-to-pointer-decay)
  std::fputc('\n', stderr);
  va_end(values);  // NOLINT(cppcoreguidelines-pro-bounds-array-to-pointer-decay)
}

}  // namespace history
