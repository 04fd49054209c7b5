/*
 * Builds the data store of a report template by following configuration rows. BuildDataStore goes
 * from the template's links to their data source rows, and MakeSource turns each row into a merged
 * source over sub-tables, a shared registered source or a source over a filtered table. Rows that
 * lead nowhere are skipped, while a filter that yields no view raises ELUREngine and ends the
 * whole build.
 */
#include "report/data_store_provider.h"

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/view.h"
#include "report/lur_engine.h"
#include "report/lur_zeb_data_source.h"

namespace lur {

namespace {

// A filter the engine cannot compile is a fault of the configuration: say so.
std::shared_ptr<zeb::IZEBView> FilteredView(zeb::IZEBTable& table, zeb::IZEBRecord& config) {
  auto filter = config.GetAsString("Filter");
  auto view = table.View(filter);
  if (!view)
    throw ELUREngine("报表数据源 " + config.GetAsString("DataSourceName") +
                     " 的过滤条件无效: " + filter);
  return view;
}

}  // namespace

// The registered list is held by reference and must outlive the provider. A null system model
// raises the same error as missing tables, since both table pointers stay null.
TORVADataStoreProvider::TORVADataStoreProvider(std::shared_ptr<zeb::IZEBModel> projectModel,
                                               const TLURDataSourceList& registered,
                                               std::shared_ptr<zeb::IZEBModel> systemModel)
    : FProjectModel(std::move(projectModel)),
      FSystemModel(std::move(systemModel)),
      FRegistered(registered) {
  if (FSystemModel) {
    FDataSource = FSystemModel->FindTable("DB", "DataSource");
    FReportDataSource = FSystemModel->FindTable("DB", "ReportDataSource");
  }
  if (!FDataSource || !FReportDataSource)
    throw ELUREngine("系统模型缺少报表数据源配置表 DataSource / ReportDataSource");
}

std::shared_ptr<ILURDataStore> TORVADataStoreProvider::BuildDataStore(int templateID) const {
  auto store = LUREngineUtils::GetEngine("")->CreateDataStore();
  auto links = FReportDataSource->View(base::Format("ReportTemplateID = %d", {templateID}));
  if (!links) throw ELUREngine("报表数据源配置表无法筛选");
  for (int i = 0; i < links->Count(); ++i) {
    auto link = links->Item(i);
    if (link->IsNull("DataSourceID")) continue;
    auto config =
        FDataSource->Locate("DataSourceID", base::Variant(link->GetAsInteger("DataSourceID")));
    if (!config) continue;
    // The store uses the configured name, even for a registered source that carries a name of its
    // own.
    if (auto source = MakeSource(*config))
      store->Add(source, config->GetAsString("DataSourceName"), 0);
  }
  return store;
}

std::shared_ptr<zeb::IZEBTable> TORVADataStoreProvider::LocateTable(zeb::IZEBRecord& config) const {
  auto modelName = config.GetAsString("ModelName");
  std::shared_ptr<zeb::IZEBModel> model;
  if (base::SameText(modelName, "ProjModel"))
    model = FProjectModel;
  else if (base::SameText(modelName, "SysModel"))
    model = FSystemModel;
  // Also covers a known model name whose model was passed as null; the row is then skipped.
  if (!model) return nullptr;
  return model->FindTable(config.GetAsString("DataBaseName"), config.GetAsString("TableName"));
}

// FieldName is tested first, so a row with a field name but no model name is skipped and not
// looked up among the registered sources.
std::shared_ptr<ILURDataSource> TORVADataStoreProvider::MakeSource(zeb::IZEBRecord& config) const {
  // Null and empty texts mean the same here: the data files write either.
  if (!config.GetAsString("FieldName").empty()) {
    auto table = LocateTable(config);
    if (!table) return nullptr;
    auto fieldName = config.GetAsString("FieldName");
    auto fieldSchema = table->Schema()->Fields().Find(fieldName);
    if (!fieldSchema || fieldSchema->Kind() != zeb::TZEBFieldKind::fkNestedTable) return nullptr;
    auto owners = FilteredView(*table, config);
    std::vector<std::shared_ptr<zeb::IZEBView>> views;
    // Owner records without a sub-table add no view.
    for (int i = 0; i < owners->Count(); ++i)
      if (auto nested = owners->Item(i)->NestedTable(fieldName)) views.push_back(nested->View(""));
    // Each record learns which owner record's sub-table it came from.
    auto hook = [](TLURMergedZEBDataSource&, TLURMergedZEBRecord& record, zeb::IZEBView& view) {
      if (auto owner = view.Table()->OwnerRecord()) record.MergedSegID = owner->ID();
    };
    // With no views there is no table to take columns from, so the nested schema is passed to
    // describe the empty source.
    if (views.empty())
      return std::make_shared<TLURMergedZEBDataSource>(views, fieldSchema->NestedSchema(), hook);
    return std::make_shared<TLURMergedZEBDataSource>(views, nullptr, hook);
  }
  if (config.GetAsString("ModelName").empty()) {
    auto name = config.GetAsString("TableName");
    // The first source with a matching name wins, and null entries are passed over. The object
    // itself is returned, so stores built for different templates share it.
    for (auto& source : FRegistered)
      if (source && base::SameText(source->Name(), name)) return source;
    return nullptr;
  }
  auto table = LocateTable(config);
  if (!table) return nullptr;
  return std::make_shared<TLURZEBDataSource>(FilteredView(*table, config));
}

}  // namespace lur
