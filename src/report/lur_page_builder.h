#pragma once

// The page builder: lays a template's design matrix out over the records of its data source
// and cuts the result into pages.
//
// Downward: rows repeat per instance of their expanding cell (report/lur_template.h), group
// feet follow each group, Sum/Count/... read the records of the instance. Pages break after
// rowsPerPage rows and after each instance of a cell marked pageBreakAfter.
// Across: the columns are fitted to the fit-to-pages count (property 18): when they are wider
// than that many pages they are scaled down, then cut into strips of at most one page width;
// a cell spanning a cut is clipped to its first strip. Pages are ordered across, then down.
// Expansion to the right (cross-tabs) is not built yet: page cells keep their design column,
// so a later builder can map design columns to several output columns.

#include <memory>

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

// Height of one output row, in the units of the column widths.
inline constexpr double kLURRowHeight = 6;

std::shared_ptr<ILURPageBuilder> CreateLURPageBuilder();

}  // namespace lur
