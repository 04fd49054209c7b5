// What the scene objects of a CAD drawing draw, checked as recorded primitives: colours, dash
// patterns, widths, placement relative to the object's reference point, pictures under the
// floor and the three aggregates.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_display_fixture.h"
#include "view/gl/gl_canvas.h"
#include "view/gl/shx_font_engine.h"
#include "view/scene/scene_object.h"

namespace mxt {
namespace {

using test::TCADDrawingFixture;
using view::gl::TGLPrimitive;
using view::gl::TGLRecording;

constexpr std::array<float, 4> kSceneGreen{0, 1, 0, 1};
constexpr std::array<float, 4> kSceneBlue{0, 0, 1, 1};

// Colors is one flat array with four floats a vertex, so vertex 2 sits at 8 to 11. The index is
// not checked; callers make sure the vertex was recorded.
std::array<float, 4> SceneVertexColour(const TGLRecording& rec, int v) {
  return {rec.Colors[4 * v], rec.Colors[4 * v + 1], rec.Colors[4 * v + 2], rec.Colors[4 * v + 3]};
}

// Renders the object as a frame would (its placement applied), recording; world coordinates.
TGLRecording SceneRecord(view::scene::TGLBaseSceneObject& object, bool picking = false) {
  // A fresh canvas for each call keeps one recording from running into the next.
  view::gl::TGLCanvas canvas;
  canvas.BeginFrame();
  canvas.BeginRecord();
  view::scene::TGLRenderContext ctx;
  ctx.Canvas = &canvas;
  ctx.Picking = picking;
  object.Render(ctx);
  // Checked while the canvas is still recording. EXPECT is used because the ASSERT macros return
  // without a value and would not compile in a function that returns one.
  EXPECT_EQ(canvas.AttribDepth(), 0) << "the attribute state is restored";
  EXPECT_FALSE(canvas.IsEnabled(view::gl::TGLCap::LineStipple));
  return canvas.EndRecord();
}

// Googletest builds a new fixture object for each test, so objects added to one test's drawing do
// not show up in another's. The picture decoder and the font engine are set through static calls
// and do outlive a test.
class CADSceneObjects : public ::testing::Test, public TCADDrawingFixture {
 protected:
  template <class T>
  T& SceneObject(TMXTElementDrawObj* edo) {
    // A cast to a reference throws std::bad_cast when the object is of another class, so a wrong
    // type stops the test here.
    return dynamic_cast<T&>(*edo->GetSceneObject());
  }
};

TEST_F(CADSceneObjects, LinesDrawInTheirColourWidthAndDashPatternAndBlueDashedWhenSelected) {
  // The first three fields are set on the line, the other four are expected in the recording.
  struct TCase {
    std::uint8_t Style;
    double Width;
    bool Selected;
    float DrawnWidth;
    std::uint16_t Pattern;
    int Factor;
    std::array<float, 4> Colour;
  };
  // Widths below 1 are drawn as 1, larger ones as given. In OpenGL's reading, lowest bit first and
  // each bit repeated by the factor, 0xF0F0 at 2 is eight pixels off and eight on, and 0x3333 at 1
  // is two on, two off. Selection replaces colour, pattern and factor but keeps the width: the 3
  // wide line stays 3. Style 9 draws like style 6.
  const TCase cases[] = {
      {0, 0.5, false, 1, 0xFFFF, 1, kSceneGreen},    {0, 3, false, 3, 0xFFFF, 1, kSceneGreen},
      {0, 1.0005, false, 1, 0xFFFF, 1, kSceneGreen},  // within the tolerance of 1
      {1, 0, false, 1, 0xFFF8, 2, kSceneGreen},      {2, 0, false, 1, 0x8888, 2, kSceneGreen},
      {3, 0, false, 1, 0xFFE4, 2, kSceneGreen},      {4, 0, false, 1, 0xFF24, 2, kSceneGreen},
      {5, 0, false, 1, 0x8080, 2, kSceneGreen},      {6, 0, false, 1, 0xF0F0, 2, kSceneGreen},
      {9, 0, false, 1, 0xF0F0, 2, kSceneGreen},      {3, 0, true, 1, 0x3333, 1, kSceneBlue},
      {0, 3, true, 3, 0x3333, 1, kSceneBlue},
  };
  for (const TCase& c : cases) {
    TMXTCADLineEDO* line = Line("A", 0, 0, 100, 0, 0x00FF00, c.Style, c.Width);
    auto& object = SceneObject<TMXTCADLineEdo3D>(line);
    object.SetSelected(c.Selected);
    const TGLRecording rec = SceneRecord(object);
    const std::string what = "style " + std::to_string(c.Style) + ", width " +
                             std::to_string(c.Width) + (c.Selected ? ", selected" : "");
    // Fatal, because the checks below index the first primitive.
    ASSERT_EQ(rec.Primitives.size(), 1u) << what;
    EXPECT_EQ(rec.Primitives[0].Kind, TGLPrimitive::Lines) << what;
    EXPECT_FLOAT_EQ(rec.Primitives[0].LineWidth, c.DrawnWidth) << what;
    EXPECT_EQ(rec.Primitives[0].LinePattern, c.Pattern) << what;
    EXPECT_EQ(rec.Primitives[0].LineFactor, c.Factor) << what;
    EXPECT_EQ(SceneVertexColour(rec, 0), c.Colour) << what;
    // Comes last in the pass, since object refers to the scene object of this line.
    line->Delete();
  }
}

TEST_F(CADSceneObjects, ALineIsPlacedAtItsStartAndAnArcIsDrawnAlongItsCircle) {
  TMXTCADLineEDO* line = Line("A", 1000, 2000, 1500, 2500);
  auto& object = SceneObject<TMXTCADLineEdo3D>(line);
  EXPECT_EQ(object.Position(), geom::THVNPoint3d(1000, 2000, 0));
  EXPECT_EQ(object.GetEdo(), line);
  EXPECT_EQ(object.PartitionEDO(), line) << "picking answers the CAD object";
  TGLRecording rec = SceneRecord(object);
  ASSERT_EQ(rec.VertexTotal(), 2);
  // Vertices left relative to the start would read (0, 0) and (500, 500), so these values also
  // show that the placement was applied.
  EXPECT_EQ(rec.Vertex(0), (std::array<float, 3>{1000, 2000, 0}));
  EXPECT_EQ(rec.Vertex(1), (std::array<float, 3>{1500, 2500, 0}));

  // Moving the line moves its object on the next structure change.
  line->Move({10, 0});
  EXPECT_EQ(object.Position(), geom::THVNPoint3d(1010, 2000, 0));

  TMXTCADLineEDO* arc = HalfCircle("A", 5000, 0, 400);
  rec = SceneRecord(SceneObject<TMXTCADLineEdo3D>(arc));
  // Without this check an empty recording would pass the loop below unnoticed.
  ASSERT_GT(rec.VertexTotal(), 8) << "an arc is drawn as many segments";
  for (int v = 0; v < rec.VertexTotal(); ++v) {
    const auto p = rec.Vertex(v);
    EXPECT_NEAR(std::hypot(p[0] - 5000, p[1]), 400, 0.01);
    // The slack lets the two ends, which lie at y = 0, come out slightly above it through
    // rounding.
    EXPECT_LE(p[1], 0.01) << "the half below the centre";
  }
}

// Filled text stands in for the shape fonts here; it notes the colour each text is drawn in.
class TSceneTextEngine : public view::gl::ITrueTypeFontEngine {
 public:
  bool InitFont(const std::string&, int) override { return true; }
  // Draws nothing. The canvas state is copied here because SceneRecord's canvas is gone by the
  // time the test looks.
  void RenderString(view::gl::TGLCanvas& canvas, const std::string& text, int) override {
    Texts.push_back(text);
    Colours.push_back(canvas.CurrentColor());
    DepthTest.push_back(canvas.IsEnabled(view::gl::TGLCap::DepthTest));
  }
  void FreeFonts() override {}
  // The three lists grow together, so index i in each belongs to the same call.
  std::vector<std::string> Texts;
  std::vector<std::array<float, 4>> Colours;
  std::vector<bool> DepthTest;
};

TEST_F(CADSceneObjects, TextsAreWrittenInTheirColourOrBlueAndAnEmptyTextDrawsNothing) {
  view::gl::TSHXFontSettings settings;
  settings.Folders = {"/nonexistent-shape-fonts"};
  view::gl::SHXFontEngine::InstallFontSettings(settings);
  auto engine = std::make_shared<TSceneTextEngine>();
  view::gl::SHXFontEngine::InstallTrueTypeEngine(engine);
  // Follows both installs, so that an instance left from earlier use does not keep its own fonts
  // or engine.
  view::gl::SHXFontEngine::ResetInstance();

  TMXTCADTextEDO* text = Text("A", "AB", 300, 400, 250, cadha::Left, 0, 0x00FF00);
  auto& object = SceneObject<TMXTCADTextEdo3D>(text);
  EXPECT_EQ(object.Position(), geom::THVNPoint3d(300, 400, 0));
  SceneRecord(object);
  object.SetSelected(true);
  SceneRecord(object);
  text->SetText("");
  SceneRecord(object);
  // Three renders but two entries: the empty text never reached the engine, although the object
  // was still selected. The check also guards the indexes below.
  ASSERT_EQ(engine->Texts, (std::vector<std::string>{"AB", "AB"}));
  EXPECT_EQ(engine->Colours[0], kSceneGreen);
  EXPECT_EQ(engine->Colours[1], kSceneBlue);
  EXPECT_FALSE(engine->DepthTest[0]);

  view::gl::SHXFontEngine::InstallTrueTypeEngine(nullptr);
  view::gl::SHXFontEngine::ResetInstance();
}

// A made-up picture format: "PIC", width and height as bytes, then four bytes a pixel.
bool SceneFakeDecode(const std::vector<std::uint8_t>& bytes, view::scene::TGLTextureImage& image) {
  // The length is tested first, as bytes 3 and 4 are read below. The text "no picture" is long
  // enough but fails at its first letter.
  if (bytes.size() < 5 || bytes[0] != 'P' || bytes[1] != 'I' || bytes[2] != 'C') return false;
  // One byte a side limits a picture to 255 by 255 pixels.
  image.Width = bytes[3];
  image.Height = bytes[4];
  image.Rgba.assign(bytes.begin() + 5, bytes.end());
  return true;
}

std::string ScenePictureFile(const std::string& name, const std::string& bytes) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
  // closed before its path is returned. An existing file of that name is overwritten.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST_F(CADSceneObjects, APictureTakesItsSizeFromItsFileAndLiesUnderTheFloor) {
  view::scene::SetImageDecoder(SceneFakeDecode);
  std::string bytes = "PIC";
  bytes += static_cast<char>(100);
  bytes += static_cast<char>(50);
  bytes += std::string(100 * 50 * 4, '\x7f');
  TMXTCADImageEDO* picture = Drawing.GetImageEdos()->AddImage(ScenePictureFile("plan.pic", bytes));
  auto& object = SceneObject<TMXTCADImageEDO3D>(picture);
  ASSERT_TRUE(object.HasImage());
  // The size comes out at 20 drawing units a pixel: 100 pixels give 2000, and 50 give 1000.
  EXPECT_DOUBLE_EQ(picture->GetWidth(), 2000);
  EXPECT_DOUBLE_EQ(picture->GetHeight(), 1000);
  EXPECT_EQ(object.PlacementKind(), view::scene::TGLPlacementKind::CADPicture);
  TGLRecording rec = SceneRecord(object);
  ASSERT_EQ(rec.Primitives.size(), 1u);
  EXPECT_EQ(rec.Primitives[0].Kind, TGLPrimitive::Quads);
  const std::vector<std::array<float, 3>> corners{
      {0, 0, -30}, {2000, 0, -30}, {2000, 1000, -30}, {0, 1000, -30}};
  EXPECT_EQ(rec.IssuedPoints(0), corners);
  EXPECT_TRUE(SceneRecord(object, true).Primitives.empty()) << "a picture is not picked";

  // Unreadable: a missing file, and a file that is no picture.
  for (const std::string& file :
       {std::string("/nonexistent/plan.pic"), ScenePictureFile("bad.pic", "no picture")}) {
    TMXTCADImageEDO* bad = Drawing.GetImageEdos()->AddImage(file);
    auto& badObject = SceneObject<TMXTCADImageEDO3D>(bad);
    EXPECT_FALSE(badObject.HasImage()) << file;
    EXPECT_TRUE(SceneRecord(badObject).Primitives.empty()) << file;
  }
  view::scene::SetImageDecoder(nullptr);
}

TEST_F(CADSceneObjects, AggregatesDrawLinesAsSegmentsTextsAsStrokesAndTheSmallestAsPoints) {
  TMXTCADHideEdosContainer& hide = *Drawing.GetHideEdosContainer();
  TMXTCADLineEDO* line = Line("A", 0, 0, 10, 0, 0x00FF00);
  TMXTCADLineEDO* arc = HalfCircle("A", 100, 0, 10, 0x00FF00);
  // The second argument, not the object's own length, decides the kind. A line goes to the
  // segments at 5, to the points at 2.9 and nowhere at 1.59; a text becomes a stroke at 5, a point
  // at 0.8 and nothing at 0.79. A refusal returns -1.
  EXPECT_EQ(hide.Add(line, 5), cadhk::Lines);
  EXPECT_EQ(hide.Add(arc, 5), cadhk::Lines);
  struct TStroke {
    std::uint8_t Align;
    std::array<float, 3> From, To;
  };
  // "ab" at height 3 is 4 wide; the texts run along 90 degrees from (0, 0).
  const TStroke strokes[] = {{cadha::Left, {0, 0, 0}, {0, 4, 0}},
                             {cadha::Right, {0, 0, 0}, {0, -4, 0}},
                             {cadha::Centre, {0, -2, 0}, {0, 2, 0}}};
  for (const TStroke& s : strokes)
    EXPECT_EQ(hide.Add(Text("A", "ab", 0, 0, 3, s.Align, M_PI / 2), 5), cadhk::TextStrokes);
  TMXTCADLineEDO* dot = Line("A", 0, 0, 6, 8);
  TMXTCADTextEDO* speck = Text("A", "x", 50, 60, 1);
  EXPECT_EQ(hide.Add(dot, 2.9), cadhk::Points);
  EXPECT_EQ(hide.Add(speck, 0.8), cadhk::Points);
  EXPECT_EQ(hide.Add(Line("A", 0, 0, 1, 0), 1.59), -1);
  // The refusal leaves the earlier entry for speck alone: the points recorded below still number
  // two.
  EXPECT_EQ(hide.Add(speck, 0.79), -1);

  auto record = [&](std::uint8_t kind) {
    auto& object = dynamic_cast<TMXTCADHideEdos3D&>(*Aggregate(kind).GetSceneObject());
    return SceneRecord(object);
  };
  TGLRecording rec = record(cadhk::Lines);
  ASSERT_EQ(rec.VertexTotal(), 6) << "a segment, and an arc as two";
  EXPECT_EQ(rec.Vertex(1), (std::array<float, 3>{10, 0, 0}));
  // Vertices 0 and 1 are the line, 2 and 3 the arc's first chord, 4 and 5 its second. Vertex 3
  // therefore ends the first chord at the lowest point of the half circle, 10 below the centre
  // (100, 0).
  EXPECT_NEAR(rec.Vertex(3)[0], 100, 1e-3) << "the arc's middle";
  EXPECT_NEAR(rec.Vertex(3)[1], -10, 1e-3);
  EXPECT_EQ(SceneVertexColour(rec, 0), kSceneGreen);

  rec = record(cadhk::TextStrokes);
  ASSERT_EQ(rec.VertexTotal(), 6);
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) {
      // Strokes come in the order the texts were added, two vertices each. The tolerance is needed
      // because the cosine of M_PI / 2 is not exactly zero in floating point.
      EXPECT_NEAR(rec.Vertex(2 * i)[k], strokes[i].From[k], 1e-4) << "stroke " << i;
      EXPECT_NEAR(rec.Vertex(2 * i + 1)[k], strokes[i].To[k], 1e-4) << "stroke " << i;
    }
  }
  rec = record(cadhk::Points);
  ASSERT_EQ(rec.Primitives.size(), 1u);
  EXPECT_EQ(rec.Primitives[0].Kind, TGLPrimitive::Points);
  ASSERT_EQ(rec.VertexTotal(), 2);
  EXPECT_EQ(rec.Vertex(0), (std::array<float, 3>{3, 4, 0})) << "a line's middle";
  EXPECT_EQ(rec.Vertex(1), (std::array<float, 3>{50, 60, 0})) << "a text's insertion point";

  // Frozen aggregates neither rebuild nor move; thawing has them rebuild at once.
  int changes = 0;
  // Declared after changes, so the counter outlives the callback that holds a reference to it.
  view::scene::TGLScene scene;
  scene.OnChange = [&changes] { ++changes; };
  auto& lines = dynamic_cast<TMXTCADHideEdos3D&>(*Aggregate(cadhk::Lines).GetSceneObject());
  scene.Objects().AddBorrowedChild(lines);
  // Adding the child may itself report a change, so counting starts here.
  changes = 0;
  hide.FreezeAggregates();
  hide.Refresh();
  EXPECT_EQ(changes, 0);
  hide.ThawAggregates();
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(hide.Remove(line));
  // The first call took the line out, so the second finds nothing and says so.
  EXPECT_FALSE(hide.Remove(line));
  // The scene is a local that ends with the test while the drawing lives on, so the borrowed
  // aggregate is unhooked first.
  lines.DetachBorrowed();
}

}  // namespace
}  // namespace mxt
