// Field-setting stream (integers little-endian; short strings one length byte and the bytes,
// long strings an int32 length and the bytes; texts in GBK):
//   MergeID int32 | EditFieldName short | DisplayExpr long | SaveFieldName short |
//   SaveRule long | NullValDisplayStr long | ExtData long | EditTextIsDisplayText byte |
//   CellIdentity long | cell format (grid_setting_types.cpp) | ExtPropDefs (int32 count and
//   the definitions)

#include "ui/grids/field_setting.h"

#include <algorithm>

#include "base/format.h"
#include "base/reg_expr.h"
#include "base/str_utils.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/view.h"
#include "platform/model_stream.h"
#include "platform/zeb_classes.h"
#include "platform/zeb_utils.h"
#include "ui/grids/grid_setting.h"

namespace grids {

using namespace zeb::ZEBUtils;

// Filled with the table name and then the shown text; serves the edit and save names as well as
// the display expression.
const char* const kMsgAmpersandField =
    "表[%s]非法字段名称[%s]，\"&\"后必须为枚举字段、表达式字段、时间日期字段";

// The definitions object is made once here and never replaced, so ExtPropDefs() and the stream
// methods dereference it without a check.
TZEBCustomFieldSetting::TZEBCustomFieldSetting()
    : FExtPropDefs(std::make_shared<zeb::TZEBExtPropDefs>()) {}

TZEBCustomFieldSetting::~TZEBCustomFieldSetting() = default;

void TZEBCustomFieldSetting::CheckDesigning() const {
  if (!IsDesigning()) RaiseDesignOnly();
}

// Only stores the text, as the other expression setters do. Names are checked and parsers rebuilt
// by the next Prepare; until then DisplayParser and IsDirectField still describe the old text.
void TZEBCustomFieldSetting::SetEditFieldName(std::string_view value) {
  CheckDesigning();
  FEditFieldName = base::Trim(value);
}

void TZEBCustomFieldSetting::SetDisplayExpr(std::string_view value) {
  CheckDesigning();
  FDisplayExpr = base::Trim(value);
}

void TZEBCustomFieldSetting::SetSaveFieldName(std::string_view value) {
  CheckDesigning();
  FSaveFieldName = base::Trim(value);
}

void TZEBCustomFieldSetting::SetSaveRule(std::string_view value) {
  CheckDesigning();
  FSaveRule = base::Trim(value);
}

// Has no design check, unlike the expression setters, so it works in run state too. Prepare does
// not read this text.
void TZEBCustomFieldSetting::SetCellIdentity(std::string_view value) {
  FCellIdentity = base::Trim(value);
}

int TZEBCustomFieldSetting::GetResultType() const {
  if (IsDesigning()) RaiseRunOnly();
  // There is no parser before the first Prepare, for a label or after a failed compile.
  return FDisplayParser ? FDisplayParser->GetResultType() : 12;
}

std::shared_ptr<zeb::IZEBTableSchema> TZEBCustomFieldSetting::GetSchema() const {
  std::shared_ptr<zeb::IZEBTable> table = GetTable();
  return table ? table->Schema() : nullptr;
}

std::shared_ptr<zeb::IZEBVarInfo> TZEBCustomFieldSetting::ResolveDisplayVar(
    const std::string& name) {
  std::shared_ptr<zeb::IZEBTable> table = GetTable();
  std::shared_ptr<zeb::IZEBVarInfo> item = table ? table->FindVarInfo(name) : nullptr;
  if (!item) RaiseSettingError(base::Format("非法引用代码[%s]", {name}));
  // One entry per call, duplicates included. Prepare counts these entries to tell a direct field
  // from an expression.
  FRefs.Add(item, name);
  return item;
}

// Must leave FRefs alone: that list belongs to the display expression, and its count decides
// FIsDirectField.
std::shared_ptr<zeb::IZEBVarInfo> TZEBCustomFieldSetting::ResolveSaveRuleVar(
    const std::string& name) {
  std::shared_ptr<zeb::IZEBTable> table = GetTable();
  return table ? table->FindVarInfo(name) : nullptr;
}

// Relies on a non-empty DisplayExpr starting with "=", which holds where GetEditFieldSchema calls
// it. "= #Qty" gives "#Qty"; FindFieldSchema drops the "#".
std::string TZEBCustomFieldSetting::GetDisplayFieldName() const {
  if (!FDisplayExpr.empty()) return base::Trim(std::string_view(FDisplayExpr).substr(1));
  return FEditFieldName;
}

std::shared_ptr<zeb::IZEBFieldSchema> TZEBCustomFieldSetting::GetEditFieldSchema() {
  // With a display expression the answer depends on FIsDirectField, so it is meaningful only after
  // Prepare.
  if (!CanEditDirectly() || !GetTable()) return nullptr;
  return FindFieldSchema(GetDisplayFieldName());
}

// The test for names marked "&". The data type is normalized first, so types that map to
// dtDateTime pass as well.
bool TZEBCustomFieldSetting::IsDisplayableField(const zeb::IZEBFieldSchema& field) {
  const zeb::TZEBFieldKind kind = field.Kind();
  return kind == zeb::TZEBFieldKind::fkEnum || kind == zeb::TZEBFieldKind::fkExpr ||
         zeb::NormalizeDataType(field.DataType()) == zeb::TZEBDataType::dtDateTime;
}

// Tries the table's own fields first. Any other name must be known to the engine and compile to a
// single variable; its field then comes from the schema that the item itself belongs to, which may
// be another table's.
std::shared_ptr<zeb::IZEBFieldSchema> TZEBCustomFieldSetting::FindFieldSchema(
    const std::string& name) {
  std::string fieldName = name;
  if (!fieldName.empty() && (fieldName[0] == '#' || fieldName[0] == '&')) fieldName.erase(0, 1);
  std::shared_ptr<zeb::IZEBTable> table = GetTable();
  if (!table) return nullptr;
  if (auto field = table->Schema()->Fields().Find(fieldName)) return field;
  std::shared_ptr<zeb::IZEBVarInfo> item = table->FindVarInfo(fieldName);
  // The index is used below as a position in a field list, so an item with -1 has no field to
  // return.
  if (!item || item->GetIndex() == -1) return nullptr;
  std::shared_ptr<zeb::IZEBFieldSchema> result;
  try {
    auto parser = TZEBGridRecordExprParser::Make(
        fieldName, table, [this](const std::string& n) { return ResolveDisplayVar(n); });
    // A calculation compiles too but names no field; only a lone variable passes.
    if (parser->RootIsVariable() && item->TableSchema())
      result = item->TableSchema()->Fields().Item(item->GetIndex());
  } catch (const base::Exception&) {
    // A name that does not compile names no field.
  }
  // The trial compile registered its names through ResolveDisplayVar. They are dropped so that
  // they do not count as references of the display expression, which is why Prepare does its
  // lookups before compiling that expression.
  FRefs.Clear();
  return result;
}

// Tests name but puts shown into the message. An unknown field and an "&" before a field that is
// not displayable raise the same T. The name must not be empty, since its first character is read;
// Prepare guards both calls.
template <class T>
void TZEBCustomFieldSetting::CheckFieldName(const std::string& name, const std::string& shown,
                                            const char* message) {
  std::shared_ptr<zeb::IZEBFieldSchema> field = FindFieldSchema(name);
  if (!field) throw T(base::Format(message, {GetTableName(), shown}), GetIndex(), GetTableIndex());
  if (name[0] == '&' && !IsDisplayableField(*field))
    throw T(base::Format(kMsgAmpersandField, {GetTableName(), shown}), GetIndex(), GetTableIndex());
}

// Works in three stages: names, display expression, save rule. The names come first because their
// lookups may fill and clear FRefs, which the display expression then fills for good. An exception
// ends the run, so the later stages are not reached.
void TZEBCustomFieldSetting::Prepare() {
  if (!FEditFieldName.empty())
    CheckFieldName<EZEBFieldNameException>(FEditFieldName, FEditFieldName,
                                           "表[%s]非法编辑字段名[%s]");
  // Without a save field the edit field stands in for this check.
  const std::string saveName = FSaveFieldName.empty() ? FEditFieldName : FSaveFieldName;
  if (!saveName.empty())
    CheckFieldName<EZEBSaveFieldNameException>(saveName, FSaveFieldName,
                                               "表[%s]非法写入字段名[%s]");

  // Cleared before compiling, so that a label or a failed compile keeps no reference, parser or
  // direct flag from the previous text.
  FIsDirectField = false;
  FRefs.Clear();
  FDisplayParser.reset();
  SetIsLabel(false);
  std::string text = FDisplayExpr;
  // An edit field alone is displayed as itself: "Qty" without a display expression becomes "=Qty".
  if (text.empty() && !FEditFieldName.empty()) text = base::Format("=%s", {FEditFieldName});
  if (text.empty() || text[0] != '=') {
    SetIsLabel(true);
  } else {
    // Always throws, so the code after each call runs only for text that passed the test.
    auto raise = [this](const char* message) {
      throw EZEBDisplayExprException(base::Format(message, {GetTableName(), FDisplayExpr}),
                                     GetIndex(), GetTableIndex());
    };
    std::string body = base::Trim(std::string_view(text).substr(1));
    // The mark is not compiled. "=&Status" must name a displayable field and compiles as "Status";
    // "=#Qty" compiles as "Qty" without that test.
    if (!body.empty() && body[0] == '&') {
      body = base::Trim(std::string_view(body).substr(1));
      std::shared_ptr<zeb::IZEBFieldSchema> field = FindFieldSchema(body);
      if (!field || !IsDisplayableField(*field)) raise(kMsgAmpersandField);
    } else if (!body.empty() && body[0] == '#') {
      body = base::Trim(std::string_view(body).substr(1));
    }
    // "=" and "=#" arrive here with nothing left to compile.
    if (body.empty()) raise("表[%s]非法显示表达式[%s]");
    try {
      FDisplayParser =
          CreateDisplayParser(body, [this](const std::string& n) { return ResolveDisplayVar(n); });
    } catch (const base::Exception&) {
      // Names met before the failure are already registered and would otherwise remain without a
      // parser.
      FRefs.Clear();
      raise("表[%s]非法显示表达式[%s]");
    }
    // "Qty" is a lone variable with one reference, so the cell can be edited directly if that item
    // has a field index. "Qty*2" may have one reference as well, but its root is an operator.
    FIsDirectField =
        FDisplayParser->RootIsVariable() && FRefs.Count() == 1 && FRefs.Item(0)->GetIndex() != -1;
  }

  FSaveRuleParser.reset();
  if (!FSaveRule.empty()) {
    try {
      auto parser = std::make_unique<TZEBGridSaveRuleParser>();
      parser->SetEditFieldName(FEditFieldName);
      parser->Create(FSaveRule, GetTable(),
                     [this](const std::string& n) { return ResolveSaveRuleVar(n); });
      // Taken over only once Create has succeeded, so FSaveRuleParser is either null or a compiled
      // rule.
      FSaveRuleParser = std::move(parser);
    } catch (const base::Exception&) {
      throw EZEBSaveRuleException(
          base::Format("表[%s]非法写入规则[%s]", {GetTableName(), FSaveRule}), GetIndex(),
          GetTableIndex());
    }
  }
}

// Must read in exactly the order SaveToStream writes. The texts go straight into the fields, past
// the design check and trimming of the setters. Nothing is compiled here, so Prepare has to
// follow.
void TZEBCustomFieldSetting::LoadFromStream(base::TStream& stream) {
  FMergeID = ReadInteger(stream);
  FEditFieldName = ReadShortString(stream);
  FDisplayExpr = ReadString(stream);
  FSaveFieldName = ReadShortString(stream);
  FSaveRule = ReadString(stream);
  FNullValDisplayStr = ReadString(stream);
  FExtData = ReadString(stream);
  FEditTextIsDisplayText = ReadBoolean(stream);
  FCellIdentity = ReadString(stream);
  FCellFormat.LoadFromStream(stream);
  zeb::TZEBExtPropDefsStreamBuilder::ReadFromStream(stream, *FExtPropDefs);
}

// Parsers, references and the direct flag are left out because Prepare derives them from the
// stored texts.
void TZEBCustomFieldSetting::SaveToStream(base::TStream& stream) const {
  WriteInteger(stream, FMergeID);
  WriteShortString(stream, FEditFieldName);
  WriteString(stream, FDisplayExpr);
  WriteShortString(stream, FSaveFieldName);
  WriteString(stream, FSaveRule);
  WriteString(stream, FNullValDisplayStr);
  WriteString(stream, FExtData);
  WriteBoolean(stream, FEditTextIsDisplayText);
  WriteString(stream, FCellIdentity);
  FCellFormat.SaveToStream(stream);
  zeb::TZEBExtPropDefsStreamBuilder::WriteToStream(stream, *FExtPropDefs);
}

// ---- header and total rows ------------------------------------------------------------------

TZEBExpandRowFieldSetting::TZEBExpandRowFieldSetting(TZEBExpandRowFieldSettings* owner)
    : FOwner(owner) {}

TZEBExpandRowFieldSetting::~TZEBExpandRowFieldSetting() = default;

int TZEBExpandRowFieldSetting::GetIndex() const {
  return FOwner->IndexOf(this);
}

bool TZEBExpandRowFieldSetting::IsOnFixedCol() const {
  TZEBGridSetting* grid = FOwner->Owner() ? FOwner->Owner()->GetGridSetting() : nullptr;
  // A cell's position in its row is its column number: with 2 fixed columns, cells 0 and 1
  // qualify.
  return grid && GetIndex() < grid->GetFixedCols();
}

// The grid setting has the first say, and when RewriteTotals succeeds its text stands. Otherwise
// the aggregates are rewritten against the view, and without a view or table the body passes
// unchanged. The owner and its grid setting must exist.
std::string TZEBExpandRowFieldSetting::RewriteAggregates(const std::string& body) const {
  TZEBTableSetting* tableSetting = FOwner->Owner();
  std::string rewritten;
  if (tableSetting->GetGridSetting()->RewriteTotals(*tableSetting, body, rewritten))
    return rewritten;
  const std::shared_ptr<zeb::IZEBView>& view = tableSetting->GetView();
  if (!view || !view->Table()) return body;
  // The engine reads aggregates as functions over a conditioned column ("sum(T.F[cond])"):
  // the rows are those the view shows, so its filter is the condition.
  const std::string condition = view->Filter().empty() ? std::string("True") : view->Filter();
  // First pass, for plain names: with table T and filter "Qty>0", "grid.sum(Qty)" becomes
  // "sum(T.Qty[Qty>0])".
  base::TRegExpr plain(R"(grid.(sum|count|max|min|average)\(([_a-zA-Z\d]+)\))");
  plain.SetModifierI(true);
  std::string result =
      plain.Replace(body, base::Format("$1(%s.$2[%s])", {view->Table()->Name(), condition}));
  // Second pass, for names with dots, which already carry their table: "grid.max(A.B)" becomes
  // "max(A.B[Qty>0])". What the first pass rewrote has lost its "grid." and does not match again.
  base::TRegExpr path(R"(grid.(sum|count|max|min|average)\(([._a-zA-Z\d]+)\))");
  path.SetModifierI(true);
  return path.Replace(result, base::Format("$1($2[%s])", {condition}));
}

void TZEBExpandRowFieldSetting::Prepare() {
  FRefs.Clear();
  FParser.reset();
  // Text without a leading "=" is shown as it stands and has no parser.
  if (FValue.empty() || FValue[0] != '=') {
    FResultType = 12;
    FIsPlainText = true;
    return;
  }
  std::shared_ptr<zeb::IZEBTable> table = FOwner->Owner()->GetTable();
  try {
    const std::string body = RewriteAggregates(FValue.substr(1));
    FParser = FOwner->Owner()->GetGridSetting()->CreateExpandRowParser(
        body, table, [this, table](const std::string& name) {
          // An unknown name is handed to the parser as null and not registered; nothing is raised
          // here, unlike in ResolveDisplayVar.
          std::shared_ptr<zeb::IZEBVarInfo> item = table ? table->FindVarInfo(name) : nullptr;
          if (item) FRefs.Add(item, name);
          return item;
        });
  } catch (const base::Exception&) {
    FRefs.Clear();
    // Does not return, so the result type and the plain-text flag below change only after a
    // successful compile.
    RaiseValueError();
  }
  FResultType = FParser->GetResultType();
  FIsPlainText = false;
}

// The exception carries the cell's column position and the index of the table setting, so a
// handler can find the cell.
void TZEBHeaderRowFieldSetting::RaiseValueError() const {
  TZEBTableSetting* tableSetting = Owner()->Owner();
  throw EZEBHeaderRowExprException(
      base::Format("表[%s]非法带区标题行表达式[%s]", {tableSetting->GetDisplayName(), GetValue()}),
      GetIndex(), tableSetting->GetIndex());
}

void TZEBTotalRowFieldSetting::RaiseValueError() const {
  TZEBTableSetting* tableSetting = Owner()->Owner();
  throw EZEBTotalRowExprException(
      base::Format("表[%s]非法合计行表达式[%s]", {tableSetting->GetDisplayName(), GetValue()}),
      GetIndex(), tableSetting->GetIndex());
}

// Cells store no index. Searching by pointer keeps GetIndex right after Insert, Delete and Move.
int TZEBExpandRowFieldSettings::IndexOf(const TZEBExpandRowFieldSetting* item) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == item) return static_cast<int>(i);
  return -1;
}

// Grows and shrinks at the end, so the cells in front keep their content. A negative count empties
// the row.
void TZEBExpandRowFieldSettings::SetCount(int count) {
  while (GetCount() < count) FItems.push_back(CreateItem());
  while (GetCount() > std::max(count, 0)) FItems.pop_back();
}

void TZEBExpandRowFieldSettings::Insert(int index) {
  // An index out of range appends: with 3 cells, both -1 and 7 insert at 3.
  if (index < 0 || index > GetCount()) index = GetCount();
  FItems.insert(FItems.begin() + index, CreateItem());
}

// The index must name an existing cell, as erase does not check it. The cell is destroyed, so
// pointers from GetItem to it become invalid.
void TZEBExpandRowFieldSettings::Delete(int index) {
  FItems.erase(FItems.begin() + index);
}

void TZEBExpandRowFieldSettings::Move(int from, int to) {
  auto item = std::move(FItems[from]);
  FItems.erase(FItems.begin() + from);
  // The target counts after the removal: Move(0, 2) on A B C D gives B C A D.
  FItems.insert(FItems.begin() + to, std::move(item));
}

// The first cell that fails ends the loop with its exception, and the cells after it are not
// prepared.
void TZEBExpandRowFieldSettings::Prepare() {
  for (auto& item : FItems) item->Prepare();
}

}  // namespace grids
