// A CAD drawing of 100,000 objects (80,000 lines of 200 to 1,200 mm and 20,000 texts of
// height 250 on a 100 x 100 m floor), all on shown layers, in a view of 1,000 pixels across:
//   CullFitAll   a culling pass with the whole floor in view (0.01 pixels per mm: nearly
//                everything culled into the aggregates)
//   CullZoomed   a culling pass over a 5 x 5 m region at 0.2 pixels per mm (about 2,500
//                objects; most drawn by their own scene objects), after a pass at fit-all
//   RectTree     the drawing's rectangle query (5 x 5 m at random places) through its box tree
//   RectScan     the peer: a linear scan over the same objects' boxes

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cad/cad_display_fixture.h"

namespace {

using namespace mxt;

constexpr int kLines = 80000;
constexpr int kTexts = 20000;
constexpr double kFloor = 100000;
constexpr double kQuery = 5000;

struct TCullWorld {
  test::TCADDrawingFixture Drawing;
  test::TCADTestView View;
  std::vector<TMXTCADElementDrawObj*> Objects;
  std::vector<TMXTBox3d> Boxes;
  std::vector<geom::THVNBox2d> Queries;
};

TCullWorld& CullWorld() {
  static TCullWorld* world = [] {
    auto* w = new TCullWorld;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> at(0, kFloor), length(200, 1200), turn(0, 6.28);
    w->Drawing.Drawing.BeginUpdate();
    for (int i = 0; i < kLines; ++i) {
      const double x = at(random), y = at(random), l = length(random), a = turn(random);
      w->Objects.push_back(w->Drawing.Line("L" + std::to_string(i % 10), x, y, x + l * std::cos(a),
                                           y + l * std::sin(a)));
    }
    for (int i = 0; i < kTexts; ++i)
      w->Objects.push_back(w->Drawing.Text("T" + std::to_string(i % 5),
                                           "KZ" + std::to_string(i % 100), at(random), at(random),
                                           250));
    w->Drawing.Drawing.EndUpdate();
    for (TMXTCADElementDrawObj* edo : w->Objects) w->Boxes.push_back(edo->GetBox());
    std::vector<std::string> layers;
    for (int i = 0; i < 10; ++i) layers.push_back("L" + std::to_string(i));
    for (int i = 0; i < 5; ++i) layers.push_back("T" + std::to_string(i));
    w->View.ShowRegion(0, 0, kFloor, kFloor);
    w->View.PixelsPerUnit = 1000 / kFloor;
    w->Drawing.Drawing.ApplyVisibleLayers(&w->View, layers);
    std::uniform_real_distribution<double> corner(0, kFloor - kQuery);
    for (int q = 0; q < 1024; ++q) {
      const double x = corner(random), y = corner(random);
      w->Queries.push_back(geom::THVNBox2d{x, y, x + kQuery, y + kQuery});
    }
    return w;
  }();
  return *world;
}

void CullCounters(benchmark::State& state, TCullWorld& w) {
  TMXTCADHideEdosContainer& hide = *w.Drawing.Drawing.GetHideEdosContainer();
  state.counters["culled lines"] = hide.GetItem(cadhk::Lines)->GetMemberCount();
  state.counters["text strokes"] = hide.GetItem(cadhk::TextStrokes)->GetMemberCount();
  state.counters["points"] = hide.GetItem(cadhk::Points)->GetMemberCount();
}

void BM_CullFitAll(benchmark::State& state) {
  TCullWorld& w = CullWorld();
  w.View.ShowRegion(0, 0, kFloor, kFloor);
  w.View.PixelsPerUnit = 1000 / kFloor;
  for (auto _ : state) w.Drawing.Drawing.UpdateViewCulling(&w.View, 1);
  CullCounters(state, w);
}
BENCHMARK(BM_CullFitAll)->Unit(benchmark::kMillisecond);

void BM_CullZoomed(benchmark::State& state) {
  TCullWorld& w = CullWorld();
  for (auto _ : state) {
    state.PauseTiming();
    w.View.ShowRegion(0, 0, kFloor, kFloor);
    w.View.PixelsPerUnit = 1000 / kFloor;
    w.Drawing.Drawing.UpdateViewCulling(&w.View, 1);
    w.View.ShowRegion(40000, 40000, 40000 + kQuery, 40000 + kQuery);
    w.View.PixelsPerUnit = 1000 / kQuery;
    state.ResumeTiming();
    w.Drawing.Drawing.UpdateViewCulling(&w.View, 2);
  }
  CullCounters(state, w);
}
BENCHMARK(BM_CullZoomed)->Unit(benchmark::kMillisecond);

void BM_RectTree(benchmark::State& state) {
  TCullWorld& w = CullWorld();
  std::size_t q = 0, hits = 0;
  for (auto _ : state)
    hits += w.Drawing.Drawing.FindEdosInRect(w.Queries[q++ & 1023], 0, true).size();
  state.counters["hits/query"] = static_cast<double>(hits) / state.iterations();
}
BENCHMARK(BM_RectTree)->Unit(benchmark::kMicrosecond);

void BM_RectScan(benchmark::State& state) {
  TCullWorld& w = CullWorld();
  std::size_t q = 0, hits = 0;
  for (auto _ : state) {
    const geom::THVNBox2d& r = w.Queries[q++ & 1023];
    std::vector<TMXTCADElementDrawObj*> found;
    for (std::size_t i = 0; i < w.Boxes.size(); ++i) {
      const TMXTBox3d& b = w.Boxes[i];
      if (b.MinX <= r.X2 && b.MaxX >= r.X1 && b.MinY <= r.Y2 && b.MaxY >= r.Y1)
        found.push_back(w.Objects[i]);
    }
    hits += found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["hits/query"] = static_cast<double>(hits) / state.iterations();
}
BENCHMARK(BM_RectScan)->Unit(benchmark::kMicrosecond);

}  // namespace
