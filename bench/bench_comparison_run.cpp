// The whole comparison run on the large sample comparison (about 10,000 elements a side, two
// floor pairs) and on the huge one (about 100,000 elements a side, 40 floor pairs): relations
// with side A moved and back, evaluation of every pair, element groups, the bill difference
// table, reasons, report rows and merges, as the run entry starts it (the floors' earlier
// results dropped first). The run alone on an open project, and end to end from a fresh copy
// of the comparison project: open it with both sides' takeoff containers, run, save. Beside
// them, loading both sides' takeoff containers, the step every comparison starts with, and
// saving a comparison that was run; and ten comparisons in turn in one process, each one's
// peak memory from its own start: what a closed comparison leaves behind shows as a later peak
// above the first.
//
// Arguments: the sample (0 large, 1 huge, 2 the default sample of a few hundred elements) and
// the run's thread count (0: the program's default, one per core or fewer for a small run; 1:
// floor pairs one after another). Counters: elements of each side, rows made, and the process's
// peak resident memory (MB) so far: run one sample alone (--benchmark_filter) to read its peak;
// evaluateMs, the evaluation of the compared pairs (from the run's analysing text to its last
// result), and evaluateCpuMs, its CPU time of all threads. Everything runs under the heap policy
// the program sets at start (freed memory kept for the next use); BENCH_DEFAULT_HEAP=1 measures
// with the C library's own.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "compare/collect_calc.h"
#include "compare/compare_data_pool.h"
#include "compare/parallel_floors.h"
#include "compare/report_data_pool.h"
#include "compare/run_entry.h"
#include "compare/vpq_project.h"
#include "framework/progress_bar.h"
#include "framework/sys_model_manager.h"
#include "large_comparison.h"
#include "platform/heap_policy.h"

namespace {

const bool kHeapPolicy = std::getenv("BENCH_DEFAULT_HEAP") == nullptr && base::KeepFreedHeap();

using bench::TLargeComparison;

constexpr int kLarge = 0, kHuge = 1, kDefault = 2;

// The generated sample of a size, opened once (the run benchmarks) or only generated.
TLargeComparison& Sample(int size, bool open) {
  if (size == kDefault) {
    if (open) {
      static TLargeComparison small("zeb_bench_run_small_", "", true);
      return small;
    }
    static TLargeComparison small("zeb_bench_e2e_small_", "", false);
    return small;
  }
  if (size == kHuge) {
    if (open) {
      static TLargeComparison huge("zeb_bench_run_huge_", "--huge", true);
      return huge;
    }
    static TLargeComparison huge("zeb_bench_e2e_huge_", "--huge", false);
    return huge;
  }
  if (open) {
    static TLargeComparison large("zeb_bench_run_", "--large", true);
    return large;
  }
  static TLargeComparison large("zeb_bench_e2e_", "--large", false);
  return large;
}

double ProcessCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Page faults of all threads so far: on a virtual machine each costs some 15-20 us.
double ProcessFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_minflt + usage.ru_majflt);
}

// Times the evaluation of the pairs: it starts with the analysing text and counts its
// results, the last one ending it. Besides the wall time, the CPU time of all threads.
class TEvaluationTimer : public orva::IORVAProgressBarIntf {
 public:
  using TClock = std::chrono::steady_clock;
  double Milliseconds() const { return FTotal; }
  double CpuMilliseconds() const { return FCpuTotal; }
  bool IsRunning() const override { return true; }
  void Start(int max) override {
    if (FAnalysing && FLast < 0) FLast = max - 1;
  }
  void End() override {}
  void SetPosition(int position) override {
    if (!FAnalysing || FLast < 0 || position != FLast) return;
    FTotal += std::chrono::duration<double, std::milli>(TClock::now() - FStart).count();
    FCpuTotal += ProcessCpuMs() - FCpuStart;
    FAnalysing = false;
  }
  void Step() override {}
  void ShowText(const std::string& text) override {
    if (text != vpq::kRunAnalysing) return;
    FAnalysing = true;
    FLast = -1;
    FStart = TClock::now();
    FCpuStart = ProcessCpuMs();
  }

 private:
  bool FAnalysing = false;
  int FLast = -1;
  TClock::time_point FStart;
  double FTotal = 0;
  double FCpuStart = 0;
  double FCpuTotal = 0;
};

void Counters(benchmark::State& state, vpq::TVPQProject& project) {
  auto* pool = project.GetCompareDataPool();
  state.counters["elementsA"] = project.GetEdoContainerA()->Count();
  state.counters["elementsB"] = project.GetEdoContainerB()->Count();
  state.counters["billGroups"] = static_cast<double>(pool->ReportGroups(true).size());
  state.counters["billRows"] = pool->Array(vpq::TVPQPoolArray::Bill).GetCount();
  state.counters["threads"] = vpq::RunThreadCount();
  state.counters["peakMB"] = bench::PeakMemoryMB();
  state.counters["kept_heap"] = kHeapPolicy;
}

void BM_ComparisonRun(benchmark::State& state) {
  auto& sample = Sample(static_cast<int>(state.range(0)), true);
  vpq::SetRunThreadCount(static_cast<int>(state.range(1)));
  std::string message;
  TEvaluationTimer timer;
  for (auto _ : state) {
    vpq::VPQCommon::PrepareRecompute(*sample.Project, sample.Captions);
    if (!vpq::VPQCollectCalc::RunCollectCalc(*sample.Project, &timer, true, sample.Captions,
                                             message))
      state.SkipWithError(message.c_str());
  }
  Counters(state, *sample.Project);
  state.counters["evaluateMs"] = timer.Milliseconds() / static_cast<double>(state.iterations());
  state.counters["evaluateCpuMs"] =
      timer.CpuMilliseconds() / static_cast<double>(state.iterations());
  vpq::SetRunThreadCount(vpq::kDefaultRunThreadCount);
}
BENCHMARK(BM_ComparisonRun)
    ->ArgNames({"huge", "threads"})
    ->Args({kLarge, 1})
    ->Args({kLarge, 8})
    ->Args({kHuge, 1})
    ->Args({kHuge, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Wall and process CPU time (ms) and page faults of the open, the run and the save, summed
// over comparisons.
// On a shared machine the wall time drowns in other processes' load; the CPU time of all
// threads shows what a step costs.
struct TPhaseTimes {
  enum { kOpen, kRun, kSave, kPhases };
  double Wall[kPhases] = {};
  double Cpu[kPhases] = {};
  double Faults[kPhases] = {};
};

// Times one phase into the sums from its construction to Stop.
class TPhaseClock {
 public:
  using TClock = std::chrono::steady_clock;
  TPhaseClock(TPhaseTimes& times, int phase)
      : FTimes(times),
        FPhase(phase),
        FStart(TClock::now()),
        FCpuStart(ProcessCpuMs()),
        FFaultsStart(ProcessFaults()) {}
  void Stop() {
    FTimes.Wall[FPhase] +=
        std::chrono::duration<double, std::milli>(TClock::now() - FStart).count();
    FTimes.Cpu[FPhase] += ProcessCpuMs() - FCpuStart;
    FTimes.Faults[FPhase] += ProcessFaults() - FFaultsStart;
  }

 private:
  TPhaseTimes& FTimes;
  int FPhase;
  TClock::time_point FStart;
  double FCpuStart;
  double FFaultsStart;
};

// Opens a fresh copy of the sample's comparison, runs it over every floor pair and saves it,
// adding each step's wall and CPU time to the sums; the project stays open for counters.
std::shared_ptr<vpq::TVPQProject> OpenRunSave(benchmark::State& state, TLargeComparison& sample,
                                              TEvaluationTimer& timer, TPhaseTimes& times) {
  state.PauseTiming();
  const std::string file = sample.FreshCopy("E.KVT").string();
  state.ResumeTiming();
  TPhaseClock open(times, TPhaseTimes::kOpen);
  auto project = std::make_shared<vpq::TVPQProject>();
  project->Open(file, nullptr, true, true);
  project->GetEdoContainerA();
  project->GetEdoContainerB();
  open.Stop();
  TPhaseClock run(times, TPhaseTimes::kRun);
  std::vector<std::string> captions;
  for (int i = 0; i < project->GetFloorContainer()->Count(); ++i)
    captions.push_back(project->GetFloorContainer()->GetItem(i)->GetCaption());
  vpq::VPQCommon::PrepareRecompute(*project, captions);
  std::string message;
  if (!vpq::VPQCollectCalc::RunCollectCalc(*project, &timer, true, captions, message))
    state.SkipWithError(message.c_str());
  run.Stop();
  TPhaseClock save(times, TPhaseTimes::kSave);
  project->Save();
  save.Stop();
  return project;
}

// Open both sides, run over every floor pair, save; the closing is not timed. Counters also
// split the wall time into its three steps and give the closing's (ms), and each step's CPU
// time of all threads (ms) and page faults.
void BM_ComparisonEndToEnd(benchmark::State& state) {
  auto& sample = Sample(static_cast<int>(state.range(0)), false);
  vpq::SetRunThreadCount(static_cast<int>(state.range(1)));
  TPhaseTimes times;
  double close = 0;
  TEvaluationTimer timer;
  for (auto _ : state) {
    auto project = OpenRunSave(state, sample, timer, times);
    state.PauseTiming();
    Counters(state, *project);
    const auto start = std::chrono::steady_clock::now();
    project->Close();
    close +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.ResumeTiming();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["openMs"] = times.Wall[TPhaseTimes::kOpen] / n;
  state.counters["runMs"] = times.Wall[TPhaseTimes::kRun] / n;
  state.counters["saveMs"] = times.Wall[TPhaseTimes::kSave] / n;
  state.counters["openCpuMs"] = times.Cpu[TPhaseTimes::kOpen] / n;
  state.counters["runCpuMs"] = times.Cpu[TPhaseTimes::kRun] / n;
  state.counters["saveCpuMs"] = times.Cpu[TPhaseTimes::kSave] / n;
  state.counters["openFaults"] = times.Faults[TPhaseTimes::kOpen] / n;
  state.counters["runFaults"] = times.Faults[TPhaseTimes::kRun] / n;
  state.counters["saveFaults"] = times.Faults[TPhaseTimes::kSave] / n;
  // Not in the timed total: what a user waits for when the comparison window closes.
  state.counters["closeMs"] = close / n;
  state.counters["evaluateMs"] = timer.Milliseconds() / n;
  state.counters["evaluateCpuMs"] = timer.CpuMilliseconds() / n;
  vpq::SetRunThreadCount(vpq::kDefaultRunThreadCount);
}
BENCHMARK(BM_ComparisonEndToEnd)
    ->ArgNames({"huge", "threads"})
    ->Args({kLarge, 0})
    ->Args({kLarge, 1})
    ->Args({kLarge, 8})
    ->Args({kHuge, 1})
    ->Args({kHuge, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// The default sample: what a user waits for is mostly the run's fixed cost.
BENCHMARK(BM_ComparisonEndToEnd)
    ->ArgNames({"sample", "threads"})
    ->Args({kDefault, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// The process's peak resident memory (MB) since the last ResetPeakMemory; -1 when the system
// keeps no such mark.
double PeakSinceResetMB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  return -1;
}
// The heap's blocks in use (MB), mapped ones included: what closed comparisons still hold
// shows here as a rise, where a rise of the peak alone is space the heap kept; -1 where the
// C library does not say.
double HeapInUseMB() {
#if defined(__GLIBC__)
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
#else
  return -1;
#endif
}
// Starts the peak mark again from what the process holds now.
bool ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// Comparisons one after the other in one process, as a user works through a day: each opens
// a fresh copy, runs, saves and closes. Memory a closed comparison leaves behind raises the
// next one's peak, so the peak of each is measured from its own start. Counters: the first's
// and the last's peak (MB), how far the last passes the first (%), and the heap in use once
// each of the two closed (MB).
void BM_ComparisonsInTurn(benchmark::State& state) {
  constexpr int kComparisons = 10;
  auto& sample = Sample(static_cast<int>(state.range(0)), false);
  vpq::SetRunThreadCount(static_cast<int>(state.range(1)));
  TPhaseTimes times;
  double first = 0, last = 0, firstInUse = 0, lastInUse = 0;
  TEvaluationTimer timer;
  for (auto _ : state) {
    for (int i = 0; i < kComparisons; ++i) {
      state.PauseTiming();
      if (!ResetPeakMemory()) state.SkipWithError("the peak memory mark cannot be reset");
      state.ResumeTiming();
      auto project = OpenRunSave(state, sample, timer, times);
      state.PauseTiming();
      project->Close();
      project.reset();
      (i == 0 ? first : last) = PeakSinceResetMB();
      (i == 0 ? firstInUse : lastInUse) = HeapInUseMB();
      state.ResumeTiming();
    }
  }
  state.counters["firstPeakMB"] = first;
  state.counters["lastPeakMB"] = last;
  state.counters["growthPct"] = first > 0 ? (last - first) * 100.0 / first : 0;
  // Heap in use once the first and the last comparison closed.
  state.counters["firstClosedInUseMB"] = firstInUse;
  state.counters["lastClosedInUseMB"] = lastInUse;
  state.counters["kept_heap"] = kHeapPolicy;
  vpq::SetRunThreadCount(vpq::kDefaultRunThreadCount);
}
// On one thread the peaks are free of the threads' timing (which work overlaps): what is held
// shows without that noise.
BENCHMARK(BM_ComparisonsInTurn)
    ->ArgNames({"huge", "threads"})
    ->Args({kLarge, 1})
    ->Args({kLarge, 8})
    ->Args({kHuge, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Saving a comparison that was run: the pool written into the comparison's store, then the
// comparison file packed; every iteration saves the same run again.
void BM_SaveComparison(benchmark::State& state) {
  auto& sample = Sample(static_cast<int>(state.range(0)), true);
  std::string message;
  vpq::VPQCommon::PrepareRecompute(*sample.Project, sample.Captions);
  if (!vpq::VPQCollectCalc::RunCollectCalc(*sample.Project, nullptr, true, sample.Captions,
                                           message))
    state.SkipWithError(message.c_str());
  const double cpuStart = ProcessCpuMs();
  for (auto _ : state) sample.Project->Save();
  Counters(state, *sample.Project);
  // All threads' CPU time per save: the deflate runs on several.
  state.counters["saveCpuMs"] =
      (ProcessCpuMs() - cpuStart) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SaveComparison)
    ->ArgNames({"huge"})
    ->Arg(kLarge)
    ->Arg(kHuge)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_OpenBothSides(benchmark::State& state) {
  auto& sample = Sample(static_cast<int>(state.range(0)), false);
  for (auto _ : state) {
    state.PauseTiming();
    const std::string file = sample.FreshCopy("O.KVT").string();
    state.ResumeTiming();
    auto project = std::make_shared<vpq::TVPQProject>();
    project->Open(file, nullptr, true, true);
    project->GetEdoContainerA();
    project->GetEdoContainerB();
    state.PauseTiming();
    project->Close();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenBothSides)
    ->ArgNames({"huge"})
    ->Arg(kLarge)
    ->Arg(kHuge)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Report collection as a run ends with it (the sample run once first, all its floors), the
// backups opened afresh each time: both sides' stores read and spread over the report floors.
// whole:1 loads both backups' models whole first (side by side), as collection did before it
// read their floor tables alone: the peer of whole:0.
void BM_ReportCollect(benchmark::State& state) {
  auto& sample = Sample(static_cast<int>(state.range(0)), true);
  auto& project = *sample.Project;
  vpq::SetRunThreadCount(8);
  static bool run[2] = {false, false};
  std::string message;
  if (!run[state.range(0)]) {
    vpq::VPQCommon::PrepareRecompute(project, sample.Captions);
    if (!vpq::VPQCollectCalc::RunCollectCalc(project, nullptr, true, sample.Captions, message))
      state.SkipWithError(message.c_str());
    run[state.range(0)] = true;
  }
  auto* reports = project.GetReportDataPool();
  const auto workMode = project.GetCompareDataPool()->GetWorkMode();
  for (auto _ : state) {
    state.PauseTiming();
    project.FreeBackups();
    state.ResumeTiming();
    if (state.range(1) != 0) {
      vpq::TVPQBackupProject* backups[2] = {project.GetBackupA(), project.GetBackupB()};
      vpq::ForEachTask(2, [&](std::size_t i) { backups[i]->GetModel(); });
    }
    reports->Collect(workMode, sample.Captions, nullptr);
  }
  state.counters["peakMB"] = bench::PeakMemoryMB();
  vpq::SetRunThreadCount(vpq::kDefaultRunThreadCount);
}
BENCHMARK(BM_ReportCollect)
    ->ArgNames({"huge", "whole"})
    ->Args({kLarge, 0})
    ->Args({kLarge, 1})
    ->Args({kHuge, 0})
    ->Args({kHuge, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The element quantities of one takeoff project as report collection gathers them (bills, the
// audited side): read from its quantity store, named, put on the floors of their elements and
// spread over the report floors. On the opened large sample, and on the huge one.
void BM_CollectEntQty(benchmark::State& state) {
  auto& sample = Sample(static_cast<int>(state.range(0)), true);
  auto& project = *sample.Project;
  auto sysInfo = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
  vpq::TORVAPQRVFloorRelationInfoManager floors(project);
  floors.SelectFloors(sample.Captions);
  std::size_t count = 0;
  double faults = 0;
  for (auto _ : state) {
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    vpq::TEntQtyCollected collected;
    vpq::CollectEntQty(project.GetQtyManagerA(), *project.GetProjectA()->GetModel(), *sysInfo, true,
                       2, floors, collected);
    count = collected.Qtys.size();
    state.PauseTiming();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    faults += static_cast<double>(after.ru_minflt - before.ru_minflt);
    { auto gone = std::move(collected); }
    state.ResumeTiming();
  }
  state.counters["quantities"] = static_cast<double>(count);
  // Pages touched for the first time (first touches cost most of this step on virtual machines).
  state.counters["pageFaults"] = faults / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CollectEntQty)
    ->ArgNames({"huge"})
    ->Arg(kLarge)
    ->Arg(kHuge)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
