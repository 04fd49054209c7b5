/*
 * Lets the user measure in the drawing view: area and perimeter of a drawn region, and the plan
 * distance between two points. The region tool has steps 0 (nothing drawn), 1 (last vertex set)
 * and 2 (an arc half given): clicks extend the measured outline and the shown lines, which are
 * separate and must change together, while moves replace previews. Closing or cancelling reports
 * the result. The distance tool leaves picking to a child state, copies its points and reports on
 * cancel. The scene gets bare pointers, so objects are taken out before they are freed.
 */
#include "ui/setup/measure_states.h"

#include <cmath>
#include <utility>

#include "base/dialogs.h"
#include "base/exception.h"
#include "base/format.h"
#include "base/math_utils.h"
#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "framework/sys_model_manager.h"
#include "geom/curve.h"
#include "geom/intersect.h"
#include "geom/plane_codes.h"
#include "model/core/axis_grid_service.h"
#include "model/core/common_utils.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"
#include "model/core/selection_set.h"
#include "model/core/snap_provider_intf.h"
#include "ui/setup/locate_edo.h"
#include "view/element/scene_service.h"
#include "view/scene/edo_editor_service.h"
#include "view/scene/points3d.h"

namespace vpq {

namespace {

// Plan coordinates are millimetres, so points nearer than this count as the same point. ArcSide
// also uses it as a margin in radians.
constexpr double kMeasureTol = 0.0010123456789;
constexpr int kMeasureRegionType = 78;
constexpr std::uint16_t kMeasureCtrlKey = 17;
constexpr mxt::TMXTCursor kMeasureCursorSnap = 5;
constexpr mxt::TMXTCursor kMeasureCursorPoint = 4;

// The "CommandDict" row of the class in the installed system model: the prompts of the tools
// that a host makes by class name. Nil when that model cannot be read.
std::shared_ptr<zeb::IZEBRecord> MeasureCommandRecord(std::string_view className) {
  try {
    auto model = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
    auto table = model ? model->FindTable("DB", "CommandDict") : nullptr;
    return table ? table->Locate("CommandStateClass", base::Variant(std::string(className)))
                 : nullptr;
  } catch (const base::Exception&) {
    // An unreadable model costs the tool its prompts, not its function: callers get nil and go on.
    return nullptr;
  }
}

view::IMXTSceneService* MeasureSceneOf(view::scene::IMXTEdoEditorService* service) {
  return service ? service->GetSceneService() : nullptr;
}

geom::THVNVector2d PlanOf(const geom::THVNPoint3d& p) {
  return {p.X, p.Y};
}

// Puts the object into the view's scene once: taken out first in case it is there.
void MeasureIntoScene(view::scene::IMXTEdoEditorService* service,
                      view::scene::TGLBaseSceneObject* object, bool& inScene) {
  // Without a scene the flag stays as it was, so no removal is tried later for an object that was
  // not added.
  if (auto* scene = MeasureSceneOf(service)) {
    if (inScene) scene->RemoveSceneObject(object);
    scene->AddSceneObject(object);
    inScene = true;
  }
}

// Must run before the object is destroyed, since the scene was given a bare pointer. The flag is
// cleared even when the view has no scene, so a second call does nothing.
void MeasureOutOfScene(view::scene::IMXTEdoEditorService* service,
                       view::scene::TGLBaseSceneObject* object, bool& inScene) {
  if (!inScene) return;
  if (auto* scene = MeasureSceneOf(service)) scene->RemoveSceneObject(object);
  inScene = false;
}

// The point picker of the distance tool: it snaps within the distance its outer state sets,
// not within the view's pick box.
class TCalcPointPickState : public mxt::TMXTDynPointSelectState {
 public:
  // The outer state is asked at each call, so a changed distance takes effect at once. A picker
  // without an outer command state keeps the inherited distance.
  double GetSnapDistance() const override {
    if (auto outer = std::dynamic_pointer_cast<mxt::TMXTCommandState>(GetOuterState()))
      return outer->GetSnapDistance();
    return mxt::TMXTDynPointSelectState::GetSnapDistance();
  }

 protected:
  // The own name goes in front of the inherited ones, so the chain reads from the most derived
  // class to the base. The other states here build theirs the same way.
  std::vector<std::string> ClassNameChain() const override {
    auto chain = mxt::TMXTDynPointSelectState::ClassNameChain();
    chain.insert(chain.begin(), "TCalcPointPickState");
    return chain;
  }
};

}  // namespace

std::string RegionAreaText(double areaM2, double perimeterM) {
  return base::Format(kMsgRegionArea, {areaM2, perimeterM});
}

std::string TwoPointLengthText(double lengthMM) {
  // The length is rounded to whole millimetres before it is formatted, so 1234.6 is passed on as
  // 1235.
  return base::Format(kMsgTwoPointLength, {base::Round(lengthMM)});
}

// ---- TCalcRegionAreaState ----

TCalcRegionAreaState::TCalcRegionAreaState() = default;

// The lines leave the scene first, because FLines frees them right after this body. Event host and
// snap provider are reached through the view and not owned here, so they are switched off rather
// than left active.
TCalcRegionAreaState::~TCalcRegionAreaState() {
  auto* service = GetEditorService();
  if (FLines) MeasureOutOfScene(service, FLines.get(), FLinesInScene);
  if (auto* host = GetEventHost()) host->SetActive(false);
  SwitchSnap(false);
}

std::vector<std::string> TCalcRegionAreaState::ClassNameChain() const {
  auto chain = mxt::TMXTCommandState::ClassNameChain();
  chain.insert(chain.begin(), "TCalcRegionAreaState");
  return chain;
}

void TCalcRegionAreaState::Create(view::scene::IMXTEdoEditorService* editorService,
                                  mxt::TMXT2008Project* project, std::vector<std::int32_t> params) {
  mxt::TMXTCommandState::Create(editorService, project, std::move(params));
  // A record that is already set is kept; the lookup by class name is for a tool that was given
  // none.
  if (!GetCommandRecord()) SetCommandRecord(MeasureCommandRecord("TCalcRegionAreaState"));
  std::shared_ptr<mxt::IMXTProjectModelState> modelState;
  if (auto* container = GetEDOContainer()) modelState = container->GetModelState();
  FLines = std::make_unique<view::scene::TMXTines3D>(modelState, true);
  FLines->SetLineColorWin(0xFFFFFF);
  FLines->Inverted = false;
  FLines->SetVisible(true);
  MeasureIntoScene(editorService, FLines.get(), FLinesInScene);
  FArcOrientation = 1;
  SetStep(0);
  SwitchSnap(true);
}

// The first parameter switches drawing on with 1; another value or an empty list means off. The
// second parameter is the segment kind.
bool TCalcRegionAreaState::IsDrawingOn() const {
  const auto& params = GetParams();
  return !params.empty() && params[0] == 1;
}

// Only the low byte counts, so 257 gives kind 1. Without a second parameter the kind is 0.
int TCalcRegionAreaState::SegmentKind() const {
  const auto& params = GetParams();
  return params.size() > 1 ? static_cast<std::uint8_t>(params[1]) : 0;
}

void TCalcRegionAreaState::SwitchSnap(bool on) {
  if (auto* service = GetEditorService())
    if (auto* snap = service->GetSnapProvider()) snap->SetEnabled(on);
}

void TCalcRegionAreaState::SetDynamicInput(bool on) {
  if (auto* host = GetEventHost()) host->SetActive(on);
}

// Ortho drawing is the user flag of the snap provider; without a view or provider it counts as
// off.
bool TCalcRegionAreaState::OrthoOn() const {
  auto* service = GetEditorService();
  auto* snap = service ? service->GetSnapProvider() : nullptr;
  return snap && snap->GetUserFlag();
}

void TCalcRegionAreaState::Redraw() {
  if (FLines) FLines->StructureChanged();
  if (auto* service = GetEditorService()) service->Refresh();
}

// Replaces the pointer but does not remove the line it pointed to. AddSegmentPoint relies on this:
// the old rubber line stays in FLines as the finished segment and the new one becomes the preview.
// A caller that wants the old line gone must remove it first.
void TCalcRegionAreaState::NewRubberLine(const geom::THVNVector2d& from,
                                         const geom::THVNVector2d& to) {
  FRubberLine = new geom::THVNLine2d(from, to);
  if (FLines) FLines->AddLine(FRubberLine);
}

// The outline keeps an arc's type and radius on the vertex where the arc starts, so the plain last
// vertex is taken off and put back with them: [A, B] with end C becomes [A, B with arc, C].
// FLastVertex must equal the outline's last vertex. An orientation outside 1..4 gives a straight
// segment.
void TCalcRegionAreaState::ReplaceLastVertexByArc(int orientation, double radius,
                                                  const geom::THVNVector2d& end) {
  if (!FOutline) return;
  if (!FOutline->IsEmpty()) FOutline->Vertices().pop_back();
  if (orientation >= 1 && orientation <= 4)
    FOutline->AddArcPoint(FLastVertex, static_cast<geom::THVNArcType>(orientation), radius);
  else
    FOutline->AddLinePoint(FLastVertex);
  FOutline->AddLinePoint(end);
}

// Keeps the longer of the two distances and drops the other. From (0, 0), the point (3, 10)
// becomes (0, 10) and (10, 3) becomes (10, 0); with equal distances the segment runs horizontally.
geom::THVNVector2d TCalcRegionAreaState::OrthoPoint(const geom::THVNVector2d& p) const {
  const double dx = std::fabs(p.X - FLastVertex.X), dy = std::fabs(p.Y - FLastVertex.Y);
  if (dx < dy - kMeasureTol) return {FLastVertex.X, p.Y};
  return {p.X, FLastVertex.Y};
}

// FSecondPoint is the centre and its distance to FLastVertex the radius. With centre (0, 0) and
// last vertex (5, 0), the point (0, 10) becomes (0, 5). A point on the centre has no direction and
// a zero radius no circle, so p then comes back unchanged.
geom::THVNVector2d TCalcRegionAreaState::ProjectToCircle(const geom::THVNVector2d& p) const {
  const double radius = FLastVertex.DistanceTo(FSecondPoint);
  const double distance = p.DistanceTo(FSecondPoint);
  if (radius <= kMeasureTol || distance <= kMeasureTol) return p;
  return FSecondPoint + (p - FSecondPoint) * (radius / distance);
}

// Keeps the direction and sets the length: from (0, 0) with 10 typed, the point (3, 4) at distance
// 5 becomes (6, 8). Without a typed length, or with p on the last vertex, p stays as it is.
geom::THVNVector2d TCalcRegionAreaState::AdjustToTypedLength(const geom::THVNVector2d& p) const {
  auto* service = GetEditorService();
  const double length = service ? service->QueryValue() : 0;
  const double distance = p.DistanceTo(FLastVertex);
  if (length <= 0.001 || distance <= kMeasureTol) return p;
  return FLastVertex + (p - FLastVertex) * (length / distance);
}

// The arc type of the segment in progress, 0 for a straight one. Kinds 1..4 are themselves the
// type, but only once a radius is typed. The arcs given by points have no type at step 1, when
// their second point is still open.
int TCalcRegionAreaState::ArcOrientation() const {
  const int kind = SegmentKind();
  if (kind >= 1 && kind <= 4) {
    auto* service = GetEditorService();
    const double typed = service ? service->QueryValue() : 0;
    return typed > kMeasureTol ? kind : 0;
  }
  if (kind >= kKindThreePointArc && kind <= kKindCentreArcFlipped)
    return Step() == 1 ? 0 : FArcOrientation;
  return 0;
}

// A typed value goes before the stored radius, except for the three-point arc, whose radius
// follows from its points alone.
double TCalcRegionAreaState::ArcRadius() const {
  const int kind = SegmentKind();
  if (kind == kKindLine || kind > kKindCentreArcFlipped) return 0;
  if (kind == kKindThreePointArc) return FArcRadius;
  auto* service = GetEditorService();
  const double typed = service ? service->QueryValue() : 0;
  return typed > 0.001 ? typed : FArcRadius;
}

// Compares the directions from the centre to the last vertex and to p. An angle below half a turn
// gives 1, a larger one 3; with the flip switched on the same cases give 4 and 2. When either
// direction has no length, 1 is taken, or 4 when flipped.
int TCalcRegionAreaState::ArcSide(const geom::THVNVector2d& p) const {
  const geom::THVNVector2d u = FLastVertex - FSecondPoint, v = p - FSecondPoint;
  int side = 1;
  if (u.Length() > kMeasureTol && v.Length() > kMeasureTol)
    side = u.AngleTo(v) < geom::kPi - kMeasureTol ? 1 : 3;
  if (FArcFlip) side = side == 1 ? 4 : side == 3 ? 2 : 1;
  return side;
}

// ---- drawing ----

void TCalcRegionAreaState::StartOutline(const geom::THVNVector2d& p) {
  // The rubber line starts with no length at the click and the next move stretches it. FLastVertex
  // and the outline's last vertex start out equal, as ReplaceLastVertexByArc needs.
  if (!FOutline) FOutline = std::make_unique<geom::THVNPolygon2d>();
  if (FOutline->IsEmpty()) FOutline->AddLinePoint(p);
  NewRubberLine(p, p);
  FLastVertex = p;
  FArcRadius = 0;
  SetStep(1);
  if (auto* host = GetEventHost()) host->SetBaseData({p.X, p.Y, 0}, 0, 0);
}

// Handles a click at step 1. For a straight segment and for kinds 1..4 it ends the segment. For
// the other arcs it gives the second point or the centre, goes to step 2 and leaves the outline
// and FLastVertex alone until FinishArc.
void TCalcRegionAreaState::AddSegmentPoint(const geom::THVNVector2d& p) {
  const int kind = SegmentKind();
  if (kind == kKindThreePointArc) {
    FSecondPoint = p;
    SetStep(2);
    // The line from the last vertex gives way to one that starts at the second point. The preview
    // arc has its third point on the second until the cursor moves.
    if (FLines && FRubberLine) FLines->RemoveLine(FRubberLine);
    NewRubberLine(p, p);
    auto arc = mxt::MXTCommonUtils::ArcFromPoints(FLastVertex, p, p);
    FThreePointArc = arc.release();
    if (FLines) FLines->AddLine(FThreePointArc);
  } else if (kind == kKindCentreArc || kind == kKindCentreArcFlipped) {
    // A typed length sets the radius: the centre moves along the clicked direction to that
    // distance from the last vertex.
    FSecondPoint = AdjustToTypedLength(p);
    FArcRadius = FLastVertex.DistanceTo(FSecondPoint);
    SetStep(2);
    if (FRubberLine) FRubberLine->SetEndPt(FSecondPoint);
    // Keeps hold of the line to the centre before NewRubberLine overwrites the pointer; without
    // this FinishArc could not remove it.
    FRadiusGuide = FRubberLine;
    NewRubberLine(FSecondPoint, FSecondPoint);
    auto arc =
        mxt::MXTCommonUtils::ArcFromPointsEx(FLastVertex, FSecondPoint, FSecondPoint, FArcFlip);
    FCentreArc = arc.release();
    if (FLines) FLines->AddLine(FCentreArc);
  } else if (kind >= 1 && kind <= 4) {
    // Type and radius are read once, so the shown arc and the outline get the same values.
    const int orientation = ArcOrientation();
    const double radius = ArcRadius();
    if (FLines && FRadiusArc) FLines->RemoveLine(FRadiusArc);
    FRadiusArc =
        new geom::THVNArc2d(FLastVertex, radius, static_cast<geom::THVNArcType>(orientation), p);
    if (FLines) FLines->AddLine(FRadiusArc);
    // The preview becomes the drawn segment; the next one gets a preview of its own.
    FRadiusArc = nullptr;
    ReplaceLastVertexByArc(orientation, radius, p);
    NewRubberLine(p, p);
    FLastVertex = p;
    SetStep(1);
  } else {
    // Ortho acts on straight segments only. DoMouseMove makes the same test, so the preview ends
    // where the click will put the vertex.
    const geom::THVNVector2d end = OrthoOn() && kind == kKindLine ? OrthoPoint(p) : p;
    if (FRubberLine) FRubberLine->SetEndPt(end);
    if (FOutline) FOutline->AddLinePoint(end);
    NewRubberLine(end, end);
    FLastVertex = end;
  }
  if (auto* host = GetEventHost()) {
    // After a finished segment this is its end; at step 2 it is still the start of the pending
    // arc, as FLastVertex has not moved.
    host->SetBasePoint({FLastVertex.X, FLastVertex.Y, 0}, 0, 0);
    if (kind >= kKindThreePointArc && kind <= kKindCentreArcFlipped)
      host->SetArcStart({FLastVertex.X, FLastVertex.Y, 0}, true, 0, 0);
  }
}

// Handles the click at step 2: builds the final arc, removes the previews, adds the arc to FLines
// for good and records it in the outline. For an arc by centre the click gives just a direction,
// so its end is first projected onto the circle.
void TCalcRegionAreaState::FinishArc(const geom::THVNVector2d& p) {
  const int kind = SegmentKind();
  geom::THVNVector2d end = p;
  std::unique_ptr<geom::THVNArc2d> arc;
  if (kind == kKindThreePointArc) {
    arc = mxt::MXTCommonUtils::ArcFromPoints(FLastVertex, FSecondPoint, p);
    if (FLines && FThreePointArc) FLines->RemoveLine(FThreePointArc);
    FThreePointArc = nullptr;
  } else {
    end = ProjectToCircle(p);
    arc = mxt::MXTCommonUtils::ArcFromPointsEx(FLastVertex, FSecondPoint, end, FArcFlip);
    if (FLines && FCentreArc) FLines->RemoveLine(FCentreArc);
    FCentreArc = nullptr;
    // The lines to and from the centre go with the arc they helped to place.
    for (geom::THVNLine2d* guide : {FRubberLine, FRadiusGuide})
      if (FLines && guide) FLines->RemoveLine(guide);
    FRubberLine = nullptr;
    FRadiusGuide = nullptr;
  }
  // Radius and type must be read before the release() below, which leaves arc empty.
  FArcRadius = arc->Radius();
  FArcOrientation = static_cast<int>(arc->Kind());
  if (kind == kKindThreePointArc && FLines && FRubberLine) {
    FLines->RemoveLine(FRubberLine);
    FRubberLine = nullptr;
  }
  if (FLines) FLines->AddLine(arc.release());
  ReplaceLastVertexByArc(FArcOrientation, FArcRadius, end);
  NewRubberLine(end, end);
  FLastVertex = end;
  // The radius belonged to the finished arc; left in place it would serve ArcRadius as the
  // fallback for the next segment.
  FArcRadius = 0;
  SetStep(1);
}

// Needs two vertices, so that a lone start vertex does not count as closed on itself.
bool TCalcRegionAreaState::ClosesOutline(const geom::THVNVector2d& p) const {
  return FOutline && FOutline->Count() >= 2 && FOutline->Point(0).IsEqualTo(p, kMeasureTol);
}

bool TCalcRegionAreaState::OutlineIsValid() const {
  if (!FOutline) return false;
  return geom::THVNIntersectFunc2d::PolyValidState(*FOutline) == geom::TPolyValidState::Valid;
}

void TCalcRegionAreaState::DoMouseDownAt(mxt::TMXTScreenPoint /*screenPt*/,
                                         const geom::THVNPoint3d& worldPt, double /*callerValue*/,
                                         double /*baseAngle*/, mxt::TMXTShiftState /*shift*/) {
  if (!IsDrawingOn()) return;
  const geom::THVNVector2d p = PlanOf(worldPt);
  // The handlers below change the step; the value from before the click makes one click run one
  // branch.
  const int stepBefore = Step();
  // A second click on the last vertex would give a segment of no length, which no region
  // can use: it adds nothing.
  const int kind = SegmentKind();
  if (stepBefore == 1 && kind <= 4 && FLastVertex.IsEqualTo(p, kMeasureTol)) return;
  SetDynamicInput(false);
  if (stepBefore == 0) {
    StartOutline(p);
  } else if (stepBefore == 1) {
    AddSegmentPoint(p);
  } else if (stepBefore == 2) {
    FinishArc(p);
  }
  if (auto* host = GetEventHost(); host && !host->GetActive()) host->SetActive(true);
  if (auto* service = GetEditorService()) FSceneScale = service->GetSceneScale();
  if (stepBefore == 0) {
    Redraw();
    return;
  }
  // A segment that ends on the first vertex closes the region; its end vertex then repeats
  // the first one and is dropped, so the outline stays a simple polygon.
  if (Step() == 1 && FOutline && FOutline->Count() >= 3 &&
      ClosesOutline(FOutline->Point(FOutline->Count() - 1))) {
    // Clicks A, B, C, A leave four vertices and this makes them [A, B, C]. A closing arc survives,
    // since its type and radius sit on C. Three vertices are enough to get here, so two arcs from
    // A to B and back can close as well.
    FOutline->Vertices().pop_back();
    if (FRubberLine && FLines) {
      FLines->RemoveLine(FRubberLine);
      FRubberLine = nullptr;
    }
    if (OutlineIsValid())
      Measure(false);
    else
      AskDiscard();
  }
  Redraw();
}

// A click with Ctrl undoes the last segment and a pending arc with it. When just the start vertex
// is there, the whole drawing goes and the tool is back at step 0.
void TCalcRegionAreaState::TakeBackVertex(const geom::THVNVector2d& click) {
  if (!FOutline || FOutline->IsEmpty()) return;
  const int kind = SegmentKind();
  if (kind >= kKindThreePointArc) {
    if (auto* host = GetEventHost())
      host->SetArcStart({FLastVertex.X, FLastVertex.Y, 0}, false, 0, 0);
  }
  if (FOutline->Count() == 1) {
    ResetDrawing();
    SetStep(0);
    Redraw();
    return;
  }
  // The last drawn segment goes with the previews.
  if (FLines) {
    // Each drawn segment is one object; an arc in progress adds its previews (the arc and the
    // rubber line, and for an arc by centre the line to the centre).
    const bool centre = kind == kKindCentreArc || kind == kKindCentreArcFlipped;
    // Counted from the end of FLines, where the previews are. At step 1 the two are the last
    // segment and its preview. At step 2 a three-point arc makes it segment, rubber line and arc,
    // and an arc by centre adds the guide.
    const int drop = Step() == 2 ? (centre ? 4 : 3) : 2;
    for (int i = 0; i < drop && FLines->GetCount() > 0; ++i)
      FLines->RemoveLine(FLines->GetLine(FLines->GetCount() - 1));
  }
  FRubberLine = nullptr;
  FThreePointArc = nullptr;
  FCentreArc = nullptr;
  FRadiusGuide = nullptr;
  FRadiusArc = nullptr;
  const int n = FOutline->Count();
  const geom::THVNVector2d before = FOutline->Point(n - 2);
  // The vertex before the last goes too and is put back plain, because it may carry the arc type
  // of the removed segment: [A, B with arc, C] becomes [A, B].
  FOutline->Vertices().resize(n - 2);
  FOutline->AddLinePoint(before);
  FLastVertex = before;
  NewRubberLine(before, click);
  SetStep(1);
  Redraw();
}

// Shows the closing edge. The outline is a polygon whose last vertex joins the first by itself, so
// at step 1 no vertex is added and just the rubber line is led to the first vertex.
void TCalcRegionAreaState::CloseOutline() {
  if (!FOutline || FOutline->IsEmpty()) return;
  const geom::THVNVector2d first = FOutline->Point(0);
  if (Step() == 2) {
    // The pending arc ends where the cursor left it; its end closes on the first vertex.
    geom::THVNArc2d* pending = FCentreArc ? FCentreArc : FThreePointArc;
    if (pending) {
      FArcRadius = pending->Radius();
      FArcOrientation = static_cast<int>(pending->Kind());
      ReplaceLastVertexByArc(FArcOrientation, FArcRadius, pending->EndPt());
      FOutline->Vertices().pop_back();
    }
    if (FLines && FRubberLine) FLines->RemoveLine(FRubberLine);
    FRubberLine = nullptr;
    NewRubberLine(pending ? pending->EndPt() : FLastVertex, first);
  } else if (FRubberLine) {
    FRubberLine->SetEndPt(first);
  } else {
    NewRubberLine(FLastVertex, first);
  }
}

void TCalcRegionAreaState::Measure(bool byRightButton) {
  // Step and picture are brought up to date before the prompt, so the closed region is drawn when
  // the result appears; it is cleared afterwards.
  SetStep(0);
  Redraw();
  if (FOutline) {
    // A region drawn clockwise has a negative signed area; its size is what is asked for.
    const double area = std::fabs(FOutline->Area()) / 1000000;
    // Lengths are millimetres: a rectangle of 5000 by 4000 gives 20,000,000 / 1,000,000 = 20 m²
    // and 18,000 / 1000 = 18 m.
    const double perimeter = FOutline->Perimeter() / 1000;
    // The callback gets the live outline, which ResetDrawing destroys below, so a receiver must
    // copy what it wants to keep.
    if (OnMeasured) OnMeasured(*FOutline, area, perimeter);
    base::ShowPrompt(RegionAreaText(area, perimeter));
  }
  ResetDrawing();
  auto* service = GetEditorService();
  if (FinishWhenMeasured && service) service->CancelRootInput();
  if (byRightButton && service) {
    service->HideRubberBand();
    service->Refresh();
  }
}

void TCalcRegionAreaState::AskDiscard() {
  // An answer other than yes leaves outline, lines and step as they are.
  if (base::ConfirmDlg(kMsgInvalidRegion) != base::kMrYes) return;
  ResetDrawing();
  if (auto* service = GetEditorService()) {
    service->HideRubberBand();
    service->Refresh();
  }
  SetStep(0);
}

// The preview members point to objects in FLines, so they are nulled together with clearing it.
// The step is not touched here; the callers set it to 0 themselves.
void TCalcRegionAreaState::ResetDrawing() {
  FRubberLine = nullptr;
  FThreePointArc = nullptr;
  FRadiusArc = nullptr;
  FCentreArc = nullptr;
  FRadiusGuide = nullptr;
  FOutline.reset();
  if (FLines) {
    FLines->Clear();
    FLines->StructureChanged();
  }
}

// Takes out the previews alone. Finished segments stay, because no member points to them any more.
// SetParams uses this when the segment kind changes during drawing.
void TCalcRegionAreaState::DropPreview() {
  if (!FLines) return;
  for (geom::THVNCustomLine2d* preview :
       std::initializer_list<geom::THVNCustomLine2d*>{FRubberLine, FRadiusArc}) {
    if (preview) FLines->RemoveLine(preview);
  }
  if (FThreePointArc) FLines->RemoveLine(FThreePointArc);
  if (FCentreArc) FLines->RemoveLine(FCentreArc);
  if (FRadiusGuide) FLines->RemoveLine(FRadiusGuide);
  FRadiusGuide = nullptr;
  FRubberLine = nullptr;
  FRadiusArc = nullptr;
  FThreePointArc = nullptr;
  FCentreArc = nullptr;
  FRadiusGuide = nullptr;
}

// Gives the current kind a preview of no length at the last vertex, which the next move shapes.
// Kinds 1..4 get an arc; the others get the rubber line, with which the arcs given by points start
// too.
void TCalcRegionAreaState::StartPreview() {
  const int kind = SegmentKind();
  if (kind >= 1 && kind <= 4) {
    FRadiusArc = new geom::THVNArc2d(FLastVertex, ArcRadius(),
                                     static_cast<geom::THVNArcType>(ArcOrientation()), FLastVertex);
    if (FLines) FLines->AddLine(FRadiusArc);
  } else {
    NewRubberLine(FLastVertex, FLastVertex);
  }
}

// ---- mouse, keys and parameters ----

bool TCalcRegionAreaState::SnapMovePoint(mxt::TMXTScreenPoint pt, geom::THVNPoint3d& result) {
  auto* service = GetEditorService();
  if (!service) return false;
  const geom::THVNPoint3d world = service->ScreenToWorkPlane(pt.X, pt.Y);
  // Set before any snapping, so the caller has a usable point when the answer is false.
  result = world;
  const double distance = GetSnapDistance();
  // The snap provider goes before the axis grid: its hit returns at once, and axis intersections
  // are tried only when it is off or finds nothing.
  if (auto* snap = service->GetSnapProvider(); snap && snap->IsEnabled()) {
    mxt::TMXTElementTypeSet excluded{74, 75, 250};
    if (auto* edo = PickEDO(pt, mxt::TMXTElementTypeSet{255}, excluded,
                            service->GetPickBoxSize() / 2, true, false, 0, 0, false))
      snap->AddCandidate(edo);
    geom::THVNPoint3d snapPt, adjusted;
    int n = 0;
    std::int64_t m = 0;
    if (snap->FindSnapPoint(world, snapPt, distance, adjusted, n, m)) {
      result = snapPt;
      return true;
    }
  }
  mxt::TMXTAxisLocation location;
  if (const auto& axes = GetAxisService();
      axes && axes->LocateFromAxisInt(world, distance, location)) {
    // The intersection gives plan coordinates only, so the height is taken from the work-plane
    // point.
    result = {location.IntPoint.X, location.IntPoint.Y, world.Z};
    return true;
  }
  return false;
}

void TCalcRegionAreaState::DoMouseDown(mxt::TMXTMouseButton button, mxt::TMXTShiftState shift,
                                       mxt::TMXTScreenPoint pt) {
  auto* service = GetEditorService();
  // Other buttons, and clicks while drawing is off, keep the base handling.
  if (!service || !IsDrawingOn() || button != mxt::TMXTMouseButton::Left) {
    mxt::TMXTCommandState::DoMouseDown(button, shift, pt);
    return;
  }
  const geom::THVNPoint3d world = service->ScreenToWorkPlane(pt.X, pt.Y);
  const bool ctrl = (shift & mxt::kCtrlKey) != 0;
  geom::THVNPoint3d snapPt, result = world;
  int n = 0;
  double m = 0;
  bool cancelled = false;
  mxt::TMXTShiftState keys = shift;
  const bool found =
      FindSnapPoint(world, keys, GetSnapDistance(), snapPt, result, n, m, cancelled, true);
  // With Ctrl the click adds no vertex; it takes one back at the end of this method. A click that
  // found no point or was cancelled adds nothing either.
  if (found && !cancelled && !ctrl) DoMouseDownAt(pt, result, n, m, keys);
  if (found && !cancelled)
    if (auto* snap = service->GetSnapProvider(); snap && snap->IsEnabled())
      snap->SetBasePoint(result);
  if (ctrl) TakeBackVertex(PlanOf(found ? result : world));
}

// Answers where the segment would end and, at step 2, also stores the arc values that ShowPreview
// passes on through ArcOrientation and ArcRadius. For an arc by centre the radius is fixed since
// the second click, so only the side is worked out again.
geom::THVNVector2d TCalcRegionAreaState::PreviewPoint(const geom::THVNVector2d& p) {
  const int kind = SegmentKind();
  if (kind == kKindThreePointArc && Step() == 2) {
    auto arc = mxt::MXTCommonUtils::ArcFromPoints(FLastVertex, FSecondPoint, p);
    FArcRadius = arc->Radius();
    FArcOrientation = static_cast<int>(arc->Kind());
    return p;
  }
  if ((kind == kKindCentreArc || kind == kKindCentreArcFlipped) && Step() == 2) {
    FArcOrientation = ArcSide(p);
    return ProjectToCircle(p);
  }
  return p;
}

void TCalcRegionAreaState::ShowPreview(mxt::TMXTScreenPoint /*screenPt*/,
                                       const geom::THVNPoint3d& pt, bool found) {
  SetCursor(found ? kMeasureCursorSnap : kMeasureCursorPoint);
  const int kind = SegmentKind();
  geom::THVNVector2d shown = PlanOf(pt);
  const bool centreFirst = (kind == kKindCentreArc || kind == kKindCentreArcFlipped) && Step() == 1;
  // Comes before the test of the host, so the stored arc values follow the cursor even while
  // dynamic input is off.
  if (Step() >= 1 && !centreFirst) shown = PreviewPoint(shown);
  auto* host = GetEventHost();
  if (!host || !host->GetActive()) return;
  host->SetPrompt(GetStepPromptText());
  const geom::THVNPoint3d at{shown.X, shown.Y, pt.Z};
  if (Step() >= 1)
    host->AddLineFromBase(at, 2, static_cast<std::uint8_t>(ArcOrientation()), ArcRadius());
  else
    host->SetBasePoint(at, 0, 0);
}

// Changes previews, not the outline. A preview arc is replaced rather than altered: the old one
// goes out and the new one is added at the end, which keeps the previews last in FLines as
// TakeBackVertex expects.
void TCalcRegionAreaState::DoMouseMove(mxt::TMXTShiftState /*shift*/, mxt::TMXTScreenPoint pt) {
  auto* service = GetEditorService();
  if (!service || !IsDrawingOn()) return;
  geom::THVNPoint3d snapped;
  const bool found = SnapMovePoint(pt, snapped);
  const geom::THVNVector2d cursor = PlanOf(snapped);
  const int kind = SegmentKind();
  if (kind == kKindThreePointArc && Step() == 2) {
    if (FLines && FThreePointArc) FLines->RemoveLine(FThreePointArc);
    FThreePointArc =
        mxt::MXTCommonUtils::ArcFromPoints(FLastVertex, FSecondPoint, cursor).release();
    if (FLines) FLines->AddLine(FThreePointArc);
  } else if ((kind == kKindCentreArc || kind == kKindCentreArcFlipped) && Step() == 2) {
    if (FLines && FCentreArc) FLines->RemoveLine(FCentreArc);
    FCentreArc =
        mxt::MXTCommonUtils::ArcFromPointsEx(FLastVertex, FSecondPoint, cursor, FArcFlip).release();
    if (FLines) FLines->AddLine(FCentreArc);
    if (FRubberLine) FRubberLine->SetEndPt(cursor);
  } else if (kind >= 1 && kind <= 4 && Step() == 1) {
    if (FLines) {
      // After a click the newest line is a fresh rubber line, and the first move swaps it for an
      // arc. Later moves find that arc instead and take it out before the next one is made.
      if (FRubberLine && FLines->GetCount() > 0 &&
          FLines->GetLine(FLines->GetCount() - 1) == FRubberLine) {
        FLines->RemoveLine(FRubberLine);
        FRubberLine = nullptr;
      } else if (FRadiusArc) {
        FLines->RemoveLine(FRadiusArc);
      }
    }
    FRadiusArc = new geom::THVNArc2d(FLastVertex, ArcRadius(),
                                     static_cast<geom::THVNArcType>(ArcOrientation()), cursor);
    if (FLines) FLines->AddLine(FRadiusArc);
  } else if (FRubberLine && Step() >= 1) {
    FRubberLine->SetEndPt(OrthoOn() && kind == kKindLine ? OrthoPoint(cursor) : cursor);
  }
  // Kept for DoKeyDown, which repeats the move at this place.
  FLastCursor = pt;
  // A snapped point is shown as it is. The element offset is applied to free points, and not while
  // the region type is the current one.
  if (found || GetElementTypeID() == kMeasureRegionType) {
    ShowPreview(pt, snapped, found);
  } else {
    geom::THVNPoint3d moved = snapped;
    ApplyElementOffset(snapped, moved);
    ShowPreview(pt, moved, false);
  }
  if (FLines) FLines->StructureChanged();
  service->Refresh();
}

void TCalcRegionAreaState::MouseMove(mxt::TMXTShiftState shift, mxt::TMXTScreenPoint pt) {
  mxt::TMXTCommandState::MouseMove(shift, pt);
  if (FLines) FLines->SetVisible(true);
}

void TCalcRegionAreaState::DoKeyDown(std::uint16_t& key, mxt::TMXTShiftState shift, bool& handled) {
  const int kind = SegmentKind();
  if (key == kMeasureCtrlKey && (kind == kKindCentreArc || kind == kKindCentreArcFlipped)) {
    // The repeated move below redraws the arc with the new flip at once, without waiting for the
    // mouse.
    FArcFlip = !FArcFlip;
    handled = true;
    DoMouseMove(shift, FLastCursor);
    return;
  }
  mxt::TMXTCommandState::DoKeyDown(key, shift, handled);
}

// What cancelling does depends on the drawing. With drawing off it leaves through the base; with
// no lines it switches drawing off and ends the command; with a valid outline it closes the region
// and measures it. done stays false in the last case, so the state can take another region.
void TCalcRegionAreaState::DoCancel(bool& done) {
  auto* service = GetEditorService();
  if (!IsDrawingOn()) {
    SetStep(0);
    SetCursor(0);
    if (service) {
      service->HideRubberBand();
      service->Refresh();
    }
    mxt::TMXTCommandState::DoCancel(done);
    return;
  }
  if (!FLines || FLines->GetCount() == 0) {
    FRubberLine = nullptr;
    if (FLines) FLines->Clear();
    FStep = 0;
    SetCursor(0);
    auto params = GetParams();
    // Makes room for both writes below; a list of one value would be too short for the second.
    if (params.size() < 2) params.resize(2, 0);
    params[0] = 0;
    params[1] = 1;
    // Goes straight to the base, because the override would switch snapping and dynamic input on
    // again.
    mxt::TMXTCommandState::SetParams(std::move(params));
    SwitchSnap(false);
    // Done ends the command: the view drops the state once it has cancelled.
    done = true;
    return;
  }
  done = false;
  if (!FOutline || FOutline->Count() == 0) {
    FRubberLine = nullptr;
    if (FLines) FLines->Clear();
    SetStep(0);
    if (FinishWhenMeasured && service) service->CancelRootInput();
    Redraw();
    return;
  }
  if (!OutlineIsValid()) {
    AskDiscard();
    Redraw();
    return;
  }
  // Must come before the step is set to 0, since it looks for step 2 to find a pending arc.
  CloseOutline();
  SetStep(0);
  Measure(true);
}

void TCalcRegionAreaState::DoConfirm(bool& done) {
  // Confirming drops the drawing without measuring it.
  if (IsDrawingOn() && FLines && FLines->GetCount() > 0) {
    FRubberLine = nullptr;
    FThreePointArc = nullptr;
    FRadiusArc = nullptr;
    FCentreArc = nullptr;
    FRadiusGuide = nullptr;
    FOutline.reset();
    FLines->Clear();
  }
  auto params = GetParams();
  if (!params.empty()) {
    params[0] = 0;
    mxt::TMXTCommandState::SetParams(std::move(params));
  }
  SwitchSnap(false);
  mxt::TMXTCommandState::DoConfirm(done);
  // Set after the base call, so the command ends whatever the base left in done.
  done = true;
  SetCursor(0);
  if (auto* service = GetEditorService()) {
    service->HideRubberBand();
    service->Refresh();
  }
}

// May come in the middle of a drawing. With vertices present the outline stays, the previews
// change to the new kind and a half-given arc falls back to step 1. With drawing switched off,
// everything drawn so far is dropped.
void TCalcRegionAreaState::SetParams(std::vector<std::int32_t> params) {
  mxt::TMXTCommandState::SetParams(std::move(params));
  SwitchSnap(true);
  if (IsDrawingOn()) {
    if (FOutline && !FOutline->IsEmpty()) {
      DropPreview();
      StartPreview();
      SetStep(1);
    } else {
      SetStep(0);
    }
    FActiveKind = SegmentKind();
  } else {
    if (FLines) {
      FLines->Clear();
      FLines->SetVisible(false);
    }
    FRubberLine = nullptr;
    FThreePointArc = nullptr;
    FRadiusArc = nullptr;
    FCentreArc = nullptr;
    FRadiusGuide = nullptr;
    FOutline.reset();
  }
  SetDynamicInput(true);
}

void TCalcRegionAreaState::GetStepPromptOverride(int step, bool& handled, std::string& text) const {
  handled = false;
  text.clear();
  const auto& steps = CommandSteps();
  if (!steps) return;
  const int kind = SegmentKind();
  // Arcs by centre have prompt rows of their own under Param 2, the other kinds share Param 1. The
  // first row that fits wins; when none does, handled stays false.
  const int param = kind == kKindCentreArc || kind == kKindCentreArcFlipped ? 2 : 1;
  for (int i = 0; i < steps->Count(); ++i) {
    const auto row = steps->Item(i);
    if (row && row->GetAsInteger("CommandStep") == step && row->GetAsInteger("Param") == param) {
      handled = true;
      text = row->GetAsString("PromptInfo");
      return;
    }
  }
}

// ---- TCalcLengthState ----

TCalcLengthState::TCalcLengthState() = default;

TCalcLengthState::~TCalcLengthState() {
  if (FPointsObject) MeasureOutOfScene(GetEditorService(), FPointsObject.get(), FPointsInScene);
}

std::vector<std::string> TCalcLengthState::ClassNameChain() const {
  auto chain = mxt::TMXTCommandState::ClassNameChain();
  chain.insert(chain.begin(), "TCalcLengthState");
  return chain;
}

void TCalcLengthState::Restart() {
  auto* service = GetEditorService();
  // The old object leaves the scene while it still exists; the assignment below frees it.
  if (FPointsObject) MeasureOutOfScene(service, FPointsObject.get(), FPointsInScene);
  FPointsObject = std::make_unique<view::scene::TMXTPoints3D>();
  FPointsObject->SetVisible(true);
  MeasureIntoScene(service, FPointsObject.get(), FPointsInScene);
  FPoints.clear();
  if (const auto& selection = GetSelSetService()) selection->Clear();
  mxt::TMXTCommandState::Restart();
}

// Clears this state's copy and its display, not the picker's list. SyncPoints would bring the
// points back from the same picker, so DoCancel of the two-point tool activates picking again
// afterwards.
void TCalcLengthState::ClearPoints() {
  FPoints.clear();
  if (FPointsObject) {
    FPointsObject->Clear();
    FPointsObject->StructureChanged();
  }
}

void TCalcLengthState::DoActivate() {
  mxt::TMXTCommandState::DoActivate();
  // The picker is asked for by its registered name, so RegisterMeasureStates must have run before.
  auto child = std::dynamic_pointer_cast<mxt::TMXTDynPointSelectState>(
      SwitchToState("TCalcPointPickState", nullptr));
  if (!child) return;
  FPicker = child;
  // The prompts are looked up under the base picker's name, not under TCalcPointPickState.
  child->SetCommandRecord(MeasureCommandRecord("TMXTDynPointSelectState"));
  child->PointsWanted = 2;
  child->SetSelectableTypes(mxt::TMXTElementTypeSet{255});
  // The picker stores the callbacks, so they hold a weak pointer and do not keep this state alive.
  // Once it is gone, a check accepts the point and the other two do nothing.
  std::weak_ptr<TSimpleCommandState> self = weak_from_this();
  auto me = [self]() { return std::dynamic_pointer_cast<TCalcLengthState>(self.lock()); };
  child->OnCheck = [me](mxt::TMXTElementDrawObj* edo, const geom::THVNPoint3d& pt,
                        std::string& message) {
    auto state = me();
    return state ? state->CheckPoint(edo, pt, message) : true;
  };
  child->OnPoint = [me](mxt::TMXTElementDrawObj* edo, const geom::THVNPoint3d& pt, int stage) {
    if (auto state = me()) state->OnPoint(edo, pt, stage);
  };
  child->OnMove = [me](mxt::TMXTShiftState shift, mxt::TMXTScreenPoint pt) {
    if (auto state = me()) state->OnMovePoint(shift, pt);
  };
  child->RefusalMessage = kMsgPointsNotOnLine;
  if (auto* host = GetEventHost()) child->Attach(host);
  // Comes last, when callbacks, point count and event host are in place.
  StartState(child);
}

bool TCalcLengthState::CheckPoint(mxt::TMXTElementDrawObj* /*edo*/, const geom::THVNPoint3d& /*pt*/,
                                  std::string& message) {
  // Accepts each point; a derived tool can override this to refuse one.
  message.clear();
  return true;
}

void TCalcLengthState::SyncPoints() {
  auto picker = FPicker.lock();
  // This runs on each reported move, so an unchanged list ends here and the shown points are not
  // rebuilt.
  if (!picker || picker->Points() == FPoints) return;
  FPoints = picker->Points();
  if (FPointsObject) {
    FPointsObject->Clear();
    for (const auto& p : FPoints) FPointsObject->AddPoint3D(p);
    FPointsObject->StructureChanged();
  }
}

void TCalcLengthState::OnPoint(mxt::TMXTElementDrawObj* /*edo*/, const geom::THVNPoint3d& /*pt*/,
                               int /*stage*/) {
  // The arguments are not needed, because the picker's own list is the source of the points.
  SyncPoints();
}

void TCalcLengthState::OnMovePoint(mxt::TMXTShiftState /*shift*/, mxt::TMXTScreenPoint /*pt*/) {
  SyncPoints();
  // The step follows the points: 0 before the first one, 1 from then on.
  SetStep(FPoints.empty() ? 0 : 1);
}

void TCalcLengthState::Changed(std::uint8_t code) {
  mxt::TMXTCommandState::Changed(code);
  // While a child is still picking, its changes need no answer here.
  if (GetChildState()) return;
  if (Switching() != 0) {
    AfterMeasure();
    return;
  }
  bool done = false;
  // Code 2 confirms and code 1 cancels. The handler gets done as true and may reset it: after a
  // measurement the two-point DoCancel answers false, so the tool goes on; otherwise the root
  // input is ended below.
  if (code == 2) {
    done = true;
    DoConfirm(done);
  } else if (code == 1) {
    done = true;
    DoCancel(done);
  } else {
    return;
  }
  if (done)
    if (auto* service = GetEditorService()) service->CancelRootInput();
}

// ---- TCalc2PointlengthState ----

TCalc2PointlengthState::TCalc2PointlengthState() = default;

TCalc2PointlengthState::~TCalc2PointlengthState() {
  auto* service = GetEditorService();
  // Undoes the switching on in Restart, since the provider is reached through the view and not
  // owned here.
  if (auto* snap = service ? service->GetSnapProvider() : nullptr) snap->SetEnabled(false);
  if (FLines) MeasureOutOfScene(service, FLines.get(), FLinesInScene);
}

std::vector<std::string> TCalc2PointlengthState::ClassNameChain() const {
  auto chain = TCalcLengthState::ClassNameChain();
  chain.insert(chain.begin(), "TCalc2PointlengthState");
  return chain;
}

void TCalc2PointlengthState::Restart() {
  if (!GetCommandRecord()) SetCommandRecord(MeasureCommandRecord("TCalc2PointlengthState"));
  auto* service = GetEditorService();
  std::shared_ptr<mxt::IMXTProjectModelState> modelState;
  if (auto* container = GetEDOContainer()) modelState = container->GetModelState();
  if (FLines) MeasureOutOfScene(service, FLines.get(), FLinesInScene);
  FLines = std::make_unique<view::scene::TMXTines3D>(modelState, true);
  FLines->LineWidth = 2;
  FLines->SetVisible(true);
  MeasureIntoScene(service, FLines.get(), FLinesInScene);
  if (auto* snap = service ? service->GetSnapProvider() : nullptr) snap->SetEnabled(true);
  TCalcLengthState::Restart();
}

// One line object serves throughout: it is made on the first call and then moved. It is hidden
// before the first point; with one point its end follows p; with two it lies between them and p is
// ignored.
void TCalc2PointlengthState::UpdateLine(const geom::THVNPoint3d& p) {
  if (!FLines) return;
  const auto& points = Points();
  FLines->SetVisible(!points.empty());
  if (FLines->GetCount() == 0) FLines->AddLine(new geom::THVNLine2d());
  auto* line = FLines->GetLine(0);
  if (!points.empty()) line->SetStartPt(PlanOf(points[0]));
  line->SetEndPt(points.size() < 2 ? PlanOf(p) : PlanOf(points[1]));
  FLines->StructureChanged();
  if (auto* service = GetEditorService()) service->Refresh();
}

void TCalc2PointlengthState::OnMovePoint(mxt::TMXTShiftState shift, mxt::TMXTScreenPoint pt) {
  TCalcLengthState::OnMovePoint(shift, pt);
  // Follows the base call because that call brings the points up to date, and UpdateLine reads
  // them.
  if (auto* service = GetEditorService()) UpdateLine(service->ScreenToWorkPlane(pt.X, pt.Y));
}

bool TCalc2PointlengthState::CheckPoint(mxt::TMXTElementDrawObj* edo, const geom::THVNPoint3d& pt,
                                        std::string& message) {
  return TCalcLengthState::CheckPoint(edo, pt, message);
}

// The number of points decides. None ends the tool, a single one is dropped without a message, and
// two are measured. In the last two cases done is false and picking starts again.
void TCalc2PointlengthState::DoCancel(bool& done) {
  TCalcLengthState::DoCancel(done);
  const auto& points = Points();
  if (points.empty()) {
    done = true;
    SetCursor(0);
    return;
  }
  done = false;
  if (points.size() >= 2) {
    // Puts the line's end on the second point, in place of the last cursor position, before the
    // prompt appears.
    UpdateLine(points[1]);
    // In the plan: the heights of the points play no part.
    const double distance = PlanOf(points[0]).DistanceTo(PlanOf(points[1]));
    base::ShowPrompt(TwoPointLengthText(distance));
  }
  ClearPoints();
  if (const auto& selection = GetSelSetService()) selection->Clear();
  // Starts picking again for the next pair, now that the old points are cleared.
  DoActivate();
}

void TCalc2PointlengthState::DoConfirm(bool& done) {
  TCalcLengthState::DoConfirm(done);
  // Confirming ends the tool without reporting a length, whatever the base call left in done.
  done = true;
  SetCursor(0);
  if (const auto& selection = GetSelSetService()) selection->Clear();
}

void TCalc2PointlengthState::AfterMeasure() {
  TCalcLengthState::AfterMeasure();
  if (FLines) {
    // Taken out of the scene before reset() frees it. Until Restart makes new lines, UpdateLine
    // returns at once.
    MeasureOutOfScene(GetEditorService(), FLines.get(), FLinesInScene);
    FLines.reset();
  }
}

// ---- registration ----

void RegisterMeasureStates() {
  // Must run before a host, or TCalcLengthState::DoActivate, asks for a state by one of these
  // names. The factories make a new state at each call, so no drawing data is shared between two
  // uses.
  mxt::RegisterCommandState("TCalcRegionAreaState",
                            [] { return std::make_shared<TCalcRegionAreaState>(); });
  mxt::RegisterCommandState("TCalc2PointlengthState",
                            [] { return std::make_shared<TCalc2PointlengthState>(); });
  mxt::RegisterCommandState("TCalcPointPickState",
                            [] { return std::make_shared<TCalcPointPickState>(); });
  mxt::RegisterCommandState("TLocateSelectedEdoCmdState",
                            [] { return std::make_shared<TLocateSelectedEdoCmdState>(); });
}

}  // namespace vpq
