#pragma once

// Whether an Element row has parametric sub-element rows. This one test is header-only: the
// element model core asks it (to pick the class of an element, IsParamElement) and cannot
// link the parametric element library that holds the rest of this unit.

#include "base/variant.h"
#include "engine/record.h"
#include "engine/table.h"

namespace mxt {

namespace MXTParamElementUtils {

// True when some row of the element's table has ElementParamPID equal to this row's id.
inline bool HasParamSubElements(const zeb::IZEBRecord& elementRecord) {
  auto table = elementRecord.Table();
  if (!table || !table->HasField("ElementParamPID") || elementRecord.IsDetached()) return false;
  const int index = table->IndexFileOf("ElementParamPID");
  // Asked once or more per element while a model loads: the first match answers without
  // listing them all.
  if (index >= 0) return table->IndexFile(index)->FirstWithKey(elementRecord.ID()) != nullptr;
  return table->Locate("ElementParamPID", base::Variant(elementRecord.ID())) != nullptr;
}

}  // namespace MXTParamElementUtils

// The name the element model core calls it by.
namespace TMXTParamElementUtils {
using MXTParamElementUtils::HasParamSubElements;
}  // namespace TMXTParamElementUtils

}  // namespace mxt
