/*
 * Add compares a new text with each one held before appending it; GetText joins them afresh on
 * each call.
 */
#include "compare/string_linker.h"

#include "base/str_utils.h"

namespace vpq {

void TORVAStringLinker::Add(const std::string& text) {
  if (!FAllowDuplicates)
    for (const auto& item : FItems)
      if (base::SameText(item, text)) return;
  FItems.push_back(text);
}

std::string TORVAStringLinker::GetText() const {
  std::string text;
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    // An empty item still gets its separator.
    if (i > 0) text += FSeparator;
    text += FItems[i];
  }
  return text;
}

}  // namespace vpq
