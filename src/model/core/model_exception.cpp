#include "model/core/model_exception.h"

namespace mxt {

EMXTException EMXTException::CreateFmt(std::string_view fmt,
                                       std::initializer_list<base::FormatArg> args,
                                       std::int32_t errorNumber) {
  return EMXTException(base::Format(fmt, args), errorNumber);
}

namespace MXTException {

void RaiseMXTError(std::string message, std::int32_t errorNumber) {
  throw EMXTException(std::move(message), errorNumber);
}

void RaiseMXTErrorFmt(std::string_view fmt, std::initializer_list<base::FormatArg> args,
                      std::int32_t errorNumber) {
  // The suffix is filled first, so a "%" in it cannot take one of the caller's arguments.
  std::string full(fmt);
  full += base::Format(kErrorNumberSuffix, {errorNumber});
  throw EMXTException(base::Format(full, args), errorNumber);
}

}  // namespace MXTException

}  // namespace mxt
