/*
 * Turns each text into a white glyph texture and draws it as a blended quad, so the canvas colour
 * tints it. InitFont must come first; RenderString then looks the texture up, painting and
 * uploading it on a miss, and sizes the quad with TextBox. Texture names belong to one OpenGL
 * context, so the cache is keyed by context, and names that cannot be deleted at once wait in a
 * pending list until their context is current again.
 */
#include "view/gui/qt_font_engine.h"

#include <GL/gl.h>

#include <QFontMetrics>
#include <QImage>
#include <QOpenGLContext>
#include <QPainter>
#include <algorithm>

namespace view::gui {

TQtTrueTypeFontEngine::TQtTrueTypeFontEngine() = default;

TQtTrueTypeFontEngine::~TQtTrueTypeFontEngine() {
  // The text engine's globals hold this engine until the process exits, when Qt's per-thread
  // data may be gone: no context is asked for here. The release at project close deletes the
  // textures; whatever is left goes with its context.
  FTextures.clear();
  FPending.clear();
}

// Cached textures are not keyed by font or pixel size, so a change of either needs FreeFonts
// first, or texts already drawn keep their old glyphs.
bool TQtTrueTypeFontEngine::InitFont(const std::string& fontName, int pixelSize) {
  FFont = QFont(QString::fromStdString(fontName));
  FFont.setPixelSize(std::max(pixelSize, 1));
  FFont.setStyleStrategy(QFont::PreferAntialias);
  // At least 1, because TextBox divides by it.
  FPixelSize = std::max(pixelSize, 1);
  FReady = true;
  return true;
}

std::array<double, 4> TQtTrueTypeFontEngine::TextBox(const std::string& text, int size) const {
  if (!FReady) return {0, 0, 0, 0};
  QFontMetrics metrics(FFont);
  // Scales font pixels to model units: size 26 with a 52 pixel font gives 0.5, so a box 100 pixels
  // wide covers 50 units.
  double k = static_cast<double>(size) / FPixelSize;
  int width = metrics.horizontalAdvance(QString::fromStdString(text)) + 2;
  return {0, -metrics.descent() * k, width * k, metrics.ascent() * k};
}

// The context passed must be the current one, since glDeleteTextures acts on whichever context is
// current.
void TQtTrueTypeFontEngine::DeletePending(QOpenGLContext* context) {
  auto it = FPending.find(context);
  if (it == FPending.end()) return;
  if (!it->second.empty())
    glDeleteTextures(static_cast<GLsizei>(it->second.size()), it->second.data());
  FPending.erase(it);
}

// Returns null for a text that has no extent. The pointer stays valid while other texts are added,
// because map nodes do not move, but not after its entry is erased.
TQtTrueTypeFontEngine::TTexture* TQtTrueTypeFontEngine::Find(QOpenGLContext* context,
                                                             const std::string& text, int size) {
  TKey key{context, text, size};
  if (auto it = FTextures.find(key); it != FTextures.end()) return &it->second;
  QString qtext = QString::fromStdString(text);
  QFontMetrics metrics(FFont);
  TTexture t;
  t.Width = metrics.horizontalAdvance(qtext) + 2;
  t.Ascent = metrics.ascent();
  t.Height = metrics.ascent() + metrics.descent();
  // The width already includes two pixels of margin, so 2 or less means the text advances nowhere.
  if (t.Width <= 2 || t.Height <= 0) return nullptr;
  QImage image(t.Width, t.Height, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(FFont);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(1, t.Ascent), qtext);
  }
  // Straight alpha for the blend below; rows bottom-up as OpenGL keeps textures.
  image = image.convertToFormat(QImage::Format_RGBA8888).mirrored();
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, t.Width, t.Height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               image.constBits());
  t.Id = id;
  // A QPointer turns null when its context dies, so a new context at the same address is not
  // mistaken for a watched one.
  bool watched = std::any_of(FWatched.begin(), FWatched.end(),
                             [&](const QPointer<QOpenGLContext>& c) { return c == context; });
  if (!watched) {
    FWatched.emplace_back(context);
    // A context takes its textures with it.
    QObject::connect(context, &QOpenGLContext::aboutToBeDestroyed, FGuard.get(), [this, context] {
      // Dropping the entries also keeps a later context at the same address from finding texture
      // names it does not own.
      std::erase_if(FTextures, [&](const auto& e) { return std::get<0>(e.first) == context; });
      FPending.erase(context);
    });
  }
  return &FTextures.emplace(key, t).first->second;
}

void TQtTrueTypeFontEngine::RenderString(view::gl::TGLCanvas& canvas, const std::string& text,
                                         int size) {
  using namespace view::gl;
  if (!FReady || text.empty()) return;
  QOpenGLContext* context = QOpenGLContext::currentContext();
  // Recording has no pictures: the quad alone is kept.
  TTexture* t = nullptr;
  if (!canvas.Recording()) {
    if (!context) return;
    DeletePending(context);
    t = Find(context, text, size);
    if (!t) return;
  }
  auto box = TextBox(text, size);
  canvas.PushAttrib(GLAttrib::kEnable | GLAttrib::kColorBuffer);
  canvas.Enable(TGLCap::Texture2D);
  canvas.Enable(TGLCap::Blend);
  canvas.BlendFunc(TGLBlendFactor::SrcAlpha, TGLBlendFactor::OneMinusSrcAlpha);
  if (t) canvas.BindTexture(t->Id);
  canvas.Begin(TGLPrimitive::Quads);
  // Texture row 0 is the bottom of the glyph image after the mirroring, so it goes with the lower
  // edge of the box.
  canvas.TexCoord(0, 0);
  canvas.Vertex(box[0], box[1], 0);
  canvas.TexCoord(1, 0);
  canvas.Vertex(box[2], box[1], 0);
  canvas.TexCoord(1, 1);
  canvas.Vertex(box[2], box[3], 0);
  canvas.TexCoord(0, 1);
  canvas.Vertex(box[0], box[3], 0);
  canvas.End();
  // The pushed groups cover enables and blending, not the texture binding, so that is reset by
  // hand.
  canvas.BindTexture(0);
  canvas.PopAttrib();
}

// With no context current, each texture goes to the pending list. Clearing the ready flag makes
// RenderString draw nothing until InitFont runs again.
void TQtTrueTypeFontEngine::FreeFonts() {
  QOpenGLContext* current = QOpenGLContext::currentContext();
  for (auto& [key, texture] : FTextures) {
    QOpenGLContext* owner = std::get<0>(key);
    if (owner == current)
      glDeleteTextures(1, &texture.Id);
    else
      FPending[owner].push_back(texture.Id);
  }
  FTextures.clear();
  FReady = false;
}

}  // namespace view::gui
