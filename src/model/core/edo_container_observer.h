#pragma once

// What an element container tells its services about each element added, changed or
// removed (the selection sets, the axis-grid service and the elevation service, in that
// order).

#include "model/core/update_able_object.h"

namespace mxt {

class IMXTEDOContainerObserver {
 public:
  virtual ~IMXTEDOContainerObserver() = default;
  virtual void EDOChanged(const TMXTEDOChangeInfo& info) = 0;
};

}  // namespace mxt
