#include "framework/project_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "base/file_utils.h"
#include "base/zip_file.h"
#include "framework/app_exceptions.h"
#include "framework_test_util.h"

namespace orva {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::WriteAll;

class ProjectFileTest : public ::testing::Test {
 protected:
  // A container with a model file and a file in a sub-folder, made through the object
  // itself (the new-project cycle: open a missing file, add, save, close).
  std::string MakeContainer(const std::string& name = "Tower.KVT") {
    const std::string path = FBox / name;
    TORVAProjectFile file(path);
    file.Open(true);
    WriteAll(FBox / "src/ProjData.ZEB", "model");
    WriteAll(FBox / "src/plan.txt", "plan");
    file.AddFile(FBox / "src/ProjData.ZEB");
    file.AddFileAs(FBox / "src/plan.txt", "Docs", "plan.txt");
    file.Save();
    file.Close();
    return path;
  }

  test::TSandbox FBox;
};

TEST_F(ProjectFileTest, NewContainerRoundTrip) {
  const std::string path = FBox / "Tower.KVT";
  {
    TORVAProjectFile file(path);
    file.Open(true);
    EXPECT_TRUE(file.Opened());
    EXPECT_EQ(file.GetCount(), 0);
    EXPECT_TRUE(file.MarkerFile().empty());
    EXPECT_TRUE(ORVAProjectFile::IsOwnWorkFolder(file.WorkFolder())) << file.WorkFolder();
    EXPECT_EQ(
        std::filesystem::status(file.WorkFolder()).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_all)
        << "the unpacked project is private";
    EXPECT_FALSE(base::FileExists(FBox / "Tower.Int"));
    WriteAll(FBox / "src/ProjData.ZEB", "model");
    file.AddFile(FBox / "src/ProjData.ZEB");
    file.Save();
    EXPECT_EQ(ReadAll(FBox / "Tower.Int"), file.WorkFolder() + "\r\n");
  }
  // Freed while open: marker and work folder are gone.
  EXPECT_FALSE(base::FileExists(FBox / "Tower.Int"));
  EXPECT_TRUE(FBox.TempEntries().empty());

  TORVAProjectFile file(path);
  file.Open(true);
  const auto model = file.FindMemberFile("projdata.zeb");
  ASSERT_TRUE(model) << "member names match without regard to case";
  EXPECT_EQ(ReadAll(*model), "model");
  EXPECT_EQ(*model, file.WorkFolder() + "ProjData.ZEB");
}

TEST_F(ProjectFileTest, SubFoldersKeepTheirEntriesAndAttributes) {
  const std::string path = MakeContainer();
  TORVAProjectFile file(path);
  file.Open(true);
  ASSERT_EQ(file.GetCount(), 3);
  EXPECT_EQ(file.GetMemberPath(1), file.WorkFolder() + "Docs/");
  EXPECT_NE(file.Members()[1].Attributes & base::kFaDirectory, 0u);
  EXPECT_EQ(ReadAll(*file.FindMemberFile("Docs\\plan.txt")), "plan");
  base::TZipFile zip;
  zip.Open(path);
  EXPECT_EQ(zip.IndexOf("Docs/"), 1);
}

TEST_F(ProjectFileTest, RefusedContainersLeaveNothingBehind) {
  struct TCase {
    const char* Name;
    std::string Bytes;
  };
  const std::string good = ReadAll(MakeContainer("Good.KVT"));
  const TCase cases[] = {
      {"not a zip", "plain text"},
      {"truncated", good.substr(0, good.size() / 2)},
      {"parent entry", test::RawZip({{"ok.txt", "1"}, {"../x", "evil"}})},
      {"absolute entry", test::RawZip({{"/tmp/x", "evil"}})},
      {"nested parent entry", test::RawZip({{"a/../../x", "evil"}})},
  };
  for (const auto& c : cases) {
    const std::string path = FBox / "jobs/Bad.KVT";
    WriteAll(path, c.Bytes);
    TORVAProjectFile file(path);
    try {
      file.Open(true);
      ADD_FAILURE() << c.Name << " was opened";
    } catch (const EORVAFileBadFormatException& e) {
      // An entry that would leave the work folder is named after the common words.
      EXPECT_EQ(std::string(e.what()).rfind("[" + path + "]文件格式错误", 0), 0u) << c.Name;
    }
    EXPECT_FALSE(file.Opened()) << c.Name;
    EXPECT_TRUE(FBox.TempEntries().empty()) << c.Name << ": a work folder was left";
    EXPECT_FALSE(base::FileExists(FBox / "jobs/Bad.Int")) << c.Name;
    EXPECT_FALSE(fs::exists(FBox / "jobs/x")) << c.Name;
    EXPECT_FALSE(fs::exists(FBox / "x")) << c.Name;
    EXPECT_FALSE(fs::exists(FBox.Temp() + "x")) << c.Name;
    EXPECT_THROW(file.Save(), EORVAFileNotOpenException);
  }
}

TEST_F(ProjectFileTest, MarkerRules) {
  const std::string path = MakeContainer();
  const std::string marker = FBox / "Tower.Int";

  // A marker naming a folder that no longer exists is ignored and replaced.
  WriteAll(marker, FBox.Temp() + "{00000000-0000-0000-0000-000000000000}/\r\n");
  {
    TORVAProjectFile file(path);
    file.Open(false);
    EXPECT_EQ(ReadAll(marker), file.WorkFolder() + "\r\n");
  }

  // A marker naming a folder this program did not make is never acted on.
  const std::string precious = FBox / "precious/";
  WriteAll(precious + "keep.txt", "mine");
  for (const std::string& named : {precious, FBox.Temp(), std::string("/")}) {
    WriteAll(marker, named + "\r\n");
    TORVAProjectFile file(path);
    file.Open(true);
    EXPECT_NE(file.WorkFolder(), named);
    file.Close();
  }
  EXPECT_EQ(ReadAll(precious + "keep.txt"), "mine");

  // A trusted marker with fresh: the old folder goes, a new one is made.
  std::string oldFolder;
  {
    TORVAProjectFile file(path, true, /*cleanUpOnFree=*/false);
    file.Open(true);
    oldFolder = file.WorkFolder();
  }
  ASSERT_TRUE(base::DirectoryExists(oldFolder));
  TORVAProjectFile file(path);
  file.Open(true);
  EXPECT_NE(file.WorkFolder(), oldFolder);
  EXPECT_FALSE(base::DirectoryExists(oldFolder));
}

TEST_F(ProjectFileTest, RecoveryKeepsTheInterruptedFolder) {
  const std::string path = MakeContainer();
  std::string folder;
  {
    TORVAProjectFile file(path, true, /*cleanUpOnFree=*/false);  // an interrupted run
    file.Open(true);
    folder = file.WorkFolder();
    WriteAll(folder + "ProjData.ZEB", "changed");
    WriteAll(folder + "ProjData.ZEB.log", "log");
  }
  TORVAProjectFile file(path);
  file.Open(false);
  EXPECT_EQ(file.WorkFolder(), folder);
  EXPECT_EQ(file.MarkerFile(), FBox / "Tower.Int");
  EXPECT_EQ(ReadAll(folder + "ProjData.ZEB"), "changed") << "the newer file stays";
  EXPECT_EQ(ReadAll(folder + "Docs/plan.txt"), "plan");
  ASSERT_TRUE(file.FindMemberFile("ProjData.ZEB.log"));
  EXPECT_EQ(file.GetCount(), 4) << "each file is listed once";
}

TEST_F(ProjectFileTest, SavingMovesTheMarkerWithTheName) {
  const std::string path = MakeContainer();
  TORVAProjectFile file(path);
  file.Open(true);
  struct stat before {};
  ASSERT_EQ(::stat((FBox / "Tower.Int").c_str(), &before), 0);
  file.Save();
  struct stat after {};
  ASSERT_EQ(::stat((FBox / "Tower.Int").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino) << "saving under the same name keeps the marker";

  fs::create_directories(FBox / "other");
  file.SaveAs(FBox / "other/Copy.KVT");
  EXPECT_FALSE(base::FileExists(FBox / "Tower.Int"));
  EXPECT_EQ(ReadAll(FBox / "other/Copy.Int"), file.WorkFolder() + "\r\n");
  EXPECT_EQ(file.FileName(), FBox / "other/Copy.KVT");
  EXPECT_EQ(ORVAProjectFile::MarkerFileName(FBox / "other/Copy.MXT9"), FBox / "other/Copy.Int");
}

TEST_F(ProjectFileTest, MembersAddRemoveAndVanish) {
  TORVAProjectFile file(FBox / "New.KVT");
  EXPECT_THROW(file.AddFile(FBox / "x"), EORVAFileNotOpenException);
  file.Open(true);
  EXPECT_THROW(file.AddFile(FBox / "missing.txt"), EORVAFileNotExistException);
  WriteAll(file.WorkFolder() + "inside.txt", "in");
  file.AddFile(file.WorkFolder() + "inside.txt");
  file.AddFile(file.WorkFolder() + "inside.txt");
  EXPECT_EQ(file.GetCount(), 1) << "a file already in the work folder is listed once";
  WriteAll(FBox / "a.txt", "a");
  WriteAll(FBox / "b.txt", "b");
  file.AddFile(FBox / "a.txt");
  file.AddFile(FBox / "b.txt");
  WriteAll(FBox / "src/记事本.txt", "note");
  file.AddFile(FBox / "src/记事本.txt");
  EXPECT_EQ(file.GetCount(), 4);

  file.RemoveMember("a.txt");
  EXPECT_TRUE(base::FileExists(file.WorkFolder() + "a.txt")) << "removing keeps the file";
  file.DeleteMember("b.txt");
  EXPECT_FALSE(base::FileExists(file.WorkFolder() + "b.txt"));
  file.RemoveNotepadMembers();
  fs::remove(file.WorkFolder() + "inside.txt");  // vanished behind the container's back
  file.Save();

  base::TZipFile zip;
  zip.Open(FBox / "New.KVT");
  EXPECT_EQ(zip.Count(), 0);
}

TEST_F(ProjectFileTest, AFailedSaveLeavesTheOldContainer) {
  // A name so long that no temporary file fits beside it (its marker's name is short
  // enough): the new archive cannot be written.
  const std::string path = FBox / (std::string(200, 'a') + "." + std::string(50, 'K'));
  fs::copy_file(MakeContainer(), path);
  const std::string before = ReadAll(path);
  TORVAProjectFile file(path);
  file.Open(true);
  WriteAll(file.WorkFolder() + "more.txt", "more");
  file.AddFile(file.WorkFolder() + "more.txt");
  try {
    file.Save();
    ADD_FAILURE() << "the save was reported as done";
  } catch (const EORVAAppException& e) {
    EXPECT_NE(std::string(e.what()).find("文件保存失败"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadAll(path), before);
  EXPECT_EQ(file.FileName(), path);
  EXPECT_TRUE(base::FileExists(ORVAProjectFile::MarkerFileName(path)));
}

}  // namespace
}  // namespace orva
