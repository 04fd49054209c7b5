/*
 * Covers the start of a comparison run: asking about changed source files, choosing floor pairs,
 * clearing outdated results from the data pool and calling the engine. The fixture opens a project
 * with two sides and remembers the captions of its first two floor pairs. Hooks take the place of
 * the pair dialog, the engine and the receiver of notices, while answers to questions are queued
 * before the call that asks them. The hooks outlive a single test, so each test ends by resetting
 * them.
 */
#include "compare/run_entry.h"

#include <gtest/gtest.h>

#include "base/format.h"
#include "compare/compare_data_pool.h"
#include "compare/floor_pairs.h"
#include "compare/sample_comparison.h"
#include "engine/record.h"
#include "engine/table.h"

namespace vpq {
namespace {

class RunEntry : public test::TSampleComparison {
 protected:
  void SetUp() override {
    TSampleComparison::SetUp();
    // The path is kept because tests later change this file's time, replace it or move it away.
    A = Side("A.MXT9", "A");
    Project = Open(Kvt("S.KVT", A, Side("B.MXT9", "B")));
    auto* floors = Project->GetFloorContainer();
    ASSERT_GE(floors->Count(), 2);
    First = floors->GetItem(0)->GetCaption();
    Second = floors->GetItem(1)->GetCaption();
  }
  void TearDown() override {
    // The hooks capture locals of the test by reference, which no longer exist once its body has
    // ended.
    SetRunHooks({});
    Project.reset();
    TSampleComparison::TearDown();
  }

  // Drawn-element rows and report groups on the two pairs and on a pair that is gone.
  void FillPool() {
    auto& pool = *Project->GetCompareDataPool();
    for (const std::string& floor : {First, Second, std::string("gone")}) {
      TVPQEDOCompareQtyRecord report;
      report.FloorKey = floor;
      pool.AddEDOReportGroup(true, {report});
      auto* bill = new TVPQEDOCompareBQWorkQtyRecord;
      bill->FloorKey = floor;
      // Set so that the test can see the preparation reset it on rows that stay.
      bill->Item29 = true;
      pool.Array(TVPQPoolArray::EDOBill).Add(bill);
      auto* norm = new TVPQEDOCompareWorkQtyRecord;
      norm->FloorKey = floor;
      pool.Array(TVPQPoolArray::NMEDONorm).Add(norm);
    }
    auto* dropped = new TVPQEDOCompareBQWorkQtyRecord;
    // Placed on a pair that still exists, so its removal is due to Item30 and not to the floor.
    dropped->FloorKey = First;
    dropped->Item30 = true;
    pool.Array(TVPQPoolArray::NMEDOBill).Add(dropped);
    // These two rows carry no floor and are cleared whatever the user answers.
    pool.Array(TVPQPoolArray::EntBill).Add(new TVPQEntCompareBQWorkQtyRecord);
    pool.Array(TVPQPoolArray::Norm).Add(new TVPQNormCompareWorkQtyRecord);
  }
  // The array doesn't check the record type, so Item must be asked for the type that FillPool
  // added. Call this for NMEDONorm or for arrays of drawn bill rows, not for EntBill or Norm.
  std::vector<std::string> Floors(TVPQPoolArray which) {
    std::vector<std::string> keys;
    auto& array = Project->GetCompareDataPool()->Array(which);
    for (int i = 0; i < array.GetCount(); ++i)
      keys.push_back(which == TVPQPoolArray::NMEDONorm
                         ? array.Item<TVPQEDOCompareWorkQtyRecord>(i)->FloorKey
                         : array.Item<TVPQEDOCompareBQWorkQtyRecord>(i)->FloorKey);
    return keys;
  }
  // With this combination of flags the preparation asks whether to clear the last results.
  void SetAreaChanged() {
    auto row = Project->GetModel()->FindTable("VPQ", "SelectSimilarArea")->Item(0);
    row->SetAsBoolean("IsSelectChange", true);
    row->SetAsBoolean("IsNewProject", false);
  }

  std::string A, First, Second;
  std::shared_ptr<TVPQProject> Project;
};

TEST_F(RunEntry, PrepareKeepsPrunesOrClearsTheLastResults) {
  // Kept follows from three rules: rows of the gone pair are dropped, rows of a chosen pair are
  // dropped because they will be computed again, and a Yes drops the rest. Choosing Second
  // therefore leaves First, also after a No.
  struct TCase {
    bool AreaChanged;
    int Answer;
    bool ChooseSecond;
    std::vector<std::string> Kept;  // floors of the drawn bill rows left
    bool Asked;
  };
  const TCase cases[] = {
      {false, base::kMrNone, false, {First, Second}, false},  // only the gone pair goes
      {false, base::kMrNone, true, {First}, false},
      {true, base::kMrNo, true, {First}, true},  // keep the last results
      {true, base::kMrYes, false, {}, true},     // clear them all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Kept.size());
    FillPool();
    if (c.AreaChanged) SetAreaChanged();
    Dialogs->ClearRecords();
    // Queued just for the cases that ask, so no answer is left over for a later question.
    if (c.AreaChanged) Dialogs->QueueAnswer(c.Answer);
    // Reset here so that the check below proves the preparation itself marks the project as
    // modified.
    Project->SetModified(false);
    VPQCommon::PrepareRecompute(
        *Project, c.ChooseSecond ? std::vector<std::string>{Second} : std::vector<std::string>{});
    auto& pool = *Project->GetCompareDataPool();
    EXPECT_EQ(Floors(TVPQPoolArray::EDOBill), c.Kept);
    EXPECT_EQ(Floors(TVPQPoolArray::NMEDONorm), c.Kept);
    EXPECT_EQ(pool.Array(TVPQPoolArray::NMEDOBill).GetCount(), 0);  // flagged as dropped
    std::vector<std::string> groups;
    for (const auto& group : pool.ReportGroups(true))
      groups.push_back(RecordsOf(*group)[0].FloorKey);
    EXPECT_EQ(groups, c.Kept);
    for (int i = 0; i < pool.Array(TVPQPoolArray::EDOBill).GetCount(); ++i)
      EXPECT_FALSE(
          pool.Array(TVPQPoolArray::EDOBill).Item<TVPQEDOCompareBQWorkQtyRecord>(i)->Item29);
    EXPECT_EQ(pool.Array(TVPQPoolArray::EntBill).GetCount(), 0);
    EXPECT_EQ(pool.Array(TVPQPoolArray::Norm).GetCount(), 0);
    EXPECT_EQ(Dialogs->Texts(),
              c.Asked ? std::vector<std::string>{kMsgAskClearArea} : std::vector<std::string>{});
    auto area = Project->GetModel()->FindTable("VPQ", "SelectSimilarArea")->Item(0);
    // Both answers reset the flag, so the next run doesn't ask again.
    EXPECT_FALSE(area->GetAsBoolean("IsSelectChange"));
    EXPECT_FALSE(area->GetAsBoolean("IsNewProject"));
    EXPECT_TRUE(Project->IsModified());
    // The next case starts from an empty pool.
    SetAreaChanged();
    Dialogs->QueueAnswer(base::kMrYes);
    // The Yes empties the pool and also resets the area flag, which the next case may need to be
    // off.
    VPQCommon::PrepareRecompute(*Project, {});
  }
}

TEST_F(RunEntry, ACancelledDialogTouchesNothing) {
  FillPool();
  std::vector<int> notices;
  // The dialog refuses while the engine hook would succeed, so the false result comes from the
  // dialog.
  SetRunHooks({[](TVPQProject&, std::vector<std::string>&, bool&, bool&) { return false; },
               [](TVPQProject&, bool, const std::vector<std::string>&, bool) { return true; },
               [&](int notice) { notices.push_back(notice); }});
  EXPECT_FALSE(VPQCommon::RunComparison(*Project, true, nullptr));
  EXPECT_TRUE(Dialogs->Texts().empty());  // unchanged files: no question
  EXPECT_TRUE(notices.empty());
  // Even the row of the gone pair is still there: pruning starts after the dialog is accepted.
  EXPECT_EQ(Floors(TVPQPoolArray::EDOBill).size(), 3u);
  EXPECT_EQ(Project->GetCompareDataPool()->Array(TVPQPoolArray::EntBill).GetCount(), 1);
}

TEST_F(RunEntry, ARunAsksToRefreshChangedSourcesAndHandsTheChosenPairsToTheEngine) {
  for (int answer : {base::kMrNo, base::kMrYes}) {
    // The offset includes the answer, so the second pass gives the file a new time and the
    // question comes up again.
    Touch(A, 60 + answer);
    const base::TDateTime before = Project->GetStoredTime(true);
    std::vector<int> notices;
    std::vector<std::string> chosen;
    // An empty first hook leaves the choice of pairs to the default dialog.
    SetRunHooks({{},
                 [&](TVPQProject&, bool flag1, const std::vector<std::string>& floors, bool flag2) {
                   chosen = floors;
                   // Returning both flags makes the true result of the run show that the engine
                   // received both as true.
                   return flag1 && flag2;
                 },
                 [&](int notice) { notices.push_back(notice); }});
    Dialogs->ClearRecords();
    Dialogs->QueueAnswer(answer);
    EXPECT_TRUE(VPQCommon::RunComparison(*Project, true, nullptr));
    EXPECT_EQ(Dialogs->Texts().front(), kMsgAskRefresh);
    // No keeps the data loaded earlier; Yes reopens side A.
    EXPECT_EQ(Project->GetStoredTime(true) == before, answer == base::kMrNo);
    EXPECT_EQ(notices, (std::vector<int>{kNoticeRunStarting, kNoticeRunEnded}));
    // The stand-in dialog ticks every pair.
    EXPECT_EQ(static_cast<int>(chosen.size()), Project->GetFloorContainer()->Count());
    EXPECT_EQ(chosen[0], First);
  }
}

TEST_F(RunEntry, AFailedRefreshStopsTheRunWithItsReason) {
  Touch(A, 60);
  // Side A now has no calculated results: the reopen refuses it.
  const std::string broken = Side("A2.MXT9", "A", {}, false);
  // Renaming onto A keeps the path that the project knows while swapping the contents.
  std::filesystem::rename(broken, A);
  // The renamed file brings its own time along, so the change is made visible once more.
  Touch(A, 120);
  Dialogs->QueueAnswer(base::kMrYes);
  bool ran = false;
  SetRunHooks(
      {{},
       [&](TVPQProject&, bool, const std::vector<std::string>&, bool) { return ran = true; },
       {}});
  EXPECT_FALSE(VPQCommon::RunComparison(*Project, true, nullptr));
  EXPECT_FALSE(ran);
  // The first text is the refresh question, the second the failure message with the reason after
  // its fixed start.
  ASSERT_EQ(Dialogs->Texts().size(), 2u);
  EXPECT_EQ(Dialogs->Texts()[1].rfind("刷新失败，原因：", 0), 0u) << Dialogs->Texts()[1];
}

TEST_F(RunEntry, AMissingTakeoffFileGoesToTheCallerWithoutAQuestion) {
  std::filesystem::rename(A, A + ".gone");
  try {
    VPQCommon::RunComparison(*Project, true, nullptr);
    // Reached when nothing was thrown; a missing file must surface as an exception whose text
    // names the path.
    ADD_FAILURE() << "no refusal";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), base::Format(kMsgAMissing, {A}));
  }
  EXPECT_TRUE(Dialogs->Texts().empty());
}

}  // namespace
}  // namespace vpq
