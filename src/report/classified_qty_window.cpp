#include "report/classified_qty_window.h"

#include <algorithm>
#include <cstdio>

#include "base/exception.h"
#include "base/file_utils.h"

namespace lur {

std::int32_t ChooseClassifiedElementType(const std::vector<std::int32_t>& types,
                                         std::int32_t current, bool repick) {
  if (types.empty()) return current;
  const bool hasCurrent = std::find(types.begin(), types.end(), current) != types.end();
  if (!repick && hasCurrent) return current;
  if (std::find(types.begin(), types.end(), -1) != types.end()) return -1;
  return types.front();
}

std::string ClassifiedNewWorkbookName() {
  // The folder is the user's own (mode 0700), so the name cannot be taken in between.
  const std::string folder = base::GetWinTempDir();
  if (folder.empty()) throw base::Exception("临时文件夹不可用");
  const std::string stem = base::GetTempFile(folder, "qty-");
  std::remove(stem.c_str());
  return stem + ".xlsx";
}

}  // namespace lur
