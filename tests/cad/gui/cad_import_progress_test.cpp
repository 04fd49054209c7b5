// The progress of a drawing import reaches the modelling progress window through the maker the
// program installs at start-up, and the window closes when the import lets go of it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>
#include <cstdlib>
#include <string>

#include "cad/cad_import_actions.h"
#include "cad/gui/cad_import_progress.h"
#include "edit/gui/model_progress_form.h"

namespace mxt::test {
namespace {

TEST(CADImportProgressWindow, TheInstalledMakerShowsEachStageAndClosesWithTheImport) {
  MXTCADImportActions::SetProgressMaker(nullptr);
  EXPECT_EQ(MXTCADImportActions::MakeProgress(), nullptr) << "no window without the maker";
  gui::InstallCADImportProgress();
  {
    const auto progress = MXTCADImportActions::MakeProgress();
    ASSERT_NE(progress, nullptr);
    const TMXTCADProgressSink sink = progress->GetSink();
    sink.Show(40, kProgressAdjustCad);
    sink.SetPosition(10, kProgressAdjustCad);
    QApplication::processEvents();
    QWidget* window = MXTProgressFrm::ProgressForm();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(MXTProgressFrm::ProgressBar()->maximum(), 40);
    EXPECT_EQ(MXTProgressFrm::ProgressBar()->value(), 10);
    EXPECT_EQ(MXTProgressFrm::HintLabel()->text(), QString::fromUtf8(kProgressAdjustCad));
    // Kept for looking at: in ZEB_SCREENSHOT_DIR, else the test's temporary folder.
    const char* folder = std::getenv("ZEB_SCREENSHOT_DIR");
    window->grab().save(QString::fromStdString(
        (folder ? std::string(folder) : ::testing::TempDir()) + "/cad_import_progress.png"));
    sink.Show(20, kProgressCreateCad3D);
    EXPECT_EQ(MXTProgressFrm::ProgressBar()->maximum(), 20);
    EXPECT_EQ(MXTProgressFrm::HintLabel()->text(), QString::fromUtf8(kProgressCreateCad3D));
  }
  EXPECT_EQ(MXTProgressFrm::ProgressForm(), nullptr) << "closed when the import ended";
  MXTCADImportActions::SetProgressMaker(nullptr);
}

}  // namespace
}  // namespace mxt::test
