#pragma once

// What a model view calls of its command states and of the typed-input host of its editor
// frame. The view lives below the states (the states call the view's services), so the
// interfaces the view calls are declared here, under both.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "geom/solid_point.h"
#include "geom/vector2d.h"
#include "model/core/element_types.h"

namespace zeb {
class IZEBRecord;
}

namespace mxt {

enum class TMXTMouseButton : std::uint8_t { Left, Right, Middle };

// Shift-state bits of mouse and key events.
enum : std::uint8_t {
  kShiftKey = 1,
  kAltKey = 2,
  kCtrlKey = 4,
  kLeftButton = 8,
  kRightButton = 16,
  kMiddleButton = 32,
  kDoubleClick = 64,
};
using TMXTShiftState = std::uint8_t;

// A pixel of the viewer control, y downwards.
struct TMXTScreenPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TMXTScreenPoint&, const TMXTScreenPoint&) = default;
};

// Receives a typed point: its screen position, the world point, and the caller value and base
// angle the running command gave the editor frame.
using TMXTInputPointHandler =
    std::function<void(const geom::THVNVector2d& screenPt, const geom::THVNPoint3d& worldPt,
                       double callerValue, double baseAngle)>;
// Receives one or two typed values (count 1 or 2) with the base point of the input.
using TMXTInputValueHandler = std::function<void(
    const geom::THVNPoint3d& basePt, const std::string& text, int count, const std::string& text2)>;

// The typed-input host of a view (its editor frame). A command state registers its handlers
// here; the host keeps one handler of each kind, so the state attached last receives them.
class IEditorAssistantDraw {
 public:
  virtual ~IEditorAssistantDraw() = default;

  virtual void SetActive(bool value) = 0;
  virtual void SetValueInput(bool value) = 0;
  virtual void SetPrompt(const std::string& text) = 0;
  virtual void SetOnInputPoint(TMXTInputPointHandler handler) = 0;
  virtual void SetClickConfirms(bool value) = 0;
  virtual void SetOnInputValue(TMXTInputValueHandler handler) = 0;
  virtual void SetKeyInput(bool value) = 0;
  virtual void SetSplitTotal(bool value) = 0;
  virtual void SetTextInput(bool value) = 0;
  virtual bool GetActive() const = 0;
  virtual bool GetClickConfirms() const = 0;
  virtual bool GetValueInput() const = 0;
  virtual std::string GetPrompt() const = 0;
  virtual TMXTInputPointHandler GetOnInputPoint() const = 0;
  virtual TMXTInputValueHandler GetOnInputValue() const = 0;
  virtual bool GetKeyInput() const = 0;
  virtual bool GetSplitTotal() const = 0;
  virtual bool GetTextInput() const = 0;
  virtual bool GetShowAlways1() const = 0;
  virtual void SetShowAlways1(bool value) = 0;
  virtual bool GetShowAlways2() const = 0;
  virtual void SetShowAlways2(bool value) = 0;
  virtual bool GetShowAlways3() const = 0;
  virtual void SetShowAlways3(bool value) = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void SwitchInputKind() = 0;
  virtual void EndInput() = 0;
  virtual void SetBasePoint(const geom::THVNPoint3d& pt, double callerValue, double baseAngle) = 0;
  virtual void SetBaseValue(const geom::THVNPoint3d& pt, const std::string& text) = 0;
  virtual void AddLine(const geom::THVNPoint3d& startPt, const geom::THVNPoint3d& endPt,
                       std::uint8_t kind, double callerValue, double baseAngle,
                       std::uint8_t arcType, double arcValue) = 0;
  virtual void SetBaseData(const geom::THVNPoint3d& pt, double callerValue, double baseAngle) = 0;
  virtual void SetArcStart(const geom::THVNPoint3d& pt, bool arcMode, double callerValue,
                           double baseAngle) = 0;
  virtual void AddLineFromBase(const geom::THVNPoint3d& endPt, std::uint8_t kind,
                               std::uint8_t arcType, double arcValue) = 0;
  virtual void RequestValueFocus() = 0;
  virtual void SelectValueText(int fromPos, int toPos) = 0;
};

class IMXTCommandState;
using TMXTCommandStatePtr = std::shared_ptr<IMXTCommandState>;

// A step-by-step interaction of a model view. States nest: the view holds the root, each state
// holds its child (counted) and knows its outer state without keeping it alive.
class IMXTCommandState {
 public:
  virtual ~IMXTCommandState() = default;

  virtual TMXTCommandStatePtr GetOuterState() const = 0;
  virtual TMXTCommandStatePtr GetChildState() const = 0;
  virtual std::string GetPromptText() const = 0;
  virtual std::string GetStepPromptText() const = 0;
  virtual std::string GetClassNameText() const = 0;
  virtual const std::vector<std::int32_t>& GetParams() const = 0;
  virtual std::uint8_t GetPriority() const = 0;
  virtual bool IsCompleteOnStart() const = 0;
  virtual bool IsBusy() const = 0;
  virtual IEditorAssistantDraw* GetEventHost() const = 0;
  // Case-insensitive match with the class name or an ancestor's.
  virtual bool IsKindOf(std::string_view name) const = 0;
  virtual bool IsKindOfAny(const std::vector<std::string>& names) const = 0;
  virtual void MouseDown(TMXTMouseButton button, TMXTShiftState shift, TMXTScreenPoint pt) = 0;
  virtual void MouseMove(TMXTShiftState shift, TMXTScreenPoint pt) = 0;
  virtual void MouseWheel(TMXTShiftState shift, int wheelDelta, bool& handled,
                          TMXTScreenPoint mousePos) = 0;
  virtual void MouseUp(TMXTMouseButton button, TMXTShiftState shift, TMXTScreenPoint pt) = 0;
  virtual void KeyDown(std::uint16_t& key, TMXTShiftState shift, bool& handled) = 0;
  // This state's own key handling, never the child's.
  virtual void DoKeyDown(std::uint16_t& key, TMXTShiftState shift, bool& handled) = 0;
  virtual void DblClick() = 0;
  virtual void CancelInput() = 0;
  virtual void ConfirmInput() = 0;
  virtual void DoConfirm(bool& done) = 0;
  virtual void DoCancel(bool& done) = 0;
  virtual void Activate() = 0;
  virtual void StartState(TMXTCommandStatePtr newState) = 0;
  virtual void SetOuterState(const TMXTCommandStatePtr& state) = 0;
  virtual void Attach(IEditorAssistantDraw* host) = 0;
  virtual void SetParams(std::vector<std::int32_t> params) = 0;
  virtual void Restart() = 0;
  virtual void CanSetVariable(const std::string& name, const std::string& value, bool& allowed) = 0;
  virtual void Notify(const std::shared_ptr<void>& sender) = 0;
  virtual void PickWorldPoint(const geom::THVNPoint3d& worldPt) = 0;
  virtual void DoMouseDownAt(TMXTScreenPoint screenPt, const geom::THVNPoint3d& worldPt,
                             double callerValue, double baseAngle, TMXTShiftState shift) = 0;
  virtual std::shared_ptr<zeb::IZEBRecord> GetCommandRecord() const = 0;
  virtual void ResetInput() = 0;
  virtual void SetCommandRecord(std::shared_ptr<zeb::IZEBRecord> record) = 0;
  virtual bool UsesSnap() const = 0;
  virtual void ResetSnapPoints() = 0;
  virtual void SetChildState(TMXTCommandStatePtr child, std::uint8_t code) = 0;
};

// What a multi-select state tells its view of the element types it picks; the view names
// them to the user while that state runs.
class IMXTSelectableTypesState {
 public:
  virtual ~IMXTSelectableTypesState() = default;
  virtual TMXTElementTypeSet GetSelectableTypes() const = 0;
  // Each selectable type brings the types of its family along.
  virtual bool GetIncludeTypeFamily() const = 0;
};

// States are made by class name (names are data: the command tables name them).
using TMXTCommandStateFactory = std::function<TMXTCommandStatePtr()>;

// Registers a factory under a class name; the first registration of a name wins (the name is
// compared case-insensitively). True when this call registered it.
bool RegisterCommandState(std::string_view className, TMXTCommandStateFactory factory);
// A new state of that class; nullptr for a name nobody registered.
TMXTCommandStatePtr MakeCommandState(std::string_view className);
bool IsCommandStateRegistered(std::string_view className);

}  // namespace mxt
