#pragma once

// Side A of the generated sample, opened as a comparison opens it, its first floor shown in a
// model view, and the selection states made as a host makes them: by class name, on the view,
// with the side's element services.
//
// The first floor is a grid of two bays of b by b from the origin: walls 240 thick on the grid
// lines, the bottom-left one named "Q-南1" by the planted differences, the others
// "Q1-i-jx" (from (i·b, j·b) along x) and "Q1-i-jy" (along y).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "compare/sample_comparison.h"
#include "edit/select_states.h"
#include "edit/view_states.h"
#include "engine/model.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/element_draw_obj.h"
#include "model/core/scene_object_factory.h"
#include "model/core/selection_set.h"
#include "projects/takeoff_project.h"
#include "view/element/display_style_service.h"
#include "view/element/element_draw_obj_3d.h"
#include "view/element/scene_viewer.h"

namespace mxt::test {

class TSelectSample : public vpq::test::TSampleComparison {
 protected:
  void SetUp() override {
    TSampleComparison::SetUp();
    view::InstallDisplayStyles();
    view::InstallElementSceneObjects();
    RegisterModelViewStates();
    RegisterSelectStates();
  }
  void TearDown() override {
    if (Project) Project->Close();
    MXTSceneObjects::ClearMakers();
    MXT2008Project::SetDisplayStyleServiceMaker(nullptr);
    TSampleComparison::TearDown();
  }

  void OpenSideA() {
    const std::string file = Box / "S.KVT";
    std::filesystem::copy_file(SampleOutput().ContainerFile("A").parent_path() / "Sample.KVT",
                               file);
    Project = Open(file);
    Side = static_cast<TMXT2008Project*>(Project->GetProjectA());
    ASSERT_NE(Side, nullptr);
    Container = Side->GetEDOContainer();
    ASSERT_NE(Container, nullptr);
  }

  // The first floor's elements (and its axis grid) into the view's scene.
  void ShowFirstFloor(view::element::TMXTSceneViewer& viewer) {
    auto it = Container->CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next()) {
      TMXTElementDrawObj* edo = it->Current();
      if (!edo || edo->GetFloorID() != 1 || edo->GetParentEDO()) continue;
      auto* object = dynamic_cast<view::scene::TGLBaseSceneObject*>(edo->GetSceneObject());
      if (object) viewer.SceneService().AddSceneObject(object);
    }
    TMXTElementDrawObj* right = Named("Q1-2-0y");
    ASSERT_NE(right, nullptr) << "the sample's right wall";
    const TMXTBox3d box = right->GetBox();
    Bay = (box.MinX + box.MaxX) / 4;  // it stands on x = 2b
  }

  // A state of the class, made by name on the view with side A's services.
  template <class T>
  std::shared_ptr<T> MakeState(view::element::TMXTSceneViewer& viewer, const char* className,
                               std::vector<std::int32_t> params = {0, 0, 0, 0, 0}) {
    auto state = std::dynamic_pointer_cast<T>(
        TMXTCommandState::CreateState(className, &viewer, Side, std::move(params)));
    EXPECT_NE(state, nullptr) << className;
    if (!state) return nullptr;
    state->SetSelSetService(Container->GetSelSetService());
    state->SetBoxTreeService(Container->GetBoxTreeService());
    state->SetEDOTable(Side->GetModel()->FindTable("Business", "ElementDrawObj"));
    return state;
  }

  TMXTElementDrawObj* Named(const std::string& name) const {
    auto it = Container->CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (it->Current() && it->Current()->GetFloorID() == 1 && it->Current()->GetName() == name)
        return it->Current();
    return nullptr;
  }

  // The names of the selected elements of the type.
  std::set<std::string> SelectedOfType(int type) const {
    std::set<std::string> names;
    const auto& selection = Container->GetSelSetService();
    for (int i = 0; i < selection->GetCount(); ++i)
      if (selection->GetItem(i)->GetElementTypeID() == type)
        names.insert(selection->GetItem(i)->GetName());
    return names;
  }

  std::shared_ptr<vpq::TVPQProject> Project;
  TMXT2008Project* Side = nullptr;
  TMXTEDOContainer* Container = nullptr;
  double Bay = 0;
};

}  // namespace mxt::test
