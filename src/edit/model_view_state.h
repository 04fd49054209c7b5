#pragma once

// The command state of the model views, the base of every tool that works in a 3D view: its
// view (the editor service), the takeoff project and its element services, prompts and
// priority from the command tables of the system model, the current element and floor,
// picking under the cursor, snapping with a typed offset, the switch to another state class
// with the context handed over, and the filtering of the selection by the running action.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "edit/command_state.h"
#include "geom/solid_point.h"
#include "geom/vector2d.h"
#include "model/core/element_types.h"
#include "model/core/project_model_state.h"

namespace zeb {
class IZEBModel;
class IZEBRecord;
class IZEBTable;
}  // namespace zeb

namespace view::scene {
class IMXTEdoEditorService;
}

namespace mxt {

class IMXTAxisService;
class IMXTDisplayStyleService;
class IMXTEDOBoxTreeService;
class IMXTEDOSelSetService;
class TMXT2008Project;
class IMXTCADEdoContainer;
class TMXTEDOContainer;
class TMXTElementDrawObj;

// The program cursors a state sets on its view (1 the pan hand, 11 after a zoom or pan
// confirms). 0 is the control's default.
using TMXTCursor = std::int16_t;

// Asks the user for the offset of a snapped point. On OK kind is 1 (x and y in millimetres)
// or 2 (length in millimetres, angle in degrees) and a, b the two values; false when the user
// cancelled. The editing GUI installs the offset dialog; without one no offset can be typed
// and the question counts as cancelled.
using TMXTOffsetAsker = std::function<bool(std::uint8_t& kind, double& a, double& b)>;
void SetOffsetAsker(TMXTOffsetAsker asker);

class TMXTCommandState;
using TMXTModelViewStatePtr = std::shared_ptr<TMXTCommandState>;

class TMXTCommandState : public TSimpleCommandState {
 public:
  using TGetElementEvent = std::function<void(std::shared_ptr<zeb::IZEBRecord>& elementRecord,
                                              std::shared_ptr<zeb::IZEBTable>& edoTable)>;

  TMXTCommandState();
  ~TMXTCommandState() override;

  // The virtual constructor of every model-view state: a state made by class name
  // (MakeCommandState) gets its view, project and parameters here. editorService is not
  // owned; project is owned by its comparison and may be nil (the view's own states).
  virtual void Create(view::scene::IMXTEdoEditorService* editorService, TMXT2008Project* project,
                      std::vector<std::int32_t> params);
  // Makes a state of the class by name and runs Create; nil for a class nobody registered or
  // one that is no model-view state.
  static TMXTModelViewStatePtr CreateState(std::string_view className,
                                           view::scene::IMXTEdoEditorService* editorService,
                                           TMXT2008Project* project,
                                           std::vector<std::int32_t> params);

  // ---- overridden ----
  void Activate() override;
  void Restart() override;
  std::uint8_t GetPriority() const override;
  void CanSetVariable(const std::string& name, const std::string& value, bool& allowed) override;
  void PickWorldPoint(const geom::THVNPoint3d& worldPt) override;
  void ResetSnapPoints() override;

  // ---- added virtual operations ----
  // Whether resetting the snap points also resets the snap base point.
  virtual bool ClearsSnapBasePoint() const { return true; }
  virtual void SetPreviewVisible(bool /*visible*/) {}
  // The last step of Restart.
  virtual void AfterRestart() {}
  virtual bool CanSnap() const { return true; }
  virtual void UpdatePreview(const geom::THVNPoint3d& /*worldPt*/, bool /*flag*/) {}
  // The last test of a pick candidate.
  virtual bool AcceptPicked(const geom::THVNVector2d& /*worldPt*/, TMXTElementDrawObj* /*edo*/) {
    return true;
  }
  virtual void DoActivate() {}
  // The pick box in world units at the view's present scale.
  virtual double GetSnapDistance() const;
  // The step the prompts are looked up with.
  virtual int GetStep() const { return Step(); }
  virtual void GetStepPromptOverride(int step, bool& handled, std::string& text) const;
  virtual std::string GetCheckMessage(TMXTElementDrawObj* obj) const;
  // Asks GetCheckMessage of every selected object; the first message is shown in the prompt
  // box and answers false.
  virtual bool CheckAll();

  // ---- public non-virtual operations ----
  view::scene::IMXTEdoEditorService* GetEditorService() const { return FEditorService; }
  // The project state's current element row; nil without project or element.
  std::shared_ptr<zeb::IZEBRecord> GetCurrentElement() const;
  IMXTCADEdoContainer* GetCADContainer() const;
  // A new state of the class with this state's view, project and context; nil for a class
  // that is no registered model-view state. With commandTable, its row of the class name is
  // the new state's command row.
  TMXTModelViewStatePtr SwitchToState(std::string_view stateClass,
                                      const std::shared_ptr<zeb::IZEBTable>& commandTable);
  // The "CommandDict" row of the class name; nil without a system model or row.
  std::shared_ptr<zeb::IZEBRecord> FindCommandRecord(std::string_view stateClass) const;
  void SetCurrentElement(const std::shared_ptr<zeb::IZEBRecord>& record);
  // The element under the screen point that the sets admit, or nil.
  TMXTElementDrawObj* PickEDO(TMXTScreenPoint screenPt, const TMXTElementTypeSet& selectable,
                              const TMXTElementTypeSet& excluded, double boxHalf,
                              bool pickRowLocked, bool zFilter, double z1, double z2,
                              bool keepSubElements);
  // The visible CAD objects in the screen rectangle.
  std::vector<TMXTElementDrawObj*> FindCADObjectsInRect(TMXTScreenPoint a, TMXTScreenPoint b);
  // The snap point near the cursor (axis intersections first, then the snap provider). With
  // Shift held the user may type an offset; a cancelled offset clears shift, sets
  // offsetCancelled and answers false.
  bool FindSnapPoint(const geom::THVNPoint3d& cursorPt, TMXTShiftState& shift, double distance,
                     geom::THVNPoint3d& snapPt, geom::THVNPoint3d& result, int& n, double& m,
                     bool& offsetCancelled, bool allowOffset);
  // FindSnapPoint at a work-plane point within the state's snap distance, offering no typed
  // offset; result starts as the point itself.
  bool FindPlainSnapPoint(const geom::THVNPoint3d& world, geom::THVNPoint3d& result, int& n,
                          double& m);
  // Drops the selected objects that the running action does not admit, and those whose
  // parent is selected.
  void FilterSelectionByAction();
  void BeginUpdate();
  void EndUpdate();
  void SetCursor(TMXTCursor cursor);
  TMXTCursor GetCursor() const { return FCursor; }
  // The point moved by the current element's own offset setting.
  void ApplyElementOffset(const geom::THVNPoint3d& pt, geom::THVNPoint3d& result) const;
  // Kind 0 the point; 1 (x + a, y + b); 2 (x + b·cos a, y + b·sin a), a in radians; any other
  // kind leaves result as it was.
  static void OffsetPoint(const geom::THVNPoint3d& pt, std::uint8_t kind, double a, double b,
                          geom::THVNPoint3d& result);

  // ---- the context a switch hands over ----
  TMXT2008Project* GetProject() const { return FProject; }
  const std::shared_ptr<IMXTAxisService>& GetAxisService() const { return FAxisService; }
  void SetAxisService(std::shared_ptr<IMXTAxisService> value) { FAxisService = std::move(value); }
  const std::shared_ptr<IMXTEDOBoxTreeService>& GetBoxTreeService() const {
    return FBoxTreeService;
  }
  void SetBoxTreeService(std::shared_ptr<IMXTEDOBoxTreeService> value) {
    FBoxTreeService = std::move(value);
  }
  const std::shared_ptr<IMXTEDOSelSetService>& GetSelSetService() const { return FSelSetService; }
  void SetSelSetService(std::shared_ptr<IMXTEDOSelSetService> value) {
    FSelSetService = std::move(value);
  }
  const std::shared_ptr<IMXTDisplayStyleService>& GetDisplayStyleService() const {
    return FDisplayStyleService;
  }
  void SetDisplayStyleService(std::shared_ptr<IMXTDisplayStyleService> value) {
    FDisplayStyleService = std::move(value);
  }
  std::int32_t GetElementID() const { return FElementID; }
  void SetElementID(std::int32_t value) { FElementID = value; }
  std::int32_t GetElementTypeID() const { return FElementTypeID; }
  void SetElementTypeID(std::int32_t value) { FElementTypeID = value; }
  const std::string& GetElementTypeName() const { return FElementTypeName; }
  const std::shared_ptr<zeb::IZEBTable>& EDOTable() const { return FEDOTable; }
  void SetEDOTable(std::shared_ptr<zeb::IZEBTable> value) { FEDOTable = std::move(value); }
  const std::shared_ptr<zeb::IZEBTable>& FloorTable() const { return FFloorTable; }
  void SetFloorTable(std::shared_ptr<zeb::IZEBTable> value) { FFloorTable = std::move(value); }
  const std::shared_ptr<zeb::IZEBModel>& SystemModel() const { return FSystemModel; }
  void SetSystemModel(std::shared_ptr<zeb::IZEBModel> value) { FSystemModel = std::move(value); }
  const std::shared_ptr<zeb::IZEBRecord>& GetCurrentElementRecord() const {
    return FCurrentElementRecord;
  }
  std::int32_t GetFloorID() const { return FFloorID; }
  void SetFloorID(std::int32_t value) { FFloorID = value; }
  const std::string& ActionDescription() const { return FActionDescription; }
  void SetActionDescription(std::string value) { FActionDescription = std::move(value); }
  const TGetElementEvent& OnGetElement() const { return FOnGetElement; }
  void SetOnGetElement(TGetElementEvent event) { FOnGetElement = std::move(event); }
  const std::vector<std::shared_ptr<zeb::IZEBRecord>>& ChildElementRecords() const {
    return FChildElementRecords;
  }
  TMXTEDOContainer* GetEDOContainer() const { return FEDOContainer; }
  void SetEDOContainer(TMXTEDOContainer* value) { FEDOContainer = value; }

  // The element type a state switched to works on: a parent element type becomes the type
  // of its units; every other id stays.
  static std::int32_t SwitchedElementType(std::int32_t elementTypeID);

 protected:
  std::vector<std::string> ClassNameChain() const override;
  void Changed(std::uint8_t code) override;
  std::string GetPrompt() const override;
  std::string GetStepPrompt() const override;
  void SetSnapEnabled(bool enabled) override;

 private:
  // Whether an element the object belongs to is selected too.
  bool HasSelectedParent(const TMXTElementDrawObj& edo) const;
  // The project state's offset setting of placed elements; none without a project.
  TMXTOffsetSetting ElementOffsetSetting() const;

  view::scene::IMXTEdoEditorService* FEditorService = nullptr;
  TMXT2008Project* FProject = nullptr;
  std::shared_ptr<IMXTAxisService> FAxisService;
  std::shared_ptr<IMXTEDOBoxTreeService> FBoxTreeService;
  std::shared_ptr<IMXTEDOSelSetService> FSelSetService;
  std::shared_ptr<IMXTDisplayStyleService> FDisplayStyleService;
  std::int32_t FElementID = 0;
  std::int32_t FElementTypeID = 0;
  std::string FElementTypeName;
  std::shared_ptr<zeb::IZEBTable> FEDOTable;
  std::shared_ptr<zeb::IZEBTable> FFloorTable;
  std::shared_ptr<zeb::IZEBModel> FSystemModel;
  std::shared_ptr<zeb::IZEBRecord> FCurrentElementRecord;
  std::int32_t FFloorID = 0;
  std::string FActionDescription;
  TGetElementEvent FOnGetElement;
  std::vector<std::shared_ptr<zeb::IZEBRecord>> FChildElementRecords;
  TMXTEDOContainer* FEDOContainer = nullptr;
  TMXTCursor FCursor = 0;
};

// The cursor of the innermost state of the chain that starts at state; 0 when none of the
// chain is a model-view state.
TMXTCursor ActiveStateCursor(const TMXTCommandStatePtr& state);

}  // namespace mxt
