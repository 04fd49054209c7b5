// Solid geometry at a building's size: 10,000 prism-minus-prism Booleans (a wall minus
// its opening, as the deductions run them), through the exact kernel first (prism_path 0)
// and with upright prisms subtracted in the plane first (prism_path 1); walls with seven
// openings of every kind; the fast path checked against the kernel over thousands of
// random cases; and box-tree queries over 100,000 element boxes beside a brute-force scan
// of the same boxes.
//
// BM_ChainedDeductions/prism_path:0, BM_KernelChainedCuts and BM_KernelFlushCut watch the
// kernel's own speed. It became many times slower on turned walls when faces meant to be
// flush were first snapped onto each other's planes by orthogonal projection (snapped
// corners then carry long exact numbers into every later predicate); BM_KernelChainedCuts
// shows it as the ratio of the turned chain to the same chain along the x axis, which a
// loaded machine leaves alone. A rise of that ratio is the next such regression.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "geom/openings_walls.h"
#include "geom/random_prisms.h"
#include "geom/solid_boolean.h"
#include "geom/solid_box_tree.h"
#include "geom/solid_constructors.h"
#include "geom/solid_prism.h"

namespace {

using namespace geom;
using test::OpeningsWalls;
using test::RandomHeights;
using test::RandomOutline;
using test::TOpeningsWall;

struct TPair {
  THVNPolyhedron3d Wall, Opening;
};

// Walls of a plan grid, a quarter of them turned at odd angles, each with an opening
// piercing it (a door standing on the wall's bottom, or a window).
std::vector<TPair> MakePairs(int n) {
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<TPair> pairs;
  pairs.reserve(n);
  for (int i = 0; i < n; ++i) {
    double angle = i % 4 == 3 ? u(rng) * 6.283185307179586 : (i % 2) * 1.5707963267948966;
    THVNVector2d d{std::cos(angle), std::sin(angle)};
    THVNVector2d p0{(i % 100) * 7000.0, (i / 100) * 7000.0};
    double len = 3000 + u(rng) * 4000, w = 200 + (i % 3) * 40;
    double s0 = 300 + u(rng) * (len - 2000), ow = 700 + u(rng) * 800;
    bool door = i % 2 == 0;
    double z0 = door ? 0 : 900, h = door ? 2100 : 1500;
    // Openings one wall thick (flush) or wider than the wall.
    double owidth = i % 3 == 0 ? w : w + 100;
    pairs.push_back({MakeLineWall(THVNLine2d(p0, p0 + d * len), w, w / 2, 0, 3000, 0, 3000),
                     MakeLineWall(THVNLine2d(p0 + d * s0, p0 + d * (s0 + ow)), owidth, owidth / 2,
                                  z0, z0 + h, z0, z0 + h)});
  }
  return pairs;
}

void BM_PrismMinusPrism10k(benchmark::State& state) {
  const std::vector<TPair> pairs = MakePairs(10000);
  double volume = 0;
  int failed = 0;
  SetPrismBooleans(state.range(0) != 0);
  for (auto _ : state) {
    for (const TPair& p : pairs) {
      THVNPolyhedron3d a = p.Wall;
      if (!THVNNewPolyBooleanOperator::BooleanOperate(a, p.Opening, TBoolOp::Subtract)) ++failed;
      volume += a.GetVolume();
    }
  }
  // The counter keeps the sum alive. DoNotOptimize on the summed double, as here before, read
  // it back as garbage under GCC 12 (the library's in-out asm operand on a floating-point
  // lvalue; see GCC bug 92597): the counter showed 0 m3.
  state.counters["booleans"] = static_cast<double>(pairs.size());
  state.counters["failed"] = failed;
  state.counters["m3"] = volume * 1e-9;
  SetPrismBooleans(true);
}
BENCHMARK(BM_PrismMinusPrism10k)
    ->ArgName("prism_path")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A wall with four openings and a column cut one after the other: each step works on the
// previous step's result. Turned at a random angle, or along the x axis.
int ChainOfCuts(std::mt19937& rng, bool turned) {
  std::uniform_real_distribution<double> u(0, 1);
  double angle = u(rng) * 6.283185307179586;
  if (!turned) angle = 0;
  THVNVector2d d{std::cos(angle), std::sin(angle)}, p0{u(rng) * 1e4, u(rng) * 1e4};
  THVNPolyhedron3d wall = MakeLineWall(THVNLine2d(p0, p0 + d * 6000), 240, 120, 0, 3000, 0, 3000);
  int failed = 0;
  for (int k = 0; k < 5; ++k) {
    double s0 = 300 + k * 1150, w = k < 4 ? 800 : 400, z0 = k % 2 ? 900 : 0,
           h = k == 4 ? 3000 : 1500;
    double ow = k % 2 ? 240 : 440;
    THVNPolyhedron3d cut = MakeLineWall(THVNLine2d(p0 + d * s0, p0 + d * (s0 + w)), ow, ow / 2, z0,
                                        z0 + h, z0, z0 + h);
    if (!THVNNewPolyBooleanOperator::BooleanOperate(wall, cut, TBoolOp::Subtract)) ++failed;
  }
  benchmark::DoNotOptimize(wall.GetVolume());
  return failed;
}

void BM_ChainedDeductions(benchmark::State& state) {
  std::mt19937 rng(7);
  int failed = 0, ops = 0;
  SetPrismBooleans(state.range(0) != 0);
  for (auto _ : state) {
    failed += ChainOfCuts(rng, true);
    ops += 5;
  }
  state.counters["failed"] = failed;
  state.counters["booleans"] = ops;
  SetPrismBooleans(true);
}
BENCHMARK(BM_ChainedDeductions)
    ->ArgName("prism_path")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

// The chain through the kernel alone, along the x axis and turned: the ratio is what turning
// a wall costs the kernel. Snapped corners of a turned wall carry exact numbers into every
// later predicate; when they were projected orthogonally, the turned chain took some 12
// times the axis-aligned one.
void BM_KernelChainedCuts(benchmark::State& state) {
  std::mt19937 rng(7);
  int failed = 0;
  SetPrismBooleans(false);
  for (auto _ : state) failed += ChainOfCuts(rng, state.range(0) != 0);
  state.counters["failed"] = failed;
  SetPrismBooleans(true);
}
BENCHMARK(BM_KernelChainedCuts)
    ->ArgName("turned")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

// One wall with its seven openings cut one after the other, per iteration a different wall
// of 200.
void BM_WallWithSevenOpenings(benchmark::State& state) {
  const std::vector<TOpeningsWall>& walls = OpeningsWalls();
  SetPrismBooleans(state.range(0) != 0);
  std::size_t i = 0;
  int failed = 0, wrong = 0;
  double volume = 0;
  for (auto _ : state) {
    const TOpeningsWall& w = walls[i++ % walls.size()];
    THVNPolyhedron3d body = w.Wall;
    bool ok = true;
    for (const THVNPolyhedron3d& cut : w.Cuts)
      ok = THVNNewPolyBooleanOperator::BooleanOperate(body, cut, TBoolOp::Subtract) && ok;
    if (!ok)
      ++failed;
    else if (!(std::fabs(body.GetVolume() - w.Volume) <= 1e-9 * w.Volume + 1))
      ++wrong;
    volume += body.GetVolume();
  }
  state.counters["failed"] = failed;
  state.counters["wrong_volume"] = wrong;
  state.counters["m3"] = volume * 1e-9;
  SetPrismBooleans(true);
}
BENCHMARK(BM_WallWithSevenOpenings)
    ->ArgName("prism_path")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

// Round prisms of an outline with seven large arcs against a copy nearly coinciding with
// them (argument 0: stacked on them, overlapping by 0.0009 mm; 1: also moved 0.0005 mm in
// plan; 2: beside them, moved a tenth of a millimetre in plan): union, common part, the
// union less the copy, and a level cut of the union. The kernel took seconds to minutes on
// such pairs; the plane path answers them all.
THVNPolyhedron3d SevenArcPrism(double dx, double z0) {
  THVNPolygon2d p;
  p.LoadFromString(
      "(476500,310500,6345.259796054007,CW),(480400,299100,4310.742399768862,CCW),"
      "(485700,292300,0,None),(490600,287500,4508.817581990772,CW),"
      "(497900,283100,703.0154192609626,CCW),(498600,282900,18715.172092757097,CCW),"
      "(492300,302600,2687.0057685088805,CW),(488500,306400,0,None),(488100,306700,0,None),"
      "(477200,311400,804.5175912855273,CCW)");
  for (int i = 0; i < p.Count(); ++i) p.Vertex(i).Pt = p.Vertex(i).Pt + THVNVector2d{dx, dx * 0.6};
  return MakePrism(p, z0, 3000);
}

void BM_RoundPrismsNearlyCoincident(benchmark::State& state) {
  const THVNPolyhedron3d a = SevenArcPrism(0, 0);
  const THVNPolyhedron3d b = state.range(0) == 2
                                 ? SevenArcPrism(0.1, 0)
                                 : SevenArcPrism(state.range(0) == 0 ? 0 : 0.0005, 2999.9991);
  int failed = 0;
  double volume = 0;
  for (auto _ : state) {
    THVNPolyhedron3d u = a, i = a;
    failed += !THVNNewPolyBooleanOperator::BooleanOperate(u, b, TBoolOp::Union);
    failed += !THVNNewPolyBooleanOperator::BooleanOperate(i, b, TBoolOp::Intersect);
    THVNPolyhedron3d d = u, neg, pos;
    failed += !THVNNewPolyBooleanOperator::BooleanOperate(d, b, TBoolOp::Subtract);
    failed += !u.Cut(THVNPlane3d({0, 0, 1500}, {0, 0, 1}), 1.0123456789e-05, neg, pos);
    volume = u.GetVolume() + i.GetVolume();
    benchmark::DoNotOptimize(volume);
  }
  state.counters["failed"] = failed;
  state.counters["union+common"] = volume;
}
BENCHMARK(BM_RoundPrismsNearlyCoincident)
    ->ArgName("pair")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

// Barrel vaults over a stair well (3 m span, 6 m long, 120 mm thick): two of different
// rises tested for overlap, as the pairing of two sides' vault slabs does (vault:0), and a
// covering laid on a vault less that vault, as a roof deducts the slab under it (vault:1).
// Every facet of one vault lies near many of the other's, which made the snapping before
// the Boolean cost seconds per pair when it converted each vertex's exact coordinates anew.
THVNPolyhedron3d BarrelVault(double rise, double offset, double thickness) {
  constexpr double kSpan = 3000, kLength = 6000, kSpring = 3000;
  THVNPolygon2d plan;
  for (const THVNVector2d& p : {THVNVector2d{0, 0}, THVNVector2d{kLength, 0},
                                THVNVector2d{kLength, kSpan}, THVNVector2d{0, kSpan}})
    plan.AddLinePoint(p);
  THVNMultiPolygon2d outline;
  outline.Add(plan);
  const double radius = (kSpan * kSpan / 4 + rise * rise) / (2 * rise);
  const THVNLine2d axis({0, kSpan / 2}, {kLength, kSpan / 2});
  return MakeArchShell(outline, axis, thickness, kSpring + rise - radius, radius, offset, false);
}

void BM_BarrelVaults(benchmark::State& state) {
  const bool cover = state.range(0) == 1;
  const THVNPolyhedron3d slab = BarrelVault(750, 0, 120);
  const THVNPolyhedron3d other = cover ? BarrelVault(750, 120, 30) : BarrelVault(900, 0, 120);
  int failed = 0;
  for (auto _ : state) {
    if (!cover) {
      failed += !slab.IsIntersectant(other, false);
      continue;
    }
    THVNPolyhedron3d roof = other;
    failed += !THVNNewPolyBooleanOperator::BooleanOperate(roof, slab, TBoolOp::Subtract, 1);
    benchmark::DoNotOptimize(roof.GetVolume());
  }
  state.counters["failed"] = failed;
  state.counters["faces"] = slab.FaceCount() + other.FaceCount();
}
BENCHMARK(BM_BarrelVaults)->ArgName("vault")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Building a barrel vault, the sweep cut to its outline by the kernel: a new rise every time,
// more of them than the kernel keeps results of (build:0), and the same vault again, as an
// arched slab's body is built again for the deduction of the roof laid on it (build:1).
void BM_BarrelVaultBuild(benchmark::State& state) {
  const bool again = state.range(0) == 1;
  int step = 0, failed = 0;
  for (auto _ : state) {
    const double rise = again ? 750 : 700 + (step++ % 32) * 5;
    failed += BarrelVault(rise, 0, 120).IsEmpty();
  }
  state.counters["failed"] = failed;
}
BENCHMARK(BM_BarrelVaultBuild)->ArgName("build")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One turned wall less one opening flush with both its faces, through the kernel alone: the
// kernel's cost of a single cut, without the chain's growing mesh.
void BM_KernelFlushCut(benchmark::State& state) {
  const std::vector<TOpeningsWall>& walls = OpeningsWalls();
  SetPrismBooleans(false);
  std::size_t i = 0;
  int failed = 0;
  for (auto _ : state) {
    const TOpeningsWall& w = walls[i++ % walls.size()];
    THVNPolyhedron3d body = w.Wall;
    if (!THVNNewPolyBooleanOperator::BooleanOperate(body, w.Cuts[0], TBoolOp::Subtract)) ++failed;
    benchmark::DoNotOptimize(body.GetVolume());
  }
  state.counters["failed"] = failed;
  SetPrismBooleans(true);
}
BENCHMARK(BM_KernelFlushCut)->Unit(benchmark::kMillisecond)->Iterations(200);

// The last opening of a wall with seven, through the kernel alone, on the exact mesh the six
// before it left: one Boolean of a building-size element once the mesh has grown (the time
// per iteration is the time per Boolean). Most of it is rational arithmetic in the kernel's
// degenerate predicates on flush faces, its check of both operands for self-intersections
// near their meeting, and the first exact evaluation of each lazy number. While each result
// kept the vertices the kernel leaves inside flat faces and along straight edges, whose
// numbers grew longer with every cut, this took some twenty times BM_KernelFlushCut; with
// them dropped, about five times. 24 walls are cut to six openings before timing.
void BM_KernelSeventhCut(benchmark::State& state) {
  const std::vector<TOpeningsWall>& walls = OpeningsWalls();
  SetPrismBooleans(false);
  std::vector<THVNPolyhedron3d> sixCuts;
  for (std::size_t i = 0; i < 24 && i < walls.size(); ++i) {
    THVNPolyhedron3d body = walls[i].Wall;
    bool ok = true;
    for (std::size_t k = 0; k + 1 < walls[i].Cuts.size(); ++k)
      ok = THVNNewPolyBooleanOperator::BooleanOperate(body, walls[i].Cuts[k], TBoolOp::Subtract) &&
           ok;
    if (ok) sixCuts.push_back(std::move(body));
  }
  std::size_t i = 0;
  int failed = 0, faces = 0;
  for (auto _ : state) {
    const std::size_t w = i++ % sixCuts.size();
    THVNPolyhedron3d body = sixCuts[w];
    if (!THVNNewPolyBooleanOperator::BooleanOperate(body, walls[w].Cuts.back(), TBoolOp::Subtract))
      ++failed;
    faces += body.FaceCount();
    benchmark::DoNotOptimize(body.GetVolume());
  }
  state.counters["walls"] = static_cast<double>(sixCuts.size());
  state.counters["failed"] = failed;
  state.counters["faces"] = benchmark::Counter(faces, benchmark::Counter::kAvgIterations);
  SetPrismBooleans(true);
}
BENCHMARK(BM_KernelSeventhCut)->Unit(benchmark::kMillisecond)->Iterations(48);

// The fast path against the kernel, case by case: the 200 walls with seven openings, and
// random chains of cuts between random prisms (turned rectangles, polygons, circles, bands
// along arcs, around a few centres so that they overlap, touch, sit flush or a hair apart,
// on elevations that often meet). Counters: how many cases the fast path carried, the
// largest volume difference as a share of the volume and of a tolerance layer over the
// surface, and how many cases lie beyond the bound the tests hold it to
// (1e-12 V + 0.1 tolerance x surface), which must be none.
void BM_FastPathAgainstKernel(benchmark::State& state) {
  const int rounds = static_cast<int>(state.range(0));
  int cases = 0, fast = 0, kernelFailed = 0, beyond = 0;
  double maxShare = 0, maxLayers = 0;
  // Compares one fast step with the kernel's; answers the result to go on with.
  auto step = [&](const THVNPolyhedron3d& a, const THVNPolyhedron3d& b) {
    ++cases;
    THVNPolyhedron3d exact = a, out;
    SetPrismBooleans(false);
    const bool exactOk = THVNNewPolyBooleanOperator::BooleanOperate(exact, b, TBoolOp::Subtract);
    SetPrismBooleans(true);
    if (!SubtractPrisms(a, b, out)) return exact;
    ++fast;
    if (!exactOk) {
      ++kernelFailed;  // the fast path formed what the kernel could not (an edge meeting)
      return out;
    }
    const double diff = std::fabs(out.GetVolume() - exact.GetVolume());
    const double v = a.GetVolume(), layer = 1e-3 * a.GetSurfaceArea();
    maxShare = std::max(maxShare, diff / v);
    maxLayers = std::max(maxLayers, diff / layer);
    if (diff > 1e-12 * v + 0.1 * layer) ++beyond;
    return out;
  };
  for (auto _ : state) {
    for (const TOpeningsWall& w : OpeningsWalls()) {
      THVNPolyhedron3d a = w.Wall;
      for (const THVNPolyhedron3d& cut : w.Cuts) a = step(a, cut);
    }
    std::mt19937 rng(20261213);
    for (int round = 0; round < rounds; ++round) {
      auto [z0, z1] = RandomHeights(rng);
      THVNPolyhedron3d a = MakePrism(RandomOutline(rng), z0, z1 - z0);
      const int chain = std::uniform_int_distribution<int>(1, 5)(rng);
      for (int k = 0; k < chain && !a.IsEmpty(); ++k) {
        auto [b0, b1] = RandomHeights(rng);
        a = step(a, MakePrism(RandomOutline(rng), b0, b1 - b0));
      }
    }
  }
  state.counters["cases"] = cases;
  state.counters["fast"] = fast;
  state.counters["kernel_failed"] = kernelFailed;
  state.counters["max_dV/V"] = maxShare;
  state.counters["max_dV/layer"] = maxLayers;
  state.counters["beyond_bound"] = beyond;
}
BENCHMARK(BM_FastPathAgainstKernel)
    ->Arg(1000)
    ->ArgName("random_chains")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

struct TBoxes {
  std::vector<HVNBox3d> Boxes;
  std::vector<HVNBox3d> Queries;
};

// 100,000 element boxes of a 20-storey building, and 1,000 queries the size of an
// element's neighbourhood.
const TBoxes& Boxes() {
  static const TBoxes boxes = [] {
    TBoxes b;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> x(0, 200000), y(0, 100000), s(100, 8000), t(100, 600);
    std::uniform_int_distribution<int> floor(0, 19);
    for (int i = 0; i < 100000; ++i) {
      double x0 = x(rng), y0 = y(rng), z0 = floor(rng) * 3000.0;
      bool alongX = i % 2 == 0;
      double lx = alongX ? s(rng) : t(rng), ly = alongX ? t(rng) : s(rng);
      b.Boxes.push_back({x0, y0, z0, x0 + lx, y0 + ly, z0 + 3000});
    }
    for (int i = 0; i < 1000; ++i) b.Queries.push_back(b.Boxes[i * 97].OffsetBox(500));
    return b;
  }();
  return boxes;
}

void BM_BoxTreeBuild100k(benchmark::State& state) {
  const TBoxes& b = Boxes();
  for (auto _ : state) {
    THVNBoxTree3d tree;
    for (std::size_t i = 0; i < b.Boxes.size(); ++i)
      tree.Add(b.Boxes[i], static_cast<THVNBoxTree3d::TPayload>(i));
    benchmark::DoNotOptimize(tree.Height());
  }
}
BENCHMARK(BM_BoxTreeBuild100k)->Unit(benchmark::kMillisecond);

void BM_BoxTreeQuery100k(benchmark::State& state) {
  const TBoxes& b = Boxes();
  THVNBoxTree3d tree;
  for (std::size_t i = 0; i < b.Boxes.size(); ++i)
    tree.Add(b.Boxes[i], static_cast<THVNBoxTree3d::TPayload>(i));
  if (state.range(0)) tree.Rebalance();
  std::vector<THVNBoxTree3d::TPayload> hits;
  std::size_t found = 0, q = 0;
  for (auto _ : state) {
    tree.GetIntersectantData(b.Queries[q++ % b.Queries.size()], hits);
    found += hits.size();
  }
  state.counters["hits/query"] = static_cast<double>(found) / static_cast<double>(q);
  state.counters["height"] = tree.Height();
}
BENCHMARK(BM_BoxTreeQuery100k)->Arg(0)->Arg(1)->ArgName("rebalanced");

void BM_BruteForceScan100k(benchmark::State& state) {
  const TBoxes& b = Boxes();
  std::vector<THVNBoxTree3d::TPayload> hits;
  std::size_t found = 0, q = 0;
  for (auto _ : state) {
    const HVNBox3d& query = b.Queries[q++ % b.Queries.size()];
    hits.clear();
    for (std::size_t i = 0; i < b.Boxes.size(); ++i)
      if (b.Boxes[i].Intersects(query, true))
        hits.push_back(static_cast<THVNBoxTree3d::TPayload>(i));
    found += hits.size();
  }
  state.counters["hits/query"] = static_cast<double>(found) / static_cast<double>(q);
}
BENCHMARK(BM_BruteForceScan100k);

}  // namespace
