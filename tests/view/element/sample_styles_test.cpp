// Both sides of the generated sample, opened as a comparison opens them, with the views'
// styles and scene objects installed as the program installs them at start-up.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "compare/sample_comparison.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/scene_object_factory.h"
#include "projects/takeoff_project.h"
#include "view/element/display_style_service.h"
#include "view/element/element_draw_obj_3d.h"

namespace vpq::test {
namespace {

// Adds the views' makers to the sample comparison, so a project opened in a test gets real display
// styles and 3D objects.
class SampleStyles : public TSampleComparison {
 protected:
  // Both installs set static makers and must come before a test calls Open, because the test
  // expects the container of the opened side to hold the views' style service already.
  void SetUp() override {
    TSampleComparison::SetUp();
    view::InstallDisplayStyles();
    view::InstallElementSceneObjects();
  }
  // The makers are static and would outlive this test, so they are taken out again before the base
  // class tears down.
  void TearDown() override {
    mxt::MXTSceneObjects::ClearMakers();
    mxt::MXT2008Project::SetDisplayStyleServiceMaker(nullptr);
    TSampleComparison::TearDown();
  }
};

TEST_F(SampleStyles, EveryElementOfBothSidesIsStyledAndHasASceneObject) {
  const std::string file = Box / "S.KVT";
  // copy_file without options throws if the target exists, so Box must not hold an S.KVT yet.
  std::filesystem::copy_file(SampleOutput().ContainerFile("A").parent_path() / "Sample.KVT", file);
  auto project = Open(file);
  for (mxt::TMXT2008Project* side : {static_cast<mxt::TMXT2008Project*>(project->GetProjectA()),
                                     static_cast<mxt::TMXT2008Project*>(project->GetProjectB())}) {
    ASSERT_NE(side, nullptr);
    mxt::TMXTEDOContainer* container = side->GetEDOContainer();
    ASSERT_NE(container, nullptr);
    auto* service =
        dynamic_cast<view::TMXTDisplayStyleService*>(container->GetDisplayStyleService().get());
    ASSERT_NE(service, nullptr) << "the container took the views' service";
    int elements = 0;
    std::set<const view::TMXTDefDisplayStyle*> wallRows;
    auto it = container->CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next()) {
      mxt::TMXTElementDrawObj* edo = it->Current();
      // The iterator may stand on an empty place; such places are not counted as elements.
      if (!edo) continue;
      ++elements;
      SCOPED_TRACE("element " + std::to_string(edo->GetEDOID()) + " of type " +
                   std::to_string(edo->GetElementTypeID()));
      EXPECT_NE(edo->GetSceneObject(), nullptr);
      // These elements have a scene object but no style. They must leave the loop here, or the
      // ASSERT on the proxy below would end the test.
      if (edo->GetElementTypeID() == 78 || edo->GetStoredRefKind() == mxt::erk::UnitOwner) {
        EXPECT_FALSE(edo->GetDisplayStyle());
        continue;
      }
      auto* proxy = dynamic_cast<view::TMXTDisplayStyleProxy*>(edo->GetDisplayStyle().get());
      ASSERT_NE(proxy, nullptr);
      EXPECT_NE(proxy->GetDefaultStyle(), nullptr) << "a default row for every drawn type";
      EXPECT_EQ(proxy->GetDisplayStyleID(), -1) << "the samples carry no own styles";
      // A set of row pointers counts a shared row once, so many walls using two rows give a size
      // of 2.
      if (edo->GetElementTypeID() == 0) wallRows.insert(proxy->GetDefaultStyle());
    }
    EXPECT_GT(elements, 100);
    EXPECT_EQ(wallRows.size(), 2u) << "inner and outer walls take different rows";
  }
  project->Close();
}

}  // namespace
}  // namespace vpq::test
