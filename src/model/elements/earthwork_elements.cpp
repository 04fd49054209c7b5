/*
 * Turns the stored properties and outlines of excavations, backfills, room backfills and backfill
 * layers into elevations, plan outlines, boxes, solids and check messages. LoadProps evaluates
 * elevations and CacheProps copies stored widths, depths and slopes into the element, while face
 * and point shapes add slope attributes per edge. The algorithms in MXTEarthwork see an excavation
 * or its backfill through IMXTEarthworkSource: they grow the bottom polygon by the working faces,
 * turn slope factors into offsets and build the solid, with an edge map tying the grown edges back
 * to the shape's edges. A layer has no geometry of its own; it cuts its slice out of the parent
 * backfill's solid, so its height depends on the layers below it.
 */
#include "model/elements/earthwork_elements.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/format.h"
#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/offset.h"
#include "geom/position.h"
#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "geom/solid_shell.h"
#include "model/core/common_utils.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/edo_validation.h"
#include "model/core/elevation_checks.h"
#include "model/core/model_db_utils.h"
#include "model/core/prop_values_intf.h"
#include "model/elements/earthwork_solids.h"
#include "model/elements/element_helpers.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_functions.h"

namespace mxt {

namespace {

// Tolerance handed to the two plane cuts that trim a backfill's solid down to one layer; the
// cutting planes themselves are built with kTol.
constexpr double kCutTol = 1.0123456789e-05;

using TPolyhedronPtr = std::unique_ptr<geom::THVNPolyhedron3d>;

// A list holding one default polygon rather than an empty list, so a caller that takes item 0
// without looking at the count still gets a polygon.
std::unique_ptr<geom::THVNMultiPolygon2d> OneEmptyPolygon() {
  auto result = std::make_unique<geom::THVNMultiPolygon2d>();
  result->Add(geom::THVNPolygon2d());
  return result;
}

std::unique_ptr<geom::THVNMultiPolygon2d> Holding(const geom::THVNPolygon2d& polygon) {
  auto result = std::make_unique<geom::THVNMultiPolygon2d>();
  result->Add(polygon);
  return result;
}

// Takes a null shape as well, which leaves callers with a single null test on the result.
const geom::THVNMultiPolygon2d* OutlineOf(TMXTShape* shape) {
  return shape ? shape->GetOutline() : nullptr;
}

bool HasOutline(TMXTShape* shape) {
  const auto* outline = OutlineOf(shape);
  return outline && outline->GetCount() > 0;
}

// Hands out a copy, so TrenchBottom can rework the vertices without touching the shape's own
// outline. Without an outline the result is a default polygon, and the callers' validity test has
// to decide what to do with it.
geom::THVNPolygon2d EarthworkFirstPolygon(TMXTShape* shape) {
  const auto* outline = OutlineOf(shape);
  return outline && outline->GetCount() > 0 ? outline->GetItems(0) : geom::THVNPolygon2d();
}

// ---- per-edge slope attributes on face and point shapes ----

ISlopeFactorEdgeInfo* SlopeAttr(TMXTShape* shape, int edge) {
  // The result is null for a negative edge, for a shape that is neither face nor point, and for an
  // edge whose info does not carry the slope interface. Readers then fall back to a value of their
  // own and writers skip the edge.
  if (edge < 0) return nullptr;
  IEdgeInfo* info = nullptr;
  if (auto* face = dynamic_cast<TMXTFaceShape*>(shape))
    info = face->GetEdgeInfo(edge);
  else if (auto* point = dynamic_cast<TMXTPointShape*>(shape))
    info = point->GetEdgeInfo(edge);
  return dynamic_cast<ISlopeFactorEdgeInfo*>(info);
}

// A shape of another kind has 0 slots, so the loops over slots below simply do nothing for it.
int SlotCount(TMXTShape* shape) {
  if (auto* face = dynamic_cast<TMXTFaceShape*>(shape)) return face->GetEdgeInfoCount();
  if (auto* point = dynamic_cast<TMXTPointShape*>(shape)) return point->GetEdgeInfoCount();
  return 0;
}

int OutlineEdgeCount(TMXTShape* shape) {
  const auto* outline = OutlineOf(shape);
  return outline ? outline->GetEdgeCount() : 0;
}

// The element-wide value on every edge, under the condition that the slots match the edges.
bool SlotsMatchEdges(TMXTShape* shape) {
  // The slots are counted separately from the outline's edges, and writing an element-wide value
  // makes sense only while the two counts agree. With four edges and three slots, one edge would
  // have nowhere to keep the value.
  return SlotCount(shape) == OutlineEdgeCount(shape);
}

// Slots without a slope attribute are skipped. The attribute holds a float, so a factor read back
// can differ slightly from the double that was passed in: 0.33 returns as about 0.33000001.
void SetAllFactors(TMXTShape* shape, double value) {
  for (int i = 0; i < SlotCount(shape); ++i)
    if (auto* attr = SlopeAttr(shape, i)) attr->SetSlopeFactor(static_cast<float>(value));
}

// A width of -1 marks an edge that still waits for the element's value. With edges at -1, 300, -1
// and a value of 500, overwriteAll false gives 500, 300, 500, and overwriteAll true gives 500 on
// all three.
void SetAllWidths(TMXTShape* shape, double value, bool overwriteAll) {
  for (int i = 0; i < SlotCount(shape); ++i)
    if (auto* attr = SlopeAttr(shape, i))
      if (overwriteAll || std::fabs(attr->GetWorkingFaceWidth() + 1) <= kTol)
        attr->SetWorkingFaceWidth(value);
}

// Cotangents of the angles, capped at 10; "SlopeFactor" follows when all edges agree.
void ApplySlopeAngles(TMXTShape* shape, IPropValues* values, const std::vector<double>& angles,
                      bool canWrite) {
  // The angles are radians, matched to the slots by position; surplus angles or slots are ignored.
  // The edges take their factors whatever canWrite says, since that flag guards only the stored
  // element-wide field.
  bool same = true;
  double previous = 0, last = 0;
  bool any = false;
  for (int i = 0; i < SlotCount(shape) && i < static_cast<int>(angles.size()); ++i) {
    auto* attr = SlopeAttr(shape, i);
    if (!attr) continue;
    const double c = 1 / std::tan(angles[static_cast<std::size_t>(i)]);
    // An angle of pi/4 gives a factor of 1, while 0.05 gives about 20 and is cut to 10. An angle
    // of 0 has an infinite cotangent, and the cap turns that into 10 too.
    attr->SetSlopeFactor(static_cast<float>(c > 10 ? 10 : c));
    // Read back from the attribute, so the comparison and the stored field use the float the edge
    // really holds.
    last = attr->GetSlopeFactor();
    // Each factor is compared with that of the edge before it, with 0.01 of play for rounding; the
    // first edge has nothing to compare with, hence the test of any.
    if (any && std::fabs(last - previous) > 0.01) same = false;
    previous = last;
    any = true;
  }
  // When the edges agree, the last edge's factor is the one that is stored. When they differ the
  // field keeps its old value, as no single number would describe them.
  if (any && same && canWrite && values) values->SetValue("SlopeFactor", base::Variant(last));
}

// A missing bag, a missing field and a null value all read as 0, so a caller cannot tell them from
// a stored 0. That lets the loading code read optional fields without tests of its own.
double EarthworkStoredFloat(IPropValues* values, const char* name) {
  return values && values->HasField(name) && !values->IsNull(name) ? values->GetStoredFloat(name)
                                                                   : 0;
}

std::int32_t EarthworkStoredInt(IPropValues* values, const char* name) {
  return values && values->HasField(name) && !values->IsNull(name) ? values->GetStoredInteger(name)
                                                                   : 0;
}

// The way from row to table to model can end at each link, and an end at any of them counts as
// open for change.
bool EarthworkOpenForChange(const TMXTElementDrawObj& edo) {
  auto record = edo.GetElementRecord();
  auto table = record ? record->Table() : nullptr;
  auto model = table ? table->Model() : nullptr;
  // Without a stored row there is nothing a read-only model would lose.
  return !model || model->IsOpenForChange();
}

// ---- element-wide slope values ----
// Mass excavation, pit and their backfills keep an element-wide slope factor (and working-face
// width) beside the per-edge attributes; the excavation and its backfill edit them alike.

// Every edge factor and the stored "SlopeFactor" back to 0, only while the model may change.
void ResetEdgeSlopeFactors(TMXTShape* shape, IPropValues* values, bool canEdit) {
  if (!canEdit) return;
  SetAllFactors(shape, 0);
  // The element's own factor member is left alone here. The next CacheProps sees the stored 0
  // differ from it and brings the member into line through CacheEdgeSlopeFactor.
  if (values) values->SetValue("SlopeFactor", base::Variant(0));
}

// The element-wide value onto every edge: only on the kind's own shape (TShapeKind) and when
// every edge has its attribute.
template <class TShapeKind>
void SetEdgeSlopeFactor(TMXTShape* shape, double value, double& own) {
  // When the shape is refused, own stays as it was too, so this function never changes the
  // element's value without writing it to the edges.
  if (!dynamic_cast<TShapeKind*>(shape) || !SlotsMatchEdges(shape)) return;
  own = value;
  SetAllFactors(shape, value);
}

// The element's width takes the new value even when overwriteAll is false; edges with a width of
// their own then keep it and no longer follow the element.
void SetEdgeWorkingFaceWidth(TMXTShape* shape, bool overwriteAll, double value, double& own) {
  if (!dynamic_cast<TMXTFaceShape*>(shape) || !SlotsMatchEdges(shape)) return;
  own = value;
  SetAllWidths(shape, value, overwriteAll);
}

// One factor per entry of the edge map: the edge's attribute, else the element's. With
// ownOnly the attributes are passed over.
std::vector<double> EdgeSlopeFactors(TMXTShape* shape, const std::vector<int>& edgeMap, double own,
                                     bool ownOnly) {
  // The result runs parallel to the edge map, not to the shape's edges. An edge split by an offset
  // can appear more than once, so a map of 0, 2, 2 returns the factor of edge 0 and then that of
  // edge 2 twice.
  std::vector<double> factors(edgeMap.size(), 0);
  for (std::size_t i = 0; i < edgeMap.size(); ++i) {
    auto* attr = ownOnly ? nullptr : SlopeAttr(shape, edgeMap[i]);
    factors[i] = attr ? attr->GetSlopeFactor() : own;
  }
  return factors;
}

// One width per entry of the edge map, as EdgeSlopeFactors; an attribute's -1 marks a width
// still to be taken from the element.
std::vector<double> EdgeWorkingFaceWidths(TMXTShape* shape, const std::vector<int>& edgeMap,
                                          double own, bool ownOnly) {
  // With an element width of 500 and attribute widths of -1 and 300, a map of 0, 1 gives 500 and
  // 300. A width of 0 is a real setting and is kept.
  std::vector<double> widths(edgeMap.size(), 0);
  for (std::size_t i = 0; i < edgeMap.size(); ++i) {
    auto* attr = ownOnly ? nullptr : SlopeAttr(shape, edgeMap[i]);
    widths[i] = attr && std::fabs(attr->GetWorkingFaceWidth() + 1) > kTol
                    ? attr->GetWorkingFaceWidth()
                    : own;
  }
  return widths;
}

// After load: the stored values, and the width onto the edges that still wait for it.
template <class TElement>
void LoadEdgeSlopeValues(TElement& element, double& factor, double& width) {
  IPropValues* values = element.GetPropValues().get();
  // The slope factor is only remembered here, not spread, so the factors loaded with the edges
  // stay as they are. Spreading it would wipe out slopes set for single edges.
  factor = EarthworkStoredFloat(values, "SlopeFactor");
  width = EarthworkStoredFloat(values, "WorkingFaceWidth");
  // Passing false limits the write to edges still at -1, so widths set for single edges survive a
  // load.
  element.SetWorkingFaceWidth(false, width);
}

// A stored "SlopeFactor" that differs from the element's goes onto every edge.
template <class TElement>
void CacheEdgeSlopeFactor(TElement& element, IPropValues* values, double& factor) {
  const double stored = EarthworkStoredFloat(values, "SlopeFactor");
  // An exact comparison is enough, because factor was itself copied from the stored value. Without
  // this early return every caching pass, even one caused by some other property, would level the
  // factors set for single edges.
  if (stored == factor) return;
  // Assigned before the call because SetSlopeFactor may refuse the shape. The element then still
  // remembers the stored value and does not try again on each pass.
  factor = stored;
  element.SetSlopeFactor(factor);
}

// A stored "WorkingFaceWidth" (an integer) that differs from the element's overwrites every
// edge's width.
template <class TElement>
void CacheEdgeWorkingFaceWidth(TElement& element, IPropValues* values, double& width) {
  const double stored = EarthworkStoredInt(values, "WorkingFaceWidth");
  // The same guard as for the slope factor: as long as the stored width has not changed, widths
  // set for single edges are kept.
  if (stored == width) return;
  width = stored;
  element.SetWorkingFaceWidth(true, width);
}

// Both trench slopes back to 0, only while the model may change.
void ResetTrenchSlopeFactors(IPropValues* values, bool canEdit) {
  // A trench keeps its slopes in two fields and has no edge attributes to clear. The members
  // holding the slopes follow at the next CacheProps.
  if (!canEdit || !values) return;
  values->SetValue("LeftSlopeFactor", base::Variant(0));
  values->SetValue("RightSlopeFactor", base::Variant(0));
}

// The trench bottom: arcs taken straight when the axis' ends lie further apart than its
// diameter (the band cannot follow such an arc).
geom::THVNPolygon2d TrenchBottom(TMXTShape* shape) {
  geom::THVNPolygon2d polygon = EarthworkFirstPolygon(shape);
  auto* line = dynamic_cast<TMXTLineShape*>(shape);
  const auto* axis = line ? dynamic_cast<const geom::THVNArc2d*>(line->GetLine()) : nullptr;
  // No circle can pass through two points that lie further apart than its diameter. With a radius
  // of 100 and ends 250 apart, 250 exceeds 200, and each vertex is rebuilt from its point alone,
  // which drops the arc data.
  if (axis && axis->StartPt().DistanceTo(axis->EndPt()) > 2 * axis->Radius() + kTol)
    for (auto& v : polygon.Vertices()) v = geom::THVNVertex2d::Line(v.Pt);
  return polygon;
}

// Edge 0 of a trench outline takes the right slope and edge 2 the left; edges 1 and 3, the two
// ends, stay upright. A map of 0, 1, 2, 3 with right 0.5 and left 0.33 gives 0.5, 0, 0.33, 0.
std::vector<double> TrenchFactors(const std::vector<int>& edgeMap, bool apply, double right,
                                  double left) {
  std::vector<double> factors(edgeMap.size(), 0);
  if (!apply) return factors;
  for (std::size_t i = 0; i < edgeMap.size(); ++i) {
    if (edgeMap[i] == 0) factors[i] = right;
    if (edgeMap[i] == 2) factors[i] = left;
  }
  return factors;
}

TPolyhedronPtr TrenchSolid(TMXTShape* shape, double startBottom, double endBottom, double top,
                           double leftOffset, double width, double leftSlope, double rightSlope) {
  // Serves trenches whose two ends have different bottom heights. It works from the axis line
  // instead of the outline, because the shared flat-bottom path takes a single bottom height for
  // the whole polygon.
  auto* line = dynamic_cast<TMXTLineShape*>(shape);
  if (!line || !line->GetLine()) return EmptySolid();
  return OwnSolid(geom::MakeTrench(*line->GetLine(), startBottom, endBottom, top, leftOffset, width,
                                   leftSlope, rightSlope));
}

// The first polygons of both outlines coincide and both boxes span the same heights.
bool LiesExactlyOn(TMXTElementDrawObj& a, TMXTElementDrawObj& b) {
  // Only the first polygon of each outline takes part, so further polygons or holes do not
  // influence the answer. A missing or empty outline counts as not coinciding.
  auto oa = MXTShapeFunc::CloneWorldOutline(a.GetShape());
  auto ob = MXTShapeFunc::CloneWorldOutline(b.GetShape());
  if (!oa || !ob || oa->GetCount() == 0 || ob->GetCount() == 0) return false;
  const TMXTBox3d ba = a.GetBox(), bb = b.GetBox();
  if (std::fabs(ba.MinZ - bb.MinZ) > kTol || std::fabs(ba.MaxZ - bb.MaxZ) > kTol) return false;
  return geom::THVNPositionFunc2d::PolyPolyPosition(oa->GetItems(0), ob->GetItems(0), kTol) ==
         geom::TPolyPosition::Equal;
}

// Box for an element whose outline cannot be used. In plan it is a square centred on the origin
// with sides of 2 * half, so 2000 for half = 1000 and 2 for half = 1.
void PlaceholderBox(TMXTElementDrawObj& edo, double half) {
  edo.AssignBox({-half, -half, 1000, half, half, -1000});
}

}  // namespace

// ---- shared algorithms ----

const TMXTFaceShape* IMXTEarthworkSource::SlopedBottomShape() const {
  // Answers two questions at once: null means the shape is no face or its top is flat, and
  // anything else is the face whose plane carries the sloping bottom. Callers use the null test to
  // choose between the sloped and the flat path.
  auto* face = dynamic_cast<const TMXTFaceShape*>(EarthShape());
  return face && !face->IsFlatTop() ? face : nullptr;
}

namespace MXTEarthwork {

std::vector<double> ScaleValues(const std::vector<double>& values, double factor) {
  std::vector<double> result(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) result[i] = factor * values[i];
  return result;
}

// Finds the row that holds the calculation switches, starting from the element's own row. A null
// result is normal for an element without a stored row or for a model without the table, and
// ReadCalcMethodFlag turns it into "off".
std::shared_ptr<zeb::IZEBRecord> GetEarthworkCalcSetting(const zeb::IZEBRecord* elementRecord) {
  if (!elementRecord) return nullptr;
  auto table = elementRecord->Table();
  auto model = table ? table->Model() : nullptr;
  if (!model) return nullptr;
  // The bid mode decides which rule database is asked: mode 1 reads BQCalcRule and every other
  // mode NormCalcRule. Of the table found there, the first row alone counts.
  const char* database = MXTCommonUtils::GetBidMode(*model) == 1 ? "BQCalcRule" : "NormCalcRule";
  auto settings = model->FindTable(database, "EarthworkCalcSetting");
  return settings && settings->Count() > 0 ? settings->Item(0) : nullptr;
}

// Whatever is missing reads as off. For a calculated body this means no slopes or no working
// faces, while the drawing does not ask the switch in SlopesApply and WorkingFacesApply.
bool ReadCalcMethodFlag(const zeb::IZEBRecord* setting, const char* field) {
  if (!setting || !setting->HasField(field) || setting->IsNull(field)) return false;
  return setting->GetAsInteger(field) != 0;
}

// The trench case leaves the switch and shares the final return with any value outside the enum.
// The names must match the columns of EarthworkCalcSetting, as ReadCalcMethodFlag silently takes
// an unknown name as off.
const char* SlopeSwitchField(TEarthKind kind) {
  switch (kind) {
    case TEarthKind::Mass:
      return "ExcavateEarthSlopeCalcMethod";
    case TEarthKind::Pit:
      return "PitEarthSlopeCalcMethod";
    case TEarthKind::Ditch:
      break;
  }
  return "DitchEarthSlopeCalcMethod";
}

const char* WorkingFaceSwitchField(TEarthKind kind) {
  switch (kind) {
    case TEarthKind::Mass:
      return "ExcavatedEarthWorkWorkingFaceCalcMethod";
    case TEarthKind::Pit:
      return "PitEarthWorkWorkingFaceCalcMethod";
    case TEarthKind::Ditch:
      break;
  }
  return "DitchEarthWorkWorkingFaceCalcMethod";
}

bool GetBottomZRange(const TMXTFaceShape& shape, const geom::THVNMultiPolygon2d& outline,
                     double& maxZ, double& minZ) {
  // Both heights are zeroed first, so on failure they are 0 and not a real range; callers have to
  // test the result before using them.
  maxZ = minZ = 0;
  auto plane = MXTShapeFunc::GetFaceTopPlane(shape, true);
  if (!plane) return false;
  // The outline is laid onto the face's plane and the box of that shell gives the heights. On a
  // plane rising 100 per 1000, an outline reaching 5000 along the slope has 500 between minZ and
  // maxZ, so a grown outline gives a wider range than the shape's own.
  geom::THVNPolyhedronShell3d shell(outline, *plane);
  if (shell.IsEmpty()) return false;
  maxZ = shell.Box().MaxZ;
  minZ = shell.Box().MinZ;
  return true;
}

// The drawing (forCalc false) shows the slopes whatever the rules say; the switch matters for
// calculated bodies only.
bool SlopesApply(const IMXTEarthworkSource& src, bool forCalc) {
  return !forCalc || src.GetSlopeCalcMethod();
}

bool WorkingFacesApply(const IMXTEarthworkSource& src, bool forCalc) {
  return !forCalc || src.GetWorkingFaceCalcMethod();
}

geom::THVNPolygon2d WorkingFacePolygon(const IMXTEarthworkSource& src, bool forCalc,
                                       const geom::THVNPolygon2d* polygon, int firstEdge,
                                       std::vector<int>& edgeMap) {
  // On return edgeMap has an entry for each edge of the result, naming the source edge in the
  // numbering of the whole outline. For a four-sided polygon that comes after another one with
  // four edges, firstEdge is 4 and an unchanged polygon maps to 4, 5, 6, 7.
  edgeMap.clear();
  geom::THVNPolygon2d source = polygon ? *polygon : src.EarthBottomPolygon();
  const int count = source.Count();
  if (WorkingFacesApply(src, forCalc)) {
    std::vector<int> indices(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) indices[static_cast<std::size_t>(i)] = firstEdge + i;
    std::vector<double> widths = src.GetWorkingFaceWidths(indices, forCalc);
    // The element may answer with a number of widths of its own, such as the four of a trench.
    // Padding with 0 or cutting brings the list to one width per polygon edge, as the offset
    // needs.
    widths.resize(static_cast<std::size_t>(count), 0);
    // An island in the outline (a clockwise polygon) keeps its working face on the
    // excavated side: it shrinks.
    if (source.IsClockwise() && polygon)
      for (double& w : widths) w = -w;
    geom::THVNPolygon2d result;
    std::vector<int> map;
    // With all widths 0 there is nothing to grow, so the offset is skipped and the polygon leaves
    // unchanged with a plain map. That way a refusal by the offset is reported only where a
    // working face was really asked for.
    if (std::any_of(widths.begin(), widths.end(), [](double w) { return w != 0; })) {
      if (geom::THVNOffsetFunc2d::Offset(source, widths, result, map, false, true)) {
        // A negative entry names no source edge and becomes 0, so such an edge takes its slope
        // from edge 0. The others shift by firstEdge: with firstEdge 0, a map of 0, 1, -1, 2 turns
        // into 0, 1, 0, 2.
        for (int& e : map) e = e < 0 ? 0 : e + firstEdge;
        edgeMap = std::move(map);
        return result;
      }
      // The failure is reported and the work goes on with the polygon as it was. The plain map
      // built below then matches it, so the caller still gets a polygon and map that belong
      // together.
      src.ReportWorkingFaceFailure();
    }
    for (int i = 0; i < count; ++i) edgeMap.push_back(firstEdge + i);
    return source;
  }
  for (int i = 0; i < count; ++i) edgeMap.push_back(firstEdge + i);
  return source;
}

geom::THVNMultiPolygon2d WorkingFaceOutlines(const IMXTEarthworkSource& src, bool forCalc,
                                             std::vector<int>& edgeMap) {
  // The counterpart of WorkingFacePolygon for a sloped bottom with several polygons: the outline
  // is grown as a whole, not polygon by polygon. Without an outline the result is empty and
  // edgeMap is left as the caller passed it.
  const auto* outline = OutlineOf(src.EarthShape());
  geom::THVNMultiPolygon2d result;
  if (!outline) return result;
  const int count = outline->GetEdgeCount();
  std::vector<int> indices(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) indices[static_cast<std::size_t>(i)] = i;
  // This plain map holds for both cases that keep the outline unchanged, no width to apply and a
  // failed offset; only a successful offset replaces it.
  edgeMap = indices;
  if (WorkingFacesApply(src, forCalc)) {
    const std::vector<double> widths = src.GetWorkingFaceWidths(indices, forCalc);
    // This form of the offset takes one distance for the whole outline, so the width of edge 0 is
    // used for all. Widths of 300, 500, 500 grow every side by 300.
    const double width = widths.empty() ? 0 : widths.front();
    std::vector<int> map;
    if (width != 0) {
      if (geom::THVNOffsetFunc2d::Offset(*outline, width, result, true, &map)) {
        for (int& e : map) e = e < 0 ? 0 : e;
        edgeMap = std::move(map);
        return result;
      }
      src.ReportWorkingFaceFailure();
    }
  }
  result = *outline;
  return result;
}

std::vector<double> SlopeOffsets(const IMXTEarthworkSource& src, const geom::THVNPolygon2d& polygon,
                                 const std::vector<int>& edgeMap, bool forCalc, double height) {
  // An offset is how far the wall runs sideways over the full height. A factor of 0.5 over a
  // height of 2000 moves the top edge out by 1000.
  std::vector<double> factors = src.GetSlopeFactors(edgeMap, forCalc);
  // Edges for which the element returned no factor get 0 and thus an upright wall.
  factors.resize(static_cast<std::size_t>(polygon.Count()), 0);
  return ScaleValues(factors, height);
}

bool TopOutline(const IMXTEarthworkSource& src, geom::THVNPolygon2d& top) {
  std::vector<int> map;
  // The working face comes first and the slope starts from the grown polygon. A square of 4000
  // with a working face of 300, a factor of 0.5 and a height of 2000 becomes 4600 at the bottom
  // and 6600 at the top.
  geom::THVNPolygon2d polygon = WorkingFacePolygon(src, false, nullptr, 0, map);
  double bottom = 0, topElev = 0;
  src.GetElevations(bottom, topElev);
  const auto offsets = SlopeOffsets(src, polygon, map, false, topElev - bottom);
  std::vector<int> topMap;
  if (geom::THVNOffsetFunc2d::Offset(polygon, offsets, top, topMap, false, true)) return true;
  // On failure top still receives the grown bottom polygon, which is why callers that need just a
  // plan outline can ignore the result.
  top = polygon;
  return false;
}

TPolyhedronPtr FlatPolygonBody(const geom::THVNPolygon2d& polygon, double bottom, double height,
                               const std::vector<double>& offsets, bool flag, bool& failed) {
  // The corrected polygon and its distances are worked out beforehand but serve only as a second
  // try. The body from the polygon as given has priority.
  geom::THVNPolygon2d corrected;
  std::vector<double> distances;
  const int status =
      geom::THVNOffsetFunc2d::GetOffsetBottomPoly(polygon, offsets, corrected, distances);
  failed = false;
  auto body = OwnSolid(geom::MakeOffsetPrism(polygon, bottom, height, offsets, flag, failed));
  // A status above 1 means the corrected polygon is not to be used, so the first failure stands.
  // After a second try, failed tells how that one went, and the caller decides on it whether to
  // drop the slopes.
  if (failed && status <= 1)
    body = OwnSolid(geom::MakeOffsetPrism(corrected, bottom, height, distances, flag, failed));
  return body;
}

namespace {

bool AnyNonZero(const std::vector<double>& values) {
  return std::any_of(values.begin(), values.end(), [](double v) { return v != 0; });
}

// One polygon over a flat bottom; the slopes dropped when no body can be built with them.
TPolyhedronPtr FlatBody(const IMXTEarthworkSource& src, const geom::THVNPolygon2d* polygon,
                        int firstEdge, bool hole, bool forCalc, bool& slopeDropped, bool& invalid) {
  // slopeDropped is only ever raised here and never cleared, so among several polygons a single
  // one without its slopes marks the whole element. A null result with invalid set means the grown
  // polygon cannot be used.
  std::vector<int> map;
  geom::THVNPolygon2d p = WorkingFacePolygon(src, forCalc, polygon, firstEdge, map);
  invalid = !MXTShapeFunc::IsValidPolygon(p);
  if (invalid) return nullptr;
  double bottom = 0, top = 0;
  src.GetElevations(bottom, top);
  std::vector<double> offsets = SlopeOffsets(src, p, map, forCalc, top - bottom);
  if (hole) {
    // The island runs the other way round, its slopes facing the excavation.
    p.Reverse();
    // Offsets belong to edges, and after the vertices are turned round the edges come in a shifted
    // order. For four edges the offsets o0, o1, o2, o3 are reversed to o3, o2, o1, o0 and then
    // rotated to o2, o1, o0, o3; a plain reversal would put each one on a neighbouring edge. The
    // size test keeps begin() + 1 inside the vector.
    const std::size_t n = offsets.size();
    std::reverse(offsets.begin(), offsets.end());
    if (n > 1) std::rotate(offsets.begin(), offsets.begin() + 1, offsets.end());
    // The sign change makes the island narrower towards the top. Taken out of the main body, it
    // leaves an excavation that widens upwards around the island as well.
    for (double& o : offsets) o = -o;
  }
  bool failed = false;
  auto body = FlatPolygonBody(p, bottom, top - bottom, offsets, forCalc, failed);
  // The last resort is an upright prism over the same polygon, so the working faces are kept and
  // only the slopes are lost. Where all offsets were 0 there was no slope to blame, and the body
  // is passed on as it is.
  if (failed && AnyNonZero(offsets)) {
    slopeDropped = true;
    body = OwnSolid(geom::MakePrism(p, bottom, top - bottom, forCalc));
  }
  return body;
}

TPolyhedronPtr SlopedBody(const IMXTEarthworkSource& src, const TMXTFaceShape& face, bool forCalc,
                          bool& slopeDropped) {
  // The bottom follows the face's plane and the walls rise to the level top. An outline with one
  // polygon is grown edge by edge, while several polygons go through WorkingFaceOutlines with one
  // width and are built together.
  auto plane = MXTShapeFunc::GetFaceTopPlane(face, true);
  const auto* outline = OutlineOf(src.EarthShape());
  if (!plane || !outline || outline->GetCount() == 0) return EmptySolid();
  double bottom = 0, top = 0;
  src.GetElevations(bottom, top);
  std::vector<int> map;
  if (outline->GetCount() == 1) {
    geom::THVNPolygon2d p = WorkingFacePolygon(src, forCalc, nullptr, 0, map);
    std::vector<double> factors = src.GetSlopeFactors(map, forCalc);
    factors.resize(static_cast<std::size_t>(p.Count()), 0);
    TMXTSlopeEarthPolyBuilder builder(*plane, top);
    // failed starts as true, so a builder that gives up without setting it still counts as failed
    // and leads to the try without slopes.
    bool failed = true;
    auto body = builder.BuildPolygon(p, factors, false, forCalc, failed);
    if (!failed && body) return body;
    // The second try keeps the grown polygon and sets all factors to 0. Its outcome tells whether
    // the slopes or the polygon itself prevented the body.
    std::vector<double> zeros(factors.size(), 0);
    TMXTSlopeEarthPolyBuilder flat(*plane, top);
    bool flatFailed = true;
    auto retry = flat.BuildPolygon(p, zeros, false, forCalc, flatFailed);
    // Without slopes the body builds: the slopes were what failed.
    if (!flatFailed && AnyNonZero(factors)) slopeDropped = true;
    return retry ? std::move(retry) : EmptySolid();
  }
  geom::THVNMultiPolygon2d outlines = WorkingFaceOutlines(src, forCalc, map);
  // Growing can make polygons that were apart run into each other, so validity is tested after the
  // working faces and not before.
  if (!MXTShapeFunc::IsValidMultiPolygon(&outlines)) return EmptySolid();
  std::vector<double> factors = src.GetSlopeFactors(map, forCalc);
  // Here the factors are counted over the edges of all polygons together, because the builder
  // receives the outlines in one call.
  factors.resize(static_cast<std::size_t>(outlines.GetEdgeCount()), 0);
  TMXTSlopeEarthPolyBuilder builder(*plane, top);
  bool failed = true;
  auto body = builder.BuildMulti(outlines, factors, forCalc, failed);
  if (!failed && body) return body;
  std::vector<double> zeros(factors.size(), 0);
  TMXTSlopeEarthPolyBuilder flat(*plane, top);
  bool flatFailed = true;
  auto retry = flat.BuildMulti(outlines, zeros, forCalc, flatFailed);
  if (flatFailed || !retry) return EmptySolid();
  if (AnyNonZero(factors)) slopeDropped = true;
  return retry;
}

}  // namespace

TPolyhedronPtr BuildBody(const IMXTEarthworkSource& src, bool forCalc, bool& slopeDropped) {
  // Cleared here once, since the helpers below only raise the flag. CheckOwnParent reads it
  // afterwards through FSlopeDropped.
  slopeDropped = false;
  TMXTShape* shape = src.EarthShape();
  const geom::THVNPolygon2d bottomPolygon = src.EarthBottomPolygon();
  if (!shape || !shape->IsValid() || !MXTShapeFunc::IsValidPolygon(bottomPolygon))
    return EmptySolid();
  double bottom = 0, top = 0;
  src.GetElevations(bottom, top);
  // A new element is shown as an upright prism over its plain bottom polygon, with neither working
  // faces nor slopes. The boxes and outlines of new backfills follow the same rule.
  if (src.EarthIsNew())
    return OwnSolid(geom::MakePrism(bottomPolygon, bottom, top - bottom, forCalc));
  // Both the element's answer and the shape have to agree: if the element allows a sloped bottom
  // but its face is flat, control falls through to the flat path.
  if (src.UsesSlopedBottom())
    if (const TMXTFaceShape* face = src.SlopedBottomShape())
      return SlopedBody(src, *face, forCalc, slopeDropped);
  const auto* outline = OutlineOf(shape);
  if (!outline || outline->GetCount() == 0) return EmptySolid();
  bool invalid = false;
  if (outline->GetCount() == 1) {
    auto body = FlatBody(src, nullptr, 0, false, forCalc, slopeDropped, invalid);
    return body ? std::move(body) : EmptySolid();
  }
  TPolyhedronPtr result;
  // Number of edges in the polygons already passed. Edge attributes are numbered through the whole
  // outline, so behind a first polygon of 4 edges the second one starts at edge 4.
  int running = 0;
  for (int k = 0; k < outline->GetCount(); ++k) {
    const geom::THVNPolygon2d& polygon = outline->GetItems(k);
    auto body =
        FlatBody(src, &polygon, running, outline->IsHoleAt(k), forCalc, slopeDropped, invalid);
    // Advanced before the test for a missing body, because a polygon that yields none still takes
    // up its edge numbers. Otherwise the polygons after it would read the slopes of the wrong
    // edges.
    running += polygon.Count();
    // A polygon without a body is left out, and the first one that has a body becomes the one the
    // rest is taken from.
    if (!body) continue;
    if (!result) {
      result = std::move(body);
      continue;
    }
    // Further polygons are taken out of the first.
    if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(*result, *body, 2, 1))
      return EmptySolid();
  }
  return result ? std::move(result) : EmptySolid();
}

bool CanApplySlope(const IMXTEarthworkSource& src, double value, const std::vector<int>* edges) {
  // A trial run: the body is built with the proposed factor and thrown away, and the element stays
  // unchanged. The retry with a corrected polygon counts as success, but there is no fallback to
  // upright walls here, since the question is whether the slope works.
  std::vector<int> map;
  geom::THVNPolygon2d p = WorkingFacePolygon(src, false, nullptr, 0, map);
  double bottom = 0, top = 0;
  src.GetElevations(bottom, top);
  std::vector<double> offsets(static_cast<std::size_t>(p.Count()), 0);
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    // Without a list the value goes onto all edges. With one, the map leads from the grown edge
    // back to the shape's edge, and unlisted edges are tried at 0, not at their present factor.
    // Edges {2}, a value of 0.5 and a height of 2000 give offsets of 0, 0, 1000, 0.
    const bool on = !edges || (i < map.size() &&
                               std::find(edges->begin(), edges->end(), map[i]) != edges->end());
    if (on) offsets[i] = value * (top - bottom);
  }
  bool failed = true;
  FlatPolygonBody(p, bottom, top - bottom, offsets, true, failed);
  return !failed;
}

int CheckSlopedBottom(const IMXTEarthworkSource& src) {
  // Returns 0 when there is no sloped bottom or nothing wrong is found, 1 when the bottom's
  // highest point lies above the top, and 2 when the sloped face has no outline.
  const TMXTFaceShape* face = src.SlopedBottomShape();
  const auto* outline = OutlineOf(src.EarthShape());
  if (!face) return 0;
  if (!outline || outline->GetCount() == 0) return 2;
  std::vector<int> map;
  geom::THVNMultiPolygon2d lifted;
  // The outline is grown in the same way as for the solid, because on a sloping plane the working
  // face can reach higher than the shape's own outline does.
  if (outline->GetCount() == 1)
    lifted.Add(WorkingFacePolygon(src, false, nullptr, 0, map));
  else
    lifted = WorkingFaceOutlines(src, false, map);
  double maxZ = 0, minZ = 0, bottom = 0, top = 0;
  src.GetElevations(bottom, top);
  if (!GetBottomZRange(*face, lifted, maxZ, minZ)) return 0;
  return maxZ > top + kTol ? 1 : 0;
}

}  // namespace MXTEarthwork

// ---- excavation base ----

geom::THVNPolygon2d TMXTEarthEDO::EarthBottomPolygon() const {
  return EarthworkFirstPolygon(GetShape());
}

bool TMXTEarthEDO::GetSlopeCalcMethod() const {
  // The setting is looked up again on each call and not kept, so a changed rule shows in the next
  // body without any reload.
  auto setting = MXTEarthwork::GetEarthworkCalcSetting(GetElementRecord().get());
  return MXTEarthwork::ReadCalcMethodFlag(setting.get(), MXTEarthwork::SlopeSwitchField(Kind()));
}

bool TMXTEarthEDO::GetWorkingFaceCalcMethod() const {
  auto setting = MXTEarthwork::GetEarthworkCalcSetting(GetElementRecord().get());
  return MXTEarthwork::ReadCalcMethodFlag(setting.get(),
                                          MXTEarthwork::WorkingFaceSwitchField(Kind()));
}

double TMXTEarthEDO::ReadDepth(IPropValues* propValues) const {
  if (!propValues) return 0;
  // Without a stored depth it is the distance from the ground to the bottom, the ground elevation
  // first being scaled by 1000 to the bottom's unit. A ground of 0.3 and a bottom of -2000 give
  // |300 + 2000| = 2300. FBottomElev must be set before the call, which is why the LoadProps
  // methods read the depth last.
  if (!propValues->HasField("Depth") || propValues->IsNull("Depth")) {
    double ground = 0;
    auto record = GetElementRecord();
    // With no ground elevation either, the depth becomes 0, which CheckOwnParent reports as
    // invalid.
    if (!MXTModelDBUtils::GetGroundElevation(record.get(), ground)) return 0;
    return std::fabs(ground * 1000 - FBottomElev);
  }
  return propValues->GetStoredInteger("Depth");
}

bool TMXTEarthEDO::CanEdit() const {
  return EarthworkOpenForChange(*this);
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTEarthEDO::GetOutline2d() const {
  const int type = GetElementTypeID();
  TMXTShape* shape = GetShape();
  const auto* outline = OutlineOf(shape);
  // 40 and 42 are the type numbers under which mass excavation and pit are registered. Trenches
  // and outlines with several polygons keep the base outline, since the correction below handles a
  // single polygon.
  if ((type != 40 && type != 42) || !shape || !shape->IsValid() || !outline ||
      outline->GetCount() != 1)
    return TMXTCustomModelEdo::GetOutline2d();
  std::vector<int> map;
  geom::THVNPolygon2d p = MXTEarthwork::WorkingFacePolygon(*this, false, nullptr, 0, map);
  const auto offsets =
      MXTEarthwork::SlopeOffsets(*this, p, map, false, GetTopElev() - GetBottomElev());
  geom::THVNPolygon2d corrected;
  std::vector<double> distances;
  // The outline shown is the grown bottom after the same correction that FlatPolygonBody uses for
  // its second try. A status above 1 means there is no usable correction, and the base outline is
  // taken.
  if (geom::THVNOffsetFunc2d::GetOffsetBottomPoly(p, offsets, corrected, distances) > 1)
    return TMXTCustomModelEdo::GetOutline2d();
  return Holding(corrected);
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTEarthEDO::GetCalcOutline2d() const {
  // No outline, a new element or an invalid bottom all end in the one default polygon, so the
  // caller gets a list with one item in each case.
  if (!HasOutline(GetShape()) || IsNewEDO() || !MXTShapeFunc::IsValidPolygon(EarthBottomPolygon()))
    return OneEmptyPolygon();
  geom::THVNPolygon2d top;
  MXTEarthwork::TopOutline(*this, top);
  return Holding(top);
}

void TMXTEarthEDO::CalcBox() {
  TMXTShape* shape = GetShape();
  // Without an outline the box keeps whatever it held before; an outline that is there but invalid
  // leads to the fixed box instead.
  if (!HasOutline(shape)) return;
  if (!shape->IsValid() || !MXTShapeFunc::IsValidPolygon(EarthBottomPolygon())) {
    PlaceholderBox(*this, 1000);
    return;
  }
  // The box takes its plan extent from the top outline, where slopes have moved the walls
  // outwards, so it also covers the smaller bottom.
  geom::THVNPolygon2d top;
  MXTEarthwork::TopOutline(*this, top);
  const geom::THVNBox2d plan = top.Box();
  AssignBox({plan.X1, plan.Y1, GetBottomElev(), plan.X2, plan.Y2, GetTopElev()});
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTEarthEDO::Build3DBody(bool forCalc, double) {
  bool dropped = false;
  auto body = MXTEarthwork::BuildBody(*this, forCalc, dropped);
  // Kept on the element because the returned body does not show whether slopes were lost;
  // CheckOwnParent relies on it after building.
  FSlopeDropped = dropped;
  return body;
}

bool TMXTEarthEDO::CheckOwnParent(TMXTCheckEDOErrList* errors) {
  bool ok = true;
  // The depth and the sloped bottom are both tested even if the first fails, so one pass can
  // report both problems. The expensive body is built only when neither found anything.
  if (FDepth <= kTol) {
    MXTEDOCommon::AddEDOError(errors, kMsgEarthDepthInvalid, this);
    ok = false;
  }
  const int sloped = MXTEarthwork::CheckSlopedBottom(*this);
  if (sloped != 0) {
    if (sloped == 1) MXTEDOCommon::AddEDOError(errors, kMsgEarthBottomAboveTop, this);
    ok = false;
  }
  // The drawing's body (slopes always on) tells whether the slopes can be built.
  if (ok) {
    // The body itself is discarded; the call is made for its side effect on FSlopeDropped.
    Build3DBody(false, 0);
    if (FSlopeDropped) {
      MXTEDOCommon::AddEDOError(errors, kMsgEarthSlopeDropped, this);
      ok = false;
    }
  }
  return ok;
}

bool TMXTEarthEDO::GetOwnRelation(TMXTElementDrawObj& other) {
  return LiesExactlyOn(*this, other) && MXTEDOValidation::CommonRelation(*this, other);
}

bool TMXTEarthEDO::CanApplySlopeFactor(double value) {
  if (value < 0) return false;
  return MXTEarthwork::CanApplySlope(*this, value, nullptr);
}

bool TMXTEarthEDO::CanApplyEdgeSlopeFactor(const std::vector<int>& edges, double value) {
  return MXTEarthwork::CanApplySlope(*this, value, &edges);
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTEarthEDO::GetTopPolygon() {
  auto outline = GetOutline2d();
  if (!outline || outline->GetCount() == 0) return outline;
  const geom::THVNPolygon2d& first = outline->GetItems(0);
  // Numbers the edges from 0, because GetWorkingFaceWidths takes an edge map and gives an empty
  // one a different meaning.
  std::vector<int> indices(static_cast<std::size_t>(first.Count()));
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<int>(i);
  std::vector<double> widths = GetWorkingFaceWidths(indices, true);
  widths.resize(indices.size(), 0);
  geom::THVNPolygon2d grown;
  std::vector<int> map;
  // The offset writes into a separate polygon because first refers into outline, which is both the
  // source here and the place of the result. On failure the polygon stays as it was.
  if (geom::THVNOffsetFunc2d::Offset(first, widths, grown, map, false, true))
    outline->GetItems(0) = grown;
  else if (std::any_of(widths.begin(), widths.end(), [](double w) { return w != 0; }))
    ReportOffsetFailure();
  return outline;
}

void TMXTEarthEDO::GetCalcPropText(const zeb::IZEBField& field, std::string& text) const {
  // Text that is already there wins. Otherwise the depth in use is shown with at most one decimal,
  // which also covers a depth derived from the ground elevation and not stored.
  if (text.empty() && base::SameText(field.Name(), "Depth"))
    text = base::FormatFloat("0.#", FDepth);
}

// ---- mass excavation ----

void TMXTExcavatedEarthEDO::AfterLoad() {
  TMXTEarthEDO::AfterLoad();
  LoadEdgeSlopeValues(*this, FSlopeFactor, FWorkingFaceWidth);
}

void TMXTExcavatedEarthEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  // What is registered are member getters and not values, so a later read asks the element for its
  // elevation or thickness at that moment.
  values->BeginRegister();
  values->RegisterGetter("Thickness", FloatGetterOf(&TMXTExcavatedEarthEDO::GetThickness), 1);
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTEarthEDO::GetTopElev), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTEarthEDO::GetBottomElev), 1);
  values->EndRegister();
}

void TMXTExcavatedEarthEDO::LoadProps(IPropValues* propValues) {
  TMXTEarthEDO::LoadProps(propValues);
  // A sloping bottom has no single height, so the lowest point of the outline on the plane serves
  // as the bottom. If the range cannot be found, FBottomElev keeps its earlier value. A flat
  // bottom is evaluated from the BottomElev property.
  if (const TMXTFaceShape* face = SlopedBottomShape()) {
    auto outline = GetOutline2d();
    double maxZ = 0, minZ = 0;
    if (outline && MXTEarthwork::GetBottomZRange(*face, *outline, maxZ, minZ)) FBottomElev = minZ;
  } else {
    EvaluateElevProp(propValues, "BottomElev", FBottomElev);
  }
  FDepth = ReadDepth(propValues);
}

void TMXTExcavatedEarthEDO::CacheProps(IPropValues* propValues) {
  TMXTEarthEDO::CacheProps(propValues);
  if (!propValues) return;
  FDepth = ReadDepth(propValues);
  CacheEdgeSlopeFactor(*this, propValues, FSlopeFactor);
  CacheEdgeWorkingFaceWidth(*this, propValues, FWorkingFaceWidth);
}

std::vector<double> TMXTExcavatedEarthEDO::GetSlopeFactors(const std::vector<int>& edgeMap,
                                                           bool forCalc) const {
  if (!MXTEarthwork::SlopesApply(*this, forCalc)) return std::vector<double>(edgeMap.size(), 0);
  // A new element uses its own factor for all edges and passes over the attributes. For a stored
  // one the rule below applies only if no edge has a factor of 0 or more: -1, -1, -1 with an
  // element factor of 0.5 becomes 0.5 throughout, while -1, 0, -1 stays.
  std::vector<double> factors = EdgeSlopeFactors(GetShape(), edgeMap, FSlopeFactor, IsNewEDO());
  // Edges that all carry a negative factor take the element's (read here, not written back).
  if (FSlopeFactor > 0 && !factors.empty() &&
      std::all_of(factors.begin(), factors.end(), [](double f) { return f < 0; }))
    std::fill(factors.begin(), factors.end(), FSlopeFactor);
  return factors;
}

std::vector<double> TMXTExcavatedEarthEDO::GetWorkingFaceWidths(const std::vector<int>& edgeMap,
                                                                bool forCalc) const {
  // An empty map asks for the element-wide width, once per edge of the bottom polygon. This answer
  // comes before the test of the slope switch and so does not depend on it.
  if (edgeMap.empty())
    return std::vector<double>(static_cast<std::size_t>(EarthBottomPolygon().Count()),
                               FWorkingFaceWidth);
  // The working face of a mass excavation goes with its slope.
  if (!MXTEarthwork::SlopesApply(*this, forCalc)) return std::vector<double>(edgeMap.size(), 0);
  std::vector<double> widths =
      EdgeWorkingFaceWidths(GetShape(), edgeMap, FWorkingFaceWidth, IsNewEDO());
  // Widths of -1 were already replaced by EdgeWorkingFaceWidths, so this concerns other negative
  // values, and only when every edge has one and the element has a slope at all.
  if (FSlopeFactor > 0 && std::all_of(widths.begin(), widths.end(), [](double w) { return w < 0; }))
    std::fill(widths.begin(), widths.end(), FWorkingFaceWidth);
  return widths;
}

void TMXTExcavatedEarthEDO::ResetSlopeFactors() {
  ResetEdgeSlopeFactors(GetShape(), GetPropValues().get(), CanEdit());
}

void TMXTExcavatedEarthEDO::SetSlopeFactor(double value) {
  SetEdgeSlopeFactor<TMXTFaceShape>(GetShape(), value, FSlopeFactor);
}

void TMXTExcavatedEarthEDO::SetSlopeAngles(const std::vector<double>& angles) {
  ApplySlopeAngles(GetShape(), GetPropValues().get(), angles, CanEdit());
}

void TMXTExcavatedEarthEDO::SetWorkingFaceWidth(bool overwriteAll, double value) {
  SetEdgeWorkingFaceWidth(GetShape(), overwriteAll, value, FWorkingFaceWidth);
}

// ---- pit ----

void TMXTPitEarthEDO::AfterLoad() {
  TMXTEarthEDO::AfterLoad();
  // Only the member is set; the factors on the point shape's edges stay as loaded. The working
  // face width follows in CacheProps.
  FSlopeFactor = EarthworkStoredFloat(GetPropValues().get(), "SlopeFactor");
}

void TMXTPitEarthEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTEarthEDO::GetTopElev), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTEarthEDO::GetBottomElev), 1);
  values->EndRegister();
}

void TMXTPitEarthEDO::LoadProps(IPropValues* propValues) {
  TMXTEarthEDO::LoadProps(propValues);
  EvaluateElevProp(propValues, "BottomElev", FBottomElev);
  FDepth = ReadDepth(propValues);
}

void TMXTPitEarthEDO::CacheProps(IPropValues* propValues) {
  TMXTEarthEDO::CacheProps(propValues);
  if (!propValues) return;
  // A pit has one working face width and no widths per edge, so a plain copy is enough, whereas
  // the slope factor also has to reach the edges.
  FWorkingFaceWidth = EarthworkStoredInt(propValues, "WorkingFaceWidth");
  CacheEdgeSlopeFactor(*this, propValues, FSlopeFactor);
}

std::vector<double> TMXTPitEarthEDO::GetSlopeFactors(const std::vector<int>& edgeMap,
                                                     bool forCalc) const {
  if (!MXTEarthwork::SlopesApply(*this, forCalc)) return std::vector<double>(edgeMap.size(), 0);
  return EdgeSlopeFactors(GetShape(), edgeMap, FSlopeFactor, false);
}

// Neither parameter is needed: one width holds for all edges, and WorkingFacePolygon has already
// checked the calculation switch before it asks.
std::vector<double> TMXTPitEarthEDO::GetWorkingFaceWidths(const std::vector<int>&, bool) const {
  return std::vector<double>(static_cast<std::size_t>(EarthBottomPolygon().Count()),
                             FWorkingFaceWidth);
}

void TMXTPitEarthEDO::ResetSlopeFactors() {
  ResetEdgeSlopeFactors(GetShape(), GetPropValues().get(), CanEdit());
}

void TMXTPitEarthEDO::SetSlopeFactor(double value) {
  // The pit's edges sit on a point shape. With a face shape the call would change neither the
  // edges nor the element's factor.
  SetEdgeSlopeFactor<TMXTPointShape>(GetShape(), value, FSlopeFactor);
}

void TMXTPitEarthEDO::SetSlopeAngles(const std::vector<double>& angles) {
  ApplySlopeAngles(GetShape(), GetPropValues().get(), angles, CanEdit());
}

// ---- trench ----

void TMXTDitchEarthEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  // The top is level along the trench, so the start, the end and the element as a whole share one
  // getter.
  for (const char* name : {"TopElev", "StartPtTopElev", "EndPtTopElev"})
    values->RegisterGetter(name, FloatGetterOf(&TMXTEarthEDO::GetTopElev), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTEarthEDO::GetBottomElev), 1);
  values->RegisterGetter("StartPtBottomElev", FloatGetterOf(&TMXTDitchEarthEDO::GetStartBottomElev),
                         1);
  values->RegisterGetter("EndPtBottomElev", FloatGetterOf(&TMXTDitchEarthEDO::GetEndBottomElev), 1);
  values->RegisterGetter("Width", FloatGetterOf(&TMXTDitchEarthEDO::GetWidth), 1);
  values->RegisterGetter("AxisOffset", FloatGetterOf(&TMXTDitchEarthEDO::GetAxisOffset), 1);
  values->EndRegister();
}

void TMXTDitchEarthEDO::LoadProps(IPropValues* propValues) {
  TMXTEarthEDO::LoadProps(propValues);
  // The order matters: the start is evaluated first, then the elevation calculator moves to the
  // line's end for the second value. Without the move both ends would be evaluated at the same
  // place.
  EvaluateElevProp(propValues, "StartPtBottomElev", FStartBottomElev);
  MoveElevCalculatorToLineEnd();
  EvaluateElevProp(propValues, "EndPtBottomElev", FEndBottomElev);
  // The deeper end counts as the bottom of the whole trench: ends at -2000 and -2500 give -2500.
  // It has to be known before ReadDepth, which may measure from it.
  FBottomElev = std::min(FStartBottomElev, FEndBottomElev);
  FDepth = ReadDepth(propValues);
}

void TMXTDitchEarthEDO::CacheProps(IPropValues* propValues) {
  TMXTEarthEDO::CacheProps(propValues);
  if (!propValues) return;
  FBottomWidth = EarthworkStoredInt(propValues, "BottomWidth");
  FLeftWorkingFaceWidth = EarthworkStoredInt(propValues, "LeftWorkingFaceWidth");
  FRightWorkingFaceWidth = EarthworkStoredInt(propValues, "RightWorkingFaceWidth");
  FLeftSlopeFactor = EarthworkStoredFloat(propValues, "LeftSlopeFactor");
  FRightSlopeFactor = EarthworkStoredFloat(propValues, "RightSlopeFactor");
  // Without a stored offset the axis runs down the middle: a bottom width of 800 gives 400. The
  // bottom width must therefore be read first.
  FAxisOffset = propValues->HasField("AxisOffset") && !propValues->IsNull("AxisOffset")
                    ? propValues->GetStoredFloat("AxisOffset")
                    : FBottomWidth / 2.0;
}

geom::THVNPolygon2d TMXTDitchEarthEDO::EarthBottomPolygon() const {
  return TrenchBottom(GetShape());
}

std::vector<double> TMXTDitchEarthEDO::GetSlopeFactors(const std::vector<int>& edgeMap,
                                                       bool forCalc) const {
  return TrenchFactors(edgeMap, MXTEarthwork::SlopesApply(*this, forCalc), FRightSlopeFactor,
                       FLeftSlopeFactor);
}

std::vector<double> TMXTDitchEarthEDO::GetWorkingFaceWidths(const std::vector<int>&, bool) const {
  // The order is that of the outline's edges, right side, end, left side, end, the same as in
  // TrenchFactors. The ends get no working face.
  return {static_cast<double>(FRightWorkingFaceWidth), 0,
          static_cast<double>(FLeftWorkingFaceWidth), 0};
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTDitchEarthEDO::Build3DBody(bool forCalc,
                                                                       double hostThickness) {
  // Level ends use the shared polygon path with its fallbacks; only a bottom that falls along the
  // axis needs the trench constructor.
  if (std::fabs(FStartBottomElev - FEndBottomElev) <= kTol)
    return TMXTEarthEDO::Build3DBody(forCalc, hostThickness);
  // This path does not pass through BuildBody, which otherwise resets the flag. A value left from
  // an earlier build would make CheckOwnParent report lost slopes.
  FSlopeDropped = false;
  // The offset and the width both include the working faces. A bottom width of 800, an axis offset
  // of 400 and working faces of 300 on each side give a left offset of 700 and a total width of
  // 1400.
  return TrenchSolid(GetShape(), FStartBottomElev, FEndBottomElev, GetTopElev(),
                     FLeftWorkingFaceWidth + FAxisOffset,
                     FLeftWorkingFaceWidth + FBottomWidth + FRightWorkingFaceWidth,
                     FLeftSlopeFactor, FRightSlopeFactor);
}

bool TMXTDitchEarthEDO::CheckOwnParent(TMXTCheckEDOErrList* errors) {
  if (!TMXTEarthEDO::CheckOwnParent(errors)) return false;
  // With a falling bottom one end can rise above the top while the other lies well below it, so
  // both are compared.
  if (FStartBottomElev > GetTopElev() + kTol || FEndBottomElev > GetTopElev() + kTol) {
    MXTEDOCommon::AddEDOError(errors, kMsgEarthBottomAboveTop, this);
    return false;
  }
  return true;
}

void TMXTDitchEarthEDO::ResetSlopeFactors() {
  ResetTrenchSlopeFactors(GetPropValues().get(), CanEdit());
}

// ---- backfill base ----

bool TMXTBackfillEDO::GetSlopeCalcMethod() const {
  auto setting = MXTEarthwork::GetEarthworkCalcSetting(GetElementRecord().get());
  return MXTEarthwork::ReadCalcMethodFlag(setting.get(), MXTEarthwork::SlopeSwitchField(Kind()));
}

bool TMXTBackfillEDO::GetWorkingFaceCalcMethod() const {
  auto setting = MXTEarthwork::GetEarthworkCalcSetting(GetElementRecord().get());
  return MXTEarthwork::ReadCalcMethodFlag(setting.get(),
                                          MXTEarthwork::WorkingFaceSwitchField(Kind()));
}

bool TMXTBackfillEDO::CanEdit() const {
  return EarthworkOpenForChange(*this);
}

bool TMXTBackfillEDO::HasValidBottom() const {
  TMXTShape* shape = GetShape();
  // Outline, box, solid and check all ask this first. The trench backfill adds conditions on its
  // axis.
  return shape && shape->IsValid() && MXTShapeFunc::IsValidPolygon(EarthBottomPolygon());
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTBackfillEDO::GetOutline2d() const {
  return MXTShapeFunc::CloneWorldOutline(GetShape());
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTBackfillEDO::GetCalcOutline2d() const {
  if (!HasOutline(GetShape()) || !HasValidBottom()) return OneEmptyPolygon();
  // A new backfill is an upright prism, so its outline is the bottom polygon; otherwise the slopes
  // make the top outline the larger one.
  if (IsNewEDO()) return Holding(EarthBottomPolygon());
  geom::THVNPolygon2d top;
  MXTEarthwork::TopOutline(*this, top);
  return Holding(top);
}

void TMXTBackfillEDO::CalcBox() {
  if (!HasOutline(GetShape())) return;
  if (!HasValidBottom()) {
    PlaceholderBox(*this, 1);
    return;
  }
  double bottom = 0, top = 0;
  GetElevations(bottom, top);
  geom::THVNPolygon2d plan;
  // Follows the solid: BuildBody ignores working faces and slopes for a new element, so a box from
  // the top outline would be too large.
  if (IsNewEDO())
    plan = EarthBottomPolygon();
  else
    MXTEarthwork::TopOutline(*this, plan);
  const geom::THVNBox2d box = plan.Box();
  AssignBox({box.X1, box.Y1, bottom, box.X2, box.Y2, top});
  // A layer's box is its backfill's. Settling the backfill's box settles its layers' too (a
  // complex element's box flag is theirs), so they take the new box now rather than keep the
  // one they had before the backfill moved or changed.
  for (int i = 0; i < SubEDOCount(); ++i)
    if (TMXTElementDrawObj* sub = GetSubEDO(i); sub && sub->GetRefKind() == erk::Unit)
      sub->AssignBox(FBox);
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTBackfillEDO::Build3DBody(bool forCalc, double) {
  if (!HasValidBottom()) return EmptySolid();
  bool dropped = false;
  auto body = MXTEarthwork::BuildBody(*this, forCalc, dropped);
  FSlopeDropped = dropped;
  return body;
}

bool TMXTBackfillEDO::CheckOwnParent(TMXTCheckEDOErrList* errors) {
  // An unusable bottom yields no message here and the check passes, because there is no body whose
  // slopes could be judged.
  if (!HasValidBottom()) return true;
  Build3DBody(false, 0);
  if (!FSlopeDropped) return true;
  MXTEDOCommon::AddEDOError(errors, kMsgEarthSlopeDropped, this);
  return false;
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTBackfillEDO::GetTopPolygon() const {
  auto outline = GetOutline2d();
  if (!outline || outline->GetCount() == 0) return outline;
  // Refers into outline, so assigning the grown polygon to it below changes the result that is
  // returned.
  geom::THVNPolygon2d& first = outline->GetItems(0);
  std::vector<int> indices(static_cast<std::size_t>(first.Count()));
  std::iota(indices.begin(), indices.end(), 0);
  std::vector<double> widths = GetWorkingFaceWidths(indices, false);
  widths.resize(indices.size(), 0);
  geom::THVNPolygon2d grown;
  std::vector<int> map;
  // A failed offset is reported only if some width was not 0; in either case the outline stays as
  // it was.
  if (geom::THVNOffsetFunc2d::Offset(first, widths, grown, map, false, true))
    first = grown;
  else if (std::any_of(widths.begin(), widths.end(), [](double w) { return w != 0; }))
    ReportOffsetFailure();
  return outline;
}

bool TMXTBackfillEDO::GetOwnRelation(TMXTElementDrawObj& other) {
  return LiesExactlyOn(*this, other);
}

bool TMXTBackfillEDO::CanApplySlopeFactor(double value) {
  if (value < 0) return false;
  return MXTEarthwork::CanApplySlope(*this, value, nullptr);
}

bool TMXTBackfillEDO::CanApplyEdgeSlopeFactor(const std::vector<int>& edges, double value) {
  return MXTEarthwork::CanApplySlope(*this, value, &edges);
}

// ---- mass-excavation backfill ----

void TMXTExcavateEarthBackfillEDO::AfterLoad() {
  TMXTBackfillEDO::AfterLoad();
  LoadEdgeSlopeValues(*this, FSlopeFactor, FWorkingFaceWidth);
}

void TMXTExcavateEarthBackfillEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTExcavateEarthBackfillEDO::GetTopElev), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTExcavateEarthBackfillEDO::GetBottomElev),
                         1);
  values->RegisterGetter("Thickness", FloatGetterOf(&TMXTExcavateEarthBackfillEDO::GetThickness),
                         1);
  values->EndRegister();
}

void TMXTExcavateEarthBackfillEDO::LoadProps(IPropValues* propValues) {
  TMXTBackfillEDO::LoadProps(propValues);
  if (const TMXTFaceShape* face = SlopedBottomShape()) {
    auto outline = GetOutline2d();
    double maxZ = 0, minZ = 0;
    if (outline && MXTEarthwork::GetBottomZRange(*face, *outline, maxZ, minZ)) FBottomElev = minZ;
  } else {
    EvaluateElevProp(propValues, "BottomElev", FBottomElev);
  }
  // The copy is renewed at the end of both LoadProps and CacheProps, after the last change to
  // FBottomElev in each, so the two agree between calls.
  FCachedBottom = FBottomElev;
}

void TMXTExcavateEarthBackfillEDO::CacheProps(IPropValues* propValues) {
  TMXTBackfillEDO::CacheProps(propValues);
  if (!propValues) return;
  FDepth = EarthworkStoredInt(propValues, "Depth");
  CacheEdgeSlopeFactor(*this, propValues, FSlopeFactor);
  CacheEdgeWorkingFaceWidth(*this, propValues, FWorkingFaceWidth);
  FCachedBottom = FBottomElev;
}

bool TMXTExcavateEarthBackfillEDO::CheckOwnParent(TMXTCheckEDOErrList* errors) {
  // A sloped bottom that breaks through the top ends the check before the body is built, so no
  // second message about lost slopes follows.
  const int sloped = MXTEarthwork::CheckSlopedBottom(*this);
  if (sloped == 1) MXTEDOCommon::AddEDOError(errors, kMsgEarthBottomAboveTop, this);
  if (sloped != 0) return false;
  return TMXTBackfillEDO::CheckOwnParent(errors);
}

geom::THVNPolygon2d TMXTExcavateEarthBackfillEDO::EarthBottomPolygon() const {
  return EarthworkFirstPolygon(GetShape());
}

std::vector<double> TMXTExcavateEarthBackfillEDO::GetSlopeFactors(const std::vector<int>& edgeMap,
                                                                  bool forCalc) const {
  if (!MXTEarthwork::SlopesApply(*this, forCalc)) return std::vector<double>(edgeMap.size(), 0);
  return EdgeSlopeFactors(GetShape(), edgeMap, FSlopeFactor, false);
}

std::vector<double> TMXTExcavateEarthBackfillEDO::GetWorkingFaceWidths(
    const std::vector<int>& edgeMap, bool forCalc) const {
  // Here the empty map is answered with one width per edge of the whole outline, while the mass
  // excavation counts just its first polygon.
  if (edgeMap.empty())
    return std::vector<double>(static_cast<std::size_t>(OutlineEdgeCount(GetShape())),
                               FWorkingFaceWidth);
  // A calculated body needs both switches for its working face: WorkingFacePolygon asks the one
  // for working faces and this line the one for slopes. The drawing passes both.
  if (!MXTEarthwork::SlopesApply(*this, forCalc)) return std::vector<double>(edgeMap.size(), 0);
  return EdgeWorkingFaceWidths(GetShape(), edgeMap, FWorkingFaceWidth, false);
}

void TMXTExcavateEarthBackfillEDO::ResetSlopeFactors() {
  ResetEdgeSlopeFactors(GetShape(), GetPropValues().get(), CanEdit());
}

void TMXTExcavateEarthBackfillEDO::SetSlopeFactor(double value) {
  SetEdgeSlopeFactor<TMXTFaceShape>(GetShape(), value, FSlopeFactor);
}

void TMXTExcavateEarthBackfillEDO::SetSlopeAngles(const std::vector<double>& angles) {
  ApplySlopeAngles(GetShape(), GetPropValues().get(), angles, CanEdit());
}

void TMXTExcavateEarthBackfillEDO::SetWorkingFaceWidth(bool overwriteAll, double value) {
  SetEdgeWorkingFaceWidth(GetShape(), overwriteAll, value, FWorkingFaceWidth);
}

// ---- pit backfill ----

void TMXTPitEarthBackfillEDO::AfterLoad() {
  TMXTBackfillEDO::AfterLoad();
  FSlopeFactor = EarthworkStoredFloat(GetPropValues().get(), "SlopeFactor");
}

void TMXTPitEarthBackfillEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTPitEarthBackfillEDO::GetTopElev), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTPitEarthBackfillEDO::GetBottomElev), 1);
  values->EndRegister();
}

void TMXTPitEarthBackfillEDO::LoadProps(IPropValues* propValues) {
  TMXTBackfillEDO::LoadProps(propValues);
  EvaluateElevProp(propValues, "BottomElev", FBottomElev);
  FCachedBottom = FBottomElev;
}

void TMXTPitEarthBackfillEDO::CacheProps(IPropValues* propValues) {
  TMXTBackfillEDO::CacheProps(propValues);
  if (!propValues) return;
  FDepth = EarthworkStoredInt(propValues, "Depth");
  CacheEdgeSlopeFactor(*this, propValues, FSlopeFactor);
  FWorkingFaceWidth = EarthworkStoredInt(propValues, "WorkingFaceWidth");
  FCachedBottom = FBottomElev;
}

geom::THVNPolygon2d TMXTPitEarthBackfillEDO::EarthBottomPolygon() const {
  return EarthworkFirstPolygon(GetShape());
}

std::vector<double> TMXTPitEarthBackfillEDO::GetSlopeFactors(const std::vector<int>& edgeMap,
                                                             bool forCalc) const {
  std::vector<double> factors(edgeMap.size(), 0);
  if (!MXTEarthwork::SlopesApply(*this, forCalc)) return factors;
  const bool isNew = IsNewEDO();
  for (std::size_t i = 0; i < edgeMap.size(); ++i) {
    // An edge without an attribute stays at 0 instead of taking the element's factor, unlike in
    // EdgeSlopeFactors. For a new backfill the attribute merely has to exist, and the value comes
    // from the element.
    auto* attr = SlopeAttr(GetShape(), edgeMap[i]);
    if (attr) factors[i] = isNew ? FSlopeFactor : attr->GetSlopeFactor();
  }
  return factors;
}

std::vector<double> TMXTPitEarthBackfillEDO::GetWorkingFaceWidths(const std::vector<int>&,
                                                                  bool) const {
  // Tied directly to the slope switch, whatever the purpose of the body: with slopes switched off,
  // the width is 0 for the drawing too.
  return std::vector<double>(static_cast<std::size_t>(EarthBottomPolygon().Count()),
                             GetSlopeCalcMethod() ? FWorkingFaceWidth : 0);
}

void TMXTPitEarthBackfillEDO::ResetSlopeFactors() {
  ResetEdgeSlopeFactors(GetShape(), GetPropValues().get(), CanEdit());
}

void TMXTPitEarthBackfillEDO::SetSlopeFactor(double value) {
  SetEdgeSlopeFactor<TMXTPointShape>(GetShape(), value, FSlopeFactor);
}

void TMXTPitEarthBackfillEDO::SetSlopeAngles(const std::vector<double>& angles) {
  ApplySlopeAngles(GetShape(), GetPropValues().get(), angles, CanEdit());
}

// ---- trench backfill ----

void TMXTDitchEarthBackfillEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  for (const char* name : {"StartPtTopElev", "EndPtTopElev", "TopElev"})
    values->RegisterGetter(name, FloatGetterOf(&TMXTDitchEarthBackfillEDO::GetTopElev), 1);
  values->RegisterGetter("StartPtBottomElev",
                         FloatGetterOf(&TMXTDitchEarthBackfillEDO::GetStartBottomElev), 1);
  values->RegisterGetter("EndPtBottomElev",
                         FloatGetterOf(&TMXTDitchEarthBackfillEDO::GetEndBottomElev), 1);
  values->RegisterGetter("Width", FloatGetterOf(&TMXTDitchEarthBackfillEDO::GetWidth), 1);
  values->RegisterGetter("AxisOffset", FloatGetterOf(&TMXTDitchEarthBackfillEDO::GetAxisOffset), 1);
  values->RegisterGetter("BottomElev",
                         FloatGetterOf(&TMXTDitchEarthBackfillEDO::GetStartBottomElev), 1);
  values->EndRegister();
}

// The lower end is the bottom and the depth is counted up from it. Ends at -2000 and -2500 with a
// depth of 1000 give a bottom of -2500 and a top of -1500.
void TMXTDitchEarthBackfillEDO::GetElevations(double& bottom, double& top) const {
  bottom = std::min(FStartBottomElev, FEndBottomElev);
  top = bottom + FDepth;
}

void TMXTDitchEarthBackfillEDO::LoadProps(IPropValues* propValues) {
  TMXTBackfillEDO::LoadProps(propValues);
  EvaluateElevProp(propValues, "StartPtBottomElev", FStartBottomElev);
  // Has to stand between the two evaluations, so that the second one is made at the end of the
  // line and not at its start.
  MoveElevCalculatorToLineEnd();
  EvaluateElevProp(propValues, "EndPtBottomElev", FEndBottomElev);
  // Writes straight into both members, using the depth the element holds at this moment.
  // CacheProps repeats it once the stored depth has been read.
  GetElevations(FCachedBottom, FTopElev);
}

void TMXTDitchEarthBackfillEDO::CacheProps(IPropValues* propValues) {
  TMXTBackfillEDO::CacheProps(propValues);
  if (!propValues) return;
  FBottomWidth = EarthworkStoredInt(propValues, "BottomWidth");
  FDepth = EarthworkStoredInt(propValues, "Depth");
  // Placed after the depth is read, because the top is the bottom plus that depth; any earlier and
  // it would be one change behind.
  GetElevations(FCachedBottom, FTopElev);
  FLeftSlopeFactor = EarthworkStoredFloat(propValues, "LeftSlopeFactor");
  FRightSlopeFactor = EarthworkStoredFloat(propValues, "RightSlopeFactor");
  FLeftWorkingFaceWidth = EarthworkStoredInt(propValues, "LeftWorkingFaceWidth");
  FRightWorkingFaceWidth = EarthworkStoredInt(propValues, "RightWorkingFaceWidth");
  FAxisOffset = propValues->HasField("AxisOffset") && !propValues->IsNull("AxisOffset")
                    ? propValues->GetStoredFloat("AxisOffset")
                    : FBottomWidth / 2;
}

geom::THVNPolygon2d TMXTDitchEarthBackfillEDO::EarthBottomPolygon() const {
  return TrenchBottom(GetShape());
}

bool TMXTDitchEarthBackfillEDO::HasValidBottom() const {
  auto* line = dynamic_cast<TMXTLineShape*>(GetShape());
  // An axis no longer than 2 counts as having no bottom, and the backfill then gets an empty
  // solid. The line is tested before its length is asked for, so a shape without a line simply
  // fails the test.
  return TMXTBackfillEDO::HasValidBottom() && line && line->GetLine() &&
         line->GetLine()->Seg().Length() > 2;
}

std::vector<double> TMXTDitchEarthBackfillEDO::GetSlopeFactors(const std::vector<int>& edgeMap,
                                                               bool forCalc) const {
  return TrenchFactors(edgeMap, MXTEarthwork::SlopesApply(*this, forCalc), FRightSlopeFactor,
                       FLeftSlopeFactor);
}

std::vector<double> TMXTDitchEarthBackfillEDO::GetWorkingFaceWidths(const std::vector<int>&,
                                                                    bool) const {
  // The switch is asked directly and not through WorkingFacesApply, so it holds for the drawing as
  // well as for the calculation.
  if (!GetWorkingFaceCalcMethod()) return {0, 0, 0, 0};
  return {FRightWorkingFaceWidth, 0, FLeftWorkingFaceWidth, 0};
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTDitchEarthBackfillEDO::Build3DBody(
    bool forCalc, double hostThickness) {
  // An invalid bottom is sent to the base as well, which answers with an empty solid; the trench
  // constructor is thus reached only with a usable axis.
  if (std::fabs(FStartBottomElev - FEndBottomElev) <= kTol || !HasValidBottom())
    return TMXTBackfillEDO::Build3DBody(forCalc, hostThickness);
  FSlopeDropped = false;
  return TrenchSolid(GetShape(), FStartBottomElev, FEndBottomElev, FTopElev,
                     FAxisOffset + FLeftWorkingFaceWidth,
                     FBottomWidth + FLeftWorkingFaceWidth + FRightWorkingFaceWidth,
                     FLeftSlopeFactor, FRightSlopeFactor);
}

void TMXTDitchEarthBackfillEDO::ResetSlopeFactors() {
  ResetTrenchSlopeFactors(GetPropValues().get(), CanEdit());
}

bool TMXTDitchEarthBackfillEDO::CheckOwnParent(TMXTCheckEDOErrList* errors) {
  if (!TMXTBackfillEDO::CheckOwnParent(errors)) return false;
  // The top is measured from the lower end, so the higher end lies above it as soon as the fall
  // along the axis exceeds the depth. With ends at -2500 and -2000 and a depth of 300, the top is
  // -2200 and the check fails.
  if (FStartBottomElev > FTopElev + kTol || FEndBottomElev > FTopElev + kTol) {
    MXTEDOCommon::AddEDOError(errors, kMsgEarthBottomAboveTop, this);
    return false;
  }
  return true;
}

// ---- room backfill ----

void TMXTRoomBackfillEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTRoomBackfillEDO::GetBottomElev), 1);
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTRoomBackfillEDO::GetTopElev), 1);
  values->RegisterGetter("Thickness", FloatGetterOf(&TMXTRoomBackfillEDO::GetThickness), 1);
  values->EndRegister();
}

void TMXTRoomBackfillEDO::LoadProps(IPropValues* propValues) {
  TMXTCustomModelEdo::LoadProps(propValues);
  EvaluateElevProp(propValues, "TopElev", FTopElev);
}

void TMXTRoomBackfillEDO::CacheProps(IPropValues* propValues) {
  TMXTCustomModelEdo::CacheProps(propValues);
  // The helper accepts a null bag and returns 0, so no early return is needed here.
  FThickness = EarthworkStoredInt(propValues, "Thickness");
}

void TMXTRoomBackfillEDO::CalcBox() {
  auto outline = GetOutline2d();
  // Without an outline the previous box is kept.
  if (!outline || outline->GetCount() == 0) return;
  const geom::THVNBox2d plan = outline->Box();
  AssignBox({plan.X1, plan.Y1, GetBottomElev(), plan.X2, plan.Y2, FTopElev});
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTRoomBackfillEDO::Build3DBody(bool forCalc, double) {
  auto outline = GetOutline2d();
  if (!MXTShapeFunc::IsValidMultiPolygon(outline.get())) return EmptySolid();
  // The whole outline goes into one upright prism. Room backfill knows no working faces and no
  // slopes, so it does without BuildBody.
  return OwnSolid(geom::MakePrism(*outline, GetBottomElev(), FThickness, forCalc));
}

// ---- backfill units ----

namespace MXTEarthwork {

void GetBackfillUnitElevations(const TMXTBackfillEDO& backfill, const TMXTElementDrawObj* unit,
                               double& bottom, double& top, double thickness) {
  // Starts with the range of the whole backfill. Each early return below leaves that range in
  // place, so a unit whose rows or tables cannot be reached is treated as filling the backfill
  // completely.
  backfill.GetElevations(bottom, top);
  if (!unit) return;
  auto unitRow = unit->GetElementRecord();
  auto backfillRow = backfill.GetElementRecord();
  if (!unitRow || !backfillRow) return;
  // The layers' thicknesses lie beside the unit's own rows.
  auto unitRows = unit->GetEDORecord() ? unit->GetEDORecord() : unitRow;
  auto unitDb = unitRows->Table() ? unitRows->Table()->Database() : nullptr;
  std::string name = backfill.GetUnitGeoTableName();
  // The table name may carry blanks at both ends. For a name of blanks alone, find_first_not_of
  // returns npos and everything is erased; npos + 1 then wraps to 0, so the second erase works on
  // the empty string without error.
  name.erase(0, name.find_first_not_of(' '));
  name.erase(name.find_last_not_of(' ') + 1);
  auto geo = unitDb ? unitDb->TableByName(name) : nullptr;
  auto model = backfillRow->Table() ? backfillRow->Table()->Model() : nullptr;
  auto elements = model ? model->FindTable("Business", "Element") : nullptr;
  if (!geo || !elements || !geo->HasField("ElementID")) return;
  // The parent is taken from the unit's row, and all units sharing it form the pile of layers.
  const std::int32_t parent = unitRow->GetAsInteger("ElementPID");
  const std::int32_t own = unitRow->ID();
  // The parent's rows through the engine's filter, which goes straight to them, rather than a
  // test of every element row: each unit of every backfill asks while a model loads.
  auto children = elements->Select("ElementPID = " + std::to_string(parent));
  std::vector<std::shared_ptr<zeb::IZEBRecord>> rows;
  for (int i = 0; i < children->Count(); ++i) {
    auto row = children->Item(i);
    if (!row->GetAsBoolean("UnitFlag")) continue;
    // A row that points to a parameter row marked IsParam is not part of the pile; counting it
    // would push the layers above it too high.
    if (row->HasField("ElementParamPID") && !row->IsNull("ElementParamPID")) {
      auto param = row->Ref("~ElementParamPID");
      if (param && param->HasField("IsParam") && param->GetAsBoolean("IsParam")) continue;
    }
    rows.push_back(std::move(row));
  }
  // The last row is the lowest layer; a layer lies on the layers whose rows follow it.
  for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i) {
    const auto& row = rows[i];
    auto layer = geo->Locate("ElementID", base::Variant(row->ID()));
    // A row without an entry in the geometry table takes up no height and is passed over.
    if (!layer) continue;
    // The unit's own layer uses the thickness given by the caller and not the one in the table;
    // the layers below it are read from the table.
    if (row->ID() == own) {
      top = bottom + thickness;
      return;
    }
    // Say the rows from first to last hold depths of 300, 500 and 200 over a bottom of -2000. For
    // the middle unit the loop adds 200 and reaches -1800, then finds its own row and, with a
    // thickness of 500, sets the top to -1300.
    bottom += layer->GetAsFloat("Depth");
  }
}

}  // namespace MXTEarthwork

TMXTBackfillEDO* TMXTEarthBackfillUnitEDO::GetBackfill() const {
  // Null when there is no parent or the parent is of another kind, so each caller has an answer
  // ready for that case.
  return dynamic_cast<TMXTBackfillEDO*>(GetParentEDO());
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTEarthBackfillUnitEDO::GetOutline2d() const {
  TMXTBackfillEDO* backfill = GetBackfill();
  return backfill ? backfill->GetOutline2d() : OneEmptyPolygon();
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTEarthBackfillUnitEDO::GetCalcOutline2d() const {
  TMXTBackfillEDO* backfill = GetBackfill();
  return backfill ? backfill->GetCalcOutline2d() : OneEmptyPolygon();
}

void TMXTEarthBackfillUnitEDO::CalcBox() {
  TMXTBackfillEDO* backfill = GetBackfill();
  // A layer takes the box of the whole backfill and not just its slice, matching what the
  // backfill's CalcBox assigns to its units.
  AssignBox(backfill ? backfill->GetBox() : TMXTBox3d{-1, -1, -1, 1, 1, 1});
}

void TMXTEarthBackfillUnitEDO::LoadProps(IPropValues* propValues) {
  TMXTCustomModelEdo::LoadProps(propValues);
  // Settles depth and elevations right at loading, so they are set before a separate caching pass
  // runs.
  CacheProps(propValues);
}

void TMXTEarthBackfillUnitEDO::CacheProps(IPropValues* propValues) {
  TMXTCustomModelEdo::CacheProps(propValues);
  // The depth comes first because it is handed on as the layer's thickness in the call below.
  FDepth = EarthworkStoredInt(propValues, "Depth");
  if (TMXTBackfillEDO* backfill = GetBackfill())
    MXTEarthwork::GetBackfillUnitElevations(*backfill, this, FBottomElev, FTopElev, FDepth);
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTEarthBackfillUnitEDO::Build3DBody(bool forCalc,
                                                                              double) {
  TMXTBackfillEDO* backfill = GetBackfill();
  if (!backfill || !backfill->HasValidBottom()) return EmptySolid();
  // Worked out again for each build, since a change to a lower layer or to the backfill shifts
  // this layer without touching its own properties.
  MXTEarthwork::GetBackfillUnitElevations(*backfill, this, FBottomElev, FTopElev, FDepth);
  if (IsNewEDO())
    return OwnSolid(geom::MakePrism(backfill->EarthBottomPolygon(), FBottomElev,
                                    FTopElev - FBottomElev, forCalc));
  // The complete backfill is built first, slopes included, and then sliced. In this way the side
  // faces of neighbouring layers continue each other.
  auto body = backfill->Build3DBody(forCalc, 0);
  if (!body) return EmptySolid();
  double backfillBottom = 0, backfillTop = 0;
  backfill->GetElevations(backfillBottom, backfillTop);
  geom::THVNPolyhedron3d below, above;
  // The lowest layer starts exactly at the backfill's bottom, as nothing was added to that value,
  // so an exact comparison works. A cut there would only touch the bottom face.
  if (FBottomElev != backfillBottom) {
    if (!body->Cut(geom::THVNPlane3d({0, 0, FBottomElev}, {0, 0, 1}, kTol, kTol), kCutTol, below,
                   above))
      return EmptySolid();
    *body = std::move(above);
  }
  // The first cut kept the part above the layer's bottom, and this one keeps the part below its
  // top. For a layer from -1800 to -1300 in a backfill from -2000, what remains is just that
  // stretch.
  if (!body->Cut(geom::THVNPlane3d({0, 0, FTopElev}, {0, 0, 1}, kTol, kTol), kCutTol, below, above))
    return EmptySolid();
  *body = std::move(below);
  return body;
}

void TMXTExcavatedEarthBackfillUnitEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTEarthBackfillUnitEDO::GetTopElev), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTEarthBackfillUnitEDO::GetBottomElev), 1);
  values->RegisterGetter("Thickness", FloatGetterOf(&TMXTEarthBackfillUnitEDO::GetThickness), 1);
  values->EndRegister();
}

void TMXTPitEarthBackfillUnitEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTEarthBackfillUnitEDO::GetTopElev), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTEarthBackfillUnitEDO::GetBottomElev), 1);
  values->EndRegister();
}

// Computed on each read and not taken from FTopElev, so the value follows changes in the layers
// below. Without a backfill it is 0.
double TMXTDitchEarthBackfillUnitEDO::GetLayerTop() const {
  double bottom = 0, top = 0;
  if (TMXTBackfillEDO* backfill = GetBackfill())
    MXTEarthwork::GetBackfillUnitElevations(*backfill, this, bottom, top, FDepth);
  return top;
}

double TMXTDitchEarthBackfillUnitEDO::GetLayerBottom() const {
  double bottom = 0, top = 0;
  if (TMXTBackfillEDO* backfill = GetBackfill())
    MXTEarthwork::GetBackfillUnitElevations(*backfill, this, bottom, top, FDepth);
  return bottom;
}

double TMXTDitchEarthBackfillUnitEDO::GetBackfillWidth() const {
  // The width belongs to the trench backfill; a parent of another kind has none to give, and the
  // layer reports 0.
  auto* backfill = dynamic_cast<TMXTDitchEarthBackfillEDO*>(GetBackfill());
  return backfill ? backfill->GetWidth() : 0;
}

double TMXTDitchEarthBackfillUnitEDO::GetBackfillAxisOffset() const {
  auto* backfill = dynamic_cast<TMXTDitchEarthBackfillEDO*>(GetBackfill());
  return backfill ? backfill->GetAxisOffset() : 0;
}

void TMXTDitchEarthBackfillUnitEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  // A layer is bounded by level planes, so its start, its end and the whole layer have the same
  // top, and likewise the same bottom.
  for (const char* name : {"TopElev", "StartPtTopElev", "EndPtTopElev"})
    values->RegisterGetter(name, FloatGetterOf(&TMXTDitchEarthBackfillUnitEDO::GetLayerTop), 1);
  for (const char* name : {"BottomElev", "StartPtBottomElev", "EndPtBottomElev"})
    values->RegisterGetter(name, FloatGetterOf(&TMXTDitchEarthBackfillUnitEDO::GetLayerBottom), 1);
  values->RegisterGetter("Width", FloatGetterOf(&TMXTDitchEarthBackfillUnitEDO::GetBackfillWidth),
                         1);
  values->RegisterGetter("AxisOffset",
                         FloatGetterOf(&TMXTDitchEarthBackfillUnitEDO::GetBackfillAxisOffset), 1);
  values->EndRegister();
}

namespace MXTEarthwork {

void RegisterEarthworkClasses() {
  using MXTElementDrawObj::EDOClassOf;
  using MXTElementDrawObj::RegisterEDOClass;
  // The numbers tie stored elements to their classes. TMXTEarthEDO::GetOutline2d compares with 40
  // and 42 directly, so changing either one here means changing it there too.
  RegisterEDOClass(EDOClassOf<TMXTExcavatedEarthEDO>("TMXTExcavatedEarthEDO"), 40);
  RegisterEDOClass(EDOClassOf<TMXTDitchEarthEDO>("TMXTDitchEarthEDO"), 41);
  RegisterEDOClass(EDOClassOf<TMXTPitEarthEDO>("TMXTPitEarthEDO"), 42);
  RegisterEDOClass(EDOClassOf<TMXTExcavateEarthBackfillEDO>("TMXTExcavateEarthBackfillEDO"), 43);
  RegisterEDOClass(EDOClassOf<TMXTDitchEarthBackfillEDO>("TMXTDitchEarthBackfillEDO"), 44);
  RegisterEDOClass(EDOClassOf<TMXTPitEarthBackfillEDO>("TMXTPitEarthBackfillEDO"), 45);
  RegisterEDOClass(EDOClassOf<TMXTRoomBackfillEDO>("TMXTRoomBackfillEDO"), 46);
  RegisterEDOClass(
      EDOClassOf<TMXTExcavatedEarthBackfillUnitEDO>("TMXTExcavatedEarthBackfillUnitEDO"), 87);
  RegisterEDOClass(EDOClassOf<TMXTDitchEarthBackfillUnitEDO>("TMXTDitchEarthBackfillUnitEDO"), 88);
  RegisterEDOClass(EDOClassOf<TMXTPitEarthBackfillUnitEDO>("TMXTPitEarthBackfillUnitEDO"), 89);
}

}  // namespace MXTEarthwork

}  // namespace mxt
