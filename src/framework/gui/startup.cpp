#include "framework/gui/startup.h"

#include <QApplication>
#include <QPointer>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/str_utils.h"
#include "base/variant.h"
#include "framework/app_file_utils.h"
#include "framework/app_info.h"
#include "framework/base_project.h"
#include "framework/get_opt.h"
#include "framework/gui/app_actions_module.h"
#include "framework/gui/cursors.h"
#include "framework/gui/dialog_service.h"
#include "framework/gui/file_options.h"
#include "framework/gui/icons_module.h"
#include "framework/gui/main_form.h"
#include "framework/gui/menu_service.h"
#include "framework/gui/module_registry.h"
#include "framework/gui/module_ui.h"
#include "framework/gui/project_form_logic.h"
#include "framework/gui/project_notepad.h"
#include "framework/gui/qt_text.h"
#include "framework/gui/splash_form.h"
#include "framework/gui/ui_service.h"
#include "framework/gui/unique_instance.h"
#include "framework/gui/welcome_wizard.h"
#include "platform/log_engine.h"
#include "framework/sys_model_manager.h"
#include "framework/test_host.h"

namespace orva::KVT {

namespace {

QPointer<TORVAMainForm> GMainForm;
std::function<void(const std::string&, IORVAAppWizardServer&)> GAppWizard;

std::shared_ptr<IORVAFactory> Pending(const char* className) {
  return std::make_shared<TORVAPendingFactory>(className);
}

bool BringForward() {
  TORVAMainForm* form = GMainForm.data();
  if (form == nullptr) return false;
  if (form->isHidden()) form->show();
  if (form->isMinimized()) form->showMaximized();
  form->raise();
  form->activateWindow();
  return true;
}

// A relative file argument made absolute here: a running instance that receives it works in
// another folder. A bare name stays, it names a file of the projects folder.
std::vector<std::string> AbsoluteFileArgument(std::vector<std::string> args) {
  if (args.size() < 2 || args[1].empty() || !IsFileArgument(args[1])) return args;
  const std::string file = base::Trim(args[1]);
  if (file.find('/') != std::string::npos && file[0] != '/') {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(file, ec);
    if (!ec) args[1] = absolute.lexically_normal().string();
  }
  return args;
}

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}

}  // namespace

void CreateAppInfo() {
  AppInfo = ORVAAppInfo::CreateAppInfo();
  ORVAAppInfo::CreateProductFolders(*AppInfo);
  TORVASysModelManager::InstallSysModels();
}

void ReleaseAppInfo() {
  AppInfo.reset();
}

void ReleaseServices() {
  TORVAUserInfo::ReleaseInstance();
  TORVASysModelManager::ReleaseInstance();
  TORVAUiService::ReleaseInstance();
}

void ShowSplash() {
  ORVASplashFrm::ShowSplash(ORVAFileUtils::GetSupportPath() + "Splash.BMP");
}

void CloseSplash() {
  ORVASplashFrm::CloseSplash();
}

void RegisterCursors() {
  ORVACursors::RegisterCursors();
}

void CreateMainForms() {
  ORVAIconsDM::CreateIconsModule();
  VPQAppActions::CreateActionsModule();
  if (!GMainForm) GMainForm = new TORVAMainForm();
  GMainForm->SetToolbarConfigType(ORVAToolbarConfigClass<TVPQToolbarConfig>());
  GMainForm->CreateToolbarConfig();
  HidePolygonMenu();
  GMainForm->SetCaption(ORVAAppInfo::Current()->GetTitle());
  // The comparison project takes this place once it exists.
  GMainForm->SetProjectClass(ORVAProjectClass<TORVABaseProject>());
  GMainForm->OpenNotepad = [](IORVABaseProject& project, int kind) {
    ORVAProjectNotepadLog::OpenNotepadOnDesktop(project, kind, GMainForm.data());
  };
  GMainForm->Logic().IsNotepadFileOpen = &ORVAProjectNotepadLog::IsNotepadFileOpen;
  GMainForm->OptionsDialog = [] {
    return TORVAOptionForm::ShowOptions(
               TORVAUserInfo::Instance().GetModel(),
               TORVASysModelManager::Instance().GetSysModel(kSysInfoFile)) == base::kMrOk;
  };
}

void ReleaseMainForms() {
  delete GMainForm.data();
  VPQAppActions::ReleaseActionsModule();
  ORVAIconsDM::ReleaseIconsModule();
}

void HidePolygonMenu() {
  if (!GMainForm) return;
  IORVAMenuService* menu = GMainForm->MenuService();
  menu->BeginUpdate();
  struct TEnd {
    IORVAMenuService* Menu;
    ~TEnd() { Menu->EndUpdate(); }
  } end{menu};
  menu->RemoveItem("miPolygonMgr");
}

void RegisterModules() {
  auto& panels = ORVARegistries::OptionPanels();
  TORVAOptionForm::RegisterPanel("文件", std::make_shared<TORVAFileOptionPanelFactory>());
  panels.Register(0, "其它", 0, Pending("TORVAOtherOptionPanelFactory"));

  auto& conditions = ORVARegistries::CompareConditionModules();
  conditions.Register(100, "工程信息", 1, Pending("TORVAProjInfoCompareConditionModuleFactory"));
  conditions.Register(102, "楼层设置", 0, Pending("TORVAFloorCompareConditionModuleFactory"));
  conditions.Register(103, "属性设置", 0, Pending("TORVAPropertyCompareConditionModuleFactory"));

  auto& results = ORVARegistries::CompareResultModules();
  results.Register(100, "工程信息", 1, Pending("TORVAProjInfoCompareResultModuleFactory"));
  results.Register(103, "计算设置", 0, Pending("TORVACalcSettingCompareResultModuleFactory"));
  results.Register(102, "计算规则", 0, Pending("TORVACalcRuleCompareResultModuleFactory"));
  results.Register(101, "楼层设置", 0, Pending("TORVAFloorCompareResultModuleFactory"));
  results.Register(104, "量差分析", 0, Pending("TORVAEDOQtyCompareResultModuleFactory"));

  ORVAProjectFrm::RegisterModule(
      0, "对比条件", std::make_shared<TORVAEmptyPageFactory>("TVPQCompareConditionFormFactory"));
  ORVAProjectFrm::RegisterModule(
      1, "对比结果", std::make_shared<TORVAEmptyPageFactory>("TVPQCompareResultFormFactory"));
  ORVAProjectFrm::RegisterModule(
      3, "报表预览", std::make_shared<TORVAEmptyPageFactory>("TVPQReportPreviewFormFactory"));
}

bool IsFileArgument(const std::string& param) {
  return param.empty() || param[0] != '-';
}

void OpenFileArgument(const std::string& path) {
  const std::string file = ORVACommandLine::ResolveFileArgument(
      base::Trim(path), ORVAAppInfo::Current()->GetProjectsPath());
  if (!base::FileExists(file) || !GMainForm) return;
  GMainForm->WizardServer().OpenProject(file);
}

bool IsModalActive() {
  if (QApplication::activeModalWidget() != nullptr) return true;
  return GMainForm && !GMainForm->isEnabled();
}

void HandleCommandLine(const std::string& commandLine) {
  const int count = ORVAFileUtils::ParamCountOf(commandLine);
  if (count == 0) return;
  const std::string first = ORVAFileUtils::ParamOf(commandLine, 1);
  if (IsFileArgument(first)) {
    if (IsModalActive()) {
      base::ShowPrompt(std::string(kMsgCloseModalFirst));
      return;
    }
    OpenFileArgument(ORVAFileUtils::GetLongPathName(first));
    return;
  }
  std::vector<std::string> args{ORVAFileUtils::ParamOf(commandLine, 0)};
  for (int i = 1; i <= count; ++i) args.push_back(ORVAFileUtils::ParamOf(commandLine, i));
  const auto items = ORVAGetOpt::GetOptions(args, {base::Variant(std::string("gbc="))}, "");
  for (const auto& item : items) {
    std::int64_t window = 0;
    if (item.Name == "gbc" && !item.Value.empty() && base::TryStrToInt64(item.Value, window)) {
      ORVAProjectFrm::SetCallerWindow(window);
    }
  }
}

void OnSecondInstance(const std::string& commandLine) {
  if (!GMainForm) return;
  ORVAGuard::Run([&] { HandleCommandLine(commandLine); });
}

bool ShouldShowWizard(const std::string& commandLine) {
  if (ORVAFileUtils::ParamCountOf(commandLine) == 0) return true;
  const std::string first = ORVAFileUtils::ParamOf(commandLine, 1);
  return !IsFileArgument(first) && first != "-s";
}

void StartUp(const std::string& commandLine) {
  // No usage-statistics client is installed on this system.
  RegisterCursors();
  CreateMainForms();
  RegisterModules();
  HandleCommandLine(commandLine);
  CloseSplash();
  if (ShouldShowWizard(commandLine) && GAppWizard && GMainForm) {
    GAppWizard(kWizardSuffix, GMainForm->WizardServer());
  }
}

TORVAMainForm* MainForm() {
  return GMainForm.data();
}

void SetAppWizard(std::function<void(const std::string&, IORVAAppWizardServer&)> wizard) {
  GAppWizard = std::move(wizard);
}

int Run(int argc, char** argv) {
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "tavelorix-kvt: no display is available (DISPLAY is not set); start it from a "
                 "desktop session or under xvfb-run\n");
    return 1;
  }
  // The test-automation host comes before anything else and goes after everything.
  std::unique_ptr<TNFBEngineHost> testHost;
  try {
    testHost = std::make_unique<TNFBEngineHost>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tavelorix-kvt: %s\n", e.what());
    return 1;
  }
  const std::string title = ORVAAppInfo::kTitle;
  TORVAApplication app(argc, argv);
  QApplication::setApplicationName(ToQ(title));
  base::SetDialogService(std::make_shared<TORVAQtDialogService>());
  // The log front comes first, so that every later unit (the engine among them) finds the
  // log engine, or the null one when its library is not beside the program.
  zeb::Log4DEngineUtils::Initialize();
  // Dates and times are written "yyyy-mm-dd" and "hh:mm:ss" throughout (base's formats).
  CreateAppInfo();
  std::vector<std::string> args(argv, argv + argc);
  if (!args.empty()) args[0] = base::GetExePath() + base::ExtractFileName(args[0]);
  const std::string commandLine =
      ORVAUniqueAppInstance::BuildCommandLine(AbsoluteFileArgument(args));
  ORVAUniqueAppInstance::SetBringForward(&BringForward);
  if (!ORVAUniqueAppInstance::CheckUniqueInstance(title, &OnSecondInstance, commandLine)) {
    ReleaseAppInfo();
    zeb::Log4DEngineUtils::Finalize();
    return 0;
  }
  if (!GAppWizard) SetAppWizard(&ORVAAppWizardFrm::ShowAppWizard);
  int code = 0;
  std::exception_ptr failure;
  try {
    ShowSplash();
    StartUp(commandLine);
    CloseSplash();
    if (GMainForm) GMainForm->showMaximized();
    code = QApplication::exec();
  } catch (...) {
    failure = std::current_exception();
  }
  ReleaseServices();
  ReleaseAppInfo();
  ORVAUniqueAppInstance::ReleaseUniqueInstance();
  ReleaseMainForms();
  zeb::Log4DEngineUtils::Finalize();
  base::SetDialogService(nullptr);
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tavelorix-kvt: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "tavelorix-kvt: start-up failed\n");
    }
    return 1;
  }
  return code;
}

}  // namespace orva::KVT
