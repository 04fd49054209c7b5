#pragma once

// The axis services of one compared takeoff project, one per floor, so that a result row can
// name the axes nearest to its element.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "model/core/axis_grid_service.h"

namespace mxt {
class TMXT2008Project;
class IMXTAxisGridEDO;
class IMXTAssitAxisEDO;
class TMXTElementDrawObj;
}  // namespace mxt

namespace vpq {

class TVPQAxisIntsService {
 public:
  // Makes the axis service of a floor that has none yet.
  using TServiceFactory = std::function<std::shared_ptr<mxt::IMXTAxisService>()>;

  // Services over the project's model state; the project must outlive this object.
  explicit TVPQAxisIntsService(mxt::TMXT2008Project& project);
  explicit TVPQAxisIntsService(TServiceFactory factory);

  void AddAxisGrid(std::int32_t floorId, mxt::IMXTAxisGridEDO* grid);
  void AddAuxAxis(std::int32_t floorId, mxt::IMXTAssitAxisEDO* axis);
  void BeginUpdateAll();
  // A floor whose update count comes back to 0 computes its intersections.
  void EndUpdateAll();
  // The floor's service, nil when the floor has no axes; never makes one.
  std::shared_ptr<mxt::IMXTAxisService> FindAxisInts(std::int32_t floorId) const;
  // The axis label of the element's position; "" when its floor has no axes or anything on
  // the way fails.
  std::string GetAxisText(const mxt::TMXTElementDrawObj& edo) const noexcept;
  int Count() const { return static_cast<int>(FFloors.size()); }

 private:
  // A service made here starts inside an update, so it computes only when the update that
  // is running (or the next EndUpdateAll) ends.
  mxt::IMXTAxisService& ServiceOf(std::int32_t floorId);

  TServiceFactory FFactory;
  std::map<std::string, std::shared_ptr<mxt::IMXTAxisService>> FFloors;  // by decimal floor id
};

}  // namespace vpq
