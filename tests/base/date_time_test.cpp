/*
 * Pins down conversions between a day-count number, whose whole part is the day and whose fraction
 * is the time, and calendar parts, Unix seconds, dashed text and Chinese text. Expected values
 * mostly come from EncodeDate, EncodeTime and EncodeDateTime, so the first two tests anchor those
 * to fixed numbers. Bad input shows up as EConvertError, a false return or an empty optional,
 * depending on the function.
 */
#include "base/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/str_utils.h"

namespace base {
namespace {

TEST(DateTimeTest, DayNumbersCountFrom18991230) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
  EXPECT_EQ(EncodeDate(1899, 12, 29), -1);
  EXPECT_EQ(EncodeDate(1970, 1, 1), kUnixDateDelta);
  EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
  EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465);
  // Six of 24 hours is exactly 0.25 in binary, so plain equality is fine here.
  EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
  // The century years probe the leap rule: 1600 and 2000 divide by 400 and have a 29 February,
  // while 1900 goes from 28 February to 1 March.
  for (const auto& [y, m, d] : std::vector<std::tuple<int, int, int>>{
           {2000, 2, 29}, {1900, 3, 1}, {1600, 2, 29}, {1, 1, 1}, {9999, 12, 31}, {2026, 12, 12}}) {
    const TDateParts p = DecodeDate(EncodeDate(y, m, d));
    EXPECT_EQ(std::tuple(p.Year, p.Month, p.Day), std::tuple(y, m, d));
  }
}

TEST(DateTimeTest, NegativeValuesKeepTheTimeInTheFraction) {
  // 1899-12-29 06:00 is day -1 with a quarter day subtracted.
  EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  // The day comes from cutting toward zero and the time from the fraction without its sign: -1.25
  // gives day -1 and 0.25, or 06:00. Rounding down would give day -2.
  TDateParts d = DecodeDate(-1.25);
  TTimeParts t = DecodeTime(-1.25);
  EXPECT_EQ(std::tuple(d.Year, d.Month, d.Day), std::tuple(1899, 12, 29));
  EXPECT_EQ(std::tuple(t.Hour, t.Minute), std::tuple(6, 0));
  // Between -1 and 0 the day is still 1899-12-30.
  d = DecodeDate(-0.25);
  t = DecodeTime(-0.25);
  EXPECT_EQ(std::tuple(d.Year, d.Month, d.Day), std::tuple(1899, 12, 30));
  EXPECT_EQ(t.Hour, 6);
  EXPECT_EQ(DateTimeToStr(-1.25), "1899-12-29 06:00:00");
}

TEST(DateTimeTest, DecodeRoundsToTheMillisecond) {
  // This is about a thousandth of a millisecond short of midnight. Date and time must carry
  // together: if only the time rounded up, the result would be 2024-01-01 00:00, a whole day
  // early.
  const TDateTime almostMidnight = EncodeDate(2024, 1, 1) + 0.99999999999;
  const TDateParts d = DecodeDate(almostMidnight);
  const TTimeParts t = DecodeTime(almostMidnight);
  EXPECT_EQ(std::tuple(d.Year, d.Month, d.Day), std::tuple(2024, 1, 2));
  EXPECT_EQ(std::tuple(t.Hour, t.Minute, t.Second, t.MilliSecond), std::tuple(0, 0, 0, 0));
  // 13:05:01.007 has no exact binary fraction, so cutting instead of rounding could lose a
  // millisecond.
  const TTimeParts ms = DecodeTime(EncodeTime(13, 5, 1, 7));
  EXPECT_EQ(std::tuple(ms.Hour, ms.Minute, ms.Second, ms.MilliSecond), std::tuple(13, 5, 1, 7));
}

TEST(DateTimeTest, InvalidDatesAndValuesAreRefused) {
  for (const auto& [y, m, d] : std::vector<std::tuple<int, int, int>>{{2023, 2, 29},
                                                                      {1900, 2, 29},
                                                                      {2024, 13, 1},
                                                                      {2024, 0, 1},
                                                                      {2024, 4, 31},
                                                                      {0, 1, 1},
                                                                      {10000, 1, 1}}) {
    EXPECT_THROW(EncodeDate(y, m, d), EConvertError) << y << "-" << m << "-" << d;
  }
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(1, 60, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(1, 0, 0, 1000), EConvertError);
  // 3e6 lies above 2958465 (9999-12-31) and -7e5 below -693593 (0001-01-01). NaN compares false
  // with both limits, so a test for "below or above" alone would let it through.
  for (const double bad : {std::nan(""), 3e6, -7e5, HUGE_VAL}) {
    EXPECT_THROW(DecodeDate(bad), EConvertError) << bad;
    EXPECT_THROW(DateTimeToStr(bad), EConvertError) << bad;
  }
}

TEST(DateTimeTest, UnixTimeHasNoZoneShift) {
  EXPECT_EQ(FromUnixTime(0), kUnixDateDelta);
  EXPECT_EQ(FromUnixTime(-86400), kUnixDateDelta - 1);
  // The time part is 6400 of 86400 seconds, which is not exact in binary, so the result has to be
  // rounded to a whole second.
  EXPECT_EQ(ToUnixTime(EncodeDateTime(2001, 9, 9, 1, 46, 40, 0)), 1000000000);
  EXPECT_EQ(DateTimeToStr(FromUnixTime(1000000000)), "2001-09-09 01:46:40");
  // Before 1899-12-30 too.
  const TDateTime old = EncodeDateTime(1850, 6, 1, 18, 30, 0, 0);
  // Negative values subtract their time, so 18:30 lowers the number while it raises the Unix
  // count. Multiplying the value by 86400 directly would be wrong; day and time need separate
  // handling.
  EXPECT_EQ(FromUnixTime(ToUnixTime(old)), old);
}

TEST(DateTimeTest, FormatTokens) {
  // Month, day, hour, minute, second and millisecond all differ, so a token that picks the wrong
  // part changes the text.
  const TDateTime v = EncodeDateTime(2026, 3, 4, 5, 6, 7, 8);
  struct TCase {
    const char* Format;
    const char* Expected;
  };
  // A single letter drops the leading zero, so "z" gives 8 and "zzz" gives 008. Text in single or
  // double quotes is copied as it stands, which keeps 'dd' from becoming a day.
  const std::vector<TCase> cases = {
      {"yyyy-mm-dd", "2026-03-04"},     {"hh:mm", "05:06"},  // mm right after an hour means minutes
      {"hh:mm:ss", "05:06:07"},         {"yy/m/d h:n:s", "26-3-4 5:6:7"},
      {"hh:nn:ss.zzz", "05:06:07.008"}, {"z", "8"},
      {"d 'dd' m", "4 dd 3"},           {"yyyy\"年\"m\"月\"", "2026年3月"},
      {"c", "2026-03-04 05:06:07"},     {"[yyyy]", "[2026]"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.Format, v), c.Expected) << c.Format;
  // At exactly midnight the time is left out, so value 0 prints as a bare date. Milliseconds are
  // not printed either.
  EXPECT_EQ(DateTimeToStr(EncodeDate(2026, 3, 4)), "2026-03-04");
  EXPECT_EQ(DateTimeToStr(v), "2026-03-04 05:06:07");
  EXPECT_EQ(DateToStr(v), "2026-03-04");
  EXPECT_EQ(TimeToStr(v), "05:06:07");
  EXPECT_EQ(DateTimeToStr(0), "1899-12-30");
}

TEST(DateTimeTest, StrToDateTimeReadsTheProgramsForms) {
  struct TCase {
    const char* Text;
    TDateTime Expected;
  };
  // The digits after the point are a decimal fraction: .5 means 500 milliseconds, not 5. A time
  // alone yields just the fraction, on day 0.
  const std::vector<TCase> good = {
      {"2026-03-04", EncodeDate(2026, 3, 4)},
      {" 2026-3-4 ", EncodeDate(2026, 3, 4)},
      {"2026-03-04 05:06", EncodeDateTime(2026, 3, 4, 5, 6, 0, 0)},
      {"2026-03-04 05:06:07", EncodeDateTime(2026, 3, 4, 5, 6, 7, 0)},
      {"2026-03-04 05:06:07.5", EncodeDateTime(2026, 3, 4, 5, 6, 7, 500)},
      {"05:06:07", EncodeTime(5, 6, 7, 0)},
  };
  for (const auto& c : good) {
    TDateTime v = -1;
    EXPECT_TRUE(TryStrToDateTime(c.Text, v)) << c.Text;
    EXPECT_EQ(v, c.Expected) << c.Text;
  }
  // Slashes and three-digit years are refused, as is anything left over after a valid date.
  for (const char* bad : {"", "abc", "2026-02-30", "2026-03-04x", "2026-03-04 25:00", "2026-03",
                          "2026/03/04", "12:60", "202-03-04"}) {
    TDateTime v = -1;
    EXPECT_FALSE(TryStrToDateTime(bad, v)) << bad;
  }
  EXPECT_THROW(StrToDateTime("x"), EConvertError);
}

TEST(ChsDateTimeTest, WritesAndReadsBackTheChineseText) {
  EXPECT_EQ(ChsDateTimeToStr(EncodeDateTime(2026, 12, 12, 13, 5, 1, 0)),
            "2026年12月12日13时05分01秒");
  // Midnight drops the time here, but nine seconds past it brings back hours, minutes and seconds,
  // zeros included.
  EXPECT_EQ(DateTimeToChsStr(EncodeDate(2026, 1, 5)), "2026年01月05日");
  EXPECT_EQ(DateTimeToChsStr(EncodeDateTime(2026, 1, 5, 0, 0, 9, 0)), "2026年01月05日00时00分09秒");
  // The values hold whole seconds because the text carries no milliseconds. They include a
  // negative value and the first year, and both writers must produce text that reads back to the
  // same number.
  for (const TDateTime v :
       {EncodeDateTime(2026, 12, 12, 13, 5, 1, 0), EncodeDate(2026, 1, 5),
        EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), EncodeDateTime(1, 1, 1, 23, 59, 59, 0)}) {
    EXPECT_EQ(ChsStrToDateTime(ChsDateTimeToStr(v)), v) << ChsDateTimeToStr(v);
    EXPECT_EQ(ChsStrToDateTime(DateTimeToChsStr(v)), v) << DateTimeToChsStr(v);
  }
}

TEST(ChsDateTimeTest, ReadsDateFormsAndRefusesOtherTexts) {
  struct TCase {
    const char* Text;
    TDateTime Expected;
  };
  const std::vector<TCase> good = {
      {"2026年12月12日", EncodeDate(2026, 12, 12)},
      {"2026年1月5日", EncodeDate(2026, 1, 5)},
      {"2026-12-11", EncodeDate(2026, 12, 11)},  // a backup folder's name
      {"2026/1/5", EncodeDate(2026, 1, 5)},
      {"2026.1.5", EncodeDate(2026, 1, 5)},
      {"26-01-05", EncodeDate(2026, 1, 5)},  // two-digit years fall near the current year
      {" 2026年12月12日 ", EncodeDate(2026, 12, 12)},
      {"2026年12月12日 13时05分", EncodeDateTime(2026, 12, 12, 13, 5, 0, 0)},
      {"2026年12月12日13时", EncodeDateTime(2026, 12, 12, 13, 0, 0, 0)},
      {"2026-12-12 13:05:01", EncodeDateTime(2026, 12, 12, 13, 5, 1, 0)},
  };
  for (const auto& c : good) {
    EXPECT_EQ(ChsStrToDateTime(c.Text), c.Expected) << c.Text;
    EXPECT_TRUE(IsChsDateTime(c.Text)) << c.Text;
  }
  // Both separators of a date must match, and a Chinese form needs its closing unit, so
  // "2026年12月12" fails without 日. A time may follow 日 directly but not a dashed date, and a time
  // alone is refused, unlike in TryStrToDateTime.
  for (const char* bad : {"", "backup", "2026", "2026-12", "2026-13-01", "2026年2月30日",
                          "2026-12-12x", "2026-12/12", "2026年12月12日25时", "123-1-1",
                          "2026-12-1213:05", "2026年12月12", "2026年12月12日13时05", "12:00"}) {
    EXPECT_EQ(ChsStrToDateTime(bad), std::nullopt) << bad;
    EXPECT_FALSE(IsChsDateTime(bad)) << bad;
  }
}

TEST(DateTimeTest, NowIsTodayInLocalTime) {
  const TDateTime now = Now();
  EXPECT_GE(now, Date());
  // Now() should be less than one day past the start of today; the extra 0.0001 day is 8.64
  // seconds of slack.
  EXPECT_LT(now, Date() + 1.0001);
}

}  // namespace
}  // namespace base
