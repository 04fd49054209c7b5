#pragma once

// TMemoDialog: a small modal form that edits a multi-line text, opened from a cell's edit
// button. EditMemo creates it, shows it and hands back the text when the user confirms.

#include <string>

#include "framework/gui/base_form.h"

class QPlainTextEdit;
class QPushButton;
class QWidget;
class QFrame;

namespace grids {

class TMemoDialog : public orva::TORVABaseForm {
 public:
  explicit TMemoDialog(QWidget* parent = nullptr);

  // True when the user confirmed; only then text receives the edited text. The title is
  // "编辑" followed by the caption. A read-only memo can be selected but not changed.
  static bool EditMemo(const std::string& caption, std::string& text, bool readOnly);

  QPlainTextEdit* memLine() const { return FMemLine; }
  QPushButton* btnOK() const { return FOk; }
  QPushButton* btnCancel() const { return FCancel; }

  void acOkExecute();
  void acCancelExecute();

 private:
  QPlainTextEdit* FMemLine;
  QWidget* FPanel;
  QFrame* FBevel;
  QPushButton* FOk;
  QPushButton* FCancel;
};

}  // namespace grids
