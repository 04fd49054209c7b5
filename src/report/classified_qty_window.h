#pragma once

// What the quantity window decides apart from its widgets: which element type of the picked
// drawn elements it shows, and where a workbook for the desktop's application goes.

#include <cstdint>
#include <string>
#include <vector>

namespace lur {

// The type to show for picked elements of the given types (in pick order). Without repick a
// current type among them stays; otherwise -1 when one of them is -1, else the first one's
// type. No elements keep the current type.
std::int32_t ChooseClassifiedElementType(const std::vector<std::int32_t>& types,
                                         std::int32_t current, bool repick);

// A new, unused workbook name in the user's private temporary folder; raises base::Exception
// when that folder cannot be had.
std::string ClassifiedNewWorkbookName();

}  // namespace lur
