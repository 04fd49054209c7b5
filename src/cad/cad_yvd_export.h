#pragma once

// Export of a drawing's lines and texts, all of them or a chosen set, as a vector drawing
// (.YVD) that can be kept, shown as a thumbnail and brought into another floor again. Each CAD
// layer becomes a drawing layer of its name (known-layer names included, so they are found
// again on the way back); an object no longer on the layer it was made on carries that layer
// in its note behind the origin-layer prefix. Drawings of up to 100,000 items are written in
// the XML form with two JPEG previews as extra children of the root ("BigPicNode" 700 × 480,
// "SmallPicNode" 105 × 105, each a text of " XX" per byte); larger ones in the binary form
// without previews.
//
// The pictures come from a renderer the window side installs (the core paints nowhere);
// without one the XML file has no previews.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vde {
class TVectorDrawing;
}

namespace mxt {

class TMXTCADEdoContainer;
class TMXTCADElementDrawObj;

// Drawings with more items are written in the binary form.
inline constexpr int kYvdXmlItemLimit = 100000;
inline constexpr char kYvdBigPreviewNode[] = "BigPicNode";
inline constexpr char kYvdSmallPreviewNode[] = "SmallPicNode";
inline constexpr int kYvdBigPreviewWidth = 700;
inline constexpr int kYvdBigPreviewHeight = 480;
inline constexpr int kYvdSmallPreviewSize = 105;
inline constexpr int kYvdPreviewMargin = 10;
inline constexpr int kYvdPreviewQuality = 10;

class TMXTYvdOperator {
 public:
  // Paints the whole drawing fitted into width × height pixels with the preview margin and
  // answers the picture as JPEG bytes of the preview quality; empty when it cannot.
  using TPreviewRenderer =
      std::function<std::string(vde::TVectorDrawing& drawing, int width, int height)>;
  static void SetPreviewRenderer(TPreviewRenderer renderer);
  static const TPreviewRenderer& GetPreviewRenderer();

  // objects: nil for every line and text of the drawing, else those of the list that are CAD
  // lines or texts. False, and nothing written, when there is nothing to export; false after
  // the error message when the file cannot be written (the old file is kept); else true.
  static bool Export(const std::string& fileName, TMXTCADEdoContainer* container,
                     const std::vector<TMXTCADElementDrawObj*>* objects);
  // The font height a text of that height gets at the drawing's text height rate.
  static std::int16_t FontHeightOf(double height, double textHeightRate);
};

}  // namespace mxt
