#include "compare/edo_relation_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "compare/compare_fixture.h"
#include "compare/relation_fakes.h"
#include "compare/shape_compare.h"
#include "framework/progress_bar.h"
#include "model/core/edo_container.h"
#include "model/elements/room_element.h"
#include "projects/takeoff_project.h"

namespace vpq {
namespace {

using test::TFakeAdapter;
using test::TFakeBox;
using test::TFakeContainer;

// Each element of a fixture: type, floor, plan box; Kind decides IsMatch (same type and kind).
struct TSpec {
  int Type;
  TFakeBox Box;
  int Kind = 0;
  int ElementID = 0;  // 0: the EDO id
  int ShapeKind = 0;
  std::int32_t Shape = 0;
  bool InArea = true;
  int Floor = 1;
};

class TBuilderProgress : public orva::IORVAProgressBarIntf {
 public:
  // Positions reported after each Start, one list per Start.
  std::vector<std::vector<int>> Passes;
  std::vector<int> Maxima;
  std::string LastText;

  bool IsRunning() const override { return true; }
  void Start(int max) override {
    Maxima.push_back(max);
    Passes.emplace_back();
  }
  void End() override {}
  void SetPosition(int position) override {
    if (!Passes.empty()) Passes.back().push_back(position);
  }
  void Step() override {}
  void ShowText(const std::string& text) override { LastText = text; }
};

class RelationBuilder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { mxt::test::SampleOutput(); }

  std::shared_ptr<TFakeAdapter> Add(TFakeContainer& side, const TSpec& s,
                                    std::shared_ptr<mxt::TMXTElementDrawObj> edo = nullptr) {
    auto a = std::make_shared<TFakeAdapter>();
    a->Type = s.Type;
    a->Box = s.Box;
    a->Kind = s.Kind;
    a->EDOID = ++FNextID;
    a->ElementID = s.ElementID ? s.ElementID : a->EDOID;
    a->ShapeKind = s.ShapeKind;
    a->Shape = s.Shape;
    a->InArea = s.InArea;
    a->Floor = s.Floor;
    a->EDO = std::move(edo);
    side.Items.push_back(a);
    return a;
  }
  std::unique_ptr<TORVACompareResultContainer> Build(
      orva::IORVAProgressBarIntf* progress = nullptr) {
    return TVPQEdoRelationBuilder::Build(Project, TVPQEdoRelationBuilder::PlainResult, progress,
                                         {"1+1", "2+2"});
  }
  void Clear() {
    Project.A.Items.clear();
    Project.B.Items.clear();
  }

  test::TFakeProject Project;
  int FNextID = 0;
};

const TVPQAdapterList& ItemAdapters(const std::shared_ptr<IORVAPQCompareItem>& item) {
  return dynamic_cast<IORVAPQEDOCompareItem&>(*item).GetAdapters();
}

std::shared_ptr<IORVAPQCompareResult> ResultOf(const TORVACompareResultContainer& results,
                                               const IORVAPQEdoAdapter& adapter) {
  return results.GetByKey(adapter.GetRelationIndex());
}

std::shared_ptr<mxt::TMXTElementDrawObj> Door(int type, double width, double height,
                                              int section = 0) {
  return test::ElementOf(
      nullptr, type,
      {{"SectionTypeID", section}, {"OpeningWidth", width}, {"OpeningHeight", height}});
}

std::shared_ptr<mxt::TMXTElementDrawObj> Ribbon(int type, double length, double bottom,
                                                double top) {
  return test::LineElement({0, 0}, {length, 0}, type,
                           {{"StartPtBottomElev", bottom},
                            {"EndPtBottomElev", bottom},
                            {"StartPtTopElev", top},
                            {"EndPtTopElev", top}});
}

TEST_F(RelationBuilder, HalvesOfOneElementJoinTheBeamAnotherElementStaysOut) {
  auto beam = Add(Project.A, {15, {0, 0, 6000, 250}, 0, 0, 1});
  auto other = Add(Project.B, {15, {0, 0, 6000, 250}, 0, 900, 1});
  auto half1 = Add(Project.B, {15, {0, 0, 3000, 250}, 0, 500, 1});
  auto half2 = Add(Project.B, {15, {3000, 0, 6000, 250}, 0, 500, 1});
  auto results = Build();
  auto result = ResultOf(*results, *beam);
  ASSERT_TRUE(result);
  // Ranked by element id: the halves come first and are taken; the other element cannot join.
  EXPECT_EQ(ItemAdapters(result->GetItemB()), (TVPQAdapterList{half1, half2}));
  ASSERT_NE(other->GetRelationIndex(), -1);
  EXPECT_NE(other->GetRelationIndex(), beam->GetRelationIndex());
  EXPECT_TRUE(ResultOf(*results, *other)->GetItemA()->IsEmpty());
  EXPECT_EQ(results->Count(), 2);
}

// A floor pair whose passes fail ends there and the run goes on; the elements it leaves
// without a result are answered with the cause, those a later step takes are not.
TEST_F(RelationBuilder, AFailedFloorPairNamesTheElementsItLeftOut) {
  auto wallA = Add(Project.A, {0, {0, 0, 6000, 250}, 0, 0, 0, 0, true, 1});
  wallA->FailsToMatch = true;
  auto wallB = Add(Project.B, {0, {0, 0, 6000, 250}, 0, 0, 0, 0, true, 1});
  auto beamA = Add(Project.A, {15, {0, 0, 6000, 250}, 0, 0, 0, 0, true, 2});
  auto beamB = Add(Project.B, {15, {0, 0, 6000, 250}, 0, 0, 0, 0, true, 2});
  std::vector<TVPQUnfinishedElement> unfinished;
  auto results = TVPQEdoRelationBuilder::Build(Project, TVPQEdoRelationBuilder::PlainResult,
                                               nullptr, {"1+1", "2+2"}, &unfinished);
  // The second floor pair is whole.
  ASSERT_NE(beamA->GetRelationIndex(), -1);
  EXPECT_EQ(beamA->GetRelationIndex(), beamB->GetRelationIndex());
  // The first left both walls without a result, and says why.
  EXPECT_EQ(wallA->GetRelationIndex(), -1);
  ASSERT_EQ(unfinished.size(), 2u);
  EXPECT_EQ(unfinished[0].Adapter, wallA);
  EXPECT_TRUE(unfinished[0].IsAudit);
  EXPECT_EQ(unfinished[1].Adapter, wallB);
  EXPECT_FALSE(unfinished[1].IsAudit);
  EXPECT_EQ(unfinished[0].Cause, "damaged outline");
}

// Floor pairs that run side by side end in any order: the elements the failed ones leave
// without a result are named in the pairs' order all the same, as one pair after another
// names them. The first pair fails after a long pass, the second at once.
TEST_F(RelationBuilder, PairsSideBySideNameTheElementsLeftOutInThePairsOrder) {
  Project.A.Concurrent = Project.B.Concurrent = true;
  auto first = Add(Project.A, {0, {0, 0, 6000, 250}, 0, 0, 0, 0, true, 1});
  first->FailsToMatch = true;
  for (int i = 0; i <= 2000; ++i) {
    const double y = 1000.0 * i;
    if (i > 0) Add(Project.A, {0, {0, y, 6000, y + 250}, 0, 0, 0, 0, true, 1});
    Add(Project.B, {0, {0, y, 6000, y + 250}, 0, 0, 0, 0, true, 1});
  }
  Add(Project.A, {15, {0, 0, 6000, 250}, 0, 0, 0, 0, true, 2})->FailsToMatch = true;
  auto last = Add(Project.B, {15, {0, 0, 6000, 250}, 0, 0, 0, 0, true, 2});
  std::vector<TVPQUnfinishedElement> unfinished;
  TVPQEdoRelationBuilder::Build(Project, TVPQEdoRelationBuilder::PlainResult, nullptr,
                                {"1+1", "2+2"}, &unfinished);
  ASSERT_EQ(unfinished.size(), 4004u);
  EXPECT_EQ(unfinished.front().Adapter, first);
  EXPECT_EQ(unfinished.back().Adapter, last);
}

TEST_F(RelationBuilder, UnmatchedOpeningsOfOneSizeShareOneResult) {
  std::vector<std::shared_ptr<TFakeAdapter>> doors;
  for (double x : {0.0, 3000.0, 6000.0})
    doors.push_back(Add(Project.A, {4, {x, 0, x + 1000, 200}}, Door(4, 1000, 2100)));
  auto narrow = Add(Project.A, {4, {9000, 0, 9900, 200}}, Door(4, 900, 2100));
  auto results = Build();
  ASSERT_EQ(results->Count(), 2);
  auto group = ResultOf(*results, *doors[0]);
  EXPECT_EQ(ItemAdapters(group->GetItemA()), (TVPQAdapterList{doors[0], doors[1], doors[2]}));
  EXPECT_TRUE(group->GetItemB()->IsEmpty());
  for (const auto& door : doors) EXPECT_EQ(door->GetRelationIndex(), group->GetKey());
  EXPECT_NE(narrow->GetRelationIndex(), group->GetKey());
}

TEST_F(RelationBuilder, BeddingShapesPairByStage) {
  struct Case {
    std::int32_t ShapeA;
    std::vector<std::int32_t> ShapesB;
    std::set<std::int32_t> Related;
  };
  const Case cases[] = {
      {0, {1, 2}, {2}},  // stage 1 takes 2 before stage 2 could take 1
      {0, {1}, {1}},    {0, {0}, {}},  {1, {0, 2}, {2}}, {1, {0}, {0}},
      {2, {1, 0}, {0}}, {2, {1}, {1}}, {3, {3}, {3}},    {4, {0, 1, 2, 3, 4}, {}},
  };
  for (const Case& c : cases) {
    Clear();
    // Every bedding of its own kind: pass 1 never pairs them.
    int kind = 0;
    auto a = Add(Project.A, {55, {0, 0, 2000, 2000}, ++kind, 0, 0, c.ShapeA});
    std::map<std::int32_t, std::shared_ptr<TFakeAdapter>> bs;
    for (std::int32_t shape : c.ShapesB)
      bs[shape] = Add(Project.B, {55, {0, 0, 2000, 2000}, ++kind, 0, 0, shape});
    auto results = Build();
    std::set<std::int32_t> related;
    for (const auto& [shape, b] : bs)
      if (b->GetRelationIndex() == a->GetRelationIndex()) related.insert(shape);
    EXPECT_EQ(related, c.Related) << "A shape " << c.ShapeA;
  }
}

TEST_F(RelationBuilder, ComparableTypesPairInTheirStage) {
  struct Case {
    int TypeA, TypeB;
    std::vector<int> Positions;  // of the comparable-types pass
  };
  // A column and a tie column pair in the second stage only, so the element counts twice and
  // the counter passes the maximum; a wall and a parapet pair in the first stage.
  const Case cases[] = {{25, 26, {1, 2}}, {26, 25, {1, 2}}, {0, 69, {1}},
                        {69, 0, {1}},     {15, 47, {1}},    {25, 19, {1, 2}}};
  for (const Case& c : cases) {
    Clear();
    auto a = Add(Project.A, {c.TypeA, {0, 0, 500, 500}});
    auto b = Add(Project.B, {c.TypeB, {0, 0, 500, 500}});
    TBuilderProgress progress;
    Build(&progress);
    ASSERT_GE(progress.Passes.size(), 2u);
    EXPECT_EQ(progress.Maxima[1], 1);
    EXPECT_EQ(progress.Passes[1], c.Positions) << c.TypeA << "/" << c.TypeB;
    // A column and a slab are no comparable pair: they stay apart.
    EXPECT_EQ(a->GetRelationIndex() == b->GetRelationIndex(), c.TypeB != 19)
        << c.TypeA << "/" << c.TypeB;
  }
}

TEST_F(RelationBuilder, ProgressNamesTheFloorAndCounts) {
  Add(Project.A, {25, {0, 0, 500, 500}});
  Add(Project.A, {25, {0, 0, 500, 500}, 0, 0, 0, 0, true, 2});
  TBuilderProgress progress;
  Build(&progress);
  // Same kind, comparable types (two stages), plan only, for each of the two floor pairs.
  EXPECT_EQ(progress.Maxima, (std::vector<int>{1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(progress.LastText, "F2:(1/1)图元");
}

TEST_F(RelationBuilder, OutsideTheSelectedAreaNeitherRelatedNorRecorded) {
  for (bool selectArea : {true, false}) {
    Clear();
    Project.SelectArea = selectArea;
    auto outside = Add(Project.A, {25, {0, 0, 500, 500}, 0, 0, 0, 0, false});
    auto inside = Add(Project.A, {25, {5000, 0, 5500, 500}});
    auto partner = Add(Project.B, {25, {0, 0, 500, 500}});
    auto results = Build();
    if (selectArea) {
      EXPECT_EQ(outside->GetRelationIndex(), -1);
      for (int i = 0; i < results->Count(); ++i)
        for (const auto& item : {results->GetItem(i)->GetItemA(), results->GetItem(i)->GetItemB()})
          for (const auto& adapter : ItemAdapters(item)) EXPECT_NE(adapter, outside);
      EXPECT_TRUE(ResultOf(*results, *partner)->GetItemA()->IsEmpty());
      EXPECT_EQ(results->Count(), 2);
    } else {
      // The flag counts only in select-area mode.
      EXPECT_EQ(outside->GetRelationIndex(), partner->GetRelationIndex());
      EXPECT_EQ(results->Count(), 2);
    }
    EXPECT_NE(inside->GetRelationIndex(), -1);
  }
}

TEST_F(RelationBuilder, PartnersComeFromThePairsFloorsOnly) {
  // The same place on floor 1 of A and floor 2 of B: floor pairs 1+1 and 2+2 keep them apart.
  for (int type : {25, 32}) {
    Clear();
    auto a = Add(Project.A, {type, {0, 0, 500, 500}, 0, 0, 2});
    auto b = Add(Project.B, {type, {0, 0, 500, 500}, 0, 0, 2, 0, true, 2});
    auto results = Build();
    EXPECT_EQ(results->Count(), 2) << type;
    EXPECT_NE(a->GetRelationIndex(), b->GetRelationIndex()) << type;
  }
}

TEST_F(RelationBuilder, UnknownCaptionsAreSkipped) {
  auto a = Add(Project.A, {25, {0, 0, 500, 500}});
  auto results =
      TVPQEdoRelationBuilder::Build(Project, TVPQEdoRelationBuilder::PlainResult, nullptr, {"9+9"});
  EXPECT_EQ(results->Count(), 0);
  EXPECT_EQ(a->GetRelationIndex(), -1);
}

TEST_F(RelationBuilder, MakeRelationJoinsMergesAndRefuses) {
  TORVACompareResultContainer results;
  const auto& make = TVPQEdoRelationBuilder::PlainResult;
  auto a1 = Add(Project.A, {15, {}, 0, 10}), a2 = Add(Project.A, {15, {}, 0, 10});
  auto b1 = Add(Project.B, {15, {}, 0, 20}), b2 = Add(Project.B, {15, {}, 0, 20});
  auto stranger = Add(Project.A, {15, {}, 0, 30});
  using S = TVPQRelationStep;
  EXPECT_EQ(TVPQEdoRelationBuilder::MakeRelation(a1, b1, results, make), S::Created);
  EXPECT_EQ(TVPQEdoRelationBuilder::MakeRelation(a2, b2, results, make), S::Created);
  EXPECT_EQ(results.Count(), 2);
  // Both related under different keys: b's result merges into a's and its key goes.
  EXPECT_EQ(TVPQEdoRelationBuilder::MakeRelation(a1, b2, results, make), S::Merged);
  ASSERT_EQ(results.Count(), 1);
  const std::int32_t key = a1->GetRelationIndex();
  for (const auto& e : {a2, b1, b2}) EXPECT_EQ(e->GetRelationIndex(), key);
  EXPECT_EQ(ItemAdapters(results.GetItem(0)->GetItemA()), (TVPQAdapterList{a1, a2}));
  EXPECT_EQ(TVPQEdoRelationBuilder::MakeRelation(a2, b1, results, make), S::None);
  // Another element cannot join; it stays unrelated.
  EXPECT_EQ(TVPQEdoRelationBuilder::MakeRelation(stranger, b1, results, make), S::None);
  EXPECT_EQ(stranger->GetRelationIndex(), -1);
  // A key without a result does nothing.
  stranger->SetRelationIndex(77);
  EXPECT_EQ(TVPQEdoRelationBuilder::MakeRelation(stranger, b1, results, make), S::None);
}

TEST(SameOpening, SizeAndFormTable) {
  struct Case {
    const char* Name;
    std::shared_ptr<mxt::TMXTElementDrawObj> O, P;
    bool Same;
  };
  const Case cases[] = {
      {"doors of one size", Door(4, 1000, 2100), Door(4, 1000, 2100), true},
      {"doors of other heights", Door(4, 1000, 2100), Door(4, 1000, 2400), false},
      {"round doors compare the width", Door(4, 1000, 2100, 1), Door(4, 1000, 2400, 1), true},
      {"round doors of other widths", Door(4, 1000, 2100, 1), Door(4, 900, 2100, 1), false},
      {"unknown section", Door(4, 1000, 2100, 7), Door(4, 1000, 2100, 7), false},
      {"door and window", Door(4, 1000, 2100), Door(5, 1000, 2100), false},
      {"door without a section and ribbon opening", Door(4, 1000, 2100), Ribbon(9, 1000, 0, 2100),
       false},
      {"ribbon windows alike", Ribbon(8, 3000, 900, 2400), Ribbon(8, 3000, 900, 2400), true},
      {"ribbon windows of other lengths", Ribbon(8, 3000, 900, 2400), Ribbon(8, 2000, 900, 2400),
       false},
      {"ribbon windows of other heights", Ribbon(8, 3000, 900, 2400), Ribbon(8, 3000, 900, 2100),
       false},
      {"ribbon window and ribbon opening", Ribbon(8, 3000, 900, 2400), Ribbon(9, 3000, 900, 2400),
       false},
      {"walls", Ribbon(0, 3000, 0, 3000), Ribbon(0, 3000, 0, 3000), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TVPQEdoRelationBuilder::SameOpening(*c.O, *c.P), c.Same) << c.Name;
}

// ---- on the generated sample ----

class RelationsOnSample : public test::SampleComparison {
 protected:
  // As the run does: side A moved onto side B's base point first.
  std::unique_ptr<TORVACompareResultContainer> BuildAll() {
    ShiftContainer(Project->GetOriginOffset(), *Project->GetProjectA()->GetEDOContainer(), nullptr);
    std::vector<std::string> captions;
    for (int i = 0; i < Project->GetFloorContainer()->Count(); ++i)
      captions.push_back(Project->GetFloorContainer()->GetItem(i)->GetCaption());
    return TVPQEdoRelationBuilder::Build(*Project, TVPQEdoRelationBuilder::PlainResult, nullptr,
                                         captions);
  }
  std::vector<std::shared_ptr<IORVAPQEdoAdapter>> Named(bool isAudit, const std::string& name,
                                                        int type) {
    auto container = Project->GetEdoContainer(isAudit, nullptr);
    std::vector<std::shared_ptr<IORVAPQEdoAdapter>> list;
    for (int i = 0; i < container->Count(); ++i)
      if (auto e = container->GetItem(i);
          e->GetElementName() == name && e->GetElementTypeID() == type)
        list.push_back(e);
    return list;
  }
};

TEST_F(RelationsOnSample, EveryElementEndsInTheResultOfItsKey) {
  auto results = BuildAll();
  for (bool isAudit : {true, false}) {
    auto container = Project->GetEdoContainer(isAudit, nullptr);
    for (int i = 0; i < container->Count(); ++i) {
      auto e = container->GetItem(i);
      auto result = results->GetByKey(e->GetRelationIndex());
      ASSERT_TRUE(result) << e->GetElementName();
      const auto& items = ItemAdapters(isAudit ? result->GetItemA() : result->GetItemB());
      EXPECT_NE(std::find(items.begin(), items.end(), e), items.end()) << e->GetElementName();
    }
  }
}

TEST_F(RelationsOnSample, PlantedPairs) {
  auto results = BuildAll();
  auto key = [](const auto& list) { return list.at(0)->GetRelationIndex(); };
  // The low wall of A is a parapet in B.
  EXPECT_EQ(key(Named(true, "Q-屋面", 0)), key(Named(false, "Q-屋面", 69)));
  // The thicker wall is still the same wall.
  EXPECT_EQ(key(Named(true, "Q-南1", 0)), key(Named(false, "Q-南1", 0)));
  // B breaks the beam into two drawings of the same element: both join A's beam.
  const auto beam = Named(true, "KL-中", 15), halves = Named(false, "KL-中", 15);
  ASSERT_EQ(halves.size(), 2u);
  const auto& joined = ItemAdapters(results->GetByKey(key(beam))->GetItemB());
  EXPECT_TRUE(std::is_permutation(joined.begin(), joined.end(), halves.begin(), halves.end()));
  // The column only A has stands alone.
  EXPECT_TRUE(results->GetByKey(key(Named(true, "KZ-A独有", 25)))->GetItemB()->IsEmpty());
  // Each door of A pairs with the door of the same size in the paired wall.
  const auto doorsA = Named(true, "M1021", 4), doorsB = Named(false, "M1021", 4);
  ASSERT_EQ(doorsA.size(), 3u);
  for (const auto& door : doorsA) {
    auto result = results->GetByKey(door->GetRelationIndex());
    EXPECT_FALSE(result->GetItemB()->IsEmpty());
  }
}

TEST_F(RelationsOnSample, HangingElementsPairThroughTheirHosts) {
  auto results = BuildAll();
  // B draws this wall the other way round: its finish lies on the other side code, the same
  // physical side, and still pairs.
  const auto wallA = Named(true, "Q1-1-0y", 0), wallB = Named(false, "Q1-1-0y", 0);
  ASSERT_EQ(wallA.at(0)->GetRelationIndex(), wallB.at(0)->GetRelationIndex());
  auto finishOf = [](const std::shared_ptr<IORVAPQEdoAdapter>& wall) {
    mxt::TMXTElementDrawObj* edo = wall->GetEDO();
    for (int i = 0; i < edo->SubEDOCount(); ++i)
      if (edo->GetSubEDO(i)->GetElementTypeID() == 36) return edo->GetSubEDO(i);
    return static_cast<mxt::TMXTElementDrawObj*>(nullptr);
  };
  auto* finishA = finishOf(wallA.at(0));
  auto* finishB = finishOf(wallB.at(0));
  ASSERT_TRUE(finishA && finishB);
  EXPECT_NE(mxt::TMXTRoomEDO::FinishOnLeftSide(*finishA, *wallA.at(0)->GetEDO()),
            mxt::TMXTRoomEDO::FinishOnLeftSide(*finishB, *wallB.at(0)->GetEDO()));
  auto containerA = Project->GetEdoContainerA(nullptr);
  auto containerB = Project->GetEdoContainerB(nullptr);
  const std::int32_t key = containerA->FindByEDOID(finishA->GetEDOID())->GetRelationIndex();
  EXPECT_EQ(key, containerB->FindByEDOID(finishB->GetEDOID())->GetRelationIndex());
  // On the sample the plan-only pass pairs the finishes already. Over adapters that the
  // plan-only pass cannot pair, only the walls' pairing can: with the side code following
  // the drawing direction.
  test::TFakeProject fake;
  auto wrap = [](test::TFakeContainer& side, mxt::TMXTElementDrawObj* edo, int type, int kind) {
    auto a = std::make_shared<TFakeAdapter>();
    a->Type = type;
    a->Kind = kind;
    a->Box = {0, 0, 100, 100};
    a->EDOID = a->ElementID = edo->GetEDOID();
    a->EDO = std::shared_ptr<mxt::TMXTElementDrawObj>(std::shared_ptr<void>(), edo);
    side.Items.push_back(a);
    return a;
  };
  auto fakeWallA = wrap(fake.A, wallA.at(0)->GetEDO(), 0, 1);
  auto fakeWallB = wrap(fake.B, wallB.at(0)->GetEDO(), 0, 1);
  auto fakeFinishA = wrap(fake.A, finishA, 36, 2);
  auto fakeFinishB = wrap(fake.B, finishB, 36, 3);
  auto fakeResults =
      TVPQEdoRelationBuilder::Build(fake, TVPQEdoRelationBuilder::PlainResult, nullptr, {"1+1"});
  EXPECT_EQ(fakeWallA->GetRelationIndex(), fakeWallB->GetRelationIndex());
  EXPECT_NE(fakeFinishA->GetRelationIndex(), -1);
  EXPECT_EQ(fakeFinishA->GetRelationIndex(), fakeFinishB->GetRelationIndex());
  EXPECT_EQ(fakeResults->Count(), 2);

  // The room's ceiling hangs on the floor's slab: paired through the slabs' pair.
  auto ceilingOf = [](const std::shared_ptr<IORVAPQEdoAdapter>& slab) {
    mxt::TMXTElementDrawObj* edo = slab->GetEDO();
    for (int i = 0; i < edo->SubEDOCount(); ++i)
      if (edo->GetSubEDO(i)->GetElementTypeID() == 34) return edo->GetSubEDO(i);
    return static_cast<mxt::TMXTElementDrawObj*>(nullptr);
  };
  const auto slabA = Named(true, "B-1", 19), slabB = Named(false, "B-1", 19);
  auto* ceilingA = ceilingOf(slabA.at(0));
  auto* ceilingB = ceilingOf(slabB.at(0));
  ASSERT_TRUE(ceilingA && ceilingB);
  fake.A.Items.clear();
  fake.B.Items.clear();
  wrap(fake.A, slabA.at(0)->GetEDO(), 19, 1);
  wrap(fake.B, slabB.at(0)->GetEDO(), 19, 1);
  auto fakeCeilingA = wrap(fake.A, ceilingA, 34, 2);
  auto fakeCeilingB = wrap(fake.B, ceilingB, 34, 3);
  TVPQEdoRelationBuilder::Build(fake, TVPQEdoRelationBuilder::PlainResult, nullptr, {"1+1"});
  EXPECT_NE(fakeCeilingA->GetRelationIndex(), -1);
  EXPECT_EQ(fakeCeilingA->GetRelationIndex(), fakeCeilingB->GetRelationIndex());

  // Every finish and skirting of the room finds its partner, one to one.
  for (auto [name, type] : {std::pair{"墙面-办公室", 36}, {"踢脚-办公室", 38}}) {
    const auto finishes = Named(true, name, type);
    ASSERT_FALSE(finishes.empty()) << name;
    for (const auto& f : finishes) {
      auto result = results->GetByKey(f->GetRelationIndex());
      EXPECT_EQ(ItemAdapters(result->GetItemA()).size(), 1u) << name;
      EXPECT_EQ(ItemAdapters(result->GetItemB()).size(), 1u) << name;
    }
  }
}

}  // namespace
}  // namespace vpq
