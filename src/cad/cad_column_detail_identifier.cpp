/*
 * Rebuilds the outline of a column section to its true size from the dimension lines and texts
 * drawn around it, and makes column type records in the project model. RebuildBorder drives the
 * first part: the TPolyLabel constructor fixes the outline's start and sorts its edges, Analyze
 * gives the edges their lengths, and RebuildPolygon walks them into a new outline. TSortItems
 * holds one entry per edge, while TReferenceItems holds the dimensioned stretches along each
 * direction, from which edges without a dimension of their own can be worked out.
 */
#include "cad/cad_column_detail_identifier.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <utility>

#include "base/dialogs.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_element_types.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/intersect.h"
#include "geom/plane_common.h"
#include "geom/position.h"
#include "model/core/common_utils.h"
#include "model/core/model_db_utils.h"
#include "model/core/model_exception.h"
#include "platform/zeb_exception.h"
#include "projects/transfer_data.h"

namespace mxt {

namespace columndetail {

namespace {

constexpr double kDetailAngleTol = std::numbers::pi / 36;  // 5 degrees
constexpr double kDetailRangeTol = 50.0;
constexpr double kDetailFar = 1000000.0;
constexpr double kDetailNone = 2147483647.0;

// Direction of a curve's chord in [0, pi).
double DetailAnglePI(const geom::THVNVector2d& d) {
  // atan2 gives -pi to pi, so a line drawn from either end folds onto one angle. A chord pointing
  // left gives pi, which the last step turns into 0, the same as one pointing right.
  double a = std::atan2(d.Y, d.X);
  if (a < 0) a += std::numbers::pi;
  if (a >= std::numbers::pi) a -= std::numbers::pi;
  return a;
}
double DetailAngleOf(const geom::THVNCustomLine2d& line) {
  return DetailAnglePI(line.EndPt() - line.StartPt());
}
// Two directions in [0, pi) closer than 5 degrees (the ends of the range meet).
bool DetailSameDirection(double a, double b) {
  // Directions of 179 and 2 degrees differ by 177, but the wrap makes that 3, so they count as the
  // same.
  double d = std::fabs(a - b);
  d = std::min(d, std::numbers::pi - d);
  return d < kDetailAngleTol;
}
geom::THVNVector2d DetailUnit(const geom::THVNCustomLine2d& line) {
  return (line.EndPt() - line.StartPt()).Normal();
}

const geom::THVNCustomLine2d* DetailLineOf(TMXTCADElementDrawObj* edo) {
  auto* line = dynamic_cast<TMXTCADLineEDO*>(edo);
  return line ? line->GetLine() : nullptr;
}
const geom::THVNCustomLine2d* DetailStraightOf(TMXTCADElementDrawObj* edo) {
  const geom::THVNCustomLine2d* line = DetailLineOf(edo);
  return line && !line->IsArc() ? line : nullptr;
}

bool DetailNumber(const std::string& text, double& value) {
  return base::TryStrToFloat(base::Trim(text), value);
}
double DetailNumberOr0(const std::string& text) {
  double value = 0;
  return DetailNumber(text, value) ? value : 0;
}

// The perpendicular through an edge's middle that its dimension line must cross.
geom::THVNLine2d DetailPerpendicular(const geom::THVNCustomLine2d& edge) {
  const geom::THVNVector2d middle = edge.StartPt().MiddlePoint(edge.EndPt());
  const geom::THVNVector2d normal = DetailUnit(edge).RotateHalfPi(false);
  geom::THVNLine2d perpendicular(middle, middle + normal * 10);
  perpendicular.ExtendBoth(kDetailFar);
  return perpendicular;
}

bool DetailLayerTypeIs(TMXTCADElementDrawObj* edo, std::uint8_t type) {
  return edo && edo->GetCADLayer() && edo->GetCADLayer()->GetLayerType() == type;
}

}  // namespace

// ---- TSortItems ----

void TSortItems::AddPolygonEdges(const geom::THVNPolygon2d& polygon) {
  for (int i = 0; i < polygon.GetEdgeCount(); ++i) {
    TSortItem item;
    // Keeps the edge's place in the polygon, since SortByLength reorders Items and RebuildPolygon
    // has to walk in outline order.
    item.Index = i;
    item.Line = polygon.GetEdge(i);
    item.DrawnLength = item.Line->Length();
    Items.push_back(std::move(item));
  }
}

void TSortItems::SortByLength() {
  std::stable_sort(Items.begin(), Items.end(), [](const TSortItem& a, const TSortItem& b) {
    return a.DrawnLength < b.DrawnLength;
  });
}

// Kind 3 marks an edge that Analyze matched with its own dimension line and text. The index is a
// place in Items, not an edge number, and is left alone when there is no such edge.
bool TSortItems::FirstDimensioned(int& index) const {
  for (std::size_t i = 0; i < Items.size(); ++i)
    if (Items[i].Kind == 3) {
      index = static_cast<int>(i);
      return true;
    }
  return false;
}

TSortItem* TSortItems::FindByIndex(int edgeIndex) {
  for (TSortItem& item : Items)
    if (item.Index == edgeIndex) return &item;
  return nullptr;
}

// Mean true length per drawn length, the inverse of the ratio kept in Analyze, or -1 when no edge
// was measured. A value of 600 on a drawn length of 300 counts as 2.
double TSortItems::AverageRatio() const {
  double sum = 0;
  int n = 0;
  for (const TSortItem& item : Items)
    if (item.Kind == 3 && item.DrawnLength > 0) {
      sum += item.Value / item.DrawnLength;
      ++n;
    }
  return n > 0 ? sum / n : -1;
}

// Gives a length to edges that are unresolved or have value 0. Where there are references, the sum
// of the dimensioned stretches along the edge is tried before drawn length times scale. The result
// is false only without a positive scale, so true does not promise that each edge got a length.
bool TSortItems::ApplyScale(TReferenceItems& references) {
  double s = Scale;
  if (s == 0) s = AverageRatio();
  // Without any measured edge there is no scale: estimated lengths would be invented.
  if (!(s > 0)) return false;
  for (TSortItem& item : Items) {
    if (!item.Unresolved && item.Value != 0) continue;
    const double estimate = s * item.DrawnLength;
    double sum = 0;
    if (references.Items.empty()) {
      item.Value = estimate;
    } else if (references.SumForEdge(item, sum) && sum >= item.Value) {
      item.Value = sum;
    } else if (estimate - item.Value <= kDetailRangeTol) {
      item.Value = estimate;
    } else if (item.Value == 0) {
      const std::int64_t rounded = MXTCommonUtils::RoundHalfAway(estimate);
      // A pure estimate is taken only when it rounds to a multiple of 5 or one above: 300.4 gives
      // 300 and 300.6 gives 301, both accepted, while 302 leaves the edge at 0.
      if (rounded % 5 == 0 || rounded % 5 == 1) {
        item.Value = estimate;
        // Registered as drawn per true, as the measured edges are.
        references.AddEdge(item, 1 / s, 0, 0);
        references.MergeAll();
      }
    }
  }
  return true;
}

// ---- TReferenceItem(s) ----

TReferenceItem::TReferenceItem(double angle, const geom::THVNVector2d& point) : Angle(angle) {
  Direction = {std::cos(angle), std::sin(angle)};
  Axis = std::make_unique<geom::THVNLine2d>(point + Direction * kDetailFar,
                                            point - Direction * kDetailFar);
}

double TReferenceItem::PositionOf(const geom::THVNVector2d& p) const {
  return geom::THVNPositionFunc2d::LengthAtPoint(*Axis, p);
}

void TReferenceItem::AddRange(const geom::THVNVector2d& a, const geom::THVNVector2d& b,
                              double value) {
  TRefPosItem range;
  range.Start = std::min(PositionOf(a), PositionOf(b));
  range.End = std::max(PositionOf(a), PositionOf(b));
  range.Length = range.End - range.Start;
  range.Value = value;
  Ranges.push_back(range);
  MinStart = std::min(MinStart, range.Start);
  MaxEnd = std::max(MaxEnd, range.End);
}

// Makes one reference per direction, so a rectangle gets two; edges within 5 degrees of an earlier
// one share its reference.
void TReferenceItems::Build(const geom::THVNPolygon2d& polygon) {
  const geom::THVNVector2d centre = polygon.Box().Center();
  for (int i = 0; i < polygon.GetEdgeCount(); ++i) {
    const auto edge = polygon.GetEdge(i);
    const double angle = DetailAngleOf(*edge);
    if (FindDirection(angle) < 0) Items.push_back(std::make_unique<TReferenceItem>(angle, centre));
  }
}

int TReferenceItems::FindDirection(double angle) const {
  for (std::size_t i = 0; i < Items.size(); ++i)
    if (DetailSameDirection(Items[i]->Angle, angle)) return static_cast<int>(i);
  return -1;
}

// Registers an edge's value as a dimensioned stretch when it agrees with the drawn length, and
// marks the edge resolved. The ratios are drawn per true: with avgRatio 0.5 a value of 600 should
// measure 300, so a drawn 310 is within the tolerance of 50. The minimum and maximum ratios give a
// second test.
void TReferenceItems::AddEdge(TSortItem& item, double avgRatio, double minRatio, double maxRatio) {
  if (item.Value == 0) return;
  const int r = FindDirection(DetailAngleOf(*item.Line));
  if (r < 0) return;
  TReferenceItem& reference = *Items[r];
  const double v = item.Value;
  const double g = item.DrawnLength;
  const bool fits = std::fabs(v * avgRatio - g) <= kDetailRangeTol ||
                    (v * minRatio <= g + kDetailRangeTol && v * maxRatio >= g - kDetailRangeTol);
  if (fits) {
    reference.AddRange(item.Line->StartPt(), item.Line->EndPt(), v);
    item.Unresolved = 0;
    return;
  }
  // A value that does not fit is still registered if it begins before the first known stretch,
  // ends no later than the last and is not drawn too short. Unresolved is not cleared, so
  // ApplyScale can still change the length.
  const double a = reference.PositionOf(item.Line->StartPt());
  const double b = reference.PositionOf(item.Line->EndPt());
  if (std::min(a, b) < reference.MinStart && std::max(a, b) <= reference.MaxEnd &&
      g >= v * avgRatio - kDetailRangeTol)
    reference.AddRange(item.Line->StartPt(), item.Line->EndPt(), v);
}

void TReferenceItems::AddDimension(const geom::THVNCustomLine2d& line, double value, double angle) {
  const double a = DetailAnglePI({std::cos(angle), std::sin(angle)});
  int r = FindDirection(a);
  if (r < 0) {
    Items.push_back(std::make_unique<TReferenceItem>(a, geom::THVNVector2d(0, 0)));
    r = static_cast<int>(Items.size()) - 1;
  }
  Items[r]->AddRange(line.StartPt(), line.EndPt(), value);
}

// Adds up the stretches that lie within the edge's span, widened by 50 at each end. For a span of
// 100 to 700, stretches of 80 to 400 and 400 to 720, each worth 300, give 600. Overlapping
// stretches would count twice, which is why MergeAll runs first.
bool TReferenceItems::SumForEdge(const TSortItem& item, double& sum) const {
  sum = 0;
  const int r = FindDirection(DetailAngleOf(*item.Line));
  if (r < 0) return false;
  const TReferenceItem& reference = *Items[r];
  const double a = reference.PositionOf(item.Line->StartPt());
  const double b = reference.PositionOf(item.Line->EndPt());
  const double lo = std::min(a, b) - kDetailRangeTol;
  const double hi = std::max(a, b) + kDetailRangeTol;
  for (const TRefPosItem& range : reference.Ranges)
    if (range.Value > 0 && range.Start >= lo && range.End <= hi) sum += range.Value;
  return sum > 0;
}

// Turns dimensions that overlap on one axis into stretches side by side, so a total and its parts
// are not summed together. The first pass compares stretches with nearly the same end, the second
// those with nearly the same start. A stretch used up is set to 0 rather than removed, and
// SumForEdge ignores it.
void TReferenceItems::MergeAll() {
  // Each pass repeats until a full scan changes nothing; the bound only guards against
  // drawings whose values never settle.
  constexpr int kMaxScans = 10000;
  for (auto& reference : Items) {
    auto& ranges = reference->Ranges;
    for (int scan = 0; scan < kMaxScans; ++scan) {
      std::stable_sort(ranges.begin(), ranges.end(),
                       [](const TRefPosItem& p, const TRefPosItem& q) {
                         if (std::fabs(p.End - q.End) <= 5) return p.Value > q.Value;
                         return p.End > q.End;
                       });
      bool changed = false;
      for (std::size_t i = 0; i + 1 < ranges.size() && !changed; ++i) {
        TRefPosItem& p = ranges[i];
        const TRefPosItem& q = ranges[i + 1];
        if (!(p.Value > 0 && q.Value > 0) || std::fabs(p.End - q.End) > kDetailRangeTol) continue;
        if (p.Value > q.Value) {
          // The part of the longer stretch not covered by the other is kept: 0 to 600 worth 600
          // against 400 to 600 worth 200 becomes 0 to 400 worth 400.
          p.End = q.Start;
          p.Length = p.End - p.Start;
          p.Value -= q.Value;
        } else {
          // Equal values land here too, so of two copies of one dimension a single one survives.
          p.Value = 0;
        }
        changed = true;
      }
      if (!changed) break;
    }
    for (int scan = 0; scan < kMaxScans; ++scan) {
      std::stable_sort(ranges.begin(), ranges.end(),
                       [](const TRefPosItem& c, const TRefPosItem& e) {
                         if (std::fabs(c.Start - e.Start) <= 5) return c.Value < e.Value;
                         return c.Start < e.Start;
                       });
      bool changed = false;
      for (std::size_t i = 0; i + 1 < ranges.size() && !changed; ++i) {
        const TRefPosItem& c = ranges[i];
        TRefPosItem& e = ranges[i + 1];
        if (!(c.Value > 0 && e.Value > 0) || std::fabs(c.Start - e.Start) > kDetailRangeTol)
          continue;
        if (c.Value < e.Value) {
          e.Start = c.End;
          e.Length = e.End - e.Start;
          e.Value -= c.Value;
        } else {
          ranges[i].Value = 0;
        }
        // One change ends the scan, because the new start may break the sort order by which
        // neighbours are found.
        changed = true;
      }
      if (!changed) break;
    }
  }
}

// ---- TPolyLabel ----

TPolyLabel::TPolyLabel(geom::THVNPolygon2d& polygon, TMXTCADEdoContainer* container)
    : FPolygon(polygon), FContainer(container) {
  FPolygon.Normalize(geom::kTolerance);
  FPolygon.SetStandardOrientation();
  // The outline starts at its lowest vertex, or the leftmost of those within 5 of the lowest. The
  // chosen flag is needed because vertex 0, the initial value, may not be low at all, so its X
  // must not be compared.
  int start = 0;
  double minY = kDetailNone;
  for (int i = 0; i < FPolygon.Count(); ++i) minY = std::min(minY, FPolygon.Vertex(i).Pt.Y);
  bool chosen = false;
  for (int i = 0; i < FPolygon.Count(); ++i) {
    const geom::THVNVector2d p = FPolygon.Vertex(i).Pt;
    if (std::fabs(p.Y - minY) > 5) continue;
    if (!chosen || p.X < FPolygon.Vertex(start).Pt.X - 5) {
      start = i;
      chosen = true;
    }
  }
  if (FPolygon.Count() > 0) FPolygon.SetStartIndex(start);

  if (FPolygon.Count() == 2 && FPolygon.Vertex(0).IsArc() && FPolygon.Vertex(1).IsArc()) {
    const auto a = FPolygon.GetEdge(0);
    const auto b = FPolygon.GetEdge(1);
    const auto* arcA = dynamic_cast<const geom::THVNArc2d*>(a.get());
    const auto* arcB = dynamic_cast<const geom::THVNArc2d*>(b.get());
    if (arcA && arcB && std::fabs(arcA->Radius() - arcB->Radius()) <= 5 &&
        arcA->CenterPt().DistanceTo(arcB->CenterPt()) <= 5) {
      FIsCircle = true;
      FRadius = (arcA->Radius() + arcB->Radius()) / 2;
      FCircleCentre = arcA->CenterPt().MiddlePoint(arcB->CenterPt());
    }
  }
  // Edges are taken only after SetStartIndex, so that their Index values match the final vertex
  // order. The sort puts short edges first, and Analyze handles them in that order.
  FEdges.AddPolygonEdges(FPolygon);
  FEdges.SortByLength();
  FReferences.Build(FPolygon);
  FBox = FPolygon.Box();
  FCentre = FBox.Center();
}

// Refills the two lists that the search methods read, so it has to run before them. The line list
// takes label layer objects of any kind except texts, as FindExtensionLines also needs the marks
// at the crossings. Texts are kept only if they read as a number.
void TPolyLabel::QueryLabelLayer(const geom::THVNBox2d& lineBox, const geom::THVNBox2d& textBox) {
  FDimensionLines.clear();
  FDimensionTexts.clear();
  if (!FContainer) return;
  const TMXTCADLayerTypes labels = CADLayerTypeBit(cadlt::ColumnLabel);
  for (TMXTCADElementDrawObj* edo : FContainer->FindEdosInRect(lineBox, labels, false))
    if (DetailLayerTypeIs(edo, cadlt::ColumnLabel) && !dynamic_cast<TMXTCADTextEDO*>(edo))
      FDimensionLines.push_back(edo);
  for (TMXTCADElementDrawObj* edo : FContainer->FindEdosInRect(textBox, labels, false)) {
    auto* text = dynamic_cast<TMXTCADTextEDO*>(edo);
    double value = 0;
    if (text && DetailLayerTypeIs(edo, cadlt::ColumnLabel) && DetailNumber(text->GetText(), value))
      FDimensionTexts.push_back(text);
  }
}

// Finds how far the dimensions reach before fetching them. A ray goes outward from the middle of
// each straight edge, and the parallel label lines it hits enlarge the box to fetch. False means
// that lines or texts are missing, and Analyze then stops before reading lengths.
bool TPolyLabel::CollectDimensions() {
  if (!FContainer) return false;
  const double diagonal = std::hypot(FBox.Width(), FBox.Height());
  geom::THVNBox2d lineBox = FBox;
  std::vector<TMXTCADElementDrawObj*> kept;
  for (TMXTCADElementDrawObj* edo : FContainer->FindEdosInRect(
           FBox.Offset(diagonal), CADLayerTypeBit(cadlt::ColumnLabel), false))
    if (DetailLayerTypeIs(edo, cadlt::ColumnLabel)) kept.push_back(edo);
  double reach = diagonal;
  for (const TSortItem& item : FEdges.Items) {
    if (item.Line->IsArc()) continue;
    const geom::THVNVector2d middle = item.Line->StartPt().MiddlePoint(item.Line->EndPt());
    // Outward for a counter-clockwise outline.
    const geom::THVNVector2d out = DetailUnit(*item.Line).RotateHalfPi(true);
    const geom::THVNLine2d ray(middle, middle + out * reach);
    const double angle = DetailAngleOf(*item.Line);
    for (TMXTCADElementDrawObj* edo : kept) {
      const geom::THVNCustomLine2d* line = DetailStraightOf(edo);
      if (!line || !DetailSameDirection(DetailAngleOf(*line), angle)) continue;
      geom::THVNVector2d p1, p2;
      if (geom::THVNIntersectFunc2d::Intersect(ray, *line, geom::kTolerance, p1, p2) ==
          geom::TIntersectResult::None)
        continue;
      lineBox.Add(edo->GetBox2d());
      // Each hit pulls the reach halfway towards its distance: with 1000 and a hit at 200 it
      // becomes 600. The ray of this edge is already made, so the shorter reach affects the edges
      // after it.
      reach = (reach + middle.DistanceTo(p1)) / 2;
    }
  }
  QueryLabelLayer(lineBox.Offset(5), FBox.Offset(diagonal));
  return !FDimensionLines.empty() && !FDimensionTexts.empty();
}

std::vector<TMXTCADElementDrawObj*> TPolyLabel::LinesInBox(const geom::THVNBox2d& box) const {
  std::vector<TMXTCADElementDrawObj*> found;
  for (TMXTCADElementDrawObj* edo : FDimensionLines)
    if (edo->GetBox2d().Intersects(box, geom::kTolerance)) found.push_back(edo);
  return found;
}

// Looks for two lines that cross the dimension line at nearly a right angle and have a third label
// object, the tick, near the crossing. The first two found are returned in list order, not by
// position; with fewer, both pointers stay null.
bool TPolyLabel::FindExtensionLines(TMXTCADElementDrawObj* dimension,
                                    const geom::THVNCustomLine2d*& e1,
                                    const geom::THVNCustomLine2d*& e2) const {
  e1 = e2 = nullptr;
  const geom::THVNCustomLine2d* line = DetailLineOf(dimension);
  if (!line) return false;
  std::unique_ptr<geom::THVNCustomLine2d> longer = line->Clone();
  longer->ExtendBoth(line->Length());
  std::vector<TMXTCADElementDrawObj*> found;
  for (TMXTCADElementDrawObj* candidate : LinesInBox(longer->Box().Offset(1))) {
    if (candidate == dimension) continue;
    const geom::THVNCustomLine2d* other = DetailStraightOf(candidate);
    if (!other) continue;
    double turn = std::fabs(DetailAngleOf(*other) - DetailAngleOf(*line));
    if (std::fabs(turn - std::numbers::pi / 2) >= kDetailAngleTol) continue;
    geom::THVNVector2d x, unused;
    if (geom::THVNIntersectFunc2d::ExtIntersect(*other, *line, geom::kTolerance, x, unused) !=
        geom::TIntersectResult::OnePoint)
      continue;
    const geom::THVNBox2d tickBox = geom::Box2d(x.X - 50, x.Y - 50, x.X + 50, x.Y + 50);
    bool ticked = false;
    for (TMXTCADElementDrawObj* mark : LinesInBox(tickBox))
      if (mark != dimension && mark != candidate) ticked = true;
    if (!ticked) continue;
    if (std::find(found.begin(), found.end(), candidate) != found.end()) continue;
    found.push_back(candidate);
    if (found.size() == 2) {
      e1 = DetailLineOf(found[0]);
      e2 = DetailLineOf(found[1]);
      return true;
    }
  }
  return false;
}

// Measures from a line through the outline's centre, parallel to the dimension, to one end of each
// extension line and to the crossing. The end with the smaller distance has to lie farther from
// the crossing, with 25 of slack. Ends at 300 and 700 with the crossing at 650 pass, as 350
// exceeds 50; equal distances are refused.
bool TPolyLabel::CheckExtensionLines(const geom::THVNCustomLine2d& line,
                                     const geom::THVNCustomLine2d& e1,
                                     const geom::THVNCustomLine2d& e2) const {
  geom::THVNVector2d x, unused;
  if (geom::THVNIntersectFunc2d::ExtIntersect(e1, line, geom::kTolerance, x, unused) ==
      geom::TIntersectResult::None)
    return false;
  const geom::THVNLine2d c(FCentre, FCentre + DetailUnit(line) * kDetailFar);
  const double d1 = geom::THVNPositionFunc2d::DistanceTo(e1.StartPt(), c, true);
  const double d2 = geom::THVNPositionFunc2d::DistanceTo(e2.EndPt(), c, true);
  const double dx = geom::THVNPositionFunc2d::DistanceTo(x, c, true);
  const double a1 = std::fabs(d1 - dx);
  const double a2 = std::fabs(d2 - dx);
  const int order = geom::Hvncommon2d::CompareValue(d1, d2);
  if (order < 0) return a1 >= a2 - 25;
  if (order > 0) return a1 <= a2 + 25;
  return false;
}

// Finds the dimension line that belongs to this edge alone: parallel, centred on its perpendicular
// within 50, and of similar length. For an edge drawn 400 long that means over 280 and under 640.
// The nearest such line with two good extension lines wins; null sends the edge to the chain
// search.
TMXTCADElementDrawObj* TPolyLabel::FindDimensionLine(const TSortItem& item) const {
  const geom::THVNLine2d perpendicular = DetailPerpendicular(*item.Line);
  const double angle = DetailAngleOf(*item.Line);
  double best = kDetailNone;
  TMXTCADElementDrawObj* result = nullptr;
  for (TMXTCADElementDrawObj* edo : FDimensionLines) {
    const geom::THVNCustomLine2d* line = DetailStraightOf(edo);
    if (!line || !DetailSameDirection(DetailAngleOf(*line), angle)) continue;
    geom::THVNVector2d x, unused;
    if (geom::THVNIntersectFunc2d::Intersect(perpendicular, *line, geom::kTolerance, x, unused) !=
        geom::TIntersectResult::OnePoint)
      continue;
    const double length = line->Length();
    if (!(length > 0.7 * item.DrawnLength && length < 1.6 * item.DrawnLength)) continue;
    if (x.DistanceTo(line->StartPt().MiddlePoint(line->EndPt())) > 50) continue;
    const geom::THVNCustomLine2d* e1 = nullptr;
    const geom::THVNCustomLine2d* e2 = nullptr;
    if (!FindExtensionLines(edo, e1, e2) || !CheckExtensionLines(*line, *e1, *e2)) continue;
    const double distance = geom::THVNPositionFunc2d::DistanceTo(line->StartPt(), *item.Line);
    if (distance < best) {
      best = distance;
      result = edo;
    }
  }
  return result;
}

// The nearest parallel text wins, if its centre is closer to the line's middle than twice the
// line's length. Only numbers above 0 count, which lets Analyze divide by the value it reads.
TMXTCADTextEDO* TPolyLabel::FindDimensionText(TMXTCADElementDrawObj* dimension) const {
  const geom::THVNCustomLine2d* line = DetailLineOf(dimension);
  if (!line) return nullptr;
  const geom::THVNVector2d middle = line->StartPt().MiddlePoint(line->EndPt());
  const double angle = DetailAngleOf(*line);
  double best = 2 * line->Length();
  TMXTCADTextEDO* result = nullptr;
  for (TMXTCADTextEDO* text : FDimensionTexts) {
    if (!(DetailNumberOr0(text->GetText()) > 0)) continue;
    const double textAngle =
        DetailAnglePI({std::cos(text->GetAngle()), std::sin(text->GetAngle())});
    if (!DetailSameDirection(textAngle, angle)) continue;
    const double distance = text->GetBoxCenter().DistanceTo(middle);
    if (distance < best) {
      best = distance;
      result = text;
    }
  }
  return result;
}

// Collects the dimension lines that together may cover an edge without one of its own. Length and
// centring are not tested as in FindDimensionLine; instead a line has to lie inside the strip or
// have a large enough part in it.
std::vector<TMXTCADElementDrawObj*> TPolyLabel::FindChainDimensionLines(
    const TSortItem& item) const {
  const geom::THVNLine2d perpendicular = DetailPerpendicular(*item.Line);
  // The band the edge sweeps along its perpendicular.
  const geom::THVNPolygon2d strip =
      geom::THVNPolygon2d::BandPolygon(perpendicular, item.DrawnLength, item.DrawnLength / 2);
  const double angle = DetailAngleOf(*item.Line);
  double best = kDetailNone;
  std::vector<std::pair<TMXTCADElementDrawObj*, double>> accepted;
  for (TMXTCADElementDrawObj* edo : FDimensionLines) {
    const geom::THVNCustomLine2d* line = DetailStraightOf(edo);
    if (!line || !DetailSameDirection(DetailAngleOf(*line), angle)) continue;
    const geom::THVNCustomLine2d* e1 = nullptr;
    const geom::THVNCustomLine2d* e2 = nullptr;
    if (!FindExtensionLines(edo, e1, e2) || !CheckExtensionLines(*line, *e1, *e2)) continue;
    const double d = geom::THVNPositionFunc2d::DistanceTo(line->StartPt(), *item.Line);
    bool accept = false;
    const geom::TLinePosition position = geom::THVNPositionFunc2d::LinePolyPosition(*line, strip);
    if (position == geom::TLinePosition::Inside ||
        position == geom::TLinePosition::InsideTouching) {
      accept = true;
    } else {
      const std::vector<geom::THVNVector2d> points =
          geom::THVNIntersectFunc2d::Intersect(*line, strip, false, geom::kTolerance);
      if (points.size() == 2) {
        // With two crossings, more than 65 percent of the line has to lie between them: 270 of 400
        // passes, 250 does not.
        accept = points[0].DistanceTo(points[1]) > 0.65 * line->Length();
      } else if (points.size() == 1) {
        auto toStrip = [&](const geom::THVNVector2d& p) {
          double nearest = kDetailNone;
          for (int k = 0; k < strip.GetEdgeCount(); ++k)
            nearest = std::min(nearest, geom::THVNPositionFunc2d::DistanceTo(p, *strip.GetEdge(k)));
          return nearest;
        };
        // With one crossing, the distances of the two ends from the strip's border stand for the
        // parts inside and outside. An end 180 inside and one 220 outside give 0.82 and pass; 150
        // and 250 give 0.6 and fail.
        const double ds = toStrip(line->StartPt());
        const double de = toStrip(line->EndPt());
        const bool startInside = geom::THVNPositionFunc2d::PointPosition(line->StartPt(), strip) !=
                                 geom::TPointPosition::Outside;
        if (startInside)
          accept = de > 0 && ds / de > 0.75;
        else
          accept = ds > 0 && de / ds > 0.75;
      }
    }
    if (!accept) continue;
    best = std::min(best, d);
    accepted.emplace_back(edo, d);
  }
  std::vector<TMXTCADElementDrawObj*> result;
  // Lines more than 100 farther out than the nearest are dropped, since Analyze adds up the texts
  // and a second row of dimensions would count the same stretch again.
  for (const auto& [edo, d] : accepted)
    if (!(d > best + 100)) result.push_back(edo);
  return result;
}

// Derives a drawn per true ratio from chain values when no edge was measured directly.
// Neighbouring edges have to pass IsApeakTo, and the ratios of valued edges, in length order, may
// differ by at most 0.1 from one to the next; otherwise the result is 0. Drawn 200 for 400 and 306
// for 600 give 0.5 and 0.51, so the mean is 0.505.
double TPolyLabel::RectangleFallback() {
  const int n = FPolygon.GetEdgeCount();
  for (int i = 0; i < n; ++i) {
    const auto a = FPolygon.GetEdge(i);
    const auto b = FPolygon.GetEdge((i + 1) % n);
    if (!DetailUnit(*a).IsApeakTo(DetailUnit(*b), geom::kTolerance)) return 0;
  }
  std::vector<TSortItem*> valued;
  for (TSortItem& item : FEdges.Items)
    if (item.Value > 0) valued.push_back(&item);
  if (valued.empty()) return 0;
  for (std::size_t i = 0; i + 1 < valued.size(); ++i) {
    const double r1 = valued[i]->DrawnLength / valued[i]->Value;
    const double r2 = valued[i + 1]->DrawnLength / valued[i + 1]->Value;
    if (std::fabs(r1 - r2) > 0.1) return 0;
  }
  double sum = 0;
  for (TSortItem* item : valued) {
    const double ratio = item->DrawnLength / item->Value;
    // Passing the edge's own ratio makes the value fit, so the edge becomes resolved and
    // ApplyScale keeps it.
    FReferences.AddEdge(*item, ratio, 0, 0);
    sum += ratio;
  }
  return sum / static_cast<double>(valued.size());
}

// Gives the edges their lengths and then sets the scale. An edge with its own dimension line and
// text gets Kind 3 and counts towards the ratios. The others get Kind 4 and the sum of their chain
// texts, which may be 0, and stay unresolved until AddEdge finds that the value fits.
void TPolyLabel::Analyze() {
  if (FIsCircle) {
    AnalyzeCircle();
    return;
  }
  if (!CollectDimensions()) return;
  double maxRatio = -1;
  double minRatio = kDetailNone;
  double sum = 0;
  int n = 0;
  double avgRatio = 0;
  for (TSortItem& item : FEdges.Items) {
    TMXTCADElementDrawObj* line = FindDimensionLine(item);
    TMXTCADTextEDO* text = line ? FindDimensionText(line) : nullptr;
    if (line && text) {
      item.Value = DetailNumberOr0(text->GetText());
      item.Kind = 3;
      item.Unresolved = 0;
      const double ratio = item.DrawnLength / item.Value;
      // The edge's own ratio goes into the limits before AddEdge is called, so a measured edge
      // passes the range test there.
      minRatio = std::min(minRatio, ratio);
      maxRatio = std::max(maxRatio, ratio);
      sum += ratio;
      ++n;
    } else {
      // Two chained lines may lead to the same text; the set counts its value once.
      std::set<TMXTCADTextEDO*> texts;
      for (TMXTCADElementDrawObj* chained : FindChainDimensionLines(item))
        if (TMXTCADTextEDO* t = FindDimensionText(chained)) texts.insert(t);
      double value = 0;
      for (TMXTCADTextEDO* t : texts) value += DetailNumberOr0(t->GetText());
      item.Value = value;
      item.Kind = 4;
      item.Unresolved = 1;
    }
    // An edge is judged by the measured edges up to itself. Until the first of these the mean is
    // 0, the minimum huge and the maximum -1, so a chain value fits only on an edge drawn no
    // longer than 50.
    avgRatio = n >= 1 ? sum / n : 0;
    FReferences.AddEdge(item, avgRatio, minRatio, maxRatio);
  }
  if (avgRatio != 0) FEdges.Scale = 1 / avgRatio;
  if (FEdges.Scale == 0 && FPolygon.GetEdgeCount() == 4) {
    const double r = RectangleFallback();
    if (r != 0) FEdges.Scale = 1 / r;
  }
  // Overlaps have to be split before ApplyScale, which sums the stretches along an edge.
  FReferences.MergeAll();
  FHasScale = FEdges.ApplyScale(FReferences);
}

// Reads the radius from dimension lines that lie next to their texts. A circle without usable
// dimensions is still accepted and keeps its drawn radius.
void TPolyLabel::AnalyzeCircle() {
  FHasScale = true;
  const geom::THVNBox2d box = FBox.Offset(3 * FRadius);
  QueryLabelLayer(box, box);
  if (FDimensionLines.empty() || FDimensionTexts.empty()) return;
  // Directions that Build made from the arcs' chords would add totals of 0 to the comparison
  // below.
  FReferences.Clear();
  for (TMXTCADTextEDO* text : FDimensionTexts) {
    const double textAngle =
        geom::Hvncommon2d::NormalAngle2PI_max2PI(text->GetAngle(), geom::kTolerance);
    const geom::THVNCustomLine2d* found = nullptr;
    for (TMXTCADElementDrawObj* edo : LinesInBox(text->GetBox2d().Offset(100))) {
      const geom::THVNCustomLine2d* line = DetailStraightOf(edo);
      if (!line) continue;
      const geom::THVNVector2d d = line->EndPt() - line->StartPt();
      double lineAngle = std::atan2(d.Y, d.X);
      // Line and text are compared over the full turn, so a line drawn opposite to its text does
      // not match. If several lines match, the last one is used.
      if (lineAngle < 0) lineAngle += 2 * std::numbers::pi;
      double diff = std::fabs(lineAngle - textAngle);
      diff = std::min(diff, 2 * std::numbers::pi - diff);
      if (diff < kDetailAngleTol) found = line;
    }
    if (found) FReferences.AddDimension(*found, DetailNumberOr0(text->GetText()), text->GetAngle());
  }
  std::vector<double> totals;
  for (const auto& reference : FReferences.Items) {
    double total = 0;
    for (const TRefPosItem& range : reference->Ranges) total += range.Value;
    totals.push_back(total);
  }
  std::sort(totals.begin(), totals.end());
  // Two directions whose totals agree within 1 are taken as two readings of the diameter: 800 and
  // 801 give a radius of 1601 / 4 = 400.25. With a single direction its total is halved; otherwise
  // the drawn radius stays.
  for (std::size_t i = 0; i + 1 < totals.size(); ++i)
    if (std::fabs(totals[i] - totals[i + 1]) <= 1) {
      FRadius = (totals[i] + totals[i + 1]) / 4;
      return;
    }
  if (totals.size() == 1) FRadius = totals[0] / 2;
}

// Lays the edges end to end, each with its drawn direction and its worked-out length, beginning at
// the shortest measured edge or, if none was measured, at the shortest edge. A missing scale gives
// null, except for a circle.
std::unique_ptr<geom::THVNPolygon2d> TPolyLabel::RebuildPolygon() const {
  if (FEdges.Items.empty()) return nullptr;
  if (FIsCircle)
    return std::make_unique<geom::THVNPolygon2d>(
        geom::THVNPolygon2d::FromCircle(FCircleCentre, FRadius));
  if (!FHasScale) return nullptr;
  int first = 0;
  if (!FEdges.FirstDimensioned(first)) first = 0;
  const int n = static_cast<int>(FEdges.Items.size());
  const int k = FEdges.Items[first].Index;
  auto polygon = std::make_unique<geom::THVNPolygon2d>();
  geom::THVNVector2d at = FEdges.Items[first].Line->StartPt();
  polygon->AddLinePoint(at);
  // The last edge is not laid out but closes the outline, so its own length is not used. With four
  // edges and k = 2 the walk takes 2, 3 and 0, and edge 1 joins the ends.
  for (int step = 0; step < n - 1; ++step) {
    const int index = (k + step) % n;
    const TSortItem* item = nullptr;
    for (const TSortItem& candidate : FEdges.Items)
      if (candidate.Index == index) item = &candidate;
    if (!item) return nullptr;
    at = at + DetailUnit(*item->Line) * item->Value;
    polygon->AddLinePoint(at);
  }
  polygon->Normalize(geom::kTolerance);
  // Using true lengths moves the outline, so its box is brought back onto the drawn centre.
  const geom::THVNVector2d shift = FCentre - polygon->Box().Center();
  for (geom::THVNVertex2d& vertex : polygon->Vertices()) vertex.Pt = vertex.Pt + shift;
  return polygon;
}

}  // namespace columndetail

bool TMXTIdentifyColumnDetailDrawingUtils::RebuildBorder(geom::THVNPolygon2d& polygon,
                                                         TMXTCADEdoContainer* container) {
  if (!container) return false;
  columndetail::TPolyLabel label(polygon, container);
  label.Analyze();
  std::unique_ptr<geom::THVNPolygon2d> rebuilt = label.RebuildPolygon();
  if (!rebuilt ||
      geom::THVNIntersectFunc2d::PolyValidState(*rebuilt) != geom::TPolyValidState::Valid)
    return false;
  polygon.Vertices() = rebuilt->Vertices();
  return true;
}

std::unique_ptr<geom::THVNPolygon2d> TMXTCADColumnDetailIdentifier::PrepareBorder(
    const geom::THVNPolygon2d& polygon) {
  // Works on a clone because RebuildBorder writes its result into the polygon it is given.
  std::unique_ptr<geom::THVNPolygon2d> border = polygon.Clone();
  if (!TMXTIdentifyColumnDetailDrawingUtils::RebuildBorder(*border, FEdoContainer)) return nullptr;
  return border;
}

namespace {

// The label itself when no other type of the floor bears it, else label-N with the
// smallest free N.
std::string DetailUniqueDescription(const std::string& label, std::int32_t typeID,
                                    std::int32_t floorID, std::int32_t elementID,
                                    zeb::IZEBTable& elements) {
  auto onFloor = [&](const zeb::IZEBRecord& row) {
    return row.HasField("FloorID") && !row.IsNull("FloorID") &&
           row.GetAsInteger("FloorID") == floorID;
  };
  bool taken = false;
  for (int i = 0; i < elements.Count() && !taken; ++i) {
    auto row = elements.Item(i);
    // The new record is already in the table, so its own ID is skipped. Here any element type on
    // the floor blocks the plain label, while the numbers below are gathered from the same type
    // only.
    taken = row->ID() != elementID && onFloor(*row) && row->GetAsString("Description") == label;
  }
  if (!taken) return label;
  std::set<std::int32_t> used;
  for (int i = 0; i < elements.Count(); ++i) {
    auto row = elements.Item(i);
    if (row->ID() == elementID || !onFloor(*row)) continue;
    if (!row->HasField("ElementTypeID") || row->GetAsInteger("ElementTypeID") != typeID) continue;
    if (row->HasField("UnitFlag") && row->GetAsBoolean("UnitFlag") && row->HasField("IsParam") &&
        row->GetAsBoolean("IsParam"))
      continue;
    const std::string text = row->GetAsString("Description");
    // Needs the label, a dash and at least one more character. With C1-1 and C1-3 in use, the loop
    // at the end gives C1-2.
    if (text.size() <= label.size() + 1 || text.compare(0, label.size(), label) != 0 ||
        text[label.size()] != '-')
      continue;
    int n = 0;
    if (base::TryStrToInt(text.substr(label.size() + 1), n) && n > 0) used.insert(n);
  }
  std::int32_t n = 1;
  while (used.count(n)) ++n;
  return label + "-" + std::to_string(n);
}

}  // namespace

// Adds a type record on the container's floor and fills it. Null means that there is no model or
// container, or that AddElement gave no record. An empty label skips the description; records[1],
// when present, takes the section data.
TRecordPtr TMXTCADColumnDetailIdentifier::BuildElementType(const geom::THVNPolygon2d& /*polygon*/,
                                                           const std::string& labelText,
                                                           TMXTColumnInfo& info) {
  std::shared_ptr<zeb::IZEBModel> model = GetProjectModel();
  if (!model || !FEdoContainer) return nullptr;
  const std::int32_t typeID = info.CodeKind == 4 ? kTieColumnTypeID : kColumnTypeID;
  const std::int32_t floorID = FEdoContainer->GetFloorID();
  TElementRecords records;
  try {
    if (!MXTModelDBUtils::AddElement(floorID, typeID, *model, true, false, -1, records) ||
        !records[0])
      return nullptr;
    MXTTransferData::AddDefaultWorkQtyItems(records[0]);
    if (!labelText.empty()) {
      auto elements = records[0]->Table();
      records[0]->SetValue("Description",
                           base::Variant(DetailUniqueDescription(labelText, typeID, floorID,
                                                                 records[0]->ID(), *elements)));
    }
    if (records[1]) WriteTypeSection(*records[1], info);
    MXTIdentifyCADCommon::ApplySectionSchema(*model, records[0]);
    return records[0];
  } catch (const zeb::EZEBFieldException&) {
    // A field exception and an overflow both end as the same message about the column size.
    MXTException::RaiseMXTError(kMsgColumnSizeInvalid, -1);
  } catch (const std::overflow_error&) {
    MXTException::RaiseMXTError(kMsgColumnSizeInvalid, -1);
  }
}

void TMXTCADColumnDetailIdentifier::ReportResult() {
  if (FCount > 0)
    base::ShowPrompt(base::Format(kMsgColumnDetailsFound, {FCount}));
  else
    base::ShowPrompt(kMsgNoColumnDetailFound);
}

// Registers how to create the two identifiers; the lambdas create one only when called with an
// editor and a project.
void RegisterColumnIdentifiers() {
  using MXTCadIdentifierClasses::TKindClass;
  MXTCadIdentifierClasses::RegisterClass(
      TKindClass::Column, [](view::scene::IMXTEdoEditorService* editor, TMXT2008Project* project) {
        return TMXTCadIdentifier::Create<TMXTCADColumnIdentifier>(editor, project);
      });
  MXTCadIdentifierClasses::RegisterClass(
      TKindClass::ColumnDetail,
      [](view::scene::IMXTEdoEditorService* editor, TMXT2008Project* project) {
        return TMXTCadIdentifier::Create<TMXTCADColumnDetailIdentifier>(editor, project);
      });
}

}  // namespace mxt
