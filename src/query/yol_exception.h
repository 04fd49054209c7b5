#pragma once

#include <string>

#include "platform/zeb_exception.h"

namespace query {

// The one exception of the query language: every parse and check failure of a script is
// raised as this, with the script position of the offending text (1-based byte position in
// the UTF-8 script, see yol_map_infos.h). Nothing is collected: the first failure ends the
// operation.
class EYOLException : public zeb::EZEBException {
 public:
  EYOLException(std::string message, int position)
      : zeb::EZEBException(std::move(message), 0), FPosition(position) {}
  int Position() const noexcept { return FPosition; }

 private:
  int FPosition;
};

}  // namespace query
