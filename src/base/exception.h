#pragma once

#include <exception>
#include <string>

namespace base {

// Root of every exception the program raises. The message is UTF-8 and is shown to the
// user as it stands, so it carries the system's own text, not a developer's note.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const noexcept { return FMessage; }

 private:
  std::string FMessage;
};

// Silent abort: unwinds the current operation without a message box.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};

}  // namespace base
