/*
 * Answers numbered queries about the current selection, counting it afresh on each call and
 * treating an absent selection service as an empty selection.
 */
#include "edit/viewer_data_provider.h"

#include "model/core/element_draw_obj.h"
#include "model/core/model_exception.h"
#include "model/core/selection_set.h"

namespace mxt {

int TWKMViewerDataProvider::SelectedCount() const {
  return FSelSetService ? FSelSetService->GetCount() : 0;
}

void TWKMViewerDataProvider::GetText(std::int32_t query, std::string& text) {
  if (query != 1 && query != 2) return;
  // Cleared before the checks, so a raised error leaves the text empty, whereas an unknown query
  // has already returned with the text untouched.
  text.clear();
  const int count = SelectedCount();
  if (count == 0) MXTException::RaiseMXTError(kMsgSelectedEdoNone, -1);
  if (query == 1) {
    if (count > 1) MXTException::RaiseMXTError(kMsgSelectedEdoMany, -1);
    if (TMXTElementDrawObj* edo = FSelSetService->GetItem(0))
      text = MXTElementDrawObj::PropsToText(*edo, false);
    return;
  }
  for (int i = 0; i < count; ++i) {
    text += "-\r\n";
    // A null item still leaves its separator line in the text.
    if (TMXTElementDrawObj* edo = FSelSetService->GetItem(i))
      text += MXTElementDrawObj::PropsToText(*edo, true);
  }
}

std::int32_t TWKMViewerDataProvider::GetValue(std::int32_t query) {
  return query == 1 ? SelectedCount() : 0;
}

std::string TWKMViewerDataProvider::GetExtraText(std::int32_t /*query*/) {
  return {};
}

}  // namespace mxt
