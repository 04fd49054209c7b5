/*
 * Edits the range rows of one setting directly in their table and can put them back. The
 * constructor copies the rows that match the setting id, Add and Delete change the table at once,
 * and Cancel restores from the copy. The edit scope lifts the model's read-only state around such
 * edits.
 */
#include "report/classified_range_settings.h"

#include <cmath>

#include "base/math_utils.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "engine/view.h"

namespace lur {

TClassifiedSettingsEditScope::TClassifiedSettingsEditScope(
    const std::shared_ptr<zeb::IZEBDatabase>& database)
    : FModel(database ? database->Model() : nullptr) {
  // Active only if the model was read-only, so a nested scope does nothing and the outer one
  // restores the state.
  FActive = FModel && FModel->IsReadOnly();
  if (FActive) FModel->SetReadOnly(false);
}

TClassifiedSettingsEditScope::~TClassifiedSettingsEditScope() {
  if (!FActive) return;
  // The captured edits are taken and dropped before the model is locked again.
  FModel->TakePendingCommand();
  FModel->SetReadOnly(true);
}

std::optional<std::string> ClassifiedRangeValueText(const std::string& text) {
  double value = 0;
  // Infinite and not-a-number values are refused as well. An accepted 1.23456 becomes 1.235.
  if (!base::TryStrToFloat(text, value) || !std::isfinite(value)) return std::nullopt;
  return base::FRoundToStr(value, 3, 1e-12);
}

TClassifiedRangeSettings::TClassifiedRangeSettings(std::shared_ptr<zeb::IZEBTable> table,
                                                   std::int32_t settingID)
    : FTable(std::move(table)), FSettingID(settingID) {
  if (!FTable) return;
  FView = FTable->View("", [settingID](zeb::IZEBRecord& row) {
    return !row.IsNull("QtyGroupSettingID") && row.GetAsInteger("QtyGroupSettingID") == settingID;
  });
  for (int i = 0; FView && i < FView->Count(); ++i) {
    auto row = FView->Item(i);
    TSavedRange saved;
    saved.SettingID = row->GetAsInteger("QtyGroupSettingID");
    saved.RelationType =
        row->IsNull("PropRelationType") ? -1 : row->GetAsInteger("PropRelationType");
    saved.HasValue = !row->IsNull("PropValue");
    saved.Value = saved.HasValue ? row->GetAsFloat("PropValue") : 0;
    FSaved.push_back(saved);
  }
}

TClassifiedRangeSettings::~TClassifiedRangeSettings() = default;

std::shared_ptr<zeb::IZEBRecord> TClassifiedRangeSettings::Add() {
  if (!FTable) return nullptr;
  auto row = FTable->NewRecord();
  row->SetAsInteger("QtyGroupSettingID", FSettingID);
  return FTable->Append(row);
}

void TClassifiedRangeSettings::Delete(const std::shared_ptr<zeb::IZEBRecord>& row) {
  if (!FTable || !row || row->IsDeleted() || row->IsNull("QtyGroupSettingID") ||
      row->GetAsInteger("QtyGroupSettingID") != FSettingID)
    return;
  FTable->Delete(*row);
}

void TClassifiedRangeSettings::Cancel() {
  if (!FTable || !FView) return;
  // Runs backwards so that the indexes still to visit stay right as rows leave the view.
  for (int i = FView->Count() - 1; i >= 0; --i) FTable->Delete(*FView->Item(i));
  for (const auto& saved : FSaved) {
    auto row = FTable->NewRecord();
    row->SetAsInteger("QtyGroupSettingID", saved.SettingID);
    // Nulls are restored by leaving the field unset. The copy is not used up, so Cancel can run
    // again.
    if (saved.RelationType != -1) row->SetAsInteger("PropRelationType", saved.RelationType);
    if (saved.HasValue) row->SetAsFloat("PropValue", saved.Value);
    FTable->Append(row);
  }
}

}  // namespace lur
