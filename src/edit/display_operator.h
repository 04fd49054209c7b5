#pragma once

// Which elements of a takeoff model a model view shows for the current floor and element
// type, and showing or hiding one element after it was made or changed. The operator has no
// state of its own but the set of visible types that the last ShowFloorEDOs chose.
//
// What is shown follows the model state: the display list of the current type (the types
// shown while it is current), the floor kinds each type may stand on (ElementTypeDict
// "FloorEnable" holding the floor's "FloorType"), the drawing-layer switch, the other-floor
// mode, the virtual-wall switch and the show-state filter. Nothing here writes a row of the
// takeoff model: the display list lives in the model state's layer setting.

#include <cstdint>
#include <memory>
#include <vector>

#include "model/core/element_types.h"

namespace zeb {
class IZEBModel;
class IZEBRecord;
class IZEBView;
}  // namespace zeb

namespace view::scene {
class IMXTEdoEditorService;
}

namespace mxt {

class IMXTCADEdoContainer;
class IMXTDisplayStyleService;
class IMXTSceneContext;
class TMXT2008Project;
class TMXTElementDrawObj;
class TMXTProjectModelState;

// The model a display operation works on. ModelState is required; Model is the takeoff model
// (tables ElementDrawObj and Floor). Scene nil: elements without a scene object stay without
// one (their view is not open), those with one are shown or hidden all the same.
struct TMXTDisplayModel {
  TMXTProjectModelState* ModelState = nullptr;
  std::shared_ptr<zeb::IZEBModel> Model;
  IMXTSceneContext* Scene = nullptr;
  IMXTDisplayStyleService* Styles = nullptr;
  IMXTCADEdoContainer* CAD = nullptr;

  // The project's model state, model, display styles and drawings; nil parts stay nil.
  static TMXTDisplayModel Of(TMXT2008Project& project, IMXTSceneContext* scene);
};

class TMXTEDODisplayOperator {
 public:
  // Drawing-layer types (90 to 98) and 100.
  static bool IsCADType(int elementType) {
    return (elementType >= 90 && elementType <= 98) || elementType == 100;
  }
  // Types whose elements follow the show-state filter.
  static const TMXTElementTypeSet& ShowStateTypes();

  // Whether elements of the type may be shown on the floor: never a drawing-layer type unless
  // cadTypesAllowed, never without the type's dictionary row or a floor, else when the type's
  // FloorEnable text holds the floor's FloorType.
  static bool IsTypeEnabledOnFloor(int elementType, const std::shared_ptr<zeb::IZEBRecord>& floor,
                                   bool cadTypesAllowed);

  // Prepares the view for the current floor and type: the size-mark entry of the current
  // type's display list follows whether a size mark of that layer stands on the floor, the
  // visible types are chosen anew, grouped floor rendering goes off and the drawings show or
  // release their layers. Answers a view of the ElementDrawObj rows the visible types admit
  // (nil without model or table). editor may be nil.
  static std::shared_ptr<zeb::IZEBView> ShowFloorEDOs(view::scene::IMXTEdoEditorService* editor,
                                                      const TMXTDisplayModel& model);
  // The types the last ShowFloorEDOs chose.
  static const TMXTElementTypeSet& VisibleTypes();
  // Whether the ElementDrawObj row's element exists and its type is visible.
  static bool AcceptsRecord(zeb::IZEBRecord& edoRow);

  // Shows or hides the element (and with recursive its sub-elements) by the display list of
  // the current type and the floors shown.
  static void UpdateEDOVisible(TMXTElementDrawObj* edo, view::scene::IMXTEdoEditorService* editor,
                               bool recursive, const TMXTDisplayModel& model);

  // shown[id] for each floor id that shows with floorID (as long as table Floor has rows, and
  // at least past every id it names).
  static std::vector<bool> CollectFloors(std::int32_t floorID, const TMXTDisplayModel& model);

  // Whether the layer setting shows the type: it is on the current type's display list and
  // enabled on the current floor.
  static bool IsTypeShownByLayerSetting(TMXTProjectModelState& state, int elementType);

  // Makes the layer setting ask IsTypeEnabledOnFloor, the rooms' new pieces show through
  // UpdateEDOVisible (over their container's model state, without opening a view) and attached
  // elements drawn by the layer setting ask IsTypeShownByLayerSetting.
  static void InstallHooks();
};

}  // namespace mxt
