#pragma once

// The process-wide holder of the shell's UI registries: the form centre (which dockable
// forms belong to which module; -1 is the main window) and the toolbar dock and toolbar
// centres (toolbar_service.h). Each is made on first use; ReleaseInstance frees the toolbar
// centre, the dock centre and the form centre in that order.

#include <QMainWindow>
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

namespace orva {

class TORVATBDockCenter;
class TORVAToolbarCenter;

class TORVAFormCenter {
 public:
  // Adds the form to the module's list unless it is there; a form that carries a dock server
  // goes to the front, any other to the end.
  void RegisterForm(QWidget* form, int moduleId);
  void UnregisterForm(QWidget* form);
  // The module's live forms in order; empty when none.
  std::vector<QWidget*> GetModuleForms(int moduleId) const;

 private:
  std::map<int, std::vector<QPointer<QWidget>>> FModules;
};

namespace ORVAFormService {

// Marks form as the carrier of a dock server: the main window whose dock widgets it holds.
void SetDockServer(QWidget* form, QMainWindow* server);
QMainWindow* DockServerOf(const QWidget* form);

}  // namespace ORVAFormService

class TORVAUiService {
 public:
  static TORVAUiService& Instance();
  static void ReleaseInstance();
  ~TORVAUiService();

  TORVAFormCenter& GetFormCenter();
  TORVATBDockCenter& GetTBDockCenter();
  // Made over "ToolbarInfo" of the user settings model (UserInfo.ZEB).
  TORVAToolbarCenter& GetToolbarCenter();

 private:
  std::unique_ptr<TORVAFormCenter> FFormCenter;
  std::unique_ptr<TORVATBDockCenter> FTBDockCenter;
  std::unique_ptr<TORVAToolbarCenter> FToolbarCenter;
};

}  // namespace orva
