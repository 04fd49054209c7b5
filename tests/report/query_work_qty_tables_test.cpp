#include "report/query_work_qty_tables.h"

#include <gtest/gtest.h>

#include "report/work_qty_fixture.h"

namespace {

using lur::TQueryWorkQtyTables;
using lur::WorkQtyUnitFactor;
using QueryWorkQtyTables = lur::test::TWorkQtyFixture;

TEST(WorkQtyUnitFactor, LeadingCountsOnly) {
  const std::pair<const char*, int> cases[] = {
      {"100m2", 100}, {"10m3", 10}, {"m3", 1}, {"", 1},         {"100", 1},
      {"0m3", 1},     {"00m", 1},   {"项", 1}, {"1000t", 1000}, {"99999999999m", 1},
  };
  for (const auto& [unit, factor] : cases) EXPECT_EQ(WorkQtyUnitFactor(unit), factor) << unit;
}

// The rows of a table as "BQID/NormID:Description=Qty" in table order.
std::string WorkQtyRows(zeb::IZEBTable& table) {
  std::string text;
  for (int i = 0; i < table.Count(); ++i) {
    auto row = table.Item(i);
    const bool norm = row->HasField("NormID") && !row->IsNull("NormID");
    text += (norm                  ? "N" + row->GetAsString("NormID")
             : row->IsNull("BQID") ? std::string("-")
                                   : "B" + row->GetAsString("BQID")) +
            ":" + row->GetAsString("Description") + "=" + row->GetAsString("Qty") + " ";
  }
  return text;
}

TEST_F(QueryWorkQtyTables, UnitsDivideAndElementsHangUnderNormsOrTheirBill) {
  const auto wall = Element(100, "Q1");
  const auto plaster = Bill(wall, 7, "011201", "100m2");  // item 0, without norm shares
  const auto brick = Bill(wall, 8, "010401");             // item 1, with a norm share
  const auto norm = Norm(wall, 20, "4-1", brick);
  Store(true, 1, plaster, 125);
  Store(true, 1, brick, 3);
  Store(false, 1, norm, 3);
  auto data = Gathered(0, {Drawn(1, 0, wall)});  // floor 1: everything counts twice

  TQueryWorkQtyTables tables;
  tables.Fill(data, false, FModel);
  // Ordered by name: 清单010401 before 清单011201.
  EXPECT_EQ(WorkQtyRows(*tables.BQ), "B1:清单010401=6 B0:清单011201=2.5 ");
  EXPECT_EQ(tables.Norm->Item(0)->GetAsInteger("BQID"), 1);
  EXPECT_EQ(tables.Norm->Item(0)->GetAsInteger("SortIndex"), 0);
  EXPECT_EQ(tables.Ent->Count(), 0);  // no element rows without details

  tables.Fill(data, true, FModel);
  EXPECT_EQ(WorkQtyRows(*tables.Ent), "N0:Q1=6 B0:Q1=2.5 ");
  EXPECT_EQ(tables.BQ->Count(), 2);  // filled anew, not appended
  // The tables live beside the model's databases, in none of them.
  EXPECT_EQ(FDB->TableByName("BQTempTable"), nullptr);

  lur::TQueryWorkQtyData fresh(nullptr, false);
  tables.Fill(fresh, true, FModel);
  EXPECT_EQ(tables.BQ->Count(), 0);
  EXPECT_EQ(tables.Ent->Count(), 0);
}

}  // namespace
