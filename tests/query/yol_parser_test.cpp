/*
 * Follows a script through the parser: cut into spans at semicolons, classified by first words,
 * parsed into statements and printed again with a settled layout. Further tests check recorded
 * positions, unclosed text and the handling of comments, both as statements and when cut out of
 * other text. The last part resolves INCLUDE statements against a script folder: CollectIncludes
 * loads the files through a loader, and ExpandIncludes then puts their statements in place of the
 * INCLUDE. The loader used here keeps file contents in memory, while the folder itself exists on
 * disk because paths are resolved there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "query/yol_comment_statement.h"
#include "query/yol_exception.h"
#include "query/yol_include_loader.h"
#include "query/yol_parser.h"

namespace query {
namespace {

std::string ParserPrinted(std::string_view script) {
  TYOLMapInfos map;
  return TYOLParser::Parse(script, &map, 1)->GetText(0);
}

// Turns the spans into the texts they cover. Positions are 1-based and the end is exclusive: a
// span from 1 to 8 over "@a := 1;" becomes substr(0, 7), which is "@a := 1".
std::vector<std::string> ParserSpanTexts(std::string_view script) {
  std::vector<std::string> texts;
  for (const TYOLLineScope& span : YOLParser::SplitScript(script)) {
    // The cap at size + 1 keeps from - 1 within the text, since substr throws when its start lies
    // beyond the end.
    const int from = std::min<int>(span.StartPos, static_cast<int>(script.size()) + 1);
    const int to = std::min<int>(span.EndPos, static_cast<int>(script.size()) + 1);
    texts.emplace_back(
        script.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from)));
  }
  return texts;
}

TEST(YOLParser, SplitsAtTopLevelSemicolonsOnly) {
  struct TCase {
    const char* Script;
    std::vector<std::string> Spans;
  };
  // A semicolon separates only outside strings, brackets, comments and BEGIN or TRY blocks. Two in
  // a row leave an empty span between them, but one at the end adds nothing, and a script of
  // blanks has no spans. A line comment is a span of its own and includes its line break, whereas
  // a block comment inside a statement stays part of it.
  const TCase cases[] = {
      {"@a := 1", {"@a := 1"}},
      {"@a := 1;", {"@a := 1"}},
      {"a;\r\n// last", {"a", "// last"}},
      {"@s := 'x;y'; b", {"@s := 'x;y'", "b"}},
      {"f(a; b); [c;d]; e", {"f(a; b)", "[c;d]", "e"}},
      {"BEGIN a; b END; c", {"BEGIN a; b END", "c"}},
      {"TRY a; EXCEPT b; END; c", {"TRY a; EXCEPT b; END", "c"}},
      {"a;;b", {"a", "", "b"}},
      {"// one\r\na; // two\r\nb", {"// one\r\n", "a", "// two\r\n", "b"}},
      {"a /* x; y */ b; c", {"a /* x; y */ b", "c"}},
      {"   \r\n  ", {}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ParserSpanTexts(c.Script), c.Spans) << c.Script;
  }
}

TEST(YOLParser, ClassifiesByTheFirstWords) {
  struct TCase {
    const char* Text;
    int Kind;
  };
  // Assignment is recognised even with a blank inside ":=", while "@x = 1" is a comparison and so
  // an expression. A first word that needs a second one counts for nothing alone: "Insert T" gives
  // 0, "Insert Into T" gives 7.
  const TCase cases[] = {
      {"@x := 1", 5},
      {"@x : = 1", 5},
      {"@x = 1", 0},
      {"Declare Text Macro M", 23},
      {"declare @v Integer", 17},
      {"DECLARE PARAMETER p", 18},
      {"Create Insert Rule R", 37},
      {"create constraint rule R", 40},
      {"Create Insert X", 0},
      {"Create Table T", 31},
      {"Insert Into T", 7},
      {"Insert T", 0},
      {"Delete From T", 8},
      {"Drop Table T", 42},
      {"Execute SQL 'x'", 54},
      {"if a then b", 10},
      {"While a Do b", 11},
      {"INCLUDE lib.yol", 1},
      {"// note", 3},
      {"/* note */", 4},
      {"Try a; Except b; End", 52},
      {"Raise 'x'", 53},
      {"unknown words", 0},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TYOLParser::Classify(c.Text), c.Kind) << c.Text;
  }
}

TEST(YOLParser, PrintsWithSeparatorsAndBlankLines) {
  struct TCase {
    const char* Script;
    const char* Printed;
  };
  // Blocks such as IF, WHILE and TRY are set off by a blank line, while neighbouring assignments
  // or includes are not. A WHILE body gets BEGIN and END even for one statement, but a
  // one-statement IF body does not. An empty statement survives as a lone semicolon.
  const TCase cases[] = {
      {"@a := 1; @b := 2", "@a := 1;\r\n@b := 2;"},
      {"include a.yol; Include b.yol; IF @a THEN @b := 1",
       "INCLUDE a.yol;\r\nINCLUDE b.yol;\r\n\r\nIF @a THEN\r\n  @b := 1;"},
      {"@a := 1; WHILE @a < 3 DO @a := @a + 1; @b := 2",
       "@a := 1;\r\n\r\nWHILE @a < 3 DO\r\nBEGIN\r\n  @a := @a + 1;\r\nEND;\r\n\r\n@b := 2;"},
      {"@a := 1; TRY @b := 1 EXCEPT RAISE 'x' END",
       "@a := 1;\r\n\r\nTRY\r\n  @b := 1;\r\nEXCEPT\r\n  RAISE 'x';\r\nEND;"},
      // A trailing comment keeps its line and the blanks before it.
      {"@a := 1;   // 说明\r\n@b := 2", "@a := 1;   // 说明\r\n@b := 2;"},
      {"@a := 1; // c\r\nIF @a THEN @b := 1", "@a := 1; // c\r\n\r\nIF @a THEN\r\n  @b := 1;"},
      {"@a := 1;\r\n// 结尾", "@a := 1;\r\n\r\n// 结尾"},
      {"/* head */\r\n@a := 1", "/*head*/\r\n@a := 1;"},
      {"/* a */ // b\r\n@a := 1", "/*a*/ // b\r\n@a := 1;"},
      // A statement that is only a Begin..End block is flattened into the list.
      {"BEGIN @a := 1; BEGIN @b := 2 END END; @c := 3", "@a := 1;\r\n@b := 2;\r\n@c := 3;"},
      {"BEGIN END; @c := 3", "@c := 3;"},
      {"a;;b", "a;\r\n;\r\nb;"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ParserPrinted(c.Script), c.Printed) << c.Script;
  }
}

TEST(YOLParser, RecordsPositionsOfStatementsAndFlattenedBodies) {
  TYOLMapInfos map;
  const std::string script = "@a := 1;\r\nBEGIN\r\n  @b := 2; // x\r\nEND";
  const auto statements = TYOLParser::Parse(script, &map, 1);
  // Three statements result: the BEGIN block is dissolved into the list and the comment after @b
  // counts as a statement of its own.
  ASSERT_EQ(statements->Count(), 3);
  EXPECT_EQ(statements->Statement(0)->GetPosition(&map), 1);
  // Positions refer to the whole script, even for a statement taken out of a block. The 1 is added
  // because find counts from 0.
  EXPECT_EQ(statements->Statement(1)->GetPosition(&map), static_cast<int>(script.find("@b")) + 1);
  const auto* comment = dynamic_cast<const TYOLCommentStatement*>(statements->Statement(2));
  ASSERT_NE(comment, nullptr);
  EXPECT_TRUE(comment->Trailing());
  // The indent is the number of blanks between the semicolon and the comment, here one.
  EXPECT_EQ(comment->TrailingIndent(), 1);
}

TEST(YOLParser, RefusesTextLeftOpen) {
  // One script for each kind of opening: a quote, a bracket, which also hides the semicolon after
  // it, and a BEGIN without END.
  const char* scripts[] = {"@a := 1; @s := 'open", "@a := (1; @b := 2", "BEGIN @a := 1"};
  for (const char* script : scripts) {
    TYOLMapInfos map;
    EXPECT_THROW(TYOLParser::Parse(script, &map, 1), EYOLException) << script;
  }
  try {
    TYOLMapInfos map;
    TYOLParser::Parse("@a := 1; @s := 'open", &map, 1);
  } catch (const EYOLException& e) {
    // The position is the start of the unfinished statement, not of the open quote, which stands
    // at 16. The loop above already requires this script to raise, so the try needs no failure
    // branch.
    EXPECT_EQ(e.Position(), 10);
  }
}

TEST(YOLParser, CommentsKeepTheirText) {
  TYOLMapInfos map;
  const auto statements = TYOLParser::Parse(
      "//   hello   \r\n/*  one line  */\r\n/* 第一行\r\n   second\r\n third */", &map, 1);
  ASSERT_EQ(statements->Count(), 3);
  // The text is stored trimmed, and the argument of GetText is the number of blanks put in front.
  EXPECT_EQ(statements->Statement(0)->GetText(2), "  // hello");
  EXPECT_EQ(statements->Statement(1)->GetText(0), "/*one line*/");
  auto* range = dynamic_cast<TYOLRangeCommentStatement*>(statements->Statement(2));
  ASSERT_NE(range, nullptr);
  // In a range comment the lines are trimmed one by one and then given the same indent, so their
  // original uneven indents are lost.
  EXPECT_EQ(range->GetText(2), "  /*第一行\r\n  second\r\n  third*/");
  // Setting new text replaces the old lines and splits again at the line break, giving two lines.
  range->SetCommentText("x\r\ny");
  EXPECT_EQ(range->Lines().Count(), 2);
  EXPECT_EQ(range->GetCommentText(), "x\r\ny");
  // A copy keeps the placement of a trailing comment.
  auto* line = dynamic_cast<TYOLLineCommentStatement*>(statements->Statement(0));
  line->SetTrailing(true);
  line->SetTrailingIndent(3);
  const auto copy = TYOLObject::Clone(*line);
  const auto& copied = dynamic_cast<const TYOLLineCommentStatement&>(*copy);
  EXPECT_TRUE(copied.Trailing());
  EXPECT_EQ(copied.TrailingIndent(), 3);
  EXPECT_EQ(copied.CommentText(), "hello");
}

TEST(YOLParser, CommentsCutFromStatementsNeverJoinWords) {
  // A line comment is cut up to its line break, which stays and keeps a and b apart. A block
  // comment has no such break, so a blank takes its place; with blanks already around it, two
  // remain. Marks inside quotes or square brackets are ordinary text.
  EXPECT_EQ(YOLParser::StripComments("a// x\r\nb"), "a\r\nb");
  EXPECT_EQ(YOLParser::StripComments("a/* x */b"), "a b");
  EXPECT_EQ(YOLParser::StripComments("a /* x */ b"), "a  b");
  EXPECT_EQ(YOLParser::StripComments("'// not' [/*x*/]"), "'// not' [/*x*/]");
}

// Files of one folder held in memory: the loader the tests hand in.
class TParserMemoryLoader : public TYOLIncludeLoader {
 public:
  // The request is noted before the file is looked up, so Loaded also shows attempts that fail. A
  // file is parsed once per name, which keeps pointers given out by FindFileStatements valid while
  // the loader lives.
  void Load(const std::string& fileName) override {
    Loaded.push_back(fileName);
    const auto found = Files.find(fileName);
    if (found == Files.end()) throw EYOLException("文件[" + fileName + "]不存在", 0);
    if (!Parsed.count(fileName)) Parsed[fileName] = TYOLParser::Parse(found->second, nullptr, 1);
  }
  // The loader keeps ownership of the statements; null means the file has not been loaded.
  const TYOLStatements* FindFileStatements(const std::string& fileName) const override {
    const auto found = Parsed.find(fileName);
    return found == Parsed.end() ? nullptr : found->second.get();
  }
  void AddDependency(const std::string& parent, const std::string& file) override {
    Dependencies.emplace_back(parent, file);
  }
  std::map<std::string, std::string> Files;
  std::map<std::string, std::unique_ptr<TYOLStatements>> Parsed;
  std::vector<std::string> Loaded;
  std::vector<std::pair<std::string, std::string>> Dependencies;
};

// Gives each test a folder tree of its own, named after the process and the test so that parallel
// runs don't collide. The script folder is one level below the root, which leaves room for a file
// that exists but lies outside it.
class YOLParserInclude : public testing::Test {
 protected:
  void SetUp() override {
    FRoot = std::filesystem::temp_directory_path() /
            ("yol_include_" + std::to_string(::getpid()) + "_" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(FRoot / "scripts" / "sub");
    FFolder = (FRoot / "scripts").string();
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the test body runs.
    std::ofstream(FRoot / "secret.yol") << "@secret := 1";
  }
  void TearDown() override { std::filesystem::remove_all(FRoot); }
  std::filesystem::path FRoot;
  std::string FFolder;
};

TEST_F(YOLParserInclude, IncludesAreLoadedAndExpandedInPlace) {
  // The loader is asked by resolved path, so the key must be resolved the same way; the temporary
  // folder may itself be reached through a link. The weak form is needed because lib.yol exists
  // only in memory.
  const std::string lib = std::filesystem::weakly_canonical(FFolder + "/sub/lib.yol").string();
  TParserMemoryLoader loader;
  loader.Files[lib] = "@x := 1; @y := 2";
  const auto statements =
      TYOLParser::Parse("@a := 0;\r\nINCLUDE sub\\lib.yol;\r\n@b := 3", nullptr);
  // Collecting has to come before expanding, since it is what makes the loader parse the file that
  // ExpandIncludes then looks up. The backslash in the script is taken as a folder separator.
  statements->CollectIncludes(loader, FFolder, "main.yol");
  ASSERT_EQ(loader.Loaded, std::vector<std::string>{lib});
  ASSERT_EQ(loader.Dependencies.size(), 1u);
  EXPECT_EQ(loader.Dependencies[0].first, "main.yol");
  statements->ExpandIncludes(loader, FFolder);
  // The two statements of the file take the place of the INCLUDE, between those that stood around
  // it.
  EXPECT_EQ(statements->GetText(0), "@a := 0;\r\n@x := 1;\r\n@y := 2;\r\n@b := 3;");
}

TEST_F(YOLParserInclude, AnIncludeOutsideTheScriptFolderIsMissingAndNeverRead) {
  std::filesystem::create_symlink(FRoot / "secret.yol", FRoot / "scripts" / "link.yol");
  // Four ways out of the folder: a parent step, a parent step hidden behind a subfolder, an
  // absolute path and a link. The link's name looks local, so only resolving it on disk reveals
  // where it leads.
  const std::string names[] = {"../secret.yol", "sub/../../secret.yol",
                               (FRoot / "secret.yol").string(), "link.yol"};
  for (const std::string& name : names) {
    TParserMemoryLoader loader;
    const auto statements = TYOLParser::Parse("INCLUDE " + name, nullptr);
    try {
      statements->CollectIncludes(loader, FFolder, {});
      ADD_FAILURE() << name << " was accepted";
    } catch (const EYOLException& e) {
      // The message is the one for a missing file and repeats the name as written, so it doesn't
      // reveal that the file exists.
      EXPECT_EQ(std::string(e.Message()), "文件[" + name + "]不存在");
    }
    // An empty list proves that the refusal comes before the loader is asked for anything.
    EXPECT_TRUE(loader.Loaded.empty()) << name;
    // A function search through the same INCLUDE finds nothing, and it does so without raising.
    EXPECT_EQ(statements->FindFunction(FFolder, "F", nullptr), nullptr);
  }
}

}  // namespace
}  // namespace query
