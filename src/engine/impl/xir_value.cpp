/*
 * Converts, compares, parses and prints the values of the expression engine, and implements the
 * two IXIRData holders for its built-in types. TValue is the form in between: Store runs ConvertTo
 * towards the holder's own type before it keeps the members, and getters that need another type
 * convert a copy the same way. FromData and ToData carry values to and from other IXIRData
 * implementations. Failure has two forms: ConvertTo marks the value Invalid, while the holders
 * raise EXIRError. Lists travel as shared pointers, so a list must be copied before its items are
 * changed, as ConvertTo does.
 */
#include "engine/impl/xir_value.h"

#include <cmath>
#include <limits>

#include "base/date_time.h"
#include "base/math_utils.h"
#include "base/str_utils.h"
#include "base/variant.h"

namespace zeb::xir {

namespace {

[[noreturn]] void RaiseInvalidValue() {
  throw EXIRError("节点值非法", 0);
}
[[noreturn]] void RaiseBadType() {
  throw EXIRError("非法数据类型", 0);
}

const char* NullItemName(int itemType) {
  switch (ClassOf(itemType)) {
    case TClass::Int:
      return itemType == kInt64 ? "NullInt64" : "NullInteger";
    case TClass::Float:
      return itemType == kDateTime ? "NullDatetime" : "NullFloat";
    case TClass::Bool:
      return "NullBoolean";
    case TClass::Str:
      return "NullString";
    default:
      return "Null";
  }
}

// An item as it is written back into an expression text.
std::string LiteralOf(const TValue& item) {
  // Null and invalid items both take the typed null name, so a list of integers with a null in the
  // middle reads [1,NullInteger,3].
  if (item.State != TState::Ok) return NullItemName(item.Type);
  switch (ClassOf(item.Type)) {
    case TClass::Str:
      return base::QuotedStr(item.S);
    case TClass::Float:
      // Date-times are quoted because their text is not a number; plain floats stay bare.
      if (XIRBaseType(item.Type) == kDateTime) return "\"" + DateTimeText(item.F) + "\"";
      return FloatText(item.F);
    default:
      return TextOf(item);
  }
}

// Rounds to int64, or answers false and leaves out untouched. The bound of 9.2e18 lies just under
// the int64 limit of about 9.223e18, so a value that passes always fits after rounding; NaN and
// infinities are refused first.
bool RoundXirToInt(double value, std::int64_t& out) {
  if (!std::isfinite(value) || value >= 9.2e18 || value <= -9.2e18) return false;
  out = base::Round(value);
  return true;
}

}  // namespace

std::string FloatText(double value) {
  return base::FloatToStr(value);
}

std::string DateTimeText(double value) {
  try {
    return base::DateTimeToStr(value);
  } catch (const base::Exception&) {
    // A number that cannot be written as a date is still shown, as a plain float, so making a text
    // does not fail on it.
    return FloatText(value);
  }
}

std::string TextOf(const TValue& value) {
  // Null and invalid values both give an empty text here; only inside a list does LiteralOf give
  // them a name.
  if (value.State != TState::Ok) return {};
  switch (ClassOf(value.Type)) {
    case TClass::Int:
      return base::IntToStr(value.I);
    case TClass::Float:
      return XIRBaseType(value.Type) == kDateTime ? DateTimeText(value.F) : FloatText(value.F);
    case TClass::Bool:
      return value.I ? "True" : "False";
    case TClass::Str:
      return value.S;
    case TClass::List: {
      std::string text = "[";
      // An Ok list without a list object is written like an empty one, "[]".
      if (value.List) {
        for (std::size_t i = 0; i < value.List->size(); ++i) {
          if (i) text += ',';
          text += LiteralOf((*value.List)[i]);
        }
      }
      return text + "]";
    }
    default:
      if (value.Data && !value.Data->GetIsNull()) return value.Data->GetAsString();
      return {};
  }
}

bool ParseNumber(std::string_view text, double& value) {
  std::string trimmed = base::Trim(text);
  // A blank text is no number, so it does not pass as zero.
  if (trimmed.empty()) return false;
  return base::TryStrToFloat(trimmed, value);
}

bool ParseInteger(std::string_view text, std::int64_t& value) {
  std::string trimmed = base::Trim(text);
  if (trimmed.empty()) return false;
  return base::TryStrToInt64(trimmed, value);
}

bool ParseDateTime(std::string_view text, double& value) {
  return base::TryStrToDateTime(text, value);
}

// The switch on the target class picks the member to fill, and the inner switch on the source
// class picks the member to read. Any pair without a rule clears ok, and the value is marked
// Invalid once at the end.
void ConvertTo(TValue& value, int type) {
  int target = XIRBaseType(type);
  // An unknown or null target asks for no particular type, so the value keeps its type and
  // content.
  if (target == kUnknown || target == kNull || value.Type == type) {
    if (target != kUnknown && target != kNull) value.Type = type;
    return;
  }
  // The source type is kept because value.Type is overwritten before the switch, and the source
  // class decides which member holds the content.
  int fromType = value.Type;
  TClass from = ClassOf(fromType);
  TClass to = ClassOf(target);
  value.Type = type;
  if (value.State != TState::Ok) return;
  bool ok = true;
  switch (to) {
    case TClass::Int:
      switch (from) {
        // Integers and Booleans share member I, so there is nothing to move; True is already 1.
        case TClass::Int:
        case TClass::Bool:
          break;
        case TClass::Float:
          ok = RoundXirToInt(value.F, value.I);
          break;
        case TClass::Str: {
          double number;
          // The integer parse comes first so that long int64 texts keep digits a double would
          // lose. Only when it fails is the text read as a float and rounded: "2.6" gives 3.
          if (!ParseInteger(value.S, value.I)) {
            ok = ParseNumber(value.S, number) && RoundXirToInt(number, value.I);
          }
          break;
        }
        default:
          ok = false;
      }
      // Only kInteger is held to 32 bits: 3000000000 becomes invalid as kInteger but stays as
      // kInt64.
      if (ok && target == kInteger && (value.I < INT32_MIN || value.I > INT32_MAX)) ok = false;
      break;
    case TClass::Float:
      switch (from) {
        case TClass::Int:
        case TClass::Bool:
          value.F = static_cast<double>(value.I);
          break;
        case TClass::Float:
          break;
        case TClass::Str:
          // A date-time target tries the date form first and then a plain number; a float target
          // takes numbers only.
          ok = (target == kDateTime && ParseDateTime(value.S, value.F)) ||
               ParseNumber(value.S, value.F);
          break;
        default:
          ok = false;
      }
      break;
    case TClass::Bool:
      switch (from) {
        case TClass::Int:
        case TClass::Bool:
          // Any nonzero integer is brought to 1, because CompareValues compares Booleans through
          // I.
          value.I = value.I != 0;
          break;
        case TClass::Float:
          value.I = value.F != 0;
          break;
        case TClass::Str: {
          double number;
          // The words True and False are tried before numbers, with blanks around them ignored; a
          // numeric text then counts by being nonzero, so "2" gives True and "0" False.
          if (base::SameText(base::Trim(value.S), "True")) {
            value.I = 1;
          } else if (base::SameText(base::Trim(value.S), "False")) {
            value.I = 0;
          } else if (ParseNumber(value.S, number)) {
            value.I = number != 0;
          } else {
            ok = false;
          }
          break;
        }
        default:
          ok = false;
      }
      break;
    case TClass::Str:
      if (from != TClass::Str) {
        // TextOf picks the member by type, and value already carries the target type, so the text
        // is made from a copy that has its source type back.
        TValue original = value;
        original.Type = fromType;
        value.S = TextOf(original);
      }
      break;
    case TClass::List:
      if (from == TClass::List && value.List) {
        // Other holders may share this list, so the items are converted in a copy. An item that
        // does not convert becomes invalid alone and the list stays Ok. For kNullList the item
        // type is kNull, which leaves the items as they are.
        auto items = std::make_shared<TList>(*value.List);
        for (TValue& item : *items) ConvertTo(item, ItemTypeOf(type));
        value.List = std::move(items);
      } else {
        ok = false;
      }
      break;
    default:
      ok = false;
  }
  if (!ok) value.State = TState::Invalid;
}

// Only types and members are read here, not State, so callers that treat nulls specially must test
// them first.
int CompareValues(const TValue& a, const TValue& b, bool& ok) {
  ok = true;
  TClass ca = ClassOf(a.Type), cb = ClassOf(b.Type);
  auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  bool numA = ca == TClass::Int || ca == TClass::Float || ca == TClass::Bool;
  bool numB = cb == TClass::Int || cb == TClass::Float || cb == TClass::Bool;
  if (numA && numB) {
    // Two values without a float are compared as int64, since a double cannot tell large
    // neighbouring integers apart.
    if (ca != TClass::Float && cb != TClass::Float) return cmp(a.I, b.I);
    double x = ca == TClass::Float ? a.F : static_cast<double>(a.I);
    double y = cb == TClass::Float ? b.F : static_cast<double>(b.I);
    return cmp(x, y);
  }
  if (ca == TClass::Str && cb == TClass::Str) {
    int c = a.S.compare(b.S);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if ((ca == TClass::Str && numB) || (numA && cb == TClass::Str)) {
    // A text against a number: compare as numbers when the text is one, else as texts.
    const TValue& text = ca == TClass::Str ? a : b;
    const TValue& number = ca == TClass::Str ? b : a;
    double parsed;
    // Against a date-time the text may be a date or a number; against other numbers it must be a
    // number to be compared as one.
    bool isNumber = XIRBaseType(number.Type) == kDateTime
                        ? ParseDateTime(text.S, parsed) || ParseNumber(text.S, parsed)
                        : ParseNumber(text.S, parsed);
    double other = ClassOf(number.Type) == TClass::Float ? number.F : static_cast<double>(number.I);
    // c is taken from the text's side. For a = 5 and b = "10" the parsed 10 is above 5, so c is 1,
    // and the flip below returns -1. A text such as "abc" is compared with the number's own text
    // instead.
    int c = isNumber ? cmp(parsed, other) : text.S.compare(TextOf(number));
    // A string compare may return any magnitude, so the result is brought to -1, 0 or 1 before the
    // sign is flipped.
    c = c < 0 ? -1 : (c > 0 ? 1 : 0);
    return ca == TClass::Str ? c : -c;
  }
  ok = false;
  return 0;
}

// ---- IXIRData conversions
// ------------------------------------------------------------------------

TValue FromData(const IXIRData& data) {
  // The engine's own holders hand over their TValue directly. This also avoids their raising
  // getters, and a list is shared rather than rebuilt item by item.
  if (auto* own = dynamic_cast<const TXIRValue*>(&data)) return own->Value();
  if (auto* list = dynamic_cast<const TXIRListValue*>(&data)) return list->Value();
  TValue v;
  v.Type = data.GetDataType();
  // Invalid is tested before null and before any getter, because getters may raise on an invalid
  // value, as those of TXIRValue do.
  if (data.GetIsInvalid()) {
    v.State = TState::Invalid;
    return v;
  }
  // A new TValue starts in the Null state, so only its type had to be set.
  if (data.GetIsNull()) return v;
  v.State = TState::Ok;
  switch (ClassOf(v.Type)) {
    case TClass::Int:
      v.I = data.GetAsInt64();
      break;
    case TClass::Float:
      v.F = data.GetAsFloat();
      break;
    case TClass::Bool:
      v.I = data.GetAsBoolean();
      break;
    case TClass::Str:
      v.S = data.GetAsString();
      break;
    case TClass::List:
      if (auto* items = dynamic_cast<const IXIRListData*>(&data)) {
        v.List = std::make_shared<TList>();
        // Items get the type derived from the list type, so kIntegerList (20) gives items of
        // kInteger (10).
        int itemType = ItemTypeOf(v.Type);
        for (int i = 0; i < items->ItemCount(); ++i) {
          TValue item;
          item.Type = itemType;
          if (items->ItemIsInvalid(i)) {
            item.State = TState::Invalid;
          } else if (!items->ItemIsNull(i)) {
            item.State = TState::Ok;
            switch (ClassOf(itemType)) {
              case TClass::Int:
              case TClass::Bool:
                item.I = items->ItemAsInteger(i);
                break;
              case TClass::Float:
                item.F = items->ItemAsFloat(i);
                break;
              // Items of any other class are carried as text.
              default:
                item.S = items->ItemAsString(i);
            }
          }
          v.List->push_back(std::move(item));
        }
      }
      break;
    default:
      break;
  }
  return v;
}

void ToData(const TValue& value, IXIRData& data) {
  if (auto* own = dynamic_cast<TXIRValue*>(&data)) {
    own->SetValue(value);
    return;
  }
  if (auto* list = dynamic_cast<TXIRListValue*>(&data)) {
    list->SetValue(value);
    return;
  }
  // The state goes first: a null or invalid value has no content worth writing, so the typed
  // setters run for Ok values only.
  if (value.State == TState::Invalid) {
    data.SetIsInvalid(true);
    return;
  }
  if (value.State == TState::Null) {
    data.SetIsNull(true);
    return;
  }
  switch (ClassOf(value.Type)) {
    case TClass::Int:
      data.SetAsInt64(value.I);
      break;
    case TClass::Float:
      data.SetAsFloat(value.F);
      break;
    case TClass::Bool:
      data.SetAsBoolean(value.I != 0);
      break;
    case TClass::Str:
      data.SetAsString(value.S);
      break;
    default:
      if (value.Data) data.Assign(*value.Data);
      break;
  }
}

// ---- TXIRValue
// -------------------------------------------------------------------------------------

TXIRValue::TXIRValue(int type, const TValue& value) : FType(type) {
  SetValue(value);
}

void TXIRValue::CheckValid() const {
  if (GetIsInvalid()) RaiseInvalidValue();
}

TValue TXIRValue::Value() const {
  TValue v;
  v.Type = FType;
  if (GetIsInvalid()) {
    v.State = TState::Invalid;
    return v;
  }
  if (GetIsNull()) return v;
  v.State = TState::Ok;
  // The three plain members are copied whatever the type is; the type tells the reader which one
  // counts.
  v.I = FInt;
  v.F = FFloat;
  v.S = FText;
  // The cast from void is valid only if the stored pointer was an IXIRData pointer when it was
  // handed in.
  if (FInterface) v.Data = std::static_pointer_cast<IXIRData>(FInterface);
  return v;
}

void TXIRValue::SetValue(const TValue& value) {
  if (value.State == TState::Invalid) {
    SetIsInvalid(true);
    return;
  }
  if (value.State == TState::Null) {
    SetIsNull(true);
    return;
  }
  Store(value);
}

// Takes its argument by value because ConvertTo works in place and the caller's value must not
// change.
void TXIRValue::Store(TValue value) {
  // A holder created without a real type takes the type of the first value stored and keeps it
  // from then on.
  if (FType == kUnknown || FType == kNull) FType = value.Type;
  ConvertTo(value, FType);
  // Raising before the members are written leaves the earlier content in place when a value does
  // not convert.
  if (value.State == TState::Invalid) RaiseBadType();
  FInt = value.I;
  FFloat = value.F;
  FText = std::move(value.S);
  SetIsNull(false);
}

void TXIRValue::Assign(const IXIRData& other) {
  TXIRCustomData::Assign(other);
  if (!other.GetIsNull() && !other.GetIsInvalid()) {
    TValue v = FromData(other);
    // A typed holder converts the source to its own type; an untyped one takes over the source's
    // type.
    ConvertTo(v, FType == kUnknown || FType == kNull ? v.Type : FType);
    if (FType == kUnknown || FType == kNull) FType = v.Type;
    FInt = v.I;
    FFloat = v.F;
    FText = v.S;
  }
}

std::string TXIRValue::GetAsString() const {
  CheckValid();
  if (ClassOf(FType) == TClass::Str) return GetIsNull() ? std::string() : FText;
  return TextOf(Value());
}

// Nothing is converted or range-checked, so the caller must pass the member that fits FType. The
// text is copied, so the view need only live for the call.
void TXIRValue::SetTyped(TState state, std::int64_t i, double f, std::string_view text) {
  if (state == TState::Invalid) {
    SetIsInvalid(true);
    return;
  }
  SetIsNull(state == TState::Null);
  FInt = i;
  FFloat = f;
  if (ClassOf(FType) == TClass::Str) FText.assign(text);
}

void TXIRValue::SetAsString(std::string_view value) {
  Store(TValue::Str(std::string(value)));
}

double TXIRValue::GetAsFloat() const {
  CheckValid();
  // Null reads as 0, while an invalid value has already raised in CheckValid.
  if (GetIsNull()) return 0;
  switch (ClassOf(FType)) {
    case TClass::Float:
      return FFloat;
    case TClass::Int:
    case TClass::Bool:
      return static_cast<double>(FInt);
    default:
      break;
  }
  // What remains, such as a text, is converted in a copy, so reading never changes the holder's
  // own type or content.
  TValue v = Value();
  ConvertTo(v, kFloat);
  if (v.State != TState::Ok) RaiseBadType();
  return v.F;
}

void TXIRValue::SetAsFloat(double value) {
  // Covers kDateTime as well, which keeps its type and takes the number as it is.
  if (ClassOf(FType) == TClass::Float) {
    FFloat = value;
    SetIsNull(false);
    return;
  }
  Store(TValue::Float(value));
}

std::int32_t TXIRValue::GetAsInteger() const {
  // Goes through GetAsInt64 for the conversions, then refuses what does not fit 32 bits instead of
  // cutting it off.
  std::int64_t value = GetAsInt64();
  if (value < INT32_MIN || value > INT32_MAX) throw EXIRError("整数越界", 0);
  return static_cast<std::int32_t>(value);
}

void TXIRValue::SetAsInteger(std::int32_t value) {
  // A 32-bit number fits both integer types, so it can be stored without the range check in
  // ConvertTo.
  if (ClassOf(FType) == TClass::Int) {
    FInt = value;
    SetIsNull(false);
    return;
  }
  Store(TValue::Int(value));
}

std::int64_t TXIRValue::GetAsInt64() const {
  CheckValid();
  if (GetIsNull()) return 0;
  if (ClassOf(FType) == TClass::Int || ClassOf(FType) == TClass::Bool) return FInt;
  TValue v = Value();
  ConvertTo(v, kInt64);
  if (v.State != TState::Ok) RaiseBadType();
  return v.I;
}

void TXIRValue::SetAsInt64(std::int64_t value) {
  // Unlike SetAsInteger this always goes through Store, because a kInteger holder must refuse
  // numbers beyond 32 bits: 3000000000 raises there.
  Store(TValue::Int(value, kInt64));
}

bool TXIRValue::GetAsBoolean() const {
  CheckValid();
  if (GetIsNull()) return false;
  if (ClassOf(FType) == TClass::Bool) return FInt != 0;
  TValue v = Value();
  ConvertTo(v, kBoolean);
  if (v.State != TState::Ok) RaiseBadType();
  return v.I != 0;
}

void TXIRValue::SetAsBoolean(bool value) {
  Store(TValue::Bool(value));
}

void* TXIRValue::GetAsPointer() const {
  CheckValid();
  return FPointer;
}

void TXIRValue::SetAsPointer(void* value) {
  FPointer = value;
  // The value counts as set even for a null pointer, unlike SetAsInterface, where an empty pointer
  // makes the value null.
  SetIsNull(false);
}

std::shared_ptr<void> TXIRValue::GetAsInterface() const {
  if (FType != kXIRTypeInterface) NotImplemented("GetAsInterface");
  CheckValid();
  return FInterface;
}

void TXIRValue::SetAsInterface(std::shared_ptr<void> value) {
  if (FType != kXIRTypeInterface) NotImplemented("SetAsInterface");
  FInterface = std::move(value);
  SetIsNull(FInterface == nullptr);
}

base::Variant TXIRValue::GetAsVariant() const {
  CheckValid();
  if (GetIsNull()) return base::Variant::Null();
  switch (XIRBaseType(FType)) {
    case kInt64:
      return base::Variant(FInt);
    case kInteger:
      // SetTyped can leave a number beyond 32 bits in a kInteger holder; such a number goes out as
      // a 64-bit variant rather than truncated.
      if (FInt >= INT32_MIN && FInt <= INT32_MAX)
        return base::Variant(static_cast<std::int32_t>(FInt));
      return base::Variant(FInt);
    case kFloat:
      return base::Variant(FFloat);
    case kDateTime:
      return base::Variant::FromDateTime(FFloat);
    case kString:
      return base::Variant(FText);
    case kBoolean:
      return base::Variant(FInt != 0);
    default:
      return TXIRCustomData::GetAsVariant();
  }
}

int TXIRValue::CompareValue(const IXIRData& other) const {
  bool ok;
  int c = CompareValues(Value(), FromData(other), ok);
  // Values that cannot be compared answer 1, meaning not equal. It is no ordering, since the
  // reverse comparison may answer 1 too.
  return ok ? c : 1;
}

// ---- TXIRListValue
// ---------------------------------------------------------------------------------

TXIRListValue::TXIRListValue(int type, const TValue& value) : FType(type) {
  SetValue(value);
}

void TXIRListValue::CheckValid() const {
  if (FIsInvalid) RaiseInvalidValue();
}

TValue TXIRListValue::Value() const {
  TValue v;
  v.Type = FType;
  if (FIsInvalid) {
    v.State = TState::Invalid;
  } else if (!FIsNull) {
    v.State = TState::Ok;
    // The list is shared, not copied, so whoever receives it must not change its items. A missing
    // list object is answered as an empty list.
    v.List = FItems ? FItems : std::make_shared<TList>();
  }
  return v;
}

void TXIRListValue::SetValue(const TValue& value) {
  if (value.State == TState::Invalid) {
    SetIsInvalid(true);
    return;
  }
  if (value.State == TState::Null) {
    SetIsNull(true);
    return;
  }
  // Takes the caller's list by pointer, without converting items to the holder's item type.
  FItems = value.List ? value.List : std::make_shared<TList>();
  FIsNull = false;
  FIsInvalid = false;
  FAssigned = true;
}

void TXIRListValue::SetIsNull(bool value) {
  FIsNull = value;
  FIsInvalid = false;
  FAssigned = true;
  // Null drops the items. Clearing null later does not bring them back; the value is then an empty
  // list.
  if (value) FItems.reset();
}

void TXIRListValue::Assign(const IXIRData& other) {
  FAssigned = other.GetAssigned();
  TValue v = FromData(other);
  FIsInvalid = v.State == TState::Invalid;
  // An invalid source also sets the null flag, so clearing the invalid flag afterwards leaves a
  // null list, not an Ok one without items.
  FIsNull = v.State != TState::Ok;
  FItems = v.List;
}

bool TXIRListValue::IsEqual(const IXIRData& other, bool nullsNeverEqual) const {
  if (!nullsNeverEqual && FIsNull) return other.GetIsNull();
  if (FIsNull || other.GetIsNull()) return false;
  // Lists are compared by their text, which also works against other IXIRData implementations.
  // Text items are quoted, so the text "1" and the number 1 do not match. An invalid list raises
  // here.
  return GetAsString() == other.GetAsString();
}

std::string TXIRListValue::GetAsString() const {
  CheckValid();
  return TextOf(Value());
}

// A list has no scalar form: this setter and the scalar, pointer and interface accessors after it
// raise the bad type error. Content goes in through SetValue, Assign or SetAsVariant.
void TXIRListValue::SetAsString(std::string_view) {
  RaiseBadType();
}
double TXIRListValue::GetAsFloat() const {
  RaiseBadType();
}
void TXIRListValue::SetAsFloat(double) {
  RaiseBadType();
}
std::int32_t TXIRListValue::GetAsInteger() const {
  RaiseBadType();
}
void TXIRListValue::SetAsInteger(std::int32_t) {
  RaiseBadType();
}
std::int64_t TXIRListValue::GetAsInt64() const {
  RaiseBadType();
}
void TXIRListValue::SetAsInt64(std::int64_t) {
  RaiseBadType();
}
bool TXIRListValue::GetAsBoolean() const {
  RaiseBadType();
}
void TXIRListValue::SetAsBoolean(bool) {
  RaiseBadType();
}
void* TXIRListValue::GetAsPointer() const {
  RaiseBadType();
}
void TXIRListValue::SetAsPointer(void*) {
  RaiseBadType();
}
std::shared_ptr<void> TXIRListValue::GetAsInterface() const {
  RaiseBadType();
}
void TXIRListValue::SetAsInterface(std::shared_ptr<void>) {
  RaiseBadType();
}

base::Variant TXIRListValue::GetAsVariant() const {
  CheckValid();
  if (FIsNull) return base::Variant::Null();
  std::vector<base::Variant> items;
  for (int i = 0; i < ItemCount(); ++i) {
    // Each item is wrapped in a TXIRValue to reuse its variant mapping. Invalid items become Null
    // as well, since their GetAsVariant would raise and lose the whole array.
    TXIRValue item(Item(i).Type, Item(i));
    items.push_back(item.GetIsNull() || item.GetIsInvalid() ? base::Variant::Null()
                                                            : item.GetAsVariant());
  }
  return base::Variant(std::move(items));
}

void TXIRListValue::SetAsVariant(const base::Variant& value) {
  if (value.IsNullOrEmpty()) {
    SetIsNull(true);
    return;
  }
  // A single value is not turned into a list of one; anything but an array raises.
  if (value.Type() != base::VarType::Array) RaiseBadType();
  auto items = std::make_shared<TList>();
  int itemType = ItemTypeOf(FType);
  for (const base::Variant& item : value.AsArray()) {
    // A new holder per item keeps the state of one item from reaching the next. The list is
    // complete before SetValue runs, so an exception on the way leaves the earlier items in place.
    TXIRValue holder(itemType);
    holder.SetAsVariant(item);
    items->push_back(holder.Value());
  }
  TValue v;
  v.Type = FType;
  v.State = TState::Ok;
  v.List = std::move(items);
  SetValue(v);
}

// Indexes start at 0. A null list has no items, so every index raises. The reference points into
// the shared list and must not be kept after that list is replaced or changed.
const TValue& TXIRListValue::Item(int index) const {
  CheckValid();
  if (!FItems || index < 0 || index >= static_cast<int>(FItems->size())) {
    throw EXIRError("下标访问越界", 0);
  }
  return (*FItems)[index];
}

int TXIRListValue::ItemCount() const {
  CheckValid();
  // A null list counts as 0 items, so loops over it simply end; an invalid one raises.
  return FItems ? static_cast<int>(FItems->size()) : 0;
}
bool TXIRListValue::ItemIsNull(int index) const {
  return Item(index).State == TState::Null;
}
bool TXIRListValue::ItemIsInvalid(int index) const {
  return Item(index).State == TState::Invalid;
}
std::string TXIRListValue::ItemAsString(int index) const {
  // A temporary holder of the item's own type does the conversion, so items follow the rules of
  // TXIRValue: a null item gives "", 0 or False in this and the following readers, and an invalid
  // one raises.
  return TXIRValue(Item(index).Type, Item(index)).GetAsString();
}
std::int64_t TXIRListValue::ItemAsInteger(int index) const {
  return TXIRValue(Item(index).Type, Item(index)).GetAsInt64();
}
double TXIRListValue::ItemAsFloat(int index) const {
  return TXIRValue(Item(index).Type, Item(index)).GetAsFloat();
}
bool TXIRListValue::ItemAsBoolean(int index) const {
  return TXIRValue(Item(index).Type, Item(index)).GetAsBoolean();
}

std::shared_ptr<IXIRData> CreateBuiltinData(int type) {
  // Lists are picked out first, because the switch below knows scalar types only.
  if (XIRIsListType(type)) return std::make_shared<TXIRListValue>(type);
  switch (XIRBaseType(type)) {
    case kNull:
    case kInteger:
    case kFloat:
    case kString:
    case kBoolean:
    case kDateTime:
    case kInt64:
    case kXIRTypeInterface:
    // kNull and kUnknown give a holder without a fixed type, which settles on the type of the
    // first value stored.
    case kUnknown:
      return std::make_shared<TXIRValue>(type);
    default:
      // Callers must check for nullptr, the answer for every type not built in.
      return nullptr;
  }
}

}  // namespace zeb::xir
