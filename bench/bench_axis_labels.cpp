// Placing an axis name whose axis end lies outside the view, once a frame per labelled end:
// on an arc axis the projected arc is followed from its end to where it enters the view; the
// peer is the straight axis, whose label is moved back along its line in closed form. Both go
// through a windowless model view's projection at 640 x 480; each reports whether it placed
// the label, so a run that placed nothing shows so.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "geom/curve.h"
#include "view/element/axis_grid_objects.h"
#include "view/element/scene_viewer.h"

namespace {

struct TLabelView {
  view::element::TMXTSceneViewer Viewer;
  TLabelView() {
    Viewer.CameraPosition = "0,0,100000";
    Viewer.DepthOfView = 1000000;
    Viewer.OnSleep = [](int) {};
    Viewer.SetViewSize(640, 480);
    Viewer.InitializeView(1);
    Viewer.ProjectionApplied();
  }
  // Looks straight down at (x, y), scale pixels a millimetre.
  void LookAt(double x, double y, double scale) {
    auto& camera = *Viewer.Camera();
    camera.CameraStyle = view::scene::TGLCameraStyle::Orthogonal;
    camera.SetPosition({x, y, 100000});
    camera.SetDirection({0, 0, -1});
    camera.SetUp({0, 1, 0});
    camera.SceneScale = scale;
    Viewer.CameraTarget()->SetPosition({x, y, 0});
  }
};

// Places the request's label once an iteration; reports whether it was placed.
void TimePlaceLabel(benchmark::State& state, TLabelView& view, const view::TAxisLabelRequest& r) {
  bool placed = false;
  for (auto _ : state) {
    const auto p = view::AxisDrawing::PlaceLabel(view.Viewer, 640, 480, r);
    placed = p.Placed();
    benchmark::DoNotOptimize(p);
  }
  state.counters["placed"] = placed ? 1 : 0;
}

// An arc of radius 6000 from -60 to +60 degrees about the origin, seen from its middle at
// the given scale: its upper end lies beyond the top border.
void BM_ArcAxisLabelOutsideTheView(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0)) / 1000;
  TLabelView view;
  const geom::THVNArc2d arc =
      geom::THVNArc2d::FromAngles({0, 0}, 6000, -std::numbers::pi / 3, 2 * std::numbers::pi / 3);
  view.LookAt(6000, 0, scale);
  view::TAxisLabelRequest r;
  r.End = arc.EndPt();
  r.Direction = arc.EndDirection();
  r.LeaderLength = 1000;
  r.CurveBox = arc.Box();
  r.Arc = &arc;
  r.AtStart = false;
  TimePlaceLabel(state, view, r);
}
BENCHMARK(BM_ArcAxisLabelOutsideTheView)->Arg(60)->Arg(600)->Unit(benchmark::kMicrosecond);

// The peer: a straight axis 12000 long, seen from its middle, its upper end beyond the view.
void BM_StraightAxisLabelOutsideTheView(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0)) / 1000;
  TLabelView view;
  const geom::THVNLine2d line({6000, -6000}, {6000, 6000});
  view.LookAt(6000, 0, scale);
  view::TAxisLabelRequest r;
  r.End = line.EndPt();
  r.Direction = line.EndDirection();
  r.LeaderLength = 1000;
  r.CurveBox = line.Box();
  r.AtStart = false;
  TimePlaceLabel(state, view, r);
}
BENCHMARK(BM_StraightAxisLabelOutsideTheView)->Arg(60)->Arg(600)->Unit(benchmark::kMicrosecond);

}  // namespace
