#include "report/gui/show_classified_qty_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "framework/gui/file_dialogs.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/element_draw_obj.h"
#include "projects/qty_store.h"
#include "report/classified_qty_data.h"
#include "report/classified_qty_window.h"
#include "report/gui/classified_qty_frame.h"
#include "report/gui/query_work_qty_frame.h"
#include "report/gui/set_query_condition_form.h"
#include "report/lur_engine.h"

namespace lur {

namespace {

// The busy cursor for the length of an export.
struct TQtyFormBusyCursor {
  TQtyFormBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TQtyFormBusyCursor() { QApplication::restoreOverrideCursor(); }
};

TClassifiedQtyReader QtyFormClassifiedReader(mxt::TMXTEDOQtyManager* store) {
  if (store) return ClassifiedQtyReaderOf(*store);
  return [](bool, std::int32_t, const std::string&, bool) { return std::vector<double>(); };
}

TWorkQtyStoreReader QtyFormWorkReader(mxt::TMXTEDOQtyManager* store) {
  return [store](bool isBill, std::int32_t edoID) {
    return store ? store->GetEDOQty(isBill, edoID) : mxt::TMXTEDOQtyRecordDynArray();
  };
}

void QtyFormOpenFile(const std::string& fileName) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(fileName)));
}

}  // namespace

TShowClassifiedEDOQtyForm::TShowClassifiedEDOQtyForm(std::shared_ptr<zeb::IZEBDatabase> business,
                                                     mxt::TMXTEDOQtyManager* qtyManager,
                                                     std::int32_t elementType, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint),
      FBusiness(std::move(business)),
      FQtyManager(qtyManager),
      FElementType(elementType),
      FFileOpener(QtyFormOpenFile),
      pcShowQty(new QTabWidget(this)),
      tsEDOQty(new QWidget),
      tsWorkQty(new QWidget),
      FClassifiedFrame(nullptr),
      FWorkQtyFrame(nullptr),
      btnShowEntDetail(new QPushButton(kShowEntDetailCaption, this)),
      btnSetting(new QPushButton("设置分类及工程量(&S)", this)),
      btnExportToExcel(new QPushButton("导出到&Excel", this)),
      btnExportToExistExcel(new QPushButton("导出到已有E&xcel", this)),
      btnCancel(new QPushButton("退出", this)) {
  setObjectName("TShowClassifiedEDOQtyForm");
  setWindowTitle(vpq::kShowEdoQtyCaption);
  pcShowQty->setObjectName("pcShowQty");
  tsEDOQty->setObjectName("tsEDOQty");
  tsWorkQty->setObjectName("tsWorkQty");
  btnShowEntDetail->setObjectName("btnShowEntDetail");
  btnSetting->setObjectName("btnSetting");
  btnSetting->setToolTip("设置分类及工程量");
  btnExportToExcel->setObjectName("btnExportToExcel");
  btnExportToExistExcel->setObjectName("btnExportToExistExcel");
  btnCancel->setObjectName("btnCancel");
  pcShowQty->addTab(tsEDOQty, "构件工程量");
  pcShowQty->addTab(tsWorkQty, "做法工程量");

  FClassifiedFrame =
      new TClassifiedEDOQtyColFrame(tsEDOQty, 1, FBusiness, QtyFormClassifiedReader(FQtyManager));
  FWorkQtyFrame = new TQueryWorkQtyDataFrm(tsWorkQty, QtyFormWorkReader(FQtyManager), FBusiness);
  auto* classifiedLayout = new QVBoxLayout(tsEDOQty);
  classifiedLayout->setContentsMargins(0, 0, 0, 0);
  classifiedLayout->addWidget(FClassifiedFrame);
  auto* workLayout = new QVBoxLayout(tsWorkQty);
  workLayout->setContentsMargins(0, 0, 0, 0);
  workLayout->addWidget(FWorkQtyFrame);
  FClassifiedFrame->OnTypeChanged = [this] { TypeChanged(); };

  // The detail and the settings button share one place; the page shows one of them.
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnShowEntDetail);
  buttons->addWidget(btnSetting);
  buttons->addStretch();
  buttons->addWidget(btnExportToExcel);
  buttons->addWidget(btnExportToExistExcel);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pcShowQty, 1);
  layout->addLayout(buttons);
  resize(760, 480);

  btnShowEntDetail->hide();
  btnSetting->show();
  UpdateDetailCaption();

  connect(pcShowQty, &QTabWidget::currentChanged, this, [this] { pcShowQtyChange(); });
  connect(btnSetting, &QPushButton::clicked, this, [this] { btnSettingClick(); });
  connect(btnShowEntDetail, &QPushButton::clicked, this, [this] { btnShowEntDetailClick(); });
  connect(btnExportToExcel, &QPushButton::clicked, this, [this] { btnExportToExcelClick(); });
  connect(btnExportToExistExcel, &QPushButton::clicked, this,
          [this] { btnExportToExistExcelClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

TShowClassifiedEDOQtyForm::~TShowClassifiedEDOQtyForm() {
  FClassifiedFrame->OnTypeChanged = nullptr;
}

void TShowClassifiedEDOQtyForm::ShowEDOs(const std::vector<mxt::TMXTElementDrawObj*>& edos,
                                         bool repick, mxt::TMXTEDOContainer* container) {
  if (edos.empty()) return;
  FEDOs = edos;
  if (container) FContainer = container;
  std::vector<std::int32_t> types;
  for (auto* edo : FEDOs) types.push_back(edo->GetElementTypeID());
  FElementType = ChooseClassifiedElementType(types, FElementType, repick);
  try {
    PassToFrames();
  } catch (const std::exception& e) {
    base::ShowError(e.what());
  }
}

void TShowClassifiedEDOQtyForm::PassToFrames() {
  FClassifiedFrame->SetEDOs(FElementType, FEDOs, FContainer);
  FWorkQtyFrame->SetEntType(FElementType, FEDOs, FContainer);
  ShowActivePage();
}

void TShowClassifiedEDOQtyForm::ShowActivePage() {
  if (QWidget* page = pcShowQty->currentWidget()) page->show();
}

void TShowClassifiedEDOQtyForm::TypeChanged() {
  if (FClassifiedFrame->ElementType() == FElementType) return;
  FElementType = FClassifiedFrame->ElementType();
  // After the frame's own handling of the pick: it rebuilds its lists.
  QMetaObject::invokeMethod(
      this,
      [this] {
        try {
          PassToFrames();
        } catch (const std::exception& e) {
          base::ShowError(e.what());
        }
      },
      Qt::QueuedConnection);
}

void TShowClassifiedEDOQtyForm::ShowWindow() {
  show();
  raise();
}

void TShowClassifiedEDOQtyForm::HideWindow() {
  hide();
}

void TShowClassifiedEDOQtyForm::SetCaptionText(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
}

void TShowClassifiedEDOQtyForm::SetWindowBounds(int left, int top, int width, int height) {
  setGeometry(left, top, width, height);
}

bool TShowClassifiedEDOQtyForm::IsShown() const {
  return isVisible();
}

std::string TShowClassifiedEDOQtyForm::Caption() const {
  return windowTitle().toStdString();
}

vpq::TVPQShowEdoFormAppearance TShowClassifiedEDOQtyForm::Bounds() const {
  const QRect r = geometry();
  vpq::TVPQShowEdoFormAppearance bounds;
  bounds.Left = r.left();
  bounds.Top = r.top();
  bounds.Width = r.width();
  bounds.Height = r.height();
  return bounds;
}

void TShowClassifiedEDOQtyForm::pcShowQtyChange() {
  const bool first = pcShowQty->currentIndex() == 0;
  btnSetting->setVisible(first);
  btnShowEntDetail->setVisible(!first);
}

void TShowClassifiedEDOQtyForm::btnSettingClick() {
  try {
    const bool bill =
        FClassifiedFrame->BillButton()->isEnabled() && FClassifiedFrame->BillButton()->isChecked();
    bool confirmed = false;
    if (FSettingRunner) {
      confirmed = FSettingRunner(*this, FElementType, bill);
    } else {
      mxt::TMXTEDOContainer* container = FContainer;
      // The unit of a term's ranges: that of the first drawn element of the type.
      auto unitLookup = [container](std::int32_t type, const std::string& field) {
        if (!container) return std::string();
        auto it = container->CreateIteratorAll();
        for (it->First(); !it->Eof(); it->Next())
          if (auto* edo = it->Current();
              edo && !edo->IsDeleted() && edo->GetElementTypeID() == type)
            return ClassifiedPropUnit(*edo, field);
        return std::string();
      };
      TSetQueryConditionAndQtyFrom dialog(FElementType, 0, bill, FBusiness, unitLookup, this);
      confirmed = dialog.exec() == QDialog::Accepted;
    }
    if (!confirmed) return;
    FClassifiedFrame->ResetSettings();
    ShowEDOs(FEDOs, false, FContainer);
  } catch (const std::exception& e) {
    base::ShowError(e.what());
  }
}

void TShowClassifiedEDOQtyForm::UpdateDetailCaption() {
  btnShowEntDetail->setText(FWorkQtyFrame->ShowDetail() ? kHideEntDetailCaption
                                                        : kShowEntDetailCaption);
}

void TShowClassifiedEDOQtyForm::btnShowEntDetailClick() {
  try {
    FWorkQtyFrame->SetShowDetail(!FWorkQtyFrame->ShowDetail());
    UpdateDetailCaption();
    FWorkQtyFrame->Rebuild();
  } catch (const std::exception& e) {
    base::ShowError(e.what());
  }
}

void TShowClassifiedEDOQtyForm::Export(const std::string& fileName, bool append) {
  auto exporter = LUREngineUtils::GetEngine("")->CreateExporter();
  FClassifiedFrame->Export(*exporter, append, fileName);
  FWorkQtyFrame->Export(*exporter, true, fileName);
  // Nothing shown yet writes no workbook: there is nothing to open then.
  if (!base::FileExists(fileName)) return;
  FLastExportFile = fileName;
  if (FFileOpener) FFileOpener(fileName);
}

void TShowClassifiedEDOQtyForm::btnExportToExcelClick() {
  TQtyFormBusyCursor busy;
  try {
    Export(ClassifiedNewWorkbookName(), false);
  } catch (const std::exception& e) {
    base::ShowError(e.what());
  }
}

void TShowClassifiedEDOQtyForm::btnExportToExistExcelClick() {
  // The workbook must exist already, so it is picked with an open dialog.
  orva::TORVAOpenDialog dialog(this, "ProjectPath", "");
  dialog.SetDefaultExt("xlsx");
  dialog.SetFilter("Excel文档(*.xlsx)|*.xlsx|所有文件|*.*");
  if (!dialog.Execute()) return;
  const std::string fileName = dialog.FileName();
  if (!base::FileExists(fileName)) {
    base::ShowPrompt(kMsgExcelFileMissing, {fileName});
    return;
  }
  TQtyFormBusyCursor busy;
  try {
    Export(fileName, true);
  } catch (const std::exception& e) {
    base::ShowError(e.what());
  }
}

void TShowClassifiedEDOQtyForm::btnCancelClick() {
  QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TShowClassifiedEDOQtyForm::closeEvent(QCloseEvent* event) {
  // The window is kept for the next pick: closing hides it.
  event->accept();
  if (OnFormClose) OnFormClose();
}

void TShowClassifiedEDOQtyForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (OnFormShow) OnFormShow();
}

vpq::TVPQShowEdoQtyWindowMaker ShowClassifiedEDOQtyWindowMaker() {
  return
      [](const vpq::TVPQShowEdoQtyWindowArgs& args) -> std::unique_ptr<vpq::IVPQShowEdoQtyWindow> {
        auto form =
            std::make_unique<TShowClassifiedEDOQtyForm>(args.Database, args.QtyStore, args.EntType);
        form->OnFormClose = args.OnFormClose;
        form->OnFormShow = args.OnFormShow;
        return form;
      };
}

}  // namespace lur
