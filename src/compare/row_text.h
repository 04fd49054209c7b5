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
// It reads as a const std::string (conversion, c_str, size, comparisons, +) so that code
// reading rows is written as for strings; code that changes a text assigns a new one.

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace vpq {

class TVPQRowText {
 public:
  TVPQRowText() noexcept = default;
  TVPQRowText(std::string_view text) : FBlock(Make(std::string(text))) {}
  TVPQRowText(const std::string& text) : FBlock(Make(std::string(text))) {}
  TVPQRowText(std::string&& text) : FBlock(Make(std::move(text))) {}
  TVPQRowText(const char* text) : TVPQRowText(std::string_view(text)) {}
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
  TVPQRowText& operator=(std::string&& text) { return *this = TVPQRowText(std::move(text)); }
  TVPQRowText& operator=(const char* text) { return *this = TVPQRowText(text); }

  void swap(TVPQRowText& other) noexcept { std::swap(FBlock, other.FBlock); }

  const std::string& str() const noexcept { return FBlock ? FBlock->Text : EmptyText(); }
  operator const std::string&() const noexcept { return str(); }
  operator std::string_view() const noexcept { return str(); }

  const char* c_str() const noexcept { return str().c_str(); }
  const char* data() const noexcept { return str().data(); }
  std::size_t size() const noexcept { return FBlock ? FBlock->Text.size() : 0; }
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
    return str().substr(from, count);
  }
  std::string::const_iterator begin() const noexcept { return str().begin(); }
  std::string::const_iterator end() const noexcept { return str().end(); }
  char operator[](std::size_t i) const noexcept { return str()[i]; }

  TVPQRowText& operator+=(std::string_view tail) {
    if (!tail.empty()) *this = TVPQRowText(str() + std::string(tail));
    return *this;
  }

  friend bool operator==(const TVPQRowText& a, const TVPQRowText& b) noexcept {
    return a.FBlock == b.FBlock || a.str() == b.str();
  }
  friend bool operator==(const TVPQRowText& a, const std::string& b) noexcept {
    return a.str() == b;
  }
  friend bool operator==(const TVPQRowText& a, std::string_view b) noexcept {
    return std::string_view(a.str()) == b;
  }
  friend bool operator==(const TVPQRowText& a, const char* b) noexcept {
    return std::string_view(a.str()) == std::string_view(b);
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
    return a.str() + b.str();
  }
  friend std::string operator+(const TVPQRowText& a, const std::string& b) { return a.str() + b; }
  friend std::string operator+(const std::string& a, const TVPQRowText& b) { return a + b.str(); }
  friend std::string operator+(std::string&& a, const TVPQRowText& b) {
    return std::move(a) + b.str();
  }
  friend std::string operator+(const TVPQRowText& a, const char* b) { return a.str() + b; }
  friend std::string operator+(const char* a, const TVPQRowText& b) { return a + b.str(); }
  friend std::string operator+(const TVPQRowText& a, char b) { return a.str() + b; }
  friend std::string operator+(char a, const TVPQRowText& b) { return a + b.str(); }

 private:
  struct TBlock {
    explicit TBlock(std::string&& text) : Text(std::move(text)) {}
    std::atomic<std::uint32_t> Holders{1};
    const std::string Text;
  };

  static TBlock* Make(std::string&& text) {
    return text.empty() ? nullptr : new TBlock(std::move(text));
  }
  static void Drop(TBlock* block) noexcept {
    if (block && block->Holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block;
  }
  static const std::string& EmptyText() noexcept {
    static const std::string kEmpty;
    return kEmpty;
  }

  TBlock* FBlock = nullptr;
};

}  // namespace vpq
