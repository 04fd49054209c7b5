/*
 * Checks the names and folders derived for the product, and the helpers for command lines and
 * paths. Tests that touch files do so mostly inside a sandbox folder, and the expected paths are
 * built from it. Reading a path must not create it; folders appear only through the explicit call.
 */
#include "framework/app_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/file_utils.h"
#include "framework/app_file_utils.h"
#include "framework_test_util.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

TEST(AppInfo, KeysAndFoldersOfTheProduct) {
  // Made before the application info, because the project and data folders are expected inside it.
  test::TSandbox box;
  auto info = ORVAAppInfo::CreateAppInfo();
  EXPECT_EQ(info->GetRegistryKey(), "\\Software\\Tavelorix\\KVT\\1.0");
  EXPECT_EQ(info->GetSubKey("RecentFiles"), "\\Software\\Tavelorix\\KVT\\1.0\\RecentFiles");
  EXPECT_EQ(info->GetProjectsPath(), box / "docs/Tavelorix Projects/KVT/1.0/");
  EXPECT_EQ(info->GetBackupPath(), info->GetProjectsPath() + "Backup/");
  EXPECT_EQ(info->GetCommonDataPath(), box / "data/Tavelorix/KVT/1.0/");
  EXPECT_EQ(info->GetHelpFile(), base::GetExePath() + "../Help/KVT2011帮助.html");
  EXPECT_EQ(info->GetFileFilter(), "工程文件(*.KVT)|*.KVT|所有文件(*.*)|*.*");

  EXPECT_FALSE(base::DirectoryExists(info->GetProjectsPath())) << "getters create nothing";
  EXPECT_TRUE(ORVAAppInfo::CreateProductFolders(*info));
  EXPECT_TRUE(base::DirectoryExists(info->GetProjectsPath()));
  EXPECT_TRUE(base::DirectoryExists(info->GetCommonDataPath()));

  // An info object that nobody filled returns empty text, and SetBuild trims the blanks around the
  // value.
  TORVAAppInfo empty;
  EXPECT_EQ(empty.GetTitle(), "");
  empty.SetBuild("  1.2.3.4 ");
  EXPECT_EQ(empty.GetBuild(), "1.2.3.4");
}

TEST(FileUtils, CommandLineParameters) {
  struct TCase {
    const char* Line;
    std::vector<std::string> Params;  // after the program path
  };
  // Quotes may open and close inside a word, so pre"mid dle"post is one parameter. An empty pair
  // adds nothing to the word after it, and a quote left open runs to the end of the line.
  const TCase cases[] = {
      {"\"/usr/bin/kvt\"", {}},
      {"kvt \"/my jobs/a b.KVT\" c", {"/my jobs/a b.KVT", "c"}},
      {"kvt \"\"x y", {"x", "y"}},
      {"kvt  \t a\tb", {"a", "b"}},
      {"kvt pre\"mid dle\"post", {"premid dlepost"}},
      {"kvt \"open end", {"open end"}},
      {"kvt 工程.KVT", {"工程.KVT"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ORVAFileUtils::ParamCountOf(c.Line), static_cast<int>(c.Params.size())) << c.Line;
    for (std::size_t i = 0; i < c.Params.size(); ++i) {
      EXPECT_EQ(ORVAFileUtils::ParamOf(c.Line, static_cast<int>(i) + 1), c.Params[i]) << c.Line;
    }
    // One past the last parameter gives an empty text, not an error.
    EXPECT_EQ(ORVAFileUtils::ParamOf(c.Line, static_cast<int>(c.Params.size()) + 1), "");
  }
  // Index 0 ignores the program named in the line and gives the path of the running executable.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(ORVAFileUtils::ParamOf("other.exe a", 0), self);
}

TEST(FileUtils, PathRules) {
  struct TParent {
    const char* Folder;
    const char* Path;
    bool Expected;
  };
  // Case and a trailing slash do not count, but whole folder names do: /data/job is a plain prefix
  // of /data/jobs and still not its parent.
  const TParent parents[] = {
      {"/Data/Jobs", "/data/jobs/tower", true},  {"/data/jobs/", "/data/jobs", true},
      {"/data/jobs/tower", "/data/jobs", false}, {"/data/job", "/data/jobs", false},
      {"/数据/工程", "/数据/工程/一层", true},   {"/数据/工", "/数据/工程", false},
  };
  for (const auto& c : parents) {
    EXPECT_EQ(ORVAFileUtils::IsSameOrParentPath(c.Folder, c.Path), c.Expected)
        << c.Folder << " " << c.Path;
  }

  struct TName {
    const char* Name;
    bool Expected;
  };
  // Only the last part of the path decides, after leading blanks, and a backslash separates parts
  // as well.
  const TName names[] = {{"", false},
                         {"/jobs/~新工程.KVT", true},
                         {"/jobs/ ~x.KVT", true},
                         {"/~jobs/x.KVT", false},
                         {"C:\\jobs\\~x.KVT", true}};
  for (const auto& c : names) {
    EXPECT_EQ(ORVAFileUtils::IsNewProjectName(c.Name), c.Expected) << c.Name;
  }

  test::TSandbox box;
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/root";
  // These are real folders of the machine, so the refusal has to come before any deletion.
  // "/usr/../" is the root written another way.
  for (const std::string& folder :
       {std::string("/"), std::string("/usr"), std::string("/usr/bin/"), std::string("/etc"),
        std::string("/usr/../"), home, std::string("")}) {
    EXPECT_FALSE(ORVAFileUtils::SafeDeleteTree(folder)) << folder;
  }
  test::WriteAll(box / "work/sub/a.txt", "a");
  EXPECT_TRUE(ORVAFileUtils::SafeDeleteTree(box / "work/"));
  EXPECT_FALSE(fs::exists(box / "work"));

  fs::create_directories(box / "real");
  fs::create_directory_symlink(box / "real", box / "link");
  // A link is resolved to its target and the closing slash is kept; a path that does not exist
  // comes back unchanged.
  EXPECT_EQ(ORVAFileUtils::GetLongPathName(box / "link/"),
            fs::canonical(box / "real").string() + "/");
  EXPECT_EQ(ORVAFileUtils::GetLongPathName(box / "missing"), box / "missing");
}

}  // namespace
}  // namespace orva
