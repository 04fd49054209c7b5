#pragma once

// Base classes of expression values that clients bring to the expression engine, and the
// engine's exception.
//
// TXIRCustomData keeps the null / invalid / assigned / flag states every value has and
// raises "方法[%s]未实现" for each typed access a descendant does not override; a descendant
// reports its type code and overrides what its type supports. TXIRCustomDataFactory makes
// the values of one type; register it with the engine's data-type centre.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "base/exception.h"
#include "base/format.h"
#include "engine/xir.h"

namespace zeb {

// Failures of the expression engine and its values. Position is the 1-based place in the
// compiled text when the error has one, else 0.
class EXIRError : public base::Exception {
 public:
  EXIRError(std::string message, std::int32_t errorNumber = 0, int position = 0)
      : base::Exception(std::move(message)), FErrorNumber(errorNumber), FPosition(position) {}
  static EXIRError CreateFmt(std::string_view fmt, std::initializer_list<base::FormatArg> args,
                             std::int32_t errorNumber = 0, int position = 0);
  std::int32_t ErrorNumber() const noexcept { return FErrorNumber; }
  int Position() const noexcept { return FPosition; }

 private:
  std::int32_t FErrorNumber;
  int FPosition;
};

class TXIRCustomData : public IXIRData {
 public:
  TXIRCustomData() = default;

  // Copies the assigned, invalid and null states.
  void Assign(const IXIRData& other) override;
  void Changed() override {}
  // Without nullsNeverEqual a null value equals exactly the null values; otherwise a null
  // on either side is unequal; else CompareValue(other) == 0.
  bool IsEqual(const IXIRData& other, bool nullsNeverEqual) const override;
  int GetDataType() const override = 0;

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
  // Invalid raises "节点值非法"; null gives Null; otherwise by type: 1 Null, 10 integer,
  // 11 float, 12 text, 13 Boolean, 14 date-time. base::Variant holds no interfaces, so 15
  // (like any other type) raises "非法数据类型".
  base::Variant GetAsVariant() const override;
  // Null makes the value null; else by type: 10 SetAsInteger, 11 and 14 SetAsFloat,
  // 12 SetAsString, 13 SetAsBoolean, 15 SetAsInterface with an IXIRData holding the Variant
  // (as std::shared_ptr<void>); any other type raises "非法数据类型".
  void SetAsVariant(const base::Variant& value) override;

  bool GetIsNull() const override { return FIsNull; }
  void SetIsNull(bool value) override {
    FIsNull = value;
    FIsInvalid = false;
    FAssigned = true;
  }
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

  // 0 when equal; the base knows no order and answers 0.
  virtual int CompareValue(const IXIRData& other) const;

 protected:
  [[noreturn]] static void NotImplemented(const char* operation);

 private:
  bool FIsNull = true;
  bool FIsInvalid = false;
  bool FAssigned = true;
  bool FFlag = false;
};

class TXIRCustomDataFactory : public IXIRDataFactory {
 public:
  int GetDataType() const override = 0;
  std::shared_ptr<IXIRData> CreateData() override = 0;
  bool SupportsType(int type) const override = 0;
};

namespace XIRCustomData {
// The number of leading characters whose code is 32 or less.
int CountLeadingBlanks(std::string_view text);
}  // namespace XIRCustomData

}  // namespace zeb
