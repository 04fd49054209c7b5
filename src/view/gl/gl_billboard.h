#pragma once

// Drawing that faces the viewer at a point of the model: between BeginBillboard(P) and
// EndBillboard, local x runs to the right of the screen, y up the screen and z towards the
// camera, in model units (so the size follows the zoom). Every BeginBillboard is followed by
// exactly one EndBillboard.

#include <array>

#include "geom/solid_point.h"
#include "view/gl/gl_canvas.h"

namespace view::gl::GLBillboard {

struct TCameraFrame {
  geom::THVNPoint3d Eye;
  geom::THVNPoint3d Up;
};

// The camera's position and up vector in model coordinates, from a model-view matrix.
TCameraFrame GetCameraFrame(const TGLMatrix& modelView);
// The rotation part transposed (the translation is left as it is).
TGLMatrix TransposeRotation(const TGLMatrix& m);
geom::THVNPoint3d TransformPoint(const TGLMatrix& m, const geom::THVNPoint3d& p);
// Columns (x, 0), (y, 0), (z, 0), (p, 1).
TGLMatrix BuildFrameMatrix(const geom::THVNPoint3d& x, const geom::THVNPoint3d& y,
                           const geom::THVNPoint3d& z, const geom::THVNPoint3d& p);
// The facing matrix at p. Where the frame degenerates (the camera at p, or looking along
// its up vector) the axes of the view itself are used, so the marks still face the screen.
TGLMatrix FacingMatrix(const geom::THVNPoint3d& p, const geom::THVNPoint3d& eye,
                       const geom::THVNPoint3d& up, const TGLMatrix& modelView);
void MultFacingMatrix(TGLCanvas& canvas, const geom::THVNPoint3d& p, const geom::THVNPoint3d& eye,
                      const geom::THVNPoint3d& up);

void BeginBillboard(TGLCanvas& canvas, const geom::THVNPoint3d& point);
void EndBillboard(TGLCanvas& canvas);

}  // namespace view::gl::GLBillboard
