/*
 * Draws the CAD lines, texts, pictures and culling aggregates through the view's canvas. Binding a
 * CAD object stores its reference point and, with it, the position of the scene object; boxes and
 * vertices are then given relative to that point, so both must change together. DoRender of the
 * line, text and picture classes sets the drawing state, hands over to BuildOrCallList and
 * restores the state afterwards. Aggregates instead put the colours of their members into
 * BuildList, so a selection change of a culled member needs the aggregate rebuilt.
 */
#include "cad/cad_scene_objects_3d.h"

#include <cmath>
#include <numbers>

#include "base/file_utils.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_view_culling.h"
#include "geom/curve.h"
#include "geom/plane_common.h"
#include "view/gl/gl_draw_func_lib.h"
#include "view/gl/shx_font_engine.h"

namespace mxt {

using view::gl::TGLCanvas;
using view::gl::TGLCap;
using view::gl::TGLPrimitive;
using view::gl::GLAttrib::kCurrent;
using view::gl::GLAttrib::kEnable;
using view::gl::GLAttrib::kLine;
using view::scene::TAABB;
using view::scene::TGLRenderContext;

namespace {

constexpr std::int32_t kCADNoEdoColor = 0xFFFFFF;

// An unset box becomes a default TAABB rather than a box with the unset corner values, so DrawnBox
// can answer it as its unknown case.
TAABB SceneObjectBoxOf(const TMXTBox3d& box) {
  if (box.IsUnset()) return {};
  TAABB out;
  out.Min = {box.MinX, box.MinY, box.MinZ};
  out.Max = {box.MaxX, box.MaxY, box.MaxZ};
  return out;
}

// fmod keeps the sign of its first argument, so a negative angle needs one full turn added: -π/2
// stays -π/2 after fmod and becomes 3π/2, while 5π/2 becomes π/2.
double SceneObjectAngle(double angle) {
  constexpr double full = 2 * std::numbers::pi;
  double a = std::fmod(angle, full);
  if (a < 0) a += full;
  return a;
}

// The plan point rotated by angle about centre.
geom::THVNVector2d SceneObjectRotated(const geom::THVNVector2d& p, const geom::THVNVector2d& centre,
                                      double angle) {
  // Counter-clockwise for a positive angle: with the centre at (0, 0) and a quarter turn, (1, 0)
  // goes to (0, 1).
  const double c = std::cos(angle), s = std::sin(angle);
  const double dx = p.X - centre.X, dy = p.Y - centre.Y;
  return {centre.X + dx * c - dy * s, centre.Y + dx * s + dy * c};
}

}  // namespace

// Each bit covers as many pixels as the repeat factor says. With factor 2 the default 0xF0F0 gives
// gaps and dashes of 8 pixels each; it also serves every style number without a case of its own.
std::uint16_t CADLineStylePattern(std::uint8_t lineStyle) {
  switch (lineStyle) {
    case 0:
      return 0xFFFF;
    case 1:
      return 0xFFF8;
    case 2:
      return 0x8888;
    case 3:
      return 0xFFE4;
    case 4:
      return 0xFF24;
    case 5:
      return 0x8080;
    default:
      return 0xF0F0;
  }
}

// ---- TMXTCADEDOBase3DObject ----

void TMXTCADEDOBase3DObject::GetLocalBox(std::array<double, 3>& low,
                                         std::array<double, 3>& high) const {
  // The box given here and the one of LocalCullBox both come from DrawnBox, so an override of
  // DrawnBox changes the two alike.
  const TAABB box = DrawnBox();
  low = {box.Min.X, box.Min.Y, box.Min.Z};
  high = {box.Max.X, box.Max.Y, box.Max.Z};
}

TAABB TMXTCADEDOBase3DObject::LocalCullBox() const {
  return DrawnBox();
}

// ---- TMXTCADElementDrawObj3D ----

bool TMXTCADElementDrawObj3D::GetRelativeBox(TMXTBox3d& box) const {
  if (!FEdo) return false;
  box = FEdo->GetBox();
  box.MinX -= FRefPoint.X;
  box.MinY -= FRefPoint.Y;
  box.MinZ -= FRefPoint.Z;
  box.MaxX -= FRefPoint.X;
  box.MaxY -= FRefPoint.Y;
  box.MaxZ -= FRefPoint.Z;
  return true;
}

// GetRelativeBox is virtual, so a subclass that takes its box from elsewhere, as the picture does,
// is answered here too.
TAABB TMXTCADElementDrawObj3D::DrawnBox() const {
  TMXTBox3d box;
  if (!GetRelativeBox(box)) return {};
  return SceneObjectBoxOf(box);
}

// Only binds; placing the object is left to the overrides. FTagEDO holds the same pointer for the
// base class, which knows nothing of FEdo, so the two must be set together.
void TMXTCADElementDrawObj3D::SetEdo(TMXTCADElementDrawObj* edo) {
  FEdo = edo;
  FTagEDO = edo;
}

void TMXTCADElementDrawObj3D::TakeRefPoint() {
  FRefPoint = TMXTCADEdoOperator::GetReferencePoint(FEdo);
}

// The geometry is drawn relative to FRefPoint and the position puts it back in the model. Changing
// one without the other would shift the drawing.
void TMXTCADElementDrawObj3D::MoveToRefPoint() {
  TakeRefPoint();
  SetPosition(FRefPoint);
}

std::int32_t TMXTCADElementDrawObj3D::GetColor() const {
  return FEdo ? FEdo->GetColor() : kCADNoEdoColor;
}

// An unchanged value returns early and so costs no rebuild. An object that is invisible because
// its layer is hidden only keeps the flag, since nothing on screen shows it.
void TMXTCADElementDrawObj3D::SetSelected(bool value) {
  if (value == FSelected) return;
  FSelected = value;
  if (GetVisible()) {
    StructureChanged();
  } else if (LayerShown && Aggregate) {
    // Culled: the aggregate draws it, in its new colour.
    if (IMXTSceneObject* object = Aggregate->GetSceneObjectIfAny()) object->StructureChanged();
  }
}

// The reference point is read again before the base class hears of the change, so that a moved CAD
// object is drawn at its new place. With FollowEdo off the old point stays in use.
void TMXTCADElementDrawObj3D::StructureChanged() {
  if (FollowEdo && FEdo) MoveToRefPoint();
  TMXTCADEDOBase3DObject::StructureChanged();
}

// ---- TMXTCADLineEdo3D ----

void TMXTCADLineEdo3D::SetEdo(TMXTCADElementDrawObj* edo) {
  TMXTCADElementDrawObj3D::SetEdo(edo);
  const auto* line = dynamic_cast<TMXTCADLineEDO*>(edo);
  // A line without a curve is bound but not placed here; a later StructureChanged places it if
  // FollowEdo is on.
  if (line && line->GetLine()) MoveToRefPoint();
}

void TMXTCADLineEdo3D::DrawGeometry(TGLRenderContext& ctx) {
  const auto* line = dynamic_cast<TMXTCADLineEDO*>(FEdo);
  const geom::THVNCustomLine2d* curve = line ? line->GetLine() : nullptr;
  if (!curve) return;
  TGLCanvas& c = *ctx.Canvas;
  const geom::THVNVector2d ref{FRefPoint.X, FRefPoint.Y};
  // The shift is done on a clone because SetExactVertex changes the curve, which belongs to the
  // CAD object. With the reference point at (1000, 500), an end at (1300, 500) becomes (300, 0).
  std::unique_ptr<geom::THVNCustomLine2d> local = curve->Clone();
  local->SetExactVertex(curve->StartPt() - ref, curve->EndPt() - ref);
  // An arc that fails IsValidateArc falls through and is drawn as the straight segment between its
  // ends.
  if (local->IsArc() && static_cast<const geom::THVNArc2d&>(*local).IsValidateArc()) {
    view::gl::GLDrawFuncLib::DrawArc(c, static_cast<const geom::THVNArc2d&>(*local), 0);
    return;
  }
  c.Begin(TGLPrimitive::Lines);
  c.Vertex(local->StartPt().X, local->StartPt().Y, 0);
  c.Vertex(local->EndPt().X, local->EndPt().Y, 0);
  c.End();
}

void TMXTCADLineEdo3D::DoRender(TGLRenderContext& ctx, bool renderSelf, bool renderChildren) {
  if (renderSelf) {
    TGLCanvas& c = *ctx.Canvas;
    const auto* line = dynamic_cast<TMXTCADLineEDO*>(FEdo);
    // The three groups cover the colour, the stipple and width, and the enabled capabilities,
    // which is all the state set below, so PopAttrib leaves nothing behind for the next object.
    c.PushAttrib(kCurrent | kLine | kEnable);
    std::int32_t colour = kCADSelectionColor;
    // The selection pattern replaces the line's own style, so a dashed line loses its dashes while
    // selected. Style 0 without selection leaves stippling as it is.
    if (FSelected) {
      c.LineStipple(1, kCADSelectedLinePattern);
      c.Enable(TGLCap::LineStipple);
    } else {
      colour = GetColor();
      if (line && line->GetLineStyle() != 0) {
        c.LineStipple(2, CADLineStylePattern(line->GetLineStyle()));
        c.Enable(TGLCap::LineStipple);
      }
    }
    c.Disable(TGLCap::Lighting);
    const double width = line ? line->GetLineWidth() : 0;
    // Widths up to 1, including the 0 used when there is no line, are drawn as 1, because GL
    // rejects a width of zero; 2.5 is passed on as it is.
    c.LineWidth(width - 1 > geom::kTolerance ? width : 1);
    c.Disable(TGLCap::DepthTest);
    view::gl::SetWindowsColor(c, static_cast<std::uint32_t>(colour), 1);
    BuildOrCallList(ctx);
    c.PopAttrib();
  }
  if (renderChildren) RenderChildren(ctx);
}

// ---- TMXTCADTextEdo3D ----

void TMXTCADTextEdo3D::SetEdo(TMXTCADElementDrawObj* edo) {
  TMXTCADElementDrawObj3D::SetEdo(edo);
  MoveToRefPoint();
}

void TMXTCADTextEdo3D::DoRender(TGLRenderContext& ctx, bool renderSelf, bool renderChildren) {
  if (renderSelf) {
    const auto* text = dynamic_cast<TMXTCADTextEDO*>(FEdo);
    if (text && !text->GetText().empty()) {
      TGLCanvas& c = *ctx.Canvas;
      const std::int32_t colour = FSelected ? kCADSelectionColor : GetColor();
      c.PushAttrib(kEnable);
      c.Disable(TGLCap::DepthTest);
      c.Disable(TGLCap::Lighting);
      // The text is placed at the origin because the object already stands at the reference point.
      // It is drawn here directly and not from DrawGeometry.
      view::gl::SHXFontEngine::Instance().DrawAlignedText(
          c, text->GetText(), {0, 0, 0}, 1, text->GetVertAlign(), text->GetHorzAlign(),
          text->GetHeight(), text->GetWidth(), static_cast<std::uint32_t>(colour),
          SceneObjectAngle(text->GetAngle()));
      c.PopAttrib();
    }
    // This class does not override DrawGeometry, so the call adds no strokes of its own; it is
    // made for an empty text as well.
    BuildOrCallList(ctx);
  }
  if (renderChildren) RenderChildren(ctx);
}

// ---- TMXTCADImageEDO3D ----

TMXTCADImageEDO3D::TMXTCADImageEDO3D()
    : FTexture(std::make_unique<view::scene::TGLLibMaterial>("CADImage")) {
  FTexture->Texture.MinFilter = view::scene::TGLTextureFilter::Linear;
}

TMXTCADImageEDO3D::~TMXTCADImageEDO3D() = default;

void TMXTCADImageEDO3D::SetEdo(TMXTCADElementDrawObj* edo) {
  TMXTCADElementDrawObj3D::SetEdo(edo);
  MoveToRefPoint();
  // FPicture stays null for a CAD object of another class; the box then comes from the base class
  // and BuildList draws nothing.
  FPicture = dynamic_cast<TMXTCADImageEDO*>(edo);
  if (!FPicture) return;
  std::string bytes;
  try {
    bytes = base::ReadFileBytes(FPicture->GetFileName());
  } catch (const std::exception&) {
    // An unreadable file leaves the picture without an image: nothing is drawn for it.
    return;
  }
  FTexture->LoadImage(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  FTexture->Texture.Enabled = true;
  // The pixel size is written back to the picture only after a successful decode, so a file that
  // is read but cannot be decoded leaves the picture's values alone.
  if (!FTexture->Decode()) return;
  FPicture->SetPixelWidth(FTexture->Image().Width);
  FPicture->SetPixelHeight(FTexture->Image().Height);
}

bool TMXTCADImageEDO3D::HasImage() const {
  return !FTexture->Image().IsEmpty();
}

bool TMXTCADImageEDO3D::GetRelativeBox(TMXTBox3d& box) const {
  if (!FPicture) return TMXTCADElementDrawObj3D::GetRelativeBox(box);
  box = FPicture->GetCachedBox();
  box.MinX -= FRefPoint.X;
  box.MinY -= FRefPoint.Y;
  box.MinZ -= FRefPoint.Z;
  box.MaxX -= FRefPoint.X;
  box.MaxY -= FRefPoint.Y;
  box.MaxZ -= FRefPoint.Z;
  return true;
}

TAABB TMXTCADImageEDO3D::DrawnBox() const {
  TAABB box = TMXTCADElementDrawObj3D::DrawnBox();
  // The quad lies below the floor, outside the picture's own box: a box from 0 to 0 in Z becomes
  // -30 to 0. An empty box is passed on unchanged so that it stays empty.
  if (!box.IsEmpty()) box.Min.Z -= kCADPictureDepth;
  return box;
}

void TMXTCADImageEDO3D::BuildList(TGLRenderContext& ctx) {
  if (!FPicture) return;
  TGLCanvas& c = *ctx.Canvas;
  const geom::THVNVector2d p = FPicture->GetPlacement();
  const double w = FPicture->GetWidth(), h = FPicture->GetHeight(), a = FPicture->GetAngle();
  // The height is relative to the reference point like the plan coordinates: floor 3000 and
  // reference Z 3000 give -30.
  const double z = FPicture->GetFloorElevation() - kCADPictureDepth - FRefPoint.Z;
  // The corners run counter-clockwise from the placement point, in step with the texture corners
  // below; each is then turned about that same point.
  const geom::THVNVector2d corners[4] = {p, {p.X + w, p.Y}, {p.X + w, p.Y + h}, {p.X, p.Y + h}};
  constexpr double tex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // With depth writes off the picture cannot hide anything drawn later, while the depth test set
  // in DoRender still lets nearer things hide the picture.
  c.DepthMask(false);
  c.Begin(TGLPrimitive::Quads);
  for (int i = 0; i < 4; ++i) {
    const geom::THVNVector2d q = SceneObjectRotated(corners[i], p, a);
    c.TexCoord(tex[i][0], tex[i][1]);
    c.Vertex(q.X - FRefPoint.X, q.Y - FRefPoint.Y, z);
  }
  c.End();
  // The write mask is in neither attribute group pushed by DoRender, so PopAttrib would not bring
  // it back.
  c.DepthMask(true);
}

void TMXTCADImageEDO3D::DoRender(TGLRenderContext& ctx, bool renderSelf, bool renderChildren) {
  if (renderSelf && !ctx.Picking && HasImage()) {
    TGLCanvas& c = *ctx.Canvas;
    c.PushAttrib(kCurrent | kEnable);
    const unsigned texture = FTexture->TextureFor(c, ctx.ListGeneration);
    if (texture == 0) {
      // No texture in this context (a recording): the quad shows where the picture lies.
      c.Color(0, 0, 0, 1);
    } else {
      c.BindTexture(texture);
      c.TextureReplace(true);
      c.Enable(TGLCap::Texture2D);
    }
    c.Enable(TGLCap::DepthTest);
    BuildOrCallList(ctx);
    // The texture binding is not part of the pushed attributes either and is undone by hand;
    // PopAttrib takes care of the Texture2D switch.
    if (texture != 0) {
      c.TextureReplace(false);
      c.BindTexture(0);
    }
    c.PopAttrib();
  }
  if (renderChildren) RenderChildren(ctx);
}

// ---- TMXTCADHideEdos3D ----

TMXTCADHideEdos3D::TMXTCADHideEdos3D(TMXTCADHideEdosElementDrawObj* aggregate)
    : FAggregate(aggregate) {
  FTagEDO = aggregate;
  // Culled objects cannot be picked in the view: the command states find them in the drawing.
  Pickable = false;
}

// The flag must be cleared first, since StructureChanged returns at once while frozen. The one
// call makes up for all changes dropped in the meantime.
void TMXTCADHideEdos3D::Thaw() {
  FFrozen = false;
  StructureChanged();
}

void TMXTCADHideEdos3D::StructureChanged() {
  if (FFrozen) return;
  // Only the height follows the floor; X and Y keep their values, and BuildList subtracts them
  // from each vertex.
  if (FAggregate) SetPosition({Position().X, Position().Y, FAggregate->GetFloorElevation()});
  TMXTCADEDOBase3DObject::StructureChanged();
}

void TMXTCADHideEdos3D::BuildList(TGLRenderContext& ctx) {
  if (!FAggregate) return;
  TGLCanvas& c = *ctx.Canvas;
  const geom::THVNVector2d origin{Position().X, Position().Y};
  auto colourOf = [&c](TMXTCADElementDrawObj& edo) {
    // The selection flag lives in the member's own scene object, even while that object is culled.
    // A member without one is drawn in its CAD colour.
    const auto* object = dynamic_cast<TMXTCADElementDrawObj3D*>(edo.GetSceneObjectIfAny());
    const std::int32_t colour =
        object && object->GetSelected() ? kCADSelectionColor : edo.GetColor();
    view::gl::SetWindowsColor(c, static_cast<std::uint32_t>(colour), 1);
  };
  auto vertex = [&c, &origin](const geom::THVNVector2d& p) {
    c.Vertex(p.X - origin.X, p.Y - origin.Y, 0);
  };
  const int count = FAggregate->GetMemberCount();
  c.PushAttrib(kCurrent | kEnable | kLine);
  c.Disable(TGLCap::Lighting);
  switch (FAggregate->GetKind()) {
    case cadhk::Lines:
      c.Begin(TGLPrimitive::Lines);
      for (int i = 0; i < count; ++i) {
        TMXTCADElementDrawObj* edo = FAggregate->GetMember(i);
        const auto* line = dynamic_cast<TMXTCADLineEDO*>(edo);
        const geom::THVNCustomLine2d* curve = line ? line->GetLine() : nullptr;
        if (!curve) continue;
        colourOf(*edo);
        // An arc is simplified to two chords, start to middle and middle to end. Lines takes
        // vertices in pairs, so the middle is given twice.
        if (curve->IsArc()) {
          const geom::THVNVector2d middle = curve->MiddlePt();
          vertex(curve->StartPt());
          vertex(middle);
          vertex(middle);
          vertex(curve->EndPt());
        } else {
          vertex(curve->StartPt());
          vertex(curve->EndPt());
        }
      }
      c.End();
      break;
    case cadhk::TextStrokes:
      c.LineWidth(1);
      c.Begin(TGLPrimitive::Lines);
      for (int i = 0; i < count; ++i) {
        TMXTCADElementDrawObj* edo = FAggregate->GetMember(i);
        const auto* text = dynamic_cast<TMXTCADTextEDO*>(edo);
        if (!text) continue;
        colourOf(*edo);
        const geom::THVNVector2d p = text->GetPosition();
        const double a = text->GetAngle(), w = text->GetWidth();
        const geom::THVNVector2d d{std::cos(a), std::sin(a)};
        // The stroke covers the width of the text along its angle. For position (100, 0), width 40
        // and angle 0 it runs from 100 back to 60 when right-aligned, from 80 to 120 when centred
        // and from 100 to 140 otherwise.
        switch (text->GetHorzAlign()) {
          case cadha::Right:
            vertex(p);
            vertex({p.X - w * d.X, p.Y - w * d.Y});
            break;
          case cadha::Centre:
            vertex({p.X - w / 2 * d.X, p.Y - w / 2 * d.Y});
            vertex({p.X + w / 2 * d.X, p.Y + w / 2 * d.Y});
            break;
          default:
            vertex(p);
            vertex({p.X + w * d.X, p.Y + w * d.Y});
            break;
        }
      }
      c.End();
      break;
    // Any other kind is drawn as one point for each member: the middle of a line or the position
    // of a text. Lines without a curve and members of other classes give no point.
    default:
      c.Begin(TGLPrimitive::Points);
      for (int i = 0; i < count; ++i) {
        TMXTCADElementDrawObj* edo = FAggregate->GetMember(i);
        if (const auto* line = dynamic_cast<TMXTCADLineEDO*>(edo)) {
          if (!line->GetLine()) continue;
          colourOf(*edo);
          vertex(line->GetLine()->MiddlePt());
        } else if (const auto* text = dynamic_cast<TMXTCADTextEDO*>(edo)) {
          colourOf(*edo);
          vertex(text->GetPosition());
        }
      }
      c.End();
      break;
  }
  c.PopAttrib();
}

}  // namespace mxt
