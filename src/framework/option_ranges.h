#pragma once

// The ranges the labels of the options page state for its number options. The options
// dialog accepts only values inside them, and every reader clamps a stored value into them,
// so that a value from an old or hand-edited settings file (a backup period of 0 days, a
// reminder every 0 minutes) cannot do harm.

#include <string_view>
#include <vector>

namespace orva::ORVAOptionRanges {

struct TRange {
  std::string_view Field;  // field of DB.Options in UserInfo.ZEB
  int Min;
  int Max;
};

const std::vector<TRange>& All();
// nullptr for an option without a stated range.
const TRange* Find(std::string_view field);
// value moved into the field's range; unchanged for an option without one.
int Clamp(std::string_view field, int value);

}  // namespace orva::ORVAOptionRanges
