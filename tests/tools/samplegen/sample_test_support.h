#pragma once

// Helpers the sample generator's test files share (one definition, so that a batch compiling
// several of these files together sees exactly one of each).

#include <filesystem>
#include <memory>
#include <string>

#include "engine/record.h"
#include "geom/solid_polyhedron.h"
#include "model/core/element_draw_obj.h"
#include "model/elements/custom_model_element.h"

namespace mxt::test {

// The folder of the running test program: the generator and the system models are built there.
inline const std::filesystem::path& BinDir() {
  static const std::filesystem::path dir =
      std::filesystem::read_symlink("/proc/self/exe").parent_path();
  return dir;
}

inline std::string NameOf(const TMXTElementDrawObj& edo) {
  return edo.GetElementRecord()->GetAsString("Description");
}

// The volume of the element's takeoff body; -1 where it builds none.
inline double Volume(TMXTElementDrawObj& edo, bool plain) {
  auto* model = dynamic_cast<TMXTCustomModelEdo*>(&edo);
  auto body = model ? model->BuildCalcBody(plain, false, 0) : nullptr;
  return body ? body->GetVolume() : -1;
}

// The element's own solid as its own quantity takes it, before its deductions: not the
// plain body other elements deduct, which for a column stands 1 mm proud of its outline.
inline double OwnVolume(TMXTElementDrawObj& edo) {
  auto* model = dynamic_cast<TMXTCustomModelEdo*>(&edo);
  auto body = model ? model->Build3DBody(false, 0) : nullptr;
  return body ? body->GetVolume() : -1;
}

}  // namespace mxt::test
