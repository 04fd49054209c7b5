/*
 * Drives the memo dialog without anyone at the screen: a hook set in the modal runner receives the
 * form that EditMemo creates, reads its title and state, works its controls and returns its
 * result. The first test sends a table of captions, read-only flags and buttons through that hook,
 * then compares the answer and the text passed by reference. The second shows the form directly
 * and measures where the layout puts its parts.
 */
#include "ui/grids/gui/memo_dialog.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <functional>

#include "base/dialogs.h"
#include "framework/gui/modal_run.h"
#include "ui/grids/gui/demo_source.h"

namespace grids::test {
namespace {

// Clears the hook when the scope ends, also after a failed ASSERT, because the hook refers to
// locals of one loop pass.
struct TRunHookGuard {
  explicit TRunHookGuard(orva::ORVAModal::TRunHook hook) {
    orva::ORVAModal::SetRunHook(std::move(hook));
  }
  ~TRunHookGuard() { orva::ORVAModal::SetRunHook(nullptr); }
};

TEST(MemoDialog, EditMemoCases) {
  App();
  struct TCase {
    const char* name;
    std::string caption;
    bool readOnly;
    bool pressOk;
    std::string expectedTitle;
    std::string expectedText;
    bool expectedResult;
  };
  // QPlainTextEdit keeps line breaks as \n, so the read-only case closed with OK also checks that
  // \r\n comes back intact.
  const std::string original = "第一行\r\n第二行";
  const TCase cases[] = {
      {"confirmed edit hands back the text", "备注", false, true, "编辑备注", "改过的文字", true},
      {"cancel leaves the text", "备注", false, false, "编辑备注", original, false},
      {"read-only hands back the unchanged text with OK", "说明", true, true, "编辑说明", original,
       true},
      {"an empty caption keeps the title", "", false, false, "编辑", original, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string title;
    bool readOnlyShown = false;
    TRunHookGuard guard([&](QDialog& dialog) {
      auto& form = dynamic_cast<TMemoDialog&>(dialog);
      title = form.windowTitle().toStdString();
      readOnlyShown = form.memLine()->isReadOnly();
      EXPECT_EQ(form.btnOK()->text().toStdString(), "确定");
      EXPECT_EQ(form.btnCancel()->text().toStdString(), "取消");
      form.show();
      form.memLine()->selectAll();
      QTest::keyClicks(form.memLine(), "x");  // typing: a read-only memo ignores it
      form.memLine()->setFocus();
      // setPlainText works on a read-only editor too, so the test itself must hold back here.
      if (!form.memLine()->isReadOnly()) form.memLine()->setPlainText(QStringLiteral("改过的文字"));
      QTest::mouseClick(c.pressOk ? form.btnOK() : form.btnCancel(), Qt::LeftButton);
      return form.result();
    });
    std::string text = original;
    EXPECT_EQ(TMemoDialog::EditMemo(c.caption, text, c.readOnly), c.expectedResult);
    EXPECT_EQ(title, c.expectedTitle);
    EXPECT_EQ(readOnlyShown, c.readOnly);
    EXPECT_EQ(text, c.expectedText);
  }
}

TEST(MemoDialog, LayoutKeepsTheButtonsAtTheBottomRight) {
  App();
  TMemoDialog form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.size(), QSize(492, 286));
  const QRect ok = form.btnOK()->geometry();
  const QRect cancel = form.btnCancel()->geometry();
  EXPECT_EQ(ok.size(), QSize(75, 25));
  EXPECT_LT(ok.right(), cancel.left());
  // geometry() is relative to the button's parent, so the lower right corner is mapped into form
  // coordinates before measuring the margins.
  const QPoint cancelInForm =
      form.btnCancel()->mapTo(&form, QPoint(cancel.width(), cancel.height()));
  EXPECT_LE(form.width() - cancelInForm.x(), 12);
  EXPECT_LE(form.height() - cancelInForm.y(), 12);
  EXPECT_EQ(form.memLine()->height(), 286 - 41);
  if (const char* path = std::getenv("ZEB_MEMO_SCREENSHOT"))
    form.grab().save(QString::fromUtf8(path));
}

}  // namespace
}  // namespace grids::test
