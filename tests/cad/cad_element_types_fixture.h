#pragma once

// A takeoff model in memory, written by hand, with the element tables the type look-ups and
// builders read: floor 1 numbered 0 (the foundation floor) and floor 2 numbered 1; columns
// (25, 26), beams (15, 47), pile caps (53 with units 83), isolated foundations (52 with
// units 82) and walls (0, 1 with units 86), each with its _GEO and _MXT table; the CAD
// options; a system model with the section schema. Types are added with the values a case
// needs; a CAD drawing over the model answers the builders' option and floor questions.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/variant.h"
#include "cad/cad_container.h"
#include "cad/cad_fixture.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/model_db_utils.h"
#include "model/core/takeoff_fixture.h"
#include "model/core/zeb_data_source.h"
#include "model/param/element_section_builder.h"

namespace mxt::test {

struct TTypeTables {
  int ID;
  const char* Code;
  const char* CNCode;
  std::vector<std::pair<const char*, zeb::TZEBDataType>> Geo;
};

inline std::shared_ptr<zeb::IZEBModel> ElementTypesModel() {
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  auto types = AddTypeTable(*db);
  Data(*types, "CNCode", kShort);
  Data(*types, "Description", kShort);
  auto floor = AddFloorTable(*db);
  Data(*floor, "StartFloorNo", kInt);
  auto element = AddElementTable(*db);
  Data(*element, "Postfix", kShort);
  Data(*element, "AddinInfo", kShort);
  auto info = db->CreateTable("ProjInfo")->Schema();
  Key(*info, "ID");
  Data(*info, "WorkMode", kInt);
  auto options = db->CreateTable("CADOptions")->Schema();
  Key(*options, "ID");
  for (const char* name : {"CADKLCode", "CADKZLCode", "CADLCode", "CADJZLCode", "CADLLCode",
                           "CADFZLCode", "CADFCLCode"})
    Data(*options, name, kShort);

  const std::vector<TTypeTables> tables = {
      {25,
       "Column",
       "KZ",
       {{"SectionTypeID", kInt},
        {"SectionWidth", kInt},
        {"SectionHeight", kInt},
        {"SectionInfo", kBlob},
        {"Height", kFloat},
        {"Flag", kBool},
        {"Material", kShort}}},
      {26,
       "TieColumn",
       "GZ",
       {{"SectionTypeID", kInt}, {"SectionWidth", kInt}, {"SectionHeight", kInt}}},
      {15,
       "Beam",
       "KL",
       {{"SectionTypeID", kInt},
        {"SectionWidth", kInt},
        {"SectionHeight", kInt},
        {"Type1", kInt},
        {"EndPtGradChangeHeight", kInt},
        {"Height", kFloat}}},
      {47,
       "FDBeam",
       "JCL",
       {{"SectionTypeID", kInt},
        {"SectionWidth", kInt},
        {"SectionHeight", kInt},
        {"Type", kInt},
        {"EndPtGradChangeHeight", kInt}}},
      {53,
       "PileCap",
       "CT",
       {{"SectionTypeID", kInt}, {"Len", kInt}, {"Width", kInt}, {"Height", kInt}}},
      {83,
       "PileCapUnit",
       "CTDY",
       {{"SectionTypeID", kInt},
        {"SectionWidth", kInt},
        {"SectionHeight", kInt},
        {"SectionInfo", kBlob},
        {"BottomElev", kInt},
        {"Height", kInt}}},
      {52,
       "IsolatedFD",
       "DJ",
       {{"SectionTypeID", kInt}, {"Len", kInt}, {"Width", kInt}, {"Height", kInt}}},
      {82,
       "IsolatedFDUnit",
       "DJDY",
       {{"SectionTypeID", kInt},
        {"SectionWidth", kInt},
        {"SectionHeight", kInt},
        {"SectionInfo", kBlob},
        {"Height", kInt}}},
      {0, "Wall", "Q", {{"Type", kInt}, {"Thickness", kInt}, {"InnerOuterFlag", kInt}}},
      {1, "InsulatingWall", "BWQ", {{"Type", kInt}, {"Thickness", kInt}, {"InnerOuterFlag", kInt}}},
      {86,
       "InsulatingWallUnit",
       "BWQDY",
       {{"Type", kInt}, {"Thickness", kInt}, {"InnerOuterFlag", kInt}}},
  };
  for (const auto& t : tables) {
    auto geo = db->CreateTable(std::string(t.Code) + "_GEO")->Schema();
    Key(*geo, "ID");
    Ref(*geo, "ElementID", "Element");
    for (const auto& [name, type] : t.Geo) Data(*geo, name, type);
    auto mxt = db->CreateTable(std::string(t.Code) + "_MXT")->Schema();
    Key(*mxt, "ID");
    Ref(*mxt, "ElementID", "Element");
    Data(*mxt, "Material", kShort);
  }
  model->SetState(zeb::TZEBState::Ready);
  for (const auto& t : tables)
    AddRow(*model->FindTable("Business", "ElementTypeDict"),
           {{"ID", t.ID}, {"Code", t.Code}, {"CNCode", t.CNCode}, {"Description", t.Code}});
  auto floors = model->FindTable("Business", "Floor");
  AddRow(*floors, {{"ID", 1}, {"StartFloorNo", 0}, {"StructuralElevation", -2.0}});
  AddRow(*floors, {{"ID", 2}, {"StartFloorNo", 1}, {"StructuralElevation", 0.0}});
  AddRow(*model->FindTable("Business", "ProjInfo"), {{"ID", 1}, {"WorkMode", 1}});
  AddRow(*model->FindTable("Business", "CADOptions"), {{"ID", 1}});
  return model;
}

class TElementTypesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SysModel = Engine()->CreateModel(false);
    auto db = SysModel->CreateDatabase("DB");
    auto schema = db->CreateTable("ElementSectionFieldSchema")->Schema();
    Key(*schema, "ElementTypeID");
    Data(*schema, "SectionWidthFieldName", kShort);
    Data(*schema, "SectionHeightFieldName", kShort);
    Data(*schema, "Postfix", kShort);
    SysModel->SetState(zeb::TZEBState::Ready);
    AddRow(*SysModel->FindTable("DB", "ElementSectionFieldSchema"),
           {{"ID", 15},
            {"SectionWidthFieldName", "SectionWidth"},
            {"SectionHeightFieldName", "SectionHeight"},
            {"Postfix", "300*500"}});
    Source.Model = Model;
    Source.SysInfoModel = SysModel;
    Floors = std::make_shared<TCADFloorProvider>();
    Floors->Floor = Model->FindTable("Business", "Floor")->ByID(1);
  }
  void TearDown() override {
    Drawing.reset();
    auto elements = Elements();
    for (int i = 0; i < elements->Count(); ++i)
      MXTElementSectionBuilder::FreeSection(*elements->Item(i));
  }

  std::shared_ptr<zeb::IZEBTable> Elements() const {
    return Model->FindTable("Business", "Element");
  }
  int TypeCount() const { return Elements()->Count(); }

  // A type (a unit under parent when given) with its rows; each value goes to the first of
  // the geometry, own and Element rows that has the field.
  TElementRecords AddType(int typeID, const std::string& name,
                          std::initializer_list<std::pair<const char*, base::Variant>> values,
                          int floor = 1, int parent = -1) {
    TElementRecords rows;
    EXPECT_TRUE(
        MXTModelDBUtils::AddElement(floor, typeID, *Model, false, parent != -1, parent, rows));
    rows[0]->SetAsString("Description", name);
    for (const auto& [field, value] : values)
      for (const auto& row : {rows[1], rows[2], rows[0]})
        if (row && row->HasField(field)) {
          row->SetValue(field, value);
          break;
        }
    return rows;
  }

  // The drawing over the model, on the floor, made once the options a case needs are set.
  TMXTCADEdoContainer& NewDrawing(const std::map<std::string, std::string>& options = {},
                                  int floor = 1) {
    auto record = Model->FindTable("Business", "CADOptions")->Item(0);
    for (const auto& [name, value] : options) record->SetAsString(name, value);
    Floors->Floor = Model->FindTable("Business", "Floor")->ByID(floor);
    Drawing = std::make_unique<TMXTCADEdoContainer>(nullptr, true, Floors, &Source);
    return *Drawing;
  }

  std::shared_ptr<zeb::IZEBModel> Model = ElementTypesModel();
  std::shared_ptr<zeb::IZEBModel> SysModel;
  TMXTZEBDataSource Source;
  std::shared_ptr<TCADFloorProvider> Floors;
  std::unique_ptr<TMXTCADEdoContainer> Drawing;
};

}  // namespace mxt::test
