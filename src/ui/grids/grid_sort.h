#pragma once

// Sort keys shared by the bound grid and the database grid: a key is a text compared by its
// kind (1 integer, 2 float, 3 text without letter case, 4 Boolean, 5 date-time; any other
// kind finds all texts equal). Texts that do not read as their kind count as zero (False).

#include <cstdint>
#include <string>

namespace zeb {
class IZEBFieldSchema;
}

namespace grids {

// -1, 0 or 1.
int CompareSortTexts(const std::string& a, const std::string& b, int kind);
// The key kind of an expression result type.
std::uint8_t SortKindOfType(int type);
// The key kind of a field; text without a field.
std::uint8_t SortKindOfSchema(const zeb::IZEBFieldSchema* schema);

}  // namespace grids
