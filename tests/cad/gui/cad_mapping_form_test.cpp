// The column mapping dialog of a drawn table and its floor dialog, driven through their widgets
// on a small table written by hand: the OK check of the mapping, the refusals of the row and
// column actions, deleting several ranges selected in any order, copying and merging with the
// fields following their columns, the fill drag, the search through the table's target, the
// floors of a row chosen in the floor dialog, and the identifier's run showing the dialog the
// program installs.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "cad/cad_mapping_logic.h"
#include "cad/cad_table_identifier.h"
#include "cad/cad_table_replace.h"
#include "cad/gui/cad_mapping_form.h"
#include "cad/gui/cad_table_floor_form.h"
#include "cad/gui/search_replace_form.h"
#include "cad/search_replace.h"
#include "edit/floor_tree.h"
#include "edit/gui/floor_tree_frame.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/gui/gui_test_util.h"
#include "framework/tree_utils.h"
#include "model/core/takeoff_fixture.h"
#include "ui/grids/gui/rich_tree_view.h"
#include "ui/grids/gui/view_grid.h"

namespace mxt::test {
namespace {

using gui::TMappingForm;
using gui::TMXTCADIdentTableSelFloorForm;
using TTable = std::vector<std::vector<std::string>>;

const std::vector<std::string> kMappingFields = {"编号", "宽度", "高度", "数量"};
const std::vector<std::string> kMappingKinds = {"门", "窗", "门联窗", "洞口"};

// A table as read from a drawing, with a type column and a floor column as the door-window
// schedule has them (or without, as the column schedule).
class TMappingTable : public TMXTCADTableIdentifier {
 public:
  explicit TMappingTable(const TTable& rows, bool typeColumn = true, bool floorColumn = true)
      : TMXTCADTableIdentifier(nullptr, nullptr), FType(typeColumn), FFloor(floorColumn) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
      TIdentifiedCADTextRow row;
      for (const auto& text : rows[r]) row.emplace_back(text);
      TextRows.push_back(std::move(row));
      CellRows.emplace_back();
      RowFloors.push_back("F" + std::to_string(r));
      if (typeColumn) RowTypes.push_back(static_cast<int>(r % kMappingKinds.size()));
    }
  }
  void GetMappingCaption(std::string& caption) override { caption = "识别门窗表 —选择对应列"; }
  void GetTablePrompt(std::string& text) override { text.clear(); }
  void FillFieldList(std::vector<std::string>& fields, std::vector<int>& mapping) override {
    fields = kMappingFields;
    if (!mapping.empty()) mapping[0] = 0;
  }
  void FillTypeList(std::vector<std::string>& types) override {
    if (FType) types = kMappingKinds;
  }
  bool HasTypeColumn() override { return FType; }
  bool HasFloorColumn() override { return FFloor; }

  TTable Texts() {
    TTable texts;
    for (auto& row : GetTextRows()) {
      texts.emplace_back();
      for (auto& cell : row) texts.back().push_back(cell.GetText());
    }
    return texts;
  }

 private:
  bool FType;
  bool FFloor;
};

const TTable kMappingSample = {{"M1", "900", "2100", "3"},    {"M2", "1000", "2100", "4"},
                               {"C1", "1500", "1800", "6"},   {"C2", "1800", "1800", "2"},
                               {"MLC1", "2400", "2700", "1"}, {"DK1", "1200", "2000", "5"}};

// Kept for looking at, in ZEB_SCREENSHOT_DIR when set.
void MappingShot(QWidget& widget, const char* name) {
  const char* folder = std::getenv("ZEB_SCREENSHOT_DIR");
  if (!folder) return;
  QApplication::processEvents();
  widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// Acts on the modal dialog of type TForm once it is up, while the caller waits in its exec.
template <class TForm>
void MappingWhenShown(std::function<void(TForm&)> act, int tries = 200) {
  QTimer::singleShot(20, [act, tries] {
    if (auto* form = dynamic_cast<TForm*>(QApplication::activeModalWidget())) {
      act(*form);
    } else if (tries > 0) {
      MappingWhenShown<TForm>(act, tries - 1);
    } else {
      ADD_FAILURE() << "the dialog did not show";
    }
  });
}

// Regions and floors written by hand: one region "A" (floors 1, 2, 3), or two ("A" with 1 and
// 2, "B" with 3).
std::shared_ptr<zeb::IZEBModel> MappingFloorModel(bool twoRegions) {
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  AddTypeTable(*db);
  auto floor = AddFloorTable(*db);
  Data(*floor, "Code", kShort);
  Data(*floor, "Description", kShort);
  AddElementTable(*db);
  model->SetState(zeb::TZEBState::Ready);
  AddRow(*model->FindTable("Business", "ElementTypeDict"), {{"ID", 78}, {"Code", "Region"}});
  auto elements = model->FindTable("Business", "Element");
  AddRow(*elements, {{"ID", 10}, {"ElementTypeID", 78}, {"Description", "A"}});
  if (twoRegions) AddRow(*elements, {{"ID", 11}, {"ElementTypeID", 78}, {"Description", "B"}});
  auto floors = model->FindTable("Business", "Floor");
  AddRow(*floors, {{"ID", 1}, {"Code", "1"}, {"Description", "首层"}, {"RegionID", 10}});
  AddRow(*floors, {{"ID", 2}, {"Code", "2"}, {"Description", "2F"}, {"RegionID", 10}});
  AddRow(*floors,
         {{"ID", 3}, {"Code", "3"}, {"Description", "3F"}, {"RegionID", twoRegions ? 11 : 10}});
  return model;
}

class MappingForm : public ::testing::Test {
 protected:
  void SetUp() override {
    Prompts = std::make_shared<base::TAnsweringDialogService>();
    base::SetDialogService(Prompts);
  }
  void TearDown() override {
    if (auto* form = gui::TMXTSearchAndReplaceForm::Instance()) form->HideAndRelease();
    MXTSearchAndReplace::SetExecute(nullptr);
    MXTIdentifyCADTable::SetMappingDialogMaker(nullptr);
    base::SetDialogService(nullptr);
  }

  // The dialog bound to table and filled as the identifier fills it, shown.
  std::unique_ptr<TMappingForm> Open(TMappingTable& table,
                                     std::shared_ptr<zeb::IZEBModel> model = nullptr) {
    auto form = std::make_unique<TMappingForm>(nullptr, nullptr, std::move(model));
    table.FillTypeList(form->TypeNames());
    form->Bind(&table);
    table.FillFieldList(form->FieldNames(), form->Mapping());
    form->SetFieldFilter([&table](const std::vector<int>& mapping, int field, int col) {
      return table.IsFieldSelectable(mapping, field, col);
    });
    form->HideRegions();
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }

  static QPushButton* Button(TMappingForm& form, const char* name) {
    return form.findChild<QPushButton*>(QString::fromLatin1(name));
  }
  // A click on the cell, with Ctrl to add a range.
  static void ClickCell(TMappingForm& form, int col, int row,
                        Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    grids::TMirokViewGrid* grid = form.Grid();
    const QRect rect = grid->CellRect(col, row);
    ASSERT_FALSE(rect.isEmpty()) << col << "," << row;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, rect.center());
  }
  // A drag from one cell to another selects the range between them.
  static void DragCells(TMappingForm& form, int col1, int row1, int col2, int row2,
                        Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    grids::TMirokViewGrid* grid = form.Grid();
    QTest::mousePress(grid->viewport(), Qt::LeftButton, modifiers,
                      grid->CellRect(col1, row1).center());
    QMouseEvent move(QEvent::MouseMove, QPointF(grid->CellRect(col2, row2).center()),
                     grid->viewport()->mapToGlobal(QPointF(grid->CellRect(col2, row2).center())),
                     Qt::NoButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(grid->viewport(), &move);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, modifiers,
                        grid->CellRect(col2, row2).center());
  }
  std::string Cell(TMappingForm& form, int col, int row) {
    return form.Logic().QueryCellValue(col, row);
  }

  // The floor tree reads the shipped system models.
  orva::test::TGuiSandbox Box;
  std::shared_ptr<base::TAnsweringDialogService> Prompts;
};

TEST_F(MappingForm, ShowsTheTableWithItsMappingTypeAndFloorColumns) {
  TMappingTable table(kMappingSample);
  auto form = Open(table);
  grids::TMirokViewGrid& grid = *form->Grid();
  // One fixed column, four data columns, the type and the floor column; the fixed row, the
  // mapping row and six text rows.
  EXPECT_EQ(grid.ColCount(), 7);
  EXPECT_EQ(grid.RowCount(), 8);
  EXPECT_EQ(Cell(*form, 1, 1), "编号");
  EXPECT_EQ(Cell(*form, 2, 1), "");
  EXPECT_EQ(Cell(*form, 5, 1), "类型");
  EXPECT_EQ(Cell(*form, 6, 1), "对应楼层");
  EXPECT_EQ(Cell(*form, 2, 3), "1000");
  EXPECT_EQ(Cell(*form, 5, 4), "门联窗");
  EXPECT_EQ(Cell(*form, 6, 7), "F5");
  grids::TCellAttrInfo info;
  form->Logic().QueryCellAttribute(3, 1, grids::ca::kAll, info);
  EXPECT_EQ(info.BackColor, grids::Rgb(255, 255, 0)) << "the mapping row is yellow";

  // The mapping row offers the fields in a drop-down list; its type and floor cells are not
  // edited; the text rows pick a kind from a list and open the floor dialog from a button.
  EXPECT_EQ(form->Logic().QueryEditStyle(2, 1), grids::TEditStyle::esPickList);
  EXPECT_TRUE(form->Logic().IsReadOnlyCell(5, 1));
  EXPECT_TRUE(form->Logic().IsReadOnlyCell(6, 1));
  EXPECT_EQ(form->Logic().QueryEditStyle(5, 3), grids::TEditStyle::esPickList);
  EXPECT_EQ(form->Logic().QueryEditStyle(6, 3), grids::TEditStyle::esEllipsis);

  // A field chosen from the mapping row's list.
  ASSERT_TRUE(grid.FocusCell(2, 1, grids::TMoveReason::mrMouse));
  ASSERT_TRUE(grid.ShowEditor());
  auto* combo = qobject_cast<QComboBox*>(grid.Editor());
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->count(), 4);
  combo->setCurrentIndex(1);
  emit combo->activated(1);
  EXPECT_EQ(form->Mapping(), (std::vector<int>{0, 1, -1, -1, -1}));
  EXPECT_EQ(Cell(*form, 2, 1), "宽度");

  // A cell typed over; a kind chosen for a row.
  ASSERT_TRUE(grid.FocusCell(3, 2, grids::TMoveReason::mrMouse));
  ASSERT_TRUE(grid.ShowEditor());
  auto* edit = grid.Editor()->findChild<QLineEdit*>();
  if (edit == nullptr) edit = qobject_cast<QLineEdit*>(grid.Editor());
  ASSERT_NE(edit, nullptr);
  edit->selectAll();
  QTest::keyClicks(edit, " 2200 ");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(table.GetCellText(0, 2), "2200");
  ASSERT_TRUE(grid.FocusCell(5, 7, grids::TMoveReason::mrMouse));
  ASSERT_TRUE(grid.ShowEditor());
  combo = qobject_cast<QComboBox*>(grid.Editor());
  ASSERT_NE(combo, nullptr);
  combo->setCurrentIndex(3);
  emit combo->activated(3);
  EXPECT_EQ(table.GetRowTypes()[5], 3);

  // The popup menu holds the six actions with their captions.
  QStringList captions;
  for (QAction* action : form->PopupMenu()->actions())
    if (!action->isSeparator()) captions << action->text();
  EXPECT_EQ(captions.join(","), QString::fromUtf8("删除行,删除列,复制行,复制列,合并行,合并列"));
  EXPECT_EQ(form->btnReplace()->text(), QString::fromUtf8("批量替换"));
  // A right click pops the menu up over the clicked cell, which becomes the current one.
  QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, grid.CellRect(2, 4).center());
  EXPECT_TRUE(form->PopupMenu()->isVisible());
  EXPECT_EQ(grid.Row(), 4);
  form->PopupMenu()->hide();
  MappingShot(*form, "mapping_form");
}

TEST_F(MappingForm, AColumnScheduleHasNeitherTypeNorFloorColumnButARegionBox) {
  TMappingTable table({{"KZ1", "600x600", "基础~3.550"}, {"KZ2", "D600", "3.550~7.150"}}, false,
                      false);
  auto form = Open(table);
  EXPECT_EQ(form->Grid()->ColCount(), 4);
  EXPECT_EQ(Cell(*form, 3, 3), "3.550~7.150");
  form->ShowRegions({"A", "B"}, "B");
  EXPECT_TRUE(form->RegionsShown());
  EXPECT_EQ(form->RegionText(), "B");
  form->SelRegionBox()->setCurrentIndex(0);
  EXPECT_EQ(form->RegionText(), "A");
  MappingShot(*form, "mapping_form_regions");
  // The last data column is the last column: selecting it with the others deletes nothing.
  DragCells(*form, 1, 2, 3, 3);
  Prompts->SetDefaultAnswer(base::kMrYes);
  QTest::mouseClick(Button(*form, "btnDelCol"), Qt::LeftButton);
  EXPECT_EQ(Prompts->Texts(), std::vector<std::string>{kMsgCannotDelAllCols});
  ClickCell(*form, 3, 2);
  QTest::mouseClick(Button(*form, "btnDelCol"), Qt::LeftButton);
  EXPECT_EQ(table.Texts(), (TTable{{"KZ1", "600x600"}, {"KZ2", "D600"}}));
  EXPECT_EQ(form->Grid()->ColCount(), 3);
}

TEST_F(MappingForm, OkRefusesAMappingWithoutColumnsOrWithAFieldTwice) {
  struct TCase {
    const char* Name;
    std::vector<int> Mapping;
    bool Accepted;
  };
  const std::vector<TCase> cases = {
      {"nothing mapped", {-1, -1, -1, -1, -1}, false},
      {"a field twice", {0, 1, 1, -1, -1}, false},
      {"every field once", {0, 1, 2, 3, -1}, true},
      {"one field", {-1, -1, 2, -1, -1}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMappingTable table(kMappingSample);
    auto form = Open(table);
    form->Mapping() = c.Mapping;
    Prompts->ClearRecords();
    QTest::mouseClick(form->OkButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(form->isVisible(), !c.Accepted);
    EXPECT_EQ(form->result(), c.Accepted ? QDialog::Accepted : 0);
    EXPECT_EQ(Prompts->Texts(),
              c.Accepted ? std::vector<std::string>{} : std::vector<std::string>{kMsgWrongMapping});
  }

  // A mapped column copied carries its field twice: OK refuses until one is changed.
  TMappingTable table(kMappingSample);
  auto form = Open(table);
  ClickCell(*form, 1, 3);
  Prompts->QueueAnswer(base::kMrYes);
  QTest::mouseClick(Button(*form, "btnCopyCol"), Qt::LeftButton);
  EXPECT_EQ(form->Mapping(), (std::vector<int>{0, 0, -1, -1, -1, -1}));
  EXPECT_EQ(table.Texts()[1], (std::vector<std::string>{"M2", "M2", "1000", "2100", "4"}));
  EXPECT_EQ(Cell(*form, 6, 1), "类型");
  Prompts->ClearRecords();
  QTest::mouseClick(form->OkButton(), Qt::LeftButton);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(Prompts->Texts(), std::vector<std::string>{kMsgWrongMapping});
}

TEST_F(MappingForm, RefusedActionsSayWhyAndChangeNothing) {
  struct TCase {
    const char* Button;
    int Col;
    int Row;
    const char* Message;
    bool TypeColumn = true;
  };
  // Columns: 1-4 data, 5 type, 6 floor; rows: 1 mapping, 2-7 texts.
  const std::vector<TCase> cases = {
      {"btnMergeCol", 1, 3, kMsgNoColToMerge},
      {"btnMergeCol", 5, 3, kMsgNoColToMerge},
      {"btnMergeCol", 6, 3, kMsgNoColToMerge},
      {"btnMergeRow", 2, 2, kMsgNoRowToMerge},
      {"btnMergeRow", 2, 1, kMsgNoRowToMerge},
      {"btnCopyRow", 2, 1, kMsgCannotCopyRow},
      {"btnCopyCol", 5, 3, kMsgCannotCopyCol},
      {"btnCopyCol", 6, 3, kMsgCannotCopyCol},
      {"btnDelRow", 2, 1, kMsgCannotDelRow},
      {"btnDelCol", 6, 3, kMsgCannotDelFloorCol},
      {"btnDelCol", 5, 3, kMsgCannotDelTypeCol},
      // Without a type column the floor column follows the data columns at once.
      {"btnDelCol", 5, 3, kMsgCannotDelFloorCol, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Button) + " at " + std::to_string(c.Col) + "," +
                 std::to_string(c.Row));
    TMappingTable table(kMappingSample, c.TypeColumn);
    auto form = Open(table);
    const int cols = form->Grid()->ColCount();
    ClickCell(*form, c.Col, c.Row);
    Prompts->ClearRecords();
    Prompts->SetDefaultAnswer(base::kMrYes);
    QTest::mouseClick(Button(*form, c.Button), Qt::LeftButton);
    EXPECT_EQ(Prompts->Texts(), std::vector<std::string>{c.Message});
    EXPECT_EQ(table.Texts(), kMappingSample);
    EXPECT_EQ(form->Grid()->ColCount(), cols);
    EXPECT_EQ(form->Grid()->RowCount(), 8);
    EXPECT_EQ(form->Mapping().size(), 5u);
  }

  // Every data column selected, alone or with the type and floor columns: they cannot all go.
  for (int right : {4, 6}) {
    TMappingTable table(kMappingSample);
    auto form = Open(table);
    DragCells(*form, 1, 3, right, 4);
    Prompts->ClearRecords();
    Prompts->SetDefaultAnswer(base::kMrYes);
    QTest::mouseClick(Button(*form, "btnDelCol"), Qt::LeftButton);
    EXPECT_EQ(Prompts->Texts(), std::vector<std::string>{kMsgCannotDelAllCols});
    EXPECT_EQ(table.Texts(), kMappingSample);
  }

  // A No to the question changes nothing either.
  TMappingTable table(kMappingSample);
  auto form = Open(table);
  ClickCell(*form, 2, 4);
  Prompts->ClearRecords();
  Prompts->SetDefaultAnswer(base::kMrNo);
  for (const char* button :
       {"btnDelRow", "btnDelCol", "btnCopyRow", "btnCopyCol", "btnMergeRow", "btnMergeCol"})
    QTest::mouseClick(Button(*form, button), Qt::LeftButton);
  EXPECT_EQ(Prompts->Texts(), (std::vector<std::string>{kAskDelRow, kAskDelCol, kAskCopyRow,
                                                        kAskCopyCol, kAskMergeRow, kAskMergeCol}));
  EXPECT_EQ(table.Texts(), kMappingSample);
  EXPECT_EQ(form->Grid()->ColCount(), 7);
}

TEST_F(MappingForm, DeletesExactlyTheSelectedRowsWhateverTheOrderOfTheRanges) {
  // Grid rows 2-7 are text rows 0-5; each case selects ranges in its order.
  struct TCase {
    const char* Name;
    std::vector<std::pair<int, int>> Ranges;  // grid rows, top and bottom
  };
  const std::vector<TCase> cases = {
      {"top range first", {{3, 4}, {6, 6}}},
      {"bottom range first", {{6, 6}, {3, 4}}},
      {"overlapping ranges", {{3, 4}, {4, 4}, {6, 6}}},
      {"with the mapping row", {{1, 1}, {6, 6}, {3, 4}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMappingTable table(kMappingSample);
    auto form = Open(table);
    bool first = true;
    for (const auto& [top, bottom] : c.Ranges) {
      DragCells(*form, 2, top, 3, bottom, first ? Qt::NoModifier : Qt::ControlModifier);
      first = false;
    }
    ASSERT_EQ(form->Grid()->Selections().Count(), static_cast<int>(c.Ranges.size()));
    Prompts->SetDefaultAnswer(base::kMrYes);
    QTest::mouseClick(Button(*form, "btnDelRow"), Qt::LeftButton);
    EXPECT_EQ(table.Texts(), (TTable{kMappingSample[0], kMappingSample[3], kMappingSample[5]}));
    EXPECT_EQ(table.GetRowFloors(), (std::vector<std::string>{"F0", "F3", "F5"}));
    EXPECT_EQ(table.GetRowTypes(), (std::vector<int>{0, 3, 1}));
    EXPECT_EQ(form->Grid()->RowCount(), 5);
  }
}

TEST_F(MappingForm, DeletesTheSelectedDataColumnsWithTheirFieldsOnly) {
  // Ranges selected right first or left first, and a range that reaches into the type and
  // floor columns: the data columns they cover go, each once, with their mapping entries.
  struct TCase {
    const char* Name;
    std::vector<std::pair<int, int>> Ranges;  // grid columns, left and right
  };
  const std::vector<TCase> cases = {
      {"left range first", {{1, 1}, {3, 3}}},
      {"right range first", {{3, 3}, {1, 1}}},
      {"into the floor column", {{3, 6}, {1, 1}}},
      {"overlapping", {{1, 1}, {1, 1}, {3, 3}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMappingTable table(kMappingSample);
    auto form = Open(table);
    form->Mapping() = {0, 1, 2, 3, -1};
    bool first = true;
    for (const auto& [left, right] : c.Ranges) {
      DragCells(*form, left, 3, right, 4, first ? Qt::NoModifier : Qt::ControlModifier);
      first = false;
    }
    Prompts->ClearRecords();
    Prompts->SetDefaultAnswer(base::kMrYes);
    QTest::mouseClick(Button(*form, "btnDelCol"), Qt::LeftButton);
    EXPECT_EQ(Prompts->Texts(), std::vector<std::string>{kAskDelCol});
    const std::string name = c.Name;
    if (name == "into the floor column") {
      // Columns 1, 3 and 4 (data) go; the type and floor columns stay.
      EXPECT_EQ(table.Texts()[0], (std::vector<std::string>{"900"}));
      EXPECT_EQ(form->Mapping(), (std::vector<int>{1, -1}));
      EXPECT_EQ(form->Grid()->ColCount(), 4);
    } else {
      EXPECT_EQ(table.Texts()[0], (std::vector<std::string>{"900", "3"}));
      EXPECT_EQ(form->Mapping(), (std::vector<int>{1, 3, -1}));
      EXPECT_EQ(form->Grid()->ColCount(), 5);
    }
    EXPECT_EQ(Cell(*form, form->Grid()->ColCount() - 1, 2), "F0");
    EXPECT_EQ(Cell(*form, form->Grid()->ColCount() - 2, 2), "门");
  }
}

TEST_F(MappingForm, CopiesAndMergesRowsAndColumnsWithTheirFieldsKindsAndFloors) {
  TMappingTable table(kMappingSample);
  auto form = Open(table);
  form->Mapping() = {0, 1, 2, -1, -1};
  Prompts->SetDefaultAnswer(base::kMrYes);

  // Merging column 3 into 2: texts joined, the merged column keeps the field of column 3.
  ClickCell(*form, 3, 2);
  QTest::mouseClick(Button(*form, "btnMergeCol"), Qt::LeftButton);
  EXPECT_EQ(table.Texts()[0], (std::vector<std::string>{"M1", "9002100", "3"}));
  EXPECT_EQ(form->Mapping(), (std::vector<int>{0, 2, -1, -1}));
  EXPECT_EQ(form->Grid()->ColCount(), 6);

  // Merging text row 2 into row 1: texts joined cell by cell, the kind and floors of row 2
  // go with it.
  ClickCell(*form, 1, 4);
  QTest::mouseClick(Button(*form, "btnMergeRow"), Qt::LeftButton);
  EXPECT_EQ(table.Texts()[1], (std::vector<std::string>{"M2C1", "1000210015001800", "46"}));
  EXPECT_EQ(table.GetRowTypes(), (std::vector<int>{0, 1, 3, 0, 1}));
  EXPECT_EQ(table.GetRowFloors(), (std::vector<std::string>{"F0", "F1", "F3", "F4", "F5"}));
  EXPECT_EQ(form->Grid()->RowCount(), 7);

  // Copying a row: the copy follows it with its kind and floors.
  ClickCell(*form, 1, 2);
  QTest::mouseClick(Button(*form, "btnCopyRow"), Qt::LeftButton);
  EXPECT_EQ(table.Texts()[1], table.Texts()[0]);
  EXPECT_EQ(table.GetRowTypes(), (std::vector<int>{0, 0, 1, 3, 0, 1}));
  EXPECT_EQ(table.GetRowFloors()[1], "F0");
  EXPECT_EQ(form->Grid()->RowCount(), 8);
  EXPECT_EQ(Cell(*form, 4, 3), "门");
}

TEST_F(MappingForm, FillDragRepeatsTextsOnlyIntoColumnsOfTheirKind) {
  TMappingTable table(kMappingSample);
  auto form = Open(table);
  grids::TMirokViewGrid& grid = *form->Grid();
  // Down: a text, a kind and a floor text repeated over the rows below.
  ASSERT_TRUE(grid.FillRange({2, 2, 2, 2}, {2, 3, 2, 4}));
  ASSERT_TRUE(grid.FillRange({5, 2, 6, 2}, {5, 3, 6, 3}));
  EXPECT_EQ(table.GetCellText(1, 1), "900");
  EXPECT_EQ(table.GetCellText(2, 1), "900");
  EXPECT_EQ(table.GetCellText(3, 1), "1800");
  EXPECT_EQ(table.GetRowTypes()[1], 0);
  EXPECT_EQ(table.GetRowFloors()[1], "F0");
  // Sideways from the last data column: the type and floor columns take nothing.
  ASSERT_TRUE(grid.FillRange({4, 5, 4, 5}, {5, 5, 6, 5}));
  EXPECT_EQ(table.GetRowTypes()[3], 3);
  EXPECT_EQ(table.GetRowFloors()[3], "F3");
  // Into the mapping row nothing is written.
  ASSERT_TRUE(grid.FillRange({1, 3, 1, 3}, {1, 1, 1, 2}));
  EXPECT_EQ(form->Mapping()[0], 0);
  EXPECT_EQ(table.GetCellText(0, 0), "M2");
}

TEST_F(MappingForm, ReplaceFindsCellsInTheGridAndReplacesThroughTheDialog) {
  gui::InstallSearchAndReplaceForm();
  TMappingTable table(kMappingSample);
  auto form = Open(table);
  grids::TMirokViewGrid& grid = *form->Grid();
  // A cell still being typed in is stored before the search starts.
  ASSERT_TRUE(grid.FocusCell(1, 7, grids::TMoveReason::mrMouse));
  ASSERT_TRUE(grid.ShowEditor());
  grid.EditorTextEdited("DK1800");
  std::vector<grids::TGridCoord> found;
  std::string redCell;
  MappingWhenShown<gui::TMXTSearchAndReplaceForm>([&](gui::TMXTSearchAndReplaceForm& dialog) {
    dialog.SearchBox()->setEditText("1800");
    dialog.ReplaceBox()->setEditText("1850");
    dialog.SearchNextAction()->trigger();
    found.push_back({grid.Col(), grid.Row()});
    grids::TCellAttrInfo info;
    form->Logic().QueryCellAttribute(grid.Col(), grid.Row(), grids::ca::kAll, info);
    if (info.FontColor == grids::Rgb(255, 0, 0)) redCell = Cell(*form, grid.Col(), grid.Row());
    dialog.SearchNextAction()->trigger();
    found.push_back({grid.Col(), grid.Row()});
    dialog.ReplaceAllAction()->trigger();
    dialog.CloseAction()->trigger();
  });
  Prompts->ClearRecords();
  QTest::mouseClick(form->btnReplace(), Qt::LeftButton);
  EXPECT_EQ(table.GetCellText(5, 0), "DK1850");
  EXPECT_EQ(found, (std::vector<grids::TGridCoord>{{3, 4}, {2, 5}}));
  EXPECT_EQ(redCell, "1800");
  EXPECT_EQ(table.GetCellText(2, 2), "1850");
  EXPECT_EQ(table.GetCellText(3, 1), "1850");
  EXPECT_EQ(table.GetCellText(3, 2), "1850");

  // The target's reports: a search that ended goes back to the mapping row's first cell; a
  // replace-all, a closed dialog or a cell outside the grid focuses nothing.
  struct TReport {
    int Row, Col;
    grids::TGridCoord Focused;
  };
  for (const TReport& report : std::vector<TReport>{
           {1, 2, {3, 3}}, {-1, 0, {1, 1}}, {-1, -1, {1, 1}}, {6, 0, {1, 1}}, {0, 9, {1, 1}}}) {
    form->FocusFoundCell(report.Row, report.Col);
    EXPECT_EQ((grids::TGridCoord{grid.Col(), grid.Row()}), report.Focused)
        << report.Row << "," << report.Col;
  }
}

TEST_F(MappingForm, TheFloorButtonOfARowWritesTheFloorsChosenInTheFloorDialog) {
  auto model = MappingFloorModel(true);
  TMappingTable table(kMappingSample);
  table.GetRowFloors()[1] = "A[2]";
  auto form = Open(table, model);
  grids::TMirokViewGrid& grid = *form->Grid();
  ASSERT_TRUE(grid.FocusCell(6, 3, grids::TMoveReason::mrMouse));
  ASSERT_TRUE(grid.ShowEditor());
  auto* button = grid.Editor()->findChild<QToolButton*>();
  ASSERT_NE(button, nullptr);
  bool startedWithRow = false;
  MappingWhenShown<TMXTCADIdentTableSelFloorForm>([&](TMXTCADIdentTableSelFloorForm& dialog) {
    startedWithRow = dialog.MultiRegion() && dialog.CheckedFloors() == std::vector<std::int32_t>{2};
    TMXTFloorElementTree& tree = dialog.FloorFrame()->Tree();
    for (orva::TORVATreeNode* node : tree.Tree().Nodes()) {
      const auto record = tree.RecordOf(node);
      if (record && record->Table()->Name() == "Floor" && record->ID() == 3)
        dialog.FloorFrame()->TreeView()->SetCheckState(node, 1);
    }
    MappingShot(dialog, "mapping_floor_form");
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
  });
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(startedWithRow);
  EXPECT_EQ(table.GetRowFloors()[1], "A[2];B[3]");
  // The open editor closed without storing its old text over the chosen floors.
  EXPECT_FALSE(grid.EditorMode());
  EXPECT_EQ(Cell(*form, 6, 3), "A[2];B[3]");
}

TEST_F(MappingForm, TheIdentifiersRunShowsTheInstalledDialog) {
  gui::InstallTableMappingDialog();
  TMappingTable table(kMappingSample);
  QString caption;
  int rows = 0;
  MappingWhenShown<TMappingForm>([&](TMappingForm& form) {
    caption = form.windowTitle();
    rows = form.Grid()->RowCount();
    EXPECT_FALSE(form.RegionsShown());
    form.Mapping()[2] = 2;
    QTest::mouseClick(form.OkButton(), Qt::LeftButton);
  });
  ASSERT_TRUE(table.RunMappingDialog());
  EXPECT_EQ(caption, QString::fromUtf8("识别门窗表 —选择对应列"));
  EXPECT_EQ(rows, 8);
  EXPECT_EQ(table.GetColumnFields(), (std::vector<int>{0, -1, 2, -1, -1}));

  MappingWhenShown<TMappingForm>(
      [](TMappingForm& form) { QTest::mouseClick(form.CancelButton(), Qt::LeftButton); });
  EXPECT_FALSE(table.RunMappingDialog());
}

class TableFloorForm : public MappingForm {};

TEST_F(TableFloorForm, WritesTheCodesOfOneRegionOrEachRegionWithItsCodes) {
  struct TCase {
    bool TwoRegions;
    std::string Start;
    std::vector<std::int32_t> Checked;
    std::vector<std::int32_t> Check;  // then checked by the user
    std::string Text;
  };
  const std::vector<TCase> cases = {
      {false, "1", {1}, {2, 3}, "1,2,3"},
      {false, "2,3", {2, 3}, {}, "2,3"},
      {true, "A[1]", {1}, {2, 3}, "A[1,2];B[3]"},
      {true, "B[3]", {3}, {}, "B[3]"},
      {true, "A[1,2];B[3]", {1, 2, 3}, {}, "A[1,2];B[3]"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Start);
    auto model = MappingFloorModel(c.TwoRegions);
    TMXTCADIdentTableSelFloorForm form;
    form.Load(model, TableRegionCount(*model) > 1, c.Start);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("对应楼层"));
    EXPECT_EQ(form.CheckedFloors(), c.Checked);
    TMXTFloorElementTree& tree = form.FloorFrame()->Tree();
    for (orva::TORVATreeNode* node : tree.Tree().Nodes()) {
      const auto record = tree.RecordOf(node);
      if (!record || record->Table()->Name() != "Floor") continue;
      for (std::int32_t id : c.Check)
        if (record->ID() == id) form.FloorFrame()->TreeView()->SetCheckState(node, 1);
    }
    EXPECT_EQ(form.FloorText(), c.Text);
    EXPECT_TRUE(form.OkButton()->isEnabled());
  }
}

TEST_F(TableFloorForm, FloorsThatNoLongerExistCheckNothingAndOkWaitsForAFloor) {
  auto model = MappingFloorModel(true);
  TMXTCADIdentTableSelFloorForm form;
  form.Load(model, true, "C[7];A[9]");
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_TRUE(form.CheckedFloors().empty());
  EXPECT_FALSE(form.acOK()->isEnabled());
  EXPECT_FALSE(form.OkButton()->isEnabled());
  // The user ticks everything through the frame's action, then nothing again.
  form.FloorFrame()->SelectAllAction()->trigger();
  EXPECT_TRUE(form.OkButton()->isEnabled());
  EXPECT_EQ(form.FloorText(), "A[1,2];B[3]");
  form.FloorFrame()->NoSelectAllAction()->trigger();
  EXPECT_FALSE(form.OkButton()->isEnabled());
}

}  // namespace
}  // namespace mxt::test
