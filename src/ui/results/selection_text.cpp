/*
 * Builds the bracketed summary of a selection: nothing, a count, or a count with total length. The
 * project overload finds the side's selection service and passes null when a step is absent, which
 * reads as an empty selection.
 */
#include "ui/results/selection_text.h"

#include <cmath>

#include "base/format.h"
#include "compare/vpq_project.h"
#include "model/core/edo_container.h"
#include "projects/takeoff_project.h"
#include "geom/curve.h"
#include "model/core/element_draw_obj.h"
#include "model/core/selection_set.h"
#include "model/core/shape_kinds.h"

namespace vpq {

std::string SelectionText(const mxt::IMXTEDOSelSetService* selection) {
  const int count = selection != nullptr ? selection->GetCount() : 0;
  if (count == 0) return "[ ]";
  auto lineOf = [](const mxt::TMXTElementDrawObj* edo) -> const geom::THVNCustomLine2d* {
    const mxt::IMXTLineShape* shape =
        edo != nullptr ? mxt::MXTShapeKinds::AsLineShape(edo->GetShape()) : nullptr;
    return shape != nullptr ? shape->GetLine() : nullptr;
  };
  // The first element alone picks the form; later ones without a line still count but add no
  // length.
  if (lineOf(selection->GetItem(0)) == nullptr) return base::Format("[数量: %d]", {count});
  double length = 0;
  for (int i = 0; i < count; ++i)
    if (const auto* line = lineOf(selection->GetItem(i))) length += line->Length();
  // Rounded once, after summing: 1000.3 + 1000.3 gives 2001, where rounding each would give 2000.
  return base::Format("[数量: %d; 长度(mm): %d]",
                      {count, static_cast<std::int64_t>(std::llround(length))});
}

std::string SelectionText(TVPQProject& project, bool sideA) {
  auto* side = sideA ? project.GetProjectA() : project.GetProjectB();
  auto* container = side != nullptr ? side->GetEDOContainer() : nullptr;
  return SelectionText(container != nullptr ? container->GetSelSetService().get() : nullptr);
}

}  // namespace vpq
