#pragma once

// What the parametric frame sets up once when the program starts, after the element model's
// own start-up: the parametric element classes (swing windows, dormers, stairs), the
// increment-log hook of element changes, and the container's builder of parametric
// sub-elements. Initialize is idempotent; Finalize takes the container's builder back.

namespace mxt::MXTParamModelStartup {

void Initialize();
void Finalize();

class TScope {
 public:
  TScope() { Initialize(); }
  ~TScope() { Finalize(); }
  TScope(const TScope&) = delete;
  TScope& operator=(const TScope&) = delete;
};

}  // namespace mxt::MXTParamModelStartup
