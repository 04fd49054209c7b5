// An identification run shows the wait cursor while it runs, also when it fails, and its
// steps in the modelling progress window, through the feedback the program installs.

#include "cad/gui/cad_identify_feedback.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>
#include <memory>
#include <stdexcept>
#include <string>

#include "cad/cad_identifier_base.h"
#include "edit/gui/model_progress_form.h"

namespace mxt::test {
namespace {

// Reports the cursor its run saw and the progress window of its steps; raises when asked.
class TFeedbackProbeIdentifier : public TMXTCadIdentifier {
 public:
  using TMXTCadIdentifier::TMXTCadIdentifier;
  bool Raise = false;
  bool WaitCursorSeen = false;
  int BarMaxSeen = -1;
  int BarValueSeen = -1;
  std::string HintSeen;

  void Identify(bool, const std::string&, std::int32_t) override {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    WaitCursorSeen = cursor && cursor->shape() == Qt::WaitCursor;
    BeginProgress(5, "正在识别");
    StepProgress(2, "第2步");
    QApplication::processEvents();
    if (MXTProgressFrm::ProgressForm()) {
      BarMaxSeen = MXTProgressFrm::ProgressBar()->maximum();
      BarValueSeen = MXTProgressFrm::ProgressBar()->value();
      HintSeen = MXTProgressFrm::HintLabel()->text().toStdString();
    }
    if (Raise) throw std::runtime_error("probe");
    EndProgress();
  }
};

TEST(CadIdentifyFeedbackWindow, ARunShowsTheWaitCursorAndItsProgressAndRestoresBoth) {
  gui::InstallCadIdentifyFeedback();
  auto probe = TMXTCadIdentifier::Create<TFeedbackProbeIdentifier>(nullptr, nullptr);
  EXPECT_TRUE(probe->AutoIdentify(std::string(), 0));
  EXPECT_TRUE(probe->WaitCursorSeen);
  EXPECT_EQ(probe->BarMaxSeen, 5);
  EXPECT_EQ(probe->BarValueSeen, 2);
  EXPECT_EQ(probe->HintSeen, "第2步");
  EXPECT_EQ(MXTProgressFrm::ProgressForm(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  probe->Raise = true;
  EXPECT_THROW(probe->RangeIdentify({0, 0}, {1, 1}, std::string(), 0), std::runtime_error);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the cursor comes back after a failure";
  EXPECT_EQ(MXTProgressFrm::ProgressForm(), nullptr) << "and the progress window closes";
  SetCadIdentifyFeedback(nullptr);
}

}  // namespace
}  // namespace mxt::test
