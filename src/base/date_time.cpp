/*
 * Converts between a day-count double, calendar parts and text. Split takes a double apart into a
 * day number and the milliseconds of that day, checking the range, and Compose puts such a pair
 * back together with the sign rule for negative days. DaysFromCivil and CivilFromDays link day
 * numbers to year, month and day. The parsers walk the text with TScanner, validate through
 * TryEncodeDate and TryEncodeTime, and finish in Compose; formatting decodes the value first and
 * then expands the tokens.
 */
#include "base/date_time.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "base/format.h"
#include "base/str_utils.h"

namespace base {

namespace {

constexpr std::int64_t kMSecsPerDay = 86400000;
// Days of 0001-01-01 and 9999-12-31; a time on the first day lies below its day number.
constexpr std::int64_t kFirstDay = -693593;
constexpr std::int64_t kLastDay = 2958465;
constexpr char kDateSeparator = '-';
constexpr char kTimeSeparator = ':';

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// month must already be 1 to 12, since it indexes the table unchecked.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last, where it shifts no later month.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 moves the zero from 0000-03-01 to 1970-01-01. For that date y is 1969, era 4, yoe 369,
  // doy 306 and doe 135080, so 584388 + 135080 - 719468 gives 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

TDateParts CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days so far, so that dividing by 365 gives the year of the era. The last
  // term keeps the era's final day, doe 146096, in year 399 instead of 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

struct TSplit {
  std::int64_t Day = 0;   // days since 1899-12-30
  std::int64_t MSec = 0;  // milliseconds of the day
};

TSplit Split(TDateTime value) {
  // Tested first because llround needs a finite product that fits; the bounds leave room for the
  // time of day on the first and last day.
  if (!std::isfinite(value) || value <= static_cast<double>(kFirstDay - 1) ||
      value >= static_cast<double>(kLastDay + 1)) {
    throw EConvertError(Format("'%g' is not a valid date and time", {value}));
  }
  const std::int64_t total = std::llround(value * static_cast<double>(kMSecsPerDay));
  // The division truncates toward zero and the time comes from the absolute value, so -1.25 gives
  // day -1 and 21600000 ms, which is 06:00.
  TSplit s{total / kMSecsPerDay, std::llabs(total) % kMSecsPerDay};
  // Rounding can carry the last fraction of a millisecond into the next day number, past either
  // end, so the day is tested again.
  if (s.Day < kFirstDay || s.Day > kLastDay) {
    throw EConvertError(Format("'%g' is not a valid date and time", {value}));
  }
  return s;
}

TDateTime Compose(std::int64_t day, std::int64_t msec) {
  const double time = static_cast<double>(msec) / static_cast<double>(kMSecsPerDay);
  const auto d = static_cast<double>(day);
  // Before day 0 the time is subtracted: day -1 at 06:00 is -1.25, the form Split reads back.
  return day < 0 ? d - time : d + time;
}

std::int64_t DayNumber(int year, int month, int day) {
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
         static_cast<std::int64_t>(kUnixDateDelta);
}

std::string Pad(int value, int width) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < width)
    s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
  return s;
}

// A two-digit year falls in the century window that starts 50 years before the current year.
int ExpandYear(int year, int digits) {
  if (digits > 2) return year;
  const int current = DecodeDate(Date()).Year;
  // With 2026 as the current year, base is 1976: 76 stays 1976, while 75 first becomes 1975, lies
  // below base and moves to 2075.
  const int base = current - 50;
  int y = year + base / 100 * 100;
  if (y < base) y += 100;
  return y;
}

// A cursor over a text for the date parsers.
class TScanner {
 public:
  explicit TScanner(std::string_view text) : FText(text) {}

  bool AtEnd() const { return FPos >= FText.size(); }

  // 1 to maxDigits decimal digits; `count` receives how many were read.
  bool Number(int maxDigits, int& value, int* count = nullptr) {
    int n = 0;
    value = 0;
    while (!AtEnd() && n < maxDigits && FText[FPos] >= '0' && FText[FPos] <= '9') {
      value = value * 10 + (FText[FPos++] - '0');
      ++n;
    }
    if (count) *count = n;
    // A further digit fails the read, so "123" with maxDigits 2 is refused rather than split. The
    // cursor stays after the digits read even on failure.
    return n > 0 && (AtEnd() || FText[FPos] < '0' || FText[FPos] > '9');
  }

  bool Accept(std::string_view token) {
    if (FText.substr(FPos, token.size()) != token) return false;
    FPos += token.size();
    return true;
  }

  // Skips blanks; answers whether there were any.
  bool Blanks() {
    const std::size_t start = FPos;
    while (!AtEnd() && (FText[FPos] == ' ' || FText[FPos] == '\t')) ++FPos;
    return FPos > start;
  }

  char Peek() const { return AtEnd() ? '\0' : FText[FPos]; }
  std::size_t Mark() const { return FPos; }
  void Reset(std::size_t mark) { FPos = mark; }

 private:
  // Only a view: the text must outlive the scanner.
  std::string_view FText;
  std::size_t FPos = 0;
};

// "h:n[:s[.zzz]]" into milliseconds of the day.
bool ScanColonTime(TScanner& scan, std::int64_t& msec) {
  int h = 0, n = 0, s = 0, z = 0;
  if (!scan.Number(2, h) || !scan.Accept(":") || !scan.Number(2, n)) return false;
  if (scan.Accept(":")) {
    if (!scan.Number(2, s)) return false;
    if (scan.Accept(".")) {
      // The fraction is scaled by its digit count: ".5" reads as 5 with one digit and becomes 500
      // ms.
      int digits = 0;
      if (!scan.Number(3, z, &digits)) return false;
      while (digits++ < 3) z *= 10;
    }
  }
  // t serves only the range check; msec is worked out in integers. The caller must still check
  // that nothing follows the time.
  TDateTime t = 0;
  if (!TryEncodeTime(h, n, s, z, t)) return false;
  msec = ((h * 60 + n) * 60 + s) * 1000LL + z;
  return true;
}

bool CheckedDay(int year, int yearDigits, int month, int day, std::int64_t& result) {
  if (yearDigits != 2 && yearDigits != 4) return false;
  year = ExpandYear(year, yearDigits);
  TDateTime dummy = 0;
  if (!TryEncodeDate(year, month, day, dummy)) return false;
  result = DayNumber(year, month, day);
  return true;
}

std::optional<TDateTime> ParseChinese(std::string_view text) {
  TScanner scan(text);
  int year = 0, month = 0, day = 0, yearDigits = 0;
  if (!scan.Number(4, year, &yearDigits)) return std::nullopt;
  if (scan.Accept("年")) {
    if (!scan.Number(2, month) || !scan.Accept("月") || !scan.Number(2, day) ||
        !scan.Accept("日")) {
      return std::nullopt;
    }
  } else {
    const char sep = scan.Peek();
    if (sep != '-' && sep != '/' && sep != '.') return std::nullopt;
    // The same separator must come twice, so "2026-1/2" is refused.
    const std::string_view sepText(&sep, 1);
    scan.Accept(sepText);
    if (!scan.Number(2, month) || !scan.Accept(sepText) || !scan.Number(2, day)) {
      return std::nullopt;
    }
  }
  std::int64_t dayNumber = 0;
  if (!CheckedDay(year, yearDigits, month, day, dayNumber)) return std::nullopt;
  std::int64_t msec = 0;
  const bool blanks = scan.Blanks();
  if (!scan.AtEnd()) {
    // The number may be the hour of either form, "13时" or "13:05", and only what follows tells
    // which, so the mark lets the clock parser start over at the hour.
    const std::size_t mark = scan.Mark();
    int h = 0, n = 0, s = 0;
    if (!scan.Number(2, h)) return std::nullopt;
    if (scan.Accept("时")) {
      // The text may stop after the hour or the minutes, but a number must carry its unit: "13时05"
      // is refused.
      if (!scan.AtEnd()) {
        if (!scan.Number(2, n) || !scan.Accept("分")) return std::nullopt;
        if (!scan.AtEnd() && (!scan.Number(2, s) || !scan.Accept("秒"))) return std::nullopt;
      }
      TDateTime t = 0;
      if (!TryEncodeTime(h, n, s, 0, t)) return std::nullopt;
      msec = ((h * 60 + n) * 60 + s) * 1000LL;
    } else {
      // A clock time is set off from the date by a blank.
      scan.Reset(mark);
      if (!blanks || !ScanColonTime(scan, msec)) return std::nullopt;
    }
  }
  if (!scan.AtEnd()) return std::nullopt;
  return Compose(dayNumber, msec);
}

}  // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
  // The month is tested before DaysInMonth uses it as an index. On failure value is left
  // untouched.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month)) {
    return false;
  }
  value = static_cast<TDateTime>(DayNumber(year, month, day));
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime v = 0;
  if (!TryEncodeDate(year, month, day, v)) throw EConvertError("Invalid argument to date encode");
  return v;
}

bool TryEncodeTime(int hour, int minute, int second, int milliSecond, TDateTime& value) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      milliSecond < 0 || milliSecond > 999) {
    return false;
  }
  const std::int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + milliSecond;
  value = static_cast<double>(ms) / static_cast<double>(kMSecsPerDay);
  return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int milliSecond) {
  TDateTime v = 0;
  if (!TryEncodeTime(hour, minute, second, milliSecond, v)) {
    throw EConvertError("Invalid argument to time encode");
  }
  return v;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int milliSecond) {
  const TDateTime date = EncodeDate(year, month, day);
  // Called only to raise the error for a bad time. Its result can't simply be added to the date:
  // -1 + 0.25 is -0.75, which reads as day 0 at 18:00, while Compose gives -1.25.
  EncodeTime(hour, minute, second, milliSecond);
  const std::int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + milliSecond;
  return Compose(static_cast<std::int64_t>(date), ms);
}

TDateParts DecodeDate(TDateTime value) {
  return CivilFromDays(Split(value).Day - static_cast<std::int64_t>(kUnixDateDelta));
}

TTimeParts DecodeTime(TDateTime value) {
  std::int64_t ms = Split(value).MSec;
  TTimeParts t;
  t.MilliSecond = static_cast<int>(ms % 1000);
  ms /= 1000;
  t.Second = static_cast<int>(ms % 60);
  ms /= 60;
  t.Minute = static_cast<int>(ms % 60);
  t.Hour = static_cast<int>(ms / 60);
  return t;
}

TDateTime Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // A leap second can arrive as 60, which EncodeTime would refuse, so it is held at 59. One clock
  // reading supplies both date and time, so they can't fall on different sides of midnight.
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, std::min(local.tm_sec, 59),
                        static_cast<int>(ts.tv_nsec / 1000000));
}

TDateTime Date() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

TDateTime FromUnixTime(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // The division truncates toward zero, so a time before 1970 borrows a day: -1 becomes day -1 and
  // 86399 seconds, 1969-12-31 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  return Compose(days + static_cast<std::int64_t>(kUnixDateDelta), rest * 1000);
}

std::int64_t ToUnixTime(TDateTime value) {
  const TSplit s = Split(value);
  return (s.Day - static_cast<std::int64_t>(kUnixDateDelta)) * 86400 + s.MSec / 1000;
}

std::string FormatDateTime(std::string_view format, TDateTime value) {
  // Decoding comes first, so a value out of range raises EConvertError even for a format without
  // tokens.
  const TDateParts d = DecodeDate(value);
  const TTimeParts t = DecodeTime(value);
  std::string out;
  char lastToken = 0;
  for (std::size_t i = 0; i < format.size();) {
    const char c = format[i];
    if (c == '"' || c == '\'') {
      // Without a closing quote the rest of the format is copied. lastToken is left as it is, so
      // in "hh'时'mm" the mm still means minutes.
      const auto close = format.find(c, i + 1);
      const std::size_t end = close == std::string_view::npos ? format.size() : close;
      out.append(format.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    std::size_t run = 1;
    while (i + run < format.size() &&
           ((format[i + run] >= 'A' && format[i + run] <= 'Z' ? format[i + run] + 32
                                                              : format[i + run]) == lower)) {
      ++run;
    }
    const int width = run >= 2 ? 2 : 1;
    char token = lower;
    if (token == 'm' && lastToken == 'h') token = 'n';
    switch (token) {
      case 'y':
        // One or two y give the last two digits of the year, three or more give at least four:
        // year 5 prints as 0005.
        out += run <= 2 ? Pad(d.Year % 100, 2) : Pad(d.Year, 4);
        break;
      case 'm':
        out += Pad(d.Month, width);
        break;
      case 'd':
        out += Pad(d.Day, width);
        break;
      case 'h':
        out += Pad(t.Hour, width);
        break;
      case 'n':
        out += Pad(t.Minute, width);
        break;
      case 's':
        out += Pad(t.Second, width);
        break;
      case 'z':
        out += Pad(t.MilliSecond, run >= 2 ? 3 : 1);
        break;
      case 'c':
        out += DateToStr(value);
        // DateToStr and TimeToStr come back into this function with formats that hold no c, so the
        // recursion ends there. Milliseconds alone don't make the time appear.
        if (t.Hour != 0 || t.Minute != 0 || t.Second != 0) out += " " + TimeToStr(value);
        run = 1;
        break;
      case '/':
        out.append(run, kDateSeparator);
        break;
      case ':':
        out.append(run, kTimeSeparator);
        break;
      default:
        out.append(format.substr(i, run));
        break;
    }
    // Only letters change lastToken, so the ':' in "hh:mm" doesn't hide the hour. Minutes are
    // stored as n, so the last mm in "hh:mm mm" is the month again.
    if (lower >= 'a' && lower <= 'z') lastToken = token == 'n' ? 'n' : lower;
    i += run;
  }
  return out;
}

std::string DateToStr(TDateTime value) {
  return FormatDateTime("yyyy-mm-dd", value);
}

std::string TimeToStr(TDateTime value) {
  return FormatDateTime("hh:nn:ss", value);
}

std::string DateTimeToStr(TDateTime value) {
  return FormatDateTime("c", value);
}

bool TryStrToDateTime(std::string_view text, TDateTime& value) {
  const std::string trimmed = Trim(text);
  TScanner scan(trimmed);
  std::int64_t msec = 0;
  // Without a '-' the text can only be a time, placed on day 0: "06:00" gives 0.25. An empty text
  // fails in the time parser.
  if (trimmed.find(kDateSeparator) == std::string::npos) {
    if (!ScanColonTime(scan, msec) || !scan.AtEnd()) return false;
    value = Compose(0, msec);
    return true;
  }
  int year = 0, month = 0, day = 0, yearDigits = 0;
  const std::string_view sep(&kDateSeparator, 1);
  if (!scan.Number(4, year, &yearDigits) || !scan.Accept(sep) || !scan.Number(2, month) ||
      !scan.Accept(sep) || !scan.Number(2, day)) {
    return false;
  }
  std::int64_t dayNumber = 0;
  if (!CheckedDay(year, yearDigits, month, day, dayNumber)) return false;
  if (!scan.AtEnd()) {
    if (!scan.Blanks() || !ScanColonTime(scan, msec) || !scan.AtEnd()) return false;
  }
  value = Compose(dayNumber, msec);
  return true;
}

TDateTime StrToDateTime(std::string_view text) {
  TDateTime v = 0;
  if (!TryStrToDateTime(text, v)) {
    throw EConvertError(Format("'%s' is not a valid date and time", {text}));
  }
  return v;
}

std::string ChsDateTimeToStr(TDateTime value) {
  return FormatDateTime("yyyy'年'mm'月'dd'日'hh'时'nn'分'ss'秒'", value);
}

std::string DateTimeToChsStr(TDateTime value) {
  const TTimeParts t = DecodeTime(value);
  // Midnight is judged to the second, so 00:00:00.500 prints the date alone. ChsStrToDateTime
  // reads both forms.
  if (t.Hour == 0 && t.Minute == 0 && t.Second == 0) {
    return FormatDateTime("yyyy'年'mm'月'dd'日'", value);
  }
  return ChsDateTimeToStr(value);
}

std::optional<TDateTime> ChsStrToDateTime(std::string_view text) {
  return ParseChinese(Trim(text));
}

bool IsChsDateTime(std::string_view text) {
  return ChsStrToDateTime(text).has_value();
}

}  // namespace base
