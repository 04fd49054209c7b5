// The set-up dialogs driven through their widgets in the running shell, on the generated
// sample comparison: a new comparison from the two takeoff files, the compare dialog listing
// the floor pairs, the floor matching accepting its default, and the re-picking of a moved
// takeoff file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include "base/dialogs.h"
#include "base/format.h"
#include "base/zip_file.h"
#include "compare/floor_pairs.h"
#include "compare/select_area_store.h"
#include "compare/vpq_project.h"
#include "edit/gui/editor_frame_widget.h"
#include "edit/select_states.h"
#include "edit/view_states.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/app_info.h"
#include "framework/gui/file_dialogs.h"
#include "framework/gui/gui_test_util.h"
#include "framework/gui/main_form.h"
#include "framework/gui/main_form_logic.h"
#include "model/core/axis_grid_service.h"
#include "model/core/scene_object_factory.h"
#include "model/elements/element_model_startup.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "projects/takeoff_project.h"
#include "samplegen/sample_compare.h"
#include "ui/grids/gui/bound_controls.h"
#include "ui/grids/gui/rich_tree_view.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/grids/record_data_source.h"
#include "ui/setup/gui/calc_qty_form.h"
#include "ui/setup/gui/floor_match_form.h"
#include "ui/setup/gui/new_proj_form.h"
#include "ui/setup/gui/select_project_files_form.h"
#include "ui/setup/gui/set_origin_point_form.h"
#include "ui/setup/gui/setup_forms.h"
#include "ui/setup/new_project.h"
#include "view/element/display_style_service.h"
#include "view/element/element_draw_obj_3d.h"
#include "view/element/scene_viewer.h"

namespace setup {
namespace {

namespace fs = std::filesystem;

// Runs act on the modal form of type TForm once it is up (while the caller waits in exec).
template <class TForm>
void WhenShown(std::function<void(TForm&)> act, int tries = 100) {
  QTimer::singleShot(20, [act, tries] {
    if (auto* form = dynamic_cast<TForm*>(QApplication::activeModalWidget())) {
      act(*form);
    } else if (tries > 0) {
      WhenShown<TForm>(act, tries - 1);
    } else {
      ADD_FAILURE() << "the form did not show";
    }
  });
}

// Pictures of the forms for a person to look at, when SETUP_SCREENSHOTS names a folder.
void Shoot(QWidget& widget, const char* name) {
  if (const char* folder = ::getenv("SETUP_SCREENSHOTS")) {
    QApplication::processEvents();
    widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
  }
}

// File choices answered in order, each a path.
void AnswerFileDialogs(std::deque<std::string> answers) {
  auto queue = std::make_shared<std::deque<std::string>>(std::move(answers));
  orva::ORVADialogs::SetDialogHook([queue](orva::TORVAFileDialog& dialog) {
    if (queue->empty()) return false;
    dialog.SetFileName(queue->front());
    queue->pop_front();
    return true;
  });
}

class SetupForms : public ::testing::Test {
 protected:
  void SetUp() override {
    mxt::test::InstallSampleRules(Box);
    orva::KVT::SetProjectClass(orva::ORVAProjectClass<vpq::TVPQProject>());
    // Copies of the two sample sides in a folder of the test's own.
    fs::create_directories(Box / "src");
    fs::copy_file(mxt::test::SampleOutput().ContainerFile("A"), A);
    fs::copy_file(mxt::test::SampleOutput().ContainerFile("B"), B);
  }
  void TearDown() override {
    vpq::TVPQProject::SetSelectFilesHook(nullptr);
    orva::KVT::SetNewProjectExecutor(nullptr);
    TVPQCalcQtyForm::SetFloorMatchRunner(nullptr);
    orva::KVT::SetProjectClass(nullptr);
    mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
  }
  orva::TORVAMainForm& Shell() {
    orva::KVT::StartUp("/opt/kvt/tavelorix-kvt -s");
    orva::TORVAMainForm* form = orva::KVT::MainForm();
    EXPECT_NE(form, nullptr);
    form->resize(1000, 700);
    form->show();
    QApplication::processEvents();
    return *form;
  }
  vpq::TVPQProject* Project(orva::TORVAMainForm& form) {
    return dynamic_cast<vpq::TVPQProject*>(form.Logic().Project().get());
  }
  std::vector<std::string> Prompts() const { return Box.Dialogs().Texts(); }
  // A comparison of the two copies written as the sample generator writes one.
  std::string WriteKvt(const std::string& kvt) {
    fs::create_directories(fs::path(kvt).parent_path());
    samplegen::WriteComparisonProject(
        *zeb::ZEBEngineUtils::GetEngine(""),
        orva::ORVAAppInfo::Current()->GetCommonDataPath() + "/" + vpq::kTemplateFile,
        *mxt::test::LoadSampleModel("A"), {A, B, {}, {}}, Box / "staging", kvt);
    return kvt;
  }
  vpq::TVPQProject* OpenSample(orva::TORVAMainForm& shell) {
    EXPECT_TRUE(shell.Logic().OpenProject(WriteKvt(Box / "S.KVT")));
    return Project(shell);
  }

  mxt::MXTElementModelStartup::TScope ElementModel;
  mutable orva::test::TGuiSandbox Box;
  std::string A = Box / "src/A.MXT9", B = Box / "src/B.MXT9";
};

// Hands what the executor answers on to the shell, keeping a copy.
class TRecordingExecutor : public TVPQNewProjectFormExecutor {
 public:
  bool Execute(std::shared_ptr<zeb::IZEBModel>& model, std::string& fileName) override {
    Confirmed = TVPQNewProjectFormExecutor::Execute(model, fileName);
    Model = model;
    Name = fileName;
    return Confirmed;
  }
  bool Confirmed = false;
  std::shared_ptr<zeb::IZEBModel> Model;
  std::string Name;
};

// 新建 in the shell: browse to both files, 完成 (first once too early).
std::shared_ptr<TRecordingExecutor> NewThroughTheShell(orva::TORVAMainForm& shell,
                                                       const std::string& a, const std::string& b) {
  auto executor = std::make_shared<TRecordingExecutor>();
  shell.SetNewProjectExecutor(executor);
  AnswerFileDialogs({a, b});
  WhenShown<TVPQNewProjForm>([a, b](TVPQNewProjForm& form) {
    form.BtnFinish()->click();
    EXPECT_TRUE(form.isVisible());
    form.BtnOpenA()->click();
    EXPECT_EQ(form.EdtProjName()->text().toStdString(), "A(对量)");
    form.BtnOpenB()->click();
    EXPECT_EQ(form.EdtProjName()->text().toStdString(), "A(对量)");  // side B leaves it
    EXPECT_EQ(form.EdtProjectB()->text().toStdString(), b);
    Shoot(form, "new_project");
    form.BtnFinish()->click();
  });
  shell.Action("acNew")->trigger();
  QApplication::processEvents();
  return executor;
}

TEST_F(SetupForms, NewComparisonFormHandsBackTheChosenFilesAndName) {
  orva::TORVAMainForm& shell = Shell();
  auto executor = NewThroughTheShell(shell, A, B);
  ASSERT_TRUE(executor->Confirmed);
  EXPECT_EQ(Prompts().front(), "审核文件不能为空");
  EXPECT_EQ(executor->Name, "A(对量)");
  ASSERT_NE(executor->Model, nullptr);
  EXPECT_EQ(TVPQNewProject::GetProjInfo(*executor->Model, "ProjectAPath"), A);
  EXPECT_EQ(TVPQNewProject::GetProjInfo(*executor->Model, "ProjectBPath"), B);
  EXPECT_EQ(TVPQNewProject::GetProjInfo(*executor->Model, "Description"), "A(对量)");
}

// The shell packs the new model into a ".tmp" container, which opens as a new comparison.
TEST_F(SetupForms, NewComparisonOpensInTheShell) {
  orva::TORVAMainForm& shell = Shell();
  NewThroughTheShell(shell, A, B);
  EXPECT_EQ(Prompts(), std::vector<std::string>{"审核文件不能为空"});
  vpq::TVPQProject* project = Project(shell);
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(project->PathA(), A);
  EXPECT_EQ(project->PathB(), B);
  EXPECT_EQ(TVPQNewProject::GetProjInfo(*project->GetModel(), "Description"), "A(对量)");
  TVPQCalcQtyForm calc(&shell, *project);
  calc.show();
  Shoot(calc, "compare_dialog_new");
  ASSERT_NE(project->GetFloorContainer(), nullptr);
  EXPECT_EQ(calc.Floors()->topLevelItemCount(), project->GetFloorContainer()->Count());
  EXPECT_GT(calc.Floors()->topLevelItemCount(), 0);
}

// The three edits of 新建 are bound to the comparison's project record: they show what the
// model holds, and stay disabled and read-only (only the browse actions fill them).
TEST_F(SetupForms, TheNewDialogsEditsAreBoundToTheComparisonsProjectRecord) {
  orva::TORVAMainForm& shell = Shell();
  auto executor = std::make_shared<TRecordingExecutor>();
  shell.SetNewProjectExecutor(executor);
  AnswerFileDialogs({A});
  WhenShown<TVPQNewProjForm>([this](TVPQNewProjForm& form) {
    const std::pair<QLineEdit*, const char*> edits[] = {{form.EdtProjectA(), "ProjectAPath"},
                                                        {form.EdtProjectB(), "ProjectBPath"},
                                                        {form.EdtProjName(), "Description"}};
    for (const auto& [edit, field] : edits) {
      SCOPED_TRACE(field);
      auto* bound = dynamic_cast<grids::TZEBEdit*>(edit);
      ASSERT_NE(bound, nullptr);
      EXPECT_EQ(bound->GetFieldName(), field);
      ASSERT_NE(bound->GetDataSource(), nullptr);
      ASSERT_NE(bound->GetDataSource()->GetRecord(), nullptr);
      EXPECT_FALSE(bound->isEnabled());
      EXPECT_TRUE(bound->isReadOnly());
    }
    form.BtnOpenA()->click();
    EXPECT_EQ(form.EdtProjectA()->text().toStdString(), A);
    EXPECT_EQ(form.EdtProjName()->text().toStdString(), "A(对量)");
    // A name the record takes is what the edit shows.
    auto* name = dynamic_cast<grids::TZEBEdit*>(form.EdtProjName());
    name->GetDataSource()->GetRecord()->SetAsString("Description", "复核");
    QApplication::processEvents();
    EXPECT_EQ(form.EdtProjName()->text().toStdString(), "复核");
    EXPECT_FALSE(form.EdtProjectA()->isEnabled());
    Shoot(form, "new_project_bound");
    form.BtnCancel()->click();
  });
  shell.Action("acNew")->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(executor->Confirmed);
}

// Files that cannot be takeoff projects are refused as they are picked, with one message
// naming the side, the file and the cause; the dialog and the other pick stay.
TEST_F(SetupForms, AWrongFileIsRefusedInTheNewDialogWhichStaysOpen) {
  orva::TORVAMainForm& shell = Shell();
  shell.SetNewProjectExecutor(std::make_shared<TRecordingExecutor>());
  const std::string text = Box / "src/notes.MXT9";
  orva::test::WriteAll(text, "工程说明：这是一个文本文件\r\n");
  const std::string archive = Box / "src/other.MXT9";
  {
    base::TZipFile zip;
    zip.AddBuffer("readme.txt", "x");
    zip.SaveAs(archive);
  }
  AnswerFileDialogs({A, text, archive, B});
  std::vector<std::string> shownAfter;
  WhenShown<TVPQNewProjForm>([&](TVPQNewProjForm& form) {
    form.BtnOpenA()->click();
    form.BtnOpenB()->click();  // the text file
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.EdtProjectA()->text().toStdString(), A);
    EXPECT_EQ(form.EdtProjectB()->text().toStdString(), "");
    form.BtnOpenB()->click();  // an archive without a project
    EXPECT_EQ(form.EdtProjectB()->text().toStdString(), "");
    shownAfter = Prompts();
    form.BtnOpenB()->click();
    form.BtnFinish()->click();
  });
  shell.Action("acNew")->trigger();
  QApplication::processEvents();
  ASSERT_EQ(shownAfter.size(), 2u);
  EXPECT_EQ(shownAfter[0], base::Format(kMsgNotTakeoffArchive, {"送审工程", text, "送审工程"}));
  EXPECT_EQ(shownAfter[1],
            base::Format(kMsgTakeoffWithoutModel, {"送审工程", archive, "送审工程"}));
  EXPECT_EQ(Prompts().size(), 2u) << "nothing more once good files are picked";
  vpq::TVPQProject* project = Project(shell);
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(project->PathA(), A);
  EXPECT_EQ(project->PathB(), B);
}

// 新建 tells the two files apart by what they are: a link to the audit file is the same file
// (refused, the form stays), and a name differing from it only in case is another file.
TEST_F(SetupForms, NewComparisonTellsTheFilesApartByIdentity) {
  orva::TORVAMainForm& shell = Shell();
  const std::string lower = Box / "src/a.mxt9", link = Box / "src/Link.MXT9";
  fs::copy_file(B, lower);
  fs::create_symlink(A, link);
  auto executor = std::make_shared<TRecordingExecutor>();
  shell.SetNewProjectExecutor(executor);
  AnswerFileDialogs({A, link, lower});
  WhenShown<TVPQNewProjForm>([](TVPQNewProjForm& form) {
    form.BtnOpenA()->click();
    form.BtnOpenB()->click();
    form.BtnFinish()->click();
    EXPECT_TRUE(form.isVisible());
    form.BtnOpenB()->click();
    Shoot(form, "new_project_case_distinct");
    form.BtnFinish()->click();
  });
  shell.Action("acNew")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(Prompts(), std::vector<std::string>{"审核文件、送审文件不能为同一个文件"});
  ASSERT_TRUE(executor->Confirmed);
  EXPECT_EQ(TVPQNewProject::GetProjInfo(*executor->Model, "ProjectAPath"), A);
  EXPECT_EQ(TVPQNewProject::GetProjInfo(*executor->Model, "ProjectBPath"), lower);
}

TEST_F(SetupForms, TheProgramsRegistrationReachesTheMainFormMadeAtStartUp) {
  RegisterSetupForms();
  orva::TORVAMainForm& shell = Shell();
  bool shown = false;
  WhenShown<TVPQNewProjForm>([&](TVPQNewProjForm& form) {
    shown = true;
    form.BtnCancel()->click();
  });
  shell.Action("acNew")->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(shown);
  EXPECT_EQ(Project(shell), nullptr);  // cancelled: nothing opens
}

TEST_F(SetupForms, CompareDialogListsThePairsAndFloorMatchingAcceptsTheDefault) {
  orva::TORVAMainForm& shell = Shell();
  vpq::TVPQProject* project = OpenSample(shell);
  ASSERT_NE(project, nullptr);
  ASSERT_NE(project->GetFloorContainer(), nullptr);
  const int pairs = project->GetFloorContainer()->Count();
  ASSERT_GT(pairs, 0);

  // The compare dialog lists the pairs; "计算" waits for a tick.
  TVPQCalcQtyForm calc(&shell, *project);
  calc.show();
  Shoot(calc, "compare_dialog");
  EXPECT_EQ(calc.Floors()->topLevelItemCount(), pairs);
  EXPECT_FALSE(calc.OkButton()->isEnabled());
  calc.SetTicked(0, true);
  EXPECT_TRUE(calc.OkButton()->isEnabled());
  calc.BtnClear()->click();
  EXPECT_FALSE(calc.OkButton()->isEnabled());

  // Floor matching: the stored default pairs are accepted untouched.
  bool matched = false;
  WhenShown<TVPQFloorMatchForm>([&](TVPQFloorMatchForm& form) {
    EXPECT_GT(form.Match().RowCount(), 1);
    Shoot(form, "floor_match");
    form.BtnOK()->click();
    matched = !form.isVisible();
  });
  calc.BtnFloorMatch()->click();
  ASSERT_TRUE(matched) << (Prompts().empty() ? "" : Prompts().back());
  EXPECT_TRUE(project->GetIsDoFloorMatch());
  EXPECT_TRUE(project->IsModified());
  std::vector<std::string> captions;
  for (int i = 0; i < project->GetFloorContainer()->Count(); ++i)
    captions.push_back(project->GetFloorContainer()->GetItem(i)->GetCaption());
  EXPECT_EQ(calc.Floors()->topLevelItemCount(), static_cast<int>(captions.size()));

  // 全选 and 计算: the base-point question comes once (No), then every pair goes to the run.
  calc.BtnSelAll()->click();
  Box.Dialogs().ClearRecords();
  calc.OkButton()->click();
  EXPECT_EQ(Prompts(), std::vector<std::string>{kMsgCheckBasePoints});
  EXPECT_EQ(calc.result(), QDialog::Accepted);
  std::vector<std::string> keys = calc.TickedKeys();
  std::sort(keys.begin(), keys.end());
  std::sort(captions.begin(), captions.end());
  EXPECT_EQ(keys, captions);
  EXPECT_FALSE(project->GetShowSetOriginPointPrompt());
}

TEST_F(SetupForms, FloorMatchColoursEmptySidesAndTheRowsOfAFailedCheck) {
  orva::TORVAMainForm& shell = Shell();
  vpq::TVPQProject* project = OpenSample(shell);
  ASSERT_NE(project, nullptr);
  auto idOf = [](const zeb::IZEBModel& model, const char* code) {
    const vpq::TVPQFloorView view(model);
    for (const auto& row : view.Rows)
      if (row->GetAsString("Code") == code) return std::to_string(row->ID());
    return std::string();
  };
  const std::string a1 = idOf(*project->GetProjectA()->GetModel(), "1");
  const std::string b2 = idOf(*project->GetProjectB()->GetModel(), "2");
  auto relation = project->GetModel()->FindTable("Business", "FloorRelation");
  relation->DeleteAll();
  for (const auto& [ids, idsB] : {std::pair{a1, std::string()}, std::pair{std::string(), b2}}) {
    auto row = relation->NewRecord();
    row->SetAsString("FloorIDsA", ids);
    row->SetAsString("FloorIDsB", idsB);
    relation->Append(row);
  }
  TVPQFloorMatchForm form(&shell, *project);
  form.show();
  form.BtnOK()->click();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(Prompts(), std::vector<std::string>{"审核工程缺少楼层，请继续添加楼层匹配关系。"});
  Shoot(form, "floor_match_refused");
  grids::TCellAttrInfo info;
  form.QueryCellAttribute(2, 1, {}, info);
  EXPECT_EQ(info.BackColor, 0x0080FFFFu);  // light yellow behind "-"
  info = {};
  form.QueryCellAttribute(1, 2, {}, info);
  EXPECT_EQ(info.FontColor, 0x000000FFu);  // red: the last row, where floors are missing
  EXPECT_EQ(info.BackColor, 0x0080FFFFu);
  form.BtnCancel()->click();
}

// A base-point form that answers OK with fixed points.
class TFakeOriginForm : public IVPQSetOriginPointForm {
 public:
  void SetBasePoints(const geom::THVNVector2d& a, const geom::THVNVector2d& b) override {
    Given = {a, b};
  }
  int ShowModal() override {
    ++Shown;
    return base::kMrOk;
  }
  geom::THVNVector2d BasePointA() const override { return {100, 200}; }
  geom::THVNVector2d BasePointB() const override { return {300, 400}; }
  bool IsSelectSimilarArea() const override { return true; }
  std::pair<geom::THVNVector2d, geom::THVNVector2d> Given;
  int Shown = 0;
};

TEST_F(SetupForms, BasePointQuestionComesOnceAndYesOpensTheBasePointForm) {
  orva::TORVAMainForm& shell = Shell();
  vpq::TVPQProject* project = OpenSample(shell);
  ASSERT_NE(project, nullptr);
  TVPQCalcQty logic(*project);
  // Without a base-point form "定义基准点" does nothing, the prompt flag stays.
  project->SetShowSetOriginPointPrompt(true);
  logic.SetOriginPoint();
  EXPECT_TRUE(project->GetShowSetOriginPointPrompt());
  // Yes where no form can be made keeps the dialog open and asks nothing more.
  Box.Dialogs().QueueAnswer(base::kMrYes);
  EXPECT_FALSE(logic.ConfirmCalc());
  EXPECT_EQ(Box.Dialogs().Texts(), (std::vector<std::string>{kMsgCheckBasePoints}));
  EXPECT_FALSE(project->GetShowSetOriginPointPrompt());
  project->SetShowSetOriginPointPrompt(true);

  auto fake = std::make_shared<TFakeOriginForm>();
  VPQSetOriginPointFrm::SetActiveFormProvider([fake] { return fake; });
  Box.Dialogs().QueueAnswer(base::kMrYes);
  EXPECT_FALSE(logic.ConfirmCalc());  // Yes: the dialog stays open, the form was shown
  EXPECT_EQ(fake->Shown, 1);
  EXPECT_EQ(project->GetOriginA().X, 100);
  EXPECT_EQ(project->GetOriginB().Y, 400);
  EXPECT_TRUE(project->GetIsSelectAreaMode());
  Box.Dialogs().ClearRecords();
  EXPECT_TRUE(logic.ConfirmCalc());  // asked once only
  EXPECT_TRUE(Prompts().empty());
  VPQSetOriginPointFrm::SetActiveFormProvider(nullptr);
}

TEST_F(SetupForms, CancelledFloorMatchClearsTheFlagAndCancelWritesNoFloors) {
  orva::TORVAMainForm& shell = Shell();
  vpq::TVPQProject* project = OpenSample(shell);
  ASSERT_NE(project, nullptr);
  project->SetIsDoFloorMatch(true);
  TVPQCalcQtyForm::SetFloorMatchRunner([](QWidget*, vpq::TVPQProject&) { return base::kMrCancel; });
  std::vector<std::string> floors{"kept"};
  bool flag1 = false, flag2 = false;
  WhenShown<TVPQCalcQtyForm>([](TVPQCalcQtyForm& form) {
    form.BtnFloorMatch()->click();
    form.CancelButton()->click();
  });
  EXPECT_FALSE(TVPQCalcQtyForm::ChooseFloors(*project, floors, flag1, flag2));
  EXPECT_FALSE(project->GetIsDoFloorMatch());
  EXPECT_EQ(floors, std::vector<std::string>{"kept"});
  EXPECT_FALSE(flag1 || flag2);

  // A damaged id list: the floor matching cannot start; that is said, nothing breaks.
  TVPQCalcQtyForm::SetFloorMatchRunner(nullptr);
  auto relation = project->GetModel()->FindTable("Business", "FloorRelation");
  ASSERT_GT(relation->Count(), 0);
  relation->Item(0)->SetAsString("FloorIDsA", "1;2");
  project->SetIsDoFloorMatch(true);
  TVPQCalcQtyForm calc(&shell, *project);
  calc.BtnFloorMatch()->click();
  EXPECT_FALSE(project->GetIsDoFloorMatch());
  EXPECT_EQ(Prompts().size(), 1u);
}

TEST_F(SetupForms, MovedTakeoffFileIsPickedAgainWithQuestionAndBackup) {
  orva::TORVAMainForm& shell = Shell();
  RegisterSetupForms(shell);
  const std::string kvt = WriteKvt(Box / "work/S.KVT");
  // Side B moves and is renamed.
  fs::create_directories(Box / "moved");
  const std::string movedB = Box / "moved/B2.MXT9";
  fs::rename(B, movedB);
  AnswerFileDialogs({movedB});
  Box.Dialogs().QueueAnswer(base::kMrNo);
  Box.Dialogs().QueueAnswer(base::kMrYes);
  bool picked = false;
  WhenShown<TVPQSelectProjectFilesForm>([&](TVPQSelectProjectFilesForm& form) {
    EXPECT_EQ(form.EdtProjA()->text().toStdString(), A);
    // The form says which file is missing and where it was; the side found stays unnamed.
    const std::string missing = form.LblMissing()->text().toStdString();
    EXPECT_TRUE(form.LblMissing()->isVisibleTo(&form));
    EXPECT_NE(missing.find("找不到送审工程文件，它原来在：" + B), std::string::npos) << missing;
    EXPECT_EQ(missing.find("审核工程"), std::string::npos) << missing;
    EXPECT_NE(missing.find("浏览"), std::string::npos) << missing;
    form.BtnProjB()->click();
    Shoot(form, "select_files");
    form.BtnOK()->click();  // No: stays open
    EXPECT_TRUE(form.isVisible());
    form.BtnOK()->click();  // Yes: backed up and taken
    picked = !form.isVisible();
  });
  ASSERT_TRUE(shell.Logic().OpenProject(kvt));
  ASSERT_TRUE(picked);
  const auto texts = Prompts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], "送审工程的工程名称跟初始值不一致，是否继续？");
  vpq::TVPQProject* project = Project(shell);
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(project->PathB(), movedB);
  int backups = 0;
  const std::string root = orva::ORVAAppInfo::Current()->GetBackupPath();
  if (fs::exists(root))
    for (const auto& e : fs::recursive_directory_iterator(root))
      backups += e.is_regular_file() && e.path().extension() == ".KVT";
  EXPECT_EQ(backups, 1);
}

// The base-point form in similar-area mode, in the shell without OpenGL (the views show their
// notice; the rest of the form works): a stored floor the side no longer has gives way to its
// first floor; a rectangle drawn is stored when it is finished, Cancel keeps it but stores no
// floor, OK stores the floors chosen.
TEST_F(SetupForms, BasePointFormKeepsFinishedAreasOnCancelAndStoresFloorsOnOk) {
  orva::TORVAMainForm& shell = Shell();
  vpq::TVPQProject* project = OpenSample(shell);
  ASSERT_NE(project, nullptr);
  view::InstallDisplayStyles();
  view::InstallElementSceneObjects();
  mxt::RegisterModelViewStates();
  mxt::RegisterSelectStates();
  namespace area = vpq::VPQRecordSelectArea;
  project->SetIsSelectAreaMode(true);
  constexpr int kGoneFloor = 987654;
  area::SetSelFloorID(true, *project, kGoneFloor);
  area::SetSelFloorID(false, *project, kGoneFloor);
  {
    TVPQSetOriginPointForm form(nullptr, *project);
    EXPECT_EQ(form.FrameA()->SceneViewer(), nullptr);
    ASSERT_NE(form.FrameA()->Notice(), nullptr) << "the views' notice where there is no OpenGL";
    for (bool a : {true, false}) {
      form.Logic().Viewer(a).OnSleep = [](int) {};
      form.Logic().Viewer(a).SetViewSize(640, 480);
    }
    form.show();
    form.Logic().BeginShow();
    form.FormShow();
    EXPECT_TRUE(form.ChkSelectSimilarArea()->isChecked());
    EXPECT_TRUE(form.PnlFloorA()->isVisible());
    for (bool a : {true, false}) {
      const int index = (a ? form.CbbFloorA() : form.CbbFloorB())->currentIndex();
      ASSERT_GE(index, 0);
      EXPECT_TRUE(form.Logic().Side(a).Floors.at(index).FirstFloor) << (a ? "A" : "B");
      EXPECT_TRUE(form.Logic().Side(a).RectMode);
    }
    Shoot(form, "base_point_form_area_mode");

    // A box about side A's first axis intersection, dragged in its view.
    auto& viewer = form.Logic().Viewer(true);
    const auto& ints = form.Logic().Side(true).AxisService->GetAxisInts();
    ASSERT_GT(ints.Count(), 0);
    const auto at = viewer.WorldToScreen({ints.GetItem(0).Point.X, ints.GetItem(0).Point.Y, 0});
    const int x = static_cast<int>(at[0]), y = static_cast<int>(at[1]);
    viewer.ViewMouseMove(0, x - 20, y + 20);
    viewer.ViewMouseDown(mxt::TMXTMouseButton::Left, mxt::kLeftButton, x - 20, y + 20);
    viewer.ViewMouseMove(mxt::kLeftButton, x + 10, y - 10);
    viewer.ViewMouseMove(mxt::kLeftButton, x + 30, y - 30);
    viewer.ViewMouseUp(mxt::TMXTMouseButton::Left, 0, x + 30, y - 30);
    EXPECT_EQ(form.Logic().Side(true).AreaLines.size(), 1u);
    EXPECT_TRUE(form.Logic().AreaChanged);
    // Another floor for A, then Cancel.
    form.CbbFloorA()->setCurrentIndex(form.CbbFloorA()->currentIndex() == 0 ? 1 : 0);
    form.BtnCancel()->click();
    bool isPoly = true;
    EXPECT_EQ(area::LoadArea(*project, true, isPoly).size(), 1u) << "the finished area stays";
    EXPECT_FALSE(isPoly);
    EXPECT_EQ(area::GetSelFloorID(true, *project), kGoneFloor) << "Cancel stores no floor";
    EXPECT_EQ(area::GetSelFloorID(false, *project), kGoneFloor);

    // Shown again: OK stores the floors chosen.
    form.show();
    form.Logic().BeginShow();
    form.FormShow();
    form.CbbFloorB()->setCurrentIndex(form.CbbFloorB()->count() - 1);
    const int chosenB = form.Logic().Side(false).Floors.back().FloorID;
    const int chosenA = form.Logic().Side(true).Floors.at(form.CbbFloorA()->currentIndex()).FloorID;
    form.BtnOk()->click();
    EXPECT_EQ(area::GetSelFloorID(true, *project), chosenA);
    EXPECT_EQ(area::GetSelFloorID(false, *project), chosenB);
    EXPECT_TRUE(form.IsSelectSimilarArea());
  }
  mxt::MXTSceneObjects::ClearMakers();
  mxt::MXT2008Project::SetDisplayStyleServiceMaker(nullptr);
}

}  // namespace
}  // namespace setup
