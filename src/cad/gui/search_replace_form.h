#pragma once

// The dialog "批量替换": a search text and a replacement, each a combo box remembering the last
// ten texts, and the actions Replace, Replace all, Find next and Close. It stays on top of the
// program and lets the user work in the view while it is open. One instance serves the whole
// process; each use binds it to a new target.

#include <memory>

#include "cad/search_replace.h"
#include "framework/gui/base_form.h"

class QAction;
class QComboBox;
class QLabel;
class QPushButton;

namespace mxt::gui {

class TMXTSearchAndReplaceForm : public orva::TORVABaseForm, public IMXTSearchAndReplaceDialog {
 public:
  // Creates the single dialog when there is none, binds target and shows it, modal or not.
  static TMXTSearchAndReplaceForm* Execute(std::shared_ptr<IMXTSearchAndReplaceOprt> target,
                                           bool modal);
  // The single dialog, nil before the first use.
  static TMXTSearchAndReplaceForm* Instance();

  ~TMXTSearchAndReplaceForm() override;

  // IMXTSearchAndReplaceDialog
  bool IsVisible() const override { return isVisible(); }
  void HideAndRelease() override;

  // Closing the dialog in any way (the close action, the window's close button, Esc) tells the
  // target to finish and lets it go.
  void reject() override;

  TMXTSearchAndReplaceLogic& Logic() { return FLogic; }
  QComboBox* SearchBox() const { return FSearch; }
  QComboBox* ReplaceBox() const { return FReplace; }
  QAction* ReplaceAction() const { return FAcReplace; }
  QAction* ReplaceAllAction() const { return FAcReplaceAll; }
  QAction* SearchNextAction() const { return FAcSearchNext; }
  QAction* CloseAction() const { return FAcClose; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit TMXTSearchAndReplaceForm(QWidget* parent);
  void UpdateActions();
  void RunAction(void (TMXTSearchAndReplaceLogic::*action)(const std::string&, const std::string&));
  void RefillHistories();

  TMXTSearchAndReplaceLogic FLogic;
  QLabel* FLabelSearch = nullptr;
  QLabel* FLabelReplace = nullptr;
  QComboBox* FSearch = nullptr;
  QComboBox* FReplace = nullptr;
  QPushButton* FBtnReplace = nullptr;
  QPushButton* FBtnReplaceAll = nullptr;
  QPushButton* FBtnSearchNext = nullptr;
  QPushButton* FBtnClose = nullptr;
  QAction* FAcReplace = nullptr;
  QAction* FAcReplaceAll = nullptr;
  QAction* FAcSearchNext = nullptr;
  QAction* FAcClose = nullptr;
};

// Makes the core open this dialog for its search-and-replace targets.
void InstallSearchAndReplaceForm();

}  // namespace mxt::gui
