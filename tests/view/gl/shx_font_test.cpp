/*
 * Feeds hand-built font bytes to the shape-font reader and checks the vertices, pen position and
 * metrics that come out. Single glyphs are tested first, through ShxLoaded and DrawGlyph or
 * BuildGlyph, which append vertices and move the x and y passed in. Damaged files and endless
 * shape references must be refused. The fixture then writes fonts to a temporary folder to test
 * whole texts through the font list, with its search paths, fallbacks and metrics. The last test
 * reads the fonts that the build generates.
 */
#include "view/gl/shx_font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/encoding.h"
#include "base/file_utils.h"
#include "view/gl/shx_test_fonts.h"

namespace view::gl {
namespace {

using test::ShxDef;
constexpr double kShxTestPi = std::numbers::pi;

struct TShxPoint {
  double X, Y;
  bool PenDown;
  double Bulge;
};

// The size check leaves this helper before want or got is indexed out of range. It ends just the
// helper, so the calling test carries on.
void ExpectVertices(const TsgSHXVertices& got, std::vector<TShxPoint> want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].X, want[i].X, 1e-9) << what << " vertex " << i;
    EXPECT_NEAR(got[i].Y, want[i].Y, 1e-9) << what << " vertex " << i;
    EXPECT_EQ(got[i].PenDown, want[i].PenDown) << what << " vertex " << i;
    EXPECT_NEAR(got[i].Bulge, want[i].Bulge, 1e-9) << what << " vertex " << i;
  }
}

// The file name is a mere label here, because the bytes are loaded directly and no such file has
// to exist.
TsgSHXFont ShxLoaded(const std::string& bytes) {
  TsgSHXFont font("test.shx");
  EXPECT_TRUE(font.LoadFromBytes(bytes));
  return font;
}

// "A": up-right one unit, then down-right one unit.
const std::string kShxA = ShxDef({0x12, 0x1E});
// One unit up, then one unit right. Its outline differs from that of "A", so a fallback to "?" can
// be told from a drawn letter.
const std::string kShxQuestion = ShxDef({0x14, 0x10});

TEST(ShxShapes, ShapeOfACharacterDrawsAndCodesAbove255CannotBeReached) {
  // Shape 300 is really in the file, so its refusal below comes from the character code and not
  // from a missing record.
  TsgSHXFont font = ShxLoaded(test::ShxShapesFile({{65, kShxA}, {300, kShxA}}));
  EXPECT_EQ(font.FontKind(), 0);
  EXPECT_EQ(font.Above(), 6);
  EXPECT_EQ(font.Below(), 2);
  TsgSHXVertices v;
  double x = 10, y = 5;
  ASSERT_TRUE(font.DrawGlyph('A', false, x, y, v, false, false));
  // The first vertex is the pen's start, and the two vectors add (1, 1) and (1, -1). The pen is
  // left at (12, 5), which is where a following character would begin.
  ExpectVertices(v, {{10, 5, true, 0}, {11, 6, true, 0}, {12, 5, true, 0}}, "A");
  EXPECT_DOUBLE_EQ(x, 12);
  EXPECT_DOUBLE_EQ(y, 5);
  v.clear();
  EXPECT_FALSE(font.DrawGlyph(300, false, x, y, v, false, false));
  EXPECT_FALSE(font.DrawGlyph(0, false, x, y, v, false, false)) << "the font info";
  EXPECT_FALSE(font.DrawGlyph('B', false, x, y, v, false, false));
  EXPECT_TRUE(v.empty());
}

// Each row: shape bytes, vertical or not, the vertices they give from (0, 0).
TEST(ShxShapes, CommandsGiveTheirVertices) {
  // For octant 0x14 with radius 2 the start lies at 45 degrees, which puts the centre at (-r2,
  // -r2) from the pen. Half a turn later the pen is at (-2 * r2, -2 * r2).
  const double r2 = std::sqrt(2.0);
  struct TCase {
    const char* Name;
    // Scale codes combine: 4, 6 multiplies by 6 and 3, 4 divides by 4, so a vector of 2 becomes 3.
    // Bulge operands are divided by 127, so 127 gives 1, a half circle. In the stack case the
    // first pop finds nothing, four of the five pushes are kept, and so four of the last five pops
    // move the pen.
    std::string Bytes;
    bool Vertical;
    // A bulge is the tangent of a quarter of the swept angle, stored with the vertex where the arc
    // ends and negative when clockwise. A quarter circle clockwise gives -tan(22.5 degrees). Pops
    // appear as vertices with the pen up.
    std::vector<TShxPoint> Want;
  } cases[] = {
      {"14 skips a vector in horizontal text",
       ShxDef({14, 0x10, 0x14}),
       false,
       {{0, 0, true, 0}, {0, 1, true, 0}}},
      {"14 draws the vector in vertical text",
       ShxDef({14, 0x10, 0x14}),
       true,
       {{0, 0, true, 0}, {1, 0, true, 0}, {1, 1, true, 0}}},
      {"14 skips every operand of the command",
       ShxDef({14, 8, 5, 5, 0x10}),
       false,
       {{0, 0, true, 0}, {1, 0, true, 0}}},
      {"10 with octant 0x00 is a full circle of two halves",
       ShxDef({10, 2, 0x00}),
       false,
       {{0, 0, true, 0}, {-4, 0, true, 1}, {0, 0, true, 1}}},
      {"10 with octant 0x14 is 180 degrees from octant 1",
       ShxDef({10, 2, 0x14}),
       false,
       {{0, 0, true, 0}, {-2 * r2, -2 * r2, true, 1}}},
      {"10 clockwise has a negative bulge",
       ShxDef({10, 1, 0x82}),
       false,
       {{0, 0, true, 0}, {-1, -1, true, -std::tan(2 * kShxTestPi / 16)}}},
      {"3 with 0 keeps the scale", ShxDef({3, 0, 0x10}), false, {{0, 0, true, 0}, {1, 0, true, 0}}},
      {"3 and 4 scale the vectors",
       ShxDef({4, 6, 3, 4, 0x20}),
       false,
       {{0, 0, true, 0}, {3, 0, true, 0}}},
      {"2 lifts the pen for 8 and 9",
       ShxDef({2, 8, 3, -2, 1, 9, 1, 1, -1, 0, 0, 0}),
       false,
       {{0, 0, true, 0}, {3, -2, false, 0}, {4, -1, true, 0}, {3, -1, true, 0}}},
      {"12 and 13 carry bulges",
       ShxDef({12, 4, 0, 127, 13, 0, 4, -127, 2, 0, 0, 0, 0}),
       false,
       {{0, 0, true, 0}, {4, 0, true, 1}, {4, 4, true, -1}, {6, 4, true, 0}}},
      {"a fifth push and an empty pop are ignored",
       ShxDef({6, 0x10, 5, 5, 5, 5, 5, 0x10, 6, 6, 6, 6, 6}),
       false,
       {{0, 0, true, 0},
        {1, 0, true, 0},
        {2, 0, true, 0},
        {1, 0, false, 0},
        {1, 0, false, 0},
        {1, 0, false, 0},
        {1, 0, false, 0}}},
  };
  for (const TCase& c : cases) {
    TsgSHXFont font = ShxLoaded(test::ShxShapesFile({{66, c.Bytes}}));
    TsgSHXVertices v;
    double x = 0, y = 0;
    ASSERT_TRUE(font.DrawGlyph(66, c.Vertical, x, y, v, false, false)) << c.Name;
    ExpectVertices(v, c.Want, c.Name);
  }
}

TEST(ShxShapes, FractionalArcEndsWhereItsOffsetsSay) {
  // Radius 10, octant 0, one octant, no offsets: a 45 degree arc from angle 0.
  TsgSHXFont font = ShxLoaded(test::ShxShapesFile({{66, ShxDef({11, 0, 0, 0, 10, 0x01})}}));
  TsgSHXVertices v;
  double x = 0, y = 0;
  ASSERT_TRUE(font.DrawGlyph(66, false, x, y, v, false, false));
  ASSERT_EQ(v.size(), 2u);
  // The pen stands on the start; 45 degrees further on the circle about (-10, 0).
  EXPECT_NEAR(x, 10 * std::cos(kShxTestPi / 4) - 10, 1e-9);
  // The end is near (-2.93, 7.07): the start sits at angle 0 of a circle with radius 10, so the
  // centre is 10 to the left.
  EXPECT_NEAR(y, 10 * std::sin(kShxTestPi / 4), 1e-9);
  // A quarter of 45 degrees is pi / 16.
  EXPECT_NEAR(v[1].Bulge, std::tan(kShxTestPi / 16), 1e-9);
}

TEST(ShxShapes, SubShapesChainAndHostileChainsEndTheGlyph) {
  // Shape 66 draws "A" and goes on from where it ended. Shape 67 refers to itself, and 68 and 69
  // refer to each other, so without a depth limit these would not finish.
  test::TShapeBytes shapes = {{65, kShxA},
                              {66, ShxDef({7, 65, 0x10})},
                              {67, ShxDef({7, 67})},
                              {68, ShxDef({7, 69})},
                              {69, ShxDef({7, 68})}};
  // A chain deeper than the limit: 100 -> 101 -> ... -> 120.
  for (unsigned n = 100; n < 120; ++n) shapes.push_back({n, ShxDef({7, static_cast<int>(n + 1)})});
  shapes.push_back({120, ShxDef({0x10})});
  TsgSHXFont font = ShxLoaded(test::ShxShapesFile(shapes));
  TsgSHXVertices v;
  double x = 0, y = 0;
  ASSERT_TRUE(font.DrawGlyph(66, false, x, y, v, false, false));
  // Two units from "A" plus one from the shape's own vector.
  EXPECT_DOUBLE_EQ(x, 3);
  for (unsigned code : {67u, 68u, 100u}) {
    v.clear();
    x = y = 0;
    EXPECT_FALSE(font.DrawGlyph(code, false, x, y, v, false, false)) << code;
    // A failed glyph leaves neither vertices nor a moved pen behind, so a caller can draw a
    // substitute at the same place.
    EXPECT_TRUE(v.empty()) << code;
    EXPECT_EQ(x, 0) << code;
  }
  v.clear();
  // The chain from this code to 120 holds exactly kSHXMaxSubShapeDepth shapes, the longest that
  // must still draw. Starting at 100 there are 21, which is refused above.
  EXPECT_TRUE(font.DrawGlyph(120 - kSHXMaxSubShapeDepth + 1, false, x, y, v, false, false))
      << "a chain within the limit draws";
}

TEST(ShxShapes, CountsAndOffsetsOutsideTheFileAreRefused) {
  // Strings with zero bytes are built with an explicit length, since the constructor would
  // otherwise stop at the first zero. The last row claims 0xFFFF index entries, and no byte
  // follows.
  struct TCase {
    const char* Name;
    std::string Bytes;
  } refused[] = {
      {"unknown signature", "AutoCAD-86 shapes 2.0\r\n\x1A" + std::string(10, '\0')},
      {"not a font", "hello"},
      {"empty", ""},
      {"header cut short", std::string("AutoCAD-86 shapes 1.0\r\n\x1A", 24) + "\x01"},
      {"index beyond the file",
       std::string("AutoCAD-86 shapes 1.0\r\n\x1A", 24) + std::string("\0\0\0\0\xFF\xFF", 6)},
  };
  for (const TCase& c : refused) {
    TsgSHXFont font("bad.shx");
    EXPECT_FALSE(font.LoadFromBytes(c.Bytes)) << c.Name;
    EXPECT_FALSE(font.Loaded()) << c.Name;
  }
  // A byte count running past the end: the shape is not found, the others are.
  std::string file = test::ShxShapesFile({{65, kShxA}, {66, kShxA}});
  // Definitions stand at the end in index order, so the cut hits shape 66 alone. Its declared size
  // now exceeds what is left, yet the font as a whole must still load.
  file.resize(file.size() - 2);
  TsgSHXFont font = ShxLoaded(file);
  TsgSHXVertices v;
  double x = 0, y = 0;
  EXPECT_TRUE(font.DrawGlyph(65, false, x, y, v, false, false));
  EXPECT_FALSE(font.DrawGlyph(66, false, x, y, v, false, false));
  EXPECT_FALSE(TsgSHXFont("/nonexistent/none.shx").LoadFont());
}

TEST(ShxBigFonts, EscapeRangesIndexAndExtendedSubShapes) {
  std::string bytes = test::ShxBigFile({{0xB0A1, ShxDef({0x40})}, {0x8141, ShxDef({0x14})}},
                                       test::ShxInfo("big", {10, 3, 0, 0}), {{0x81, 0xFE}});
  TsgSHXFont big = ShxLoaded(bytes);
  EXPECT_EQ(big.FontKind(), 1);
  EXPECT_FALSE(big.IsExtended());
  EXPECT_EQ(big.Above(), 10);
  // The one range is 0x81 to 0xFE, so 0x80 falls just outside it.
  EXPECT_TRUE(big.IsLeadByte(0xB0));
  EXPECT_FALSE(big.IsLeadByte(0x80));
  EXPECT_TRUE(big.IsLeadChar(0xFE01));
  // Two shapes plus the font info, which is stored as number 0.
  EXPECT_EQ(big.ShapeCount(), 3);
  // The file lists 0xB0A1 before 0x8141, so a binary search works on these records after sorting
  // and not in file order.
  EXPECT_GE(big.FindRecord(0xB0A1), 1);
  EXPECT_GE(big.FindRecord(0x8141), 1) << "records are sorted for the search";

  // Extended: the font info is the name and 6 bytes; 7, flag, 0x01, 0x02, x, y, w, h refers to
  // shape 258 drawn from (x, y).
  std::string ext = test::ShxBigFile(
      {{258, ShxDef({0x10})}, {0x8141, ShxDef({7, 0, 0x01, 0x02, 3, 0, 10, 10, 0x14})}},
      test::ShxInfo("ext", {16, 0, 0, 16, 0}), {{0x81, 0xFE}});
  TsgSHXFont extended = ShxLoaded(ext);
  EXPECT_TRUE(extended.IsExtended());
  EXPECT_EQ(extended.ExtHeight(), 16);
  EXPECT_EQ(extended.ExtWidth(), 16);
  TsgSHXVertices v;
  double x = 0, y = 0, scale = 1;
  ASSERT_TRUE(extended.BuildGlyph(0x8141, x, y, v, false, scale));
  // The sub-shape's origin (3, 0) is reached with the pen up. Shape 258 (0x0102) then draws one
  // unit right, and the glyph's own last vector one unit up.
  ExpectVertices(v, {{0, 0, true, 0}, {3, 0, false, 0}, {4, 0, true, 0}, {4, 1, true, 0}},
                 "extended");
  std::string missing = test::ShxBigFile({{0x8141, ShxDef({7, 0, 0x01, 0x03, 0, 0, 1, 1})}},
                                         test::ShxInfo("ext", {16, 0, 0, 16, 0}), {{0x81, 0xFE}});
  TsgSHXFont noSub = ShxLoaded(missing);
  v.clear();
  // One missing sub-shape fails the whole glyph.
  EXPECT_FALSE(noSub.BuildGlyph(0x8141, x, y, v, false, scale)) << "shape 259 is missing";
}

// Texts through the font list, from files in a folder.
class ShxTextFixture : public ::testing::Test {
 protected:
  // The two fonts differ in Above, 6 against 12, which shows whose metrics a text gets and how a
  // substitute is scaled. The capitals in GBCBIG.SHX make lookups by lower-case name depend on the
  // case-blind search.
  void SetUp() override {
    FDir = test::ShxTempFolder("text");
    test::ShxWrite(FDir / "txt.shx",
                   test::ShxShapesFile({{'A', kShxA}, {'?', kShxQuestion}}, 6, 2));
    test::ShxWrite(FDir / "GBCBIG.SHX",
                   test::ShxBigFile({{0xB0A1, ShxDef({0x40})}}, test::ShxInfo("big", {12, 3, 0, 0}),
                                    {{0x81, 0xFE}}));
  }
  // Deletes the folder with all it holds, so each test starts from newly written fonts.
  void TearDown() override { std::filesystem::remove_all(FDir); }
  std::filesystem::path FDir;
};

TEST_F(ShxTextFixture, LeadBytePairsUseTheBigFontAndALoneLastLeadTheNormalFont) {
  TsgSHXFontList list("/nonexistent;" + FDir.string(), "txt.shx");
  // Paths are separated by semicolons, and the folder that does not exist is dropped.
  ASSERT_EQ(list.SearchPaths().size(), 1u);
  TsgSHXVertices v;
  TsgSHXTextMetrics m = list.GetTextPolyline("txt.shx", "gbcbig.shx", "\xB0\xA1", v, false);
  ExpectVertices(v, {{0, 0, true, 0}, {4, 0, true, 0}}, "big glyph");
  EXPECT_DOUBLE_EQ(m.Advance, 4);
  EXPECT_DOUBLE_EQ(m.Above, 12) << "metrics of the big font";
  EXPECT_DOUBLE_EQ(m.Descent, -3);

  v.clear();
  // With no byte after it, 0xB0 cannot form a pair. The substitute starts where "A" ended, which
  // is why (2, 0) appears twice, and the metrics stay those of the normal font.
  m = list.GetTextPolyline("txt.shx", "gbcbig.shx", "A\xB0", v, false);
  // "A", then the lone lead byte as the normal font's "?".
  ExpectVertices(v,
                 {{0, 0, true, 0},
                  {1, 1, true, 0},
                  {2, 0, true, 0},
                  {2, 0, true, 0},
                  {2, 1, true, 0},
                  {3, 1, true, 0}},
                 "lone lead");
  EXPECT_DOUBLE_EQ(m.Above, 6);

  // A big-font code without a shape: the normal "?" scaled by 12 / 6.
  v.clear();
  // 0xC7 lies in the lead range, so the pair is read as one code and gives one "?" instead of two.
  m = list.GetTextPolyline("txt.shx", "gbcbig.shx", "\xC7\xBD", v, false);
  ExpectVertices(v, {{0, 0, true, 0}, {0, 2, true, 0}, {2, 2, true, 0}}, "missing big code");
  EXPECT_DOUBLE_EQ(m.Advance, 2);
}

TEST_F(ShxTextFixture, ControlBytesDrawUnderAndOverLines) {
  TsgSHXFontList list(FDir.string(), "txt.shx");
  TsgSHXVertices v;
  // The literals are split because a hex escape takes every hex digit after it: "\x01A" would be
  // the single byte 0x1A. Codes 1 and 2 enclose the underlined part, 3 and 4 the overlined one.
  // Drawing a line does not move the text pen, so the second "A" starts at (2, 0).
  list.GetTextPolyline("txt.shx", "",
                       "\x01"
                       "A\x02\x03"
                       "A\x04",
                       v, false);
  // "A" (advance 2), the underline shifted left by 15% of it at -0.2 * Above; then the
  // second "A" and its overline at 1.2 * Above.
  ExpectVertices(v,
                 {{0, 0, true, 0},
                  {1, 1, true, 0},
                  {2, 0, true, 0},
                  {-0.3, -1.2, false, 0},
                  {1.7, -1.2, true, 0},
                  {2, 0, true, 0},
                  {3, 1, true, 0},
                  {4, 0, true, 0},
                  {1.7, 7.2, false, 0},
                  {3.7, 7.2, true, 0}},
                 "lines");
}

TEST_F(ShxTextFixture, FontsAreFoundWithoutRegardToCaseAndMissingOnesFallBack) {
  TsgSHXFontList list(FDir.string(), "TXT.SHX");
  EXPECT_NE(list.GetFont("gbcbig.shx"), nullptr);
  // Equal pointers: both spellings share one loaded font.
  EXPECT_EQ(list.GetFont("Txt.Shx"), list.GetFont("txt.shx"));
  EXPECT_EQ(list.GetFont("other.shx")->FileName(), list.DefaultFontFile())
      << "a missing font is the default one";
  TsgSHXFontList empty("/nonexistent", "txt.shx");
  // With the default font missing too, there is nothing to fall back on, so callers must expect a
  // null pointer.
  EXPECT_EQ(empty.GetFont("txt.shx"), nullptr);
}

// The fonts the build generates read back.
TEST(ShxGeneratedFonts, StrokeFontHoldsItsSourceGlyphsAndBigFontTheSymbols) {
  const std::string folder = base::GetExePath() + "data/Fonts/";
  TsgSHXFontList list(folder, "txt.shx");
  TsgSHXFont* font = list.GetFont("txt.shx");
  ASSERT_NE(font, nullptr) << "generated fonts missing in " << folder;
  EXPECT_EQ(font->Above(), 6);
  // "A" of the Roman simplex source: margins -9, 9; strokes (0,-12)-(-8,9), (0,-12)-(8,9),
  // (-5,2)-(5,2) with y downwards and the baseline at 9; written from the left margin with y
  // up, at 2/7 of the source's units.
  const double k = 2.0 / 7;
  // A source point (x, y) becomes (x + 9, 9 - y), so (0, -12) gives (9, 21) and (-5, 2) gives (4,
  // 7). The top, 21 * 2 / 7, is exactly the font's Above of 6.
  std::vector<std::array<double, 4>> want = {
      {9 * k, 21 * k, 1 * k, 0}, {9 * k, 21 * k, 17 * k, 0}, {4 * k, 7 * k, 14 * k, 7 * k}};
  TsgSHXVertices v;
  double x = 0, y = 0;
  ASSERT_TRUE(font->DrawGlyph('A', false, x, y, v, false, false));
  std::vector<std::array<double, 4>> got;
  // Pen-up moves and strokes of zero length are left out, so that just the visible lines are
  // compared.
  for (std::size_t i = 1; i < v.size(); ++i)
    if (v[i].PenDown && (v[i].X != v[i - 1].X || v[i].Y != v[i - 1].Y))
      got.push_back({v[i - 1].X, v[i - 1].Y, v[i].X, v[i].Y});
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[i][c], want[i][c], 1e-9) << i << "," << c;
  // Both margins together are 18 source units.
  EXPECT_NEAR(x, 18 * k, 1e-9) << "the pen ends at the advance";
  EXPECT_NEAR(y, 0, 1e-9);

  for (const char* symbol : {"°", "±", "×"}) {
    // Big-font shapes are numbered by their two GBK bytes, so the UTF-8 literal has to be
    // converted first.
    std::string gbk = base::Utf8ToGbk(symbol);
    ASSERT_EQ(gbk.size(), 2u);
    TsgSHXVertices text;
    list.GetTextPolyline("txt.shx", "gbcbig.shx", gbk, text, false);
    TsgSHXVertices direct;
    double bx = 0, by = 0;
    // Without the casts a signed char of 0x80 or more would be extended with one bits and spoil
    // the code.
    unsigned code = (static_cast<std::uint8_t>(gbk[0]) << 8) | static_cast<std::uint8_t>(gbk[1]);
    ASSERT_TRUE(list.GetFont("gbcbig.shx")->DrawGlyph(code, false, bx, by, direct, false, false))
        << symbol;
    // Equal sizes show that the text used the symbol's own shape and not the substitute.
    ASSERT_EQ(text.size(), direct.size()) << symbol;
    EXPECT_GT(direct.size(), 3u) << symbol;
  }
  // A Chinese character has no shape: the normal font's "?".
  TsgSHXVertices wall, question;
  list.GetTextPolyline("txt.shx", "gbcbig.shx", base::Utf8ToGbk("墙"), wall, false);
  double qx = 0, qy = 0;
  font->DrawGlyph('?', false, qx, qy, question, false, false);
  ASSERT_EQ(wall.size(), question.size());
  // The "?" matches without scaling, which requires both generated fonts to have the same Above;
  // otherwise it would be stretched as in the missing big code case.
  for (std::size_t i = 0; i < wall.size(); ++i) EXPECT_NEAR(wall[i].X, question[i].X, 1e-9);
}

}  // namespace
}  // namespace view::gl
