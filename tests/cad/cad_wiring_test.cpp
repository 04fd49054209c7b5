// The layer display of a takeoff project's drawing redisplays the project's floor in a view
// through the redisplay the CAD wiring installs at start-up.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cad/cad_container.h"
#include "cad/cad_display_fixture.h"
#include "cad/cad_identify_fixture.h"
#include "cad/cad_layers.h"
#include "cad/cad_wiring.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/sys_model_manager.h"
#include "projects/project_state.h"
#include "view/scene/scene_object.h"

namespace mxt::test {
namespace {

// Side A of the sample opened as a comparison opens it, with the program's redisplay in place
// of the counting one the identify tests install.
class CADWiringRefresh : public TCADIdentifyTest {
 protected:
  void SetUp() override {
    TCADIdentifyTest::SetUp();
    MXTCADWiring::InstallCADContainerHook();
  }
};

TEST_F(CADWiringRefresh, AShownOrHiddenLayerFollowsInTheViewAtOnce) {
  // The floor shows drawings: the current element type's display list holds a drawing-layer
  // type and the drawing types are switched on, as the view's display settings set them.
  TMXTProjectModelState& state = *Project->GetProjectState()->GetModelState();
  if (state.GetCurElementType() == -1) state.SetCurElementType(1);
  state.SetCADTypesSwitch(true);
  state.SetDisplayListEntry(state.GetCurElementType(), 90, true);
  // The shipped type dictionary admits the drawing on the usual floor kinds; here on the
  // floor's own kind, put back at the end.
  auto dict = orva::TORVASysModelManager::Instance()
                  .GetSysModel(orva::kSysInfoFile)
                  ->FindTable("ElementTypeDict");
  ASSERT_NE(dict, nullptr);
  auto typeRow = dict->ByID(90);
  ASSERT_NE(typeRow, nullptr);
  struct TRestoreKinds {
    std::shared_ptr<zeb::IZEBRecord> Row;
    std::string Kinds;
    ~TRestoreKinds() { Row->SetAsString("FloorEnable", Kinds); }
  } restoreKinds{typeRow, typeRow->GetAsString("FloorEnable")};
  typeRow->SetAsString("FloorEnable", state.GetCurFloor()->GetAsString("FloorType"));
  TCADTestView view;
  TMXTCADLayer* wall = Drawing->FindOrCreateLayer("WALL", cadlt::Imported);
  TMXTCADLineEDO* line = Drawing->AddLine("WALL", 0, CADSegment(0, 0, 1000, 0), 0xFF, 0);
  TMXTCADLayers& layers = *Drawing->GetLayers();

  ASSERT_TRUE(layers.ShowLayer(&view, Project.get(), true, wall));
  auto* object = dynamic_cast<view::scene::TGLBaseSceneObject*>(line->GetSceneObjectIfAny());
  ASSERT_NE(object, nullptr) << "the shown layer's line joins the view's scene";
  EXPECT_TRUE(object->GetVisible());

  ASSERT_TRUE(layers.HideLayer(&view, Project.get(), true, wall));
  EXPECT_FALSE(object->GetVisible());
}

}  // namespace
}  // namespace mxt::test
