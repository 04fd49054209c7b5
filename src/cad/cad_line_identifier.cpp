/*
 * Builds line-shaped elements from pairs of parallel CAD lines. A run cleans up the lines of the
 * chosen layers, takes a snapshot of them, gathers for each free and long enough line a group of
 * parallel partners, and adds the refined groups to one result. From that result labels are
 * assigned, elements are created, and their ends are joined and fitted. Tags on the CAD objects
 * carry state between steps: a line that is no longer free takes no part in later groups. The
 * snapshot and the column shapes hold raw pointers into the drawing and the floor, so both are
 * dropped before Identify returns.
 */
#include "cad/cad_line_identifier.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "base/str_utils.h"
#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_layers.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/intersect.h"
#include "geom/offset.h"
#include "geom/plane_common.h"
#include "geom/position.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/edo_validation.h"
#include "model/core/element_draw_obj.h"
#include "model/core/selection_set.h"
#include "model/elements/assit_axis.h"
#include "model/elements/axis_grid_element.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/draw_operations.h"
#include "model/elements/element_split.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"

namespace mxt {

using geom::Hvncommon2d;
using geom::THVNCustomLine2d;
using geom::THVNPositionFunc2d;
using geom::THVNVector2d;

namespace {

// Columns stand some metres apart: a cell holds a few of them.
constexpr double kColumnGridCell = 2000;
// Added to a tolerance when the column grids pick the candidates of a test: they may offer
// more than the test takes, never less.
constexpr double kColumnGridMargin = 1;

// Null stands for a missing curve, a straight line and an arc that fails IsValidateArc, so callers
// treat such an arc as a line. The static_cast relies on the IsArc test before it.
const geom::THVNArc2d* LineIdentTrueArc(const THVNCustomLine2d* curve) {
  if (curve == nullptr || !curve->IsArc()) return nullptr;
  const auto* arc = static_cast<const geom::THVNArc2d*>(curve);
  return arc->IsValidateArc() ? arc : nullptr;
}

// Two curves of one kind running side by side: lines within 1 degree, arcs concentric within
// a hundredth of the radius.
bool LineIdentParallel(const THVNCustomLine2d& a, const THVNCustomLine2d& b) {
  const geom::THVNArc2d* arcA = LineIdentTrueArc(&a);
  const geom::THVNArc2d* arcB = LineIdentTrueArc(&b);
  if ((arcA == nullptr) != (arcB == nullptr)) return false;
  // The tolerance comes from the first curve: with a radius of 5000 the centres may differ by 50.
  if (arcA != nullptr) return THVNPositionFunc2d::IsParallel(a, b, arcA->Radius() / 100);
  return Hvncommon2d::IsSameAnglePI(a.Angle(), b.Angle(), Hvncommon2d::DegreeToRadian(1));
}

geom::THVNBox2d LineIdentBox2d(TMXTElementDrawObj& edo) {
  const TMXTBox3d box = edo.GetBox();
  return {box.MinX, box.MinY, box.MaxX, box.MaxY};
}

// How far two curves on one line or circle share their stretch (0 when they do not).
double LineIdentOverlapAlong(const THVNCustomLine2d& base, const THVNCustomLine2d& other) {
  // Positions are measured along base, and the swap handles a curve that runs the other way. On a
  // base 1000 long, ends at 1500 and 800 become 800 to 1500 and share 200; ends at 1200 and 1500
  // would give -200, which is raised to 0.
  double a = THVNPositionFunc2d::LengthAtPoint(base, other.StartPt());
  double b = THVNPositionFunc2d::LengthAtPoint(base, other.EndPt());
  if (a > b) std::swap(a, b);
  return std::max(0.0, std::min(b, base.Length()) - std::max(a, 0.0));
}

}  // namespace

TMXTCADLineIdentifier::~TMXTCADLineIdentifier() = default;

// ---- the run ----

void TMXTCADLineIdentifier::Identify(bool rangeMode, const std::string& text, std::int32_t param) {
  TMXTCadIdentifier::Identify(rangeMode, text, param);
  ParseTypeIds(text);
  // The width is tested before the tolerance is added, so a tolerance alone cannot start a run: 0
  // with a tolerance of 5 stops here, while 300 goes on as 305. The negated test also stops on
  // NaN.
  double maxWidth = GetMaxWidth();
  if (!(maxWidth > 0)) return;
  maxWidth += GetWidthTolerance();
  if (rangeMode) PrepareRange(maxWidth);
  FIdentified.clear();
  // The columns hold pointers into the floor's shapes: they go with the run, however it ends.
  struct TColumnsRelease {
    // The destructor also runs when a step throws. Since release is declared before result and
    // group, it is destroyed after them, so the group's callback never outlives the state it uses.
    TMXTCADLineIdentifier& Self;
    ~TColumnsRelease() {
      Self.ClearColumnShapes();
      Self.ReleaseLabelIndex();
      Self.FRunLinesHeld = false;
      Self.FRunLines.clear();
      Self.FRunLineByID.clear();
    }
  } release{*this};
  LoadColumnShapes();
  // Must come before CollectRunLines: cleaning deletes, joins and reshapes lines, which would
  // leave the snapshot with stale pointers, curves and angles.
  PrepareLines();
  CollectRunLines();

  // The result has no marking callback; only the working group reports used lines, through
  // MarkUsed.
  const std::unique_ptr<TSpanInfos> result = CreateSpanInfos(nullptr, maxWidth);
  const std::unique_ptr<TSpanInfos> group = CreateSpanInfos(
      [this](std::int32_t edoID, std::int32_t tag) { MarkUsed(edoID, tag); }, maxWidth);
  for (TMXTCADLayer* layer : FLayers) {
    if (layer == nullptr) continue;
    for (int i = 0; i < layer->GetCount(); ++i) {
      auto* line = dynamic_cast<TMXTCADLineEDO*>(layer->GetEdo(i));
      // The tag is read afresh for each line, because groups formed earlier in this same walk may
      // have used it up.
      if (line == nullptr || line->GetTag() != cadmark::Free) continue;
      const THVNCustomLine2d* curve = line->GetLine();
      // Only the base of a group has to be at least as long as the maximum width, within the
      // tolerance. A shorter line can still join another line's group, since CollectParallelLines
      // tests no length.
      if (curve == nullptr ||
          !Hvncommon2d::GreaterEqualThan(curve->Length(), maxWidth, kSpanTolerance))
        continue;
      // The group holds copies: pairing marks CAD objects but never moves them.
      const std::unique_ptr<THVNCustomLine2d> base = curve->Clone();
      // CollectSpans clears the group first, which is what lets one group object serve every base
      // line.
      CollectSpans(*base, maxWidth, *group, layer->GetLayerType());
      if (group->Count() == 0) continue;
      RefineSpans(*group);
      result->AddAll(*group);
    }
  }
  // The snapshot is valid only while nothing but tags changes. It goes before labels are assigned
  // and elements created, and from here MarkUsed searches the drawing again.
  FRunLinesHeld = false;
  FRunLines.clear();
  FRunLineByID.clear();
  ReleaseLabelIndex();
  AssignLabels(*result);
  CreateElements(*result, text);
  JoinElementEnds(GetElementTypeSet());
  // The column shapes are still loaded at this point; they are released only when the run's scope
  // ends.
  FitToSupports();
  AfterIdentify();
  FIdentified.clear();
}

void TMXTCADLineIdentifier::PointIdentify(std::int32_t a, std::int32_t b, std::int32_t c,
                                          std::int32_t d) {
  // FIdentified is emptied once the base class has finished, just as Identify does at its end.
  TMXTCadIdentifier::PointIdentify(a, b, c, d);
  FIdentified.clear();
}

// ---- slots ----

void TMXTCADLineIdentifier::CollectRunLines() {
  FRunLines.clear();
  FRunLineByID.clear();
  for (TMXTCADLayer* layer : FLayers) {
    if (layer == nullptr) continue;
    for (int i = 0; i < layer->GetCount(); ++i) {
      auto* edo = dynamic_cast<TMXTCADLineEDO*>(layer->GetEdo(i));
      // Lines with any tag are recorded. CollectParallelLines checks the tag when it walks the
      // list, so a line used after the snapshot was taken is still left out.
      if (edo == nullptr || edo->GetLine() == nullptr) continue;
      FRunLines.push_back({edo, edo->GetLine(), layer->GetLayerType(),
                           LineIdentTrueArc(edo->GetLine()) != nullptr, edo->GetLine()->Angle()});
      // If an ID occurs twice, emplace keeps the first line, and MarkUsed then tags that one.
      FRunLineByID.emplace(edo->GetEDOID(), edo);
    }
  }
  // Set only once both collections are complete, since it switches CollectParallelLines and
  // MarkUsed over to them.
  FRunLinesHeld = true;
  // Pairing and labelling only mark label-layer objects from here until the groups are done.
  HoldLabelIndex();
}

// Adds to spans a copy of each free line of the given layer type that runs parallel to line at an
// accepted distance. The base line itself passes with distance 0 while it is free, so its group
// normally holds it too.
void TMXTCADLineIdentifier::CollectParallelLines(const THVNCustomLine2d& line, double maxWidth,
                                                 TSpanInfos& spans, std::uint8_t layerType) {
  const auto consider = [&](TMXTCADLineEDO& edo, const THVNCustomLine2d& curve) {
    if (!LineIdentParallel(curve, line)) return;
    // Across the lines: collinear pieces with a gap between them belong to the group too.
    const double d = THVNPositionFunc2d::DistanceTo(curve.StartPt(), line, true);
    if (!AcceptPartnerDistance(maxWidth, d)) return;
    // Keeps an object from entering the same group twice.
    if (spans.IndexOfEdo(edo.GetEDOID()) >= 0) return;
    TSpanInfo span;
    span.Line = curve.Clone();
    span.CadEdoID = edo.GetEDOID();
    span.LayerType = layerType;
    spans.Add(span);
  };
  if (FRunLinesHeld) {
    // The run's own walk: the same lines in the same order, without asking every object
    // again what it is.
    const bool arc = LineIdentTrueArc(&line) != nullptr;
    // The base angle is worked out once and compared with the stored angles, which rejects most
    // unsuitable lines before the distance is computed. Arcs skip the angle test; consider
    // compares their centres instead.
    const double angle = line.Angle();
    const double angleTol = Hvncommon2d::DegreeToRadian(1);
    for (const TRunLine& entry : FRunLines) {
      if (entry.LayerType != layerType || entry.Arc != arc || entry.Edo->GetTag() != cadmark::Free)
        continue;
      if (!arc && !Hvncommon2d::IsSameAnglePI(entry.Angle, angle, angleTol)) continue;
      consider(*entry.Edo, *entry.Curve);
    }
    return;
  }
  // Used when no snapshot is held. It applies the same conditions on layer type, tag and curve as
  // the walk above.
  for (TMXTCADLayer* layer : FLayers) {
    if (layer == nullptr || layer->GetLayerType() != layerType) continue;
    for (int i = 0; i < layer->GetCount(); ++i) {
      auto* edo = dynamic_cast<TMXTCADLineEDO*>(layer->GetEdo(i));
      if (edo == nullptr || edo->GetTag() != cadmark::Free || edo->GetLine() == nullptr) continue;
      consider(*edo, *edo->GetLine());
    }
  }
}

// This version reads nothing from the text: it empties the section and leaves the elevation,
// height and width as the caller set them.
void TMXTCADLineIdentifier::ParseSectionText(const std::string& /*text*/, std::string& sectionText,
                                             std::uint8_t& /*elevKind*/, std::string& /*elevText*/,
                                             double& /*height*/, double& /*width*/) {
  sectionText.clear();
}

bool TMXTCADLineIdentifier::CanJoin(TMXTElementDrawObj& a, TMXTElementDrawObj& b) {
  // Compares only the plan boxes, widened by kLineJoinReach, so it is a cheap first filter;
  // whether the lines really have to be joined is left to NeedsJoin.
  return THVNPositionFunc2d::BoxBoxPosition(LineIdentBox2d(a), LineIdentBox2d(b), kLineJoinReach) !=
         geom::TPolyPosition::Apart;
}

// Returns a copy that the caller owns and may change freely, or null when the element has no line
// shape.
std::unique_ptr<THVNCustomLine2d> TMXTCADLineIdentifier::GetJoinLine(TMXTElementDrawObj& element) {
  const THVNCustomLine2d* line = ElementLine(element);
  return line != nullptr ? line->Clone() : nullptr;
}

bool TMXTCADLineIdentifier::NeedsJoin(const THVNCustomLine2d& a, const THVNCustomLine2d& b) {
  THVNVector2d p1, p2;
  // Lines that already meet in exactly one point need no joining. Every other outcome counts as a
  // need, overlapping lines included.
  return geom::THVNIntersectFunc2d::Intersect(a, b, kSpanTolerance, p1, p2) !=
         geom::TIntersectResult::OnePoint;
}

bool TMXTCADLineIdentifier::AcceptPartnerDistance(double maxWidth, double distance) {
  // The limit itself is refused: with a maximum of 305, a distance of 304.9 is accepted and 305 is
  // not.
  return distance < maxWidth;
}

void TMXTCADLineIdentifier::PrepareLines() {
  // Overlaps are resolved on all layers before any lines are joined, so joining does not have to
  // deal with duplicates that were merged away.
  RemoveLayerLines(kSpanTolerance);
  for (TMXTCADLayer* layer : FLayers)
    if (layer != nullptr) MergeOverlappingLines(*layer);
  for (TMXTCADLayer* layer : FLayers) {
    if (layer == nullptr) continue;
    layer->JoinTouchingLines(
        true,
        [](void* self, TMXTCADLineEDO* absorbed) {
          // The joining code passes back the pointer given as its last argument. The cast must
          // name the class of that this pointer, because the type is lost on the way through
          // void*.
          static_cast<TMXTCADLineIdentifier*>(self)->Unselect(absorbed);
        },
        this);
  }
}

// ---- shared services ----

void TMXTCADLineIdentifier::ParseTypeIds(const std::string& text) {
  // For "12, 7,,12" the pieces are 12, 7, an empty one and 12: blanks around a number are trimmed
  // and the empty piece is skipped. Without a comma, substr takes the whole rest and the loop ends
  // after one round, so an empty text leaves the set empty.
  FTypeIds.clear();
  std::string_view rest = text;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string piece = base::Trim(std::string(rest.substr(0, comma)));
    if (!piece.empty()) FTypeIds.insert(base::StrToInt(piece));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
}

void TMXTCADLineIdentifier::CollectSpans(const THVNCustomLine2d& line, double maxWidth,
                                         TSpanInfos& spans, std::uint8_t layerType) {
  spans.Clear();
  CollectParallelLines(line, maxWidth, spans, layerType);
  spans.Normalize();
}

void TMXTCADLineIdentifier::MarkUsed(std::int32_t edoID, std::int32_t tag) {
  if (FEdoContainer == nullptr) return;
  // While the run walks its groups the paired lines are the run's own: found by ID at once
  // rather than by a walk through the whole drawing for every pair.
  if (FRunLinesHeld) {
    // An ID outside the snapshot falls through to the search of the whole drawing below.
    const auto it = FRunLineByID.find(edoID);
    if (it != FRunLineByID.end()) {
      it->second->SetTag(tag);
      return;
    }
  }
  if (TMXTCADElementDrawObj* edo = FEdoContainer->FindEdoByID(edoID)) edo->SetTag(tag);
}

void TMXTCADLineIdentifier::Unselect(TMXTCADElementDrawObj* object) {
  // Outside range mode the selection is left untouched.
  if (!FRangeMode || object == nullptr) return;
  if (IMXTEDOSelSetService* selection = GetSelection()) selection->Remove(object);
}

void TMXTCADLineIdentifier::LoadColumnShapes() {
  ClearColumnShapes();
  TMXTEDOContainer* container = GetEdoContainer();
  if (container == nullptr || FEdoContainer == nullptr) return;
  auto it = container->CreateIteratorByFloorAndTypes(FEdoContainer->GetFloorID(),
                                                     TMXTElementTypeSet{kLineColumnTypeID}, false);
  for (it->First(); !it->Eof(); it->Next()) {
    TMXTElementDrawObj* column = it->Current();
    if (column == nullptr || column->IsDeleted()) continue;
    auto* shape = dynamic_cast<TMXTPointShape*>(column->GetShape());
    if (shape == nullptr) continue;
    auto info = std::make_unique<TColumnShapeInfo>();
    info->Box = LineIdentBox2d(*column);
    info->EdoID = column->GetEDOID();
    info->Outline = shape->GetOutline();
    info->InsertPoint = shape->GetInsertPoint2d();
    // FitToColumns takes the outline's first polygon without checking, so a column with no outline
    // or an empty one must not get into the list.
    if (info->Outline == nullptr || info->Outline->GetCount() == 0) continue;
    info->OutlineBox = info->Outline->Box();
    FColumnShapes.push_back(std::move(info));
  }
  // Empty boxes are kept out of the area that both grids are laid over.
  geom::THVNBox2d area;
  for (const auto& column : FColumnShapes)
    if (!column->Box.IsEmpty()) area.Add(column->Box);
  FColumnGrid.Reset(area, kColumnGridCell);
  FColumnOutlineGrid.Reset(area, kColumnGridCell);
  // The grids store positions in FColumnShapes, so the list must not be reordered or shortened
  // while the grids are in use.
  for (std::size_t i = 0; i < FColumnShapes.size(); ++i) {
    FColumnGrid.Add(static_cast<int>(i), FColumnShapes[i]->Box);
    FColumnOutlineGrid.Add(static_cast<int>(i), FColumnShapes[i]->OutlineBox);
  }
}

std::vector<TCustomAxisEDO*> TMXTCADLineIdentifier::CollectAxisLines() {
  std::vector<TCustomAxisEDO*> axes;
  TMXTEDOContainer* container = GetEdoContainer();
  if (container == nullptr || FEdoContainer == nullptr) return axes;
  auto it = container->CreateIteratorByFloorAndTypes(
      FEdoContainer->GetFloorID(), TMXTElementTypeSet{kLineAxisGridTypeID, kLineAuxAxisTypeID},
      false);
  for (it->First(); !it->Eof(); it->Next()) {
    TMXTElementDrawObj* edo = it->Current();
    if (edo == nullptr || edo->IsDeleted()) continue;
    // A grid contributes its single axes and is not added itself; axes standing alone are taken
    // directly. The returned pointers still belong to the floor's elements.
    if (auto* grid = dynamic_cast<TMXTAxisGridEDO*>(edo)) {
      for (int i = 0; i < grid->GetAxisCount(); ++i)
        if (TMXTAxisEDO* axis = grid->GetAxisItem(i)) axes.push_back(axis);
    } else if (auto* axis = dynamic_cast<TCustomAxisEDO*>(edo)) {
      axes.push_back(axis);
    }
  }
  return axes;
}

// Moves the element's line onto a parallel axis that touches its body and records the shift in
// AxisOffset, so that the body keeps its place. Among several axes the one sharing the longest
// stretch with the line wins, and on a tie the first in the list.
void TMXTCADLineIdentifier::SnapAxisOffset(TMXTElementDrawObj& element,
                                           const std::vector<TCustomAxisEDO*>& axisLines) {
  const THVNCustomLine2d* line = ElementLine(element);
  if (line == nullptr) return;
  const std::unique_ptr<geom::THVNMultiPolygon2d> outline = element.GetOutline2d();
  if (!outline) return;
  const geom::THVNBox2d box = LineIdentBox2d(element);
  const TCustomAxisEDO* chosen = nullptr;
  double chosenOverlap = 0;
  double chosenDistance = 0;
  for (TCustomAxisEDO* axis : axisLines) {
    const THVNCustomLine2d* curve = axis != nullptr ? axis->GetFullCurve() : nullptr;
    if (curve == nullptr) continue;
    // The cheap box test comes first, so the angle, overlap and outline tests run only for axes
    // near the element.
    if (THVNPositionFunc2d::BoxBoxPosition(curve->Box(), box, 1.0) == geom::TPolyPosition::Apart)
      continue;
    if (!LineIdentParallel(*curve, *line)) continue;
    const double overlap = LineIdentOverlapAlong(*line, *curve);
    if (!(overlap > kSpanTolerance)) continue;
    if (THVNPositionFunc2d::LineMultiPolyPosition(*curve, *outline) == geom::TLinePosition::Apart)
      continue;
    const double d = THVNPositionFunc2d::DistanceTo(line->StartPt(), *curve, true);
    // An axis within 1 of the line is passed over, since moving the line onto it would change next
    // to nothing.
    if (!(d > 1.0)) continue;
    if (chosen == nullptr || overlap > chosenOverlap) {
      chosen = axis;
      chosenOverlap = overlap;
      chosenDistance = d;
    }
  }
  if (chosen == nullptr) return;
  // Without an offset to keep the body in place the element stays where it was drawn.
  const std::shared_ptr<IPropValues>& values = element.GetPropValues();
  if (!values || !values->HasField("AxisOffset")) return;
  const THVNVector2d onAxis =
      THVNPositionFunc2d::ClosestPointTo(line->StartPt(), *chosen->GetFullCurve(), true);
  const bool right = THVNPositionFunc2d::PointSegSide(onAxis, *line) == geom::TPointSide::Right;
  const double width = ElementWidth(element);
  std::unique_ptr<THVNCustomLine2d> moved = line->Clone();
  // The shift is tried on a copy, so a failed offset leaves the element untouched. Positive
  // distances go to the right of the line.
  if (!geom::THVNOffsetFunc2d::Offset(*moved, right ? chosenDistance : -chosenDistance)) return;
  // The band lies axisOffset to the left of the line: the body stays where it was.
  const double offset = std::round(width / 2 + (right ? chosenDistance : -chosenDistance));
  SetElementLine(element, *moved);
  values->SetFloat("AxisOffset", std::min(width, std::max(0.0, offset)));
  // The changed value goes into the element's record before ReloadProps is called.
  if (auto row = element.GetEDORecord()) values->SavePropData(*row);
  MXTElementDrawObj::ReloadProps(element);
  element.SetBoxDirty(true);
  element.Changed(nullptr, eck::Kind(eck::FullRefresh));
}

// Stretches or shortens the element's line so that a free end lies at the foot of a column's
// insertion point, when a thin probe beyond that end reaches the column. It depends on
// LoadColumnShapes having filled the list and the grids.
void TMXTCADLineIdentifier::FitToColumns(TMXTElementDrawObj& element) {
  // The probes beyond both ends depend only on the element's line: they are built again only
  // after a column moved an end, not for every column of the floor.
  struct TProbe {
    bool Valid = false;
    geom::THVNPolygon2d Band;
    geom::THVNBox2d Box;
  };
  std::unique_ptr<THVNCustomLine2d> join;
  // Points at the element's own line, not a copy. SetElementLine may replace that line, so it is
  // fetched again before the next column is looked at.
  const THVNCustomLine2d* line = nullptr;
  TProbe probes[2];  // beyond the start, beyond the end
  bool stale = true;
  const auto makeProbe = [&](bool atStart, TProbe& probe) {
    probe = TProbe();
    const double extend = std::max(GetSupportExtend(), 0.0);
    // The probe is a thin strip along the line rather than the full body: an element 200 wide is
    // probed with a strip 1 wide.
    const double probeWidth = std::min(1.0, ElementWidth(element) - 2);
    std::unique_ptr<THVNCustomLine2d> longer = join->Clone();
    const double length = join->Length();
    if (atStart) {
      longer->ExtendBack(extend);
    } else {
      longer->ExtendForward(extend);
    }
    const std::unique_ptr<THVNCustomLine2d> piece =
        atStart ? THVNPositionFunc2d::SubSeg(*longer, 0, extend)
                : THVNPositionFunc2d::SubSeg(*longer, length, length + extend);
    if (!piece) return;
    probe.Band = geom::THVNPolygon2d::BandPolygon(*piece, probeWidth, probeWidth / 2);
    if (probe.Band.Count() == 0) return;
    probe.Box = probe.Band.Box();
    probe.Valid = true;
  };
  if (FColumnShapes.empty()) return;
  // Only the columns whose outline boxes the probes reach can be hit, taken in the floor's
  // order; after a fit the probes are built again and the rest of the floor is looked at.
  std::vector<int> near;
  std::vector<int> nearEnd;
  std::size_t next = 0;
  int fittedAt = -1;
  while (true) {
    if (stale) {
      join = GetJoinLine(element);
      line = ElementLine(element);
      if (!join || line == nullptr || !(join->Length() > 0)) return;
      makeProbe(true, probes[0]);
      makeProbe(false, probes[1]);
      stale = false;
      near.clear();
      if (probes[0].Valid)
        FColumnOutlineGrid.Query(probes[0].Box, kSpanTolerance + kColumnGridMargin, near);
      if (probes[1].Valid) {
        FColumnOutlineGrid.Query(probes[1].Box, kSpanTolerance + kColumnGridMargin, nearEnd);
        const std::size_t middle = near.size();
        near.insert(near.end(), nearEnd.begin(), nearEnd.end());
        // The merge needs both query results in ascending order. Columns {2, 5} at the start and
        // {5, 9} at the end become {2, 5, 9}, so a column reached by both probes is handled once.
        std::inplace_merge(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(middle),
                           near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
      }
      // Continues behind the column fitted last: after column 5, the list {2, 5, 9} goes on at 9.
      // No column is fitted twice, so the loop is sure to end.
      next = static_cast<std::size_t>(std::upper_bound(near.begin(), near.end(), fittedAt) -
                                      near.begin());
    }
    if (next >= near.size()) break;
    const int at = near[next++];
    const auto& column = FColumnShapes[static_cast<std::size_t>(at)];
    const auto hits = [&](const TProbe& probe) {
      if (!probe.Valid) return false;
      if (THVNPositionFunc2d::BoxBoxPosition(probe.Box, column->OutlineBox, kSpanTolerance) ==
          geom::TPolyPosition::Apart)
        return false;
      return THVNPositionFunc2d::PolyMultiPolyPosition(
                 probe.Band, *column->Outline, kSpanTolerance) != geom::TPolyPosition::Apart;
    };
    const bool startHit = hits(probes[0]);
    const bool endHit = hits(probes[1]);
    if (!startHit && !endHit) continue;
    // 0 means only the start probe hit, 1 only the end probe, 2 both.
    const int mode = startHit && endHit ? 2 : (startHit ? 0 : 1);

    // The foot is taken on the line extended beyond its ends, so it can lie outside the element.
    const THVNVector2d foot = THVNPositionFunc2d::ClosestPointTo(column->InsertPoint, *line, true);
    const geom::THVNPolygon2d& polygon = column->Outline->GetItems(0);
    const auto inColumn = [&](const THVNVector2d& p) {
      return THVNPositionFunc2d::PointPosition(p, polygon) != geom::TPointPosition::Outside;
    };
    const bool footWithin =
        THVNPositionFunc2d::PointPosition(foot, *line) == geom::TPointCurvePosition::Within;
    int which = -1;  // 0 the start, 1 the end
    // With the foot beyond the line, the end whose probe hit is moved, or the nearer one if both
    // hit. For a line from 0 to 3000 and a foot at 3100, the end goes to 3100. With the foot
    // inside the line, an end is pulled back only if it already lies in the column and its probe
    // alone hit; otherwise nothing moves.
    if (!footWithin) {
      if (mode == 2)
        which = foot.DistanceTo(line->StartPt()) <= foot.DistanceTo(line->EndPt()) ? 0 : 1;
      else
        which = mode;
    } else if (mode == 0 && inColumn(line->StartPt())) {
      which = 0;
    } else if (mode == 1 && inColumn(line->EndPt())) {
      which = 1;
    }
    if (which < 0) continue;
    const THVNVector2d end = which == 0 ? line->StartPt() : line->EndPt();
    // The end must still be free and the foot must lie in the column's first polygon or on its
    // edge, otherwise this column changes nothing.
    if (!IsFreeEnd(end, element) || !inColumn(foot)) continue;
    std::unique_ptr<THVNCustomLine2d> fitted = line->Clone();
    if (which == 0)
      fitted->SetStartPt(foot);
    else
      fitted->SetEndPt(foot);
    SetElementLine(element, *fitted);
    stale = true;
    fittedAt = at;
  }
}

// Splits the element where it overlaps others and deletes each piece that is shorter than
// minLength or fails validation. The caller's pointer is set to null if its element was deleted
// already or is deleted here, so it must be checked after the call. Other surviving pieces are not
// handed back.
void TMXTCADLineIdentifier::SplitAndValidate(TMXTElementDrawObj*& element, double minLength) {
  if (element == nullptr || element->IsDeleted()) {
    element = nullptr;
    return;
  }
  const std::vector<TMXTElementDrawObj*> pieces =
      TMXTEDOSplitHelper::SplitLineByOverlaps(*element, false, nullptr);
  for (TMXTElementDrawObj* piece : pieces) {
    if (piece == nullptr || piece->IsDeleted()) continue;
    const THVNCustomLine2d* line = ElementLine(*piece);
    bool keep = line != nullptr && !(line->Length() < minLength);
    if (keep) {
      auto row = piece->GetEDORecord();
      const TMXTEDOCheckContext context{TMXTCustomModelEdo::BoxTreeOf(*piece),
                                        row ? row->Table().get() : nullptr};
      keep = MXTEDOValidation::Validate(*piece, true, true, true, nullptr, context);
    }
    if (keep) continue;
    piece->Delete(0);
    if (piece == element) element = nullptr;
  }
}

// Works in two passes: the first only tags superfluous lines, the second deletes them. Deleting at
// once would leave dangling pointers among the candidates still being walked; the tag alone keeps
// a line out of further comparisons.
void TMXTCADLineIdentifier::MergeOverlappingLines(TMXTCADLayer& layer) {
  if (FEdoContainer == nullptr) return;
  for (int i = layer.GetCount() - 1; i >= 0; --i) {
    auto* a = dynamic_cast<TMXTCADLineEDO*>(layer.GetEdo(i));
    if (a == nullptr || a->GetTag() != cadmark::Free || a->GetLine() == nullptr) continue;
    const double r = LineIdentTrueArc(a->GetLine()) != nullptr ? 0.1 : 1.0;
    // The box is widened by the tolerance so that the search also offers lines lying just beside
    // this one.
    const geom::THVNBox2d box = a->GetLine()->Box().Offset(r);
    for (TMXTCADElementDrawObj* found : LinesNear(layer.GetLayerType(), box)) {
      auto* b = dynamic_cast<TMXTCADLineEDO*>(found);
      if (b == nullptr || b == a || b->GetTag() != cadmark::Free || b->GetLine() == nullptr)
        continue;
      // Both curves are read again for each candidate, because an earlier partial overlap may have
      // given the first line a new shape.
      const THVNCustomLine2d& ca = *a->GetLine();
      const THVNCustomLine2d& cb = *b->GetLine();
      if (THVNPositionFunc2d::IsSubSeg(ca, cb, r) && THVNPositionFunc2d::IsSubSeg(cb, ca, r)) {
        a->SetTag(cadmark::ToDelete);  // the same line twice
        break;
      }
      THVNVector2d p1, p2;
      if (geom::THVNIntersectFunc2d::Intersect(ca, cb, r, p1, p2) !=
          geom::TIntersectResult::Overlap)
        continue;
      // The first line lies wholly within the other and adds nothing. It is finished, so the
      // remaining candidates are not compared with it.
      if (THVNPositionFunc2d::IsSubSeg(ca, cb, r)) {
        a->SetTag(cadmark::ToDelete);
        break;
      }
      if (!THVNPositionFunc2d::IsSubSeg(cb, ca, r)) {
        // A partial overlap: a runs over both.
        const bool startOnB = THVNPositionFunc2d::PointPosition(ca.StartPt(), cb, r) !=
                              geom::TPointCurvePosition::Off;
        const bool bStartOnA = THVNPositionFunc2d::PointPosition(cb.StartPt(), ca, r) !=
                               geom::TPointCurvePosition::Off;
        // Picks the outer end of each line. With a from 0 to 100 and b from 60 to 150, a's start
        // is off b and b's start is on a, so the merged line runs from 0 to 150. Had a run from
        // 100 to 0, its end would be taken and the copy reversed, with the same result.
        const THVNVector2d from = startOnB ? ca.EndPt() : ca.StartPt();
        const THVNVector2d to = bStartOnA ? cb.EndPt() : cb.StartPt();
        std::unique_ptr<THVNCustomLine2d> merged = ca.Clone();
        if (startOnB) merged->Reverse();  // an arc keeps its sense from the new start
        merged->SetExactVertex(from, to);
        TMXTEDODrawOperator::MoveLineShape(a, std::move(merged));
      }
      // Reached both when the second line lies within the first and after a merge; either way the
      // first now covers it.
      b->SetTag(cadmark::ToDelete);
    }
  }
  // Counting down keeps the indexes still to be visited right as deletions shorten the list. Each
  // object leaves the selection before it is deleted.
  for (int i = layer.GetCount() - 1; i >= 0; --i) {
    TMXTCADElementDrawObj* edo = layer.GetEdo(i);
    if (edo->GetTag() != cadmark::ToDelete) continue;
    Unselect(edo);
    edo->Delete();
  }
}

std::vector<TMXTCADElementDrawObj*> TMXTCADLineIdentifier::LinesNear(std::uint8_t layerType,
                                                                     const geom::THVNBox2d& box) {
  // The container must not be null; MergeOverlappingLines checks that before calling. Both
  // branches search all layers of the type, not just one. The index search takes a set of types,
  // so type 10 is passed as bit 10, which is 1024.
  if (!FEdoContainer->GetNoIndex())
    return FEdoContainer->FindEdosInRect(box, CADLayerTypeBit(layerType), false);
  // A drawing without an index is searched layer by layer.
  std::vector<TMXTCADElementDrawObj*> found;
  TMXTCADLayers* layers = GetLayers();
  for (int i = 0; layers != nullptr && i < layers->GetCount(); ++i) {
    TMXTCADLayer* other = layers->GetItem(i);
    if (other->GetLayerType() != layerType) continue;
    for (int k = 0; k < other->GetCount(); ++k) {
      TMXTCADElementDrawObj* edo = other->GetEdo(k);
      if (THVNPositionFunc2d::BoxBoxPosition(edo->GetBox2d(), box, 0) != geom::TPolyPosition::Apart)
        found.push_back(edo);
    }
  }
  return found;
}

// ---- element access ----

const THVNCustomLine2d* TMXTCADLineIdentifier::ElementLine(const TMXTElementDrawObj& element) {
  // The line stays the property of the element's shape. Null is returned when the shape is missing
  // or is not a line shape.
  const auto* shape = dynamic_cast<const TMXTLineShape*>(element.GetShape());
  return shape != nullptr ? shape->GetLine() : nullptr;
}

void TMXTCADLineIdentifier::SetElementLine(TMXTElementDrawObj& element,
                                           const THVNCustomLine2d& curve) {
  // The copy is made before the shape changes, so the caller keeps its curve. The box is then
  // marked for recalculation and the new geometry saved.
  TMXTEDODrawOperator::MoveLineShape(&element, curve.Clone());
  element.SetBoxDirty(true);
  element.SaveGeoData();
}

double TMXTCADLineIdentifier::ElementWidth(const TMXTElementDrawObj& element) {
  // An element without a line shape counts as having width 0.
  const auto* shape = dynamic_cast<const TMXTLineShape*>(element.GetShape());
  return shape != nullptr ? shape->GetWidth() : 0.0;
}

}  // namespace mxt
