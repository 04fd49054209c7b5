/*
 * Registers the comparison's three report tables as named data sources and, before a showing,
 * either registers them anew or refreshes them.
 */
#include "report/vpq_report_service.h"

namespace lur {

TVPQReportService::TVPQReportService(std::shared_ptr<orva::IORVABaseProject> project,
                                     std::shared_ptr<IVPQReportViewStateService> viewState,
                                     ILURReportSpace* space, TVPQReportPoolGetter pool,
                                     std::shared_ptr<zeb::IZEBModel> sysInfo)
    : TORVAReportService(std::move(project), std::move(viewState), space, std::move(sysInfo)),
      FPoolGetter(std::move(pool)) {
  TVPQReportService::RegisterDataSources();
  FNeedsRebuild = false;
}

void TVPQReportService::RegisterDataSources() {
  FRegistered.clear();
  // The getter is asked only while no pool is held. The tables keep a reference to the pool, so it
  // must outlive them.
  if (!FPool && FPoolGetter) FPool = FPoolGetter();
  if (!FPool) throw ELUREngine("对比工程没有报表数据");
  auto* state = FViewState.get();
  FRegistered.push_back(std::make_shared<TLURMXTDataSource>(
      std::make_unique<TBillWorkCompareReportQtyData>(*FPool, FModel, state),
      "BillWorkCompareReportQty"));
  FRegistered.push_back(std::make_shared<TLURMXTDataSource>(
      std::make_unique<TNormWorkCompareReportQtyData>(*FPool, FModel, state),
      "NormWorkCompareReportQty"));
  FRegistered.push_back(std::make_shared<TLURMXTDataSource>(
      std::make_unique<TEntCompareReportQtyData>(*FPool, FModel, state), "EntCompareReportQty"));
}

void TVPQReportService::BeforeShow(int) {
  // The flag is cleared after registration, so if that throws, the next showing tries again.
  if (FNeedsRebuild) {
    RegisterDataSources();
    FNeedsRebuild = false;
  } else {
    RefreshDataSources();
  }
}

}  // namespace lur
