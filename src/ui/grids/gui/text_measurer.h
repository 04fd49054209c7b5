#pragma once

// The text measurer of the GUI: the metrics of one Qt font.

#include <QFont>
#include <QFontMetrics>

#include "ui/grids/grid_types.h"

namespace grids {

class TQtTextMeasurer : public ITextMeasurer {
 public:
  explicit TQtTextMeasurer(const QFont& font) : FFont(font), FMetrics(font) {}
  TGridFont Font() const override;
  std::int32_t TextWidth(std::string_view utf8) override;
  std::int32_t TextHeight(std::string_view utf8) override;

 private:
  QFont FFont;
  QFontMetrics FMetrics;
};

// The measurer of a cell font on the program's one shared measuring canvas: base gives what a
// cell font leaves open; measurers are kept per font for the program's life.
ITextMeasurer* SharedTextMeasurer(const QFont& base, const TGridFont& font);

}  // namespace grids
