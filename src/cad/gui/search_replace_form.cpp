/*
 * Presents the search and replace boxes and forwards the user's commands to FLogic, which holds
 * the bound target and the histories. Execute creates or reuses the single form, binds the target
 * and only then shows it. Buttons trigger actions, the three working actions go through RunAction
 * into a method of FLogic, and the combo lists are then refilled from its histories. Closing runs
 * through reject, which ends the target's work, while HideAndRelease lets go of the target without
 * that step.
 */
#include "cad/gui/search_replace_form.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

namespace mxt::gui {

namespace {

// The QPointer goes null when the form is destroyed, so Instance answers null and Execute creates
// a new form.
QPointer<TMXTSearchAndReplaceForm>& SearchFormInstance() {
  static QPointer<TMXTSearchAndReplaceForm> instance;
  return instance;
}

QString SearchFormText(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// A button that shows and runs an action, enabled with it.
void BindSearchFormButton(QPushButton* button, QAction* action) {
  // Runs once by hand because changed reports only later changes. The button is the connection's
  // context object, so the lambda is never called for a destroyed button.
  const auto follow = [button, action] {
    button->setText(action->text());
    button->setEnabled(action->isEnabled());
  };
  follow();
  QObject::connect(action, &QAction::changed, button, follow);
  QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
}

QComboBox* NewSearchFormCombo(QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setEditable(true);
  // The histories are kept by the dialog itself, and typing offers no completion.
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setCompleter(nullptr);
  // The same limit as the histories, so a full history fits into the list without being cut.
  combo->setMaxCount(TMXTSearchAndReplaceLogic::kHistorySize);
  return combo;
}

}  // namespace

TMXTSearchAndReplaceForm::TMXTSearchAndReplaceForm(QWidget* parent)
    : orva::TORVABaseForm(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                      Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                                      Qt::WindowCloseButtonHint) {
  setWindowTitle(SearchFormText("批量替换"));
  setModal(false);

  FLabelSearch = new QLabel(SearchFormText("查找内容(&N)："), this);
  FLabelReplace = new QLabel(SearchFormText("替换为(&E)："), this);
  FSearch = NewSearchFormCombo(this);
  FReplace = NewSearchFormCombo(this);
  FLabelSearch->setBuddy(FSearch);
  FLabelReplace->setBuddy(FReplace);

  FAcReplace = new QAction(SearchFormText("替换(&R)"), this);
  FAcReplaceAll = new QAction(SearchFormText("全部替换(&A)"), this);
  FAcSearchNext = new QAction(SearchFormText("查找下一个(&F)"), this);
  FAcClose = new QAction(SearchFormText("关闭"), this);
  FBtnReplace = new QPushButton(this);
  FBtnReplaceAll = new QPushButton(this);
  FBtnSearchNext = new QPushButton(this);
  FBtnClose = new QPushButton(this);
  BindSearchFormButton(FBtnReplace, FAcReplace);
  BindSearchFormButton(FBtnReplaceAll, FAcReplaceAll);
  BindSearchFormButton(FBtnSearchNext, FAcSearchNext);
  BindSearchFormButton(FBtnClose, FAcClose);
  // Enter in a box finds the next occurrence rather than pressing whichever button is default.
  for (QPushButton* button : {FBtnReplace, FBtnReplaceAll, FBtnSearchNext, FBtnClose})
    button->setAutoDefault(false);
  FBtnSearchNext->setDefault(true);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(10, 10, 10, 10);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  grid->addWidget(FLabelSearch, 0, 0);
  grid->addWidget(FSearch, 0, 1);
  grid->addWidget(FBtnSearchNext, 0, 2);
  grid->addWidget(FLabelReplace, 1, 0);
  grid->addWidget(FReplace, 1, 1);
  grid->addWidget(FBtnReplace, 1, 2);
  grid->addWidget(FBtnReplaceAll, 2, 2);
  grid->addWidget(FBtnClose, 3, 2);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(4, 1);
  setFixedSize(447, 142);
  setTabOrder(FSearch, FReplace);

  connect(FAcSearchNext, &QAction::triggered, this,
          [this] { RunAction(&TMXTSearchAndReplaceLogic::SearchNext); });
  connect(FAcReplace, &QAction::triggered, this,
          [this] { RunAction(&TMXTSearchAndReplaceLogic::Replace); });
  connect(FAcReplaceAll, &QAction::triggered, this,
          [this] { RunAction(&TMXTSearchAndReplaceLogic::ReplaceAll); });
  connect(FAcClose, &QAction::triggered, this, &QWidget::close);
  // Only the search text decides whether the actions are enabled, so edits in the replacement box
  // need no connection.
  connect(FSearch, &QComboBox::editTextChanged, this, [this] { UpdateActions(); });
  FSearch->installEventFilter(this);
  FReplace->installEventFilter(this);
  // Sets the starting state, as editTextChanged reports only edits made from now on.
  UpdateActions();
}

// The boxes are child widgets, which the QWidget base deletes after this body has run. The filter
// is taken off while the boxes and this form are both still whole.
TMXTSearchAndReplaceForm::~TMXTSearchAndReplaceForm() {
  FSearch->removeEventFilter(this);
  FReplace->removeEventFilter(this);
}

TMXTSearchAndReplaceForm* TMXTSearchAndReplaceForm::Instance() {
  return SearchFormInstance().data();
}

// A call while the form is open swaps the target, and Bind does not call Finish on the former one.
// With modal set, the call returns only after the dialog has been closed or hidden; otherwise it
// returns at once.
TMXTSearchAndReplaceForm* TMXTSearchAndReplaceForm::Execute(
    std::shared_ptr<IMXTSearchAndReplaceOprt> target, bool modal) {
  QPointer<TMXTSearchAndReplaceForm>& instance = SearchFormInstance();
  if (!instance) {
    // Owned by no window: it lives as long as the program.
    instance = new TMXTSearchAndReplaceForm(nullptr);
    if (auto* app = QCoreApplication::instance())
      QObject::connect(app, &QCoreApplication::aboutToQuit, instance.data(), &QObject::deleteLater);
  }
  TMXTSearchAndReplaceForm* form = instance.data();
  form->FLogic.Bind(std::move(target));
  if (modal) {
    form->exec();
  } else {
    form->show();
    form->raise();
    form->activateWindow();
  }
  return form;
}

// Hiding does not pass through reject, so FLogic.Close does not run and the target gets no Finish
// from here.
void TMXTSearchAndReplaceForm::HideAndRelease() {
  FLogic.Release();
  hide();
}

// The three actions share one state, which is why RunAction can test FAcSearchNext on behalf of
// whichever was triggered.
void TMXTSearchAndReplaceForm::UpdateActions() {
  const bool enabled =
      TMXTSearchAndReplaceLogic::ActionsEnabled(FSearch->currentText().toStdString());
  for (QAction* action : {FAcReplace, FAcReplaceAll, FAcSearchNext}) action->setEnabled(enabled);
}

// Takes the FLogic method as a member pointer, so that the three actions share the same guard, the
// same reading of the boxes and the same refill.
void TMXTSearchAndReplaceForm::RunAction(
    void (TMXTSearchAndReplaceLogic::*action)(const std::string&, const std::string&)) {
  // The actions run from buttons and keys alike; a disabled one does nothing.
  if (!FAcSearchNext->isEnabled()) return;
  const std::string search = FSearch->currentText().toStdString();
  const std::string replacement = FReplace->currentText().toStdString();
  (FLogic.*action)(search, replacement);
  // The call above may have added both texts to the histories, so the drop-down lists are rebuilt.
  RefillHistories();
}

// Rebuilding a list disturbs the edit text: clear empties it, and adding items to an empty combo
// selects the first. With history "a", "b" and "b" typed, the box would end up showing "a", so the
// typed text is saved and put back. Signals are blocked meanwhile to keep editTextChanged from
// toggling the actions halfway, and UpdateActions makes up for it at the end.
void TMXTSearchAndReplaceForm::RefillHistories() {
  const auto refill = [](QComboBox* combo, const std::vector<std::string>& history) {
    const QString typed = combo->currentText();
    QStringList items;
    for (const std::string& text : history) items << QString::fromStdString(text);
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(items);
    combo->setEditText(typed);
  };
  refill(FSearch, FLogic.SearchHistory());
  refill(FReplace, FLogic.ReplaceHistory());
  UpdateActions();
}

void TMXTSearchAndReplaceForm::reject() {
  // A close of the window arrives here too.
  FLogic.Close();
  // Hides the dialog, and ends exec when it was shown modal.
  QDialog::reject();
}

bool TMXTSearchAndReplaceForm::eventFilter(QObject* watched, QEvent* event) {
  // The combo box, not its line edit, holds the focus (the edit's focus goes to it).
  if (event->type() == QEvent::FocusOut && (watched == FSearch || watched == FReplace)) {
    // The cast is sound because watched has just been compared with the two boxes.
    const auto* combo = static_cast<QComboBox*>(watched);
    // This only warns: the text stays as typed, and the focus event still goes on to the base
    // class.
    TMXTSearchAndReplaceLogic::CheckLength(combo->currentText().toStdString());
  }
  return orva::TORVABaseForm::eventFilter(watched, event);
}

void InstallSearchAndReplaceForm() {
  MXTSearchAndReplace::SetExecute([](std::shared_ptr<IMXTSearchAndReplaceOprt> target,
                                     bool modal) -> IMXTSearchAndReplaceDialog* {
    return TMXTSearchAndReplaceForm::Execute(std::move(target), modal);
  });
}

}  // namespace mxt::gui
