/*
 * Tests the text helpers: conversion between numbers and text, comparison, trimming and quoting,
 * copying and searching, splitting and replacing. Several rules run through them all. Positions
 * count from 1 and 0 means not found, letters fold case in ASCII only, and texts are UTF-8 handled
 * as bytes. Conversions come in three forms, which report bad input by false, by a default or by
 * EConvertError.
 */
#include "base/str_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace base {
namespace {

TEST(FloatToStrTest, FifteenSignificantDigitsInGeneralForm) {
  struct TCase {
    double Value;
    const char* Expected;
  };
  // 0.1 + 0.2 is 0.30000000000000004 at 17 digits, and 15 digits hide the error. The plain form
  // reaches from 0.0001 up to 999999999999999; 1e-5 and 1e15 already switch to an exponent.
  const std::vector<TCase> cases = {
      {0.1 + 0.2, "0.3"},
      {1e15, "1E15"},
      {123456789012345678.0, "1.23456789012346E17"},
      {1e-5, "1E-5"},
      {0.0001, "0.0001"},
      {1.5e20, "1.5E20"},
      {-2.5e-7, "-2.5E-7"},
      {999999999999999.0, "999999999999999"},
      {100, "100"},
      {0, "0"},
      {-2.5, "-2.5"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {0.9999999999999999, "1"},  // rounding carries into a new digit
      // Exactly halfway at the 15th digit: away from zero, not to even.
      {1234567890123445.0, "1.23456789012345E15"},
      {123456789012344.5, "123456789012345"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.Value), c.Expected) << c.Expected;
}

TEST(StrToIntTest, AcceptsWhatTheRuntimeAccepts) {
  struct TCase {
    const char* Text;
    int Expected;
  };
  // Hexadecimal digits fill the bit pattern, so $FFFFFFFF is -1 although decimal 2147483648 is
  // refused; $100000000 needs a 33rd bit and fails. Leading blanks are accepted, trailing ones are
  // not.
  const std::vector<TCase> good = {
      {"42", 42},
      {"  42", 42},
      {"-17", -17},
      {"+5", 5},
      {"$FF", 255},
      {"0x1f", 31},
      {"-$10", -16},
      {"$FFFFFFFF", -1},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<int>::min()},
      {"007", 7},
  };
  for (const auto& c : good) {
    int v = 0;
    EXPECT_TRUE(TryStrToInt(c.Text, v)) << c.Text;
    EXPECT_EQ(v, c.Expected) << c.Text;
  }
  for (const char* bad : {"", " ", "42 ", "4x2", "2147483648", "-2147483649", "1.5", "$", "0x",
                          "--1", "- 1", "$100000000", "abc"}) {
    // The starting 99 shows that a failed conversion leaves the output variable as it was.
    int v = 99;
    EXPECT_FALSE(TryStrToInt(bad, v)) << bad;
    EXPECT_EQ(v, 99) << bad;
    EXPECT_EQ(StrToIntDef(bad, -3), -3) << bad;
  }
  // Written out instead of EXPECT_THROW because the message is checked too; FAIL catches the case
  // where nothing is raised.
  try {
    StrToInt("abc");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
}

TEST(StrToIntTest, SixtyFourBitLimits) {
  EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
  // 4294967296 is 2^32, which would come out as 0 if the value passed through 32 bits.
  EXPECT_EQ(StrToInt64("4294967296"), 4294967296LL);
  EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
  EXPECT_EQ(StrToInt64Def("x", 5), 5);
}

TEST(StrToFloatTest, DecimalPointExponentAndBlanks) {
  struct TCase {
    const char* Text;
    double Expected;
  };
  // Blanks are accepted on both sides here, unlike for integers. A number too small to store, such
  // as 1e-400, becomes 0, while one too large is refused below.
  const std::vector<TCase> good = {
      {"1.5", 1.5},   {" -2.5e3 ", -2500}, {".5", 0.5},   {"5.", 5},
      {"+1E+2", 100}, {"0.1", 0.1},        {"1e-400", 0}, {"007", 7},
  };
  for (const auto& c : good) {
    double v = 0;
    EXPECT_TRUE(TryStrToFloat(c.Text, v)) << c.Text;
    EXPECT_EQ(v, c.Expected) << c.Text;
  }
  // The C library's strtod would take inf, nan and 0x10, so the conversion has to refuse them
  // itself.
  for (const char* bad : {"", " ", ".", "1e", "e5", "inf", "nan", "1,5", "0x10", "1e400", "-1e999",
                          "1.2.3", "- 1", "1 2", "abc"}) {
    double v = 7;
    EXPECT_FALSE(TryStrToFloat(bad, v)) << bad;
    EXPECT_EQ(v, 7) << bad;
  }
  EXPECT_THROW(StrToFloat("x"), EConvertError);
  EXPECT_EQ(StrToFloatDef("x", 2.5), 2.5);
}

TEST(StrUtilsTest, IntegerAndNumericTexts) {
  for (const char* yes : {"12", "-12", "+3", "0", "9223372036854775807"}) {
    EXPECT_TRUE(IsInteger(yes)) << yes;
  }
  // Stricter than TryStrToInt, which takes leading blanks and the $ and 0x forms. The twenty nines
  // fail because they do not fit 64 bits.
  for (const char* no : {"", "-", "1.0", " 1", "1 ", "$1", "0x1", "99999999999999999999", "1e3"}) {
    EXPECT_FALSE(IsInteger(no)) << no;
  }
  EXPECT_TRUE(IsNumeric("1.5e3"));
  EXPECT_TRUE(IsNumeric("-0.25"));
  EXPECT_FALSE(IsNumeric("12%"));
}

TEST(StrUtilsTest, CaseFoldsAsciiOnly) {
  EXPECT_TRUE(SameText("Abc", "aBC"));
  EXPECT_FALSE(SameText("abc", "abcd"));
  EXPECT_FALSE(SameText("É", "é"));     // bytes above 127 compare as they are
  // The underscore (95) lies between the capitals and the small letters. Against A (65) it is
  // greater; folding to lower case would compare it with a (97) and turn the order round.
  EXPECT_GT(CompareText("_", "a"), 0);  // folded to upper case, as the runtime does
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_EQ(CompareText("墙A", "墙a"), 0);
  EXPECT_GT(CompareStr("a", "B"), 0);
  // 0xE4 is negative where char is signed and would then sort before a.
  EXPECT_GT(CompareStr("\xE4", "a"), 0);  // unsigned bytes
  EXPECT_EQ(UpperCase("abc中z"), "ABC中Z");
  EXPECT_EQ(LowerCase("ABC中"), "abc中");
  EXPECT_TRUE(StartsText("ab", "ABC"));
  EXPECT_TRUE(EndsText(".zeb", "ProjData.ZEB"));
  // The suffix is longer than the text, so the length must be compared before an offset is taken
  // from the end.
  EXPECT_FALSE(EndsText("long suffix", "x"));
}

TEST(StrUtilsTest, TrimQuoteAndEmptiness) {
  EXPECT_EQ(Trim("\t a b \r\n"), "a b");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  // Control characters are trimmed like blanks, here the \x01 together with the blank before it.
  EXPECT_EQ(TrimRight("  a \x01"), "  a");
  // The bytes of this character are above 127. Compared as signed values they would fall below the
  // blank and be trimmed away.
  EXPECT_EQ(Trim(" 中 "), "中");
  const std::string_view text = " \x01 ~a b\t";
  EXPECT_EQ(TrimmedView(text), "~a b");
  EXPECT_EQ(TrimmedView(text).data(), text.data() + 3);  // a view into the text, not a copy
  EXPECT_EQ(TrimmedView("  "), "");
  EXPECT_TRUE(IsEmpty(" \t\r\n"));
  EXPECT_TRUE(IsEmpty(""));
  EXPECT_FALSE(IsEmpty(" x "));

  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_EQ(QuotedStr("a\"b", '"'), "\"a\"\"b\"");
  struct TCase {
    const char* Text;
    const char* Expected;
  };
  // A doubled quote stands for one, and text after the closing quote is dropped, so 'a''b'c gives
  // a'b. A text without an opening or a closing quote comes back unchanged.
  const std::vector<TCase> dequote = {
      {"'it''s'", "it's"}, {"'a''b'c", "a'b"}, {"''", ""}, {"'ab", "'ab"}, {"abc", "abc"}, {"", ""},
  };
  for (const auto& c : dequote) EXPECT_EQ(AnsiDequotedStr(c.Text, '\''), c.Expected) << c.Text;
}

TEST(StrUtilsTest, OneBasedCopyStuffAndPositions) {
  EXPECT_EQ(Copy("hello", 2, 3), "ell");
  // Start 0 is treated as 1 and the count is kept, so two characters come back, not one.
  EXPECT_EQ(Copy("hello", 0, 2), "he");
  EXPECT_EQ(Copy("hello", 4, 99), "lo");
  EXPECT_EQ(Copy("hello", 9, 1), "");
  EXPECT_EQ(Copy("hello", 2, -1), "");
  EXPECT_EQ(SubStr("hello", 2, 2), "el");
  EXPECT_EQ(LeftStr("hello", 2), "he");
  EXPECT_EQ(RightStr("hello", 2), "lo");
  EXPECT_EQ(RightStr("hi", 5), "hi");
  // Removes three characters from position 2, ell, and puts XY in their place. A position past the
  // end appends, as the case with 10 shows.
  EXPECT_EQ(Stuff("hello", 2, 3, "XY"), "hXYo");
  EXPECT_EQ(Stuff("abc", 4, 0, "d"), "abcd");
  EXPECT_EQ(Stuff("abc", 10, 2, "d"), "abcd");
  EXPECT_EQ(Stuff("abc", 1, 0, "_"), "_abc");

  EXPECT_EQ(Pos("lo", "hello"), 4u);
  // The search includes its start position: the second l of hello is at 4 and is found from 4.
  EXPECT_EQ(Pos("l", "hello", 4), 4u);
  EXPECT_EQ(Pos("", "hello"), 0u);
  EXPECT_EQ(Pos("x", "hello"), 0u);
  EXPECT_EQ(PosIgnoreCase("LO", "hello"), 4u);
  EXPECT_EQ(PosN(";", "a;b;c", 2), 4u);
  EXPECT_EQ(PosN("aa", "aaaa", 2), 3u);  // occurrences do not overlap
  EXPECT_EQ(PosN(";", "a;b", 3), 0u);
  EXPECT_EQ(PosN(";", "a;b", 0), 0u);
  EXPECT_EQ(RPos(';', "a;b;c"), 4u);
  EXPECT_EQ(RPos("ab", "abab"), 3u);
  EXPECT_EQ(RPos('x', "abc"), 0u);
  EXPECT_EQ(Occurs("aa", "aaaa"), 2u);
  // The first match uses up two of the three letters, and the one left over is too short for
  // another.
  EXPECT_EQ(Occurs("aa", "aaa"), 1u);
  EXPECT_EQ(Occurs("", "abc"), 0u);
  EXPECT_EQ(Occurs(';', "a;b;"), 2u);
  // The text comes first here and the part to count second, the other way round from Occurs.
  EXPECT_EQ(OccurrencesOf("墙墙", "墙"), 2u);
}

TEST(StrUtilsTest, DelimitedParts) {
  EXPECT_EQ(GetSubString("a;b;;d", ';', 2), "b");
  // An empty part and a part number past the end both give an empty text, so the result alone does
  // not tell them apart.
  EXPECT_EQ(GetSubString("a;b;;d", ';', 3), "");
  EXPECT_EQ(GetSubString("a;b;;d", ';', 4), "d");
  EXPECT_EQ(GetSubString("a;b;;d", ';', 5), "");
  EXPECT_EQ(GetSubString("a;b", ';', 0), "");
  EXPECT_EQ(GetSubString("abc", ';', 1), "abc");
  EXPECT_EQ(GetSubString("k=v", '=', 2), "v");
  EXPECT_EQ(GetSubString("x::y::z", "::", 3), "z");
  EXPECT_EQ(SplitString("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
  // An empty text splits into one empty part, not into none.
  EXPECT_EQ(SplitString("", ','), (std::vector<std::string>{""}));
  EXPECT_EQ(Join({"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(Join({}, ","), "");
}

TEST(StrUtilsTest, Replacing) {
  // The first flag replaces every occurrence instead of the first one, the second ignores case.
  EXPECT_EQ(StringReplace("aXbxc", "x", "-", true, true), "a-b-c");
  EXPECT_EQ(StringReplace("aXbxc", "x", "-", true, false), "aXb-c");
  EXPECT_EQ(StringReplace("axbxc", "x", "-", false, false), "a-bxc");
  // The search goes on after the inserted text; starting again inside it would find a new a each
  // time and not end.
  EXPECT_EQ(StringReplace("aaa", "a", "aa", true, false), "aaaaaa");  // no rescanning
  EXPECT_EQ(StringReplace("abc", "", "-", true, false), "abc");
  EXPECT_EQ(ReplaceText("Pi*pi", "PI", "3.1416"), "3.1416*3.1416");
  // Counts characters, not words or bytes: the text has four characters in eight bytes.
  EXPECT_EQ(WordCount("ab中文"), 4u);
  // The smallest 64-bit value has no positive counterpart, so a conversion that simply flips the
  // sign would overflow. The literal is built by subtraction for the same reason.
  EXPECT_EQ(IntToStr(-9223372036854775807LL - 1), "-9223372036854775808");
}

}  // namespace
}  // namespace base
