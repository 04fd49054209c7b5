// Evaluators made by records and tables, compiled field paths (var infos), and the record
// and table operations that hand them out.

#include <algorithm>

#include "base/str_utils.h"
#include "engine/impl/xir_table.h"

namespace zeb::xir {

using detail::TRecord;
using detail::TTable;

namespace {

class TVarInfo : public IZEBVarInfo {
 public:
  // Nothing is resolved again here: the answers come from the path info that DescribePath filled,
  // moved in together with the name the caller used.
  TVarInfo(std::string name, TPathInfo info) : FName(std::move(name)), FInfo(std::move(info)) {}
  bool IsValid() const override { return true; }
  const std::string& Name() const override { return FName; }
  const std::string& FieldName() const override { return FInfo.FieldName; }
  std::shared_ptr<IZEBTableSchema> TableSchema() const override { return FInfo.Table->SchemaPtr(); }
  int DataType() const override { return FInfo.Type; }
  int GetIndex() const override { return FInfo.Index; }
  int HopCount() const override { return static_cast<int>(FInfo.Hops.size()); }
  std::shared_ptr<IZEBFieldSchema> Hop(int index) const override {
    // Valid indexes run from 0 to HopCount() - 1, so a path without hops raises even for index 0.
    if (index < 0 || index >= HopCount()) detail::RaiseIndex(index);
    return FInfo.Hops[index];
  }

 private:
  std::string FName;
  TPathInfo FInfo;
};

// An evaluator of a text on one record (or, made by a table, on its current record).
class TEvaluator : public IZEBExprEvaluator, public std::enable_shared_from_this<TEvaluator> {
 public:
  TEvaluator(std::shared_ptr<TTable> table, std::shared_ptr<TRecord> record, std::string text,
             std::shared_ptr<TTableExpr> expr)
      : FTable(std::move(table)),
        FRecord(std::move(record)),
        FText(std::move(text)),
        FExpr(std::move(expr)) {}

  // The handlers sit in the schemas and databases, so they must be taken back here. Both are held
  // weakly: one that is already gone needs no removal.
  ~TEvaluator() override {
    for (auto& [weak, id] : FFieldHandlers) {
      if (auto schema = weak.lock()) schema->RemoveChangeHandler(id);
    }
    for (auto& [weak, id] : FTableHandlers) {
      if (auto db = weak.lock()) db->Unsubscribe(id);
    }
  }

  // Listens to every field the text reads (after construction: handlers hold a weak self).
  void Listen() {
    // A strong pointer inside the handler would keep the evaluator alive for as long as the schema
    // holds the handler, and the destructor that removes the handler would not run.
    std::weak_ptr<TEvaluator> weak = weak_from_this();
    std::vector<std::pair<const TTable*, int>> seen;
    for (const TRead& read : FExpr->Reads) {
      // A read with a negative Field is tied to the key field of its table instead; when there is
      // no key field either, the read is skipped.
      int field = read.Field >= 0 ? read.Field : read.Table->SchemaImpl().KeyField();
      if (field < 0) continue;
      std::pair<const TTable*, int> key{read.Table.get(), field};
      if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
      seen.push_back(key);
      // True when the read can concern just the row of FRecord: the evaluator's own table, no
      // chain and not all rows. FieldChanged then drops changes of other rows.
      bool sameRow = FRecord && read.Table == FTable && read.Chain.empty() && !read.AllRows;
      auto schema = read.Table->SchemaImpl().FieldList()[field];
      TZEBHandlerId id = schema->AddChangeHandler([weak, sameRow](IZEBField& changed) {
        if (auto self = weak.lock()) self->FieldChanged(changed, sameRow);
      });
      FFieldHandlers.emplace_back(schema, id);
      if (read.AllRows) ListenRows(*read.Table);
    }
  }

  const std::string& Text() const override { return FText; }
  int DataType() const override { return FExpr->Type(); }

  // Works lazily: a change just sets FStale and the next call computes. With a fixed record,
  // repeated calls without a change return the same object.
  std::shared_ptr<IXIRData> Value() override {
    // A table's evaluator follows its current record, which moves without notice.
    if (FStale || !FValue || !FRecord) Refresh();
    return FValue;
  }

  void Refresh() override {
    TValue result;
    std::uint32_t slot = detail::kNoSlot;
    if (FRecord) {
      // A fixed record counts only while its slot is alive with the same generation. Otherwise
      // slot stays kNoSlot, EvaluateOn is skipped and the stored result carries no more than the
      // type of the expression.
      if (FTable->SlotAlive(FRecord->RawSlot(), FRecord->RawGen())) slot = FRecord->RawSlot();
    } else if (auto current = FTable->CurrentRecord()) {
      slot = static_cast<TRecord&>(*current).RawSlot();
    }
    result.Type = FExpr->Type();
    if (slot != detail::kNoSlot) EvaluateOn(*FExpr, *FTable, slot, result);
    // A new object is built at each refresh, so data handed out earlier is not overwritten.
    // TXIRValue stands in for types that CreateBuiltinData returns nothing for.
    auto value = CreateBuiltinData(FExpr->Type());
    if (!value) value = std::make_shared<TXIRValue>(FExpr->Type());
    ToData(result, *value);
    FValue = std::move(value);
    FStale = false;
  }

  TZEBHandlerId AddListener(std::function<void()> listener) override {
    // Ids start at 1 and are not reused within one evaluator.
    TZEBHandlerId id = ++FNextId;
    FListeners.emplace_back(id, std::move(listener));
    return id;
  }
  void RemoveListener(TZEBHandlerId id) override {
    std::erase_if(FListeners, [id](const auto& entry) { return entry.first == id; });
  }
  void SetOnChange(std::function<void()> handler) override { FOnChange = std::move(handler); }

 private:
  void ListenRows(TTable& table) {
    detail::TDatabase* db = table.DatabaseImpl();
    if (!db) return;
    for (auto& [weak, id] : FTableHandlers) {
      if (weak.lock().get() == db) return;
    }
    std::weak_ptr<TEvaluator> weak = weak_from_this();
    std::string name = table.Name();
    TZEBHandlerId id = db->Subscribe(
        [weak, name](TZEBDatabaseEvent event, IZEBRecord&, const std::string& tableName) {
          if (event == TZEBDatabaseEvent::FieldChanged) return;  // the field handlers see those
          if (!detail::SameName(tableName, name)) return;
          if (auto self = weak.lock()) self->Changed();
        });
    FTableHandlers.emplace_back(std::static_pointer_cast<detail::TDatabase>(db->shared_from_this()),
                                id);
  }

  // With sameRow set, an evaluator of "A + B" on one record ignores a change of A in another
  // record. Without it, a change in whichever row counts.
  void FieldChanged(IZEBField& field, bool sameRow) {
    if (sameRow) {
      auto record = field.Record();
      if (!record || !record->IsSame(*FRecord)) return;
    }
    Changed();
  }

  // Inside a bracket the listeners hear it once, when the outermost bracket ends.
  void Changed() {
    // Set before the pending check, so a value read between the change and the notification is
    // already recomputed, and further changes while one is pending still mark it stale.
    FStale = true;
    if (FFirePending) return;
    FFirePending = true;
    std::weak_ptr<TEvaluator> weak = weak_from_this();
    // The call may run later, when the evaluator is gone; the lock then fails and nothing is
    // fired. While it runs, the lock keeps the evaluator alive.
    auto fire = [weak] {
      if (auto self = weak.lock()) self->Fire();
    };
    if (detail::TModel* model = FTable->ModelImpl()) {
      model->Defer(fire);
    } else {
      fire();
    }
  }

  void Fire() {
    // Cleared before the listeners run, so a change that one of them makes queues a new
    // notification instead of being swallowed.
    FFirePending = false;
    // Iterates over a copy, since a listener may add or remove entries. One removed during the
    // round is still called in that round.
    auto listeners = FListeners;
    for (auto& [id, listener] : listeners) {
      if (listener) listener();
    }
    if (auto handler = FOnChange) handler();
  }

  std::shared_ptr<TTable> FTable;
  std::shared_ptr<TRecord> FRecord;
  std::string FText;
  std::shared_ptr<TTableExpr> FExpr;
  std::shared_ptr<IXIRData> FValue;
  bool FStale = true;
  bool FFirePending = false;
  TZEBHandlerId FNextId = 0;
  std::vector<std::pair<TZEBHandlerId, std::function<void()>>> FListeners;
  std::function<void()> FOnChange;
  std::vector<std::pair<std::weak_ptr<detail::TFieldSchema>, TZEBHandlerId>> FFieldHandlers;
  std::vector<std::pair<std::weak_ptr<detail::TDatabase>, TZEBHandlerId>> FTableHandlers;
};

// A null record means "follow the table's current record". Text that does not compile raises here,
// before an evaluator or a handler exists.
std::shared_ptr<TEvaluator> MakeEvaluator(const std::shared_ptr<TTable>& table,
                                          std::shared_ptr<TRecord> record,
                                          const std::string& text) {
  auto expr = CompileTableExpr(table, text);
  auto evaluator = std::make_shared<TEvaluator>(table, std::move(record), text, std::move(expr));
  evaluator->Listen();
  return evaluator;
}

}  // namespace

}  // namespace zeb::xir

namespace zeb::detail {

std::shared_ptr<IZEBExprEvaluator> TRecord::CreateEvaluator(const std::string& text) const {
  Slot();  // a deleted record raises
  auto self = std::const_pointer_cast<TRecord>(shared_from_this());
  return xir::MakeEvaluator(FTable, std::move(self), text);
}

// One-off counterpart of CreateEvaluator: it evaluates once on this row and registers no handlers.
// A deleted record raises in Slot().
std::shared_ptr<IXIRData> TRecord::Evaluate(const std::string& text) const {
  std::uint32_t slot = Slot();
  auto expr = xir::CompileTableExpr(FTable, text);
  xir::TValue result;
  xir::EvaluateOn(*expr, *FTable, slot, result);
  auto value = xir::CreateBuiltinData(expr->Type());
  if (!value) value = std::make_shared<xir::TXIRValue>(expr->Type());
  xir::ToData(result, *value);
  return value;
}

std::shared_ptr<IZEBVarInfo> TTable::FindVarInfo(const std::string& path) const {
  xir::TPathInfo info;
  auto self = std::const_pointer_cast<TTable>(shared_from_this());
  // The path is looked up trimmed but the info keeps the name as given: for " A.B " the lookup
  // uses "A.B" and Name() returns " A.B ". A path that cannot be described gives null, not an
  // exception.
  if (!xir::DescribePath(self, base::Trim(path), info)) return nullptr;
  return std::make_shared<xir::TVarInfo>(path, std::move(info));
}

// Turns a compile error into a result instead of letting it through; DataType then keeps its
// default. Exceptions not derived from base::Exception still reach the caller.
TZEBCompileResult TTable::CompileFieldPath(const std::string& path) const {
  TZEBCompileResult result;
  try {
    auto expr = xir::CompileTableExpr(std::const_pointer_cast<TTable>(shared_from_this()), path);
    result.DataType = expr->Type();
  } catch (const base::Exception& e) {
    result.Error = true;
    result.Message = e.Message();
  }
  return result;
}

std::shared_ptr<IZEBExprEvaluator> TTable::CreateEvaluator(const std::string& text) const {
  return xir::MakeEvaluator(std::const_pointer_cast<TTable>(shared_from_this()), nullptr, text);
}

}  // namespace zeb::detail
