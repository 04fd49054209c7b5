/*
 * Runs the identification of elements from a CAD drawing and gives derived identifiers their
 * searches for leaders, label chains and nearby texts. Initialize picks the border layers and the
 * label layer, and must come before a run, since the searches read what it stores. The guarded
 * entries check CanIdentify, call the virtual Identify and then refresh the display, while a guard
 * restores the cursor, the range flag and the progress window. Tags on the drawing's objects are
 * the shared state: the text searches take only Free ones. An optional index of label boxes speeds
 * the searches up, and a registry at the end maps identify kinds to the classes that make
 * identifiers.
 */
#include "cad/cad_identifier_base.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "base/dialogs.h"
#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_wiring.h"
#include "geom/plane_common.h"
#include "geom/position.h"
#include "model/core/edo_container.h"
#include "model/core/selection_set.h"
#include "model/core/zeb_data_source.h"
#include "projects/takeoff_project.h"
#include "view/scene/edo_editor_service.h"

namespace mxt {

namespace {

// Label texts and leaders are a few metres long at most.
constexpr double kLabelIndexCell = 2000;
// Searches reaching further than this look at the whole label layer.
constexpr double kLabelIndexReach = 1e7;
// Added to a search's own tolerance when the index picks its candidates: the index may offer
// more than the search takes, never less.
constexpr double kLabelIndexMargin = 1;

// One feedback object serves all identifiers. It is created on first use, so setting it during
// static initialisation of another source file works whatever the initialisation order; callers
// must expect nil until one is set.
std::shared_ptr<IMXTCadIdentifyFeedback>& IdentifierBaseFeedback() {
  static std::shared_ptr<IMXTCadIdentifyFeedback> feedback;
  return feedback;
}

std::map<MXTCadIdentifierClasses::TKindClass, TMXTCadIdentifierClass>& IdentifierBaseClasses() {
  static std::map<MXTCadIdentifierClasses::TKindClass, TMXTCadIdentifierClass> classes;
  return classes;
}

// The straight curve of a CAD line, nil for arcs and objects of other kinds.
const geom::THVNCustomLine2d* IdentifierBaseStraight(TMXTCADElementDrawObj* edo) {
  auto* line = dynamic_cast<TMXTCADLineEDO*>(edo);
  if (!line) return nullptr;
  const geom::THVNCustomLine2d* curve = line->GetLine();
  return curve && !curve->IsArc() ? curve : nullptr;
}

// A point on the border, or within 1 of it, does not count as outside, so a leader that just
// touches the outline passes as reaching into it.
bool IdentifierBaseOutside(const geom::THVNVector2d& p, const geom::THVNPolygon2d& polygon) {
  return geom::THVNPositionFunc2d::PointPosition(p, polygon, 1.0) == geom::TPointPosition::Outside;
}

// The unsigned angle between two directions, in [0, pi].
double IdentifierBaseTurn(const geom::THVNVector2d& a, const geom::THVNVector2d& b) {
  // A direction without length gives 0, that is no turn, so it passes every turn limit of zero or
  // more.
  const double la = a.Length();
  const double lb = b.Length();
  if (!(la > 0) || !(lb > 0)) return 0;
  const double c = (a.X * b.X + a.Y * b.Y) / (la * lb);
  // Rounding can push the cosine slightly past 1, where acos would return NaN, hence the clamp.
  // Example: (1,0) and (0,2) give 0 / (1 * 2) = 0, so the turn is pi/2.
  return std::acos(std::clamp(c, -1.0, 1.0));
}

// Restores the cursor and the range flag however the run ends.
class TIdentifierBaseRunGuard {
 public:
  TIdentifierBaseRunGuard(bool& rangeFlag, bool rangeMode) : FRangeFlag(rangeFlag) {
    // The feedback is kept for the guard's lifetime, so the object that was told to show the busy
    // cursor is also the one told to drop it, even if another is set during the run.
    FFeedback = IdentifierBaseFeedback();
    if (FFeedback) FFeedback->SetBusyCursor(true);
    FRangeFlag = rangeMode;
  }
  ~TIdentifierBaseRunGuard() {
    // The flag goes back to false, not to its earlier value, so a run started inside another one
    // would end the outer run's range mode.
    FRangeFlag = false;
    if (FFeedback) FFeedback->SetBusyCursor(false);
  }
  TIdentifierBaseRunGuard(const TIdentifierBaseRunGuard&) = delete;
  TIdentifierBaseRunGuard& operator=(const TIdentifierBaseRunGuard&) = delete;

 private:
  bool& FRangeFlag;
  std::shared_ptr<IMXTCadIdentifyFeedback> FFeedback;
};

}  // namespace

// ---- the label index ----

void TMXTCadIdentifier::HoldLabelIndex() {
  // Starting from a released index means that without a label layer the index stays unusable
  // instead of describing an earlier layer.
  ReleaseLabelIndex();
  if (!FLabelLayer) return;
  std::vector<geom::THVNBox2d> boxes;
  boxes.reserve(static_cast<std::size_t>(FLabelLayer->GetCount()));
  for (int i = 0; i < FLabelLayer->GetCount(); ++i)
    boxes.push_back(FLabelLayer->GetEdo(i)->GetBox2d());
  // Boxes go in by layer order, so a position the index returns is also the object's position in
  // the layer; WalkLeaderChain depends on that.
  FLabelIndex.Build(boxes, kLabelIndexCell);
  FLabelIndexLayer = FLabelLayer;
  FLabelIndexCount = FLabelLayer->GetCount();
}

// The nil layer is what makes LabelIndexUsable refuse the index. Searches then look through the
// layer itself.
void TMXTCadIdentifier::ReleaseLabelIndex() {
  FLabelIndex.Clear();
  FLabelIndexLayer = nullptr;
  FLabelIndexCount = 0;
}

// Only the layer and its object count are compared with those at build time. Whoever holds the
// index must therefore rebuild or release it when a label object moves or is exchanged while the
// count stays the same.
bool TMXTCadIdentifier::LabelIndexUsable(double tol) const {
  // A search reaching everywhere gains nothing from the index.
  return FLabelIndexLayer && FLabelIndexLayer == FLabelLayer &&
         FLabelLayer->GetCount() == FLabelIndexCount && tol < kLabelIndexReach;
}

void SetCadIdentifyFeedback(std::shared_ptr<IMXTCadIdentifyFeedback> feedback) {
  IdentifierBaseFeedback() = std::move(feedback);
}

std::shared_ptr<IMXTCadIdentifyFeedback> GetCadIdentifyFeedback() {
  return IdentifierBaseFeedback();
}

// The three pointers are stored without ownership and must outlive the identifier. Without a
// drawing, the project's own CAD container is used; it may still be nil, which the methods check
// for.
TMXTCadIdentifier::TMXTCadIdentifier(view::scene::IMXTEdoEditorService* editor,
                                     TMXT2008Project* project, TMXTCADEdoContainer* drawing)
    : FEdoContainer(drawing), FEditorService(editor), FProject(project) {
  if (!FEdoContainer && FProject) FEdoContainer = MXTCADWiring::CADContainerOf(*FProject);
}

TMXTCadIdentifier::~TMXTCadIdentifier() = default;

// Calls the virtual GetLayerTypes and InitLabelLayer, so it has to run on the finished object:
// called from the base constructor, it would reach the base versions.
void TMXTCadIdentifier::Initialize() {
  FLayers.clear();
  if (TMXTCADLayers* layers = GetLayers()) {
    for (int i = 0; i < layers->GetCount(); ++i) {
      TMXTCADLayer* layer = layers->GetItem(i);
      const std::uint8_t type = layer->GetLayerType();
      // Layer types are tested as bits of a set, and the limit of 32 keeps types that have no bit
      // in it out of the shift.
      if (type < 32 && (GetLayerTypes() & CADLayerTypeBit(type)) != 0) FLayers.push_back(layer);
    }
  }
  InitLabelLayer();
}

TMXTCADLayers* TMXTCadIdentifier::GetLayers() const {
  return FEdoContainer ? FEdoContainer->GetLayers() : nullptr;
}

// The drawing's own selection takes precedence over the editor's. Nil when neither exists, and
// callers treat that as an empty selection.
IMXTEDOSelSetService* TMXTCadIdentifier::GetSelection() const {
  if (FEdoContainer && FEdoContainer->GetSelectionService())
    return FEdoContainer->GetSelectionService().get();
  return FEditorService ? FEditorService->GetSelSetService() : nullptr;
}

void TMXTCadIdentifier::RemoveLayerLines(double minLength) {
  for (TMXTCADLayer* layer : FLayers) {
    if (!layer) continue;
    // Counting down keeps the positions still to be visited valid when a deleted line leaves the
    // layer.
    for (int i = layer->GetCount() - 1; i >= 0; --i) {
      auto* line = dynamic_cast<TMXTCADLineEDO*>(layer->GetEdo(i));
      // Objects that are not lines, and lines of exactly minLength, stay.
      if (!line || !line->GetLine() || !(line->GetLine()->Length() < minLength)) continue;
      // The line leaves the selection before it is deleted, so that a range run does not go on to
      // read a deleted object from the selection.
      if (FRangeMode && FEditorService && FEditorService->GetSelSetService())
        FEditorService->GetSelSetService()->Remove(line);
      line->Delete();
    }
  }
}

// Asks whether a leader's inner end rests on another straight label line, which LeaderOutOf takes
// as a reason to refuse it. The coarse box test with tolerance 1 comes first; the point itself
// must then lie on the line within kTolerance.
bool TMXTCadIdentifier::LiesOnOtherLabelLine(const geom::THVNVector2d& point,
                                             const TMXTCADElementDrawObj* self,
                                             const geom::THVNBox2d& selfBox) const {
  bool found = false;
  VisitLabelObjects(selfBox, 1.0 + kLabelIndexMargin, [&](TMXTCADElementDrawObj* edo) {
    if (edo == self) return false;
    const geom::THVNCustomLine2d* other = IdentifierBaseStraight(edo);
    if (!other) return false;
    if (geom::THVNPositionFunc2d::BoxBoxPosition(edo->GetBox2d(), selfBox, 1.0) ==
        geom::TPolyPosition::Apart)
      return false;
    found = geom::THVNPositionFunc2d::PointPosition(point, *other, geom::kTolerance) !=
            geom::TPointCurvePosition::Off;
    return found;
  });
  return found;
}

std::unique_ptr<geom::THVNCustomLine2d> TMXTCadIdentifier::FindLeaderLine(
    const geom::THVNPolygon2d& polygon, double extend) {
  if (!FLabelLayer) return nullptr;
  const geom::THVNBox2d polyBox = polygon.Box();
  std::unique_ptr<geom::THVNCustomLine2d> leader;
  // LeaderOutOf takes no line whose box lies further from the polygon's.
  VisitLabelObjects(polyBox, std::max(100.0, extend) + kLabelIndexMargin,
                    [&](TMXTCADElementDrawObj* edo) {
                      // The variable is overwritten at each visited object, so the result relies
                      // on the visit ending at the first true. The first acceptable leader in
                      // visiting order wins, not the nearest.
                      leader = LeaderOutOf(edo, polygon, polyBox, extend, false);
                      return leader != nullptr;
                    });
  return leader;
}

// Returns a copy of the line, directed from the outline outwards, when exactly one end reaches the
// outline; otherwise nil. The copy keeps the drawn length even if the match needed the extension,
// so its start may still lie outside the outline.
std::unique_ptr<geom::THVNCustomLine2d> TMXTCadIdentifier::LeaderOutOf(
    TMXTCADElementDrawObj* edo, const geom::THVNPolygon2d& polygon, const geom::THVNBox2d& polyBox,
    double extend, bool bothExtendedEnds) {
  const geom::THVNCustomLine2d* line = IdentifierBaseStraight(edo);
  if (!line) return nullptr;
  const geom::THVNBox2d lineBox = edo->GetBox2d();
  if (geom::THVNPositionFunc2d::BoxBoxPosition(lineBox, polyBox, std::max(100.0, extend)) ==
      geom::TPolyPosition::Apart)
    return nullptr;
  if (line->Length() < kCadMinLeaderLength) return nullptr;
  bool startInside = !IdentifierBaseOutside(line->StartPt(), polygon);
  bool endInside = !IdentifierBaseOutside(line->EndPt(), polygon);
  // Only a line with both drawn ends outside is lengthened. Example: with extend 300, a line
  // starting 200 away from an edge and running straight off from it reaches 100 past that edge, so
  // its start counts as inside.
  if (extend > 1.0 && !startInside && !endInside) {
    std::unique_ptr<geom::THVNCustomLine2d> longer = line->Clone();
    longer->ExtendBoth(extend);
    startInside = !IdentifierBaseOutside(longer->StartPt(), polygon);
    // When the lengthened start is inside, the other end is tested only on request. Without
    // bothExtendedEnds such a line is accepted even if its other end would also reach the outline;
    // with it, both ends inside lead to refusal below.
    if (bothExtendedEnds || !startInside)
      endInside = !IdentifierBaseOutside(longer->EndPt(), polygon);
  }
  // Both ends inside means a line within the outline, both outside one that does not reach it;
  // neither leads to a label.
  if (startInside == endInside) return nullptr;
  if (LiesOnOtherLabelLine(startInside ? line->StartPt() : line->EndPt(), edo, lineBox))
    return nullptr;
  if (!AcceptLeaderLine(*line, startInside)) return nullptr;
  std::unique_ptr<geom::THVNCustomLine2d> copy = line->Clone();
  // Callers read StartPt as the outline's end and EndPt as the label's end, so a line drawn
  // towards the outline is turned round.
  if (endInside) copy->Reverse();
  return copy;
}

// Moves point along connected label lines and returns true when it advanced at least once. It
// returns false when the chain closes on itself, but point has then already been moved, so a
// caller needing the old position must pass a copy.
bool TMXTCadIdentifier::WalkLeaderChain(geom::THVNVector2d& point, geom::THVNVector2d direction,
                                        double maxTurn) {
  if (!FLabelLayer || FLabelLayer->GetCount() == 0) return false;
  // The starting point counts as passed, so a chain that returns to it is a loop. Each advance
  // must reach a new point, which is also what ends the walk.
  std::vector<geom::THVNVector2d> visited{point};
  // One object at point: 1 when the chain went on along it, -1 when it came back to a point
  // already passed, else 0.
  const auto step = [&](TMXTCADElementDrawObj* edo) {
    const geom::THVNCustomLine2d* line = IdentifierBaseStraight(edo);
    if (!line || !geom::THVNPositionFunc2d::IsPointInBox(point, edo->GetBox2d(), 1.0)) return 0;
    const geom::THVNVector2d s = line->StartPt();
    const geom::THVNVector2d e = line->EndPt();
    bool advanced = false;
    if (point.IsEqualTo(s, 1.0) || point.IsEqualTo(e, 1.0)) {
      const bool fromStart = point.IsEqualTo(s, 1.0);
      const geom::THVNVector2d d = fromStart ? e - s : s - e;
      // With direction (1,0), a line leaving the point along (0,5) turns by pi/2 and is followed
      // only if maxTurn is at least that. A limit of pi excludes no line.
      if (!(IdentifierBaseTurn(direction, d) > maxTurn)) {
        // The point is set to the line's own far end, so gaps of up to 1 between lines do not add
        // up along the chain.
        point = fromStart ? e : s;
        direction = d;
        advanced = true;
      }
    } else if (geom::THVNPositionFunc2d::PointPosition(point, *line, 1.0) !=
               geom::TPointCurvePosition::Off) {
      // Passing through the middle of a line keeps going the way the chain runs; the
      // parallel test ignores sense, so the dot product picks the end.
      const geom::THVNVector2d d = e - s;
      if (d.IsParallelTo(direction, geom::kTolerance)) {
        point = (d.X * direction.X + d.Y * direction.Y) >= 0 ? e : s;
        advanced = true;
      }
    }
    if (!advanced) return 0;
    const bool seen = std::any_of(visited.begin(), visited.end(), [&](const auto& v) {
      return v.IsEqualTo(point, geom::kTolerance);
    });
    if (seen) return -1;
    visited.push_back(point);
    return 1;
  };
  // The layer is walked round from its first object; after each advance the walk goes on
  // from the next object once round to the one advanced along.
  const int count = FLabelLayer->GetCount();
  bool result = false;
  if (!LabelIndexUsable(1.0 + kLabelIndexMargin)) {
    int stop = 0;
    int i = 0;
    do {
      const int moved = step(FLabelLayer->GetEdo(i));
      if (moved < 0) return false;
      if (moved > 0) {
        result = true;
        // The line just followed becomes the stopping place, so the other count - 1 objects are
        // tried from the new point and the walk does not run straight back along the same line.
        stop = i;
      }
      i = (i + 1) % count;
    } while (i != stop);
    return result;
  }
  // The same walk over the objects whose boxes hold the point, in the walk's order.
  int from = 0;
  int left = count;  // objects the walk still visits from position from on
  std::vector<int> near;
  std::vector<int> order;
  while (left > 0) {
    // The query is repeated after each advance because the point has moved and other boxes hold it
    // now.
    FLabelIndex.Query(geom::THVNBox2d(point.X, point.Y, point.X, point.Y), 1.0 + kLabelIndexMargin,
                      near);
    order.clear();
    // The positions are put in walking order: from the current one to the end, then round from 0.
    // Example: with 5 objects and an advance at 3, from is 4 and left is 4, giving 4, 0, 1, 2; for
    // 3 the sum 3 + 5 - 4 = 4 is not below left. Both loops keep the order of near, so they need
    // it ascending.
    for (const int k : near)
      if (k >= from && k - from < left) order.push_back(k);
    for (const int k : near)
      if (k < from && k + count - from < left) order.push_back(k);
    int advancedAt = -1;
    for (const int k : order) {
      const int moved = step(FLabelLayer->GetEdo(k));
      if (moved < 0) return false;
      if (moved > 0) {
        advancedAt = k;
        break;
      }
    }
    if (advancedAt < 0) break;
    result = true;
    from = (advancedAt + 1) % count;
    left = count - 1;
  }
  return result;
}

bool TMXTCadIdentifier::FindLabelForBorder(const geom::THVNPolygon2d& polygon,
                                           geom::THVNVector2d& point, double extend) {
  std::unique_ptr<geom::THVNCustomLine2d> line = FindLeaderLine(polygon, extend);
  if (!line) return false;
  // The walk works on a copy because a failed one may leave its point moved. It starts at the
  // outline's end, so the leader itself can be its first step, and with the limit pi bends of any
  // size are followed. If the walk fails, the leader's own far end is the label point.
  geom::THVNVector2d walked = line->StartPt();
  if (WalkLeaderChain(walked, line->EndPt() - line->StartPt(), geom::kPi))
    point = walked;
  else
    point = line->EndPt();
  return true;
}

// Measures from the point to the text's position, both side centres and the box centre, and takes
// the smallest. The box test is only a coarse one: a long text may pass it with all four points
// too far away.
TMXTCADTextEDO* TMXTCadIdentifier::FindNearestLabelText(const geom::THVNVector2d& point,
                                                        double maxDist,
                                                        const TMXTCadTextFilter& filter) {
  if (!FLabelLayer) return nullptr;
  double best = maxDist;
  TMXTCADTextEDO* result = nullptr;
  const geom::THVNBox2d at(point.X, point.Y, point.X, point.Y);
  VisitLabelObjects(at, maxDist + kLabelIndexMargin, [&](TMXTCADElementDrawObj* edo) {
    auto* text = dynamic_cast<TMXTCADTextEDO*>(edo);
    if (!text || text->GetTag() != cadmark::Free) return false;
    if (!geom::THVNPositionFunc2d::IsPointInBox(point, text->GetBox2d(), maxDist)) return false;
    if (filter && !filter(text, nullptr)) return false;
    const double distance = std::min(
        {point.DistanceTo(text->GetPosition()), point.DistanceTo(text->GetBoxLeftCenter()),
         point.DistanceTo(text->GetBoxRightCenter()), point.DistanceTo(text->GetBoxCenter())});
    // The strict comparison refuses a text exactly maxDist away and lets the first visited of two
    // equally near texts win.
    if (distance < best) {
      best = distance;
      result = text;
    }
    return false;
  });
  return result;
}

// The angle is in radians but its tolerance in degrees. Unlike FindNearestLabelText, the distance
// leaves out the box centre, and with positionOnly it counts the text's position alone.
TMXTCADTextEDO* TMXTCadIdentifier::FindNearestTextAtAngle(const geom::THVNVector2d& point,
                                                          bool positionOnly, double angle,
                                                          double maxDist, double angleTolDeg,
                                                          const TMXTCadTextFilter& filter) {
  if (!FLabelLayer) return nullptr;
  const double angleTol = geom::Hvncommon2d::DegreeToRadian(angleTolDeg);
  double best = maxDist;
  TMXTCADTextEDO* result = nullptr;
  const geom::THVNBox2d at(point.X, point.Y, point.X, point.Y);
  VisitLabelObjects(at, maxDist + kLabelIndexMargin, [&](TMXTCADElementDrawObj* edo) {
    auto* text = dynamic_cast<TMXTCADTextEDO*>(edo);
    if (!text || text->GetTag() != cadmark::Free) return false;
    if (!geom::THVNPositionFunc2d::IsPointInBox(point, text->GetBox2d(), maxDist)) return false;
    if (!geom::Hvncommon2d::IsSameAnglePI(text->GetAngle(), angle, angleTol)) return false;
    if (filter && !filter(text, nullptr)) return false;
    const double atPosition = point.DistanceTo(text->GetPosition());
    if (atPosition < best) {
      best = atPosition;
      result = text;
    }
    if (positionOnly) return false;
    const double atSide = std::min(point.DistanceTo(text->GetBoxLeftCenter()),
                                   point.DistanceTo(text->GetBoxRightCenter()));
    if (atSide < best) {
      best = atSide;
      result = text;
    }
    return false;
  });
  return result;
}

// Prepares the tags that the searches read; derived identifiers do the recognising. Only the
// border layers are walked, so texts on a label layer that is not among them stay Free even
// outside the selected range.
void TMXTCadIdentifier::Identify(bool rangeMode, const std::string& /*text*/,
                                 std::int32_t /*param*/) {
  if (!FEdoContainer) return;
  FEdoContainer->SetAllTags(cadmark::Free);
  IMXTEDOSelSetService* selection = rangeMode ? GetSelection() : nullptr;
  for (TMXTCADLayer* layer : FLayers) {
    if (!layer) continue;
    for (int i = 0; i < layer->GetCount(); ++i) {
      TMXTCADElementDrawObj* edo = layer->GetEdo(i);
      // In a range run without any selection service, every border object is marked Used and none
      // is left to identify.
      if (rangeMode && !(selection && selection->Contains(edo)))
        edo->SetTag(cadmark::Used);
      else if (dynamic_cast<TMXTCADTextEDO*>(edo))
        edo->SetTag(cadmark::Used);
    }
  }
}

template <class TRun>
bool TMXTCadIdentifier::RunGuarded(bool rangeMode, const std::string& prompt, const TRun& run) {
  // The guard is built before progressCloser and so destroyed after it: the progress window closes
  // first, then the flag and the cursor are reset, also on the early return or an exception.
  TIdentifierBaseRunGuard guard(FRangeMode, rangeMode);
  // A run that raises between its progress steps must not leave the progress window up with
  // every other window disabled.
  struct TProgressCloser {
    TMXTCadIdentifier& Self;
    ~TProgressCloser() {
      if (Self.FProgressOpen) Self.EndProgress();
    }
  } progressCloser{*this};
  if (!CanIdentify()) {
    // The base prompts are empty: an empty message box would tell the user nothing.
    if (!prompt.empty()) base::ShowPrompt(prompt);
    return false;
  }
  run();
  RefreshDisplay();
  return true;
}

bool TMXTCadIdentifier::AutoIdentify(const std::string& text, std::int32_t param) {
  return RunGuarded(false, GetAutoPrompt(), [&] { Identify(false, text, param); });
}

// The corners are not read. The range is whatever the selection holds, so it must be filled before
// the call.
bool TMXTCadIdentifier::RangeIdentify(const geom::THVNVector2d& /*minCorner*/,
                                      const geom::THVNVector2d& /*maxCorner*/,
                                      const std::string& text, std::int32_t param) {
  return RunGuarded(true, GetRangeIdentifyPrompt(), [&] { Identify(true, text, param); });
}

void TMXTCadIdentifier::PrepareClear(std::int32_t /*a*/, std::int32_t /*b*/, std::int32_t /*c*/,
                                     std::string& message) {
  message.clear();
  RemoveLayerLines(geom::kTolerance);
  if (FEdoContainer) FEdoContainer->SetAllTags(cadmark::Free);
}

void TMXTCadIdentifier::PointIdentify(std::int32_t /*a*/, std::int32_t /*b*/, std::int32_t /*c*/,
                                      std::int32_t /*d*/) {
  if (FEdoContainer) FEdoContainer->SetAllTags(cadmark::Free);
}

void TMXTCadIdentifier::IdentifyInRange(const geom::THVNVector2d& boxMin,
                                        const geom::THVNVector2d& boxMax, std::int32_t option,
                                        const std::string& text) {
  RangeIdentify(boxMin, boxMax, text, option);
}

// Reports true even when the run could not start; a caller that needs the outcome uses the
// overload taking the text first, which returns it.
bool TMXTCadIdentifier::AutoIdentify(std::int32_t option, const std::string& text) {
  AutoIdentify(text, option);
  return true;
}

// Fills the search with the curves of the run's lines. The type test matters most in a range run,
// where the selection may hold lines from other layers.
void TMXTCadIdentifier::AddRunLines(geom::THVNSearchPoly2d& search, bool rangeMode,
                                    TMXTCADLayerTypes types) const {
  auto add = [&](TMXTElementDrawObj* edo) {
    auto* line = dynamic_cast<TMXTCADLineEDO*>(edo);
    if (!line || !line->GetLine() || !line->GetCADLayer()) return;
    const std::uint8_t type = line->GetCADLayer()->GetLayerType();
    if (type >= 32 || (types & CADLayerTypeBit(type)) == 0) return;
    // Curves are keyed by the id without its sign, so matching a found curve to its object means
    // comparing absolute ids.
    search.Add(*line->GetLine(), std::abs(line->GetEDOID()));
  };
  if (rangeMode) {
    if (IMXTEDOSelSetService* selection = GetSelection())
      for (int i = 0; i < selection->GetCount(); ++i) add(selection->GetItem(i));
    return;
  }
  for (TMXTCADLayer* layer : FLayers)
    if (layer)
      for (int i = 0; i < layer->GetCount(); ++i) add(layer->GetEdo(i));
}

// The model of the drawing's data source comes before the project's, and GetEdoContainer follows
// the same order. Nil when neither has one.
std::shared_ptr<zeb::IZEBModel> TMXTCadIdentifier::GetProjectModel() const {
  if (FEdoContainer && FEdoContainer->GetDataSource() && FEdoContainer->GetDataSource()->Model)
    return FEdoContainer->GetDataSource()->Model;
  return FProject ? FProject->GetModel() : nullptr;
}

TMXTEDOContainer* TMXTCadIdentifier::GetEdoContainer() const {
  if (FEdoContainer && FEdoContainer->GetEDOContainer()) return FEdoContainer->GetEDOContainer();
  return FProject ? FProject->GetEDOContainer() : nullptr;
}

void TMXTCadIdentifier::RefreshDisplay() {
  if (FEdoContainer && FProject)
    FEdoContainer->GetLayers()->RefreshDisplay(FEditorService, FProject);
}

void TMXTCadIdentifier::BeginProgress(int max, const std::string& hint) {
  // Set before the feedback is called, so an exception from there still makes RunGuarded close the
  // progress. EndProgress likewise clears it first, so the closer does not end the progress a
  // second time.
  FProgressOpen = true;
  if (auto feedback = IdentifierBaseFeedback()) feedback->BeginProgress(FEditorService, max, hint);
}

void TMXTCadIdentifier::StepProgress(int position, const std::string& hint) {
  if (auto feedback = IdentifierBaseFeedback()) feedback->StepProgress(position, hint);
}

void TMXTCadIdentifier::EndProgress() {
  FProgressOpen = false;
  if (auto feedback = IdentifierBaseFeedback()) feedback->EndProgress(FEditorService);
}

namespace MXTCadIdentifierClasses {

// Kinds in the gaps (4, 8 to 14, 22 to 26), negative ones and those above 37 fall through to Base.
// Example: 28 lies in 27 to 29 and gives PileCap.
TKindClass ClassOfKind(std::int32_t kind) {
  if (kind == 0) return TKindClass::Axis;
  if (kind >= 1 && kind <= 3) return TKindClass::Column;
  if (kind >= 5 && kind <= 7) return TKindClass::Wall;
  if (kind >= 15 && kind <= 18) return TKindClass::Hole;
  if (kind >= 19 && kind <= 21) return TKindClass::Beam;
  if (kind >= 27 && kind <= 29) return TKindClass::PileCap;
  if (kind >= 30 && kind <= 32) return TKindClass::Pile;
  if (kind >= 33 && kind <= 35) return TKindClass::IsolatedFD;
  if (kind == 36 || kind == 37) return TKindClass::ColumnDetail;
  return TKindClass::Base;
}

void RegisterClass(TKindClass kindClass, TMXTCadIdentifierClass maker) {
  // The first registration of a class wins.
  IdentifierBaseClasses().emplace(kindClass, std::move(maker));
}

// Since a later registration does not replace an earlier one, clearing comes first when a class is
// to get another maker.
void UnregisterAll() {
  IdentifierBaseClasses().clear();
}

// A Base kind needs no registration and gets the plain identifier. A specific kind whose class is
// not registered gives nil, which MakeIdentifier passes on as a nil identifier.
TMXTCadIdentifierClass GetIdentifierClass(std::int32_t kind) {
  const TKindClass kindClass = ClassOfKind(kind);
  if (kindClass == TKindClass::Base) {
    return [](view::scene::IMXTEdoEditorService* editor, TMXT2008Project* project) {
      return TMXTCadIdentifier::Create<TMXTCadIdentifier>(editor, project);
    };
  }
  auto it = IdentifierBaseClasses().find(kindClass);
  return it == IdentifierBaseClasses().end() ? nullptr : it->second;
}

std::unique_ptr<TMXTCadIdentifier> MakeIdentifier(std::int32_t kind,
                                                  view::scene::IMXTEdoEditorService* editor,
                                                  TMXT2008Project* project) {
  TMXTCadIdentifierClass maker = GetIdentifierClass(kind);
  return maker ? maker(editor, project) : nullptr;
}

// The registry is consulted each time an identifier is made, so classes registered after this call
// are found too.
void InstallIdentifierMaker() {
  TMXTIdentifyCADOpter::SetIdentifierMaker([](std::int32_t kind,
                                              view::scene::IMXTEdoEditorService* editor,
                                              TMXT2008Project* project) -> TMXTCADIdentifierPtr {
    return MakeIdentifier(kind, editor, project);
  });
}

}  // namespace MXTCadIdentifierClasses

}  // namespace mxt
