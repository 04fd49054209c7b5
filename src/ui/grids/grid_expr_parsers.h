#pragma once

// The four parsers of grid-setting expressions. They compute nothing themselves: compiling
// gives every identifier a data type and an identifier code, and evaluating hands each
// variable to the grid's value callback, which fills it by that code. The codes below are
// the contract between the settings and the grids. The field-expression parser is the
// exception: it fills the field variables of a rule's field condition itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/xir.h"
#include "platform/zeb_expr_parser.h"

namespace zeb {
class IZEBTable;
class IZEBField;
class IZEBVarInfo;
}  // namespace zeb

namespace grids {

class TZEBCustomFieldSetting;

// Identifier codes of the record variables ("@Level" ... "@ColNo", "@EditText").
namespace gridvar {
inline constexpr int kLevel = -2;
inline constexpr int kRowNo = -3;
inline constexpr int kOrderNo = -4;
inline constexpr int kIsRoot = -5;
inline constexpr int kIsLeaf = -6;
inline constexpr int kIsTotal = -7;
inline constexpr int kIsLabel = -8;
inline constexpr int kCurrentRowNo = -9;
inline constexpr int kCellValue = -10;
inline constexpr int kRecNo = -11;
inline constexpr int kColNo = -12;
inline constexpr int kEditText = -50;
// A data item that is not a field of the table (a path, a list of another table).
inline constexpr int kDataItem = -1;
// "_Record", "_Table", "_Database" and "_Model" (any case): the objects behind a data cell,
// answered under kDataItem.
bool IsGridObjectName(std::string_view name);
// A nested-table field, and an "ExtProps[code]" field variable.
inline constexpr int kNested = -100;
// Field variables of rule field conditions: FieldName 1000 ... CellIdentity 1018.
inline constexpr int kFieldName = 1000;
inline constexpr int kCellIdentity = 1018;
}  // namespace gridvar

struct TZEBGridVarDef {
  const char* Name;
  int DataType;
  int Code;
  const char* Caption;
};
// The record variables in the order of their codes (-2 ... -12).
const std::vector<TZEBGridVarDef>& GridRecordVars();
// The 19 field variables (codes 1000 ... 1018).
const std::vector<TZEBGridVarDef>& GridFieldVars();

// Fills a variable by its code for (row, column); the grid that evaluates sets it.
using TZEBGridValueCallback =
    std::function<void(int row, int col, zeb::IXIRIdentifierNode& node, zeb::IXIRData& value)>;
// The owner's resolver: the data item of a name (nil: unknown). Resolvers that register
// items append them to their owner's referenced-items lists.
using TZEBGridVarResolver = std::function<std::shared_ptr<zeb::IZEBVarInfo>(const std::string&)>;

// Compiles a record expression over a table.
class TZEBGridRecordExprParser : public zeb::TZEBCustomExprParser {
 public:
  TZEBGridRecordExprParser() = default;
  // Compiles text over the expression engine of the table's model; compile errors
  // (EXIRError, or EZEBException "非法引用代码[%s]") propagate.
  void Create(const std::string& text, std::shared_ptr<zeb::IZEBTable> table,
              TZEBGridVarResolver resolver);
  template <class T = TZEBGridRecordExprParser>
  static std::unique_ptr<T> Make(const std::string& text, std::shared_ptr<zeb::IZEBTable> table,
                                 TZEBGridVarResolver resolver) {
    auto parser = std::make_unique<T>();
    parser->Create(text, std::move(table), std::move(resolver));
    return parser;
  }

  void SetValueCallback(TZEBGridValueCallback callback) { FValueCallback = std::move(callback); }
  // Evaluates at (row, column); values kept alive for this evaluation are released at its
  // end, also when it raises.
  void Evaluate(int row, int col);
  // Keeps a value made during the running evaluation alive until it ends.
  void KeepAlive(std::shared_ptr<void> value) { FKeepAlive.push_back(std::move(value)); }
  std::size_t KeptAliveCount() const { return FKeepAlive.size(); }

  const std::shared_ptr<zeb::IZEBTable>& Table() const { return FTable; }
  int CurrentRow() const { return FRow; }
  int CurrentCol() const { return FCol; }
  // Whether the compiled root is one identifier.
  bool RootIsVariable() const;

 protected:
  // Types one identifier; raises "非法引用代码[%s]" for a name that cannot be placed.
  virtual void IdentifierHandler(zeb::IXIRIdentifierNode& node, int& dataType);
  virtual void ValueHandler(zeb::IXIRIdentifierNode& node, zeb::IXIRData& value);
  // The own "@" variables this parser offers; true when the name is one of them.
  virtual bool ResolveOwnVariable(const std::string& name, int& dataType, int& code);

  TZEBGridVarResolver FResolver;
  TZEBGridValueCallback FValueCallback;
  std::shared_ptr<zeb::IZEBTable> FTable;
  int FRow = -1;
  int FCol = -1;

 private:
  std::vector<std::shared_ptr<void>> FKeepAlive;
};

// Header and total rows: the record variables without "@Level".
class TZEBGridExpandRowExprParser : public TZEBGridRecordExprParser {
 protected:
  bool ResolveOwnVariable(const std::string& name, int& dataType, int& code) override;
};

// Save rules: the record variables and "@EditText", answered with the edit text.
class TZEBGridSaveRuleParser : public TZEBGridRecordExprParser {
 public:
  void SetEditFieldName(const std::string& name);
  const std::string& GetEditFieldName() const { return FEditFieldName; }
  void SetEditText(std::string text) { FEditText = std::move(text); }
  const std::string& GetEditText() const { return FEditText; }

 protected:
  bool ResolveOwnVariable(const std::string& name, int& dataType, int& code) override;
  void ValueHandler(zeb::IXIRIdentifierNode& node, zeb::IXIRData& value) override;

 private:
  std::string FEditFieldName;
  std::string FEditText;
};

// Rule field conditions: the variables of one cell's field setting and field.
class TZEBGridFieldExprParser {
 public:
  // Compiles text over engine; compile errors propagate.
  TZEBGridFieldExprParser(std::shared_ptr<zeb::IXIREngine> engine, const std::string& text);
  void Evaluate(const TZEBCustomFieldSetting* fieldSetting, std::shared_ptr<zeb::IZEBField> field,
                TZEBGridValueCallback callback, int row, int col);
  std::shared_ptr<zeb::IXIRData> GetResult() const { return FParser->Result(); }
  int GetResultType() const { return FParser->ResultType(); }
  const std::shared_ptr<zeb::IXIRParser>& Parser() const { return FParser; }

 private:
  void IdentifierHandler(zeb::IXIRIdentifierNode& node, int& dataType);
  void ValueHandler(zeb::IXIRIdentifierNode& node, zeb::IXIRData& value);

  std::shared_ptr<zeb::IXIRParser> FParser;
  TZEBGridValueCallback FValueCallback;
  const TZEBCustomFieldSetting* FFieldSetting = nullptr;
  std::shared_ptr<zeb::IZEBField> FField;
  int FRow = -1;
  int FCol = -1;
};

// The expression engine of a table's model (the shared one when the table has no model).
std::shared_ptr<zeb::IXIREngine> GridExprEngine(const zeb::IZEBTable* table);
// Reads a condition result: null or an empty text is false, else the Boolean value.
bool GridConditionValue(const zeb::IXIRData& value);

}  // namespace grids
