#include "report/grid_excel_export.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <map>

#include "base/dialogs.h"
#include "base/test_temp_folder.h"
#include "base/zip_file.h"
#include "report/grid_fakes.h"

namespace report {
namespace {

namespace xl = ORVAPQExportGridToExcel;
using grids::TCellAttrInfo;

class GridExcelExport : public ::testing::Test {
 protected:
  void SetUp() override { base::SetDialogService(Dialogs); }
  void TearDown() override { base::SetDialogService(nullptr); }
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>(base::kMrYes);
  TTestTempFolder Folder;
};

TEST_F(GridExcelExport, CellTextsBecomeTypedCells) {
  struct TCase {
    std::uint8_t Kind;
    std::string Text;
    TXlsCellKind Expected;
    std::string Value;  // text, or the number written with %g
    std::string NumFormat = "";
  };
  const TCase cases[] = {
      {0, "0", TXlsCellKind::Integer, "0"},
      {2, "007", TXlsCellKind::Text, "007"},
      {0, "-12", TXlsCellKind::Integer, "-12"},
      {2, "0.5", TXlsCellKind::Float, "0.5"},
      {0, "01.5", TXlsCellKind::Text, "01.5"},
      {0, "abc", TXlsCellKind::Text, "abc"},
      {2, "12.25", TXlsCellKind::Float, "12.25"},
      {3, "12", TXlsCellKind::Text, "12"},
      {1, "T", TXlsCellKind::Text, "是"},
      {1, "True", TXlsCellKind::Text, "否"},
      {4, "x", TXlsCellKind::Rich, ""},
      {9, "7", TXlsCellKind::Text, "7"},
      // Percentages are numbers shown with the text's decimals.
      {2, "-2.4755%", TXlsCellKind::Float, "-0.024755", "0.0000%"},
      {0, "5%", TXlsCellKind::Float, "0.05", "0%"},
      {2, "0.5%", TXlsCellKind::Float, "0.005", "0.0%"},
      {2, "abc%", TXlsCellKind::Text, "abc%"},
      {2, "%", TXlsCellKind::Text, "%"},
      {2, "05%", TXlsCellKind::Text, "05%"},
      {3, "12%", TXlsCellKind::Text, "12%"},
  };
  for (const TCase& c : cases) {
    TXlsSheet sheet("s");
    xl::PutValue(sheet, 0, 0, c.Kind, c.Text);
    const TXlsCell& cell = *sheet.FindCell(0, 0);
    EXPECT_EQ(cell.Kind, c.Expected) << c.Text;
    EXPECT_EQ(cell.Format.NumFormat, c.NumFormat) << c.Text;
    if (c.Expected == TXlsCellKind::Text) {
      EXPECT_EQ(cell.Text, c.Value) << c.Text;
    } else if (c.Expected != TXlsCellKind::Rich) {
      EXPECT_EQ(std::to_string(cell.Number).substr(0, c.Value.size()), c.Value) << c.Text;
    }
  }
  TXlsSheet sheet("s");
  // Whole-grid sheets read a check box as checked for "True".
  xl::PutValue(sheet, 0, 0, 1, "True", true);
  EXPECT_EQ(sheet.FindCell(0, 0)->Text, "是");

  // Long texts are cut to 32767 characters, whole characters.
  std::string longText;
  for (int i = 0; i < 20000; ++i) longText += "量a";
  xl::PutValue(sheet, 0, 0, 0, longText);
  EXPECT_EQ(sheet.FindCell(0, 0)->Text.size(), 16384u * 3 + 16383u);

  // Rich text from RTF keeps its bold run.
  xl::PutValue(sheet, 0, 0, 6, R"({\rtf1{\fonttbl{\f0 SimSun;}}plain {\b bold}\par end})");
  const auto& runs = sheet.FindCell(0, 0)->Runs;
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].Text, "plain ");
  EXPECT_TRUE(runs[1].Bold);
  EXPECT_EQ(runs[1].Text, "bold");
  EXPECT_EQ(runs[2].Text, "\nend");
}

TEST_F(GridExcelExport, ColoursAndBordersFollowTheClassicPalette) {
  struct TCase {
    grids::TColor Color;
    std::int32_t Index;
  };
  const TCase cases[] = {
      {0x000000, 0},  {0xFFFFFF, 9},    {0x0000FF, 10},         // black, white, red (BGR)
      {0x800000, 18}, {0xFF00001B, 31}, {grids::kClDefault, 9}  // dark blue; caption blue
  };
  for (const TCase& c : cases) EXPECT_EQ(xl::PaletteIndexOf(c.Color), c.Index) << c.Color;

  TCellAttrInfo info;
  info.BackColor = 0x00E2B598;
  info.Diagonal = 2;
  info.AntiDiagonal = 3;
  info.BottomLine = 2;
  info.FontStyle = grids::kFsBold | grids::kFsStrikeOut;
  info.FontColor = 0x0000FF;
  const TXlsFormat f = xl::FormatOf(info);
  EXPECT_EQ(f.FillIndex, -1);  // that blue is never filled
  EXPECT_TRUE(f.DiagDown && f.DiagUp);
  EXPECT_EQ(f.DiagLine, TXlsLine::Thick);
  EXPECT_EQ(f.Right, TXlsLine::Thin);  // width 0 counts as 1
  EXPECT_EQ(f.Bottom, TXlsLine::Medium);
  EXPECT_TRUE(f.Bold && f.StrikeOut && !f.Italic && f.Wrap);
  EXPECT_EQ(f.FontColor, 0xFF0000u);
}

TEST_F(GridExcelExport, BlocksStackWithTitlesMergesAndGroups) {
  TFakeGrid first(3, 5);
  first.SetShowTree(true);
  first.Cells.Levels = {0, 1, 2, 1, 0};
  first.ReloadRows();
  for (int r = 0; r < 5; ++r) first.Cells.Texts[{0, r}] = "r" + std::to_string(r);
  // A 2 x 2 merged square and a lone merged cell.
  for (auto [c, r] : {std::pair{1, 0}, {2, 0}, {1, 1}, {2, 1}})
    first.Cells.Attributes[{c, r}].MergeId = 5;
  first.Cells.Attributes[{0, 4}].MergeId = 9;
  first.Heights[2] = 0;
  TFakeGrid second(2, 2);

  const std::string file = Folder / "two";
  ASSERT_TRUE(xl::ExportTwoGridsToExcel(first, second, {"  上表 ", ""}, "A/B:C[1]*", file));
  TXlsWorkbook book;
  book.ReadFromFile(file + ".xlsx");
  ASSERT_EQ(book.SheetCount(), 1);
  TXlsSheet& sheet = book.Sheet(0);
  EXPECT_EQ(sheet.Name(), "A-B-C(1)-");
  EXPECT_FALSE(sheet.SummaryBelow);
  EXPECT_EQ(sheet.FindCell(0, 0)->Text, "上表");  // the title, trimmed
  EXPECT_EQ(sheet.FindCell(0, 1)->Text, "r0");
  // Block 1: title + 5 rows + bottom row = 7 rows; block 2 starts at row 7 without a title.
  EXPECT_NE(sheet.FindCell(2, 8), nullptr);
  EXPECT_EQ(sheet.FindCell(3, 0)->Text, "");  // the blank right-hand column
  EXPECT_EQ(sheet.Columns().at(3).Width, 20);
  EXPECT_EQ(sheet.Columns().at(2).Width, 20);  // the second block's right-hand column
  EXPECT_EQ(sheet.Rows().at(0).Height, 18);
  EXPECT_EQ(sheet.Rows().at(3).Height, 18);  // a grid row of height 0
  const std::vector<TXlsRect> merges(sheet.Merges().begin(), sheet.Merges().end());
  // The lone cell's one-cell area is not written to the file; the rest come back.
  const std::vector<TXlsRect> expected{{1, 1, 2, 2}, {0, 0, 2, 0}, {0, 6, 2, 6}, {0, 9, 1, 9}};
  EXPECT_EQ(merges, expected);
  EXPECT_EQ(sheet.FindCell(1, 1)->Format.HAlign, TXlsHAlign::Left);
  EXPECT_EQ(sheet.FindCell(1, 1)->Format.VAlign, TXlsVAlign::Centre);
  // Levels 0,1,2,1,0 group rows 1..3 under row 0 and row 2 under row 1.
  std::vector<std::int32_t> levels;
  for (int r = 1; r <= 5; ++r) levels.push_back(sheet.Rows().at(r).Level);
  EXPECT_EQ(levels, (std::vector<std::int32_t>{0, 1, 2, 1, 0}));
}

TEST_F(GridExcelExport, SheetsAreChosenByName) {
  TFakeGrid grid(1, 2);
  grid.Cells.Texts[{0, 0}] = "one";
  const std::string file = Folder / "book.xlsx";
  TORVAGridToExcelExporter exporter(file, false, "表");
  TGridToSheet& block = exporter.AddBlock(std::make_unique<TGridToSheet>(grid, ""));
  ASSERT_TRUE(exporter.Export(false));
  // The same name again replaces the sheet's content; an empty name keeps a sheet's name.
  grid.Cells.Texts[{0, 0}] = "two";
  block.Sheet = &exporter.GetSheet("表");
  ASSERT_TRUE(block.Write());
  EXPECT_EQ(exporter.Workbook().SheetCount(), 1);
  EXPECT_EQ(exporter.Workbook().Sheet(0).FindCell(0, 0)->Text, "two");
  block.Sheet = &exporter.GetSheet("");
  EXPECT_EQ(block.Sheet->Name(), "Sheet2");
  // A name another sheet bears in another letter case is refused.
  exporter.GetSheet("abc").SetText(0, 0, "x");
  EXPECT_THROW(exporter.GetSheet("ABC"), EWorkbookError);
}

TEST_F(GridExcelExport, FileNamesAndOverwrite) {
  EXPECT_EQ(xl::GetExcelFileName(""), "新建Excel文件.xlsx");
  EXPECT_EQ(xl::GetExcelFileName("  "), "新建Excel文件.xlsx");
  EXPECT_EQ(xl::GetExcelFileName("Book"), "Book.xlsx");
  EXPECT_EQ(xl::GetExcelFileName("Book.XLSX"), "Book.XLSX");

  const std::string file = Folder.Write("old.xlsx", "x");
  Dialogs->SetDefaultAnswer(base::kMrNo);
  EXPECT_FALSE(xl::ConfirmOverwrite(Folder / "old"));
  EXPECT_TRUE(std::filesystem::exists(file));
  Dialogs->SetDefaultAnswer(base::kMrYes);
  EXPECT_TRUE(xl::ConfirmOverwrite(Folder / "old"));
  // Yes leaves the old workbook in place: the export replaces it once the new one is whole.
  EXPECT_EQ(TTestTempFolder::Read(file), "x");
  EXPECT_EQ(Dialogs->Texts().front(), "文件已存在，是否需要覆盖？");
  EXPECT_TRUE(xl::ConfirmOverwrite(Folder / "new"));
}

// Every write past the limit fails (root included) while it is in force.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    FSignal = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &FOld);
    rlimit limit = FOld;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FSignal);
  }

 private:
  rlimit FOld{};
  void (*FSignal)(int) = nullptr;
};

TEST_F(GridExcelExport, AFailedOverwriteKeepsTheOldWorkbook) {
  // A block export, and a grid long enough for continuation sheets written sheet by sheet.
  for (const auto& [rows, message] : {std::pair<std::int32_t, std::string>{3, kMsgCannotSave},
                                      {kChunkRows + 1, kMsgExportFailed}}) {
    TFakeGrid grid(2, rows);
    grid.Cells.Texts[{0, 1}] = "new";
    const std::string file = Folder.Write("keep.xlsx", "old");
    bool exported = true;
    {
      TFileSizeLimit limit(512);
      exported = xl::ExportGridToExcel(grid, file, "");
    }
    EXPECT_FALSE(exported) << rows;
    EXPECT_EQ(Dialogs->Texts().back(), message);
    EXPECT_EQ(TTestTempFolder::Read(file), "old");
    // Nothing but the old workbook is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path()),
                            std::filesystem::directory_iterator()),
              1);
    // Once the file can be written the new workbook takes its place.
    ASSERT_TRUE(xl::ExportGridToExcel(grid, file, ""));
    TXlsWorkbook book;
    book.ReadFromFile(file);
    EXPECT_EQ(book.Sheet(0).FindCell(0, 1)->Text, "new");
  }
}

TEST_F(GridExcelExport, WorkbooksGetThePermissionsOfTheUsersUmask) {
  TFakeGrid grid(1, 1);
  for (const auto& [mask, mode] :
       {std::pair<mode_t, mode_t>{022, 0644}, {077, 0600}, {002, 0664}}) {
    const mode_t old = ::umask(mask);
    const std::string file = Folder / ("mode" + std::to_string(mask) + ".xlsx");
    const bool exported = xl::ExportGridToExcel(grid, file, "");
    ::umask(old);
    ASSERT_TRUE(exported);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, mode) << std::oct << mask;
  }
}

TEST_F(GridExcelExport, FilterRowsAreLeftOutAndPercentagesStayNumbers) {
  // A title row, a filter row, two data rows and a tree.
  TFakeGrid grid(3, 4);
  grid.SetFixedRows(2);
  grid.SetFixedEditRows(1);
  grid.SetFixedCols(1);
  grid.SetShowTree(true);
  grid.Cells.Levels = {0, 0, 0, 1};
  grid.ReloadRows();
  auto& t = grid.Cells.Texts;
  t[{0, 0}] = "序号";
  t[{1, 0}] = "量差";
  t[{2, 0}] = "量差幅度";
  t[{1, 1}] = "过滤";
  t[{2, 1}] = "不过滤";
  t[{0, 2}] = "1";
  t[{1, 2}] = "-0.25";
  t[{2, 2}] = "-2.4755%";
  t[{2, 3}] = "12.5%";
  grid.FocusCell(2, 3, grids::TMoveReason::mrProgram);
  const auto check = [&](const TXlsSheet& sheet, std::int32_t top) {
    const std::vector<std::string> header{"序号", "量差", "量差幅度"};
    for (std::int32_t c = 0; c < 3; ++c) EXPECT_EQ(sheet.FindCell(c, top)->Text, header[c]);
    EXPECT_EQ(sheet.FindCell(0, top + 1)->Kind, TXlsCellKind::Integer);
    EXPECT_DOUBLE_EQ(sheet.FindCell(1, top + 1)->Number, -0.25);
    const TXlsCell& percent = *sheet.FindCell(2, top + 1);
    EXPECT_EQ(percent.Kind, TXlsCellKind::Float);
    EXPECT_DOUBLE_EQ(percent.Number, -0.024755);
    EXPECT_EQ(percent.Format.NumFormat, "0.0000%");
    EXPECT_DOUBLE_EQ(sheet.FindCell(2, top + 2)->Number, 0.125);
    EXPECT_EQ(sheet.FindCell(2, top + 2)->Format.NumFormat, "0.0%");
    sheet.ForEachCell([](std::int32_t col, std::int32_t row, const TXlsCell& cell) {
      EXPECT_EQ(cell.Text.find("过滤"), std::string::npos) << col << "," << row;
    });
    // The tree's child row is grouped under its head, one row up now.
    EXPECT_EQ(sheet.Rows().at(top + 2).Level, 1);
  };

  const std::string block = Folder / "block.xlsx";
  ASSERT_TRUE(xl::ExportTwoGridsToExcel(grid, grid, {"", "下表"}, "s", block));
  TXlsWorkbook book;
  book.ReadFromFile(block);
  check(book.Sheet(0), 0);
  check(book.Sheet(0), 5);  // 3 rows and the bottom row, then the second block's title

  TMirokViewGridToExcel collector;
  collector.AddGrid(grid, "整表");
  const std::string whole = Folder / "whole.xlsx";
  ASSERT_TRUE(collector.SaveToFile(whole));
  book.ReadFromFile(whole);
  check(book.Sheet(0), 0);
  EXPECT_EQ(collector.Workbook().Sheet(0).FrozenRows, 1);
  EXPECT_EQ(collector.Workbook().Sheet(0).ActiveRow, 2);
}

TEST_F(GridExcelExport, LongGridsGoToContinuationSheets) {
  struct TCase {
    std::int32_t Rows;
    std::string Prefix;
    std::vector<std::string> Names;
    std::vector<std::int32_t> SheetRows;
    std::int32_t FilterRows = 0;
  };
  const TCase cases[] = {
      {65535, "表", {"表"}, {65536}},  // a block: the grid rows and the bottom row
      {65536, "表", {"表(续0)"}, {65536}},
      {65536, "表", {"表"}, {65536}, 1},  // a filter row is no row of the workbook
      {200000,
       "",
       {"页签(续0)", "页签(续1)", "页签(续2)", "页签(续3)"},
       {65536, 65536, 65536, 3392}},
      {200002,
       "",
       {"页签(续0)", "页签(续1)", "页签(续2)", "页签(续3)"},
       {65536, 65536, 65536, 3392},
       2},
  };
  for (const TCase& c : cases) {
    TFakeGrid grid(1, c.Rows);
    grid.SetFixedRows(c.FilterRows + 1);
    grid.SetFixedEditRows(c.FilterRows);
    grid.Cells.Texts[{0, c.Rows - 1}] = "last";
    const std::string file = Folder / ("long" + std::to_string(c.Rows));
    ASSERT_TRUE(xl::ExportGridToExcel(grid, file, c.Prefix)) << c.Rows;
    TXlsWorkbook book;
    book.ReadFromFile(file + ".xlsx");
    ASSERT_EQ(book.SheetCount(), static_cast<std::int32_t>(c.Names.size())) << c.Rows;
    for (std::int32_t i = 0; i < book.SheetCount(); ++i) {
      EXPECT_EQ(book.Sheet(i).Name(), c.Names[i]);
      EXPECT_EQ(static_cast<std::int32_t>(book.Sheet(i).Rows().size()), c.SheetRows[i]) << i;
    }
  }
}

// Tabs of one grid, stacked on one sheet; added to a workbook that already has a sheet.
class TFakeTabs : public IORVAGridTabs {
 public:
  explicit TFakeTabs(TFakeGrid& grid) : FGrid(grid) {}
  std::int32_t TabCount() const override { return 2; }
  std::string TabCaption(std::int32_t index) const override { return index == 0 ? "清单" : "定额"; }
  void SetTabIndex(std::int32_t index) override {
    FGrid.SetRowCount(index == 0 ? 2 : 3);
    FGrid.Cells.Texts[{0, 0}] = TabCaption(index) + "行";
  }

 private:
  TFakeGrid& FGrid;
};

class TFakeNodes : public IORVAGridNodes {
 public:
  explicit TFakeNodes(TFakeGrid& grid) : FGrid(grid) {}
  std::int32_t NodeCount() const override { return 3; }
  std::string NodeText(std::int32_t index) const override { return "节点" + std::to_string(index); }
  std::int32_t SelectedNode() const override { return Selected; }
  void SelectNode(std::int32_t index) override {
    Selected = index;
    FGrid.SetRowCount(RowsOfNode[index]);
  }
  void CollapseAll() override { Collapsed = true; }
  std::vector<std::int32_t> RowsOfNode{1, 1, 1};
  std::int32_t Selected = 1;
  bool Collapsed = false;

 private:
  TFakeGrid& FGrid;
};

TEST_F(GridExcelExport, TabsAndTreeNodes) {
  TFakeGrid grid(1, 1);
  TFakeTabs tabs(grid);
  const std::string file = Folder / "tabs.xlsx";
  ASSERT_TRUE(xl::ExportGridToExcel(grid, file, "先有"));
  ASSERT_TRUE(xl::ExportTabsToExcel(grid, tabs, true, "页", file));
  TXlsWorkbook book;
  book.ReadFromFile(file);
  ASSERT_EQ(book.SheetCount(), 2);  // the earlier sheet stays
  EXPECT_EQ(book.Sheet(0).Name(), "先有");
  TXlsSheet& sheet = book.Sheet(1);
  EXPECT_EQ(sheet.FindCell(0, 0)->Text, "清单");
  EXPECT_EQ(sheet.FindCell(0, 1)->Text, "清单行");
  EXPECT_EQ(sheet.FindCell(0, 4)->Text, "定额");  // 1 + 2 + 1 rows later
  EXPECT_EQ(sheet.FindCell(0, 5)->Text, "定额行");

  TFakeNodes nodes(grid);
  EXPECT_FALSE(xl::ExportTreeNodesToExcel(grid, nodes, Folder / "none"));  // one row each
  nodes.RowsOfNode = {3, 1, 2};
  ASSERT_TRUE(xl::ExportTreeNodesToExcel(grid, nodes, Folder / "nodes"));
  EXPECT_TRUE(nodes.Collapsed);
  EXPECT_EQ(nodes.Selected, 1);
  book.ReadFromFile(Folder / "nodes.xlsx");
  ASSERT_EQ(book.SheetCount(), 2);
  EXPECT_EQ(book.Sheet(0).Name(), "节点0");
  EXPECT_EQ(book.Sheet(1).Name(), "节点2");
}

TEST_F(GridExcelExport, WholeGridSheetsKeepTheGridsLook) {
  TFakeGrid grid(4, 4);
  grid.SetFixedRows(2);
  grid.SetFixedCols(1);
  grid.Heights[3] = 0;
  grid.SetColWidth(1, 80);
  auto& a = grid.Cells.Attributes;
  a[{1, 2}].CellKind = 2;  // number: right, centred
  a[{2, 2}].CellKind = 1;  // check box: centred both ways
  a[{3, 3}].HorzAlign = 2;
  a[{3, 3}].VertAlign = 2;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 2; ++r) a[{c, r}].MergeId = 4;
  grid.Cells.Texts[{2, 2}] = "True";
  grid.FocusCell(2, 3, grids::TMoveReason::mrProgram);

  TMirokViewGridToExcel collector;
  collector.AddGrid(grid, "甲");
  collector.AddGrid(grid, "");
  collector.AddGrid(grid, "丙");
  ASSERT_EQ(collector.Workbook().SheetCount(), 3);
  EXPECT_EQ(collector.Workbook().Sheet(0).Name(), "甲");
  EXPECT_EQ(collector.Workbook().Sheet(1).Name(), "Sheet2");
  TXlsSheet& sheet = collector.Workbook().Sheet(0);
  struct TCase {
    std::int32_t Col, Row;
    TXlsHAlign H;
    TXlsVAlign V;
  };
  const TCase cases[] = {
      {1, 2, TXlsHAlign::Right, TXlsVAlign::Centre}, {2, 2, TXlsHAlign::Centre, TXlsVAlign::Centre},
      {0, 3, TXlsHAlign::Left, TXlsVAlign::Top},     {3, 3, TXlsHAlign::Right, TXlsVAlign::Bottom},
      {0, 0, TXlsHAlign::Left, TXlsVAlign::Centre},  // the merged area's top-left cell
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(sheet.FindCell(c.Col, c.Row)->Format.HAlign, c.H) << c.Col << "," << c.Row;
    EXPECT_EQ(sheet.FindCell(c.Col, c.Row)->Format.VAlign, c.V) << c.Col << "," << c.Row;
  }
  EXPECT_EQ(sheet.FindCell(2, 2)->Text, "是");
  EXPECT_EQ(sheet.Merges(), (std::vector<TXlsRect>{{0, 0, 2, 1}}));
  EXPECT_EQ(sheet.Rows().at(3).Height, 15);
  EXPECT_EQ(sheet.Columns().at(1).Width, 80);
  EXPECT_EQ(sheet.FrozenRows, 2);
  EXPECT_EQ(sheet.FrozenCols, 1);
  EXPECT_EQ(sheet.ActiveCol, 2);
  EXPECT_EQ(sheet.ActiveRow, 3);

  const std::string file = Folder / "whole.xlsx";
  EXPECT_TRUE(collector.SaveToFile(file));
  const std::string xml = [&] {
    base::TZipFile zip;
    zip.Open(file);
    return zip.ReadEntry("xl/worksheets/sheet1.xml");
  }();
  EXPECT_NE(xml.find("<pane xSplit=\"1\" ySplit=\"2\""), std::string::npos) << xml.substr(0, 600);
  EXPECT_NE(xml.find("<mergeCell ref=\"A1:C2\""), std::string::npos);

  // A save that fails says why and answers false.
  EXPECT_FALSE(collector.SaveToFile(Folder / "missing/folder/whole.xlsx"));
  EXPECT_EQ(Dialogs->Texts().back().rfind("文件无法保存", 0), 0u);
}

TEST_F(GridExcelExport, ReadsAHandMadeWorkbook) {
  // The smallest workbook another program could write: one sheet, a shared string, a number,
  // an inline string, a merged area, a bold style.
  base::TZipFile zip;
  zip.AddBuffer("[Content_Types].xml", "<Types/>");
  zip.AddBuffer(
      "xl/workbook.xml",
      R"(<workbook xmlns:r="r"><sheets><sheet name="数据" sheetId="1" r:id="rId1"/></sheets></workbook>)");
  zip.AddBuffer(
      "xl/_rels/workbook.xml.rels",
      R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)");
  zip.AddBuffer("xl/sharedStrings.xml",
                R"(<sst><si><t>墙</t></si><si><r><t>a</t></r><r><t>b</t></r></si></sst>)");
  zip.AddBuffer(
      "xl/styles.xml",
      R"(<styleSheet><fonts><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font></fonts>)"
      R"(<fills><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="solid"><fgColor rgb="FFFF0000"/></patternFill></fill></fills>)"
      R"(<borders><border/></borders><cellXfs><xf fontId="0"/><xf fontId="1" fillId="1"><alignment horizontal="center" wrapText="1"/></xf></cellXfs></styleSheet>)");
  zip.AddBuffer(
      "xl/worksheets/sheet1.xml",
      R"(<worksheet><sheetPr><outlinePr summaryBelow="0"/></sheetPr><cols><col min="2" max="3" width="10" customWidth="1"/></cols>)"
      R"(<sheetData><row r="1" ht="30" customHeight="1"><c r="A1" t="s" s="1"><v>0</v></c><c r="B1"><v>2.5</v></c></row>)"
      R"(<row r="2" outlineLevel="1"><c r="A2" t="inlineStr"><is><t>x</t></is></c><c r="C2" t="s"><v>1</v></c></row></sheetData>)"
      R"(<mergeCells><mergeCell ref="A1:B1"/></mergeCells></worksheet>)");
  const std::string file = Folder / "hand.xlsx";
  zip.SaveAs(file);

  TXlsWorkbook book;
  book.ReadFromFile(file);
  ASSERT_EQ(book.SheetCount(), 1);
  TXlsSheet& sheet = book.Sheet(0);
  EXPECT_EQ(sheet.Name(), "数据");
  EXPECT_FALSE(sheet.SummaryBelow);
  EXPECT_EQ(sheet.FindCell(0, 0)->Text, "墙");
  EXPECT_TRUE(sheet.FindCell(0, 0)->Format.Bold);
  EXPECT_EQ(sheet.FindCell(0, 0)->Format.FillIndex, 10);
  EXPECT_EQ(sheet.FindCell(0, 0)->Format.HAlign, TXlsHAlign::Centre);
  EXPECT_EQ(sheet.FindCell(1, 0)->Kind, TXlsCellKind::Float);
  EXPECT_DOUBLE_EQ(sheet.FindCell(1, 0)->Number, 2.5);
  EXPECT_EQ(sheet.FindCell(0, 1)->Text, "x");
  EXPECT_EQ(sheet.FindCell(2, 1)->Text, "ab");
  EXPECT_EQ(sheet.Rows().at(0).Height, 40);
  EXPECT_EQ(sheet.Rows().at(1).Level, 1);
  EXPECT_EQ(sheet.Columns().at(1).Width, 70);
  EXPECT_EQ(sheet.Merges(), (std::vector<TXlsRect>{{0, 0, 1, 0}}));

  // Not a workbook at all.
  EXPECT_THROW(book.ReadFromFile(Folder.Write("bad.xlsx", "not a zip")), EWorkbookError);
  EXPECT_EQ(book.SheetCount(), 1);  // the content is kept on failure
}

TEST_F(GridExcelExport, RefusesWorkbooksItCannotCarryOverAndBoundsHostileSheets) {
  const auto make = [&](const std::string& name, const std::string& sheetData,
                        const std::string& extraEntry) {
    base::TZipFile zip;
    zip.AddBuffer(
        "xl/workbook.xml",
        R"(<workbook xmlns:r="r"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)");
    zip.AddBuffer(
        "xl/_rels/workbook.xml.rels",
        R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)");
    zip.AddBuffer("xl/worksheets/sheet1.xml", "<worksheet>" + sheetData + "</worksheet>");
    if (!extraEntry.empty()) zip.AddBuffer(extraEntry, "<x/>");
    const std::string file = Folder / name;
    zip.SaveAs(file);
    return file;
  };
  const std::string cell = R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>)";
  struct TCase {
    std::string SheetData, Extra;
  };
  const TCase refused[] = {
      {cell, "xl/drawings/drawing1.xml"}, {cell, "xl/charts/chart1.xml"},
      {cell, "xl/media/image1.png"},      {cell, "xl/vbaProject.bin"},
      {cell, "xl/comments1.xml"},
      {R"(<sheetData><row r="1"><c r="A1"><f>1+1</f><v>2</v></c></row></sheetData>)", ""}};
  int n = 0;
  for (const TCase& c : refused) {
    TXlsWorkbook book;
    EXPECT_THROW(book.ReadFromFile(make("r" + std::to_string(n++) + ".xlsx", c.SheetData, c.Extra)),
                 EWorkbookError)
        << c.Extra;
  }

  // Hostile sizes: a column range of four billion, references beyond the largest sheet, an
  // outline deeper than the format allows.
  TXlsWorkbook book;
  book.ReadFromFile(make(
      "big.xlsx",
      R"(<cols><col min="1" max="4000000000" width="5"/></cols><sheetData>)"
      R"(<row r="99999999999" outlineLevel="3"><c r="A1"><v>1</v></c></row>)"
      R"(<row r="2" outlineLevel="99"><c r="ZZZZZZZZZZ2"><v>1</v></c><c r="B99999999999"><v>1</v></c><c r="B2"><v>7</v></c></row>)"
      R"(</sheetData>)",
      ""));
  const TXlsSheet& sheet = book.Sheet(0);
  EXPECT_EQ(sheet.Columns().size(), 16384u);
  EXPECT_EQ(sheet.CellCount(), 1u);
  EXPECT_EQ(sheet.FindCell(1, 1)->Number, 7);
  EXPECT_EQ(sheet.Rows().at(1).Level, 7);
}

}  // namespace
}  // namespace report
