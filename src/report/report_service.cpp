/*
 * Takes the view state's current report from its id to shown pages or an exported file. Both ways
 * use the same three getters: metadata from the template file, a data store built from the
 * template's key, and the parameters. The id is looked up again on each call, so it has to be
 * selected before showing or exporting. Showing turns exceptions into a logged message, while
 * exporting lets them reach the caller.
 */
#include "report/report_service.h"

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/app_exceptions.h"
#include "framework/base_project.h"
#include "framework/sys_model_manager.h"
#include "platform/log_engine.h"
#include "report/lur_engine.h"
#include "report/report_builder.h"

namespace lur {

namespace {

constexpr int kFitPagesProperty = 18;

// A missing table, an empty one or an unknown field gives empty text, so GetParams can still add
// its parameter.
std::string FirstRowText(zeb::IZEBModel& model, const char* table, const char* field) {
  auto t = model.FindTable("Business", table);
  if (!t || t->Count() == 0 || !t->HasField(field)) return {};
  return t->Item(0)->GetAsString(field);
}

void LogFailure(const std::string& message) {
  try {
    zeb::Log4DEngineUtils::GetLogEngine()->GetLogger("Report")->Error(message, nullptr);
  } catch (...) {
    // Logging must never turn a shown failure into a crash.
  }
}

}  // namespace

// Cuts after the last slash of either kind: "a\b/c" gives "c", while "a/" leaves nothing and
// raises.
std::string BareFileName(const std::string& name) {
  auto slash = name.find_last_of("/\\");
  std::string bare = slash == std::string::npos ? name : name.substr(slash + 1);
  if (bare.empty() || bare == "." || bare == "..") throw ELUREngine("报表文件名无效: " + name);
  return bare;
}

TORVAReportService::TORVAReportService(std::shared_ptr<orva::IORVABaseProject> project,
                                       std::shared_ptr<IORVAReportViewStateService> viewState,
                                       ILURReportSpace* space,
                                       std::shared_ptr<zeb::IZEBModel> sysInfo)
    : FProject(std::move(project)),
      FSysInfo(std::move(sysInfo)),
      FViewState(std::move(viewState)),
      FSpace(space) {
  if (!FProject) throw orva::EORVAAppException("Bad Project");
  FModel = FProject->GetModel();
  // Has to be settled before the provider is built, because the provider is handed this model.
  if (!FSysInfo) FSysInfo = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
  FProvider = std::make_unique<TORVADataStoreProvider>(FModel, FRegistered, FSysInfo);
  // Runs this class's own empty version; an override can't be reached while the base is being
  // constructed, so a derived class registers its sources itself, for example through
  // ReregisterDataSources.
  TORVAReportService::RegisterDataSources();
}

TORVAReportService::~TORVAReportService() = default;

std::shared_ptr<zeb::IZEBRecord> TORVAReportService::TemplateRecord() const {
  auto table = FSysInfo->FindTable("DB", "ReportTemplate");
  if (!table) throw ELUREngine("系统模型缺少报表模板表 ReportTemplate");
  auto row = table->LocateByFilter(base::Format("%s = %d", {"ReportID", FViewState->ReportID()}));
  if (!row) throw ELUREngine(base::Format("报表 %d 没有模板", {FViewState->ReportID()}));
  return row;
}

std::string TORVAReportService::CurrentReportName() const {
  std::string name;
  FViewState->GetReportName(name);
  // The view state may have no system model and then leaves the name empty, so the service's own
  // "ReportDict" is tried next.
  if (name.empty()) {
    if (auto dict = FSysInfo->FindTable("DB", "ReportDict"))
      if (auto row = dict->ByID(FViewState->ReportID())) name = row->GetAsString("Description");
  }
  return name;
}

std::shared_ptr<ILURMetaData> TORVAReportService::GetMetaData() {
  auto meta = LUREngineUtils::GetEngine("")->CreateMetaData(0);
  auto fileName =
      base::Format("%s%s%s", {FViewState->TemplateFolder(),
                              BareFileName(TemplateRecord()->GetAsString("Description")), ".lur"});
  meta->LoadFromFile(fileName);
  auto& properties = meta->Properties();
  // Index 18 needs at least 19 entries: a template that loads 10 properties is grown to 19, the
  // new ones empty.
  if (properties.size() <= kFitPagesProperty) properties.resize(kFitPagesProperty + 1);
  // Written after the load, so the view state's count replaces the one from the template file.
  properties[kFitPagesProperty] = std::to_string(FViewState->GetFitPageQty(FViewState->ReportID()));
  if (FSpace && FSpace->HasPreview()) FSpace->SetPreviewTitle(CurrentReportName());
  return meta;
}

std::shared_ptr<ILURDataStore> TORVAReportService::GetDataStore() {
  return FProvider->BuildDataStore(TemplateRecord()->GetAsInteger("ReportTemplateID"));
}

// TORVAReportViewStateService clears and returns one shared object, so parameters handed out
// earlier change with the next call.
std::shared_ptr<ILURParameters> TORVAReportService::GetParams() {
  auto params = FViewState->GetParams();
  params->Add("RBX_ProjectName", kLURTypeText)
      .SetAsString(FModel ? FirstRowText(*FModel, "ProjInfo", "Description") : "");
  params->Add("RBX_OnlyOneRegion", kLURTypeBoolean).SetAsBoolean(IsOnlyOneRegion());
  params->Add("RBX_ProjectDate", kLURTypeText)
      .SetAsString(FModel ? FirstRowText(*FModel, "AuthorInfo", "Date") : "");
  params->Add("RBX_AddtionalTitle", kLURTypeText).SetAsString(GetAdditionalTitle());
  return params;
}

// An exception and a false Run both end up in failure, and the part after the try block reports
// them in one place; empty text means there is nothing to report.
void TORVAReportService::ShowReportEx(int flag) {
  std::string failure;
  try {
    BeforeShow(flag);
    if (!FSpace) return;
    FSpace->SetMetaData(GetMetaData());
    FSpace->SetDataStore(GetDataStore());
    FSpace->SetParams(GetParams());
    FSpace->BeginProgress(100);
    bool built = false;
    try {
      built = FSpace->Run();
    } catch (...) {
      // Closes the progress form before the outer handler takes over, otherwise it would stay open
      // behind the failure message.
      FSpace->EndProgress();
      throw;
    }
    FSpace->EndProgress();
    if (!built) failure = FSpace->LastError();
    FSpace->SetZoom(100);
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "未知错误";
  }
  if (failure.empty()) return;
  std::string name;
  // Looking up the name can fail for the same reason the report did; the message then goes out
  // with an empty name.
  try {
    name = CurrentReportName();
  } catch (...) {
  }
  LogFailure("报表 [" + name + "] 无法显示: " + failure);
  if (FSpace) {
    try {
      FSpace->ShowFailure(name, failure);
    } catch (...) {
    }
  }
}

std::string TORVAReportService::ExportReportData(const std::string& folder) {
  auto dict = FSysInfo->FindTable("DB", "ReportDict");
  auto row = dict ? dict->ByID(FViewState->ReportID()) : nullptr;
  if (!row) throw ELUREngine(base::Format("报表 %d 不存在", {FViewState->ReportID()}));
  auto name = BareFileName(row->GetAsString("Description") + ".xrf");
  std::string path = folder;
  // "out" becomes "out/", "out/" stays as it is, and an empty folder leaves a path relative to the
  // working directory.
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  LURReportBuilder::BuildReportFile(GetDataStore(), GetMetaData(), GetParams(), path);
  return path;
}

// Sources that don't implement the refreshable interface give a null cast and are skipped.
void TORVAReportService::RefreshDataSources() {
  for (auto& source : FRegistered)
    if (auto refreshable = std::dynamic_pointer_cast<ILURRefreshableDataSource>(source))
      refreshable->Refresh();
}

}  // namespace lur
