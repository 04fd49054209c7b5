/*
 * Holds a text either inside the 16 bytes or in a malloc block, with the last byte telling which:
 * 0 to 15 is the length of an inline text, 0xFF marks a heap text whose pointer starts at byte 0
 * and 32-bit size at byte 8. Init writes a new state without looking at the old one, and Release
 * frees the old one, so replacing a text runs Release first. Each heap block has one owning cell:
 * copies allocate, moves empty their source.
 */
#pragma once

// A 16-byte string for column storage: texts up to 15 bytes live inline, longer ones on the
// heap. std::string takes 32 bytes per cell, which doubles the size of text-heavy tables.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace zeb::detail {

class TCompactStr {
 public:
  TCompactStr() noexcept { Clear(); }
  explicit TCompactStr(std::string_view text) { Init(text); }
  TCompactStr(const TCompactStr& other) { Init(other.View()); }
  TCompactStr(TCompactStr&& other) noexcept {
    std::memcpy(FBytes, other.FBytes, sizeof(FBytes));
    // Both cells hold the same pointer at this moment; emptying the source keeps its destructor
    // from freeing the block.
    other.Clear();
  }
  TCompactStr& operator=(const TCompactStr& other) {
    if (this != &other) Assign(other.View());
    return *this;
  }
  TCompactStr& operator=(TCompactStr&& other) noexcept {
    if (this != &other) {
      Release();
      std::memcpy(FBytes, other.FBytes, sizeof(FBytes));
      other.Clear();
    }
    return *this;
  }
  ~TCompactStr() { Release(); }

  // The text must not be a view of this same cell, since its bytes may be freed or cleared before
  // they are copied.
  void Assign(std::string_view text) {
    Release();
    Init(text);
  }
  std::string_view View() const noexcept {
    if (IsHeap()) {
      const char* data;
      std::uint32_t size;
      std::memcpy(&data, FBytes, sizeof(data));
      std::memcpy(&size, FBytes + 8, sizeof(size));
      return {data, size};
    }
    // An inline view points into the cell itself, so it ends when the cell is moved, changed or
    // destroyed.
    return {reinterpret_cast<const char*>(FBytes), FBytes[15]};
  }
  std::size_t Size() const noexcept { return View().size(); }
  // Heap bytes this cell owns beyond its 16 bytes.
  std::size_t HeapBytes() const noexcept { return IsHeap() ? View().size() : 0; }

 private:
  static constexpr unsigned char kHeapMark = 0xFF;

  bool IsHeap() const noexcept { return FBytes[15] == kHeapMark; }
  void Clear() noexcept { std::memset(FBytes, 0, sizeof(FBytes)); }
  // Constructors call this on uninitialised bytes, so it must not call Release itself.
  void Init(std::string_view text) {
    if (text.size() <= 15) {
      Clear();
      if (!text.empty()) std::memcpy(FBytes, text.data(), text.size());
      FBytes[15] = static_cast<unsigned char>(text.size());
      return;
    }
    if (text.size() > UINT32_MAX) throw std::bad_alloc();
    char* data = static_cast<char*>(std::malloc(text.size()));
    if (!data) throw std::bad_alloc();
    std::memcpy(data, text.data(), text.size());
    std::uint32_t size = static_cast<std::uint32_t>(text.size());
    Clear();
    std::memcpy(FBytes, &data, sizeof(data));
    std::memcpy(FBytes + 8, &size, sizeof(size));
    FBytes[15] = kHeapMark;
  }
  void Release() noexcept {
    if (IsHeap()) {
      char* data;
      std::memcpy(&data, FBytes, sizeof(data));
      std::free(data);
      // Drops the freed pointer, so that a failed Init after Release leaves a valid empty cell.
      Clear();
    }
  }

  unsigned char FBytes[16];
};

static_assert(sizeof(TCompactStr) == 16);

}  // namespace zeb::detail
