#pragma once

// The axis identifier: the axis lines of the floor's drawing (its one layer of axis lines)
// and the labelled bubbles of its axis-label layer become axis grids (orthogonal, oblique
// and arc grids) of the floor, and the axis lines no grid took become auxiliary axes. It
// runs over the whole floor only; a range run does nothing beyond the base's marking.
//
// Before recognising, duplicate and overlapping axis lines are cleaned up: a line lying on
// another is deleted, two overlapping pieces become one line, touching collinear lines are
// joined.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_identifier_base.h"

namespace mxt {

class TMXTCADLineEDO;

// Tag of an axis line or arc an arc grid refused (free again after the candidate).
inline constexpr std::int32_t kCadAxisRefusedTag = 9;

class TMXTCADAxisIdentifier : public TMXTCadIdentifier {
 public:
  using TMXTCadIdentifier::AutoIdentify;
  using TMXTCadIdentifier::TMXTCadIdentifier;

  TMXTCADLayerTypes GetLayerTypes() const override { return CADLayerTypeBit(cadlt::Axis); }
  void InitLabelLayer() override;
  std::string GetAutoPrompt() const override { return "识别轴线之前请先提取轴线和轴线标识"; }
  bool CanIdentify() override;
  bool CanPreciseIdentify() override { return true; }
  void Identify(bool rangeMode, const std::string& text, std::int32_t param) override;
  TMXTCadElementTypeSet GetElementTypeSet() const override;

  // The steps of a run, in order.
  void CleanAxisLines();
  void IdentifyGrids();
  void IdentifyParallelGrids();
  void IdentifyArcGrids();
  void IdentifyAuxiliaryAxes();

 private:
  void RemoveOverlappingLines(TMXTCADLayer& layer);
  TMXTCADLayer* FirstLineLayer() const { return FLayers.empty() ? nullptr : FLayers.front(); }
};

// Lets the whole-floor and range commands of kind 0 make the axis identifier.
void RegisterAxisIdentifier();

}  // namespace mxt
