// The sketch map (示意图) of 量差分析 in the program, as a new user reaches it: the welcome
// wizard's new comparison of the generated sample, 对比计算, module 104's element table, the
// thicker wall's row, and the two plan views drawn in OpenGL on the X display. Pixels read back
// prove the painting of same-position elements: the centre of side B's wall along the thick
// wall is red while 显示同俯视 is on and has its own colour again after. The same on the sample
// drawn with side B around another base point. APP_SCREENSHOTS names a folder for pictures.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>
#include <set>
#include <string>

#include "app/program_wiring.h"
#include "app/shell_test_util.h"
#include "base/dialogs.h"
#include "base/format.h"
#include "compare/gui/compare_calc_form.h"
#include "compare/results/element_provider.h"
#include "compare/run_entry.h"
#include "compare/vpq_project.h"
#include "edit/gui/editor_frame_widget.h"
#include "framework/gui/file_dialogs.h"
#include "framework/gui/gui_test_util.h"
#include "framework/gui/main_form.h"
#include "framework/gui/main_form_logic.h"
#include "framework/gui/project_form.h"
#include "framework/gui/startup.h"
#include "framework/gui/welcome_wizard.h"
#include "model/core/axis_grid_service.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/element_draw_obj.h"
#include "model/elements/element_model_startup.h"
#include "model/param/param_startup.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "result_row_click.h"
#include "sketch_map_walk.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/results/gui/ent_report_module_table.h"
#include "ui/results/gui/ent_report_qty_frame.h"
#include "ui/results/gui/qty_compare_frame.h"
#include "ui/results/gui/result_page.h"
#include "ui/results/gui/sketch_map_frame.h"
#include "ui/setup/gui/calc_qty_form.h"
#include "ui/setup/gui/floor_match_form.h"
#include "ui/setup/gui/new_proj_form.h"
#include "ui/setup/gui/set_origin_point_form.h"
#include "view/element/axis_grid_objects.h"
#include "view/element/scene_viewer.h"
#include "view/gui/scene_viewer_widget.h"

namespace vpq {
namespace {

namespace fs = std::filesystem;
using shelltest::WhenShown;
using test::kMapCaptionA;
using test::kMapFirstBodyRow;

// What of B lies where A's ribbon window is.
std::set<std::string> ExpectedPainted() {
  return {"带形窗"};
}

class SketchMapShell : public test::TSketchMapWalk {
 protected:
  // Red however dim the light or the element's transparency leaves it: green and blue near 0.
  static bool Red(const QColor& c) {
    return c.red() >= 20 && c.green() <= c.red() / 8 && c.blue() <= c.red() / 8;
  }

  // The thick wall's row: each view its side's wall over the floor's axis grid, the wall in
  // its style's colour; 显示同俯视 paints nothing, as B's pair is B's row itself.
  void ProveThickWallRow(const std::string& tag) {
    for (const bool audit : {true, false}) {
      SCOPED_TRACE(audit ? "A" : "B");
      ASSERT_EQ(Map->Map().RowList(audit).size(), 1U);
      EXPECT_FALSE(Map->Map().AxisList(audit).empty()) << "the axis grid is not shown";
      const QImage image =
          Picture(audit, std::string("sketch_map_wall_") + (audit ? "a" : "b") + tag);
      mxt::TMXTElementDrawObj* wall = Map->Map().RowList(audit).front();
      const QColor seen = CentreOf(image, audit, wall);
      EXPECT_GT(seen.red() + seen.green() + seen.blue(), 60) << "the wall is not drawn";
      EXPECT_FALSE(Red(seen));
    }
    Shoot(*Shell, "sketch_map_row" + tag);
  }

  // 显示同俯视 on the row of A's ribbon window (B draws its own at another height, on a row of
  // its own): B's ribbon red at its centre; off: as before. Gives the names of what was painted.
  std::set<std::string> ProveSamePositionPainting(const std::string& tag) {
    std::set<std::string> names;
    QAction* same = Module->Action("acShowSamePositionEdo");
    EXPECT_NE(same, nullptr);
    if (!same) return names;
    EXPECT_TRUE(same->isEnabled()) << "显示同俯视 is not offered";
    ClickElementRow("带形窗", "带形窗");
    EXPECT_EQ(Map->Map().RowList(true).size(), 1U);
    EXPECT_TRUE(Map->Map().RowList(false).empty());
    (void)Picture(false, "sketch_map_b_before" + tag);
    same->trigger();
    QApplication::processEvents();
    const auto painted = Map->Map().SamePositionList(false);
    EXPECT_FALSE(painted.empty()) << "nothing of B lies where A's ribbon is";
    if (painted.empty()) return names;
    Shoot(*Shell, "sketch_map_same_position" + tag);
    const QImage on = Picture(false, "sketch_map_b_same_position" + tag);
    (void)Picture(true, "sketch_map_a_same_position" + tag);
    for (mxt::TMXTElementDrawObj* edo : painted) {
      names.insert(edo->GetName());
      const QColor seen = CentreOf(on, false, edo);
      EXPECT_TRUE(Red(seen)) << edo->GetName() << ": " << seen.name().toStdString();
    }
    // 定位选中图元: B's ribbon picked in view B and handed over with the right button selects
    // its own row; 恢复到定位前 brings back A's row with the red ribbon.
    mxt::TMXTElementDrawObj* ribbonA = Map->Map().RowList(true).front();
    QAction* locate = Module->Action("acLocateSelectedEdo");
    EXPECT_TRUE(locate->isEnabled());
    locate->trigger();
    const auto box = painted.front()->GetBox();
    ClickAt(false, (box.MinX + box.MaxX) / 2, (box.MinY + box.MaxY) / 2);
    ClickAt(false, (box.MinX + box.MaxX) / 2, (box.MinY + box.MaxY) / 2, Qt::RightButton);
    Shoot(*Shell, "sketch_map_located" + tag);
    // The table selected the row of B's ribbon, which holds nothing of side A.
    IVPQResultGridIntf* grid = Module->GetCurrentGrid();
    if (!grid) {
      ADD_FAILURE() << "no table";
      return names;
    }
    std::vector<std::string> keysA, keysB;
    grid->GetLocatedKeys(keysA, true);
    grid->GetLocatedKeys(keysB, false);
    EXPECT_TRUE(keysA.empty());
    EXPECT_FALSE(keysB.empty()) << "B's ribbon did not select its row";
    EXPECT_TRUE(Map->Map().RowList(true).empty());
    // View B shows the located row: B's ribbon, drawn.
    EXPECT_EQ(Map->Map().RowList(false), painted) << "view B is empty on the located row";
    if (!Map->Map().RowList(false).empty()) {
      const QImage located = Picture(false, "sketch_map_b_located" + tag);
      const QColor seen = CentreOf(located, false, painted.front());
      EXPECT_GT(seen.value(), 15) << "the located ribbon is not drawn";
    }
    QAction* back = Module->Action("acBackFromLOcateSelectedEdos");
    EXPECT_TRUE(back->isEnabled());
    back->trigger();
    QApplication::processEvents();
    Shoot(*Shell, "sketch_map_back_from_locate" + tag);
    EXPECT_EQ(Map->Map().RowList(true), TVPQEDOList{ribbonA});
    EXPECT_EQ(Map->Map().SamePositionList(false), painted) << "the map is not as it was";
    EXPECT_TRUE(same->isChecked());
    same->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(Map->Map().SamePositionList(false).empty());
    // B's own row shows the same element in its style's hue.
    ClickElementRow("带形窗", "-");
    const auto& row = Map->Map().RowList(false);
    EXPECT_NE(std::find(row.begin(), row.end(), painted.front()), row.end());
    const QImage after = Picture(false, "sketch_map_b_own_row" + tag);
    const QColor seen = CentreOf(after, false, painted.front());
    const std::int32_t style = painted.front()->GetDisplayStyle()->GetSolidColor();
    const QColor expected(style & 0xFF, (style >> 8) & 0xFF, (style >> 16) & 0xFF);
    EXPECT_FALSE(Red(seen)) << seen.name().toStdString();
    EXPECT_GT(seen.value(), 15) << "not drawn";
    if (expected.hsvHue() >= 0 && seen.hsvHue() >= 0) {
      const int d = std::abs(expected.hsvHue() - seen.hsvHue());
      EXPECT_LE(std::min(d, 360 - d), 15)
          << "seen " << seen.name().toStdString() << ", style " << expected.name().toStdString();
    }
    return names;
  }

  // The side's element of that name on the floor.
  mxt::TMXTElementDrawObj* NamedOnFloor(bool audit, const std::string& name, std::int32_t floor) {
    auto it = Map->Map().Container(audit)->CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (it->Current() && it->Current()->GetFloorID() == floor && it->Current()->GetName() == name)
        return it->Current();
    return nullptr;
  }

  // How many of the name circles of the side's axis grids the base-point form's view draws:
  // each placed circle is checked lit in the axis grid's green at eight points of its ring.
  int LitNameCircles(setup::TVPQSetOriginPointForm& form, bool a) {
    const auto green = [](QRgb c) { return qGreen(c) > 90 && qRed(c) < 60 && qBlue(c) < 60; };
    auto* widget = (a ? form.FrameA() : form.FrameB())->SceneViewer();
    EXPECT_NE(widget, nullptr) << "no OpenGL context on this display";
    auto service =
        std::dynamic_pointer_cast<mxt::TMXTAxisGridService>(form.Logic().Side(a).AxisService);
    if (!widget || !service) return 0;
    QApplication::processEvents();
    const QImage image = widget->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    if (const char* dir = std::getenv("APP_SCREENSHOTS"))
      image.save(QString::fromUtf8(dir) +
                 (a ? "/base_point_after_map_a.png" : "/base_point_after_map_b.png"));
    int rings = 0;
    for (int g = 0; g < service->GetGrids().GetCount(); ++g) {
      auto* edo = dynamic_cast<mxt::TMXTElementDrawObj*>(service->GetGrids().GetItem(g));
      auto* object =
          edo ? dynamic_cast<view::TMXTGLSAxisGrid*>(edo->GetSceneObjectIfAny()) : nullptr;
      if (!object) continue;
      for (const auto& place : object->LabelPlaces()) {
        if (!place.Placed()) continue;
        int lit = 0;
        for (int k = 0; k < 8; ++k) {
          const double angle = k * std::numbers::pi / 4;
          bool near = false;
          for (int dx = -1; dx <= 1 && !near; ++dx)
            for (int dy = -1; dy <= 1 && !near; ++dy) {
              const int px = int(std::lround(place.X + 13 * std::cos(angle))) + dx;
              const int py = int(std::lround(place.Y + 13 * std::sin(angle))) + dy;
              near = px >= 0 && py >= 0 && px < image.width() && py < image.height() &&
                     green(image.pixel(px, py));
            }
          lit += near ? 1 : 0;
        }
        if (lit >= 5) ++rings;
      }
    }
    return rings;
  }
};

TEST_F(SketchMapShell, TheThickWallsRowPaintsBsWallsAlongItRedWhileSamePositionIsOn) {
  ASSERT_NO_FATAL_FAILURE(OpenAndRun(
      (mxt::test::SampleOutput().ContainerFile("A").parent_path() / "Sample.KVT").string()));
  for (const bool audit : {true, false}) {
    EXPECT_EQ(Map->Notice(audit), nullptr);
    EXPECT_TRUE(Map->Box(audit)->title().startsWith(
        QString::fromUtf8(audit ? "审核工程 [数量: 1" : "送审工程 [数量: 1")))
        << Map->Box(audit)->title().toStdString();
  }
  ProveThickWallRow("");
  const auto names = ProveSamePositionPainting("");
  EXPECT_FALSE(names.empty());
  EXPECT_EQ(names, ExpectedPainted());
}

// The other tools on the toolbar, each as a user works it: the larger slab in both views, the
// room's finishes under 显示关联, a distance and an area measured on the axis grid's crossings,
// and locating B's wall picked in view B in the table, then 恢复到定位前.
TEST_F(SketchMapShell, TheToolbarsToolsWorkInTheViews) {
  ASSERT_NO_FATAL_FAILURE(OpenAndRun(
      (mxt::test::SampleOutput().ContainerFile("A").parent_path() / "Sample.KVT").string()));
  // The slab drawn 600 wider in B: each view shows its own.
  ASSERT_NO_FATAL_FAILURE(ClickElementRow("板", "B-2"));
  double widths[2] = {0, 0};
  for (const bool audit : {true, false}) {
    ASSERT_EQ(Map->Map().RowList(audit).size(), 1U);
    mxt::TMXTElementDrawObj* slab = Map->Map().RowList(audit).front();
    const QImage image = Picture(audit, std::string("sketch_map_slab_") + (audit ? "a" : "b"));
    const QColor seen = CentreOf(image, audit, slab);
    EXPECT_GT(seen.red() + seen.green() + seen.blue(), 60) << "the slab is not drawn";
    const auto box = slab->GetBox();
    widths[audit ? 0 : 1] = std::max(box.MaxX - box.MinX, box.MaxY - box.MinY);
  }
  EXPECT_NEAR(widths[1] - widths[0], 600, 1);
  Shoot(*Shell, "sketch_map_slab");

  // 显示关联 on the room's row: its finishes join each view.
  ASSERT_NO_FATAL_FAILURE(ClickElementRow("房间", "办公室"));
  QAction* related = Module->Action("acShowRelatedEdo");
  ASSERT_NE(related, nullptr);
  ASSERT_TRUE(related->isEnabled());
  related->trigger();
  QApplication::processEvents();
  // The room table makes the room's finishes the types searched.
  std::vector<int> finishes;
  for (int id = 33; id <= 39; ++id) finishes.push_back(id);
  EXPECT_EQ(Map->Map().RelatedTypes().Members(), finishes);
  for (const bool audit : {true, false}) {
    std::set<std::string> names;
    for (auto* edo : Map->Map().RelatedList(audit)) names.insert(edo->GetName());
    EXPECT_TRUE(names.count("楼地面-办公室")) << (audit ? "A" : "B");
    EXPECT_TRUE(names.count("天棚-办公室")) << (audit ? "A" : "B");
  }
  Shoot(*Shell, "sketch_map_room_finishes");

  if (related->isChecked()) related->trigger();
  QApplication::processEvents();

  // 距离 and 面积 on the thick wall's row, between the axis grid's crossings of A's view.
  ASSERT_NO_FATAL_FAILURE(ClickElementRow("墙", "Q-南1"));
  const auto wall = Map->Map().RowList(true).front()->GetBox();
  // The wall runs along the axis from the origin to the next crossing.
  const double bay = wall.MinX + wall.MaxX;
  Box.Dialogs().ClearRecords();
  Module->Action("acCalcLength")->trigger();
  ClickAt(true, 0, 0);
  ClickAt(true, bay, 0);
  ASSERT_FALSE(Prompts().empty()) << "no distance shown";
  EXPECT_EQ(Prompts().back(), base::Format("两点之间的距离为: %d mm", {int(std::lround(bay))}));
  Module->Action("acCalcLength")->trigger();
  Box.Dialogs().ClearRecords();
  Module->Action("acCalcRegionArea")->trigger();
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {bay, 0}, {bay, bay}})
    ClickAt(true, x, y);
  ClickAt(true, 0, bay);
  ClickAt(true, 0, 0);
  ASSERT_FALSE(Prompts().empty()) << "no area shown";
  EXPECT_TRUE(Prompts().back().starts_with("选择区域的面积为:")) << Prompts().back();
  Module->Action("acCalcRegionArea")->trigger();
}

// A row that names no drawn element (the type's total) shows each side's current floor: its
// walls drawn in both views. 定义基准点 opened afterwards from 对比计算 still draws the name
// circles of both sides' axis grids, and the map takes up rows again after it.
TEST_F(SketchMapShell, ATotalRowShowsTheFloorAndTheBasePointFormStillDrawsItsAxes) {
  ASSERT_NO_FATAL_FAILURE(OpenAndRun(
      (mxt::test::SampleOutput().ContainerFile("A").parent_path() / "Sample.KVT").string()));
  auto* table = dynamic_cast<TVPQEntReportModuleTable*>(Module->Table(TVPQTablePart::tpElement));
  ASSERT_NE(table, nullptr);
  TVPQEntReportQtyGridFrame& ent = *table->Frame();
  std::int32_t total = -1;
  for (std::int32_t row = kMapFirstBodyRow; row < ent.Grid()->RowCount() && total < 0; ++row)
    if (ent.Table().GetProvider().GetRowLevel(row) == TVPQGridLevel::glEntType) total = row;
  ASSERT_GT(total, 0) << "no total row";
  ASSERT_NO_FATAL_FAILURE(test::ClickResultRow(*ent.Grid(), kMapCaptionA, total));
  for (const bool audit : {true, false}) {
    SCOPED_TRACE(audit ? "A" : "B");
    EXPECT_TRUE(Map->Map().RowList(audit).empty());
    const QImage image = Picture(audit, std::string("sketch_map_floor_") + (audit ? "a" : "b"));
    // The thick wall and the floor's other walls drawn in plan.
    std::vector<mxt::TMXTElementDrawObj*> walls{NamedOnFloor(audit, "Q-南1", 1)};
    ASSERT_NE(walls.front(), nullptr);
    auto it = Map->Map().Container(audit)->CreateIteratorAll();
    for (it->First(); !it->Eof() && walls.size() < 4; it->Next())
      if (it->Current() && it->Current()->GetFloorID() == 1 &&
          it->Current()->GetElementTypeID() == 0 && it->Current() != walls.front())
        walls.push_back(it->Current());
    ASSERT_GE(walls.size(), 2U);
    int drawn = 0;
    for (mxt::TMXTElementDrawObj* wall : walls) {
      const QColor seen = CentreOf(image, audit, wall);
      drawn += seen.red() + seen.green() + seen.blue() > 60 ? 1 : 0;
    }
    EXPECT_EQ(drawn, static_cast<int>(walls.size())) << "the floor's walls are not drawn";
  }
  Shoot(*Shell, "sketch_map_floor");

  QAction* calc = nullptr;
  for (QAction* action : Page->Toolbar()->actions())
    if (action->objectName() == "acCalcQuantity") calc = action;
  ASSERT_NE(calc, nullptr);
  bool shown = false;
  WhenShown<setup::TVPQCalcQtyForm>([&](setup::TVPQCalcQtyForm& dialog) {
    WhenShown<setup::TVPQSetOriginPointForm>([&](setup::TVPQSetOriginPointForm& form) {
      shown = true;
      QApplication::processEvents();
      for (const bool a : {true, false})
        EXPECT_GE(LitNameCircles(form, a), 4) << (a ? "A" : "B") << ": the name circles";
      Shoot(form, "base_point_form_after_map");
      form.BtnCancel()->click();
    });
    dialog.BtnSetOriginPoint()->click();
    dialog.reject();
  });
  calc->trigger();
  QApplication::processEvents();
  ASSERT_TRUE(shown) << "定义基准点 did not show the form";
  // The form's show took the map's views down; the next row shows again.
  ASSERT_NO_FATAL_FAILURE(ClickElementRow("墙", "Q-南1"));
  ProveThickWallRow("_after_base_point_form");
}

// Side B drawn around another base point (its .KVT holds each side's base point at its grid
// start): the same walls are painted, so the views apply the offset between the base points.
TEST_F(SketchMapShell, TheShiftedSamplePaintsTheSameWalls) {
  const fs::path generated = Box / "shifted";
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  const std::string command = (bin / "samplegen").string() + " --shifted " + generated.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  ASSERT_NO_FATAL_FAILURE(OpenAndRun((generated / "Sample.KVT").string()));
  auto* project = dynamic_cast<TVPQProject*>(Shell->Logic().Project().get());
  ASSERT_NE(project, nullptr);
  ASSERT_GT(project->GetOriginOffset().Length(), 1.0);
  ProveThickWallRow("_shifted");
  const auto shifted = ProveSamePositionPainting("_shifted");
  EXPECT_FALSE(shifted.empty());
  EXPECT_EQ(shifted, ExpectedPainted());
}

}  // namespace
}  // namespace vpq
