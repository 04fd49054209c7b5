#pragma once

// The computed properties every element swept along a line axis answers the same way.

#include <memory>

#include "model/core/prop_values_intf.h"

namespace mxt {

// Registers the start and end top and bottom elevations, "Width" and "AxisOffset" on T's
// getters of the same meaning (GetStartTopElev .. GetSectionWidth, GetAxisOffset).
template <class T>
void RegisterLineAxisGetters(const std::shared_ptr<IPropValues>& values) {
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("StartPtTopElev", FloatGetterOf<T>(&T::GetStartTopElev), 1);
  values->RegisterGetter("EndPtTopElev", FloatGetterOf<T>(&T::GetEndTopElev), 1);
  values->RegisterGetter("StartPtBottomElev", FloatGetterOf<T>(&T::GetStartBottomElev), 1);
  values->RegisterGetter("EndPtBottomElev", FloatGetterOf<T>(&T::GetEndBottomElev), 1);
  values->RegisterGetter("Width", FloatGetterOf<T>(&T::GetSectionWidth), 1);
  values->RegisterGetter("AxisOffset", FloatGetterOf<T>(&T::GetAxisOffset), 1);
  values->EndRegister();
}

}  // namespace mxt
