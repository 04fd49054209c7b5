/*
 * Pins down the byte form of the quantity records: how a code is hashed, what encoding writes and
 * what decoding accepts. The small byte builders at the top spell out expected blocks by hand, so
 * encoder and decoder are held to fixed bytes and not just to each other. Further down, one list
 * of filled records feeds the round-trip, truncation and random-damage tests, and a name stored
 * beside each block selects the type to decode it as. A layout accompanies each encode and decode
 * call, and a block that cannot be read must raise EMXTQtyStoreException.
 */
#include "projects/qty_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace mxt {
namespace {

using TBytes = std::vector<std::uint8_t>;
using L = TMXTQtyLayout;

// Takes ints so that masked values such as v & 0xFF can stand in the braces without a narrowing
// error. The cast then keeps the low 8 bits of each value.
TBytes QtyBytes(std::initializer_list<int> values) {
  TBytes bytes;
  for (int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
  return bytes;
}
// `more` must be a different vector from `bytes`: inserting a vector's own range into itself is
// undefined, because the insertion may move the storage the iterators point into.
void Append(TBytes& bytes, const TBytes& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
}
// Low byte first, so 5 becomes 05 00 00 00. Masking after the shift also gives negative numbers
// their stored form: -1 becomes FF FF FF FF.
TBytes I32(std::int32_t v) {
  return QtyBytes({v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, (v >> 24) & 0xFF});
}
// Copies the double as the machine holds it, whereas I32 fixes the order by shifting, so the
// fixtures agree with each other on a little-endian machine. There 1.5 ends in F8 3F.
TBytes F64(double v) {
  TBytes bytes(8);
  std::memcpy(bytes.data(), &v, 8);
  return bytes;
}

// The hash starts at 0; for each byte the value is rotated left by 2 bits and the byte is xored
// in. For "AB", 65 becomes 260, and xor 66 gives 326; another rotation gives 1304, and xor 67
// gives the 1371 of "ABC". "@F" also reaches 326 (64 becomes 256, xor 70), so equal hashes do not
// prove equal codes and a lookup by hash must compare the codes as well.
TEST(QtyCodeHash, RotatesAndUpperCasesLatinLettersOnly) {
  struct TCase {
    const char* Code;
    std::uint32_t Hash;
  };
  for (const TCase& c : {TCase{"", 0}, TCase{"abc", 1371}, TCase{"ABC", 1371}, TCase{"Abc", 1371},
                         TCase{"AB", 326}, TCase{"@F", 326},
                         // GBK C7 BD: (0xC7 rotated left by 2) xor 0xBD.
                         TCase{"墙", 929}})
    EXPECT_EQ(QtyCodeHash(c.Code), c.Hash) << c.Code;
  // Sixteen rotations bring the first byte back round: the rotation keeps every bit.
  EXPECT_EQ(QtyCodeHashOfBytes(std::string("\x01") + std::string(16, '\0')), 1u);
}

// An empty text still costs its 4-byte count, so the older form adds up to 4 + 4 + 8 + 4 + 4 + 1 +
// 5 * 4 = 45 bytes. Int4 stands last, which lets a layout leave it out without moving another
// field.
TEST(QtyRecords, EmptyReportRecordIs49BytesAnd45BeforeItsLastInteger) {
  TMXTReportQtyRecord record;
  record.Id = 5;
  record.Int4 = 9;
  TBytes expected = I32(5);
  Append(expected, I32(0));      // Code
  Append(expected, F64(0));      // Quantity
  Append(expected, I32(0));      // Expression
  Append(expected, I32(0));      // Expression2
  Append(expected, QtyBytes({0}));  // HasExpression
  Append(expected, I32(0));      // Int1
  Append(expected, I32(0));      // Text1
  Append(expected, I32(0));      // Text2
  Append(expected, I32(0));      // Int2
  Append(expected, I32(0));      // Int3
  // Copied before Int4 is appended, so `expected` stays the 45-byte form. Both forms are compared
  // with the same record, whose Int4 is 9: the older layout drops that value silently and does not
  // refuse the record.
  TBytes current = expected;
  Append(current, I32(9));  // Int4
  EXPECT_EQ(EncodeQtyRecord(record, L::Build1858_7), current);
  EXPECT_EQ(current.size(), 49u);
  EXPECT_EQ(EncodeQtyRecord(record, L::Build1858_5), expected);
  // The older form reads with Int4 left 0.
  EXPECT_EQ(DecodeQtyRecord<TMXTReportQtyRecord>(expected, L::Base).Int4, 0);
}

// Each fixture is decoded and the result encoded again. The hand-written bytes matter here: an
// encoder and a decoder that shared one wrong field order would still pass a plain round trip.
TEST(QtyRecords, HandMadeFixturesDecodeToTheirFields) {
  // Internal quantity: a 3-byte text is its count 03 00 00 00 and the bytes.
  TBytes internal = I32(7);
  Append(internal, QtyBytes({3, 0, 0, 0, 'a', 'b', 'c'}));
  Append(internal, F64(1.5));
  const auto in = DecodeQtyRecord<TMXTInternalQtyRecord>(internal, L::Base);
  EXPECT_EQ(in, (TMXTInternalQtyRecord{7, "abc", 1.5}));
  EXPECT_EQ(EncodeQtyRecord(in, L::Base), internal);

  // Work-item quantity: the quantity is the last 8 bytes, after the texts; GBK on disk.
  TBytes edo = I32(3);
  Append(edo, I32(44));
  Append(edo, QtyBytes({2, 0, 0, 0, 0xC7, 0xBD}));  // "墙"
  Append(edo, I32(0));
  Append(edo, F64(2.25));
  const auto e = DecodeQtyRecord<TMXTEDOQtyRecord>(edo, L::Build1858_7);
  // The struct holds the quantity ahead of its two texts, so 2.25 is third here although it comes
  // last in the block. The count of 2 in the block is in GBK bytes, not characters.
  EXPECT_EQ(e, (TMXTEDOQtyRecord{3, 44, 2.25, "墙", ""}));
  EXPECT_EQ(EncodeQtyRecord(e, L::Build1858_7), edo);

  // Norm work-item sum: Flag2 sits between the count and the bytes of Text3.
  TMXTEntNormWorkSumQtyRecord norm;
  norm.Text3 = "ab";
  norm.Flag2 = true;
  norm.Flag3 = true;
  norm.Text4 = "x";
  const TBytes n = EncodeQtyRecord(norm, L::Build1858_7);
  // 75 fixed bytes, 2 for "ab" and 1 for "x". Text3's count fills offsets 66 to 69, Flag2 is at
  // 70, and "ab" is at 71 and 72. A reader that took the text straight after its count would get
  // the bytes 01 61 instead of 61 62. Text4 follows with its count at 73 and its byte at 77.
  ASSERT_EQ(n.size(), 75u + 2 + 1);
  EXPECT_EQ(TBytes(n.begin() + 65, n.begin() + 73), QtyBytes({1, 2, 0, 0, 0, 1, 'a', 'b'}));
  EXPECT_EQ(TBytes(n.begin() + 73, n.end()), QtyBytes({1, 0, 0, 0, 'x'}));
  EXPECT_EQ(DecodeQtyRecord<TMXTEntNormWorkSumQtyRecord>(n, L::Build1858_7), norm);
  // The base layout ends before Text4, at 71 + 2 = 73 bytes, and keeps the split Text3 unchanged,
  // so it equals the start of the newer block.
  const TBytes old = EncodeQtyRecord(norm, L::Base);
  EXPECT_EQ(old, TBytes(n.begin(), n.begin() + 73));
}

// The records are empty, so a size is the fixed fields plus 4 bytes for each text count: internal
// is 4 + 4 + 8 = 16. Where a record has several rows, they show the layouts at which it grows;
// pos, for instance, goes from 8 to 20 by three 4-byte integers. A changed field width would show
// here as a wrong size.
TEST(QtyRecords, StoredSizesPerLayout) {
  struct TCase {
    const char* Name;
    // A plain function pointer is enough because the lambdas below capture nothing; one with a
    // capture would not convert to it.
    std::size_t (*Size)(L);
    L Layout;
    std::size_t Expected;
  };
  auto report = [](L l) { return EncodeQtyRecord(TMXTReportQtyRecord{}, l).size(); };
  auto entReport = [](L l) { return EncodeQtyRecord(TMXTEntReportQtyRecord{}, l).size(); };
  auto pos = [](L l) { return EncodeQtyRecord(TMXTEDOPosInfoRecord{}, l).size(); };
  auto entSum = [](L l) { return EncodeQtyRecord(TMXTEntSumQtyRecord{}, l).size(); };
  auto bqSum = [](L l) { return EncodeQtyRecord(TMXTEntBQWorkSumQtyRecord{}, l).size(); };
  auto normSum = [](L l) { return EncodeQtyRecord(TMXTEntNormWorkSumQtyRecord{}, l).size(); };
  auto internal = [](L l) { return EncodeQtyRecord(TMXTInternalQtyRecord{}, l).size(); };
  auto edo = [](L l) { return EncodeQtyRecord(TMXTEDOQtyRecord{}, l).size(); };
  auto index = [](L l) { return EncodeQtyRecord(TMXTEntIndexQtyRecord{}, l).size(); };
  auto bqWork = [](L l) { return EncodeQtyRecord(TMXTBQWorkQtyRecord{}, l).size(); };
  auto normWork = [](L l) { return EncodeQtyRecord(TMXTNormWorkQtyRecord{}, l).size(); };
  const TCase cases[] = {
      {"report", report, L::Base, 45},
      {"report", report, L::Build1858_6, 49},
      {"ent report", entReport, L::Base, 85},
      {"ent report", entReport, L::Build1858_2, 93},
      {"ent report", entReport, L::Build1858_5, 101},
      {"ent report", entReport, L::Build1858_6, 113},
      {"pos", pos, L::Build1858_5, 8},
      {"pos", pos, L::Build1858_6, 20},
      {"ent sum", entSum, L::Build1858_6, 24},
      {"ent sum", entSum, L::Build1858_7, 28},
      {"bq sum", bqSum, L::Build1858_6, 76},
      {"bq sum", bqSum, L::Build1858_7, 80},
      {"norm sum", normSum, L::Build1858_6, 71},
      {"norm sum", normSum, L::Build1858_7, 75},
      {"internal", internal, L::Base, 16},
      {"edo", edo, L::Base, 24},
      {"index", index, L::Base, 37},
      {"bq work", bqWork, L::Base, 45},
      {"norm work", normWork, L::Base, 49},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.Size(c.Layout), c.Expected) << c.Name << " layout " << int(c.Layout);
}

// The integers differ from one another and none is zero, so a field that is swapped, dropped or
// read at the wrong offset changes the comparison. The -10 at the end of Words1 also shows that
// the sign survives.
TMXTEntReportQtyRecord FullEntReport() {
  TMXTEntReportQtyRecord r;
  r.Id = 11;
  r.Code = "TJ";
  r.Quantity = 12.5;
  r.ElementTypeId = 51;
  r.Int1 = 1, r.Int2 = 2, r.Int3 = 3, r.Flag1 = true, r.Kind = 4;
  r.Words1 = {5, 6, 7, 8, 9, -10};
  r.Flag2 = true, r.Text1 = "体积", r.Text2 = "m3", r.Text3 = "c", r.Flag3 = true;
  r.Int4 = 14, r.Int5 = 15, r.Flag4 = true, r.Int6 = 16, r.Int7 = 17, r.Int8 = 18;
  r.Int9 = 19, r.Int10 = 20, r.Text4 = "尾";
  return r;
}

TEST(QtyRecords, ElementReportLayoutsKeepTheirPrefixAndReadLaterFieldsAsZero) {
  const auto full = FullEntReport();
  // The fixed 113 bytes, 9 bytes of the first four texts and 2 GBK bytes of Text4 make 124.
  // Decoding the first 116 must therefore give the whole record.
  const TBytes current = EncodeQtyRecord(full, L::Build1858_7);
  // The 8 trailing zero bytes are written but not needed to read the record.
  ASSERT_EQ(TBytes(current.end() - 8, current.end()), TBytes(8, 0));
  EXPECT_EQ(DecodeQtyRecord<TMXTEntReportQtyRecord>(std::span(current.data(), current.size() - 8),
                                                    L::Build1858_7),
            full);
  struct TCase {
    L Layout;
    std::size_t FixedSize;
  };
  for (const TCase c :
       {TCase{L::Base, 85}, TCase{L::Build1858_2, 93}, TCase{L::Build1858_5, 101}}) {
    const TBytes older = EncodeQtyRecord(full, c.Layout);
    EXPECT_EQ(older.size(), c.FixedSize + 2 + 4 + 2 + 1);  // texts: TJ, 体积 (GBK 4), m3, c
    // An older block is exactly the start of the current one, which holds as long as new fields
    // are added at the end. A field inserted in the middle would break this line.
    EXPECT_EQ(older, TBytes(current.begin(), current.begin() + older.size()));
    const auto read = DecodeQtyRecord<TMXTEntReportQtyRecord>(older, c.Layout);
    auto expected = full;
    expected.Text4.clear();
    // Works backwards from the full record: Int9 and Int10 arrive with Build1858_5 (93 + 8 = 101
    // bytes), Int7 and Int8 with Build1858_2 (85 + 8 = 93). Text4 is newer than all three layouts.
    if (c.Layout != L::Build1858_5) expected.Int9 = expected.Int10 = 0;
    if (c.Layout == L::Base) expected.Int7 = expected.Int8 = 0;
    EXPECT_EQ(read, expected) << int(c.Layout);
  }
}

// Every record with every field set, in the current layout.
template <class R>
TBytes Encoded(const R& r) {
  return EncodeQtyRecord(r, L::Build1858_7);
}
// The names are keys: Decode chooses the type by the same spelling, and the truncation test
// singles out "ent report" by it. A new record type needs an entry here and a branch there. The
// texts are filled in so that cuts and damage also land inside text bytes, not just on their
// counts.
std::vector<std::pair<const char*, TBytes>> AllCurrentRecords() {
  TMXTReportQtyRecord report{1, "墙面积", 2.5, "L*H", "3*4", true, 7, "a", "b", 8, 9, 10};
  TMXTEntBQWorkSumQtyRecord bq;
  bq.Code = "010101001";
  bq.Text1 = "平整场地", bq.Int1 = 1, bq.WorkQtyItemId = 3, bq.Quantity = 4.5, bq.Flag2 = true;
  bq.Text2 = "m2", bq.Counted = true, bq.Int7 = 7, bq.Words2 = {1, 2}, bq.Flag3 = true;
  bq.Text3 = "x", bq.Text4 = "y", bq.Text5 = "z";
  TMXTEntNormWorkSumQtyRecord norm;
  norm.Code = "1-1", norm.Text2 = "m3", norm.Flag2 = true, norm.Text3 = "t3", norm.Text4 = "t4";
  return {
      {"report", Encoded(report)},
      {"internal", Encoded(TMXTInternalQtyRecord{2, "V", -1.25})},
      {"edo", Encoded(TMXTEDOQtyRecord{3, 4, 5.5, "一", "二"})},
      {"ent sum", Encoded(TMXTEntSumQtyRecord{{1, 2, 3, 4, 5, 6}, "s"})},
      {"bq sum", Encoded(bq)},
      {"norm sum", Encoded(norm)},
      {"ent report", Encoded(FullEntReport())},
      {"index", Encoded(TMXTEntIndexQtyRecord{{1, 2, 3, 4, 5, 6}, true, 7, 8, 9})},
      {"pos", Encoded(TMXTEDOPosInfoRecord{5, "1-A", 1, 2, 3})},
      {"bq work", Encoded(TMXTBQWorkQtyRecord{6, "a", 1, "b", 2, "c", "d", true, {1, 2, 3, 4}})},
      {"norm work",
       Encoded(TMXTNormWorkQtyRecord{7, "a", 1, "b", 2, "c", "d", true, 3, {4, 5}, 6, 7})},
  };
}

// The comparison is optional because a block may decode without being what the encoder would
// write: an "ent report" block without its 8 trailing zero bytes is accepted, yet encodes back 8
// bytes longer.
template <class R>
void DecodeAs(const TBytes& bytes, bool roundTrip) {
  const R record = DecodeQtyRecord<R>(bytes, L::Build1858_7);
  if (roundTrip) {
    EXPECT_EQ(EncodeQtyRecord(record, L::Build1858_7), bytes);
  }
}
// Decodes as the named record; roundTrip also checks that encoding gives the bytes back.
void Decode(const std::string& name, const TBytes& bytes, bool roundTrip = true) {
  if (name == "report") return DecodeAs<TMXTReportQtyRecord>(bytes, roundTrip);
  if (name == "internal") return DecodeAs<TMXTInternalQtyRecord>(bytes, roundTrip);
  if (name == "edo") return DecodeAs<TMXTEDOQtyRecord>(bytes, roundTrip);
  if (name == "ent sum") return DecodeAs<TMXTEntSumQtyRecord>(bytes, roundTrip);
  if (name == "bq sum") return DecodeAs<TMXTEntBQWorkSumQtyRecord>(bytes, roundTrip);
  if (name == "norm sum") return DecodeAs<TMXTEntNormWorkSumQtyRecord>(bytes, roundTrip);
  if (name == "ent report") return DecodeAs<TMXTEntReportQtyRecord>(bytes, roundTrip);
  if (name == "index") return DecodeAs<TMXTEntIndexQtyRecord>(bytes, roundTrip);
  if (name == "pos") return DecodeAs<TMXTEDOPosInfoRecord>(bytes, roundTrip);
  if (name == "bq work") return DecodeAs<TMXTBQWorkQtyRecord>(bytes, roundTrip);
  if (name == "norm work") return DecodeAs<TMXTNormWorkQtyRecord>(bytes, roundTrip);
  // Without this line a misspelt name would pass as a successful decode. FAIL() returns from the
  // function without a value, which is why Decode has to return void.
  FAIL() << name;
}

TEST(QtyRecords, EveryRecordRoundTripsAndEveryTruncationIsRefused) {
  for (const auto& [name, bytes] : AllCurrentRecords()) {
    SCOPED_TRACE(name);
    Decode(name, bytes);
    // "ent report" can lose its 8 trailing bytes and still be read, so its cuts stop before them.
    // The name is turned into a std::string because comparing two const char* would compare
    // addresses.
    const std::size_t needed = std::string(name) == "ent report" ? bytes.size() - 8 : bytes.size();
    // Starts at 0, so an empty block has to be refused too.
    for (std::size_t n = 0; n < needed; ++n)
      EXPECT_THROW(Decode(name, TBytes(bytes.begin(), bytes.begin() + static_cast<long>(n))),
                   EMXTQtyStoreException)
          << "cut at " << n;
  }
}

TEST(QtyRecords, DamagedBlocksDecodeOrRaiseButNeverReadPastTheirEnd) {
  // A fixed seed gives the same damage on each run, so a failing round can be repeated.
  std::mt19937 random(7);
  for (const auto& [name, bytes] : AllCurrentRecords()) {
    for (int round = 0; round < 2000; ++round) {
      TBytes damaged = bytes;
      // Overwrites 1 to 4 bytes, possibly the same one twice. This has to come before the resize
      // below, which may leave the block empty and would make the modulo divide by zero.
      for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips)
        damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
      damaged.resize(random() % (damaged.size() + 1));
      try {
        // Either outcome is accepted, a decoded record or this exception. An exception of another
        // type leaves the loop and fails the test.
        Decode(name, damaged, false);
      } catch (const EMXTQtyStoreException&) {
      }
    }
  }
}

// Read for a comparison's quantity rows, a report quantity keeps every field but the
// expressions and Text1, whose bytes are stepped over yet checked: a block the full reading
// refuses (cut anywhere, a skipped text's count past the end) is refused alike.
TEST(QtyRecords, ReportQuantityForRowsSkipsTheTextsRowsDoNotRead) {
  // The texts add 2 + 5 + 1 + 3 + 2 = 13 bytes to the fixed 45, so this block has 58 bytes, and 62
  // once Int4 follows.
  TBytes bytes = I32(4);
  Append(bytes, QtyBytes({2, 0, 0, 0, 0xC7, 0xBD}));  // Code "墙"
  Append(bytes, F64(3.5));
  Append(bytes, QtyBytes({5, 0, 0, 0, 'L', '*', 'H', '*', '2'}));  // Expression
  Append(bytes, QtyBytes({1, 0, 0, 0, '7'}));                      // Expression2
  Append(bytes, QtyBytes({1}));                                    // HasExpression
  Append(bytes, I32(6));                                           // Int1
  Append(bytes, QtyBytes({3, 0, 0, 0, 'a', 'b', 'c'}));            // Text1
  Append(bytes, QtyBytes({2, 0, 0, 0, 'm', '2'}));                 // Text2
  Append(bytes, I32(8));
  Append(bytes, I32(9));
  TBytes current = bytes;
  Append(current, I32(10));  // Int4
  for (const auto& [block, layout] : {std::pair{bytes, L::Base}, std::pair{current, L::Build1858_7}}) {
    TMXTReportQtyRecord expected = DecodeQtyRecord<TMXTReportQtyRecord>(block, layout);
    // Shows that the full reading did fill these fields; had they been empty, clearing them below
    // would prove nothing.
    ASSERT_EQ(expected.Expression, "L*H*2");
    ASSERT_EQ(expected.Text1, "abc");
    expected.Expression.clear();
    expected.Expression2.clear();
    expected.Text1.clear();
    EXPECT_EQ(DecodeReportQtyForRows(block, layout), expected);
    // In the newer layout this covers cuts at 58 to 61, where the older form would already be
    // complete: the layout passed in decides what must be present, not the length of the block.
    for (std::size_t n = 0; n < block.size(); ++n)
      EXPECT_THROW(DecodeReportQtyForRows(TBytes(block.begin(), block.begin() + static_cast<long>(n)),
                                          layout),
                   EMXTQtyStoreException)
          << "cut at " << n;
  }
  TBytes pastTheEnd = bytes;
  // Offset 18 is 4 for Id, 4 + 2 for Code and 8 for Quantity. A count of 100 exceeds the whole
  // 58-byte block, although Expression is a text this reading skips.
  pastTheEnd[18] = 100;  // Expression's count (after Id, Code "墙" and Quantity)
  EXPECT_THROW(DecodeReportQtyForRows(pastTheEnd, L::Base), EMXTQtyStoreException);
  // The four count bytes become FF 00 00 FF, low byte first, so the top bit is set and the signed
  // count is below zero.
  pastTheEnd[18] = 0xFF;
  pastTheEnd[21] = 0xFF;  // negative
  EXPECT_THROW(DecodeReportQtyForRows(pastTheEnd, L::Base), EMXTQtyStoreException);
}

TEST(QtyRecords, TextCountsPastTheBlockOrNegativeAreRefused) {
  // Just 12 bytes follow the count, so 100 is too many. The count 0x7FFFFFFF catches a check that
  // adds it to a 32-bit offset, since 8 + 0x7FFFFFFF overflows and could look small; the other two
  // are negative.
  for (std::int32_t count : {-1, 100, 0x7FFFFFFF, static_cast<std::int32_t>(0x80000000)}) {
    TBytes bytes = I32(1);
    Append(bytes, I32(count));
    Append(bytes, QtyBytes({'a', 'b', 'c', 'd'}));
    Append(bytes, F64(0));
    EXPECT_THROW(DecodeQtyRecord<TMXTInternalQtyRecord>(bytes, L::Base), EMXTQtyStoreException)
        << count;
  }
}

}  // namespace
}  // namespace mxt
