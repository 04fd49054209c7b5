// Two takeoff projects drawn around different origins, compared as a new user does through the
// program's own wiring and widgets on the X display: side B of the generated sample drawn
// moved by (1200, 800). The first run finds no element where it belongs; 定义基准点 shows both
// plans with their axis grids (the name circles read back from the pictures), the same axis
// intersection picked on each side gives base points (1200, 800) apart, and the next run finds
// the planted differences with their reasons. Then 选择相似区域 with one rectangle drawn on
// each side limits the following run to the elements in it.
// APP_SCREENSHOTS names a folder for a picture of each step.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <numbers>
#include <set>
#include <string>

#include "app/program_wiring.h"
#include "app/shell_test_util.h"
#include "base/dialogs.h"
#include "compare/gui/compare_calc_form.h"
#include "compare/results/element_provider.h"
#include "compare/run_entry.h"
#include "compare/select_area_store.h"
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
#include "model/core/element_draw_obj.h"
#include "model/elements/element_model_startup.h"
#include "model/param/param_startup.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "result_row_click.h"
#include "samplegen/sample_compare.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/results/gui/ent_report_module_table.h"
#include "ui/results/gui/ent_report_qty_frame.h"
#include "ui/results/gui/qty_compare_frame.h"
#include "ui/results/gui/result_page.h"
#include "ui/results/gui/sketch_map_frame.h"
#include "ui/results/qty_compare_module.h"
#include "ui/setup/calc_qty.h"
#include "ui/setup/gui/calc_qty_form.h"
#include "ui/setup/gui/floor_match_form.h"
#include "ui/setup/gui/new_proj_form.h"
#include "ui/setup/gui/set_origin_point_form.h"
#include "view/element/axis_grid_objects.h"
#include "view/element/scene_viewer.h"
#include "view/gl/shx_font_engine.h"
#include "view/gui/scene_viewer_widget.h"

namespace vpq {
namespace {

namespace fs = std::filesystem;
using shelltest::Shoot;
using shelltest::ShowPage;
using shelltest::WhenShown;
using TReasons = std::map<std::string, std::set<std::string>>;

// Presses "确定" of the run's progress dialog once the run has ended (a loaded machine may take
// minutes).
void PressOkAfterRun(bool& ended, const char* shot, int tries = 12000) {
  // Polls with a one-shot timer that arms itself again, 12000 tries at 50 ms, so at least ten
  // minutes in all. Callers start it before clicking the dialog's OK button, so that the timer can
  // fire while the run's modal dialog holds that click. The flag is captured by reference, so the
  // caller's variable must outlive the polling.
  QTimer::singleShot(50, [&ended, shot, tries] {
    // While no modal widget is up, or a different one is, the cast gives null and the poll simply
    // waits for the next turn.
    auto* form = dynamic_cast<TVPQCompareCalcProcessForm*>(QApplication::activeModalWidget());
    if (form != nullptr && form->Ended()) {
      ended = true;
      Shoot(*form, shot);
      EXPECT_TRUE(form->Success()) << form->Message();
      form->BtnEndCalculutor()->click();
    } else if (tries > 0) {
      PressOkAfterRun(ended, shot, tries - 1);
    } else {
      ADD_FAILURE() << "the run did not end";
    }
  });
}

// The axis grid's green, however the light shades it.
bool WalkAxisGreen(QRgb c) {
  // The bounds ask for clear green with little red and blue, so white, grey and yellow pixels fail
  // whatever their brightness.
  return qGreen(c) > 90 && qRed(c) < 60 && qBlue(c) < 60;
}

// Looks at the 3 by 3 block of pixels around the rounded point, which absorbs rounding and thin
// lines. For x = 100.6 the columns tried are 100, 101 and 102.
bool WalkGreenNear(const QImage& image, double x, double y) {
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy) {
      const int px = static_cast<int>(std::lround(x)) + dx,
                py = static_cast<int>(std::lround(y)) + dy;
      // The range test has to come before the pixel is read, because a circle near the border can
      // put sample points outside the picture.
      if (px >= 0 && py >= 0 && px < image.width() && py < image.height() &&
          WalkAxisGreen(image.pixel(px, py)))
        return true;
    }
  return false;
}

// Fixture that generates the shifted sample in a sandbox, installs the program's wiring and clears
// the global hooks afterwards. Its helpers read the result tables and the two plan views and
// imitate the mouse; the test strings them together.
class BasePointWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sample with side B drawn moved, written by the generator as a user would run it.
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    // The generator is looked up beside the running test binary, so both have to be built into the
    // same folder.
    const std::string command = (bin / "samplegen").string() + " --shifted " + (Box / "shifted");
    // A failure here is fatal: gtest then skips the test body but still calls TearDown.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // Needs the ini file the generator has just written, so it can't move above the command.
    mxt::test::InstallSampleRules(Box, Box / "shifted/config/HKEY_LOCAL_MACHINE.ini");
    // copy_file doesn't create missing folders, so the target folder has to exist first.
    fs::create_directories(Box / "src");
    fs::copy_file(Box / "shifted/A.MXT9", A);
    fs::copy_file(Box / "shifted/B.MXT9", B);
    app::InstallProgramWiring();
    orva::KVT::SetAppWizard(&orva::ORVAAppWizardFrm::ShowAppWizard);
  }
  void TearDown() override {
    // The form's views and the text engine go while the application is still there.
    setup::VPQSetOriginPointFrm::FreeActiveForm(setup::VPQSetOriginPointFrm::GetActiveForm());
    view::gl::SHXFontEngine::ResetInstance();
    // These hooks are static and would outlive the fixture, so each is put back to empty.
    // Otherwise a later test in the same process would run with this one's answers and factories.
    orva::ORVADialogs::SetDialogHook(nullptr);
    orva::KVT::SetAppWizard(nullptr);
    orva::KVT::SetNewProjectExecutor(nullptr);
    orva::KVT::SetReportPageFactory(nullptr);
    orva::KVT::SetProjectClass(nullptr);
    TVPQCompareResultPage::SetComparisonRun(nullptr);
    setup::VPQSetOriginPointFrm::SetFormMaker(nullptr);
    SetRunHooks({});
    TVPQProject::SetNotifyHook(nullptr);
    TVPQProject::SetSelectFilesHook(nullptr);
    mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
  }
  static void AnswerFileDialogs(std::deque<std::string> answers) {
    // The queue is held by shared_ptr because the hook runs after this function has returned, and
    // copies of the hook must draw from the same list. Each dialog takes the next name in order;
    // once the list is used up the hook returns false.
    auto queue = std::make_shared<std::deque<std::string>>(std::move(answers));
    orva::ORVADialogs::SetDialogHook([queue](orva::TORVAFileDialog& dialog) {
      if (queue->empty()) return false;
      dialog.SetFileName(queue->front());
      queue->pop_front();
      return true;
    });
  }

  // Each element's reasons in the element table of the type: its own and its drawn rows'.
  TReasons Reasons(TVPQEntReportQtyGridFrame& ent, const std::string& type) {
    // Column and row numbers of the grid as this walk uses them: caption in column 1, reason in
    // column 3, and body rows from row 3 on.
    constexpr std::int32_t kCaptionA = 1, kReason = 3, kFirstBodyRow = 3;
    ent.ChangeToEntType(type);
    // Expanding comes before the row count is read, because the walk sees only the rows the grid
    // has at that moment.
    ent.ExpandTo(3);
    auto& provider = ent.Table().GetProvider();
    TReasons byName;
    std::string element;
    for (std::int32_t row = kFirstBodyRow; row < ent.Grid()->RowCount(); ++row) {
      const TVPQGridLevel level = provider.GetRowLevel(row);
      if (level == TVPQGridLevel::glElement) {
        const std::string caption = ent.Table().QueryCellValue(kCaptionA, row);
        // Keeps the part of the caption before '[', so a caption such as "Q-南1[...]" gives "Q-南1".
        // Without a bracket find returns npos and substr keeps the whole caption.
        element = caption.substr(0, caption.find('['));
        // Indexing creates an empty entry, so an element without any reason still appears in the
        // map. The size checks and the filter in the test depend on this.
        byName[element];
      } else if (level != TVPQGridLevel::glEDO) {
        // Rows of other levels are passed over without resetting the current element. A drawn row
        // is credited to the last element row above it, so the order of rows matters.
        continue;
      }
      const std::string reason = ent.Table().QueryCellValue(kReason, row);
      // The set merges repeats: three drawn rows with the same reason leave one entry, and
      // elements that share a name share one set.
      if (!reason.empty()) byName[element].insert(reason);
    }
    return byName;
  }
  // Brings up the element table of the result page and returns its frame, or null when any step
  // fails, so callers assert on the result. It switches the page's module and summary type, and
  // the test calls it again after each run.
  TVPQEntReportQtyGridFrame* ElementTable(TVPQCompareResultPage& page) {
    if (!page.SelectModule(4)) return nullptr;
    // Lets the events queued by the module switch run before the module's widgets are searched.
    QApplication::processEvents();
    auto* module = dynamic_cast<TVPQEDOQtyCompareResultFrm*>(page.FindModule(104).get());
    if (!module) return nullptr;
    auto* sumTypes = module->GetControl()->findChild<QGroupBox*>("rgSumType");
    if (!sumTypes) return nullptr;
    sumTypes->findChildren<QRadioButton*>().at(1)->click();  // 分量差异表
    auto* table = dynamic_cast<TVPQEntReportModuleTable*>(module->Table(TVPQTablePart::tpElement));
    return table ? table->Frame() : nullptr;
  }

  // The side's axis intersection nearest the grid's lower left, and its view's picture with
  // every placed name circle of the side's grids checked lit.
  geom::THVNVector2d CheckGridsAndCorner(setup::TVPQSetOriginPointForm& form, bool a,
                                         QPoint& screen) {
    auto& side = form.Logic().Side(a);
    auto* frame = a ? form.FrameA() : form.FrameB();
    auto* widget = frame->SceneViewer();
    // A missing widget is reported and an empty point returned, so the rest of the checks can't
    // dereference null.
    EXPECT_NE(widget, nullptr) << "no OpenGL context on this display";
    if (!widget) return {};
    QApplication::processEvents();
    // Reads back what was really drawn. The fixed 32-bit format gives the colour test plain RGB
    // values.
    const QImage image = widget->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    if (const char* dir = std::getenv("APP_SCREENSHOTS"))
      image.save(QString::fromUtf8(dir) + (a ? "/12a_view_A.png" : "/12b_view_B.png"));
    auto service = std::dynamic_pointer_cast<mxt::TMXTAxisGridService>(side.AxisService);
    EXPECT_NE(service, nullptr);
    if (!service) return {};
    int rings = 0;
    for (int g = 0; g < service->GetGrids().GetCount(); ++g) {
      auto* edo = dynamic_cast<mxt::TMXTElementDrawObj*>(service->GetGrids().GetItem(g));
      auto* object =
          edo ? dynamic_cast<view::TMXTGLSAxisGrid*>(edo->GetSceneObjectIfAny()) : nullptr;
      // Grids without a scene object have nothing drawn to check; the minimum on rings below keeps
      // this skip from hiding an empty view.
      if (!object) continue;
      for (const auto& place : object->LabelPlaces()) {
        if (!place.Placed()) continue;
        int lit = 0;
        // Samples the circle at eight points 45 degrees apart, 13 pixels from its centre: k = 0
        // tests (X + 13, Y), k = 2 tests (X, Y + 13), and k = 1 lies about 9.2 pixels off on both
        // axes.
        for (int k = 0; k < 8; ++k) {
          const double angle = k * std::numbers::pi / 4;
          lit +=
              WalkGreenNear(image, place.X + 13 * std::cos(angle), place.Y + 13 * std::sin(angle))
                  ? 1
                  : 0;
        }
        // A circle near the view's edge may be clipped on one side.
        EXPECT_GE(lit, 5) << (a ? "A" : "B") << " circle at " << place.X << "," << place.Y;
        // Counts each placed label, whether or not its circle passed the check above.
        ++rings;
      }
    }
    // Without this minimum a view with no labels at all would pass, since the loop would have
    // checked nothing.
    EXPECT_GE(rings, 4) << (a ? "A" : "B") << ": the grid's name circles are drawn";
    const auto& ints = service->GetAxisInts();
    EXPECT_GT(ints.Count(), 0);
    // Starts far beyond any real coordinate, so the first intersection replaces it.
    geom::THVNVector2d corner{1e30, 1e30};
    for (int i = 0; i < ints.Count(); ++i) {
      const auto& p = ints.GetItem(i).Point;
      // The smallest X + Y wins, and on a tie the earlier one stays. Moving a side by (1200, 800)
      // adds 2000 to every sum, so the order is unchanged and both sides yield the same
      // intersection.
      if (p.X + p.Y < corner.X + corner.Y) corner = p;
    }
    const auto s = side.Viewer->WorldToScreen({corner.X, corner.Y, 0});
    // Rounded to whole pixels because the mouse helpers take a QPoint.
    screen = QPoint(static_cast<int>(std::lround(s[0])), static_cast<int>(std::lround(s[1])));
    EXPECT_TRUE(widget->rect().contains(screen)) << "the corner lies in the view";
    return corner;
  }

  // A box dragged with the left button from a to b.
  void DragBox(QWidget* widget, QPoint a, QPoint b) {
    QTest::mouseMove(widget, a);
    QTest::mousePress(widget, Qt::LeftButton, {}, a);
    // Moves in quarters of the way. With a drag of (85, -85) the first step is about (21, -21),
    // and i = 4 lands exactly on b.
    for (int i = 1; i <= 4; ++i) {
      const QPoint p = a + (b - a) * i / 4;
      // Built by hand so that it carries the state of a drag: no button changes in this event, but
      // the left one is reported as held.
      QMouseEvent move(QEvent::MouseMove, QPointF(p), widget->mapToGlobal(QPointF(p)), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, {}, b);
    QApplication::processEvents();
  }

  // Moves the pointer to the spot before clicking, then lets the resulting events run so the
  // caller can read the effect at once.
  void ClickIn(QWidget* widget, QPoint p) {
    QTest::mouseMove(widget, p);
    QTest::mouseClick(widget, Qt::LeftButton, {}, p);
    QApplication::processEvents();
  }

  // The model scopes are members, so they are set up before SetUp and last until after TearDown.
  // Members are destroyed in reverse order, so the sandbox goes before the models.
  mxt::MXTElementModelStartup::TScope ElementModel;
  mxt::MXTParamModelStartup::TScope ParamModel;
  mutable orva::test::TGuiSandbox Box;
  // Both paths are built from Box, so they must stay declared after it.
  std::string A = Box / "src/A.MXT9", B = Box / "src/B.MXT9";
};

// Drives wizard, three runs and the result page in one sequence, each stage building on the
// project state left by the one before. Handlers for a dialog are registered before the action
// that opens it, and nested handlers are registered from inside the outer dialog. Flags set inside
// the handlers are asserted afterwards, because a handler that never ran would otherwise skip its
// checks silently.
TEST_F(BasePointWalk, SidesDrawnAroundDifferentOriginsCompareOnceTheirBasePointsArePicked) {
  // ---- 新建向导 with both files ----
  AnswerFileDialogs({A, B});
  bool formShown = false;
  WhenShown<orva::TORVAAppWizardForm>([&](orva::TORVAAppWizardForm& wizard) {
    WhenShown<setup::TVPQNewProjForm>([&](setup::TVPQNewProjForm& form) {
      formShown = true;
      // A has to be opened before B, since the file dialog hook hands out the two names in that
      // order.
      form.BtnOpenA()->click();
      form.BtnOpenB()->click();
      form.BtnFinish()->click();
    });
    wizard.Action("acNewWizard")->trigger();
  });
  orva::KVT::StartUp("/opt/kvt/tavelorix-kvt");
  // Shows that the nested handlers really ran and the wizard reached the project form.
  ASSERT_TRUE(formShown);
  orva::TORVAMainForm* shell = orva::KVT::MainForm();
  ASSERT_NE(shell, nullptr);
  shell->resize(1400, 860);
  shell->show();
  QApplication::processEvents();
  auto* project = dynamic_cast<TVPQProject*>(shell->Logic().Project().get());
  ASSERT_NE(project, nullptr);

  ShowPage(*shell, "对比结果");
  auto page =
      std::dynamic_pointer_cast<TVPQCompareResultPage>(shell->ProjectForm()->GetCurrentModule());
  ASSERT_TRUE(page);
  // The action is found by object name, so the test doesn't depend on its caption or place in the
  // toolbar.
  QAction* calc = nullptr;
  for (QAction* action : page->Toolbar()->actions())
    if (action->objectName() == "acCalcQuantity") calc = action;
  ASSERT_NE(calc, nullptr);
  // The result page keeps the comparison's base-point form.
  ASSERT_NE(setup::VPQSetOriginPointFrm::GetActiveForm(), nullptr);

  // ---- a first run without base points: nothing stands where its counterpart does ----
  Box.Dialogs().QueueAnswer(base::kMrNo);  // "是否检查基准点"
  bool ended = false;
  WhenShown<setup::TVPQCalcQtyForm>([&](setup::TVPQCalcQtyForm& dialog) {
    WhenShown<setup::TVPQFloorMatchForm>(
        [&](setup::TVPQFloorMatchForm& match) { match.BtnOK()->click(); });
    dialog.BtnFloorMatch()->click();
    dialog.BtnSelAll()->click();
    // Must be started before the OK click below, which leads into the run.
    PressOkAfterRun(ended, "10_first_run");
    dialog.OkButton()->click();
  });
  calc->trigger();
  QApplication::processEvents();
  ASSERT_TRUE(ended);
  TVPQEntReportQtyGridFrame* ent = ElementTable(*page);
  ASSERT_NE(ent, nullptr);
  const TReasons wallsBefore = Reasons(*ent, "墙");
  Shoot(*shell, "11_walls_unmatched");
  // Guards the loop that follows, which would pass on an empty table.
  ASSERT_GT(wallsBefore.size(), 4u);
  for (const auto& [name, reasons] : wallsBefore)
    EXPECT_EQ(reasons, std::set<std::string>{"位置不匹配"}) << name;
  for (const auto& [name, reasons] : Reasons(*ent, "柱"))
    EXPECT_EQ(reasons, std::set<std::string>{"位置不匹配"}) << name;

  // ---- 对比计算 → 定义基准点: the same axis intersection on each side ----
  bool picked = false;
  // Reset before each run; a value left over from the previous one would satisfy the assertion
  // even if this run never ended.
  ended = false;
  geom::THVNVector2d cornerA, cornerB;
  WhenShown<setup::TVPQCalcQtyForm>([&](setup::TVPQCalcQtyForm& dialog) {
    WhenShown<setup::TVPQSetOriginPointForm>([&](setup::TVPQSetOriginPointForm& form) {
      QApplication::processEvents();
      EXPECT_EQ(form.windowTitle(), QString::fromUtf8("定义基准点"));
      EXPECT_FALSE(form.ChkSelectSimilarArea()->isChecked());
      EXPECT_FALSE(form.PnlFloorA()->isVisible());
      EXPECT_TRUE(form.LbProjA()->text().startsWith(QString::fromUtf8("审核工程:")));
      EXPECT_TRUE(form.LbProjB()->text().startsWith(QString::fromUtf8("送审工程:")));
      QPoint atA, atB;
      // Both corners are located and checked before the first click, so the pictures show the
      // views without any picked point.
      cornerA = CheckGridsAndCorner(form, true, atA);
      cornerB = CheckGridsAndCorner(form, false, atB);
      ClickIn(form.FrameA()->SceneViewer(), atA);
      ClickIn(form.FrameB()->SceneViewer(), atB);
      picked = true;
      Shoot(form, "13_base_points_picked");
      form.BtnOk()->click();
    });
    // The base-point form opens from within the calculation dialog and is closed by its own
    // handler, so the points are set before the run starts.
    dialog.BtnSetOriginPoint()->click();
    dialog.BtnSelAll()->click();
    PressOkAfterRun(ended, "14_second_run");
    dialog.OkButton()->click();
    // If the dialog is still open, no run was started. Rejecting it lets the test go on to its
    // assertions instead of waiting in the dialog.
    if (dialog.isVisible()) {
      ADD_FAILURE() << "计算 did not start the run";
      dialog.reject();
    }
  });
  calc->trigger();
  QApplication::processEvents();
  ASSERT_TRUE(picked) << "定义基准点 did not show the form";
  ASSERT_TRUE(ended);
  // Checks the helper's own picks first: had it chosen different intersections on the two sides,
  // the origin checks below would mean nothing.
  EXPECT_NEAR(cornerB.X - cornerA.X, samplegen::kSideBShift.X, 1e-6);
  EXPECT_NEAR(cornerB.Y - cornerA.Y, samplegen::kSideBShift.Y, 1e-6);
  // Checks what the project stored after OK, as a difference between the sides, so the test
  // doesn't depend on where side A's corner lies.
  EXPECT_NEAR(project->GetOriginB().X - project->GetOriginA().X, samplegen::kSideBShift.X, 1e-6);
  EXPECT_NEAR(project->GetOriginB().Y - project->GetOriginA().Y, samplegen::kSideBShift.Y, 1e-6);

  // ---- the planted differences with their reasons, as on the unshifted sample ----
  ent = ElementTable(*page);
  ASSERT_NE(ent, nullptr);
  const TReasons walls = Reasons(*ent, "墙");
  Shoot(*shell, "15_walls_after_base_points");
  ASSERT_TRUE(walls.count("Q-南1"));
  // Compares the whole set, so any further reason on this wall fails; the roof wall below may
  // carry others besides the one asked for.
  EXPECT_EQ(walls.at("Q-南1"), std::set<std::string>{"属性"});
  ASSERT_TRUE(walls.count("Q-屋面"));
  EXPECT_TRUE(walls.at("Q-屋面").count("属性"));
  int unmatched = 0;
  // Counts elements, not rows: each name adds at most 1.
  for (const auto& [name, reasons] : walls) unmatched += reasons.count("位置不匹配") ? 1 : 0;
  EXPECT_EQ(unmatched, 0);
  const TReasons columns = Reasons(*ent, "柱");
  ASSERT_TRUE(columns.count("KZ-A独有"));
  EXPECT_TRUE(columns.at("KZ-A独有").count("位置不匹配"));
  const std::map<std::string, TReasons> planted = {
      {"散水", {{"散水-南", {"示意图"}}}},     {"台阶", {{"台阶-入口", {"属性"}}}},
      {"集水坑", {{"JSK-1", {"位置不匹配"}}}}, {"后浇带", {{"HJD-1", {"位置不匹配"}}}},
      {"桩承台", {{"CT-KZ1-0-0", {"属性"}}}},
  };
  for (const auto& [type, want] : planted) {
    TReasons got = Reasons(*ent, type);
    // Drops the elements without reasons, so only those with differences are compared with the
    // table. erase returns the next iterator, so each turn advances exactly once and never uses an
    // erased one.
    for (auto it = got.begin(); it != got.end();) it = it->second.empty() ? got.erase(it) : ++it;
    EXPECT_EQ(got, want) << type;
  }

  // ---- 选择相似区域: one rectangle about the grid's corner on each side ----
  bool drawn = false;
  ended = false;
  WhenShown<setup::TVPQCalcQtyForm>([&](setup::TVPQCalcQtyForm& dialog) {
    WhenShown<setup::TVPQSetOriginPointForm>([&](setup::TVPQSetOriginPointForm& form) {
      QApplication::processEvents();
      // The floor panel was hidden when the form first opened without this option; the checks
      // after the click expect it to be shown and to offer more than one floor.
      form.ChkSelectSimilarArea()->click();
      QApplication::processEvents();
      EXPECT_TRUE(form.PnlFloorA()->isVisible());
      EXPECT_GT(form.CbbFloorA()->count(), 1);
      EXPECT_EQ(form.LbHint()->text(),
                QString::fromUtf8("提示：按鼠标左键指定第一个角点，拖动，指定另一个角点。"));
      for (bool a : {true, false}) {
        QPoint corner;
        (void)CheckGridsAndCorner(form, a, corner);
        QWidget* view = (a ? form.FrameA() : form.FrameB())->SceneViewer();
        // Screen Y grows downward, so this goes from below left of the corner to above right of
        // it. A corner at (300, 400) gives a box from (275, 425) to (360, 340), 85 pixels square
        // with the corner inside.
        DragBox(view, corner + QPoint(-25, 25), corner + QPoint(60, -60));
        // One drag has to leave exactly one area on the side it was drawn on.
        EXPECT_EQ(form.Logic().Side(a).AreaLines.size(), 1u) << (a ? "A" : "B");
      }
      drawn = true;
      Shoot(form, "16_similar_areas");
      form.BtnOk()->click();
    });
    dialog.BtnSetOriginPoint()->click();
    dialog.BtnSelAll()->click();
    PressOkAfterRun(ended, "17_third_run");
    dialog.OkButton()->click();
    if (dialog.isVisible()) {
      ADD_FAILURE() << "计算 did not start the run";
      dialog.reject();
    }
  });
  calc->trigger();
  QApplication::processEvents();
  ASSERT_TRUE(drawn);
  ASSERT_TRUE(ended);
  EXPECT_TRUE(project->GetIsSelectAreaMode());
  for (bool a : {true, false}) {
    // Starts as true so that the check for false proves LoadArea wrote the flag.
    bool isPoly = true;
    EXPECT_EQ(VPQRecordSelectArea::LoadArea(*project, a, isPoly).size(), 1u);
    EXPECT_FALSE(isPoly);
    EXPECT_GE(VPQRecordSelectArea::GetSelFloorID(a, *project), 0);
  }
  // The base points stay as picked.
  EXPECT_NEAR(project->GetOriginB().X - project->GetOriginA().X, samplegen::kSideBShift.X, 1e-6);
  ent = ElementTable(*page);
  ASSERT_NE(ent, nullptr);
  const TReasons wallsInArea = Reasons(*ent, "墙");
  Shoot(*shell, "18_walls_in_area");
  EXPECT_FALSE(wallsInArea.empty());
  // Strictly fewer: an equal count would mean the rectangles had no effect. Together with the name
  // check in the loop, the limited run must give a true subset of the full run's walls.
  EXPECT_LT(wallsInArea.size(), walls.size()) << "the run is limited to the rectangles";
  for (const auto& [name, reasons] : wallsInArea) {
    EXPECT_TRUE(walls.count(name)) << name;
    EXPECT_FALSE(reasons.count("位置不匹配")) << name << ": both sides' rectangles take it";
  }

  // 示意图 outlines each side's rectangle with a wall row of the limited run.
  auto* module = dynamic_cast<TVPQEDOQtyCompareResultFrm*>(page->FindModule(104).get());
  ASSERT_NE(module, nullptr);
  std::int32_t wallRow = -1;
  // Takes the first element row from row 3 on; the condition on wallRow ends the loop, and -1
  // remains if there is none.
  for (std::int32_t row = 3; row < ent->Grid()->RowCount() && wallRow < 0; ++row)
    if (ent->Table().GetProvider().GetRowLevel(row) == TVPQGridLevel::glElement) wallRow = row;
  ASSERT_GT(wallRow, 0);
  // A fatal failure inside a helper only leaves the helper, so the macro is needed to stop the
  // test here as well.
  ASSERT_NO_FATAL_FAILURE(test::ClickResultRow(*ent->Grid(), 1, wallRow));
  auto* map = dynamic_cast<TVPQSketchMapFrm*>(module->DetailTab(TVPQLowerTab::ltMap)->Widget());
  ASSERT_NE(map, nullptr);
  // The view may appear only some time after the click, so this keeps events running for up to
  // five seconds until it exists.
  ASSERT_TRUE(QTest::qWaitFor([&] { return map->ViewWidget(false) != nullptr; }, 5000));
  QApplication::processEvents();
  for (bool a : {true, false}) EXPECT_EQ(map->Map().AreaOutlineCount(a), 1u) << (a ? "A" : "B");
  Shoot(*shell, "19_sketch_map_areas");
}

}  // namespace
}  // namespace vpq
