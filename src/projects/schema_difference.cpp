/*
 * Finds where a project's schema falls short of a template's and carries the template's
 * definitions over. Build writes one "database table field" line for each field that is missing or
 * differs, and ApplyLines feeds such lines to ApplyLine, which looks the names up again in both
 * models. CopyBusinessTableDefinitions works apart from the list, on table-level settings. Fields
 * and tables that only the project has are neither listed nor removed.
 */
#include "projects/schema_difference.h"

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "framework/app_exceptions.h"
#include "framework/data_utils.h"
#include "platform/zeb_classes.h"

namespace mxt {

namespace {

constexpr const char* kBusinessDb = "Business";

std::string DatabaseNameOf(const zeb::IZEBTableSchema& schema) {
  auto database = schema.Database();
  return database ? database->Name() : std::string();
}

void CopyExtProps(const zeb::IZEBExtPropDefs& from, zeb::IZEBExtPropDefs& to) {
  // Clearing first drops entries that only the target had and keeps a repeated copy from doubling
  // the rest.
  to.Clear();
  for (int i = 0; i < from.Count(); ++i) {
    auto source = from.GetItem(i);
    auto copy = to.Add();
    copy->SetCode(source->GetCode());
    copy->SetValue(source->GetValue());
  }
}

// The whole definition of from onto to, whose kind is the same; the name stays to's (it
// equals from's without regard to case).
void CopyFieldDefinition(const zeb::IZEBFieldSchema& from, zeb::IZEBFieldSchema& to) {
  zeb::TZEBFieldSchemaProps props = from.Props();
  props.Name = to.Name();
  to.SetProps(props);
  if (auto fromDefs = from.ExtPropDefs(); fromDefs) {
    if (auto toDefs = to.ExtPropDefs(); toDefs) CopyExtProps(*fromDefs, *toDefs);
  }
  // A nested table field has a schema of its own, replaced here as a whole after the field's
  // properties.
  if (from.Kind() == zeb::TZEBFieldKind::fkNestedTable) {
    auto fromNested = from.NestedSchema();
    auto toNested = to.NestedSchema();
    if (fromNested && toNested) toNested->Assign(*fromNested);
  }
}

}  // namespace

void TMXTUpgradeIniFile::Build(const zeb::IZEBModel& project, const zeb::IZEBModel& templ) {
  for (int i = 0; i < templ.DatabaseCount(); ++i) {
    auto templDb = templ.Database(i);
    // Databases are paired by position here, not by name. With two in the project and three in the
    // template, i = 2 throws and the message counts from one, giving 3.
    if (i >= project.DatabaseCount()) {
      throw orva::EORVAAppException(
          base::Format(kMsgUpgradeMissingDatabase, {i + 1, templDb->Name()}));
    }
    auto projectDb = project.Database(i);
    for (int t = 0; t < templDb->TableCount(); ++t) {
      auto templTable = templDb->Table(t);
      const zeb::IZEBTableSchema& templSchema = *templTable->Schema();
      auto projectTable = projectDb->TableByName(templSchema.Name());
      if (!projectTable) {
        // A missing table is listed field by field, in the same form as single differences, and is
        // also kept in FMissingTables. There are no project fields to compare, so the loop moves
        // on.
        AddTableLines(templSchema);
        FMissingTables.push_back(templTable);
        continue;
      }
      const zeb::IZEBFieldSchemas& projectFields = projectTable->Schema()->Fields();
      const zeb::IZEBFieldSchemas& templFields = templSchema.Fields();
      for (int f = 0; f < templFields.Count(); ++f) {
        auto templField = templFields.Item(f);
        auto projectField = projectFields.Find(templField->Name());
        // Missing and differing fields get the same kind of line, since ApplyLine works out for
        // itself which case it has.
        if (!projectField || !MXTSchemaUpgrade::FieldSchemasEqual(*templField, *projectField)) {
          AddFieldLine(*templField);
        }
      }
    }
  }
}

// Field Qty of table Items in database Business becomes "Business Items Qty". The space is the
// separator ApplyLine splits on. A field without a table schema adds no line.
void TMXTUpgradeIniFile::AddFieldLine(const zeb::IZEBFieldSchema& field) {
  const zeb::IZEBTableSchema* schema = field.TableSchema();
  if (!schema) return;
  FLines.push_back(
      base::Format("%s %s %s", {DatabaseNameOf(*schema), schema->Name(), field.Name()}));
}

void TMXTUpgradeIniFile::AddTableLines(const zeb::IZEBTableSchema& schema) {
  const zeb::IZEBFieldSchemas& fields = schema.Fields();
  for (int f = 0; f < fields.Count(); ++f) AddFieldLine(*fields.Item(f));
}

namespace MXTSchemaUpgrade {

bool FieldSchemasEqual(const zeb::IZEBFieldSchema& a, const zeb::IZEBFieldSchema& b) {
  return orva::ORVADataUtils::SameFieldSchema(a, b);
}

// Returns true once the template's definition has been copied, and false when a part is empty or
// absent or a name cannot be found. Parts after the third are ignored.
bool ApplyLine(zeb::IZEBModel& project, const zeb::IZEBModel& templ, const std::string& line) {
  const std::vector<std::string> parts = base::SplitString(line, ' ');
  if (parts.size() < 3 || parts[0].empty() || parts[1].empty() || parts[2].empty()) return false;
  const std::string& dbName = parts[0];
  const std::string& tableName = parts[1];
  const std::string& fieldName = parts[2];

  auto projectDb = project.DatabaseByName(dbName);
  auto templDb = templ.DatabaseByName(dbName);
  if (!projectDb || !templDb) return false;
  auto templTable = templDb->TableByName(tableName);
  if (!templTable) return false;
  const zeb::IZEBTableSchema& templSchema = *templTable->Schema();

  auto projectTable = projectDb->TableByName(tableName);
  // The first line for a missing table creates it from the template; later lines for that table
  // find it here.
  if (!projectTable) projectTable = projectDb->CreateTableFrom(templSchema);
  zeb::IZEBFieldSchemas& projectFields = projectTable->Schema()->Fields();

  auto templField = templSchema.Fields().Find(fieldName);
  if (!templField) return false;
  auto projectField = projectFields.Find(fieldName);
  // A new field starts with just its kind, name and data type; CopyFieldDefinition below fills in
  // the rest.
  if (!projectField) {
    projectField =
        projectFields.Add(templField->Kind(), templField->Name(), templField->DataType());
  }
  if (projectField->Kind() != templField->Kind()) {
    // The engine cannot change a field's kind: the field is made anew where it stood, and
    // what it held goes with the old one.
    const int position = projectField->Index();
    // The position must be read before the deletion. A field at index 4 of 10 is removed, leaving
    // 9, and the new one goes in at 4, so the fields after it keep their indexes.
    projectFields.Delete(position);
    projectField = projectFields.Insert(position, templField->Kind(), templField->Name(),
                                        templField->DataType());
  }
  // Both kinds are equal by now, as CopyFieldDefinition requires.
  CopyFieldDefinition(*templField, *projectField);
  return true;
}

void ApplyLines(zeb::IZEBModel& project, const zeb::IZEBModel& templ, TMXTUpgradeIniFile& list) {
  // The result is ignored, so a line that cannot be applied does not stop those after it. The loop
  // moves the list's own cursor.
  for (list.First(); list.HasCurrent(); list.Next()) ApplyLine(project, templ, list.Current());
}

void CopyTableDefinitions(const zeb::IZEBTableSchema& from, zeb::IZEBTableSchema& to) {
  // Starting from the target's own properties keeps all of them but Option, which comes from the
  // template.
  zeb::TZEBTableSchemaProps props = to.Props();
  props.Option = from.Props().Option;
  to.SetProps(props);
  to.SetCustomMacros(from.CustomMacros());
  to.SetKeyValueMacro(from.KeyValueMacro());
  to.SetConstDefs(from.ConstDefs());
  for (int list = 0; list < zeb::kRuleListCount; ++list) to.SetRuleDefs(list, from.RuleDefs(list));
  to.SetReadOnlyRuleDefs(from.ReadOnlyRuleDefs());
}

// Walks the project's tables, so it creates none, and tables added by ApplyLines are covered only
// if that ran first. Nothing changes when either model lacks the database.
void CopyBusinessTableDefinitions(zeb::IZEBModel& project, const zeb::IZEBModel& templ) {
  auto projectDb = project.DatabaseByName(kBusinessDb);
  auto templDb = templ.DatabaseByName(kBusinessDb);
  if (!projectDb || !templDb) return;
  for (int t = 0; t < projectDb->TableCount(); ++t) {
    auto projectTable = projectDb->Table(t);
    auto templTable = templDb->TableByName(projectTable->Schema()->Name());
    if (templTable) CopyTableDefinitions(*templTable->Schema(), *projectTable->Schema());
  }
}

}  // namespace MXTSchemaUpgrade

}  // namespace mxt
