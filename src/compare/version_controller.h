#pragma once

// Whether two takeoff projects may be compared: both written by the same build, and their
// data not newer (nor their build older) than this program understands. An empty message
// means the pair is accepted.

#include <memory>
#include <string>
#include <string_view>

#include "projects/takeoff_project.h"

namespace zeb {
class IZEBModel;
}

namespace vpq {

using mxt::TVersionInfo;

inline constexpr char kMsgBuildsDiffer[] =
    "审核工程(版本号%s)与送审工程（版本号%s）版本号不一致，请统一版本后再进行对比。";
inline constexpr char kMsgNotAllowedVersion[] =
    "审核工程(版本号%s)/送审工程（版本号%s）与允许对比版本号（%s）不一致，无法对比。";
inline constexpr char kMsgNewerThanAllowed[] =
    "审核工程(版本号%s)/送审工程（版本号%s）比对量可对比图形版本号（%s）高，请升级对量版本后对比。";
inline constexpr char kMsgBuildTooOld[] =
    "审核工程(版本号%s)/送审工程（版本号%s）版本过低，请先升级到1528以上版本之后再进行对比。";

class TVPQBaseVersionController {
 public:
  virtual ~TVPQBaseVersionController() = default;

  // The part of the check that looks at the allowed version; the base accepts everything.
  virtual std::string CompareWithAllowed(const TVersionInfo& infoA, const TVersionInfo& infoB,
                                         const TVersionInfo& allowed) const;
  // The whole check of two takeoff models; an empty answer accepts them.
  std::string CheckVersions(const zeb::IZEBModel& modelA, const zeb::IZEBModel& modelB,
                            const TVersionInfo& allowed) const;
  std::string CheckVersions(const TVersionInfo& infoA, const TVersionInfo& infoB,
                            const TVersionInfo& allowed) const;
  // Whether the model's data version is below the allowed one.
  static bool IsOlderThanAllowed(const zeb::IZEBModel& model, const TVersionInfo& allowed);

  // part1 * 1000000 + part2; missing or non-numeric parts count 0.
  static long long VersionValue(std::string_view text);
  static int CompareVersions(std::string_view a, std::string_view b);
  // Parts 3 and 4 of two product versions agree (case-insensitive text).
  static bool SameBuild(std::string_view productA, std::string_view productB);
};

class TVPQSameVersionController : public TVPQBaseVersionController {
 public:
  std::string CompareWithAllowed(const TVersionInfo& infoA, const TVersionInfo& infoB,
                                 const TVersionInfo& allowed) const override;
};

class TVPQCompatibleVersionController : public TVPQBaseVersionController {
 public:
  std::string CompareWithAllowed(const TVersionInfo& infoA, const TVersionInfo& infoB,
                                 const TVersionInfo& allowed) const override;
};

struct TVPQVersionControllerFactory {
  static std::unique_ptr<TVPQBaseVersionController> CreateController(bool compatible);
};

}  // namespace vpq
