#pragma once

// The report service: shows the view state's current report in a report space. It loads
// the report's template file, builds the template's data store (TORVADataStoreProvider),
// fills the standard parameters and lets the space build the pages; it also writes the same
// material as a report exchange file.
//
// Configuration in database "DB" of the system model: "ReportTemplate" (ReportID,
// ReportTemplateID = the data-source configuration key, Description = the template file's
// base name) and "ReportDict" (one row per report id, Description = the report's name).
// Names read from data are reduced to bare file names: a folder part is dropped, and ".",
// ".." or an empty name is refused.

#include <memory>
#include <string>
#include <vector>

#include "engine/model.h"
#include "report/data_store_provider.h"
#include "report/lur_interface.h"
#include "report/report_view_state.h"

namespace orva {
class IORVABaseProject;
}

namespace lur {

// What the service needs of the widget that builds and shows the pages.
class ILURReportSpace {
 public:
  virtual ~ILURReportSpace() = default;
  virtual void SetMetaData(std::shared_ptr<ILURMetaData> meta) = 0;
  virtual void SetDataStore(std::shared_ptr<ILURDataStore> store) = 0;
  virtual void SetParams(std::shared_ptr<ILURParameters> params) = 0;
  virtual bool HasPreview() const = 0;
  // The title shown above the pages.
  virtual void SetPreviewTitle(const std::string& title) = 0;
  // Builds and shows the pages; false when the build failed (LastError says why).
  virtual bool Run() = 0;
  virtual std::string LastError() const = 0;
  virtual void SetZoom(int percent) = 0;
  // The program's progress form around a build.
  virtual void BeginProgress(int max) = 0;
  virtual void EndProgress() = 0;
  // Shown in place of pages when a report cannot be shown.
  virtual void ShowFailure(const std::string& reportName, const std::string& reason) = 0;
};

class IORVAReportService {
 public:
  virtual ~IORVAReportService() = default;
  virtual void ShowReport() = 0;
  // Never raises: a failure is shown in the space and logged.
  virtual void ShowReportEx(int flag) = 0;
  // Writes "<report name>.xrf" into folder and answers its path; errors reach the caller.
  virtual std::string ExportReportData(const std::string& folder) = 0;
  virtual std::shared_ptr<ILURMetaData> GetMetaData() = 0;
  virtual std::shared_ptr<ILURDataStore> GetDataStore() = 0;
  virtual std::shared_ptr<ILURParameters> GetParams() = 0;
};

// "ReportTemplate" and file names from data as bare file names; raises ELUREngine for a
// name that is empty, "." or "..".
std::string BareFileName(const std::string& name);

class TORVAReportService : public virtual IORVAReportService {
 public:
  // project nil raises EORVAAppException "Bad Project". sysInfo nil: the system model
  // manager's "SysInfo.ZEB". space is not owned and may be nil (nothing is shown).
  TORVAReportService(std::shared_ptr<orva::IORVABaseProject> project,
                     std::shared_ptr<IORVAReportViewStateService> viewState, ILURReportSpace* space,
                     std::shared_ptr<zeb::IZEBModel> sysInfo = nullptr);
  ~TORVAReportService() override;

  void ShowReport() override { ShowReportEx(0); }
  void ShowReportEx(int flag) override;
  std::string ExportReportData(const std::string& folder) override;
  std::shared_ptr<ILURMetaData> GetMetaData() override;
  std::shared_ptr<ILURDataStore> GetDataStore() override;
  std::shared_ptr<ILURParameters> GetParams() override;

  void ReregisterDataSources() { RegisterDataSources(); }
  virtual void RegisterDataSources() {}
  virtual bool IsOnlyOneRegion() const { return true; }
  virtual std::string GetAdditionalTitle() const { return {}; }
  void RefreshDataSources();
  virtual void BeforeShow(int /*flag*/) {}

  const TLURDataSourceList& RegisteredDataSources() const { return FRegistered; }

 protected:
  // The "ReportTemplate" row of the current report; raises ELUREngine when there is none.
  std::shared_ptr<zeb::IZEBRecord> TemplateRecord() const;
  std::string CurrentReportName() const;

  std::shared_ptr<orva::IORVABaseProject> FProject;
  std::shared_ptr<zeb::IZEBModel> FModel, FSysInfo;
  std::shared_ptr<IORVAReportViewStateService> FViewState;
  ILURReportSpace* FSpace;
  TLURDataSourceList FRegistered;
  std::unique_ptr<TORVADataStoreProvider> FProvider;
};

}  // namespace lur
