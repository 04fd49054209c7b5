/*
 * Builds a dialog of check boxes from a fixed table and moves their ticks to and from the boolean
 * fields of one settings record. ExecuteAutoSnapSetting fetches the record, Execute loads it, runs
 * the dialog modally and saves only on acceptance, and the pending command of the model is then
 * taken away.
 */
#include "edit/gui/auto_snap_setting_form.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/gui/icons_module.h"
#include "framework/gui/qt_text.h"
#include "framework/sys_model_manager.h"

namespace mxt {

namespace {

// Name becomes the check box's object name, Caption is both its label and the key its icon is
// looked up by, and Field is the record field it stands for.
struct TSnapSettingRow {
  const char* Name;
  const char* Caption;
  const char* Field;
};

// The length must stay equal to that of FBoxes and to the constructor's loop bound, since rows and
// boxes are paired by index.
constexpr TSnapSettingRow kSnapSettingRows[7] = {
    {"ckMidPt", "中点", "MidPt"},
    {"ckCenterPt", "圆心", "CenterPt"},
    {"ckVerticalPt", "垂足", "VerticalPt"},
    {"ckEndPt", "端点", "EndPt"},
    {"ckVertexPt", "顶点-夹点(面式、点式)", "FaceVertexPt"},
    {"ckVertexLine", "顶点(线式)", "LineVertexPt"},
    {"ckIntPts", "交点", "LineIntPts"},
};

}  // namespace

TTMXTAutoSnapEDOPointSettingForm::TTMXTAutoSnapEDOPointSettingForm(QWidget* parent)
    : orva::TORVADialog2BaseForm(parent) {
  setObjectName("TMXTAutoSnapEDOPointSettingForm");
  setWindowTitle(orva::ToQ(kCaptionAutoSnapSetting));
  ClientArea()->setMinimumSize(234, 180);
  auto* layout = new QVBoxLayout(ClientArea());
  auto* group = new QGroupBox(orva::ToQ("捕捉点设置"), ClientArea());
  layout->addWidget(group);
  auto* rows = new QVBoxLayout(group);
  auto* icons = orva::ORVAIconsDM::IconsModule();
  for (int i = 0; i < 7; ++i) {
    const TSnapSettingRow& row = kSnapSettingRows[i];
    auto* line = new QHBoxLayout;
    auto* icon = new QLabel(group);
    icon->setFixedSize(16, 16);
    if (icons != nullptr) {
      // A caption without an icon gives a negative index. The label then stays blank but keeps its
      // 16 pixels, so the check boxes still line up.
      const int index = icons->IndexOfIcon(row.Caption);
      if (index >= 0) icon->setPixmap(icons->Icon(index).pixmap(16, 16));
    }
    auto* box = new QCheckBox(orva::ToQ(row.Caption), group);
    box->setObjectName(row.Name);
    line->addWidget(icon);
    line->addWidget(box, 1);
    rows->addLayout(line);
    FBoxes[i] = {box, row.Field};
  }
}

void TTMXTAutoSnapEDOPointSettingForm::LoadFrom(const zeb::IZEBRecord& record) {
  // A field the record lacks shows as unticked, and SaveTo passes over it, so a record with fewer
  // fields can be edited too.
  for (const TBox& box : FBoxes)
    box.Box->setChecked(record.HasField(box.Field) && record.GetAsBoolean(box.Field));
}

void TTMXTAutoSnapEDOPointSettingForm::SaveTo(zeb::IZEBRecord& record) const {
  for (const TBox& box : FBoxes)
    if (record.HasField(box.Field)) record.SetAsBoolean(box.Field, box.Box->isChecked());
}

int TTMXTAutoSnapEDOPointSettingForm::Execute(const std::shared_ptr<zeb::IZEBRecord>& record,
                                              QWidget* parent) {
  if (!record) return 2;
  TTMXTAutoSnapEDOPointSettingForm form(parent);
  form.LoadFrom(*record);
  const int result = form.exec();
  // Leaving here keeps the record untouched, because the ticks live only in the check boxes until
  // SaveTo runs.
  if (result != QDialog::Accepted) return 2;
  form.SaveTo(*record);
  return 1;
}

std::shared_ptr<zeb::IZEBRecord> AutoSnapSettingRecord() {
  auto model = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
  // Each step may come back empty: no model, no table or a table without rows all end in nil,
  // which Execute answers with 2.
  auto table = model ? model->FindTable("DB", "AutoSnapSetting") : nullptr;
  return table && table->Count() > 0 ? table->Item(0) : nullptr;
}

int ExecuteAutoSnapSetting(QWidget* parent) {
  auto record = AutoSnapSettingRecord();
  const int result = TTMXTAutoSnapEDOPointSettingForm::Execute(record, parent);
  // A setting of the program, not an edit: the captured change is dropped, not logged.
  if (result == 1)
    if (auto model = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile))
      model->TakePendingCommand();
  return result;
}

}  // namespace mxt
