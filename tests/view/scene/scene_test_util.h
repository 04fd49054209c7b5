#pragma once

// A recorded frame of a scene through its buffer, with each recorded vertex brought to the
// window (pixels, y down) through the projection it was drawn under.

#include <array>
#include <vector>

#include "view/gl/gl_canvas.h"
#include "view/scene/scene_buffer.h"

namespace view::scene::test {

struct TWindowVertex {
  double X, Y, Depth;
  std::array<float, 4> Color;
  int Primitive;
};

struct TRecordedFrame {
  view::gl::TGLRecording Rec;
  std::vector<TWindowVertex> Window;
};

inline TRecordedFrame RecordFrame(TGLSceneBuffer& buffer) {
  view::gl::TGLCanvas canvas;
  canvas.BeginFrame();
  canvas.BeginRecord();
  buffer.Render(canvas);
  TRecordedFrame frame{canvas.EndRecord(), {}};
  for (int p = 0; p < static_cast<int>(frame.Rec.Primitives.size()); ++p) {
    const auto& prim = frame.Rec.Primitives[p];
    const auto& proj = frame.Rec.Projections.at(prim.Projection);
    for (int i = prim.First; i < prim.First + prim.Count; ++i) {
      const auto v = frame.Rec.Vertex(i);
      const auto c = Transform4(proj, v[0], v[1], v[2]);
      frame.Window.push_back({(c[0] / c[3] + 1) / 2 * buffer.Width,
                              (1 - c[1] / c[3]) / 2 * buffer.Height,
                              (c[2] / c[3] + 1) / 2,
                              {frame.Rec.Colors[4 * i], frame.Rec.Colors[4 * i + 1],
                               frame.Rec.Colors[4 * i + 2], frame.Rec.Colors[4 * i + 3]},
                              p});
    }
  }
  return frame;
}

// A top view: orthographic, looking down -z with y up on screen, SceneScale pixels per unit,
// centred on (cx, cy).
inline TGLCamera* AddTopCamera(TGLScene& scene, double cx, double cy, double scale) {
  auto* camera = scene.Objects().AddChild(std::make_unique<TGLCamera>());
  camera->CameraStyle = TGLCameraStyle::Orthogonal;
  camera->SceneScale = scale;
  camera->DepthOfView = 100000;
  camera->SetPosition({cx, cy, 1000});
  camera->SetDirection({0, 0, -1});
  camera->SetUp({0, 1, 0});
  return camera;
}

}  // namespace view::scene::test
