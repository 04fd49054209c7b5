#pragma once

// The one way the model views reach OpenGL. A canvas draws immediately, compiles into a
// display list, or records: recording draws nothing and keeps the vertices (transformed by
// the model-view matrix current at each vertex), normals, colours, pick names and the counts
// per primitive kind, so drawing code can be checked without a display and vertices can be
// captured for grouped rendering.
//
// The canvas keeps its own matrix and attribute stacks in every mode (and mirrors them to
// OpenGL when it draws or compiles), so code that reads the model-view matrix sees the same
// value whether it draws or records. Only this canvas may change OpenGL's matrices while it
// is in use: a frame starts with BeginFrame, which loads identities on both sides.
//
// Capture rules (BeginRecord/EndRecord): starting saves the model-view matrix and loads the
// identity, ending restores it; a line strip or loop is kept as separate segments (from its
// third vertex on, each vertex is preceded by a copy of the one before it; a loop adds the
// closing segment); a normal set before a vertex is kept once, with that vertex.

#include <array>
#include <cstdint>
#include <vector>

namespace view::gl {

// Column-major 4 x 4 matrix, as OpenGL keeps it.
struct TGLMatrix {
  std::array<double, 16> M{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  static TGLMatrix Identity() { return {}; }
  static TGLMatrix Translation(double x, double y, double z);
  static TGLMatrix Scaling(double x, double y, double z);
  // Right-handed rotation by angle (degrees, as glRotate) about the axis (x, y, z).
  static TGLMatrix Rotation(double degrees, double x, double y, double z);
  static TGLMatrix Ortho(double left, double right, double bottom, double top, double zNear,
                         double zFar);

  double operator()(int row, int col) const { return M[col * 4 + row]; }
  double& operator()(int row, int col) { return M[col * 4 + row]; }
  TGLMatrix operator*(const TGLMatrix& o) const;
  bool IsIdentity() const;
  // The point (x, y, z, 1) transformed, divided by w.
  std::array<double, 3> Apply(double x, double y, double z) const;
};

enum class TGLMode { Draw, Compile, Record };

enum class TGLPrimitive {
  Points,
  Lines,
  LineStrip,
  LineLoop,
  Triangles,
  TriangleStrip,
  TriangleFan,
  Quads,
  Polygon
};
inline constexpr int kGLPrimitiveKinds = 9;

enum class TGLCap {
  Lighting,
  DepthTest,
  Blend,
  Texture2D,
  CullFace,
  LineStipple,
  PolygonStipple,
  PolygonOffsetFill,
  TextureGenS,
  TextureGenT,
  ColorMaterial  // lit faces take the current colour as their ambient and diffuse colour
};

enum class TGLMatrixMode { ModelView, Projection };

enum class TGLBlendFactor {
  Zero,
  One,
  SrcAlpha,
  OneMinusSrcAlpha,
  DstColor,
  OneMinusDstColor,
  SrcColor,
  OneMinusSrcColor
};

enum class TGLPolygonMode { Fill, Line, Point };

// Attribute groups of PushAttrib (one bit each).
namespace GLAttrib {
inline constexpr std::uint32_t kCurrent = 0x01;      // colour, normal, texture coordinate
inline constexpr std::uint32_t kEnable = 0x02;       // every enable flag
inline constexpr std::uint32_t kColorBuffer = 0x04;  // blending and its factors
inline constexpr std::uint32_t kPolygon = 0x08;      // polygon mode, offset
inline constexpr std::uint32_t kLine = 0x10;         // line width
inline constexpr std::uint32_t kPoint = 0x20;        // point size
inline constexpr std::uint32_t kAll = 0x3F;
}  // namespace GLAttrib

// The state the canvas keeps of OpenGL's attributes.
struct TGLAttributes {
  std::array<float, 4> Color{1, 1, 1, 1};
  std::array<float, 3> Normal{0, 0, 1};
  float LineWidth = 1;
  // The dash pattern of stippled lines and its repeat factor (kept with kLine, as OpenGL does).
  std::uint16_t LinePattern = 0xFFFF;
  int LineFactor = 1;
  float PointSize = 1;
  std::uint32_t Enabled = 0;  // bit per TGLCap
  TGLBlendFactor BlendSource = TGLBlendFactor::One;
  TGLBlendFactor BlendDest = TGLBlendFactor::Zero;
  TGLPolygonMode FrontMode = TGLPolygonMode::Fill;
  TGLPolygonMode BackMode = TGLPolygonMode::Fill;
  float OffsetFactor = 0;
  float OffsetUnits = 0;
};

struct TGLRecordedPrimitive {
  TGLPrimitive Kind = TGLPrimitive::Points;    // as stored: strips and loops become Lines
  TGLPrimitive Issued = TGLPrimitive::Points;  // as the drawing code began it
  int First = 0;                               // first vertex (index of a vertex, not a float)
  int Count = 0;                               // vertices stored
  int Name = -1;                               // pick name on top of the stack; -1 for none
  float LineWidth = 1;
  // The dash pattern in effect: 0xFFFF and factor 1 while stippling is off.
  std::uint16_t LinePattern = 0xFFFF;
  int LineFactor = 1;
  int Projection = 0;  // index into TGLRecording::Projections: the projection it was drawn under
};

struct TGLRecordedNormal {
  int Vertex = 0;  // the vertex it came with
  std::array<float, 3> N{};
};

struct TGLRecording {
  std::vector<float> Vertices;  // x, y, z per vertex
  std::vector<float> Colors;    // r, g, b, a per vertex
  std::vector<TGLRecordedNormal> Normals;
  std::vector<TGLRecordedPrimitive> Primitives;
  std::array<int, kGLPrimitiveKinds> PrimitiveCount{};  // per issued kind
  std::array<int, kGLPrimitiveKinds> VertexCount{};     // vertices stored per stored kind
  // The projection matrices current when primitives began (objects drawn in window pixels
  // load their own), so a recorded render can be brought to the window for picking.
  std::vector<TGLMatrix> Projections;

  int VertexTotal() const { return static_cast<int>(Vertices.size() / 3); }
  std::array<float, 3> Vertex(int i) const {
    return {Vertices[3 * i], Vertices[3 * i + 1], Vertices[3 * i + 2]};
  }
  // The points of primitive p as the drawing code issued them (segments of a strip joined
  // again).
  std::vector<std::array<float, 3>> IssuedPoints(int p) const;
};

class TGLCanvas {
 public:
  TGLCanvas();

  TGLMode Mode() const { return FMode; }

  // Identity matrices and default attributes, here and (when drawing) in OpenGL.
  void BeginFrame();

  // Recording; nests are not allowed (a second BeginRecord is ignored).
  void BeginRecord();
  TGLRecording EndRecord();
  bool Recording() const { return FMode == TGLMode::Record; }

  // Display lists (OpenGL only; nothing happens while recording).
  unsigned GenList();
  void NewList(unsigned id, bool execute);
  void EndList();
  void CallList(unsigned id);
  void DeleteList(unsigned id);

  void Begin(TGLPrimitive kind);
  void End();
  void Vertex(double x, double y, double z = 0);
  void Normal(double x, double y, double z);
  void TexCoord(double s, double t);
  void Color(double r, double g, double b, double a = 1);
  const std::array<float, 4>& CurrentColor() const { return FAttr.Color; }

  void LineWidth(double w);
  void PointSize(double s);
  void Enable(TGLCap cap);
  void Disable(TGLCap cap);
  bool IsEnabled(TGLCap cap) const;
  void BlendFunc(TGLBlendFactor source, TGLBlendFactor dest);
  void PolygonMode(bool front, TGLPolygonMode mode);
  const TGLAttributes& Attributes() const { return FAttr; }
  void PushAttrib(std::uint32_t mask);
  void PopAttrib();
  int AttribDepth() const { return static_cast<int>(FAttrStack.size()); }

  void BindTexture(unsigned id);
  // A 2D texture of width x height pixels of four bytes (red, green, blue, alpha), nearest or
  // linear filtered; 0 while recording. The texture belongs to the current context.
  unsigned MakeTexture(int width, int height, const std::uint8_t* rgba, bool nearestMin,
                       bool nearestMag);
  // Whether a texture replaces the colour of what it covers (else it is modulated by it).
  void TextureReplace(bool replace);
  // The dash pattern of stippled lines (takes effect while LineStipple is enabled).
  void LineStipple(int factor, std::uint16_t pattern);
  // The 32 x 32 pattern of stippled polygons (rows bottom up, four bytes each, the high bit
  // first; takes effect while PolygonStipple is enabled). Kept until set again: no attribute
  // group of the canvas restores it.
  using TGLPolygonStipple = std::array<std::uint8_t, 128>;
  void PolygonStipple(const TGLPolygonStipple& pattern);
  const TGLPolygonStipple& CurrentPolygonStipple() const { return FPolygonStipple; }
  // Depth offset of filled polygons (while PolygonOffsetFill is enabled); kept with kPolygon.
  void PolygonOffset(float factor, float units);
  // Whether drawing writes colours and depths; taken back by the caller, not by PopAttrib.
  void ColorMask(bool write);
  void DepthMask(bool write);
  bool ColorWrites() const { return FColorWrites; }
  bool DepthWrites() const { return FDepthWrites; }
  // Light i (0 to 7): position in eye space (w 0 for a direction), colours, and for a spot
  // its direction and cut-off in degrees (180 for an omni light). Nothing while recording.
  void Light(int index, const std::array<float, 4>& position, const std::array<float, 4>& diffuse,
             const std::array<float, 4>& ambient, const std::array<float, 3>& spotDirection,
             float spotCutOff);
  void EnableLight(int index, bool on);

  void MatrixMode(TGLMatrixMode mode);
  TGLMatrixMode CurrentMatrixMode() const { return FMatrixMode; }
  void PushMatrix();
  void PopMatrix();
  void LoadIdentity();
  void LoadMatrix(const TGLMatrix& m);
  void MultMatrix(const TGLMatrix& m);
  void Translate(double x, double y, double z);
  void Rotate(double degrees, double x, double y, double z);
  void Scale(double x, double y, double z);
  void Ortho(double left, double right, double bottom, double top, double zNear, double zFar);
  const TGLMatrix& ModelView() const { return FModelView.back(); }
  const TGLMatrix& Projection() const { return FProjection.back(); }
  int ModelViewDepth() const { return static_cast<int>(FModelView.size()); }
  int ProjectionDepth() const { return static_cast<int>(FProjection.size()); }

  void InitNames();
  void PushName(int name);
  void PopName();
  void LoadName(int name);

 private:
  bool Issues() const { return FMode != TGLMode::Record; }
  std::vector<TGLMatrix>& Stack();
  void SetTop(const TGLMatrix& m);
  void RecordVertex(double x, double y, double z);

  TGLMode FMode = TGLMode::Draw;
  TGLMode FModeBeforeList = TGLMode::Draw;
  TGLMatrixMode FMatrixMode = TGLMatrixMode::ModelView;
  std::vector<TGLMatrix> FModelView;
  std::vector<TGLMatrix> FProjection;
  TGLAttributes FAttr;
  std::vector<std::pair<std::uint32_t, TGLAttributes>> FAttrStack;
  TGLPolygonStipple FPolygonStipple{};
  bool FColorWrites = true;
  bool FDepthWrites = true;
  std::vector<int> FNames;

  // Recording.
  TGLRecording FRec;
  bool FInPrimitive = false;
  TGLPrimitive FIssued = TGLPrimitive::Points;
  int FIssuedVertices = 0;
  std::array<float, 3> FPrevVertex{};
  std::array<float, 3> FFirstVertex{};
  bool FNormalPending = false;
};

}  // namespace view::gl
