#pragma once

// The measuring tools of the model views: the area and perimeter of a region drawn on the
// plan (straight segments and arcs, closed on its first vertex or with the right button), and
// the plan distance between two picked points. Both measure again and again until Esc (or a
// right click with nothing drawn) ends them; each result is shown in an information box.
//
// How a host starts them (one per view, by class name, as every model-view state):
//   auto area = TMXTCommandState::CreateState("TCalcRegionAreaState", viewer, project, {1, 0});
//   area->SetAxisService(floorAxes); viewer->SetCommandState(area);
//   auto length = TMXTCommandState::CreateState("TCalc2PointlengthState", viewer, project, {-1});
//   length->SetAxisService(floorAxes); length->SetSelSetService(selSet);
//   viewer->SetCommandState(length);
// Points snap to the axis intersections of the state's axis service first, then to the
// element points of the view's snap provider.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "edit/model_view_state.h"
#include "geom/polygon.h"
#include "geom/solid_point.h"
#include "geom/vector2d.h"

namespace geom {
class THVNArc2d;
class THVNLine2d;
}  // namespace geom

namespace view::scene {
class TMXTines3D;
class TMXTPoints3D;
}  // namespace view::scene

namespace mxt {
class TMXTDynPointSelectState;
}

namespace vpq {

// The texts the measuring tools show.
inline constexpr char kMsgRegionArea[] = "选择区域的面积为: %f m2  \r周长为: %f m";
inline constexpr char kMsgInvalidRegion[] = "绘制的区域多边形不合法, 是否删除当前绘制边线?";
inline constexpr char kMsgTwoPointLength[] = "两点之间的距离为: %d mm";
inline constexpr char kMsgPointsNotOnLine[] = "起点和终点不在同一条线上.";

// The two texts of a measurement, formatted as shown (two decimals; the distance rounded to
// whole millimetres, a half to the even neighbour).
std::string RegionAreaText(double areaM2, double perimeterM);
std::string TwoPointLengthText(double lengthMM);

// Draws a region and shows its area (m2) and perimeter (m). Parameters: entry 0 is 1 while
// drawing is on (anything else idles); entry 1 the segment kind: 0 straight, 1..4 an arc of
// the typed radius with that orientation, 5 an arc through three points, 6 and 7 an arc by
// start, centre and end (Ctrl flips its side).
class TCalcRegionAreaState : public mxt::TMXTCommandState {
 public:
  static constexpr int kKindLine = 0;
  static constexpr int kKindThreePointArc = 5;
  static constexpr int kKindCentreArc = 6;
  static constexpr int kKindCentreArcFlipped = 7;

  // Hands the measured outline (millimetres) on with its area and perimeter (m2, m), before
  // the drawing is reset. Meant for showing measured regions on the plan; nothing sets it yet.
  using TMeasuredEvent =
      std::function<void(const geom::THVNPolygon2d& outline, double areaM2, double perimeterM)>;
  TMeasuredEvent OnMeasured;
  // A measurement ends the command (nothing sets it in the program).
  bool FinishWhenMeasured = false;

  TCalcRegionAreaState();
  ~TCalcRegionAreaState() override;

  void Create(view::scene::IMXTEdoEditorService* editorService, mxt::TMXT2008Project* project,
              std::vector<std::int32_t> params) override;
  bool UsesSnap() const override { return true; }
  void MouseMove(mxt::TMXTShiftState shift, mxt::TMXTScreenPoint pt) override;
  void DoKeyDown(std::uint16_t& key, mxt::TMXTShiftState shift, bool& handled) override;
  void DoConfirm(bool& done) override;
  void DoCancel(bool& done) override;
  void SetParams(std::vector<std::int32_t> params) override;
  void DoMouseDownAt(mxt::TMXTScreenPoint screenPt, const geom::THVNPoint3d& worldPt,
                     double callerValue, double baseAngle, mxt::TMXTShiftState shift) override;
  void GetStepPromptOverride(int step, bool& handled, std::string& text) const override;

  // ---- what the drawing holds (read by hosts and tests) ----
  bool IsDrawingOn() const;
  int SegmentKind() const;
  // Nil while nothing is drawn.
  const geom::THVNPolygon2d* Outline() const { return FOutline.get(); }
  view::scene::TMXTines3D* Lines() const { return FLines.get(); }
  const geom::THVNVector2d& LastVertex() const { return FLastVertex; }
  bool ArcFlip() const { return FArcFlip; }

 protected:
  std::vector<std::string> ClassNameChain() const override;
  void DoMouseDown(mxt::TMXTMouseButton button, mxt::TMXTShiftState shift,
                   mxt::TMXTScreenPoint pt) override;
  void DoMouseMove(mxt::TMXTShiftState shift, mxt::TMXTScreenPoint pt) override;

 private:
  // The cursor point snapped as a move snaps it; false when nothing is near.
  bool SnapMovePoint(mxt::TMXTScreenPoint pt, geom::THVNPoint3d& result);
  void StartOutline(const geom::THVNVector2d& p);
  void AddSegmentPoint(const geom::THVNVector2d& p);
  void FinishArc(const geom::THVNVector2d& p);
  void TakeBackVertex(const geom::THVNVector2d& click);
  bool ClosesOutline(const geom::THVNVector2d& p) const;
  bool OutlineIsValid() const;
  void CloseOutline();
  void Measure(bool byRightButton);
  void AskDiscard();
  void ResetDrawing();
  void DropPreview();
  void StartPreview();
  void ShowPreview(mxt::TMXTScreenPoint screenPt, const geom::THVNPoint3d& pt, bool found);
  geom::THVNVector2d PreviewPoint(const geom::THVNVector2d& p);
  geom::THVNVector2d OrthoPoint(const geom::THVNVector2d& p) const;
  geom::THVNVector2d ProjectToCircle(const geom::THVNVector2d& p) const;
  geom::THVNVector2d AdjustToTypedLength(const geom::THVNVector2d& p) const;
  int ArcOrientation() const;
  double ArcRadius() const;
  int ArcSide(const geom::THVNVector2d& p) const;
  bool OrthoOn() const;
  void NewRubberLine(const geom::THVNVector2d& from, const geom::THVNVector2d& to);
  void ReplaceLastVertexByArc(int orientation, double radius, const geom::THVNVector2d& end);
  void SetDynamicInput(bool on);
  void SwitchSnap(bool on);
  void Redraw();

  std::unique_ptr<view::scene::TMXTines3D> FLines;
  bool FLinesInScene = false;
  // Objects held by FLines (it owns them); nil when absent.
  geom::THVNLine2d* FRubberLine = nullptr;
  geom::THVNArc2d* FThreePointArc = nullptr;
  geom::THVNArc2d* FRadiusArc = nullptr;
  geom::THVNArc2d* FCentreArc = nullptr;
  // The line from an arc's start to its centre while the arc's end is being chosen.
  geom::THVNLine2d* FRadiusGuide = nullptr;
  std::unique_ptr<geom::THVNPolygon2d> FOutline;
  double FSceneScale = 1;
  double FArcRadius = 0;
  int FArcOrientation = 1;
  mxt::TMXTScreenPoint FLastCursor;
  bool FArcFlip = false;
  geom::THVNVector2d FLastVertex;
  geom::THVNVector2d FSecondPoint;
  int FActiveKind = 0;
};

// Picks points through a child point state; a subclass says what the points measure.
class TCalcLengthState : public mxt::TMXTCommandState {
 public:
  TCalcLengthState();
  ~TCalcLengthState() override;

  void Restart() override;
  bool UsesSnap() const override { return true; }
  // The points picked so far in this measurement (the picker's, kept after it has ended).
  const std::vector<geom::THVNPoint3d>& Points() const { return FPoints; }
  view::scene::TMXTPoints3D* PointsObject() const { return FPointsObject.get(); }
  // The child that takes the points; nil while none runs.
  std::shared_ptr<mxt::TMXTDynPointSelectState> PointState() const { return FPicker.lock(); }

 protected:
  std::vector<std::string> ClassNameChain() const override;
  std::string GetStepPrompt() const override { return {}; }
  void DoActivate() override;
  void Changed(std::uint8_t code) override;

  virtual void OnMovePoint(mxt::TMXTShiftState shift, mxt::TMXTScreenPoint pt);
  virtual bool CheckPoint(mxt::TMXTElementDrawObj* edo, const geom::THVNPoint3d& pt,
                          std::string& message);
  virtual void OnPoint(mxt::TMXTElementDrawObj* /*edo*/, const geom::THVNPoint3d& pt, int stage);
  virtual void AfterMeasure() {}
  void ClearPoints();
  // Takes over the picker's points (it drops them itself on a right click or Esc).
  void SyncPoints();

 private:
  std::weak_ptr<mxt::TMXTDynPointSelectState> FPicker;
  std::unique_ptr<view::scene::TMXTPoints3D> FPointsObject;
  bool FPointsInScene = false;
  std::vector<geom::THVNPoint3d> FPoints;
};

// The plan distance between two picked points, in whole millimetres.
class TCalc2PointlengthState : public TCalcLengthState {
 public:
  // The view's pick box does not apply: points snap within this many world units.
  static constexpr double kSnapDistance = 20;

  TCalc2PointlengthState();
  ~TCalc2PointlengthState() override;

  void Restart() override;
  void DoConfirm(bool& done) override;
  void DoCancel(bool& done) override;
  double GetSnapDistance() const override { return kSnapDistance; }
  view::scene::TMXTines3D* Lines() const { return FLines.get(); }

 protected:
  std::vector<std::string> ClassNameChain() const override;
  void OnMovePoint(mxt::TMXTShiftState shift, mxt::TMXTScreenPoint pt) override;
  bool CheckPoint(mxt::TMXTElementDrawObj* edo, const geom::THVNPoint3d& pt,
                  std::string& message) override;
  void AfterMeasure() override;

 private:
  void UpdateLine(const geom::THVNPoint3d& p);

  std::unique_ptr<view::scene::TMXTines3D> FLines;
  bool FLinesInScene = false;
};

// Registers the measuring states and the locate state by class name.
void RegisterMeasureStates();

}  // namespace vpq
