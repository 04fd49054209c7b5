/*
 * Finds out which walls of a run stand on their floor's outline, records the answer in their wall
 * types and splits walls that are only partly on it. Classify takes the outline from the floor's
 * wall axes, derives an outer and an inner face polygon from each contour, then judges the run's
 * walls type by type. Contours, their edge IDs and both face sets share one index, and the edge
 * IDs lead back to the wall widths. For each type ClassifyGroup gathers the exterior walls in
 * FExterior, which ApplyResult then uses, so the two must run as a pair.
 */
#include "cad/cad_wall_exterior.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/variant.h"
#include "cad/cad_element_types.h"
#include "edit/edo_operator.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/offset.h"
#include "geom/plane_common.h"
#include "geom/position.h"
#include "model/core/common_utils.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/element_draw_obj.h"
#include "model/core/model_db_utils.h"
#include "model/elements/draw_operations.h"
#include "model/elements/edo_transform.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/linear_calc.h"

namespace mxt {

namespace {

// Outline and outer face edges shorter than this are passed over when a wall's axis or face is
// matched against them, so a tiny edge cannot make a wall exterior by such a match.
constexpr double kExteriorMinEdge = 1.5;
// Slack for cutting an axis at the inner faces, for calling a face line and an edge touching, and
// for joining neighbouring pieces. It is ten times coarser than kExteriorInsideTol, which decides
// whether a cut piece lies within an inner face.
constexpr double kExteriorSplitTol = 0.1;
constexpr double kExteriorInsideTol = 0.01;
constexpr double kExteriorParallelTol = 0.15;
constexpr double kExteriorFaceParallelTol = 0.1;
// SplitWall files the axis parts covered by an inner face under this key and fetches the uncovered
// rest under -1, so the key must differ from -1.
constexpr std::int32_t kExteriorInteriorKey = 1;

// Null when the object has no shape or one of another class, so callers test the result before
// asking for its line.
TMXTLineShape* ExteriorLineShape(const TMXTElementDrawObj& edo) {
  return dynamic_cast<TMXTLineShape*>(edo.GetShape());
}

// The kit's same-curve test: same kind, same ends (either way) and the same middle.
bool ExteriorSameCurve(const geom::THVNCustomLine2d& a, const geom::THVNCustomLine2d& b,
                       double tol = geom::kTolerance) {
  if (a.IsArc() != b.IsArc()) return false;
  const bool sameEnds =
      (a.StartPt().DistanceTo(b.StartPt()) <= tol && a.EndPt().DistanceTo(b.EndPt()) <= tol) ||
      (a.StartPt().DistanceTo(b.EndPt()) <= tol && a.EndPt().DistanceTo(b.StartPt()) <= tol);
  // Two arcs over the same chord that bulge to opposite sides share both ends; the middle point
  // tells them apart.
  return sameEnds && a.MiddlePt().DistanceTo(b.MiddlePt()) <= tol;
}

bool ExteriorPointOn(const geom::THVNVector2d& p, const geom::THVNCustomLine2d& curve, double tol) {
  return geom::THVNPositionFunc2d::PointPosition(p, curve, tol) != geom::TPointCurvePosition::Off;
}

// The record of the three property records that has the field, nil when none has.
std::shared_ptr<zeb::IZEBRecord> ExteriorRecordWith(const TElementRecords& records,
                                                    const char* field) {
  for (const auto& record : records)
    if (record && record->HasField(field)) return record;
  return nullptr;
}

// The calculation row when it holds the flag, else the first property row that does.
std::shared_ptr<zeb::IZEBRecord> ExteriorFlagRecord(const TElementRecords& records) {
  if (records[2] && records[2]->HasField("InnerOuterFlag")) return records[2];
  return ExteriorRecordWith(records, "InnerOuterFlag");
}

// Curves joined end to end in the order along the axis.
std::vector<std::unique_ptr<geom::THVNCustomLine2d>> ExteriorJoinTouching(
    const geom::THVNCustomLine2d& axis,
    std::vector<std::unique_ptr<geom::THVNCustomLine2d>> parts) {
  std::vector<std::pair<double, std::unique_ptr<geom::THVNCustomLine2d>>> sorted;
  for (auto& part : parts) {
    const double a = geom::THVNPositionFunc2d::LengthAtPoint(axis, part->StartPt());
    const double b = geom::THVNPositionFunc2d::LengthAtPoint(axis, part->EndPt());
    // Sorting by the smaller length makes the order independent of the direction in which a part
    // runs.
    sorted.emplace_back(std::min(a, b), std::move(part));
  }
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::pair<double, double>> ranges;
  for (const auto& [from, part] : sorted) {
    const double a = geom::THVNPositionFunc2d::LengthAtPoint(axis, part->StartPt());
    const double b = geom::THVNPositionFunc2d::LengthAtPoint(axis, part->EndPt());
    const double to = std::max(a, b);
    // Parts that overlap or leave a gap of at most 0.1 merge: 0 to 3000 and 3000.05 to 5000 become
    // 0 to 5000, while a part starting at 3001 opens a new range. The maximum keeps the range from
    // shrinking when a part lies wholly within the one before.
    if (!ranges.empty() && from <= ranges.back().second + kExteriorSplitTol)
      ranges.back().second = std::max(ranges.back().second, to);
    else
      ranges.emplace_back(from, to);
  }
  std::vector<std::unique_ptr<geom::THVNCustomLine2d>> joined;
  // Each piece is cut afresh from the axis instead of being chained from the parts, so a joined
  // arc or line is one curve again. A range that yields no curve is dropped.
  for (const auto& [from, to] : ranges)
    if (auto piece = geom::THVNPositionFunc2d::SubSeg(axis, from, to, geom::kTolerance))
      joined.push_back(std::move(piece));
  return joined;
}

// The face line of the wall beside the segment of its axis.
std::unique_ptr<geom::THVNCustomLine2d> ExteriorFaceOver(const geom::THVNCustomLine2d& face,
                                                         const geom::THVNCustomLine2d& segment) {
  // The segment's ends are measured along the face, and the smaller length is taken first, because
  // the face may run against the segment.
  const double a = geom::THVNPositionFunc2d::LengthAtPoint(face, segment.StartPt());
  const double b = geom::THVNPositionFunc2d::LengthAtPoint(face, segment.EndPt());
  return geom::THVNPositionFunc2d::SubSeg(face, std::min(a, b), std::max(a, b), geom::kTolerance);
}

// Turns a fresh clone of a wall into one of its pieces. The geometry is saved last so that the
// stored data describes the new line and not the one cloned from the original.
void ExteriorGiveLine(TMXTElementDrawObj& edo, std::unique_ptr<geom::THVNCustomLine2d> line) {
  TMXTEDODrawOperator::MoveLineShape(&edo, std::move(line));
  edo.SetBoxDirty(true);
  edo.SaveGeoData();
}

// Compares pointers only and takes out every occurrence; a wall that is not in the list changes
// nothing.
void ExteriorRemove(std::vector<TMXTElementDrawObj*>& list, const TMXTElementDrawObj* edo) {
  list.erase(std::remove(list.begin(), list.end(), edo), list.end());
}

}  // namespace

// The container and the editor are held as plain pointers and not owned, so they must outlive the
// classifier's use.
TMXTCADWallExteriorClassifier::TMXTCADWallExteriorClassifier(
    std::shared_ptr<zeb::IZEBModel> model, TMXTEDOContainer* container, std::int32_t floorID,
    view::scene::IMXTEdoEditorService* editor)
    : FModel(std::move(model)), FContainer(container), FFloorID(floorID), FEditor(editor) {}

TMXTCADWallExteriorClassifier::~TMXTCADWallExteriorClassifier() = default;

// Without a model, a container or a closed outline nothing is changed: the list, the walls and the
// type flags stay as they were.
void TMXTCADWallExteriorClassifier::Classify(std::vector<TMXTElementDrawObj*>& identified) {
  FConverted.clear();
  if (!FModel || !FContainer || !FindContour()) return;
  BuildFaces();

  // The run's walls by type, in the order they were made.
  std::vector<std::pair<std::int32_t, std::vector<TMXTElementDrawObj*>>> groups;
  // Grouping finishes before the first group is judged, because splitting and converting add to
  // and erase from the caller's list. Pieces made on the way are therefore not judged a second
  // time.
  for (TMXTElementDrawObj* wall : identified) {
    if (!wall || wall->IsDeleted()) continue;
    auto type = wall->GetElementRecord();
    if (!type) continue;
    auto at = std::find_if(groups.begin(), groups.end(),
                           [&](const auto& g) { return g.first == type->ID(); });
    if (at == groups.end()) {
      groups.emplace_back(type->ID(), std::vector<TMXTElementDrawObj*>{});
      at = groups.end() - 1;
    }
    at->second.push_back(wall);
  }

  auto elements = FModel->FindTable("Business", "Element");
  for (auto& [typeID, walls] : groups) {
    auto type = elements ? elements->ByID(typeID) : nullptr;
    if (!type || !type->HasField("ElementTypeID")) continue;
    const std::int32_t kind = type->GetAsInteger("ElementTypeID");
    if (kind != 0 && kind != 1) continue;
    // FExterior holds the walls of one type only; leftovers from the previous group would be
    // converted to a copy of the wrong type.
    FExterior.clear();
    const TGroupResult result = ClassifyGroup(walls, identified);
    ApplyResult(type, result, identified);
  }
  FExterior.clear();
}

bool TMXTCADWallExteriorClassifier::FindContour() {
  FAxes.clear();
  FContour.Clear();
  FContourIds.clear();
  FContourWallIds.clear();
  // The outline is what the wall axes enclose: each axis enters with its wall's ID, and the
  // widths are kept to find the faces afterwards.
  geom::THVNSearchPoly2d search(geom::kTolerance);
  // All walls of these two types on the floor take part, not just those of the run, since walls
  // that were there before may close the outline.
  auto it = FContainer->CreateIteratorByFloorAndTypes(FFloorID, TMXTElementTypeSet{0, 1}, true);
  for (it->First(); !it->Eof(); it->Next()) {
    TMXTElementDrawObj* wall = it->Current();
    TMXTLineShape* shape = wall && !wall->IsDeleted() ? ExteriorLineShape(*wall) : nullptr;
    if (!shape || !shape->GetLine()) continue;
    TWallAxis axis;
    axis.Width = shape->GetWidth();
    axis.AxisOffset = shape->GetAxisOffset();
    axis.Line = shape->GetLine()->Clone();
    search.Add(*axis.Line, wall->GetEDOID());
    FAxes[wall->GetEDOID()] = std::move(axis);
  }
  // Closing has to come after the last axis is added and before the search, which then sees the
  // closed ends.
  search.AutoClose(1.0);
  search.FindBigPolys(FContour, &FContourIds);
  // An edge can carry several wall IDs, and a wall can supply several edges. The flat list names
  // each wall once, for the lookup in IsOuterish.
  for (const auto& polygon : FContourIds)
    for (const auto& edge : polygon)
      for (int id : edge)
        if (std::find(FContourWallIds.begin(), FContourWallIds.end(), id) == FContourWallIds.end())
          FContourWallIds.push_back(id);
  return FContour.GetCount() > 0;
}

void TMXTCADWallExteriorClassifier::BuildFaces() {
  FFaceA.Clear();
  FFaceB.Clear();
  for (int p = 0; p < FContour.GetCount(); ++p) {
    geom::THVNPolygon2d& contour = FContour.GetItems(p);
    std::vector<geom::TEdgeIdList>& ids = FContourIds[p];
    // The offsets below count outward as the right side of an edge, which holds only for a
    // counter-clockwise contour, so a clockwise one is turned round first.
    if (contour.IsClockwise()) {
      // The edge numbering follows the reversal.
      const int n = contour.Count();
      std::vector<geom::TEdgeIdList> reversed(n);
      // Reversed edge k joins the old vertices n-1-k and n-2-k, which is old edge n-2-k. With four
      // edges the old numbers come in the order 2, 1, 0, 3; the added n brings the last one, -1,
      // back to 3.
      for (int k = 0; k < n; ++k) reversed[k] = ids[((n - 2 - k) % n + n) % n];
      ids = std::move(reversed);
      contour.Reverse();
    }
    // One offset per edge in each list, in edge order; the offset call matches them by position.
    std::vector<double> outer, inner;
    for (int e = 0; e < contour.GetEdgeCount(); ++e) {
      const auto edge = contour.GetEdge(e);
      const auto found = e < static_cast<int>(ids.size()) && !ids[e].empty()
                             ? FAxes.find(ids[e].front())
                             : FAxes.end();
      // An edge without a known wall gets zero offsets and stays on the axis. Skipping it would
      // shift the offsets of all edges after it.
      if (found == FAxes.end()) {
        outer.push_back(0);
        inner.push_back(0);
        continue;
      }
      const TWallAxis& axis = found->second;
      // Outward is to the right of a counter-clockwise edge: the wall's right face when the
      // edge runs with the wall, its left face otherwise.
      if (geom::THVNPositionFunc2d::IsSameDirection(*edge, *axis.Line, kExteriorFaceParallelTol)) {
        // For width 200 and axis offset 50, an edge running with the wall gets 150 outward and -50
        // inward; one running against it gets 50 and -150. Either way the two faces lie one wall
        // width apart.
        outer.push_back(axis.Width - axis.AxisOffset);
        inner.push_back(-axis.AxisOffset);
      } else {
        outer.push_back(axis.AxisOffset);
        inner.push_back(axis.AxisOffset - axis.Width);
      }
    }
    geom::THVNPolygon2d faceA, faceB;
    std::vector<int> mapA, mapB;
    // When the offset fails the outline stands in, so both face sets keep one polygon per contour.
    if (!geom::THVNOffsetFunc2d::Offset(contour, outer, faceA, mapA)) faceA = contour;
    if (!geom::THVNOffsetFunc2d::Offset(contour, inner, faceB, mapB)) {
      faceB = contour;
    } else {
      // An inner face whose first edge no longer runs along its source edge has lost its
      // shape; the outline itself stands in.
      const int source = mapB.empty() ? -1 : mapB.front();
      const auto first = faceB.Count() > 0 ? faceB.GetEdge(0) : nullptr;
      const auto from = source >= 0 ? contour.GetEdge(source) : nullptr;
      if (!first || !from ||
          !geom::THVNPositionFunc2d::IsSameDirection(*first, *from, kExteriorFaceParallelTol))
        faceB = contour;
    }
    FFaceA.Add(faceA);
    FFaceB.Add(faceB);
  }
}

bool TMXTCADWallExteriorClassifier::IsOuterish(TMXTElementDrawObj& wall) const {
  // This test must come first: the body of an outline wall lies within the outer face too, and the
  // position test below would take it for an interior wall.
  if (std::find(FContourWallIds.begin(), FContourWallIds.end(), wall.GetEDOID()) !=
      FContourWallIds.end())
    return true;
  TMXTLineShape* shape = ExteriorLineShape(wall);
  const auto outline = wall.GetOutline2d();
  // A wall whose geometry cannot be judged is passed on as outer-ish; without a line SplitWall
  // then reports it as exterior.
  if (!shape || !shape->GetLine() || !outline || outline->GetCount() == 0) return true;
  const geom::THVNBox2d lineBox = shape->GetLine()->Box();
  for (int p = 0; p < FFaceA.GetCount(); ++p) {
    const geom::THVNPolygon2d& face = FFaceA.GetItems(p);
    // The boxes are a cheap first test that spares the polygon comparison for contours the wall
    // does not reach.
    const auto boxes = geom::THVNPositionFunc2d::BoxBoxPosition(lineBox, face.Box());
    if (boxes == geom::TPolyPosition::Apart || boxes == geom::TPolyPosition::Touching) continue;
    const auto position = geom::THVNPositionFunc2d::PolyPolyPosition(outline->GetItems(0), face);
    // Lying within one outer face is enough to be interior. A wall that crosses a face goes on to
    // be split.
    if (position == geom::TPolyPosition::Inside || position == geom::TPolyPosition::InsideTouching)
      return false;
  }
  return true;
}

bool TMXTCADWallExteriorClassifier::AxisIsContourEdge(const geom::THVNCustomLine2d& axis) const {
  for (int p = 0; p < FContour.GetCount(); ++p) {
    const geom::THVNPolygon2d& contour = FContour.GetItems(p);
    for (int e = 0; e < contour.GetEdgeCount(); ++e) {
      const auto edge = contour.GetEdge(e);
      if (edge->Length() >= kExteriorMinEdge && ExteriorSameCurve(*edge, axis)) return true;
    }
  }
  return false;
}

bool TMXTCADWallExteriorClassifier::FaceRunsAlongOuterFace(
    const geom::THVNCustomLine2d& face) const {
  for (int p = 0; p < FFaceA.GetCount(); ++p) {
    const geom::THVNPolygon2d& polygon = FFaceA.GetItems(p);
    for (int e = 0; e < polygon.GetEdgeCount(); ++e) {
      const auto edge = polygon.GetEdge(e);
      if (edge->Length() < kExteriorMinEdge) continue;
      if (ExteriorSameCurve(face, *edge)) return true;
      if (face.IsArc() != edge->IsArc() ||
          !geom::THVNPositionFunc2d::IsParallel(face, *edge, kExteriorParallelTol))
        continue;
      // Both directions are tested because either line may be the longer one: a short face in the
      // middle of a long edge has its own ends on the edge, while a long face has the edge's ends
      // on it.
      const bool touching = ExteriorPointOn(face.StartPt(), *edge, kExteriorSplitTol) ||
                            ExteriorPointOn(face.EndPt(), *edge, kExteriorSplitTol) ||
                            ExteriorPointOn(edge->StartPt(), face, kExteriorSplitTol) ||
                            ExteriorPointOn(edge->EndPt(), face, kExteriorSplitTol);
      if (!touching) continue;
      // A face line that spans the edge's ends but lies beside it is a neighbour, not a run
      // along it.
      const bool endsMatch = (face.StartPt().DistanceTo(edge->StartPt()) <= kExteriorSplitTol &&
                              face.EndPt().DistanceTo(edge->EndPt()) <= kExteriorSplitTol) ||
                             (face.StartPt().DistanceTo(edge->EndPt()) <= kExteriorSplitTol &&
                              face.EndPt().DistanceTo(edge->StartPt()) <= kExteriorSplitTol);
      // The ends are compared at the coarse 0.1 but must lie on the edge at the fine tolerance. A
      // face shifted sideways by 0.05 thus matches at its ends, counts as off and is passed over.
      const bool off = !ExteriorPointOn(face.StartPt(), *edge, geom::kTolerance) ||
                       !ExteriorPointOn(face.EndPt(), *edge, geom::kTolerance);
      if (endsMatch && off) continue;
      return true;
    }
  }
  return false;
}

bool TMXTCADWallExteriorClassifier::LiesOutsideOuterFaces(
    const geom::THVNCustomLine2d& segment) const {
  // One face that the segment enters or runs through is enough for false; running along the border
  // from outside still counts as outside.
  for (int p = 0; p < FFaceA.GetCount(); ++p) {
    const auto position =
        geom::THVNPositionFunc2d::LinePolyPosition(segment, FFaceA.GetItems(p), geom::kTolerance);
    if (position != geom::TLinePosition::Apart && position != geom::TLinePosition::Touching)
      return false;
  }
  return true;
}

bool TMXTCADWallExteriorClassifier::SplitWall(TMXTElementDrawObj& wall, bool& exterior,
                                              std::vector<TMXTElementDrawObj*>& identified) {
  exterior = false;
  TMXTLineShape* shape = ExteriorLineShape(wall);
  if (!shape || !shape->GetLine()) {
    exterior = true;
    return false;
  }
  // A copy of the axis is the fixed measure for cutting and joining, independent of what happens
  // to the wall's own shape.
  const std::unique_ptr<geom::THVNCustomLine2d> axis = shape->GetLine()->Clone();
  TMXTLinearCalc2d calc(*axis, true, 1.0, 0, false);
  for (int p = 0; p < FFaceB.GetCount(); ++p)
    calc.SubtractPolygon(FFaceB.GetItems(p), kExteriorInteriorKey, nullptr, false,
                         kExteriorSplitTol);
  std::vector<std::unique_ptr<geom::THVNCustomLine2d>> inner =
      calc.GetSubSegsOfKey(kExteriorInteriorKey);
  std::vector<std::unique_ptr<geom::THVNCustomLine2d>> outer = calc.GetSubSegsOfKey(-1);
  // No part of the axis reaches an inner face, so the wall is exterior as a whole and needs no
  // cutting.
  if (inner.empty()) {
    exterior = true;
    return false;
  }
  const std::unique_ptr<geom::THVNCustomLine2d> left = shape->GetLeftEdgeLine();
  const std::unique_ptr<geom::THVNCustomLine2d> right = shape->GetRightEdgeLine();
  std::vector<std::unique_ptr<geom::THVNCustomLine2d>> innerParts, outerParts;
  // The cut above works with a slack of 0.1, so each covered part is checked again at 0.01; one
  // that is not truly within an inner face counts as exterior.
  for (auto& segment : inner) {
    bool within = false;
    for (int p = 0; p < FFaceB.GetCount() && !within; ++p) {
      const auto position = geom::THVNPositionFunc2d::LinePolyPosition(*segment, FFaceB.GetItems(p),
                                                                       kExteriorInsideTol);
      within = position == geom::TLinePosition::Inside ||
               position == geom::TLinePosition::InsideTouching;
    }
    (within ? innerParts : outerParts).push_back(std::move(segment));
  }
  // What the inner faces do not cover may still be the end of an interior wall inside the
  // thickness of an outline wall. It stays exterior only if it lies outside the outer faces or one
  // of its own two faces runs along one.
  for (auto& segment : outer) {
    bool keep = LiesOutsideOuterFaces(*segment);
    for (const auto* face : {left.get(), right.get()}) {
      if (keep || !face) continue;
      if (auto over = ExteriorFaceOver(*face, *segment)) keep = FaceRunsAlongOuterFace(*over);
    }
    (keep ? outerParts : innerParts).push_back(std::move(segment));
  }
  if (innerParts.empty()) {
    exterior = true;
    return false;
  }
  // A wall none of whose parts stays on the outline is an interior wall as a whole.
  if (outerParts.empty()) return false;
  // Example with walls 200 wide on centred axes: an axis of 8000 leaves the outline at 5000 and
  // ends at an outer wall. The inner face covers 5100 to 7900, the end 7900 to 8000 is moved to
  // the interior parts, and joining gives 5100 to 8000 interior and 0 to 5100 exterior.
  innerParts = ExteriorJoinTouching(*axis, std::move(innerParts));
  outerParts = ExteriorJoinTouching(*axis, std::move(outerParts));
  // Each piece is a clone of the wall and so starts with its properties; only the line differs.
  // The wall must therefore exist until the last piece is made.
  auto piece = [&](std::unique_ptr<geom::THVNCustomLine2d> line) -> TMXTElementDrawObj* {
    TMXTElementDrawObj* clone =
        MXTEDOTransform::CloneToContainer(wall, wall.GetParentEDO(), true, false);
    if (clone) ExteriorGiveLine(*clone, std::move(line));
    return clone;
  };
  for (auto& line : innerParts) piece(std::move(line));
  // Only exterior pieces are entered in FExterior and the caller's list; the interior ones keep
  // the original type and need no conversion.
  for (auto& line : outerParts)
    if (TMXTElementDrawObj* clone = piece(std::move(line))) {
      FExterior.push_back(clone);
      identified.push_back(clone);
    }
  // The wall leaves the list before it is deleted, so the caller is not handed a deleted object.
  ExteriorRemove(identified, &wall);
  wall.Delete(0);
  return true;
}

TMXTCADWallExteriorClassifier::TGroupResult TMXTCADWallExteriorClassifier::ClassifyGroup(
    std::vector<TMXTElementDrawObj*>& walls, std::vector<TMXTElementDrawObj*>& identified) {
  bool allOuter = true, anyOuter = false, anySplit = false;
  for (std::size_t i = walls.size(); i-- > 0;) {
    TMXTElementDrawObj* wall = walls[i];
    if (!wall || wall->IsDeleted()) continue;
    if (!IsOuterish(*wall)) {
      allOuter = false;
      continue;
    }
    TMXTLineShape* shape = ExteriorLineShape(*wall);
    // An axis equal to a whole outline edge settles the matter without cutting. An outline wall
    // whose axis runs on past the edge does not match and goes to SplitWall.
    if (shape && shape->GetLine() && AxisIsContourEdge(*shape->GetLine())) {
      anyOuter = true;
      FExterior.push_back(wall);
      continue;
    }
    bool exterior = false;
    if (SplitWall(*wall, exterior, identified)) {
      anyOuter = true;
      anySplit = true;
    } else if (exterior) {
      anyOuter = true;
      FExterior.push_back(wall);
    } else {
      allOuter = false;
    }
  }
  // A split wall leaves pieces of both sorts, so the group is mixed even if every other wall is
  // exterior; allOuter alone would not show that, as a split does not clear it.
  if (!anyOuter) return TGroupResult::AllInterior;
  if (allOuter && !anySplit) return TGroupResult::AllExterior;
  return TGroupResult::Mixed;
}

void TMXTCADWallExteriorClassifier::ApplyResult(const std::shared_ptr<zeb::IZEBRecord>& type,
                                                TGroupResult result,
                                                std::vector<TMXTElementDrawObj*>& identified) {
  const TElementRecords records = MXTModelDBUtils::GetElementPropRecords(type);
  auto flag = ExteriorFlagRecord(records);
  // Handled before the test for a missing flag, because the exterior walls can move to a copy even
  // when the original type has no flag row.
  if (result == TGroupResult::Mixed) {
    if (flag) flag->SetAsInteger("InnerOuterFlag", 0);
    const std::int32_t copy = ExteriorCopyOf(type);
    // Without a copy the exterior walls keep their original type and their place in the list.
    if (copy <= 0 || FExterior.empty()) return;
    // The walls leave the list before the conversion and rejoin it from info afterwards, so the
    // list takes up what the operator's info holds then.
    for (TMXTElementDrawObj* wall : FExterior) ExteriorRemove(identified, wall);
    TModifyEDOInfo info;
    info.EDOs = FExterior;
    info.ElementID = copy;
    TMXTModifyEDONameOperator(FEditor, FModel).Execute(info, true, true, true, true, true);
    for (TMXTElementDrawObj* wall : info.EDOs) identified.push_back(wall);
    return;
  }
  if (!flag) return;
  const std::int32_t wanted = result == TGroupResult::AllExterior ? 1 : 0;
  auto edos = FModel->FindTable("Business", "ElementDrawObj");
  // Example for wanted 1: a type in use that holds 0 or nothing becomes 1, one that holds 2 keeps
  // it. A type no object uses is written whatever it holds.
  const bool used = edos && edos->Locate("ElementID", base::Variant(type->ID())) != nullptr;
  // A type in use keeps a flag someone set to a value of their own; only the opposite
  // flag (or none) gives way.
  if (!used || flag->IsNull("InnerOuterFlag") || flag->GetAsInteger("InnerOuterFlag") == 1 - wanted)
    flag->SetAsInteger("InnerOuterFlag", wanted);
}

std::int32_t TMXTCADWallExteriorClassifier::ExteriorCopyOf(
    const std::shared_ptr<zeb::IZEBRecord>& type) {
  // Classify empties this map, so a copy is remembered for one classification only. A failed
  // attempt answers 0 and is not remembered.
  if (auto found = FConverted.find(type->ID()); found != FConverted.end()) return found->second;
  const TElementRecords records = MXTModelDBUtils::GetElementPropRecords(type);
  MXTIdentifyCADCommon::TWallTypeRequest request;
  request.ElementTypeID = type->GetAsInteger("ElementTypeID");
  request.FloorID = FFloorID;
  request.Name = type->GetAsString("Description");
  request.Thickness = MXTCommonUtils::GetElementThickness(type);
  if (request.ElementTypeID != 1) {
    if (auto typeRow = ExteriorRecordWith(records, "Type"); typeRow && !typeRow->IsNull("Type"))
      request.WallType = typeRow->GetAsInteger("Type");
    if (auto material = ExteriorRecordWith(records, "Material"))
      request.Material = material->GetAsString("Material");
  } else if (auto elements = FModel->FindTable("Business", "Element")) {
    // An insulating wall's material is that of its first layer.
    for (int i = 0; i < elements->Count(); ++i) {
      auto unit = elements->Item(i);
      if (unit->IsNull("ElementPID") || unit->GetAsInteger("ElementPID") != type->ID() ||
          !unit->GetAsBoolean("UnitFlag"))
        continue;
      if (auto material =
              ExteriorRecordWith(MXTModelDBUtils::GetElementPropRecords(unit), "Material"))
        request.Material = material->GetAsString("Material");
      // The search ends at the first layer found, even if that layer has no material field; the
      // request's material then stays unset.
      break;
    }
  }
  // An existing type that fits must not be reused here, as the caller wants a copy of its own for
  // the exterior walls.
  request.ForceNew = true;
  request.WriteInnerOuter = true;
  request.InnerOuterFlag = 1;
  TElementRecords copy;
  if (!MXTIdentifyCADCommon::FindOrCreateWallType(*FModel, request, copy) || !copy[0]) return 0;
  // The type builder writes the fields that tell wall types apart only; the copy must hold
  // walls like its original does (heights, axis offset, grade), so it takes the original's
  // values where it has none of its own.
  for (std::size_t i = 0; i < copy.size(); ++i) {
    if (!copy[i] || !records[i]) continue;
    for (int f = 0; f < copy[i]->FieldCount(); ++f) {
      const std::string name = copy[i]->Field(f)->Name();
      // ID and ElementID identify the copy's own rows and must not be overwritten. Filled fields
      // are kept too: the original's InnerOuterFlag is already 0 at this point and must not
      // replace a 1 written for the copy.
      if (name == "ID" || name == "ElementID" || !copy[i]->IsNull(f) || !records[i]->HasField(name) ||
          records[i]->IsNull(name))
        continue;
      copy[i]->SetValue(name, records[i]->GetValue(name));
    }
  }
  FConverted[type->ID()] = copy[0]->ID();
  return copy[0]->ID();
}

}  // namespace mxt
