/*
 * Offers the report quantities of the element types met in a comparison as a three-level check
 * tree, and stores the ticks back into the model. The constructor runs Build, which reads the
 * group and type tables, and AddQtys, which gives each quantity its first state. From then on the
 * tree holds the state, while FData tells for each node whether it is a group, a type or a
 * quantity. The bulk edits change states there and set FChanged, without which Submit writes
 * nothing. FMode picks the column and the nested table for both reading and writing.
 */
#include "ui/results/select_qty.h"

#include <algorithm>
#include <optional>
#include <set>

#include "base/str_utils.h"
#include "compare/report_rules.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"

namespace vpq {

namespace {

// Both arrays are indexed by the mode, so their entries must stay in the same order: mode 1 reads
// "Checked" on the type row and "Qty" below it.
constexpr const char* kTypeFlags[] = {"Visible", "Checked", "VisibleFlag"};
constexpr const char* kNestedTables[] = {"SumQty", "Qty", "ReportQty"};
constexpr char kDatabase[] = "VPQ";
constexpr char kRoomType[] = "房间";

// Types unused by the model or the takeoff program, and type 99, are never offered.
bool IsOfferedType(const zeb::IZEBRecord& row) {
  return row.GetAsInteger("ModelUsedFlag") != 2 && row.GetAsBoolean("MXTUsedFlag") &&
         row.GetAsInteger("ElementTypeID") != 99;
}

bool IsOfferedGroup(std::int32_t id) {
  return id != 0 && id != 12 && id != 13;
}

std::vector<std::shared_ptr<zeb::IZEBRecord>> Records(const zeb::IZEBRecordList& list) {
  std::vector<std::shared_ptr<zeb::IZEBRecord>> rows;
  for (int i = 0; i < list.Count(); ++i) rows.push_back(list.Item(i));
  return rows;
}

}  // namespace

// The mode is clamped because it indexes the arrays above: 5 becomes 2 and -1 becomes 0. Build
// runs in the body, when every member it uses has been set up.
TVPQSelectQty::TVPQSelectQty(std::shared_ptr<zeb::IZEBModel> model,
                             std::shared_ptr<zeb::IZEBModel> defaults, TVPQEntTypeQtyList types,
                             int mode, bool firstEntry, std::int32_t qtyId,
                             const std::string& entTypeName)
    : FModel(std::move(model)),
      FDefaults(std::move(defaults)),
      FTypes(std::move(types)),
      FMode(std::clamp(mode, 0, 2)),
      FFirstEntry(firstEntry),
      FQtyID(qtyId) {
  Build(entTypeName);
}

std::vector<std::shared_ptr<zeb::IZEBRecord>> TVPQSelectQty::TypeRows() const {
  auto table = FModel->FindTable(kDatabase, "ElementTypeDict");
  if (!table) return {};
  return Records(*table->Select([](zeb::IZEBRecord& row) { return IsOfferedType(row); }));
}

void TVPQSelectQty::Build(const std::string& entTypeName) {
  using orva::TORVATreeNode;
  auto groups = FModel->FindTable(kDatabase, "ElementGroup");
  auto details = FModel->FindTable(kDatabase, "ElementGroupDetail");
  const auto typeRows = TypeRows();
  // Types with no entry here get a node at first and lose it again in the bottom-up pass below.
  std::set<std::string> present;
  for (const auto& type : FTypes) present.insert(type.TypeName);

  FTree.BeginUpdate();
  // Nodes go in ascending order of their ids, the order the tree is sorted in.
  std::vector<std::pair<std::int32_t, std::string>> groupList;
  // Both tables are needed; if either is missing the list stays empty and so does the tree.
  if (groups && details)
    for (int i = 0; i < groups->Count(); ++i) {
      auto group = groups->Item(i);
      const std::int32_t id = group->GetAsInteger("ElementGroupID");
      if (IsOfferedGroup(id)) groupList.emplace_back(id, group->GetAsString("Description"));
    }
  std::stable_sort(groupList.begin(), groupList.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [groupId, groupName] : groupList) {
    TORVATreeNode* groupNode = FTree.AddRoot(groupName);
    FData[groupNode] = {ENodeKind::Group, groupId, {}};
    std::vector<std::int32_t> typeIds;
    // The whole detail table is scanned for each group, so a type listed under two groups gets a
    // node under both.
    for (int i = 0; i < details->Count(); ++i) {
      auto detail = details->Item(i);
      if (detail->GetAsInteger("ElementGroupID") == groupId)
        typeIds.push_back(detail->GetAsInteger("ElementTypeID"));
    }
    std::stable_sort(typeIds.begin(), typeIds.end());
    for (std::int32_t typeId : typeIds) {
      auto row = std::find_if(typeRows.begin(), typeRows.end(), [&](const auto& r) {
        return r->GetAsInteger("ElementTypeID") == typeId;
      });
      if (row == typeRows.end()) continue;
      // Mode 1 offers every type whatever the quantity id; the other modes drop types to which
      // FQtyID does not apply.
      if (FMode != 1 && !VPQCommon::QtyAppliesToEntType(typeId, FQtyID)) continue;
      TORVATreeNode* typeNode = groupNode->AddChild((*row)->GetAsString("Description"));
      // State 1 is checked and 0 unchecked. This is the type's own stored flag; the pass below
      // derives the state again for the types that stay.
      typeNode->StateIndex = (*row)->GetAsBoolean(kTypeFlags[FMode]) ? 1 : 0;
      FData[typeNode] = {ENodeKind::Type, typeId, {}};
      auto type = std::find_if(FTypes.begin(), FTypes.end(),
                               [&](const auto& t) { return t.TypeName == typeNode->Text; });
      if (type != FTypes.end()) AddQtys(*typeNode, **row, *type);
    }
  }

  const auto nodes = FTree.Nodes();
  // Walks backwards so that types are settled before the group above them. The node list is a
  // copy, so deleting from the tree does not disturb the loop, and a group is derived only from
  // the types that are left.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    TORVATreeNode* node = *it;
    const ENodeKind kind = FData.at(node).Kind;
    if (kind == ENodeKind::Qty) continue;
    if (kind == ENodeKind::Type && !present.count(node->Text)) {
      FTree.Delete(node);
      continue;
    }
    orva::ORVATreeUtils::DeriveCheckState(*node);
  }
  if (FFirstEntry)
    for (TORVATreeNode* node : FTree.Nodes())
      if (FData.at(node).Kind == ENodeKind::Type && node->HasChildren() && node->StateIndex == 0) {
        // On the first entry a type with nothing checked gets its first quantity checked, so no
        // type with quantities starts out empty. Type and group take state 2, which Submit stores
        // as true for the type.
        node->Item(0)->StateIndex = 1;
        node->StateIndex = 2;
        node->Parent()->StateIndex = 2;
      }
  orva::ORVATreeUtils::PruneToLevel(FTree, 1);
  // The first node with that name wins when the type stands under several groups; with no match
  // the selection is left as it is.
  for (TORVATreeNode* node : FTree.Nodes())
    if (FData.at(node).Kind == ENodeKind::Type && node->Text == entTypeName) {
      FTree.Select(node);
      FTree.SetTopItem(node);
      break;
    }
  FTree.EndUpdate();
}

// A quantity takes its state from the stored choice, then from the default table, and is unchecked
// when neither has a row.
void TVPQSelectQty::AddQtys(orva::TORVATreeNode& typeNode, const zeb::IZEBRecord& typeRow,
                            const TVPQEntTypeQtys& type) {
  // This type gets no quantity nodes, so only the flag on its type row is kept for it.
  if (type.TypeName == kRoomType) return;
  std::vector<std::shared_ptr<zeb::IZEBRecord>> stored;
  // Without the nested table nothing counts as stored, and every quantity falls through to its
  // default.
  if (FModel->FindTable(kDatabase, kNestedTables[FMode]))
    stored = Records(*typeRow.Detail(std::string(kDatabase) + "." + kNestedTables[FMode]));
  for (const TVPQQtyChoice& qty : type.Qtys) {
    if (VPQCommon::IsExcludedReportQty(type.TypeName, qty.QtyName, FQtyID)) continue;
    orva::TORVATreeNode* node = typeNode.AddChild(qty.QtyName);
    FData[node] = {ENodeKind::Qty, 0, qty.QtyCode};
    // Stored rows are matched by the quantity's name, the value Submit writes to "Description";
    // the code serves only for the default lookup.
    auto choice = std::find_if(stored.begin(), stored.end(), [&](const auto& row) {
      return base::SameText(row->GetAsString("Description"), qty.QtyName);
    });
    if (choice != stored.end()) {
      node->StateIndex = (*choice)->GetAsBoolean("Checked") ? 1 : 0;
      continue;
    }
    // A default of false and no default at all both leave the box empty, but only the second sets
    // FChanged, so Submit then writes even if the user touched nothing.
    const std::optional<bool> isDefault = DefaultChoice(type.TypeName, qty.QtyCode);
    node->StateIndex = isDefault.value_or(false) ? 1 : 0;
    // A quantity without any choice is written back on OK.
    if (!isDefault) FChanged = true;
  }
}

// Searches the table row by row for an exact match of both keys, and the first match decides.
// Callers depend on an empty result being distinct from false.
std::optional<bool> TVPQSelectQty::DefaultChoice(const std::string& typeName,
                                                 const std::string& code) const {
  if (!FDefaults) return std::nullopt;
  auto table = FDefaults->FindTable("DB", "DefaultReportQtyDict");
  if (!table) return std::nullopt;
  for (int i = 0; i < table->Count(); ++i) {
    auto row = table->Item(i);
    if (row->GetAsString("EntTypeDescription") == typeName && row->GetAsString("Code") == code)
      return row->GetAsBoolean("IsDefault");
  }
  return std::nullopt;
}

// Goes from the last node to the first so that a group is derived from types that are already up
// to date. Call it after setting quantity states directly.
void TVPQSelectQty::DeriveParents() {
  const auto nodes = FTree.Nodes();
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
    if (FData.at(*it).Kind != ENodeKind::Qty) orva::ORVATreeUtils::DeriveCheckState(**it);
}

void TVPQSelectQty::SelectAll() {
  orva::ORVATreeUtils::SetAllCheckStates(FTree, 1);
  FChanged = true;
}

void TVPQSelectQty::UnSelectAll() {
  orva::ORVATreeUtils::SetAllCheckStates(FTree, 0);
  FChanged = true;
}

// Ignores stored choices: every quantity goes to its default, or to unchecked where the table has
// no row for it.
void TVPQSelectQty::SetDefault() {
  for (orva::TORVATreeNode* node : FTree.Nodes())
    if (FData.at(node).Kind == ENodeKind::Qty)
      node->StateIndex =
          DefaultChoice(node->Parent()->Text, FData.at(node).Code).value_or(false) ? 1 : 0;
  DeriveParents();
  FChanged = true;
}

bool TVPQSelectQty::CanSelSameName() const {
  // The null test must come first, because FData.at throws for a key it does not hold.
  return FTree.Selected() != nullptr && FData.at(FTree.Selected()).Kind == ENodeKind::Qty;
}

void TVPQSelectQty::SelSameName(bool checked) {
  if (!CanSelSameName()) return;
  const std::string name = FTree.Selected()->Text;
  // Covers the quantities of all types in the tree, the selected node included.
  for (orva::TORVATreeNode* node : FTree.Nodes())
    if (FData.at(node).Kind == ENodeKind::Qty && base::SameText(node->Text, name))
      node->StateIndex = checked ? 1 : 0;
  DeriveParents();
  FChanged = true;
}

void TVPQSelectQty::ResetChoices(zeb::IZEBModel& model, int mode) {
  // A mode outside 0 to 2 is ignored here, not clamped as in the constructor, so it cannot empty
  // the table of another mode.
  if (mode < 0 || mode > 2) return;
  if (auto nested = model.FindTable(kDatabase, kNestedTables[mode])) nested->DeleteAll();
}

bool TVPQSelectQty::Submit(const std::function<void()>& setModified) {
  if (!FChanged) return false;
  // From here on the destructor reports the change on every way out. Call must not throw, since a
  // destructor is noexcept by default and the program would end.
  struct TMarkModified {
    const std::function<void()>& Call;
    ~TMarkModified() {
      if (Call) Call();
    }
  } markModified{setModified};  // also when writing fails part way

  auto nested = FModel->FindTable(kDatabase, kNestedTables[FMode]);
  const auto typeRows = TypeRows();
  auto rowOf = [&](std::int32_t typeId) -> std::shared_ptr<zeb::IZEBRecord> {
    for (const auto& row : typeRows)
      if (row->GetAsInteger("ElementTypeID") == typeId) return row;
    return nullptr;
  };
  const auto nodes = FTree.Nodes();
  // Only the types shown here are rewritten: the choices of types absent from this
  // comparison stay for the next one.
  if (nested)
    for (orva::TORVATreeNode* node : nodes)
      if (FData.at(node).Kind == ENodeKind::Type)
        if (auto row = rowOf(FData.at(node).Id))
          nested->DeleteRecords(*row->Detail(std::string(kDatabase) + "." + kNestedTables[FMode]));
  // Quantities are written last to first, so stored rows run against the tree order. This does no
  // harm, since AddQtys finds them by name.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    orva::TORVATreeNode* node = *it;
    const TNodeData& data = FData.at(node);
    if (data.Kind == ENodeKind::Qty && nested) {
      auto row = rowOf(FData.at(node->Parent()).Id);
      if (!row) continue;
      auto choice = nested->NewRecord();
      // The link is the ID of the type's record, not its ElementTypeID, which is only used to find
      // that record.
      choice->Field("ElementTypeDictID")->SetAsInteger(row->ID());
      choice->Field("Description")->SetAsString(node->Text);
      choice->Field("Checked")->SetAsBoolean(node->StateIndex == 1);
      nested->Append(choice);
    } else if (data.Kind == ENodeKind::Type) {
      // Any state other than 0 is stored as true, so a partly checked type (2) keeps its flag,
      // whereas a quantity counts only with state 1.
      if (auto row = rowOf(data.Id))
        row->Field(kTypeFlags[FMode])->SetAsBoolean(node->StateIndex != 0);
    }
  }
  return true;
}

}  // namespace vpq
