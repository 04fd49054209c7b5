/*
 * Checks how templates and data rows become pages: grouping, totals, page breaks, row heights,
 * column strips and parameters. A small in-memory source goes into a data store, a template text
 * is loaded into meta data, and the page builder joins the two in a page container. The name a
 * source has in the store must match the template's dataSource. Grids turns pages into plain text
 * rows so that a whole layout can be compared at once, while boxes, styles and values are checked
 * on single cells. Templates that break the rules are expected to raise ELUREngine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "base/file_utils.h"
#include "report/lur_engine.h"
#include "report/lur_mxt_data_source.h"
#include "report/lur_page_builder.h"
#include "report/lur_template.h"

namespace lur::test {
namespace {

// Five parts on two floors, sorted by floor and kind.
class TParts : public TBaseData {
 public:
  // Inside this constructor the virtual call reaches this class's own BuildFields, so the fields
  // exist as soon as the object does.
  TParts() : TBaseData(nullptr, nullptr) { BuildFields(); }
  int RowCount() const override { return static_cast<int>(std::size(kRows)); }
  void BuildFields() override {
    // The order of the fields is the column number that GetCellValue receives: 0 Floor, 1 Kind, 2
    // Name, 3 Qty. Moving a field means changing GetCellValue as well.
    FFields.push_back(std::make_unique<TReportField>("Floor", kLURTypeText, "楼层"));
    FFields.push_back(std::make_unique<TReportField>("Kind", kLURTypeText, "类别"));
    FFields.push_back(std::make_unique<TReportField>("Name", kLURTypeText, "名称"));
    FFields.push_back(std::make_unique<TReportField>("Qty", kLURTypeFloat, "数量"));
  }
  base::Variant GetCellValue(int row, int column) const override {
    auto& r = kRows[row];
    if (column == 3) return base::Variant(r.Qty);
    return base::Variant(column == 0 ? r.Floor : column == 1 ? r.Kind : r.Name);
  }

 private:
  struct TRow {
    const char *Floor, *Kind, *Name;
    double Qty;
  };
  // The quantities add up to 8 on F1 (1.5 + 2.5 + 4) and 13 on F2 (3 + 10), 21 in all, and the
  // expected totals in the tests rest on these sums.
  static constexpr TRow kRows[] = {{"F1", "柱", "KZ1", 1.5},
                                   {"F1", "柱", "KZ2", 2.5},
                                   {"F1", "梁", "L1", 4},
                                   {"F2", "梁", "L2", 3},
                                   {"F2", "板", "B1", 10}};
};

// A floor head row, kind and part rows, kind subtotals, floor totals and a grand total.
std::string Template(int fitPages, double width, int rowsPerPage, bool breakPerFloor) {
  // The delimiter X is needed because the template itself contains a bracket followed by a quote,
  // as after Sum(Qty), which would end a plain raw string. rowParent gives the row and column of
  // the expanding cell that a cell repeats with: row 4 belongs to the kind at 3,1 and row 5 to the
  // floor at 2,0. Row 6 has no parent, so it comes once and sums over all five records.
  return R"X(<LURReport version="1" dataSource="Parts">
  <Page rowsPerPage=")X" +
         std::to_string(rowsPerPage) + R"X(" width=")X" + std::to_string(width) + R"X("/>
  <Properties><Property index="18" value=")X" +
         std::to_string(fitPages) + R"X("/></Properties>
  <Matrix rows="7" cols="4">
    <Column index="0" width="20"/><Column index="1" width="20"/>
    <Column index="2" width="30"/><Column index="3" width="30"/>
    <Cell row="0" col="0" text="构件汇总" colSpan="4" align="center" bold="1"/>
    <Cell row="1" col="1" text="类别"/><Cell row="1" col="2" text="名称"/>
    <Cell row="1" col="3" text="数量" borders="15"/>
    <Cell row="2" col="0" text="=Floor" expand="group" colSpan="4" display="'楼层: ' + Floor"
          pageBreakAfter=")X" +
         (breakPerFloor ? "1" : "0") + R"X("/>
    <Cell row="3" col="1" text="=Kind" expand="group" rowParent="2,0"/>
    <Cell row="3" col="2" text="=Parts.Name" expand="list" rowParent="3,1"/>
    <Cell row="3" col="3" text="=Qty" rowParent="3,2" align="right" color="255"><Format index="0" value="0.00"/></Cell>
    <Cell row="4" col="1" text="小计" rowParent="3,1"/>
    <Cell row="4" col="3" text="=Sum(Qty)" rowParent="3,1"><Format index="0" value="0.00"/></Cell>
    <Cell row="5" col="0" text="=Floor + ' 合计'" rowParent="2,0"/>
    <Cell row="5" col="3" text="=Sum(Qty)" rowParent="2,0"/>
    <Cell row="6" col="0" text="总计"/>
    <Cell row="6" col="3" text="=IIF(Count() = 5, Sum(Qty), 'wrong count')"/>
  </Matrix>
</LURReport>)X";
}

// Each page as rows of "|"-joined cell texts.
std::vector<std::vector<std::string>> Grids(const ILURPageContainer& pages) {
  std::vector<std::vector<std::string>> out;
  for (int p = 0; p < pages.PageCount(); ++p) {
    auto& page = pages.Page(p);
    // The grid has the size the page states, and at() throws for a cell outside it. A spanning
    // cell fills only its first place, so the title over four columns reads as its text followed
    // by three bars.
    std::vector<std::vector<std::string>> grid(page.RowCount,
                                               std::vector<std::string>(page.ColCount));
    for (auto& cell : page.Cells) grid.at(cell.Row).at(cell.Col) = cell.Text;
    std::vector<std::string> rows;
    for (auto& row : grid) {
      std::string line;
      for (std::size_t c = 0; c < row.size(); ++c) line += (c ? "|" : "") + row[c];
      rows.push_back(line);
    }
    out.push_back(rows);
  }
  return out;
}

struct TBuilt {
  std::shared_ptr<ILURPageContainer> Pages;
  std::vector<std::string> Progress;
};

TBuilt Build(const std::string& templateText) {
  auto engine = LUREngineUtils::GetEngine("");
  auto store = engine->CreateDataStore();
  store->Add(std::make_shared<TLURMXTDataSource>(std::make_unique<TParts>(), "Parts"), "Parts");
  auto meta = engine->CreateMetaData();
  meta->LoadFromString(templateText, "parts.lur");
  auto builder = engine->CreatePageBuilder();
  builder->SetDataStore(store);
  builder->SetTemplate(meta);
  builder->SetParameters(engine->CreateParameters());
  TBuilt built;
  builder->SetProgressHandler([&](const std::string& text, bool finished) {
    // The finishing call is recorded as "done" whatever its text, which gives the list a fixed
    // last entry to compare.
    built.Progress.push_back(finished ? "done" : text);
  });
  built.Pages = builder->CreatePageContainer();
  // EXPECT is used because an ASSERT cannot return from a function that has a result. Exceptions
  // from loading or building pass through to the calling test.
  EXPECT_TRUE(builder->Build(*built.Pages));
  return built;
}

TEST(PageBuilder, GroupHeadsSubtotalsAndABreakPerFloor) {
  auto built = Build(Template(1, 200, 50, true));
  // The break after a floor does not follow the last one, so the grand total shares the page with
  // F2. The kind 柱 stands only in the first of its two rows. Subtotals show 4.00 because of their
  // format, while floor totals have none and show 8.
  std::vector<std::vector<std::string>> want = {
      {"构件汇总|||", "|类别|名称|数量", "楼层: F1|||", "|柱|KZ1|1.50", "||KZ2|2.50", "|小计||4.00",
       "|梁|L1|4.00", "|小计||4.00", "F1 合计|||8"},
      {"楼层: F2|||", "|梁|L2|3.00", "|小计||3.00", "|板|B1|10.00", "|小计||10.00", "F2 合计|||13",
       "总计|||21"}};
  EXPECT_EQ(Grids(*built.Pages), want);
  EXPECT_EQ(built.Progress,
            (std::vector<std::string>{"正在生成第 1 页", "正在生成第 2 页", "done"}));

  auto& first = built.Pages->Page(0);
  auto& title = first.Cells.front();
  EXPECT_EQ(title.ColSpan, 4);
  EXPECT_DOUBLE_EQ(first.Box(title).Width, 100);
  EXPECT_EQ(first.StyleOf(title).Align, TLURAlign::Center);
  EXPECT_TRUE(first.StyleOf(title).Bold);
  // Cells are stored row by row without the empty places: title 0, heads 1 to 3, floor 4, kind 5,
  // name 6, quantity 7.
  auto& qty = first.Cells[7];  // the first part's quantity
  EXPECT_EQ(qty.Text, "1.50");
  // Left is the sum of the column widths before it, 20 + 20 + 30, and the top lies below three
  // standard rows.
  EXPECT_DOUBLE_EQ(first.Box(qty).Left, 70);
  EXPECT_DOUBLE_EQ(first.Box(qty).Top, 3 * kLURRowHeight);
  EXPECT_EQ(first.StyleOf(qty).Color, 255u);
  EXPECT_EQ(first.StyleOf(qty).Align, TLURAlign::Right);
}

TEST(PageBuilder, RowLimitBreaksPages) {
  // Without floor breaks the report has 16 rows, which the limit splits into 6, 6 and 4. The first
  // page ends with the subtotal of 柱; the third holds B1, its subtotal, the total of F2 and the
  // grand total.
  auto built = Build(Template(1, 200, 6, false));
  auto grids = Grids(*built.Pages);
  ASSERT_EQ(grids.size(), 3u);
  EXPECT_EQ(grids[0].size(), 6u);
  EXPECT_EQ(grids[1].front(), "|梁|L1|4.00");
  EXPECT_EQ(grids[2].back(), "总计|||21");
}

TEST(PageBuilder, TextHeightsCountWrappedLines) {
  // Nine points are 9 * 25.4 / 72 = 3.175 mm, and the line spacing of 1.45 makes that 4.60375.
  const double line = 1.45 * 9 * 25.4 / 72;  // one line of a 9 point text
  struct TCase {
    std::string Text;
    double Width;
    int Lines;
  };
  // An empty text still counts as one line, and a carriage return with its line feed as one break.
  // Thirty x in four lines means that eight or nine fit on a line.
  const TCase cases[] = {
      {"", 30, 1},
      {"矩形柱", 30, 1},
      {"矩形柱\r\n  C30", 30, 2},
      {"a\n\nb", 30, 3},
      {"一二三四五六七八九十", 20, 2},  // five CJK characters to a line
      {"一二三四五六七八九十", 40, 1},
      {"alpha beta gamma delta", 20, 4},  // words are not split
      {std::string(30, 'x'), 20, 4},      // unless wider than the cell
  };
  // The maximum keeps a text that needs less than a standard row at kLURRowHeight. The padding is
  // added once to a text, not once to a line.
  for (const TCase& c : cases)
    EXPECT_DOUBLE_EQ(LURTextHeight(c.Text, c.Width, 9),
                     std::max(kLURRowHeight, c.Lines * line + kLURCellPadding))
        << c.Text << " in " << c.Width;
}

TEST(PageBuilder, RowsGrowToTheirTextsAndNumbersKeepTheirValue) {
  // The display expression gives KZ2 alone a text too long for its column of width 20, so just one
  // of the five rows grows.
  auto built = Build(R"X(<LURReport version="1" dataSource="Parts">
  <Page rowsPerPage="4" width="200"/>
  <Matrix rows="1" cols="3">
    <Column index="0" width="20"/><Column index="1" width="30"/><Column index="2" width="30"/>
    <Cell row="0" col="0" text="=Parts.Name" expand="list"
          display="IIF(Name = 'KZ2', '一二三四五六七八九十', Name)"/>
    <Cell row="0" col="1" text="=Qty / 3" rowParent="0,0"><Format index="0" value="0.00"/></Cell>
    <Cell row="0" col="2" text="=Kind" rowParent="0,0"/>
  </Matrix>
</LURReport>)X");
  const ILURPageContainer& pages = *built.Pages;
  // Four standard rows to a page: the tall second row leaves room for one more row only.
  ASSERT_EQ(pages.PageCount(), 2);
  // KZ1, the tall KZ2 and L1 are on the first page, L2 and B1 on the second. The limit works as a
  // height of four standard rows, not as a count of rows.
  EXPECT_EQ(pages.Page(0).RowCount, 3);
  EXPECT_EQ(pages.Page(1).RowCount, 2);
  const double tall = LURTextHeight("一二三四五六七八九十", 20, 9);
  EXPECT_GT(tall, kLURRowHeight);
  std::map<std::pair<int, int>, TLURPageCell> cells;
  for (const TLURPageCell& cell : pages.Page(0).Cells) cells[{cell.Row, cell.Col}] = cell;
  // The map adds an empty cell for a place that has none, so a missing cell shows up as wrong
  // values below and not as an exception.
  const auto at = [&](int row, int col) { return cells[std::pair(row, col)]; };
  const auto box = [&](int row, int col) { return pages.Page(0).Box(at(row, col)); };
  // The three cells of row 1 share the height of the wrapped one, though two of them hold a single
  // line, and row 2 starts below that height.
  for (int col = 0; col < 3; ++col) {
    EXPECT_DOUBLE_EQ(box(1, col).Top, kLURRowHeight);
    EXPECT_DOUBLE_EQ(box(1, col).Height, tall);
    EXPECT_DOUBLE_EQ(box(2, col).Top, kLURRowHeight + tall);
  }
  EXPECT_DOUBLE_EQ(pages.Page(0).Height, 2 * kLURRowHeight + tall);
  // The shown text is rounded; the value behind it is not.
  const TLURPageCell qty = at(1, 1);
  EXPECT_EQ(qty.Text, "0.83");
  EXPECT_EQ(qty.Value, TLURCellValue::Number);
  EXPECT_DOUBLE_EQ(qty.Number, 2.5 / 3);
  // The two decimals come from the format 0.00, so the number can be shown the same way again
  // without reading its text.
  EXPECT_EQ(qty.Decimals, 2);
  EXPECT_EQ(at(1, 2).Value, TLURCellValue::Text);
  // A cell with a display expression is marked Shown, since the text on the page is not the value
  // of the cell's own expression.
  EXPECT_EQ(at(1, 0).Value, TLURCellValue::Shown);
}

TEST(PageBuilder, ColumnsFittedToTheFitToPagesCount) {
  // 100 units of columns on pages 60 wide: two pages across, or scaled onto one.
  auto two = Build(Template(2, 60, 50, true));
  // Two floors times two strips. Columns are not split: 20 + 20 fit into 60, but the next 30 would
  // make 70, so the first strip ends there and the last two columns fill the second with 30 + 30.
  ASSERT_EQ(two.Pages->PageCount(), 4);
  std::vector<std::vector<std::string>> want = {
      {"构件汇总|", "|类别", "楼层: F1|", "|柱", "|", "|小计", "|梁", "|小计", "F1 合计|"},
      {"|", "名称|数量", "|", "KZ1|1.50", "KZ2|2.50", "|4.00", "L1|4.00", "|4.00", "|8"}};
  auto grids = Grids(*two.Pages);
  EXPECT_EQ(grids[0], want[0]);
  EXPECT_EQ(grids[1], want[1]);
  // Pages run across before they run down: page 1 is the second strip of F1, and page 2 is the
  // first strip of F2.
  EXPECT_EQ(two.Pages->Page(1).PageCol, 1);
  EXPECT_EQ(two.Pages->Page(2).PageRow, 1);
  EXPECT_DOUBLE_EQ(two.Pages->Page(1).Width, 60);
  EXPECT_EQ(two.Pages->Page(0).Cells.front().ColSpan, 2);  // the title is clipped to its strip

  auto one = Build(Template(1, 60, 50, true));
  ASSERT_EQ(one.Pages->PageCount(), 2);
  // The 100 units of columns are scaled by 0.6 to fit the page, and the row checked below still
  // has its four columns.
  EXPECT_DOUBLE_EQ(one.Pages->Page(0).Width, 60);
  EXPECT_EQ(Grids(*one.Pages)[0][3], "|柱|KZ1|1.50");
}

TEST(PageBuilder, BrokenTemplatesAreRefusedNamingTheFile) {
  std::string good = Template(1, 200, 50, false);
  struct {
    std::string From, To;
  } breaks[] = {{"<Matrix", "<Matrx"},
                {"rowParent=\"3,1\"", "rowParent=\"0,0\""},  // not an expanding cell
                {"colSpan=\"4\" align", "colSpan=\"9\" align"},
                {"</LURReport>", ""},
                {"row=\"6\" col=\"0\"", "row=\"6\" col=\"3\""}};  // two cells at one place
  for (auto& b : breaks) {
    auto text = good;
    // Replaces the first place where From is found. If the template no longer had that text,
    // replace would throw out_of_range and fail the test, instead of an unbroken template being
    // loaded unnoticed.
    text.replace(text.find(b.From), b.From.size(), b.To);
    TLURMetaData meta;
    try {
      meta.LoadFromString(text, "/x/bad.lur");
      ADD_FAILURE() << "accepted: " << b.To;
    } catch (const ELUREngine& e) {
      // The text comes from memory, so the path passed to LoadFromString serves as a name for it,
      // and the message has to repeat that name.
      EXPECT_NE(std::string(e.what()).find("/x/bad.lur"), std::string::npos) << e.what();
    }
  }
  TLURMetaData meta;
  EXPECT_THROW(meta.LoadFromFile("/nonexistent/none.lur"), ELUREngine);
}

TEST(PageBuilder, TemplateRoundTripsThroughItsFile) {
  TLURMetaData meta;
  meta.LoadFromString(Template(2, 60, 50, true), "a.lur");
  auto path = base::GetTempPath() + "/report_roundtrip.lur";
  {
    // The inner block closes the stream, so the file is complete before LoadFromFile reads it.
    std::ofstream out(path);
    out << meta.SaveToXml();
  }
  TLURMetaData again;
  again.LoadFromFile(path);
  std::remove(path.c_str());
  // Equal texts alone would not reveal something that saving drops both times. The next two checks
  // therefore look at the loaded object itself.
  EXPECT_EQ(again.SaveToXml(), meta.SaveToXml());
  EXPECT_EQ(LURFitPageQty(again), 2);
  EXPECT_EQ(again.Cells().size(), meta.Cells().size());
}

}  // namespace
}  // namespace lur::test

namespace lur::test {
namespace {

TEST(PageBuilder, RowsOutsideTheirExpansionBlockAreRefused) {
  // The kind subtotal moves below the floor foot and the grand total: the kind's rows no
  // longer form one block.
  auto text = Template(1, 200, 50, false);
  auto swap = [&](const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
  };
  // Rows 4 and 6 trade places by way of the mark #. Renaming row 4 to 6 directly would leave two
  // rows with the same number, and the later steps could pick the wrong one.
  swap(R"(row="4" col="1")", R"(row="#" col="1")");
  swap(R"(row="4" col="3")", R"(row="#" col="3")");
  swap(R"(row="6" col="0")", R"(row="4" col="0")");
  swap(R"(row="6" col="3")", R"(row="4" col="3")");
  swap(R"(row="#" col="1")", R"(row="6" col="1")");
  swap(R"(row="#" col="3")", R"(row="6" col="3")");
  try {
    // Build both loads the template and builds the pages, so the refusal may come from either
    // step.
    Build(text);
    ADD_FAILURE() << "built";
  } catch (const ELUREngine& e) {
    EXPECT_NE(std::string(e.what()).find("第 5 行"), std::string::npos) << e.what();
  }
}

TEST(PageBuilder, CellsSpanningRowsAreCutAtThePageFoot) {
  struct {
    int RowsPerPage;
    int Pages, Span;
  } cases[] = {{50, 1, 3}, {2, 2, 2}, {1, 3, 1}};
  // The span is cut to the rows that the first page holds: with room for 50 rows A spans its 3,
  // with room for 2 it spans 2, and with room for 1 only its own. The cells hold plain texts and
  // do not expand, so the three rows come once although the source has five records.
  for (const auto& c : cases) {
    auto built = Build(R"X(<LURReport version="1" dataSource="Parts">
  <Page rowsPerPage=")X" +
                       std::to_string(c.RowsPerPage) +
                       R"X(" width="200"/>
  <Matrix rows="3" cols="2">
    <Column index="0" width="20"/><Column index="1" width="30"/>
    <Cell row="0" col="0" text="A" rowSpan="3" borders="15"/>
    <Cell row="0" col="1" text="x"/><Cell row="1" col="1" text="y"/>
    <Cell row="2" col="1" text="z"/>
  </Matrix>
</LURReport>)X");
    ASSERT_EQ(built.Pages->PageCount(), c.Pages) << c.RowsPerPage;
    const TLURPage& page = built.Pages->Page(0);
    const TLURPageCell& tall = page.Cells.front();
    EXPECT_EQ(tall.Text, "A");
    EXPECT_EQ(tall.RowSpan, c.Span) << c.RowsPerPage;
    const TLURCellBox box = page.Box(tall);
    EXPECT_DOUBLE_EQ(box.Height, c.Span * kLURRowHeight) << c.RowsPerPage;
    EXPECT_DOUBLE_EQ(box.Width, 20);
    EXPECT_EQ(page.StyleOf(tall).Borders, 15);
    // The last cell on the page has no borders attribute and gets 0; it does not take over the
    // borders of A.
    EXPECT_EQ(page.StyleOf(page.Cells.back()).Borders, 0);
  }
}

// Rows given as values, in the order a source might hand them out (not sorted by group).
class TValueRows : public TBaseData {
 public:
  // The rows are taken by value, so a caller can make several sources from one list and still keep
  // the list whole.
  explicit TValueRows(std::vector<std::vector<base::Variant>> rows)
      : TBaseData(nullptr, nullptr), FRows(std::move(rows)) {
    BuildFields();
  }
  int RowCount() const override { return static_cast<int>(FRows.size()); }
  void BuildFields() override {
    FFields.push_back(std::make_unique<TReportField>("Floor", kLURTypeText, ""));
    FFields.push_back(std::make_unique<TReportField>("Kind", kLURTypeText, ""));
    FFields.push_back(std::make_unique<TReportField>("Qty", kLURTypeFloat, ""));
  }
  // The value keeps its own type whatever the field declares, so a Floor can be text, the number 1
  // or null. The grouping test relies on this.
  base::Variant GetCellValue(int row, int column) const override { return FRows[row][column]; }

 private:
  std::vector<std::vector<base::Variant>> FRows;
};

TEST(PageBuilder, GroupsComeInTheOrderTheirValuesFirstAppearWithinTheirParent) {
  // Groups follow the first record of each value among the records of their parent; values
  // that show the same text (1, "1" and 1.0) are one group; a grouping expression groups by
  // what it computes.
  using V = base::Variant;
  // F2 comes first because record 0 has it, not by sorting. Within F2, 梁 gathers records 0 and 4
  // for a sum of 1 + 5 = 6, ahead of 板 with 3. The null record forms a group of its own that shows
  // an empty text.
  const std::vector<std::vector<V>> rows = {
      {V("F2"), V("梁"), V(1.0)}, {V("F1"), V("柱"), V(2.0)}, {V("F2"), V("板"), V(3.0)},
      {V("F1"), V("梁"), V(4.0)}, {V("F2"), V("梁"), V(5.0)}, {V("F1"), V("柱"), V(6.0)},
      {V(1), V("1"), V(7.0)},     {V("1"), V(1.0), V(8.0)},   {V::Null(), V::Null(), V(9.0)}};
  // In the second case F2梁 appears twice, under small with 1 and under big with 5, because inner
  // groups are formed anew within each outer one. Joining the floor 1 with the kind 1 gives the
  // text 11, and both such records land in one group with the sum 7 + 8 = 15.
  struct {
    std::string Outer, Inner;
    std::vector<std::string> Want;
  } cases[] = {
      {"Floor",
       "Kind",
       {"F2||", "|梁|1", "||5", "|6|", "|板|3", "|3|", "F1||", "|柱|2", "||6", "|8|", "|梁|4",
        "|4|", "1||", "|1|7", "||8", "|15|", "||", "||9", "|9|"}},
      {"IIF(Qty > 4, 'big', 'small')",
       "Floor + Kind",
       {"small||", "|F2梁|1", "|1|", "|F1柱|2", "|2|", "|F2板|3", "|3|", "|F1梁|4", "|4|", "big||",
        "|F2梁|5", "|5|", "|F1柱|6", "|6|", "|11|7", "||8", "|15|", "||9", "|9|"}},
  };
  for (const auto& c : cases) {
    auto engine = LUREngineUtils::GetEngine("");
    auto store = engine->CreateDataStore();
    // Makes a fresh source from a copy of the rows for each case, as the store takes the source
    // over.
    store->Add(std::make_shared<TLURMXTDataSource>(std::make_unique<TValueRows>(rows), "Rows"),
               "Rows");
    std::string text = R"X(<LURReport version="1" dataSource="Rows">
  <Matrix rows="3" cols="3">
    <Cell row="0" col="0" text="=OUTER" expand="group"/>
    <Cell row="1" col="1" text="=INNER" expand="group" rowParent="0,0"/>
    <Cell row="1" col="2" text="=Qty" expand="list" rowParent="1,1"/>
    <Cell row="2" col="1" text="=Sum(Qty)" rowParent="1,1"/>
  </Matrix>
</LURReport>)X";
    text.replace(text.find("OUTER"), 5, c.Outer);
    text.replace(text.find("INNER"), 5, c.Inner);
    auto meta = engine->CreateMetaData();
    meta->LoadFromString(text, "rows.lur");
    auto builder = engine->CreatePageBuilder();
    builder->SetDataStore(store);
    // No parameters are set after this, unlike in Build: the template uses none, and the report
    // has to build without them.
    builder->SetTemplate(meta);
    auto pages = builder->CreatePageContainer();
    builder->Build(*pages);
    // The template has no Page element, and the whole report is expected on the first page. Rows
    // moved to a second page would be missing here and fail the comparison.
    EXPECT_EQ(Grids(*pages).at(0), c.Want) << c.Outer;
  }
}

}  // namespace
}  // namespace lur::test

namespace lur::test {
namespace {

// A report's parameters choose its columns and the records a list expands: the wide layout
// shows the quantity, the narrow one twice it in a column of its own; the list keeps the
// parts of the asked kind. The title spanning every column loses the left-out one.
TEST(PageBuilder, ParametersLeaveOutColumnsAndFilterTheListedRecords) {
  // The two column conditions are opposites, so three of the four columns remain in either layout.
  // The filter belongs to the list cell, and the cells with rowParent 2,0 follow the records it
  // lets through.
  const std::string text = R"X(<LURReport version="1" dataSource="Parts">
  <Matrix rows="3" cols="4">
    <Column index="0" width="20"/><Column index="1" width="20"/>
    <Column index="2" width="30" condition="=@Wide"/>
    <Column index="3" width="40" condition="=not @Wide"/>
    <Cell row="0" col="0" text="=@Kind" colSpan="4"/>
    <Cell row="1" col="0" text="名称"/><Cell row="1" col="1" text="楼层"/>
    <Cell row="1" col="2" text="数量"/><Cell row="1" col="3" text="双倍"/>
    <Cell row="2" col="0" text="=Name" expand="list" filter="Kind = @Kind"/>
    <Cell row="2" col="1" text="=Floor" rowParent="2,0"/>
    <Cell row="2" col="2" text="=Qty" rowParent="2,0"/>
    <Cell row="2" col="3" text="=Qty * 2" rowParent="2,0"/>
  </Matrix>
</LURReport>)X";
  struct TCase {
    bool Wide;
    const char* Kind;
    std::vector<std::string> Rows;
    // Width of the column that remains at the end. With the two columns of 20 before it, the page
    // is 70 wide in the wide layout and 80 in the narrow one.
    double LastWidth;
  };
  // The parts have no kind 墙, so in the last case the list row disappears while title and heads
  // stay.
  const TCase cases[] = {
      {true, "梁", {"梁||", "名称|楼层|数量", "L1|F1|4", "L2|F2|3"}, 30},
      {false, "梁", {"梁||", "名称|楼层|双倍", "L1|F1|8", "L2|F2|6"}, 40},
      {true, "柱", {"柱||", "名称|楼层|数量", "KZ1|F1|1.5", "KZ2|F1|2.5"}, 30},
      {true, "墙", {"墙||", "名称|楼层|数量"}, 30},
  };
  auto engine = LUREngineUtils::GetEngine("");
  for (const TCase& c : cases) {
    // The same checks run for four cases, so the trace tells which one failed.
    SCOPED_TRACE(std::string(c.Kind) + (c.Wide ? " wide" : " narrow"));
    auto store = engine->CreateDataStore();
    store->Add(std::make_shared<TLURMXTDataSource>(std::make_unique<TParts>(), "Parts"), "Parts");
    auto meta = engine->CreateMetaData();
    meta->LoadFromString(text, "parts.lur");
    auto params = engine->CreateParameters();
    // The names carry no @ here; the template puts it in front when it refers to a parameter.
    params->Add("Wide", kLURTypeBoolean).SetAsBoolean(c.Wide);
    params->Add("Kind", kLURTypeText).SetAsString(c.Kind);
    auto builder = engine->CreatePageBuilder();
    builder->SetDataStore(store);
    builder->SetTemplate(meta);
    builder->SetParameters(params);
    auto pages = builder->CreatePageContainer();
    ASSERT_TRUE(builder->Build(*pages));
    ASSERT_EQ(pages->PageCount(), 1);
    EXPECT_EQ(Grids(*pages)[0], c.Rows);
    const TLURPage& page = pages->Page(0);
    EXPECT_EQ(page.ColCount, 3);
    EXPECT_DOUBLE_EQ(page.Width, 40 + c.LastWidth);
    // The template itself keeps all its columns for the next showing.
    EXPECT_EQ(meta->ColCount(), 4);
  }
  // Both attributes survive a save.
  TLURMetaData meta, again;
  meta.LoadFromString(text, "a.lur");
  again.LoadFromString(meta.SaveToXml(), "b.lur");
  // The index counts the template's own columns, before any is left out. The condition is kept
  // with its leading equals sign, while the filter below is written without one.
  EXPECT_EQ(again.ColConditions()[2], "=@Wide");
  const auto list =
      std::find_if(again.Cells().begin(), again.Cells().end(),
                   [](const TLURDesignCell& cell) { return cell.Row == 2 && cell.Col == 0; });
  // Stops the test before the iterator is used if the list cell was lost in the save.
  ASSERT_NE(list, again.Cells().end());
  EXPECT_EQ(list->Filter, "Kind = @Kind");
}

}  // namespace
}  // namespace lur::test
