#pragma once

// The text engine of the model views: every text they draw (axis labels, size marks, element
// names, drawing texts) goes through it. A text is drawn either as single-line vector text
// from the shape fonts (when the option "UseSingleLineFont" is on and both font files were
// found at start) or as filled text by the outside font engine, an interface the window
// library implements; without one no filled text is drawn.
//
// The shape fonts are looked for in the configured folders in order: the first folder that
// holds both the normal and the big font wins. The character cache keeps the segments of every
// character drawn once, for the whole run.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "geom/solid_point.h"
#include "view/gl/gl_canvas.h"

namespace view::gl {

class TsgSHXFontList;

// The outside font engine: filled text of any script.
class ITrueTypeFontEngine {
 public:
  virtual ~ITrueTypeFontEngine() = default;
  // Prepares the font (a family name chosen by the text engine) at the pixel size the glyphs
  // are rendered at.
  virtual bool InitFont(const std::string& fontName, int pixelSize) = 0;
  // Draws the text (UTF-8) at the origin of the current model-view, baseline on y = 0, its
  // height set by size (model units).
  virtual void RenderString(TGLCanvas& canvas, const std::string& text, int size) = 0;
  // Releases everything InitFont and RenderString made.
  virtual void FreeFonts() = 0;
};

struct TSHXFontSettings {
  std::vector<std::string> Folders;
  std::string NormalFont = "txt.shx";
  std::string BigFont = "gbcbig.shx";
};

struct TCharInfo {
  bool Built = false;
  // x1, y1, x2, y2 per segment.
  std::vector<std::array<double, 4>> Segments;
  double Width = 0;
};

inline constexpr int kTrueTypePixelSize = 52;
inline constexpr char kTrueTypeFontFamily[] = "Noto Sans CJK SC";

class TSHXFontEngine {
 public:
  explicit TSHXFontEngine(TSHXFontSettings settings);
  ~TSHXFontEngine();

  bool SHXAvailable() const { return FSHXAvailable; }
  // The folder both fonts were found in; empty when none.
  const std::string& FontFolder() const { return FFontFolder; }

  void SetTrueTypeEngine(std::shared_ptr<ITrueTypeFontEngine> engine);
  const std::shared_ptr<ITrueTypeFontEngine>& TrueTypeEngine() const { return FTrueType; }
  bool FontEngineReady() const { return FFontEngineReady; }

  // Whether single-line text is wanted; by default the option of the system settings.
  std::function<bool()> UseSingleLineFont;
  // Font3DSize and Font2DSize; by default from the system settings' table "Options".
  std::function<std::pair<int, int>()> ReadFontSizes;

  int Font3DSize() const { return FFont3DSize; }
  int Font2DSize() const { return FFont2DSize; }
  std::array<float, 4> DefaultTextColor{1, 1, 1, 1};

  // Angles in radians; colours are Windows colours (red in the low byte).
  void DrawText(TGLCanvas& canvas, std::string_view text, int size, bool centered, double x,
                double y, double angle);
  void DrawTextAt(TGLCanvas& canvas, std::string_view text, const geom::THVNPoint3d& position,
                  int size, int alpha, std::uint32_t color, double angle);
  void DrawAlignedText(TGLCanvas& canvas, std::string_view text, const geom::THVNPoint3d& basePoint,
                       int alpha, std::uint8_t vAlign, std::uint8_t hAlign, double height,
                       double width, std::uint32_t color, double angle);
  void DrawString(TGLCanvas& canvas, std::string_view text, int size);
  // Releases the outside engine when it was initialised; the next text initialises it again.
  void FreeTrueTypeFonts();

  static geom::THVNPoint3d GetAlignedOrigin(const geom::THVNPoint3d& basePoint, double angle,
                                            double width, double height, std::uint8_t vAlign,
                                            std::uint8_t hAlign);
  // The segments of a character (a code point), built on first use.
  const TCharInfo& CharInfo(char32_t code);

 private:
  void InitTrueTypeFont();
  void DrawSHXString(TGLCanvas& canvas, std::string_view text, int size);

  TSHXFontSettings FSettings;
  std::unique_ptr<TsgSHXFontList> FFontList;
  std::string FFontFolder;
  bool FSHXAvailable = false;
  std::unordered_map<char32_t, TCharInfo> FCache;
  std::shared_ptr<ITrueTypeFontEngine> FTrueType;
  bool FFontEngineReady = false;
  int FFont3DSize = 0;
  int FFont2DSize = 0;
};

namespace SHXFontEngine {

// The settings' folder list and file names (key "ShapeFonts" of the program's settings:
// "Folders" separated by ";", "NormalFont", "BigFont"), defaultFolder when none is set.
TSHXFontSettings ReadFontSettings(const std::string& defaultFolder);
// Where the program's engine looks for its fonts; takes effect when the engine is next made.
void InstallFontSettings(TSHXFontSettings settings);
// The outside font engine of the program's text engine (kept when the engine is remade).
void InstallTrueTypeEngine(std::shared_ptr<ITrueTypeFontEngine> engine);
// The program's text engine, made on first use.
TSHXFontEngine& Instance();
// Drops the program's engine (the next Instance makes it again).
void ResetInstance();
void FreeTrueTypeFonts();

}  // namespace SHXFontEngine

}  // namespace view::gl
