// CreateSubModel: a new model holding chosen tables, fields and rows of a model (the grids'
// clipboard copies through it). The description's parts are read as model.h says.

#include <algorithm>
#include <map>
#include <set>

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/impl/core.h"
#include "platform/sub_model_info.h"

namespace zeb::detail {

namespace {

// Builds a new model from a description that lists tables, fields and row conditions.
// CreateSubModel works in two passes: for the listed tables, in order, it creates the target
// table, shapes its schema and collects the source slots that pass; then, with the tables in
// place, it copies those rows as images. The TKept entries link the passes and also let a later
// table be limited by the rows kept of an earlier one, so a master table has to be listed before
// its details. A description that cannot be met ends in RefuseSubModel, which throws.
[[noreturn]] void RefuseSubModel(const std::string& message) {
  throw EZEBException("创建子模型失败：" + message, -1);
}

// The items of a list that may also hold ";"-joined texts.
std::vector<std::string> Names(const TZEBDelimiterStrings& list) {
  // Flattens the list: the items "A; B" and "C" give A, B, C. Blank parts leave no gap, so where
  // two such lists are paired by position only the non-blank names count.
  std::vector<std::string> names;
  for (const std::string& item : list.Items()) {
    for (const std::string& part : base::SplitString(item, ';')) {
      std::string name = base::Trim(part);
      if (!name.empty()) names.push_back(name);
    }
  }
  return names;
}

struct TKept {
  std::shared_ptr<TTable> Source;
  std::shared_ptr<TTable> Target;
  // Slots of Source, not of Target, in the source's table order. They serve as the row set that
  // masters later tables and as the list of rows to copy.
  std::vector<std::uint32_t> Slots;
};

// The values a master field takes over the kept rows (as integers: keys and references).
std::set<std::int64_t> KeptValues(const TKept& master, int field) {
  // Null cells add nothing, so a detail row cannot match through a master's null. Several rows
  // with the same value fold into one entry.
  std::set<std::int64_t> values;
  const TTable& table = *master.Source;
  bool key = table.Column(field).Store() == TStore::Key;
  for (std::uint32_t slot : master.Slots) {
    if (key) {
      values.insert(table.IdOf(slot));
    } else if (!table.CellIsNull(slot, field)) {
      values.insert(table.GetInt(slot, field));
    }
  }
  return values;
}

// Starts from a full copy and cuts it down: unlisted fields go first, then kinds and types change,
// then reference checks are turned off. An empty field list keeps the whole schema.
void ShapeSchema(TTableSchema& target, const TTableSchema& source,
                 const TZEBSubModelTableInfo& info) {
  target.Assign(source);
  const TZEBSubModelFieldInfos& fields = info.FieldInfos;
  if (fields.Count() > 0) {
    for (int i = 0; i < fields.Count(); ++i) {
      if (source.IndexOf(fields.Item(i).Name()) < 0) {
        RefuseSubModel(base::Format("表[%s]没有字段[%s]", {source.Name(), fields.Item(i).Name()}));
      }
    }
    // Runs from the last field to the first, so that a Delete does not shift the indexes still to
    // be visited.
    for (int f = target.Count() - 1; f >= 0; --f) {
      if (fields.IndexOf(target.FieldAt(f).Name()) < 0) target.Delete(f);
    }
  }
  for (int i = 0; i < fields.Count(); ++i) {
    const TZEBSubModelFieldInfo& entry = fields.Item(i);
    bool kindSet = entry.PropNames.Contains("FieldKind");
    bool typeSet = entry.PropNames.Contains("DataType");
    // The entry's kind and type count only when PropNames names them; otherwise the source field's
    // own are used.
    if (!kindSet && !typeSet) continue;
    int index = target.IndexOf(entry.Name());
    // Positions differ between the schemas once fields are deleted: of A, B, C without B, C is 2
    // in the source and 1 in the target. Hence the two separate lookups by name.
    const TFieldSchema& original = source.FieldAt(source.IndexOf(entry.Name()));
    auto kind = kindSet ? static_cast<TZEBFieldKind>(entry.FieldKind) : original.Kind();
    auto type = typeSet ? static_cast<TZEBDataType>(entry.DataType) : original.DataType();
    if (kind != original.Kind()) {
      // A change of kind replaces the field object at the same index, then copies the original's
      // settings into it.
      target.Delete(index);
      auto field =
          std::static_pointer_cast<TFieldSchema>(target.Insert(index, kind, original.Name(), type));
      field->CopyFrom(original);
    }
    target.FieldAt(index).SetDataType(type);
  }
  // An extract: its rows may name rows that were left out.
  for (int f = 0; f < target.Count(); ++f) {
    TFieldSchema& field = target.FieldAt(f);
    if (!field.IsForeignKey()) continue;
    auto props = field.Props();
    // TTable::SetState checks the references of fields that have this set when a table becomes
    // Ready, and would throw on a row whose master row was not copied.
    props.CheckReferences = false;
    field.SetProps(props);
  }
}

}  // namespace

std::shared_ptr<IZEBModel> TModel::CreateSubModel(const TZEBSubModelInfo& info) {
  auto engine = Engine();
  if (!engine) RefuseSubModel("模型没有引擎");
  auto sub = std::static_pointer_cast<TModel>(engine->CreateModel(false));
  std::vector<TKept> kept;
  for (int t = 0; t < info.TableInfos.Count(); ++t) {
    const TZEBSubModelTableInfo& tableInfo = info.TableInfos.Item(t);
    auto source = FindTableImpl(tableInfo.DatabaseName(), tableInfo.TableName());
    if (!source) {
      RefuseSubModel(
          base::Format("表[%s.%s]不存在", {tableInfo.DatabaseName(), tableInfo.TableName()}));
    }
    for (const TKept& other : kept) {
      // Compares table objects, so two entries that resolve to the same table are caught however
      // they were written.
      if (other.Source == source) RefuseSubModel(base::Format("表[%s]重复", {source->Name()}));
    }
    auto database = sub->DatabaseImpl(source->DatabaseImpl()->Name());
    if (!database) {
      // The first table taken from a database creates its counterpart; later ones find it by name
      // and leave its properties alone.
      database =
          std::static_pointer_cast<TDatabase>(sub->CreateDatabase(source->DatabaseImpl()->Name()));
      database->SetProps(source->DatabaseImpl()->Props());
    }
    auto target =
        std::static_pointer_cast<TTable>(database->CreateTable(source->Name(), source->Kind()));
    ShapeSchema(target->SchemaImpl(), source->SchemaImpl(), tableInfo);

    // Rows: the filter, then the masters.
    TKept entry{source, target, {}};
    TZEBRecordPredicate filter;
    if (!tableInfo.Filter().empty()) filter = source->CompileFilter(tableInfo.Filter());
    const TSlotFilter* fast = filter ? SlotFilterOf(filter) : nullptr;
    struct TMasterTest {
      int Field;
      std::set<std::int64_t> Values;
    };
    std::vector<TMasterTest> masters;
    std::vector<std::string> byNames = Names(tableInfo.FilterByMasterFieldNames);
    std::vector<std::string> masterNames = Names(tableInfo.FilterMasterFieldNames);
    for (std::size_t i = 0; i < byNames.size(); ++i) {
      // Looks in the source schema, so a field left out of the target can still select rows.
      int field = source->SchemaImpl().IndexOf(byNames[i]);
      if (field < 0)
        RefuseSubModel(base::Format("表[%s]没有字段[%s]", {source->Name(), byNames[i]}));
      const TFieldSchema& schema = source->SchemaImpl().FieldAt(field);
      // A foreign key is tested against the table it refers to; another field falls back to the
      // first table kept. For the first table there is none, which is refused below.
      std::shared_ptr<TTable> masterTable = schema.IsForeignKey()
                                                ? source->SchemaImpl().ResolveRef(schema, *source)
                                                : (kept.empty() ? nullptr : kept.front().Source);
      auto master = std::find_if(kept.begin(), kept.end(),
                                 [&](const TKept& k) { return k.Source == masterTable; });
      if (!masterTable || master == kept.end()) {
        RefuseSubModel(
            base::Format("表[%s]的字段[%s]的主表不在前面的表中", {source->Name(), byNames[i]}));
      }
      // Master fields pair with the filter fields by position, and a missing one means the
      // master's key. With fields A;B and master field X, A is matched against X and B against the
      // key.
      int masterField = master->Source->SchemaImpl().KeyField();
      if (i < masterNames.size()) {
        masterField = master->Source->SchemaImpl().IndexOf(masterNames[i]);
        if (masterField < 0) {
          RefuseSubModel(
              base::Format("表[%s]没有字段[%s]", {master->Source->Name(), masterNames[i]}));
        }
      }
      if (masterField < 0) RefuseSubModel(base::Format("表[%s]没有主键", {master->Source->Name()}));
      masters.push_back({field, KeptValues(*master, masterField)});
    }
    for (int i = 0; i < source->Count(); ++i) {
      std::uint32_t slot = source->SlotAt(i);
      if (filter) {
        // The slot form tests the column data directly; the general predicate needs a record
        // handle made for the row.
        bool ok = fast ? fast->Test(*source, slot) : filter(*source->Handle(slot));
        if (!ok) continue;
      }
      // A row must pass all the tests. With no masters the result is true, so the filter alone
      // decides.
      bool matched = std::all_of(masters.begin(), masters.end(), [&](const TMasterTest& m) {
        if (source->Column(m.Field).Store() == TStore::Key) {
          return m.Values.count(source->IdOf(slot)) > 0;
        }
        return !source->CellIsNull(slot, m.Field) &&
               m.Values.count(source->GetInt(slot, m.Field)) > 0;
      });
      if (matched) entry.Slots.push_back(slot);
    }
    // Added only after its own rows are chosen, so a table cannot be its own master here.
    kept.push_back(std::move(entry));
  }

  sub->SetState(TZEBState::Load);
  for (const TKept& entry : kept) {
    const TTableSchema& targetSchema = entry.Target->SchemaImpl();
    const TTableSchema& sourceSchema = entry.Source->SchemaImpl();
    for (std::uint32_t slot : entry.Slots) {
      // The image is a copy, free to be altered below. It carries the row's ID, which RawInsert
      // keeps, so references among the copied tables still match.
      TRowImage image = entry.Source->RowImage(slot);
      for (TCellImage& cell : image.Cells) {
        int field = targetSchema.IndexOf(cell.Name);
        if (field < 0) continue;
        const TFieldSchema& from = sourceSchema.FieldAt(sourceSchema.IndexOf(cell.Name));
        const TFieldSchema& to = targetSchema.FieldAt(field);
        // An expression field turned into text carries its expression, so that a paste can
        // put the expression back.
        if (from.Kind() == TZEBFieldKind::fkExpr && to.Kind() != TZEBFieldKind::fkExpr &&
            to.Category() == TZEBTypeCategory::String && !base::Trim(cell.Expr).empty()) {
          // The expression cell may have been null while its text is not; with the null flag left
          // on, StoreCell would store null and lose the text.
          cell.Flags = 0;
          cell.Value = base::Variant(cell.Expr);
        }
        if (to.Kind() != TZEBFieldKind::fkNullExprData) {
          // StoreCell writes an image's flags as they come, so this bit has to be removed for a
          // target field of another kind.
          cell.Flags &= static_cast<std::uint8_t>(~kFieldFlagDataIsNull);
        }
      }
      entry.Target->RawInsert(image, -1);
    }
  }
  sub->SetState(TZEBState::Ready);
  return sub;
}

}  // namespace zeb::detail
