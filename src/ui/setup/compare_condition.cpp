/*
 * Applies the rules of the compare-condition pages directly to model records: the NeedCompare
 * ticks, the visibility of project-information rows and the type tree of the property page. The
 * tick routines only write fields; RunLoggedChange wraps a change to have it logged, and
 * SetUndoRedoCaptions captions and logs a command the caller already holds. LoadProjInfoConditions
 * applies the bid-mode rule, then the schema rule, and drops the pending command unless one was
 * there before. The date and time routines expand separators from the settings passed to them.
 */
#include "ui/setup/compare_condition.h"

#include <algorithm>

#include "base/file_utils.h"
#include "base/str_utils.h"
#include "engine/command.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/xir_literal.h"
#include "framework/base_project.h"
#include "platform/command_log.h"
#include "platform/zeb_classes.h"

namespace setup {

namespace {

void SetAll(zeb::IZEBModel& model, const std::string& db, const std::string& table,
            const std::function<void(zeb::IZEBRecord&)>& set) {
  // An empty name is how callers leave out the second table.
  if (table.empty()) return;
  auto rows = model.FindTable(db, table);
  if (!rows) return;
  for (int i = 0; i < rows->Count(); ++i) set(*rows->Item(i));
}

// A missing field and a null both read as false, so callers can pass rows of tables that lack the
// column.
bool Flag(const zeb::IZEBRecord& row, const char* field) {
  return row.HasField(field) && !row.IsNull(field) && row.GetAsBoolean(field);
}

// Writes a visibility only when it changes, so that an open that changes nothing leaves the
// model without a pending change. Answers whether it wrote.
bool SetVisible(zeb::IZEBRecord& row, bool value) {
  // A null flag is written even when the value is false, because null is not the same stored state
  // as False.
  if (!row.IsNull(kFieldVisibleFlag) && row.GetAsBoolean(kFieldVisibleFlag) == value) return false;
  row.SetAsBoolean(kFieldVisibleFlag, value);
  return true;
}

}  // namespace

namespace TORVAPQComparePopMenu {

void SetNeedCompare(bool value, zeb::IZEBModel& model, const std::string& db,
                    const std::string& table, const std::string& secondTable) {
  for (const std::string* name : {&table, &secondTable})
    SetAll(model, db, *name,
           [value](zeb::IZEBRecord& row) { row.SetAsBoolean(kFieldNeedCompare, value); });
}

void SelectDefaults(zeb::IZEBModel& model, const std::string& db, const std::string& table,
                    const std::string& secondTable) {
  for (const std::string* name : {&table, &secondTable})
    SetAll(model, db, *name, [](zeb::IZEBRecord& row) {
      // Ticks are only added here; clearing the others is a separate SetNeedCompare(false) by the
      // caller.
      if (Flag(row, kFieldIsDefault)) row.SetAsBoolean(kFieldNeedCompare, true);
    });
}

void SetNeedCompareOfLists(bool value, const TRecords& list, const TRecords* second) {
  for (const TRecords* records : {second, &list})
    if (records != nullptr)
      for (const auto& row : *records) row->SetAsBoolean(kFieldNeedCompare, value);
}

// Unlike SelectDefaults this also clears ticks: a record whose IsDefault is false, null or absent
// ends with NeedCompare False.
void ResetNeedCompareOfLists(const TRecords& list, const TRecords* second) {
  for (const TRecords* records : {second, &list})
    if (records != nullptr)
      for (const auto& row : *records)
        row->SetAsBoolean(kFieldNeedCompare, Flag(*row, kFieldIsDefault));
}

}  // namespace TORVAPQComparePopMenu

namespace TORVAPQCompareTree {

TRecords ItemsOf(const zeb::IZEBRecord& group, const std::string& itemTable) {
  TRecords items;
  auto table = group.Table();
  auto db = table ? table->Database() : nullptr;
  auto rows = db ? db->TableByName(itemTable) : nullptr;
  if (!rows) return items;
  for (int i = 0; i < rows->Count(); ++i) {
    auto row = rows->Item(i);
    // The null test comes first, so an item without a group is not compared by number.
    if (!row->IsNull(kFieldPID) && row->GetAsInteger(kFieldPID) == group.ID()) items.push_back(row);
  }
  return items;
}

void SetGroupItems(bool current, const zeb::IZEBRecord& group, const std::string& itemTable) {
  for (const auto& item : ItemsOf(group, itemTable))
    item->SetAsBoolean(kFieldNeedCompare, !current);
}

void UpdateGroupFromItem(bool current, const std::function<void()>& setCheck,
                         const zeb::IZEBRecord& item, const std::string& itemTable) {
  // An item without a PID has no group; its own tick is still set below, and the group steps are
  // skipped.
  auto group = item.IsNull(kFieldPID) ? nullptr : item.Ref(kRefPID);
  if (current) {
    if (group) group->SetAsBoolean(kFieldNeedCompare, false);
    return;
  }
  // The item's tick must be stored before the scan below, which reads NeedCompare of this item
  // too. Left for later, the item would still read as unticked and the group would end unticked.
  if (setCheck) setCheck();
  if (!group) return;
  // The group is ticked first and unticked again at the first item found without a tick. With
  // items True, True, False it ends False; with three True it stays True.
  group->SetAsBoolean(kFieldNeedCompare, true);
  for (const auto& other : ItemsOf(*group, itemTable))
    if (!Flag(*other, kFieldNeedCompare)) {
      group->SetAsBoolean(kFieldNeedCompare, false);
      break;
    }
}

}  // namespace TORVAPQCompareTree

namespace ORVAPQCommon {

void SetUndoRedoCaptions(orva::IORVABaseProject& project,
                         const std::shared_ptr<zeb::IZEBCommand>& command) {
  if (!command) return;
  command->SetCaption(kCaptionUndoEdit);
  command->SetRemark(kCaptionRedoEdit);
  if (auto log = project.GetCommandLog()) log->AppendCommand(command);
}

const TFormatSettings& CommonFormatSettings() {
  // The short date spells its dashes out and holds no '/', so DateSeparator has no effect on it;
  // the time pattern does use TimeSeparator.
  static const TFormatSettings settings{'-', ':', "yyyy-mm-dd", "hh:mm:ss"};
  return settings;
}

void CopyFormatSettings(TFormatSettings& settings) {
  settings = CommonFormatSettings();
}

namespace {

// The format with its separator tokens replaced by the settings' characters.
std::string Expand(const std::string& format, const TFormatSettings& settings) {
  // Each separator goes in as quoted literal text. With the common settings hh:mm:ss becomes
  // hh":"mm":"ss, while yyyy-mm-dd passes unchanged. A separator of 0 leaves its token in the
  // format as it is.
  std::string text;
  for (char c : format) {
    if (c == '/' && settings.DateSeparator != 0)
      text += std::string("\"") + settings.DateSeparator + "\"";
    else if (c == ':' && settings.TimeSeparator != 0)
      text += std::string("\"") + settings.TimeSeparator + "\"";
    else
      text += c;
  }
  return text;
}

}  // namespace

std::string FormatShortDate(const TFormatSettings& settings, base::TDateTime value) {
  return base::FormatDateTime(Expand(settings.ShortDateFormat, settings), value);
}

std::string FormatLongTime(const TFormatSettings& settings, base::TDateTime value) {
  return base::FormatDateTime(Expand(settings.LongTimeFormat, settings), value);
}

}  // namespace ORVAPQCommon

void RunLoggedChange(orva::IORVABaseProject& project, const std::function<void()>& change) {
  // The object exists before change runs, so its destructor does the logging on a normal return
  // and while an exception unwinds.
  struct TLog {
    orva::IORVABaseProject& Project;
    ~TLog() {
      zeb::ZEBCommandLog::LogModelCommand(Project.GetModel(), Project.GetCommandLog(), "", "");
    }
  } log{project};
  change();
}

void ApplyBidModeVisibility(zeb::IZEBModel& model, std::int32_t bidMode) {
  const char* first = bidMode == 1 ? "NormCalcRule" : bidMode == 2 ? "BillCalcRule" : nullptr;
  const char* second = bidMode == 1 ? "NormDBID" : bidMode == 2 ? "BQDBID" : nullptr;
  if (first == nullptr) return;
  auto rows = model.FindTable("Business", kTableProjInfoConditions);
  // SetVisible reads the flag without testing for the field, so a table lacking the column has to
  // stop here.
  if (!rows || !rows->HasField(kFieldVisibleFlag)) return;
  // The filter takes both codes at once, and every matching row is hidden, not just the first.
  auto list = rows->Select("(Code = " + zeb::QuoteText(first) +
                           ") or (Code = " + zeb::QuoteText(second) + ")");
  for (int i = 0; list && i < list->Count(); ++i) SetVisible(*list->Item(i), false);
}

void ApplySchemaVisibility(zeb::IZEBModel& model, const zeb::IZEBModel& auditModel) {
  auto rows = model.FindTable("Business", kTableProjInfoConditions);
  auto info = auditModel.FindTable("Business", "ProjInfo");
  if (!rows || !info || !rows->HasField(kFieldVisibleFlag)) return;
  for (const char* name : {"FrozenEarthThickness", "WetEarthThickness"}) {
    auto field = info->Schema()->Fields().Find(name);
    if (!field) continue;
    auto row = rows->LocateByFilter("Code = " + zeb::QuoteText(name));
    if (!row) continue;
    auto defs = field->ExtPropDefs();
    auto attribute = defs ? defs->Find(kFieldVisibleFlag) : nullptr;
    // No attribute counts as visible, so this can show a row again as well as hide it: "true"
    // shows it, "False" hides it.
    SetVisible(*row, attribute == nullptr || base::SameText(attribute->GetValue(), "True"));
  }
}

void LoadProjInfoConditions(zeb::IZEBModel& model, const zeb::IZEBModel* auditModel,
                            std::int32_t bidMode) {
  // What the open changed is dropped from undo; a change pending from before stays pending.
  struct TDrop {
    // Pending is read when the object is built, before the first write below; read later it would
    // count the open's own changes as earlier work. If a change was already pending, nothing is
    // dropped, since taking the command would lose that change too.
    zeb::IZEBModel& Model;
    bool Pending;
    ~TDrop() {
      if (!Pending) Model.TakePendingCommand();
    }
  } drop{model, model.HasPendingChanges()};
  ApplyBidModeVisibility(model, bidMode);
  if (auditModel != nullptr) ApplySchemaVisibility(model, *auditModel);
}

// Joins three tables: ElementGroup gives the top nodes, ElementGroupDetail links group ids to type
// ids, and ElementTypeDict describes the types. If one of them is missing the tree is empty.
std::vector<TVPQTypeNode> BuildTypeTree(const zeb::IZEBModel& model) {
  std::vector<TVPQTypeNode> tree;
  auto groups = model.FindTable("VPQ", "ElementGroup");
  auto details = model.FindTable("VPQ", "ElementGroupDetail");
  auto types = model.FindTable("VPQ", "ElementTypeDict");
  if (!groups || !details || !types) return tree;
  // This test applies to types and sub-types alike, while the next one applies to types only, so a
  // sub-type is not held to the limit of 90 or to MXTUsedFlag.
  auto accepted = [](const zeb::IZEBRecord& type) {
    const std::int32_t id = type.GetAsInteger("ElementTypeID");
    return id != 74 && id != 75 && id != 77 && id != 78 && id != 79;
  };
  // A dictionary without the MXTUsedFlag column passes its types on this point; with the column, a
  // null flag counts as not used.
  auto used = [](const zeb::IZEBRecord& type) {
    return (!type.HasField("MXTUsedFlag") || Flag(type, "MXTUsedFlag")) &&
           type.GetAsInteger("ElementTypeID") < 90;
  };
  auto nodeOf = [](const zeb::IZEBRecord& type) {
    return TVPQTypeNode{type.GetAsString("Description"),
                        type.GetAsInteger("ElementTypeID"),
                        base::ExtractFileNameOnly(type.GetAsString("ImageFile")),
                        {}};
  };
  std::vector<std::shared_ptr<zeb::IZEBRecord>> ordered;
  for (int g = 0; g < groups->Count(); ++g) ordered.push_back(groups->Item(g));
  // The stable sort keeps table order between groups of equal id.
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
    return a->GetAsInteger("ElementGroupID") < b->GetAsInteger("ElementGroupID");
  });
  for (const auto& group : ordered) {
    const std::int32_t groupId = group->GetAsInteger("ElementGroupID");
    if (groupId == 0 || groupId == 12 || groupId == 13) continue;
    TVPQTypeNode node{group->GetAsString("Description"), groupId, "RegionIcon", {}};
    // The detail rows are scanned again for each group, so types keep the order of the detail
    // table, and a type linked to two groups appears under both.
    for (int d = 0; d < details->Count(); ++d) {
      auto detail = details->Item(d);
      if (detail->GetAsInteger("ElementGroupID") != groupId) continue;
      auto type =
          types->Locate("ElementTypeID", base::Variant(detail->GetAsInteger("ElementTypeID")));
      // A detail row naming a type the dictionary lacks is passed over.
      if (!type || !used(*type) || !accepted(*type)) continue;
      TVPQTypeNode child = nodeOf(*type);
      // Sub-types go one level deep: their own children are not read.
      if (type->HasChildren())
        if (auto subs = type->Children())
          for (int s = 0; s < subs->Count(); ++s)
            if (accepted(*subs->Item(s))) child.Children.push_back(nodeOf(*subs->Item(s)));
      node.Children.push_back(std::move(child));
    }
    // A group left without types is still added, as a node with no children.
    tree.push_back(std::move(node));
  }
  return tree;
}

bool IsConditionCellReadOnly(const std::string& fieldName) {
  return fieldName.empty() || !base::SameText(fieldName, kFieldNeedCompare);
}

}  // namespace setup
