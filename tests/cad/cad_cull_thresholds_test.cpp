// The culling thresholds follow how dense and how magnified the view is.

#include <gtest/gtest.h>

#include <cstdint>

#include "cad/cad_view_culling.h"

namespace mxt {
namespace {

TEST(CADCullThresholds, StepWithTheModeAndTheNumberOfObjectsAndClampAtBothEnds) {
  struct TCase {
    TMXTCADCullThresholds From;
    std::int64_t Count;
    std::uint8_t Mode;
    TMXTCADCullThresholds To;
  };
  const TCase cases[] = {
      {{12, 8, 4}, 5000, 3, {12.4, 8.4, 4.4}},         // one step below 10000
      {{12, 8, 4}, 25000, 3, {12.8, 8.8, 4.8}},        // two steps up to 39999
      {{12.2, 8.2, 4.2}, 45000, 3, {13.4, 9.4, 5.4}},  // three steps up to 59999
      {{12, 8, 4}, 10000, 3, {12.8, 8.8, 4.8}},        // 10000 already takes two
      {{12, 8, 4}, 19999, 2, {11.2, 7.2, 3.2}},
      {{12, 8, 4}, 20000, 2, {11.2, 7.2, 3.2}},  // from 20000 one step per 20000
      {{12, 8, 4}, 40000, 3, {13.2, 9.2, 5.2}},
      {{19.8, 15.8, 11.8}, 1, 3, {20, 16, 12}},  // the text threshold stays at 20
      {{10.2, 6.2, 2.2}, 1, 2, {10, 6, 2}},      // the arc threshold stays at 2
      {{15, 11, 7}, 60000, 1, {12, 8, 4}},       // a fit resets whatever the count
      {{15, 11, 7}, 5000, 0, {15, 11, 7}},
      {{15, 11, 7}, 5000, 4, {15, 11, 7}},
      {{15, 11, 7}, 5000, 9, {15, 11, 7}},
  };
  for (const TCase& c : cases) {
    const TMXTCADCullThresholds t = AdjustCADCullThresholds(c.From, c.Count, c.Mode);
    EXPECT_NEAR(t.Text, c.To.Text, 1e-9) << c.Count << " objects, mode " << int(c.Mode);
    EXPECT_NEAR(t.Line, c.To.Line, 1e-9) << c.Count << " objects, mode " << int(c.Mode);
    EXPECT_NEAR(t.Arc, c.To.Arc, 1e-9) << c.Count << " objects, mode " << int(c.Mode);
  }
}

}  // namespace
}  // namespace mxt
