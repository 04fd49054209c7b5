// Two models open side by side, as a comparison holds them: every service answers from its
// own model, although both models use the same ids.

#include <gtest/gtest.h>

#include "axis_fixture.h"
#include "model/core/axis_grid_service.h"
#include "model/core/box_tree_service.h"
#include "model/core/elevation_service.h"
#include "model/core/region_service.h"

namespace mxt::test {
namespace {

// One half of the comparison: a model with its own tables, elements, box tree and services. The
// constructor gives both sides the same element ids (10, 11, 12) and floor rows, so a lookup that
// strayed into the other model would still find something and show up as a wrong value.
struct TSide {
  // x0 places the side's elements; slabTop and the region tell the two sides apart.
  TSide(double x0, double slabTop, bool withRegion)
      : Model(ServiceModel({{3, 0, 3, 3}, {2, 0, 0, 3}, {22, 900, 0, 3}})) {
    State->Floor = Model->FindTable("Business", "Floor")->ByID(2);
    Wall = &Add(Elements.Add(
        {10, ett::Wall, 2,
         std::make_unique<TTestLineShape>(geom::THVNVector2d(x0, 0),
                                          geom::THVNVector2d(x0 + 6000, 0), 200, 0, 3000)}));
    Beam = &Add(Elements.Add(
        {11, ett::Beam, 2,
         std::make_unique<TTestLineShape>(geom::THVNVector2d(x0, 0),
                                          geom::THVNVector2d(x0 + 6000, 0), 200, 2400, 2900)}));
    Slab = &Add(Elements.Add({12, ett::Slab, 2,
                              std::make_unique<TTestFaceShape>(
                                  Rect(x0 - 1000, -1000, x0 + 7000, 1000), slabTop - 100, slabTop),
                              "梁顶标高"}));
    if (withRegion)
      Region = &Add(Elements.Add(
          {900, ett::Region, 2,
           std::make_unique<TTestFaceShape>(Rect(x0 - 2000, -2000, x0 + 8000, 2000), 0, 3000)}));
    AddOrthogonalAxes(Grid);
    if (withRegion) {  // the side with a region also has an axis grid
      Axes.AddGridEDO(&Grid);
      Axes.Recalc();
    }
  }
  // Registers the element's box in the tree under its id and hands the same object back, so the
  // constructor can keep its address in Wall, Beam, Slab or Region. Those addresses are used after
  // further elements are added.
  TServiceEDO& Add(TServiceEDO& edo) {
    BoxTree->Insert(edo.GetBox(), edo.GetEDOID());
    return edo;
  }
  // The parser belongs to this side's elevation service and keeps its current element and point
  // between calls, so both are set before each evaluation. The point is the centre of the
  // outline's box.
  double Value(TMXTElementDrawObj& edo, const std::string& text) {
    auto& parser = Elevations.GetPropExprParserManager();
    parser.SetCurrentEDO(&edo);
    parser.SetPoint(edo.GetShape()->GetOutline()->Box().Center());
    double value = 0;
    parser.Evaluate(text, value);
    return value;
  }

  // Members are initialised in the order declared here: Model must come before Elements and
  // BoxTree, and BoxTree and State before Elevations, because each is built from those above it.
  // State is shared by pointer, so the floor set in the constructor body reaches the service that
  // was built earlier.
  std::shared_ptr<zeb::IZEBModel> Model;
  TElements Elements{Model};
  std::shared_ptr<TMXTEDOBoxTreeService> BoxTree = std::make_shared<TMXTEDOBoxTreeService>(Model);
  std::shared_ptr<TModelState> State = std::make_shared<TModelState>();
  TMXTEDOElevService Elevations{BoxTree, Model, State};
  TMXTAxisGridService Axes{nullptr};
  TFakeGrid Grid{7};
  TServiceEDO *Wall = nullptr, *Beam = nullptr, *Slab = nullptr, *Region = nullptr;
};

TEST(ModelServicesTest, TwoModelsNeverSeeEachOther) {
  TSide a(0, 3000, true);
  TSide b(10000, 3500, false);
  if (a.Model->FindTable("Business", "RefElevTypeDict")->Count() == 0)
    GTEST_SKIP() << "no shipped takeoff template beside the tests";

  // The box spans x from -500 to 500. All four elements of a reach into it, while the leftmost one
  // of b, its slab, starts at 10000 - 1000 = 9000.
  const TMXTBox3d there{-500, -500, 0, 500, 500, 3000};
  EXPECT_EQ(a.BoxTree->Query(there, false)->Count(), 4);
  EXPECT_EQ(b.BoxTree->Query(there, false)->Count(), 0);

  // The sides are asked in turn twice, so a value kept from one model would surface in the other's
  // second answer. The expected numbers are the slabTop of each side.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(a.Value(*a.Wall, "板顶标高"), 3000);
    EXPECT_EQ(b.Value(*b.Wall, "板顶标高"), 3500);
  }
  a.Elevations.GetPropExprParserManager().SetNames({"层底标高"});
  EXPECT_TRUE(b.Elevations.GetPropExprParserManager().GetNames().empty());

  // The slab's elevation text names a beam top, so adding the beam recomputes it once. The slab of
  // b has the same id and text and must stay untouched.
  a.Elevations.EDOChanged({a.Beam, TMXTEDOChangeKind::Added, nullptr});
  EXPECT_EQ(a.Slab->Recomputed, 1);
  EXPECT_EQ(b.Slab->Recomputed, 0);

  // A region of model A never takes an element of model B.
  a.Elevations.EDOChanged({a.Region, TMXTEDOChangeKind::Added, nullptr});
  // Floor row 22 carries 900, the id of the region, so a wall inside that region moves from floor
  // 2 to floor 22.
  EXPECT_EQ(a.Wall->GetFloorID(), 22);
  EXPECT_FALSE(b.Elevations.GetRegionFunc().AssignRegion(true, 2, *b.Wall));
  EXPECT_EQ(b.Wall->GetFloorID(), 2);

  // Both grids hold axes, but only a registered its grid and recalculated, so b has no label to
  // give.
  EXPECT_EQ(a.Axes.GetElementAxisLabel(*a.Wall), "<A,1><A,2>");
  EXPECT_EQ(b.Axes.GetElementAxisLabel(*b.Wall), "");
}

}  // namespace
}  // namespace mxt::test
