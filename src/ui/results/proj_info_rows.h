#pragma once

// The rows of the project-information result module: the items of the comparison's
// project-information conditions, in their order, with the value of each side's ProjInfo;
// rule and library items show names. A row whose condition asks for a comparison and whose
// two texts differ (letter case aside) is marked as differing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zeb {
class IZEBModel;
}

namespace vpq {

inline constexpr char kProjInfoHeading[] = "工程信息";
inline constexpr char kCompilerHeading[] = "编制信息";
// The condition that opens the compilers' part.
inline constexpr char kCompilerField[] = "Owner";
inline constexpr char kCaptionBillRule[] = "清单规则";
inline constexpr char kCaptionBillLibrary[] = "清单库";
inline constexpr char kCaptionNormRule[] = "定额规则";
inline constexpr char kCaptionNormLibrary[] = "定额库";
inline constexpr char kNoBillRule[] = "未使用清单规则";
inline constexpr char kNoNormRule[] = "未使用定额规则";
inline constexpr char kNoNormLibrary[] = "未使用定额库";
inline constexpr char kNoBillLibrary[] = "未使用清单库";
inline constexpr char kRuleNotInstalled[] = "本机未安装该规则";
inline constexpr char kLibraryNotInstalled[] = "本机未安装该库";

struct TVPQProjInfoRow {
  std::string Name;
  std::string ValueA;
  std::string ValueB;
  bool IsHeading = false;
  bool Differs = false;
};

// Names of what is installed on this machine, by id; nothing when not installed.
struct TVPQInstalledNames {
  using TLookup = std::function<std::optional<std::string>(std::int32_t id)>;
  TLookup BillRule;
  TLookup NormRule;
  TLookup BillLibrary;
  TLookup NormLibrary;
  // The rules and the bill and norm libraries announced by the setup.
  static TVPQInstalledNames FromMachine();
};

// compareModel: the comparison model (Business.ProjInfoCompareCondition); modelA, modelB:
// the takeoff models (nil for a side that is not open: its values are empty).
std::vector<TVPQProjInfoRow> BuildProjInfoRows(const zeb::IZEBModel& compareModel,
                                               const zeb::IZEBModel* modelA,
                                               const zeb::IZEBModel* modelB,
                                               const TVPQInstalledNames& names);

}  // namespace vpq
