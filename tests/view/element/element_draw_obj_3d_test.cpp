/*
 * Checks what a single element's drawing object decides for itself: frame mode, colour, opacity,
 * texture, draw rank and label. The Object helper gives it a model state, binds it to an element
 * and refreshes it, in that order. Tests then change the shared state, the style or the selection
 * and read the answers again, mostly without another refresh, because colour and opacity are
 * worked out when asked for. Decoders, object makers, font engines and system models are installed
 * globally, so the tests that set them also put them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/record.h"
#include "geom/curve.h"
#include "model/core/model_options.h"
#include "model/core/project_model_state.h"
#include "model/core/scene_object_factory.h"
#include "model/core/shape_kinds.h"
#include "model/core/stub_display_style.h"
#include "model/geometry/line_shape.h"
#include "view/element/element_draw_obj_3d.h"
#include "view/element/style_test_fixture.h"
#include "view/gl/shx_font_engine.h"
#include "view/scene/scene_buffer.h"

namespace view::test {
namespace {

constexpr double kPi = std::numbers::pi;

// A model state that tests write to directly. Current is the element type being worked on, and
// changing it alters the colour, opacity and rank of objects already made.
class TViewState : public mxt::IMXTProjectModelState {
 public:
  std::int32_t GetCurElementTypeID() const override { return Current; }
  std::shared_ptr<zeb::IZEBRecord> GetCurFloorRecord() const override { return nullptr; }
  mxt::TMXTOffsetSetting GetOffsetSetting() const override { return {}; }
  std::uint8_t GetSubLayer(std::int32_t) const override { return 0; }
  // The bounds-checked at() throws for a family outside 0..4 instead of reading past the array.
  bool GetSlopeDisplay(int family) const override { return Slopes.at(family); }
  std::int32_t Current = 0;
  std::array<bool, 5> Slopes{};
};

// A face whose top is sloped.
class TSlopedShape : public mxt::test::TTestShape, public mxt::IMXTFaceShape {
 public:
  int GetElevKind() const override { return 1; }
  bool IsFlatTop() const override { return false; }
};

// A style of a fixed opacity and colours.
class TOpacityStyle : public mxt::test::TStubDisplayStyle {
 public:
  explicit TOpacityStyle(std::uint8_t opacity) : Opacity(opacity) {
    // The lowest byte is red, so 0x00FF00 reads back as green {0, 255, 0} and 0x0000FF as red
    // {255, 0, 0}.
    Solid = 0x00FF00;
    Border = 0x0000FF;
  }
  // A percentage despite the name, where 100 is opaque: 40 gives an alpha of 0.4.
  std::uint8_t GetTransparent() const override { return Opacity; }
  std::uint8_t Opacity;
};

// An element standing for a composite (a balcony) that asks for its own draw mode.
class TCompositeEDO : public TTestEDO, public mxt::IMXTCompositeMembers {
 public:
  std::uint8_t GetDrawMode() const override { return Mode; }
  bool IsComposite() const override { return true; }
  int MemberCount() const override { return 0; }
  void RegisterMember(mxt::TMXTElementDrawObj*) override {}
  void UnregisterMember(mxt::TMXTElementDrawObj*) override {}
  std::uint8_t Mode = 101;
};

class ElementObjects : public TStyleFixture {
 protected:
  // The model state goes in before the refresh, which may already ask for the current type. The
  // object keeps the element's address, not a copy.
  std::unique_ptr<TMXTElementDrawObj3D> Object(mxt::TMXTElementDrawObj& edo) {
    auto object = std::make_unique<TMXTElementDrawObj3D>();
    object->SetModelState(State);
    object->SetEDO(&edo);
    object->RefreshFromEDO();
    return object;
  }
  TRGB Colour(const TMXTElementDrawObj3D& object) {
    // GetDrawColour also reports a transparency, which the colour tests have no use for.
    int transparency = 0;
    TRGB colour{};
    object.GetDrawColour(transparency, colour);
    return colour;
  }
  // Shared with the objects, so that a test can change the current type or a slope switch after
  // they are made.
  std::shared_ptr<TViewState> State = std::make_shared<TViewState>();
};

TEST_F(ElementObjects, VoidsStayInFrameModeAndPostCastStripsSolid) {
  // Type 7 is in frame mode from the start and ignores a request to leave it. Type 63 is the
  // reverse and never enters it, while a wall simply follows the setter.
  auto opening = Object(Element(1, 7));
  EXPECT_TRUE(opening->GetFrameMode());
  opening->SetFrameMode(false);
  EXPECT_TRUE(opening->GetFrameMode());

  auto strip = Object(Element(2, 63));
  strip->SetFrameMode(true);
  EXPECT_FALSE(strip->GetFrameMode());

  auto wall = Object(Element(3, 0));
  wall->SetFrameMode(true);
  EXPECT_TRUE(wall->GetFrameMode());
}

TEST_F(ElementObjects, ASecondBindingChangesNothing) {
  TTestEDO& wall = Element(1, 0);
  TTestEDO& opening = Element(2, 7);
  auto object = Object(wall);
  // The first binding holds. Had the second been taken, the object would report type 7 and be
  // forced into frame mode.
  object->SetEDO(&opening);
  EXPECT_EQ(object->GetEDO(), &wall);
  EXPECT_EQ(object->GetElementType(), 0);
  EXPECT_FALSE(object->GetFrameMode());
}

TEST_F(ElementObjects, SelectedFinishesAreLightBlueWhileWallsAreCurrent) {
  TTestEDO& finish = Element(1, 36);
  finish.SetDisplayStyle(std::make_shared<TOpacityStyle>(100));
  auto object = Object(finish);
  EXPECT_EQ(Colour(*object), (TRGB{0, 255, 0})) << "the style's solid colour";
  object->SetSelected(true);
  // The light blue needs both the selection and type 0 as the current one. With another type
  // current, or -1 for none, the ordinary selection colour returns.
  State->Current = 0;
  EXPECT_EQ(Colour(*object), kSelectedFinishColour);
  State->Current = 15;
  EXPECT_EQ(Colour(*object), kSelectedColour);
  State->Current = -1;
  EXPECT_EQ(Colour(*object), kSelectedColour);
  // Selection outranks frame mode; the border colour shows only once the object is deselected.
  object->SetFrameMode(true);
  EXPECT_EQ(Colour(*object), kSelectedColour);
  object->SetSelected(false);
  EXPECT_EQ(Colour(*object), (TRGB{255, 0, 0})) << "the style's border colour in frame mode";
}

TEST_F(ElementObjects, SlopedSlabsArePurpleOnlyWithTheirSwitchOnAndUnselected) {
  auto rows = AddElement(*Project, 1, 0, 1, "B1");
  // Only the shape makes this slab sloped; the rows are ordinary.
  auto slab = mxt::test::MakeEDO(rows, nullptr, nullptr, std::make_unique<TSlopedShape>());
  slab->FTypeID = 19;
  auto object = Object(*slab);
  EXPECT_EQ(Colour(*object), kWhiteColour) << "no style, switch off";
  // Slabs follow switch 0. Switch 1 further down belongs to another family and leaves them white.
  State->Slopes[0] = true;
  EXPECT_EQ(Colour(*object), kSlopedColour);
  object->SetSelected(true);
  EXPECT_EQ(Colour(*object), kSelectedColour);
  object->SetSelected(false);
  State->Slopes[0] = false;
  State->Slopes[1] = true;
  EXPECT_EQ(Colour(*object), kWhiteColour) << "another family's switch";
}

TEST_F(ElementObjects, OpacityComesFromTheStyleOrTheDrawModeWithCaps) {
  TTestEDO& wall = Element(1, 0);
  wall.SetDisplayStyle(std::make_shared<TOpacityStyle>(40));
  auto object = Object(wall);
  EXPECT_EQ(object->GetTransparency(), 40);
  // The refresh has already carried the opacity into the material: 40 becomes an alpha of 0.4, and
  // anything below opaque needs blending.
  EXPECT_FLOAT_EQ(object->Material.FrontColor[3], 0.4F);
  EXPECT_EQ(object->Material.Blending, scene::TGLBlendingMode::Transparency);

  // The composite is built by hand because its draw mode must come from a class of its own. Its
  // mode of 80 and the style's 100 both give way to the cap of 50.
  auto rows = AddElement(*Project, 2, 0, 1, "YT");
  auto balcony = std::make_unique<TCompositeEDO>();
  balcony->Create(nullptr, nullptr, mxt::test::PropValuesOf(rows));
  balcony->FTypeID = 66;
  balcony->Mode = 80;
  balcony->SetDisplayStyle(std::make_shared<TOpacityStyle>(100));
  EXPECT_EQ(Object(*balcony)->GetTransparency(), 50);
  balcony->SetDisplayStyle(nullptr);
  EXPECT_EQ(Object(*balcony)->GetTransparency(), 50) << "without a style as well";

  TTestEDO& slab = Element(3, 19);
  auto slabObject = Object(slab);
  EXPECT_EQ(slabObject->GetTransparency(), 100);
  EXPECT_EQ(slabObject->Material.Blending, scene::TGLBlendingMode::Opaque);
  // No refresh follows: the same slab goes from 100 to 70 merely because the current type changed.
  State->Current = 34;
  EXPECT_EQ(slabObject->GetTransparency(), 70) << "seen through while ceilings are current";
}

TEST_F(ElementObjects, ValidationsMarkIsRedUnlessHighlighted) {
  TTestEDO& slab = Element(1, 19);
  auto style = std::make_shared<TOpacityStyle>(100);
  style->Border = 0xFF0000;  // blue: frame mode keeps the border colour
  slab.SetDisplayStyle(style);
  auto object = Object(slab);
  struct TCase {
    bool Invalid, Selected, Frame;
    TRGB Expected;
  };
  // The cases fix an order of precedence: selection first, then frame mode, then the invalid mark,
  // then the style. Invalid with frame mode gives the blue border, so the mark recolours only
  // filled drawing; with selection added as well, the selection colour wins.
  const std::vector<TCase> cases = {
      {false, false, false, {0, 255, 0}},   {true, false, false, kInvalidColour},
      {true, true, false, kSelectedColour}, {true, false, true, {0, 0, 255}},
      {false, false, true, {0, 0, 255}},    {true, true, true, kSelectedColour}};
  for (const TCase& c : cases) {
    slab.SetInvalid(c.Invalid);
    object->SetSelected(c.Selected);
    object->SetFrameMode(c.Frame);
    EXPECT_EQ(Colour(*object), c.Expected)
        << "invalid " << c.Invalid << " selected " << c.Selected << " frame " << c.Frame;
  }
  // Without a style the object would be white, so the red shows that the mark needs no style to
  // work on.
  TTestEDO& other = Element(2, 0);
  other.SetInvalid(true);
  auto wall = Object(other);
  EXPECT_EQ(Colour(*wall), kInvalidColour) << "without a style";
}

// Textures of wall finishes: a made-up picture format, "PIC", width, height, then four bytes
// a pixel, so the core needs no real picture reader.
bool ElementObjFakeDecode(const std::vector<std::uint8_t>& bytes, scene::TGLTextureImage& image) {
  // Five bytes are the three letters and the two sizes. The length is tested first, so that the
  // comparisons never read past a short or empty buffer.
  if (bytes.size() < 5 || bytes[0] != 'P' || bytes[1] != 'I' || bytes[2] != 'C') return false;
  image.Width = bytes[3];
  image.Height = bytes[4];
  image.Rgba.assign(bytes.begin() + 5, bytes.end());
  return true;
}

class FinishTextures : public ElementObjects {
 protected:
  void SetUp() override {
    // The decoder is global to the scene code and is taken out again in TearDown, so that other
    // tests do not decode with it.
    scene::SetImageDecoder(ElementObjFakeDecode);
    // The tables are defined in the Design state, and the project returns to Ready before any rows
    // are added.
    Project->SetState(zeb::TZEBState::Design);
    auto db = Project->Database(0);
    auto pictures = db->CreateTable("MaterialTexture")->Schema();
    mxt::test::Key(*pictures, "ID");
    mxt::test::Data(*pictures, "MaterialTexture", mxt::test::kBlob);
    auto links = db->CreateTable("ElementMaterialTexture")->Schema();
    mxt::test::Key(*links, "ID");
    // The element is linked by a plain number, while the picture is a real reference to its table.
    // A link can therefore name any element id, including one that is not a finish.
    mxt::test::Data(*links, "ElementID", mxt::test::kInt);
    mxt::test::Ref(*links, "MaterialTextureID", "MaterialTexture");
    Project->SetState(zeb::TZEBState::Ready);
  }
  void TearDown() override { scene::SetImageDecoder(nullptr); }
  // The bytes may contain zeros, so a caller has to give the string's length: 3 letters, 2 sizes
  // and 2 pixels of 4 bytes make 13. A bare literal would end at the first zero.
  void Picture(int id, const std::string& bytes) {
    AddRow(*Project->FindTable("Business", "MaterialTexture"),
           {{"ID", id}, {"MaterialTexture", base::Variant::FromBytes(bytes)}});
  }
  void Link(int id, int elementID, int pictureID) {
    AddRow(*Project->FindTable("Business", "ElementMaterialTexture"),
           {{"ID", id}, {"ElementID", elementID}, {"MaterialTextureID", pictureID}});
  }
};

TEST_F(FinishTextures, FinishesShareTheirPicturesMaterialAndDropItWhileSelected) {
  // Two pixels: opaque red, then half-transparent blue.
  Picture(5, std::string("PIC\x02\x01\xFF\x00\x00\xFF\x00\x00\xFF\x80", 13));
  Link(1, 1, 5);
  Link(2, 2, 5);
  // The wall is linked as well, to show that a link alone does not texture an element.
  Link(3, 3, 5);
  auto first = Object(Element(1, 36));
  auto second = Object(Element(2, 36));
  auto wall = Object(Element(3, 0));

  auto library = ModelMaterialLibrary(Project.get());
  // Two finishes with one picture share one material, named after the picture's id and not after
  // the element's.
  ASSERT_EQ(library->MaterialCount(), 1);
  scene::TGLLibMaterial* material = library->FindMaterial("5");
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->Image().Width, 2);
  EXPECT_EQ(material->Image().Height, 1);
  EXPECT_EQ(material->Image().Rgba,
            (std::vector<std::uint8_t>{0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0x80}));
  const scene::TGLTextureSettings& texture = material->Texture;
  EXPECT_TRUE(texture.Enabled);
  EXPECT_EQ(texture.MinFilter, scene::TGLTextureFilter::Nearest);
  EXPECT_EQ(texture.MagFilter, scene::TGLTextureFilter::Nearest);
  // The mapping is User because the texture coordinates come with the geometry. With Replace, the
  // picture's own colours are shown in place of the object's colour.
  EXPECT_EQ(texture.Mapping, scene::TGLTextureMapping::User);
  EXPECT_EQ(texture.Mode, scene::TGLTextureMode::Replace);
  EXPECT_EQ(texture.Compression, scene::TGLTextureCompression::HighSpeed);
  EXPECT_EQ(texture.FilteringQuality, scene::TGLTextureFilteringQuality::Isotropic);

  for (auto* object : {first.get(), second.get()}) {
    EXPECT_EQ(object->Material.LibTextureName, "5");
    EXPECT_EQ(object->Material.Library, library);
  }
  EXPECT_EQ(wall->Material.LibTextureName, "") << "only wall finishes are textured";

  // A texture that replaces the colour would hide the selection, so selecting takes both the name
  // and the library off the material. Deselecting brings back the name, and the library still
  // holds its one material.
  first->SetSelected(true);
  EXPECT_EQ(first->Material.LibTextureName, "");
  EXPECT_EQ(first->Material.Library, nullptr);
  first->SetSelected(false);
  EXPECT_EQ(first->Material.LibTextureName, "5");
  EXPECT_EQ(library->MaterialCount(), 1) << "the material is made once";
}

TEST_F(FinishTextures, BytesThatAreNoPictureDrawUntextured) {
  // The text starts with a small n, so the decoder refuses it at its first letter, although it is
  // long enough.
  Picture(6, "not a picture");
  Link(1, 1, 6);
  AddRow(*Project->FindTable("Business", "MaterialTexture"), {{"ID", 7}});  // no picture stored
  Link(2, 2, 7);
  auto broken = Object(Element(1, 36));
  auto missing = Object(Element(2, 36));
  auto library = ModelMaterialLibrary(Project.get());
  scene::TGLLibMaterial* material = library->FindMaterial("6");
  // The material is made even for bytes that cannot be read. The failure comes out only when it is
  // decoded, and is then remembered as bad.
  ASSERT_NE(material, nullptr);
  EXPECT_FALSE(material->Decode());
  EXPECT_TRUE(material->IsBad());
  EXPECT_TRUE(material->Image().IsEmpty());
  ASSERT_NE(library->FindMaterial("7"), nullptr);
  EXPECT_FALSE(library->FindMaterial("7")->Decode()) << "no bytes at all";

  // A drawing frame binds no texture for them (and reaches no OpenGL call on the way).
  view::gl::TGLCanvas canvas;
  const scene::TGLTextureSettings* settings = nullptr;
  // 0 is OpenGL's name for no texture, and the settings pointer stays null, so a caller has to
  // check before using it.
  EXPECT_EQ(library->BindableTexture("6", canvas, 1, &settings), 0u);
  EXPECT_EQ(settings, nullptr);
  // The objects keep the material's name; it is the library that declines to bind it.
  EXPECT_EQ(broken->Material.LibTextureName, "6");
  EXPECT_EQ(missing->Material.LibTextureName, "7");
}

TEST_F(ElementObjects, DrawRanksFollowTheTypeTable) {
  // Pairs of type and rank. Types 99 and 7 stand for those without an entry of their own and get
  // rank 0.
  const std::vector<std::pair<int, int>> ranks = {{0, 7},   {86, 7},  {48, 1},  {66, 14}, {36, 8},
                                                  {47, 10}, {40, 9},  {59, 5},  {85, 15}, {26, 12},
                                                  {35, 6},  {39, 13}, {83, 11}, {56, 2},  {62, 4},
                                                  {61, 3},  {68, 0},  {99, 0},  {7, 0}};
  for (auto [type, rank] : ranks) {
    // Neither rows nor a shape are needed, since the rank depends on the type and the current type
    // alone.
    TTestEDO edo;
    edo.FTypeID = type;
    EXPECT_EQ(GetDrawRank(edo, State.get()), rank) << "type " << type;
  }
  TTestEDO layer;
  layer.FTypeID = 68;
  // The same type 68 had rank 0 in the table above. With type 37 current it gets 16, one more than
  // the highest rank there, 15.
  State->Current = 37;
  EXPECT_EQ(GetDrawRank(layer, State.get()), 16) << "insulating layers over finishes";
}

TEST_F(ElementObjects, TheElementModelMakesItsObjectsThroughTheInstalledMaker) {
  // The maker has to be installed before the first GetSceneObject, because the model side creates
  // its object through it on demand.
  InstallElementSceneObjects();
  TTestEDO& wall = Element(1, 0);
  auto* object = dynamic_cast<TMXTElementDrawObj3D*>(wall.GetSceneObject());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetEDO(), &wall);
  EXPECT_FALSE(object->IsSecondary());
  // A second call returns the same object, so whatever was set on it is not lost.
  EXPECT_EQ(wall.GetSceneObject(), object) << "kept";
  // The makers are global, and without this the elements of later tests would get drawing objects
  // too.
  mxt::MXTSceneObjects::ClearMakers();
}

// ---- labels ----

// Filled text as the label asks for it.
class TLabelText : public gl::ITrueTypeFontEngine {
 public:
  // Reports success for whatever font is asked for, so that labels go on to RenderString, where
  // their text is collected.
  bool InitFont(const std::string&, int) override { return true; }
  void RenderString(gl::TGLCanvas&, const std::string& text, int) override {
    Texts.push_back(text);
  }
  void FreeFonts() override {}
  std::vector<std::string> Texts;
};

class ElementLabels : public ElementObjects {
 protected:
  // The order of the two points matters: it sets the line's direction, and from that the label's
  // angle.
  std::unique_ptr<mxt::TMXTElementDrawObj> Line(int id, geom::THVNVector2d a,
                                                geom::THVNVector2d b) {
    // Rows without elevation texts: the shape reads its numbers from them.
    auto rows = AddElement(*Project, id, 4, 1, "Q" + std::to_string(id));
    auto shape = std::make_unique<mxt::TMXTLineShape>();
    shape->SetLine(std::make_unique<geom::THVNLine2d>(a, b));
    auto edo = mxt::test::MakeEDO(rows, nullptr, nullptr, std::move(shape));
    edo->FTypeID = 0;
    return edo;
  }
};

TEST_F(ElementLabels, TextsNeverReadUpsideDown) {
  // Angles up to pi/2 stay as they are. Those above pi/2 and up to 3pi/2 would read upside down
  // and get pi added, so pi gives 2pi and 3pi/2 gives 5pi/2; the result is not brought back below
  // 2pi. Negative angles first gain 2pi.
  struct TCase {
    double In, Out;
  } cases[] = {{0, 0},
               {kPi / 2, kPi / 2},
               {kPi / 2 + 0.1, 3 * kPi / 2 + 0.1},
               {kPi, 2 * kPi},
               {3 * kPi / 2, 5 * kPi / 2},
               {3 * kPi / 2 + 0.1, 3 * kPi / 2 + 0.1},
               {-kPi / 4, 7 * kPi / 4}};
  for (const TCase& c : cases) EXPECT_NEAR(NormalizeTextAngle(c.In), c.Out, 1e-9) << c.In;
}

TEST_F(ElementLabels, AWallDrawnRightToLeftReadsLeftToRight) {
  auto wall = Line(1, {5000, 1000}, {0, 1000});
  auto object = Object(*wall);
  object->PrepareLabel();
  ASSERT_TRUE(object->Label().Valid);
  // The line runs from x = 5000 to 0, a direction of pi. The label has to report 0 itself and not
  // the equal angle 2pi, which this comparison would reject.
  EXPECT_NEAR(object->Label().Angle, 0, 1e-9);
  EXPECT_EQ(object->Label().Text, "Q1");
  EXPECT_TRUE(object->Label().Offset);

  State->Current = 200;  // no element type of the model is current
  auto other = Object(*Line(2, {0, 0}, {1000, 0}));
  other->PrepareLabel();
  EXPECT_FALSE(other->Label().Valid);
}

TEST_F(ElementLabels, OnlyTheLastUnitOfAnIsolatedFoundationIsLabelledOffset) {
  TTestEDO& foundation = Element(1, 52);
  std::vector<std::unique_ptr<TTestEDO>> units;
  for (int i = 0; i < 2; ++i) {
    auto rows = AddElement(*Project, 10 + i, 0, 1, "unit");
    units.push_back(mxt::test::MakeEDO(rows, nullptr, &foundation));
    units.back()->FTypeID = 82;
    units.back()->SetRefKind(mxt::erk::Unit);
    // The order in Subs decides which unit is the last one and so carries the label for the whole
    // foundation.
    foundation.Subs.push_back(units.back().get());
  }
  auto first = Object(*units[0]);
  auto last = Object(*units[1]);
  first->PrepareLabel();
  last->PrepareLabel();
  EXPECT_FALSE(first->Label().Valid);
  ASSERT_TRUE(last->Label().Valid);
  EXPECT_EQ(last->Label().Text, "E1") << "the foundation's name";
  // The object of a unit answers with the foundation's type 52 and not with its own 82, in line
  // with the name it shows.
  EXPECT_EQ(last->GetElementType(), 52);
  EXPECT_DOUBLE_EQ(last->Label().Anchor.X, -150);
  EXPECT_DOUBLE_EQ(last->Label().Anchor.Y, -150);
  // Subs holds plain pointers to units that end with this test body, while the foundation belongs
  // to the fixture and lives on.
  foundation.Subs.clear();
}

TEST_F(ElementLabels, LabelsShowFromZoomFourWithTheIdWhenAsked) {
  gl::TSHXFontSettings settings;
  // With a folder that does not exist no shape fonts are found, so the text is drawn by the
  // recording engine installed below.
  settings.Folders = {"/nonexistent-shape-fonts"};
  gl::SHXFontEngine::InstallFontSettings(settings);
  auto text = std::make_shared<TLabelText>();
  gl::SHXFontEngine::InstallTrueTypeEngine(text);
  // The engine is a single shared instance; it is reset so that its next use starts from the
  // settings and the text engine just installed.
  gl::SHXFontEngine::ResetInstance();

  TElementRows rows = AddElement(*Project, 1, 0, 1, "Q1");
  // The id is set on the row before the element is made from it, and it is the 12 expected in the
  // label at the end.
  rows.EDO->SetID(12);
  auto wall = mxt::test::MakeEDO(rows);
  wall->FTypeID = 0;
  auto object = Object(*wall);
  object->PrepareLabel();

  scene::TGLScene sceneGraph;
  auto* camera = sceneGraph.Objects().AddChild(std::make_unique<scene::TGLCamera>());
  camera->SceneScale = 0.1;
  scene::TGLSceneBuffer buffer;
  buffer.Scene = &sceneGraph;
  buffer.Camera = camera;
  buffer.Width = buffer.Height = 200;
  gl::TGLCanvas canvas;
  // While recording, the canvas collects what is drawn, so no OpenGL context is needed.
  canvas.BeginRecord();
  auto ctx = buffer.MakeContext(canvas);
  // Zoom 3 is just below the limit and draws nothing, although the label is prepared and valid; 4
  // is the first level that shows it.
  object->DrawLabel(ctx, 3);
  EXPECT_TRUE(text->Texts.empty());
  object->DrawLabel(ctx, 4);
  ASSERT_EQ(text->Texts.size(), 1u);
  EXPECT_EQ(text->Texts[0], "Q1");

  // A separate user model that holds nothing but the one option, which is looked up in its Options
  // table.
  auto user = mxt::test::Engine()->CreateModel(true);
  auto options = user->CreateDatabase("DB")->CreateTable("Options")->Schema();
  mxt::test::Key(*options, "ID");
  mxt::test::Data(*options, "ShowEDONameWithID", zeb::TZEBDataType::dtBoolean);
  user->SetState(zeb::TZEBState::Ready);
  AddRow(*user->FindTable("Options"), {{"ID", 1}, {"ShowEDONameWithID", true}});
  mxt::MXTOptions::SetSystemModels(nullptr, user);
  // PrepareLabel is not called again, so the id is added while drawing and the option takes effect
  // on labels already prepared.
  object->DrawLabel(ctx, 4);
  // The system models are global, so they are removed before the assertion below, which would
  // leave the test at once if it failed.
  mxt::MXTOptions::SetSystemModels(nullptr, nullptr);
  canvas.EndRecord();
  ASSERT_EQ(text->Texts.size(), 2u);
  EXPECT_EQ(text->Texts[1], "Q1[12]");

  // Takes the recording engine out and resets the instance, so that later tests do not draw their
  // text into this one.
  gl::SHXFontEngine::InstallTrueTypeEngine(nullptr);
  gl::SHXFontEngine::ResetInstance();
}

}  // namespace
}  // namespace view::test
