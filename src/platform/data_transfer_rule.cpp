/*
 * Loads a data-transfer rule from XML and binds it to a source and a target model, turning names
 * and expression texts into tables, schemas, field indexes and compiled conditions. Control runs
 * from the rule to its two table lists, then to the table rules, which bind their record, field
 * and level rules. That order matters, because the later steps read what table binding has set,
 * such as Enabled, MasterEntry and ParentKeyFieldIndex. Table rules hold plain pointers to entries
 * owned by the lists, so deleting an entry drops its rules first. Most problems are thrown as
 * exceptions naming the tables concerned, while compile errors of field expressions are kept as
 * text.
 */
#include "platform/data_transfer_rule.h"

#include <algorithm>
#include <map>

#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "base/xml.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/data_source_expr.h"
#include "platform/expr_data.h"
#include "platform/zeb_classes.h"
#include "platform/zeb_utils.h"

namespace zeb {

namespace {

// Compared with the version read from the rule file, to pick the element names and defaults that
// hold for older files.
const std::int32_t kVersion101 = ZEBUtils::VersionToInteger("1.0.1");
const std::int32_t kVersion102 = ZEBUtils::VersionToInteger("1.0.2");

std::string Str(const base::TXmlNode& node, std::string_view name) {
  return ZEBUtils::ReadNodeString(node, name, "");
}

bool IsBooleanType(int type) {
  return XIRBaseType(type) == ZEBUtils::edtBoolean;
}

// Both integer widths count. Field binding uses this to refuse a source expression of another type
// when the target field is a reference.
bool IsIntegerType(int type) {
  const int base = XIRBaseType(type);
  return base == ZEBUtils::edtInteger || base == ZEBUtils::edtInt64;
}

// True when a foreign key of schema refers to target (by schema identity).
bool RefersTo(const IZEBTableSchema& schema, const IZEBTableSchema* target) {
  // A null target matches nothing, so an entry without a schema is never taken for the target of a
  // key.
  if (!target) return false;
  for (int i = 0; i < schema.Fields().Count(); ++i) {
    auto field = schema.Fields().Item(i);
    if (field->Kind() != TZEBFieldKind::fkForeignKey) continue;
    auto ref = field->RefSchema();
    if (ref && ref.get() == target) return true;
  }
  return false;
}

// A compiled Boolean condition on table, or null for an empty text; false when it does not
// compile to a Boolean.
bool CompileCondition(const std::shared_ptr<IZEBTable>& table, const std::string& text,
                      std::shared_ptr<TZEBRecordExpr>& out) {
  // Cleared first, so that a failed compile on a second bind leaves null and not the condition of
  // the bind before.
  out.reset();
  if (base::Trim(text).empty()) return true;
  try {
    auto expr = std::make_shared<TZEBRecordExpr>(table, text);
    if (!IsBooleanType(expr->DataType())) return false;
    out = std::move(expr);
    return true;
  } catch (const base::Exception&) {
    // The reason is dropped here; the caller raises its own exception, which carries the table
    // names and the text of the condition.
    return false;
  }
}

// The table a source or target entry's expressions compile against: the table itself, or for
// a nested table one of the nested tables (the first record's, or a detached record's).
std::shared_ptr<IZEBTable> ExprTable(const TZEBTransferTable& entry) {
  if (entry.Table) return entry.Table;
  if (!entry.OwnerTable) return nullptr;
  // An empty owner table has no first record to ask, so a new record supplies the nested table.
  // Expressions can then be compiled before the owner holds data.
  auto owner =
      entry.OwnerTable->Count() > 0 ? entry.OwnerTable->Item(0) : entry.OwnerTable->NewRecord();
  return owner->NestedTable(entry.NestedFieldName);
}

}  // namespace

// ---- table entries --------------------------------------------------------------------------

TZEBTransferTable::~TZEBTransferTable() = default;

// Answers -1 for an entry without an owner, and also when the owner's list does not hold it.
int TZEBTransferTable::Index() const {
  return FOwner ? FOwner->IndexOf(this) : -1;
}

// A nested table's TableName already contains a dot: "D" with "Orders.Lines" gives
// "D.Orders.Lines". Loading table rules splits such a name at its first dot, which restores both
// parts.
std::string TZEBTransferTable::FullName() const {
  return base::Format("%s.%s", {DatabaseName, TableName});
}

void TZEBTransferTable::LoadFromXML(const base::TXmlNode& node) {
  DatabaseName = Str(node, "a:DatabaseName");
  TableName = Str(node, "a:TableName");
  Remark = Str(node, "a:Remark");
}

void TZEBTransferTable::SaveToXML(base::TXmlNode& node) const {
  ZEBUtils::AddStringNode(node, "a:DatabaseName", DatabaseName, "");
  ZEBUtils::AddStringNode(node, "a:TableName", TableName, "");
  ZEBUtils::AddStringNode(node, "a:Remark", Remark, "");
}

// Resets just the fields shared by source and target entries. MasterEntry and the flags of the
// derived classes are reset in their own Bind.
void TZEBTransferTable::ClearBinding() {
  Schema.reset();
  Table.reset();
  OwnerTable.reset();
  NestedFieldName.clear();
}

// Finds the schema an entry names. A plain name sets Table and Schema; "Orders.Lines" sets
// OwnerTable to Orders, NestedFieldName to Lines and Schema to the nested one, and leaves Table
// null. The fields must have been cleared before, since a call fills one of the two groups and
// leaves the other alone.
void TZEBTransferTable::Resolve(IZEBModel& model, std::string_view databaseMessage,
                                std::string_view tableMessage, bool source) {
  // Throws on both paths, so the code after a call may rely on the pointer just tested. The source
  // flag has to match the real class of the entry, because it decides the static_cast.
  auto raise = [&](std::string_view fmt, const std::string& name) {
    std::string message = base::Format(fmt, {name});
    if (source) throw EZEBSourceTableException(message, static_cast<TZEBSourceTable*>(this));
    throw EZEBTargetTableException(message, static_cast<TZEBTargetTable*>(this));
  };
  auto db = model.DatabaseByName(DatabaseName);
  if (!db) raise(databaseMessage, DatabaseName);
  // The split is at the first dot, so whatever follows it is looked up whole as a field name of
  // the owner table.
  auto dot = TableName.find('.');
  if (dot == std::string::npos) {
    Table = db->TableByName(TableName);
    if (!Table) raise(tableMessage, TableName);
    Schema = Table->Schema();
    return;
  }
  std::string owner = TableName.substr(0, dot);
  std::string field = TableName.substr(dot + 1);
  OwnerTable = db->TableByName(owner);
  if (!OwnerTable) raise(tableMessage, TableName);
  auto nested = OwnerTable->Schema()->Fields().Find(field);
  // The field must exist, be a nested table and have a schema of its own; otherwise the message
  // quotes the full dotted name.
  if (!nested || nested->Kind() != TZEBFieldKind::fkNestedTable || !nested->NestedSchema()) {
    raise(tableMessage, TableName);
  }
  NestedFieldName = nested->Name();
  Schema = nested->NestedSchema();
}

TZEBSourceTable::~TZEBSourceTable() = default;

void TZEBSourceTable::LoadFromXML(const base::TXmlNode& node) {
  TZEBTransferTable::LoadFromXML(node);
  // Needs the version to be read before the tables. An entry without an owner or rule counts as
  // version 0 and so takes the oldest defaults.
  const std::int32_t version = Owner() && Owner()->Rule() ? Owner()->Rule()->ReadVersion() : 0;
  Filter = Str(node, "a:Filter");
  IsSQL = ZEBUtils::ReadNodeBoolean(node, "a:IsSQL", false);
  if (version >= kVersion102) {
    IgnoreDetailRecordWhenNotMatch =
        ZEBUtils::ReadNodeBoolean(node, "a:IgnoreDetailRecordWhenNotMatch", false);
    EnableExpr = Str(node, "a:EnableExpr");
    IgnoreDetailRecordWhenOverride =
        ZEBUtils::ReadNodeBoolean(node, "a:IgnoreDetailRecordWhenOverride", false);
  } else {
    // Version 1.0.1 kept this switch under "a:Ignore", and before that it was fixed to true. With
    // the element missing, a 1.0.1 file therefore gives false and a 1.0.0 file gives true.
    IgnoreDetailRecordWhenNotMatch =
        version >= kVersion101 ? ZEBUtils::ReadNodeBoolean(node, "a:Ignore", false) : true;
    EnableExpr.clear();
    IgnoreDetailRecordWhenOverride = false;
  }
  AllowIgnore = ZEBUtils::ReadNodeBoolean(node, "a:AllowIgnore", true);
}

// Writes the element names that loading expects from version 1.0.2 on, not the older "a:Ignore".
// The defaults passed here have to stay equal to those in LoadFromXML, for instance true for
// AllowIgnore.
void TZEBSourceTable::SaveToXML(base::TXmlNode& node) const {
  TZEBTransferTable::SaveToXML(node);
  ZEBUtils::AddStringNode(node, "a:EnableExpr", EnableExpr, "");
  ZEBUtils::AddStringNode(node, "a:Filter", Filter, "");
  ZEBUtils::AddBooleanNode(node, "a:IsSQL", IsSQL, false);
  ZEBUtils::AddBooleanNode(node, "a:IgnoreDetailRecordWhenNotMatch", IgnoreDetailRecordWhenNotMatch,
                           false);
  ZEBUtils::AddBooleanNode(node, "a:IgnoreDetailRecordWhenOverride", IgnoreDetailRecordWhenOverride,
                           false);
  ZEBUtils::AddBooleanNode(node, "a:AllowIgnore", AllowIgnore, true);
}

// Resolves the table first, then its master, then the enable switch and last the filter, as each
// step uses the one before.
void TZEBSourceTable::Bind(IZEBModel& model) {
  ClearBinding();
  MasterEntry = nullptr;
  Enabled = true;
  auto illegalFilter = [&] {
    throw EZEBSourceTableException(base::Format("表[%s]过滤条件[%s]非法", {FullName(), Filter}),
                                   this);
  };
  // For a query entry Filter holds the SQL text itself, and DatabaseName and TableName are not
  // looked up. They still serve FindReferenced, which matches foreign keys to the query by these
  // names.
  if (IsSQL) {
    try {
      Table = ZEBDataExprs::ExecuteSQL(model, Filter);
    } catch (const base::Exception&) {
      illegalFilter();
    }
    Schema = Table->Schema();
  } else {
    Resolve(model, "非法源数据库名[%s]", "非法源表名[%s]", true);
  }
  // Relies on the master having its Table set already. The list binds from index 0 upwards, so on
  // a first bind the master's entry has to stand before that of its nested table.
  if (IsNested()) {
    auto& list = *static_cast<TZEBSourceTables*>(Owner());
    for (int i = 0; i < list.Count(); ++i) {
      TZEBSourceTable* other = list.Item(i);
      if (other != this && other->Table && other->Table == OwnerTable) {
        MasterEntry = other;
        break;
      }
    }
  }
  if (!base::Trim(EnableExpr).empty()) {
    // A nested table's switch speaks of its master's table.
    auto table = IsNested() && MasterEntry ? ExprTable(*MasterEntry) : ExprTable(*this);
    std::shared_ptr<TZEBRecordExpr> expr;
    // A switch that does not compile to a Boolean is a configuration error and raises, unlike one
    // that compiles but fails when evaluated.
    if (!table || !CompileCondition(table, EnableExpr, expr)) {
      throw EZEBSourceTableException(
          base::Format("表[%s]匹配条件[%s]非法", {FullName(), EnableExpr}), this);
    }
    // Evaluated once, on the table's first record (none: without a record).
    try {
      auto first = table->Count() > 0 ? table->Item(0) : nullptr;
      Enabled = expr->TestStrict(first.get());
    } catch (const base::Exception&) {
      // A failed evaluation, for example on a missing record, turns the table off and lets the
      // bind go on.
      Enabled = false;
    }
  }
  // A detail follows its master: with the master off, it is off too, even if its own switch gave
  // true.
  if (IsNested() && MasterEntry && !MasterEntry->Enabled) Enabled = false;
  // Compiled just to report a bad filter early; the result is thrown away. A disabled table is not
  // checked, so a wrong filter there raises nothing.
  if (Enabled && !IsSQL && !base::Trim(Filter).empty()) {
    std::shared_ptr<TZEBRecordExpr> expr;
    auto table = ExprTable(*this);
    if (!table || !CompileCondition(table, Filter, expr)) illegalFilter();
  }
}

void TZEBTargetTable::LoadFromXML(const base::TXmlNode& node) {
  TZEBTransferTable::LoadFromXML(node);
  const std::int32_t version = Owner() && Owner()->Rule() ? Owner()->Rule()->ReadVersion() : 0;
  MasterRecordIsLeaf = ZEBUtils::ReadNodeBoolean(node, "a:MasterRecordIsLeaf", false);
  TransMode = ZEBUtils::ReadNodeInteger(node, "a:TransMode", 0);
  // Files before 1.0.1 have no such element and get 1, whereas a newer file that leaves it out
  // gets 0.
  MultiOverrideMode =
      version >= kVersion101 ? ZEBUtils::ReadNodeInteger(node, "a:MultiOverrideMode", 0) : 1;
  ParentKeyFieldName = Str(node, "a:ParentKeyFieldName");
}

void TZEBTargetTable::SaveToXML(base::TXmlNode& node) const {
  TZEBTransferTable::SaveToXML(node);
  ZEBUtils::AddBooleanNode(node, "a:MasterRecordIsLeaf", MasterRecordIsLeaf, false);
  ZEBUtils::AddIntegerNode(node, "a:TransMode", TransMode, 0);
  ZEBUtils::AddIntegerNode(node, "a:MultiOverrideMode", MultiOverrideMode, 0);
  ZEBUtils::AddStringNode(node, "a:ParentKeyFieldName", ParentKeyFieldName, "");
}

// Binds what the entry can find out alone. HasLaterDependent and MasterEntry are just reset here,
// because they depend on the other entries and are set by the list after sorting.
void TZEBTargetTable::Bind(IZEBModel& model) {
  ClearBinding();
  ParentKeyFieldIndex = -1;
  HasLaterDependent = false;
  MasterEntry = nullptr;
  Resolve(model, "非法目标数据库名[%s]", "非法目标表名[%s]", false);
  // A field named in the rule takes precedence over the schema's own parent key. It must be a
  // foreign key back to the same schema, since a parent is a record of the same table. With
  // neither, the index stays -1, and record levels above 0 are refused.
  if (!ParentKeyFieldName.empty()) {
    const int index = Schema->Fields().IndexOf(ParentKeyFieldName);
    auto field = index >= 0 ? Schema->Fields().Item(index) : nullptr;
    auto ref = field && field->Kind() == TZEBFieldKind::fkForeignKey ? field->RefSchema() : nullptr;
    if (!ref || ref != Schema) {
      throw EZEBTargetTableException(
          base::Format("目标表[%s] 父键字段[%s]非法", {FullName(), ParentKeyFieldName}), this);
    }
    ParentKeyFieldIndex = index;
  } else if (auto parent = Schema->ParentKey()) {
    ParentKeyFieldIndex = parent->Index();
  }
}

// Compares addresses, so two entries with equal names remain distinct.
int TZEBTransferTables::IndexOf(const TZEBTransferTable* entry) const {
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    if (FItems[i].get() == entry) return static_cast<int>(i);
  }
  return -1;
}

// An index outside the list appends: with three entries, -1 and 3 both add at the end, while 1
// inserts before the second. The list owns the new entry and the caller gets a plain pointer.
TZEBTransferTable* TZEBTransferTables::Add(int index) {
  auto item = CreateItem();
  TZEBTransferTable* result = item.get();
  if (index < 0 || index >= Count()) {
    FItems.push_back(std::move(item));
  } else {
    FItems.insert(FItems.begin() + index, std::move(item));
  }
  return result;
}

// An index out of range is ignored. Table rules pointing at the entry are removed before it is
// freed, as they would otherwise keep a dangling pointer.
void TZEBTransferTables::DeleteItem(int index) {
  if (index < 0 || index >= Count()) return;
  if (FRule) FRule->DeleteTableRulesOf(FItems[index].get());
  FItems.erase(FItems.begin() + index);
}

// Goes through DeleteItem so that the table rules of each entry disappear with it; taking the last
// one avoids shifting the rest.
void TZEBTransferTables::Clear() {
  while (Count() > 0) DeleteItem(Count() - 1);
}

TZEBTransferTable* TZEBTransferTables::FindByName(std::string_view database,
                                                  std::string_view table) const {
  for (auto& item : FItems) {
    if (base::SameText(item->DatabaseName, database) && base::SameText(item->TableName, table)) {
      return item.get();
    }
  }
  return nullptr;
}

// Matches by schema identity. A null schema finds nothing, although unbound entries have a null
// Schema as well.
TZEBTransferTable* TZEBTransferTables::FindBySchema(const IZEBTableSchema* schema) const {
  for (auto& item : FItems) {
    if (schema && item->Schema.get() == schema) return item.get();
  }
  return nullptr;
}

void TZEBTransferTables::LoadFromXML(const base::TXmlNode& node) {
  Clear();
  for (const auto& child : node.ChildNodes()) {
    // The entry is put into the list before it is read, because its LoadFromXML gets the file
    // version through its owner.
    auto* entry = Add();
    entry->LoadFromXML(child);
  }
}

void TZEBTransferTables::SaveToXML(base::TXmlNode& node) const {
  for (auto& item : FItems) {
    auto child = node.AddChild(ItemElementName());
    item->SaveToXML(child);
  }
}

std::unique_ptr<TZEBTransferTable> TZEBSourceTables::CreateItem() {
  return std::make_unique<TZEBSourceTable>(this);
}

std::unique_ptr<TZEBTransferTable> TZEBTargetTables::CreateItem() {
  return std::make_unique<TZEBTargetTable>(this);
}

// Binds from the first entry to the last. In strict mode, which also holds for a list without a
// rule, the first failure passes to the caller; otherwise failing entries are removed together
// with their table rules.
void TZEBSourceTables::Bind(IZEBModel& model) {
  std::vector<int> failed;
  const bool strict = Rule() ? Rule()->CheckSourceTableName : true;
  for (int i = 0; i < Count(); ++i) {
    try {
      Item(i)->Bind(model);
    } catch (const EZEBException&) {
      if (strict) throw;
      // Just noted here, since deleting inside the loop would shift the entries still to come.
      failed.push_back(i);
    }
  }
  // Deleted from the highest index down so that the remaining ones stay valid: with 1 and 3
  // failed, removing 1 first would move entry 3 to place 2.
  for (auto it = failed.rbegin(); it != failed.rend(); ++it) DeleteItem(*it);
  // Lookups by schema return the first match, so a second entry for the same schema could not be
  // told apart. This raises even when table names are not checked strictly.
  for (int i = 0; i < Count(); ++i) {
    for (int j = 0; j < i; ++j) {
      if (Item(i)->Schema && Item(i)->Schema == Item(j)->Schema) {
        throw EZEBSourceTableException(base::Format("源表名[%s]重复", {Item(j)->FullName()}),
                                       Item(j));
      }
    }
  }
}

// Tries schema identity over the whole list first, then the names of query entries, because a
// query result has a schema of its own. Returns null when no entry supplies the referenced table.
TZEBSourceTable* TZEBSourceTables::FindReferenced(const IZEBFieldSchema& foreignKey) const {
  auto ref = foreignKey.RefSchema();
  if (!ref) return nullptr;
  for (int i = 0; i < Count(); ++i) {
    TZEBSourceTable* entry = Item(i);
    if (entry->Schema == ref) return entry;
  }
  // A query's rows stand for the table the entry names.
  auto refTable = ref->Table();
  if (!refTable) return nullptr;
  for (int i = 0; i < Count(); ++i) {
    TZEBSourceTable* entry = Item(i);
    // A referenced table without a database is matched by its table name alone.
    auto db = refTable->Database();
    if (entry->IsSQL && base::SameText(entry->TableName, refTable->Name()) &&
        (!db || base::SameText(entry->DatabaseName, db->Name()))) {
      return entry;
    }
  }
  return nullptr;
}

// Binds the entries, orders them for the run and then works out the relations between them. Unlike
// the source list, the order in which a user configured the tables is given up in favour of the
// model's.
void TZEBTargetTables::Bind(IZEBModel& model) {
  std::vector<int> failed;
  const bool strict = Rule() ? Rule()->CheckTargetTableName : true;
  for (int i = Count() - 1; i >= 0; --i) {
    try {
      Item(i)->Bind(model);
    } catch (const EZEBException&) {
      if (strict) throw;
      failed.push_back(i);
    }
  }
  // The loop above runs backwards and collects descending indexes; sorting them makes the reversed
  // walk below delete from the highest down.
  std::sort(failed.begin(), failed.end());
  for (auto it = failed.rbegin(); it != failed.rend(); ++it) DeleteItem(*it);
  for (int i = 0; i < Count(); ++i) {
    for (int j = 0; j < i; ++j) {
      if (Item(i)->Schema && Item(i)->Schema == Item(j)->Schema) {
        throw EZEBTargetTableException(base::Format("目标表名[%s]重复", {Item(j)->FullName()}),
                                       Item(j));
      }
    }
  }
  // The model's dependency order: masters before the tables that refer to them; a nested
  // table right after the table holding it.
  std::map<const IZEBTable*, int> rank;
  auto order = model.TablesInDependencyOrder();
  // Doubling leaves an odd rank free after each table. For the order A, B, C the ranks are 0, 2
  // and 4, so a table nested in B gets 3 and lands between B and C. A table not in the order gets
  // 6 and goes to the end.
  for (std::size_t i = 0; i < order.size(); ++i) rank[order[i].get()] = static_cast<int>(i) * 2;
  auto rankOf = [&](const TZEBTransferTable& entry) {
    const IZEBTable* table = entry.Table ? entry.Table.get() : entry.OwnerTable.get();
    auto it = rank.find(table);
    const int base = it == rank.end() ? static_cast<int>(order.size()) * 2 : it->second;
    return base + (entry.IsNested() ? 1 : 0);
  };
  // Stable, so entries of equal rank, such as two tables nested in the same owner, keep their
  // configured order. The sort moves owning pointers and not the entries, hence the plain pointers
  // in table rules stay valid.
  std::stable_sort(FItems.begin(), FItems.end(),
                   [&](const auto& a, const auto& b) { return rankOf(*a) < rankOf(*b); });
  // Must come after the sort, since "later" means the final order. Each entry left here has a
  // schema, as those that failed to bind are gone.
  for (int i = 0; i < Count(); ++i) {
    TZEBTargetTable* entry = Item(i);
    // A nested table depends on the table holding it as a detail on its master.
    for (int k = i; k < Count() && !entry->HasLaterDependent; ++k) {
      entry->HasLaterDependent =
          RefersTo(*Item(k)->Schema, entry->Schema.get()) ||
          (Item(k)->IsNested() && entry->Table && Item(k)->OwnerTable == entry->Table);
    }
    if (entry->IsNested()) {
      for (int k = 0; k < Count(); ++k) {
        if (Item(k)->Table && Item(k)->Table == entry->OwnerTable) entry->MasterEntry = Item(k);
      }
    }
  }
}

// Null means that the referenced table is not filled by this transfer, or that the key has no
// schema to refer to.
TZEBTargetTable* TZEBTargetTables::FindReferenced(const IZEBFieldSchema& foreignKey) const {
  auto ref = foreignKey.RefSchema();
  for (int i = 0; ref && i < Count(); ++i) {
    if (Item(i)->Schema == ref) return Item(i);
  }
  return nullptr;
}

// ---- field rules ----------------------------------------------------------------------------

TZEBFieldRule::~TZEBFieldRule() = default;

void TZEBFieldRule::LoadFromXML(const base::TXmlNode& node) {
  SourceExpr = Str(node, "a:SourceExpr");
  TargetFieldName = Str(node, "a:TargetFieldName");
  IsImportField = ZEBUtils::ReadNodeBoolean(node, "a:IsImportField", false);
  ImportCondition = Str(node, "a:ImportCondition");
  IsOverrideField = ZEBUtils::ReadNodeBoolean(node, "a:IsOverrideField", false);
  OverrideCondition = Str(node, "a:OverrideCondition");
  IsMatchKeyField = ZEBUtils::ReadNodeBoolean(node, "a:IsMatchKeyField", false);
  IsRequired = ZEBUtils::ReadNodeBoolean(node, "a:IsRequired", false);
}

void TZEBFieldRule::Bind(TZEBSourceTable& source, TZEBTargetTable& target) {
  TZEBTableRule* tableRule = FOwner && FOwner->Owner() ? FOwner->Owner()->TableRule() : nullptr;
  const std::string prefix = tableRule ? tableRule->Prefix() : std::string();
  SourceFieldIndex = TargetFieldIndex = -1;
  SourceIsReference = TargetIsReference = false;
  SourceReferenced = nullptr;
  TargetReferenced = nullptr;
  TargetReferencedSchema.reset();
  Source.reset();
  Import.reset();
  Override.reset();

  auto badField = [&](const std::string& name) {
    throw EZEBFieldRuleException(prefix + base::Format("非法字段名[%s]", {name}), this);
  };
  TargetFieldIndex = target.Schema->Fields().IndexOf(TargetFieldName);
  if (TargetFieldIndex < 0) badField(TargetFieldName);
  auto targetField = target.Schema->Fields().Item(TargetFieldIndex);
  // The schema is kept even if no target entry fills the referenced table; TargetReferenced is
  // null in that case.
  if (targetField->Kind() == TZEBFieldKind::fkForeignKey) {
    TargetIsReference = true;
    TargetReferencedSchema = targetField->RefSchema();
    auto* targets = static_cast<TZEBTargetTables*>(target.Owner());
    TargetReferenced = targets ? targets->FindReferenced(*targetField) : nullptr;
  }
  if (base::Trim(SourceExpr).empty()) {
    throw EZEBFieldRuleException(prefix + "源表达式不能为空", this);
  }
  const IZEBFieldSchemas& sourceFields = source.Schema->Fields();
  // "&Price" looks up Price, which has to be a field of an expression kind, since other kinds have
  // no expression text to copy.
  if (CopiesExpression()) {
    const std::string name = SourceExpr.substr(1);
    SourceFieldIndex = sourceFields.IndexOf(name);
    auto kind = SourceFieldIndex >= 0 ? sourceFields.Item(SourceFieldIndex)->Kind()
                                      : TZEBFieldKind::fkNormalData;
    if (SourceFieldIndex < 0 ||
        (kind != TZEBFieldKind::fkExpr && kind != TZEBFieldKind::fkNullExprData)) {
      badField(name);
    }
  } else if (!IsOwnKey() && !IsMasterKey()) {
    // Finding nothing is no error here. "Price" gives its index, while "Price * 2" gives -1 and is
    // used through the compiled expression alone.
    SourceFieldIndex = sourceFields.IndexOf(SourceExpr);
  }
  if (SourceFieldIndex >= 0) {
    auto sourceField = sourceFields.Item(SourceFieldIndex);
    if (sourceField->Kind() == TZEBFieldKind::fkNestedTable) {
      throw EZEBException(base::Format("源字段[%s]不能为嵌套表字段", {sourceField->Name()}), -1);
    }
    if (sourceField->Kind() == TZEBFieldKind::fkForeignKey) {
      // SourceReferenced tells which source entry holds the records the key points to, or is null
      // if none is configured.
      SourceIsReference = true;
      auto* sources = static_cast<TZEBSourceTables*>(source.Owner());
      SourceReferenced = sources ? sources->FindReferenced(*sourceField) : nullptr;
    }
  }
  SourceError.clear();
  ImportError.clear();
  OverrideError.clear();
  // A blank text leaves both the expression and the error empty, which keeps "no condition"
  // distinct from "condition failed to compile".
  auto compile = [](const std::shared_ptr<IZEBTable>& table, const std::string& text,
                    std::shared_ptr<TZEBRecordExpr>& out, std::string& error) {
    out.reset();
    if (base::Trim(text).empty()) return;
    try {
      out = std::make_shared<TZEBRecordExpr>(table, text);
    } catch (const base::Exception& failure) {
      error = failure.Message();
    }
  };
  // Plain field names are compiled too, so Source is set beside SourceFieldIndex. The "?" and "&"
  // forms are no expressions and are left out.
  if (!IsOwnKey() && !IsMasterKey() && !CopiesExpression()) {
    compile(ExprTable(source), SourceExpr, Source, SourceError);
    // A reference holds a key, so its source must be an integer type. The test needs a compiled
    // expression; one that failed has its message in SourceError.
    if (TargetIsReference && Source && !IsIntegerType(Source->DataType())) {
      throw EZEBException(base::Format("源表达式[%s]数据类型不是整型", {SourceExpr}), -1);
    }
  }
  // Both conditions are compiled against the target table, whereas SourceExpr speaks of the source
  // table.
  auto targetTable = ExprTable(target);
  compile(targetTable, ImportCondition, Import, ImportError);
  compile(targetTable, OverrideCondition, Override, OverrideError);
}

// ---- record rules ---------------------------------------------------------------------------

TZEBRecordRule::TZEBRecordRule(TZEBRecordRules* owner)
    : ExtendRecordRules(std::make_unique<TZEBRecordRules>(owner ? owner->TableRule() : nullptr)),
      FOwner(owner) {}

TZEBRecordRule::~TZEBRecordRule() = default;

// The reference stays valid while further rules are added, because the vector holds pointers, and
// ends when FieldRules is cleared.
TZEBFieldRule& TZEBRecordRule::AddFieldRule() {
  FieldRules.push_back(std::make_unique<TZEBFieldRule>(this));
  return *FieldRules.back();
}

// Replaces the field rules and extend rules. EffectiveFieldRules holds plain pointers to the old
// field rules, so Bind has to run again before it is used.
void TZEBRecordRule::LoadFromXML(const base::TXmlNode& node) {
  MatchExpr = Str(node, "a:MatchExpr");
  FieldRules.clear();
  if (auto list = node.FindChild("o:FieldRules")) {
    for (const auto& child : list.ChildNodes()) AddFieldRule().LoadFromXML(child);
  }
  ExtendRecordRules = std::make_unique<TZEBRecordRules>(FOwner ? FOwner->TableRule() : nullptr);
  if (auto list = node.FindChild("o:ExtendRecordRules")) ExtendRecordRules->LoadFromXML(list);
}

// Builds EffectiveFieldRules in three steps: the configured rules, those the wildcard stands for,
// and those for references nobody fills. FieldRules itself is not changed, so binding again starts
// from the loaded rules.
void TZEBRecordRule::Bind(TZEBSourceTable& source, TZEBTargetTable& target) {
  TZEBTableRule* tableRule = FOwner ? FOwner->TableRule() : nullptr;
  const std::string prefix = tableRule ? tableRule->Prefix() : std::string();
  EffectiveFieldRules.clear();
  FMadeRules.clear();
  LastTargetRecord.reset();
  TZEBFieldRule* wildcard = nullptr;
  for (auto& rule : FieldRules) {
    const std::string name = base::Trim(rule->TargetFieldName);
    if (name.empty() || name == "?") {
      throw EZEBFieldRuleException(prefix + base::Format("非法字段名[%s]", {rule->TargetFieldName}),
                                   rule.get());
    }
    // The wildcard is set aside and never bound itself; it just serves as the pattern for the
    // rules made from it. A second one in the same record rule raises.
    if (name[0] == '*') {
      if (wildcard) throw EZEBRecordRuleException(prefix + "通配符重复定义", this);
      wildcard = rule.get();
      continue;
    }
    EffectiveFieldRules.push_back(rule.get());
  }
  const IZEBFieldSchemas& targetFields = target.Schema->Fields();
  const IZEBFieldSchemas& sourceFields = source.Schema->Fields();
  // Also sees rules added by make, so the reference step skips fields the wildcard has already
  // covered.
  auto targeted = [&](const std::string& name) {
    for (auto* rule : EffectiveFieldRules) {
      if (base::SameText(rule->TargetFieldName, name)) return true;
    }
    return false;
  };
  // FMadeRules owns the new rule and EffectiveFieldRules merely points to it. With no pattern rule
  // the flags and conditions keep their initial values.
  auto make = [&](const std::string& targetName, const std::string& sourceExpr,
                  const TZEBFieldRule* like) {
    auto rule = std::make_unique<TZEBFieldRule>(this);
    rule->TargetFieldName = targetName;
    rule->SourceExpr = sourceExpr;
    if (like) {
      rule->IsImportField = like->IsImportField;
      rule->ImportCondition = like->ImportCondition;
      rule->IsOverrideField = like->IsOverrideField;
      rule->OverrideCondition = like->OverrideCondition;
      rule->IsMatchKeyField = like->IsMatchKeyField;
      rule->IsRequired = like->IsRequired;
    }
    EffectiveFieldRules.push_back(rule.get());
    FMadeRules.push_back(std::move(rule));
  };
  if (wildcard) {
    // What follows the star lists the fields to leave out, separated by semicolons or commas:
    // "*Code;Name" excepts Code and Name.
    std::string exceptText =
        base::StringReplace(base::Trim(wildcard->TargetFieldName).substr(1), ";", ",", true, false);
    TZEBDelimiterStrings exceptions(',', true, true);
    exceptions.SetText(exceptText);
    auto excepted = [&](const std::string& name) {
      for (const auto& item : exceptions.Items()) {
        if (base::SameText(item, name)) return true;
      }
      return false;
    };
    // Pairs fields of the same name. A target field is passed over if it is a key of its own
    // table, calculated, nested or already targeted, or if the source has no such field or a
    // nested table there.
    for (int i = 0; i < targetFields.Count(); ++i) {
      auto field = targetFields.Item(i);
      const auto kind = field->Kind();
      if (kind == TZEBFieldKind::fkPrimaryKey || kind == TZEBFieldKind::fkCalc ||
          kind == TZEBFieldKind::fkNestedTable || targeted(field->Name())) {
        continue;
      }
      const int sourceIndex = sourceFields.IndexOf(field->Name());
      if (sourceIndex < 0 || excepted(field->Name())) continue;
      auto sourceField = sourceFields.Item(sourceIndex);
      if (sourceField->Kind() == TZEBFieldKind::fkNestedTable) continue;
      // With an expression field on both sides the text is copied and not its result, so Price
      // becomes "&Price". If just one side is an expression field, the plain name is used.
      const bool bothExpr =
          kind == TZEBFieldKind::fkExpr && sourceField->Kind() == TZEBFieldKind::fkExpr;
      make(field->Name(), (bothExpr ? "&" : "") + sourceField->Name(), wildcard);
    }
  }
  // Reference fields nobody fills: from the record made of this source record ("?") or of
  // its master record ("??").
  TZEBDataTransferRule* rule = tableRule ? tableRule->Rule() : nullptr;
  auto* targets = static_cast<TZEBTargetTables*>(target.Owner());
  // Exceptions of the wildcard are not looked at here, so an excepted reference field can still
  // get a rule. References to the table's own schema are left out, since those are parent links.
  for (int i = 0; rule && targets && i < targetFields.Count(); ++i) {
    auto field = targetFields.Item(i);
    if (field->Kind() != TZEBFieldKind::fkForeignKey || targeted(field->Name())) continue;
    auto ref = field->RefSchema();
    if (!ref || ref == target.Schema) continue;
    TZEBTargetTable* refEntry = targets->FindReferenced(*field);
    if (!refEntry) continue;
    if (rule->FindTableRule(&source, refEntry)) {
      make(field->Name(), "?", nullptr);
    } else if (source.IsNested() && !target.IsNested() && source.MasterEntry &&
               rule->FindTableRule(source.MasterEntry, refEntry)) {
      make(field->Name(), "??", nullptr);
    }
  }
  for (auto* fieldRule : EffectiveFieldRules) fieldRule->Bind(source, target);
  // Calculated and nested fields cannot be filled by a field rule, so configured rules for them
  // are dropped without an error. This has to follow binding, which sets TargetFieldIndex.
  std::erase_if(EffectiveFieldRules, [&](TZEBFieldRule* fieldRule) {
    const auto kind = targetFields.Item(fieldRule->TargetFieldIndex)->Kind();
    return kind == TZEBFieldKind::fkCalc || kind == TZEBFieldKind::fkNestedTable;
  });
  // Extend rules bind to the same pair of tables and may hold extend rules of their own; the
  // recursion ends at an empty list.
  ExtendRecordRules->Bind(source, target);
  // A blank MatchExpr is accepted and leaves Match null.
  if (!CompileCondition(ExprTable(source), MatchExpr, Match)) {
    throw EZEBRecordRuleException(
        prefix + base::Format("匹配表达式[%s]返回值不是布尔类型", {MatchExpr}), this);
  }
}

TZEBRecordRule* TZEBRecordRules::Add() {
  FItems.push_back(std::make_unique<TZEBRecordRule>(this));
  return FItems.back().get();
}

void TZEBRecordRules::LoadFromXML(const base::TXmlNode& node) {
  FItems.clear();
  for (const auto& child : node.ChildNodes()) Add()->LoadFromXML(child);
}

// Binds in list order; the first error passes up and leaves the remaining rules unbound.
void TZEBRecordRules::Bind(TZEBSourceTable& source, TZEBTargetTable& target) {
  for (auto& item : FItems) item->Bind(source, target);
}

// ---- record-level rules ---------------------------------------------------------------------

TZEBRecordLevelRule::~TZEBRecordLevelRule() = default;

void TZEBRecordLevelRule::LoadFromXML(const base::TXmlNode& node) {
  MatchExpr = Str(node, "a:MatchExpr");
  Level = ZEBUtils::ReadNodeInteger(node, "a:Level", 0);
}

// Level 0 needs no parent and binds on any table. Level 1 or more requires a parent key, so the
// target entry must have been bound before to have its ParentKeyFieldIndex.
void TZEBRecordLevelRule::Bind(TZEBSourceTable& source, TZEBTargetTable& target) {
  const std::string prefix = FOwner ? FOwner->Prefix() : std::string();
  if (Level < 0) {
    throw EZEBRecordLevelRuleException(prefix + base::Format("非法行级别[%d]", {Level}), this);
  }
  if (Level > 0 && target.ParentKeyFieldIndex < 0) {
    throw EZEBRecordLevelRuleException(prefix + base::Format("表[%s]没有父键", {target.FullName()}),
                                       this);
  }
  if (!CompileCondition(ExprTable(source), MatchExpr, Match)) {
    throw EZEBRecordLevelRuleException(
        prefix + base::Format("匹配表达式[%s]返回值不是布尔类型", {MatchExpr}), this);
  }
}

// ---- table rules ----------------------------------------------------------------------------

TZEBTableRule::TZEBTableRule(TZEBDataTransferRule* rule, TZEBSourceTable* source,
                             TZEBTargetTable* target)
    : Source(source), Target(target), FRule(rule) {}

TZEBTableRule::~TZEBTableRule() = default;

// Ends with a space because messages are appended directly. A missing table shows as an empty
// name.
std::string TZEBTableRule::Prefix() const {
  return base::Format("源表[%s] 目标表[%s] ", {Source ? Source->FullName() : std::string(),
                                               Target ? Target->FullName() : std::string()});
}

TZEBRecordLevelRule& TZEBTableRule::AddRecordLevelRule() {
  RecordLevelRules.push_back(std::make_unique<TZEBRecordLevelRule>(this));
  return *RecordLevelRules.back();
}

// Record rules are replaced when their list is present, while level rules are emptied in either
// case.
void TZEBTableRule::LoadFromXML(const base::TXmlNode& node) {
  if (auto list = node.FindChild("o:RecordRules")) RecordRules.LoadFromXML(list);
  RecordLevelRules.clear();
  if (auto list = node.FindChild("o:RecordLevelRules")) {
    for (const auto& child : list.ChildNodes()) AddRecordLevelRule().LoadFromXML(child);
  }
}

// Binds the rules below and then settles how a nested target finds its owner record. A disabled
// source ends the work early, so mistakes in its rules are not reported.
void TZEBTableRule::Bind() {
  MasterLinks.clear();
  if (!Source || !Target || !Source->Enabled) return;
  RecordRules.Bind(*Source, *Target);
  for (auto& level : RecordLevelRules) level->Bind(*Source, *Target);
  // A nested record made from a nested record goes into the record made of its master. That needs
  // both masters configured and a table rule between them; each lack has its own message.
  if (Source->IsNested() && Target->IsNested()) {
    if (!Source->MasterEntry) {
      throw EZEBTableRuleException(base::Format("源嵌套表[%s]的主表没有配置", {Source->FullName()}),
                                   this);
    }
    if (!Target->MasterEntry) {
      throw EZEBTableRuleException(
          base::Format("目标嵌套表[%s]的主表没有配置", {Target->FullName()}), this);
    }
    if (!FRule->FindTableRule(Source->MasterEntry, Target->MasterEntry)) {
      throw EZEBTableRuleException(base::Format("源嵌套表[%s]和目标嵌套表[%s]的主表没有关系",
                                                {Source->FullName(), Target->FullName()}),
                                   this);
    }
  } else if (!Source->IsNested() && Target->IsNested() && Target->MasterEntry) {
    // A flat source has no master record, so its foreign keys have to lead to one. Each rule
    // feeding the target's master is examined for keys of this source that refer to that rule's
    // source table.
    for (int i = 0; i < FRule->TableRuleCount(); ++i) {
      TZEBTableRule* other = FRule->TableRule(i);
      if (other->Target != Target->MasterEntry || !other->Source || !other->Source->Schema)
        continue;
      TMasterLink link;
      link.Entry = other->Source;
      const IZEBFieldSchemas& fields = Source->Schema->Fields();
      for (int f = 0; f < fields.Count(); ++f) {
        auto field = fields.Item(f);
        if (field->Kind() == TZEBFieldKind::fkForeignKey &&
            field->RefSchema() == other->Source->Schema) {
          // Several keys may lead to the same table: if fields 2 and 5 both refer to Orders, one
          // link is made with the indexes 2 and 5.
          link.FieldIndexes.push_back(f);
        }
      }
      // A feeding source that no key refers to gives no link.
      if (!link.FieldIndexes.empty()) MasterLinks.push_back(std::move(link));
    }
  }
}

// ---- the rule -------------------------------------------------------------------------------

TZEBDataTransferRule::TZEBDataTransferRule() = default;

// Table rules point at entries of both lists, so they are dropped before the lists are destroyed
// as members.
TZEBDataTransferRule::~TZEBDataTransferRule() {
  FTableRules.clear();
}

void TZEBDataTransferRule::LoadFromFile(const std::string& fileName) {
  if (!base::FileExists(fileName)) {
    throw EZEBException(base::Format("文件[%s]不存在", {fileName}), -1);
  }
  base::TXmlDocument document;
  document.LoadFromFile(fileName);
  LoadFromXML(document.DocumentElement());
}

// Replaces the whole rule. The version is read before the tables, whose loading depends on it, and
// the tables before the table rules, which find them by name. An exception leaves what was loaded
// up to then in place.
void TZEBDataTransferRule::LoadFromXML(const base::TXmlNode& node) {
  FTableRules.clear();
  FSourceTables.Clear();
  FTargetTables.Clear();
  Name = ZEBUtils::ReadAttrString(node, "Name", "");
  FReadVersion = ZEBUtils::VersionToInteger(Str(node, "a:Version"));
  // Unlike the lists' own fallback for a missing rule, a file without these elements turns strict
  // checking off, so tables that fail to bind are removed.
  CheckSourceTableName = ZEBUtils::ReadNodeBoolean(node, "a:CheckSourceTableName", false);
  CheckTargetTableName = ZEBUtils::ReadNodeBoolean(node, "a:CheckTargetTableName", false);
  if (auto list = node.FindChild("o:SourceTables")) FSourceTables.LoadFromXML(list);
  if (auto list = node.FindChild("o:TargetTables")) FTargetTables.LoadFromXML(list);
  if (auto list = node.FindChild("o:TableRules")) {
    for (const auto& child : list.ChildNodes()) {
      // Splits at the first dot to keep nested names whole: "D.Orders.Lines" gives "D" and
      // "Orders.Lines". A name without a dot has an empty database part.
      auto split = [](const std::string& fullName) {
        auto dot = fullName.find('.');
        if (dot == std::string::npos) return std::make_pair(std::string(), fullName);
        return std::make_pair(fullName.substr(0, dot), fullName.substr(dot + 1));
      };
      const std::string sourceName = Str(child, "a:SourceTableFullName");
      const std::string targetName = Str(child, "a:TargetTableFullName");
      auto [sourceDb, sourceTable] = split(sourceName);
      auto [targetDb, targetTable] = split(targetName);
      auto* source = static_cast<TZEBSourceTable*>(FSourceTables.FindByName(sourceDb, sourceTable));
      auto* target = static_cast<TZEBTargetTable*>(FTargetTables.FindByName(targetDb, targetTable));
      if (!source || !target) {
        throw EZEBException(
            base::Format("表规则[%s]->[%s]所指的表没有配置", {sourceName, targetName}), -1);
      }
      AddTableRule(source, target)->LoadFromXML(child);
    }
  }
}

// The rule object keeps ownership. Pairs are not checked for duplicates, and FindTableRule returns
// the first one added.
TZEBTableRule* TZEBDataTransferRule::AddTableRule(TZEBSourceTable* source,
                                                  TZEBTargetTable* target) {
  FTableRules.push_back(std::make_unique<TZEBTableRule>(this, source, target));
  return FTableRules.back().get();
}

void TZEBDataTransferRule::DeleteTableRule(int index) {
  if (index >= 0 && index < TableRuleCount()) FTableRules.erase(FTableRules.begin() + index);
}

// Compares entry addresses, so both arguments must come from this rule's own lists.
TZEBTableRule* TZEBDataTransferRule::FindTableRule(const TZEBSourceTable* source,
                                                   const TZEBTargetTable* target) const {
  for (auto& rule : FTableRules) {
    if (rule->Source == source && rule->Target == target) return rule.get();
  }
  return nullptr;
}

// Called by the lists just before an entry is freed; it is enough that the entry stands on either
// side.
void TZEBDataTransferRule::DeleteTableRulesOf(const TZEBTransferTable* entry) {
  std::erase_if(FTableRules, [entry](const auto& rule) {
    return rule->Source == entry || rule->Target == entry;
  });
}

// Both table lists come first because the table rules use their results. Lists that are not strict
// may delete table rules while binding, which is finished before the loop over them starts. After
// an exception the rule is partly bound and has to be bound again before use.
void TZEBDataTransferRule::Bind(std::shared_ptr<IZEBModel> source,
                                std::shared_ptr<IZEBModel> target) {
  FSourceModel = std::move(source);
  FTargetModel = std::move(target);
  if (!FSourceModel || !FTargetModel) throw EZEBException("数据转换的模型为空", -1);
  FSourceTables.Bind(*FSourceModel);
  FTargetTables.Bind(*FTargetModel);
  for (auto& rule : FTableRules) rule->Bind();
}

}  // namespace zeb
