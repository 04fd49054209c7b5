#pragma once

// Cross tables: templates whose cells expand to the right (column parents), group by Group(...)
// with ordering keys (Source.Field[|Key]) and read several sources at once
// (Child.Code[ParentID = Parent.ID]). They are laid out over every source of the data store:
//
// - A cell expands downward when its mode says so or its expression is a set
//   (Source.Field[...] or Group(...)): one instance per record, or per distinct value with
//   Group, of the records its parents leave to it, in the order of its keys. It expands to the
//   right with mode Right, per value of a set or per number of a range "1 to N". A condition on
//   an expanding cell leaves out the instances it is false for (@Value is the instance's value).
// - A cell's row parent defaults to the nearest cell to its left (that cell's own row parent
//   when it does not expand downward); its column parent to the nearest cell above it.
// - An instance restricts the records of its source for everything inside it; a row inside a
//   column's instance reads the records both leave. A right-expanding cell inside a downward
//   expansion takes the columns of its column parent and shows its first value there.
// - A cell prints once per instance of the cell that expands it and spans every row and
//   column its design span covers in that instance.
// - Design rows and columns that no cell starts in or covers take no room.

#include <cstdint>
#include <vector>

#include "report/lur_interface.h"

namespace lur {

// Whether a template needs the cross-table layout.
bool LURIsCrossTemplate(ILURMetaData& meta);

struct TLURCrossRows {
  std::vector<double> ColWidths;  // per output column
  // Per output row its cells; a cell's Col is its output column.
  std::vector<std::vector<TLURPageCell>> Rows;
};

// styleOfCell: the style index of each design cell. Raises ELUREngine on a broken template.
TLURCrossRows LURLayCrossTable(ILURMetaData& meta, const std::vector<std::uint32_t>& styleOfCell,
                               ILURDataStore& store, ILURParameters* params);

// A page cell's text and value from a design cell's value: numbers keep their value and the
// decimals of the number format (format 0) their text is rounded to.
void LURFillCellValue(const TLURDesignCell& design, const base::Variant& value, TLURPageCell& cell);

}  // namespace lur
