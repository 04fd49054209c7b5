/*
 * Builds a modal dialog that edits the filter conditions for quantity differences and hands the
 * result back to the caller's values. Execute constructs the form from a loaded state, runs it
 * modally or through a process-wide hook, and writes back only on acceptance. Between those points
 * the controls hold the edits, and State() gathers them into one snapshot used for both the final
 * check and the write-back. Texts are checked twice: when an edit is left, and again in done(),
 * which keeps the dialog open while a check fails.
 */
#include "ui/results/gui/diff_filter_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "framework/gui/qt_text.h"

namespace vpq {

namespace {

// Shared by every form in the process and empty by default, in which case Execute falls back to
// exec().
TVPQFilterForm::TExecuteHook GFilterExecuteHook;

// Items go in list order, so a combo index is also the index into the source list; State() reads
// back that index, not the code kept as item data. The index is set after filling because an empty
// combo has nothing to select.
void FillCombo(QComboBox* combo, const TVPQCodedItems& items, int index) {
  for (const auto& [text, code] : items) combo->addItem(orva::ToQ(text), int(code));
  combo->setCurrentIndex(index);
}

}  // namespace

void TVPQFilterForm::SetExecuteHook(TExecuteHook hook) {
  GFilterExecuteHook = std::move(hook);
}

TVPQFilterForm::TVPQFilterForm(int tableKind, const std::string& qtyName,
                               const TVPQDiffFilterValues& values, QWidget* parent)
    : QDialog(parent), FLoaded(VPQFilterForm::Load(tableKind, qtyName, values)) {
  setWindowTitle(QString::fromUtf8(kFilterFormCaption));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(385, 377);

  FFilterQtyName = new QLabel(orva::ToQ(FLoaded.FilterQtyCaption), this);
  FQtyName = new QLabel(orva::ToQ(FLoaded.QtyName), this);
  // font() gives a const reference, so the change is made on a copy and has to be set back on the
  // label.
  QFont bold = FQtyName->font();
  bold.setBold(true);
  FQtyName->setFont(bold);
  FQtyName->setAlignment(Qt::AlignCenter);
  FQtyName->setFixedWidth(200);
  FLevel = new QComboBox(this);
  FillCombo(FLevel, FLoaded.Levels, FLoaded.LevelIndex);

  auto* group = new QGroupBox(QStringLiteral("量差过滤条件"), this);
  FAbsolute = new QCheckBox(QStringLiteral("按绝对值计算"), group);
  FAbsolute->setChecked(FLoaded.Absolute);
  FRbPercent = new QRadioButton(QStringLiteral("量差幅度（%）："), group);
  FCbbPercent = new QComboBox(group);
  FillCombo(FCbbPercent, VPQFilterForm::Operators(), FLoaded.AmpOperatorIndex);
  FEdtPercent = new QLineEdit(orva::ToQ(FLoaded.PercentText), group);
  FRbDiff = new QRadioButton(QStringLiteral("量差："), group);
  FCbbDiff = new QComboBox(group);
  FillCombo(FCbbDiff, VPQFilterForm::Operators(), FLoaded.DiffOperatorIndex);
  FEdtDiff = new QLineEdit(orva::ToQ(FLoaded.DiffText), group);
  // Both radio buttons have the group box as parent, which makes them mutually exclusive; exactly
  // one ends up checked.
  FRbDiff->setChecked(FLoaded.DiffChecked);
  FRbPercent->setChecked(!FLoaded.DiffChecked);
  // The casts give the list a single element type, which the loop needs to deduce it.
  for (QWidget* w : {static_cast<QWidget*>(FRbDiff), static_cast<QWidget*>(FCbbDiff),
                     static_cast<QWidget*>(FEdtDiff)})
    w->setEnabled(FLoaded.DiffEnabled);
  for (QWidget* w : {static_cast<QWidget*>(FRbPercent), static_cast<QWidget*>(FCbbPercent),
                     static_cast<QWidget*>(FEdtPercent)})
    w->setEnabled(FLoaded.AmpEnabled);
  // Connected to editingFinished, not textChanged, so a half-typed number is not refused; it fires
  // on Enter or loss of focus.
  connect(FEdtDiff, &QLineEdit::editingFinished, this, [this] { EdtDiffExit(); });
  connect(FEdtPercent, &QLineEdit::editingFinished, this, [this] { EdtPercentExit(); });

  auto* groupLayout = new QGridLayout(group);
  groupLayout->addWidget(new QLabel(QStringLiteral("保留满足以下条件的数据："), group), 0, 0, 1, 2);
  groupLayout->addWidget(FAbsolute, 0, 2);
  groupLayout->addWidget(FRbPercent, 1, 0);
  groupLayout->addWidget(FCbbPercent, 1, 1);
  groupLayout->addWidget(FEdtPercent, 1, 2);
  groupLayout->addWidget(FRbDiff, 2, 0);
  groupLayout->addWidget(FCbbDiff, 2, 1);
  groupLayout->addWidget(FEdtDiff, 2, 2);

  FCommit = new QPushButton(QStringLiteral("确定"), this);
  FCancel = new QPushButton(QStringLiteral("取消"), this);
  connect(FCommit, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  auto* top = new QGridLayout;
  top->addWidget(FFilterQtyName, 0, 0);
  top->addWidget(FQtyName, 0, 1);
  top->addWidget(new QLabel(QStringLiteral("请选择要过滤的层级："), this), 1, 0);
  top->addWidget(FLevel, 1, 1);
  layout->addLayout(top);
  layout->addWidget(group);
  layout->addWidget(new QLabel(QStringLiteral("提示："), this));
  // By these two hints, 100 submitted and 90 audited give a difference of -10 and an amplitude of
  // -10%.
  layout->addWidget(new QLabel(
      QStringLiteral("1.量差幅度的计算方法：量差 / 送审工程量 * 100%（可为负数）"), this));
  layout->addWidget(
      new QLabel(QStringLiteral("2.量差的计算方法：审核工程量 - 送审工程量 （可为负数） "), this));
  layout->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(FCommit);
  buttons->addWidget(FCancel);
  layout->addLayout(buttons);
}

// Starts from the loaded state so that fields without an editable control, such as the captions
// and the level list, carry over unchanged.
TVPQFilterFormState TVPQFilterForm::State() const {
  TVPQFilterFormState s = FLoaded;
  s.DiffChecked = FRbDiff->isChecked();
  s.DiffText = orva::FromQ(FEdtDiff->text());
  s.PercentText = orva::FromQ(FEdtPercent->text());
  s.Absolute = FAbsolute->isChecked();
  s.DiffOperatorIndex = FCbbDiff->currentIndex();
  s.AmpOperatorIndex = FCbbPercent->currentIndex();
  s.LevelIndex = FLevel->currentIndex();
  return s;
}

bool TVPQFilterForm::EdtDiffExit() {
  return CheckEdit(FEdtDiff, VPQFilterForm::CheckDiffText);
}

bool TVPQFilterForm::EdtPercentExit() {
  return CheckEdit(FEdtPercent, VPQFilterForm::CheckPercentText);
}

// The check answers a prompt text, and an empty one means the edit is accepted.
bool TVPQFilterForm::CheckEdit(QLineEdit* edit, std::string (*check)(const std::string&)) {
  const std::string prompt = check(orva::FromQ(edit->text()));
  if (prompt.empty()) return true;
  base::ShowPrompt(prompt);
  edit->setFocus();
  return false;
}

// accept() and reject() both end here, so this one override covers the OK button and the keyboard.
// Cancelling skips the checks and always closes.
void TVPQFilterForm::done(int result) {
  if (result == QDialog::Accepted) {
    // The checked condition's edit must hold an accepted number.
    const TVPQFilterFormState s = State();
    // The check of the whole state comes first; the text check runs only if it passes, so at most
    // one prompt is shown per attempt.
    std::string prompt = VPQFilterForm::CheckCommit(s);
    if (prompt.empty())
      prompt = s.DiffChecked ? VPQFilterForm::CheckDiffText(s.DiffText)
                             : VPQFilterForm::CheckPercentText(s.PercentText);
    if (!prompt.empty()) {
      base::ShowPrompt(prompt);
      // Returning without calling the base class leaves the dialog open with its edits intact.
      return;
    }
  }
  QDialog::done(result);
}

int TVPQFilterForm::Execute(int tableKind, const std::string& qtyName,
                            TVPQDiffFilterValues& values) {
  TVPQFilterForm form(tableKind, qtyName, values);
  const int result = GFilterExecuteHook ? GFilterExecuteHook(form) : form.exec();
  // On any result but Accepted, the caller's values stay untouched.
  if (result != QDialog::Accepted) return result;
  VPQFilterForm::WriteBack(form.State(), values);
  return result;
}

}  // namespace vpq
