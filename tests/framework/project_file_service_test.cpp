#include "framework/project_file_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/file_utils.h"
#include "base/zip_file.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/app_info.h"
#include "framework/sys_model_manager.h"
#include "framework_test_util.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ProjectFileService, BackupNames) {
  test::TSandbox box;
  EXPECT_EQ(TMXTProjectFileService::BackupBaseName("/jobs/My Project.rev.MXT9"), "My_Project_rev");
  struct TCase {
    int Mode;
    const char* Ending;
  };
  const TCase cases[] = {{kBackupOpen, "-打开_X.MXT9"},
                         {kBackupSave, "-保存_X.MXT9"},
                         {kBackupUpgrade, "-升级_X.MXT9"},
                         {7, ".MXT9"}};
  for (const auto& c : cases) {
    EXPECT_EQ(TMXTProjectFileService::BackupFileName(box / "R/", "My_Project_rev", "2026-12-11",
                                                     "10-20-30", c.Mode, "X", "MXT9"),
              box / "R/My_Project_rev/2026-12-11/My_Project_rev-2026-12-11-10-20-30" + c.Ending);
  }
  EXPECT_TRUE(base::DirectoryExists(box / "R/My_Project_rev/2026-12-11"));
}

// The backup root can be a folder the user shares: pruning removes only the dated folders
// that backups made (each holding copies named after it), oldest first, and always keeps one.
TEST(ProjectFileService, PruningRemovesOnlyTheOldestBackupFolders) {
  const auto copy = [](const std::string& date) {
    return date + "/b-" + date + "-10-00-00-保存_X.MXT9";
  };
  struct TCase {
    const char* Name;
    int Keep;
    std::vector<std::string> Files;
    std::vector<std::string> Left;
  };
  const TCase cases[] = {
      {"five, keep three",
       3,
       {copy("2026-12-01"), copy("2026-12-05"), copy("2026-11-30"), copy("2026-12-09"),
        copy("2026-12-07")},
       {"2026-12-05", "2026-12-07", "2026-12-09"}},
      {"three, keep three",
       3,
       {copy("2026-12-01"), copy("2026-12-05"), copy("2026-12-09")},
       {"2026-12-01", "2026-12-05", "2026-12-09"}},
      {"keep 0 still keeps the newest",
       0,
       {copy("2026-12-01"), copy("2026-12-09")},
       {"2026-12-09"}},
      {"keep -5", -5, {copy("2026-12-09")}, {"2026-12-09"}},
      {"foreign entries stay and do not count",
       1,
       {"junk/notes.txt", "readme.txt", "2026-12-01/holiday.jpg",
        "2026-12-02/b-2026-12-02-10-00-00-保存_X.MXT9", "2026-12-02/other.doc", "2026-1-3/x",
        "2026-12-04", copy("2026-12-05"), copy("2026-12-08")},
       {"2026-1-3", "2026-12-01", "2026-12-02", "2026-12-04", "2026-12-08", "junk", "readme.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    test::TSandbox box;
    for (const auto& name : c.Files) test::WriteAll(box / "b/" + name, "x");
    EXPECT_TRUE(TMXTProjectFileService::CleanBackups(box / "b", c.Keep));
    EXPECT_EQ(Names(box / "b"), c.Left);
  }
  // An empty dated folder is one backups made before their copy failed.
  test::TSandbox box;
  fs::create_directories(box / "b/2026-12-01");
  test::WriteAll(box / "b/" + copy("2026-12-02"), "x");
  EXPECT_TRUE(TMXTProjectFileService::CleanBackups(box / "b", 1));
  EXPECT_EQ(Names(box / "b"), std::vector<std::string>{"2026-12-02"});
}

TEST(ProjectFileService, BackupDaysAreClampedIntoTheOptionsRange) {
  struct TCase {
    std::optional<int> Stored;
    int Used;
  };
  for (const TCase c : {TCase{3, 3}, TCase{1, 1}, TCase{0, 1}, TCase{-2, 1}, TCase{14, 14},
                        TCase{15, 14}, TCase{365, 14}, TCase{std::nullopt, kDefaultBackupDays}}) {
    EXPECT_EQ(BackupDaysOption(c.Stored), c.Used) << c.Stored.value_or(-999);
  }
}

TEST(ProjectFileService, BackupCopiesIntoTheConfiguredTree) {
  test::TSandbox box;
  TORVASysModelManager::ReleaseInstance();
  TORVASysModelManager::InstallSysModels();
  test::WriteAll(box / "jobs/Tower A.MXT9", "project");
  TMXTProjectFileService service;
  const std::string copy = service.MakeBackup(box / "jobs/Tower A.MXT9", kBackupSave, "12", "MXT9");
  const std::string root = ORVAAppInfo::Current()->GetProjectsPath() + "Backup";
  EXPECT_EQ(copy.rfind(root + "/Tower_A/", 0), 0u) << copy;
  EXPECT_NE(copy.find("-保存_12.MXT9"), std::string::npos) << copy;
  EXPECT_EQ(test::ReadAll(copy), "project");
  // The default root is stored in the system options.
  auto options =
      TORVASysModelManager::Instance().GetSysModel(kSysInfoFile)->FindTable("DB", "Options");
  EXPECT_EQ(options->Item(0)->GetAsString("BackupFilePath"), root);

  EXPECT_EQ(service.MakeBackup(box / "jobs/missing.MXT9", kBackupSave, "", "MXT9"), "");
  TORVASysModelManager::ReleaseInstance();
}

TEST(ProjectFileService, ZipAndUnzipMemberFiles) {
  test::TSandbox box;
  test::WriteAll(box / "a/ProjData.ZEB", "model");
  test::WriteAll(box / "b/ProjData.ZEB", "other");
  test::WriteAll(box / "a/记事本.txt", "note");
  TMXTProjectFileService service;
  EXPECT_TRUE(service.ZipFileList(
      box / "a/ProjData.ZEB;;" + box / "missing.txt;" + box / "a/记事本.txt", box / "p.MXT9"));
  EXPECT_EQ(test::ZipEntryNames(box / "p.MXT9"),
            (std::vector<std::string>{"ProjData.ZEB", "记事本.txt"}));
  EXPECT_FALSE(service.ZipFileList("", box / "q.MXT9"));
  EXPECT_TRUE(service.ZipFiles({box / "a/ProjData.ZEB", box / "b/ProjData.ZEB"}, box / "q.MXT9"));
  EXPECT_EQ(test::ZipEntryNames(box / "q.MXT9"), (std::vector<std::string>{"ProjData.ZEB"}));
  EXPECT_FALSE(service.PackByProgram({box / "a/ProjData.ZEB"}, box / "r.MXT9"))
      << "there is no packing program";

  for (const std::string& folder : {box / "out", box / "out/"}) {
    std::vector<std::string> list;
    EXPECT_TRUE(service.UnzipToList(box / "p.MXT9", folder, &list));
    EXPECT_EQ(list, (std::vector<std::string>{box / "out/ProjData.ZEB", box / "out/记事本.txt"}));
  }
  EXPECT_TRUE(service.UnzipExceptNotepad(box / "p.MXT9", box / "plain"));
  EXPECT_EQ(Names(box / "plain"), (std::vector<std::string>{"ProjData.ZEB"}));
  EXPECT_FALSE(service.UnzipTo(box / "a/ProjData.ZEB", box / "x")) << "no zip archive";

  test::WriteAll(box / "evil.MXT9", test::RawZip({{"../escaped", "x"}}));
  EXPECT_ANY_THROW(service.UnzipTo(box / "evil.MXT9", box / "in"));
  EXPECT_FALSE(fs::exists(box / "escaped"));
}

}  // namespace
}  // namespace orva
