/*
 * Builds a takeoff model for section tests and fills it one element at a time. A single list of
 * type ids and codes drives it: the model gets a type row and a _GEO table for each entry, and
 * adding an element finds its table again by the same code. The model has to be created first,
 * since elements refer to its type rows. The rows handed back let a test change the geometry
 * values afterwards and rebuild the section.
 */
#pragma once

// A takeoff model for the section tests: element types with their _GEO tables, elements added
// by type with their _GEO row.
//
//   Business.ElementTypeDict  ElementTypeID, Code, Description
//   Business.Element          ElementID, ElementTypeID, Description, ElementParamPID,
//                             ParamSubID, UnitFlag
//   Business.ElementDrawObj   EDOID, ElementID, FloorID, EDOPID, CompositeEDOPID, OtherInfo,
//                             GeoData
//   <Code>_GEO                ID, ElementID and the fields each type's sections read

#include <memory>
#include <string>
#include <vector>

#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/takeoff_fixture.h"
#include "model/core/zeb_data_source.h"

namespace mxt::test {

struct TGeoField {
  const char* Name;
  zeb::TZEBDataType Type;
};

// Links a type id to the code in its table name, so 15 leads to Beam_GEO. A type missing here gets
// neither a table nor an ElementTypeDict row. The list is static, so the returned reference stays
// valid.
inline const std::vector<std::pair<int, const char*>>& SectionTypes() {
  static const std::vector<std::pair<int, const char*>> types = {
      {3, "Pier"},     {6, "DoorWin"},     {10, "SwingWin"}, {12, "Lintel"},    {15, "Beam"},
      {19, "Slab"},    {21, "SpiralSlab"}, {25, "Column"},   {27, "ColumnCap"}, {28, "ColumnBase"},
      {51, "StripFD"}, {54, "Pile"},       {0, "Wall"}};
  return types;
}

// Gives the columns a type's _GEO table has besides ID and ElementID. Types without a case of
// their own (12, 19, 25 and 51) take the default set. A value a test passes for a field not listed
// here has no column to go to.
inline std::vector<TGeoField> GeoFieldsOf(int type) {
  const TGeoField sectionType{"SectionTypeID", kInt};
  const TGeoField info{"SectionInfo", kShort};
  const TGeoField w{"SectionWidth", kInt}, h{"SectionHeight", kInt};
  const TGeoField perimeter{"Perimeter", kInt}, area{"Area", kInt};
  switch (type) {
    case 6:
      return {{"OpeningHeight", kInt},
              {"OpeningWidth", kInt},
              {"WinWidth", kInt},
              {"WinAboveFloorHeight", kInt},
              {"OpeningArea", kInt}};
    case 10:
      // SectionInfo is a blob for this type, so the shared kShort field cannot be reused.
      return {{"InsertPt", kBlob}, sectionType, {"SectionInfo", kBlob}};
    case 15:
      // There is no SectionInfo column here, so a beam in these tests is described by its sizes
      // and axis offset, not by a polygon text.
      return {sectionType,           w, h, {"EndPtGradChangeHeight", kInt}, perimeter, area,
              {"AxisOffset", kFloat}};
    case 21:
      return {{"InternalRadius", kFloat},
              {"Width", kFloat},
              {"SpiralAngle", kFloat},
              {"ClockWise", kInt}};
    case 27:
      return {{"ColumnCapType", kInt}, {"SectionWidth1", kInt},  {"SectionHeight1", kInt},
              {"SectionWidth2", kInt}, {"SectionHeight2", kInt}, {"SectionWidth3", kInt},
              {"SectionHeight3", kInt}};
    case 28:
      return {{"ColumnBaseType", kInt},
              {"SectionWidth1", kInt},
              {"SectionHeight1", kInt},
              {"SectionWidth2", kInt},
              {"SectionHeight2", kInt}};
    case 3:
      return {sectionType, info, w, h, perimeter, area, {"Len", kInt}};
    case 54:
      return {sectionType, info, w, h, perimeter, area, {"Height", kFloat}};
    case 0:
      return {{"Thickness", kInt}};
    default:
      return {sectionType, info, w, h, perimeter, area};
  }
}

// Declares all tables first, then adds the type rows in the Load state, and ends in Ready, the
// state in which tests add their elements.
inline std::shared_ptr<zeb::IZEBModel> SectionModel() {
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  Data(*AddTypeTable(*db), "Description", kShort);
  auto element = db->CreateTable("Element")->Schema();
  Key(*element, "ElementID");
  Ref(*element, "ElementTypeID", "ElementTypeDict");
  Data(*element, "FloorID", kInt);
  Data(*element, "Description", kShort);
  // Refers back into the same table. AddSectionElement fills it from paramParent.
  Ref(*element, "ElementParamPID", "Element");
  Data(*element, "ParamSubID", kInt);
  Data(*element, "UnitFlag", kBool);
  auto edo = AddEDOTable(*db);
  Data(*edo, "GeoData", kBlob);
  for (auto [id, code] : SectionTypes()) {
    auto geo = db->CreateTable(std::string(code) + "_GEO")->Schema();
    Key(*geo, "ID");
    Ref(*geo, "ElementID", "Element");
    for (const auto& field : GeoFieldsOf(id)) Data(*geo, field.Name, field.Type);
  }
  // AddSectionElement does not fill this table, so a test that looks at pile volumes adds the row
  // itself.
  auto mxt = db->CreateTable("Pile_MXT")->Schema();
  Key(*mxt, "ID");
  Ref(*mxt, "ElementID", "Element");
  Data(*mxt, "Volume", kFloat);
  Data(*mxt, "EarthVolume", kFloat);
  model->SetState(zeb::TZEBState::Load);
  auto types = model->FindTable("Business", "ElementTypeDict");
  for (auto [id, code] : SectionTypes()) AddRow(*types, {{"ID", id}, {"Code", code}});
  for (auto [id, description] : {std::pair{10, "飘窗"}, {19, "板"}, {25, "柱"}})
    types->ByID(id)->SetAsString("Description", description);
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

// An element of the type with its _GEO row holding the values given and, unless told, one
// EDO row (id ten times the element's).
inline TElementRows AddSectionElement(zeb::IZEBModel& model, int id, int type,
                                      const std::string& name, TValues geoValues,
                                      int paramParent = 0, bool withEDO = true) {
  // EDO is filled only when withEDO is set, and Geo only when the type is in SectionTypes, so a
  // caller must not use Geo for other types.
  TElementRows rows;
  auto elements = model.FindTable("Business", "Element");
  rows.Element = AddRow(*elements, {{"ID", id},
                                    {"ElementTypeID", type},
                                    {"FloorID", 1},
                                    {"Description", name},
                                    {"UnitFlag", false}});
  // Zero means no parent. The column is then left alone, as writing 0 would make it a reference to
  // an element 0.
  if (paramParent) rows.Element->SetAsInteger("ElementParamPID", paramParent);
  if (withEDO)
    rows.EDO = AddRow(*model.FindTable("Business", "ElementDrawObj"),
                      {{"ID", id * 10}, {"ElementID", id}, {"FloorID", 1}, {"OtherInfo", 0}});
  for (auto [typeID, code] : SectionTypes())
    if (typeID == type) {
      rows.Geo =
          AddRow(*model.FindTable("Business", std::string(code) + "_GEO"), {{"ElementID", id}});
      // Written after the row exists, so a test names just the fields it needs and the others keep
      // what a new row holds.
      for (auto& [field, value] : geoValues) rows.Geo->SetValue(field, value);
    }
  return rows;
}

}  // namespace mxt::test
