#pragma once

// The link between the language and the expression engine. Expressions stay text in the
// tree; the engine checks them. The language has an engine of its own that knows its table
// and cursor types and its built-in functions; names the engine does not know are looked up
// among the functions the script declares.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expr_data.h"
#include "platform/expr_functions.h"
#include "query/yol_object.h"

namespace query {

inline constexpr std::string_view kYOLBuiltinCategory = "YOL内部函数";
inline constexpr std::string_view kYOLScriptFunctionCategory = "YOL自定义函数";

// What an expression check hands the engine for its function lookups.
struct TYOLQueryCustomFunctionInfo {
  // The folder Include files are resolved against.
  std::string BaseDir;
  // Optional holder of declared functions, asked first.
  TYOLFunctionModel* Model = nullptr;
};

// A function of the language as the engine sees it: it exists so that expressions check,
// computes nothing (the translation to SQL gives it its meaning) and is accepted only by an
// engine that allows declaration-only functions.
class TYOLCustomFunction : public zeb::TXIRCustomFunction {
 public:
  TYOLCustomFunction(std::string name, std::string category, std::vector<int> paramTypes,
                     int returnType, bool varArgs, std::string paramsText);

  std::string GetName() const override { return FName; }
  std::string GetCategory() const override { return FCategory; }
  int GetResultType() const override { return FReturnType; }
  std::string GetParamsText() const override { return FParamsText; }
  bool IsDeclarationOnly() const override { return true; }
  // 0 when the count does not fit (with VarArgs: a multiple of the parameter types), 0 at the
  // first argument the type centre finds incompatible, 2 when any needed a conversion, else 1.
  int CheckParams(zeb::IXIRArguments& args) override;

  const std::vector<int>& ParamTypes() const { return FParamTypes; }
  bool VarArgs() const { return FVarArgs; }

 private:
  std::string FName;
  std::string FCategory;
  std::vector<int> FParamTypes;
  int FReturnType;
  bool FVarArgs;
  std::string FParamsText;
};

// Values of the language's table (3) and cursor (4) types.
class TXIRTableData : public zeb::TXIRCustomData {
 public:
  int GetDataType() const override { return zeb::kXIRTypeTable; }
};

class TXIRCursorData : public zeb::TXIRCustomData {
 public:
  int GetDataType() const override { return zeb::kXIRTypeCursor; }
};

class TXIRTableDataFactory : public zeb::TXIRCustomDataFactory {
 public:
  int GetDataType() const override { return zeb::kXIRTypeTable; }
  std::shared_ptr<zeb::IXIRData> CreateData() override { return std::make_shared<TXIRTableData>(); }
  bool SupportsType(int type) const override { return type == zeb::kXIRTypeTable; }
};

class TXIRCursorDataFactory : public zeb::TXIRCustomDataFactory {
 public:
  int GetDataType() const override { return zeb::kXIRTypeCursor; }
  std::shared_ptr<zeb::IXIRData> CreateData() override {
    return std::make_shared<TXIRCursorData>();
  }
  bool SupportsType(int type) const override { return type == zeb::kXIRTypeCursor; }
};

// A statement that declares a script function (Declare Function, Create Function).
class IYOLFunctionDeclaration {
 public:
  virtual ~IYOLFunctionDeclaration() = default;
  virtual std::string FunctionName() const = 0;
  // Codes of the data-type table.
  virtual int ReturnDataType() const = 0;
  virtual std::vector<int> ParamDataTypes() const = 0;
  // The printed parameter list.
  virtual std::string ParamsText() const = 0;
};

// Comma-separated expressions; a text that is one parenthesised group is read inside it.
class TYOLExprStatements : public TYOLObjectList {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLExprStatements>();
  }
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
};

namespace YOLParser {

// The engine function for a script's declaration, attached to the language engine's types.
std::shared_ptr<zeb::IXIRFunction> MakeScriptFunction(const IYOLFunctionDeclaration& declaration);
// The engine's callback for a function name it does not know, asked for node: the model's
// declared functions first, then the declarations visible to node in the script.
std::shared_ptr<zeb::IXIRFunction> ResolveFunction(const TYOLObject& node, const std::string& name,
                                                   const TYOLQueryCustomFunctionInfo* info);
// Checks an expression text on the language's engine as node's expression (its position in
// map places the error): "表达式[%s]错误\r\n\r\n详细信息：%s". An empty text passes.
void CheckExpression(const TYOLObject& node, std::string_view text, const std::string& context,
                     TYOLFunctionModel* model, const TYOLMapInfos* map);

}  // namespace YOLParser

}  // namespace query
