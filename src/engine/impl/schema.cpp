// Table and field schemas.

#include "base/format.h"
#include "engine/impl/core.h"

namespace zeb::detail {

namespace {

// A break is CR, LF or CR LF. Blank lines between others are kept, because EnumValueOf uses a
// line's position as its value; blank lines at the end are dropped. "a", CR LF, CR LF, "b", LF
// gives "a", "" and "b".
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Runs one step past the last character, so that a last line without a break is closed too.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
      if (i > start || (i < text.size())) lines.emplace_back(text.substr(start, i - start));
      if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// "Db.Table" or "Table".
std::pair<std::string_view, std::string_view> SplitTableName(std::string_view name) {
  // Only the first dot splits: "A.B.C" gives "A" and "B.C", and ".T" counts as unqualified. Both
  // parts are views into the caller's text, which must outlive them.
  auto dot = name.find('.');
  if (dot == std::string_view::npos) return {{}, name};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// The target is cleared before the source is read, so passing one object as both would empty it.
void CopyExtProps(const IZEBExtPropDefs& from, IZEBExtPropDefs& to) {
  to.Clear();
  for (int i = 0; i < from.Count(); ++i) {
    auto src = from.GetItem(i);
    auto def = to.Add();
    def->SetCode(src->GetCode());
    def->SetValue(src->GetValue());
  }
}

// self is the field being renamed, whose own name counts as free; null, as for a new field, makes
// every match a clash.
void CheckNameFree(const TTableSchema& schema, std::string_view name, const TFieldSchema* self) {
  int index = schema.IndexOf(name);
  if (index >= 0 && &schema.FieldAt(index) != self) {
    throw EZEBException(base::Format("字段[%s]已存在", {name}), -1);
  }
}

}  // namespace

// ---- TFieldSchema ---------------------------------------------------------------------------

TFieldSchema::TFieldSchema(TTableSchema* owner, TZEBFieldKind kind)
    : FOwner(owner), FKind(kind), FExtProps(std::make_shared<TZEBExtPropDefs>()) {
  // The field owns the nested schema, and the schema points back to the field. That link is how a
  // nested schema finds its edit state and its tables.
  if (kind == TZEBFieldKind::fkNestedTable) {
    FNested = std::make_shared<TTableSchema>(TZEBTableKind::Normal);
    FNested->BindParentField(this);
  }
}

TFieldSchema::~TFieldSchema() {
  // NestedSchema gives out shared pointers, so the nested schema may live longer than this field;
  // the link back must not.
  if (FNested) FNested->BindParentField(nullptr);
}

// A field without an owner can be changed in any state.
void TFieldSchema::CheckDesign() const {
  if (FOwner) FOwner->CheckDesign();
}

void TFieldSchema::SetName(const std::string& name) {
  CheckDesign();
  CheckIdentifier(name, "字段名");
  if (FOwner) CheckNameFree(*FOwner, name, this);
  std::string old = FProps.Name;
  // The new name must be in place before RenameField, which rebuilds the owner's index from the
  // names the fields hold at that moment.
  FProps.Name = name;
  if (FOwner) FOwner->RenameField(*this, old);
}

void TFieldSchema::SetAlias(const std::string& alias) {
  CheckShortText(alias);
  FProps.Alias = alias;
}

void TFieldSchema::SetCaption(const std::string& caption) {
  CheckShortText(caption);
  FProps.Caption = caption;
}

// A linear search by address. The answer is -1 without an owner, or when the owner's list no
// longer holds this field.
int TFieldSchema::Index() const {
  if (!FOwner) return -1;
  const auto& list = FOwner->FieldList();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].get() == this) return static_cast<int>(i);
  }
  return -1;
}

IZEBTableSchema* TFieldSchema::TableSchema() const {
  return FOwner;
}

void TFieldSchema::SetDataType(TZEBDataType type) {
  CheckDesign();
  // Normalized first, so that the key check and the comparison below work on the form that is
  // stored.
  type = NormalizeDataType(type);
  if ((IsKey() || IsForeignKey()) && type != TZEBDataType::dtInteger) {
    throw EZEBException(base::Format("键字段[%s]只能是整数类型", {FProps.Name}), -1);
  }
  // An unchanged type ends here, and the tables hear nothing of it.
  if (type == FProps.DataType) return;
  TZEBDataType old = FProps.DataType;
  FProps.DataType = type;
  if (FOwner) FOwner->FieldTypeChanged(*this, old);
}

// Checks name and texts before the first write, so a refused value leaves the field as it was.
// Name and type changes then take the same notices as SetName and SetDataType.
void TFieldSchema::SetProps(const TZEBFieldSchemaProps& props) {
  CheckDesign();
  if (props.Name != FProps.Name) {
    CheckIdentifier(props.Name, "字段名");
    if (FOwner) CheckNameFree(*FOwner, props.Name, this);
  }
  for (const std::string* text :
       {&props.Alias, &props.Caption, &props.LookupResultField, &props.RefTableName}) {
    CheckShortText(*text);
  }
  TZEBDataType type = NormalizeDataType(props.DataType);
  // Here a wrong type on a key field is replaced by integer, where SetDataType would throw.
  if ((IsKey() || IsForeignKey())) type = TZEBDataType::dtInteger;
  std::string oldName = FProps.Name;
  TZEBDataType oldType = FProps.DataType;
  FProps = props;
  // The old type is put back so that SetDataType still sees a difference. Going from dtInteger to
  // dtDouble, it would otherwise find dtDouble already stored, return early, and the tables would
  // never be told.
  FProps.DataType = oldType;
  if (FOwner && oldName != FProps.Name) FOwner->RenameField(*this, oldName);
  if (type != oldType) SetDataType(type);
}

std::vector<std::string> TFieldSchema::EnumNames() const {
  return SplitLines(FProps.EnumText);
}

// The value is the zero-based line position, with blank lines counted: in the lines "Red", "",
// "Blue" the name "Blue" gives 2. An unknown name gives -1.
int TFieldSchema::EnumValueOf(std::string_view name) const {
  auto names = EnumNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (SameName(names[i], name)) return static_cast<int>(i);
  }
  return -1;
}

std::vector<std::pair<std::string, std::string>> TFieldSchema::PickItems() const {
  std::vector<std::pair<std::string, std::string>> items;
  for (auto& line : SplitLines(FProps.LookupList)) {
    // Only the first "=" splits, so "1=A=B" gives "1" and "A=B". A line without one serves as both
    // halves of the pair.
    auto eq = line.find('=');
    if (eq == std::string::npos) {
      items.emplace_back(line, line);
    } else {
      items.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
  }
  return items;
}

// The reference is a name that is resolved from the owner's table, so the answer is null while the
// owner has no live table, as well as for fields that are not foreign keys.
std::shared_ptr<IZEBTableSchema> TFieldSchema::RefSchema() const {
  if (!IsForeignKey() || !FOwner) return nullptr;
  auto table = FOwner->Table();
  if (!table) return nullptr;
  auto ref = FOwner->ResolveRef(*this, static_cast<TTable&>(*table));
  return ref ? ref->SchemaPtr() : nullptr;
}

std::shared_ptr<IZEBTableSchema> TFieldSchema::NestedSchema() const {
  return FNested;
}

TZEBHandlerId TFieldSchema::AddChangeHandler(TZEBFieldChangeHandler handler) {
  // One counter serves the fields of all schemas, so an id is not repeated between fields; the
  // first one is 1. Only the counter is atomic, the handler list has no lock.
  static std::atomic<TZEBHandlerId> next{0};
  TZEBHandlerId id = ++next;
  FHandlers.emplace_back(id, std::move(handler));
  return id;
}

void TFieldSchema::RemoveChangeHandler(TZEBHandlerId id) {
  std::erase_if(FHandlers, [id](const auto& h) { return h.first == id; });
}

void TFieldSchema::FireChanged(IZEBField& field) const {
  if (FHandlers.empty()) return;
  // Works on a copy, so a handler may add or remove handlers during the call. One removed in this
  // round is still called, and one added waits for the next change.
  auto handlers = FHandlers;
  for (auto& [id, handler] : handlers) {
    if (handler) handler(field);
  }
}

// Overwrites name and type without telling the owner, so this field must already carry the same
// ones; Assign sees to that by creating it through DoInsert. Change handlers are not copied.
void TFieldSchema::CopyFrom(const TFieldSchema& other) {
  FProps = other.FProps;
  CopyExtProps(*other.FExtProps, *FExtProps);
  if (FNested && other.FNested) FNested->Assign(*other.FNested);
}

TCellImage TFieldSchema::DefaultCell() const {
  TCellImage cell;
  cell.Name = FProps.Name;
  // A key never takes a default. Without one, the cell keeps the flags and value that TCellImage
  // starts with.
  if (FProps.HasDefault && !IsKey()) {
    cell.Flags = 0;
    cell.Value = base::Variant(FProps.DefaultText);
  }
  return cell;
}

// ---- TTableSchema -----------------------------------------------------------------------------

TTableSchema::TTableSchema(TZEBTableKind kind)
    : FKind(kind), FExtProps(std::make_shared<TZEBExtPropDefs>()) {}

TTableSchema::~TTableSchema() {
  // Item, Find and others give out shared pointers to fields, so a field may outlive its schema
  // and must be cut loose from it here.
  for (auto& field : FFields) field->Detach();
}

// A nested schema without a table of its own takes the state of the schema holding its parent
// field, level by level upwards. When no table is found, the state is Design, so a free-standing
// schema can be edited.
TZEBState TTableSchema::EditState() const {
  if (auto table = FTable.lock()) return table->State();
  if (FParentField && FParentField->Owner()) return FParentField->Owner()->EditState();
  return TZEBState::Design;
}

void TTableSchema::CheckDesign() const {
  if (EditState() != TZEBState::Design) RaiseDesignOnly();
}

void TTableSchema::SetName(const std::string& name) {
  CheckDesign();
  CheckIdentifier(name, "表名");
  if (auto table = FTable.lock()) {
    if (auto* db = table->DatabaseImpl()) {
      auto other = db->TableImpl(name);
      // Finding this very table is no clash, so a table may be given the name it already answers
      // to.
      if (other && other != table) {
        throw EZEBException(base::Format("表[%s]已存在", {name}), -1);
      }
      // Stored before the reindexing, which would otherwise run while the schema still has its old
      // name.
      FProps.Name = name;
      db->ReindexTableNames();
      return;
    }
  }
  FProps.Name = name;
}

void TTableSchema::SetCaption(const std::string& caption) {
  CheckShortText(caption);
  FProps.Caption = caption;
}

// The database part counts only when given: "Item" matches in any database, while "Sales.Item"
// needs a live table in a database named Sales. The alias serves as well as the name.
bool TTableSchema::HasTableName(std::string_view name) const {
  auto [db, table] = SplitTableName(name);
  if (!db.empty()) {
    auto database = Database();
    if (!database || !SameName(database->Name(), db)) return false;
  }
  return SameName(table, FProps.Name) || (!FProps.Alias.empty() && SameName(table, FProps.Alias));
}

void TTableSchema::SetKind(TZEBTableKind kind) {
  CheckDesign();
  FKind = kind;
}

void TTableSchema::SetProps(const TZEBTableSchemaProps& props) {
  CheckDesign();
  for (const std::string* text : {&props.Alias, &props.Caption, &props.Category, &props.Owner}) {
    CheckShortText(*text);
  }
  // A new name goes through SetName for its checks and the reindexing. If that throws, no property
  // has been changed yet.
  if (props.Name != FProps.Name) SetName(props.Name);
  std::string name = FProps.Name;
  FProps = props;
  FProps.Name = name;
}

std::shared_ptr<IZEBTable> TTableSchema::Table() const {
  return FTable.lock();
}

std::shared_ptr<IZEBDatabase> TTableSchema::Database() const {
  auto table = FTable.lock();
  return table ? table->Database() : nullptr;
}

// FKeyField is the position of the first primary key field, or -1; DoInsert and RebuildNames keep
// it.
std::string TTableSchema::PrimaryKeyName() const {
  return FKeyField >= 0 ? FFields[FKeyField]->Name() : std::string();
}

// Compares names only and resolves nothing; the first match wins. Database parts must agree only
// if both sides have one: for "Sales.Item", a reference to "Item" fits and one to "Stock.Item"
// does not.
std::shared_ptr<IZEBFieldSchema> TTableSchema::ForeignKeyTo(std::string_view tableName) const {
  auto [wantDb, wantTable] = SplitTableName(tableName);
  for (auto& field : FFields) {
    if (!field->IsForeignKey()) continue;
    auto [db, table] = SplitTableName(field->Props().RefTableName);
    if (!SameName(table, wantTable)) continue;
    if (!db.empty() && !wantDb.empty() && !SameName(db, wantDb)) continue;
    return field;
  }
  return nullptr;
}

std::shared_ptr<IZEBFieldSchema> TTableSchema::ParentKey() const {
  auto table = FTable.lock();
  for (auto& field : FFields) {
    if (!field->IsForeignKey()) continue;
    auto [db, name] = SplitTableName(field->Props().RefTableName);
    if (!SameName(name, FProps.Name)) continue;
    // A qualified reference is checked against the table's database when there is one; otherwise
    // the table name alone decides.
    if (!db.empty() && table && table->DatabaseImpl() &&
        !SameName(db, table->DatabaseImpl()->Name())) {
      continue;
    }
    return field;
  }
  return nullptr;
}

// Nothing is cached: each call resolves the foreign keys of every table in the model. A schema
// without a live table gets an empty list.
std::vector<std::shared_ptr<IZEBFieldSchema>> TTableSchema::ForeignKeysReferringHere() const {
  std::vector<std::shared_ptr<IZEBFieldSchema>> result;
  auto self = FTable.lock();
  if (!self) return result;
  auto visit = [&](TTable& table) {
    for (auto& field : table.SchemaImpl().FieldList()) {
      // Resolved from the table that holds the field and compared by identity, since the same
      // unqualified name can mean different tables in different databases.
      if (field->IsForeignKey() && table.SchemaImpl().ResolveRef(*field, table) == self) {
        result.push_back(field);
      }
    }
  };
  if (TModel* model = self->ModelImpl()) {
    for (auto& db : model->Databases()) {
      for (auto& table : db->Tables()) visit(*table);
    }
  } else {
    // Without a model there are no databases to walk, so only references of the table to itself
    // are found.
    visit(*self);
  }
  return result;
}

// Both schemas need a live table, else the answer is false. A table with a foreign key to itself
// refers to itself.
bool TTableSchema::RefersTo(const IZEBTableSchema& schema) const {
  auto self = FTable.lock();
  auto target = schema.Table();
  if (!self || !target) return false;
  for (auto& field : FFields) {
    if (field->IsForeignKey() && ResolveRef(*field, *self) == target) return true;
  }
  return false;
}

void TTableSchema::SetCustomMacros(std::vector<TZEBCustomMacroDef> macros) {
  CheckDesign();
  FMacros = std::move(macros);
}

void TTableSchema::SetKeyValueMacro(const TZEBKeyValueMacroDef& macro) {
  CheckDesign();
  FKeyValueMacro = macro;
}

void TTableSchema::SetConstDefs(std::vector<TZEBConstDef> defs) {
  CheckDesign();
  FConsts = std::move(defs);
}

const std::vector<TZEBRuleDef>& TTableSchema::RuleDefs(int list) const {
  if (list < 0 || list >= kRuleListCount) RaiseIndex(list);
  return FRules[list];
}

void TTableSchema::SetRuleDefs(int list, std::vector<TZEBRuleDef> defs) {
  CheckDesign();
  if (list < 0 || list >= kRuleListCount) RaiseIndex(list);
  FRules[list] = std::move(defs);
}

void TTableSchema::SetReadOnlyRuleDefs(std::vector<TZEBReadOnlyRuleDef> defs) {
  CheckDesign();
  FReadOnlyRules = std::move(defs);
}

// Empties the schema but keeps its name and kind.
void TTableSchema::Reset() {
  CheckDesign();
  // The tables are told while the fields are still in the list; Insert and Delete tell them after
  // the change.
  ForEachTable([](TTable& table) { table.OnSchemaReset(); });
  for (auto& field : FFields) field->Detach();
  FFields.clear();
  FNames.Clear();
  FKeyField = -1;
  std::string name = FProps.Name;
  FProps = TZEBTableSchemaProps();
  FProps.Name = name;
  FExtProps->Clear();
  FMacros.clear();
  FKeyValueMacro = TZEBKeyValueMacroDef();
  FConsts.clear();
  for (auto& rules : FRules) rules.clear();
  FReadOnlyRules.clear();
}

void TTableSchema::Assign(const IZEBTableSchema& other) {
  CheckDesign();
  // Must come before Reset, which would wipe the source when both are one object.
  if (&other == this) return;
  // Another implementation of the interface makes the cast throw here, before anything is lost.
  const auto& source = dynamic_cast<const TTableSchema&>(other);
  Reset();
  TZEBTableSchemaProps props = source.FProps;
  // The name this schema already has wins, and the source's name is taken only when it has none.
  // So the database's table names need no reindexing.
  props.Name = FProps.Name.empty() ? source.FProps.Name : FProps.Name;
  FProps = props;
  FKind = source.FKind;
  CopyExtProps(*source.FExtProps, *FExtProps);
  FMacros = source.FMacros;
  FKeyValueMacro = source.FKeyValueMacro;
  FConsts = source.FConsts;
  for (int i = 0; i < kRuleListCount; ++i) FRules[i] = source.FRules[i];
  FReadOnlyRules = source.FReadOnlyRules;
  for (auto& field : source.FFields) {
    // DoInsert skips the checks of Insert, as the source's fields have passed them. Tables using
    // this schema get a notice for each field.
    auto copy = DoInsert(Count(), field->Kind(), field->Name(), field->DataType());
    copy->CopyFrom(*field);
  }
}

std::shared_ptr<IZEBFieldSchema> TTableSchema::Item(int index) const {
  if (index < 0 || index >= Count()) RaiseIndex(index);
  return FFields[index];
}

int TTableSchema::IndexOf(std::string_view name) const {
  return IndexOf(name, FoldedNameHash(name));
}

// hash must be FoldedNameHash of the same name; a caller that keeps it saves the hashing. The
// index reads names through the callback, so it has to be rebuilt whenever a field's name or
// position changes.
int TTableSchema::IndexOf(std::string_view name, std::uint64_t hash) const {
  return FNames.Find(name, hash,
                     [this](std::size_t i) -> std::string_view { return FFields[i]->Name(); });
}

std::shared_ptr<IZEBFieldSchema> TTableSchema::Find(std::string_view name) const {
  int index = IndexOf(name);
  return index < 0 ? nullptr : FFields[index];
}

std::shared_ptr<IZEBFieldSchema> TTableSchema::ByName(std::string_view name) const {
  int index = IndexOf(name);
  if (index < 0) RaiseNoField(name);
  return FFields[index];
}

std::shared_ptr<IZEBFieldSchema> TTableSchema::Add(TZEBFieldKind kind, const std::string& name,
                                                   TZEBDataType type) {
  return Insert(Count(), kind, name, type);
}

std::shared_ptr<IZEBFieldSchema> TTableSchema::Insert(int index, TZEBFieldKind kind,
                                                      const std::string& name, TZEBDataType type) {
  CheckDesign();
  if (static_cast<std::uint8_t>(kind) > 7) {
    throw EZEBException(base::Format("非法字段类型[%d]", {static_cast<int>(kind)}), -1);
  }
  CheckIdentifier(name, "字段名");
  CheckNameFree(*this, name, nullptr);
  // Refuses the 256th field.
  if (Count() >= 255) throw EZEBException("字段数不能超过255", -1);
  // A position out of range means the end here, while Item and Delete raise an error for it.
  if (index < 0 || index > Count()) index = Count();
  return DoInsert(index, kind, name, type);
}

// Checks nothing: the caller answers for the design state, a free and valid name, the field limit
// and an index from 0 to Count().
std::shared_ptr<TFieldSchema> TTableSchema::DoInsert(int index, TZEBFieldKind kind,
                                                     const std::string& name, TZEBDataType type) {
  auto field = std::make_shared<TFieldSchema>(this, kind);
  TZEBFieldSchemaProps props;
  props.Name = name;
  props.DataType = (kind == TZEBFieldKind::fkPrimaryKey || kind == TZEBFieldKind::fkForeignKey)
                       ? TZEBDataType::dtInteger
                       : NormalizeDataType(type);
  // The name must be set before the field joins the list, because the index update below reads it
  // from there.
  field->InitProps(std::move(props));
  FFields.insert(FFields.begin() + index, field);
  // Added last (as loading adds every field), no position of the index moves.
  if (static_cast<std::size_t>(index) + 1 == FFields.size()) {
    FNames.Append(static_cast<std::size_t>(index),
                  [this](std::size_t i) -> std::string_view { return FFields[i]->Name(); });
    if (FKeyField < 0 && field->IsKey()) FKeyField = index;
  } else {
    // Later fields have moved: inserting at 1 among three fields shifts the old 1 and 2 to 2 and
    // 3, so names and key position are worked out anew.
    RebuildNames();
  }
  // Comes last, so that the tables find the list, the names and the key position already up to
  // date.
  ForEachTable([index](TTable& table) { table.OnFieldInserted(index); });
  return field;
}

void TTableSchema::Delete(int index) {
  CheckDesign();
  if (index < 0 || index >= Count()) RaiseIndex(index);
  // Others may still hold the field, so it is detached before it leaves the list.
  FFields[index]->Detach();
  FFields.erase(FFields.begin() + index);
  RebuildNames();
  // The position is that of the removed field; by now the list has the next field there, or ends.
  ForEachTable([index](TTable& table) { table.OnFieldDeleted(index); });
}

void TTableSchema::RebuildNames() {
  FNames.Rebuild(FFields.size(),
                 [this](std::size_t i) -> std::string_view { return FFields[i]->Name(); });
  // Cleared first, so that deleting the key field leaves -1 or moves on to the next primary key
  // field.
  FKeyField = -1;
  for (std::size_t i = 0; i < FFields.size(); ++i)
    if (FKeyField < 0 && FFields[i]->IsKey()) FKeyField = static_cast<int>(i);
}

// The whole index is built again, not just one entry, so the field must already carry its new
// name.
void TTableSchema::RenameField(TFieldSchema&, const std::string&) {
  RebuildNames();
}

void TTableSchema::FieldTypeChanged(TFieldSchema& field, TZEBDataType oldType) {
  int index = field.Index();
  ForEachTable([index, oldType](TTable& table) { table.OnFieldTypeChanged(index, oldType); });
}

// Calls fn for the schema's own table or, for a nested schema, climbs to the tables of the parent
// field's owner and has each pass fn on for that field. Deeper nesting repeats the climb. With
// neither table nor parent, nothing is called.
void TTableSchema::ForEachTable(const std::function<void(TTable&)>& fn) const {
  if (auto table = FTable.lock()) {
    fn(*table);
    return;
  }
  if (!FParentField || !FParentField->Owner()) return;
  TFieldSchema* parent = FParentField;
  parent->Owner()->ForEachTable([&](TTable& owner) {
    // Looked up at call time, since inserting or deleting fields moves it; -1 means the parent
    // field is no longer in its owner's list.
    int field = parent->Index();
    if (field >= 0) owner.ForEachNested(field, fn);
  });
}

// A qualified name is looked up in the model only, and without a model gives null. A plain name is
// tried as the table itself, then in its own database, then in the whole model, so the nearest
// table wins.
std::shared_ptr<TTable> TTableSchema::ResolveRef(const TFieldSchema& field,
                                                 const TTable& from) const {
  auto [db, name] = SplitTableName(field.Props().RefTableName);
  if (name.empty()) return nullptr;
  TModel* model = from.ModelImpl();
  if (!db.empty()) return model ? model->FindTableImpl(db, name) : nullptr;
  if (SameName(name, from.Name())) {
    // from must be held by a shared pointer, or shared_from_this throws.
    return std::const_pointer_cast<TTable>(from.shared_from_this());
  }
  if (TDatabase* database = from.DatabaseImpl()) {
    if (auto table = database->TableImpl(name)) return table;
  }
  return model ? model->FindTableImpl(name) : nullptr;
}

}  // namespace zeb::detail
