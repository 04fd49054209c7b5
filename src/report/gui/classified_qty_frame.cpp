/*
 * Shows the quantities of picked elements in a bill grid and a norm grid, of which one is visible
 * at a time. SetEDOs hands the elements to FReport, then sets the check box, refills the type
 * filter and builds both grids from the report's result; the later steps read the type and
 * elements back from FReport, so it has to be set first. Picking a type in the filter changes the
 * report's type and notifies the owner through OnTypeChanged. The choice between bill and norm
 * outlives the frame in a file-level flag.
 */
#include "report/gui/classified_qty_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "model/core/element_draw_obj.h"
#include "report/gui/lur_extend_grid.h"
#include "report/lur_page_extend_report.h"

namespace lur {

namespace {

// Whether the bill table was the one shown when the last frame closed.
bool gClassifiedLastKindBill = true;
// Pixels per millimetre of a report's column widths in the grid.
constexpr double kClassifiedPixelsPerUnit = 4;

// Decodes the text as UTF-8. TypePicked turns entries back with toStdString, which also gives
// UTF-8, so the names still compare equal.
QString ClassifiedQ(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// Rooms and composite elements always list their members.
bool ClassifiedAlwaysWithMembers(std::int32_t type) {
  return type == 10 || type == 11 || type == 29 || type == 66 || type == 32;
}

}  // namespace

// Sets the starting state before the signals are connected, so no handler runs during construction
// and ShowGrid is called directly once.
TClassifiedEDOQtyColFrame::TClassifiedEDOQtyColFrame(QWidget* owner, std::uint8_t showQtyMode,
                                                     std::shared_ptr<zeb::IZEBDatabase> business,
                                                     TClassifiedQtyReader qty)
    : QWidget(owner), FReport(showQtyMode, std::move(business), std::move(qty)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout();
  rbBill = new QRadioButton(QStringLiteral("清单工程量"), this);
  rbBill->setObjectName(QStringLiteral("rbBill"));
  rbNorm = new QRadioButton(QStringLiteral("定额工程量"), this);
  rbNorm->setObjectName(QStringLiteral("rbNorm"));
  btnShowEdoQtyInRoomAndCompositeEdo = new QCheckBox(QStringLiteral("显示房间、组合构件量"), this);
  btnShowEdoQtyInRoomAndCompositeEdo->setObjectName(
      QStringLiteral("btnShowEdoQtyInRoomAndCompositeEdo"));
  btnShowEdoQtyInRoomAndCompositeEdo->setChecked(true);
  FFilterLabel = new QLabel(QStringLiteral("过滤构件类型："), this);
  tbxFilterElementTypeComboBox = new QComboBox(this);
  tbxFilterElementTypeComboBox->setObjectName(QStringLiteral("tbxFilterElementTypeComboBox"));
  tbxFilterElementTypeComboBox->setEditable(false);
  for (QWidget* w :
       std::initializer_list<QWidget*>{rbBill, rbNorm, btnShowEdoQtyInRoomAndCompositeEdo,
                                       FFilterLabel, tbxFilterElementTypeComboBox})
    bar->addWidget(w);
  bar->addStretch();
  layout->addLayout(bar);
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("plShowQty"));
  auto* grids = new QVBoxLayout(panel);
  grids->setContentsMargins(0, 0, 0, 0);
  FBillGrid = new TLURExtendGrid(panel);
  FNormGrid = new TLURExtendGrid(panel);
  grids->addWidget(FBillGrid);
  grids->addWidget(FNormGrid);
  layout->addWidget(panel, 1);

  rbBill->setEnabled(FReport.BillEnabled());
  rbNorm->setEnabled(FReport.NormEnabled());
  // The remembered kind decides only when both are enabled: after closing on norm, a frame with
  // both opens on norm, while one with bill alone opens on bill.
  const bool bill = FReport.BillEnabled() && (!FReport.NormEnabled() || gClassifiedLastKindBill);
  (bill ? rbBill : rbNorm)->setChecked(true);
  // Both stay hidden until FillTypeFilter has at least one entry to offer.
  FFilterLabel->hide();
  tbxFilterElementTypeComboBox->hide();
  ShowGrid();

  // One connection covers both directions, as the radio buttons share a parent and exclude each
  // other: choosing norm also toggles rbBill off.
  connect(rbBill, &QRadioButton::toggled, this, [this] { ShowGrid(); });
  // Uses clicked, not toggled, so the setChecked calls in ApplyCheckBoxRule neither overwrite the
  // user's remembered choice nor start a build.
  connect(btnShowEdoQtyInRoomAndCompositeEdo, &QCheckBox::clicked, this, [this] {
    FRememberedCheck = btnShowEdoQtyInRoomAndCompositeEdo->isChecked();
    Build();
  });
  connect(tbxFilterElementTypeComboBox, &QComboBox::currentIndexChanged, this,
          [this](int index) { TypePicked(index); });
}

TClassifiedEDOQtyColFrame::~TClassifiedEDOQtyColFrame() {
  // A disabled bill button counts as norm, so closing a frame without bill quantities makes the
  // next one with both open on norm.
  gClassifiedLastKindBill = rbBill->isEnabled() && rbBill->isChecked();
}

void TClassifiedEDOQtyColFrame::SetEDOs(std::int32_t elementType,
                                        const std::vector<mxt::TMXTElementDrawObj*>& edos,
                                        mxt::TMXTEDOContainer* container) {
  // The elements are kept as plain pointers and given to the report again when a type is picked,
  // so they and the container must stay alive until the next call.
  FEDOs = edos;
  FContainer = container;
  FReport.SetEDOs(elementType, edos, container);
  ApplyCheckBoxRule();
  FillTypeFilter();
  Build();
}

void TClassifiedEDOQtyColFrame::ApplyCheckBoxRule() {
  QCheckBox* box = btnShowEdoQtyInRoomAndCompositeEdo;
  if (ClassifiedAlwaysWithMembers(FReport.ElementType())) {
    // Saves the user's choice only on the step from shown to hidden. If the user unticks the box
    // and goes to type 10, false is saved and the box is forced on; going on to type 11 must not
    // save that forced tick. isHidden is used because it ignores whether the frame itself is on
    // screen yet.
    if (!box->isHidden()) FRememberedCheck = box->isChecked();
    box->hide();
    box->setChecked(true);
    return;
  }
  box->show();
  box->setChecked(FRememberedCheck);
}

void TClassifiedEDOQtyColFrame::FillTypeFilter() {
  // One entry per type description, in the order of the type numbers.
  std::map<std::int32_t, std::vector<std::string>> byType;
  // Elements of types 7, 3 and 7 give the entry of 3 and then that of 7; a repeated description
  // within a type is dropped.
  for (const auto& edo : FReport.EDOs()) {
    const std::string name = mxt::MXTElementDrawObj::GetElementTypeDescription(*edo);
    auto& names = byType[edo->GetElementTypeID()];
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  // Clearing and filling the combo box changes its current index and so fires the signal; this
  // flag makes TypePicked ignore those changes.
  FFilling = true;
  tbxFilterElementTypeComboBox->clear();
  for (const auto& [type, names] : byType)
    for (const auto& name : names) {
      tbxFilterElementTypeComboBox->addItem(ClassifiedQ(name), type);
      // If a type has several descriptions, the last of them ends up selected.
      if (type == FReport.ElementType())
        tbxFilterElementTypeComboBox->setCurrentIndex(tbxFilterElementTypeComboBox->count() - 1);
    }
  FFilling = false;
  const bool shown = tbxFilterElementTypeComboBox->count() > 0;
  FFilterLabel->setVisible(shown);
  tbxFilterElementTypeComboBox->setVisible(shown);
}

void TClassifiedEDOQtyColFrame::TypePicked(int index) {
  // An index of -1 means the combo box has no current entry.
  if (FFilling || index < 0) return;
  const std::string name = tbxFilterElementTypeComboBox->itemText(index).toStdString();
  for (auto* edo : FReport.EDOs())
    if (mxt::MXTElementDrawObj::GetElementTypeDescription(*edo) == name) {
      // Passes the full picked list, not the report's own. The loop has to end right after this
      // call, since it walks the list of the report being changed.
      FReport.SetEDOs(edo->GetElementTypeID(), FEDOs, FContainer);
      break;
    }
  // Runs before the callback, so the owner already finds the check box in the state that fits the
  // new type.
  ApplyCheckBoxRule();
  if (OnTypeChanged) OnTypeChanged();
}

// Builds both grids, even the hidden one, so switching between bill and norm only needs ShowGrid.
void TClassifiedEDOQtyColFrame::Build() {
  FReport.Build(btnShowEdoQtyInRoomAndCompositeEdo->isChecked());
  for (bool bill : {true, false}) {
    TLURExtendGrid* grid = bill ? FBillGrid : FNormGrid;
    const auto* kind = FReport.Kind(bill);
    // A kind that is absent or has no pages gets a null report in place of the one from the
    // previous build.
    if (!kind || kind->Pages->PageCount() == 0) {
      grid->Rebuild(nullptr);
      continue;
    }
    grid->Rebuild(std::make_shared<TLURPageExtendReport>(kind->Pages->Page(0), kind->HeaderRows,
                                                         kClassifiedPixelsPerUnit));
    grid->FitColumnsFrom(2);
  }
}

// One grid is always visible: with rbBill disabled or unchecked it is the norm grid.
void TClassifiedEDOQtyColFrame::ShowGrid() {
  const bool bill = rbBill->isEnabled() && rbBill->isChecked();
  FBillGrid->setVisible(bill);
  FNormGrid->setVisible(!bill);
}

}  // namespace lur
