/*
 * Keeps a plain-field copy of a settings record and follows its table as an observer. Attach reads
 * the first record and registers; notifications mark the copy as modified, and the outermost
 * EndUpdate reads the record again and calls OnChange. SetStartDynamicHelp goes the other way,
 * from a caller's value into the record. The view is given a plain pointer to this object, so
 * Detach has to run before the object goes.
 */
#include "edit/dyn_input_config.h"

#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"

namespace mxt {

TMXTDynInputConfig::~TMXTDynInputConfig() {
  Detach();
}

void TMXTDynInputConfig::Attach(std::shared_ptr<zeb::IZEBView> table) {
  Detach();
  InputModes = 0;
  if (!table) return;
  // With both switches on, InputModes becomes 1 | 2 = 3.
  if (table->Count() > 0) {
    auto record = table->Item(0);
    if (record->GetAsBoolean("StartCursorInput")) InputModes |= kCoordinateInput;
    if (record->GetAsBoolean("StartLabelInput")) InputModes |= kDimensionInput;
    ShowPromptRoundCursor = record->GetAsBoolean("ShowPromptRoundCursor");
    StartDynamicHelp = record->GetAsBoolean("StartDynamicHelp");
    PickBoxSize = record->GetAsInteger("PickBoxSize");
  }
  FView = std::move(table);
  FView->RegisterObserver(this);
}

void TMXTDynInputConfig::Detach() {
  if (FView) FView->UnregisterObserver(this);
  FView.reset();
}

void TMXTDynInputConfig::SetStartDynamicHelp(bool value) {
  if (value == StartDynamicHelp) return;
  if (FView && FView->Count() > 0) {
    FView->Item(0)->SetAsBoolean("StartDynamicHelp", value);
    // A setting of the user, not an edit: the captured change is dropped, not logged.
    if (auto table = FView->Table())
      if (auto model = table->Model()) model->TakePendingCommand();
  }
  // Set even without a record, so the switch also works unattached.
  StartDynamicHelp = value;
}

void TMXTDynInputConfig::RecordInserted(zeb::IZEBView& /*view*/, int /*index*/) {
  FModified = true;
}

// Only the named bit changes: InputModes 3 with StartLabelInput turned off gives 3 & ~2 = 1.
void TMXTDynInputConfig::FieldChanged(int /*index*/, zeb::IZEBField& field) {
  const std::string& name = field.Name();
  if (name == "StartCursorInput") {
    InputModes =
        field.GetAsBoolean() ? (InputModes | kCoordinateInput) : (InputModes & ~kCoordinateInput);
  } else if (name == "StartLabelInput") {
    InputModes =
        field.GetAsBoolean() ? (InputModes | kDimensionInput) : (InputModes & ~kDimensionInput);
  } else if (name == "ShowPromptRoundCursor") {
    ShowPromptRoundCursor = field.GetAsBoolean();
  } else if (name == "StartDynamicHelp") {
    StartDynamicHelp = field.GetAsBoolean();
  } else if (name == "PickBoxSize") {
    PickBoxSize = field.GetAsInteger();
  }
  FModified = true;
}

void TMXTDynInputConfig::EndUpdate() {
  --FUpdateCount;
  if (FUpdateCount > 0) return;
  // An EndUpdate without its BeginUpdate would leave -1 and unbalance later updates.
  FUpdateCount = 0;
  if (!FModified) return;
  Reload();
  FModified = false;
}

// Without a record the fields keep their values, but OnChange is still called.
void TMXTDynInputConfig::Reload() {
  if (FView && FView->Count() > 0) {
    auto record = FView->Item(0);
    InputModes = 0;
    if (record->GetAsBoolean("StartCursorInput")) InputModes |= kCoordinateInput;
    if (record->GetAsBoolean("StartLabelInput")) InputModes |= kDimensionInput;
    ShowPromptRoundCursor = record->GetAsBoolean("ShowPromptRoundCursor");
    StartDynamicHelp = record->GetAsBoolean("StartDynamicHelp");
  }
  if (OnChange) OnChange();
}

}  // namespace mxt
