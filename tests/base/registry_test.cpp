/*
 * Tests settings kept in ini files, first through TIniFile directly and then through TRegistry,
 * which maps backslash key paths onto one such file per root. Most checks write with one object
 * and read with another, so that the values have to travel through the file. The registry tests
 * share a fixture that redirects the configuration folder. The last test runs two processes
 * against the same key.
 */
#include "base/registry.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/test_temp_folder.h"

namespace base {
namespace {

TEST(IniFile, OddTextsSurviveTheFile) {
  TTestTempFolder temp;
  const struct {
    std::string section, name, value;
  } cases[] = {
      {"Paths", "Project", "D:\\jobs\\Tower.KVT"},
      {"Paths", "a=b", "x=y=z"},
      {"Paths", "multi", "line 1\nline 2\r\nline 3"},
      {"Paths", "padded", "  blanks around  "},
      {"Paths", "quoted", "\"starts with a quote\" and \\ backslash"},
      {"Paths", "empty", ""},
      {"Paths", "", "the unnamed value"},
      {"Paths", "[notasection]", ";not a comment"},
      {"Paths", "control", std::string("tab\there, bell\x07")},
      {"中文节", "名称", "工程量对比"},
      {" odd ]section[ ", "k", "v"},
  };
  // Nothing in this test creates the folder sub, so saving has to make it.
  const std::string path = temp / "sub/settings.ini";
  {
    TIniFile ini(path);
    for (const auto& c : cases) ini.WriteString(c.section, c.name, c.value);
    ini.UpdateFile();
  }
  // A second object loads the file, so the values compared come from disk and not from the
  // writer's memory.
  const TIniFile ini(path);
  for (const auto& c : cases) {
    EXPECT_EQ(ini.ReadString(c.section, c.name, "<missing>"), c.value)
        << "[" << c.section << "] " << c.name;
  }
  // Nine of the cases belong to Paths. The entry with an empty name and the one with an empty
  // value count like the others.
  EXPECT_EQ(ini.ReadSection("Paths").size(), 9u);
  // Plain values stay plain, so a person can read and edit the file.
  EXPECT_NE(TTestTempFolder::Read(path).find("Project=D:\\jobs\\Tower.KVT\n"), std::string::npos);
}

TEST(IniFile, ReadsHandWrittenFilesWithoutRegardToCase) {
  TIniFile ini("");
  // The second header differs from the first in case alone, so it continues the same section:
  // type=3 replaces Type = 2, and one section is listed, in its first spelling. A line before the
  // first header belongs to no section and is dropped.
  ini.LoadFromString(
      "\xEF\xBB\xBF; a comment\r\n"
      "orphan=ignored\r\n"
      "[AxisData]\r\n"
      "Type = 2 \r\n"
      "IPX=1500.5\r\n"
      "Flag=true\r\n"
      "Count=12abc\r\n"
      "Name=\"quoted\"\r\n"
      "# another comment\r\n"
      "[axisdata]\r\n"
      "type=3\r\n");
  EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"AxisData"});
  EXPECT_EQ(ini.ReadInteger("AXISDATA", "TYPE", -1), 3);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("AxisData", "IPX", 0), 1500.5);
  EXPECT_TRUE(ini.ReadBool("AxisData", "Flag", false));
  // A text that is a number only in its first part gives the default, not 12.
  EXPECT_EQ(ini.ReadInteger("AxisData", "Count", -1), -1);
  EXPECT_EQ(ini.ReadInteger("AxisData", "Missing", 7), 7);
  EXPECT_EQ(ini.ReadString("AxisData", "Name", ""), "quoted");
  EXPECT_FALSE(ini.ValueExists("", "orphan"));

  ini.DeleteKey("AxisData", "ipx");
  EXPECT_FALSE(ini.ValueExists("AxisData", "IPX"));
  ini.EraseSection("AXISDATA");
  EXPECT_FALSE(ini.SectionExists("AxisData"));
}

// Points the configuration folder variable at a temporary folder for the length of a test, so that
// registry files land there and not among the user's own settings. GoogleTest builds a new fixture
// object per test, so tests do not see each other's keys.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TAVELORIX_CONFIG_DIR");
    // Copied at once, because a later setenv may invalidate the pointer getenv returned.
    FOld = old != nullptr ? old : "";
    FHadOld = old != nullptr;
    ::setenv("TAVELORIX_CONFIG_DIR", FTemp.Path().c_str(), 1);
  }
  void TearDown() override {
    if (FHadOld) {
      ::setenv("TAVELORIX_CONFIG_DIR", FOld.c_str(), 1);
    } else {
      ::unsetenv("TAVELORIX_CONFIG_DIR");
    }
  }
  TTestTempFolder FTemp;
  std::string FOld;
  // Tells an unset variable from one set to an empty text. FOld is empty in both cases, but the
  // first has to be unset again and the second restored.
  bool FHadOld = false;
};

TEST_F(RegistryTest, ValuesPersistUnderBackslashKeys) {
  const std::string key = "\\Software\\Tavelorix\\KVT\\1.0\\RecentFiles";
  {
    TRegistry reg(HKEY_CURRENT_USER);
    EXPECT_EQ(reg.FileName(), FTemp / "HKEY_CURRENT_USER.ini");
    // Without the create flag a missing key is reported by false and is not made, so the next call
    // still has to create it.
    EXPECT_FALSE(reg.OpenKey(key, false));
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString("File1", "D:\\jobs\\Tower.KVT");
    reg.WriteString("Odd", "a=b\nsecond line");
    reg.WriteInteger("Count", -42);
    reg.WriteBool("Enabled", true);
  }
  // No root is named here, so the default has to be HKEY_CURRENT_USER for the values above to be
  // found.
  TRegistry reg;
  // Key paths match without regard to case and to the leading backslash.
  ASSERT_TRUE(reg.OpenKey("software\\TAVELORIX\\kvt\\1.0\\recentfiles", false));
  EXPECT_EQ(reg.ReadString("file1"), "D:\\jobs\\Tower.KVT");
  EXPECT_EQ(reg.ReadString("Odd"), "a=b\nsecond line");
  EXPECT_EQ(reg.ReadInteger("Count"), -42);
  EXPECT_TRUE(reg.ReadBool("Enabled"));
  // A missing text reads as empty, whereas a missing integer raises, as does a text that is no
  // number.
  EXPECT_EQ(reg.ReadString("Missing"), "");
  // Names come back in the order they were written and in their first spelling.
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"File1", "Odd", "Count", "Enabled"}));
  EXPECT_THROW(reg.ReadInteger("Missing"), ERegistryError);
  EXPECT_THROW(reg.ReadInteger("File1"), ERegistryError);

  EXPECT_TRUE(reg.DeleteValue("Odd"));
  EXPECT_FALSE(reg.ValueExists("Odd"));
  EXPECT_FALSE(reg.DeleteValue("Odd"));
  // Each root has its own file.
  TRegistry machine(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(machine.KeyExists(key));
}

TEST_F(RegistryTest, KeysFormATree) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Vendor\\Uninstall\\A", true));
  reg.WriteString("DisplayName", "Program A");
  reg.CloseKey();
  // Uninstall was made only as a step on the way to A and holds no values of its own, yet it opens
  // as a key.
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Vendor\\Uninstall", false));  // an inner key exists
  ASSERT_TRUE(reg.OpenKey("B\\Deeper", true));                       // relative to the open key
  EXPECT_EQ(reg.CurrentPath(), "\\SOFTWARE\\Vendor\\Uninstall\\B\\Deeper");
  reg.CloseKey();

  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Vendor\\Uninstall", false));
  // Only direct children are listed: B appears, B\Deeper does not.
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"A", "B"}));
  // Deleting a key takes its whole subtree along and leaves its sibling A alone.
  EXPECT_TRUE(reg.DeleteKey("B"));
  EXPECT_FALSE(reg.KeyExists("\\SOFTWARE\\Vendor\\Uninstall\\B\\Deeper"));
  EXPECT_TRUE(reg.KeyExists("\\SOFTWARE\\Vendor\\Uninstall\\A"));

  // The writing object is still alive, so its values must be visible to others without waiting for
  // its end.
  TRegistry reader;
  ASSERT_TRUE(reader.OpenKeyReadOnly("\\SOFTWARE\\Vendor\\Uninstall\\A"));
  EXPECT_EQ(reader.ReadString("DisplayName"), "Program A");
  EXPECT_THROW(reader.WriteString("DisplayName", "changed"), ERegistryError);
  EXPECT_FALSE(reader.OpenKeyReadOnly("\\SOFTWARE\\Missing"));
}

// Two programs writing settings at once (two copies started together) each keep every value
// they wrote: neither writes back a file read before the other's change.
TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kEach = 150;
  const std::string key = "\\Software\\Tavelorix\\KVT\\1.0\\Shared";
  // Each process calls this after the fork and so opens a registry object of its own; none is
  // shared across the fork.
  auto writeAll = [&](const char* prefix) {
    TRegistry reg;
    if (!reg.OpenKey(key, true)) return false;
    for (int i = 0; i < kEach; ++i) reg.WriteInteger(prefix + std::to_string(i), i);
    return true;
  };
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child has to leave through _exit on every path. Returning or letting an exception out
  // would carry a second copy of the test runner on through the remaining tests.
  if (child == 0) {
    char go = 0;
    ::close(ready[1]);
    // Blocks until the parent sends its byte. If the parent ends without sending, read returns 0
    // instead of hanging, because the child has closed its own copy of the write end.
    bool ok = ::read(ready[0], &go, 1) == 1;
    try {
      ok = ok && writeAll("child");
    } catch (...) {
      ok = false;
    }
    ::_exit(ok ? 0 : 1);
  }
  ::close(ready[0]);
  ASSERT_EQ(::write(ready[1], "g", 1), 1);  // both start writing together
  ::close(ready[1]);
  // EXPECT and not ASSERT, so that a failure here still reaches waitpid and the child is
  // collected.
  EXPECT_TRUE(writeAll("parent"));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(key));
  // 150 names from each side make 300. A process that wrote back a stale file would wipe out some
  // of the other's names and lower the count.
  EXPECT_EQ(reg.GetValueNames().size(), 2u * kEach);
  for (const char* prefix : {"parent", "child"})
    for (int i : {0, kEach / 2, kEach - 1})
      EXPECT_TRUE(reg.ValueExists(prefix + std::to_string(i))) << prefix << i;
}

}  // namespace
}  // namespace base
