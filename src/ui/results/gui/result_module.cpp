/*
 * Brings a result module's control to the front or sends it to the back, and makes blank modules
 * that carry only a layout id and an object name.
 */
#include "ui/results/gui/result_module.h"

#include <QWidget>

namespace vpq {

TVPQResultModule::TVPQResultModule(QWidget* control, int layoutId)
    : FControl(control), FLayoutID(layoutId) {}

TVPQResultModule::~TVPQResultModule() {
  // A control that Qt has already deleted reads as null through the QPointer, and deleting null
  // does nothing.
  delete FControl.data();
}

QWidget* TVPQResultModule::GetControl() {
  return FControl;
}

void TVPQResultModule::Deactivate() {
  if (!FControl) return;
  FControl->lower();
  FControl->setEnabled(false);
}

void TVPQResultModule::Activate() {
  if (!FControl) return;
  FControl->raise();
  FControl->setEnabled(true);
}

std::shared_ptr<IVPQResultModuleUI> CreateEmptyResultModule(QWidget* owner, int moduleId) {
  auto* control = new QWidget(owner);
  control->setObjectName("EmptyResultModule" + QString::number(moduleId));
  return std::make_shared<TVPQResultModule>(
      control, moduleId == kQtyCompareModuleID ? kQtyCompareLayoutID : kResultLayoutID);
}

}  // namespace vpq
