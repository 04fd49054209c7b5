/*
 * Collects what a project upgrade changed and renders the part that goes onto the HTML page.
 * Setting and rule changes live in plain lists that the free functions admit, filter and sort. A
 * moved drawn object takes a longer path: RecordMove notes its old element, Complete later looks
 * up the new one, and Write has WriteRows turn the moves into section lines before the sections
 * are copied to the page. A section reaches the page only when it has lines and is marked used.
 * Publish saves whatever Write has put on the page, so Write has to run first.
 */
#include "projects/upgrade_project_log.h"

#include <algorithm>
#include <iterator>

#include "base/encoding.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/zeb_classes.h"
#include "projects/takeoff_project.h"

namespace mxt {

namespace {

// These rows span five columns, and their class names must match the style rules that WriteHeader
// puts on the page.
constexpr const char* kStartRow =
    "<tr class=\"StartRow\">\r\n<td colspan=5><b>部分分层构件升级记录</b></td>\r\n</tr>";
// The single %s takes all the joined entries of WriteRows, which therefore share one table cell.
constexpr const char* kLabelRow =
    "<tr class=\"LabelRow\">\r\n<td colspan=5>"
    "由于原工程部分图元的属性与对应构件属性不匹配，升级后图元与对应构件的属性自动匹配，"
    "请查看匹配结果：</td>\r\n</tr>\r\n<tr class=\"NormalRow\">\r\n<td colspan=5>\r\n%s</td></tr>";
constexpr const char* kSpacerRow =
    "<tr>\r\n<td colspan=5 style=\"font-size: 0pt\"><br></td>\r\n</tr>\r\n";
// Breaks the line between entries within that one cell; PageText adds the line ends between page
// lines.
constexpr const char* kLineEnd = "<br>\r\n";

// Type 85 lies between the two ranges and is not a unit type. RemoveWrongUnitParents in the
// upgrade steps tests the same ranges, so the two must change together.
bool IsUnitElementType(std::int32_t type) {
  return (type >= 81 && type <= 84) || (type >= 86 && type <= 89);
}

// Takes a null record or a field the table lacks and answers "", so the result of RowByID can be
// passed on without a check.
std::string TextOf(const zeb::IZEBRecord* record, const char* field) {
  if (!record || !record->HasField(field)) return {};
  return record->GetAsString(field);
}

// Follows a reference field by ID. The result is null when the field is missing or null, when the
// table is missing, or when ByID finds no row.
std::shared_ptr<zeb::IZEBRecord> RowByID(const zeb::IZEBModel& model, const char* table,
                                         const zeb::IZEBRecord& from, const char* field) {
  if (!from.HasField(field) || from.IsNull(field)) return nullptr;
  auto target = model.FindTable(table);
  return target ? target->ByID(from.GetAsInteger(field)) : nullptr;
}

// The descriptions of the floor of a drawn object and of that floor's region.
std::pair<std::string, std::string> FloorAndRegion(const zeb::IZEBModel& model,
                                                   const zeb::IZEBRecord& edo) {
  auto floor = RowByID(model, "Floor", edo, "FloorID");
  if (!floor) return {};
  // A floor names its region by an ID into the Element table, so the region text comes from an
  // element row. An unknown region leaves only the second text empty.
  auto region = RowByID(model, "Element", *floor, "RegionID");
  return {TextOf(floor.get(), "Description"), TextOf(region.get(), "Description")};
}

// The text of the field of that name in record 0 of the schema's table; "" when there is none.
std::string FirstLogRowText(const zeb::IZEBFieldSchema& schema) {
  // The schema leads back to the table it belongs to. That is how the same function reads the
  // project's value through Field and the template's value through Schema.
  const zeb::IZEBTableSchema* owner = schema.TableSchema();
  auto table = owner ? owner->Table() : nullptr;
  if (!table || table->Count() == 0 || !table->HasField(schema.Name())) return {};
  return table->Item(0)->GetAsString(schema.Name());
}

}  // namespace

std::string TMXTCalcSettingUpgradeItem::OldText() {
  // FOldItems is filled by IsChanged alone, so a list setting shows its item list here only after
  // IsChanged has run; AddSettingItem sees to that. Before that, or when the list is empty, the
  // stored value is shown.
  if (!FOldItems.empty()) return FOldItems;
  return Field ? FirstLogRowText(*Field) : std::string();
}

std::string TMXTCalcSettingUpgradeItem::DefaultText() {
  if (!Schema) return {};
  const std::string& fallback = Schema->Props().DefaultText;
  // The default is kept in its stored form while the user knows the displayed one. With a pick
  // item displayed as "A" and stored as "1", a default of "1" gives "A"; a default that matches no
  // item is returned as it stands.
  if (Schema->Props().LookupKind == 2) {
    for (const auto& [display, stored] : Schema->PickItems()) {
      if (stored == fallback) return display;
    }
  }
  return fallback;
}

std::string TMXTCalcSettingUpgradeItem::NewText() {
  if (!FNewItems.empty()) return FNewItems;
  return Schema ? FirstLogRowText(*Schema) : std::string();
}

bool TMXTCalcSettingUpgradeItem::IsChanged() {
  // Any kind other than 1 counts as changed without a comparison. For kind 1 both sides must be
  // pick lists (LookupKind 2), otherwise there is nothing to compare and the item is reported as
  // unchanged.
  if (Kind != 1) return true;
  if (!Field || !Schema || Field->Props().LookupKind != 2 || Schema->Props().LookupKind != 2) {
    return false;
  }
  // Besides feeding the comparison, both lists are kept because OldText and NewText show them from
  // now on.
  FOldItems = Field->Props().LookupList;
  FNewItems = Schema->Props().LookupList;
  return !base::SameText(FOldItems, FNewItems);
}

void AddSettingItem(TMXTCalcSettingItems& list, std::unique_ptr<TMXTCalcSettingUpgradeItem> item) {
  // IsChanged has to run before the item is stored, since it also fills the texts of a list
  // setting.
  if (!item || !item->IsChanged()) return;
  for (const auto& present : list) {
    // Kind and Field are not part of the key: a second item for the same setting is dropped even
    // if its message differs, and the first one stays.
    if (present->TableIndex == item->TableIndex && present->Norm == item->Norm &&
        present->Schema == item->Schema) {
      return;
    }
  }
  list.push_back(std::move(item));
}

void FilterByBidMode(TMXTCalcSettingItems& list, int bidMode) {
  if (bidMode != 1 && bidMode != 2) return;
  // Norm equal to dropNorm marks the items to erase: mode 1 erases those with Norm true, mode 2
  // those with Norm false.
  const bool dropNorm = bidMode == 1;
  std::erase_if(list, [&](const auto& item) { return item->Norm == dropNorm; });
}

void SortSettingItems(TMXTCalcSettingItems& list) {
  // The stable sort keeps settings of the same table in the order in which they were added.
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    if (a->Norm != b->Norm) return !a->Norm;
    return a->TableIndex < b->TableIndex;
  });
}

// Matches the rows of both nested tables by their key and compares positions. With project rows A,
// B, C and template rows B, A, C, B is found at 1 instead of 0 and A at 0 instead of 1, so both
// are named as changed and C is not. A template row inserted at the front is named as added and
// also shifts every row after it. Rows that only the project has are not reported.
void CompareFormboardPriority(TMXTCalcSettingItems& list, const zeb::IZEBDatabase& project,
                              const zeb::IZEBDatabase& templ) {
  constexpr const char* kTable = "MXTOtherCalcSetting";
  constexpr const char* kField = "FormboardPriority";
  constexpr const char* kKey = "ElementFormboardPriority";
  auto projectTable = project.TableByName(kTable);
  auto templTable = templ.TableByName(kTable);
  // The nested tables hang on record 0 of each side, so both tables need at least one row.
  if (!projectTable || !templTable || projectTable->Count() == 0 || templTable->Count() == 0) {
    return;
  }
  auto projectField = projectTable->Schema()->Fields().Find(kField);
  auto templField = templTable->Schema()->Fields().Find(kField);
  if (!projectField || !templField || projectField->Kind() != zeb::TZEBFieldKind::fkNestedTable ||
      templField->Kind() != zeb::TZEBFieldKind::fkNestedTable) {
    return;
  }
  if (auto visible = templField->ExtPropDefs()->Find("VisibleFlag");
      visible && base::SameText(base::Trim(visible->GetValue()), "False")) {
    return;
  }
  auto projectRows = projectTable->Item(0)->NestedTable(kField);
  auto templRows = templTable->Item(0)->NestedTable(kField);
  if (!templRows) return;
  std::vector<std::string> changed;
  std::vector<std::string> added;
  for (int i = 0; i < templRows->Count(); ++i) {
    auto row = templRows->Item(i);
    int found = -1;
    // A project without nested rows matches nothing, which makes every template row an added one.
    for (int j = 0; projectRows && j < projectRows->Count(); ++j) {
      if (!projectRows->Item(j)->Field(kKey)->DiffersFrom(row->GetValue(kKey))) {
        found = j;
        break;
      }
    }
    if (found < 0) {
      added.push_back(TextOf(row.get(), "Description"));
    } else if (found != i) {
      changed.push_back(TextOf(row.get(), "Description"));
    }
  }
  // The name of the template database decides whether the item belongs to the norm rules or to the
  // bill rules.
  const bool norm = base::SameText(templ.Name(), "NormCalcRule");
  const std::int32_t tableIndex = templ.TableIndexOf(kTable);
  auto join = [](const std::vector<std::string>& texts) {
    std::string text;
    for (const auto& t : texts) text += (text.empty() ? "" : "、") + t;
    return text;
  };
  if (!changed.empty()) {
    AddSettingItem(list, std::make_unique<TMXTCalcSettingFormboardUpgradeItem>(
                             projectField, templField, 1, norm, tableIndex,
                             join(changed) + "的模板优先级发生变化"));
  }
  if (!added.empty()) {
    AddSettingItem(list, std::make_unique<TMXTCalcSettingFormboardUpgradeItem>(
                             projectField, templField, 0, norm, tableIndex,
                             "增加了" + join(added) + "的模板优先级选项"));
  }
}

bool TMXTCalcRuleUpgradeItem::SubjectElementType(std::int32_t& typeId) const {
  // The second record stands in only when the first is null, not when the first lacks a subject
  // type. On a false result typeId keeps the value the caller gave it.
  const auto& rule = Records[0] ? Records[0] : Records[1];
  if (!rule || !rule->HasField("InternalQtyID") || rule->IsNull("InternalQtyID")) return false;
  // The dictionary is looked up in the model that owns the rule row, so a row without a table or
  // model has no subject type.
  auto table = rule->Table();
  auto model = table ? table->Model() : nullptr;
  auto internals = model ? model->FindTable("Business", "InternalQtyDict") : nullptr;
  auto internal = internals ? internals->ByID(rule->GetAsInteger("InternalQtyID")) : nullptr;
  if (!internal || !internal->HasField("SubjectElementTypeID") ||
      internal->IsNull("SubjectElementTypeID")) {
    return false;
  }
  typeId = internal->GetAsInteger("SubjectElementTypeID");
  return true;
}

void SortCalcRuleItems(TMXTCalcRuleItems& list) {
  struct TKey {
    bool Group;
    bool HasType;
    std::int32_t Type;
    std::uint8_t Order;
  };
  auto keyOf = [](const TMXTCalcRuleUpgradeItem& item) {
    TKey key{item.Group, false, 0, item.Order};
    key.HasType = item.SubjectElementType(key.Type);
    return key;
  };
  auto before = [](const TKey& a, const TKey& b) {
    // Type decides only between two items that both have one. Take A (type 5, order 1), B (no
    // type, order 2) and C (type 3, order 3): A precedes B and B precedes C by order, yet C
    // precedes A by type.
    if (a.Group != b.Group) return !a.Group;
    if (a.HasType && b.HasType && a.Type != b.Type) return a.Type < b.Type;
    return a.Order < b.Order;
  };
  // An item without a type compares by Order alone, which is no strict weak order over a
  // mixed list: an insertion sort gives a stable, well-defined result for any comparison.
  std::vector<std::pair<TKey, std::unique_ptr<TMXTCalcRuleUpgradeItem>>> sorted;
  for (auto& item : list) {
    // The key is taken once per item because it needs several table lookups, and before the item
    // is moved into the sorted list.
    TKey key = keyOf(*item);
    // The scan starts at the end and stops at the first entry the new key does not precede, so
    // equal items keep their order of arrival.
    auto at = sorted.end();
    while (at != sorted.begin() && before(key, std::prev(at)->first)) --at;
    sorted.insert(at, {key, std::move(item)});
  }
  list.clear();
  for (auto& [key, item] : sorted) list.push_back(std::move(item));
}

std::string ElementLogText(const zeb::IZEBRecord& element) {
  std::string text = base::Format("构件(%s)", {TextOf(&element, "Description")});
  // The text built so far is passed as an argument and not joined into the format string, so a
  // percent sign in a description stays plain text. An element W1 with no start elevation and an
  // end elevation of 3.6 gives "构件(W1)[起始标高(无)][终止标高(3.6)]".
  auto elevation = [&](const char* field, const char* label) {
    if (!element.HasField(field) || element.IsNull(field)) {
      text = base::Format("%s[" + std::string(label) + "(无)]", {text});
    } else {
      text = base::Format("%s[" + std::string(label) + "(%s)]", {text, element.GetAsString(field)});
    }
  };
  elevation("StartElev", "起始标高");
  elevation("EndElev", "终止标高");
  return text;
}

void TMXTNotCorrectFactualEntList::RecordMove(const zeb::IZEBRecord& edo,
                                              const zeb::IZEBRecord& oldElement,
                                              const zeb::IZEBRecord& newElement) {
  const std::int32_t type = oldElement.GetAsInteger("ElementTypeID");
  if (IsUnitElementType(type)) return;
  auto model = oldElement.Table() ? oldElement.Table()->Model() : nullptr;
  std::string typeDescription;
  if (model) {
    auto typeRow = RowByID(*model, "ElementTypeDict", oldElement, "ElementTypeID");
    typeDescription = TextOf(typeRow.get(), "Description");
  }
  // Only this mode uses newElement. The item mode leaves the new side open, because later steps
  // may move the object again, and Complete reads the final state.
  if (LayerMode) {
    Lines.push_back(base::Format(
        "%s图元ID=%d的构件属性原来取%s，升级后取%s",
        {typeDescription, edo.ID(), ElementLogText(oldElement), ElementLogText(newElement)}));
    return;
  }
  TMXTNotCorrectFactualEntItem item;
  item.EDOID = edo.ID();
  item.ElementTypeID = type;
  item.ElementTypeDescription = typeDescription;
  // The floor and region are read from the drawn object as it stands now, so the move has to be
  // recorded before its floor changes.
  if (model) std::tie(item.FloorDescription, item.RegionDescription) = FloorAndRegion(*model, edo);
  item.OldElementID = oldElement.ID();
  item.OldElementDescription = TextOf(&oldElement, "Description");
  item.OldElementText = ElementLogText(oldElement);
  Items.push_back(std::move(item));
}

void TMXTNotCorrectFactualEntList::Complete(const zeb::IZEBModel& model) {
  if (!Enabled || LayerMode) return;
  auto edos = model.FindTable("ElementDrawObj");
  // Going from the back keeps the indexes of the items still to be visited valid when one is
  // erased.
  for (std::size_t i = Items.size(); i-- > 0;) {
    TMXTNotCorrectFactualEntItem& item = Items[i];
    auto edo = edos ? edos->ByID(item.EDOID) : nullptr;
    if (!edo) {
      Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    auto element = RowByID(model, "Element", *edo, "ElementID");
    // An object whose element cannot be found stays in the list with -1 and an empty description.
    item.NewElementID = element ? element->ID() : -1;
    item.NewElementDescription = TextOf(element.get(), "Description");
    std::tie(item.NewFloorDescription, item.NewRegionDescription) = FloorAndRegion(model, *edo);
    item.NewElementText =
        ShowRegion ? base::Format("%s %s %s", {item.NewRegionDescription, item.NewFloorDescription,
                                               item.NewElementDescription})
                   : base::Format("%s %s", {item.NewFloorDescription, item.NewElementDescription});
  }
}

void TMXTNotCorrectFactualEntList::WriteRows(TMXTUpgradeProjectLog& log, int section) {
  std::string joined;
  if (LayerMode) {
    if (Lines.empty()) return;
    for (const auto& line : Lines) joined += line + kLineEnd;
  } else {
    if (Items.empty()) return;
    // A copy is sorted, so Items keeps the order of recording.
    std::vector<TMXTNotCorrectFactualEntItem> sorted = Items;
    // Brings equal pairs of old and new element next to each other, which the grouping below
    // relies on because it merges neighbours only. The object ID comes last so that the IDs in a
    // group ascend.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
      if (a.ElementTypeID != b.ElementTypeID) return a.ElementTypeID < b.ElementTypeID;
      if (int order = base::CompareText(a.OldElementDescription, b.OldElementDescription))
        return order < 0;
      if (a.OldElementID != b.OldElementID) return a.OldElementID < b.OldElementID;
      if (a.NewElementID != b.NewElementID) return a.NewElementID < b.NewElementID;
      return a.EDOID < b.EDOID;
    });
    for (std::size_t first = 0; first < sorted.size();) {
      std::size_t last = first + 1;
      std::string ids = base::Format("%d", {sorted[first].EDOID});
      // Objects 7 and 9, both moved from element 3 to element 5, become one entry with "图元ID=7,
      // 9"; its other texts come from the first object of the group.
      while (last < sorted.size() && sorted[last].OldElementID == sorted[first].OldElementID &&
             sorted[last].NewElementID == sorted[first].NewElementID) {
        ids = base::Format("%s, %d", {ids, sorted[last].EDOID});
        ++last;
      }
      joined += base::Format("构件类型：%s，图元ID=%s，所属构件由 %s 修改为 %s",
                             {sorted[first].ElementTypeDescription, ids,
                              sorted[first].OldElementText, sorted[first].NewElementText}) +
                kLineEnd;
      first = last;
    }
  }
  // Without this mark WriteSection would skip the lines, and Publish might find no used section
  // and save nothing.
  log.SetUsed(section);
  log.AddLine(section, kStartRow);
  log.AddLine(section, base::Format(kLabelRow, {joined}));
  log.AddLine(section, kSpacerRow);
}

TMXTUpgradeProjectLog::TMXTUpgradeProjectLog()
    : FFactual(std::make_unique<TMXTNotCorrectFactualEntList>()) {}

TMXTUpgradeProjectLog::~TMXTUpgradeProjectLog() = default;

TMXTNotCorrectFactualEntList& TMXTUpgradeProjectLog::FactualEnts() {
  // Write releases the list, so asking for it afterwards starts an empty one that is not enabled.
  if (!FFactual) FFactual = std::make_unique<TMXTNotCorrectFactualEntList>();
  return *FFactual;
}

void TMXTUpgradeProjectLog::AddLine(int section, const std::string& text) {
  // An index outside 0..3 makes at() throw std::out_of_range; a negative one becomes a huge value
  // through the cast and is caught as well.
  TSection& target = FSections.at(static_cast<std::size_t>(section));
  target.Lines.push_back(text);
  target.HasLines = true;
}

void TMXTUpgradeProjectLog::SetUsed(int section, bool used) {
  // Used says nothing about lines: Publish looks at this mark alone, while WriteSection wants
  // lines too.
  FSections.at(static_cast<std::size_t>(section)).Used = used;
}

bool TMXTUpgradeProjectLog::IsUsed(int section) const {
  return FSections.at(static_cast<std::size_t>(section)).Used;
}

void TMXTUpgradeProjectLog::AddPageLine(const std::string& text) {
  FWriter.push_back(text);
}

void TMXTUpgradeProjectLog::WriteHeader() {
  AddPageLine(
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
      "<html>\r\n<head>\r\n"
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\r\n"
      "<title>工程升级记录</title>\r\n"
      "<style type=\"text/css\">\r\n"
      ".Blank { background-color: #FFFFFF }\r\n"
      ".StartRow { background-color: #FBDBCB }\r\n"
      ".NormalRow { background-color: #FBFBE3 }\r\n"
      ".LabelRow { background-color: #DFEBFB }\r\n"
      ".StartColQD { background-color: #DFF3DF }\r\n"
      ".StartColDE { background-color: #E7E3F7 }\r\n"
      "</style>\r\n</head>\r\n<body bgcolor=\"#FFFFFF\">\r\n"
      "<p align=\"center\" style=\"font-size: 20pt\"><b>工程升级记录</b></p>\r\n<hr>");
  // Both paths are copied into the page here, so they must be set before Write.
  AddPageLine("<p style=\"font-size: 11pt\">打开工程文件 " + ProjectFile + "</p>");
  AddPageLine("<p style=\"font-size: 11pt\">备份工程文件 " + BackupFile + "</p>");
  // Leaves the table open for the section rows; WriteFooter closes it.
  AddPageLine(
      "<table border=\"1\" cellpadding=\"6\" cellspacing=\"0\" style=\"border-collapse: "
      "collapse; font-size: 10pt\" bordercolor=\"black\">\r\n<tbody>\r\n");
}

void TMXTUpgradeProjectLog::WriteSection(int section) {
  const TSection& source = FSections.at(static_cast<std::size_t>(section));
  if (!source.HasLines || !source.Used) return;
  // The lines are copied and stay in the section, so a second call would put them on the page
  // again.
  FWriter.insert(FWriter.end(), source.Lines.begin(), source.Lines.end());
}

void TMXTUpgradeProjectLog::WriteFooter() {
  AddPageLine(
      "</tbody>\r\n</table>\r\n<br>\r\n"
      "<p align=\"center\" style=\"font-size: 11pt\">以上记录由程序在升级工程时自动生成</p>\r\n"
      "<br>\r\n</body>\r\n</html>\r\n");
}

void TMXTUpgradeProjectLog::Write() {
  WriteHeader();
  // The moves must become lines of section 3 before the loop below copies that section.
  if (FFactual && FFactual->Enabled) FFactual->WriteRows(*this, 3);
  FFactual.reset();
  for (int section : {3, 2, 1, 0}) WriteSection(section);
  WriteFooter();
}

std::string TMXTUpgradeProjectLog::PageText() const {
  std::string text;
  // The last line gets a CR LF as well.
  for (const auto& line : FWriter) text += line + "\r\n";
  return text;
}

bool TMXTUpgradeProjectLog::Publish() {
  auto folderExists = [](const std::string& path) {
    return !path.empty() && base::DirectoryExists(base::ExtractFilePath(path));
  };
  // Both folders are checked before anything is written, although only LogFile is written here;
  // ResultFile is just recorded.
  if (!folderExists(LogFile) || !folderExists(ResultFile)) return false;
  if (std::none_of(FSections.begin(), FSections.end(), [](const TSection& s) { return s.Used; })) {
    return false;
  }
  // The page declares gb2312, so it is written in that character set.
  base::AtomicWriteFile(LogFile, base::Utf8ToGbk(PageText()));
  // The shared result is updated after the write, so it does not name a new log if writing throws.
  TMXTUpgradeProjectResultInfo& result = TMXTUpgradeProjectResultInfo::Instance();
  result.LogFile = LogFile;
  result.ResultFile = ResultFile;
  return true;
}

}  // namespace mxt
