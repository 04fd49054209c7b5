/*
 * Checks that printing a parsed script gives text that parses and prints to itself again, and that
 * deep nesting ends in a result or in an EYOLException. RoundTripPrinted does one parse and print
 * without a position map. The first test feeds it the files of the corpus folder, the second
 * builds nested scripts in memory. The first printing may differ from the source; only the second
 * must equal the first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "query/yol_exception.h"
#include "query/yol_parser.h"
#include "shared/fixtures_dir.h"

namespace query {
namespace {

std::string RoundTripPrinted(std::string_view script) {
  return TYOLParser::Parse(script, nullptr, 1)->GetText(0);
}

// The seed scripts of the parser's fuzz target, written by hand.
std::filesystem::path RoundTripCorpusFolder() {
  // The path is built relative to the fixtures folder, two levels up and then down into the
  // corpus, so moving either folder breaks it.
  return std::filesystem::path(ZebFixturesDir()) / ".." / ".." / "fuzz" / "corpus" /
         "fuzz_yol_script";
}

std::vector<std::pair<std::string, std::string>> RoundTripCorpus() {
  const std::filesystem::path folder = RoundTripCorpusFolder();
  std::vector<std::pair<std::string, std::string>> scripts;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Binary mode keeps the bytes as stored, so "\r\n" is not translated on platforms that would
    // do so.
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    scripts.emplace_back(entry.path().filename().string(), text.str());
  }
  return scripts;
}

TEST(YOLScriptRoundTrip, PrintingAParsedScriptIsStable) {
  const auto corpus = RoundTripCorpus();
  // Keeps the loop below from passing merely because the folder holds few or no files.
  ASSERT_GE(corpus.size(), 4u);
  for (const auto& [name, script] : corpus) {
    SCOPED_TRACE(name);
    TYOLMapInfos map;
    const auto statements = TYOLParser::Parse(script, &map, 1);
    const std::string printed = statements->GetText(0);
    EXPECT_EQ(RoundTripPrinted(printed), printed);
    // Files a script uses are found beside it.
    EXPECT_NO_THROW(statements->Check(RoundTripCorpusFolder().string(), nullptr, &map));
  }
  // Chinese comments and strings come back as they were.
  const std::string printed =
      RoundTripPrinted("@s := '首层;地下室'; // 合计\r\n/* 多行\r\n注释 */");
  EXPECT_EQ(printed, "@s := '首层;地下室'; // 合计\r\n\r\n/*多行\r\n注释*/");
}

TEST(YOLScriptRoundTrip, DeepNestingIsHandledOrRefusedWithoutOverflow) {
  struct TCase {
    const char* Open;
    const char* Close;
    int Depth;
    bool Accepted;
  };
  // 199 IFs and the assignment inside them make 200 nested statements, exactly the limit named in
  // the message. An empty Close suits forms that need no closing word.
  const TCase cases[] = {
      {"IF @a THEN ", "", 199, true},
      {"WHILE @a DO ", "", 150, true},
      {"TRY ", " EXCEPT @e := 1 END", 150, true},
      {"BEGIN ", " END", 150, true},
      {"IF @a THEN ", "", 1000, false},
      {"WHILE @a DO BEGIN ", " END", 1000, false},
      {"TRY ", " EXCEPT @e := 1 END", 1000, false},
      {"BEGIN ", " END", 5000, false},
  };
  for (const TCase& c : cases) {
    std::string script;
    for (int i = 0; i < c.Depth; ++i) script += c.Open;
    script += "@x := 1";
    for (int i = 0; i < c.Depth; ++i) script += c.Close;
    SCOPED_TRACE(std::string(c.Open) + std::to_string(c.Depth));
    if (c.Accepted) {
      const std::string printed = RoundTripPrinted(script);
      EXPECT_EQ(RoundTripPrinted(printed), printed);
    } else {
      try {
        RoundTripPrinted(script);
        ADD_FAILURE() << "accepted";
      } catch (const EYOLException& e) {
        EXPECT_EQ(std::string(e.Message()), "语句嵌套过深，最多200层");
      }
    }
  }
  // A thousand parentheses stay one expression; the check refuses them with a message.
  const std::string deep = "@x := " + std::string(1000, '(') + "1" + std::string(1000, ')');
  TYOLMapInfos map;
  const auto statements = TYOLParser::Parse(deep, &map, 1);
  // Parentheses do not count as statement nesting, so parsing succeeds and printing only adds the
  // semicolon.
  EXPECT_EQ(statements->GetText(0), deep + ";");
  EXPECT_THROW(statements->Check({}, nullptr, &map), EYOLException);
}

}  // namespace
}  // namespace query
