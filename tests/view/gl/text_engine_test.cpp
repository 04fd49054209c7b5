/*
 * Checks how the engine chooses between stroke fonts and filled text, and where each kind lands on
 * the canvas. The fixture writes small shape fonts into a temporary folder and builds an engine
 * over chosen folders; text is drawn between BeginRecord and EndRecord, so no window is opened.
 * Stroke text is judged by the recorded vertices, filled text by what the recorder behind
 * ITrueTypeFontEngine was handed. FTrueType belongs to the engine built last, so a test that
 * builds two engines sees only the second one's texts.
 */
#include "view/gl/shx_font_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "view/gl/shx_test_fonts.h"

namespace view::gl {
namespace {

using test::ShxDef;

// Filled text as the engine is asked for it.
class TRecordingTrueType : public ITrueTypeFontEngine {
 public:
  bool InitFont(const std::string& fontName, int pixelSize) override {
    ++Inits;
    FontName = fontName;
    PixelSize = pixelSize;
    return true;
  }
  void RenderString(TGLCanvas& canvas, const std::string& text, int size) override {
    // The matrix and the texture switch are copied during the call: DrawAlignedText has texturing
    // off again when it returns, so looking at the canvas afterwards would miss the state the text
    // was drawn in.
    Texts.push_back({text, size, canvas.ModelView(), canvas.IsEnabled(TGLCap::Texture2D)});
  }
  void FreeFonts() override { ++Frees; }

  struct TText {
    std::string Text;
    int Size;
    TGLMatrix ModelView;
    bool Textured;
  };
  int Inits = 0;
  int Frees = 0;
  std::string FontName;
  int PixelSize = 0;
  std::vector<TText> Texts;
};

class TextEngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = test::ShxTempFolder("engine");
    // '1' a unit line up, '.' and '5' a unit line right, '(' a full circle of radius 1, and '?'.
    test::ShxWrite(FDir / "both" / "txt.shx", test::ShxShapesFile({{'1', ShxDef({0x14})},
                                                                   {'.', ShxDef({0x10})},
                                                                   {'5', ShxDef({0x10})},
                                                                   {'(', ShxDef({10, 1, 0x00})},
                                                                   {'?', ShxDef({0x14, 0x10})}}));
    // The big font holds no shapes, so a character such as U'墙' finds nothing here and ends at the
    // "?" of the normal font.
    test::ShxWrite(FDir / "both" / "gbcbig.shx",
                   test::ShxBigFile({}, test::ShxInfo("big", {6, 2, 0, 0}), {{0x81, 0xFE}}));
    // This folder lacks the big font, and the folder "missing" is never written, which gives the
    // search two kinds of unusable folder to pass over.
    test::ShxWrite(FDir / "normal-only" / "txt.shx", test::ShxShapesFile({}));
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }

  std::unique_ptr<TSHXFontEngine> Engine(std::vector<std::string> folders, bool singleLine) {
    TSHXFontSettings settings;
    settings.Folders = std::move(folders);
    auto engine = std::make_unique<TSHXFontEngine>(settings);
    engine->UseSingleLineFont = [singleLine] { return singleLine; };
    // Read back as Font3DSize, 300, and Font2DSize, 12, in that order.
    engine->ReadFontSizes = [] { return std::pair{300, 12}; };
    FTrueType = std::make_shared<TRecordingTrueType>();
    engine->SetTrueTypeEngine(FTrueType);
    return engine;
  }
  std::string Folder(const char* name) const { return (FDir / name).string(); }

  std::filesystem::path FDir;
  std::shared_ptr<TRecordingTrueType> FTrueType;
};

TEST_F(TextEngineFixture, TheFirstFolderHoldingBothFontsIsChosen) {
  auto engine = Engine({Folder("missing"), Folder("normal-only"), Folder("both")}, true);
  EXPECT_TRUE(engine->SHXAvailable());
  EXPECT_EQ(engine->FontFolder(), Folder("both") + "/");
  auto none = Engine({Folder("normal-only")}, true);
  EXPECT_FALSE(none->SHXAvailable());
  // Without shape fonts every text is filled text, whatever the option says.
  TGLCanvas canvas;
  canvas.BeginRecord();
  none->DrawTextAt(canvas, "AB", {0, 0, 0}, 80, 1, 0xFFFFFF, 0);
  EXPECT_EQ(canvas.EndRecord().VertexTotal(), 0);
  ASSERT_EQ(FTrueType->Texts.size(), 1u);
  EXPECT_TRUE(FTrueType->Texts[0].Textured);
}

TEST_F(TextEngineFixture, SingleLineTextStartsTwentyUnitsInAndSpacesItsCharacters) {
  auto engine = Engine({Folder("both")}, true);
  struct TCase {
    int Size;
    // Two points for each stroke, start then end, so three one-stroke characters give six
    // vertices. Doubling the size from 80 to 160 doubles the inset and the gaps too: '.' moves
    // from 40 to 80.
    std::vector<std::array<float, 2>> Points;
  } cases[] = {
      // s = 1: '1' at 20 (13 high), '.' from 20 + 0 + 20 = 40, '5' from 40 + 13 + 20 = 73.
      {80, {{20, 0}, {20, 13}, {40, 0}, {53, 0}, {73, 0}, {86, 0}}},
      {160, {{40, 0}, {40, 26}, {80, 0}, {106, 0}, {146, 0}, {172, 0}}},
  };
  for (const TCase& c : cases) {
    TGLCanvas canvas;
    canvas.BeginRecord();
    // Switched on first, so that the check after the call proves that stroke text turns texturing
    // off itself.
    canvas.Enable(TGLCap::Texture2D);
    engine->DrawText(canvas, "1.5", c.Size, false, 0, 0, 0);
    EXPECT_FALSE(canvas.IsEnabled(TGLCap::Texture2D));
    TGLRecording rec = canvas.EndRecord();
    ASSERT_EQ(rec.VertexTotal(), static_cast<int>(c.Points.size())) << c.Size;
    for (std::size_t i = 0; i < c.Points.size(); ++i) {
      EXPECT_FLOAT_EQ(rec.Vertex(static_cast<int>(i))[0], c.Points[i][0]) << c.Size << " " << i;
      EXPECT_FLOAT_EQ(rec.Vertex(static_cast<int>(i))[1], c.Points[i][1]) << c.Size << " " << i;
    }
  }
  EXPECT_TRUE(FTrueType->Texts.empty());
}

TEST_F(TextEngineFixture, ArcsOfGlyphsBecomeFortyThreeSegmentsEach) {
  auto engine = Engine({Folder("both")}, true);
  const TCharInfo& circle = engine->CharInfo(U'(');
  ASSERT_EQ(circle.Segments.size(), 86u) << "two half circles";
  // s[2] and s[3] are a segment's end point. The pen starts at the circle's rightmost point, so
  // the centre lies one radius to the left; a font unit is 13 here, hence radius 13 and width 26.
  for (const auto& s : circle.Segments)
    EXPECT_NEAR(std::hypot(s[2] + 13, s[3]), 13, 1e-9) << "on the circle about (-13, 0)";
  EXPECT_NEAR(circle.Width, 26, 1e-9);
  // A character without a shape in either font is the normal font's "?".
  EXPECT_EQ(engine->CharInfo(U'墙').Segments.size(), 2u);
  // Two segments because "?" is defined as one stroke up and one to the right.
  EXPECT_EQ(engine->CharInfo(U'Z').Segments.size(), 2u);
}

TEST_F(TextEngineFixture, AlignedTextSizesAndOrigins) {
  auto engine = Engine({Folder("both")}, false);
  struct TCase {
    double Height;
    int Size;
    double Scale;
  } sizes[] = {{2.5, 250, 0.01}, {12.4, 12, 1}, {10, 10, 1}, {9.994, 999, 0.01}};
  // Small heights are drawn a hundred times larger under a scale of 0.01, because sizes are whole
  // numbers: 2.5 becomes 250 and 9.994 becomes 999, where 2 or 9 would be far off. At 10 and above
  // the height itself is used, so 12.4 becomes 12.
  for (const TCase& c : sizes) {
    TGLCanvas canvas;
    canvas.BeginRecord();
    engine->DrawAlignedText(canvas, "墙", {1000, 2000, 0}, 1, 1, 0, c.Height, 50, 0xFF, 0);
    EXPECT_EQ(canvas.ModelViewDepth(), 2);
    EXPECT_FALSE(canvas.IsEnabled(TGLCap::Texture2D)) << "texturing ends with the text";
    canvas.EndRecord();
    ASSERT_FALSE(FTrueType->Texts.empty());
    const auto& t = FTrueType->Texts.back();
    EXPECT_EQ(t.Size, c.Size) << c.Height;
    EXPECT_DOUBLE_EQ(t.ModelView(0, 0), c.Scale) << c.Height;
    EXPECT_DOUBLE_EQ(t.ModelView(2, 2), c.Scale) << c.Height;
    // The origin stays 1000 even under the scale of 0.01, so the translation has to come before
    // the scaling; the other order would give 10.
    EXPECT_DOUBLE_EQ(t.ModelView(0, 3), 1000) << c.Height;
  }
  const double half = std::numbers::pi / 2;
  struct TOrigin {
    std::uint8_t VAlign, HAlign;
    double Angle, X, Y;
  } origins[] = {{1, 0, 0, 100, 50},
                 {2, 2, 0, 80, 45},
                 {0, 1, 0, 60, 40},
                 {2, 2, half, 105, 30},
                 {0, 0, half, 110, 50}};
  // The text is 40 wide and 10 high. HAlign 0, 1, 2 moves it left by 0, 40 or 20; VAlign 1, 0, 2
  // moves it down by 0, 10 or 5. The shift turns with the angle: for 2, 2 at a right angle (-20,
  // -5) becomes (5, -20), which gives (105, 30). Z passes through.
  for (const TOrigin& o : origins) {
    auto p = TSHXFontEngine::GetAlignedOrigin({100, 50, 7}, o.Angle, 40, 10, o.VAlign, o.HAlign);
    EXPECT_NEAR(p.X, o.X, 1e-9) << int(o.VAlign) << int(o.HAlign) << o.Angle;
    EXPECT_NEAR(p.Y, o.Y, 1e-9) << int(o.VAlign) << int(o.HAlign) << o.Angle;
    EXPECT_EQ(p.Z, 7);
  }
}

TEST_F(TextEngineFixture, ReleasedEngineIsInitialisedAgainByTheNextText) {
  auto engine = Engine({Folder("both")}, false);
  TGLCanvas canvas;
  canvas.BeginRecord();
  engine->FreeTrueTypeFonts();
  EXPECT_EQ(FTrueType->Frees, 0) << "nothing to release before the first text";
  engine->DrawTextAt(canvas, "A", {0, 0, 0}, 0, 1, 0xFFFFFF, 0);
  // The second text finds the engine ready, so Inits stays at 1.
  engine->DrawTextAt(canvas, "B", {0, 0, 0}, 40, 1, 0xFFFFFF, 0);
  EXPECT_EQ(FTrueType->Inits, 1);
  EXPECT_EQ(FTrueType->FontName, kTrueTypeFontFamily);
  EXPECT_EQ(FTrueType->PixelSize, 52);
  EXPECT_EQ(engine->Font3DSize(), 300);
  EXPECT_EQ(engine->Font2DSize(), 12);
  ASSERT_EQ(FTrueType->Texts.size(), 2u);
  EXPECT_EQ(FTrueType->Texts[0].Size, 300) << "size 0 is Font3DSize";
  EXPECT_EQ(FTrueType->Texts[1].Size, 40);
  engine->FreeTrueTypeFonts();
  EXPECT_EQ(FTrueType->Frees, 1);
  EXPECT_FALSE(engine->FontEngineReady());
  // DrawText has to initialise a released engine just as DrawTextAt does.
  engine->DrawText(canvas, "C", 40, true, 0, 0, 0);
  EXPECT_EQ(FTrueType->Inits, 2);
  canvas.EndRecord();
  // Without an outside engine nothing is drawn and nothing fails.
  engine->SetTrueTypeEngine(nullptr);
  canvas.BeginRecord();
  engine->DrawTextAt(canvas, "D", {0, 0, 0}, 40, 1, 0xFFFFFF, 0);
  EXPECT_EQ(canvas.EndRecord().VertexTotal(), 0);
}

}  // namespace
}  // namespace view::gl
