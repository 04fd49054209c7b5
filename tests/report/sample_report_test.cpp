/*
 * Runs a report over a generated sample project and compares its counts with counts taken directly
 * from the element table. The loaded table becomes a sorted data source, joined in the store by
 * the floor table its FloorID refers to. A small inline template groups by floor and type; the
 * finished page is then read back as text and split into type rows, floor feet and the grand
 * total.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "report/lur_engine.h"
#include "report/lur_zeb_data_source.h"
#include "report_fixture.h"

namespace lur::test {
namespace {

namespace fs = std::filesystem;

// Side A of a generated sample pair, loaded as a plain model.
std::shared_ptr<IZEBModel> SampleSideA() {
  // The generator is looked for beside the test program, through Linux's link to the running
  // executable.
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  const fs::path out = fs::temp_directory_path() / ("report_sample_" + std::to_string(getpid()));
  fs::remove_all(out);
  std::string command = (bin / "samplegen").string() + " " + out.string() + " >/dev/null 2>&1";
  // EXPECT and not ASSERT, because a GoogleTest ASSERT can only return from a void function.
  EXPECT_EQ(std::system(command.c_str()), 0);
  auto model = Engine()->CreateModel(false);
  model->Engine()->GetLoader()->Load((out / "A" / "ProjData.ZEB").string(), *model);
  model->SetState(TZEBState::Ready);
  fs::remove_all(out);
  return model;
}

TEST(SampleReport, ElementsPerFloorAndTypeOnTheSampleProject) {
  auto model = SampleSideA();
  auto elements = model->FindTable("Business.Element");
  ASSERT_GT(elements->Count(), 0);
  std::map<int, int> perFloor;
  for (int i = 0; i < elements->Count(); ++i)
    ++perFloor[elements->Item(i)->GetAsInteger("FloorID")];

  auto view = elements->View("");
  // Sorting by floor and then type puts equal keys side by side, in the nesting order of the
  // template's groups.
  view->SortBy("FloorID;ElementTypeID");
  auto engine = LUREngineUtils::GetEngine("");
  auto store = engine->CreateDataStore();
  auto source = std::make_shared<TLURZEBDataSource>(view);
  store->Add(source, "Element");
  auto floorTable = source->FieldByName("FloorID")->ReferenceTableName();
  EXPECT_FALSE(floorTable.empty());
  auto floors = model->FindTable("Business", floorTable);
  ASSERT_NE(floors, nullptr);
  store->Add(std::make_shared<TLURZEBDataSource>(floors->View("")), floorTable);
  // Both sources are added before Prepare, and the relations are read only after it.
  store->Prepare();
  bool found = false;
  for (int i = 0; i < store->RelationCount(); ++i)
    found |=
        store->Relation(i).ChildKey == "FloorID" && store->Relation(i).ParentTable == floorTable;
  EXPECT_TRUE(found);

  auto meta = engine->CreateMetaData();
  // Row 0 repeats per type within a floor, row 1 is the foot of each floor with no cell in column
  // 1, and row 2 counts everything. The large page size keeps the result on one page.
  meta->LoadFromString(R"X(<LURReport version="1" dataSource="Element">
    <Page rowsPerPage="1000"/>
    <Matrix rows="4" cols="3">
      <Cell row="0" col="0" text="=FloorID" expand="group"/>
      <Cell row="0" col="1" text="=ElementTypeID" expand="group" rowParent="0,0"/>
      <Cell row="0" col="2" text="=Count()" rowParent="0,1"/>
      <Cell row="1" col="0" text="=FloorID" rowParent="0,0"/>
      <Cell row="1" col="2" text="=Count()" rowParent="0,0"/>
      <Cell row="2" col="0" text="all"/>
      <Cell row="2" col="2" text="=Count()"/>
    </Matrix></LURReport>)X",
                       "sample.lur");
  auto builder = engine->CreatePageBuilder();
  builder->SetDataStore(store);
  builder->SetTemplate(meta);
  auto pages = builder->CreatePageContainer();
  ASSERT_TRUE(builder->Build(*pages));
  ASSERT_EQ(pages->PageCount(), 1);

  // Floor feet are the rows whose first cell is the floor and whose second cell is empty.
  std::map<int, std::vector<std::string>> rows;
  for (auto& cell : pages->Page(0).Cells) {
    auto& row = rows[cell.Row];
    // Pads each row to three texts, so the loop below can read columns for which the template has
    // no cell.
    row.resize(3);
    row[cell.Col] = cell.Text;
  }
  std::map<int, int> reported;
  int typeTotal = 0;
  std::string last;
  for (auto& [r, row] : rows) {
    // The total is tested first: its second cell is empty too, and std::stoi would throw on "all"
    // in the floor branch.
    if (row[0] == "all") {
      EXPECT_EQ(row[2], std::to_string(elements->Count()));
    } else if (!row[1].empty()) {
      typeTotal += std::stoi(row[2]);
    } else if (!row[0].empty()) {
      reported[std::stoi(row[0])] = std::stoi(row[2]);
    }
  }
  // With a single floor the comparison would not show that the counts are split by floor.
  EXPECT_GT(perFloor.size(), 1u);
  EXPECT_EQ(reported, perFloor);
  EXPECT_EQ(typeTotal, elements->Count());
}

}  // namespace
}  // namespace lur::test
