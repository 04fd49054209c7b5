#pragma once

#include <memory>
#include <string>

namespace zeb {
class IXIRFunction;
}

namespace query {

// A check context that holds a table of declared functions; the expression checks ask it
// before they look through the script itself.
class TYOLFunctionModel {
 public:
  virtual ~TYOLFunctionModel() = default;
  // The function declared under the name (letter case ignored), made for the language's
  // expression engine; nil when there is none.
  virtual std::shared_ptr<zeb::IXIRFunction> FindDeclaredFunction(const std::string& name) = 0;
};

}  // namespace query
