/*
 * Supplies the default behaviour of expression values and the bridge between them and
 * base::Variant. GetAsVariant and SetAsVariant settle the invalid and null states first, then use
 * the type code from GetDataType to pick one typed accessor, which the descendant must have
 * overridden or the call raises. Equality works the same way: IsEqual decides nulls itself and
 * leaves the rest to CompareValue. A Variant meant for an interface value is wrapped in a small
 * value class of its own, which answers from the Variant directly.
 */
#include "platform/expr_data.h"

#include "base/variant.h"

namespace zeb {

EXIRError EXIRError::CreateFmt(std::string_view fmt, std::initializer_list<base::FormatArg> args,
                               std::int32_t errorNumber, int position) {
  return EXIRError(base::Format(fmt, args), errorNumber, position);
}

namespace {

// A Variant seen as an expression value: what a type-15 (interface) value takes from
// SetAsVariant, since base::Variant holds no interfaces itself.
class TXIRVariantValue : public TXIRCustomData {
 public:
  // The base starts out null, so a Variant with content has to clear that state here; an empty
  // Variant counts as null too.
  explicit TXIRVariantValue(const base::Variant& value) : FValue(value) {
    SetIsNull(value.IsNullOrEmpty());
  }
  // Kinds without a case of their own are reported as text. Int64 gives 17, a code the base
  // GetAsVariant rejects, which is one reason this class overrides that method.
  int GetDataType() const override {
    switch (FValue.Type()) {
      case base::VarType::Boolean:
        return 13;
      case base::VarType::Int32:
        return 10;
      case base::VarType::Int64:
        return 17;
      case base::VarType::Double:
        return 11;
      case base::VarType::DateTime:
        return 14;
      case base::VarType::Empty:
      case base::VarType::Null:
        return 1;
      default:
        return 12;
    }
  }
  std::string GetAsString() const override { return base::VarToStr(FValue); }
  double GetAsFloat() const override { return FValue.AsDouble(); }
  std::int32_t GetAsInteger() const override { return FValue.AsInteger(); }
  std::int64_t GetAsInt64() const override { return FValue.AsInt64(); }
  bool GetAsBoolean() const override { return FValue.AsBoolean(); }
  base::Variant GetAsVariant() const override { return FValue; }
  // The other side is read through its GetAsVariant, so an invalid TXIRCustomData raises here
  // instead of comparing.
  int CompareValue(const IXIRData& other) const override {
    return FValue.Compare(other.GetAsVariant());
  }

 private:
  base::Variant FValue;
};

}  // namespace

// Because it never returns, the value-returning accessors below need no return statement.
void TXIRCustomData::NotImplemented(const char* operation) {
  throw EXIRError::CreateFmt("方法[%s]未实现", {operation}, 0);
}

// Writes the fields directly, since SetIsNull would clear the invalid state and both setters would
// force assigned to true. The flag and the value itself are not copied; a descendant that holds a
// value has to copy it.
void TXIRCustomData::Assign(const IXIRData& other) {
  FAssigned = other.GetAssigned();
  FIsInvalid = other.GetIsInvalid();
  FIsNull = other.GetIsNull();
}

bool TXIRCustomData::IsEqual(const IXIRData& other, bool nullsNeverEqual) const {
  if (!nullsNeverEqual && FIsNull) return other.GetIsNull();
  // This value can be null here only when nullsNeverEqual is set, so null against null gives false
  // in that mode.
  if (FIsNull || other.GetIsNull()) return false;
  return CompareValue(other) == 0;
}

int TXIRCustomData::CompareValue(const IXIRData&) const {
  return 0;
}

std::string TXIRCustomData::GetAsString() const {
  NotImplemented("GetAsString");
}
void TXIRCustomData::SetAsString(std::string_view) {
  NotImplemented("SetAsString");
}
double TXIRCustomData::GetAsFloat() const {
  NotImplemented("GetAsFloat");
}
void TXIRCustomData::SetAsFloat(double) {
  NotImplemented("SetAsFloat");
}
std::int32_t TXIRCustomData::GetAsInteger() const {
  NotImplemented("GetAsInteger");
}
void TXIRCustomData::SetAsInteger(std::int32_t) {
  NotImplemented("SetAsInteger");
}
std::int64_t TXIRCustomData::GetAsInt64() const {
  NotImplemented("GetAsInt64");
}
void TXIRCustomData::SetAsInt64(std::int64_t) {
  NotImplemented("SetAsInt64");
}
bool TXIRCustomData::GetAsBoolean() const {
  NotImplemented("GetAsBoolean");
}
void TXIRCustomData::SetAsBoolean(bool) {
  NotImplemented("SetAsBoolean");
}
void* TXIRCustomData::GetAsPointer() const {
  NotImplemented("GetAsPointer");
}
void TXIRCustomData::SetAsPointer(void*) {
  NotImplemented("SetAsPointer");
}
std::shared_ptr<void> TXIRCustomData::GetAsInterface() const {
  NotImplemented("GetAsInterface");
}
void TXIRCustomData::SetAsInterface(std::shared_ptr<void>) {
  NotImplemented("SetAsInterface");
}

base::Variant TXIRCustomData::GetAsVariant() const {
  // Tested before null because a value can be both: SetIsInvalid leaves the null state as it was,
  // and a new value starts as null.
  if (FIsInvalid) throw EXIRError("节点值非法", 0);
  if (FIsNull) return base::Variant::Null();
  switch (GetDataType()) {
    case 1:
      return base::Variant::Null();
    case 10:
      return base::Variant(GetAsInteger());
    case 11:
      return base::Variant(GetAsFloat());
    case 12:
      return base::Variant(GetAsString());
    case 13:
      return base::Variant(GetAsBoolean());
    case 14:
      // A date-time travels as a float, so type 14 needs GetAsFloat overridden, just as type 11
      // does.
      return base::Variant::FromDateTime(GetAsFloat());
    default:
      throw EXIRError("非法数据类型", 0);
  }
}

// For a null input no typed setter runs, and SetIsNull also clears the invalid state. For other
// input this method does not touch the null state, so the descendant's typed setter has to clear
// it.
void TXIRCustomData::SetAsVariant(const base::Variant& value) {
  if (value.IsNullOrEmpty()) {
    SetIsNull(true);
    return;
  }
  switch (GetDataType()) {
    case 10:
      SetAsInteger(value.AsInteger());
      break;
    case 11:
    case 14:
      SetAsFloat(value.AsDouble());
      break;
    case 12:
      SetAsString(value.AsString());
      break;
    case 13:
      SetAsBoolean(value.AsBoolean());
      break;
    case 15: {
      // The interface handed on is an expression value holding the Variant.
      std::shared_ptr<IXIRData> data = std::make_shared<TXIRVariantValue>(value);
      // The void pointer is made from an IXIRData pointer, so whoever receives it must cast back
      // to IXIRData and not to another class.
      SetAsInterface(std::static_pointer_cast<void>(data));
      break;
    }
    default:
      throw EXIRError("非法数据类型", 0);
  }
}

// The cast to unsigned char keeps bytes of 128 and above, as in UTF-8 text, from being negative
// and counting as blanks. Two spaces, a tab and "A" give 3; text made only of blanks gives its
// full length.
int XIRCustomData::CountLeadingBlanks(std::string_view text) {
  int count = 0;
  while (count < static_cast<int>(text.size()) && static_cast<unsigned char>(text[count]) <= 32) {
    ++count;
  }
  return count;
}

}  // namespace zeb
