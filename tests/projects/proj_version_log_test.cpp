/*
 * Checks two kinds of project side files: an ini file that records the versions a project was
 * created and updated with, and a set of note files made when missing. The version log is written
 * through its own calls and read back with a plain ini reader, so the section and key names are
 * checked as well as the values.
 */
#include "projects/proj_version_log.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/file_utils.h"
#include "base/registry.h"
#include "base/test_temp_folder.h"

namespace mxt {
namespace {

namespace fs = std::filesystem;

TEST(ProjVersionLog, CreationEntryOnceAndUpdateEntriesNumberedByLines) {
  TTestTempFolder folder;
  const std::string file = folder.Path() + "/ProjV.Log";
  {
    // The first object makes the file and reports it as created. The second one below finds it
    // there, so GetCreated turns false while GetExists stays true.
    TMXTProjVersionLogFile log(file);
    EXPECT_TRUE(log.GetCreated());
    EXPECT_TRUE(log.GetExists());
    EXPECT_TRUE(log.WriteCreateInfo("9.1.0.3100", "9.144"));
  }
  TMXTProjVersionLogFile again(file);
  EXPECT_FALSE(again.GetCreated());
  EXPECT_TRUE(again.GetExists());

  // An entry takes two lines and is numbered by the lines already there plus one: 1, then 3, then
  // 5. Only the latest entry counts as a repeat, so 9.1.0.3200 is written again in the last step,
  // after 9.1.0.3300.
  const struct {
    const char* Exe;
    const char* Rule;
    std::vector<std::string> Keys;  // UpdateInfo after the call
  } steps[] = {
      {"9.1.0.3200", "9.145", {"ExeVer1", "CalcRuleVer1"}},
      {"9.1.0.3200", "9.145", {"ExeVer1", "CalcRuleVer1"}},  // a repeat
      {"9.1.0.3200", "9.145", {"ExeVer1", "CalcRuleVer1"}},
      {"9.1.0.3300", "9.145", {"ExeVer1", "CalcRuleVer1", "ExeVer3", "CalcRuleVer3"}},
      {"9.1.0.3200",
       "9.145",
       {"ExeVer1", "CalcRuleVer1", "ExeVer3", "CalcRuleVer3", "ExeVer5", "CalcRuleVer5"}},
  };
  for (const auto& s : steps) {
    // A repeat also returns true, although nothing is written for it.
    EXPECT_TRUE(again.AddUpdateInfo(s.Exe, s.Rule));
    EXPECT_EQ(base::TIniFile(file).ReadSection("UpdateInfo"), s.Keys) << s.Exe;
  }
  base::TIniFile ini(file);
  EXPECT_EQ(ini.ReadString("CreateInfo", "ExeVer", ""), "9.1.0.3100");
  EXPECT_EQ(ini.ReadString("CreateInfo", "CalcRuleVer", ""), "9.144");
  EXPECT_EQ(ini.ReadString("UpdateInfo", "ExeVer3", ""), "9.1.0.3300");

  TMXTProjVersionLogFile none("");
  EXPECT_FALSE(none.GetCreated() || none.GetExists());
  EXPECT_FALSE(none.WriteCreateInfo("a", "b"));
}

TEST(ProjVersionLog, RepeatsCompareWithoutCase) {
  TTestTempFolder folder;
  TMXTProjVersionLogFile log(folder.Path() + "/ProjV.Log");
  EXPECT_TRUE(log.AddUpdateInfo("9.1.a", "R1"));
  EXPECT_TRUE(log.AddUpdateInfo("9.1.A", "r1"));
  // One entry has two keys, so a size of 2 means the second call was taken as a repeat.
  EXPECT_EQ(base::TIniFile(log.GetFileName()).ReadSection("UpdateInfo").size(), 2u);
}

TEST(NotepadFiles, MissingOnesAreCreatedByTheirExactExtension) {
  TTestTempFolder folder;
  const std::string dir = folder.Path() + "/";
  folder.Write("kept.txt", "notes");
  // The .doc and .xls files must come out with content and the .txt file empty. A file that
  // already exists keeps its five bytes.
  MXTNotepadLogFile::Create(dir, {"记事本.txt", "记事本.doc", "记事本.xls", "N.XLS", "kept.txt"});
  EXPECT_EQ(fs::file_size(dir + "记事本.txt"), 0u);
  EXPECT_GT(fs::file_size(dir + "记事本.doc"), 0u);
  EXPECT_GT(fs::file_size(dir + "记事本.xls"), 0u);
  EXPECT_EQ(fs::file_size(dir + "N.XLS"), 0u) << "capitals are another extension";
  EXPECT_EQ(fs::file_size(dir + "kept.txt"), 5u);
}

}  // namespace
}  // namespace mxt
