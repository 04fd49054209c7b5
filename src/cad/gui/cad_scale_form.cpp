/*
 * Asks for a drawing's scale in a small modal dialog. OK passes the text to the scale parser and
 * closes the dialog only if the parser returns no message; Execute then hands the stored ratio to
 * the caller.
 */
#include "cad/gui/cad_scale_form.h"

#include <QApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>

#include "base/dialogs.h"
#include "cad/cad_scale.h"
#include "framework/gui/qt_text.h"

namespace mxt::gui {

TMXTCadScaleForm::TMXTCadScaleForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName("MXTCadScaleForm");
  setWindowTitle(orva::ToQ("请输入原图比例"));
  setFixedSize(227, 128);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 12);
  FInfo = new QLabel(orva::ToQ("实际尺寸与标注尺寸的比"), this);
  FInfo->setObjectName("lblInfo");
  layout->addWidget(FInfo);
  FScale = new QLineEdit(this);
  FScale->setObjectName("edtScale");
  QFont font(orva::ToQ("宋体"));
  font.setPixelSize(13);
  FScale->setFont(font);
  FScale->setText("1:1");
  // The default is selected, so typing replaces it at once.
  FScale->selectAll();
  layout->addWidget(FScale);
  layout->addStretch();
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  FOK = new QPushButton(orva::ToQ("确定"), this);
  FOK->setObjectName("btnOK");
  // Enter in the edit field therefore acts as a click on OK.
  FOK->setDefault(true);
  FCancel = new QPushButton(orva::ToQ("取消"), this);
  FCancel->setObjectName("btnCancel");
  buttons->addWidget(FOK);
  buttons->addWidget(FCancel);
  layout->addLayout(buttons);
  setTabOrder(FScale, FOK);
  setTabOrder(FOK, FCancel);
  FScale->setFocus();
  connect(FOK, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TMXTCadScaleForm::OKClick() {
  std::string message;
  FRatio = MXTCadScale::ParseScale(orva::FromQ(FScale->text()), message);
  // An empty message is the sign of success. On failure FRatio has already been overwritten, but
  // the dialog stays open, and a later OK parses the text again.
  if (!message.empty()) {
    base::ShowPrompt(message);
    return;
  }
  accept();
}

bool TMXTCadScaleForm::Execute(double& ratio) {
  TMXTCadScaleForm form(QApplication::activeWindow());
  // On cancel the caller's ratio is left untouched.
  if (form.exec() != QDialog::Accepted) return false;
  ratio = form.Ratio();
  return true;
}

}  // namespace mxt::gui
