/*
 * Reads, tests and orders the value held in FValue. The readers switch on the index of the
 * alternative in use, where 0 is the empty state, and leave kinds they cannot convert to
 * CannotConvert, which throws. Numbers pass through two shared helpers: WholeValue for the integer
 * kinds and NumericValue where a double will do. AsInteger builds on AsInt64 and narrows its
 * result. Equality demands the same kind, while Compare ranks the kinds first and looks at values
 * within a rank, so the two can disagree about mixed numbers.
 */
#include "base/variant.h"

#include <cmath>
#include <limits>

#include "base/math_utils.h"
#include "base/str_utils.h"

namespace base {

namespace {

// Uses nothing but less-than, so a NaN would come out as equal to any number. Compare sorts out
// NaN before it calls this.
template <class T>
int Order(T a, T b) noexcept {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// The standard compare takes chars as unsigned, so bytes from 0x80 up sort after ASCII, and a text
// sorts before a longer one it begins. Only the sign of its result is defined, hence the reduction
// to -1, 0 or 1.
int CompareBytes(std::string_view a, std::string_view b) noexcept {
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Rank of the kinds that are not compared by value against each other.
int KindRank(VarType type) noexcept {
  // Compare uses these numbers as its case labels, so the two switches must change together. Kinds
  // that share a rank go on to be compared by value.
  switch (type) {
    case VarType::Empty:
      return 0;
    case VarType::Null:
      return 1;
    case VarType::String:
      return 3;
    case VarType::Bytes:
      return 4;
    case VarType::Array:
      return 5;
    default:
      return 2;  // numeric kinds
  }
}

}  // namespace

const char* VarTypeName(VarType type) noexcept {
  switch (type) {
    case VarType::Empty:
      return "Empty";
    case VarType::Null:
      return "Null";
    case VarType::Boolean:
      return "Boolean";
    case VarType::Int32:
      return "Integer";
    case VarType::Int64:
      return "Int64";
    case VarType::Double:
      return "Double";
    case VarType::String:
      return "String";
    case VarType::DateTime:
      return "Date";
    case VarType::Bytes:
      return "Array of Byte";
    case VarType::Array:
      return "Array of Variant";
  }
  // Reached only by a value outside the enumerators. With no default label above, a compiler can
  // warn when a new kind lacks a name.
  return "Unknown";
}

EVariantError::EVariantError(VarType from, VarType to)
    : Exception(std::string("Could not convert variant of type (") + VarTypeName(from) +
                ") into type (" + VarTypeName(to) + ")") {}

// Being an EVariantError too, this must be caught before its base where both are handled, as in
// AsInteger.
EVariantOverflowError::EVariantOverflowError(VarType from, VarType to)
    : EVariantError(std::string("Arithmetic overflow converting variant of type (") +
                    VarTypeName(from) + ") into type (" + VarTypeName(to) + ")") {}

// Declared noreturn, so the readers may end in this call without returning a value.
void Variant::CannotConvert(VarType to) const {
  throw EVariantError(Type(), to);
}

bool Variant::IsNumeric() const noexcept {
  switch (Type()) {
    case VarType::Boolean:
    case VarType::Int32:
    case VarType::Int64:
    case VarType::Double:
    case VarType::DateTime:
      return true;
    default:
      return false;
  }
}

// Only for Boolean, Int32 and Int64.
std::int64_t Variant::WholeValue() const noexcept {
  switch (FValue.index()) {
    case kBoolean:
      return std::get<kBoolean>(FValue) ? 1 : 0;
    case kInt32:
      return std::get<kInt32>(FValue);
    case kInt64:
      return std::get<kInt64>(FValue);
    default:
      return 0;
  }
}

// Only for numeric kinds.
double Variant::NumericValue() const noexcept {
  switch (FValue.index()) {
    case kBoolean:
      return std::get<kBoolean>(FValue) ? 1.0 : 0.0;
    case kInt32:
      return std::get<kInt32>(FValue);
    case kInt64:
      // Beyond 2^53 this rounds: 9007199254740993 becomes 9007199254740992. Compare therefore
      // takes integer kinds from WholeValue.
      return static_cast<double>(std::get<kInt64>(FValue));
    case kDouble:
      return std::get<kDouble>(FValue);
    case kDateTime:
      return std::get<kDateTime>(FValue).Value;
    default:
      return 0.0;
  }
}

bool Variant::AsBoolean() const {
  switch (FValue.index()) {
    case 0:
      return false;
    case kBoolean:
      return std::get<kBoolean>(FValue);
    case kInt32:
      return std::get<kInt32>(FValue) != 0;
    case kInt64:
      return std::get<kInt64>(FValue) != 0;
    case kDouble:
    case kDateTime:
      // NaN differs from 0.0 and so reads as true; negative zero reads as false.
      return NumericValue() != 0.0;
    case kString: {
      const std::string& text = std::get<kString>(FValue);
      // The two words are tried before a number: "0" gives false and "2" gives true, while text
      // that is neither word nor number leaves the switch and throws.
      if (SameText(text, "True")) return true;
      if (SameText(text, "False")) return false;
      double number = 0;
      if (TryStrToFloat(text, number)) return number != 0.0;
      break;
    }
    default:
      break;
  }
  CannotConvert(VarType::Boolean);
}

std::int64_t Variant::AsInt64() const {
  double number = 0;
  switch (FValue.index()) {
    case 0:
      return 0;
    case kBoolean:
    case kInt32:
    case kInt64:
      return WholeValue();
    case kDouble:
    case kDateTime:
      number = NumericValue();
      break;
    case kString: {
      const std::string& text = std::get<kString>(FValue);
      std::int64_t whole = 0;
      // Integer text is tried first so that long digit strings keep their full value instead of
      // passing through a double. Text such as "2.5" fails here, is read as a number and is
      // rounded to 2 below.
      if (TryStrToInt64(text, whole)) return whole;
      if (!TryStrToFloat(text, number)) CannotConvert(VarType::Int64);
      break;
    }
    default:
      CannotConvert(VarType::Int64);
  }
  try {
    return Round(number);  // halves to even, as the runtime's variant conversion
  } catch (const EMathError&) {
    // The error carries the kind of this value, so text holding too large a number is reported as
    // a String.
    throw EVariantOverflowError(Type(), VarType::Int64);
  }
}

std::int32_t Variant::AsInteger() const {
  if (FValue.index() == kInt32) return std::get<kInt32>(FValue);
  std::int64_t value = 0;
  try {
    value = AsInt64();
  } catch (const EVariantOverflowError&) {
    // Thrown anew so that the message names the 32-bit target the caller asked for, not the Int64
    // step in between.
    throw EVariantOverflowError(Type(), VarType::Int32);
  } catch (const EVariantError&) {
    CannotConvert(VarType::Int32);
  }
  // The limits themselves are accepted; 2147483648 passes AsInt64 but overflows here.
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    throw EVariantOverflowError(Type(), VarType::Int32);
  }
  return static_cast<std::int32_t>(value);
}

double Variant::AsDouble() const {
  switch (FValue.index()) {
    case 0:
      return 0.0;
    case kBoolean:
    case kInt32:
    case kInt64:
    case kDouble:
    case kDateTime:
      return NumericValue();
    case kString: {
      double number = 0;
      if (TryStrToFloat(std::get<kString>(FValue), number)) return number;
      break;
    }
    default:
      break;
  }
  CannotConvert(VarType::Double);
}

std::string Variant::AsString() const {
  switch (FValue.index()) {
    case 0:
    case kNull:
      return std::string();
    case kBoolean:
      return std::get<kBoolean>(FValue) ? "True" : "False";
    case kInt32:
      return std::to_string(std::get<kInt32>(FValue));
    case kInt64:
      return std::to_string(std::get<kInt64>(FValue));
    case kDouble:
      return FloatToStr(std::get<kDouble>(FValue));
    case kString:
      return std::get<kString>(FValue);
    case kDateTime:
      return DateTimeToStr(std::get<kDateTime>(FValue).Value);
    default:
      CannotConvert(VarType::String);
  }
}

// Boolean is left out although it is numeric: True throws instead of becoming day 1.
TDateTime Variant::AsDateTime() const {
  switch (FValue.index()) {
    case 0:
      return 0.0;
    case kInt32:
    case kInt64:
    case kDouble:
    case kDateTime:
      return NumericValue();
    case kString: {
      TDateTime value = 0;
      if (TryStrToDateTime(std::get<kString>(FValue), value)) return value;
      break;
    }
    default:
      break;
  }
  CannotConvert(VarType::DateTime);
}

// The reference points into this value, or to a shared empty string for Empty. It must not be used
// after the Variant is assigned to or destroyed, so do not keep one taken from a temporary.
const std::string& Variant::AsBytes() const {
  static const std::string kNoBytes;
  switch (FValue.index()) {
    case 0:
      return kNoBytes;
    case kString:
      return std::get<kString>(FValue);
    case kBytes:
      return std::get<kBytes>(FValue).Data;
    default:
      CannotConvert(VarType::Bytes);
  }
}

// Returns a reference under the same lifetime rule as AsBytes.
const std::vector<Variant>& Variant::AsArray() const {
  static const std::vector<Variant> kNoItems;
  switch (FValue.index()) {
    case 0:
      return kNoItems;
    case kArray:
      return std::get<kArray>(FValue);
    default:
      CannotConvert(VarType::Array);
  }
}

bool Variant::operator==(const Variant& other) const noexcept {
  // Int32 2 and Double 2.0 are unequal here, though Compare returns 0 for them. Do not mix the two
  // tests when grouping or looking up keys.
  if (FValue.index() != other.FValue.index()) return false;
  switch (FValue.index()) {
    case 0:
    case kNull:
      return true;
    case kBoolean:
      return std::get<kBoolean>(FValue) == std::get<kBoolean>(other.FValue);
    case kInt32:
      return std::get<kInt32>(FValue) == std::get<kInt32>(other.FValue);
    case kInt64:
      return std::get<kInt64>(FValue) == std::get<kInt64>(other.FValue);
    case kDouble:
    case kDateTime: {
      const double a = NumericValue(), b = other.NumericValue();
      return a == b || (std::isnan(a) && std::isnan(b));
    }
    case kString:
      return std::get<kString>(FValue) == std::get<kString>(other.FValue);
    case kBytes:
      return std::get<kBytes>(FValue).Data == std::get<kBytes>(other.FValue).Data;
    case kArray:
      // Vector equality checks the sizes, then calls this operator on each pair of items, so
      // nested arrays are compared in depth.
      return std::get<kArray>(FValue) == std::get<kArray>(other.FValue);
  }
  return false;
}

int Variant::Compare(const Variant& other) const noexcept {
  const VarType a = Type(), b = other.Type();
  const int rankA = KindRank(a), rankB = KindRank(b);
  if (rankA != rankB) return rankA < rankB ? -1 : 1;
  switch (rankA) {
    case 0:
    case 1:
      return 0;
    case 2: {
      // Whole numbers compare exactly, also beyond the 53 bits a double holds.
      const bool wholeA = a != VarType::Double && a != VarType::DateTime;
      const bool wholeB = b != VarType::Double && b != VarType::DateTime;
      // Boolean counts as whole, so True and Int32 1 compare as 0.
      if (wholeA && wholeB) return Order(WholeValue(), other.WholeValue());
      const bool nanA = std::isnan(NumericValue()), nanB = std::isnan(other.NumericValue());
      // Two NaNs tie and a single one sorts first. Without this step Order would tie NaN with all
      // numbers and the sort order would break.
      if (nanA || nanB) return nanA == nanB ? 0 : (nanA ? -1 : 1);
      // long double holds every int64 exactly.
      const long double x = wholeA ? static_cast<long double>(WholeValue()) : NumericValue();
      const long double y =
          wholeB ? static_cast<long double>(other.WholeValue()) : other.NumericValue();
      return Order(x, y);
    }
    case 3:
      return CompareBytes(std::get<kString>(FValue), std::get<kString>(other.FValue));
    case 4:
      return CompareBytes(std::get<kBytes>(FValue).Data, std::get<kBytes>(other.FValue).Data);
    default: {
      const auto& x = std::get<kArray>(FValue);
      const auto& y = std::get<kArray>(other.FValue);
      // The first differing pair decides: [1, 9] sorts before [2, 0].
      for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
        if (const int c = x[i].Compare(y[i]); c != 0) return c;
      }
      // With the common part equal the shorter array comes first, so [1] sorts before [1, 0].
      return Order(x.size(), y.size());
    }
  }
}

// Bytes and Array still throw here, as AsString has no text for them.
std::string VarToStr(const Variant& value) {
  return value.AsString();
}

// The items are copied, since an initializer list gives const access. An empty list yields an
// Array without items, which is not the Empty kind.
Variant VarArrayOf(std::initializer_list<Variant> items) {
  return Variant(std::vector<Variant>(items));
}

}  // namespace base
