/*
 * Shows a list of messages in a modal, read-only window. ShowMultiLineMsgForm builds the form on
 * the stack, fills it and runs it until it is closed; InstallMultiLineMsgForm registers that
 * function as the hook of MXTShowMultiLineMsg. The check box writes straight to the shared model
 * state.
 */
#include "edit/gui/multi_line_msg_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "edit/multi_line_msg.h"
#include "framework/gui/qt_text.h"
#include "model/core/project_model_state.h"

namespace mxt {

TShowMultiLineMsgForm::TShowMultiLineMsgForm(QWidget* parent)
    : orva::TORVABaseForm(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                      Qt::WindowCloseButtonHint) {
  setObjectName("ShowMultiLineMsgForm");
  QFont font(QStringLiteral("宋体"));
  font.setPixelSize(12);
  setFont(font);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(0);
  FMemo = new QPlainTextEdit(this);
  FMemo->setObjectName("memMsg");
  FMemo->setReadOnly(true);
  // Without wrapping each message keeps to one row, and long ones are read by scrolling sideways.
  FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(FMemo, 1);
  FButtonPanel = new QWidget(this);
  FButtonPanel->setObjectName("pnlCloseButton");
  FButtonPanel->setFixedHeight(39);
  auto* buttons = new QHBoxLayout(FButtonPanel);
  FShowVirtualWall =
      new QCheckBox(QStringLiteral("继续显示\"墙面不能布置在虚墙上\"的提示信息"), FButtonPanel);
  FShowVirtualWall->setObjectName("clShowPro");
  FShowVirtualWall->setVisible(false);
  buttons->addWidget(FShowVirtualWall);
  buttons->addStretch(1);
  FClose = new QPushButton(QStringLiteral("关闭"), FButtonPanel);
  FClose->setObjectName("btnClose");
  FClose->setDefault(true);
  buttons->addWidget(FClose);
  layout->addWidget(FButtonPanel);
  // The layout margins of 6 on either side add the 12, so the form opens at 383 by 271.
  resize(371 + 12, 259 + 12);
  connect(FClose, &QPushButton::clicked, this, &QDialog::reject);
  // clicked comes only from the user, not from setChecked, so presetting the box does not write to
  // the model state.
  connect(FShowVirtualWall, &QCheckBox::clicked, this, [this](bool checked) {
    if (FModelState) FModelState->SetVirtualWallSwitch(checked);
  });
}

void TShowMultiLineMsgForm::done(int result) {
  // Every way out (the button, Esc, the title bar) ends here once.
  if (!FCloseReported) {
    // Set before the call, so that a handler which closes the form again is not called a second
    // time. The handler runs before the base class ends the dialog.
    FCloseReported = true;
    if (OnClose) OnClose();
  }
  orva::TORVABaseForm::done(result);
}

void ShowMultiLineMsgForm(std::shared_ptr<IMXTProjectModelState> modelState,
                          const std::string& caption, bool withVirtualWallOption,
                          const std::string& text) {
  TShowMultiLineMsgForm form;
  form.setWindowTitle(orva::ToQ(caption));
  // The messages come one a line, each ended by CR LF.
  form.Memo()->setPlainText(orva::ToQ(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  form.ButtonPanel()->setVisible(true);
  if (withVirtualWallOption && modelState) {
    form.ShowVirtualWallBox()->setChecked(modelState->GetVirtualWallSwitch());
  }
  // Moved only after the switch has been read, since modelState is null from here on.
  form.SetModelState(std::move(modelState));
  form.setSizeGripEnabled(true);
  // Blocks until the form is closed, so the form on the stack outlives its use.
  form.exec();
}

// Until this has run, the hook does not lead to this form.
void InstallMultiLineMsgForm() {
  MXTShowMultiLineMsg::SetShowMultiLineMsgHook(&ShowMultiLineMsgForm);
}

}  // namespace mxt
