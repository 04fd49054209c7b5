#pragma once

// Which element types the views show, and whose names, while the user works on one layer
// (an element type, or one of the combined layers 90 to 100). The choices are square
// Boolean matrices [layer][element type] loaded from the system model's table
// "LayerSetting" (LayerID, ElementTypeID, EDONameVisible: a row shows the type on the
// layer). Changes made by the user are marked so that the combined layers do not override
// them; listeners hear which types became shown or hidden. Nothing is written back.
//
// Layers and element types outside 0..124 (layer -1 stands for the axis layer 74) are
// refused with EMXTLayerSettingException; LayerSetting rows outside that range are skipped.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/exception.h"
#include "framework/event_list.h"
#include "model/core/element_types.h"

namespace zeb {
class IZEBModel;
class IZEBRecord;
class IZEBTable;
}  // namespace zeb

namespace mxt {

class TMXTProjectModelState;

inline constexpr int kMXTLayerCount = 125;
using TMXTLayerRow = std::array<bool, kMXTLayerCount>;
using TMXTLayerMatrix = std::array<TMXTLayerRow, kMXTLayerCount>;

class EMXTLayerSettingException : public base::Exception {
 public:
  using base::Exception::Exception;
};

class IMXTEDOLayerSettingChangedEventList
    : public orva::IORVATypedEventList<TMXTElementTypeSet, TMXTElementTypeSet, TMXTElementTypeSet> {
};

class TMXTEDOLayerSettingChangedEventList
    : public orva::TORVAEventList<IMXTEDOLayerSettingChangedEventList, TMXTElementTypeSet,
                                  TMXTElementTypeSet, TMXTElementTypeSet> {
 public:
  using orva::TORVAEventList<IMXTEDOLayerSettingChangedEventList, TMXTElementTypeSet,
                             TMXTElementTypeSet, TMXTElementTypeSet>::Fire;
  // Every handler in registration order with the three sets.
  void Fire(const TMXTElementTypeSet& hiddenCurrent, const TMXTElementTypeSet& shown,
            const TMXTElementTypeSet& hiddenOther);
};

namespace MXTLayerSetting {
// Whether a type may be shown on a floor with the state's sixth view flag. The display
// operator answers this; until it registers, every type is accepted. nil restores that.
using TCanShowElementType = std::function<bool(
    int elementType, const std::shared_ptr<zeb::IZEBRecord>& floor, bool viewFlag6)>;
void SetCanShowElementTypeHook(TCanShowElementType hook);
bool CanShowElementType(int elementType, const std::shared_ptr<zeb::IZEBRecord>& floor,
                        bool viewFlag6);
}  // namespace MXTLayerSetting

class TMXTLayerSetting {
 public:
  // Loads "LayerSetting" of the system model's first database (none: all hidden).
  // modelState is not owned and may be nil (current type 0, no floor, view flag off).
  TMXTLayerSetting(const zeb::IZEBModel* systemModel, TMXTProjectModelState* modelState);

  // The row of layer with the combined layers' rows or-ed in, except cells the user changed.
  TMXTElementTypeSet GetLayerTypes(int layer) const;
  // Stores the row and fires the listeners when layer is the current element type.
  void SetLayerTypes(int layer, const TMXTElementTypeSet& types);
  // Sets one cell quietly: nobody is told, and the cell keeps its value over the combined
  // layers. A type outside 0..124 is ignored.
  void SetLayerType(int layer, int elementType, bool shown);
  const TMXTLayerMatrix& GetForcedMatrix() const { return *FForced; }
  const TMXTLayerMatrix& GetNameVisibleMatrix() const { return *FNameVisible; }
  std::shared_ptr<TMXTEDOLayerSettingChangedEventList> GetChangedEvents() const {
    return FChangedEvents;
  }
  TMXTElementTypeSet GetNameVisible(int layer) const;
  // Replaces the row; nobody is told.
  void SetNameVisible(int layer, const TMXTElementTypeSet& types);
  void Load(const zeb::IZEBTable* table);

 private:
  static std::size_t LayerIndex(int layer);

  std::unique_ptr<TMXTLayerMatrix> FShown = std::make_unique<TMXTLayerMatrix>();
  std::unique_ptr<TMXTLayerMatrix> FForced = std::make_unique<TMXTLayerMatrix>();
  std::unique_ptr<TMXTLayerMatrix> FNameVisible = std::make_unique<TMXTLayerMatrix>();
  std::shared_ptr<TMXTEDOLayerSettingChangedEventList> FChangedEvents =
      std::make_shared<TMXTEDOLayerSettingChangedEventList>();
  TMXTProjectModelState* FModelState;
};

}  // namespace mxt
