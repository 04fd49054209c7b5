#pragma once

// Variant: the one value type of the program (field values, expression results, keys).
//
// Conversions of the typed readers (a dash raises EVariantError):
//
//   from \ to  Boolean        Integer/Int64       Double        String            DateTime
//   Empty      false          0                   0             ""                0
//   Null       -              -                   -             ""                -
//   Boolean    itself         1 / 0               1 / 0         "True"/"False"    -
//   Int32/64   nonzero        itself (range)      itself        decimal           days
//   Double     nonzero        banker's rounding   itself        FloatToStr        days
//   String     "True"/"False" integer text, or    number text   itself            date-time
//              (any case), or number text rounded                                 text
//              number text
//   DateTime   nonzero        banker's rounding   days          DateTimeToStr     itself
//   Bytes      -              -                   -             -                 -
//   Array      -              -                   -             -                 -
//
// - Null converts only to text (""), because a missing value shown in a cell is empty while
//   a missing number silently turned into 0 hides faults. Test IsNull first where a default
//   number is wanted.
// - True converts to 1.
// - A number that does not fit the target integer (or NaN) raises EVariantOverflowError.
// - AsBytes takes Bytes, String (its UTF-8 bytes) and Empty (""); AsArray takes Array and
//   Empty (no items).

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/date_time.h"
#include "base/exception.h"

namespace base {

enum class VarType { Empty, Null, Boolean, Int32, Int64, Double, String, DateTime, Bytes, Array };

// The name of a kind as conversion messages show it ("Integer", "Date", ...).
const char* VarTypeName(VarType type) noexcept;

// A conversion that cannot be made: "Could not convert variant of type (X) into type (Y)".
class EVariantError : public Exception {
 public:
  using Exception::Exception;
  EVariantError(VarType from, VarType to);
};

// A number too large (or not a number) for the integer it is read as.
class EVariantOverflowError : public EVariantError {
 public:
  EVariantOverflowError(VarType from, VarType to);
};

class Variant {
 public:
  Variant() noexcept = default;  // Empty: never assigned
  Variant(bool value) noexcept : FValue(std::in_place_index<kBoolean>, value) {}
  template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) Variant(T value)
  noexcept {
    if constexpr (sizeof(T) < 4 || (sizeof(T) == 4 && std::is_signed_v<T>)) {
      FValue.template emplace<kInt32>(static_cast<std::int32_t>(value));
    } else {
      FValue.template emplace<kInt64>(static_cast<std::int64_t>(value));
    }
  }
  Variant(double value) noexcept : FValue(std::in_place_index<kDouble>, value) {}
  Variant(const char* text) : FValue(std::in_place_index<kString>, text) {}
  Variant(std::string_view text) : FValue(std::in_place_index<kString>, text) {}
  Variant(std::string text) noexcept : FValue(std::in_place_index<kString>, std::move(text)) {}
  Variant(std::vector<Variant> items) noexcept
      : FValue(std::in_place_index<kArray>, std::move(items)) {}

  static Variant Null() noexcept {
    Variant v;
    v.FValue.emplace<kNull>();
    return v;
  }
  static Variant FromDateTime(TDateTime value) noexcept {
    Variant v;
    v.FValue.emplace<kDateTime>(TDateTimeBox{value});
    return v;
  }
  // Raw bytes (a blob), kept apart from text.
  static Variant FromBytes(std::string bytes) noexcept {
    Variant v;
    v.FValue.emplace<kBytes>(TBytesBox{std::move(bytes)});
    return v;
  }

  VarType Type() const noexcept { return static_cast<VarType>(FValue.index()); }
  bool IsEmpty() const noexcept { return Type() == VarType::Empty; }
  bool IsNull() const noexcept { return Type() == VarType::Null; }
  bool IsNullOrEmpty() const noexcept { return IsEmpty() || IsNull(); }
  bool IsNumeric() const noexcept;  // Boolean, Int32, Int64, Double or DateTime

  bool AsBoolean() const;
  std::int32_t AsInteger() const;
  std::int64_t AsInt64() const;
  double AsDouble() const;
  std::string AsString() const;
  TDateTime AsDateTime() const;
  const std::string& AsBytes() const;
  const std::vector<Variant>& AsArray() const;

  // Same kind and same value (NaN equals NaN here, so a value always equals itself).
  bool operator==(const Variant& other) const noexcept;

  // Total order for sorting: -1, 0 or 1. Numeric kinds (Boolean, Int32, Int64, Double,
  // DateTime) compare by value across kinds (Int32 2 equals Double 2.0, NaN before every
  // number); strings and bytes compare byte by byte; arrays item by item. Kinds that cannot
  // be compared order as Empty < Null < numbers < String < Bytes < Array; a number never
  // equals a string, whatever the text.
  int Compare(const Variant& other) const noexcept;

 private:
  struct TNullTag {};
  struct TDateTimeBox {
    double Value;
  };
  struct TBytesBox {
    std::string Data;
  };
  // Indexes follow VarType.
  static constexpr std::size_t kNull = 1, kBoolean = 2, kInt32 = 3, kInt64 = 4, kDouble = 5,
                               kString = 6, kDateTime = 7, kBytes = 8, kArray = 9;

  [[noreturn]] void CannotConvert(VarType to) const;
  double NumericValue() const noexcept;
  std::int64_t WholeValue() const noexcept;

  std::variant<std::monostate, TNullTag, bool, std::int32_t, std::int64_t, double, std::string,
               TDateTimeBox, TBytesBox, std::vector<Variant>>
      FValue;
};

// The text of a value; Null and Empty give "".
std::string VarToStr(const Variant& value);
inline bool VarIsNull(const Variant& value) noexcept {
  return value.IsNull();
}
Variant VarArrayOf(std::initializer_list<Variant> items);

}  // namespace base
