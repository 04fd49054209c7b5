/*
 * Checks how a comparison is made from two project files and how those files are later exchanged.
 * The two paths are validated, then written with a derived name and a day into a fresh template
 * model, from which the tests read them back. On an exchange the new file names are compared with
 * the stored ones; a difference raises a question, and Yes backs up the working file before the
 * choice goes on. Files are made in a sandbox for each test, and the system models are set up
 * before a template model is created.
 */
#include "ui/setup/new_project.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "base/dialogs.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/framework_test_util.h"
#include "setup_fixture.h"

namespace setup {
namespace {

namespace fs = std::filesystem;

// Makes the missing parent folders as well. The content does not matter, and the temporary stream
// closes the file at the end of the statement.
void Touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

// Turns the exception into its message and acceptance into an empty string, so a case table can
// hold either outcome in one column.
std::string Refusal(const std::string& a, const std::string& b) {
  try {
    TVPQNewProject::ValidateFiles(a, b);
    return "";
  } catch (const std::exception& e) {
    return e.what();
  }
}

TEST(NewProject, FilesAreCheckedInOrder) {
  orva::test::TSandbox box;
  const std::string a = box / "in/Office.MXT9", b = box / "in/Other.MXT9";
  Touch(a);
  Touch(b);
  // Neither the file nor its folder is ever made.
  const std::string gone = box / "gone/B.MXT9";
  struct Case {
    std::string A, B, Message;
  };
  // Several inputs break two rules at once, so the message shows which check comes first. An empty
  // A is reported before a missing B, and the same path twice is reported before the file is found
  // missing. Blanks count as empty. The pair x/Y and X/y differs in case, so it passes as two
  // files and fails on existence.
  const Case cases[] = {
      {"", gone, "审核文件不能为空"},
      {"  ", "", "审核文件不能为空"},
      {a, "", "送审文件不能为空"},
      {a, a, "审核文件、送审文件不能为同一个文件"},
      {box / "gone/Y.MXT9", box / "gone/Y.MXT9", "审核文件、送审文件不能为同一个文件"},
      {box / "x/Y.MXT9", box / "X/y.mxt9", "审核文件不存在，请重新选择"},
      {box / "gone/A.MXT9", b, "审核文件不存在，请重新选择"},
      {a, gone, "送审文件不存在，请重新选择"},
      {a, b, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Refusal(c.A, c.B), c.Message) << c.A << " | " << c.B;
}

// One file is the same file by whatever name it is reached (a link, a hard link, a path
// through a linked folder); names that differ only in case are two files here.
TEST(NewProject, TheSameFileIsFoundByIdentityNotByName) {
  orva::test::TSandbox box;
  // These have to be two separate files, so the test needs a file system that tells upper from
  // lower case.
  const std::string upper = box / "in/A.MXT9", lower = box / "in/a.mxt9";
  Touch(upper);
  Touch(lower);
  fs::create_symlink(upper, box / "in/Link.MXT9");
  // A hard link has no target to resolve, so comparing resolved paths would miss it; the files
  // themselves must be compared.
  fs::create_hard_link(upper, box / "in/Hard.MXT9");
  fs::create_directory_symlink(box / "in", box / "via");
  // Through the linked folder, via/A.MXT9 is in/A.MXT9 and is refused, whereas via/a.mxt9 is the
  // lower-case file and is accepted beside the upper-case one.
  const struct {
    std::string A, B, Message;
  } cases[] = {
      {upper, lower, ""},
      {lower, upper, ""},
      {upper, box / "in/Link.MXT9", "审核文件、送审文件不能为同一个文件"},
      {box / "in/Link.MXT9", upper, "审核文件、送审文件不能为同一个文件"},
      {box / "in/Hard.MXT9", upper, "审核文件、送审文件不能为同一个文件"},
      {box / "via/A.MXT9", upper, "审核文件、送审文件不能为同一个文件"},
      {box / "in/../in/a.mxt9", lower, "审核文件、送审文件不能为同一个文件"},
      {box / "via/a.mxt9", upper, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Refusal(c.A, c.B), c.Message) << c.A << " | " << c.B;
}

// The folder and only the last extension are dropped: 办公楼.v2.MXT9 keeps its .v2 before the suffix
// is added.
TEST(NewProject, NameFollowsTheAuditFile) {
  EXPECT_EQ(TVPQNewProject::ProjectNameOf("/p/Office.MXT9"), "Office(对量)");
  EXPECT_EQ(TVPQNewProject::ProjectNameOf("/p/办公楼.v2.MXT9"), "办公楼.v2(对量)");
}

TEST(NewProject, TemplateModelTakesTheChoicesAndTheDate) {
  orva::test::TSandbox box;
  test::TSysModels models;
  auto model = TVPQNewProject::NewComparisonModel();
  TVPQNewProject::SetProjInfo(*model, "ProjectAPath", "/p/A.MXT9");
  EXPECT_EQ(TVPQNewProject::GetProjInfo(*model, "ProjectAPath"), "/p/A.MXT9");
  TVPQNewProject::StampCreationDate(*model);
  // The date part only.
  auto author = model->FindTable("Business", "AuthorInfo");
  ASSERT_TRUE(author && author->Count() > 0);
  // Days are the whole part of the value and the time of day its fraction. The first check rules
  // out an unset date of 0; the cast to long drops any fraction, so the second holds only without
  // a time.
  const double date = author->Item(0)->GetAsDateTime("Date");
  EXPECT_GT(date, 40000);
  EXPECT_EQ(date, static_cast<double>(static_cast<long>(date)));
}

// The dialog without its window, as the sample generator goes through it: the picks name
// the comparison after the audit file, the given day is stamped, and the finish refuses as
// the dialog's 完成 does.
TEST(NewProject, CreateComparisonGoesThroughTheDialogsSteps) {
  orva::test::TSandbox box;
  test::TSysModels models;
  const std::string a = box / "in/Office.MXT9", b = box / "in/Other.MXT9";
  Touch(a);
  Touch(b);
  // A fixed day lets the stamped date be compared exactly, whatever day the test runs on.
  const base::TDateTime day = base::EncodeDate(2026, 1, 5);
  auto model = TVPQNewProject::CreateComparison({a, b, day});
  EXPECT_EQ(TVPQNewProject::GetProjInfo(*model, "ProjectAPath"), a);
  EXPECT_EQ(TVPQNewProject::GetProjInfo(*model, "ProjectBPath"), b);
  EXPECT_EQ(TVPQNewProject::GetProjInfo(*model, "Description"), "Office(对量)");
  EXPECT_EQ(model->FindTable("Business", "AuthorInfo")->Item(0)->GetAsDateTime("Date"), day);

  // The messages are those of ValidateFiles, so a caller without the window meets the same
  // refusals.
  for (const auto& [pathA, pathB, message] :
       {std::tuple<std::string, std::string, std::string>{a, box / "gone/B.MXT9",
                                                          "送审文件不存在，请重新选择"},
        {a, a, "审核文件、送审文件不能为同一个文件"},
        {"", b, "审核文件不能为空"}}) {
    try {
      TVPQNewProject::CreateComparison({pathA, pathB, day});
      // Reached only when nothing was thrown. It records a failure without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << "accepted " << pathA << " | " << pathB;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

// The stored /old paths need not exist, since only names are compared here. The working file is
// really made, so that a backup has something to copy.
class SelectFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    Model = TVPQNewProject::NewComparisonModel();
    TVPQNewProject::SetProjInfo(*Model, "Description", "Office(对量)");
    TVPQNewProject::SetProjInfo(*Model, "ProjectAPath", "/old/Office.MXT9");
    TVPQNewProject::SetProjInfo(*Model, "ProjectBPath", "/old/Office-B.MXT9");
    Touch(Kvt);
  }
  // Lists regular files at any depth. The root may not exist yet, and iterating over a missing
  // folder would throw, hence the test first.
  std::vector<fs::path> Backups() const {
    std::vector<fs::path> files;
    if (fs::exists(Root))
      for (const auto& e : fs::recursive_directory_iterator(Root))
        if (e.is_regular_file()) files.push_back(e.path());
    return files;
  }
  bool Confirm(const std::string& a, const std::string& b) {
    return TVPQSelectProjectFiles::ConfirmNameChange(*Model, a, b, Kvt, Root);
  }

  // Order matters: Kvt and Root are built from Box by their initialisers, so it has to be declared
  // before them.
  orva::test::TSandbox Box;
  test::TSysModels SysModels;
  test::TDialogs Dialogs;
  std::shared_ptr<zeb::IZEBModel> Model;
  std::string Kvt = Box / "work/Office.KVT";
  std::string Root = Box / "backup/";
};

// Only the file name counts, without folder or case: /new/office.mxt9 against the stored
// /old/Office.MXT9 asks nothing. When both names changed, one joint question replaces the two.
TEST_F(SelectFiles, QuestionsNameTheChangedSide) {
  struct Case {
    const char *A, *B, *Question;
  };
  for (const Case& c :
       {Case{"/new/office.mxt9", "/new/Office-B.MXT9", ""},
        Case{"/new/Tower.MXT9", "/old/Office-B.MXT9",
             "审核工程的工程名称跟初始值不一致，是否继续？"},
        Case{"/old/Office.MXT9", "/new/Tower.MXT9", "送审工程的工程名称跟初始值不一致，是否继续？"},
        Case{"/new/T1.MXT9", "/new/T2.MXT9",
             "审核工程和送审工程的工程名称均跟初始值不一致，是否继续？"}})
    EXPECT_EQ(TVPQSelectProjectFiles::NameChangeQuestion(*Model, c.A, c.B), c.Question) << c.A;
  // Without a project info row there is no first name to differ from, so nothing is asked.
  Model->FindTable("Business", "ProjInfo")->DeleteAll();
  EXPECT_EQ(TVPQSelectProjectFiles::NameChangeQuestion(*Model, "/n/X.MXT9", "/n/Y.MXT9"), "");
}

TEST_F(SelectFiles, SameNamesCloseWithoutQuestionOrBackup) {
  EXPECT_TRUE(Confirm("/moved/Office.MXT9", "/moved/Office-B.MXT9"));
  EXPECT_TRUE(Dialogs.Service->Texts().empty());
  EXPECT_TRUE(Backups().empty());
}

TEST_F(SelectFiles, NoKeepsTheDialogOpenYesBacksUpUnderTheRoot) {
  // One answer is queued for each Confirm call, as each asks one question.
  Dialogs.Service->QueueAnswer(base::kMrNo);
  EXPECT_FALSE(Confirm("/old/Office.MXT9", "/new/Tower.MXT9"));
  EXPECT_TRUE(Backups().empty());
  Dialogs.Service->QueueAnswer(base::kMrYes);
  EXPECT_TRUE(Confirm("/old/Office.MXT9", "/new/Tower.MXT9"));
  const auto files = Backups();
  ASSERT_EQ(files.size(), 1u);
  // <root><name>/<date>/<name>-<date>-<time>.KVT
  const fs::path rel = fs::relative(files[0], Root);
  // The date folder's name must come back inside the file name. Ten characters is the length of a
  // form such as 2026-01-05.
  const std::string date = rel.parent_path().filename().string();
  EXPECT_EQ(rel.begin()->string(), "Office(对量)");
  EXPECT_EQ(date.size(), 10u);
  // rfind with position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(rel.filename().string().rfind("Office(对量)-" + date + "-", 0), 0u);
  EXPECT_EQ(rel.extension(), ".KVT");
  // Windows does not allow a colon in file names, so the time has to be written without one.
  EXPECT_EQ(rel.filename().string().find(':'), std::string::npos);
}

// The project name becomes a folder and part of a file name, so separators and dots in it must not
// lead out of the root.
TEST_F(SelectFiles, HostileNameStaysUnderTheBackupRoot) {
  for (const char* name : {"../../evil", "a/../../b", "..", "C:\\x\\..\\y"}) {
    // Clears the last name's backup, so that the count of one below belongs to this name.
    fs::remove_all(Root);
    TVPQNewProject::SetProjInfo(*Model, "Description", name);
    Dialogs.Service->QueueAnswer(base::kMrYes);
    EXPECT_TRUE(Confirm("/old/Office.MXT9", "/new/Tower.MXT9"));
    const auto files = Backups();
    ASSERT_EQ(files.size(), 1u) << name;
    // The path is resolved before the prefix is compared; as plain text, a path with .. in it
    // could begin with the root and still lie outside.
    const std::string inside = fs::weakly_canonical(files[0]).string();
    EXPECT_EQ(inside.rfind(fs::weakly_canonical(Root).string(), 0), 0u) << name;
  }
}

// No folder can be made beneath a plain file, so the backup must fail. Two texts are expected, the
// question and then the notice about the backup, and Confirm still returns true.
TEST_F(SelectFiles, FailedBackupIsToldAndTheChoiceGoesOn) {
  Touch(Box / "blocker");
  Root = Box / "blocker/";  // a file where the folder should be
  Dialogs.Service->QueueAnswer(base::kMrYes);
  EXPECT_TRUE(Confirm("/old/Office.MXT9", "/new/Tower.MXT9"));
  const auto texts = Dialogs.Service->Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[1].find("备份"), std::string::npos);
}

}  // namespace
}  // namespace setup
