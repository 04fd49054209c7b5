/*
 * Checks the elevations a swing window derives from its floor, sill and insertion point, and which
 * class stays registered for element type 10. The fixture builds windows through one helper, so a
 * case varies just floor, sill and z, while a window without a floor row is put together by hand.
 */
#include "model/param/param_swing_win.h"

#include <gtest/gtest.h>

#include "model/core/edo_class_registry.h"
#include "model/elements_in_model_fixture.h"
#include "model/geometry/point_shape.h"

namespace mxt::test {
namespace {

class SwingWindow : public TElementsInModel<TRowPropValues> {
 protected:
  SwingWindow() : TElementsInModel({10}) {}

  TMXTParamSwingWinEDO& Window(int floor, double sill, double z = 0) {
    auto shape = std::make_unique<TMXTPointShape>();
    shape->SetInsertPoint3d({1000, 2000, z});
    std::shared_ptr<TRowPropValues> values;
    return Make<TMXTParamSwingWinEDO>(10, {{}, {}, {{"AboveFloorHeight", sill}}}, std::move(shape),
                                      nullptr, false, floor, values);
  }
};

TEST_F(SwingWindow, PartsStandOnTheFloorRaisedByTheSill) {
  struct TCase {
    int Floor;
    double Sill, Z, Base;
  };
  // Floor 2 lies at 3.6 m, floor 1 at 0.
  for (const auto& c : std::vector<TCase>{{2, 600, 0, 4200}, {1, 900, 1500, 900}}) {
    // Floor 2 gives 3600 + 600 = 4200. Floor 1 gives 0 + 900 = 900, so the stored z of 1500 plays
    // no part once there is a floor row.
    auto& window = Window(c.Floor, c.Sill, c.Z);
    EXPECT_DOUBLE_EQ(window.GetAboveFloorHeight(), c.Sill) << c.Floor;
    EXPECT_DOUBLE_EQ(window.GetBaseElev(), c.Base) << c.Floor;
  }
  // Without a floor row: the stored z of the insertion point + the sill.
  auto values = std::make_shared<TRowPropValues>();
  values->Floats = {{"AboveFloorHeight", 600}};
  auto shape = std::make_unique<TMXTPointShape>();
  shape->SetInsertPoint3d({0, 0, 1500});
  TMXTParamSwingWinEDO loose;
  loose.Create(nullptr, std::move(shape), values);
  EXPECT_DOUBLE_EQ(loose.GetBaseElev(), 2100);
}

TEST_F(SwingWindow, RegisteredForTypeTenBeforeTheFrame) {
  MXTParamElementDrawObj::RegisterParamElementClasses();
  // This offers a second class for type 10. The call hands back the class that holds the type, so
  // its name shows that the earlier registration wins.
  const TMXTEDOClass* kept = MXTElementDrawObj::RegisterParamEDOClass(
      MXTElementDrawObj::EDOClassOf<TMXTParamElementDrawObj>("other"), 10);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->Name, "TMXTParamSwingWinEDO");
}

}  // namespace
}  // namespace mxt::test
