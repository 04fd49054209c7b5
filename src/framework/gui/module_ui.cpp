/*
 * Supplies a blank page for modules and keeps the table of page factories. RegisterModule enters a
 * factory under a module id in Modules, and the factory's Create builds the page;
 * TORVAEmptyPageFactory uses only the owner and the id of what it is given.
 */
#include "framework/gui/module_ui.h"

#include <QPointer>
#include <QWidget>

namespace orva {

namespace {

class TORVAEmptyPage : public IORVAProjectModuleUI {
 public:
  TORVAEmptyPage(QWidget* owner, int moduleId) : FModuleID(moduleId) {
    FControl = new QWidget(owner);
    FControl->setObjectName("EmptyPage" + QString::number(moduleId));
    FControl->setAutoFillBackground(true);
    FControl->hide();
  }
  // The owner, as Qt parent, may delete the control first; the QPointer is then null and the
  // delete does nothing.
  ~TORVAEmptyPage() override { delete FControl.data(); }
  void Init() override {}
  bool CanClose() override { return true; }
  void Deactivate() override {}
  void Activate() override {}
  void AfterActivate() override {}
  void SetActive(bool /*active*/) override {}
  void Refresh() override {}
  QWidget* GetControl() override { return FControl; }
  int GetLayoutID() override { return FModuleID; }
  QWidget* GetNavBarControl() override { return nullptr; }
  QWidget* GetStatusControl() override { return nullptr; }

 private:
  int FModuleID;
  QPointer<QWidget> FControl;
};

}  // namespace

std::shared_ptr<IORVAProjectModuleUI> TORVAEmptyPageFactory::Create(
    QWidget* ownerForm, int moduleId, TORVAToolbarConfig* /*toolbarConfig*/,
    IORVAProgressBarIntf* /*progress*/, IORVAMenuService* /*menuService*/,
    std::shared_ptr<IORVABaseProject> /*project*/) {
  return std::make_shared<TORVAEmptyPage>(ownerForm, moduleId);
}

namespace ORVAProjectFrm {

TORVAProjectModuleRegistry& Modules() {
  static TORVAProjectModuleRegistry registry;
  return registry;
}

int RegisterModule(int moduleId, const std::string& caption,
                   std::shared_ptr<IORVAProjectModuleFactory> factory) {
  // Registering ids 5, 7, 5 with different factories answers 0, 1, 0. An empty-page factory does
  // not count as a pending one, so it keeps its id.
  return Modules().Register(moduleId, caption, 0, std::move(factory));
}

}  // namespace ORVAProjectFrm

}  // namespace orva
