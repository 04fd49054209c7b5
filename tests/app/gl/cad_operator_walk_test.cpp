// The CAD drawing under the sides of 量差分析, walked as a new user walks it in the program: the
// sample comparison run, the difference analysis on a wall's row with its two plan views drawn
// in OpenGL, then the CAD toolbar: only the imports offered without a drawing; plan.dxf laid
// under 送审工程 at 1:1 with its lower-left corner at the origin; moved by two picked points;
// laid under 审核工程 after the question that takes it from 送审工程; the layer display shown and
// hidden by F7 and 图层设置; a layer ticked off in one side's display changing that view only;
// the layer picks and the export acting on a picked line; 清除CAD图 deleting that side's file
// only and taking the drawing commands away; and, saved and reopened, the drawing back in its
// view. Pixels read back prove what the views show. APP_SCREENSHOTS names a folder for
// pictures.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "cad/cad_command_hooks.h"
#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_layer_builder.h"
#include "cad/cad_layers.h"
#include "cad/cad_wiring.h"
#include "cad/gui/cad_layer_state_form.h"
#include "cad/gui/cad_layer_tree_model.h"
#include "compare/vpq_project.h"
#include "edit/model_input_action.h"
#include "edit/model_view_state.h"
#include "framework/gui/file_dialogs.h"
#include "framework/gui/main_form.h"
#include "framework/gui/main_form_logic.h"
#include "geom/curve.h"
#include "model/core/axis_grid_service.h"
#include "model/core/axis_intersections.h"
#include "projects/project_state.h"
#include "projects/takeoff_project.h"
#include "shared/window_activation.h"
#include "sketch_map_walk.h"
#include "ui/results/gui/cad_operator.h"
#include "ui/results/gui/qty_compare_frame.h"
#include "ui/results/gui/result_page.h"
#include "ui/results/gui/sketch_map_frame.h"
#include "view/element/scene_viewer.h"
#include "view/gui/scene_viewer_widget.h"

#ifndef ZEB_PLANS_DIR
#define ZEB_PLANS_DIR ""
#endif

namespace vpq {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDrawingCommands[] = {
    "acInsertCAD",     "acClearCAD",          "acLocateCAD",         "acSetCADScale", "acCADLayer",
    "acCADLayerState", "acShowSelectedLayer", "acHideSelectedLayer", "acExportCAD"};
constexpr const char* kImports[] = {"acImportCAD", "acImportCADToA", "acImportCADToB"};

class CADOperatorWalk : public test::TSketchMapWalk {
 protected:
  void SetUp() override {
    test::TSketchMapWalk::SetUp();
    // The sample as the generator writes it, in a folder of this test: the walk saves it.
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    const std::string command = (bin / "samplegen").string() + " " + std::string(Box / "gen");
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    Kvt = (fs::path(Box / "gen") / "Sample.KVT").string();
    // The program's own file dialog and scale dialog answer: the file dialog through its hook
    // (a desktop file chooser cannot be driven here), the scale dialog by its widgets.
    orva::ORVADialogs::SetDialogHook([this](orva::TORVAFileDialog& dialog) {
      Asked.push_back(dialog.Title());
      Filters.push_back(orva::TORVAFileDialog::QtFilter(dialog.Filter()));
      dialog.SetFileName(dialog.Title() == "导入CAD图形" ? Plan : std::string(Box / "picked.yvd"));
      return true;
    });
    ScaleAnswer = new QTimer(qApp);
    QObject::connect(ScaleAnswer, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog || dialog->objectName() != "MXTCadScaleForm") return;
      auto* edit = dialog->findChild<QLineEdit*>("edtScale");
      auto* ok = dialog->findChild<QPushButton*>("btnOK");
      if (!edit || !ok) return;
      ScalesTyped.push_back(edit->text().toStdString());
      edit->setText("1:1");
      ok->click();
    });
    ScaleAnswer->start(20);
  }
  void TearDown() override {
    delete ScaleAnswer;
    test::TSketchMapWalk::TearDown();
  }

  QAction* Act(const char* name) const { return Module->Action(name); }
  TVPQCADOpeartor& Operator() const { return *Module->CADOperator(); }
  mxt::TMXTCADEdoContainer& Drawing(bool audit) const {
    return *mxt::MXTCADWiring::CADContainerOf(*Map->Map().Side(audit));
  }
  mxt::TMXTProjectModelState& State(bool audit) const {
    return *Map->Map().Side(audit)->GetProjectState()->GetModelState();
  }
  std::vector<std::string> EnabledCommands() const {
    std::vector<std::string> names;
    for (const char* name : kImports)
      if (Act(name)->isEnabled()) names.push_back(name);
    for (const char* name : kDrawingCommands)
      if (Act(name)->isEnabled()) names.push_back(name);
    return names;
  }
  // The lines of a layer of the drawing.
  std::vector<mxt::TMXTCADElementDrawObj*> LinesOf(bool audit, const std::string& layer) const {
    std::vector<mxt::TMXTCADElementDrawObj*> lines;
    if (auto* list = Drawing(audit).GetLayerEdos(layer))
      for (auto* edo : *list)
        if (dynamic_cast<mxt::TMXTCADLineEDO*>(edo)) lines.push_back(edo);
    return lines;
  }
  // The middle of the wall line lying farthest from the drawing's labels, so that a click
  // there picks the wall line and no label turned along a wall or beam beside it.
  geom::THVNPoint3d ClearWallPoint(bool audit) const {
    std::vector<geom::THVNBox2d> labels;
    for (const char* layer : {"BEAM_TEXT", "WINDOW_TEXT", "COLU_TEXT"})
      if (auto* list = Drawing(audit).GetLayerEdos(layer))
        for (auto* edo : *list) labels.push_back(edo->GetBox2d());
    geom::THVNPoint3d best{};
    double bestClearance = -1;
    for (auto* line : LinesOf(audit, "WALL")) {
      const geom::THVNPoint3d m = MiddleOf(line);
      double clearance = 1e18;
      for (const auto& box : labels)
        clearance = std::min(clearance, std::hypot(std::max({box.X1 - m.X, 0.0, m.X - box.X2}),
                                                   std::max({box.Y1 - m.Y, 0.0, m.Y - box.Y2})));
      if (clearance > bestClearance) bestClearance = clearance, best = m;
    }
    return best;
  }
  static geom::THVNPoint3d MiddleOf(mxt::TMXTCADElementDrawObj* edo) {
    const geom::THVNBox2d box = edo->GetBox2d();
    return {(box.X1 + box.X2) / 2, (box.Y1 + box.Y2) / 2, 0};
  }
  // The points that lie inside the view (three pixels off its border).
  std::vector<geom::THVNPoint3d> InView(bool audit, const QImage& image,
                                        const std::vector<geom::THVNPoint3d>& points) {
    std::vector<geom::THVNPoint3d> inside;
    for (const auto& point : points) {
      const auto p = Map->Map().Viewer(audit).WorldToScreen(point);
      if (p[0] >= 3 && p[1] >= 3 && p[0] < image.width() - 3 && p[1] < image.height() - 3)
        inside.push_back(point);
    }
    return inside;
  }
  // How many of the points have a pixel other than the view's background within two pixels.
  int Inked(bool audit, const QImage& image, const std::vector<geom::THVNPoint3d>& points) {
    const QRgb background = image.pixel(1, 1);
    int inked = 0;
    for (const auto& point : points) {
      const auto p = Map->Map().Viewer(audit).WorldToScreen(point);
      const int x = static_cast<int>(std::lround(p[0]));
      const int y = static_cast<int>(std::lround(p[1]));
      bool ink = false;
      for (int dx = -2; dx <= 2 && !ink; ++dx)
        for (int dy = -2; dy <= 2 && !ink; ++dy) {
          const int px = x + dx, py = y + dy;
          if (px >= 0 && py >= 0 && px < image.width() && py < image.height() &&
              image.pixel(px, py) != background)
            ink = true;
        }
      if (ink) ++inked;
    }
    return inked;
  }
  std::vector<geom::THVNPoint3d> TableMiddles(bool audit) const {
    std::vector<geom::THVNPoint3d> points;
    for (auto* edo : LinesOf(audit, "TABLE")) points.push_back(MiddleOf(edo));
    return points;
  }
  void Import(bool audit) {
    Act(audit ? "acImportCADToA" : "acImportCADToB")->trigger();
    QApplication::processEvents();
  }
  mxt::TMXTCadLayerStateForm& LayerForm(bool audit) const {
    return *(audit ? Operator().GetAuditLayerForm() : Operator().GetSubmittedLayerForm());
  }
  // The box of a layer's node clicked as the tree view hands it on.
  void ClickLayerBox(bool audit, const std::string& layer) {
    mxt::TMXTCadLayerStateForm& form = LayerForm(audit);
    for (mxt::TMXTCADLayerTreeNode* node : form.GetLogic().GetTree().AllNodes())
      if (node->GetCaption() == layer) {
        const QModelIndex index = form.GetTreeModel()->IndexOf(node);
        const QRect rect = form.GetTreeView()->visualRect(index);
        ASSERT_TRUE(rect.isValid()) << layer << " is not in the display";
        // The model takes a box change the way the view's click hands it over.
        form.GetTreeModel()->setData(index, Qt::Unchecked, Qt::CheckStateRole);
        QApplication::processEvents();
        return;
      }
    FAIL() << "no node " << layer;
  }
  // The difference analysis with its plan views again after the comparison was reopened.
  void EnterModule() {
    test::ShowPage(*Shell, "对比结果");
    Page =
        std::dynamic_pointer_cast<TVPQCompareResultPage>(Shell->ProjectForm()->GetCurrentModule());
    ASSERT_TRUE(Page);
    ASSERT_NO_FATAL_FAILURE(EnterSplitTable());
    Map = dynamic_cast<TVPQSketchMapFrm*>(Module->DetailTab(TVPQLowerTab::ltMap)->Widget());
    ASSERT_NE(Map, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Map->ViewWidget(false) != nullptr; }, 5000));
    QApplication::processEvents();
  }

  std::string Kvt;
  std::string Plan = std::string(ZEB_PLANS_DIR) + "/plan.dxf";
  std::vector<std::string> Asked;
  std::vector<std::string> Filters;
  // What the scale dialog offered each time it came up.
  std::vector<std::string> ScalesTyped;
  QTimer* ScaleAnswer = nullptr;
};

TEST_F(CADOperatorWalk, TheDrawingGoesUnderEitherSideAndComesBackWithTheComparison) {
  ASSERT_TRUE(fs::exists(Plan)) << Plan;
  ASSERT_NO_FATAL_FAILURE(OpenAndRun(Kvt));
  ASSERT_NE(Module->CADOperator(), nullptr);

  // A new user sees only the imports.
  EXPECT_EQ(EnabledCommands(), (std::vector<std::string>{kImports, kImports + 3}));

  // 导入到送审 of plan.dxf at 1:1: under side B, its lower-left corner at the origin.
  Import(false);
  // The file dialog offered the drawing files the importer reads, patterns as Qt takes them;
  // the scale dialog came up with 1:1.
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0], "导入CAD图形");
  EXPECT_EQ(Filters[0].rfind("DWG文件与矢量图文件(*.DWG *.DXF *.YVD *.CADI);;", 0), 0u)
      << Filters[0];
  EXPECT_EQ(ScalesTyped, (std::vector<std::string>{"1:1"}));
  ASSERT_TRUE(State(false).GetOption(3)) << "no drawing under 送审工程";
  EXPECT_FALSE(State(true).GetOption(3));
  mxt::TMXTBox3d box = Drawing(false).GetBox3d();
  EXPECT_NEAR(box.MinX, 0, 1e-6);
  EXPECT_NEAR(box.MinY, 0, 1e-6);
  EXPECT_EQ(Operator().GetCurrentSide(), kCADSideSubmitted);
  for (const char* name : kDrawingCommands) EXPECT_TRUE(Act(name)->isEnabled()) << name;
  const auto tablesB = TableMiddles(false);
  ASSERT_GE(tablesB.size(), 10u);
  const QImage drawnB = Picture(false, "cad_walk_b_imported");
  const auto tablesSeenB = InView(false, drawnB, tablesB);
  ASSERT_GE(tablesSeenB.size(), 10u) << "the drawing lies outside 送审工程's view";
  EXPECT_EQ(Inked(false, drawnB, tablesSeenB), static_cast<int>(tablesSeenB.size()))
      << "the drawing's schedule lines are not drawn in 送审工程's view";
  Shoot(*Module->GetControl(), "cad_walk_module_b");

  // 定位CAD图: two picked points move the drawing by their difference.
  Act("acLocateCAD")->trigger();
  QApplication::processEvents();
  // The drawing moves only between snapped points: two axis intersections of the floor.
  const auto axes = Map->GetAxisService(false);
  ASSERT_TRUE(axes);
  const auto& ints = axes->GetAxisInts();
  ASSERT_GE(ints.Count(), 2);
  const geom::THVNVector2d from = ints.GetItem(0).Point, to = ints.GetItem(ints.Count() - 1).Point;
  ASSERT_GT(std::hypot(to.X - from.X, to.Y - from.Y), 1000);
  ClickAt(false, from.X, from.Y);
  ClickAt(false, to.X, to.Y);
  const mxt::TMXTBox3d moved = Drawing(false).GetBox3d();
  EXPECT_NEAR(moved.MinX - box.MinX, to.X - from.X, 1e-6) << "the drawing did not move";
  EXPECT_NEAR(moved.MinY - box.MinY, to.Y - from.Y, 1e-6);
  Map->Map().Viewer(false).EndCurrentState();

  // 导入到审核 asks before it takes 送审工程's drawing; Yes moves it over.
  Box.Dialogs().ClearRecords();
  Box.Dialogs().QueueAnswer(base::kMrYes);
  Import(true);
  EXPECT_EQ(Prompts(),
            std::vector<std::string>{"要先删除送审中的CAD图才能在审核中导入，是否删除？"});
  EXPECT_FALSE(State(false).GetOption(3));
  EXPECT_EQ(Drawing(false).GetEdoCount(), 0);
  ASSERT_TRUE(State(true).GetOption(3));
  EXPECT_EQ(Operator().GetCurrentSide(), kCADSideAudit);
  const auto tablesA = TableMiddles(true);
  QImage drawnA = Picture(true, "cad_walk_a_imported");
  const auto tablesSeenA = InView(true, drawnA, tablesA);
  ASSERT_GE(tablesSeenA.size(), 10u) << "the drawing lies outside 审核工程's view";
  EXPECT_EQ(Inked(true, drawnA, tablesSeenA), static_cast<int>(tablesSeenA.size()));
  EXPECT_LT(Inked(false, Picture(false, "cad_walk_b_cleared"), tablesB),
            static_cast<int>(tablesB.size()) / 2)
      << "送审工程's view still shows the drawing";

  // F7 and 图层设置 show and hide 审核工程's layer display.
  mxt::TMXTCadLayerStateForm& formA = LayerForm(true);
  EXPECT_EQ(formA.windowTitle().toStdString(), "CAD图层显示-审核工程");
  EXPECT_FALSE(formA.isVisible());
  // The user works in 审核工程's view and presses F7 there.
  ASSERT_TRUE(::test::ActivateTestWindow(Shell));
  Map->ViewWidget(true)->setFocus();
  QTest::keyClick(Map->ViewWidget(true), Qt::Key_F7);
  QApplication::processEvents();
  EXPECT_TRUE(formA.isVisible()) << "F7 did not show the layer display";
  EXPECT_FALSE(LayerForm(false).isVisible());
  Shoot(*Shell, "cad_walk_layer_form");
  Map->ViewWidget(true)->setFocus();
  QTest::keyClick(Map->ViewWidget(true), Qt::Key_F7);
  QApplication::processEvents();
  EXPECT_FALSE(formA.isVisible()) << "F7 did not hide the layer display";
  ASSERT_NE(Act("acCADLayer")->menu(), nullptr);
  EXPECT_TRUE(Act("acCADLayer")->menu()->actions().contains(Act("acCADLayerState")));
  Act("acCADLayerState")->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(formA.isVisible()) << "图层设置 did not show the layer display";

  // Ticking TABLE off in 审核工程's display changes that view only.
  const QImage beforeTickB = Picture(false, "cad_walk_b_before_tick");
  ASSERT_NO_FATAL_FAILURE(ClickLayerBox(true, "TABLE"));
  drawnA = Picture(true, "cad_walk_a_table_off");
  EXPECT_LT(Inked(true, drawnA, tablesSeenA), static_cast<int>(tablesSeenA.size()) / 2)
      << "the schedule lines are still drawn";
  EXPECT_EQ(Picture(false, "cad_walk_b_after_tick"), beforeTickB) << "the other view changed";
  Act("acCADLayerState")->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(formA.isVisible()) << "图层设置 did not hide the layer display";

  // 只显示选中的CAD图元所在的图层 on a picked wall line keeps only the walls' layer shown.
  const geom::THVNPoint3d wallPoint = ClearWallPoint(true);
  Act("acShowSelectedLayer")->trigger();
  QApplication::processEvents();
  ClickAt(true, wallPoint.X, wallPoint.Y);
  ClickAt(true, wallPoint.X, wallPoint.Y, Qt::RightButton);
  EXPECT_EQ(Drawing(true).GetVisibleLayerNames(), std::vector<std::string>{"WALL"});
  Map->Map().Viewer(true).EndCurrentState();
  // 隐藏选中的CAD图元所在的图层 on the same line hides it.
  Act("acHideSelectedLayer")->trigger();
  QApplication::processEvents();
  ClickAt(true, wallPoint.X, wallPoint.Y);
  ClickAt(true, wallPoint.X, wallPoint.Y, Qt::RightButton);
  const auto shown = Drawing(true).GetVisibleLayerNames();
  EXPECT_EQ(std::find(shown.begin(), shown.end(), "WALL"), shown.end());
  Map->Map().Viewer(true).EndCurrentState();

  // 导出选中的CAD图形 writes a picked line to a vector drawing: show the walls again first.
  Drawing(true).GetLayers()->ShowLayer(&Map->Map().Viewer(true), Map->Map().Side(true), true,
                                       Drawing(true).GetLayers()->FindLayer("WALL"));
  Act("acExportCAD")->trigger();
  QApplication::processEvents();
  ClickAt(true, wallPoint.X, wallPoint.Y);
  ClickAt(true, wallPoint.X, wallPoint.Y, Qt::RightButton);
  EXPECT_TRUE(fs::exists(std::string(Box / "picked.yvd"))) << "nothing exported";
  Map->Map().Viewer(true).EndCurrentState();

  // 插入CAD图 lays a second copy 1000 mm to the right of the drawing, bottoms aligned.
  const mxt::TMXTBox3d single = Drawing(true).GetBox3d();
  const std::size_t scalesBefore = ScalesTyped.size();
  Act("acInsertCAD")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(ScalesTyped.size(), scalesBefore + 1) << "the scale dialog did not come up";
  const mxt::TMXTBox3d joined = Drawing(true).GetBox3d();
  EXPECT_NEAR(joined.MinX, single.MinX, 1e-6);
  EXPECT_NEAR(joined.MinY, single.MinY, 1e-6);
  EXPECT_NEAR(joined.MaxX, single.MaxX + 1000 + (single.MaxX - single.MinX), 1e-6);
  EXPECT_NEAR(joined.MaxY, single.MaxY, 1e-6);

  // 清除CAD图 deletes 审核工程's file only and takes the drawing commands away.
  auto& project = dynamic_cast<TVPQProject&>(*Shell->Logic().Project());
  const fs::path attach = project.GetAttachFolder();
  fs::create_directories(attach);
  std::ofstream(attach / kSideDrawingA) << "a";
  std::ofstream(attach / kSideDrawingB) << "b";
  Box.Dialogs().ClearRecords();
  Box.Dialogs().QueueAnswer(base::kMrYes);
  Act("acClearCAD")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(Prompts(), std::vector<std::string>{"是否删除当前CAD图形?"});
  EXPECT_FALSE(State(true).GetOption(3));
  EXPECT_FALSE(fs::exists(attach / kSideDrawingA));
  EXPECT_TRUE(fs::exists(attach / kSideDrawingB)) << "the other side's file went too";
  EXPECT_EQ(EnabledCommands(), (std::vector<std::string>{kImports, kImports + 3}));
  fs::remove(attach / kSideDrawingB);

  // Laid under 送审工程 again, saved and reopened: the question, and the drawing in its view.
  Import(false);
  ASSERT_TRUE(State(false).GetOption(3));
  Box.Dialogs().ClearRecords();
  Module = nullptr;
  Map = nullptr;
  Page.reset();
  Box.Dialogs().QueueAnswer(base::kMrYes);  // saved
  ASSERT_TRUE(Shell->Logic().CloseProject());
  QApplication::processEvents();
  EXPECT_TRUE(fs::exists(attach / kSideDrawingB));
  Box.Dialogs().ClearRecords();
  Box.Dialogs().QueueAnswer(base::kMrYes);  // "是否导入未识别完成的CAD图?"
  ASSERT_TRUE(Shell->WizardServer().OpenProject(Kvt));
  QApplication::processEvents();
  EXPECT_EQ(Prompts().at(0), kMsgLoadSideDrawing);
  ASSERT_NO_FATAL_FAILURE(EnterModule());
  ASSERT_NE(Module->CADOperator(), nullptr);
  EXPECT_EQ(Operator().GetCurrentSide(), kCADSideSubmitted);
  for (const char* name : kDrawingCommands) EXPECT_TRUE(Act(name)->isEnabled()) << name;
  // Before any row the view shows the floor with its drawing: the drawing's lines in the view
  // are drawn, and gone once every layer of 送审工程's display is ticked off.
  // The schedule lies beside the building, where nothing else is drawn.
  const QImage reopenedB = Picture(false, "cad_walk_b_reopened");
  const auto seen = InView(false, reopenedB, TableMiddles(false));
  ASSERT_GE(seen.size(), 10u) << "the drawing lies outside 送审工程's view";
  const int inked = Inked(false, reopenedB, seen);
  EXPECT_GE(inked * 10, static_cast<int>(seen.size()) * 8)
      << "the reopened comparison does not show its drawing: " << inked << " of " << seen.size();
  Act("acCADLayerState")->trigger();
  QApplication::processEvents();
  ASSERT_TRUE(LayerForm(false).isVisible());
  Shoot(*Module->GetControl(), "cad_walk_module_reopened");
  ASSERT_NO_FATAL_FAILURE(ClickLayerBox(false, "CAD原始图层"));
  EXPECT_LT(Inked(false, Picture(false, "cad_walk_b_reopened_off"), seen) * 10,
            static_cast<int>(seen.size()) * 2)
      << "what was inked is not the drawing";
}

}  // namespace
}  // namespace vpq
