#pragma once

// Cameras and the scene buffer: what a view renders through. The buffer holds the viewport
// (pixels), the DPI and the camera; it renders a frame through a canvas, picks by recording a
// frame with pick names and clipping what was recorded to the pick rectangle, and converts
// between window points (pixels, y downwards from the top) and world points.
//
// Projection of a camera:
// - orthographic: SceneScale pixels per world unit around the camera's position, depth from
//   -DepthOfView to DepthOfView along the view direction;
// - perspective: a 35 mm lens of FocalLength mm (24 mm image height) zoomed by SceneScale,
//   near plane NearPlaneBias and far plane DepthOfView from the camera.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "geom/solid_plane.h"
#include "view/scene/scene_object.h"

namespace view::scene {

enum class TGLCameraStyle { Orthogonal, Perspective };

struct TGLOrthoEdges {
  double Left = 0, Right = 0, Bottom = 0, Top = 0;
};

class TGLCamera : public TGLBaseSceneObject {
 public:
  TGLCamera();

  TGLCameraStyle CameraStyle = TGLCameraStyle::Perspective;
  double SceneScale = 1;
  double DepthOfView = 100;
  double FocalLength = 50;
  double NearPlaneBias = 1;
  // When set, the camera looks at the target's absolute position.
  TGLBaseSceneObject* TargetObject = nullptr;
  // Called after the projection is loaded, before the view matrix.
  std::function<void(TGLRenderContext&)> OnAfterApplyProjection;

  // World direction of view (unit) and up vector (kept at right angles to the direction).
  TVec3 Direction() const;
  void SetDirection(const TVec3& d);
  const TVec3& Up() const { return FUp; }
  void SetUp(const TVec3& u);
  TVec3 Right() const { return Normalized(Cross(Direction(), FUp)); }

  view::gl::TGLMatrix ViewMatrix() const;
  view::gl::TGLMatrix ProjectionMatrix(int width, int height) const;
  // Loads the projection on the canvas, remembers the orthographic edges, then calls
  // OnAfterApplyProjection.
  void ApplyProjection(TGLRenderContext& ctx);
  // The edges (world units, camera frame) of the last orthographic projection applied.
  const TGLOrthoEdges& LastOrthoEdges() const { return FOrthoEdges; }

  // Turns the camera about its target: pitch about the camera's right vector, turn about
  // the world z axis (degrees); the distance to the target stays.
  void MoveAroundTarget(double pitchDelta, double turnDelta);
  // Fits a window rectangle (pixels, y down) of a width x height view to the whole view:
  // the camera moves over the rectangle's centre and zooms so that it fills the view.
  void FitWindowRect(int width, int height, double x1, double y1, double x2, double y2);

 private:
  TVec3 FDirection{0, 0, -1};
  TVec3 FUp{0, 1, 0};
  TGLOrthoEdges FOrthoEdges;
};

// One picked object with the nearest depth (0 near, 1 far) of what it drew in the rectangle.
struct TGLPickInfo {
  TGLBaseSceneObject* Object = nullptr;
  double ZNear = 1;
};
// Nearest first.
using TGLPickList = std::vector<TGLPickInfo>;

class TGLSceneBuffer {
 public:
  TGLScene* Scene = nullptr;
  TGLCamera* Camera = nullptr;
  int Width = 1, Height = 1;  // pixels
  double DPI = 96;
  std::uint32_t Options = GLRenderOption::kVisibilityCulling;
  void* CustomData = nullptr;
  std::array<float, 4> BackgroundColor{0, 0, 0, 1};
  // Display lists made under an earlier context are gone; the host raises this when its
  // context is made anew.
  unsigned ListGeneration = 1;

  // A render context for this frame's camera and viewport (no canvas change).
  TGLRenderContext MakeContext(view::gl::TGLCanvas& canvas, bool picking = false);
  // Renders the scene: projection, lights, view matrix, objects. The canvas's frame has
  // begun (viewport and clear are the host's).
  void Render(view::gl::TGLCanvas& canvas);
  // Records a frame with pick names and lists the objects that drew something inside the
  // rectangle (window pixels, y down, inclusive), nearest first.
  TGLPickList PickObjects(int x1, int y1, int x2, int y2);
  // The frontmost object under the point; nil when none.
  TGLBaseSceneObject* GetPickedObject(int x, int y, int radius = 2);
  // The base view matrix of the last frame (the camera's view).
  const view::gl::TGLMatrix& BaseViewMatrix() const { return FViewMatrix; }

  // Window point (pixels, y down) and depth (0 near plane .. 1 far plane) to world.
  TVec3 ScreenToWorld(double x, double y, double depth = 0) const;
  // World to window: x, y (pixels, y down) and the depth (0..1).
  std::array<double, 3> WorldToScreen(const TVec3& p) const;
  // The world point under a window point on the orthographic view plane through the
  // camera's position (the depth of the camera).
  TVec3 OrthoScreenToWorld(double x, double y) const;
  // Where the ray through the window point meets the plane; false when parallel.
  bool ScreenVectorIntersectWithPlane(double x, double y, const geom::THVNPlane3d& plane,
                                      TVec3& hit) const;

 private:
  view::gl::TGLMatrix ClipMatrix() const;
  view::gl::TGLMatrix FViewMatrix;
};

}  // namespace view::scene
