/*
 * Checks the script's expressions with one expression engine shared by the whole process, and
 * splits bracketed expression lists into items. The engine is built on first use, with the
 * language's table and cursor types and its own functions registered before anyone receives it. A
 * check parses the text, typing the variables it finds in scope, and then goes back over the calls
 * the parse left without a function, trying them against the engine's functions or, failing those,
 * the script's. Engine errors carry positions inside the expression; they leave here as script
 * errors with positions moved into the script.
 */
#include "query/yol_expr_engine.h"

#include <mutex>
#include <utility>

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/engine.h"
#include "engine/xir.h"
#include "platform/engine_loader.h"
#include "platform/text_parser.h"
#include "query/yol_checks.h"
#include "query/yol_exception.h"
#include "query/yol_expr_statement.h"
#include "query/yol_function_model.h"
#include "query/yol_parser.h"

namespace query {

namespace {

// An identifier is typed by the script's declarations, which the check does not see: it is
// taken as untyped, which every operator and parameter accepts.
constexpr int kEngineUntypedIdentifier = 1;

struct TLanguageEngine {
  std::shared_ptr<zeb::IXIREngine> Engine;
  // Keeps the registered functions alive with the engine.
  std::vector<std::shared_ptr<TYOLCustomFunction>> Functions;
};

// Kept apart from LanguageEngine() so that the set-up code can reach the store directly. Calling
// LanguageEngine() from inside its own call_once would wait on itself.
TLanguageEngine& LanguageEngineStore() {
  static TLanguageEngine store;
  return store;
}

// Adds one overload; the same name may be registered again with other parameter types. The type
// codes and the parameter text are not compared with each other, so they have to be kept in step
// by hand: 10 stands beside Integer, 12 beside string.
void EngineRegister(TLanguageEngine& store, std::string_view name, std::string_view category,
                    const std::vector<int>& paramTypes, int returnType, bool varArgs,
                    std::string_view paramsText) {
  auto function =
      std::make_shared<TYOLCustomFunction>(std::string(name), std::string(category), paramTypes,
                                           returnType, varArgs, std::string(paramsText));
  // Registration comes before the push_back because the latter moves the pointer away; in the
  // other order the engine would be handed a null function.
  store.Engine->GetFunctionCenter()->RegisterFunction(function);
  store.Functions.push_back(std::move(function));
}

// The language's own functions, in this order; ObjectID only so that texts that use it check
// (the translation to SQL gives it its meaning).
void EngineRegisterBuiltins(TLanguageEngine& store) {
  const std::string_view category = kYOLBuiltinCategory;
  EngineRegister(store, "Rand", category, {}, 11, false, "");
  EngineRegister(store, "Rand", category, {10}, 11, false, "ASeed: Integer");
  EngineRegister(store, "Identity", category, {10, 10}, 10, false,
                 "ASeed: Integer, AIncrement: Integer");
  EngineRegister(store, "DatabaseExists", category, {12}, 13, false, "ADatabaseName: string");
  EngineRegister(store, "TableExists", category, {12}, 13, false, "ATableName: string");
  EngineRegister(store, "ViewExists", category, {12}, 13, false, "AViewName: string");
  EngineRegister(store, "IndexExists", category, {12}, 13, false, "AIndexName: string");
  EngineRegister(store, "CursorExists", category, {12}, 13, false, "ACursorName: string");
  EngineRegister(store, "FunctionExists", category, {12}, 13, false, "AFuncName: string");
  EngineRegister(store, "ProcedureExists", category, {12}, 13, false, "AProcName: string");
  EngineRegister(store, "RowCount", category, {}, 10, false, "");
  EngineRegister(store, "FetchStatus", category, {}, 10, false, "");
  EngineRegister(store, "ObjectID", category, {12}, 10, false, "AObjectName: string");
}

TLanguageEngine& LanguageEngine() {
  static std::once_flag once;
  // Threads arriving together wait here until the set-up has finished. If a step throws, the flag
  // stays unset and the next caller runs the whole set-up again with a newly created engine.
  std::call_once(once, [] {
    TLanguageEngine& store = LanguageEngineStore();
    store.Engine = zeb::ZEBEngineUtils::GetEngine("")->CreateExpressionEngine();
    store.Engine->EnableOption(true);
    const std::shared_ptr<zeb::IXIRDataTypeCenter> types = store.Engine->GetDataTypeCenter();
    types->RegisterDataFactory(std::make_shared<TXIRTableDataFactory>());
    types->RegisterDataFactory(std::make_shared<TXIRCursorDataFactory>());
    EngineRegisterBuiltins(store);
  });
  return LanguageEngineStore();
}

int EngineNodePosition(const TYOLObject& node, const TYOLMapInfos* map) {
  return node.GetPosition(map);
}

}  // namespace

// ---- functions --------------------------------------------------------------------------

TYOLCustomFunction::TYOLCustomFunction(std::string name, std::string category,
                                       std::vector<int> paramTypes, int returnType, bool varArgs,
                                       std::string paramsText)
    : FName(std::move(name)),
      FCategory(std::move(category)),
      FParamTypes(std::move(paramTypes)),
      FReturnType(returnType),
      FVarArgs(varArgs),
      FParamsText(std::move(paramsText)) {}

// Returns 0 when the arguments do not fit, 2 when at least one of them has compatibility 2, and 1
// otherwise. With FVarArgs the parameter list repeats as a whole group: for two parameters, 0, 2
// or 4 arguments pass the count test and 3 fail it.
int TYOLCustomFunction::CheckParams(zeb::IXIRArguments& args) {
  const int count = args.Count();
  const int params = static_cast<int>(FParamTypes.size());
  if (!FVarArgs && count != params) return 0;
  // The test for an empty parameter list also guards the remainder here and the one in the loop:
  // with no parameters only a call without arguments goes on, and then the loop does not run.
  if (FVarArgs && (params == 0 ? count != 0 : count % params != 0)) return 0;
  int result = 1;
  for (int i = 0; i < count; ++i) {
    const int expected = FParamTypes[static_cast<std::size_t>(i % params)];
    // An expected type of 0 accepts any argument and leaves the result as it is.
    if (expected == 0) continue;
    const int actual = args.DataType(i);
    // Until SetTypeCenter has been called there is nothing to ask about conversions, so only
    // identical type codes fit.
    const int fit =
        FTypeCenter ? FTypeCenter->Compatibility(actual, expected) : (actual == expected ? 1 : 0);
    if (fit == 0) return 0;
    if (fit == 2) result = 2;
  }
  return result;
}

// ---- the engine -------------------------------------------------------------------------

std::shared_ptr<zeb::IXIREngine> TYOLParser::GetExpressionEngine() {
  return LanguageEngine().Engine;
}

void TYOLParser::RegisterFunction(std::string_view name, std::string_view category,
                                  const std::vector<int>& paramTypes, int returnType, bool varArgs,
                                  std::string_view paramsText) {
  // Orders registrations made through this method among themselves, since each one changes both
  // the function centre and the list that keeps the functions alive.
  static std::mutex lock;
  const std::lock_guard guard(lock);
  EngineRegister(LanguageEngine(), name, category, paramTypes, returnType, varArgs, paramsText);
}

namespace YOLParser {

// Wraps a function declared in the script so that calls to it are checked like calls to a
// registered one. The declaration's data type codes are translated to expression types in
// parameter order, and the argument count must match exactly.
std::shared_ptr<zeb::IXIRFunction> MakeScriptFunction(const IYOLFunctionDeclaration& declaration) {
  std::vector<int> paramTypes;
  for (const int code : declaration.ParamDataTypes())
    paramTypes.push_back(DataTypeToExprType(code));
  auto function = std::make_shared<TYOLCustomFunction>(
      declaration.FunctionName(), std::string(kYOLScriptFunctionCategory), std::move(paramTypes),
      DataTypeToExprType(declaration.ReturnDataType()), false, declaration.ParamsText());
  function->SetTypeCenter(TYOLParser::GetExpressionEngine()->GetDataTypeCenter());
  return function;
}

// A function declared in the model wins over whatever the node's own search would find. Both info
// and its Model may be null; the search then starts at the node, with an empty base directory if
// info is null.
std::shared_ptr<zeb::IXIRFunction> ResolveFunction(const TYOLObject& node, const std::string& name,
                                                   const TYOLQueryCustomFunctionInfo* info) {
  if (info && info->Model) {
    if (auto function = info->Model->FindDeclaredFunction(name)) {
      // CheckParams would demand identical types without a type centre, so a declared function
      // that lacks one gets the engine's before it is handed out.
      if (!function->GetTypeCenter()) {
        function->SetTypeCenter(TYOLParser::GetExpressionEngine()->GetDataTypeCenter());
      }
      return function;
    }
  }
  return node.FindFunction(info ? info->BaseDir : std::string(), name, &node);
}

namespace {

// The argument types of one call as the script's parse typed them.
class TEngineCallArgs : public zeb::IXIRArguments {
 public:
  explicit TEngineCallArgs(zeb::IXIRNode& call) : FCall(call) {}
  int Count() const override { return FCall.ChildCount(); }
  // An argument the parse could not type (an undeclared variable, a field) fits any parameter.
  int DataType(int index) const override {
    const int type = FCall.Child(index)->DataType();
    return type == 0 ? kEngineUntypedIdentifier : type;
  }
  zeb::IXIRNode* Node(int index) const override { return FCall.Child(index); }
  zeb::IXIRData& Value(int) override { throw zeb::EXIRError("检查时不计算参数", 0); }

 private:
  zeb::IXIRNode& FCall;
};

// Worded as the engine words its own errors.
[[noreturn]] void EngineRaiseAt(const std::string& message, int position) {
  // The position is given twice: the one in the message text counts within the expression and
  // stays so, while the separate argument is what CheckExpression converts to a script position.
  throw zeb::EXIRError(base::Format("%s（位置 %d）", {message, position}), 0, position);
}

// A call the parse left unbound: a function of the script, or arguments it could not type.
// Raises the engine's own messages at the call.
void EngineCheckCall(const TYOLObject& node, zeb::IXIRNode& call,
                     const TYOLQueryCustomFunctionInfo& info, zeb::IXIRFunctionCenter& functions) {
  const std::string& name = call.Text();
  std::vector<std::shared_ptr<zeb::IXIRFunction>> candidates = functions.Find(name);
  // The script is searched only when the engine knows no function of that name, so an engine
  // function hides a script function with the same name even if its parameters do not fit.
  if (candidates.empty()) {
    if (auto function = ResolveFunction(node, name, &info)) candidates.push_back(function);
  }
  if (candidates.empty()) {
    EngineRaiseAt(base::Format("未知的函数[%s]", {name}), call.Position());
  }
  bool allTyped = true;
  for (int i = 0; i < call.ChildCount(); ++i) allTyped = allTyped && call.Child(i)->DataType() != 0;
  TEngineCallArgs args(call);
  // One fitting overload is enough. A call Rand(1, 2) fails both Rand entries on the count alone,
  // the first wanting no argument and the second one, and so ends in the mismatch error below.
  for (const auto& function : candidates) {
    auto* custom = dynamic_cast<zeb::IXIRCustomFunction*>(function.get());
    // A built-in of the engine types its call itself: with untyped arguments it cannot be
    // told wrong here.
    if (!custom ? !allTyped : custom->CheckParams(args) != 0) return;
  }
  EngineRaiseAt(base::Format("函数[%s]的参数不匹配", {name}), call.Position());
}

}  // namespace

void CheckExpression(const TYOLObject& node, std::string_view text, const std::string& context,
                     TYOLFunctionModel* model, const TYOLMapInfos* map) {
  if (base::IsEmpty(text)) return;
  const std::shared_ptr<zeb::IXIREngine> engine = TYOLParser::GetExpressionEngine();
  const std::shared_ptr<zeb::IXIRParser> parser = engine->CreateParser();
  parser->SetFieldBrackets('[', ']');
  const TYOLQueryCustomFunctionInfo info{context, model};
  int position = 1;
  std::string message;
  try {
    // Variables declared in scope take their declared type; every other name stays untyped.
    parser->Parse(std::string(text), [&node](zeb::IXIRIdentifierNode& identifier, int& type) {
      // The cast gives null both when nothing is found and when the object found declares no
      // variable; in either case the type is left as the parser set it.
      const auto* declaration =
          dynamic_cast<const IYOLVariableDeclaration*>(node.FindVariableInScope(identifier.Name()));
      if (declaration) type = DataTypeToExprType(declaration->VariableDataType());
    });
    const std::shared_ptr<zeb::IXIRFunctionCenter> functions = engine->GetFunctionCenter();
    std::vector<zeb::IXIRNode*> unbound;
    // Calls the parse could bind already have their function and are passed over.
    parser->WalkNodes([&unbound](zeb::IXIRNode& walked) {
      if (walked.Kind() != zeb::kXIRFunctionNode) return;
      if (!static_cast<zeb::IXIRFunctionNode&>(walked).Function()) unbound.push_back(&walked);
    });
    for (zeb::IXIRNode* call : unbound) EngineCheckCall(node, *call, info, *functions);
    return;
  } catch (const zeb::EXIRError& error) {
    // An error that brings no position of its own is shown at the start of the expression.
    position = std::max(error.Position(), 1);
    message = error.Message();
  } catch (const base::Exception& error) {
    message = error.Message();
  }
  // Both positions are 1-based, hence the minus one: an error at 5 in an expression that starts at
  // 40 is reported at 44.
  RaiseErrorFmt("表达式[%s]错误\r\n\r\n详细信息：%s", {text, message},
                position + EngineNodePosition(node, map) - 1);
}

}  // namespace YOLParser

// ---- expression statements --------------------------------------------------------------

void TYOLExprStatement::Check(const std::string& context, TYOLFunctionModel* model,
                              const TYOLMapInfos* map) const {
  YOLParser::CheckExpression(*this, FText, context, model, map);
}

// Strips the parentheses that enclose the whole list, however many pairs there are, before
// splitting it. "((1, 2))" becomes "(1, 2)" and then "1, 2", with the offset raised by 1 each time
// so that item positions still point into the script.
void TYOLExprStatements::Parse(std::string_view text, TYOLMapInfos* map, int offset) {
  TYOLObjectList::Parse(text, map, offset);
  std::string_view inner = text;
  int innerOffset = offset;
  for (;;) {
    zeb::TMirokTextParser parser{std::string(inner)};
    parser.SetSkipComments(true);
    parser.NextToken();
    if (parser.GetTokenKind() != zeb::TTokenKind::Parentheses) break;
    const int open = parser.GetTokenStart();
    const int close = parser.GetTokenEnd();
    // A group the text leaves open is no enclosing pair.
    if (inner[static_cast<std::size_t>(close - 1)] != ')') break;
    parser.NextToken();
    // Something follows the group, so it belongs to an item: "(1), (2)" must keep its parentheses,
    // or the first item would be cut off from the rest.
    if (parser.GetTokenKind() != zeb::TTokenKind::EndOfText) break;
    // Token positions are 1-based, so open is also the 0-based index of the first character
    // inside. For "(1, 2)", open is 1 and close is 6, which takes 4 characters from index 1.
    // Blanks or comments before the parenthesis are counted in open too.
    innerOffset += open;
    inner =
        inner.substr(static_cast<std::size_t>(open), static_cast<std::size_t>(close - open - 1));
  }
  ParseItems(inner, map, &YOLClassOf<TYOLExprStatement>, innerOffset);
}

}  // namespace query
