#pragma once

// Values inside the expression engine.
//
// Compiled expressions evaluate through typed calls (integers as int64, floats and
// date-times as double, Booleans, texts as string views) with a TState beside the result;
// TValue is the general form used for lists, custom types, callbacks and results.
// TXIRValue / TXIRListValue are the engine's IXIRData for its own types.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/xir.h"
#include "platform/expr_data.h"

namespace zeb::xir {

// Type codes used inside (the platform's edt... numbering).
inline constexpr int kUnknown = 0;
inline constexpr int kNull = 1;
inline constexpr int kNullList = 2;
inline constexpr int kInteger = 10;
inline constexpr int kFloat = 11;
inline constexpr int kString = 12;
inline constexpr int kBoolean = 13;
inline constexpr int kDateTime = 14;
inline constexpr int kInt64 = 17;
inline constexpr int kIntegerList = 20;
inline constexpr int kFloatList = 21;
inline constexpr int kStringList = 22;
inline constexpr int kBooleanList = 23;
inline constexpr int kDateTimeList = 24;

// How a type is evaluated.
enum class TClass : std::uint8_t { Int, Float, Bool, Str, List, Null, Other };

constexpr TClass ClassOf(int type) noexcept {
  switch (XIRBaseType(type)) {
    case kInteger:
    case kInt64:
      return TClass::Int;
    case kFloat:
    case kDateTime:
      return TClass::Float;
    case kBoolean:
      return TClass::Bool;
    case kString:
      return TClass::Str;
    case kNull:
      return TClass::Null;
    default:
      return XIRIsListType(type) ? TClass::List : TClass::Other;
  }
}
constexpr bool IsNumeric(int type) noexcept {
  TClass c = ClassOf(type);
  return c == TClass::Int || c == TClass::Float;
}
// The item type of a list type (2 gives 1).
constexpr int ItemTypeOf(int listType) noexcept {
  int base = XIRBaseType(listType);
  return base == kNullList ? kNull : base - 10;
}
constexpr int ListTypeOf(int itemType) noexcept {
  int base = XIRBaseType(itemType);
  if (base >= kInteger && base <= kDateTime) return base + 10;
  if (base == kInt64) return kIntegerList;
  return kNullList;
}

enum class TState : std::uint8_t { Ok = 0, Null = 1, Invalid = 2 };

struct TValue;
using TList = std::vector<TValue>;

struct TValue {
  int Type = kNull;
  TState State = TState::Null;
  std::int64_t I = 0;  // integers and Booleans
  double F = 0;        // floats and date-times
  std::string S;
  std::shared_ptr<TList> List;
  std::shared_ptr<IXIRData> Data;  // custom types and interfaces

  bool IsOk() const noexcept { return State == TState::Ok; }
  void SetNull(int type) {
    Type = type;
    State = TState::Null;
  }
  void SetInvalid(int type) {
    Type = type;
    State = TState::Invalid;
  }
  static TValue Int(std::int64_t value, int type = kInteger) {
    TValue v;
    v.Type = type;
    v.State = TState::Ok;
    v.I = value;
    return v;
  }
  static TValue Float(double value, int type = kFloat) {
    TValue v;
    v.Type = type;
    v.State = TState::Ok;
    v.F = value;
    return v;
  }
  static TValue Bool(bool value) {
    TValue v;
    v.Type = kBoolean;
    v.State = TState::Ok;
    v.I = value ? 1 : 0;
    return v;
  }
  static TValue Str(std::string value) {
    TValue v;
    v.Type = kString;
    v.State = TState::Ok;
    v.S = std::move(value);
    return v;
  }
};

// Texts of values as the engine writes them: integers in decimal, floats with 15 significant
// digits, Booleans "True"/"False", date-times "yyyy-mm-dd[ hh:mm:ss]".
std::string TextOf(const TValue& value);
std::string FloatText(double value);
std::string DateTimeText(double value);
// Numbers of texts: false when the text is no number.
bool ParseNumber(std::string_view text, double& value);
bool ParseInteger(std::string_view text, std::int64_t& value);
// A date-time literal text ("yyyy-mm-dd[ hh:nn[:ss]]").
bool ParseDateTime(std::string_view text, double& value);

// Converts value in place to type (numbers, texts, Booleans and date-times); a value that
// does not convert becomes invalid. Null and invalid values only change their type.
void ConvertTo(TValue& value, int type);
// -1, 0, 1; numbers by value, texts by bytes, Booleans false < true. ok is false when the
// two cannot be compared.
int CompareValues(const TValue& a, const TValue& b, bool& ok);

// Reads an IXIRData into a TValue of its type (and back).
TValue FromData(const IXIRData& data);
void ToData(const TValue& value, IXIRData& data);

// The engine's value of a built-in type.
class TXIRValue : public TXIRCustomData {
 public:
  explicit TXIRValue(int type) : FType(type) {}
  TXIRValue(int type, const TValue& value);

  int GetDataType() const override { return FType; }
  void Assign(const IXIRData& other) override;
  std::string GetAsString() const override;
  void SetAsString(std::string_view value) override;
  double GetAsFloat() const override;
  void SetAsFloat(double value) override;
  std::int32_t GetAsInteger() const override;
  void SetAsInteger(std::int32_t value) override;
  std::int64_t GetAsInt64() const override;
  void SetAsInt64(std::int64_t value) override;
  bool GetAsBoolean() const override;
  void SetAsBoolean(bool value) override;
  void* GetAsPointer() const override;
  void SetAsPointer(void* value) override;
  std::shared_ptr<void> GetAsInterface() const override;
  void SetAsInterface(std::shared_ptr<void> value) override;
  base::Variant GetAsVariant() const override;
  int CompareValue(const IXIRData& other) const override;

  // The value as TValue (state included).
  TValue Value() const;
  void SetValue(const TValue& value);
  // Stores a result of the value's own type without conversions: the integer (also for
  // Booleans), the float or the text, as the type's class has it.
  void SetTyped(TState state, std::int64_t i, double f, std::string_view text);
  // The state and the raw members, for readers that know the type.
  TState State() const {
    return GetIsInvalid() ? TState::Invalid : (GetIsNull() ? TState::Null : TState::Ok);
  }
  std::int64_t RawInt() const { return FInt; }
  double RawFloat() const { return FFloat; }
  const std::string& RawText() const { return FText; }

 protected:
  void CheckValid() const;
  void Store(TValue value);

  int FType;
  std::int64_t FInt = 0;
  double FFloat = 0;
  std::string FText;
  void* FPointer = nullptr;
  std::shared_ptr<void> FInterface;
};

class TXIRListValue : public IXIRListData {
 public:
  explicit TXIRListValue(int type) : FType(type) {}
  TXIRListValue(int type, const TValue& value);

  // IXIRData: the list as a whole; its text is "[a,b]". Items through IXIRListData.
  void Assign(const IXIRData& other) override;
  void Changed() override {}
  bool IsEqual(const IXIRData& other, bool nullsNeverEqual) const override;
  int GetDataType() const override { return FType; }
  std::string GetAsString() const override;
  void SetAsString(std::string_view value) override;
  double GetAsFloat() const override;
  void SetAsFloat(double value) override;
  std::int32_t GetAsInteger() const override;
  void SetAsInteger(std::int32_t value) override;
  std::int64_t GetAsInt64() const override;
  void SetAsInt64(std::int64_t value) override;
  bool GetAsBoolean() const override;
  void SetAsBoolean(bool value) override;
  void* GetAsPointer() const override;
  void SetAsPointer(void* value) override;
  std::shared_ptr<void> GetAsInterface() const override;
  void SetAsInterface(std::shared_ptr<void> value) override;
  // An array of the items (nulls as Null).
  base::Variant GetAsVariant() const override;
  void SetAsVariant(const base::Variant& value) override;
  bool GetIsNull() const override { return FIsNull; }
  void SetIsNull(bool value) override;
  bool GetIsInvalid() const override { return FIsInvalid; }
  void SetIsInvalid(bool value) override {
    FIsInvalid = value;
    FAssigned = true;
  }
  bool GetAssigned() const override { return FAssigned; }
  void SetAssigned(bool value) override { FAssigned = value; }
  bool GetFlag() const override { return FFlag; }
  void SetFlag(bool value) override { FFlag = value; }
  int GetReserved1() const override { return 0; }
  int GetReserved2() const override { return 0; }

  int ItemCount() const override;
  bool ItemIsNull(int index) const override;
  bool ItemIsInvalid(int index) const override;
  std::string ItemAsString(int index) const override;
  std::int64_t ItemAsInteger(int index) const override;
  double ItemAsFloat(int index) const override;
  bool ItemAsBoolean(int index) const override;

  TValue Value() const;
  void SetValue(const TValue& value);

 private:
  void CheckValid() const;
  const TValue& Item(int index) const;

  int FType;
  bool FIsNull = true;
  bool FIsInvalid = false;
  bool FAssigned = true;
  bool FFlag = false;
  std::shared_ptr<TList> FItems;
};

// A new engine value of a built-in type (lists included); nil for other types.
std::shared_ptr<IXIRData> CreateBuiltinData(int type);

}  // namespace zeb::xir
