#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zeb {

// A set of byte values; the tokenizer's delimiters and the splitting routines use it.
using TCharSet = std::bitset<256>;

// Kind of the current token. The numeric values are part of the interface: callers
// compare and store them as numbers.
enum class TTokenKind : std::uint8_t {
  None = 0,  // nothing read yet (new parser, new text, position changed)
  EndOfText = 1,
  LineComment = 2,    // "//" through the next CR (and an LF right after it)
  BlockComment = 3,   // "/* ... */" or "{ ... }"
  BeginBlock = 4,     // "Begin" ... matching "End", only with Blocks
  TryBlock = 5,       // "Try" ... matching "End", only with Blocks
  Parentheses = 6,    // "(" ... matching ")", only with ParenthesesAsToken
  Integer = 7,        // digits only
  Decimal = 8,        // digits and dots, at least one dot
  Boolean = 9,        // the word TRUE or FALSE in any letter case
  SingleQuoted = 10,  // '...' with '' standing for one quote
  DoubleQuoted = 11,  // "..." without escapes
  Brackets = 12,      // "[" ... matching "]", only with BracketsAsToken
  Delimiter = 13,     // one delimiter character
  Word = 14,          // a run of non-blank, non-delimiter characters
};

// Called for each token by ReplaceTokens; a change of `token` is spliced into the text.
using TTokenEvent = std::function<void(std::string& token, TTokenKind kind, void* arg)>;

// The default delimiters: " % ' ( ) * + , - / : ; < = > [ ] ^ { | }
const TCharSet& DefaultDelimiters();

// Cuts an 8-bit (here: UTF-8) text into tokens. Positions are 1-based byte positions;
// bytes above 127 are word characters, so a UTF-8 word stays one token. Nothing raises:
// unterminated strings, groups and comments run to the end of the text.
class IMirokTextParser {
 public:
  virtual ~IMirokTextParser() = default;

  // Reads `count` tokens (blocks, word prefix and comment skipping applied) and returns
  // the text of the last one; with count <= 0 the current token's text.
  virtual std::string NextToken(int count = 1) = 0;
  // The text of the current token; `count` has no effect.
  virtual std::string GetToken(int count = 1) const = 0;
  // Reads `count` raw tokens ahead and returns the last one's text; the scan state is
  // left as it was.
  virtual std::string PeekToken(int count = 1) = 0;
  // The text of the current token; the scan position is left as it was.
  virtual std::string GetTokenAgain(int count = 1) = 0;
  // The byte at the scan position, or '\0' outside the text.
  virtual char GetChar() const = 0;
  virtual void SkipBlanks(bool forward) = 0;
  // For a current Begin...End token: the text between the blanks after "Begin" and
  // before "End". bodyStart/bodyEnd are scan positions (without Offset). Any other
  // current token gives an empty body and 0, 0.
  virtual std::string GetBlockBody(int& bodyStart, int& bodyEnd) = 0;
  // True when the next tokens read the given words (letter case ignored). The scan
  // state is restored unless all matched and `consume` is set.
  virtual bool MatchWords(const std::vector<std::string>& words, bool consume) = 0;
  // Restarts at the first token and lets `onToken` rewrite each token in place.
  virtual void ReplaceTokens(void* arg, const TTokenEvent& onToken) = 0;

  virtual const std::string& GetText() const = 0;
  virtual void SetText(std::string text) = 0;
  virtual int GetOffset() const = 0;
  virtual void SetOffset(int offset) = 0;
  virtual int GetPos() const = 0;
  virtual void SetPos(int pos) = 0;
  // Token positions with Offset added.
  virtual int GetTokenStart() const = 0;
  virtual int GetTokenEnd() const = 0;
  virtual TTokenKind GetTokenKind() const = 0;

  virtual bool GetParenthesesAsToken() const = 0;
  virtual void SetParenthesesAsToken(bool value) = 0;
  virtual bool GetBracketsAsToken() const = 0;
  virtual void SetBracketsAsToken(bool value) = 0;
  virtual bool GetBlocks() const = 0;
  virtual void SetBlocks(bool value) = 0;
  virtual bool GetSkipComments() const = 0;
  virtual void SetSkipComments(bool value) = 0;
  // '\0' switches the prefix filter off.
  virtual char GetWordPrefix() const = 0;
  virtual void SetWordPrefix(char value) = 0;
  virtual const TCharSet& GetDelimiters() const = 0;
  virtual void SetDelimiters(const TCharSet& value) = 0;
};

class TMirokTextParser : public IMirokTextParser {
 public:
  explicit TMirokTextParser(std::string text);

  std::string NextToken(int count = 1) override;
  std::string GetToken(int count = 1) const override;
  std::string PeekToken(int count = 1) override;
  std::string GetTokenAgain(int count = 1) override;
  char GetChar() const override;
  void SkipBlanks(bool forward) override;
  std::string GetBlockBody(int& bodyStart, int& bodyEnd) override;
  bool MatchWords(const std::vector<std::string>& words, bool consume) override;
  void ReplaceTokens(void* arg, const TTokenEvent& onToken) override;

  const std::string& GetText() const override { return FText; }
  void SetText(std::string text) override;
  int GetOffset() const override { return FOffset; }
  void SetOffset(int offset) override { FOffset = offset; }
  int GetPos() const override { return FPos; }
  void SetPos(int pos) override;
  int GetTokenStart() const override { return FTokenStart + FOffset; }
  int GetTokenEnd() const override { return FTokenEnd + FOffset; }
  TTokenKind GetTokenKind() const override { return FTokenKind; }

  bool GetParenthesesAsToken() const override { return FParenthesesAsToken; }
  void SetParenthesesAsToken(bool value) override { FParenthesesAsToken = value; }
  bool GetBracketsAsToken() const override { return FBracketsAsToken; }
  void SetBracketsAsToken(bool value) override { FBracketsAsToken = value; }
  bool GetBlocks() const override { return FBlocks; }
  void SetBlocks(bool value) override { FBlocks = value; }
  bool GetSkipComments() const override { return FSkipComments; }
  void SetSkipComments(bool value) override { FSkipComments = value; }
  char GetWordPrefix() const override { return FWordPrefix; }
  void SetWordPrefix(char value) override { FWordPrefix = value; }
  const TCharSet& GetDelimiters() const override { return FDelimiters; }
  void SetDelimiters(const TCharSet& value) override { FDelimiters = value; }

 private:
  struct TState {
    int Pos;
    int TokenStart;
    int TokenEnd;
    TTokenKind TokenKind;
  };

  unsigned char At(int pos) const { return static_cast<unsigned char>(FText[pos - 1]); }
  bool IsBlank(int pos) const { return At(pos) < 33; }
  TState Save() const { return {FPos, FTokenStart, FTokenEnd, FTokenKind}; }
  void Restore(const TState& state);
  void SetEndOfText();
  bool TokenIs(std::string_view word) const;

  void ReadRawToken();
  void ReadBlockToken();
  void ReadToken();
  void SkipQuoted(char quote);
  void SkipGroup(char open, char close);

  std::string FText;
  int FSize = 0;
  int FOffset = 0;
  int FPos = 1;
  int FTokenStart = 0;
  int FTokenEnd = 0;
  TTokenKind FTokenKind = TTokenKind::None;
  bool FParenthesesAsToken = true;
  bool FBracketsAsToken = true;
  bool FBlocks = false;
  bool FSkipComments = false;
  char FWordPrefix = '\0';
  TCharSet FDelimiters;
};

namespace MirokTextParser {

std::shared_ptr<IMirokTextParser> CreateTextParser(std::string text, bool parenthesesAsToken,
                                                   bool bracketsAsToken, bool blocks,
                                                   bool skipComments);

}  // namespace MirokTextParser

}  // namespace zeb
