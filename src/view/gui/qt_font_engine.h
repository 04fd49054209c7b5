#pragma once

// Filled text for the views' text engine through Qt's font engine (FreeType and fontconfig):
// each text is painted once, white on transparent, at the pixel size the engine was given,
// into a texture kept per context, text and size, and drawn as a quad in the current
// model-view (tinted by the current colour, blended by the glyphs' coverage).

#include <QFont>
#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "view/gl/shx_font_engine.h"

class QOpenGLContext;

namespace view::gui {

class TQtTrueTypeFontEngine : public view::gl::ITrueTypeFontEngine {
 public:
  TQtTrueTypeFontEngine();
  ~TQtTrueTypeFontEngine() override;

  bool InitFont(const std::string& fontName, int pixelSize) override;
  void RenderString(view::gl::TGLCanvas& canvas, const std::string& text, int size) override;
  void FreeFonts() override;

  // The box a text occupies when drawn at size, from the origin (x right, y up; model units):
  // left, bottom, right, top. Empty (all 0) before InitFont.
  std::array<double, 4> TextBox(const std::string& text, int size) const;
  int TextureCount() const { return static_cast<int>(FTextures.size()); }

 private:
  struct TTexture {
    unsigned Id = 0;
    int Width = 0;   // pixels
    int Height = 0;  // pixels
    int Ascent = 0;  // pixels above the baseline
  };
  using TKey = std::tuple<QOpenGLContext*, std::string, int>;
  TTexture* Find(QOpenGLContext* context, const std::string& text, int size);
  void DeletePending(QOpenGLContext* context);

  bool FReady = false;
  QFont FFont;
  int FPixelSize = 0;
  std::map<TKey, TTexture> FTextures;
  // Textures released while another context was current, deleted when theirs is next used.
  std::map<QOpenGLContext*, std::vector<unsigned>> FPending;
  std::vector<QPointer<QOpenGLContext>> FWatched;
  // Receiver of the contexts' signals: the connections end with this engine.
  std::unique_ptr<QObject> FGuard = std::make_unique<QObject>();
};

}  // namespace view::gui
