// The large sample's comparison run as the window makes it (the "对比计算" dialog on the GUI
// thread showing the progress of the run on its compare thread) beside the same run as the
// command line makes it (no window, no progress), on the same opened comparison. The window
// should cost little beside the run: its time stays within 1.5 times the command line's.
//
// The window needs a display: under X or Xvfb it uses it, without one Qt draws off screen.
// Counter progressCalls: the progress calls the run made through the dialog.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "compare/collect_calc.h"
#include "compare/gui/compare_calc_form.h"
#include "compare/run_entry.h"
#include "compare/vpq_project.h"
#include "large_comparison.h"

namespace {

using bench::TLargeComparison;

QApplication& WindowApp() {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "bench_compare_window";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

TLargeComparison& Large() {
  static TLargeComparison large("zeb_bench_window_", "--large", true);
  return large;
}

// Presses "确定" once the dialog's run has ended, as the user does.
void PressOkWhenEnded() {
  QTimer::singleShot(5, [] {
    auto* form = dynamic_cast<vpq::TVPQCompareCalcProcessForm*>(QApplication::activeModalWidget());
    if (form != nullptr && form->Ended()) {
      form->BtnEndCalculutor()->click();
      return;
    }
    PressOkWhenEnded();
  });
}

// The progress interface of the run counted on its way to the dialog.
class TCountingProgress : public orva::IORVAProgressBarIntf {
 public:
  explicit TCountingProgress(orva::IORVAProgressBarIntf& target) : FTarget(target) {}
  std::int64_t Calls() const { return FCalls; }
  bool IsRunning() const override { return FTarget.IsRunning(); }
  void Start(int max) override {
    ++FCalls;
    FTarget.Start(max);
  }
  void End() override {
    ++FCalls;
    FTarget.End();
  }
  void SetPosition(int position) override {
    ++FCalls;
    FTarget.SetPosition(position);
  }
  void Step() override {
    ++FCalls;
    FTarget.Step();
  }
  void ShowText(const std::string& text) override {
    ++FCalls;
    FTarget.ShowText(text);
  }

 private:
  orva::IORVAProgressBarIntf& FTarget;
  std::atomic<std::int64_t> FCalls{0};
};

void BM_RunAsTheCommandLine(benchmark::State& state) {
  auto& sample = Large();
  std::string message;
  for (auto _ : state) {
    vpq::VPQCommon::PrepareRecompute(*sample.Project, sample.Captions);
    if (!vpq::VPQCollectCalc::RunCollectCalc(*sample.Project, nullptr, true, sample.Captions,
                                             message))
      state.SkipWithError(message.c_str());
  }
}

void BM_RunThroughTheWindow(benchmark::State& state) {
  WindowApp();
  auto& sample = Large();
  std::int64_t calls = 0;
  const auto engine = vpq::CompareEngine(
      [&](vpq::TVPQProject& project, orva::IORVAProgressBarIntf* progress, bool collectNonModelled,
          const std::vector<std::string>& floors, std::string& message) {
        TCountingProgress counting(*progress);
        const bool done = vpq::VPQCollectCalc::RunCollectCalc(project, &counting,
                                                              collectNonModelled, floors, message);
        calls += counting.Calls();
        return done;
      });
  for (auto _ : state) {
    vpq::VPQCommon::PrepareRecompute(*sample.Project, sample.Captions);
    PressOkWhenEnded();
    if (!engine(*sample.Project, true, sample.Captions, false))
      state.SkipWithError("the run failed");
  }
  state.counters["progressCalls"] =
      static_cast<double>(calls) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_RunAsTheCommandLine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RunThroughTheWindow)->Unit(benchmark::kMillisecond)->Iterations(3);
