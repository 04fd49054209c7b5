/*
 * Checks the file helpers against real files: path parts, deleting and searching trees, whole and
 * partial reads, atomic writes, copies, temporary names, standard folders, times and permissions.
 * Most tests build their files in a TTestTempFolder of their own, and those that depend on the
 * environment change it through TEnvGuard, which puts the old value back at the end of its scope.
 * Failures are reported in two ways, which the tests keep apart: reads, atomic writes and
 * temporary files throw EFileError, while deleting, copying and making folders return false.
 */
#include "base/file_utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <regex>
#include <set>

#include "base/test_temp_folder.h"

namespace base {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one scope.
class TEnvGuard {
 public:
  // The old value is copied into a string before setenv runs, because the pointer from getenv may
  // no longer be valid once the variable changes.
  TEnvGuard(const char* name, const std::string& value) : FName(name) {
    const char* old = std::getenv(name);
    FHadOld = old != nullptr;
    if (FHadOld) FOld = old;
    ::setenv(name, value.c_str(), 1);
  }
  // A variable that did not exist is removed again, not set to an empty text, since code can tell
  // the two apart.
  ~TEnvGuard() {
    if (FHadOld) {
      ::setenv(FName, FOld.c_str(), 1);
    } else {
      ::unsetenv(FName);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard; string literals do.
  const char* FName;
  std::string FOld;
  bool FHadOld = false;
};

// Gives bare names of files and folders directly inside, in no defined order, so a caller that
// compares lists must sort them first.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

TEST(FileUtils, PathParts) {
  // The folder part keeps its final slash and the extension its dot. Only the last dot of the name
  // counts, and a dot in a folder name does not: /jobs.d/README has no extension.
  const struct {
    const char* path;
    const char* folder;
    const char* name;
    const char* ext;
    const char* nameOnly;
  } cases[] = {
      {"/jobs/Tower.KVT", "/jobs/", "Tower.KVT", ".KVT", "Tower"},
      {"Tower.KVT", "", "Tower.KVT", ".KVT", "Tower"},
      {"/jobs/archive.tar.gz", "/jobs/", "archive.tar.gz", ".gz", "archive.tar"},
      {"/jobs.d/README", "/jobs.d/", "README", "", "README"},
      {"/jobs/", "/jobs/", "", "", ""},
      {"/工程/审核工程.MXT9", "/工程/", "审核工程.MXT9", ".MXT9", "审核工程"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
    EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    EXPECT_EQ(ExtractFileNameOnly(c.path), c.nameOnly) << c.path;
  }
  EXPECT_EQ(ChangeFileExt("/jobs/Tower.KVT", ".Int"), "/jobs/Tower.Int");
  // With no extension to replace, the new one is appended; the dot in jobs.d is left alone.
  EXPECT_EQ(ChangeFileExt("/jobs.d/Tower", ".Int"), "/jobs.d/Tower.Int");
  EXPECT_EQ(ChangeFileExt("/jobs/Tower.KVT", ""), "/jobs/Tower");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
  // All trailing slashes go, but the root keeps its one, as an empty path would mean something
  // else.
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a//"), "/a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
  EXPECT_EQ(NormalizePath("sub\\ProjData.ZEB"), "sub/ProjData.ZEB");
}

TEST(FileUtils, EnvironmentReferencesInFileNames) {
  TEnvGuard dir("TAVELORIX_TEST_DIR", "/opt/t");
  ::unsetenv("TAVELORIX_TEST_UNSET");
  // A percent sign that opens no known variable stays as text. In 100%/%TAVELORIX_TEST_DIR% the
  // first sign is paired with no name, and the second must still be able to open the reference. An
  // unset variable keeps its percent signs too, instead of vanishing from the path.
  const std::pair<const char*, const char*> cases[] = {
      {"%TAVELORIX_TEST_DIR%/a.txt", "/opt/t/a.txt"},
      {"x/%TAVELORIX_TEST_DIR%%TAVELORIX_TEST_DIR%", "x//opt/t/opt/t"},
      {"%TAVELORIX_TEST_UNSET%/a.txt", "%TAVELORIX_TEST_UNSET%/a.txt"},
      {"100%/%TAVELORIX_TEST_DIR%", "100%//opt/t"},
      {"%%", "%%"},
      {"plain.txt", "plain.txt"},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(ExpandEnvironmentFileName(name), expected) << name;
  }
}

TEST(FileUtils, DeleteTreeRemovesEverythingButNeverFollowsLinks) {
  TTestTempFolder temp;
  const std::string outside = temp.Write("outside/keep.txt", "precious");
  temp.Write("tree/a.txt", "a");
  temp.Write("tree/sub/deeper/b.txt", "b");
  // The folder is made read-only next, which keeps an ordinary user from removing c.txt until the
  // folder's mode is changed; DeleteTree has to cope with that.
  temp.Write("tree/locked/c.txt", "c");
  ::chmod((temp / "tree/locked").c_str(), 0555);
  // Both links must go with the tree while their targets stay: following the first would empty the
  // outside folder.
  fs::create_directory_symlink(temp / "outside", temp / "tree/link-to-outside");
  fs::create_symlink(outside, temp / "tree/sub/link-to-file");

  EXPECT_TRUE(DeleteTree(temp / "tree/"));
  EXPECT_FALSE(fs::exists(temp / "tree"));
  EXPECT_EQ(TTestTempFolder::Read(outside), "precious");
  EXPECT_FALSE(DeleteTree(temp / "tree"));  // gone already
}

TEST(FileUtils, DeleteTreeRefusesRootHomeAndAboveHome) {
  TTestTempFolder temp;
  const std::string home = temp.Write("users/me/file.txt", "x");
  // HOME is moved into the temporary folder so that a home and its parent can be tried without
  // touching the real ones.
  TEnvGuard guard("HOME", temp / "users/me");
  // The last path comes out as users, the parent of home, only after its .. parts are resolved, so
  // comparing the text as given would miss it.
  for (const std::string& folder :
       {std::string(), std::string("/"), temp / "users/me", temp / "users/me/", temp / "users",
        temp / "users/me/../../users"}) {
    EXPECT_FALSE(DeleteTree(folder)) << folder;
  }
  EXPECT_TRUE(fs::exists(home));
  // A link to a folder is not followed either.
  fs::create_directory_symlink(temp / "users", temp / "link");
  EXPECT_FALSE(DeleteTree(temp / "link"));
  EXPECT_TRUE(fs::exists(home));
}

TEST(FileUtils, FindFilesMatchesMasksWithoutCase) {
  TTestTempFolder temp;
  for (const char* name :
       {"a.KVT", "b.kvt", "c.txt", ".hidden.kvt", "sub/d.Kvt", "sub/e.kvtx", "sub/x/f.kvt"}) {
    temp.Write(name, "x");
  }
  // If links were followed, the recursive search would list the files of sub a second time under
  // loop.
  fs::create_directory_symlink(temp / "sub", temp / "loop");

  std::vector<std::string> found;
  FindFiles(temp.Path(), "*.kvt", found);
  // The lists are compared in order: names come sorted, and hidden files count like others.
  EXPECT_EQ(found,
            (std::vector<std::string>{temp / ".hidden.kvt", temp / "a.KVT", temp / "b.kvt"}));
  found.clear();
  FindFiles(temp.Path(), "*.KVT", found, true);
  // Files of a folder come before those of its subfolders; e.kvtx stays out because the mask must
  // match to the end of the name.
  EXPECT_EQ(found, (std::vector<std::string>{temp / ".hidden.kvt", temp / "a.KVT", temp / "b.kvt",
                                             temp / "sub/d.Kvt", temp / "sub/x/f.kvt"}));
  found.clear();
  FindFiles(temp / "missing", "*", found);
  EXPECT_TRUE(found.empty());

  // *.* also takes names without a dot. A ? stands for one character, not one byte: 工程 needs two
  // although it has six bytes in UTF-8. For aaa and *a the star must take two letters, so stopping
  // at the first a would fail.
  const struct {
    const char* name;
    const char* mask;
    bool match;
  } masks[] = {
      {"Tower.KVT", "*.*", true},
      {"README", "*.*", true},
      {"Tower.KVT", "t?wer.kvt", true},
      {"Tower.KVT", "*.kv", false},
      {"a.kvt.bak", "*.kvt", false},
      {"工程.kvt", "??.kvt", true},
      {"工程.kvt", "?.kvt", false},
      {"abc", "a*b*c", true},
      {"abxc", "a*b?c", true},
      {"", "*", true},
      {"abc", "", false},
      {"aaa", "*a", true},
  };
  for (const auto& m : masks)
    EXPECT_EQ(MatchesMask(m.name, m.mask), m.match) << m.name << " ~ " << m.mask;
}

TEST(FileUtils, AtomicWriteReplacesWholeOrLeavesTheOldFile) {
  TTestTempFolder temp;
  const std::string target = temp.Write("settings.xml", "old content");
  ::chmod(target.c_str(), 0640);
  AtomicWriteFile(target, "new content");
  EXPECT_EQ(TTestTempFolder::Read(target), "new content");
  struct stat st {};
  ::stat(target.c_str(), &st);
  // The new content must come with the permissions of the file it replaces. The mask drops the
  // file type bits from st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  {  // abandoned before Commit, as when an exception unwinds a save
    // Leaving the scope without Commit must drop the partial data and keep the target as it was.
    TAtomicFileWriter writer(target);
    writer.Write("half of a new ");
  }
  EXPECT_EQ(TTestTempFolder::Read(target), "new content");

  // The rename cannot replace a folder: the failure comes after all data are written.
  fs::create_directory(temp / "a-folder");
  EXPECT_THROW(AtomicWriteFile(temp / "a-folder", "data"), EFileError);
  EXPECT_TRUE(fs::is_directory(temp / "a-folder"));
  EXPECT_THROW(AtomicWriteFile(temp / "missing/x.txt", "data"), EFileError);

  // Looked at after the abandoned and the failed writes, so a temporary left behind by either
  // would show up here.
  auto names = FilesIn(temp.Path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a-folder", "settings.xml"}));  // no temporaries left
}

// Files are read in pieces: sizes around the piece size and random bytes come back whole,
// and a folder or a missing file is refused.
TEST(FileUtils, ReadFileBytesReturnsExactlyTheFile) {
  TTestTempFolder temp;
  std::mt19937 random(11);
  // 300001 bytes are four pieces of 65536 and a rest of 37857, so the loop over pieces runs
  // several times and ends on a short one.
  for (const std::size_t size : {0u, 1u, 65535u, 65536u, 65537u, 300001u}) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    AtomicWriteFile(temp / "data.bin", bytes);
    EXPECT_EQ(ReadFileBytes(temp / "data.bin"), bytes) << size;
  }
  EXPECT_THROW(ReadFileBytes(temp.Path()), EFileError);
  EXPECT_THROW(ReadFileBytes(temp / "missing.bin"), EFileError);
  // The system's files report a size of 0 and still have content.
  EXPECT_NE(ReadFileBytes("/proc/self/status").find("Name:"), std::string::npos);
}

// Reads at an offset give the bytes there, fewer at the end; a folder or a missing file is
// not opened, and reading from one raises the error that names it.
TEST(FileUtils, FileReaderReadsAtOffsets) {
  TTestTempFolder temp;
  AtomicWriteFile(temp / "data.bin", "0123456789");
  const TFileReader file(temp / "data.bin");
  ASSERT_TRUE(file.Opened());
  EXPECT_EQ(file.Size(), 10u);
  char out[8] = {};
  EXPECT_EQ(file.ReadAt(3, out, 4), 4u);
  // ReadAt adds no terminator, so the string is built from the count.
  EXPECT_EQ(std::string(out, 4), "3456");
  // Only 10 - 7 = 3 bytes are left; a short count is no error, and at the very end it is 0.
  EXPECT_EQ(file.ReadAt(7, out, 8), 3u);
  EXPECT_EQ(std::string(out, 3), "789");
  EXPECT_EQ(file.ReadAt(10, out, 8), 0u);

  const TFileReader folder(temp.Path());
  EXPECT_FALSE(folder.Opened());
  // Linux lets a folder be opened for reading, so a successful open call alone does not prove that
  // there is a file to read.
  EXPECT_EQ(folder.OpenError(), EISDIR);
  const std::string missing = temp / "missing.bin";
  const TFileReader absent(missing);
  EXPECT_FALSE(absent.Opened());
  EXPECT_EQ(absent.OpenError(), ENOENT);
  // Caught by hand instead of with EXPECT_THROW because the message is checked too: it must name
  // the path and give the reason the open failed.
  try {
    absent.ReadAt(0, out, 1);
    ADD_FAILURE() << "read from a file never opened";
  } catch (const EFileError& error) {
    EXPECT_EQ(error.Message(), "Cannot read [" + missing + "]: " + std::strerror(ENOENT));
  }
}

TEST(FileUtils, CopyFileHonoursOverwrite) {
  TTestTempFolder temp;
  const std::string src = temp.Write("src.bin", std::string(300000, 'x') + "end");
  const std::string dst = temp.Write("dst.bin", "old");
  // Without overwrite an existing target makes the copy return false and stays untouched.
  EXPECT_FALSE(CopyFile(src, dst, false));
  EXPECT_EQ(TTestTempFolder::Read(dst), "old");
  EXPECT_TRUE(CopyFile(src, dst, true));
  EXPECT_EQ(TTestTempFolder::Read(dst), TTestTempFolder::Read(src));
  EXPECT_FALSE(CopyFile(temp / "missing", temp / "x", true));
  // A missing source must not leave an empty target behind.
  EXPECT_FALSE(fs::exists(temp / "x"));
}

TEST(FileUtils, TemporaryFilesAndGuidsAreUnique) {
  TTestTempFolder temp;
  std::set<std::string> paths;
  for (int i = 0; i < 20; ++i) {
    const std::string path = GetTempFile(temp.Path(), "~kvt");
    // rfind with position 0 can match only at the start, so this tests that the path begins with
    // the folder and the prefix.
    EXPECT_EQ(path.rfind(temp / "~kvt", 0), 0u);
    // The file already exists on return, which reserves the name: later calls cannot be given it
    // again.
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(fs::file_size(path), 0u);
    paths.insert(path);
  }
  EXPECT_EQ(paths.size(), 20u);
  EXPECT_THROW(GetTempFile(temp / "missing", "x"), EFileError);

  // The pattern is that of a random (version 4) GUID in braces and capitals: the third group
  // starts with 4, the fourth with 8, 9, A or B.
  const std::regex guid(
      R"(\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})");
  std::set<std::string> guids;
  for (int i = 0; i < 100; ++i) {
    const std::string text = NewGuidString();
    EXPECT_TRUE(std::regex_match(text, guid)) << text;
    guids.insert(text);
  }
  EXPECT_EQ(guids.size(), 100u);
}

TEST(FileUtils, FoldersOfTheProgramAndUser) {
  TTestTempFolder temp;
  EXPECT_TRUE(DirectoryExists(GetExePath()));
  EXPECT_EQ(GetExePath().back(), '/');
  {
    // The variables hold no trailing slash, but the paths returned must end in one.
    TEnvGuard data("XDG_DATA_HOME", temp / "data");
    TEnvGuard docs("XDG_DOCUMENTS_DIR", temp / "docs");
    TEnvGuard tmp("TMPDIR", temp / "tmp");
    EXPECT_EQ(GetCommonDocumentsPath(), temp / "data/");
    EXPECT_EQ(GetUserDocumentsPath(), temp / "docs/");
    EXPECT_EQ(GetTempPath(), temp / "tmp/");
  }
  EXPECT_EQ(GetProductPath("/data/", "KVT", "1.0"), "/data/Tavelorix/KVT/1.0/");
  EXPECT_EQ(GetProductPath("/data", "KVT", "1.0"), GetProductPath("/data/", "KVT", "1.0"));
}

TEST(FileUtils, FileTimesAreLocalDateTimes) {
  TTestTempFolder temp;
  const std::string path = temp.Write("a.txt", "x");
  // The two entries are the access and the modification time, both set to the same second.
  const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  {
    // The C library takes up the changed TZ at tzset, called right after this; the second call,
    // after the block, comes when the guard has already put the old zone back.
    TEnvGuard zone("TZ", "CST-8");  // eight hours east of UTC, no daylight saving
    ::tzset();
    // Second 0 is midnight UTC, which is 08:00 in this zone, so a third of a day is added.
    EXPECT_DOUBLE_EQ(FileTime2DateTime({0, 0}), kUnixDateDelta + 8.0 / 24);
    // 86400 seconds add one day and 500000000 nanoseconds half a second, so the fraction below a
    // second must not be lost.
    EXPECT_NEAR(FileTime2DateTime({86400, 500000000}), kUnixDateDelta + 1 + 8.0 / 24 + 0.5 / 86400,
                1e-9);
    ASSERT_TRUE(FileAge(path).has_value());
    EXPECT_DOUBLE_EQ(*FileAge(path), FromUnixTime(1000000000 + 8 * 3600));
  }
  ::tzset();
  EXPECT_FALSE(FileAge(temp / "missing").has_value());
  // A file that cannot be opened counts as locked, even if the reason is that it does not exist.
  EXPECT_TRUE(IsFileLocked(temp / "missing"));
  EXPECT_FALSE(IsFileLocked(path));
}

TEST(FileUtils, AttributesAndReadOnly) {
  TTestTempFolder temp;
  const std::string file = temp.Write("sub/a.txt", "x");
  EXPECT_EQ(FileGetAttr(temp / "sub"), kFaDirectory);
  EXPECT_EQ(FileGetAttr(file), kFaArchive);
  EXPECT_TRUE(FileSetReadOnly(file, true));
  // Read-only is a bit added to the others, so attributes are to be tested by bit and not by
  // equality with kFaReadOnly.
  EXPECT_EQ(FileGetAttr(file), kFaArchive | kFaReadOnly);
  EXPECT_TRUE(FileSetReadOnly(file, false));
  EXPECT_EQ(FileGetAttr(file), kFaArchive);
  // A missing file has its own value, so callers must compare with it before they test bits.
  EXPECT_EQ(FileGetAttr(temp / "missing"), kInvalidFileAttributes);
  EXPECT_TRUE(ForceDirectories(temp / "x/y/z"));
  EXPECT_TRUE(DirectoryExists(temp / "x/y/z/"));
  // A file in the middle of the path cannot hold a folder, so this returns false.
  EXPECT_FALSE(ForceDirectories(file + "/below-a-file"));
}

TEST(FileUtils, PrivateFoldersAreTheOwnersOnly) {
  TTestTempFolder temp;
  // Reduces the mode to the permission bits, leaving out set-id and sticky bits, so it can be
  // compared with owner_all.
  const auto mode = [](const std::string& path) {
    return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
  };
  EXPECT_TRUE(ForcePrivateDirectory(temp / "parents/work/"));
  EXPECT_EQ(mode(temp / "parents/work"), std::filesystem::perms::owner_all);
  EXPECT_NE(mode(temp / "parents"), std::filesystem::perms::owner_all) << "only the folder itself";
  // An existing folder is the caller's: it is left as it is.
  std::filesystem::create_directories(temp / "shared");
  // The mode is read and not assumed, because the umask of the process decides what a new folder
  // gets.
  const auto before = mode(temp / "shared");
  EXPECT_TRUE(ForcePrivateDirectory(temp / "shared"));
  EXPECT_EQ(mode(temp / "shared"), before);
  EXPECT_FALSE(ForcePrivateDirectory(temp.Write("file", "x") + "/below"));
}

}  // namespace
}  // namespace base
