/*
 * Finds the types of a floor that given requests call for and adds them to the project model's
 * Element table when none serves. A request goes through a filter on floor, element type and name;
 * a candidate's property records are then compared with parallel lists of field names and texts,
 * and where asked its stored section is laid onto a polygon. Only when the search ends without a
 * usable type is a new one added, under the asked name or a numbered variant of it. The outcome
 * comes back twice, as a bool and in the records, and both must be read: false with filled records
 * means the name is held by a type that was not accepted. Further helpers turn region and code
 * texts into record IDs and answer questions about units and floors.
 */
#include "cad/cad_element_types.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/str_utils.h"
#include "base/variant.h"
#include "cad/cad_container.h"
#include "cad/cad_section_parsers.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/xir_literal.h"
#include "framework/sys_model_manager.h"
#include "model/core/common_utils.h"
#include "model/core/element_draw_obj.h"
#include "model/core/multi_select_data.h"
#include "model/core/zeb_data_source.h"
#include "model/param/element_section_builder.h"
#include "projects/transfer_data.h"

namespace mxt::MXTIdentifyCADCommon {

namespace {

constexpr double kTypesTolerance = 0.0010123456789;

std::shared_ptr<zeb::IZEBTable> TypesElementTable(zeb::IZEBModel& model) {
  return model.FindTable("Business", "Element");
}

// Copies the selected rows into a vector; a null list from the table gives an empty one, so
// callers only have to test for empty.
std::vector<TRecordPtr> TypesSelect(zeb::IZEBTable& table, const std::string& filter) {
  std::vector<TRecordPtr> rows;
  auto list = table.Select(filter);
  for (int i = 0; list && i < list->Count(); ++i) rows.push_back(list->Item(i));
  return rows;
}

// The shipped system model, or nil where none is installed (tests, a damaged setup): the
// callers then fall back to their defaults.
std::shared_ptr<zeb::IZEBModel> TypesSysInfo() {
  try {
    return orva::TORVASysModelManager::Instance().GetSysModel("SysInfo.ZEB");
  } catch (const std::exception&) {
    return nullptr;
  }
}

// True for "True" in any case and for any non-zero integer, so "1" and "-1" count; a text that is
// neither, such as "yes", is false.
bool TypesTextIsTrue(std::string_view text) {
  const std::string t = base::Trim(text);
  if (base::SameText(t, "True")) return true;
  int value = 0;
  return base::TryStrToInt(t, value) && value != 0;
}

// The section polygon and base point of a type's Element row, built when missing.
bool TypesStoredSectionMatches(zeb::IZEBModel& model, const TElementRecords& records,
                               const geom::THVNPolygon2d& polygon) {
  if (!records[0]) return false;
  // Must come before the section is read: a row whose section has not been built yet would
  // otherwise have no polygon to compare.
  ApplySectionSchema(model, records[0]);
  const auto* section = MXTElementSectionBuilder::SectionOf(*records[0]);
  if (!section || !section->GetPolygon() || section->GetPolygon()->GetCount() == 0) return false;
  geom::THVNVector2d insert;
  double angle = 0;
  bool mirrored = false;
  // Only the first polygon of the stored section takes part. The placement the match yields
  // (insertion point, angle, mirroring) is dropped, since here it matters only whether the section
  // fits at all.
  return TMXTElementSectionInfoParser::MatchPolygons(section->GetPolygon()->GetItems(0), polygon,
                                                     section->GetPoint(), insert, angle, mirrored);
}

// Loads the row's property records into records and tests them, cheap field comparison first and
// polygon matching last. The records are overwritten even when the test fails, so callers pass a
// scratch candidate and copy it over on success.
bool TypesPassesTest(zeb::IZEBModel& model, const TRecordPtr& row, const TFindTypeRequest& request,
                     TElementRecords& records) {
  records = MXTModelDBUtils::GetElementPropRecords(row);
  // A usable type has its Element row in slot 0 and at least one property row in slot 1 or 2.
  if (!records[0] || (!records[1] && !records[2])) return false;
  if (!RecordsMatchFields(records, request.Fields)) return false;
  if (request.ComparePolygon && request.Polygon &&
      !TypesStoredSectionMatches(model, records, *request.Polygon))
    return false;
  return true;
}

// Adds the type, as a unit under its owner when source is of a unit type. Without a source it
// becomes an independent type with owner -1. On failure records is emptied, so no half-filled set
// reaches the caller.
bool TypesCreate(zeb::IZEBModel& model, std::int32_t floorID, std::int32_t typeID,
                 const TMXTElementDrawObj* source, TElementRecords& records) {
  bool unit = false;
  std::int32_t owner = -1;
  if (source && TypeIsUnit(*source)) {
    unit = true;
    owner = OwnerElementID(*source);
  }
  if (!MXTModelDBUtils::AddElement(floorID, typeID, model, false, unit, owner, records) ||
      !records[0]) {
    records = {};
    return false;
  }
  return true;
}

std::string TypesFloorTypeFilter(std::int32_t floorID, std::int32_t typeID) {
  return base::Format("(FloorID=%d) and (ElementTypeID=%d)", {floorID, typeID});
}

}  // namespace

std::string ElementTypeFilter(std::int32_t elementTypeID) {
  return base::Format("ElementTypeID in [%d]", {elementTypeID});
}

// Compares a request's text with a field according to the field's data type; a type not listed
// never matches. The mask drops the high bit of the type value, so types differing only in that
// bit are treated alike.
bool FieldValueEquals(std::string_view text, const zeb::IZEBField& field) {
  switch (static_cast<int>(field.DataType()) & 0x7F) {
    case 0:
    case 10:
      return base::SameText(field.GetAsString(), text);
    case 1:
      return TypesTextIsTrue(text) && field.GetAsBoolean();
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
      // Text that is no integer counts as 0 and therefore equals a field holding 0.
      return base::StrToIntDef(text, 0) == field.GetAsInteger();
    case 7:
    case 8:
      return std::abs(field.GetAsFloat() - base::StrToFloatDef(text, 0)) <= kTypesTolerance;
    case 11:
      return base::SameText(MXTCommonUtils::BlobToTextEx(field.GetValue(), 2, false), text);
    default:
      return false;
  }
}

// Every requested name must turn up in at least one record with an equal value; different names
// may be satisfied by different records. A name whose value differs in one record can still match
// in a later one. An empty list accepts everything, and a name without a value of its own is
// compared with an empty text.
bool RecordsMatchFields(const TElementRecords& records, const TFieldMatchList& fields) {
  for (std::size_t i = 0; i < fields.Names.size(); ++i) {
    const std::string& value = i < fields.Values.size() ? fields.Values[i] : std::string();
    bool found = false;
    for (const auto& record : records) {
      if (!record) continue;
      for (int f = 0; f < record->FieldCount() && !found; ++f) {
        auto field = record->Field(f);
        found = base::SameText(field->Name(), fields.Names[i]) && FieldValueEquals(value, *field);
      }
      if (found) break;
    }
    if (!found) return false;
  }
  return true;
}

// A filter that lets pass what it cannot judge: a record without the field, or an empty text,
// counts as equal. Otherwise the field's integer is compared in its decimal form, so "05" does not
// equal 5.
bool FieldTextEquals(std::string_view fieldName, std::string_view text,
                     const zeb::IZEBRecord& record) {
  if (!record.HasField(fieldName) || text.empty()) return true;
  return base::SameText(base::IntToStr(record.GetAsInteger(fieldName)), text);
}

// Returns prefix + "-N" with the smallest positive N not yet used by a non-unit type of this floor
// and element type. With KZ1-1, KZ1-2 and KZ1-4 present, KZ1 gives KZ1-3. The number is appended
// even when the bare prefix is free.
std::string MakeUniqueName(std::string_view prefix, std::int32_t elementTypeID,
                           std::int32_t floorID, zeb::IZEBTable& elementTable) {
  static const std::regex kSuffix("^-[1-9][0-9]*$");
  const std::string filter = base::Format(
      "(not UnitFlag) and (ElementTypeID=%d) and (FloorID=%d) and (Pos(%s, Description) = 1)",
      {elementTypeID, floorID, zeb::QuoteText(prefix)});
  std::vector<std::int32_t> numbers;
  for (const auto& row : TypesSelect(elementTable, filter)) {
    const std::string description = row->GetAsString("Description");
    // The length test has to come first, as it guards the index behind it. Descriptions that
    // merely share the beginning, such as KZ10 for KZ1, are dropped here because no dash follows
    // the prefix.
    if (description.size() <= prefix.size() || description[prefix.size()] != '-') continue;
    const std::string rest = description.substr(prefix.size());
    if (!std::regex_match(rest, kSuffix)) continue;
    std::int32_t n = 0;
    // A number too large for an integer fails the conversion and is ignored.
    if (base::TryStrToInt(rest.substr(1), n)) numbers.push_back(n);
  }
  // The search for a gap below relies on ascending order: free moves up on each equal number,
  // duplicates are smaller than free by then and pass without effect, and the first larger number
  // proves the gap.
  std::sort(numbers.begin(), numbers.end());
  std::int32_t free = 1;
  for (std::int32_t n : numbers) {
    if (n == free)
      ++free;
    else if (n > free)
      break;
  }
  return std::string(prefix) + "-" + std::to_string(free);
}

// Builds the section once; a row that already has one is left as it is, so repeated calls cost
// little. Without the system model the builder gets a null schema.
void ApplySectionSchema(zeb::IZEBModel&, const TRecordPtr& elementRecord) {
  if (!elementRecord || MXTElementSectionBuilder::SectionOf(*elementRecord)) return;
  std::shared_ptr<zeb::IZEBTable> schema;
  if (auto sys = TypesSysInfo()) schema = sys->FindTable("DB", "ElementSectionFieldSchema");
  TMXTElementSectionBuilder(schema).BuildSection(elementRecord);
}

// Returns true when records holds a type to use, whether found or new; reused is set only when an
// existing type was taken by its exact name or by the unnamed column search. A false result with
// filled records means the name exists but fields were not to be compared; with empty records
// nothing could be found or created.
bool FindOrCreateElementType(zeb::IZEBModel& projectModel, const TFindTypeRequest& request,
                             TElementRecords& records, bool& reused) {
  records = {};
  reused = false;
  auto table = TypesElementTable(projectModel);
  if (!table) return false;
  const std::int32_t floorID = request.FloorID;
  const std::int32_t typeID = request.ElementTypeID;
  const bool column = typeID == 25 || typeID == 26;

  // Columns (types 25 and 26) may come without a name; then any type of the floor that passes the
  // test serves, the first one winning.
  if (request.Name.empty() && column && request.SearchUnnamedColumns) {
    for (const auto& row : TypesSelect(*table, TypesFloorTypeFilter(floorID, typeID))) {
      TElementRecords candidate;
      if (TypesPassesTest(projectModel, row, request, candidate)) {
        records = candidate;
        reused = true;
        return true;
      }
    }
    // A bare type under the default name: nothing about it is known yet.
    return TypesCreate(projectModel, floorID, typeID, nullptr, records);
  }

  std::string searchName;
  if (request.NameFromTypeCode) {
    auto dict = projectModel.FindTable("Business", "ElementTypeDict");
    auto typeRow = dict ? dict->ByID(typeID) : nullptr;
    const std::string code = typeRow ? typeRow->GetAsString("CNCode") : std::string();
    // The generated name is already free among the floor's non-unit types, so this path normally
    // ends in a creation below.
    searchName = MakeUniqueName(code, typeID, floorID, *table);
  } else {
    searchName = base::LowerCase(request.Name);
  }
  const auto named = TypesSelect(
      *table, base::Format("%s and (LowerCase(Description)=%s)",
                           {TypesFloorTypeFilter(floorID, typeID), zeb::QuoteText(searchName)}));

  std::string newName = request.NameFromTypeCode ? searchName : request.Name;
  if (!named.empty()) {
    // Without field matching a taken name ends the search: the caller gets the holder of the name
    // and decides itself.
    if (!request.MatchFields) {
      records = MXTModelDBUtils::GetElementPropRecords(named.front());
      return false;
    }
    TElementRecords candidate;
    if (TypesPassesTest(projectModel, named.front(), request, candidate)) {
      records = candidate;
      reused = true;
      return true;
    }
    if (column) {
      const auto similar = TypesSelect(*table, base::Format("%s and (Pos(%s, Description) = 1)",
                                                            {TypesFloorTypeFilter(floorID, typeID),
                                                             zeb::QuoteText(request.Name)}));
      for (const auto& row : similar)
        if (TypesPassesTest(projectModel, row, request, candidate)) {
          // A variant of the name (KZ1-2 for KZ1) serves, though not under the asked name.
          records = candidate;
          return true;
        }
    }
    // The name is taken by a type with other properties, so the new type gets the next free number
    // instead of overwriting the existing one.
    newName = MakeUniqueName(request.Name, typeID, floorID, *table);
    if (!TypesCreate(projectModel, floorID, typeID, nullptr, records)) return false;
  } else if (!TypesCreate(projectModel, floorID, typeID, request.SourceEdo, records)) {
    return false;
  }
  records[0]->SetAsString("Description", newName);
  MXTTransferData::AddDefaultWorkQtyItems(records[0]);
  return true;
}

// Names and values are parallel lists for RecordsMatchFields. Types 15 and 47 also compare their
// type index, under different field names, and an end height equal to the section height: type 15
// with width 300, height 600 and index 2 asks for Type1=2 and EndPtGradChangeHeight=600.
TFieldMatchList BeamFieldList(std::int32_t elementTypeID, std::int32_t width, std::int32_t height,
                              std::int32_t typeIndex) {
  TFieldMatchList list;
  list.Names = {"SectionWidth", "SectionHeight"};
  list.Values = {std::to_string(width), std::to_string(height)};
  if (elementTypeID == 15 || elementTypeID == 47) {
    list.Names.push_back(elementTypeID == 15 ? "Type1" : "Type");
    list.Values.push_back(std::to_string(typeIndex));
    list.Names.push_back("EndPtGradChangeHeight");
    list.Values.push_back(std::to_string(height));
  }
  return list;
}

TFieldMatchList WallFieldList(std::int32_t wallType, std::string_view material,
                              std::int32_t thickness) {
  TFieldMatchList list;
  list.Names = {"Type", "Material", "Thickness"};
  list.Values = {std::to_string(wallType), std::string(material), std::to_string(thickness)};
  return list;
}

namespace {

// Writes only to the property rows, skipping the Element row, and only fields a row really has, so
// the same routine serves the wall and its units.
void WallWriteFields(const TElementRecords& records, const TWallTypeRequest& request,
                     std::int32_t thickness) {
  for (const auto& record : records) {
    if (!record || base::SameText(record->Table()->Name(), "Element")) continue;
    if (record->HasField("Thickness")) record->SetAsInteger("Thickness", thickness);
    if (record->HasField("Type")) record->SetAsInteger("Type", request.WallType);
    if (record->HasField("Material")) record->SetAsString("Material", request.Material);
    if (request.WriteInnerOuter && record->HasField("InnerOuterFlag"))
      record->SetAsInteger("InnerOuterFlag", request.InnerOuterFlag);
  }
}

// Element type 1 is made of two units of type 86 under the wall, named name-1 and name-2. Each
// gets half the thickness by integer division: 200 gives 100 and 100, while 25 gives 12 and 12.
bool WallCreate(zeb::IZEBModel& model, const TWallTypeRequest& request, const std::string& name,
                TElementRecords& records) {
  const bool insulating = request.ElementTypeID == 1;
  if (!MXTModelDBUtils::AddElement(request.FloorID, request.ElementTypeID, model, insulating, false,
                                   -1, records) ||
      !records[0]) {
    records = {};
    return false;
  }
  MXTTransferData::AddDefaultWorkQtyItems(records[0]);
  records[0]->SetAsString("Description", name);
  if (insulating) {
    for (int i = 1; i <= 2; ++i) {
      TElementRecords unit;
      if (!MXTModelDBUtils::AddElement(request.FloorID, 86, model, false, true, records[0]->ID(),
                                       unit) ||
          !unit[0])
        return false;
      MXTTransferData::AddDefaultWorkQtyItems(unit[0]);
      unit[0]->SetAsString("Description", base::Format("%s-%d", {name, i}));
      WallWriteFields(unit, request, request.Thickness / 2);
    }
  }
  WallWriteFields(records, request, request.Thickness);
  return true;
}

}  // namespace

// True means records holds a new wall type or an existing one with equal properties. False with
// filled records means the name belongs to a type that differs. ForceNew has an effect only when
// the name is taken; it then creates a numbered variant without comparing.
bool FindOrCreateWallType(zeb::IZEBModel& projectModel, const TWallTypeRequest& request,
                          TElementRecords& records) {
  records = {};
  auto table = TypesElementTable(projectModel);
  if (!table) return false;
  const auto named = TypesSelect(
      *table, base::Format("%s and (LowerCase(Description)=LowerCase(%s))",
                           {TypesFloorTypeFilter(request.FloorID, request.ElementTypeID),
                            zeb::QuoteText(request.Name)}));
  if (named.empty()) return WallCreate(projectModel, request, request.Name, records);
  if (request.ForceNew) {
    const std::string name =
        MakeUniqueName(request.Name, request.ElementTypeID, request.FloorID, *table);
    return WallCreate(projectModel, request, name, records);
  }
  records = MXTModelDBUtils::GetElementPropRecords(named.front());
  if (!RecordsMatchFields(records,
                          WallFieldList(request.WallType, request.Material, request.Thickness)))
    return false;
  // For type 1 equal outer values are not enough: there must be exactly two units, both matching
  // half the thickness, computed by the same integer division as on creation.
  if (request.ElementTypeID != 1) return true;
  const auto units =
      TypesSelect(*table, base::Format("(ElementPID=%d) and UnitFlag", {records[0]->ID()}));
  if (units.size() != 2) return false;
  const auto half = WallFieldList(request.WallType, request.Material, request.Thickness / 2);
  return std::all_of(units.begin(), units.end(), [&](const TRecordPtr& unit) {
    return RecordsMatchFields(MXTModelDBUtils::GetElementPropRecords(unit), half);
  });
}

// Splits "A[1,2]" into prefix "A" and codes "1,2". The closing bracket may be absent, which
// ParseCodeGroups relies on, since its split removes it. Without an opening bracket both results
// stay empty.
void ParseCodeGroup(std::string_view group, std::string& prefix, std::string& codes) {
  prefix.clear();
  codes.clear();
  const auto open = group.find('[');
  if (open == std::string_view::npos) return;
  prefix = std::string(group.substr(0, open));
  std::string_view rest = group.substr(open + 1);
  const auto close = rest.find(']');
  codes = std::string(close == std::string_view::npos ? rest : rest.substr(0, close));
}

// Appends the IDs of the codes that are found, in list order; unknown codes are skipped. With a
// prefix a code must also belong to that region; a prefix that names no known region searches with
// region ID -1 and does not fall back to the code alone.
void ParseCodeList(std::string_view prefix, std::string_view codes, zeb::IZEBTable& codeTable,
                   zeb::IZEBTable* regionTable, std::vector<std::int32_t>& ids) {
  std::int32_t regionID = -1;
  if (!prefix.empty() && regionTable) {
    if (auto region = regionTable->Locate("Description", base::Variant(std::string(prefix))))
      regionID = region->ID();
  }
  for (const std::string& code : base::SplitString(codes, ',')) {
    TRecordPtr found;
    if (!prefix.empty())
      found = codeTable.Locate("Code;RegionID", std::vector<base::Variant>{
                                                    base::Variant(code), base::Variant(regionID)});
    else
      found = codeTable.Locate("Code", base::Variant(code));
    if (found) ids.push_back(found->ID());
  }
}

// Accepts "A[1,2];B[3]", a single "A[1,2]" or a plain "1,2" without regions. An empty text leaves
// ids untouched; any other text replaces its content, even if no code is found.
void ParseCodeGroups(std::string_view text, zeb::IZEBTable& codeTable, zeb::IZEBTable* regionTable,
                     std::vector<std::int32_t>& ids) {
  if (text.empty()) return;
  ids.clear();
  std::vector<std::string> groups;
  const bool grouped = text.find("];") != std::string_view::npos;
  if (grouped) {
    std::size_t start = 0;
    for (;;) {
      // Splitting at "];" turns "A[1,2];B[3]" into "A[1,2" and "B[3]"; a separator at the end
      // leaves an empty last group, which the bracket test below skips.
      const auto at = text.find("];", start);
      if (at == std::string_view::npos) {
        groups.emplace_back(text.substr(start));
        break;
      }
      groups.emplace_back(text.substr(start, at - start));
      start = at + 2;
    }
  } else if (text.back() == ']') {
    groups.emplace_back(text);
  } else {
    ParseCodeList("", text, codeTable, regionTable, ids);
    return;
  }
  for (const auto& group : groups) {
    std::string prefix, codes;
    ParseCodeGroup(group, prefix, codes);
    if (group.find('[') == std::string::npos) continue;
    ParseCodeList(prefix, codes, codeTable, regionTable, ids);
  }
}

std::int32_t EdoElementTypeID(const TMXTElementDrawObj& edo) {
  return edo.GetElementTypeID();
}

// The second menu setting row of the element type decides, through the menu item it refers to.
// Fewer than two rows, or no system model, means not a unit.
bool TypeIsUnit(const TMXTElementDrawObj& edo) {
  auto sys = TypesSysInfo();
  auto table = sys ? sys->FindTable("DB", "NewElementMenuItemSetting") : nullptr;
  if (!table) return false;
  auto rows = TypesSelect(*table, ElementTypeFilter(EdoElementTypeID(edo)));
  if (rows.size() < 2) return false;
  auto item =
      rows[1]->HasField("NewElementMenuItemID") ? rows[1]->Ref("~NewElementMenuItemID") : nullptr;
  return item && item->HasField("IsUnit") && item->GetAsBoolean("IsUnit");
}

// Gives the ID a new unit is to be attached to: the parent when the element's row is itself a unit
// with a parent, otherwise the row's own ID. It is -1 when the type is no unit or the element has
// no record.
std::int32_t OwnerElementID(const TMXTElementDrawObj& edo) {
  if (!TypeIsUnit(edo)) return -1;
  auto row = edo.GetElementRecord();
  if (!row) return -1;
  if (row->HasField("UnitFlag") && row->GetAsBoolean("UnitFlag") && row->HasField("ElementPID") &&
      !row->IsNull("ElementPID"))
    return row->GetAsInteger("ElementPID");
  return row->ID();
}

// A floor counts as foundation when its StartFloorNo is set and 0; a null value is tested
// separately so that it is not taken for 0. Any link absent on the way from data source to floor
// gives false.
bool IsFoundationFloor(std::int32_t floorID, const TMXTCADEdoContainer& cadContainer) {
  auto source = cadContainer.GetDataSource();
  auto model = source ? source->Model : nullptr;
  auto floors = model ? model->FindTable("Business", "Floor") : nullptr;
  auto floor = floors ? floors->ByID(floorID) : nullptr;
  return floor && floor->HasField("StartFloorNo") && !floor->IsNull("StartFloorNo") &&
         floor->GetAsInteger("StartFloorNo") == 0;
}

}  // namespace mxt::MXTIdentifyCADCommon
