/*
 * Creates, finds and names the rows that make up an element, stepping from a record to its table
 * and on to the database to reach the other tables. The type's dictionary code is the link between
 * them: it names the two property tables, when rows are created and again when they are looked up.
 * AddElement obtains a view and leaves the work to CreateElementRecords, which settles the name
 * through MakeUniqueName before it inserts the row. The other naming routines only compute a text
 * and write nothing. No state is kept between calls, and no change bracket is opened here, so
 * grouping edits into one undo step is left to the caller.
 */
#include "model/core/model_db_utils.h"

#include <algorithm>

#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "engine/view.h"
#include "model/core/element_types.h"

namespace mxt::MXTModelDBUtils {

namespace {

// Lets a routine that was given just one row reach any other table of the same database. A missing
// table or database on the way gives nil, so callers have a single result to test.
std::shared_ptr<zeb::IZEBTable> TableOfDatabase(const zeb::IZEBRecord& record,
                                                std::string_view name) {
  auto table = record.Table();
  if (!table) return nullptr;
  auto db = table->Database();
  return db ? db->TableByName(name) : nullptr;
}

// The row of a property table that belongs to an element.
TRecordPtr RowOfElement(const zeb::IZEBTable& table, std::int32_t elementID) {
  // A table without the field gives nil here, before Locate is asked about a field that does not
  // exist.
  if (!table.HasField("ElementID")) return nullptr;
  return table.Locate("ElementID", base::Variant(elementID));
}

// Follows the reference to the type dictionary row. An element whose type leads nowhere gives an
// empty code, which GetElementPropRecords takes as having no property tables.
std::string CodeOfElement(const zeb::IZEBRecord& element) {
  auto type = element.Ref("~ElementTypeID");
  return type ? type->GetAsString("Code") : std::string();
}

// A missing field and a null value both give the default. Callers pass -1, so a null ElementPID
// compares equal to a parentID of -1, and rows without a parent can be searched like the rest.
std::int32_t IntOrDefault(const zeb::IZEBRecord& record, std::string_view field,
                          std::int32_t otherwise) {
  if (!record.HasField(field) || record.IsNull(field)) return otherwise;
  return record.GetAsInteger(field);
}

bool IsUnitType(std::int32_t typeID) {
  return kUnitTypes.Contains(typeID);
}

}  // namespace

TRecordPtr GetReferencedRecord(const zeb::IZEBRecord* record, std::string_view fieldName) {
  if (!record) return nullptr;
  std::string path = "~";
  path += fieldName;
  return record->Ref(path);
}

std::string GeoTableName(std::string_view code) {
  return std::string(code) + "_GEO";
}

std::string MxtTableName(std::string_view code) {
  return std::string(code) + "_MXT";
}

std::uint8_t MapKindCode(std::uint8_t fieldType) {
  // The top bit is dropped before the mapping: 0x87 is read as 7 and gives 11.
  const int type = fieldType & 0x7F;
  if (type == 1) return 13;
  if (type >= 2 && type <= 6) return 10;
  if (type == 7 || type == 8) return 11;
  if (type == 9) return 14;
  if (type == 0 || type == 10) return 12;
  return 0;
}

bool GetGroundElevation(const zeb::IZEBRecord* record, double& elevation) {
  // Cleared before any check, so a caller that ignores a false result still reads 0 and not a
  // leftover value.
  elevation = 0;
  if (!record) return false;
  auto info = TableOfDatabase(*record, "ProjInfo");
  if (!info || info->Count() == 0 || !info->HasField("GroundElev")) return false;
  elevation = info->Item(0)->GetAsFloat("GroundElev");
  return true;
}

bool GetFloorElevations(const zeb::IZEBRecord* record, std::int32_t floorID, double& a, double& b,
                        double& height) {
  a = b = height = 0;
  if (!record) return false;
  auto floors = TableOfDatabase(*record, "Floor");
  auto floor = floors ? floors->ByID(floorID) : nullptr;
  if (!floor) return false;
  // Both outputs receive the same stored elevation; the floor's top is not computed here, but in
  // GetFloorBottomTop.
  a = b = floor->GetAsFloat("StructuralElevation");
  height = floor->GetAsFloat("Height");
  return true;
}

bool GetFloorElevationsOf(const zeb::IZEBRecord* record, double& a, double& b, double& height) {
  // The nil test cannot be left to GetFloorElevations, because FloorID is read from the record
  // before that call.
  if (!record) {
    a = b = height = 0;
    return false;
  }
  return GetFloorElevations(record, record->GetAsInteger("FloorID"), a, b, height);
}

bool GetFloorBottomTop(const zeb::IZEBRecord* floorRecord, double& bottom, double& top) {
  if (!floorRecord) {
    bottom = 0;
    top = 3000;
    return false;
  }
  // The row stores metres and the results are millimetres: elevation 3.5 and height 3 give bottom
  // 3500 and top 6500.
  bottom = floorRecord->GetAsFloat("StructuralElevation") * 1000;
  top = bottom + floorRecord->GetAsFloat("Height") * 1000;
  return true;
}

bool AddElement(std::int32_t floorID, std::int32_t typeID, zeb::IZEBModel& model,
                bool makeUniqueName, bool unitFlag, std::int32_t elementPID,
                TElementRecords& records) {
  // Emptied before the checks, so a refused call does not leave rows of an earlier element in the
  // caller's array.
  records = {};
  auto db = model.DatabaseByName("Business");
  auto table = db ? db->TableByName("Element") : nullptr;
  if (!table || typeID < 0 || elementPID < -1) return false;
  auto view = table->View("");
  return CreateElementRecords(floorID, typeID, view.get(), makeUniqueName, unitFlag, elementPID,
                              records);
}

// Compares Index() of the matching rows instead of stopping at the first hit, since the view may
// list rows in another order than the table. For matches at view positions 0 and 1 with indexes 7
// and 4, the row with index 4 wins.
std::int32_t FirstUnitSibling(std::int32_t typeID, const zeb::IZEBView& view,
                              std::int32_t parentID) {
  TRecordPtr first;
  for (int i = 0; i < view.Count(); ++i) {
    auto row = view.Item(i);
    if (IntOrDefault(*row, "ElementTypeID", -1) != typeID) continue;
    if (IntOrDefault(*row, "ElementPID", -1) != parentID) continue;
    if (!first || row->Index() < first->Index()) first = row;
  }
  return first ? first->ID() : 0;
}

bool CreateElementRecords(std::int32_t floorID, std::int32_t typeID, zeb::IZEBView* elementView,
                          bool makeUniqueName, bool unitFlag, std::int32_t elementPID,
                          TElementRecords& records) {
  records = {};
  if (typeID < 0 || !elementView || elementPID < -1) return false;
  auto viewTable = elementView->Table();
  auto db = viewTable ? viewTable->Database() : nullptr;
  if (!db) return false;
  auto typeDict = db->TableByName("ElementTypeDict");
  auto typeRow = typeDict ? typeDict->Locate("ElementTypeID", base::Variant(typeID)) : nullptr;
  if (!typeRow) return false;

  const std::string code = typeRow->GetAsString("Code");
  // These two types take their default name from the dictionary's Description, the others from
  // CNCode.
  const bool namedByDescription = typeID == ett::AxisGrid || typeID == ett::Region;
  const std::string defaultName =
      typeRow->GetAsString(namedByDescription ? "Description" : "CNCode");

  // Turns true as soon as one row of the three is added, so true does not promise that all three
  // records are set; callers must test each one.
  bool ok = false;
  std::int32_t elementID = -1;
  std::int32_t siblingID = 0;
  auto elementTable = db->TableByName("Element");
  if (elementTable) {
    auto record = elementView->NewRecord();
    // The ID is drawn before the insert because the property rows below store it as their
    // ElementID.
    elementID = viewTable->NextID();
    record->SetID(elementID);
    record->SetAsInteger("ElementTypeID", typeID);
    if (elementPID != -1) record->SetAsInteger("ElementPID", elementPID);
    record->SetAsBoolean("UnitFlag", unitFlag);
    std::string name = defaultName;
    // A unit is named after its parent: under "KL-2" it starts as "KL-2-1". With makeUniqueName
    // set, a second unit finds that name taken and moves on to "KL-2-2".
    if (unitFlag) {
      auto parent = elementTable->ByID(elementPID);
      name = (parent ? parent->GetAsString("Description") : std::string()) + "-1";
    }
    record->SetAsString("Description", name);
    // Axis grids, auxiliary axes and regions get no FloorID, so the floorID argument is not stored
    // for them.
    if (typeID != ett::AxisGrid && typeID != ett::AssitAxis && typeID != ett::Region)
      record->SetAsInteger("FloorID", floorID);
    ok = true;
    // Must come after ElementTypeID is set, since the type is read from the record to decide which
    // rows compete for the name.
    if (makeUniqueName) MakeUniqueName(floorID, *record, "Description", elementView, "-");

    int place = -1;
    // The sibling is looked up before the insert, so the new row cannot be found as its own
    // sibling. Its ID is needed again below for UnitPID. Without a sibling the place stays -1 and
    // the row is appended.
    if (IsUnitType(typeID)) {
      siblingID = FirstUnitSibling(typeID, *elementView, elementPID);
      if (siblingID != 0) {
        auto sibling = viewTable->ByID(siblingID);
        if (sibling) place = elementView->IndexOf(*sibling);
      }
    }
    records[0] = elementView->Insert(place, record);
  }

  if (auto geoTable = db->TableByName(GeoTableName(code))) {
    auto geo = geoTable->NewRecord();
    geo->SetAsInteger("ElementID", elementID);
    // UnitPID holds the ID of the sibling's geometry row, not of its Element row. It is null when
    // no sibling was found, as for the first unit under a parent.
    if (typeID >= 81 && typeID <= 84 && geoTable->HasField("UnitPID")) {
      auto siblingGeo = siblingID != 0 ? RowOfElement(*geoTable, siblingID) : nullptr;
      if (siblingGeo) {
        geo->SetAsInteger("UnitPID", siblingGeo->ID());
      } else {
        geo->SetNull("UnitPID");
      }
    }
    records[1] = geoTable->Append(geo);
    ok = true;
  }
  if (auto mxtTable = db->TableByName(MxtTableName(code))) {
    auto mxtRow = mxtTable->NewRecord();
    mxtRow->SetAsInteger("ElementID", elementID);
    records[2] = mxtTable->Append(mxtRow);
    ok = true;
  }
  return ok;
}

// A plain name gets a number even when the name itself is free: "KL" becomes "KL-1". A name
// already ending in a number is tried as it stands, so "KL-3" stays if free; if taken, the search
// restarts from "KL-1" and may settle on a lower number.
void MakeUniqueName(std::int32_t floorID, zeb::IZEBRecord& record, std::string_view nameField,
                    zeb::IZEBView* view, std::string_view separator) {
  const std::string name = record.GetAsString(nameField);
  std::string stem = name;
  std::string candidate = name + std::string(separator) + "1";
  if (!separator.empty()) {
    // Only the last separator splits the name, so "A-B-4" has the stem "A-B". With an empty
    // separator there is no split and "KL" is first tried as "KL1".
    const std::size_t at = name.rfind(separator);
    if (at != std::string::npos && base::IsInteger(name.substr(at + separator.size()))) {
      stem = name.substr(0, at);
      candidate = name;
    }
  }

  // Holds the temporary view alive until the function returns, because the code below works
  // through the raw pointer.
  std::shared_ptr<zeb::IZEBView> ownView;
  if (!view) {
    ownView = record.Table()->StaticView("");
    view = ownView.get();
  }
  // Types are compared only when both the view's table and the record have the field; otherwise
  // rows of all types compete for the name.
  const bool byType = view->Table()->HasField("ElementTypeID") && record.HasField("ElementTypeID");
  const std::int32_t type = byType ? IntOrDefault(record, "ElementTypeID", -1) : -1;
  // Axis grids and regions must be unique across floors, in line with their rows having no
  // FloorID. Tables other than Element are not split by floor either.
  const bool byFloor = type != ett::AxisGrid && type != ett::Region &&
                       base::SameText(view->Table()->Name(), "Element");

  auto isFree = [&](const std::string& text) {
    for (int i = 0; i < view->Count(); ++i) {
      auto row = view->Item(i);
      // The record may already be a row of the view when it is renamed; without this skip its
      // present name would count as taken.
      if (row->IsSame(record)) continue;
      if (row->GetAsString(nameField) != text) continue;
      if (byType && IntOrDefault(*row, "ElementTypeID", -1) != type) continue;
      if (byFloor && IntOrDefault(*row, "FloorID", -1) != floorID) continue;
      return false;
    }
    return true;
  };

  std::string chosen = candidate;
  // Ends because each row can block just one text, so a view of n rows cannot block n + 1
  // different numbers.
  for (int n = 1; !isFree(chosen); ++n) chosen = stem + std::string(separator) + base::IntToStr(n);
  // The field is written only when the name differs, so a kept name causes no edit.
  if (chosen != name) record.SetAsString(nameField, chosen);
}

TElementRecords GetElementPropRecords(const TRecordPtr& elementRecord, bool /*flag*/) {
  // The given row is returned in the first slot even when it is deleted or detached; only the
  // property lookups are skipped.
  TElementRecords records{elementRecord, nullptr, nullptr};
  if (!elementRecord || elementRecord->IsDeleted() || elementRecord->IsDetached()) return records;
  const std::string code = CodeOfElement(*elementRecord);
  // Without a code the table names would be just the bare suffixes.
  if (code.empty()) return records;
  const std::int32_t id = elementRecord->ID();
  if (auto geo = TableOfDatabase(*elementRecord, GeoTableName(code)))
    records[1] = RowOfElement(*geo, id);
  if (auto mxtTable = TableOfDatabase(*elementRecord, MxtTableName(code)))
    records[2] = RowOfElement(*mxtTable, id);
  return records;
}

TRecordPtr GetElementGeoRecord(const TRecordPtr& elementRecord) {
  if (!elementRecord) return nullptr;
  return GetElementPropRecords(elementRecord)[1];
}

// Finds the table through the model's "Business" database, where GetElementPropRecords uses the
// database of the row's own table, and looks up the geometry row alone.
TRecordPtr GetGeoRecordOfElement(const TRecordPtr& elementRecord) {
  if (!elementRecord || elementRecord->IsDeleted() || elementRecord->IsDetached()) return nullptr;
  const std::string code = CodeOfElement(*elementRecord);
  auto model = elementRecord->Table()->Model();
  auto geo = model ? model->FindTable("Business", GeoTableName(code)) : nullptr;
  return geo ? RowOfElement(*geo, elementRecord->ID()) : nullptr;
}

std::pair<std::string, std::string> GetSectionFieldNames(std::int32_t typeID,
                                                         const zeb::IZEBTable* typeDictTable) {
  std::pair<std::string, std::string> names{"SectionWidth", "SectionHeight"};
  if (typeID < 0 || !typeDictTable) return names;
  auto row = typeDictTable->Locate("ElementTypeID", base::Variant(typeID));
  if (!row) return names;
  // Once a dictionary row is found, both defaults are replaced by what it stores.
  names.first = row->GetAsString("SectionWidthFieldName");
  names.second = row->GetAsString("SectionHeightFieldName");
  return names;
}

std::pair<std::string, std::string> GetSectionFieldNamesOf(const zeb::IZEBRecord& propRecord,
                                                           const zeb::IZEBTable* typeDictTable) {
  auto element = propRecord.Ref("~ElementID");
  const std::int32_t type = element ? IntOrDefault(*element, "ElementTypeID", -1) : -1;
  // For bedding the field names depend on the row itself, not just on the type: a nonzero Shape is
  // measured by SectionHeight and Thickness. Other types, and rows whose element cannot be
  // reached, go through the dictionary or the defaults.
  if (type == ett::Bedding) {
    if (propRecord.HasField("Shape") && propRecord.GetAsInteger("Shape") != 0)
      return {"SectionHeight", "Thickness"};
    return {"SectionWidth", "SectionHeight"};
  }
  return GetSectionFieldNames(type, typeDictTable);
}

// Needs ascending input. The first step larger than 1 marks the gap, so 1, 2, 4 gives 3;
// duplicates are harmless, and 1, 1, 2 gives 3 as well. Without a gap the result is the last
// number plus 1.
std::int32_t SmallestFreeNumber(const std::vector<std::int32_t>& sorted) {
  if (sorted.empty() || sorted.front() > 1) return 1;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i + 1 == sorted.size() || sorted[i + 1] > sorted[i] + 1) return sorted[i] + 1;
  }
  return sorted.back() + 1;
}

std::string NextNumberedName(const std::vector<TRecordPtr>& records, std::string_view prefix,
                             std::string_view separator) {
  std::vector<std::int32_t> numbers;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    // An empty separator skips all rows, which also protects the read of separator[0] below; the
    // result is then plain "1".
    if (!*it || separator.empty()) continue;
    const std::string text = (*it)->GetAsString("Description");
    // The length test comes first so that the character after the prefix exists when it is read.
    if (text.size() <= prefix.size() || text[prefix.size()] != separator[0]) continue;
    std::string_view rest = std::string_view(text).substr(prefix.size());
    if (rest.substr(0, separator.size()) != separator) continue;
    std::string_view digits = rest.substr(separator.size());
    // Refuses a leading zero, so "-0" and "-03" do not occupy a number.
    if (digits.empty() || digits[0] < '1' || digits[0] > '9') continue;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    numbers.push_back(base::StrToInt(digits));
  }
  // SmallestFreeNumber relies on this order. Suffix numbers 4, 1, 2 become 1, 2, 4 and the
  // function returns "-3", without the prefix.
  std::sort(numbers.begin(), numbers.end());
  return std::string(separator) + base::IntToStr(SmallestFreeNumber(numbers));
}

std::string NextNumberedNameOfView(const zeb::IZEBView& view, std::string_view prefix,
                                   std::string_view separator) {
  std::vector<TRecordPtr> records;
  for (int i = 0; i < view.Count(); ++i) records.push_back(view.Item(i));
  return NextNumberedName(records, prefix, separator);
}

std::string NextNumberedNameOfList(const zeb::IZEBRecordList& list, std::string_view prefix,
                                   std::string_view separator) {
  return NextNumberedName(list.ToArray(), prefix, separator);
}

// Works in two passes. The first asks whether another row on the floor bears the name, whatever
// its type; the second collects the numbers in use, from rows of the given type only. With "KL",
// "KL-1" and "KL-3" present on the floor, a further "KL" becomes "KL-2".
std::string NextElementName(std::string_view name, std::int32_t typeID, std::int32_t floorID,
                            std::int32_t elementID, const zeb::IZEBView& elementView) {
  auto onFloor = [&](const zeb::IZEBRecord& row) {
    if (floorID == -1) return row.IsNull("FloorID");
    return !row.IsNull("FloorID") && row.GetAsInteger("FloorID") == floorID;
  };
  // In a table with an ElementID field that field identifies the element; otherwise the row's own
  // ID does. This is how the element avoids colliding with itself.
  auto idOf = [](const zeb::IZEBRecord& row) {
    return row.HasField("ElementID") ? row.GetAsInteger("ElementID") : row.ID();
  };

  bool taken = false;
  for (int i = 0; i < elementView.Count() && !taken; ++i) {
    auto row = elementView.Item(i);
    taken = idOf(*row) != elementID && row->GetAsString("Description") == name && onFloor(*row);
  }
  if (!taken) return std::string(name);

  const bool checkParam = !base::SameText(elementView.Table()->Name(), "NMElement");
  // With k rows selected the answer is at most k + 1, so only marks up to that count.
  std::vector<bool> used;
  std::vector<TRecordPtr> selected;
  for (int i = 0; i < elementView.Count(); ++i) {
    auto row = elementView.Item(i);
    const std::string text = row->GetAsString("Description");
    if (name.empty() || text == name || text.rfind(name, 0) != 0) continue;
    if (IntOrDefault(*row, "ElementTypeID", -1) != typeID || !onFloor(*row)) continue;
    // Rows whose parameter parent has IsParam set do not reserve their number. The test is left
    // out for the table NMElement.
    if (checkParam && row->HasField("ElementParamPID") && !row->IsNull("ElementParamPID")) {
      auto paramParent = row->Ref("~ElementParamPID");
      if (paramParent && paramParent->GetAsBoolean("IsParam")) continue;
    }
    selected.push_back(row);
  }
  // Index 0 is unused. Two selected rows give four entries, so 1 to 3 can be marked, and two rows
  // can mark at most two of them.
  used.assign(selected.size() + 2, false);
  for (const auto& row : selected) {
    // Swapping the name for "a" reduces the check to a fixed start: "KL-2" becomes "a-2" and
    // counts, while "KL2-1" becomes "a2-1" and is passed over. Unlike in NextNumberedName, a
    // leading zero is not refused.
    const std::string replaced =
        base::StringReplace(row->GetAsString("Description"), name, "a", true, false);
    if (replaced.size() < 3 || replaced.compare(0, 2, "a-") != 0) continue;
    std::string_view digits = std::string_view(replaced).substr(2);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    // A number too long for an integer cannot be the next free one.
    std::int32_t number = 0;
    if (digits.size() > 9 || !base::TryStrToInt(digits, number)) continue;
    if (number > 0 && number < static_cast<std::int32_t>(used.size())) used[number] = true;
  }
  std::int32_t number = 1;
  while (used[number]) ++number;
  return std::string(name) + "-" + base::IntToStr(number);
}

std::shared_ptr<zeb::IZEBView> GetUnitElements(const TRecordPtr& elementRecord) {
  if (!elementRecord) return nullptr;
  const std::int32_t id = elementRecord->ID();
  // The predicate captures the ID by value, so the view does not depend on elementRecord staying
  // alive. The null test comes first, so a row without a parent is rejected before its ElementPID
  // is read as a number.
  return elementRecord->Table()->View("", [id](zeb::IZEBRecord& row) {
    return !row.IsNull("ElementPID") && row.GetAsInteger("ElementPID") == id &&
           row.GetAsBoolean("UnitFlag");
  });
}

bool IsCodeInRange(int code) {
  return code >= 0 && code <= 37;
}

// Nil entries are skipped, so a caller can list tables that a given model may lack. Each call with
// true needs a later one with false on the same tables to bring them back to the ready state.
void SetTablesFlag(const std::vector<std::shared_ptr<zeb::IZEBTable>>& tables, bool flag) {
  for (const auto& table : tables)
    if (table) table->SetState(flag ? zeb::TZEBState::Load : zeb::TZEBState::Ready);
}

}  // namespace mxt::MXTModelDBUtils
