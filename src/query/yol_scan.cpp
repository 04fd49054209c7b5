/*
 * Turns text into a list of tokens with their spans and cuts pieces out of text by such spans.
 * Tokens adds the end-of-text token itself, so the list is never empty and callers can look one
 * token beyond a word.
 */
#include "query/yol_scan.h"

#include <algorithm>

#include "base/str_utils.h"

namespace query::YOLScan {

std::vector<TToken> Tokens(std::string_view text, bool parentheses, bool brackets) {
  std::vector<TToken> tokens;
  zeb::TMirokTextParser parser{std::string(text)};
  parser.SetParenthesesAsToken(parentheses);
  parser.SetBracketsAsToken(brackets);
  parser.SetSkipComments(true);
  for (;;) {
    parser.NextToken();
    if (parser.GetTokenKind() == zeb::TTokenKind::EndOfText) {
      const int end = static_cast<int>(text.size()) + 1;
      tokens.push_back({zeb::TTokenKind::EndOfText, {}, end, end});
      return tokens;
    }
    tokens.push_back(
        {parser.GetTokenKind(), parser.GetToken(), parser.GetTokenStart(), parser.GetTokenEnd()});
  }
}

bool IsWord(const TToken& token, std::string_view word) {
  return token.Kind == zeb::TTokenKind::Word && base::SameText(token.Text, word);
}

bool IsClosedGroup(const TToken& token) {
  return token.Kind == zeb::TTokenKind::Parentheses && token.Text.ends_with(')');
}

std::string_view Slice(std::string_view text, int from, int to) {
  from = std::clamp(from, 1, static_cast<int>(text.size()) + 1);
  // An end before the start is raised to the start and gives an empty view: Slice("ABC", 3, 1) is
  // empty, Slice("ABC", 2, 3) is B.
  to = std::clamp(to, from, static_cast<int>(text.size()) + 1);
  return text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from));
}

std::string_view Rest(std::string_view text, int from) {
  return Slice(text, from, static_cast<int>(text.size()) + 1);
}

}  // namespace query::YOLScan
