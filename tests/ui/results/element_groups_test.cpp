#include <gtest/gtest.h>

#include "ui/results/amplitude.h"

namespace vpq {
namespace {

TEST(QtyDiffAmplitude, ZeroRulesAndPlainRatio) {
  struct Case { double audit, submitted, expected; };
  const Case cases[] = {
      {0, 0, 0}, {5, 0, 100}, {0, 5, -100}, {0.00005, 3, -100}, {6, 4, 50},
      {3, 0.00009, 100}, {-2, 4, -150}, {0.0002, 0.0001, 100},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(QtyDiffAmplitude(c.audit, c.submitted), c.expected)
        << c.audit << " / " << c.submitted;
}

}  // namespace
}  // namespace vpq
