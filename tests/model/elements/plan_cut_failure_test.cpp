// A slab or raft whose plan cannot be cut right by a hole builds no body and is listed with
// the model's check errors: its quantity goes missing with a reason, never down to nothing or
// to a part of itself. An outline whose offset cannot be formed stands in unmoved, and the
// element is listed with the reason.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "geom/polygon.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/check_error_list.h"
#include "model/core/edo_container.h"
#include "model/core/takeoff_fixture.h"
#include "model/core/zeb_data_source.h"
#include "model/elements/bedding_elements.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/earthwork_elements.h"
#include "model/elements/element_test_helpers.h"
#include "model/elements/floor_finish_elements.h"
#include "model/elements/raft_elements.h"
#include "model/elements/slab_elements.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/fixed3d_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

// Values that tie the element to its rows in a model, so that the model's container is found.
class TPlanCutValues : public TTextValues {
 public:
  std::shared_ptr<zeb::IZEBRecord> GetEDORecord() const override { return EDO; }
  std::shared_ptr<zeb::IZEBRecord> EDO;
};

class PlanCutFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    Source.Model = Model;
    Container = std::make_unique<TMXTEDOContainer>(Source, true, nullptr, "", nullptr);
  }
  void TearDown() override { Container.reset(); }

  // A 6000 x 6000 face element of class T with its rows in the model, 120 thick.
  template <class T>
  std::unique_ptr<T> Host(int id, int type) {
    // The rows only tie the element to the model: they carry a type the model lists.
    const TElementRows rows = AddElement(*Model, id, 19, 1, "B" + std::to_string(id));
    auto values = std::make_shared<TPlanCutValues>();
    values->EDO = rows.EDO;
    values->ElementRecord = rows.Element;
    values->Texts = {{"TopElev", "3"}, {"BottomElev", "2.88"}};
    values->Integers = {{"Thickness", 120}};
    values->Floats = {{"TopElev", 3000}};
    auto shape = std::make_unique<TMXTFaceShape>();
    shape->SetOutline(BoxOutline(0, 0, 6000, 6000));
    auto edo = std::make_unique<T>();
    edo->SetElementTypeID(type);
    edo->Create(nullptr, std::move(shape), values);
    return edo;
  }

  std::shared_ptr<zeb::IZEBModel> Model = TakeoffModel();
  TMXTZEBDataSource Source;
  std::unique_ptr<TMXTEDOContainer> Container;
};

TEST_F(PlanCutFailure, AHoleThePlanCannotBeCutByLeavesNoBodyAndIsListed) {
  struct TCase {
    const char* Name;
    std::array<double, 4> Hole;
    bool Refused;
  };
  // A hole reaching out to 1e300 is beyond what the plane Booleans can scale to: the cut
  // fails (it used to answer an empty plan, a body of no volume, counted as the element).
  const TCase cases[] = {{"across the edge", {5000, 1000, 7000, 2000}, false},
                         {"out to 1e300", {5000, 1000, 1e300, 2000}, true}};
  int id = 1;
  for (const bool raft : {false, true})
    for (const TCase& c : cases) {
      const std::string name = std::string(raft ? "raft, " : "slab, ") + c.Name;
      const int before = Container->GetCheckErrors().Count();
      std::unique_ptr<TMXTCustomModelEdo> host;
      if (raft)
        host = Host<TMXTRaftFDEDO>(id++, kRaftFDType);
      else
        host = Host<TMXTSlabEDO>(id++, 19);
      auto holeShape = std::make_unique<TMXTFaceShape>();
      holeShape->SetOutline(BoxOutline(c.Hole[0], c.Hole[1], c.Hole[2], c.Hole[3]));
      TMXTCustomModelEdo hole;
      hole.SetElementTypeID(24);
      hole.Create(host.get(), std::move(holeShape), std::make_shared<TTextValues>());
      auto body = host->Build3DBody(false, 0);
      ASSERT_NE(body, nullptr) << name;
      std::unique_ptr<geom::THVNPolyhedron3d> cut;
      if (raft)
        cut = static_cast<TMXTRaftFDEDO&>(*host).ApplyDeductions(false, std::move(body), {&hole});
      else
        cut = static_cast<TMXTSlabEDO&>(*host).ApplyDeductions(false, std::move(body), {&hole}, 0);
      auto& errors = Container->GetCheckErrors();
      if (!c.Refused) {
        // 1000 x 1000 of the plan lies under the hole.
        EXPECT_NEAR(VolumeOf(cut) / kM3, 6 * 6 * 0.12 - 0.12, 1e-6) << name;
        EXPECT_EQ(errors.Count(), before) << name;
        continue;
      }
      EXPECT_EQ(cut, nullptr) << name;
      ASSERT_EQ(errors.Count(), before + 1) << name;
      EXPECT_EQ(errors.GetMessage(before), kMsgPlanCutFailed) << name;
      TEDOInfo info;
      ASSERT_TRUE(errors.GetInfo(before, info)) << name;
      EXPECT_EQ(info.EDOID, host->GetEDOID()) << name;
    }
}

// A column finish's footprint pushed out by its thickness, a pit's top grown by its working
// face and a foundation's flat bedding grown by its width (rebuilt when its thickness is
// edited): where the offset cannot be formed (pushed in past the middle), the outline stands
// unmoved and the element is listed once, however often it is asked for.
TEST_F(PlanCutFailure, AnOutlineLeftUnmovedByItsOffsetIsListed) {
  static geom::THVNMultiPolygon2d section;
  if (section.GetCount() == 0)
    section.Add(geom::THVNPolygon2d::FromBox({-1000, -1000, 1000, 1000}));
  MXTShape::RegisterFixed3DShapeFactories();
  MXTBeddingElements::RegisterBeddingClasses();
  enum class TKind { Finish, Pit, Bedding };
  struct TCase {
    const char* Name;
    TKind Kind;
    std::int32_t Value;  // the finish's thickness, the pit's working face, the bedding's width
    double Width;        // of the outline given, by hand
    bool Listed;
  };
  const TCase cases[] = {
      {"finish 20 thick", TKind::Finish, 20, 6040, false},
      {"finish -4000 thick", TKind::Finish, -4000, 6000, true},
      {"pit working face 300", TKind::Pit, 300, 2600, false},
      {"pit working face -3000", TKind::Pit, -3000, 2000, true},
      {"bedding 100 wide", TKind::Bedding, 100, 2200, false},
      {"bedding -1500 wide", TKind::Bedding, -1500, 2000, true},
  };
  int id = 1;
  for (const TCase& c : cases) {
    const int before = Container->GetCheckErrors().Count();
    std::unique_ptr<TMXTCustomModelEdo> host, edo;
    const TElementRows rows = AddElement(*Model, 100 + id, 19, 1, "E" + std::to_string(id));
    auto values = std::make_shared<TPlanCutValues>();
    values->EDO = rows.EDO;
    values->ElementRecord = rows.Element;
    double width = 0;
    for (int ask = 0; ask < 2; ++ask) {
      if (c.Kind == TKind::Bedding) {
        // A 2000 x 2000 foundation without height: the flat bedding under it.
        if (!edo) {
          TMXTBeddingFixed3DInfo info;
          info.Polygon = std::make_unique<geom::THVNPolygon2d>(
              geom::THVNPolygon2d::FromBox({0, 0, 2000, 2000}));
          info.Width = c.Value;
          info.EdgeAngles.assign(4, std::numbers::pi / 2);
          info.TopInsets.assign(4, 0);
          values->Texts = {{"TopElev", "-1.5"}};
          values->Integers = {{"Shape", 3}, {"Thickness", 100}};
          auto shape = std::make_unique<TMXTBeddingFixed3DShape>(
              nullptr, std::make_unique<TMXTBeddingFixed3DInfo>(std::move(info)));
          shape->SetPropValues(values);
          auto bedding = std::make_unique<TMXTBeddingEDO>();
          bedding->SetElementTypeID(kBeddingType);
          bedding->Create(nullptr, std::move(shape), values);
          edo = std::move(bedding);
          // The thickness edited: the shape is rebuilt from its info.
          values->Integers["Thickness"] = 120;
          edo->CacheProps(values.get());
        }
        ASSERT_NE(edo->Build3DBody(false, 0), nullptr) << c.Name;
        const auto* fixed = dynamic_cast<const TMXTFixed3DShape*>(edo->GetShape());
        ASSERT_TRUE(fixed && fixed->GetSection() && fixed->GetSection()->GetCount() > 0) << c.Name;
        width = fixed->GetSection()->Box().Width();
      } else if (c.Kind == TKind::Pit) {
        values->Texts = {{"BottomElev", "-2"}};
        values->Integers = {{"Depth", 2000}, {"WorkingFaceWidth", c.Value}};
        auto point = std::make_unique<TMXTPointShape>(&section, geom::THVNVector2d(0, 0));
        auto pit = std::make_unique<TMXTPitEarthEDO>();
        pit->SetElementTypeID(42);
        pit->Create(nullptr, std::move(point), values);
        auto top = pit->GetTopPolygon();
        ASSERT_TRUE(top && top->GetCount() > 0) << c.Name;
        width = top->Box().Width();
        edo = std::move(pit);
      } else {
        if (!host) host = Host<TMXTCustomModelEdo>(id + 50, 19);
        values->Integers = {{"Thickness", c.Value}};
        auto finish = std::make_unique<TMXTIsolatedColumnFinishEDO>();
        finish->SetElementTypeID(TMXTIsolatedColumnFinishEDO::kTypeID);
        auto shape = std::make_unique<TMXTFaceShape>();
        shape->SetOutline(BoxOutline(0, 0, 6000, 6000));
        finish->Create(host.get(), std::move(shape), values);
        auto footprint = finish->GetFootprint();
        ASSERT_NE(footprint, nullptr) << c.Name;
        width = footprint->Box().Width();
        edo = std::move(finish);
      }
    }
    ++id;
    EXPECT_NEAR(width, c.Width, 1e-6) << c.Name;
    auto& errors = Container->GetCheckErrors();
    ASSERT_EQ(errors.Count(), before + (c.Listed ? 1 : 0)) << c.Name;
    if (!c.Listed) continue;
    EXPECT_EQ(errors.GetMessage(before), kMsgOffsetFailed) << c.Name;
    TEDOInfo info;
    ASSERT_TRUE(errors.GetInfo(before, info)) << c.Name;
    EXPECT_EQ(info.EDOID, edo->GetEDOID()) << c.Name;
  }
  MXTFixed3D::SetBeddingBuilders(nullptr, nullptr);
}

// A fixed-3D bedding rebuilt when its thickness is edited: where a solid operation fails, or
// the sloped foot under a column base cannot be moved out along its slopes (there is no
// unmoved stand-in for it), no body is built and the bedding is listed with its reason,
// rather than counted as an empty solid.
TEST_F(PlanCutFailure, ABeddingWhoseSolidCannotBeBuiltHasNoBodyAndIsListed) {
  MXTShape::RegisterFixed3DShapeFactories();
  MXTBeddingElements::RegisterBeddingClasses();
  struct TCase {
    const char* Name;
    bool UnderColumnBase;
    double TopInset;         // the foundation's sides at the top (foundation beddings)
    std::int32_t Thickness;  // edited to, which rebuilds the solid
    bool Built;
  };
  const TCase cases[] = {
      {"foundation with sloped sides", false, 250, 120, true},
      // Insets past the middle of the 2000 x 2000 foundation: it has no solid to take out.
      {"foundation narrowed to nothing", false, 1500, 120, false},
      {"sloped column base", true, 0, 120, true},
      // Negative thickness moves the 600 x 400 foot in by more than half its width.
      {"sloped column base, foot moved past its middle", true, 0, -5000, false},
  };
  int id = 1;
  for (const TCase& c : cases) {
    const int before = Container->GetCheckErrors().Count();
    const TElementRows rows = AddElement(*Model, 200 + id, 19, 1, "D" + std::to_string(id));
    ++id;
    auto values = std::make_shared<TPlanCutValues>();
    values->EDO = rows.EDO;
    values->ElementRecord = rows.Element;
    values->Texts = {{"TopElev", "-1.5"}};
    values->Integers = {{"Shape", 3}, {"Thickness", 100}};
    std::unique_ptr<TMXTFixed3DShape> shape;
    if (c.UnderColumnBase) {
      // Kind 7: 900 x 700 at the bottom, 600 x 400 at the top, 300 high.
      auto info = std::make_unique<TMXTColumnBaseBeddingFixed3DInfo>();
      info->Kind = 7;
      info->BottomSize1 = 900;
      info->BottomSize2 = 700;
      info->TopSize1 = 600;
      info->TopSize2 = 400;
      info->Height = 300;
      info->Width = 100;
      shape = std::make_unique<TMXTColumnBaseBeddingFixed3DShape>(nullptr, std::move(info));
    } else {
      TMXTBeddingFixed3DInfo info;
      info.Polygon =
          std::make_unique<geom::THVNPolygon2d>(geom::THVNPolygon2d::FromBox({0, 0, 2000, 2000}));
      info.FoundationHeight = 500;
      info.Width = 100;
      info.EdgeAngles.assign(4, std::atan2(500.0, 250.0));
      info.TopInsets.assign(4, c.TopInset);
      info.Solid = std::make_unique<geom::THVNPolyhedron3d>(
          geom::MakePrism(geom::THVNPolygon2d::FromBox({-5000, -5000, 7000, 7000}), -5000, 10000));
      shape = std::make_unique<TMXTBeddingFixed3DShape>(
          nullptr, std::make_unique<TMXTBeddingFixed3DInfo>(std::move(info)));
    }
    shape->SetPropValues(values);
    TMXTBeddingEDO bedding;
    bedding.SetElementTypeID(kBeddingType);
    bedding.Create(nullptr, std::move(shape), values);
    values->Integers["Thickness"] = c.Thickness;
    bedding.CacheProps(values.get());
    const auto* fixed = dynamic_cast<const TMXTFixed3DShape*>(bedding.GetShape());
    ASSERT_NE(fixed, nullptr) << c.Name;
    EXPECT_EQ(fixed->GetBuildFailed(), !c.Built) << c.Name;
    for (int ask = 0; ask < 2; ++ask) {
      auto body = bedding.Build3DBody(false, 0);
      if (c.Built) {
        ASSERT_NE(body, nullptr) << c.Name;
        EXPECT_GT(body->GetVolume(), 0) << c.Name;
      } else {
        EXPECT_EQ(body, nullptr) << c.Name;
      }
    }
    auto& errors = Container->GetCheckErrors();
    ASSERT_EQ(errors.Count(), before + (c.Built ? 0 : 1)) << c.Name;
    if (c.Built) continue;
    EXPECT_EQ(errors.GetMessage(before), kMsgBeddingNotBuilt) << c.Name;
    TEDOInfo info;
    ASSERT_TRUE(errors.GetInfo(before, info)) << c.Name;
    EXPECT_EQ(info.EDOID, bedding.GetEDOID()) << c.Name;
  }
  MXTFixed3D::SetBeddingBuilders(nullptr, nullptr);
}

}  // namespace
}  // namespace mxt::test
