#include "platform/data_source_expr.h"

#include <map>
#include <mutex>

#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/engine_loader.h"
#include "platform/expr_data.h"
#include "platform/zeb_exception.h"
#include "platform/zeb_utils.h"

namespace zeb {

// One name of the text: the foreign keys to follow ("~A.~B", empty for a field of the record
// itself) and the field read at the end of them.
struct TZEBRecordExpr::TBinding {
  std::string Hops;
  int Field = -1;
};

namespace {

// Resolves a name against schema; false when it names no field.
bool Bind(const IZEBTableSchema& start, const std::string& name, std::string& hops, int& field,
          int& type, std::vector<std::shared_ptr<IZEBFieldSchema>>& reads) {
  auto parts = base::SplitString(name, '.');
  if (parts.empty()) return false;
  const IZEBTableSchema* schema = &start;
  std::shared_ptr<IZEBTableSchema> hold;  // keeps the referenced schema alive while walking
  std::vector<std::shared_ptr<IZEBFieldSchema>> found;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part.size() < 2 || part[0] != '~') return false;
    auto key = schema->Fields().Find(part.substr(1));
    if (!key || key->Kind() != TZEBFieldKind::fkForeignKey) return false;
    hold = key->RefSchema();
    if (!hold) return false;
    found.push_back(key);
    schema = hold.get();
    if (!hops.empty()) hops += ".";
    hops += part;
  }
  std::string last = parts.back();
  if (!last.empty() && last[0] == '~') last.erase(0, 1);
  const int index = schema->Fields().IndexOf(last);
  if (index < 0) return false;
  auto target = schema->Fields().Item(index);
  type = ZEBUtils::FieldDataTypeToExprType(static_cast<int>(target->DataType()));
  if (type == 0) return false;
  found.push_back(target);
  field = index;
  reads.insert(reads.end(), found.begin(), found.end());
  return true;
}

std::mutex& EngineLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<IXIREngine>& EngineSlot() {
  static std::shared_ptr<IXIREngine> engine;
  return engine;
}

// Tells listeners; shared with the field-change handlers so that they never outlive it.
struct TNotifier {
  std::map<TZEBHandlerId, std::function<void()>> Listeners;
  std::function<void()> OnChange;
  TZEBHandlerId NextId = 1;
  void Fire() {
    auto listeners = Listeners;
    auto onChange = OnChange;
    for (auto& [id, listener] : listeners) listener();
    if (onChange) onChange();
  }
};

class TRecordEvaluator : public IZEBExprEvaluator {
 public:
  TRecordEvaluator(std::shared_ptr<IZEBTable> table, std::shared_ptr<IZEBRecord> record,
                   const std::string& text)
      : FExpr(std::move(table), text),
        FRecord(std::move(record)),
        FNotifier(std::make_shared<TNotifier>()) {
    std::weak_ptr<TNotifier> notifier = FNotifier;
    for (auto& field : FExpr.Reads()) {
      TZEBHandlerId id = field->AddChangeHandler([notifier](IZEBField&) {
        if (auto alive = notifier.lock()) alive->Fire();
      });
      FHandlers.emplace_back(field, id);
    }
  }
  ~TRecordEvaluator() override {
    for (auto& [field, id] : FHandlers) {
      try {
        field->RemoveChangeHandler(id);
      } catch (...) {
      }
    }
  }

  const std::string& Text() const override { return FExpr.Text(); }
  int DataType() const override { return FExpr.DataType(); }
  std::shared_ptr<IXIRData> Value() override {
    const IZEBRecord* record = FRecord && !FRecord->IsDeleted() ? FRecord.get() : nullptr;
    return FExpr.Evaluate(record);
  }
  void Refresh() override {}
  TZEBHandlerId AddListener(std::function<void()> listener) override {
    TZEBHandlerId id = FNotifier->NextId++;
    FNotifier->Listeners.emplace(id, std::move(listener));
    return id;
  }
  void RemoveListener(TZEBHandlerId id) override { FNotifier->Listeners.erase(id); }
  void SetOnChange(std::function<void()> handler) override {
    FNotifier->OnChange = std::move(handler);
  }

 private:
  TZEBRecordExpr FExpr;
  std::shared_ptr<IZEBRecord> FRecord;
  std::shared_ptr<TNotifier> FNotifier;
  std::vector<std::pair<std::shared_ptr<IZEBFieldSchema>, TZEBHandlerId>> FHandlers;
};

}  // namespace

TZEBRecordExpr::TZEBRecordExpr(std::shared_ptr<IZEBTable> table, const std::string& text)
    : FTable(std::move(table)), FText(text) {
  if (!FTable) throw EXIRError("表达式没有数据表", 0);
  auto schema = FTable->Schema();
  FParser = ZEBDataExprs::ExpressionEngineOf(*FTable)->CreateParser();
  TXIRCompileOptions options;
  options.OnType = [this, &schema](IXIRIdentifierNode& node, int& type) {
    TBinding binding;
    int fieldType = 0;
    if (!Bind(*schema, node.Name(), binding.Hops, binding.Field, fieldType, FReads)) return;
    node.SetCode(static_cast<int>(FBindings.size()));
    FBindings.push_back(std::move(binding));
    type = fieldType;
  };
  FParser->Compile(text, options);
  FParser->SetValueCallback([this](IXIRIdentifierNode& node, IXIRData& value) {
    const int code = node.Code();
    if (!FRecord || code < 0 || code >= static_cast<int>(FBindings.size())) {
      value.SetIsNull(true);
      return;
    }
    const TBinding& binding = FBindings[code];
    std::shared_ptr<IZEBRecord> target;
    const IZEBRecord* record = FRecord;
    if (!binding.Hops.empty()) {
      target = FRecord->Ref(binding.Hops);
      record = target.get();
    }
    if (!record) {
      value.SetIsNull(true);
      return;
    }
    value.SetAsVariant(record->GetValue(binding.Field));
  });
}

TZEBRecordExpr::~TZEBRecordExpr() = default;

int TZEBRecordExpr::DataType() const {
  return FParser->ResultType();
}

std::shared_ptr<IXIRData> TZEBRecordExpr::Evaluate(const IZEBRecord* record) {
  FRecord = record;
  struct TReset {
    const IZEBRecord*& Slot;
    ~TReset() { Slot = nullptr; }
  } reset{FRecord};
  FParser->Evaluate();
  return FParser->Result();
}

bool TZEBRecordExpr::Test(const IZEBRecord* record) {
  auto value = Evaluate(record);
  if (!value || value->GetIsNull() || value->GetIsInvalid()) return false;
  const int type = XIRBaseType(value->GetDataType());
  if (type == ZEBUtils::edtBoolean) return value->GetAsBoolean();
  if (type == ZEBUtils::edtInteger || type == ZEBUtils::edtInt64) return value->GetAsInt64() != 0;
  return false;
}

namespace ZEBDataExprs {

void SetExpressionEngine(std::shared_ptr<IXIREngine> engine) {
  std::lock_guard lock(EngineLock());
  EngineSlot() = std::move(engine);
}

std::shared_ptr<IXIREngine> ExpressionEngine() {
  {
    std::lock_guard lock(EngineLock());
    if (EngineSlot()) return EngineSlot();
  }
  return ZEBEngineUtils::GetEngine("")->GetExpressionEngine();
}

std::shared_ptr<IXIREngine> ExpressionEngineOf(const IZEBTable& table) {
  if (auto model = table.Model()) {
    if (auto engine = model->Engine()) return engine->GetExpressionEngine();
  }
  return ExpressionEngine();
}

TZEBCompileResult Compile(const std::shared_ptr<IZEBTable>& table, const std::string& text) {
  TZEBCompileResult result;
  try {
    TZEBRecordExpr expr(table, text);
    result.DataType = expr.DataType();
  } catch (const base::Exception& error) {
    result.Error = true;
    result.Message = error.Message();
  }
  return result;
}

std::shared_ptr<IZEBExprEvaluator> CreateEvaluator(const std::shared_ptr<IZEBRecord>& record,
                                                   const std::string& text) {
  if (!record) throw EXIRError("表达式没有数据表", 0);
  return std::make_shared<TRecordEvaluator>(record->Table(), record, text);
}

std::shared_ptr<IZEBExprEvaluator> CreateEvaluator(const std::shared_ptr<IZEBTable>& table,
                                                   const std::string& text) {
  return std::make_shared<TRecordEvaluator>(table, nullptr, text);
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

std::shared_ptr<IZEBRecordList> ExecuteSQL(IZEBModel&, const std::string& sql) {
  // The engine runs no SQL yet: every query is refused, as a query the engine cannot run.
  throw EZEBException(base::Format("不支持的SQL语句[%s]", {sql}), -1);
}

}  // namespace ZEBDataExprs

}  // namespace zeb
