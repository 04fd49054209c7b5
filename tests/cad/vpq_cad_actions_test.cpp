// The comparison's CAD actions: their registration by name and what the comparison's import
// and insert do differently from the modelling program's.

#include "cad/vpq_cad_actions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cad/cad_import_fixture.h"
#include "edit/model_input_action.h"

namespace mxt::test {
namespace {

TEST(VpqCadActions, EveryComparisonActionIsRegisteredByNameWithFlagZero) {
  VPQCADActions::RegisterVPQCADActions();
  struct TCase {
    const char* ClassName;
    const char* Key;
  };
  const std::vector<TCase> cases = {
      {"TVPQClearCadEpureAction", "acClearCadEpure"},
      {"TVPQInsertCadEpureAction", "acInsertCadEpure"},
      {"TVPQImportCadEpureAAction", "acImportCadEpureA"},
      {"TVPQImportCadEpureBAction", "acImportCadEpureB"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ClassName);
    EXPECT_EQ(MXTModelInputActions::FindVPQModelInputActionFlag(c.Key), 0);
    const auto make = MXTModelInputActions::FindVPQModelInputActionClass(c.ClassName);
    ASSERT_TRUE(make);
    const std::unique_ptr<TMXTModelInputAction> action = make();
    EXPECT_NE(dynamic_cast<TMXTCustomCADCommand*>(action.get()), nullptr);
  }
  const auto made = [](const char* className) {
    return MXTModelInputActions::FindVPQModelInputActionClass(className)();
  };
  EXPECT_NE(dynamic_cast<TVPQImportCadEpureAction*>(made("TVPQImportCadEpureAAction").get()),
            nullptr);
  EXPECT_NE(dynamic_cast<TVPQImportCadEpureAction*>(made("TVPQImportCadEpureBAction").get()),
            nullptr);
  EXPECT_NE(dynamic_cast<TMXTClearCadEpureAction*>(made("TVPQClearCadEpureAction").get()), nullptr);
  // The parent of the two import items has no comparison action: the plain one does nothing.
  EXPECT_EQ(MXTModelInputActions::FindVPQModelInputActionFlag("acImportCadEpure"), -1);
}

using VpqCadImport = TCADImportTest;

TEST_F(VpqCadImport, TheSideImportKeepsItsOwnFileAndTheLayerDisplayAsItIs) {
  TVPQImportCadEpureAction::LastDrawingFile().clear();
  MXTCADImportActions::LastDrawingFile() = "/elsewhere/model.dxf";
  const std::string file = Write("plan.dxf", DxfOfLines("WALL", {{5000, 3000, 6000, 3500}}));
  Files = {file};
  Make<TVPQImportCadEpureBAction>("acImportCadEpureB").Execute();
  EXPECT_EQ(LayerCount("WALL"), 1);
  EXPECT_EQ(Display->Shows, 0);
  EXPECT_EQ(State().GetCurElementType(), kCADDrawingElementType);
  EXPECT_EQ(Offered.front(), "") << "the side import offers its own last file";
  EXPECT_EQ(TVPQImportCadEpureAction::LastDrawingFile(), file);
  EXPECT_EQ(MXTCADImportActions::LastDrawingFile(), "/elsewhere/model.dxf");
  EXPECT_TRUE(State().GetOption(3));
  EXPECT_EQ(ImportView.Zooms, 2);

  // The insert beside it leaves the side's element type as it is.
  State().SetCurElementType(1);
  Files = {Write("part.dxf", DxfOfLines("PART", {{0, 0, 100, 0}}))};
  Make<TVPQInsertCadEpureAction>("acInsertCadEpure").Execute();
  EXPECT_EQ(LayerCount("PART"), 1);
  EXPECT_EQ(State().GetCurElementType(), 1);
}

}  // namespace
}  // namespace mxt::test
