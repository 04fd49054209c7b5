// The property grid over a small object of its own: what the cells show, what the user's
// edits store, and what the grid reports.

#include "edit/gui/prop_grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/shell_test_util.h"
#include "framework/gui/gui_test_util.h"
#include "ui/grids/gui/view_grid.h"

namespace {

using mxt::TPropInfo;

// Properties in a vector; a width change also changes the area (id 3) when both exist.
class TFakeProps : public mxt::IMXTProp {
 public:
  std::int32_t GetCount() override { return static_cast<std::int32_t>(Props.size()); }
  void GetPropInfo(std::int32_t index, TPropInfo& info) override {
    info = Props.at(static_cast<std::size_t>(index));
  }
  // Stores the text as given and accepts it; refusing is CheckValue's part. The linked value is
  // found by position, not by id: "400" stored in the property named 宽度 writes "800" to Props[2].
  // With two properties or fewer there is no side effect.
  bool SetValue(std::int32_t index, const std::string& text) override {
    Props.at(static_cast<std::size_t>(index)).Value = text;
    if (Props[static_cast<std::size_t>(index)].Name == "宽度" && Props.size() > 2) {
      // std::stoi throws on text that does not begin with a number, so a test with three or more
      // properties must store numeric widths.
      Props[2].Value = std::to_string(std::stoi(text) * 2);
    }
    Stored.emplace_back(index, text);
    return true;
  }
  bool CheckValue(std::int32_t index, const std::string& text, std::string& message) override {
    Checked.push_back(index);
    if (text == "bad") {
      message = "数值非法";
      return false;
    }
    return true;
  }
  // Leaves no entry in Stored; the new value "done" is the one trace of a run, which the grid has
  // to notice by itself.
  void Execute(std::int32_t index) override {
    Props.at(static_cast<std::size_t>(index)).Value = "done";
  }
  std::uint8_t GetLevel(std::int32_t index) override {
    // No levels at all means a flat list. Once one is given, there must be one for each property,
    // since at() throws past the end.
    return Levels.empty() ? 0 : Levels.at(static_cast<std::size_t>(index));
  }
  void SetExpanded(std::int32_t index, bool expanded) override {
    Props.at(static_cast<std::size_t>(index)).Expanded = expanded;
    ExpandCalls.emplace_back(index, expanded);
  }

  std::vector<TPropInfo> Props;
  std::vector<std::uint8_t> Levels;
  std::vector<std::pair<std::int32_t, std::string>> Stored;
  std::vector<std::int32_t> Checked;
  std::vector<std::pair<std::int32_t, bool>> ExpandCalls;
};

// The tests use edit kind 1 for a choice list, 2 for plain text, 4 for an action button and 7 for
// a colour.
TPropInfo Prop(std::uint16_t id, const char* name, const char* value, std::uint8_t editKind = 2) {
  TPropInfo info;
  info.ID = id;
  info.Name = name;
  info.Value = value;
  info.EditKind = editKind;
  return info;
}

// Grid rows are one ahead of property indexes because row 0 holds the headings: row 2 shows
// Props[1]. Column 0 holds the row number, 1 the name and 2 the value.
class PropGrid : public ::testing::Test {
 protected:
  PropGrid() {
    Panel.resize(300, 240);
    Grid = std::make_unique<mxt::TMXTPropGrid>(&Panel);
    Panel.show();
    QApplication::processEvents();
  }
  // Resets the grid while Props and Panel still exist; by member order alone Props would be
  // released before the grid.
  ~PropGrid() override { Grid.reset(); }

  void Show() { Grid->SetParaPoly(Props); }
  grids::TMirokViewGrid& View() { return Grid->Grid(); }
  std::string Cell(std::int32_t col, std::int32_t row) { return Grid->QueryCellValue(col, row); }
  // Types text into the value cell of row and leaves it with Return, as a user does.
  void TypeValue(std::int32_t row, const char* text) {
    ASSERT_TRUE(View().FocusCell(2, row, grids::TMoveReason::mrMouse));
    ASSERT_TRUE(View().ShowEditor());
    QWidget* editor = View().Editor();
    ASSERT_NE(editor, nullptr);
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line == nullptr) line = editor->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    // With the old text selected the keys replace it: typing KZ1 over KZ1 gives KZ1, not KZ1KZ1.
    line->selectAll();
    QTest::keyClicks(line, QString::fromUtf8(text));
    QTest::keyClick(line, Qt::Key_Return);
    QApplication::processEvents();
  }

  orva::test::TGuiSandbox Box;
  QWidget Panel;
  std::unique_ptr<mxt::TMXTPropGrid> Grid;
  std::shared_ptr<TFakeProps> Props = std::make_shared<TFakeProps>();
};

TEST_F(PropGrid, ChoicesShowTheirCaptionAndStoreTheirCode) {
  TPropInfo choice = Prop(1, "类型", "1", 1);
  choice.Choices = "0:A\n1:B";
  Props->Props = {choice, Prop(2, "宽度", "300")};
  Show();
  EXPECT_EQ(Cell(1, 0), "属性名称");
  EXPECT_EQ(Cell(2, 0), "属性值");
  EXPECT_EQ(Cell(2, 1), "B");

  ASSERT_TRUE(View().FocusCell(2, 1, grids::TMoveReason::mrMouse));
  ASSERT_TRUE(View().ShowEditor());
  auto* combo = qobject_cast<QComboBox*>(View().Editor());
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->currentText().toStdString(), "B");
  // Up moves from B at index 1 to A at index 0. That change by itself stores the code and closes
  // the editor, with no Return.
  QTest::keyClick(combo, Qt::Key_Up);
  QApplication::processEvents();
  EXPECT_FALSE(View().EditorMode());
  ASSERT_EQ(Props->Stored.size(), 1u);
  EXPECT_EQ(Props->Stored[0], std::make_pair(0, std::string("0")));
  EXPECT_EQ(Cell(2, 1), "A");

  const std::pair<const char*, const char*> shown[] = {
      {"(1)", "(B)"}, {"-1", ""}, {"", "A"}, {"7", "7"}, {"?", "?"}};
  for (const auto& [value, text] : shown) {
    // No Show or Refresh follows, so the cell text has to be worked out from the object's value at
    // the query. Brackets stay around the caption, -1 shows as empty, an empty value shows the
    // caption of code 0, and unknown text passes unchanged.
    Props->Props[0].Value = value;
    EXPECT_EQ(Cell(2, 1), text) << value;
  }
  EXPECT_EQ(Grid->ConvertInput(1, " B "), "1");
  EXPECT_EQ(Grid->ConvertInput(1, "-1"), "");
}

TEST_F(PropGrid, TheNameIsCheckedEvenUnchangedAndARefusalKeepsTheEditor) {
  Props->Props = {Prop(1, "名称", "KZ1"), Prop(2, "宽度", "300")};
  Show();
  TypeValue(1, "KZ1");
  TypeValue(2, "300");
  // Both rows were left with their old text, yet index 0, the name, went through the check and
  // index 1 did not.
  EXPECT_EQ(Props->Checked, std::vector<std::int32_t>{0});

  TypeValue(2, "bad");
  EXPECT_TRUE(Grid->IsEditing());
  EXPECT_EQ(Box.Dialogs().Texts(), std::vector<std::string>{"数值非法"});
  EXPECT_EQ(Props->Props[1].Value, "300");
  // The refused text is still in the open editor, so validation fails until the edit is cancelled.
  EXPECT_FALSE(Grid->ValidateCurrent());
  Grid->CancelEdit();
  EXPECT_FALSE(Grid->IsEditing());
  EXPECT_EQ(Cell(2, 2), "300");
}

TEST_F(PropGrid, HiddenRowsHaveNoHeightAndNoNumber) {
  TPropInfo hidden = Prop(2, "隐藏", "1");
  hidden.Visible = false;
  TPropInfo readOnly = Prop(3, "面积", "2");
  readOnly.ReadOnly = true;
  Props->Props = {Prop(1, "名称", "KZ1"), hidden, readOnly};
  Show();
  EXPECT_EQ(View().RowHeight(2), 0);
  EXPECT_GT(View().RowHeight(3), 0);
  // Numbers count shown rows, so with row 2 hidden row 3 gets number 2.
  EXPECT_EQ(Cell(0, 1), "1");
  EXPECT_EQ(Cell(0, 2), "");
  EXPECT_EQ(Cell(0, 3), "2");
  EXPECT_TRUE(Grid->IsReadOnlyCell(2, 3));
  EXPECT_TRUE(Grid->IsReadOnlyCell(1, 1));
  EXPECT_FALSE(Grid->IsReadOnlyCell(2, 1));
  grids::TCellAttrInfo name;
  Grid->QueryCellAttribute(1, 3, grids::ca::kAll, name);
  EXPECT_EQ(name.FontColor, 0x808080u);

  // A change that shows the hidden row numbers it again.
  Props->Props[1].Visible = true;
  Grid->Refresh();
  EXPECT_GT(View().RowHeight(2), 0);
  EXPECT_EQ(Cell(0, 3), "3");
}

TEST_F(PropGrid, AColourCellIsFilledWithItsColour) {
  Props->Props = {Prop(1, "名称", "KZ1"), Prop(2, "颜色", "255", 7)};
  Show();
  grids::TCellAttrInfo info;
  Grid->QueryCellAttribute(2, 2, grids::ca::kAll, info);
  EXPECT_EQ(info.BackColor, 255u);
  EXPECT_EQ(info.FontColor, 255u);
  // In the picture: the value cell of the colour row is red.
  View().FocusCell(2, 1, grids::TMoveReason::mrProgram);
  View().CancelEditor();
  QApplication::processEvents();
  const QRect cell = View().CellRect(2, 2);
  ASSERT_FALSE(cell.isEmpty());
  const QImage picture = View().viewport()->grab().toImage();
  // The low byte is the red part, so 255 gives (255, 0, 0). The point lies about five sixths of
  // the way across the cell.
  EXPECT_EQ(picture.pixelColor(cell.center() + QPoint(cell.width() / 3, 0)), QColor(255, 0, 0));
  vpq::shelltest::Shoot(Panel, "prop_grid");
}

TEST_F(PropGrid, AStoreReportsEveryPropertyItChangedAndAnActionToo) {
  Props->Props = {Prop(1, "名称", "KZ1"), Prop(2, "宽度", "300"), Prop(3, "面积", "600"),
                  Prop(4, "重新计算", "", 4)};
  std::vector<std::pair<std::uint16_t, std::string>> reported;
  int changes = 0;
  Grid->OnPropChanged = [&](std::uint16_t id, const std::string& value) {
    reported.emplace_back(id, value);
  };
  Grid->OnChange = [&] { ++changes; };
  Show();
  TypeValue(2, "400");
  // The fake doubled 400 into property 3 during the store. Both values are reported in property
  // order, but OnChange runs once for the whole edit.
  EXPECT_EQ(reported, (std::vector<std::pair<std::uint16_t, std::string>>{{2, "400"}, {3, "800"}}));
  EXPECT_EQ(changes, 1);

  reported.clear();
  Grid->EditButtonClick(2, 4);
  EXPECT_EQ(reported, (std::vector<std::pair<std::uint16_t, std::string>>{{4, "done"}}));
}

TEST_F(PropGrid, LevelsMakeATreeWhoseFoldingTheObjectKeeps) {
  TPropInfo group = Prop(1, "截面", "");
  group.Expanded = true;
  Props->Props = {group, Prop(2, "宽度", "300"), Prop(3, "高度", "500")};
  // Level 0 followed by two rows of level 1 makes the first row the parent of the other two.
  Props->Levels = {0, 1, 1};
  Show();
  EXPECT_TRUE(Grid->IsTree());
  EXPECT_TRUE(View().RowExpanded(1));
  View().SetRowExpanded(1, false);
  EXPECT_EQ(Props->ExpandCalls, (std::vector<std::pair<std::int32_t, bool>>{{0, false}}));
  EXPECT_EQ(View().BodyRowCount(), 1);

  Grid->SetParaPoly(nullptr);
  EXPECT_FALSE(Grid->IsTree());
  EXPECT_FALSE(Grid->HasProps());
  // One heading row and one empty body row remain without an object.
  EXPECT_EQ(View().RowCount(), 2);
  EXPECT_EQ(Cell(2, 1), "");
}

TEST_F(PropGrid, FontsAreWrittenAsNameSizeColourAndStyle) {
  QFont font(QStringLiteral("宋体"));
  font.setPointSize(9);
  font.setBold(true);
  font.setUnderline(true);
  // The last number, 5, joins bold and underline; 255 is the colour passed in.
  EXPECT_EQ(mxt::TMXTPropGrid::FontToText(font, 255), "宋体,9,255,5");
}

}  // namespace
