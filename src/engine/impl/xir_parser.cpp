// The expression language's lexer and parser, the tree's interface faces, and printing.

#include <cstring>

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/impl/xir_ast.h"

namespace zeb::xir {

// Does not return: the message goes out with the position appended, while a position of 0 or less
// means none is known and throws the bare message. Lexer and parser positions are 1-based, so 0 is
// free for that use.
void RaiseAt(const std::string& message, int position) {
  if (position <= 0) throw EXIRError(message, 0, 0);
  throw EXIRError(base::Format("%s（位置 %d）", {message, position}), 0, position);
}

// ---- operators
// -------------------------------------------------------------------------------------

const TOperator& OperatorOf(TOp op) {
  // Indexed directly by the enum value, so the rows must stay in the order in which TOp declares
  // its values; a row out of place would give an operator another's spelling and priority. The
  // third column is the binding strength, higher binding tighter. The table is static because tree
  // nodes keep pointers into it.
  static const TOperator kOperators[] = {
      {TOp::Or, "or", 1, 0},        {TOp::And, "and", 2, 0},
      {TOp::Not, "not", 3, 0},      {TOp::Eq, "=", 4, kBoolean},
      {TOp::Ne, "<>", 4, kBoolean}, {TOp::Lt, "<", 4, kBoolean},
      {TOp::Gt, ">", 4, kBoolean},  {TOp::Le, "<=", 4, kBoolean},
      {TOp::Ge, ">=", 4, kBoolean}, {TOp::In, "in", 4, kBoolean},
      {TOp::Is, "is", 4, kBoolean}, {TOp::IsNot, "is not", 4, kBoolean},
      {TOp::Add, "+", 5, 0},        {TOp::Sub, "-", 5, 0},
      {TOp::Mul, "*", 6, 0},        {TOp::Div, "/", 6, kFloat},
      {TOp::IntDiv, "div", 6, 0},   {TOp::Mod, "mod", 6, 0},
      {TOp::Pow, "^", 7, kFloat},   {TOp::Neg, "-", 8, 0},
      {TOp::Plus, "+", 8, 0}};
  return kOperators[static_cast<int>(op)];
}

// ---- faces
// -------------------------------------------------------------------------------------------

namespace {

// Joins a public node interface to the TAst storage in one object. Face() is the bridge from the
// stored tree to the interface, and Parent() and Child() go through it, so callers see interface
// pointers while the tree links TAst nodes.
template <class I>
class TFace : public I, public TAst {
 public:
  IXIRNode& Face() override { return *this; }
  int Kind() const override { return FKind; }
  const std::string& Text() const override { return FText; }
  int DataType() const override { return FType; }
  IXIRNode* Parent() const override { return FParent ? &FParent->Face() : nullptr; }
  int Position() const override { return FPos; }
  int ChildCount() const override { return static_cast<int>(FKids.size()); }
  IXIRNode* Child(int index) const override {
    // An index outside the range gives null rather than an error, and the Left, Right, Operand and
    // Arg accessors inherit that through Child().
    return index >= 0 && index < ChildCount() ? &FKids[index]->Face() : nullptr;
  }
  std::string Print(const TXIRPrintCallback& callback) override {
    return PrintAst(*this, callback);
  }
};

class TConstNode : public TFace<IXIRConstantNode> {
 public:
  std::string ValueText() const override {
    if (FValue.State != TState::Ok) return {};
    return TextOf(FValue);
  }
  std::int64_t IntegerValue() const override {
    // ConvertTo changes its argument in place, so the conversion runs on a copy and the node keeps
    // its own type. Null and a failed conversion both come back as 0; IsNull() tells a null apart
    // from a real zero.
    TValue v = FValue;
    ConvertTo(v, kInt64);
    return v.State == TState::Ok ? v.I : 0;
  }
  bool IsNull() const override { return FValue.State != TState::Ok; }
  std::shared_ptr<IXIRListData> ListValue() const override {
    if (ClassOf(FValue.Type) != TClass::List) return nullptr;
    return std::make_shared<TXIRListValue>(FValue.Type, FValue);
  }
  std::shared_ptr<IXIRData> Value() const override {
    // The result is null when CreateBuiltinData yields no holder for this type, so callers have to
    // test it.
    auto data = CreateBuiltinData(FValue.Type);
    if (data) ToData(FValue, *data);
    return data;
  }
};

class TIdentNode : public TFace<IXIRIdentifierNode> {
 public:
  IXIRIdentifierNode* IdentifierFace() override { return this; }
  const std::string& Name() const override { return FText; }
  int Code() const override { return FCode; }
  void SetCode(int code) override { FCode = code; }
  void SetDataType(int type) override { FType = type; }
  void* UserData() const override { return FUserData; }
  void SetUserData(void* data) override { FUserData = data; }
};

// Operator() dereferences FOperator, so whoever creates the node must set it at once, as the
// parser's Unary() does. The binary face has the same precondition, met in ParseExpr().
class TUnaryFace : public TFace<IXIRUnaryOperatorNode> {
 public:
  const IXIROperator& Operator() const override { return *FOperator; }
  IXIRNode* Operand() const override { return Child(0); }
};

class TBinaryFace : public TFace<IXIRBinaryOperatorNode> {
 public:
  const IXIROperator& Operator() const override { return *FOperator; }
  IXIRNode* Left() const override { return Child(0); }
  IXIRNode* Right() const override { return Child(1); }
};

class TFunctionFace : public TFace<IXIRFunctionNode> {
 public:
  std::shared_ptr<IXIRFunction> Function() const override { return FFunction; }
  int ArgCount() const override { return ChildCount(); }
  IXIRNode* Arg(int index) const override { return Child(index); }
};

class TPlainFace : public TFace<IXIRNode> {};

// The kind passed here must fit T: PrintAst switches on FKind and reaches for the kids that kind
// implies, one for a prefix or parenthesis node and two for a binary node.
template <class T>
std::unique_ptr<TAst> New(int kind) {
  auto node = std::make_unique<T>();
  node->FKind = kind;
  return node;
}

}  // namespace

std::unique_ptr<TAst> NewConstNode() {
  return New<TConstNode>(kXIRConstantNode);
}
std::unique_ptr<TAst> NewIdentNode() {
  return New<TIdentNode>(kXIRIdentifierNode);
}
std::unique_ptr<TAst> NewUnaryNode() {
  return New<TUnaryFace>(kXIRPrefixNode);
}
std::unique_ptr<TAst> NewBinaryNode() {
  return New<TBinaryFace>(kXIRBinaryNode);
}
std::unique_ptr<TAst> NewFunctionNode() {
  return New<TFunctionFace>(kXIRFunctionNode);
}
std::unique_ptr<TAst> NewListNode() {
  return New<TPlainFace>(kXIRListNode);
}
std::unique_ptr<TAst> NewParenNode() {
  return New<TPlainFace>(kXIRParenNode);
}

// ---- printing
// ----------------------------------------------------------------------------------------

std::string PrintAst(TAst& node, const TXIRPrintCallback& callback) {
  // Prints the kids in order, separated by ", ", between the two marks; with no kids just the
  // marks remain, as in "f()".
  auto joined = [&](const char* open, const char* close) {
    std::string text = open;
    for (std::size_t i = 0; i < node.FKids.size(); ++i) {
      if (i) text += ", ";
      text += PrintAst(*node.FKids[i], callback);
    }
    return text + close;
  };
  switch (node.FKind) {
    case kXIRConstantNode: {
      std::string text = node.FText;
      // The callback runs for constants and identifiers alone. It is handed the local text that is
      // returned afterwards, so a callback that takes it by reference can replace what is printed
      // without touching the node.
      if (callback) callback(node.Face(), text);
      return text;
    }
    case kXIRIdentifierNode: {
      std::string text = node.FDelimited
                             ? std::string(1, node.FOpen) + node.FText + std::string(1, node.FClose)
                             : node.FText;
      if (callback) callback(node.Face(), text);
      return text;
    }
    case kXIRPrefixNode: {
      std::string operand = PrintAst(*node.Kid(0), callback);
      // A word operator needs a blank before its operand ("not a"), while a sign is set tight
      // ("-a"). Two signs in a row print as "--a", which still lexes as two operators, since "-"
      // is a one-character token.
      bool word = !node.FText.empty() && std::isalpha(static_cast<unsigned char>(node.FText[0]));
      return word ? node.FText + " " + operand : node.FText + operand;
    }
    case kXIRBinaryNode:
      // No parentheses are added for priority. Those in the source are kept as nodes of their own,
      // so "(a + b) * c" prints with them; a tree built or rearranged by hand needs its own
      // parenthesis nodes to print with the same meaning.
      return PrintAst(*node.Kid(0), callback) + " " + node.FText + " " +
             PrintAst(*node.Kid(1), callback);
    case kXIRFunctionNode:
      return node.FText + joined("(", ")");
    case kXIRListNode:
      return joined("[", "]");
    case kXIRParenNode:
      return "(" + PrintAst(*node.Kid(0), callback) + ")";
    default:
      return node.FText;
  }
}

// ---- lexer
// ---------------------------------------------------------------------------------------------

namespace {

enum class TTk : std::uint8_t {
  End,
  Name,
  Int,
  Float,
  Str,
  Date,
  Op,
  LParen,
  RParen,
  LBracket,
  RBracket,
  Comma
};

// A default token is the End token. Delimited, Open and Close are set for names read between a
// bracket pair, and Text then holds the name without its brackets.
struct TTok {
  TTk Kind = TTk::End;
  std::string Text;  // names and operators as written; literal contents
  int Pos = 0;       // 1-based
  int Len = 0;
  bool Delimited = false;
  char Open = 0, Close = 0;
};

// Bytes from 0x80 up count as word characters, so a name in UTF-8 stays in one piece. Taking
// unsigned char also keeps the ctype calls within their defined range.
bool IsXirWordChar(unsigned char c) {
  return std::isalnum(c) || c == '_' || c >= 0x80;
}
bool IsWordStart(unsigned char c) {
  return std::isalpha(c) || c == '_' || c >= 0x80;
}
bool IsPrefixChar(char c) {
  // strchr also finds the terminating zero of its string, so without the second test a zero byte
  // would pass as a prefix character.
  return std::strchr("@#&?:", c) != nullptr && c != 0;
}

// Holds the literal words as well as the operators. ReadName consults it so that a bracket after
// one of these words is not swallowed into a name.
const char* const kKeywords[] = {"and",       "or",         "not",         "in",
                                 "is",        "div",        "mod",         "true",
                                 "false",     "null",       "nullinteger", "nullint64",
                                 "nullfloat", "nullstring", "nullboolean", "nulldatetime"};

class TLexer {
 public:
  TLexer(std::string_view text, const TBrackets& brackets) : FText(text), FBrackets(brackets) {}

  // A 0-based offset just past the last token read, unlike the 1-based Pos inside tokens.
  int Pos() const { return static_cast<int>(FPos); }
  std::string_view Source() const { return FText; }

  TTok Next() {
    SkipBlanks();
    TTok tok;
    // Set before the end test, so the End token also has a position, one past the text; "1 + "
    // reports its missing operand at 5.
    tok.Pos = static_cast<int>(FPos) + 1;
    if (FPos >= FText.size()) return tok;
    unsigned char c = FText[FPos];
    std::size_t start = FPos;
    // The text argument is evaluated before the body runs, so by then FPos stands past the token
    // and Len covers the whole source spelling, quotes and brackets included.
    auto finish = [&](TTk kind, std::string text) {
      tok.Kind = kind;
      tok.Text = std::move(text);
      tok.Len = static_cast<int>(FPos - start);
      return tok;
    };
    if (std::isdigit(c) || (c == '.' && FPos + 1 < FText.size() && std::isdigit(Peek(1)))) {
      return ReadNumber(tok);
    }
    if (c == '\'') return finish(TTk::Str, ReadQuoted('\'', true));
    if (c == '"') return finish(TTk::Date, ReadQuoted('"', false));
    // A zero Open2 means no second pair is set. This pair is tried first, so it may redefine "{"
    // with a closing mark of its own.
    if (FBrackets.Open2 && c == static_cast<unsigned char>(FBrackets.Open2)) {
      ++FPos;
      tok.Delimited = true;
      tok.Open = FBrackets.Open2;
      tok.Close = FBrackets.Close2;
      return finish(TTk::Name, ReadDelimited(FBrackets.Close2, tok.Pos));
    }
    if (c == '{') {
      // "{...}" is a delimited name even when no second pair was set.
      ++FPos;
      tok.Delimited = true;
      tok.Open = '{';
      tok.Close = '}';
      return finish(TTk::Name, ReadDelimited('}', tok.Pos));
    }
    // "[" is left out because it can open a list as well as a name, which depends on what stands
    // around it. The lexer emits a plain LBracket for it and leaves the choice to the parser or
    // TokenizeText.
    if (FBrackets.Open1 && FBrackets.Open1 != '[' &&
        c == static_cast<unsigned char>(FBrackets.Open1)) {
      ++FPos;
      tok.Delimited = true;
      tok.Open = FBrackets.Open1;
      tok.Close = FBrackets.Close1;
      return finish(TTk::Name, ReadDelimited(FBrackets.Close1, tok.Pos));
    }
    switch (c) {
      case '(':
        ++FPos;
        return finish(TTk::LParen, "(");
      case ')':
        ++FPos;
        return finish(TTk::RParen, ")");
      case '[':
        ++FPos;
        return finish(TTk::LBracket, "[");
      case ']':
        ++FPos;
        return finish(TTk::RBracket, "]");
      case ',':
        ++FPos;
        return finish(TTk::Comma, ",");
      case '=':
      case '+':
      case '-':
      case '*':
      case '/':
      case '^':
        ++FPos;
        return finish(TTk::Op, std::string(1, static_cast<char>(c)));
      case '<':
        ++FPos;
        if (Peek(0) == '>' || Peek(0) == '=') {
          ++FPos;
          return finish(TTk::Op, std::string(FText.substr(start, 2)));
        }
        return finish(TTk::Op, "<");
      case '>':
        ++FPos;
        if (Peek(0) == '=') {
          ++FPos;
          return finish(TTk::Op, ">=");
        }
        return finish(TTk::Op, ">");
      case '!':
        // "!=" becomes "<>" here, so the parser knows a single spelling and the tree prints "<>".
        // Len stays 2 either way. A lone "!" falls through to the illegal-character error.
        if (Peek(1) == '=') {
          FPos += 2;
          return finish(TTk::Op, "<>");
        }
        break;
      default:
        break;
    }
    if (IsWordStart(c) || IsPrefixChar(static_cast<char>(c)) || c == '~') return ReadName(tok);
    RaiseAt(base::Format("非法字符[%s]", {std::string(FText.substr(FPos, CharLen(c)))}), tok.Pos);
  }

  // The text from here up to close (not included), which is consumed.
  std::string ReadDelimited(char close, int openPos) {
    // Takes the first closing mark with no nesting or escape, so a name between brackets cannot
    // contain its own closing mark. FPos must already be past the opening one.
    std::size_t end = FText.find(close, FPos);
    if (end == std::string_view::npos) {
      RaiseAt(base::Format("缺少[%s]", {std::string(1, close)}), openPos);
    }
    std::string name(FText.substr(FPos, end - FPos));
    FPos = end + 1;
    return name;
  }

  // From just after an opening "[": whether its group holds a comma outside nested groups
  // and quotes (a list), and where the group ends.
  bool GroupHasComma(int openPos) const {
    int depth = 0;
    for (std::size_t i = FPos; i < FText.size(); ++i) {
      char c = FText[i];
      if (c == '\'' || c == '"') {
        std::size_t close = FText.find(c, i + 1);
        // An unclosed quote is no list; the answer is false and any error is left to whoever reads
        // the text next.
        if (close == std::string_view::npos) return false;
        i = close;
      } else if (c == '[' || c == '(') {
        ++depth;
      } else if (c == ']' || c == ')') {
        if (depth == 0) return false;
        --depth;
      } else if (c == ',' && depth == 0) {
        return true;
      }
    }
    (void)openPos;
    return false;
  }

  // Whether only blanks stand between here and c.
  bool NextIs(char c) const {
    std::size_t i = FPos;
    while (i < FText.size() && static_cast<unsigned char>(FText[i]) <= 32) ++i;
    return i < FText.size() && FText[i] == c;
  }

  // The bracket group that starts at FPos ("[" ... "]"), quotes and nesting respected.
  std::string ReadGroup(int tokPos) {
    std::size_t start = FPos;
    int depth = 0;
    for (; FPos < FText.size(); ++FPos) {
      char c = FText[FPos];
      // Brackets inside quotes must not count. A doubled quote needs no special case: 'it''s' is
      // skipped as two quoted runs standing side by side.
      if (c == '\'' || c == '"') {
        std::size_t close = FText.find(c, FPos + 1);
        if (close == std::string_view::npos) RaiseAt("字符串没有结束", static_cast<int>(FPos) + 1);
        FPos = close;
      } else if (c == '[') {
        ++depth;
      } else if (c == ']') {
        // The opening "[" was counted on the first pass of the loop, so depth returns to 0 exactly
        // at its partner, and that closing bracket is part of the result.
        if (--depth == 0) {
          ++FPos;
          return std::string(FText.substr(start, FPos - start));
        }
      }
    }
    RaiseAt("缺少[]]", tokPos);
  }

 private:
  unsigned char Peek(std::size_t ahead) const {
    return FPos + ahead < FText.size() ? FText[FPos + ahead] : 0;
  }
  static std::size_t CharLen(unsigned char c) {
    // Byte length of a UTF-8 character judged by its lead byte; a continuation byte counts as one.
    return c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  }
  void SkipBlanks() {
    while (FPos < FText.size() && static_cast<unsigned char>(FText[FPos]) <= 32) ++FPos;
  }

  TTok ReadNumber(TTok& tok) {
    std::size_t start = FPos;
    bool isFloat = false;
    while (std::isdigit(Peek(0))) ++FPos;
    // A point belongs to the number only when a digit follows. For ".5" the loop above reads
    // nothing and the fraction starts here.
    if (Peek(0) == '.' && std::isdigit(Peek(1))) {
      isFloat = true;
      ++FPos;
      while (std::isdigit(Peek(0))) ++FPos;
    }
    if ((Peek(0) == 'e' || Peek(0) == 'E') &&
        (std::isdigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && std::isdigit(Peek(2))))) {
      isFloat = true;
      // Skips the "e" together with the sign or first digit that the condition has just checked;
      // the loop takes whatever digits remain.
      FPos += 2;
      while (std::isdigit(Peek(0))) ++FPos;
    }
    // Digits run straight into letters, as in "12abc" or "1e", are one bad number rather than a
    // number and a name. The rest of the run is consumed first so that the message shows all of
    // it.
    if (IsXirWordChar(Peek(0))) {
      while (IsXirWordChar(Peek(0))) ++FPos;
      RaiseAt(base::Format("非法的数字[%s]", {std::string(FText.substr(start, FPos - start))}),
              tok.Pos);
    }
    tok.Kind = isFloat ? TTk::Float : TTk::Int;
    tok.Text = std::string(FText.substr(start, FPos - start));
    tok.Len = static_cast<int>(FPos - start);
    return tok;
  }

  std::string ReadQuoted(char quote, bool doubling) {
    int pos = static_cast<int>(FPos) + 1;
    ++FPos;
    std::string text;
    for (;;) {
      if (FPos >= FText.size()) RaiseAt("字符串没有结束", pos);
      char c = FText[FPos++];
      if (c == quote) {
        // In strings a doubled quote stands for one quote, so 'it''s' yields it's. Date literals
        // pass doubling as false and end at the first closing quote.
        if (doubling && Peek(0) == static_cast<unsigned char>(quote)) {
          text += quote;
          ++FPos;
          continue;
        }
        return text;
      }
      text += c;
    }
  }

  TTok ReadName(TTok& tok) {
    std::size_t start = FPos;
    if (IsPrefixChar(FText[FPos])) ++FPos;
    for (;;) {
      if (Peek(0) == '~') ++FPos;
      while (IsXirWordChar(Peek(0))) ++FPos;
      // A dot continues the name only if another part can start after it, and "~" may lead each
      // part, as in "T.~F". Otherwise the dot is left for the next token.
      if (Peek(0) == '.' && (IsWordStart(Peek(1)) || Peek(1) == '~')) {
        ++FPos;
        continue;
      }
      break;
    }
    std::string word(FText.substr(start, FPos - start));
    // A prefix character or "~" needs a name after it; "@" is the one that may stand alone.
    bool bare = word.size() == 1 && (IsPrefixChar(word[0]) || word[0] == '~');
    if (bare && word != "@") RaiseAt(base::Format("非法字符[%s]", {word}), tok.Pos);
    if (word.back() == '~') RaiseAt(base::Format("非法的名称[%s]", {word}), tok.Pos);
    // A bracket right after the name belongs to it (T.F[cond], ExtProps[code]), and so does
    // an aggregate named behind the bracket (T.F[cond].Sum).
    if (Peek(0) == '[' && !IsKeyword(word)) {
      word += ReadGroup(tok.Pos);
      if (Peek(0) == '.' && IsWordStart(Peek(1))) {
        const std::size_t from = FPos++;
        while (IsXirWordChar(Peek(0))) ++FPos;
        word += FText.substr(from, FPos - from);
      }
    }
    tok.Kind = TTk::Name;
    tok.Text = std::move(word);
    tok.Len = static_cast<int>(FPos - start);
    return tok;
  }

  std::string_view FText;
  TBrackets FBrackets;
  std::size_t FPos = 0;
};

// Delimited names never match, which is how "{and}" can name a field although "and" is an
// operator.
bool IsWord(const TTok& tok, const char* word) {
  return tok.Kind == TTk::Name && !tok.Delimited && base::SameText(tok.Text, word);
}

// ---- parser ----

class TParser {
 public:
  TParser(std::string_view text, const TBrackets& brackets)
      : FLexer(text, brackets), FBrackets(brackets) {
    // Loads the first token, so the parse methods can rely on FCur being set. A lexical error in
    // that token is therefore thrown from the constructor.
    Advance();
  }

  std::unique_ptr<TAst> ParseAll() {
    // Blank text ends up here too. Position 0 makes RaiseAt leave the position out of the message.
    if (FCur.Kind == TTk::End) RaiseAt("表达式为空", 0);
    auto root = ParseExpr(0);
    // ParseExpr stops at the first token it cannot use, so leftovers have to be rejected here: "a
    // b" reports b.
    if (FCur.Kind != TTk::End) Unexpected();
    return root;
  }

 private:
  static constexpr int kMaxDepth = 200;

  // Keeps one token of lookahead. Once it returns, the lexer stands right after FCur, and the
  // bracket decisions rely on that when they call GroupHasComma, NextIs or ReadDelimited.
  void Advance() {
    FPrev = std::move(FCur);
    FCur = FLexer.Next();
  }

  [[noreturn]] void Unexpected() {
    if (FCur.Kind == TTk::End) RaiseAt("表达式不完整", FCur.Pos);
    RaiseAt(base::Format("意外的[%s]", {FCur.Kind == TTk::Str ? "'" + FCur.Text + "'" : FCur.Text}),
            FCur.Pos);
  }

  void Expect(TTk kind, const char* text) {
    if (FCur.Kind != kind) RaiseAt(base::Format("缺少[%s]", {text}), FCur.Pos);
    Advance();
  }

  // The binary operator the current token stands for.
  bool BinaryOp(TOp& op) const {
    if (FCur.Kind == TTk::Op) {
      static const std::pair<const char*, TOp> kOps[] = {
          {"=", TOp::Eq},  {"<>", TOp::Ne}, {"<", TOp::Lt},  {">", TOp::Gt},
          {"<=", TOp::Le}, {">=", TOp::Ge}, {"+", TOp::Add}, {"-", TOp::Sub},
          {"*", TOp::Mul}, {"/", TOp::Div}, {"^", TOp::Pow}};
      for (auto& [text, value] : kOps) {
        if (FCur.Text == text) {
          op = value;
          return true;
        }
      }
      return false;
    }
    static const std::pair<const char*, TOp> kWords[] = {{"or", TOp::Or},      {"and", TOp::And},
                                                         {"in", TOp::In},      {"is", TOp::Is},
                                                         {"div", TOp::IntDiv}, {"mod", TOp::Mod}};
    for (auto& [text, value] : kWords) {
      if (IsWord(FCur, text)) {
        op = value;
        return true;
      }
    }
    return false;
  }

  // Priority climbing: reads an operand, then folds in operators of at least minPriority. For "a +
  // b * c" the right side of "+" is read with minimum 6, so it takes "b * c" whole.
  std::unique_ptr<TAst> ParseExpr(int minPriority) {
    // Bounds the recursion. A parenthesis costs one level and a sign two, one here and one in
    // ParseUnary, so 199 nested parentheses pass and the next one fails. FDepth is not restored on
    // a throw, so a parser that has thrown must be dropped.
    if (++FDepth > kMaxDepth) RaiseAt("表达式嵌套过深", FCur.Pos);
    auto left = ParseUnary();
    TOp op;
    while (BinaryOp(op)) {
      int priority = OperatorOf(op).Priority();
      // The operator stays in FCur for an outer ParseExpr call with a lower minimum to pick up.
      if (priority < minPriority) break;
      TTok opTok = FCur;
      Advance();
      std::string text = opTok.Text;
      // "is not" arrives as two words. Joining them here stops the "not" from being read as a
      // prefix of the right operand; both share a priority, so the test above still holds.
      if (op == TOp::Is && IsWord(FCur, "not")) {
        op = TOp::IsNot;
        text += " " + FCur.Text;
        Advance();
      }
      std::unique_ptr<TAst> right;
      if (op == TOp::In) {
        right = ParseInList();
      } else {
        // Raising the minimum by one makes operators group to the left: "a - b - c" is (a - b) -
        // c. "^" keeps its own priority and groups to the right, so 2 ^ 3 ^ 2 is 2 ^ 9.
        right = ParseExpr(op == TOp::Pow ? priority : priority + 1);
      }
      auto node = NewBinaryNode();
      node->FOperator = &OperatorOf(op);
      node->FText = text;
      node->FPos = opTok.Pos;
      node->Add(std::move(left));
      node->Add(std::move(right));
      left = std::move(node);
    }
    --FDepth;
    return left;
  }

  std::unique_ptr<TAst> ParseInList() {
    if (FCur.Kind == TTk::LBracket) {
      int pos = FCur.Pos;
      Advance();
      return ParseListBody(pos, TTk::RBracket, "]");
    }
    // Without a comma the parentheses are an ordinary expression: "x in (1, 2)" has a list on its
    // right, "x in (y)" a parenthesis node. The check must come before Advance, while the lexer is
    // still just past "(".
    if (FCur.Kind == TTk::LParen && FLexer.GroupHasComma(FCur.Pos)) {
      int pos = FCur.Pos;
      Advance();
      return ParseListBody(pos, TTk::RParen, ")");
    }
    // Starting at the priority of "+" leaves comparisons and "and" outside, so "x in y and z" is
    // (x in y) and z.
    return ParseExpr(OperatorOf(TOp::Add).Priority());
  }

  std::unique_ptr<TAst> ParseUnary() {
    if (IsWord(FCur, "not")) {
      TTok tok = FCur;
      Advance();
      // "not" ranks below the comparisons and above "and": "not a = b" negates the comparison,
      // while "not a and b" negates a alone.
      return Unary(TOp::Not, tok, ParseExpr(OperatorOf(TOp::Not).Priority()));
    }
    if (FCur.Kind == TTk::Op && (FCur.Text == "-" || FCur.Text == "+")) {
      TTok tok = FCur;
      Advance();
      if (++FDepth > kMaxDepth) RaiseAt("表达式嵌套过深", FCur.Pos);
      // A sign binds tighter than any binary operator, "^" included, so "-2 ^ 2" is (-2) ^ 2.
      auto operand = ParseExpr(OperatorOf(TOp::Neg).Priority());
      --FDepth;
      return Unary(tok.Text == "-" ? TOp::Neg : TOp::Plus, tok, std::move(operand));
    }
    return ParsePrimary();
  }

  std::unique_ptr<TAst> Unary(TOp op, const TTok& tok, std::unique_ptr<TAst> operand) {
    auto node = NewUnaryNode();
    node->FOperator = &OperatorOf(op);
    node->FText = tok.Text;
    node->FPos = tok.Pos;
    node->Add(std::move(operand));
    return node;
  }

  std::unique_ptr<TAst> Constant(const TTok& tok, TValue value) {
    auto node = NewConstNode();
    node->FPos = tok.Pos;
    // Cut from the source instead of taken from tok.Text, so printing reproduces the literal with
    // its quotes and doubled quotes, while FValue holds the decoded content.
    node->FText = std::string(FLexer.Source().substr(tok.Pos - 1, tok.Len));
    node->FType = value.Type;
    node->FValue = std::move(value);
    return node;
  }

  std::unique_ptr<TAst> ParsePrimary() {
    TTok tok = FCur;
    switch (tok.Kind) {
      case TTk::Int: {
        Advance();
        std::int64_t value;
        if (ParseInteger(tok.Text, value)) {
          return Constant(
              tok,
              TValue::Int(value, value >= INT32_MIN && value <= INT32_MAX ? kInteger : kInt64));
        }
        // Digits that ParseInteger does not accept as a 64-bit integer become a float constant
        // instead of an error.
        double number;
        ParseNumber(tok.Text, number);
        return Constant(tok, TValue::Float(number));
      }
      case TTk::Float: {
        Advance();
        double number;
        if (!ParseNumber(tok.Text, number))
          RaiseAt(base::Format("非法的数字[%s]", {tok.Text}), tok.Pos);
        return Constant(tok, TValue::Float(number));
      }
      case TTk::Str:
        Advance();
        return Constant(tok, TValue::Str(tok.Text));
      case TTk::Date: {
        Advance();
        double value;
        if (!ParseDateTime(tok.Text, value)) {
          RaiseAt(base::Format("非法的日期时间[%s]", {tok.Text}), tok.Pos);
        }
        return Constant(tok, TValue::Float(value, kDateTime));
      }
      case TTk::LParen: {
        Advance();
        auto node = NewParenNode();
        node->FPos = tok.Pos;
        node->FText = "()";
        node->Add(ParseExpr(0));
        Expect(TTk::RParen, ")");
        return node;
      }
      // The choice between list and name must be made before Advance: a name is read raw from the
      // source, and lexing past "[" would already break it into tokens.
      case TTk::LBracket: {
        // "[]" is the empty list: a name is never empty.
        bool list = IsWord(FPrev, "in") || FBrackets.Open1 != '[' ||
                    FLexer.GroupHasComma(tok.Pos) || FLexer.NextIs(']');
        if (list) {
          Advance();
          return ParseListBody(tok.Pos, TTk::RBracket, "]");
        }
        // A delimited name: the lexer stands right after "[".
        auto node = NewIdentNode();
        node->FPos = tok.Pos;
        node->FDelimited = true;
        node->FOpen = FBrackets.Open1;
        node->FClose = FBrackets.Close1;
        node->FText = FLexer.ReadDelimited(FBrackets.Close1, tok.Pos);
        // Fetches the next token directly, because ReadDelimited has consumed the name and its
        // closing bracket without going through tokens.
        FCur = FLexer.Next();
        return node;
      }
      case TTk::Name:
        break;
      default:
        Unexpected();
    }
    // Moves on first, so that FCur shows whether "(" follows the name and makes it a call.
    // Delimited names skip the whole block below, so they are neither keywords nor function names.
    Advance();
    if (!tok.Delimited) {
      static const std::pair<const char*, int> kNulls[] = {{"null", kNull},
                                                           {"nullinteger", kInteger},
                                                           {"nullint64", kInt64},
                                                           {"nullfloat", kFloat},
                                                           {"nullstring", kString},
                                                           {"nullboolean", kBoolean},
                                                           {"nulldatetime", kDateTime}};
      for (auto& [word, type] : kNulls) {
        if (base::SameText(tok.Text, word)) {
          // A typed null still carries its type in the value, so "nullinteger" is a kInteger
          // constant without a value.
          TValue value;
          value.SetNull(type);
          return Constant(tok, value);
        }
      }
      if (base::SameText(tok.Text, "true")) return Constant(tok, TValue::Bool(true));
      if (base::SameText(tok.Text, "false")) return Constant(tok, TValue::Bool(false));
      if (IsKeyword(tok.Text)) {
        FCur = tok;  // report the keyword itself
        Unexpected();
      }
      if (FCur.Kind == TTk::LParen) return ParseCall(tok);
    }
    auto node = NewIdentNode();
    node->FPos = tok.Pos;
    node->FText = tok.Text;
    node->FDelimited = tok.Delimited;
    node->FOpen = tok.Open;
    node->FClose = tok.Close;
    return node;
  }

  // Entered with FCur on "(". Fills in the name and arguments but not FFunction. "f()" is allowed;
  // "f(a,)" fails because an expression must follow each comma.
  std::unique_ptr<TAst> ParseCall(const TTok& name) {
    auto node = NewFunctionNode();
    node->FPos = name.Pos;
    node->FText = name.Text;
    Advance();  // "("
    if (FCur.Kind != TTk::RParen) {
      for (;;) {
        node->Add(ParseExpr(0));
        if (FCur.Kind != TTk::Comma) break;
        Advance();
      }
    }
    Expect(TTk::RParen, ")");
    return node;
  }

  // The caller has already consumed the opening mark and passes its position. If all items are
  // constants the list folds into one constant node; otherwise it stays a list node with the items
  // as kids.
  std::unique_ptr<TAst> ParseListBody(int pos, TTk close, const char* closeText) {
    std::vector<std::unique_ptr<TAst>> items;
    if (FCur.Kind != close) {
      for (;;) {
        items.push_back(ParseExpr(0));
        if (FCur.Kind != TTk::Comma) break;
        Advance();
      }
    }
    Expect(close, closeText);
    bool constant = true;
    for (auto& item : items) {
      // Judged by node kind without evaluating anything: "[1, -1]" is not constant, because "-1"
      // is a prefix node.
      if (item->FKind != kXIRConstantNode) constant = false;
    }
    if (!constant) {
      auto node = NewListNode();
      node->FPos = pos;
      node->FText = "[]";
      for (auto& item : items) node->Add(std::move(item));
      return node;
    }
    // The item type is widened item by item through CommonType, where 0 means no common type and
    // raises an error at that item. An empty list keeps kNull.
    int itemType = kNull;
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
      int common = CommonType(itemType, items[i]->FValue.Type);
      if (common == 0) RaiseAt("列表项的类型不一致", items[i]->FPos);
      itemType = common;
      if (i) text += ", ";
      // The text is rebuilt with square brackets and even spacing, so "x in (1,2)" prints as "x in
      // [1, 2]".
      text += items[i]->FText;
    }
    text += "]";
    TValue value;
    value.Type = ListTypeOf(itemType);
    // Marked Ok even without items, so an empty list is a value and not a null.
    value.State = TState::Ok;
    value.List = std::make_shared<TList>();
    for (auto& item : items) {
      TValue v = item->FValue;
      // Converts copies to the common type, so the item nodes keep theirs; with nothing but nulls,
      // or no items, there is no type to convert to.
      if (itemType != kNull) ConvertTo(v, itemType);
      value.List->push_back(std::move(v));
    }
    auto node = NewConstNode();
    node->FPos = pos;
    node->FText = std::move(text);
    node->FType = value.Type;
    node->FValue = std::move(value);
    return node;
  }

  TLexer FLexer;
  TBrackets FBrackets;
  TTok FCur, FPrev;
  int FDepth = 0;
};

}  // namespace

bool IsKeyword(std::string_view word) {
  for (const char* keyword : kKeywords) {
    if (base::SameText(word, keyword)) return true;
  }
  return false;
}

std::unique_ptr<TAst> ParseText(std::string_view text, const TBrackets& brackets) {
  // The lexer keeps a view of the text, so the text must live until parsing ends; nodes copy the
  // strings they need and may outlive it.
  TParser parser(text, brackets);
  return parser.ParseAll();
}

// Splits without checking grammar, so "a b +" gives three tokens, but lexical errors are still
// raised. Bracket groups are settled by the same test as in the parser, with prev standing in for
// its previous token.
std::vector<TXIRToken> TokenizeText(std::string_view text, const TBrackets& brackets) {
  std::vector<TXIRToken> tokens;
  TLexer lexer(text, brackets);
  TTok prev;
  for (;;) {
    TTok tok = lexer.Next();
    if (tok.Kind == TTk::End) break;
    TXIRToken out;
    out.Position = tok.Pos;
    out.Length = tok.Len;
    out.Text = tok.Text;
    out.Delimited = tok.Delimited;
    switch (tok.Kind) {
      case TTk::Name:
        out.Kind = TXIRTokenKind::Name;
        break;
      case TTk::Int:
        out.Kind = TXIRTokenKind::Integer;
        break;
      case TTk::Float:
        out.Kind = TXIRTokenKind::Float;
        break;
      case TTk::Str:
        out.Kind = TXIRTokenKind::String;
        break;
      case TTk::Date:
        out.Kind = TXIRTokenKind::DateTime;
        break;
      case TTk::LBracket: {
        bool list = IsWord(prev, "in") || brackets.Open1 != '[' || lexer.GroupHasComma(tok.Pos) ||
                    lexer.NextIs(']');
        if (list) {
          // The whole group as one token, brackets included.
          int depth = 1;
          // Goes through the lexer rather than scanning characters, so brackets inside quotes or
          // names do not change the depth.
          while (depth > 0) {
            TTok inner = lexer.Next();
            if (inner.Kind == TTk::End) RaiseAt("缺少[]]", tok.Pos);
            if (inner.Kind == TTk::LBracket) ++depth;
            if (inner.Kind == TTk::RBracket) --depth;
            // Updated on each pass and final at the closing bracket: for "[1, 2]" at position 1,
            // that bracket is at 6 with length 1, giving 6 + 1 - 1 = 6.
            out.Length = inner.Pos + inner.Len - tok.Pos;
          }
          out.Kind = TXIRTokenKind::List;
          out.Text = std::string(text.substr(tok.Pos - 1, out.Length));
        } else {
          out.Kind = TXIRTokenKind::Name;
          out.Delimited = true;
          out.Text = lexer.ReadDelimited(brackets.Close1, tok.Pos);
          // Pos() is the 0-based offset past the closing bracket, which equals that bracket's
          // 1-based position. "[ab]" at 1 gives 4 - 1 + 1 = 4.
          out.Length = lexer.Pos() - tok.Pos + 1;
        }
        break;
      }
      default:
        // Parentheses, commas and a stray "]" are reported as operators too.
        out.Kind = TXIRTokenKind::Operator;
        break;
    }
    tokens.push_back(std::move(out));
    prev = std::move(tok);
  }
  return tokens;
}

}  // namespace zeb::xir
