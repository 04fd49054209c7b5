#include "sample_writer.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "base/exception.h"
#include "base/stream.h"
#include "base/variant.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/polygon.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"

namespace samplegen {

namespace {

using zeb::TZEBDataType;
using zeb::TZEBFieldKind;

constexpr int kRegionType = 78;
constexpr int kRegionElementID = 1;

struct TTypeInfo {
  int ID;
  const char* Code;
  const char* CNCode;
  const char* Description;
  std::vector<const char*> GeoFloats;
  std::vector<const char*> GeoTexts;
  std::vector<const char*> MxtTexts;
};

const std::vector<TTypeInfo>& Types() {
  static const std::vector<TTypeInfo> types = {
      {0, "Wall", "Q", "墙", {"Thickness", "AxisOffset", "StartPtTopElev", "EndPtTopElev",
       "StartPtBottomElev", "EndPtBottomElev"}, {}, {"Material", "ConcreteGrade"}},
      {4, "Door", "M", "门", {"Width", "Height", "BottomElev"}, {}, {"Material"}},
      {5, "Window", "C", "窗", {"Width", "Height", "BottomElev"}, {}, {"Material"}},
      {12, "Lintel", "GL", "过梁", {"SectionWidth", "SectionHeight", "CenterAxisOffset"}, {},
       {"Material", "ConcreteGrade"}},
      {15, "Beam", "L", "梁", {"SectionWidth", "SectionHeight", "AxisOffset", "StartPtTopElev",
       "EndPtTopElev", "StartPtBottomElev", "EndPtBottomElev"}, {}, {"Material", "ConcreteGrade"}},
      {19, "Slab", "B", "板", {"Thickness", "TopElev"}, {}, {"Material", "ConcreteGrade"}},
      {25, "Column", "Z", "柱", {"SectionWidth", "SectionHeight", "TopElev", "BottomElev"}, {},
       {"Material", "ConcreteGrade"}},
      {32, "Room", "FJ", "房间", {"TopElev", "BottomElev"}, {}, {}},
      {33, "FloorFinish", "LDM", "楼地面", {"Thickness"}, {}, {"Material"}},
      {34, "Ceiling", "TP", "天棚", {"Thickness"}, {}, {"Material"}},
      {69, "Parapet", "NEQ", "女儿墙", {"Thickness", "Height", "StartPtTopElev", "EndPtTopElev",
       "StartPtBottomElev", "EndPtBottomElev"}, {}, {"Material", "ConcreteGrade"}},
      {kRegionType, "Region", "QY", "区域", {}, {}, {}},
  };
  return types;
}

const TTypeInfo* TypeOf(int id) {
  for (const auto& t : Types())
    if (t.ID == id) return &t;
  return nullptr;
}

class TSchemaBuilder {
 public:
  explicit TSchemaBuilder(zeb::IZEBTableSchema& schema) : FSchema(schema) {}
  TSchemaBuilder& Key(const std::string& name) {
    FSchema.Fields().Add(TZEBFieldKind::fkPrimaryKey, name);
    return *this;
  }
  TSchemaBuilder& Ref(const std::string& name, const std::string& master) {
    auto field = FSchema.Fields().Add(TZEBFieldKind::fkForeignKey, name);
    auto props = field->Props();
    props.RefTableName = master;
    field->SetProps(props);
    return *this;
  }
  TSchemaBuilder& Data(const std::string& name, TZEBDataType type) {
    FSchema.Fields().Add(TZEBFieldKind::fkNormalData, name, type);
    return *this;
  }

 private:
  zeb::IZEBTableSchema& FSchema;
};

void CreateSchema(zeb::IZEBModel& model) {
  auto db = model.DatabaseByName("Business");
  if (!db) db = model.CreateDatabase("Business");
  auto table = [&](const std::string& name) {
    return TSchemaBuilder(*db->CreateTable(name)->Schema());
  };
  constexpr auto kText = TZEBDataType::dtShortString;
  constexpr auto kInt = TZEBDataType::dtInteger;
  constexpr auto kFloat = TZEBDataType::dtFloat;
  constexpr auto kBool = TZEBDataType::dtBoolean;
  constexpr auto kBlob = TZEBDataType::dtBlob;
  table("ProjInfo")
      .Key("ID")
      .Data("Description", kText)
      .Data("GroundElev", kFloat)
      .Data("BidMode", kInt)
      .Data("WorkMode", kInt)
      .Data("BillCalcRule", kInt)
      .Data("NormCalcRule", kInt)
      .Data("BQDBID", kInt)
      .Data("NormDBID", kInt)
      .Data("MXTExeVersion", kText)
      .Data("LastWriteDBVersion", kText)
      .Data("LastWriteBuildVersion", kText);
  table("ProjSetting").Key("ID").Data("BQCalcRuleName", kText).Data("NormCalcRuleName", kText);
  table("DBInfo")
      .Key("ID")
      .Data("Version", kText)
      .Data("DBVersion", kText)
      .Data("MXTVersion", kText)
      .Data("MXTProductVersiton", kText);
  table("HelpInfo").Key("ID").Data("SoftwareVersion", kText);
  table("ElementTypeDict")
      .Key("ElementTypeID")
      .Data("Code", kText)
      .Data("CNCode", kText)
      .Data("Description", kText)
      .Data("SectionWidthFieldName", kText)
      .Data("SectionHeightFieldName", kText);
  table("Floor")
      .Key("FloorID")
      .Data("Code", kText)
      .Data("Description", kText)
      .Data("RegionID", kInt)
      .Data("StructuralElevation", kFloat)
      .Data("Height", kFloat)
      .Data("StdFloorCount", kInt)
      .Data("FirstFloorFlag", kBool);
  table("Element")
      .Key("ElementID")
      .Ref("ElementTypeID", "ElementTypeDict")
      .Ref("FloorID", "Floor")
      .Data("Description", kText)
      .Ref("ElementPID", "Element")
      .Ref("ElementParamPID", "Element")
      .Data("UnitFlag", kBool)
      .Data("IsParam", kBool)
      .Data("Postfix", kText);
  table("ElementDrawObj")
      .Key("EDOID")
      .Ref("ElementID", "Element")
      .Data("FloorID", kInt)
      .Data("EDOPID", kInt)
      .Data("CompositeEDOPID", kInt)
      .Data("OtherInfo", kInt)
      .Data("PropData", kBlob)
      .Data("GeoData", kBlob)
      .Data("DisplayStyleID", kInt);
  for (const auto& type : Types()) {
    auto geo = table(std::string(type.Code) + "_GEO");
    geo.Key("ID").Ref("ElementID", "Element");
    for (const char* f : type.GeoFloats) geo.Data(f, kFloat);
    for (const char* f : type.GeoTexts) geo.Data(f, kText);
    auto mxt = table(std::string(type.Code) + "_MXT");
    mxt.Key("ID").Ref("ElementID", "Element");
    for (const char* f : type.MxtTexts) mxt.Data(f, kText);
  }
}

std::shared_ptr<zeb::IZEBRecord> Append(zeb::IZEBModel& model, const std::string& table,
                                        std::initializer_list<std::pair<const char*, base::Variant>> values,
                                        std::int32_t id = -1) {
  auto t = model.FindTable("Business." + table);
  if (!t) throw base::Exception("sample model: no table " + table);
  auto record = t->NewRecord();
  if (id >= 0) record->SetID(id);
  for (const auto& [name, value] : values) record->SetValue(name, value);
  return t->Append(record);
}

std::string ShapeBytes(const TSampleElement& e) {
  base::TMemoryStream stream;
  switch (e.Kind) {
    case TShapeKind::Point: {
      mxt::TMXTPointShape shape;
      shape.SetInsertPoint3d({e.Points.at(0).X, e.Points.at(0).Y, 0});
      shape.SetAngle(e.Angle);
      shape.SaveToStream(stream);
      break;
    }
    case TShapeKind::Line: {
      mxt::TMXTLineShape shape;
      shape.SetLine(std::make_unique<geom::THVNLine2d>(
          geom::THVNVector2d{e.Points.at(0).X, e.Points.at(0).Y},
          geom::THVNVector2d{e.Points.at(1).X, e.Points.at(1).Y}));
      shape.SaveToStream(stream);
      break;
    }
    case TShapeKind::Face: {
      auto polygon = std::make_unique<geom::THVNPolygon2d>();
      for (const auto& p : e.Points) polygon->AddLinePoint({p.X, p.Y});
      auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
      outline->Add(std::move(polygon));
      mxt::TMXTFaceShape shape;
      shape.SetOutline(std::move(outline));
      shape.SaveToStream(stream);
      break;
    }
  }
  return stream.ToString();
}

base::Variant ValueOf(const std::string& text, bool numeric) {
  return numeric ? base::Variant(std::stod(text)) : base::Variant(text);
}

void WriteElement(zeb::IZEBModel& model, const TSampleElement& e, std::int32_t elementID,
                  std::int32_t parentEDOID) {
  const TTypeInfo* type = TypeOf(e.TypeID);
  if (!type) throw base::Exception("sample model: no type " + std::to_string(e.TypeID));
  Append(model, "Element",
         {{"ElementTypeID", e.TypeID},
          {"FloorID", e.FloorID},
          {"Description", e.Name},
          {"UnitFlag", false},
          {"IsParam", false}},
         elementID);
  auto geo = Append(model, std::string(type->Code) + "_GEO", {{"ElementID", elementID}});
  for (const auto& [name, text] : e.Geo) {
    bool numeric = false;
    for (const char* f : type->GeoFloats) numeric = numeric || name == f;
    geo->SetValue(name, ValueOf(text, numeric));
  }
  auto mxt = Append(model, std::string(type->Code) + "_MXT", {{"ElementID", elementID}});
  for (const auto& [name, text] : e.Mxt) mxt->SetValue(name, base::Variant(text));
  auto edo = Append(model, "ElementDrawObj",
                    {{"ElementID", elementID},
                     {"FloorID", e.FloorID},
                     {"OtherInfo", 0},
                     {"GeoData", base::Variant::FromBytes(ShapeBytes(e))}},
                    elementID);
  if (parentEDOID) edo->SetValue("EDOPID", parentEDOID);
}

}  // namespace

std::shared_ptr<zeb::IZEBModel> BuildTakeoffModel(zeb::IZEBEngine& engine,
                                                  const std::string& templateFile,
                                                  const TSamplePlan& plan) {
  auto model = engine.CreateModel(false);
  engine.GetLoader()->Load(templateFile, *model);
  model->SetState(zeb::TZEBState::Design);
  CreateSchema(*model);
  model->SetState(zeb::TZEBState::Ready);

  // Project information: equal on both sides.
  Append(*model, "ProjInfo",
         {{"Description", "样例工程"},
          {"GroundElev", -0.45},
          {"BidMode", 3},
          {"WorkMode", 1},
          {"BillCalcRule", 11},
          {"NormCalcRule", 12},
          {"BQDBID", 1},
          {"NormDBID", 2},
          {"MXTExeVersion", "9.1.0.3100"},
          {"LastWriteDBVersion", "9.144"},
          {"LastWriteBuildVersion", "9.1.0.3100"}},
         1);
  Append(*model, "ProjSetting",
         {{"BQCalcRuleName", "清单规则R9.0"}, {"NormCalcRuleName", "定额规则R9.0"}}, 1);
  Append(*model, "DBInfo",
         {{"Version", "9.144"}, {"DBVersion", "1.0.0"}, {"MXTVersion", "9.144"},
          {"MXTProductVersiton", "9.1.0.3100"}},
         1);
  Append(*model, "HelpInfo", {{"SoftwareVersion", "9.1.0.3100"}}, 1);
  for (const auto& type : Types())
    Append(*model, "ElementTypeDict",
           {{"Code", type.Code},
            {"CNCode", type.CNCode},
            {"Description", type.Description},
            {"SectionWidthFieldName", "SectionWidth"},
            {"SectionHeightFieldName", "SectionHeight"}},
           type.ID);
  for (const auto& floor : plan.Floors)
    Append(*model, "Floor",
           {{"Code", floor.Code},
            {"Description", floor.Description},
            {"RegionID", kRegionElementID},
            {"StructuralElevation", floor.Elevation},
            {"Height", floor.Height},
            {"StdFloorCount", floor.StdFloorCount},
            {"FirstFloorFlag", floor.Elevation == 0.0}},
           floor.FloorID);

  // The region every floor belongs to, drawn on the lowest floor around the building.
  double maxX = 0, maxY = 0;
  for (const auto& e : plan.Elements)
    for (const auto& p : e.Points) {
      maxX = std::max(maxX, p.X);
      maxY = std::max(maxY, p.Y);
    }
  TSampleElement region;
  region.TypeID = kRegionType;
  region.FloorID = plan.Floors.back().FloorID;
  region.Name = "区域1";
  region.Kind = TShapeKind::Face;
  region.Points = {{-5000, -5000}, {maxX + 5000, -5000}, {maxX + 5000, maxY + 5000},
                   {-5000, maxY + 5000}};
  WriteElement(*model, region, kRegionElementID, 0);

  std::map<int, std::int32_t> idOfKey;
  std::int32_t next = kRegionElementID + 1;
  for (const auto& e : plan.Elements) idOfKey[e.Key] = next++;
  for (const auto& e : plan.Elements)
    WriteElement(*model, e, idOfKey[e.Key], e.ParentKey ? idOfKey.at(e.ParentKey) : 0);
  return model;
}

void SaveModel(zeb::IZEBEngine& engine, zeb::IZEBModel& model, const std::string& fileName) {
  namespace fs = std::filesystem;
  const fs::path target(fileName);
  if (target.has_parent_path()) fs::create_directories(target.parent_path());
  const fs::path temp = target.string() + ".part";
  try {
    engine.GetSaver()->Save(temp.string(), model);
    fs::rename(temp, target);
  } catch (...) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw;
  }
}

}  // namespace samplegen
