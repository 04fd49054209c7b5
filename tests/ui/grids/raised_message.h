#pragma once

// The message of the engine error an action raises, for tests that check the wording (one
// definition for the files of a batch).

#include <functional>
#include <string>

#include "platform/zeb_exception.h"

namespace grids::test {

// The what() of the EZEBException the action raises; "" when it raises none.
inline std::string RaisedText(const std::function<void()>& action) {
  try {
    action();
  } catch (const zeb::EZEBException& e) {
    return e.what();
  }
  return "";
}

// As RaisedText, "(nothing raised)" when the action raises none.
inline std::string RaisedTextOrNothing(const std::function<void()>& action) {
  try {
    action();
  } catch (const zeb::EZEBException& e) {
    return e.what();
  }
  return "(nothing raised)";
}

}  // namespace grids::test
