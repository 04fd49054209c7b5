#include "cad/cad_scale.h"

#include <gtest/gtest.h>

#include <string>

namespace mxt::test {
namespace {

TEST(CadScale, ParsesXColonYIntoARatioOrSaysWhatIsWrong) {
  const struct {
    const char* Text;
    double Ratio;  // checked only for valid texts
    const char* Message;
  } cases[] = {
      {"1:1", 1, ""},
      {"2:200", 100, ""},
      {"1:100", 100, ""},
      {"10:1", 0.1, ""},
      {"1:1000", 1000, ""},
      {"1:1001", 0, kMsgCadScaleTooLarge},
      {"11:1", 0, kMsgCadScaleTooSmall},
      // One part not positive: the ratio is -1, which is too small.
      {"0:5", -1, kMsgCadScaleTooSmall},
      {"5:0", -1, kMsgCadScaleTooSmall},
      {"-1:100", -1, kMsgCadScaleTooSmall},
      {"a:b", 0, kMsgCadScaleFormat},
      {"1:b", 0, kMsgCadScaleFormat},
      {"100", 0, kMsgCadScaleFormat},
      {"", 0, kMsgCadScaleFormat},
      {":", 0, kMsgCadScaleFormat},
      {"1.5:100", 0, kMsgCadScaleFormat},
      // Blanks belong to no integer; only the first colon splits.
      {" 1:100", 0, kMsgCadScaleFormat},
      {"1 : 100", 0, kMsgCadScaleFormat},
      {"1:2:3", 0, kMsgCadScaleFormat},
  };
  for (const auto& c : cases) {
    std::string message = "stale";
    const double ratio = MXTCadScale::ParseScale(c.Text, message);
    EXPECT_EQ(message, c.Message) << '"' << c.Text << '"';
    if (std::string(c.Message).empty() || c.Ratio < 0) {
      EXPECT_DOUBLE_EQ(ratio, c.Ratio) << c.Text;
    }
  }
  // The bounds are compared with the geometry tolerance: a hair beyond still passes.
  std::string message;
  EXPECT_NEAR(MXTCadScale::ParseScale("1000000:1000000999", message), 1000.000999, 1e-9);
  EXPECT_EQ(message, "");
}

TEST(CadScale, ChooserItemsMapToKnownLayerTypesSkippingSevenAndEight) {
  const auto& items = MXTCadKnownLayers::ItemCaptions();
  ASSERT_EQ(items.size(), 15u);
  EXPECT_EQ(items.front(), "轴线");
  EXPECT_EQ(items[6], "门窗洞标识");
  EXPECT_EQ(items.back(), "桩标识");
  const int expected[] = {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(MXTCadKnownLayers::LayerTypeOfItem(i), expected[i]) << i;
  EXPECT_EQ(MXTCadKnownLayers::LayerTypeOfItem(-1), 0) << "no current item";
  EXPECT_EQ(MXTCadKnownLayers::LayerTypeOfItem(15), 0);
}

}  // namespace
}  // namespace mxt::test
