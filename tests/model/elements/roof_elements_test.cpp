// Roofs: the 2 mm layer with its rolled edges, curved shells lifted over a supporting slab,
// the cone top following a round outline, and "TopElev" kept in step with a curved top only
// while the model takes changes.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "geom/solid_polyhedron.h"
#include "model/core/check_error_list.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/element_test_helpers.h"
#include "model/elements/roof_elements.h"
#include "model/elements/slab_elements.h"
#include "model/elements_in_model_fixture.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/roof_face_shape.h"

namespace mxt::test {
namespace {

std::unique_ptr<TMXTRoofFaceShape> RoofShape(double x1, double y1, double x2, double y2) {
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  outline->Add(geom::THVNPolygon2d::FromBox({x1, y1, x2, y2}));
  auto shape = std::make_unique<TMXTRoofFaceShape>();
  shape->SetOutline(std::move(outline));
  return shape;
}

std::unique_ptr<TMXTRoofEDO> Roof(std::unique_ptr<TMXTFaceShape> shape, const char* top = "3") {
  auto values = std::make_shared<TRowPropValues>();
  values->Texts = {{"TopElev", top}};
  auto roof = std::make_unique<TMXTRoofEDO>();
  roof->SetElementTypeID(TMXTRoofEDO::kTypeID);
  roof->Create(nullptr, std::move(shape), values);
  return roof;
}

int RoofLongEdge(const TMXTElementDrawObj& edo) {
  auto outline = edo.GetOutline2d();
  for (int i = 0; i < outline->GetEdgeCount(); ++i)
    if (std::fabs(outline->GetEdge(i)->Length() - 6000) < 1e-6) return i;
  return -1;
}

TEST(Roof, FlatLayerWithItsRolledEdges) {
  struct TCase {
    const char* Name;
    double Factor;  // on one long edge
    double Volume;  // m³
    double Top;     // of the body
  };
  for (const auto& c : std::vector<TCase>{{"no rolled edge", 0, 0.048, 3000},
                                          {"250 on a long edge", 250, 0.048 + 0.006, 3250},
                                          {"negative height", -250, 0.048, 3000},
                                          {"below the tolerance", 0.0005, 0.048, 3000}}) {
    SCOPED_TRACE(c.Name);
    auto roof = Roof(RoofShape(0, 0, 6000, 4000));
    EXPECT_DOUBLE_EQ(roof->GetPropValues()->GetFloat("TopElev"), 3000);
    EXPECT_DOUBLE_EQ(roof->GetPropValues()->GetFloat("BottomElev"), 2998);
    EXPECT_DOUBLE_EQ(roof->GetPropValues()->GetFloat("Thickness"), 2);
    roof->RebuildFaceShape();
    auto* face = roof->GetFaceShape();
    ASSERT_EQ(face->GetEdgeInfoCount(), 4);
    // A new roof's edges all carry a rolled edge of height 0.
    for (int i = 0; i < 4; ++i) {
      auto* rolled = dynamic_cast<IRolledEdgeFactorEdgeInfo*>(face->GetEdgeInfo(i));
      ASSERT_NE(rolled, nullptr);
      EXPECT_EQ(rolled->GetFactor(), 0);
    }
    dynamic_cast<IRolledEdgeFactorEdgeInfo*>(face->GetEdgeInfo(RoofLongEdge(*roof)))
        ->SetFactor(c.Factor);
    auto body = roof->Build3DBody(true, 0);
    ASSERT_NE(body, nullptr);
    EXPECT_NEAR(VolumeM3(body), c.Volume, 1e-9);
    EXPECT_NEAR(body->Box().MinZ, 2998, 1e-6);
    EXPECT_NEAR(body->Box().MaxZ, c.Top, 1e-6);
  }
  // A ridge line gets no rolled edge.
  auto roof = Roof(RoofShape(0, 0, 6000, 4000));
  roof->GetFaceShape()->SetEdgeInfo(RoofLongEdge(*roof), std::make_unique<TRidgeLineEdgeInfo>());
  EXPECT_NEAR(VolumeM3(roof->Build3DBody(true, 0)), 0.048, 1e-9);
}

TEST(Roof, AnOutlineBeyondTheIntegerRangeFailsItsCheck) {
  auto roof = Roof(RoofShape(0, 0, 3e9, 4000));
  TMXTCheckEDOErrList errors;
  EXPECT_FALSE(roof->CheckOwnParent(&errors));
  ASSERT_EQ(errors.Count(), 1);
  EXPECT_NE(errors.GetMessage(0).find("图形不合法"), std::string::npos);
  auto fine = Roof(RoofShape(0, 0, 6000, 4000));
  EXPECT_TRUE(fine->CheckOwnParent(&errors));
}

TEST(Roof, AConeTopTurnsPlaneWhenTheOutlineStopsBeingItsCircle) {
  TFaceElevInfoFactroy::RegisterFaceElevInfos();
  auto roof = Roof(RoofShape(0, 0, 6000, 4000));
  auto* face = roof->GetFaceShape();
  face->SetElevKind(fek::Cone);
  auto& cone = dynamic_cast<TMXTConeElevInfo&>(face->GetFaceElevInfo());
  cone.SetCenter({3000, 2000});
  cone.SetRadius(1000);
  cone.SetHeight(1000);
  int refits = 0;
  TMXTRoofEDO::SetHostRefitter([&refits](TMXTElementDrawObj&) { ++refits; });
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  outline->Add(geom::THVNPolygon2d::FromBox({0, 0, 5000, 4000}));
  face->SetOutline(std::move(outline));
  TMXTRoofEDO::SetHostRefitter(nullptr);
  EXPECT_EQ(face->GetElevKind(), fek::Plane);
  // A roof being drawn is fitted by its drawing, not by its change.
  EXPECT_EQ(refits, 0);
}

// Roofs and slabs with rows in a takeoff model, found through its box tree.
class RoofInModel : public TElementsInModel<TRowPropValues> {
 protected:
  RoofInModel() : TElementsInModel({19, 67}) { TFaceElevInfoFactroy::RegisterFaceElevInfos(); }

  // A 6000 x 4000 face under an arch spanning x, rising 1500 from base (mm).
  // With sphere set, a dome over the face's centre of the same span and rise.
  template <class T>
  T& Arched(int type, TElementProps props, double rise, double base, bool sphere = false,
            double span = 6000) {
    props.Integers["ElementTypeID"] = type;  // the roof's face record is written by type
    auto shape = type == 67 ? std::unique_ptr<TMXTFaceShape>(RoofShape(0, 0, 6000, 4000))
                            : std::make_unique<TMXTFaceShape>();
    if (type != 67) {
      auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
      outline->Add(geom::THVNPolygon2d::FromBox({0, 0, 6000, 4000}));
      shape->SetOutline(std::move(outline));
    }
    if (sphere) {
      shape->SetElevKind(fek::Sphere);
      auto& dome = dynamic_cast<TMXTSphereElevInfo&>(shape->GetFaceElevInfo());
      dome.SetCenter({3000, 2000});
      dome.SetByRadius(false);
      dome.SetSpanOrRadius(span);
      dome.SetRise(rise);
      dome.SetBaseElev(base);
    } else {
      shape->SetElevKind(fek::Arch);
      auto& arch = dynamic_cast<TMXTArchElevInfo&>(shape->GetFaceElevInfo());
      const geom::THVNLine2d axis({3000, 0}, {3000, 4000});
      arch.SetAxis(&axis);
      arch.SetByRadius(false);
      arch.SetSpanOrRadius(span);
      arch.SetRise(rise);
      arch.SetBaseElev(base);
    }
    T& edo = Make<T>(type, std::move(props), std::move(shape), nullptr, false, 1, LastValues);
    BoxTree.Insert(edo.GetBox(), edo.GetEDOID());
    return edo;
  }
  std::shared_ptr<TRowPropValues> LastValues;
};

TEST_F(RoofInModel, AnArchRoofIsLiftedByItsSlabLessItsOwnThickness) {
  double radius = 0, centre = 0;
  ASSERT_TRUE(TMXTSlabEDO::ArchRadiusAndCentre(false, 6000, 1500, 3000, radius, centre));
  EXPECT_DOUBLE_EQ(radius, 3750);
  EXPECT_DOUBLE_EQ(centre, 3000 + 1500 - 3750);
  auto& bare =
      Arched<TMXTRoofEDO>(67, TElementProps(TElementProps::TTexts{{"TopElev", "4.5"}}), 1500, 3000);
  EXPECT_EQ(bare.FindSupport(), nullptr);
  auto loose = bare.Build3DBody(true, 0);
  ASSERT_NE(loose, nullptr);
  EXPECT_NEAR(loose->Box().MaxZ, 4500, 1);
  Arched<TMXTSlabEDO>(
      19, TElementProps(TElementProps::TTexts{{"TopElev", "4.5"}}, {{"Thickness", 120}}), 1500,
      3000);
  ASSERT_NE(bare.FindSupport(), nullptr);
  auto lifted = bare.Build3DBody(true, 0);
  ASSERT_NE(lifted, nullptr);
  EXPECT_NEAR(lifted->Box().MaxZ - loose->Box().MaxZ, 118, 0.5);
}

TEST_F(RoofInModel, VaultsAndDomesFollowTheirSlabToo) {
  struct TCase {
    const char* Name;
    double Rise;
    bool Sphere;
    bool Plain;
  };
  // Curving up the shell is lifted by 118; a vault curving down takes a radius 118 shorter,
  // which lifts its lowest line by as much. A dome's calculation body is lifted as its
  // display body is.
  for (const auto& c : std::vector<TCase>{{"vault curving down", -1500, false, true},
                                          {"dome", 1500, true, false},
                                          {"bowl", -1500, true, true},
                                          {"flatter dome, calculation body", 1200, true, true}}) {
    SCOPED_TRACE(c.Name);
    // "TopElev" at the top of the curve, so that nothing is moved on loading.
    const std::string top = c.Rise > 0 ? base::FloatToStr((3000 + c.Rise) / 1000) : "3";
    auto& roof = Arched<TMXTRoofEDO>(67, TElementProps(TElementProps::TTexts{{"TopElev", top}}),
                                     c.Rise, 3000, c.Sphere);
    // The slabs of the cases before have other tops: none supports this roof.
    EXPECT_EQ(roof.FindSupport(), nullptr);
    auto loose = roof.Build3DBody(c.Plain, 0);
    ASSERT_NE(loose, nullptr);
    ASSERT_FALSE(loose->IsEmpty());
    Arched<TMXTSlabEDO>(
        19, TElementProps(TElementProps::TTexts{{"TopElev", top}}, {{"Thickness", 120}}), c.Rise,
        3000, c.Sphere);
    // A top that curves down carries the layer's thickness across its slope, so loading
    // moved each model by its own thickness: the slab takes the roof's model.
    auto& slab = dynamic_cast<TMXTSlabEDO&>(*Items.back());
    slab.GetFaceShape()->GetFaceElevInfo().Assign(roof.GetFaceShape()->GetFaceElevInfo());
    ASSERT_NE(roof.FindSupport(), nullptr);
    auto lifted = roof.Build3DBody(c.Plain, 0);
    ASSERT_NE(lifted, nullptr);
    if (c.Rise > 0)
      EXPECT_NEAR(lifted->Box().MaxZ - loose->Box().MaxZ, 118, 0.5);
    else
      EXPECT_NEAR(lifted->Box().MinZ - loose->Box().MinZ, 118, 0.5);
  }
}

// A hemispherical dome (span 2000, rise 1000: R = 1000 about the base elevation) wholly inside
// the 6000 x 4000 outline: its 2 mm shell is the half shell between two radii, of volume
// 2/3 pi (r2^3 - r1^3). Over a dome slab 120 thick the radii are 1116 and 1118 (lifted by
// 120 - 2); alone, 998 and 1000. Both bodies, for calculation and for display.
TEST_F(RoofInModel, ADomeOverADomeSlabHasTheLiftedHalfShellsVolume) {
  const auto halfShell = [](double r1, double r2) {
    return 2.0 / 3.0 * std::numbers::pi * (r2 * r2 * r2 - r1 * r1 * r1);
  };
  auto& roof = Arched<TMXTRoofEDO>(67, TElementProps(TElementProps::TTexts{{"TopElev", "4"}}), 1000,
                                   3000, true, 2000);
  for (bool plain : {true, false}) {
    auto alone = roof.Build3DBody(plain, 0);
    ASSERT_NE(alone, nullptr);
    EXPECT_NEAR(alone->GetVolume() / halfShell(998, 1000), 1, 0.02) << plain;
  }
  Arched<TMXTSlabEDO>(19,
                      TElementProps(TElementProps::TTexts{{"TopElev", "4"}}, {{"Thickness", 120}}),
                      1000, 3000, true, 2000);
  auto& slab = dynamic_cast<TMXTSlabEDO&>(*Items.back());
  slab.GetFaceShape()->GetFaceElevInfo().Assign(roof.GetFaceShape()->GetFaceElevInfo());
  ASSERT_NE(roof.FindSupport(), nullptr);
  for (bool plain : {true, false}) {
    auto lifted = roof.Build3DBody(plain, 0);
    ASSERT_NE(lifted, nullptr);
    EXPECT_NEAR(lifted->GetVolume() / halfShell(1116, 1118), 1, 0.02) << plain;
    EXPECT_NEAR(lifted->Box().MaxZ, 3000 + 1118, 1) << plain;
  }
}

// A stored cone roof whose outline stops being its circle is refitted to its hosts once, also
// when the refit changes the outline again.
TEST_F(RoofInModel, AStoredConeRoofIsRefittedOnceAfterItsOutlineChanges) {
  auto shape = RoofShape(0, 0, 6000, 4000);
  shape->SetElevKind(fek::Cone);
  auto& cone = dynamic_cast<TMXTConeElevInfo&>(shape->GetFaceElevInfo());
  cone.SetCenter({3000, 2000});
  cone.SetRadius(1000);
  cone.SetHeight(1000);
  TElementProps props;
  props.Integers["ElementTypeID"] = 67;
  auto& roof =
      Make<TMXTRoofEDO>(67, std::move(props), std::move(shape), nullptr, false, 1, LastValues);
  auto* face = roof.GetFaceShape();
  auto box = [](double x2) {
    auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
    outline->Add(geom::THVNPolygon2d::FromBox({0, 0, x2, 4000}));
    return outline;
  };
  int refits = 0;
  TMXTRoofEDO::SetHostRefitter([&](TMXTElementDrawObj& edo) {
    ++refits;
    dynamic_cast<TMXTRoofEDO&>(edo).GetFaceShape()->SetOutline(box(4000));
  });
  face->SetOutline(box(5000));
  TMXTRoofEDO::SetHostRefitter(nullptr);
  EXPECT_EQ(refits, 1);
  EXPECT_EQ(face->GetElevKind(), fek::Plane);
}

TEST_F(RoofInModel, TopElevMovesACurvedTopOnlyWhileTheModelTakesChanges) {
  // The arch tops out at 4500, as "TopElev" says.
  auto& roof =
      Arched<TMXTRoofEDO>(67, TElementProps(TElementProps::TTexts{{"TopElev", "4.5"}}), 1500, 3000);
  auto& arch = dynamic_cast<TMXTArchElevInfo&>(roof.GetFaceShape()->GetFaceElevInfo());
  EXPECT_NEAR(arch.GetBaseElev(), 3000, 1e-6);
  EXPECT_TRUE(roof.GetEDORecord()->IsNull("GeoData"));
  // Raised to 4.8 m in a model open for reading only: nothing moves, nothing is written.
  LastValues->Texts["TopElev"] = "4.8";
  Model->SetReadOnly(true);
  MXTElementDrawObj::ReloadProps(roof);
  EXPECT_NEAR(arch.GetBaseElev(), 3000, 1e-6);
  EXPECT_TRUE(roof.GetEDORecord()->IsNull("GeoData"));
  Model->SetReadOnly(false);
  MXTElementDrawObj::ReloadProps(roof);
  EXPECT_NEAR(arch.GetBaseElev(), 3300, 1e-6);
  EXPECT_NEAR(roof.GetFaceShape()->GetTopElev(), 4800, 1e-6);
  EXPECT_FALSE(roof.GetEDORecord()->IsNull("GeoData"));
}

// A compared side's elements are built while its model loads, and the model is read-only
// afterwards: in either state a curved top whose "TopElev" disagrees keeps its stored shape.
TEST_F(RoofInModel, CurvedTopsKeepTheirStoredShapeWhileLoadingOrReadOnly) {
  struct TCase {
    const char* Name;
    int Type;
    bool Loading;
  };
  // Roofs first: a slab under them would be their support.
  for (const auto& c : std::vector<TCase>{{"roof, loading", 67, true},
                                          {"roof, read-only", 67, false},
                                          {"slab, loading", 19, true},
                                          {"slab, read-only", 19, false}}) {
    SCOPED_TRACE(c.Name);
    const TElementProps props(TElementProps::TTexts{{"TopElev", "4.5"}}, {{"Thickness", 120}});
    TMXTElementDrawObj& edo =
        c.Type == 67 ? static_cast<TMXTElementDrawObj&>(Arched<TMXTRoofEDO>(67, props, 1500, 3000))
                     : Arched<TMXTSlabEDO>(19, props, 1500, 3000);
    auto* face = dynamic_cast<TMXTFaceShape*>(edo.GetShape());
    ASSERT_NE(face, nullptr);
    auto& arch = dynamic_cast<TMXTArchElevInfo&>(face->GetFaceElevInfo());
    ASSERT_TRUE(edo.GetEDORecord()->IsNull("GeoData"));
    LastValues->Texts["TopElev"] = "4.8";
    if (c.Loading) {
      Model->SetState(zeb::TZEBState::Load);
    } else {
      Model->SetReadOnly(true);
    }
    MXTElementDrawObj::ReloadProps(edo);
    EXPECT_NEAR(arch.GetBaseElev(), 3000, 1e-6);
    EXPECT_TRUE(edo.GetEDORecord()->IsNull("GeoData"));
    Model->SetReadOnly(false);
    Model->SetState(zeb::TZEBState::Ready);
    MXTElementDrawObj::ReloadProps(edo);
    EXPECT_NEAR(arch.GetBaseElev(), 3300, 1e-6);
    EXPECT_FALSE(edo.GetEDORecord()->IsNull("GeoData"));
  }
}

}  // namespace
}  // namespace mxt::test
