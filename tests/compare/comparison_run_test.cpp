// The comparison run end to end on the generated sample: the planted differences come out
// with their reasons, the results survive a save and a reopen, a failure puts everything
// back, and the user's merges outlive a new run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/zip_file.h"
#include "compare/collect_calc.h"
#include "compare/compare_data_pool.h"
#include "compare/compare_fixture.h"
#include "compare/edo_compare_result.h"
#include "compare/edo_relation_builder.h"
#include "compare/floor_pairs.h"
#include "compare/parallel_floors.h"
#include "compare/reason_analysis.h"
#include "compare/recorded_progress.h"
#include "compare/report_rules.h"
#include "compare/run_entry.h"
#include "compare/work_qty_merger.h"
#include "compare/work_row_kinds.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/box_tree_service.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"
#include "projects/takeoff_project.h"

namespace vpq {
namespace {

using results::TVPQEDOCompareReportQtys;
using results::TVPQElementCompareReportQtys;

// A progress bar that raises when it is told a given text.
struct TFailingProgress : test::TRecordedProgress {
  std::string FailAt;
  void ShowText(const std::string& text) override {
    test::TRecordedProgress::ShowText(text);
    if (text == FailAt) throw std::runtime_error("injected at " + text);
  }
};

// The rows that differ, pair by pair (a readable failure); empty when both lists agree.
std::string Difference(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  std::string text;
  int shown = 0;
  for (std::size_t i = 0; i < std::max(got.size(), want.size()) && shown < 8; ++i) {
    const std::string a = i < got.size() ? got[i] : "-", b = i < want.size() ? want[i] : "-";
    if (a == b) continue;
    text += "\n  got  " + a + "\n  want " + b;
    ++shown;
  }
  return text;
}

class ComparisonRun : public test::SampleComparison {
 protected:
  std::vector<std::string> Floors() const {
    std::vector<std::string> captions;
    for (int i = 0; i < Project->GetFloorContainer()->Count(); ++i)
      captions.push_back(Project->GetFloorContainer()->GetItem(i)->GetCaption());
    return captions;
  }
  // The run as the entry starts it: the chosen floors' results dropped first.
  bool Run(const std::vector<std::string>& floors, orva::IORVAProgressBarIntf* progress,
           std::string& message, bool prepare = true) {
    if (prepare) VPQCommon::PrepareRecompute(*Project, floors);
    return VPQCollectCalc::RunCollectCalc(*Project, progress, true, floors, message);
  }
  void RunAll() {
    std::string message;
    ASSERT_TRUE(Run(Floors(), nullptr, message)) << message;
    ASSERT_TRUE(message.empty());
  }
  TVPQCompareDataPool& Pool() { return *Project->GetCompareDataPool(); }

  // The element group of a type whose audited (or submitted) caption starts with name.
  const TVPQElementCompareReportQtys* Element(bool isBill, const std::string& type,
                                              const std::string& name, bool audited = true) {
    for (const auto& [typeName, group] : Pool().EntProvider(isBill).Groups()) {
      if (typeName != type) continue;
      for (const auto& floor : group->Children)
        for (const auto& element : floor->Children) {
          const auto& r = element->GetFirstRecord()->Rec;
          if ((audited ? r.CaptionA : r.CaptionB).starts_with(name)) return element.get();
        }
    }
    return nullptr;
  }
  static std::string EDOReason(const TVPQElementCompareReportQtys& element) {
    return element.Children.at(0)->GetFirstRecord()->Reason;
  }

  // Positions of every element of side A, rounded to 0.1 mm.
  std::vector<long long> DigestOfA() {
    std::vector<long long> digest;
    auto it = Project->GetProjectA()->GetEDOContainer()->CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (auto* edo = it->Current()) {
        const auto box = edo->GetBox();
        for (double v : {box.MinX, box.MinY, box.MaxX, box.MaxY})
          digest.push_back(std::llround(v * 10));
      }
    return digest;
  }

  // What a run leaves: per kind the element tree with its reasons and sums, and the bill
  // rows with their quantities.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (bool isBill : {true, false})
      for (const auto& [name, type] : Pool().EntProvider(isBill).Groups())
        for (const auto& floor : type->Children)
          for (const auto& element : floor->Children) {
            const auto& r = element->GetFirstRecord()->Rec;
            std::string row = name + "|" + r.CaptionA + "|" + r.CaptionB + "|" +
                              element->GetFirstRecord()->Reason;
            // The grid orders a group's quantities by their ids, not by their order here.
            for (const auto* edo : element->Children) {
              std::vector<std::string> qtys;
              for (const auto& item : edo->Records)
                qtys.push_back(item->Reason + ":" + item->Rec.QtyKey + "=" +
                               VPQCommon::FormatQty(item->Rec.AuditQty) + "/" +
                               VPQCommon::FormatQty(item->Rec.SubmittedQty));
              std::sort(qtys.begin(), qtys.end());
              for (const auto& qty : qtys) row += "|" + qty;
            }
            rows.push_back(row);
          }
    auto& bills = Pool().Array(TVPQPoolArray::Bill);
    for (std::int32_t i = 0; i < bills.GetCount(); ++i) {
      const auto& b = *bills.Item<TVPQBillCompareWorkQtyRecord>(i);
      rows.push_back(b.Key + "=" + VPQCommon::FormatQty(b.AuditQty) + "/" +
                     VPQCommon::FormatQty(b.SubmittedQty) + (b.Merged ? " merged" : ""));
    }
    return rows;
  }
};

TEST_F(ComparisonRun, PlantedDifferencesShowWithTheirReasons) {
  const auto before = DigestOfA();
  test::TRecordedProgress progress;
  std::string message;
  ASSERT_TRUE(Run(Floors(), &progress, message)) << message;
  EXPECT_EQ(DigestOfA(), before);
  EXPECT_EQ(progress.Texts.front(), kRunComparing);
  for (const char* text : {kRunBuildingRelations, kRunAnalysing, kCollectBillQtyTitle,
                           kCollectNormQtyTitle, kBillDiffTableTitle})
    EXPECT_NE(std::find(progress.Texts.begin(), progress.Texts.end(), text), progress.Texts.end())
        << text;

  // Drawn-element reasons of the planted pairs (bill and report rows of both kinds alike).
  const struct {
    const char* Type;
    const char* Name;
    const char* Reason;
  } edos[] = {
      {"梁", "KL1-0-0x", "计算式"},
      {"板", "B-2", "示意图"},
      {"柱", "KZ-A独有", "位置不匹配"},
  };
  for (bool isBill : {true, false})
    for (const auto& c : edos) {
      const auto* element = Element(isBill, c.Type, c.Name);
      ASSERT_TRUE(element) << c.Name;
      EXPECT_EQ(EDOReason(*element), c.Reason) << c.Name << " " << isBill;
    }
  // The column only in A says so on its element row too.
  EXPECT_EQ(Element(true, "柱", "KZ-A独有")->GetFirstRecord()->Reason, "位置不匹配");
  // The thicker wall is still the same wall; its volume differs by its thickness, and the
  // floor finish's block area by its material.
  // Walls show their material, thickness and whether they lie on the building's outline.
  for (const auto& [type, name, caption] :
       {std::tuple{"墙", "Q-南1", "Q-南1[加气混凝土砌块 370 外墙]"},
        std::tuple{"楼地面", "楼地面-办公室", "楼地面-办公室"}})
    for (bool isBill : {true, false}) {
      const auto* element = Element(isBill, type, name);
      ASSERT_TRUE(element) << name;
      EXPECT_EQ(element->GetFirstRecord()->Rec.CaptionB, caption);
      EXPECT_EQ(element->GetFirstRecord()->Reason, "属性") << name << " " << isBill;
      EXPECT_EQ(EDOReason(*element), "属性") << name << " " << isBill;
    }
  // A's wall stands opposite B's parapet in one element row.
  const auto* low = Element(true, "墙", "Q-屋面");
  ASSERT_TRUE(low);
  EXPECT_EQ(low->Children.size(), 1u);
  EXPECT_EQ(low->GetFirstRecord()->Rec.CaptionB, "Q-屋面");
  // The three equal doors of one floor are one element row.
  const auto* doors = Element(true, "门", "门");
  ASSERT_TRUE(doors);
  EXPECT_EQ(doors->Children.size(), 3u);
  EXPECT_EQ(doors->GetFirstRecord()->Rec.AuditQty, 3);
  // B breaks A's beam into two drawings of it: one element row, one drawn row holding A's
  // beam and both halves, and the halves together as long as the beam.
  for (bool isBill : {true, false}) {
    const auto* beam = Element(isBill, "梁", "KL-中");
    ASSERT_TRUE(beam) << isBill;
    ASSERT_EQ(beam->Children.size(), 1u) << isBill;
    const auto& drawn = beam->Children.at(0)->GetFirstRecord()->Rec;
    EXPECT_EQ(std::count(drawn.EDOIDsA.begin(), drawn.EDOIDsA.end(), ','), 0) << drawn.EDOIDsA;
    EXPECT_EQ(std::count(drawn.EDOIDsB.begin(), drawn.EDOIDsB.end(), ','), 1) << drawn.EDOIDsB;
    const auto& sums = beam->GetFirstRecord()->Rec;
    EXPECT_GT(sums.AuditQty, 0) << isBill;
    EXPECT_NEAR(sums.SubmittedQty, sums.AuditQty, 1e-9) << isBill;
  }
  // The measure item in "项" counts 1 a side however many columns book it.
  auto& bills = Pool().Array(TVPQPoolArray::Bill);
  bool lumpSum = false;
  for (std::int32_t i = 0; i < bills.GetCount(); ++i) {
    const auto& b = *bills.Item<TVPQBillCompareWorkQtyRecord>(i);
    if (b.Code != "011701001001") continue;
    lumpSum = true;
    EXPECT_EQ(b.AuditQty, 1);
    EXPECT_EQ(b.SubmittedQty, 1);
  }
  EXPECT_TRUE(lumpSum);
  // Both sides' table input (two elements without drawing booking one lump-sum item) fills
  // the table-input part of its row.
  bool tableInput = false;
  for (std::int32_t i = 0; i < bills.GetCount(); ++i) {
    const auto& b = *bills.Item<TVPQBillCompareWorkQtyRecord>(i);
    if (b.Code != "011703001001") continue;
    tableInput = true;
    EXPECT_EQ(b.ModelB.AuditQty, 1);
    EXPECT_EQ(b.ModelB.SubmittedQty, 1);
    EXPECT_EQ(b.ModelA.AuditQty + b.ModelA.SubmittedQty, 0);
    EXPECT_EQ(b.AuditQty, 1);
  }
  EXPECT_TRUE(tableInput);
  // Both sides' room knows its finishes for the room reasons.
  for (bool isAudit : {true, false})
    EXPECT_GT(Pool().RoomFinishRelation()->FinishRoomRelation(isAudit).Count(), 0u) << isAudit;
  // The room's drawn-element row takes its floor finish's and its dado's property reasons,
  // marked with the finish part; its element row carries only work-method tags, and there
  // are none.
  const auto* room = Element(true, "房间", "办公室");
  ASSERT_TRUE(room);
  EXPECT_EQ(EDOReason(*room), "属性[地],属性[裙]");
  EXPECT_EQ(room->GetFirstRecord()->Reason, "");
}

// Masonry and the finishes on it are measured less the doors and windows in them, on both
// sides alike, so the thicker wall differs by its thickness only. The building (bay 4.2 m):
// floor 1 (3.6 m) has seven 4.2 m walls of 0.24 with three doors 1.0 x 2.1 and two windows
// 1.5 x 1.5; floor 2 (3.0 m, counted twice) seven such walls with two windows, a door-window
// (a door 0.9 x 2.4 beside a window 1.5 wide from 0.9 up, from 0.6 in B) and a hole 1.0 x 2.1,
// a ribbon window 3.0 x 1.5 and a ribbon hole 3.0 x 0.9 (each 0.3 higher in B) in its end walls,
// and a low wall 8.4 x 1.1 x 0.2. The ground storey's north wall holds a swing window's opening
// 1.8 x 1.8 from 0.6 up; each storey's first cross wall with room for it an alcove 0.6 x 1.2,
// 0.12 deep (the upper one 0.06 in B), which takes its volume only. B draws Q-南1 (a door in it)
// 0.37 thick. The office's four wall
// finishes (3.96 m each, up to 3.6) lose the two windows and the door of its walls; its skirting
// (0.15) runs under a window only. The ground storey's insulated partition has a plain
// finish on each face (3.96 m, up to 3.6).
TEST_F(ComparisonRun, WallsAndTheirFinishesAreMeasuredLessTheirOpenings) {
  RunAll();
  const double doorWin = 0.9 * 2.4 + 1.5 * 1.5;
  const double ribbons = 3.0 * 1.5 + 3.0 * 0.9;
  const double alcove = 0.6 * 1.2 * 0.12;
  const double wallA = (7 * 4.2 * 3.6 - 3 * 1.0 * 2.1 - 2 * 1.5 * 1.5 - 1.8 * 1.8) * 0.24 - alcove +
                       2 * ((7 * 4.2 * 3.0 - 2 * 1.5 * 1.5 - doorWin - 1.0 * 2.1 - ribbons) * 0.24 -
                            alcove + 8.4 * 1.1 * 0.2);
  const double southWall = 4.2 * 3.6 - 1.0 * 2.1;
  const struct {
    const char* Code;
    double Audit, Submitted;
  } bills[] = {
      {"010402001001", wallA,
       wallA + southWall * (0.37 - 0.24) - 2 * 1.5 * 0.3 * 0.24 - 2 * 2 * 3.0 * 0.3 * 0.24 +
           alcove},  // the upper alcove half as deep, on the floor counted twice
      {"011201001001", 6 * 3.96 * 3.6 - 2 * 1.5 * 1.5 - 1.0 * 2.1,
       6 * 3.96 * 3.6 - 2 * 1.5 * 1.5 - 1.0 * 2.1},
      {"011105001001", 3.96 * 0.15, 3.96 * 0.15},
  };
  auto& rows = Pool().Array(TVPQPoolArray::Bill);
  for (const auto& c : bills) {
    int found = 0;
    for (std::int32_t i = 0; i < rows.GetCount(); ++i) {
      const auto& b = *rows.Item<TVPQBillCompareWorkQtyRecord>(i);
      if (b.Code != c.Code) continue;
      ++found;
      EXPECT_NEAR(b.AuditQty, c.Audit, 1e-9) << c.Code;
      EXPECT_NEAR(b.SubmittedQty, c.Submitted, 1e-9) << c.Code;
    }
    EXPECT_EQ(found, 1) << c.Code;
  }
  // The thicker wall's own row: the same area, the volume through each side's thickness.
  for (bool isBill : {true, false}) {
    const auto* wall = Element(isBill, "墙", "Q-南1");
    ASSERT_TRUE(wall);
    std::map<std::string, std::pair<double, double>> qtys;
    for (const auto& item : wall->Records)
      qtys[item->Rec.QtyKey] = {item->Rec.AuditQty, item->Rec.SubmittedQty};
    EXPECT_NEAR(qtys["MJ"].first, southWall, 1e-9);
    EXPECT_NEAR(qtys["MJ"].second, southWall, 1e-9);
    EXPECT_NEAR(qtys["TJ"].first, southWall * 0.24, 1e-9);
    EXPECT_NEAR(qtys["TJ"].second, southWall * 0.37, 1e-9);
  }
}

// With each element's work sums on its own work items, A and B share their bill rows: the
// one-sided work item is a mismatch naming its candidate.
TEST_F(ComparisonRun, OneSidedWorkItemNamesItsCandidate) {
  RunAll();
  bool found = false;
  detail::ForEachEDO<detail::TWorkKind<true>>(Pool(), [&](TVPQEDOCompareBQWorkQtyRecord& row) {
    if (row.Code != "011702006001" && row.Code != "011702006002") return;
    if (!detail::TWorkKind<true>::WorkMismatch(row)) return;
    found = true;
    EXPECT_NE(detail::TWorkKind<true>::WorkCodes(row).find("011702006"), std::string::npos);
  });
  EXPECT_TRUE(found);
  const auto* beam = Element(true, "梁", "KL1-0-0y");
  ASSERT_TRUE(beam);
  EXPECT_EQ(beam->GetFirstRecord()->Reason, kReasonWork);
}

TEST_F(ComparisonRun, ResultsReadBackAfterSaveAndReopen) {
  RunAll();
  const auto rows = Rows();
  ASSERT_FALSE(rows.empty());
  Project->Save();
  Project->Close();
  Project = std::make_shared<TVPQProject>();
  Project->Open(Box / "S.KVT", nullptr, true, true);
  EXPECT_EQ(Difference(Rows(), rows), "");
}

// The comparison analyses every drawn row and never a table-input row; a bill item's own
// reason is "做法不匹配" exactly when a row below was booked on one side only, and its trade is
// that of its rows. A reopened comparison has all of it again.
TEST_F(ComparisonRun, RowsKnowWhetherTheyWereAnalysedAndItemsTheirReasonAndTrade) {
  using K = detail::TWorkKind<true>;
  RunAll();
  auto state = [&] {
    std::vector<std::string> lines;
    int drawn = 0, table = 0, oneSided = 0;
    auto& items = Pool().Array(TVPQPoolArray::Bill);
    for (std::int32_t i = 0; i < items.GetCount(); ++i) {
      const auto& item = *items.Item<TVPQBillCompareWorkQtyRecord>(i);
      bool mismatch = false;
      std::string trade;
      for (const auto* model : {&item.ModelA, &item.ModelB})
        for (const auto* floor : model->Children)
          for (const auto* ent : floor->Children)
            for (const auto* edo : ent->Children) {
              EXPECT_EQ(edo->NotAnalysed, edo->IsNMItem) << edo->Key;
              ++(edo->IsNMItem ? table : drawn);
              mismatch = mismatch || K::WorkMismatch(*edo);
              if (trade.empty()) trade = K::TradeName(*edo);
              lines.push_back(edo->Key + (edo->NotAnalysed ? " not analysed" : ""));
            }
      EXPECT_EQ(item.ReasonText, mismatch ? kReasonWorkMismatch : "") << item.Key;
      EXPECT_FALSE(item.TradeCode.empty()) << item.Key;
      EXPECT_EQ(item.TradeCode, trade) << item.Key;
      oneSided += mismatch;
      lines.push_back(item.Key + "|" + item.ReasonText + "|" + item.TradeCode);
    }
    EXPECT_GT(drawn, 0);
    EXPECT_GT(table, 0);
    EXPECT_GT(oneSided, 0);
    return lines;
  };
  const auto ran = state();
  Project->Save();
  Project->Close();
  Project = std::make_shared<TVPQProject>();
  Project->Open(Box / "S.KVT", nullptr, true, true);
  EXPECT_EQ(Difference(state(), ran), "");
}

TEST_F(ComparisonRun, AFailureLeavesPoolsAndSideAAsBefore) {
  RunAll();
  const auto rows = Rows();
  const auto positions = DigestOfA();
  for (const char* failAt : {kRunBuildingRelations, kBillDiffTableTitle}) {
    TFailingProgress progress;
    progress.FailAt = failAt;
    std::string message;
    EXPECT_FALSE(Run(Floors(), &progress, message, false)) << failAt;
    EXPECT_EQ(message, std::string("injected at ") + failAt);
    EXPECT_EQ(Difference(Rows(), rows), "") << failAt;
    EXPECT_EQ(DigestOfA(), positions) << failAt;
  }
}

TEST_F(ComparisonRun, MergesOutliveARunAndSplitBack) {
  RunAll();
  // Two bill rows of one unit.
  auto& bills = Pool().Array(TVPQPoolArray::Bill);
  std::vector<std::string> keys;
  std::string unit;
  for (std::int32_t i = 0; i < bills.GetCount() && keys.size() < 2; ++i) {
    const auto& b = *bills.Item<TVPQBillCompareWorkQtyRecord>(i);
    if (b.IsMeasureItem || (!unit.empty() && b.Unit != unit)) continue;
    unit = b.Unit;
    keys.push_back(b.Key);
  }
  ASSERT_EQ(keys.size(), 2u);
  const auto unmerged = Rows();
  std::string message;
  ASSERT_TRUE(TVPQPoolRowMerger(Pool(), true).Merge(keys, message)) << message;
  const auto merged = Rows();
  ASSERT_NE(merged, unmerged);

  RunAll();
  EXPECT_EQ(Difference(Rows(), merged), "");
  // A run of one floor pair keeps the merge of rows that reach over both.
  ASSERT_TRUE(Run({Floors().front()}, nullptr, message)) << message;
  EXPECT_EQ(Difference(Rows(), merged), "");

  std::string mergedKey;
  for (std::int32_t i = 0; i < bills.GetCount(); ++i)
    if (const auto& b = *bills.Item<TVPQBillCompareWorkQtyRecord>(i); b.Merged) mergedKey = b.Key;
  ASSERT_FALSE(mergedKey.empty());
  ASSERT_TRUE(TVPQPoolRowMerger(Pool(), true).Split({mergedKey}, message)) << message;
  // The members come back (their order is the difference table's again after the next run).
  auto split = Rows();
  auto members = unmerged;
  std::sort(split.begin(), split.end());
  std::sort(members.begin(), members.end());
  EXPECT_EQ(Difference(split, members), "");
}

TEST_F(ComparisonRun, OneFloorPairKeepsTheOtherPairsConfirmations) {
  RunAll();
  const auto floors = Floors();
  ASSERT_GE(floors.size(), 2u);
  // A confirmed value on an element of the last floor pair.
  const TVPQElementCompareReportQtys* element = nullptr;
  for (const auto& [name, type] : Pool().EntProvider(true).Groups())
    for (const auto& floor : type->Children)
      if (floor->GetFirstRecord()->Rec.FloorKey == floors.back() && !element)
        element = floor->Children.front().get();
  ASSERT_TRUE(element);
  const std::string key = element->GetFirstRecord()->Rec.ConfirmKey;
  auto confirms = Project->GetModel()->FindTable("VPQ", "ElementConfirm");
  auto row = confirms->NewRecord();
  row->SetAsString("ConfirmKey", key);
  row->SetAsString("ConfirmValue", "123");
  row->SetAsBoolean("IsValid", true);
  confirms->Append(row);

  std::string message;
  ASSERT_TRUE(Run({floors.front()}, nullptr, message)) << message;
  ASSERT_EQ(confirms->Count(), 1);
  EXPECT_EQ(confirms->Item(0)->GetAsString("ConfirmKey"), key);
  bool applied = false;
  for (const auto& [name, type] : Pool().EntProvider(true).Groups())
    for (const auto& floor : type->Children)
      for (const auto& e : floor->Children)
        if (e->GetFirstRecord()->Rec.ConfirmKey == key) {
          applied = true;
          EXPECT_EQ(e->GetFirstRecord()->Rec.ConfirmedQty, 123);
        }
  EXPECT_TRUE(applied);
}

TEST_F(ComparisonRun, TableInputComesOnlyFromTheChosenFloorPairs) {
  // The sample's table input lies on one floor: exactly one floor pair brings it.
  int pairsWithTableInput = 0;
  for (const std::string& caption : Floors()) {
    VPQCommon::PrepareRecompute(*Project, Floors());
    std::string message;
    ASSERT_TRUE(VPQCollectCalc::RunCollectCalc(*Project, nullptr, true, {caption}, message))
        << message;
    auto& nm = Pool().Array(TVPQPoolArray::NMEDOBill);
    for (std::int32_t i = 0; i < nm.GetCount(); ++i)
      EXPECT_EQ(nm.Item<TVPQEDOCompareBQWorkQtyRecord>(i)->FloorKey, caption);
    if (nm.GetCount() > 0) ++pairsWithTableInput;
  }
  EXPECT_EQ(pairsWithTableInput, 1);
}

TEST_F(ComparisonRun, WithoutCalculatedResultsOnlyTheClosingStepRuns) {
  TVPQCollectCalc calc(Pool(), nullptr);
  EXPECT_FALSE(calc.HasAnyResults());
  EXPECT_TRUE(calc.Run(true));
  EXPECT_TRUE(Pool().EntProvider(true).Groups().empty());
}

// Floor pairs run side by side give what a run of one pair after another gives: the same
// rows, the same relations, and saved files whose members hold the same bytes and whose
// comparison model holds the same rows (the container and the model's project row are
// stamped with the time of the save, which two runs on one thread differ in too).
class ConcurrentComparisonRun : public ComparisonRun {
 protected:
  void TearDown() override {
    SetRunThreadCount(kDefaultRunThreadCount);
    ComparisonRun::TearDown();
  }
  struct TOutcome {
    std::vector<std::string> Rows;
    std::map<std::string, std::string> Saved;   // member name -> bytes
    std::vector<std::string> Tables;            // the comparison model's rows
    std::vector<std::string> RelationProgress;  // what the relation passes showed
  };
  // A fresh copy of the sample run on the given threads over the given floor pairs (all when
  // none are given) and saved; opened is called on the opened copy before the run.
  TOutcome RunOn(int threads, const std::string& name, std::vector<std::string> floors = {},
                 const std::function<void(TVPQProject&)>& opened = {}) {
    Project->Close();
    std::filesystem::copy_file(Box / "S.KVT", Box / name);
    SetRunThreadCount(threads);
    Project = std::make_shared<TVPQProject>();
    Project->Open(Box / name, nullptr, true, true);
    if (opened) opened(*Project);
    if (floors.empty()) floors = Floors();
    TOutcome outcome;
    std::string message;
    test::TRecordedProgress progress;
    EXPECT_TRUE(Run(floors, &progress, message)) << message;
    outcome.Rows = Rows();
    for (const std::string& text : progress.Texts)
      if (text.ends_with(")图元")) outcome.RelationProgress.push_back(text);
    auto drawnRows = [&]<class TRow>(TVPQPoolArray which) {
      auto& rows = Pool().Array(which);
      for (std::int32_t i = 0; i < rows.GetCount(); ++i) {
        const auto& r = *rows.Item<TRow>(i);
        outcome.Rows.push_back(r.Key + "|" + r.EDOIDsA + "|" + r.EDOIDsB + "|" + r.ReasonText);
      }
    };
    drawnRows.operator()<TVPQEDOCompareBQWorkQtyRecord>(TVPQPoolArray::EDOBill);
    drawnRows.operator()<TVPQEDOCompareWorkQtyRecord>(TVPQPoolArray::EDONorm);
    // The pairs' report quantities in the pool's order, with the group ids the run gave.
    for (const bool isBill : {true, false})
      for (const auto& group : Pool().ReportGroups(isBill))
        for (const auto& item : group->Records) {
          const auto& r = item->Rec;
          outcome.Rows.push_back(std::to_string(r.GroupID) + "|" + r.FloorKey + "|" + r.Key + "|" +
                                 r.QtyKey + "|" + item->Reason + "|" +
                                 VPQCommon::FormatQty(r.AuditQty) + "/" +
                                 VPQCommon::FormatQty(r.SubmittedQty));
        }
    Project->Save();
    auto model = Project->GetModel();
    for (int d = 0; d < model->DatabaseCount(); ++d)
      for (int t = 0; t < model->Database(d)->TableCount(); ++t) {
        auto table = model->Database(d)->Table(t);
        if (table->Name() == "MXTProjInfo") continue;  // stamped with the time of the save
        for (int i = 0; i < table->Count(); ++i) {
          auto row = table->Item(i);
          std::string text = table->Name();
          for (int f = 0; f < row->FieldCount(); ++f)
            text += "|" + (row->IsNull(f) ? std::string("-") : row->GetAsString(f));
          outcome.Tables.push_back(text);
        }
      }
    Project->Close();
    base::TZipFile saved;
    saved.Open(Box / name);
    for (int i = 0; i < saved.Count(); ++i) {
      // The comparison model's member is compared by its rows above.
      const std::string member = saved.Entry(i).Name();
      if (member != "ProjData.ZEB") outcome.Saved[member] = saved.ReadEntry(member);
    }
    Project = std::make_shared<TVPQProject>();
    Project->Open(Box / "S.KVT", nullptr, true, true);
    return outcome;
  }
  // Compares runs on threads with a run on one thread.
  void ExpectSameAsOneThread() {
    ASSERT_GT(Floors().size(), 1u);
    const TOutcome serial = RunOn(1, "serial.KVT");
    ASSERT_FALSE(serial.Rows.empty());
    const TOutcome again = RunOn(1, "again.KVT");
    // Two runs on one thread save alike, so any difference is the threads'.
    ASSERT_EQ(Difference(again.Tables, serial.Tables), "");
    ASSERT_FALSE(serial.Saved.empty());
    // Eight threads, and one per core (0, the default).
    for (const int threads : {8, 0}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      const TOutcome concurrent = RunOn(threads, "concurrent" + std::to_string(threads) + ".KVT");
      EXPECT_EQ(Difference(concurrent.Rows, serial.Rows), "");
      EXPECT_EQ(Difference(concurrent.Tables, serial.Tables), "");
      for (const auto& [member, bytes] : serial.Saved)
        EXPECT_TRUE(concurrent.Saved.contains(member) && concurrent.Saved.at(member) == bytes)
            << member;
      EXPECT_EQ(concurrent.Saved.size(), serial.Saved.size());
    }
  }
};

TEST_F(ConcurrentComparisonRun, GivesTheRunOfOnePairAfterAnother) {
  ExpectSameAsOneThread();
}

// The same with side B drawn around another base point: side A's elements are moved to it
// while relations are built and while pairs are analysed.
TEST_F(ConcurrentComparisonRun, WithShiftedBasePointsGivesTheRunOfOnePairAfterAnother) {
  Project->Close();
  Project.reset();
  const std::filesystem::path generated = Box / "shifted";
  const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const std::string command = (bin / "samplegen").string() + " --shifted " + generated.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::filesystem::copy_file(generated / "Sample.KVT", Box / "S.KVT",
                             std::filesystem::copy_options::overwrite_existing);
  Project = std::make_shared<TVPQProject>();
  Project->Open(Box / "S.KVT", nullptr, true, true);
  ASSERT_GT(Project->GetOriginOffset().Length(), 1.0);
  ExpectSameAsOneThread();
}

// On one thread the candidates are found through the element map the run prepares, as on
// several; a side whose index is in a batch of edits is not prepared, and its candidates are
// found through its model: the same relations and rows either way.
TEST_F(ConcurrentComparisonRun, OneThreadFindsTheSameCandidatesWithoutThePreparedMap) {
  const TOutcome prepared = RunOn(1, "prepared.KVT");
  ASSERT_FALSE(prepared.Rows.empty());
  const TOutcome throughModel = RunOn(1, "model.KVT", {}, [](TVPQProject& project) {
    project.GetProjectA()->GetEDOContainer()->GetBoxTreeService()->BeginUpdate();
  });
  EXPECT_EQ(Difference(throughModel.Rows, prepared.Rows), "");
  EXPECT_EQ(Difference(throughModel.Tables, prepared.Tables), "");
}

// One floor pair alone: its passes split its elements into chunks worked out side by side
// and relate them in order, as one thread does.
TEST_F(ConcurrentComparisonRun, SplitsOneFloorPairAndRelatesAsOneThreadDoes) {
  const std::string caption = Floors().front();
  auto pair = Project->GetFloorContainer()->FindByCaption(caption);
  ASSERT_TRUE(pair);
  const auto elementsA = Project->GetEdoContainerA()->GetAdaptersOnFloors(pair->NamesA(), {});
  ASSERT_GE(elementsA.size(), 4 * kRelationPassChunk) << "too few elements to split";
  const TOutcome serial = RunOn(1, "serial.KVT", {caption});
  ASSERT_FALSE(serial.Rows.empty());
  // One pair runs on the run's own thread: it shows each element as one thread does.
  ASSERT_FALSE(serial.RelationProgress.empty());
  for (const int threads : {8, 3}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    const TOutcome split = RunOn(threads, "split" + std::to_string(threads) + ".KVT", {caption});
    EXPECT_EQ(Difference(split.Rows, serial.Rows), "");
    EXPECT_EQ(Difference(split.Tables, serial.Tables), "");
    EXPECT_EQ(split.RelationProgress, serial.RelationProgress);
    for (const auto& [member, bytes] : serial.Saved)
      EXPECT_TRUE(split.Saved.contains(member) && split.Saved.at(member) == bytes) << member;
  }
}

}  // namespace
}  // namespace vpq
