#include "history/base/names.h"

namespace history {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string_view trimmedName(std::string_view name) {
  while (!name.empty() && isBlank(name.front())) {
    name.remove_prefix(1);
  }
  while (!name.empty() && isBlank(name.back())) {
    name.remove_suffix(1);
  }
  return name;
}

std::string nameKey(std::string_view name, bool fold) {
  if (!fold) {
    return std::string(name);
  }
  std::string key;
  for (const char c : trimmedName(name)) {
    key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

bool sameName(std::string_view a, std::string_view b, bool fold) {
  return fold ? nameKey(a, true) == nameKey(b, true) : a == b;
}

}  // namespace history
