/*
 * Draws the points, curves and areas that tools show over the model. Changing the content through
 * the methods calls StructureChanged, and BuildList later turns the content into canvas calls.
 * Each BuildList nests its state the same way: line style outermost, then attributes with the
 * depth test off, then optional inverted blending, undone in reverse. Curves and polygons are held
 * as raw pointers, and a flag given at construction decides whether they are deleted here.
 */
#include "view/scene/points3d.h"

#include <algorithm>
#include <cmath>

#include "engine/record.h"
#include "geom/curve.h"
#include "geom/polygon.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/project_model_state.h"
#include "view/gl/gl_draw_func_lib.h"
#include "view/gl/sin_cos_buffer.h"
#include "view/scene/scene_buffer.h"

namespace view::scene {

using view::gl::TGLCanvas;
using view::gl::TGLCap;
using view::gl::TGLPolygonMode;
using view::gl::TGLPrimitive;
namespace GLAttrib = view::gl::GLAttrib;
namespace GLDrawFuncLib = view::gl::GLDrawFuncLib;

// ---- TMXTLineBase3D ----

TMXTLineBase3D::TMXTLineBase3D() {
  // Nothing here computes bounds from the points, curves or polygons, so these objects are kept
  // out of visibility culling.
  SetObjectStyle(ObjectStyle() | GLObjectStyle::kNoVisibilityCulling);
}

// For 0xFF8000 the low byte gives red 0, the next green 128/255 = 0.502 and the third blue 1.
void TMXTLineBase3D::SetLineColorWin(std::uint32_t color) {
  LineColor = {(color & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f,
               ((color >> 16) & 0xFF) / 255.0f, 1};
  StructureChanged();
}

std::uint32_t TMXTLineBase3D::LineColorWin() const {
  // Rounding recovers the byte that was divided by 255, where truncation could land one below.
  // Channels must lie in 0..1, or their bits run into the neighbouring channel.
  auto byte = [](float v) { return static_cast<std::uint32_t>(std::lround(v * 255)); };
  return byte(LineColor[0]) | (byte(LineColor[1]) << 8) | (byte(LineColor[2]) << 16);
}

namespace {
// Depth test off (and inverted drawing) around a line object's marks.
void BeginLineMarks(TGLRenderContext& ctx, bool inverted) {
  TGLCanvas& c = *ctx.Canvas;
  // Covers the depth test, stippling and fill mode, so whatever is changed between Begin and End
  // is undone by the one PopAttrib.
  c.PushAttrib(GLAttrib::kEnable | GLAttrib::kPolygon);
  c.Disable(TGLCap::DepthTest);
  if (inverted) GLDrawFuncLib::BeginInvertBlend(c);
}
// Needs the same inverted value as BeginLineMarks, and ends the blending before the attributes are
// popped.
void EndLineMarks(TGLRenderContext& ctx, bool inverted) {
  if (inverted) GLDrawFuncLib::EndInvertBlend(*ctx.Canvas);
  ctx.Canvas->PopAttrib();
}
}  // namespace

// ---- TMXTPoints3D ----

TMXTPoints3D::TMXTPoints3D() {
  // Marks keep their size on screen, so they follow the zoom every frame.
  SetObjectStyle(ObjectStyle() | GLObjectStyle::kDirectDraw);
  LineColor = {1, 0, 0, 1};
  LineWidth = 2;
}

int TMXTPoints3D::AddPoint2D(const geom::THVNVector2d& point) {
  return AddPoint3D({point.X, point.Y, 0});
}

int TMXTPoints3D::AddPoint3D(const geom::THVNPoint3d& point) {
  // Equal points are kept as separate marks, so an index stays good until Clear.
  FPoints.push_back(point);
  StructureChanged();
  return GetCount() - 1;
}

void TMXTPoints3D::Clear() {
  FPoints.clear();
  StructureChanged();
}

geom::THVNVector2d TMXTPoints3D::GetPoint2D(int index) const {
  // An index out of range, negative ones included, throws std::out_of_range.
  const auto& p = FPoints.at(index);
  return {p.X, p.Y};
}

// Without a buffer there is no view to measure and s comes back unchanged. Otherwise the two
// window points are s pixels apart on the diagonal: in an orthographic view at 20 units per pixel,
// s = 5 gives 100.
double TMXTPoints3D::GetWorldSize(const TGLRenderContext& ctx, double s) {
  if (!ctx.Buffer) return s;
  const TVec3 a = ctx.Buffer->OrthoScreenToWorld(0, 0);
  const TVec3 b = ctx.Buffer->OrthoScreenToWorld(s / std::sqrt(2.0), s / std::sqrt(2.0));
  return Length(b - a);
}

void TMXTPoints3D::BuildList(TGLRenderContext& ctx) {
  TGLCanvas& c = *ctx.Canvas;
  SetupLineStyle(ctx);
  BeginLineMarks(ctx, Inverted);
  // Measured once, as it is the same for all points. It is applied to either side of the point, so
  // in an orthographic top view a PointSize of 5 makes a mark 10 pixels wide. Marks lie flat in
  // the world's XY plane.
  const double h = GetWorldSize(ctx, PointSize);
  for (const auto& p : FPoints) {
    if (PointStyle == 0) {
      c.Begin(TGLPrimitive::Lines);
      c.Vertex(p.X - h, p.Y - h, p.Z);
      c.Vertex(p.X + h, p.Y + h, p.Z);
      c.Vertex(p.X - h, p.Y + h, p.Z);
      c.Vertex(p.X + h, p.Y - h, p.Z);
      c.End();
    } else if (PointStyle == 1) {
      c.PolygonMode(true, TGLPolygonMode::Fill);
      c.Begin(TGLPrimitive::Polygon);
      c.Vertex(p.X - h, p.Y - h, p.Z);
      c.Vertex(p.X + h, p.Y - h, p.Z);
      c.Vertex(p.X + h, p.Y + h, p.Z);
      c.Vertex(p.X - h, p.Y + h, p.Z);
      c.End();
    }
  }
  EndLineMarks(ctx, Inverted);
  RestoreLineStyle(ctx);
}

// ---- TMXTines3D ----

TMXTines3D::TMXTines3D(std::shared_ptr<mxt::IMXTProjectModelState> modelState, bool ownsObjects)
    : FModelState(std::move(modelState)), FOwns(ownsObjects) {
  LineColor = {1, 1, 1, 1};
  LineWidth = 2;
}

TMXTines3D::~TMXTines3D() {
  for (auto* curve : FCurves) FreeCurve(curve);
}

void TMXTines3D::FreeCurve(geom::THVNCustomLine2d* curve) {
  // An owned curve must have been made with new; deleting a null entry does nothing.
  if (FOwns) delete curve;
}

void TMXTines3D::Clear() {
  for (auto* curve : FCurves) FreeCurve(curve);
  FCurves.clear();
  StructureChanged();
}

// Works as a toggle and compares addresses, not geometry: two equal curves at different addresses
// are both kept.
int TMXTines3D::AddLine(geom::THVNCustomLine2d* curve) {
  auto it = std::find(FCurves.begin(), FCurves.end(), curve);
  int index = -1;
  if (it == FCurves.end()) {
    FCurves.push_back(curve);
    index = GetCount() - 1;
  } else {
    FCurves.erase(it);
    // With ownership the caller's pointer is dead once -1 is returned.
    FreeCurve(curve);
  }
  StructureChanged();
  return index;
}

int TMXTines3D::RemoveLine(geom::THVNCustomLine2d* curve) {
  auto it = std::find(FCurves.begin(), FCurves.end(), curve);
  int index = -1;
  if (it != FCurves.end()) {
    index = static_cast<int>(it - FCurves.begin());
    // The curves behind it move down by one index.
    FCurves.erase(it);
    FreeCurve(curve);
  }
  StructureChanged();
  return index;
}

geom::THVNCustomLine2d* TMXTines3D::GetLine(int index) const {
  return index >= 0 && index < GetCount() ? FCurves[index] : nullptr;
}

// Without a current floor the answer is 0, unless a top view has an Elevation set.
double TMXTines3D::LiftHeight() const {
  auto floor = FModelState ? FModelState->GetCurFloorRecord() : nullptr;
  if (FModelState && FModelState->GetIsTopView()) {
    if (Elevation != kUnsetElevation) return Elevation;
    if (!floor) return 0;
    // Floor values are in metres and the result in millimetres. Three floors of 3.6 at elevation 6
    // give (10.8 + 6) * 1000 + 10 = 16810.
    return (floor->GetAsInteger("StdFloorCount") * floor->GetAsFloat("Height") +
            floor->GetAsFloat("StructuralElevation")) *
               1000 +
           10;
  }
  return floor ? floor->GetAsFloat("StructuralElevation") * 1000 : 0;
}

void TMXTines3D::DoRender(TGLRenderContext& ctx, bool renderSelf, bool renderChildren) {
  TGLCanvas& c = *ctx.Canvas;
  c.PushMatrix();
  // The lift is a translation made at each render and not part of the vertices from BuildList, so
  // another floor or view moves the drawing without StructureChanged. Children are lifted as well.
  c.Translate(0, 0, LiftHeight());
  TMXTLineBase3D::DoRender(ctx, renderSelf, renderChildren);
  c.PopMatrix();
}

void TMXTines3D::BuildList(TGLRenderContext& ctx) {
  TGLCanvas& c = *ctx.Canvas;
  const double z = Elevation == kUnsetElevation ? 0 : Elevation;
  SetupLineStyle(ctx);
  BeginLineMarks(ctx, Inverted);
  if (Dashed) {
    c.Enable(TGLCap::LineStipple);
    // The pattern is four pixels off, four on, repeated. EndLineMarks switches the stippling off
    // again through its PopAttrib.
    c.LineStipple(1, 0xF0F0);
  }
  for (const auto* curve : FCurves) {
    if (!curve) continue;
    const auto* arc = dynamic_cast<const geom::THVNArc2d*>(curve);
    // The validity test comes before DrawArc, so an impossible arc falls through to the chord
    // below.
    if (arc && arc->IsValidateArc()) {
      GLDrawFuncLib::DrawArc(c, *arc, z);
      continue;
    }
    // A straight line, or an arc that cannot be: its chord.
    c.Begin(TGLPrimitive::Lines);
    c.Vertex(curve->StartPt().X, curve->StartPt().Y, z);
    c.Vertex(curve->EndPt().X, curve->EndPt().Y, z);
    c.End();
  }
  EndLineMarks(ctx, Inverted);
  RestoreLineStyle(ctx);
}

// ---- TMXTPloygon3D ----

TMXTPloygon3D::TMXTPloygon3D(bool ownsObjects) : FOwns(ownsObjects) {}

TMXTPloygon3D::~TMXTPloygon3D() {
  for (const auto& item : FItems) FreeItem(item);
}

void TMXTPloygon3D::FreeItem(const TItem& item) {
  if (!FOwns) return;
  // Each alternative is deleted through its own pointer type, so the variant needs no common base
  // class.
  std::visit([](auto* p) { delete p; }, item);
}

// Unlike TMXTines3D::AddLine this does not look for duplicates, so an owning object must be given
// each pointer only once, as every entry is deleted on its own.
void TMXTPloygon3D::AddPolygon(geom::THVNPolygon2d* polygon) {
  FItems.emplace_back(polygon);
  StructureChanged();
}

void TMXTPloygon3D::AddPolygon(geom::THVNCircle2d* circle) {
  FItems.emplace_back(circle);
  StructureChanged();
}

void TMXTPloygon3D::AddMultiPolygon(geom::THVNMultiPolygon2d* multiPolygon) {
  FItems.emplace_back(multiPolygon);
  StructureChanged();
}

void TMXTPloygon3D::Clear() {
  for (const auto& item : FItems) FreeItem(item);
  FItems.clear();
  StructureChanged();
}

namespace {
// The prism serves as a triangulator: a solid is made from the outline, its triangles are drawn
// with their normals, and it is dropped on return. This copes with holes and concave outlines,
// which a plain GL polygon cannot fill.
void DrawPloygonTrigons(TGLCanvas& c, const geom::THVNMultiPolygon2d& outline, double z) {
  const geom::THVNPolyhedron3d solid = geom::MakePrism(outline, z, 1, false);
  geom::THVNTrigon3dArray trigons;
  solid.GetTrigons(trigons);
  c.Begin(TGLPrimitive::Triangles);
  for (const auto& t : trigons) {
    c.Normal(t.Normal.X, t.Normal.Y, t.Normal.Z);
    c.Vertex(t.P1.X, t.P1.Y, t.P1.Z);
    c.Vertex(t.P2.X, t.P2.Y, t.P2.Z);
    c.Vertex(t.P3.X, t.P3.Y, t.P3.Z);
  }
  c.End();
}
}  // namespace

void TMXTPloygon3D::BuildList(TGLRenderContext& ctx) {
  TGLCanvas& c = *ctx.Canvas;
  SetupLineStyle(ctx);
  c.PushAttrib(GLAttrib::kEnable | GLAttrib::kPolygon);
  c.Disable(TGLCap::DepthTest);
  c.LineWidth(LineWidth);
  if (Filled) {
    // Both sides are set to fill, so an area shows whichever way its triangles wind.
    c.PolygonMode(true, TGLPolygonMode::Fill);
    c.PolygonMode(false, TGLPolygonMode::Fill);
    for (const auto& item : FItems) {
      if (auto* const* polygon = std::get_if<geom::THVNPolygon2d*>(&item)) {
        if (!*polygon) continue;
        // Wrapped as a multipolygon of one, so that single polygons share the same fill path.
        geom::THVNMultiPolygon2d single;
        single.Add(**polygon);
        DrawPloygonTrigons(c, single, ZLevel);
      } else if (auto* const* multi = std::get_if<geom::THVNMultiPolygon2d*>(&item)) {
        // A multipolygon fills as one area, its holes left open.
        if (*multi) DrawPloygonTrigons(c, **multi, ZLevel);
      } else if (auto* const* circle = std::get_if<geom::THVNCircle2d*>(&item)) {
        if (!*circle) continue;
        static const auto table = view::gl::SinCosBuffer::GetSinCosTable(100);
        const auto& cc = **circle;
        c.Begin(TGLPrimitive::TriangleFan);
        c.Normal(0, 0, 1);
        c.Vertex(cc.Center().X, cc.Center().Y, ZLevel);
        // Runs through i = N to repeat the first rim point and close the fan; the table must
        // therefore hold N + 1 entries.
        for (int i = 0; i <= table->N; ++i)
          c.Vertex(cc.Center().X + cc.Radius() * table->Cos[i],
                   cc.Center().Y + cc.Radius() * table->Sin[i], ZLevel);
        c.End();
      }
    }
  } else {
    for (const auto& item : FItems) {
      if (auto* const* multi = std::get_if<geom::THVNMultiPolygon2d*>(&item)) {
        if (!*multi) continue;
        // DrawOutline has no case for a multipolygon, so its polygons are passed one by one. The
        // temporary item only borrows the address and is never given to FreeItem.
        for (int i = 0; i < (*multi)->GetCount(); ++i)
          DrawOutline(ctx, TItem(&(*multi)->GetItems(i)));
      } else {
        DrawOutline(ctx, item);
      }
    }
  }
  c.PopAttrib();
  RestoreLineStyle(ctx);
}

void TMXTPloygon3D::DrawOutline(TGLRenderContext& ctx, const TItem& item) const {
  TGLCanvas& c = *ctx.Canvas;
  if (auto* const* polygon = std::get_if<geom::THVNPolygon2d*>(&item)) {
    if (!*polygon) return;
    for (int i = 0; i < (*polygon)->GetEdgeCount(); ++i) {
      // Holds the edge for the whole pass, as the arc pointer below points into it.
      const auto edge = (*polygon)->GetEdge(i);
      const auto* arc = dynamic_cast<const geom::THVNArc2d*>(edge.get());
      if (arc && arc->IsValidateArc()) {
        GLDrawFuncLib::DrawArc(c, *arc, ZLevel);
        continue;
      }
      c.Begin(TGLPrimitive::Lines);
      c.Vertex(edge->StartPt().X, edge->StartPt().Y, ZLevel);
      c.Vertex(edge->EndPt().X, edge->EndPt().Y, ZLevel);
      c.End();
    }
  } else if (auto* const* circle = std::get_if<geom::THVNCircle2d*>(&item)) {
    if (!*circle) return;
    static const auto table = view::gl::SinCosBuffer::GetSinCosTable(100);
    c.PushMatrix();
    // The table's unit circle is moved and scaled by the matrix: with centre (1000, 0) and radius
    // 500 the point (1, 0) lands at (1500, 0). Z is scaled by 1, so ZLevel stays as given.
    c.Translate((*circle)->Center().X, (*circle)->Center().Y, 0);
    c.Scale((*circle)->Radius(), (*circle)->Radius(), 1);
    c.Begin(TGLPrimitive::LineLoop);
    for (int i = 0; i < table->N; ++i) c.Vertex(table->Cos[i], table->Sin[i], ZLevel);
    c.End();
    c.PopMatrix();
  }
}

}  // namespace view::scene
