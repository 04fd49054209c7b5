// Candidate insertion points of a point element's section, and the index the element keeps
// when its shape's base point moves onto one of them.

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include "geom/polygon.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_container.h"
#include "model/core/edo_dao.h"
#include "model/core/takeoff_fixture.h"
#include "model/core/zeb_data_source.h"
#include "model/elements/generic_elements.h"
#include "model/geometry/point_shape.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;
// The fixture registers this type id with an element class, and the second test adds the same id
// to the insertion-point types.
constexpr int kColumn = 25;

// A function-local static keeps one address for the whole run, which the shape hook passes to each
// point shape it makes. Column() overwrites the contents, so a section stays in place until the
// next call.
geom::THVNMultiPolygon2d& PointSection() {
  static geom::THVNMultiPolygon2d section;
  return section;
}

// With arcs set, each vertex carries a counter-clockwise arc whose radius is its distance from the
// origin. That only fits circles centred on the origin: (250, 0) and (-250, 0) give two half
// circles of radius 250.
geom::THVNMultiPolygon2d Polygon(const std::vector<THVNVector2d>& points, bool arcs) {
  geom::THVNPolygon2d polygon;
  for (const auto& p : points)
    arcs ? polygon.AddArcPoint(p, geom::THVNArcType::CCW, p.Length()) : polygon.AddLinePoint(p);
  geom::THVNMultiPolygon2d multi;
  multi.Add(polygon);
  return multi;
}

// A column whose point shape places PointSection() at (1000, 2000).
class PointBasePoints : public ::testing::Test {
 protected:
  void SetUp() override {
    MXTElementDrawObj::RegisterEDOClass(
        MXTElementDrawObj::EDOClassOf<TMXTPlainModelEdo>("TMXTPlainModelEdo"), kColumn);
    MXTZEBLoadDAO::SetShapeHooks(
        {[](base::TStream& stream, std::shared_ptr<IPropValues>) -> std::unique_ptr<TMXTShape> {
           // The stream's bytes are never read, only its size, so an element needs some non-empty
           // GeoData to get a shape at all.
           if (stream.Size() == 0) return nullptr;
           auto shape = std::make_unique<TMXTPointShape>(&PointSection());
           shape->SetInsertPoint3d({1000, 2000, 0});
           return shape;
         },
         nullptr, nullptr});
  }
  // The hooks and the insertion-point types are static and would carry over into later tests. The
  // container goes first, while the hooks are still set.
  void TearDown() override {
    Container.reset();
    MXTZEBLoadDAO::SetShapeHooks({});
    MXTElementDrawObj::InsertPointTypes().Clear();
  }
  // The section and the element row must be in place before the container loads the element,
  // because loading builds the shape through the hook. Each call adds element 1, so a second call
  // needs a fresh Model. Use the returned reference only while Container lives.
  TMXTElementDrawObj& Column(const geom::THVNMultiPolygon2d& section, double angle) {
    PointSection() = section;
    auto column = AddElement(*Model, 1, kColumn, 1, "KZ-1");
    column.EDO->SetValue("GeoData", base::Variant::FromBytes("point"));
    Source.Model = Model;
    Container = std::make_unique<TMXTEDOContainer>(Source, true, nullptr, "", nullptr);
    TMXTElementDrawObj* edo = Container->LoadEDOByID(column.EDO->ID());
    // The cast relies on the hook in SetUp, which makes no other kind of shape.
    static_cast<TMXTPointShape*>(edo->GetShape())->SetAngle(angle);
    return *edo;
  }

  std::shared_ptr<zeb::IZEBModel> Model = TakeoffModel();
  TMXTZEBDataSource Source;
  std::unique_ptr<TMXTEDOContainer> Container;
};

TEST_F(PointBasePoints, CandidatesOfRectanglesAndCircles) {
  // A quarter turn takes (x, y) to (-y, x), so the corner (-200, -300) is expected at (300, -200),
  // with the corner order kept.
  const double q = std::numbers::pi / 2;
  struct TCase {
    const char* Name;
    geom::THVNMultiPolygon2d Section;
    double Angle;
    std::vector<THVNVector2d> Expected;  // after the box centre (1000, 2000)
  };
  const std::vector<TCase> cases = {
      {"rectangle",
       Polygon({{-200, -300}, {200, -300}, {200, 300}, {-200, 300}}, false),
       0,
       {{-200, -300}, {200, -300}, {200, 300}, {-200, 300}}},
      {"rectangle turned a quarter",
       Polygon({{-200, -300}, {200, -300}, {200, 300}, {-200, 300}}, false),
       q,
       {{300, -200}, {300, 200}, {-300, 200}, {-300, -200}}},
      {"circle of two arcs: each vertex and its mirror in x = y",
       Polygon({{250, 0}, {-250, 0}}, true),
       0,
       {{250, 0}, {0, 250}, {-250, 0}, {0, -250}}},
      {"triangle: none", Polygon({{0, 0}, {400, 0}, {0, 300}}, false), 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TMXTElementDrawObj& column = Column(c.Section, c.Angle);
    std::vector<THVNVector2d> pts;
    MXTEDOCommon::GetPointBasePoints(*static_cast<TMXTPointShape*>(column.GetShape()), column, pts);
    // A section without candidates yields an empty list, without even the box centre that
    // otherwise comes first.
    if (c.Expected.empty()) {
      EXPECT_TRUE(pts.empty());
    } else {
      ASSERT_EQ(pts.size(), c.Expected.size() + 1);
      // The centre is in model coordinates, whereas the candidates after it are compared as
      // offsets that do not include (1000, 2000).
      EXPECT_TRUE(pts[0].IsEqualTo({1000, 2000}, 1e-6)) << pts[0].X << "," << pts[0].Y;
      for (std::size_t i = 0; i < c.Expected.size(); ++i)
        EXPECT_TRUE(pts[i + 1].IsEqualTo(c.Expected[i], 1e-6))
            << i << ": " << pts[i + 1].X << "," << pts[i + 1].Y;
    }
    // Column() adds element 1 again in the next round, so both the container and the model are
    // renewed.
    Container.reset();
    Model = TakeoffModel();
  }
}

TEST_F(PointBasePoints, MovingTheBasePointOntoACandidateKeepsItsIndex) {
  TMXTElementDrawObj& column =
      Column(Polygon({{-200, -300}, {200, -300}, {200, 300}, {-200, 300}}, false), 0);
  auto& shape = *static_cast<TMXTPointShape*>(column.GetShape());
  // Not an insertion-point type: nothing is recorded.
  shape.SetBasePoint({200, -300});
  EXPECT_EQ(column.GetInsertPtIndex(), -1);
  EXPECT_TRUE(shape.GetInsertCandidates().empty());

  MXTElementDrawObj::InsertPointTypes().Include(kColumn);
  shape.SetBasePoint({200, 300});
  // Index 0 is the box centre and the corners follow from 1, so (200, 300), the third corner, has
  // index 3.
  EXPECT_EQ(column.GetInsertPtIndex(), 3);
  // Four corners and the centre.
  EXPECT_EQ(shape.GetInsertCandidates().size(), 5u);
  shape.SetBasePoint({50, 50});  // no candidate: the index stays
  EXPECT_EQ(column.GetInsertPtIndex(), 3);
  EXPECT_TRUE(shape.GetBasePoint().IsEqualTo({50, 50}, 1e-9));
}

}  // namespace
}  // namespace mxt::test
