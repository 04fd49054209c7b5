#pragma once

// The entry of a comparison run: the two takeoff projects are refreshed when their files
// changed (the user agreeing), the floors of both are checked against the pairs, the user
// picks the floor pairs to compute, the compare data pool drops the results of those floors,
// and the comparison engine runs in its progress dialog.
//
// The calculation dialog, the engine's progress dialog and the notices to the open modules
// are hooks the interface and the engine install. Until then the dialog ticks every floor
// pair, no engine runs (the run answers false) and no notice goes out.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orva {
class IORVAProgressBarIntf;
}

namespace vpq {

class TVPQProject;

inline constexpr char kMsgStandardFloors[] = "标准层不对应,请在MXT2008中拆分标准层后重新对比";
inline constexpr char kMsgFloorsChanged[] = "楼层发生变化，请重新匹配楼层";
inline constexpr char kMsgAskRefresh[] = "工程数据已经改变，是否刷新?";
inline constexpr char kMsgRefreshing[] = "正在刷新工程";
inline constexpr char kMsgRefreshFailedReason[] = "刷新失败，原因：%s";
inline constexpr char kMsgAskClearArea[] = "对比区域发生变化，是否清空上次对比计算结果。";

// Notices to the open modules around a run.
inline constexpr int kNoticeRunEnded = 3027;
inline constexpr int kNoticeRunStarting = 3028;

struct TVPQRunHooks {
  // The calculation dialog: fills the keys of the ticked floor pairs and the engine's two
  // flags; false when not confirmed with OK.
  std::function<bool(TVPQProject& project, std::vector<std::string>& chosenFloorKeys, bool& flag1,
                     bool& flag2)>
      CalcDialog;
  // The engine's progress dialog running the comparison; its answer is the run's.
  std::function<bool(TVPQProject& project, bool flag1, const std::vector<std::string>& chosen,
                     bool flag2)>
      RunEngine;
  std::function<void(int notice)> Notify;
};

// Replaces the hooks; an empty member falls back to its stand-in.
void SetRunHooks(TVPQRunHooks hooks);

// How a run ended: none took place (nothing to compute, refused or cancelled by the user), it
// ran, or it failed (a refresh or the engine, each having told the user).
enum class TVPQRunResult : std::uint8_t { rrNotRun, rrRan, rrFailed };

namespace VPQCommon {

TVPQRunResult RunComparisonResult(TVPQProject& project, bool checkChanges,
                                  orva::IORVAProgressBarIntf* progress);
// True only when the engine reports success.
bool RunComparison(TVPQProject& project, bool checkChanges, orva::IORVAProgressBarIntf* progress);
// False only when a refresh the user agreed to failed (after saying why).
bool RefreshBeforeRun(TVPQProject& project, bool checkChanges,
                      orva::IORVAProgressBarIntf* progress);
// Empties what a run rebuilds and drops the kept results of the floors to be computed (or
// all of them when the compare area changed and the user agrees); marks the project
// modified.
void PrepareRecompute(TVPQProject& project, const std::vector<std::string>& chosenFloorKeys);

}  // namespace VPQCommon
}  // namespace vpq
