#include "compare/gui/compare_calc_thread.h"

#include <exception>
#include <memory>
#include <stdexcept>

#include "compare/edo_adapter_intf.h"
#include "compare/vpq_project_intf.h"
#include "framework/progress_bar.h"

namespace vpq {

TVPQCompareCalcThread::TVPQCompareCalcThread(IVPQProject& project,
                                             orva::IORVAProgressBarIntf* progress,
                                             TVPQCompareJob job)
    : FProject(project), FProgress(progress), FJob(std::move(job)) {}

TVPQCompareCalcThread::~TVPQCompareCalcThread() {
  WaitFor();
}

void TVPQCompareCalcThread::Start() {
  if (FStarted) return;
  FStarted = true;
  FThread = std::thread([this] { Execute(); });
}

void TVPQCompareCalcThread::WaitFor() {
  if (FThread.joinable()) FThread.join();
}

void TVPQCompareCalcThread::Execute() {
  bool success = false;
  std::string message;
  // Held for the whole run so that neither side's adapters go away meanwhile.
  std::shared_ptr<IORVAPQEdoContainer> holdA, holdB;
  try {
    if (FProject.GetIsSelectAreaMode()) SetCompareRanges(FProject, FProgress);
    holdA = FProject.GetEdoContainerA(FProgress);
    holdB = FProject.GetEdoContainerB(FProgress);
    if (!FJob) throw std::logic_error("no comparison job");
    success = FJob(FProgress, message);
  } catch (const std::exception& e) {
    success = false;
    if (message.empty()) message = e.what();
  } catch (...) {
    success = false;
  }
  if (FOnFinished) FOnFinished(message, success);
}

void TVPQCompareCalcThread::SetCompareRanges(IVPQProject& project,
                                             orva::IORVAProgressBarIntf* progress) {
  for (const bool isAudit : {true, false}) {
    const TVPQCompareRange range = LoadCompareRange(project, isAudit);
    if (auto container = project.GetEdoContainer(isAudit, progress))
      ApplyCompareRange(*container, project.GetIsSelectAreaMode(), range,
                        isAudit ? kMsgSetRangeA : kMsgSetRangeB, progress);
  }
}

TVPQCompareRange TVPQCompareCalcThread::LoadCompareRange(IVPQProject& /*project*/,
                                                         bool /*isAudit*/) {
  return {};
}

void TVPQCompareCalcThread::ApplyCompareRange(IORVAPQEdoContainer& container, bool areaMode,
                                              const TVPQCompareRange& range,
                                              const std::string& title,
                                              orva::IORVAProgressBarIntf* progress) {
  const int count = container.Count();
  if (progress) {
    progress->ShowText(title);
    progress->Start(count);
  }
  const bool limited = areaMode && range.Restricted;
  for (int i = 0; i < count; ++i) {
    auto adapter = container.GetItem(i);
    if (!adapter) continue;
    adapter->SetInArea(!limited || range.InArea.contains(adapter->GetEDOID()));
    if (progress) {
      progress->SetPosition(i);
      progress->ShowText(title + "(" + std::to_string(i) + "/" + std::to_string(count) + ")");
    }
  }
}

}  // namespace vpq
