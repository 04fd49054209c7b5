// The section cells of 属性 walked as a user walks them, on a comparison made the user's way
// (新建 with both files, 对比计算 with its defaults): a pile's parametric section opens
// "选择参数化图形" on its library polygon with its own parameters, a stair's opens "编辑图形参数",
// a column's custom section opens "多边形编辑器" with its grid, polygon and labels. Whatever the
// dialogs answer, both takeoff models stay row for row as their files hold them.
// The generated samples hold no such sections: the fixture writes them by hand into a copy of
// both sample sides, one pile, one stair and one column each, as the takeoff product stores
// them (polygon text, library id, parameters and insertion point joined by "+", a blob of a
// 16-bit length and the text). APP_SCREENSHOTS names a folder for a picture of each dialog.

#include <gtest/gtest.h>

#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/program_wiring.h"
#include "app/shell_test_util.h"
#include "app/side_table_rows.h"
#include "base/dialogs.h"
#include "base/stream.h"
#include "base/variant.h"
#include "compare/gui/compare_calc_form.h"
#include "compare/results/element_provider.h"
#include "compare/vpq_project.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "framework/gui/file_dialogs.h"
#include "framework/gui/gui_test_util.h"
#include "framework/gui/main_form.h"
#include "framework/gui/main_form_logic.h"
#include "framework/gui/project_form.h"
#include "framework/gui/startup.h"
#include "framework/project_file_mgr.h"
#include "model/elements/element_model_startup.h"
#include "model/param/param_startup.h"
#include "platform/engine_loader.h"
#include "platform/model_stream.h"
#include "polygon/gui/edit_polygon_form.h"
#include "polygon/gui/para_poly_forms.h"
#include "polygon/gui/polygon_mgr_form.h"
#include "polygon/vd_para_poly.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "ui/grids/gui/record_grid.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/results/gui/ent_report_module_table.h"
#include "ui/results/gui/ent_report_qty_frame.h"
#include "ui/results/gui/prop_frame.h"
#include "ui/results/gui/qty_compare_frame.h"
#include "ui/results/gui/result_page.h"
#include "ui/results/section_operators.h"
#include "ui/setup/calc_qty.h"
#include "ui/setup/gui/calc_qty_form.h"
#include "ui/setup/gui/new_proj_form.h"

namespace vpq {
namespace {

namespace fs = std::filesystem;
using shelltest::Shoot;
using shelltest::ShowPage;
using shelltest::WhenShown;

// ---- the fixture: both sample sides with one section of each kind written in ----

constexpr int kWalkColumn = 25, kWalkStair = 29, kWalkPile = 54;

// A blob as the takeoff product stores a text: its length in two bytes, low byte first, then
// the bytes (the texts here are ASCII).
base::Variant WalkBlob(const std::string& text) {
  std::string bytes;
  bytes += static_cast<char>(text.size() & 0xFF);
  bytes += static_cast<char>((text.size() >> 8) & 0xFF);
  return base::Variant::FromBytes(bytes + text);
}

std::string WalkInt(double value) {
  return std::to_string(static_cast<long long>(std::llround(value)));
}

// The element rows of a type on a side, by name.
std::map<std::string, std::shared_ptr<zeb::IZEBRecord>> WalkElements(zeb::IZEBModel& model,
                                                                     int type) {
  std::map<std::string, std::shared_ptr<zeb::IZEBRecord>> rows;
  auto elements = model.FindTable("Business", "Element");
  for (int i = 0; i < elements->Count(); ++i) {
    auto row = elements->Item(i);
    if (row->GetAsInteger("ElementTypeID") == type && row->IsNull("ElementPID"))
      rows[row->GetAsString("Description")] = row;
  }
  return rows;
}

std::shared_ptr<zeb::IZEBRecord> WalkGeoRow(zeb::IZEBModel& model, const char* code,
                                            const zeb::IZEBRecord& element) {
  auto geo = model.FindTable("Business", std::string(code) + "_GEO");
  return geo ? geo->Locate("ElementID", base::Variant(element.ID())) : nullptr;
}

// What the walks look for: the elements' names and the parameters written.
struct TWalkFixture {
  fs::path Folder;
  std::string Pile, Stair, Column, PlainPile;
  std::string PileParams, StairParams;
  int ColumnWidth = 0, ColumnHeight = 0;
  fs::path Container(const char* side) const { return Folder / (std::string(side) + ".MXT9"); }
  ~TWalkFixture() {
    std::error_code ec;
    fs::remove_all(Folder, ec);
  }
};

// Writes the three sections into one side's model; the elements are chosen by name, the same
// on both sides.
void WriteWalkSections(zeb::IZEBModel& model, TWalkFixture& fixture) {
  // The sample's pile and column tables keep no section text and its stair table no section
  // type: the fields come in as the takeoff product's tables have them.
  model.SetState(zeb::TZEBState::Design);
  for (const char* table : {"Pile_GEO", "Column_GEO"})
    model.FindTable("Business", table)
        ->Schema()
        ->Fields()
        .Add(zeb::TZEBFieldKind::fkNormalData, "SectionInfo", zeb::TZEBDataType::dtBlob);
  auto type =
      model.FindTable("Business", "Stair_GEO")
          ->Schema()
          ->Fields()
          .Add(zeb::TZEBFieldKind::fkNormalData, "SectionTypeID", zeb::TZEBDataType::dtInteger);
  type->SetAlias("截面类型");
  type->ExtPropDefs()->SetAsText(
      "VisibleFlag=True | PublicFlag=True | Unit= | ReadOnlyFlag=False | OrderNum=0");
  model.SetState(zeb::TZEBState::Ready);

  // A bored pile of the library's round pile 211: diameter, length and a shell of 100.
  auto pile = WalkGeoRow(model, "Pile", *WalkElements(model, kWalkPile).at(fixture.Pile));
  const double d = pile->GetAsInteger("SectionWidth"), r = d / 2;
  fixture.PileParams =
      "D=" + WalkInt(d) + ";L=" + WalkInt(pile->GetAsInteger("Height")) + ";E=100;";
  pile->SetAsInteger("SectionTypeID", 3);
  pile->SetValue("SectionInfo",
                 WalkBlob(WalkInt(0) + ",0," + WalkInt(r) + ",1;" + WalkInt(d) + ",0," +
                          WalkInt(r) + ",1+211+" + fixture.PileParams + "+" + WalkInt(r) + ",0"));
  pile->SetAsInteger("SectionHeight", static_cast<std::int32_t>(d));
  pile->SetAsInteger("Perimeter", static_cast<std::int32_t>(std::llround(std::numbers::pi * d)));
  pile->SetAsInteger("Area", static_cast<std::int32_t>(std::llround(std::numbers::pi * r * r)));

  // A plate stair of the library's sketch 301: 12 treads of 270 by 150 over 3000.
  auto stair = WalkGeoRow(model, "Stair", *WalkElements(model, kWalkStair).at(fixture.Stair));
  fixture.StairParams = "B=270;H=150;L=3000;N=12;";
  stair->SetAsInteger("SectionTypeID", 3);
  stair->SetValue("SectionInfo",
                  WalkBlob("0,0;3000,0;3000,1800;0,150+301+" + fixture.StairParams + "+0,0"));

  // A column of an L drawn in the polygon editor over its own width and height, on a grid of
  // two spacings each way, inserted at its middle.
  auto column = WalkGeoRow(model, "Column", *WalkElements(model, kWalkColumn).at(fixture.Column));
  const int w = column->GetAsInteger("SectionWidth"), h = column->GetAsInteger("SectionHeight");
  fixture.ColumnWidth = w;
  fixture.ColumnHeight = h;
  const auto vertex = [](int x, int y) {
    return "(" + std::to_string(x) + "," + std::to_string(y) + ",0,None)";
  };
  column->SetAsInteger("SectionTypeID", 2);
  column->SetValue("SectionInfo",
                   WalkBlob(vertex(0, 0) + "," + vertex(w, 0) + "," + vertex(w, h / 2) + "," +
                            vertex(w / 2, h / 2) + "," + vertex(w / 2, h) + "," + vertex(0, h) +
                            "+" + std::to_string(w / 2) + "*2+" + std::to_string(h / 2) + "*2+" +
                            std::to_string(w / 2) + "," + std::to_string(h / 2)));
  column->SetAsInteger("Area", w * h - (w / 2) * (h / 2));
  column->SetAsInteger("Perimeter", 2 * (w + h));
  model.TakePendingCommand();
}

const TWalkFixture& WalkFixture() {
  static const TWalkFixture fixture = [] {
    TWalkFixture made;
    made.Folder = fs::path("/tmp") / ("zeb_section_walk_" + std::to_string(::getpid()));
    fs::remove_all(made.Folder);
    auto engine = zeb::ZEBEngineUtils::GetEngine("");
    for (const char* side : {"A", "B"}) {
      const fs::path members = made.Folder / side;
      fs::create_directories(members);
      const fs::path sample = mxt::test::SampleOutput().ModelFile(side).parent_path();
      for (const auto& entry : fs::directory_iterator(sample))
        fs::copy_file(entry.path(), members / entry.path().filename());
      auto model = engine->CreateModel(false);
      engine->GetLoader()->Load((members / "ProjData.ZEB").string(), *model);
      model->SetState(zeb::TZEBState::Ready);
      if (made.Pile.empty()) {
        // The last of each by name, away from the sample's planted differences.
        made.Pile = WalkElements(*model, kWalkPile).rbegin()->first;
        made.PlainPile = WalkElements(*model, kWalkPile).begin()->first;
        made.Stair = WalkElements(*model, kWalkStair).rbegin()->first;
        for (const auto& [name, row] : WalkElements(*model, kWalkColumn))
          if (name.find("独有") == std::string::npos) made.Column = name;
      }
      WriteWalkSections(*model, made);
      engine->GetSaver()->Save((members / "ProjData.ZEB").string(), *model);
      // Packed as the takeoff product packs its projects.
      orva::TORVAProjectFileMgr container(made.Container(side).string(), false, false,
                                          members.string(), nullptr);
      container.Open();
      std::vector<fs::path> files;
      for (const auto& entry : fs::directory_iterator(members)) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      for (const auto& file : files) container.AddFile(file.string(), false);
      container.SaveAs(made.Container(side).string());
    }
    return made;
  }();
  return fixture;
}

// ---- digests of both sides ----

using TWalkRows = shelltest::TTableRows;

// ---- the walk ----

void PressOkAfterWalkRun(bool& ended, int tries = 3000) {
  QTimer::singleShot(50, [&ended, tries] {
    auto* form = dynamic_cast<TVPQCompareCalcProcessForm*>(QApplication::activeModalWidget());
    if (form != nullptr && form->Ended()) {
      ended = true;
      EXPECT_TRUE(form->Success()) << form->Message();
      form->BtnEndCalculutor()->click();
    } else if (tries > 0) {
      PressOkAfterWalkRun(ended, tries - 1);
    } else {
      ADD_FAILURE() << "the run did not end";
    }
  });
}

// A left click on a cell, scrolled into view first.
void ClickWalkCell(grids::TMirokViewGrid& grid, std::int32_t col, std::int32_t row) {
  grid.SetTopRow(row);
  if (col >= grid.FixedCols() && col < grid.LeftCol()) grid.SetLeftCol(col);
  QApplication::processEvents();
  QRect cell;
  (void)QTest::qWaitFor(
      [&] {
        cell = grid.CellRect(col, row);
        return !cell.isEmpty();
      },
      5000);
  ASSERT_FALSE(cell.isEmpty());
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
  QApplication::processEvents();
}

// Element-table columns and rows: the A caption column, the first body row.
constexpr std::int32_t kWalkCaptionA = 1, kWalkFirstBodyRow = 3;

class SectionCellsWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    const TWalkFixture& fixture = WalkFixture();
    mxt::test::InstallSampleRules(Box);
    fs::create_directories(Box / "src");
    fs::copy_file(fixture.Container("A"), A);
    fs::copy_file(fixture.Container("B"), B);
    StoredA = shelltest::SubmittedRowsOfFile(A);
    StoredB = shelltest::SubmittedRowsOfFile(B);
    app::InstallProgramWiring();
  }
  void TearDown() override {
    if (Shell != nullptr) {
      Shell->close();
      QApplication::processEvents();
    }
    orva::ORVADialogs::SetDialogHook(nullptr);
    SetPolygonDialogs(nullptr);
    orva::KVT::SetPolygonManagerHandler(nullptr);
    vde::gui::TMXTEditPolygonForm::SetLibrarySelector(nullptr);
    orva::KVT::SetNewProjectExecutor(nullptr);
    orva::KVT::SetReportPageFactory(nullptr);
    orva::KVT::SetProjectClass(nullptr);
    TVPQCompareResultPage::SetComparisonRun(nullptr);
    mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
  }

  // 新建 from the main form with both fixture files, 对比计算 with its defaults, then module
  // 104's element table on the element of the type, and its 属性 tab.
  void OpenPropertiesOf(const std::string& type, const std::string& name) {
    ASSERT_NO_FATAL_FAILURE(NewComparisonAndRun());
    ASSERT_NO_FATAL_FAILURE(ShowProperties(type, name));
  }

  void NewComparisonAndRun() {
    orva::KVT::StartUp("/opt/kvt/tavelorix-kvt");
    Shell = orva::KVT::MainForm();
    ASSERT_NE(Shell, nullptr);
    Shell->resize(1400, 860);
    Shell->show();
    QApplication::processEvents();
    auto answers = std::make_shared<std::deque<std::string>>(std::deque<std::string>{A, B});
    orva::ORVADialogs::SetDialogHook([answers](orva::TORVAFileDialog& dialog) {
      if (answers->empty()) return false;
      dialog.SetFileName(answers->front());
      answers->pop_front();
      return true;
    });
    WhenShown<setup::TVPQNewProjForm>([](setup::TVPQNewProjForm& form) {
      form.BtnOpenA()->click();
      form.BtnOpenB()->click();
      form.BtnFinish()->click();
    });
    Shell->Action("acNew")->trigger();
    QApplication::processEvents();
    Project = dynamic_cast<TVPQProject*>(Shell->Logic().Project().get());
    ASSERT_NE(Project, nullptr) << (Box.Dialogs().Texts().empty() ? ""
                                                                  : Box.Dialogs().Texts().back());
    ShowPage(*Shell, "对比结果");
    auto page =
        std::dynamic_pointer_cast<TVPQCompareResultPage>(Shell->ProjectForm()->GetCurrentModule());
    ASSERT_TRUE(page);
    Box.Dialogs().QueueAnswer(base::kMrNo);  // "是否检查基准点"
    bool ended = false;
    WhenShown<setup::TVPQCalcQtyForm>([&](setup::TVPQCalcQtyForm& dialog) {
      dialog.BtnSelAll()->click();
      PressOkAfterWalkRun(ended);
      dialog.OkButton()->click();
    });
    page->CalcAction()->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(ended);

    TVPQEDOQtyCompareResultFrm* module = nullptr;
    for (int i = 0; i < page->ModuleCount() && !module; ++i) {
      ASSERT_TRUE(page->SelectModule(i));
      QApplication::processEvents();
      if (page->CurrentModuleID() == 104)
        module = dynamic_cast<TVPQEDOQtyCompareResultFrm*>(page->FindModule(104).get());
    }
    ASSERT_NE(module, nullptr);
    module->GetControl()
        ->findChild<QGroupBox*>("rgSumType")
        ->findChildren<QRadioButton*>()
        .at(1)
        ->click();  // 分量差异表
    auto* entTable =
        dynamic_cast<TVPQEntReportModuleTable*>(module->Table(TVPQTablePart::tpElement));
    ASSERT_NE(entTable, nullptr);
    Ent = entTable->Frame();
    for (int tab = 0; tab < module->LowerTabs()->count(); ++tab)
      if (module->LowerTabs()->tabText(tab) == QString::fromUtf8("属性"))
        module->LowerTabs()->setCurrentIndex(tab);
    QApplication::processEvents();
    Props = dynamic_cast<TVPQPropFrm*>(module->GetControl()->findChild<QWidget*>("TVPQPropFrm"));
    ASSERT_NE(Props, nullptr);
  }

  // The element's row of the element table, chosen by a click.
  void ShowProperties(const std::string& type, const std::string& name) {
    ASSERT_NE(Ent, nullptr);
    TVPQEntReportQtyGridFrame& ent = *Ent;
    ent.ChangeToEntType(type);
    ent.ExpandTo(3);
    QApplication::processEvents();
    std::int32_t found = -1;
    for (std::int32_t row = kWalkFirstBodyRow; row < ent.Grid()->RowCount() && found < 0; ++row) {
      if (ent.Table().GetProvider().GetRowLevel(row) != TVPQGridLevel::glElement) continue;
      const std::string caption = ent.Table().QueryCellValue(kWalkCaptionA, row);
      if (caption.substr(0, caption.find('[')) == name) found = row;
    }
    ASSERT_GT(found, 0) << name << " has no row under " << type;
    ASSERT_NO_FATAL_FAILURE(ClickWalkCell(*ent.Grid(), kWalkCaptionA, found));
    ASSERT_EQ(Props->Level(), TVPQGridLevel::glElement);
  }

  // Clicks the section cell of a side's sheet; the first click chooses the cell, a second on
  // the chosen cell opens its editor. The button that editor offers, or null.
  QToolButton* SectionCellButton(bool sideA) {
    grids::TZEBRecordGrid* sheet = Props->ShownGrid(sideA);
    if (sheet == nullptr) return nullptr;
    std::int32_t row = -1;
    for (std::int32_t r = 1; r < sheet->InnerGrid().RowCount() && row < 0; ++r)
      if (auto field = sheet->GridCore().GetCellField(1, r, false);
          field && field->Name() == "SectionTypeID")
        row = r;
    if (row < 0) {
      ADD_FAILURE() << "the sheet has no section row";
      return nullptr;
    }
    grids::TMirokViewGrid& grid = sheet->InnerGrid();
    ClickWalkCell(grid, 1, row);
    if (!grid.EditorMode()) ClickWalkCell(grid, 1, row);
    return grid.EditorMode() && grid.Editor() ? grid.Editor()->findChild<QToolButton*>() : nullptr;
  }

  // Clicks the button of the section cell; the dialog runs in between.
  void ClickSectionButton(bool sideA) {
    QToolButton* button = SectionCellButton(sideA);
    ASSERT_NE(button, nullptr) << "the section cell offers no button";
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    QTest::keyClick(&Props->ShownGrid(sideA)->InnerGrid(), Qt::Key_Escape);
    QApplication::processEvents();
  }

  // Nothing was said but the run's question whether to check the base points: no dialog
  // failed to open its library, sketch or polygon.
  void ExpectSidesAsStored() {
    EXPECT_EQ(Box.Dialogs().Texts(), std::vector<std::string>{setup::kMsgCheckBasePoints});
    EXPECT_EQ(shelltest::ChangedTables(
                  StoredA, shelltest::SubmittedTableRows(*Project->GetProjectA()->GetModel())),
              std::vector<std::string>{});
    EXPECT_EQ(shelltest::ChangedTables(
                  StoredB, shelltest::SubmittedTableRows(*Project->GetProjectB()->GetModel())),
              std::vector<std::string>{});
  }

  mxt::MXTElementModelStartup::TScope ElementModel;
  mxt::MXTParamModelStartup::TScope ParamModel;
  orva::test::TGuiSandbox Box;
  std::string A = Box / "src/A.MXT9", B = Box / "src/B.MXT9";
  TWalkRows StoredA, StoredB;
  orva::TORVAMainForm* Shell = nullptr;
  TVPQProject* Project = nullptr;
  TVPQPropFrm* Props = nullptr;
  TVPQEntReportQtyGridFrame* Ent = nullptr;
};

TEST_F(SectionCellsWalk, PileSectionOpensTheSelectionOnItsRoundPile) {
  const TWalkFixture& fixture = WalkFixture();
  ASSERT_NO_FATAL_FAILURE(OpenPropertiesOf("桩", fixture.Pile));
  for (bool sideA : {true, false}) {
    SCOPED_TRACE(sideA ? "审核工程" : "送审工程");
    bool shown = false;
    WhenShown<vde::gui::TSelParamPolyForm>([&](vde::gui::TSelParamPolyForm& dialog) {
      shown = true;
      EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("选择参数化图形"));
      EXPECT_EQ(dialog.ParaPoly().ParamPolyID(), 211);
      EXPECT_EQ(dialog.ParaPoly().GetParamValuesText(), fixture.PileParams);
      Shoot(dialog, sideA ? "section_walk_pile_a" : "section_walk_pile_b");
      dialog.OkButton()->click();
    });
    ASSERT_NO_FATAL_FAILURE(ClickSectionButton(sideA));
    EXPECT_TRUE(shown);
  }
  // A pile of a plain rectangle has no section to open.
  ASSERT_NE(fixture.PlainPile, fixture.Pile);
  ASSERT_NO_FATAL_FAILURE(ShowProperties("桩", fixture.PlainPile));
  ASSERT_NE(Props->ShownGrid(true), nullptr);
  EXPECT_EQ(SectionCellButton(true), nullptr);
  ExpectSidesAsStored();
}

TEST_F(SectionCellsWalk, StairSectionOpensTheParameterEditorOnItsSketch) {
  const TWalkFixture& fixture = WalkFixture();
  ASSERT_NO_FATAL_FAILURE(OpenPropertiesOf("楼梯", fixture.Stair));
  for (bool sideA : {true, false}) {
    SCOPED_TRACE(sideA ? "审核工程" : "送审工程");
    bool shown = false;
    WhenShown<vde::gui::TEditParamPolyForm>([&](vde::gui::TEditParamPolyForm& form) {
      shown = true;
      EXPECT_EQ(form.windowTitle(), QString::fromUtf8("编辑图形参数"));
      EXPECT_EQ(form.ParaPoly().ParamPolyID(), 301);
      EXPECT_EQ(form.ParaPoly().GetParamValuesText(), fixture.StairParams);
      EXPECT_GT(form.ParaPoly().Drawing().GetItemCount(), 0);
      Shoot(form, sideA ? "section_walk_stair_a" : "section_walk_stair_b");
      QAction* save = nullptr;
      for (QAction* action : form.findChildren<QAction*>())
        if (action->objectName() == "acSave") save = action;
      ASSERT_NE(save, nullptr);
      save->trigger();
    });
    ASSERT_NO_FATAL_FAILURE(ClickSectionButton(sideA));
    EXPECT_TRUE(shown);
  }
  ExpectSidesAsStored();
}

TEST_F(SectionCellsWalk, ColumnSectionOpensThePolygonEditorWithGridPolygonAndLabels) {
  const TWalkFixture& fixture = WalkFixture();
  ASSERT_NO_FATAL_FAILURE(OpenPropertiesOf("柱", fixture.Column));
  const int w = fixture.ColumnWidth, h = fixture.ColumnHeight;
  for (bool sideA : {true, false}) {
    SCOPED_TRACE(sideA ? "审核工程" : "送审工程");
    bool shown = false;
    WhenShown<vde::gui::TMXTEditPolygonForm>([&](vde::gui::TMXTEditPolygonForm& editor) {
      shown = true;
      // The labels are laid out as the editor paints.
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&editor));
      QApplication::processEvents();
      EXPECT_EQ(editor.windowTitle(), QString::fromUtf8("多边形编辑器"));
      EXPECT_TRUE(editor.Engine().Closed());
      ASSERT_EQ(editor.Engine().Polygon().Count(), 6);
      const geom::THVNBox2d box = editor.Engine().Polygon().Box();
      EXPECT_DOUBLE_EQ(box.Width(), w);
      EXPECT_DOUBLE_EQ(box.Height(), h);
      EXPECT_DOUBLE_EQ(editor.Engine().Polygon().Area(), w * h - (w / 2) * (h / 2));
      EXPECT_EQ(editor.Engine().HorzSpace(), std::to_string(w / 2) + "*2");
      EXPECT_EQ(editor.Engine().VertSpace(), std::to_string(h / 2) + "*2");
      EXPECT_EQ(editor.Engine().GridLines().size(), 6u);  // three lines each way
      EXPECT_EQ(editor.Engine().InsertPoint(), (geom::THVNVector2d{w / 2.0, h / 2.0}));
      EXPECT_FALSE(editor.Engine().Labels().empty());
      Shoot(editor, sideA ? "section_walk_column_a" : "section_walk_column_b");
      editor.Button1Click();
    });
    ASSERT_NO_FATAL_FAILURE(ClickSectionButton(sideA));
    EXPECT_TRUE(shown);
  }
  ExpectSidesAsStored();
}

}  // namespace
}  // namespace vpq
