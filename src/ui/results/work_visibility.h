#pragma once

// The mark and reason filters of the bill and norm tables: each walks the pool's item trees
// and only clears visibility flags. The mark filter keeps rows marked yellow, green or blue
// (with their ancestors); the reason filter keeps the rows whose difference reason matches
// the chosen one, "做法不匹配" keeping or dropping whole items.

#include <string>

#include "ui/results/bill_norm_rows.h"

namespace vpq {

inline constexpr char kReasonNoFilter[] = "不过滤";
inline constexpr char kReasonMethodMismatch[] = "做法不匹配";

template <bool Bill>
void ApplyWorkMarkFilter(TVPQCompareDataPool& pool, TVPQWorkRowFlags& flags);
template <bool Bill>
void ApplyWorkReasonFilter(TVPQCompareDataPool& pool, TVPQWorkRowFlags& flags,
                           const std::string& reasonText);

}  // namespace vpq
