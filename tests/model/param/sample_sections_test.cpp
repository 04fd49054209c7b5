// The generated sample models open and close their sections cleanly.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/polygon.h"
#include "model/core/multi_select_data.h"
#include "model/param/element_section_builder.h"
#include "model/param/section_fixture.h"
#include "platform/zeb_classes.h"

namespace mxt::test {
namespace {

namespace fs = std::filesystem;

// Finds the folder of the running test binary through the Linux /proc link. The generator and the
// data folder are looked up beside it, so the tests do not depend on the working directory.
const fs::path& BinDir() {
  static const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  return bin;
}

// The sample generated into a folder of this process: other test runs on the machine
// generate samples too.
fs::path Generate(const std::string& name) {
  // The name keeps the samples of two tests apart when both run in one process and so share the
  // process id.
  const fs::path out =
      fs::temp_directory_path() / ("zeb_sample_" + name + "_" + std::to_string(::getpid()));
  // Process ids get reused, so a folder left by an earlier run could otherwise mix its files with
  // the new sample.
  fs::remove_all(out);
  const std::string command = (BinDir() / "samplegen").string() + " " + out.string();
  // EXPECT rather than ASSERT, because a fatal gtest check can only be used in a function that
  // returns void.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return out;
}

TEST(SampleSections, BothSidesBuildAndFreeTheirSections) {
  const fs::path out = Generate("sections");
  for (const char* side : {"A", "B"}) {
    SCOPED_TRACE(side);
    auto model = Engine()->CreateModel(false);
    Engine()->GetLoader()->Load((out / side / "ProjData.ZEB").string(), *model);
    model->SetState(zeb::TZEBState::Ready);
    TMXTZEBDataSource source;
    source.Model = model;
    EXPECT_TRUE(MXTElementSectionBuilder::BuildAllSections(source).empty());
    MXTElementSectionBuilder::FreeSections(source);
    auto elements = model->FindTable("Business", "Element");
    // With no elements the loop below would pass without checking anything.
    ASSERT_GT(elements->Count(), 0);
    // The element row carries its section as the user object, so a row that kept it would point at
    // a freed section.
    for (int i = 0; i < elements->Count(); ++i) EXPECT_EQ(elements->Item(i)->UserObject(), nullptr);
  }
  fs::remove_all(out);
}

// Doors and windows take their opening width and height as section width and height from the
// shipped section field schema.
TEST(SampleSections, OpeningsGetTheirOpeningAsSection) {
  const fs::path out = Generate("openings");
  auto model = Engine()->CreateModel(false);
  Engine()->GetLoader()->Load((out / "A" / "ProjData.ZEB").string(), *model);
  model->SetState(zeb::TZEBState::Ready);
  // The sample holds the elements, while the section field schema comes from this second model.
  // Both are brought to Ready before the build.
  auto sysInfo = Engine()->CreateModel(false);
  Engine()->GetLoader()->Load((BinDir() / "data" / "SysInfo.ZEB").string(), *sysInfo);
  sysInfo->SetState(zeb::TZEBState::Ready);
  TMXTZEBDataSource source;
  source.Model = model;
  source.SysInfoModel = sysInfo;
  EXPECT_TRUE(MXTElementSectionBuilder::BuildAllSections(source).empty());
  auto elements = model->FindTable("Business", "Element");
  for (const char* table : {"Door_GEO", "Window_GEO"}) {
    SCOPED_TRACE(table);
    auto geo = model->FindTable("Business", table);
    ASSERT_TRUE(geo && geo->Count() > 0);
    for (int i = 0; i < geo->Count(); ++i) {
      auto row = geo->Item(i);
      // The section hangs on the element, not on the geometry row, so each row is followed to its
      // element first.
      auto element = elements->ByID(row->GetAsInteger("ElementID"));
      const TMXTMultiPolygon2dEx* section = MXTElementSectionBuilder::SectionOf(*element);
      ASSERT_NE(section, nullptr) << element->GetAsString("Description");
      // Only the extents of the box are compared, so it does not matter where the section lies
      // relative to its origin.
      const auto box = section->GetPolygon()->Box();
      EXPECT_NEAR(box.X2 - box.X1, row->GetAsInteger("OpeningWidth"), 1e-6);
      EXPECT_NEAR(box.Y2 - box.Y1, row->GetAsInteger("OpeningHeight"), 1e-6);
    }
  }
  // The build leaves the sections on the element rows, so they are freed while the source still
  // holds the model.
  MXTElementSectionBuilder::FreeSections(source);
  fs::remove_all(out);
}

}  // namespace
}  // namespace mxt::test
