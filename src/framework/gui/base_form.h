#pragma once

// The base of the program's forms and dialogs: with the process-wide Enter-key switch on,
// Enter moves the focus to the next control (not in grids and multi-line editors) and no
// button is a default button; with it off, Enter presses the default button as usual.
// A form with its own shortcut routing leaves keys to a control that shows a text caret
// unless AllowShortCutWithCaret says otherwise.

#include <QDialog>

class QPushButton;

namespace orva {

namespace ORVABaseFrm {

bool EnterToNextCtrl();
void SetEnterToNextCtrl(bool value);
// A text caret is shown: the focused control edits text.
bool IsCaretShown();

}  // namespace ORVABaseFrm

class TORVABaseForm : public QDialog {
 public:
  explicit TORVABaseForm(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

  virtual bool CanEnterMoveFocus(QWidget* activeControl) const;
  virtual bool AllowShortCutWithCaret(int key) const;
  // Runs once, before the form is first shown; overrides call the base first.
  virtual void InitForm();

  bool OwnShortCuts() const { return FOwnShortCuts; }
  void SetOwnShortCuts(bool value) { FOwnShortCuts = value; }
  bool KeyPreview() const { return FKeyPreview; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool FOwnShortCuts = false;
  bool FKeyPreview = false;
  bool FInitialized = false;
};

// A sizeable dialog with one button "关闭" at the bottom (default and cancel).
class TORVADialog1BaseForm : public TORVABaseForm {
 public:
  explicit TORVADialog1BaseForm(QWidget* parent = nullptr);
  QWidget* ClientArea() const { return FClient; }
  QPushButton* CloseButton() const { return FClose; }

 private:
  QWidget* FClient;
  QPushButton* FClose;
};

// A fixed dialog with "确定" (default, OK) and "取消" (cancel) at the bottom.
class TORVADialog2BaseForm : public TORVABaseForm {
 public:
  explicit TORVADialog2BaseForm(QWidget* parent = nullptr);
  QWidget* ClientArea() const { return FClient; }
  QPushButton* OkButton() const { return FOk; }
  QPushButton* CancelButton() const { return FCancel; }

 private:
  QWidget* FClient;
  QPushButton* FOk;
  QPushButton* FCancel;
};

}  // namespace orva
