// The comparison progress dialog with fake jobs: progress calls from the compare thread land
// in the dialog in their order without waiting for it, the GUI stays alive while the job runs, the
// dialog cannot be left before the end, and it ends with the result, the time and the reason
// while the comparison model's run brackets are closed and its pending command taken.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/dialogs.h"
#include "compare/gui/compare_calc_form.h"
#include "compare/vpq_project.h"
#include "engine/model.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "framework/gui/gui_test_util.h"
#include "framework/gui/qt_text.h"
#include "model/core/takeoff_fixture.h"

namespace vpq {
namespace {

using orva::FromQ;

// Pictures of the dialog for a person to look at, when COMPARE_GUI_SCREENSHOTS names a folder.
void Shoot(QWidget& widget, const char* name) {
  if (const char* folder = ::getenv("COMPARE_GUI_SCREENSHOTS"))
    widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// Esc pressed on the dialog, as the keyboard delivers it.
void PressEscape(QWidget& widget) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&widget, &press);
}

// Runs action on the form's (GUI) thread from the compare thread and waits for it.
void OnGui(QObject& form, const std::function<void()>& action) {
  QMetaObject::invokeMethod(
      &form, [&] { action(); }, Qt::BlockingQueuedConnection);
}

// What the dialog shows once the run has ended.
struct TEndState {
  std::string Memo;
  std::string Caption;
  bool ButtonEnabled = false;
  bool ButtonFocused = false;
  bool BarVisible = true;
};

TEndState ReadEnd(TVPQCompareCalcProcessForm& form) {
  return {FromQ(form.MemTop()->toPlainText()), FromQ(form.PnlBottom()->text()),
          form.BtnEndCalculutor()->isEnabled(), form.focusWidget() == form.BtnEndCalculutor(),
          !form.PbProgress()->isHidden()};
}

// Once the modal dialog has ended its run: its state is read, then "确定" is pressed.
void PressOkWhenEnded(TEndState& state, const char* shot = nullptr, int tries = 500) {
  QTimer::singleShot(20, [&state, shot, tries] {
    auto* form = dynamic_cast<TVPQCompareCalcProcessForm*>(QApplication::activeModalWidget());
    if (form && form->Ended()) {
      state = ReadEnd(*form);
      if (shot) Shoot(*form, shot);
      form->BtnEndCalculutor()->click();
    } else if (tries > 0) {
      PressOkWhenEnded(state, shot, tries - 1);
    } else {
      ADD_FAILURE() << "the run did not end";
    }
  });
}

class CompareCalcForm : public ::testing::Test {
 protected:
  CompareCalcForm() {
    orva::test::App();
    auto model = mxt::test::Engine()->CreateModel(true);
    auto& schema = *model->CreateDatabase("VPQ")->CreateTable("Probe")->Schema();
    mxt::test::Key(schema, "ID");
    mxt::test::Data(schema, "Name", zeb::TZEBDataType::dtString);
    model->SetState(zeb::TZEBState::Ready);
    Project.OpenModel(model);
    Model = model;
  }
  // The run writes into the comparison model as a real one does.
  void WriteProbe() {
    auto table = Model->FindTable("VPQ", "Probe");
    mxt::test::AddRow(*table, {{"ID", table->Count() + 1}, {"Name", "x"}});
  }

  TVPQProject Project;
  std::shared_ptr<zeb::IZEBModel> Model;
};

TEST_F(CompareCalcForm, EndsWithTheResultTheTimeAndTheReason) {
  struct TCase {
    const char* Name;
    std::function<bool(std::string&)> Run;
    bool Success;
    std::string Reason;
  };
  const std::vector<TCase> cases = {
      {"success", [](std::string&) { return true; }, true, ""},
      {"failure",
       [](std::string& m) {
         m = "楼层数据不完整";
         return false;
       },
       false, "楼层数据不完整"},
      {"exception", [](std::string&) -> bool { throw std::runtime_error("内存不足"); }, false,
       "内存不足"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Project.SetModified(false);
    bool inUpdate = false;
    TEndState end;
    PressOkWhenEnded(end, c.Success ? "compare_calc_success" : "compare_calc_failed");
    std::string message = "调用者的文字";
    const bool result = TVPQCompareCalcProcessForm::Execute(
        Project, message, [&](orva::IORVAProgressBarIntf*, std::string& m) {
          inUpdate = Model->InUpdate();
          WriteProbe();
          return c.Run(m);
        });
    EXPECT_EQ(result, c.Success);
    // The run's message replaces the caller's, also when it is empty.
    EXPECT_EQ(message, c.Reason);

    const std::string resultText = c.Success ? "对比计算成功" : "对比计算失败";
    const std::string head = resultText + "。总共用时：";
    ASSERT_EQ(end.Memo.rfind(head, 0), 0u) << end.Memo;
    const std::string clock = end.Memo.substr(head.size(), 8);
    EXPECT_TRUE(clock.size() == 8 && clock[2] == ':' && clock[5] == ':') << end.Memo;
    EXPECT_EQ(end.Memo.substr(head.size() + 8), c.Reason.empty() ? "" : "\n" + c.Reason);
    EXPECT_EQ(end.Caption, resultText);
    EXPECT_TRUE(end.ButtonEnabled);
    EXPECT_TRUE(end.ButtonFocused);
    EXPECT_FALSE(end.BarVisible);

    // The brackets were open during the run and are closed; its changes left no pending
    // command behind; the comparison counts as modified.
    EXPECT_TRUE(inUpdate);
    EXPECT_FALSE(Model->InUpdate());
    EXPECT_FALSE(Model->HasPendingChanges());
    EXPECT_TRUE(Project.IsModified());
  }
}

struct TBar {
  std::string Text;
  bool Visible = false;
  int Max = 0;
  int Value = 0;
  bool Running = false;
  bool operator==(const TBar&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TBar& bar) {
  return out << bar.Text << " visible " << bar.Visible << " " << bar.Value << "/" << bar.Max
             << " running " << bar.Running;
}

TEST_F(CompareCalcForm, ProgressCallsFromTheThreadAreShownInTheirOrder) {
  const std::vector<std::pair<std::function<void(orva::IORVAProgressBarIntf&)>, TBar>> steps = {
      {[](auto& p) { p.Start(4); }, {"正在准备对比计算。。。", true, 4, 0, true}},
      {[](auto& p) { p.ShowText("正在对比"); }, {"正在对比", true, 4, 0, true}},
      {[](auto& p) { p.SetPosition(2); }, {"正在对比", true, 4, 2, true}},
      {[](auto& p) { p.Step(); }, {"正在对比", true, 4, 3, true}},
      {[](auto& p) { p.ShowText("汇总清单工程量(3/4)"); },
       {"汇总清单工程量(3/4)", true, 4, 3, true}},
      {[](auto& p) { p.End(); }, {"汇总清单工程量(3/4)", false, 4, 0, false}},
      {[](auto& p) { p.Start(2); }, {"汇总清单工程量(3/4)", true, 2, 0, true}},
  };
  std::vector<TBar> seen;
  bool offGuiThread = false;
  // Every change of the dialog's controls happens on the GUI thread.
  std::atomic<int> changesOffGui{0}, changes{0};
  const auto watch = [&] {
    ++changes;
    if (QThread::currentThread() != qApp->thread()) ++changesOffGui;
  };
  bool buttonEnabled = true;
  TEndState end;
  PressOkWhenEnded(end);
  std::string message;
  EXPECT_TRUE(TVPQCompareCalcProcessForm::Execute(
      Project, message, [&](orva::IORVAProgressBarIntf* progress, std::string&) {
        offGuiThread = QThread::currentThread() != qApp->thread();
        auto& form = dynamic_cast<TVPQCompareCalcProcessForm&>(*progress);
        OnGui(form, [&] {
          QObject::connect(form.MemTop(), &QPlainTextEdit::textChanged, form.MemTop(), watch,
                           Qt::DirectConnection);
          QObject::connect(form.PbProgress(), &QProgressBar::valueChanged, form.PbProgress(), watch,
                           Qt::DirectConnection);
        });
        for (const auto& [call, expected] : steps) {
          call(*progress);
          TBar bar;
          OnGui(form, [&] {
            bar = {FromQ(form.MemTop()->toPlainText()), !form.PbProgress()->isHidden(),
                   form.PbProgress()->maximum(), form.PbProgress()->value()};
            buttonEnabled = buttonEnabled && form.BtnEndCalculutor()->isEnabled();
          });
          bar.Running = progress->IsRunning();
          seen.push_back(bar);
          if (seen.size() == 5) OnGui(form, [&] { Shoot(form, "compare_calc_running"); });
        }
        return true;
      }));
  EXPECT_TRUE(offGuiThread);
  EXPECT_GT(changes, 0);
  EXPECT_EQ(changesOffGui, 0);
  EXPECT_FALSE(buttonEnabled);  // never enabled while the run lasted
  ASSERT_EQ(seen.size(), steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(seen[i], steps[i].second) << i;
}

TEST_F(CompareCalcForm, TheGuiThreadKeepsWorkingWhileTheJobRuns) {
  std::atomic<int> ticks{0};
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(5);
  TEndState end;
  PressOkWhenEnded(end);
  std::string message;
  // The job ends only once the GUI thread has served the timer a few times meanwhile.
  EXPECT_TRUE(TVPQCompareCalcProcessForm::Execute(
      Project, message, [&](orva::IORVAProgressBarIntf*, std::string&) {
        const int before = ticks;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ticks < before + 5 && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ticks >= before + 5;
      }));
}

TEST_F(CompareCalcForm, RunsOnceAndCannotBeLeftBeforeTheEnd) {
  int runs = 0;
  bool stillShown = false;
  TVPQCompareCalcProcessForm form(Project, [&](orva::IORVAProgressBarIntf* progress, std::string&) {
    ++runs;
    auto& self = dynamic_cast<TVPQCompareCalcProcessForm&>(*progress);
    OnGui(self, [&] {
      self.close();
      self.reject();
      stillShown = self.isVisible() && !self.Ended();
    });
    return true;
  });
  form.show();
  for (int i = 0; i < 1000 && !form.Ended(); ++i) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(form.Ended());
  EXPECT_TRUE(stillShown);
  // Shown again (as after a minimise): no second run, the summary stays.
  const std::string summary = FromQ(form.MemTop()->toPlainText());
  form.hide();
  form.show();
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(FromQ(form.MemTop()->toPlainText()), summary);
  EXPECT_TRUE(form.Success());
  // Once ended, the dialog can be closed.
  form.close();
  EXPECT_FALSE(form.isVisible());
}

// The run does not wait for the screen: progress calls made while the GUI thread is busy
// return at once, and the dialog then shows the last state they set.
TEST_F(CompareCalcForm, ProgressCallsDoNotWaitForABusyGuiThread) {
  std::atomic<bool> callsDone{false}, guiWaited{false};
  TEndState end;
  PressOkWhenEnded(end);
  std::string message;
  TBar shown;
  EXPECT_TRUE(TVPQCompareCalcProcessForm::Execute(
      Project, message, [&](orva::IORVAProgressBarIntf* progress, std::string&) {
        auto& form = dynamic_cast<TVPQCompareCalcProcessForm&>(*progress);
        std::atomic<bool> busy{false};
        // The GUI thread is kept busy until the calls are done (or ten seconds pass).
        QMetaObject::invokeMethod(
            &form,
            [&] {
              busy = true;
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
              while (!callsDone && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
              guiWaited = callsDone.load();
            },
            Qt::QueuedConnection);
        while (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        progress->Start(20000);
        for (int i = 0; i < 20000; ++i) progress->Step();
        progress->ShowText("正在分析图元对比数据(20000/20000)");
        callsDone = true;
        OnGui(form, [&] {
          shown = {FromQ(form.MemTop()->toPlainText()), !form.PbProgress()->isHidden(),
                   form.PbProgress()->maximum(), form.PbProgress()->value()};
        });
        shown.Running = progress->IsRunning();
        return true;
      }));
  EXPECT_TRUE(guiWaited) << "a progress call waited for the GUI thread";
  EXPECT_EQ(shown, (TBar{"正在分析图元对比数据(20000/20000)", true, 20000, 20000, true}));
}

// The run cannot be stopped; a close or Esc while it lasts is answered, not ignored without a
// word; once it has ended, both leave quietly.
TEST_F(CompareCalcForm, ACloseDuringTheRunIsAnsweredThatItCannotStop) {
  auto dialogs = std::make_shared<base::TAnsweringDialogService>();
  base::SetDialogService(dialogs);
  bool stillShown = false;
  TVPQCompareCalcProcessForm form(Project, [&](orva::IORVAProgressBarIntf* progress, std::string&) {
    auto& self = dynamic_cast<TVPQCompareCalcProcessForm&>(*progress);
    OnGui(self, [&] {
      self.close();
      PressEscape(self);
      stillShown = self.isVisible() && !self.Ended();
    });
    return true;
  });
  form.show();
  for (int i = 0; i < 1000 && !form.Ended(); ++i) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(form.Ended());
  EXPECT_TRUE(stillShown);
  EXPECT_EQ(dialogs->Texts(), (std::vector<std::string>(2, kMsgCannotStopCalc)));
  PressEscape(form);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(dialogs->Texts().size(), 2u);
  base::SetDialogService(nullptr);
}

TEST(CompareCalcSummary, ResultAndElapsedTime) {
  const struct {
    bool Success;
    std::int64_t Seconds;
    const char* Text;
  } cases[] = {
      {true, 3723, "对比计算成功。总共用时：01:02:03"},
      {false, 0, "对比计算失败。总共用时：00:00:00"},
      {true, 59, "对比计算成功。总共用时：00:00:59"},
      {true, 86399, "对比计算成功。总共用时：23:59:59"},
      {false, 90061, "对比计算失败。总共用时：25:01:01"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TVPQCompareCalcProcessForm::Summary(c.Success, c.Seconds), c.Text);
}

TEST_F(CompareCalcForm, TheEngineHookHandsTheRunItsArgumentsAndAnswersItsResult) {
  for (bool answer : {true, false}) {
    SCOPED_TRACE(answer);
    TVPQProject* seenProject = nullptr;
    bool seenFlag = false;
    std::vector<std::string> seenFloors;
    const auto engine = CompareEngine(
        [&](TVPQProject& project, orva::IORVAProgressBarIntf* progress, bool collectNonModelled,
            const std::vector<std::string>& floors, std::string& message) {
          seenProject = &project;
          seenFlag = collectNonModelled;
          seenFloors = floors;
          EXPECT_NE(dynamic_cast<TVPQCompareCalcProcessForm*>(progress), nullptr);
          message = answer ? "" : "失败原因";
          return answer;
        });
    TEndState end;
    PressOkWhenEnded(end);
    EXPECT_EQ(engine(Project, true, {"1+1", "2+2"}, false), answer);
    EXPECT_EQ(seenProject, &Project);
    EXPECT_TRUE(seenFlag);
    EXPECT_EQ(seenFloors, (std::vector<std::string>{"1+1", "2+2"}));
    EXPECT_EQ(end.Caption, answer ? "对比计算成功" : "对比计算失败");
  }
}

}  // namespace
}  // namespace vpq
