#include "base/format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/str_utils.h"

namespace base {
namespace {

struct TFormatCase {
  const char* Fmt;
  std::vector<FormatArg> Args;
  const char* Expected;
};

// The table keeps views of its arguments: a std::string argument must outlive it.
const std::string kAb = "ab";

TEST(FormatTest, WritesEachDirectiveAsTheRuntimeDoes) {
  const std::vector<TFormatCase> cases = {
      {"%d", {42}, "42"},
      {"%5d", {42}, "   42"},
      {"%-5d|", {42}, "42   |"},
      {"%.3d", {-5}, "-005"},
      {"%05d", {42}, "   42"},  // no zero flag: the 0 is part of the width
      {"%d", {std::numeric_limits<std::int64_t>::min()}, "-9223372036854775808"},
      {"%d", {std::numeric_limits<std::uint64_t>::max()}, "18446744073709551615"},
      {"%u", {-1}, "4294967295"},
      {"%x", {255}, "FF"},
      {"%.4x", {255}, "00FF"},
      {"%x", {-1}, "FFFFFFFF"},
      {"%x", {std::int64_t{-1}}, "FFFFFFFFFFFFFFFF"},
      {"%d", {true}, "1"},
      {"%.2f", {0.125}, "0.13"},  // exactly halfway: away from zero
      {"%.2f", {-0.125}, "-0.13"},
      {"%.2f", {2.675}, "2.67"},  // the double lies below 2.675
      {"%.0f", {0.5}, "1"},
      {"%.0f", {1.5}, "2"},
      {"%.0f", {2.5}, "3"},
      {"%.0f", {-2.5}, "-3"},
      {"%f", {1.0}, "1.00"},
      {"%f", {1234567.891}, "1234567.89"},
      {"%.2f", {1234567890123.456}, "1234567890123.46"},
      {"%.2f", {-0.001}, "0.00"},
      {"%8.3f|", {-1.5}, "  -1.500|"},
      {"%f", {std::numeric_limits<double>::quiet_NaN()}, "NAN"},
      {"%e", {1234.5}, "1.23450000000000E+003"},
      {"%.3e", {-0.00012345}, "-1.23E-004"},
      {"%g", {0.5}, "0.5"},
      {"%g", {123.456}, "123.456"},
      {"%g", {1e20}, "1E020"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%.0n", {-1234.5}, "-1,235"},
      {"%m", {1234.5}, "￥1,234.50"},
      {"%s", {"abc"}, "abc"},
      {"%.3s", {"abcdef"}, "abc"},
      {"%-6s|", {kAb}, "ab    |"},
      {"%6s", {"中文"}, "    中文"},  // width and precision count characters
      {"%.1s", {std::string_view("中文")}, "中"},
      {"%s", {'x'}, "x"},
      {"100%%", {}, "100%"},
      {"%*d", {5, 42}, "   42"},
      {"%-*d|", {4, 7}, "7   |"},
      {"%.*f", {1, 2.25}, "2.3"},
      {"%1:s %0:s", {"a", "b"}, "b a"},
      {"%2:s %s", {"a", "b", "c", "d"}, "c d"},
      {"撤销 “%s” 的操作", {"移动"}, "撤销 “移动” 的操作"},
      {"[%s] %d 处", {"墙", 3}, "[墙] 3 处"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Format(c.Fmt, std::span<const FormatArg>(c.Args)), c.Expected) << c.Fmt;
  }
}

TEST(FormatTest, WrongOrMissingArgumentsRaiseConvertError) {
  const std::vector<TFormatCase> cases = {
      {"%d", {1.5}, ""},       {"%s", {3}, ""},       {"%f", {3}, ""},      {"%x", {"a"}, ""},
      {"%d", {}, ""},          {"%s %s", {"a"}, ""},  {"50%", {}, ""},      {"%q", {1}, ""},
      {"%99999999d", {1}, ""}, {"%*d", {"w", 1}, ""}, {"%3:d", {1, 2}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(Format(c.Fmt, std::span<const FormatArg>(c.Args)), EConvertError) << c.Fmt;
  }
  try {
    Format("%d", {1.5});
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Format '%d' invalid or incompatible with argument");
  }
}

TEST(FormatTest, InitializerListAndNoArgumentOverloads) {
  EXPECT_EQ(Format("%s=%d", {"n", 7}), "n=7");
  EXPECT_EQ(Format("plain"), "plain");
}

TEST(FormatFloatTest, PatternsOfTheRuntime) {
  struct TCase {
    const char* Pattern;
    double Value;
    const char* Expected;
  };
  const std::vector<TCase> cases = {
      {"0.###", 2.5, "2.5"},
      {"0.###", 3.0, "3"},
      {"0.###", 1.23456, "1.235"},
      {"0.####", -0.00001, "0"},  // rounds to zero: no sign
      {"0.", 2.5, "3"},
      {"0.", -2.5, "-3"},
      {"0.00", 0.125, "0.13"},
      {"0.00", 2.675, "2.67"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0", -999.5, "-1,000"},
      {"0000", 42, "0042"},
      {"#", 0, ""},
      {".00", 1.5, "1.50"},
      {"0.0;(0.0);zero", -1.25, "(1.3)"},
      {"0.0;(0.0);zero", 0, "zero"},
      {"0.0;-0.0;zero", 0.01, "zero"},
      {"0.00E+00", 1234.5, "1.23E+03"},
      {"0.##E-00", 0.000123, "1.23E-04"},
      {"0.0E-0", 12345, "1.2E4"},
      {"'pre' 0.0 \"post\"", 1.25, "pre 1.3 post"},
      {"0.###°", 90, "90°"},
      {"", 0.1, "0.1"},
      {"0.###", 1e20, "1E20"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFloat(c.Pattern, c.Value), c.Expected) << c.Pattern << " " << c.Value;
  }
}

}  // namespace
}  // namespace base

namespace base {
namespace {

// The significant digits of a value against the C library's exact rounding, over values of
// every size and the kinds of numbers a takeoff holds (cents, millimetres, near powers of
// ten, the smallest and largest doubles). Values exactly halfway between two texts are left
// out: there the C library rounds to even, this code away from zero.
TEST(FormatFloatTest, SignificantDigitsAgreeWithExactRounding) {
  std::mt19937_64 random(11);
  std::vector<double> values = {std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::min() / 3,
                                0.1 + 0.2,
                                1e15 - 1,
                                999999999999999.9,
                                123456789012345.6,
                                2.5,
                                1e-5};
  for (int i = 0; i < 20000; ++i) {
    // Any finite bit pattern of a normal or subnormal double.
    double any = std::bit_cast<double>(random() & ~(std::uint64_t{1} << 63));
    if (std::isfinite(any)) values.push_back(any);
    const auto k = static_cast<double>(random() % 1000000000000ULL);
    values.push_back(k / 100);
    values.push_back(k / 1000);
    const double power = std::pow(10.0, static_cast<int>(random() % 600) - 300);
    values.push_back(std::nextafter(power, 0.0));
    values.push_back(std::nextafter(power, 2 * power));
  }
  for (int precision : {15, 9}) {
    for (double v : values) {
      char text[64];
      std::snprintf(text, sizeof text, "%.*e", precision - 1, v);
      std::string digits;
      const char* p = text;
      for (; *p != 'e'; ++p)
        if (*p != '.') digits += *p;
      // The exact expansion (glibc writes it whole) tells a halfway value.
      char exact[64];
      std::snprintf(exact, sizeof exact, "%.40e", v);
      std::string tail(exact + 2 + (precision - 1), exact + 42);
      if (tail.find_first_not_of('0', 1) == std::string::npos && tail[0] == '5') continue;
      const auto got = detail::SignificantDigits(v, precision);
      ASSERT_EQ(got.Digits, digits) << text;
      ASSERT_EQ(got.Exponent, std::atoi(p + 1)) << text;
    }
  }
}

}  // namespace
}  // namespace base
