#pragma once

// The CAD actions that open a dialog: the identification options of the project and the
// chooser of the known layer that takes the lines drawn by hand.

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

class TMXTShowCADSelKnownLayerAction : public TMXTCustomCADCommand {
 public:
  void Execute() override;
  bool IsVisible() const override;

 private:
  TMXTCADLayerTree* FLayerTree = nullptr;
};

}  // namespace mxt
