/*
 * Builds and applies matrices that turn drawing at a model point towards the camera.
 * BeginBillboard reads the camera from the current model-view matrix, pushes that matrix and
 * multiplies the facing frame onto the copy; EndBillboard pops it. Matrices are stored column by
 * column, so M[12] to M[14] hold the translation.
 */
#include "view/gl/gl_billboard.h"

#include <cmath>

namespace view::gl::GLBillboard {

namespace {

using geom::THVNPoint3d;

THVNPoint3d BillboardCross(const THVNPoint3d& a, const THVNPoint3d& b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

double BillboardLength(const THVNPoint3d& a) {
  return std::sqrt(a.X * a.X + a.Y * a.Y + a.Z * a.Z);
}

THVNPoint3d BillboardUnit(const THVNPoint3d& a) {
  double len = BillboardLength(a);
  return len > 0 ? THVNPoint3d{a.X / len, a.Y / len, a.Z / len} : a;
}

constexpr double kBillboardDegenerate = 1e-12;

}  // namespace

TGLMatrix TransposeRotation(const TGLMatrix& m) {
  TGLMatrix r = m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r(i, j) = m(j, i);
  return r;
}

THVNPoint3d TransformPoint(const TGLMatrix& m, const THVNPoint3d& p) {
  auto q = m.Apply(p.X, p.Y, p.Z);
  return {q[0], q[1], q[2]};
}

TCameraFrame GetCameraFrame(const TGLMatrix& modelView) {
  const auto& m = modelView.M;
  TCameraFrame frame;
  frame.Up = {m[1], m[5], m[9]};
  TGLMatrix copy = modelView;
  // The eye solves R * eye + t = 0, so it is -t turned by the transposed R, which equals the
  // inverse while R has no scale. TransposeRotation keeps the translation, so it is cleared first
  // or it would be added in. A translation of (0, 0, -10) gives Eye (0, 0, 10).
  copy.M[12] = copy.M[13] = copy.M[14] = 0;
  frame.Eye = TransformPoint(TransposeRotation(copy), {-m[12], -m[13], -m[14]});
  return frame;
}

TGLMatrix BuildFrameMatrix(const THVNPoint3d& x, const THVNPoint3d& y, const THVNPoint3d& z,
                           const THVNPoint3d& p) {
  TGLMatrix m;
  m.M = {x.X, x.Y, x.Z, 0, y.X, y.Y, y.Z, 0, z.X, z.Y, z.Z, 0, p.X, p.Y, p.Z, 1};
  return m;
}

TGLMatrix FacingMatrix(const THVNPoint3d& p, const THVNPoint3d& eye, const THVNPoint3d& up,
                       const TGLMatrix& modelView) {
  const auto& m = modelView.M;
  // The view's own axes in model coordinates: the rows of its rotation part.
  THVNPoint3d viewRight{m[0], m[4], m[8]};
  THVNPoint3d viewUp{m[1], m[5], m[9]};
  THVNPoint3d viewBack{m[2], m[6], m[10]};
  THVNPoint3d z = eye - p;
  if (BillboardLength(z) <= kBillboardDegenerate) z = viewBack;
  z = BillboardUnit(z);
  // With p at the origin, eye (0, 0, 10) and up (0, 1, 0), z is (0, 0, 1), x is (1, 0, 0) and y is
  // (0, 1, 0).
  THVNPoint3d x = BillboardCross(up, z);
  if (BillboardLength(x) <= kBillboardDegenerate) x = viewRight;
  x = BillboardUnit(x);
  THVNPoint3d y = BillboardUnit(BillboardCross(z, x));
  if (BillboardLength(y) <= kBillboardDegenerate) y = BillboardUnit(viewUp);
  return BuildFrameMatrix(x, y, z, p);
}

void MultFacingMatrix(TGLCanvas& canvas, const THVNPoint3d& p, const THVNPoint3d& eye,
                      const THVNPoint3d& up) {
  canvas.MultMatrix(FacingMatrix(p, eye, up, canvas.ModelView()));
}

void BeginBillboard(TGLCanvas& canvas, const THVNPoint3d& point) {
  canvas.MatrixMode(TGLMatrixMode::ModelView);
  TCameraFrame frame = GetCameraFrame(canvas.ModelView());
  canvas.PushMatrix();
  MultFacingMatrix(canvas, point, frame.Eye, frame.Up);
}

void EndBillboard(TGLCanvas& canvas) {
  // Selected again because drawing since BeginBillboard may have switched to the projection stack.
  canvas.MatrixMode(TGLMatrixMode::ModelView);
  canvas.PopMatrix();
}

}  // namespace view::gl::GLBillboard
