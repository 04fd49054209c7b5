// The comparison's CAD actions: their registration by name and what the comparison's import
// and insert do differently from the modelling program's.

#include "cad/vpq_cad_actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_import_fixture.h"
#include "edit/model_input_action.h"

namespace mxt::test {
namespace {

// Whether the registered class makes an action of the type.
template <class TBase>
bool VpqMakes(const std::string& className) {
  // An unregistered name gives an empty maker, so the action stays null and the cast below answers
  // false. The cast also accepts classes derived from TBase, so true means "is a", not the exact
  // class.
  const auto make = MXTModelInputActions::FindVPQModelInputActionClass(className);
  const std::unique_ptr<TMXTModelInputAction> action = make ? make() : nullptr;
  return dynamic_cast<TBase*>(action.get()) != nullptr;
}

TEST(VpqCadActions, TheElevenComparisonActionsAreRegisteredInOrderWithFlagZero) {
  VPQCADActions::RegisterVPQCADActions();
  struct TCase {
    std::string ClassName;
    std::string Key;
    bool (*Makes)(const std::string&);
  };
  // The rows stand in the order the registration must keep, so a new action belongs at its menu
  // position. Both side imports are checked against the type they share, so the table does not
  // tell A from B.
  const std::vector<TCase> cases = {
      {"TVPQShowNonSelCadLayerAction", "acShowNonSelCadLayer",
       VpqMakes<TMXTShowNonSelCadLayerAction>},
      {"TVPQShowSelCadLayerAction", "acShowSelCadLayer", VpqMakes<TMXTShowSelCadLayerAction>},
      {"TVPQSetCadLayerStateAction", "acSetCadLayerState", VpqMakes<TMXTSetCadLayerStateAction>},
      {"TVPQShowCadLayerStateMenuAction", "acShowCadLayerStateMenu",
       VpqMakes<TMXTShowCadLayerStateMenuAction>},
      {"TVPQExportSelectCadEdoAction", "acExportSelectCadEdo",
       VpqMakes<TMXTExportSelectCadEdoAction>},
      {"TVPQRepositionCadEpureAction", "acRepositionCadEpure",
       VpqMakes<TMXTRepositionCadEpureAction>},
      {"TVPQClearCadEpureAction", "acClearCadEpure", VpqMakes<TMXTClearCadEpureAction>},
      {"TVPQInsertCadEpureAction", "acInsertCadEpure", VpqMakes<TVPQInsertCadEpureAction>},
      {"TVPQImportCadEpureAAction", "acImportCadEpureA", VpqMakes<TVPQImportCadEpureAction>},
      {"TVPQImportCadEpureBAction", "acImportCadEpureB", VpqMakes<TVPQImportCadEpureAction>},
      {"TVPQSetPlottingScaleAction", "acSetPlottingScale", VpqMakes<TMXTSetPlottingScaleAction>},
  };
  const std::vector<std::string> order = MXTModelInputActions::RegisteredVPQModelInputActions();
  // Starts at -1 so that an action at position 0 still passes the strict comparison. Other
  // registrations may lie between two rows, but a swapped pair fails.
  std::ptrdiff_t last = -1;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ClassName);
    // A key without a registration answers -1, as the check after the loop shows, so 0 also proves
    // that the key is known.
    EXPECT_EQ(MXTModelInputActions::FindVPQModelInputActionFlag(c.Key), 0);
    EXPECT_TRUE(c.Makes(c.ClassName));
    const auto at = std::find(order.begin(), order.end(), c.ClassName);
    // Stops the test here, because the distance to end() would otherwise be taken as a real
    // position and stored in last.
    ASSERT_NE(at, order.end());
    EXPECT_GT(at - order.begin(), last) << "registered in the menu's order";
    last = at - order.begin();
  }
  // The parent of the two import items has no comparison action: the plain one does nothing.
  EXPECT_EQ(MXTModelInputActions::FindVPQModelInputActionFlag("acImportCadEpure"), -1);
  EXPECT_FALSE(VpqMakes<TMXTCustomCADCommand>("TVPQImportCadEpureAction"));
}

using VpqCadImport = TCADImportTest;

TEST_F(VpqCadImport, TheSideImportKeepsItsOwnFileAndTheLayerDisplayAsItIs) {
  // Both file memories outlive a single action, so they are set to different values first. An
  // import that read or wrote the wrong one would then show in the checks below.
  TVPQImportCadEpureAction::LastDrawingFile().clear();
  MXTCADImportActions::LastDrawingFile() = "/elsewhere/model.dxf";
  const std::string file = Write("plan.dxf", DxfOfLines("WALL", {{5000, 3000, 6000, 3500}}));
  Files = {file};
  Make<TVPQImportCadEpureBAction>("acImportCadEpureB").Execute();
  EXPECT_EQ(LayerCount("WALL"), 1);
  EXPECT_EQ(Display->Shows, 0);
  EXPECT_EQ(State().GetCurElementType(), kCADDrawingElementType);
  EXPECT_EQ(Offered.front(), "") << "the side import offers its own last file";
  // The B action stores its file through the accessor of TVPQImportCadEpureAction, while the
  // model's path set above must survive.
  EXPECT_EQ(TVPQImportCadEpureAction::LastDrawingFile(), file);
  EXPECT_EQ(MXTCADImportActions::LastDrawingFile(), "/elsewhere/model.dxf");
  EXPECT_TRUE(State().GetOption(3));
  EXPECT_EQ(ImportView.Zooms, 2);

  // The insert beside it leaves the side's element type as it is.
  State().SetCurElementType(1);
  Files = {Write("part.dxf", DxfOfLines("PART", {{0, 0, 100, 0}}))};
  Make<TVPQInsertCadEpureAction>("acInsertCadEpure").Execute();
  // Proves that the insert really ran, so the unchanged type below is not that of a command that
  // did nothing.
  EXPECT_EQ(LayerCount("PART"), 1);
  // The import left the type at kCADDrawingElementType. Without the change to 1 beforehand, an
  // insert that switched to that type would go unnoticed.
  EXPECT_EQ(State().GetCurElementType(), 1);
}

}  // namespace
}  // namespace mxt::test
