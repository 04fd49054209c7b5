// The model view on the busiest floor of the large sample's side A, in its OpenGL widget on
// the X display (Mesa's software renderer under Xvfb): the time of one frame in the top view
// and in the corner view 7, and one snap pick of 40 x 40 pixels at the view's centre. Each
// reports the objects it drew or picked, so a run that showed nothing shows so. Without an
// OpenGL display the benchmarks report an error instead of a time.

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QThread>
#include <QWindow>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <vector>

#include "large_sample_side.h"
#include "model/core/edo_container.h"
#include "view/element/element_draw_obj_3d.h"
#include "view/element/scene_viewer.h"
#include "view/gl/gl_canvas.h"
#include "view/gui/scene_view_widget.h"
#include "view/gui/scene_viewer_widget.h"

namespace {

QApplication& ViewerBenchApp() {
  static int argc = 1;
  static char name[] = "bench_scene_viewer";
  static char* argv[] = {name, nullptr};
  // Kept to the end of the process: a static one would go after Qt's thread storage and take
  // the OpenGL contexts' clean-up down with it.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

struct TViewerFloor {
  bench::TLargeSampleSide Sample{"zeb_bench_viewer_"};
  std::vector<std::unique_ptr<view::TMXTElementDrawObj3D>> Objects;
  std::unique_ptr<view::element::TMXTSceneViewer> Viewer;
  std::unique_ptr<view::gui::TMXTSceneViewerWidget> Widget;
  std::int32_t Floor = 0;
  int Refused = 0;
  bool Ready = false;

  TViewerFloor() {
    ViewerBenchApp();
    auto& container = Sample.Side->Container();
    std::map<std::int32_t, int> perFloor;
    auto it = container.CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (it->Current()) ++perFloor[it->Current()->GetFloorID()];
    for (const auto& [floor, count] : perFloor)
      if (count > perFloor[Floor]) Floor = floor;
    Viewer = std::make_unique<view::element::TMXTSceneViewer>();
    auto& viewer = *Viewer;
    viewer.CameraPosition = "200,200,800000";
    viewer.DepthOfView = 10000000;
    viewer.FocalLength = 30;
    viewer.NearPlaneBias = 500000;
    viewer.LightCount = 3;
    viewer.LightPositions = "200000,200000,500000;-200000,-300000,-500000;400000,400000,100";
    viewer.LightStyles = "Spot;Spot;Omni";
    viewer.OnSleep = [](int) {};
    viewer.InitializeView(1);
    for (it->First(); !it->Eof(); it->Next()) {
      mxt::TMXTElementDrawObj* edo = it->Current();
      if (!edo || edo->GetFloorID() != Floor) continue;
      auto object = view::CreatePolyhedronObj3D(*edo);
      try {
        object->StructureChanged();
      } catch (const std::exception&) {
        ++Refused;
        continue;
      }
      Objects.push_back(std::move(object));
      viewer.SceneService().AddSceneObject(Objects.back().get());
    }
    if (!view::gui::TGLSceneViewWidget::OpenGLAvailable()) return;
    Widget = std::make_unique<view::gui::TMXTSceneViewerWidget>();
    Widget->setFixedSize(800, 600);
    Widget->SetViewer(&viewer);
    Widget->show();
    for (int i = 0; i < 500 && !(Widget->windowHandle() && Widget->windowHandle()->isExposed());
         ++i) {
      QApplication::processEvents();
      QThread::msleep(10);
    }
    if (!Widget->windowHandle() || !Widget->windowHandle()->isExposed()) return;
    Frame();  // the first frame applies the projection
    viewer.ZoomExtents();
    Ready = true;
  }
  ~TViewerFloor() {
    if (Widget) Widget->SetViewer(nullptr);
    Widget.reset();
    // The objects are the benchmark's: they leave the scene before it goes.
    for (auto& object : Objects) Viewer->SceneService().RemoveSceneObject(object.get());
    Viewer.reset();
  }

  // One frame rendered into the widget's framebuffer as its paint does, and finished (a
  // repaint request may be folded into a later one, so the frame is drawn directly).
  void Frame() {
    Widget->makeCurrent();
    const int w = Widget->width(), h = Widget->height();
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Canvas.BeginFrame();
    Widget->PaintScene(Canvas, w, h);
    glFinish();
    Widget->doneCurrent();
  }
  view::gl::TGLCanvas Canvas;
};

TViewerFloor& ViewerFloor() {
  static TViewerFloor floor;
  return floor;
}

void ViewerFrame(benchmark::State& state, std::uint8_t view) {
  TViewerFloor& floor = ViewerFloor();
  if (!floor.Ready) {
    state.SkipWithError("no OpenGL display");
    return;
  }
  floor.Viewer->SetViewDirection(view);
  for (auto _ : state) floor.Frame();
  // What a frame of this view shows: pixels off the black background.
  const QImage image = floor.Widget->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  if (const char* dir = std::getenv("GL_SCREENSHOTS"))
    image.save(QString::fromUtf8(dir) + "/bench_viewer_view" + QString::number(view) + ".png");
  int lit = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) lit += qGray(image.pixel(x, y)) > 8 ? 1 : 0;
  state.counters["lit"] = lit;
  state.counters["objects"] = static_cast<double>(floor.Objects.size());
  state.counters["refused"] = floor.Refused;
}

void BM_FrameTopView(benchmark::State& state) {
  ViewerFrame(state, 1);
}

void BM_FrameView7(benchmark::State& state) {
  ViewerFrame(state, 7);
}

void BM_SnapPick40(benchmark::State& state) {
  TViewerFloor& floor = ViewerFloor();
  if (!floor.Ready) {
    state.SkipWithError("no OpenGL display");
    return;
  }
  auto& viewer = *floor.Viewer;
  viewer.SetViewDirection(1);
  const double x = viewer.Width() / 2.0, y = viewer.Height() / 2.0;
  std::size_t picked = 0;
  for (auto _ : state) {
    const auto edos = viewer.GetPickedEDOs({x - 20, y - 20, x + 20, y + 20});
    picked = edos.size();
    benchmark::DoNotOptimize(edos.data());
  }
  state.counters["picked"] = static_cast<double>(picked);
}

BENCHMARK(BM_FrameTopView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameView7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapPick40)->Unit(benchmark::kMillisecond);

}  // namespace
