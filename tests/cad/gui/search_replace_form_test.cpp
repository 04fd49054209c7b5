// The dialog "批量替换" driven through its widgets, and a search on the sample plan drawing in
// the program's model view: the dialog's Find next highlights a text, the view zooms to it and
// the in-place text box shows the occurrence selected, proven by pixels read back.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "cad/cad_converter.h"
#include "cad/cad_fixture.h"
#include "cad/cad_pick_states.h"
#include "cad/cad_text_states.h"
#include "cad/dxf_reader.h"
#include "cad/gui/cad_sel_type_form.h"
#include "cad/gui/search_replace_form.h"
#include "cad/search_replace.h"
#include "edit/gui/editor_frame_widget.h"
#include "shared/window_activation.h"
#include "view/element/scene_viewer.h"
#include "view/gl/shx_font_engine.h"
#include "view/gui/scene_viewer_widget.h"
#include "view/gui/view_wiring.h"

namespace mxt::test {
namespace {

using gui::TMXTSearchAndReplaceForm;

class TFormTarget : public IMXTSearchAndReplaceOprt {
 public:
  std::vector<std::string> Calls;
  std::uint8_t Answer = srresult::Current;
  std::uint8_t Replace(const std::string& s, const std::string& r) override {
    Calls.push_back("Replace " + s + "|" + r);
    return Answer;
  }
  int ReplaceAll(const std::string& s, const std::string& r) override {
    Calls.push_back("ReplaceAll " + s + "|" + r);
    return 2;
  }
  std::uint8_t SearchNext(const std::string& s) override {
    Calls.push_back("SearchNext " + s);
    return Answer;
  }
  void Finish() override { Calls.push_back("Finish"); }
};

class SearchReplaceForm : public ::testing::Test {
 protected:
  void SetUp() override {
    // One dialog serves the process and remembers its texts: each test starts from a new one,
    // whatever an earlier test in this program did with it.
    delete TMXTSearchAndReplaceForm::Instance();
    Prompts = std::make_shared<base::TAnsweringDialogService>();
    base::SetDialogService(Prompts);
  }
  void TearDown() override {
    if (auto* form = TMXTSearchAndReplaceForm::Instance()) form->HideAndRelease();
    base::SetDialogService(nullptr);
  }
  static void TypeInto(QComboBox* combo, const QString& text) {
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), text);
  }
  static QStringList Items(QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
  }

  std::shared_ptr<base::TAnsweringDialogService> Prompts;
};

TEST_F(SearchReplaceForm, ButtonsDriveTheTargetAndTheBoxesRememberTenTexts) {
  auto target = std::make_shared<TFormTarget>();
  TMXTSearchAndReplaceForm* form = TMXTSearchAndReplaceForm::Execute(target, false);
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("批量替换"));
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(form->isModal()) << "the view stays usable";
  EXPECT_EQ(form->size(), QSize(447, 142));
  QStringList labels;
  for (QLabel* label : form->findChildren<QLabel*>()) labels << label->text();
  EXPECT_TRUE(labels.contains(QString::fromUtf8("查找内容(&N)：")));
  EXPECT_TRUE(labels.contains(QString::fromUtf8("替换为(&E)：")));
  QPushButton* buttons[4] = {};
  for (QPushButton* b : form->findChildren<QPushButton*>()) {
    const QString t = b->text();
    if (t == QString::fromUtf8("替换(&R)")) buttons[0] = b;
    if (t == QString::fromUtf8("全部替换(&A)")) buttons[1] = b;
    if (t == QString::fromUtf8("查找下一个(&F)")) buttons[2] = b;
    if (t == QString::fromUtf8("关闭")) buttons[3] = b;
  }
  for (QPushButton* b : buttons) ASSERT_NE(b, nullptr);

  // Empty search: only Close works.
  for (QPushButton* b : {buttons[0], buttons[1], buttons[2]}) EXPECT_FALSE(b->isEnabled());
  EXPECT_TRUE(buttons[3]->isEnabled());
  TypeInto(form->SearchBox(), "kl");
  TypeInto(form->ReplaceBox(), "Kx");
  for (QPushButton* b : buttons) EXPECT_TRUE(b->isEnabled());

  QTest::mouseClick(buttons[2], Qt::LeftButton);
  target->Answer = srresult::NotFound;
  QTest::mouseClick(buttons[0], Qt::LeftButton);
  QTest::mouseClick(buttons[1], Qt::LeftButton);
  EXPECT_EQ(target->Calls,
            (std::vector<std::string>{"SearchNext KL", "Replace KL|Kx", "ReplaceAll KL|Kx"}));
  EXPECT_EQ(Prompts->Texts(),
            (std::vector<std::string>{"已完成搜索，未找到搜索项", "搜索完毕，共完成2处替换。"}));
  EXPECT_EQ(Items(form->SearchBox()), QStringList{"kl"});
  EXPECT_EQ(form->SearchBox()->currentText(), "kl") << "the typed text stays in the box";

  // Ten more searches: the eleventh distinct text pushes the oldest out.
  target->Answer = srresult::Current;
  for (int i = 1; i <= 10; ++i) {
    TypeInto(form->SearchBox(), QString("s%1").arg(i));
    QTest::mouseClick(buttons[2], Qt::LeftButton);
  }
  const QStringList items = Items(form->SearchBox());
  ASSERT_EQ(items.size(), 10);
  EXPECT_EQ(items.front(), "s1");
  EXPECT_EQ(items.back(), "s10");
  EXPECT_EQ(Items(form->ReplaceBox()), QStringList{"Kx"});

  // Leaving a box with a text too long is reported; the text stays.
  Prompts = std::make_shared<base::TAnsweringDialogService>();
  base::SetDialogService(Prompts);
  ASSERT_TRUE(::test::ActivateTestWindow(form));
  form->ReplaceBox()->setFocus();
  TypeInto(form->ReplaceBox(), QString(256, 'r'));
  form->SearchBox()->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(Prompts->Texts(), std::vector<std::string>{"输入不能超过255个字符"});
  EXPECT_EQ(form->ReplaceBox()->currentText().size(), 256);

  // Close finishes the target and lets it go; the next use finds the same dialog.
  target->Calls.clear();
  QTest::mouseClick(buttons[3], Qt::LeftButton);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(target->Calls, std::vector<std::string>{"Finish"});
  EXPECT_EQ(form->Logic().Target(), nullptr);
  auto second = std::make_shared<TFormTarget>();
  EXPECT_EQ(TMXTSearchAndReplaceForm::Execute(second, false), form) << "one dialog per process";
  EXPECT_EQ(Items(form->SearchBox()).size(), 10) << "the history outlives its targets";
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  QTest::keyClick(form, Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(second->Calls, std::vector<std::string>{"Finish"}) << "Esc closes the dialog too";
}

// ---- the plan drawing in the model view ----

bool SearchPictureColour(QRgb p, QRgb wanted) {
  return std::abs(qRed(p) - qRed(wanted)) < 40 && std::abs(qGreen(p) - qGreen(wanted)) < 40 &&
         std::abs(qBlue(p) - qBlue(wanted)) < 40;
}

// Pixels of a colour inside a screen rectangle.
int SearchPicturePixels(const QImage& image, double x1, double y1, double x2, double y2,
                        QRgb wanted) {
  int n = 0;
  for (int y = std::max(0, int(std::floor(std::min(y1, y2))));
       y <= std::min(image.height() - 1, int(std::ceil(std::max(y1, y2)))); ++y)
    for (int x = std::max(0, int(std::floor(std::min(x1, x2))));
         x <= std::min(image.width() - 1, int(std::ceil(std::max(x1, x2)))); ++x)
      n += SearchPictureColour(image.pixel(x, y), wanted) ? 1 : 0;
  return n;
}

#ifdef ZEB_PLANS_DIR
class SearchOnThePlan : public TCADDrawingTest {};

TEST_F(SearchOnThePlan, FindNextHighlightsTheTextZoomsToItAndSelectsTheOccurrence) {
  TMXTCADConverter converter(Drawing.get(), 1, 1);
  ASSERT_TRUE(MXTCADConverterImpl::ImportCADFile(converter,
                                                 std::string(ZEB_PLANS_DIR) + "/plan.dxf", false));

  // The drawing's texts are drawn with the program's fonts; the font engine goes before the
  // application does.
  view::gui::InstallViewWiring();
  struct TFontsGone {
    ~TFontsGone() {
      view::gl::SHXFontEngine::ResetInstance();
      view::gl::SHXFontEngine::InstallTrueTypeEngine(nullptr);
    }
  } fontsGone;
  view::element::TMXTSceneViewer viewer;
  viewer.CameraPosition = "200,200,800000";
  viewer.DepthOfView = 10000000;
  viewer.FocalLength = 30;
  viewer.NearPlaneBias = 500000;
  viewer.OnSleep = [](int) {};
  viewer.InitializeView(1);
  TMXTEdoEditorFrameWidget frame;
  frame.AttachSceneViewer(&viewer, false);
  frame.Frame().Enable();  // as with the user's settings, which this test has none of
  auto* widget = frame.SceneViewer();
  ASSERT_NE(widget, nullptr) << "no OpenGL context on this display";
  frame.setFixedSize(640, 480);
  frame.move(0, 0);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  auto grab = [&] {
    QApplication::processEvents();
    return widget->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  };
  grab();  // the first frame applies the projection
  const TMXTBox3d extent = Drawing->GetBox3d();
  const auto low = viewer.WorldToScreen({extent.MinX, extent.MinY, 0});
  const auto high = viewer.WorldToScreen({extent.MaxX, extent.MaxY, 0});
  viewer.ZoomToScreenRect({std::min(low[0], high[0]), std::min(low[1], high[1]),
                           std::max(low[0], high[0]), std::max(low[1], high[1])});
  grab();
  Drawing->ApplyVisibleLayers(&viewer, Drawing->GetLayerNames());
  grab();

  // The text searched for, and its size on screen before the search.
  TMXTCADTextEDO* wanted = nullptr;
  for (TMXTCADElementDrawObj* edo : *Drawing->GetLayerEdos("BEAM_TEXT"))
    if (auto* text = dynamic_cast<TMXTCADTextEDO*>(edo);
        text && text->GetText().starts_with("KL1-0-1x"))
      wanted = text;
  ASSERT_NE(wanted, nullptr);
  const std::int32_t colour = wanted->GetColor();
  const auto screenBox = [&](TMXTCADTextEDO* text = nullptr) {
    const geom::THVNBox2d b = (text ? text : wanted)->GetBox2d();
    const auto a = viewer.WorldToScreen({b.X1, b.Y1, 0});
    const auto c = viewer.WorldToScreen({b.X2, b.Y2, 0});
    return std::array<double, 4>{a[0], a[1], c[0], c[1]};
  };
  const auto before = screenBox();

  // The command runs in the view's chain, as an action starts it; its dialog opens.
  gui::InstallSearchAndReplaceForm();
  auto root = std::make_shared<TMXTCommandState>();
  root->Create(&viewer, nullptr, {});
  viewer.SetCommandState(root);
  auto state = std::make_shared<TMXTSearchAndReplaceCommandState>();
  state->UseDrawing(Drawing.get());
  state->Create(&viewer, nullptr, {});
  viewer.SetCommandState(state);
  TMXTSearchAndReplaceForm* form = TMXTSearchAndReplaceForm::Instance();
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  form->move(640 - 447, 480 + 40);

  // The user types the search into the dialog and presses Find next.
  form->SearchBox()->lineEdit()->clear();
  QTest::keyClicks(form->SearchBox()->lineEdit(), "kl1-0-1X");
  form->ReplaceBox()->lineEdit()->clear();
  QTest::keyClicks(form->ReplaceBox()->lineEdit(), "KL2-0-1x");
  QPushButton* findNext = nullptr;
  for (QPushButton* b : form->findChildren<QPushButton*>())
    if (b->text() == QString::fromUtf8("查找下一个(&F)")) findNext = b;
  ASSERT_NE(findNext, nullptr);
  QTest::mouseClick(findNext, Qt::LeftButton);
  ASSERT_GE(state->GetCurrent(), 0);
  ASSERT_EQ(state->GetTexts().at(state->GetCurrent()), wanted);
  const QRgb highlight =
      (colour & 0xFF) >= 150 && ((colour >> 8) & 0xFF) <= 50 && ((colour >> 16) & 0xFF) <= 50
          ? qRgb(0, 255, 0)
          : qRgb(255, 0, 0);
  grab();
  const QImage found = grab();
  const auto after = screenBox();
  EXPECT_GT(std::abs(after[2] - after[0]), 4 * std::abs(before[2] - before[0]))
      << "the view zoomed to the text";
  EXPECT_GT(std::abs(after[2] - after[0]), widget->width() / 3.0);
  const int lit = SearchPicturePixels(found, after[0], after[1], after[2], after[3], highlight);
  EXPECT_GT(lit, 50) << "the text is drawn in the highlight colour";

  // The in-place text box shows the text with the occurrence selected.
  QLineEdit* box = frame.ValueEditOne();
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->text().toStdString(), wanted->GetText());
  EXPECT_EQ(box->selectedText(), "KL1-0-1x");

  // The picture the feature is looked at by: the picking palette over the view's corner and
  // the dialog beside it.
  gui::InstallCadSelTypePalette();
  std::unique_ptr<IMXTCadSelTypePalette> palette = MXTCadSelType::MakePalette();
  ASSERT_NE(palette, nullptr);
  palette->ShowOver(&viewer);
  QTest::qWait(200);
  if (const char* dir = std::getenv("GL_SCREENSHOTS")) {
    found.save(QString::fromUtf8(dir) + "/cad_search_found.png");
    QApplication::primaryScreen()
        ->grabWindow(0, 0, 0, 700, 700)
        .save(QString::fromUtf8(dir) + "/cad_search_screen.png");
  }

  // Typing in the box without confirming it, then finding the next text: the box shows that
  // text, not the typing left over from the first.
  box->setFocus();
  QTest::keyClicks(box, "zz");
  ASSERT_NE(box->text().toStdString(), wanted->GetText());
  form->SearchBox()->lineEdit()->clear();
  QTest::keyClicks(form->SearchBox()->lineEdit(), "KL1-");
  QTest::mouseClick(findNext, Qt::LeftButton);
  ASSERT_GE(state->GetCurrent(), 0);
  TMXTCADTextEDO* next = state->GetTexts().at(state->GetCurrent());
  ASSERT_NE(next, wanted);
  EXPECT_EQ(wanted->GetColor(), colour) << "the first text got its colour back";
  grab();
  const QImage nextFound = grab();
  EXPECT_EQ(box->text().toStdString(), next->GetText());
  EXPECT_EQ(box->selectedText(), "KL1-");
  const auto nextBox = screenBox(next);
  const int nextLit =
      SearchPicturePixels(nextFound, nextBox[0], nextBox[1], nextBox[2], nextBox[3], highlight);
  EXPECT_GT(nextLit, 50);

  // Esc in the view ends the command: the colour comes back and the dialog goes.
  widget->setFocus();
  viewer.ConfirmRootInput();
  EXPECT_EQ(next->GetColor(), colour);
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(box->isVisible());
  const QImage restored = grab();
  EXPECT_LT(
      SearchPicturePixels(restored, nextBox[0], nextBox[1], nextBox[2], nextBox[3], highlight),
      nextLit / 10)
      << "the text is back in its own colour";
  palette.reset();
  viewer.SetCommandState(nullptr);
  frame.AttachSceneViewer(nullptr, false);
  MXTSearchAndReplace::SetExecute(nullptr);
}
#endif

}  // namespace
}  // namespace mxt::test
