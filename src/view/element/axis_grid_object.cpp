// The axis grid's scene object, the shared leader, tick and label routines of axis objects,
// and the registration of the axis and size-mark scene objects.

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "base/format.h"
#include "engine/record.h"
#include "geom/plane_common.h"
#include "geom/plane_seg.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "geom/transform2d.h"
#include "model/core/scene_object_factory.h"
#include "model/elements/assit_axis.h"
#include "model/elements/axis_grid.h"
#include "model/elements/axis_grid_element.h"
#include "model/elements/plan_mark_elements.h"
#include "model/geometry/point_shape.h"
#include "view/element/axis_grid_objects.h"
#include "view/element/polyhedron_obj_3d.h"
#include "view/element/size_mark_object.h"
#include "view/gl/gl_draw_func_lib.h"
#include "view/gl/shx_font_engine.h"
#include "view/scene/space_partition.h"

namespace view {

using geom::THVNVector2d;
using gl::TGLCap;
using gl::TGLPrimitive;

namespace {

constexpr double kGridTickHalf = 300;
// Radians, about 0.57 degrees: text this close to vertical is not turned round.
constexpr double kGridAngleTolerance = 0.01;
constexpr std::int32_t kGridElementType = 74;
constexpr std::int32_t kGridAssitAxisType = 75;

// Unit vector at the angle (radians).
THVNVector2d GridUnitAt(double angle) {
  return {std::cos(angle), std::sin(angle)};
}

// Brings an angle into the range from 0 to 2 pi; -pi / 2 becomes 3 pi / 2.
double GridNormalizedAngle(double a) {
  a = std::fmod(a, 2 * std::numbers::pi);
  if (a < 0) a += 2 * std::numbers::pi;
  return a;
}

void GridDarkGreen(gl::TGLCanvas& canvas) {
  canvas.Color(0, 0.5, 0, 1);
}

bool GridInside(const std::array<double, 2>& s, const double lo[2], const double hi[2]) {
  return s[0] >= lo[0] && s[0] <= hi[0] && s[1] >= lo[1] && s[1] <= hi[1];
}

// GridArcEntry in closed form where the view maps the plane at z affinely (every view but walk
// mode's perspective): the arc's image is then S + R cos(a) Jx + R sin(a) Jy, which meets
// each border line at most twice. False when the map is not affine.
bool GridArcEntryAffine(const scene::IMXTEdoEditorService& service, const geom::detail::TSeg& seg,
                        bool atStart, double z, const double lo[2], const double hi[2],
                        TAxisScreenPoint& result) {
  const THVNVector2d c = seg.C;
  const double r = seg.R;
  auto screen = [&](double x, double y) { return service.WorldToScreen({x, y, z}); };
  // Three projected points fix the affine map: the centre, and the circle's points at 0 and 90
  // degrees. jx and jy are the window steps from the centre to the latter two.
  const auto s0 = screen(c.X, c.Y), sx = screen(c.X + r, c.Y), sy = screen(c.X, c.Y + r);
  const double jx[2] = {sx[0] - s0[0], sx[1] - s0[1]}, jy[2] = {sy[0] - s0[0], sy[1] - s0[1]};
  auto image = [&](double a) {
    return std::array<double, 2>{s0[0] + std::cos(a) * jx[0] + std::sin(a) * jy[0],
                                 s0[1] + std::cos(a) * jx[1] + std::sin(a) * jy[1]};
  };
  // Affine when a further point of the circle lands where the map puts it.
  const double probe = seg.A0 + seg.Sweep / 2;
  // The middle of the arc is projected for real and compared with the map. Perspective moves it
  // away from there, and the caller must then walk the arc instead.
  const auto real = screen(c.X + r * std::cos(probe), c.Y + r * std::sin(probe));
  const auto mapped = image(probe);
  const double span = std::hypot(jx[0], jx[1]) + std::hypot(jy[0], jy[1]);
  // The tolerance grows with the arc's size on the window: a span of 1000 pixels allows about
  // 0.001.
  if (std::hypot(real[0] - mapped[0], real[1] - mapped[1]) > 1e-6 * (1 + span)) return false;
  const double sweep = std::abs(seg.Sweep);
  // Real shares run from 0 to 1, so 2 stands for nothing found.
  double best = 2;  // share of the arc from the labelled end
  std::array<double, 2> found{};
  for (int k = 0; k < 2; ++k)  // x = const, then y = const
    for (double border : {lo[k], hi[k]}) {
      // cos(a) jx[k] + sin(a) jy[k] = border - s0[k]
      const double m = std::hypot(jx[k], jy[k]), d = border - s0[k];
      // If d is larger than m the circle does not reach this border line. The negated test also
      // drops a NaN.
      if (!(m > 1e-12) || std::abs(d) > m) continue;
      // The sum equals m cos(a - phi), so a = phi +/- acos(d / m). With jx = 100, jy = 0 and d =
      // 50 that gives +60 and -60 degrees.
      const double phi = std::atan2(jy[k], jx[k]), w = std::acos(std::clamp(d / m, -1.0, 1.0));
      for (double a : {phi + w, phi - w}) {
        // t is how far a lies from the arc's start in its own turning direction; beyond the sweep
        // the point is on the circle but not on the arc. With A0 = 0, a sweep of -90 degrees and a
        // = -30, t is 30 and share is 1/3 from the start or 2/3 from the end.
        double t = seg.Sweep > 0 ? a - seg.A0 : seg.A0 - a;
        t = std::fmod(t, 2 * std::numbers::pi);
        if (t < 0) t += 2 * std::numbers::pi;
        if (t > sweep + 1e-12) continue;
        const double share = atStart ? t / sweep : 1 - t / sweep;
        const auto p = image(a);
        const int o = 1 - k;
        // The point must lie on the rectangle's side itself, not on its extension, and nearer to
        // the labelled end than the best so far.
        if (p[o] < lo[o] - 1e-6 || p[o] > hi[o] + 1e-6 || share >= best) continue;
        best = share;
        found = p;
      }
    }
  // The clamp takes off the 1e-6 of slack. When nothing was found the result is unplaced but the
  // answer still true, so the caller does not go on to search by steps.
  result = best <= 1 ? TAxisScreenPoint{std::clamp(found[0], lo[0], hi[0]),
                                        std::clamp(found[1], lo[1], hi[1])}
                     : TAxisScreenPoint{};
  return true;
}

// Where the projected arc, followed from its labelled end towards its other end, first
// reaches the window rectangle lo..hi; not placed when it never does. In closed form where
// the view allows; else the arc is walked in steps of about two pixels (at most 4096 steps)
// and the crossing found by halving the last step.
TAxisScreenPoint GridArcEntry(const scene::IMXTEdoEditorService& service,
                              const geom::THVNCustomLine2d& arc, bool atStart, double z,
                              const double lo[2], const double hi[2]) {
  const geom::detail::TSeg seg = arc.Seg();
  TAxisScreenPoint closed;
  if (seg.Arc && seg.R > 0 && GridArcEntryAffine(service, seg, atStart, z, lo, hi, closed))
    return closed;
  const double length = seg.Length();
  auto at = [&](double f) {
    const THVNVector2d q = seg.PointAtLength(length * (atStart ? f : 1 - f));
    return service.WorldToScreen({q.X, q.Y, z});
  };
  double pixels = 0;
  constexpr int kCoarse = 64;
  for (int i = 0; i < kCoarse; ++i) {
    const auto a = at(static_cast<double>(i) / kCoarse),
               b = at(static_cast<double>(i + 1) / kCoarse);
    // The sum of 64 chords estimates the arc's length on the window, which sets the step count
    // below: 3000 pixels give 1500 steps.
    pixels += std::hypot(b[0] - a[0], b[1] - a[1]);
  }
  const int steps = std::clamp(static_cast<int>(std::ceil(pixels / 2)), kCoarse, 4096);
  for (int i = 1; i <= steps; ++i) {
    const double f = static_cast<double>(i) / steps;
    if (!GridInside(at(f), lo, hi)) continue;
    // Step i - 1 was outside, and for i = 1 that is the labelled end, which PlaceLabel has found
    // to be outside before calling. Each halving keeps one end outside and one inside, so the
    // final point is just inside.
    double outside = static_cast<double>(i - 1) / steps, inside = f;
    for (int k = 0; k < 40; ++k) {
      const double m = (outside + inside) / 2;
      (GridInside(at(m), lo, hi) ? inside : outside) = m;
    }
    const auto s = at(inside);
    return {std::clamp(s[0], lo[0], hi[0]), std::clamp(s[1], lo[1], hi[1])};
  }
  return {};
}

}  // namespace

// ---- shared routines ----

namespace AxisDrawing {

// The length that 16 pixels stand for when the given length fills the shorter side less 16: 7840
// on an 800 pixel side is 7840 * 16 / 784 = 160. Sides of 16 or less would divide by zero or turn
// negative, so the length itself is returned.
double PixelScale(double length, int viewportWidth, int viewportHeight) {
  const int side = std::min(viewportWidth, viewportHeight);
  if (side <= 16) return length;
  return length * 16 / (side - 16);
}

// Finds the window position of a label's circle: just beyond the leader's end if the whole circle
// fits there, otherwise moved along the leader's line, or along the arc, to where it still fits.
// An unplaced point means no label.
TAxisScreenPoint PlaceLabel(const scene::IMXTEdoEditorService& service, int width, int height,
                            const TAxisLabelRequest& r) {
  TAxisScreenPoint none;
  if (width <= 2 * kAxisLabelRadius || height <= 2 * kAxisLabelRadius) return none;
  // The curve's box on the window must meet the view.
  double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
  // The bits of k choose the corner: 0 is (X1, Y1), 3 is (X2, Y2). All four are needed, since a
  // turned view can make any of them the outermost.
  for (int k = 0; k < 4; ++k) {
    const auto s = service.WorldToScreen({k & 1 ? r.CurveBox.X2 : r.CurveBox.X1,
                                          k & 2 ? r.CurveBox.Y2 : r.CurveBox.Y1, r.Elevation});
    x1 = std::min(x1, s[0]);
    y1 = std::min(y1, s[1]);
    x2 = std::max(x2, s[0]);
    y2 = std::max(y2, s[1]);
  }
  if (x2 < 0 || y2 < 0 || x1 > width || y1 > height) return none;
  const THVNVector2d far = r.End + r.Direction * r.LeaderLength;
  const auto p0 = service.WorldToScreen({r.End.X, r.End.Y, r.Elevation});
  const auto p1 = service.WorldToScreen({far.X, far.Y, r.Elevation});
  double ux = p1[0] - p0[0], uy = p1[1] - p0[1];
  const double n = std::hypot(ux, uy);
  // A leader of no length, or one seen end on, has no direction on the window to follow.
  if (!(n > 1e-9)) return none;
  ux /= n;
  uy /= n;
  // The view shrunk by one radius on each side, so a centre inside it keeps the circle fully
  // visible.
  const double lo[2] = {kAxisLabelRadius, kAxisLabelRadius};
  const double hi[2] = {width - kAxisLabelRadius, height - kAxisLabelRadius};
  // One radius past the leader's end, so that the circle touches it; a leader of 87 pixels with a
  // radius of 13 gives 100.
  const double want = n + kAxisLabelRadius;
  const std::array<double, 2> label{p0[0] + want * ux, p0[1] + want * uy};
  if (GridInside(label, lo, hi)) return {label[0], label[1]};
  // With the arc's end in view the straight clipping below is enough, since the label then only
  // slides back along the leader.
  if (r.Arc && r.Arc->IsArc() && !GridInside(p0, lo, hi))
    return GridArcEntry(service, *r.Arc, r.AtStart, r.Elevation, lo, hi);
  // Along the screen line p0 + t u: where the line leaves the shrunk view before t = n + 13.
  const double p[2] = {p0[0], p0[1]}, u[2] = {ux, uy};
  // Clips the line against both pairs of borders; tMin to tMax is the stretch inside. t may be
  // negative, which moves the label back over the axis: in a view 1000 wide with a radius of 13,
  // p0.x = 1100 and ux = 1, tMax is 987 - 1100 = -113 and the label lands at x = 987.
  double tMin = -1e300, tMax = 1e300;
  for (int k = 0; k < 2; ++k) {
    // A line parallel to these borders does not cross them: it is within them for its whole length
    // or not at all, and u is too small to divide by.
    if (std::abs(u[k]) < 1e-12) {
      if (p[k] < lo[k] || p[k] > hi[k]) return none;
      continue;
    }
    double a = (lo[k] - p[k]) / u[k], b = (hi[k] - p[k]) / u[k];
    if (a > b) std::swap(a, b);
    tMin = std::max(tMin, a);
    tMax = std::min(tMax, b);
  }
  if (tMin > tMax) return none;
  const double t = std::min(want, tMax);
  // Here the leader and its circle end before the line enters the view.
  if (t < tMin) return none;
  return {p[0] + t * ux, p[1] + t * uy};
}

void DrawLeader(gl::TGLCanvas& canvas, const THVNVector2d& from, const THVNVector2d& direction,
                double length, double z) {
  const THVNVector2d to = from + direction * length;
  canvas.Begin(TGLPrimitive::Lines);
  canvas.Vertex(from.X, from.Y, z);
  canvas.Vertex(to.X, to.Y, z);
  canvas.End();
}

void DrawTick(gl::TGLCanvas& canvas, const THVNVector2d& point, const THVNVector2d& direction,
              double half, double z) {
  // Turned by 45 degrees against the curve: direction (1, 0) and half 300 give ends near (212,
  // 212) and (-212, -212).
  const THVNVector2d d = direction.Normal().Rotate(std::numbers::pi / 4);
  const THVNVector2d a = point + d * half, b = point - d * half;
  canvas.Begin(TGLPrimitive::Lines);
  canvas.Vertex(a.X, a.Y, z);
  canvas.Vertex(b.X, b.Y, z);
  canvas.End();
}

void DrawCurve(gl::TGLCanvas& canvas, const geom::THVNCustomLine2d& curve, double z) {
  gl::GLDrawFuncLib::DrawCurve(canvas, curve, z);
}

std::uint32_t StyleColor(const mxt::TMXTElementDrawObj* edo, std::uint32_t fallback) {
  if (!edo || !edo->GetDisplayStyle()) return fallback;
  return static_cast<std::uint32_t>(edo->GetDisplayStyle()->GetSolidColor()) & 0xFFFFFF;
}

// Depth testing is off only in a top view that is not in frame mode; a context without flags keeps
// it on.
bool DepthTestOff(const scene::TGLRenderContext& ctx) {
  const TMXTViewRenderFlags* flags = ViewRenderFlagsOf(ctx);
  return flags && flags->TopView && !flags->FrameMode;
}

bool TextsOff(const scene::TGLRenderContext& ctx) {
  const TMXTViewRenderFlags* flags = ViewRenderFlagsOf(ctx);
  return flags && flags->WalkMode;
}

// Only an axis with labelled ends and no name gets a wide band, as wide as the view's shorter
// side, 800 for 1000 x 800. The other cases get 2.
double AuxBandWidth(int labelEnds, bool named, int viewportWidth, int viewportHeight) {
  if (labelEnds == 0 || named) return 2;
  return std::max(2, std::min(viewportWidth, viewportHeight));
}

}  // namespace AxisDrawing

// ---- base ----

TMXTAxisSceneObjectBase::~TMXTAxisSceneObjectBase() {
  // Borrowed by the scene: leave it before the parts go.
  DetachBorrowed();
}

void TMXTAxisSceneObjectBase::StructureChanged() {
  TGLBaseSceneObject::StructureChanged();
}

void TMXTAxisSceneObjectBase::Viewport(int& width, int& height) const {
  width = height = 0;
  if (!FService) return;
  const auto size = FService->GetViewportSize();
  width = size[0];
  height = size[1];
}

// ---- axis grid ----

TMXTGLSAxisGrid::TMXTGLSAxisGrid() = default;
TMXTGLSAxisGrid::~TMXTGLSAxisGrid() = default;

mxt::TMXTElementDrawObj* TMXTGLSAxisGrid::PartitionEDO() const {
  return FElement;
}

double TMXTGLSAxisGrid::PixelScale(double length) const {
  int w = 0, h = 0;
  Viewport(w, h);
  return AxisDrawing::PixelScale(length, w, h);
}

// Points the object at a grid and rebuilds everything derived from it. FElement and FGrid have to
// be set before BuildAxisInfos, and the position and extent follow from them. Either pointer may
// be null: the lists then stay empty.
void TMXTGLSAxisGrid::AssignAxisGrid(mxt::TMXTCustomAxisGrid* grid, mxt::TMXTAxisGridEDO* element) {
  const TUpdateBracket bracket(*this);
  FElement = element;
  Elevation = element ? element->GetElevation() : 0;
  FGrid = grid;
  BuildAxisInfos();
  // Two places for each axis i: 2i for its start, 2i + 1 for its end.
  FLabelPlaces.assign(2 * FAxisInfos.size(), TAxisScreenPoint{});
  const auto* shape =
      element ? dynamic_cast<const mxt::TMXTPointShape*>(element->GetShape()) : nullptr;
  // The drawing is either already in model coordinates, and then only lifted to its elevation, or
  // kept relative to the insert point and placed by position and roll angle, which is in degrees.
  if (!AbsoluteCoordinates && shape) {
    SetRollAngle(shape->GetAngle() * 180 / std::numbers::pi);
    SetPosition({shape->GetInsertPoint2d().X, shape->GetInsertPoint2d().Y, Elevation});
  } else {
    SetPosition({0, 0, Elevation});
  }
  if (!FSelected) ApplyLineColor();
  if (FService) ComputeExtent();
  StructureChanged();
  UpdateLeaf();
}

void TMXTGLSAxisGrid::SetScene(scene::IMXTEdoEditorService* service) {
  if (service == FService) return;
  FService = service;
  if (FService) ComputeExtent();
}

void TMXTGLSAxisGrid::ApplyLineColor() {
  // Red is the low byte: 0x0000FF becomes (1, 0, 0, 1).
  const std::uint32_t c =
      FSelected ? kAxisSelectedColor : AxisDrawing::StyleColor(FElement, kAxisGridDefaultColor);
  LineColor = {(c & 0xFF) / 255.0F, ((c >> 8) & 0xFF) / 255.0F, ((c >> 16) & 0xFF) / 255.0F, 1};
  LineWidth = 1;
}

void TMXTGLSAxisGrid::SetSelected(bool value) {
  const TUpdateBracket bracket(*this);
  if (value == FSelected) return;
  FSelected = value;
  ApplyLineColor();
  StructureChanged();
}

// Selects one axis line and leaves FSelected, the grid's own flag, alone. DrawAxes reads the
// line's flag while the list is built, so the structure has to be marked as changed.
void TMXTGLSAxisGrid::SetAxisSelected(const mxt::TMXTAxisEDO* axis, bool value) {
  for (TAxisLineInfo& info : FAxisInfos)
    if (info.Axis == axis) {
      info.Selected = value;
      break;
    }
  StructureChanged();
}

std::unique_ptr<geom::THVNCustomLine2d> TMXTGLSAxisGrid::ToObject(
    const geom::THVNCustomLine2d& grid) const {
  auto curve = grid.Clone();
  if (AbsoluteCoordinates || !FElement) return curve;
  // The move has to come before the mirror, which turns y over about the insert point. With the
  // insert point at (1000, 500), (1200, 800) becomes (200, 300) and mirrored (200, -300). The
  // rotation is left to the roll angle.
  geom::THVNMoveFunc2d::Move(*curve, -FElement->GetInsertPoint());
  // Mirrored as the element's own model conversion mirrors.
  const auto* shape = dynamic_cast<const mxt::TMXTPointShape*>(FElement->GetShape());
  if (shape && shape->IsMirrored()) geom::THVNMirrorFunc2d::Mirror(*curve, {0, 0}, {1, 0});
  return curve;
}

std::unique_ptr<geom::THVNCustomLine2d> TMXTGLSAxisGrid::ToModel(
    const geom::THVNCustomLine2d& grid) const {
  if (AbsoluteCoordinates || !FElement) return grid.Clone();
  return FElement->CurveToModel(grid);
}

// Collects the axis lines with their leader lengths, and the dimension lines with text and place.
// FAxisInfos holds bare pointers to the element's axes, so it must be rebuilt when those are
// replaced.
void TMXTGLSAxisGrid::BuildAxisInfos() {
  FAxisInfos.clear();
  FDimInfos.clear();
  if (!FElement || !FGrid) return;
  const bool arc = FGrid->GetKind() == mxt::agk::Arc;
  for (int i = 0; i < FElement->GetAxisCount(); ++i) {
    mxt::TMXTAxisEDO* axis = FElement->GetAxisItem(i);
    if (!axis) continue;
    TAxisLineInfo info;
    info.Axis = axis;
    info.ClockWise = arc && FGrid->GetClockWise();
    const mxt::TMXTAxisList* own = axis->GetGridAxis().GetOwnerList();
    info.OwnDimLength = own ? own->GetMaxDimLineLength() : 0;
    info.Paired = FGrid->FindOppositeAxis(axis->GetGridAxis());
    const mxt::TMXTAxisList* paired = info.Paired ? info.Paired->GetOwnerList() : nullptr;
    // An axis with no opposite partner uses its own length at both ends.
    info.PairedDimLength = paired ? paired->GetMaxDimLineLength() : info.OwnDimLength;
    FAxisInfos.push_back(info);
  }
  // Texts stand off the dimension lines away from the grid's middle.
  const geom::THVNBox2d box = FElement->GetAxisExtents(false, false);
  const THVNVector2d centre{(box.X1 + box.X2) / 2, (box.Y1 + box.Y2) / 2};
  const double lift = gl::SHXFontEngine::Instance().Font3DSize() / 2.0;
  for (int side = 0; side < 4; ++side) {
    for (const auto& row : FElement->GetDimRows(side)) {
      const double s = FElement->GetSpacingBetweenAxes(*row);
      if (s == 0) continue;
      auto curve = FElement->BuildDimLineBetweenAxes(*row);
      if (!curve) continue;
      auto info = std::make_unique<TAxisDimensionInfo>();
      info->Axis = row->SecondAxis;
      const bool bay = arc && (side == mxt::axs::TopBay || side == mxt::axs::BottomBay);
      // Bays of an arc grid are angles in radians: pi / 6 is shown as 30°, while other spacings
      // are shown as they are.
      info->Text = bay ? base::FormatFloat("0.####", s * 180 / std::numbers::pi) + "°"
                       : base::FormatFloat("0.####", s);
      // The text is placed in model coordinates, as DrawDimensionTexts projects it to the window,
      // but the curve is stored in the object's frame, in which DrawAxes draws.
      auto model = ToModel(*curve);
      THVNVector2d anchor, direction;
      const THVNVector2d middle = model->MiddlePt();
      if (auto* a = dynamic_cast<const geom::THVNArc2d*>(model.get())) {
        // Arcs push the text outwards from their own centre; below, a straight line pushes it from
        // the grid's middle to the side the line is on.
        anchor = middle - a->CenterPt();
        direction = model->DirectionAt(middle);
      } else {
        anchor = geom::THVNPositionFunc2d::ClosestPointTo(centre, *model) - centre;
        direction = model->EndPt() - model->StartPt();
      }
      double angle = direction.Angle();
      if (bay && !FGrid->GetClockWise()) angle += std::numbers::pi;
      angle = GridNormalizedAngle(angle);
      // Text that would stand on its head is turned by half a circle, so 180 degrees becomes 0.
      // The tolerance keeps vertical text from flipping through rounding: 90.3 degrees stays as it
      // is.
      if (angle > std::numbers::pi / 2 + kGridAngleTolerance &&
          angle < 3 * std::numbers::pi / 2 - kGridAngleTolerance)
        angle -= std::numbers::pi;
      info->TextAngle = angle;
      info->TextPosition = middle + anchor.Normal() * lift;
      info->Curve = ToObject(*curve);
      FDimInfos.push_back(std::move(info));
    }
  }
}

void TMXTGLSAxisGrid::ComputeExtent() {
  // With no extent the box is left flat in x and y, for which LocalCullBox returns a default box.
  FExtentLow = {0, 0, 0};
  FExtentHigh = {0, 0, 0.5};
  if (!FElement) return;
  geom::THVNBox2d box = FElement->GetAxisExtents(true, true);
  if (box.IsEmpty()) return;
  if (!AbsoluteCoordinates) {
    const THVNVector2d at = FElement->GetInsertPoint();
    const auto* shape = dynamic_cast<const mxt::TMXTPointShape*>(FElement->GetShape());
    if (shape && shape->IsMirrored()) {
      // The element's grid-frame box of a mirrored grid has its x range turned over, while
      // its model conversion mirrors y: the object's frame follows the conversion.
      const geom::THVNBox2d g{-box.X2, box.Y1, -box.X1, box.Y2};
      // Negating y exchanges low and high: y from 500 to 900 with the insert point at y 500
      // becomes -400 to 0.
      box = {g.X1 - at.X, -(g.Y2 - at.Y), g.X2 - at.X, -(g.Y1 - at.Y)};
    } else {
      box = {box.X1 - at.X, box.Y1 - at.Y, box.X2 - at.X, box.Y2 - at.Y};
    }
  }
  FExtentLow = {box.X1, box.Y1, 0};
  FExtentHigh = {box.X2, box.Y2, 0.5};
}

scene::TAABB TMXTGLSAxisGrid::LocalCullBox() const {
  // Both directions must be flat: a grid with a single straight line along x or y still has a
  // length in one and keeps its box.
  if (FExtentLow[0] >= FExtentHigh[0] && FExtentLow[1] >= FExtentHigh[1]) return {};
  return {{FExtentLow[0], FExtentLow[1], FExtentLow[2]},
          {FExtentHigh[0], FExtentHigh[1], FExtentHigh[2]}};
}

// Gives the box in model coordinates from the first source that has one: the element's stored box,
// the outline, or a cube of side 2 around the position.
void TMXTGLSAxisGrid::GetSceneBox(std::array<double, 3>& low, std::array<double, 3>& high) const {
  if (FElement && !FElement->IsNewEDO()) {
    const mxt::TMXTBox3d b = FElement->GetBox();
    low = {b.MinX, b.MinY, b.MinZ};
    high = {b.MaxX, b.MaxY, b.MaxZ};
    return;
  }
  // A grid being drawn has no stored box yet: its shape's outline on its floor stands in.
  auto* shape = FElement ? dynamic_cast<mxt::TMXTPointShape*>(FElement->GetShape()) : nullptr;
  const geom::THVNMultiPolygon2d* outline = shape ? shape->GetOutline() : nullptr;
  if (outline && outline->GetCount() > 0 && outline->GetItems(0).Count() >= 2 &&
      std::abs(outline->GetItems(0).Area()) > geom::kTolerance) {
    const geom::THVNBox2d box = outline->GetItems(0).Box();
    double z = 0;
    // The floor's value is scaled by 1000, so 3.6 gives z = 3600; without the field z stays 0.
    if (auto floor = FElement->GetFloorRecord(); floor && floor->HasField("StructuralElevation"))
      z = floor->GetAsFloat("StructuralElevation") * 1000;
    low = {box.X1, box.Y1, z};
    high = {box.X2, box.Y2, z + 100};
    return;
  }
  const scene::TVec3& p = Position();
  low = {p.X - 1, p.Y - 1, p.Z - 1};
  high = {p.X + 1, p.Y + 1, p.Z + 1};
}

void TMXTGLSAxisGrid::UpdateLeaf() {
  if (!Leaf) return;
  std::array<double, 3> low{}, high{};
  GetSceneBox(low, high);
  Leaf->UpdateBoundsFrom(low, high);
}

THVNVector2d TMXTGLSAxisGrid::EndDirection(const TAxisLineInfo& info,
                                           const geom::THVNCustomLine2d& line, bool atStart) const {
  THVNVector2d d = atStart ? line.StartDirection().InverseXY() : line.EndDirection();
  // A line with a direction returns here; the rest serves lines of no length, whose direction
  // comes from the grid's angle.
  if (!d.IsZeroLength()) return d.Normal();
  const double angle = FGrid ? FGrid->GetAngle() * std::numbers::pi / 180 : 0;
  if (atStart) return THVNVector2d{0, info.ClockWise ? 1.0 : -1.0}.Rotate(angle);
  // The end of an arc grid lies behind all bays: angle 0, bays of 90 degrees in all and
  // counterclockwise give 0 + 90 + 90 = 180 degrees.
  double bays = 0;
  if (FGrid && FGrid->GetKind() == mxt::agk::Arc)
    if (const mxt::TMXTAxisList* list = FGrid->GetAxisList(mxt::axs::BottomBay))
      bays = list->TotalSpacing();
  return GridUnitAt(info.ClockWise ? angle - bays - std::numbers::pi / 2
                                   : angle + bays + std::numbers::pi / 2);
}

double TMXTGLSAxisGrid::LeaderLength(const TAxisLineInfo& info, const geom::THVNCustomLine2d& line,
                                     bool atStart) const {
  const double l = atStart ? info.OwnDimLength : info.PairedDimLength;
  // A negative length asks for a default, a sixth of the line: 1000 for a line of 6000.
  return l < 0 ? line.Length() / 6 : l;
}

void TMXTGLSAxisGrid::BuildList(scene::TGLRenderContext& ctx) {
  if (FElement) DrawAxes(ctx);
}

// Draws leaders and dimensions in green, then the axis lines in their own colours. The curves are
// in the object's frame at z = 0, since the object's position adds the elevation.
void TMXTGLSAxisGrid::DrawAxes(scene::TGLRenderContext& ctx) {
  gl::TGLCanvas& c = *ctx.Canvas;
  GridDarkGreen(c);
  for (const TAxisLineInfo& info : FAxisInfos) {
    auto visible = info.Axis->GetVisibleGridCurve();
    if (!visible) continue;
    auto line = ToObject(*visible);
    auto full = ToObject(info.Axis->GetGridAxis().GetLine());
    const int code = info.Axis->GetDimSides();
    for (bool atStart : {true, false}) {
      if (atStart ? !(code == 1 || code == 3) : !(code == 2 || code == 3)) continue;
      // In the object's frame: the mirror turns directions as it turns the line.
      const THVNVector2d from = atStart ? line->StartPt() : line->EndPt();
      THVNVector2d d = atStart ? line->StartDirection().InverseXY() : line->EndDirection();
      if (d.IsZeroLength()) d = EndDirection(info, *visible, atStart);
      const double l = LeaderLength(info, *line, atStart);
      const THVNVector2d to = from + d.Normal() * l;
      // A leader along the axis's own full line (a visible piece shorter than the axis)
      // is not drawn.
      if (geom::THVNPositionFunc2d::DistanceTo(from, *full) < geom::kTolerance &&
          geom::THVNPositionFunc2d::DistanceTo(to, *full) < geom::kTolerance)
        continue;
      AxisDrawing::DrawLeader(c, from, d.Normal(), l, 0);
    }
  }
  for (const auto& info : FDimInfos) {
    AxisDrawing::DrawCurve(c, *info->Curve, 0);
    AxisDrawing::DrawTick(c, info->Curve->StartPt(), info->Curve->StartDirection(), kGridTickHalf,
                          0);
    AxisDrawing::DrawTick(c, info->Curve->EndPt(), info->Curve->EndDirection(), kGridTickHalf, 0);
  }
  // Two passes, plain axes first and selected ones after them, so each colour is set once.
  for (bool selected : {false, true}) {
    if (selected)
      gl::SetWindowsColor(c, kAxisSelectedColor, 1);
    else
      c.Color(LineColor[0], LineColor[1], LineColor[2], LineColor[3]);
    for (const TAxisLineInfo& info : FAxisInfos) {
      if (info.Selected != selected) continue;
      const mxt::TMXTAxisList* own = info.Axis->GetGridAxis().GetOwnerList();
      if (!own || own->Count() < 2) continue;
      const int pieces = info.Axis->GetSegmentCount();
      if (pieces > 0) {
        for (int i = 0; i < pieces; ++i)
          if (auto piece = info.Axis->GetSegment(i))
            AxisDrawing::DrawCurve(c, *ToObject(*piece), 0);
      } else if (auto visible = info.Axis->GetVisibleGridCurve()) {
        AxisDrawing::DrawCurve(c, *ToObject(*visible), 0);
      }
    }
  }
}

void TMXTGLSAxisGrid::DoRender(scene::TGLRenderContext& ctx, bool renderSelf, bool renderChildren) {
  if (renderSelf) {
    SetupLineStyle(ctx);
    if (AxisDrawing::DepthTestOff(ctx)) ctx.Canvas->Disable(TGLCap::DepthTest);
    BuildOrCallList(ctx);
    RestoreLineStyle(ctx);
    // Texts and labels are drawn in window pixels and stay outside the list, since they depend on
    // the view; picking leaves them out.
    if (!ctx.Picking && FElement && FService) {
      gl::TGLCanvas& c = *ctx.Canvas;
      gl::TGLOrth2DDrawGRD::BeginOrtho2D(c, ctx.ViewportWidth, ctx.ViewportHeight);
      c.PushAttrib(gl::GLAttrib::kLine);
      c.LineWidth(1);
      c.Enable(TGLCap::Texture2D);
      const auto& color = gl::SHXFontEngine::Instance().DefaultTextColor;
      c.Color(color[0], color[1], color[2], color[3]);
      // Walk mode drops the dimension texts; the axis labels are still drawn.
      if (!AxisDrawing::TextsOff(ctx)) DrawDimensionTexts(ctx);
      DrawAxisLabels(ctx);
      c.PopAttrib();
      gl::TGLOrth2DDrawGRD::EndOrtho2D(c);
    }
  }
  if (renderChildren) RenderChildren(ctx);
}

void TMXTGLSAxisGrid::DrawDimensionTexts(scene::TGLRenderContext& ctx) {
  gl::TGLCanvas& c = *ctx.Canvas;
  auto& engine = gl::SHXFontEngine::Instance();
  for (const auto& info : FDimInfos) {
    const auto s = FService->WorldToScreen({info->TextPosition.X, info->TextPosition.Y, Elevation});
    c.PushMatrix();
    engine.DrawText(c, info->Text, kAxisTextSize, true, s[0], ctx.ViewportHeight - s[1],
                    info->TextAngle);
    c.PopMatrix();
  }
}

void TMXTGLSAxisGrid::DrawAxisLabels(scene::TGLRenderContext& ctx) {
  gl::TGLCanvas& c = *ctx.Canvas;
  auto& engine = gl::SHXFontEngine::Instance();
  const int w = ctx.ViewportWidth, h = ctx.ViewportHeight;
  // Starts afresh, so an axis that is skipped or has moved out of view keeps no old circle.
  FLabelPlaces.assign(2 * FAxisInfos.size(), TAxisScreenPoint{});
  for (std::size_t i = 0; i < FAxisInfos.size(); ++i) {
    const TAxisLineInfo& info = FAxisInfos[i];
    const int code = info.Axis->GetDimSides();
    const std::string name = info.Axis->GetAxisName();
    if (code == 0 || name.empty() || info.OwnDimLength == 0) continue;
    auto visible = info.Axis->GetVisibleGridCurve();
    if (!visible) continue;
    auto model = ToModel(*visible);
    for (bool atStart : {true, false}) {
      if (atStart ? !(code == 1 || code == 3) : !(code == 2 || code == 3)) continue;
      TAxisLabelRequest request;
      request.End = atStart ? model->StartPt() : model->EndPt();
      THVNVector2d d = atStart ? model->StartDirection().InverseXY() : model->EndDirection();
      if (d.IsZeroLength()) {
        const double angle = FGrid ? FGrid->GetAngle() * std::numbers::pi / 180 : 0;
        d = GridUnitAt(atStart ? angle - std::numbers::pi / 2 : angle + std::numbers::pi / 2);
      }
      request.Direction = d.Normal();
      request.LeaderLength = LeaderLength(info, *model, atStart);
      request.Elevation = Elevation;
      request.CurveBox = model->Box();
      request.Arc = model.get();
      request.AtStart = atStart;
      const TAxisScreenPoint place = AxisDrawing::PlaceLabel(*FService, w, h, request);
      if (!place.Placed()) continue;
      // The end shows the partner's name, and the axis's own only when there is no partner.
      const std::string text = atStart || !info.Paired ? name : info.Paired->GetName();
      c.PushMatrix();
      engine.DrawText(c, text, kAxisTextSize, true, place.X, h - place.Y, 0);
      c.PopMatrix();
      FLabelPlaces[2 * i + (atStart ? 0 : 1)] = place;
    }
  }
  // Circles are untextured, so they follow after all texts, from the stored places.
  c.Disable(TGLCap::Texture2D);
  GridDarkGreen(c);
  for (const TAxisScreenPoint& place : FLabelPlaces)
    if (place.Placed()) gl::GLDrawFuncLib::DrawCircle(c, place.X, h - place.Y, kAxisLabelRadius);
}

// ---- registration ----

bool MarkAxisObjectSelected(mxt::TMXTElementDrawObj& edo, bool on) {
  // A single axis is marked inside its grid's object. The answer is true even when there is no
  // such object, as the element is of a handled kind.
  if (auto* axis = dynamic_cast<mxt::TMXTAxisEDO*>(&edo)) {
    auto* grid = dynamic_cast<TMXTGLSAxisGrid*>(axis->GetGridElement().GetSceneObjectIfAny());
    if (grid) grid->SetAxisSelected(axis, on);
    return true;
  }
  mxt::IMXTSceneObject* object = edo.GetSceneObjectIfAny();
  if (auto* grid = dynamic_cast<TMXTGLSAxisGrid*>(object)) {
    grid->SetSelected(on);
  } else if (auto* aux = dynamic_cast<TMXTGLSAssitAxis*>(object)) {
    aux->SetSelected(on);
  } else if (auto* mark = dynamic_cast<TMXTGLSSizeMark*>(object)) {
    mark->SetSelected(on);
  } else {
    return false;
  }
  return true;
}

// Registers a maker for each of three element types; a maker returns null for an element of
// another class.
void InstallAxisSceneObjects() {
  mxt::MXTSceneObjects::RegisterMaker(
      kGridElementType, [](mxt::TMXTElementDrawObj& edo) -> std::unique_ptr<mxt::IMXTSceneObject> {
        auto* grid = dynamic_cast<mxt::TMXTAxisGridEDO*>(&edo);
        if (!grid) return nullptr;
        auto object = std::make_unique<TMXTGLSAxisGrid>();
        // Must be set before AssignAxisGrid, which reads it to choose the frame and position.
        object->AbsoluteCoordinates = grid->GetTransient();
        object->AssignAxisGrid(grid->GetGrid(), grid);
        return object;
      });
  mxt::MXTSceneObjects::RegisterMaker(
      kGridAssitAxisType,
      [](mxt::TMXTElementDrawObj& edo) -> std::unique_ptr<mxt::IMXTSceneObject> {
        auto* axis = dynamic_cast<mxt::TMXTAssitAxisEDO*>(&edo);
        if (!axis) return nullptr;
        auto object = std::make_unique<TMXTGLSAssitAxis>();
        object->AssignAxis(axis);
        return object;
      });
  mxt::MXTSceneObjects::RegisterMaker(
      mxt::TMXTSizeMarkEDO::kTypeID,
      [](mxt::TMXTElementDrawObj& edo) -> std::unique_ptr<mxt::IMXTSceneObject> {
        auto* mark = dynamic_cast<mxt::TMXTSizeMarkEDO*>(&edo);
        if (!mark) return nullptr;
        return std::make_unique<TMXTGLSSizeMark>(mark);
      });
}

}  // namespace view
