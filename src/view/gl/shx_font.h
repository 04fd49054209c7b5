#pragma once

// Reader of SHX shape font files and interpreter of their shape bytes: one character code
// becomes a list of vertices (a point with a pen flag and an arc bulge) in font units.
//
// The files are outside input: every count, offset and byte count is checked against the
// file; a sub-shape chain deeper than kSHXMaxSubShapeDepth or naming a shape already being
// drawn ends the glyph as not found; a glyph that would take more than kSHXMaxGlyphSteps
// commands or kSHXMaxGlyphVertices vertices is not found either; a fifth push of the pen
// location and a pop of the empty stack are ignored.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace view::gl {

inline constexpr int kSHXMaxSubShapeDepth = 8;
inline constexpr int kSHXMaxGlyphSteps = 200000;
inline constexpr std::size_t kSHXMaxGlyphVertices = 100000;
inline constexpr std::size_t kSHXMaxFileSize = 32u << 20;

struct TsgSHXVertex {
  double X = 0;
  double Y = 0;
  double Bulge = 0;  // tan of a quarter of the included angle of the arc ending here
  bool PenDown = false;
};
using TsgSHXVertices = std::vector<TsgSHXVertex>;

struct TsgSHXRecord {
  std::uint16_t ShapeNumber = 0;
  std::uint16_t ByteCount = 0;
  std::string Name;
  std::uint32_t FileOffset = 0;
  std::uint32_t FirstCodeOffset = 0;
};

class TsgSHXFont {
 public:
  explicit TsgSHXFont(std::string fileName = {}) : FFileName(std::move(fileName)) {}

  // Reads FileName; false when it is missing, too large or not a font.
  bool LoadFont();
  // Reads a font from its bytes (FileName only names it).
  bool LoadFromBytes(std::string bytes);

  // Appends the vertices of the shape and moves x, y to the pen's end; scale is the shared
  // scale factor. False when the shape does not exist or cannot be drawn.
  bool BuildGlyph(unsigned shapeNumber, double& x, double& y, TsgSHXVertices& vertices,
                  bool vertical, double& scale);
  // The glyph at (x, y) with scale 1, with an under- or overline.
  bool DrawGlyph(unsigned code, bool vertical, double& x, double& y, TsgSHXVertices& vertices,
                 bool overline, bool underline);
  // The glyph drawn at the origin, its vertices and end scaled by factor and moved to (x, y).
  bool DrawGlyphScaled(unsigned code, bool vertical, double& x, double& y, TsgSHXVertices& vertices,
                       bool overline, bool underline, double factor);

  bool IsLeadByte(std::uint8_t b) const;
  bool IsLeadChar(std::uint16_t c) const { return IsLeadByte(static_cast<std::uint8_t>(c >> 8)); }

  int Above() const { return FAbove; }
  int Below() const { return FBelow; }
  std::uint16_t ShapeCount() const { return static_cast<std::uint16_t>(FRecords.size()); }
  const std::string& FileName() const { return FFileName; }
  std::uint8_t FontKind() const { return FFontKind; }
  bool Loaded() const { return FLoaded; }
  bool IsExtended() const { return FIsExtended; }
  std::uint8_t Modes() const { return FModes; }
  std::uint8_t ExtHeight() const { return FExtHeight; }
  std::uint8_t ExtWidth() const { return FExtWidth; }
  const std::vector<TsgSHXRecord>& Records() const { return FRecords; }
  // Index of the record of a shape; -1 when absent (shape 0 is never found).
  int FindRecord(unsigned shapeNumber) const;

 private:
  struct TInterpretState;
  bool LoadShapes();
  bool LoadBigFont();
  bool LoadUniFont();
  // The shape bytes of a record (after its name); false when they lie outside the file.
  bool ShapeBytes(int index, std::string_view& bytes);
  void ReadFontInfo(const TsgSHXRecord& record, bool bigFont);
  bool Interpret(int index, double& x, double& y, TsgSHXVertices& out, bool vertical, double& scale,
                 TInterpretState& st, bool extended, bool startsPenUp);
  bool Glyph(unsigned code, double& x, double& y, TsgSHXVertices& out, bool vertical,
             double& scale);

  std::string FFileName;
  std::string FData;
  int FAbove = 0;
  int FBelow = 0;
  std::uint8_t FFontKind = 0;
  bool FLoaded = false;
  std::uint8_t FModes = 0;
  std::uint8_t FUniType = 0;
  std::uint8_t FUniEncoding = 0;
  std::vector<TsgSHXRecord> FRecords;
  bool FIsExtended = false;
  std::uint8_t FExtHeight = 0;
  std::uint8_t FExtWidth = 0;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> FEscapeRanges;
  // Character code 1..255 -> record index; -1 = no shape.
  std::array<int, 256> FCharMap{};
};

struct TsgSHXTextMetrics {
  double Advance = 0;
  double Above = 0;
  double Below = 0;
  double Ascent = 0;
  double Descent = 0;
};

class TsgSHXFontList {
 public:
  // searchPath: folders separated by ";" (only existing ones are kept).
  TsgSHXFontList(std::string_view searchPath, std::string_view defaultFontName);

  // The font, loaded on first use (file names match without regard to case); nullptr when
  // it cannot be loaded.
  TsgSHXFont* GetFont(std::string_view name);
  // Appends the vertices of a byte text (GBK for double-byte characters).
  TsgSHXTextMetrics GetTextPolyline(std::string_view fontName, std::string_view bigFontName,
                                    std::string_view text, TsgSHXVertices& vertices, bool vertical);

  const std::vector<std::string>& SearchPaths() const { return FSearchPaths; }
  const std::string& DefaultFontFile() const { return FDefaultFontFile; }

 private:
  std::string FindFile(std::string_view name) const;

  std::string FDefaultFontName;
  std::string FDefaultFontFile;
  std::map<std::string, std::unique_ptr<TsgSHXFont>> FFonts;
  std::vector<std::string> FSearchPaths;
};

}  // namespace view::gl
