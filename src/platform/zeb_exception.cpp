/*
 * Builds platform exceptions from a ready or formatted message and throws them by value. The
 * formatted forms run base::Format before the exception object exists; the ready forms move their
 * text in untouched. The raising functions do not return, so a caller can end a branch with one
 * and needs no return value after it.
 */
#include "platform/zeb_exception.h"

#include <utility>

namespace zeb {

EZEBException EZEBException::CreateFmt(std::string_view fmt,
                                       std::initializer_list<base::FormatArg> args,
                                       std::int32_t errorNumber) {
  return EZEBException(base::Format(fmt, args), errorNumber);
}

namespace ZEBException {

void RaiseError(std::string message, std::int32_t errorNumber) {
  throw EZEBException(std::move(message), errorNumber);
}

void RaiseErrorFmt(std::string_view fmt, std::initializer_list<base::FormatArg> args,
                   std::int32_t errorNumber) {
  throw EZEBException::CreateFmt(fmt, args, errorNumber);
}

void RaiseComponentError(std::string_view fmt, std::initializer_list<base::FormatArg> args,
                         std::int32_t errorNumber, const void* component) {
  throw EZEBComponentException(base::Format(fmt, args), errorNumber, component);
}

void RaiseComponentError(std::string message, std::int32_t errorNumber, const void* component) {
  throw EZEBComponentException(std::move(message), errorNumber, component);
}

}  // namespace ZEBException

}  // namespace zeb
