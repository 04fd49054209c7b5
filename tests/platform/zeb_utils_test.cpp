/*
 * Checks how delimited text is cut into parts and how the length of a quoted or bracketed stretch
 * is measured. Both tests run a table of inputs through the functions and print the failing input,
 * so a new case needs just one more row.
 */
#include "platform/zeb_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace u = zeb::ZEBUtils;
using TParts = std::vector<std::string>;

TEST(ZEBUtils, SplitToArray) {
  struct TCase {
    const char* Text;
    char Delimiter;
    TParts Expected;
  };
  // Parts are trimmed, and n delimiters outside quotes and groups give n + 1 parts: " a ,, b ,"
  // has three commas, hence four parts, two of them empty. Empty text is the exception and gives
  // no part at all.
  const TCase cases[] = {
      {"a,'b,c',(d,e)", ',', {"a", "'b,c'", "(d,e)"}},
      {"", ',', {}},
      {",", ',', {"", ""}},
      {" a ,, b ,", ',', {"a", "", "b", ""}},
      {"x", ',', {"x"}},
      {"'it''s,ok', [a,[b,c]], f(g(1,2),3)", ',', {"'it''s,ok'", "[a,[b,c]]", "f(g(1,2),3)"}},
      {"(a,')',b),c", ',', {"(a,')',b)", "c"}},
      {"a=1 | b='x|y' | c=(1|2)", '|', {"a=1", "b='x|y'", "c=(1|2)"}},
      {"(a,b", ',', {"(a,b"}},  // unterminated group swallows the rest
      {"'a,b", ',', {"'a,b"}},
      {"a\t,\r\nb", ',', {"a", "b"}},
      {"甲,乙", ',', {"甲", "乙"}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(u::SplitToArray(c.Text, c.Delimiter), c.Expected) << c.Text;
  }

  zeb::TCharSet both;
  both.set(',');
  both.set(';');
  EXPECT_EQ(u::SplitToArray("a;b,c", both), (TParts{"a", "b", "c"}));
}

TEST(ZEBUtils, Spans) {
  struct TCase {
    const char* Text;
    int Pos;
    bool Forward;
    int (*Span)(std::string_view, int, bool);
    int Expected;
  };
  // Positions count from 1, and the result is the number of characters strictly between the two
  // delimiters. In "f(a(b)')'c)d" the outer pair sits at 2 and 11, so the span is 11 - 2 - 1 = 8;
  // neither the nested pair nor the quoted bracket at 8 ends it.
  const TCase cases[] = {
      {"'ab''c' x", 1, true, u::QuoteSpan, 5},
      {"'ab''c' x", 7, false, u::QuoteSpan, 5},
      {"''''", 1, true, u::QuoteSpan, 2},
      {"''''", 4, false, u::QuoteSpan, 2},
      {"x''", 2, true, u::QuoteSpan, 0},
      {"'abc", 1, true, u::QuoteSpan, 3},   // unterminated: to the end
      {"abc'", 4, false, u::QuoteSpan, 3},  // unterminated: to the start
      {"f(a(b)')'c)d", 2, true, u::ParenSpan, 8},
      {"f(a(b)')'c)d", 11, false, u::ParenSpan, 8},
      {"(a", 1, true, u::ParenSpan, 1},
      {"[[a]]", 1, true, u::BracketSpan, 3},
      {"[[a]]", 5, false, u::BracketSpan, 3},
      {"[a']'b]", 1, true, u::BracketSpan, 5},
      {"a(b)", 1, true, u::ParenSpan, -1},  // not on the opening character
      {"(b)", 0, true, u::ParenSpan, -1},
      {"(b)", 4, false, u::ParenSpan, -1},
      {"", 1, true, u::QuoteSpan, -1},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(c.Span(c.Text, c.Pos, c.Forward), c.Expected)
        << c.Text << " at " << c.Pos << (c.Forward ? " forward" : " backward");
  }
}

}  // namespace
