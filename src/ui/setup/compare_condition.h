#pragma once

// The compare conditions a user ticks before a run: which project-information items, floor
// settings and element properties the comparison weighs. Condition rows carry NeedCompare
// (compare it) and IsDefault (what 恢复默认 gives back); the items of a grouped table point
// to their group through "PID". These routines are the rules of the condition pages without
// their windows: the bulk ticks, a group's tick kept equal to its items', the captions of the
// undo entries, the visibility of project-information rows, the element-type tree of the
// property page and the common date and time forms.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/date_time.h"

namespace zeb {
class IZEBModel;
class IZEBRecord;
class IZEBCommand;
}  // namespace zeb

namespace orva {
class IORVABaseProject;
}

namespace setup {

inline constexpr char kFieldNeedCompare[] = "NeedCompare";
inline constexpr char kFieldIsDefault[] = "IsDefault";
inline constexpr char kFieldVisibleFlag[] = "VisibleFlag";
inline constexpr char kFieldPID[] = "PID";
// The group record an item's PID points to.
inline constexpr char kRefPID[] = "~PID";
inline constexpr char kCaptionUndoEdit[] = "撤消修改";
inline constexpr char kCaptionRedoEdit[] = "恢复修改";

inline constexpr char kTableProjInfoGroups[] = "ProjInfoGroupDict";
inline constexpr char kTableProjInfoConditions[] = "ProjInfoCompareCondition";
inline constexpr char kTableFloorConditions[] = "FloorCompareCondition";
inline constexpr char kTablePropertyConditions[] = "ElementPropertyCompareCondition";

// The grid settings of the three condition modules, under the program folder.
inline constexpr char kProjInfoCompareGSF[] = "Config\\CompareSetting\\ProjInfoCompare.GSF";
inline constexpr char kFloorCompareGSF[] = "Config\\CompareSetting\\FloorCompare.GSF";
inline constexpr char kPropertyCompareGSF[] = "Config\\CompareSetting\\PropertyCompare.GSF";

using TRecords = std::vector<std::shared_ptr<zeb::IZEBRecord>>;

namespace TORVAPQComparePopMenu {

// NeedCompare := value in every row of db.table, then of db.secondTable when named. A table
// the model lacks is skipped.
void SetNeedCompare(bool value, zeb::IZEBModel& model, const std::string& db,
                    const std::string& table, const std::string& secondTable = "");
// NeedCompare := True in every row whose IsDefault is True; the others stay as they are.
void SelectDefaults(zeb::IZEBModel& model, const std::string& db, const std::string& table,
                    const std::string& secondTable = "");
// The same over record lists: second (may be nil) first, then list.
void SetNeedCompareOfLists(bool value, const TRecords& list, const TRecords* second);
// NeedCompare := IsDefault in every record: second (may be nil) first, then list.
void ResetNeedCompareOfLists(const TRecords& list, const TRecords* second);

}  // namespace TORVAPQComparePopMenu

namespace TORVAPQCompareTree {

// The records of itemTable (the group's database) whose PID refers to group, in table order.
TRecords ItemsOf(const zeb::IZEBRecord& group, const std::string& itemTable);
// A group's tick is being edited from current: every item of the group gets the new value
// (not current).
void SetGroupItems(bool current, const zeb::IZEBRecord& group, const std::string& itemTable);
// An item's tick is being edited from current. Unticking it unticks its group; ticking it sets
// the tick at once (setCheck) and leaves the group ticked exactly when all its items are.
void UpdateGroupFromItem(bool current, const std::function<void()>& setCheck,
                         const zeb::IZEBRecord& item, const std::string& itemTable);

}  // namespace TORVAPQCompareTree

namespace ORVAPQCommon {

// Captions a condition grid's command "撤消修改"/"恢复修改" and appends it to the project's
// command log; a nil command does nothing.
void SetUndoRedoCaptions(orva::IORVABaseProject& project,
                         const std::shared_ptr<zeb::IZEBCommand>& command);

// The common date and time forms of the comparison.
struct TFormatSettings {
  char DateSeparator = 0;
  char TimeSeparator = 0;
  std::string ShortDateFormat;
  std::string LongTimeFormat;
};
const TFormatSettings& CommonFormatSettings();
void CopyFormatSettings(TFormatSettings& settings);
std::string FormatShortDate(const TFormatSettings& settings, base::TDateTime value);
std::string FormatLongTime(const TFormatSettings& settings, base::TDateTime value);

}  // namespace ORVAPQCommon

// Runs change over model as one undoable step: the model's update bracket is closed and the
// change logged through the project's command log also when change raises (the exception then
// passes on).
void RunLoggedChange(orva::IORVABaseProject& project, const std::function<void()>& change);

// ---- project-information conditions ----

// Hides the rows of the codes a bid mode has no use for: mode 1 NormCalcRule and NormDBID,
// mode 2 BillCalcRule and BQDBID; other modes change nothing.
void ApplyBidModeVisibility(zeb::IZEBModel& model, std::int32_t bidMode);
// FrozenEarthThickness, then WetEarthThickness: when the audit model's Business.ProjInfo has
// the field, the first row of that code is shown unless the field's attribute VisibleFlag
// reads other than "True" (letter case ignored). Without the field the row keeps its flag.
void ApplySchemaVisibility(zeb::IZEBModel& model, const zeb::IZEBModel& auditModel);
// Both of the above, then the model's pending command is dropped: opening a module leaves
// nothing to undo and the project's modified state as it was.
void LoadProjInfoConditions(zeb::IZEBModel& model, const zeb::IZEBModel* auditModel,
                            std::int32_t bidMode);

// ---- element-property conditions ----

// One node of the property page's type tree: a group (level 0) or an element type.
struct TVPQTypeNode {
  std::string Text;
  std::int32_t ID = 0;    // ElementGroupID or ElementTypeID
  std::string ImageName;  // the icon name: the type's ImageFile without folder and extension
  std::vector<TVPQTypeNode> Children;
};
// The groups (not 0, 12, 13) in id order, each with its types that the takeoff product uses
// (MXTUsedFlag), below 90 and not 74, 75, 77, 78, 79; a type's sub-types follow under it.
std::vector<TVPQTypeNode> BuildTypeTree(const zeb::IZEBModel& model);
// Only NeedCompare accepts input (letter case ignored); a cell without a field is read-only.
bool IsConditionCellReadOnly(const std::string& fieldName);

}  // namespace setup
