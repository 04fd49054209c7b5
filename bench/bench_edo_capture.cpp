// The 3D objects of every element of the large sample's side A (about 10,000 elements) in one
// floor container: each element's solids captured once into its group's vertices (grouped
// floor rendering, recorded), beside the same objects each drawing itself into the same
// recording. Both report the vertices they produced, so a run that drew nothing shows so.

#include <benchmark/benchmark.h>

#include <exception>
#include <memory>
#include <vector>

#include "large_sample_side.h"
#include "model/core/edo_container.h"
#include "model/core/list_wrapper.h"
#include "projects/takeoff_project.h"
#include "view/element/edo_group.h"
#include "view/element/polyhedron_obj_3d.h"
#include "view/element/scene_service.h"
#include "view/gl/gl_canvas.h"

namespace {

struct TCaptureSide {
  bench::TLargeSampleSide Sample{"zeb_bench_capture_"};
  std::vector<std::unique_ptr<view::TMXTElementDrawObj3D>> Objects;
  view::TMXTSceneService Service;
  int Refused = 0;  // objects whose element could not be placed (reported, left out)

  TCaptureSide() {
    auto it = Sample.Side->Container().CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next()) {
      auto object = view::CreatePolyhedronObj3D(*it->Current());
      try {
        object->StructureChanged();
      } catch (const std::exception&) {
        ++Refused;
        continue;
      }
      Objects.push_back(std::move(object));
      Service.AddSceneObject(Objects.back().get());
    }
  }
};

TCaptureSide& CaptureSide() {
  static TCaptureSide side;
  return side;
}

// One recorded frame of the element container, every object captured or built anew.
int RecordFrame(TCaptureSide& side, bool grouped) {
  mxt::MXT2008Project::UseGroupedFloorRendering() = grouped;
  for (auto& object : side.Objects) object->StructureChanged();
  view::gl::TGLCanvas canvas;
  canvas.BeginRecord();
  view::scene::TGLRenderContext ctx;
  ctx.Canvas = &canvas;
  view::TMXTViewRenderFlags flags;
  ctx.CustomData = &flags;
  side.Service.ElementContainer().DoRender(ctx, false, true);
  return canvas.EndRecord().VertexTotal();
}

void BM_CaptureGrouped(benchmark::State& state) {
  TCaptureSide& side = CaptureSide();
  int vertices = 0;
  for (auto _ : state) vertices = RecordFrame(side, true);
  state.counters["elements"] = static_cast<double>(side.Objects.size());
  state.counters["vertices"] = vertices;
  state.counters["groups"] = side.Service.ElementContainer().GroupCount();
  state.counters["refused"] = side.Refused;
}

void BM_DrawEachObject(benchmark::State& state) {
  TCaptureSide& side = CaptureSide();
  int vertices = 0;
  for (auto _ : state) vertices = RecordFrame(side, false);
  state.counters["elements"] = static_cast<double>(side.Objects.size());
  state.counters["vertices"] = vertices;
}

BENCHMARK(BM_CaptureGrouped)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DrawEachObject)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
