#pragma once

// The page builder: lays a template's design matrix out over the records of its data source
// and cuts the result into pages.
//
// Downward: rows repeat per instance of their expanding cell (report/lur_template.h), group
// feet follow each group, Sum/Count/... read the records of the instance. Each row is as high
// as its tallest text needs (LURTextHeight). Pages break after rowsPerPage rows, when the next
// row would make the page taller than rowsPerPage rows of the standard height, and after each
// instance of a cell marked pageBreakAfter.
// Across: the columns are fitted to the fit-to-pages count (property 18): when they are wider
// than that many pages they are scaled down, then cut into strips of at most one page width;
// a cell spanning a cut is clipped to its first strip. Pages are ordered across, then down.
// Cross tables (cells expanding to the right, sets over several sources) are laid out whole by
// report/lur_cross_layout.h first and then cut into pages the same way.

#include <memory>
#include <string>

#include "report/lur_interface.h"

namespace lur {

class TLURPageContainer : public ILURPageContainer {
 public:
  int PageCount() const override { return static_cast<int>(FPages.size()); }
  const TLURPage& Page(int index) const override { return FPages.at(index); }
  std::vector<TLURPage>& Pages() override { return FPages; }

 private:
  std::vector<TLURPage> FPages;
};

// Height of one output row, in the units of the column widths (millimetres); a row whose
// texts need more lines grows to hold them all.
inline constexpr double kLURRowHeight = 6;
// Room between a cell's border and its text, on each side.
inline constexpr double kLURCellPadding = 1;

// The height a text needs in a cell of the given width at a font size (points), wrapped as
// the preview and workbooks wrap it: at line breaks, between words and after any CJK
// character; a word wider than the cell takes as many lines as it spans. The widths are
// generous estimates (a CJK character one em, any other 0.6 em), so a text never needs more
// room than it is given; never less than kLURRowHeight.
double LURTextHeight(const std::string& text, double width, double fontSize);

std::shared_ptr<ILURPageBuilder> CreateLURPageBuilder();

}  // namespace lur
