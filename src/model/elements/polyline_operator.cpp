/*
 * Treats elements of one type, linked parent to child, as one polyline that can be joined,
 * reversed, merged and cut. A chain is loaded from any of its segments by walking the same-type
 * links up and down, and must be reloaded whenever those links change. Cutting clones a segment
 * twice, shares its attached children out between the pieces, relinks them in chain order and
 * separates the chain at the cut points. Merging folds a segment into the one before when geometry
 * and elevations continue. The net builder turns crossings into nodes and groups elements
 * connected through them.
 */
#include "model/elements/polyline_operator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "base/math_utils.h"
#include "base/variant.h"
#include "geom/curve.h"
#include "geom/intersect.h"
#include "geom/offset.h"
#include "geom/position.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/element_draw_obj.h"
#include "model/core/prop_values_intf.h"
#include "model/elements/edo_transform.h"
#include "model/elements/element_bases.h"
#include "model/elements/element_helpers.h"
#include "model/elements/room_element.h"
#include "model/elements/wall_finish_elements.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"

namespace mxt {

namespace {

using geom::THVNCustomLine2d;
using geom::THVNVector2d;
using geom::TIntersectResult;

// Segments meet, and chains cross, within 5 mm.
constexpr double kJointTol = 5.0;
constexpr double kPolyParallelTol = 0.002;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

constexpr int kRibbonWindowType = 8;
constexpr int kBayWindowType = 9;
constexpr int kPolyBeamType = 15;
constexpr int kPolyFDBeamType = 47;
constexpr int kPolyLayerType = 68;
constexpr int kPolyParapetType = 69;

// Null for a null element, an element without a line shape and a shape without a line, so callers
// need one check only.
const THVNCustomLine2d* PolyLineOf(const TMXTElementDrawObj* edo) {
  auto* shape = edo ? LineShapeOf(*edo) : nullptr;
  return shape ? shape->GetLine() : nullptr;
}

double PolyTopAt(const TMXTElementDrawObj& edo, const THVNVector2d& p) {
  auto* shape = LineShapeOf(edo);
  return shape ? shape->GetTopElevAt(p) : 0;
}

double PolyBottomAt(const TMXTElementDrawObj& edo, const THVNVector2d& p) {
  auto* shape = LineShapeOf(edo);
  return shape ? shape->GetBottomElevAt(p) : 0;
}

// The measure slopes are compared by: the swept angle of an arc, the length of a line.
double PolyMeasure(const THVNCustomLine2d& line) {
  if (const auto* arc = dynamic_cast<const geom::THVNArc2d*>(&line)) return arc->SweepAngle();
  return line.Length();
}

// The points are one joint: within 5 mm with equal top and bottom elevations there.
bool JointTest(const TMXTElementDrawObj& a, const THVNVector2d& pa, const TMXTElementDrawObj& b,
               const THVNVector2d& pb) {
  // Heights are read at each element's own point, since the two points may lie up to 5 mm apart.
  return pa.DistanceTo(pb) <= kJointTol &&
         std::fabs(PolyTopAt(a, pa) - PolyTopAt(b, pb)) <= geom::kTolerance &&
         std::fabs(PolyBottomAt(a, pa) - PolyBottomAt(b, pb)) <= geom::kTolerance;
}

// Where two segments meet and what the merged segment spans.
struct TMergeJoint {
  THVNVector2d P1, P2;    // the merged segment's start and end
  bool Opposite = false;  // the segments run against each other
  // True only when both segments start at the joint: P1 is then A's end and the merged segment
  // runs against A. In the other three meetings it runs with A.
  bool StartAtAEnd = false;
};

// Decides whether two height differences belong to one slope: the differences must relate as the
// measures do. With dA 300 over sA 3000 and dB 100 over sB 1000 both ratios are 3, so the slope
// continues. Segments running against each other must have differences of opposite sign, as each
// is taken from its own start to its own end.
bool SlopeContinues(double dA, double dB, double sA, double sB, bool opposite) {
  if (dA == 0 && dB == 0) return true;
  // A level B cannot continue a sloping A, and the divisions below need both values to be
  // non-zero.
  if (sB == 0 || dB == 0) return false;
  if (std::fabs(std::fabs(sA / sB) - std::fabs(dA / dB)) > geom::kTolerance) return false;
  return opposite ? dA * dB < 0 : dA * dB >= 0;
}

// Fills joint with the first pair of ends that meet, then checks that the curves are of one kind
// and that top and bottom slopes both continue. The joint may be filled even when the result is
// false, so it counts only on true.
bool MergeTest(const TMXTElementDrawObj& a, const TMXTElementDrawObj& b, TMergeJoint& joint) {
  const auto* la = PolyLineOf(&a);
  const auto* lb = PolyLineOf(&b);
  if (!la || !lb) return false;
  const THVNVector2d as = la->StartPt(), ae = la->EndPt(), bs = lb->StartPt(), be = lb->EndPt();
  if (JointTest(a, as, b, bs)) {
    // Both start at the joint, so the merged segment goes from A's end over the joint to B's end.
    joint = {ae, be, true, true};
  } else if (JointTest(a, ae, b, be)) {
    joint = {as, bs, true, false};
  } else if (JointTest(a, ae, b, bs)) {
    joint = {as, be, false, false};
  } else if (JointTest(b, be, a, as)) {
    joint = {bs, ae, false, false};
  } else {
    return false;
  }
  const auto* arcA = dynamic_cast<const geom::THVNArc2d*>(la);
  const auto* arcB = dynamic_cast<const geom::THVNArc2d*>(lb);
  if ((arcA == nullptr) != (arcB == nullptr)) return false;
  if (arcA) {
    // Two arcs must share centre and radius, and together stay below a full circle, as the merged
    // arc is described by two distinct ends.
    if (!arcA->CenterPt().IsEqualTo(arcB->CenterPt(), geom::kTolerance) ||
        std::fabs(arcA->Radius() - arcB->Radius()) > geom::kTolerance ||
        arcA->SweepAngle() + arcB->SweepAngle() >= kTwoPi)
      return false;
  } else if (!geom::THVNPositionFunc2d::IsParallel(*la, *lb, kPolyParallelTol)) {
    return false;
  }
  // Arcs that get here have equal radii, so their sweep angles relate as their lengths do and the
  // slope comparison holds for both kinds of curve.
  const double sA = PolyMeasure(*la), sB = PolyMeasure(*lb);
  return SlopeContinues(PolyTopAt(a, as) - PolyTopAt(a, ae), PolyTopAt(b, bs) - PolyTopAt(b, be),
                        sA, sB, joint.Opposite) &&
         SlopeContinues(PolyBottomAt(a, as) - PolyBottomAt(a, ae),
                        PolyBottomAt(b, bs) - PolyBottomAt(b, be), sA, sB, joint.Opposite);
}

// The curve from P1 to P2 over both segments.
std::unique_ptr<THVNCustomLine2d> MergedCurve(const THVNCustomLine2d& a, const THVNCustomLine2d& b,
                                              const TMergeJoint& joint) {
  const auto* arcA = dynamic_cast<const geom::THVNArc2d*>(&a);
  const auto* arcB = dynamic_cast<const geom::THVNArc2d*>(&b);
  // MergeTest has already refused a line paired with an arc, so this branch is the case of two
  // parallel lines.
  if (!arcA || !arcB) return std::make_unique<geom::THVNLine2d>(joint.P1, joint.P2);
  // Two arcs of 100 degrees make 200, more than half a circle, so the major arc is needed: P1, P2
  // and the radius alone would fit the shorter one too.
  const bool large = arcA->SweepAngle() + arcB->SweepAngle() > kPi;
  // Starting at A's end the merged arc runs against A, so it turns the other way.
  const bool ccw = arcA->Clockwise() == joint.StartAtAEnd;
  const auto kind = ccw ? (large ? geom::THVNArcType::CCWMajor : geom::THVNArcType::CCW)
                        : (large ? geom::THVNArcType::CWMajor : geom::THVNArcType::CW);
  return std::make_unique<geom::THVNArc2d>(joint.P1, arcA->Radius(), kind, joint.P2);
}

// The stored value, empty for a field the element does not have.
base::Variant StoredValue(const IPropValues& values, std::string_view name) {
  return values.HasField(name) ? values.GetStoredValue(name) : base::Variant();
}

// A missing field gives an empty text, so two missing fields compare as equal and MakePiece treats
// them as no slope.
std::string StoredText(const IPropValues& values, std::string_view name) {
  return values.HasField(name) ? values.GetStoredString(name) : std::string();
}

// Copies a value the source has into a field the element has.
void CopyStoredValue(IPropValues& to, std::string_view toName, const base::Variant& value) {
  // An empty value is not copied, so a field the source lacks leaves the target's value as it was.
  if (!value.IsEmpty() && to.HasField(toName)) to.SetPrivateValue(toName, value, false);
}

// The wall finish's splitting by room, off for the scope.
class TNoBreakByRoom {
 public:
  explicit TNoBreakByRoom(TMXTElementDrawObj& edo)
      : FFinish(dynamic_cast<TMXTWallFinishBaseEDO*>(&edo)) {
    if (FFinish) {
      // The former setting is remembered, not assumed to be on, so a finish that had the splitting
      // off keeps it off afterwards.
      FWas = FFinish->GetAutoBreakByRoom();
      FFinish->SetAutoBreakByRoom(false);
    }
  }
  ~TNoBreakByRoom() {
    if (FFinish) FFinish->SetAutoBreakByRoom(FWas);
  }
  // A copy would put the setting back a second time, at the end of its own scope.
  TNoBreakByRoom(const TNoBreakByRoom&) = delete;
  TNoBreakByRoom& operator=(const TNoBreakByRoom&) = delete;

 private:
  // Null for an element that is not a wall finish; the guard then does nothing, so callers can use
  // it on elements of other types.
  TMXTWallFinishBaseEDO* FFinish;
  bool FWas = true;
};

void SetPolyLine(TMXTElementDrawObj& edo, std::unique_ptr<THVNCustomLine2d> line) {
  if (auto* shape = LineShapeOf(edo)) shape->SetLine(std::move(line));
}

// B merges into A when their geometry and elevations continue each other; B goes.
bool MergeSegments(TMXTElementDrawObj& a, TMXTElementDrawObj& b) {
  // Everything that can refuse the merge is checked before the first change, so on false both
  // elements are as they were.
  TMergeJoint joint;
  if (!MergeTest(a, b, joint)) return false;
  auto* shapeA = LineShapeOf(a);
  const auto* lineB = PolyLineOf(&b);
  auto va = a.GetPropValues();
  auto vb = b.GetPropValues();
  if (!shapeA || !shapeA->GetLine() || !lineB || !va || !vb) return false;
  // Built from both old curves before A's line is replaced further down.
  auto merged = MergedCurve(*shapeA->GetLine(), *lineB, joint);
  const auto& lb = *lineB;

  // The merged ends keep the elevations they had. Where the merged start is A's own end (the
  // two run against each other), that end's elevations are A's.
  const base::Variant aEndTop = StoredValue(*va, "EndPtTopElev");
  const base::Variant aEndBottom = StoredValue(*va, "EndPtBottomElev");
  if (joint.StartAtAEnd) {
    CopyStoredValue(*va, "StartPtTopElev", aEndTop);
    CopyStoredValue(*va, "StartPtBottomElev", aEndBottom);
  } else if (joint.P1.IsEqualTo(lb.StartPt())) {
    // The merged segment starts at B's start, so the start heights come from B. If neither branch
    // applies, P1 is A's own start and its heights stay.
    CopyStoredValue(*va, "StartPtTopElev", StoredValue(*vb, "StartPtTopElev"));
    CopyStoredValue(*va, "StartPtBottomElev", StoredValue(*vb, "StartPtBottomElev"));
  }
  // P2 may be either end of B, depending on how the two met. When A's start met B's end, P2 is A's
  // own end and the end heights stay.
  if (joint.P2.IsEqualTo(lb.StartPt())) {
    CopyStoredValue(*va, "EndPtTopElev", StoredValue(*vb, "StartPtTopElev"));
    CopyStoredValue(*va, "EndPtBottomElev", StoredValue(*vb, "StartPtBottomElev"));
  } else if (joint.P2.IsEqualTo(lb.EndPt())) {
    CopyStoredValue(*va, "EndPtTopElev", StoredValue(*vb, "EndPtTopElev"));
    CopyStoredValue(*va, "EndPtBottomElev", StoredValue(*vb, "EndPtBottomElev"));
  }
  // The heights go into A before its line changes below.
  a.LoadProps(va.get());

  auto* attached = dynamic_cast<TMXTWallAssociateLineEDO*>(&a);
  if (va->HasField("AxisOffset") && vb->HasField("AxisOffset")) {
    if (std::fabs(va->GetFloat("AxisOffset") - vb->GetFloat("AxisOffset")) <= geom::kTolerance) {
      // Equal offsets: the merged axis lies on B's.
      const double d = -geom::THVNPositionFunc2d::SignedDistanceTo(joint.P1, lb, true);
      if (std::fabs(d) > geom::kTolerance) geom::THVNOffsetFunc2d::Offset(*merged, d);
    } else {
      // Unequal offsets have no common value, so the merged segment's offset is emptied.
      va->SetPrivateValue("AxisOffset", base::Variant(), true);
    }
  } else if (attached) {
    // For an attached line without offset fields on both sides, the shift comes from the shape: an
    // axis offset of 0 and a width of 20 give -10.
    geom::THVNOffsetFunc2d::Offset(*merged, shapeA->GetAxisOffset() - shapeA->GetWidth() / 2);
  }
  {
    // The line is replaced with room splitting off; the braces end the guard right after it,
    // before the children are moved.
    TNoBreakByRoom quiet(a);
    shapeA->SetLine(std::move(merged));
  }
  // Worked out while B still exists, because lb refers to B's own line.
  const bool sameWay =
      geom::THVNPositionFunc2d::IsSameDirection(*shapeA->GetLine(), lb, kPolyParallelTol);

  const int type = b.GetElementTypeID();
  // Counted downwards because each child handed to A leaves B's list, which would shift the
  // indices still to come.
  for (int i = b.SubEDOCount() - 1; i >= 0; --i) {
    TMXTElementDrawObj* sub = b.GetSubEDO(i);
    // B's layers are not taken over; A's own layers are stretched over the merged length at the
    // end.
    if (!sub || sub->GetElementTypeID() == kPolyLayerType) continue;
    // Attached children move, and so does a child of B's own type: that is the next segment of the
    // chain, which thus stays linked behind A.
    if (sub->GetRefKind() != erk::Attached && sub->GetElementTypeID() != type) continue;
    // Left and right are relative to the running direction. A finish on the left of a B that runs
    // against the merged segment is on its right, so the side is swapped to keep it on the same
    // face.
    if (auto* side = dynamic_cast<TMXTWallAssociateBaseEDO*>(sub); side && !sameWay) {
      if (side->GetStoredSide() == kSideLeft)
        side->SetSide(kSideRight);
      else if (side->GetStoredSide() == kSideRight)
        side->SetSide(kSideLeft);
    }
    sub->SetParentEDO(&a);
  }
  // B is unlinked only after its children have been moved, so the next segment is no longer
  // beneath it when it is deleted.
  b.SetParentEDO(nullptr);
  b.Delete(0);

  for (int i = 0; i < a.SubEDOCount(); ++i) {
    auto* layer = dynamic_cast<TMXTWallAssociateLineEDO*>(a.GetSubEDO(i));
    if (!layer || layer->GetElementTypeID() != kPolyLayerType) continue;
    const std::uint8_t side = layer->GetStoredSide();
    // A's layers take the edge line of the merged shape on their side; a layer with any other side
    // value keeps its line.
    auto edge = side == kSideLeft    ? shapeA->GetLeftEdgeLine()
                : side == kSideRight ? shapeA->GetRightEdgeLine()
                                     : nullptr;
    if (edge) SetPolyLine(*layer, std::move(edge));
  }
  return true;
}

// The shortest a cut piece may be: the section's width, 100 without a section.
double MinimumPieceLength(const TMXTElementDrawObj& segment) {
  const auto& values = segment.GetPropValues();
  if (!values || !values->HasField("SectionTypeID") || values->GetInteger("SectionTypeID") == 2)
    return 100;
  auto* shape = LineShapeOf(segment);
  return shape ? shape->GetWidth() : 100;
}

std::string ElevText(double mm) {
  // Turns millimetres into text in metres with three decimals, so 2850 becomes 2.85 m.
  return base::FRoundToStr(mm / 1000.0, 3, 1e-12);
}

bool IsPointChildType(int type) {
  return (type >= 3 && type <= 7) || type == 13;
}

bool IsLineFinishType(int type) {
  return type == 36 || type == 37 || type == 38 || type == kPolyLayerType;
}

void SwapTexts(IPropValues& values, const char* first, const char* second) {
  // Nothing is written when a field is missing or both texts are equal. Otherwise both values are
  // read first, as the first write would destroy one of them.
  if (!values.HasField(first) || !values.HasField(second) ||
      values.GetStoredString(first) == values.GetStoredString(second))
    return;
  const base::Variant a = values.GetStoredValue(first);
  const base::Variant b = values.GetStoredValue(second);
  values.SetPrivateValue(first, b, false);
  values.SetPrivateValue(second, a, false);
}

void DistributeChildren(TMXTElementDrawObj& holder, const THVNCustomLine2d& line,
                        const THVNVector2d& cut, bool atEnd);

// A door, window or other point child of a piece: it stays where it stands on the piece; at
// the cut it stays on the first piece only.
void DistributePointChild(TMXTElementDrawObj& child, const THVNCustomLine2d& line,
                          const THVNVector2d& cut, bool atEnd) {
  auto* point = dynamic_cast<TMXTPointShape*>(child.GetShape());
  if (!point) return;
  // The child's insert point may lie beside the axis, so its place is judged by the nearest point
  // on the piece's curve.
  const THVNVector2d at =
      geom::THVNPositionFunc2d::ClosestPointTo(point->GetInsertPoint2d(), line, true);
  bool keep = false;
  switch (geom::THVNPositionFunc2d::PointPosition(at, line, geom::kTolerance)) {
    case geom::TPointCurvePosition::Within:
      keep = true;
      break;
    case geom::TPointCurvePosition::AtEnd:
      // The first piece ends at the cut, the second starts there.
      keep = atEnd || at.IsEqualTo(line.EndPt());
      break;
    case geom::TPointCurvePosition::Off:
      keep = false;
      break;
  }
  if (!keep) {
    child.Delete(0);
    return;
  }
  // The child's own children are shared out by the same cut and the same piece.
  DistributeChildren(child, line, cut, atEnd);
}

// A wall finish, dado, skirting or insulating layer of a piece: what lies beyond the piece goes,
// a child running through the cut is cut there.
void DistributeLineChild(TMXTElementDrawObj& child, const THVNCustomLine2d& line,
                         const THVNVector2d& cut, bool atEnd) {
  auto* shape = LineShapeOf(child);
  if (!shape || !shape->GetLine()) return;
  const THVNCustomLine2d& own = *shape->GetLine();
  // The child's ends as lengths along the piece: below 0 is before its start, above length is past
  // its end.
  double m1 = geom::THVNPositionFunc2d::LengthAtPoint(line, own.StartPt());
  double m2 = geom::THVNPositionFunc2d::LengthAtPoint(line, own.EndPt());
  const double length = line.Length();
  const auto* arc = dynamic_cast<const geom::THVNArc2d*>(&own);
  if (arc &&
      (arc->Kind() == geom::THVNArcType::CCWMajor || arc->Kind() == geom::THVNArcType::CWMajor)) {
    // On a major arc an end just before the piece can be measured the long way round. With a
    // circumference of 6283 and a piece of 3000, a start read as 6000 becomes -283, just before
    // the piece.
    const double circumference = kTwoPi * arc->Radius();
    if (m1 > length) m1 -= circumference;
    if (m2 < 0) m2 += circumference;
  }
  const auto* lineArc = dynamic_cast<const geom::THVNArc2d*>(&line);
  if (arc && lineArc && arc->Clockwise() != lineArc->Clockwise()) std::swap(m1, m2);
  // Both ends on the same outer side mean no overlap; merely touching an end counts as outside. On
  // a piece of 2000 a child from 2500 to 4000 goes, while one from 1500 to 4000 stays.
  if ((m1 <= 0 && m2 <= 0) || (m1 >= length && m2 >= length)) {
    child.Delete(0);
    return;
  }
  // A finish runs beside the host's axis: it is cut across from the cut point.
  const THVNVector2d at = geom::THVNPositionFunc2d::ClosestPointTo(cut, own, true);
  // A child that the cut does not run through stays whole on this piece.
  if (geom::THVNPositionFunc2d::PointPosition(at, own, geom::kTolerance) !=
      geom::TPointCurvePosition::Within)
    return;
  auto values = child.GetPropValues();
  std::unique_ptr<THVNCustomLine2d> turned = own.Clone();
  // The copy is turned to run with the piece, so that the part before the break always belongs to
  // the first piece. Turning exchanges start and end, so the stored end heights are swapped along
  // with it.
  if (!geom::THVNPositionFunc2d::IsSameDirection(own, line, kPolyParallelTol)) {
    turned->Reverse();
    if (values) {
      if (child.GetElementTypeID() == 36) SwapTexts(*values, "StartPtTopElev", "EndPtTopElev");
      if (child.GetElementTypeID() != kPolyLayerType)
        SwapTexts(*values, "StartPtBottomElev", "EndPtBottomElev");
    }
  }
  std::unique_ptr<THVNCustomLine2d> before, after;
  if (!geom::THVNBreakFunc2d::BreakAt(*turned, at, before, after, geom::kTolerance)) return;
  TNoBreakByRoom quiet(child);
  // The first piece keeps the part up to the cut, the second the part from it on; the other half
  // is dropped here because the other clone has its own copy of the child.
  SetPolyLine(child, atEnd ? std::move(before) : std::move(after));
}

// Called on a fresh clone and, through point children, on their children. Only attached children
// of the listed types are handled; others are left untouched.
void DistributeChildren(TMXTElementDrawObj& holder, const THVNCustomLine2d& line,
                        const THVNVector2d& cut, bool atEnd) {
  // Counted downwards because the calls below may delete the child at i.
  for (int i = holder.SubEDOCount() - 1; i >= 0; --i) {
    TMXTElementDrawObj* child = holder.GetSubEDO(i);
    if (!child || child->IsDeleted() || child->GetRefKind() != erk::Attached) continue;
    const int type = child->GetElementTypeID();
    if (IsPointChildType(type))
      DistributePointChild(*child, line, cut, atEnd);
    else if (IsLineFinishType(type))
      DistributeLineChild(*child, line, cut, atEnd);
  }
}

// One piece of a cut segment: a clone with its children, over the curve; the first piece
// (atEnd) ends at the cut, the second starts there.
TMXTElementDrawObj* MakePiece(TMXTElementDrawObj& segment, std::unique_ptr<THVNCustomLine2d> curve,
                              const THVNVector2d& cut, bool atEnd) {
  TMXTElementDrawObj* clone =
      MXTEDOTransform::CloneToContainer(segment, segment.GetParentEDO(), true, true);
  if (!clone) return nullptr;
  TNoBreakByRoom quiet(*clone);
  auto* shape = LineShapeOf(*clone);
  if (!shape) return clone;
  shape->SetLine(std::move(curve));
  const int type = clone->GetElementTypeID();
  // Haunch data is cleared on both pieces of a cut beam.
  if (type == kPolyBeamType || type == kPolyFDBeamType) shape->ClearHaunchInfos();
  auto old = segment.GetPropValues();
  auto values = clone->GetPropValues();
  auto* oldShape = LineShapeOf(segment);
  if (clone->GetRefKind() != erk::CADObject && old && values && oldShape) {
    // Only a segment whose two stored heights differ needs a new one at the cut. With tops of 3.0
    // and 4.0 and a shape height of 3250 mm at the cut, the first piece ends and the second starts
    // at 3.25. The height is asked of the original, because the clone's curve has already been
    // shortened.
    if (StoredText(*old, "StartPtTopElev") != StoredText(*old, "EndPtTopElev"))
      values->SetPrivateValue(atEnd ? "EndPtTopElev" : "StartPtTopElev",
                              base::Variant(ElevText(oldShape->GetTopElevAt(cut))), false);
    if (StoredText(*old, "StartPtBottomElev") != StoredText(*old, "EndPtBottomElev"))
      values->SetPrivateValue(atEnd ? "EndPtBottomElev" : "StartPtBottomElev",
                              base::Variant(ElevText(oldShape->GetBottomElevAt(cut))), false);
  }
  const std::unique_ptr<THVNCustomLine2d> line = shape->GetLine()->Clone();
  // Declared after quiet, so it is released first, while splitting by room is still off.
  TMXTUpdateGuard updates(*clone);
  DistributeChildren(*clone, *line, cut, atEnd);
  return clone;
}

// True for exactly one common point; two crossings, an overlap or a missing line all give false.
bool CurvesMeetOnce(const TMXTElementDrawObj* a, const TMXTElementDrawObj* b) {
  const auto* la = PolyLineOf(a);
  const auto* lb = PolyLineOf(b);
  if (!la || !lb) return false;
  THVNVector2d p1, p2;
  return geom::THVNIntersectFunc2d::Intersect(*la, *lb, geom::kTolerance, p1, p2) ==
         TIntersectResult::OnePoint;
}

bool AnyPointAt(const std::vector<THVNVector2d>& points, const THVNVector2d& p) {
  return std::any_of(points.begin(), points.end(),
                     [&](const THVNVector2d& q) { return q.IsEqualTo(p, geom::kTolerance); });
}

}  // namespace

// ---- chains ----

TMXTElementDrawObj* TMXTPolyLineOperator::GetSameTypeParent(const TMXTElementDrawObj& segment) {
  TMXTElementDrawObj* parent = segment.GetParentEDO();
  return parent && parent->GetElementTypeID() == segment.GetElementTypeID() ? parent : nullptr;
}

// Finds the next segment of a chain: the first child of the same type that is not deleted. Further
// ones of that type would not be part of the chain.
TMXTElementDrawObj* TMXTPolyLineOperator::GetSameTypeChild(const TMXTElementDrawObj& segment) {
  for (int i = 0; i < segment.SubEDOCount(); ++i) {
    TMXTElementDrawObj* sub = segment.GetSubEDO(i);
    if (sub && !sub->IsDeleted() && sub->GetElementTypeID() == segment.GetElementTypeID())
      return sub;
  }
  return nullptr;
}

// Fills the list from head to tail, whichever segment is given. It also drops the cut points, so
// code that relinks in the middle of a cut has to save and restore them.
void TMXTPolyLineOperator::LoadChain(TMXTElementDrawObj* segment) {
  FSegments.clear();
  FPoints.clear();
  if (!segment) return;
  FSegments.push_back(segment);
  // A chain whose links run in a circle is walked once.
  for (TMXTElementDrawObj* p = GetSameTypeParent(*segment);
       p && std::find(FSegments.begin(), FSegments.end(), p) == FSegments.end();
       p = GetSameTypeParent(*p))
    FSegments.insert(FSegments.begin(), p);
  for (TMXTElementDrawObj* n = GetSameTypeChild(*segment);
       n && std::find(FSegments.begin(), FSegments.end(), n) == FSegments.end();
       n = GetSameTypeChild(*n))
    FSegments.push_back(n);
}

TMXTElementDrawObj* TMXTPolyLineOperator::Segment(int i) const {
  return i >= 0 && i < SegmentCount() ? FSegments[static_cast<std::size_t>(i)] : nullptr;
}

int TMXTPolyLineOperator::IndexOfSegment(const TMXTElementDrawObj* segment) const {
  auto it = std::find(FSegments.begin(), FSegments.end(), segment);
  return it == FSegments.end() ? -1 : static_cast<int>(it - FSegments.begin());
}

// Vertex 0 is the head's free end, vertex n the tail's, and those between are joints, so n
// segments have n + 1 vertices. Segments may run against the chain, so joints are found by
// intersection, not taken from start or end points. An index out of range or an empty chain gives
// a default point.
geom::THVNVector2d TMXTPolyLineOperator::Vertex(int i) const {
  const int n = SegmentCount();
  if (n == 0 || i < 0 || i > n) return {};
  const auto* first = PolyLineOf(Segment(0));
  if (n == 1) return first ? (i == 0 ? first->StartPt() : first->EndPt()) : THVNVector2d{};
  const auto joint = [&](int a, int b) -> std::optional<THVNVector2d> {
    const auto* la = PolyLineOf(Segment(a));
    const auto* lb = PolyLineOf(Segment(b));
    if (!la || !lb) return std::nullopt;
    THVNVector2d p1, p2;
    if (geom::THVNIntersectFunc2d::Intersect(*la, *lb, geom::kTolerance, p1, p2) ==
        TIntersectResult::None)
      return std::nullopt;
    return p1;
  };
  if (i == 0) {
    if (!first) return {};
    const auto p = joint(0, 1);
    // If the head's start lies on the joint with the next segment, its free end is the end point.
    return p && first->StartPt().IsEqualTo(*p) ? first->EndPt() : first->StartPt();
  }
  if (i == n) {
    const auto* last = PolyLineOf(Segment(n - 1));
    if (!last) return {};
    const auto p = joint(n - 2, n - 1);
    return p && last->EndPt().IsEqualTo(*p) ? last->StartPt() : last->EndPt();
  }
  if (const auto p = joint(i - 1, i)) return *p;
  // Pieces that do not touch: the end of the earlier nearest the later one.
  const auto* before = PolyLineOf(Segment(i - 1));
  const auto* after = PolyLineOf(Segment(i));
  if (!before || !after) return {};
  const double ds = std::min(before->StartPt().DistanceTo(after->StartPt()),
                             before->StartPt().DistanceTo(after->EndPt()));
  const double de = std::min(before->EndPt().DistanceTo(after->StartPt()),
                             before->EndPt().DistanceTo(after->EndPt()));
  return ds < de ? before->StartPt() : before->EndPt();
}

// Segment ends count as on the segment, so a point at a joint yields the one nearer the head.
TMXTElementDrawObj* TMXTPolyLineOperator::FindSegmentAt(const geom::THVNVector2d& point) const {
  for (TMXTElementDrawObj* segment : FSegments)
    if (const auto* line = PolyLineOf(segment);
        line && geom::THVNPositionFunc2d::PointPosition(point, *line, geom::kTolerance) !=
                    geom::TPointCurvePosition::Off)
      return segment;
  return nullptr;
}

// Returns 0, 1 or 2 for that many or more crossings, and 3 for an overlap. The points list is not
// capped at two, but on an overlap it holds just what was found before it.
int TMXTPolyLineOperator::Intersections(const TMXTPolyLineOperator& other,
                                        std::vector<geom::THVNVector2d>& points) const {
  points.clear();
  const auto add = [&](const THVNVector2d& p) {
    if (!AnyPointAt(points, p)) points.push_back(p);
  };
  for (TMXTElementDrawObj* mine : FSegments) {
    const auto* a = PolyLineOf(mine);
    if (!a) continue;
    for (TMXTElementDrawObj* theirs : other.FSegments) {
      const auto* b = PolyLineOf(theirs);
      if (!b) continue;
      THVNVector2d p1, p2;
      switch (geom::THVNIntersectFunc2d::Intersect(*a, *b, kJointTol, p1, p2)) {
        case TIntersectResult::None:
          break;
        case TIntersectResult::OnePoint:
          add(p1);
          break;
        case TIntersectResult::TwoPoints:
          add(p1);
          add(p2);
          break;
        case TIntersectResult::Overlap:
          return 3;
      }
    }
  }
  return std::min(static_cast<int>(points.size()), 2);
}

// Each segment belongs to one chain, so an equal head is enough to tell the same polyline; empty
// chains never match.
bool TMXTPolyLineOperator::SameHead(const TMXTPolyLineOperator& a, const TMXTPolyLineOperator& b) {
  return a.SegmentCount() > 0 && a.Segment(0) == b.Segment(0);
}

bool TMXTPolyLineOperator::SamePolyLine(const IMXTPolyLineOperator& other) const {
  const auto* o = dynamic_cast<const TMXTPolyLineOperator*>(&other);
  return o && SameHead(*this, *o);
}

// Joins two chains that touch in a single point at an end of both. The links change only after all
// checks have passed, and both operators then hold the whole joined chain.
bool TMXTPolyLineOperator::Join(IMXTPolyLineOperator& otherIntf, bool allowBand) {
  auto* other = dynamic_cast<TMXTPolyLineOperator*>(&otherIntf);
  if (!other || SegmentCount() == 0 || other->SegmentCount() == 0 || SameHead(*this, *other))
    return false;
  std::vector<THVNVector2d> points;
  if (Intersections(*other, points) != 1) return false;
  const THVNVector2d p = points.front();
  const auto endOf = [&](const TMXTPolyLineOperator& chain, bool& atHead) {
    // The head is tried first, so atHead is true when both ends of a chain lie within 5 mm of the
    // point.
    if (p.DistanceTo(chain.Vertex(0)) <= kJointTol) {
      atHead = true;
      return true;
    }
    atHead = false;
    return p.DistanceTo(chain.Vertex(chain.SegmentCount())) <= kJointTol;
  };
  bool thisAtHead = false, otherAtHead = false;
  if (!endOf(*this, thisAtHead) || !endOf(*other, otherAtHead)) return false;
  TMXTElementDrawObj* a = thisAtHead ? Segment(0) : Segment(SegmentCount() - 1);
  TMXTElementDrawObj* b =
      otherAtHead ? other->Segment(0) : other->Segment(other->SegmentCount() - 1);
  TMergeJoint joint;
  const int type = a->GetElementTypeID();
  if (type != kRibbonWindowType && type != kBayWindowType) {
    // Types other than the two window types join only where the touching segments could also merge
    // into one.
    if (!MergeTest(*a, *b, joint)) return false;
  } else {
    const auto* la = PolyLineOf(a);
    const auto* lb = PolyLineOf(b);
    if (!la || !lb) return false;
    if (geom::THVNPositionFunc2d::IsParallel(*la, *lb, kPolyParallelTol)) {
      if (!MergeTest(*a, *b, joint)) return false;
    } else if (!allowBand) {
      // At a corner, without allowBand, both segments must be level at the same heights: A's start
      // gives the reference that all four ends are compared with.
      const double top = PolyTopAt(*a, la->StartPt());
      const double bottom = PolyBottomAt(*a, la->StartPt());
      const auto level = [&](const TMXTElementDrawObj& e, const THVNCustomLine2d& l) {
        for (const THVNVector2d& q : {l.StartPt(), l.EndPt()})
          if (std::fabs(PolyTopAt(e, q) - top) > geom::kTolerance ||
              std::fabs(PolyBottomAt(e, q) - bottom) > geom::kTolerance)
            return false;
        return true;
      };
      if (!level(*a, *la) || !level(*b, *lb)) return false;
    }
  }
  // This chain's tail meets the other's head.
  if (thisAtHead && otherAtHead) {
    Reverse();
  } else if (!thisAtHead && !otherAtHead) {
    other->Reverse();
  } else if (thisAtHead && !otherAtHead) {
    Reverse();
    other->Reverse();
  }
  // The other chain hangs below this one's tail, which makes its head simply the next segment.
  other->Segment(0)->SetParentEDO(Segment(SegmentCount() - 1));
  LoadChain(Segment(0));
  other->LoadChain(Segment(0));
  return true;
}

void TMXTPolyLineOperator::Reverse() {
  const int n = SegmentCount();
  if (n <= 1) return;
  const std::vector<TMXTElementDrawObj*> old = FSegments;
  TMXTElementDrawObj* headParent = old.front()->GetParentEDO();
  // The old tail leaves its parent first; otherwise linking its former parent beneath it would
  // close a circle. For A, B, C: C goes to the outer parent, A is freed, B goes under C, then A
  // under B. Only the links turn round, the curves keep their direction.
  old.back()->SetParentEDO(headParent);
  old.front()->SetParentEDO(nullptr);
  for (int i = n - 2; i >= 0; --i)
    old[static_cast<std::size_t>(i)]->SetParentEDO(old[static_cast<std::size_t>(i) + 1]);
  LoadChain(old.back());
}

void TMXTPolyLineOperator::MergeAll() {
  const std::vector<TMXTElementDrawObj*> segments = FSegments;
  if (segments.size() < 2) return;
  // Works from the tail, so a segment that has taken in its successor can itself be merged into
  // its predecessor. The size check above matters for an empty list too, where size() - 1 would
  // wrap round. The front segment is never the one absorbed, so the chain can be reloaded from it.
  for (std::size_t i = segments.size() - 1; i >= 1; --i)
    MergeSegments(*segments[i - 1], *segments[i]);
  LoadChain(segments.front());
}

// ---- cutting ----

void TMXTPolyLineOperator::AddPoint(const geom::THVNVector2d& point) {
  if (!AnyPointAt(FPoints, point)) FPoints.push_back(point);
}

void TMXTPolyLineOperator::AddPoints(const std::vector<geom::THVNVector2d>& points) {
  for (const auto& p : points) AddPoint(p);
}

// Cuts one segment into two clones and leaves the linking to the caller. It refuses a point where
// the curve cannot be broken and pieces that are too short, before anything is created.
bool TMXTPolyLineOperator::SplitAtPoint(TMXTElementDrawObj& segment,
                                        const geom::THVNVector2d& point, TMXTElementDrawObj*& first,
                                        TMXTElementDrawObj*& second, bool deleteOriginal,
                                        bool strict) const {
  first = second = nullptr;
  const auto* line = PolyLineOf(&segment);
  if (!line) return false;
  const double minimum = MinimumPieceLength(segment);
  std::unique_ptr<THVNCustomLine2d> before, after;
  if (!geom::THVNBreakFunc2d::BreakAt(*line, point, before, after, geom::kTolerance)) return false;
  if (strict) {
    // A piece as long as the minimum is refused as well: with a width of 200, both pieces must be
    // longer than 200.
    if (before->Length() <= minimum || after->Length() <= minimum) return false;
  } else if (FKeepReferenceSide) {
    // The piece holding the reference point may be of any length; only the other must exceed the
    // minimum.
    const auto holds = [&](const THVNCustomLine2d& piece) {
      return geom::THVNPositionFunc2d::PointPosition(FReferencePoint, piece, geom::kTolerance) !=
             geom::TPointCurvePosition::Off;
    };
    if ((!holds(*before) && before->Length() <= minimum) ||
        (!holds(*after) && after->Length() <= minimum))
      return false;
  }
  const int type = segment.GetElementTypeID();
  std::vector<TMXTRoomEDO*> rooms;
  // Collected while the original still exists, because it may be deleted before the rooms are
  // rebuilt.
  if (type == 0 || type == 1 || type == kPolyParapetType)
    MXTRoomElements::CollectRoomsOfEDO(&segment, rooms, 1, 0);
  first = MakePiece(segment, std::move(before), point, true);
  second = MakePiece(segment, std::move(after), point, false);
  if (deleteOriginal) segment.Delete(0);
  // The rooms the segment bounded find their walls again; one that no longer closes goes.
  for (TMXTRoomEDO* room : rooms)
    if (room && !room->IsDeleted() && !room->RebuildRegionFromWalls(false)) room->Delete(0);
  return first && second;
}

// Cuts at every stored point that lies inside a segment, then separates the chain there. The heads
// come out tail side first, with the original head last; FPoints ends up without the points whose
// cut was refused.
void TMXTPolyLineOperator::SplitAtPoints(std::vector<TMXTElementDrawObj*>& heads,
                                         bool deleteOriginal, bool allStrict) {
  if (SegmentCount() == 0) {
    heads.clear();
    return;
  }
  // Each point onto the chain.
  for (THVNVector2d& p : FPoints) {
    double best = -1;
    THVNVector2d nearest = p;
    for (TMXTElementDrawObj* segment : FSegments)
      if (const auto* line = PolyLineOf(segment)) {
        const THVNVector2d q = geom::THVNPositionFunc2d::ClosestPointTo(p, *line, false);
        const double d = q.DistanceTo(p);
        if (best < 0 || d < best) {
          best = d;
          nearest = q;
        }
      }
    p = nearest;
  }
  TMXTElementDrawObj* headParent = Segment(0)->GetParentEDO();
  std::vector<THVNVector2d> kept;
  {
    std::unique_ptr<TMXTUpdateGuard> quiet;
    if (headParent) quiet = std::make_unique<TMXTUpdateGuard>(*headParent);
    bool anyCut = false;
    // Walks a copy, because reloading the chain after a cut clears FPoints.
    const std::vector<THVNVector2d> points = FPoints;
    for (auto it = points.rbegin(); it != points.rend(); ++it) {
      const THVNVector2d p = *it;
      bool atVertex = false;
      for (int i = 0; i <= SegmentCount() && !atVertex; ++i)
        atVertex = Vertex(i).IsEqualTo(p, geom::kTolerance);
      TMXTElementDrawObj* segment = atVertex ? nullptr : FindSegmentAt(p);
      if (!segment) {
        // A point already at a vertex needs no cut but still separates the chain there.
        kept.push_back(p);
        continue;
      }
      TMXTElementDrawObj* prev = GetSameTypeParent(*segment);
      TMXTElementDrawObj* next = GetSameTypeChild(*segment);
      // The neighbours are unlinked before the cut. The next segment is a child, and cloning with
      // children would otherwise copy the rest of the chain into both pieces.
      if (prev) segment->SetParentEDO(nullptr);
      if (next) next->SetParentEDO(nullptr);
      TMXTElementDrawObj* first = nullptr;
      TMXTElementDrawObj* second = nullptr;
      // Unless allStrict is set, the lenient length rule holds until one cut succeeds; later cuts
      // have to leave both pieces longer than the minimum.
      const bool strict = allStrict || anyCut;
      if (SplitAtPoint(*segment, p, first, second, deleteOriginal, strict)) {
        anyCut = true;
        // A segment may run against the chain, so the piece at its start is not always the one
        // next to prev. The piece meeting prev goes first; without prev, the one meeting next goes
        // last.
        const bool swap = prev ? !CurvesMeetOnce(first, prev) : next && CurvesMeetOnce(first, next);
        TMXTElementDrawObj* a = swap ? second : first;
        TMXTElementDrawObj* b = swap ? first : second;
        if (prev) a->SetParentEDO(prev);
        b->SetParentEDO(a);
        if (next) next->SetParentEDO(b);
        const std::vector<THVNVector2d> keep = FPoints;
        LoadChain(first);
        FPoints = keep;
        kept.push_back(p);
      } else {
        if (first) first->Delete(0);
        if (second) second->Delete(0);
        // A refused cut puts the old links back, and the point is not kept.
        if (prev) segment->SetParentEDO(prev);
        if (next) next->SetParentEDO(segment);
      }
    }
    heads.clear();
  }
  // The chain falls apart where a vertex is one of the points kept.
  for (int i = SegmentCount() - 1; i >= 1; --i) {
    if (!AnyPointAt(kept, Vertex(i))) continue;
    TMXTElementDrawObj* segment = Segment(i);
    TMXTElementDrawObj* before = Segment(i - 1);
    segment->SetParentEDO(headParent);
    heads.push_back(segment);
    LoadChain(before);
  }
  // Restored after the loop, since each reload in it clears the points.
  FPoints = kept;
  heads.push_back(Segment(0));
}

// ---- nodes ----

void TMXTNode::AddElement(TMXTElementDrawObj* element) {
  if (element && std::find(FElements.begin(), FElements.end(), element) == FElements.end())
    FElements.push_back(element);
}

// Points within the tolerance share a node. Nodes are held by pointer, so the reference stays
// valid when the list grows.
TMXTNode& TMXTNet::FindOrAddNode(const geom::THVNVector2d& point) {
  for (auto& node : FNodes)
    if (node->Point().IsEqualTo(point, geom::kTolerance)) return *node;
  FNodes.push_back(std::make_unique<TMXTNode>(point));
  return *FNodes.back();
}

void TMXTNet::Build(const std::vector<TMXTElementDrawObj*>& elements) {
  std::vector<THVNVector2d> points;
  for (std::size_t i = 0; i < elements.size(); ++i)
    for (std::size_t j = i + 1; j < elements.size(); ++j) {
      const TMXTPolyLineOperator a(elements[i]);
      const TMXTPolyLineOperator b(elements[j]);
      // Overlapping chains get no node from this pair, even if crossings were found before the
      // overlap.
      if (a.Intersections(b, points) == 3) continue;
      for (const THVNVector2d& p : points) {
        TMXTNode& node = FindOrAddNode(p);
        node.AddElement(elements[i]);
        node.AddElement(elements[j]);
      }
    }
}

// Groups elements that are connected directly or through others. Starting with each in its own
// group, every node joins its members: nodes {0,1} and {1,2} set the roots of 1 and 2 to 0, so 0,
// 1 and 2 form one net and an uncrossed 3 forms its own.
std::vector<std::vector<TMXTElementDrawObj*>> TMXTNet::GroupNets(
    const std::vector<TMXTElementDrawObj*>& edos) {
  FNodes.clear();
  Build(edos);
  std::map<const TMXTElementDrawObj*, std::size_t> index;
  for (std::size_t i = 0; i < edos.size(); ++i) index.emplace(edos[i], i);
  std::vector<std::size_t> group(edos.size());
  for (std::size_t i = 0; i < group.size(); ++i) group[i] = i;
  const auto root = [&](std::size_t i) {
    while (group[i] != i) i = group[i] = group[group[i]];
    return i;
  };
  for (const auto& node : FNodes) {
    const auto& members = node->Elements();
    for (std::size_t k = 1; k < members.size(); ++k)
      group[root(index[members[k]])] = root(index[members[0]]);
  }
  std::map<std::size_t, std::size_t> netOf;
  std::vector<std::vector<TMXTElementDrawObj*>> nets;
  for (std::size_t i = 0; i < edos.size(); ++i) {
    // A net is opened when its root is first seen, so nets and their members follow the order of
    // the input.
    auto [it, added] = netOf.emplace(root(i), nets.size());
    if (added) nets.emplace_back();
    nets[it->second].push_back(edos[i]);
  }
  return nets;
}

std::unique_ptr<IMXTPolyLineOperator> TMXTNet::CreateOperator(TMXTElementDrawObj& edo) {
  return std::make_unique<TMXTPolyLineOperator>(&edo);
}

namespace MXTPolyLine {

std::unique_ptr<IMXTPolyLineNet> CreateNodeNet() {
  return std::make_unique<TMXTNet>();
}

}  // namespace MXTPolyLine

}  // namespace mxt
