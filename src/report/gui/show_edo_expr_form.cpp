#include "report/gui/show_edo_expr_form.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <type_traits>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/gui/dialog_service.h"
#include "framework/sys_model_manager.h"
#include "ui/grids/db_grid_setting_xml.h"
#include "ui/grids/grid_setting.h"
#include "ui/grids/gui/zeb_grid.h"
#include "ui/grids/multi_view_linker.h"

namespace lur {

namespace {

QString ExprQ(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// The system option that keeps the notes in "<...>" of expressions.
bool ShowCalcExprDescription() {
  auto sysInfo = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
  auto options = sysInfo ? sysInfo->FindTable("DB", "Options") : nullptr;
  if (!options || options->Count() == 0) return false;
  auto row = options->Item(0);
  return row->HasField("ShowCalcExprDescription") && !row->IsNull("ShowCalcExprDescription") &&
         row->GetAsBoolean("ShowCalcExprDescription");
}

// The standard edit actions of the viewer's text boxes.
template <class TEdit>
void AddExprEditMenu(TEdit* edit) {
  edit->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(edit, &QWidget::customContextMenuRequested, edit, [edit](const QPoint& at) {
    QMenu menu(edit);
    const bool writable = !edit->isReadOnly();
    menu.addAction(QObject::tr("撤销(&U)"), edit, [edit] { edit->undo(); })->setEnabled(writable);
    menu.addSeparator();
    menu.addAction(QObject::tr("剪切(&T)"), edit, [edit] { edit->cut(); })->setEnabled(writable);
    menu.addAction(QObject::tr("复制(&C)"), edit, [edit] { edit->copy(); });
    menu.addAction(QObject::tr("粘贴(&P)"), edit, [edit] { edit->paste(); })->setEnabled(writable);
    menu.addAction(QObject::tr("删除(&D)"), edit,
                   [edit] {
                     if constexpr (std::is_same_v<TEdit, QLineEdit>)
                       edit->del();
                     else
                       edit->textCursor().removeSelectedText();
                   })
        ->setEnabled(writable);
    menu.addSeparator();
    menu.addAction(QObject::tr("全选(&A)"), edit, [edit] { edit->selectAll(); });
    menu.exec(edit->mapToGlobal(at));
  });
}

}  // namespace

TShowEDOQtyExprForm::TShowEDOQtyExprForm(QWidget* owner, bool showRulesAtOnce, std::uint8_t tag,
                                         mxt::TMXTEDOQtyManager* qtyManager,
                                         mxt::TMXT2008Project* project,
                                         std::shared_ptr<zeb::IZEBDatabase> businessDatabase)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint),
      FShowRulesAtOnce(showRulesAtOnce),
      FTag(tag) {
  const std::string folder = base::GetExePath();
  FCore = std::make_unique<TShowEDOQtyExprCore>(project, std::move(businessDatabase), qtyManager,
                                                folder + kShowEDOExprSchemaFile);
  FGridSetting = std::make_unique<grids::TZEBGridSetting>();
  grids::TZEBGridSettingXMLReader::LoadFromFile(
      grids::ResolveGridSettingFileName(kShowEDOExprGridFile, folder), *FGridSetting);
  FGridSetting->SetEditing(false);
  setWindowTitle(ExprQ(kShowEDOExprCaption));
  setModal(false);
  setMinimumSize(550, 250);
  QFont font(QStringLiteral("宋体"));
  font.setPointSize(9);
  setFont(font);
  BuildLayout();
  FLinker = std::make_unique<grids::TZEBMultiViewLinker>();
  FLinker->Bind({FCore->RuleTable()->View("")}, FGridSetting.get());
  FRuleGrid->Bind(FLinker.get());

  const auto radios = FCore->InitialRadios();
  rbtnBQ->setEnabled(radios.BillEnabled);
  rbtnNorm->setEnabled(radios.NormEnabled);
  (radios.BillChecked ? rbtnBQ : rbtnNorm)->setChecked(true);
  FCore->SetShowDescriptions(ShowCalcExprDescription());
  // Both bottom panels start hidden.
  pnlManualExpr->hide();
  pnlBtm->hide();
  resize(600, 360);
}

TShowEDOQtyExprForm::~TShowEDOQtyExprForm() {
  ShowEDOExpr::LastKindBill() = rbtnBQ->isEnabled() && rbtnBQ->isChecked();
  FRuleGrid->Clear();
  if (FLinker) FLinker->DetachObservers();
}

void TShowEDOQtyExprForm::BuildLayout() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(4, 4, 4, 4);
  auto* top = new QWidget(this);
  auto* topRow = new QHBoxLayout(top);
  topRow->setContentsMargins(0, 0, 0, 0);
  auto* kind = new QGroupBox(tr("工程量类别"), top);
  auto* kindRow = new QHBoxLayout(kind);
  rbtnBQ = new QRadioButton(tr("清单工程量"), kind);
  rbtnNorm = new QRadioButton(tr("定额工程量"), kind);
  rbtnBQ->setChecked(true);
  kindRow->addWidget(rbtnBQ);
  kindRow->addWidget(rbtnNorm);
  topRow->addWidget(kind);
  auto* entityCol = new QVBoxLayout;
  entityCol->addWidget(new QLabel(tr("构件名称:"), top));
  cbEntity = new QComboBox(top);
  cbEntity->setMinimumWidth(160);
  entityCol->addWidget(cbEntity);
  topRow->addLayout(entityCol, 1);
  auto* qtyCol = new QVBoxLayout;
  qtyCol->addWidget(new QLabel(tr("工程量名称:"), top));
  cbQuantity = new QComboBox(top);
  cbQuantity->setMinimumWidth(160);
  qtyCol->addWidget(cbQuantity);
  topRow->addLayout(qtyCol, 1);
  root->addWidget(top);

  auto* splitter = FSplitter = new QSplitter(Qt::Vertical, this);
  splitter->setChildrenCollapsible(false);
  auto* upper = new QWidget(splitter);
  auto* upperCol = new QVBoxLayout(upper);
  upperCol->setContentsMargins(0, 0, 0, 0);
  auto* auto_ = new QGroupBox(tr("计算机算量"), upper);
  auto* autoCol = new QVBoxLayout(auto_);
  reAutoExpr = new QTextEdit(auto_);
  reAutoExpr->setReadOnly(true);
  reAutoExpr->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  reAutoExpr->setLineWrapMode(QTextEdit::NoWrap);
  autoCol->addWidget(reAutoExpr);
  upperCol->addWidget(auto_, 1);
  auto* buttons = new QHBoxLayout;
  btnShowCalcRule = new QPushButton(tr("查看计算规则(&J)"), upper);
  btnShowHideDetailExpr = new QPushButton(tr("显示详细计算式"), upper);
  btnShowManualExpr = new QPushButton(tr("显示手工算量"), upper);
  btnClose = new QPushButton(tr("关闭(&C)"), upper);
  btnClose->setDefault(true);
  buttons->addWidget(btnShowCalcRule);
  buttons->addWidget(btnShowHideDetailExpr);
  buttons->addWidget(btnShowManualExpr);
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  upperCol->addLayout(buttons);

  pnlManualExpr = new QWidget(splitter);
  auto* manualCol = new QVBoxLayout(pnlManualExpr);
  manualCol->setContentsMargins(0, 0, 0, 0);
  auto* manual = new QGroupBox(tr("手工算量"), pnlManualExpr);
  auto* manualInner = new QVBoxLayout(manual);
  mmoManualExpr = new QPlainTextEdit(manual);
  manualInner->addWidget(mmoManualExpr, 1);
  auto* resultRow = new QHBoxLayout;
  btnReset = new QPushButton(tr("重新输入(&R)"), manual);
  edtManualResult = new QLineEdit(manual);
  edtManualResult->setReadOnly(true);
  resultRow->addWidget(btnReset);
  resultRow->addWidget(new QLabel(tr("手工算量结果="), manual));
  resultRow->addWidget(edtManualResult, 1);
  manualInner->addLayout(resultRow);
  manualCol->addWidget(manual);

  pnlBtm = new QWidget(splitter);
  auto* btmCol = new QVBoxLayout(pnlBtm);
  btmCol->setContentsMargins(0, 0, 0, 0);
  pnlCalcRule = new QWidget(pnlBtm);
  auto* ruleCol = new QVBoxLayout(pnlCalcRule);
  ruleCol->setContentsMargins(0, 0, 0, 0);
  FRuleGrid = new grids::TZEBGrid(pnlCalcRule);
  ruleCol->addWidget(FRuleGrid);
  btmCol->addWidget(pnlCalcRule);
  splitter->setStretchFactor(0, 1);
  root->addWidget(splitter, 1);

  AddExprEditMenu(reAutoExpr);
  AddExprEditMenu(mmoManualExpr);
  AddExprEditMenu(edtManualResult);

  auto guard = [](auto action) { return [action] { orva::ORVAGuard::Run(action); }; };
  connect(rbtnBQ, &QRadioButton::clicked, this, guard([this] { rbtnBQClick(); }));
  connect(rbtnNorm, &QRadioButton::clicked, this, guard([this] { rbtnBQClick(); }));
  connect(cbEntity, &QComboBox::activated, this, guard([this] { cbEntityChange(); }));
  connect(cbQuantity, &QComboBox::activated, this, guard([this] { cbQuantityChange(); }));
  connect(btnShowCalcRule, &QPushButton::clicked, this, guard([this] { btnShowCalcRuleClick(); }));
  connect(btnShowHideDetailExpr, &QPushButton::clicked, this,
          guard([this] { btnShowHideDetailExprClick(); }));
  connect(btnShowManualExpr, &QPushButton::clicked, this,
          guard([this] { btnShowManualExprClick(); }));
  connect(btnReset, &QPushButton::clicked, this, guard([this] { btnResetClick(); }));
  connect(mmoManualExpr, &QPlainTextEdit::textChanged, this,
          guard([this] { mmoManualExprChange(); }));
  connect(btnClose, &QPushButton::clicked, this, [this] { close(); });
}

void TShowEDOQtyExprForm::FillEntityBox() {
  const QSignalBlocker block(cbEntity);
  cbEntity->clear();
  for (const auto& entity : FCore->Entities()) cbEntity->addItem(ExprQ(entity.Text));
  cbEntity->setCurrentIndex(FCore->EntityIndex());
}

void TShowEDOQtyExprForm::FillQuantityBox() {
  const QSignalBlocker block(cbQuantity);
  cbQuantity->clear();
  for (const auto& entry : FCore->QtyEntries()) cbQuantity->addItem(ExprQ(entry));
  cbQuantity->setCurrentIndex(FCore->QtyIndex());
}

void TShowEDOQtyExprForm::DrawLines() {
  reAutoExpr->setUpdatesEnabled(false);
  reAutoExpr->clear();
  QTextCursor cursor(reAutoExpr->document());
  bool first = true;
  for (const auto& line : FCore->Lines()) {
    if (!first) cursor.insertBlock();
    first = false;
    const QString text = ExprQ(line.Text);
    if (line.BoldStart < 0 || line.BoldLength <= 0) {
      cursor.insertText(text);
      continue;
    }
    // The quantity's name is bold.
    const int start = ExprQ(line.Text.substr(0, static_cast<std::size_t>(line.BoldStart))).size();
    const int length = ExprQ(line.Text.substr(static_cast<std::size_t>(line.BoldStart),
                                              static_cast<std::size_t>(line.BoldLength)))
                           .size();
    QTextCharFormat plain;
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(text.left(start), plain);
    cursor.insertText(text.mid(start, length), bold);
    cursor.insertText(text.mid(start + length), plain);
  }
  reAutoExpr->setUpdatesEnabled(true);
  reAutoExpr->moveCursor(QTextCursor::Start);
  reAutoExpr->verticalScrollBar()->setValue(0);
}

void TShowEDOQtyExprForm::ApplyPanels() {
  // The form grows and shrinks by a panel's height, so the expressions keep their room, and
  // the splitter sits just above a shown panel.
  QList<int> sizes = FSplitter->sizes();
  const auto place = [&](QWidget* panel, int index, int& remembered, bool shown) {
    if (panel->isHidden() != shown) return;
    if (!shown) remembered = std::max(80, sizes[index]);
    panel->setVisible(shown);
    const int delta = remembered + FSplitter->handleWidth();
    resize(width(), std::max(minimumHeight(), height() + (shown ? delta : -delta)));
    sizes[index] = shown ? remembered : 0;
    if (shown) sizes[0] = std::max(0, sizes[0]);
  };
  place(pnlManualExpr, 1, FManualHeight, FPanels.ManualPanelShown());
  place(pnlBtm, 2, FRuleHeight, FPanels.RulePanelShown());
  FSplitter->setSizes(sizes);
  FRuleGrid->setVisible(FPanels.RuleGridVisible());
  btnShowManualExpr->setText(ExprQ(FPanels.ManualCaption()));
}

void TShowEDOQtyExprForm::ShowEDO(mxt::TMXTElementDrawObj* edo) {
  // A pick in a view shows the element: a failure is shown, never carried into the view.
  orva::ORVAGuard::Run([&] {
    FCore->SetShowDescriptions(ShowCalcExprDescription());
    if (!FCore->ShowEDO(edo)) return;
    FillEntityBox();
    FillQuantityBox();
    DrawLines();
    if (!FShowRulesAtOnce) {
      FPanels.CheckRulePanel();
      ApplyPanels();
    }
  });
}

void TShowEDOQtyExprForm::HideRulePanel() {
  FPanels.HideRulePanel();
  ApplyPanels();
}

void TShowEDOQtyExprForm::ShowNoQtyPrompt() {
  base::ShowPrompt(kShowEDOExprNoQty);
}

void TShowEDOQtyExprForm::rbtnBQClick() {
  const bool bill = rbtnBQ->isChecked();
  if (bill == FCore->IsBill()) return;
  const bool kept = FCore->SetBill(bill);
  FillQuantityBox();
  DrawLines();
  // Choosing the kept quantity again is a quantity change, which checks the panel always.
  if (kept || !FShowRulesAtOnce) {
    FPanels.CheckRulePanel();
    ApplyPanels();
  }
}

void TShowEDOQtyExprForm::cbEntityChange() {
  FCore->SelectEntity(cbEntity->currentIndex());
  FillQuantityBox();
  DrawLines();
  if (!FShowRulesAtOnce) {
    FPanels.CheckRulePanel();
    ApplyPanels();
  }
}

void TShowEDOQtyExprForm::cbQuantityChange() {
  FCore->SelectQty(cbQuantity->currentIndex());
  DrawLines();
  FPanels.CheckRulePanel();
  ApplyPanels();
}

void TShowEDOQtyExprForm::btnShowCalcRuleClick() {
  FPanels.PressShowRules();
  ApplyPanels();
}

void TShowEDOQtyExprForm::btnShowHideDetailExprClick() {
  FCore->SetDetailMode(!FCore->DetailMode());
  btnShowHideDetailExpr->setText(FCore->DetailMode() ? tr("隐藏详细计算式") : tr("显示详细计算式"));
  DrawLines();
}

void TShowEDOQtyExprForm::btnShowManualExprClick() {
  FPanels.PressShowManual();
  ApplyPanels();
}

void TShowEDOQtyExprForm::btnResetClick() {
  mmoManualExpr->clear();
  edtManualResult->clear();
}

void TShowEDOQtyExprForm::mmoManualExprChange() {
  const std::string text = mmoManualExpr->toPlainText().toStdString();
  const std::string plain = ShowEDOExpr::RemoveNotes(text);
  if (plain != text) {
    // The notes go from the memo too; the caret stays at the end of what is left.
    const QSignalBlocker block(mmoManualExpr);
    mmoManualExpr->setPlainText(ExprQ(plain));
    mmoManualExpr->moveCursor(QTextCursor::End);
  }
  edtManualResult->setText(ExprQ(ShowEDOExpr::ManualResult(plain)));
}

void TShowEDOQtyExprForm::reject() {
  // Escape and the close button close as the title bar does: the viewer hides.
  close();
}

void TShowEDOQtyExprForm::closeEvent(QCloseEvent* event) {
  // Closing hides the viewer; its creator keeps it for the next element.
  event->accept();
  FPanels.HideRulePanel();
  ApplyPanels();
  if (OnFormClose) OnFormClose();
}

void TShowEDOQtyExprForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (OnFormShow) OnFormShow();
}

void TShowEDOQtyExprForm::ShowWindow() {
  show();
  raise();
}

void TShowEDOQtyExprForm::HideWindow() {
  hide();
}

void TShowEDOQtyExprForm::SetCaptionText(const std::string& caption) {
  setWindowTitle(ExprQ(caption));
}

void TShowEDOQtyExprForm::SetWindowBounds(int left, int top, int width, int height) {
  setGeometry(left, top, width, height);
}

std::string TShowEDOQtyExprForm::Caption() const {
  return windowTitle().toStdString();
}

vpq::TVPQShowEdoFormAppearance TShowEDOQtyExprForm::Bounds() const {
  vpq::TVPQShowEdoFormAppearance bounds;
  const QRect rect = geometry();
  bounds.Left = rect.left();
  bounds.Top = rect.top();
  bounds.Width = rect.width();
  bounds.Height = rect.height();
  return bounds;
}

vpq::TVPQShowEdoExprWindowMaker ShowEDOExprWindowMaker() {
  return [](const vpq::TVPQShowEdoExprWindowArgs& args)
             -> std::unique_ptr<vpq::IVPQShowEdoExprWindow> {
    auto form = std::make_unique<TShowEDOQtyExprForm>(nullptr, false, args.Tag, args.QtyStore,
                                                      args.Project, args.Database);
    form->OnFormClose = args.OnFormClose;
    form->OnFormShow = args.OnFormShow;
    return form;
  };
}

}  // namespace lur
