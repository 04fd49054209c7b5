/*
 * Runs the element difference table: a tree node picks an element type, the provider builds that
 * type's rows, and the grid reads texts, colours and editors back through this object. RefreshGrid
 * is the central path; it sets the provider's group, builds with the filter and sort callbacks,
 * sizes the grid and restores the current row. Selected rows flow through SyncModelSelection into
 * the two takeoff models and into the records used for locating. Filters and sorts are kept per
 * type and quantity kind. BeginReload must be followed by EndReload, which closes the grid update
 * it opened.
 */
#include "ui/results/ent_report_table.h"

#include <algorithm>
#include <set>
#include <unordered_set>
#include <utility>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/str_utils.h"
#include "compare/report_rules.h"
#include "compare/results/element_provider.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "ui/grids/grid_control.h"
#include "ui/results/edit_text.h"
#include "ui/results/ent_row_groups.h"
#include "ui/results/mark_color.h"
#include "ui/results/select_qty.h"
#include "ui/results/sort_controllers.h"
#include "ui/results/visible_controllers.h"
#include "ui/setup/locate_protocol.h"

namespace vpq {

using namespace results;
namespace ipc = setup::TORVAPQInterprocessCommunication;

namespace {

constexpr grids::TColor kSelectedColor = grids::Rgb(152, 181, 226);
constexpr grids::TColor kConfirmFontColor = grids::Rgb(0, 0, 255);
constexpr std::int32_t kAxisGrid = 74, kAuxAxis = 75;

// Compares whole trimmed pieces as text, so 7 is not found inside "17".
bool HoldsID(const std::string& list, std::int32_t id) {
  const std::string wanted = std::to_string(id);
  for (const auto& part : ipc::SplitTexts(list))
    if (base::Trim(part) == wanted) return true;
  return false;
}

// Looks at the first record of each drawn-element group, whose ID list for the chosen side names
// the drawn elements the row stands for. A group without records is passed over.
const results::TVPQEDOCompareReportQtys* FindEDOIn(const TVPQEntTypeCompareReportQtys& type, bool sideA,
                                          std::int32_t id) {
  for (const auto& floor : type.Children)
    for (const auto& element : floor->Children)
      for (const auto* edo : element->Children) {
        const auto* first = edo->GetFirstRecord();
        if (first && HoldsID(sideA ? first->Rec.EDOIDsA : first->Rec.EDOIDsB, id)) return edo;
      }
  return nullptr;
}

// These names go into the locate memento as the first half of a row key. ReportLevelOfName reads
// them back through this same function, so the two directions cannot drift apart.
const char* ReportLevelName(TVPQGridLevel level) {
  switch (level) {
    case TVPQGridLevel::glEntType:
      return "glEntType";
    case TVPQGridLevel::glFloor:
      return "glFloor";
    case TVPQGridLevel::glElement:
      return "glElement";
    case TVPQGridLevel::glEDO:
      return "glEdo";
    default:
      return "glNone";
  }
}

// An unknown name and "glNone" both give glNone, which BackFromLocate takes as a key to skip.
TVPQGridLevel ReportLevelOfName(const std::string& name) {
  for (auto level : {TVPQGridLevel::glEntType, TVPQGridLevel::glFloor, TVPQGridLevel::glElement,
                     TVPQGridLevel::glEDO})
    if (base::SameText(name, ReportLevelName(level))) return level;
  return TVPQGridLevel::glNone;
}

// A bracket over a grid's update.
class TGridUpdate {
 public:
  // The destructor ends the update even when an exception leaves the scope, as when BuildData
  // fails in RefreshGrid. Brackets nest: RefreshGrid holds one while ApplyToGrid opens another on
  // the same grid.
  explicit TGridUpdate(grids::IGridControl& grid) : FGrid(grid) { FGrid.BeginUpdate(); }
  ~TGridUpdate() { FGrid.EndUpdate(); }

 private:
  grids::IGridControl& FGrid;
};

}  // namespace

TVPQEntReportQtyTable::TVPQEntReportQtyTable(
    TContext context, grids::TGridControlCore& grid, THooks hooks,
    std::vector<std::pair<std::string, TEntTypeGroupRecord>> entTypeGroups)
    : FContext(std::move(context)),
      FGrid(grid),
      FHooks(std::move(hooks)),
      FVisibleControllers(std::make_unique<TVPQQtyVisibleControllers>()),
      FSortControllers(std::make_unique<TVPQQtySortControllers>()),
      FMarks(FContext.Store, grid),
      FEditText(FContext.Store) {
  for (auto& [name, record] : entTypeGroups) {
    // The copy for the ID map must come before the move into the name map, or the ID map would
    // receive a record with emptied texts. Both use emplace, so the first record wins for a
    // repeated name or ID. A record without a name can be found by its ID alone.
    FEntTypeGroupsByID.emplace(record.EntTypeID, record);
    if (!name.empty()) FEntTypeGroups.emplace(name, std::move(record));
  }
  // Mode 1 starts with norm quantities, every other mode with bill quantities. This has to be set
  // before BuildTree, which asks GetProvider for the groups.
  FBill = FContext.WorkMode != 1;
  RegisterElementVisibleControllers(*FVisibleControllers, FContext.RoomFinish);
  RegisterQtySortControllers(*FSortControllers);
  FGrid.SetSource(this);
  FGrid.SetShowTree(true);
  FGrid.SetRowCount(5);
  FGrid.SetFixedRows(3);
  FGrid.SetFixedEditRows(1);
  FGrid.SetColCount(5);
  const std::int32_t widths[] = {20, 72, 72, 72, 72};
  for (std::int32_t c = 0; c < 5; ++c) FGrid.SetColWidth(c, widths[c]);
  // BuildTree already calls the TreeChanged and PanelsChanged hooks while the constructor is
  // running, so those hooks must not rely on the owner's pointer to this table being set.
  BuildTree();
}

TVPQEntReportQtyTable::~TVPQEntReportQtyTable() {
  // Another table may have become the grid's source in the meantime; its registration is left in
  // place.
  if (FGrid.Source() == this) FGrid.SetSource(nullptr);
}

// Joins detail, type and group rows by their IDs. A detail without a group is dropped, since the
// tree could not place it; one without a type is kept under an empty name and later found by its
// ID. A missing table gives an empty list.
std::vector<std::pair<std::string, TEntTypeGroupRecord>> TVPQEntReportQtyTable::LoadEntTypeGroups(
    const zeb::IZEBModel& model) {
  std::vector<std::pair<std::string, TEntTypeGroupRecord>> out;
  auto details = model.FindTable(kResultDatabase, "ElementGroupDetail");
  auto types = model.FindTable(kResultDatabase, "ElementTypeDict");
  auto groups = model.FindTable(kResultDatabase, "ElementGroup");
  if (!details || !types || !groups) return out;
  for (int i = 0; i < details->Count(); ++i) {
    auto detail = details->Item(i);
    const std::int32_t typeId = detail->GetAsInteger("ElementTypeID");
    // IDs below 90 are offered except 74, 75, 77 and 78, and from 90 upward just 99. So 76 and 89
    // pass, while 77 and 90 do not.
    const bool offered =
        (typeId != 74 && typeId != 75 && typeId != 77 && typeId != 78 && typeId < 90) ||
        typeId == 99;
    if (!offered) continue;
    std::shared_ptr<zeb::IZEBRecord> type, group;
    for (int t = 0; t < types->Count() && !type; ++t)
      if (types->Item(t)->GetAsInteger("ElementTypeID") == typeId) type = types->Item(t);
    const std::int32_t groupId = detail->GetAsInteger("ElementGroupID");
    for (int g = 0; g < groups->Count() && !group; ++g)
      if (groups->Item(g)->GetAsInteger("ElementGroupID") == groupId) group = groups->Item(g);
    if (!group) continue;
    TEntTypeGroupRecord record;
    record.GroupName = group->GetAsString("Description");
    record.EntTypeID = typeId;
    if (type && type->HasField("ImageFile")) record.ImageFile = type->GetAsString("ImageFile");
    out.emplace_back(type ? type->GetAsString("Description") : std::string(), std::move(record));
  }
  return out;
}

// Maps a type's description to its hot key. For a repeated description the first row wins, and a
// row without the hot key field adds nothing.
std::unordered_map<std::string, std::string> TVPQEntReportQtyTable::LoadHotKeys(
    const zeb::IZEBModel& sysModel) {
  std::unordered_map<std::string, std::string> keys;
  auto table = sysModel.FindTable("DB", "ElementTypeDict");
  if (!table) return keys;
  for (int i = 0; i < table->Count(); ++i) {
    auto row = table->Item(i);
    if (row->HasField("EDODispHotKey"))
      keys.emplace(row->GetAsString("Description"), row->GetAsString("EDODispHotKey"));
  }
  return keys;
}

// Turns a standard exception into a message, so that a failing command does not throw into the
// grid's event code. Calls made directly, without this wrapper, let the exception go on to their
// caller.
void TVPQEntReportQtyTable::RunCommand(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& e) {
    base::ShowError(e.what());
  }
}

// ---- state ----

TVPQEntReportQtyTable::TProvider& TVPQEntReportQtyTable::GetProvider() const {
  // The provider of the chosen kind must be set, as the pointer is dereferenced without a test.
  // Flipping FBill alone changes the data source under the grid; the tree and rows have to be
  // rebuilt with it.
  return FBill ? *FContext.BillProvider : *FContext.NormProvider;
}

// Mode 2 is the one mode where the user's switch counts: it gives norm when FBill is false. Mode 1
// is norm and the remaining modes are bill, whatever FBill says.
TVPQQtyKind TVPQEntReportQtyTable::GetQtyKind() const {
  if (FContext.WorkMode == 1) return TVPQQtyKind::qkNorm;
  if (FContext.WorkMode == 2 && !FBill) return TVPQQtyKind::qkNorm;
  return TVPQQtyKind::qkBill;
}

bool TVPQEntReportQtyTable::IsRoomEntType() const {
  return FEntType == "房间";
}

bool TVPQEntReportQtyTable::IsFinishEntType() const {
  return std::any_of(kFinishCaptions.begin(), kFinishCaptions.end(),
                     [&](const char* name) { return FEntType == name; });
}

TVPQGridLevel TVPQEntReportQtyTable::GetCurrentLevel() const {
  const std::int32_t row = FGrid.Row();
  // A grid of two rows is what RefreshGrid leaves when no type is shown, so there is no level to
  // report.
  if (row < 0 || FGrid.RowCount() <= 2) return TVPQGridLevel::glNone;
  return GetProvider().GetRowLevel(row);
}

// Bill and norm views of one type keep separate settings: for the room type the keys are "房间[-1]"
// and "房间[0]".
std::string TVPQEntReportQtyTable::ParamsKey() const {
  return FEntType + "[" + (FBill ? "-1" : "0") + "]";
}

// Creates the settings on first use, so null means that no type is chosen. The object sits behind
// a unique_ptr and keeps its address when the map grows; EndReload destroys it, so pointers must
// not be held across a reload.
TVPQFilterParamsContainer* TVPQEntReportQtyTable::GetFilterParams() {
  if (FEntType.empty()) return nullptr;
  auto& slot = FFilters[ParamsKey()];
  if (!slot) slot = std::make_unique<TVPQFilterParamsContainer>();
  return slot.get();
}

TVPQSortParamsContainer* TVPQEntReportQtyTable::GetSortParams() {
  if (FEntType.empty()) return nullptr;
  auto& slot = FSorts[ParamsKey()];
  if (!slot) slot = std::make_unique<TVPQSortParamsContainer>();
  return slot.get();
}

// Names that are not listed here count as enabled.
bool TVPQEntReportQtyTable::IsActionEnabled(std::string_view actionName) const {
  if (base::SameText(actionName, "acBackFromLOcateSelectedEdos")) return FCaretaker.GetCount() > 0;
  if (base::SameText(actionName, "acExportAll")) return !FTree.empty();
  return true;
}

// The name is tried first and the ID second, so a type whose name in the results is unknown to the
// dictionary still finds its group.
const TEntTypeGroupRecord* TVPQEntReportQtyTable::EntTypeGroupOf(const std::string& typeName,
                                                                 std::int32_t entTypeID) const {
  if (auto byName = FEntTypeGroups.find(typeName); byName != FEntTypeGroups.end())
    return &byName->second;
  auto byID = FEntTypeGroupsByID.find(entTypeID);
  return byID != FEntTypeGroupsByID.end() ? &byID->second : nullptr;
}

// ---- the tree ----

void TVPQEntReportQtyTable::TreeChanged() {
  if (FHooks.TreeChanged) FHooks.TreeChanged();
}

// The outer loop runs over the fixed group names, which gives the order of the roots; within a
// root the types keep the provider's order. A type whose group record is missing, or names none of
// these groups, does not appear in the tree.
void TVPQEntReportQtyTable::BuildTree() {
  FTree.clear();
  TProvider& provider = GetProvider();
  for (const char* groupName : kEntTypeGroupNames)
    for (const auto& [typeName, group] : provider.Groups()) {
      const TEntTypeGroupRecord* found = EntTypeGroupOf(typeName, group->GetEntTypeID());
      if (!found || found->GroupName != groupName) continue;
      TVPQEntTypeNode node;
      node.TypeName = typeName;
      node.Text = typeName;
      auto key = FContext.HotKeys.find(typeName);
      if (key != FContext.HotKeys.end() && !key->second.empty())
        node.Text = typeName + "(" + key->second + ")";
      node.ImageName = base::ExtractFileNameOnly(found->ImageFile);
      // The node borrows the provider's group and does not own it. If the provider's group objects
      // are replaced, the tree has to be rebuilt before a node is used again.
      node.Group = group.get();
      auto root = std::find_if(FTree.begin(), FTree.end(),
                               [&](const auto& g) { return g.Name == groupName; });
      // A root is made when its first type turns up, so a group without types leaves no empty root
      // behind.
      if (root == FTree.end()) root = FTree.insert(FTree.end(), {groupName, {}});
      root->Types.push_back(std::move(node));
    }
  FTreeBuilt = true;
  FSelected = {};
  // Positions may have shifted, so the earlier type is found again by name. The break leaves the
  // inner loop, and the IsType test then stops the outer one. Without a match the first type of
  // the first root is taken.
  for (int g = 0; g < static_cast<int>(FTree.size()) && !FSelected.IsType(); ++g)
    for (int t = 0; t < static_cast<int>(FTree[g].Types.size()); ++t)
      if (!FEntType.empty() && FTree[g].Types[t].TypeName == FEntType) {
        FSelected = {g, t};
        break;
      }
  if (!FSelected.IsType() && !FTree.empty()) FSelected = {0, FTree[0].Types.empty() ? -1 : 0};
  if (FSelected.IsType()) FEntType = FTree[FSelected.Group].Types[FSelected.Type].TypeName;
  TreeChanged();
  RefreshGrid(-1);
  // RefreshGrid(-1) leaves the expansion alone; level 1 then opens the type row, so that the
  // floors show.
  ExpandTo(1);
  UpdatePanels();
}

void TVPQEntReportQtyTable::ClickNode(TVPQTreePos pos) {
  if (FTree.empty() || pos.Group < 0) return;
  FSelected = pos;
  // The remembered text includes the hot key suffix. TreeExpandAll compares it with node texts to
  // return to this type, and the cell styles read it too.
  FLastTreeText = pos.IsType() ? FTree[pos.Group].Types[pos.Type].Text : FTree[pos.Group].Name;
  SelectTreeNode(false, true);
}

// Picking the node that is already shown rebuilds nothing unless force is set. Callers that
// changed the selection from code pass force, because FLastNode may still equal the new position.
void TVPQEntReportQtyTable::SelectTreeNode(bool force, bool expandOne) {
  if (FSelected.Group < 0) return;
  if (force || !(FSelected == FLastNode)) {
    if (FSelected.IsType()) {
      FEntType = FTree[FSelected.Group].Types[FSelected.Type].TypeName;
      UpdatePanels();
      RefreshGrid(expandOne ? 1 : -1);
      // With a filter active the rows open down to the drawn elements, where the matches can be
      // seen.
      if (auto* params = GetFilterParams(); params && params->IsAnyActive()) ExpandTo(3);
      FGrid.FocusCell(3, GetProvider().GetFixedRowCount(), grids::TMoveReason::mrProgram);
      // Row numbers of the new type can equal those of the old one. Clearing the list makes the
      // SyncModelSelection at the end treat them as new; otherwise the models could keep the old
      // type's elements.
      FSelectedRows.clear();
    } else {
      FEntType.clear();
      SetFinishType(0);
      UpdatePanels();
      GetProvider().SetEntTypeGroup(nullptr);
      RefreshGrid(-1);
      RefreshSum();
      FSelectedRecords.clear();
    }
  }
  FLastNode = FSelected;
  SyncModelSelection(GetSelectedRows());
}

// An unknown name leaves the tree and the grid as they are, so callers that depend on the switch
// have to check the outcome by their own search.
void TVPQEntReportQtyTable::ChangeToEntType(const std::string& name) {
  for (int g = 0; g < static_cast<int>(FTree.size()); ++g)
    for (int t = 0; t < static_cast<int>(FTree[g].Types.size()); ++t)
      if (base::SameText(FTree[g].Types[t].TypeName, name)) {
        FSelected = {g, t};
        TreeChanged();
        SelectTreeNode(true, false);
        return;
      }
}

void TVPQEntReportQtyTable::TreeExpandAll() {
  if (FTree.empty() || FSelected.Group < 0 || FSelected.IsType()) return;
  const auto& types = FTree[FSelected.Group].Types;
  if (types.empty()) return;
  int pick = 0;
  // Returns to the type that was shown before the collapse; if its text is not in this group, the
  // first type is taken.
  for (int t = 0; t < static_cast<int>(types.size()); ++t)
    if (types[t].Text == FLastTreeText) pick = t;
  FSelected.Type = pick;
  TreeChanged();
  SelectTreeNode(true, true);
}

void TVPQEntReportQtyTable::TreeCollapseAll() {
  if (FTree.empty() || FSelected.Group < 0) return;
  // The text is replaced just when a type is selected, so collapsing twice does not lose the type
  // to return to.
  if (FSelected.IsType()) FLastTreeText = FTree[FSelected.Group].Types[FSelected.Type].Text;
  FSelected.Type = -1;
  TreeChanged();
  SelectTreeNode(true, true);
}

// ---- the grid ----

void TVPQEntReportQtyTable::RefreshGrid(std::int32_t expandLevel) {
  TProvider& provider = GetProvider();
  TVPQTreePos pos = FSelected;
  if (pos.Group < 0 && !FTree.empty()) pos = {0, -1};
  const bool typeNode = pos.IsType();
  // An empty tree keeps the type's name, so that a switch back finds the type again.
  if (pos.Group < 0) {
    provider.SetEntTypeGroup(nullptr);
  } else if (typeNode) {
    const auto& node = FTree[pos.Group].Types[pos.Type];
    // FEntType comes first because GetFilterParams builds its key from it; in the other order the
    // room filter would be set on the previous type's parameters.
    FEntType = node.TypeName;
    if (auto* params = GetFilterParams())
      params->Room->Active = !FPanels.ShowRoomQtyChecked && IsFinishEntType();
    provider.SetEntTypeGroup(node.Group);
  } else {
    FEntType.clear();
    provider.SetEntTypeGroup(nullptr);
  }
  TGridUpdate update(FGrid);
  if (typeNode) {
    // A failed build leaves the provider empty: the grid shows no rows and the error goes on.
    try {
      // The provider calls these back during the build. Both read the settings through FEntType,
      // which therefore has to name the type being built already.
      provider.BuildData(
          FEntType, [this] { ApplyFilters(); }, [this] { ApplySort(); });
    } catch (...) {
      FGrid.SetFixedEditRows(0);
      FGrid.SetRowCount(2);
      FGrid.SetFixedRows(1);
      FGrid.SetColCount(5);
      FGrid.ReloadRows();
      throw;
    }
    ApplyToGrid(FGrid);
    // The anchor row can be focused only after ApplyToGrid has given the grid its new row and
    // column counts.
    RestoreCurrentRow();
  } else {
    FGrid.SetFixedEditRows(0);
    FGrid.SetFixedCols(0);
    FGrid.SetFixedEditCols(0);
    FGrid.SetRowCount(2);
    FGrid.SetFixedRows(1);
    FGrid.SetColCount(5);
    FGrid.ReloadRows();
    FGrid.Repaint();
  }
  ExpandTo(expandLevel);
}

void TVPQEntReportQtyTable::ApplyToGrid(grids::TGridControlCore& grid) {
  const TProvider& provider = GetProvider();
  // The fixed edit row is taken away while the counts change and put back once the new fixed rows
  // are in place, which are limited to the rows the grid has.
  grid.SetFixedEditRows(0);
  TGridUpdate update(grid);
  grid.SetRowCount(std::max(provider.GetRowCount(), 1));
  grid.SetColCount(std::max(provider.GetColCount(), 1));
  grid.SetFixedRows(std::min(provider.GetFixedRowCount(), grid.RowCount()));
  grid.SetFixedEditRows(1);
  grid.SetFixedCols(std::min(4, grid.ColCount()));
  grid.SetFixedEditCols(std::min(4, grid.ColCount()));
  grid.SetColWidth(0, 40);
  for (std::int32_t c = 3; c < grid.ColCount(); ++c)
    if (grid.ColWidth(c) < 5) grid.SetColWidth(c, 74);
  if (grid.ColCount() > 1) grid.SetColWidth(1, 180);
  if (!FShowAmplitude && grid.ColCount() > 6)
    for (std::int32_t c = 4; c <= grid.ColCount() - 3; ++c)
      if ((c - 4) % 5 == 3) grid.SetColWidth(c, 0);
  grid.ReloadRows();
}

// Gives the outline depth: 0 for header and type rows, 1 for floors, 2 for elements, 3 for drawn
// elements. ExpandTo and ExpandParents depend on these numbers.
int TVPQEntReportQtyTable::GridLevel(std::int32_t row) const {
  if (row <= 2) return 0;
  switch (GetProvider().GetRowLevel(row)) {
    case TVPQGridLevel::glFloor:
      return 1;
    case TVPQGridLevel::glElement:
      return 2;
    case TVPQGridLevel::glEDO:
      return 3;
    default:
      return 0;
  }
}

// Opens the rows whose depth is below level and closes the others: 0 closes everything, 1 shows
// the floors, 2 the elements and 3 the drawn elements. A negative level leaves the expansion
// untouched.
void TVPQEntReportQtyTable::ExpandTo(std::int32_t level) {
  if (level < 0) return;
  TGridUpdate update(FGrid);
  for (std::int32_t row = FGrid.FixedRows(); row < FGrid.RowCount(); ++row)
    FGrid.SetRowExpanded(row, GridLevel(row) < level);
  const auto rows = GetSelectedRows();
  if (!rows.empty()) FGrid.SetTopRow(rows.front());
}

void TVPQEntReportQtyTable::ShowBillQuantities() {
  FBill = true;
  // The tick has to be back before BuildTree, because the rebuild derives the room filter from it.
  if (FPanels.ShowRoomQtyVisible) FPanels.ShowRoomQtyChecked = true;
  BuildTree();
  SyncModelSelection(GetSelectedRows());
}

void TVPQEntReportQtyTable::ShowNormQuantities() {
  FBill = false;
  if (FPanels.ShowRoomQtyVisible) FPanels.ShowRoomQtyChecked = true;
  BuildTree();
  SyncModelSelection(GetSelectedRows());
}

// The anchors are plain pointers to the provider's row objects. They are dropped before a reload,
// since comparing or following them afterwards would use objects that may be gone.
void TVPQEntReportQtyTable::ClearAnchors() {
  FAnchorParent = FAnchorObject = nullptr;
  FAnchorLevel = TVPQGridLevel::glNone;
}

// Finds the row the user was on after a rebuild, falling back step by step: the same object, its
// parent, the floor above the element for a drawn element, then the first data row. Without an
// anchor it just hands on an empty selection.
void TVPQEntReportQtyTable::RestoreCurrentRow() {
  const TProvider& provider = GetProvider();
  std::vector<std::int32_t> rows;
  if (FAnchorLevel >= TVPQGridLevel::glEntType && FAnchorLevel <= TVPQGridLevel::glEDO) {
    const std::int32_t fixed = provider.GetFixedRowCount(), count = provider.GetRowCount();
    // Offset 2 is the difference column of the current quantity, so a quantity starting at column
    // 4 focuses column 6. Without a current quantity, column 1 is used.
    const std::int32_t col = FQtyCol >= 0 ? FQtyCol + 2 : 1;
    std::int32_t found = -1;
    for (std::int32_t row = fixed; row < count && found < 0; ++row) {
      const void* object = provider.GetRowObject(row);
      // A parent stands above its children, so it is opened on the way down and the row found
      // later is visible.
      if (FAnchorParent && object == FAnchorParent) FGrid.SetRowExpanded(row, true);
      if (object == FAnchorObject) found = row;
    }
    for (std::int32_t row = fixed; row < count && found < 0; ++row)
      if (FAnchorParent && provider.GetRowObject(row) == FAnchorParent) found = row;
    if (found < 0 && FAnchorLevel == TVPQGridLevel::glEDO && FAnchorParent) {
      // The cast holds because SyncModelSelection stores a drawn element's owner, an element, as
      // the parent whenever it sets the level to glEDO.
      const auto* element = static_cast<const TVPQElementCompareReportQtys*>(FAnchorParent);
      for (std::int32_t row = 0; row < count && found < 0; ++row)
        if (element->Owner && provider.GetRowObject(row) == element->Owner) found = row;
    }
    if (found < 0 && count > fixed) found = fixed;
    if (found >= 0) {
      FGrid.FocusCell(col, found, grids::TMoveReason::mrProgram);
      FGrid.SetRowExpanded(found, true);
      FLastExpandedRow = found;
      FGrid.Selections().Clear();
      // The old selection refers to row numbers before the rebuild, so it is replaced by this one
      // cell before the selected rows are read again.
      FGrid.Selections().AddRange({col, found, col, found});
      rows = GetSelectedRows();
    }
  }
  SyncModelSelection(rows);
}

std::vector<std::int32_t> TVPQEntReportQtyTable::GetSelectedRows() const {
  return VPQMarkColor::SelectedRows(FGrid);
}

void TVPQEntReportQtyTable::ClearModelSelection() {
  if (FContext.Models) FContext.Models->Clear();
}

void TVPQEntReportQtyTable::SyncModelSelection(const std::vector<std::int32_t>& rows) {
  // Moves and clicks call this often with unchanged rows, and then nothing is done. A caller that
  // needs the work repeated clears FSelectedRows first, as RefreshSelection does.
  if (rows == FSelectedRows) return;
  FSelectedRows = rows;
  // An empty selection is remembered, but the models and the collected records keep what they had.
  if (rows.empty()) return;
  const TProvider& provider = GetProvider();
  IVPQEntModelSelection* models = FContext.Models;
  FSelectionLevel = TVPQGridLevel::glNone;
  FGrid.Repaint();
  ClearModelSelection();
  FSelectedRecords.clear();
  if (models) models->BeginUpdate();
  // Keys handled so far. When an element row and one of its drawn-element rows are both selected,
  // the drawn element is still sent and recorded once.
  std::unordered_set<std::string> elementsDone, edosDone;
  bool edoRow = false;
  auto selectEDO = [&](const results::TVPQEDOCompareReportQtys& edo) {
    if (!edosDone.insert(edo.GetKey()).second) return;
    if (const auto* first = edo.GetFirstRecord(); first && models) {
      models->SelectEDOs(true, first->Rec.EDOIDsA);
      models->SelectEDOs(false, first->Rec.EDOIDsB);
    }
    FSelectedRecords.push_back(const_cast<results::TVPQEDOCompareReportQtys*>(&edo));
  };
  auto selectElement = [&](const TVPQElementCompareReportQtys& element) {
    if (!elementsDone.insert(element.GetKey()).second) return;
    if (const auto* first = element.GetFirstRecord(); first && models) {
      models->SelectElements(true, first->Rec.ElementIDA);
      models->SelectElements(false, first->Rec.ElementIDB);
    }
    // Selecting an element includes its drawn elements, so a floor or type row brings in its whole
    // subtree through this call.
    for (const auto* edo : element.Children) selectEDO(*edo);
  };
  // Keeps the smaller level value of the rows seen. glNone counts as "not set yet" and is replaced
  // by the first level.
  auto deepen = [&](TVPQGridLevel level) {
    if (FSelectionLevel == TVPQGridLevel::glNone || FSelectionLevel > level)
      FSelectionLevel = level;
  };
  for (std::int32_t row : rows) {
    const TVPQGridLevel level = provider.GetRowLevel(row);
    const void* object = provider.GetRowObject(row);
    // A row without a data object ends the walk and empties the models. The bracket is still
    // closed below and listeners still hear about the change, with this row's level.
    if (level < TVPQGridLevel::glEntType || level > TVPQGridLevel::glEDO || !object) {
      ClearModelSelection();
      FSelectionLevel = level;
      break;
    }
    // The last row of the walk stays as the anchor that RestoreCurrentRow looks for after a
    // rebuild.
    FAnchorObject = object;
    FAnchorLevel = level;
    switch (level) {
      case TVPQGridLevel::glEntType:
        for (const auto& floor : static_cast<const TVPQEntTypeCompareReportQtys*>(object)->Children)
          for (const auto& element : floor->Children) selectElement(*element);
        break;
      case TVPQGridLevel::glFloor: {
        const auto* floor = static_cast<const TVPQFloorCompareReportQtys*>(object);
        FAnchorParent = floor->Owner;
        for (const auto& element : floor->Children) selectElement(*element);
        deepen(TVPQGridLevel::glFloor);
        break;
      }
      case TVPQGridLevel::glElement: {
        const auto* element = static_cast<const TVPQElementCompareReportQtys*>(object);
        FAnchorParent = element->Owner;
        selectElement(*element);
        deepen(TVPQGridLevel::glElement);
        break;
      }
      default: {
        const auto* edo = static_cast<const results::TVPQEDOCompareReportQtys*>(object);
        FAnchorParent = edo->Owner;
        selectEDO(*edo);
        edoRow = true;
        if (FSelectionLevel == TVPQGridLevel::glNone) FSelectionLevel = TVPQGridLevel::glEDO;
        break;
      }
    }
  }
  // An element row together with a drawn-element row is reported as a drawn-element selection,
  // while a floor row in the mix keeps the floor level.
  if (edoRow && FSelectionLevel == TVPQGridLevel::glElement) FSelectionLevel = TVPQGridLevel::glEDO;
  if (models) models->EndUpdate();
  RaiseRowChanged(true);
}

void TVPQEntReportQtyTable::RaiseRowChanged(bool newRow) {
  if (FOnRowChanged)
    FOnRowChanged(&FGrid, FSelectionLevel, TVPQTableKind::tkElement, GetQtyKind(), {}, FFinishType,
                  newRow);
}

// Forgets the known rows, so that the same rows are sent to the models once more.
void TVPQEntReportQtyTable::RefreshSelection() {
  FSelectedRows.clear();
  SyncModelSelection(GetSelectedRows());
}

// Adds the rows to the grid's selection without clearing it, so callers clear it first. Parents
// are opened as well, since a row inside a closed branch would stay hidden. Without a usable data
// row, a single cell is focused instead.
void TVPQEntReportQtyTable::SelectRows(std::vector<std::int32_t> rows) {
  const TProvider& provider = GetProvider();
  if (!rows.empty() && rows.front() >= provider.GetFixedRowCount()) {
    std::sort(rows.begin(), rows.end());
    for (std::int32_t row : rows) {
      FGrid.Selections().AddRange({1, row, 1, row});
      ExpandParents(row);
    }
    FGrid.SetTopRow(rows.front());
    FGrid.Repaint();
    return;
  }
  const std::int32_t fixed = provider.GetFixedRowCount(), count = provider.GetRowCount();
  // With three fixed rows, a table holding data gives row 3, its first data row, and one with
  // headers alone gives row 2. The minimum below keeps the row inside a smaller grid.
  const std::int32_t row = count == fixed ? 2 : count > fixed ? 3 : 1;
  FGrid.FocusCell(1, std::min(row, FGrid.RowCount() - 1), grids::TMoveReason::mrProgram);
}

void TVPQEntReportQtyTable::ExpandParents(std::int32_t row) {
  const TProvider& provider = GetProvider();
  // Climbs until a depth 0 row has been opened. The range test also ends the loop when the parent
  // or the starting row lies outside the data rows, as -1 does.
  while (row >= FGrid.FixedRows() && row < FGrid.RowCount()) {
    FGrid.SetRowExpanded(row, true);
    if (GridLevel(row) == 0) return;
    row = provider.GetParentRow(row);
  }
}

bool TVPQEntReportQtyTable::IsSelectedRow(std::int32_t row) const {
  return std::binary_search(FSelectedRows.begin(), FSelectedRows.end(), row);
}

// ---- provider callbacks ----

void TVPQEntReportQtyTable::ApplyFilters() {
  TVPQFilterParamsContainer* params = GetFilterParams();
  if (!params) return;
  PrepareElementVisibleControllers(*FVisibleControllers, *params);
  // The controllers must have been loaded with this type's parameters just before. They are shared
  // by all types and would otherwise filter by the settings of the type built last.
  FVisibleControllers->ApplyToGroups(GetProvider());
  FDescriptions.QtyDiffColumn = params->QtyDiff->QtyColumn;
  FDescriptions.MarkText = params->Mark->GetDescription();
  FDescriptions.ReasonText = params->Reason->GetDescription();
  FDescriptions.QtyDiffText = params->QtyDiff->Active ? params->QtyDiff->GetDescription() : "";
  // The provider is given the address of the member, so the descriptions must live as long as it
  // may read them; a local object would not do.
  GetProvider().SetFilterDescriptions(&FDescriptions);
}

void TVPQEntReportQtyTable::ApplySort() {
  TVPQSortParamsContainer* params = GetSortParams();
  if (!params) return;
  FSortControllers->SortElementTable(GetProvider(), PrepareQtySort(*FSortControllers, *params));
}

// Builds a type's rows in the provider without touching the grid. FEntType changes with it,
// because the filter and sort callbacks choose their settings by that name.
void TVPQEntReportQtyTable::BuildEntTypeRows(const std::string& entTypeName) {
  FEntType = entTypeName;
  GetProvider().BuildData(
      entTypeName, [this] { ApplyFilters(); }, [this] { ApplySort(); });
}

// ---- commands ----

void TVPQEntReportQtyTable::SelectQuantities() {
  if (FTree.empty()) return;
  TVPQTreePos pos = FSelected.Group < 0 ? TVPQTreePos{0, -1} : FSelected;
  const std::string name =
      pos.IsType() ? FTree[pos.Group].Types[pos.Type].TypeName : FTree[pos.Group].Name;
  // The grid is rebuilt when the hook returns true. The scroll that follows runs in either case,
  // so an active finish button keeps its column in view.
  if (FHooks.SelectQuantities && FHooks.SelectQuantities(name, GetProvider())) RefreshGrid(-1);
  ScrollToFinish();
}

void TVPQEntReportQtyTable::CancelQtyFilter() {
  auto* params = GetFilterParams();
  if (!params || !GetProvider().IsBuilt()) return;
  // Just the active flag goes off; the limits stay in the parameters for the next time the filter
  // is edited.
  params->QtyDiff->Active = false;
  RefreshGrid(-1);
}

void TVPQEntReportQtyTable::MarkFilter(bool on) {
  auto* params = GetFilterParams();
  if (!params || !GetProvider().IsBuilt()) return;
  params->Mark->Active = on;
  // Switching the filter on opens the rows down to the drawn elements; switching it off leaves the
  // expansion to the rebuild.
  RefreshGrid(on ? 3 : -1);
  FGrid.Repaint();
}

void TVPQEntReportQtyTable::ShowQtyFilter(int mode) {
  auto* params = GetFilterParams();
  if (!params || !GetProvider().IsBuilt() || FQtyName.empty() || !FHooks.EditQtyFilter) return;
  // The hook edits the live parameters, so a copy is kept to put back if the user cancels. The
  // quantity's column, ID and name are written after acceptance, which keeps a cancelled filter on
  // its old quantity.
  const TVPQQtyDiffFilterParams kept = *params->QtyDiff;
  auto& diff = *params->QtyDiff;
  diff.FilterKind = static_cast<std::uint8_t>(mode);
  if (!FHooks.EditQtyFilter(diff, FQtyName)) {
    diff = kept;
    return;
  }
  diff.QtyColumn = FQtyCol;
  diff.QtyID = FQtyID;
  diff.QtyName = FQtyName;
  GetProvider().SetDiffFilterMode(diff.DiffMode);
  // The two modes have their own levels. Levels 1 to 3 are passed on as the depth to open, so 2
  // shows the elements; any other value closes the tree.
  const std::uint8_t level = diff.DiffMode ? diff.DiffLevel : diff.AmpLevel;
  RefreshGrid(level >= 1 && level <= 3 ? level : 0);
}

void TVPQEntReportQtyTable::SetReasonFilter(const std::string& item) {
  auto* params = GetFilterParams();
  if (!FSelected.IsType() || !params) return;
  // The "no filter" item turns the filter off and leaves the stored reason text as it is.
  params->Reason->Active = item != vpq::kNoReasonFilter;
  if (params->Reason->Active) params->Reason->SetReasonText(item);
  RefreshGrid(-1);
  ExpandTo(3);
}

void TVPQEntReportQtyTable::SortBy(bool amplitude, bool descending) {
  if (auto* params = GetSortParams()) {
    // Only one of the two sorts is active at a time.
    auto& on = amplitude ? params->AmpSort : params->DiffSort;
    (amplitude ? params->DiffSort : params->AmpSort).Reset();
    on.Active = true;
    on.Descending = descending;
    on.QtyName = FQtyName;
    on.QtyCode = FQtyCode;
    // 0 is ascending and 1 descending. The header glyph and the next click's direction are both
    // read from this value.
    on.SortKind = descending ? 1 : 0;
  }
  RefreshGrid(-1);
}

void TVPQEntReportQtyTable::CancelSort() {
  if (auto* params = GetSortParams()) {
    params->DiffSort.Reset();
    params->AmpSort.Reset();
  }
  RefreshGrid(-1);
}

void TVPQEntReportQtyTable::CancelAmpSort() {
  if (auto* params = GetSortParams()) params->AmpSort.Reset();
  RefreshGrid(-1);
}

void TVPQEntReportQtyTable::SetMark(std::int32_t color) {
  TGridUpdate update(FGrid);
  FMarks.SetMarkColor(color, FEntType, GetProvider());
}

// Returns the caption for the next click: after showing the columns it offers hiding them. The
// flag also makes ApplyToGrid repeat the choice on later rebuilds.
std::string TVPQEntReportQtyTable::ToggleAmplitude() {
  FShowAmplitude = !FShowAmplitude;
  for (std::int32_t c = 4; c <= FGrid.ColCount() - 3; ++c)
    if ((c - 4) % 5 == 3) FGrid.SetColWidth(c, FShowAmplitude ? 74 : 0);
  return FShowAmplitude ? kCaptionHideAmplitude : kCaptionShowAmplitude;
}

// The button's caption is the state: it tells which way to go, and the opposite caption is
// returned for the button to show next.
std::string TVPQEntReportQtyTable::Maximize(const std::string& caption) {
  const bool maximize = caption == kCaptionMaximize;
  if (FHooks.Maximize) FHooks.Maximize(maximize ? 0 : 2);
  return maximize ? kCaptionRestore : kCaptionMaximize;
}

void TVPQEntReportQtyTable::ShowSumOfSelected(std::int32_t left, std::int32_t top) {
  // The sum window is made on first use. Until then RefreshSum has nothing to update, so moving
  // around the grid costs nothing extra.
  if (!FSum)
    FSum =
        std::make_unique<TCalcSumOfSelectedRowsClass>(std::nullopt, true, FGrid, FHooks.SumWindow);
  FSum->SetSelection(FShowAmplitude, FEntType);
  FSum->ShowAt(left, top);
}

void TVPQEntReportQtyTable::RefreshSum() {
  if (FSum) FSum->SetSelection(FShowAmplitude, FEntType);
}

// At most one flag is set. Index 3 sets the third flag and type 35; an index outside 1 to 7, such
// as 0, clears the flags and gives -1.
void TVPQEntReportQtyTable::SetFinishType(int index) {
  for (int i = 0; i < 7; ++i) FFinishFlags[i] = i + 1 == index;
  FFinishType = index >= 1 && index <= 7 ? 32 + index : -1;
}

void TVPQEntReportQtyTable::FinishClicked(int index) {
  if (index < 1 || index > 7) return;
  // Clicking the button that is already on turns it off.
  SetFinishType(FFinishFlags[index - 1] ? 0 : index);
  RaiseRowChanged(false);
  ScrollToFinish();
}

void TVPQEntReportQtyTable::ScrollToFinish() {
  // Without an active finish button the horizontal position is left alone, which lets
  // SelectQuantities call this unconditionally.
  int index = 0;
  for (int i = 0; i < 7; ++i)
    if (FFinishFlags[i]) index = i + 1;
  if (index == 0) return;
  const std::string code = GetProvider().GetFinishQtyCode(index);
  if (!code.empty()) FGrid.SetLeftCol(GetProvider().GetQtyColumn(code));
}

void TVPQEntReportQtyTable::ShowRoomQtyClicked(bool checked) {
  FPanels.ShowRoomQtyChecked = checked;
  if (auto* params = GetFilterParams()) params->Room->Active = !checked && IsFinishEntType();
  TGridUpdate update(FGrid);
  RefreshGrid(1);
  // Level 1 has closed everything below the floors. The row that RestoreCurrentRow noted during
  // the rebuild is opened again together with its parents.
  ExpandParents(FLastExpandedRow);
}

void TVPQEntReportQtyTable::UpdatePanels() {
  auto& p = FPanels;
  const bool finish = IsFinishEntType();
  if (finish) {
    // The box is ticked when it first appears. Moving from one finish type to another keeps the
    // user's choice, because it is already visible then.
    if (!p.ShowRoomQtyVisible) p.ShowRoomQtyChecked = true;
    p.ShowRoomQtyVisible = true;
  } else {
    p.ShowRoomQtyVisible = false;
  }
  p.QtyVisible = p.ShowRoomQtyVisible;
  if (IsRoomEntType()) {
    p.QtyLeft = true;
    p.ToolBarVisible = true;
    // A finish button shows when its type follows the room in the room's kind of element.
    p.FinishVisible.fill(false);
    if (FSelected.IsType()) {
      const auto& types = FTree[FSelected.Group].Types;
      // Just types after the room in its group are looked at, so a finish type listed before it
      // shows no button.
      for (int t = FSelected.Type + 1; t < static_cast<int>(types.size()); ++t)
        for (int i = 0; i < 7; ++i)
          if (types[t].TypeName == kFinishCaptions[i]) p.FinishVisible[i] = true;
    }
  } else {
    p.QtyLeft = finish;
    p.ToolBarVisible = false;
    // Leaving the room type releases the finish button, so its type is no longer reported to
    // listeners.
    SetFinishType(0);
  }
  if (FHooks.PanelsChanged) FHooks.PanelsChanged();
}

void TVPQEntReportQtyTable::ExportToExcel() {
  const std::string caption = FEntType.empty() ? std::string(kEntTableCaption)
                                               : std::string(kEntTableCaption) + "-" + FEntType;
  if (FHooks.ExportToExcel)
    FHooks.ExportToExcel(caption, VPQCommon::GetFileNameOnly(FContext.CompareFileName));
}

void TVPQEntReportQtyTable::Find(const std::string& text, bool sideA, bool wholeMatch,
                                 std::vector<std::string>& keys, TVPQFoundRows& hits) {
  std::vector<TVPQElementHit> items;
  // The search fills keys and items together, and GoToFound later takes the index of a hit as an
  // index into keys. The two lists must not be sorted or filtered separately.
  GetProvider().SearchElements(text, sideA, wholeMatch, keys, items);
  hits.clear();
  for (const auto& item : items) hits.push_back({item.Caption, item.SubItem});
}

bool TVPQEntReportQtyTable::GoToFound(std::int32_t col, int hitIndex,
                                      const std::vector<std::string>& keys) {
  if (hitIndex < 0 || hitIndex >= static_cast<int>(keys.size())) return false;
  const TProvider& provider = GetProvider();
  // The level test passes over header rows. Filtered-out elements have no row here, so a valid hit
  // can still end in false.
  for (std::int32_t row = 2; row < provider.GetRowCount(); ++row)
    if (provider.GetRowLevel(row) == TVPQGridLevel::glElement &&
        provider.GetRowKey(row) == keys[static_cast<std::size_t>(hitIndex)]) {
      ExpandParents(row);
      FGrid.FocusCell(col, row, grids::TMoveReason::mrProgram);
      return true;
    }
  return false;
}

// ---- reloads ----

void TVPQEntReportQtyTable::BeginReload() {
  // This update stays open after the method returns and is closed by EndReload, so the grid does
  // not repaint while the data behind it is exchanged.
  FGrid.BeginUpdate();
  // Remembered rows belong to the old results and would lead a later step back to wrong or absent
  // rows.
  FCaretaker.Clear();
  ClearAnchors();
}

void TVPQEntReportQtyTable::EndReload() {
  FFilters.clear();
  FSorts.clear();
  {
    // Closes the update that BeginReload opened, also when BuildTree throws; without it the grid
    // would stay locked.
    struct TEnd {
      grids::IGridControl& Grid;
      ~TEnd() { Grid.EndUpdate(); }
    } end{FGrid};
    BuildTree();
    FGrid.FocusCell(1, 0, grids::TMoveReason::mrProgram);
    FGrid.Repaint();
  }
  // The first comparison of a project starts from the default element quantities.
  const auto& model = FContext.Store.Model();
  auto settings = model ? model->FindTable("Business", "ProjSetting") : nullptr;
  if (settings && settings->Count() > 0 && settings->Item(0)->HasField("IsFirstEnter") &&
      settings->Item(0)->GetAsBoolean("IsFirstEnter")) {
    TVPQSelectQty::ResetChoices(*model, 1);
    // Clearing the flag makes the reset happen once. Dropping the pending command afterwards keeps
    // the reset and the flag from being logged as a user's change.
    settings->Item(0)->Field("IsFirstEnter")->SetAsBoolean(false);
    FContext.Store.DropPending();
  }
  FSelectedRecords.clear();
}

void TVPQEntReportQtyTable::ReloadAfterUndo() {
  // The rebuilt rows open as the user left them: an undo changes values, not what is shown.
  std::set<std::string> expanded;
  const std::int32_t fixed = GetProvider().GetFixedRowCount();
  // Rows are remembered by key and not by number, since filters and sorting may place them
  // elsewhere after the reload.
  for (std::int32_t row = fixed; row < FGrid.RowCount(); ++row)
    if (FGrid.RowExpanded(row)) expanded.insert(GetProvider().GetRowKey(row));
  if (FHooks.ReloadEntries) FHooks.ReloadEntries(FBill);
  RefreshGrid(-1);
  if (expanded.empty()) return;
  TGridUpdate update(FGrid);
  // The rebuilt row count is used here. Rows whose key has vanished are ignored, and rows that
  // were closed are not closed by force.
  for (std::int32_t row = GetProvider().GetFixedRowCount(); row < FGrid.RowCount(); ++row)
    if (expanded.count(GetProvider().GetRowKey(row))) FGrid.SetRowExpanded(row, true);
}

// ---- locate ----

void TVPQEntReportQtyTable::GetLocatedKeys(std::vector<std::string>& lines, bool sideA) {
  // Built from the records SyncModelSelection collected last, so it follows the selection known to
  // the models. Drawn elements without a record are left out.
  std::vector<setup::TORVAPQLocateRow> rows;
  for (const auto* edo : FSelectedRecords) {
    const auto* first = edo->GetFirstRecord();
    if (!first) continue;
    setup::TORVAPQLocateRow row;
    row.IDsA = first->Rec.EDOIDsA;
    row.IDsB = first->Rec.EDOIDsB;
    row.SecondA = first->Rec.EDOTextsA;
    row.SecondB = first->Rec.EDOTextsB;
    row.Text1 = first->Reason;
    row.Text2 = first->Rec.Remark;
    rows.push_back(std::move(row));
  }
  IVPQEntModelSelection* models = FContext.Models;
  lines = ipc::ElementLocateLines(rows, sideA, false, [models, sideA](std::int32_t id) {
    return models ? models->EDODescription(sideA, id) : std::string();
  });
}

void TVPQEntReportQtyTable::SaveLocateFile(bool sideA) {
  std::vector<std::string> lines;
  GetLocatedKeys(lines, sideA);
  ipc::WriteHandOverFile(sideA ? setup::kElementFileA : setup::kElementFileB, lines);
}

void TVPQEntReportQtyTable::LocateInModellingProgram(bool sideA) {
  const std::string path = FContext.Models ? FContext.Models->TakeoffFileName(sideA) : "";
  const setup::TPeerWindow window = ipc::FindMainWindow(path, setup::kMainFormClass);
  // The other program's window is looked up by the project's file. Without one the user is asked
  // to open the project, and no hand-over file is written.
  if (window == 0) {
    ipc::AskOpenProject(path, sideA);
    return;
  }
  // The file has to be complete before the message is sent, because the message itself carries
  // just the side and no elements.
  SaveLocateFile(sideA);
  ipc::SendLocateMessage(window, setup::kMsgLocateElements, sideA ? 0 : 1, 0, sideA);
}

TVPQUIStateMemento& TVPQEntReportQtyTable::NewMemento(const TVPQUIStateMemento& moduleState) {
  TVPQUIStateMemento& memento = FCaretaker.NewMemento();
  // The assignment overwrites the whole memento, so the table's own rows, type and quantity kind
  // have to be filled in after it.
  memento = moduleState;
  memento.RowKeys.clear();
  const TProvider& provider = GetProvider();
  for (std::int32_t row : GetSelectedRows())
    memento.RowKeys.push_back(
        {ReportLevelName(provider.GetRowLevel(row)), provider.GetRowKey(row)});
  memento.EntTypeName = FEntType;
  memento.BillQuantities = FBill;
  return memento;
}

// Gives the rows in the order of the keys, at most one for each key. Keys of hidden or
// filtered-out drawn elements yield nothing, so the result can be shorter than the input.
std::vector<std::int32_t> TVPQEntReportQtyTable::FindRowsByEdoKeys(
    const std::vector<std::string>& keys) const {
  const TProvider& provider = GetProvider();
  std::vector<std::int32_t> rows;
  for (const auto& key : keys)
    for (std::int32_t row = provider.GetFixedRowCount(); row < provider.GetRowCount(); ++row) {
      if (provider.GetRowLevel(row) != TVPQGridLevel::glEDO) continue;
      const auto* edo = static_cast<const results::TVPQEDOCompareReportQtys*>(provider.GetRowObject(row));
      if (edo->Visible && edo->GetKey() == key) {
        rows.push_back(row);
        break;
      }
    }
  return rows;
}

void TVPQEntReportQtyTable::LocateSelected(bool sideA, const std::vector<TVPQPickedEDO>& edos,
                                           bool append, const TVPQUIStateMemento& moduleState) {
  if (edos.empty()) return;
  const std::vector<std::int32_t> remembered = GetSelectedRows();
  // Axis grids picked along with the elements do not make the pick span element types.
  auto isAxis = [](const TVPQPickedEDO& e) {
    return e.EntTypeID == kAxisGrid || e.EntTypeID == kAuxAxis;
  };
  // The first pick that is not an axis sets the type the others must share. Types 74, 3, 3 are
  // accepted, while 74, 3, 5 brings the prompt. A pick of axes alone passes here and ends at the
  // "no row" prompt unless nothing else was found.
  const auto firstElement = std::find_if_not(edos.begin(), edos.end(), isAxis);
  if (firstElement != edos.end() && std::any_of(firstElement, edos.end(), [&](const auto& e) {
        return !isAxis(e) && e.EntTypeID != firstElement->EntTypeID;
      })) {
    base::ShowPrompt(kMsgCrossEntTypes);
    return;
  }
  std::string entType = FEntType;
  std::vector<std::string> keys;
  const TVPQEntTypeCompareReportQtys* typeGroup = nullptr;
  for (const auto& edo : edos) {
    if (edo.EntTypeID == kAxisGrid || edo.EntTypeID == kAuxAxis) continue;
    // The first hit is searched by type name through the provider; later ones are looked for
    // inside that type's group, which is enough as the picks share a type.
    const results::TVPQEDOCompareReportQtys* group =
        typeGroup ? FindEDOIn(*typeGroup, sideA, edo.EDOID)
                  : GetProvider().FindEDOGroup(sideA, edo.EntTypeName, edo.EDOID);
    // A drawn element counts only with its full chain of element, floor and type, because the type
    // is read from the top of it.
    if (!group || !group->Owner || !group->Owner->Owner || !group->Owner->Owner->Owner) continue;
    typeGroup = group->Owner->Owner->Owner;
    entType = typeGroup->GetEntTypeName();
    keys.push_back(group->GetKey());
  }
  TGridUpdate update(FGrid);
  // The memento is taken before the type changes, so it holds the rows and the type the user is
  // about to leave.
  NewMemento(moduleState);
  const bool switched = entType != FEntType;
  if (switched) ChangeToEntType(entType);
  std::vector<std::int32_t> rows = FindRowsByEdoKeys(keys);
  if (rows.empty()) {
    base::ShowPrompt(kMsgLocateNoRow);
    return;
  }
  // Remembered row numbers belong to the type they were read from, so after a switch they are not
  // merged even when append is asked for.
  if (switched || !append) {
    FGrid.Selections().Clear();
  } else {
    rows.insert(rows.end(), remembered.begin(), remembered.end());
    // Remembered and new rows may overlap. Sorting puts equal numbers side by side, which unique
    // needs: 5, 9 and 5 become 5, 9.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    FGrid.Selections().Clear();
  }
  SelectRows(rows);
  SyncModelSelection(rows);
}

void TVPQEntReportQtyTable::BackFromLocate() {
  TVPQUIStateMemento* last = FCaretaker.GetLast();
  // Without remembered rows there is nowhere to return to, and the history is emptied, which also
  // disables the action.
  if (!last || last->RowKeys.empty()) {
    FCaretaker.Clear();
    return;
  }
  const TVPQUIStateMemento memento = *last;
  // The quantity kind is restored before the type, because the switch rebuilds the tree in which
  // the type is then looked up.
  if (memento.BillQuantities != FBill) {
    if (memento.BillQuantities)
      ShowBillQuantities();
    else
      ShowNormQuantities();
    if (FHooks.SetQtyChoice) FHooks.SetQtyChoice(memento.BillQuantities ? 0 : 1);
  }
  if (memento.EntTypeName != FEntType) ChangeToEntType(memento.EntTypeName);
  FGrid.Selections().Clear();
  const TProvider& provider = GetProvider();
  std::vector<std::int32_t> rows;
  for (const auto& pair : memento.RowKeys) {
    if (pair.size() < 2) continue;
    const TVPQGridLevel level = ReportLevelOfName(pair[0]);
    if (level == TVPQGridLevel::glNone) continue;
    for (std::int32_t row = provider.GetFixedRowCount(); row < provider.GetRowCount(); ++row)
      if (provider.GetRowLevel(row) == level &&
          (level == TVPQGridLevel::glEntType || base::SameText(provider.GetRowKey(row), pair[1]))) {
        rows.push_back(row);
        break;
      }
  }
  SyncModelSelection(rows);
  if (!rows.empty())
    SelectRows(rows);
  else
    base::ShowPrompt(kMsgLocateFiltered);
  if (FHooks.RestoreState) FHooks.RestoreState(memento);
  // The whole history goes, so a return is a single step, however many locates came before it.
  FCaretaker.Clear();
}

// ---- the grid's cell source ----

std::string TVPQEntReportQtyTable::QueryCellValue(std::int32_t col, std::int32_t row) {
  const TProvider& provider = GetProvider();
  if (!provider.IsBuilt()) return {};
  if (col == 0) {
    const std::int32_t fixed = provider.GetFixedRowCount();
    if (row < fixed) return provider.GetCellText(row, col);  // the title "序号"
    if (!provider.GetEntTypeGroup() || provider.GetEntTypeGroup()->GetRowCount() < 1) return {};
    // Data rows are numbered from 1: with three fixed rows, row 3 shows "1".
    return std::to_string(row - fixed + 1);
  }
  std::string text = provider.GetCellText(row, col);
  if ((col == 1 || col == 2) && provider.GetRowLevel(row) == TVPQGridLevel::glEDO) {
    const auto* edo = static_cast<const results::TVPQEDOCompareReportQtys*>(provider.GetRowObject(row));
    const auto* first = edo->GetFirstRecord();
    const auto* element = edo->Owner ? edo->Owner->GetFirstRecord() : nullptr;
    // When the parent element stands for several elements on this side, the drawn element's own
    // element name is put in front so the rows can be told apart. Element types 4 to 9 keep the
    // plain text. Column 1 shows side A and column 2 side B.
    if (first && element && !(first->Rec.ElementTypeID >= 4 && first->Rec.ElementTypeID <= 9)) {
      const std::string& ids = col == 1 ? element->Rec.ElementIDA : element->Rec.ElementIDB;
      if (VPQCommon::HasSeveralIDs(ids))
        text = (col == 1 ? first->Rec.ElementNameA : first->Rec.ElementNameB) + " " + text;
    }
  }
  return text;
}

void TVPQEntReportQtyTable::QueryCellAttribute(std::int32_t col, std::int32_t row,
                                               grids::TCellAttributes, grids::TCellAttrInfo& info) {
  const TProvider& provider = GetProvider();
  if (!provider.IsBuilt() || !FSelected.IsType()) return;
  const std::int32_t fixed = provider.GetFixedRowCount(), colCount = provider.GetColCount();
  const std::int32_t subHeader = fixed - 2, filterRow = fixed - 1;
  if (row == subHeader && col >= 4) {
    if (auto* sorts = GetSortParams()) {
      // Quantities start at column 4 with five columns each, so 6, 11 and so on are differences
      // and 7, 12 and so on amplitudes.
      const bool diffCol = (col - 3) % 5 == 3, ampCol = (col - 3) % 5 == 4;
      if (diffCol || ampCol) {
        const auto& sort = diffCol ? sorts->DiffSort : sorts->AmpSort;
        const std::int32_t sortCol = provider.GetQtyColumn(sort.QtyCode);
        int glyph = 2;
        // Glyph 2, no sort, stays unless this very column is the sorted one; then the sort kind, 0
        // or 1, picks the ascending or descending image.
        if (sortCol >= 0 && col == sortCol + (diffCol ? 2 : 3)) glyph = sort.SortKind;
        info.ImageKind = 1;
        info.ImageIndex = glyph == 0 ? kImageAscSort : glyph == 1 ? kImageDecSort : kImageNoSort;
      }
    }
  }
  if (row == filterRow) {
    info.BackColor = grids::kClBtnFace;
    info.Layout = 1;
    info.Layout2 = 2;
  }
  if (row >= fixed) {
    const bool room = FLastTreeText == "房间";
    if (VPQEditText::IsEditableQtyCol(col, FGrid)) {
      if (room || provider.GetRowLevel(row) == TVPQGridLevel::glEDO)
        info.BackColor = grids::kClBtnFace;
      else if (provider.GetCellText(row, col) != provider.GetCellText(row, col - 4))
        info.FontColor = kConfirmFontColor;
    }
    if (col == colCount - 1) {
      if (!provider.GetCellText(row, col).empty()) {
        info.CellKind = grids::kCellImage;
        info.ImageKind = 2;
        info.ImageIndex = kImageAttach;
      } else {
        info.CellKind = grids::kCellText;
      }
    }
    // The selection colours the leading columns and the five columns of the current quantity, and
    // leaves the row's other quantities as they are.
    if (IsSelectedRow(row) && (col < 4 || (FQtyCol >= 0 && col >= FQtyCol && col <= FQtyCol + 4)))
      info.BackColor = kSelectedColor;
  }
  if (row <= 1) info.MergeId = provider.GetCellMergeID(row, col);
  // Comes last on purpose: a mark colour replaces both the grey and the selection colour set
  // above.
  if (auto color = VPQMarkColor::PaintColor(provider.GetCellColor(row, col)))
    info.BackColor = *color;
}

grids::TEditStyle TVPQEntReportQtyTable::QueryEditStyle(std::int32_t col, std::int32_t row) {
  const TProvider& provider = GetProvider();
  const std::int32_t fixed = provider.GetFixedRowCount(), colCount = provider.GetColCount();
  const bool dataRow = row >= fixed && provider.IsBuilt();
  if (dataRow && col == colCount - 2) return grids::TEditStyle::esEllipsis;
  if (dataRow && col == colCount - 1) return grids::TEditStyle::esButton;
  if (row == fixed - 1 && col == 3) return grids::TEditStyle::esPickList;
  // Drawn elements and the room type fall through to no editor, which IsReadOnlyCell reports as
  // read-only. The grey background in QueryCellAttribute follows the same rule and has to change
  // with it.
  if (dataRow && VPQEditText::IsEditableQtyCol(col, FGrid) &&
      provider.GetRowLevel(row) != TVPQGridLevel::glEDO && FLastTreeText != "房间")
    return grids::TEditStyle::esSimple;
  // The filter row offers buttons just for the current quantity: one starting at column 4 gets
  // them in columns 6 and 7.
  if (row == fixed - 1 && FQtyCol >= 0 && (col == FQtyCol + 2 || col == FQtyCol + 3))
    return grids::TEditStyle::esButton;
  return grids::TEditStyle::esNone;
}

bool TVPQEntReportQtyTable::IsReadOnlyCell(std::int32_t col, std::int32_t row) {
  return QueryEditStyle(col, row) == grids::TEditStyle::esNone;
}

std::int32_t TVPQEntReportQtyTable::QueryRowLevel(std::int32_t row) {
  return GetProvider().IsBuilt() ? GridLevel(row) : 0;
}

void TVPQEntReportQtyTable::GetDropDownList(std::int32_t col, std::int32_t row,
                                            std::vector<std::string>& items,
                                            std::int32_t& dropDownRows) {
  // Leaves the list untouched for cells other than the reason filter, the one cell that has a pick
  // list.
  if (col != 3 || row != GetProvider().GetFixedRowCount() - 1) return;
  items = ReasonFilterItems();
  dropDownRows = static_cast<std::int32_t>(items.size());
}

void TVPQEntReportQtyTable::DropDownListSelected(std::int32_t col, std::int32_t row,
                                                 const std::string& item) {
  if (col == 3 && row == GetProvider().GetFixedRowCount() - 1)
    RunCommand([&] { SetReasonFilter(item); });
}

void TVPQEntReportQtyTable::EditButtonClick(std::int32_t col, std::int32_t row) {
  RunCommand([&] { ButtonClicked(col, row); });
}

void TVPQEntReportQtyTable::ButtonClicked(std::int32_t col, std::int32_t row) {
  TProvider& provider = GetProvider();
  const std::int32_t colCount = provider.GetColCount();
  if (col == colCount - 2 && row >= provider.GetFixedRowCount()) {
    std::string text = FGrid.EditorText();
    if (FHooks.EditMemo && FHooks.EditMemo(text)) {
      // The new text goes back into the editor and is stored when the editor closes. The flag
      // tells QueryEditHide to store it even if the grid does not count this as typing.
      if (text != FGrid.EditorText()) FRemarkEdited = true;
      FGrid.SetEditorText(text);
    }
    return;
  }
  if (col == colCount - 1 && row >= provider.GetFixedRowCount()) {
    // The open editor is dropped before the attachment dialog, and the value is then written
    // directly and not by way of QueryEditHide.
    if (auto* core = dynamic_cast<grids::TGridControlCore*>(&FGrid)) core->CancelEditor();
    std::string reference;
    VisitRowGroup(provider, row, [&](auto& group) {
      if (auto* first = group.GetFirstRecord()) reference = first->Attachment;
    });
    const std::string before = reference;
    if (FHooks.EditAttachment) FHooks.EditAttachment(reference);
    // An unchanged reference is not written, so closing the dialog without a choice changes
    // nothing in the store.
    if (reference != before) FEditText.SetConfirmValue(col, row, FGrid, provider, reference);
    FGrid.Repaint();
    return;
  }
  if (row == provider.GetFixedRowCount() - 1 && FQtyCol >= 0) {
    TGridUpdate update(FGrid);
    // Mode 0 filters by difference and mode 1 by amplitude, matching the column whose button was
    // pressed.
    if (col == FQtyCol + 2) ShowQtyFilter(0);
    if (col == FQtyCol + 3) ShowQtyFilter(1);
  }
}

bool TVPQEntReportQtyTable::QueryEditHide(std::int32_t col, std::int32_t row,
                                          std::string& editText) {
  TProvider& provider = GetProvider();
  // Earlier pending changes are logged first, so the entry made below holds this edit alone.
  FContext.Store.LogPendingQuietly();
  // Must be read before SetConfirmValue, which writes the new value into the provider's cells.
  const std::string old = VPQCommon::ShortenText(provider.GetCellText(row, col));
  if (FGrid.EditorModified() || FRemarkEdited)
    FEditText.SetConfirmValue(col, row, FGrid, provider, editText);
  FRemarkEdited = false;
  const bool remark = col == FGrid.ColCount() - 2;
  const bool qty = VPQEditText::IsEditableQtyCol(col, FGrid);
  if (remark || qty) {
    std::string now = editText;
    if (qty) {
      // The log shows the evaluated number and not the typed expression. For an emptied cell it
      // shows the value four columns to the left, so column 8 takes the text of column 4.
      now = VPQEditText::EvalNumberText(editText);
      if (editText.empty()) now = provider.GetCellText(row, col - 4);
    }
    FContext.Store.LogChange(remark ? "备注" : "审定值", old, VPQCommon::ShortenText(now));
  }
  FGrid.Repaint();
  return true;
}

std::int32_t TVPQEntReportQtyTable::FindCurrentQtyCol() {
  // Cleared first, so a column outside the quantities leaves no quantity behind; ShowQtyFilter
  // tests for the empty name.
  FQtyID = -1;
  FQtyName.clear();
  FQtyCode.clear();
  const TProvider& provider = GetProvider();
  const auto* group = provider.GetEntTypeGroup();
  if (!group || !provider.IsBuilt()) return -1;
  const std::int32_t col = FGrid.Col();
  for (const auto* record : group->GetSortedRecords()) {
    const std::int32_t first = provider.GetQtyColumn(record->Rec.QtyKey);
    // Columns from the quantity's first to its fifth belong to it: with a quantity starting at 9,
    // the cursor in 11 gives 9.
    if (first >= 0 && col >= first && col <= first + 4) {
      FQtyID = record->Rec.QtyID;
      FQtyName = record->Rec.QtyName;
      FQtyCode = record->Rec.QtyKey;
      return first;
    }
  }
  return -1;
}

void TVPQEntReportQtyTable::CurrentMoved(const grids::TGridCoord&, const grids::TGridCoord&,
                                         grids::TMoveReason) {
  // The quantity column comes first, because the repaint in SyncModelSelection colours the
  // selected cells by it.
  FQtyCol = FindCurrentQtyCol();
  SyncModelSelection(GetSelectedRows());
  RefreshSum();
}

bool TVPQEntReportQtyTable::MouseDown(grids::TMouseButton button, grids::TShiftState, std::int32_t,
                                      std::int32_t, std::int32_t col, std::int32_t row) {
  if (button != grids::TMouseButton::mbLeft || col < 0 || row < 0) return false;
  const std::int32_t fixed = GetProvider().GetFixedRowCount();
  const std::int32_t subHeader = fixed - 2, filterRow = fixed - 1;
  const bool sortHeader = col >= 4 && ((col - 3) % 5 == 3 || (col - 3) % 5 == 4) &&
                          (row == subHeader || row == filterRow);
  if (row < filterRow && !sortHeader) return false;
  // Focus moves to the clicked header first, as the code below reads the grid's current cell and
  // quantity and not the click position.
  if (row == subHeader) FGrid.FocusCell(col, row, grids::TMoveReason::mrMouse);
  if (FGrid.Row() != subHeader || FQtyCol < 0) return false;
  auto* sorts = GetSortParams();
  if (!sorts) return false;
  TGridUpdate update(FGrid);
  RunCommand([&] {
    // The argument is true when this kind's stored sort is ascending (0), so repeated clicks on a
    // header change the direction.
    if (FGrid.Col() == FQtyCol + 2) SortDiff(sorts->DiffSort.SortKind == 0);
    if (FGrid.Col() == FQtyCol + 3) SortAmp(sorts->AmpSort.SortKind == 0);
  });
  return true;
}

bool TVPQEntReportQtyTable::MouseUp(grids::TMouseButton, grids::TShiftState, std::int32_t,
                                    std::int32_t, std::int32_t, std::int32_t row) {
  const std::int32_t fixed = GetProvider().GetFixedRowCount();
  if (row > fixed) {
    if (FGrid.Row() >= fixed) SyncModelSelection(GetSelectedRows());
    RefreshSum();
  }
  return false;
}

bool TVPQEntReportQtyTable::DblClick(std::int32_t col, std::int32_t row) {
  if (row < GetProvider().GetFixedRowCount() || FGrid.Selections().Count() == 0) return false;
  // The toggled row is the top of the first selected range and not the clicked one. The range must
  // begin in column 1 or 2, so a double click among the quantities does not fold rows.
  const auto& rect = FGrid.Selections().Item(0).Rect;
  if (rect.Left != 1 && rect.Left != 2) return false;
  (void)col;
  FGrid.SetRowExpanded(rect.Top, !FGrid.RowExpanded(rect.Top));
  return true;
}

}  // namespace vpq
