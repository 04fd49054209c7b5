/*
 * Paints a vector drawing into an off-screen image and returns its JPEG bytes, or an empty string
 * when the size is not positive or the encoding fails.
 */
#include "cad/gui/cad_yvd_preview.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "base/text_measure.h"
#include "cad/cad_yvd_export.h"
#include "polygon/gui/qt_draw_device.h"
#include "polygon/vector_drawing.h"

namespace mxt::gui {

std::string RenderYvdPreview(vde::TVectorDrawing& drawing, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  QImage picture(width, height, QImage::Format_RGB32);
  // A new QImage has undefined pixels, so the ground must be filled before painting.
  picture.fill(vde::gui::ToQColor(drawing.BackColor()));
  {
    // The inner scope ends the painter before the image is saved.
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    vde::gui::TQtDrawDevice device(painter);
    drawing.PaintFit(device, base::TPixelRect{0, 0, width, height}, kYvdPreviewMargin,
                     kYvdPreviewMargin);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!picture.save(&buffer, "JPG", kYvdPreviewQuality)) return {};
  // The size is passed explicitly because JPEG data may contain zero bytes.
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void InstallYvdPreviewRenderer() {
  TMXTYvdOperator::SetPreviewRenderer(RenderYvdPreview);
}

}  // namespace mxt::gui
