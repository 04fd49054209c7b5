/*
 * Passes drawing calls on to OpenGL or, while recording, turns them into vertex arrays; on both
 * paths it keeps its own copy of the matrices, attributes and names. Issues() chooses the path. A
 * recording runs from BeginRecord to EndRecord: Begin opens a primitive, Vertex adds points
 * already transformed by the model-view matrix, and End fixes the vertex count. Begin copies line
 * width, stipple, name and projection from the tracked state, so these must be set before it.
 * Recordings and display lists save the mode to return to in the same field.
 */
#include "view/gl/gl_canvas.h"

#include <GL/gl.h>

#include <cmath>
#include <numbers>

namespace view::gl {

namespace {

GLenum CanvasPrimitive(TGLPrimitive kind) {
  switch (kind) {
    case TGLPrimitive::Points:
      return GL_POINTS;
    case TGLPrimitive::Lines:
      return GL_LINES;
    case TGLPrimitive::LineStrip:
      return GL_LINE_STRIP;
    case TGLPrimitive::LineLoop:
      return GL_LINE_LOOP;
    case TGLPrimitive::Triangles:
      return GL_TRIANGLES;
    case TGLPrimitive::TriangleStrip:
      return GL_TRIANGLE_STRIP;
    case TGLPrimitive::TriangleFan:
      return GL_TRIANGLE_FAN;
    case TGLPrimitive::Quads:
      return GL_QUADS;
    case TGLPrimitive::Polygon:
      return GL_POLYGON;
  }
  return GL_POINTS;
}

GLenum CanvasCap(TGLCap cap) {
  switch (cap) {
    case TGLCap::Lighting:
      return GL_LIGHTING;
    case TGLCap::DepthTest:
      return GL_DEPTH_TEST;
    case TGLCap::Blend:
      return GL_BLEND;
    case TGLCap::Texture2D:
      return GL_TEXTURE_2D;
    case TGLCap::CullFace:
      return GL_CULL_FACE;
    case TGLCap::LineStipple:
      return GL_LINE_STIPPLE;
    case TGLCap::PolygonStipple:
      return GL_POLYGON_STIPPLE;
    case TGLCap::PolygonOffsetFill:
      return GL_POLYGON_OFFSET_FILL;
    case TGLCap::TextureGenS:
      return GL_TEXTURE_GEN_S;
    case TGLCap::TextureGenT:
      return GL_TEXTURE_GEN_T;
    case TGLCap::ColorMaterial:
      return GL_COLOR_MATERIAL;
  }
  return GL_LIGHTING;
}

// BeginFrame disables the capabilities listed here. A new one must be added here as well as in
// CanvasCap, or it could stay on in OpenGL after the tracked attributes have been reset.
constexpr TGLCap kCanvasCaps[] = {
    TGLCap::Lighting,    TGLCap::DepthTest,   TGLCap::Blend,          TGLCap::Texture2D,
    TGLCap::CullFace,    TGLCap::LineStipple, TGLCap::PolygonStipple, TGLCap::PolygonOffsetFill,
    TGLCap::TextureGenS, TGLCap::TextureGenT, TGLCap::ColorMaterial};

GLenum CanvasBlend(TGLBlendFactor f) {
  switch (f) {
    case TGLBlendFactor::Zero:
      return GL_ZERO;
    case TGLBlendFactor::One:
      return GL_ONE;
    case TGLBlendFactor::SrcAlpha:
      return GL_SRC_ALPHA;
    case TGLBlendFactor::OneMinusSrcAlpha:
      return GL_ONE_MINUS_SRC_ALPHA;
    case TGLBlendFactor::DstColor:
      return GL_DST_COLOR;
    case TGLBlendFactor::OneMinusDstColor:
      return GL_ONE_MINUS_DST_COLOR;
    case TGLBlendFactor::SrcColor:
      return GL_SRC_COLOR;
    case TGLBlendFactor::OneMinusSrcColor:
      return GL_ONE_MINUS_SRC_COLOR;
  }
  return GL_ONE;
}

GLenum CanvasPolygonMode(TGLPolygonMode m) {
  switch (m) {
    case TGLPolygonMode::Fill:
      return GL_FILL;
    case TGLPolygonMode::Line:
      return GL_LINE;
    case TGLPolygonMode::Point:
      return GL_POINT;
  }
  return GL_FILL;
}

// Translates bit by bit, so the GLAttrib values need not match OpenGL's own; bits not tested here
// are dropped.
GLbitfield CanvasAttribBits(std::uint32_t mask) {
  GLbitfield bits = 0;
  if (mask & GLAttrib::kCurrent) bits |= GL_CURRENT_BIT;
  if (mask & GLAttrib::kEnable) bits |= GL_ENABLE_BIT;
  if (mask & GLAttrib::kColorBuffer) bits |= GL_COLOR_BUFFER_BIT;
  if (mask & GLAttrib::kPolygon) bits |= GL_POLYGON_BIT;
  if (mask & GLAttrib::kLine) bits |= GL_LINE_BIT;
  if (mask & GLAttrib::kPoint) bits |= GL_POINT_BIT;
  return bits;
}

// The enum value is the bit position, so values must stay below 32 to fit the mask.
std::uint32_t CapBit(TGLCap cap) {
  return 1u << static_cast<int>(cap);
}

// Chains are recorded as separate segments, which is why Begin, Vertex, End and IssuedPoints ask
// this.
bool IsLineChain(TGLPrimitive kind) {
  return kind == TGLPrimitive::LineStrip || kind == TGLPrimitive::LineLoop;
}

}  // namespace

// --- matrices ------------------------------------------------------------------------------

TGLMatrix TGLMatrix::Translation(double x, double y, double z) {
  TGLMatrix m;
  m(0, 3) = x;
  m(1, 3) = y;
  m(2, 3) = z;
  return m;
}

TGLMatrix TGLMatrix::Scaling(double x, double y, double z) {
  TGLMatrix m;
  m(0, 0) = x;
  m(1, 1) = y;
  m(2, 2) = z;
  return m;
}

// Builds the axis-angle matrix for a unit axis, so the axis is normalised first; a zero axis has
// no direction and gives the identity. 90 degrees about z makes m(0, 1) = -1 and m(1, 0) = 1,
// which turns (1, 0, 0) into (0, 1, 0).
TGLMatrix TGLMatrix::Rotation(double degrees, double x, double y, double z) {
  TGLMatrix m;
  double len = std::sqrt(x * x + y * y + z * z);
  if (len == 0) return m;
  x /= len;
  y /= len;
  z /= len;
  double a = degrees * std::numbers::pi / 180;
  double c = std::cos(a), s = std::sin(a), t = 1 - c;
  m(0, 0) = x * x * t + c;
  m(0, 1) = x * y * t - z * s;
  m(0, 2) = x * z * t + y * s;
  m(1, 0) = y * x * t + z * s;
  m(1, 1) = y * y * t + c;
  m(1, 2) = y * z * t - x * s;
  m(2, 0) = x * z * t - y * s;
  m(2, 1) = y * z * t + x * s;
  m(2, 2) = z * z * t + c;
  return m;
}

// Maps the box to -1..1 on each axis. With l = 0 and r = 200 the scale is 0.01 and the offset -1,
// so x = 0 goes to -1 and x = 200 to 1. The z scale is negative because the view looks down -z: z
// = -n goes to -1 and z = -f to 1. Opposite bounds must differ, since their differences are
// divisors.
TGLMatrix TGLMatrix::Ortho(double l, double r, double b, double t, double n, double f) {
  TGLMatrix m;
  m(0, 0) = 2 / (r - l);
  m(1, 1) = 2 / (t - b);
  m(2, 2) = -2 / (f - n);
  m(0, 3) = -(r + l) / (r - l);
  m(1, 3) = -(t + b) / (t - b);
  m(2, 3) = -(f + n) / (f - n);
  return m;
}

// In a product the right-hand matrix acts on the point first.
TGLMatrix TGLMatrix::operator*(const TGLMatrix& o) const {
  TGLMatrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += (*this)(i, k) * o(k, j);
      r(i, j) = s;
    }
  return r;
}

// The comparison is exact; a matrix that is off by rounding counts as not identity and only costs
// Vertex the full transform.
bool TGLMatrix::IsIdentity() const {
  return M == TGLMatrix{}.M;
}

std::array<double, 3> TGLMatrix::Apply(double x, double y, double z) const {
  const TGLMatrix& m = *this;
  double w = m(3, 0) * x + m(3, 1) * y + m(3, 2) * z + m(3, 3);
  // Avoids dividing by zero; the coordinates are then returned undivided. Translations, rotations
  // and scalings have w = 1.
  if (w == 0) w = 1;
  return {(m(0, 0) * x + m(0, 1) * y + m(0, 2) * z + m(0, 3)) / w,
          (m(1, 0) * x + m(1, 1) * y + m(1, 2) * z + m(1, 3)) / w,
          (m(2, 0) * x + m(2, 1) * y + m(2, 2) * z + m(2, 3)) / w};
}

// Undoes the segment expansion of line chains. A strip a, b, c is stored as a b, b c and comes
// back as a, b, c. The count is filled in by End, so the primitive must be closed.
std::vector<std::array<float, 3>> TGLRecording::IssuedPoints(int p) const {
  std::vector<std::array<float, 3>> out;
  const TGLRecordedPrimitive& prim = Primitives.at(p);
  if (IsLineChain(prim.Issued)) {
    // Segments a-b, b-c, ...: the first point of each, then the last point.
    for (int i = 0; i + 1 < prim.Count; i += 2) out.push_back(Vertex(prim.First + i));
    if (prim.Count >= 2) out.push_back(Vertex(prim.First + prim.Count - 1));
    // A loop a, b, c is stored as a b, b c, c a, which yields a, b, c, a; the closing point
    // repeats the first and is removed.
    if (prim.Issued == TGLPrimitive::LineLoop && out.size() > 2) out.pop_back();
    return out;
  }
  for (int i = 0; i < prim.Count; ++i) out.push_back(Vertex(prim.First + i));
  return out;
}

// --- canvas --------------------------------------------------------------------------------

TGLCanvas::TGLCanvas() : FModelView{TGLMatrix{}}, FProjection{TGLMatrix{}} {}

// The tracked state is reset even when nothing is issued, so recording starts from the same
// defaults. Stacks are cut back to one identity entry, which also drops pushes left over from an
// earlier frame.
void TGLCanvas::BeginFrame() {
  FModelView.assign(1, TGLMatrix{});
  FProjection.assign(1, TGLMatrix{});
  FAttr = TGLAttributes{};
  FAttrStack.clear();
  FNames.clear();
  FMatrixMode = TGLMatrixMode::ModelView;
  FColorWrites = true;
  FDepthWrites = true;
  if (!Issues()) return;
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Model-view is selected last so that OpenGL agrees with FMatrixMode.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  for (TGLCap cap : kCanvasCaps) glDisable(CanvasCap(cap));
  glColor4f(1, 1, 1, 1);
  glLineWidth(1);
  glPointSize(1);
  glBlendFunc(GL_ONE, GL_ZERO);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// A second call while recording is ignored and the running recording goes on. The identity pushed
// here makes recorded points relative to the start of the recording rather than to the caller's
// matrix. Attributes and names carry over from before.
void TGLCanvas::BeginRecord() {
  if (FMode == TGLMode::Record) return;
  FModeBeforeList = FMode;
  FMode = TGLMode::Record;
  FRec = TGLRecording{};
  FInPrimitive = false;
  FNormalPending = false;
  FModelView.push_back(TGLMatrix{});
}

TGLRecording TGLCanvas::EndRecord() {
  if (FMode != TGLMode::Record) return {};
  // Closes a primitive left open, since its vertex count is set only in End.
  if (FInPrimitive) End();
  if (FModelView.size() > 1) FModelView.pop_back();
  FMode = FModeBeforeList;
  // FRec is a member, so it has to be moved explicitly to avoid copying the arrays.
  return std::move(FRec);
}

// Gives 0 when nothing is issued; NewList, CallList and DeleteList ignore 0, so callers need no
// check of their own.
unsigned TGLCanvas::GenList() {
  return Issues() ? glGenLists(1) : 0;
}

void TGLCanvas::NewList(unsigned id, bool execute) {
  if (!Issues() || id == 0) return;
  glNewList(id, execute ? GL_COMPILE_AND_EXECUTE : GL_COMPILE);
  FModeBeforeList = FMode;
  FMode = TGLMode::Compile;
}

void TGLCanvas::EndList() {
  if (FMode != TGLMode::Compile) return;
  glEndList();
  // A recording made inside a list overwrites the saved mode with Compile. Returning to Draw in
  // that case keeps the canvas from staying in Compile after the list has ended.
  FMode = FModeBeforeList == TGLMode::Compile ? TGLMode::Draw : FModeBeforeList;
}

void TGLCanvas::CallList(unsigned id) {
  if (Issues() && id != 0) glCallList(id);
}

void TGLCanvas::DeleteList(unsigned id) {
  if (Issues() && id != 0) glDeleteLists(id, 1);
}

void TGLCanvas::Begin(TGLPrimitive kind) {
  if (Issues()) {
    glBegin(CanvasPrimitive(kind));
    return;
  }
  // A primitive still open is finished first, otherwise its count would never be set.
  if (FInPrimitive) End();
  FInPrimitive = true;
  FIssued = kind;
  FIssuedVertices = 0;
  TGLRecordedPrimitive prim;
  prim.Issued = kind;
  // Issued keeps the kind asked for, while Kind is what the arrays hold. PrimitiveCount goes by
  // the first and VertexCount by the second, so a strip counts as one LineStrip but its vertices
  // count under Lines.
  prim.Kind = IsLineChain(kind) ? TGLPrimitive::Lines : kind;
  prim.First = FRec.VertexTotal();
  prim.Name = FNames.empty() ? -1 : FNames.back();
  prim.LineWidth = FAttr.LineWidth;
  if (IsEnabled(TGLCap::LineStipple)) {
    prim.LinePattern = FAttr.LinePattern;
    prim.LineFactor = FAttr.LineFactor;
  }
  // A projection is stored only when it differs from the last one stored, so consecutive
  // primitives under the same projection share an index.
  if (FRec.Projections.empty() || FRec.Projections.back().M != Projection().M)
    FRec.Projections.push_back(Projection());
  prim.Projection = static_cast<int>(FRec.Projections.size()) - 1;
  FRec.Primitives.push_back(prim);
  ++FRec.PrimitiveCount[static_cast<int>(kind)];
}

void TGLCanvas::End() {
  if (Issues()) {
    glEnd();
    return;
  }
  if (!FInPrimitive) return;
  TGLRecordedPrimitive& prim = FRec.Primitives.back();
  // For a loop a, b, c the array holds a b, b c at this point; adding c and a gives three segments
  // and six vertices. Two points give a b, b a.
  if (FIssued == TGLPrimitive::LineLoop && FIssuedVertices >= 2) {
    // The closing segment.
    RecordVertex(FPrevVertex[0], FPrevVertex[1], FPrevVertex[2]);
    RecordVertex(FFirstVertex[0], FFirstVertex[1], FFirstVertex[2]);
  } else if (IsLineChain(FIssued) && FIssuedVertices == 1) {
    // A lone point of a strip draws nothing.
    FRec.Vertices.resize(FRec.Vertices.size() - 3);
    FRec.Colors.resize(FRec.Colors.size() - 4);
  }
  prim.Count = FRec.VertexTotal() - prim.First;
  FRec.VertexCount[static_cast<int>(prim.Kind)] += prim.Count;
  FInPrimitive = false;
}

// Positions and colours are appended together, so vertex i starts at 3 * i in one array and 4 * i
// in the other. The colour is the one current at the time of the call.
void TGLCanvas::RecordVertex(double x, double y, double z) {
  FRec.Vertices.insert(FRec.Vertices.end(),
                       {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
  FRec.Colors.insert(FRec.Colors.end(), FAttr.Color.begin(), FAttr.Color.end());
}

void TGLCanvas::Vertex(double x, double y, double z) {
  if (Issues()) {
    glVertex3d(x, y, z);
    return;
  }
  if (!FInPrimitive) return;
  // The model-view matrix is applied now because the recording does not store it.
  auto p = ModelView().IsIdentity() ? std::array<double, 3>{x, y, z} : ModelView().Apply(x, y, z);
  std::array<float, 3> v{static_cast<float>(p[0]), static_cast<float>(p[1]),
                         static_cast<float>(p[2])};
  // From the third point on, the previous point is repeated to start a new segment. This must come
  // before the normal is stored, so that the normal's index is that of the new point and not of
  // the repeated one.
  if (IsLineChain(FIssued) && FIssuedVertices >= 2)
    RecordVertex(FPrevVertex[0], FPrevVertex[1], FPrevVertex[2]);
  if (FNormalPending) {
    FRec.Normals.push_back({FRec.VertexTotal(), FAttr.Normal});
    FNormalPending = false;
  }
  RecordVertex(v[0], v[1], v[2]);
  if (FIssuedVertices == 0) FFirstVertex = v;
  FPrevVertex = v;
  ++FIssuedVertices;
}

// While recording, the normal waits for the next vertex. Several calls in a row leave just the
// last, and later vertices add no entry until Normal is called again.
void TGLCanvas::Normal(double x, double y, double z) {
  FAttr.Normal = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  if (Issues()) {
    glNormal3d(x, y, z);
    return;
  }
  FNormalPending = true;
}

// Texture coordinates are neither tracked nor recorded.
void TGLCanvas::TexCoord(double s, double t) {
  if (Issues()) glTexCoord2d(s, t);
}

void TGLCanvas::Color(double r, double g, double b, double a) {
  FAttr.Color = {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                 static_cast<float>(a)};
  if (Issues()) glColor4d(r, g, b, a);
}

void TGLCanvas::LineWidth(double w) {
  FAttr.LineWidth = static_cast<float>(w);
  if (Issues()) glLineWidth(static_cast<GLfloat>(w));
}

void TGLCanvas::PointSize(double s) {
  FAttr.PointSize = static_cast<float>(s);
  if (Issues()) glPointSize(static_cast<GLfloat>(s));
}

void TGLCanvas::Enable(TGLCap cap) {
  FAttr.Enabled |= CapBit(cap);
  if (Issues()) glEnable(CanvasCap(cap));
}

void TGLCanvas::Disable(TGLCap cap) {
  FAttr.Enabled &= ~CapBit(cap);
  if (Issues()) glDisable(CanvasCap(cap));
}

// Answers from the tracked bits, without asking OpenGL, so it also works while recording.
bool TGLCanvas::IsEnabled(TGLCap cap) const {
  return (FAttr.Enabled & CapBit(cap)) != 0;
}

void TGLCanvas::BlendFunc(TGLBlendFactor source, TGLBlendFactor dest) {
  FAttr.BlendSource = source;
  FAttr.BlendDest = dest;
  if (Issues()) glBlendFunc(CanvasBlend(source), CanvasBlend(dest));
}

// Sets one side only; changing both takes two calls.
void TGLCanvas::PolygonMode(bool front, TGLPolygonMode mode) {
  (front ? FAttr.FrontMode : FAttr.BackMode) = mode;
  if (Issues()) glPolygonMode(front ? GL_FRONT : GL_BACK, CanvasPolygonMode(mode));
}

void TGLCanvas::PushAttrib(std::uint32_t mask) {
  // The whole attribute set is saved; the mask decides at PopAttrib which parts come back.
  FAttrStack.emplace_back(mask, FAttr);
  if (Issues()) glPushAttrib(CanvasAttribBits(mask));
}

void TGLCanvas::PopAttrib() {
  // Returning here also skips glPopAttrib, which would raise a stack underflow error in OpenGL.
  if (FAttrStack.empty()) return;
  // Taken by copy, because the entry is destroyed by the next line.
  auto [mask, saved] = FAttrStack.back();
  FAttrStack.pop_back();
  if (mask & GLAttrib::kCurrent) {
    FAttr.Color = saved.Color;
    FAttr.Normal = saved.Normal;
  }
  if (mask & GLAttrib::kEnable) FAttr.Enabled = saved.Enabled;
  if (mask & GLAttrib::kColorBuffer) {
    FAttr.BlendSource = saved.BlendSource;
    FAttr.BlendDest = saved.BlendDest;
    // As in OpenGL, a group restores its own enable bits and leaves the rest. If blending was off
    // at the push and both blending and lighting were enabled since, popping kColorBuffer alone
    // turns blending off and leaves lighting on.
    FAttr.Enabled =
        (FAttr.Enabled & ~CapBit(TGLCap::Blend)) | (saved.Enabled & CapBit(TGLCap::Blend));
  }
  if (mask & GLAttrib::kPolygon) {
    FAttr.FrontMode = saved.FrontMode;
    FAttr.BackMode = saved.BackMode;
    FAttr.OffsetFactor = saved.OffsetFactor;
    FAttr.OffsetUnits = saved.OffsetUnits;
    std::uint32_t polygonCaps = CapBit(TGLCap::PolygonStipple) | CapBit(TGLCap::PolygonOffsetFill) |
                                CapBit(TGLCap::CullFace);
    FAttr.Enabled = (FAttr.Enabled & ~polygonCaps) | (saved.Enabled & polygonCaps);
  }
  if (mask & GLAttrib::kLine) {
    FAttr.LineWidth = saved.LineWidth;
    FAttr.LinePattern = saved.LinePattern;
    FAttr.LineFactor = saved.LineFactor;
    const std::uint32_t lineCaps = CapBit(TGLCap::LineStipple);
    FAttr.Enabled = (FAttr.Enabled & ~lineCaps) | (saved.Enabled & lineCaps);
  }
  if (mask & GLAttrib::kPoint) FAttr.PointSize = saved.PointSize;
  if (Issues()) glPopAttrib();
}

void TGLCanvas::BindTexture(unsigned id) {
  if (Issues()) glBindTexture(GL_TEXTURE_2D, id);
}

// Returns 0 when nothing is issued, on bad arguments or when no id is made. The pixels must be
// width * height * 4 bytes. The caller owns the id, and its own texture binding is put back by the
// attribute push and pop.
unsigned TGLCanvas::MakeTexture(int width, int height, const std::uint8_t* rgba, bool nearestMin,
                                bool nearestMag) {
  if (!Issues() || width <= 0 || height <= 0 || !rgba) return 0;
  GLuint id = 0;
  glGenTextures(1, &id);
  if (id == 0) return 0;
  glPushAttrib(GL_TEXTURE_BIT);
  glBindTexture(GL_TEXTURE_2D, id);
  // The filter must be set: OpenGL's default minifying filter needs mipmaps, and only level 0 is
  // loaded here.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, nearestMin ? GL_NEAREST : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearestMag ? GL_NEAREST : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // Rows are read without padding. This is client state, which glPopAttrib does not restore, so it
  // stays in force.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glPopAttrib();
  return id;
}

void TGLCanvas::TextureReplace(bool replace) {
  if (Issues()) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, replace ? GL_REPLACE : GL_MODULATE);
}

// The pattern is stored even while the LineStipple capability is off; Begin copies it into a
// primitive only when the capability is on.
void TGLCanvas::LineStipple(int factor, std::uint16_t pattern) {
  FAttr.LinePattern = pattern;
  FAttr.LineFactor = factor;
  if (Issues()) glLineStipple(factor, pattern);
}

void TGLCanvas::PolygonStipple(const TGLPolygonStipple& pattern) {
  // Kept outside FAttr, so PopAttrib does not bring an earlier pattern back.
  FPolygonStipple = pattern;
  if (Issues()) glPolygonStipple(pattern.data());
}

void TGLCanvas::PolygonOffset(float factor, float units) {
  FAttr.OffsetFactor = factor;
  FAttr.OffsetUnits = units;
  if (Issues()) glPolygonOffset(factor, units);
}

void TGLCanvas::ColorMask(bool write) {
  FColorWrites = write;
  const GLboolean w = write ? GL_TRUE : GL_FALSE;
  if (Issues()) glColorMask(w, w, w, w);
}

void TGLCanvas::DepthMask(bool write) {
  FDepthWrites = write;
  if (Issues()) glDepthMask(write ? GL_TRUE : GL_FALSE);
}

// OpenGL transforms the position and spot direction by the model-view matrix current at this call,
// so the camera must be set first. Indices outside 0..7 are ignored; eight lights is the minimum
// OpenGL guarantees.
void TGLCanvas::Light(int index, const std::array<float, 4>& position,
                      const std::array<float, 4>& diffuse, const std::array<float, 4>& ambient,
                      const std::array<float, 3>& spotDirection, float spotCutOff) {
  if (!Issues() || index < 0 || index > 7) return;
  const GLenum light = GL_LIGHT0 + static_cast<GLenum>(index);
  glLightfv(light, GL_POSITION, position.data());
  glLightfv(light, GL_DIFFUSE, diffuse.data());
  glLightfv(light, GL_AMBIENT, ambient.data());
  glLightfv(light, GL_SPOT_DIRECTION, spotDirection.data());
  glLightf(light, GL_SPOT_CUTOFF, spotCutOff);
}

// A light has an effect only while the Lighting capability is enabled too.
void TGLCanvas::EnableLight(int index, bool on) {
  if (!Issues() || index < 0 || index > 7) return;
  const GLenum light = GL_LIGHT0 + static_cast<GLenum>(index);
  if (on)
    glEnable(light);
  else
    glDisable(light);
}

void TGLCanvas::MatrixMode(TGLMatrixMode mode) {
  FMatrixMode = mode;
  if (Issues()) glMatrixMode(mode == TGLMatrixMode::ModelView ? GL_MODELVIEW : GL_PROJECTION);
}

// The matrix calls work on the stack chosen by the last MatrixMode. Neither stack becomes empty:
// both start with one entry, and the pops keep the last, so back() is valid.
std::vector<TGLMatrix>& TGLCanvas::Stack() {
  return FMatrixMode == TGLMatrixMode::ModelView ? FModelView : FProjection;
}

void TGLCanvas::SetTop(const TGLMatrix& m) {
  Stack().back() = m;
}

void TGLCanvas::PushMatrix() {
  Stack().push_back(Stack().back());
  if (Issues()) glPushMatrix();
}

void TGLCanvas::PopMatrix() {
  // The bottom entry stays: an unbalanced pop must not empty the stack.
  if (Stack().size() > 1) Stack().pop_back();
  if (Issues()) glPopMatrix();
}

void TGLCanvas::LoadIdentity() {
  SetTop(TGLMatrix{});
  if (Issues()) glLoadIdentity();
}

void TGLCanvas::LoadMatrix(const TGLMatrix& m) {
  SetTop(m);
  if (Issues()) glLoadMatrixd(m.M.data());
}

// Multiplies on the right as OpenGL does, so the latest transform acts on points first.
// Translate(10, 0, 0) followed by Scale(2, 2, 2) takes (1, 0, 0) to (2, 0, 0) and then to (12, 0,
// 0).
void TGLCanvas::MultMatrix(const TGLMatrix& m) {
  SetTop(Stack().back() * m);
  if (Issues()) glMultMatrixd(m.M.data());
}

void TGLCanvas::Translate(double x, double y, double z) {
  SetTop(Stack().back() * TGLMatrix::Translation(x, y, z));
  if (Issues()) glTranslated(x, y, z);
}

void TGLCanvas::Rotate(double degrees, double x, double y, double z) {
  SetTop(Stack().back() * TGLMatrix::Rotation(degrees, x, y, z));
  if (Issues()) glRotated(degrees, x, y, z);
}

void TGLCanvas::Scale(double x, double y, double z) {
  SetTop(Stack().back() * TGLMatrix::Scaling(x, y, z));
  if (Issues()) glScaled(x, y, z);
}

// Multiplies onto the current matrix rather than replacing it, so a fresh projection needs
// LoadIdentity first.
void TGLCanvas::Ortho(double left, double right, double bottom, double top, double zNear,
                      double zFar) {
  SetTop(Stack().back() * TGLMatrix::Ortho(left, right, bottom, top, zNear, zFar));
  if (Issues()) glOrtho(left, right, bottom, top, zNear, zFar);
}

void TGLCanvas::InitNames() {
  FNames.clear();
  if (Issues()) glInitNames();
}

// The top name is copied into each primitive that Begin records, so it must be set before Begin;
// with no name the primitive gets -1.
void TGLCanvas::PushName(int name) {
  FNames.push_back(name);
  if (Issues()) glPushName(static_cast<GLuint>(name));
}

void TGLCanvas::PopName() {
  if (FNames.empty()) return;
  FNames.pop_back();
  if (Issues()) glPopName();
}

void TGLCanvas::LoadName(int name) {
  // glLoadName is an error on an empty stack, so the first name is pushed instead.
  if (FNames.empty()) {
    FNames.push_back(name);
    if (Issues()) glPushName(static_cast<GLuint>(name));
    return;
  }
  FNames.back() = name;
  if (Issues()) glLoadName(static_cast<GLuint>(name));
}

}  // namespace view::gl
