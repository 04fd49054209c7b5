#pragma once

// The CAD actions that open a dialog: the identification options of the project and the
// chooser of the known layer that takes the lines drawn by hand.

#include <cstdint>
#include <memory>

#include "cad/cad_actions.h"

namespace zeb {
class IZEBRecord;
}
namespace grids {
class TZEBRecordGridSetting;
}

namespace mxt {

class TMXTCADLayerTree;

// The grid setting of the option dialog, under the program folder.
inline constexpr char kCADOptionsSettingFile[] = "Config/CADOptions/CADOptions.RGF";
inline constexpr char kMsgNoCADOptionsRecord[] = "当前工程没有CAD识别选项，无法设置。";

// "CAD识别选项": the grid setting file and the project's CADOptions record in the dialog. A
// setting file that is missing or unreadable, or a project without the record, is told in a
// prompt and nothing else happens.
class TMXTShowCadOptionsAction : public TMXTCustomCADCommand {
 public:
  TMXTShowCadOptionsAction();
  ~TMXTShowCadOptionsAction() override;
  void Execute() override;
  bool IsEnabled() const override { return IsVisibleRule(); }

 private:
  std::shared_ptr<zeb::IZEBRecord> FOptionsRecord;
  std::unique_ptr<grids::TZEBRecordGridSetting> FGridSetting;
};

// "请选择补线的图层": while the chooser is open the project draws lines by hand (its
// line-drawing mode is on) onto the known layer of the chosen item, which is made visible.
// Closing the chooser ends the mode and a drawing command still running.
class TMXTShowCADSelKnownLayerAction : public TMXTCustomCADCommand {
 public:
  TMXTShowCADSelKnownLayerAction();
  ~TMXTShowCADSelKnownLayerAction() override;
  void Execute() override;
  // Only for the drawing-layer element types 91 to 98 and 100.
  bool IsVisible() const override;
  bool IsChecked() const { return FChecked; }

  // The chooser's events, public for the tests that stand in for it.
  void ChooserClick(std::uint8_t layerType);
  void ChooserClose();

 private:
  void SetChecked(bool value);

  TMXTCADLayerTree* FLayerTree = nullptr;
  bool FChecked = false;
  // The chooser outlives the action: its events hold this token weakly and stop when the
  // action is gone.
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};

}  // namespace mxt
