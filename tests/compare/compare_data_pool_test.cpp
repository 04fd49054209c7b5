/*
 * Runs the pool against a comparison store in a sandbox and a shipped project model. Rows enter
 * through the store or straight into the pool's arrays, and the checks read the pool, a reloaded
 * pool, the model or the interface tables. One fixture owns the model and store and builds loaded
 * pools for a bid mode; a second, derived from it, adds the model that receives the pricing
 * export. Loading and saving go through the store, so it has to be open whenever a pool is loaded
 * or saved.
 */
#include "compare/compare_data_pool.h"
#include "compare/reason_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "compare/compare_qty_store.h"
#include "compare/shipped_models.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/framework_test_util.h"
#include "model/core/takeoff_fixture.h"

namespace vpq {
namespace {

class CompareDataPool : public ::testing::Test {
 protected:
  void SetUp() override {
    Model = test::LoadShippedModel("VPQ/ProjData.ZEB");
    Store.Open(Box / "CompareResult.Qty");
  }
  void TearDown() override { Store.Close(); }

  // Rows from here share their elements and floor and differ in group, type and quantity key, so
  // the key alone tells the rows of one group apart.
  static TVPQEDOCompareQtyRecord ReportRow(std::int32_t group, std::int32_t type, const char* qty) {
    TVPQEDOCompareQtyRecord row;
    row.GroupID = group;
    row.ElementTypeID = type;
    row.FloorKey = "1层+1层";
    row.ElementIDA = 5;
    row.ElementIDB = 6;
    row.QtyKey = qty;
    row.QtyName = qty;
    return row;
  }
  // The three quantities differ on purpose: after a load the confirmed quantity must read 3, the
  // audited one, and neither the stored 5 nor the submitted 4.
  static TVPQEDOCompareBQWorkQtyRecord BillRow(const char* key, bool nm) {
    TVPQEDOCompareBQWorkQtyRecord row;
    row.Key = key;
    row.IsNMItem = nm;
    row.AuditQty = 3;
    row.SubmittedQty = 4;
    row.ConfirmedQty = 5;
    row.IsConfirmed = true;
    return row;
  }
  // The store keeps rows of equal keys in an order of its own.
  static TVPQEDOCompareQtyRecordDynArray Sorted(TVPQEDOCompareQtyRecordDynArray rows) {
    // std::sort is not stable, so a group compared this way needs distinct quantity keys, such as
    // "a" and "b" or "x" and "y".
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a.QtyKey < b.QtyKey; });
    return rows;
  }
  static std::vector<std::string> QtyKeys(const TVPQEDOCompareQtyRecordDynArray& rows) {
    std::vector<std::string> keys;
    // The sorted copy is a temporary that the range-for keeps alive until the loop ends.
    for (const auto& row : Sorted(rows)) keys.push_back(row.QtyKey);
    return keys;
  }
  // Load reads what the store holds at this moment, so a test fills the store before it calls
  // this.
  std::unique_ptr<TVPQCompareDataPool> Pool(std::int32_t bidMode) {
    auto pool = std::make_unique<TVPQCompareDataPool>(Model, &Store, nullptr, bidMode);
    pool->Load();
    return pool;
  }

  // Declared first and so destroyed last: the store's file lies inside the sandbox, and the store
  // has to be gone before its folder.
  orva::test::TSandbox Box;
  std::shared_ptr<zeb::IZEBModel> Model;
  TVPQCompareQtyManager Store;
};

TEST_F(CompareDataPool, WorkModeFollowsTheBidMode) {
  // Pairs of bid mode and expected work mode. Work mode 0 takes bill rows, 1 norm rows and 2 both,
  // which the load test below shows with bid modes 1, 2 and 4. Bid mode 0 ends up with the norm
  // rows, as 2 does.
  const std::pair<int, int> cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 2}, {0, 1}};
  for (auto [bid, work] : cases)
    EXPECT_EQ(TVPQCompareDataPool::WorkModeOfBidMode(bid), work) << bid;
}

TEST_F(CompareDataPool, LoadsTheStoredRowsOfItsWorkModeInGroups) {
  // Group 7 is added before group 3, so finding 3 in front below shows that groups follow their
  // number and not the order of adding.
  for (auto row : {ReportRow(7, 1, "a"), ReportRow(7, 1, "b"), ReportRow(3, 1, "c")})
    Store.AddEDOReportQty(true, row);
  Store.AddEDOReportQty(false, ReportRow(9, 1, "n"));
  Store.AddBQEDOWorkQty(BillRow("drawn", false));
  Store.AddBQEDOWorkQty(BillRow("nm", true));
  TVPQEDOCompareWorkQtyRecord norm;
  norm.Key = "norm";
  Store.AddNormEDOWorkQty(norm);

  // The store now holds bill and norm rows alike; what each of the three pools below leaves out is
  // due to its bid mode alone.
  auto billOnly = Pool(1);
  const auto& groups = billOnly->ReportGroups(true);
  // Three bill rows make two groups, as the two rows numbered 7 share one. This is an ASSERT
  // because the next lines index both groups.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(RecordsOf(*groups[0]).size(), 1u);
  EXPECT_EQ(RecordsOf(*groups[0])[0].GroupID, 3);
  EXPECT_EQ(QtyKeys(RecordsOf(*groups[1])), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(billOnly->ReportGroups(false).empty());
  EXPECT_EQ(billOnly->Array(TVPQPoolArray::EDONorm).GetCount(), 0);
  // Both work rows went into the same store table; IsNMItem decides on loading which of the two
  // arrays a row lands in.
  ASSERT_EQ(billOnly->Array(TVPQPoolArray::EDOBill).GetCount(), 1);
  ASSERT_EQ(billOnly->Array(TVPQPoolArray::NMEDOBill).GetCount(), 1);
  const auto* drawn =
      billOnly->Array(TVPQPoolArray::EDOBill).Item<TVPQEDOCompareBQWorkQtyRecord>(0);
  EXPECT_EQ(drawn->Key, "drawn");
  // A stored confirmation starts over from the audited quantity.
  EXPECT_FALSE(drawn->IsConfirmed);
  EXPECT_EQ(drawn->ConfirmedQty, 3);
  // Drawn rows were analysed by the run that stored them, table input never is.
  EXPECT_FALSE(drawn->NotAnalysed);
  const auto* nm = billOnly->Array(TVPQPoolArray::NMEDOBill).Item<TVPQEDOCompareBQWorkQtyRecord>(0);
  EXPECT_EQ(nm->Key, "nm");
  EXPECT_TRUE(nm->NotAnalysed);

  // Loading takes nothing out of the store, so a second pool over the same rows still finds them.
  auto both = Pool(4);
  EXPECT_EQ(both->ReportGroups(true).size(), 2u);
  EXPECT_EQ(both->ReportGroups(false).size(), 1u);
  EXPECT_EQ(both->Array(TVPQPoolArray::EDONorm).GetCount(), 1);

  auto normOnly = Pool(2);
  EXPECT_TRUE(normOnly->ReportGroups(true).empty());
  EXPECT_EQ(normOnly->Array(TVPQPoolArray::EDOBill).GetCount(), 0);
}

TEST_F(CompareDataPool, SavesItsRowsAndReadsThemBack) {
  // Built without Load, so the pool starts empty and saves just the rows added here.
  auto pool = std::make_unique<TVPQCompareDataPool>(Model, &Store, nullptr, 3);
  pool->AddEDOReportGroup(true, {ReportRow(2, 4, "x"), ReportRow(2, 4, "y")});
  pool->AddEDOReportGroup(false, {ReportRow(5, 1, "z")});
  auto* row = new TVPQEDOCompareBQWorkQtyRecord(BillRow("b", true));
  // A load resets the confirmation, so the row must already be in that state (unconfirmed,
  // confirmed quantity 3 instead of 5) to compare equal after the round trip.
  row->IsConfirmed = false;
  row->ConfirmedQty = row->AuditQty;
  row->NotAnalysed = row->IsNMItem;  // as the collection leaves a table-input row
  pool->Array(TVPQPoolArray::NMEDOBill).Add(row);
  auto* norm = new TVPQEDOCompareWorkQtyRecord;
  norm->Key = "n";
  // Equal quantities for the same reason: a confirmed quantity other than the audited one would
  // not survive the reload.
  norm->AuditQty = norm->ConfirmedQty = 2.5;
  pool->Array(TVPQPoolArray::EDONorm).Add(norm);
  pool->Save();
  pool->Save();  // a second save replaces, never doubles
  // Reopening makes the next pool read what reached the file, not what the open store may still
  // hold in memory.
  Store.Close();
  Store.Open(Box / "CompareResult.Qty");

  auto loaded = Pool(3);
  ASSERT_EQ(loaded->ReportGroups(true).size(), 1u);
  // Rows x and y have the same group and type, so their stored order is not fixed and both sides
  // are sorted. The norm group has a single row and needs no sorting.
  EXPECT_EQ(Sorted(RecordsOf(*loaded->ReportGroups(true)[0])),
            Sorted(RecordsOf(*pool->ReportGroups(true)[0])));
  EXPECT_EQ(RecordsOf(*loaded->ReportGroups(false)[0]), RecordsOf(*pool->ReportGroups(false)[0]));
  ASSERT_EQ(loaded->Array(TVPQPoolArray::NMEDOBill).GetCount(), 1);
  // The first pool is still alive here, which keeps the row and norm pointers handed to it usable
  // for the comparison.
  EXPECT_EQ(*loaded->Array(TVPQPoolArray::NMEDOBill).Item<TVPQEDOCompareBQWorkQtyRecord>(0), *row);
  ASSERT_EQ(loaded->Array(TVPQPoolArray::EDONorm).GetCount(), 1);
  EXPECT_EQ(*loaded->Array(TVPQPoolArray::EDONorm).Item<TVPQEDOCompareWorkQtyRecord>(0), *norm);
}

TEST_F(CompareDataPool, GroupNumbersCountInMemoryUntilSaved) {
  auto counter = Model->FindTable("VPQ", "MaxDataID")->Item(0);
  // The pool counts on from this stored value, so the first number given out is 42.
  counter->SetAsInteger("MaxEDOQtyGroupID", 41);
  auto pool = Pool(3);
  EXPECT_EQ(pool->NextGroupID(), 42);
  EXPECT_EQ(pool->NextGroupID(), 43);
  EXPECT_EQ(counter->GetAsInteger("MaxEDOQtyGroupID"), 41);
  // What is written back is the last number given out, 43, and not the next free one; a later pool
  // then goes on with 44.
  pool->SaveCounters();
  EXPECT_EQ(counter->GetAsInteger("MaxEDOQtyGroupID"), 43);
}

TEST_F(CompareDataPool, ElementRowsThatAgreeGetTheMethodAsTheirReason) {
  auto pool = Pool(3);
  // Each case gives the audited and submitted quantities, the flag and the text expected
  // afterwards. Every row starts with "kept", so any other text was written by the analysis. 1
  // against 1.000001 is off by 0.000001 and counts as equal; 1 against 1.1 is off by 0.1 and does
  // not.
  struct TCase {
    double Audit, Submitted;
    bool Flag;
    const char* Reason;
  } const cases[] = {
      {1, 1.000001, false, kReasonWork},  // within 1e-5
      {1, 1, true, "kept"},               // flagged rows keep theirs
      {1, 1.1, false, ""},                // differing: the analyser's text
  };
  for (const auto& c : cases) {
    auto* row = new TVPQEntCompareBQWorkQtyRecord;
    row->AuditQty = c.Audit;
    row->SubmittedQty = c.Submitted;
    row->ReasonFlag = c.Flag;
    row->ReasonText = "kept";
    pool->Array(TVPQPoolArray::EntBill).Add(row);
  }
  auto* nm = new TVPQEntCompareBQWorkQtyRecord;
  nm->ReasonText = "nm";
  pool->Array(TVPQPoolArray::NMEntBill).Add(nm);
  pool->AnalyzeElementReasons();
  // Rows were added in case order to an empty array, so index i is both the row and its case.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(
        pool->Array(TVPQPoolArray::EntBill).Item<TVPQEntCompareBQWorkQtyRecord>(i)->ReasonText,
        cases[i].Reason)
        << i;
  EXPECT_EQ(nm->ReasonText, "nm");  // the NM set is not analysed
}

TEST_F(CompareDataPool, ARunClearsTheRowsOfItsKind) {
  auto pool = Pool(3);
  // One digit per array, which stays readable because no array here gets more than one row.
  auto counts = [&] {
    std::string text;
    for (int i = 0; i < kPoolArrayCount; ++i)
      text += std::to_string(pool->Array(static_cast<TVPQPoolArray>(i)).GetCount());
    return text;
  };
  // Arrays in enum order: drawn set (bill, norm) x3, NM set (bill, norm) x3, bill, norm.
  for (int i = 0; i < kPoolArrayCount; ++i) {
    auto& array = pool->Array(static_cast<TVPQPoolArray>(i));
    // An array takes records of the class that belongs to its kind, so the kind picks the record;
    // the default branch is left with the norm rows.
    switch (array.Kind()) {
      case TVPQWorkQtyKind::EDOBQ:
        array.Add(new TVPQEDOCompareBQWorkQtyRecord);
        break;
      case TVPQWorkQtyKind::EDO:
        array.Add(new TVPQEDOCompareWorkQtyRecord);
        break;
      case TVPQWorkQtyKind::EntBQ:
        array.Add(new TVPQEntCompareBQWorkQtyRecord);
        break;
      case TVPQWorkQtyKind::Ent:
        array.Add(new TVPQEntCompareWorkQtyRecord);
        break;
      case TVPQWorkQtyKind::FloorBQ:
        array.Add(new TVPQFloorCompareBQWorkQtyRecord);
        break;
      case TVPQWorkQtyKind::Floor:
        array.Add(new TVPQFloorCompareWorkQtyRecord);
        break;
      case TVPQWorkQtyKind::Bill:
        array.Add(new TVPQBillCompareWorkQtyRecord);
        break;
      default:
        array.Add(new TVPQNormCompareWorkQtyRecord);
        break;
    }
  }
  // Bill arrays stand at the even positions and norm arrays at the odd ones, so clearing the bill
  // rows turns fourteen ones into "01" seven times over.
  pool->ClearBillRows();
  EXPECT_EQ(counts(), "01010101010101");
  pool->ClearNormRows();
  EXPECT_EQ(counts(), "00000000000000");
}

TEST_F(CompareDataPool, TheFirstCalculationIsRecordedOnce) {
  auto setting = Model->FindTable("Business", "ProjSetting")->Item(0);
  // Checked before the call, so that the true value at the end can come only from the fixup.
  EXPECT_FALSE(setting->GetAsBoolean("IsFirstCalc"));
  auto pool = Pool(1);
  auto group = std::make_unique<results::TVPQEntTypeCompareReportQtys>();
  group->Records.Add(TVPQEntTypeCompareQtyRecord{})->Rec.IsBill = true;
  pool->EntProvider(true).AddGroup(std::move(group));
  pool->FirstCalcFixup();
  EXPECT_TRUE(setting->GetAsBoolean("IsFirstCalc"));
}

class PricingExport : public CompareDataPool {
 protected:
  void SetUp() override {
    CompareDataPool::SetUp();
    Interface = test::LoadShippedModel("WVNIntf.WVL");
  }
  // The code serves as key too. The fixed ids and the sequence text "001" reappear in the expected
  // interface rows. Pool must be set before this is called.
  TVPQBillCompareWorkQtyRecord* AddBill(const char* code, const char* unit, bool measure,
                                        double qty) {
    auto* row = new TVPQBillCompareWorkQtyRecord;
    row->Code = code;
    row->Key = code;
    row->Unit = unit;
    row->IsMeasureItem = measure;
    row->ConfirmedQty = qty;
    row->DBID = 12;
    row->DBItemID = 345;
    row->TradeID = 6;
    row->SeqTextA = "001";
    Pool->Array(TVPQPoolArray::Bill).Add(row);
    return row;
  }
  TVPQNormCompareWorkQtyRecord* AddNorm(const char* key, const char* code, const char* unit,
                                        double qty) {
    auto* row = new TVPQNormCompareWorkQtyRecord;
    row->Key = key;
    row->Code = code;
    row->Unit = unit;
    row->Description = "挖土方 ";
    row->ConfirmedQty = qty;
    row->DBID = 3;
    row->DBItemID = 77;
    row->NormItemType = 2;
    Pool->Array(TVPQPoolArray::Norm).Add(row);
    return row;
  }
  // Gives each table row as its field texts joined with bars. The bar is left out while the text
  // is still empty, so the first field asked for should have a value; the callers put Code there.
  std::vector<std::string> Rows(const char* table, const char* fields) {
    std::vector<std::string> rows;
    auto items = Interface->FindTable("WVN", table);
    for (int i = 0; i < items->Count(); ++i) {
      std::string text;
      for (const std::string& field : base::SplitString(fields, ','))
        text += (text.empty() ? "" : "|") + items->Item(i)->GetAsString(field);
      rows.push_back(text);
    }
    return rows;
  }

  std::shared_ptr<zeb::IZEBModel> Interface;
  // Hides the base fixture's method of the same name, so these tests construct their pool
  // themselves, without a Load. Being declared last, it is destroyed before both models and the
  // store.
  std::unique_ptr<TVPQCompareDataPool> Pool = nullptr;
};

TEST_F(PricingExport, ApprovedQuantitiesGoToTheInterfaceTables) {
  Pool = std::make_unique<TVPQCompareDataPool>(Model, &Store, nullptr, 3);
  AddBill("010101", "项", true, 1);         // lump-sum measure item: left out
  AddBill("010102", "m2", true, 2.123456);  // other measure item: kept, no suffix
  // An ordinary bill row gets its sequence text appended: 010103 with 001 is exported as
  // 010103001.
  AddBill("010103", "m3", false, 7);
  auto* merged = AddBill("M1", "m3", false, 9);
  merged->Merged = true;
  // Parts are separated by a slash and fields by semicolons. The first, second and fifth fields of
  // the parts supply the exported ids and units: 1 and 2 give "1/2", 10 and 20 give "10/20", m3
  // and m2 give "m3/m2".
  merged->MergedKey = "1;10;a;b;m3/2;20;c;d;m2";
  // Two items, x and y, are related to the merged key, as many as it has parts.
  for (const char* key : {"x", "y"}) {
    auto relation = Model->FindTable("VPQ", "BillKeyRelation")->NewRecord();
    relation->SetAsString("MergedKey", merged->MergedKey);
    relation->SetAsString("ItemKey", key);
    Model->FindTable("VPQ", "BillKeyRelation")->Append(relation);
  }
  AddNorm("n1", "1-1", "m3", 1.25);
  AddNorm("n2", "1-1", "m3", 2.5);  // same item: added up
  AddNorm("n3", "1-1", "m2", 4);    // another unit: a record of its own
  Pool->ExportToPricingModel(*Interface);

  // The lump-sum item is missing, 2.123456 comes out with four decimals as 2.1235, and the merged
  // row keeps its code without the sequence text.
  EXPECT_EQ(
      Rows("BQItem", "Code,DBID,DBItemID,Unit,Quantity,TradeID,Merged"),
      (std::vector<std::string>{"010102|12|345|m2|2.1235|6|False", "010103001|12|345|m3|7|6|False",
                                "M1|1/2|10/20|m3/m2|9|6/6|True"}));
  // 1.25 + 2.5 = 3.75 for the two m3 rows, while the m2 row stays alone with 4. The item type 2
  // set on the rows is exported as 3.
  EXPECT_EQ(Rows("NormItem", "Code,Unit,Quantity,NormItemType"),
            (std::vector<std::string>{"1-1|m3|3.75|3", "1-1|m2|4|3"}));

  // A second export replaces the rows.
  Pool->ExportToPricingModel(*Interface);
  EXPECT_EQ(Rows("NormItem", "Code").size(), 2u);
}

TEST_F(PricingExport, ARecordThatCannotBeFilledIsNotAdded) {
  // An interface model whose bill table lacks the Merged field.
  auto model = zeb::ZEBEngineUtils::GetEngine("")->CreateModel(false);
  auto db = model->CreateDatabase("WVN");
  for (const char* name : {"BQItem", "NormItem"}) {
    auto schema = db->CreateTable(name)->Schema();
    mxt::test::Key(*schema, "ID");
    for (const char* field :
         {"DBID", "DBItemID", "Unit", "Code", "Description", "Remark", "TradeID"})
      mxt::test::Data(*schema, field, mxt::test::kShort);
    mxt::test::Data(*schema, "Quantity", zeb::TZEBDataType::dtDouble);
    mxt::test::Data(*schema, "IsMeasureItem", mxt::test::kBool);
  }
  model->SetState(zeb::TZEBState::Ready);
  Pool = std::make_unique<TVPQCompareDataPool>(Model, &Store, nullptr, 3);
  AddBill("010101", "m3", false, 1);
  EXPECT_ANY_THROW(Pool->ExportToPricingModel(*model));
  // The failure comes while the record is being filled, and a count of 0 shows that no half-filled
  // row reaches the table.
  EXPECT_EQ(model->FindTable("WVN", "BQItem")->Count(), 0);
}

}  // namespace
}  // namespace vpq
