/*
 * Runs the batch export of element types and summary tables against a fake frame, then reads the
 * written workbook back. The fakes record what happens on the way: dialogs shown, progress steps,
 * tables laid out, and calls to the sort and filter callbacks. The tests compare these records
 * with the sheets in the file. After exports that ran, including failed ones, they also verify
 * that the frame shows what it showed before.
 */
#include "report/batch_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "base/file_utils.h"
#include "base/test_temp_folder.h"
#include "report/grid_fakes.h"

namespace report {
namespace {

namespace ops = VPQExportToExcelOperator;

class TFakeProgress : public IVPQBatchProgress {
 public:
  // The caption goes into Texts as well, so that list has one entry more than Positions.
  void Show(std::int32_t max, const std::string& caption) override {
    Max = max;
    Texts.push_back(caption);
    Visible = true;
  }
  void SetProgress(std::int32_t position, const std::string& text) override {
    Positions.push_back(position);
    Texts.push_back(text);
  }
  void Hide() override { Visible = false; }
  std::int32_t Max = 0;
  bool Visible = false;
  std::vector<std::int32_t> Positions;
  std::vector<std::string> Texts;
};

class BatchExport : public ::testing::Test {
 protected:
  void SetUp() override {
    // Messages go to a recorder instead of a window; TearDown takes it out again so that it does
    // not stay installed for other tests.
    base::SetDialogService(Dialogs);
    // Element tree: two groups; one type name appears in both.
    Frame.Nodes = {{"柱", 0, "g柱"},     {"框架柱(3)", 1, "g柱"}, {"构造柱", 1, "g柱"},
                   {"墙", 0, "g墙"},     {"墙(12)", 1, "g墙"},    {"砌体墙(2)", 1, "g墙"},
                   {"其它", 0, "g其它"}, {"墙", 1, "g其它"}};
    // The address matters here: ExpectRestored compares pointers, so an equal string stored
    // elsewhere would not pass.
    Frame.Group = &Before;
  }
  void TearDown() override { base::SetDialogService(nullptr); }

  TVPQAskFileName Ask() {
    // File is read when the export asks, not when the callback is made, so a test can change it
    // beforehand. The proposed name is kept in AskedWith, and returning false stands for a
    // cancelled dialog.
    return [this](std::string& name) {
      AskedWith = name;
      name = File;
      return !CancelFile;
    };
  }
  TXlsWorkbook ReadBack() {
    TXlsWorkbook book;
    book.ReadFromFile(File);
    return book;
  }
  void ExpectRestored() {
    EXPECT_EQ(Frame.Group, &Before);
    EXPECT_EQ(Frame.TableName, "shown");
    EXPECT_TRUE(Frame.Attached);
    // A count other than zero would mean that an update begun on the grid was not ended.
    EXPECT_EQ(Frame.Grid().UpdateCount(), 0);
    EXPECT_FALSE(Progress.Visible);
  }

  std::shared_ptr<TRecordingDialogs> Dialogs = std::make_shared<TRecordingDialogs>();
  TTestTempFolder Folder;
  std::string File = Folder / "batch.xlsx";
  std::string AskedWith;
  bool CancelFile = false;
  const std::string Before = "before";
  TFakeFrame Frame;
  TFakeProgress Progress;
  std::vector<std::string> Calls;
  // Logging the loaded table with each call lets the tests check both the order of the callbacks
  // and the table they ran on.
  std::function<void()> Sort = [this] { Calls.push_back("sort " + Frame.Loaded); };
  std::function<void()> Filter = [this] { Calls.push_back("filter " + Frame.Loaded); };
};

TEST_F(BatchExport, TickedElementTypesGoOneSheetEachInTreeOrder) {
  const TVPQTickedNames ticked{{"框架柱", true}, {"构造柱", false}, {"墙", true}, {"柱", true}};
  EXPECT_TRUE(ops::ExportEntTypes(Frame, ticked, "默认", Sort, Filter, Ask(), Progress));
  EXPECT_EQ(AskedWith, "默认");

  // Group nodes are no candidates even when their text is ticked; "墙(12)" is looked up and
  // exported as 墙; the second 墙 (another group) gets a sheet of its own.
  TXlsWorkbook book = ReadBack();
  ASSERT_EQ(book.SheetCount(), 3);
  // The 2 in the last name numbers a repeated sheet name. It has nothing to do with the counts in
  // the tree, such as the 12 in "墙(12)", which are cut off.
  const std::string names[] = {"框架柱", "墙", "墙(2)"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(book.Sheet(i).Name(), names[i]);
  EXPECT_EQ(book.Sheet(1).FindCell(0, 0)->Text, "墙");
  // The number must be stored as a numeric cell and not as text.
  EXPECT_EQ(book.Sheet(1).FindCell(0, 1)->Kind, TXlsCellKind::Float);

  // Filters before sort, per table; the layout runs with the grid's handlers detached.
  EXPECT_EQ(Calls, (std::vector<std::string>{"filter 框架柱", "sort 框架柱", "filter 墙",
                                             "sort 墙", "filter 墙", "sort 墙"}));
  EXPECT_EQ(Frame.Log[1], "layout 框架柱");
  EXPECT_EQ(Progress.Max, kBatchProgressMax);
  EXPECT_EQ(Progress.Positions, (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(Progress.Texts, (std::vector<std::string>{"正在导出到Excel", "正在导出框架柱",
                                                      "正在导出墙", "正在导出墙"}));
  ExpectRestored();
}

TEST_F(BatchExport, SummaryTablesWithoutGridModelAddNoSheet) {
  Frame.Nodes.clear();
  // Summary tables sit at level 0, the level at which the element export sees groups and skips
  // them.
  for (const std::string& name : SumTableNames()) Frame.Nodes.push_back({name, 0, name});
  Frame.NoModel = {"装修总量表"};
  TVPQTickedNames ticked;
  for (const std::string& name : SumTableNames()) ticked[name] = true;
  // Ticked by the loop above and now taken out again, so this table is missing for another reason
  // than the one without a model.
  ticked["楼梯表"] = false;

  EXPECT_TRUE(ops::ExportSumTables(Frame, ticked, "x", Sort, Ask(), Progress));
  TXlsWorkbook book = ReadBack();
  std::vector<std::string> sheets;
  for (int i = 0; i < book.SheetCount(); ++i) sheets.push_back(book.Sheet(i).Name());
  EXPECT_EQ(sheets, (std::vector<std::string>{"结构总量表", "土方总量表", "门窗总量表",
                                              "零星构件表"}));
  EXPECT_NE(std::find(Frame.Log.begin(), Frame.Log.end(), "redraw"), Frame.Log.end());
  EXPECT_EQ(Calls.size(), 4u);  // sorted once per table with a model
  ExpectRestored();
}

TEST_F(BatchExport, CancelAndNothingTicked) {
  CancelFile = true;
  EXPECT_FALSE(ops::ExportEntTypes(Frame, {{"墙", true}}, "x", Sort, Filter, Ask(), Progress));
  EXPECT_FALSE(base::FileExists(File));
  // Cancelling comes before any work: no table was touched, and the progress display was never
  // opened.
  EXPECT_TRUE(Frame.Log.empty());
  EXPECT_TRUE(Progress.Texts.empty());

  // Nothing ticked: the workbook holds its empty default sheet only.
  CancelFile = false;
  // Types absent from the ticked names count as not ticked, and an export with nothing to do still
  // returns true.
  EXPECT_TRUE(ops::ExportEntTypes(Frame, {}, "x", Sort, Filter, Ask(), Progress));
  TXlsWorkbook book = ReadBack();
  ASSERT_EQ(book.SheetCount(), 1);
  EXPECT_TRUE(book.Sheet(0).Empty());
  ExpectRestored();
}

TEST_F(BatchExport, FailuresAreShownAndTheViewRestored) {
  // A table that cannot be built: the batch stops, says so, and still counts as done.
  Frame.Failing = "墙";
  EXPECT_TRUE(ops::ExportEntTypes(Frame, {{"框架柱", true}, {"墙", true}}, "x", Sort, Filter,
                                  Ask(), Progress));
  // The batch fails on its second table, after 框架柱 was built, yet no file is left with just the
  // first sheet.
  EXPECT_EQ(Dialogs->Shown, (std::vector<std::string>{kMsgBatchExportFailed}));
  EXPECT_FALSE(base::FileExists(File));
  ExpectRestored();

  // A workbook that cannot be written: the save's own message, and done all the same.
  Frame.Failing.clear();
  // The recorder keeps adding up, so it is emptied before the second failure is counted.
  Dialogs->Shown.clear();
  // The folder "missing" is never created, which makes the save itself fail after the tables were
  // built.
  File = Folder / "missing/batch.xlsx";
  EXPECT_TRUE(
      ops::ExportEntTypes(Frame, {{"框架柱", true}}, "x", Sort, Filter, Ask(), Progress));
  ASSERT_EQ(Dialogs->Shown.size(), 1u);
  // Checks the beginning of the message and leaves the rest open.
  EXPECT_EQ(Dialogs->Shown[0].rfind("文件无法保存", 0), 0u);
  ExpectRestored();
}

TEST_F(BatchExport, ElementTypeChoicesFollowTheGroupOrder) {
  Frame.Types = {{"砖墙", "墙", "Icons\\Wall.bmp"},
                 {"框架柱", "柱", "icons/Column.png"},
                 {"未知", "", "x.bmp"},
                 {"暗柱", "柱", "AColumn"},
                 {"自建", "自定义", "c.ico"}};
  // 柱 comes out ahead of 墙 although 砖墙 is listed first, so the groups do not follow the order of
  // the types; inside a group that order is kept. 未知 has no group and is dropped, and 其它 has no
  // types and gets no entry.
  const std::vector<TVPQChoiceGroup> groups = EntTypeChoices(Frame);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].Name, "柱");
  ASSERT_EQ(groups[0].Types.size(), 2u);
  EXPECT_EQ(groups[0].Types[0].Name, "框架柱");
  // The icon name loses its folder, written with either kind of slash, and its extension; a plain
  // name such as AColumn stays as it is.
  EXPECT_EQ(groups[0].Types[0].IconFile, "Column");
  EXPECT_EQ(groups[0].Types[1].IconFile, "AColumn");
  EXPECT_EQ(groups[1].Name, "墙");
  EXPECT_EQ(groups[1].Types[0].IconFile, "Wall");
  EXPECT_EQ(groups[2].Name, "自定义");
}

}  // namespace
}  // namespace report
