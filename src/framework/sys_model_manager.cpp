#include "framework/sys_model_manager.h"

#include <filesystem>
#include <mutex>

#include "base/date_time.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "framework/app_exceptions.h"
#include "framework/app_info.h"
#include "platform/engine_loader.h"
#include "platform/zeb_classes.h"

namespace orva {

namespace {

std::unique_ptr<TORVASysModelManager> GManager;
std::unique_ptr<TORVAUserInfo> GUserInfo;

// The system models are asked for from the threads that open the two sides of a comparison:
// the manager is made, and its models are loaded, under a lock.
std::mutex& InstanceLock() {
  static std::mutex lock;
  return lock;
}

std::mutex& ModelsLock() {
  static std::mutex lock;
  return lock;
}

std::string CommonDataPath() {
  return ORVAAppInfo::Current()->GetCommonDataPath();
}

// Whether a path below the data folder is a model the program alone writes.
bool IsProgramOwned(const std::string& relative) {
  for (const char* name : kProgramOwnedModels)
    if (relative == name) return true;
  return false;
}

// Puts the shipped copy over an installed one that differs, in one step, so that a
// start-up that stops half-way leaves the old copy or the new one, never a mix. False when
// they are the same or the installed copy cannot be replaced (it then stays as it was).
bool ReplaceWhenDifferent(const std::string& shipped, const std::string& installed) {
  try {
    const std::string bytes = base::ReadFileBytes(shipped);
    if (bytes == base::ReadFileBytes(installed)) return false;
    base::AtomicWriteFile(installed, bytes);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::shared_ptr<zeb::IZEBModel> LoadModelFile(const std::string& path) {
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  auto model = engine->CreateModel(false);
  engine->GetLoader()->Load(path, *model);
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

// The name of a table's key field; empty when it has none (its rows cannot be paired).
std::string KeyFieldOf(const zeb::IZEBTable& table) {
  const zeb::IZEBFieldSchemas& fields = table.Schema()->Fields();
  for (int f = 0; f < fields.Count(); ++f) {
    auto field = fields.Item(f);
    if (field->Kind() == zeb::TZEBFieldKind::fkPrimaryKey) return field->Name();
  }
  return {};
}

// The shipped row a user's row stands for: the one row of a property table, else the row of
// the same key.
std::shared_ptr<zeb::IZEBRecord> ShippedRowOf(const zeb::IZEBTable& shipped,
                                              const zeb::IZEBRecord& row, bool keyed) {
  if (shipped.Kind() == zeb::TZEBTableKind::Property) {
    return shipped.Count() > 0 ? shipped.Item(0) : nullptr;
  }
  return keyed ? shipped.ByID(row.ID()) : nullptr;
}

// The additive merge of a shipped SysInfo model into the user's. Schema first (design
// state), then rows (load state); ready state at the end checks that references hold.
class TSysInfoMerge {
 public:
  TSysInfoMerge(zeb::IZEBModel& user, const zeb::IZEBModel& shipped)
      : FUser(user), FShipped(shipped) {}

  // True when anything was added.
  bool Run() {
    FUser.SetState(zeb::TZEBState::Design);
    for (int d = 0; d < FShipped.DatabaseCount(); ++d) MergeSchema(*FShipped.Database(d));
    FUser.SetState(zeb::TZEBState::Load);
    for (const auto& table : FNewTables) CopyAllRows(*table);
    for (const auto& [table, fields] : FNewFields) FillNewFields(*table, fields);
    for (int d = 0; d < FShipped.DatabaseCount(); ++d) AddMissingRows(*FShipped.Database(d));
    FUser.SetState(zeb::TZEBState::Ready);
    return FChanged;
  }

 private:
  void MergeSchema(const zeb::IZEBDatabase& shippedDb) {
    auto userDb = FUser.DatabaseByName(shippedDb.Name());
    if (!userDb) {
      userDb = FUser.CreateDatabase(shippedDb.Name());
      userDb->SetProps(shippedDb.Props());
      FChanged = true;
    }
    for (int t = 0; t < shippedDb.TableCount(); ++t) {
      auto shippedTable = shippedDb.Table(t);
      auto userTable = userDb->TableByName(shippedTable->Name());
      if (!userTable) {
        userDb->CreateTableFrom(*shippedTable->Schema());
        FNewTables.push_back(shippedTable);
        FChanged = true;
        continue;
      }
      // A field the user's table has keeps its definition, whatever the shipped one says.
      zeb::IZEBFieldSchemas& userFields = userTable->Schema()->Fields();
      const zeb::IZEBFieldSchemas& shippedFields = shippedTable->Schema()->Fields();
      std::vector<std::string> added;
      for (int f = 0; f < shippedFields.Count(); ++f) {
        auto shippedField = shippedFields.Item(f);
        if (userFields.Find(shippedField->Name())) continue;
        // A second key cannot be added to a table that has one.
        if (shippedField->Kind() == zeb::TZEBFieldKind::fkPrimaryKey) continue;
        auto field =
            userFields.Add(shippedField->Kind(), shippedField->Name(), shippedField->DataType());
        field->SetProps(shippedField->Props());
        if (auto from = shippedField->ExtPropDefs(); from && from->Count() > 0)
          field->ExtPropDefs()->SetAsText(from->GetAsText());
        added.push_back(shippedField->Name());
      }
      if (!added.empty()) {
        FNewFields.emplace_back(userTable, std::move(added));
        FChanged = true;
      }
    }
  }

  void CopyAllRows(const zeb::IZEBTable& shippedTable) {
    auto userTable = FUser.FindTable(shippedTable.Database()->Name(), shippedTable.Name());
    userTable->CopyRecordsFrom(shippedTable);
  }

  // Rows the user's table had before the field existed take the shipped row's value.
  void FillNewFields(zeb::IZEBTable& userTable, const std::vector<std::string>& fields) {
    auto shippedTable = FShipped.FindTable(userTable.Database()->Name(), userTable.Name());
    const bool keyed = !KeyFieldOf(userTable).empty();
    for (int r = 0; r < userTable.Count(); ++r) {
      auto row = userTable.Item(r);
      auto shippedRow = ShippedRowOf(*shippedTable, *row, keyed);
      if (!shippedRow) continue;
      for (const auto& name : fields) row->Field(name)->AssignFrom(*shippedRow->Field(name));
    }
  }

  void AddMissingRows(const zeb::IZEBDatabase& shippedDb) {
    for (int t = 0; t < shippedDb.TableCount(); ++t) {
      auto shippedTable = shippedDb.Table(t);
      if (IsNew(*shippedTable)) continue;
      auto userTable = FUser.FindTable(shippedDb.Name(), shippedTable->Name());
      if (shippedTable->Kind() == zeb::TZEBTableKind::Property) {
        // The user's options stay; only a property table without its row gets one.
        if (userTable->Count() == 0 && shippedTable->Count() > 0) {
          AppendCopy(*userTable, *shippedTable->Item(0));
        }
        continue;
      }
      if (KeyFieldOf(*userTable).empty() || KeyFieldOf(*shippedTable).empty()) continue;
      for (int r = 0; r < shippedTable->Count(); ++r) {
        auto shippedRow = shippedTable->Item(r);
        if (!userTable->ByID(shippedRow->ID())) AppendCopy(*userTable, *shippedRow);
      }
    }
  }

  void AppendCopy(zeb::IZEBTable& userTable, const zeb::IZEBRecord& shippedRow) {
    auto record = userTable.NewRecord();
    for (int f = 0; f < shippedRow.FieldCount(); ++f) {
      auto from = shippedRow.Field(f);
      if (from->Kind() == zeb::TZEBFieldKind::fkPrimaryKey || !record->HasField(from->Name()))
        continue;
      record->Field(from->Name())->AssignFrom(*from);
    }
    // The shipped key, so that the shipped rows referring to this one find it.
    if (userTable.Kind() != zeb::TZEBTableKind::Property) record->SetID(shippedRow.ID());
    userTable.Append(record);
    FChanged = true;
  }

  bool IsNew(const zeb::IZEBTable& shippedTable) const {
    for (const auto& table : FNewTables)
      if (table.get() == &shippedTable) return true;
    return false;
  }

  zeb::IZEBModel& FUser;
  const zeb::IZEBModel& FShipped;
  std::vector<std::shared_ptr<zeb::IZEBTable>> FNewTables;
  std::vector<std::pair<std::shared_ptr<zeb::IZEBTable>, std::vector<std::string>>> FNewFields;
  bool FChanged = false;
};

}  // namespace

// ---- system model manager --------------------------------------------------------

TORVASysModelManager& TORVASysModelManager::Instance() {
  std::lock_guard lock(InstanceLock());
  if (!GManager) GManager = std::make_unique<TORVASysModelManager>();
  return *GManager;
}

void TORVASysModelManager::ReleaseInstance() {
  std::lock_guard lock(InstanceLock());
  GManager.reset();
}

std::string TORVASysModelManager::KeyOf(const std::string& fileName) {
  return base::ExtractFileName(base::NormalizePath(fileName));
}

std::shared_ptr<zeb::IZEBModel> TORVASysModelManager::GetSysModel(const std::string& fileName) {
  const std::string key = KeyOf(fileName);
  std::lock_guard lock(ModelsLock());
  if (auto it = FModels.find(key); it != FModels.end()) return it->second;
  const std::string path = CommonDataPath() + key;
  if (!base::FileExists(path)) throw EORVAFileNotExistException(path);
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  auto model = engine->CreateModel(false);
  engine->GetLoader()->Load(path, *model);
  model->SetState(zeb::TZEBState::Ready);
  FModels.emplace(key, model);
  return model;
}

void TORVASysModelManager::SaveSysModel(const std::string& fileName) {
  const std::string key = KeyOf(fileName);
  std::lock_guard lock(ModelsLock());
  auto it = FModels.find(key);
  if (it == FModels.end()) return;
  const std::string path = CommonDataPath() + key;
  if (base::FileExists(path) && (base::FileGetAttr(path) & base::kFaReadOnly) != 0) {
    base::FileSetReadOnly(path, false);
  }
  it->second->Engine()->GetSaver()->Save(path, *it->second);
}

std::vector<std::string> TORVASysModelManager::InstallSysModels(const std::string& sourceFolder,
                                                                const std::string& targetFolder) {
  const std::string source = base::IncludeTrailingPathDelimiter(
      sourceFolder.empty() ? base::GetExePath() + "data" : sourceFolder);
  const std::string target =
      base::IncludeTrailingPathDelimiter(targetFolder.empty() ? CommonDataPath() : targetFolder);
  std::vector<std::string> copied;
  std::vector<std::string> files;
  if (!base::DirectoryExists(source)) return copied;
  base::FindFiles(source, "*", files, true);
  for (const auto& file : files) {
    const std::string relative = file.substr(source.size());
    const std::string destination = target + relative;
    if (base::FileExists(destination)) {
      if (IsProgramOwned(relative) && ReplaceWhenDifferent(file, destination))
        copied.push_back(relative);
      continue;
    }
    base::ForceDirectories(base::ExtractFilePath(destination));
    // Without overwrite: a file that appeared meanwhile is the user's.
    if (base::CopyFile(file, destination, false)) copied.push_back(relative);
  }
  return copied;
}

TORVASysInfoUpgrade TORVASysModelManager::UpgradeSysInfo(const std::string& sourceFolder,
                                                         const std::string& targetFolder) {
  const std::string shipped =
      base::IncludeTrailingPathDelimiter(sourceFolder.empty() ? base::GetExePath() + "data"
                                                              : sourceFolder) +
      kSysInfoFile;
  const std::string installed =
      base::IncludeTrailingPathDelimiter(targetFolder.empty() ? CommonDataPath() : targetFolder) +
      kSysInfoFile;
  TORVASysInfoUpgrade answer;
  if (!base::FileExists(shipped) || !base::FileExists(installed)) return answer;
  std::shared_ptr<zeb::IZEBModel> shippedModel;
  try {
    shippedModel = LoadModelFile(shipped);
  } catch (const std::exception& e) {
    answer.Message = base::Format(kMsgSysInfoNotUpgraded, {shipped, std::string(e.what())});
    return answer;
  }
  try {
    auto user = LoadModelFile(installed);
    if (!TSysInfoMerge(*user, *shippedModel).Run()) return answer;
    // The saver writes beside the file and renames: the old file stays whole until the
    // merged one is complete.
    user->Engine()->GetSaver()->Save(installed, *user);
    answer.Written = true;
  } catch (const std::exception& e) {
    answer.Message = base::Format(kMsgSysInfoNotUpgraded, {installed, std::string(e.what())});
  }
  return answer;
}

// ---- user information ------------------------------------------------------------

TORVAUserInfo& TORVAUserInfo::Instance() {
  if (!GUserInfo) GUserInfo = std::make_unique<TORVAUserInfo>();
  return *GUserInfo;
}

void TORVAUserInfo::ReleaseInstance() {
  GUserInfo.reset();
}

TORVAUserInfo::TORVAUserInfo() {
  auto model = GetModel();
  FOptions = std::dynamic_pointer_cast<zeb::IZEBPropTable>(model->FindTable("DB", "Options"));
  FAuthorInfo = std::dynamic_pointer_cast<zeb::IZEBPropTable>(model->FindTable("DB", "AuthorInfo"));
  if (!FOptions || !FAuthorInfo) {
    throw EORVAFileBadFormatException(CommonDataPath() + kUserInfoFile);
  }
}

std::shared_ptr<zeb::IZEBModel> TORVAUserInfo::GetModel() const {
  return TORVASysModelManager::Instance().GetSysModel(kUserInfoFile);
}

void TORVAUserInfo::Save() {
  TORVASysModelManager::Instance().SaveSysModel(kUserInfoFile);
}

std::string TORVAUserInfo::OpenOrReplaceDamaged(const std::string& shippedFolder) {
  std::string reason;
  try {
    Instance();
    return {};
  } catch (const EORVAFileNotExistException&) {
    throw;  // nothing to replace: the installation lacks the file
  } catch (const std::exception& e) {
    reason = e.what();
  }
  ReleaseInstance();
  TORVASysModelManager::ReleaseInstance();
  const std::string path = CommonDataPath() + kUserInfoFile;
  const std::string stamp = base::FormatDateTime("yyyy-mm-dd_hh-nn-ss", base::Now());
  std::string aside = path + "." + stamp + ".bad";
  for (int i = 2; base::FileExists(aside); ++i) {
    aside = path + "." + stamp + "-" + std::to_string(i) + ".bad";
  }
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
  if (ec) throw EORVAFileBadFormatException(path);
  TORVASysModelManager::InstallSysModels(shippedFolder);
  Instance();
  return base::Format(kMsgUserInfoReplaced, {reason, aside});
}

}  // namespace orva
