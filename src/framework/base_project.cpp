#include "framework/base_project.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/table.h"
#include "framework/app_exceptions.h"
#include "framework/app_file_utils.h"
#include "framework/progress_bar.h"
#include "framework/project_file.h"
#include "platform/command_log.h"
#include "platform/engine_loader.h"

namespace orva {

namespace {

// What identifies a model file's content: its size and a 64-bit FNV-1a of its bytes (a
// hash that is the same in every build, since the stamp outlives the program's run).
std::string ModelFingerprint(const std::string& path) {
  const std::string bytes = base::ReadFileBytes(path);
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  char text[40];
  std::snprintf(text, sizeof text, "%zu %016llx", bytes.size(),
                static_cast<unsigned long long>(hash));
  return text;
}

// Whether the model file at modelPath already holds the log: the stamp beside the log
// names another file.
bool LogIsFolded(const std::string& stampPath, const std::string& modelPath) {
  if (!base::FileExists(stampPath)) return false;
  return base::Trim(base::ReadFileBytes(stampPath)) != ModelFingerprint(modelPath);
}

constexpr char kMsgLinkLoop[] = "[%s]是循环的符号链接，找不到工程文件";
constexpr char kMsgIsFolder[] = "[%s]是文件夹，不是工程文件";
constexpr char kMsgNotRegular[] = "[%s]不是普通文件，不是工程文件";

// Refuses a name that is no regular file, saying what it is instead; a missing file would
// otherwise open as an empty container.
void CheckContainerFile(const std::string& fileName) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) {
    if (errno == ELOOP) throw EORVAAppException(base::Format(kMsgLinkLoop, {fileName}));
    throw EORVAFileNotExistException(fileName);
  }
  if (S_ISDIR(st.st_mode)) throw EORVAAppException(base::Format(kMsgIsFolder, {fileName}));
  if (!S_ISREG(st.st_mode)) throw EORVAAppException(base::Format(kMsgNotRegular, {fileName}));
}

}  // namespace

TORVABaseProject::TORVABaseProject() = default;

TORVABaseProject::~TORVABaseProject() {
  try {
    Close();
  } catch (...) {
  }
}

void TORVABaseProject::Step() const {
  if (FProgress) FProgress->Step();
}

void TORVABaseProject::Open(const std::string& fileName,
                            std::shared_ptr<IORVAProgressBarIntf> progress, bool fresh,
                            bool noUpgrade) {
  FClosed = false;
  FKeepNotepad = false;
  FProgress = std::move(progress);
  try {
    CheckContainerFile(fileName);
    FIsNew = ORVAFileUtils::IsNewProjectName(fileName) && ORVAProjectFile::WasMadeNew(fileName);
    FContainer = std::make_unique<TORVAProjectFile>(fileName, true, true, "");
    FContainer->SetMemberKinds(MemberKinds());
    FContainer->Open(fresh);
    Step();
    Step();
    const auto member = FContainer->FindMemberFile(kProjDataFile);
    if (!member) throw EORVAAppException(base::Format(kMsgMemberMissing, {kProjDataFile}));
    auto engine = zeb::ZEBEngineUtils::GetEngine("");
    FModel = engine->CreateModel(true);
    engine->GetLoader()->Load(*member, *FModel);
    FModel->SetState(zeb::TZEBState::Ready);
    // Loading is never a user's change.
    FModel->TakePendingCommand();
    Step();
    RegisterFunctions();
    if (!noUpgrade) Upgrade();
    const std::string logPath = GetWorkDir() + kProjDataLogFile;
    if (!fresh && LogIsFolded(GetWorkDir() + kProjDataStampFile, *member)) {
      // The interrupted run folded its log into the model file and stopped before it could
      // empty the log: the loaded model already holds every logged change.
      std::error_code error;
      std::filesystem::remove(logPath, error);
      if (error) throw EORVAAppException(kMsgDeleteTempFile);
      FModified = true;
    }
    FCommandLog = CreateCommandLog(logPath);
    if (fresh) {
      FCommandLog->Clear();
    } else {
      FCommandLog->Replay();
    }
    WriteLogStamp(*member);
    Step();
    FUndoBeginEvents = std::make_shared<TORVAUndoRedoBeginEventList>();
    FUndoEndEvents = std::make_shared<TORVAUndoRedoEndEventList>();
  } catch (...) {
    try {
      Close();
    } catch (...) {
    }
    throw;
  }
}

void TORVABaseProject::OpenModel(std::shared_ptr<zeb::IZEBModel> model) {
  FClosed = false;
  FModel = std::move(model);
  RegisterFunctions();
  FTag = false;
}

std::shared_ptr<zeb::TZEBCustomCommandLog> TORVABaseProject::CreateCommandLog(
    const std::string& path) {
  return std::make_shared<zeb::TZEBFileCommandLog>(path, FModel);
}

bool TORVABaseProject::IsNew() const {
  return FIsNew && ORVAFileUtils::IsNewProjectName(GetFileName());
}

std::string TORVABaseProject::GetFileName() const {
  return FContainer ? FContainer->FileName() : std::string();
}

std::string TORVABaseProject::GetWorkDir() const {
  return FContainer ? FContainer->WorkFolder() : std::string();
}

bool TORVABaseProject::IsModified() const {
  return (FCommandLog && FCommandLog->GetModified()) || FModified;
}

std::string TORVABaseProject::GetDescription() const {
  if (!FModel) return {};
  auto table = FModel->FindTable("Business", "ProjInfo");
  auto properties = std::dynamic_pointer_cast<zeb::IZEBPropTable>(table);
  if (!properties || !table->HasField("Description")) return {};
  return properties->ReadText("Description");
}

std::shared_ptr<zeb::IZEBCommandLog> TORVABaseProject::GetCommandLog() const {
  return FCommandLog;
}

void TORVABaseProject::WriteLogStamp(const std::string& path) {
  base::AtomicWriteFile(GetWorkDir() + kProjDataStampFile, ModelFingerprint(path) + "\n");
  FStampPending = false;
}

void TORVABaseProject::CheckpointModel() {
  const std::string path = GetWorkDir() + kProjDataFile;
  // The model file first: until the log is empty and the stamp names the new file, a
  // reopened run finds the new file differing from the stamp and drops the log.
  FModel->Engine()->GetSaver()->Save(path, *FModel);
  FContainer->AddFile(path);
  if (!FCommandLog) return;
  FStampPending = true;
  FCommandLog->Clear();
  WriteLogStamp(path);
}

void TORVABaseProject::SaveAs(const std::string& fileName) {
  if (!FContainer) throw EORVAFileNotOpenException();
  try {
    if (FModel) CheckpointModel();
    Step();
    BeforeSave();
    FContainer->RemoveMember(kProjDataLogFile);
    FContainer->RemoveMember(kProjDataStampFile);
    AttachNotepadFiles();
    if (!FKeepNotepad) FContainer->RemoveNotepadMembers();
    const std::string previous = FContainer->FileName();
    FContainer->SaveAs(fileName);
    // Saved under a name of the user's choice, the project is no longer new.
    if (previous != fileName) FIsNew = false;
  } catch (...) {
    // The log may already be folded into the work folder: the container lacks changes.
    if (FModel) FModified = true;
    throw;
  }
  FModified = false;
}

void TORVABaseProject::MarkModified(bool flag) {
  if (FCommandLog && !FCommandLog->IsEmpty()) {
    FModified = true;
    CheckpointModel();
  }
  if (flag) FModified = true;
}

void TORVABaseProject::Close() {
  if (FClosed) return;
  FClosed = true;
  Release();
}

void TORVABaseProject::Release() {
  FUndoBeginEvents.reset();
  FUndoEndEvents.reset();
  FCommandLog.reset();
  FModel.reset();
  FContainer.reset();
}

void TORVABaseProject::LogCommand(const std::string& undoCaption, const std::string& redoCaption) {
  // Commands logged against a stamp that still names the old model file would be dropped
  // after a crash.
  if (FStampPending && FContainer) WriteLogStamp(GetWorkDir() + kProjDataFile);
  zeb::ZEBCommandLog::LogModelCommand(FModel, FCommandLog, undoCaption, redoCaption);
}

void TORVABaseProject::AttachNotepadFiles() {
  if (!FContainer) return;
  FModified = true;
  FContainer->RemoveNotepadMembers();
  const std::string folder = GetWorkDir();
  if (base::FileExists(folder + kNotepadTxt)) {
    FContainer->AddFile(folder + kNotepadTxt);
    FContainer->AddFile(folder + kNotepadDoc);
    FContainer->AddFile(folder + kNotepadXls);
  }
}

}  // namespace orva
