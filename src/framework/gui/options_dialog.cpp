/*
 * Builds a tabbed dialog from the registered panel factories and runs it inside one transaction of
 * the user model. The constructor makes a tab and a panel for each usable entry, and the current
 * tab's index then finds the panel in FPanels for the button that restores defaults. ShowOptions
 * builds the form, opens the transaction, runs the dialog and commits only on kMrOk.
 */
#include "framework/gui/options_dialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "engine/guards.h"
#include "engine/model.h"
#include "framework/gui/modal_run.h"
#include "framework/gui/qt_text.h"

namespace orva {

void TORVAOptionForm::RegisterPanel(const std::string& caption,
                                    std::shared_ptr<IORVAOptionPanelFactory> factory) {
  ORVARegistries::OptionPanels().Append(caption, std::move(factory));
}

TORVAOptionForm::TORVAOptionForm(const std::shared_ptr<zeb::IZEBModel>& userModel,
                                 const std::shared_ptr<zeb::IZEBModel>& sysModel) {
  setWindowTitle(ToQ("选项"));
  FPages = new QTabWidget(ClientArea());
  FPages->setObjectName("pgcOptionPanels");
  FSetDefault = new QPushButton(ToQ("恢复默认值"), ClientArea());
  FSetDefault->setObjectName("btnSetDefault");
  auto* layout = new QVBoxLayout(ClientArea());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FPages);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(FSetDefault);
  buttons->addStretch();
  layout->addLayout(buttons);
  resize(520, 420);

  for (const auto& entry : ORVARegistries::OptionPanels().Entries()) {
    auto factory = std::dynamic_pointer_cast<IORVAOptionPanelFactory>(entry.Factory);
    if (!factory) continue;
    IORVAOptionPanel* panel = factory->CreatePanel(this, userModel, sysModel);
    // Skipped entries add neither tab nor panel, so tab i stays matched to FPanels[i], as
    // CurrentPanel needs.
    if (panel == nullptr) continue;
    auto* sheet = new QWidget();
    FPages->addTab(sheet, ToQ(entry.Caption));
    panel->SetParent(sheet);
    FPanels.push_back(panel);
  }
  connect(FPages, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
  connect(FSetDefault, &QPushButton::clicked, this, [this] { SetDefaultClick(); });
  if (FPages->count() > 0) FPages->setCurrentIndex(0);
  // Called directly because the first tab became current while it was added, before the signal was
  // connected, so setCurrentIndex(0) reports no change.
  PageChanged();
}

IORVAOptionPanel* TORVAOptionForm::CurrentPanel() const {
  const int index = FPages->currentIndex();
  // currentIndex is -1 when there are no tabs.
  if (index < 0 || index >= static_cast<int>(FPanels.size())) return nullptr;
  return FPanels[static_cast<std::size_t>(index)];
}

void TORVAOptionForm::PageChanged() {
  IORVAOptionPanel* panel = CurrentPanel();
  FSetDefault->setVisible(panel != nullptr && panel->CanRestoreDefaults());
}

void TORVAOptionForm::SetDefaultClick() {
  IORVAOptionPanel* panel = CurrentPanel();
  if (panel == nullptr) return;
  if (base::ConfirmDlg(kMsgConfirmRestoreDefaults, 0, base::kDlgYesNo) != base::kMrYes) return;
  panel->RestoreDefaults();
}

int TORVAOptionForm::ShowOptions(const std::shared_ptr<zeb::IZEBModel>& userModel,
                                 const std::shared_ptr<zeb::IZEBModel>& sysModel) {
  TORVAOptionForm form(userModel, sysModel);
  // Without a user model there is nothing to commit or undo, so the dialog runs with no
  // transaction.
  if (!userModel) return ORVAModal::Run(form);
  zeb::TZEBTransaction transaction(*userModel);
  int result = base::kMrCancel;
  try {
    result = ORVAModal::Run(form);
  } catch (...) {
    transaction.Rollback();
    // The exception stops here: the edits are undone and the caller sees a cancelled dialog.
    return base::kMrCancel;
  }
  if (result == base::kMrOk) {
    transaction.Commit();
  } else {
    transaction.Rollback();
  }
  return result;
}

}  // namespace orva
