// The small windows of the shell: action icons, list hints, the splash, the progress
// window, the Enter key of the base forms and the calculator's hand-over of its result.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>

#include "framework/app_file_utils.h"
#include "framework/gui/base_form.h"
#include "framework/gui/calculator_form.h"
#include "framework/gui/file_dialogs.h"
#include "framework/gui/hint_list_box.h"
#include "framework/gui/icons_module.h"
#include "framework/gui/progress_form.h"
#include "framework/gui/splash_form.h"
#include "framework/gui/startup.h"
#include "gui_test_util.h"

namespace orva {
namespace {

TEST(IconsModule, ActionsTakeTheImageNamedAfterThem) {
  test::TGuiSandbox box;
  const std::string folder = box / "Images";
  std::filesystem::create_directories(folder);
  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString(folder + "/New.bmp"), "BMP"));
  ASSERT_TRUE(image.save(QString::fromStdString(folder + "/New.BMP"), "BMP"));
  ASSERT_TRUE(image.save(QString::fromStdString(folder + "/Save.bmp"), "BMP"));
  TORVAIconsModule icons(folder);
  EXPECT_EQ(icons.Count(), 2) << "names differing only in the extension's case are one icon";
  QAction acNew("新建");
  acNew.setObjectName("acNew");
  QAction ac("x");
  ac.setObjectName("ac");
  QAction acMissing("y");
  acMissing.setObjectName("acMissing");
  EXPECT_EQ(icons.AssignActionImages({&acNew, &ac, &acMissing}),
            (std::vector<int>{icons.IndexOfIcon("new"), -1, -1}));
  EXPECT_FALSE(acNew.icon().isNull());
  EXPECT_EQ(icons.IndexOfIcon(""), -1);
  EXPECT_EQ(icons.AddIcon(folder + "/none.bmp"), -1);
}

TEST(HintListBox, AHintFollowsTheItemUnderTheMouse) {
  test::App();
  TORVAHintListBox list;
  list.addItems({"/projects/a/very/long/path/Tower.KVT", "/projects/b.KVT"});
  list.OnQueryItemHint = [](int index, QString& hint) { hint += QString(" #%1").arg(index); };
  list.resize(200, 200);
  list.show();
  QApplication::processEvents();
  EXPECT_EQ(list.GetItemHint(1), "/projects/b.KVT #1");
  EXPECT_EQ(list.GetItemHint(7), "");
  const QRect first = list.visualItemRect(list.item(0));
  list.HoverAt(first.center());
  EXPECT_EQ(list.LastIndex(), 0);
  EXPECT_TRUE(list.Manager().Shown());
  list.HoverAt(first.center() + QPoint(3, 1));
  EXPECT_EQ(list.LastIndex(), 0) << "moving within the item keeps its hint";
  list.HoverAt(QPoint(5, 190));
  EXPECT_EQ(list.LastIndex(), -1);
  EXPECT_FALSE(list.Manager().Shown()) << "empty space below the items hides it";
}

TEST(SplashForm, StaysTwoSecondsUnlessClickedAndNotAtAllWithoutAPicture) {
  test::TGuiSandbox box;
  const std::string picture = box / "Splash.png";
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::darkBlue);
  ASSERT_TRUE(image.save(QString::fromStdString(picture), "PNG"));
  ORVASplashFrm::CloseSplash();  // nothing to close
  QElapsedTimer timer;
  timer.start();
  ORVASplashFrm::ShowSplash(picture);
  ASSERT_NE(ORVASplashFrm::Splash(), nullptr);
  EXPECT_EQ(ORVASplashFrm::Splash()->size(), QSize(40, 30)) << "the picture's size";
  ORVASplashFrm::CloseSplash();
  EXPECT_GE(timer.elapsed(), ORVASplashFrm::kSplashMilliseconds);
  EXPECT_EQ(ORVASplashFrm::Splash(), nullptr);

  for (const std::string& missing : {std::string("/no/such/Splash.svg"), box / "Splash.BMP"}) {
    if (missing.find("/no/") == std::string::npos) {
      std::ofstream(missing) << "not a picture";
    }
    timer.restart();
    ORVASplashFrm::ShowSplash(missing);
    ASSERT_NE(ORVASplashFrm::Splash(), nullptr);
    EXPECT_EQ(ORVASplashFrm::Splash()->size(), QSize(0, 0)) << "no picture, no size";
    ORVASplashFrm::CloseSplash();
    EXPECT_LT(timer.elapsed(), 1000) << missing << ": nothing to wait for";
  }

  timer.restart();
  ORVASplashFrm::ShowSplash(picture);
  QMouseEvent click(QEvent::MouseButtonPress, QPointF(0, 0), QPointF(0, 0), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(ORVASplashFrm::Splash(), &click);
  ORVASplashFrm::CloseSplash();
  EXPECT_LT(timer.elapsed(), 1000) << "a click ends the wait";
}

TEST(SplashForm, TheShippedPicturesLoad) {
  test::App();
  const std::string folder = ORVAFileUtils::GetSupportPath();
  const QPixmap splash(QString::fromStdString(folder + KVT::kSplashPicture));
  EXPECT_EQ(splash.size(), QSize(424, 324));
  EXPECT_FALSE(QPixmap(QString::fromStdString(folder + KVT::kAboutPicture)).isNull());
  if (const char* path = std::getenv("ZEB_SPLASH_SCREENSHOT")) splash.save(QString::fromUtf8(path));
}

// Qt separates a filter's patterns by blanks only; a list written with semicolons would be one
// pattern and the dialog would list no file at all.
TEST(FileDialogFilter, PatternListsReachQtSeparatedByBlanks) {
  const struct {
    const char* Filter;
    const char* Expected;
  } cases[] = {
      {"DWG文件与矢量图文件(*.DWG;*.DXF;*.YVD;*.CADI)|*.dwg; *.dxf; *.yvd; "
       "*.cadi|YVD文件(*.YVD)|*.yvd",
       "DWG文件与矢量图文件(*.DWG *.DXF *.YVD *.CADI);;YVD文件(*.YVD)"},
      {"DWG文件(*.DWG; *.DXF)|*.dwg; *.dxf", "DWG文件(*.DWG *.DXF)"},
      {"Excel文件|*.xls;*.xlsx", "Excel文件 (*.xls *.xlsx)"},
      {"所有文件(*.*)|*.*", "所有文件(*.*)"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(orva::TORVAFileDialog::QtFilter(c.Filter), c.Expected) << c.Filter;
}

TEST(ProgressForm, DisablesTheOtherWindowsOnce) {
  test::App();
  ORVAProgressFrm::HideProgress();  // nothing to hide
  QWidget window;
  window.show();
  ORVAProgressFrm::ShowProgress(10, "正在计算");
  EXPECT_FALSE(window.isEnabled());
  ORVAProgressFrm::ShowProgress(5, "第二步");
  ORVAProgressFrm::SetProgress(3, "第三步");
  ORVAProgressFrm::HideProgress();
  EXPECT_TRUE(window.isEnabled()) << "nested calls re-enable what the first one disabled";
  EXPECT_EQ(ORVAProgressFrm::ProgressForm(), nullptr);
}

TEST(BaseForm, EnterMovesTheFocusOnlyWhenSwitchedOn) {
  test::App();
  for (const bool on : {true, false}) {
    ORVABaseFrm::SetEnterToNextCtrl(on);
    TORVADialog2BaseForm form;
    auto* layout = new QVBoxLayout(form.ClientArea());
    auto* first = new QLineEdit(form.ClientArea());
    auto* memo = new QPlainTextEdit(form.ClientArea());
    layout->addWidget(first);
    layout->addWidget(memo);
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.OkButton()->isDefault(), !on) << on;
    EXPECT_TRUE(form.CanEnterMoveFocus(first));
    EXPECT_FALSE(form.CanEnterMoveFocus(memo)) << "a memo keeps its Enter";
    EXPECT_FALSE(form.CanEnterMoveFocus(nullptr));
    EXPECT_EQ(form.KeyPreview(), on);
  }
  ORVABaseFrm::SetEnterToNextCtrl(false);
}

TEST(CalculatorForm, ReturnsItsResultOrStaysOpen) {
  test::App();
  QLineEdit target;
  ORVACalculatorFrm::ShowCalculator();
  TORVACalculatorForm* calculator = ORVACalculatorFrm::GetCalculator();
  ASSERT_NE(calculator, nullptr);
  ORVACalculatorFrm::ShowCalculator();
  EXPECT_EQ(ORVACalculatorFrm::GetCalculator(), calculator) << "one calculator at most";
  calculator->Expression()->setPlainText("   ");
  calculator->ReturnResult();
  QApplication::processEvents();
  EXPECT_EQ(ORVACalculatorFrm::GetCalculator(), calculator) << "nothing to return";
  for (const char* key : {"清除", "1", "2", "·", "5", "×", "2"}) calculator->PressKey(key);
  EXPECT_EQ(calculator->Expression()->toPlainText(), "12.5*2");
  EXPECT_EQ(calculator->Result()->text(), "25");
  ORVACalculatorFrm::CloseCalculator();
  EXPECT_EQ(ORVACalculatorFrm::GetCalculator(), nullptr);
}

}  // namespace
}  // namespace orva
