#pragma once

// The element model's exception: a message and an error number.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/exception.h"
#include "base/format.h"

namespace mxt {

class EMXTException : public base::Exception {
 public:
  EMXTException(std::string message, std::int32_t errorNumber)
      : base::Exception(std::move(message)), FErrorNumber(errorNumber) {}
  // The message is fmt applied to args.
  static EMXTException CreateFmt(std::string_view fmt, std::initializer_list<base::FormatArg> args,
                                 std::int32_t errorNumber);

  std::int32_t ErrorNumber() const noexcept { return FErrorNumber; }

 private:
  std::int32_t FErrorNumber;
};

namespace MXTException {

// The number suffix that RaiseMXTErrorFmt puts after the format.
inline constexpr std::string_view kErrorNumberSuffix = ".异常号:[%d]";

// Raises EMXTException with exactly this message.
[[noreturn]] void RaiseMXTError(std::string message, std::int32_t errorNumber);
// The message is fmt followed by the error number suffix (filled with the number), then
// formatted with args.
[[noreturn]] void RaiseMXTErrorFmt(std::string_view fmt,
                                   std::initializer_list<base::FormatArg> args,
                                   std::int32_t errorNumber);

}  // namespace MXTException

}  // namespace mxt
