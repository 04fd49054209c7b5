// Frame time of one storey of the large sample's side A (about 5,000 elements) in the OpenGL
// host on the X display (run under xvfb-run; Mesa's software renderer): alike elements drawn
// from one shared display list per group (grouped floor rendering) beside every element
// drawing its own list, in the same run over the same scene. Each frame is read back, so the
// time is the whole frame's. The elements' solids are built at the first frame the window
// shows; the first frame after switching between the two ways (groups captured, or each
// object's list compiled) is reported apart as a counter.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "large_sample_side.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/element_draw_obj.h"
#include "model/core/scene_object_factory.h"
#include "model/elements/draw_operations.h"
#include "projects/takeoff_project.h"
#include "view/element/display_style_service.h"
#include "view/element/edo_group.h"
#include "view/element/element_draw_obj_3d.h"
#include "view/element/polyhedron_obj_3d.h"
#include "view/element/scene_service.h"
#include "view/gui/gl_view_widget.h"
#include "view/gui/scene_view_widget.h"
#include "view/scene/scene_buffer.h"

namespace {

constexpr int kFrameW = 800, kFrameH = 600;

QApplication& FrameApp() {
  static int argc = 1;
  static char name[] = "bench_floor_frame";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    // The OpenGL pictures need the X display and the software renderer, as the GL tests do.
    setenv("QT_QPA_PLATFORM", "xcb", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    return new QApplication(argc, argv);
  }();
  return *app;
}

struct TFloorFrame {
  bench::TLargeSampleSide Sample{"zeb_bench_floor_frame_"};
  std::shared_ptr<view::TMXTDisplayStyleService> Styles;
  view::TMXTSceneService Service;
  view::scene::TGLCamera* Camera = nullptr;
  view::TMXTViewRenderFlags Flags;
  std::unique_ptr<view::gui::TGLSceneViewWidget> Host;
  int Elements = 0;  // of the storey
  int Objects = 0;   // in the floor container
  bool Ready = false;

  TFloorFrame() {
    FrameApp();
    view::InstallElementSceneObjects();
    Styles = std::make_shared<view::TMXTDisplayStyleService>(Sample.Side->Source().SysInfoModel,
                                                             Sample.Side->Model());
    // The ground storey, its elements styled and shown as a view shows a floor's.
    auto floors = Sample.Side->Model()->FindTable("Business", "Floor");
    std::int32_t floorID = -1;
    for (int i = 0; i < floors->Count(); ++i)
      if (floors->Item(i)->GetAsBoolean("FirstFloorFlag")) floorID = floors->Item(i)->ID();
    std::vector<mxt::TMXTElementDrawObj*> storey;
    auto it = Sample.Side->Container().CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (it->Current() && it->Current()->GetFloorID() == floorID) storey.push_back(it->Current());
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (mxt::TMXTElementDrawObj* edo : storey) {
      Styles->RefreshDisplayStyle(edo);
      mxt::TMXTEDODrawOperator::AddToScene(&Service, edo, Styles.get(), true);
      const mxt::TMXTBox3d box = edo->GetBox();
      if (box.IsUnset()) continue;
      lo[0] = std::min(lo[0], box.MinX), lo[1] = std::min(lo[1], box.MinY);
      lo[2] = std::min(lo[2], box.MinZ), hi[0] = std::max(hi[0], box.MaxX);
      hi[1] = std::max(hi[1], box.MaxY), hi[2] = std::max(hi[2], box.MaxZ);
    }
    Elements = static_cast<int>(storey.size());
    Objects = Service.ElementContainer().Count();

    // An orthogonal 3D view from above one corner, the whole storey in the picture.
    Camera = Service.GetScene().Objects().AddChild(std::make_unique<view::scene::TGLCamera>());
    Camera->CameraStyle = view::scene::TGLCameraStyle::Orthogonal;
    Camera->DepthOfView = 10000000;
    const double cx = (lo[0] + hi[0]) / 2, cy = (lo[1] + hi[1]) / 2, cz = (lo[2] + hi[2]) / 2;
    Camera->SetPosition({cx - 100000, cy - 100000, cz + 100000});
    Camera->SetDirection({1, 1, -1});
    Camera->SetUp({0, 0, 1});
    const double diagonal = std::hypot(hi[0] - lo[0], hi[1] - lo[1]);
    Camera->SceneScale = 0.9 * std::min(kFrameW, kFrameH) / diagonal;
    Service.GetScene()
        .Objects()
        .AddChild(std::make_unique<view::scene::TGLLightSource>())
        ->SetPosition({lo[0], lo[1], hi[2] + 100000});

    Host = std::make_unique<view::gui::TGLSceneViewWidget>();
    Host->SetScene(&Service.GetScene(), Camera);
    Host->Buffer().CustomData = &Flags;
    Host->setFixedSize(kFrameW, kFrameH);
    Host->show();
    for (int i = 0; i < 50 && !Host->GLWidget(); ++i) QApplication::processEvents();
    Ready = Host->GLWidget() != nullptr;
  }

  // One frame drawn and read back; the number of lit pixels, so that a frame drawing
  // nothing shows so.
  int Frame(const char* screenshot = nullptr) {
    const QImage image = Host->GLWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    if (const char* dir = std::getenv("GL_SCREENSHOTS"); dir && screenshot)
      image.save(QString::fromUtf8(dir) + "/" + screenshot + ".png");
    int lit = 0;
    for (int y = 0; y < image.height(); y += 4) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); x += 4) lit += qGray(line[x]) > 8;
    }
    return lit * 16;
  }
};

TFloorFrame& FloorFrame() {
  static TFloorFrame frame;
  return frame;
}

void RunFrames(benchmark::State& state, bool grouped) {
  // Without an X display Qt would end the process: the other benchmarks of a run go on.
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no X display (run under xvfb-run)");
    return;
  }
  TFloorFrame& f = FloorFrame();
  if (!f.Ready) {
    state.SkipWithError("no OpenGL context on this display (run under xvfb-run)");
    return;
  }
  // As a comparison draws: through display lists.
  mxt::MXT2008Project::ImmediateDrawing() = false;
  mxt::MXT2008Project::UseGroupedFloorRendering() = grouped;
  const auto start = std::chrono::steady_clock::now();
  f.Frame();
  const double first =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  int lit = 0;
  for (auto _ : state) lit = f.Frame();
  f.Frame(grouped ? "floor_frame_grouped" : "floor_frame_ungrouped");
  state.counters["elements"] = f.Elements;
  state.counters["objects"] = f.Objects;
  state.counters["switch_frame_ms"] = first;
  state.counters["lit_pixels"] = lit;
  if (grouped) state.counters["groups"] = f.Service.ElementContainer().GroupCount();
}

void BM_FloorFrameGrouped(benchmark::State& state) {
  RunFrames(state, true);
}
void BM_FloorFrameUngrouped(benchmark::State& state) {
  RunFrames(state, false);
}

BENCHMARK(BM_FloorFrameGrouped)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FloorFrameUngrouped)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
