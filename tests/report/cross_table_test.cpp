/*
 * Checks how a template grows groups down and to the right when a page is built. Tests give tables
 * as field names and rows, which Source wraps in a data source, and template cells as TCrossCell.
 * BuildCross copies both into a data store and a TLURMetaData, builds, and flattens the single
 * page into joined row texts and a list of spans for comparison. Cell texts hold expressions with
 * bracketed filters and sort keys, and refer to other cells by names made with LURCellName. Broken
 * templates go straight to the builder, and a last test covers the cell names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/lur_engine.h"
#include "report/lur_expr.h"
#include "report/lur_mxt_data_source.h"
#include "report/lur_template.h"

namespace lur::test {
namespace {

// A table given as field names and rows; a field whose name starts with '#' holds numbers.
class TCrossRows : public TBaseData {
 public:
  TCrossRows(std::vector<std::string> fields, std::vector<std::vector<base::Variant>> rows)
      : TBaseData(nullptr, nullptr), FNames(std::move(fields)), FRows(std::move(rows)) {
    BuildFields();
  }
  int RowCount() const override { return static_cast<int>(FRows.size()); }
  void BuildFields() override {
    for (auto& name : FNames) {
      // The mark is cut off the name: "#QtyIndex" becomes the float field QtyIndex, while "Mat"
      // stays a text field.
      const bool number = name[0] == '#';
      const std::string field = number ? name.substr(1) : name;
      FFields.push_back(
          std::make_unique<TReportField>(field, number ? kLURTypeFloat : kLURTypeText, field));
    }
  }
  base::Variant GetCellValue(int row, int column) const override { return FRows[row][column]; }

 private:
  std::vector<std::string> FNames;
  std::vector<std::vector<base::Variant>> FRows;
};

struct TCrossTableData {
  std::vector<std::string> Fields;
  std::vector<std::vector<base::Variant>> Rows;
  std::shared_ptr<ILURDataSource> Source(const std::string& name) const {
    // Fields and Rows are copied into the new rows object, so the source does not depend on this
    // struct afterwards and can be made more than once.
    return std::make_shared<TLURMXTDataSource>(std::make_unique<TCrossRows>(Fields, Rows), name);
  }
};
using TCrossTables = std::vector<std::pair<std::string, TCrossTableData>>;

// Positions are zero-based and the column comes first, unlike the row-first texts in Spans.
// Parents, Display and Condition have no constructor parameter; a test sets them on a named cell,
// and a parent left at -1 is passed on as it is.
struct TCrossCell {
  TCrossCell(int col, int row, std::string text, int colSpan = 1, int rowSpan = 1,
             TLURExpandMode expand = TLURExpandMode::None)
      : Col(col),
        Row(row),
        Text(std::move(text)),
        ColSpan(colSpan),
        RowSpan(rowSpan),
        Expand(expand) {}
  int Col, Row;
  std::string Text;
  int ColSpan = 1, RowSpan = 1;
  TLURExpandMode Expand = TLURExpandMode::None;
  int RowParentCol = -1, RowParentRow = -1, ColParentCol = -1, ColParentRow = -1;
  std::string Display, Condition;
};

// Builds the template on one page and answers its rows as "|"-joined texts; spans are checked
// through Spans.
struct TCrossBuilt {
  std::vector<std::string> Rows;
  std::vector<std::string> Spans;  // "row,col:rowspan x colspan" of cells spanning more than one
};

TCrossBuilt BuildCross(const TCrossTables& tables, int rows, int cols,
                       const std::vector<TCrossCell>& cells) {
  auto engine = LUREngineUtils::GetEngine("");
  auto store = engine->CreateDataStore();
  for (auto& [name, table] : tables) store->Add(table.Source(name), name);
  auto meta = std::make_shared<TLURMetaData>();
  meta->SetSize(rows, cols);
  // Limits far above the test data keep the result on one page, which the page count check below
  // relies on.
  meta->PageSettings().MaxRowsPerPage = 1000;
  meta->PageSettings().MaxPageWidth = 1e6;
  for (auto& c : cells) {
    TLURDesignCell d;
    d.Col = c.Col;
    d.Row = c.Row;
    d.Text = c.Text;
    d.ColSpan = c.ColSpan;
    d.RowSpan = c.RowSpan;
    d.Expand = c.Expand;
    d.RowParentCol = c.RowParentCol;
    d.RowParentRow = c.RowParentRow;
    d.ColParentCol = c.ColParentCol;
    d.ColParentRow = c.ColParentRow;
    d.DisplayExpr = c.Display;
    d.Condition = c.Condition;
    meta->Cells().push_back(d);
  }
  auto builder = engine->CreatePageBuilder();
  builder->SetDataStore(store);
  builder->SetTemplate(meta);
  builder->SetParameters(engine->CreateParameters());
  auto pages = builder->CreatePageContainer();
  // EXPECT is used because ASSERT needs a function returning void; a wrong page count therefore
  // returns the empty result by hand instead.
  EXPECT_TRUE(builder->Build(*pages));
  TCrossBuilt built;
  EXPECT_EQ(pages->PageCount(), 1);
  if (pages->PageCount() != 1) return built;
  const auto& page = pages->Page(0);
  // Positions without a cell, among them those covered by a span, stay empty texts, so a caption
  // over two columns prints as "text|". The at() calls throw if a cell lies outside the page's
  // size.
  std::vector<std::vector<std::string>> grid(page.RowCount,
                                             std::vector<std::string>(page.ColCount));
  for (auto& cell : page.Cells) {
    grid.at(cell.Row).at(cell.Col) = cell.Text;
    if (cell.RowSpan > 1 || cell.ColSpan > 1)
      built.Spans.push_back(std::to_string(cell.Row) + "," + std::to_string(cell.Col) + ":" +
                            std::to_string(cell.RowSpan) + "x" + std::to_string(cell.ColSpan));
  }
  for (auto& row : grid) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) line += (c ? "|" : "") + row[c];
    built.Rows.push_back(line);
  }
  return built;
}

base::Variant N(double v) {
  return base::Variant(v);
}

// Quantities of walls by floor and material: the quantity codes run to the right in the order
// of their index, floors in the order of their index, not of their names.
TCrossTableData Walls() {
  // F2 stands first and TJ before MJ, so the order has to come from the index fields. F1 with C30
  // has TJ twice, 3 and 0.5, to make one sum of 3.5, and F1 with C25 has no MJ.
  return TCrossTableData{
      std::vector<std::string>{"Floor", "#FloorIndex", "Mat", "QtyCode", "#QtyIndex", "#QtyValue"},
      std::vector<std::vector<base::Variant>>{
          {"F2", N(2), "C30", "TJ", N(2), N(5)},
          {"F2", N(2), "C30", "MJ", N(1), N(1)},
          {"F1", N(1), "C30", "TJ", N(2), N(3)},
          {"F1", N(1), "C30", "MJ", N(1), N(2)},
          {"F1", N(1), "C25", "TJ", N(2), N(4)},
          {"F1", N(1), "C30", "TJ", N(2), N(0.5)},
      }};
}

TEST(CrossTable, GroupsDownAndQuantitiesToTheRightWithSubtotalsAndTotal) {
  // These are D5 and D6, the template cells for a material's value and a floor's subtotal; sums
  // over them add up the copies each cell grew into.
  const std::string value = LURCellName(3, 4), subtotal = LURCellName(3, 5);
  // The floor cell covers template rows 4 and 5, so each floor group holds its materials and one
  // subtotal. For TJ, F1 gives 4 + 3.5 = 7.5 and F2 gives 5; the total sums the subtotals, 12.5,
  // and so does not count the materials twice.
  auto built = BuildCross({{"W", Walls()}}, 7, 4,
                          {{1, 1, "分类条件", 2},
                           {3, 1, "工程量"},
                           {1, 3, "楼层"},
                           {2, 3, "材质"},
                           {3, 3, "=Group(W.QtyCode[|QtyIndex])", 1, 1, TLURExpandMode::Right},
                           {1, 4, "=Group(W.Floor[|FloorIndex])", 1, 2},
                           {2, 4, "=Group(W.Mat[|Mat])"},
                           {3, 4, "=FRound(Sum(W.QtyValue[|QtyIndex]), 4)"},
                           {2, 5, "小计"},
                           {3, 5, "=FRound(Sum(" + value + "[]), 4)"},
                           {1, 6, "总计", 2},
                           {3, 6, "=FRound(Sum(" + subtotal + "[]), 4)"}});
  // Row 0 and column 0 hold nothing and take no room; row 2 neither.
  const std::vector<std::string> want = {"分类条件||工程量|",  //
                                         "楼层|材质|MJ|TJ",    //
                                         "F1|C25|0|4",         // no MJ of C25 on F1: an empty sum
                                         "|C30|2|3.5",         //
                                         "|小计|2|7.5",        //
                                         "F2|C30|1|5",         //
                                         "|小计|1|5",          //
                                         "总计||3|12.5"};
  EXPECT_EQ(built.Rows, want);
  // The captions span the quantity columns and the terms; each floor spans its rows.
  EXPECT_EQ(built.Spans,
            (std::vector<std::string>{"0,0:1x2", "0,2:1x2", "2,0:3x1", "5,0:2x1", "7,0:1x2"}));
}

// Bill items, their norm items under each and a norm without bill left out by its condition.
TEST(CrossTable, ChildRowsReadAnotherSourceThroughTheirFilter) {
  const TCrossTableData bills{
      std::vector<std::string>{"#BQID", "#SortIndex", "Code", "Description"},
      std::vector<std::vector<base::Variant>>{{N(0), N(3), "B-1", "墙"},
                                              {N(1), N(-1), "B-2", "基础"},
                                              {N(2), N(3), base::Variant::Null(), "无编码"}}};
  const TCrossTableData norms{
      std::vector<std::string>{"#BQID", "Code"},
      std::vector<std::vector<base::Variant>>{{N(0), "N-1"},
                                              {N(1), "N-2"},
                                              {N(0), "N-3"},
                                              {N(-1), "N-4"},
                                              {N(1), base::Variant::Null()}}};
  TCrossCell bill{1, 1, "=BQ.Code[|SortIndex]"};
  // @Value is the cell's own value; a null one drops the row, as for the third bill.
  bill.Condition = "not IsNull(@Value)";
  TCrossCell norm{1, 2, "=Norm.Code[BQID = BQ.BQID]"};
  // The parent is the bill cell at column 1, row 1. Under it BQ.BQID in the filter is the current
  // bill's, so bill 0 gets N-1 and N-3.
  norm.RowParentCol = 1;
  norm.RowParentRow = 1;
  norm.Condition = "not IsNull(@Value)";
  // The two plain cells in column 2 have no parent set and still repeat with the row of their left
  // neighbour.
  auto built = BuildCross({{"BQ", bills}, {"Norm", norms}}, 3, 3,
                          {bill, {2, 1, "=BQ.Description"}, norm, {2, 2, "=Norm.BQID"}});
  // Bills by their sort index (ties in table order); the bill without code and the norm
  // without code are left out; N-4 belongs to no bill.
  EXPECT_EQ(built.Rows,
            (std::vector<std::string>{"B-2|基础", "N-2|1", "B-1|墙", "N-1|0", "N-3|0"}));
}

// Per element type its own quantity codes over the shared numbered columns, with the values
// shown empty where the type has no such quantity.
TEST(CrossTable, NumberedColumnsFilledPerRowGroupThroughColumnParents) {
  const TCrossTableData rows{std::vector<std::string>{"Type", "QtyCode", "#QtyIndex", "#QtyValue"},
                             std::vector<std::vector<base::Variant>>{{"墙", "TJ", N(1), N(3)},
                                                                     {"墙", "MJ", N(2), N(4)},
                                                                     {"墙", "TJ", N(1), N(2)},
                                                                     {"砌块", "SL", N(1), N(7)}}};
  // This is C2, the numbered cell that "=1 to 2" repeats to the right; in each copied column the
  // filters below read that column's number.
  const std::string c = LURCellName(2, 1);
  TCrossCell head{2, 2, "=Group(T.QtyCode[T.QtyIndex=" + c + "])", 1, 1, TLURExpandMode::Right};
  // The column parent ties the header to the number above it: for 墙, column 1 finds TJ and column
  // 2 finds MJ; for 砌块, column 2 finds nothing.
  head.ColParentCol = 2;
  head.ColParentRow = 1;
  TCrossCell value{2, 3, "=FRound(Sum(T.QtyValue[T.QtyIndex=" + c + "]), 4)"};
  value.ColParentCol = 2;
  value.ColParentRow = 1;
  // An empty sum would print 0, so the display looks at the header cell C3 of the same column
  // instead: under 砌块 it is null in column 2 and the value shows empty.
  value.Display = "IIF(IsNull(" + LURCellName(2, 2) + "), '', FloatToStr(@Value))";
  TCrossCell type{1, 2, "=Group(T.Type)", 1, 2};
  auto built = BuildCross(
      {{"T", rows}}, 4, 3,
      {{1, 1, "类型"}, {2, 1, "=1 to 2", 1, 1, TLURExpandMode::Right}, type, head, value});
  EXPECT_EQ(built.Rows,
            (std::vector<std::string>{"类型|1|2", "墙|TJ|MJ", "|5|4", "砌块|SL|", "|7|"}));
  EXPECT_EQ(built.Spans, (std::vector<std::string>{"1,0:2x1", "3,0:2x1"}));
}

TEST(CrossTable, BrokenCrossTemplatesAreRefused) {
  auto walls = Walls();
  struct TCase {
    const char* Name;
    std::vector<TCrossCell> Cells;
  };
  TCrossCell orphan{1, 1, "=Group(W.Mat)", 1, 1, TLURExpandMode::Right};
  // No template cell stands at column 0, row 0, so this parent refers to nothing.
  orphan.ColParentCol = 0;
  orphan.ColParentRow = 0;
  const std::vector<TCase> cases = {
      {"unknown source", {{1, 1, "=Group(X.Mat)"}}},
      {"unknown field", {{1, 1, "=W.Nothing[|Mat]"}}},
      {"column parent without cell", {orphan}},
      {"unclosed bracket", {{1, 1, "=W.Mat[|Mat"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto engine = LUREngineUtils::GetEngine("");
    auto store = engine->CreateDataStore();
    store->Add(walls.Source("W"), "W");
    auto meta = std::make_shared<TLURMetaData>();
    meta->SetSize(3, 3);
    // Copies just the properties these cases use; a case with spans, row parents, a display or a
    // condition needs them added here.
    for (auto& cell : c.Cells) {
      TLURDesignCell d;
      d.Col = cell.Col;
      d.Row = cell.Row;
      d.Text = cell.Text;
      d.Expand = cell.Expand;
      d.ColParentCol = cell.ColParentCol;
      d.ColParentRow = cell.ColParentRow;
      meta->Cells().push_back(d);
    }
    auto builder = engine->CreatePageBuilder();
    builder->SetDataStore(store);
    builder->SetTemplate(meta);
    auto pages = builder->CreatePageContainer();
    // The error has to come from Build; a throw from an earlier call would fail the test.
    EXPECT_THROW(builder->Build(*pages), ELUREngine);
  }
}

TEST(CrossTable, CellNamesRoundTrip) {
  // The row number is the index plus one, and after Z the letters go on with AA: column 26, row 0
  // is AA1.
  const std::vector<std::tuple<int, int, std::string>> cases = {
      {0, 0, "A1"}, {3, 4, "D5"}, {25, 9, "Z10"}, {26, 0, "AA1"}, {27, 99, "AB100"}};
  for (const auto& [col, row, name] : cases) {
    EXPECT_EQ(LURCellName(col, row), name);
    int c = -1, r = -1;
    EXPECT_TRUE(LURParseCellName(name, &c, &r));
    EXPECT_EQ(c, col);
    EXPECT_EQ(r, row);
  }
  // A name needs capital letters and then a row number from 1, so a field name such as QtyIndex is
  // not taken for a cell.
  for (const char* bad : {"A", "1", "A0", "a1", "A1B", "QtyIndex"})
    EXPECT_FALSE(LURParseCellName(bad, nullptr, nullptr)) << bad;
}

}  // namespace
}  // namespace lur::test
