#include "ui/grids/gui/text_measurer.h"

#include <QString>

#include "framework/gui/qt_text.h"

namespace grids {

using orva::ToQ;

TGridFont TQtTextMeasurer::Font() const {
  TGridFont font;
  font.Name = FFont.family().toStdString();
  font.Size = FFont.pointSize() > 0 ? FFont.pointSize() : 0;
  font.Height = FMetrics.height();
  if (FFont.bold()) font.Style |= kFsBold;
  if (FFont.italic()) font.Style |= kFsItalic;
  if (FFont.underline()) font.Style |= kFsUnderline;
  if (FFont.strikeOut()) font.Style |= kFsStrikeOut;
  return font;
}

std::int32_t TQtTextMeasurer::TextWidth(std::string_view utf8) {
  return FMetrics.horizontalAdvance(ToQ(utf8));
}

// A line's height, as a text box needs it, not the ink of these characters.
std::int32_t TQtTextMeasurer::TextHeight(std::string_view /*utf8*/) {
  return FMetrics.height();
}

}  // namespace grids
