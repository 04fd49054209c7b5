#include "framework/project_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/owned_files.h"
#include "base/zip_file.h"
#include "framework/app_exceptions.h"
#include "framework/work_folders.h"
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
    // Such a file is not the program's marker: it is left as it was.
    EXPECT_EQ(ReadAll(marker), named + "\r\n");
  }
  EXPECT_EQ(ReadAll(precious + "keep.txt"), "mine");
  fs::remove(marker);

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

// A file of the user's in the marker's place (any content, a link) is never written,
// moved or removed, and the user is told once; the container opens and saves all the same.
TEST_F(ProjectFileTest, AUsersFileInTheMarkersPlaceIsLeftAlone) {
  auto dialogs = std::make_shared<base::TAnsweringDialogService>();
  base::SetDialogService(dialogs);
  const std::string path = MakeContainer();
  const std::string marker = FBox / "Tower.Int";
  WriteAll(FBox / "notes.txt", "the user's notes");
  struct TCase {
    const char* Name;
    std::function<void()> Make;
  };
  const TCase cases[] = {
      {"text", [&] { WriteAll(marker, "interest table\r\n3.5%\r\n"); }},
      {"a folder's path", [&] { WriteAll(marker, FBox / "precious/\r\n"); }},
      {"a marker line and more",
       [&] { WriteAll(marker, FBox.Temp() + "{00000000-0000-0000-0000-000000000000}/\r\nx"); }},
      {"a link", [&] { fs::create_symlink(FBox / "notes.txt", marker); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove(marker);
    c.Make();
    const std::string before = ReadAll(marker);
    const bool link = fs::is_symlink(marker);
    dialogs->ClearRecords();
    {
      TORVAProjectFile file(path);
      file.Open(true);
      EXPECT_TRUE(file.MarkerFile().empty());
      file.Save();
      file.SaveAs(FBox / "Copy.KVT");
      file.SaveAs(path);
      file.Close();
    }
    EXPECT_EQ(ReadAll(marker), before);
    EXPECT_EQ(fs::is_symlink(marker), link);
    EXPECT_EQ(ReadAll(FBox / "notes.txt"), "the user's notes");
    EXPECT_FALSE(fs::exists(FBox / "Copy.Int")) << "the copy's own marker goes with its close";
    ASSERT_EQ(dialogs->Texts().size(), 1u) << "said once";
    EXPECT_EQ(dialogs->Texts()[0], base::Format(kMsgForeignMarker, {marker}));
  }
  base::SetDialogService(nullptr);
}

// A second open of a container another holder has open is refused with its reason, also
// from another process (which used to read the shared marker and delete the first one's
// live work folder); a save onto it is refused as a save onto a file in use.
TEST_F(ProjectFileTest, AContainerIsOpenedByOneHolderAtATime) {
  const std::string path = MakeContainer();
  const std::string other = MakeContainer("Other.KVT");
  const std::string otherBytes = ReadAll(other);
  TORVAProjectFile first(path);
  first.Open(true);
  const std::string folder = first.WorkFolder();

  TORVAProjectFile second(path);
  try {
    second.Open(true);
    ADD_FAILURE() << "opened twice";
  } catch (const EORVAAppException& e) {
    EXPECT_EQ(std::string(e.what()), base::Format(kMsgContainerInUse, {path}));
  }
  EXPECT_FALSE(second.Opened());

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = 1;
    try {
      TORVAProjectFile again(path);
      again.Open(true);
    } catch (const EORVAAppException& e) {
      code = std::string(e.what()) == base::Format(kMsgContainerInUse, {path}) ? 0 : 2;
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(base::DirectoryExists(folder)) << "the first holder's folder stays";
  EXPECT_EQ(ReadAll(FBox / "Tower.Int"), folder + "\r\n");

  TORVAProjectFile holder(other);
  holder.Open(true);
  try {
    first.SaveAs(other);
    ADD_FAILURE() << "saved over a container another holder has open";
  } catch (const EORVAAppException& e) {
    EXPECT_EQ(std::string(e.what()), kMsgFileInUse);
  }
  EXPECT_EQ(ReadAll(other), otherBytes);
  holder.Close();

  first.Save();
  first.Close();
  EXPECT_NO_THROW(second.Open(true)) << "free again once closed";
}

// A save through a symbolic link (relative or absolute, or a chain of two) goes to the file
// the link names, as a whole, and the link stays a link; nothing is left beside either.
TEST_F(ProjectFileTest, ASaveThroughALinkGoesToTheLinkedFileAndKeepsTheLink) {
  fs::create_directories(FBox / "real/");
  fs::create_directories(FBox / "links/");
  const std::string real = MakeContainer("real/Tower.KVT");
  const struct {
    const char* Name;
    std::string Target;
  } links[] = {
      {"Relative.KVT", "../real/Tower.KVT"},
      {"Absolute.KVT", real},
      {"Chain.KVT", "Relative.KVT"},
  };
  for (const auto& link : links)
    fs::create_symlink(link.Target, FBox / (std::string("links/") + link.Name));
  int round = 0;
  for (const auto& link : links) {
    SCOPED_TRACE(link.Name);
    const std::string path = FBox / (std::string("links/") + link.Name);
    const std::string model = "model " + std::to_string(++round);
    {
      TORVAProjectFile file(path);
      file.Open(true);
      WriteAll(*file.FindMemberFile("ProjData.ZEB"), model);
      file.Save();
      file.Close();
    }
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(fs::read_symlink(path).string(), link.Target);
    TORVAProjectFile saved(real, false);
    saved.Open(true);
    EXPECT_EQ(ReadAll(*saved.FindMemberFile("ProjData.ZEB")), model);
    EXPECT_EQ(ReadAll(*saved.FindMemberFile("Docs/plan.txt")), "plan");
    saved.Close();
    for (const char* folder : {"real", "links"})
      for (const auto& entry : fs::directory_iterator(FBox / folder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "Tower.KVT" || name == "Relative.KVT" || name == "Absolute.KVT" ||
                    name == "Chain.KVT")
            << entry.path();
      }
  }
}

// Two hard links to one container are one container: the second open by the other name is
// refused, in this process and another; after a save (a new file under the first name) the
// saved file is still the open one under any name it is given.
TEST_F(ProjectFileTest, TwoHardLinksToOneContainerAreOneContainer) {
  const std::string path = MakeContainer();
  const std::string hard = FBox / "Hard.KVT";
  fs::create_hard_link(path, hard);
  TORVAProjectFile first(path);
  first.Open(true);
  auto refused = [](const std::string& name) {
    try {
      TORVAProjectFile second(name);
      second.Open(true);
    } catch (const EORVAAppException& e) {
      return std::string(e.what()) == base::Format(kMsgContainerInUse, {name});
    }
    return false;
  };
  EXPECT_TRUE(refused(hard));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(refused(hard) ? 0 : 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  first.Save();
  const std::string again = FBox / "Again.KVT";
  fs::create_hard_link(path, again);
  EXPECT_TRUE(refused(again));
  EXPECT_TRUE(refused(path));
  first.Close();
  TORVAProjectFile later(again);
  EXPECT_NO_THROW(later.Open(true)) << "free again once closed";
  later.Close();
}

// A container deleted while it is open leaves its file's number to the next file made: a
// container that takes that number is another one and opens.
TEST_F(ProjectFileTest, AFileTakingTheNumberOfADeletedOpenOneIsAnotherContainer) {
  const std::string path = MakeContainer();
  const std::string copy = FBox / "Copy.KVT";
  fs::copy_file(path, copy);
  struct stat st {};
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  TORVAProjectFile first(copy);
  first.Open(true);
  fs::remove(copy);
  // The system hands a freed number out again soon, most often to the next file made.
  std::string reused;
  for (int n = 0; n < 64 && reused.empty(); ++n) {
    const std::string name = FBox / ("Next" + std::to_string(n) + ".KVT");
    fs::copy_file(path, name);
    struct stat next {};
    if (::stat(name.c_str(), &next) == 0 && next.st_ino == st.st_ino) reused = name;
  }
  if (reused.empty()) GTEST_SKIP() << "no file made took the deleted one's number";
  struct statx made {};
  if (::statx(AT_FDCWD, reused.c_str(), 0, STATX_BTIME, &made) != 0 ||
      (made.stx_mask & STATX_BTIME) == 0)
    GTEST_SKIP() << "the file system does not tell when a file was made";
  TORVAProjectFile second(reused);
  EXPECT_NO_THROW(second.Open(true));
  second.Close();
  first.Close();
}

// What a killed run leaves (its work folder and record, its marker, the temporaries of a save
// it was in) is removed by the next start; a folder without a record of ours, one still in
// use, and the user's files of similar names stay.
TEST_F(ProjectFileTest, TheNextStartRemovesOnlyTheProgramsStaleLeftovers) {
  const std::string path = MakeContainer();
  const std::string live = MakeContainer("Live.KVT");
  // The killed run: a process that opened the container and ended without closing it.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[0]);
    auto* file = new TORVAProjectFile(path);
    file->Open(true);
    const std::string folder = file->WorkFolder();
    (void)!::write(pipeFds[1], folder.data(), folder.size());
    ::close(pipeFds[1]);
    ::kill(::getpid(), SIGKILL);
  }
  ::close(pipeFds[1]);
  std::string dead(4096, '\0');
  dead.resize(
      static_cast<std::size_t>(std::max<ssize_t>(0, ::read(pipeFds[0], dead.data(), dead.size()))));
  ::close(pipeFds[0]);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(base::DirectoryExists(dead)) << dead;
  ASSERT_EQ(ReadAll(FBox / "Tower.Int"), dead + "\r\n");
  // The temporaries of a save it was in, and files of the user's that only look alike.
  const std::string guid = base::NewGuidString();
  const std::vector<std::string> saveTemps = {FBox / (".Tower.KVT" + guid + ".tmp"),
                                              FBox / (".Tower.KVT" + guid + ".tmp.a1B2c3")};
  const std::vector<std::string> usersFiles = {FBox / ".Tower.KVT.tmp",
                                               FBox / (".Tower.KVT" + guid + ".tmp.orig"),
                                               FBox / ("Tower.KVT" + guid + ".tmp")};
  for (const auto& name : saveTemps) WriteAll(name, "half a save");
  for (const auto& name : usersFiles) WriteAll(name, "mine");
  // A GUID folder nobody recorded, and a work folder in use.
  const std::string unrecorded = FBox.Temp() + base::NewGuidString() + "/";
  WriteAll(unrecorded + "x.txt", "x");
  TORVAProjectFile inUse(live);
  inUse.Open(true);

  EXPECT_EQ(ORVAProjectFile::RemoveStaleLeftovers(), 1);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_FALSE(fs::exists(base::ExcludeTrailingPathDelimiter(dead) + ".owner"));
  EXPECT_FALSE(fs::exists(FBox / "Tower.Int"));
  for (const auto& name : saveTemps) EXPECT_FALSE(fs::exists(name)) << name;
  for (const auto& name : usersFiles) EXPECT_EQ(ReadAll(name), "mine") << name;
  EXPECT_EQ(ReadAll(unrecorded + "x.txt"), "x");
  EXPECT_TRUE(base::DirectoryExists(inUse.WorkFolder()));
  EXPECT_EQ(ReadAll(FBox / "Live.Int"), inUse.WorkFolder() + "\r\n");
  inUse.Close();
  EXPECT_EQ(ORVAProjectFile::RemoveStaleLeftovers(), 0);
}

// A save killed midway leaves its temporaries readable only as the final file would be
// (here: by its owner alone), and opening the container again removes them.
TEST_F(ProjectFileTest, AnInterruptedSavesTemporariesAreAsPrivateAsTheFileAndGoOnTheNextOpen) {
  const std::string path = MakeContainer();
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  // Enough incompressible bytes that the save takes a while.
  std::string big(48 << 20, '\0');
  std::uint64_t x = 88172645463325252ULL;
  for (auto& c : big) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = static_cast<char>(x);
  }
  WriteAll(FBox / "src/big.bin", big);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    base::TZipFile zip;
    zip.AddFile(FBox / "src/big.bin", "big.bin");
    try {
      zip.SaveAs(path);
    } catch (...) {
    }
    ::_exit(0);
  }
  std::vector<std::string> seen;
  for (int i = 0; i < 20000 && seen.empty(); ++i) {
    for (const auto& entry : fs::directory_iterator(FBox.Root())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(".Tower.KVT{", 0) != 0) continue;
      struct stat st {};
      if (::lstat(entry.path().c_str(), &st) != 0) continue;
      seen.push_back(name);
      EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
    }
    if (seen.empty()) ::usleep(500);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_FALSE(seen.empty()) << "the save ended before its temporaries were seen";
  TORVAProjectFile file(path);
  file.Open(true);
  for (const auto& entry : fs::directory_iterator(FBox.Root()))
    EXPECT_NE(entry.path().filename().string().rfind(".Tower.KVT{", 0), 0u) << entry.path();
}

}  // namespace
}  // namespace orva
