#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/view.h"

namespace mxt {

// The user's dynamic-input settings: the first record of a table with the fields
// StartCursorInput, StartLabelInput, ShowPromptRoundCursor, StartDynamicHelp and PickBoxSize
// (the system model's "Options"). Watches the table and reloads after an update that changed it.
class TMXTDynInputConfig : public zeb::IZEBViewObserver {
 public:
  enum : std::uint8_t { kCoordinateInput = 1, kDimensionInput = 2 };

  TMXTDynInputConfig() = default;
  ~TMXTDynInputConfig() override;
  TMXTDynInputConfig(const TMXTDynInputConfig&) = delete;
  TMXTDynInputConfig& operator=(const TMXTDynInputConfig&) = delete;

  void Attach(std::shared_ptr<zeb::IZEBView> table);
  void Detach();
  // Writes the switch into the record; no undo step (it is a setting, not a change of a side).
  void SetStartDynamicHelp(bool value);
  void Reload();

  std::uint8_t InputModes = 0;
  bool ShowPromptRoundCursor = false;
  bool StartDynamicHelp = false;
  double PickBoxSize = 0;
  std::function<void()> OnChange;

  // zeb::IZEBViewObserver
  void RecordInserted(zeb::IZEBView& view, int index) override;
  void RecordsChanged() override { FModified = true; }
  void RecordDeleted(int /*index*/) override { FModified = true; }
  void FieldChanged(int index, zeb::IZEBField& field) override;
  void ViewChanged(int /*kind*/) override { FModified = true; }
  void BeginUpdate() override { ++FUpdateCount; }
  void EndUpdate() override;

 private:
  std::shared_ptr<zeb::IZEBView> FView;
  bool FModified = false;
  int FUpdateCount = 0;
};

}  // namespace mxt
