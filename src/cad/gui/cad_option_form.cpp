#include "cad/gui/cad_option_form.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFont>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <string>

#include "base/dialogs.h"
#include "framework/gui/qt_text.h"
#include "ui/grids/gui/record_grid.h"
#include "ui/grids/record_grid_setting.h"

namespace mxt::gui {

namespace {

constexpr int kOptionButtonPanelHeight = 76;

}  // namespace

TMXTCADOptionFrm::TMXTCADOptionFrm(const std::shared_ptr<zeb::IZEBRecord>& record,
                                   grids::TZEBRecordGridSetting& setting, TMXTCADOptions& options,
                                   QWidget* parent)
    : orva::TORVADialog2BaseForm(parent),
      FRecord(record),
      FSetting(setting),
      FLogic(record, options) {
  setObjectName("MXTCADOptionFrm");
  setWindowTitle(orva::ToQ("CAD识别选项"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowMaximizeButtonHint);
  layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
  QFont font(orva::ToQ("Tahoma"));
  font.setPixelSize(11);
  setFont(font);
  resize(469, 560);

  auto* client = new QVBoxLayout(ClientArea());
  client->setContentsMargins(0, 0, 0, 0);
  FGrid = new grids::TZEBRecordGrid(ClientArea());
  FGrid->setObjectName("grgOptionsGrid");
  client->addWidget(FGrid);

  // The hint and the defaults button share the bottom panel with OK and Cancel.
  QWidget* panel = OkButton()->parentWidget();
  panel->setObjectName("pnlDialogButton");
  panel->setFixedHeight(kOptionButtonPanelHeight);
  auto* row = static_cast<QBoxLayout*>(panel->layout());
  FHint = new QLabel(orva::ToQ(kMsgCADOptionFormatHint), panel);
  FHint->setObjectName("lblFormatHint");
  FHint->setWordWrap(true);
  row->insertWidget(0, FHint, 1);
  FReset = new QPushButton(orva::ToQ("恢复默认值"), panel);
  FReset->setObjectName("btnResetItem");
  row->addWidget(FReset);
  OkButton()->setObjectName("btnOK");
  CancelButton()->setObjectName("btnCancel");

  auto& events = FGrid->GridCore().Events();
  events.OnQueryReadOnly = [](int /*col*/, int row, bool& readOnly) {
    if (TMXTCADOptionLogic::IsGroupRow(row)) readOnly = true;
  };
  events.OnQueryEditorMode = [](int /*col*/, int row, bool& canShow) {
    if (TMXTCADOptionLogic::IsGroupRow(row)) canShow = false;
  };
  events.OnQueryRowLevel = [](int row, int& level) {
    level = TMXTCADOptionLogic::ParentRow(row) >= 0 ? 1 : 0;
  };
  events.OnMoveCurrent = [this](const grids::TGridCoord& /*oldCell*/, grids::TMoveReason,
                                const grids::TGridCoord& newCell) {
    FHint->setText(orva::ToQ(TMXTCADOptionLogic::RowHint(FSetting, newCell.Y)));
  };

  disconnect(OkButton(), &QPushButton::clicked, this, &QDialog::accept);
  connect(OkButton(), &QPushButton::clicked, this, [this] { OKClick(); });
  connect(FReset, &QPushButton::clicked, this, [this] { ResetItemClick(); });
  FGrid->BindRecord(FRecord, &FSetting);
}

TMXTCADOptionFrm::~TMXTCADOptionFrm() {
  FGrid->Unbind();
  // A dialog freed without ending keeps nothing of its edits either.
  if (FFinished) return;
  try {
    FLogic.Finish(false);
  } catch (const std::exception&) {
    // Nothing can be told from here; the record keeps what it refused to take back.
  }
}

void TMXTCADOptionFrm::done(int result) {
  if (!FFinished) {
    FFinished = true;
    // A record that refuses writes (a project opened read-only) is told, not thrown through
    // the event loop.
    try {
      FLogic.Finish(result == QDialog::Accepted);
    } catch (const std::exception& e) {
      base::ShowPrompt(e.what());
    }
  }
  orva::TORVADialog2BaseForm::done(result);
}

void TMXTCADOptionFrm::OKClick() {
  // A value still being typed counts; the editor's focus-out would take it only when the
  // window is active, which a click on OK does not promise.
  auto& grid = FGrid->InnerGrid();
  if (grid.EditorMode() && !grid.HideEditor()) return;
  std::string message;
  try {
    if (!FLogic.Confirm(message)) {
      base::ShowPrompt(message);
      return;
    }
  } catch (const std::exception& e) {
    base::ShowPrompt(e.what());
    return;
  }
  accept();
}

void TMXTCADOptionFrm::ResetItemClick() {
  try {
    if (!FLogic.ResetToDefaults()) return;
  } catch (const std::exception& e) {
    base::ShowPrompt(e.what());
  }
  FGrid->Rebind();
}

bool TMXTCADOptionFrm::Execute(const std::shared_ptr<zeb::IZEBRecord>& record,
                               grids::TZEBRecordGridSetting& setting, TMXTCADOptions& options) {
  if (!record) return false;
  TMXTCADOptionFrm form(record, setting, options, QApplication::activeWindow());
  return form.exec() == QDialog::Accepted;
}

}  // namespace mxt::gui
