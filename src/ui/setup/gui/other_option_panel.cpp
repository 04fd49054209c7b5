/*
 * Shows two check boxes bound to the first row of an options table, as a page that a dialog can
 * place on its own sheet. The factory finds the table in the user model, the frame puts its first
 * row into a record source, and both boxes read and write through that source. Restoring defaults
 * changes the record rather than the boxes.
 */
#include "ui/setup/gui/other_option_panel.h"

#include <QGroupBox>
#include <QVBoxLayout>

#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/gui/qt_text.h"
#include "ui/grids/gui/bound_controls.h"
#include "ui/grids/record_data_source.h"

namespace setup {

TVPQOtherOptionFrame::TVPQOtherOptionFrame(QWidget* owner,
                                           std::shared_ptr<zeb::IZEBTable> optionsTable)
    : QWidget(owner),
      FOptionsTable(std::move(optionsTable)),
      FSource(std::make_unique<grids::TZEBRecordDataSource>()) {
  setObjectName("VPQOtherOptionFrame");
  auto* layout = new QVBoxLayout(this);
  auto* box = new QGroupBox(orva::ToQ(kOtherOptionsCaption), this);
  box->setObjectName("gbOther");
  auto* boxLayout = new QVBoxLayout(box);
  FShowEntName = new grids::TZEBCheckBox(box);
  FShowEntName->setObjectName("gcbShowEntName");
  FShowEntName->setText(orva::ToQ("示意图默认显示构件名称"));
  FShowEdoNameWithID = new grids::TZEBCheckBox(box);
  FShowEdoNameWithID->setObjectName("gcbShowEdoNameWithID");
  FShowEdoNameWithID->setText(orva::ToQ("显示图元名称时带ID"));
  boxLayout->addWidget(FShowEntName);
  boxLayout->addWidget(FShowEdoNameWithID);
  layout->addWidget(box);
  layout->addStretch();
  // With no table or no row the source keeps no record; the page is still built, and
  // RestoreDefaults then does nothing.
  if (FOptionsTable && FOptionsTable->Count() > 0) FSource->SetRecord(FOptionsTable->Item(0));
  FShowEntName->SetFieldName("ShowEntName");
  FShowEntName->SetDataSource(FSource.get());
  FShowEdoNameWithID->SetFieldName("ShowEDONameWithID");
  FShowEdoNameWithID->SetDataSource(FSource.get());
}

TVPQOtherOptionFrame::~TVPQOtherOptionFrame() {
  // The boxes leave the data source before it goes.
  FShowEntName->SetDataSource(nullptr);
  // Needed because the boxes are child widgets, which Qt deletes only after the member FSource is
  // gone.
  FShowEdoNameWithID->SetDataSource(nullptr);
}

void TVPQOtherOptionFrame::SetParent(QWidget* sheet) {
  setParent(sheet);
  // A sheet that already has a layout keeps it and the page is added to it; a second layout would
  // be refused by Qt.
  if (sheet->layout() == nullptr) {
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  sheet->layout()->addWidget(this);
  // Qt hides a widget when its parent changes, so it must be shown again.
  show();
}

void TVPQOtherOptionFrame::RestoreDefaults() {
  auto record = FSource->GetRecord();
  // Fields the record lacks are skipped below, one by one.
  if (!record) return;
  for (const char* field : {"ShowEntName", "ShowEDONameWithID"})
    if (record->HasField(field)) record->SetAsBoolean(field, false);
}

orva::IORVAOptionPanel* TORVAOtherOptionPanelFactory::CreatePanel(
    QWidget* owner, const std::shared_ptr<zeb::IZEBModel>& userModel,
    const std::shared_ptr<zeb::IZEBModel>& /*sysModel*/) {
  // A null user model gives a null table, which the frame accepts.
  auto table = userModel ? userModel->FindTable("DB", "Options") : nullptr;
  return new TVPQOtherOptionFrame(owner, std::move(table));
}

}  // namespace setup
