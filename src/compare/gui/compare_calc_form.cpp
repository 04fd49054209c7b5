/*
 * Runs a comparison job on its own thread behind a modal dialog, shows its progress, and hands
 * success and message back to the caller. Execute opens the dialog, its first showEvent queues
 * RunCalc, and RunCalc starts the thread and waits in a local event loop until CalcFinished ends
 * it. The job reports progress through the dialog's own progress methods, which may be called from
 * the worker thread. They write to FRecorded under a lock, and ShowRecorded copies that state to
 * the controls on the dialog's thread. FEnded marks the end: from then on the dialog can be closed
 * and late progress is ignored.
 */
#include "compare/gui/compare_calc_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "base/dialogs.h"
#include "compare/vpq_project.h"
#include "engine/model.h"
#include "framework/gui/dialog_service.h"
#include "framework/gui/modal_run.h"
#include "framework/gui/qt_text.h"

namespace vpq {

using orva::ToQ;

// Wraps a collect run as a function that shows the dialog while it works. An empty run counts as a
// failed calculation. The message stays local: the user reads it in the dialog, and the caller
// gets only the result.
std::function<bool(TVPQProject&, bool, const std::vector<std::string>&, bool)> CompareEngine(
    TVPQCollectRun run) {
  return [run = std::move(run)](TVPQProject& project, bool flag1,
                                const std::vector<std::string>& chosen, bool /*flag2*/) {
    std::string message;
    return TVPQCompareCalcProcessForm::Execute(
        project, message, [&](orva::IORVAProgressBarIntf* progress, std::string& runMessage) {
          return run && run(project, progress, flag1, chosen, runMessage);
        });
  };
}

TVPQCompareCalcProcessForm::TVPQCompareCalcProcessForm(TVPQProject& project, TVPQCompareJob job,
                                                       QWidget* parent)
    : orva::TORVABaseForm(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                      Qt::WindowMinimizeButtonHint),
      FProject(project),
      FJob(std::move(job)) {
  setObjectName("VPQCompareCalcProcessForm");
  setWindowTitle(ToQ(kCaptionCompareCalc));
  setFixedSize(322, 125);
  setFont(QFont(QStringLiteral("宋体"), 9));
  setCursor(Qt::WaitCursor);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(6);
  FMemTop = new QPlainTextEdit(this);
  FMemTop->setObjectName("memTop");
  FMemTop->setReadOnly(true);
  FMemTop->setFocusPolicy(Qt::NoFocus);
  FMemTop->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FMemTop->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FMemTop->setFixedHeight(2 * FMemTop->fontMetrics().lineSpacing() + 12);
  QPalette face = FMemTop->palette();
  // Gives the read-only text box the colour of a button face, so it looks like part of the dialog
  // and not like an input field.
  face.setColor(QPalette::Base, face.color(QPalette::Button));
  FMemTop->setPalette(face);
  layout->addWidget(FMemTop);

  // The bar lies over the panel; once it is hidden the panel's caption shows.
  FPnlBottom = new QLabel(this);
  FPnlBottom->setObjectName("pnlBottom");
  FPnlBottom->setAlignment(Qt::AlignCenter);
  FPnlBottom->setFixedHeight(20);
  auto* barLayout = new QHBoxLayout(FPnlBottom);
  barLayout->setContentsMargins(0, 0, 0, 0);
  FPbProgress = new QProgressBar(FPnlBottom);
  FPbProgress->setObjectName("pbProgress");
  FPbProgress->setTextVisible(false);
  FPbProgress->setVisible(false);
  barLayout->addWidget(FPbProgress);
  layout->addWidget(FPnlBottom);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  FBtnEndCalculutor = new QPushButton(QStringLiteral("确定"), this);
  FBtnEndCalculutor->setObjectName("btnEndCalculutor");
  FBtnEndCalculutor->setDefault(true);
  FBtnEndCalculutor->setEnabled(false);
  // Set on its own, as the button would otherwise inherit the dialog's wait cursor.
  FBtnEndCalculutor->setCursor(Qt::ArrowCursor);
  buttons->addWidget(FBtnEndCalculutor);
  buttons->addStretch();
  layout->addLayout(buttons);
  connect(FBtnEndCalculutor, &QPushButton::clicked, this, &QDialog::accept);
}

TVPQCompareCalcProcessForm::~TVPQCompareCalcProcessForm() = default;

// The message goes in as well as out: the caller's text stays in place until CalcFinished replaces
// it.
bool TVPQCompareCalcProcessForm::Execute(TVPQProject& project, std::string& message,
                                         TVPQCompareJob job) {
  TVPQCompareCalcProcessForm form(project, std::move(job), QApplication::activeWindow());
  form.FMessage = message;
  orva::ORVAModal::Run(form);
  message = form.FMessage;
  return form.FSuccess;
}

// 3725 seconds print as 01:02:05. Hours are not wrapped into days, so 360000 seconds print as
// 100:00:00.
std::string TVPQCompareCalcProcessForm::Summary(bool success, std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char clock[32];
  std::snprintf(clock, sizeof clock, "%02lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return std::string(success ? kMsgCalcSucceeded : kMsgCalcFailed) + "。" + kMsgTotalTime + clock;
}

void TVPQCompareCalcProcessForm::showEvent(QShowEvent* event) {
  orva::TORVABaseForm::showEvent(event);
  // Shown again after a minimise: the run is already under way or done.
  if (FStarted) return;
  FStarted = true;
  if (const QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - rect().center());
  FMemTop->setPlainText(ToQ(kMsgPreparingCalc));
  // Queued, so that the run starts only after the dialog has been painted.
  QMetaObject::invokeMethod(
      this,
      [this] {
        QApplication::processEvents();
        orva::ORVAGuard::Run([this] { RunCalc(); });
      },
      Qt::QueuedConnection);
}

void TVPQCompareCalcProcessForm::closeEvent(QCloseEvent* event) {
  // No way out while the run lasts, but the user learns why.
  if (FEnded) {
    orva::TORVABaseForm::closeEvent(event);
  } else {
    event->ignore();
    AnswerCloseDuringRun();
  }
}

// Qt calls this for the Esc key without a close event, so the block in closeEvent has to be
// repeated here.
void TVPQCompareCalcProcessForm::reject() {
  if (FEnded) {
    orva::TORVABaseForm::reject();
  } else {
    AnswerCloseDuringRun();
  }
}

void TVPQCompareCalcProcessForm::AnswerCloseDuringRun() const {
  // Before the run starts and after it ends the dialog closes as usual; only a run under way
  // holds it.
  if (!FStarted || FEnded) return;
  base::ShowPrompt(kMsgCannotStopCalc);
}

void TVPQCompareCalcProcessForm::RunCalc() {
  FRunningCount = 0;
  // The local pointer keeps the model alive until the closing block has ended the brackets on the
  // same object that began them.
  const std::shared_ptr<zeb::IZEBModel> model = FProject.GetModel();
  if (model) {
    model->BeginRunBracketA();
    model->BeginRunBracketB();
  }
  const auto start = std::chrono::steady_clock::now();
  // Whatever happens below, the brackets close and the dialog can be left.
  struct TClosing {
    TVPQCompareCalcProcessForm& Form;
    const std::shared_ptr<zeb::IZEBModel>& Model;
    std::chrono::steady_clock::time_point Start;
    ~TClosing() {
      // Taken first, so the time spent closing the brackets is not counted.
      const auto seconds =
          std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - Start)
              .count();
      orva::ORVAGuard::Run([this] {
        if (Model) {
          Model->EndRunBracketB();
          Model->EndRunBracketA();
          Model->TakePendingCommand();
        }
        Form.FProject.MarkModified(true);
      });
      Form.ShowEnd(seconds);
    }
  } closing{*this, model, start};

  // Stays false unless CalcFinished reports otherwise, so a run that breaks off early shows as
  // failed.
  FSuccess = false;
  TVPQCompareCalcThread thread(FProject, this, FJob);
  thread.SetOnFinished([this](const std::string& message, bool success) {
    CarryOut([&] { CalcFinished(message, success); });
  });
  // Counted before the start, because CalcFinished counts down. If the finish were reported during
  // Start itself, the count would be back at 0 and the loop below would not be entered, where
  // nothing would be left to end it.
  ++FRunningCount;
  thread.Start();
  QEventLoop loop;
  FWaitLoop = &loop;
  if (FRunningCount > 0) loop.exec();
  FWaitLoop = nullptr;
  // Must come after the loop. The worker's finish call blocks until this thread handles events, so
  // waiting here first would lock both threads.
  thread.WaitFor();
}

// FEnded is set first, so a progress update still in the queue can't bring the bar back or
// overwrite the summary. The message is added only after a failure.
void TVPQCompareCalcProcessForm::ShowEnd(std::int64_t seconds) {
  FEnded = true;
  FIsRunning = false;
  FPbProgress->setVisible(false);
  std::string text = Summary(FSuccess, seconds);
  if (!FSuccess && !FMessage.empty()) text += "\n" + FMessage;
  FMemTop->setPlainText(ToQ(text));
  FPnlBottom->setText(ToQ(FSuccess ? kMsgCalcSucceeded : kMsgCalcFailed));
  FBtnEndCalculutor->setEnabled(true);
  FBtnEndCalculutor->setFocus();
}

void TVPQCompareCalcProcessForm::CalcFinished(const std::string& message, bool success) {
  FMessage = message;
  FSuccess = success;
  // The loop pointer is null while RunCalc is not waiting; then the count alone tells it not to
  // wait.
  if (--FRunningCount <= 0 && FWaitLoop) FWaitLoop->quit();
}

// Runs the action on the dialog's thread and returns when it is done, which is why it may be
// captured by reference. The direct call is needed on that thread itself, as a blocking call to
// one's own thread would never return.
void TVPQCompareCalcProcessForm::CarryOut(const std::function<void()>& action) const {
  if (QThread::currentThread() == thread()) {
    action();
  } else {
    QMetaObject::invokeMethod(
        const_cast<TVPQCompareCalcProcessForm*>(this), [&action] { action(); },
        Qt::BlockingQueuedConnection);
  }
}

// Applies a change to the recorded progress and sees that it gets shown. From another thread, at
// most one update waits in the queue: a thousand steps before the next repaint post a single
// event, which shows the latest state.
void TVPQCompareCalcProcessForm::Record(const std::function<void()>& change) {
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(FProgressLock);
    change();
    if (QThread::currentThread() != thread()) {
      post = !FShowQueued;
      FShowQueued = true;
    }
  }
  // Outside the lock on purpose: ShowRecorded takes the same mutex, which can't be locked twice by
  // one thread.
  if (QThread::currentThread() == thread()) {
    ShowRecorded();
  } else if (post) {
    // Queued on the dialog: it runs before any event posted to the dialog after it, so the
    // controls follow the calls in their order.
    QMetaObject::invokeMethod(
        this, [this] { ShowRecorded(); }, Qt::QueuedConnection);
  }
}

void TVPQCompareCalcProcessForm::ShowRecorded() {
  TShownProgress shown;
  {
    std::lock_guard<std::mutex> lock(FProgressLock);
    // Cleared under the same lock as the copy, so a change made after it posts a new update and is
    // not lost.
    FShowQueued = false;
    shown = FRecorded;
    FRecorded.TextChanged = false;
  }
  if (FEnded) return;
  // The range goes before the value, since QProgressBar ignores a value outside its range:
  // position 300 would be dropped while the maximum is still 100.
  if (FPbProgress->maximum() != shown.Max) FPbProgress->setRange(0, shown.Max);
  FPbProgress->setValue(shown.Position);
  FPbProgress->setVisible(shown.BarVisible);
  if (shown.TextChanged) FMemTop->setPlainText(ToQ(shown.Text));
}

// Tells whether a job is between Start and End of its progress, not whether the calculation itself
// is under way.
bool TVPQCompareCalcProcessForm::IsRunning() const {
  return FIsRunning;
}

void TVPQCompareCalcProcessForm::Start(int max) {
  FIsRunning = true;
  Record([&] {
    FRecorded.Max = max;
    FRecorded.Position = 0;
    FRecorded.BarVisible = true;
  });
}

// Hiding the bar uncovers the panel below it.
void TVPQCompareCalcProcessForm::End() {
  FIsRunning = false;
  Record([&] {
    FRecorded.Position = 0;
    FRecorded.BarVisible = false;
  });
}

void TVPQCompareCalcProcessForm::SetPosition(int position) {
  Record([&] { FRecorded.Position = position; });
}

void TVPQCompareCalcProcessForm::Step() {
  // Stops at the maximum: with Max 3, a fourth step leaves the position at 3. Reading and adding
  // happen under one lock, so steps from several threads all count.
  Record([&] { FRecorded.Position = std::min(FRecorded.Position + 1, FRecorded.Max); });
}

// Of several texts set before the next update, only the last is shown. The flag keeps updates that
// change just the position from setting the text again.
void TVPQCompareCalcProcessForm::ShowText(const std::string& text) {
  Record([&] {
    FRecorded.Text = text;
    FRecorded.TextChanged = true;
  });
}

}  // namespace vpq
