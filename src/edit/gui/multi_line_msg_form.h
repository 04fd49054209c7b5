#pragma once

// The modal window that shows the messages of an element check, all in one read-only text.

#include <functional>
#include <memory>
#include <string>

#include "framework/gui/base_form.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace mxt {

class IMXTProjectModelState;

class TShowMultiLineMsgForm : public orva::TORVABaseForm {
 public:
  explicit TShowMultiLineMsgForm(QWidget* parent = nullptr);

  QPlainTextEdit* Memo() const { return FMemo; }
  QWidget* ButtonPanel() const { return FButtonPanel; }
  QPushButton* CloseButton() const { return FClose; }
  // Offers to keep showing the virtual-wall message; hidden, as nothing asks the user.
  QCheckBox* ShowVirtualWallBox() const { return FShowVirtualWall; }

  void SetModelState(std::shared_ptr<IMXTProjectModelState> state) {
    FModelState = std::move(state);
  }
  // Called when the window closes.
  std::function<void()> OnClose;

 protected:
  void done(int result) override;

 private:
  QPlainTextEdit* FMemo;
  QWidget* FButtonPanel;
  QPushButton* FClose;
  QCheckBox* FShowVirtualWall;
  std::shared_ptr<IMXTProjectModelState> FModelState;
  bool FCloseReported = false;
};

// The window's part of MXTShowMultiLineMsg: shows the text modally and frees the window.
void ShowMultiLineMsgForm(std::shared_ptr<IMXTProjectModelState> modelState,
                          const std::string& caption, bool withVirtualWallOption,
                          const std::string& text);
// Lets the core's ShowErrList and ShowMultiLineMsg show the window.
void InstallMultiLineMsgForm();

}  // namespace mxt
