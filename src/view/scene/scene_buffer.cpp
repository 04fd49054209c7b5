/*
 * Turns a camera and a scene into frames, picks and coordinate conversions. The camera supplies
 * the projection and view matrices; their product is the basis of culling and of the conversions
 * between window and world. Render and PickObjects run the same frame routine, but picking draws
 * into a private recording canvas and tests the recorded primitives against a rectangle on the
 * CPU. Window points have y running down, and depth runs from 0 at the near plane to 1 at the far
 * plane.
 */
#include "view/scene/scene_buffer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace view::scene {

using view::gl::TGLCanvas;
using view::gl::TGLMatrix;
using view::gl::TGLMatrixMode;
using view::gl::TGLPrimitive;
using view::gl::TGLRecording;

// ---- TGLCamera ----

TGLCamera::TGLCamera() {
  Pickable = false;
}

// A target overrides the stored direction. When camera and target coincide no direction can be
// derived, and the stored one is used.
TVec3 TGLCamera::Direction() const {
  if (TargetObject) {
    const TVec3 d = TargetObject->AbsolutePosition() - AbsolutePosition();
    if (Length(d) > 1e-12) return Normalized(d);
  }
  return FDirection;
}

void TGLCamera::SetDirection(const TVec3& d) {
  // A vector too short to normalize is ignored and the former direction kept.
  if (Length(d) < 1e-12) return;
  FDirection = Normalized(d);
  TransformationChanged();
}

// The vector is normalized but not made perpendicular to the direction.
void TGLCamera::SetUp(const TVec3& u) {
  if (Length(u) < 1e-12) return;
  FUp = Normalized(u);
  TransformationChanged();
}

TGLMatrix TGLCamera::ViewMatrix() const {
  return LookAlong(AbsolutePosition(), Direction(), FUp);
}

namespace {
// Half the width and height of the near plane (perspective) or the view (orthographic).
void CameraHalfExtents(const TGLCamera& c, int width, int height, double& hw, double& hh,
                       double& zNear, double& zFar) {
  // An empty viewport counts as one pixel, which keeps the divisions by width and height defined.
  const double w = std::max(width, 1), h = std::max(height, 1);
  const double scale = c.SceneScale > 0 ? c.SceneScale : 1;
  if (c.CameraStyle == TGLCameraStyle::Orthogonal) {
    // Here the scale is pixels per world unit: 800 pixels at 0.1 span 8000 units, so hw is 4000.
    hw = w / 2 / scale;
    hh = h / 2 / scale;
    // A negative near distance keeps what lies behind the camera in view, up to DepthOfView.
    zNear = -c.DepthOfView;
    zFar = c.DepthOfView;
    return;
  }
  zNear = c.NearPlaneBias > 0 ? c.NearPlaneBias : 1;
  // The far plane is at least twice as far as the near one, so the two can never meet and make the
  // projection degenerate.
  zFar = std::max(c.DepthOfView, zNear * 2);
  const double focal = c.FocalLength > 0 ? c.FocalLength : 50;
  // With near 1, focal length 50 and scale 1, hh is 0.24, a vertical angle of about 27 degrees; at
  // 800 by 600 hw is then 0.32. A larger focal length or scale narrows the view.
  hh = zNear * 12.0 / (focal * scale);
  hw = hh * w / h;
}
}  // namespace

TGLMatrix TGLCamera::ProjectionMatrix(int width, int height) const {
  double hw, hh, n, f;
  CameraHalfExtents(*this, width, height, hw, hh, n, f);
  if (CameraStyle == TGLCameraStyle::Orthogonal) return TGLMatrix::Ortho(-hw, hw, -hh, hh, n, f);
  return Frustum(-hw, hw, -hh, hh, n, f);
}

void TGLCamera::ApplyProjection(TGLRenderContext& ctx) {
  TGLCanvas& c = *ctx.Canvas;
  c.MatrixMode(TGLMatrixMode::Projection);
  c.LoadMatrix(ProjectionMatrix(ctx.ViewportWidth, ctx.ViewportHeight));
  c.MatrixMode(TGLMatrixMode::ModelView);
  if (CameraStyle == TGLCameraStyle::Orthogonal) {
    double hw, hh, n, f;
    CameraHalfExtents(*this, ctx.ViewportWidth, ctx.ViewportHeight, hw, hh, n, f);
    // Kept for the orthographic style only; a perspective camera leaves the former edges in place.
    FOrthoEdges = {-hw, hw, -hh, hh};
  }
  // Called last, with the projection loaded and ModelView current again.
  if (OnAfterApplyProjection) OnAfterApplyProjection(ctx);
}

// Orbits in world space: the offset from the target and the up vector turn together, so the view
// stays rigid. Pitch comes first, about the camera's right axis, then turn about the world's Z
// axis. From (0, -10, 0) around the origin with Z up, a turn of 90 leads to (10, 0, 0), and a
// pitch of 90 to (0, 0, -10).
void TGLCamera::MoveAroundTarget(double pitchDelta, double turnDelta) {
  // Without a target the pivot is one unit ahead of the camera.
  const TVec3 target =
      TargetObject ? TargetObject->AbsolutePosition() : AbsolutePosition() + FDirection;
  TVec3 offset = AbsolutePosition() - target;
  TVec3 up = FUp;
  // Rodrigues' formula: v turned about the unit axis k by the angle, counterclockwise when looking
  // against k.
  auto rotate = [](const TVec3& v, const TVec3& axis, double degrees) {
    const double a = degrees * std::numbers::pi / 180, cs = std::cos(a), sn = std::sin(a);
    const TVec3 k = Normalized(axis);
    return v * cs + Cross(k, v) * sn + k * (Dot(k, v) * (1 - cs));
  };
  if (pitchDelta != 0) {
    const TVec3 right = Normalized(Cross(Normalized(-offset), up));
    offset = rotate(offset, right, pitchDelta);
    up = rotate(up, right, pitchDelta);
  }
  if (turnDelta != 0) {
    offset = rotate(offset, {0, 0, 1}, turnDelta);
    up = rotate(up, {0, 0, 1}, turnDelta);
  }
  FUp = Normalized(up);
  FDirection = Normalized(-offset);
  const TVec3 p = target + offset;
  // SetPosition takes coordinates in the parent's frame, so the world position goes through the
  // parent's inverse matrix.
  if (Parent()) {
    TGLMatrix inverse;
    if (InvertMatrix(Parent()->AbsoluteMatrix(), inverse)) {
      const auto local = inverse.Apply(p.X, p.Y, p.Z);
      SetPosition({local[0], local[1], local[2]});
    }
  } else {
    SetPosition(p);
  }
  TransformationChanged();
}

void TGLCamera::FitWindowRect(int width, int height, double x1, double y1, double x2, double y2) {
  const double w = std::max(width, 1), h = std::max(height, 1);
  // Corners may come in any order. At least one pixel is assumed each way, so a mere click does
  // not divide by zero below.
  const double rw = std::max(std::abs(x2 - x1), 1.0), rh = std::max(std::abs(y2 - y1), 1.0);
  // The rectangle's centre, in the camera frame, moves to the middle of the view.
  const double cx = (x1 + x2) / 2 - w / 2, cy = h / 2 - (y1 + y2) / 2;
  double hw, hh, n, f;
  CameraHalfExtents(*this, width, height, hw, hh, n, f);
  TVec3 shift;
  if (CameraStyle == TGLCameraStyle::Orthogonal) {
    // 2 * hw / w is the world size of a pixel. At 800 by 600 and scale 0.1 the rectangle (500,
    // 100)-(700, 200) has its centre 200 right of and 150 above the middle, so the camera moves
    // 2000 right and 1500 up.
    shift = Right() * (cx * (2 * hw / w)) + FUp * (cy * (2 * hh / h));
  } else {
    // Moved on the plane through the target, at the target's distance.
    const double dist =
        TargetObject ? Length(TargetObject->AbsolutePosition() - AbsolutePosition()) : n;
    // hw and hh are measured at the near plane; dist / n enlarges the pixel size to that at the
    // target's distance.
    shift = Right() * (cx * (2 * hw / w) * dist / n) + FUp * (cy * (2 * hh / h) * dist / n);
  }
  const TVec3 p = AbsolutePosition() + shift;
  TGLMatrix inverse;
  if (Parent() && InvertMatrix(Parent()->AbsoluteMatrix(), inverse)) {
    const auto local = inverse.Apply(p.X, p.Y, p.Z);
    SetPosition({local[0], local[1], local[2]});
  } else {
    SetPosition(p);
  }
  // A target under a parent moves by the same shift; otherwise Direction, which is derived from
  // both positions, would swing.
  if (TargetObject && TargetObject->Parent()) {
    const TVec3 t = TargetObject->AbsolutePosition() + shift;
    if (InvertMatrix(TargetObject->Parent()->AbsoluteMatrix(), inverse)) {
      const auto local = inverse.Apply(t.X, t.Y, t.Z);
      TargetObject->SetPosition({local[0], local[1], local[2]});
    }
  }
  // The smaller ratio lets the whole rectangle fit: 800/200 = 4 and 600/100 = 6 multiply the scale
  // by 4. It changes last because the shift was computed with the old scale.
  SceneScale *= std::min(w / rw, h / rh);
  TransformationChanged();
}

// ---- TGLSceneBuffer ----

TGLMatrix TGLSceneBuffer::ClipMatrix() const {
  if (!Camera) return TGLMatrix{};
  // Applied from right to left: world to eye, then eye to clip space.
  return Camera->ProjectionMatrix(Width, Height) * Camera->ViewMatrix();
}

TGLRenderContext TGLSceneBuffer::MakeContext(TGLCanvas& canvas, bool picking) {
  TGLRenderContext ctx;
  ctx.Canvas = &canvas;
  ctx.Buffer = this;
  ctx.Camera = Camera;
  ctx.Picking = picking;
  ctx.Sorting = Scene ? Scene->ObjectsSorting : TGLObjectSorting::RenderBlendedLast;
  ctx.ViewportWidth = Width;
  ctx.ViewportHeight = Height;
  ctx.DPI = DPI;
  ctx.CustomData = CustomData;
  ctx.Options = Options;
  ctx.ListGeneration = ListGeneration;
  if (Camera) {
    ctx.CameraPosition = Camera->AbsolutePosition();
    ctx.CameraDirection = Camera->Direction();
    ctx.CameraUp = Camera->Up();
    ctx.BaseViewMatrix = Camera->ViewMatrix();
    // Taken from projection times view, so the planes are in world space and can be tested against
    // world boxes.
    ctx.Frustum = TFrustum::FromMatrix(ClipMatrix());
  }
  return ctx;
}

namespace {
void RenderSceneFrame(TGLSceneBuffer& buffer, TGLRenderContext& ctx, TGLMatrix& viewMatrix) {
  TGLCanvas& c = *ctx.Canvas;
  if (!buffer.Scene) return;
  // Done before the camera check, so lists of vanished objects are freed even when nothing can be
  // drawn.
  buffer.Scene->FreeDeadLists(c, ctx.ListGeneration);
  if (!buffer.Camera) return;
  buffer.Camera->ApplyProjection(ctx);
  viewMatrix = ctx.BaseViewMatrix;
  c.MatrixMode(TGLMatrixMode::ModelView);
  c.LoadMatrix(viewMatrix);
  // Lights take their positions through the view matrix, so they stay put in the world.
  const auto lights = buffer.Scene->Lights();
  for (int i = 0; i < TGLScene::kMaxLights; ++i) {
    // Slots without a light are switched off, or a light from an earlier frame would go on
    // shining. Lights beyond kMaxLights are left out.
    if (i >= static_cast<int>(lights.size())) {
      c.EnableLight(i, false);
      continue;
    }
    const TGLLightSource& l = *lights[i];
    const TVec3 p = l.AbsolutePosition();
    // OpenGL takes a cut-off of 0 to 90 degrees for a spot and the special value 180 for a light
    // shining all round.
    const bool spot = l.Kind == TGLLightSource::TKind::Spot;
    c.Light(i, {static_cast<float>(p.X), static_cast<float>(p.Y), static_cast<float>(p.Z), 1},
            l.Diffuse, l.Ambient,
            {static_cast<float>(l.SpotDirection.X), static_cast<float>(l.SpotDirection.Y),
             static_cast<float>(l.SpotDirection.Z)},
            spot ? static_cast<float>(std::clamp(l.SpotCutOff, 0.0, 90.0)) : 180.0f);
    c.EnableLight(i, true);
  }
  buffer.Scene->Objects().RenderChildren(ctx);
}
}  // namespace

void TGLSceneBuffer::Render(TGLCanvas& canvas) {
  TGLRenderContext ctx = MakeContext(canvas);
  // The view matrix of the frame is kept in FViewMatrix; without a scene or camera the former one
  // stays.
  RenderSceneFrame(*this, ctx, FViewMatrix);
}

namespace {

// A projected vertex: X and Y in pixels, Z the depth. Valid is false for a point at or behind the
// eye, whose coordinates mean nothing.
struct TPickWindowPoint {
  double X, Y, Z;
  bool Valid;
};

// Liang-Barsky: the part of segment a-b inside the rectangle; false when none.
bool ClipPickSegment(TPickWindowPoint a, TPickWindowPoint b, double x1, double y1, double x2,
                     double y2, double& depth) {
  double t0 = 0, t1 = 1;
  const double dx = b.X - a.X, dy = b.Y - a.Y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.X - x1, x2 - a.X, a.Y - y1, y2 - a.Y};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this side: it is either outside for its whole length or not
    // limited by it.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    // A negative p means the segment enters across this side, a positive one that it leaves. From
    // x = 0 to 10 against a rectangle from 4 to 6, t0 becomes 0.4 and t1 0.6.
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  // Depth is linear along the segment, so its least value is at one end of the clipped part.
  depth = std::min(a.Z + (b.Z - a.Z) * t0, a.Z + (b.Z - a.Z) * t1);
  return true;
}

// A triangle against the rectangle: the nearest depth of their common part, false when they
// do not meet.
bool ClipPickTriangle(const TPickWindowPoint (&t)[3], double x1, double y1, double x2, double y2,
                      double& depth) {
  bool hit = false;
  depth = 1e300;
  // Depth is linear over the triangle too, so the nearest common point is a corner of the common
  // area: an end of a clipped edge, found here, or a rectangle corner, tested below.
  for (int i = 0; i < 3; ++i) {
    double d;
    if (ClipPickSegment(t[i], t[(i + 1) % 3], x1, y1, x2, y2, d)) {
      hit = true;
      depth = std::min(depth, d);
    }
  }
  // Rectangle corners inside the triangle (a rectangle wholly inside it crosses no edge).
  const double den = (t[1].Y - t[2].Y) * (t[0].X - t[2].X) + (t[2].X - t[1].X) * (t[0].Y - t[2].Y);
  // A triangle seen edge-on has no area to hold a corner, and its edges have already been tested.
  if (std::abs(den) > 1e-12) {
    const double cx[4] = {x1, x2, x1, x2}, cy[4] = {y1, y1, y2, y2};
    for (int k = 0; k < 4; ++k) {
      const double l0 =
          ((t[1].Y - t[2].Y) * (cx[k] - t[2].X) + (t[2].X - t[1].X) * (cy[k] - t[2].Y)) / den;
      const double l1 =
          ((t[2].Y - t[0].Y) * (cx[k] - t[2].X) + (t[0].X - t[2].X) * (cy[k] - t[2].Y)) / den;
      const double l2 = 1 - l0 - l1;
      // The three weights sum to 1, and none is negative exactly when the corner lies in the
      // triangle or on its border. The same weights blend the depths.
      if (l0 >= 0 && l1 >= 0 && l2 >= 0) {
        hit = true;
        depth = std::min(depth, l0 * t[0].Z + l1 * t[1].Z + l2 * t[2].Z);
      }
    }
  }
  return hit;
}

}  // namespace

// Answers each object met by the rectangle once, nearest first, with its least depth. The corners
// may come in any order and both are included.
TGLPickList TGLSceneBuffer::PickObjects(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  TGLCanvas canvas;
  canvas.BeginFrame();
  canvas.BeginRecord();
  TGLRenderContext ctx = MakeContext(canvas, true);
  // Picking needs the vertices themselves in the recording, so objects draw directly.
  ctx.ForceDirectDraw = true;
  // A local matrix, so that a pick does not overwrite the one kept from the last Render.
  TGLMatrix view;
  RenderSceneFrame(*this, ctx, view);
  const TGLRecording rec = canvas.EndRecord();

  // Recorded vertices are in eye space; each primitive's projection brings them to the window.
  std::vector<double> best(ctx.PickObjects.size(), 2);
  // Pixel x covers x to x + 1, so picking the single pixel (10, 20) tests the area 10..11 by
  // 20..21.
  const double rx1 = x1, ry1 = y1, rx2 = x2 + 1, ry2 = y2 + 1;
  for (std::size_t p = 0; p < rec.Primitives.size(); ++p) {
    const auto& prim = rec.Primitives[p];
    // The name is an index into ctx.PickObjects; primitives without a valid one belong to no
    // pickable object.
    if (prim.Name < 0 || prim.Name >= static_cast<int>(best.size())) continue;
    const TGLMatrix& proj = rec.Projections.at(prim.Projection);
    std::vector<TPickWindowPoint> pts;
    for (const auto& v : rec.IssuedPoints(static_cast<int>(p))) {
      const auto c = Transform4(proj, v[0], v[1], v[2]);
      if (c[3] <= 1e-12) {
        // A placeholder keeps the numbering, on which strips, fans and the grouping into pairs or
        // triples depend.
        pts.push_back({0, 0, 0, false});
        continue;
      }
      pts.push_back({(c[0] / c[3] + 1) / 2 * Width, (1 - c[1] / c[3]) / 2 * Height,
                     (c[2] / c[3] + 1) / 2, true});
    }
    double nearest = 2, d = 0;
    auto seg = [&](std::size_t a, std::size_t b) {
      if (pts[a].Valid && pts[b].Valid && ClipPickSegment(pts[a], pts[b], rx1, ry1, rx2, ry2, d))
        nearest = std::min(nearest, d);
    };
    auto tri = [&](std::size_t a, std::size_t b, std::size_t c) {
      if (!pts[a].Valid || !pts[b].Valid || !pts[c].Valid) return;
      const TPickWindowPoint t[3] = {pts[a], pts[b], pts[c]};
      if (ClipPickTriangle(t, rx1, ry1, rx2, ry2, d)) nearest = std::min(nearest, d);
    };
    const std::size_t n = pts.size();
    // Each kind is broken into segments or triangles by the OpenGL rules for its vertex order; an
    // incomplete group at the end is ignored.
    switch (prim.Issued) {
      case TGLPrimitive::Points:
        for (const auto& q : pts)
          if (q.Valid && q.X >= rx1 && q.X <= rx2 && q.Y >= ry1 && q.Y <= ry2)
            nearest = std::min(nearest, q.Z);
        break;
      case TGLPrimitive::Lines:
        for (std::size_t i = 0; i + 1 < n; i += 2) seg(i, i + 1);
        break;
      case TGLPrimitive::LineStrip:
        for (std::size_t i = 0; i + 1 < n; ++i) seg(i, i + 1);
        break;
      case TGLPrimitive::LineLoop:
        for (std::size_t i = 0; i + 1 < n; ++i) seg(i, i + 1);
        // With two points the closing segment would only repeat the first.
        if (n > 2) seg(n - 1, 0);
        break;
      case TGLPrimitive::Triangles:
        for (std::size_t i = 0; i + 2 < n; i += 3) tri(i, i + 1, i + 2);
        break;
      case TGLPrimitive::TriangleStrip:
        for (std::size_t i = 0; i + 2 < n; ++i) tri(i, i + 1, i + 2);
        break;
      case TGLPrimitive::TriangleFan:
      case TGLPrimitive::Polygon:
        // Every triangle shares vertex 0: five points give (0, 1, 2), (0, 2, 3) and (0, 3, 4).
        // This covers a polygon only while it is convex, as OpenGL requires.
        for (std::size_t i = 1; i + 1 < n; ++i) tri(0, i, i + 1);
        break;
      case TGLPrimitive::Quads:
        for (std::size_t i = 0; i + 3 < n; i += 4) {
          tri(i, i + 1, i + 2);
          tri(i, i + 2, i + 3);
        }
        break;
    }
    if (nearest < best[prim.Name]) best[prim.Name] = nearest;
  }
  TGLPickList list;
  // Drops objects that were never hit, which still have the starting value 2, and hits beyond the
  // far plane.
  for (std::size_t i = 0; i < best.size(); ++i)
    if (best[i] <= 1) list.push_back({ctx.PickObjects[i], best[i]});
  // Stable, so objects at equal depth keep their order in ctx.PickObjects.
  std::stable_sort(list.begin(), list.end(),
                   [](const TGLPickInfo& a, const TGLPickInfo& b) { return a.ZNear < b.ZNear; });
  return list;
}

// A radius of 3 searches 7 by 7 pixels. The object nearest in depth wins, not the one closest to
// (x, y).
TGLBaseSceneObject* TGLSceneBuffer::GetPickedObject(int x, int y, int radius) {
  const TGLPickList list = PickObjects(x - radius, y - radius, x + radius, y + radius);
  return list.empty() ? nullptr : list.front().Object;
}

TVec3 TGLSceneBuffer::ScreenToWorld(double x, double y, double depth) const {
  TGLMatrix inverse;
  // The origin is also the answer when the matrix cannot be inverted, so callers cannot tell that
  // case from a real hit there.
  if (!InvertMatrix(ClipMatrix(), inverse)) return {};
  // Undoes the mapping of WorldToScreen: at 800 by 600 the point (400, 300) at depth 0.5 becomes
  // (0, 0, 0) in normalized coordinates.
  const double nx = 2 * x / std::max(Width, 1) - 1;
  const double ny = 1 - 2 * y / std::max(Height, 1);
  const double nz = 2 * depth - 1;
  const auto p = Transform4(inverse, nx, ny, nz);
  if (std::abs(p[3]) < 1e-300) return {};
  return {p[0] / p[3], p[1] / p[3], p[2] / p[3]};
}

std::array<double, 3> TGLSceneBuffer::WorldToScreen(const TVec3& p) const {
  const auto c = Transform4(ClipMatrix(), p.X, p.Y, p.Z);
  // Keeps the division defined for a point in the plane of the eye, where w is zero.
  const double w = std::abs(c[3]) < 1e-300 ? 1e-300 : c[3];
  return {(c[0] / w + 1) / 2 * Width, (1 - c[1] / w) / 2 * Height, (c[2] / w + 1) / 2};
}

TVec3 TGLSceneBuffer::OrthoScreenToWorld(double x, double y) const {
  if (!Camera) return {};
  // The depth of the camera's own position on an orthographic view plane.
  const auto c = WorldToScreen(Camera->AbsolutePosition());
  // Both ends of a distance measured this way lie on one plane across the view, which
  // TMXTPoints3D::GetWorldSize relies on. With near and far at -DepthOfView and +DepthOfView that
  // depth is 0.5.
  return ScreenToWorld(x, y, c[2]);
}

bool TGLSceneBuffer::ScreenVectorIntersectWithPlane(double x, double y,
                                                    const geom::THVNPlane3d& plane,
                                                    TVec3& hit) const {
  // The line of sight runs from the near plane to the far plane through the same pixel, which
  // works for both camera styles.
  const TVec3 a = ScreenToWorld(x, y, 0);
  const TVec3 b = ScreenToWorld(x, y, 1);
  const TVec3 dir = b - a;
  // Both points are the origin when the matrix cannot be inverted; hit is then left untouched.
  if (Length(dir) < 1e-300) return false;
  return plane.IntersectLine(a, Normalized(dir), hit);
}

}  // namespace view::scene
