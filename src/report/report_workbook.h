#pragma once

// Built report pages written to a workbook sheet: the pages lie on one sheet as the report
// reads, strips of one page row side by side and page rows one below the other; each page
// cell becomes a typed cell (numbers unrounded with the report's number format, text values
// such as codes as texts, literal texts typed by their look) with its font, alignment,
// wrapping, fill, right and bottom borders; rows are as high as the report's rows, and cells
// spanning several rows or columns become merged areas.

#include <string>

#include "report/lur_interface.h"
#include "report/workbook.h"

namespace lur {

// A title that is not empty takes the sheet's first row, merged across the pages' width.
void WritePagesToSheet(const ILURPageContainer& pages, report::TXlsSheet& sheet,
                       const std::string& title = {});

// The workbook export of an export provider text: "new" and "open" write a new workbook with
// one sheet, "append" adds a sheet to the existing workbook at the path (which must exist).
// The sheet is named sheetName (a number is added when another sheet bears it) and headed by
// title when it is not empty. Raises
// ELUREngine or report::EWorkbookError with the reason; the old file stays on failure.
void ExportPagesToWorkbook(const ILURPageContainer& pages, const std::string& provider,
                           const std::string& sheetName, const std::string& title = {});

}  // namespace lur
