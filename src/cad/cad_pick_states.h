#pragma once

// Picking the lines and texts of an imported drawing into the known layers, so that the
// identification finds them by layer type: a selection step in which a click takes one
// object, all objects of its layer (Ctrl) or all shown objects of its colour (Alt), and the
// states that move what was picked into the layer of a target type.
//
// What a plain click takes is chosen on a small palette that stays on top of the view while
// a selection step runs. The palette is a window, so the core only sees it through
// IMXTCadSelTypePalette; the CAD forms install the maker at start-up. Once a palette has been
// made in this process, a plain click follows its mode (the same gesture for a user whose
// desktop keeps Alt+click for itself); before that, only Ctrl and Alt widen a click.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "edit/model_view_state.h"
#include "edit/select_states.h"
#include "model/core/element_types.h"

namespace view::scene {
class IMXTEdoEditorService;
}

namespace mxt {

class TMXTCADEdoContainer;
class TMXTCADElementDrawObj;
class TMXTCADLayer;

// The element types a picking step takes (CAD line, text, picture) and those it never takes
// (axis grid, auxiliary axis, region, axis).
const TMXTElementTypeSet& CADPickSelectableTypes();
const TMXTElementTypeSet& CADPickExcludedTypes();

// The prompt of the picking states; %s is the target layer type's name.
inline constexpr char kMsgPickCadEdoPrompt[] =
    "按鼠标左键或按Ctrl / Alt+左键选择%s，按右键确认选择或按ESC取消";
// Said when the drawing has no layer of the type asked for and none can be made.
inline constexpr char kMsgPickCadNoTargetLayer[] = "图纸中没有%s图层，无法选择。";

// The floor's drawing a state works on: the project's, else that of the state's element
// container; nil when neither has one.
TMXTCADEdoContainer* CADDrawingOf(const TMXTCommandState& state);

// Shows the drawing's visible layers in the state's view anew (objects of layers that were
// hidden leave it, those of layers that were shown join it) and redraws the view.
void RefreshCADDisplay(const TMXTCommandState& state, TMXTCADEdoContainer& drawing);

// The picking step of a state that collects CAD objects in rounds: a picking child with the
// state's command row (so its prompts), the pick sets above and the state as outer state.
void StartCADPickRound(TMXTCommandState& state);
// What such a state does when its picking child ended (code 1 by the right button, 2 by Esc):
// DoCancel or DoConfirm, and the command ends as by the right button once the state is done.
// Other codes change nothing.
void EndCADPickRound(TMXTCommandState& state, std::uint8_t code);

// ---- the palette ----

// Modes of the palette.
namespace cadsm {
inline constexpr std::uint8_t ByLayer = 0;
inline constexpr std::uint8_t ByColor = 1;
inline constexpr std::uint8_t Single = 2;
}  // namespace cadsm

class IMXTCadSelTypePalette {
 public:
  virtual ~IMXTCadSelTypePalette() = default;
  // cadsm::ByLayer, ByColor or Single.
  virtual std::uint8_t GetSelectMode() const = 0;
  // Called when the user presses Esc on the palette.
  virtual void SetOnEscape(std::function<void()> handler) = 0;
  // Shows the palette; its first showing places it over the top-left corner of the view.
  virtual void ShowOver(view::scene::IMXTEdoEditorService* view) = 0;
};

using TMXTCadSelTypePaletteMaker = std::function<std::unique_ptr<IMXTCadSelTypePalette>()>;

namespace MXTCadSelType {
// Who makes palettes; without one the selection step runs without a palette.
void SetPaletteMaker(TMXTCadSelTypePaletteMaker maker);
std::unique_ptr<IMXTCadSelTypePalette> MakePalette();
// Set once the first palette is made; nothing clears it.
bool PaletteInUse();
void MarkPaletteInUse();
}  // namespace MXTCadSelType

// ---- the states ----

// The selection step of the picking states: the multi-selection, with a click on a CAD
// object widened to its layer or its colour.
class TMXTPickCadMultiSelectCommandState : public TMXTMultiSelectState {
 public:
  TMXTPickCadMultiSelectCommandState();
  ~TMXTPickCadMultiSelectCommandState() override;

  // Makes and shows the palette; Esc on it ends the command as the Esc key does.
  void Create(view::scene::IMXTEdoEditorService* editorService, TMXT2008Project* project,
              std::vector<std::int32_t> params) override;
  void DoMouseDownAt(TMXTScreenPoint screenPt, const geom::THVNPoint3d& worldPt, double callerValue,
                     double baseAngle, TMXTShiftState shift) override;

  IMXTCadSelTypePalette* GetPalette() const { return FPalette.get(); }
  // The shift state a click acts with: a plain click gets the palette's modifier.
  TMXTShiftState EffectiveShift(TMXTShiftState shift) const;

 protected:
  std::vector<std::string> ClassNameChain() const override;

 private:
  std::unique_ptr<IMXTCadSelTypePalette> FPalette;
};

// Moves picked lines into the layer of the type in parameter 0 (1..18); every object keeps
// the imported layer it came from, so that it can be restored.
class TMXTPickCadEdoBorderCommandState : public TMXTCommandState {
 public:
  // The drawing's first layer of the parameter's type; nil when there is none.
  virtual TMXTCADLayer* GetTargetLayer() const;
  // Lines of imported layers.
  virtual bool AcceptEdo(TMXTCADElementDrawObj* edo) const;

  TMXTCADLayer* TargetLayer() const { return FTargetLayer; }
  std::uint8_t TargetLayerType() const;

  void Restart() override;
  void DoActivate() override;
  // Moves the accepted selected objects into the target layer.
  void DoCancel(bool& done) override;
  void DoConfirm(bool& done) override;
  // Objects selected before the command starts are moved at once.
  bool IsCompleteOnStart() const override;
  std::string GetPromptText() const override;

 protected:
  std::vector<std::string> ClassNameChain() const override;
  void Changed(std::uint8_t code) override;
  std::string GetPrompt() const override;

 private:
  // Only imported layers are shown, and nothing of the classified ones stays selected.
  void PrepareLayers(TMXTCADEdoContainer& drawing);
  void MovePicked();

  TMXTCADLayer* FTargetLayer = nullptr;
};

// Moves picked lines and texts.
class TMXTPickCadEdoLabelCommandState : public TMXTPickCadEdoBorderCommandState {
 public:
  bool AcceptEdo(TMXTCADElementDrawObj* edo) const override;

 protected:
  std::vector<std::string> ClassNameChain() const override;
};

// Registers the picking states by class name.
void RegisterCADPickStates();

}  // namespace mxt
