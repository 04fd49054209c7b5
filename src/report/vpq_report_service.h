#pragma once

// The comparison's report service: registers the three comparison row tables under the
// names report templates use ("BillWorkCompareReportQty", "NormWorkCompareReportQty",
// "EntCompareReportQty") and keeps them current: before each showing they are refreshed,
// or made anew over the pool's current rows once the comparison results changed
// (SetNeedsRebuild, set when a run ends).

#include <functional>

#include "report/report_service.h"
#include "report/vpq_report_data.h"

namespace lur {

class IVPQReportService {
 public:
  virtual ~IVPQReportService() = default;
  virtual bool NeedsRebuild() const = 0;
  virtual void SetNeedsRebuild(bool value) = 0;
};

// Answers the comparison project's report data pool (not owned); asked once, on the first
// registration.
using TVPQReportPoolGetter = std::function<IVPQReportDataPool*()>;

class TVPQReportService : public TORVAReportService, public IVPQReportService {
 public:
  // Raises ELUREngine when the getter answers no pool.
  TVPQReportService(std::shared_ptr<orva::IORVABaseProject> project,
                    std::shared_ptr<IVPQReportViewStateService> viewState, ILURReportSpace* space,
                    TVPQReportPoolGetter pool, std::shared_ptr<zeb::IZEBModel> sysInfo = nullptr);
  void RegisterDataSources() override;
  void BeforeShow(int flag) override;
  bool NeedsRebuild() const override { return FNeedsRebuild; }
  void SetNeedsRebuild(bool value) override { FNeedsRebuild = value; }

 private:
  TVPQReportPoolGetter FPoolGetter;
  IVPQReportDataPool* FPool = nullptr;
  bool FNeedsRebuild = false;
};

}  // namespace lur
