#pragma once

// A statement's text read as the platform tokenizer's tokens with their 1-based spans, and
// cut by those spans. The statement classes read their clauses through these, so every clause
// is found, sliced and raised at the same script positions.

#include <string>
#include <string_view>
#include <vector>

#include "platform/text_parser.h"

namespace query::YOLScan {

// One token: its kind, text and 1-based span as the tokenizer gives them.
struct TToken {
  zeb::TTokenKind Kind = zeb::TTokenKind::None;
  std::string Text;
  int Start = 0;
  int End = 0;
};

// The tokens of text, comments skipped, closed by an end-of-text token at size + 1;
// parentheses and brackets are read as one token each when asked.
std::vector<TToken> Tokens(std::string_view text, bool parentheses, bool brackets);
// The token is the word, in any case.
bool IsWord(const TToken& token, std::string_view word);
// The token is a parenthesised group that its ")" closes.
bool IsClosedGroup(const TToken& token);
// The characters from 1-based position from up to, not including, to; both clamped to text.
std::string_view Slice(std::string_view text, int from, int to);
// The characters from 1-based position from to the end of text.
std::string_view Rest(std::string_view text, int from);

}  // namespace query::YOLScan
