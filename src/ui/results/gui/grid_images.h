#pragma once

// The attachment glyph of the result grids.

namespace grids {
class TMirokViewGrid;
}

namespace vpq::VPQCommon {

// Adds "Images/attach.bmp" of the program folder to the grid's images when the file exists.
void LoadAttachImage(grids::TMirokViewGrid& grid);

}  // namespace vpq::VPQCommon
