/*
 * Checks statements that name other script files, and submodel declarations, against real files in
 * a temporary folder. Check reports a name that cannot be used, while the loader reads the files,
 * follows their own Uses and keeps a table of entries whose children are indexes into that same
 * table. The tests cover cycles, missing or unparsable files, names that lead out of the script's
 * folder, and the printed layout.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "query/yol_exception.h"
#include "query/yol_include_loader.h"
#include "query/yol_keywords.h"
#include "query/yol_parser.h"
#include "query/yol_uses_statements.h"

namespace query {
namespace {

// Unlike a fixed kind number, Classify reads the kind from the text, so the same helper builds
// Uses and submodel statements.
std::unique_ptr<TYOLStatement> ParseUses(std::string_view text, TYOLMapInfos* map) {
  return YOLStatementRegistry::CreateStatement(TYOLParser::Classify(text), nullptr, text, 1, map);
}

class YOLUsesStatements : public testing::Test {
 protected:
  void SetUp() override {
    FRoot = std::filesystem::temp_directory_path() /
            ("yol_uses_" + std::to_string(::getpid()) + "_" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(FRoot / "lib");
    FFolder = FRoot.string();
  }
  void TearDown() override { std::filesystem::remove_all(FRoot); }
  std::string Write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = FRoot / name;
    // Binary mode keeps the \r\n as written. The stream is a temporary, so the file is flushed and
    // closed before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    // Normalized because the tests compare this string with the loader's file names character by
    // character.
    return path.lexically_normal().string();
  }
  std::filesystem::path FRoot;
  std::string FFolder;
};

TEST_F(YOLUsesStatements, ScriptsThatUseEachOtherLoadOnceWithOneLinkPerUse) {
  const std::string a = Write("a.yol", "uses b.yol;\r\n@a := 1");
  // Each names the other in its own folder.
  const std::string b = Write("b.yol", "USES a.yol, lib/c.yol;\r\n@b := 2");
  const std::string c = Write("lib/c.yol", "@c := 3");
  TYOLIncludeLoader loader;
  // The file a gets entry 0 and b entry 1. When b names a again, the existing entry 0 is linked
  // instead of being read twice, which ends the cycle; c follows as entry 2.
  loader.Load(a);
  ASSERT_EQ(loader.FileCount(), 3);
  ASSERT_NE(loader.FindFileStatements(b), nullptr);
  // The printed form closes the statement with a semicolon the file does not have.
  EXPECT_EQ(loader.FindFileStatements(c)->GetText(0), "@c := 3;");
  const auto& entries = loader.Dependencies();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].FileName, a);
  EXPECT_EQ(entries[0].Children, std::vector<int>{1});
  EXPECT_EQ(entries[1].FileName, b);
  EXPECT_EQ(entries[1].Children, (std::vector<int>{0, 2}));
  EXPECT_TRUE(entries[2].Children.empty());
  // Loading again reads nothing new.
  loader.Load(b);
  EXPECT_EQ(loader.FileCount(), 3);

  // A script's own Uses links its file to the ones it uses.
  TYOLMapInfos map;
  const auto script = TYOLParser::Parse("uses a.yol", &map, 1);
  EXPECT_NO_THROW(script->Check(FFolder, nullptr, &map));
  TYOLIncludeLoader fresh;
  script->CollectIncludes(fresh, FFolder, {});
  // The script names just a.yol; the other two are reached through it.
  EXPECT_EQ(fresh.FileCount(), 3);
}

TEST_F(YOLUsesStatements, MissingFilesAreNamedAsWritten) {
  Write("a.yol", "@a := 1");
  TYOLMapInfos map;
  const auto uses = ParseUses("uses a.yol,  gone.yol", &map);
  try {
    uses->Check(FFolder, nullptr, &map);
    ADD_FAILURE() << "accepted";
  } catch (const EYOLException& e) {
    EXPECT_EQ(std::string(e.Message()), "文件[gone.yol]不存在");
    // The position is that of the name and not of the blanks before it: gone.yol starts at index
    // 13.
    EXPECT_EQ(e.Position(), 14);
  }
  // A bare "uses" must parse without error; it is Check that refuses the empty list.
  const auto empty = ParseUses("uses", &map);
  EXPECT_THROW(empty->Check(FFolder, nullptr, &map), EYOLException);

  TYOLIncludeLoader loader;
  const std::string missing = (FRoot / "gone.yol").string();
  try {
    loader.Load(missing);
    ADD_FAILURE() << "accepted";
  } catch (const EYOLException& e) {
    EXPECT_EQ(std::string(e.Message()), "文件[" + missing + "]不存在");
    // A file passed straight to Load has no place in a script, so the error carries position 1.
    EXPECT_EQ(e.Position(), 1);
  }
  // An empty name gives a false result here and no exception.
  EXPECT_FALSE(TYOLIncludeLoader::RequireFile(""));
  // A file that does not parse passes its error on; those loaded before it stay.
  const std::string good = Write("good.yol", "uses bad.yol");
  Write("bad.yol", "@x := ");
  EXPECT_THROW(loader.Load(good), EYOLException);
  EXPECT_NE(loader.FindFileStatements(good), nullptr);
}

TEST_F(YOLUsesStatements, ANameLeadingOutOfTheScriptsFolderIsMissingAndNeverRead) {
  const std::string outside = Write("a.yol", "@a := 1");
  // The link itself lies in lib but its target lies one folder up, so comparing the written name
  // with the folder is not enough; the link has to be resolved.
  std::filesystem::create_symlink(outside, FRoot / "lib" / "link.yol");
  const std::string lib = (FRoot / "lib").string();
  // Three ways out of lib: a step to the parent, an absolute path and a link. Each file exists on
  // disk, yet the message is the one for a missing file, with the name as written.
  for (const std::string& name : {std::string("../a.yol"), outside, std::string("link.yol")}) {
    SCOPED_TRACE(name);
    TYOLMapInfos map;
    const auto uses = ParseUses("uses " + name, &map);
    try {
      uses->Check(lib, nullptr, &map);
      ADD_FAILURE() << "accepted";
    } catch (const EYOLException& e) {
      EXPECT_EQ(std::string(e.Message()), "文件[" + name + "]不存在");
      EXPECT_EQ(e.Position(), 6);
    }
    // Repeats the case through the loader, which takes lib from the location of user.yol. The file
    // is overwritten in each round.
    const std::string user = Write("lib/user.yol", "uses " + name);
    TYOLIncludeLoader loader;
    EXPECT_THROW(loader.Load(user), EYOLException);
    EXPECT_EQ(loader.FindFileStatements(outside), nullptr);
  }
}

TEST_F(YOLUsesStatements, UsesAndSubModelsPrintInTheLanguagesLayout) {
  TYOLMapInfos map;
  const auto uses = ParseUses("uses a.yol,b.yol", &map);
  // Later names are indented by five spaces, the width of "USES ", and an outer indent is added on
  // top.
  EXPECT_EQ(uses->GetText(0), "USES a.yol,\r\n     b.yol");
  EXPECT_EQ(uses->GetText(2), "  USES a.yol,\r\n       b.yol");
  TYOLMapInfos again;
  EXPECT_EQ(ParseUses(uses->GetText(0), &again)->GetText(0), uses->GetText(0));

  // Runs of Uses and of script parameters stay together, set off by blank lines.
  const auto script = TYOLParser::Parse(
      "uses a.yol; uses b.yol; declare parameter @p: Integer; declare parameter @q: Integer; "
      "@x := 1",
      &map, 1);
  EXPECT_EQ(script->GetText(0),
            "USES a.yol;\r\nUSES b.yol;\r\n\r\nDECLARE PARAMETER @p: Integer;\r\n"
            "DECLARE PARAMETER @q: Integer;\r\n\r\n@x := 1;");

  const auto subModel =
      ParseUses("declare submodel Floors(@a, @b) begin @x := @a; @y := @b end", &map);
  const auto& model = dynamic_cast<TYOLDeclareSubModelStatement&>(*subModel);
  EXPECT_EQ(model.SubModelName(), "Floors");
  EXPECT_EQ(model.Params().Count(), 2);
  EXPECT_EQ(model.Body().Count(), 2);
  const std::string printed = subModel->GetText(0);
  // The last statement of the body gains a semicolon that the source text lacks.
  EXPECT_EQ(printed,
            "DECLARE SUBMODEL Floors(@a, @b)\r\nBEGIN\r\n  @x := @a;\r\n  @y := @b;\r\nEND");
  EXPECT_EQ(ParseUses(printed, &again)->GetText(0), printed);

  struct TCase {
    const char* Text;
    const char* Message;
    int Position;
  };
  // A missing Begin is reported where the body starts. The missing semicolon is reported directly
  // behind End, at 37, and not at the x, which stands at 38.
  const TCase cases[] = {
      {"declare submodel M @x := 1", "SubModel语句体必须用Begin/End括起来", 20},
      {"declare submodel M(@a) @x := 1", "SubModel语句体必须用Begin/End括起来", 24},
      {"declare submodel M begin @x := 1 end x", "End语句缺分号", 37},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    try {
      ParseUses(c.Text, &map);
      ADD_FAILURE() << "accepted";
    } catch (const EYOLException& e) {
      EXPECT_EQ(std::string(e.Message()), c.Message);
      EXPECT_EQ(e.Position(), c.Position);
    }
  }
}

}  // namespace
}  // namespace query
