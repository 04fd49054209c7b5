/*
 * Opens a takeoff container through a file manager, loads its model from the work folder, and on
 * save writes the model back, lists the member files and packs them. The model and the file
 * manager are the shared state: Open fills whichever of the two is still missing, SaveAs needs the
 * file manager, and Close drops both.
 */
#include "framework/framework_project.h"

#include <filesystem>

#include "base/file_utils.h"
#include "base/format.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/table.h"
#include "framework/base_project.h"
#include "framework/project_file_mgr.h"
#include "framework/project_file_service.h"
#include "framework/sys_model_manager.h"
#include "platform/engine_loader.h"

namespace orva {

namespace {

constexpr char kQtyFile[] = "ProjData.Qty";
// Members a takeoff project keeps beside its model.
constexpr const char* kStandardMembers[] = {
    "ProjData.Qty",          "PCWIntf.ZEB", "EDOIncrementLog.txt", "WorksIncrementLog.txt",
    "FloorIncrementLog.txt", "ProjV.Log",   "NotCalculatedLog.txt"};
constexpr int kQtyPartCount = 8;

}  // namespace

TORVAProject::TORVAProject() = default;

// During destruction the virtual CloseModels resolves to this class's version, so a derived
// override runs only if the derived class closes earlier. Exceptions stop here because one leaving
// a destructor ends the program.
TORVAProject::~TORVAProject() {
  try {
    Close();
  } catch (...) {
  }
}

void TORVAProject::Open(const std::string& fileName, bool isNew, bool /*unpack*/,
                        std::shared_ptr<IORVAProjectFileService> packer,
                        const std::string& templateFile) {
  FClosed = false;
  FIsNew = isNew;
  // This runs outside the try block, so a failure to open the container reaches the caller instead
  // of OnLoadError.
  if (!FFileMgr) {
    FFileMgr = std::make_unique<TORVAProjectFileMgr>(fileName, true, true, "", std::move(packer));
    FFileMgr->Open();
  }
  const std::string path = FFileMgr->FindMemberFile(kProjDataFile).value_or("");
  try {
    if (!templateFile.empty()) {
      const std::string target = path.empty() ? FFileMgr->WorkFolder() + kProjDataFile : path;
      std::error_code ec;
      // A target that does not exist yet is no error here. If the copy then fails, the old model
      // file is already gone and the load below is skipped.
      std::filesystem::remove(target, ec);
      if (!base::CopyFile(templateFile, target, true)) {
        throw EORVAFileNotExistException(templateFile);
      }
      FFileMgr->AddFile(target, false);
    }
    if (!FModel) {
      auto engine = zeb::ZEBEngineUtils::GetEngine("");
      FModel = engine->CreateModel(true);
      PrepareModelLoad(*FModel);
      // The member is looked up again because a template may just have been listed; the earlier
      // path is only the fallback.
      engine->GetLoader()->Load(FFileMgr->FindMemberFile(kProjDataFile).value_or(path), *FModel);
    }
    FModel->SetState(zeb::TZEBState::Ready);
  } catch (...) {
    OnLoadError(std::current_exception());
  }
  // Drops whatever command the load left pending, even when OnLoadError took a failure.
  if (FModel) FModel->TakePendingCommand();
}

std::string TORVAProject::GetFileName() const {
  return FFileMgr ? FFileMgr->FileName() : "";
}

std::string TORVAProject::GetDescription() const {
  if (!FModel) return {};
  auto table = FModel->FindTable("Business", "ProjInfo");
  auto properties = std::dynamic_pointer_cast<zeb::IZEBPropTable>(table);
  // The cast of a missing table is null too, so the first test also keeps table from being used
  // when it is null.
  if (!properties || !table->HasField("Description")) return {};
  return properties->ReadText("Description");
}

std::vector<std::string> TORVAProject::QtyPartFileNames(const std::string& fileName,
                                                        bool withoutFolder) {
  const std::string folder = withoutFolder ? "" : base::ExtractFilePath(fileName);
  std::vector<std::string> names;
  for (int i = 0; i < kQtyPartCount; ++i) {
    // The width 2 pads with a blank: "ProjData.Qty" gives "ProjData_ 0.Qty" to "ProjData_ 7.Qty".
    names.push_back(base::Format("%s%s_%2d%s", {folder, base::ExtractFileNameOnly(fileName), i,
                                                base::ExtractFileExt(fileName)}));
  }
  return names;
}

void TORVAProject::SaveAs(const std::string& fileName) {
  if (!FFileMgr) throw EORVAFileNotOpenException();
  ORVAProjectFileMgr::BackupBeforeSave(*FFileMgr, fileName, FModel);
  const std::string folder = FFileMgr->WorkFolder();
  if (FModel) {
    const std::string path = folder + kProjDataFile;
    FModel->Engine()->GetSaver()->Save(path, *FModel);
    FFileMgr->AddFile(path, false);
    TORVASysModelManager::Instance().SaveSysModel(kSysInfoFile);
  }
  const std::string log = GetLogFileName();
  if (!log.empty() && base::FileExists(log)) FFileMgr->AddFile(log, false);
  // Runs after the model file is written and before packing, so files listed by the hook still get
  // into the container.
  BeforeSave();
  for (const auto& name : QtyPartFileNames(kQtyFile, true)) FFileMgr->AddFile(folder + name, false);
  for (const char* name : kStandardMembers) FFileMgr->AddFile(folder + name, false);
  FFileMgr->SaveAs(fileName);
  // Reached only when every step above succeeded; an exception leaves both flags as they were.
  FModified = false;
  FIsNew = false;
}

void TORVAProject::Close() {
  if (FClosed) return;
  // Set before the teardown, so a nested or repeated Close does nothing.
  FClosed = true;
  CloseModels();
}

void TORVAProject::CloseModels() {
  FModel.reset();
  FFileMgr.reset();
}

}  // namespace orva
