#pragma once

// Builds a template's data store from the report configuration of the system model.
//
// Database "DB" of the system model holds two tables: "ReportDataSource" (ReportTemplateID,
// DataSourceID) links templates to data sources; "DataSource" describes each one by
// DataSourceID: DataSourceName (the name the template sees), ModelName ("ProjModel",
// "SysModel", or empty/null for a source the report service registered under TableName),
// DataBaseName, TableName, Filter, and FieldName (not empty: merge the sub-tables held in
// that nested-table field of each selected record).
//
// A "DataSource" row naming an unknown model, database, table or field, and a DataSourceID
// without a "DataSource" row, give no data source: the row is skipped.

#include <memory>
#include <string>
#include <vector>

#include "engine/model.h"
#include "report/lur_interface.h"

namespace lur {

using TLURDataSourceList = std::vector<std::shared_ptr<ILURDataSource>>;

class TORVADataStoreProvider {
 public:
  // registered: the report service's list (not owned, read at each build). Raises
  // ELUREngine when the system model lacks either configuration table.
  TORVADataStoreProvider(std::shared_ptr<zeb::IZEBModel> projectModel,
                         const TLURDataSourceList& registered,
                         std::shared_ptr<zeb::IZEBModel> systemModel);
  // A new data store from the default engine holding the template's data sources in
  // configuration order; registered sources are shared, table sources made anew.
  std::shared_ptr<ILURDataStore> BuildDataStore(int templateID) const;

 private:
  std::shared_ptr<ILURDataSource> MakeSource(zeb::IZEBRecord& config) const;
  std::shared_ptr<zeb::IZEBTable> LocateTable(zeb::IZEBRecord& config) const;

  std::shared_ptr<zeb::IZEBModel> FProjectModel, FSystemModel;
  const TLURDataSourceList& FRegistered;
  std::shared_ptr<zeb::IZEBTable> FDataSource, FReportDataSource;
};

}  // namespace lur
