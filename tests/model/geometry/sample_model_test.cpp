// The generated sample models of both sides load into two containers side by side.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/box_tree_service.h"
#include "model/core/edo_container.h"
#include "model/core/shape_kinds.h"
#include "model/core/zeb_data_source.h"
#include "platform/zeb_classes.h"
#include "shape_test_support.h"

namespace mxt::test {
namespace {

namespace fs = std::filesystem;

// The link /proc/self/exe leads to the running test binary, so samplegen is looked for in that
// binary's folder, whatever the working directory is. The static reads the link once.
const fs::path& BinDir() {
  static const fs::path dir = fs::read_symlink("/proc/self/exe").parent_path();
  return dir;
}

// Runs the generator into a fresh folder.
fs::path Generate(const std::string& name, const std::string& args) {
  // The folder depends on the name alone, so calls whose results are compared need different
  // names, as seed5a and seed5b do with the same seed.
  const fs::path out = fs::temp_directory_path() / ("zeb_sample_" + name);
  fs::remove_all(out);
  const std::string command =
      (BinDir() / "samplegen").string() + " " + args + " " + out.string();
  // A failed run is recorded but does not stop the test, since ASSERT_EQ cannot be used in a
  // function that returns a value.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return out;
}

// A file that cannot be opened reads as an empty string. Two such strings are equal, so check for
// empty before comparing.
std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::shared_ptr<zeb::IZEBModel> Load(const fs::path& file) {
  std::shared_ptr<zeb::IZEBEngine> engine;
  ::ZEBCreateEngine(&engine);
  auto model = engine->CreateModel(false);
  engine->GetLoader()->Load(file.string(), *model);
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

// Members are destroyed in reverse order: the container goes first and the model last, so the
// container does not outlive this side's hold on the model.
struct TSide {
  std::shared_ptr<zeb::IZEBModel> Model;
  TMXTZEBDataSource Source;
  std::unique_ptr<TMXTEDOContainer> Container;
};

class SampleModelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterShapeClasses(); }

  // The source must have its model before the container is constructed from it.
  static void Open(TSide& side, const fs::path& file, bool isMain) {
    side.Model = Load(file);
    side.Source.Model = side.Model;
    side.Container =
        std::make_unique<TMXTEDOContainer>(side.Source, isMain, nullptr, file.string(), nullptr);
  }
  // The elements of a side by name (names are unique apart from doors and windows).
  static std::map<std::string, TMXTElementDrawObj*> ByName(TSide& side) {
    // When a name occurs twice, the element visited last replaces the earlier one, so look up only
    // unique names here.
    std::map<std::string, TMXTElementDrawObj*> byName;
    auto it = side.Container->CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (TMXTElementDrawObj* edo = it->Current())
        byName[edo->GetElementRecord()->GetAsString("Description")] = edo;
    return byName;
  }
};

TEST_F(SampleModelTest, SameSeedSameBytes) {
  const fs::path first = Generate("seed5a", "--seed 5");
  const fs::path second = Generate("seed5b", "--seed 5");
  const fs::path other = Generate("seed6", "--seed 6");
  for (const char* side : {"A/ProjData.ZEB", "B/ProjData.ZEB"}) {
    const std::string bytes = Bytes(first / side);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, Bytes(second / side)) << side;
  }
  // Guards against a generator that ignores its seed, which would pass the equality checks above.
  EXPECT_NE(Bytes(first / "A/ProjData.ZEB"), Bytes(other / "A/ProjData.ZEB"));
  EXPECT_FALSE(fs::exists(first / "A/ProjData.ZEB.part"));
}

TEST_F(SampleModelTest, BothSidesLoadSideBySideWithEveryElement) {
  const fs::path out = Generate("load", "--seed 2");
  TSide a, b;
  Open(a, out / "A/ProjData.ZEB", true);
  Open(b, out / "B/ProjData.ZEB", false);

  for (TSide* side : {&a, &b}) {
    auto rows = side->Model->FindTable("Business", "ElementDrawObj");
    // Without a lower bound on the rows, the loop below would pass on an empty table.
    ASSERT_GT(rows->Count(), 40);
    EXPECT_TRUE(side->Container->GetBuildReport().Failures.empty());
    for (const auto& f : side->Container->GetLoadReport().Failures)
      ADD_FAILURE() << "element " << f.RecordID << ": " << f.Message;
    // Goes from rows to elements, so a row that was skipped on loading shows up as a null element.
    for (int i = 0; i < rows->Count(); ++i) {
      TMXTElementDrawObj* edo = MXTElementDrawObj::EDOOfRecord(*rows->Item(i));
      ASSERT_NE(edo, nullptr) << "row " << rows->Item(i)->ID();
      ASSERT_NE(edo->GetShape(), nullptr);
      EXPECT_EQ(edo->GetOwner(), side->Container.get());
      TMXTBox3d box;
      EXPECT_TRUE(side->Container->GetBoxTreeService()->Find(edo->GetEDOID(), box));
    }
  }

  // A missing name makes at() throw, which fails the test, while count() serves for names that one
  // side must lack.
  auto inA = ByName(a);
  auto inB = ByName(b);
  // Planted differences.
  EXPECT_EQ(inA.at("Q-南1")->GetPropValues()->GetFloat("Thickness"), 240);
  EXPECT_EQ(inB.at("Q-南1")->GetPropValues()->GetFloat("Thickness"), 370);
  EXPECT_TRUE(inA.count("KZ-A独有"));
  EXPECT_FALSE(inB.count("KZ-A独有"));
  EXPECT_TRUE(inA.count("KL-中"));
  // The single element of side A appears as two on side B, and the undivided name must be gone
  // there.
  EXPECT_TRUE(inB.count("KL-中-1") && inB.count("KL-中-2") && !inB.count("KL-中"));
  EXPECT_EQ(inA.at("Q-屋面")->GetElementTypeID(), 0);
  EXPECT_EQ(inB.at("Q-屋面")->GetElementTypeID(), 69);
  EXPECT_EQ(inA.at("楼地面-办公室")->GetPropValues()->GetString("Material"), "水泥砂浆");
  EXPECT_EQ(inB.at("楼地面-办公室")->GetPropValues()->GetString("Material"), "地砖");
  EXPECT_EQ(inB.at("楼地面-办公室")->GetParentEDO(), inB.at("办公室"));
  EXPECT_NE(MXTShapeKinds::AsLineShape(inA.at("Q-南1")->GetShape()), nullptr);

  const TMXTBox3d slabA = inA.at("B-2")->GetBox();
  const TMXTBox3d slabB = inB.at("B-2")->GetBox();
  // Checked first, because differences between unset boxes would say nothing.
  EXPECT_FALSE(slabA.IsUnset());
  // Side B's slab reaches 600 further in X while its lower X bound stays, so it is longer and not
  // moved.
  EXPECT_EQ(slabB.MaxX - slabA.MaxX, 600);
  EXPECT_EQ(slabA.MinX, slabB.MinX);
}

}  // namespace
}  // namespace mxt::test
