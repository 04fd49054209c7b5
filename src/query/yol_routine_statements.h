/*
 * Defines statement objects that share one life cycle: construct, Initialize to create the owned
 * parts, then Parse or Assign to fill them, and Check or GetText to use them. Each CREATE class
 * derives from its DECLARE class, adds a body, and changes the shared parsing through
 * GetHeaderWord and ParseTail. The two DROP classes differ only in the words, name rule and
 * message they give their common base. TYOLDeclaredFunctions links the declarations to
 * expressions: it finds one by name and has an engine function made from it.
 */
#pragma once
// Script routines: Declare and Create Function and Procedure, Drop Function and Procedure,
// Execute Procedure and Exit. A declared function is an engine function that expressions after
// the declaration may call.

#include <memory>
#include <string>
#include <string_view>

#include "base/hash.h"
#include "platform/text_parser.h"
#include "query/yol_declare_statements.h"
#include "query/yol_expr_engine.h"
#include "query/yol_field_defs.h"
#include "query/yol_function_model.h"
#include "query/yol_object.h"
#include "query/yol_parser.h"

namespace query {

// DECLARE FUNCTION name [(parameters)]: type [(n) | (field definitions)]
class TYOLDeclareFunctionStatement : public TYOLStatement, public IYOLFunctionDeclaration {
 public:
  // Leaves the parameter and field objects null; Initialize must follow before the accessors or
  // any method but Clear that touches them is used.
  TYOLDeclareFunctionStatement();
  ~TYOLDeclareFunctionStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLDeclareFunctionStatement>();
  }
  // The kind numbers in this header are all different: 20 and 35 for functions, 21 and 36 for
  // procedures, 46, 47, 55 and 15 for the others. A class derived from this one must override it
  // or it passes for a declaration.
  std::uint8_t GetStatementKind() const override { return 20; }
  // Inherited by CREATE FUNCTION as well. It does not affect Parse here, whose tokenizer skips
  // comments in any case.
  bool KeepsComments() const override { return true; }
  const std::string& FuncName() const { return FFuncName; }
  void SetFuncName(std::string_view name);
  // Hands out the owned object for reading and changing, even from a const statement. The
  // reference is valid only after Initialize and while the statement lives.
  TYOLFuncParams& Params() const { return *FParams; }
  TYOLFieldDefs& ResultFields() const { return *FResultFields; }
  int ResultType() const { return FResultType; }
  // A new type drops the size.
  void SetResultType(int resultType);
  int ResultSize() const { return FResultSize; }
  // Stores the size untested; whether it suits the type is found out in Check. Call it after
  // SetResultType, which resets the size when the type changes.
  void SetResultSize(int size) { FResultSize = size; }

  // This and the next three methods present the declaration through IYOLFunctionDeclaration,
  // reading the current fields each time, so a change shows at once.
  std::string FunctionName() const override { return FFuncName; }
  int ReturnDataType() const override { return FResultType; }
  std::vector<int> ParamDataTypes() const override;
  // Gives the list without the surrounding parentheses, which GetText adds itself.
  std::string ParamsText() const override { return FParams->GetText(0); }

  // Used in both directions: Parse demands this word at the start and GetText writes it, so one
  // override changes both.
  virtual std::string GetHeaderWord() const { return "DECLARE"; }
  // What follows the result type; parser stands on its first token.
  virtual void ParseTail(std::string_view text, zeb::TMirokTextParser& parser, TYOLMapInfos* map,
                         int offset);

  void Initialize(TYOLMapInfos* map) override;
  void ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) override;
  bool UsesMacros() const override;
  // Not overridden by CREATE FUNCTION, which hooks in through GetHeaderWord and ParseTail.
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  // Refuses more than Parse does, such as a Text or Blob result, and also covers values set
  // through the setters.
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::string FFuncName;
  // Created by Initialize and never replaced afterwards; Clear and Assign work on its content.
  std::unique_ptr<TYOLFuncParams> FParams;
  // Filled by Parse only for the table type; Check refuses fields under any other type.
  std::unique_ptr<TYOLFieldDefs> FResultFields;
  // Stays 0 until a type is set, and Clear returns it to 0.
  int FResultType = 0;
  // The number in parentheses behind the type; 0 when none was written.
  int FResultSize = 0;
};

// CREATE FUNCTION ... BEGIN body END
class TYOLCreateFunctionStatement : public TYOLDeclareFunctionStatement {
 public:
  TYOLCreateFunctionStatement();
  ~TYOLCreateFunctionStatement() override;
  // Overridden again because the inherited version would create a plain declaration, which has no
  // body.
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLCreateFunctionStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 35; }
  // Null behind the reference until Initialize has run, so it must not be called earlier.
  TYOLStatements& Body() const { return *FBody; }
  std::string GetHeaderWord() const override { return "CREATE"; }
  // Reads the BEGIN..END block where the declaration would demand the end of the text.
  void ParseTail(std::string_view text, zeb::TMirokTextParser& parser, TYOLMapInfos* map,
                 int offset) override;

  void Initialize(TYOLMapInfos* map) override;
  // The collecting, renaming and include methods work on the body alone, while ApplyConstants,
  // UsesMacros, GetText and Check take in the header too.
  void CollectVariables(std::vector<std::string>& list) const override;
  void CollectFunctions(TYOLNameSet& names) const override;
  void ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) override;
  void RenameVariables(const TYOLNameMap& nameMap) override;
  bool UsesMacros() const override;
  void ExpandIncludes(TYOLIncludeLoader& loader, const std::string& baseDir) override;
  void CollectIncludes(TYOLIncludeLoader& loader, const std::string& baseDir,
                       const std::string& parentFile) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  // Owned by the statement; created by Initialize after the inherited parts.
  std::unique_ptr<TYOLStatements> FBody;
};

// DECLARE PROCEDURE name [(parameters)]
class TYOLDeclareProcedureStatement : public TYOLStatement {
 public:
  TYOLDeclareProcedureStatement();
  ~TYOLDeclareProcedureStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLDeclareProcedureStatement>();
  }
  // Overridden with 36 in the CREATE class, which would otherwise report itself as a declaration.
  std::uint8_t GetStatementKind() const override { return 21; }
  bool KeepsComments() const override { return true; }
  const std::string& ProcName() const { return FProcName; }
  void SetProcName(std::string_view name);
  TYOLFuncParams& Params() const { return *FParams; }

  // Read by both Parse and GetText, as in the function classes.
  virtual std::string GetHeaderWord() const { return "DECLARE"; }
  // Gets the parser on the first token behind the name or the parameter list, as a procedure has
  // no result type.
  virtual void ParseTail(std::string_view text, zeb::TMirokTextParser& parser, TYOLMapInfos* map,
                         int offset);

  void Initialize(TYOLMapInfos* map) override;
  void ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) override;
  bool UsesMacros() const override;
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  // Held trimmed; empty until set and after Clear.
  std::string FProcName;
  std::unique_ptr<TYOLFuncParams> FParams;
};

// CREATE PROCEDURE ... BEGIN body END
class TYOLCreateProcedureStatement : public TYOLDeclareProcedureStatement {
 public:
  TYOLCreateProcedureStatement();
  ~TYOLCreateProcedureStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLCreateProcedureStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 36; }
  // Usable only after Initialize, which creates the body.
  TYOLStatements& Body() const { return *FBody; }
  std::string GetHeaderWord() const override { return "CREATE"; }
  // Takes the body block; a missing or unclosed one is an error.
  void ParseTail(std::string_view text, zeb::TMirokTextParser& parser, TYOLMapInfos* map,
                 int offset) override;

  void Initialize(TYOLMapInfos* map) override;
  void CollectVariables(std::vector<std::string>& list) const override;
  void CollectFunctions(TYOLNameSet& names) const override;
  void ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) override;
  void RenameVariables(const TYOLNameMap& nameMap) override;
  bool UsesMacros() const override;
  void ExpandIncludes(TYOLIncludeLoader& loader, const std::string& baseDir) override;
  void CollectIncludes(TYOLIncludeLoader& loader, const std::string& baseDir,
                       const std::string& parentFile) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::unique_ptr<TYOLStatements> FBody;
};

// DROP FUNCTION names / DROP PROCEDURE names
class TYOLDropRoutineStatement : public TYOLStatement {
 public:
  TYOLDropRoutineStatement();
  ~TYOLDropRoutineStatement() override;
  // The names in the order parsed, each with its own position, which Check uses for its errors.
  // Valid only after Initialize.
  TYOLStrings& Names() const { return *FNames; }

  void Initialize(TYOLMapInfos* map) override;
  // Serves both DROP forms: the second word is compared with GetRoutineWord, and the names are not
  // validated until Check.
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 protected:
  // "FUNCTION" or "PROCEDURE".
  virtual std::string GetRoutineWord() const = 0;
  // Called by Check once per name, with the position of that name.
  virtual void CheckRoutineName(std::string_view name, int position) const = 0;
  // Raised by Check when the statement names nothing to drop.
  virtual std::string GetMissingNamesMessage() const = 0;

 private:
  std::unique_ptr<TYOLStrings> FNames;
};

// Supplies the function-specific parts of the shared DROP code; parsing, printing and copying are
// inherited.
class TYOLDropFunctionStatement : public TYOLDropRoutineStatement {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLDropFunctionStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 46; }

 protected:
  // Expected by Parse and written by GetText, so the text produced can be read back.
  std::string GetRoutineWord() const override { return "FUNCTION"; }
  void CheckRoutineName(std::string_view name, int position) const override;
  std::string GetMissingNamesMessage() const override { return "缺函数名"; }
};

// The procedure counterpart; its names go through the general name rule instead of the one for
// functions.
class TYOLDropProcedureStatement : public TYOLDropRoutineStatement {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLDropProcedureStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 47; }

 protected:
  std::string GetRoutineWord() const override { return "PROCEDURE"; }
  void CheckRoutineName(std::string_view name, int position) const override;
  std::string GetMissingNamesMessage() const override { return "缺存储过程名"; }
};

// EXECUTE PROCEDURE name [(arguments)]
class TYOLExecuteProcedureStatement : public TYOLStatement {
 public:
  TYOLExecuteProcedureStatement();
  ~TYOLExecuteProcedureStatement() override;
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLExecuteProcedureStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 55; }
  const std::string& ProcName() const { return FProcName; }
  void SetProcName(std::string_view name);
  // The argument expressions; empty for a call without parentheses. Valid only after Initialize.
  TYOLExprStatements& Args() const { return *FArgs; }

  void Initialize(TYOLMapInfos* map) override;
  void CollectVariables(std::vector<std::string>& list) const override;
  // The procedure counts among the routines the statement calls.
  void CollectFunctions(TYOLNameSet& names) const override;
  void ApplyConstants(const TYOLConstants& outerConsts, TYOLConstants& consts) override;
  void RenameVariables(const TYOLNameMap& nameMap) override;
  bool UsesMacros() const override;
  // Reads its own header words, since this class does not derive from the procedure declaration,
  // and accepts either the end or one group behind the name.
  void Parse(std::string_view text, TYOLMapInfos* map, int offset) override;
  std::string GetText(int indent) const override;
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
  void Assign(const TYOLObject& source) override;
  void Clear() override;

 private:
  std::string FProcName;
  // Variables, constants and macros of the call are all looked for in here.
  std::unique_ptr<TYOLExprStatements> FArgs;
};

// EXIT: leaves the function or procedure body it stands in.
class TYOLExitStatement : public TYOLFixedStatement {
 public:
  std::unique_ptr<TYOLObject> NewInstance() const override {
    return YOLClassOf<TYOLExitStatement>();
  }
  std::uint8_t GetStatementKind() const override { return 15; }
  // The whole statement is this one word, so there are no parts to create, copy or clear; only the
  // place where it stands is checked.
  std::string GetKeyword() const override { return "EXIT"; }
  // "Exit只能用在函数或存储过程体重" outside a routine body.
  void Check(const std::string& context, TYOLFunctionModel* model,
             const TYOLMapInfos* map) const override;
};

// A check context's table of declared functions by name (letter case ignored); the
// declarations stay their owners'.
class TYOLDeclaredFunctions : public TYOLFunctionModel {
 public:
  // A later declaration of a name replaces the earlier one.
  void Add(const TYOLDeclareFunctionStatement& declaration);
  // Returns the registered object itself, or nullptr when the name is unknown. The caller must not
  // keep it longer than the owner of the declaration does.
  const TYOLDeclareFunctionStatement* FindDeclaration(const std::string& name) const;
  // The engine function of the declaration, or nil when the name is not declared.
  std::shared_ptr<zeb::IXIRFunction> FindDeclaredFunction(const std::string& name) override;

 private:
  // Holds borrowed addresses. An entry goes only when Add replaces it, so a declaration destroyed
  // earlier would leave a dangling pointer here.
  base::TStrKeyHash<const TYOLDeclareFunctionStatement*> FDeclarations{16, false,
                                                                       base::TKeyCase::Insensitive};
};

}  // namespace query
