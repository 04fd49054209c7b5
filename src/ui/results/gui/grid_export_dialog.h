#pragma once

// Exporting a result grid to a workbook: the save dialog proposes the name, an existing
// file is overwritten only when the user agrees.

#include <string>

class QWidget;

namespace grids {
class TGridControlCore;
}

namespace vpq::VPQCommon {

// False when the user cancelled or nothing was written.
bool ExportGridWithDialog(QWidget* parent, grids::TGridControlCore& grid,
                          const std::string& proposal, const std::string& sheet);

}  // namespace vpq::VPQCommon
