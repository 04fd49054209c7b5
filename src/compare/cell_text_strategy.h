#pragma once

// Wrapping of long cell texts in the result grids: which lines of a text a cell shows, and
// how high a row must be for a text. Each font is measured once, by the width of "a", the
// width of "我" and the height of "我", through the grid's text measurer (the GUI
// hands over its font metrics); the rest is integer arithmetic over the text's GBK bytes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/hash.h"
#include "base/text_measure.h"

namespace vpq {

// The metrics of one font. A measurement below one pixel counts as one, so that no cell
// divides by zero.
struct TTextInfo {
  std::string FontKey;
  std::int32_t CharWidth = 0;
  std::int32_t WideCharWidth = 0;
  std::int32_t LineHeight = 0;
};

class TMirokDrawCellTextStrategy {
 public:
  // "name;size;height;style", the style adding 1 for bold, 10 italic, 100 underlined and
  // 1000 struck out.
  static std::string FontKeyOf(const base::TTextFont& font);

  // The metrics of the measurer's font: the last one used when its key matches (letter case
  // ignored), else the cached one, else measured now and cached.
  const TTextInfo& GetTextInfo(base::ITextMeasurer& measurer);
  // The part of text that the cell shows: the text itself when it fits one line, else its
  // first line when the cell has room for one line at most, else as many lines as fit, each
  // followed by CR LF. Lines never split a character.
  std::string FitCellText(std::string_view text, base::ITextMeasurer& measurer,
                          const base::TPixelRect& rect);
  // The height that text needs wrapped to width: one line height when it fits or the width
  // holds no character.
  std::int32_t CellTextHeight(std::string_view text, base::ITextMeasurer& measurer,
                              std::int32_t width);

 private:
  base::TStrKeyHash<std::unique_ptr<TTextInfo>> FCache{257, false, base::TKeyCase::Insensitive};
  const TTextInfo* FLast = nullptr;
};

}  // namespace vpq
