#include "report/lur_expr.h"

#include <cctype>
#include <cmath>
#include <vector>

#include "base/math_utils.h"
#include "base/str_utils.h"
#include "report/lur_interface.h"

namespace lur {

namespace {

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
  FloatToStr
};

bool IsNumber(const base::Variant& v) {
  return v.IsNumeric();
}

}  // namespace

struct TLURExpr::TNode {
  TOp Op = TOp::Literal;
  base::Variant Value;       // literals
  std::string Source, Name;  // fields and parameters
  mutable int Handle = -1;   // resolved field
  std::vector<std::unique_ptr<TNode>> Args;
};

namespace {

using TNode = TLURExpr::TNode;

class TParser {
 public:
  explicit TParser(const std::string& text) : FText(text) {}

  std::unique_ptr<TNode> Parse() {
    auto node = ParseOr(0);
    SkipBlanks();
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
  std::unique_ptr<TNode> ParseNot(int depth) {
    if (TakeWord("not")) {
      Enter(depth + 1);
      return Make(TOp::Not, ParseNot(depth + 1));
    }
    return ParseCompare(depth);
  }
  std::unique_ptr<TNode> ParseCompare(int depth) {
    auto left = ParseAdd(depth);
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
  std::unique_ptr<TNode> ParseUnary(int depth) {
    if (Take("-")) {
      Enter(depth + 1);
      return Make(TOp::Neg, ParseUnary(depth + 1));
    }
    return ParsePrimary(depth);
  }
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
    if (end != digits.c_str() + digits.size()) Fail("数字无效");
    auto node = Make(TOp::Literal);
    node->Value = base::Variant(value);
    return node;
  }
  std::unique_ptr<TNode> ParseCall(const std::string& name, int depth) {
    static const std::pair<const char*, TOp> kFunctions[] = {
        {"IIF", TOp::IIF},       {"IsNull", TOp::IsNull},
        {"Sum", TOp::Sum},       {"Min", TOp::Min},
        {"Max", TOp::Max},       {"Count", TOp::Count},
        {"FRound", TOp::FRound}, {"FloatToStr", TOp::FloatToStr}};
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
        want = node->Args.size() <= 1 ? node->Args.size() : 1;
        break;
      default:
        break;
    }
    if (node->Args.size() != want) Fail(name + " 的参数个数不对");
    return node;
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
    if (c != '[' && Take("(")) return ParseCall(name, depth);
    auto node = Make(TOp::Field);
    if (FPos < FText.size() && FText[FPos] == '.') {
      ++FPos;
      node->Source = name;
      node->Name = ParseName();
    } else {
      node->Name = name;
    }
    return node;
  }

  const std::string& FText;
  std::size_t FPos = 0;
};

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

int Compare(const base::Variant& a, const base::Variant& b) {
  if (IsNumber(a) && IsNumber(b)) {
    double x = a.AsDouble(), y = b.AsDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  return LURValueText(a).compare(LURValueText(b));
}

base::Variant Eval(const TNode& node, ILURExprScope& scope, bool inGroup) {
  auto arg = [&](int i) { return Eval(*node.Args[i], scope, inGroup); };
  switch (node.Op) {
    case TOp::Literal:
      return node.Value;
    case TOp::Field:
      if (node.Handle < 0) node.Handle = scope.ResolveField(node.Source, node.Name);
      return scope.FieldValue(node.Handle);
    case TOp::Param:
      return scope.ParamValue(node.Name);
    case TOp::Neg: {
      auto v = arg(0);
      return v.IsNullOrEmpty() ? v : NumOrNull(-Num(v));
    }
    case TOp::Not:
      return base::Variant(!LURValueTrue(arg(0)));
    case TOp::And:
      return base::Variant(LURValueTrue(arg(0)) && LURValueTrue(arg(1)));
    case TOp::Or:
      return base::Variant(LURValueTrue(arg(0)) || LURValueTrue(arg(1)));
    case TOp::Add:
    case TOp::Sub:
    case TOp::Mul:
    case TOp::Div: {
      auto a = arg(0), b = arg(1);
      if (a.IsNullOrEmpty() || b.IsNullOrEmpty()) return base::Variant::Null();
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
      scope.ForEachInGroup([&] {
        if (node.Args.empty()) {
          ++count;
          return;
        }
        auto v = Eval(*node.Args[0], scope, true);
        if (v.IsNullOrEmpty()) return;
        double x = node.Op == TOp::Count ? 0 : Num(v);
        if (node.Op == TOp::Sum)
          total += x;
        else if (node.Op == TOp::Min)
          total = count == 0 ? x : std::min(total, x);
        else if (node.Op == TOp::Max)
          total = count == 0 ? x : std::max(total, x);
        ++count;
      });
      if (node.Op == TOp::Count) return base::Variant(count);
      if (node.Op != TOp::Sum && count == 0) return base::Variant::Null();
      return NumOrNull(total);
    }
  }
  return base::Variant::Null();
}

}  // namespace

TLURExpr::~TLURExpr() = default;

std::shared_ptr<TLURExpr> TLURExpr::Compile(const std::string& text) {
  std::shared_ptr<TLURExpr> expr(new TLURExpr());
  expr->FText = text;
  expr->FRoot = TParser(expr->FText).Parse();
  return expr;
}

base::Variant TLURExpr::Evaluate(ILURExprScope& scope) const {
  return Eval(*FRoot, scope, false);
}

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
