// Drawn tables read into rows and cells: keys from table lines or, without lines, from the
// texts' centres; outer texts, joined texts, tilted lines and arcs, doubled lines, short rows;
// the run around a scripted mapping dialog; the grid operations the dialog calls; floor texts.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_identifier_fixture.h"
#include "cad/cad_table_identifier.h"
#include "engine/engine_fixture.h"
#include "engine/model.h"
#include "engine/table.h"
#include "geom/curve.h"

namespace mxt::test {
namespace {

// Three fields; column i is mapped to field i; every run step is recorded.
class TTableProbe : public TMXTCADTableIdentifier {
 public:
  using TMXTCADTableIdentifier::TMXTCADTableIdentifier;
  // Steps in call order, so a test can check that the rows come between begin and end, or that
  // nothing ran at all.
  std::vector<std::string> Calls;
  // Has to be set before RangeIdentify, which is when the region box is offered.
  bool RegionChoice = false;

  void GetMappingCaption(std::string& caption) override { caption = "识别测试表 —选择对应列"; }
  void GetTablePrompt(std::string& text) override { text.clear(); }
  void FillFieldList(std::vector<std::string>& fields, std::vector<int>& mapping) override {
    fields = {"编号", "宽度", "高度"};
    FieldColumns.assign(fields.size(), -1);
    // The mapping has one slot more than the grid has columns, and that last slot stays at -1. Two
    // columns give a mapping of three and the result {0, 1, -1}; the third field is then left
    // without a column.
    for (std::size_t i = 0; i + 1 < mapping.size() && i < fields.size(); ++i)
      mapping[i] = static_cast<int>(i);
  }
  void BeginCreate() override { Calls.push_back("begin"); }
  // Each row leaves a trace in the project model, as a schedule's element type would.
  void CreateRowElements(int row) override {
    Calls.push_back("row " + GetCellText(row, 0));
    auto model = GetProjectModel();
    // Without a project model or the options table the row is only recorded in Calls. The id grows
    // with the table, 100 for the first row of an empty one, so rows created one after another do
    // not collide.
    if (auto options = model ? model->FindTable("Business", "CADOptions") : nullptr)
      AddRow(*options, {{"ID", 100 + options->Count()}, {"CADDoorCode", GetCellText(row, 0)}});
  }
  void EndCreate() override { Calls.push_back("end"); }
  bool HasRegionChoice() override { return RegionChoice; }
};

// What the scripted dialog saw, and what it does while "modal".
struct TDialogScript {
  // Returns true for OK and false for Cancel. May change the mapping and the grid as a user would;
  // when it is not set, the dialog answers OK.
  std::function<bool(TMXTCADTableIdentifier&, std::vector<int>& mapping)> OnExecute;
  std::string RegionAnswer;
  // Counts the dialogs made, so a test can tell a dialog that never opened from one that was
  // cancelled.
  int Made = 0;
  std::string Caption;
  std::vector<std::string> Fields;
  // Copied before OnExecute runs, so it shows what the identifier prepared and not what the script
  // changed.
  std::vector<int> MappingAtRun;
  std::vector<std::string> FloorsAtRun;
  std::vector<std::string> Regions;
  std::string SelectedRegion;
  bool RegionsShown = false;
};

// Stands in for the mapping dialog without any window. The maker hands it over as a unique_ptr, so
// all a test wants to see afterwards is written to the script, which belongs to the fixture.
class TScriptedMappingDialog : public IMXTTableMappingDialog {
 public:
  explicit TScriptedMappingDialog(TDialogScript& script) : FScript(script) {}
  void SetCaption(const std::string& caption) override { FScript.Caption = caption; }
  std::vector<std::string>& TypeNames() override { return FTypes; }
  // Must come before ExecuteModal, which uses the identifier. Sizes the mapping to the columns
  // plus one, all -1: a grid of two columns gives three slots, one without rows a single slot.
  void Bind(TMXTCADTableIdentifier* identifier) override {
    FIdentifier = identifier;
    const int rows = identifier->GetCellRowCount();
    FMapping.assign(static_cast<std::size_t>((rows > 0 ? identifier->GetColumnCount() : 0) + 1),
                    -1);
  }
  std::vector<std::string>& FieldNames() override { return FFields; }
  std::vector<int>& Mapping() override { return FMapping; }
  void SetFieldFilter(TMXTTableFieldFilter filter) override { FFilter = std::move(filter); }
  void ShowRegions(const std::vector<std::string>& regions, const std::string& selected) override {
    FScript.Regions = regions;
    FScript.SelectedRegion = selected;
    FScript.RegionsShown = true;
  }
  void HideRegions() override { FScript.RegionsShown = false; }
  bool RegionsShown() const override { return FScript.RegionsShown; }
  std::string RegionText() const override { return FScript.RegionAnswer; }
  // Takes the snapshots first and only then lets the script act on the live grid and mapping.
  bool ExecuteModal() override {
    FScript.Fields = FFields;
    FScript.MappingAtRun = FMapping;
    FScript.FloorsAtRun = FIdentifier->GetRowFloors();
    return FScript.OnExecute ? FScript.OnExecute(*FIdentifier, FMapping) : true;
  }

 private:
  TDialogScript& FScript;
  TMXTCADTableIdentifier* FIdentifier = nullptr;
  std::vector<std::string> FTypes;
  std::vector<std::string> FFields;
  std::vector<int> FMapping;
  TMXTTableFieldFilter FFilter;
};

using TGrid = std::vector<std::vector<std::string>>;

class TCadTableTest : public TCadIdentifierTest {
 protected:
  void SetUp() override {
    TCadIdentifierTest::SetUp();
    Prompts = std::make_shared<base::TAnsweringDialogService>();
    base::SetDialogService(Prompts);
    // The maker captures the fixture and is installed outside of it, so TearDown has to take it
    // out again before the fixture is gone.
    MXTIdentifyCADTable::SetMappingDialogMaker([this](auto, auto) {
      ++Script.Made;
      return std::make_unique<TScriptedMappingDialog>(Script);
    });
  }
  void TearDown() override {
    // Undone in reverse: the maker and the dialog service go before the base fixture is taken
    // down.
    MXTIdentifyCADTable::SetMappingDialogMaker(nullptr);
    base::SetDialogService(nullptr);
    TCadIdentifierTest::TearDown();
  }

  // A selected line; a selected text centred on (x, y).
  TMXTCADLineEDO* L(double x1, double y1, double x2, double y2) {
    TMXTCADLineEDO* line = Line("TABLE", x1, y1, x2, y2);
    View.Selection.Add(line, false);
    return line;
  }
  TMXTCADTextEDO* T(const std::string& text, double x, double y, double height = 100) {
    TMXTCADTextEDO* edo = Drawing->AddText("TABLE", text, CADTextPlace(x, y), 0xFF00, cadva::Middle,
                                           cadha::Centre, height);
    View.Selection.Add(edo, false);
    return edo;
  }
  // Vertical lines at x = 0, 1000, 2000, 3000 over y 0..1500; horizontal ones at y = 0, 500,
  // 1000 over x 0..4000: three ruled columns, and room right of and above the ruling.
  void Ruling() {
    for (double x : {0.0, 1000.0, 2000.0, 3000.0}) L(x, 0, x, 1500);
    for (double y : {0.0, 500.0, 1000.0}) L(0, y, 4000, y);
  }

  // Builds a fresh identifier over the current selection for each call, so a test may run twice
  // and compare. The row tolerance is set to 0 after creation to override the value read from the
  // settings. The identifier is returned so that its grid and calls can still be read after the
  // run.
  std::unique_ptr<TTableProbe> Run() {
    auto table = TMXTCadIdentifier::Create<TTableProbe>(&View, nullptr, Drawing.get(), Floors);
    table->SetRowTolerance(0);
    table->RangeIdentify({}, {}, {}, 0);
    return table;
  }
  // Reads the full column count for every row, so a short row shows up padded with empty strings.
  static TGrid Grid(TMXTCADTableIdentifier& table) {
    TGrid grid;
    for (int r = 0; r < table.GetRowCount(); ++r) {
      grid.emplace_back();
      for (int c = 0; c < table.GetColumnCount(); ++c)
        grid.back().push_back(table.GetCellText(r, c));
    }
    return grid;
  }

  // Shared by all dialogs of one test: answers set before a run stay in force for later runs until
  // they are changed.
  TDialogScript Script;
  std::shared_ptr<base::TAnsweringDialogService> Prompts;
};

TEST_F(TCadTableTest, TableWithoutLinesTakesRowsAndColumnsFromTheTextCentres) {
  // Row 0: a header four Chinese characters wide (counted 8 x 100 / 2 = 400 of tolerance) and
  // "B"; "M1" 300 right of the header stays in its column; a text 30 lower joins its row;
  // "Z" alone lies right of the first column and moves one column right; "Q" is padded.
  T("宽度宽度", 0, 0);
  T("B", 2000, 0);
  T("M1", 300, -500);
  // 30 higher than "M1" yet in the same row, although Run sets the row tolerance to 0: that
  // tolerance does not decide which texts form a row here.
  T("2", 2000, -470);
  T("Z", 2000, -1000);
  T("Q", 0, -1500);
  auto table = Run();
  EXPECT_EQ(Grid(*table), (TGrid{{"宽度宽度", "B"}, {"M1", "2"}, {"", "Z"}, {"Q", ""}}));
  // Without lines the keys are the centres and the heights are kept.
  const TCADTableCell* m1 = table->GetCell(1, 0);
  ASSERT_NE(m1, nullptr);
  EXPECT_DOUBLE_EQ(m1->Key.X, 300);
  EXPECT_DOUBLE_EQ(m1->Key.Y, -500);
  EXPECT_DOUBLE_EQ(m1->Height, 100);
}

TEST_F(TCadTableTest, RuledTableKeysTextsByTheLineRightOfAndAboveThem) {
  Ruling();
  T("编号", 500, 750);
  T("宽", 1500, 750);
  T("高", 2500, 750);
  T("M1", 500, 250);
  T("900", 1500, 250);
  T("2100", 2500, 250);
  T("备注", 3500, 250);    // right of the last vertical line
  T("门窗表", 500, 1200);  // above the last horizontal line
  auto table = Run();
  EXPECT_EQ(
      Grid(*table),
      (TGrid{{"门窗表", "", "", ""}, {"编号", "宽", "高", ""}, {"M1", "900", "2100", "备注"}}));
  const TCADTableCell* title = table->GetCell(0, 0);
  ASSERT_NE(title, nullptr);
  // The title at (500, 1200) has the line x = 1000 on its right but none above it, so its row key
  // is the top line plus the outer offset.
  EXPECT_DOUBLE_EQ(title->Key.X, 1000);
  EXPECT_DOUBLE_EQ(title->Key.Y, 1000 + kTableOuterRowOffset);
  // Cells of a ruled table report no text height, unlike those of a table without lines.
  EXPECT_DOUBLE_EQ(title->Height, 0);
  const TCADTableCell* note = table->GetCell(2, 3);
  ASSERT_NE(note, nullptr);
  // The mirror case: no line to the right of x = 3500, so the last vertical line plus the outer
  // offset is the column key, while y = 500 is the line above as usual.
  EXPECT_DOUBLE_EQ(note->Key.X, 3000 + kTableOuterColumnOffset);
  EXPECT_DOUBLE_EQ(note->Key.Y, 500);
}

TEST_F(TCadTableTest, TwoTextsInOneCellJoinUpperFirstAndAMissingCellShiftsItsRow) {
  Ruling();
  T("编号", 500, 750);
  T("宽", 1500, 750);
  T("高", 2500, 750);
  // Lower text selected first: the order in the drawing must not decide.
  T("甲", 500, 220);
  T("M1", 500, 280);
  T("900", 1500, 250);
  T("2100", 2500, 250);
  // A row whose first cell is empty: its texts stay under their own headers.
  L(0, -500, 4000, -500);
  for (double x : {0.0, 1000.0, 2000.0, 3000.0}) L(x, -500, x, 0);
  // Lies between x = 1000 and 2000, so the line on its right puts it in the second column and the
  // first cell of the row reads as empty.
  T("1200", 1500, -250);
  T("2400", 2500, -250);
  auto table = Run();
  EXPECT_EQ(Grid(*table),
            (TGrid{{"编号", "宽", "高"}, {"M1 甲", "900", "2100"}, {"", "1200", "2400"}}));
}

TEST_F(TCadTableTest, TextsOfOneCellWithinTheFont3DSizeOptionJoinLeftFirst) {
  Ruling();
  // "A" is 20 higher and "B" is further left, so the two orders give different results: by height
  // "A B", from the left "B A".
  T("A", 700, 760);
  T("B", 300, 740);
  auto upperFirst = Run();
  EXPECT_EQ(upperFirst->GetCellText(0, 0), "A B");

  // The option read from the system settings: 20 apart counts as one line of text.
  auto sys = Engine()->CreateModel(false);
  auto options = sys->CreateDatabase("SysInfo")->CreateTable("Options")->Schema();
  Key(*options, "ID");
  Data(*options, "Font3DSize", kInt);
  sys->SetState(zeb::TZEBState::Ready);
  AddRow(*sys->FindTable("Options"), {{"ID", 1}, {"Font3DSize", 50}});
  // Has to be in place before Create, since the tolerance is already 50 right after it.
  Source.SysInfoModel = sys;
  // Run would set the tolerance back to 0, so the identifier is created and started by hand here.
  auto table = TMXTCadIdentifier::Create<TTableProbe>(&View, nullptr, Drawing.get(), Floors);
  EXPECT_EQ(table->GetRowTolerance(), 50);
  table->RangeIdentify({}, {}, {}, 0);
  EXPECT_EQ(table->GetCellText(0, 0), "B A");
}

TEST_F(TCadTableTest, OnlyStraightLinesWithinOneDegreeOfTheAxesAreTableLines) {
  auto tilted = [this](double x, double y, double degrees) {
    // A line of length 1000 from (x, y) in the given direction; 180.5 and 271.5 are 0.5 and 1.5
    // degrees off an axis, drawn the other way round.
    const double a = degrees * M_PI / 180;
    return L(x, y, x + 1000 * std::cos(a), y + 1000 * std::sin(a));
  };
  tilted(0, 0, 0);
  tilted(0, 100, 0.5);
  tilted(0, 200, 180.5);  // drawn right to left
  tilted(0, 300, 1.5);
  tilted(0, 0, 90);
  tilted(100, 0, 89.5);
  tilted(200, 0, 271.5);
  // The ends of this half circle lie level, so its chord alone would pass for a horizontal line;
  // the tiny arc after it has a nearly vertical chord.
  View.Selection.Add(Arc("TABLE", 0, 0, 500, 0, M_PI), false);  // an arc: never a table line
  View.Selection.Add(Arc("TABLE", 0, 0, 500, -0.001, 0.002), false);
  auto table = TMXTCadIdentifier::Create<TTableProbe>(&View, nullptr, Drawing.get(), Floors);
  std::vector<TMXTCADTextEDO*> texts;
  // Only sorts the selection into lines and texts; no grid is built and no dialog opens.
  table->CollectObjects(texts);
  EXPECT_EQ(table->GetHorzLines().size(), 3u);
  EXPECT_EQ(table->GetVertLines().size(), 2u);
  EXPECT_TRUE(texts.empty());
}

TEST_F(TCadTableTest, ContainedDuplicateLinesLeaveTheLongerOne) {
  struct TCase {
    const char* Name;
    std::vector<std::array<double, 4>> Lines;  // horizontal: x1, y1, x2, y2
    std::vector<double> Lengths;               // of the lines left, in list order
  };
  const std::vector<TCase> cases = {
      {"drawn twice", {{0, 0, 4000, 0}, {0, 0, 4000, 0}}, {4000}},
      {"short after long, 1.5 apart", {{0, 0, 4000, 0}, {1000, 1.5, 2000, 1.5}}, {4000}},
      {"short before long", {{1000, 1.5, 2000, 1.5}, {0, 0, 4000, 0}}, {4000}},
      {"reversed short one", {{0, 0, 4000, 0}, {2000, 1, 1000, 1}}, {4000}},
      {"partly overlapping", {{0, 0, 2000, 0}, {1000, 0, 3000, 0}}, {2000, 2000}},
      {"3 apart", {{0, 0, 4000, 0}, {1000, 3, 2000, 3}}, {4000, 1000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTableLineList lines;
    for (const auto& l : c.Lines)
      lines.push_back(std::make_unique<geom::THVNLine2d>(geom::THVNVector2d{l[0], l[1]},
                                                         geom::THVNVector2d{l[2], l[3]}));
    TMXTCADTableIdentifier::RemoveContainedLines(lines, false);
    std::vector<double> lengths;
    // Rounded so that the lengths can be compared exactly as a list.
    for (const auto& line : lines) lengths.push_back(std::round(line->Length()));
    EXPECT_EQ(lengths, c.Lengths);
  }
}

TEST_F(TCadTableTest, ADoubledGridLineMakesNoEmptyRow) {
  Ruling();
  L(0, 501, 4000, 501);   // the middle line drawn again, 1 higher
  L(1000, 0, 1000, 800);  // a short copy of a vertical line
  T("M1", 500, 250);
  T("900", 1500, 250);
  T("M2", 500, 750);
  T("1200", 1500, 750);
  auto table = Run();
  // The ruling has three horizontal and four vertical lines; the two copies are gone.
  EXPECT_EQ(table->GetHorzLines().size(), 3u);
  EXPECT_EQ(table->GetVertLines().size(), 4u);
  // Two columns although there are four vertical lines: a ruled column without any text does not
  // appear in the grid.
  EXPECT_EQ(Grid(*table), (TGrid{{"M2", "1200"}, {"M1", "900"}}));
}

TEST_F(TCadTableTest, OkCreatesEveryRowWithTheMappedFieldsAndCancelCreatesNothing) {
  Ruling();
  T("M1", 500, 250);
  T("900", 1500, 250);
  T("M2", 500, 750);
  T("1200", 1500, 750);
  const std::string before = zeb::test::Digest(*Model);

  // The user moves the first field to the second column and deletes a row.
  Script.OnExecute = [](TMXTCADTableIdentifier& table, std::vector<int>& mapping) {
    // The mapping runs from column to field: column 1 now holds field 0 and the other columns hold
    // none. The deleted row 0 is the upper one, "M2", which leaves "M1" to be created.
    mapping = {-1, 0, -1};
    table.DeleteTextRow(0);
    return true;
  };
  auto ok = Run();
  EXPECT_EQ(Script.Caption, "识别测试表 —选择对应列");
  EXPECT_EQ(Script.Fields, (std::vector<std::string>{"编号", "宽度", "高度"}));
  EXPECT_EQ(Script.MappingAtRun, (std::vector<int>{0, 1, -1}));
  EXPECT_FALSE(Script.RegionsShown);
  EXPECT_EQ(ok->GetColumnFields(), (std::vector<int>{-1, 0, -1}));
  // The same mapping read from field to column: field 0 is in column 1, fields 1 and 2 are in no
  // column.
  EXPECT_EQ(ok->GetFieldColumns(), (std::vector<int>{1, -1, -1}));
  EXPECT_EQ(ok->Calls, (std::vector<std::string>{"begin", "row M1", "end"}));
  EXPECT_EQ(ok->FindColumnOfField(0), 1);
  EXPECT_EQ(ok->FindColumnOfField(2), -1);
  const std::string afterOk = zeb::test::Digest(*Model);
  EXPECT_NE(afterOk, before);

  // Cancel after editing the grid: the grid is the identifier's, the model stays as it was.
  Script.OnExecute = [](TMXTCADTableIdentifier& table, std::vector<int>& mapping) {
    // The mapping chosen in the dialog is kept by the identifier even when the dialog is
    // cancelled.
    mapping = {1, 0, -1};
    table.SetCellText(0, 0, "M9");
    table.DeleteTextRow(1);
    return false;
  };
  auto cancelled = Run();
  EXPECT_TRUE(cancelled->Calls.empty());
  EXPECT_EQ(cancelled->GetColumnFields(), (std::vector<int>{1, 0, -1}));
  // Compared with the state after the OK run, since that run has already added a row.
  EXPECT_EQ(zeb::test::Digest(*Model), afterOk);
  EXPECT_TRUE(Prompts->Texts().empty());
}

TEST_F(TCadTableTest, ASelectionWithoutTextsShowsTheEmptyMessageAndOpensNoDialog) {
  Ruling();
  auto table = Run();
  // The run stops before a dialog is made; the message is both kept as the result and shown to the
  // user.
  EXPECT_EQ(Script.Made, 0);
  EXPECT_EQ(table->GetResultMessage(), "表格识别完毕，未识别到任何构件");
  EXPECT_EQ(Prompts->Texts(), (std::vector<std::string>{"表格识别完毕，未识别到任何构件"}));
  EXPECT_TRUE(table->Calls.empty());
}

TEST_F(TCadTableTest, WithoutAnInstalledDialogNothingIsCreatedAndTheUserIsTold) {
  // Takes out the maker that SetUp installed.
  MXTIdentifyCADTable::SetMappingDialogMaker(nullptr);
  T("M1", 0, 0);
  auto table = Run();
  EXPECT_TRUE(table->Calls.empty());
  EXPECT_EQ(Prompts->Texts(), (std::vector<std::string>{kMsgNoMappingDialog}));
}

// The grid operations the dialog calls, on a grid read from a line-less table.
TEST_F(TCadTableTest, GridOperationsKeepRowTypesAndFloorsInStep) {
  T("a", 0, 0);
  T("b", 1000, 0);
  T("c", 0, -500);
  T("d", 1000, -500);
  // The operations run inside the dialog, on the live grid. The checks are EXPECT because ASSERT
  // needs a function returning void, and this one returns bool.
  Script.OnExecute = [](TMXTCADTableIdentifier& table, std::vector<int>&) {
    // One type and one floor per row, with different values so that an entry that slipped out of
    // step would show.
    table.GetRowTypes() = {7, 8};
    table.GetRowFloors() = {"1", "2"};

    // The copy lands next to row 0 and takes its type and floor along.
    table.CopyRow(0, true);
    EXPECT_EQ(Grid(table), (TGrid{{"a", "b"}, {"a", "b"}, {"c", "d"}}));
    EXPECT_EQ(table.GetRowTypes(), (std::vector<int>{7, 7, 8}));
    EXPECT_EQ(table.GetRowFloors(), (std::vector<std::string>{"1", "1", "2"}));

    // Cell texts are appended without a separator, "a" and "c" becoming "ac". The merged row's own
    // type 8 and floor "2" are dropped, the previous row keeps its values.
    table.MergeRowIntoPrevious(2, true);
    EXPECT_EQ(Grid(table), (TGrid{{"a", "b"}, {"ac", "bd"}}));
    EXPECT_EQ(table.GetRowTypes(), (std::vector<int>{7, 7}));
    EXPECT_EQ(table.GetRowFloors(), (std::vector<std::string>{"1", "1"}));

    table.CopyColumn(0);
    EXPECT_EQ(Grid(table), (TGrid{{"a", "a", "b"}, {"ac", "ac", "bd"}}));
    // The outer blanks are gone by the time the next column is merged in: "x" and "b" give "xb".
    table.SetCellText(0, 1, "  x  ");
    table.MergeColumnIntoPrevious(2);
    EXPECT_EQ(Grid(table), (TGrid{{"a", "xb"}, {"ac", "acbd"}}));
    table.DeleteTextColumn(0);
    table.DeleteTextRow(0);
    EXPECT_EQ(Grid(table), (TGrid{{"acbd"}}));
    EXPECT_EQ(table.GetRowTypes(), (std::vector<int>{7}));
    EXPECT_EQ(table.GetRowFloors(), (std::vector<std::string>{"1"}));

    // Outside the grid nothing happens and nothing is read.
    table.SetCellText(5, 0, "y");
    // Row 0 has no previous row, so the call leaves the grid alone.
    table.MergeRowIntoPrevious(0, true);
    table.DeleteTextRow(3);
    EXPECT_EQ(table.GetCellText(-1, 0), "");
    EXPECT_EQ(table.GetCellText(0, 4), "");
    EXPECT_EQ(Grid(table), (TGrid{{"acbd"}}));
    // Cancel, so that no rows are created from the edited grid.
    return false;
  };
  Run();
}

TEST_F(TCadTableTest, FieldFilterAndRemappingFollowTheMapping) {
  auto table = TMXTCadIdentifier::Create<TTableProbe>(&View, nullptr, Drawing.get(), Floors);
  EXPECT_TRUE(table->IsFieldSelectable({0, 1, -1}, 1, 0));
  EXPECT_TRUE(table->IsFieldSelectable({}, 2, 0));
  EXPECT_TRUE(table->IsFieldSelectable({0, 1}, -1, 0));
  std::vector<int> changed;
  // Column 0 takes field 2 and column 2 takes field 0, which read from field to column is {2, -1,
  // 0}.
  table->RemapFields({2, -1, 0, -1}, changed);
  EXPECT_EQ(changed, (std::vector<int>{0, 2}));
  EXPECT_EQ(table->GetFieldColumns(), (std::vector<int>{2, -1, 0}));
  // The same mapping again changes nothing, and the list filled by the first call is emptied.
  table->RemapFields({2, -1, 0, -1}, changed);
  EXPECT_TRUE(changed.empty());
}

TEST_F(TCadTableTest, SizePairsAreArithmeticAndNamesSplitAtEverySeparator) {
  struct TCase {
    std::string Text, Separator;
    bool Ok;
    int First, Second;
  };
  // The text is split at the separator first and each side is worked out on its own, so
  // "900+100*2100" gives 1000 and 2100. A side that is no number fails the pair: a bad first side
  // leaves both at 0, a bad second one keeps the first. 899.6 is rounded to 900, and 1E12 does not
  // fit an int and counts as a failure.
  for (const auto& c : std::vector<TCase>{{"900*2100", "*", true, 900, 2100},
                                          {"900+100*2100", "*", true, 1000, 2100},
                                          {"1500X2400", "X", true, 1500, 2400},
                                          {"900", "*", false, 0, 0},
                                          {"Width*2100", "*", false, 0, 0},
                                          {"900*Height", "*", false, 900, 0},
                                          {"899.6*1E12", "*", false, 900, 0}}) {
    SCOPED_TRACE(c.Text);
    // Values no case expects, so the checks also prove that both outputs are written when parsing
    // fails.
    int first = -7, second = -7;
    EXPECT_EQ(MXTIdentifyCADTable::ParseSizePair(c.Text, c.Separator, first, second), c.Ok);
    EXPECT_EQ(first, c.First);
    EXPECT_EQ(second, c.Second);
  }
  std::vector<std::string> names;
  // Blanks around a name and empty names between separators are dropped, while the blank inside
  // "KZ 2" stays.
  MXTIdentifyCADTable::SplitNames(" KZ1、KZ 2;;KZ3.KZ4/KZ5|, KZ6 ", names);
  EXPECT_EQ(names, (std::vector<std::string>{"KZ1", "KZ 2", "KZ3", "KZ4", "KZ5", "KZ6"}));
  // A Chinese character counts as two: 2 for "M1" and 4 for the two after it.
  EXPECT_EQ(MXTIdentifyCADTable::WideTextLength("M1宽度"), 6);
}

// Floors and regions need a project with codes and regions of its own.
class TCadTableRegionTest : public TCadTableTest {
 protected:
  void SetUp() override {
    TCadTableTest::SetUp();
    RegionModel = Engine()->CreateModel(false);
    auto db = RegionModel->CreateDatabase("Business");
    AddTypeTable(*db);
    Data(*AddFloorTable(*db), "Code", kShort);
    AddElementTable(*db);
    RegionModel->SetState(zeb::TZEBState::Ready);
    // The type that the elements of AddRegion refer to.
    AddRow(*RegionModel->FindTable("Business", "ElementTypeDict"), {{"ID", 78}});
    RegionSource.Model = RegionModel;
    RegionFloors = std::make_shared<TCADFloorProvider>();
  }
  void TearDown() override {
    // The drawing was built on this fixture's models, so it goes before the base fixture takes its
    // parts down.
    RegionDrawing.reset();
    TCadTableTest::TearDown();
  }
  void AddRegion(int id, const std::string& description) {
    AddRow(*RegionModel->FindTable("Business", "Element"),
           {{"ID", id}, {"ElementTypeID", 78}, {"Description", description}});
  }
  void AddFloor(int id, int region, const std::string& code) {
    AddRow(*RegionModel->FindTable("Business", "Floor"),
           {{"ID", id}, {"RegionID", region}, {"Code", code}});
  }
  // A one-text table read on the floor, in a drawing over the region model.
  std::unique_ptr<TTableProbe> RunOnFloor(int floor, bool regionChoice) {
    // The current floor is set before the drawing and the identifier are built, as both get this
    // provider.
    RegionFloors->Floor = RegionModel->FindTable("Business", "Floor")->ByID(floor);
    RegionDrawing =
        std::make_unique<TMXTCADEdoContainer>(nullptr, true, RegionFloors, &RegionSource);
    // Leaves the new drawing's single text as the whole selection, also when a test calls this
    // twice.
    View.Selection.Clear();
    View.Selection.Add(RegionDrawing->AddText("TABLE", "M1", CADTextPlace(0, 0), 0xFF00,
                                              cadva::Middle, cadha::Centre, 100),
                       false);
    auto table =
        TMXTCadIdentifier::Create<TTableProbe>(&View, nullptr, RegionDrawing.get(), RegionFloors);
    table->RegionChoice = regionChoice;
    table->SetRowTolerance(0);
    table->RangeIdentify({}, {}, {}, 0);
    return table;
  }

  std::shared_ptr<zeb::IZEBModel> RegionModel;
  // Declared before the drawing, which keeps its address, so it is destroyed after it.
  TMXTZEBDataSource RegionSource;
  std::shared_ptr<TCADFloorProvider> RegionFloors;
  std::unique_ptr<TMXTCADEdoContainer> RegionDrawing;
};

TEST_F(TCadTableRegionTest, OneRegionNamesFloorsByCodeAndOffersNoRegionChoice) {
  AddRegion(100, "A");
  AddFloor(1, 100, "1");
  AddFloor(2, 100, "2");
  auto table = RunOnFloor(2, true);
  EXPECT_EQ(Script.FloorsAtRun, (std::vector<std::string>{"2"}));
  EXPECT_FALSE(Script.RegionsShown);
  // With a single region there is nothing to choose, so no region is set even though the choice
  // was asked for.
  EXPECT_EQ(table->GetRegionElementID(), -1);
}

TEST_F(TCadTableRegionTest, SeveralRegionsPrefixTheFloorAndTheChosenRegionIsKept) {
  AddRegion(100, "A");
  AddRegion(200, "B");
  AddFloor(1, 100, "1");
  AddFloor(2, 200, "3");
  // Differs from the preselected "B", so the checks can tell the user's answer from the default.
  Script.RegionAnswer = "A";
  auto table = RunOnFloor(2, true);
  // Floor 2 belongs to region 200, described as "B", and has the code "3".
  EXPECT_EQ(Script.FloorsAtRun, (std::vector<std::string>{"B[3]"}));
  EXPECT_TRUE(Script.RegionsShown);
  EXPECT_EQ(Script.Regions, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(Script.SelectedRegion, "B");  // the current floor's region
  EXPECT_EQ(table->GetRegionText(), "A");
  EXPECT_EQ(table->GetRegionElementID(), 100);
  // No region is described as "C", so the text has no element behind it.
  table->SetRegionText("C");
  EXPECT_EQ(table->GetRegionElementID(), -1);

  // Without the region choice the box stays hidden and the region stays unread.
  auto plain = RunOnFloor(1, false);
  EXPECT_FALSE(Script.RegionsShown);
  EXPECT_EQ(plain->GetRegionText(), "");
  EXPECT_EQ(Script.FloorsAtRun, (std::vector<std::string>{"A[1]"}));
}

}  // namespace
}  // namespace mxt::test
