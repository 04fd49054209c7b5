#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "base/exception.h"
#include "base/format.h"

namespace zeb {

class IZEBTable;
class IZEBField;
class IZEBFieldSchema;

// The data platform's exception family; every failure of the platform and the engine
// carries a message and an error number.
class EZEBException : public base::Exception {
 public:
  EZEBException(std::string message, std::int32_t errorNumber)
      : base::Exception(std::move(message)), FErrorNumber(errorNumber) {}
  std::int32_t ErrorNumber() const noexcept { return FErrorNumber; }

  // The message formatted from `fmt` and `args` (base::Format).
  static EZEBException CreateFmt(std::string_view fmt, std::initializer_list<base::FormatArg> args,
                                 std::int32_t errorNumber);

 private:
  std::int32_t FErrorNumber;
};

class EZEBTableException : public EZEBException {
 public:
  EZEBTableException(std::string message, std::int32_t errorNumber,
                     std::shared_ptr<IZEBTable> table = nullptr)
      : EZEBException(std::move(message), errorNumber), FTable(std::move(table)) {}
  const std::shared_ptr<IZEBTable>& Table() const noexcept { return FTable; }

 private:
  std::shared_ptr<IZEBTable> FTable;
};

class EZEBRuleException : public EZEBTableException {
 public:
  using EZEBTableException::EZEBTableException;
};

class EZEBFieldException : public EZEBException {
 public:
  EZEBFieldException(std::string message, std::int32_t errorNumber,
                     std::shared_ptr<IZEBField> field = nullptr)
      : EZEBException(std::move(message), errorNumber), FField(std::move(field)) {}
  const std::shared_ptr<IZEBField>& Field() const noexcept { return FField; }

 private:
  std::shared_ptr<IZEBField> FField;
};

class EZEBFieldSchemaException : public EZEBException {
 public:
  EZEBFieldSchemaException(std::string message, std::int32_t errorNumber,
                           std::shared_ptr<IZEBTable> table = nullptr,
                           std::shared_ptr<IZEBFieldSchema> schema = nullptr)
      : EZEBException(std::move(message), errorNumber),
        FTable(std::move(table)),
        FSchema(std::move(schema)) {}
  const std::shared_ptr<IZEBTable>& Table() const noexcept { return FTable; }
  const std::shared_ptr<IZEBFieldSchema>& FieldSchema() const noexcept { return FSchema; }

 private:
  std::shared_ptr<IZEBTable> FTable;
  std::shared_ptr<IZEBFieldSchema> FSchema;
};

// A data component (view, table provider, data source) that failed to open or evaluate.
// The component is owned elsewhere; the exception only names it.
class EZEBComponentException : public EZEBException {
 public:
  EZEBComponentException(std::string message, std::int32_t errorNumber, const void* component)
      : EZEBException(std::move(message), errorNumber), FComponent(component) {}
  const void* Component() const noexcept { return FComponent; }

 private:
  const void* FComponent;
};

// Raising shortcuts. A ready message is used as it stands, so it may contain "%".
namespace ZEBException {

[[noreturn]] void RaiseError(std::string message, std::int32_t errorNumber);
[[noreturn]] void RaiseErrorFmt(std::string_view fmt, std::initializer_list<base::FormatArg> args,
                                std::int32_t errorNumber);
[[noreturn]] void RaiseComponentError(std::string_view fmt,
                                      std::initializer_list<base::FormatArg> args,
                                      std::int32_t errorNumber, const void* component);
[[noreturn]] void RaiseComponentError(std::string message, std::int32_t errorNumber,
                                      const void* component);

}  // namespace ZEBException

}  // namespace zeb
