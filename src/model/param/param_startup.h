#pragma once

// What the parametric frame sets up once at start-up, after the element model's: the
// parametric element classes, the shape functions and sub-element descriptions of swing
// windows and dormers, the increment-log hook of element changes and the container's builder
// of parametric sub-elements. Initialize is idempotent; Finalize takes the builder back.

#include "model/elements/element_model_startup.h"

namespace mxt::MXTParamModelStartup {

void Initialize();
void Finalize();

using TScope = TStartupScope<&Initialize, &Finalize>;

}  // namespace mxt::MXTParamModelStartup
