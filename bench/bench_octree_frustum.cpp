// Frustum queries of the model views' octree over 100,000 random boxes (10 to 2,000 mm a side,
// spread over a 400 x 400 x 100 m building site), against the peer: a brute-force box-frustum
// scan of the same boxes with the same test. One iteration runs one query; the views come
// from a list of 64 perspective and orthographic cameras at random places looking at random
// directions (a few percent of the boxes in view, as on a floor plan zoomed in), so both
// sides see the same frusta in the same order.
//   Octree   TOctreeSpacePartition::QueryFrustum
//   Scan     every box tested against the frustum
// The counters give the boxes found per view (checked equal on both sides for every view before
// timing) and the time to file the 100,000 boxes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "view/scene/octree.h"
#include "view/scene/scene_buffer.h"

namespace {

using namespace view::scene;

constexpr int kBoxes = 100000;
constexpr int kViews = 64;

class TBenchLeaf : public TSpacePartitionLeaf {
 public:
  TBenchLeaf(TOctreeSpacePartition& p, const TVec3& lo, const TVec3& hi) : TSpacePartitionLeaf(p) {
    Min = {static_cast<float>(lo.X), static_cast<float>(lo.Y), static_cast<float>(lo.Z)};
    Max = {static_cast<float>(hi.X), static_cast<float>(hi.Y), static_cast<float>(hi.Z)};
  }
};

struct TBenchWorld {
  std::unique_ptr<TOctreeSpacePartition> Tree;
  std::vector<TSpacePartitionLeaf*> Leaves;
  std::vector<TFrustum> Views;
  double BuildMs = 0;

  TBenchWorld() {
    std::mt19937 rng(2026);
    std::uniform_real_distribution<double> x(-200000, 200000), z(0, 100000), side(10, 2000);
    Tree = std::make_unique<TOctreeSpacePartition>(TVec3{-1e6, -1e6, -1e6}, TVec3{1e6, 1e6, 1e6}, 6,
                                                   10);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kBoxes; ++i) {
      const TVec3 lo{x(rng), x(rng), z(rng)};
      Leaves.push_back(Tree->AddLeaf(
          std::make_unique<TBenchLeaf>(*Tree, lo, lo + TVec3{side(rng), side(rng), side(rng)})));
    }
    BuildMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::uniform_real_distribution<double> turn(0, 6.2831853);
    for (int v = 0; v < kViews; ++v) {
      TGLCamera camera;
      const bool ortho = v % 2 == 0;
      camera.CameraStyle = ortho ? TGLCameraStyle::Orthogonal : TGLCameraStyle::Perspective;
      camera.SceneScale = ortho ? 0.02 : 1.5;  // 800 px: 40 m wide; or a narrow lens
      camera.DepthOfView = ortho ? 200000 : 120000;
      camera.SetPosition({x(rng), x(rng), 30000});
      const double a = turn(rng);
      camera.SetDirection(ortho ? TVec3{0, 0, -1} : TVec3{std::cos(a), std::sin(a), -0.3});
      camera.SetUp(ortho ? TVec3{0, 1, 0} : TVec3{0, 0, 1});
      Views.push_back(
          TFrustum::FromMatrix(camera.ProjectionMatrix(800, 600) * camera.ViewMatrix()));
    }
    // Both sides must find the same boxes for every view, or the timings mean nothing.
    std::size_t total = 0;
    for (const TFrustum& f : Views) {
      auto tree = Tree->QueryFrustum(f);
      std::vector<TSpacePartitionLeaf*> scan;
      for (TSpacePartitionLeaf* leaf : Leaves)
        if (f.IntersectsBox(leaf->Box())) scan.push_back(leaf);
      std::sort(tree.begin(), tree.end());
      std::sort(scan.begin(), scan.end());
      Agree = Agree && tree == scan;
      total += scan.size();
    }
    FoundPerView = static_cast<double>(total) / kViews;
  }
  bool Agree = true;
  double FoundPerView = 0;
};

TBenchWorld& World() {
  static TBenchWorld world;
  return world;
}

void BM_Octree(benchmark::State& state) {
  TBenchWorld& w = World();
  std::size_t found = 0, queries = 0;
  for (auto _ : state) {
    auto hits = w.Tree->QueryFrustum(w.Views[queries % kViews]);
    found += hits.size();
    ++queries;
    benchmark::DoNotOptimize(hits.data());
  }
  benchmark::DoNotOptimize(found);
  if (!w.Agree) state.SkipWithError("the octree and the scan found different boxes");
  state.counters["found"] = w.FoundPerView;
  state.counters["build_ms"] = w.BuildMs;
  state.counters["depth"] = w.Tree->Depth();
}
BENCHMARK(BM_Octree)->Unit(benchmark::kMicrosecond);

void BM_Scan(benchmark::State& state) {
  TBenchWorld& w = World();
  std::size_t found = 0, queries = 0;
  for (auto _ : state) {
    const TFrustum& f = w.Views[queries % kViews];
    std::vector<TSpacePartitionLeaf*> hits;
    for (TSpacePartitionLeaf* leaf : w.Leaves)
      if (f.IntersectsBox(leaf->Box())) hits.push_back(leaf);
    found += hits.size();
    ++queries;
    benchmark::DoNotOptimize(hits.data());
  }
  benchmark::DoNotOptimize(found);
  state.counters["found"] = w.FoundPerView;
}
BENCHMARK(BM_Scan)->Unit(benchmark::kMicrosecond);

}  // namespace
