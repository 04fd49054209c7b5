#pragma once

// A takeoff model for parametric swing windows and dormers: the parametric element's rows,
// one child Element row per sub-element kind (named by the kind's pattern), the _GEO and
// _MXT tables of the sub-element types with the fields the shape functions and writers
// fill, and the dictionaries "TypeDict" and "MaterialDict".
//
//   Business.ElementTypeDict  ElementTypeID, Code, Description
//   Business.Floor            FloorID 1 at 3.0 m
//   Business.Element          ElementID, ElementTypeID, FloorID, Description, ElementParamPID,
//                             ParamSubID, UnitFlag
//   Business.ElementDrawObj   EDOID, ElementID, FloorID, EDOPID, CompositeEDOPID, OtherInfo,
//                             GeoData, DisplayStyleID
//   Business.TypeDict         ID, ElementTypeID, Description, Index
//   Business.MaterialDict     ID, ElementTypeID, Description

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/common_utils.h"
#include "model/core/element_draw_obj.h"
#include "model/core/selection_set.h"
#include "model/core/stub_display_style.h"
#include "model/core/takeoff_fixture.h"
#include "model/param/param_element_utils.h"
#include "model/param/param_sub_writers.h"

namespace mxt::test {

inline constexpr const char* kElevFields[] = {"StartPtBottomElev", "EndPtBottomElev",
                                              "StartPtTopElev", "EndPtTopElev"};

// The sub-element types with their _GEO and _MXT fields.
struct TFamilyTable {
  int Id;
  const char* Code;
  std::vector<std::pair<const char*, zeb::TZEBDataType>> Geo;
  std::vector<std::pair<const char*, zeb::TZEBDataType>> Mxt;
};

inline const std::vector<TFamilyTable>& FamilyTables() {
  static const std::vector<TFamilyTable> tables = [] {
    const std::vector<std::pair<const char*, zeb::TZEBDataType>> elevs = {
        {"StartPtBottomElev", kShort},
        {"EndPtBottomElev", kShort},
        {"StartPtTopElev", kShort},
        {"EndPtTopElev", kShort}};
    auto with = [&](std::vector<std::pair<const char*, zeb::TZEBDataType>> more) {
      more.insert(more.end(), elevs.begin(), elevs.end());
      return more;
    };
    return std::vector<TFamilyTable>{
        {10, "SwingWin", {{"SectionTypeID", kInt}, {"SectionInfo", kBlob}}, {}},
        {11,
         "Dormer",
         {{"SectionTypeID", kInt},
          {"SectionInfo", kBlob},
          {"SlabAngle", kFloat},
          {"BottomElev", kFloat}},
         {}},
        {19, "Slab", {{"Thickness", kInt}, {"TopElev", kShort}}, {{"Material", kShort}}},
        {0, "Wall", with({{"Thickness", kInt}, {"Type", kInt}}), {{"Material", kShort}}},
        {8,
         "RibbonWin",
         with({{"SectionTypeID", kInt}, {"SectionWidth", kInt}, {"SectionHeight", kInt}}),
         {{"FrameThickness", kInt}}},
        {9, "RibbonOpening", with({}), {}},
        {69,
         "Parapet",
         with({{"SectionTypeID", kInt},
               {"SectionInfo", kShort},
               {"SectionWidth", kInt},
               {"SectionHeight", kInt}}),
         {}},
        {33, "FloorFinish", {{"TopElev", kShort}}, {}},
        {34, "Ceiling", {{"TopElev", kShort}}, {}},
        {36, "WallFace", with({}), {{"InnerOuterFlag", kInt}}},
        {5,
         "Window",
         {{"SectionTypeID", kInt},
          {"SectionInfo", kBlob},
          {"OpeningHeight", kInt},
          {"OpeningWidth", kInt},
          {"AboveFloorHeight", kFloat}},
         {{"FrameThickness", kInt}}},
        {24, "SlabHole", {{"SectionTypeID", kInt}}, {}}};
  }();
  return tables;
}

inline std::shared_ptr<zeb::IZEBModel> FamilyModel() {
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  Data(*AddTypeTable(*db), "Description", kShort);
  AddFloorTable(*db);
  auto element = db->CreateTable("Element")->Schema();
  Key(*element, "ElementID");
  Ref(*element, "ElementTypeID", "ElementTypeDict");
  Data(*element, "FloorID", kInt);
  Data(*element, "Description", kShort);
  Ref(*element, "ElementParamPID", "Element");
  Data(*element, "ParamSubID", kInt);
  Data(*element, "UnitFlag", kBool);
  auto edo = AddEDOTable(*db);
  Data(*edo, "GeoData", kBlob);
  Data(*edo, "DisplayStyleID", kInt);
  for (const auto& t : FamilyTables()) {
    for (const char* suffix : {"_GEO", "_MXT"}) {
      const auto& fields = std::string(suffix) == "_GEO" ? t.Geo : t.Mxt;
      if (fields.empty()) continue;
      auto table = db->CreateTable(std::string(t.Code) + suffix)->Schema();
      Key(*table, "ID");
      Ref(*table, "ElementID", "Element");
      for (const auto& [name, type] : fields) Data(*table, name, type);
    }
  }
  for (const char* dict : {"TypeDict", "MaterialDict"}) {
    auto table = db->CreateTable(dict)->Schema();
    Key(*table, "ID");
    Data(*table, "ElementTypeID", kInt);
    Data(*table, "Description", kShort);
    if (std::string(dict) == "TypeDict") Data(*table, "Index", kInt);
  }
  model->SetState(zeb::TZEBState::Load);
  auto types = model->FindTable("Business", "ElementTypeDict");
  for (const auto& t : FamilyTables()) AddRow(*types, {{"ID", t.Id}, {"Code", t.Code}});
  types->ByID(10)->SetAsString("Description", "飘窗");
  types->ByID(11)->SetAsString("Description", "老虎窗");
  AddRow(*model->FindTable("Business", "Floor"), {{"ID", 1},
                                                  {"RegionID", 1},
                                                  {"StructuralElevation", 3.0},
                                                  {"Height", 3.0},
                                                  {"StdFloorCount", 1}});
  // Block, a block word, then the concrete rows; a floor material that names concrete.
  auto materials = model->FindTable("Business", "MaterialDict");
  int id = 1;
  for (auto [type, name] : std::vector<std::pair<int, const char*>>{
           {0, "砖"}, {0, "混凝土砌块"}, {33, "细石混凝土"}, {0, "现浇混凝土"}, {0, "预制砼"}})
    AddRow(*materials, {{"ID", id++}, {"ElementTypeID", type}, {"Description", name}});
  auto typeDict = model->FindTable("Business", "TypeDict");
  id = 1;
  for (auto [type, name, index] : std::vector<std::tuple<int, const char*, int>>{
           {0, "砌体墙", 3}, {0, "砼砌块墙", 4}, {0, "混凝土墙", 1}, {0, "砼墙", 2}})
    AddRow(*typeDict,
           {{"ID", id++}, {"ElementTypeID", type}, {"Description", name}, {"Index", index}});
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

// The rows of a parametric element and of its kinds.
struct TFamilyRows {
  TElementRows Element;
  std::vector<TElementRows> Kinds;  // by kind; an empty entry where no row was made
};

inline std::shared_ptr<zeb::IZEBRecord> RowOf(zeb::IZEBModel& model, const std::string& table,
                                              int elementID) {
  auto t = model.FindTable("Business", table);
  return t ? t->Locate("ElementID", base::Variant(elementID)) : nullptr;
}

inline const char* CodeOf(int type) {
  for (const auto& t : FamilyTables())
    if (t.Id == type) return t.Code;
  return "";
}

// An element of type 10 or 11 "PC-1" (id 1) with the parameter text, and a row for each
// kind given (ids 100 + kind), typed by the kind's pattern table.
inline TFamilyRows AddFamilyElement(zeb::IZEBModel& model, int elementType,
                                    const std::string& sectionInfo, const std::vector<int>& kinds,
                                    const std::string& name = "PC-1") {
  TFamilyRows rows;
  auto elements = model.FindTable("Business", "Element");
  auto addRows = [&](int id, int type, const std::string& description) {
    TElementRows r;
    r.Element = AddRow(*elements, {{"ID", id},
                                   {"ElementTypeID", type},
                                   {"FloorID", 1},
                                   {"Description", description},
                                   {"UnitFlag", false}});
    for (const char* suffix : {"_GEO", "_MXT"}) {
      auto table = model.FindTable("Business", std::string(CodeOf(type)) + suffix);
      if (!table) continue;
      auto row = AddRow(*table, {{"ElementID", id}});
      (std::string(suffix) == "_GEO" ? r.Geo : r.Mxt) = row;
    }
    return r;
  };
  rows.Element = addRows(1, elementType, name);
  rows.Element.Geo->SetValue("SectionInfo", MXTCommonUtils::TextToBlobDefault(sectionInfo));
  rows.Kinds.resize(21);
  for (int kind : kinds) {
    const std::string pattern = MXTParamElementUtils::SubNamePattern(elementType, kind);
    const int type = MXTParamElementUtils::SubElementType(elementType, kind);
    auto r = addRows(100 + kind, type, base::StringReplace(pattern, "%s", name, false, false));
    r.Element->SetAsInteger("ElementParamPID", 1);
    r.Element->SetAsInteger("ParamSubID", kind);
    rows.Kinds[static_cast<std::size_t>(kind)] = r;
  }
  return rows;
}

// A display style the tests can read the colours of.
class TColourStyle : public TStubDisplayStyle {
 public:
  void BeginUpdate() override { ++Depth; }
  void EndUpdate() override { --Depth; }
  int Depth = 0;
};

// Every element gets a style of its own.
class TColourStyles : public IMXTDisplayStyleService {
 public:
  void RefreshDisplayStyle(TMXTElementDrawObj* edo) override {
    if (edo) edo->SetDisplayStyle(std::make_shared<TColourStyle>());
  }
  void SaveDisplayStyles() override {}
  void LoadDisplayStyle(zeb::IZEBRecord&) override {}
  void BeginMatchCache() override {}
  void EndMatchCache() override {}
};

inline const TColourStyle* StyleOf(const TMXTElementDrawObj& edo) {
  return dynamic_cast<const TColourStyle*>(edo.GetDisplayStyle().get());
}

}  // namespace mxt::test
