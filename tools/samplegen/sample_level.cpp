#include "sample_level.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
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
#include "projects/bill_feature_stream.h"
#include "projects/edo_prop_stream_upgrader.h"
#include "projects/proj_increment_log.h"
#include "projects/project_upgrader.h"
#include "sample_container.h"

namespace samplegen {

namespace {

constexpr int kLastLevelWithoutFlag = 9026;
constexpr int kLastOlderLayout = 9109;

std::shared_ptr<zeb::IZEBRecord> FirstRow(zeb::IZEBModel& model, const char* table) {
  auto rows = model.FindTable("Business", table);
  return rows && rows->Count() > 0 ? rows->Item(0) : nullptr;
}

// The stream of a bill row rewritten into the older layout (with or without the flag).
std::string OlderBytes(const std::string& bytes, bool withFlag) {
  auto newer = mxt::ReadBQSpecAnyLayout(bytes);
  auto older = mxt::BuildBQSpecModel(withFlag);
  auto source = newer->Database(0)->Table(0);
  auto target = older->Database(0)->Table(0);
  target->CopyRecordsFrom(*source);
  base::TMemoryStream stream;
  zeb::TZEBTableStreamBuilder::WriteData(stream, *target);
  return stream.ToString();
}

// The property-stream layouts a build wrote, per element type code: the first entry whose
// level the project's is at most (on its build line) names the layout of the shipped catalogue
// the upgrade starts from; a later level writes the current layout (the catalogue's last
// entry for the code, `Current`).
struct TLayoutStep {
  int AtMost;
  int Line;  // 0 both build lines, 1 the first, 2 the second
  const char* Layouts;
};
struct TTypeLayouts {
  const char* Code;
  const char* Current;
  std::vector<TLayoutStep> Steps;
};

const std::vector<TTypeLayouts>& HistoricLayouts() {
  static const std::vector<TTypeLayouts> layouts = {
      {"WallFaceFinish", "V1144", {{9024, 1, "V699"}, {9031, 2, "VRBX"}, {9070, 0, "VBefore1192"}}},
      {"Beam", "V1829", {{9091, 0, "V1254"}, {9126, 0, "V1562"}}},
      {"Wall", "V1829", {{9107, 0, "V1360"}, {9126, 0, "V1562"}}},
      {"FDBeam", "V1144", {{9069, 0, "VBefore1187"}}},
  };
  return layouts;
}

// The layout databases of the shipped catalogue files beside the program, by name.
std::shared_ptr<zeb::IZEBDatabase> ShippedLayouts(const std::string& name) {
  static std::vector<std::shared_ptr<zeb::IZEBModel>> models;
  if (models.empty()) {
    auto engine = zeb::ZEBEngineUtils::GetEngine("");
    for (const char* file :
         {mxt::MXTEdoLayouts::kCatalogueFile1254, mxt::MXTEdoLayouts::kCatalogueFileCAD}) {
      const std::string path = base::GetExePath() + "data/" + file;
      if (!base::FileExists(path))
        throw std::runtime_error("samplegen: no layout catalogue " + path);
      auto model = engine->CreateModel(false);
      engine->GetLoader()->Load(path, *model);
      model->SetState(zeb::TZEBState::Ready);
      models.push_back(model);
    }
  }
  for (const auto& model : models)
    if (auto db = model->DatabaseByName(name)) return db;
  return nullptr;
}

std::shared_ptr<zeb::IZEBRecord> LayoutRecord(const std::string& layouts, const char* code) {
  auto db = ShippedLayouts(layouts);
  auto table = db ? db->TableByName(code) : nullptr;
  if (!table) throw std::runtime_error("samplegen: no layout " + layouts + "." + code);
  return table->NewRecord();
}

std::string TypeCodeOf(zeb::IZEBModel& model, const zeb::IZEBRecord& row) {
  auto elements = model.FindTable("Business", "Element");
  auto types = model.FindTable("Business", "ElementTypeDict");
  if (!elements || !types || row.IsNull("ElementID")) return {};
  auto element = elements->ByID(row.GetAsInteger("ElementID"));
  auto type = element ? types->ByID(element->GetAsInteger("ElementTypeID")) : nullptr;
  return type ? type->GetAsString("Code") : std::string();
}

// The value an older build stored in a field the current layout lacks: a foundation beam's
// bottom (its top less its section's height, for a top given in metres), the element's own
// property of that name (the wall face's material), else 0 for the summary type.
void FillOlderOnlyField(zeb::IZEBModel& model, const std::string& code, const zeb::IZEBRecord& row,
                        zeb::IZEBField& field) {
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
  for (const char* suffix : {"_GEO", "_MXT"}) {
    auto table = model.FindTable("Business", code + suffix);
    if (!table || !table->HasField(field.Name())) continue;
    if (auto own = table->Locate("ElementID", row.GetValue("ElementID"))) {
      field.AssignFrom(*own->Field(field.Name()));
      return;
    }
  }
  if (field.Name() == "SummaryType") field.SetValue(base::Variant(0));
}

// Rewrites each drawn element's property stream from the current layout into the one a build
// of the level wrote.
void WriteOlderPropData(zeb::IZEBModel& model, int level, bool secondLine) {
  auto rows = model.FindTable("Business", "ElementDrawObj");
  if (!rows) return;
  for (const auto& type : HistoricLayouts()) {
    const char* layouts = nullptr;
    for (const auto& step : type.Steps) {
      if (level > step.AtMost) continue;
      if (step.Line != 0 && (step.Line == 2) != secondLine) continue;
      layouts = step.Layouts;
      break;
    }
    if (!layouts) continue;
    auto current = LayoutRecord(type.Current, type.Code);
    auto older = LayoutRecord(layouts, type.Code);
    for (int i = 0; i < rows->Count(); ++i) {
      auto row = rows->Item(i);
      if (row->IsNull("PropData") || TypeCodeOf(model, *row) != type.Code) continue;
      mxt::TMXTEdoPropStreamUpgrader::ReadPropData(*row, *current);
      for (int f = 0; f < older->FieldCount(); ++f) {
        auto field = older->Field(f);
        if (field->Kind() == zeb::TZEBFieldKind::fkPrimaryKey) continue;
        if (auto same = current->Field(field->Name())) {
          field->AssignFrom(*same);
        } else {
          field->SetNull();
          FillOlderOnlyField(model, type.Code, *row, *field);
        }
      }
      mxt::TMXTEdoPropStreamUpgrader::WritePropData(*row, *older);
    }
  }
}

}  // namespace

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
  if (!IsLevelText(Level)) return 0;
  const auto parts = base::SplitString(Level, '.');
  return std::atoi(parts[0].c_str()) * 1000 + std::atoi(parts[1].c_str());
}

void ApplyLevel(zeb::IZEBModel& model, const TSampleLevel& level) {
  if (!IsLevelText(level.Level)) throw std::runtime_error("samplegen: bad level " + level.Level);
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
  if (number < kCurrentLevel) ApplyOlderLibrary(model);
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
      row->SetValue("BQSpecInfo",
                    base::Variant::FromBytes(OlderBytes(bytes, number > kLastLevelWithoutFlag)));
    }
  }
  model.TakePendingCommand();
}

void ApplyOlderLibrary(zeb::IZEBModel& model) {
  auto business = model.DatabaseByName("Business");
  if (!business || !model.FindTable("Business", "TypeDict"))
    throw std::runtime_error("samplegen: the model holds no rule library to make older");
  constexpr const char* kLibraries[] = {"BQCalcRule", "NormCalcRule"};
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
  props.Required = false;
  description->SetProps(props);
  auto& typeFields = fieldsOf("Business", "TypeDict");
  typeFields.Delete(typeFields.IndexOf("Level"));
  for (const char* library : kLibraries) {
    auto& wall = fieldsOf(library, "MXTWallCalcSettings");
    const int at = wall.IndexOf("DeductMethod");
    wall.Delete(at);
    auto reference = wall.Insert(at, zeb::TZEBFieldKind::fkForeignKey, "DeductMethod");
    props = reference->Props();
    props.RefTableName = "Business.InternalQtyCalcRuleItemDict";
    reference->SetProps(props);
    auto joint = fieldsOf(library, "MXTSlabCalcSettings").ByName("JointMethod");
    props = joint->Props();
    props.EnumText = "按梁分割\n按墙分割\n不分割";
    joint->SetProps(props);
  }
  model.SetState(zeb::TZEBState::Ready);

  model.FindTable("Business", "QtyDict")->Item(0)->SetNull("Description");
  for (const char* library : kLibraries) {
    model.FindTable(library, "MXTWallCalcSettings")->Item(0)->SetAsInteger("DeductMethod", 2);
    model.FindTable(library, "MXTSlabCalcSettings")->Item(0)->SetAsInteger("JointMethod", 0);
    auto rules = model.FindTable(library, "InternalQtyCalcRule");
    rules->ByID(1)->SetAsInteger("CalcRuleID", 7);
    rules->ByID(2)->SetAsInteger("CalcRuleID", 3);
    rules->ByID(2)->SetAsInteger("DefaultCalcRuleID", 3);
    rules->ByID(3)->SetAsInteger("CalcRuleID", 9);
  }
  model.FindTable("BQCalcRule", "MXTWallCalcSettings")->Item(0)->SetAsFloat("MinDeductArea", 0.5);
  model.FindTable("NormCalcRule", "MXTBeamCalcSettings")
      ->Item(0)
      ->SetAsBoolean("DeductSlab", false);

  auto types = model.FindTable("Business", "TypeDict");
  std::int32_t nextID = 1;
  for (int i = 0; i < types->Count(); ++i) {
    auto row = types->Item(i);
    nextID = std::max(nextID, row->ID() + 1);
    if (row->GetAsInteger("ElementTypeID") != 0) continue;
    if (row->GetAsString("Description") == "砌块墙") row->SetAsInteger("Index", 3);
    if (row->GetAsString("Description") == "间壁墙") row->SetAsInteger("Index", 5);
  }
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

bool IsComparisonVersionText(const std::string& text) {
  const auto parts = base::SplitString(text, '.');
  if (parts.size() != 2 && parts.size() != 3) return false;
  for (const auto& part : parts)
    if (part.empty() || part.size() > 4 ||
        part.find_first_not_of("0123456789") != std::string::npos)
      return false;
  return true;
}

void MakeOlderComparison(zeb::IZEBModel& model, const std::string& version) {
  if (!IsComparisonVersionText(version))
    throw std::runtime_error("samplegen: bad comparison version " + version);
  auto vpq = model.DatabaseByName("VPQ");
  if (!vpq || !model.FindTable("Business", "DBInfo"))
    throw std::runtime_error("samplegen: not a comparison model");
  model.SetState(zeb::TZEBState::Design);
  for (const char* table : {"SumEntTypeRemark", "SumEntTypeAttach", "SumEntTypeMark"})
    if (const int at = vpq->TableIndexOf(table); at >= 0) vpq->DeleteTable(at);
  for (const char* table : {"EntTypeRemark", "BillRemark"})
    vpq->TableByName(table)->Schema()->Fields().Add(zeb::TZEBFieldKind::fkNormalData,
                                                    "AttachRemark", zeb::TZEBDataType::dtString);
  // Fields an older build defined without a default.
  auto& conditionFields =
      model.FindTable("Business", "ElementPropertyCompareCondition")->Schema()->Fields();
  for (const char* field : {"Description", "OrderNum"}) {
    auto schema = conditionFields.ByName(field);
    auto props = schema->Props();
    props.HasDefault = false;
    props.DefaultText.clear();
    schema->SetProps(props);
  }
  model.SetState(zeb::TZEBState::Ready);

  model.FindTable("Business", "DBInfo")->Item(0)->SetAsString("Version", version);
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
  if (conditions->Count() == 0)
    add("Business.ElementPropertyCompareCondition", {{"ElementTypeID", "0"},
                                                     {"Name", "厚度"},
                                                     {"Code", "Thickness"},
                                                     {"IsDefault", true},
                                                     {"NeedCompare", true}});
  auto last = conditions->Item(conditions->Count() - 1);
  last->SetNull("Description");
  last->SetNull("OrderNum");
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
  add("VPQ.ElementMark", {{"ElementTypeName", "梁"}, {"QtyColorKey", "Beam.15"}});
  add("VPQ.EntTypeAttach", {{"AttachKey", "Sum.Ent.Type.15"}, {"AttachValue", "5"}});
  model.TakePendingCommand();
}

void WriteOlderComparison(zeb::IZEBEngine& engine, const std::string& staging,
                          const std::string& olderStaging, const std::string& olderFile,
                          const std::string& version) {
  namespace fs = std::filesystem;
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
  engine.GetSaver()->Save(data, *model);
  PackTakeoffContainer(olderStaging, olderFile);
}

void WriteChangeLogs(zeb::IZEBModel& model, const std::string& folder) {
  const std::string base = base::IncludeTrailingPathDelimiter(folder);
  mxt::TMXTIncrementLog edoLog, worksLog;
  mxt::TMXTFloorIncrementLog floorLog;
  edoLog.Open(base + mxt::kEDOIncrementLogFile);
  worksLog.Open(base + mxt::kWorksIncrementLogFile);
  floorLog.Open(base + mxt::kFloorIncrementLogFile);
  auto elements = model.FindTable("Business", "Element");
  auto draws = model.FindTable("Business", "ElementDrawObj");
  for (int i = 0; draws && i < draws->Count(); ++i) {
    auto row = draws->Item(i);
    auto element = elements ? elements->ByID(row->GetAsInteger("ElementID")) : nullptr;
    mxt::TMXTIncrementLogItem item;
    item.Id = row->ID();
    item.Kind = static_cast<std::int16_t>(element ? element->GetAsInteger("ElementTypeID") : 0);
    item.ChangeFlags = 12;
    item.Value = row->GetAsInteger("FloorID");
    edoLog.Add(item);
  }
  for (int i = 0; elements && i < elements->Count(); ++i) {
    auto row = elements->Item(i);
    mxt::TMXTIncrementLogItem item;
    item.Id = row->ID();
    item.Kind = -1;
    item.Value = row->IsNull("FloorID") ? -1 : row->GetAsInteger("FloorID");
    worksLog.Add(item);
  }
  edoLog.Close();
  worksLog.Close();
  floorLog.Close();
}

}  // namespace samplegen
