#include "model/core/outline_memo.h"

#include <gtest/gtest.h>

#include <thread>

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
