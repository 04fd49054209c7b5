/*
 * Checks how TORVADataStoreProvider turns configuration rows into the data store of a report
 * template. ConfigModel supplies the source definitions and the template links, WallModel the
 * project tables, and the fixture one registered source over a fake pool. A build follows the
 * links of one template id and adds, under each configured name, a registered source, a filtered
 * table or a merged sub-table. The first test reads the finished store back; the second expects
 * ELUREngine for configurations that cannot be used.
 */
#include <gtest/gtest.h>

#include "comparison_fixture.h"
#include "engine/view.h"
#include "report/data_store_provider.h"
#include "report/lur_mxt_data_source.h"
#include "report/lur_zeb_data_source.h"

namespace lur::test {
namespace {

// A system model with the two configuration tables and the rows given as
// (DataSourceID, DataSourceName, ModelName, DataBaseName, TableName, Filter, FieldName); a
// null text is written as "~".
std::shared_ptr<IZEBModel> ConfigModel(const std::vector<std::array<std::string, 7>>& sources,
                                       const std::vector<std::pair<int, int>>& links) {
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase("DB");
  auto source = db->CreateTable("DataSource");
  AddField(*source->Schema(), TZEBFieldKind::fkPrimaryKey, "DataSourceID", TZEBDataType::dtInteger,
           "");
  for (auto name :
       {"DataSourceName", "ModelName", "DataBaseName", "TableName", "Filter", "FieldName"})
    AddField(*source->Schema(), TZEBFieldKind::fkNormalData, name, TZEBDataType::dtShortString, "");
  auto link = db->CreateTable("ReportDataSource");
  AddField(*link->Schema(), TZEBFieldKind::fkPrimaryKey, "ID", TZEBDataType::dtInteger, "");
  AddField(*link->Schema(), TZEBFieldKind::fkNormalData, "ReportTemplateID",
           TZEBDataType::dtInteger, "");
  AddField(*link->Schema(), TZEBFieldKind::fkNormalData, "DataSourceID", TZEBDataType::dtInteger,
           "");
  // Both model helpers complete the schema first, then set Ready, and only then create rows.
  model->SetState(TZEBState::Ready);
  // Parallel to the seven texts of a source row: values[i] goes into column names[i], so the two
  // orders must stay the same.
  const char* names[] = {"DataSourceID", "DataSourceName", "ModelName", "DataBaseName",
                         "TableName",    "Filter",         "FieldName"};
  for (auto& values : sources) {
    auto row = source->NewRecord();
    row->SetValue("DataSourceID", std::stoi(values[0]));
    for (int i = 1; i < 7; ++i)
      if (values[i] != "~") row->SetValue(names[i], values[i]);
    source->Append(row);
  }
  for (auto [templateID, sourceID] : links) {
    auto row = link->NewRecord();
    // The key comes from the number of links already in the table, so the tests need not list one.
    row->SetValue("ID", link->Count() + 1);
    row->SetValue("ReportTemplateID", templateID);
    row->SetValue("DataSourceID", sourceID);
    link->Append(row);
  }
  return model;
}

// Business.Wall (Name, Holes: nested W) with two walls holding 2 and 1 holes.
std::shared_ptr<IZEBModel> WallModel() {
  auto model = Engine()->CreateModel(false);
  auto wall = model->CreateDatabase("Business")->CreateTable("Wall");
  AddField(*wall->Schema(), TZEBFieldKind::fkPrimaryKey, "ID", TZEBDataType::dtInteger, "");
  AddField(*wall->Schema(), TZEBFieldKind::fkNormalData, "Name", TZEBDataType::dtShortString, "");
  auto holes = wall->Schema()->Fields().Add(TZEBFieldKind::fkNestedTable, "Holes")->NestedSchema();
  AddField(*holes, TZEBFieldKind::fkPrimaryKey, "ID", TZEBDataType::dtInteger, "");
  AddField(*holes, TZEBFieldKind::fkNormalData, "W", TZEBDataType::dtFloat, "");
  model->SetState(TZEBState::Ready);
  const std::vector<std::vector<double>> widths = {{0.9, 1.2}, {1.5}};
  for (std::size_t w = 0; w < widths.size(); ++w) {
    auto row = wall->NewRecord();
    // The IDs are 7 and 8 while the positions are 0 and 1, so a test can tell a wall's key from
    // its index.
    row->SetValue("ID", static_cast<int>(w) + 7);
    row->SetValue("Name", "W" + std::to_string(w + 1));
    // The holes are added through the row that Append returns. ConfigModel can drop that result
    // because it does not touch its rows again.
    row = wall->Append(row);
    auto nested = row->NestedTable("Holes");
    for (double width : widths[w]) {
      auto hole = nested->NewRecord();
      hole->SetValue("ID", nested->Count() + 1);
      hole->SetValue("W", width);
      nested->Append(hole);
    }
  }
  return model;
}

struct TEntry {
  std::string Name;
  int Records;
};

std::vector<TEntry> Entries(ILURDataStore& store) {
  std::vector<TEntry> out;
  for (int i = 0; i < store.Count(); ++i)
    out.push_back({store.Item(i).second, store.Item(i).first->RecordCount()});
  return out;
}

class DataStoreProvider : public ::testing::Test {
 protected:
  void SetUp() override {
    Registered.push_back(std::make_shared<TLURMXTDataSource>(
        std::make_unique<TBillWorkCompareReportQtyData>(Pool, nullptr, nullptr),
        "BillWorkCompareReportQty"));
  }
  // Declared before Registered, so it is destroyed after the list whose source was built over it.
  TFakePool Pool;
  TLURDataSourceList Registered;
};

TEST_F(DataStoreProvider, BuildsEachConfiguredKindInOrderAndSkipsWhatNamesNothing) {
  // Template 1 has ten links. Link 99 has no definition, and sources 3, 6 and 9 name an unknown
  // table or model, which leaves six entries in link order. Source 2 finds the registered source
  // although its name is written in lower case.
  auto sys = ConfigModel(
      {
          {"1", "Bill", "~", "~", "BillWorkCompareReportQty", "~", "~"},
          {"2", "Again", "", "", "billworkcomparereportqty", "", ""},  // empty = null
          {"3", "Nobody", "~", "~", "NoSuchTable", "~", "~"},
          {"4", "Walls", "ProjModel", "Business", "Wall", "Name = 'W2'", "~"},
          {"5", "Config", "sysmodel", "DB", "ReportDataSource", "", "~"},
          {"6", "Elsewhere", "OtherModel", "Business", "Wall", "", "~"},
          {"7", "Holes", "ProjModel", "Business", "Wall", "", "Holes"},
          {"8", "NoHoles", "ProjModel", "Business", "Wall", "ID = 0", "Holes"},
          {"9", "NoTable", "ProjModel", "Business", "Floor", "", "~"},
      },
      {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 99}, {1, 7}, {1, 8}, {1, 9}, {2, 4}});
  TORVADataStoreProvider provider(WallModel(), Registered, sys);
  auto store = provider.BuildDataStore(1);
  auto entries = Entries(*store);
  ASSERT_EQ(entries.size(), 6u);
  std::vector<std::string> names;
  std::vector<int> counts;
  for (auto& e : entries) names.push_back(e.Name), counts.push_back(e.Records);
  EXPECT_EQ(names,
            (std::vector<std::string>{"Bill", "Again", "Walls", "Config", "Holes", "NoHoles"}));
  // The filter keeps one of the two walls, Config counts all 11 links including the one of
  // template 2, Holes merges 2 + 1 sub-rows, and NoHoles stays empty because the wall IDs are 7
  // and 8.
  EXPECT_EQ(counts, (std::vector<int>{2, 2, 1, 11, 3, 0}));
  // Registered sources are shared, not copied.
  EXPECT_EQ(store->Item(0).first, Registered[0]);
  // One registered source may stand in the store twice under different names.
  EXPECT_EQ(store->Item(1).first, Registered[0]);
  EXPECT_NE(dynamic_cast<TLURZEBDataSource*>(store->Item(2).first.get()), nullptr);

  // Merged holes know their wall; without walls the source still has the sub-table's fields.
  auto holes = store->Item(4).first;
  // MergedSegID carries the ID of the wall a hole came from: two holes of wall 7, then one of wall
  // 8.
  std::vector<int> segments;
  for (int i = 0; i < holes->RecordCount(); ++i)
    segments.push_back(holes->GetRecord(i)->AsInteger(*holes->FieldByName("MergedSegID")));
  EXPECT_EQ(segments, (std::vector<int>{7, 7, 8}));
  auto none = store->Item(5).first;
  EXPECT_NE(none->FieldByName("W"), nullptr);
  EXPECT_NE(none->FieldByName("MergedSegID"), nullptr);

  // Each build makes new table sources; a template without configuration gets an empty store.
  EXPECT_NE(provider.BuildDataStore(1)->Item(2).first, store->Item(2).first);
  EXPECT_EQ(provider.BuildDataStore(3)->Count(), 0);
}

TEST_F(DataStoreProvider, BadConfigurationIsRefusedWithItsName) {
  // This model has neither configuration table, and the refusal must come from the constructor,
  // before any build.
  auto noTables = Engine()->CreateModel(false);
  EXPECT_THROW(TORVADataStoreProvider(nullptr, Registered, noTables), ELUREngine);

  auto sys =
      ConfigModel({{"1", "Walls", "ProjModel", "Business", "Wall", "Name = ", "~"}}, {{1, 1}});
  // Constructed outside the try block: a filter without its right-hand side is no obstacle here
  // and is reported only when the store is built.
  TORVADataStoreProvider provider(WallModel(), Registered, sys);
  try {
    provider.BuildDataStore(1);
    FAIL() << "a filter that does not compile was accepted";
  } catch (const ELUREngine& e) {
    // The message must carry the configured DataSourceName, so that the faulty row can be found.
    EXPECT_NE(std::string(e.what()).find("Walls"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace lur::test
