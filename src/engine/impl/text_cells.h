#pragma once

// The texts of one column in one buffer. A cell is the 4-byte offset of its text in the
// buffer, where the text starts with its length (LEB128: one byte below 128). A heap block per
// text would cost its header and rounding, which for the short texts of takeoff tables is more
// than the text itself.
//
// Overwriting a cell with a text no longer than the old one writes in place; otherwise the
// text goes to the end and the old bytes are dead. Once the dead bytes outweigh the live ones
// the buffer is rebuilt. So a view returned by View() lasts only until the next change to
// this column (as a view into a growing vector would); Assign itself may take a view into
// the same column.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace zeb::detail {

class TTextCells {
 public:
  std::size_t Size() const noexcept { return FCells.size(); }
  // New cells are empty.
  void Resize(std::size_t cells) { FCells.resize(cells, kEmpty); }
  void Reserve(std::size_t cells) { FCells.reserve(cells); }

  std::string_view View(std::uint32_t cell) const noexcept {
    const std::uint32_t at = FCells[cell];
    if (at == kEmpty) return {};
    const char* p = FBytes.data() + at;
    std::size_t size = 0;
    for (unsigned shift = 0;; shift += 7) {
      const auto byte = static_cast<unsigned char>(*p++);
      size |= static_cast<std::size_t>(byte & 0x7F) << shift;
      if (byte < 0x80) break;
    }
    return {p, size};
  }

  void Assign(std::uint32_t cell, std::string_view text) {
    const std::uint32_t old = FCells[cell];
    const std::size_t oldBytes = old == kEmpty ? 0 : Encoded(View(cell).size());
    if (text.empty()) {
      FCells[cell] = kEmpty;
      Drop(oldBytes);
      return;
    }
    const std::size_t bytes = Encoded(text.size());
    if (bytes <= oldBytes) {
      // In place: the text first (it may lie inside the old one, past the new header).
      char* at = FBytes.data() + old;
      std::memmove(at + (bytes - text.size()), text.data(), text.size());
      PutLength(at, text.size());
      Drop(oldBytes - bytes);
      return;
    }
    const std::size_t end = FBytes.size();
    if (end + bytes > kEmpty) throw std::bad_alloc();  // offsets are 32-bit
    char header[10];
    PutLength(header, text.size());
    // The text may be a view into this buffer, which growing it can move.
    const char* base = FBytes.data();
    if (!FBytes.empty() && text.data() >= base && text.data() < base + end) {
      const std::string copy(text);
      Append(header, bytes - text.size(), copy);
    } else {
      Append(header, bytes - text.size(), text);
    }
    FCells[cell] = static_cast<std::uint32_t>(end);
    Drop(oldBytes);
  }

  // Gives back the spare room of the buffer (after a bulk load).
  void Trim() {
    if (FBytes.capacity() - FBytes.size() > FBytes.size() / 16) FBytes.shrink_to_fit();
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  // Rebuilding pays off only past this many dead bytes.
  static constexpr std::size_t kMinDead = 4096;

  static std::size_t Encoded(std::size_t size) noexcept {
    std::size_t bytes = 1;
    for (std::size_t rest = size >> 7; rest; rest >>= 7) ++bytes;
    return bytes + size;
  }
  static void PutLength(char* at, std::size_t size) noexcept {
    while (size >= 0x80) {
      *at++ = static_cast<char>((size & 0x7F) | 0x80);
      size >>= 7;
    }
    *at = static_cast<char>(size);
  }

  void Append(const char* header, std::size_t headerSize, std::string_view text) {
    const std::size_t need = FBytes.size() + headerSize + text.size();
    if (need > FBytes.capacity()) FBytes.reserve(std::max(need, FBytes.capacity() * 2));
    FBytes.insert(FBytes.end(), header, header + headerSize);
    FBytes.insert(FBytes.end(), text.begin(), text.end());
  }

  void Drop(std::size_t bytes) {
    FDead += bytes;
    if (FDead > kMinDead && FDead * 2 > FBytes.size()) Rebuild();
  }

  void Rebuild() {
    std::vector<char> live;
    live.reserve(FBytes.size() - FDead);
    for (std::uint32_t cell = 0; cell < FCells.size(); ++cell) {
      const std::uint32_t at = FCells[cell];
      if (at == kEmpty) continue;
      const std::size_t bytes = Encoded(View(cell).size());
      FCells[cell] = static_cast<std::uint32_t>(live.size());
      live.insert(live.end(), FBytes.begin() + at, FBytes.begin() + at + bytes);
    }
    FBytes = std::move(live);
    FDead = 0;
  }

  std::vector<std::uint32_t> FCells;
  std::vector<char> FBytes;
  std::size_t FDead = 0;
};

}  // namespace zeb::detail
