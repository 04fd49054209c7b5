/*
 * Holds the allowed range of each limited number option in one table, built on first use, which
 * Find searches by exact name and Clamp applies.
 */
#include "framework/option_ranges.h"

#include <algorithm>

namespace orva::ORVAOptionRanges {

const std::vector<TRange>& All() {
  // As the labels say: "最近打开的文件数(1~9):", "提示保存的时间间隔(1~360分钟):",
  // "备份文件保留天数(1~14天):".
  static const std::vector<TRange> ranges{
      {"RecentOpenedFileAmount", 1, 9},
      {"AutoSaveInterval", 1, 360},
      {"BackupFileDays", 1, 14},
  };
  return ranges;
}

const TRange* Find(std::string_view field) {
  for (const TRange& range : All()) {
    if (range.Field == field) return &range;
  }
  return nullptr;
}

// For "BackupFileDays", 0 becomes 1, 20 becomes 14 and 7 stays.
int Clamp(std::string_view field, int value) {
  const TRange* range = Find(field);
  return range != nullptr ? std::clamp(value, range->Min, range->Max) : value;
}

}  // namespace orva::ORVAOptionRanges
