#pragma once
// A text field of the compared rows the result tree keeps: one pointer wide, no memory when
// empty, and shared by the copies of one value.
//
// A drawn-element pair gives a row per quantity code, and every row of the pair carries the
// same floor, element, caption and reason texts; the element rows above them take those
// texts over again. As std::string every one of some twenty fields cost 32 bytes in each row
// and a block of its own once longer than 15 bytes, and the result tree of a large comparison
// came to hold more in these copies than either side's model. A row text points at one
// immutable block counted by its holders (null when empty): copying it counts one holder
// more, assigning a new value makes a new block, and the counting is safe across threads.
//
// The block is a single allocation: its count, its length and the characters themselves
// (with a closing NUL for c_str). A block that held a std::string cost two allocations for
// any text longer than fifteen bytes, and some sixty bytes for a short one; the row keys, one
// of them unique to each row, made that the biggest part of a large comparison's results.
//
// It reads as a const string (a view of it, or a copy as std::string; c_str, size,
// comparisons, +) so that code reading rows is written much as for strings; code that
// changes a text assigns a new one.

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace vpq {

class TVPQRowText {
 public:
  TVPQRowText() noexcept = default;
  TVPQRowText(std::string_view text) : FBlock(Make(text)) {}
  TVPQRowText(const std::string& text) : FBlock(Make(text)) {}
  TVPQRowText(const char* text) : FBlock(Make(std::string_view(text))) {}
  TVPQRowText(const TVPQRowText& other) noexcept : FBlock(other.FBlock) {
    if (FBlock) FBlock->Holders.fetch_add(1, std::memory_order_relaxed);
  }
  TVPQRowText(TVPQRowText&& other) noexcept : FBlock(std::exchange(other.FBlock, nullptr)) {}
  ~TVPQRowText() { Drop(FBlock); }

  TVPQRowText& operator=(const TVPQRowText& other) noexcept {
    TVPQRowText copy(other);
    swap(copy);
    return *this;
  }
  TVPQRowText& operator=(TVPQRowText&& other) noexcept {
    TVPQRowText taken(std::move(other));
    swap(taken);
    return *this;
  }
  TVPQRowText& operator=(std::string_view text) { return *this = TVPQRowText(text); }
  TVPQRowText& operator=(const std::string& text) { return *this = TVPQRowText(text); }
  TVPQRowText& operator=(const char* text) { return *this = TVPQRowText(text); }

  void swap(TVPQRowText& other) noexcept { std::swap(FBlock, other.FBlock); }

  // The parts one after the other, in one allocation (no text made to be copied).
  static TVPQRowText Joined(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (const std::string_view part : parts) size += part.size();
    TVPQRowText text;
    if (size == 0) return text;
    char* chars = Allocate(size, text.FBlock);
    for (const std::string_view part : parts) {
      if (part.empty()) continue;
      std::memcpy(chars, part.data(), part.size());
      chars += part.size();
    }
    return text;
  }

  std::string_view str() const noexcept {
    return FBlock ? std::string_view(FBlock->Text(), FBlock->Size) : std::string_view();
  }
  operator std::string_view() const noexcept { return str(); }
  // A copy: code that only reads takes the view.
  operator std::string() const { return std::string(str()); }

  const char* c_str() const noexcept { return FBlock ? FBlock->Text() : ""; }
  const char* data() const noexcept { return c_str(); }
  std::size_t size() const noexcept { return FBlock ? FBlock->Size : 0; }
  std::size_t length() const noexcept { return size(); }
  bool empty() const noexcept { return FBlock == nullptr; }
  void clear() noexcept { Drop(std::exchange(FBlock, nullptr)); }
  int compare(std::string_view other) const noexcept { return str().compare(other); }
  bool starts_with(std::string_view prefix) const noexcept { return str().starts_with(prefix); }
  bool ends_with(std::string_view suffix) const noexcept { return str().ends_with(suffix); }
  std::size_t find(std::string_view part, std::size_t from = 0) const noexcept {
    return str().find(part, from);
  }
  std::size_t find(char c, std::size_t from = 0) const noexcept { return str().find(c, from); }
  std::string substr(std::size_t from, std::size_t count = std::string::npos) const {
    return std::string(str().substr(from, count));
  }
  const char* begin() const noexcept { return c_str(); }
  const char* end() const noexcept { return c_str() + size(); }
  char operator[](std::size_t i) const noexcept { return c_str()[i]; }

  TVPQRowText& operator+=(std::string_view tail) {
    if (!tail.empty()) *this = TVPQRowText(std::string(str()).append(tail));
    return *this;
  }

  friend bool operator==(const TVPQRowText& a, const TVPQRowText& b) noexcept {
    return a.FBlock == b.FBlock || a.str() == b.str();
  }
  friend bool operator==(const TVPQRowText& a, const std::string& b) noexcept {
    return a.str() == b;
  }
  friend bool operator==(const TVPQRowText& a, std::string_view b) noexcept {
    return a.str() == b;
  }
  friend bool operator==(const TVPQRowText& a, const char* b) noexcept {
    return a.str() == std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const TVPQRowText& a, const TVPQRowText& b) noexcept {
    return a.str().compare(b.str()) <=> 0;
  }
  friend std::strong_ordering operator<=>(const TVPQRowText& a, const std::string& b) noexcept {
    return a.str().compare(b) <=> 0;
  }

  friend std::ostream& operator<<(std::ostream& out, const TVPQRowText& text) {
    return out << text.str();
  }

  friend std::string operator+(const TVPQRowText& a, const TVPQRowText& b) {
    return std::string(a.str()).append(b.str());
  }
  friend std::string operator+(const TVPQRowText& a, const std::string& b) {
    return std::string(a.str()).append(b);
  }
  friend std::string operator+(const std::string& a, const TVPQRowText& b) {
    return std::string(a).append(b.str());
  }
  friend std::string operator+(std::string&& a, const TVPQRowText& b) {
    return std::move(a.append(b.str()));
  }
  friend std::string operator+(const TVPQRowText& a, const char* b) {
    return std::string(a.str()).append(b);
  }
  friend std::string operator+(const char* a, const TVPQRowText& b) {
    return std::string(a).append(b.str());
  }
  friend std::string operator+(const TVPQRowText& a, char b) {
    std::string out(a.str());
    out += b;
    return out;
  }
  friend std::string operator+(char a, const TVPQRowText& b) {
    std::string out(1, a);
    out += b.str();
    return out;
  }

 private:
  // Count, length, then the characters and a NUL, in one allocation of just that size.
  struct TBlock {
    explicit TBlock(std::uint32_t size) noexcept : Size(size) {}
    std::atomic<std::uint32_t> Holders{1};
    const std::uint32_t Size;
    const char* Text() const noexcept { return reinterpret_cast<const char*>(this + 1); }
  };

  // A block for size characters (not 0), its NUL written: the characters are the caller's to
  // write.
  static char* Allocate(std::size_t size, TBlock*& block) {
    if (size >= UINT32_MAX) throw std::bad_alloc();
    void* memory = ::operator new(sizeof(TBlock) + size + 1);
    block = ::new (memory) TBlock(static_cast<std::uint32_t>(size));
    char* chars = static_cast<char*>(memory) + sizeof(TBlock);
    chars[size] = '\0';
    return chars;
  }
  static TBlock* Make(std::string_view text) {
    if (text.empty()) return nullptr;
    TBlock* block = nullptr;
    std::memcpy(Allocate(text.size(), block), text.data(), text.size());
    return block;
  }
  static void Drop(TBlock* block) noexcept {
    if (block && block->Holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      block->~TBlock();
      ::operator delete(block);
    }
  }

  TBlock* FBlock = nullptr;
};

}  // namespace vpq
