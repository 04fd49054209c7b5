/*
 * Checks the version rules with literal version strings, so no model is opened. The static helpers
 * that turn text into numbers and compare builds come first, then the two controllers the factory
 * gives for true and false. Each controller takes side A, side B and the allowed version, and
 * answers with a refusal text, empty when the pair may be compared.
 */
#include "compare/version_controller.h"

#include <gtest/gtest.h>

#include "base/format.h"

namespace vpq {
namespace {

using Base = TVPQBaseVersionController;

// Both arguments are plain text, so swapping them still compiles: the data version comes first,
// the product version second.
TVersionInfo Info(const char* data, const char* product) {
  TVersionInfo info;
  info.LastWriteDBVersion = data;
  info.SoftwareVersion = product;
  return info;
}

TEST(VersionController, VersionArithmetic) {
  struct Case {
    const char* Text;
    long long Value;
  };
  // The major part counts millions and the minor part units: "9.144" gives 9 * 1000000 + 144. A
  // third part is dropped, and a missing or unreadable part counts as 0.
  for (const Case& c : {Case{"10", 10000000}, Case{"", 0}, Case{"9.144", 9000144},
                        Case{"9.144.7", 9000144}, Case{"x.5", 5}, Case{"9.", 9000000}})
    EXPECT_EQ(Base::VersionValue(c.Text), c.Value) << c.Text;
  EXPECT_EQ(Base::CompareVersions("9.144", "9.145"), -1);
  EXPECT_EQ(Base::CompareVersions("9.144", "9.144.3"), 0);
  // Compared as numbers, not text: 10000000 against 9000999.
  EXPECT_EQ(Base::CompareVersions("10.0", "9.999"), 1);
  // The second part may differ, the third and fourth may not.
  EXPECT_TRUE(Base::SameBuild("9.1.0.1600", "9.3.0.1600"));
  EXPECT_FALSE(Base::SameBuild("9.1.0.1600", "9.1.0.1601"));
  EXPECT_FALSE(Base::SameBuild("9.1.1.1600", "9.1.0.1600"));
}

TEST(VersionController, CompatibleChecksTable) {
  const TVersionInfo allowed = Info("9.144", "9.1.0.3100");
  struct Case {
    TVersionInfo A, B;
    std::string Expected;
  };
  const Case cases[] = {
      {Info("9.144", "9.1.0.3100"), Info("9.144", "9.1.0.3100"), ""},
      {Info("9.100", "9.1.0.3100"), Info("9.144", "9.3.0.3100"), ""},
      {Info("9.144", "9.1.0.1600"), Info("9.144", "9.1.0.1601"),
       base::Format(kMsgBuildsDiffer, {"9.1.0.1600", "9.1.0.1601"})},
      {Info("9.145", "9.1.0.3100"), Info("9.145", "9.1.0.3100"),
       base::Format(kMsgNewerThanAllowed, {"9.1.0.3100", "9.1.0.3100", "9.1.0.3100"})},
      // Both rules fire: only the later message remains.
      {Info("9.145", "9.1.0.1500"), Info("9.145", "9.1.0.1500"),
       base::Format(kMsgBuildTooOld, {"9.1.0.1500", "9.1.0.1500"})},
      // A model without HelpInfo reads "9.0.0.0": build 0.
      {Info("9.0", "9.0.0.0"), Info("9.0", "9.0.0.0"),
       base::Format(kMsgBuildTooOld, {"9.0.0.0", "9.0.0.0"})},
  };
  auto controller = TVPQVersionControllerFactory::CreateController(true);
  for (const Case& c : cases)
    EXPECT_EQ(controller->CheckVersions(c.A, c.B, allowed), c.Expected)
        << c.A.LastWriteDBVersion << " " << c.A.SoftwareVersion;
}

// Equal sides are not enough here: 9.143 on both is refused because 9.144 is allowed. Build 1
// passes, so this controller sets no lowest build.
TEST(VersionController, SameVersionControllerWantsTheAllowedDataVersion) {
  auto controller = TVPQVersionControllerFactory::CreateController(false);
  const TVersionInfo allowed = Info("9.144", "9.1.0.3100");
  EXPECT_EQ(controller->CheckVersions(Info("9.144", "9.1.0.1"), Info("9.144", "9.1.0.1"), allowed),
            "");
  EXPECT_EQ(controller->CheckVersions(Info("9.143", "9.1.0.1"), Info("9.143", "9.1.0.1"), allowed),
            base::Format(kMsgNotAllowedVersion, {"9.1.0.1", "9.1.0.1", "9.1.0.3100"}));
}

}  // namespace
}  // namespace vpq
