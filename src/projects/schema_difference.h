#pragma once

// Bringing a model's schema to a template's: the list of fields that are missing or defined
// differently, and applying it field by field. Both project upgrades (the takeoff model and
// the comparison model) use these routines, so that they treat a changed field alike.
//
// A line names one field as "<database> <table> <field>" (names hold no blanks). Lines that
// no longer resolve are skipped; engine errors while changing a schema pass on.

#include <memory>
#include <string>
#include <vector>

namespace zeb {
class IZEBFieldSchema;
class IZEBModel;
class IZEBTable;
class IZEBTableSchema;
}  // namespace zeb

namespace mxt {

// Raised by Build when the project has fewer databases than the template: the databases
// are paired by position, so a missing one cannot be brought to the template's schema.
inline constexpr const char* kMsgUpgradeMissingDatabase =
    "工程缺少模板的第%d个数据库[%s]，无法升级";

class TMXTUpgradeIniFile {
 public:
  // Fills the list: per database position of the template, per template table in order, a
  // line for each template field the project's table lacks or defines differently; a table
  // the project lacks gives one line per field and is listed in MissingTables too.
  void Build(const zeb::IZEBModel& project, const zeb::IZEBModel& templ);

  void AddFieldLine(const zeb::IZEBFieldSchema& field);
  void AddTableLines(const zeb::IZEBTableSchema& schema);

  void First() { FCursor = 0; }
  bool HasCurrent() const { return FCursor >= 0 && FCursor < static_cast<int>(FLines.size()); }
  const std::string& Current() const { return FLines.at(static_cast<std::size_t>(FCursor)); }
  void Next() { ++FCursor; }

  const std::vector<std::string>& Lines() const { return FLines; }
  // Template tables the project's database of the same position lacks, in finding order.
  const std::vector<std::shared_ptr<zeb::IZEBTable>>& MissingTables() const {
    return FMissingTables;
  }

 private:
  std::vector<std::string> FLines;
  std::vector<std::shared_ptr<zeb::IZEBTable>> FMissingTables;
  int FCursor = 0;
};

namespace MXTSchemaUpgrade {

// Whether the two fields are defined alike (ORVADataUtils::SameFieldSchema).
bool FieldSchemasEqual(const zeb::IZEBFieldSchema& a, const zeb::IZEBFieldSchema& b);

// Applies one difference line to project (design state): creates the table from the
// template's when the project lacks it, adds a missing field at the end, copies the
// template's definition onto a field of the same kind, and re-creates a field of another
// kind at its position (its values are lost). False when the line was skipped.
bool ApplyLine(zeb::IZEBModel& project, const zeb::IZEBModel& templ, const std::string& line);

// Applies every line of the list from its first.
void ApplyLines(zeb::IZEBModel& project, const zeb::IZEBModel& templ, TMXTUpgradeIniFile& list);

// Copies the table-level definitions (the integer setting, custom macros, the key-value
// macro, constants, the four rule lists and the read-only rules) from one schema to another.
void CopyTableDefinitions(const zeb::IZEBTableSchema& from, zeb::IZEBTableSchema& to);

// CopyTableDefinitions for every table of the project's database "Business" that the
// template's "Business" also has.
void CopyBusinessTableDefinitions(zeb::IZEBModel& project, const zeb::IZEBModel& templ);

}  // namespace MXTSchemaUpgrade

}  // namespace mxt
