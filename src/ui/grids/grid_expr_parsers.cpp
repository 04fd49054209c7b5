/*
 * Gives the names in grid-setting expressions a type and a code while the text compiles, and
 * supplies their values while it is evaluated. In the record parsers, IdentifierHandler places a
 * name as an own variable, a field or a data item, and ValueHandler later passes the code with the
 * current cell to the grid's callback. Subclasses change the set of own variables through
 * ResolveOwnVariable. The field parser works from a fixed table and reads the values from the
 * setting and field given to Evaluate. A parser must be compiled before it is evaluated, and its
 * callbacks hold its address, so it must not be moved or copied afterwards.
 */
#include "ui/grids/grid_expr_parsers.h"

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/xir_evaluator.h"
#include "platform/engine_loader.h"
#include "platform/zeb_classes.h"
#include "ui/grids/field_setting.h"
#include "ui/grids/grid_setting_types.h"

namespace grids {

using zeb::IXIRData;
using zeb::IXIRIdentifierNode;

// Built on the first call and shared by all parsers from then on. A code added here also needs an
// answer in the grid's value callback, since the record parsers do not compute these values.
const std::vector<TZEBGridVarDef>& GridRecordVars() {
  static const std::vector<TZEBGridVarDef> vars = {
      {"@Level", 10, gridvar::kLevel, "记录级别"},
      {"@RowNo", 10, gridvar::kRowNo, "行号"},
      {"@OrderNo", 10, gridvar::kOrderNo, "顺序号"},
      {"@IsRoot", 13, gridvar::kIsRoot, "是否根节点"},
      {"@IsLeaf", 13, gridvar::kIsLeaf, "是否叶节点"},
      {"@IsTotal", 13, gridvar::kIsTotal, "是否合计行"},
      {"@IsLabel", 13, gridvar::kIsLabel, "是否标签"},
      {"@CurrentRowNo", 10, gridvar::kCurrentRowNo, "当前选中行"},
      {"@CellValue", 12, gridvar::kCellValue, "单元格内容"},
      {"@RecNo", 10, gridvar::kRecNo, ""},
      {"@ColNo", 10, gridvar::kColNo, "列号"},
  };
  return vars;
}

// Each type must fit the setter that TZEBGridFieldExprParser::ValueHandler uses for the code: 10
// goes with SetAsInteger, 12 with SetAsString and 13 with SetAsBoolean. A new entry needs a case
// there as well.
const std::vector<TZEBGridVarDef>& GridFieldVars() {
  static const std::vector<TZEBGridVarDef> vars = {
      {"FieldName", 12, 1000, "字段名称"},         {"AliasName", 12, 1001, "字段别名"},
      {"FieldKind", 10, 1002, "字段类型"},         {"DataType", 10, 1003, "数据类型"},
      {"Readonly", 13, 1004, "是否只读字段"},      {"IsCalcField", 13, 1005, "是否计算字段"},
      {"IsExprField", 13, 1006, "是否表达式字段"}, {"IsNull", 13, 1007, "是否为空"},
      {"DataIsNull", 13, 1008, "原始值是否为空"},  {"IsInvalid", 13, 1009, "是否非法"},
      {"ExtStatus", 13, 1010, "字段扩展状态"},     {"ColNo", 10, 1011, "列号"},
      {"IsLabel", 13, 1012, "是否标签"},           {"TitleName", 12, 1013, "标题名称"},
      {"EditFieldName", 12, 1014, "编辑字段名称"}, {"DisplayExpr", 12, 1015, "显示表达式"},
      {"ExtData", 12, 1016, "扩展数据"},           {"ColIdentity", 12, 1017, "列标识符"},
      {"CellIdentity", 12, 1018, "单元格标识符"},
  };
  return vars;
}

// Each missing link, be it the table, its model or the model's engine, leads to the shared engine.
// The callers use the result without a null test.
std::shared_ptr<zeb::IXIREngine> GridExprEngine(const zeb::IZEBTable* table) {
  if (table) {
    if (auto model = table->Model())
      if (auto engine = model->Engine()) return engine->GetExpressionEngine();
  }
  return zeb::ZEBEngineUtils::GetEngine("")->GetExpressionEngine();
}

bool GridConditionValue(const IXIRData& value) {
  if (value.GetIsNull()) return false;
  // Empty text is settled before GetAsBoolean, so a condition that yields no text counts as not
  // met and is never converted.
  if (zeb::XIRBaseType(value.GetDataType()) == 12 && value.GetAsString().empty()) return false;
  return value.GetAsBoolean();
}

namespace {

// Marked noreturn because callers go on to use the pointer they have just tested.
// RaiseSettingError must therefore always throw.
[[noreturn]] void RaiseBadReference(const std::string& name) {
  RaiseSettingError(base::Format("非法引用代码[%s]", {name}));
}

int FieldVarType(const zeb::IZEBFieldSchema& field) {
  // Tested before the category, so an unstored field is typed 12 whatever its category says.
  if (zeb::NormalizeDataType(field.DataType()) == zeb::TZEBDataType::dtUnstored) return 12;
  switch (field.Category()) {
    case zeb::TZEBTypeCategory::Integer:
      return 30;
    case zeb::TZEBTypeCategory::Float:
      return 31;
    case zeb::TZEBTypeCategory::String:
      return 32;
    case zeb::TZEBTypeCategory::Boolean:
      return 33;
    case zeb::TZEBTypeCategory::DateTime:
      return 34;
    default:
      // Zero leaves the identifier untyped, the same mark the expand-row parser uses to refuse a
      // name.
      return 0;
  }
}

// Compares without regard to case and takes the first match. When nothing matches, type and code
// keep the caller's values.
bool FindVar(const std::vector<TZEBGridVarDef>& vars, const std::string& name, int& type,
             int& code) {
  for (const TZEBGridVarDef& var : vars)
    if (base::SameText(name, var.Name)) {
      type = var.DataType;
      code = var.Code;
      return true;
    }
  return false;
}

// "ExtProps[" code "]": the code, or false for any other name.
bool ExtPropCode(const std::string& name, std::string& code) {
  constexpr std::string_view kPrefix = "ExtProps[";
  // The length test comes first, so back() is never called on an empty name. A bare "ExtProps[" is
  // refused, but "ExtProps[]" passes with an empty code.
  if (name.size() <= kPrefix.size() || name.back() != ']' ||
      !base::SameText(std::string_view(name).substr(0, kPrefix.size()), kPrefix))
    return false;
  // For "ExtProps[abc]" the size is 13 and the prefix 9, so 13 - 9 - 1 = 3 characters from
  // position 9 give "abc". The code keeps its case, although the prefix matches in any case.
  code = name.substr(kPrefix.size(), name.size() - kPrefix.size() - 1);
  return true;
}

constexpr int kObjectType = 15;

// Clears the values kept alive for one evaluation, also when it raises.
struct TKeepAliveReset {
  std::vector<std::shared_ptr<void>>& List;
  ~TKeepAliveReset() { List.clear(); }
};

}  // namespace

bool gridvar::IsGridObjectName(std::string_view name) {
  return base::SameText(name, "_Record") || base::SameText(name, "_Table") ||
         base::SameText(name, "_Database") || base::SameText(name, "_Model");
}

// ---- record parser ---------------------------------------------------------------------------

void TZEBGridRecordExprParser::Create(const std::string& text,
                                      std::shared_ptr<zeb::IZEBTable> table,
                                      TZEBGridVarResolver resolver) {
  // The table and resolver must be in place before the base class compiles, because
  // IdentifierHandler reads both during the compilation.
  FTable = std::move(table);
  FResolver = std::move(resolver);
  // Done here and not in a constructor so that the virtual handlers of the subclasses are reached;
  // during base construction the overrides would not be called.
  TZEBCustomExprParser::Create(
      GridExprEngine(FTable.get()), text, 0, 0,
      [this](IXIRIdentifierNode& node, int& dataType) { IdentifierHandler(node, dataType); });
  FParser->SetValueCallback(
      [this](IXIRIdentifierNode& node, IXIRData& value) { ValueHandler(node, value); });
}

bool TZEBGridRecordExprParser::ResolveOwnVariable(const std::string& name, int& dataType,
                                                  int& code) {
  return FindVar(GridRecordVars(), name, dataType, code);
}

void TZEBGridRecordExprParser::IdentifierHandler(IXIRIdentifierNode& node, int& dataType) {
  const std::string name = node.Name();
  int code = 0;
  int type = 0;
  // Own variables are tried first and hide a field or data item of the same name.
  if (ResolveOwnVariable(name, type, code)) {
    dataType = type;
    node.SetCode(code);
    return;
  }
  std::shared_ptr<zeb::IZEBTableSchema> schema = FTable ? FTable->Schema() : nullptr;
  auto resolve = [&](const std::string& itemName) {
    return FResolver ? FResolver(itemName) : nullptr;
  };
  // Both prefixes are resolved to an index in this table's fields and typed 12, whatever the
  // field's own type. For "#Price" the lookup uses "Price"; the code does not carry the prefix,
  // but node.Name() still does.
  if (!name.empty() && (name[0] == '#' || name[0] == '&')) {
    const std::string rest = name.substr(1);
    int index = schema ? schema->Fields().IndexOf(rest) : -1;
    // Called even when the field was found, because a resolver may record the item as referenced
    // by its owner.
    std::shared_ptr<zeb::IZEBVarInfo> item = resolve(rest);
    if (index < 0) {
      // An index from the resolver is accepted only if the item belongs to this very schema; an
      // index into another table would select an unrelated field here. Without a table every
      // prefixed name ends in the error.
      if (!item || item->GetIndex() == -1 || !schema || item->TableSchema() != schema)
        RaiseBadReference(name);
      index = item->GetIndex();
    }
    node.SetCode(index);
    dataType = 12;
    return;
  }
  std::shared_ptr<zeb::IZEBFieldSchema> field = schema ? schema->Fields().Find(name) : nullptr;
  // A real field with one of these names wins, because the field lookup came first.
  if (!field && gridvar::IsGridObjectName(name)) {
    // The cell's record, table, database or model, handed over by the grid as an interface.
    node.SetCode(gridvar::kDataItem);
    dataType = kObjectType;
    return;
  }
  if (!field) {
    std::shared_ptr<zeb::IZEBVarInfo> item = resolve(name);
    if (!item) RaiseBadReference(name);
    // Objects and data items share this code, so the value callback has to tell them apart by the
    // node's name.
    node.SetCode(gridvar::kDataItem);
    dataType = item->DataType();
    return;
  }
  // Typed as text under a code of its own, and left before the resolver is called, so a nested
  // table is not reported as a referenced item.
  if (field->Kind() == zeb::TZEBFieldKind::fkNestedTable) {
    node.SetCode(gridvar::kNested);
    dataType = 12;
    return;
  }
  node.SetCode(field->Index());
  dataType = FieldVarType(*field);
  // The result is dropped on purpose: the field already supplied type and code, and the call only
  // gives the resolver the chance to register the reference.
  resolve(name);
}

void TZEBGridRecordExprParser::ValueHandler(IXIRIdentifierNode& node, IXIRData& value) {
  // Without a callback the value stays as the evaluator passed it in.
  if (FValueCallback) FValueCallback(FRow, FCol, node, value);
}

void TZEBGridRecordExprParser::Evaluate(int row, int col) {
  FRow = row;
  FCol = col;
  // Declared before the evaluation so that its destructor runs after it. One parser runs one
  // evaluation at a time: a nested call would replace the current cell and empty the list that the
  // outer one still uses.
  TKeepAliveReset reset{FKeepAlive};
  FParser->Evaluate();
}

// True for an expression like "Price" and false for "Price + 1". May also be asked before Create,
// when there is no parser yet, and then answers false.
bool TZEBGridRecordExprParser::RootIsVariable() const {
  return FParser && FParser->Root() && FParser->Root()->Kind() == zeb::kXIRIdentifierNode;
}

bool TZEBGridExpandRowExprParser::ResolveOwnVariable(const std::string& name, int& dataType,
                                                     int& code) {
  if (base::SameText(name, "@Level")) {
    // Not offered here: left untyped, so the compilation reports it.
    dataType = 0;
    code = 0;
    // Returning true stops the search. With false, IdentifierHandler would go on to look for a
    // field or data item called "@Level".
    return true;
  }
  return TZEBGridRecordExprParser::ResolveOwnVariable(name, dataType, code);
}

void TZEBGridSaveRuleParser::SetEditFieldName(const std::string& name) {
  FEditFieldName = base::Trim(name);
}

bool TZEBGridSaveRuleParser::ResolveOwnVariable(const std::string& name, int& dataType, int& code) {
  if (base::SameText(name, "@EditText")) {
    dataType = 12;
    code = gridvar::kEditText;
    return true;
  }
  return TZEBGridRecordExprParser::ResolveOwnVariable(name, dataType, code);
}

// Answers the edit text from the parser itself, so the grid's callback never sees that code. The
// text is read at evaluation time: one compiled rule can check many inputs if SetEditText is
// called before each Evaluate.
void TZEBGridSaveRuleParser::ValueHandler(IXIRIdentifierNode& node, IXIRData& value) {
  if (node.Code() == gridvar::kEditText) {
    value.SetAsString(FEditText);
    return;
  }
  TZEBGridRecordExprParser::ValueHandler(node, value);
}

// ---- field-expression parser ---------------------------------------------------------------

TZEBGridFieldExprParser::TZEBGridFieldExprParser(std::shared_ptr<zeb::IXIREngine> engine,
                                                 const std::string& text) {
  FParser = engine->CreateParser();
  // Both bracket pairs are set before Compile, since they decide how the text is split into names.
  FParser->SetFieldBrackets('[', ']');
  FParser->SetFieldBrackets2('{', '}');
  zeb::TXIRCompileOptions options;
  options.OnType = [this](IXIRIdentifierNode& node, int& dataType) {
    IdentifierHandler(node, dataType);
  };
  FParser->Compile(text, options);
  FParser->SetValueCallback(
      [this](IXIRIdentifierNode& node, IXIRData& value) { ValueHandler(node, value); });
}

// An unknown name raises nothing here, unlike in the record parser; its type and code are simply
// left as they came.
void TZEBGridFieldExprParser::IdentifierHandler(IXIRIdentifierNode& node, int& dataType) {
  int type = 0;
  int code = 0;
  std::string extCode;
  if (FindVar(GridFieldVars(), node.Name(), type, code)) {
    dataType = type;
    node.SetCode(code);
  } else if (ExtPropCode(node.Name(), extCode)) {
    dataType = 12;
    node.SetCode(gridvar::kNested);
  }
}

// The setting is kept as a bare pointer and must live until the evaluation ends. The field is
// shared and stays held until the next call replaces it.
void TZEBGridFieldExprParser::Evaluate(const TZEBCustomFieldSetting* fieldSetting,
                                       std::shared_ptr<zeb::IZEBField> field,
                                       TZEBGridValueCallback callback, int row, int col) {
  FFieldSetting = fieldSetting;
  FField = std::move(field);
  FValueCallback = std::move(callback);
  FRow = row;
  FCol = col;
  FParser->Evaluate();
}

void TZEBGridFieldExprParser::ValueHandler(IXIRIdentifierNode& node, IXIRData& value) {
  const TZEBCustomFieldSetting* fs = FFieldSetting;
  std::shared_ptr<zeb::IZEBFieldSchema> schema = FField ? FField->Schema() : nullptr;
  const int code = node.Code();
  switch (code) {
    case 1000:
      value.SetAsString(FField ? FField->Name() : std::string());
      break;
    case 1001:
      value.SetAsString(schema ? schema->Alias() : std::string());
      break;
    case 1002:
      // The mask limits real kinds to 0 to 127, so -1 can only mean that there is no field schema.
      // The data type below follows the same rule.
      value.SetAsInteger(schema ? static_cast<int>(schema->Kind()) & 0x7F : -1);
      break;
    case 1003:
      value.SetAsInteger(FField ? static_cast<int>(FField->DataType()) & 0x7F : -1);
      break;
    case 1004:
      // Without a field the answer is the cautious one: read-only here, and null in the two null
      // checks below.
      value.SetAsBoolean(FField ? FField->IsReadOnly() : true);
      break;
    case 1005:
      value.SetAsBoolean(schema && schema->Kind() == zeb::TZEBFieldKind::fkCalc);
      break;
    case 1006:
      // A calculated field counts as an expression field too, so it answers true to both 1005 and
      // 1006, while fkExpr answers true to 1006 only.
      value.SetAsBoolean(schema && (schema->Kind() == zeb::TZEBFieldKind::fkExpr ||
                                    schema->Kind() == zeb::TZEBFieldKind::fkCalc));
      break;
    case 1007:
      value.SetAsBoolean(FField ? FField->IsNull() : true);
      break;
    case 1008:
      value.SetAsBoolean(FField ? FField->DataIsNull() : true);
      break;
    case 1009:
      value.SetAsBoolean(FField ? FField->IsInvalid() : false);
      break;
    case 1010:
      value.SetAsBoolean(FField ? FField->ExtStatus() : false);
      break;
    case 1011:
      value.SetAsInteger(FCol);
      break;
    case 1012:
      value.SetAsBoolean(fs && fs->IsLabel());
      break;
    case 1013:
      value.SetAsString(fs ? fs->GetTitleName() : std::string());
      break;
    case 1014:
      value.SetAsString(fs ? fs->GetEditFieldName() : std::string());
      break;
    case 1015:
      value.SetAsString(fs ? fs->GetDisplayExpr() : std::string());
      break;
    case 1016:
      value.SetAsString(fs ? fs->GetExtData() : std::string());
      break;
    case 1017:
      value.SetAsString(fs ? fs->GetColIdentity() : std::string());
      break;
    case 1018:
      value.SetAsString(fs ? fs->GetCellIdentity() : std::string());
      break;
    case gridvar::kNested: {
      std::string extCode;
      // Null is set first and stays when the schema, its definitions or the code is missing. The
      // code is cut out of the name again, because all such variables share one identifier code.
      value.SetIsNull(true);
      if (schema && ExtPropCode(node.Name(), extCode))
        if (auto defs = schema->ExtPropDefs())
          if (auto def = defs->Find(extCode)) value.SetAsString(def->GetValue());
      break;
    }
    default:
      break;
  }
  // Only the read-only answer is offered to the grid, after the field's own answer has been filled
  // in, so the callback can keep it or overrule it.
  if (code == 1004 && FValueCallback) FValueCallback(FRow, FCol, node, value);
}

}  // namespace grids
