#pragma once
// The declarations of a script: routine parameters, constants (Define), variables and script
// parameters (Declare), and text or statement macros (Declare Macro).

#include <memory>
#include <string>
#include <string_view>

#include "platform/text_parser.h"
#include "query/yol_expr_engine.h"
#include "query/yol_expr_statement.h"
#include "query/yol_field_defs.h"
#include "query/yol_object.h"
#include "query/yol_parser.h"

namespace query {

// [OUT] @name: type [(n)] [= default]
class TYOLFuncParam : public TYOLObject, public IYOLVariableDeclaration {
 public:
  TYOLFuncParam();
  ~TYOLFuncParam() override;
  std::unique_ptr<TYOLObject> NewInstance() const override { return YOLClassOf<TYOLFuncParam>(); }
  const std::string& ParamName() const { return FParamName; }
  void SetParamName(std::string_view name) { FParamName = name; }
  bool IsOut() const { return FIsOut; }
  void SetIsOut(bool isOut) { FIsOut = isOut; }
  int DataType() const { return FDataType; }
  // Text, Blob and Table cannot be passed: "函数参数不允许使用Table、Text、Blob数据类型".
  void SetDataType(int dataType);
  int Size() const { return FSize; }
  void SetSize(int size) { FSize = size; }
  TYOLExprStatement& DefaultExpr() const { return *FDefaultExpr; }
  int VariableDataType() const override { return FDataType; }

  void Initialize(TYOLMapInfos* map) override;
  void ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) override;
  void RenameVariables(const TYOLNameMap& nameMap) override;
  bool UsesMacros() const override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::string FParamName;
  bool FIsOut = false;
  int FDataType = 0;
  int FSize = 0;
  std::unique_ptr<TYOLExprStatement> FDefaultExpr;
};

// Parameters; several names may share one type: "@a, @b: Integer, OUT @c: String(10)".
class TYOLFuncParams : public TYOLObjectList {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override { return YOLClassOf<TYOLFuncParams>(); }
  TYOLFuncParam* Param(int index) const { return ItemAs<TYOLFuncParam>(index); }
  // The parameter of that name (letter case ignored), or nil.
  const TYOLFuncParam* FindParam(std::string_view name) const;

  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  // Neighbours alike in direction, type and default print as one group.
  std::string GetText(int indent) const override;
};

// DEFINE name = value
class TYOLDefineConstStatement : public TYOLStatement {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLDefineConstStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 16; }
  const std::string& ConstCode() const { return FConstCode; }
  void SetConstCode(std::string_view code);
  const std::string& ConstValue() const { return FConstValue; }
  // One literal: an integer, a number, True/False or a quoted text; sets ConstType.
  void SetValue(std::string_view text);
  int ConstType() const { return FConstType; }

  void Initialize(TYOLMapInfos* map) override;
  void ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::string FConstCode;
  std::string FConstValue;
  int FConstType = 1;
};

// DECLARE @v {, @v}: type [(n) | (field definitions)] [= value | = (values)]
class TYOLDeclareVarStatement : public TYOLStatement {
 public:
  TYOLDeclareVarStatement();
  ~TYOLDeclareVarStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLDeclareVarStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 17; }
  TYOLStrings& Names() const { return *FNames; }
  int DataType() const { return FDataType; }
  // A new type drops the extension and the defaults, and the fields unless it is Table.
  void SetDataType(int dataType);
  int Extension() const { return FExtension; }
  void SetExtension(int extension) { FExtension = extension; }
  TYOLFieldDefs& FieldDefs() const { return *FFieldDefs; }
  TYOLExprStatements& Defaults() const { return *FDefaults; }

  // Reads the leading words; the parser stands on the last of them afterwards.
  virtual void ParseHeader(std::string_view text, zeb::TMirokTextParser& parser, int offset);
  virtual std::string GetHeader() const { return "DECLARE"; }

  void Initialize(TYOLMapInfos* map) override;
  void CollectVariables(std::vector<std::string>& list) const override;
  void CollectFunctions(TYOLNameSet& names) const override;
  void ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) override;
  void RenameVariables(const TYOLNameMap& nameMap) override;
  bool UsesMacros() const override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::unique_ptr<TYOLStrings> FNames;
  int FDataType = 0;
  int FExtension = 0;
  std::unique_ptr<TYOLFieldDefs> FFieldDefs;
  std::unique_ptr<TYOLExprStatements> FDefaults;
};

// DECLARE PARAMETER @v: type [(n)] [= value]: one value the caller of the script supplies.
class TYOLDeclareParameterStatement : public TYOLDeclareVarStatement {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLDeclareParameterStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 18; }
  void ParseHeader(std::string_view text, zeb::TMirokTextParser& parser, int offset) override;
  std::string GetHeader() const override { return "DECLARE PARAMETER"; }
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
};

// DECLARE [TEXT] MACRO name [(parameters)] BEGIN body END
class TYOLDeclareMacroStatement : public TYOLStatement, public IYOLStatementsOwner {
 public:
  TYOLDeclareMacroStatement();
  ~TYOLDeclareMacroStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLDeclareMacroStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 23; }
  bool KeepsComments() const override { return true; }
  // The body's last statement is printed without its ";".
  bool EndsBodyWithSemicolon(const TYOLStatements&) const override { return false; }
  const std::string& MacroCode() const { return FMacroCode; }
  void SetMacroCode(std::string_view code);
  TYOLFuncParams& Params() const { return *FParams; }
  const std::string& MacroText() const { return FMacroText; }
  void SetMacroText(std::string_view text) { FMacroText = text; }
  // Nil for a text macro.
  TYOLStatements* Body() const { return FBody.get(); }
  bool IsTextMacro() const { return FIsTextMacro; }
  // Either way the macro's text is emptied; a statement macro gets an empty body.
  void SetIsTextMacro(bool isTextMacro);

  void Initialize(TYOLMapInfos* map) override;
  void CollectVariables(std::vector<std::string>& list) const override;
  void CollectFunctions(TYOLNameSet& names) const override;
  void ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) override;
  void RenameVariables(const TYOLNameMap& nameMap) override;
  bool UsesMacros() const override;
  // A Symbol parameter stands for a field name inside the macro; the macro ends the search.
  bool IsSymbolVariable(std::string_view name, bool& stop) const override;
  const TYOLObject* FindVariable(std::string_view name, bool& stop) const override;
  void ExpandIncludes(TYOLIncludeLoader& loader, const std::string& baseDir) override;
  void CollectIncludes(TYOLIncludeLoader& loader, const std::string& baseDir,
                       const std::string& parentFile) override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::string FMacroCode;
  std::unique_ptr<TYOLFuncParams> FParams;
  std::string FMacroText;
  std::unique_ptr<TYOLStatements> FBody;
  bool FIsTextMacro = false;
  TYOLMapInfos* FMap = nullptr;
};

}  // namespace query
