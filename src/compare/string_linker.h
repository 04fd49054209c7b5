#pragma once

// Collects texts and joins them with one separator character. Without duplicates a text is
// taken only when the linker does not hold it yet, letter case ignored; the first spelling
// stays.

#include <string>
#include <vector>

namespace vpq {

class TORVAStringLinker {
 public:
  explicit TORVAStringLinker(char separator, bool allowDuplicates = false)
      : FSeparator(separator), FAllowDuplicates(allowDuplicates) {}

  void Add(const std::string& text);
  // Empty for no items, the item itself for one, else the items in order between separators.
  std::string GetText() const;
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }

 private:
  std::vector<std::string> FItems;
  char FSeparator;
  bool FAllowDuplicates;
};

}  // namespace vpq
