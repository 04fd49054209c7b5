/*
 * Checks the text parser by running it over short texts and comparing token texts, kinds and
 * positions, as well as the state left after peeking, moving, matching and replacing. Positions
 * are 1-based byte positions with inclusive ends, and the end of text is a token of its own, one
 * past the last byte. Larger groups of inputs sit in tables whose rows run through one loop, with
 * a fresh parser per row so that no state carries over.
 */
#include "platform/text_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zeb::IMirokTextParser;
using zeb::TTokenKind;

struct TOptions {
  bool Parentheses = true;
  bool Brackets = true;
  bool Blocks = false;
  bool SkipComments = false;
  // '\0' means no prefix, so all words are reported.
  char WordPrefix = '\0';
};

// Kind holds the number behind TTokenKind, which keeps the expected rows short. The defaulted
// comparison lets whole token lists be compared at once.
struct TToken {
  int Kind;
  std::string Text;
  int Start;
  int End;
  bool operator==(const TToken&) const = default;
};

// GoogleTest finds this operator when a comparison fails and prints readable tokens instead of raw
// bytes.
std::ostream& operator<<(std::ostream& out, const TToken& t) {
  return out << "(" << t.Kind << ", \"" << t.Text << "\", " << t.Start << ", " << t.End << ")";
}

// The prefix is not an argument of the factory, so it is set here, before the first token is read.
std::shared_ptr<IMirokTextParser> Make(const std::string& text, const TOptions& o) {
  auto parser = zeb::MirokTextParser::CreateTextParser(text, o.Parentheses, o.Brackets, o.Blocks,
                                                       o.SkipComments);
  parser->SetWordPrefix(o.WordPrefix);
  return parser;
}

// Every token up to and including the end of text.
std::vector<TToken> Tokens(IMirokTextParser& parser) {
  std::vector<TToken> result;
  // The bound turns a parser that never reaches the end of text into a failed comparison instead
  // of an endless loop.
  for (int guard = 0; guard < 1000; ++guard) {
    std::string text = parser.NextToken(1);
    // Kind and bounds describe the token read last, so they are fetched after NextToken.
    result.push_back({static_cast<int>(parser.GetTokenKind()), text, parser.GetTokenStart(),
                      parser.GetTokenEnd()});
    if (parser.GetTokenKind() == TTokenKind::EndOfText) break;
  }
  return result;
}

struct TCase {
  const char* Name;
  std::string Text;
  TOptions Options;
  std::vector<TToken> Expected;
};

// Kinds in the rows: 1 end of text, 2 line comment, 3 block comment, 4 begin block, 5 try block, 6
// parenthesis group, 7 integer, 8 decimal, 9 Boolean, 10 single-quoted, 11 double-quoted, 12
// bracket group, 13 delimiter, 14 word. Renumbering TTokenKind would break these rows.
TEST(TextParser, TokenSequences) {
  const TOptions plain;
  TOptions noBrackets;
  noBrackets.Brackets = false;
  TOptions noGroups;
  noGroups.Parentheses = noGroups.Brackets = false;
  TOptions blocks;
  blocks.Blocks = true;
  TOptions skip;
  skip.SkipComments = true;
  TOptions at;
  // With a prefix set, other tokens are passed over: in "select @name, @" neither "select" nor the
  // comma is reported, while a lone "@" still counts as a word.
  at.WordPrefix = '@';

  // In "a.b+1.5" the dot joins the word, giving bytes 1 to 3, "+" is byte 4, the number takes 5 to
  // 7 and the end is 8. Multi-byte text counts bytes, so three Chinese characters in UTF-8 cover 1
  // to 9. In "begin a begin b end" the only "end" closes the inner block, so the outer one runs to
  // the last byte, 19.
  const TCase cases[] = {
      {"dotted word, delimiter, decimal",
       "a.b+1.5",
       plain,
       {{14, "a.b", 1, 3}, {13, "+", 4, 4}, {8, "1.5", 5, 7}, {1, "", 8, 8}}},
      {"bracket group continues a word", "x[1 2]y", plain, {{14, "x[1 2]y", 1, 7}, {1, "", 8, 8}}},
      {"brackets as delimiters",
       "x[1 2]y",
       noBrackets,
       {{14, "x", 1, 1},
        {13, "[", 2, 2},
        {7, "1", 3, 3},
        {7, "2", 5, 5},
        {13, "]", 6, 6},
        {14, "y", 7, 7},
        {1, "", 8, 8}}},
      {"bracket group alone", "[a]]", plain, {{12, "[a]", 1, 3}, {13, "]", 4, 4}, {1, "", 5, 5}}},
      {"doubled single quote",
       "'it''s' x",
       plain,
       {{10, "'it''s'", 1, 7}, {14, "x", 9, 9}, {1, "", 10, 10}}},
      {"double quotes have no escape",
       "\"a'b\"\"c",
       plain,
       {{11, "\"a'b\"", 1, 5}, {11, "\"c", 6, 7}, {1, "", 8, 8}}},
      {"line comment ends at CR LF",
       "// c\r\nx",
       plain,
       {{2, "// c\r\n", 1, 6}, {14, "x", 7, 7}, {1, "", 8, 8}}},
      {"line feed alone does not end a line comment",
       "a // note\nb c",
       plain,
       {{14, "a", 1, 1}, {2, "// note\nb c", 3, 13}, {1, "", 14, 14}}},
      {"block comments",
       "{ a {b} } /* c */x/",
       plain,
       {{3, "{ a {b} }", 1, 9},
        {3, "/* c */", 11, 17},
        {14, "x", 18, 18},
        {13, "/", 19, 19},
        {1, "", 20, 20}}},
      {"comments skipped", "{a} b // c\r\n/* d */", skip, {{14, "b", 5, 5}, {1, "", 20, 20}}},
      {"nested blocks",
       "begin x; try y; end; END z",
       blocks,
       {{4, "begin x; try y; end; END", 1, 24}, {14, "z", 26, 26}, {1, "", 27, 27}}},
      {"try block, End in a string does not count",
       "Try a := 'end' end",
       blocks,
       {{5, "Try a := 'end' end", 1, 18}, {1, "", 19, 19}}},
      {"unmatched block runs to the end",
       "begin a begin b end",
       blocks,
       {{4, "begin a begin b end", 1, 19}, {1, "", 20, 20}}},
      {"begin is a word without Blocks",
       "begin end",
       plain,
       {{14, "begin", 1, 5}, {14, "end", 7, 9}, {1, "", 10, 10}}},
      {"Boolean words",
       "FALSEHOOD false True",
       plain,
       {{14, "FALSEHOOD", 1, 9}, {9, "false", 11, 15}, {9, "True", 17, 20}, {1, "", 21, 21}}},
      {"empty text", "", plain, {{1, "", 1, 1}}},
      {"blanks only", " \t\r\n", plain, {{1, "", 5, 5}}},
      {"word prefix",
       "select @name, @",
       at,
       {{14, "@name", 8, 12}, {14, "@", 15, 15}, {1, "", 16, 16}}},
      {"numbers",
       ".5 1.2.3 12x -3",
       plain,
       {{8, ".5", 1, 2},
        {8, "1.2.3", 4, 8},
        {7, "12", 10, 11},
        {14, "x", 12, 12},
        {13, "-", 14, 14},
        {7, "3", 15, 15},
        {1, "", 16, 16}}},
      {"parenthesis group skips quoted closers",
       "f(a, ')', (b)) c",
       plain,
       {{14, "f", 1, 1}, {6, "(a, ')', (b))", 2, 14}, {14, "c", 16, 16}, {1, "", 17, 17}}},
      {"parentheses as delimiters",
       "f(a)",
       noGroups,
       {{14, "f", 1, 1}, {13, "(", 2, 2}, {14, "a", 3, 3}, {13, ")", 4, 4}, {1, "", 5, 5}}},
      {"unterminated string and group", "'abc (x", plain, {{10, "'abc (x", 1, 7}, {1, "", 8, 8}}},
      {"unterminated group", "(a 'b)'", plain, {{6, "(a 'b)'", 1, 7}, {1, "", 8, 8}}},
      {"unterminated block comment", "/* x *", plain, {{3, "/* x *", 1, 6}, {1, "", 7, 7}}},
      {"UTF-8 words",
       "工程量=12 墙.长度",
       plain,
       {{14, "工程量", 1, 9},
        {13, "=", 10, 10},
        {7, "12", 11, 12},
        {14, "墙.长度", 14, 23},
        {1, "", 24, 24}}},
      {"other punctuation is part of words",
       "a!b&c#d$e?f\\g~h|i",
       plain,
       {{14, "a!b&c#d$e?f\\g~h", 1, 15}, {13, "|", 16, 16}, {14, "i", 17, 17}, {1, "", 18, 18}}},
  };
  for (const TCase& c : cases) {
    auto parser = Make(c.Text, c.Options);
    EXPECT_EQ(Tokens(*parser), c.Expected) << c.Name;
  }
}

TEST(TextParser, NextTokenCountAndOffset) {
  auto parser = Make("a b  c", {});
  // The offset shifts the reported token bounds only: "b" is byte 3 and is reported as 103.
  parser->SetOffset(100);
  EXPECT_EQ(parser->NextToken(2), "b");
  EXPECT_EQ(parser->GetTokenStart(), 103);
  EXPECT_EQ(parser->GetTokenEnd(), 103);
  EXPECT_EQ(parser->GetPos(), 4);  // the scan position has no offset
  EXPECT_EQ(parser->GetToken(), "b");
  EXPECT_EQ(parser->GetTokenAgain(), "b");
  EXPECT_EQ(parser->GetPos(), 4);
  // Only "c" is left, so asking for five tokens stops at the end of text, byte 7 plus the offset.
  EXPECT_EQ(parser->NextToken(5), "");
  EXPECT_EQ(parser->GetTokenStart(), 107);
}

// Peeking ignores the Blocks and SkipComments options: it gives the comment itself and then a bare
// "begin". The final NextToken applies both again, skipping the comment and returning the whole
// block.
TEST(TextParser, PeekTokenRestoresStateAndReadsRawTokens) {
  TOptions options;
  options.Blocks = true;
  options.SkipComments = true;
  auto parser = Make("a /*c*/ begin b end", options);
  EXPECT_EQ(parser->NextToken(), "a");
  EXPECT_EQ(parser->PeekToken(1), "/*c*/");
  EXPECT_EQ(parser->PeekToken(2), "begin");
  EXPECT_EQ(parser->PeekToken(9), "");
  EXPECT_EQ(parser->GetToken(), "a");
  EXPECT_EQ(parser->GetTokenKind(), TTokenKind::Word);
  EXPECT_EQ(parser->GetPos(), 2);
  EXPECT_EQ(parser->GetTokenStart(), 1);
  EXPECT_EQ(parser->GetTokenEnd(), 1);
  EXPECT_EQ(parser->NextToken(), "begin b end");
}

TEST(TextParser, SetPosAndSkipBlanks) {
  // One move of the scan position and the state expected after it. Moving within the text keeps
  // the old token bounds but clears the kind to 0, a position past the end is cut to size plus one
  // and counts as end of text, and one below 1 also clears the bounds.
  struct TStep {
    const char* Name;
    int From;    // SetPos before the step; 0 leaves the scan behind the token "ab"
    int Action;  // 0 SetPos(Arg), 1 SkipBlanks forward, 2 SkipBlanks backward
    int Arg;
    int Pos, Start, End, Kind;
  };
  // Text "ab  cd  " (size 8); reading "ab" leaves Pos 3 and the token at 1..2.
  const TStep steps[] = {
      {"SetPos beyond the end", 0, 0, 99, 9, 9, 9, 1},
      {"SetPos inside keeps the token bounds", 0, 0, 5, 5, 1, 2, 0},
      {"SetPos below 1 resets", 0, 0, -4, 1, 0, 0, 0},
      {"forward to a word", 0, 1, 0, 5, 1, 2, 0},
      {"forward over trailing blanks", 7, 1, 0, 9, 9, 9, 1},
      {"backward over blanks", 8, 2, 0, 6, 1, 2, 0},
      {"backward from the end state", 9, 2, 0, 6, 9, 9, 0},
      {"backward on a word stays", 2, 2, 0, 2, 1, 2, 0},
  };
  for (const TStep& s : steps) {
    auto parser = Make("ab  cd  ", {});
    // Gives the parser a known token at 1 to 2, so a row can show whether its step keeps or
    // changes those bounds.
    ASSERT_EQ(parser->NextToken(), "ab");
    if (s.From != 0) parser->SetPos(s.From);
    if (s.Action == 0) parser->SetPos(s.Arg);
    if (s.Action == 1) parser->SkipBlanks(true);
    // Going backward stops on the last non-blank byte, not behind it: from 8 it passes the blanks
    // at 8 and 7 and rests on the "d" at 6.
    if (s.Action == 2) parser->SkipBlanks(false);
    EXPECT_EQ(parser->GetPos(), s.Pos) << s.Name;
    EXPECT_EQ(parser->GetTokenStart(), s.Start) << s.Name;
    EXPECT_EQ(parser->GetTokenEnd(), s.End) << s.Name;
    EXPECT_EQ(static_cast<int>(parser->GetTokenKind()), s.Kind) << s.Name;
  }

  auto blanks = Make("   ", {});
  blanks->SetPos(3);
  // With nothing but blanks before it, the backward skip stops at 1 and never reaches 0.
  blanks->SkipBlanks(false);
  EXPECT_EQ(blanks->GetPos(), 1);
  EXPECT_EQ(blanks->GetTokenStart(), 0);
  EXPECT_EQ(blanks->GetTokenKind(), TTokenKind::None);
  blanks->SkipBlanks(true);
  EXPECT_EQ(blanks->GetTokenKind(), TTokenKind::EndOfText);
  EXPECT_EQ(blanks->GetChar(), '\0');
  // A new text puts the scan back at 1, although the old one had been read to its end.
  blanks->SetText("xy");
  EXPECT_EQ(blanks->GetChar(), 'x');
  EXPECT_EQ(blanks->GetPos(), 1);
  EXPECT_EQ(blanks->NextToken(), "xy");
}

// The body is what lies between the outer "begin" and its "end", with blanks trimmed on both
// sides. In the first row "begin" and two blanks fill bytes 1 to 7, so the body runs from 8 to 14.
// An empty body gives an end below its start: in "BEGIN end" the forward skip stops at 7 and the
// backward one at 5.
TEST(TextParser, GetBlockBody) {
  TOptions options;
  options.Blocks = true;
  struct TBody {
    const char* Text;
    const char* Body;
    int Start, End;
  };
  const TBody cases[] = {
      {"begin  x := 1;\r\n end", "x := 1;", 8, 14},
      {"BEGIN end", "", 7, 5},
      {"begin begin a end; end", "begin a end;", 7, 18},
  };
  for (const TBody& c : cases) {
    auto parser = Make(c.Text, options);
    parser->NextToken();
    ASSERT_EQ(parser->GetTokenKind(), TTokenKind::BeginBlock) << c.Text;
    // Asking for the body must not disturb the scan, so position, token start and kind are
    // compared afterwards.
    const int pos = parser->GetPos();
    int start = -1;
    int end = -1;
    EXPECT_EQ(parser->GetBlockBody(start, end), c.Body) << c.Text;
    EXPECT_EQ(start, c.Start) << c.Text;
    EXPECT_EQ(end, c.End) << c.Text;
    EXPECT_EQ(parser->GetPos(), pos);
    EXPECT_EQ(parser->GetTokenStart(), 1);
    EXPECT_EQ(parser->GetTokenKind(), TTokenKind::BeginBlock);
  }
  // A try block is not a begin block, so the result is empty and the start is set to 0, not left
  // at -1.
  auto other = Make("try a end", options);
  other->NextToken();
  int start = -1;
  int end = -1;
  EXPECT_EQ(other->GetBlockBody(start, end), "");
  EXPECT_EQ(start, 0);
}

TEST(TextParser, MatchWords) {
  struct TMatch {
    std::vector<std::string> Words;
    bool Consume;
    bool Result;
    const char* NextAfter;
  };
  // Words match without regard to case. The scan moves on only when all of them match and Consume
  // is set; the fourth row runs out of text at "y" and still leaves "ORDER" as the next token. An
  // empty list matches and consumes nothing.
  const TMatch cases[] = {
      {{"order", "BY"}, false, true, "ORDER"},
      {{"order", "BY"}, true, true, "x"},
      {{"order", "x"}, true, false, "ORDER"},
      {{"order", "by", "x", "y"}, true, false, "ORDER"},
      {{}, true, true, "ORDER"},
  };
  for (const TMatch& c : cases) {
    auto parser = Make("ORDER by x", {});
    EXPECT_EQ(parser->MatchWords(c.Words, c.Consume), c.Result) << c.Words.size();
    EXPECT_EQ(parser->NextToken(), c.NextAfter) << c.Words.size();
  }
  // A failed match leaves the current token as it was.
  auto parser = Make("a b", {});
  parser->NextToken();
  EXPECT_FALSE(parser->MatchWords({"b", "c"}, true));
  EXPECT_EQ(parser->GetToken(), "a");
  EXPECT_EQ(parser->GetTokenKind(), TTokenKind::Word);
}

TEST(TextParser, ReplaceTokensRewritesInPlace) {
  auto parser = Make("a + bb*c 'a'", {});
  int calls = 0;
  std::vector<TTokenKind> kinds;
  // The callback edits the token in place and receives the pointer passed as first argument
  // unchanged. Quotes belong to the token, hence the test for "'a'".
  parser->ReplaceTokens(&calls, [&kinds](std::string& token, TTokenKind kind, void* arg) {
    ++*static_cast<int*>(arg);
    kinds.push_back(kind);
    if (token == "a") token = "alpha";
    if (token == "bb") token = "b";
    if (token == "'a'") token = "''";
  });
  EXPECT_EQ(parser->GetText(), "alpha + b*c ''");
  // One call for each of the six original tokens: the end of text is not offered, and an inserted
  // text such as "alpha" is not scanned again.
  EXPECT_EQ(calls, 6);
  EXPECT_EQ(kinds.back(), TTokenKind::SingleQuoted);
  EXPECT_EQ(parser->GetTokenKind(), TTokenKind::EndOfText);
  // One past the rewritten text: 12 bytes, plus 4 for "alpha", less 1 each for "b" and the emptied
  // string, make 14.
  EXPECT_EQ(parser->GetPos(), 15);
  parser->SetPos(1);
  EXPECT_EQ(parser->NextToken(4), "*");

  // With a word prefix only the prefixed words are offered.
  TOptions options;
  options.WordPrefix = '$';
  auto macros = Make("$x+$yy-y", options);
  macros->ReplaceTokens(nullptr, [](std::string& token, TTokenKind, void*) {
    // Anything other than "$x" becomes "(1+2)", so the surviving "+" and "-y" show that tokens
    // without the prefix were not offered.
    token = token == "$x" ? "10" : "(1+2)";
  });
  EXPECT_EQ(macros->GetText(), "10+(1+2)-y");

  // No callback: nothing happens.
  auto untouched = Make("a", {});
  untouched->ReplaceTokens(nullptr, nullptr);
  // Still the kind of a parser that has read nothing, so the text was not scanned either.
  EXPECT_EQ(untouched->GetTokenKind(), TTokenKind::None);
}

TEST(TextParser, DelimitersCanBeReplaced) {
  auto parser = Make("T@F", {});
  EXPECT_EQ(parser->GetDelimiters().count(), 21u);
  // This is a copy; changing it has no effect until it is handed back through SetDelimiters.
  zeb::TCharSet delimiters = parser->GetDelimiters();
  delimiters.set('@');
  parser->SetDelimiters(delimiters);
  EXPECT_EQ(parser->NextToken(), "T");
  EXPECT_EQ(parser->NextToken(), "@");
  EXPECT_EQ(parser->GetTokenKind(), TTokenKind::Delimiter);

  // The flags come in the order parentheses, brackets, blocks, skip comments, and a parser starts
  // without a word prefix.
  auto created = zeb::MirokTextParser::CreateTextParser("x", false, true, true, false);
  EXPECT_FALSE(created->GetParenthesesAsToken());
  EXPECT_TRUE(created->GetBracketsAsToken());
  EXPECT_TRUE(created->GetBlocks());
  EXPECT_FALSE(created->GetSkipComments());
  EXPECT_EQ(created->GetWordPrefix(), '\0');
}

}  // namespace
