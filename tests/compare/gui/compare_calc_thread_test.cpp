// The compare thread without a screen: what its finish notification carries for each way a
// job can end, and the in-area flags it sets before the job when the comparison is limited
// to an area.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "compare/gui/compare_calc_thread.h"
#include "compare/recorded_progress.h"
#include "compare/relation_fakes.h"

namespace vpq {
namespace {

using test::TFakeAdapter;
using test::TFakeContainer;
using test::TFakeProject;

// What one finish notification delivered, and the thread it arrived on.
struct TFinish {
  std::string Message;
  bool Success = false;
  std::thread::id Thread;
};

// Runs the thread over job and answers its one finish notification.
TFinish RunThread(IVPQProject& project, orva::IORVAProgressBarIntf* progress, TVPQCompareJob job) {
  // A list and not a single value, so that a second notification would show up in the count.
  std::vector<TFinish> finishes;
  {
    TVPQCompareCalcThread thread(project, progress, std::move(job));
    // Set before Start, so that even a job that ends at once finds its receiver. The callback
    // appends on the compare thread without a lock, which holds because finishes is read only
    // after WaitFor has returned.
    thread.SetOnFinished([&](const std::string& message, bool success) {
      finishes.push_back({message, success, std::this_thread::get_id()});
    });
    thread.Start();
    thread.Start();  // a second start is no second run
    thread.WaitFor();
  }
  EXPECT_EQ(finishes.size(), 1u);
  // EXPECT_EQ does not stop the test, so an empty list has to be caught before front().
  return finishes.empty() ? TFinish{} : finishes.front();
}

// Flags start as false, so a true seen later was set by the code under test or by the test itself.
void Fill(TFakeContainer& container, std::initializer_list<int> ids) {
  for (int id : ids) {
    auto adapter = std::make_shared<TFakeAdapter>();
    adapter->EDOID = id;
    adapter->InArea = false;
    container.Items.push_back(adapter);
  }
}

// Copies the flags, so a job can keep the state it saw while it ran.
std::vector<bool> InArea(const TFakeContainer& container) {
  std::vector<bool> flags;
  for (const auto& item : container.Items) flags.push_back(item->InArea);
  return flags;
}

TEST(CompareCalcThread, FinishCarriesTheJobsResultAndMessage) {
  struct TCase {
    const char* Name;
    TVPQCompareJob Job;
    bool Success;
    const char* Message;
  };
  // A message the job has already set wins over the exception's text: "已有原因" stays and "其它" is
  // lost. The thrown 42 carries no text, so the message is empty, and a missing job is reported
  // with a fixed text instead of being called.
  const std::vector<TCase> cases = {
      {"success", [](auto*, std::string&) { return true; }, true, ""},
      {"failure with reason",
       [](auto*, std::string& m) {
         m = "图元数据有误";
         return false;
       },
       false, "图元数据有误"},
      {"exception", [](auto*, std::string&) -> bool { throw std::runtime_error("读取失败"); },
       false, "读取失败"},
      {"exception after a message",
       [](auto*, std::string& m) -> bool {
         m = "已有原因";
         throw std::runtime_error("其它");
       },
       false, "已有原因"},
      {"foreign exception", [](auto*, std::string&) -> bool { throw 42; }, false, ""},
      {"no job", nullptr, false, "no comparison job"},
  };
  TFakeProject project;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Stays empty when no job ran, in which case there is no thread to compare below.
    std::optional<std::thread::id> jobThread;
    TVPQCompareJob job;
    // A null job is passed on as null; a wrapper around it would itself be callable and the "no
    // job" case would not be tested.
    if (c.Job) {
      job = [&, inner = c.Job](orva::IORVAProgressBarIntf* p, std::string& m) {
        jobThread = std::this_thread::get_id();
        return inner(p, m);
      };
    }
    const TFinish finish = RunThread(project, nullptr, job);
    EXPECT_EQ(finish.Success, c.Success);
    EXPECT_EQ(finish.Message, c.Message);
    // Job and notification run on the compare thread, not the caller's.
    EXPECT_NE(finish.Thread, std::this_thread::get_id());
    if (jobThread) {
      EXPECT_EQ(*jobThread, finish.Thread);
    }
  }
}

TEST(CompareCalcThread, AreaModeWithoutStoredAreasComparesEveryElement) {
  TFakeProject project;
  Fill(project.A, {1, 2});
  Fill(project.B, {7});
  // Area mode is on but no areas are stored, which means no restriction: every flag is expected to
  // turn true.
  project.SelectArea = true;
  test::TRecordedProgress progress;
  std::vector<bool> seenA, seenB;
  const TFinish finish = RunThread(project, &progress, [&](auto*, std::string&) {
    seenA = InArea(project.A);
    seenB = InArea(project.B);
    return true;
  });
  EXPECT_TRUE(finish.Success);
  // Set before the job runs.
  EXPECT_EQ(seenA, (std::vector<bool>{true, true}));
  EXPECT_EQ(seenB, (std::vector<bool>{true}));
  // Each side reports a heading and then one text per element, counted from 0: two elements give
  // (0/2) and (1/2), never (2/2).
  EXPECT_EQ(progress.Texts, (std::vector<std::string>{
                                "正在设置审核工程对比图元范围", "正在设置审核工程对比图元范围(0/2)",
                                "正在设置审核工程对比图元范围(1/2)", "正在设置送审工程对比图元范围",
                                "正在设置送审工程对比图元范围(0/1)"}));
  // The maximum is set anew for each side; the side done last has one element.
  EXPECT_EQ(progress.Max, 1);
}

TEST(CompareCalcThread, WithoutAreaModeTheFlagsStayAsTheyAre) {
  TFakeProject project;
  Fill(project.A, {1, 2});
  // One flag true and one false, so that setting all or clearing all would both be noticed.
  project.A.Items[0]->InArea = true;
  test::TRecordedProgress progress;
  EXPECT_TRUE(RunThread(project, &progress, [](auto*, std::string&) { return true; }).Success);
  EXPECT_EQ(InArea(project.A), (std::vector<bool>{true, false}));
  EXPECT_TRUE(progress.Texts.empty());
}

TEST(CompareCalcThread, ARangeLimitsOnlyInAreaModeAndOnlyARestrictedSide) {
  struct TCase {
    bool AreaMode;
    bool Restricted;
    std::vector<bool> Flags;
  };
  // In the first case only id 2 is in the range: element 1 loses the true it started with, and id
  // 9, which no element has, is ignored. In the other two the range has no effect and all flags
  // become true.
  const std::vector<TCase> cases = {
      {true, true, {false, true, false}},
      {true, false, {true, true, true}},
      {false, true, {true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "area mode " << c.AreaMode << " restricted " << c.Restricted);
    TFakeContainer container;
    Fill(container, {1, 2, 3});
    container.Items[0]->InArea = true;
    TVPQCompareRange range;
    range.Restricted = c.Restricted;
    range.InArea = {2, 9};
    // Called directly, this sets every flag when area mode is off, whereas a run of the thread
    // without area mode leaves them untouched. A null progress is accepted.
    TVPQCompareCalcThread::ApplyCompareRange(container, c.AreaMode, range, kMsgSetRangeB, nullptr);
    EXPECT_EQ(InArea(container), c.Flags);
  }
}

// A project whose audited adapters cannot be built.
class TBrokenProject : public TFakeProject {
 public:
  // Throws while the adapters are being fetched, a step the thread takes before it calls the job.
  std::shared_ptr<IORVAPQEdoContainer> GetEdoContainerA(orva::IORVAProgressBarIntf*) override {
    throw std::runtime_error("图元初始化失败");
  }
};

TEST(CompareCalcThread, AFailureBeforeTheJobIsReportedAndTheJobDoesNotRun) {
  // The failure is expected in both modes, so the adapters are fetched even when no flags have to
  // be set.
  for (bool areaMode : {true, false}) {
    SCOPED_TRACE(areaMode);
    TBrokenProject project;
    project.SelectArea = areaMode;
    bool ran = false;
    const TFinish finish = RunThread(project, nullptr, [&](auto*, std::string&) {
      ran = true;
      return true;
    });
    EXPECT_FALSE(ran);
    EXPECT_FALSE(finish.Success);
    // The exception's text reaches the finish notification just as one thrown by the job would.
    EXPECT_EQ(finish.Message, "图元初始化失败");
  }
}

}  // namespace
}  // namespace vpq
