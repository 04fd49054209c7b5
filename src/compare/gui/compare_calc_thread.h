#pragma once

// The compare thread: carries out one comparison job off the GUI thread. Before the job it
// limits the compared elements to the stored selection areas when the comparison is
// restricted to an area, and it keeps both sides' element containers alive until the job
// is done. Its finish notification always comes, also when a step raised.
//
// The thread itself knows nothing of the GUI: whoever passes the progress interface makes
// its calls safe from this thread (the progress dialog hands them to the GUI thread).

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "geom/polygon.h"

namespace orva {
class IORVAProgressBarIntf;
}
namespace mxt {
class TMXT2008Project4VPQ;
}

namespace vpq {

class IVPQProject;
class IORVAPQEdoContainer;

inline constexpr char kMsgSetRangeA[] = "正在设置审核工程对比图元范围";
inline constexpr char kMsgSetRangeB[] = "正在设置送审工程对比图元范围";

// One comparison run: reports through progress (may be null), may say in message why it
// failed; true on success.
using TVPQCompareJob =
    std::function<bool(orva::IORVAProgressBarIntf* progress, std::string& message)>;

// The elements of one side that a run restricted to an area compares.
struct TVPQCompareRange {
  // The side has stored areas; without any the side is not restricted.
  bool Restricted = false;
  // Drawn-element ids of the elements inside the areas.
  std::unordered_set<std::int32_t> InArea;
};

class TVPQCompareCalcThread {
 public:
  using TFinished = std::function<void(const std::string& message, bool success)>;

  // Created suspended. The project and progress are the caller's and outlive the thread.
  TVPQCompareCalcThread(IVPQProject& project, orva::IORVAProgressBarIntf* progress,
                        TVPQCompareJob job);
  // Waits for the thread to end.
  ~TVPQCompareCalcThread();
  TVPQCompareCalcThread(const TVPQCompareCalcThread&) = delete;
  TVPQCompareCalcThread& operator=(const TVPQCompareCalcThread&) = delete;

  // Set before Start; called on the thread as its last act.
  void SetOnFinished(TFinished onFinished) { FOnFinished = std::move(onFinished); }
  // Starts the thread; a second call does nothing.
  void Start();
  void WaitFor();

  // The thread's body: area ranges, the job, then the finish notification with the job's
  // message and result. A step that raises counts as failure; its text becomes the message
  // when the job gave none.
  void Execute();

  // Sets the in-area flag of every element adapter of both sides from their stored areas.
  static void SetCompareRanges(IVPQProject& project, orva::IORVAProgressBarIntf* progress);
  // The side's stored selection areas of the kind stored last, in the side's plan. A malformed
  // stored point raises (the run then fails with it).
  static std::vector<geom::THVNPolygon2d> StoredAreas(IVPQProject& project, bool isAudit);
  // The elements of a side (nil: none) that share area with any of the areas, by the
  // drawn-element id that its adapter carries; restricted when there is an area.
  static TVPQCompareRange CompareRange(mxt::TMXT2008Project4VPQ* side,
                                       const std::vector<geom::THVNPolygon2d>& areas);
  // Every adapter in container order: in the area unless the project is in area mode, the
  // side is restricted and the adapter's element is not inside; the progress counts them
  // under title.
  static void ApplyCompareRange(IORVAPQEdoContainer& container, bool areaMode,
                                const TVPQCompareRange& range, const std::string& title,
                                orva::IORVAProgressBarIntf* progress);

 private:
  IVPQProject& FProject;
  orva::IORVAProgressBarIntf* FProgress;
  TVPQCompareJob FJob;
  TFinished FOnFinished;
  std::thread FThread;
  bool FStarted = false;
};

}  // namespace vpq
