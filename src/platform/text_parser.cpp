/*
 * Cuts a text into tokens in three layers: ReadRawToken finds the next lexical token from FPos,
 * ReadBlockToken may widen it to a whole Begin or Try block, and ReadToken drops tokens the word
 * prefix or comment setting excludes. All layers share FPos, FTokenStart, FTokenEnd and
 * FTokenKind. Positions are 1-based, the token end is inclusive, and FPos stands just past the
 * token after a read. Methods that look ahead or borrow the scan position save these four fields
 * and restore them.
 */
#include "platform/text_parser.h"

#include <algorithm>
#include <utility>

#include "base/str_utils.h"

namespace zeb {

namespace {

TCharSet MakeDefaultDelimiters() {
  TCharSet set;
  for (unsigned char c : std::string_view("\"%'()*+,-/:;<=>[]^{|}")) set.set(c);
  return set;
}

bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

const TCharSet& DefaultDelimiters() {
  static const TCharSet kSet = MakeDefaultDelimiters();
  return kSet;
}

TMirokTextParser::TMirokTextParser(std::string text)
    : FText(std::move(text)), FDelimiters(DefaultDelimiters()) {
  // FSize caches the byte length and bounds every scan loop, so each change of FText must set it
  // again.
  FSize = static_cast<int>(FText.size());
}

void TMirokTextParser::Restore(const TState& state) {
  FPos = state.Pos;
  FTokenStart = state.TokenStart;
  FTokenEnd = state.TokenEnd;
  FTokenKind = state.TokenKind;
}

// Puts all three positions one past the last byte. Later reads find FPos > FSize and end up here
// again, so reading on at the end is harmless.
void TMirokTextParser::SetEndOfText() {
  FTokenKind = TTokenKind::EndOfText;
  FPos = FTokenStart = FTokenEnd = FSize + 1;
}

// Compares the whole token, ignoring letter case. A token must have been read: a start of 0 would
// give an offset before the text.
bool TMirokTextParser::TokenIs(std::string_view word) const {
  if (FTokenEnd - FTokenStart + 1 != static_cast<int>(word.size())) return false;
  return base::SameText(std::string_view(FText).substr(FTokenStart - 1, word.size()), word);
}

// Expects FPos on the opening quote and leaves it just past the closing one, or at FSize + 1 when
// there is none. Only single quotes can be doubled: 'it''s' is one token of 7 bytes, while "a""b"
// gives two tokens.
void TMirokTextParser::SkipQuoted(char quote) {
  ++FPos;
  while (FPos <= FSize) {
    if (At(FPos) != static_cast<unsigned char>(quote)) {
      ++FPos;
    } else if (quote == '\'' && FPos < FSize && At(FPos + 1) == '\'') {
      FPos += 2;  // a doubled quote stands for one quote inside the string
    } else {
      ++FPos;
      return;
    }
  }
}

// Counts only the given pair of brackets. In "(a(b)c)" the depth goes 1, 2, 1, and the last ")"
// meets depth 1 and ends the group. Quoted strings are passed over whole, so a ")" inside one does
// not close the group.
void TMirokTextParser::SkipGroup(char open, char close) {
  int depth = 1;
  ++FPos;
  while (FPos <= FSize) {
    const unsigned char c = At(FPos);
    if (c == '\'' || c == '"') {
      SkipQuoted(static_cast<char>(c));
      // SkipQuoted has already moved past the string; the step at the loop's end would lose a
      // byte.
      continue;
    }
    if (c == static_cast<unsigned char>(open)) {
      ++depth;
    } else if (c == static_cast<unsigned char>(close)) {
      if (depth == 1) {
        ++FPos;
        return;
      }
      --depth;
    }
    ++FPos;
  }
}

// The order of the cases matters: quotes, brackets and the slash are default delimiters too, so
// their own cases must come before the general delimiter test.
void TMirokTextParser::ReadRawToken() {
  if (FPos < 1) FPos = 1;
  while (FPos <= FSize && IsBlank(FPos)) ++FPos;
  if (FPos > FSize) {
    SetEndOfText();
    return;
  }
  FTokenStart = FPos;
  const unsigned char c = At(FPos);
  // Zero at the last byte, so a final "/" is not taken for the start of a comment.
  const unsigned char next = FPos < FSize ? At(FPos + 1) : 0;
  if (c == '"') {
    SkipQuoted('"');
    FTokenKind = TTokenKind::DoubleQuoted;
  } else if (c == '\'') {
    SkipQuoted('\'');
    FTokenKind = TTokenKind::SingleQuoted;
  } else if (IsDigit(c) || c == '.') {
    // Dots are not counted, so "1.2.3" is one Decimal, and so is a lone ".". Letters end the
    // number: "12ab" reads as Integer "12", then Word "ab".
    bool dot = false;
    while (FPos <= FSize && (IsDigit(At(FPos)) || At(FPos) == '.')) {
      dot = dot || At(FPos) == '.';
      ++FPos;
    }
    FTokenKind = dot ? TTokenKind::Decimal : TTokenKind::Integer;
  } else if (c == '(' && FParenthesesAsToken) {
    SkipGroup('(', ')');
    FTokenKind = TTokenKind::Parentheses;
  } else if (c == '[' && FBracketsAsToken) {
    SkipGroup('[', ']');
    FTokenKind = TTokenKind::Brackets;
  } else if (c == '{') {
    SkipGroup('{', '}');
    FTokenKind = TTokenKind::BlockComment;
  } else if (c == '/' && next == '/') {
    // Only a carriage return ends the comment; a bare line feed does not.
    FPos += 2;
    while (FPos <= FSize && At(FPos) != '\r') ++FPos;
    if (FPos <= FSize) {
      ++FPos;
      if (FPos <= FSize && At(FPos) == '\n') ++FPos;
    }
    FTokenKind = TTokenKind::LineComment;
  } else if (c == '/' && next == '*') {
    FPos += 2;
    while (FPos <= FSize && !(At(FPos) == '*' && FPos < FSize && At(FPos + 1) == '/')) ++FPos;
    // Steps over the closing pair; the limit keeps FPos at FSize + 1 when the comment is never
    // closed.
    FPos = std::min(FPos + 2, FSize + 1);
    FTokenKind = TTokenKind::BlockComment;
  } else if (FDelimiters[c]) {
    ++FPos;
    FTokenKind = TTokenKind::Delimiter;
  } else {
    // A bracket group met inside a word belongs to it, blanks included: with the default
    // delimiters "A[x y].B" is one Word when brackets are read as groups.
    while (FPos <= FSize) {
      const unsigned char w = At(FPos);
      if (w == '[' && FBracketsAsToken) {
        SkipGroup('[', ']');
        continue;
      }
      if (w < 33 || FDelimiters[w]) break;
      ++FPos;
    }
    // The end must be set before TokenIs, which works out the token length from it.
    FTokenEnd = FPos - 1;
    FTokenKind = TokenIs("TRUE") || TokenIs("FALSE") ? TTokenKind::Boolean : TTokenKind::Word;
    return;
  }
  FTokenEnd = FPos - 1;
}

// Nested blocks are counted: "Begin Try x End End" takes the depth through 1, 2, 1, 0. Since the
// scan goes by raw tokens, an "End" inside a string, comment or group does not count.
void TMirokTextParser::ReadBlockToken() {
  ReadRawToken();
  if (!FBlocks || FTokenKind == TTokenKind::EndOfText) return;
  const bool isBegin = TokenIs("Begin");
  if (!isBegin && !TokenIs("Try")) return;
  // The inner reads overwrite the token fields, so the block's start and kind are kept aside.
  const int start = FTokenStart;
  int depth = 1;
  while (depth > 0) {
    ReadRawToken();
    if (FTokenKind == TTokenKind::EndOfText) break;
    if (TokenIs("Begin") || TokenIs("Try")) {
      ++depth;
    } else if (TokenIs("End")) {
      --depth;
    }
  }
  // An unmatched block runs to the end of the text.
  FTokenStart = start;
  FTokenEnd = FPos - 1;
  FTokenKind = isBegin ? TTokenKind::BeginBlock : TTokenKind::TryBlock;
}

// The prefix filter wins over comment skipping and makes it needless, as only Word tokens pass.
// With prefix '@', "a + @b" yields "@b" at once. A block read as one token is passed over whole,
// with any prefixed words in it.
void TMirokTextParser::ReadToken() {
  ReadBlockToken();
  if (FWordPrefix != '\0') {
    while (FTokenKind != TTokenKind::EndOfText &&
           !(FTokenKind == TTokenKind::Word && FText[FTokenStart - 1] == FWordPrefix)) {
      ReadBlockToken();
    }
  } else if (FSkipComments) {
    while (FTokenKind == TTokenKind::LineComment || FTokenKind == TTokenKind::BlockComment) {
      ReadBlockToken();
    }
  }
}

std::string TMirokTextParser::NextToken(int count) {
  for (int i = 0; i < count; ++i) ReadToken();
  return GetToken();
}

std::string TMirokTextParser::GetToken(int) const {
  // SetPos within the text leaves the old start and end in place; the kind None alone marks them
  // as stale.
  if (FTokenKind == TTokenKind::None || FTokenKind == TTokenKind::EndOfText) return {};
  if (FTokenStart < 1 || FTokenEnd > FSize || FTokenEnd < FTokenStart) return {};
  return FText.substr(FTokenStart - 1, FTokenEnd - FTokenStart + 1);
}

// Works on raw tokens, so it can return a comment or a bare "Begin" that NextToken would skip or
// widen.
std::string TMirokTextParser::PeekToken(int count) {
  const TState saved = Save();
  for (int i = 0; i < count; ++i) ReadRawToken();
  std::string token = GetToken();
  Restore(saved);
  return token;
}

std::string TMirokTextParser::GetTokenAgain(int) {
  return GetToken();
}

char TMirokTextParser::GetChar() const {
  return FPos >= 1 && FPos <= FSize ? FText[FPos - 1] : '\0';
}

void TMirokTextParser::SkipBlanks(bool forward) {
  if (forward) {
    FPos = std::max(FPos, 1);
    while (FPos <= FSize && IsBlank(FPos)) ++FPos;
    if (FPos > FSize) {
      SetEndOfText();
    } else {
      FTokenKind = TTokenKind::None;
    }
    return;
  }
  // The end-of-text position lies outside the text, so the backward scan starts at the last byte
  // at most. It stops on the last non-blank byte, not after it.
  FPos = std::min(FPos, FSize);
  while (FPos >= 1 && IsBlank(FPos)) --FPos;
  FTokenKind = TTokenKind::None;
  if (FPos <= 0) {
    FPos = 1;
    FTokenStart = FTokenEnd = 0;
  }
}

std::string TMirokTextParser::GetBlockBody(int& bodyStart, int& bodyEnd) {
  bodyStart = bodyEnd = 0;
  if (FTokenKind != TTokenKind::BeginBlock) return {};
  // SkipBlanks moves FPos and resets the token kind, so the block token has to be put back
  // afterwards.
  const TState saved = Save();
  FPos = FTokenStart + 5;  // length of "Begin"
  SkipBlanks(true);
  bodyStart = FPos;
  FPos = saved.TokenEnd - 3;  // the character before "End"
  SkipBlanks(false);
  bodyEnd = FPos;
  Restore(saved);
  // For "Begin End" the forward scan stops at 7 and the backward scan at 5, which means an empty
  // body. Both positions are still handed out.
  if (bodyEnd < bodyStart) return {};
  return FText.substr(bodyStart - 1, bodyEnd - bodyStart + 1);
}

// Each word is compared with one whole token, read with the block, prefix and comment settings
// applied. An empty list matches.
bool TMirokTextParser::MatchWords(const std::vector<std::string>& words, bool consume) {
  // The token kind is restored with the positions so that GetToken stays consistent.
  const TState saved = Save();
  for (const std::string& word : words) {
    ReadToken();
    if (FTokenKind == TTokenKind::EndOfText || !TokenIs(word)) {
      Restore(saved);
      return false;
    }
  }
  if (!consume) Restore(saved);
  return true;
}

void TMirokTextParser::ReplaceTokens(void* arg, const TTokenEvent& onToken) {
  if (!onToken) return;
  // The rewritten text is built beside the original and swapped in at the end, so a
  // long text with many changed tokens is still one pass. During the callback the
  // parser's text and positions are those of the text before this call.
  std::string result;
  int copiedUpTo = 0;  // bytes of the original text already in `result`
  bool changed = false;
  FPos = 1;
  ReadToken();
  while (FTokenKind != TTokenKind::EndOfText) {
    const int length = FTokenEnd - FTokenStart + 1;
    // A view into FText, valid because the text is not exchanged until the loop is over; the
    // callback must not call SetText on this parser.
    const std::string_view original = std::string_view(FText).substr(FTokenStart - 1, length);
    std::string token(original);
    onToken(token, FTokenKind, arg);
    if (token != original) {
      if (!changed) {
        result.reserve(FText.size() + FText.size() / 8);
        changed = true;
      }
      // The 1-based inclusive token end equals the number of bytes up to it. Changing "b" to "xy"
      // in "a+b" appends bytes 0 to 1 ("a+"), then "xy", and sets copiedUpTo to 3.
      result.append(FText, copiedUpTo, FTokenStart - 1 - copiedUpTo);
      result += token;
      copiedUpTo = FTokenEnd;
    }
    ReadToken();
  }
  if (changed) {
    result.append(FText, copiedUpTo, std::string::npos);
    FText = std::move(result);
    FSize = static_cast<int>(FText.size());
    // The positions still belong to the old length, so the end state is set again after FSize.
    SetEndOfText();
  }
}

// Rewinds the scan but keeps the delimiters, Offset and all reading options.
void TMirokTextParser::SetText(std::string text) {
  FText = std::move(text);
  FSize = static_cast<int>(FText.size());
  FTokenKind = TTokenKind::None;
  FPos = 1;
  FTokenStart = FTokenEnd = 0;
}

void TMirokTextParser::SetPos(int pos) {
  // In an empty text position 1 is already past the end.
  if (pos > FSize) {
    SetEndOfText();
  } else if (pos >= 1) {
    FPos = pos;
    FTokenKind = TTokenKind::None;
  } else {
    FPos = 1;
    FTokenStart = FTokenEnd = 0;
    FTokenKind = TTokenKind::None;
  }
}

namespace MirokTextParser {

// Word prefix, delimiters and Offset keep their defaults and can be set on the returned parser.
std::shared_ptr<IMirokTextParser> CreateTextParser(std::string text, bool parenthesesAsToken,
                                                   bool bracketsAsToken, bool blocks,
                                                   bool skipComments) {
  auto parser = std::make_shared<TMirokTextParser>(std::move(text));
  parser->SetParenthesesAsToken(parenthesesAsToken);
  parser->SetBracketsAsToken(bracketsAsToken);
  parser->SetBlocks(blocks);
  parser->SetSkipComments(skipComments);
  return parser;
}

}  // namespace MirokTextParser

}  // namespace zeb
