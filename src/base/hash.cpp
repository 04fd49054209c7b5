#include "base/hash.h"

#include <cstring>
#include <functional>

namespace base::detail {

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;

// Eight bytes at once with their ASCII capitals made small; every other byte, those of
// multi-byte characters included, stays as it is.
std::uint64_t FoldAsciiWord(std::uint64_t word) noexcept {
  const std::uint64_t low = word & (kEveryByte * 0x7f);
  // Bit 7 of a byte comes on where its low seven bits reach 'A', and where they pass 'Z';
  // neither sum carries into the next byte.
  const std::uint64_t fromA = low + kEveryByte * (0x80 - 'A');
  const std::uint64_t pastZ = low + kEveryByte * (0x80 - 'Z' - 1);
  const std::uint64_t capital = fromA & ~pastZ & ~word & (kEveryByte * 0x80);
  return word | (capital >> 2);
}

// Up to eight bytes from at, zeros after the text's end. A whole word is one load; only a
// text's last few bytes go one by one (a copy of variable size would call the library).
std::uint64_t LoadWord(const char* at, std::size_t size) noexcept {
  std::uint64_t word = 0;
  if (size >= 8) {
    std::memcpy(&word, at, 8);
    return word;
  }
  for (std::size_t i = 0; i < size; ++i)
    word |= std::uint64_t{static_cast<unsigned char>(at[i])} << (8 * i);
  return word;
}

}  // namespace

std::uint64_t HashText(std::string_view key, TKeyCase keyCase) noexcept {
  if (keyCase == TKeyCase::Sensitive) return std::hash<std::string_view>{}(key);
  // Word by word over the folded text: a key compared without letter case hashes as fast as
  // one compared byte for byte.
  std::uint64_t h = 0xcbf29ce484222325ULL ^ key.size();
  for (std::size_t at = 0; at < key.size(); at += 8) {
    h ^= FoldAsciiWord(LoadWord(key.data() + at, key.size() - at));
    h *= 0x9e3779b97f4a7c15ULL;
    h ^= h >> 29;
  }
  return HashInt64(static_cast<std::int64_t>(h));
}

bool SameKeyText(std::string_view a, std::string_view b, TKeyCase keyCase) noexcept {
  if (a.size() != b.size()) return false;
  if (keyCase == TKeyCase::Sensitive) return a == b;
  for (std::size_t at = 0; at < a.size(); at += 8) {
    const std::size_t left = a.size() - at;
    if (FoldAsciiWord(LoadWord(a.data() + at, left)) !=
        FoldAsciiWord(LoadWord(b.data() + at, left)))
      return false;
  }
  return true;
}

}  // namespace base::detail
