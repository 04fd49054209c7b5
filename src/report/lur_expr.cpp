/*
 * Compiles the text of a report expression into a tree of nodes and evaluates that tree against a
 * scope, which supplies field values, parameters, cells and record loops. TParser is a recursive
 * descent parser with one method per precedence level; Eval then walks the tree it returns. The
 * set methods look at the root of the same tree, so a layout can test the condition, read the
 * ordering keys and take the value of an expanding cell separately. Field handles are resolved on
 * first use and kept in the nodes, so one compiled expression must be used with scopes that give
 * the same handles. The free functions at the end fix how values are named, compared, printed and
 * taken as true or false.
 */
#include "report/lur_expr.h"

#include <cctype>
#include <cmath>
#include <vector>

#include "base/math_utils.h"
#include "base/str_utils.h"
#include "report/lur_interface.h"

namespace lur {

namespace {

// Bounds the recursion of the parser. Parentheses, call arguments, brackets, "not" and minus signs
// each add a level; a chain such as a + b + c does not.
constexpr int kMaxDepth = 200;

enum class TOp {
  Literal,
  Field,
  Param,
  Neg,
  Not,
  And,
  Or,
  Add,
  Sub,
  Mul,
  Div,
  Eq,
  Ne,
  Lt,
  Gt,
  Le,
  Ge,
  IIF,
  IsNull,
  Sum,
  Min,
  Max,
  Count,
  FRound,
  FloatToStr,
  Group
};

bool IsNumber(const base::Variant& v) {
  return v.IsNumeric();
}

}  // namespace

// One operation with its operands in Args, in written order. The mutable handles are caches:
// evaluating a const expression writes them, so two threads must not evaluate the same expression
// at once.
struct TLURExpr::TNode {
  TOp Op = TOp::Literal;
  base::Variant Value;       // literals
  std::string Source, Name;  // fields and parameters
  mutable int Handle = -1;   // resolved field
  std::vector<std::unique_ptr<TNode>> Args;
  // Fields: whether a source was written, and the brackets after the name (the condition and
  // the keys). Aggregates: the source whose records they run over.
  bool SourceWritten = false, Bracket = false;
  std::unique_ptr<TNode> Filter;
  std::vector<std::string> Keys;
  mutable std::vector<int> KeyHandles;
  std::string AggSource;
};

namespace {

using TNode = TLURExpr::TNode;

// Reads the text once from left to right, with FPos at the next unread character. From loosest to
// tightest the levels are or, and, not, comparison, + and -, * and /, minus sign, primary. The
// text is held by reference and must outlive the parser.
class TParser {
 public:
  explicit TParser(const std::string& text) : FText(text) {}

  std::unique_ptr<TNode> Parse() {
    auto node = ParseOr(0);
    SkipBlanks();
    // Anything left after a complete expression is an error, which is also how a second comparison
    // in "a = b = c" is refused.
    if (FPos < FText.size()) Fail("多余的字符");
    return node;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    throw ELUREngine("表达式 \"" + FText + "\" 第 " + std::to_string(FPos + 1) +
                     " 个字符: " + what);
  }
  void SkipBlanks() {
    while (FPos < FText.size() && std::isspace(static_cast<unsigned char>(FText[FPos]))) ++FPos;
  }
  bool IsNameChar(char c) const {
    auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up count as name characters, so UTF-8 names such as Chinese field names need
    // no brackets.
    return u >= 0x80 || std::isalnum(u) || c == '_';
  }
  // Consumes a symbol when it comes next.
  bool Take(std::string_view symbol) {
    SkipBlanks();
    if (FText.compare(FPos, symbol.size(), symbol) != 0) return false;
    FPos += symbol.size();
    return true;
  }
  // Consumes a keyword (whole word, any case) when it comes next.
  bool TakeWord(std::string_view word) {
    SkipBlanks();
    if (FPos + word.size() > FText.size()) return false;
    if (!base::SameText(std::string_view(FText).substr(FPos, word.size()), word)) return false;
    // The word must end here, otherwise a name like "order" would be read as "or" followed by
    // "der".
    if (FPos + word.size() < FText.size() && IsNameChar(FText[FPos + word.size()])) return false;
    FPos += word.size();
    return true;
  }
  static std::unique_ptr<TNode> Make(TOp op, std::unique_ptr<TNode> a = nullptr,
                                     std::unique_ptr<TNode> b = nullptr) {
    auto node = std::make_unique<TNode>();
    node->Op = op;
    if (a) node->Args.push_back(std::move(a));
    if (b) node->Args.push_back(std::move(b));
    return node;
  }
  void Enter(int depth) {
    if (depth > kMaxDepth) Fail("嵌套太深");
  }

  std::unique_ptr<TNode> ParseOr(int depth) {
    Enter(depth);
    auto left = ParseAnd(depth);
    while (TakeWord("or")) left = Make(TOp::Or, std::move(left), ParseAnd(depth));
    return left;
  }
  std::unique_ptr<TNode> ParseAnd(int depth) {
    auto left = ParseNot(depth);
    while (TakeWord("and")) left = Make(TOp::And, std::move(left), ParseNot(depth));
    return left;
  }
  // Binds looser than a comparison: "not a = b" means not (a = b).
  std::unique_ptr<TNode> ParseNot(int depth) {
    if (TakeWord("not")) {
      Enter(depth + 1);
      return Make(TOp::Not, ParseNot(depth + 1));
    }
    return ParseCompare(depth);
  }
  // Takes at most one comparison; its result can be compared again only inside parentheses.
  std::unique_ptr<TNode> ParseCompare(int depth) {
    auto left = ParseAdd(depth);
    // The two-character symbols come first. With "<" ahead of "<=", the text "a <= 1" would stop
    // after "<" and then fail at "=".
    static const std::pair<const char*, TOp> kOps[] = {{"<>", TOp::Ne}, {"<=", TOp::Le},
                                                       {">=", TOp::Ge}, {"=", TOp::Eq},
                                                       {"<", TOp::Lt},  {">", TOp::Gt}};
    for (auto& [symbol, op] : kOps)
      if (Take(symbol)) return Make(op, std::move(left), ParseAdd(depth));
    return left;
  }
  // One left-associative level: operands from next, joined by the two operators given.
  template <class TNext>
  std::unique_ptr<TNode> ParseLevel(TNext next, const char* symbolA, TOp opA, const char* symbolB,
                                    TOp opB) {
    // Folding into left as it goes makes equal operators group from the left: 10 - 4 - 3 is (10 -
    // 4) - 3 = 3.
    auto left = next();
    for (;;) {
      if (Take(symbolA))
        left = Make(opA, std::move(left), next());
      else if (Take(symbolB))
        left = Make(opB, std::move(left), next());
      else
        return left;
    }
  }
  std::unique_ptr<TNode> ParseAdd(int depth) {
    return ParseLevel([&] { return ParseMul(depth); }, "+", TOp::Add, "-", TOp::Sub);
  }
  std::unique_ptr<TNode> ParseMul(int depth) {
    return ParseLevel([&] { return ParseUnary(depth); }, "*", TOp::Mul, "/", TOp::Div);
  }
  // Binds tighter than * and /, and is also the operand of both, so "2 * -3" needs no parentheses.
  std::unique_ptr<TNode> ParseUnary(int depth) {
    if (Take("-")) {
      Enter(depth + 1);
      return Make(TOp::Neg, ParseUnary(depth + 1));
    }
    return ParsePrimary(depth);
  }
  // Either a plain name, which cannot begin with a digit, or any text between brackets, which is
  // how names with blanks or symbols are written. A bracketed name cannot itself contain "]".
  std::string ParseName() {
    SkipBlanks();
    if (FPos < FText.size() && FText[FPos] == '[') {
      auto end = FText.find(']', FPos);
      if (end == std::string::npos) Fail("缺少 ]");
      std::string name = FText.substr(FPos + 1, end - FPos - 1);
      FPos = end + 1;
      return name;
    }
    std::size_t start = FPos;
    while (FPos < FText.size() && IsNameChar(FText[FPos])) ++FPos;
    if (start == FPos || std::isdigit(static_cast<unsigned char>(FText[start]))) Fail("缺少名称");
    return FText.substr(start, FPos - start);
  }
  // FPos stands on the opening quote. A doubled quote inside the text stands for one: 'it''s'
  // gives it's. The other kind of quote needs no doubling.
  std::unique_ptr<TNode> ParseString(char quote) {
    std::string value;
    for (++FPos;; ++FPos) {
      if (FPos >= FText.size()) Fail("文本没有结束");
      if (FText[FPos] == quote) {
        if (FPos + 1 < FText.size() && FText[FPos + 1] == quote) {
          value += quote;
          ++FPos;
          continue;
        }
        ++FPos;
        break;
      }
      value += FText[FPos];
    }
    auto node = Make(TOp::Literal);
    node->Value = base::Variant(std::move(value));
    return node;
  }
  std::unique_ptr<TNode> ParseNumber() {
    std::size_t start = FPos;
    while (FPos < FText.size() &&
           (std::isdigit(static_cast<unsigned char>(FText[FPos])) || FText[FPos] == '.'))
      ++FPos;
    if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
      ++FPos;
      if (FPos < FText.size() && (FText[FPos] == '+' || FText[FPos] == '-')) ++FPos;
      while (FPos < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FPos]))) ++FPos;
    }
    std::string digits = FText.substr(start, FPos - start);
    char* end = nullptr;
    double value = std::strtod(digits.c_str(), &end);
    // The scan above is loose, and strtod has to accept all of what it collected: "1.2.3" and "2e"
    // both fail here. Number literals are always doubles.
    if (end != digits.c_str() + digits.size()) Fail("数字无效");
    auto node = Make(TOp::Literal);
    node->Value = base::Variant(value);
    return node;
  }
  // Looks the function up, reads its arguments and checks how many there are, so Eval can index
  // Args without testing. The opening parenthesis is already consumed.
  std::unique_ptr<TNode> ParseCall(const std::string& name, int depth) {
    static const std::pair<const char*, TOp> kFunctions[] = {
        {"IIF", TOp::IIF},       {"IsNull", TOp::IsNull},
        {"Sum", TOp::Sum},       {"Min", TOp::Min},
        {"Max", TOp::Max},       {"Count", TOp::Count},
        {"FRound", TOp::FRound}, {"FloatToStr", TOp::FloatToStr},
        {"Group", TOp::Group}};
    auto node = Make(TOp::Literal);
    bool known = false;
    for (auto& [fn, op] : kFunctions)
      if (base::SameText(fn, name)) node->Op = op, known = true;
    if (!known) Fail("未知函数 " + name);
    if (!Take(")")) {
      do node->Args.push_back(ParseOr(depth + 1));
      while (Take(","));
      if (!Take(")")) Fail("缺少 )");
    }
    std::size_t want = 1;
    switch (node->Op) {
      case TOp::IIF:
        want = 3;
        break;
      case TOp::FRound:
        want = 2;
        break;
      case TOp::Count:
        // Count takes no argument or one. With two or more, want becomes 1 and the check below
        // fails.
        want = node->Args.size() <= 1 ? node->Args.size() : 1;
        break;
      default:
        break;
    }
    if (node->Args.size() != want) Fail(name + " 的参数个数不对");
    if (node->Op == TOp::Sum || node->Op == TOp::Min || node->Op == TOp::Max ||
        node->Op == TOp::Count)
      if (!node->Args.empty()) node->AggSource = FirstSource(*node->Args[0]);
    return node;
  }
  // The source of the first field an aggregate's argument reads (empty: the default).
  static std::string FirstSource(const TNode& node) {
    // A field without a source answers an empty text, so the search moves on: Sum(Qty *
    // Orders.Price) runs over Orders.
    if (node.Op == TOp::Field) return node.Source;
    for (auto& arg : node.Args)
      if (auto source = FirstSource(*arg); !source.empty()) return source;
    return {};
  }
  // "[condition|key;key]" right after a name; names without a source inside it are the
  // field's source.
  void ParseBracket(TNode& node, int depth) {
    // In Child.Code[ParentID = Parent.ID|Sort] the name ParentID gets the source Child, Parent.ID
    // keeps its own, and Sort becomes the only key. The previous default source is put back on
    // every normal return, because brackets can be nested.
    ++FPos;
    node.Bracket = true;
    const std::string saved = FDefaultSource;
    FDefaultSource = node.Source;
    if (!Take("|") && !Take("]")) {
      node.Filter = ParseOr(depth + 1);
      if (!Take("|")) {
        if (!Take("]")) Fail("缺少 ]");
        FDefaultSource = saved;
        return;
      }
    } else if (FText[FPos - 1] == ']') {
      FDefaultSource = saved;
      return;
    }
    // Keys are bare names and are later looked up in the field's own source.
    do node.Keys.push_back(ParseName());
    while (Take(";"));
    if (!Take("]")) Fail("缺少 ]");
    FDefaultSource = saved;
  }
  std::unique_ptr<TNode> ParsePrimary(int depth) {
    Enter(depth);
    SkipBlanks();
    if (FPos >= FText.size()) Fail("表达式不完整");
    char c = FText[FPos];
    if (c == '(') {
      ++FPos;
      auto node = ParseOr(depth + 1);
      if (!Take(")")) Fail("缺少 )");
      return node;
    }
    if (c == '\'' || c == '"') return ParseString(c);
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') return ParseNumber();
    if (c == '@') {
      ++FPos;
      auto node = Make(TOp::Param);
      node->Name = ParseName();
      return node;
    }
    // These words are tried before names, so a field called "null" has to be written in brackets.
    for (auto [word, value] :
         {std::pair{"true", base::Variant(true)}, std::pair{"false", base::Variant(false)},
          std::pair{"null", base::Variant::Null()}}) {
      if (TakeWord(word)) {
        auto node = Make(TOp::Literal);
        node->Value = value;
        return node;
      }
    }
    std::string name = ParseName();
    // A name in brackets is never a function, so a field may share its name with one.
    if (c != '[' && Take("(")) return ParseCall(name, depth);
    auto node = Make(TOp::Field);
    if (FPos < FText.size() && FText[FPos] == '.') {
      ++FPos;
      node->Source = name;
      node->SourceWritten = true;
      node->Name = ParseName();
    } else {
      node->Source = FDefaultSource;
      node->Name = name;
    }
    if (FPos < FText.size() && FText[FPos] == '[') ParseBracket(*node, depth);
    return node;
  }

  const std::string& FText;
  std::size_t FPos = 0;
  std::string FDefaultSource;  // the source of names written without one (inside brackets)
};

// Text that is not a number becomes NaN, which NumOrNull turns into null, so a bad operand empties
// the result instead of raising.
double Num(const base::Variant& v) {
  if (v.Type() == base::VarType::String) {
    double value = 0;
    if (!base::TryStrToFloat(v.AsString(), value)) return std::nan("");
    return value;
  }
  return v.AsDouble();
}

base::Variant NumOrNull(double value) {
  return std::isfinite(value) ? base::Variant(value) : base::Variant::Null();
}

// Two numeric values compare as numbers. Otherwise their texts are compared byte by byte, where
// "10" comes before "9". Only the sign of the result counts. Callers deal with null beforehand.
int Compare(const base::Variant& a, const base::Variant& b) {
  if (IsNumber(a) && IsNumber(b)) {
    double x = a.AsDouble(), y = b.AsDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  return LURValueText(a).compare(LURValueText(b));
}

// Evaluates a node by evaluating its operands on demand. A null operand makes arithmetic null and
// a comparison false. inGroup is true within an aggregate's argument, where a further aggregate
// raises.
base::Variant Eval(const TNode& node, ILURExprScope& scope, bool inGroup) {
  auto arg = [&](int i) { return Eval(*node.Args[i], scope, inGroup); };
  switch (node.Op) {
    case TOp::Literal:
      return node.Value;
    case TOp::Field:
      if (node.Handle < 0)
        node.Handle = node.SourceWritten ? scope.ResolveField(node.Source, node.Name)
                                         : scope.ResolveName(node.Source, node.Name);
      // A field whose bracket condition is false for the current record reads as null, so Sum and
      // the other aggregates pass over it.
      if (node.Filter && !LURValueTrue(Eval(*node.Filter, scope, inGroup)))
        return base::Variant::Null();
      return scope.FieldValue(node.Handle);
    case TOp::Group:
      // Outside a set layout Group changes nothing; the grouping is done by the caller that sees
      // it through IsSetRef.
      return arg(0);
    case TOp::Param:
      return scope.ParamValue(node.Name);
    case TOp::Neg: {
      auto v = arg(0);
      return v.IsNullOrEmpty() ? v : NumOrNull(-Num(v));
    }
    case TOp::Not:
      return base::Variant(!LURValueTrue(arg(0)));
    case TOp::And:
      // The right side is evaluated only when the left one is true; "or" likewise stops at a true
      // left side.
      return base::Variant(LURValueTrue(arg(0)) && LURValueTrue(arg(1)));
    case TOp::Or:
      return base::Variant(LURValueTrue(arg(0)) || LURValueTrue(arg(1)));
    case TOp::Add:
    case TOp::Sub:
    case TOp::Mul:
    case TOp::Div: {
      auto a = arg(0), b = arg(1);
      if (a.IsNullOrEmpty() || b.IsNullOrEmpty()) return base::Variant::Null();
      // One text operand is enough to make + join texts: '5' + '1' gives '51', while '5' - '1'
      // converts both and gives 4.
      if (node.Op == TOp::Add &&
          (a.Type() == base::VarType::String || b.Type() == base::VarType::String))
        return base::Variant(LURValueText(a) + LURValueText(b));
      double x = Num(a), y = Num(b);
      switch (node.Op) {
        case TOp::Add:
          return NumOrNull(x + y);
        case TOp::Sub:
          return NumOrNull(x - y);
        case TOp::Mul:
          return NumOrNull(x * y);
        default:
          // Division by zero gives null, so a ratio over an empty total prints nothing instead of
          // raising.
          return y == 0 ? base::Variant::Null() : NumOrNull(x / y);
      }
    }
    case TOp::Eq:
    case TOp::Ne:
    case TOp::Lt:
    case TOp::Gt:
    case TOp::Le:
    case TOp::Ge: {
      auto a = arg(0), b = arg(1);
      // This holds for <> as well: with a null, a <> 1 is false, whereas not (a = 1) is true.
      if (a.IsNullOrEmpty() || b.IsNullOrEmpty()) return base::Variant(false);
      int c = Compare(a, b);
      switch (node.Op) {
        case TOp::Eq:
          return base::Variant(c == 0);
        case TOp::Ne:
          return base::Variant(c != 0);
        case TOp::Lt:
          return base::Variant(c < 0);
        case TOp::Gt:
          return base::Variant(c > 0);
        case TOp::Le:
          return base::Variant(c <= 0);
        default:
          return base::Variant(c >= 0);
      }
    }
    case TOp::IIF:
      // Only the chosen branch is evaluated, so an error in the other one does not surface.
      return LURValueTrue(arg(0)) ? arg(1) : arg(2);
    case TOp::IsNull:
      return base::Variant(arg(0).IsNullOrEmpty());
    case TOp::FRound: {
      auto v = arg(0), d = arg(1);
      if (v.IsNullOrEmpty() || d.IsNullOrEmpty()) return base::Variant::Null();
      double x = Num(v);
      if (!std::isfinite(x)) return base::Variant::Null();
      return base::Variant(base::FRound(x, static_cast<int>(Num(d))));
    }
    case TOp::FloatToStr: {
      auto v = arg(0);
      if (v.IsNullOrEmpty()) return base::Variant(std::string());
      return base::Variant(base::FloatToStr(Num(v)));
    }
    case TOp::Sum:
    case TOp::Min:
    case TOp::Max:
    case TOp::Count: {
      if (inGroup) throw ELUREngine("汇总函数不能嵌套");
      double total = 0;
      int count = 0;
      auto take = [&](const base::Variant& v) {
        // Nulls are not counted, so Count with an argument gives the number of records that have a
        // value, and Min and Max ignore the gaps.
        if (v.IsNullOrEmpty()) return;
        // Count skips the conversion, so it works on text fields too.
        double x = node.Op == TOp::Count ? 0 : Num(v);
        if (node.Op == TOp::Sum)
          total += x;
        else if (node.Op == TOp::Min)
          total = count == 0 ? x : std::min(total, x);
        else if (node.Op == TOp::Max)
          total = count == 0 ? x : std::max(total, x);
        ++count;
      };
      const TNode* argNode = node.Args.empty() ? nullptr : node.Args[0].get();
      // A bracketed name without a source, as in Sum(C3[]), may mean a cell of the template. The
      // scope decides when it resolves the name; if it is a cell, the values of that cell's
      // instances are aggregated instead of records.
      if (argNode && argNode->Op == TOp::Field && argNode->Bracket && !argNode->SourceWritten) {
        if (argNode->Handle < 0)
          argNode->Handle = scope.ResolveName(argNode->Source, argNode->Name);
        if (scope.IsCellHandle(argNode->Handle)) {
          for (const auto& v : scope.CellValues(argNode->Handle)) take(v);
          if (node.Op == TOp::Count) return base::Variant(count);
          if (node.Op != TOp::Sum && count == 0) return base::Variant::Null();
          return NumOrNull(total);
        }
      }
      // The scope moves through the records and calls back for each, so the argument reads its
      // fields from the current one. Without an argument Count adds one per record.
      scope.ForEachRecordOf(node.AggSource, [&] {
        if (!argNode) {
          ++count;
          return;
        }
        take(Eval(*argNode, scope, true));
      });
      if (node.Op == TOp::Count) return base::Variant(count);
      // With no values at all Sum is 0, but Min and Max have nothing to answer and give null.
      if (node.Op != TOp::Sum && count == 0) return base::Variant::Null();
      return NumOrNull(total);
    }
  }
  return base::Variant::Null();
}

}  // namespace

// Defined here because the node type is complete only in this file, and deleting the tree needs
// it.
TLURExpr::~TLURExpr() = default;

std::shared_ptr<TLURExpr> TLURExpr::Compile(const std::string& text) {
  std::shared_ptr<TLURExpr> expr(new TLURExpr());
  expr->FText = text;
  // Parses the expression's own copy of the text, since the parser keeps only a reference. A
  // syntax error raises, so a caller never gets a half-built tree.
  expr->FRoot = TParser(expr->FText).Parse();
  return expr;
}

base::Variant TLURExpr::Evaluate(ILURExprScope& scope) const {
  return Eval(*FRoot, scope, false);
}

namespace {

// Conditions need no visit of their own: a node that has one is already marked by Bracket.
bool NodeUsesSets(const TNode& node) {
  if (node.Op == TOp::Group || node.Bracket) return true;
  for (auto& arg : node.Args)
    if (NodeUsesSets(*arg)) return true;
  return false;
}

// The field of a set reference: the root, or the one argument of Group at the root.
const TNode* SetField(const TNode& root) {
  const TNode* node = &root;
  // The argument is there because the parser refuses Group with any other count. Group over
  // something that is not a field, such as Group(a + b), is no set reference.
  if (node->Op == TOp::Group) node = node->Args[0].get();
  return node->Op == TOp::Field ? node : nullptr;
}

int ResolveNode(const TNode& node, ILURExprScope& scope) {
  if (node.Handle < 0)
    node.Handle = node.SourceWritten ? scope.ResolveField(node.Source, node.Name)
                                     : scope.ResolveName(node.Source, node.Name);
  return node.Handle;
}

}  // namespace

bool TLURExpr::UsesSets() const {
  return NodeUsesSets(*FRoot);
}

// Source.Field[] and Group(Source.Field) are sets; a plain Source.Field is not. ref may be null
// and is filled in only when the answer is true.
bool TLURExpr::IsSetRef(TLURSetRef* ref) const {
  const TNode* field = SetField(*FRoot);
  if (!field || (FRoot->Op != TOp::Group && !field->Bracket)) return false;
  if (ref) {
    ref->Source = field->Source;
    ref->Field = field->Name;
    ref->Group = FRoot->Op == TOp::Group;
    ref->HasFilter = field->Filter != nullptr;
  }
  return true;
}

// Tests the condition for the scope's current record. No condition lets every record through.
bool TLURExpr::SetFilter(ILURExprScope& scope) const {
  const TNode* field = SetField(*FRoot);
  return !field || !field->Filter || LURValueTrue(Eval(*field->Filter, scope, false));
}

std::vector<base::Variant> TLURExpr::SetKeys(ILURExprScope& scope) const {
  std::vector<base::Variant> keys;
  const TNode* field = SetField(*FRoot);
  if (!field) return keys;
  // Resolves the keys on the first call only. If a lookup raises midway, the two sizes still
  // differ and the next call starts over.
  if (field->KeyHandles.size() != field->Keys.size()) {
    field->KeyHandles.clear();
    for (const auto& key : field->Keys)
      field->KeyHandles.push_back(scope.ResolveField(field->Source, key));
  }
  for (int handle : field->KeyHandles) keys.push_back(scope.FieldValue(handle));
  return keys;
}

// Reads the field without testing its condition, unlike Evaluate, so the caller has to ask
// SetFilter first. An expression that is no set reference is evaluated as a whole.
base::Variant TLURExpr::SetValue(ILURExprScope& scope) const {
  const TNode* field = SetField(*FRoot);
  if (!field) return Evaluate(scope);
  return scope.FieldValue(ResolveNode(*field, scope));
}

std::string LURCellName(int col, int row) {
  std::string letters;
  // Letters have no zero digit, hence the c - 1 at each step. Column 27 starts with c = 28 and
  // gives B, then c = 1 gives A: "AB". Both arguments count from 0, so row 0 prints as 1.
  for (int c = col + 1; c > 0; c = (c - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(row + 1);
}

// The reverse of LURCellName: "AB12" gives column 27 and row 11. Only capitals are accepted, at
// most four, and either output may be null. On false the outputs are left untouched.
bool LURParseCellName(const std::string& name, int* col, int* row) {
  std::size_t i = 0;
  long long c = 0;
  while (i < name.size() && name[i] >= 'A' && name[i] <= 'Z' && i < 4)
    c = c * 26 + (name[i++] - 'A' + 1);
  // Refusing a leading zero leaves each cell one spelling, so "A01" is not another name for A1.
  if (i == 0 || i == name.size() || name[i] == '0') return false;
  long long r = 0;
  for (; i < name.size(); ++i) {
    // The limit is tested before the next digit is added, which keeps the row well inside an int.
    if (name[i] < '0' || name[i] > '9' || r > 1000000) return false;
    r = r * 10 + (name[i] - '0');
  }
  if (col) *col = static_cast<int>(c - 1);
  if (row) *row = static_cast<int>(r - 1);
  return true;
}

// An ordering for sorting, so unlike the comparison operators it gives null a place: before every
// value and equal to another null.
int LURCompareValues(const base::Variant& a, const base::Variant& b) {
  const bool nullA = a.IsNullOrEmpty(), nullB = b.IsNullOrEmpty();
  if (nullA || nullB) return nullA == nullB ? 0 : (nullA ? -1 : 1);
  return Compare(a, b);
}

// Also true for a field with brackets. The source comes back empty when the expression names none.
bool TLURExpr::IsFieldRef(std::string* source, std::string* field) const {
  if (FRoot->Op != TOp::Field) return false;
  if (source) *source = FRoot->Source;
  if (field) *field = FRoot->Name;
  return true;
}

std::string LURValueText(const base::Variant& value) {
  if (value.IsNullOrEmpty()) return {};
  if (value.Type() == base::VarType::Double) return base::FloatToStr(value.AsDouble());
  return value.AsString();
}

// Text is true when it reads "true" in any letter case or is a number other than zero: "0.5" is
// true, "0" and "yes" are false. Null is false.
bool LURValueTrue(const base::Variant& value) {
  if (value.IsNullOrEmpty()) return false;
  if (value.Type() == base::VarType::String) {
    if (base::SameText(value.AsString(), "true")) return true;
    double x = 0;
    return base::TryStrToFloat(value.AsString(), x) && x != 0;
  }
  return value.AsDouble() != 0;
}

}  // namespace lur
