#pragma once

// Writes one expression of the script language (a condition or a value, already parsed by
// the expression engine) as Transact-SQL text. Nothing here runs that text, so it must be
// exact: Booleans become BIT values or predicates as their place needs, parentheses follow
// the operators' priorities, typed nulls, lists and list variables get their SQL forms and
// every function or operator with a translation of its own is handed to it.
//
// All failures raise EYOLException; the translator reports position 1.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/xir.h"
#include "query/yol_ref_infos.h"

namespace query {

// How a Boolean result is wanted.
enum class TYOLTransferMode : std::uint8_t {
  Value = 0,      // a BIT value
  Condition = 1,  // a predicate
  AsItComes = 2   // no conversion
};

struct TYOLTextLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    return base::CompareText(a, b) < 0;
  }
};

struct TYOLTransferContext;
class TYOLObject;
class TYOLMapInfos;

// Asked for a field path that the table cannot resolve: fills varInfo when it knows the name.
using TYOLResolveVariable =
    std::function<void(const std::shared_ptr<zeb::IZEBDatabase>& database,
                       std::string_view tableName, TYOLVarInfo& varInfo, std::string_view path)>;

// The state of one translated condition. The context of a condition macro's own condition
// hangs on the macro's identifier node as its user data.
struct TYOLTransferContext {
  // The statement the condition belongs to and the positions of its parse: where errors
  // point. Without a statement errors point at 1.
  const TYOLObject* Statement = nullptr;
  const TYOLMapInfos* MapInfos = nullptr;
  // The parsed condition or value; its root is what TranslateCondition writes.
  zeb::IXIRNode* Condition = nullptr;
  // Finds tables by name.
  std::shared_ptr<zeb::IZEBDatabase> Database;
  // Declared variables ("@x", ":x") with their data type codes.
  std::map<std::string, int, TYOLTextLess> Variables;
  // Names of the objects (functions, temporary tables) the script creates; a temporary
  // table the script made, by its name without "#".
  std::set<std::string, TYOLTextLess> ScriptObjects;
  std::map<std::string, std::shared_ptr<zeb::IZEBTable>, TYOLTextLess> ScriptTables;
  // Table variables of this condition and of the script's scope.
  std::map<std::string, std::shared_ptr<zeb::IZEBTable>, TYOLTextLess> TableVariables;
  std::map<std::string, std::shared_ptr<zeb::IZEBTable>, TYOLTextLess> ScopeTableVariables;
  TYOLTransferMode Mode = TYOLTransferMode::Condition;
  // When not empty, replaced by every new translation of the condition.
  std::string LastSql;
  // The table whose fields plain names are, and the enclosing query's table ("?" names).
  std::string MainTableName;
  std::shared_ptr<zeb::IZEBTable> MainTable;
  std::shared_ptr<zeb::IZEBTable> OuterTable;
  // n of the aliases MT_n and MT_n_Join_k of this condition's macros.
  int AliasNo = 0;
  // Tables joined for this condition and for the enclosing query (not owned).
  TYOLTableRelationMap* RelationMap = nullptr;
  TYOLTableRelationMap* OuterRelationMap = nullptr;
  std::string MainAlias;
  std::string OuterAlias;
  // References through foreign keys (and fields of other tables) become subqueries.
  bool MainRefsAsSubqueries = false;
  bool OuterRefsAsSubqueries = false;
  TYOLMasterRefParserInfoDynArray MasterRefs;
  // Plain field references met while translating.
  TYOLRefParserInfoDynArray References;
  TYOLResolveVariable OnResolveVariable;

  bool IsListVariable(std::string_view name) const;
  // The statement's position, 1 without one.
  int ErrorPosition() const;
};

// Translates node in mode; simpleArgs is set for the arguments of a function whose result
// is a table: every such argument must be a constant or a name.
std::string TranslateExpr(TYOLTransferContext& context, zeb::IXIRNode& node, TYOLTransferMode mode,
                          bool simpleArgs = false);
// Translates the operand node of the operator node owner, with the mode its place needs and
// parentheses by priority.
std::string TranslateOperand(TYOLTransferContext& context, zeb::IXIRNode& owner,
                             zeb::IXIRNode& node);
// Translates the context's condition in its mode (and keeps it in LastSql when that is used).
std::string TranslateCondition(TYOLTransferContext& context);
// Translates a macro's condition inside the macro's query: its relation maps and aliases
// are set first.
std::string TranslateCondition(TYOLTransferContext& conditionContext,
                               TYOLTableRelationMap* relationMap,
                               TYOLTableRelationMap* outerRelationMap, std::string_view outerAlias,
                               std::string_view mainAlias);

// The name in brackets when it is a reserved word of the dialect (any letter case), else as
// given.
std::string BracketName(std::string_view name);

// A translation of one function or operator. Each override answers for the node kind it
// applies to; the others give empty text.
class TYOLFunctionTransfer {
 public:
  virtual ~TYOLFunctionTransfer() = default;
  virtual std::string TransferFunction(zeb::IXIRFunctionNode& node,
                                       TYOLTransferContext& context) const;
  virtual std::string TransferUnaryOperator(zeb::IXIRUnaryOperatorNode& node,
                                            TYOLTransferContext& context) const;
  virtual std::string TransferBinaryOperator(zeb::IXIRBinaryOperatorNode& node,
                                             TYOLTransferContext& context) const;
};

// The process's translations by function or operator name (letter case ignored), filled
// with the built-in ones on first use.
class TYOLFuncionClassCenter {
 public:
  static TYOLFuncionClassCenter& Instance();
  void Register(std::string_view name, const TYOLFunctionTransfer* transfer);
  // nullptr when the name has no translation.
  const TYOLFunctionTransfer* Find(std::string_view name) const;
  std::size_t Count() const { return FItems.size(); }

 private:
  TYOLFuncionClassCenter();
  std::map<std::string, const TYOLFunctionTransfer*, TYOLTextLess> FItems;
};

void RegisterFunctionTransfer(std::string_view name, const TYOLFunctionTransfer* transfer);

// Looks the node's name up and, when it has a translation, writes it into sql and answers
// true; else sql is empty and the answer false.
bool TryFunctionTransfer(zeb::IXIRNode& node, TYOLTransferContext& context, std::string& sql);

// Registers the built-in function translations (called once by the registry).
void RegisterBuiltInFunctionTransfers(TYOLFuncionClassCenter& center);

}  // namespace query
