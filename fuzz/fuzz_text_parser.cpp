// The tokenizer and the arithmetic parser on arbitrary text. Neither raises: every text is
// cut into tokens that move forward, and every formula gives a value or an error position.

#include <string>

#include "base/math_parser.h"
#include "fuzz_support.h"
#include "platform/text_parser.h"

// The first byte holds the option bits and the rest is the text, which goes first through the
// tokenizer and then, whole again, through the arithmetic parser.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeb;
  if (size == 0) return 0;
  const std::uint8_t options = data[0];
  const std::string text(fuzz::Bytes(data + 1, size - 1));

  TMirokTextParser parser(text);
  parser.SetParenthesesAsToken(options & 1);
  parser.SetBracketsAsToken(options & 2);
  parser.SetBlocks(options & 4);
  parser.SetSkipComments(options & 8);
  if (options & 16) parser.SetWordPrefix('@');
  int lastPos = parser.GetPos();
  // The bound ends the run even if the tokenizer stood still while returning text. The usual way
  // out is an empty token that did not move the position; an empty token that did move it goes on.
  for (std::size_t i = 0; i <= text.size() + 1; ++i) {
    parser.PeekToken(2);
    const std::string token = parser.NextToken();
    if (parser.GetTokenStart() < 0 || parser.GetTokenEnd() > static_cast<int>(text.size()) + 1)
      fuzz::Fail("token outside the text");
    int bodyStart = 0, bodyEnd = 0;
    parser.GetBlockBody(bodyStart, bodyEnd);
    if (token.empty() && parser.GetPos() == lastPos) break;
    if (parser.GetPos() < lastPos) fuzz::Fail("the tokenizer went backwards");
    lastPos = parser.GetPos();
  }
  parser.MatchWords({"begin", "end"}, options & 32);
  // The replacement is never longer than the token it replaces: "abc" becomes "b".
  parser.ReplaceTokens(nullptr, [](std::string& token, TTokenKind, void*) {
    if (!token.empty() && token[0] == 'a') token = "b";
  });

  base::TMathParser math;
  math.Parse(text);
  // One past the end is allowed, for errors found only when the text runs out.
  if (math.HasError() &&
      (math.ErrorPos() < 0 || math.ErrorPos() > static_cast<int>(text.size()) + 1))
    fuzz::Fail("error position outside the formula");
  return 0;
}
