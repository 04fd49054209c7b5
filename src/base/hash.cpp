#include "base/hash.h"

#include <functional>

namespace base::detail {

namespace {

char FoldAscii(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

}  // namespace

std::uint64_t HashText(std::string_view key, TKeyCase keyCase) noexcept {
  if (keyCase == TKeyCase::Sensitive) return std::hash<std::string_view>{}(key);
  std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a over the folded bytes
  for (char c : key) {
    h ^= static_cast<unsigned char>(FoldAscii(c));
    h *= 0x100000001b3ULL;
  }
  return HashInt64(static_cast<std::int64_t>(h));
}

bool SameKeyText(std::string_view a, std::string_view b, TKeyCase keyCase) noexcept {
  if (a.size() != b.size()) return false;
  if (keyCase == TKeyCase::Sensitive) return a == b;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

}  // namespace base::detail
