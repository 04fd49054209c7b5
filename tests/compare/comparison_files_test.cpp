// The files beside a comparison: the user's own stay as they were, and one process at a
// time has the comparison open.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file_utils.h"
#include "base/format.h"
#include "compare/collect_calc.h"
#include "compare/compare_data_pool.h"
#include "compare/sample_comparison.h"
#include "engine/model.h"
#include "engine/table.h"
#include "framework/project_file.h"

extern char** environ;

namespace vpq {
namespace {

namespace fs = std::filesystem;
using orva::test::ReadAll;
using orva::test::WriteAll;

class ComparisonFiles : public test::TSampleComparison {
 protected:
  void SetUp() override {
    TSampleComparison::SetUp();
    A = Side("A.MXT9", "A");
    B = Side("B.MXT9", "B");
  }
  // Runs the comparison over every floor pair.
  static void RunAll(TVPQProject& project) {
    std::string message;
    ASSERT_TRUE(
        VPQCollectCalc::RunCollectCalc(project, nullptr, true, PairCaptions(project), message))
        << message;
  }
  // Runs the headless run tool on file with the options given, its error output into errors
  // and its printed rows into output; its exit status (-1 when it did not exit).
  static int RunTool(const std::string& file, const std::string& errors,
                     const std::vector<std::string>& options = {},
                     const std::string& output = "/dev/null") {
    const std::string tool = base::GetExePath() + "comparerun";
    EXPECT_TRUE(base::FileExists(tool)) << tool;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> argv = {const_cast<char*>(tool.c_str())};
    for (const auto& option : options) argv.push_back(const_cast<char*>(option.c_str()));
    argv.push_back(const_cast<char*>(file.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
  // Every file below folder with its bytes.
  static std::vector<std::pair<std::string, std::string>> Tree(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      files.emplace_back(entry.path().string(),
                         entry.is_regular_file() ? ReadAll(entry.path().string()) : "/");
    std::sort(files.begin(), files.end());
    return files;
  }

  std::string A, B;
};

// A comparison whose name begins with "~" is a user's file like any other: the folder of its
// name beside it and a file in its marker's place are the user's, whether the comparison is
// saved or only closed.
TEST_F(ComparisonFiles, TheUsersFolderAndMarkerNamedFileBesideAComparisonStayAsTheyWere) {
  for (const bool save : {true, false}) {
    SCOPED_TRACE(save ? "saved" : "closed unsaved");
    const std::string file = Kvt("~S.KVT", A, B);
    const std::string folder = Box / "~S", marker = Box / "~S.Int";
    fs::remove_all(folder);
    WriteAll(folder + "/plan.txt", "the user's plan");
    WriteAll(folder + "/photos/1.jpg", std::string("\xff\xd8 photo", 8));
    WriteAll(marker, "利率 3.5%\r\n");
    const auto folderBefore = Tree(folder);
    const std::string markerBefore = ReadAll(marker);
    Dialogs->ClearRecords();

    auto project = Open(file);
    EXPECT_FALSE(project->IsNew());
    RunAll(*project);
    if (save) project->Save();
    project->Close();

    EXPECT_EQ(Tree(folder), folderBefore);
    EXPECT_EQ(ReadAll(marker), markerBefore);
    const auto texts = Dialogs->Texts();
    EXPECT_NE(
        std::find(texts.begin(), texts.end(), base::Format(orva::kMsgForeignMarker, {marker})),
        texts.end())
        << "the user is told why no marker was written";
  }
}

// A new comparison as the shell makes it (a reserved "~" name, a container made there) is
// new, and the attachment folder its run made goes when it closes unsaved.
TEST_F(ComparisonFiles, ANewComparisonsOwnAttachmentFolderGoesWhenClosedUnsaved) {
  const std::string source = Kvt("S.KVT", A, B);
  fs::create_directories(Box / "projects");
  const std::string reserved = base::GetTempFile(Box / "projects", "~");
  const std::string temp = reserved + ".tmp";
  {
    orva::TORVAProjectFile from(source, false, true);
    from.Open(true);
    orva::TORVAProjectFile made(temp);
    made.Open(true);
    for (const auto& member : from.Members()) made.AddFile(member.Path);
    made.Save();
    made.Close();
  }
  auto project = Open(temp);
  fs::remove(reserved);
  EXPECT_TRUE(project->IsNew());
  const std::string folder = project->GetAttachFolder();
  EXPECT_EQ(folder, reserved);
  WriteAll(folder + "/minutes.txt", "attached");
  project->Close();
  EXPECT_FALSE(fs::exists(folder));
}

// The headless run tool refuses a damaged comparison with the program's own text, which
// names what is wrong, and leaves the file as it was.
TEST_F(ComparisonFiles, TheRunToolNamesWhatIsWrong) {
  for (const TCrafted& c : CraftedComparisons(A, B)) {
    SCOPED_TRACE(c.Name);
    std::string expected;
    try {
      Open(c.File);
      ADD_FAILURE() << "opened";
    } catch (const std::exception& e) {
      expected = e.what();
    }
    // The cause follows the side's path, on the refusal's last line.
    const std::size_t lastLine = expected.rfind("\r\n");
    EXPECT_NE(expected.find(c.Cause, lastLine == std::string::npos ? 0 : lastLine),
              std::string::npos)
        << expected;
    const std::string bytes = ReadAll(c.File);
    const std::string errors = Box / (c.Name + ".err");
    EXPECT_EQ(RunTool(c.File, errors), 1);
    EXPECT_EQ(ReadAll(errors), "comparerun: " + expected + "\n");
    EXPECT_EQ(ReadAll(c.File), bytes);
  }
}

// Two processes on one comparison: the second (the headless run tool) is refused while the
// first has it open, and the first runs, saves and reopens with its results.
TEST_F(ComparisonFiles, ASecondProcessIsRefusedAndTheFirstSavesItsRun) {
  const std::string file = Kvt("S.KVT", A, B);
  auto project = Open(file);
  const std::string workDir = project->GetWorkDir();

  const std::string errors = Box / "second.err";
  EXPECT_EQ(RunTool(file, errors), 1);
  EXPECT_NE(ReadAll(errors).find(base::Format(orva::kMsgContainerInUse, {file})), std::string::npos)
      << ReadAll(errors);
  EXPECT_TRUE(base::DirectoryExists(workDir)) << "the first run's work folder stays";

  RunAll(*project);
  const auto rows = project->GetCompareDataPool()->EntProvider(true).Groups().size() +
                    project->GetCompareDataPool()->EntProvider(false).Groups().size();
  EXPECT_GT(rows, 0u);
  project->Save();
  project->Close();

  project = Open(file);
  EXPECT_EQ(project->GetModel()->FindTable("Business", "MXTProjInfo")->Count(), 1)
      << "the first run's save is the one on disk";
  EXPECT_EQ(project->GetCompareDataPool()->EntProvider(true).Groups().size() +
                project->GetCompareDataPool()->EntProvider(false).Groups().size(),
            rows);
}

// A comparison opened through a symbolic link is run and saved into the file the link names,
// and the link stays; the comparison opened by either name has the run's rows.
TEST_F(ComparisonFiles, AComparisonSavedThroughALinkKeepsTheLinkAndItsFileGetsTheResults) {
  const std::string file = Kvt("S.KVT", A, B);
  fs::create_directories(Box / "shortcuts");
  const std::string link = Box / "shortcuts/S.KVT";
  fs::create_symlink("../S.KVT", link);
  std::size_t rows = 0;
  {
    auto project = Open(link);
    RunAll(*project);
    rows = project->GetCompareDataPool()->EntProvider(true).Groups().size() +
           project->GetCompareDataPool()->EntProvider(false).Groups().size();
    EXPECT_GT(rows, 0u);
    project->Save();
    project->Close();
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link).string(), "../S.KVT");
  for (const std::string& name : {file, link}) {
    auto project = Open(name);
    EXPECT_EQ(project->GetCompareDataPool()->EntProvider(true).Groups().size() +
                  project->GetCompareDataPool()->EntProvider(false).Groups().size(),
              rows)
        << name;
    project->Close();
  }
}

// Two hard links to one comparison: while one is open, the headless run tool given the
// other name is told that comparison is open.
TEST_F(ComparisonFiles, ASecondProcessOnAHardLinkIsToldTheComparisonIsOpen) {
  const std::string file = Kvt("S.KVT", A, B);
  const std::string hard = Box / "Same.KVT";
  fs::create_hard_link(file, hard);
  auto project = Open(file);
  const std::string errors = Box / "hard.err";
  EXPECT_EQ(RunTool(hard, errors), 1);
  EXPECT_NE(ReadAll(errors).find(base::Format(orva::kMsgContainerInUse, {hard})), std::string::npos)
      << ReadAll(errors);
  project->Close();
  EXPECT_EQ(RunTool(hard, errors), 0) << ReadAll(errors);
}

// Runs repeated in one process each compare the file as it was given (a fresh copy beside it,
// saved, then removed): every run prints the rows of a single run and reports its memory, and
// the given file stays as it was. A count that is not a positive number is refused.
TEST_F(ComparisonFiles, RepeatedRunsEachCompareTheFileAsGivenAndLeaveItAsItWas) {
  const std::string file = Kvt("S.KVT", A, B);
  const std::string bytes = ReadAll(file);
  const std::string once = Box / "once.out", repeated = Box / "repeated.out",
                    errors = Box / "repeat.err";
  ASSERT_EQ(RunTool(file, errors, {"--no-save"}, once), 0) << ReadAll(errors);
  ASSERT_EQ(RunTool(file, errors, {"--repeat", "3"}, repeated), 0) << ReadAll(errors);
  const std::string rows = ReadAll(once);
  EXPECT_NE(rows.find("== "), std::string::npos) << rows;
  EXPECT_EQ(ReadAll(repeated), rows + rows + rows);
  const std::string report = ReadAll(errors);
  for (const char* line : {"start: resident ", "run 1: peak ", "run 2: peak ", "run 3: peak "})
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  EXPECT_EQ(report.find("run 4"), std::string::npos) << report;
  EXPECT_EQ(ReadAll(file), bytes);
  EXPECT_FALSE(fs::exists(Box / "S-repeat.KVT"));
  for (const auto& options : std::vector<std::vector<std::string>>{
           {"--repeat", "0"}, {"--repeat", "2x"}, {"--repeat", "-1"}}) {
    EXPECT_EQ(RunTool(file, errors, options), 2) << options[1];
    EXPECT_NE(ReadAll(errors).find("usage: comparerun"), std::string::npos);
  }
  EXPECT_EQ(ReadAll(file), bytes);
}

}  // namespace
}  // namespace vpq
