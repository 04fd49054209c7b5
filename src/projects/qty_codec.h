#pragma once

// The writer and reader behind the stored forms of quantity records: little-endian, no gaps,
// texts as an int32 byte count then that many GBK bytes. One description of a stored form,
// written as calls on an IO object, drives both directions: the writer appends the fields,
// the reader fills them with every read checked against the block's end.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/encoding.h"
#include "platform/detail_bytes.h"
#include "projects/qty_records.h"

namespace mxt::detail {

class TQtyWriter {
 public:
  template <class T>
  void Scalar(const T& value) {
    const std::size_t at = FBytes.size();
    FBytes.resize(at + sizeof(T));
    zeb::detail::StoreLE<T>(FBytes.data() + at, value);
  }
  void Int(const std::int32_t& v) { Scalar(v); }
  void Double(const double& v) { Scalar(v); }
  void Byte(const std::uint8_t& v) { Scalar(v); }
  void Flag(const bool& v) { Scalar(static_cast<std::uint8_t>(v ? 1 : 0)); }
  template <std::size_t N>
  void Words(const std::array<std::int32_t, N>& words) {
    for (const auto& w : words) Int(w);
  }
  void Text(const std::string& text) {
    TextSplit(text, [] {});
  }
  // The text's count, then whatever between writes, then its bytes.
  template <class TBetween>
  void TextSplit(const std::string& text, TBetween between) {
    const std::string gbk = base::Utf8ToGbk(text);
    Int(static_cast<std::int32_t>(gbk.size()));
    between();
    FBytes.insert(FBytes.end(), gbk.begin(), gbk.end());
  }
  void Zeros(std::size_t count) { FBytes.resize(FBytes.size() + count, 0); }
  std::vector<std::uint8_t> Take() { return std::move(FBytes); }

 private:
  std::vector<std::uint8_t> FBytes;
};

class TQtyReader {
 public:
  explicit TQtyReader(std::span<const std::uint8_t> block) : FBlock(block) {}
  template <class T>
  void Scalar(T& value) {
    Need(sizeof(T));
    value = zeb::detail::LoadLE<T>(FBlock.data() + FPos);
    FPos += sizeof(T);
  }
  void Int(std::int32_t& v) { Scalar(v); }
  void Double(double& v) { Scalar(v); }
  void Byte(std::uint8_t& v) { Scalar(v); }
  void Flag(bool& v) {
    std::uint8_t b = 0;
    Scalar(b);
    v = b != 0;
  }
  template <std::size_t N>
  void Words(std::array<std::int32_t, N>& words) {
    for (auto& w : words) Int(w);
  }
  void Text(std::string& text) {
    TextSplit(text, [] {});
  }
  template <class TBetween>
  void TextSplit(std::string& text, TBetween between) {
    std::int32_t count = 0;
    Int(count);
    between();
    if (count < 0) throw EMXTQtyStoreException(kMsgQtyRecordDamaged);
    Need(static_cast<std::size_t>(count));
    text = base::GbkToUtf8(std::string_view(reinterpret_cast<const char*>(FBlock.data() + FPos),
                                            static_cast<std::size_t>(count)));
    FPos += static_cast<std::size_t>(count);
  }
  // Steps over a text, checked against the block's end as Text checks it.
  void SkipText() {
    std::int32_t count = 0;
    Int(count);
    if (count < 0) throw EMXTQtyStoreException(kMsgQtyRecordDamaged);
    Need(static_cast<std::size_t>(count));
    FPos += static_cast<std::size_t>(count);
  }
  // Trailing filler that readers leave unread.
  void Zeros(std::size_t) {}

 private:
  void Need(std::size_t count) const {
    if (FBlock.size() - FPos < count) throw EMXTQtyStoreException(kMsgQtyRecordDamaged);
  }
  std::span<const std::uint8_t> FBlock;
  std::size_t FPos = 0;
};

}  // namespace mxt::detail
