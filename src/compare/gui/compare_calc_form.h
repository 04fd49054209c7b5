#pragma once

// "对比计算": the modal dialog a comparison run works behind. Once shown it starts the compare
// thread, keeps the interface alive in an event loop until the thread reports its end, then
// shows success or failure with the time the run took and waits for "确定". It is the run's
// progress interface: a call from the compare thread records what to show and returns at
// once; the GUI thread shows the latest state next, before any later event of the dialog, so
// a run that reports every element does not wait for the screen. The comparison model's run
// brackets hold view notifications meanwhile. The run cannot be interrupted; a close or Esc
// while it lasts is answered with a prompt saying so.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "compare/gui/compare_calc_thread.h"
#include "framework/gui/base_form.h"
#include "framework/progress_bar.h"

class QEventLoop;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace vpq {

class TVPQProject;

inline constexpr char kCaptionCompareCalc[] = "对比计算";
inline constexpr char kMsgPreparingCalc[] = "正在准备对比计算。。。";
inline constexpr char kMsgCalcSucceeded[] = "对比计算成功";
inline constexpr char kMsgCalcFailed[] = "对比计算失败";
inline constexpr char kMsgTotalTime[] = "总共用时：";
inline constexpr char kMsgCannotStopCalc[] =
    "对比计算正在进行，中途不能停止。请等待计算结束，再按“确定”关闭此窗口。";

// The comparison run proper, as the run entry hands it its arguments: the project, the
// progress, whether the work items of non-modelled elements are collected too, the floor
// pairs to compute and the message (in and out). True on success.
using TVPQCollectRun = std::function<bool(
    TVPQProject& project, orva::IORVAProgressBarIntf* progress, bool collectNonModelled,
    const std::vector<std::string>& floors, std::string& message)>;

// The run entry's engine (TVPQRunHooks::RunEngine) over run: the dialog runs it with the
// first flag as collectNonModelled and the chosen floor pairs (the second flag is not used);
// the answer is the run's.
std::function<bool(TVPQProject& project, bool flag1, const std::vector<std::string>& chosen,
                   bool flag2)>
CompareEngine(TVPQCollectRun run);

class TVPQCompareCalcProcessForm : public orva::TORVABaseForm, public orva::IORVAProgressBarIntf {
 public:
  TVPQCompareCalcProcessForm(TVPQProject& project, TVPQCompareJob job, QWidget* parent = nullptr);
  ~TVPQCompareCalcProcessForm() override;

  // Runs job behind the dialog (modally, through ORVAModal::Run) and answers its result;
  // message comes back as the run delivered it.
  static bool Execute(TVPQProject& project, std::string& message, TVPQCompareJob job);

  // "对比计算成功。总共用时：hh:nn:ss" (or failed), the hours counted past a day.
  static std::string Summary(bool success, std::int64_t seconds);

  // ---- progress, callable from any thread ----
  bool IsRunning() const override;
  void Start(int max) override;
  void End() override;
  void SetPosition(int position) override;
  void Step() override;
  void ShowText(const std::string& text) override;

  // Escape: while the run lasts only the prompt that it cannot be stopped.
  void reject() override;

  // The finish notification (GUI thread): keeps the run's message and result.
  void CalcFinished(const std::string& message, bool success);

  bool Success() const { return FSuccess; }
  const std::string& Message() const { return FMessage; }
  void SetMessage(std::string message) { FMessage = std::move(message); }
  // The run has ended and the dialog waits for "确定".
  bool Ended() const { return FEnded; }

  QPlainTextEdit* MemTop() const { return FMemTop; }
  QProgressBar* PbProgress() const { return FPbProgress; }
  QLabel* PnlBottom() const { return FPnlBottom; }
  QPushButton* BtnEndCalculutor() const { return FBtnEndCalculutor; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void RunCalc();
  // The closing state: bar hidden, summary shown, "确定" enabled and focused.
  void ShowEnd(std::int64_t seconds);
  // Runs action on the GUI thread and returns once it is done.
  void CarryOut(const std::function<void()>& action) const;
  // Records a change of the shown progress; on the GUI thread it shows at once, from another
  // thread one queued call shows every change recorded until it runs.
  void Record(const std::function<void()>& change);
  // The GUI thread: the recorded state into the controls.
  void ShowRecorded();
  void AnswerCloseDuringRun() const;

  TVPQProject& FProject;
  TVPQCompareJob FJob;
  std::string FMessage;
  bool FSuccess = false;
  std::atomic<bool> FIsRunning{false};
  // The progress as the run last set it, guarded by FProgressLock.
  struct TShownProgress {
    int Max = 0;
    int Position = 0;
    bool BarVisible = false;
    std::string Text;
    bool TextChanged = false;
  };
  mutable std::mutex FProgressLock;
  TShownProgress FRecorded;
  bool FShowQueued = false;
  int FRunningCount = 0;
  bool FStarted = false;
  bool FEnded = false;
  QEventLoop* FWaitLoop = nullptr;

  QPlainTextEdit* FMemTop;
  QLabel* FPnlBottom;
  QProgressBar* FPbProgress;
  QPushButton* FBtnEndCalculutor;
};

}  // namespace vpq
