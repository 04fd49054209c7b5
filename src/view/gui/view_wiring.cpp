/*
 * Registers the services the view layer calls back into. InstallViewWiring sets up the font
 * settings and the TrueType engine at once, and leaves two hooks that run later: one frees the
 * fonts when a project closes, the other is DecodeTextureImage, which turns stored picture bytes
 * into texture pixels.
 */
#include "view/gui/view_wiring.h"

#include <QImage>
#include <cstring>
#include <memory>

#include "base/file_utils.h"
#include "framework/gui/main_form_logic.h"
#include "view/gl/shx_font_engine.h"
#include "view/gui/qt_font_engine.h"

namespace view::gui {

void InstallViewWiring() {
  namespace engine = view::gl::SHXFontEngine;
  engine::InstallFontSettings(engine::ReadFontSettings(base::GetExePath() + "data/Fonts/"));
  engine::InstallTrueTypeEngine(std::make_shared<TQtTrueTypeFontEngine>());
  orva::TORVAMainFormLogic::SetProjectClosedHook([] { engine::FreeTrueTypeFonts(); });
  view::scene::SetImageDecoder(DecodeTextureImage);
}

bool DecodeTextureImage(const std::vector<std::uint8_t>& bytes,
                        view::scene::TGLTextureImage& image) {
  if (bytes.empty()) return false;
  QImage read;
  if (!read.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) return false;
  if (read.isNull()) return false;
  // Brings every source format to four bytes a pixel in R, G, B, A order, which the row size below
  // relies on: a picture 3 wide and 2 high takes 12 bytes a row, 24 in all.
  read = read.convertToFormat(QImage::Format_RGBA8888);
  image.Width = read.width();
  image.Height = read.height();
  const std::size_t row = static_cast<std::size_t>(image.Width) * 4;
  image.Rgba.resize(row * static_cast<std::size_t>(image.Height));
  // OpenGL takes the rows from the bottom up.
  for (int y = 0; y < image.Height; ++y)
    std::memcpy(image.Rgba.data() + row * static_cast<std::size_t>(y),
                read.constScanLine(image.Height - 1 - y), row);
  return true;
}

}  // namespace view::gui
