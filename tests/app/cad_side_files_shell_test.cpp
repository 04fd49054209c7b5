// Each side's CAD drawing outlives the session through the program's own open and close: a
// comparison whose side A holds a drawing writes its drawing file into the comparison's
// attachment folder when the comparison closes, never beside the takeoff file; reopened, the
// program asks "是否导入未识别完成的CAD图?" and Yes brings the drawing back; "刷新" after the
// takeoff file changed keeps the drawing; a side without layers writes nothing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program_wiring.h"
#include "app/shell_test_util.h"
#include "base/dialogs.h"
#include "base/file_utils.h"
#include "cad/cad_container.h"
#include "cad/cad_wiring.h"
#include "compare/vpq_project.h"
#include "engine/engine.h"
#include "framework/app_info.h"
#include "framework/gui/gui_test_util.h"
#include "framework/gui/main_form.h"
#include "framework/gui/main_form_logic.h"
#include "framework/gui/project_form.h"
#include "framework/gui/startup.h"
#include "geom/curve.h"
#include "model/elements/element_model_startup.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/param/param_startup.h"
#include "platform/engine_loader.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "projects/project_state.h"
#include "projects/takeoff_project.h"
#include "samplegen/sample_compare.h"
#include "ui/results/gui/result_page.h"

namespace vpq {
namespace {

namespace fs = std::filesystem;

// Layer, kind and place of every object of a drawing, in layer order.
std::vector<std::string> DrawingObjects(const mxt::TMXTCADEdoContainer& drawing) {
  std::vector<std::string> lines;
  const mxt::TMXTCADLayers& layers = *drawing.GetLayers();
  for (int i = 0; i < layers.GetCount(); ++i) {
    mxt::TMXTCADLayer& layer = *layers.GetItem(i);
    for (mxt::TMXTCADElementDrawObj* edo : layer.GetEdoList()) {
      const geom::THVNBox2d box = edo->GetBox2d();
      lines.push_back(layer.GetLayerName() + " " + std::to_string(layer.GetLayerType()) + " " +
                      edo->GetTypeCode() + " " + std::to_string(box.X1) + "," +
                      std::to_string(box.Y1) + "-" + std::to_string(box.X2) + "," +
                      std::to_string(box.Y2));
    }
  }
  return lines;
}

// Moves a file's last-write time on by seconds, as a save of the takeoff program would.
void TouchSideFile(const std::string& file, int seconds) {
  struct stat st {};
  ::stat(file.c_str(), &st);
  const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + seconds, 0}};
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

std::vector<std::string> CADIFilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (base::SameText(entry.path().extension().string(), ".CADI"))
      names.push_back(entry.path().filename().string());
  return names;
}

class CADSideFilesShell : public ::testing::Test {
 protected:
  void SetUp() override {
    mxt::test::InstallSampleRules(Box);
    fs::create_directories(Box / "src");
    fs::copy_file(mxt::test::SampleOutput().ContainerFile("A"), A);
    fs::copy_file(mxt::test::SampleOutput().ContainerFile("B"), B);
    app::InstallProgramWiring();
    orva::KVT::StartUp("/opt/kvt/tavelorix-kvt");
    Shell = orva::KVT::MainForm();
    ASSERT_NE(Shell, nullptr);
    Shell->resize(1200, 800);
    Shell->show();
    QApplication::processEvents();
    // The comparison as the new-comparison dialog writes it, over the copies.
    auto engine = zeb::ZEBEngineUtils::GetEngine("");
    const std::string templateFile =
        base::IncludeTrailingPathDelimiter(orva::ORVAAppInfo::Current()->GetCommonDataPath()) +
        kTemplateFile;
    samplegen::WriteComparisonProject(*engine, templateFile, *mxt::test::LoadSampleModel("A"),
                                      {A, B, {}, {}}, Box / "staging", Kvt);
  }
  void TearDown() override {
    orva::KVT::SetNewProjectExecutor(nullptr);
    orva::KVT::SetReportPageFactory(nullptr);
    orva::KVT::SetProjectClass(nullptr);
    TVPQProject::SetNotifyHook(nullptr);
    mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
  }
  TVPQProject* Open() {
    if (!Shell->WizardServer().OpenProject(Kvt)) return nullptr;
    QApplication::processEvents();
    return dynamic_cast<TVPQProject*>(Shell->Logic().Project().get());
  }
  // Closed as the user closes it, its changes not saved.
  void Close() {
    Box.Dialogs().QueueAnswer(base::kMrNo);
    ASSERT_TRUE(Shell->Logic().CloseProject());
    QApplication::processEvents();
  }
  static mxt::TMXTCADEdoContainer& Drawing(mxt::TMXT2008Project4VPQ* side) {
    mxt::TMXTCADEdoContainer* drawing = mxt::MXTCADWiring::CADContainerOf(*side);
    if (!drawing) throw std::runtime_error("the side has no drawing");
    return *drawing;
  }
  static std::shared_ptr<mxt::TMXTProjectModelState> State(mxt::TMXT2008Project4VPQ* side) {
    return side->GetProjectState()->GetModelState();
  }
  std::vector<std::string> Questions() {
    std::vector<std::string> asked;
    for (const auto& record : Box.Dialogs().Records())
      if (record.Kind == base::TAnsweringDialogService::EKind::Confirm)
        asked.push_back(record.Text);
    return asked;
  }

  mxt::MXTElementModelStartup::TScope ElementModel;
  mxt::MXTParamModelStartup::TScope ParamModel;
  orva::test::TGuiSandbox Box;
  std::string A = Box / "src/A.MXT9", B = Box / "src/B.MXT9", Kvt = Box / "Drawn.KVT";
  fs::path Attachments = fs::path(Box / "Drawn");
  orva::TORVAMainForm* Shell = nullptr;
};

TEST_F(CADSideFilesShell, ADrawingOutlivesCloseReopenAndRefreshOfItsSide) {
  const std::string storedA = mxt::test::ReadBytes(A);
  TVPQProject* project = Open();
  ASSERT_NE(project, nullptr) << (Box.Dialogs().Texts().empty() ? ""
                                                                : Box.Dialogs().Texts().back());
  EXPECT_TRUE(Questions().empty());  // no drawing file yet
  // Side A gets an identification drawing, as the drawing import leaves it: lines and a text
  // on two layers, the side marked as holding it. Side B is marked too but has no layer.
  mxt::TMXTCADEdoContainer& drawingA = Drawing(project->GetProjectA());
  mxt::TMXTCADLayer* columns = drawingA.FindOrCreateLayer("柱边线", mxt::cadlt::ColumnBorder);
  auto segment = [](double x1, double y1, double x2, double y2) {
    auto shape = std::make_unique<mxt::TMXTLineShape>();
    shape->SetLine(
        std::make_unique<geom::THVNLine2d>(geom::THVNVector2d{x1, y1}, geom::THVNVector2d{x2, y2}));
    return shape;
  };
  drawingA.AddLine("WALL", 0, segment(0, 0, 6000, 0), 0xFF, 0);
  drawingA.AddLine("柱边线", 0, segment(-250, -250, 250, -250), 0xFF00, 0)->SetOriginLayer(columns);
  auto place = std::make_unique<mxt::TMXTPointShape>(nullptr, geom::THVNVector2d());
  place->SetInsertPoint3d({100, 400, 0});
  drawingA.AddText("WALL", "M1021", std::move(place), 0xFF, mxt::cadva::Bottom, mxt::cadha::Left,
                   300);
  const std::vector<std::string> drawn = DrawingObjects(drawingA);
  ASSERT_EQ(drawn.size(), 3u);
  State(project->GetProjectA())->SetOption(3, true);
  State(project->GetProjectB())->SetOption(3, true);
  EXPECT_EQ(Drawing(project->GetProjectB()).GetLayers()->GetCount(), 0);

  ASSERT_NO_FATAL_FAILURE(Close());
  EXPECT_EQ(CADIFilesIn(Attachments), std::vector<std::string>{kSideDrawingA});
  EXPECT_TRUE(CADIFilesIn(Box / "src").empty());
  EXPECT_EQ(mxt::test::ReadBytes(A), storedA);

  // Reopened, the program asks; Yes brings the drawing back and marks the side.
  Box.Dialogs().ClearRecords();
  Box.Dialogs().QueueAnswer(base::kMrYes);
  project = Open();
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(Questions(), std::vector<std::string>{kMsgLoadSideDrawing});
  EXPECT_EQ(DrawingObjects(Drawing(project->GetProjectA())), drawn);
  EXPECT_EQ(Drawing(project->GetProjectA()).GetLayers()->FindLayer("柱边线")->GetLayerType(),
            mxt::cadlt::ColumnBorder);
  const auto stateA = State(project->GetProjectA());
  EXPECT_TRUE(stateA->GetOption(3));
  EXPECT_TRUE(stateA->GetFlagF());
  EXPECT_FALSE(stateA->GetViewFlag(6));
  EXPECT_EQ(Drawing(project->GetProjectB()).GetEdoCount(), 0);
  EXPECT_FALSE(State(project->GetProjectB())->GetOption(3));

  // The takeoff file changes; "刷新" reopens side A, which keeps its drawing.
  // A reopened side has a work folder of its own.
  const std::string oldA = project->GetProjectA()->GetWorkDir();
  TouchSideFile(A, 120);
  shelltest::ShowPage(*Shell, "对比结果");
  auto page =
      std::dynamic_pointer_cast<TVPQCompareResultPage>(Shell->ProjectForm()->GetCurrentModule());
  ASSERT_TRUE(page);
  Box.Dialogs().ClearRecords();
  page->RefreshAction()->trigger();
  QApplication::processEvents();
  EXPECT_EQ(Box.Dialogs().Texts(), std::vector<std::string>{kMsgRefreshDone});
  ASSERT_NE(project->GetProjectA()->GetWorkDir(), oldA);
  EXPECT_EQ(DrawingObjects(Drawing(project->GetProjectA())), drawn);
  EXPECT_TRUE(State(project->GetProjectA())->GetOption(3));

  // Answered No, the drawing stays in its file and out of the side.
  ASSERT_NO_FATAL_FAILURE(Close());
  Box.Dialogs().ClearRecords();
  Box.Dialogs().QueueAnswer(base::kMrNo);
  project = Open();
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(Questions(), std::vector<std::string>{kMsgLoadSideDrawing});
  EXPECT_EQ(Drawing(project->GetProjectA()).GetEdoCount(), 0);
  EXPECT_TRUE(fs::exists(Attachments / kSideDrawingA));
  ASSERT_NO_FATAL_FAILURE(Close());
  EXPECT_EQ(mxt::test::ReadBytes(A).size(), storedA.size());
}

}  // namespace
}  // namespace vpq
