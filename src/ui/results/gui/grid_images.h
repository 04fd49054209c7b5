#pragma once

// The glyphs of the result grids from the program's image folder.

#include <string>

class QPixmap;

namespace grids {
class TMirokViewGrid;
}

namespace vpq::VPQCommon {

// Adds "Images/attach.bmp" of the program folder to the grid's images when the file exists.
void LoadAttachImage(grids::TMirokViewGrid& grid);
// "Images/<name>.png" of the program folder (e.g. the sort glyph "AscSort"); null when missing.
QPixmap ProgramGlyph(const std::string& name);

}  // namespace vpq::VPQCommon
