// The element difference table on a real comparison run of the generated sample, made as
// module 104 makes it and used through its widgets: the type tree, the planted differences
// with their reasons, the selection in both takeoff models, a confirmed value with its undo,
// the header sorts and the reason filter.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <set>

#include "compare/results/element_provider.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/event_list.h"
#include "framework/gui/qt_text.h"
#include "model/core/element_draw_obj.h"
#include "platform/command_log.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/results/gui/ent_report_module_table.h"
#include "ui/results/gui/ent_report_qty_frame.h"
#include "ui/results/gui/sample_project_fixture.h"
#include "ui/results/gui/select_qty_form.h"
#include "ui/results/sample_run.h"
#include "ui/setup/locate_edo.h"

namespace vpq {
namespace {

using Strings = std::vector<std::string>;
using Ids = std::set<std::int32_t>;

// Columns of the grid: captions A and B, the reason, then five cells per quantity (审核, 送审,
// 量差, 量差幅度, 审定值).
constexpr std::int32_t kCaptionA = 1, kReason = 3, kDiff = 2, kConfirm = 4;
constexpr std::int32_t kSubHeader = 1, kFilterRow = 2, kFirstBodyRow = 3;

class EntReportOnSample : public test::SampleProject {
 protected:
  void SetUp() override {
    test::SampleProject::SetUp();
    test::RunComparison(*Project);
    Module = TVPQEntReportModuleTable::Make(Owner, Project);
    ASSERT_TRUE(Module);
    Frame = static_cast<TVPQEntReportModuleTable*>(Module.get())->Frame();
    Frame->SetOnRowChanged([this](grids::IGridControl*, TVPQGridLevel level, TVPQTableKind,
                                  TVPQQtyKind, const TVPQKeyReader&, std::int32_t,
                                  bool) { Levels.push_back(static_cast<int>(level)); });
    Owner->resize(1300, 640);
    Frame->resize(Owner->size());
    Owner->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Owner));
  }
  void TearDown() override {
    Module.reset();
    test::SampleProject::TearDown();
  }

  TVPQEntReportQtyTable& Table() const { return Frame->Table(); }
  grids::TMirokViewGrid& Grid() const { return *Frame->Grid(); }
  std::string Cell(std::int32_t col, std::int32_t row) const {
    return Table().QueryCellValue(col, row);
  }
  // The first column of the shown quantity whose title starts with name.
  std::int32_t Qty(const std::string& name) const {
    for (std::int32_t col = kReason + 1; col < Grid().ColCount(); ++col)
      if (Cell(col, 0).starts_with(name)) return col;
    ADD_FAILURE() << name << " is not shown";
    return 0;
  }
  TVPQGridLevel Level(std::int32_t row) const { return Table().GetProvider().GetRowLevel(row); }
  // The first row of that level whose audited caption starts with name; -1 if none.
  std::int32_t Row(TVPQGridLevel level, const std::string& name) const {
    for (std::int32_t row = kFirstBodyRow; row < Grid().RowCount(); ++row)
      if (Level(row) == level && Cell(kCaptionA, row).starts_with(name)) return row;
    return -1;
  }
  // The element rows' names (without their section text) under the floor row, in grid order.
  Strings ElementsOfFloor(std::int32_t floorRow) const {
    Strings names;
    for (std::int32_t row = floorRow + 1; row < Grid().RowCount(); ++row) {
      if (Level(row) <= TVPQGridLevel::glFloor) break;
      if (Level(row) == TVPQGridLevel::glElement)
        names.push_back(Cell(kCaptionA, row).substr(0, Cell(kCaptionA, row).find('[')));
    }
    return names;
  }
  // A click on the cell as the user makes it, the cell scrolled into view first.
  void Click(std::int32_t col, std::int32_t row, Qt::KeyboardModifiers keys = {}) {
    if (row >= kFirstBodyRow) Grid().SetTopRow(row);
    QApplication::processEvents();
    const QRect rect = Grid().CellRect(col, row);
    ASSERT_FALSE(rect.isEmpty()) << col << "," << row;
    QTest::mouseClick(Grid().viewport(), Qt::LeftButton, keys, rect.center());
  }
  void ClickType(const std::string& text) {
    QTreeWidgetItem* type = nullptr;
    for (auto* item :
         Frame->TypeTree()->findItems(orva::ToQ(text), Qt::MatchExactly | Qt::MatchRecursive))
      if (item->parent()) type = item;
    ASSERT_NE(type, nullptr) << text;
    Frame->TypeTree()->setCurrentItem(type);
    emit Frame->TypeTree()->itemClicked(type, 0);
  }

  // The user picks a reason in the filter row's drop-down.
  void PickReason(const std::string& reason) {
    Click(kReason, kFilterRow);
    if (!Grid().EditorMode()) {
      ASSERT_TRUE(Grid().ShowEditor());
    }
    auto* list = qobject_cast<QComboBox*>(Grid().Editor());
    ASSERT_NE(list, nullptr);
    const int index = list->findText(orva::ToQ(reason));
    ASSERT_GE(index, 0) << reason;
    emit list->activated(index);
    QApplication::processEvents();
  }

  // The drawn elements in a side's selection set.
  Ids Selected(bool sideA) const {
    Ids ids;
    auto& selection = *Side(sideA).GetEDOContainer()->GetSelSetService();
    for (int i = 0; i < selection.GetCount(); ++i) ids.insert(selection.GetItem(i)->GetEDOID());
    return ids;
  }
  // The drawn elements of every element of that name on a side, read from its model.
  Ids DrawnOf(bool sideA, const std::string& name) const {
    auto model = Side(sideA).GetModel();
    auto elements = model->FindTable("Business", "Element");
    auto drawn = model->FindTable("Business", "ElementDrawObj");
    Ids elementIds, ids;
    for (int i = 0; i < elements->Count(); ++i)
      if (elements->Item(i)->GetAsString("Description") == name)
        elementIds.insert(elements->Item(i)->ID());
    for (int i = 0; i < drawn->Count(); ++i)
      if (elementIds.count(drawn->Item(i)->GetAsInteger("ElementID")))
        ids.insert(drawn->Item(i)->ID());
    return ids;
  }
  // An undo of the project as the main form makes it.
  void Undo() {
    Project->GetUndoBeginEvents()->Fire();
    Project->GetCommandLog()->Undo();
    Project->GetUndoEndEvents()->Fire();
  }

  std::unique_ptr<IVPQModuleTable> Module;
  TVPQEntReportQtyGridFrame* Frame = nullptr;
  std::vector<int> Levels;
};

TEST_F(EntReportOnSample, TypesAreGroupedByKindAndTheWallsShowThePlantedReasons) {
  // Every element type of the run once, under its kind, the kinds in their fixed order.
  auto* tree = Frame->TypeTree();
  std::vector<std::pair<std::string, Strings>> kinds;
  std::size_t types = 0;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    auto* kind = tree->topLevelItem(i);
    kinds.push_back({orva::FromQ(kind->text(0)), {}});
    for (int t = 0; t < kind->childCount(); ++t)
      kinds.back().second.push_back(orva::FromQ(kind->child(t)->text(0)));
    types += kind->childCount();
  }
  // Type names carry the system model's display hot keys.
  const std::vector<std::pair<std::string, Strings>> expected{
      // With the columns: a tie column, a cap and the bases on the raft.
      {"柱", {"柱(Z)", "构造柱", "柱帽", "柱墩"}},
      // The embedded, link and tie beams inlaid on the ground storey.
      {"梁", {"梁(L)", "暗梁", "连梁", "圈梁"}},
      // The insulated partition and a pier, the lintels over the windows, the ribbons and the
      // fittings' openings.
      {"墙", {"墙(Q)", "保温墙", "墙垛"}},
      {"门窗洞",
       {"门(M)", "窗(C)", "门联窗", "墙洞(H)", "带形窗", "带形洞", "飘窗", "老虎窗", "过梁(G)",
        "壁龛", "天窗"}},
      // The pit's precast cover, the spiral ramp and the shaft through a slab. (The dormer on the
      // west roof, with the swing window among the openings, keeps its parts within it.)
      {"板", {"板(B)", "预制板", "螺旋板", "板洞"}},
      {"基础",
       {"基础梁", "筏板", "条形基础", "独立基础", "桩承台", "桩", "垫层", "集水坑", "地沟"}},
      {"土方",
       {"大开挖土方", "基槽土方", "基坑土方", "大开挖灰土回填", "基槽灰土回填", "基坑灰土回填",
        "房心回填"}},
      // The parametric stairs (their flights, landings and beams within them), the spiral
      // flight and the wells the stairs climb through.
      {"楼梯", {"楼梯(T)", "螺旋梯段", "楼梯井"}},
      {"装修",
       {"房间(F)", "楼地面(D)", "天棚(P)", "吊顶", "墙面(W)", "墙裙", "踢脚(J)", "独立柱装修"}},
      // The building's outer works, the courtyard, the post-cast strip and the balcony with its
      // parapet and coping, most of whose types the system model gives no hot key.
      {"其它",
       {"建筑面积", "天井", "平整场地", "散水", "台阶", "后浇带", "挑檐", "雨篷", "阳台", "屋面",
        "保温层", "女儿墙(N)", "压顶"}},
      // An equipment base, a moulding and a raised floor on every storey.
      {"自定义", {"自定义点", "自定义线", "自定义面"}}};
  EXPECT_EQ(kinds, expected);
  EXPECT_EQ(types, Frame->GetProvider().Groups().size());

  // The walls: the thicker wall says 属性 on its element and drawn rows, and so does A's wall
  // opposite B's parapet (the conditions a comparison fills at its first open weigh the
  // properties of its sheets); the wall of the door-window whose window B sets lower, and the
  // end walls of the ribbons B draws higher, lose another area, the wall of the alcove B draws
  // shallower another volume (计算式 on their drawn rows); the reversed wall and the others have
  // no reason.
  ClickType("墙(Q)");
  EXPECT_EQ(Table().CurrentEntType(), "墙");
  Frame->ExpandTo(3);
  Strings reasons;
  for (std::int32_t row = kFirstBodyRow; row < Grid().RowCount(); ++row)
    if (!Cell(kReason, row).empty())
      reasons.push_back(Cell(kCaptionA, row) + "/" + Cell(kCaptionA + 1, row) + ":" +
                        Cell(kReason, row));
  // Walls read material, thickness and outer or inner wall; B's parapet is no wall.
  EXPECT_EQ(reasons,
            (Strings{"Q-南1[加气混凝土砌块 240 外墙]/Q-南1[加气混凝土砌块 370 外墙]:属性",
                     "Q-南1[加气混凝土砌块 240 外墙]/Q-南1[加气混凝土砌块 370 外墙]:属性",
                     "Q2-0-0x[加气混凝土砌块 240 外墙]/Q2-0-0x[加气混凝土砌块 240 外墙]:计算式",
                     "Q2-0-0y[加气混凝土砌块 240 外墙]/Q2-0-0y[加气混凝土砌块 240 外墙]:计算式",
                     "Q2-1-0y[加气混凝土砌块 240 内墙]/Q2-1-0y[加气混凝土砌块 240 内墙]:计算式",
                     "Q2-2-0y[加气混凝土砌块 240 外墙]/Q2-2-0y[加气混凝土砌块 240 外墙]:计算式",
                     "Q-屋面[加气混凝土砌块 200 内墙]/Q-屋面:属性",
                     "Q-屋面[加气混凝土砌块 200 内墙]/Q-屋面:属性"}));
  EXPECT_EQ(Level(Row(TVPQGridLevel::glElement, "Q-南1") + 1), TVPQGridLevel::glEDO);
  EXPECT_GE(Row(TVPQGridLevel::glElement, "Q1-1-0y"), 0);
  Grid().FocusCell(kReason, Row(TVPQGridLevel::glElement, "Q-南1"), grids::TMoveReason::mrProgram);
  Shoot(*Owner, "ent_report_sample_walls.png");
}

TEST_F(EntReportOnSample, RowSelectionSelectsTheDrawnElementsOnBothSides) {
  // B draws A's middle beam in two halves: the element row selects the one on A and both
  // halves on B.
  ClickType("梁(L)");
  Frame->ExpandTo(3);
  const Ids beamA = DrawnOf(true, "KL-中"), beamB = DrawnOf(false, "KL-中");
  ASSERT_EQ(beamA.size(), 1u);
  ASSERT_EQ(beamB.size(), 2u);
  const std::int32_t element = Row(TVPQGridLevel::glElement, "KL-中");
  ASSERT_GT(element, 0);
  ASSERT_EQ(Level(element + 1), TVPQGridLevel::glEDO);

  const struct {
    const char* What;
    std::int32_t Row;
    Qt::KeyboardModifiers Keys;
    int Level;
  } clicks[] = {
      {"element row", element, {}, 6},
      {"and its drawn row", element + 1, Qt::ControlModifier, 7},
      {"the type row", kFirstBodyRow, {}, 0},
  };
  for (const auto& click : clicks) {
    Levels.clear();
    Click(kCaptionA, click.Row, click.Keys);
    ASSERT_FALSE(Levels.empty()) << click.What;
    EXPECT_EQ(Levels.back(), click.Level) << click.What;
    if (click.Level == 0) break;
    EXPECT_EQ(Selected(true), beamA) << click.What;
    EXPECT_EQ(Selected(false), beamB) << click.What;
  }
  // The type row selects every drawn beam of both sides, the split halves among them.
  EXPECT_GT(Selected(true).size(), 10u);
  EXPECT_GT(Selected(false).size(), 10u);
  EXPECT_TRUE(
      std::includes(Selected(false).begin(), Selected(false).end(), beamB.begin(), beamB.end()));

  // Arriving with the keyboard selects the row arrived at, not the one left behind.
  Click(kCaptionA, element - 2);
  Levels.clear();
  QTest::keyClick(&Grid(), Qt::Key_Down);
  QTest::keyClick(&Grid(), Qt::Key_Down);
  ASSERT_EQ(Grid().Row(), element);
  ASSERT_FALSE(Levels.empty());
  EXPECT_EQ(Levels.back(), 6);
  EXPECT_EQ(Selected(true), beamA);
  EXPECT_EQ(Selected(false), beamB);
}

TEST_F(EntReportOnSample, ConfirmedValueIsEvaluatedLoggedAndUndone) {
  ClickType("墙(Q)");
  Frame->ExpandTo(3);
  Frame->StartUndoListening();
  const std::int32_t wall = Row(TVPQGridLevel::glElement, "Q-南1");
  const std::int32_t floor = Table().GetProvider().GetParentRow(wall);
  ASSERT_GT(wall, 0);
  const std::int32_t confirm = Qty("长度") + kConfirm;
  const std::string old = Cell(confirm, wall), oldFloor = Cell(confirm, floor);
  ASSERT_EQ(old, Cell(confirm - 4, wall));  // the audited quantity until confirmed
  auto confirms = Project->GetModel()->FindTable("VPQ", "ElementConfirm");
  const int stored = confirms->Count();

  Click(confirm, wall);
  ASSERT_TRUE(Grid().ShowEditor());
  Grid().EditorTextEdited("2*(3+1.5)");
  ASSERT_TRUE(Grid().HideEditor());
  EXPECT_EQ(Cell(confirm, wall), "9");
  EXPECT_NE(Cell(confirm, floor), oldFloor);
  EXPECT_EQ(confirms->Count(), stored + 1);
  std::vector<std::string> undo;
  Project->GetCommandLog()->GetUndoList(1, undo);
  EXPECT_EQ(undo, (Strings{"撤销<对比结果>[审定值]值从[" + old + "]到[9]的修改"}));

  Undo();
  const std::int32_t again = Row(TVPQGridLevel::glElement, "Q-南1");
  ASSERT_GT(again, 0);
  EXPECT_EQ(Cell(confirm, again), old);
  EXPECT_EQ(Cell(confirm, Table().GetProvider().GetParentRow(again)), oldFloor);
  EXPECT_EQ(confirms->Count(), stored);
}

// 选择工程量 opens with the quantities the table shows ticked; 确定 without a change keeps
// every column, 全消 hides them, and 恢复默认 brings them back.
TEST_F(EntReportOnSample, SelectQuantitiesOpensAsTheTableShowsAndItsDefaultRestoresIt) {
  ClickType("墙(Q)");
  // The names of the quantities the grid shows, from the titles of their five columns.
  const auto shownQtys = [&] {
    Strings names;
    for (std::int32_t col = kReason + 1; col + 4 < Grid().ColCount() - 2; col += 5)
      names.push_back(Cell(col, 0).substr(0, Cell(col, 0).find('(')));
    return names;
  };
  const Strings before = shownQtys();
  ASSERT_FALSE(before.empty());
  // One showing of the form: step works it once it is up, then 确定.
  const auto choose = [&](const std::function<void(TVPQSelectQtyForm&)>& step) {
    bool shown = false;
    QTimer::singleShot(0, [&] {
      auto* form = dynamic_cast<TVPQSelectQtyForm*>(QApplication::activeModalWidget());
      if (form == nullptr) return;
      shown = true;
      step(*form);
      form->SubmitButton()->click();
    });
    Frame->Action("acSelectQty")->trigger();
    EXPECT_TRUE(shown);
  };
  Strings ticked;
  choose([&](TVPQSelectQtyForm& form) {
    for (orva::TORVATreeNode* node : form.Logic().Tree().Nodes())
      if (form.Logic().Data(node).Kind == TVPQSelectQty::ENodeKind::Qty &&
          node->Parent()->Text == "墙" && node->StateIndex == 1)
        ticked.push_back(node->Text);
    Shoot(form, "select_qty_opened.png");
  });
  EXPECT_EQ(ticked, before);
  EXPECT_EQ(shownQtys(), before);
  choose([](TVPQSelectQtyForm& form) { form.MenuActions()[1]->trigger(); });  // 全消
  EXPECT_TRUE(shownQtys().empty());
  choose([](TVPQSelectQtyForm& form) { form.DefaultButton()->click(); });
  EXPECT_EQ(shownQtys(), before);
}

// Copy through Ctrl+C: the selected cells as the grid shows them, tab-separated. A right click
// on the filter row opens no menu whose commands would act on the row selected before.
TEST_F(EntReportOnSample, CtrlCCopiesTheSelectedCellsAndTheFilterRowHasNoRowMenu) {
  ClickType("墙(Q)");
  Frame->ExpandTo(3);
  const std::int32_t wall = Row(TVPQGridLevel::glElement, "Q-南1");
  ASSERT_GT(wall, 0);
  const std::int32_t length = Qty("长度");
  Click(length, wall);
  Click(length + 1, wall, Qt::ShiftModifier);
  QApplication::clipboard()->clear();
  QTest::keyClick(&Grid(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
            Cell(length, wall) + "\t" + Cell(length + 1, wall));

  Click(kCaptionA, wall);
  const QPoint filterCell = Grid().CellRect(kCaptionA, kFilterRow).center();
  QContextMenuEvent request(QContextMenuEvent::Mouse, filterCell,
                            Grid().viewport()->mapToGlobal(filterCell));
  QApplication::sendEvent(Grid().viewport(), &request);
  EXPECT_FALSE(Frame->GridMenu()->isVisible());
  EXPECT_EQ(Grid().Row(), wall);
  // Over a body row the menu opens as before.
  const QPoint wallCell = Grid().CellRect(kCaptionA, wall).center();
  QContextMenuEvent overRow(QContextMenuEvent::Mouse, wallCell,
                            Grid().viewport()->mapToGlobal(wallCell));
  QApplication::sendEvent(Grid().viewport(), &overRow);
  EXPECT_TRUE(Frame->GridMenu()->isVisible());
  Frame->GridMenu()->close();
}

// An undo changes values, not what is shown: the rows open before it are open after it.
TEST_F(EntReportOnSample, AnUndoKeepsTheRowsOpenAsTheyWere) {
  ClickType("墙(Q)");
  Frame->ExpandTo(3);
  Frame->StartUndoListening();
  const auto openRows = [&] {
    Strings keys;
    for (std::int32_t row = kFirstBodyRow; row < Grid().RowCount(); ++row)
      if (Grid().RowExpanded(row)) keys.push_back(Table().GetProvider().GetRowKey(row));
    return keys;
  };
  const Strings before = openRows();
  ASSERT_GT(before.size(), 2u);
  const std::int32_t wall = Row(TVPQGridLevel::glElement, "Q-南1");
  ASSERT_GT(wall, 0);
  const std::int32_t confirm = Qty("长度") + kConfirm;
  Click(confirm, wall);
  ASSERT_TRUE(Grid().ShowEditor());
  Grid().EditorTextEdited("7");
  ASSERT_TRUE(Grid().HideEditor());
  Undo();
  EXPECT_EQ(openRows(), before);
  Shoot(*Owner, "ent_report_after_undo.png");
}

// A remark typed into the cell through the keyboard is stored when Enter closes the editor.
// A 审定值 typed on a floor row gives way to the sum when one of its walls gets a value; the
// typed figure stays in the floor's 备注.
TEST_F(EntReportOnSample, AFloorsTypedValueOverriddenByAWallStaysInItsRemark) {
  ClickType("墙(Q)");
  Frame->ExpandTo(3);
  const std::int32_t wall = Row(TVPQGridLevel::glElement, "Q-南1");
  ASSERT_GT(wall, 0);
  const std::int32_t floor = Table().GetProvider().GetParentRow(wall);
  const std::int32_t confirm = Qty("长度") + kConfirm, remark = Grid().ColCount() - 2;
  const auto type = [&](std::int32_t row, const char* text) {
    Click(confirm, row);
    ASSERT_TRUE(Grid().ShowEditor());
    Grid().EditorTextEdited(text);
    ASSERT_TRUE(Grid().HideEditor());
  };
  type(floor, "700");
  EXPECT_EQ(Cell(confirm, floor), "700");
  EXPECT_EQ(Cell(remark, floor), "");
  type(wall, "9");
  EXPECT_NE(Cell(confirm, floor), "700");
  EXPECT_EQ(Cell(remark, floor), "审定值(长度):700");
  Grid().SetTopRow(floor);
  Grid().SetLeftCol(confirm);
  Shoot(*Owner, "ent_report_floor_remark.png");
}

// 求和 over a wall picked by its name (a text cell) sums its quantity columns, as picking it
// by a quantity cell does.
TEST_F(EntReportOnSample, SumOverARowPickedByATextCellGivesItsQuantities) {
  ClickType("墙(Q)");
  Frame->ExpandTo(3);
  const std::int32_t wall = Row(TVPQGridLevel::glElement, "Q-南1");
  ASSERT_GT(wall, 0);
  const std::int32_t audited = Qty("长度");
  const auto sumAfterClickOn = [&](std::int32_t col) {
    Click(col, wall);
    EXPECT_EQ(Grid().Row(), wall);
    Frame->Action("acSumQty")->trigger();
    const auto* sum = Table().SumWindow();
    return sum ? sum->Entries() : TVPQSumEntries{};
  };
  const TVPQSumEntries byText = sumAfterClickOn(1);
  ASSERT_FALSE(byText.empty());
  bool found = false;
  for (const auto& entry : byText)
    if (!entry.Value.empty() && std::stod(entry.Value) == std::stod(Cell(audited, wall)))
      found = true;
  EXPECT_TRUE(found) << Cell(audited, wall);
  EXPECT_EQ(sumAfterClickOn(audited), byText);
}

TEST_F(EntReportOnSample, EnterClosesATypedRemarkAndStoresIt) {
  ClickType("墙(Q)");
  Frame->ExpandTo(3);
  const std::int32_t wall = Row(TVPQGridLevel::glElement, "Q-南1");
  ASSERT_GT(wall, 0);
  const std::int32_t remark = Grid().ColCount() - 2;
  Grid().SetLeftCol(remark);
  Click(remark, wall);
  QTest::keyClick(&Grid(), Qt::Key_O, Qt::NoModifier, 'o');
  ASSERT_NE(Grid().Editor(), nullptr);
  auto* edit = Grid().Editor()->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  QTest::keyClicks(edit, "k");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_FALSE(Grid().EditorMode());
  EXPECT_EQ(Cell(remark, wall), "ok");
  auto remarks = Project->GetModel()->FindTable("VPQ", "EntTypeRemark");
  int found = 0;
  for (int i = 0; i < remarks->Count(); ++i)
    found += remarks->Item(i)->GetAsString("RemarkValue") == "ok";
  EXPECT_EQ(found, 1);
}

TEST_F(EntReportOnSample, HeaderClicksSortUpDownUp) {
  // Floor 1's beams differ in one: KL1-0-0x, shorter on A by its planted expression.
  ClickType("梁(L)");
  const auto firstFloorBeams = [&] {
    Frame->ExpandTo(3);
    return ElementsOfFloor(Row(TVPQGridLevel::glFloor, "1"));
  };
  const Strings before = firstFloorBeams();
  ASSERT_GT(before.size(), 2u);
  ASSERT_EQ(before.front(), "KL1-0-0x");  // the default order happens to put it first
  const std::int32_t diff = Qty("长度") + kDiff;
  ASSERT_EQ(Cell(diff, Row(TVPQGridLevel::glElement, "KL1-0-0x")), "-0.5");
  const struct {
    int Image;
    bool First;
  } clicks[] = {{kImageAscSort, true}, {kImageDecSort, false}, {kImageAscSort, true}};
  for (const auto& click : clicks) {
    Click(diff, kSubHeader);
    const Strings beams = firstFloorBeams();
    ASSERT_EQ(beams.size(), before.size());
    EXPECT_EQ(click.First ? beams.front() : beams.back(), "KL1-0-0x") << click.Image;
    grids::TCellAttrInfo info;
    Table().QueryCellAttribute(diff, kSubHeader, grids::ca::kAll, info);
    EXPECT_EQ(info.ImageIndex, click.Image);
  }
}

TEST_F(EntReportOnSample, ReasonFilterKeepsOnlyItsRows) {
  const struct {
    const char* Type;
    const char* Reason;
    Strings Kept;
  } cases[] = {
      {"墙", "属性", {"Q-南1", "Q-屋面"}},
      {"墙", "计算式", {"Q2-0-0x", "Q2-0-0y", "Q2-1-0y", "Q2-2-0y"}},
      {"柱", "位置不匹配", {"KZ-A独有"}},
      {"墙", "做法", {}},
  };
  for (const auto& c : cases) {
    Frame->ChangeToEntType(c.Type);
    PickReason(c.Reason);
    EXPECT_EQ(Cell(kReason, kFilterRow), c.Reason);
    Strings kept;
    for (std::int32_t row = kFirstBodyRow; row < Grid().RowCount(); ++row) {
      if (Level(row) != TVPQGridLevel::glElement) continue;
      kept.push_back(Cell(kCaptionA, row).substr(0, Cell(kCaptionA, row).find('[')));
      // The element stays by its own reason or by one of its drawn rows'.
      bool because = Cell(kReason, row) == c.Reason;
      for (std::int32_t edo = row + 1;
           edo < Grid().RowCount() && Level(edo) == TVPQGridLevel::glEDO; ++edo)
        because = because || Cell(kReason, edo) == c.Reason;
      EXPECT_TRUE(because) << kept.back();
    }
    EXPECT_EQ(kept, c.Kept) << c.Type << " " << c.Reason;
  }
  Frame->ChangeToEntType("墙");
  PickReason(kNoReasonFilter);
  EXPECT_GT(Grid().RowCount(), 30);
}

TEST_F(EntReportOnSample, PickedElementsSelectTheirRowsAndBackFromLocateRestores) {
  // The rows before: the wall Q1-0-1x's element row.
  ClickType("墙(Q)");
  Frame->ExpandTo(3);
  const std::int32_t before = Row(TVPQGridLevel::glElement, "Q1-0-1x");
  ASSERT_GT(before, 0);
  Click(kCaptionA, before);
  ASSERT_EQ(Table().GetSelectedRows(), (std::vector<std::int32_t>{before}));
  std::vector<results::TVPQUIStateMemento> restored;
  Frame->OnRestoreState = [&](const results::TVPQUIStateMemento& m) { restored.push_back(m); };

  // Walls picked in view B, handed over as the locate state hands its selection: each selects
  // its drawn-element row, with Ctrl the second joins the first.
  auto& selectionB = *Side(false).GetEDOContainer()->GetSelSetService();
  auto pick = [&](const char* name) {
    selectionB.Clear();
    auto* edo = FindEdo(false, name);
    EXPECT_NE(edo, nullptr) << name;
    if (edo) selectionB.Add(edo, false);
    return PickedEDOsOf(selectionB);
  };
  // The drawn-element row under the element row of that name.
  auto edoRow = [&](const char* name) { return Row(TVPQGridLevel::glElement, name) + 1; };
  results::TVPQUIStateMemento module;
  module.SamePositionOn = true;
  module.FloorTextB = "首层";
  IVPQResultGridIntf& grid = *Frame;
  grid.LocateSelected(false, pick("Q1-1-0x"), false, module);
  const std::int32_t located = edoRow("Q1-1-0x");
  ASSERT_EQ(Level(located), TVPQGridLevel::glEDO);
  EXPECT_EQ(Table().GetSelectedRows(), (std::vector<std::int32_t>{located}));
  EXPECT_TRUE(grid.IsActionEnabled("acBackFromLOcateSelectedEdos"));

  // 恢复到定位前: the rows of before and the module's view state come back.
  grid.BackFromLocate();
  EXPECT_EQ(Table().GetSelectedRows(), (std::vector<std::int32_t>{before}));
  ASSERT_EQ(restored.size(), 1u);
  EXPECT_TRUE(restored[0].SamePositionOn);
  EXPECT_EQ(restored[0].FloorTextB, "首层");
  EXPECT_FALSE(grid.IsActionEnabled("acBackFromLOcateSelectedEdos"));

  // With Ctrl the second wall joins the first; going back undoes the newest step only.
  grid.LocateSelected(false, pick("Q1-1-0x"), false, module);
  grid.LocateSelected(false, pick("Q1-2-0y"), true, module);
  EXPECT_EQ(Table().GetSelectedRows(), (std::vector<std::int32_t>{located, edoRow("Q1-2-0y")}));
  EXPECT_EQ(Selected(false).size(), 2u) << "both located walls selected in model B";
  grid.BackFromLocate();
  EXPECT_EQ(Table().GetSelectedRows(), (std::vector<std::int32_t>{located}));
  EXPECT_FALSE(grid.IsActionEnabled("acBackFromLOcateSelectedEdos"));
}

}  // namespace
}  // namespace vpq
