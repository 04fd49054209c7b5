/*
 * Evaluates expression texts by handing them on to a table, a record or a parser of the expression
 * engine. TZEBRecordExpr compiles its text against the table to reject a bad one early and to
 * learn the result type, then evaluates that text record by record. The engine used without a
 * model sits in one process-wide slot guarded by a mutex, so an engine set at run time is found by
 * later calls.
 */
#include "platform/data_source_expr.h"

#include <mutex>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "platform/engine_loader.h"
#include "platform/expr_data.h"
#include "platform/zeb_exception.h"
#include "platform/zeb_utils.h"

namespace zeb {

namespace {

std::mutex& EngineLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<IXIREngine>& EngineSlot() {
  static std::shared_ptr<IXIREngine> engine;
  return engine;
}

// Integer results count as conditions too: 0 is false and 5 is true, while a float or text result
// is false whatever it holds.
bool FilterHolds(const IXIRData& value) {
  if (value.GetIsNull() || value.GetIsInvalid()) return false;
  const int type = XIRBaseType(value.GetDataType());
  if (type == ZEBUtils::edtBoolean) return value.GetAsBoolean();
  if (type == ZEBUtils::edtInteger || type == ZEBUtils::edtInt64) return value.GetAsInt64() != 0;
  return false;
}

}  // namespace

TZEBRecordExpr::TZEBRecordExpr(std::shared_ptr<IZEBTable> table, const std::string& text)
    : FTable(std::move(table)), FText(text) {
  if (!FTable) throw EXIRError("表达式没有数据表", 0);
  TZEBCompileResult compiled = FTable->CompileFieldPath(text);
  if (compiled.Error) throw EXIRError(compiled.Message, 0);
  FDataType = compiled.DataType;
}

std::shared_ptr<IXIRData> TZEBRecordExpr::Evaluate(const IZEBRecord* record) const {
  // A deleted record is treated like a missing one: the result is a null of the compiled type, so
  // Test gives false for it.
  if (record && !record->IsDeleted()) return record->Evaluate(FText);
  auto value = ZEBDataExprs::ExpressionEngine()->GetDataTypeCenter()->CreateData(FDataType);
  if (!value) throw EXIRError("非法数据类型", 0);
  value->SetIsNull(true);
  return value;
}

bool TZEBRecordExpr::Test(const IZEBRecord* record) const {
  auto value = Evaluate(record);
  return value && FilterHolds(*value);
}

bool TZEBRecordExpr::TestStrict(const IZEBRecord* record) const {
  auto value = Evaluate(record);
  // Null passes this check and tests as false; only a missing or invalid value raises.
  if (!value || value->GetIsInvalid()) throw EXIRError("节点值非法", 0);
  return FilterHolds(*value);
}

namespace ZEBDataExprs {

void SetExpressionEngine(std::shared_ptr<IXIREngine> engine) {
  std::lock_guard lock(EngineLock());
  EngineSlot() = std::move(engine);
}

std::shared_ptr<IXIREngine> ExpressionEngine() {
  {
    // The slot is read and copied under the lock, which the inner block releases before the
    // fallback goes to the engine library.
    std::lock_guard lock(EngineLock());
    if (EngineSlot()) return EngineSlot();
  }
  return ZEBEngineUtils::GetEngine("")->GetExpressionEngine();
}

TZEBCompileResult Compile(const std::shared_ptr<IZEBTable>& table, const std::string& text) {
  // A missing table comes back as an error result here, where the CreateEvaluator functions below
  // raise for it.
  if (!table) return TZEBCompileResult{true, 0, "表达式没有数据表"};
  return table->CompileFieldPath(text);
}

std::shared_ptr<IZEBExprEvaluator> CreateEvaluator(const std::shared_ptr<IZEBRecord>& record,
                                                   const std::string& text) {
  if (!record) throw EXIRError("表达式没有数据表", 0);
  return record->CreateEvaluator(text);
}

std::shared_ptr<IZEBExprEvaluator> CreateEvaluator(const std::shared_ptr<IZEBTable>& table,
                                                   const std::string& text) {
  if (!table) throw EXIRError("表达式没有数据表", 0);
  return table->CreateEvaluator(text);
}

std::shared_ptr<IXIRData> EvaluateText(const std::string& text) {
  auto parser = ExpressionEngine()->CreateParser();
  parser->Compile(text);
  parser->Evaluate();
  return parser->Result();
}

std::vector<TXIRToken> Tokenize(const std::string& text) {
  auto parser = ExpressionEngine()->CreateParser();
  parser->SetFieldBrackets('[', ']');
  parser->SetFieldBrackets2('{', '}');
  return parser->Tokenize(text);
}

std::shared_ptr<IZEBTable> ExecuteSQL(IZEBModel& model, const std::string& sql) {
  auto result = model.ExecuteSQL(sql, TZEBSQLMode::ReadOnly);
  if (!result) throw EZEBException("SQL语句没有结果", -1);
  return result;
}

}  // namespace ZEBDataExprs

}  // namespace zeb
