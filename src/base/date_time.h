#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Date and time as the runtime keeps it: a double counting days since 1899-12-30, whose
// fraction is the time of day. Before 1899-12-30 the whole part is a negative day and the
// fraction, though subtracted, is still the time: -1.25 is 1899-12-29 06:00.
//
// Text forms follow the program's settings: date "yyyy-mm-dd", time "hh:mm:ss" (short "hh:mm"),
// date separator '-', time separator ':'.

namespace base {

using TDateTime = double;

// 1970-01-01 as a TDateTime.
inline constexpr TDateTime kUnixDateDelta = 25569;

struct TDateParts {
  int Year = 0;
  int Month = 0;
  int Day = 0;
};

struct TTimeParts {
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int MilliSecond = 0;
};

// Years 1..9999. The Encode functions raise EConvertError for an invalid date or time.
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeTime(int hour, int minute, int second, int milliSecond, TDateTime& value);
TDateTime EncodeTime(int hour, int minute, int second, int milliSecond);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int milliSecond);
// The decode functions round to the millisecond and raise EConvertError for a value outside
// 0001-01-01 .. 9999-12-31 (or not a number).
TDateParts DecodeDate(TDateTime value);
TTimeParts DecodeTime(TDateTime value);

// Local time.
TDateTime Now();
TDateTime Date();

// Seconds since 1970-01-01 00:00, without any time-zone shift.
TDateTime FromUnixTime(std::int64_t seconds);
std::int64_t ToUnixTime(TDateTime value);

// Tokens: yyyy (yy: two digits), m/mm month, d/dd day, h/hh hour, n/nn minute (m/mm right after
// an hour token also mean minutes), s/ss second, z/zzz milliseconds, c the date and, when not
// midnight, the time; '/' and ':' are the date and time separators; text in single or double
// quotes is copied. Other characters stand as they are.
std::string FormatDateTime(std::string_view format, TDateTime value);
// "yyyy-mm-dd hh:mm:ss"; the time is left out at midnight.
std::string DateTimeToStr(TDateTime value);
std::string DateToStr(TDateTime value);  // "yyyy-mm-dd"
std::string TimeToStr(TDateTime value);  // "hh:mm:ss"

// "yyyy-mm-dd" with an optional time "hh:mm[:ss[.zzz]]", or a time alone; blanks around the
// text are ignored. StrToDateTime raises EConvertError.
bool TryStrToDateTime(std::string_view text, TDateTime& value);
TDateTime StrToDateTime(std::string_view text);

// The Chinese date-time text, "2026年12月12日13时05分01秒".
std::string ChsDateTimeToStr(TDateTime value);
// The Chinese date text "2026年12月12日", followed by the time as above when it is not
// midnight.
std::string DateTimeToChsStr(TDateTime value);
// Reads a date "yyyy年m月d日" or "yyyy-m-d" (also with '/' or '.', and two-digit years), with
// an optional time "h时n分s秒" (minutes and seconds may be left out) or " h:n[:s]". Blanks
// around the text are ignored. nullopt when the text is no such date or names no real day.
std::optional<TDateTime> ChsStrToDateTime(std::string_view text);
bool IsChsDateTime(std::string_view text);

}  // namespace base
