/*
 * Pins down how Variant picks its kind, converts, compares and reports failed conversions. The
 * largest test is a table: a Row holds one value and the outcome expected from six typed readers,
 * and Check runs one reader and judges the result as a value, a failed conversion or an overflow.
 * Two relations are kept apart: == asks for the same kind and value, while Compare orders across
 * kinds with numbers promoted. Check itself relies on Compare, so a change there also affects the
 * table.
 */
#include "base/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "base/str_utils.h"

namespace base {
namespace {

// One expected outcome of a typed reader: a value, or an error.
struct Expect {
  enum Kind { kValue, kFails, kOverflows };
  Variant Value;
  Kind What = kValue;
  // These constructors are implicit so that table cells can be plain literals: going through
  // Variant would take two user-defined conversions, and only one is allowed. Without the const
  // char* overload a text would choose bool, since pointer to bool is a built-in conversion. An
  // int64 is ambiguous between bool, int and double, so such cells are spelled as a Variant.
  Expect(Variant value) : Value(std::move(value)) {}
  Expect(bool value) : Value(value) {}
  Expect(int value) : Value(value) {}
  Expect(double value) : Value(value) {}
  Expect(const char* value) : Value(value) {}
  explicit Expect(Kind kind) : What(kind) {}
};
const Expect X(Expect::kFails);
const Expect OV(Expect::kOverflows);

struct Row {
  const char* name;
  Variant value;
  Expect boolean, integer, int64, dbl, str, dateTime;
};

template <class TRead>
void Check(const Row& row, const char* reader, const Expect& expect, TRead read) {
  SCOPED_TRACE(std::string(row.name) + " as " + reader);
  switch (expect.What) {
    case Expect::kValue: {
      // Compare holds NaN equal to NaN, which the NaN row needs. A raised EVariantError returns
      // early, so the Empty initial value is not compared in its place.
      Variant got;
      try {
        got = read();
      } catch (const EVariantError& e) {
        ADD_FAILURE() << "raised: " << e.what();
        return;
      }
      // Compare, not ==: the reader's C++ type fixes the kind, the value is what counts.
      EXPECT_EQ(got.Compare(expect.Value), 0) << VarToStr(got);
      break;
    }
    case Expect::kFails:
      // The overflow handler stands first: were overflow errors to reach the general handler, they
      // would pass as plain failed conversions, and X and OV would no longer be distinct outcomes.
      try {
        read();
        ADD_FAILURE() << "no error";
      } catch (const EVariantOverflowError& e) {
        ADD_FAILURE() << "overflow instead of a failed conversion: " << e.what();
      } catch (const EVariantError&) {
      }
      break;
    case Expect::kOverflows:
      EXPECT_THROW(read(), EVariantOverflowError);
      break;
  }
}

// Fractions round to the nearest integer with ties to even: 2.5 gives 2, 3.5 gives 4, -2.5 gives
// -2, and the text "1.5" gives 2. Empty reads as false, zero or an empty text, while Null reads
// only as an empty text. Range is judged per reader, so 5e9 overflows Integer but not Int64. NaN
// overflows both integer readers yet is true as Boolean. Numeric texts convert to numbers but not
// to DateTime, and "True" reads as Boolean but not as a number.
TEST(Variant, EveryKindThroughEveryReader) {
  const std::int64_t big = 5'000'000'000;
  const std::int64_t minInt64 = std::numeric_limits<std::int64_t>::min();
  const Variant bigExpect(big);
  // 45000.75 is day 45000 at 18:00; the integer readers round it up to 45001 instead of cutting
  // the fraction off.
  const Variant days = Variant::FromDateTime(45000.75);
  // clang-format off
  const std::vector<Row> rows = {
      // name            value                       Boolean Integer  Int64  Double  String   DateTime
      {"Empty",          Variant(),                  false,  0,       0,     0.0,    "",      0.0},
      {"Null",           Variant::Null(),            X,      X,       X,     X,      "",      X},
      {"true",           true,                       true,   1,       1,     1.0,    "True",  X},
      {"false",          false,                      false,  0,       0,     0.0,    "False", X},
      {"Int32 -7",       -7,                         true,   -7,      -7,    -7.0,   "-7",    -7.0},
      {"Int32 0",        0,                          false,  0,       0,     0.0,    "0",     0.0},
      {"Int64 5e9",      big,                        true,   OV,      bigExpect, 5e9, "5000000000", 5e9},
      {"Int64 min",      minInt64,                   true,   OV,      Variant(minInt64), -9.223372036854775808e18,
                                                                                     "-9223372036854775808", -9.223372036854775808e18},
      {"Double 2.5",     2.5,                        true,   2,       2,     2.5,    "2.5",   2.5},
      {"Double 3.5",     3.5,                        true,   4,       4,     3.5,    "3.5",   3.5},
      {"Double -2.5",    -2.5,                       true,   -2,      -2,    -2.5,   "-2.5",  -2.5},
      {"Double 0.1",     0.1,                        true,   0,       0,     0.1,    "0.1",   0.1},
      {"Double 1e10",    1e10,                       true,   OV,      Variant(std::int64_t{10'000'000'000}), 1e10,
                                                                                     "10000000000", 1e10},
      {"Double 1e300",   1e300,                      true,   OV,      OV,    1e300,  Variant(FloatToStr(1e300)), 1e300},
      {"Double NaN",     std::nan(""),               true,   OV,      OV,    std::nan(""), Variant(FloatToStr(std::nan(""))), std::nan("")},
      {"String 12",      "12",                       true,   12,      12,    12.0,   "12",    X},
      {"String 1.5",     "1.5",                      true,   2,       2,     1.5,    "1.5",   X},
      {"String 2.5",     "2.5",                      true,   2,       2,     2.5,    "2.5",   X},
      {"String 0",       "0",                        false,  0,       0,     0.0,    "0",     X},
      {"String True",    "True",                     true,   X,       X,     X,      "True",  X},
      {"String fALSE",   "fALSE",                    false,  X,       X,     X,      "fALSE", X},
      {"String abc",     "abc",                      X,      X,       X,     X,      "abc",   X},
      {"String empty",   "",                         X,      X,       X,     X,      "",      X},
      {"String 1e11",    "99999999999",              true,   OV,      Variant(std::int64_t{99'999'999'999}), 99999999999.0,
                                                                                     "99999999999", X},
      {"DateTime",       days,                       true,   45001,   45001, 45000.75, Variant(DateTimeToStr(45000.75)), days},
      {"Bytes",          Variant::FromBytes("ab"),   X,      X,       X,     X,      X,       X},
      {"Array",          VarArrayOf({1}),            X,      X,       X,     X,      X,       X},
  };
  // clang-format on
  for (const Row& r : rows) {
    const Variant& v = r.value;
    // Each result goes back into a Variant so that one Check serves all six readers. The DateTime
    // column may hold plain doubles, since Compare treats DateTime and Double as numbers on one
    // scale.
    Check(r, "Boolean", r.boolean, [&] { return Variant(v.AsBoolean()); });
    Check(r, "Integer", r.integer, [&] { return Variant(v.AsInteger()); });
    Check(r, "Int64", r.int64, [&] { return Variant(v.AsInt64()); });
    Check(r, "Double", r.dbl, [&] { return Variant(v.AsDouble()); });
    Check(r, "String", r.str, [&] { return Variant(v.AsString()); });
    Check(r, "DateTime", r.dateTime, [&] { return Variant::FromDateTime(v.AsDateTime()); });
  }
}

TEST(Variant, BytesAndArrayReaders) {
  const Variant bytes = Variant::FromBytes(std::string("\0\xff", 2));
  EXPECT_EQ(bytes.AsBytes(), std::string("\0\xff", 2));
  EXPECT_EQ(Variant("abc").AsBytes(), "abc");
  EXPECT_EQ(Variant().AsBytes(), "");
  EXPECT_TRUE(Variant().AsArray().empty());
  const Variant array = VarArrayOf({1, "a", Variant::Null()});
  ASSERT_EQ(array.AsArray().size(), 3u);
  EXPECT_EQ(array.AsArray()[1], Variant("a"));
  // Strings are left out because they read as their own bytes, and Empty because both readers give
  // it an empty result. Null is refused by both.
  for (const Variant& v : {Variant::Null(), Variant(1), Variant(1.5), Variant(true), array}) {
    EXPECT_THROW(v.AsBytes(), EVariantError) << VarTypeName(v.Type());
  }
  for (const Variant& v : {Variant::Null(), Variant(1), Variant("a"), bytes}) {
    EXPECT_THROW(v.AsArray(), EVariantError) << VarTypeName(v.Type());
  }
}

TEST(Variant, ConversionErrorsNameBothKinds) {
  try {
    Variant::Null().AsInteger();
    FAIL() << "no error";
  } catch (const EVariantError& e) {
    EXPECT_STREQ(e.what(), "Could not convert variant of type (Null) into type (Integer)");
  }
  try {
    // 2^40 is 1099511627776, beyond int32 but well inside int64, so the kinds are convertible and
    // only the range fails.
    Variant(std::int64_t{1} << 40).AsInteger();
    FAIL() << "no error";
  } catch (const EVariantOverflowError& e) {
    EXPECT_STREQ(e.what(),
                 "Arithmetic overflow converting variant of type (Int64) into type (Integer)");
  }
}

TEST(Variant, ConstructorsPickTheKind) {
  struct Case {
    Variant value;
    VarType type;
  };
  // The source type decides, not the value: uint16 fits Int32 whole, uint32 needs Int64 for its
  // upper half, and an int64 of 1 stays Int64. A float widens to Double.
  const std::vector<Case> cases = {
      {Variant(), VarType::Empty},
      {Variant::Null(), VarType::Null},
      {true, VarType::Boolean},
      {std::int16_t{-1}, VarType::Int32},
      {std::uint16_t{65535}, VarType::Int32},
      {std::int32_t{1}, VarType::Int32},
      {std::uint32_t{4000000000u}, VarType::Int64},
      {std::int64_t{1}, VarType::Int64},
      {1LL, VarType::Int64},
      {1.5f, VarType::Double},
      {1.5, VarType::Double},
      {"text", VarType::String},
      {std::string("text"), VarType::String},
      {std::string_view("text"), VarType::String},
      {Variant::FromDateTime(1.0), VarType::DateTime},
      {Variant::FromBytes("x"), VarType::Bytes},
      {VarArrayOf({}), VarType::Array},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.Type(), c.type) << VarTypeName(c.type);
  }
  // Held as an int32 this would have turned into -294967296.
  EXPECT_EQ(Variant(std::uint32_t{4000000000u}).AsInt64(), 4000000000);
}

TEST(Variant, EqualityIsExactKindAndValue) {
  struct Case {
    Variant a, b;
    bool equal;
  };
  // Int32 1, Int64 1 and Double 1.0 all differ here. NaN equals itself, unlike with plain double
  // ==, and 0.0 equals -0.0, so the bits are not compared either. Arrays must agree in length and
  // in their elements.
  const std::vector<Case> cases = {
      {1, 1, true},
      {1, std::int64_t{1}, false},
      {1, 1.0, false},
      {1.0, Variant::FromDateTime(1.0), false},
      {std::nan(""), std::nan(""), true},
      {0.0, -0.0, true},
      {"a", "a", true},
      {"a", "A", false},
      {"a", Variant::FromBytes("a"), false},
      {Variant(), Variant::Null(), false},
      {Variant::Null(), Variant::Null(), true},
      {VarArrayOf({1, "x"}), Variant(std::vector<Variant>{1, "x"}), true},
      {VarArrayOf({1, "x"}), VarArrayOf({1, "y"}), false},
      {VarArrayOf({1}), VarArrayOf({1, 1}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << VarToStr(c.a) << " / " << VarToStr(c.b);
    EXPECT_EQ(c.b == c.a, c.equal);
  }
}

TEST(Variant, CompareOrdersWithNumericPromotion) {
  // As a double, 2^63 - 1 rounds up to 2^63 and 2^53 + 1 rounds down to 2^53. Comparing after a
  // cast to double would call both pairs equal, so the rows below demand an exact comparison of
  // int64 with double.
  const std::int64_t maxInt64 = std::numeric_limits<std::int64_t>::max();
  const std::int64_t twoTo53 = std::int64_t{1} << 53;
  struct Case {
    Variant a, b;
    int expected;
  };
  // Empty comes first, then Null, then numbers, then texts. Among numbers NaN lies below even
  // minus infinity, and false counts as 0, so it is above -1. Texts order by byte: the Chinese
  // character starts with E5 in UTF-8 and so follows "a", which is 61. An array that is a prefix
  // of another comes before it.
  const std::vector<Case> cases = {
      {2, 2.0, 0},
      {2, std::int64_t{3}, -1},
      {true, 1, 0},
      {false, -1, 1},
      {Variant::FromDateTime(1.5), 1.5, 0},
      {maxInt64, 9223372036854775808.0, -1},  // 2^63 as a double is above every int64
      {twoTo53 + 1, static_cast<double>(twoTo53), 1},
      {twoTo53 + 1, twoTo53, 1},
      {std::nan(""), -std::numeric_limits<double>::infinity(), -1},
      {std::nan(""), std::nan(""), 0},
      {Variant(), Variant::Null(), -1},
      {Variant::Null(), std::numeric_limits<std::int32_t>::min(), -1},
      {1000, "1", -1},  // numbers before texts, whatever the text
      {"B", "a", -1},   // byte order
      {"墙", "a", 1},
      {"a", Variant::FromBytes("a"), -1},
      {Variant::FromBytes("ab"), Variant::FromBytes("b"), -1},
      {"z", VarArrayOf({}), -1},
      {VarArrayOf({1, 2}), VarArrayOf({1, 3}), -1},
      {VarArrayOf({1}), VarArrayOf({1, 0}), -1},
      {VarArrayOf({1, "x"}), VarArrayOf({1.0, "x"}), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.Compare(c.b), c.expected) << VarToStr(c.a) << " vs " << VarToStr(c.b);
    EXPECT_EQ(c.b.Compare(c.a), -c.expected) << VarToStr(c.b) << " vs " << VarToStr(c.a);
  }
}

TEST(Variant, HelperFunctions) {
  EXPECT_EQ(VarToStr(Variant::Null()), "");
  EXPECT_EQ(VarToStr(Variant()), "");
  EXPECT_EQ(VarToStr(42), "42");
  EXPECT_TRUE(VarIsNull(Variant::Null()));
  EXPECT_FALSE(VarIsNull(Variant()));
  EXPECT_TRUE(Variant().IsNullOrEmpty());
  EXPECT_TRUE(Variant::Null().IsNullOrEmpty());
  // Zero is a value like others, so it must not pass for missing.
  EXPECT_FALSE(Variant(0).IsNullOrEmpty());
}

TEST(Variant, DateTimeTextRoundTrips) {
  const double when = 45292.5;  // 2024-01-01 12:00
  const Variant text(DateTimeToStr(when));
  // The date is rebuilt from text, so a tolerance is allowed: 1e-9 day is about 0.00009 seconds,
  // far below one second.
  EXPECT_NEAR(text.AsDateTime(), when, 1e-9);
}

}  // namespace
}  // namespace base
