/*
 * Wraps cell texts by cutting their GBK bytes into lines, using font metrics that are measured
 * once and cached. FitCellText and CellTextHeight both get the metrics from GetTextInfo and step
 * from one LineEnd to the next, so the lines shown and the row height follow the same cuts. Text
 * arrives as UTF-8, is cut as GBK, and each shown piece is converted back.
 */
#include "compare/cell_text_strategy.h"

#include <algorithm>

#include "base/encoding.h"
#include "base/str_utils.h"
#include "compare/gbk_text.h"

namespace vpq {

namespace {

using detail::GbkCharLength;

struct TLineCutter {
  const TTextInfo& Info;
  std::string_view Gbk;
  std::int32_t Width;
  std::size_t CharsPerLine;

  // The end (exclusive) of the line that begins at start.
  std::size_t LineEnd(std::size_t start) const {
    const std::size_t limit = std::min(Gbk.size(), start + CharsPerLine);
    // When a wide character is exactly twice a narrow one, bytes measure the width and the limit
    // alone decides. Otherwise pixels are spent from budget, and a character that starts before
    // the limit may end beyond it: with widths 7 and 12 in 40 pixels the limit is 5 bytes, yet
    // three wide characters (6 bytes, 36 pixels) fit.
    const bool exact = Info.WideCharWidth == 2 * Info.CharWidth;
    std::int32_t budget = Width;
    std::size_t end = start;
    for (std::size_t p = start; p < limit;) {
      const std::size_t length = GbkCharLength(Gbk, p);
      if (exact) {
        // Counting bytes: a character that does not fit whole stays for the next line.
        if (p + length > limit) break;
      } else {
        const std::int32_t cost = length == 1 ? Info.CharWidth : Info.WideCharWidth;
        if (budget < cost) break;
        budget -= cost;
      }
      p += length;
      end = std::min(p, Gbk.size());
    }
    // A four-byte character wider than the line still moves the text on.
    if (end == start && CharsPerLine > 0 && start < Gbk.size())
      end = start + GbkCharLength(Gbk, start);
    // With CharsPerLine 0 this equals start, so a loop that waits for the end of the text would
    // never finish. FitCellText stops by its line count, CellTextHeight returns before its loop.
    return end;
  }
};

// The capacity is in GBK bytes, a wide character counting as two. Width 40 with widths 6 and 12
// gives min(6, 3 * 2) = 6. The divisors are at least 1 because GetTextInfo clamps them.
std::size_t CharsPerLine(const TTextInfo& info, std::int32_t width) {
  return static_cast<std::size_t>(
      std::min(width / info.CharWidth, (width / info.WideCharWidth) * 2));
}

}  // namespace

std::string TMirokDrawCellTextStrategy::FontKeyOf(const base::TTextFont& font) {
  const auto has = [&](std::uint8_t bit) { return (font.Style & bit) != 0; };
  const std::int32_t style = (has(base::kFsBold) ? 1 : 0) + (has(base::kFsItalic) ? 10 : 0) +
                             (has(base::kFsUnderline) ? 100 : 0) +
                             (has(base::kFsStrikeOut) ? 1000 : 0);
  return font.Name + ";" + base::IntToStr(font.Size) + ";" + base::IntToStr(font.Height) + ";" +
         base::IntToStr(style);
}

const TTextInfo& TMirokDrawCellTextStrategy::GetTextInfo(base::ITextMeasurer& measurer) {
  const std::string key = FontKeyOf(measurer.Font());
  if (FLast && base::SameText(FLast->FontKey, key)) return *FLast;
  if (const auto* node = FCache.FindNode(key)) return *node->Value;
  auto info = std::make_unique<TTextInfo>();
  info->FontKey = key;
  info->CharWidth = std::max(1, measurer.TextWidth("a"));
  info->WideCharWidth = std::max(1, measurer.TextWidth("我"));
  info->LineHeight = std::max(1, measurer.TextHeight("我"));
  // The cache owns the metrics; moving the unique_ptr into it leaves the object where it is, so
  // this pointer stays good. FLast changes only when a font is measured, not on a cache hit.
  FLast = info.get();
  FCache.Add(key, std::move(info));
  return *FLast;
}

std::string TMirokDrawCellTextStrategy::FitCellText(std::string_view text,
                                                    base::ITextMeasurer& measurer,
                                                    const base::TPixelRect& rect) {
  const std::int32_t width = rect.Width(), height = rect.Height();
  if (width <= 0 || height <= 0) return {};
  const TTextInfo& info = GetTextInfo(measurer);
  const std::string gbk = base::Utf8ToGbk(text);
  const TLineCutter cutter{info, gbk, width, CharsPerLine(info, width)};
  // A text that fits is returned as given, without a trip through GBK and without a line end.
  if (gbk.size() <= cutter.CharsPerLine) return std::string(text);
  const std::int32_t lines = height / info.LineHeight;
  if (lines <= 1) return base::GbkToUtf8(std::string_view(gbk).substr(0, cutter.LineEnd(0)));
  std::string result;
  std::size_t start = 0;
  for (std::int32_t n = 1;; ++n) {
    const std::size_t end = cutter.LineEnd(start);
    result += base::GbkToUtf8(std::string_view(gbk).substr(start, end - start));
    result += "\r\n";
    // Text beyond the last line that fits is dropped. At 6 bytes a line and room for two lines, a
    // 14-byte text of wide characters shows its first 12 bytes.
    if (end >= gbk.size() || n >= lines) break;
    start = end;
  }
  return result;
}

std::int32_t TMirokDrawCellTextStrategy::CellTextHeight(std::string_view text,
                                                        base::ITextMeasurer& measurer,
                                                        std::int32_t width) {
  const TTextInfo& info = GetTextInfo(measurer);
  if (width <= 0) return info.LineHeight;
  const std::string gbk = base::Utf8ToGbk(text);
  const TLineCutter cutter{info, gbk, width, CharsPerLine(info, width)};
  if (cutter.CharsPerLine == 0 || cutter.CharsPerLine >= gbk.size()) return info.LineHeight;
  std::int32_t count = 0;
  // Each start is one line: 14 bytes of wide characters at 6 a line start at 0, 6 and 12, so the
  // height is three line heights.
  for (std::size_t start = 0; start < gbk.size(); start = cutter.LineEnd(start)) ++count;
  return count * info.LineHeight;
}

}  // namespace vpq
