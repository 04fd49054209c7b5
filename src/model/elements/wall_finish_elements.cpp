/*
 * Turns the stored properties of a wall's finishes into widths, offsets, elevations and solid
 * bodies, checks them against the host, and cuts a finish where room outlines cross its axis.
 * Properties are cached and loaded first; elevation texts go through one calculator per element
 * that stands at a point, so the start end has to be evaluated before the calculator moves to the
 * line end. Bodies, checks and calculated properties then read the results through the virtual
 * GetElevs. Splitting starts either from a shape change of one finish or from a room walking its
 * recorded walls, and both paths meet in SplitAtPoints. The auto-break flag is switched off during
 * a split so that the line changes it makes do not start another one.
 */
#include "model/elements/wall_finish_elements.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/intersect.h"
#include "geom/position.h"
#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/box_tree_service.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_container.h"
#include "model/core/edo_validation.h"
#include "model/core/elevation_checks.h"
#include "model/core/prop_expr_parser.h"
#include "model/core/prop_values_intf.h"
#include "model/elements/element_helpers.h"
#include "model/elements/room_element.h"
#include "model/elements/wall_elements.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"

namespace mxt {

namespace {

// A host of this type fixes the axis offset at 0, whatever the side and width.
constexpr int kWallFinishColumnType = 25;
using geom::THVNIntersectFunc2d;
using geom::THVNPositionFunc2d;

// A null value becomes an empty text, so the evaluator and the elevation checks are handed a
// string in every case.
std::string WallFinishTextOf(const base::Variant& value) {
  return value.IsNull() ? std::string() : value.AsString();
}

// The bounds are the type IDs of the three registered classes, 36 to 38, both included.
bool IsWallFinishType(int type) {
  return type >= 36 && type <= 38;
}

// Whether the model holding the element's rows takes changes now.
bool WallFinishOpenForChange(const TMXTElementDrawObj& edo) {
  const zeb::IZEBModel* model = MXTEDOContainer::ModelOf(edo);
  return model && model->IsOpenForChange();
}

// The text's value at the point; false when it does not evaluate.
bool ValueAt(TMXTCustomModelEdo& edo, const std::string& text, const geom::THVNVector2d& point,
             double& value) {
  auto& evaluator = edo.GetElevCalculator();
  // The point stays set after the call, on success and on failure alike. A caller that needs the
  // calculator at the line start has to put it back, as CheckPropValue does.
  evaluator.SetPoint(point);
  try {
    evaluator.Evaluate(text, value);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Restores the flag on every path out of a split.
struct TAutoBreakGuard {
  TMXTWallFinishBaseEDO& Finish;
  explicit TAutoBreakGuard(TMXTWallFinishBaseEDO& finish) : Finish(finish) {
    Finish.SetAutoBreakByRoom(false);
  }
  // Writes true, not a remembered value, so a guard may be made only for a finish whose flag is
  // set. Changed and BreakRoomWallFinishes both test the flag before they make one.
  ~TAutoBreakGuard() { Finish.SetAutoBreakByRoom(true); }
  TAutoBreakGuard(const TAutoBreakGuard&) = delete;
  TAutoBreakGuard& operator=(const TAutoBreakGuard&) = delete;
};

// Takes part in a split: stored, with an axis of some length.
bool TakesPart(const TMXTWallFinishBaseEDO& finish) {
  const auto* line = finish.GetLine();
  return !finish.IsNewEDO() && line && line->Length() > kTol;
}

// The line quietly replaced and written into the element's geometry.
void SetLineQuietly(TMXTElementDrawObj& edo, std::unique_ptr<geom::THVNCustomLine2d> line) {
  auto* shape = LineShapeOf(edo);
  if (!shape) return;
  // The earlier notify state is remembered and put back, so a call made while notification is
  // already off does not switch it on. The box mark and the geometry save are then done by hand.
  const bool was = edo.GetNotifyEnabled();
  edo.SetNotifyEnabled(false);
  shape->SetLine(std::move(line));
  edo.SetNotifyEnabled(was);
  edo.SetBoxDirty(true);
  edo.SaveGeoData();
}

// A finish on a virtual wall gives up what the same type's finishes on the non-concrete
// Type-253 walls there already cover.
std::unique_ptr<geom::THVNPolyhedron3d> LessType253Finishes(
    TMXTWallFinishBaseEDO& finish, std::unique_ptr<geom::THVNPolyhedron3d> body, bool plain) {
  auto* host = dynamic_cast<TMXTWallEDO*>(finish.GetParentEDO());
  // A plain body is returned uncut. This also ends the recursion: the other finishes below are
  // built with plain set, so they come back whole and do not search for neighbours in turn.
  if (plain || !body || finish.IsNewEDO() || !host || !host->IsVirtualWall()) return body;
  IMXTEDOBoxTreeService* boxTree = TMXTCustomModelEdo::BoxTreeOf(finish);
  auto row = finish.GetEDORecord();
  if (!boxTree || !row || !row->Table()) return body;
  const int type = finish.GetElementTypeID();
  // The search takes this finish's own type and box, so face finishes are cut by face finishes and
  // dados by dados.
  for (TMXTElementDrawObj* edo : TMXTBoxServiceOp::FindEDOsInBox(*boxTree, row->Table().get(),
                                                                 false, {type}, finish.GetBox())) {
    auto* other = dynamic_cast<TMXTWallFinishBaseEDO*>(edo);
    if (!other || other == &finish || other->IsNewEDO()) continue;
    auto* otherHost = dynamic_cast<TMXTWallEDO*>(other->GetParentEDO());
    if (!otherHost || !otherHost->IsType253Wall() || otherHost->IsConcrete()) continue;
    auto otherBody = other->Build3DBody(true, 0);
    if (!otherBody) continue;
    // The operation works on body itself, so each further neighbour cuts what the earlier ones
    // left. One failure drops the whole body and yields null instead of a half-cut solid.
    if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(*body, *otherBody, 2, 5)) return nullptr;
  }
  return body;
}

// The plate marking a finish on a Type-253 wall that virtual walls run over: its plan
// outline, 5 thick, with its top raise mm above the highest of those walls; nil otherwise.
std::unique_ptr<geom::THVNPolyhedron3d> PlateOverVirtualWalls(TMXTWallFinishBaseEDO& finish,
                                                              double raise, bool needValid) {
  auto* host = dynamic_cast<TMXTWallEDO*>(finish.GetParentEDO());
  double top = 0;
  // The call also fills top, which the prism height below depends on, so it has to stay the last
  // test in this condition, after the host is known to be a Type-253 wall.
  if (!host || !host->IsType253Wall() || !host->GetMaxTopOfParallelVirtualWalls(top))
    return nullptr;
  auto outline = finish.GetOutline2d();
  if (!outline || outline->GetCount() == 0) return nullptr;
  const geom::THVNPolygon2d& first = outline->GetItems(0);
  // With needValid set, a first polygon of fewer than three points or with almost no area gives no
  // plate. Without it the outline goes to the prism as it is.
  if (needValid && (first.Count() < 3 || std::abs(first.Area()) < 1e-6)) return nullptr;
  // The prism starts 5 below the wanted top: with the highest wall at 3000 and a raise of 60 it
  // runs from 3055 to 3060.
  return std::make_unique<geom::THVNPolyhedron3d>(
      geom::MakePrism(*outline, top + raise - 5, 5, true));
}

// Finishes on a Type-253 wall and on a virtual wall never relate (the virtual wall's finish
// already gives up what the other covers); else the common relation.
bool FinishRelation(TMXTElementDrawObj& finish, TMXTElementDrawObj& other) {
  auto* own = dynamic_cast<TMXTWallEDO*>(finish.GetParentEDO());
  auto* theirs = dynamic_cast<TMXTWallEDO*>(other.GetParentEDO());
  // Tested both ways round, so the answer is the same whichever of the two finishes asks. A
  // missing host, or one that is not a wall, goes to the common relation.
  if (own && theirs &&
      ((own->IsType253Wall() && theirs->IsVirtualWall()) ||
       (own->IsVirtualWall() && theirs->IsType253Wall())))
    return false;
  return MXTEDOValidation::CommonRelation(finish, other);
}

}  // namespace

// ---- base ----

void TMXTWallFinishBaseEDO::Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
                                   std::shared_ptr<IPropValues> propValues) {
  // Both fields get their starting values before the inherited creation runs, so whatever it
  // triggers already finds them set.
  FAutoBreakByRoom = true;
  FAxisOffsetValue = 0;
  TMXTWallAssociateLineEDO::Create(parent, std::move(shape), std::move(propValues));
}

// Fetches all four elevations through the virtual GetElevs and picks one. The index follows its
// parameter order, start top, start bottom, end top, end bottom, and must be 0 to 3.
double TMXTWallFinishBaseEDO::Elev(int which) const {
  double v[4] = {};
  GetElevs(v[0], v[1], v[2], v[3]);
  return v[which];
}

// Final, so that a subclass adds its properties through RegisterOwnCalcProps, which runs between
// BeginRegister and EndRegister. An override of that hook has to call the inherited one to keep
// the four elevations.
void TMXTWallFinishBaseEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("Width", FloatGetterOf(&TMXTWallFinishBaseEDO::GetWidth), 1);
  values->RegisterGetter("AxisOffset", FloatGetterOf(&TMXTWallFinishBaseEDO::GetAxisOffset), 1);
  RegisterOwnCalcProps(*values);
  values->EndRegister();
}

void TMXTWallFinishBaseEDO::RegisterOwnCalcProps(IPropValues& values) {
  values.RegisterGetter("StartPtTopElev", FloatGetterOf(&TMXTWallFinishBaseEDO::GetStartTop), 1);
  values.RegisterGetter("StartPtBottomElev", FloatGetterOf(&TMXTWallFinishBaseEDO::GetStartBottom),
                        1);
  values.RegisterGetter("EndPtTopElev", FloatGetterOf(&TMXTWallFinishBaseEDO::GetEndTop), 1);
  values.RegisterGetter("EndPtBottomElev", FloatGetterOf(&TMXTWallFinishBaseEDO::GetEndBottom), 1);
}

void TMXTWallFinishBaseEDO::CacheProps(IPropValues* propValues) {
  TMXTWallAssociateLineEDO::CacheProps(propValues);
  // Without the field the earlier thickness stays. GetWidth raises anything below 50 to 50, so a
  // cached 0 still gives a band with a width.
  if (propValues && propValues->HasField("Thickness"))
    FThickness = propValues->GetStoredInteger("Thickness");
}

// Works out the offset from side and direction on each call and keeps it in a mutable field. With
// a thickness of 80, a left-side finish running with its host gets 80 and one running against it
// 0; a centred or unknown side gets 40 either way. Reversing the line therefore swaps the offset
// between 0 and the full width.
double TMXTWallFinishBaseEDO::GetAxisOffset() const {
  TMXTElementDrawObj* host = GetParentEDO();
  if (host && host->GetElementTypeID() == kWallFinishColumnType) return 0;
  // Under a host of the finish's own type nothing is recomputed: the last kept value is returned,
  // which is 0 after Create.
  if (host && host->GetElementTypeID() == GetElementTypeID()) return FAxisOffsetValue;
  const double width = GetWidth();
  const std::uint8_t side = const_cast<TMXTWallFinishBaseEDO*>(this)->GetSide();
  const bool sameWay = IsSameDirectionAsHost();
  if (side == kSideUnknown || side == kSideOnCentre)
    FAxisOffsetValue = width / 2;
  else if (side == kSideLeft)
    FAxisOffsetValue = sameWay ? width : 0;
  else
    FAxisOffsetValue = sameWay ? 0 : width;
  return FAxisOffsetValue;
}

bool TMXTWallFinishBaseEDO::GetHostElevs(double& startTop, double& startBottom, double& endTop,
                                         double& endBottom) const {
  TMXTElementDrawObj* host = GetParentEDO();
  if (!host || !host->GetShape()) return false;
  // A point-shaped host has one top and one bottom, so both ends of the finish get the same pair.
  if (auto* point = dynamic_cast<TMXTPointShape*>(host->GetShape())) {
    startTop = endTop = point->GetTopElev();
    startBottom = endBottom = point->GetBottomElev();
    return true;
  }
  TMXTLineShape* hostLine = GetHostLineShape();
  const auto* own = GetLine();
  if (!hostLine || !own) return false;
  // The host is sampled at the finish's own end points, not at the host's ends. A finish that
  // covers part of a sloping wall, or runs against it, thus gets the heights where it really
  // starts and ends.
  startTop = hostLine->GetTopElevAt(own->StartPt());
  startBottom = hostLine->GetBottomElevAt(own->StartPt());
  endTop = hostLine->GetTopElevAt(own->EndPt());
  endBottom = hostLine->GetBottomElevAt(own->EndPt());
  return true;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTWallFinishBaseEDO::Build3DBody(bool plain, double) {
  double st = 0, sb = 0, et = 0, eb = 0;
  GetElevs(st, sb, et, eb);
  std::string message;
  const auto* line = GetLine();
  // A missing line or elevations that fail the height check give an empty polyhedron, not null, so
  // a null test on the result does not catch this case.
  if (!line || !MXTEDOCommon::CheckBodyHeightRev(message, st, sb, et, eb))
    return std::make_unique<geom::THVNPolyhedron3d>();
  // MakeLineWall takes the bottom before the top at each end, the reverse of the order in GetElevs
  // and CheckBodyHeightRev.
  return std::make_unique<geom::THVNPolyhedron3d>(
      geom::MakeLineWall(*line, GetWidth(), GetAxisOffset(), sb, st, eb, et, plain));
}

bool TMXTWallFinishBaseEDO::CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                                           std::string& message) const {
  if (!TMXTWallAssociateLineEDO::CheckPropValue(field, value, message)) return false;
  double hst = 0, hsb = 0, het = 0, heb = 0;
  const auto* line = GetLine();
  // Without an own line or host elevations there is nothing to compare with, so the value passes
  // here.
  if (!line || !GetHostElevs(hst, hsb, het, heb)) return true;
  const std::string name = field.Name();
  const bool startTop = base::SameText(name, "StartPtTopElev");
  const bool startBottom = base::SameText(name, "StartPtBottomElev");
  const bool endTop = base::SameText(name, "EndPtTopElev");
  const bool endBottom = base::SameText(name, "EndPtBottomElev");
  if (!startTop && !startBottom && !endTop && !endBottom) return true;
  auto& self = const_cast<TMXTWallFinishBaseEDO&>(*this);
  double v = 0;
  // The text is evaluated at the end its field belongs to, since an elevation text may give
  // different values at the two ends.
  const bool atEnd = endTop || endBottom;
  const bool evaluated =
      ValueAt(self, WallFinishTextOf(value), atEnd ? line->EndPt() : line->StartPt(), v);
  // Puts the shared calculator back to the line start before either return, so later evaluations
  // do not begin at the end point.
  self.GetElevCalculator().SetPoint(line->StartPt());
  // A text that does not evaluate is the elevation check's to report.
  if (!evaluated) return true;
  std::string rule;
  bool passes = true;
  // A new top is held against the host's bottoms and a new bottom against the host's tops, each
  // with the finish's present value at the other end. For a host from 0 to 3000, a new start top
  // of 3500 is compared with 0, not with 3000: the test is that the two overlap in height.
  if (startTop)
    passes = MXTEDOCommon::CheckBodyHeightRev(rule, v, hsb, GetEndTop(), heb);
  else if (startBottom)
    passes = MXTEDOCommon::CheckBodyHeightRev(rule, hst, v, het, GetEndBottom());
  else if (endTop)
    passes = MXTEDOCommon::CheckBodyHeightRev(rule, GetStartTop(), hsb, v, heb);
  else
    passes = MXTEDOCommon::CheckBodyHeightRev(rule, hst, GetStartBottom(), het, v);
  if (!passes) {
    // The height check's own text in rule is dropped in favour of the message about leaving the
    // host.
    message = kMsgFinishOffHost;
    return false;
  }
  return true;
}

TMXTEDOErrorSet TMXTWallFinishBaseEDO::CheckOwnValidity(TMXTElementDrawObj*& other) {
  TMXTEDOErrorSet set = TMXTWallAssociateLineEDO::CheckOwnValidity(other);
  TMXTElementDrawObj* host = GetParentEDO();
  // An inherited fault is returned as it is, so the tests below can rely on the line checks having
  // passed. Without a host there is nothing more to test.
  if (!set.IsEmpty() || !host) return set;
  const int hostType = host->GetElementTypeID();
  if (hostType != ett::Wall && hostType != ett::InsulatingWall) return set;
  // Tested ahead of the heights, so a finish on a virtual wall reports this fault even when its
  // elevations are off as well.
  if (auto* wall = dynamic_cast<TMXTWallEDO*>(host); wall && wall->IsVirtualWall()) {
    other = host;
    return OneEDOFault(kErrFinishOnVirtualWall);
  }
  double hst = 0, hsb = 0, het = 0, heb = 0;
  if (!GetHostElevs(hst, hsb, het, heb)) return set;
  std::string message;
  // Same pairing as in CheckPropValue, now with the loaded values: the finish's tops over the
  // host's bottoms, and the host's tops over the finish's bottoms. Both have to hold.
  if (!MXTEDOCommon::CheckBodyHeightRev(message, GetStartTop(), hsb, GetEndTop(), heb) ||
      !MXTEDOCommon::CheckBodyHeightRev(message, hst, GetStartBottom(), het, GetEndBottom())) {
    other = host;
    return OneEDOFault(kErrFinishOffHostHeight);
  }
  return set;
}

void TMXTWallFinishBaseEDO::Changed(TMXTUpdateAbleObject* sender, const void* info) {
  TMXTWallAssociateLineEDO::Changed(sender, info);
  // Goes on only for a change sent by a shape. The flag test also stops re-entry, because the
  // guard below clears the flag while the split changes this finish's own line.
  if (!CanNotify() || !FAutoBreakByRoom || !dynamic_cast<TMXTShape*>(sender) ||
      GetCompositeParent() || !WallFinishOpenForChange(*this))
    return;
  TAutoBreakGuard guard(*this);
  // Cloned before the split, which replaces the line by its last stretch; the copy is what brings
  // back the full length after a failed check.
  std::unique_ptr<geom::THVNCustomLine2d> before = GetLine() ? GetLine()->Clone() : nullptr;
  std::vector<TMXTElementDrawObj*> pieces;
  if (!TMXTBreakWallFinishByRoomOperator::BreakWallFinish(*this, pieces)) return;
  // A piece that fails its checks takes the whole split back: the finish keeps its full
  // length rather than losing the failed stretch, and the messages stay listed.
  TMXTEDOContainer* container = TMXTEDOContainer::Of(*this);
  auto row = GetEDORecord();
  const TMXTEDOCheckContext context{BoxTreeOf(*this), row ? row->Table().get() : nullptr};
  TMXTCheckEDOErrList errors;
  bool allValid = true;
  // The loop does not stop at the first failure, so the messages of every faulty piece are
  // collected. The list holds the new pieces only; the shortened finish itself is not in it.
  for (TMXTElementDrawObj* piece : pieces)
    if (piece && !MXTEDOValidation::Validate(*piece, true, true, false, &errors, context))
      allValid = false;
  if (!allValid) {
    // The new pieces go before the full line comes back, so that they do not overlap it.
    for (TMXTElementDrawObj* piece : pieces)
      if (piece) piece->Delete(0);
    if (before) SetLineQuietly(*this, std::move(before));
    // The messages are reported against this finish, because the pieces they arose from have just
    // been deleted.
    if (container)
      for (int i = 0; i < errors.Count(); ++i)
        container->ReportCheckError(*this, errors.GetMessage(i));
    return;
  }
  for (TMXTElementDrawObj* piece : pieces)
    if (piece) MXTRoomElements::UpdateEDOVisible(piece);
}

// ---- wall face finish ----

void TMXTWallFaceFinishEDO::LoadProps(IPropValues* propValues) {
  TMXTWallFinishBaseEDO::LoadProps(propValues);
  // The start texts are evaluated before the calculator is moved to the line end and the end texts
  // after it. Swapping the steps would read a sloping elevation at the wrong end.
  EvaluateElevProp(propValues, "StartPtTopElev", FStartTop);
  EvaluateElevProp(propValues, "StartPtBottomElev", FStartBottom);
  MoveElevCalculatorToLineEnd();
  EvaluateElevProp(propValues, "EndPtTopElev", FEndTop);
  EvaluateElevProp(propValues, "EndPtBottomElev", FEndBottom);
}

bool TMXTWallFinishBaseEDO::ExcludesRelatedEDO(const TMXTElementDrawObj& other) const {
  if (TMXTWallAssociateLineEDO::ExcludesRelatedEDO(other)) return true;
  static const TMXTElementTypeSet kRoomSide{32, 33, 34, 36, 37, 38, 39};
  if (!kRoomSide.Contains(other.GetElementTypeID())) return false;
  return other.GetFloorID() != GetFloorID();
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTWallFaceFinishEDO::BuildAuxBody() {
  // An inherited body takes precedence, and the plate is tried only when there is none.
  if (auto base = TMXTWallFinishBaseEDO::BuildAuxBody()) return base;
  return PlateOverVirtualWalls(*this, 60, true);
}

bool TMXTWallFaceFinishEDO::GetOwnRelation(TMXTElementDrawObj& other) {
  return FinishRelation(*this, other);
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTWallFaceFinishEDO::Build3DBody(bool plain,
                                                                           double hostThickness) {
  return LessType253Finishes(*this, TMXTWallFinishBaseEDO::Build3DBody(plain, hostThickness),
                             plain);
}

void TMXTWallFaceFinishEDO::GetElevs(double& startTop, double& startBottom, double& endTop,
                                     double& endBottom) const {
  startTop = FStartTop;
  startBottom = FStartBottom;
  endTop = FEndTop;
  endBottom = FEndBottom;
}

bool TMXTWallFaceFinishEDO::CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                                           std::string& message) const {
  // The inherited check compares with the host and runs first; what follows looks at the finish's
  // own elevations.
  if (!TMXTWallFinishBaseEDO::CheckPropValue(field, value, message)) return false;
  const std::string name = field.Name();
  const auto* line = GetLine();
  if (name.find("Elev") == std::string::npos || !line) return true;
  auto& self = const_cast<TMXTWallFaceFinishEDO&>(*this);
  // The four stored elevations go in beside the new text, with both end points, so that the new
  // value can be judged together with the ones that stay.
  return MXTEDOCommon::CheckElevField(self.GetElevCalculator(), name, WallFinishTextOf(value),
                                      FStartTop, FStartBottom, FEndTop, FEndBottom,
                                      MXTElementDrawObj::GetElementTypeDescription(*this),
                                      line->StartPt(), line->EndPt(), message);
}

TMXTEDOErrorSet TMXTWallFaceFinishEDO::CheckOwnValidity(TMXTElementDrawObj*& other) {
  TMXTEDOErrorSet set = TMXTWallFinishBaseEDO::CheckOwnValidity(other);
  if (!set.IsEmpty()) return set;
  std::string message;
  // Compares the finish's own tops with its own bottoms. The inherited check compares them with
  // the host alone and would not notice a top below its own bottom.
  if (!MXTEDOCommon::CheckBodyHeightRev(message, FStartTop, FStartBottom, FEndTop, FEndBottom))
    return OneEDOFault(kErrFinishBodyHeight);
  return set;
}

// ---- skirting and dado ----

void TMXTSkirtEDO::CacheProps(IPropValues* propValues) {
  TMXTWallFinishBaseEDO::CacheProps(propValues);
  if (propValues && propValues->HasField("Height"))
    FHeight = propValues->GetStoredInteger("Height");
}

void TMXTSkirtEDO::LoadProps(IPropValues* propValues) {
  TMXTWallFinishBaseEDO::LoadProps(propValues);
  // A cached height of about 0 is read again from the stored property, so loading also works when
  // CacheProps has not set it.
  double h = FHeight;
  if (std::abs(h) < kTol && propValues && propValues->HasField("Height"))
    h = propValues->GetStoredInteger("Height");
  EvaluateElevProp(propValues, "StartPtBottomElev", FStartBottom);
  MoveElevCalculatorToLineEnd();
  EvaluateElevProp(propValues, "EndPtBottomElev", FEndBottom);
  // The band follows a sloping bottom: its height is measured square to the slope.
  const double c = std::abs(FStartBottom - FEndBottom);
  const auto* line = GetLine();
  const double length = line ? line->Length() : 0;
  // The vertical height is the square height times slope length over plan length. For a height of
  // 100, a length of 4000 and a rise of 3000 the slope is 5000 long, so e is 125. A level bottom
  // keeps h, and so does a line of no length, which would otherwise divide by zero.
  const double e = c > kTol && length > kTol ? h * std::sqrt(length * length + c * c) / length : h;
  // The tops are derived here and not read from properties, so the bottoms have to be evaluated
  // first. Both ends get the same vertical height.
  FStartTop = FStartBottom + e;
  FEndTop = FEndBottom + e;
}

void TMXTSkirtEDO::GetElevs(double& startTop, double& startBottom, double& endTop,
                            double& endBottom) const {
  startTop = FStartTop;
  startBottom = FStartBottom;
  endTop = FEndTop;
  endBottom = FEndBottom;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTDadoEDO::BuildAuxBody() {
  if (auto base = TMXTSkirtEDO::BuildAuxBody()) return base;
  // Unlike the wall face finish, this passes false for needValid, so the outline's point count and
  // area are not tested.
  return PlateOverVirtualWalls(*this, 30, false);
}

bool TMXTDadoEDO::GetOwnRelation(TMXTElementDrawObj& other) {
  return FinishRelation(*this, other);
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTDadoEDO::Build3DBody(bool plain, double hostThickness) {
  return LessType253Finishes(*this, TMXTSkirtEDO::Build3DBody(plain, hostThickness), plain);
}

// ---- breaking by room ----

std::vector<geom::THVNVector2d> TMXTBreakWallFinishByRoomOperator::CrossingPoints(
    TMXTWallFinishBaseEDO& finish) {
  std::vector<geom::THVNVector2d> points;
  const auto* axis = finish.GetLine();
  TMXTElementDrawObj* wall = finish.GetParentEDO();
  IMXTEDOBoxTreeService* boxTree = TMXTCustomModelEdo::BoxTreeOf(finish);
  auto row = finish.GetEDORecord();
  if (!axis || !wall || !boxTree || !row || !row->Table()) return points;
  TMXTBox3d box = finish.GetBox();
  const auto plan = axis->Box();
  // The box is widened to take in the plan extent of the axis, because the cuts are sought on the
  // axis and the finish's body may lie beside it.
  box.MinX = std::min(box.MinX, plan.X1);
  box.MinY = std::min(box.MinY, plan.Y1);
  box.MaxX = std::max(box.MaxX, plan.X2);
  box.MaxY = std::max(box.MaxY, plan.Y2);
  const std::int32_t wallID = wall->GetEDOID();
  for (TMXTElementDrawObj* edo :
       TMXTBoxServiceOp::FindEDOsInBox(*boxTree, row->Table().get(), false, {ett::Room}, box)) {
    auto* room = dynamic_cast<TMXTRoomEDO*>(edo);
    auto outline = room ? room->GetOutline2d() : nullptr;
    if (!outline) continue;
    int edges = 0;
    // Edges are counted through all polygons of the outline, since GetEdgeIds is called with one
    // running index and not with polygon and edge.
    for (int p = 0; p < outline->GetCount(); ++p) edges += outline->GetItems(p).GetEdgeCount();
    bool along = false;
    for (int e = 0; e < edges && !along; ++e) {
      const auto ids = room->GetEdgeIds(e);
      along = std::find(ids.begin(), ids.end(), wallID) != ids.end();
    }
    // A room that does not record this wall on some edge is skipped, even where its outline
    // crosses the axis.
    if (!along) continue;
    for (const auto& p : THVNIntersectFunc2d::Intersect(*axis, *outline, false, kTol)) {
      // A crossing within kTol of an end would cut off a stretch of no length. Two rooms meeting
      // at one spot may still both add it; SplitAtPoints merges such doubles.
      if ((p - axis->StartPt()).Length() <= kTol || (p - axis->EndPt()).Length() <= kTol) continue;
      points.push_back(p);
    }
  }
  return points;
}

bool TMXTBreakWallFinishByRoomOperator::SplitAtPoints(TMXTWallFinishBaseEDO& finish,
                                                      const std::vector<geom::THVNVector2d>& points,
                                                      std::vector<TMXTElementDrawObj*>& pieces) {
  const auto* axis = finish.GetLine();
  // The only case that answers false. With points given, true comes back even when no cut is made,
  // so a caller has to look at pieces to learn whether elements were added.
  if (points.empty() || !axis) return false;
  // The points by their distance along the axis, each once, inner ones only.
  std::vector<double> at;
  for (const auto& p : points) {
    auto head = THVNPositionFunc2d::SubSeg(*axis, axis->StartPt(), p, kTol);
    const double d = head ? head->Length() : 0;
    if (d > kTol && d < axis->Length() - kTol) at.push_back(d);
  }
  std::sort(at.begin(), at.end());
  // In the sorted list a distance within kTol of the last kept one is dropped. On an axis of 8000,
  // cuts at 5000, 2000 and 2000 become 2000 and 5000: the new pieces take 0 to 2000 and 2000 to
  // 5000, and the finish keeps 5000 to 8000.
  at.erase(std::unique(at.begin(), at.end(), [](double a, double b) { return b - a <= kTol; }),
           at.end());
  if (at.empty()) return true;
  TMXTEDOContainer* container = TMXTEDOContainer::Of(finish);
  auto* shape = LineShapeOf(finish);
  if (!container || !shape) return true;
  std::vector<std::unique_ptr<geom::THVNCustomLine2d>> stretches;
  double from = 0;
  for (double d : at) {
    stretches.push_back(THVNPositionFunc2d::SubSeg(*axis, from, d, kTol));
    from = d;
  }
  auto last = THVNPositionFunc2d::SubSeg(*axis, from, axis->Length(), kTol);
  auto elementRow = finish.GetElementRecord();
  // The remaining stretch is worked out before any element is made, so a failure here leaves the
  // finish uncut and adds nothing.
  if (!last || !elementRow) return true;
  const std::uint8_t side = finish.GetSide();
  for (auto& stretch : stretches) {
    if (!stretch) continue;
    // The whole shape is cloned and only its line replaced, so the piece keeps the other shape
    // data of the finish.
    std::unique_ptr<TMXTShape> copy = shape->Clone();
    auto* line = dynamic_cast<TMXTLineShape*>(copy.get());
    if (!line) continue;
    line->SetLine(std::move(stretch));
    // The piece gets the same element, floor and host as the finish.
    TMXTElementDrawObj* piece = container->AddNewEDO(elementRow->ID(), finish.GetFloorID(),
                                                     std::move(copy), finish.GetParentEDO());
    if (auto* p = dynamic_cast<TMXTWallFinishBaseEDO*>(piece)) {
      // The side is handed over explicitly and the geometry saved after it, so that the saved data
      // includes it.
      p->SetSide(side);
      p->SaveGeoData();
    }
    if (piece) pieces.push_back(piece);
  }
  // Has to come last: axis points at the line being replaced, and the stretches and clones above
  // were taken from the old state.
  SetLineQuietly(finish, std::move(last));
  return true;
}

bool TMXTBreakWallFinishByRoomOperator::BreakWallFinish(TMXTWallFinishBaseEDO& finish,
                                                        std::vector<TMXTElementDrawObj*>& pieces) {
  if (!TakesPart(finish)) return false;
  return SplitAtPoints(finish, CrossingPoints(finish), pieces);
}

bool TMXTBreakWallFinishByRoomOperator::BreakRoomWallFinishes(
    TMXTRoomEDO* room, std::vector<TMXTElementDrawObj*>& pieces) {
  if (!room || room->IsNewEDO() || !WallFinishOpenForChange(*room)) return false;
  auto outline = room->GetOutline2d();
  if (!outline || outline->GetCount() == 0) return false;
  int edges = 0;
  for (int p = 0; p < outline->GetCount(); ++p) edges += outline->GetItems(p).GetEdgeCount();
  // One edge without a recorded element stops the whole run before anything is changed.
  for (int e = 0; e < edges; ++e)
    if (room->GetEdgeIds(e).empty()) return false;
  TMXTEDOContainer* container = TMXTEDOContainer::Of(*room);
  if (!container) return false;
  bool result = false;
  std::vector<std::int32_t> done;
  for (int e = 0; e < edges; ++e)
    for (std::int32_t id : room->GetEdgeIds(e)) {
      TMXTElementDrawObj* wall = container->LoadEDOByID(id);
      if (!wall) continue;
      // Set as soon as a recorded element loads, ahead of the type and repeat tests, so true does
      // not mean that a finish was cut.
      result = true;
      const int type = wall->GetElementTypeID();
      if (type != ett::Wall && type != ett::InsulatingWall && type != ett::Parapet) continue;
      // A wall may be recorded on several edges of the room. Handling it once keeps its finishes
      // from being split again and listed twice.
      if (std::find(done.begin(), done.end(), id) != done.end()) continue;
      done.push_back(id);
      auto* wallLine = LineShapeOf(*wall);
      if (!wallLine || !wallLine->GetLine()) continue;
      const auto& axis = *wallLine->GetLine();
      // The room's side of the wall: the first room edge that runs along the wall (parallel,
      // sharing a stretch, within the wall's width of its axis) decides; it runs with the
      // axis when the room lies on the wall's left.
      bool left = false;
      // When no edge qualifies, left stays false and the finishes that are not on the left are
      // taken.
      for (int p = 0; p < outline->GetCount(); ++p) {
        const auto& polygon = outline->GetItems(p);
        bool found = false;
        for (int i = 0; i < polygon.GetEdgeCount() && !found; ++i) {
          auto edge = polygon.GetEdge(i);
          if (!THVNPositionFunc2d::IsParallel(axis, *edge, kParallelTol)) continue;
          auto shared = THVNPositionFunc2d::SubSeg(axis, edge->StartPt(), edge->EndPt(), kTol);
          // Being parallel and sharing a stretch is not enough: a room edge on the far side of the
          // room would pass too. The distance to the axis rules it out.
          if (!shared || THVNPositionFunc2d::DistanceTo(edge->MiddlePt(), axis, true) >
                             wallLine->GetWidth() + kTol)
            continue;
          found = true;
          left = THVNPositionFunc2d::IsSameDirection(axis, *edge, kParallelTol);
        }
        if (found) break;
      }
      // The finishes are collected before the first split, because the split adds elements under
      // the same wall and would disturb a loop over its sub-elements.
      std::vector<TMXTWallFinishBaseEDO*> finishes;
      for (int i = 0; i < wall->SubEDOCount(); ++i) {
        auto* finish = dynamic_cast<TMXTWallFinishBaseEDO*>(wall->GetSubEDO(i));
        if (!finish || !IsWallFinishType(finish->GetElementTypeID()) ||
            !finish->GetAutoBreakByRoom() || !finish->GetLine())
          continue;
        // A finish on the centre or of unknown side counts as not left, so it is split together
        // with those on the right.
        if ((finish->GetSide() == kSideLeft) != left) continue;
        finishes.push_back(finish);
      }
      for (TMXTWallFinishBaseEDO* finish : finishes) {
        TAutoBreakGuard guard(*finish);
        // Crossings are taken with this room's outline alone, and those at the axis ends are left
        // in; SplitAtPoints drops them.
        const auto points =
            THVNIntersectFunc2d::Intersect(*finish->GetLine(), *outline, false, kTol);
        std::vector<TMXTElementDrawObj*> made;
        if (!SplitAtPoints(*finish, points, made)) continue;
        for (TMXTElementDrawObj* piece : made) pieces.push_back(piece);
        // The finish follows its new pieces because it holds the last stretch, so the list runs in
        // order along the axis. It is added even when its points led to no cut.
        pieces.push_back(finish);
      }
    }
  return result;
}

namespace MXTWallFinishElements {

void RegisterWallFinishClasses() {
  using MXTElementDrawObj::EDOClassOf;
  using MXTElementDrawObj::RegisterEDOClass;
  RegisterEDOClass(EDOClassOf<TMXTWallFaceFinishEDO>("TMXTWallFaceFinishEDO"),
                   TMXTWallFaceFinishEDO::kTypeID);
  RegisterEDOClass(EDOClassOf<TMXTDadoEDO>("TMXTDadoEDO"), TMXTDadoEDO::kTypeID);
  RegisterEDOClass(EDOClassOf<TMXTSkirtEDO>("TMXTSkirtEDO"), TMXTSkirtEDO::kTypeID);
  // Gives the room code a callback for splitting finishes. The boolean result is ignored, and an
  // empty list stands for nothing touched.
  MXTRoomElements::SetWallFinishBreaker([](TMXTRoomEDO& room) {
    std::vector<TMXTElementDrawObj*> pieces;
    TMXTBreakWallFinishByRoomOperator::BreakRoomWallFinishes(&room, pieces);
    return pieces;
  });
}

}  // namespace MXTWallFinishElements

}  // namespace mxt
