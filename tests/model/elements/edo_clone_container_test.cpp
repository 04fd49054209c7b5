/*
 * Checks two ways of copying a drawn element: CloneToContainer, whose copy joins the source's
 * container, table and box tree, and Clone, whose copy here stays new. The fixture replaces the
 * element class, the shape loading and the display styles with simple test versions over one
 * stored wall. Each test builds a container, looks up the wall's element from its record and then
 * changes NextID, so the copy's style can be told from the source's.
 */
#include <gtest/gtest.h>

#include "base/exception.h"
#include "engine/table.h"
#include "model/core/box_tree_service.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_container.h"
#include "model/core/selection_set.h"
#include "model/core/stub_display_style.h"
#include "model/core/takeoff_fixture.h"
#include "model/core/zeb_data_source.h"
#include "model/elements/edo_transform.h"

namespace mxt::test {
namespace {

// A style that remembers whose settings it took.
class TStyle : public TStubDisplayStyle {
 public:
  explicit TStyle(std::int32_t id) : TStubDisplayStyle(id) {}
  void Assign(const IMXTDisplayStyle& source) override { TookFrom = source.GetDisplayStyleID(); }
  // Stays 0 until Assign runs, so 0 means that no settings were taken.
  std::int32_t TookFrom = 0;
};

// Hands out a new style per element, with the ids it is given in turn.
class TStyles : public IMXTDisplayStyleService {
 public:
  // NextID is not advanced here; styles share an ID until a test changes it.
  void RefreshDisplayStyle(TMXTElementDrawObj* edo) override {
    auto style = std::make_shared<TStyle>(NextID);
    Given.push_back(style);
    edo->SetDisplayStyle(style);
  }
  void SaveDisplayStyles() override {}
  void LoadDisplayStyle(zeb::IZEBRecord&) override {}
  void BeginMatchCache() override {}
  void EndMatchCache() override {}
  std::int32_t NextID = 3;
  std::vector<std::shared_ptr<TStyle>> Given;
};

class CloneIntoContainer : public ::testing::Test {
 protected:
  void SetUp() override {
    StandIns.Set(MXTElementDrawObj::EDOClassOf<TTestEDO>("TTestEDO"), 0);
    // Any stream with content yields the same test shape, whatever its bytes are; an empty stream
    // yields no shape.
    MXTZEBLoadDAO::SetShapeHooks(
        {[](base::TStream& stream, std::shared_ptr<IPropValues>) -> std::unique_ptr<TMXTShape> {
           if (stream.Size() == 0) return nullptr;
           return std::make_unique<TTestShape>(2000);
         },
         nullptr, nullptr});
    Source.Model = Model;
    Wall = AddElement(*Model, 1, 0, 1, "Q1");
    // The bytes only need to be non-empty, so that the hook above returns a shape for the wall.
    Wall.EDO->SetValue("GeoData", base::Variant::FromBytes("wall"));
  }
  // The hooks are set through a static call, so they are cleared to keep them from reaching other
  // tests.
  void TearDown() override { MXTZEBLoadDAO::SetShapeHooks({}); }

  TEDOClassStandIns StandIns;
  std::shared_ptr<zeb::IZEBModel> Model = TakeoffModel();
  TMXTZEBDataSource Source;
  TElementRows Wall;
  std::shared_ptr<TStyles> Styles = std::make_shared<TStyles>();
};

TEST_F(CloneIntoContainer, CloneIsStoredStyledAndFoundInTheBoxTree) {
  TMXTEDOContainer container(Source, true, nullptr, "ProjData.ZEB", nullptr, Styles);
  TMXTElementDrawObj& wall = *MXTElementDrawObj::EDOOfRecord(*Wall.EDO);
  const int rows = Model->FindTable("Business", "ElementDrawObj")->Count();
  // Changed once the wall already has its style with ID 3. The copy is then given 5, and its
  // TookFrom must read 3.
  Styles->NextID = 5;

  TMXTElementDrawObj* copy = MXTEDOTransform::CloneToContainer(wall, nullptr, true, false);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetOwner(), &container);
  EXPECT_FALSE(copy->IsNewEDO());
  // The count was taken before cloning, so this shows that exactly one row was added.
  EXPECT_EQ(Model->FindTable("Business", "ElementDrawObj")->Count(), rows + 1);
  EXPECT_EQ(container.LoadEDOByID(copy->GetEDOID()), copy);
  TMXTBox3d box;
  EXPECT_TRUE(container.GetBoxTreeService()->Find(copy->GetEDOID(), box));
  // The clone's own style looks like the source's.
  auto* style = dynamic_cast<TStyle*>(copy->GetDisplayStyle().get());
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->ID, 5);
  EXPECT_EQ(style->TookFrom, 3);
}

TEST_F(CloneIntoContainer, StylesWithoutStoredIdTakeNothingAndAnOwnerlessSourceIsRefused) {
  TMXTEDOContainer container(Source, true, nullptr, "ProjData.ZEB", nullptr, Styles);
  TMXTElementDrawObj& wall = *MXTElementDrawObj::EDOOfRecord(*Wall.EDO);
  // The wall keeps its style with ID 3 while the copy's gets -1, so a TookFrom of 3 would show
  // that settings were copied after all.
  Styles->NextID = -1;
  auto copy = MXTEDOTransform::Clone(wall, nullptr, false, false, false);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(static_cast<TStyle&>(*copy->GetDisplayStyle()).TookFrom, 0);
  EXPECT_TRUE(copy->IsNewEDO());  // not asked to join the model

  auto rows = AddElement(*Model, 2, 0, 1, "Q2");
  // Made straight from its rows and not through a container, so it has no owner for the copy to
  // join.
  auto loose = MakeEDO(rows);
  EXPECT_THROW(MXTEDOTransform::CloneToContainer(*loose, nullptr, false, false), base::Exception);
}

}  // namespace
}  // namespace mxt::test
