/*
 * Checks how compare quantity records are turned into stored bytes and read back. Cases() pairs
 * what the encoder gives for a record type with the same block put together by hand in TFixture,
 * so a mistake shared by encoder and decoder still shows. Two tests run over that list: one
 * compares and decodes whole blocks, the other cuts them short or spoils a text count and expects
 * an exception. The remaining tests call the codec directly for GBK text, kind and flag bytes, and
 * long or unusual texts.
 */
#include "compare/compare_record_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "projects/qty_records.h"

namespace vpq {
namespace {

using TBytes = std::vector<std::uint8_t>;

// Expected stored forms written by hand: zeros of the fixed size, values at the offsets of
// the layout, then one text inserted at its count's offset (applied last, it moves what
// follows).
class TFixture {
 public:
  // Bytes that no later call writes stay zero, which is the expected stored form of an unset
  // field.
  explicit TFixture(std::size_t fixedSize) : FBytes(fixedSize, 0) {}
  // Writes the low byte first: 0x01020304 becomes 04 03 02 01, and -2 becomes FE FF FF FF. An
  // offset outside the block makes at() throw instead of writing past the vector.
  TFixture& I32(std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i) FBytes.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
    return *this;
  }
  TFixture& U8(std::size_t at, std::uint8_t v) {
    FBytes.at(at) = v;
    return *this;
  }
  // The bits go through an integer so the shifts fix the byte order. For example, 1.5 has the bits
  // 0x3FF8000000000000 and is stored as six zero bytes, then F8 and 3F.
  TFixture& F64(std::size_t at, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i) FBytes.at(at + i) = static_cast<std::uint8_t>(bits >> (8 * i));
    return *this;
  }
  // The count is in bytes of the text as passed, so a caller must give text already in GBK.
  // Text(57, "abc") puts 3 at offsets 57 to 60 and the letters at 61 to 63; a value written
  // earlier at 163 ends up at 166.
  TBytes Text(std::size_t at, const std::string& gbk) {
    I32(at, static_cast<std::int32_t>(gbk.size()));
    FBytes.insert(FBytes.begin() + static_cast<std::ptrdiff_t>(at + 4), gbk.begin(), gbk.end());
    return FBytes;
  }
  TBytes Bytes() const { return FBytes; }

 private:
  TBytes FBytes;
};

// Empty and Filled come from the encoder, Expected from TFixture. The record type is hidden behind
// DecodesToFilled, which lets one list hold cases of different types.
struct TCodecCase {
  const char* Name;
  std::size_t FixedSize;
  TBytes Empty;     // a fresh record
  TBytes Filled;    // a record with some fields set
  TBytes Expected;  // its stored form by hand
  // Decodes a block and tells whether it gives the filled record back (unstored fields
  // left at their fresh values).
  std::function<bool(const TBytes&)> DecodesToFilled;
};

// The expected record is captured by value, because the local it is made from is gone by the time
// a test calls the function.
template <class R>
std::function<bool(const TBytes&)> DecodesTo(R expected) {
  return [expected](const TBytes& block) { return DecodeCompareRecord<R>(block) == expected; };
}

// Offsets given to TFixture are those of the layout with empty texts. A new case must set exactly
// three bytes of text in total, since the size check expects FixedSize + 3.
std::vector<TCodecCase> Cases() {
  std::vector<TCodecCase> cases;
  {
    TVPQEDOCompareQtyRecord r;
    // Four different bytes, so a swapped byte order cannot go unnoticed.
    r.GroupID = 0x01020304;
    r.IsBill = true;
    r.FloorID = -2;
    r.ElementTypeID = 25;
    r.QtyAdds = true;
    r.ConfirmedQty = 1.5;
    r.SortNoB = 9999;
    r.Key = "abc";
    cases.push_back({"drawn-element report quantity", 167,
                     EncodeCompareRecord(TVPQEDOCompareQtyRecord{}), EncodeCompareRecord(r),
                     TFixture(167)
                         .I32(0, 0x01020304)
                         .U8(12, 1)
                         .I32(13, -2)
                         .I32(41, 25)
                         .U8(81, 1)
                         .F64(94, 1.5)
                         .I32(163, 9999)
                         .Text(57, "abc"),
                     DecodesTo(r)});
  }
  {
    TVPQEDOCompareBQWorkQtyRecord r;
    r.Item1 = 7;
    r.FromSideA = true;
    // The top bit of the kind is set, yet the expected int32 is AB 00 00 00: the value is widened
    // without a sign.
    r.BQItemType = 0xAB;
    r.FloorID = 3;
    r.ItemRef = -5;
    r.MarkColor = 0xFF00;
    r.Item37 = "abc";
    r.ConfirmedQty = 2.25;
    r.SortNoB = 9999;
    // Copied before LastText is set. The encoder must leave that text out, so decoding has to give
    // back this copy and not r.
    TVPQEDOCompareBQWorkQtyRecord stored = r;
    r.LastText = "not stored";
    cases.push_back({"drawn-element bill work quantity", 205,
                     EncodeCompareRecord(TVPQEDOCompareBQWorkQtyRecord{}), EncodeCompareRecord(r),
                     TFixture(205)
                         .I32(0, 7)
                         .U8(4, 1)
                         .I32(22, 0xAB)
                         .I32(51, 3)
                         .I32(75, -5)
                         .I32(116, 0xFF00)
                         .F64(124, 2.25)
                         .I32(201, 9999)
                         .Text(120, "abc"),
                     DecodesTo(stored)});
  }
  {
    TVPQEDOCompareWorkQtyRecord r;
    r.Item1 = -1;
    r.WorkQtyItemID = 44;
    r.NormItemType = 3;
    r.FloorID = 8;
    r.Key = "abc";
    r.ConfirmedQty = -0.5;
    r.SortNoB = 12;
    TVPQEDOCompareWorkQtyRecord stored = r;
    r.LastText = "not stored";
    cases.push_back(
        {"drawn-element norm work quantity", 193,
         EncodeCompareRecord(TVPQEDOCompareWorkQtyRecord{}), EncodeCompareRecord(r),
         TFixture(193).I32(0, -1).I32(6, 44).I32(26, 3).I32(47, 8).F64(120, -0.5).I32(189, 12).Text(
             92, "abc"),
         DecodesTo(stored)});
  }
  {
    TVPQBillCompareReportQtyRecord r;
    r.SeqNo = 7;
    r.BQItemType = 2;
    r.ReportNo = -1;
    r.MergedKey = "abc";
    r.IsMeasureItem = true;
    r.ConfirmedQty = 3;
    // Taken before MergedRow and Flag2 are set, as neither has a place in the stored form and both
    // must read back at their fresh values.
    TVPQBillCompareReportQtyRecord stored = r;
    r.MergedRow = r.Flag2 = true;
    cases.push_back(
        {"bill report row", 81, EncodeCompareRecord(TVPQBillCompareReportQtyRecord{}),
         EncodeCompareRecord(r),
         TFixture(81).I32(0, 7).I32(12, 2).I32(16, -1).U8(24, 1).F64(73, 3).Text(20, "abc"),
         DecodesTo(stored)});
  }
  {
    TVPQNormCompareReportQtyRecord r;
    r.NormItemType = 1;
    r.ReportNo = 4;
    r.Code = "abc";
    r.ConfirmedQty = 0.125;
    TVPQNormCompareReportQtyRecord stored = r;
    r.MergedRow = true;
    cases.push_back({"norm report row", 73, EncodeCompareRecord(TVPQNormCompareReportQtyRecord{}),
                     EncodeCompareRecord(r),
                     TFixture(73).I32(8, 1).I32(12, 4).F64(65, 0.125).Text(25, "abc"),
                     DecodesTo(stored)});
  }
  {
    TVPQEntTypeOriginalReportQtyRecord r;
    r.GroupIndex = 2;
    r.IsBill = true;
    r.ElementTypeID = 69;
    r.FloorID = 11;
    r.QtyAdds = true;
    r.QtyName2 = "abc";
    r.SubmittedQty = 9.75;
    cases.push_back(
        {"first-calculation element-type quantity", 74,
         EncodeCompareRecord(TVPQEntTypeOriginalReportQtyRecord{}), EncodeCompareRecord(r),
         TFixture(74).I32(0, 2).U8(4, 1).I32(9, 69).I32(29, 11).U8(49, 1).F64(66, 9.75).Text(54,
                                                                                             "abc"),
         DecodesTo(r)});
  }
  {
    TVPQEntCompareReportQtyRecord r;
    // This text's count is the first item of the layout, so its three letters move every other
    // field: IsBill, written at offset 4, ends up at 7.
    r.RowKey = "abc";
    r.IsBill = true;
    r.GroupNo = 5;
    r.ElementTypeID = 15;
    r.QtyOrder = 9;
    r.ConfirmedQty = 100;
    cases.push_back(
        {"element-type report row", 91, EncodeCompareRecord(TVPQEntCompareReportQtyRecord{}),
         EncodeCompareRecord(r),
         TFixture(91).U8(4, 1).I32(10, 5).I32(22, 15).I32(46, 9).F64(83, 100).Text(0, "abc"),
         DecodesTo(r)});
  }
  return cases;
}

TEST(CompareRecordCodec, StoredFormsMatchHandMadeBytes) {
  for (const TCodecCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    // A fresh record is its fixed part alone, all zero.
    EXPECT_EQ(c.Empty, TBytes(c.FixedSize, 0));
    EXPECT_EQ(c.Filled.size(), c.FixedSize + 3);
    EXPECT_EQ(c.Filled, c.Expected);
    EXPECT_TRUE(c.DecodesToFilled(c.Expected));
    // Bytes after the last item (a block's slack) are ignored.
    TBytes padded = c.Expected;
    padded.insert(padded.end(), {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
    EXPECT_TRUE(c.DecodesToFilled(padded));
  }
}

TEST(CompareRecordCodec, ShortFormsAndTextCountsPastTheEndAreRefused) {
  for (const TCodecCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    // Every cut from the empty block to one byte short is tried, so the end check is exercised
    // inside each fixed field, inside a count and inside the text.
    for (std::size_t n = 0; n < c.Expected.size(); ++n) {
      const TBytes prefix(c.Expected.begin(), c.Expected.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_THROW(c.DecodesToFilled(prefix), mxt::EMXTQtyStoreException) << n;
    }
  }
  // The count of the drawn-element row's Key, at offset 57, made too large or negative.
  for (std::int32_t count : {4, 1 << 30, -1}) {
    // Offset 57 belongs to the first case, so that case must stay at index 0. With a count of 4
    // the text itself still fits, but it swallows a byte of the next field: 167 + 4 = 171 bytes
    // are needed and the block has 170. The other two counts cannot fit at all.
    TBytes block = Cases()[0].Expected;
    std::memcpy(block.data() + 57, &count, 4);
    EXPECT_THROW(DecodeCompareRecord<TVPQEDOCompareQtyRecord>(block), mxt::EMXTQtyStoreException);
  }
}

TEST(CompareRecordCodec, TextsAreGbkOnDiskAndKindBytesKeepTheLowByte) {
  TVPQEntCompareReportQtyRecord r;
  r.RowKey = "梁";
  const TBytes bytes = EncodeCompareRecord(r);
  // 91 fixed bytes plus two for the single character in GBK; in UTF-8 it would take three.
  ASSERT_EQ(bytes.size(), 93u);
  EXPECT_EQ((TBytes{bytes.begin(), bytes.begin() + 6}), (TBytes{2, 0, 0, 0, 0xC1, 0xBA}));
  EXPECT_EQ(DecodeCompareRecord<TVPQEntCompareReportQtyRecord>(bytes).RowKey, "梁");

  // A kind stored as int32 reads back as its low byte; a flag byte other than 0 reads true.
  TBytes bill = TFixture(81).I32(12, 0x1234).U8(24, 7).Bytes();
  // The int32 at offset 12 is stored as 34 12 00 00, of which the first byte is kept. The 7 at
  // offset 24 must become true.
  const auto read = DecodeCompareRecord<TVPQBillCompareReportQtyRecord>(bill);
  EXPECT_EQ(read.BQItemType, 0x34);
  EXPECT_TRUE(read.IsMeasureItem);
  EXPECT_EQ(CompareRecordFixedSize<TVPQBillCompareReportQtyRecord>(), 81u);
}

TEST(CompareRecordCodec, RowTextsOfEveryLengthAndKindComeBackWhole) {
  // Row texts are written from their views: long texts, texts converted to GBK, a text with
  // a NUL inside and an empty one next to filled ones must come back byte for byte.
  TVPQEDOCompareQtyRecord r;
  r.RowKey = std::string(300, 'k') + ";TJ";
  r.ConfirmKey = r.RowKey;
  r.CaptionA = "首层 剪力墙 Q-1 [地下一层]";
  // Longer than 65535 bytes, so a length squeezed into 16 bits anywhere on the way would lose part
  // of it.
  r.CaptionB = std::string(70000, 'c');
  // The explicit length of 5 keeps the text from ending at the NUL. The literal is split because
  // "\034" would be read as one octal escape.
  r.EDOIDsA = std::string("12\0" "34", 5);
  r.QtyKey = "TJ";
  const TBytes bytes = EncodeCompareRecord(r);
  const auto read = DecodeCompareRecord<TVPQEDOCompareQtyRecord>(bytes);
  EXPECT_EQ(read, r);
  EXPECT_EQ(read.EDOIDsA.size(), 5u);
  EXPECT_TRUE(read.Remark.empty());
  EXPECT_EQ(read.CaptionB.size(), 70000u);
}

}  // namespace
}  // namespace vpq
