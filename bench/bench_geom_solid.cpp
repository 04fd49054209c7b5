// Solid geometry at a building's size: 10,000 prism-minus-prism Booleans (a wall minus
// its opening, as the deductions run them), through the exact kernel alone (prism_path 0)
// and with upright prisms subtracted in the plane (prism_path 1), and box-tree queries over 100,000 element boxes
// beside a brute-force scan of the same boxes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "geom/solid_boolean.h"
#include "geom/solid_box_tree.h"
#include "geom/solid_constructors.h"
#include "geom/solid_prism.h"

namespace {

using namespace geom;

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
  benchmark::DoNotOptimize(volume);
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
// previous step's result.
void BM_ChainedDeductions(benchmark::State& state) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  int failed = 0, ops = 0;
  SetPrismBooleans(state.range(0) != 0);
  for (auto _ : state) {
    double angle = u(rng) * 6.283185307179586;
    THVNVector2d d{std::cos(angle), std::sin(angle)}, p0{u(rng) * 1e4, u(rng) * 1e4};
    THVNPolyhedron3d wall = MakeLineWall(THVNLine2d(p0, p0 + d * 6000), 240, 120, 0, 3000, 0, 3000);
    for (int k = 0; k < 5; ++k) {
      double s0 = 300 + k * 1150, w = k < 4 ? 800 : 400, z0 = k % 2 ? 900 : 0,
             h = k == 4 ? 3000 : 1500;
      double ow = k % 2 ? 240 : 440;
      THVNPolyhedron3d cut = MakeLineWall(THVNLine2d(p0 + d * s0, p0 + d * (s0 + w)), ow, ow / 2,
                                          z0, z0 + h, z0, z0 + h);
      ++ops;
      if (!THVNNewPolyBooleanOperator::BooleanOperate(wall, cut, TBoolOp::Subtract)) ++failed;
    }
    benchmark::DoNotOptimize(wall.GetVolume());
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
