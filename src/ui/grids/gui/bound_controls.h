#pragma once

// Edit box, memo and check box bound to one field of a record data source. They start
// disabled and read-only; with a record they show the field (or their display expression)
// and follow its changes. While focused they show the field's own text; leaving them, Return
// in the edit box, and a text set by the program write the text back, and the command the
// write made goes to OnLogCommand. A write the engine refuses brings the last shown text back.

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <memory>
#include <string>

#include "ui/grids/record_data_source.h"

namespace grids {

// The properties the three controls share, forwarded to their handler.
class TZEBBoundControl : public IZEBControlStub {
 public:
  TZEBRecordDataSource* GetDataSource() const { return FHandler->GetDataSource(); }
  void SetDataSource(TZEBRecordDataSource* source) { FHandler->SetDataSource(source); }
  const std::string& GetFieldName() const { return FHandler->GetFieldName(); }
  virtual void SetFieldName(const std::string& name) { FHandler->SetFieldName(name); }
  const std::string& GetEnableExpr() const { return FHandler->GetEnableExpr(); }
  void SetEnableExpr(const std::string& text) { FHandler->SetEnableExpr(text); }
  const std::string& GetReadOnlyExpr() const { return FHandler->GetReadOnlyExpr(); }
  void SetReadOnlyExpr(const std::string& text) { FHandler->SetReadOnlyExpr(text); }
  TZEBControlHandler& Handler() const { return *FHandler; }

  TZEBControlLogCommandEvent OnLogCommand;

 protected:
  void CreateHandler() { FHandler = std::make_unique<TZEBControlHandler>(this); }
  // The handler detaches while the control can still answer it.
  void FreeHandler() {
    if (FHandler) FHandler->SetDataSource(nullptr);
    FHandler.reset();
  }
  // Runs a write from a window event: a refusal reaches the user as a prompt.
  static void Report(const std::function<void()>& write);

  std::unique_ptr<TZEBControlHandler> FHandler;
  bool FUpdating = false;
};

// The text controls' shared part: what was shown last, and the commit.
class TZEBTextBoundControl : public TZEBBoundControl {
 public:
  const std::string& GetDisplayExpr() const { return FHandler->GetDisplayExprText(); }
  void SetDisplayExpr(const std::string& text) { FHandler->SetDisplayExpr(text); }
  // Writes the control's text when it differs from what was shown; raises a refusal after
  // the shown text came back.
  void Commit();
  const std::string& LastShownText() const { return FLastShown; }

 protected:
  virtual std::string ControlText() const = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual bool ControlFocused() const = 0;
  // Shows a text, or the field's own text while focused.
  void ShowText(const std::string& text);

  std::string FLastShown;
};

class TZEBEdit : public QLineEdit, public TZEBTextBoundControl {
 public:
  explicit TZEBEdit(QWidget* parent = nullptr);
  ~TZEBEdit() override;

  void SetControlEnabled(bool value) override { setEnabled(value); }
  void SetControlReadOnly(bool value) override { setReadOnly(value); }
  void SetControlText(const std::string& text) override { ShowText(text); }
  void RecordChanged(const std::shared_ptr<zeb::IZEBRecord>& record) override;

 protected:
  std::string ControlText() const override { return text().toStdString(); }
  void SetText(const std::string& value) override;
  bool ControlFocused() const override { return hasFocus(); }
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

class TZEBMemo : public QPlainTextEdit, public TZEBTextBoundControl {
 public:
  explicit TZEBMemo(QWidget* parent = nullptr);
  ~TZEBMemo() override;

  void SetControlEnabled(bool value) override { setEnabled(value); }
  void SetControlReadOnly(bool value) override { setReadOnly(value); }
  void SetControlText(const std::string& text) override { ShowText(text); }
  void RecordChanged(const std::shared_ptr<zeb::IZEBRecord>& record) override;

 protected:
  std::string ControlText() const override { return toPlainText().toStdString(); }
  void SetText(const std::string& value) override;
  bool ControlFocused() const override { return hasFocus(); }
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

class TZEBCheckBox : public QCheckBox, public TZEBBoundControl {
 public:
  explicit TZEBCheckBox(QWidget* parent = nullptr);
  ~TZEBCheckBox() override;

  // The display expression follows the field name.
  void SetFieldName(const std::string& name) override;
  bool GetAllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool value);

  void SetControlEnabled(bool value) override { setEnabled(value); }
  void SetControlReadOnly(bool) override {}
  void SetControlText(const std::string&) override { ShowState(); }
  void RecordChanged(const std::shared_ptr<zeb::IZEBRecord>& record) override;

 protected:
  void nextCheckState() override;

 private:
  void ShowState();
  bool FAllowGrayed = false;
};

}  // namespace grids
