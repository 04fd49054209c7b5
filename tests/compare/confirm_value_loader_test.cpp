/*
 * Checks how stored confirm values are looked up by key, given to compare rows and summed from
 * children to parents, and when stored keys without a row are deleted. The fixture joins a shipped
 * model, which holds the confirm and relation tables, with a pool built over it. A test stores
 * values in the tables and adds rows to the pool, runs the loader, then reads the quantities from
 * the rows and the remaining keys from the table. The bid mode is fixed when the pool is built, so
 * a test that needs another mode must reopen before it adds anything.
 */
#include "compare/confirm_value_loader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "compare/compare_data_pool.h"
#include "compare/shipped_models.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/framework_test_util.h"

namespace vpq {
namespace {

// bid modes that give work modes 0 (bill), 1 (norm) and 2 (both)
constexpr std::int32_t kBillOnly = 1, kNormOnly = 2, kBoth = 3;

class ConfirmValues : public ::testing::Test {
 protected:
  // Replaces the model and the pool together, so values stored and rows added earlier no longer
  // count. The model comes first because the pool is built over it.
  void Open(std::int32_t bidMode) {
    Model = test::LoadShippedModel("VPQ/ProjData.ZEB");
    Pool = std::make_unique<TVPQCompareDataPool>(Model, nullptr, nullptr, bidMode);
  }
  void SetUp() override { Open(kBoth); }

  // Appends without looking for an existing key, which lets a test store the same key twice.
  void Store(const std::string& table, const std::string& key, const std::string& value) {
    auto t = Model->FindTable("VPQ", table);
    auto row = t->NewRecord();
    row->SetAsString("ConfirmKey", key);
    row->SetAsString("ConfirmValue", value);
    t->Append(row);
  }
  // Records a merged key, which protects stored values from being deleted as stale even though no
  // row has that key.
  void Relate(const std::string& table, const std::string& key, const std::string& merged) {
    auto t = Model->FindTable("VPQ", table);
    auto row = t->NewRecord();
    row->SetAsString("ItemKey", key);
    row->SetAsString("MergedKey", merged);
    t->Append(row);
  }
  std::vector<std::string> Keys(const std::string& table) {
    std::vector<std::string> keys;
    auto t = Model->FindTable("VPQ", table);
    for (int i = 0; i < t->Count(); ++i) keys.push_back(t->Item(i)->GetAsString("ConfirmKey"));
    return keys;
  }
  template <class TRow>
  TRow* Add(TVPQPoolArray which, const std::string& key, double audited) {
    // The pool array gets the raw pointer and the caller keeps using it to set further fields and
    // read results.
    auto* row = new TRow();
    row->Key = key;
    row->AuditQty = audited;
    Pool->Array(which).Add(row);
    return row;
  }

  // Declared first, so the sandbox is destroyed last, after the pool and the model.
  orva::test::TSandbox Box;
  std::shared_ptr<zeb::IZEBModel> Model;
  std::unique_ptr<TVPQCompareDataPool> Pool;
};

TEST_F(ConfirmValues, StoredValuesAreFoundByTheirExactKeyOnly) {
  Store(kBillConfirmTable, "O'Neil", "12.5");
  Store(kBillConfirmTable, "twice", "1");
  Store(kBillConfirmTable, "twice", "2");
  Store(kBillConfirmTable, "minus", "-1");
  Store(kBillConfirmTable, "garbage", "abc");
  // A key stored twice gives no value, nor does text that is not a number, while -1 is returned as
  // it is. Quotes in a key are plain characters: the last key matches nothing, although it begins
  // with a stored one.
  struct {
    const char* Key;
    std::optional<double> Value;
  } const cases[] = {{"O'Neil", 12.5},         {"twice", std::nullopt},
                     {"minus", -1.0},          {"garbage", std::nullopt},
                     {"absent", std::nullopt}, {"O'Neil' or '1'='1", std::nullopt}};
  for (const auto& c : cases)
    EXPECT_EQ(TVPQConfirmValueLoader::GetConfirmValue(*Model, c.Key, true, kBillConfirmTable),
              c.Value)
        << c.Key;
  // Five rows, both "twice" rows and the garbage one included: a lookup removes nothing.
  EXPECT_EQ(TVPQConfirmValueLoader::ConfirmRecordCount(*Model, kBillConfirmTable), 5);
}

TEST_F(ConfirmValues, StaleKeysAreDeletedInOneKindModesAndKeptWithBoth) {
  // "item" has a row, "A/B" is a merged key and "x A/B y" contains it, so these three stay.
  // "stale" has none of these and goes, except with both kinds, where a single pass cannot tell
  // whether the other kind still uses it.
  struct {
    std::int32_t BidMode;
    std::vector<std::string> Left;
  } const cases[] = {{kBillOnly, {"item", "A/B", "x A/B y"}},
                     {kNormOnly, {"item", "A/B", "x A/B y"}},
                     {kBoth, {"item", "stale", "A/B", "x A/B y"}}};
  for (const auto& c : cases) {
    Open(c.BidMode);
    const std::string table = c.BidMode == kNormOnly ? kNormConfirmTable : kBillConfirmTable;
    for (const char* key : {"item", "stale", "A/B", "x A/B y"}) Store(table, key, "3");
    Relate(c.BidMode == kNormOnly ? "NormKeyRelation" : "BillKeyRelation", "A", "A/B");
    if (c.BidMode == kNormOnly) {
      Add<TVPQNormCompareWorkQtyRecord>(TVPQPoolArray::Norm, "item", 1);
      TVPQConfirmValueLoader::LoadNormConfirm(*Pool, false);
    } else {
      Add<TVPQBillCompareWorkQtyRecord>(TVPQPoolArray::Bill, "item", 1);
      TVPQConfirmValueLoader::LoadBillConfirm(*Pool, false);
    }
    EXPECT_EQ(Keys(table), c.Left) << c.BidMode;
  }
  // a reload deletes nothing
  Open(kBillOnly);
  Store(kBillConfirmTable, "stale", "3");
  // The second argument marks a reload.
  TVPQConfirmValueLoader::LoadBillConfirm(*Pool, true);
  EXPECT_EQ(Keys(kBillConfirmTable), std::vector<std::string>{"stale"});
}

TEST_F(ConfirmValues, UnconfirmedRowsTakeTheirChildrensValues) {
  Open(kBillOnly);
  auto* item = Add<TVPQBillCompareWorkQtyRecord>(TVPQPoolArray::Bill, "item", 100);
  // The tree is item, its two sides, a floor under each, and elements below; only the floor of
  // side A has children at first.
  item->ModelA.Key = "item;A";
  item->ModelA.AuditQty = 70;
  item->ModelB.Key = "item;B";
  item->ModelB.AuditQty = 30;
  auto* floor = Add<TVPQFloorCompareBQWorkQtyRecord>(TVPQPoolArray::FloorBill, "floor", 70);
  auto* nmFloor = Add<TVPQFloorCompareBQWorkQtyRecord>(TVPQPoolArray::NMFloorBill, "nm", 30);
  auto* e1 = Add<TVPQEntCompareBQWorkQtyRecord>(TVPQPoolArray::EntBill, "e1", 40);
  auto* e2 = Add<TVPQEntCompareBQWorkQtyRecord>(TVPQPoolArray::EntBill, "e2", 30);
  auto* lump = Add<TVPQEntCompareBQWorkQtyRecord>(TVPQPoolArray::NMEntBill, "lump", 5);
  auto* plain = Add<TVPQEntCompareBQWorkQtyRecord>(TVPQPoolArray::NMEntBill, "plain", 25);
  auto* lumpEdo = Add<TVPQEDOCompareBQWorkQtyRecord>(TVPQPoolArray::EDOBill, "d", 9);
  lumpEdo->IsMeasureItem = true;
  lumpEdo->Unit = kLumpSumUnit;
  lump->Children = {lumpEdo};
  floor->Children = {e1, e2};
  item->ModelA.Children = {floor};
  item->ModelB.Children = {nmFloor};
  // The only stored value; the other rows have to work theirs out.
  Store(kBillConfirmTable, "e2", "-1");
  TVPQConfirmValueLoader::LoadBillConfirm(*Pool, false);
  EXPECT_EQ(lumpEdo->ConfirmedQty, 9);
  EXPECT_EQ(e1->ConfirmedQty, 40);
  EXPECT_TRUE(e2->IsConfirmed);
  // e1 has no stored value and takes its audited 40, e2 has the stored -1, so the floor gets 40 -
  // 1 = 39 and not its audited 70.
  EXPECT_EQ(floor->ConfirmedQty, 39);
  EXPECT_EQ(item->ModelA.ConfirmedQty, 39);
  EXPECT_EQ(item->ConfirmedQty, 39);  // the empty side sums to 0

  // the last child decides between the sum and the row's audited quantity
  struct {
    std::vector<TVPQEntCompareBQWorkQtyRecord*> Children;
    double Expected;
  } const cases[] = {{{plain, lump}, 30}, {{lump, plain}, 25}, {{}, 0}};
  for (const auto& c : cases) {
    nmFloor->Children = c.Children;
    // The floor must count as unconfirmed, or its children would not be summed again.
    nmFloor->IsConfirmed = false;
    TVPQConfirmValueLoader::LoadBillConfirm(*Pool, true);
    EXPECT_EQ(nmFloor->ConfirmedQty, c.Expected);
  }
  // a lump-sum item keeps its audited quantity, whatever its parts hold
  item->IsMeasureItem = true;
  item->Unit = kLumpSumUnit;
  TVPQConfirmValueLoader::LoadBillConfirm(*Pool, true);
  EXPECT_EQ(item->ConfirmedQty, 100);
}

TEST_F(ConfirmValues, ElementReportRowsSumTheFirstLinkedRowOfEachList) {
  // Takes the row by value and returns the filled copy, so one lambda serves the type, floor and
  // element rows.
  auto qty = [](auto row, const std::string& key, const std::string& qtyKey, double audited) {
    row.ConfirmKey = key;
    row.QtyKey = qtyKey;
    row.AuditQty = audited;
    return row;
  };
  auto made = std::make_unique<results::TVPQEntTypeCompareReportQtys>();
  // The reference stays valid after the move below, because only the pointer changes hands and the
  // object stays where it is.
  auto& type = *made;
  Pool->EntProvider(true).AddGroup(std::move(made));
  type.Records.Add(qty(TVPQEntTypeCompareQtyRecord{}, "t", "V", 0));
  auto* floor1 = type.AddChild(std::make_unique<results::TVPQFloorCompareReportQtys>());
  auto* floor2 = type.AddChild(std::make_unique<results::TVPQFloorCompareReportQtys>());
  floor1->Records.Add(qty(TVPQFloorCompareQtyRecord{}, "f1", "V", 0));
  floor2->Records.Add(qty(TVPQFloorCompareQtyRecord{}, "f2", "V", 0));
  auto* ent1 = floor1->AddChild(std::make_unique<results::TVPQElementCompareReportQtys>());
  auto* ent2 = floor1->AddChild(std::make_unique<results::TVPQElementCompareReportQtys>());
  // The parents have quantity key V, so e1 with S is not linked to them. e2 and e3 both are, but
  // only the first, e2, counts.
  for (const auto& [key, code, audited] :
       {std::tuple{"e1", "S", 1.0}, std::tuple{"e2", "V", 2.0}, std::tuple{"e3", "V", 4.0}})
    ent1->Records.Add(qty(TVPQElementCompareQtyRecord{}, key, code, audited));
  ent2->Records.Add(qty(TVPQElementCompareQtyRecord{}, "e4", "V", 8));
  Store(kElementConfirmTable, "e4", "10");
  Store(kElementConfirmTable, "f2", "5");
  Store(kElementConfirmTable, "gone", "5");
  TVPQConfirmValueLoader::LoadElementConfirm(*Pool, true, false);
  // e2 gives its audited 2 and e4 its stored 10, which makes 12; e4's audited 8 is not used.
  EXPECT_EQ(floor1->Records[0]->Rec.ConfirmedQty, 12);
  // floor1's 12 plus the 5 stored for f2, which comes before any sum of its children.
  EXPECT_EQ(type.Records[0]->Rec.ConfirmedQty, 17);
  // with both kinds the bill pass only marks; the norm pass deletes
  EXPECT_EQ(Keys(kElementConfirmTable).size(), 3U);
  // The bill pass has to run first: its marks keep e4 and f2 here, although the norm side has no
  // rows, and only "gone" is deleted.
  TVPQConfirmValueLoader::LoadElementConfirm(*Pool, false, false);
  EXPECT_EQ(Keys(kElementConfirmTable), (std::vector<std::string>{"e4", "f2"}));
}

}  // namespace
}  // namespace vpq
