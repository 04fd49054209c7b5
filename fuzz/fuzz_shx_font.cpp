// Shape fonts from arbitrary bytes: a font loads or is refused; every shape of a loaded font
// is drawn (with sub-shapes, arcs and the location stack) within the reader's bounds.

#include <cmath>

#include "fuzz_support.h"
#include "view/gl/shx_font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  view::gl::TsgSHXFont font("fuzz.shx");
  if (!font.LoadFromBytes(std::string(zeb::fuzz::Bytes(data, size)))) return 0;
  view::gl::TsgSHXVertices vertices;
  for (const view::gl::TsgSHXRecord& record : font.Records()) {
    for (bool vertical : {false, true}) {
      vertices.clear();
      double x = 0, y = 0;
      font.DrawGlyph(record.ShapeNumber, vertical, x, y, vertices, true, true);
      if (vertices.size() > view::gl::kSHXMaxGlyphVertices + 8)
        zeb::fuzz::Fail("a glyph grew beyond the vertex bound");
    }
  }
  return 0;
}
