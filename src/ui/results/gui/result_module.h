#pragma once

// The result modules of the result page: each is an IORVAModuleUI made by a result-module
// factory, and takes keys the page passes on (only the difference analysis uses them). A
// module that handles the page's messages also implements IORVAMessageHandler.

#include <QPointer>
#include <memory>

#include "framework/gui/module_ui.h"

class QWidget;

namespace orva {
class IORVABaseProject;
class TORVAToolbarConfig;
}  // namespace orva

namespace vpq {

// Toolbar layouts of the modules without views of their own.
inline constexpr int kResultLayoutID = 10;
// The layout id of the difference analysis before its views exist.
inline constexpr int kQtyCompareLayoutID = 140;
inline constexpr int kQtyCompareModuleID = 104;

class IVPQResultModuleUI : public orva::IORVAModuleUI {
 public:
  // True when the module used the key.
  virtual bool HandleKey(int key) = 0;
};

class IVPQResultModuleFactory : public orva::IORVAFactory {
 public:
  // owner: the page's form; the module's control is made with it as parent.
  virtual std::shared_ptr<IVPQResultModuleUI> CreateModule(
      QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project,
      orva::TORVAToolbarConfig* toolbarConfig) = 0;
};

// What the modules share: the control comes to the front and is enabled while current,
// goes to the back and is disabled otherwise; everything else does nothing. The control is
// the page's: it is deleted with the module unless Qt deleted it first.
class TVPQResultModule : public IVPQResultModuleUI {
 public:
  TVPQResultModule(QWidget* control, int layoutId);
  ~TVPQResultModule() override;

  void Init() override {}
  bool CanClose() override { return true; }
  void Deactivate() override;
  void Activate() override;
  void AfterActivate() override {}
  void SetActive(bool /*active*/) override {}
  void Refresh() override {}
  QWidget* GetControl() override;
  int GetLayoutID() override { return FLayoutID; }
  bool HandleKey(int /*key*/) override { return false; }

 private:
  QPointer<QWidget> FControl;
  int FLayoutID;
};

// A module whose package is not built yet: a blank control under its caption.
std::shared_ptr<IVPQResultModuleUI> CreateEmptyResultModule(QWidget* owner, int moduleId);

}  // namespace vpq
