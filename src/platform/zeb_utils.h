#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/text_parser.h"

namespace zeb::ZEBUtils {

// Splits an expression text at the delimiters that lie outside single-quoted strings
// ('' inside stays part of the string), "[...]" and "(...)" groups. Every part is
// trimmed; n delimiters give n + 1 parts, empty ones included; an empty text gives none.
std::vector<std::string> SplitToArray(std::string_view text, char delimiter);
std::vector<std::string> SplitToArray(std::string_view text, const TCharSet& delimiters);

// Length of the content between a pair, with `pos` (1-based) on the opening character
// (forward) or the closing one (backward). QuoteSpan pairs single quotes, a doubled
// quote counting as two characters of the content. ParenSpan and BracketSpan pair
// "(" ")" and "[" "]" with nesting and skip single-quoted strings. An unterminated pair
// runs to the end (or the start) of the text. -1 when `pos` is outside the text or not
// on the expected character.
int QuoteSpan(std::string_view text, int pos, bool forward);
int ParenSpan(std::string_view text, int pos, bool forward);
int BracketSpan(std::string_view text, int pos, bool forward);

}  // namespace zeb::ZEBUtils
