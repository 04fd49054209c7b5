// Importing a picture under the drawing with the view's own picture decoder: a small bitmap
// written byte by byte, a file of garbage, a cancelled dialog, and the placing click, Esc or
// right click; then the questions asked through the screen forms the program installs (the
// framework's file dialog and the input box of the scale).

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cad/cad_display_fixture.h"
#include "cad/cad_placement_fixture.h"
#include "cad/cad_scene_objects_3d.h"
#include "cad/gui/cad_command_dialogs.h"
#include "framework/gui/file_dialogs.h"
#include "view/element/scene_viewer.h"
#include "view/gui/gl_view_widget.h"
#include "view/gui/scene_view_widget.h"
#include "view/gui/view_wiring.h"
#include "view/scene/points3d.h"

namespace mxt::test {
namespace {

// Tests the picture import at three depths: with scripted answers to the file question, through
// the installed screen forms, and in a real viewer whose pixels are read back. Small bitmaps are
// built in memory, written to the temporary directory and reach the import command as the answer
// to its file question. With a picture already in the drawing the command goes on running until a
// click, Esc or right click; the first picture is added at the origin at once. The image decoder,
// the file question and the dialog hook are set through static calls, so they must be in place
// before a command starts.
void ImportPutLE(std::string& bytes, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A bitmap of one colour (B, G, R bytes) in 24-bit pixels, rows padded to four bytes.
std::string ImportBitmapBytes(int width = 3, int height = 2, const char* bgr = "\x00\x00\xff") {
  std::string pixels;
  // The outer remainder turns a full padding of 4 into 0. A width of 3 gives 9 bytes and 3 of
  // padding; a width of 100 gives 300 bytes and none.
  const int padding = (4 - width * 3 % 4) % 4;
  for (int row = 0; row < height; ++row) {
    // The length is given because the default colour starts with a zero byte, which would
    // otherwise end the string at once.
    for (int x = 0; x < width; ++x) pixels += std::string(bgr, 3);
    pixels += std::string(static_cast<std::size_t>(padding), '\0');
  }
  std::string bytes = "BM";
  // Size of the whole file: 14 bytes of file header, 40 of info header and the pixels. The default
  // 3 by 2 picture has two rows of 12 bytes, so 78 in all.
  ImportPutLE(bytes, 14 + 40 + static_cast<std::uint32_t>(pixels.size()), 4);
  ImportPutLE(bytes, 0, 4);
  // Offset of the first pixel byte, just after the two headers.
  ImportPutLE(bytes, 14 + 40, 4);
  ImportPutLE(bytes, 40, 4);  // the info header
  ImportPutLE(bytes, static_cast<std::uint32_t>(width), 4);
  // A positive height means the rows are stored bottom up; with a single colour the order makes no
  // difference.
  ImportPutLE(bytes, static_cast<std::uint32_t>(height), 4);
  ImportPutLE(bytes, 1, 2);   // planes
  ImportPutLE(bytes, 24, 2);  // bits a pixel
  ImportPutLE(bytes, 0, 4);   // no compression
  ImportPutLE(bytes, static_cast<std::uint32_t>(pixels.size()), 4);
  ImportPutLE(bytes, 2835, 4);
  ImportPutLE(bytes, 2835, 4);
  ImportPutLE(bytes, 0, 4);
  ImportPutLE(bytes, 0, 4);
  return bytes + pixels;
}

// Binary mode keeps line-end bytes as they are. The stream is a temporary, so the file is closed
// before the path is returned, and an older file of the same name is overwritten.
std::string ImportFile(const std::string& name, const std::string& bytes) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

class PictureImport : public TPlacementTest {
 protected:
  void SetUp() override {
    TPlacementTest::SetUp();
    view::scene::SetImageDecoder(view::gui::DecodeTextureImage);
    Bitmap = ImportFile("cad_import_plan.bmp", ImportBitmapBytes());
    // The name ends in .bmp but the bytes do not start with "BM", so the file has to be refused
    // for its content.
    Garbage = ImportFile("cad_import_garbage.bmp", "\x13\x37 no picture at all \xfe\xff");
  }
  // The hook and the decoder outlive the fixture unless cleared, and a test's dialog hook refers
  // to the fixture's members.
  void TearDown() override {
    orva::ORVADialogs::SetDialogHook(nullptr);
    view::scene::SetImageDecoder(nullptr);
    TPlacementTest::TearDown();
  }
  // The file dialog answers the file (none: cancelled) and records what it was asked.
  void Answer(std::optional<std::string> file) {
    // The answer is copied into the callback, but the question is recorded through the fixture
    // pointer, so the callback may run only while the fixture lives.
    MXTCadCommandHooks::SetAskFile(
        [this, file](const MXTCadCommandHooks::TMXTCadFileQuestion& q, std::string& fileName) {
          Question = q;
          if (!file) return false;
          fileName = *file;
          return true;
        });
  }
  // Null both when the picture has no scene object and when that object is of another type.
  TMXTCADImageEDO3D* SceneOf(TMXTCADImageEDO* picture) {
    return dynamic_cast<TMXTCADImageEDO3D*>(picture->GetSceneObjectIfAny());
  }

  // Paths of the two files, not their bytes.
  std::string Bitmap, Garbage;
  MXTCadCommandHooks::TMXTCadFileQuestion Question;
};

// Each case starts with no picture or one, runs the command to its end and compares the pictures,
// messages and zooms left behind.
TEST_F(PictureImport, APictureIsAddedOnlyFromAReadableFileAndPlacedByTheClick) {
  enum class EEnd { Click, Esc, Right };
  struct TCase {
    const char* Name;
    // True when the drawing is empty before the import.
    bool FirstPicture;
    bool Garbage, Cancelled;
    EEnd End;
    // Pictures in the drawing afterwards, counting the one that was there before.
    int Count;
    std::vector<std::string> Messages;
    // Compared only when the import added a picture.
    geom::THVNVector2d Placement;
  };
  const TCase cases[] = {
      {"placed by the click", false, false, false, EEnd::Click, 2, {}, {3000, 2000}},
      {"Esc drops it", false, false, false, EEnd::Esc, 1, {}, {}},
      {"a right click drops it", false, false, false, EEnd::Right, 1, {}, {}},
      {"the first stays at the origin", true, false, false, EEnd::Click, 1, {}, {0, 0}},
      {"garbage", false, true, false, EEnd::Click, 1, {kMsgBadPictureFile}, {}},
      {"garbage as the first", true, true, false, EEnd::Click, 0, {kMsgBadPictureFile}, {}},
      {"cancelled", false, false, true, EEnd::Click, 1, {}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (!c.FirstPicture) Picture(100, 50, -9000, 0);
    const int before = Drawing->GetImageEdos()->GetCount();
    // The fixture lives through all the cases, so the records and the zoom count start afresh for
    // each one.
    Dialogs->ClearRecords();
    View.ZoomAlls = 0;
    Answer(c.Cancelled ? std::nullopt : std::optional<std::string>(c.Garbage ? Garbage : Bitmap));
    auto state = Start<TMXTImportCadImageCommandState>();
    EXPECT_EQ(Question.Title, kPictureDialogTitle);
    EXPECT_EQ(Question.Filter, kPictureDialogFilter);
    EXPECT_EQ(Question.DefaultExt, "bmp");
    EXPECT_EQ(Question.PathKey, "ProjectPath");
    EXPECT_FALSE(Question.Save);
    // The first picture needs no placing click, and a bad or cancelled file leaves nothing to
    // place; in those cases the command is over as soon as it starts.
    const bool placing = before > 0 && !c.Garbage && !c.Cancelled;
    ASSERT_EQ(Running() != nullptr, placing) << "only a picture being placed keeps it running";
    if (placing) {
      TMXTCADImageEDO* picture = state->Picture();
      ASSERT_NE(picture, nullptr);
      EXPECT_DOUBLE_EQ(picture->GetWidth(), 60) << "3 pixels of 20 mm";
      EXPECT_DOUBLE_EQ(picture->GetHeight(), 40);
      EXPECT_FALSE(SceneOf(picture)->GetVisible()) << "hidden until placed";
      Move(3000, 2000);
      EXPECT_TRUE(state->Outline()->GetVisible());
      if (c.End == EEnd::Click)
        Click(3000, 2000);
      else if (c.End == EEnd::Esc)
        Esc();
      else
        RightClick(3000, 2000);
      EXPECT_EQ(Running(), nullptr);
      // The local pointer keeps the ended command alive, so its outline can still be asked.
      EXPECT_FALSE(state->Outline()->GetVisible());
    }
    EXPECT_EQ(Messages(), c.Messages);
    ASSERT_EQ(Drawing->GetImageEdos()->GetCount(), c.Count);
    // Reached by two cases: the click, from 1 picture to 2, and the first picture, from 0 to 1.
    if (c.Count > before) {
      TMXTCADImageEDO* added = Drawing->GetImageEdos()->GetItem(c.Count - 1);
      EXPECT_EQ(added->GetFileName(), Bitmap);
      EXPECT_EQ(added->GetPlacement().X, c.Placement.X);
      EXPECT_EQ(added->GetPlacement().Y, c.Placement.Y);
      ASSERT_NE(SceneOf(added), nullptr);
      EXPECT_TRUE(SceneOf(added)->HasImage());
      EXPECT_TRUE(SceneOf(added)->GetVisible());
      EXPECT_EQ(View.ZoomAlls, c.FirstPicture ? 1 : 0) << "the first picture shows the model";
    }
    // The command refers to a picture of the drawing, so it is released before the pictures are
    // cleared. Clearing them lets the next case start empty.
    state.reset();
    Drawing->GetImageEdos()->Clear();
  }
}

// Runs once the next modal dialog is up.
void ImportWhenModal(std::function<void(QWidget*)> act) {
  // The timer fires from the event loop, which the modal dialog itself runs while its caller
  // waits. Until a modal widget is active the function schedules itself again, so it must be
  // called before the step that opens the dialog.
  QTimer::singleShot(0, [act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
      ImportWhenModal(act);
      return;
    }
    act(modal);
  });
}

TEST_F(PictureImport, TheInstalledScreenFormsAskForTheFileAndTheRealDistance) {
  gui::InstallCadCommandDialogs();
  // With a picture already there the import waits for a placing click.
  Picture(100, 50, -9000, 0);
  orva::ORVADialogs::SetDialogHook([&](orva::TORVAFileDialog& dialog) {
    EXPECT_EQ(dialog.Kind(), orva::TORVAFileDialog::EKind::Open);
    EXPECT_EQ(dialog.Title(), kPictureDialogTitle);
    EXPECT_EQ(dialog.Filter(), kPictureDialogFilter);
    EXPECT_EQ(dialog.DefaultExt(), "bmp");
    EXPECT_EQ(dialog.PathKey(), "ProjectPath");
    dialog.SetFileName(Bitmap);
    return true;
  });
  auto import = Start<TMXTImportCadImageCommandState>();
  ASSERT_NE(import->Picture(), nullptr);
  Click(500, 500);
  ASSERT_EQ(Drawing->GetImageEdos()->GetCount(), 2);
  TMXTCADImageEDO* added = Drawing->GetImageEdos()->GetItem(1);
  EXPECT_EQ(added->GetPlacement().X, 500);

  // The scale's input box offers the measured distance; typing twice as much doubles.
  Snap.Targets = {{0, 0, 0}, {1234.6, 0, 0}};
  std::string offered, caption, prompt;
  // Scheduled ahead of the clicks, because the input box holds up the click that opens it.
  ImportWhenModal([&](QWidget* modal) {
    auto* box = qobject_cast<QInputDialog*>(modal);
    // An unexpected modal dialog is closed so that the test goes on; the recorded texts stay empty
    // and the checks below fail.
    if (!box) {
      modal->close();
      return;
    }
    caption = box->windowTitle().toStdString();
    prompt = box->labelText().toStdString();
    // Read before the typed value replaces it.
    offered = box->textValue().toStdString();
    box->setTextValue("2470");
    if (const char* dir = std::getenv("GL_SCREENSHOTS"))
      box->grab().save(QString::fromUtf8(dir) + "/cad_scale_input.png");
    box->accept();
  });
  auto scale = Start<TMXTScaleCadImageCommandState>();
  Click(0, 0);
  Click(1235, 0);
  EXPECT_EQ(caption, kScaleInputCaption);
  EXPECT_EQ(prompt, kScaleInputPrompt);
  EXPECT_EQ(offered, "1235");
  // Exactly 120 needs a factor of 2470 / 1235 = 2; dividing by 1234.6 would give about 120.04.
  EXPECT_DOUBLE_EQ(added->GetWidth(), 120) << "60 mm doubled";
  // The older picture is scaled too: 100 pixels at 20 mm are 2000, doubled 4000.
  EXPECT_DOUBLE_EQ(Drawing->GetImageEdos()->GetItem(0)->GetWidth(), 4000);
  Esc();
  EXPECT_EQ(Running(), nullptr);
}

// The colour of the pixel at a world point of the plan.
QRgb ImportPixelAt(const QImage& image, view::element::TMXTSceneViewer& viewer, double x,
                   double y) {
  const auto s = viewer.WorldToScreen({x, y, 0});
  // The mask drops the alpha byte, so results compare with plain 0xRRGGBB values. The point must
  // lie inside the image.
  return image.pixel(static_cast<int>(s[0]), static_cast<int>(s[1])) & 0xFFFFFF;
}

// In a model view driven by its own mouse entries: the first picture shows at the origin at
// once, the next one where the view is clicked.
TEST(PictureImportInTheView, APictureLiesWhereTheViewWasClicked) {
  view::scene::SetImageDecoder(view::gui::DecodeTextureImage);
  auto dialogs = std::make_shared<base::TAnsweringDialogService>();
  base::SetDialogService(dialogs);
  // The bytes run B, G, R, so this is blue, read back below as 0x0000FF.
  const std::string blue =
      ImportFile("cad_import_blue.bmp", ImportBitmapBytes(100, 50, "\xff\x00\x00"));
  const std::string red = ImportFile("cad_import_red.bmp", ImportBitmapBytes(100, 50));
  std::string answer;
  MXTCadCommandHooks::SetAskFile(
      [&](const MXTCadCommandHooks::TMXTCadFileQuestion&, std::string& fileName) {
        fileName = answer;
        return true;
      });

  view::element::TMXTSceneViewer viewer;
  viewer.CameraPosition = "200,200,800000";
  viewer.DepthOfView = 10000000;
  viewer.FocalLength = 30;
  viewer.NearPlaneBias = 500000;
  viewer.OnSleep = [](int) {};
  viewer.SetViewSize(320, 240);
  viewer.InitializeView(0);
  view::gui::TGLSceneViewWidget widget;
  widget.SetScene(&viewer.SceneService().GetScene(), viewer.Camera());
  // The same size as the viewer's, so that its screen points serve as pixel positions in the
  // grabbed image.
  widget.setFixedSize(320, 240);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  ASSERT_NE(widget.GLWidget(), nullptr) << "no OpenGL context on this display";
  auto grab = [&] {
    return widget.GLWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  };
  grab();
  TCADDrawingFixture drawing;
  // The root state under which the import commands run; a command has ended when this state has no
  // child left.
  auto idle = std::make_shared<TMXtNullCommandState>();
  idle->Create(&viewer, nullptr, {0, 0, 0, 0, 0});
  viewer.SetCommandState(idle);
  auto start = [&](const std::string& file) {
    answer = file;
    auto state = std::make_shared<TMXTImportCadImageCommandState>();
    state->Create(&viewer, nullptr, {0, 0, 0, 0, 0});
    // The drawing is set before the viewer takes the state, since the file is asked for and the
    // picture added as the command starts.
    state->SetDrawing(&drawing.Drawing);
    viewer.SetCommandState(state);
    return state;
  };
  start(blue);
  ASSERT_EQ(drawing.Drawing.GetImageEdos()->GetCount(), 1);
  // The first picture zooms the view to the whole model; the test looks at its own region.
  const auto low = viewer.WorldToScreen({-7000, -4000, 0});
  // The region is 11000 by 7000 mm and holds both pictures: blue from (0, 0) to (2000, 1000), red
  // from (-5000, -2000) to (-3000, -1000).
  const auto high = viewer.WorldToScreen({4000, 3000, 0});
  // Which corner has the smaller screen coordinates depends on the direction of the axes, so the
  // rectangle is put in order first.
  viewer.ZoomToScreenRect({std::min(low[0], high[0]), std::min(low[1], high[1]),
                           std::max(low[0], high[0]), std::max(low[1], high[1])});
  grab();

  auto state = start(red);
  ASSERT_NE(state->Picture(), nullptr);
  const auto at = viewer.WorldToScreen({-5000, -2000, 0});
  // Mouse entries take whole pixels, so the placement can differ from the aimed point by a
  // fraction of a pixel, about 34 mm here.
  const int x = static_cast<int>(std::lround(at[0])), y = static_cast<int>(std::lround(at[1]));
  viewer.ViewMouseMove(0, x, y);
  viewer.ViewMouseDown(TMXTMouseButton::Left, kLeftButton, x, y);
  viewer.ViewMouseUp(TMXTMouseButton::Left, 0, x, y);
  ASSERT_EQ(viewer.GetRootState(), idle);
  EXPECT_EQ(idle->GetChildState(), nullptr) << "placing ends the command";
  ASSERT_EQ(drawing.Drawing.GetImageEdos()->GetCount(), 2);
  const geom::THVNVector2d placed = drawing.Drawing.GetImageEdos()->GetItem(1)->GetPlacement();
  // Within the world size of a pixel of the view (11000 mm over 320 pixels at most).
  EXPECT_NEAR(placed.X, -5000, 40);
  EXPECT_NEAR(placed.Y, -2000, 40);
  viewer.Refresh();
  const QImage image = grab();
  if (const char* dir = std::getenv("GL_SCREENSHOTS"))
    image.save(QString::fromUtf8(dir) + "/cad_picture_import.png");
  EXPECT_EQ(ImportPixelAt(image, viewer, -4000, -1500), 0xFF0000u) << "the placed picture";
  EXPECT_EQ(ImportPixelAt(image, viewer, 1000, 500), 0x0000FFu) << "the first, at the origin";
  // Above the red picture, whose top is at -1000, and left of the blue one, which starts at 0.
  EXPECT_EQ(ImportPixelAt(image, viewer, -4000, 500), 0u) << "between them";
  EXPECT_EQ(dialogs->Texts(), std::vector<std::string>{});

  state.reset();
  // The callback refers to a local string of this test, so it must not stay installed.
  MXTCadCommandHooks::SetAskFile(nullptr);
  base::SetDialogService(nullptr);
  view::scene::SetImageDecoder(nullptr);
}

}  // namespace
}  // namespace mxt::test
