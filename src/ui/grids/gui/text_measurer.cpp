/*
 * Measures text with the metrics of one Qt font and keeps a shared set of such measurers.
 * SharedTextMeasurer overlays a cell font on a base font and looks the result up by its key,
 * creating a measurer on first use.
 */
#include "ui/grids/gui/text_measurer.h"

#include <QString>
#include <map>
#include <memory>

#include "framework/gui/qt_text.h"

namespace grids {

using orva::ToQ;

TGridFont TQtTextMeasurer::Font() const {
  TGridFont font;
  font.Name = FFont.family().toStdString();
  // Qt reports -1 for a font sized in pixels; it becomes 0, which SharedTextMeasurer reads as no
  // size given.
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

ITextMeasurer* SharedTextMeasurer(const QFont& base, const TGridFont& font) {
  static std::map<QString, std::unique_ptr<TQtTextMeasurer>> measurers;
  QFont cell = base;
  if (!font.Name.empty()) cell.setFamily(ToQ(font.Name));
  if (font.Size > 0) cell.setPointSize(font.Size);
  // Styles come from the cell font alone: a bold base does not make the cell bold.
  cell.setBold((font.Style & kFsBold) != 0);
  cell.setItalic((font.Style & kFsItalic) != 0);
  cell.setUnderline((font.Style & kFsUnderline) != 0);
  cell.setStrikeOut((font.Style & kFsStrikeOut) != 0);
  std::unique_ptr<TQtTextMeasurer>& measurer = measurers[cell.key()];
  if (!measurer) measurer = std::make_unique<TQtTextMeasurer>(cell);
  return measurer.get();
}

}  // namespace grids
