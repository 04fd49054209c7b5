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
#include <utility>
#include <vector>

namespace zeb::detail {

// A growable byte buffer whose new room is not cleared (every byte is written before use).
class TTextBytes {
 public:
  TTextBytes() = default;
  TTextBytes(const TTextBytes& other) { *this = other; }
  TTextBytes(TTextBytes&& other) noexcept { Swap(other); }
  TTextBytes& operator=(const TTextBytes& other) {
    if (this != &other) {
      TTextBytes copy;
      copy.Reserve(other.FSize);
      if (other.FSize) std::memcpy(copy.FData, other.FData, other.FSize);
      copy.FSize = other.FSize;
      Swap(copy);
    }
    return *this;
  }
  TTextBytes& operator=(TTextBytes&& other) noexcept {
    TTextBytes gone(std::move(other));
    Swap(gone);
    return *this;
  }
  ~TTextBytes() { std::free(FData); }

  char* Data() noexcept { return FData; }
  const char* Data() const noexcept { return FData; }
  std::size_t Size() const noexcept { return FSize; }
  std::size_t Capacity() const noexcept { return FCapacity; }
  // Room for capacity bytes in all (never less than held).
  void Reserve(std::size_t capacity) {
    if (capacity < FSize) capacity = FSize;
    if (capacity == FCapacity) return;
    void* data = std::realloc(FData, capacity ? capacity : 1);
    if (!data) throw std::bad_alloc();
    FData = static_cast<char*>(data);
    FCapacity = capacity;
  }
  // Appends within the capacity reserved.
  void Append(const void* bytes, std::size_t count) noexcept {
    if (count) std::memcpy(FData + FSize, bytes, count);
    FSize += count;
  }
  // Counts count bytes written past the end (within the capacity reserved) as held.
  void Extend(std::size_t count) noexcept { FSize += count; }

 private:
  void Swap(TTextBytes& other) noexcept {
    std::swap(FData, other.FData);
    std::swap(FSize, other.FSize);
    std::swap(FCapacity, other.FCapacity);
  }

  char* FData = nullptr;
  std::size_t FSize = 0;
  std::size_t FCapacity = 0;
};

class TTextCells {
 public:
  std::size_t Size() const noexcept { return FCells.size(); }
  // New cells are empty.
  void Resize(std::size_t cells) { FCells.resize(cells, kEmpty); }
  void Reserve(std::size_t cells) { FCells.reserve(cells); }

  std::string_view View(std::uint32_t cell) const noexcept {
    const std::uint32_t at = FCells[cell];
    if (at == kEmpty) return {};
    const char* p = FBytes.Data() + at;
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
      char* at = FBytes.Data() + old;
      std::memmove(at + (bytes - text.size()), text.data(), text.size());
      PutLength(at, text.size());
      Drop(oldBytes - bytes);
      return;
    }
    const std::size_t end = FBytes.Size();
    if (end + bytes > kEmpty) throw std::bad_alloc();  // offsets are 32-bit
    char header[10];
    PutLength(header, text.size());
    // The text may be a view into this buffer, which growing it can move.
    const char* base = FBytes.Data();
    if (end && text.data() >= base && text.data() < base + end) {
      const std::string copy(text);
      Append(header, bytes - text.size(), copy);
    } else {
      Append(header, bytes - text.size(), text);
    }
    FCells[cell] = static_cast<std::uint32_t>(end);
    Drop(oldBytes);
  }

  bool IsEmpty(std::uint32_t cell) const noexcept { return FCells[cell] == kEmpty; }

  // Fills an empty cell with a text of at most maxSize bytes that write(char* out) writes
  // straight into the buffer, answering its size; saves a copy when a text is converted as it
  // is read. false, with the cell left empty, when write answers more than keep allows.
  template <class TWrite, class TKeep>
  bool AssignNew(std::uint32_t cell, std::size_t maxSize, TWrite write, TKeep keep) {
    if (maxSize < 0x80) [[likely]] {
      // Most texts: a length of one byte, whatever write answers.
      const std::size_t end = FBytes.Size();
      if (end + 1 + maxSize > kEmpty) throw std::bad_alloc();  // offsets are 32-bit
      if (end + 1 + maxSize > FBytes.Capacity())
        FBytes.Reserve(std::max(end + 1 + maxSize, FBytes.Capacity() * 2));
      char* at = FBytes.Data() + end;
      const std::size_t size = write(at + 1);
      if (size == 0 || !keep(std::string_view(at + 1, size))) return size == 0;
      *at = static_cast<char>(size);
      FBytes.Extend(1 + size);
      FCells[cell] = static_cast<std::uint32_t>(end);
      return true;
    }
    const std::size_t room = Encoded(maxSize);
    const std::size_t end = FBytes.Size();
    if (end + room > kEmpty) throw std::bad_alloc();  // offsets are 32-bit
    if (end + room > FBytes.Capacity()) FBytes.Reserve(std::max(end + room, FBytes.Capacity() * 2));
    const std::size_t headerRoom = room - maxSize;
    char* at = FBytes.Data() + end;
    const std::size_t size = write(at + headerRoom);
    if (size == 0 || !keep(std::string_view(at + headerRoom, size))) return size == 0;
    const std::size_t header = Encoded(size) - size;
    if (header < headerRoom) std::memmove(at + header, at + headerRoom, size);
    PutLength(at, size);
    FBytes.Extend(header + size);
    FCells[cell] = static_cast<std::uint32_t>(end);
    return true;
  }

  // A bulk load that fills the cells of disjoint row ranges on several threads at once gives
  // each range buffers of its own: PlaceNew fills an empty cell as AssignNew would, writing the
  // text of at most maxSize bytes into `bytes` (grown only when the room the caller reserved
  // falls short) with the cell holding the offset there. Once every range is done, the calling
  // thread takes room with MakeRoom, Adopt (on any threads, distinct cells) copies each buffer
  // to its place and moves its cells' offsets by it, and Extend counts the bytes as held.
  // Touches no count of changes.
  template <class TWrite>
  void PlaceNew(std::uint32_t cell, TTextBytes& bytes, std::size_t maxSize, TWrite write) {
    const std::size_t end = bytes.Size();
    if (end + Encoded(maxSize) > kEmpty) throw std::bad_alloc();  // offsets are 32-bit
    if (end + Encoded(maxSize) > bytes.Capacity())
      bytes.Reserve(std::max(end + Encoded(maxSize), bytes.Capacity() * 2));
    const std::size_t headerRoom = Encoded(maxSize) - maxSize;
    char* at = bytes.Data() + end;
    const std::size_t size = write(at + headerRoom);
    if (size == 0) return;  // an empty text leaves the cell empty
    const std::size_t header = Encoded(size) - size;
    if (header < headerRoom) std::memmove(at + header, at + headerRoom, size);
    PutLength(at, size);
    bytes.Extend(header + size);
    FCells[cell] = static_cast<std::uint32_t>(end);
  }
  // The room a text of size bytes takes, its length included.
  static std::size_t PlaceRoom(std::size_t size) noexcept { return Encoded(size); }
  // Room for bytes more past the held ones; answers where they start.
  std::size_t MakeRoom(std::size_t bytes) {
    const std::size_t end = FBytes.Size();
    if (end + bytes > kEmpty) throw std::bad_alloc();  // offsets are 32-bit
    if (end + bytes > FBytes.Capacity()) FBytes.Reserve(end + bytes);
    return end;
  }
  void Adopt(std::size_t at, const TTextBytes& bytes, std::uint32_t first,
             std::uint32_t count) noexcept {
    if (bytes.Size()) std::memcpy(FBytes.Data() + at, bytes.Data(), bytes.Size());
    const auto shift = static_cast<std::uint32_t>(at);
    for (std::uint32_t* cell = FCells.data() + first; cell != FCells.data() + first + count; ++cell)
      if (*cell != kEmpty) *cell += shift;
  }
  void Extend(std::size_t bytes) noexcept { FBytes.Extend(bytes); }
  // Empties cells PlaceNew filled whose buffer will not be adopted.
  void Unplace(std::uint32_t first, std::uint32_t count) noexcept {
    std::fill(FCells.begin() + first, FCells.begin() + first + count, kEmpty);
  }

  // The bytes the texts take, dead ones included.
  std::size_t Bytes() const noexcept { return FBytes.Size(); }
  // Room for texts of bytes in all, so that a bulk load that knows about how much it adds does
  // not grow the buffer (and copy it) again and again.
  void ReserveBytes(std::size_t bytes) {
    if (bytes > FBytes.Capacity()) FBytes.Reserve(bytes);
  }

  // Gives back the spare room of the buffer (after a bulk load).
  void Trim() {
    if (FBytes.Capacity() - FBytes.Size() > FBytes.Size() / 16) FBytes.Reserve(FBytes.Size());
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
    const std::size_t need = FBytes.Size() + headerSize + text.size();
    if (need > FBytes.Capacity()) FBytes.Reserve(std::max(need, FBytes.Capacity() * 2));
    FBytes.Append(header, headerSize);
    FBytes.Append(text.data(), text.size());
  }

  void Drop(std::size_t bytes) {
    FDead += bytes;
    if (FDead > kMinDead && FDead * 2 > FBytes.Size()) Rebuild();
  }

  void Rebuild() {
    TTextBytes live;
    live.Reserve(FBytes.Size() - FDead);
    for (std::uint32_t cell = 0; cell < FCells.size(); ++cell) {
      const std::uint32_t at = FCells[cell];
      if (at == kEmpty) continue;
      const std::size_t bytes = Encoded(View(cell).size());
      FCells[cell] = static_cast<std::uint32_t>(live.Size());
      live.Append(FBytes.Data() + at, bytes);
    }
    FBytes = std::move(live);
    FDead = 0;
  }

  std::vector<std::uint32_t> FCells;
  TTextBytes FBytes;
  std::size_t FDead = 0;
};

}  // namespace zeb::detail
