#pragma once

// The previews of exported vector drawings: the drawing painted fitted into the picture on a
// white ground and encoded as JPEG through Qt.

#include <string>

namespace vde {
class TVectorDrawing;
}

namespace mxt::gui {

std::string RenderYvdPreview(vde::TVectorDrawing& drawing, int width, int height);
// Makes it the export's preview renderer.
void InstallYvdPreviewRenderer();

}  // namespace mxt::gui
