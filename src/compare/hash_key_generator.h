#pragma once

// Key texts of grid rows, property rows and room-finish relations, built in one place so
// that every user forms the same key for the same row, and the splitter of delimited texts
// whose parts are cut at the delimiter and at blanks.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/zeb_classes.h"

namespace vpq {

class TVPQHashKeyGenerator {
 public:
  // "id1;id2;'text'" with every ' (the framing ones too) written as ^$: 7, 12, KL1 give
  // 7;12;^$KL1^$.
  static std::string IdsTextKey(std::int32_t id1, std::int32_t id2, std::string_view text);
  // "'text';id" with every ' written as ^$.
  static std::string TextIdKey(std::string_view text, std::int32_t id);
  // "id1;id2".
  static std::string IdsKey(std::int32_t id1, std::int32_t id2);
};

// Splits delimited texts into a list it keeps and reuses: each Split replaces the parts.
// Blanks and control characters outside double quotes split too; a part in double quotes
// keeps them ("" inside stands for one quote); two delimiters in a row give an empty part.
class TStringDepart {
 public:
  explicit TStringDepart(char delimiter);
  // The list stays the splitter's.
  const std::vector<std::string>& Split(std::string_view text);

 private:
  zeb::TZEBDelimiterStrings FList;
};

}  // namespace vpq
