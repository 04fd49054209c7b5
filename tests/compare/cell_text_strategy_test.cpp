#include "compare/cell_text_strategy.h"

#include <gtest/gtest.h>

namespace vpq {
namespace {

// A measurer with fixed metrics that counts its measurements.
class TFakeMeasurer : public base::ITextMeasurer {
 public:
  TFakeMeasurer(std::int32_t narrow, std::int32_t wide, std::int32_t height)
      : FNarrow(narrow), FWide(wide), FHeight(height) {
    CurrentFont.Name = "SimSun";
    CurrentFont.Size = 9;
    CurrentFont.Height = -12;
  }
  base::TTextFont Font() const override { return CurrentFont; }
  std::int32_t TextWidth(std::string_view text) override {
    ++Measurements;
    return text == "a" ? FNarrow : FWide;
  }
  std::int32_t TextHeight(std::string_view) override {
    ++Measurements;
    return FHeight;
  }
  base::TTextFont CurrentFont;
  int Measurements = 0;

 private:
  std::int32_t FNarrow, FWide, FHeight;
};

base::TPixelRect Cell(std::int32_t width, std::int32_t height) {
  return {10, 20, 10 + width, 20 + height};
}

TEST(CellTextStrategy, FitsTextIntoCells) {
  struct TCase {
    std::int32_t Narrow, Wide;  // pixel widths of "a" and "我"; lines are 10 high
    std::int32_t Width, Height;
    const char* Text;
    const char* Expected;
  };
  const TCase cases[] = {
      {6, 12, 30, 10, "abcd", "abcd"},              // 4 bytes fit min(5, 4) = 4
      {6, 12, 30, 10, "我们ab", "我们"},            // one line: cut after 我们
      {6, 12, 30, 30, "我们ab", "我们\r\nab\r\n"},  //
      {6, 12, 30, 30, "a我们b", "a我\r\n们b\r\n"},  // a line never ends on a lead byte
      {6, 12, 30, 30, "abc我们", "abc\r\n我们\r\n"},
      {6, 12, 30, 20, "abcdefghijkl", "abcd\r\nefgh\r\n"},  // as many lines as fit
      {6, 12, 30, 0, "abc", ""},                            // no height
      {6, 12, 0, 30, "abc", ""},                            // no width
      {6, 12, 11, 30, "abc", "\r\n\r\n\r\n"},               // no character fits: empty lines
      {6, 12, 11, 10, "abc", ""},
      // Wide characters not exactly two narrow ones: measured, 30 pixels take a我 (6 + 13).
      {6, 13, 30, 30, "a我们b", "a我\r\n们b\r\n"},
      {6, 13, 30, 10, "ab我们", "ab我"},  // 我 starts within 4 bytes
  };
  for (const TCase& c : cases) {
    TMirokDrawCellTextStrategy strategy;
    TFakeMeasurer measurer(c.Narrow, c.Wide, 10);
    EXPECT_EQ(strategy.FitCellText(c.Text, measurer, Cell(c.Width, c.Height)), c.Expected)
        << c.Text << " in " << c.Width << "x" << c.Height;
  }
}

TEST(CellTextStrategy, RowHeights) {
  TMirokDrawCellTextStrategy strategy;
  TFakeMeasurer measurer(6, 12, 10);
  EXPECT_EQ(strategy.CellTextHeight("abcdefghijkl", measurer, 30), 30);
  EXPECT_EQ(strategy.CellTextHeight("abcd", measurer, 30), 10);
  EXPECT_EQ(strategy.CellTextHeight("abcdefghijkl", measurer, 0), 10);
  EXPECT_EQ(strategy.CellTextHeight("abcdefghijkl", measurer, 11), 10);
  EXPECT_EQ(strategy.CellTextHeight("我们我们我们a", measurer, 30), 40);
}

TEST(CellTextStrategy, MeasuresEachFontOnce) {
  TMirokDrawCellTextStrategy strategy;
  TFakeMeasurer measurer(6, 12, 10);
  const std::string plain = strategy.GetTextInfo(measurer).FontKey;
  EXPECT_EQ(plain, "SimSun;9;-12;0");
  EXPECT_EQ(measurer.Measurements, 3);
  strategy.FitCellText("我们ab", measurer, Cell(30, 30));
  strategy.CellTextHeight("我们ab", measurer, 30);
  EXPECT_EQ(measurer.Measurements, 3);

  measurer.CurrentFont.Style = base::kFsUnderline;
  EXPECT_EQ(strategy.GetTextInfo(measurer).FontKey, "SimSun;9;-12;100");
  EXPECT_EQ(measurer.Measurements, 6);
  measurer.CurrentFont = {"SimSun", 9, -12, base::kFsBold | base::kFsItalic | base::kFsStrikeOut};
  EXPECT_EQ(TMirokDrawCellTextStrategy::FontKeyOf(measurer.CurrentFont), "SimSun;9;-12;1011");

  // Back to a known font: from the cache; the key ignores letter case.
  measurer.CurrentFont = {"SIMSUN", 9, -12};
  EXPECT_EQ(strategy.GetTextInfo(measurer).FontKey, plain);
  EXPECT_EQ(measurer.Measurements, 6);

  // A font that measures 0 wide cannot divide by zero.
  TMirokDrawCellTextStrategy other;
  TFakeMeasurer zero(0, 0, 0);
  EXPECT_EQ(other.GetTextInfo(zero).CharWidth, 1);
  EXPECT_EQ(other.CellTextHeight("abc", zero, 2), 2);
}

}  // namespace
}  // namespace vpq
