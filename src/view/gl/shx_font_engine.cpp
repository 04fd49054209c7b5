/*
 * Draws text on an OpenGL canvas, either as single-line strokes taken from SHX fonts or through a
 * pluggable TrueType engine. The drawing entry points first initialise the TrueType side and font
 * sizes, then set up the matrix, and DrawString picks the path from the folder search and the
 * single-line option. On the stroke path UTF-8 text becomes code points, then GBK bytes, then line
 * segments cached per character, so arcs are worked out once. The namespace functions at the end
 * hold one shared engine, created on first use from installed or registry settings, behind a
 * mutex.
 */
#include "view/gl/shx_font_engine.h"

#include <cmath>
#include <filesystem>
#include <mutex>
#include <numbers>

#include "base/encoding.h"
#include "base/exception.h"
#include "base/file_utils.h"
#include "base/registry.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/app_info.h"
#include "framework/sys_model_manager.h"
#include "model/core/model_options.h"
#include "view/gl/gl_draw_func_lib.h"
#include "view/gl/shx_font.h"

namespace view::gl {

namespace {

// Angles arrive in radians, while the canvas rotates in degrees as OpenGL does.
constexpr double kTextEngineDegrees = 180 / std::numbers::pi;
// Arcs of a glyph become this many segments.
constexpr int kGlyphArcSteps = 43;
// Font units to drawing units at size 80.
constexpr double kGlyphUnit = 13;

// The folder (with a trailing '/') holding both font files, matched without regard to case.
bool TextEngineFolderHolds(const std::string& folder, const std::string& name) {
  // With the error code, a folder that can't be opened yields an empty range, so the answer is
  // false instead of an exception.
  std::error_code ec;
  std::string upper = base::UpperCase(name);
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (base::UpperCase(entry.path().filename().string()) == upper) return true;
  return false;
}

// One character as the bytes the fonts are indexed by: GBK, '?' where GBK has none.
std::string TextEngineCharBytes(char32_t code) {
  // UTF-8 is built by hand as input for the GBK conversion: U+4E2D becomes E4 B8 AD. Code points
  // from 0x10000 up give '?' without a conversion, and so does a result that is empty or longer
  // than two bytes.
  std::string utf8;
  if (code < 0x80) {
    utf8 = static_cast<char>(code);
  } else if (code < 0x800) {
    utf8 = {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
  } else if (code < 0x10000) {
    utf8 = {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
            static_cast<char>(0x80 | (code & 0x3F))};
  } else {
    return "?";
  }
  std::string gbk = base::Utf8ToGbk(utf8);
  return gbk.size() <= 2 && !gbk.empty() ? gbk : std::string("?");
}

// Code points of a UTF-8 text; a malformed byte counts as '?'.
std::vector<char32_t> TextEngineCodePoints(std::string_view text) {
  std::vector<char32_t> out;
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many continuation bytes follow, and -1 marks a byte that can't start
    // a sequence. C3 A9 has extra 1: the mask 0x1F leaves 3, and (3 << 6) | 0x29 gives 0xE9.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    char32_t cp = extra <= 0 ? c : c & (0x3F >> extra);
    // A sequence cut off by the end of the text fails here, before the loop could read past it.
    bool ok = extra >= 0 && i + extra < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      auto n = static_cast<unsigned char>(text[i + k]);
      ok = (n & 0xC0) == 0x80;
      cp = (cp << 6) | (n & 0x3F);
    }
    out.push_back(ok ? cp : U'?');
    // After a malformed sequence only one byte is skipped, so decoding picks up again at the very
    // next byte and a valid character there isn't lost.
    i += ok ? extra + 1 : 1;
  }
  return out;
}

// Returns the 3D size first, then the 2D size, the order InitTrueTypeFont unpacks them in. A
// missing model, table, row or field, a null value or a base::Exception gives 0.
std::pair<int, int> TextEngineSizesFromSettings() {
  try {
    auto model = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
    auto table = model ? model->FindTable("Options") : nullptr;
    if (!table || table->Count() == 0) return {0, 0};
    auto row = table->Item(0);
    auto read = [&](std::string_view field) {
      return table->HasField(field) && !row->IsNull(field) ? row->GetAsInteger(field) : 0;
    };
    return {read("Font3DSize"), read("Font2DSize")};
  } catch (const base::Exception&) {
    return {0, 0};
  }
}

bool TextEngineSingleLineFromSettings() {
  auto options = mxt::MXTOptions::GetOptions().GetOtherOptions();
  return options && options->GetUseSingleLineFont();
}

}  // namespace

// The two settings readers are installed as replaceable callbacks. Folders are tried in order and
// the first one holding both fonts wins; if none does, no font list is made and DrawString takes
// the TrueType path.
TSHXFontEngine::TSHXFontEngine(TSHXFontSettings settings)
    : UseSingleLineFont(&TextEngineSingleLineFromSettings),
      ReadFontSizes(&TextEngineSizesFromSettings),
      FSettings(std::move(settings)) {
  for (std::string folder : FSettings.Folders) {
    folder = base::Trim(folder);
    if (folder.empty()) continue;
    if (folder.back() != '/') folder += '/';
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) continue;
    if (TextEngineFolderHolds(folder, FSettings.NormalFont) &&
        TextEngineFolderHolds(folder, FSettings.BigFont)) {
      FFontFolder = folder;
      break;
    }
  }
  if (!FFontFolder.empty()) {
    FFontList = std::make_unique<TsgSHXFontList>(FFontFolder, FSettings.NormalFont);
    FSHXAvailable = true;
  }
}

TSHXFontEngine::~TSHXFontEngine() {
  FreeTrueTypeFonts();
}

// The old engine's fonts are freed before the pointer is replaced. That also clears the ready
// flag, so the next InitTrueTypeFont initialises the new engine.
void TSHXFontEngine::SetTrueTypeEngine(std::shared_ptr<ITrueTypeFontEngine> engine) {
  FreeTrueTypeFonts();
  FTrueType = std::move(engine);
}

// The flag makes a repeated call harmless, and clearing it lets the next drawing call set the
// fonts up again.
void TSHXFontEngine::FreeTrueTypeFonts() {
  if (!FFontEngineReady) return;
  FFontEngineReady = false;
  if (FTrueType) FTrueType->FreeFonts();
}

void TSHXFontEngine::InitTrueTypeFont() {
  if (FFontEngineReady) return;
  // Sizes are read before the engine check because DrawTextAt needs FFont3DSize even when no
  // TrueType engine is set.
  std::tie(FFont3DSize, FFont2DSize) = ReadFontSizes ? ReadFontSizes() : std::pair{0, 0};
  // Without an outside engine there is nothing to initialise (and no filled text).
  if (!FTrueType) return;
  FTrueType->InitFont(kTrueTypeFontFamily, kTrueTypePixelSize);
  FFontEngineReady = true;
}

// Without a font list the entry stays unbuilt and empty. Otherwise Built is set even when no
// vertices came back, so a character without a shape isn't looked up again.
const TCharInfo& TSHXFontEngine::CharInfo(char32_t code) {
  TCharInfo& info = FCache[code];
  if (info.Built || !FFontList) return info;
  TsgSHXVertices vertices;
  FFontList->GetTextPolyline(FSettings.NormalFont, FSettings.BigFont, TextEngineCharBytes(code),
                             vertices, false);
  // The extent starts at the origin and grows with drawn strokes, not with pen-up moves. A
  // character without strokes therefore has width 0.
  double minX = 0, maxX = 0;
  auto extend = [&](double x) {
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
  };
  if (!vertices.empty()) {
    // The first vertex just sets the starting point; strokes begin with the second.
    double cx = vertices[0].X * kGlyphUnit, cy = vertices[0].Y * kGlyphUnit;
    for (std::size_t i = 1; i < vertices.size(); ++i) {
      const TsgSHXVertex& v = vertices[i];
      double nx = v.X * kGlyphUnit, ny = v.Y * kGlyphUnit;
      if (!v.PenDown) {
        cx = nx;
        cy = ny;
        continue;
      }
      if (v.Bulge == 0) {
        info.Segments.push_back({cx, cy, nx, ny});
        extend(nx);
        extend(cx);
      } else {
        // The arc from the previous vertex to this one, worked out in font units.
        const TsgSHXVertex& p = vertices[i - 1];
        // The bulge is the tangent of a quarter of the arc's angle, so k is the cotangent of half
        // of it and places the centre off the chord's midpoint. From (0,0) to (2,0) with bulge 1,
        // k is 0 and the centre is (1,0), a half circle. With bulge 0.4142, k is 1 and the centre
        // is (1,1), a quarter circle. Bulge 0 must not get here, as k divides by it.
        double k = (1 / v.Bulge - v.Bulge) / 2;
        double ox = (p.X + v.X - (v.Y - p.Y) * k) / 2;
        double oy = (p.Y + v.Y + (v.X - p.X) * k) / 2;
        // The step keeps the sign of the bulge: positive turns counter-clockwise, negative
        // clockwise.
        double step = 4 * std::atan(v.Bulge) / kGlyphArcSteps;
        double c = std::cos(step), s = std::sin(step);
        double px = p.X, py = p.Y;
        double sx = cx, sy = cy;
        for (int n = 0; n < kGlyphArcSteps; ++n) {
          double rx = px - ox, ry = py - oy;
          px = ox + rx * c - ry * s;
          py = oy + rx * s + ry * c;
          info.Segments.push_back({sx, sy, px * kGlyphUnit, py * kGlyphUnit});
          sx = px * kGlyphUnit;
          sy = py * kGlyphUnit;
          extend(sx);
        }
      }
      // The pen goes to the exact vertex, not the last rotated point, so rounding from the arc
      // steps doesn't carry into the next stroke.
      cx = nx;
      cy = ny;
    }
  }
  info.Width = maxX - minX;
  info.Built = true;
  return info;
}

// Size 80 is scale 1, with a gap of 20 units before the first character and after each one. At
// size 40 the pen starts at 10, and a character 60 wide moves it on by 0.5 * (60 + 20) = 40.
void TSHXFontEngine::DrawSHXString(TGLCanvas& canvas, std::string_view text, int size) {
  double s = size / 80.0;
  double penX = 20 * s;
  canvas.LineWidth(1);
  for (char32_t code : TextEngineCodePoints(text)) {
    const TCharInfo& info = CharInfo(code);
    if (!info.Segments.empty()) {
      canvas.Begin(TGLPrimitive::Lines);
      for (const auto& seg : info.Segments) {
        canvas.Vertex(penX + s * seg[0], s * seg[1], 0);
        canvas.Vertex(penX + s * seg[2], s * seg[3], 0);
      }
      canvas.End();
    }
    penX += s * (info.Width + 20);
  }
}

// Leaves texturing and lighting as the chosen path needs them and doesn't restore them; DrawTextAt
// and DrawAlignedText wrap the call in PushAttrib for that reason.
void TSHXFontEngine::DrawString(TGLCanvas& canvas, std::string_view text, int size) {
  if (FSHXAvailable && UseSingleLineFont && UseSingleLineFont()) {
    if (canvas.IsEnabled(TGLCap::Texture2D)) canvas.Disable(TGLCap::Texture2D);
    if (canvas.IsEnabled(TGLCap::Lighting)) canvas.Disable(TGLCap::Lighting);
    DrawSHXString(canvas, text, size);
    return;
  }
  canvas.Enable(TGLCap::Texture2D);
  canvas.Disable(TGLCap::Lighting);
  if (FTrueType && FFontEngineReady) FTrueType->RenderString(canvas, std::string(text), size);
}

// Pushes neither matrix nor attributes, so the translation, the rotation and DrawString's state
// changes stay in force after the return.
void TSHXFontEngine::DrawText(TGLCanvas& canvas, std::string_view text, int size, bool centered,
                              double x, double y, double angle) {
  InitTrueTypeFont();
  canvas.Translate(x, y, 0);
  canvas.Rotate(angle * kTextEngineDegrees, 0, 0, 1);
  // Coming after the rotation, this shift runs along the text's own axes. A centred text of 4
  // bytes moves by -15 and -5.25.
  if (centered) canvas.Translate(-3.75 * static_cast<double>(text.size()), -3.75 * 1.4, 0);
  DrawString(canvas, text, size);
}

void TSHXFontEngine::DrawTextAt(TGLCanvas& canvas, std::string_view text,
                                const geom::THVNPoint3d& position, int size, int alpha,
                                std::uint32_t color, double angle) {
  InitTrueTypeFont();
  canvas.PushMatrix();
  canvas.PushAttrib(GLAttrib::kCurrent | GLAttrib::kEnable | GLAttrib::kPolygon |
                    GLAttrib::kColorBuffer);
  // Size 0 asks for the configured 3D size, which the InitTrueTypeFont call above has filled in.
  if (size == 0) size = FFont3DSize;
  canvas.Translate(position.X, position.Y, position.Z);
  canvas.Rotate(angle * kTextEngineDegrees, 0, 0, 1);
  SetWindowsColor(canvas, color, alpha);
  // Fill mode keeps glyph polygons solid if the caller draws in wireframe; the polygon bit pushed
  // above brings the caller's mode back.
  canvas.PolygonMode(true, TGLPolygonMode::Fill);
  DrawString(canvas, text, size);
  canvas.PopAttrib();
  canvas.PopMatrix();
}

void TSHXFontEngine::DrawAlignedText(TGLCanvas& canvas, std::string_view text,
                                     const geom::THVNPoint3d& basePoint, int alpha,
                                     std::uint8_t vAlign, std::uint8_t hAlign, double height,
                                     double width, std::uint32_t color, double angle) {
  InitTrueTypeFont();
  canvas.PushMatrix();
  // The texturing DrawString switches on must not reach what the caller draws next.
  canvas.PushAttrib(GLAttrib::kCurrent | GLAttrib::kEnable);
  geom::THVNPoint3d origin = GetAlignedOrigin(basePoint, angle, width, height, vAlign, hAlign);
  canvas.Translate(origin.X, origin.Y, origin.Z);
  canvas.Rotate(angle * kTextEngineDegrees, 0, 0, 1);
  SetWindowsColor(canvas, color, alpha);
  int size = 0;
  // DrawString takes a whole-number size, so small heights are enlarged a hundredfold and the
  // matrix shrunk to match. Height 2.5 becomes size 250 at scale 0.01, where direct rounding would
  // lose the half. The scaling follows the translation, so the origin isn't shrunk.
  if (height >= 10) {
    size = static_cast<int>(std::nearbyint(height));
  } else {
    size = static_cast<int>(std::nearbyint(height * 100));
    canvas.Scale(0.01, 0.01, 0.01);
  }
  DrawString(canvas, text, size);
  canvas.PopAttrib();
  canvas.PopMatrix();
}

// Moves the base point back along the text direction (c, s) and down along its perpendicular (s,
// -c). hAlign 1 takes off the full width and 2 half; vAlign 0 takes off the full height and 2
// half; other values leave that axis alone. At angle 0, base (100,50), width 10, height 4, hAlign
// 2 and vAlign 0 give (95,46).
geom::THVNPoint3d TSHXFontEngine::GetAlignedOrigin(const geom::THVNPoint3d& basePoint, double angle,
                                                   double width, double height, std::uint8_t vAlign,
                                                   std::uint8_t hAlign) {
  geom::THVNPoint3d p = basePoint;
  double c = std::cos(angle), s = std::sin(angle);
  if (hAlign == 1) {
    p.X -= c * width;
    p.Y -= s * width;
  } else if (hAlign == 2) {
    p.X -= c * width / 2;
    p.Y -= s * width / 2;
  }
  if (vAlign == 0) {
    p.X += s * height;
    p.Y -= c * height;
  } else if (vAlign == 2) {
    p.X += s * height / 2;
    p.Y -= c * height / 2;
  }
  return p;
}

// --- the program's engine ------------------------------------------------------------------

namespace SHXFontEngine {

namespace {

// Lock guards the other members. Settings counts only once HasSettings is true; until then
// Instance reads the registry.
struct TTextEngineGlobals {
  std::mutex Lock;
  TSHXFontSettings Settings;
  bool HasSettings = false;
  std::shared_ptr<ITrueTypeFontEngine> TrueType;
  std::unique_ptr<TSHXFontEngine> Engine;
};

TTextEngineGlobals& TextEngineGlobals() {
  // Never destroyed: the engines free OpenGL textures through Qt, which is torn down before
  // the exit handlers run; the textures go with the process.
  static auto* globals = new TTextEngineGlobals;
  return *globals;
}

}  // namespace

TSHXFontSettings ReadFontSettings(const std::string& defaultFolder) {
  TSHXFontSettings settings;
  try {
    base::TRegistry reg(base::HKEY_CURRENT_USER);
    if (reg.OpenKeyReadOnly(orva::ORVAAppInfo::Current()->GetSubKey("ShapeFonts"))) {
      for (const std::string& folder : base::SplitString(reg.ReadString("Folders"), ';'))
        if (!base::Trim(folder).empty()) settings.Folders.push_back(base::Trim(folder));
      if (std::string name = base::Trim(reg.ReadString("NormalFont")); !name.empty())
        settings.NormalFont = name;
      if (std::string name = base::Trim(reg.ReadString("BigFont")); !name.empty())
        settings.BigFont = name;
    }
  } catch (const base::Exception&) {
    // Unreadable settings: the shipped fonts.
  }
  // Placed after the try block so that a missing key, a blank list and a failed read all end with
  // at least one folder.
  if (settings.Folders.empty()) settings.Folders.push_back(defaultFolder);
  return settings;
}

// An engine that already exists keeps its old settings; the new ones apply when Instance next
// creates one, for example after ResetInstance.
void InstallFontSettings(TSHXFontSettings settings) {
  auto& g = TextEngineGlobals();
  std::lock_guard lock(g.Lock);
  g.Settings = std::move(settings);
  g.HasSettings = true;
}

void InstallTrueTypeEngine(std::shared_ptr<ITrueTypeFontEngine> engine) {
  auto& g = TextEngineGlobals();
  std::lock_guard lock(g.Lock);
  // The pointer is kept here as well as handed to a live engine, so an engine created later
  // receives it too. The copy must come before the move below.
  g.TrueType = engine;
  if (g.Engine) g.Engine->SetTrueTypeEngine(std::move(engine));
}

// The lock covers creation and lookup, not use of the returned reference, which ResetInstance
// makes invalid.
TSHXFontEngine& Instance() {
  auto& g = TextEngineGlobals();
  std::lock_guard lock(g.Lock);
  if (!g.Engine) {
    TSHXFontSettings settings =
        g.HasSettings ? g.Settings : ReadFontSettings(base::GetExePath() + "data/Fonts/");
    g.Engine = std::make_unique<TSHXFontEngine>(std::move(settings));
    g.Engine->SetTrueTypeEngine(g.TrueType);
  }
  return *g.Engine;
}

// Destroying the engine frees its TrueType fonts and drops the glyph cache. Installed settings and
// the TrueType engine pointer stay for the next Instance call.
void ResetInstance() {
  auto& g = TextEngineGlobals();
  std::lock_guard lock(g.Lock);
  g.Engine.reset();
}

// Does nothing when no engine exists yet, rather than creating one just to free its fonts.
void FreeTrueTypeFonts() {
  auto& g = TextEngineGlobals();
  std::lock_guard lock(g.Lock);
  if (g.Engine) g.Engine->FreeTrueTypeFonts();
}

}  // namespace SHXFontEngine

}  // namespace view::gl
