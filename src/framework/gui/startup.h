#pragma once

// Start-up and shut-down of the program: the application information, one instance per
// user, the splash, the screen cursors, the main form and its companions, the registries
// the main form and the project form read (in their fixed order), the command line, and at
// the end the release of the process-wide services in their fixed order.

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "framework/base_project.h"

namespace orva {

class IORVAAppWizardServer;
class IORVANewProjectFormExecutor;
class IORVAOptionPanelFactory;
class IORVAProjectModuleFactory;
class TORVAMainForm;

namespace KVT {

inline constexpr char kMsgCloseModalFirst[] = "请关闭当前窗体，再重新双击打开工程！";
inline constexpr char kWizardSuffix[] = "KVT2011";
inline constexpr char kMsgStartUpFailed[] = "程序无法启动：\r\n%s";
// The pictures of the splash and the about box, in the support folder.
inline constexpr char kSplashPicture[] = "Splash.svg";
inline constexpr char kAboutPicture[] = "About.svg";
inline constexpr char kQtTranslatorName[] = "qtbase_zh_CN";

// Creates AppInfo with this product's identity, the projects and common data folders, and
// copies the shipped models the common data folder lacks.
void CreateAppInfo();
void ReleaseAppInfo();
// User information, system model manager, UI service, in that order.
void ReleaseServices();
void ShowSplash();
void CloseSplash();
void RegisterCursors();
// Icons, this system's actions, the main form with its toolbar configuration, project
// class and caption.
void CreateMainForms();
// The project class the main form opens projects with; the program hands in the comparison
// project before start-up (nil: the framework's base project).
void SetProjectClass(TORVAProjectClass projectClass);
// The form behind "新建", handed in by the program before start-up; the main form gets it when
// it is made, so the welcome wizard's "新建向导" works from the first start (nil: none).
void SetNewProjectExecutor(std::shared_ptr<IORVANewProjectFormExecutor> executor);
// Frees the main form and the modules made with it.
void ReleaseMainForms();
// Takes "多边形管理(&P)..." out of the tools menu unless the program handed in its handler.
void HidePolygonMenu();
// The work of "多边形管理(&P)...", handed in by the program before start-up (the framework cannot
// reach the polygon library); without it the item is taken out of the menu.
void SetPolygonManagerHandler(std::function<void()> handler);
// Option panels, compare-condition modules, compare-result modules and project pages, each
// in its fixed order; a page whose subsystem is not built yet is an empty page.
void RegisterModules();
// The factory of the report page (page 3), handed in by the program before start-up; nil:
// an empty page.
void SetReportPageFactory(std::shared_ptr<IORVAProjectModuleFactory> factory);
// The options panel "其它" the shell registers after its own "文件" (a pending entry until
// the program hands one in).
void SetOtherOptionPanelFactory(std::shared_ptr<IORVAOptionPanelFactory> factory);

// True unless param begins with '-'.
bool IsFileArgument(const std::string& param);
// Opens an existing project file (a bare name from the projects folder); a missing file is
// ignored without a message.
void OpenFileArgument(const std::string& path);
// Acts on a whole command line (program first): opens its file argument, or takes the
// caller of "--gbc=<n>".
void HandleCommandLine(const std::string& commandLine);
// The end of a hand-over: shows the main form when hidden, restores it when minimised, then
// raises and activates the modal window when one is up, else the main form. False without a
// main form.
bool BringForward();
// The callback of the single-instance guard.
void OnSecondInstance(const std::string& commandLine);
// Whether start-up ends with the welcome wizard: no parameter, or a first parameter that is
// an option other than "-s".
bool ShouldShowWizard(const std::string& commandLine);
// The active form or the main form is modal or disabled.
bool IsModalActive();

void StartUp(const std::string& commandLine);
// Qt's own texts in Chinese (Qt's translation catalogue) and the program's icon theme; once
// the application object exists.
void ApplyDesktopLook();
// The message shown when start-up fails, and showing it (in a box, and on stderr).
std::string StartUpFailureText(const std::exception_ptr& failure);
void ReportStartUpFailure(const std::exception_ptr& failure);
// Opens the user's settings; a damaged UserInfo.ZEB is put aside and replaced by the shipped
// one, and the user is told so. An older SysInfo.ZEB first takes in what this build ships
// (TORVASysModelManager::UpgradeSysInfo); one that cannot be upgraded is named to the user.
void OpenUserSettings();
// The program: answers its exit code.
int Run(int argc, char** argv);

TORVAMainForm* MainForm();
// The welcome wizard, shown at the end of start-up when the command line asks for it; none
// by default.
void SetAppWizard(
    std::function<void(const std::string& suffix, IORVAAppWizardServer& server)> wizard);

}  // namespace KVT

}  // namespace orva
