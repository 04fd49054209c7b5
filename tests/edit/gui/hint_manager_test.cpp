// The hint window a state shows below the cursor over its view: where it goes, how it wraps
// and shifts for right-to-left reading, and its life from switching on to switching off.

#include "edit/gui/hint_manager.h"

#include <gtest/gtest.h>

#include <QBitmap>
#include <QCursor>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QToolTip>
#include <memory>

#include "framework/gui/gui_test_util.h"

namespace {

using mxt::THintManager;

TEST(HintManager, RightToLeftMovesTheHintLeftByItsWidestLine) {
  orva::test::App();
  QWidget control;
  THintManager hint(&control);
  hint.SetActive(true);
  QLabel& window = *hint.HintWindow();
  const QFontMetrics metrics = window.fontMetrics();
  const QPoint pos(400, 300);
  struct {
    const char* Text;
    const char* Widest;
  } cases[] = {
      {"ab\r\nabcdefghij\r\nabc", "abcdefghij"},  // CR LF
      {"abcdefghijk\rab", "abcdefghijk"},         // CR alone
      {"a\nabcdefghijkl", "abcdefghijkl"},        // LF alone
      {"abc\r\rabcdefghijklm\n", "abcdefghijklm"}, {"single line", "single line"},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf8(c.Text);
    const int widest = metrics.horizontalAdvance(QString::fromUtf8(c.Widest));
    EXPECT_EQ(THintManager::WidestLine(text, metrics), widest) << c.Text;
    const QRect ltr = THintManager::HintRect(window, text, pos, 1280, false);
    EXPECT_FALSE(window.text().contains(QLatin1Char('\r'))) << c.Text;
    const QRect rtl = THintManager::HintRect(window, text, pos, 1280, true);
    EXPECT_EQ(ltr.topLeft(), pos) << c.Text;
    EXPECT_EQ(rtl.top(), pos.y()) << c.Text;
    EXPECT_EQ(rtl.left(), pos.x() - widest - 5) << c.Text;
    EXPECT_EQ(rtl.size(), ltr.size()) << c.Text;
    // The window holds its text as it measures it itself.
    EXPECT_EQ(ltr.size(), window.sizeHint()) << c.Text;
    EXPECT_GT(ltr.width(), widest) << c.Text;
  }
  // Lines grow downwards; a line wider than the screen wraps within it.
  const QRect one = THintManager::HintRect(window, "x", pos, 1280, false);
  const QRect three = THintManager::HintRect(window, "x\r\ny\r\nz", pos, 1280, false);
  EXPECT_GE(three.height(), one.height() + 2 * metrics.height());
  const QString longLine = QString("word ").repeated(200);
  const QRect wrapped = THintManager::HintRect(window, longLine, pos, 300, false);
  EXPECT_LE(wrapped.width(), 300);
  EXPECT_GT(wrapped.height(), 3 * metrics.height());
}

TEST(HintManager, CursorMarginIsTheCursorBelowItsHotSpot) {
  orva::test::App();
  QPixmap picture(20, 30);
  picture.fill(Qt::black);
  EXPECT_EQ(THintManager::CursorHeightMargin(QCursor(picture, 5, 10)), 20);
  QBitmap bits(16, 24);
  bits.clear();
  EXPECT_EQ(THintManager::CursorHeightMargin(QCursor(bits, bits, 0, 4)), 20);
  // Standard shapes keep the usual cursor size.
  EXPECT_EQ(THintManager::CursorHeightMargin(QCursor(Qt::ArrowCursor)), 32);
}

TEST(HintManager, ShowsBelowTheCursorOnlyWhileActiveAndWithText) {
  orva::test::App();
  QWidget control;
  control.setGeometry(100, 100, 320, 240);
  QPixmap picture(20, 30);
  picture.fill(Qt::black);
  control.setCursor(QCursor(picture, 5, 10));  // 20 pixels below the hot spot
  control.show();
  THintManager hint(&control);
  EXPECT_EQ(hint.Color(), QToolTip::palette().color(QPalette::ToolTipBase));
  hint.SetHintText("楼层:首层-1F\r\n墙 Q1 更长的一行");
  const QPoint at = control.mapToGlobal(QPoint(40, 50));

  // Inactive: no window, nothing shown.
  hint.ShowHintAt(at);
  EXPECT_FALSE(hint.Shown());
  EXPECT_EQ(hint.HintWindow(), nullptr);

  // Switching on twice makes one window.
  hint.SetActive(true);
  QLabel* window = hint.HintWindow();
  ASSERT_NE(window, nullptr);
  hint.SetActive(true);
  EXPECT_EQ(hint.HintWindow(), window);
  EXPECT_EQ(control.findChildren<QLabel*>().size(), 1);
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::ToolTip));

  hint.ShowHintAtViewPoint({40, 50});
  EXPECT_TRUE(hint.Shown());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->geometry().topLeft(), at + QPoint(0, 20));
  EXPECT_EQ(window->text(), QString::fromUtf8("楼层:首层-1F\n墙 Q1 更长的一行"));
  EXPECT_EQ(window->palette().color(QPalette::Window), hint.Color());

  // Right to left, the same text ends at the cursor.
  control.setLayoutDirection(Qt::RightToLeft);
  hint.ShowHintAt(at);
  const int widest = THintManager::WidestLine(window->text(), window->fontMetrics());
  EXPECT_EQ(window->geometry().topLeft(), at + QPoint(-widest - 5, 20));

  hint.HideHint();
  EXPECT_FALSE(window->isVisible());

  // An empty text shows nothing.
  hint.SetHintText("");
  hint.ShowHintAt(at);
  EXPECT_FALSE(hint.Shown());
  EXPECT_FALSE(window->isVisible());

  // Switching off frees the window; showing then does nothing.
  hint.SetActive(false);
  EXPECT_EQ(hint.HintWindow(), nullptr);
  EXPECT_TRUE(control.findChildren<QLabel*>().empty());
  hint.SetHintText("x");
  hint.ShowHintAt(at);
  EXPECT_FALSE(hint.Shown());
}

TEST(HintManager, OutlivesItsControl) {
  orva::test::App();
  auto control = std::make_unique<QWidget>();
  THintManager hint(control.get());
  hint.SetActive(true);
  hint.SetHintText("x");
  control.reset();  // takes the hint window with it
  EXPECT_EQ(hint.HintWindow(), nullptr);
  hint.ShowHintAtViewPoint({1, 1});
  EXPECT_FALSE(hint.Shown());
  hint.HideHint();
}

}  // namespace
