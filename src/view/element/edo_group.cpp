/*
 * Draws many element objects together by recording each one's geometry once and replaying it in
 * groups. Each object builds a key from its state and records its body, extra triangles and arrows
 * into one vertex array, and a group then draws its members' arrays in single batches, normally
 * through a display list. Colour, material and visibility are taken from the group's key or its
 * first member, so members must agree on them. Captures have to be up to date before a group list
 * is built, because drawing reads the stored vertices as they are. Floors that stand for several
 * storeys are drawn repeatedly, one step higher each time.
 */
#include "view/element/edo_group.h"

#include <algorithm>
#include <cmath>

#include "engine/record.h"
#include "model/core/element_draw_obj.h"
#include "model/core/shape_kinds.h"
#include "model/elements/stair_elements.h"
#include "model/geometry/point_shape.h"
#include "projects/takeoff_project.h"
#include "view/element/element_draw_obj_3d.h"
#include "view/element/param_stair_edo_3d.h"
#include "view/element/polyhedron_obj_3d.h"
#include "view/gl/gl_canvas.h"
#include "view/scene/scene_buffer.h"

namespace view {

using view::gl::TGLCanvas;
using view::gl::TGLCap;
using view::gl::TGLPrimitive;
namespace GLAttrib = view::gl::GLAttrib;

namespace {

constexpr int kGroupGridStipple = 6;
constexpr int kGroupHatchStipple = 4;
constexpr std::int32_t kGroupParamStairType = 29;

bool GroupAnnotatedType(std::int32_t type) {
  static constexpr std::int32_t kTypes[] = {19, 20, 21, 30, 31, 33, 40, 43, 48, 55, 67, 87};
  return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

// Triangles of every filled primitive of a recording, as vertex triples, with the normal
// that was current at each triangle's first vertex.
void GroupAppendTriangles(const gl::TGLRecording& rec, std::vector<float>& out,
                          std::vector<std::array<float, 3>>& normals) {
  // Spreads the recorded normals over the vertices: a normal holds from its vertex until the next
  // one, and vertices before the first get straight up. The recording must list normals in vertex
  // order, and of several at one vertex the last wins.
  std::vector<std::array<float, 3>> vertexNormal(rec.VertexTotal(), {0, 0, 1});
  {
    std::array<float, 3> current{0, 0, 1};
    std::size_t next = 0;
    for (int v = 0; v < rec.VertexTotal(); ++v) {
      while (next < rec.Normals.size() && rec.Normals[next].Vertex <= v)
        current = rec.Normals[next++].N;
      vertexNormal[v] = current;
    }
  }
  auto add = [&](int a, int b, int c) {
    for (int v : {a, b, c}) {
      const auto p = rec.Vertex(v);
      out.insert(out.end(), p.begin(), p.end());
    }
    // One normal per triangle, so normals.size() grows in step with nine floats in out; the shades
    // depend on that pairing.
    normals.push_back(vertexNormal[a]);
  };
  for (const gl::TGLRecordedPrimitive& p : rec.Primitives) {
    const int f = p.First, n = p.Count;
    switch (p.Kind) {
      case TGLPrimitive::Triangles:
        for (int i = 0; i + 2 < n; i += 3) add(f + i, f + i + 1, f + i + 2);
        break;
      case TGLPrimitive::TriangleStrip:
        // Every second strip triangle is wound the other way, so its first two vertices are
        // swapped. Four vertices give (0,1,2) and (2,1,3).
        for (int i = 2; i < n; ++i)
          i % 2 == 0 ? add(f + i - 2, f + i - 1, f + i) : add(f + i - 1, f + i - 2, f + i);
        break;
      case TGLPrimitive::TriangleFan:
      case TGLPrimitive::Polygon:
        // A fan around the first vertex, which suits convex polygons: five vertices give (0,1,2),
        // (0,2,3) and (0,3,4).
        for (int i = 2; i < n; ++i) add(f, f + i - 1, f + i);
        break;
      case TGLPrimitive::Quads:
        for (int i = 0; i + 3 < n; i += 4) {
          add(f + i, f + i + 1, f + i + 2);
          add(f + i, f + i + 2, f + i + 3);
        }
        break;
      default:
        break;
    }
  }
}

// Segments of every line primitive of a recording (strips and loops are kept as segments).
void GroupAppendLines(const gl::TGLRecording& rec, std::vector<float>& out) {
  for (const gl::TGLRecordedPrimitive& p : rec.Primitives) {
    if (p.Kind != TGLPrimitive::Lines) continue;
    // Vertices are taken in pairs, and a leftover single vertex is dropped.
    for (int i = 0; i + 1 < p.Count; i += 2)
      for (int v : {p.First + i, p.First + i + 1}) {
        const auto q = rec.Vertex(v);
        out.insert(out.end(), q.begin(), q.end());
      }
  }
}

// Emits one part's vertices only; the caller opens and closes the primitive, which lets a whole
// group share one Begin and End.
void GroupVertices(TGLCanvas& c, const TMXTCapturedGeometry& g, int part) {
  const int first = g.First(part);
  for (int v = first; v < first + g.Counts[part]; ++v)
    c.Vertex(g.Vertices[3 * v], g.Vertices[3 * v + 1], g.Vertices[3 * v + 2]);
}

// Does nothing when the kind has no mask. Stippling is left enabled, so callers wrap this in
// PushAttrib and PopAttrib.
void GroupStipple(TGLCanvas& c, int kind) {
  bool pattern = false;
  if (const auto mask = mxt::MXTStairElements::GetFillStipple(kind, pattern)) {
    c.Enable(TGLCap::PolygonStipple);
    c.PolygonStipple(*mask);
  }
}

// Texture coordinates of a point on a triangle: the two axes across its normal, in metres.
void GroupTexCoord(TGLCanvas& c, const float* p, const std::array<float, 3>& n) {
  const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
  // The axis with the largest normal component is dropped, which avoids stretching the texture. A
  // floor triangle uses X and Y, so the point (2500, 1000) maps to (2.5, 1). Only sizes are
  // compared, so the normal need not have unit length.
  if (az >= ax && az >= ay)
    c.TexCoord(p[0] / 1000.0, p[1] / 1000.0);
  else if (ax >= ay)
    c.TexCoord(p[1] / 1000.0, p[2] / 1000.0);
  else
    c.TexCoord(p[0] / 1000.0, p[2] / 1000.0);
}

}  // namespace

// A context without view flags counts as not being a top view.
bool IsTopViewFrame(const scene::TGLRenderContext& ctx) {
  const TMXTViewRenderFlags* flags = ViewRenderFlagsOf(ctx);
  return flags && flags->TopView;
}

// The parts lie one after another in the vertex array, so the start is the sum of the earlier
// counts: with counts 6, 3 and 4, part 2 starts at vertex 9.
int TMXTCapturedGeometry::First(int part) const {
  int first = 0;
  for (int i = 0; i < part; ++i) first += Counts[i];
  return first;
}

// Falls back to one floor and no step when the element, its floor record or a field is missing.
// Counts below 1 are raised to 1 so the element is still drawn once. A height of 3 gives a step of
// 3000 in model units.
void StandardFloorsOf(const TMXTElementDrawObj3D& object, int& count, double& step) {
  count = 1;
  step = 0;
  const mxt::TMXTElementDrawObj* edo = object.GetEDO();
  auto floor = edo ? edo->GetFloorRecord() : nullptr;
  if (!floor) return;
  if (floor->HasField("StdFloorCount") && !floor->IsNull("StdFloorCount"))
    count = std::max(1, floor->GetAsInteger("StdFloorCount"));
  if (floor->HasField("Height") && !floor->IsNull("Height"))
    step = floor->GetAsFloat("Height") * 1000;
}

// ---- the element object's part ----

void TMXTElementDrawObj3D::BuildGroupKey() {
  TMXTEDOProperty& key = FGrouping.Key;
  // Starts from a blank key so nothing from an earlier state survives. Without an element or floor
  // it stays blank and lacks even the visible flag.
  key = {};
  if (!FEDO) return;
  auto floor = FEDO->GetFloorRecord();
  if (!floor) return;
  if (GetVisible()) key.Flags |= EDOGroupFlag::kVisible;
  if (FEDO->IsNewEDO()) key.Flags |= EDOGroupFlag::kTransient;
  if (FFrameMode) {
    key.Flags |= EDOGroupFlag::kFrame;
    // Selection shows in one of two ways: regions get line level 2, other elements keep level 1
    // and get the grid stipple below.
    key.LineLevel = FSelected && !IsNotRegion() ? 2 : 1;
    if (IsNotRegion()) {
      if (FSelected)
        key.StippleKind = kGroupGridStipple;
      else if (mxt::MXTShapeKinds::AsFaceShape(FEDO->GetShape()))
        key.StippleKind = kGroupHatchStipple;
    }
  } else {
    // Outside frame mode exactly one of the two flags is set, and it decides whether part 0 is
    // captured as triangles or as line segments.
    key.Flags |= IsVoidElement() ? EDOGroupFlag::kLinesOnly : EDOGroupFlag::kFill;
    if (FShowDirection && mxt::MXTShapeKinds::AsLineShape(FEDO->GetShape()))
      key.Flags |= EDOGroupFlag::kArrow;
  }
  if (GroupAnnotatedType(FElementType)) key.Flags |= EDOGroupFlag::kAnnotated;
  key.Diffuse = Material.FrontColor;
  key.LibMaterialName = Material.LibTextureName;
  key.ElementType = FElementType;
  key.FloorID = floor->ID();
}

// Renews the key on each call but records geometry only when needed: on the first capture, when
// marked stale, when a flag other than visibility changed, or when switching between top view and
// other views. Hidden objects return early and keep their old capture.
void TMXTElementDrawObj3D::CaptureGeometry(scene::TGLRenderContext& ctx) {
  // The old flags must be read before BuildGroupKey overwrites them.
  const std::uint32_t before = FGrouping.Key.Flags;
  BuildGroupKey();
  if (!GetVisible()) return;
  const bool top = IsTopViewFrame(ctx);
  // Visibility is masked out, so hiding an object and showing it again does not force a new
  // capture.
  const bool sameFlags = ((before ^ FGrouping.Key.Flags) & ~EDOGroupFlag::kVisible) == 0;
  if (FGrouping.Captures && sameFlags && !FGrouping.Stale && FCapturedInTopView == top) return;
  FGrouping.Stale = false;
  FGrouping.Captures = true;
  FCapturedInTopView = top;
  PrepareLabel();
  TMXTCapturedGeometry& g = FGrouping.Captured;
  g.Clear();
  const std::uint32_t flags = FGrouping.Key.Flags;
  const bool fill = (flags & EDOGroupFlag::kFill) != 0;
  std::vector<std::array<float, 3>> normals;
  PrepareCapture(ctx);
  // A canvas of its own: capturing starts from the identity and never disturbs a frame.
  for (int part = 0; part < 3; ++part) {
    if (part == 2 && !(flags & EDOGroupFlag::kArrow)) continue;
    gl::TGLCanvas capture;
    capture.BeginRecord();
    scene::TGLRenderContext partCtx = ctx;
    partCtx.Canvas = &capture;
    DrawCapturePart(partCtx, part);
    const gl::TGLRecording rec = capture.EndRecord();
    const std::size_t start = g.Vertices.size();
    // Part 1 is kept as triangles in both modes, part 0 only when filled, and part 2 as lines.
    // Whatever else a part draws is ignored.
    if (part == 1 || (part == 0 && fill))
      GroupAppendTriangles(rec, g.Vertices, normals);
    else
      GroupAppendLines(rec, g.Vertices);
    // Three floats make a vertex, so counts are in vertices, not triangles or segments.
    g.Counts[part] = static_cast<int>((g.Vertices.size() - start) / 3);
  }
  FinishCapture();
  // A fixed light baked in per triangle, as groups are drawn with lighting off. An upward normal
  // gives 0.9, a downward one 0.3, and a wall facing -Y 0.7 against 0.5 for one facing +Y. Shades
  // follow the triangle order of parts 0 and 1.
  if (fill)
    for (const auto& n : normals) g.Shades.push_back(0.6f + 0.3f * n[2] - 0.1f * n[1]);
}

// Draws this one object from its capture, without its group or a list. Frame mode sets its own
// colour and uses the grid stipple; otherwise the colour current on the canvas applies. Arrows are
// not drawn.
void TMXTElementDrawObj3D::DrawCaptured(scene::TGLRenderContext& ctx) {
  const TMXTCapturedGeometry& g = FGrouping.Captured;
  const std::uint32_t flags = FGrouping.Key.Flags;
  TGLCanvas& c = *ctx.Canvas;
  int floors = 1;
  double step = 0;
  StandardFloorsOf(*this, floors, step);
  c.PushMatrix();
  for (int f = 0; f < floors; ++f) {
    if (flags & EDOGroupFlag::kFrame) {
      c.PushAttrib(GLAttrib::kAll);
      c.Disable(TGLCap::DepthTest);
      c.Disable(TGLCap::Lighting);
      c.Color(FGrouping.Key.Diffuse[0], FGrouping.Key.Diffuse[1], FGrouping.Key.Diffuse[2],
              FGrouping.Key.Diffuse[3]);
      c.LineWidth(1);
      GroupStipple(c, kGroupGridStipple);
      c.Begin(TGLPrimitive::Lines);
      GroupVertices(c, g, 0);
      c.End();
      c.Begin(TGLPrimitive::Triangles);
      GroupVertices(c, g, 1);
      c.End();
      c.PopAttrib();
    } else {
      c.Begin(flags & EDOGroupFlag::kFill ? TGLPrimitive::Triangles : TGLPrimitive::Lines);
      GroupVertices(c, g, 0);
      c.End();
    }
    // The moves add up from floor to floor, and the PopMatrix after the loop takes them all back.
    c.Translate(0, 0, step);
  }
  c.PopMatrix();
}

// ---- TMXTEDOGroup ----

TMXTEDOGroup::~TMXTEDOGroup() {
  // The list is released under the generation it was made in, which may differ from the current
  // one.
  if (FListId != 0 && FListScene) FListScene->ReleaseList(FListId, FListGeneration);
}

void TMXTEDOGroup::Append(TMXTElementDrawObj3D& member) {
  FMembers.push_back(&member);
  FRemoved.push_back(false);
  FDirty = true;
}

// Only marks the member, so the indices stored in the other members stay right until DropRemoved.
// An index out of range is ignored.
void TMXTEDOGroup::MarkRemoved(int index) {
  if (index < 0 || index >= MemberCount()) return;
  FRemoved[index] = true;
  FDirty = true;
}

// Runs from the end so that an erase does not shift entries still to be visited. Both vectors are
// erased in step; the indices held by members are wrong afterwards until Refresh renumbers them.
void TMXTEDOGroup::DropRemoved() {
  for (int i = MemberCount() - 1; i >= 0; --i)
    if (FRemoved[i]) {
      FMembers.erase(FMembers.begin() + i);
      FRemoved.erase(FRemoved.begin() + i);
    }
}

void TMXTEDOGroup::Refresh() {
  // Starts inverted so the first valid member box replaces both corners; a group with no valid box
  // stays inverted.
  FBox.Min = {1e33, 1e33, 1e33};
  FBox.Max = {-1e33, -1e33, -1e33};
  for (int i = 0; i < MemberCount(); ++i) {
    TMXTElementDrawObj3D& m = *FMembers[i];
    std::array<double, 3> lo{}, hi{};
    m.GetLocalBox(lo, hi);
    // An inverted member box is empty and would spoil the union, but the member still gets its
    // group and index.
    if (lo[0] <= hi[0] && lo[1] <= hi[1] && lo[2] <= hi[2]) {
      FBox.Min = {std::min(FBox.Min.X, lo[0]), std::min(FBox.Min.Y, lo[1]),
                  std::min(FBox.Min.Z, lo[2])};
      FBox.Max = {std::max(FBox.Max.X, hi[0]), std::max(FBox.Max.Y, hi[1]),
                  std::max(FBox.Max.Z, hi[2])};
    }
    m.Grouping().Group = this;
    m.Grouping().Index = i;
  }
}

bool TMXTEDOGroup::IsBlendedGroup() const {
  // The first member speaks for all, so blended and opaque objects must not share a group.
  return !FMembers.empty() && FMembers.front()->Blended();
}

// Draws the group for the current frame and, unless drawing directly, records it into its display
// list. An existing list of the current generation is recorded again under the same id, so calling
// this also renews the contents.
void TMXTEDOGroup::BuildGroupList(scene::TGLRenderContext& ctx) {
  if (!(FKey.Flags & EDOGroupFlag::kVisible) || FMembers.empty()) return;
  TGLCanvas& c = *ctx.Canvas;
  int floors = 1;
  double step = 0;
  StandardFloorsOf(*FMembers.front(), floors, step);
  // Drawn straight away while recording, when the frame asks for it, or while element solids
  // are drawn as they change.
  const bool direct =
      c.Recording() || ctx.ForceDirectDraw || mxt::MXT2008Project::ImmediateDrawing();
  // A list id is valid only for its generation, so a new generation needs a new id.
  if (!direct && (FListId == 0 || FListGeneration != ctx.ListGeneration)) {
    if (FListId != 0 && FListScene) FListScene->ReleaseList(FListId, FListGeneration);
    FListId = c.GenList();
    FListGeneration = ctx.ListGeneration;
    FListScene = ctx.Buffer ? ctx.Buffer->Scene : nullptr;
  }
  c.PushMatrix();
  for (int f = 0; f < floors; ++f) {
    // An id of 0 means no list could be had, and the geometry is then drawn directly.
    if (direct || FListId == 0) {
      DrawGroupGeometry(ctx);
    } else if (f == 0) {
      // Floor 0 fills the list and higher floors replay it: with three storeys the geometry is
      // walked once and called twice.
      c.NewList(FListId, true);
      DrawGroupGeometry(ctx);
      c.EndList();
    } else {
      c.CallList(FListId);
    }
    c.Translate(0, 0, step);
  }
  c.PopMatrix();
}

// Replays the finished list, and falls back to BuildGroupList under the same conditions that call
// for direct drawing, or when no list of this generation exists.
void TMXTEDOGroup::CallGroupList(scene::TGLRenderContext& ctx) {
  TGLCanvas& c = *ctx.Canvas;
  if (c.Recording() || ctx.ForceDirectDraw || mxt::MXT2008Project::ImmediateDrawing() ||
      FListId == 0 || FListGeneration != ctx.ListGeneration) {
    BuildGroupList(ctx);
    return;
  }
  if (!(FKey.Flags & EDOGroupFlag::kVisible) || FMembers.empty()) return;
  int floors = 1;
  double step = 0;
  StandardFloorsOf(*FMembers.front(), floors, step);
  c.PushMatrix();
  for (int f = 0; f < floors; ++f) {
    c.CallList(FListId);
    c.Translate(0, 0, step);
  }
  c.PopMatrix();
}

// Draws the members at the current matrix, with state changes kept between PushAttrib and
// PopAttrib. It may be running inside a list recording, so what it reads from the context and
// members is fixed into the list until the next build.
void TMXTEDOGroup::DrawGroupGeometry(scene::TGLRenderContext& ctx) {
  if (FMembers.empty()) return;
  TGLCanvas& c = *ctx.Canvas;
  TMXTElementDrawObj3D& first = *FMembers.front();
  const std::uint32_t flags = FKey.Flags;
  c.PushAttrib(GLAttrib::kAll);
  c.Enable(TGLCap::DepthTest);
  c.Disable(TGLCap::CullFace);
  bool textured = false;
  if (!first.Material.LibTextureName.empty()) {
    scene::TGLMaterialLibrary* library = first.Material.Library.get();
    // The material's own library comes first, then the scene's; if neither yields a texture, the
    // key's plain colour is used.
    if (!library && ctx.Buffer && ctx.Buffer->Scene) library = &ctx.Buffer->Scene->Materials;
    const scene::TGLTextureSettings* settings = nullptr;
    const unsigned texture = library ? library->BindableTexture(first.Material.LibTextureName, c,
                                                                ctx.ListGeneration, &settings)
                                     : 0;
    if (texture != 0) {
      textured = true;
      c.Enable(TGLCap::Texture2D);
      c.Disable(TGLCap::TextureGenS);
      c.Disable(TGLCap::TextureGenT);
      c.BindTexture(texture);
      c.TextureReplace(false);
    }
  }
  if (!textured) {
    c.Color(FKey.Diffuse[0], FKey.Diffuse[1], FKey.Diffuse[2], FKey.Diffuse[3]);
    if (FKey.Diffuse[3] < 1) {
      c.Enable(TGLCap::Blend);
      c.BlendFunc(gl::TGLBlendFactor::SrcAlpha, gl::TGLBlendFactor::OneMinusSrcAlpha);
    } else {
      c.Disable(TGLCap::Blend);
    }
  }

  if (flags & EDOGroupFlag::kFrame) {
    c.Disable(TGLCap::Lighting);
    const std::int32_t type = FKey.ElementType;
    c.LineWidth(type == 7 || type == 13 || type == 24 || type == 78 ? 3 : 1);
    c.Begin(TGLPrimitive::Lines);
    for (TMXTElementDrawObj3D* m : FMembers) GroupVertices(c, m->Grouping().Captured, 0);
    c.End();
    if (FKey.StippleKind != 0) {
      GroupStipple(c, FKey.StippleKind);
      c.Begin(TGLPrimitive::Triangles);
      for (TMXTElementDrawObj3D* m : FMembers) GroupVertices(c, m->Grouping().Captured, 1);
      c.End();
    }
  } else {
    c.Disable(TGLCap::Lighting);
    const int rank = first.GetEDO() ? GetDrawRank(*first.GetEDO(), first.ModelState()) : 0;
    c.Enable(TGLCap::PolygonOffsetFill);
    // A higher rank is pulled nearer to the viewer, so that faces in one plane do not flicker:
    // rank 5 gives a factor of -0.5 and -5 units.
    c.PolygonOffset(-rank / 10.0f, static_cast<float>(-rank));
    // In top view a selected group is drawn over whatever lies above it.
    if (IsTopViewFrame(ctx) && first.GetSelected()) c.Disable(TGLCap::DepthTest);
    if (FKey.StippleKind != 0) GroupStipple(c, FKey.StippleKind);
    if (flags & EDOGroupFlag::kFill) {
      c.Begin(TGLPrimitive::Triangles);
      for (TMXTElementDrawObj3D* m : FMembers) {
        const TMXTCapturedGeometry& g = m->Grouping().Captured;
        // Parts 0 and 1 lie next to each other, so one running index covers both. With counts 12
        // and 6 there are six triangles: 0 to 3 are the body, and 4 and 5 are drawn yellow.
        const int triangles = (g.Counts[0] + g.Counts[1]) / 3;
        for (int t = 0; t < triangles; ++t) {
          const bool mould = 3 * t >= g.Counts[0];
          // Triangles without a stored shade are drawn at full brightness.
          const float shade = t < static_cast<int>(g.Shades.size()) ? g.Shades[t] : 1.0f;
          if (mould)
            c.Color(1, 1, 0);
          else if (textured)
            c.Color(shade, shade, shade);
          else
            c.Color(FKey.Diffuse[0] * shade, FKey.Diffuse[1] * shade, FKey.Diffuse[2] * shade,
                    FKey.Diffuse[3]);
          // Nine floats to a triangle: triangle 2 starts at float 18.
          const float* p = &g.Vertices[9 * static_cast<std::size_t>(t)];
          std::array<float, 3> n{0, 0, 1};
          if (textured) {
            const float ux = p[3] - p[0], uy = p[4] - p[1], uz = p[5] - p[2];
            const float vx = p[6] - p[0], vy = p[7] - p[1], vz = p[8] - p[2];
            // The cross product of two edges, left at its raw length because GroupTexCoord
            // compares only the sizes of its components.
            n = {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
          }
          for (int k = 0; k < 3; ++k) {
            if (textured && !mould) GroupTexCoord(c, p + 3 * k, n);
            c.Vertex(p[3 * k], p[3 * k + 1], p[3 * k + 2]);
          }
        }
      }
      c.End();
    } else if (flags & EDOGroupFlag::kLinesOnly) {
      c.LineWidth(2);
      c.Begin(TGLPrimitive::Lines);
      for (TMXTElementDrawObj3D* m : FMembers) GroupVertices(c, m->Grouping().Captured, 0);
      c.End();
    }
    if (flags & EDOGroupFlag::kArrow) {
      c.PushAttrib(GLAttrib::kAll);
      c.Disable(TGLCap::DepthTest);
      c.Color(FKey.ArrowGrey, FKey.ArrowGrey, FKey.ArrowGrey);
      c.LineWidth(2);
      c.Begin(TGLPrimitive::Lines);
      for (TMXTElementDrawObj3D* m : FMembers) GroupVertices(c, m->Grouping().Captured, 2);
      c.End();
      c.PopAttrib();
    }
  }
  // The railings below are drawn in the plain key colour, so the texture has to be off first.
  c.Disable(TGLCap::Texture2D);
  // Parametric stairs add their railings, placed and turned as their point shapes are.
  for (TMXTElementDrawObj3D* m : FMembers) {
    const mxt::TMXTElementDrawObj* edo = m->GetEDO();
    if (!edo || edo->GetElementTypeID() != kGroupParamStairType || !edo->IsParamElement()) continue;
    c.PushMatrix();
    c.MultMatrix(m->LocalMatrix());
    if (const auto* point = dynamic_cast<const mxt::TMXTPointShape*>(edo->GetShape())) {
      // The angle is in radians and Rotate takes degrees. As the scale is issued after the
      // rotation, a mirrored stair is flipped across its own X axis first and then turned.
      c.Rotate(point->GetAngle() * 180 / 3.14159265358979323846, 0, 0, 1);
      if (point->IsMirrored()) c.Scale(-1, 1, 1);
    }
    c.Color(FKey.Diffuse[0], FKey.Diffuse[1], FKey.Diffuse[2], FKey.Diffuse[3]);
    DrawParamStair(*edo, ctx);
    c.PopMatrix();
  }
  c.PopAttrib();
  // Annotations come after PopAttrib, so they do not inherit the group's offset, stipple or
  // colour.
  if (flags & EDOGroupFlag::kAnnotated)
    for (TMXTElementDrawObj3D* m : FMembers) m->DrawMemberAnnotations(ctx);
}

}  // namespace view
