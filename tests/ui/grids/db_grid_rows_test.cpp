// The database grid's row list over a master and a detail view: header and total rows per
// band, tree links, total expressions, and the band check.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "db_grid_rows_fixture.h"
#include "platform/zeb_exception.h"
#include "ui/grids/db_grid_rows.h"

namespace grids::rowtest {
namespace {

// One letter per row: R record, H header, T total; with the record's name, the row's parent
// and its later-sibling flag.
std::string Shape(const TZEBGridRowNodes& rows) {
  std::string text;
  for (int i = 0; i < rows.GetCount(); ++i) {
    const TZEBGridRowNode* row = rows.GetItem(i);
    if (!text.empty()) text += " ";
    switch (row->Kind) {
      case TZEBGridRowKind::Record:
        text += row->Record->GetAsString("Name");
        break;
      case TZEBGridRowKind::Header:
        text += "H" + row->GetHeaderRecord()->GetField(0)->Text;
        break;
      case TZEBGridRowKind::Total:
        text += "T" + row->GetTotalRecord()->GetField(0)->Text;
        break;
    }
    text += "^" + std::to_string(row->ParentIndex) + (row->HasNextSibling ? "+" : "");
  }
  return text;
}

TEST(DBGridRows, WithoutExpandRowsOneRowPerPlatformRowWithItsLinks) {
  TTwoViewFixture f;
  f.UseLayout(TTwoViewFixture::LayoutText({Band({}, {}), Band({}, {})}));
  TZEBGridDataSource source;
  source.Bind(f.Ds, f.Setting);
  const zeb::TZEBRowNodes& platform = f.Ds->GetRowNodes();
  ASSERT_EQ(source.RowNodes().GetCount(), platform.GetCount());
  for (int i = 0; i < platform.GetCount(); ++i) {
    auto* row = static_cast<TZEBGridRecordRowNode*>(source.RowNodes().GetItem(i));
    EXPECT_EQ(row->ParentIndex, platform.GetItem(i)->ParentIndex) << i;
    EXPECT_EQ(row->HasNextSibling, platform.GetItem(i)->HasNextSibling) << i;
    EXPECT_EQ(row->DataSourceRowIndex, i);
    EXPECT_EQ(row->RowHeight, -1);
  }
  EXPECT_EQ(Shape(source.RowNodes()), "M1^-1 D11^0+ D12^0 M2^-1 D21^3");
}

TEST(DBGridRows, HeaderRowsAboveEachGroupInSettingOrderAndTotalsBelow) {
  TTwoViewFixture f;
  f.UseLayout(TTwoViewFixture::LayoutText(
      {Band({{"a", ""}}, {{"z", ""}}), Band({{"b", ""}, {"c", ""}}, {{"y", "=grid.sum(Qty)"}})}));
  TZEBGridDataSource source;
  source.Bind(f.Ds, f.Setting);
  EXPECT_EQ(Shape(source.RowNodes()),
            "Ha^-1 M1^-1 Hb^1+ Hc^1+ D11^1+ D12^1+ Ty^1 M2^-1 Hb^7+ Hc^7+ D21^7+ Ty^7 Tz^-1");
  // Each detail total sums the rows of its own master.
  auto* firstTotal = static_cast<const TZEBGridTotalRowNode*>(source.RowNodes().GetItem(6));
  auto* secondTotal = static_cast<const TZEBGridTotalRowNode*>(source.RowNodes().GetItem(11));
  ASSERT_EQ(firstTotal->Macros.size(), 1u);
  ASSERT_EQ(secondTotal->Macros.size(), 1u);
  EXPECT_EQ(*firstTotal->Macros[0].Expression, "sum(Detail.Qty[ID in [11,12]])");
  EXPECT_EQ(*secondTotal->Macros[0].Expression, "sum(Detail.Qty[ID in [21]])");
  const TZEBGridRowNode* second = source.RowNodes().GetItem(3);
  EXPECT_EQ(second->ExpandRowIndex, 1);
  EXPECT_EQ(second->ViewNode, f.Ds->GetViewNodes().GetItem(1));
  EXPECT_EQ(second->RowHeight, -1);
  // Record rows of the first build come back from the spare list.
  auto recordRows = [&] {
    std::set<const TZEBGridRowNode*> rows;
    for (int i = 0; i < source.RowNodes().GetCount(); ++i)
      if (source.RowNodes().GetItem(i)->IsRecordRow()) rows.insert(source.RowNodes().GetItem(i));
    return rows;
  };
  const auto first = recordRows();
  source.Bind(f.Ds, f.Setting);
  EXPECT_EQ(recordRows(), first);
  source.Release();
  EXPECT_EQ(source.RowNodes().GetCount(), 0);
  EXPECT_EQ(source.RowNodes().SpareCount(), 5);
}

TEST(DBGridRows, TotalVariablesBecomeAggregatesOverTheViewsRecords) {
  struct TCase {
    const char* Value;
    int TotalStyle;
    const char* Filter;
    const char* Expected;
  };
  const TCase cases[] = {
      {"=grid.sum(Qty)", 0, "", "sum(Master.Qty[ID in [1,2]])"},
      {"=grid.distinct(Name)", 0, "", "distinct(Master.Name[ID in [1,2]], False)"},
      {"=grid.count(Detail.Qty)", 0, "", "count(Detail.Qty[ID in [11,12,21]])"},
      {"=grid.max(Qty)", 1, "Qty > 150", "max(Master.Qty[Qty > 150])"},
      {"=grid.sum(Other.Qty)", 0, "", "sum(Other.Qty[ID in [1,2]])"},
  };
  for (const TCase& c : cases) {
    TTwoViewFixture f;
    if (*c.Filter) f.MasterProxy->GetView()->SetFilter(c.Filter);
    f.UseLayout(
        TTwoViewFixture::LayoutText({Band({}, {{"", c.Value}}, c.TotalStyle), Band({}, {})}));
    TZEBGridDataSource source;
    source.Bind(f.Ds, f.Setting);
    const TZEBGridRowNodes& rows = source.RowNodes();
    ASSERT_GT(rows.GetCount(), 0) << c.Value;
    const TZEBGridRowNode* last = rows.GetItem(rows.GetCount() - 1);
    ASSERT_EQ(last->Kind, TZEBGridRowKind::Total) << c.Value;
    const auto& macros = static_cast<const TZEBGridTotalRowNode*>(last)->Macros;
    ASSERT_EQ(macros.size(), 1u) << c.Value;
    EXPECT_EQ(macros[0].Col, 1);
    EXPECT_EQ(*macros[0].Expression, c.Expected) << c.Value;
  }
}

// Placed rows go in before their record row in one pass: rows of one position keep their
// order, positions given out of order are sorted first, one past the end lands last.
TEST(DBGridRows, PlacedRowsGoBeforeTheirRecordRowInOrder) {
  TZEBGridRowNodes rows(nullptr);
  zeb::TZEBRowNode platform(nullptr);
  for (int i = 0; i < 3; ++i) {
    platform.Index = i;
    rows.AcquireRecordNode(platform);
  }
  std::vector<TZEBGridRowNodes::TPlacedRow> placed;
  for (auto [position, name] :
       std::vector<std::pair<int, const char*>>{{2, "a"}, {0, "b"}, {2, "c"}, {3, "d"}, {0, "e"}}) {
    auto record = std::make_unique<TZEBHeaderRowRecord>(std::vector<std::string>{name});
    placed.push_back({position, TZEBGridRowNodes::MakeExpandRow(&rows, nullptr, std::move(record),
                                                                false, 0, 0, 0)});
  }
  rows.PlaceExpandRows(placed);
  std::string order;
  for (int i = 0; i < rows.GetCount(); ++i) {
    const TZEBGridRowNode* row = rows.GetItem(i);
    order +=
        row->IsRecordRow()
            ? std::to_string(static_cast<const TZEBGridRecordRowNode*>(row)->DataSourceRowIndex)
            : row->GetHeaderRecord()->GetField(0)->Text;
  }
  EXPECT_EQ(order, "be01ac2d");
  EXPECT_TRUE(placed.empty());
}

// Each row's parent is the nearest row above one tree level up, unless a row between stands
// at that level or higher, or that row is itself linked to nothing; rows from the end on are
// linked to nothing and end no sibling run.
TEST(DBGridRows, RowsLinkToTheirTreeParentsUpToTheEnd) {
  struct TCase {
    std::vector<int> TreeLevels;
    int End;
    const char* Expected;  // per row: its parent, "+" when a later sibling follows
  };
  const TCase cases[] = {
      {{0, 1, 2, 2, 1, 0, 1}, 7, "-1 0+ 1+ 1 0 -1 5"},
      {{0, 1, 2, 3, 1}, 5, "-1 0+ 1 2 0"},
      {{0, 2, 1, 2}, 4, "-1 -1 0 2"},  // a row two levels down is skipped, not a breaker
      {{1, 2, 0}, 3, "-1 -1 -1"},      // no top row above: nothing links
      {{0, 1, 1}, 2, "-1 0 -1"},       // the row past the end is no sibling
      {{0, 1, 0, 1}, 3, "-1 0 -1 -1"},
  };
  for (const TCase& c : cases) {
    TZEBGridRowNodes rows(nullptr);
    zeb::TZEBRowNode platform(nullptr);
    for (int level : c.TreeLevels) {
      platform.TreeLevel = level;
      platform.ParentIndex = 7;  // the platform's links are replaced
      platform.HasNextSibling = true;
      rows.AcquireRecordNode(platform);
    }
    rows.LinkByTreeLevel(c.End);
    std::string links;
    for (int i = 0; i < rows.GetCount(); ++i) {
      const TZEBGridRowNode* row = rows.GetItem(i);
      EXPECT_EQ(row->Index, i);
      if (!links.empty()) links += " ";
      links += std::to_string(row->ParentIndex) + (row->HasNextSibling ? "+" : "");
    }
    EXPECT_EQ(links, c.Expected) << c.Expected;
  }
}

TEST(DBGridRows, BandCountMismatchRaisesAndLeavesNoRows) {
  TTwoViewFixture f;
  f.UseLayout(TTwoViewFixture::LayoutText({Band({}, {})}));
  TZEBGridDataSource source;
  try {
    source.Bind(f.Ds, f.Setting);
    FAIL() << "no exception";
  } catch (const zeb::EZEBException& e) {
    EXPECT_STREQ(e.what(), "DataSource和GridSetting带区个数不同");
    EXPECT_EQ(e.ErrorNumber(), -1);
  }
  EXPECT_EQ(source.RowNodes().GetCount(), 0);
}

}  // namespace
}  // namespace grids::rowtest
