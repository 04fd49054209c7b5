/*
 * Turns a freshly written sample project or comparison into what a build of an older level would
 * have saved. ApplyLevel stamps the version fields, then takes the rule library, the elements'
 * property streams and the bill feature streams back to older layouts, each depending on the
 * level's number. The stream layouts are found by reading the upgrade's conversion steps
 * backwards, with catalogue files next to the program supplying the field lists.
 * MakeOlderComparison does the like for a comparison model, and WriteOlderComparison wraps it in
 * copying, loading, saving and packing. Schema edits are made in the Design state and row edits
 * after the return to Ready.
 */
#include "sample_level.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "base/file_utils.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "base/variant.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/engine_loader.h"
#include "platform/model_stream.h"
#include "platform/zeb_classes.h"
#include "projects/bill_feature_stream.h"
#include "projects/edo_prop_stream_upgrader.h"
#include "projects/proj_increment_log.h"
#include "projects/project_upgrader.h"
#include "sample_container.h"

namespace samplegen {

namespace {

// Levels are compared as numbers, the first part times 1000 plus the second, so this is level
// 9.26.
constexpr int kLastLevelWithoutFlag = 9026;
// Above this level the bill feature streams stay in the current layout.
constexpr int kLastOlderLayout = 9109;

// Null both for a missing table and for an empty one, so callers need a single test.
std::shared_ptr<zeb::IZEBRecord> FirstRow(zeb::IZEBModel& model, const char* table) {
  auto rows = model.FindTable("Business", table);
  return rows && rows->Count() > 0 ? rows->Item(0) : nullptr;
}

// The stream of a bill row rewritten into the older layout (with or without the flag).
std::string OlderBytes(const std::string& bytes, bool withFlag) {
  // Goes through records rather than bytes: the stream is read in whatever layout it has, its rows
  // are copied into a table of the older layout, and that table is written out.
  auto newer = mxt::ReadBQSpecAnyLayout(bytes);
  auto older = mxt::BuildBQSpecModel(withFlag);
  auto source = newer->Database(0)->Table(0);
  auto target = older->Database(0)->Table(0);
  target->CopyRecordsFrom(*source);
  base::TMemoryStream stream;
  zeb::TZEBTableStreamBuilder::WriteData(stream, *target);
  return stream.ToString();
}

// The conversions of the property streams (PropData) an upgrade runs, in the order it runs
// them, each for projects of a level up to AtMost (on its build line): the element types it
// converts and the layouts it reads and writes. The layout a build of a level wrote for a type
// is the one the first conversion that takes the type reads: the upgrade converts it from
// there on. A conversion takes a type when both layouts have the type's table (and, where
// named, the new one has the field it fills).
struct TStreamStep {
  // Inclusive: a step with 9025 applies to level 9.25 and no longer to 9.26.
  int AtMost;
  int Line;  // 0 both build lines, 1 the first, 2 the second
  std::vector<int> Types;
  bool AllBut;  // the types are the ones it leaves out
  const char* Old;
  const char* New;
  // When set, a new layout without this field means that the step does not take the type.
  const char* NewField = nullptr;
  bool DrawObjOnly = false;  // the parts of composites keep their streams
};

// The order is significant and not sorted by level, since OlderLayoutsOf takes the first step that
// fits. Type 12 at level 9.35 meets the 9039 step first and gets V938; at 9.50 that step is past
// and the 9106 one gives V1339, provided the catalogues hold the type's tables.
const std::vector<TStreamStep>& StreamSteps() {
  static const std::vector<int> kNoSummary = {74, 75, 78, 81, 82, 83, 84, 86, 87, 88, 89};
  static const char* const kCurrent = mxt::MXTEdoLayouts::kCurrentLayouts;
  static const std::vector<TStreamStep> steps = {
      {9006, 0, {37}, false, "VBefore470", "V699"},
      {9006, 0, {36}, false, "V699", "V699"},
      {9007, 0, {12}, false, "V470", "V699"},
      {9009, 0, {62}, false, "V470", "V699"},
      {9013, 0, {43, 44, 45}, false, "V470", "V699"},
      {9023, 2, {19, 20}, false, "V753", "VRBX"},
      {9023, 2, {38, 32}, false, "V753", "VRBX"},
      {9024, 2, {58}, false, "VRBX", "VRBX"},
      {9026, 2, {58}, false, "V799", "VRBX", "FloorAreaCalcStyle"},
      {9031, 2, kNoSummary, true, "VRBX", "VCAD", "SummaryType"},
      {9024, 1, kNoSummary, true, "V699", "VCAD", "SummaryType"},
      {9025, 1, {32, 58, 59}, false, "V1254", "V1254", "SummaryType"},
      {9031, 1, {19, 20}, false, "VCAD833", "VCAD"},
      {9031, 1, {38, 32}, false, "VCAD", "V1254"},
      {9031, 1, {58}, false, "VCAD", "V1254", "FloorAreaCalcStyle"},
      {9039, 0, {12}, false, "V938", "V1254"},
      {9061, 0, {56}, false, "VBefore1144", "V1144"},
      {9065, 0, {10, 11, 29}, false, "V1144", "V1254", nullptr, true},
      {9067, 0, {51}, false, "V1144", "V1254"},
      {9068, 0, {6}, false, "VBefore1187", "V1144"},
      {9069, 0, {47}, false, "VBefore1187", "V1144"},
      {9070, 0, {36, 37}, false, "VBefore1192", "V1144"},
      {9075, 0, {11}, false, "VBefore1230", "V1254", nullptr, true},
      {9082, 0, {33}, false, "V1254", kCurrent, nullptr, true},
      {9083, 0, {27}, false, "V1254", "V1254"},
      {9087, 0, {55}, false, "V1254", "V1339", nullptr, true},
      {9087, 0, {51, 41, 44}, false, "V1254", kCurrent, nullptr, true},
      {9090, 0, {55}, false, "V1339", kCurrent, nullptr, true},
      {9091, 0, {15}, false, "V1254", "V1351"},
      {9092, 0, {30}, false, "V1339", "V1360"},
      {9102, 0, {64}, false, "V1339", "V1562"},
      {9106, 0, {12}, false, "V1339", "V1562"},
      {9107, 0, {0}, false, "V1360", "V1562"},
      {9108, 0, {56}, false, "V1254", "V1254"},
      {9112, 0, {5, 10}, false, "V1339", "V1339"},
      {9126, 0, {0, 1, 15, 17, 18, 19, 20, 25, 26}, false, "V1562", "V1829"},
  };
  return steps;
}

// The layout databases of the shipped catalogue files beside the program, by name (the
// current layouts under their own name).
std::shared_ptr<zeb::IZEBDatabase> ShippedLayouts(const std::string& name) {
  // The catalogues are loaded on the first call and kept for the life of the process, as layouts
  // are looked up for many types.
  static std::vector<std::shared_ptr<zeb::IZEBModel>> models;
  static std::shared_ptr<zeb::IZEBDatabase> current;
  if (models.empty()) {
    auto engine = zeb::ZEBEngineUtils::GetEngine("");
    // EDOPropSchema.zeb must stay last: current is taken from the back of the list, and the search
    // by name leaves out the last model.
    for (const char* file : {mxt::MXTEdoLayouts::kCatalogueFile1254,
                             mxt::MXTEdoLayouts::kCatalogueFileCAD, "EDOPropSchema.zeb"}) {
      const std::string path = base::GetExePath() + "data/" + file;
      if (!base::FileExists(path))
        throw std::runtime_error("samplegen: no layout catalogue " + path);
      auto model = engine->CreateModel(false);
      engine->GetLoader()->Load(path, *model);
      model->SetState(zeb::TZEBState::Ready);
      models.push_back(model);
    }
    current = models.back()->Database(0);
  }
  if (name == mxt::MXTEdoLayouts::kCurrentLayouts) return current;
  // The catalogues are searched in load order, so a layout name found in both older files comes
  // from the first.
  for (std::size_t i = 0; i + 1 < models.size(); ++i)
    if (auto db = models[i]->DatabaseByName(name)) return db;
  return nullptr;
}

// Null when either the layout or the type's table in it is unknown; OlderLayoutsOf reads that as a
// step that does not concern the type.
std::shared_ptr<zeb::IZEBTable> LayoutTable(const std::string& layouts, const std::string& code) {
  auto db = ShippedLayouts(layouts);
  return db ? db->TableByName(code) : nullptr;
}

// The layout a build of the level wrote for a type; nil: the current one.
const char* OlderLayoutsOf(int type, const std::string& code, int level, bool secondLine,
                           bool compositePart) {
  // Walks the upgrade's steps forwards and stops at the first that would take this type at this
  // level. What that step reads is what the older build must have written; later steps work on its
  // result and do not matter here.
  for (const auto& step : StreamSteps()) {
    if (level > step.AtMost || (compositePart && step.DrawObjOnly)) continue;
    if (step.Line != 0 && (step.Line == 2) != secondLine) continue;
    const bool listed = std::find(step.Types.begin(), step.Types.end(), type) != step.Types.end();
    // Skips a listed type when the list names exceptions, and an unlisted one when it names
    // members. Type 74 is thus left out of the kNoSummary steps, while type 0 is taken.
    if (listed == step.AllBut) continue;
    auto older = LayoutTable(step.Old, code);
    auto newer = LayoutTable(step.New, code);
    if (!older || !newer) continue;
    if (step.NewField && !newer->HasField(step.NewField)) continue;
    return step.Old;
  }
  return nullptr;
}

// The layout the current build writes for a type: the shipped one where the program's schema
// lists the type, else the private fields of its "_GEO" table (those its schema does not make
// public), key first, in the table's order; nil when it has none.
std::shared_ptr<zeb::IZEBRecord> CurrentLayoutRecord(zeb::IZEBModel& model,
                                                     const std::string& code) {
  // The shipped layout has priority; the model's own "_GEO" schema is used only for types the
  // catalogue does not list.
  if (auto shipped = LayoutTable(mxt::MXTEdoLayouts::kCurrentLayouts, code))
    return shipped->NewRecord();
  auto geo = model.FindTable("Business", code + "_GEO");
  if (!geo) return nullptr;
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  auto layout = engine->CreateModel(false);
  auto table = layout->CreateDatabase("Current")->CreateTable(code);
  auto& fields = table->Schema()->Fields();
  fields.Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
  const auto& source = geo->Schema()->Fields();
  for (int i = 0; i < source.Count(); ++i) {
    auto field = source.Item(i);
    auto defs = field->ExtPropDefs();
    auto flag = defs ? defs->Find("PublicFlag") : nullptr;
    // A field counts as private only if it carries a PublicFlag that reads false; a field without
    // the flag is left out.
    if (!flag || base::Variant(base::Trim(flag->GetValue())).AsBoolean()) continue;
    fields.Add(zeb::TZEBFieldKind::fkNormalData, field->Name(), field->DataType());
  }
  // Only the key was added, so the type has no private fields to store.
  if (fields.Count() == 1) return nullptr;
  layout->SetState(zeb::TZEBState::Ready);
  // The record keeps its model alive through the table it belongs to.
  static std::vector<std::shared_ptr<zeb::IZEBModel>> kept;
  // Without this the model would be released on return while the record is still in use. The list
  // is never emptied, but a run adds at most one entry per type and table.
  kept.push_back(layout);
  return table->NewRecord();
}

// An empty Code means the element or its type could not be found.
struct TTypeRow {
  int Type = -1;
  std::string Code;
};

// Follows ElementID to the element and its ElementTypeID to the dictionary. A type missing from
// the dictionary still returns its number, but with an empty Code, and the caller passes over it.
TTypeRow TypeOfRow(zeb::IZEBModel& model, const zeb::IZEBRecord& row) {
  auto elements = model.FindTable("Business", "Element");
  auto types = model.FindTable("Business", "ElementTypeDict");
  if (!elements || !types || row.IsNull("ElementID")) return {};
  auto element = elements->ByID(row.GetAsInteger("ElementID"));
  if (!element) return {};
  auto type = types->ByID(element->GetAsInteger("ElementTypeID"));
  return {element->GetAsInteger("ElementTypeID"), type ? type->GetAsString("Code") : ""};
}

// The value an older build stored in a field the current layout lacks: a foundation beam's
// bottom (its top less its section's height, for a top given in metres), the element's own
// property of that name (the wall face's material), else 0 for the summary type.
void FillOlderOnlyField(zeb::IZEBModel& model, const std::string& code, const zeb::IZEBRecord& row,
                        zeb::IZEBField& field) {
  // The top is in metres and the section in millimetres: a top of -0.5 and a height of 600 give
  // -1.1. A top that is not a plain number drops through to the search by field name.
  if (code == "FDBeam" &&
      (field.Name() == "StartPtBottomElev" || field.Name() == "EndPtBottomElev")) {
    auto geo = model.FindTable("Business", "FDBeam_GEO");
    auto own = geo ? geo->Locate("ElementID", row.GetValue("ElementID")) : nullptr;
    const std::string top = field.Name() == "StartPtBottomElev" ? "StartPtTopElev" : "EndPtTopElev";
    double value = 0;
    if (own && base::TryStrToFloat(base::Trim(own->GetAsString(top)), value)) {
      field.SetValue(
          base::Variant(base::FloatToStr(value - own->GetAsFloat("SectionHeight") / 1000)));
      return;
    }
  }
  // "_GEO" is searched before "_MXT", and the first table with both the field and a row for the
  // element supplies the value.
  for (const char* suffix : {"_GEO", "_MXT"}) {
    auto table = model.FindTable("Business", code + suffix);
    if (!table || !table->HasField(field.Name())) continue;
    if (auto own = table->Locate("ElementID", row.GetValue("ElementID"))) {
      field.AssignFrom(*own->Field(field.Name()));
      return;
    }
  }
  // The caller has already set the field to null, so one that matches nothing here stays null.
  if (field.Name() == "SummaryType") field.SetValue(base::Variant(0));
}

// Rewrites each drawn element's property stream from the current layout into the one a build
// of the level wrote, whatever the element's type.
void WriteOlderPropData(zeb::IZEBModel& model, int level, bool secondLine) {
  // A null Older marks a type whose streams stay as they are; that result is cached too.
  struct TLayouts {
    std::shared_ptr<zeb::IZEBRecord> Current, Older;
  };
  for (const char* name : {"ElementDrawObj", "CompositeElementDetail"}) {
    const bool parts = std::string(name) == "CompositeElementDetail";
    // Kept per table and not shared, because steps marked DrawObjOnly can give a composite's part
    // another layout than a drawn element of the same type.
    std::map<int, TLayouts> byType;
    auto rows = model.FindTable("Business", name);
    if (!rows || !rows->HasField("PropData")) continue;
    for (int i = 0; i < rows->Count(); ++i) {
      auto row = rows->Item(i);
      // An element without a stream has nothing to convert, so it gets none here.
      if (row->IsNull("PropData") || row->GetValue("PropData").AsBytes().empty()) continue;
      const TTypeRow type = TypeOfRow(model, *row);
      if (type.Code.empty()) continue;
      auto it = byType.find(type.Type);
      // The catalogue search runs once per type; later rows of the type reuse its two records.
      if (it == byType.end()) {
        TLayouts layouts;
        if (const char* older = OlderLayoutsOf(type.Type, type.Code, level, secondLine, parts)) {
          layouts.Current = CurrentLayoutRecord(model, type.Code);
          // A stream whose current layout is unknown cannot be read, so the run stops instead of
          // leaving it half converted.
          if (!layouts.Current)
            throw std::runtime_error("samplegen: " + type.Code +
                                     " has a property stream but no private fields");
          layouts.Older = LayoutTable(older, type.Code)->NewRecord();
        }
        it = byType.emplace(type.Type, layouts).first;
      }
      auto& [current, older] = it->second;
      if (!older) continue;
      // Decodes the row's stream into the shared record; the loop below then fills every field of
      // the older one except its key.
      mxt::TMXTEdoPropStreamUpgrader::ReadPropData(*row, *current);
      for (int f = 0; f < older->FieldCount(); ++f) {
        auto field = older->Field(f);
        if (field->Kind() == zeb::TZEBFieldKind::fkPrimaryKey) continue;
        // Fields are matched by name, so their order and number may differ between the layouts. A
        // current field that the older layout lacks is dropped.
        if (auto same = current->Field(field->Name())) {
          field->AssignFrom(*same);
        } else {
          // The record is reused from row to row; without this a field that FillOlderOnlyField
          // leaves alone would keep the previous element's value.
          field->SetNull();
          FillOlderOnlyField(model, type.Code, *row, *field);
        }
      }
      mxt::TMXTEdoPropStreamUpgrader::WritePropData(*row, *older);
    }
  }
}

}  // namespace

// Null for a type the shipped catalogue does not list.
std::shared_ptr<zeb::IZEBTable> CurrentLayoutTable(const std::string& code) {
  return LayoutTable(mxt::MXTEdoLayouts::kCurrentLayouts, code);
}

// Loads a new model on each call, so a caller can change it without touching the cached catalogue
// that the conversions read.
std::shared_ptr<zeb::IZEBModel> LoadCurrentLayouts() {
  const std::string path = base::GetExePath() + "data/EDOPropSchema.zeb";
  if (!base::FileExists(path)) throw std::runtime_error("samplegen: no layouts " + path);
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  auto model = engine->CreateModel(false);
  engine->GetLoader()->Load(path, *model);
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

// Two parts of one to four digits each: "9.26" passes, "9.26.1" and "9.x" do not. The length limit
// also keeps the conversion in Number within an int.
bool IsLevelText(const std::string& text) {
  const auto parts = base::SplitString(text, '.');
  if (parts.size() != 2) return false;
  for (const auto& part : parts)
    if (part.empty() || part.size() > 4 ||
        part.find_first_not_of("0123456789") != std::string::npos)
      return false;
  return true;
}

int TSampleLevel::Number() const {
  // "9.26" gives 9026. A malformed text gives 0, lower than the level numbers compared here, which
  // is why ApplyLevel checks the text first.
  if (!IsLevelText(Level)) return 0;
  const auto parts = base::SplitString(Level, '.');
  return std::atoi(parts[0].c_str()) * 1000 + std::atoi(parts[1].c_str());
}

// Expects a model still in the current layouts, because the property streams are read as such
// before being rewritten. A malformed level throws before anything is changed.
void ApplyLevel(zeb::IZEBModel& model, const TSampleLevel& level) {
  if (!IsLevelText(level.Level)) throw std::runtime_error("samplegen: bad level " + level.Level);
  // Besides being stored, this text decides which of the two build lines the project belongs to,
  // and with it which stream steps apply.
  const std::string build = "9.1.0." + std::to_string(level.Build);
  if (auto info = FirstRow(model, "ProjInfo")) {
    info->SetValue("LastWriteDBVersion", level.Level);
    info->SetValue("LastWriteBuildVersion", build);
  }
  // The build that saved the project signs its last help row: the comparison picks the
  // quantity reader and judges the version by it.
  if (auto help = model.FindTable("Business", "HelpInfo"); help && help->Count() > 0)
    help->Item(help->Count() - 1)->SetValue("SoftwareVersion", build);
  if (auto db = FirstRow(model, "DBInfo")) {
    // Rule-library level, rule content, build: the content is older than that of the
    // installed sample rules (kSampleRuleVersion), as a build of an older level wrote it.
    db->SetValue("Version", level.Level + ".0." + std::to_string(level.Build));
    db->SetValue("MXTVersion", level.Level);
  }
  const int number = level.Number();
  // A project of the current level keeps its rule library, even when its build number is older.
  if (number < kCurrentLevel) ApplyOlderLibrary(model);
  // Called for every level, though above 9126 no step applies and the rows stay untouched.
  WriteOlderPropData(model, number, mxt::TMXTProjectUpgrader::IsSecondBuildLine(build));
  if (number > kLastOlderLayout) return;
  for (const char* name :
       {"OwnerBQ", "ElementBQWorkQtyItem", "NMElementBQWorkQtyItem", "ElementBQWorkItem"}) {
    auto table = model.FindTable("Business", name);
    if (!table || !table->HasField("BQSpecInfo")) continue;
    for (int i = 0; i < table->Count(); ++i) {
      auto row = table->Item(i);
      if (row->IsNull("BQSpecInfo")) continue;
      const std::string bytes = row->GetValue("BQSpecInfo").AsBytes();
      if (bytes.empty()) continue;
      // Level 9.27 and later get the layout with the flag, 9.26 and earlier the one without it.
      row->SetValue("BQSpecInfo",
                    base::Variant::FromBytes(OlderBytes(bytes, number > kLastLevelWithoutFlag)));
    }
  }
  model.TakePendingCommand();
}

// Expects the current library, as it deletes a table and several fields by name and edits rows by
// position and ID. All schema changes come first, then the values that depend on them.
void ApplyOlderLibrary(zeb::IZEBModel& model) {
  auto business = model.DatabaseByName("Business");
  if (!business || !model.FindTable("Business", "TypeDict"))
    throw std::runtime_error("samplegen: the model holds no rule library to make older");
  constexpr const char* kLibraries[] = {"BQCalcRule", "NormCalcRule"};
  // Returns a reference into the table's own schema, so callers edit it in place; a missing table
  // throws with its name.
  auto fieldsOf = [&](const char* database, const char* table) -> zeb::IZEBFieldSchemas& {
    auto found = model.FindTable(database, table);
    if (!found) throw std::runtime_error(std::string("samplegen: no table ") + table);
    return found->Schema()->Fields();
  };

  model.SetState(zeb::TZEBState::Design);
  business->DeleteTable(business->TableIndexOf("QtyGroupSetting"));
  auto& qtyFields = fieldsOf("Business", "QtyDict");
  qtyFields.Delete(qtyFields.IndexOf("Unit"));
  auto description = qtyFields.ByName("Description");
  auto props = description->Props();
  // Lifted so that the first quantity's Description can be set to null further down.
  props.Required = false;
  description->SetProps(props);
  auto& typeFields = fieldsOf("Business", "TypeDict");
  typeFields.Delete(typeFields.IndexOf("Level"));
  for (const char* library : kLibraries) {
    auto& wall = fieldsOf(library, "MXTWallCalcSettings");
    // The field changes from plain data to a foreign key, so it is deleted and inserted anew;
    // reusing its index keeps the column order. Its value is set again once the model is Ready.
    const int at = wall.IndexOf("DeductMethod");
    wall.Delete(at);
    auto reference = wall.Insert(at, zeb::TZEBFieldKind::fkForeignKey, "DeductMethod");
    props = reference->Props();
    props.RefTableName = "Business.InternalQtyCalcRuleItemDict";
    reference->SetProps(props);
    auto joint = fieldsOf(library, "MXTSlabCalcSettings").ByName("JointMethod");
    props = joint->Props();
    // The text holds one choice per line.
    props.EnumText = "按梁分割\n按墙分割\n不分割";
    joint->SetProps(props);
  }
  model.SetState(zeb::TZEBState::Ready);

  model.FindTable("Business", "QtyDict")->Item(0)->SetNull("Description");
  for (const char* library : kLibraries) {
    model.FindTable(library, "MXTWallCalcSettings")->Item(0)->SetAsInteger("DeductMethod", 2);
    model.FindTable(library, "MXTSlabCalcSettings")->Item(0)->SetAsInteger("JointMethod", 0);
    // Row 2 gets rule 3 both as its rule and as its default, whereas rows 1 and 3 change only the
    // rule and keep their defaults. The rows with IDs 1 to 3 must exist in both libraries.
    auto rules = model.FindTable(library, "InternalQtyCalcRule");
    rules->ByID(1)->SetAsInteger("CalcRuleID", 7);
    rules->ByID(2)->SetAsInteger("CalcRuleID", 3);
    rules->ByID(2)->SetAsInteger("DefaultCalcRuleID", 3);
    rules->ByID(3)->SetAsInteger("CalcRuleID", 9);
  }
  // These two values change in one library each, so the bill and the norm rules do not differ from
  // the current ones in quite the same way.
  model.FindTable("BQCalcRule", "MXTWallCalcSettings")->Item(0)->SetAsFloat("MinDeductArea", 0.5);
  model.FindTable("NormCalcRule", "MXTBeamCalcSettings")
      ->Item(0)
      ->SetAsBoolean("DeductSlab", false);

  auto types = model.FindTable("Business", "TypeDict");
  std::int32_t nextID = 1;
  for (int i = 0; i < types->Count(); ++i) {
    auto row = types->Item(i);
    // Stands before the type filter on purpose: IDs are shared by the types of all elements, so
    // the new row must lie above the highest of them. With 12 as the highest it gets 13.
    nextID = std::max(nextID, row->ID() + 1);
    if (row->GetAsInteger("ElementTypeID") != 0) continue;
    // Gives two wall types other index numbers, so a stored number has to be understood through
    // its own library.
    if (row->GetAsString("Description") == "砌块墙") row->SetAsInteger("Index", 3);
    if (row->GetAsString("Description") == "间壁墙") row->SetAsInteger("Index", 5);
  }
  // A wall type of the older library's own; its TypeID repeats its row ID.
  auto own = types->NewRecord();
  own->SetID(nextID);
  own->SetAsInteger("TypeID", nextID);
  own->SetAsInteger("ElementTypeID", 0);
  own->SetAsString("Description", "旧式隔墙");
  own->SetAsInteger("Index", 7);
  own->SetAsInteger("TypeIndex", 0);
  types->Append(own);
  if (auto walls = model.FindTable("Business", "Wall_GEO"); walls && walls->HasField("Type"))
    for (int i = 0; i < walls->Count(); ++i) {
      // Walls of type 0 move to 3, the Index given to 砌块墙 above, so the drawn elements use the
      // renumbered dictionary. Walls without a type stay without one.
      auto wall = walls->Item(i);
      if (!wall->IsNull("Type") && wall->GetAsInteger("Type") == 0) wall->SetAsInteger("Type", 3);
    }
  auto materials = model.FindTable("Business", "MaterialDict");
  auto dropped = materials->NewRecord();
  dropped->SetAsInteger("ElementTypeID", 0);
  dropped->SetAsString("Description", "黏土砖");
  materials->Append(dropped);
  model.TakePendingCommand();
}

// Like IsLevelText, but a third part is allowed: both "2.0" and "2.0.1" pass.
bool IsComparisonVersionText(const std::string& text) {
  const auto parts = base::SplitString(text, '.');
  if (parts.size() != 2 && parts.size() != 3) return false;
  for (const auto& part : parts)
    if (part.empty() || part.size() > 4 ||
        part.find_first_not_of("0123456789") != std::string::npos)
      return false;
  return true;
}

// Both checks come before the first change, so a bad version or a wrong kind of model throws with
// the model untouched.
void MakeOlderComparison(zeb::IZEBModel& model, const std::string& version) {
  if (!IsComparisonVersionText(version))
    throw std::runtime_error("samplegen: bad comparison version " + version);
  auto vpq = model.DatabaseByName("VPQ");
  if (!vpq || !model.FindTable("Business", "DBInfo"))
    throw std::runtime_error("samplegen: not a comparison model");
  model.SetState(zeb::TZEBState::Design);
  // A table that is already absent is passed over.
  for (const char* table : {"SumEntTypeRemark", "SumEntTypeAttach", "SumEntTypeMark"})
    if (const int at = vpq->TableIndexOf(table); at >= 0) vpq->DeleteTable(at);
  // The column is added while the model is in Design; the remark rows appended below fill it.
  for (const char* table : {"EntTypeRemark", "BillRemark"})
    vpq->TableByName(table)->Schema()->Fields().Add(zeb::TZEBFieldKind::fkNormalData,
                                                    "AttachRemark", zeb::TZEBDataType::dtString);
  // Fields an older build defined without a default.
  auto& conditionFields =
      model.FindTable("Business", "ElementPropertyCompareCondition")->Schema()->Fields();
  // Without a default an empty value stays visibly empty, which the last condition row needs for
  // its two nulls.
  for (const char* field : {"Description", "OrderNum"}) {
    auto schema = conditionFields.ByName(field);
    auto props = schema->Props();
    props.HasDefault = false;
    props.DefaultText.clear();
    schema->SetProps(props);
  }
  model.SetState(zeb::TZEBState::Ready);

  model.FindTable("Business", "DBInfo")->Item(0)->SetAsString("Version", version);
  // Appends one row to a table given as "Database.Table"; fields not named in values are not set.
  auto add = [&](const char* table,
                 std::initializer_list<std::pair<const char*, base::Variant>> values) {
    auto rows = model.FindTable(table);
    auto row = rows->NewRecord();
    for (const auto& [name, value] : values) row->SetValue(name, value);
    rows->Append(row);
  };
  add("Business.HelpInfo", {{"SoftwareVersion", "2.0.0.226"}});
  // A comparison saved by an older build holds the property conditions its first open filled
  // (the sample comparison itself holds none until it is opened); its last row lacks the
  // values that build left empty.
  auto conditions = model.FindTable("Business", "ElementPropertyCompareCondition");
  // Guarantees that there is a last row for the step below, which takes Count() - 1.
  if (conditions->Count() == 0)
    add("Business.ElementPropertyCompareCondition", {{"ElementTypeID", "0"},
                                                     {"Name", "厚度"},
                                                     {"Code", "Thickness"},
                                                     {"IsDefault", true},
                                                     {"NeedCompare", true}});
  // May be a row the comparison already had or the one just added; either way it ends up without
  // these two values.
  auto last = conditions->Item(conditions->Count() - 1);
  last->SetNull("Description");
  last->SetNull("OrderNum");
  // The three remark rows differ in ElementTypeName: filled here, not set in the next, and an
  // empty text in the bill's, so a reader meets each form.
  add("VPQ.EntTypeRemark", {{"RemarkKey", "Sum.Ent.Type.0"},
                            {"RemarkValue", "汇总备注"},
                            {"ElementTypeName", "墙"},
                            {"AttachRemark", "1,2"}});
  add("VPQ.EntTypeRemark",
      {{"RemarkKey", "Wall.0"}, {"RemarkValue", "墙体备注"}, {"AttachRemark", "3"}});
  add("VPQ.BillRemark", {{"RemarkKey", "010402001001"},
                         {"RemarkValue", "清单备注"},
                         {"ElementTypeName", ""},
                         {"AttachRemark", "4"}});
  add("VPQ.ElementMark",
      {{"ElementTypeName", "墙"}, {"QtyColorKey", "Sum.Ent.Type.0"}, {"QtyColor", 2}});
  // Unlike the mark before it, this one sets no QtyColor.
  add("VPQ.ElementMark", {{"ElementTypeName", "梁"}, {"QtyColorKey", "Beam.15"}});
  add("VPQ.EntTypeAttach", {{"AttachKey", "Sum.Ent.Type.15"}, {"AttachValue", "5"}});
  model.TakePendingCommand();
}

// Works on a copy, so the files in staging are left as they were. Only the regular files directly
// in that folder are copied, not subfolders, and ProjData.ZEB must be among them.
void WriteOlderComparison(zeb::IZEBEngine& engine, const std::string& staging,
                          const std::string& olderStaging, const std::string& olderFile,
                          const std::string& version) {
  namespace fs = std::filesystem;
  // Clears leftovers that would be packed along or make copy_file fail on an existing name.
  // olderStaging must not be the staging folder, which would be emptied before it is copied.
  fs::remove_all(olderStaging);
  fs::create_directories(olderStaging);
  for (const auto& entry : fs::directory_iterator(staging))
    if (entry.is_regular_file())
      fs::copy_file(entry.path(), fs::path(olderStaging) / entry.path().filename());
  const std::string data = (fs::path(olderStaging) / "ProjData.ZEB").string();
  auto model = engine.CreateModel(true);
  engine.GetLoader()->Load(data, *model);
  model->SetState(zeb::TZEBState::Ready);
  MakeOlderComparison(*model, version);
  // Saved over the copied file before packing, so the container takes in the older data.
  engine.GetSaver()->Save(data, *model);
  PackTakeoffContainer(olderStaging, olderFile);
}

// Writes one entry per drawn object to the first log and one per element to the second. The floor
// log is opened and closed without entries. The folder must exist before the call.
void WriteChangeLogs(zeb::IZEBModel& model, const std::string& folder) {
  const std::string base = base::IncludeTrailingPathDelimiter(folder);
  mxt::TMXTIncrementLog edoLog, worksLog;
  mxt::TMXTFloorIncrementLog floorLog;
  edoLog.Open(base + mxt::kEDOIncrementLogFile);
  worksLog.Open(base + mxt::kWorksIncrementLogFile);
  floorLog.Open(base + mxt::kFloorIncrementLogFile);
  auto elements = model.FindTable("Business", "Element");
  auto draws = model.FindTable("Business", "ElementDrawObj");
  // The table is tested in the loop condition, so a model without it still gets its log, only
  // without entries.
  for (int i = 0; draws && i < draws->Count(); ++i) {
    auto row = draws->Item(i);
    auto element = elements ? elements->ByID(row->GetAsInteger("ElementID")) : nullptr;
    mxt::TMXTIncrementLogItem item;
    item.Id = row->ID();
    // The element's type number, or 0 when the drawn object's element cannot be found.
    item.Kind = static_cast<std::int16_t>(element ? element->GetAsInteger("ElementTypeID") : 0);
    item.ChangeFlags = 12;
    item.Value = row->GetAsInteger("FloorID");
    edoLog.Add(item);
  }
  for (int i = 0; elements && i < elements->Count(); ++i) {
    auto row = elements->Item(i);
    mxt::TMXTIncrementLogItem item;
    item.Id = row->ID();
    // Element entries carry no type, just -1; their Value is the floor, or -1 for an element
    // without one.
    item.Kind = -1;
    item.Value = row->IsNull("FloorID") ? -1 : row->GetAsInteger("FloorID");
    worksLog.Add(item);
  }
  edoLog.Close();
  worksLog.Close();
  floorLog.Close();
}

}  // namespace samplegen
