// What the model view draws over its scene in window pixels (snap markers, the rotate ball,
// the rubber band), the rotate ball's hit test and drag, and the snap markers' colour.

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "model/core/element_draw_obj.h"
#include "view/element/scene_viewer.h"
#include "view/scene/overlay_canvas.h"

namespace view::element {

namespace {

// The same tolerance serves two measures here: pixels in the circle test, and the length of a
// model-space axis in the drag.
constexpr double kOverlayTol = TMXTSceneViewer::kTolerance;

// Red in the low byte, as colours are stored.
void OverlayPenColor(scene::TGLOverlayCanvas& canvas, std::uint32_t rgb, double alpha = 1) {
  // The colour 0x0000FF comes out as (1, 0, 0), pure red. Bits above the lowest 24 are masked off,
  // so transparency comes from alpha alone.
  canvas.SetPenColor((rgb & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                     ((rgb >> 16) & 0xFF) / 255.0, alpha);
}

// Window y grows downwards, so subtracting from y moves up. A kind with no case draws nothing.
void DrawSnapMarker(scene::TGLOverlayCanvas& canvas, double x, double y, std::uint8_t kind) {
  switch (kind) {
    case 0: {  // triangle, apex above the point
      // This is 6 times the sine of 60 degrees. The apex is 6 pixels from the point and so are the
      // base corners, since hypot(5.196, 3) is 6, which makes the triangle equilateral about the
      // point.
      const double half = 5.196;
      canvas.MoveTo(x, y - 6);
      canvas.LineTo(x + half, y + 3);
      canvas.LineTo(x - half, y + 3);
      canvas.LineTo(x, y - 6);
      break;
    }
    case 1:
      canvas.Ellipse(x, y, 3.5, 3.5);
      break;
    case 2:  // right angle with its small square
      canvas.Line(x, y, x, y - 9);
      canvas.Line(x, y, x + 9, y);
      canvas.MoveTo(x, y - 4.5);
      canvas.LineTo(x + 4.5, y - 4.5);
      canvas.LineTo(x + 4.5, y);
      break;
    case 3:
    case 4:
    case 7:
      canvas.Line(x - 6, y - 6, x + 6, y + 6);
      canvas.Line(x - 6, y + 6, x + 6, y - 6);
      break;
    case 5:
      canvas.FrameRect(x - 3.5, y - 3.5, x + 3.5, y + 3.5);
      break;
    default:
      break;
  }
}

bool InsideOverlayCircle(double x, double y, double cx, double cy, double r) {
  return std::hypot(x - cx, y - cy) <= r + kOverlayTol;
}

}  // namespace

// The viewer takes ownership and the former provider is destroyed. Null is allowed and switches
// the markers off, as DrawOverlay tests for it.
void TMXTSceneViewer::SetSnapProvider(std::unique_ptr<mxt::IMXTSnapEDOPointProvider> provider) {
  FSnapProvider = std::move(provider);
}

// The elements picked in a square of 6 by 6 pixels around the point are tried in order, and the
// first with a display style decides. Without one the result is empty, so the caller has to choose
// a colour.
std::optional<std::int64_t> TMXTSceneViewer::AdjustSnapColor(const mxt::TMXTSnapPoint& point) {
  const auto s = WorldToScreen(point.Point);
  for (mxt::TMXTElementDrawObj* edo : GetPickedEDOs({s[0] - 3, s[1] - 3, s[0] + 3, s[1] + 3})) {
    const auto& style = edo->GetDisplayStyle();
    if (!style) continue;
    return FViewDirection == 1 ? style->GetFillColor() : style->GetSolidColor();
  }
  return std::nullopt;
}

// Derived from the window size on each call, so that drawing and hit test agree after a resize. In
// a 900 by 720 window the centre is (450, 360), the radius 320 and the handle radius 20, with the
// left handle at (130, 360).
TMXTSceneViewer::TRotateBallCircles TMXTSceneViewer::RotateBallGeometry() const {
  TRotateBallCircles c;
  const double m = std::min(Width(), Height());
  c.CenterX = Width() / 2.0;
  c.CenterY = Height() / 2.0;
  c.Radius = m * 4 / 9;
  c.HandleRadius = m / 36;
  c.Handles = {{{c.CenterX - c.Radius, c.CenterY},
                {c.CenterX + c.Radius, c.CenterY},
                {c.CenterX, c.CenterY - c.Radius},
                {c.CenterX, c.CenterY + c.Radius}}};
  return c;
}

void TMXTSceneViewer::SwitchRotateBall(bool show) {
  // The argument counts only while the ball is off; a ball already shown is hidden by either
  // value.
  FRotateBall = FRotateBall ? false : show;
  if (FRotateBall) FViewDirection = 0;
  // Zero makes RotateBallDrag return at once, so a drag begun on the old ball cannot go on.
  FBallHit = 0;
  Render();
}

// Returns 1 inside the ball, 2 outside it, 3 on the left or right handle and 4 on the top or
// bottom one. Zero is not among them, as the drag reads it as no hit.
int TMXTSceneViewer::RotateBallHit(int x, int y) const {
  // The program's cursor 10 has its hot spot at its top-left corner while its picture points
  // at the middle: the ball is hit where the picture points.
  if (FShownCursor == 10) {
    x += 16;
    y += 16;
  }
  const TRotateBallCircles c = RotateBallGeometry();
  const auto inHandle = [&](int i) {
    return InsideOverlayCircle(x, y, c.Handles[i][0], c.Handles[i][1], c.HandleRadius);
  };
  // The handles are centred on the rim and partly cover the ball, so they must be tested before
  // it.
  if (inHandle(0) || inHandle(1)) return 3;
  if (inHandle(2) || inHandle(3)) return 4;
  if (!InsideOverlayCircle(x, y, c.CenterX, c.CenterY, c.Radius)) return 2;
  return 1;
}

// Turns the view by the step from the last mouse position to this one. What the drag does was
// settled by FBallHit beforehand and does not change as the pointer crosses the circles.
void TMXTSceneViewer::RotateBallDrag(mxt::TMXTShiftState shift, int x, int y) {
  if (FBallHit == 0 || !FCamera) return;
  const bool held =
      (shift & (mxt::kLeftButton | mxt::kRightButton | mxt::kMiddleButton | mxt::kShiftKey)) != 0;
  const int lastX = FLastMouse.X, lastY = FLastMouse.Y;
  // Keeps the divisions below from dividing by zero in a window without height.
  const double h = std::max(Height(), 1);
  TVec3 axis;
  double angle = 0;
  if (FBallHit == 1 && held) {
    // Trackball: the drag turned by a right angle is the axis.
    axis = ScreenToWorld(lastY - y, x - lastX) - ScreenToWorld(0, 0);
    // A drag over the full window height is a whole turn: 10 pixels at height 720 give 5 degrees.
    const double drag = std::hypot(x - lastX, y - lastY);
    angle = 360 * drag / h;  // the camera turns by minus the ball's angle
  } else if (held) {
    // The larger of the two moves counts, with its sign, so a handle also answers to a drag across
    // its own direction.
    const int a = std::abs(lastX - x) >= std::abs(lastY - y) ? lastX - x : lastY - y;
    if (FBallHit == 2) {
      axis = FBuffer.ScreenToWorld(0, Height(), 1) - FCamera->AbsolutePosition();
      // Here the full height is half a turn, in whole degrees: 8 pixels at height 720 give 2. The
      // sign is dropped because the side of the centre decides the sense below.
      angle = std::abs(std::round(a * 180 / h));
      const double cx = Width() / 2.0, cy = Height() / 2.0;
      // Window y runs upwards for the turn's sense.
      const double ux = lastX - cx, uy = cy - lastY, vx = x - cx, vy = cy - y;
      // The cross product of the old and new pointer directions from the centre is positive for a
      // counterclockwise move.
      if (ux * vy - uy * vx > 0) angle = -angle;
    } else if (FBallHit == 3) {
      // On the handles one pixel is one degree.
      angle = -a;
      axis = ScreenToWorld(0, 1) - ScreenToWorld(0, 0);
    } else {
      angle = a;
      axis = ScreenToWorld(1, 0) - ScreenToWorld(0, 0);
    }
  }
  if (held && scene::Length(axis) > kOverlayTol && angle != 0) {
    if (FFocusEDO && FTarget) {
      if (auto* object =
              dynamic_cast<scene::TGLBaseSceneObject*>(FFocusEDO->GetSceneObjectIfAny())) {
        const scene::TAABB box = object->LocalCullBox();
        if (!box.IsEmpty()) {
          TVec3 t = FTarget->AbsolutePosition();
          // Only the height of the target moves, to the middle of the focused element's box; its
          // place in plan stays.
          t.Z = std::round((box.Min.Z + box.Max.Z) / 2);
          FTarget->SetPosition(t);
        }
      }
    }
    RotateAroundTarget(axis, angle);
  }
  // Recorded even when nothing is held, so that the next step starts from here and the view does
  // not jump.
  FLastMouse = {x, y};
  UpdateTracked();
  if ((shift & (mxt::kLeftButton | mxt::kRightButton | mxt::kMiddleButton)) == mxt::kLeftButton)
    FViewDirection = 0;
}

void TMXTSceneViewer::DrawOverlay(scene::TGLOverlayCanvas& canvas) const {
  if (const auto* snap = FSnapProvider.get();
      snap && (snap->IsEnabled() || snap->IsExplicitEnabled()) &&
      (!snap->GetPoints().empty() || !snap->GetCursorFeet().empty() ||
       !snap->GetIntersections().empty())) {
    // The order of the three blocks is the stacking order: the rubber band ends up over the ball,
    // and the ball over the markers.
    OverlayPenColor(canvas, snap->GetMarkerColor());
    canvas.SetPenWidth(2);
    for (const auto* list : {&snap->GetPoints(), &snap->GetIntersections(), &snap->GetCursorFeet()})
      for (const mxt::TMXTSnapPoint& p : *list) {
        if (!p.Highlighted) continue;
        const auto s = WorldToScreen(p.Point);
        DrawSnapMarker(canvas, s[0], s[1], p.Kind);
      }
  }
  if (FRotateBall) {
    const TRotateBallCircles c = RotateBallGeometry();
    canvas.SetPenWidth(1);
    canvas.SetPenColor(1, 1, 1, 0.4);
    canvas.Ellipse(c.CenterX, c.CenterY, c.Radius, c.Radius);
    for (const auto& h : c.Handles) canvas.Ellipse(h[0], h[1], c.HandleRadius, c.HandleRadius);
  }
  if (FRubberVisible && (FRubberKind == 1 || FRubberKind == 2)) {
    canvas.SetPenWidth(1);
    if (FRubberStipple && FRubberKind == 2) canvas.SetLineStipple(0x0C0F);
    const auto draw = [&](double x1, double y1, double x2, double y2) {
      if (FRubberKind == 1)
        canvas.Line(x1, y1, x2, y2);
      else
        canvas.FrameRect(x1, y1, x2, y2);
    };
    // A dark edge under a light one shows on any background.
    canvas.SetPenColor(0, 0, 0);
    // The two figures are shifted by a pixel against each other. For a band from (10, 10) to (50,
    // 40) the dark one runs from (11, 11) to (50, 40) and the light one from (10, 10) to (49, 39).
    draw(FRubberA.X + 1, FRubberA.Y + 1, FRubberB.X, FRubberB.Y);
    canvas.SetPenColor(192 / 255.0, 192 / 255.0, 192 / 255.0);
    draw(FRubberA.X, FRubberA.Y, FRubberB.X - 1, FRubberB.Y - 1);
    // A pattern with all bits set is a solid line again, so the stipple does not carry over to
    // later drawing.
    canvas.SetLineStipple(0xFFFF);
  }
}

}  // namespace view::element
