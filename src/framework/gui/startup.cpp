/*
 * Takes the process from its arguments to its exit code. Run sets up the Qt application, the
 * dialogs, the log and the application information, then passes its command line to the
 * single-instance check; a process that finds another one running ends there. The remaining one
 * goes through StartUp, which makes the main form, fills the registries and acts on the command
 * line, and then enters the event loop. The main form and the parts handed in by the setters live
 * in statics, so a part set late can miss the moment it is read. Errors caught on the way are kept
 * and shown after the teardown.
 */
#include "framework/gui/startup.h"
#include "framework/usage_client.h"

#include <QAction>
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/format.h"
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
#include "framework/sys_model_manager.h"
#include "framework/test_host.h"
#include "platform/log_engine.h"

namespace orva::KVT {

namespace {

// A QPointer turns null when the form is deleted, by whatever route, so the functions here test it
// before use.
QPointer<TORVAMainForm> GMainForm;
std::function<void(const std::string&, IORVAAppWizardServer&)> GAppWizard;
std::shared_ptr<IORVAProjectModuleFactory> GReportPageFactory;
std::shared_ptr<IORVAOptionPanelFactory> GOtherOptionPanelFactory;

std::shared_ptr<IORVAFactory> Pending(const char* className) {
  return std::make_shared<TORVAPendingFactory>(className);
}

}  // namespace

bool BringForward() {
  TORVAMainForm* form = GMainForm.data();
  if (form == nullptr) return false;
  if (form->isHidden()) form->show();
  if (form->isMinimized()) form->showMaximized();
  // A modal window (the welcome wizard, a dialog) stays in front and keeps the input: raising
  // the main form over it would leave both unusable.
  QWidget* front = QApplication::activeModalWidget();
  if (front == nullptr) front = form;
  front->raise();
  front->activateWindow();
  return true;
}

namespace {

// A relative file argument made absolute here: a running instance that receives it works in
// another folder. A bare name stays, it names a file of the projects folder.
std::vector<std::string> AbsoluteFileArgument(std::vector<std::string> args) {
  // Only the first parameter can be a file, args[0] being the program. The empty text is tested
  // separately because IsFileArgument accepts it.
  if (args.size() < 2 || args[1].empty() || !IsFileArgument(args[1])) return args;
  const std::string file = base::Trim(args[1]);
  // With /home/u as the current folder, "sub/a.x" becomes "/home/u/sub/a.x", while "a.x" and
  // "/tmp/a.x" stay as they are. A parameter of blanks trims to nothing, finds no '/' and so never
  // reaches file[0].
  if (file.find('/') != std::string::npos && file[0] != '/') {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(file, ec);
    if (!ec) args[1] = absolute.lexically_normal().string();
  }
  return args;
}

std::string NoDisplayText(const std::string& display) {
  if (display.empty()) {
    return "tavelorix-kvt: no display is available (DISPLAY is not set); start it from a "
           "desktop session or under xvfb-run";
  }
  return "tavelorix-kvt: the display \"" + display +
         "\" cannot be reached; start the program from a desktop session or under xvfb-run";
}

// Qt's messages while the application object is made are held back: when the window system
// cannot be reached Qt ends the process with its own plugin text, which tells a user
// nothing. That end is replaced by the clear message; otherwise the messages pass on.
struct THeldMessage {
  QtMsgType Type;
  // A copy, because the log context holds bare pointers that need not outlive the handler call.
  std::string Category;
  QString Text;
};
QtMessageHandler GPreviousHandler = nullptr;
std::vector<THeldMessage> GHeldMessages;

void HoldQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "%s\n", NoDisplayText(display != nullptr ? display : "?").c_str());
    // Leaves at once, without destructors or exit handlers, as the application object is only half
    // made. Returning from here would let Qt abort the process with its own text.
    std::_Exit(1);
  }
  GHeldMessages.push_back(
      {type, context.category != nullptr ? context.category : std::string(), text});
}

std::unique_ptr<TORVAApplication> MakeApplication(int& argc, char** argv) {
  // The holding handler is in place for the constructor only. It is taken out before the replay
  // below, so that the replayed messages reach the previous handler and are not collected again.
  GPreviousHandler = qInstallMessageHandler(&HoldQtMessage);
  auto app = std::make_unique<TORVAApplication>(argc, argv);
  qInstallMessageHandler(GPreviousHandler);
  for (const THeldMessage& message : GHeldMessages) {
    const QMessageLogContext context(nullptr, 0, nullptr, message.Category.c_str());
    if (GPreviousHandler != nullptr) GPreviousHandler(message.Type, context, message.Text);
  }
  GHeldMessages.clear();
  return app;
}

// One variable with a value is enough, and an empty one counts as unset. QT_QPA_PLATFORM is
// accepted too, since it can choose a platform such as offscreen that needs no display.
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
  ORVASplashFrm::ShowSplash(ORVAFileUtils::GetSupportPath() + kSplashPicture);
}

void CloseSplash() {
  ORVASplashFrm::CloseSplash();
}

void RegisterCursors() {
  ORVACursors::RegisterCursors();
}

namespace {
// A static inside a function is made on first use, so the setter works even when it is called
// while other units are still being initialised.
TORVAProjectClass& RegisteredProjectClass() {
  static TORVAProjectClass projectClass;
  return projectClass;
}
std::shared_ptr<IORVANewProjectFormExecutor>& RegisteredNewProjectExecutor() {
  static std::shared_ptr<IORVANewProjectFormExecutor> executor;
  return executor;
}
}  // namespace

void SetProjectClass(TORVAProjectClass projectClass) {
  RegisteredProjectClass() = std::move(projectClass);
}

void SetNewProjectExecutor(std::shared_ptr<IORVANewProjectFormExecutor> executor) {
  // Copied here first and moved only in the next line; the other way round the stored executor
  // would be empty. A form made later takes the stored one in CreateMainForms, an existing form
  // gets it at once.
  RegisteredNewProjectExecutor() = executor;
  if (GMainForm) GMainForm->SetNewProjectExecutor(std::move(executor));
}

void CreateMainForms() {
  ORVAIconsDM::CreateIconsModule();
  VPQAppActions::CreateActionsModule();
  // A repeated call keeps the existing form and configures it again.
  if (!GMainForm) GMainForm = new TORVAMainForm();
  GMainForm->SetToolbarConfigType(ORVAToolbarConfigClass<TVPQToolbarConfig>());
  GMainForm->CreateToolbarConfig();
  HidePolygonMenu();
  GMainForm->SetCaption(ORVAAppInfo::Current()->GetTitle());
  GMainForm->SetProjectClass(RegisteredProjectClass() ? RegisteredProjectClass()
                                                      : ORVAProjectClass<TORVABaseProject>());
  // Before the welcome wizard can offer "新建".
  if (RegisteredNewProjectExecutor())
    GMainForm->SetNewProjectExecutor(RegisteredNewProjectExecutor());
  // The window is looked up when a document is opened, not now. Should it be gone, DesktopShell
  // gets null and simply minimises nothing.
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
  // The form goes before the action and icon modules, which were made ahead of it in
  // CreateMainForms. Deleting a null pointer does nothing, so this also serves a start that failed
  // before the form was made.
  delete GMainForm.data();
  VPQAppActions::ReleaseActionsModule();
  ORVAIconsDM::ReleaseIconsModule();
}

namespace {
std::function<void()>& PolygonManagerHandler() {
  static std::function<void()> handler;
  return handler;
}
}  // namespace

void SetPolygonManagerHandler(std::function<void()> handler) {
  PolygonManagerHandler() = std::move(handler);
}

// The decision falls when the main form is made: a handler set afterwards does not bring a removed
// item back.
void HidePolygonMenu() {
  if (!GMainForm) return;
  if (PolygonManagerHandler()) {
    QAction* action = GMainForm->Action("acPolygonMgr");
    action->setEnabled(true);
    // The form is the context object, so the connection ends with it. The handler is fetched at
    // each click, so one replaced or cleared later takes effect without connecting again.
    QObject::connect(action, &QAction::triggered, GMainForm.data(), [] {
      if (PolygonManagerHandler()) PolygonManagerHandler()();
    });
    return;
  }
  IORVAMenuService* menu = GMainForm->MenuService();
  menu->BeginUpdate();
  // Ends the menu update on leaving the function, also when RemoveItem throws; BeginUpdate would
  // otherwise stay without its EndUpdate.
  struct TEnd {
    IORVAMenuService* Menu;
    ~TEnd() { Menu->EndUpdate(); }
  } end{menu};
  menu->RemoveItem("miPolygonMgr");
}

void RegisterModules() {
  auto& panels = ORVARegistries::OptionPanels();
  TORVAOptionForm::RegisterPanel("文件", std::make_shared<TORVAFileOptionPanelFactory>());
  // The same factory is listed once however often start-up runs.
  if (GOtherOptionPanelFactory)
    panels.Register(0, "其它", 0, GOtherOptionPanelFactory);
  else
    panels.Register(0, "其它", 0, Pending("TORVAOtherOptionPanelFactory"));

  auto& conditions = ORVARegistries::CompareConditionModules();
  conditions.Register(100, "工程信息", 1, Pending("TORVAProjInfoCompareConditionModuleFactory"));
  conditions.Register(102, "楼层设置", 0, Pending("TORVAFloorCompareConditionModuleFactory"));
  conditions.Register(103, "属性设置", 0, Pending("TORVAPropertyCompareConditionModuleFactory"));

  // The numbers do not ascend (100, 103, 102, 101, 104). Keep the calls in this order, as the
  // registries promise a fixed one.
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
  // The choice between the handed-in factory and the empty page is made once, here; a later
  // SetReportPageFactory does not change the registered page.
  ORVAProjectFrm::RegisterModule(
      3, "报表预览",
      GReportPageFactory ? GReportPageFactory
                         : std::make_shared<TORVAEmptyPageFactory>("TVPQReportPreviewFormFactory"));
}

void SetReportPageFactory(std::shared_ptr<IORVAProjectModuleFactory> factory) {
  GReportPageFactory = std::move(factory);
}

void SetOtherOptionPanelFactory(std::shared_ptr<IORVAOptionPanelFactory> factory) {
  GOtherOptionPanelFactory = std::move(factory);
}

bool IsFileArgument(const std::string& param) {
  return param.empty() || param[0] != '-';
}

void OpenFileArgument(const std::string& path) {
  // A bare name only becomes a real path by way of the projects folder, so existence is tested on
  // the resolved name and not on the text given.
  const std::string file = ORVACommandLine::ResolveFileArgument(
      base::Trim(path), ORVAAppInfo::Current()->GetProjectsPath());
  if (!base::FileExists(file) || !GMainForm) return;
  GMainForm->WizardServer().OpenProject(file);
}

bool IsModalActive() {
  if (QApplication::activeModalWidget() != nullptr) return true;
  // A disabled main form counts as modal even when Qt reports no modal widget; without a main form
  // the answer is false.
  return GMainForm && !GMainForm->isEnabled();
}

void HandleCommandLine(const std::string& commandLine) {
  const int count = ORVAFileUtils::ParamCountOf(commandLine);
  if (count == 0) return;
  const std::string first = ORVAFileUtils::ParamOf(commandLine, 1);
  // The first parameter decides for the whole line. "prog a.x --gbc=5" opens the file and ignores
  // the option; "prog --gbc=5 a.x" takes the caller and opens nothing.
  if (IsFileArgument(first)) {
    // The file is dropped after the prompt, not kept for later, so the user has to open it again.
    if (IsModalActive()) {
      base::ShowPrompt(std::string(kMsgCloseModalFirst));
      return;
    }
    OpenFileArgument(ORVAFileUtils::GetLongPathName(first));
    return;
  }
  // The count leaves out the program, which is parameter 0. The loop therefore runs up to and
  // including count and args ends with count + 1 entries.
  std::vector<std::string> args{ORVAFileUtils::ParamOf(commandLine, 0)};
  for (int i = 1; i <= count; ++i) args.push_back(ORVAFileUtils::ParamOf(commandLine, i));
  const auto items = ORVAGetOpt::GetOptions(args, {base::Variant(std::string("gbc="))}, "");
  for (const auto& item : items) {
    std::int64_t window = 0;
    // An empty value or one that is not a number leaves the registered caller as it was.
    if (item.Name == "gbc" && !item.Value.empty() && base::TryStrToInt64(item.Value, window)) {
      ORVAProjectFrm::SetCallerWindow(window);
    }
  }
}

void OnSecondInstance(const std::string& commandLine) {
  // A hand-over can arrive before the main form is made or after it is freed; it is then dropped.
  if (!GMainForm) return;
  ORVAGuard::Run([&] { HandleCommandLine(commandLine); });
}

bool ShouldShowWizard(const std::string& commandLine) {
  if (ORVAFileUtils::ParamCountOf(commandLine) == 0) return true;
  const std::string first = ORVAFileUtils::ParamOf(commandLine, 1);
  // "prog" and "prog --gbc=5" end with the wizard, "prog a.x" and "prog -s" do not.
  return !IsFileArgument(first) && first != "-s";
}

// The order matters: opening a file needs the main form, and the project pages must be registered
// before a project is opened.
void StartUp(const std::string& commandLine) {
  ORVAPQCommon::StartUsageClient();
  RegisterCursors();
  CreateMainForms();
  RegisterModules();
  HandleCommandLine(commandLine);
  // Waits, with events running, until the splash has had its 2000 ms or is clicked. It is a window
  // that stays on top, so it has to go before the wizard appears.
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

void ApplyDesktopLook() {
  auto* app = QCoreApplication::instance();
  if (app == nullptr) return;
  // Chinese for Qt's own texts too: standard buttons, the file dialog, context menus.
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  // The translator is found again by its object name, so a second call installs no second one. It
  // belongs to the application object and stays there even when loading fails, which means that a
  // failed load is not tried again.
  if (app->findChild<QTranslator*>(kQtTranslatorName) == nullptr) {
    auto* translator = new QTranslator(app);
    translator->setObjectName(kQtTranslatorName);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_",
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QCoreApplication::installTranslator(translator);
    }
  }
  ORVAIconsDM::UseIconTheme();
}

// The exception is thrown again to learn its type. failure must hold one: rethrowing a null
// pointer is undefined.
std::string StartUpFailureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return base::Format(kMsgStartUpFailed, {std::string(e.what())});
  } catch (...) {
    return base::Format(kMsgStartUpFailed, {std::string("未知错误")});
  }
}

void ReportStartUpFailure(const std::exception_ptr& failure) {
  const std::string text = StartUpFailureText(failure);
  // Written before the box is shown, so the text is out even if the box cannot appear.
  std::fprintf(stderr, "tavelorix-kvt: %s\n", text.c_str());
  base::ShowError(text);
}

void OpenUserSettings() {
  // Before anything reads the system model, so that the whole run sees the upgraded one.
  const TORVASysInfoUpgrade upgrade = TORVASysModelManager::UpgradeSysInfo();
  if (!upgrade.Message.empty()) base::ShowPrompt(upgrade.Message);
  const std::string replaced = TORVAUserInfo::OpenOrReplaceDamaged();
  if (!replaced.empty()) base::ShowPrompt(replaced);
}

int Run(int argc, char** argv) {
  // Tested before any Qt object is made, because Qt would end the process itself when it finds no
  // display.
  if (!HasDisplay()) {
    std::fprintf(stderr, "%s\n", NoDisplayText("").c_str());
    return 1;
  }
  // The test-automation host comes before anything else and goes after everything; its
  // failure is shown once a window can be.
  std::unique_ptr<TNFBEngineHost> testHost;
  std::exception_ptr failure;
  try {
    testHost = std::make_unique<TNFBEngineHost>();
  } catch (...) {
    failure = std::current_exception();
  }
  const std::string title = ORVAAppInfo::kTitle;
  // Declared after testHost and therefore destroyed before it, since locals go in reverse order.
  // Every window has to be gone by then, which is why the teardown below frees the main form
  // itself.
  std::unique_ptr<TORVAApplication> app = MakeApplication(argc, argv);
  QApplication::setApplicationName(ToQ(title));
  ApplyDesktopLook();
  base::SetDialogService(std::make_shared<TORVAQtDialogService>());
  // Shows the message first and drops the dialog service after it, because the box goes through
  // that service. The answer 1 becomes the exit code.
  const auto report = [](const std::exception_ptr& reason) {
    ReportStartUpFailure(reason);
    base::SetDialogService(nullptr);
    return 1;
  };
  if (failure) return report(failure);
  // The log front comes first, so that every later unit (the engine among them) finds the
  // log engine, or the null one when its library is not beside the program.
  zeb::Log4DEngineUtils::Initialize();
  // Dates and times are written "yyyy-mm-dd" and "hh:mm:ss" throughout (base's formats).
  try {
    CreateAppInfo();
  } catch (...) {
    zeb::Log4DEngineUtils::Finalize();
    return report(std::current_exception());
  }
  std::vector<std::string> args(argv, argv + argc);
  // Started as "./prog", the entry becomes the program's own folder plus "prog", which no longer
  // depends on the folder the user was in.
  if (!args.empty()) args[0] = base::GetExePath() + base::ExtractFileName(args[0]);
  const std::string commandLine =
      ORVAUniqueAppInstance::BuildCommandLine(AbsoluteFileArgument(args));
  // Both callbacks are handed over before there is a main form, so both test for one.
  ORVAUniqueAppInstance::SetBringForward(&BringForward);
  // When another instance is running, this process undoes its set-up and answers 0: handing over
  // is no failure. It ends before the user settings are opened or any main form is made.
  if (!ORVAUniqueAppInstance::CheckUniqueInstance(title, &OnSecondInstance, commandLine)) {
    ReleaseAppInfo();
    zeb::Log4DEngineUtils::Finalize();
    base::SetDialogService(nullptr);
    return 0;
  }
  // A wizard set before Run is kept; the standard one only fills the gap.
  if (!GAppWizard) SetAppWizard(&ORVAAppWizardFrm::ShowAppWizard);
  int code = 0;
  try {
    // Only the running instance may put a damaged settings file aside.
    OpenUserSettings();
    ShowSplash();
    StartUp(commandLine);
    CloseSplash();
    if (GMainForm) GMainForm->showMaximized();
    code = QApplication::exec();
  } catch (...) {
    failure = std::current_exception();
  }
  // A failed start leaves no splash waiting on top of the message.
  delete ORVASplashFrm::Splash();
  // From here a normal end and a failed start take the same path. The main form must be freed
  // while app still exists, as Qt widgets need the application object.
  ReleaseServices();
  ReleaseAppInfo();
  ORVAUniqueAppInstance::ReleaseUniqueInstance();
  ReleaseMainForms();
  zeb::Log4DEngineUtils::Finalize();
  // Reported only now, when the main form is gone but the application object and the dialog
  // service are still there to show the box.
  if (failure) return report(failure);
  base::SetDialogService(nullptr);
  return code;
}

}  // namespace orva::KVT
