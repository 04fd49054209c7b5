/*
 * Decides whether the bodies of two elements meet, and picks from a list of candidates the one
 * that lies best along or over an element. The overlap tests end in SolidsIntersect, which builds
 * a body for each element and asks the geometry kernel. The best-overlay search goes by shape kind
 * to a line or a face search, and the line search splits again into arcs and straight lines, each
 * trying its criteria from strongest to weakest. That search reads shapes and scores without
 * testing solids, so a caller that needs the bodies to meet filters the candidates first. Curves
 * and shapes are borrowed from the elements, and nothing is kept here between calls.
 */
#include "compare/edo_overlay_checker.h"

#include <cmath>
#include <exception>
#include <numbers>

#include "compare/parallel_floors.h"
#include "geom/intersect.h"
#include "geom/position.h"
#include "geom/solid_polyhedron.h"
#include "model/core/edo_validation.h"
#include "model/core/element_draw_obj.h"
#include "model/core/shape_kinds.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/model_wiring.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/line_shape.h"

namespace vpq::TVPQEDOOverlayChecker {

namespace {

using geom::THVNCustomLine2d;
using geom::THVNPositionFunc2d;
using geom::THVNVector2d;

constexpr double kTol = geom::kTolerance;

double Degrees(double radians) {
  return radians * 180 / std::numbers::pi;
}

double AngleDeg(const THVNVector2d& a, const THVNVector2d& b) {
  return Degrees(a.AngleBetween(b));
}

// Elements that cut their host answer with the body they cut (their own body here); a sump
// its own solid; every other element its quantity body.
std::unique_ptr<geom::THVNPolyhedron3d> SolidOf(mxt::TMXTElementDrawObj& edo) {
  // An element that is not a custom model has no body to build; the nil result makes
  // SolidsIntersect answer false.
  auto* model = dynamic_cast<mxt::TMXTCustomModelEdo*>(&edo);
  if (!model) return nullptr;
  const int type = edo.GetElementTypeID();
  constexpr int kSump = 56;
  // This set is narrower than the openings in IsOverlappedEDO: types 8 and 9 are answered there
  // without a solid, but passed straight to SolidsIntersect they get their quantity body.
  const bool ownBody =
      (type >= 4 && type <= 7) || type == 13 || type == 14 || type == 24 || type == kSump;
  if (ownBody) return model->Build3DBody(true, 0);
  return model->BuildCalcBody(false, false, 0);
}

// Whether the two solids are built side by side: both to be built afresh, one at least
// curved (a curved roof or an arched slab), and each in its own side's model, so that the two
// builds share no element, neighbour or cache. Any other pair takes less time than a thread
// costs to start (a size mark builds no solid at all).
bool BuildApart(mxt::TMXTElementDrawObj& a, mxt::TMXTElementDrawObj& b) {
  auto* ma = dynamic_cast<mxt::TMXTCustomModelEdo*>(&a);
  auto* mb = dynamic_cast<mxt::TMXTCustomModelEdo*>(&b);
  if (!ma || !mb || ma->HasCachedCalcBody() || mb->HasCachedCalcBody()) return false;
  if (!HasCurvedTop(a) && !HasCurvedTop(b)) return false;
  const auto* wiringA = mxt::TMXTModelWiring::Of(a);
  const auto* wiringB = mxt::TMXTModelWiring::Of(b);
  return wiringA && wiringB && wiringA != wiringB && SplitWorkThreadCount() > 1;
}

// The static cast relies on IsArc being true for THVNArc2d objects only. A nil or straight curve
// gives nil, so callers can chain this onto AxisOf without checks of their own.
const geom::THVNArc2d* AsArc(const THVNCustomLine2d* curve) {
  return curve && curve->IsArc() ? static_cast<const geom::THVNArc2d*>(curve) : nullptr;
}

const mxt::TMXTLineShape* LineShapeOf(const IORVAPQEdoAdapter& adapter) {
  auto edo = adapter.GetEDO();
  return edo ? dynamic_cast<const mxt::TMXTLineShape*>(edo->GetShape()) : nullptr;
}

const THVNCustomLine2d* AxisOf(const IORVAPQEdoAdapter& adapter) {
  auto shape = LineShapeOf(adapter);
  return shape ? shape->GetLine() : nullptr;
}

// The top elevation against the distance from the plan origin, from start to end.
THVNVector2d Profile(const mxt::TMXTLineShape& shape) {
  // Needs a shape that has a line. A line from (3000, 0) to (7000, 0) whose top rises from 0 to
  // 3000 gives (3000, 4000); drawn the other way round it gives (-3000, -4000).
  const THVNCustomLine2d& line = *shape.GetLine();
  return {shape.GetEndPtTopElev() - shape.GetStartPtTopElev(),
          line.EndPt().Length() - line.StartPt().Length()};
}

THVNVector2d Chord(const THVNCustomLine2d& curve) {
  return curve.EndPt() - curve.StartPt();
}

std::shared_ptr<IORVAPQEdoAdapter> BestForArc(const THVNCustomLine2d& arc,
                                              const TVPQAdapterList& candidates) {
  // Each loop runs only when the ones before it found nothing, so their order is the ranking. The
  // parallel test takes the first hit in list order. The candidates must not be nil here.
  for (const auto& c : candidates)
    if (auto other = AsArc(AxisOf(*c));
        other && THVNPositionFunc2d::IsParallel(arc, *other, kParallelTol))
      return c;
  std::shared_ptr<IORVAPQEdoAdapter> best;
  double bestAngle = 10;
  // ArcAngleMatch lowers bestAngle with each hit, so the last hit is the smallest angle: angles of
  // 8, 3 and 5 take the first, then the second, and refuse the third.
  for (const auto& c : candidates)
    if (auto other = AsArc(AxisOf(*c)); other && ArcAngleMatch(arc, *other, bestAngle)) best = c;
  if (best) return best;
  for (const auto& c : candidates)
    if (auto other = AsArc(AxisOf(*c)); other && SameArc(arc, *other)) return c;
  for (const auto& c : candidates)
    if (auto other = AxisOf(*c); other && !other->IsArc() && ChordMatch(arc, *other)) return c;
  return nullptr;
}

std::shared_ptr<IORVAPQEdoAdapter> BestForStraight(const mxt::TMXTLineShape& shape,
                                                   const TVPQAdapterList& candidates) {
  const THVNCustomLine2d& line = *shape.GetLine();
  std::shared_ptr<IORVAPQEdoAdapter> best;
  // Serves both as the limit for profile angles and as the mark that no parallel line has been
  // taken yet, so the two uses must keep the same value.
  constexpr double kNoParallel = 30;
  double bestParallel = kNoParallel, bestSkew = 5;
  const THVNVector2d profile = Profile(shape);
  for (const auto& c : candidates) {
    const mxt::TMXTLineShape* other = LineShapeOf(*c);
    if (!other || !other->GetLine() || other->GetLine()->IsArc()) continue;
    // A parallel line replaces a skewed one already held, however small its skew: after a line
    // turned 2 degrees, a parallel one with a profile angle of 12 still wins. From then on skewed
    // lines are passed over.
    if (THVNPositionFunc2d::IsParallel(line, *other->GetLine(), kParallelTol)) {
      THVNVector2d otherProfile = Profile(*other);
      // Two lines drawn in opposite directions have opposite profiles; turning one keeps the same
      // slope from measuring as 180 degrees.
      if (profile.InnerProduct(otherProfile) <= 0) otherProfile = -otherProfile;
      const double angle = AngleDeg(profile, otherProfile);
      // The tolerance keeps the earlier candidate when two angles are practically equal, so the
      // choice follows the list order.
      if (angle < bestParallel - kTol) {
        best = c;
        bestParallel = angle;
      }
    } else if (bestParallel == kNoParallel) {
      // The other's direction turned to run like this line.
      THVNVector2d direction = Chord(*other->GetLine());
      if (direction.InnerProduct(Chord(line)) < 0) direction = -direction;
      const double angle = AngleDeg(Chord(line), direction);
      if (angle < bestSkew - kTol) {
        best = c;
        bestSkew = angle;
      }
    }
  }
  if (best) return best;
  for (const auto& c : candidates)
    if (auto other = AsArc(AxisOf(*c)); other && ChordMatch(*other, line)) return c;
  return nullptr;
}

bool SlopedFace(const IORVAPQEdoAdapter& x) {
  auto face = x.GetEDO() ? mxt::MXTShapeKinds::AsFaceShape(x.GetEDO()->GetShape()) : nullptr;
  return face && !face->IsFlatTop();
}

bool HasAxis(const IORVAPQEdoAdapter& x) {
  return AxisOf(x) != nullptr;
}

}  // namespace

bool HasCurvedTop(const mxt::TMXTElementDrawObj& edo) {
  const mxt::IMXTFaceShape* face = mxt::MXTShapeKinds::AsFaceShape(edo.GetShape());
  // Relies on the order of the elevation kinds: Arch and every kind after it count as curved.
  return face && face->GetElevKind() >= mxt::fek::Arch;
}

bool MayOverlay(IORVAPQEdoAdapter& adapter, IORVAPQEdoAdapter& candidate) {
  // Has to let through whatever FindBestOverlay could pick, so the two switches must handle the
  // same kinds. For lines an axis on both sides is enough, since arcs and straight lines can match
  // each other.
  switch (adapter.GetShapeKind()) {
    case 1:
      return HasAxis(adapter) && HasAxis(candidate);
    case 2:
      return SlopedFace(adapter) && SlopedFace(candidate);
    default:
      return false;
  }
}

bool IsOverlapped(IORVAPQEdoAdapter* a, IORVAPQEdoAdapter* b) {
  if (!a || !b) return false;
  return IsOverlappedEDO(a->GetEDO(), b->GetEDO());
}

bool IsOverlappedEDO(mxt::TMXTElementDrawObj* a, mxt::TMXTElementDrawObj* b) {
  if (!a || !b) return false;
  auto opening = [](int type) { return (type >= 4 && type <= 9) || type == 24; };
  // One opening on either side is enough, whatever the other element is, and no body is built.
  if (opening(a->GetElementTypeID()) || opening(b->GetElementTypeID())) return true;
  return SolidsIntersect(*a, *b, false, 0);
}

bool SolidsIntersect(mxt::TMXTElementDrawObj& a, mxt::TMXTElementDrawObj& b, bool touch,
                     int /*bodyOption*/) {
  // The element keeps its quantity body cached itself: every option gives the same solid.
  std::unique_ptr<geom::THVNPolyhedron3d> sa, sb;
  if (BuildApart(a, b)) {
    // The answer and the failure raised are those of building a, then b only when a has a
    // body, as one after the other.
    std::exception_ptr failed[2];
    // Each task writes only its own body and its own failure slot, so the two need no lock.
    ForEachTask(2, SplitWorkThreadCount(), [&](std::size_t i) {
      try {
        (i == 0 ? sa : sb) = SolidOf(i == 0 ? a : b);
      } catch (...) {
        // Kept rather than thrown, because which failure counts can be decided only once both
        // builds have ended.
        failed[i] = std::current_exception();
      }
    });
    if (failed[0]) std::rethrow_exception(failed[0]);
    // Must stay between the two rethrows: with an empty first body the answer is false even if the
    // second build failed.
    if (!sa || sa->IsEmpty()) return false;
    if (failed[1]) std::rethrow_exception(failed[1]);
  } else {
    sa = SolidOf(a);
    // Returning here saves building the second body.
    if (!sa || sa->IsEmpty()) return false;
    sb = SolidOf(b);
  }
  if (!sb || sb->IsEmpty()) return false;
  return sa->IsIntersectant(*sb, touch);
}

std::shared_ptr<IORVAPQEdoAdapter> FindBestOverlay(IORVAPQEdoAdapter* adapter,
                                                   const TVPQAdapterList& candidates) {
  if (!adapter) return nullptr;
  switch (adapter->GetShapeKind()) {
    case 1:
      return FindBestLine(*adapter, candidates);
    case 2:
      return FindBestFace(*adapter, candidates);
    default:
      return nullptr;
  }
}

std::shared_ptr<IORVAPQEdoAdapter> FindBestFace(IORVAPQEdoAdapter& adapter,
                                                const TVPQAdapterList& candidates) {
  if (!SlopedFace(adapter)) return nullptr;
  std::shared_ptr<IORVAPQEdoAdapter> best;
  // Starts below zero so that a sloped candidate scoring 0 can still be chosen.
  int bestScore = -1;
  for (const auto& c : candidates) {
    if (!c || !SlopedFace(*c)) continue;
    const int score = adapter.OverlapScore(*c);
    if (score > bestScore) {
      best = c;
      bestScore = score;
    }
  }
  return best;
}

std::shared_ptr<IORVAPQEdoAdapter> FindBestLine(IORVAPQEdoAdapter& adapter,
                                                const TVPQAdapterList& candidates) {
  const mxt::TMXTLineShape* shape = LineShapeOf(adapter);
  if (!shape || !shape->GetLine()) return nullptr;
  if (shape->GetLine()->IsArc()) return BestForArc(*shape->GetLine(), candidates);
  return BestForStraight(*shape, candidates);
}

bool LineOverlap(mxt::TMXTElementDrawObj& a, mxt::TMXTElementDrawObj& b) {
  // The element model's own relation settles most of the question; what follows adds only pairs
  // with at least one arc, so two straight lines it refuses stay refused.
  if (mxt::MXTEDOValidation::EDORelation(a, b, false, true, true)) return true;
  auto la = mxt::MXTShapeKinds::AsLineShape(a.GetShape());
  auto lb = mxt::MXTShapeKinds::AsLineShape(b.GetShape());
  if (!la || !lb || !la->GetLine() || !lb->GetLine()) return false;
  if (!mxt::MXTEDOValidation::OutlinesOverlap(a, b)) return false;
  if (la->GetLine()->IsArc()) return LinesMatch(*la->GetLine(), *lb->GetLine());
  // The arguments are swapped because ChordMatch wants the straight line second.
  if (lb->GetLine()->IsArc()) return ChordMatch(*lb->GetLine(), *la->GetLine());
  return false;
}

bool LinesMatch(const THVNCustomLine2d& arc, const THVNCustomLine2d& line) {
  // Only the 10 degree limit matters here; the angle written back is dropped.
  double bestAngle = 10;
  return THVNPositionFunc2d::IsParallel(arc, line, kParallelTol) ||
         ArcAngleMatch(arc, line, bestAngle) || SameArc(arc, line) || ChordMatch(arc, line);
}

bool ArcAngleMatch(const THVNCustomLine2d& arc, const THVNCustomLine2d& other, double& bestAngle) {
  const geom::THVNArc2d* a = AsArc(&arc);
  const geom::THVNArc2d* b = AsArc(&other);
  if (!a || !b) return false;
  THVNVector2d p1, p2;
  const geom::TIntersectResult found =
      geom::THVNIntersectFunc2d::ExtIntersect(*a, *b, kTol, p1, p2);
  if (found != geom::TIntersectResult::OnePoint && found != geom::TIntersectResult::TwoPoints)
    return false;
  // Tangents stand at right angles to the radii, so the angle between the directions to the
  // centres is the angle at which the arcs cross. Arcs that touch while bending opposite ways give
  // 180 degrees and fail.
  const double angle = AngleDeg(a->CenterPt() - p2, b->CenterPt() - p2);
  if (!(angle < bestAngle - kTol)) return false;
  bestAngle = angle;
  return true;
}

bool SameArc(const THVNCustomLine2d& arc, const THVNCustomLine2d& other) {
  const geom::THVNArc2d* a = AsArc(&arc);
  const geom::THVNArc2d* b = AsArc(&other);
  if (!a || !b) return false;
  // With radii of 4000 and 5000 the centres may lie at most 200 apart.
  const double reach = 0.05 * std::min(a->Radius(), b->Radius());
  if (a->CenterPt().DistanceTo(b->CenterPt()) > reach) return false;
  THVNVector2d chord = Chord(*b);
  // Turned so that the direction in which an arc was drawn does not matter.
  if (Chord(*a).InnerProduct(chord) <= 0) chord = -chord;
  return AngleDeg(Chord(*a), chord) <= 10;
}

bool ChordMatch(const THVNCustomLine2d& curve, const THVNCustomLine2d& straight) {
  if (straight.IsArc()) return false;
  const THVNVector2d p1 = THVNPositionFunc2d::ClosestPointTo(straight.StartPt(), curve, true);
  const THVNVector2d p2 = THVNPositionFunc2d::ClosestPointTo(straight.EndPt(), curve, true);
  using geom::TPointCurvePosition;
  // The projections lie on the extended curve and are tested here against its real extent. One of
  // them on the curve is enough, so a line reaching past one end still passes.
  if (THVNPositionFunc2d::PointPosition(p1, curve, kTol) == TPointCurvePosition::Off &&
      THVNPositionFunc2d::PointPosition(p2, curve, kTol) == TPointCurvePosition::Off)
    return false;
  const double s = straight.Length();
  // Guards the division below against a line of no length.
  if (!(s > kTol)) return false;
  if (std::fabs(p1.DistanceTo(p2) - s) / s > 0.3) return false;
  // No turning is needed: p1 and p2 come from the line's own start and end, so both directions
  // follow the straight line.
  return AngleDeg(Chord(straight), p2 - p1) < 15;
}

}  // namespace vpq::TVPQEDOOverlayChecker
