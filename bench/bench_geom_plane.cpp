// Plane geometry against Boost.Geometry on the same input: the union of 10,000 small
// rectangles, the intersection of two 5,000-vertex polygons (also through the clipping
// engine alone), 1,000,000 point-in-polygon tests, and the three Booleans of 10,000 pairs
// of near copies at plan scale. The near-copy check runs millions of such pairs, each
// against the peer (points decide where the two differ), and counts wrong answers. Without
// a peer: Booleans of outlines with large-radius arcs and copies of themselves, and the
// offset of an outline kilometres across with arcs.

#include <benchmark/benchmark.h>

// Boost.Geometry's own templates trip GCC 12's maybe-uninitialized analysis once inlined.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define BOOST_ALLOW_DEPRECATED_HEADERS  // one of its headers includes a retired one

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "geom/intersect.h"
#include "geom/near_pairs.h"
#include "geom/offset.h"
#include "geom/plane_tessellate.h"
#include "geom/position.h"
#include "platform/heap_policy.h"

namespace {

namespace bg = boost::geometry;
using TBPoint = bg::model::d2::point_xy<double>;
using TBPolygon = bg::model::polygon<TBPoint, false>;  // counter-clockwise, closed
using TBMulti = bg::model::multi_polygon<TBPolygon>;

constexpr int kRectangles = 10000;
constexpr int kVertices = 5000;
constexpr int kPoints = 1000000;
constexpr int kTestPolygonVertices = 200;

// The heap policy the program sets at start (freed memory kept for the next use: fresh
// pages are dear on virtual machines); BENCH_DEFAULT_HEAP=1 measures with the C library's.
const bool kHeapPolicy = std::getenv("BENCH_DEFAULT_HEAP") == nullptr && base::KeepFreedHeap();

TBPolygon ToBoost(const geom::THVNPolygon2d& p) {
  TBPolygon b;
  for (const auto& v : p.Vertices()) bg::append(b.outer(), TBPoint(v.Pt.X, v.Pt.Y));
  bg::correct(b);
  return b;
}

std::vector<geom::THVNMultiPolygon2d> Rectangles() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> pos(0, 20000), size(50, 400);
  std::vector<geom::THVNMultiPolygon2d> rects(kRectangles);
  for (auto& r : rects) {
    double x = pos(rng), y = pos(rng);
    r.Add(geom::THVNPolygon2d::FromBox({x, y, x + size(rng), y + size(rng)}));
  }
  return rects;
}

// A ring of n vertices about a centre, star-shaped so always simple: smooth, an outline with
// bays and bulges and every vertex a little off the curve; or jagged, every vertex at its own
// random distance, so that two of them cross thousands of times.
geom::THVNPolygon2d Wavy(int n, geom::THVNVector2d centre, double radius, unsigned seed,
                         bool jagged = false) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> jitter(-0.002, 0.002), spike(-0.15, 0.15);
  geom::THVNPolygon2d p;
  for (int k = 0; k < n; ++k) {
    double a = geom::kTwoPi * k / n;
    double r =
        jagged
            ? radius * (1 + spike(rng))
            : radius * (1 + 0.1 * std::sin(13 * a + seed) + 0.02 * std::sin(157 * a) + jitter(rng));
    p.AddLinePoint(centre + geom::THVNVector2d{std::cos(a), std::sin(a)} * r);
  }
  return p;
}

std::vector<geom::THVNVector2d> Points() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> pos(-1200, 1200);
  std::vector<geom::THVNVector2d> pts(kPoints);
  for (auto& p : pts) p = {pos(rng), pos(rng)};
  return pts;
}

void BM_UnionRectangles_Ours(benchmark::State& state) {
  auto rects = Rectangles();
  std::vector<const geom::THVNMultiPolygon2d*> items;
  for (const auto& r : rects) items.push_back(&r);
  double area = 0;
  for (auto _ : state) {
    geom::THVNMultiPolygon2d u = geom::THVNIntersectFunc2d::MergePolygons(items);
    area = u.Area();
    benchmark::DoNotOptimize(area);
  }
  state.counters["area"] = area;
}
BENCHMARK(BM_UnionRectangles_Ours)->Unit(benchmark::kMillisecond);

// Boost has no n-ary union: merge pairwise in a balanced tree, the usual way.
TBMulti CascadedUnion(std::vector<TBMulti> parts) {
  while (parts.size() > 1) {
    std::vector<TBMulti> next;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
      TBMulti u;
      bg::union_(parts[i], parts[i + 1], u);
      next.push_back(std::move(u));
    }
    if (parts.size() % 2) next.push_back(std::move(parts.back()));
    parts = std::move(next);
  }
  return parts.empty() ? TBMulti() : parts[0];
}

void BM_UnionRectangles_Boost(benchmark::State& state) {
  std::vector<TBMulti> rects;
  for (const auto& r : Rectangles()) rects.push_back(TBMulti{ToBoost(r.GetItems(0))});
  double area = 0;
  for (auto _ : state) {
    TBMulti u = CascadedUnion(rects);
    area = bg::area(u);
    benchmark::DoNotOptimize(area);
  }
  state.counters["area"] = area;
}
BENCHMARK(BM_UnionRectangles_Boost)->Unit(benchmark::kMillisecond);

// Argument 0: smooth outlines; 1: jagged ones.
void BM_IntersectLargePolygons_Ours(benchmark::State& state) {
  bool jagged = state.range(0) != 0;
  geom::THVNPolygon2d a = Wavy(kVertices, {0, 0}, 1000, 1, jagged);
  geom::THVNPolygon2d b = Wavy(kVertices, {300, 200}, 1000, 2, jagged);
  double area = 0;
  int pieces = 0;
  for (auto _ : state) {
    geom::THVNMultiPolygon2d r = geom::THVNIntersectFunc2d::IntPolygon(a, b);
    area = r.Area();
    pieces = r.GetCount();
    benchmark::DoNotOptimize(area);
  }
  state.counters["area"] = area;
  state.counters["pieces"] = pieces;
  state.counters["kept_heap"] = kHeapPolicy;
}
BENCHMARK(BM_IntersectLargePolygons_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same through the clipping engine alone (no walk along the crossings).
void BM_IntersectLargePolygons_OursEngineOnly(benchmark::State& state) {
  geom::SetCrossingWalk(false);
  BM_IntersectLargePolygons_Ours(state);
  geom::SetCrossingWalk(true);
}
BENCHMARK(BM_IntersectLargePolygons_OursEngineOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_IntersectLargePolygons_Boost(benchmark::State& state) {
  bool jagged = state.range(0) != 0;
  TBPolygon a = ToBoost(Wavy(kVertices, {0, 0}, 1000, 1, jagged));
  TBPolygon b = ToBoost(Wavy(kVertices, {300, 200}, 1000, 2, jagged));
  double area = 0;
  int pieces = 0;
  for (auto _ : state) {
    TBMulti r;
    bg::intersection(a, b, r);
    area = bg::area(r);
    pieces = static_cast<int>(r.size());
    benchmark::DoNotOptimize(area);
  }
  state.counters["area"] = area;
  state.counters["pieces"] = pieces;
}
BENCHMARK(BM_IntersectLargePolygons_Boost)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PointInPolygon_Ours(benchmark::State& state) {
  geom::THVNPolygon2d poly = Wavy(kTestPolygonVertices, {0, 0}, 1000, 3);
  auto pts = Points();
  long inside = 0;
  for (auto _ : state) {
    inside = 0;
    for (const auto& p : pts)
      inside += geom::THVNPositionFunc2d::PointPosition(p, poly) == geom::TPointPosition::Inside;
    benchmark::DoNotOptimize(inside);
  }
  state.counters["inside"] = static_cast<double>(inside);
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_PointInPolygon_Ours)->Unit(benchmark::kMillisecond);

void BM_PointInPolygon_Boost(benchmark::State& state) {
  TBPolygon poly = ToBoost(Wavy(kTestPolygonVertices, {0, 0}, 1000, 3));
  auto pts = Points();
  long inside = 0;
  for (auto _ : state) {
    inside = 0;
    for (const auto& p : pts) inside += bg::within(TBPoint(p.X, p.Y), poly);
    benchmark::DoNotOptimize(inside);
  }
  state.counters["inside"] = static_cast<double>(inside);
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_PointInPolygon_Boost)->Unit(benchmark::kMillisecond);

}  // namespace

// An outline of two straight and two arc sides of the given radius, 100 m across, and a
// copy of it (argument 1: turned by 0.0008 mm over its size about a corner; 2: moved across
// by its width, so that the two share an arc side; 3: its left half, sharing its left arc
// side).
geom::THVNPolygon2d ArcOutline(double radius) {
  const double s = 100000;
  geom::THVNPolygon2d p;
  p.AddLinePoint({0, 0});
  p.AddArcPoint({s, 0}, geom::THVNArcType::CCW, radius);
  p.AddLinePoint({s, s});
  p.AddArcPoint({0, s}, geom::THVNArcType::CW, radius);
  return p;
}

void BM_SubtractArcOutlineCopy(benchmark::State& state) {
  geom::THVNPolygon2d a = ArcOutline(static_cast<double>(state.range(0)));
  geom::THVNPolygon2d b = a;
  if (state.range(1) == 3) {
    b = geom::THVNPolygon2d();
    b.AddLinePoint({0, 0});
    b.AddLinePoint({50000, 0});
    b.AddLinePoint({50000, 100000});
    b.AddArcPoint({0, 100000}, geom::THVNArcType::CW, static_cast<double>(state.range(0)));
  } else if (state.range(1) == 2) {
    for (int i = 0; i < b.Count(); ++i) b.Vertex(i).Pt.X += 100000;
  } else if (state.range(1)) {
    double turn = 0.0008 / 100000, c = std::cos(turn), s = std::sin(turn);
    for (int i = 0; i < b.Count(); ++i) {
      geom::THVNVector2d& v = b.Vertex(i).Pt;
      v = {v.X * c - v.Y * s, v.X * s + v.Y * c};
    }
  }
  double area = 0;
  bool ok = true;
  for (auto _ : state) {
    area = geom::THVNIntersectFunc2d::SubPolygon(a, b, nullptr, geom::kTolerance, &ok).Area();
    benchmark::DoNotOptimize(area);
  }
  state.counters["area"] = area;
  state.counters["ok"] = ok;
}
BENCHMARK(BM_SubtractArcOutlineCopy)
    ->ArgsProduct({{60000, 194064, 2000000}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);

// The reported slow case: an outline of ten corners and seven large arcs, kilometres
// across, against a copy moved by a hair along both axes (argument 0: 0.00099 mm each, a
// copy within one and a half tolerances), by 0.003 mm, and by a tenth of a millimetre; the
// second argument picks the operation (0 union, 1 intersection, 2 difference). The peer
// runs the same outlines with their arcs broken into straight pieces (it has no arcs).
geom::THVNPolygon2d SevenArcOutline(double move) {
  geom::THVNPolygon2d p;
  p.LoadFromString(
      "(476500,310500,6345.259796054007,CW),(480400,299100,4310.742399768862,CCW),"
      "(485700,292300,0,None),(490600,287500,4508.817581990772,CW),"
      "(497900,283100,703.0154192609626,CCW),(498600,282900,18715.172092757097,CCW),"
      "(492300,302600,2687.0057685088805,CW),(488500,306400,0,None),(488100,306700,0,None),"
      "(477200,311400,804.5175912855273,CCW)");
  for (int i = 0; i < p.Count(); ++i)
    p.Vertex(i).Pt = p.Vertex(i).Pt - geom::THVNVector2d{move, move};
  return p;
}

const double kSevenArcMoves[] = {0.00099, 0.003, 0.1};

void BM_SevenArcNearCopy_Ours(benchmark::State& state) {
  const geom::THVNPolygon2d a = SevenArcOutline(kSevenArcMoves[state.range(0)]),
                            b = SevenArcOutline(0);
  double area = 0;
  bool ok = true;
  for (auto _ : state) {
    area = (state.range(1) == 0
                ? geom::THVNIntersectFunc2d::MergePolygon(a, b, nullptr, geom::kTolerance, &ok)
            : state.range(1) == 1
                ? geom::THVNIntersectFunc2d::IntPolygon(a, b, nullptr, geom::kTolerance, &ok)
                : geom::THVNIntersectFunc2d::SubPolygon(a, b, nullptr, geom::kTolerance, &ok))
               .Area();
    benchmark::DoNotOptimize(area);
  }
  state.counters["area"] = area;
  state.counters["ok"] = ok;
}
BENCHMARK(BM_SevenArcNearCopy_Ours)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->ArgNames({"move", "op"})
    ->Unit(benchmark::kMillisecond);

void BM_SevenArcNearCopy_Boost(benchmark::State& state) {
  const TBPolygon a =
      ToBoost(geom::BreakPolygonArcs(SevenArcOutline(kSevenArcMoves[state.range(0)])));
  const TBPolygon b = ToBoost(geom::BreakPolygonArcs(SevenArcOutline(0)));
  double area = 0;
  for (auto _ : state) {
    TBMulti r;
    if (state.range(1) == 0)
      bg::union_(a, b, r);
    else if (state.range(1) == 1)
      bg::intersection(a, b, r);
    else
      bg::difference(a, b, r);
    area = bg::area(r);
    benchmark::DoNotOptimize(area);
  }
  state.counters["area"] = area;
}
BENCHMARK(BM_SevenArcNearCopy_Boost)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->ArgNames({"move", "op"})
    ->Unit(benchmark::kMillisecond);

namespace {

constexpr int kNearPairs = 10000;

std::vector<geom::test::TNearPair> NearPairs() {
  std::mt19937_64 rng(11);
  std::vector<geom::test::TNearPair> pairs;
  for (int k = 0; k < kNearPairs; ++k) pairs.push_back(geom::test::MakeNearPair(rng));
  return pairs;
}

void BM_NearCopies_Ours(benchmark::State& state) {
  std::vector<geom::test::TNearPair> pairs = NearPairs();
  int refused = 0;
  for (auto _ : state) {
    refused = 0;
    for (const geom::test::TNearPair& p : pairs) {
      bool okU = true, okI = true, okD = true;
      double area =
          geom::THVNIntersectFunc2d::MergePolygon(p.A, p.B, nullptr, geom::kTolerance, &okU)
              .Area() +
          geom::THVNIntersectFunc2d::IntPolygon(p.A, p.B, nullptr, geom::kTolerance, &okI).Area() +
          geom::THVNIntersectFunc2d::SubPolygon(p.A, p.B, nullptr, geom::kTolerance, &okD).Area();
      benchmark::DoNotOptimize(area);
      refused += !(okU && okI && okD);
    }
  }
  state.counters["refused"] = refused;
  state.SetItemsProcessed(state.iterations() * kNearPairs);
}
BENCHMARK(BM_NearCopies_Ours)->Unit(benchmark::kMillisecond);

void BM_NearCopies_Boost(benchmark::State& state) {
  std::vector<geom::test::TNearPair> pairs = NearPairs();
  std::vector<std::pair<TBPolygon, TBPolygon>> input;
  for (const geom::test::TNearPair& p : pairs) input.push_back({ToBoost(p.A), ToBoost(p.B)});
  int thrown = 0;
  for (auto _ : state) {
    thrown = 0;
    for (const auto& [a, b] : input) {
      try {
        TBMulti u, i, d;
        bg::union_(a, b, u);
        bg::intersection(a, b, i);
        bg::difference(a, b, d);
        double area = bg::area(u) + bg::area(i) + bg::area(d);
        benchmark::DoNotOptimize(area);
      } catch (...) {
        ++thrown;
      }
    }
  }
  state.counters["thrown"] = thrown;
  state.SetItemsProcessed(state.iterations() * kNearPairs);
}
BENCHMARK(BM_NearCopies_Boost)->Unit(benchmark::kMillisecond);

// Argument: pairs per thread. Each thread draws its own pairs; wrong must stay 0.
void BM_NearCopiesCheck(benchmark::State& state) {
  geom::test::TNearTally tally;
  std::mt19937_64 rng(0x6e656172ull + static_cast<unsigned>(state.thread_index()));
  for (auto _ : state)
    for (std::int64_t k = 0; k < state.range(0); ++k)
      geom::test::CheckNearPair(geom::test::MakeNearPair(rng), tally);
  state.counters["pairs"] =
      benchmark::Counter(double(tally.Pairs), benchmark::Counter::kAvgThreads);
  state.counters["wrong"] =
      benchmark::Counter(double(tally.Wrong), benchmark::Counter::kAvgThreads);
  state.counters["refused"] =
      benchmark::Counter(double(tally.Refused), benchmark::Counter::kAvgThreads);
  state.counters["skipped"] =
      benchmark::Counter(double(tally.Skipped), benchmark::Counter::kAvgThreads);
  state.counters["peer_off"] =
      benchmark::Counter(double(tally.PeerOff), benchmark::Counter::kAvgThreads);
  if (tally.Wrong) state.SkipWithError(tally.FirstWrong.c_str());
}
BENCHMARK(BM_NearCopiesCheck)
    ->Arg(400000)
    ->Threads(3)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// An outline some 750 m across with arcs of radius up to 390 m, offset by 86 m with arc
// corners (it once ran for minutes in the clipping library).
void BM_OffsetKilometreArcOutline(benchmark::State& state) {
  geom::THVNPolygon2d p;
  p.AddLinePoint({-35114.788, -734272.505});
  p.AddArcPoint({144485.280, -673556.212}, geom::THVNArcType::CCW, 81785.631);
  p.AddArcPoint({293058.677, -623328.915}, geom::THVNArcType::CW, 64064.534);
  p.AddArcPoint({414439.226, -582294.537}, geom::THVNArcType::CCW, 390657.820);
  p.AddLinePoint({-334252.328, -483286.243});
  p.AddLinePoint({-102573.734, -677672.224});
  p.AddLinePoint({-94060.705, -684814.939});
  p.AddLinePoint({-89188.727, -688902.687});
  p.AddArcPoint({-65367.002, -708889.900}, geom::THVNArcType::CCW, 74698.511);
  bool ok = false;
  double area = 0;
  for (auto _ : state) {
    geom::THVNPolygon2d r;
    std::vector<int> map;
    ok = geom::THVNOffsetFunc2d::Offset(p, std::vector<double>(p.Count(), 86113.777), r, map, true);
    area = r.Area();
    benchmark::DoNotOptimize(area);
  }
  state.counters["ok"] = ok;
  state.counters["area"] = area;
}
BENCHMARK(BM_OffsetKilometreArcOutline)->Unit(benchmark::kMillisecond);

}  // namespace
