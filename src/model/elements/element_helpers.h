#pragma once

// Small helpers that many element files use alike. One copy here, so that element files
// compiled in one batch do not each bring a same-named helper of their own.

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

#include "base/str_utils.h"
#include "geom/plane_common.h"
#include "geom/solid_polyhedron.h"
#include "model/core/element_draw_obj.h"
#include "model/core/element_types.h"
#include "model/geometry/line_shape.h"

namespace mxt {

// Distances closer than this are one point.
inline constexpr double kTol = geom::kTolerance;
// Directions within this are parallel.
inline constexpr double kParallelTol = 0.002;

// The solid moved onto the heap, as the element bodies are held.
inline std::unique_ptr<geom::THVNPolyhedron3d> OwnSolid(geom::THVNPolyhedron3d solid) {
  return std::make_unique<geom::THVNPolyhedron3d>(std::move(solid));
}

// A body with no faces: the element has no volume.
inline std::unique_ptr<geom::THVNPolyhedron3d> EmptySolid() {
  return std::make_unique<geom::THVNPolyhedron3d>();
}

// The whole text, blanks around it aside, read as a 32-bit integer; false for empty text or
// anything after the digits.
inline bool ReadWholeInteger(const std::string& text, std::int32_t& value) {
  const std::string t = base::Trim(text);
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  return ec == std::errc() && end == t.data() + t.size() && !t.empty();
}

// The element's line shape; null for any other shape.
inline TMXTLineShape* LineShapeOf(const TMXTElementDrawObj& edo) {
  return dynamic_cast<TMXTLineShape*>(edo.GetShape());
}

}  // namespace mxt
