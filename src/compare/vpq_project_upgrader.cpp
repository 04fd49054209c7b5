/*
 * Brings the model of an older comparison up to the schema, defaults and version stamps of the
 * installed template, in place, and packs it back into its container. TVPQProject::Upgrade loads
 * the template and hands both models to UpgradeComparisonModel, which refuses a newer project and
 * returns at once when the versions agree. Otherwise TVPQProjectUpgrader::Run insists on a backup
 * copy, then applies the schema differences, fills defaults and runs the data steps that are due.
 * The steps come from a shared registry and see the project after its schema has been changed, so
 * they look up old and new tables side by side. The version stamps are written after the steps and
 * the container is saved last, so an error on the way leaves the project unstamped.
 */
#include "compare/vpq_project_upgrader.h"

#include <algorithm>
#include <set>

#include "base/date_time.h"
#include "base/exception.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "base/variant.h"
#include "compare/vpq_project.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "framework/app_exceptions.h"
#include "framework/app_info.h"
#include "framework/base_project.h"
#include "framework/data_utils.h"
#include "framework/project_file.h"
#include "framework/project_file_service.h"
#include "framework/sys_model_manager.h"
#include "model/core/common_utils.h"
#include "platform/engine_loader.h"

namespace vpq {

namespace {

constexpr const char* kBusiness = "Business";
constexpr const char* kVpqDb = "VPQ";
constexpr const char* kLegacyVersion = "11.15";
// Has to stay equal to kCompareQtyFile in vpq_project.h, the name the store goes by in the
// container.
constexpr const char* kCompareQtyMember = "CompareResult.Qty";
constexpr const char* kSummaryKeyMark = "Sum.Ent.Type";

// Gives null for a missing table as well as for an empty one; UpgradeRowText accepts that null, so
// the two can be chained without a check.
std::shared_ptr<zeb::IZEBRecord> UpgradeFirstRow(const zeb::IZEBModel& model, const char* table) {
  auto found = model.FindTable(kBusiness, table);
  return found && found->Count() > 0 ? found->Item(0) : nullptr;
}

// The fallback stands in for a missing row or a missing field only. A field that exists is
// returned as it reads, even when blank.
std::string UpgradeRowText(const std::shared_ptr<zeb::IZEBRecord>& row, const char* field,
                           const std::string& fallback = {}) {
  if (!row || !row->HasField(field)) return fallback;
  return row->GetAsString(field);
}

struct TRegistration {
  TVPQExecutorFactory Factory;
  std::string Version;
};

// 0.1.2: the stored comparison quantities of older builds cannot be read; the next open
// starts an empty store.
class TProjUpdateExecutor012 : public TVPQProjUpdateExecutor {
 public:
  using TVPQProjUpdateExecutor::TVPQProjUpdateExecutor;
  void Execute(zeb::IZEBModel&, zeb::IZEBModel&) override {
    // DropStoredResults decides whether the step applies; when it says no, the stored quantities
    // stay in the container.
    if (!FUpgrader.DropStoredResults()) return;
    if (FUpgrader.Container().IndexOfMember(kCompareQtyMember) >= 0) {
      FUpgrader.Container().DeleteMember(kCompareQtyMember);
    }
  }
};

// 0.1.3: attachment references moved out of the remark tables into tables of their own.
class TProjUpdateExecutor013 : public TVPQProjUpdateExecutor {
 public:
  using TVPQProjUpdateExecutor::TVPQProjUpdateExecutor;
  void Execute(zeb::IZEBModel&, zeb::IZEBModel& project) override {
    const std::pair<const char*, const char*> pairs[] = {{"EntTypeRemark", "EntTypeAttach"},
                                                         {"BillRemark", "BillAttach"},
                                                         {"NormRemark", "NormAttach"},
                                                         {"NMInputRemark", "NMInputAttach"}};
    for (const auto& [remarkName, attachName] : pairs) {
      auto remarks = project.FindTable(kVpqDb, remarkName);
      auto attach = project.FindTable(kVpqDb, attachName);
      // AttachRemark is the old home of the references. A project without that column, or without
      // either table, has nothing to move for this pair.
      if (!remarks || !attach || !remarks->HasField("AttachRemark")) continue;
      for (int i = 0; i < remarks->Count(); ++i) {
        auto remark = remarks->Item(i);
        // One attachment row is made per remark row under the same key, a blank reference
        // included.
        auto row = attach->NewRecord();
        row->SetAsString("AttachKey", remark->GetAsString("RemarkKey"));
        row->SetAsString("AttachValue", remark->GetAsString("AttachRemark"));
        attach->Append(row);
        // The reference is a move, not a copy: the old field is emptied once its row has been
        // appended.
        remark->SetAsString("AttachRemark", "");
      }
    }
  }
};

// Changes no data. It holds its place in the sequence, and its version still joins FStepsRun when
// it is due.
class TProjUpdateExecutor016 : public TVPQProjUpdateExecutor {
 public:
  using TVPQProjUpdateExecutor::TVPQProjUpdateExecutor;
  void Execute(zeb::IZEBModel&, zeb::IZEBModel&) override {}
};

// 0.1.7: the compare conditions follow the shipped defaults, except for the element types
// whose conditions the user changed.
class TProjUpdateExecutor017 : public TVPQProjUpdateExecutor {
 public:
  using TVPQProjUpdateExecutor::TVPQProjUpdateExecutor;
  // Works in two passes. The first finds the element types where some row's NeedCompare differs
  // from its IsDefault; the second takes over the shipped defaults. If type 5 has one row ticked
  // against its default, all rows of type 5 keep their NeedCompare and only IsDefault is renewed,
  // while a type without such a row gets both values from the shipped table.
  void Execute(zeb::IZEBModel&, zeb::IZEBModel& project) override {
    auto conditions = project.FindTable(kBusiness, "ElementPropertyCompareCondition");
    if (!conditions) return;
    auto sysModel = TVPQProjectUpgrader::SysModel();
    auto defaults =
        sysModel ? sysModel->FindTable("DB", "ElementPropertyDefaultCompareCondition") : nullptr;
    // Without the shipped table there is nothing to follow, so the conditions stay as they are.
    if (!defaults) return;
    // Must be complete before the next loop starts: that loop overwrites IsDefault, the very value
    // this test compares with.
    std::set<std::int32_t> changedTypes;
    for (int i = 0; i < conditions->Count(); ++i) {
      auto row = conditions->Item(i);
      if (row->GetAsBoolean("NeedCompare") != row->GetAsBoolean("IsDefault")) {
        changedTypes.insert(row->GetAsInteger("ElementTypeID"));
      }
    }
    for (int i = 0; i < conditions->Count(); ++i) {
      auto row = conditions->Item(i);
      const std::int32_t type = row->GetAsInteger("ElementTypeID");
      const std::string code = row->GetAsString("Code");
      std::shared_ptr<zeb::IZEBRecord> fallback;
      // Type and code must both agree, and the first match wins. A condition the shipped table
      // does not list is left untouched below.
      for (int d = 0; d < defaults->Count() && !fallback; ++d) {
        auto candidate = defaults->Item(d);
        if (candidate->GetAsInteger("ElementTypeID") == type &&
            candidate->GetAsString("Code") == code) {
          fallback = candidate;
        }
      }
      if (!fallback) continue;
      const bool isDefault = fallback->GetAsBoolean("IsDefault");
      row->SetAsBoolean("IsDefault", isDefault);
      if (!changedTypes.count(type)) row->SetAsBoolean("NeedCompare", isDefault);
    }
  }
};

// 0.1.8: the element-type summary's remarks, attachments and marks got tables of their own.
class TProjUpdateExecutor018 : public TVPQProjUpdateExecutor {
 public:
  using TVPQProjUpdateExecutor::TVPQProjUpdateExecutor;
  // Copies the summary's rows and leaves the originals in the source tables. EntTypeAttach is
  // itself filled by step 0.1.3, so for a project older than that the two steps have to run in
  // this order, or its attachments would not reach SumEntTypeAttach.
  void Execute(zeb::IZEBModel&, zeb::IZEBModel& project) override {
    struct TPair {
      const char* Source;
      const char* Target;
      const char* Key;
      const char* Value;
    };
    const TPair pairs[] = {{"ElementMark", "SumEntTypeMark", "QtyColorKey", "QtyColor"},
                           {"EntTypeRemark", "SumEntTypeRemark", "RemarkKey", "RemarkValue"},
                           {"EntTypeAttach", "SumEntTypeAttach", "AttachKey", "AttachValue"}};
    for (const TPair& pair : pairs) {
      auto source = project.FindTable(kVpqDb, pair.Source);
      auto target = project.FindTable(kVpqDb, pair.Target);
      if (!source || !target || !source->HasField(pair.Key) || !source->HasField(pair.Value)) {
        continue;
      }
      for (int i = 0; i < source->Count(); ++i) {
        auto row = source->Item(i);
        const std::string key = row->GetAsString(pair.Key);
        // The mark may stand anywhere in the key; a row whose key lacks it belongs to something
        // other than the summary and is not copied.
        if (key.find(kSummaryKeyMark) == std::string::npos) continue;
        auto copy = target->NewRecord();
        copy->SetAsString("Key", key);
        // Passed on as a variant, so a value that is not text is not turned into text on the way.
        copy->SetValue("Value", row->GetValue(pair.Value));
        target->Append(copy);
      }
    }
  }
};

// 0.1.9: the condition pages group the project-information items, keep what 恢复默认 gives
// back and caption the floor settings. Comparisons of 0.1.8 hold these tables without those
// fields and no floor settings at all: each row of the template takes its place by code, what
// the user ticked kept, the group and the default the template's, what is empty filled.
class TProjUpdateExecutor019 : public TVPQProjUpdateExecutor {
 public:
  using TVPQProjUpdateExecutor::TVPQProjUpdateExecutor;
  void Execute(zeb::IZEBModel& templ, zeb::IZEBModel& project) override {
    for (const char* name :
         {"ProjInfoCompareCondition", "ProjSettingCompareCondition", "FloorCompareCondition"}) {
      auto from = templ.FindTable(kBusiness, name);
      auto to = project.FindTable(kBusiness, name);
      if (!from || !to || !from->HasField("Code") || !to->HasField("Code")) continue;
      for (int i = 0; i < from->Count(); ++i) {
        auto source = from->Item(i);
        // Rows are paired by Code, not by position or key. A project row whose code the template
        // lacks is never visited and stays as it is.
        auto target = to->Locate("Code", source->GetValue("Code"));
        const bool added = !target;
        if (added) target = to->NewRecord();
        for (int f = 0; f < source->FieldCount(); ++f) {
          auto field = source->Field(f);
          const std::string fieldName = field->Name();
          // The project's row keeps its own primary key, and a template field the project's table
          // does not have is passed over.
          if (field->Kind() == zeb::TZEBFieldKind::fkPrimaryKey || !target->HasField(fieldName))
            continue;
          // The group and the default are the template's (not the user's to change); the
          // defaults pass may already have filled them with the field's default.
          const bool templates = fieldName == "PID" || fieldName == "IsDefault";
          // Only null counts as empty, except for Description, where blank text does too. A tick
          // the user cleared is a stored value, not null, so it is kept.
          const bool empty =
              target->IsNull(fieldName) ||
              (fieldName == "Description" && base::Trim(target->GetAsString(fieldName)).empty());
          if (added || templates || empty) target->SetValue(fieldName, source->GetValue(fieldName));
        }
        // Appended only after its fields are set, so the table receives a complete row.
        if (added) to->Append(target);
      }
    }
  }
};

// 0.1.10: the compare-area row keeps each side's areas, chosen floor and the area mode; the
// schema difference adds those fields with their defaults, so no step of its own is needed.

template <typename TStep>
TVPQExecutorFactory Factory() {
  // Captures nothing, so one factory serves all upgraders: each call makes a new step bound to the
  // upgrader and the version number it is given.
  return [](TVPQProjectUpgrader& upgrader, int version) {
    return std::make_unique<TStep>(upgrader, version);
  };
}

// Built on first use, so RegisterExecutor can add to it at any time. The list order is the running
// order and nothing sorts it: a step registered later runs after the built-in ones, even if its
// version is lower than theirs.
std::vector<TRegistration>& Registry() {
  static std::vector<TRegistration> registry = {
      {Factory<TProjUpdateExecutor012>(), "0.1.2"}, {Factory<TProjUpdateExecutor013>(), "0.1.3"},
      {Factory<TProjUpdateExecutor016>(), "0.1.6"}, {Factory<TProjUpdateExecutor017>(), "0.1.7"},
      {Factory<TProjUpdateExecutor018>(), "0.1.8"}, {Factory<TProjUpdateExecutor019>(), "0.1.9"}};
  return registry;
}

// Holds the replacement set through SetSysModelSource; while it is empty, SysModel falls back on
// the application's shared model manager.
TVPQProjectUpgrader::TSysModelSource& SysModelSource() {
  static TVPQProjectUpgrader::TSysModelSource source;
  return source;
}

bool IsIntegerType(zeb::TZEBDataType type) {
  switch (type) {
    case zeb::TZEBDataType::dtInteger:
    case zeb::TZEBDataType::dtShortInt:
    case zeb::TZEBDataType::dtByte:
    case zeb::TZEBDataType::dtSmallInt:
    case zeb::TZEBDataType::dtWord:
      return true;
    default:
      return false;
  }
}

// Backup paths longer than this are refused where projects are exchanged.
constexpr std::size_t kMaxBackupPath = 260;

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx). "升级_" is 7 bytes but 3
// characters, so Chinese names are not measured at three times their length against
// kMaxBackupPath.
std::size_t CharacterCount(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The path the backup service would give the copy (its layout, without making folders).
std::string BackupPathOf(const std::string& root, const std::string& baseName,
                         const std::string& date, const std::string& time,
                         const std::string& build) {
  // Used for its length only. The base name occurs twice, as folder and in the file name: root
  // "/b", name "Job", date D, time T and build 226 give "/b/Job/D/Job-D-T-升级_226.KVT".
  return base::Format("%s/%s/%s/%s-%s-%s-升级_%s.KVT",
                      {root, baseName, date, baseName, date, time, build});
}

// An 8.3-style name of the container file: its name without the extension, cut to six
// characters and "~1" when longer than eight; the first four characters when it has no dot.
std::string ShortBackupName(const std::string& fileName) {
  // "LongProject.KVT" has a stem of 11 characters and becomes "LongPr~1"; "Project1.KVT" has
  // exactly 8 and stays "Project1".
  const std::string name = base::ExtractFileName(fileName);
  const bool hasDot = name.find('.') != std::string::npos;
  const std::string stem = hasDot ? base::ExtractFileNameOnly(fileName) : name;
  // Cuts just before the lead byte of the character after the last one wanted, so a multi-byte
  // character is never split. A stem with no more than count characters comes back whole.
  auto firstCharacters = [&](std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < stem.size(); ++i) {
      if ((static_cast<unsigned char>(stem[i]) & 0xC0) != 0x80 && seen++ == count) {
        return stem.substr(0, i);
      }
    }
    return stem;
  };
  if (!hasDot) return firstCharacters(4);
  if (CharacterCount(stem) <= 8) return stem;
  return firstCharacters(6) + "~1";
}

// A missing table, row, field or value is passed on as nullopt, which leaves the choice to
// BackupDaysOption and keeps "not set" apart from a stored 0.
int BackupDays(const zeb::IZEBModel& sysInfo) {
  auto options = sysInfo.FindTable("DB", "Options");
  auto row = options && options->Count() > 0 ? options->Item(0) : nullptr;
  if (!row || !row->HasField("BackupFileDays") || row->IsNull("BackupFileDays")) {
    return orva::BackupDaysOption(std::nullopt);
  }
  return orva::BackupDaysOption(row->GetAsInteger("BackupFileDays"));
}

// A list field's values follow the template's items: null takes the template's default,
// a value whose item the template lists elsewhere takes that index, one it does not list the
// first item.
void FillEnumValues(zeb::IZEBTable& table, int field, const std::vector<std::string>& names,
                    const zeb::IZEBFieldSchema& fresh) {
  // The rows store an index into the item list, so a reordered list would change their meaning.
  // With old items A, B, C and template items A, C, B, a stored 1 means B and is rewritten as 2; a
  // stored 7 names no old item and becomes 0. names must therefore be the list as it was before
  // the schema changed.
  const bool hasDefault = fresh.Props().HasDefault;
  std::int32_t fallback = 0;
  // A default that does not read as a whole number counts as 0.
  if (hasDefault && !base::TryStrToInt(base::Trim(fresh.Props().DefaultText), fallback)) {
    fallback = 0;
  }
  for (int r = 0; r < table.Count(); ++r) {
    auto row = table.Item(r);
    if (row->IsNull(field)) {
      // Without a template default a null stays null; it is not forced to the first item.
      if (hasDefault) row->SetAsInteger(field, fallback);
      continue;
    }
    const std::int32_t stored = row->GetAsInteger(field);
    const std::string name = stored >= 0 && static_cast<std::size_t>(stored) < names.size()
                                 ? names[static_cast<std::size_t>(stored)]
                                 : std::string();
    int index = name.empty() ? -1 : fresh.EnumValueOf(name);
    if (index < 0) index = 0;
    // Rows whose index already fits are not written.
    if (index != stored) row->SetAsInteger(field, index);
  }
}

}  // namespace

// Without a version there is no telling which steps are due, so a missing DBInfo table, row or
// field and a blank version all raise an error instead of being given a default.
std::string ComparisonSchemaVersion(const zeb::IZEBModel& model) {
  std::string version = UpgradeRowText(UpgradeFirstRow(model, "DBInfo"), "Version");
  if (version.empty()) throw orva::EORVAAppException(kMsgUnknownProjectVersion);
  // This one stamp is read as "1.1", so such a project is ranked among the old ones and not by the
  // digits it carries.
  if (version == kLegacyVersion) version = "1.1";
  return version;
}

std::string ComparisonSoftwareVersion(const zeb::IZEBModel& model) {
  constexpr const char* kDefault = "1.0.0.0";
  try {
    auto help = model.FindTable(kBusiness, "HelpInfo");
    if (!help || help->Count() == 0 || !help->HasField("SoftwareVersion")) return kDefault;
    const std::string version = help->Item(help->Count() - 1)->GetAsString("SoftwareVersion");
    return version.empty() ? kDefault : version;
  } catch (const std::exception&) {
    return kDefault;
  }
}

TVPQProjectUpgrader::TVPQProjectUpgrader(std::shared_ptr<zeb::IZEBModel> templ,
                                         std::shared_ptr<zeb::IZEBModel> project,
                                         orva::TORVAProjectFile& container)
    : FProject(std::move(project)), FTemplate(std::move(templ)), FContainer(container) {
  // Taken once, before anything is changed. The steps are chosen by this number, so it must not be
  // read again after WriteVersions has stamped the model.
  FProjectVersion = orva::ORVADataUtils::VersionToInt(
      orva::ORVADataUtils::NormalizeVersion(ComparisonSchemaVersion(*FProject)));
  // The stamps are kept as the template spells them, not normalised, because WriteVersions copies
  // them into the project as text.
  auto info = UpgradeFirstRow(*FTemplate, "DBInfo");
  FTemplateVersion = UpgradeRowText(info, "Version");
  FTemplateDBVersion = UpgradeRowText(info, "DBVersion", "1.0.0");
  FTemplateMXTVersion = UpgradeRowText(info, "MXTVersion");
  FTemplateProductVersion = UpgradeRowText(info, "MXTProductVersiton");
  for (const TRegistration& registration : Registry()) {
    // A step is made for each registration, due or not; Upgrade asks each one whether it should
    // run.
    FExecutors.push_back(
        registration.Factory(*this, orva::ORVADataUtils::VersionToInt(registration.Version)));
  }
}

TVPQProjectUpgrader::~TVPQProjectUpgrader() = default;

void TVPQProjectUpgrader::RegisterExecutor(TVPQExecutorFactory factory,
                                           const std::string& versionText) {
  // Takes effect for upgraders constructed afterwards. The text goes to VersionToInt without
  // NormalizeVersion, so it has to be in the three-part "0.1.x" form of the built-in entries.
  Registry().push_back({std::move(factory), versionText});
}

void TVPQProjectUpgrader::SetSysModelSource(TSysModelSource source) {
  SysModelSource() = std::move(source);
}

std::shared_ptr<zeb::IZEBModel> TVPQProjectUpgrader::SysModel() {
  // The source is asked anew on each call and may answer null, which step 0.1.7 allows for.
  if (SysModelSource()) return SysModelSource()();
  return orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
}

void TVPQProjectUpgrader::Run(std::shared_ptr<zeb::IZEBModel> templ,
                              std::shared_ptr<zeb::IZEBModel> project,
                              orva::TORVAProjectFile& container) {
  TVPQProjectUpgrader upgrader(std::move(templ), std::move(project), container);
  // Without a copy of the old file the upgrade does not start: the open stops instead of
  // going on with a schema the program does not know.
  if (upgrader.Backup().empty()) throw orva::EORVAAppException(kMsgBackupFailed);
  upgrader.Upgrade();
}

// Returns the path of the copy, or an empty string when copying fails or a standard exception is
// thrown; Run turns the empty string into the refusal. What is copied is the container file on
// disk, so the copy does not depend on the state of the model in memory.
std::string TVPQProjectUpgrader::Backup() {
  const std::vector<std::string> parts =
      base::SplitString(ComparisonSoftwareVersion(*FProject), '.');
  const std::string build = parts.size() >= 4 ? parts[3] : std::string();
  const std::string file = FContainer.FileName();
  try {
    auto sysInfo = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
    const std::string root =
        base::ExcludeTrailingPathDelimiter(mxt::MXTCommonUtils::GetBackupFolder(
            sysInfo.get(), orva::ORVAAppInfo::Current()->GetProjectsPath()));
    const base::TDateTime now = base::Now();
    // Colons are replaced because Windows does not allow them in file names.
    const std::string date = base::StringReplace(base::DateToStr(now), ":", "-", true, false);
    const std::string time = base::StringReplace(base::TimeToStr(now), ":", "-", true, false);
    const std::string baseName = orva::TMXTProjectFileService::BackupBaseName(file);
    orva::TMXTProjectFileService service;
    // Measured before a copy is made, as the choice decides which folder and name the copy gets.
    if (CharacterCount(BackupPathOf(root, baseName, date, time, build)) <= kMaxBackupPath) {
      return service.MakeBackup(file, orva::kBackupUpgrade, build, "KVT");
    }
    // Too long for the systems the project may travel to: the copy takes a short name.
    const std::string shortName = ShortBackupName(file);
    const std::string target = orva::TMXTProjectFileService::BackupFileName(
        root, shortName, date, time, orva::kBackupUpgrade, build, "KVT");
    if (!base::CopyFile(file, target, true)) return {};
    // This branch does not go through MakeBackup, so it clears out old copies itself. It does so
    // after the new copy exists; a failed copy has returned already and leaves the older ones in
    // place.
    orva::TMXTProjectFileService::CleanBackups(root + "/" + shortName, BackupDays(*sysInfo));
    return target;
  } catch (const std::exception&) {
    return {};
  }
}

// The order is binding: record the old items and defaults, change the schema, fill the defaults,
// run the steps, stamp the versions. The steps count on the template's tables and fields being
// there, and step 0.1.9 also expects that defaults may already be filled in.
void TVPQProjectUpgrader::Upgrade() {
  FDifference = mxt::TMXTUpgradeIniFile();
  FDifference.Build(*FProject, *FTemplate);
  // Recorded before ApplyLines, since the project's own item lists and defaults can no longer be
  // read once its fields have taken the template's. FillDefaults needs both, under "Table.Field"
  // keys.
  FOldEnumNames.clear();
  FOldDefaults.clear();
  if (auto business = FProject->DatabaseByName(kBusiness)) {
    for (int t = 0; t < business->TableCount(); ++t) {
      auto table = business->Table(t);
      const auto& fields = table->Schema()->Fields();
      for (int f = 0; f < fields.Count(); ++f) {
        auto field = fields.Item(f);
        const std::string key = table->Name() + "." + field->Name();
        if (field->Kind() == zeb::TZEBFieldKind::fkEnum) FOldEnumNames[key] = field->EnumNames();
        if (field->Props().HasDefault) FOldDefaults.insert(key);
      }
    }
  }
  // The schema is changed in the Design state; the model goes back to Ready before rows are filled
  // and steps run.
  FProject->SetState(zeb::TZEBState::Design);
  mxt::MXTSchemaUpgrade::ApplyLines(*FProject, *FTemplate, FDifference);
  mxt::MXTSchemaUpgrade::CopyBusinessTableDefinitions(*FProject, *FTemplate);
  AddMissingTables();
  FProject->SetState(zeb::TZEBState::Ready);
  FillDefaults();
  for (const auto& step : FExecutors) {
    // Compared with the version the project had when the upgrader was made, so a step that has run
    // does not influence whether the next one is due.
    if (!step->ShouldRun(FProjectVersion)) continue;
    step->Execute(*FTemplate, *FProject);
    FStepsRun.push_back(step->Version());
  }
  WriteVersions();
}

// Goes through the missing tables twice, creating all of them in the Design state before it copies
// the template's rows in the Load state. It leaves the model in Load, and Upgrade switches it to
// Ready.
void TVPQProjectUpgrader::AddMissingTables() {
  FProject->SetState(zeb::TZEBState::Design);
  for (const auto& templTable : FDifference.MissingTables()) {
    auto db = FProject->DatabaseByName(templTable->Database()->Name());
    // A table whose database the project does not have is skipped; no database is created here.
    if (!db) continue;
    // The difference lines of a missing table have created it already.
    if (!db->TableByName(templTable->Name())) db->CreateTableFrom(*templTable->Schema());
  }
  FProject->SetState(zeb::TZEBState::Load);
  for (const auto& templTable : FDifference.MissingTables()) {
    auto table = FProject->FindTable(templTable->Database()->Name(), templTable->Name());
    if (!table || templTable->Count() == 0) continue;
    // When a property table already holds a row, the template's values are assigned to that row;
    // copying records would add a second one.
    if (templTable->Kind() == zeb::TZEBTableKind::Property && table->Count() > 0) {
      table->Item(0)->Assign(*templTable->Item(0));
    } else {
      table->CopyRecordsFrom(*templTable);
    }
  }
}

// Covers the Business database only, and there only tables and fields the template has too. List
// fields are re-indexed; plain integer and short text fields get the template's default where a
// row is null.
void TVPQProjectUpgrader::FillDefaults() {
  auto business = FProject->DatabaseByName(kBusiness);
  if (!business) return;
  for (int t = 0; t < business->TableCount(); ++t) {
    auto table = business->Table(t);
    auto templTable = FTemplate->FindTable(kBusiness, table->Name());
    if (!templTable) continue;
    const auto& fields = table->Schema()->Fields();
    for (int f = 0; f < fields.Count(); ++f) {
      auto field = fields.Item(f);
      // Looked up by name, as the position of a field in the template may differ from its position
      // in the project.
      auto templField = templTable->Schema()->Fields().Find(field->Name());
      if (!templField) continue;
      const auto& own = field->Props();
      const auto& fresh = templField->Props();
      if (field->Kind() == zeb::TZEBFieldKind::fkEnum &&
          templField->Kind() == zeb::TZEBFieldKind::fkEnum) {
        // The items as the project had them before its schema took the template's.
        const auto old = FOldEnumNames.find(table->Name() + "." + field->Name());
        // A field that was not a list field before has no recorded items, so its present ones are
        // used.
        FillEnumValues(*table, f, old != FOldEnumNames.end() ? old->second : field->EnumNames(),
                       *templField);
        continue;
      }
      if (field->Kind() != zeb::TZEBFieldKind::fkNormalData) continue;
      // Whether the project's field had a default before its schema took the template's
      // (a field new to the project had none: its rows are null).
      if (FOldDefaults.count(table->Name() + "." + field->Name()) || !fresh.HasDefault) continue;
      base::Variant value;
      if (IsIntegerType(field->DataType())) {
        std::int32_t number = 0;
        // An integer default that does not parse is taken as 0, the same rule as for list fields.
        if (!base::TryStrToInt(base::Trim(fresh.DefaultText), number)) number = 0;
        value = base::Variant(number);
      } else if ((field->DataType() == zeb::TZEBDataType::dtShortString ||
                  field->DataType() == zeb::TZEBDataType::dtString) &&
                 !own.LongText) {
        const std::string& text = fresh.DefaultText;
        // A quoted default goes through UnquoteText instead of Trim, so blanks inside the quotes
        // are not trimmed here; an unquoted one loses its outer blanks.
        value = base::Variant(!text.empty() && text.front() == '\''
                                  ? orva::ORVADataUtils::UnquoteText(text)
                                  : base::Trim(text));
      } else {
        // For other types, and for long text, no default is written and nulls remain.
        continue;
      }
      for (int r = 0; r < table->Count(); ++r) {
        auto row = table->Item(r);
        if (row->IsNull(f)) row->SetValue(f, value);
      }
    }
  }
}

// With the template's Version in place the next open finds equal versions and does nothing. It
// must therefore stay the last change to the model, after all the steps have succeeded.
void TVPQProjectUpgrader::WriteVersions() {
  auto info = UpgradeFirstRow(*FProject, "DBInfo");
  if (!info) return;
  // The schema difference has given the project every field the template has.
  const std::pair<const char*, const std::string*> texts[] = {
      {"Version", &FTemplateVersion},
      {"MXTProductVersiton", &FTemplateProductVersion},
      {"MXTVersion", &FTemplateMXTVersion},
      {"DBVersion", &FTemplateDBVersion}};
  for (const auto& [field, text] : texts) {
    if (info->HasField(field)) info->SetAsString(field, *text);
  }
}

// The model is changed in place and saved only if everything before succeeded. After an error it
// may be partly upgraded in memory: its state is put back, its data are not.
void UpgradeComparisonModel(std::shared_ptr<zeb::IZEBModel> templ,
                            std::shared_ptr<zeb::IZEBModel> project,
                            orva::TORVAProjectFile& container) {
  try {
    // Both normalised: a two-part version "1.x" of older builds stands for "0.1.x", which
    // read as it is would pass for a newer project than the template "0.1.10".
    auto number = [](const zeb::IZEBModel& model) {
      return orva::ORVADataUtils::VersionToInt(
          orva::ORVADataUtils::NormalizeVersion(ComparisonSchemaVersion(model)));
    };
    const int templVersion = number(*templ);
    const int projectVersion = number(*project);
    if (templVersion < projectVersion) {
      std::string software;
      if (auto help = project->FindTable(kBusiness, "HelpInfo"); help && help->Count() > 0) {
        software = UpgradeRowText(help->Item(help->Count() - 1), "SoftwareVersion");
      }
      throw orva::EORVAAppException(base::Format(kMsgNewerProject, {software}));
    }
    // A comparison that is up to date gets neither a backup nor a rewrite of its container.
    if (projectVersion == templVersion) return;
    // The run moves the model through Design, Load and Ready, so the caller's state is remembered
    // and restored on both ways out.
    const zeb::TZEBState state = project->State();
    try {
      TVPQProjectUpgrader::Run(templ, project, container);
    } catch (...) {
      try {
        // An error while restoring the state is swallowed so that the one that stopped the upgrade
        // is the one reported.
        project->SetState(state);
      } catch (const std::exception&) {
      }
      throw;
    }
    project->SetState(state);
    const auto member = container.FindMemberFile(orva::kProjDataFile);
    if (!member) {
      throw orva::EORVAAppException(base::Format(orva::kMsgMemberMissing, {orva::kProjDataFile}));
    }
    // The model goes into the unpacked member file first; the container save that follows packs
    // that file, so the two cannot change places.
    project->Engine()->GetSaver()->Save(*member, *project);
    // The container is written beside the file and renamed over it only when complete.
    container.Save();
  } catch (const std::exception& e) {
    // Every standard exception from above ends here, the refusal of a newer project and the failed
    // backup included. Callers get a single base::Exception with the cause in its text.
    throw base::Exception(base::Format(kMsgUpgradeFailed, {std::string(e.what())}));
  }
}

}  // namespace vpq

// ---- the open's hook -----------------------------------------------------------------------

namespace vpq {

void TVPQProject::Upgrade() {
  // The base class does its own upgrade first, before the comparison's model is touched here.
  TORVABaseProject::Upgrade();
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  // The template is loaded on each open, even for a comparison that turns out to be current,
  // because its DBInfo row holds the version to compare with.
  auto templ = engine->CreateModel(false);
  // A missing or unreadable template ends the open with the engine's own message.
  engine->GetLoader()->Load(
      base::IncludeTrailingPathDelimiter(orva::ORVAAppInfo::Current()->GetCommonDataPath()) +
          kTemplateFile,
      *templ);
  templ->SetState(zeb::TZEBState::Ready);
  auto model = GetModel();
  UpgradeComparisonModel(templ, model, *Container());
  // The upgrade is no change of the user's: nothing of it is undone.
  model->TakePendingCommand();
}

}  // namespace vpq
