// The section chooser over the shipped library: the pictures the build draws show in the
// thumbnails and the preview, a polygon without its picture shows its name, and every class
// confirms its first polygon at its default values.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "edit/gui/picture_grid.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/system_model_source.h"
#include "model/core/common_utils.h"
#include "platform/engine_loader.h"
#include "polygon/gui/para_poly_forms.h"
#include "polygon/gui/polygon_form_test_support.h"
#include "polygon/para_poly.h"

namespace vde::gui {
namespace {

using test::PolygonGuiApp;
using test::ShootForm;
using test::WhenFormShown;

// The fill of the drawn sections (a light blue no window background has).
const QColor kPictureFill(190, 215, 245);

// Loads the library on the first call and hands the same model to every later caller, which saves
// reading the file again for each test. Tests therefore share it and have to leave its data
// unchanged. The file is looked for in the data folder beside the executable.
std::shared_ptr<zeb::IZEBModel> PicturesLibrary() {
  static std::shared_ptr<zeb::IZEBModel> model = [] {
    auto engine = zeb::ZEBEngineUtils::GetEngine("");
    std::shared_ptr<zeb::IZEBModel> m = engine->CreateModel(false);
    engine->GetLoader()->Load(mxt::MXTCommonUtils::GetExePath() + "data/ParamPoly.ZEB", *m);
    m->SetState(zeb::TZEBState::Ready);
    return m;
  }();
  return model;
}

// Allows 12 steps per channel for smoothing and colour conversion. White still cannot pass for the
// fill colour: blue differs by only 10, but red differs by 255 - 190 = 65.
bool PicturesNear(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12 &&
         std::abs(a.blue() - b.blue()) <= 12;
}

// Gives null if the cell's widget is not a QLabel.
QLabel* PicturesThumb(TSelParamPolyForm& form, int index) {
  return qobject_cast<QLabel*>(form.ThumbGrid().GetCellControl(index));
}

// Replaces the message boxes by a service that records their texts, so a test can also prove that
// nothing was reported.
class ParaPolyPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    PolygonGuiApp();
    base::SetDialogService(Dialogs);
  }
  void TearDown() override { base::SetDialogService(nullptr); }
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>();
};

TEST_F(ParaPolyPictures, APileShowsItsDrawnSection) {
  TSelParamPolyForm form(211, 4, "", PicturesLibrary(), false);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ShootForm(form, "select_pile_pictures");

  QLabel* thumb = PicturesThumb(form, 0);
  ASSERT_NE(thumb, nullptr);
  // A label holds either text or a picture, so empty text shows that the name was not used as a
  // substitute.
  EXPECT_TRUE(thumb->text().isEmpty());
  // Read back from the widget: the round pile's middle is filled, its corner is paper.
  const QImage shown = thumb->grab().toImage();
  const QPoint middle(shown.width() / 2, shown.height() / 2);
  EXPECT_TRUE(PicturesNear(shown.pixelColor(middle), kPictureFill))
      << shown.pixelColor(middle).name().toStdString();
  // The point lies 62 * 1.414, about 88 pixels, from the middle. It falls outside a circle of
  // radius 80 but inside a square of half side 80, so white here tells a round section from a
  // square one.
  const QPoint corner = middle - QPoint(62, 62);
  EXPECT_TRUE(PicturesNear(shown.pixelColor(corner), Qt::white))
      << shown.pixelColor(corner).name().toStdString();

  const QImage large = form.BigPicture()->grab().toImage();
  EXPECT_TRUE(PicturesNear(large.pixelColor(large.width() / 2, large.height() / 2), kPictureFill));
  EXPECT_TRUE(form.BigPicture()->text().isEmpty());
  EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{});
}

TEST_F(ParaPolyPictures, APolygonWithoutItsPictureShowsItsName) {
  // A library of its own with a single polygon, whose picture name matches no file. The name then
  // has to appear both in the thumbnail and in the large preview.
  orva::TSystemModelSource source;
  source.AddText(
      "database DB\n"
      "table ParamPoly\nfield ParamPolyID Key\nfield PolyName String\n"
      "field ParamPolyClass Integer\nfield ParamPolySubClass Integer\nfield SectionPoly String\n"
      "field PolyFileName String\n"
      "columns ParamPolyID PolyName ParamPolyClass ParamPolySubClass SectionPoly PolyFileName\n"
      "values 1 \"无图桩\" 4 0 \"0,0;B,0;B,B\" \"NoSuchPicture\"\n"
      "table ParamPolyParam\nfield ID Key\nfield ParamPolyID Integer\nfield ParamCode String\n"
      "field DefVal String\nfield DataType Integer\nfield ValidateExpr String\n"
      "columns ID ParamPolyID ParamCode DefVal DataType ValidateExpr\n"
      "values 1 1 \"B\" \"100\" 7 \"B>0\"\n"
      "table ParamPolyRetVal\nfield ID Key\nfield ParamPolyID Integer\nfield RetValID Integer\n"
      "field RetValCode String\nfield RetValFunc String\nfield QtyID Integer\n",
      "nopicture.txt");
  TSelParamPolyForm form(1, 4, "", source.Build(*zeb::ZEBEngineUtils::GetEngine("")), false);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QLabel* thumb = PicturesThumb(form, 0);
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->text().toStdString(), "无图桩");
  const QImage shown = thumb->grab().toImage();
  // The label is read back as pixels too, to make sure that no section is drawn behind the name.
  EXPECT_FALSE(PicturesNear(shown.pixelColor(shown.width() / 2, shown.height() / 2), kPictureFill));
  EXPECT_EQ(form.BigPicture()->text().toStdString(), "无图桩");
}

TEST_F(ParaPolyPictures, EveryClassConfirmsItsFirstPolygonAtItsDefaults) {
  auto table = PicturesLibrary()->FindTable("ParamPoly");
  ASSERT_TRUE(table);
  std::set<int> classes;
  for (int i = 0; i < table->Count(); ++i)
    classes.insert(table->Item(i)->GetAsInteger("ParamPolyClass"));
  // The exact set is checked because the loop below takes its classes from the same table: a class
  // lost from the library would otherwise just go untested.
  EXPECT_EQ(classes, (std::set<int>{1, 2, 3, 4, 5, 8, 9, 11, 12, 13}));
  for (int polyClass : classes) {
    // The ID -1 matches no polygon, so each form starts on the first one of its class, at its
    // defaults.
    TSelParamPolyForm form(-1, polyClass, "", PicturesLibrary(), false);
    form.show();
    if (polyClass == 1) ShootForm(form, "select_column_sections");
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    // A default that failed its check would keep the form open and leave a message, so both the
    // visibility and the recorded texts are compared. The class number in the output shows which
    // pass of the loop failed.
    EXPECT_FALSE(form.isVisible()) << "class " << polyClass;
    EXPECT_EQ(form.result(), 1) << "class " << polyClass;
    // Every thumbnail of the class is a picture.
    for (int i = 0; i < form.ThumbGrid().GetCount(); ++i) {
      EXPECT_TRUE(PicturesThumb(form, i)->text().isEmpty()) << "class " << polyClass << " " << i;
    }
  }
  EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{});
}

TEST_F(ParaPolyPictures, AStripFoundationHandsBackItsSizesAndSection) {
  WhenFormShown<TSelParamPolyForm>([](TSelParamPolyForm& form) {
    ShootForm(form, "select_strip_foundation");
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
  });
  // The ID selects the polygon; the other outputs start empty or at zero and are filled when the
  // form is confirmed.
  std::int32_t id = 10;
  std::string values, section, insertPoint, name;
  double width = 0, height = 0, area = 0;
  EXPECT_EQ(TSelParamPolyForm::SelectStripFoundation(id, values, PicturesLibrary(), width, height,
                                                     area, section, insertPoint, name),
            1);
  EXPECT_EQ(id, 10);
  EXPECT_EQ(values, "B=240;H=1000;N=3;");
  EXPECT_EQ(name, "砖大放脚（间隔）");
  // The three steps widen the 240 wall by 62.5 on each side: 240 + 2 * 3 * 62.5 = 615.
  EXPECT_DOUBLE_EQ(width, 615);
  EXPECT_DOUBLE_EQ(height, 1000);
  // The area fits steps 126, 63 and 126 high under the wall: 615 * 126 + 490 * 63 + 365 * 126 =
  // 154350, and the remaining 685 of the height gives 685 * 240 = 164400, together 318750.
  EXPECT_DOUBLE_EQ(area, 318750);
  // The inner find gives the first semicolon and the outer one the second, so the comparison
  // covers just the first two points. They lie at half the width, 615 / 2 = 307.5, and at the top
  // of the lowest step.
  EXPECT_EQ(section.substr(0, section.find(';', section.find(';') + 1)), "307.5,0;307.5,126");
  EXPECT_EQ(insertPoint, "0,0");
}

}  // namespace
}  // namespace vde::gui
