#pragma once

// The syntax tree of an expression text, as the parser hands it to callers (IXIRNode and
// its sub-interfaces) and as the compiler reads it (TAst).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/impl/xir_expr.h"
#include "engine/impl/xir_value.h"
#include "engine/xir.h"

namespace zeb::xir {

class TOperator : public IXIROperator {
 public:
  TOperator(TOp op, std::string name, std::uint8_t priority, int resultType)
      : FOp(op), FName(std::move(name)), FPriority(priority), FResultType(resultType) {}
  const std::string& Name() const override { return FName; }
  std::uint8_t Priority() const override { return FPriority; }
  int ResultType() const override { return FResultType; }
  TOp Op() const noexcept { return FOp; }

 private:
  TOp FOp;
  std::string FName;
  std::uint8_t FPriority;
  int FResultType;
};

const TOperator& OperatorOf(TOp op);

// Everything a node holds; the interface faces below expose it.
class TAst {
 public:
  virtual ~TAst() = default;
  virtual IXIRNode& Face() = 0;
  // The face of an identifier node; nil for every other node.
  virtual IXIRIdentifierNode* IdentifierFace() { return nullptr; }

  int FKind = 0;
  std::string FText;  // name, operator or function name as written, constant source
  int FType = 0;
  int FPos = 0;  // 1-based
  TAst* FParent = nullptr;
  std::vector<std::unique_ptr<TAst>> FKids;

  // Operators.
  const TOperator* FOperator = nullptr;
  // Constants.
  TValue FValue;
  // Identifiers.
  bool FDelimited = false;
  char FOpen = 0, FClose = 0;
  int FCode = 0;
  void* FUserData = nullptr;
  // Functions.
  std::shared_ptr<IXIRFunction> FFunction;

  TAst* Kid(int index) const { return FKids[index].get(); }
  void Add(std::unique_ptr<TAst> kid) {
    kid->FParent = this;
    FKids.push_back(std::move(kid));
  }
};

std::unique_ptr<TAst> NewConstNode();
std::unique_ptr<TAst> NewIdentNode();
std::unique_ptr<TAst> NewUnaryNode();
std::unique_ptr<TAst> NewBinaryNode();
std::unique_ptr<TAst> NewFunctionNode();
std::unique_ptr<TAst> NewListNode();
std::unique_ptr<TAst> NewParenNode();

inline TAst& AstOf(IXIRNode& node) {
  return dynamic_cast<TAst&>(node);
}

// The tree written back as text.
std::string PrintAst(TAst& node, const TXIRPrintCallback& callback);

// ---- lexer and parser --------------------------------------------------------------------------

struct TBrackets {
  char Open1 = 0, Close1 = 0;  // field brackets, usually "[" "]"
  char Open2 = 0, Close2 = 0;  // second pair, usually "{" "}"
};

// Parses text into a tree; raises EXIRError with the position on a syntax error.
std::unique_ptr<TAst> ParseText(std::string_view text, const TBrackets& brackets);
std::vector<TXIRToken> TokenizeText(std::string_view text, const TBrackets& brackets);

// Message with the position appended ("...（位置 3）").
[[noreturn]] void RaiseAt(const std::string& message, int position);

bool IsKeyword(std::string_view word);

}  // namespace zeb::xir
