// Models and databases: structure, states, brackets, capture and the pending command.

#include <algorithm>
#include <functional>

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/impl/core.h"
#include "engine/impl/journal.h"
#include "engine/impl/view_impl.h"
#include "engine/impl/xir_table.h"

namespace zeb::detail {

namespace {

// Manages models with their databases and tables, moves them between states and keeps the journal
// behind undo. Changes enter through Record, and each bracket remembers a journal position, so
// cancelling it undoes what was recorded since. TakePendingCommand moves finished ops out into a
// command, whose undo and redo return through Apply. Update brackets and Apply also hold back view
// flushes and deferred calls until the last hold is released, so every opening call needs its
// closing one. Table names may be given as database.table, cut at the first dot.
std::pair<std::string_view, std::string_view> SplitModelTableName(std::string_view name) {
  auto dot = name.find('.');
  if (dot == std::string_view::npos) return {{}, name};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// One counter serves all databases, so ids don't collide between them. Counting starts at 1, which
// keeps 0 from being handed out first.
TZEBHandlerId NextHandlerId() {
  static std::atomic<TZEBHandlerId> next{0};
  return ++next;
}

}  // namespace

// ---- TDatabase --------------------------------------------------------------------------------

TDatabase::TDatabase(TModel* model, std::shared_ptr<TModelAnchor> anchor)
    : FModel(model), FAnchor(std::move(anchor)), FExtProps(std::make_shared<TZEBExtPropDefs>()) {}

TDatabase::~TDatabase() {
  // Calculation plans of all tables are released before the first table is detached. Tables are
  // shared, so one may outlive its database and must not keep a pointer to it.
  for (auto& table : FTables) xir::ReleaseCalcPlans(*table);
  for (auto& table : FTables) table->AttachDatabase(nullptr);
}

void TDatabase::CheckDesign() const {
  if (FState != TZEBState::Design) RaiseDesignOnly();
}

void TDatabase::SetName(const std::string& name) {
  CheckDesign();
  CheckIdentifier(name, "数据库名");
  if (FModel) {
    auto other = FModel->DatabaseImpl(name);
    // Finding itself is allowed, so a database can be given its own name again, for instance with
    // different letter case if SameName ignores it.
    if (other && other.get() != this) {
      throw EZEBException(base::Format("数据库[%s]已存在", {name}), -1);
    }
  }
  FProps.Name = name;
}

std::shared_ptr<IZEBModel> TDatabase::Model() const {
  return FModel ? FModel->shared_from_this() : nullptr;
}

void TDatabase::SetState(TZEBState state) {
  // Taken before SetStateRaw overwrites FState; afterwards the transition could no longer be
  // recognised.
  bool entering = state == TZEBState::Ready && FState != TZEBState::Ready;
  if (entering) {
    // References are checked while the old state still stands, so an exception here leaves the
    // state unchanged.
    for (auto& table : FTables) table->CheckReferences();
  }
  SetStateRaw(state);
  if (entering) {
    // Masters first, so that computed fields reading them see their values.
    std::vector<std::shared_ptr<TTable>> tables = FTables;
    if (FModel) {
      tables.clear();
      for (auto& table : FModel->TablesInDependencyOrder()) {
        auto impl = std::static_pointer_cast<TTable>(table);
        // The order is worked out over the whole model, because a master may sit in another
        // database, and then narrowed to the tables of this one.
        if (impl->DatabaseImpl() == this) tables.push_back(impl);
      }
    }
    for (auto& table : tables) table->ComputeOnReady();
  }
}

// Sets the state on the database and its tables without the reference checks and computing that
// SetState adds. TModel uses it to switch all databases before anything is computed.
void TDatabase::SetStateRaw(TZEBState state) {
  FState = state;
  for (auto& table : FTables) table->SetStateRaw(state);
}

void TDatabase::SetProps(const TZEBDatabaseProps& props) {
  CheckDesign();
  CheckShortText(props.Caption);
  CheckShortText(props.Version);
  // Text checks and the rename, which can fail on a duplicate name, come before FProps is
  // replaced, so a refusal leaves the old properties in place.
  if (props.Name != FProps.Name) SetName(props.Name);
  std::string name = FProps.Name;
  FProps = props;
  FProps.Name = name;
}

void TDatabase::SetScripts(std::vector<TZEBScript> scripts) {
  CheckDesign();
  FScripts = std::move(scripts);
}

void TDatabase::SetConstDefs(std::vector<TZEBConstDef> defs) {
  CheckDesign();
  FConsts = std::move(defs);
}

std::shared_ptr<IZEBTable> TDatabase::Table(int index) const {
  if (index < 0 || index >= TableCount()) RaiseIndex(index);
  return FTables[index];
}

std::shared_ptr<IZEBTable> TDatabase::TableByName(std::string_view name) const {
  return TableImpl(name);
}

std::shared_ptr<TTable> TDatabase::TableImpl(std::string_view name) const {
  const int index = TableIndexOf(name);
  return index < 0 ? nullptr : FTables[index];
}

// The name index stores positions in FTables and reads names back through the callback. Every
// change to the list must therefore update the index as well, or lookups reach the wrong table.
int TDatabase::TableIndexOf(std::string_view name) const {
  return FTableNames.Find(name, FoldedNameHash(name),
                          [this](std::size_t i) -> std::string_view { return FTables[i]->Name(); });
}

void TDatabase::ReindexTableNames() {
  FTableNames.Rebuild(FTables.size(),
                      [this](std::size_t i) -> std::string_view { return FTables[i]->Name(); });
}

std::shared_ptr<IZEBTable> TDatabase::CreateTable(const std::string& name, TZEBTableKind kind) {
  CheckDesign();
  if (TableImpl(name)) throw EZEBException(base::Format("表[%s]已存在", {name}), -1);
  auto schema = std::make_shared<TTableSchema>(kind);
  schema->SetName(name);
  auto table = TTable::Create(schema, FAnchor, false);
  table->AttachDatabase(this);
  table->SetStateRaw(FState);
  FTables.push_back(table);
  // The table has to be in FTables by now, since the callback reads its name from there by
  // position.
  FTableNames.Append(FTables.size() - 1,
                     [this](std::size_t i) -> std::string_view { return FTables[i]->Name(); });
  return table;
}

std::shared_ptr<IZEBTable> TDatabase::CreateTableFrom(const IZEBTableSchema& schema) {
  auto table = std::static_pointer_cast<TTable>(CreateTable(schema.Name(), schema.Kind()));
  try {
    table->SchemaImpl().Assign(schema);
  } catch (...) {
    // CreateTable has just appended the table, so it is the last element. The index still lists
    // its position and must be rebuilt after the removal.
    FTables.pop_back();
    ReindexTableNames();
    table->AttachDatabase(nullptr);
    throw;
  }
  return table;
}

void TDatabase::DeleteTable(int index) {
  CheckDesign();
  if (index < 0 || index >= TableCount()) RaiseIndex(index);
  // A caller may still hold the table, so it is cut loose before it leaves the list.
  FTables[index]->AttachDatabase(nullptr);
  FTables.erase(FTables.begin() + index);
  // Later tables move down one place: deleting index 1 of 4 turns 2 and 3 into 1 and 2. A full
  // rebuild corrects the stored positions.
  ReindexTableNames();
}

void TDatabase::ClearTables() {
  CheckDesign();
  for (auto& table : FTables) table->AttachDatabase(nullptr);
  FTables.clear();
  FTableNames.Clear();
}

void TDatabase::BeginUpdate() {
  if (FModel) FModel->BeginUpdate();
}

void TDatabase::EndUpdate() {
  if (FModel) FModel->EndUpdate();
}

TZEBHandlerId TDatabase::Subscribe(TZEBDatabaseHandler handler) {
  // An empty handler is passed on as empty so that Fire skips it. Wrapped in the lambda below it
  // would look callable and throw when invoked. The caller gets an id either way.
  if (!handler) return SubscribeFields(nullptr);
  return SubscribeFields([handler = std::move(handler)](
                             TZEBDatabaseEvent event, IZEBRecord& record, const std::string& table,
                             const std::string&) { handler(event, record, table); });
}

TZEBHandlerId TDatabase::SubscribeFields(TZEBDatabaseFieldHandler handler) {
  TZEBHandlerId id = NextHandlerId();
  FHandlers.emplace_back(id, std::move(handler));
  return id;
}

void TDatabase::Unsubscribe(TZEBHandlerId id) {
  std::erase_if(FHandlers, [id](const auto& h) { return h.first == id; });
}

void TDatabase::Fire(TZEBDatabaseEvent event, IZEBRecord& record, const std::string& table,
                     const std::string& field) const {
  // Iterating over a copy lets handlers subscribe or unsubscribe during the event. A handler
  // removed meanwhile still receives this event, and one added waits for the next.
  auto handlers = FHandlers;
  for (auto& [id, handler] : handlers) {
    if (handler) handler(event, record, table, field);
  }
}

// ---- TModel -----------------------------------------------------------------------------------

TModel::TModel(std::weak_ptr<IZEBEngine> engine, bool undoable)
    : FEngine(std::move(engine)),
      FUndoable(undoable),
      FAnchor(std::make_shared<TModelAnchor>()),
      FExtProps(std::make_shared<TZEBExtPropDefs>()) {
  // The anchor is shared with the databases and their tables. It holds a plain pointer, which the
  // destructor clears, so holders that outlive the model can tell it is gone.
  FAnchor->Model = this;
}

TModel::~TModel() {
  for (auto& db : FDatabases) {
    // Plans are released while the anchor still points to the model and the databases are still
    // attached.
    for (auto& table : db->Tables()) xir::ReleaseCalcPlans(*table);
  }
  FAnchor->Model = nullptr;
  for (auto& db : FDatabases) db->DetachModel();
}

void TModel::CheckDesign() const {
  if (FState != TZEBState::Design) RaiseDesignOnly();
}

void TModel::SetState(TZEBState state) {
  if (state == TZEBState::Ready && FState != TZEBState::Ready) {
    // Tables of all databases are checked before any state changes, so one bad reference leaves
    // the entire model as it was.
    for (auto& db : FDatabases) {
      for (auto& table : db->Tables()) table->CheckReferences();
    }
  }
  bool entering = state == TZEBState::Ready && FState != TZEBState::Ready;
  SetStateRaw(state);
  if (entering) {
    // Every database is already Ready here, and masters come first, so computed fields can read
    // values from tables in other databases.
    for (auto& table : TablesInDependencyOrder()) {
      std::static_pointer_cast<TTable>(table)->ComputeOnReady();
    }
  }
  // Ops recorded up to now don't become a pending command. With a bracket open the journal must
  // stay, because brackets hold positions in it. This also runs when the model was already Ready.
  if (state == TZEBState::Ready && FBrackets.empty()) FJournal.clear();
}

bool TModel::KeepsRepeatedIDs(std::string_view table) const {
  return std::any_of(FRepeatedIDTables.begin(), FRepeatedIDTables.end(),
                     [table](const std::string& name) { return base::SameText(name, table); });
}

void TModel::SetStateRaw(TZEBState state) {
  FState = state;
  for (auto& db : FDatabases) db->SetStateRaw(state);
}

void TModel::SetProps(const TZEBModelProps& props) {
  // All texts are checked before the assignment, so a failure changes nothing. Unlike
  // SetConstDefs, this is allowed outside the design state.
  for (const std::string* text : {&props.Name, &props.Caption, &props.Version, &props.Author}) {
    CheckShortText(*text);
  }
  FProps = props;
}

void TModel::SetConstDefs(std::vector<TZEBConstDef> defs) {
  CheckDesign();
  FConsts = std::move(defs);
}

std::shared_ptr<IZEBDatabase> TModel::Database(int index) const {
  if (index < 0 || index >= DatabaseCount()) RaiseIndex(index);
  return FDatabases[index];
}

std::shared_ptr<IZEBDatabase> TModel::DatabaseByName(std::string_view name) const {
  return DatabaseImpl(name);
}

std::shared_ptr<TDatabase> TModel::DatabaseImpl(std::string_view name) const {
  for (auto& db : FDatabases) {
    if (SameName(db->Name(), name)) return db;
  }
  return nullptr;
}

std::shared_ptr<IZEBDatabase> TModel::CreateDatabase(const std::string& name) {
  CheckDesign();
  auto db = std::make_shared<TDatabase>(this, FAnchor);
  // Naming comes before the database joins the list, so a duplicate name throws with the list
  // untouched.
  db->SetName(name);
  db->SetStateRaw(FState);
  FDatabases.push_back(db);
  return db;
}

void TModel::DeleteDatabase(int index) {
  CheckDesign();
  if (index < 0 || index >= DatabaseCount()) RaiseIndex(index);
  FDatabases[index]->DetachModel();
  FDatabases.erase(FDatabases.begin() + index);
}

void TModel::Clear() {
  CheckDesign();
  // Databases may still be held by callers, so they are detached before the model lets go of them.
  for (auto& db : FDatabases) db->DetachModel();
  FDatabases.clear();
  FProps = TZEBModelProps();
  FExtProps->Clear();
  FConsts.clear();
  FJournal.clear();
}

std::shared_ptr<IZEBTable> TModel::FindTable(std::string_view database,
                                             std::string_view table) const {
  return FindTableImpl(database, table);
}

std::shared_ptr<IZEBTable> TModel::FindTable(std::string_view table) const {
  return FindTableImpl(table);
}

std::shared_ptr<TTable> TModel::FindTableImpl(std::string_view database,
                                              std::string_view table) const {
  auto db = DatabaseImpl(database);
  return db ? db->TableImpl(table) : nullptr;
}

std::shared_ptr<TTable> TModel::FindTableImpl(std::string_view table) const {
  auto [db, name] = SplitModelTableName(table);
  // Without a database part the search runs through the databases in list order and the first
  // match wins. A name such as "a.b.c" looks for table "b.c" in database "a".
  if (!db.empty()) return FindTableImpl(db, name);
  for (auto& database : FDatabases) {
    if (auto found = database->TableImpl(name)) return found;
  }
  return nullptr;
}

std::vector<std::shared_ptr<IZEBTable>> TModel::TablesInDependencyOrder() const {
  std::vector<std::shared_ptr<TTable>> all;
  for (auto& db : FDatabases) {
    for (auto& table : db->Tables()) all.push_back(table);
  }
  std::vector<std::shared_ptr<IZEBTable>> result;
  std::vector<int> mark(all.size(), 0);  // 0 new, 1 visiting, 2 done
  // Depth-first visit that appends a table after its masters. If Orders refers to Customers,
  // visiting Orders first still yields Customers, Orders. For a cycle of A and B entered at A, the
  // return to A stops at its mark and the result is B, A.
  std::function<void(std::size_t)> visit = [&](std::size_t i) {
    if (mark[i]) return;  // a cycle keeps the order met so far
    mark[i] = 1;
    const TTable& table = *all[i];
    for (auto& field : table.SchemaImpl().FieldList()) {
      if (!field->IsForeignKey()) continue;
      auto master = table.SchemaImpl().ResolveRef(*field, table);
      // Unresolved references and tables referring to themselves put no constraint on the order.
      if (!master || master.get() == &table) continue;
      for (std::size_t j = 0; j < all.size(); ++j) {
        if (all[j] == master) visit(j);
      }
    }
    mark[i] = 2;
    result.push_back(all[i]);
  };
  for (std::size_t i = 0; i < all.size(); ++i) visit(i);
  return result;
}

// ---- brackets and capture
// -------------------------------------------------------------------------

void TModel::OpenBracket(bool holds) {
  // The journal size marks where this bracket's own ops begin. Brackets nest, so inner ones start
  // at the same position or later.
  FBrackets.push_back({FJournal.size(), holds});
  if (holds) {
    ++FPublicBrackets;
    Hold();
  }
}

void TModel::CloseBracket(bool cancel, bool) {
  if (FBrackets.empty()) throw EZEBException("BeginUpdate和EndUpdate没有成对调用", -1);
  TBracket bracket = FBrackets.back();
  // Closing work sits in a destructor so that it also happens when undoing throws. It runs after
  // the undo, and the bracket is popped before Release lets observers run.
  struct TCloser {
    TModel& Model;
    TBracket Bracket;
    ~TCloser() {
      Model.FBrackets.pop_back();
      // A model without undo needs ops only for cancelling, so they are dropped once the outermost
      // bracket closes.
      if (Model.FBrackets.empty() && !Model.FUndoable) Model.FJournal.clear();
      if (Bracket.Holds) {
        --Model.FPublicBrackets;
        Model.Release();
      }
    }
  } closer{*this, bracket};
  // Only ops recorded since this bracket opened are undone. With Start 3 and 5 ops in the journal,
  // ops 3 and 4 are moved out, the journal shrinks to 3, and Apply reverts 4 and then 3.
  if (cancel && FJournal.size() > bracket.Start) {
    std::vector<std::unique_ptr<TOp>> ops;
    ops.reserve(FJournal.size() - bracket.Start);
    for (std::size_t i = bracket.Start; i < FJournal.size(); ++i)
      ops.push_back(std::move(FJournal[i]));
    FJournal.resize(bracket.Start);
    Apply(ops, true);
  }
}

void TModel::BeginUpdate() {
  OpenBracket(true);
}
void TModel::EndUpdate() {
  CloseBracket(false, true);
}
void TModel::CancelUpdate() {
  CloseBracket(true, true);
}
// An atomic bracket offers rollback only; it neither holds notifications nor counts as a public
// bracket.
void TModel::BeginAtomic() {
  OpenBracket(false);
}
void TModel::EndAtomic() {
  CloseBracket(false, false);
}
void TModel::CancelAtomic() {
  CloseBracket(true, false);
}

void TModel::Release() {
  // Only the release that brings the count to zero delivers anything; inner ones return here.
  if (--FHold > 0) return;
  FHold = 0;
  // A flush may change nothing, but an observer may open another bracket: take the list.
  auto dirty = std::move(FDirtyViews);
  FDirtyViews.clear();
  for (auto& weak : dirty) {
    // Views are held weakly, so one destroyed since it was marked is passed over.
    if (auto view = weak.lock()) view->FlushDirty();
  }
  // Deferred functions run after the views have been flushed, in the order they were queued. They
  // too may queue new work, hence the separate list.
  auto deferred = std::move(FDeferred);
  FDeferred.clear();
  for (auto& fn : deferred) fn();
}

void TModel::Defer(std::function<void()> fn) {
  if (Holding()) {
    FDeferred.push_back(std::move(fn));
  } else {
    fn();
  }
}

void TModel::Record(std::unique_ptr<TOp> op) {
  FJournal.push_back(std::move(op));
}

void TModel::MarkViewDirty(const std::shared_ptr<TView>& view) {
  // Nothing filters repeats here: a view marked twice gets two FlushDirty calls.
  FDirtyViews.push_back(view);
}

void TModel::Apply(const std::vector<std::unique_ptr<TOp>>& ops, bool undo) {
  if (FReadOnly) RaiseReadOnly();
  if (FState == TZEBState::Design) RaiseNotInDesign();
  ++FApplying;
  Hold();
  struct TGuard {
    TModel& Model;
    // FApplying drops before Release, so views and deferred functions no longer see the model as
    // applying ops.
    ~TGuard() {
      --Model.FApplying;
      Model.Release();
    }
  } guard{*this};
  std::size_t n = ops.size();
  std::size_t done = 0;
  try {
    for (; done < n; ++done) {
      // Undo walks backwards because later ops build on earlier ones. With three ops, undo takes
      // indexes 2, 1, 0 and redo takes 0, 1, 2.
      const TOp& op = *ops[undo ? n - 1 - done : done];
      op.Apply(*this, undo);
    }
  } catch (...) {
    // Put back what was applied, newest first, so the model is as it was.
    while (done > 0) {
      --done;
      // The same index formula retraces the path. If redo fails at index 2, done is 2, so ops 1
      // and 0 are reversed; the op that threw is not.
      const TOp& op = *ops[undo ? n - 1 - done : done];
      try {
        op.Apply(*this, !undo);
      } catch (...) {
      }
    }
    throw;
  }
}

std::shared_ptr<IZEBCommand> TModel::TakePendingCommand() {
  // Ops inside an open bracket may still be cancelled, so only those before the outermost one are
  // taken.
  std::size_t n = FBrackets.empty() ? FJournal.size() : FBrackets.front().Start;
  if (n == 0) return nullptr;
  std::vector<std::unique_ptr<TOp>> ops;
  ops.reserve(n);
  for (std::size_t i = 0; i < n; ++i) ops.push_back(std::move(FJournal[i]));
  FJournal.erase(FJournal.begin(), FJournal.begin() + static_cast<std::ptrdiff_t>(n));
  // Removing ops from the front shifts all positions. With 7 ops and brackets starting at 4 and 6,
  // 4 ops leave and the brackets then start at 0 and 2.
  for (auto& bracket : FBrackets) bracket.Start -= n;
  return std::make_shared<TCommand>(weak_from_this(), std::move(ops));
}

bool TModel::HasPendingChanges() const {
  return (FBrackets.empty() ? FJournal.size() : FBrackets.front().Start) > 0;
}

std::shared_ptr<IZEBCommand> TModel::CreateCommand(std::uint16_t type) {
  // The op made here only tests whether the type is known. Batch is named separately because
  // CreateOp has no op for it. The new command stays empty until loaded.
  if (type == static_cast<std::uint16_t>(TZEBCommandType::Batch) || CreateOp(type)) {
    return std::make_shared<TCommand>(weak_from_this(), type);
  }
  throw EZEBException(base::Format("未知的命令类型[%d]", {static_cast<int>(type)}), -1);
}

void TModel::DeleteRecords(const IZEBRecordList& records) {
  // The bracket makes the deletion all or nothing: an exception part way undoes the records
  // already deleted.
  BeginAtomic();
  try {
    for (int i = 0; i < records.Count(); ++i) {
      auto* rec = dynamic_cast<TRecord*>(records.Item(i).get());
      // Records of another model, or of another record class, are skipped without an error.
      if (!rec || rec->TableImpl().ModelImpl() != this) continue;
      // Tested just before each deletion, since an earlier pass may have removed the record, as
      // when the list names it twice.
      if (rec->TableImpl().SlotAlive(rec->RawSlot(), rec->RawGen())) {
        rec->TableImpl().DeleteSlot(rec->RawSlot());
      }
    }
  } catch (...) {
    CancelAtomic();
    throw;
  }
  EndAtomic();
}

// Ops store names and keys instead of pointers, so an address also works after loading from a
// stream. Hops (7, Lines) and (3, Parts) lead from row 7 of the main table into its Lines table,
// then from row 3 there into Parts.
std::shared_ptr<TTable> TModel::ResolveAddress(const TTableAddress& address) const {
  auto table = FindTableImpl(address.Database, address.Table);
  if (!table) {
    throw EZEBException(base::Format("找不到表[%s.%s]", {address.Database, address.Table}), -1);
  }
  for (auto& [id, fieldName] : address.Hops) {
    std::uint32_t slot = table->SlotOfId(id);
    int field = table->SchemaImpl().IndexOf(fieldName);
    // The order of the tests matters: NestedOf is reached only with a valid slot and field.
    if (slot == kNoSlot || field < 0 || !table->NestedOf(slot, field)) {
      throw EZEBException(
          base::Format("找不到表[%s]记录[%d]的嵌套表[%s]", {table->Name(), id, fieldName}), -1);
    }
    table = table->NestedOf(slot, field);
  }
  return table;
}

}  // namespace zeb::detail
