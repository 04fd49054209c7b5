/*
 * Lets the user search one result table by code, name or element name, lists the hits and jumps to
 * the one double-clicked. The constructor builds the controls and sets them up for the kind of
 * table; Search() then stores the side and the keys along with the listed rows, and GoToHit()
 * hands exactly those back to the table. A jump thus refers to the last search carried out,
 * whatever the controls show by then. The table is only borrowed and must stay alive while the
 * form is in use.
 */
#include "ui/results/gui/search_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/str_utils.h"
#include "framework/gui/qt_text.h"

namespace vpq {

namespace {

// These texts are both the combo box entries and what Search() compares the selection with, so the
// two uses must stay the same.
constexpr char kSideA[] = "审核工程";
constexpr char kSideB[] = "送审工程";
constexpr int kClientWidth = 308;
constexpr int kClientHeight = 475;

// Qt refuses to uncheck the checked button of an auto-exclusive group, since one must stay on.
// Exclusivity is therefore lifted for the change and restored afterwards; without that,
// setChecked(false) would do nothing.
void Uncheck(QRadioButton* button) {
  button->setAutoExclusive(false);
  button->setChecked(false);
  button->setAutoExclusive(true);
}

}  // namespace

TVPQEDOQtyCompareResultSearchFrm::TVPQEDOQtyCompareResultSearchFrm(QWidget* owner,
                                                                   TVPQSearchKind kind,
                                                                   IVPQResultGridIntf* grid)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::WindowStaysOnTopHint),
      FGrid(grid),
      FKind(kind) {
  setObjectName("VPQEDOQtyCompareResultSearchFrm");
  setWindowTitle(orva::ToQ(kSearchCaption));
  setFixedSize(kClientWidth, kClientHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);

  auto* top = new QWidget(this);
  top->setObjectName("pnlProject");
  auto* grid2 = new QGridLayout(top);
  grid2->setContentsMargins(0, 0, 0, 0);
  grid2->addWidget(new QLabel(orva::ToQ("选择工程："), top), 0, 0);
  FProject = new QComboBox(top);
  FProject->setObjectName("cbbProject");
  FProject->addItems({orva::ToQ(kSideA), orva::ToQ(kSideB)});
  grid2->addWidget(FProject, 0, 1, 1, 2);

  auto* how = new QGroupBox(top);
  auto* howLayout = new QHBoxLayout(how);
  FWork = new QRadioButton(orva::ToQ("按做法查找"), how);
  FWork->setObjectName("rbWork");
  FElementName = new QRadioButton(orva::ToQ("按构件名查找"), how);
  FElementName->setObjectName("rbCompoName");
  howLayout->addWidget(FWork);
  howLayout->addWidget(FElementName);
  grid2->addWidget(how, 1, 0, 1, 3);

  // Radio buttons exclude each other only within one parent. This separate widget makes code and
  // name a group of their own, so choosing one leaves the choice of search method above untouched.
  auto* which = new QWidget(top);
  auto* whichLayout = new QHBoxLayout(which);
  whichLayout->setContentsMargins(0, 0, 0, 0);
  FCode = new QRadioButton(orva::ToQ("编码"), which);
  FCode->setObjectName("rbBillCode");
  FName = new QRadioButton(orva::ToQ("名称"), which);
  FName->setObjectName("rbBillName");
  whichLayout->addWidget(FCode);
  whichLayout->addWidget(FName);
  whichLayout->addStretch(1);
  grid2->addWidget(which, 2, 0, 1, 3);

  FTextLabel = new QLabel(top);
  FTextLabel->setObjectName("lblElement");
  FText = new QLineEdit(top);
  FText->setObjectName("edtElementName");
  grid2->addWidget(FTextLabel, 3, 0);
  grid2->addWidget(FText, 3, 1, 1, 2);
  FWhole = new QCheckBox(orva::ToQ("完全匹配"), top);
  FWhole->setObjectName("chkCompletelyMatch");
  grid2->addWidget(FWhole, 4, 0);
  FSearch = new QPushButton(orva::ToQ(kSearchCaption), top);
  FSearch->setObjectName("btnSearchto");
  // Push buttons in a dialog are auto-default, so Enter in the text field would press one as well
  // as emit returnPressed, and the search would run twice.
  FSearch->setAutoDefault(false);
  FClose = new QPushButton(orva::ToQ("关闭"), top);
  FClose->setObjectName("btnClose");
  FClose->setAutoDefault(false);
  grid2->addWidget(FSearch, 4, 1);
  grid2->addWidget(FClose, 4, 2);
  FMessage = new QLabel(top);
  FMessage->setObjectName("lblSearchNull");
  FMessage->setStyleSheet("color: red");
  grid2->addWidget(FMessage, 5, 0, 1, 3);
  layout->addWidget(top);

  FHits = new QTableWidget(0, 2, this);
  FHits->setObjectName("lvSearchResult");
  FHits->setShowGrid(true);
  FHits->setSelectionBehavior(QAbstractItemView::SelectRows);
  FHits->setSelectionMode(QAbstractItemView::SingleSelection);
  FHits->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FHits->verticalHeader()->setVisible(false);
  // The table has no signal for a held Ctrl key, so eventFilter() watches its key events and
  // GoToHit() reads the result.
  FHits->installEventFilter(this);
  layout->addWidget(FHits, 1);
  SetHitColumns("楼层", "构件名称");

  // Set-up by the table searched: the element table searches element names only; the bill
  // and norm tables search their items of both sides at once unless searching by name.
  FElementName->setChecked(true);
  // Checking a button from code does not emit clicked, so ChooseElementName() would not run and
  // the matching state has to be set by hand.
  SetCodeNameEnabled(false);
  if (kind == TVPQSearchKind::skElement) {
    FTextLabel->setText(orva::ToQ("构件名称："));
    FWork->setEnabled(false);
  } else {
    FTextLabel->setText(orva::ToQ("查找内容："));
    FProject->setEnabled(false);
  }

  QObject::connect(FWork, &QRadioButton::clicked, [this] { ChooseWork(); });
  QObject::connect(FElementName, &QRadioButton::clicked, [this] { ChooseElementName(); });
  QObject::connect(FName, &QRadioButton::clicked, [this] { Uncheck(FCode); });
  QObject::connect(FSearch, &QPushButton::clicked, [this] { Search(); });
  QObject::connect(FText, &QLineEdit::returnPressed, [this] { Search(); });
  QObject::connect(FClose, &QPushButton::clicked, [this] { close(); });
  QObject::connect(FHits, &QTableWidget::cellDoubleClicked, [this](int row, int) { GoToHit(row); });

  // Centres the form on the primary screen, which relies on the fixed size set above. With a free
  // area of 1920 by 1040 at the origin, the centres are (959, 519) and (153, 237), so the form
  // moves to (806, 282).
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TVPQEDOQtyCompareResultSearchFrm::SetCodeNameEnabled(bool enabled) {
  FCode->setEnabled(enabled);
  FName->setEnabled(enabled);
}

// Checking the code button also unchecks the name button, as they share a group, so a work item
// search starts with exactly one of them chosen.
void TVPQEDOQtyCompareResultSearchFrm::ChooseWork() {
  SetCodeNameEnabled(true);
  FCode->setChecked(true);
  FProject->setEnabled(false);
}

// Both buttons are cleared, which plain exclusivity would not allow.
void TVPQEDOQtyCompareResultSearchFrm::ChooseElementName() {
  SetCodeNameEnabled(false);
  Uncheck(FCode);
  Uncheck(FName);
  FProject->setEnabled(true);
}

// Also puts the widths back to 100 and 200, so columns the user has resized return to these with
// each search.
void TVPQEDOQtyCompareResultSearchFrm::SetHitColumns(const char* first, const char* second) {
  FHits->setHorizontalHeaderLabels({orva::ToQ(first), orva::ToQ(second)});
  FHits->setColumnWidth(0, 100);
  FHits->setColumnWidth(1, 200);
}

void TVPQEDOQtyCompareResultSearchFrm::Search() {
  if (FWork->isChecked()) {
    SetHitColumns("编码", "名称");
    // If neither button is checked, FMode keeps the value of the previous search.
    if (FCode->isChecked()) FMode = TVPQSearchMode::smItemCode;
    if (FName->isChecked()) FMode = TVPQSearchMode::smItemName;
  } else {
    SetHitColumns("楼层", "构件名称");
    FMode = TVPQSearchMode::smElementName;
  }
  FWholeMatch = FWhole->isChecked();
  FMessage->clear();
  const std::string text = base::Trim(orva::FromQ(FText->text()));
  // Blank input stops before the side, keys and rows are touched, so the hits already listed still
  // match their keys and can be jumped to.
  if (text.empty()) {
    FMessage->setText(orva::ToQ(kMsgSearchEmpty));
    return;
  }
  FSideA = FProject->currentText() == orva::ToQ(kSideA);
  FKeys.clear();
  TVPQFoundRows hits;
  // Without a table the hits stay empty and the search ends with the no-hit message.
  if (FGrid != nullptr) FGrid->Find(text, FSideA, FMode, FWholeMatch, FKeys, hits);
  // Dropping to zero rows first deletes the old items. Hit i then goes to row i, and GoToHit()
  // depends on this, as it passes the row number on as the hit index.
  FHits->setRowCount(0);
  FHits->setRowCount(static_cast<int>(hits.size()));
  for (std::size_t i = 0; i < hits.size(); ++i) {
    FHits->setItem(static_cast<int>(i), 0, new QTableWidgetItem(orva::ToQ(hits[i].Text1)));
    FHits->setItem(static_cast<int>(i), 1, new QTableWidgetItem(orva::ToQ(hits[i].Text2)));
  }
  if (hits.empty()) FMessage->setText(orva::ToQ(kMsgSearchNoHit));
}

void TVPQEDOQtyCompareResultSearchFrm::GoToHit(int hitIndex) {
  if (hitIndex < 0 || hitIndex >= FHits->rowCount() || FGrid == nullptr) return;
  // The side goes over as 1 for the first combo entry and 2 for the second, taken from the stored
  // search and not from the combo box. A false result is shown as the filtered message.
  const bool found = FGrid->GoToFound(FSideA ? 1 : 2, hitIndex, FCtrlHeld, FKeys);
  FMessage->clear();
  if (!found) FMessage->setText(orva::ToQ(kMsgSearchFiltered));
}

// Each showing starts with no text, no hits and the first side. FKeys is left alone, but with no
// rows GoToHit() rejects every index until a new search fills them.
void TVPQEDOQtyCompareResultSearchFrm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FMessage->clear();
  FText->clear();
  FProject->setCurrentIndex(0);
  FHits->setRowCount(0);
  FHits->setVisible(true);
}

bool TVPQEDOQtyCompareResultSearchFrm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FHits &&
      (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The latest key event decides: pressing Ctrl sets the flag, while pressing another key or
    // releasing any key clears it. Ctrl followed by C therefore leaves it false. The event still
    // goes on to the table.
    if (event->type() == QEvent::KeyPress)
      FCtrlHeld = key->key() == Qt::Key_Control;
    else
      FCtrlHeld = false;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace vpq
