#pragma once

// What the parametric frame sets up once when the program starts, after the element model's
// own start-up: the parametric element classes (swing windows, dormers, stairs), the
// increment-log hook of element changes, and the container's builder of parametric
// sub-elements. Initialize is idempotent; Finalize takes the container's builder back.

#include "model/elements/element_model_startup.h"

namespace mxt::MXTParamModelStartup {

void Initialize();
void Finalize();

using TScope = TStartupScope<&Initialize, &Finalize>;

}  // namespace mxt::MXTParamModelStartup
