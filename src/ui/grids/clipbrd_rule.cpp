/*
 * Copies chosen records of a model to a clipboard and pastes them into a table of another model. A
 * rule lists the tables and fields that travel; it is written as XML behind the model's bytes, so
 * the paste learns from the payload itself what to transfer. Copying turns the rule into a
 * sub-model description, extracts the data, strips it to a plain model and writes model and rule
 * to one stream. Pasting reads the two back in the same order, turns the rule into a transfer rule
 * and runs the transfer with the caller's callbacks hooked in. Both builders need RefModel and
 * first call Bind, which resolves the rule's names to schemas.
 */
#include "ui/grids/clipbrd_rule.h"

#include <algorithm>
#include <deque>

#include "base/format.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "base/xml.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/data_transfer_rule.h"
#include "platform/engine_loader.h"
#include "platform/model_stream.h"
#include "platform/sub_model_info.h"
#include "platform/zeb_exception.h"
#include "platform/zeb_utils.h"

namespace grids {

namespace zu = zeb::ZEBUtils;

namespace {

// The noreturn mark lets callers test a condition, fail and go on without an else branch.
[[noreturn]] void FailClipboard(const std::string& message) {
  throw zeb::EZEBException(message, -1);
}

// Shared by the size, reading, table filter and rule building checks of a paste, so the user sees
// one text whichever of them refused.
constexpr const char* kMsgBadPayload = "剪切板数据非法";

// The separator goes in front of an item once there is text before it: "A", "", "B" gives "A;;B",
// which SplitItems reads back as A and B.
std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += ';';
    text += item;
  }
  return text;
}

// Blanks around an item and empty items are dropped: " A ;;B" gives "A" and "B".
std::vector<std::string> SplitItems(const std::string& text) {
  std::vector<std::string> items;
  for (const std::string& part : base::SplitString(text, ';')) {
    std::string item = base::Trim(part);
    if (!item.empty()) items.push_back(std::move(item));
  }
  return items;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return base::SameText(n, name); });
}

std::shared_ptr<zeb::IZEBEngine> Engine() {
  return zeb::ZEBEngineUtils::GetEngine("");
}

// Built on first use and kept until the program ends, so the reference stays valid for callers.
TZEBMemoryClipboard& DefaultClipboard() {
  static TZEBMemoryClipboard clipboard;
  return clipboard;
}

// Hands out a reference to the pointer itself, so that SetZEBClipboard can assign through it. Null
// means that the memory clipboard is in use.
IZEBClipboard*& CurrentClipboard() {
  static IZEBClipboard* clipboard = nullptr;
  return clipboard;
}

}  // namespace

// ---- the clipboard ------------------------------------------------------------------------------

std::uint32_t TZEBMemoryClipboard::RegisterFormat(const std::string& name) {
  // 0 stands for no format: HasFormat answers false for it and SetData refuses it.
  if (name.empty()) return 0;
  // A format number is the name's position plus 0xC000: the first name gets 0xC000, the second
  // 0xC001, and a known name gets its old number back. Removing or reordering names would change
  // the meaning of numbers already handed out.
  for (std::size_t i = 0; i < FNames.size(); ++i)
    if (base::SameText(FNames[i], name)) return static_cast<std::uint32_t>(0xC000 + i);
  FNames.push_back(name);
  return static_cast<std::uint32_t>(0xC000 + FNames.size() - 1);
}

// The test for 0 is needed because FFormat is 0 while the clipboard is empty; without it, asking
// for format 0 would succeed then.
bool TZEBMemoryClipboard::HasFormat(std::uint32_t format) const {
  return format != 0 && format == FFormat;
}

void TZEBMemoryClipboard::SetData(std::uint32_t format, const std::string& bytes) {
  if (format == 0) FailClipboard("剪切板格式非法");
  // One format is held at a time: new data replaces the old, whatever its format was.
  FFormat = format;
  FData = bytes;
}

std::size_t TZEBMemoryClipboard::DataSize(std::uint32_t format) const {
  return HasFormat(format) ? FData.size() : 0;
}

// An empty answer can mean another format or empty data; HasFormat tells the two apart.
std::string TZEBMemoryClipboard::GetData(std::uint32_t format) const {
  return HasFormat(format) ? FData : std::string();
}

// The registered names stay, so format numbers that callers hold remain valid.
void TZEBMemoryClipboard::Clear() {
  FFormat = 0;
  FData.clear();
}

std::string TZEBMemoryClipboard::FormatName(std::uint32_t format) const {
  // For a format below 0xC000 this unsigned subtraction wraps to a large number; the range test in
  // the next statement keeps it from being used as an index.
  const std::uint32_t index = format - 0xC000;
  return format >= 0xC000 && index < FNames.size() ? FNames[index] : std::string();
}

// The pointer is looked up at each call, so a replaced clipboard takes effect from the next call
// on.
IZEBClipboard& ZEBClipboard() {
  return CurrentClipboard() ? *CurrentClipboard() : DefaultClipboard();
}

// Ownership stays with the caller: the clipboard must live as long as it is set here. Passing null
// returns to the memory clipboard.
void SetZEBClipboard(IZEBClipboard* clipboard) {
  CurrentClipboard() = clipboard;
}

// ---- the rule -----------------------------------------------------------------------------------

std::string TZEBClipbrdField::PlainName() const {
  // The leading "&" is a mark of the rule and not part of the schema's name: "&Price" gives
  // "Price", and "Price" stays as it is.
  return !FieldName.empty() && FieldName[0] == '&' ? FieldName.substr(1) : FieldName;
}

TZEBClipbrdFields::TZEBClipbrdFields(TZEBClipbrdTable* owner) : FOwner(owner) {
  // A table made in code starts with the all-fields entry, so naming the table is enough to have
  // its fields copied.
  Add()->FieldName = "*";
}

TZEBClipbrdField* TZEBClipbrdFields::Add() {
  // Each field is held by its own pointer, so a pointer returned earlier stays valid when the
  // vector grows.
  FItems.push_back(std::make_unique<TZEBClipbrdField>(this));
  return FItems.back().get();
}

TZEBClipbrdTable* TZEBClipbrdTables::AddTable(int index) {
  // An index out of range appends; callers here pass -1 for that.
  if (index < 0 || index > GetCount()) index = GetCount();
  FItems.insert(FItems.begin() + index, std::make_unique<TZEBClipbrdTable>(this));
  // Roles follow position and are set anew after each insert: a table put at 0 takes role 1 and
  // the former first table drops to 2.
  for (int i = 0; i < GetCount(); ++i) FItems[i]->Role = i == 0 ? 1 : 2;
  return FItems[index].get();
}

TZEBClipbrdRule::TZEBClipbrdRule() {
  // A new rule has its main table from the start, so a caller can fill in item 0 without adding
  // one.
  FTables.AddTable(-1);
}

void TZEBClipbrdRule::LoadFromFile(const std::string& fileName) {
  base::TXmlDocument document;
  document.LoadFromFile(fileName);
  LoadFromXML(document.DocumentElement());
}

void TZEBClipbrdRule::LoadFromStream(base::TStream& stream) {
  // Reads from the current position to the end, because in a payload the model's bytes come first.
  // With a size of 100 and a position of 60, the rule is the last 40 bytes.
  const std::int64_t rest = stream.Size() - stream.Position();
  // A position beyond the end counts as nothing left; a negative rest cast to size_t would ask for
  // a huge string.
  std::string text(static_cast<std::size_t>(std::max<std::int64_t>(rest, 0)), '\0');
  if (!text.empty()) stream.ReadBuffer(text.data(), text.size(), "clipboard rule");
  base::TXmlDocument document;
  document.LoadFromString(text);
  LoadFromXML(document.DocumentElement());
}

void TZEBClipbrdRule::LoadFromXML(const base::TXmlNode& node) {
  if (node.IsNull()) FailClipboard("XML节点不能为空");
  ClipbrdName = zu::ReadNodeString(node, "a:ClipbrdName", "");
  // Loading replaces the tables, including the one the constructor made. A rule read without
  // tables ends up with none, which ReadPayload refuses.
  FTables.Clear();
  for (const base::TXmlNode& tableNode : node.FindChild("c:ClipbrdTables").ChildNodes()) {
    TZEBClipbrdTable* table = FTables.AddTable(-1);
    table->DatabaseName = zu::ReadNodeString(tableNode, "a:DatabaseName", "");
    table->TableName = zu::ReadNodeString(tableNode, "a:TableName", "");
    table->Filter = zu::ReadNodeString(tableNode, "a:Filter", "");
    table->FilterByMasterFieldNames =
        SplitItems(zu::ReadNodeString(tableNode, "a:FilterByMasterFieldNames", ""));
    table->FilterMasterFieldNames =
        SplitItems(zu::ReadNodeString(tableNode, "a:FilterMasterFieldNames", ""));
    table->IgnoreDetailRecordWhenOverride =
        zu::ReadNodeBoolean(tableNode, "a:IgnoreDetailRecordWhenOverride", false);
    table->TransferMode = zu::ReadNodeInteger(tableNode, "a:TransferMode", 0);
    // A table read without fields has none: the "*" of a new table is dropped first.
    table->Fields().Clear();
    for (const base::TXmlNode& fieldNode : tableNode.FindChild("c:Fields").ChildNodes()) {
      TZEBClipbrdField* field = table->Fields().Add();
      field->FieldName = zu::ReadNodeString(fieldNode, "a:FieldName", "");
      field->IsMatchKey = zu::ReadNodeBoolean(fieldNode, "a:IsMatchKey", false);
      // These defaults are the ones SaveToText passes for the same nodes. Keep both sides equal,
      // so that a value left out of the XML is read back as it was.
      field->IsImportField = zu::ReadNodeBoolean(fieldNode, "a:IsImportField", true);
      field->IsOverrideField = zu::ReadNodeBoolean(fieldNode, "a:IsOverrideField", true);
    }
  }
}

// The order of the tables is part of the data: the first one read becomes the main table, and Role
// is not written because AddTable derives it. Schemas and table links are not written either; Bind
// finds them again.
std::string TZEBClipbrdRule::SaveToText() const {
  base::TXmlDocument document;
  base::TXmlNode root = document.CreateRoot("ClipbrdRule");
  // The prefixes sort the nodes by what they hold: "a:" for single values, "c:" for lists and "o:"
  // for the entries of a list.
  root.SetAttribute("xmlns:a", "attribute");
  root.SetAttribute("xmlns:c", "collection");
  root.SetAttribute("xmlns:o", "object");
  zu::AddStringNode(root, "a:ClipbrdName", ClipbrdName, "");
  base::TXmlNode tables = root.AddChild("c:ClipbrdTables");
  for (int i = 0; i < FTables.GetCount(); ++i) {
    const TZEBClipbrdTable* table = FTables.GetItem(i);
    base::TXmlNode n = tables.AddChild("o:ClipbrdTable");
    zu::AddStringNode(n, "a:DatabaseName", table->DatabaseName, "");
    zu::AddStringNode(n, "a:TableName", table->TableName, "");
    zu::AddStringNode(n, "a:Filter", table->Filter, "");
    zu::AddStringNode(n, "a:FilterByMasterFieldNames", Joined(table->FilterByMasterFieldNames), "");
    zu::AddStringNode(n, "a:FilterMasterFieldNames", Joined(table->FilterMasterFieldNames), "");
    zu::AddBooleanNode(n, "a:IgnoreDetailRecordWhenOverride", table->IgnoreDetailRecordWhenOverride,
                       false);
    zu::AddIntegerNode(n, "a:TransferMode", table->TransferMode, 0);
    base::TXmlNode fields = n.AddChild("c:Fields");
    for (int f = 0; f < table->Fields().GetCount(); ++f) {
      const TZEBClipbrdField* field = table->Fields().GetItem(f);
      base::TXmlNode fn = fields.AddChild("o:Field");
      zu::AddStringNode(fn, "a:FieldName", field->FieldName, "");
      zu::AddBooleanNode(fn, "a:IsMatchKey", field->IsMatchKey, false);
      zu::AddBooleanNode(fn, "a:IsImportField", field->IsImportField, true);
      zu::AddBooleanNode(fn, "a:IsOverrideField", field->IsOverrideField, true);
    }
  }
  return document.SaveToString();
}

// Writes neither a length nor an end mark. LoadFromStream takes the whole rest of the stream as
// the rule, so nothing may be written after it.
void TZEBClipbrdRule::SaveToStream(base::TStream& stream) const {
  const std::string text = SaveToText();
  stream.WriteBuffer(text.data(), text.size());
}

std::string TZEBClipbrdRule::GetFirstDatabaseName() const {
  return FTables.GetCount() > 0 ? FTables.GetItem(0)->DatabaseName : std::string();
}

std::string TZEBClipbrdRule::GetFirstTableName() const {
  return FTables.GetCount() > 0 ? FTables.GetItem(0)->TableName : std::string();
}

std::string TZEBClipbrdRule::FormatName() const {
  // A paste looks for the ZEB_ name of its target table. A rule with a different name of its own
  // is therefore found only if OnQueryClipbrdFmtStr brings the two names together.
  if (!ClipbrdName.empty()) return ClipbrdName;
  // Database "Sales" with first table "Orders" gives "ZEB_Sales_Orders". ClipbrdTableFormatName
  // and HasFormat build the same pattern, so the three must change together.
  return base::Format("ZEB_%s_%s", {GetFirstDatabaseName(), GetFirstTableName()});
}

// Works in two passes: the first resolves each table and field name to its schema and fails on an
// unknown one, the second links the tables by foreign keys. The second pass relies on every table
// having its schema.
void TZEBClipbrdRule::Bind(const std::shared_ptr<zeb::IZEBModel>& model) {
  if (!model) FailClipboard("请选择参考模型");
  for (int i = 0; i < FTables.GetCount(); ++i) {
    TZEBClipbrdTable* table = FTables.GetItem(i);
    // Bind runs again for each build, so the results of an earlier run are cleared or the links
    // would pile up.
    table->ReferencedTables.clear();
    table->ReferringTables.clear();
    auto database = model->DatabaseByName(table->DatabaseName);
    if (!database) FailClipboard(base::Format("非法数据库名[%s]", {table->DatabaseName}));
    auto source = database->TableByName(table->TableName);
    if (!source) FailClipboard(base::Format("非法表名[%s]", {table->TableName}));
    table->Schema = source->Schema();
    TZEBClipbrdFields& fields = table->Fields();
    fields.AllFields = false;
    fields.ExcludedNames.clear();
    for (int f = 0; f < fields.GetCount(); ++f) {
      TZEBClipbrdField* field = fields.GetItem(f);
      field->Schema = nullptr;
      field->IsNestedTable = false;
      field->IsAllFields = !field->FieldName.empty() && field->FieldName[0] == '*';
      if (field->IsAllFields) {
        std::string text = field->FieldName;
        // Exclusions may be parted by semicolons too: "*A;B" is handed to the parser as "*A,B".
        std::replace(text.begin(), text.end(), ';', ',');
        std::vector<std::string> excluded;
        if (!zu::ParseAllFieldsExcept(text, excluded))
          FailClipboard(base::Format("字段名称[%s]非法", {field->FieldName}));
        fields.AllFields = true;
        for (std::string& name : excluded) fields.ExcludedNames.push_back(base::Trim(name));
        // An all-fields entry keeps a null Schema, so code that uses a field's Schema has to test
        // IsAllFields first.
        continue;
      }
      field->Schema = table->Schema->Fields().Find(field->PlainName());
      if (!field->Schema) FailClipboard(base::Format("字段名称[%s]非法", {field->FieldName}));
      field->IsNestedTable = field->Schema->Kind() == zeb::TZEBFieldKind::fkNestedTable;
    }
    // Cleared for all tables before the walk below, which uses the flag to handle each table once.
    table->Visited = false;
  }
  // The tables reached from the main table through foreign keys, generation by generation.
  std::vector<TZEBClipbrdTable*> generation;
  if (FTables.GetCount() > 0) generation.push_back(FTables.GetItem(0));
  while (!generation.empty()) {
    std::vector<TZEBClipbrdTable*> next;
    for (TZEBClipbrdTable* parent : generation) {
      // Two tables of one generation can both reach the same third table, which then stands twice
      // in the list; the second time it is skipped here.
      if (parent->Visited) continue;
      for (int i = 0; i < FTables.GetCount(); ++i) {
        TZEBClipbrdTable* other = FTables.GetItem(i);
        // Leaving out visited tables means that no link leads back to a table already handled, so
        // cyclic foreign keys do not keep the walk going.
        if (other->Visited || other == parent) continue;
        // The side that holds the key decides the list. From Orders, a Customers table that Orders
        // has a key to is referenced, while a Lines table with a key to Orders is referring. If
        // keys run both ways, the table counts as referenced.
        if (parent->Schema->ForeignKeyTo(other->TableName)) {
          parent->ReferencedTables.push_back(other);
          next.push_back(other);
        } else if (other->Schema->ForeignKeyTo(parent->TableName)) {
          parent->ReferringTables.push_back(other);
          next.push_back(other);
        }
      }
      parent->Visited = true;
    }
    generation = std::move(next);
  }
}

std::unique_ptr<zeb::TZEBSubModelInfo> TZEBClipbrdRule::BuildSubModelInfo() {
  if (!RefModel) FailClipboard("请选择参考模型");
  // Bound anew at each build, because the rule's tables and fields may have been changed since the
  // last time.
  Bind(RefModel);
  auto info = std::make_unique<zeb::TZEBSubModelInfo>(Engine()->GetExpressionEngine());
  for (int i = 0; i < FTables.GetCount(); ++i) {
    const TZEBClipbrdTable* table = FTables.GetItem(i);
    zeb::TZEBSubModelTableInfo& entry =
        info->TableInfos.Append(table->DatabaseName, table->TableName);
    entry.IsClipboard = true;
    entry.FilterByMasterFieldNames.SetText(Joined(table->FilterByMasterFieldNames));
    entry.FilterMasterFieldNames.SetText(Joined(table->FilterMasterFieldNames));
    entry.SetFilter(table->Filter);
    auto addField = [&](const std::shared_ptr<zeb::IZEBFieldSchema>& schema,
                        const std::string& name) {
      // The first entry for a name wins, so a repeated field, or a key that is also listed, is
      // added once.
      if (entry.FieldInfos.IndexOf(name) >= 0) return;
      zeb::TZEBSubModelFieldInfo& field = entry.FieldInfos.Append(name);
      // Without a schema the name alone is added and the field's kind is left as it is; the
      // primary key below comes this way.
      if (!schema) return;
      const zeb::TZEBFieldKind kind = schema->Kind();
      if (kind == zeb::TZEBFieldKind::fkExpr || kind == zeb::TZEBFieldKind::fkCalc ||
          kind == zeb::TZEBFieldKind::fkNullExprData) {
        // Computed values travel as plain data (an expression field as its text).
        field.PropNames.Add("FieldKind");
        field.FieldKind = static_cast<std::uint8_t>(zeb::TZEBFieldKind::fkNormalData);
        field.PropNames.Add("DataType");
        field.DataType = kind == zeb::TZEBFieldKind::fkExpr
                             ? static_cast<std::uint8_t>(zeb::TZEBDataType::dtString)
                             : static_cast<std::uint8_t>(schema->DataType());
      }
    };
    const TZEBClipbrdFields& fields = table->Fields();
    for (int f = 0; f < fields.GetCount(); ++f) {
      const TZEBClipbrdField* field = fields.GetItem(f);
      if (!field->IsAllFields) addField(field->Schema, field->PlainName());
    }
    // Named fields went in first; this adds the rest of the schema. With the entries "&A" and "*B"
    // on a table of A, B and C, the loop above adds A and this one adds C.
    if (fields.AllFields) {
      const zeb::IZEBFieldSchemas& schemaFields = table->Schema->Fields();
      for (int f = 0; f < schemaFields.Count(); ++f) {
        auto schema = schemaFields.Item(f);
        bool listed = Contains(fields.ExcludedNames, schema->Name());
        for (int k = 0; k < fields.GetCount() && !listed; ++k)
          listed = !fields.GetItem(k)->IsAllFields &&
                   base::SameText(fields.GetItem(k)->PlainName(), schema->Name());
        if (!listed) addField(schema, schema->Name());
      }
    }
    const std::string key = table->Schema->PrimaryKeyName();
    // The key travels even when the rule leaves it out or excludes it.
    if (!key.empty()) addField(nullptr, key);
  }
  return info;
}

std::unique_ptr<zeb::TZEBDataTransferRule> TZEBClipbrdRule::BuildTransferRule() {
  if (!RefModel) FailClipboard("请选择参考模型");
  // On a paste RefModel is the model read from the payload, so names that do not fit it fail here
  // and Paste reports them as a damaged payload.
  Bind(RefModel);
  auto rule = std::make_unique<zeb::TZEBDataTransferRule>();
  // Source and target carry the same names: the transfer pairs a table of the payload with the
  // table of that name in the receiving model.
  auto addPair = [&](const std::string& database, const std::string& tableName) {
    auto* source = static_cast<zeb::TZEBSourceTable*>(rule->SourceTables().Add());
    source->DatabaseName = database;
    source->TableName = tableName;
    auto* target = static_cast<zeb::TZEBTargetTable*>(rule->TargetTables().Add());
    target->DatabaseName = database;
    target->TableName = tableName;
    return std::make_pair(source, target);
  };
  // A nested table is addressed as "Table.Field", for example "Orders.Items", and gets a table
  // rule of its own with a wildcard that imports its fields.
  auto nestedRule = [&](const TZEBClipbrdTable& table, const std::string& fieldName) {
    auto [source, target] = addPair(table.DatabaseName, table.TableName + "." + fieldName);
    zeb::TZEBTableRule* tableRule = rule->AddTableRule(source, target);
    zeb::TZEBFieldRule& field = tableRule->RecordRules.Add()->AddFieldRule();
    field.TargetFieldName = "*";
    field.IsImportField = true;
  };
  for (int i = 0; i < FTables.GetCount(); ++i) {
    const TZEBClipbrdTable& table = *FTables.GetItem(i);
    auto [source, target] = addPair(table.DatabaseName, table.TableName);
    source->IgnoreDetailRecordWhenOverride = table.IgnoreDetailRecordWhenOverride;
    target->TransMode = table.TransferMode;
    zeb::TZEBTableRule* tableRule = rule->AddTableRule(source, target);
    zeb::TZEBRecordRule* recordRule = tableRule->RecordRules.Add();
    const TZEBClipbrdFields& fields = table.Fields();
    // The first pass writes the rules for plain fields and wildcards; nested tables wait for the
    // second pass below, as they need table rules instead of field rules.
    for (int f = 0; f < fields.GetCount(); ++f) {
      const TZEBClipbrdField* field = fields.GetItem(f);
      if (field->IsAllFields) {
        // The platform's transfer fills unnamed fields only through a wildcard rule: the
        // all-fields entry becomes one, with its exclusions.
        zeb::TZEBFieldRule& fieldRule = recordRule->AddFieldRule();
        std::string except;
        // Excluded names A and B make the wildcard "*A,B"; with no exclusions it is just "*".
        for (const std::string& name : fields.ExcludedNames) {
          if (!except.empty()) except += ',';
          except += name;
        }
        fieldRule.TargetFieldName = "*" + except;
        fieldRule.IsImportField = field->IsImportField;
        fieldRule.IsOverrideField = field->IsOverrideField;
        continue;
      }
      if (field->IsNestedTable) continue;
      zeb::TZEBFieldRule& fieldRule = recordRule->AddFieldRule();
      fieldRule.SourceExpr = field->FieldName;
      // "&" copies an expression text; the copy turned expression fields into plain text
      // fields, which the platform's transfer takes only by name (the text is the value).
      const zeb::TZEBFieldKind kind = field->Schema->Kind();
      // So "&Price" is kept when Price is still an expression field in RefModel, and becomes
      // "Price" when the copy has turned it into plain data.
      if (fieldRule.SourceExpr != field->PlainName() && kind != zeb::TZEBFieldKind::fkExpr &&
          kind != zeb::TZEBFieldKind::fkNullExprData)
        fieldRule.SourceExpr = field->PlainName();
      fieldRule.TargetFieldName = field->PlainName();
      fieldRule.IsMatchKeyField = field->IsMatchKey;
      fieldRule.IsImportField = field->IsImportField;
      fieldRule.IsOverrideField = field->IsOverrideField;
    }
    for (int f = 0; f < fields.GetCount(); ++f) {
      const TZEBClipbrdField* field = fields.GetItem(f);
      // The wildcard covers nested tables too, so each nested field of the schema that is not
      // excluded gets its own rule.
      if (field->IsAllFields) {
        const zeb::IZEBFieldSchemas& schemaFields = table.Schema->Fields();
        for (int k = 0; k < schemaFields.Count(); ++k) {
          auto schema = schemaFields.Item(k);
          if (schema->Kind() != zeb::TZEBFieldKind::fkNestedTable) continue;
          // An exclusion can name either the nested field or the schema behind it.
          if (Contains(fields.ExcludedNames, schema->Name()) ||
              (schema->NestedSchema() &&
               Contains(fields.ExcludedNames, schema->NestedSchema()->Name())))
            continue;
          nestedRule(table, schema->Name());
        }
      } else if (field->IsNestedTable) {
        nestedRule(table, field->PlainName());
      }
    }
  }
  const std::string mainDatabase = GetFirstDatabaseName();
  const std::string mainTable = GetFirstTableName();
  auto main = RefModel->FindTable(mainDatabase, mainTable);
  auto mainSchema = main ? main->Schema() : nullptr;
  for (int i = 0; i < rule->SourceTables().Count(); ++i) {
    auto* source = static_cast<zeb::TZEBSourceTable*>(rule->SourceTables().Item(i));
    const bool isMain = base::SameText(source->DatabaseName, mainDatabase) &&
                        base::SameText(source->TableName, mainTable);
    // Ignoring is switched off for the main table and for each source table whose name the main
    // schema reports as its own; the other tables keep their default.
    if (isMain || (mainSchema && mainSchema->HasTableName(source->TableName)))
      source->AllowIgnore = false;
  }
  return rule;
}

std::string ClipbrdTableFormatName(const zeb::IZEBTable& table) {
  auto database = table.Database();
  return base::Format("ZEB_%s_%s", {database ? database->Name() : std::string(), table.Name()});
}

// ---- the executer -------------------------------------------------------------------------------

TZEBClipbrdExecuter::TZEBClipbrdExecuter(IZEBClipboard* clipboard) : FClipboard(clipboard) {}

// A clipboard given to the constructor takes precedence over the shared one, which is looked up at
// each use.
IZEBClipboard& TZEBClipbrdExecuter::Clipboard() const {
  return FClipboard ? *FClipboard : ZEBClipboard();
}

// The name is taken by value because the callback may rewrite it for the given row number. Copying
// and checking both pass through here, so the callback has to give matching names for both.
std::uint32_t TZEBClipbrdExecuter::Register(int rowNo, std::string name) {
  if (OnQueryClipbrdFmtStr) OnQueryClipbrdFmtStr(rowNo, name);
  return Clipboard().RegisterFormat(name);
}

std::uint32_t TZEBClipbrdExecuter::RegisterFormatForRule(int rowNo, const TZEBClipbrdRule& rule) {
  return Register(rowNo, rule.FormatName());
}

std::uint32_t TZEBClipbrdExecuter::RegisterFormatForTable(int rowNo, const zeb::IZEBTable& table) {
  return Register(rowNo, ClipbrdTableFormatName(table));
}

bool TZEBClipbrdExecuter::HasFormat(int rowNo, const std::string& databaseName,
                                    const std::string& tableName) {
  // Asking also registers the name, since the clipboard is queried by number and not by name.
  const std::uint32_t format =
      Register(rowNo, base::Format("ZEB_%s_%s", {databaseName, tableName}));
  return format != 0 && Clipboard().HasFormat(format);
}

bool TZEBClipbrdExecuter::HasFormatForTable(int rowNo, const zeb::IZEBTable& table) {
  auto database = table.Database();
  // Without a database the name would lack its middle part, so the answer is no before anything is
  // registered.
  if (!database) return false;
  return HasFormat(rowNo, database->Name(), table.Name());
}

void TZEBClipbrdExecuter::CopyRecords(int rowNo, const zeb::IZEBRecordList& records,
                                      TZEBClipbrdRule& rule, base::TStream* stream) {
  const auto items = records.ToArray();
  if (items.empty()) FailClipboard("没有记录被选中，无法拷贝");
  // The first record sets the table; a record of another table stops the copy, because a single
  // filter on one primary key has to find them all.
  auto table = items.front()->Table();
  std::string ids;
  for (const auto& record : items) {
    if (record->Table() != table) FailClipboard("不能同时复制多张表的数据");
    if (!ids.empty()) ids += ',';
    ids += base::IntToStr(record->ID());
  }
  // Records 3 and 7 of a table with the key ID give "ID in [3,7]". CopyWithFilter sets this on the
  // rule's first table, so that has to be the table the records come from.
  const std::string filter = base::Format("%s in [%s]", {table->Schema()->PrimaryKeyName(), ids});
  CopyWithFilter(rowNo, filter, table->Model(), rule, stream);
}

void TZEBClipbrdExecuter::CopyWithFilter(int rowNo, const std::string& filter,
                                         const std::shared_ptr<zeb::IZEBModel>& model,
                                         TZEBClipbrdRule& rule, base::TStream* stream) {
  if (rule.Tables().GetCount() == 0) FailClipboard("请选择参考模型");
  // The caller's rule is changed: its first table takes this filter and RefModel takes this model.
  // Both must be set before BuildSubModelInfo, which binds to RefModel and copies the filter.
  rule.Tables().GetItem(0)->Filter = base::Trim(filter);
  rule.RefModel = model;
  std::unique_ptr<zeb::TZEBSubModelInfo> info = rule.BuildSubModelInfo();
  std::shared_ptr<zeb::IZEBModel> sub = model->CreateSubModel(*info);

  // A clean copy: the extract's tables without their macros, constants and rules, so that the
  // pasting side meets plain data only.
  auto clean = Engine()->CreateModel(false);
  // The model passes through Design for the schemas, Load for the records and Ready for use; the
  // data can be read only once the tables exist.
  clean->SetState(zeb::TZEBState::Design);
  {
    base::TMemoryStream design;
    // All designs go into one stream one after another, and the loop below reads them back in the
    // same order, one database per call.
    for (int d = 0; d < sub->DatabaseCount(); ++d)
      zeb::TZEBDatabaseStreamBuilder::WriteDesign(design, *sub->Database(d));
    // Writing left the position at the end, so it is moved back before reading.
    design.SetPosition(0);
    for (int d = 0; d < sub->DatabaseCount(); ++d) {
      auto database = zeb::TZEBDatabaseStreamBuilder::ReadDesign(design, *clean);
      for (int t = 0; t < database->TableCount(); ++t) {
        auto schema = database->Table(t)->Schema();
        schema->SetCustomMacros({});
        schema->SetKeyValueMacro({});
        schema->SetConstDefs({});
        for (int list = 0; list < 4; ++list) schema->SetRuleDefs(list, {});
        schema->SetReadOnlyRuleDefs({});
      }
    }
  }
  // The rules and macros were cleared above, before any record is loaded, so the records arrive in
  // tables that no longer have them.
  clean->SetState(zeb::TZEBState::Load);
  {
    base::TMemoryStream data;
    for (int d = 0; d < sub->DatabaseCount(); ++d)
      zeb::TZEBDatabaseStreamBuilder::WriteData(data, *sub->Database(d));
    data.SetPosition(0);
    // Data is matched to databases by position, which works because the clean model received its
    // databases in the extract's order.
    for (int d = 0; d < clean->DatabaseCount(); ++d)
      zeb::TZEBDatabaseStreamBuilder::ReadData(data, *clean->Database(d));
  }
  clean->SetState(zeb::TZEBState::Ready);
  // The last point at which the owner can change the rule or the model, as both are written right
  // after it.
  if (OnBeforeCopyToClipbrd) OnBeforeCopyToClipbrd(rule, clean);

  base::TMemoryStream own;
  base::TStream& out = stream ? *stream : own;
  // The model comes first and the rule last: ReadPayload reads in this order, and the rule takes
  // whatever is left of the stream.
  zeb::TZEBModelStreamBuilder::WriteToStream(out, *clean);
  rule.SaveToStream(out);
  // With a stream from the caller the payload stays there and the clipboard is left alone.
  if (!stream) Clipboard().SetData(RegisterFormatForRule(rowNo, rule), own.ToString());
}

void TZEBClipbrdExecuter::ReadPayload(base::TStream& stream, std::shared_ptr<zeb::IZEBModel>& model,
                                      TZEBClipbrdRule& rule) const {
  // The limit applies to the bytes from the current position on and is checked before a reader
  // touches them.
  if (stream.Size() - stream.Position() > static_cast<std::int64_t>(kMaxClipboardPayload))
    FailClipboard(kMsgBadPayload);
  try {
    model = Engine()->CreateModel(false);
    model->SetState(zeb::TZEBState::Design);
    zeb::TZEBModelStreamBuilder::ReadFromStream(stream, *model);
    model->SetState(zeb::TZEBState::Ready);
    // Continues where the model reader stopped in the same stream, so these two reads cannot be
    // swapped.
    rule.LoadFromStream(stream);
  } catch (const std::exception&) {
    // Whatever the readers met, the bytes are not a payload of ours.
    FailClipboard(kMsgBadPayload);
  }
  if (rule.Tables().GetCount() == 0) FailClipboard(kMsgBadPayload);
  // Each table named in the rule has to pass the owner's filter; one refused table refuses the
  // whole payload, before any record is transferred.
  if (TableFilter) {
    for (int i = 0; i < rule.Tables().GetCount(); ++i) {
      const TZEBClipbrdTable* table = rule.Tables().GetItem(i);
      if (!TableFilter(table->DatabaseName, table->TableName)) FailClipboard(kMsgBadPayload);
    }
  }
}

void TZEBClipbrdExecuter::Paste(int rowNo, const std::shared_ptr<zeb::IZEBTable>& targetTable,
                                int firstInsertIndex, base::TStream* stream) {
  // With no target or no fitting format there is nothing to paste, and the call ends without a
  // message.
  if (!targetTable || !HasFormatForTable(rowNo, *targetTable)) return;
  // Puts the insert members back on every way out, including a refused paste and an exception, so
  // that no table or index is carried over to the next paste.
  struct TReset {
    TZEBClipbrdExecuter* Self;
    ~TReset() {
      Self->FInsertTargetTable = nullptr;
      Self->FInsertIndexTable = nullptr;
      Self->FNextInsertIndex = -1;
    }
  } reset{this};
  FInsertTargetTable = targetTable;
  FInsertIndexTable = targetTable;
  FNextInsertIndex = firstInsertIndex;

  std::unique_ptr<base::TMemoryStream> own;
  if (!stream) {
    const std::uint32_t format = RegisterFormatForTable(rowNo, *targetTable);
    // The size is asked first, so that an oversized payload is refused before its bytes are
    // fetched.
    if (Clipboard().DataSize(format) > kMaxClipboardPayload) FailClipboard(kMsgBadPayload);
    own = std::make_unique<base::TMemoryStream>(Clipboard().GetData(format));
    // The buffer is declared outside this block because the stream pointer is used again further
    // down.
    stream = own.get();
  }
  TZEBClipbrdRule rule;
  std::shared_ptr<zeb::IZEBModel> model;
  ReadPayload(*stream, model, rule);
  rule.RefModel = model;

  bool canPaste = true;
  if (OnBeforePasteFromClipbrd) OnBeforePasteFromClipbrd(rule, model, canPaste);
  // A refusal leaves the target untouched, since no record has been transferred yet.
  if (!canPaste) return;
  std::unique_ptr<zeb::TZEBDataTransferRule> transferRule;
  try {
    transferRule = rule.BuildTransferRule();
  } catch (const zeb::EZEBException&) {
    // The rule came with the payload: a rule that does not fit its own model is damaged.
    FailClipboard(kMsgBadPayload);
  }
  if (OnAfterBuildDataTransferRule) OnAfterBuildDataTransferRule(rule, model, *transferRule);

  // The transfer works with a plain pointer; transferRule keeps the ownership and has to live
  // until Execute is done.
  zeb::TZEBDataTransfer transfer(transferRule.get());
  if (!LogFileName.empty()) transfer.LogFileName = LogFileName;
  transfer.OnBeforeAddRecord = [this, &rule](const std::shared_ptr<zeb::IZEBRecord>& record,
                                             const zeb::TZEBDataTransferContext& context,
                                             int& position, bool& accept) {
    // Starting at 5, three records for the target table get the positions 5, 6 and 7; records of
    // other tables keep the position the transfer chose, and -1 turns the numbering off.
    // OnClipbrdBeforeInsert comes after this, so it sees the number and can still change it.
    if (FInsertIndexTable && record->Table() == FInsertIndexTable && FNextInsertIndex != -1)
      position = FNextInsertIndex++;
    if (OnClipbrdBeforeInsert) OnClipbrdBeforeInsert(rule, record, context, position, accept);
  };
  transfer.OnAddRecord = [this](const std::shared_ptr<zeb::IZEBRecord>& record,
                                const zeb::TZEBDataTransferContext&, bool& handled) {
    // For records of the target table the hook takes over the adding, and handled reports that to
    // the transfer. Records of other tables are left to the transfer.
    if (InsertHook && FInsertTargetTable && record->Table() == FInsertTargetTable) {
      InsertHook(record);
      handled = true;
    }
  };
  transfer.OnAfterAddRecord = [this, &rule](const std::shared_ptr<zeb::IZEBRecord>& record,
                                            const zeb::TZEBDataTransferContext& context) {
    if (OnClipbrdAfterInsert) OnClipbrdAfterInsert(rule, record, context);
  };
  // Hooked in only when the owner has a callback, so that otherwise the transfer's own way of
  // finding a matching record stays in force.
  if (OnMatchRecord) {
    transfer.OnLocate = [this, &rule](const std::shared_ptr<zeb::IZEBRecord>& source,
                                      const std::shared_ptr<zeb::IZEBTable>& target,
                                      std::shared_ptr<zeb::IZEBRecord>& found, bool& handled,
                                      bool& overrideRecord) {
      OnMatchRecord(rule, source, target, found, handled, overrideRecord);
    };
  }
  // The callbacks must be in place before this call. They refer to the local rule and to the
  // insert members, which stay valid because the transfer runs before this method returns.
  transfer.Execute(model, targetTable->Model(), false, false, true);
}

}  // namespace grids
