#pragma once

// States that work on the drawing through a selection: keeping only the layers of clicked
// objects shown or hiding them, selecting by layer or colour, moving picked objects back to
// the imported layer they came from, and writing a selection to a vector drawing (.YVD).

#include <cstdint>
#include <string>
#include <vector>

#include "edit/model_view_state.h"
#include "edit/select_states.h"

namespace mxt {

class TMXTCADElementDrawObj;
class TMXTCADLayer;
class TMXTCADLayers;

inline constexpr char kMsgCadSelectionSaved[] = "选中的CAD图元保存成功！";
// Said when the selection holds nothing a vector drawing can take.
inline constexpr char kMsgCadSelectionNothingToSave[] = "选中的图元中没有CAD线条或文字，未保存。";
inline constexpr char kYvdFileFilter[] = "矢量图文件(*.YVD)|*.yvd";
inline constexpr char kYvdDefaultExt[] = ".YVD";

// Collects the layers of clicked objects; the right click keeps only those layers shown.
class TMXTShowSelCadLayerCommandState : public TMXTBaseMultiSelectState {
 public:
  // A click on a CAD object selects or deselects its whole layer and adds the layer to the
  // collection, or takes it out when it is there already.
  void DoMouseDownAt(TMXTScreenPoint screenPt, const geom::THVNPoint3d& worldPt, double callerValue,
                     double baseAngle, TMXTShiftState shift) override;
  void DoCancel(bool& done) override;
  void DoConfirm(bool& done) override;
  void AfterRestart() override;

  // Hides every layer not in the list.
  virtual void ApplyLayerFilter(TMXTCADLayers& layers, const std::vector<TMXTCADLayer*>& list);

  const std::vector<TMXTCADLayer*>& CollectedLayers() const { return FCollectedLayers; }

 protected:
  std::vector<std::string> ClassNameChain() const override;

 private:
  std::vector<TMXTCADLayer*> FCollectedLayers;
};

// The same collection; the right click hides exactly the collected layers.
class TMXTShowNonSelCadLayerCommandState : public TMXTShowSelCadLayerCommandState {
 public:
  void ApplyLayerFilter(TMXTCADLayers& layers, const std::vector<TMXTCADLayer*>& list) override;

 protected:
  std::vector<std::string> ClassNameChain() const override;
};

// A click on a CAD object selects every object of its layer.
class TMXTSelectSameLayerCommandState : public TMXTBaseMultiSelectState {
 public:
  void DoMouseDownAt(TMXTScreenPoint screenPt, const geom::THVNPoint3d& worldPt, double callerValue,
                     double baseAngle, TMXTShiftState shift) override;
  void DoConfirm(bool& done) override;
  void AfterRestart() override;

  virtual void SelectRelated(TMXTCADElementDrawObj* edo);

 protected:
  std::vector<std::string> ClassNameChain() const override;
};

// A click on a CAD object selects every shown CAD object of its colour.
class TMXTSelectSameColorCommandState : public TMXTSelectSameLayerCommandState {
 public:
  void SelectRelated(TMXTCADElementDrawObj* edo) override;

 protected:
  std::vector<std::string> ClassNameChain() const override;
};

// Moves picked objects back to the imported layer they were picked from, round after round;
// classified layers are shown and imported ones hidden while it runs.
class TMXTRestoreCadEdoCommandState : public TMXTCommandState {
 public:
  void DoActivate() override;
  void DoCancel(bool& done) override;
  void DoConfirm(bool& done) override;
  bool IsCompleteOnStart() const override;
  void AfterRestart() override;

  // Puts every selected CAD object that left its imported layer back there, then clears the
  // selection and redisplays the floor; nothing with an empty selection.
  void RestoreSelection();

 protected:
  std::vector<std::string> ClassNameChain() const override;
  void Changed(std::uint8_t code) override;
};

// Writes the picked objects to a vector drawing, round after round.
class TMXTExportSelectCadEdoCommandState : public TMXTCommandState {
 public:
  void DoActivate() override;
  void DoCancel(bool& done) override;
  void DoConfirm(bool& done) override;
  bool IsCompleteOnStart() const override;

  // Asks for the file and writes the selection to it; the selection is cleared either way.
  void ExportSelection();

 protected:
  std::vector<std::string> ClassNameChain() const override;
  void Changed(std::uint8_t code) override;
  void DoMouseUp(TMXTMouseButton button, TMXTShiftState shift, TMXTScreenPoint pt) override;
};

// Registers the layer and selection states by class name.
void RegisterCADLayerStates();

}  // namespace mxt
