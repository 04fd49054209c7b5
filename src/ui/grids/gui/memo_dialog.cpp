/*
 * Builds a modal text-editing form in code and runs it for one edit. EditMemo creates the form,
 * fills the text box, waits in the modal run and compares the result with the code that
 * acOkExecute and acCancelExecute pass to done(). Both buttons go through actions, so clicking a
 * button and triggering its action end the form in the same way. The caller's string is written
 * only after a confirmed change.
 */
#include "ui/grids/gui/memo_dialog.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "base/dialogs.h"
#include "base/format.h"
#include "framework/gui/modal_run.h"
#include "framework/gui/qt_text.h"

namespace grids {

using orva::ToQ;

TMemoDialog::TMemoDialog(QWidget* parent)
    : orva::TORVABaseForm(parent, Qt::Dialog | Qt::WindowSystemMenuHint |
                                      Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("编辑"));
  QFont formFont(QStringLiteral("宋体"));
  formFont.setPixelSize(12);
  setFont(formFont);
  resize(492, 286);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FMemLine = new QPlainTextEdit(this);
  FMemLine->setObjectName(QStringLiteral("memLine"));
  FMemLine->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FMemLine->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  // Stretch 1 gives the text box the height left over by the button panel, which is fixed at 41.
  layout->addWidget(FMemLine, 1);

  FPanel = new QWidget(this);
  FPanel->setObjectName(QStringLiteral("pnlDialogButton"));
  FPanel->setFixedHeight(41);
  layout->addWidget(FPanel);
  FBevel = new QFrame(FPanel);
  FBevel->setObjectName(QStringLiteral("bvlDialogButton"));
  FBevel->setFrameShape(QFrame::HLine);
  FBevel->setFrameShadow(QFrame::Sunken);

  auto* acOk = new QAction(QStringLiteral("确定"), this);
  acOk->setObjectName(QStringLiteral("acOk"));
  acOk->setToolTip(QStringLiteral("确定"));
  auto* acCancel = new QAction(QStringLiteral("取消"), this);
  acCancel->setObjectName(QStringLiteral("acCancel"));
  acCancel->setToolTip(QStringLiteral("取消"));
  connect(acOk, &QAction::triggered, this, [this] { acOkExecute(); });
  connect(acCancel, &QAction::triggered, this, [this] { acCancelExecute(); });

  FOk = new QPushButton(acOk->text(), FPanel);
  FOk->setObjectName(QStringLiteral("btnOK"));
  FOk->setDefault(true);
  FOk->setToolTip(acOk->toolTip());
  connect(FOk, &QPushButton::clicked, acOk, &QAction::trigger);
  FCancel = new QPushButton(acCancel->text(), FPanel);
  FCancel->setObjectName(QStringLiteral("btnCancel"));
  FCancel->setToolTip(acCancel->toolTip());
  connect(FCancel, &QPushButton::clicked, acCancel, &QAction::trigger);

  // The bevel across the panel's top; the buttons keep to its right and bottom edges.
  auto* panelLayout = new QVBoxLayout(FPanel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->setSpacing(0);
  FBevel->setFixedHeight(3);
  panelLayout->addWidget(FBevel);
  auto* buttons = new QHBoxLayout();
  // These margins complete the panel's fixed height: bevel 3, top 6, button 25 and bottom 7 make
  // 41. Change one of them and the others must follow.
  buttons->setContentsMargins(0, 6, 9, 7);
  buttons->setSpacing(9);
  buttons->addStretch(1);
  for (QPushButton* button : {FOk, FCancel}) {
    button->setFixedSize(75, 25);
    buttons->addWidget(button);
  }
  panelLayout->addLayout(buttons);
}

void TMemoDialog::acOkExecute() {
  done(base::kMrOk);
}
void TMemoDialog::acCancelExecute() {
  done(base::kMrCancel);
}

bool TMemoDialog::EditMemo(const std::string& caption, std::string& text, bool readOnly) {
  auto form = std::make_unique<TMemoDialog>();
  // With an empty caption the title set in the constructor stays.
  if (!caption.empty()) form->setWindowTitle(ToQ(base::Format("编辑%s", {caption})));
  form->FMemLine->setPlainText(ToQ(text));
  // The box stores line breaks in its own form, so the text is read back once before editing.
  // Comparing the result with the caller's string instead would take "\r\n" turned into "\n" for
  // an edit.
  const QString shown = form->FMemLine->toPlainText();
  form->FMemLine->setReadOnly(readOnly);
  if (readOnly) {
    QPalette palette = form->FMemLine->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    form->FMemLine->setPalette(palette);
  }
  // The form lives in a local pointer, so its text must be fetched before this function returns.
  const bool ok = orva::ORVAModal::Run(*form) == base::kMrOk;
  // An untouched memo hands back the text exactly, line breaks included.
  if (ok && !readOnly && form->FMemLine->toPlainText() != shown) {
    text = form->FMemLine->toPlainText().toStdString();
  }
  // Confirming an unchanged or read-only memo also returns true, with text left as it was.
  return ok;
}

}  // namespace grids
