// The generated sample models open and close their sections cleanly.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/table.h"
#include "model/param/element_section_builder.h"
#include "model/param/section_fixture.h"
#include "platform/zeb_classes.h"

namespace mxt::test {
namespace {

namespace fs = std::filesystem;

TEST(SampleSections, BothSidesBuildAndFreeTheirSections) {
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  // A folder of this process: other test runs on the machine generate samples too.
  const fs::path out =
      fs::temp_directory_path() / ("zeb_sample_sections_" + std::to_string(::getpid()));
  fs::remove_all(out);
  const std::string command = (bin / "samplegen").string() + " " + out.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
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
    ASSERT_GT(elements->Count(), 0);
    for (int i = 0; i < elements->Count(); ++i) EXPECT_EQ(elements->Item(i)->UserObject(), nullptr);
  }
  fs::remove_all(out);
}

}  // namespace
}  // namespace mxt::test
