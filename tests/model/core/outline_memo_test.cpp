#include "model/core/outline_memo.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "geom/polygon.h"

namespace mxt::test {
namespace {

using TOutline = TMXTOutlineMemo::TOutline;

TOutline Square(double x, double size = 100) {
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  outline->Add(geom::THVNPolygon2d::FromBox({x, 0, x + size, size}));
  return outline;
}

std::vector<TOutline> Inputs(std::initializer_list<double> xs) {
  std::vector<TOutline> inputs;
  for (double x : xs) inputs.push_back(Square(x));
  return inputs;
}

// Outlines that compare equal as numbers but not bit for bit, or differ only in what an arc
// is, are different inputs: a merge of them need not give the same polygon.
TEST(OutlineMemo, SameBitsTellsEveryVertexFieldApart) {
  const auto base = [] {
    geom::THVNMultiPolygon2d outline;
    geom::THVNPolygon2d polygon;
    polygon.AddLinePoint({0, 0});
    polygon.AddArcPoint({100, 0}, geom::THVNArcType::CCW, 50);
    polygon.AddLinePoint({100, 100});
    outline.Add(polygon);
    return outline;
  };
  const geom::THVNMultiPolygon2d a = base();
  EXPECT_TRUE(TMXTOutlineMemo::SameBits(a, base()));

  const std::vector<void (*)(geom::THVNVertex2d&)> changes = {
      [](geom::THVNVertex2d& v) { v.Pt.X = -0.0; },  // 0.0 as a number, not as bits
      [](geom::THVNVertex2d& v) { v.Pt.Y = 1e-300; },
      [](geom::THVNVertex2d& v) { v.Radius = 1; },
      [](geom::THVNVertex2d& v) { v.Radius2 = 1; },
      [](geom::THVNVertex2d& v) { v.ArcType = geom::THVNArcType::CW; },
      [](geom::THVNVertex2d& v) { v.Kind = geom::TVertexKind::Line; },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    geom::THVNMultiPolygon2d b = base();
    changes[i](b.GetItems(0).Vertex(i == 0 || i == 1 ? 0 : 1));
    EXPECT_FALSE(TMXTOutlineMemo::SameBits(a, b)) << "change " << i;
  }
  geom::THVNMultiPolygon2d shorter = base();
  shorter.GetItems(0).Vertices().pop_back();
  EXPECT_FALSE(TMXTOutlineMemo::SameBits(a, shorter));
  geom::THVNMultiPolygon2d more = base();
  more.Add(geom::THVNPolygon2d());
  EXPECT_FALSE(TMXTOutlineMemo::SameBits(a, more));
}

TEST(OutlineMemo, AnswersOnlyTheSameInputsOfTheSameKey) {
  TMXTOutlineMemo memo;
  const int key = 0, other = 0;
  bool found = true;
  EXPECT_EQ(memo.Find(&key, Inputs({0, 100}), found), nullptr);
  EXPECT_FALSE(found);

  const TOutline merged = Square(0, 200);
  memo.Keep(&key, Inputs({0, 100}), merged.get());
  const TOutline again = memo.Find(&key, Inputs({0, 100}), found);
  ASSERT_TRUE(found);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(TMXTOutlineMemo::SameBits(*again, *merged));

  for (const auto& inputs : {Inputs({0, 101}), Inputs({0}), Inputs({0, 100, 200}), Inputs({100, 0})}) {
    EXPECT_EQ(memo.Find(&key, inputs, found), nullptr);
    EXPECT_FALSE(found);
  }
  EXPECT_EQ(memo.Find(&other, Inputs({0, 100}), found), nullptr);
  EXPECT_FALSE(found);

  // A failed merge is remembered as one; new inputs replace what the key kept.
  memo.Keep(&key, Inputs({5}), nullptr);
  EXPECT_EQ(memo.Find(&key, Inputs({5}), found), nullptr);
  EXPECT_TRUE(found);
  memo.Find(&key, Inputs({0, 100}), found);
  EXPECT_FALSE(found);
}

// A shape's note holds only for the outline it names, the same section object with the same
// vertices as when noted, and every value the same bit for bit.
TEST(OutlineMemo, ShapeNoteHoldsOnlyForTheSameInputs) {
  TMXTOutlineMemo memo;
  const int shape = 0, other = 0;
  const TOutline outline = Square(0), section = Square(10), sectionCopy = Square(10);
  const std::vector<double> values = {1, 2.5, 0.0, -4};
  memo.ShapeOutlineMade(&shape, outline.get(), section.get(), values);
  EXPECT_TRUE(memo.ShapeOutlineHolds(&shape, outline.get(), section.get(), values));

  struct TCase {
    const char* What;
    const void* Shape;
    const geom::THVNMultiPolygon2d* Outline;
    const geom::THVNMultiPolygon2d* Section;
    std::vector<double> Values;
  };
  const std::vector<TCase> cases = {
      {"another shape", &other, outline.get(), section.get(), values},
      {"another outline", &shape, sectionCopy.get(), section.get(), values},
      {"no outline", &shape, nullptr, section.get(), values},
      {"an equal section elsewhere", &shape, outline.get(), sectionCopy.get(), values},
      {"no section", &shape, outline.get(), nullptr, values},
      {"-0.0 for 0.0", &shape, outline.get(), section.get(), {1, 2.5, -0.0, -4}},
      {"a value changed", &shape, outline.get(), section.get(), {1, 2.5, 0.0, -4.000001}},
      {"a value fewer", &shape, outline.get(), section.get(), {1, 2.5, 0.0}},
      {"a value more", &shape, outline.get(), section.get(), {1, 2.5, 0.0, -4, 0}},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(memo.ShapeOutlineHolds(c.Shape, c.Outline, c.Section, c.Values)) << c.What;

  // Values beyond those in place (an arc's) are compared as well.
  std::vector<double> many(TMXTOutlineMemo::kShapeValues, 7.0);
  memo.ShapeOutlineMade(&other, outline.get(), nullptr, many);
  EXPECT_TRUE(memo.ShapeOutlineHolds(&other, outline.get(), nullptr, many));
  many.back() = 8;
  EXPECT_FALSE(memo.ShapeOutlineHolds(&other, outline.get(), nullptr, many));
  // More values than a note takes are not noted: the shape makes its outline every time.
  many.push_back(9);
  memo.ShapeOutlineMade(&other, outline.get(), nullptr, many);
  EXPECT_FALSE(memo.ShapeOutlineHolds(&other, outline.get(), nullptr, many));

  memo.ForgetShape(&shape);
  EXPECT_FALSE(memo.ShapeOutlineHolds(&shape, outline.get(), section.get(), values));
}

// A section object whose vertices change in place ends the notes made with its former
// vertices, also when they change back before the note is asked again.
TEST(OutlineMemo, ShapeNotesEndWhenTheirSectionChangesInPlace) {
  TMXTOutlineMemo memo;
  const int first = 0, second = 0;
  const TOutline outline = Square(0), another = Square(1000);
  TOutline section = Square(10);
  const std::vector<double> values = {3};
  memo.ShapeOutlineMade(&first, outline.get(), section.get(), values);
  *section = *Square(20);
  EXPECT_FALSE(memo.ShapeOutlineHolds(&first, outline.get(), section.get(), values));

  memo.ShapeOutlineMade(&second, another.get(), section.get(), values);
  EXPECT_TRUE(memo.ShapeOutlineHolds(&second, another.get(), section.get(), values));
  *section = *Square(10);
  EXPECT_FALSE(memo.ShapeOutlineHolds(&first, outline.get(), section.get(), values));
  EXPECT_FALSE(memo.ShapeOutlineHolds(&second, another.get(), section.get(), values));
}

TEST(OutlineMemo, CurrentOnlyInsideTheOutermostScopeOfItsThread) {
  EXPECT_EQ(TMXTOutlineMemo::Current(), nullptr);
  {
    const TMXTOutlineMemo::TScope outer;
    TMXTOutlineMemo* memo = TMXTOutlineMemo::Current();
    ASSERT_NE(memo, nullptr);
    {
      const TMXTOutlineMemo::TScope inner;
      EXPECT_EQ(TMXTOutlineMemo::Current(), memo);
    }
    EXPECT_EQ(TMXTOutlineMemo::Current(), memo);
    TMXTOutlineMemo* elsewhere = memo;
    std::thread([&] { elsewhere = TMXTOutlineMemo::Current(); }).join();
    EXPECT_EQ(elsewhere, nullptr);
  }
  EXPECT_EQ(TMXTOutlineMemo::Current(), nullptr);
}

}  // namespace
}  // namespace mxt::test
