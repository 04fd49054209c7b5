#include "model/core/axis_intersections.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geom/intersect.h"
#include "geom/plane_common.h"

namespace mxt {

using geom::Hvncommon2d;
using geom::THVNVector2d;

namespace {
constexpr double kCrossTol = geom::kTolerance;
// A sum of squares this much above another is above it whatever the rounding of either.
constexpr double kFarAbove = 1 + 1e-9;
}  // namespace

// ---- quadtree ----

TMXTAxisIntsTree::~TMXTAxisIntsTree() {
  Clear();
}

void TMXTAxisIntsTree::Clear() {
  FIndex.clear();
  FIndexed.store(false);
  // Iteratively: a tree fed in sorted order can be as deep as it has nodes.
  std::vector<std::unique_ptr<TNode>> pending;
  if (FRoot) pending.push_back(std::move(FRoot));
  while (!pending.empty()) {
    std::unique_ptr<TNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->Children)
      if (child) pending.push_back(std::move(child));
  }
}

int TMXTAxisIntsTree::NodeCount() const {
  int count = 0;
  std::vector<const TNode*> pending;
  if (FRoot) pending.push_back(FRoot.get());
  while (!pending.empty()) {
    const TNode* node = pending.back();
    pending.pop_back();
    ++count;
    for (const auto& child : node->Children)
      if (child) pending.push_back(child.get());
  }
  return count;
}

namespace {
// Hvncommon2d::CompareValue, step for step, where the compiler can inline it: a query for an
// element's label compares at every node it visits.
inline int CompareWithin(double a, double b, double tol) {
  if (std::isnan(a) || std::isnan(b)) return 1;
  if (a < b - tol) return -1;
  if (a > b + tol) return 1;
  return 0;
}
}  // namespace

int TMXTAxisIntsTree::QuadrantOf(const THVNVector2d& p, const THVNVector2d& n) {
  const int cx = CompareWithin(p.X, n.X, kCrossTol);
  const int cy = CompareWithin(p.Y, n.Y, kCrossTol);
  if (cx > 0) return cy > 0 ? 3 : cy < 0 ? 2 : 6;
  if (cx < 0) return cy > 0 ? 4 : cy < 0 ? 1 : 8;
  return cy > 0 ? 7 : cy < 0 ? 5 : 0;
}

namespace {
// The child a quadrant code descends to (-1 for the node's own point).
constexpr int kChildOfCode[9] = {-1, 0, 1, 2, 3, 0, 1, 3, 0};

// Children to visit per quadrant code: when the query is far from the node in both
// directions, and otherwise.
struct TOrder {
  int Count;
  int Child[3];
};
constexpr TOrder kFar[9] = {{0, {}},     {1, {0}},    {1, {1}},    {1, {2}},   {1, {3}},
                            {2, {0, 1}}, {2, {1, 2}}, {2, {2, 3}}, {2, {3, 0}}};
constexpr TOrder kNear[9] = {{0, {}},        {3, {0, 1, 3}}, {3, {0, 1, 2}},
                             {3, {1, 2, 3}}, {3, {2, 3, 0}}, {2, {0, 1}},
                             {2, {1, 2}},    {2, {2, 3}},    {2, {3, 0}}};

// The place of child in a visiting order, -1 when the order leaves it out.
int PlaceIn(const TOrder& order, int child) {
  for (int i = 0; i < order.Count; ++i)
    if (order.Child[i] == child) return i;
  return -1;
}

}  // namespace

// Ties the nearest search collects; more than fit leave the answer to the visit.
struct TMXTAxisIntsTree::TTies {
  static constexpr int kCapacity = 8;
  const TNode* Items[kCapacity];
  int Count = 0;
  bool Overflow = false;
};

void TMXTAxisIntsTree::Add(const TMXTAxisInt* intersection) {
  if (!intersection || intersection->AxisInfo1.GetName().empty() ||
      intersection->AxisInfo2.GetName().empty())
    return;
  const THVNVector2d& p = intersection->Point;
  std::unique_ptr<TNode>* slot = &FRoot;
  TNode* parent = nullptr;
  int childIndex = -1;
  while (*slot) {
    const int child = kChildOfCode[QuadrantOf(p, (*slot)->Point)];
    if (child < 0) return;
    parent = slot->get();
    childIndex = child;
    slot = &(*slot)->Children[child];
  }
  *slot = std::make_unique<TNode>();
  TNode& added = **slot;
  added.Point = p;
  added.AxisInt = intersection;
  added.Parent = parent;
  added.ChildIndex = childIndex;
  added.Depth = parent ? parent->Depth + 1 : 0;
  FIndex.clear();
  FIndexed.store(false);
}

const TMXTAxisInt* TMXTAxisIntsTree::FindNearest(const THVNVector2d& p) const {
  if (!FRoot) return nullptr;
  if (!FIndexed.load(std::memory_order_acquire)) BuildIndex();
  if (!FIndexUsable || !std::isfinite(p.X) || !std::isfinite(p.Y)) return FindNearestByVisit(p);
  double best = std::numeric_limits<double>::infinity();
  TTies ties;
  SearchIndex(p, 0, FIndex.size(), true, best, ties);
  // The visit starts from this distance and finds nothing beyond it.
  if (ties.Count == 0 || ties.Overflow || !(best < 2147483647.0)) return FindNearestByVisit(p);
  const TNode* first = nullptr;
  for (int i = 0; i < ties.Count; ++i) {
    const TNode* node = ties.Items[i];
    if (!VisitReaches(p, *node, best)) return FindNearestByVisit(p);
    if (!first || VisitedBefore(p, *node, *first)) first = node;
  }
  return first->AxisInt;
}

void TMXTAxisIntsTree::BuildIndex() const {
  std::lock_guard lock(FIndexLock);
  if (FIndexed.load(std::memory_order_relaxed)) return;
  FIndex.clear();
  FIndexUsable = true;
  std::vector<const TNode*> pending;
  if (FRoot) pending.push_back(FRoot.get());
  while (!pending.empty()) {
    const TNode* node = pending.back();
    pending.pop_back();
    FIndex.push_back({node->Point.X, node->Point.Y, node});
    FIndexUsable = FIndexUsable && std::isfinite(node->Point.X) && std::isfinite(node->Point.Y);
    for (const auto& child : node->Children)
      if (child) pending.push_back(child.get());
  }
  // Each range's middle item splits it, by x and y in turn.
  struct TRange {
    std::size_t Begin, End;
    bool ByX;
  };
  std::vector<TRange> ranges{{0, FIndex.size(), true}};
  while (!ranges.empty()) {
    const TRange r = ranges.back();
    ranges.pop_back();
    if (r.End - r.Begin < 2) continue;
    const std::size_t mid = r.Begin + (r.End - r.Begin) / 2;
    std::nth_element(
        FIndex.begin() + static_cast<std::ptrdiff_t>(r.Begin),
        FIndex.begin() + static_cast<std::ptrdiff_t>(mid),
        FIndex.begin() + static_cast<std::ptrdiff_t>(r.End),
        [byX = r.ByX](const TKdItem& a, const TKdItem& b) { return byX ? a.X < b.X : a.Y < b.Y; });
    ranges.push_back({r.Begin, mid, !r.ByX});
    ranges.push_back({mid + 1, r.End, !r.ByX});
  }
  FIndexed.store(true, std::memory_order_release);
}

void TMXTAxisIntsTree::SearchIndex(const THVNVector2d& p, std::size_t begin, std::size_t end,
                                   bool byX, double& best, TTies& ties) const {
  while (begin < end) {
    const std::size_t mid = begin + (end - begin) / 2;
    const TKdItem& item = FIndex[mid];
    // The very distance the visit computes, so that ties are ties for both; only where it can
    // be as near as best (a sum of squares far above best² is a distance above it).
    const double dx = p.X - item.X, dy = p.Y - item.Y;
    if (!(dx * dx + dy * dy > best * best * kFarAbove)) {
      const double d = p.DistanceTo(item.Node->Point);
      if (d < best) {
        best = d;
        ties.Count = 0;
        ties.Overflow = false;
      }
      if (d == best) {
        if (ties.Count < TTies::kCapacity)
          ties.Items[ties.Count++] = item.Node;
        else
          ties.Overflow = true;
      }
    }
    const double diff = byX ? p.X - item.X : p.Y - item.Y;
    std::size_t nearBegin = mid + 1, nearEnd = end, farBegin = begin, farEnd = mid;
    if (diff < 0) {
      nearBegin = begin;
      nearEnd = mid;
      farBegin = mid + 1;
      farEnd = end;
    }
    SearchIndex(p, nearBegin, nearEnd, !byX, best, ties);
    // The far side lies at least |diff| away: beyond best by more than any rounding, none of
    // it can be as near.
    if (diff * diff > best * best * kFarAbove) return;
    begin = farBegin;
    end = farEnd;
    byX = !byX;
  }
}

bool TMXTAxisIntsTree::VisitReaches(const THVNVector2d& p, const TNode& node, double distance) {
  for (const TNode* child = &node; child->Parent; child = child->Parent) {
    const TNode& above = *child->Parent;
    const int code = QuadrantOf(p, above.Point);
    if (PlaceIn(kNear[code], child->ChildIndex) < 0) return false;
    if (PlaceIn(kFar[code], child->ChildIndex) >= 0) continue;
    // Left out only when the visit finds the query far from the node in both directions,
    // which it cannot while a node at distance is still to come.
    if (std::fabs(p.X - above.Point.X) > distance && std::fabs(p.Y - above.Point.Y) > distance)
      return false;
  }
  return true;
}

bool TMXTAxisIntsTree::VisitedBefore(const THVNVector2d& p, const TNode& a, const TNode& b) {
  const TNode* x = &a;
  const TNode* y = &b;
  while (x->Depth > y->Depth) x = x->Parent;
  while (y->Depth > x->Depth) y = y->Parent;
  if (x == y) return a.Depth < b.Depth;  // a node comes before the nodes below it
  while (x->Parent != y->Parent) {
    x = x->Parent;
    y = y->Parent;
  }
  const TOrder& order = kNear[QuadrantOf(p, x->Parent->Point)];
  return PlaceIn(order, x->ChildIndex) < PlaceIn(order, y->ChildIndex);
}

const TMXTAxisInt* TMXTAxisIntsTree::FindNearestByVisit(const THVNVector2d& p) const {
  double best = 2147483647.0;
  const TMXTAxisInt* candidate = nullptr;
  // Depth first in the visiting order: children pushed in reverse.
  std::vector<const TNode*> pending;
  if (FRoot) pending.push_back(FRoot.get());
  while (!pending.empty()) {
    const TNode* n = pending.back();
    pending.pop_back();
    const double dx = std::fabs(p.X - n->Point.X);
    const double dy = std::fabs(p.Y - n->Point.Y);
    // The exact distance only where it can win: a plain sum of squares above best² by far
    // more than its rounding error is a distance above best, which changes nothing.
    if (!(dx > best) && !(dy > best) && !(dx * dx + dy * dy > best * best * kFarAbove)) {
      const double d = p.DistanceTo(n->Point);
      if (d < best) {
        best = d;
        candidate = n->AxisInt;
        if (d == 0) break;
      }
    }
    const int code = QuadrantOf(p, n->Point);
    const TOrder& order = dx > best && dy > best ? kFar[code] : kNear[code];
    for (int i = order.Count - 1; i >= 0; --i)
      if (const TNode* child = n->Children[order.Child[i]].get()) pending.push_back(child);
  }
  return candidate;
}

// ---- list ----

void TMXTAxisInts::Add(std::unique_ptr<TMXTAxisInt> intersection) {
  if (!intersection) return;
  FItems.push_back(std::move(intersection));
  FTree.Add(FItems.back().get());
}

void TMXTAxisInts::Clear() {
  FTree.Clear();
  FItems.clear();
}

// ---- calculator ----

double MXTAxisInts::RadiusOf(const geom::THVNCustomLine2d* first,
                             const geom::THVNCustomLine2d* second) {
  for (const geom::THVNCustomLine2d* curve : {first, second}) {
    if (!curve || !curve->IsArc()) continue;
    const double radius = static_cast<const geom::THVNArc2d*>(curve)->Radius();
    if (!Hvncommon2d::SameValue(radius, 0, 0.001)) return radius;
  }
  return 0;
}

TAxisIntsCalculator::TAxisIntsCalculator(const TAxisGridEDOContainer& grids, TMXTAxisInts& result,
                                         const TAssisAxisContainer* auxAxes)
    : FGrids(grids), FAuxAxes(auxAxes), FResult(result) {
  FResult.Clear();
}

bool TAxisIntsCalculator::IsComplete(const IMXTAxisGridEDO& grid) {
  return grid.GetAxisCount() == grid.GetBoundAxisCount();
}

const geom::THVNCustomLine2d* TAxisIntsCalculator::CurveOf(const IMXTCustomAxis& axis) {
  auto found = FCurveCache.find(&axis);
  if (found != FCurveCache.end()) return found->second.get();
  return (FCurveCache[&axis] = axis.NewIntersectionCurve()).get();
}

void TAxisIntsCalculator::Calculate() {
  // The intersection curves live for one calculation, also when it fails.
  struct TCacheGuard {
    decltype(FCurveCache)& Cache;
    ~TCacheGuard() { Cache.clear(); }
  } guard{FCurveCache};
  for (int i = 0; i < FGrids.GetCount(); ++i) CalcGrid(*FGrids.GetItem(i));
  if (FAuxAxes)
    for (int i = 0; i < FAuxAxes->GetCount(); ++i)
      for (int j = 0; j < i; ++j) CalcAuxPair(*FAuxAxes->GetItem(i), *FAuxAxes->GetItem(j));
}

void TAxisIntsCalculator::CalcGrid(IMXTAxisGridEDO& grid) {
  if (!IsComplete(grid)) return;
  for (int h = 0; h < FGrids.GetCount(); ++h) {
    IMXTAxisGridEDO& other = *FGrids.GetItem(h);
    if (!IsComplete(other)) continue;
    if (&other == &grid) {
      CalcWithinGrid(grid);
      break;
    }
    const std::int32_t owner = std::min(other.GetEDOID(), grid.GetEDOID());
    for (int a = 0; a < other.GetAxisCount(); ++a)
      if (IMXTCustomAxis* axis = other.GetAxis(a)) CalcAxisWithGrid(grid, *axis, owner);
  }
  if (FAuxAxes)
    for (int i = 0; i < FAuxAxes->GetCount(); ++i)
      CalcAxisWithGrid(grid, *FAuxAxes->GetItem(i), grid.GetEDOID());
}

void TAxisIntsCalculator::AddInt(IMXTCustomAxis& first, IMXTCustomAxis& second,
                                 const THVNVector2d& point, std::int32_t owner, double angle) {
  auto intersection = std::make_unique<TMXTAxisInt>();
  intersection->OwnerID = owner;
  intersection->AxisInfo1 = {&first, first.GetDisplayCurve()};
  intersection->AxisInfo2 = {&second, second.GetDisplayCurve()};
  intersection->Point = point;
  intersection->Angle = angle;
  intersection->Radius =
      MXTAxisInts::RadiusOf(intersection->AxisInfo1.Curve, intersection->AxisInfo2.Curve);
  FResult.Add(std::move(intersection));
}

namespace {

bool IsStraight(const geom::THVNCustomLine2d* curve) {
  return curve && !curve->IsArc();
}

// The points where two curves meet: one or two; none for no point or an overlap.
int Meet(const geom::THVNCustomLine2d* a, const geom::THVNCustomLine2d* b, THVNVector2d& p1,
         THVNVector2d& p2) {
  if (!a || !b) return 0;
  switch (geom::THVNIntersectFunc2d::Intersect(*a, *b, kCrossTol, p1, p2)) {
    case geom::TIntersectResult::OnePoint:
      return 1;
    case geom::TIntersectResult::TwoPoints:
      return 2;
    default:
      return 0;
  }
}

}  // namespace

void TAxisIntsCalculator::CalcWithinGrid(IMXTAxisGridEDO& grid) {
  if (grid.IsDeleted()) return;
  const int n = grid.GetAxisCount();
  for (int i = 0; i < n; ++i) {
    IMXTCustomAxis* ai = grid.GetAxis(i);
    if (!ai || !ai->TakesPartInIntersections()) continue;
    for (int j = n - 1; j > i; --j) {
      IMXTCustomAxis* aj = grid.GetAxis(j);
      if (!aj || !aj->TakesPartInIntersections()) continue;
      THVNVector2d p1, p2;
      // Two axes of one grid meeting twice (arcs) name no position.
      if (Meet(CurveOf(*aj), CurveOf(*ai), p1, p2) != 1) continue;
      double angle = 0;
      if (grid.GetGridKind() != 1) {
        angle = grid.GetNormalizedRotation();
      } else if (IsStraight(aj->GetDisplayCurve())) {
        angle = aj->GetDisplayCurve()->Angle();
      } else if (IsStraight(ai->GetDisplayCurve())) {
        angle = ai->GetDisplayCurve()->Angle();
      }
      AddInt(*aj, *ai, p1, grid.GetEDOID(), angle);
    }
  }
}

void TAxisIntsCalculator::CalcAxisWithGrid(IMXTAxisGridEDO& grid, IMXTCustomAxis& axis,
                                           std::int32_t owner) {
  if (!axis.TakesPartInIntersections()) return;
  for (int k = 0; k < grid.GetAxisCount(); ++k) {
    IMXTCustomAxis* ak = grid.GetAxis(k);
    if (!ak || !ak->TakesPartInIntersections()) continue;
    THVNVector2d p1, p2;
    const int count = Meet(CurveOf(axis), CurveOf(*ak), p1, p2);
    if (count == 0) continue;
    double angle = 0;
    if (grid.GetGridKind() != 1) {
      angle = grid.GetNormalizedRotation();
    } else if (IMXTAxisGridEDO* owning = axis.GetOwnerGrid()) {
      angle = owning->GetGridKind() != 1 ? owning->GetNormalizedRotation() : 0;
    } else if (IsStraight(ak->GetDisplayCurve())) {
      angle = ak->GetDisplayCurve()->Angle();
    }
    AddInt(*ak, axis, p1, owner, angle);
    if (count == 2) AddInt(*ak, axis, p2, owner, angle);
  }
}

void TAxisIntsCalculator::CalcAuxPair(IMXTCustomAxis& later, IMXTCustomAxis& earlier) {
  if (!earlier.TakesPartInIntersections() || !later.TakesPartInIntersections()) return;
  THVNVector2d p1, p2;
  const int count = Meet(CurveOf(earlier), CurveOf(later), p1, p2);
  if (count >= 1) AddInt(later, earlier, p1, TMXTAxisInt::kNoOwner, 0);
  if (count == 2) AddInt(later, earlier, p2, TMXTAxisInt::kNoOwner, 0);
}

}  // namespace mxt
