/*
 * Shows a modal warning with a confirm button and a help button, and plugs itself in as the way
 * detection messages are displayed. InstallDetectForm registers Execute, which builds a form for
 * each message and returns the user's answer. The help button passes OpenPage on as a callback,
 * which prefers a replaceable opener shared by all forms over the desktop's own handler.
 */
#include "projects/gui/detect_form.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "framework/gui/qt_text.h"
#include "projects/detect_section.h"

namespace mxt::gui {

namespace {

using orva::ToQ;

// A function-local static is created on first use, so the opener can be set at any point of
// start-up.
TDetectForm::THelpOpener& HelpOpener() {
  static TDetectForm::THelpOpener opener;
  return opener;
}

void OpenPage(const std::string& file) {
  // With no opener set, the page goes to the desktop.
  if (const auto& opener = HelpOpener()) {
    opener(file);
    return;
  }
  // The page is there, but the desktop has nothing that shows it.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(ToQ(file))))
    base::ShowPrompt("无法打开文件[%s]", {file});
}

}  // namespace

TDetectForm::TDetectForm(const std::string& text, QWidget* parent)
    : QDialog(parent),
      FText(new QLabel(ToQ(text), this)),
      FConfirm(new QPushButton(QStringLiteral("确认"), this)),
      FHelp(new QPushButton(QStringLiteral("文字帮助"), this)) {
  setWindowTitle(QStringLiteral("提示"));
  setObjectName(QStringLiteral("DetectForm"));
  FText->setObjectName(QStringLiteral("lblText"));
  FText->setWordWrap(true);
  FText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FText->setMinimumWidth(360);
  auto* icon = new QLabel(this);
  const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size));
  icon->setAlignment(Qt::AlignTop);
  auto* body = new QHBoxLayout;
  body->addWidget(icon);
  body->addWidget(FText, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(FConfirm);
  buttons->addWidget(FHelp);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body);
  layout->addLayout(buttons);
  // Enter confirms. Push buttons in a QDialog are auto-default, so a focused help button would
  // otherwise take Enter over.
  FConfirm->setDefault(true);
  // The help leaves the box open: the user reads the page, then confirms.
  FHelp->setAutoDefault(false);
  connect(FConfirm, &QPushButton::clicked, this, [this] { done(base::kMrOk); });
  connect(FHelp, &QPushButton::clicked, this, [] { OpenDetectHelp(&OpenPage); });
}

int TDetectForm::Execute(const std::string& text) {
  TDetectForm form(text, QApplication::activeWindow());
  const int result = form.exec();
  // Closing the box or pressing Escape ends exec with another code, and anything but a
  // confirmation is reported as cancel.
  return result == base::kMrOk ? base::kMrOk : base::kMrCancel;
}

void TDetectForm::SetHelpOpener(THelpOpener opener) {
  HelpOpener() = std::move(opener);
}

void InstallDetectForm() {
  SetDetectMessageShower(&TDetectForm::Execute);
}

}  // namespace mxt::gui
