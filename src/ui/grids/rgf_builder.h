#pragma once

// Property-sheet layouts per element type, derived from the schema of a takeoff model: for
// every type of "ElementTypeDict" a three-column sheet (label, value, extra) over the
// element record and the type's "_GEO" and "_MXT" records, and a compact two-column tree
// sheet over the one record of the table named by the type's code. Every property field of
// the per-type tables becomes a row, ordered by its OrderNum, with read-only, grey-font,
// edit-style and alignment rules from its extended properties.

#include <map>
#include <memory>
#include <string>

namespace zeb {
class IZEBModel;
}

namespace grids {

class TZEBRecordGridSetting;

// Layouts by element-type code.
using TRGFSettingHash = std::map<std::string, std::unique_ptr<TZEBRecordGridSetting>>;

// Fills the hashes (nil: not wanted) for every element type of the model. A model without
// "ElementTypeDict" or "Element" gives no layouts; a field missing one of the extended
// properties a visible row needs is left out.
void BuildRGFSettings(const zeb::IZEBModel& model, bool buildFull, bool buildCompact,
                      TRGFSettingHash* fullHash, TRGFSettingHash* compactHash);

// What the compact sheet keeps of a condition: the text without "<code>_MXT.",
// "<code>_GEO." and the element sub-query markers (letter case ignored).
std::string StripTableRefs(std::string text, const std::string& code);

}  // namespace grids
