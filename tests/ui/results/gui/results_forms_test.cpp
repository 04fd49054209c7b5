// The small forms of the result tables, opened through their classes on fixtures: captions,
// what their controls show and what they hand back.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "engine/model.h"
#include "engine/table.h"
#include "framework/gui/file_dialogs.h"
#include "framework/gui/gui_test_util.h"
#include "ui/results/gui/attach_form.h"
#include "ui/results/results_fixture.h"

namespace vpq {
namespace {

// Saves a picture of the form when RESULTS_SCREENSHOTS names a folder.
void Shoot(QWidget& form, const char* name) {
  if (const char* dir = std::getenv("RESULTS_SCREENSHOTS")) {
    form.show();
    QApplication::processEvents();
    form.grab().save(QString::fromUtf8(dir) + "/" + name);
  }
}

class ResultForms : public ::testing::Test {
 protected:
  void SetUp() override {
    orva::test::App();
    base::SetDialogService(Dialogs);
    Root = base::GetTempFile(base::GetTempPath(), "forms");
    std::filesystem::remove(Root);
    std::filesystem::create_directories(Root);
  }
  void TearDown() override {
    orva::ORVADialogs::SetDialogHook(nullptr);
    TVPQAttachfrm::SetExecuteHook(nullptr);
    base::SetDialogService(nullptr);
    std::filesystem::remove_all(Root);
  }
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>();
  std::string Root;
};

TEST_F(ResultForms, AttachmentFormAddsAFileAndClosingByTheWindowStillHandsBackTheReference) {
  auto model = test::ComparisonModel();
  const std::string source = Root + "/会议纪要.txt";
  base::AtomicWriteFile(source, "minutes");
  orva::ORVADialogs::SetDialogHook([&](orva::TORVAFileDialog& dialog) {
    dialog.SetFileName(source);
    return true;
  });
  TVPQAttachfrm::SetExecuteHook([&](TVPQAttachfrm& form) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("附件"));
    QTreeWidget* view = form.ListView();
    EXPECT_EQ(view->headerItem()->text(0), QStringLiteral("名称"));
    EXPECT_EQ(view->headerItem()->text(1), QStringLiteral("位置"));
    EXPECT_EQ(view->topLevelItemCount(), 0);
    EXPECT_FALSE(form.OpenAction()->isEnabled());
    EXPECT_FALSE(form.DeleteAction()->isEnabled());
    form.AddAction()->trigger();
    EXPECT_EQ(view->topLevelItemCount(), 1);
    EXPECT_EQ(view->topLevelItem(0)->text(0), QStringLiteral("会议纪要"));
    view->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(form.DeleteAction()->isEnabled());
    EXPECT_FALSE(form.DescriptionMemo()->isEnabled());
    Shoot(form, "attach_form.png");
    return int(QDialog::Rejected);  // the window's close button
  });
  std::string reference;
  EXPECT_FALSE(TVPQAttachfrm::Execute(model, Root + "/Tower", reference));
  auto files = model->FindTable("Business", "AttachFile");
  ASSERT_EQ(files->Count(), 1);
  EXPECT_EQ(reference, std::to_string(files->Item(0)->ID()));
  EXPECT_EQ(base::ReadFileBytes(Root + "/Tower/会议纪要.txt"), "minutes");
}

}  // namespace
}  // namespace vpq
