#pragma once

// A small takeoff model for the model-service tests, with shapes of the three kinds and an
// element class that records its recomputations.
//
//   Business.ElementTypeDict         ElementTypeID, Code, Description
//   Business.Floor                   FloorID, RegionID, StructuralElevation, Height,
//                                    StdFloorCount (table order: upper floors first)
//   Business.Element                 ElementID, ElementTypeID, FloorID, Description,
//                                    ElementPID, ElementParamPID, UnitFlag, IsParam
//   Business.ElementDrawObj          EDOID, ElementID, FloorID, EDOPID, CompositeEDOPID,
//                                    OtherInfo, TopElev, BottomElev, SectionHeight, Height
//   Business.RefElevTypeDict         ID, Description, ElementTypeSet
//   Business.ElementRefElevTypeDict  ID, ElementTypeID, RefElevTypeID
//
// The reference-elevation dictionaries come from the shipped takeoff template
// (data/MXT/ProjData.ZEB) when it lies beside the tests.

#include <memory>
#include <string>
#include <vector>

#include "base/file_utils.h"
#include "geom/curve.h"
#include "geom/polygon.h"
#include "model/core/project_model_state.h"
#include "model/core/shape_kinds.h"
#include "takeoff_fixture.h"

namespace mxt::test {

struct TFloorRow {
  int ID;
  int Region;
  double Elevation;  // metres
  double Height;     // metres
  int StdCount = 1;
};

// The shipped template with the reference-elevation dictionaries, nil when absent.
inline std::shared_ptr<zeb::IZEBModel> ShippedRefElevModel() {
  const std::string fileName = base::GetExePath() + "data/MXT/ProjData.ZEB";
  if (!base::FileExists(fileName)) return nullptr;
  auto model = Engine()->CreateModel(false);
  Engine()->GetLoader()->Load(fileName, *model);
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

inline std::shared_ptr<zeb::IZEBModel> ServiceModel(const std::vector<TFloorRow>& floors,
                                                    bool withDictionaries = true) {
  auto model = Engine()->CreateModel(true);
  auto db = model->CreateDatabase("Business");
  Data(*AddTypeTable(*db), "Description", kShort);
  AddFloorTable(*db);
  AddElementTable(*db);
  auto edo = AddEDOTable(*db);
  Data(*edo, "GeoData", kBlob);
  Data(*edo, "TopElev", kShort);
  Data(*edo, "BottomElev", kShort);
  Data(*edo, "SectionHeight", kFloat);
  Data(*edo, "Height", kFloat);
  auto refTypes = db->CreateTable("RefElevTypeDict")->Schema();
  Key(*refTypes, "ID");
  Data(*refTypes, "Description", kShort);
  Data(*refTypes, "ElementTypeSet", kShort);
  auto elementRefs = db->CreateTable("ElementRefElevTypeDict")->Schema();
  Key(*elementRefs, "ID");
  Data(*elementRefs, "ElementTypeID", kInt);
  Ref(*elementRefs, "RefElevTypeID", "RefElevTypeDict");

  model->SetState(zeb::TZEBState::Load);
  auto typeTable = model->FindTable("Business", "ElementTypeDict");
  for (int id = 0; id <= 99; ++id)
    AddRow(*typeTable, {{"ID", id},
                        {"Code", std::string(ElementTypeCode(id))},
                        {"Description", "T" + std::to_string(id)}});
  auto floorTable = model->FindTable("Business", "Floor");
  for (const auto& f : floors)
    AddRow(*floorTable, {{"ID", f.ID},
                         {"RegionID", f.Region},
                         {"StructuralElevation", f.Elevation},
                         {"Height", f.Height},
                         {"StdFloorCount", f.StdCount}});
  if (withDictionaries)
    if (auto shipped = ShippedRefElevModel()) {
      model->FindTable("Business", "RefElevTypeDict")
          ->CopyRecordsFrom(*shipped->FindTable("Business", "RefElevTypeDict"));
      model->FindTable("Business", "ElementRefElevTypeDict")
          ->CopyRecordsFrom(*shipped->FindTable("Business", "ElementRefElevTypeDict"));
    }
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

// The model state of an open project: the current floor and the offset setting.
class TModelState : public IMXTProjectModelState {
 public:
  std::int32_t GetCurElementTypeID() const override { return -1; }
  std::shared_ptr<zeb::IZEBRecord> GetCurFloorRecord() const override { return Floor; }
  TMXTOffsetSetting GetOffsetSetting() const override { return Offset; }
  std::uint8_t GetSubLayer(std::int32_t) const override { return 0; }
  std::shared_ptr<zeb::IZEBRecord> Floor;
  TMXTOffsetSetting Offset;
};

// ---- shapes ----

// Outline, bottom and top; a top may slope: top + SlopeX * x + SlopeY * y.
class TFixtureShape : public TMXTShape {
 public:
  const geom::THVNMultiPolygon2d* GetSection() const override { return nullptr; }
  const geom::THVNMultiPolygon2d* GetOutline() override { return &FOutline; }
  double GetBottomElev() const override { return Bottom; }
  double GetTopElev() const override { return Top; }
  void LoadFromStream(base::TStream&) override {}
  void SaveToStream(base::TStream&) const override {}
  void Assign(const TMXTShape&) override {}
  double GetTopElevAt(const geom::THVNVector2d& p) const override {
    return Top + SlopeX * p.X + SlopeY * p.Y;
  }
  double GetBottomElevAt(const geom::THVNVector2d&) const override { return Bottom; }
  TMXTBox3d GetBox3d(const geom::THVNMultiPolygon2d& outline) const override {
    auto b = outline.Box();
    return {b.X1, b.Y1, Bottom, b.X2, b.Y2, Top};
  }
  std::unique_ptr<TMXTShape> Clone() const override { return nullptr; }
  std::string ClassName() const override { return "TFixtureShape"; }
  // Replaces the outline and reports the change.
  void SetOutline(geom::THVNMultiPolygon2d outline) {
    FOutline = std::move(outline);
    Changed(this, nullptr);
  }

  double Bottom = 0, Top = 3000, SlopeX = 0, SlopeY = 0;

 protected:
  geom::THVNMultiPolygon2d FOutline;
};

// A w x h rectangle centred on its insertion point.
class TTestPointShape : public TFixtureShape, public IMXTPointShape {
 public:
  TTestPointShape(geom::THVNVector2d at, double w, double h, double bottom, double top) : FAt(at) {
    Bottom = bottom;
    Top = top;
    FOutline.Add(geom::THVNPolygon2d::FromRect(at, w, h));
  }
  geom::THVNVector2d GetInsertPoint2d() const override { return FAt; }
  double GetAngle() const override { return 0; }

 private:
  geom::THVNVector2d FAt;
};

// A straight axis with a centred band of the width.
class TTestLineShape : public TFixtureShape, public IMXTLineShape {
 public:
  TTestLineShape(geom::THVNVector2d start, geom::THVNVector2d end, double width, double bottom,
                 double top)
      : FAxis(start, end), FWidth(width) {
    Bottom = bottom;
    Top = top;
    FOutline.Add(geom::THVNPolygon2d::BandPolygon(FAxis, width, width / 2));
  }
  const geom::THVNCustomLine2d* GetLine() const override { return &FAxis; }
  std::unique_ptr<geom::THVNCustomLine2d> GetLeftEdgeLine() const override {
    return Shifted(FWidth / 2);
  }
  std::unique_ptr<geom::THVNCustomLine2d> GetRightEdgeLine() const override {
    return Shifted(-FWidth / 2);
  }
  std::unique_ptr<geom::THVNCustomLine2d> GetCenterLine() const override { return Shifted(0); }

 private:
  std::unique_ptr<geom::THVNCustomLine2d> Shifted(double left) const {
    const auto n = (FAxis.EndPt() - FAxis.StartPt()).Normal().RotateHalfPi() * left;
    return std::make_unique<geom::THVNLine2d>(FAxis.StartPt() + n, FAxis.EndPt() + n);
  }
  geom::THVNLine2d FAxis;
  double FWidth;
};

class TTestFaceShape : public TFixtureShape, public IMXTFaceShape {
 public:
  TTestFaceShape(geom::THVNPolygon2d polygon, double bottom, double top) {
    Bottom = bottom;
    Top = top;
    FOutline.Add(std::move(polygon));
  }
  int GetElevKind() const override { return SlopeX == 0 && SlopeY == 0 ? 0 : 1; }
  bool IsFlatTop() const override { return SlopeX == 0 && SlopeY == 0; }
};

inline geom::THVNPolygon2d Rect(double x1, double y1, double x2, double y2) {
  return geom::THVNPolygon2d::FromBox({x1, y1, x2, y2});
}

// ---- elements ----

// Records full recomputations; keeps its floor on its own row; remembers its box before the
// last change.
class TServiceEDO : public TTestEDO {
 public:
  void SetPrevBox(const TMXTBox3d& box) override {
    if (!box.IsUnset()) TTestEDO::SetPrevBox(box);  // the first computation moves nothing
  }
  void Changed(TMXTUpdateAbleObject* sender, const void* info) override {
    if (sender == this && info && *static_cast<const std::uint8_t*>(info) == eck::FullRefresh)
      ++Recomputed;
    TTestEDO::Changed(sender, info);
  }
  TMXTBox3d GetPrevBox() const override { return PrevBoxes.empty() ? FBox : PrevBoxes.back(); }
  void SetFloor(std::int32_t floorID) override {
    if (auto row = GetEDORecord()) row->SetAsInteger("FloorID", floorID);
  }
  int Recomputed = 0;
};

struct TElementSpec {
  int ID;  // ElementID and EDOID
  int Type;
  int Floor;
  std::unique_ptr<TMXTShape> Shape = nullptr;
  std::string TopElev = "";
  double SectionHeight = 0;
  TMXTElementDrawObj* Parent = nullptr;
};

// Owns the elements it adds to a model; they are detached from their rows when it goes.
class TElements {
 public:
  explicit TElements(std::shared_ptr<zeb::IZEBModel> model) : FModel(std::move(model)) {}

  template <class T = TServiceEDO>
  T& Add(TElementSpec spec) {
    auto element = AddRow(*FModel->FindTable("Business", "Element"),
                          {{"ID", spec.ID},
                           {"ElementTypeID", spec.Type},
                           {"FloorID", spec.Floor},
                           {"Description", "E" + std::to_string(spec.ID)},
                           {"UnitFlag", false}});
    auto edoRow = AddRow(*FModel->FindTable("Business", "ElementDrawObj"),
                         {{"ID", spec.ID},
                          {"ElementID", spec.ID},
                          {"FloorID", spec.Floor},
                          {"OtherInfo", 0},
                          {"TopElev", spec.TopElev},
                          {"SectionHeight", spec.SectionHeight}});
    auto edo = std::make_unique<T>();
    edo->Create(
        spec.Parent,
        spec.Shape ? std::move(spec.Shape)
                   : std::make_unique<TTestPointShape>(geom::THVNVector2d(0, 0), 100, 100, 0, 3000),
        std::make_shared<TMXTZEBEDOPropValues>(edoRow, element));
    T& result = *edo;
    FItems.push_back(std::move(edo));
    return result;
  }
  const std::shared_ptr<zeb::IZEBModel>& Model() const { return FModel; }

 private:
  std::shared_ptr<zeb::IZEBModel> FModel;
  std::vector<std::unique_ptr<TServiceEDO>> FItems;
};

}  // namespace mxt::test
