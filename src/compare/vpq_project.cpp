#include "compare/vpq_project.h"

#include "compare/cell_text_strategy.h"
#include "compare/compare_conditions.h"
#include "compare/compare_data_pool.h"
#include "compare/edo_adapter.h"
#include "compare/ent_type_compare_dict.h"
#include "compare/ext_command_log.h"
#include "compare/parallel_floors.h"
#include "compare/report_data_pool.h"
#include "compare/report_rules.h"
#include "compare/side_messages.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/math_utils.h"
#include "base/str_utils.h"
#include "base/task_pool.h"
#include "base/thread_dialogs.h"
#include "engine/engine.h"
#include "engine/guards.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/app_exceptions.h"
#include "framework/app_info.h"
#include "framework/progress_bar.h"
#include "framework/project_file.h"
#include "framework/project_file_mgr.h"
#include "framework/sys_model_manager.h"
#include "model/core/cad_container_intf.h"
#include "model/core/edo_dao.h"
#include "model/elements/model_wiring.h"
#include "platform/engine_loader.h"
#include "platform/heap_policy.h"
#include "projects/calc_rule_db_info.h"
#include "projects/project_state.h"
#include "projects/qty_presence.h"
#include "projects/qty_store.h"
#include "projects/takeoff_project.h"
#include "ui/grids/record_grid_setting.h"

namespace vpq {

namespace {

constexpr double kSameFileTime = 1e-5;  // days
// Model files at least this large (both sides' together) have their backups checked on two
// threads.
constexpr std::size_t kBackupThreadBytes = std::size_t{1} << 20;

// Takeoff containers below this size (both sides) hold a few thousand elements at most: their
// open grows the heaps by about a large step or less, and the huge-page watch's thread and the
// 2 MB pages each heap is then faulted in by cost a comparison of a few hundred elements more
// than they save it.
constexpr std::uintmax_t kLargeStepsSideFile = std::uintmax_t{1} << 20;

bool SidesGrowInLargeSteps(const std::string& pathA, const std::string& pathB) {
  for (const std::string* path : {&pathA, &pathB}) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(*path, ec);
    if (!ec && size >= kLargeStepsSideFile) return true;
  }
  return false;
}

TVPQProject::TSelectFiles& SelectFilesHook() {
  static TVPQProject::TSelectFiles hook;
  return hook;
}

TVPQProject::TNotify& NotifyHook() {
  static TVPQProject::TNotify hook;
  return hook;
}

std::shared_ptr<zeb::IZEBRecord> ProjectFirstRow(const zeb::IZEBModel& model, const char* table) {
  auto found = model.FindTable("Business", table);
  return found && found->Count() > 0 ? found->Item(0) : nullptr;
}

std::string ProjectRowText(const std::shared_ptr<zeb::IZEBRecord>& row, const char* field) {
  return row && row->HasField(field) && !row->IsNull(field) ? row->GetAsString(field)
                                                            : std::string();
}

// Any single IPv4 address of the machine other than loopback; loopback when none.
std::string LocalAddress() {
  std::string answer = "127.0.0.1";
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return answer;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
    if (!::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) continue;
    if (std::string(text).rfind("127.", 0) == 0) continue;
    answer = text;
    break;
  }
  ::freeifaddrs(list);
  return answer;
}

// A model file loaded into a new model, ready for use.
std::shared_ptr<zeb::IZEBModel> LoadModelFile(const std::string& path) {
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  auto model = engine->CreateModel(true);
  engine->GetLoader()->Load(path, *model);
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

// A side's model loaded from path. Elements that share an id are kept, and the model left in
// its load state, for the side's open to find and report them; any other refusal raises.
std::shared_ptr<zeb::IZEBModel> LoadSideModelFile(const std::string& path) {
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  auto model = engine->CreateModel(true);
  mxt::MXT2008Project::KeepRepeatedElementIDs(*model);
  engine->GetLoader()->Load(path, *model);
  try {
    model->SetState(zeb::TZEBState::Ready);
  } catch (const std::exception& e) {
    if (!mxt::MXT2008Project::IsRepeatedElementIDError(e.what())) throw;
  }
  return model;
}

// The file of the member ProjData.ZEB of a working copy; "找不到[ProjData.ZEB]文件" when absent.
template <class TWorkingCopy>
std::string ProjDataFileOf(const TWorkingCopy& copy) {
  auto member = copy.FindMemberFile(orva::kProjDataFile);
  if (!member)
    throw orva::EORVAAppException(base::Format(orva::kMsgMemberMissing, {orva::kProjDataFile}));
  return *member;
}

// The same member, loaded.
template <class TWorkingCopy>
std::shared_ptr<zeb::IZEBModel> LoadProjData(const TWorkingCopy& copy) {
  return LoadModelFile(ProjDataFileOf(copy));
}

// Tells the user what is damaged in a takeoff file that did not open, and what to do (the
// takeoff open's own diagnosis). When the user let a broken reference be repaired, the answer
// names the repaired model file, which lives in the diagnosis's scratch folder as long as the
// answer is held; else the name is empty.
struct TDiagnosis {
  std::shared_ptr<void> WorkingCopy;
  std::string RepairedModelFile;
};
TDiagnosis Diagnose(const std::string& path) {
  TDiagnosis answer;
  const auto& detect = mxt::MXT2008Project::Hooks().DetectBeforeOpen;
  if (!detect) return answer;
  bool repaired = false;
  try {
    const int state = detect(path, repaired, answer.RepairedModelFile, answer.WorkingCopy);
    if (state != 9 || !repaired) answer.RepairedModelFile.clear();
  } catch (const std::exception&) {
    // The diagnosis is a courtesy: the refusal says what failed.
    answer.RepairedModelFile.clear();
  }
  return answer;
}

// A side's container refusal that names the file alone ("[<path>]...") names the side too.
std::exception_ptr WithSide(std::exception_ptr failure, const std::string& path,
                            const std::string& side) {
  try {
    std::rethrow_exception(failure);
  } catch (const orva::EORVAReportedException&) {
    return failure;
  } catch (const base::Exception& e) {
    const std::string text = e.what(), named = "[" + path + "]";
    if (text.rfind(named, 0) != 0) return failure;
    return std::make_exception_ptr(base::Exception(side + text.substr(named.size())));
  } catch (...) {
    return failure;
  }
}

// Opens a takeoff container read-only; one that does not read is diagnosed for the user first,
// as the takeoff open does, and refused with its message.
std::unique_ptr<orva::TORVAProjectFileMgr> OpenContainer(const std::string& path,
                                                         const std::string& side) {
  try {
    auto fileMgr = std::make_unique<orva::TORVAProjectFileMgr>(path, true, true, "", nullptr);
    // A side is only read: its quantity files need not be written out.
    fileMgr->SetQtyStoresInMemory(true);
    fileMgr->Open();
    return fileMgr;
  } catch (...) {
    const std::exception_ptr failure = WithSide(std::current_exception(), path, side);
    Diagnose(path);
    std::rethrow_exception(failure);
  }
}

// A side's model that did not load: refused naming the side and the file the user picked, the
// member and the cause, which names no folder of the working copy (the user never saw it).
[[noreturn]] void RaiseModelFailure(const std::string& side, const TVPQSource& source,
                                    std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const orva::EORVAReportedException&) {
    throw;
  } catch (const base::Exception& e) {
    std::string cause = e.what();
    if (source.FileMgr && !source.FileMgr->WorkFolder().empty())
      cause = base::StringReplace(
          cause, base::IncludeTrailingPathDelimiter(source.FileMgr->WorkFolder()), "", true, false);
    throw base::Exception(
        base::Format(kMsgSideModelUnreadable, {side, orva::kProjDataFile, base::Trim(cause)}));
  }
}

// After a container's model failed to load (`failure`): the model the user let the diagnosis
// repair goes on as repaired (the working copy takes it, the file stays as it was); else the
// failure is raised as RaiseModelFailure raises it.
void LoadRepairedModel(const std::string& path, const std::string& side, TVPQSource& source,
                       std::exception_ptr failure) {
  const TDiagnosis diagnosis = Diagnose(path);
  if (diagnosis.RepairedModelFile.empty()) RaiseModelFailure(side, source, failure);
  const std::string member = ProjDataFileOf(*source.FileMgr);
  std::filesystem::copy_file(diagnosis.RepairedModelFile, member,
                             std::filesystem::copy_options::overwrite_existing);
  source.Model = LoadSideModelFile(member);
}

// A container opened (above) whose model is loaded; a model that does not read is diagnosed
// and repaired or refused (above).
TVPQSource OpenSource(const std::string& path, const std::string& side) {
  TVPQSource source;
  source.FileMgr = OpenContainer(path, side);
  try {
    source.Model = LoadSideModelFile(ProjDataFileOf(*source.FileMgr));
  } catch (...) {
    LoadRepairedModel(path, side, source, std::current_exception());
  }
  return source;
}

// A side's model loaded from its member file `file` (or the member's failure `failed`), repaired or
// refused as OpenSource does.
void LoadModelOf(const std::string& path, const std::string& side, TVPQSource& source,
                 const std::string& file, std::exception_ptr failed) {
  if (!failed) {
    try {
      source.Model = LoadSideModelFile(file);
      return;
    } catch (...) {
      failed = std::current_exception();
    }
  }
  LoadRepairedModel(path, side, source, failed);
}

// Both sides opened as OpenSource opens them, A then B, with the same answer, the same
// diagnoses in the same order and the same failure; the two containers unpack and the two
// model files (most of the time) load side by side. Diagnoses and repairs stay on the
// calling thread (they use the process's hooks).
void OpenSources(const std::string& pathA, const std::string& pathB, TVPQSource& a, TVPQSource& b) {
  const std::string sideA = base::Format(kSideAFile, {pathA});
  const std::string sideB = base::Format(kSideBFile, {pathB});
  if (RunThreadCount() <= 1) {
    a = OpenSource(pathA, sideA);
    b = OpenSource(pathB, sideB);
    return;
  }
  // B's container unpacks on a thread of its own beside A's; what it found is acted on only
  // once A's container is done, as when they unpacked one after the other.
  std::unique_ptr<orva::TORVAProjectFileMgr> containerB;
  std::exception_ptr refusedB;
  std::thread unpackB([&] {
    base::ReserveThreadHeap();
    try {
      auto fileMgr = std::make_unique<orva::TORVAProjectFileMgr>(pathB, true, true, "", nullptr);
      fileMgr->SetQtyStoresInMemory(true);
      fileMgr->Open();
      containerB = std::move(fileMgr);
    } catch (...) {
      refusedB = std::current_exception();
    }
  });
  try {
    a.FileMgr = OpenContainer(pathA, sideA);
  } catch (...) {
    unpackB.join();
    throw;
  }
  unpackB.join();
  std::string fileA;
  std::exception_ptr failedA;
  try {
    fileA = ProjDataFileOf(*a.FileMgr);
  } catch (...) {
    failedA = std::current_exception();
  }
  // B's container is diagnosed and refused only after A's model loaded (or was repaired).
  try {
    if (refusedB) std::rethrow_exception(refusedB);
    b.FileMgr = std::move(containerB);
  } catch (...) {
    const std::exception_ptr refused = WithSide(std::current_exception(), pathB, sideB);
    LoadModelOf(pathA, sideA, a, fileA, failedA);
    Diagnose(pathB);
    std::rethrow_exception(refused);
  }
  std::string fileB;
  std::exception_ptr failedB;
  try {
    fileB = ProjDataFileOf(*b.FileMgr);
  } catch (...) {
    failedB = std::current_exception();
  }
  // Each task keeps its own failure: a failed model goes through its diagnosis in side order.
  ForEachTask(2, [&](std::size_t i) {
    TVPQSource& side = i == 0 ? a : b;
    std::exception_ptr& failed = i == 0 ? failedA : failedB;
    if (failed) return;
    try {
      side.Model = LoadSideModelFile(i == 0 ? fileA : fileB);
    } catch (...) {
      failed = std::current_exception();
    }
  });
  if (failedA) LoadRepairedModel(pathA, sideA, a, failedA);
  if (failedB) LoadRepairedModel(pathB, sideB, b, failedB);
}

// The calls a side opening on a worker thread makes to the user's thread (boxes, progress),
// run there in the order made once that thread serves them. A call made after the owner
// abandoned the side raises instead of showing anything.
class TSideRelay {
 public:
  class EAbandoned : public base::Exception {
   public:
    EAbandoned() : base::Exception("打开已取消") {}
  };

  // From the worker: runs task on the owner's thread and answers when it ran (its failure
  // raised here).
  void Call(const std::function<void()>& task) {
    std::exception_ptr failure;
    bool done = false;
    {
      std::unique_lock lock(FLock);
      if (FAbandoned) throw EAbandoned();
      FTasks.push_back([&] {
        try {
          task();
        } catch (...) {
          failure = std::current_exception();
        }
      });
      FWake.notify_all();
      const std::size_t ticket = FQueued += 1;
      FDone.wait(lock, [&] { return FAbandoned || FRan >= ticket; });
      done = FRan >= ticket;
    }
    if (!done) throw EAbandoned();
    if (failure) std::rethrow_exception(failure);
  }
  // From the worker: runs task on the owner's thread without waiting.
  void Post(std::function<void()> task) {
    std::lock_guard lock(FLock);
    if (FAbandoned) return;
    FTasks.push_back(std::move(task));
    FQueued += 1;
    FWake.notify_all();
  }
  // From the worker when it is done.
  void Finish() {
    std::lock_guard lock(FLock);
    FFinished = true;
    FWake.notify_all();
  }
  // The owner runs the calls as they come until the worker is done.
  void Serve() {
    std::unique_lock lock(FLock);
    for (;;) {
      FWake.wait(lock, [&] { return FFinished || !FTasks.empty(); });
      if (FTasks.empty()) return;
      auto task = std::move(FTasks.front());
      FTasks.pop_front();
      lock.unlock();
      try {
        task();
      } catch (...) {
        // Only what the worker does not wait for fails here (a progress step): the open goes on
        // as it would without the progress bar.
      }
      lock.lock();
      FRan += 1;
      FDone.notify_all();
    }
  }
  // The owner will run none of them: waiting calls and later ones raise.
  void Abandon() {
    std::lock_guard lock(FLock);
    FAbandoned = true;
    FTasks.clear();
    FDone.notify_all();
  }

 private:
  std::mutex FLock;
  std::condition_variable FWake;
  std::condition_variable FDone;
  std::deque<std::function<void()>> FTasks;
  std::size_t FQueued = 0;
  std::size_t FRan = 0;
  bool FFinished = false;
  bool FAbandoned = false;
};

// The boxes of a side opening on a worker thread, shown on the owner's thread.
class TRelayedDialogs : public base::IDialogService {
 public:
  explicit TRelayedDialogs(TSideRelay& relay) : FRelay(relay) {}
  void ShowPrompt(const std::string& text) override {
    FRelay.Call([&] { base::ShowPrompt(text); });
  }
  void ShowError(const std::string& text) override {
    FRelay.Call([&] { base::ShowError(text); });
  }
  int ConfirmDlg(const std::string& text, int flags, int buttons) override {
    int answer = base::kMrNone;
    FRelay.Call([&] { answer = base::ConfirmDlg(text, flags, buttons); });
    return answer;
  }
  int MessageBox(const std::string& text, const std::string& caption, int flags) override {
    int answer = base::kMrNone;
    FRelay.Call([&] { answer = base::MessageBox(text, caption, flags); });
    return answer;
  }
  void ShowReport(const std::string& text, const std::string& report) override {
    FRelay.Call([&] { base::ShowReport(text, report); });
  }

 private:
  TSideRelay& FRelay;
};

// The progress bar of the owner's thread as a side opening on a worker thread moves it.
class TRelayedProgress : public orva::IORVAProgressBarIntf {
 public:
  TRelayedProgress(TSideRelay& relay, orva::IORVAProgressBarIntf* target)
      : FRelay(relay), FTarget(target), FRunning(target && target->IsRunning()) {}
  bool IsRunning() const override { return FRunning; }
  void Start(int max) override {
    FRunning = true;
    FRelay.Post([this, max] { FTarget->Start(max); });
  }
  void End() override {
    FRunning = false;
    FRelay.Post([this] { FTarget->End(); });
  }
  void SetPosition(int position) override {
    FRelay.Post([this, position] { FTarget->SetPosition(position); });
  }
  void Step() override {
    FRelay.Post([this] { FTarget->Step(); });
  }
  void ShowText(const std::string& text) override {
    FRelay.Post([this, text] { FTarget->ShowText(text); });
  }

 private:
  TSideRelay& FRelay;
  orva::IORVAProgressBarIntf* FTarget;
  bool FRunning;
};

std::string ResultsMessage(bool hasA, bool hasB) {
  if (!hasA && !hasB) return kMsgNoResultsBoth;
  if (!hasA) return kMsgNoResultsA;
  if (!hasB) return kMsgNoResultsB;
  return {};
}

// A side whose members lack the quantity files of the build it names would compare as empty.
std::string QtyFilesMessage(const char* side, const std::string& path, const TVPQSource& source) {
  const std::string problem = mxt::QtyFilesProblem(
      *source.FileMgr, mxt::MXT2008Project::ReadVersionInfo(*source.Model).SoftwareVersion);
  return problem.empty() ? std::string() : base::Format(kMsgQtyUnreadable, {side, path, problem});
}

// Whether the sides about to be compared have quantities that can be read: results at all, and
// the quantity files their build writes. A side given as nil is one already open and checked
// (a refresh that reopens only the other side).
std::string QuantitiesMessage(const std::string& pathA, const TVPQSource* a,
                              const std::string& pathB, const TVPQSource* b) {
  const bool resultsA = !a || mxt::MXT2008Project::HasCalcResults(*a->FileMgr);
  const bool resultsB = !b || mxt::MXT2008Project::HasCalcResults(*b->FileMgr);
  return base::Trim(ResultsMessage(resultsA, resultsB) + "\r\n" +
                    (a && resultsA ? QtyFilesMessage(kSideNameA, pathA, *a) : std::string()) +
                    "\r\n" +
                    (b && resultsB ? QtyFilesMessage(kSideNameB, pathB, *b) : std::string()));
}

}  // namespace

// ---- backups ----

TVPQBackupProject::TVPQBackupProject(const std::string& fileName)
    : FFile(std::make_unique<orva::TORVAProjectFile>(fileName, false, true)) {
  FFile->SetMemberKinds(orva::ORVAProjectMembers::TakeoffMembers());
  FFile->SetUnpackOnDemand(true);
  FFile->Open(true);
}

TVPQBackupProject::~TVPQBackupProject() {
  if (FQtyManager) FQtyManager->Close();
}

std::shared_ptr<zeb::IZEBModel> TVPQBackupProject::GetModel() {
  if (!FModel) FModel = LoadProjData(*FFile);
  return FModel;
}

std::shared_ptr<zeb::IZEBModel> TVPQBackupProject::GetFloorModel() {
  if (!FFloorModel) {
    std::shared_ptr<zeb::IZEBModel> model = FModel;
    if (!model) {
      auto engine = zeb::ZEBEngineUtils::GetEngine("");
      model = engine->CreateModel(false);
      engine->GetLoader()->LoadTables(ProjDataFileOf(*FFile), *model, {{"Business", "Floor"}});
      model->SetState(zeb::TZEBState::Ready);
    }
    if (!model->FindTable("Business", "Floor"))
      throw orva::EORVAAppException(base::Format(
          kMsgBackupTableMissing, {base::ExtractFileName(FFile->FileName()), "Business.Floor"}));
    FFloorModel = std::move(model);
  }
  return FFloorModel;
}

TVPQFloorRows TVPQBackupProject::GetFloorRows() {
  if (FFloorRows && !FModel && !FFloorModel) return *FFloorRows;
  TVPQFloorRows rows;
  auto table = GetFloorModel()->FindTable("Business", "Floor");
  for (int i = 0; table && i < table->Count(); ++i) {
    auto row = table->Item(i);
    rows.emplace_back(row->ID(), row->GetAsString("Code"));
  }
  return rows;
}

void TVPQBackupProject::TakeFloorsIfSame(const std::string& modelFile, TVPQFloorRows floors) {
  if (base::ReadFileBytes(ProjDataFileOf(*FFile)) == modelFile) FFloorRows = std::move(floors);
}

mxt::TMXTEDOQtyManager& TVPQBackupProject::GetQtyManager() {
  if (!FQtyManager) {
    const std::string build = mxt::MXT2008Project::ReadVersionInfo(*GetModel()).SoftwareVersion;
    auto manager = mxt::TMXTEDOQtyManagerFactory::CreateForBuild(build);
    manager->SetOwnerText(base::Format(kBackupFile, {base::ExtractFileName(FFile->FileName())}));
    for (const auto& name : manager->FileNames("ProjData.Qty", true)) FFile->FindMemberFile(name);
    manager->Open(base::IncludeTrailingPathDelimiter(FFile->WorkFolder()) + "ProjData.Qty");
    FQtyManager = std::move(manager);
  }
  return *FQtyManager;
}

// ---- the comparison project ----

struct TVPQProject::TBackupsAhead {
  // Where each backup goes, and the side's file it is copied from when Copy.
  std::string Paths[2], Sources[2];
  bool Copy = false;
  std::unique_ptr<TVPQBackupProject> Backups[2];
  // Refusals of the copies, then of the opens: the order they are raised in.
  std::exception_ptr Refused[2][2];
  // Last, so destroyed first: its running tasks end before what they fill goes.
  std::optional<base::TTaskBatch> Tasks;

  // Copies backup i (when Copy), opens it and compares it with its side's model file, keeping
  // its refusal: it touches its own backup only, nothing of the sides, the comparison's
  // model or the user's thread, so the two may be prepared side by side.
  void Prepare(std::size_t i, const TSideModelFile& side) {
    try {
      // A copy never overwrites: the work folder's files are the ones the data belong to.
      if (Copy) base::CopyFile(Sources[i], Paths[i], false);
    } catch (...) {
      Refused[0][i] = std::current_exception();
      return;
    }
    try {
      Backups[i] = std::make_unique<TVPQBackupProject>(Paths[i]);
    } catch (...) {
      Refused[1][i] = std::current_exception();
      return;
    }
    // A backup is most often the side's own file: its floors are then known from the side's
    // open, and the first run's report floors need not parse it again. A backup whose model
    // file cannot be read is left to the report floors to refuse.
    if (!side.Floors) return;
    try {
      Backups[i]->TakeFloorsIfSame(side.Bytes, *side.Floors);
    } catch (const std::exception&) {
    }
  }
};

void TVPQProject::SetSelectFilesHook(TSelectFiles hook) {
  SelectFilesHook() = std::move(hook);
}

TVPQProject::TVPQProject() = default;

TVPQProject::~TVPQProject() {
  try {
    Close();
  } catch (...) {
  }
}

std::string TVPQProject::PathA() const {
  return ProjectRowText(ProjectFirstRow(*GetModel(), "ProjInfo"), "ProjectAPath");
}

std::string TVPQProject::PathB() const {
  return ProjectRowText(ProjectFirstRow(*GetModel(), "ProjInfo"), "ProjectBPath");
}

void TVPQProject::Open(const std::string& fileName,
                       std::shared_ptr<orva::IORVAProgressBarIntf> progress, bool fresh,
                       bool noUpgrade) {
  // What a closed comparison gives back goes before this one allocates.
  base::AwaitFreedHeapRelease();
  // Both sides unpack, load and build their elements side by side, each on a heap of its own:
  // in large steps once the sides' paths tell that they are large.
  std::optional<base::TLargeHeapSteps> steps;
  try {
    const std::string ext = base::ExtractFileExt(fileName);
    if (!base::SameText(ext, ".KVT") && !base::SameText(ext, ".tmp"))
      throw base::Exception(kMsgNotKVT);
    TORVABaseProject::Open(fileName, progress, fresh, noUpgrade);
    // The paths of both sides live in ProjInfo's row: without it there is nothing to open.
    auto projInfo = GetModel()->FindTable("Business", "ProjInfo");
    if (!projInfo) throw base::Exception(base::Format(kMsgTableMissing, {"ProjInfo"}));
    if (projInfo->Count() == 0) throw base::Exception(base::Format(kMsgTableEmpty, {"ProjInfo"}));
    // A takeoff project given the comparison's extension has a project row of its own, with
    // no side paths: it is no comparison, rather than one whose sides are missing.
    if (!projInfo->HasField("ProjectAPath") || !projInfo->HasField("ProjectBPath"))
      throw base::Exception(base::Format(kMsgNotComparison, {fileName}));
    std::string pathA = PathA(), pathB = PathB();
    FProgress = std::move(progress);

    if (!base::FileExists(pathA) || !base::FileExists(pathB)) {
      const std::string folder = base::ExtractFilePath(fileName);
      auto suggest = [&](const std::string& stored) {
        if (base::FileExists(stored)) return stored;
        const std::string beside = folder + base::ExtractFileName(stored);
        return base::FileExists(beside) ? beside : std::string();
      };
      std::string chosenA = suggest(pathA), chosenB = suggest(pathB);
      if (SelectFilesHook() && SelectFilesHook()(folder, *GetModel(), fileName, chosenA, chosenB)) {
        pathA = chosenA;
        pathB = chosenB;
        SetModified(true);
      }
    }

    if (SidesGrowInLargeSteps(pathA, pathB)) steps.emplace();
    ReadAllowedVersion();
    FVersionController = TVPQVersionControllerFactory::CreateController(true);
    TVPQSource a, b;
    CheckSources(pathA, pathB, a, b);
    // What the backups need of the sides' model files, before the sides' opens (which may
    // upgrade their models) take the sources.
    const TSideModelFile sideFiles[2] = {SideModelFileOf(a), SideModelFileOf(b)};
    auto info = ProjectFirstRow(*GetModel(), "ProjInfo");
    info->SetAsString("ProjectAPath", pathA);
    info->SetAsString("ProjectBPath", pathB);
    GetModel()->TakePendingCommand();

    // Declared after sideFiles, which its tasks read: a failed open waits for them here.
    TBackupsAhead backups;
    FCompareQty = std::make_unique<TVPQCompareQtyManager>();
    try {
      FCompareQty->Open(GetWorkDir() + kCompareQtyFile);
    } catch (const std::exception& e) {
      // The store's own refusal ("页不存在") does not say which file it was.
      throw base::Exception(base::Format(kMsgCompareQtyDamaged, {kCompareQtyFile, e.what()}));
    }

    StartBackups(sideFiles, backups);
    OpenBothSides(pathA, std::move(a), pathB, std::move(b), StoredBasePointsMeet());

    const std::int32_t bidMode = GetBidMode(*FProjectA->GetModel(), *FProjectB->GetModel());
    FBidMode = bidMode;
    const auto rules = mxt::TMXTCalcRuleDBInfoService::Instance();
    FRuleDBs[0] = GetCalcRuleDB(TVPQRuleKind::Bill, *FProjectA->GetModel(), *rules, true, bidMode);
    FRuleDBs[1] = GetCalcRuleDB(TVPQRuleKind::Bill, *FProjectB->GetModel(), *rules, false, bidMode);
    FRuleDBs[2] = GetCalcRuleDB(TVPQRuleKind::Norm, *FProjectA->GetModel(), *rules, true, bidMode);
    FRuleDBs[3] = GetCalcRuleDB(TVPQRuleKind::Norm, *FProjectB->GetModel(), *rules, false, bidMode);

    OpenBackups(sideFiles, backups);
    ReadStoredTimes();
    LoadFloors();
    FComparePool =
        std::make_unique<TVPQCompareDataPool>(GetModel(), FCompareQty.get(), this, FBidMode);
    {
      // The stored results are rolled up again as the run does it: on threads only when the
      // sides are large enough to pay for them.
      const TRunWorkScope threads(DrawnElementCount());
      FComparePool->Load();
    }
    // The property-sheet layouts come from the audit side's schema, made when first shown; a
    // comparison without condition rows gets one per row of each type's editable layout,
    // which needs the rows alone.
    FGridSettings.clear();
    FReadOnlyGridSettings.clear();
    FGridSettingsPending = true;
    auto sysModel = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
    std::optional<std::map<std::string, std::vector<grids::TRGFRow>>> layoutRows;
    const TVPQGridRows layouts = [this, &layoutRows](const std::string& code) {
      if (!layoutRows)
        layoutRows = FProjectA && FProjectA->GetModel()
                         ? grids::BuildRGFRows(*FProjectA->GetModel())
                         : std::map<std::string, std::vector<grids::TRGFRow>>{};
      std::vector<TVPQGridRow> rows;
      const auto it = layoutRows->find(code);
      if (it == layoutRows->end()) return rows;
      rows.push_back({});  // the heading, which the conditions skip
      for (const grids::TRGFRow& row : it->second) rows.push_back({row.Caption, row.FieldName});
      return rows;
    };
    if (FillCompareConditions(*GetModel(), *sysModel, layouts)) MarkModified(true);
    FConditions = std::make_shared<TORVAPQCompareConditions>(GetModel());
    ReadProjSetting();
    SetProjectState(FProjectA->GetModel()->DatabaseByName("Business"));
    mxt::MXT2008Project::ImmediateDrawing() = false;
    mxt::MXT2008Project::UseGroupedFloorRendering() = false;
    FAttachFolder = base::ExtractFilePath(fileName) + base::ExtractFileNameOnly(fileName);
    // A folder (or a link) of that name that is already there is not the program's to
    // remove. (A new comparison's name is reserved by an empty file of the program's.)
    FAttachFolderFound =
        base::DirectoryExists(FAttachFolder) ||
        std::filesystem::is_symlink(std::filesystem::symlink_status(FAttachFolder));
    WriteUsageRecord();
    // In a comparison this large the open's elements live on in huge pages beside the blocks
    // it freed: giving those back split the pages, and the run, which reads the elements
    // throughout, faulted each small page in again (some 2.5 s of its CPU at 100,000
    // elements a side). Only the heaps' free tops go back; the freed blocks inside are what
    // the run allocates first.
    if (steps && DrawnElementCount() >= kLargeStepsRunElements)
      steps->EndWith(base::TStepsEnd::Tops);
    // What the open freed goes back aside, as when large steps end: the run would grow
    // beside it. No thread to be had for it: it stays kept until the next release.
    if (!steps) {
      try {
        base::ReleaseFreedHeapAside();
      } catch (const std::exception&) {
      }
    }
  } catch (const mxt::EMXTProjectOpenException& e) {
    // The side's refusal names its file; what was wrong with it follows.
    const std::string reason = base::Trim(e.Reason());
    std::string message =
        reason.empty() ? std::string(e.what()) : std::string(e.what()) + "\r\n" + reason;
    // The drawn elements that could not be built, when those refused it, go along.
    if (!e.Report().empty()) throw orva::EORVAReportedException(std::move(message), e.Report());
    throw base::Exception(std::move(message));
  } catch (const std::exception& e) {
    throw base::Exception(e.what());
  }
}

void TVPQProject::LoadFloors() {
  FFloors = std::make_unique<TVPQCompareFloorContainer>(*this);
  FFloors->Refresh();
}

void TVPQProject::ReadAllowedVersion() {
  const std::string path =
      base::IncludeTrailingPathDelimiter(orva::ORVAAppInfo::Current()->GetCommonDataPath()) +
      kTemplateFile;
  auto model = LoadModelFile(path);
  auto row = ProjectFirstRow(*model, "DBInfo");
  FAllowed = TVersionInfo{};
  FAllowed.SoftwareVersion = ProjectRowText(row, "MXTProductVersiton");
  FAllowed.LastWriteDBVersion = ProjectRowText(row, "MXTVersion");
  if (FAllowed.SoftwareVersion.empty() || FAllowed.LastWriteDBVersion.empty())
    throw orva::EORVAAppException(kMsgNoAllowedVersion);
}

void TVPQProject::CheckExistence(const std::string& pathA, const std::string& pathB) {
  const bool hasA = base::FileExists(pathA), hasB = base::FileExists(pathB);
  // A path the comparison does not hold is named as such, not left blank.
  const std::string shownA = pathA.empty() ? kMsgPathNotRecorded : pathA;
  const std::string shownB = pathB.empty() ? kMsgPathNotRecorded : pathB;
  if (!hasA && !hasB) throw base::Exception(base::Format(kMsgBothMissing, {shownA, shownB}));
  if (!hasA) throw base::Exception(base::Format(kMsgAMissing, {shownA}));
  if (!hasB) throw base::Exception(base::Format(kMsgBMissing, {shownB}));
}

std::string TVPQProject::JoinMessages(const std::string& version, const std::string& rules,
                                      const std::string& results) {
  return base::Trim(version + "\r\n" + rules + "\r\n" + results);
}

void TVPQProject::CheckSources(const std::string& pathA, const std::string& pathB, TVPQSource& a,
                               TVPQSource& b) const {
  CheckExistence(pathA, pathB);
  if (!base::SameText(base::ExtractFileExt(pathA), kTakeoffExt) ||
      !base::SameText(base::ExtractFileExt(pathB), kTakeoffExt))
    throw base::Exception(base::Format(kMsgNotMXT9, {kTakeoffExt}));
  TVPQSource openedA, openedB;
  OpenSources(pathA, pathB, openedA, openedB);
  CheckSideProjInfo(*openedA.Model, base::Format(kSideAFile, {pathA}));
  CheckSideProjInfo(*openedB.Model, base::Format(kSideBFile, {pathB}));
  const std::string results = QuantitiesMessage(pathA, &openedA, pathB, &openedB);
  const std::string version =
      FVersionController->CheckVersions(*openedA.Model, *openedB.Model, FAllowed);
  const std::string rules =
      SameCalcRules(*openedA.Model, *openedB.Model) && SameLibraries(*openedA.Model, *openedB.Model)
          ? std::string()
          : std::string(kMsgRulesDiffer);
  if (!version.empty() || !rules.empty() || !results.empty())
    throw base::Exception(JoinMessages(version, rules, results));
  a = std::move(openedA);
  b = std::move(openedB);
}

void TVPQProject::CheckSideProjInfo(const zeb::IZEBModel& model, const std::string& side) {
  // The rules, libraries and bid mode of a side are read from this row: without it, or with a
  // bid mode no build writes, the sides would be refused as differing in their rules.
  auto info = model.FindTable("Business", "ProjInfo");
  if (!info) throw base::Exception(base::Format(kMsgSideTableMissing, {side, "ProjInfo"}));
  if (info->Count() == 0)
    throw base::Exception(base::Format(kMsgSideTableEmpty, {side, "ProjInfo"}));
  auto row = info->Item(0);
  if (!row->HasField("BidMode") || row->IsNull("BidMode")) return;
  const std::int32_t mode = row->GetAsInteger("BidMode");
  if (mode < 1 || mode > 3)
    throw base::Exception(base::Format(kMsgSideBidModeInvalid, {side, std::to_string(mode)}));
}

std::unique_ptr<mxt::TMXT2008Project4VPQ> TVPQProject::OpenSide(
    const std::string& path, TVPQSource source, orva::IORVAProgressBarIntf* progress,
    bool publishSettings) {
  // A side's elements grow its thread's heap by hundreds of megabytes: filled ahead of it.
  const base::TFillHeapAhead filled;
  // Its element builds look their element rows up ahead on two of the run's idle threads:
  // more would mostly wait for the builds, which take several times longer a row.
  const mxt::MXTZEBLoadDAO::THelpersScope helpers(std::min(2, RunThreadCount() - 1));
  const bool check = TVPQBaseVersionController::IsOlderThanAllowed(*source.Model, FAllowed);
  auto model = source.Model;
  return mxt::TMXT2008Project4VPQ::Create(path, std::move(source.FileMgr), std::move(model), check,
                                          progress, publishSettings);
}

std::unique_ptr<mxt::TMXT2008Project4VPQ> TVPQProject::OpenSide(const std::string& path,
                                                                TVPQSource source) {
  return OpenSide(path, std::move(source), FProgress.get());
}

void TVPQProject::OpenBothSides(const std::string& pathA, TVPQSource a, const std::string& pathB,
                                TVPQSource b, bool adaptersAhead) {
  // A side that needs its upgrade runs the upgrade's process-wide steps: such pairs open one
  // side after the other.
  if (RunThreadCount() <= 1 || !a.Model || !b.Model ||
      TVPQBaseVersionController::IsOlderThanAllowed(*a.Model, FAllowed) ||
      TVPQBaseVersionController::IsOlderThanAllowed(*b.Model, FAllowed)) {
    FProjectA = OpenSide(pathA, std::move(a));
    FProjectB = OpenSide(pathB, std::move(b));
    NameSideStores();
    return;
  }
  // A opens here, as it would alone; B on a thread of its own. Whatever B shows the user
  // (boxes, progress steps) comes back to this thread and waits until A is done, so the user
  // sees A's first and nothing of B's when A fails, as when they opened one after the other.
  TSideRelay relay;
  auto dialogs = std::make_shared<TRelayedDialogs>(relay);
  TRelayedProgress progressB(relay, FProgress.get());
  // B's record of an upgrade is what the process's is once A is done: A's after-load pass
  // resets it.
  mxt::TMXTUpgradeProjectResultInfo upgradeB = mxt::MXT2008Project::Hooks().AfterLoadPass
                                                   ? mxt::TMXTUpgradeProjectResultInfo{}
                                                   : mxt::TMXTUpgradeProjectResultInfo::Instance();
  std::unique_ptr<mxt::TMXT2008Project4VPQ> projectB;
  // Declared after projectB: adapters point into their side's elements and go first.
  std::shared_ptr<TVPQEdoContainer> adaptersA, adaptersB;
  std::exception_ptr failedB;
  mxt::TMXTModelWiring::TPinHooks pinned;
  std::thread sideB([&] {
    base::ReserveThreadHeap();
    base::SetThreadDialogService(dialogs);
    try {
      mxt::TMXTUpgradeProjectResultInfo::TThreadScope own(upgradeB);
      projectB = OpenSide(pathB, std::move(b), FProgress ? &progressB : nullptr, false);
    } catch (...) {
      failedB = std::current_exception();
    }
    if (projectB) adaptersB = PrepareRunAhead(*projectB, adaptersAhead);
    base::SetThreadDialogService(nullptr);
    relay.Finish();
  });
  std::exception_ptr failedA;
  try {
    FProjectA = OpenSide(pathA, std::move(a));
  } catch (...) {
    failedA = std::current_exception();
  }
  if (failedA) {
    relay.Abandon();
    sideB.join();
    adaptersB.reset();
    projectB.reset();
    std::rethrow_exception(failedA);
  }
  // The side that loads faster would leave its thread idle until the other is done: it
  // prepares meanwhile what the run would otherwise prepare first.
  adaptersA = PrepareRunAhead(*FProjectA, adaptersAhead);
  relay.Serve();
  sideB.join();
  if (failedB) std::rethrow_exception(failedB);
  projectB->PublishSettings();
  FProjectB = std::move(projectB);
  NameSideStores();
  FEdoContainerA = std::move(adaptersA);
  FEdoContainerB = std::move(adaptersB);
}

std::shared_ptr<TVPQEdoContainer> TVPQProject::PrepareRunAhead(mxt::TMXT2008Project4VPQ& side,
                                                               bool adapters) {
  // What fails here is done again when the run asks for it, and raises there, as before. The
  // adapters read the side's elements, the store its own files: the two side by side.
  std::shared_ptr<TVPQEdoContainer> made;
  try {
    ForEachTask(2, [&](std::size_t task) {
      if (task == 0 && adapters)
        made = std::make_shared<TVPQEdoContainer>(side, nullptr);
      else if (task == 1 && side.HasCalcResults())
        side.GetQtyManager();
    });
  } catch (...) {
  }
  return made;
}

// The stores' refusals name the side and the file the user picked, whoever asks a side for
// its store (the run asks the sides directly): named as soon as a side is in place.
void TVPQProject::NameSideStores() {
  if (FProjectA) FProjectA->SetQtyStoreOwner(base::Format(kSideAFile, {FProjectA->GetFileName()}));
  if (FProjectB) FProjectB->SetQtyStoreOwner(base::Format(kSideBFile, {FProjectB->GetFileName()}));
}

// A side that a failed refresh could not reopen has no quantities until the comparison is
// opened again.
mxt::TMXTEDOQtyManager& TVPQProject::GetQtyManagerA() const {
  if (!FProjectA) throw base::Exception(kMsgRefreshFailed);
  return FProjectA->GetQtyManager();
}

mxt::TMXTEDOQtyManager& TVPQProject::GetQtyManagerB() const {
  if (!FProjectB) throw base::Exception(kMsgRefreshFailed);
  return FProjectB->GetQtyManager();
}

TVPQProject::TSideModelFile TVPQProject::SideModelFileOf(const TVPQSource& source) {
  TSideModelFile file;
  if (!source.FileMgr || !source.Model) return file;
  auto table = source.Model->FindTable("Business", "Floor");
  if (!table) return file;
  TVPQFloorRows rows;
  for (int i = 0; i < table->Count(); ++i) {
    auto row = table->Item(i);
    rows.emplace_back(row->ID(), row->GetAsString("Code"));
  }
  file.Bytes = base::ReadFileBytes(ProjDataFileOf(*source.FileMgr));
  file.Floors = std::move(rows);
  return file;
}

void TVPQProject::StartBackups(const TSideModelFile (&sides)[2], TBackupsAhead& ahead) const {
  ahead.Paths[0] = GetWorkDir() + kBackupA;
  ahead.Paths[1] = GetWorkDir() + kBackupB;
  ahead.Sources[0] = PathA();
  ahead.Sources[1] = PathB();
  // Copied when the work folder has no backup of A; the work folder is the comparison's own,
  // dropped with it when the open fails.
  ahead.Copy = !base::FileExists(ahead.Paths[0]);
  // The sides take two threads; the backups need two more.
  if (RunThreadCount() < 4 || sides[0].Bytes.size() + sides[1].Bytes.size() < kBackupThreadBytes)
    return;
  ahead.Tasks.emplace(2, 2, [&ahead, &sides](std::size_t i) {
    base::ReserveThreadHeap();
    ahead.Prepare(i, sides[i]);
  });
}

void TVPQProject::OpenBackups(const TSideModelFile (&sides)[2], TBackupsAhead& ahead) {
  if (ahead.Tasks) {
    ahead.Tasks->Finish();
  } else {
    // Each backup unpacks its own model file to compare it, the two side by side where they
    // are large enough to pay for a thread.
    const bool large = sides[0].Bytes.size() + sides[1].Bytes.size() >= kBackupThreadBytes;
    ForEachTask(2, large ? 2 : 1, [&](std::size_t i) { ahead.Prepare(i, sides[i]); });
  }
  // As one after the other: both copies (A's first), then A's open and B's.
  for (const auto& stage : ahead.Refused)
    for (const std::exception_ptr& refused : stage)
      if (refused) std::rethrow_exception(refused);
  FBackupA = std::move(ahead.Backups[0]);
  FBackupB = std::move(ahead.Backups[1]);
}

TVPQBackupProject* TVPQProject::GetBackupA() {
  if (!FBackupA) FBackupA = std::make_unique<TVPQBackupProject>(GetWorkDir() + kBackupA);
  return FBackupA.get();
}

TVPQBackupProject* TVPQProject::GetBackupB() {
  if (!FBackupB) FBackupB = std::make_unique<TVPQBackupProject>(GetWorkDir() + kBackupB);
  return FBackupB.get();
}

void TVPQProject::FreeBackups() {
  FBackupA.reset();
  FBackupB.reset();
}

bool TVPQProject::SourceFileTime(const std::string& path, base::TDateTime& time) {
  if (!std::ifstream(path, std::ios::binary)) return true;
  const auto age = base::FileAge(path);
  if (!age) return true;
  if (time == 0) {
    time = *age;
    return true;
  }
  if (std::fabs(time - *age) <= kSameFileTime) return true;
  time = *age;
  return false;
}

void TVPQProject::ReadStoredTimes() {
  FStoredTimeA = FStoredTimeB = 0;
  auto history = GetModel()->FindTable("Business", "MXTProjInfo");
  if (history && history->Count() > 0) {
    auto last = history->Item(history->Count() - 1);
    base::TryStrToDateTime(ProjectRowText(last, "ProjALastAccessTime"), FStoredTimeA);
    base::TryStrToDateTime(ProjectRowText(last, "ProjBLastAccessTime"), FStoredTimeB);
  }
  if (FStoredTimeA == 0 || FStoredTimeB == 0) {
    FStoredTimeA = FStoredTimeB = 0;
    SourceFileTime(PathA(), FStoredTimeA);
    SourceFileTime(PathB(), FStoredTimeB);
  }
}

std::optional<geom::THVNVector2d> TVPQProject::StoredBasePoint(
    const std::shared_ptr<zeb::IZEBRecord>& row, const char* field) {
  const std::string text = ProjectRowText(row, field);
  if (text.empty()) return geom::THVNVector2d{};
  // Elements are placed by these points: one that cannot be read (or reads as no number)
  // is not taken as 0.
  geom::THVNVector2d value;
  try {
    value = geom::THVNVector2d::ParseString(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!std::isfinite(value.X) || !std::isfinite(value.Y)) return std::nullopt;
  return value;
}

bool TVPQProject::StoredBasePointsMeet() const {
  auto row = ProjectFirstRow(*GetModel(), "ProjSetting");
  if (!row) return false;
  const auto a = StoredBasePoint(row, "ProjectAIP"), b = StoredBasePoint(row, "ProjectBIP");
  return a && b && (*b - *a).Length() <= base::kGeomTolerance;
}

void TVPQProject::ReadProjSetting() {
  auto row = ProjectFirstRow(*GetModel(), "ProjSetting");
  if (!row) return;
  auto point = [&](const char* field, const char* side) {
    const auto value = StoredBasePoint(row, field);
    if (!value)
      throw base::Exception(
          base::Format(kMsgBadBasePoint, {GetFileName(), side, field, ProjectRowText(row, field)}));
    return *value;
  };
  FOriginA = point("ProjectAIP", kSideNameA);
  FOriginB = point("ProjectBIP", kSideNameB);
  FIsSelectAreaMode = row->HasField("IsSelectAreaMode") && row->GetAsBoolean("IsSelectAreaMode");
  FIsDoFloorMatch = row->HasField("IsDoFloorMatch") && row->GetAsBoolean("IsDoFloorMatch");
}

void TVPQProject::WriteProjSetting(const char* field, const std::string& value, bool takeCommand) {
  auto row = ProjectFirstRow(*GetModel(), "ProjSetting");
  if (!row) return;
  row->SetAsString(field, value);
  if (takeCommand) GetModel()->TakePendingCommand();
}

bool TVPQProject::WriteOrigin(zeb::IZEBModel& model, bool sideA, const geom::THVNVector2d& point) {
  auto row = ProjectFirstRow(model, "ProjSetting");
  if (!row) return false;
  row->SetAsString(sideA ? "ProjectAIP" : "ProjectBIP", point.UnParseString());
  return true;
}

void TVPQProject::SetOriginA(const geom::THVNVector2d& point) {
  FOriginA = point;
  if (WriteOrigin(*GetModel(), true, point)) GetModel()->TakePendingCommand();
}

void TVPQProject::SetOriginB(const geom::THVNVector2d& point) {
  FOriginB = point;
  if (WriteOrigin(*GetModel(), false, point)) GetModel()->TakePendingCommand();
}

bool TVPQProject::GetShowSetOriginPointPrompt() const {
  auto row = ProjectFirstRow(*GetModel(), "ProjSetting");
  return row && row->HasField("ShowSetOriginPointPrompt") &&
         row->GetAsBoolean("ShowSetOriginPointPrompt");
}

void TVPQProject::SetShowSetOriginPointPrompt(bool value) {
  if (auto row = ProjectFirstRow(*GetModel(), "ProjSetting")) {
    row->SetAsBoolean("ShowSetOriginPointPrompt", value);
    GetModel()->TakePendingCommand();
  }
}

void TVPQProject::SetIsSelectAreaMode(bool value) {
  FIsSelectAreaMode = value;
  if (auto row = ProjectFirstRow(*GetModel(), "ProjSetting"))
    row->SetAsBoolean("IsSelectAreaMode", value);
}

void TVPQProject::SetIsDoFloorMatch(bool value) {
  FIsDoFloorMatch = value;
  if (auto row = ProjectFirstRow(*GetModel(), "ProjSetting"))
    row->SetAsBoolean("IsDoFloorMatch", value);
}

TVPQSourceChange TVPQProject::CheckSourceChanges() {
  const std::string pathA = PathA(), pathB = PathB();
  CheckExistence(pathA, pathB);
  FCurrentTimeA = FStoredTimeA;
  FCurrentTimeB = FStoredTimeB;
  const bool sameA = SourceFileTime(pathA, FCurrentTimeA);
  const bool sameB = SourceFileTime(pathB, FCurrentTimeB);
  if (sameA && sameB) return scNone;
  if (sameA) return scB;
  if (sameB) return scA;
  return scBoth;
}

void TVPQProject::RefreshSources(TVPQSourceChange kind) {
  if (kind == scNone) return;
  const bool changedA = kind == scA || kind == scBoth;
  const bool changedB = kind == scB || kind == scBoth;
  const std::string pathA = PathA(), pathB = PathB();
  // The checks first: a refused pair leaves the project as it was.
  TVPQSource a, b;
  const std::string sideA = base::Format(kSideAFile, {pathA});
  const std::string sideB = base::Format(kSideBFile, {pathB});
  if (changedA) a = OpenSource(pathA, sideA);
  if (changedB) b = OpenSource(pathB, sideB);
  if (changedA) CheckSideProjInfo(*a.Model, sideA);
  if (changedB) CheckSideProjInfo(*b.Model, sideB);
  const zeb::IZEBModel& modelA = changedA ? *a.Model : *FProjectA->GetModel();
  const zeb::IZEBModel& modelB = changedB ? *b.Model : *FProjectB->GetModel();
  const std::string results =
      QuantitiesMessage(pathA, changedA ? &a : nullptr, pathB, changedB ? &b : nullptr);
  const std::string version = FVersionController->CheckVersions(modelA, modelB, FAllowed);
  if (!version.empty() || !results.empty())
    throw orva::EORVAAppException(JoinMessages(version, "", results));
  bool reopened = false;
  std::string reason;
  try {
    Notify(kNoticeBeforeReload);
    // The modules let go of side A's tables at the notice; they come back with the new A.
    SetProjectState(nullptr);
    // A reopened side takes back the drawing it held, through its drawing file.
    if (changedA) {
      const bool drawingA = SaveCADI(true);
      SetProjectA(nullptr);
      SetProjectA(OpenSide(pathA, std::move(a)));
      if (drawingA) LoadCADI(true);
    }
    if (changedB) {
      const bool drawingB = SaveCADI(false);
      SetProjectB(nullptr);
      SetProjectB(OpenSide(pathB, std::move(b)));
      if (drawingB) LoadCADI(false);
    }
    Notify(kNoticeReopened);
    reopened = true;
  } catch (const std::exception& error) {
    reason = error.what();
  }
  // The floors are checked and the modules told also after a failed reopen.
  try {
    if (FProjectA) SetProjectState(FProjectA->GetModel()->DatabaseByName("Business"));
    RecheckFloors();
    Notify(kNoticeFloorsChecked);
  } catch (const std::exception& error) {
    if (reopened) reason = error.what();
    reopened = false;
  }
  // What went wrong comes first; the advice to reopen the comparison follows it.
  if (!reopened)
    throw base::Exception(reason.empty() ? std::string(kMsgRefreshFailed)
                                         : reason + "\r\n" + kMsgRefreshFailed);
  FStoredTimeA = FCurrentTimeA;
  FStoredTimeB = FCurrentTimeB;
}

// ---- each side's CAD drawing file ----

namespace {

std::shared_ptr<mxt::TMXTProjectModelState> SideModelState(mxt::TMXT2008Project4VPQ* side) {
  const auto state = side ? side->GetProjectState() : nullptr;
  return state ? state->GetModelState() : nullptr;
}

}  // namespace

std::string TVPQProject::SideDrawingFile(bool sideA) const {
  if (FAttachFolder.empty()) return {};
  return base::IncludeTrailingPathDelimiter(FAttachFolder) +
         (sideA ? kSideDrawingA : kSideDrawingB);
}

void TVPQProject::AfterOpen(const std::string& fileName) {
  TORVABaseProject::AfterOpen(fileName);
  // Side B's drawing is offered only when side A has none.
  for (const bool sideA : {true, false}) {
    const std::string file = SideDrawingFile(sideA);
    if (file.empty() || !base::FileExists(file)) continue;
    if (base::ConfirmDlg(kMsgLoadSideDrawing, base::kMbIconQuestion) == base::kMrYes)
      LoadCADI(sideA, file);
    return;
  }
}

void TVPQProject::BeforeClose() {
  TORVABaseProject::BeforeClose();
  SaveCADI(true);
  SaveCADI(false);
}

bool TVPQProject::SaveCADI(bool sideA) {
  mxt::TMXT2008Project4VPQ* side = sideA ? FProjectA.get() : FProjectB.get();
  mxt::IMXTCADEdoContainer* drawing = side ? side->GetCADContainer() : nullptr;
  const auto state = SideModelState(side);
  const std::string file = SideDrawingFile(sideA);
  if (!drawing || !state || !state->GetOption(3) || !drawing->HasLayers() || file.empty())
    return false;
  // A drawing without objects writes nothing (an older file stays as it is).
  if (drawing->GetEdoCount() == 0) return false;
  if (!base::DirectoryExists(FAttachFolder)) base::ForceDirectories(FAttachFolder);
  return drawing->SaveDrawingFile(file);
}

bool TVPQProject::LoadCADI(bool sideA, const std::string& fileName) {
  mxt::TMXT2008Project4VPQ* side = sideA ? FProjectA.get() : FProjectB.get();
  mxt::IMXTCADEdoContainer* drawing = side ? side->GetCADContainer() : nullptr;
  const std::string file = base::Trim(fileName).empty() ? SideDrawingFile(sideA) : fileName;
  if (!drawing || file.empty() || !base::FileExists(file)) return false;
  // A file that could not be read leaves the side as it was, unmarked.
  if (!drawing->LoadDrawingFile(file)) return false;
  if (const auto state = SideModelState(side)) {
    state->SetOption(3, true);
    state->SetFlagF(true);
    state->SetViewFlag(6, false);
  }
  return true;
}

void TVPQProject::RecheckFloors() {
  // The pairs are read again over the reopened sides (pairs of floors that are gone drop
  // out); a matching that no longer fits them is proposed afresh.
  if (!FProjectA || !FProjectB) return;
  LoadFloors();
  if (!FFloors->FloorsUnchanged()) FFloors->DeleteAll();
}

void TVPQProject::WriteUsageRecord() {
  // The usage record has no failure of its own: a settings file without the table, or one
  // that cannot be written, leaves it out.
  try {
    auto& user = orva::TORVAUserInfo::Instance();
    auto table = user.GetModel()->FindTable("DB", "UseRatioCollect");
    if (!table) return;
    auto row = table->NewRecord();
    row->SetAsString("UserID", "00000000");
    row->SetAsString("UserIP", LocalAddress());
    row->SetAsInteger("ProjType", 1);
    row->SetAsString("ProjNameA", base::ExtractFileNameOnly(PathA()) + ".KVT");
    row->SetAsString("ProjNameB", base::ExtractFileNameOnly(PathB()) + ".KVT");
    row->SetAsDateTime("StartDateTime", base::Now());
    row->SetAsDateTime("EndDateTime", 0);
    table->Append(row);
    user.GetModel()->TakePendingCommand();
    user.Save();
    FUsageRecorded = true;
  } catch (const std::exception&) {
  }
}

void TVPQProject::BuildGridSettings() const {
  if (!FGridSettingsPending) return;
  FGridSettingsPending = false;
  if (FProjectA && FProjectA->GetModel())
    grids::BuildRGFSettings(*FProjectA->GetModel(), true, true, &FReadOnlyGridSettings,
                            &FGridSettings);
}

grids::TZEBRecordGridSetting* TVPQProject::GetGridSetting(const std::string& code) const {
  BuildGridSettings();
  const auto it = FGridSettings.find(code);
  return it == FGridSettings.end() ? nullptr : it->second.get();
}

grids::TZEBRecordGridSetting* TVPQProject::GetReadOnlyGridSetting(const std::string& code) const {
  BuildGridSettings();
  const auto it = FReadOnlyGridSettings.find(code);
  return it == FReadOnlyGridSettings.end() ? nullptr : it->second.get();
}

void TVPQProject::CloseUsageRecord() {
  if (!FUsageRecorded) return;
  FUsageRecorded = false;
  try {
    auto& user = orva::TORVAUserInfo::Instance();
    auto table = user.GetModel()->FindTable("DB", "UseRatioCollect");
    if (!table || table->Count() == 0) return;
    table->Item(table->Count() - 1)->SetAsDateTime("EndDateTime", base::Now());
    user.GetModel()->TakePendingCommand();
    user.Save();
  } catch (const std::exception&) {
  }
}

void TVPQProject::Close() {
  // A comparison with work for the run's threads gives its memory back to the system as it
  // is freed, rather than leaving it in heaps the next comparison's threads may not use. A
  // small one gives its few megabytes back once closed, on a thread of its own: kept, they
  // were too scattered between what lives on (settings, rules) for the next comparison to fit
  // in, and each in turn peaked higher; given back here, the walk of every heap page by page
  // took as long as opening the small comparison.
  std::optional<base::TFreedHeapRelease> releaseHeap;
  const bool releasedAsFreed = DrawnElementCount() >= kElementsPerRunThread;
  if (releasedAsFreed) releaseHeap.emplace();
  CloseUsageRecord();
  // Only the folder of a project this program made new, and only when the folder was not
  // there before the open: a user's folder of that name is never removed.
  if (GetModel() && IsNew() && !FAttachFolderFound && !FAttachFolder.empty() &&
      base::DirectoryExists(FAttachFolder))
    base::DeleteTree(FAttachFolder);
  FreeBackups();
  FReportPool.reset();
  FComparePool.reset();
  // The conditions stop listening to the model before it goes.
  FConditions.reset();
  FGridSettings.clear();
  FReadOnlyGridSettings.clear();
  FGridSettingsPending = false;
  FFloors.reset();
  if (FCompareQty) FCompareQty->Close();
  FCompareQty.reset();
  FEdoContainerA.reset();
  FEdoContainerB.reset();
  FBusinessTables.reset();
  // The combined log lets go of the takeoff models' logs before the models go.
  FExtLog.reset();
  FProjectA.reset();
  FProjectB.reset();
  FRuleDBs = {};
  FEntTypeCanCompareDict.reset();
  FCellTextStrategy.reset();
  TORVABaseProject::Close();
  if (!releasedAsFreed) base::ReleaseFreedHeapAside();
}

// ---- the project as its modules reach it ----

void TVPQProject::SetNotifyHook(TNotify hook) {
  NotifyHook() = std::move(hook);
}

void TVPQProject::Notify(int notice) {
  if (NotifyHook()) NotifyHook()(notice);
}

void TVPQProject::SetProjectA(std::unique_ptr<mxt::TMXT2008Project4VPQ> project) {
  // The layouts are those of the side the comparison opened with.
  BuildGridSettings();
  // The adapters point into the side's elements: they go with it.
  FEdoContainerA.reset();
  FProjectA.reset();
  FProjectA = std::move(project);
  NameSideStores();
}

void TVPQProject::SetProjectB(std::unique_ptr<mxt::TMXT2008Project4VPQ> project) {
  FEdoContainerB.reset();
  FProjectB.reset();
  FProjectB = std::move(project);
  NameSideStores();
}

TVPQEntTypeCanCompareDict& TVPQProject::GetEntTypeCanCompareDict() {
  // Floor pairs ask for it from several threads at once: it is made once.
  std::call_once(FEntTypeCanCompareDictOnce, [this] {
    FEntTypeCanCompareDict = std::make_unique<TVPQEntTypeCanCompareDict>();
  });
  return *FEntTypeCanCompareDict;
}

TMirokDrawCellTextStrategy& TVPQProject::GetCellTextStrategy() {
  if (!FCellTextStrategy) FCellTextStrategy = std::make_unique<TMirokDrawCellTextStrategy>();
  return *FCellTextStrategy;
}

void TVPQProject::SetProjectState(std::shared_ptr<zeb::IZEBDatabase> tables) {
  FBusinessTables = std::move(tables);
}

std::shared_ptr<zeb::TZEBCustomCommandLog> TVPQProject::CreateCommandLog(const std::string& path) {
  auto fileLog = TORVABaseProject::CreateCommandLog(path);
  FExtLog = std::make_shared<TVPQExtCommangLog>(
      fileLog, [this](int source) -> std::shared_ptr<zeb::IZEBModel> {
        if (source == kSourceCompare) return GetModel();
        const auto* side = source == kSourceA ? FProjectA.get() : FProjectB.get();
        return side ? side->GetModel() : nullptr;
      });
  return fileLog;
}

std::shared_ptr<zeb::IZEBCommandLog> TVPQProject::GetCommandLog() const {
  if (FExtLog) return FExtLog;
  return TORVABaseProject::GetCommandLog();
}

void TVPQProject::LogCommand(const std::string& undoCaption, const std::string& redoCaption) {
  // The base logs into its file log directly; the combined history notes the entry.
  const auto fileLog = TORVABaseProject::GetCommandLog();
  const std::uint32_t before = fileLog ? fileLog->GetPosition() : 0;
  TORVABaseProject::LogCommand(undoCaption, redoCaption);
  if (FExtLog && fileLog && fileLog->GetPosition() != before) FExtLog->PushSource(kSourceCompare);
}

void TVPQProject::EditSide(bool sideA, const std::string& caption, const std::string& remark,
                           const std::function<void(zeb::IZEBModel&)>& change) {
  const auto* side = sideA ? FProjectA.get() : FProjectB.get();
  auto model = side ? side->GetModel() : nullptr;
  if (!model) return;
  {
    TVPQSideEditScope edit(model);
    zeb::TZEBUpdateGuard bracket(*model);
    change(*model);
  }
  if (FExtLog) FExtLog->LogCommand(sideA ? kSourceA : kSourceB, caption, remark);
}

std::shared_ptr<IORVAPQEdoContainer> TVPQProject::GetEdoContainerA(
    orva::IORVAProgressBarIntf* progress) {
  if (!FEdoContainerA && FProjectA && !FEdoContainerB && FProjectB &&
      RunThreadCountFor(DrawnElementCount()) > 1) {
    // The two sides' adapters share nothing: B's are built on a thread of its own while A's
    // are built here. The progress (its display belongs to this thread) follows A's build,
    // which takes about as long as B's.
    std::shared_ptr<TVPQEdoContainer> built;
    std::thread sideB([&] {
      base::ReserveThreadHeap();
      try {
        built = std::make_shared<TVPQEdoContainer>(*FProjectB, nullptr);
      } catch (...) {
        // Raised again when side B is asked for, as when it is built then.
      }
    });
    try {
      FEdoContainerA = std::make_shared<TVPQEdoContainer>(*FProjectA, progress);
    } catch (...) {
      sideB.join();
      throw;
    }
    sideB.join();
    FEdoContainerB = std::move(built);
    return FEdoContainerA;
  }
  if (!FEdoContainerA && FProjectA)
    FEdoContainerA = std::make_shared<TVPQEdoContainer>(*FProjectA, progress);
  return FEdoContainerA;
}

std::shared_ptr<IORVAPQEdoContainer> TVPQProject::GetEdoContainerB(
    orva::IORVAProgressBarIntf* progress) {
  if (!FEdoContainerB && FProjectB)
    FEdoContainerB = std::make_shared<TVPQEdoContainer>(*FProjectB, progress);
  return FEdoContainerB;
}

// ---- data pools and saving ----

TVPQReportDataPool* TVPQProject::GetReportDataPool() {
  if (!FReportPool && FComparePool) FReportPool = std::make_unique<TVPQReportDataPool>(*this);
  return FReportPool.get();
}

namespace {

struct TMovedAttachment {
  std::shared_ptr<zeb::IZEBRecord> Row;
  std::string OldPath;
};

// The attachments copied into the folder of a new file name. A row names its new copy only
// when the copy succeeded; the old folder goes only once the save is done and every copy
// succeeded.
struct TAttachmentMove {
  bool Moving = false;
  bool CreatedFolder = false;
  std::string OldFolder, NewFolder;
  std::vector<std::string> Copies;
  std::vector<TMovedAttachment> Rows;
  std::vector<std::string> Failed;
};

void CopyAttachments(zeb::IZEBModel& model, const std::string& oldFolder,
                     const std::string& fileName, TAttachmentMove& move) {
  if (oldFolder.empty() || !base::DirectoryExists(oldFolder)) return;
  move.OldFolder = base::ExcludeTrailingPathDelimiter(oldFolder);
  move.NewFolder = base::ExtractFilePath(fileName) + base::ExtractFileNameOnly(fileName);
  if (base::SameText(move.OldFolder, move.NewFolder)) return;
  move.Moving = true;
  if (!base::DirectoryExists(move.NewFolder))
    move.CreatedFolder = base::ForceDirectories(move.NewFolder);
  std::vector<std::string> files;
  base::FindFiles(move.OldFolder, "*", files);
  auto rows = model.FindTable("Business", "AttachFile");
  for (const std::string& file : files) {
    if (!base::FileExists(file)) continue;
    std::string target =
        base::IncludeTrailingPathDelimiter(move.NewFolder) + base::ExtractFileName(file);
    if (base::FileExists(target)) target = VPQCommon::UniqueFileName(target);
    bool copied = false;
    try {
      copied = base::DirectoryExists(move.NewFolder) && base::CopyFile(file, target, true);
    } catch (const std::exception&) {
    }
    if (!copied) {
      move.Failed.push_back(base::ExtractFileName(file));
      continue;
    }
    move.Copies.push_back(target);
    if (!rows) continue;
    for (int i = 0; i < rows->Count(); ++i) {
      auto row = rows->Item(i);
      if (row->GetAsString("FilePath") != file) continue;
      row->SetAsString("FilePath", target);
      move.Rows.push_back({row, file});
    }
  }
  model.TakePendingCommand();
}

// After a failed save: the rows name the old files again and the copies go.
void UndoAttachmentMove(zeb::IZEBModel& model, const TAttachmentMove& move) noexcept {
  try {
    for (const auto& moved : move.Rows) moved.Row->SetAsString("FilePath", moved.OldPath);
    model.TakePendingCommand();
  } catch (const std::exception&) {
  }
  for (const std::string& copy : move.Copies) std::remove(copy.c_str());
  if (move.CreatedFolder) base::DeleteTree(move.NewFolder);
}

}  // namespace

std::size_t TVPQProject::DrawnElementCount() const {
  std::size_t count = 0;
  for (const auto* side : {FProjectA.get(), FProjectB.get()})
    if (side && side->GetModel())
      if (auto drawn = side->GetModel()->FindTable("Business", "ElementDrawObj"))
        count += static_cast<std::size_t>(std::max(0, drawn->Count()));
  return count;
}

void TVPQProject::SaveAs(const std::string& fileName) {
  if (!Container()) throw orva::EORVAFileNotOpenException();
  const TRunWorkScope threads(DrawnElementCount());
  auto model = GetModel();
  // A store the last failed save could not reopen (its file could not be written then) is
  // opened again first: the pool is saved into it.
  if (FCompareQty && !FCompareQty->IsOpen()) ReopenCompareQty();
  TAttachmentMove move;
  std::shared_ptr<zeb::IZEBRecord> history;
  try {
    CopyAttachments(*model, FAttachFolder, fileName, move);
    if (auto table = model->FindTable("Business", "MXTProjInfo")) {
      auto row = table->NewRecord();
      row->SetAsString("SaveTime", base::DateTimeToStr(base::Now()));
      row->SetAsString("ProjectAPath", PathA());
      row->SetAsString("ProjectBPath", PathB());
      row->SetAsString("ProjALastAccessTime", base::DateTimeToStr(FCurrentTimeA));
      row->SetAsString("ProjBLastAccessTime", base::DateTimeToStr(FCurrentTimeB));
      history = table->Append(row);
      model->TakePendingCommand();
    }
    WriteProjSetting("LastWriteBuildVersion", kLastWriteBuildVersion, true);
    if (FComparePool) FComparePool->Save();
    if (FFloors) FFloors->Save();
    TORVABaseProject::SaveAs(fileName);
  } catch (...) {
    UndoAttachmentMove(*model, move);
    try {
      if (history) {
        model->FindTable("Business", "MXTProjInfo")->Delete(*history);
        model->TakePendingCommand();
      }
    } catch (const std::exception&) {
    }
    try {
      ReopenCompareQty();
    } catch (const std::exception&) {
    }
    throw;
  }
  ReopenCompareQty();
  // The folder follows the file only when every attachment went with it.
  if (move.Moving && move.Failed.empty()) {
    base::DeleteTree(move.OldFolder);
    FAttachFolder = move.NewFolder;
  }
  if (!move.Failed.empty()) {
    std::string names;
    for (const std::string& name : move.Failed) names += (names.empty() ? "" : ", ") + name;
    base::ShowError(base::Format(kMsgAttachCopyFailed, {names}));
  }
}

orva::TORVAMemberKinds TVPQProject::MemberKinds() const {
  orva::TORVAMemberKinds kinds = TORVABaseProject::MemberKinds();
  kinds.push_back({kCompareQtyFile, orva::EORVAMemberContent::QtyStore});
  kinds.push_back({kBackupA, orva::EORVAMemberContent::Archive});
  kinds.push_back({kBackupB, orva::EORVAMemberContent::Archive});
  kinds.push_back({kPricingInterfaceFile, orva::EORVAMemberContent::Model});
  return kinds;
}

void TVPQProject::BeforeSave() {
  TORVABaseProject::BeforeSave();
  const std::string folder = GetWorkDir();
  if (FCompareQty) {
    Container()->AddFile(folder + kCompareQtyFile);
    FCompareQty->Close();
  }
  Container()->AddFile(folder + kBackupA);
  Container()->AddFile(folder + kBackupB);
  WritePricingInterface();
  Container()->AddFile(folder + kPricingInterfaceFile);
}

void TVPQProject::WritePricingInterface() {
  const std::string path = GetWorkDir() + kPricingInterfaceFile;
  // Without a file of its own the comparison starts from the shipped template, read where it
  // is: the file is written whole below either way, so a copy of the template first would
  // only be written (and synced) to be replaced.
  std::string from = path;
  if (!base::FileExists(path)) {
    from = base::IncludeTrailingPathDelimiter(orva::ORVAAppInfo::Current()->GetCommonDataPath()) +
           kPricingInterfaceFile;
    if (!base::FileExists(from))
      throw orva::EORVAAppException(base::Format(orva::kMsgMemberMissing, {kPricingInterfaceFile}));
  }
  auto interfaceModel = LoadModelFile(from);
  auto save = [&] { interfaceModel->Engine()->GetSaver()->Save(path, *interfaceModel); };
  try {
    auto info = interfaceModel->FindTable("WVN", "ProjInfo");
    if (info && info->Count() > 0) {
      const bool normOnly = FProjectA && FProjectB && ReadBidMode(*FProjectA->GetModel()) == 2 &&
                            ReadBidMode(*FProjectB->GetModel()) == 2;
      info->Item(0)->SetAsInteger("BidMode", normOnly ? 1 : 0);
    }
    if (FComparePool) FComparePool->ExportToPricingModel(*interfaceModel);
  } catch (...) {
    // What was written goes to the file all the same.
    save();
    throw;
  }
  save();
}

void TVPQProject::ReopenCompareQty() {
  if (FCompareQty) FCompareQty->Open(GetWorkDir() + kCompareQtyFile);
}

std::string SideNamesStatus(orva::IORVABaseProject* project) {
  auto* comparison = dynamic_cast<IVPQProject*>(project);
  TVPQProject* impl = comparison != nullptr ? comparison->GetImplementation() : nullptr;
  const std::string nameA = impl ? base::ExtractFileNameOnly(impl->PathA()) : std::string();
  const std::string nameB = impl ? base::ExtractFileNameOnly(impl->PathB()) : std::string();
  return base::Format("审核工程:[%s]; 送审工程:[%s]", {nameA, nameB});
}

}  // namespace vpq
