// The generated samples carry an axis grid and an auxiliary axis on every floor, and the
// comparison names the positions of the sample's elements from them: the adapter container
// of each side hands its grids to the axis service, whose labels follow the planned places.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "base/encoding.h"
#include "base/stream.h"
#include "compare/axis_ints_service.h"
#include "compare/compare_fixture.h"
#include "compare/edo_adapter.h"
#include "compare/sample_comparison.h"
#include "engine/table.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"
#include "model/elements/assit_axis.h"
#include "model/elements/axis_grid_element.h"
#include "model/elements/element_model_startup.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/shape_factory.h"
#include "projects/takeoff_project.h"

namespace vpq {
namespace {

namespace fs = std::filesystem;

// Labels by element name and floor ("name@floor"): what the comparison's container of a side
// gives its adapters, which the run carries into its results; checked against the service.
std::map<std::string, std::string> LabelsOf(mxt::TMXT2008Project4VPQ& side) {
  TVPQEdoContainer container(side, nullptr);
  std::map<std::string, std::string> labels;
  for (int i = 0; i < container.Count(); ++i) {
    auto adapter = container.GetItem(i);
    auto* edo = side.GetEDOContainer()->LoadEDOByID(adapter->GetEDOID());
    EXPECT_NE(edo, nullptr);
    if (edo) {
      EXPECT_EQ(adapter->GetAxisText(), container.GetAxisService().GetAxisText(*edo));
    }
    labels[adapter->GetElementName() + "@" + std::to_string(adapter->GetFloorID())] =
        adapter->GetAxisText();
  }
  return labels;
}

class SampleAxisLabels : public test::SampleComparison {
 protected:
  // Opens the comparison of a sample generated with the given options instead.
  void Reopen(const std::string& options) {
    Project->Close();
    Project.reset();
    Generated = fs::temp_directory_path() / ("zeb_axis_sample_" + std::to_string(::getpid()));
    fs::remove_all(Generated);
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    const std::string command =
        (bin / "samplegen").string() + " " + options + " " + Generated.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    fs::copy_file(Generated / "Sample.KVT", Box / "Shifted.KVT");
    Project = std::make_shared<TVPQProject>();
    Project->Open(Box / "Shifted.KVT", nullptr, true, true);
  }
  void TearDown() override {
    test::SampleComparison::TearDown();
    if (!Generated.empty()) fs::remove_all(Generated);
  }
  void ExpectPlannedLabels() {
    const auto a = LabelsOf(*Project->GetProjectA());
    const auto b = LabelsOf(*Project->GetProjectB());
    // The thicker wall runs on axis A from axis 1 to axis 2 on the ground floor.
    ASSERT_TRUE(a.count("Q-南1@1"));
    EXPECT_EQ(a.at("Q-南1@1"), "<1,A><2,A>");
    EXPECT_EQ(b.at("Q-南1@1"), a.at("Q-南1@1"));
    // The column only A has stands on axis 2 where the auxiliary axis 1/A crosses it (the
    // service names the auxiliary axis first there).
    EXPECT_EQ(a.at("KZ-A独有@2"), "<1/A,2>");
    EXPECT_FALSE(b.count("KZ-A独有@2"));
    // A corner column of the upper floor, off every intersection by nothing.
    EXPECT_EQ(a.at("KZ2-2-1@2"), "<3,B>");
    EXPECT_EQ(b.at("KZ2-2-1@2"), "<3,B>");
  }
  fs::path Generated;
};

TEST_F(SampleAxisLabels, EachFloorLoadsItsGridAndAuxiliaryAxis) {
  for (auto* side : {Project->GetProjectA(), Project->GetProjectB()}) {
    int grids = 0, auxAxes = 0;
    auto it = side->GetEDOContainer()->CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next()) {
      if (auto* grid = dynamic_cast<mxt::TMXTAxisGridEDO*>(it->Current())) {
        ++grids;
        // Bays 1 to 3 and depths A and B, top and right lying on bottom and left.
        EXPECT_EQ(grid->GetAxisCount(), 5);
        EXPECT_EQ(grid->GetBoundAxisCount(), 5);
        EXPECT_EQ(grid->GetAxisItem(0)->GetDimSides(), 3);
      }
      if (auto* axis = dynamic_cast<mxt::TMXTAssitAxisEDO*>(it->Current())) {
        ++auxAxes;
        EXPECT_EQ(axis->GetAxisName(), "1/A");
        EXPECT_EQ(axis->GetAxisKind(), 1);
        ASSERT_EQ(axis->GetReferences().size(), 1u) << axis->GetDefinition();
        EXPECT_NE(axis->GetReferences()[0]->Source, nullptr);
      }
    }
    EXPECT_EQ(grids, 2);
    EXPECT_EQ(auxAxes, 2);
  }
}

TEST_F(SampleAxisLabels, ElementsGetTheLabelsOfTheirPlannedPlaces) {
  ExpectPlannedLabels();
}

TEST_F(SampleAxisLabels, SideBsGridMovesWithItsShift) {
  Reopen("--shifted");
  ExpectPlannedLabels();
}

// A side whose auxiliary axes hold a malformed number in their definitions.
class DamagedAuxAxis : public test::TSampleComparison {
 protected:
  static void SetUpTestSuite() {
    test::TSampleComparison::SetUpTestSuite();
    mxt::MXTElementModelStartup::Initialize();
  }
  static void Damage(zeb::IZEBModel& model) {
    auto elements = model.FindTable("Business", "Element");
    auto draws = model.FindTable("Business", "ElementDrawObj");
    for (int i = 0; i < draws->Count(); ++i) {
      auto row = draws->Item(i);
      if (elements->ByID(row->GetAsInteger("ElementID"))->GetAsInteger("ElementTypeID") != 75)
        continue;
      auto shape = mxt::MXTShape::ParseShape(row->GetValue("GeoData").AsBytes(), nullptr);
      base::TMemoryStream data;
      shape->SaveToStream(data);
      base::TBinaryWriter tail(data);
      tail.WriteInt32(-1);
      tail.WriteUInt8(1);
      tail.WriteUInt8(2);
      tail.WriteInt32(0);
      for (const std::string& text :
           {std::string("1/A"), std::string("辅轴类型: 平行辅轴\r\nGridID: 1x Type: 2 Index: 0")}) {
        const std::string bytes = base::Utf8ToGbk(text);
        tail.WriteInt32(static_cast<std::int32_t>(bytes.size()));
        tail.WriteBytes(bytes);
      }
      tail.WriteInt32(1);
      row->SetValue("GeoData", base::Variant::FromBytes(data.ToString()));
    }
  }
};

TEST_F(DamagedAuxAxis, IsListedAsALoadProblemAndLoadingGoesOn) {
  auto project = Open(Kvt("S.KVT", Side("A.MXT9", "A"), Side("B.MXT9", "B", Damage)));
  mxt::TMXT2008Project4VPQ& b = *project->GetProjectB();
  std::vector<std::int32_t> listed;
  for (const auto& failure : b.GetEDOContainer()->GetLoadReport().Failures)
    listed.push_back(failure.RecordID);
  int auxAxes = 0;
  auto it = b.GetEDOContainer()->CreateIteratorAll();
  for (it->First(); !it->Eof(); it->Next())
    if (auto* axis = dynamic_cast<mxt::TMXTAssitAxisEDO*>(it->Current())) {
      ++auxAxes;
      EXPECT_TRUE(axis->GetReferences().empty());
      EXPECT_NE(std::find(listed.begin(), listed.end(), axis->GetEDOID()), listed.end());
    }
  EXPECT_EQ(auxAxes, 2);
  // The comparison's container still comes up; the floors whose axes cannot be computed
  // name no positions rather than wrong ones.
  EXPECT_EQ(LabelsOf(b).at("Q-南1@1"), "");
  EXPECT_EQ(LabelsOf(*project->GetProjectA()).at("Q-南1@1"), "<1,A><2,A>");
  project->Close();
}

}  // namespace
}  // namespace vpq
