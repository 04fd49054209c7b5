/*
 * Turns a pair of compared items into reason flags, combined with OR so that flags passed in by
 * the caller are kept. Analyze fixes the order: empty sides first, then the PairItems hook, then
 * the length and area sums. In the extended strategy PairItems either lets PairLines store the
 * matching B lines as related adapters on each A adapter, or compares the two sides crosswise.
 * Both routes end in CompareProps, which raises the property flag.
 */
#include "compare/reason_analysis.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/math_utils.h"
#include "compare/edo_overlay_checker.h"
#include "compare/shape_compare.h"
#include "geom/position.h"
#include "model/core/common_utils.h"
#include "model/core/element_draw_obj.h"
#include "model/core/shape_kinds.h"

namespace vpq {

namespace {

const geom::THVNCustomLine2d* ReasonLineOf(const mxt::TMXTElementDrawObj* edo) {
  auto line = edo ? mxt::MXTShapeKinds::AsLineShape(edo->GetShape()) : nullptr;
  return line ? line->GetLine() : nullptr;
}

double LengthOf(const mxt::TMXTElementDrawObj* edo) {
  const geom::THVNCustomLine2d* line = ReasonLineOf(edo);
  return line ? line->Length() : 0;
}

double PlanAreaOf(const mxt::TMXTElementDrawObj* edo) {
  auto* shape = edo ? edo->GetShape() : nullptr;
  auto* outline = shape ? shape->GetOutline() : nullptr;
  return outline ? outline->Area() : 0;
}

bool HasFace(const TVPQAdapterList& list) {
  return std::any_of(list.begin(), list.end(),
                     [](const auto& a) { return a && a->GetShapeKind() == 2; });
}

// Composite elements (reference kind 2) meet through their members.
std::vector<mxt::TMXTElementDrawObj*> PartsOf(mxt::TMXTElementDrawObj* edo) {
  // Members are taken one level deep. A composite without members yields an empty list, so it
  // overlaps nothing.
  std::vector<mxt::TMXTElementDrawObj*> parts;
  if (edo && edo->GetRefKind() == 2) {
    for (int i = 0; i < edo->SubEDOCount(); ++i)
      if (auto* sub = edo->GetSubEDO(i)) parts.push_back(sub);
  } else if (edo) {
    parts.push_back(edo);
  }
  return parts;
}

bool EdosOverlap(mxt::TMXTElementDrawObj* a, mxt::TMXTElementDrawObj* b) {
  for (auto* pa : PartsOf(a))
    for (auto* pb : PartsOf(b))
      if (TVPQEDOOverlayChecker::IsOverlappedEDO(pa, pb)) return true;
  return false;
}

bool SameResolution(double a, double b) {
  // The tolerance follows the smaller magnitude, with a floor of 1e-12: two values near 1000 may
  // differ by about 1e-9, values below 1 by 1e-12.
  const double epsilon = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
  return std::fabs(a - b) <= epsilon;
}

}  // namespace

std::string DescribeReasonFlags(std::uint8_t flags) {
  if (flags & kRfProperty) return kReasonProperty;
  if (flags & kRfSketch) return kReasonSketch;
  if (flags & kRfPosition) return kReasonPosition;
  return {};
}

bool IsUnitBuiltType(std::int32_t type) {
  return mxt::MXTCommonUtils::IsUnitBuiltElementType(type);
}

void TVPQBaseReasonAnalyzeStrategy::Analyze(const IORVAPQEDOCompareItem& a,
                                            const IORVAPQEDOCompareItem& b, std::uint8_t& flags) {
  if (a.IsEmpty() || b.IsEmpty()) {
    flags |= kRfPosition;
    return;
  }
  PairItems(a, b, flags);
  // A flag from the pairing, or one handed in by the caller, skips the sums, so they speak only
  // when nothing else explained the difference.
  if (flags != 0) return;
  CompareLengths(a.GetAdapters(), b.GetAdapters(), flags);
  CompareAreas(a.GetAdapters(), b.GetAdapters(), flags);
}

void TVPQBaseReasonAnalyzeStrategy::CompareLengths(const TVPQAdapterList& a,
                                                   const TVPQAdapterList& b, std::uint8_t& flags) {
  auto sum = [](const TVPQAdapterList& list) {
    double total = 0;
    for (const auto& adapter : list) total += LengthOf(adapter ? adapter->GetEDO() : nullptr);
    // Only the total is rounded, so splitting is no difference: lines of 400 and 600 match a
    // single line of 1000. Elements without a line add 0.
    return base::Round(total);
  };
  if (sum(a) != sum(b)) flags |= kRfSketch;
}

void TVPQBaseReasonAnalyzeStrategy::CompareAreas(const TVPQAdapterList& a, const TVPQAdapterList& b,
                                                 std::uint8_t& flags) {
  if (!HasFace(a) && !HasFace(b)) return;
  auto sum = [](const TVPQAdapterList& list) {
    double total = 0;
    for (const auto& adapter : list) total += PlanAreaOf(adapter ? adapter->GetEDO() : nullptr);
    return base::Round(total);
  };
  if (sum(a) != sum(b)) flags |= kRfSketch;
}

void TVPQExtReasonAnalyzeStrategy::PairItems(const IORVAPQEDOCompareItem& a,
                                             const IORVAPQEDOCompareItem& b, std::uint8_t& flags) {
  const TVPQAdapterList& listA = a.GetAdapters();
  const TVPQAdapterList& listB = b.GetAdapters();
  // Line pairing needs several elements on both sides, and the first element of each list is
  // tested for a line on behalf of its whole list. Other items are compared crosswise below.
  if (listA.size() > 1 && listB.size() > 1 && ReasonLineOf(listA.front()->GetEDO()) &&
      ReasonLineOf(listB.front()->GetEDO())) {
    PairLines(listA, listB);
    for (const auto& adapter : listA) {
      // An A line whose best run is empty has no related adapters and raises no flag here.
      const TVPQAdapterList related = adapter->GetRelatedAdapters();
      for (const auto& other : related) CompareProps(*adapter, *other, flags);
    }
    return;
  }
  for (const auto& adapterA : listA)
    for (const auto& adapterB : listB) CompareProps(*adapterA, *adapterB, flags);
}

void TVPQExtReasonAnalyzeStrategy::CompareProps(IORVAPQEdoAdapter& a, IORVAPQEdoAdapter& b,
                                                std::uint8_t& flags) {
  // The type of A alone decides whether units count. A unit mismatch settles the flag at once;
  // matching units still leave the elements' own properties to compare.
  if (IsUnitBuiltType(a.GetElementTypeID()) && !SameSubUnits(a, b)) {
    flags |= kRfProperty;
    return;
  }
  auto propsA = a.GetPropsAdapter();
  auto propsB = b.GetPropsAdapter();
  if (propsA && propsB && !propsA->HasSameProps(*propsB, FCondition)) flags |= kRfProperty;
}

bool TVPQExtReasonAnalyzeStrategy::SameSubUnits(IORVAPQEdoAdapter& a, IORVAPQEdoAdapter& b) {
  const TVPQAdapterList& unitsA = a.GetUnitAdapters();
  const TVPQAdapterList& unitsB = b.GetUnitAdapters();
  if (unitsA.size() != unitsB.size()) return false;
  // Units are matched by position, not searched for. A pair lacking a props adapter is passed
  // over.
  for (std::size_t i = 0; i < unitsA.size(); ++i) {
    auto propsA = unitsA[i]->GetPropsAdapter();
    auto propsB = unitsB[i]->GetPropsAdapter();
    if (propsA && propsB && !propsA->HasSameProps(*propsB, FCondition)) return false;
  }
  return true;
}

// Tries the full list and the lists without the first, the last or both ends. The score adds the
// covered share of the A line to the covered share of the B lines, and lengths must run parallel
// to sorted. For a line of 1000 with overlaps 10 and 990 on candidates 500 and 990 long, the full
// run scores 1 + 1000/1490, about 1.67; without the first it is 0.99 + 1 = 1.99, which wins.
TIntersectEdoArray TVPQExtReasonAnalyzeStrategy::BestRun(const TIntersectEdoArray& sorted,
                                                         double lineLength,
                                                         const std::vector<double>& lengths) {
  const std::size_t n = sorted.size();
  struct TRun {
    std::size_t First, Last;  // [First, Last)
  };
  // Tried in this order; a later run wins only with a strictly greater score.
  const TRun runs[] = {{0, n > 0 ? n - 1 : 0}, {0, n}, {1, n > 0 ? n - 1 : 0}, {1, n}};
  double best = 0;
  std::optional<TRun> chosen;
  for (const TRun& run : runs) {
    if (run.First >= run.Last || run.Last > n) continue;
    double covered = 0, whole = 0;
    for (std::size_t i = run.First; i < run.Last; ++i) {
      covered += sorted[i].OverlapLength;
      whole += lengths[i];
    }
    const double score =
        (lineLength > 0 ? covered / lineLength : 0) + (whole > 0 ? covered / whole : 0);
    if (score > best && !SameResolution(score, best)) {
      best = score;
      chosen = run;
    }
  }
  if (!chosen) return {};
  return TIntersectEdoArray(sorted.begin() + static_cast<std::ptrdiff_t>(chosen->First),
                            sorted.begin() + static_cast<std::ptrdiff_t>(chosen->Last));
}

void TVPQExtReasonAnalyzeStrategy::PairLines(const TVPQAdapterList& listA,
                                             const TVPQAdapterList& listB) {
  for (const auto& a : listA) {
    mxt::TMXTElementDrawObj* edo = a->GetEDO();
    TIntersectEdoArray candidates;
    if (edo) {
      // The shift moves the drawn element itself, so it must be undone on both paths; the catch
      // block moves it back before rethrowing. The overlap test and SubSeg need both elements in
      // B's coordinates.
      ShiftEDO(FOffset, *edo);
      try {
        const geom::THVNCustomLine2d* line = ReasonLineOf(edo);
        for (const auto& b : listB) {
          if (!EdosOverlap(edo, b->GetEDO())) continue;
          const geom::THVNCustomLine2d* other = ReasonLineOf(b->GetEDO());
          double covered = 0;
          if (line && other)
            if (auto piece =
                    geom::THVNPositionFunc2d::SubSeg(*line, other->StartPt(), other->EndPt()))
              covered = piece->Length();
          candidates.push_back({b, covered});
        }
      } catch (...) {
        ShiftEDO(-FOffset, *edo);
        throw;
      }
      ShiftEDO(-FOffset, *edo);
    }
    FCurrentEdo = edo;
    const geom::THVNCustomLine2d* line = ReasonLineOf(edo);
    if (line) {
      auto at = [&](const geom::THVNVector2d& p) {
        return geom::THVNPositionFunc2d::ExtLengthAtPoint(*line, p);
      };
      // BestRun can drop candidates only at the ends of the list, so this order decides which ones
      // may go: start position first, end position on equal starts, list order on a full tie.
      std::stable_sort(candidates.begin(), candidates.end(), [&](const auto& x, const auto& y) {
        const auto* lx = ReasonLineOf(x.Edo->GetEDO());
        const auto* ly = ReasonLineOf(y.Edo->GetEDO());
        if (!lx || !ly) return false;
        const double sx = at(lx->StartPt()), sy = at(ly->StartPt());
        if (!SameResolution(sx, sy)) return sx < sy;
        const double ex = at(lx->EndPt()), ey = at(ly->EndPt());
        return !SameResolution(ex, ey) && ex < ey;
      });
    }
    // Filled after the sort, because BestRun reads lengths[i] as the length of sorted[i].
    std::vector<double> lengths;
    for (const auto& c : candidates) lengths.push_back(LengthOf(c.Edo->GetEDO()));
    a->SetRelatedAdapters({});
    for (const auto& c : BestRun(candidates, LengthOf(edo), lengths)) a->AddRelatedAdapter(c.Edo);
  }
}

}  // namespace vpq
