#pragma once

// Reading and writing axis grids: from an axis-grid element's geometry row and its four
// detail tables ("TopBay", "BottomBay", "LeftDepth", "RightDepth"; rows "ID", "AxisDist",
// "Level", "AxisNo"), back into them, and from the ini file (section "AxisData") that CAD
// axis identification writes. In the ini file each side is a comma text: the first axis
// name (and level), then groups of spacing, name (and level); a spacing may stand for
// several equal bays ("3000*3"), whose extra axes are named by the next-number rules.
//
// Ini files and records come from outside: a bad ini file gives "非法的数据文件，读取失败"
// and no grid; an unknown grid kind in a record gives no grid.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "model/elements/axis_grid.h"

namespace zeb {
class IZEBRecord;
}

namespace mxt {

inline constexpr char kMsgSpacingFormat[] = "输入的数据%s格式错误";
inline constexpr char kMsgBadAxisFile[] = "非法的数据文件，读取失败";
// One spacing item adds at most this many axes: a larger count is refused as malformed
// rather than exhausting memory.
inline constexpr int kMaxAxesPerItem = 10000;

namespace TMXTAxisNumBuilder {
// The label after (or, downwards, before) a label: "H" -> "J", "Y" -> "AA", "A-9" -> "A-10",
// "1/A" -> "2/A", "3'" -> "4'", "007b" -> "008b"; "" when no rule applies ("abc").
std::string NextAxisNumber(std::string_view text, bool downwards = false);
// Adds the axes of one spacing item ("3000", "3000*3"); raises kMsgSpacingFormat with the
// item for a malformed one.
void ParseSpacingItem(TMXTAxisList& list, std::string_view text, bool insert, int index);
// Adds the axes of a side text; raises kMsgSpacingFormat with the whole text.
void ParseSideText(TMXTAxisList& list, int kind, std::string_view text, bool withLevels);
}  // namespace TMXTAxisNumBuilder

namespace TMXTAxisFactroy {
// An empty grid of kind 0, 1 or 2; nil for any other kind.
std::unique_ptr<TMXTCustomAxisGrid> CreateAxisGrid(int kind);
// The grid of an axis-grid element's geometry row; nil for an unknown kind. Engine failures
// propagate.
std::unique_ptr<TMXTCustomAxisGrid> CreateGridFromRecord(
    const std::shared_ptr<zeb::IZEBRecord>& geo);
// Writes the grid into the geometry row and replaces the rows of its detail tables ("ID" is
// the axis's index in its list). Name and ElementID are not written.
void SaveGridToRecord(const TMXTCustomAxisGrid& grid, const std::shared_ptr<zeb::IZEBRecord>& geo);
// Raises kMsgBadAxisFile for any fault of the file.
std::unique_ptr<TMXTCustomAxisGrid> CreateGridFromIniFile(const std::string& fileName,
                                                          bool withLevels);
// The same from the file's text held in memory.
std::unique_ptr<TMXTCustomAxisGrid> CreateGridFromIniText(const std::string& text, bool withLevels);
}  // namespace TMXTAxisFactroy

}  // namespace mxt
