#pragma once

// Property-sheet layouts per element type, derived from the schema of a takeoff model: for
// every type of "ElementTypeDict" a three-column sheet (label, value, extra) over the
// element record and the type's "_GEO" and "_MXT" records, and a compact two-column tree
// sheet over the one record of the table named by the type's code. Every property field of
// the per-type tables becomes a row, ordered by its OrderNum, with read-only, grey-font,
// edit-style and alignment rules from its extended properties.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zeb {
class IZEBModel;
}

namespace grids {

class TZEBRecordGridSetting;

// Layouts by element-type code.
using TRGFSettingHash = std::map<std::string, std::unique_ptr<TZEBRecordGridSetting>>;

// Receives a problem of the model's layout description, once per problem.
using TRGFReport = std::function<void(const std::string& message)>;

// Fills the hashes (nil: not wanted) for every element type of the model. A model without
// "ElementTypeDict" or "Element" gives no layouts; a field missing one of the extended
// properties a visible row needs is left out. A VisibleFlag or ReadOnlyFlag text that does not
// compile over its table shows, respectively locks, its row and is reported (without report,
// to the program's log); the type keeps its layout.
void BuildRGFSettings(const zeb::IZEBModel& model, bool buildFull, bool buildCompact,
                      TRGFSettingHash* fullHash, TRGFSettingHash* compactHash,
                      const TRGFReport& report = nullptr);

// A row of a type's sheet below its header: the label's text and the field the value cell
// edits, as the sheets BuildRGFSettings makes hold them.
struct TRGFRow {
  std::string Caption;
  std::string FieldName;
};

// The rows of every type's sheet by element-type code, without making the sheets (no rules,
// no flags compiled, nothing reported): what a fresh comparison's conditions need of them.
std::map<std::string, std::vector<TRGFRow>> BuildRGFRows(const zeb::IZEBModel& model);

// What the compact sheet keeps of a condition: the text without "<code>_MXT.",
// "<code>_GEO." and the element sub-query markers (letter case ignored).
std::string StripTableRefs(std::string text, const std::string& code);

}  // namespace grids
