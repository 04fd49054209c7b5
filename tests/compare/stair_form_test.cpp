// Stairs pair only with stairs of their form: the stair class tells one placed by an
// insertion point from an area stair.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "compare/edo_adapter.h"
#include "compare/shape_compare.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/stair_elements.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_test_support.h"

namespace vpq {
namespace {

using mxt::test::AddRow;
using mxt::test::Data;
using mxt::test::Key;

class TGeoValues : public mxt::test::TMapPropValues {
 public:
  std::shared_ptr<zeb::IZEBRecord> Geo;
  std::shared_ptr<zeb::IZEBRecord> GetGeoRecord() const override { return Geo; }
};

// An element of the stair type drawn by a class that is no stair.
class TOtherStair : public mxt::TMXTCustomModelEdo {};

class StairForm : public ::testing::Test {
 protected:
  void SetUp() override {
    FModel = mxt::test::Engine()->CreateModel(false);
    auto geo = FModel->CreateDatabase("Business")->CreateTable("Stair_GEO")->Schema();
    Key(*geo, "ID");
    Data(*geo, "InsertPt", mxt::test::kBlob);
    FModel->SetState(zeb::TZEBState::Ready);
  }

  // A stair of parts (point shape, InsertPt set) or an area stair (face shape, no InsertPt).
  template <class T = mxt::TMXTStairEDO>
  std::unique_ptr<T> Stair(bool parts) {
    auto values = std::make_shared<TGeoValues>();
    values->Geo = AddRow(*FModel->FindTable("Business", "Stair_GEO"), {});
    std::unique_ptr<mxt::TMXTShape> shape;
    if (parts) {
      const double xyz[3] = {0, 0, 0};
      values->Geo->SetValue("InsertPt", base::Variant::FromBytes(std::string(
                                            reinterpret_cast<const char*>(xyz), sizeof xyz)));
      shape = std::make_unique<mxt::TMXTPointShape>();
    } else {
      auto face = std::make_unique<mxt::TMXTFaceShape>();
      auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
      outline->Add(geom::THVNPolygon2d::FromBox({0, 0, 3000, 1200}));
      face->SetOutline(std::move(outline));
      shape = std::move(face);
    }
    auto edo = std::make_unique<T>();
    edo->SetElementTypeID(29);
    edo->Create(nullptr, std::move(shape), values);
    return edo;
  }

  std::shared_ptr<zeb::IZEBModel> FModel;
};

TEST_F(StairForm, SameSectionAsksTheStairClass) {
  auto partsA = Stair(true), partsB = Stair(true), areaA = Stair(false), areaB = Stair(false);
  // An element of the type drawn by another class has no form to compare.
  auto plain = Stair<TOtherStair>(true);
  struct TCase {
    const char* Name;
    mxt::TMXTElementDrawObj* A;
    mxt::TMXTElementDrawObj* B;
    bool Same;
  };
  for (const auto& c :
       std::vector<TCase>{{"parts and parts", partsA.get(), partsB.get(), true},
                          {"area and area", areaA.get(), areaB.get(), true},
                          {"parts and area", partsA.get(), areaA.get(), false},
                          {"area and parts", areaB.get(), partsB.get(), false},
                          {"stair and another class", partsA.get(), plain.get(), false}}) {
    auto a = TVPQEdoAdapterFactory::CreateAdapter(c.A);
    auto b = TVPQEdoAdapterFactory::CreateAdapter(c.B);
    EXPECT_EQ(SameSection(*a, *b), c.Same) << c.Name;
  }
}

}  // namespace
}  // namespace vpq
