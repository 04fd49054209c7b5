#pragma once

// The options dialog "选项": one page per registered option panel, each built afresh over
// the user settings model every time the dialog opens. All edits of one showing are one
// transaction of that model: OK keeps them, anything else undoes them.

#include <QPointer>
#include <memory>
#include <string>

#include "framework/gui/base_form.h"
#include "framework/gui/module_registry.h"

class QTabWidget;
class QPushButton;

namespace zeb {
class IZEBModel;
}

namespace orva {

inline constexpr char kMsgConfirmRestoreDefaults[] = "确认是否恢复默认设置？";

// A page of the dialog; the page's widget belongs to the dialog.
class IORVAOptionPanel {
 public:
  virtual ~IORVAOptionPanel() = default;
  // Places the page on the given tab sheet.
  virtual void SetParent(QWidget* sheet) = 0;
  virtual void RestoreDefaults() = 0;
  // Whether the dialog offers "恢复默认值" for this page.
  virtual bool CanRestoreDefaults() const = 0;
};

class IORVAOptionPanelFactory : public IORVAFactory {
 public:
  // A new page owned by owner over the two models.
  virtual IORVAOptionPanel* CreatePanel(QWidget* owner,
                                        const std::shared_ptr<zeb::IZEBModel>& userModel,
                                        const std::shared_ptr<zeb::IZEBModel>& sysModel) = 0;
};

class TORVAOptionForm : public TORVADialog2BaseForm {
 public:
  // Appends to the panel table (ORVARegistries::OptionPanels); the same factory twice gives
  // two pages. Entries whose factory is not an option-panel factory yet get no page.
  static void RegisterPanel(const std::string& caption,
                            std::shared_ptr<IORVAOptionPanelFactory> factory);
  // Runs the dialog; answers its modal result (kMrCancel after an exception).
  static int ShowOptions(const std::shared_ptr<zeb::IZEBModel>& userModel,
                         const std::shared_ptr<zeb::IZEBModel>& sysModel);

  TORVAOptionForm(const std::shared_ptr<zeb::IZEBModel>& userModel,
                  const std::shared_ptr<zeb::IZEBModel>& sysModel);

  QTabWidget* Pages() const { return FPages; }
  QPushButton* SetDefaultButton() const { return FSetDefault; }
  IORVAOptionPanel* CurrentPanel() const;
  // "恢复默认值": asks, then resets the current page.
  void SetDefaultClick();

 private:
  void PageChanged();

  QTabWidget* FPages;
  QPushButton* FSetDefault;
  std::vector<IORVAOptionPanel*> FPanels;
};

}  // namespace orva
