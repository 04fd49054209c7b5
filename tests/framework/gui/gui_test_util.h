#pragma once

// Helpers of the shell's tests: one QApplication for the test program, and a sandbox in
// which every folder the program uses (data, documents, settings, temporary and runtime
// folders) is fresh, the shipped models are installed, the answering dialog service
// records every box, and every process-wide registry of the shell starts empty.

#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/dialogs.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/app_info.h"
#include "framework/base_project.h"
#include "framework/framework_test_util.h"
#include "framework/gui/cursors.h"
#include "framework/gui/file_dialogs.h"
#include "framework/gui/module_registry.h"
#include "framework/gui/module_ui.h"
#include "framework/gui/path_center.h"
#include "framework/gui/project_form_logic.h"
#include "framework/gui/startup.h"
#include "framework/gui/ui_service.h"
#include "framework/gui/unique_instance.h"
#include "framework/project_file.h"
#include "framework/sys_model_manager.h"
#include "framework/system_model_source.h"

namespace orva::test {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "test_framework_gui";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    // A program that made its application already (the OpenGL tests' main) keeps it: a second
    // one would take over the first's state and leave it unfreed.
    auto* made = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!made) made = new QApplication(argc, argv);
    // The program's look: Qt's texts in Chinese, the program's icon theme.
    KVT::ApplyDesktopLook();
    return made;
  }();
  return *app;
}

// Every process-wide object of the shell back to its empty state.
inline void ResetShell() {
  KVT::ReleaseMainForms();
  KVT::SetAppWizard(nullptr);
  ORVAUniqueAppInstance::ReleaseUniqueInstance();
  ORVAUniqueAppInstance::SetBringForward(nullptr);
  KVT::ReleaseServices();
  AppInfo.reset();
  ORVAProjectFrm::Modules().Clear();
  ORVAProjectFrm::SetCallerWindow(0);
  ORVARegistries::OptionPanels().Clear();
  ORVARegistries::CompareConditionModules().Clear();
  ORVARegistries::CompareResultModules().Clear();
  ORVACursors::Clear();
  ORVADialogs::SetDialogHook(nullptr);
  ORVADialogs::PathCenter().Clear();
  QApplication::processEvents();
}

class TGuiSandbox {
 public:
  TGuiSandbox() : FDialogs(std::make_shared<base::TAnsweringDialogService>()) {
    App();
    const char* old = ::getenv("XDG_RUNTIME_DIR");
    if (old != nullptr) FOldRuntime = old;
    std::filesystem::create_directories(FBox / "run");
    std::filesystem::permissions(FBox / "run", std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (FBox / "run").c_str(), 1);
    ResetShell();
    base::SetDialogService(FDialogs);
    AppInfo = ORVAAppInfo::CreateAppInfo();
    ORVAAppInfo::CreateProductFolders(*AppInfo);
    TORVASysModelManager::InstallSysModels();
  }
  ~TGuiSandbox() {
    ResetShell();
    base::SetDialogService(nullptr);
    if (FOldRuntime) {
      ::setenv("XDG_RUNTIME_DIR", FOldRuntime->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
  }
  TGuiSandbox(const TGuiSandbox&) = delete;
  TGuiSandbox& operator=(const TGuiSandbox&) = delete;

  std::string operator/(const std::string& name) const { return FBox / name; }
  const std::string& Root() const { return FBox.Root(); }
  base::TAnsweringDialogService& Dialogs() { return *FDialogs; }
  std::string ProjectsPath() const { return AppInfo->GetProjectsPath(); }

  // A project container as the shell writes one; a name starting with '~' is a new project.
  std::string MakeProject(const std::string& path, const std::string& description = "示例工程") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    TORVAProjectFile file(path);
    file.Open(true);
    Engine()->GetSaver()->Save(file.WorkFolder() + kProjDataFile, *ProjectModel(description));
    file.AddFile(file.WorkFolder() + kProjDataFile);
    file.Save();
    file.Close();
    return path;
  }

  // The model of a small project: its description and one element with a quantity.
  static std::shared_ptr<zeb::IZEBModel> ProjectModel(const std::string& description) {
    TSystemModelSource source;
    source.AddText(
        "database Business\n"
        "table ProjInfo Kind=Property\n"
        "field Description ShortString Default=\"" +
            description +
            "\"\n"
            "row\n"
            "database DB\n"
            "table Element\n"
            "field ID Key\n"
            "field Name ShortString\n"
            "field Qty Float\n"
            "columns ID Name Qty\n"
            "values 1 KZ1 1.5\n",
        "project.txt");
    return source.Build(*Engine());
  }

 private:
  TSandbox FBox;
  std::shared_ptr<base::TAnsweringDialogService> FDialogs;
  std::optional<std::string> FOldRuntime;
};

// The quantity of the project's first element, and a logged change of it.
inline double Qty(const IORVABaseProject& project) {
  return project.GetModel()->FindTable("DB", "Element")->Item(0)->GetAsFloat("Qty");
}

inline void EditQty(IORVABaseProject& project, double qty) {
  project.GetModel()->FindTable("DB", "Element")->Item(0)->SetAsFloat("Qty", qty);
  project.LogCommand("撤销修改", "恢复修改");
}

}  // namespace orva::test
