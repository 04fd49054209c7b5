/*
 * Checks the adapters that wrap single drawing elements for the comparison, then the containers
 * that hold one side's adapters. The first tests build elements by hand and pass them through
 * Adapt to pin matching, overlap scores, display texts and property access. The later ones run on
 * the sample project of the fixture and hold a container's answers against the element model
 * beneath it or against a plain walk over its items. The same-properties test is state outside the
 * adapters, so the test that installs one clears it again. Concurrent queries are prepared and
 * ended as a pair and must answer the same before, between and after.
 */
#include "compare/edo_adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/exception.h"
#include "compare/compare_fixture.h"
#include "compare/ext_command_log.h"
#include "compare/parallel_floors.h"
#include "engine/record.h"
#include "framework/progress_bar.h"
#include "model/core/edo_container.h"
#include "model/core/edo_reference_manager.h"
#include "projects/takeoff_project.h"

namespace vpq {
namespace {

using test::FaceElement;
using test::LineElement;
using TElement = std::unique_ptr<mxt::test::TTestEDO>;

// The factory gets a bare pointer, so the element stays owned by the caller and has to outlive the
// adapter. That is why the tests keep elements in locals and adapt them in place.
std::shared_ptr<TVPQEdoAdapter> Adapt(const TElement& edo) {
  return TVPQEdoAdapterFactory::CreateAdapter(edo.get());
}

TEST(EdoAdapter, SameKindTable) {
  // The first two holes are one section turned by a quarter: Width and Len change places. They
  // must still count as the same.
  const test::TProps hole600x800{{"SectionTypeID", 0}, {"Width", 600}, {"Len", 800}};
  const test::TProps hole800x600{{"SectionTypeID", 0}, {"Width", 800}, {"Len", 600}};
  const test::TProps circle500{{"SectionTypeID", 1}, {"Width", 500}, {"Len", 0}};
  const test::TProps realWall{{"Type", 0}, {"Width", 200}};
  const test::TProps virtualWall{{"Type", 255}, {"Width", 200}};
  // A and B are builders, not elements, so each row makes a fresh pair when its turn comes. Name
  // only labels a failure.
  struct Case {
    const char* Name;
    std::function<TElement()> A, B;
    bool Same;
  };
  const Case cases[] = {
      // Slab holes compare their sections only, wherever they lie.
      {"600x800 and 800x600 holes", [&] { return FaceElement(0, 0, 600, 800, 24, hole600x800); },
       [&] { return FaceElement(9000, 0, 9800, 600, 24, hole800x600); }, true},
      {"rectangle and circle holes", [&] { return FaceElement(0, 0, 600, 800, 24, hole600x800); },
       [&] { return FaceElement(0, 0, 500, 500, 24, circle500); }, false},
      {"circles of one width", [&] { return FaceElement(0, 0, 500, 500, 24, circle500); },
       [&] { return FaceElement(4000, 0, 4500, 500, 24, circle500); }, true},
      // Openings of walls are one kind; they still have to overlap.
      {"door and ribbon opening", [] { return FaceElement(0, 0, 900, 200, 4); },
       [] { return FaceElement(100, 0, 2000, 200, 9); }, true},
      {"door and ribbon opening apart", [] { return FaceElement(0, 0, 900, 200, 4); },
       [] { return FaceElement(3000, 0, 5000, 200, 9); }, false},
      {"door and slab", [] { return FaceElement(0, 0, 900, 200, 4); },
       [] { return FaceElement(0, 0, 900, 200, 19); }, false},
      {"two real walls",
       [&] {
         // Both lines lie on the x axis and share the stretch from 1000 to 3000, so unequal
         // lengths alone must not prevent a match.
         return LineElement({0, 0}, {5000, 0}, 0, realWall);
       },
       [&] {
         return LineElement({1000, 0}, {3000, 0}, 0, realWall);
       },
       true},
      {"virtual and real wall",
       [&] {
         // Geometry and width are those of the previous row. Only Type differs, 255 against 0, so
         // a false answer can come from nothing else.
         return LineElement({0, 0}, {5000, 0}, 0, virtualWall);
       },
       [&] {
         return LineElement({1000, 0}, {3000, 0}, 0, realWall);
       },
       false},
      {"beddings of one section type",
       [] {
         return FaceElement(0, 0, 900, 900, 55, {{"SectionTypeID", 1}});
       },
       [] {
         return FaceElement(0, 0, 900, 900, 55, {{"SectionTypeID", 1}});
       },
       true},
      {"beddings of two section types",
       [] {
         return FaceElement(0, 0, 900, 900, 55, {{"SectionTypeID", 1}});
       },
       [] {
         // Both boxes are identical here as well, which leaves the section type, 1 against 2, as
         // the only ground for refusing the pair.
         return FaceElement(0, 0, 900, 900, 55, {{"SectionTypeID", 2}});
       },
       false},
      // The element model relates a spiral slab to nothing; the sides' drawings of one ramp
      // still pair where their bands overlap.
      {"spiral slabs overlapping", [] { return FaceElement(0, 0, 900, 900, 21); },
       [] { return FaceElement(300, 300, 1200, 1200, 21); }, true},
      {"spiral slabs apart", [] { return FaceElement(0, 0, 900, 900, 21); },
       [] { return FaceElement(3000, 0, 3900, 900, 21); }, false},
  };
  for (const Case& c : cases) {
    // The locals keep both elements alive during the check; the adapter passed by raw pointer
    // lives until the end of the full expression that calls IsMatch.
    auto a = c.A(), b = c.B();
    EXPECT_EQ(Adapt(a)->IsMatch(Adapt(b).get(), true), c.Same) << c.Name;
  }
  // A slab hole matches a missing partner; an ordinary element does not.
  auto hole = FaceElement(0, 0, 600, 800, 24, hole600x800);
  EXPECT_TRUE(Adapt(hole)->IsMatch(nullptr, true));
  auto door = FaceElement(0, 0, 900, 200, 4);
  EXPECT_FALSE(Adapt(door)->IsMatch(nullptr, true));
  // Type 24 must come out of the factory as the special adapter class and a door as the ordinary
  // one. The cast result is only compared with null, as the adapter is gone after the statement.
  EXPECT_NE(dynamic_cast<TVPQSpecEdoAdapter*>(Adapt(hole).get()), nullptr);
  EXPECT_EQ(dynamic_cast<TVPQSpecEdoAdapter*>(Adapt(door).get()), nullptr);
}

TEST(EdoAdapter, OverlapScoresRoundHalvesToEven) {
  // Faces of 400 x 100 overlapping by strips of 1, 3 and 5 mm: both shares are 0.25 %, 0.75 %
  // and 1.25 %, summed 0.5, 1.5 and 2.5.
  auto face = FaceElement(0, 0, 400, 100, 19);
  struct Case {
    double Overlap;
    int Score;
  };
  // Rounding halves upwards would give 1, 2 and 3 for the first three cases; rounding to the even
  // neighbour gives 0, 2 and 2. Full cover is 100 % of each face, hence 200.
  for (const Case& c : {Case{1, 0}, Case{3, 2}, Case{5, 2}, Case{400, 200}}) {
    // The other face starts Overlap before this one's right edge at 400. For 3 it runs from 397 to
    // 797, and the shared 3 x 100 is 300 of 40000, or 0.75 % of either face.
    auto other = FaceElement(400 - c.Overlap, 0, 800 - c.Overlap, 100, 19);
    EXPECT_EQ(Adapt(face)->OverlapScore(*Adapt(other)), c.Score) << c.Overlap;
  }
  // A line of 2000 covered by 10, 30 and 50 mm of the other's line: 0.5, 1.5 and 2.5 %. The
  // other may lie beside it: its projection counts.
  auto line = LineElement({0, 0}, {2000, 0}, 0, {{"Width", 200}});
  // Only the share of the asking line counts, unlike with faces. In the last case the other line
  // is 4000 long and only half covered, yet the score is 100 and not 150.
  for (const Case& c : {Case{10, 0}, Case{30, 2}, Case{50, 2}, Case{2000, 100}}) {
    auto other = LineElement({2000 - c.Overlap, 300}, {4000, 300}, 0, {{"Width", 200}});
    EXPECT_EQ(Adapt(line)->OverlapScore(*Adapt(other)), c.Score) << c.Overlap;
  }
  // A line against a face scores 0; a shapeless element -1.
  EXPECT_EQ(Adapt(line)->OverlapScore(*Adapt(face)), 0);
  auto shapeless = test::ElementOf(nullptr, 77, {});
  EXPECT_EQ(Adapt(shapeless)->OverlapScore(*Adapt(face)), -1);
  // Having no shape of its own decides before the list is looked at: a list with a proper face in
  // it still gives -1, not 0.
  EXPECT_EQ(Adapt(shapeless)->OverlapScoreOfList({Adapt(face)}), -1);

  // A list sums the overlaps: two faces of 400 x 100 covering half of this one each side.
  auto left = FaceElement(-200, 0, 200, 100, 19);
  auto right = FaceElement(200, 0, 600, 100, 19);
  // Each neighbour shares 200 x 100 with this face. Together that is all of its 40000, or 100 %,
  // and half of their joint 80000, or 50 %, so the sum is 150.
  EXPECT_EQ(Adapt(face)->OverlapScoreOfList({Adapt(left), Adapt(right)}), 150);
  auto first = LineElement({0, 0}, {500, 0}, 0, {{"Width", 200}});
  auto second = LineElement({1500, 0}, {2500, 0}, 0, {{"Width", 200}});
  // The first line covers 500, the second 500 from 1500 to 2000, together half of 2000. The face
  // in the list adds nothing and does not spoil the result either.
  EXPECT_EQ(Adapt(line)->OverlapScoreOfList({Adapt(first), Adapt(second), Adapt(face)}), 50);
}

TEST(EdoAdapter, CurvedFacesAddTheShapeDifference) {
  mxt::test::RegisterShapeClasses();
  auto plane = FaceElement(0, 0, 400, 100, 19);
  auto sphere = FaceElement(0, 0, 400, 100, 19);
  auto cone = FaceElement(0, 0, 400, 100, 19);
  // The kind is set on the finished shape, so the three faces keep the same outline and differ in
  // nothing but this number.
  dynamic_cast<mxt::TMXTFaceShape*>(sphere->GetShape())->SetElevKind(5);
  dynamic_cast<mxt::TMXTFaceShape*>(cone->GetShape())->SetElevKind(6);
  auto line = LineElement({0, 0}, {2000, 0}, 0, {{"Width", 200}});
  EXPECT_EQ(Adapt(plane)->ShapeDifference(*Adapt(plane)), 0);
  EXPECT_EQ(Adapt(plane)->ShapeDifference(*Adapt(sphere)), 5);
  EXPECT_EQ(Adapt(sphere)->ShapeDifference(*Adapt(plane)), 5);
  // The expected values are the distance between the two kinds, with the plane and the line
  // counting as 0: 5 against 0 is 5, 5 against 6 is 1. The order of the two sides does not matter.
  EXPECT_EQ(Adapt(sphere)->ShapeDifference(*Adapt(cone)), 1);
  EXPECT_EQ(Adapt(sphere)->ShapeDifference(*Adapt(line)), 5);
  EXPECT_EQ(Adapt(line)->ShapeDifference(*Adapt(line)), 0);
  // The difference enters in steps of 10000 on top of the overlap: 5 * 10000 + 200. Since full
  // overlap of two faces gives 200, the two parts cannot run into each other.
  EXPECT_EQ(Adapt(plane)->OverlapScore(*Adapt(sphere)), 50200);
}

TEST(EdoAdapter, DisplaySummariesByType) {
  // Elements without a name and outside a container (so without grade names).
  struct Case {
    int Type;
    test::TProps Props;
    const char* Text;
  };
  // With no name the text starts at the bracket. A missing grade leaves its separating blank
  // behind, before the size for walls and slabs and after it for beams and columns, so the blanks
  // in these strings are part of the expectation. Section types without a summary give an empty
  // text, while type 28 with the value 9 keeps its brackets around a blank.
  const Case cases[] = {
      {0, {{"Type", 255}}, "[虚墙]"},
      {0, {{"Type", 0}, {"Thickness", 240}, {"InnerOuterFlag", 1}}, "[ 240 外墙]"},
      {0, {{"Type", 0}, {"Thickness", 120}, {"InnerOuterFlag", 0}}, "[ 120 内墙]"},
      {1, {{"Thickness", 50}}, "[50]"},
      {4, {{"SectionTypeID", 0}, {"OpeningWidth", 900}, {"OpeningHeight", 2100}}, "[900*2100]"},
      {13, {{"SectionTypeID", 5}, {"OpeningWidth", 600}, {"OpeningHeight", 600}}, "[600*600]"},
      {5, {{"SectionTypeID", 2}}, "[异型]"},
      {7, {{"SectionTypeID", 3}}, "[参数化]"},
      {5, {{"SectionTypeID", 1}}, ""},
      {12, {{"SectionHeight", 180}}, "[180]"},
      {24, {{"SectionTypeID", 0}, {"Len", 800}, {"Width", 600}}, "[800*600]"},
      {14, {{"SectionTypeID", 1}, {"Width", 500}}, "[500]"},
      {24, {{"SectionTypeID", 4}}, "[自定义]"},
      {24, {{"SectionTypeID", 3}}, ""},
      {15, {{"SectionTypeID", 0}, {"SectionWidth", 250}, {"SectionHeight", 500}}, "[250*500 ]"},
      {25, {{"SectionTypeID", 1}, {"SectionWidth", 600}}, "[600 ]"},
      {47, {{"SectionTypeID", 2}}, "[异型]"},
      {19, {{"Thickness", 120}}, "[ 120]"},
      {27, {{"ColumnCapType", 9}}, "[上方下圆托板柱帽 ]"},
      {28, {{"ColumnBaseType", 4}}, "[下方上圆形上柱墩 ]"},
      {28, {{"ColumnBaseType", 9}}, "[ ]"},
      {51, {{"Height", 300}, {"Width", 800}}, "[300*800]"},
      {52, {{"SectionTypeID", 4}, {"Height", 600}}, "[600]"},
      {53,
       {{"SectionTypeID", 0}, {"Len", 1200}, {"Width", 1000}, {"Height", 700}},
       "[1200*1000*700]"},
      {33, {}, ""},
  };
  for (const Case& c : cases) {
    // The box is 100 x 100 in every row and appears in no expected text: the sizes shown come from
    // the properties, not from the shape.
    auto edo = FaceElement(0, 0, 100, 100, c.Type, c.Props);
    EXPECT_EQ(Adapt(edo)->GetDisplayText(), c.Text) << c.Type;
  }
  // A size the element does not have is the property values' error.
  auto beam = FaceElement(0, 0, 100, 100, 15, {{"SectionTypeID", 0}});
  // The same type and section type with both sizes set gave "[250*500 ]" in the table. Without
  // them the call must throw and not show a size of 0.
  EXPECT_THROW(Adapt(beam)->GetDisplayText(), base::Exception);
}

TEST(EdoAdapter, PropertyComparisonIsInstalledByTheReasonAnalysis) {
  auto a = FaceElement(0, 0, 100, 100, 19, {{"Thickness", 120}});
  auto b = FaceElement(0, 0, 100, 100, 19, {{"Thickness", 100}});
  // The adapters made here are temporaries. pa and pb are used long after these statements and
  // read the elements, so a and b must stay alive until the end of the test.
  auto pa = Adapt(a)->GetPropsAdapter();
  auto pb = Adapt(b)->GetPropsAdapter();
  // Cleared first, so the throw below does not depend on what ran earlier in the same process.
  SetSamePropsTest(nullptr);
  EXPECT_THROW(pa->HasSameProps(*pb, nullptr), base::Exception);
  SetSamePropsTest([](mxt::TMXTElementDrawObj& x, mxt::TMXTElementDrawObj& y, const auto&) {
    return x.GetPropValues()->GetInteger("Thickness") == y.GetPropValues()->GetInteger("Thickness");
  });
  EXPECT_FALSE(pa->HasSameProps(*pb, nullptr));
  EXPECT_TRUE(pa->HasSameProps(*pa, nullptr));
  // The installed function would otherwise outlast this test. The two reads that follow also show
  // that plain property access works without it.
  SetSamePropsTest(nullptr);
  EXPECT_EQ(pa->GetInt("Thickness"), 120);
  EXPECT_EQ(pa->GetEDO(), a.get());
}

TEST(EdoAdapter, FloorCodeListsSplitLikeCommaTexts) {
  using VPQEdoAdapters::SplitCommaText;
  EXPECT_EQ(SplitCommaText("1,2"), (std::vector<std::string>{"1", "2"}));
  // Blanks and tabs separate entries just as commas do, and those at the ends add none.
  EXPECT_EQ(SplitCommaText(" 1 2\t3 "), (std::vector<std::string>{"1", "2", "3"}));
  // Quotes keep the blank inside "F 1" from splitting it, and the two closing commas produce no
  // empty entries.
  EXPECT_EQ(SplitCommaText("\"F 1\",b2,,"), (std::vector<std::string>{"F 1", "b2"}));
  // Codes are compared without regard to case, but as whole entries: "F" is not found although "F
  // 1" begins with it.
  EXPECT_TRUE(VPQEdoAdapters::CodeInList("B2", SplitCommaText("\"F 1\",b2")));
  EXPECT_FALSE(VPQEdoAdapters::CodeInList("F", SplitCommaText("\"F 1\",b2")));
}

// ---- on the sample ----

using EdoContainerOnSample = test::SampleComparison;

// The EDO ids a container must wrap, in iterator order.
std::vector<std::int32_t> ComparableIds(mxt::TMXT2008Project4VPQ& project) {
  std::vector<std::int32_t> ids;
  auto it = project.GetEDOContainer()->CreateIteratorAll();
  for (it->First(); !it->Eof(); it->Next()) {
    mxt::TMXTElementDrawObj* edo = it->Current();
    const int type = edo->GetElementTypeID();
    // These exclusions state the container's rule a second time, straight on the model. A change
    // to what the container wraps has to be made here too, or the id lists no longer agree.
    if (type == 74 || type == 75 || type == 77 || edo->GetRefKind() == mxt::erk::Unit ||
        edo->ParentIsParamElement())
      continue;
    ids.push_back(edo->GetEDOID());
  }
  return ids;
}

// Records what a build shows.
class TAdapterProgress : public orva::IORVAProgressBarIntf {
 public:
  bool IsRunning() const override { return true; }
  void Start(int max) override { Max = max; }
  void End() override {}
  void SetPosition(int position) override { Last = position; }
  void Step() override {}
  void ShowText(const std::string& text) override { Text = text; }
  // Both start at -1, a value no count or zero-based position has, so a build that reports nothing
  // cannot pass for one that does.
  int Max = -1, Last = -1;
  std::string Text;
};

TEST_F(EdoContainerOnSample, BothSidesWrapEveryComparableElement) {
  // Opened on one thread, each side's adapters are built at its first request, which shows
  // the walk (a side-by-side open builds them ahead, without progress).
  struct TOneThread {
    // The destructor restores the default thread count even when an ASSERT leaves the test early;
    // later tests would otherwise go on with one thread.
    TOneThread() { SetRunThreadCount(1); }
    ~TOneThread() { SetRunThreadCount(kDefaultRunThreadCount); }
  } oneThread;
  // The fixture's project is closed before its file is opened again, and the new one is opened
  // only after the thread count is set, since the count has to hold during the opening.
  Project->Close();
  Project = std::make_shared<TVPQProject>();
  Project->Open(Box / "S.KVT", nullptr, true, true);
  // One recorder serves both sides. Each build overwrites its values, so they are checked within
  // the same round of the loop.
  TAdapterProgress progress;
  for (bool sideA : {true, false}) {
    auto container =
        sideA ? Project->GetEdoContainerA(&progress) : Project->GetEdoContainerB(&progress);
    auto& project = sideA ? *Project->GetProjectA() : *Project->GetProjectB();
    ASSERT_NE(container, nullptr);
    // Kept: the second request answers the same container.
    EXPECT_EQ(container, sideA ? Project->GetEdoContainerA() : Project->GetEdoContainerB());
    std::vector<std::int32_t> ids;
    int rooms = 0;
    for (int i = 0; i < container->Count(); ++i) {
      auto adapter = container->GetItem(i);
      ids.push_back(adapter->GetEDOID());
      EXPECT_EQ(container->FindByEDOID(adapter->GetEDOID()), adapter);
      EXPECT_EQ(adapter->GetRelationIndex(), -1);
      EXPECT_TRUE(adapter->GetInArea());
      // Tested in both directions: a type 24 element must have the special adapter, and no other
      // type may have it.
      EXPECT_EQ(dynamic_cast<TVPQSpecEdoAdapter*>(adapter.get()) != nullptr,
                adapter->GetElementTypeID() == 24);
      if (adapter->GetElementTypeID() != 32) continue;
      ++rooms;
      // The room's finishes: floor finish, ceiling, hung ceiling, four wall faces, the dado
      // and the skirting.
      std::vector<int> types;
      for (const auto& child : adapter->GetChildAdapters())
        types.push_back(child->GetElementTypeID());
      // Sorted because only the set of finishes and their number matter here, not the order in
      // which the room lists them.
      std::sort(types.begin(), types.end());
      EXPECT_EQ(types, (std::vector<int>{33, 34, 35, 36, 36, 36, 36, 37, 38}))
          << adapter->GetEDOID();
    }
    // Compares the order as well as the content, so the container has to keep the order of the
    // model's iterator.
    EXPECT_EQ(ids, ComparableIds(project));
    // The walk went over every element of the side.
    const int all = project.GetEDOContainer()->CreateIteratorAll()->Count();
    EXPECT_EQ(progress.Max, all);
    // Positions count from 0, so the last one is one below the total. The total includes elements
    // that get no adapter, as the walk passes over those too.
    EXPECT_EQ(progress.Last, all - 1);
    EXPECT_EQ(progress.Text, "初始化图元信息");
    // Relation indexes go back to -1 between runs.
    container->GetItem(0)->SetRelationIndex(4);
    container->ResetRelationIndexes();
    EXPECT_EQ(container->GetItem(0)->GetRelationIndex(), -1);
    // Without a room in the sample the check of the finishes would never run and the test would
    // pass on nothing.
    EXPECT_GT(rooms, 0);
    // Indexes just outside the range and an unknown id answer null and do not throw.
    EXPECT_EQ(container->GetItem(-1), nullptr);
    EXPECT_EQ(container->GetItem(container->Count()), nullptr);
    EXPECT_EQ(container->FindByEDOID(-5), nullptr);
  }
}

TEST_F(EdoContainerOnSample, DisplayTextsCarrySizesAndGrades) {
  auto container = Project->GetEdoContainerA();
  const std::vector<std::string> grades = {"C20", "C25", "C30", "C35"};
  int columns = 0, slabs = 0;
  for (int i = 0; i < container->Count(); ++i) {
    auto adapter = container->GetItem(i);
    auto props = adapter->GetPropsAdapter();
    // A second request has to return the very same properties adapter, not an equal copy.
    EXPECT_EQ(props, adapter->GetPropsAdapter());
    const std::string name = adapter->GetElementName();
    const int type = adapter->GetElementTypeID();
    if (type != 25 && type != 19 && type != 32) continue;
    const std::string text = adapter->GetDisplayText();
    // Columns of any other section type fall through all branches and are not checked, as their
    // text has another form.
    if (type == 25 && props->GetInt("SectionTypeID") == 0) {
      ++columns;
      const std::string sizes = std::to_string(props->GetInt("SectionWidth")) + "*" +
                                std::to_string(props->GetInt("SectionHeight"));
      bool found = false;
      // The grade varies between elements, so any of the four is accepted. A 500 x 400 column of
      // C30 reads name[500*400 C30], size first; slabs put the grade first.
      for (const auto& grade : grades) found |= text == name + "[" + sizes + " " + grade + "]";
      EXPECT_TRUE(found) << text;
    } else if (adapter->GetElementTypeID() == 19) {
      ++slabs;
      bool found = false;
      for (const auto& grade : grades)
        found |=
            text == name + "[" + grade + " " + std::to_string(props->GetInt("Thickness")) + "]";
      EXPECT_TRUE(found) << text;
    } else if (adapter->GetElementTypeID() == 32) {
      EXPECT_EQ(text, name);
    }
  }
  // Both counters guard against a sample in which the branches above were never entered.
  EXPECT_GT(columns, 0);
  EXPECT_GT(slabs, 0);
}

TEST_F(EdoContainerOnSample, FloorNumbersAndFloorLists) {
  auto container = Project->GetEdoContainerA();
  auto first = container->GetItem(0);
  auto floor = first->GetEDO()->GetFloorRecord();
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(first->GetFloorCode(), floor->GetAsString("Code"));
  EXPECT_EQ(first->StdFloorCount(), floor->GetAsInteger("StdFloorCount"));
  const std::int32_t stored = floor->GetAsInteger("StartFloorNo");
  EXPECT_EQ(first->GetStartFloorNo(), stored);
  {
    // A floor submitted without a start number; the side is read-only but for such edits.
    TVPQSideEditScope edit(Project->GetProjectA()->GetModel());
    floor->SetAsInteger("StartFloorNo", 0);
    // The adapter has already answered the stored number above. It must read the record again to
    // see the 0, which it reports as having no start number.
    EXPECT_EQ(first->GetStartFloorNo(), kNoStartFloorNo);
    // Put back while the edit scope is still open, because the side takes no edits outside it.
    floor->SetAsInteger("StartFloorNo", stored);
  }

  // Floors "1" and "2": an empty type set takes every type.
  auto onFloor1 = container->GetAdaptersOnFloors("1", {});
  int expected = 0;
  std::set<int> types;
  for (int i = 0; i < container->Count(); ++i)
    if (container->GetItem(i)->GetFloorCode() == "1") {
      ++expected;
      types.insert(container->GetItem(i)->GetElementTypeID());
    }
  EXPECT_EQ(static_cast<int>(onFloor1.size()), expected);
  // More than three types on the floor show that the empty set really let different types through.
  EXPECT_GT(types.size(), 3u);
  // Split at the blank with the quotes removed, the list names floors 1 and 2, and these two hold
  // every element of the side.
  EXPECT_EQ(static_cast<int>(container->GetAdaptersOnFloors(" 1 \"2\"", {}).size()),
            container->Count());
  for (const auto& wall : container->GetAdaptersOnFloors("1,2", {0}))
    EXPECT_EQ(wall->GetElementTypeID(), 0);
  EXPECT_TRUE(container->GetAdaptersOnFloors("3", {}).empty());
}

TEST_F(EdoContainerOnSample, CandidatesReachAroundRoomsAndSortByFloor) {
  auto container = Project->GetEdoContainerB();
  for (int i = 0; i < container->Count(); ++i) {
    auto room = container->GetItem(i);
    if (room->GetElementTypeID() != 32) continue;
    const mxt::TMXTBox3d box = room->GetBox();
    bool beyondOwnBox = false;
    for (const auto& candidate : container->GetCandidates(*room)) {
      const mxt::TMXTBox3d other = candidate->GetBox();
      // Candidates may lie up to 1000 above or below the room, and 0.01 absorbs rounding. Both
      // comparisons together require the widened height range and the candidate's to touch.
      EXPECT_LE(other.MinZ, box.MaxZ + 1000 + 0.01);
      EXPECT_GE(other.MaxZ, box.MinZ - 1000 - 0.01);
      // Notes a candidate that lies wholly above or below the room, by more than 1. It proves that
      // the widened range was searched and not just the room's own box.
      beyondOwnBox |= other.MinZ > box.MaxZ + 1 || other.MaxZ < box.MinZ - 1;
      EXPECT_NE(candidate->GetElementTypeID(), 24);
      EXPECT_EQ(candidate->GetSortKey(), -1);
    }
    EXPECT_TRUE(beyondOwnBox) << "nothing found within the metre around room " << room->GetEDOID();
  }
  // Over all elevations: the query's own floor first, then the others, each by EDO id.
  auto wall = container->GetAdaptersOnFloors("2", {0}).front();
  auto candidates = container->GetCandidatesOnFloors(*wall, "1,2", {0});
  ASSERT_GT(candidates.size(), 2u);
  bool otherFloorSeen = false, bothFloors = false;
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const bool own = candidates[k]->GetFloorCode() == "2";
    EXPECT_EQ(candidates[k]->GetElementTypeID(), 0);
    if (!own) otherFloorSeen = true;
    if (own) {
      // Once a candidate of another floor has appeared, one of the query's own floor must not
      // follow.
      EXPECT_FALSE(otherFloorSeen) << "own floor after another";
    }
    // Becomes true as soon as another floor turns up. Without this the order check would also hold
    // for a list from floor 2 alone.
    bothFloors |= otherFloorSeen;
    // Ids are compared only between neighbours of the same part. With 5, 9 on the own floor and 3,
    // 7 on the other, the step from 9 to 3 is allowed. The strict comparison also rules out
    // duplicates.
    if (k > 0 && (candidates[k - 1]->GetFloorCode() == "2") == own) {
      EXPECT_LT(candidates[k - 1]->GetEDOID(), candidates[k]->GetEDOID());
    }
  }
  EXPECT_TRUE(bothFloors);
  // One floor code without a comma is taken whole.
  for (const auto& c : container->GetCandidatesOnFloors(*wall, "1", {0}))
    EXPECT_EQ(c->GetFloorCode(), "1");
  // With no comma, "1 2" is one code that no floor has. GetAdaptersOnFloors differs: it splits
  // such a text at the blank.
  EXPECT_TRUE(container->GetCandidatesOnFloors(*wall, "1 2", {0}).empty());
}

TEST_F(EdoContainerOnSample, PreparedQueriesAnswerAsTheModelDoes) {
  auto a = Project->GetEdoContainerA();
  auto b = Project->GetEdoContainerB();
  // Every element of both sides asks side B: around its box, for its own type, for three
  // types on floors "1,2" and on floor "2" over all elevations, and for ribbon elements,
  // which the sample has none of.
  auto ask = [&] {
    std::vector<std::vector<std::int32_t>> answers;
    for (auto* side : {a.get(), b.get()})
      for (int i = 0; i < side->Count(); ++i) {
        auto e = side->GetItem(i);
        for (const auto& list :
             {b->GetCandidates(*e), b->GetCandidatesOfTypes(*e, {e->GetElementTypeID()}),
              b->GetCandidatesOnFloors(*e, "1,2", {0, 19, 25}),
              b->GetCandidatesOnFloors(*e, "2", {0, 19, 25}),
              b->GetCandidatesOfTypes(*e, {8, 9})}) {
          // Each query gets its own list even when it finds nothing, so the answers of two rounds
          // line up by position, five for each element.
          answers.emplace_back();
          for (const auto& candidate : list) answers.back().push_back(candidate->GetEDOID());
        }
      }
    return answers;
  };
  b->ResetRelationIndexes();
  const auto unprepared = ask();
  std::size_t found = 0;
  for (const auto& answer : unprepared) found += answer.size();
  // More than one hit per query on average, so the equalities below do not merely compare empty
  // lists.
  EXPECT_GT(found, unprepared.size());
  // Must succeed, as the next round would otherwise only repeat the unprepared one.
  ASSERT_TRUE(b->PrepareConcurrentQueries());
  EXPECT_EQ(ask(), unprepared);
  b->EndConcurrentQueries();
  // Ending the prepared state must lead back to the same ids in the same order.
  EXPECT_EQ(ask(), unprepared);
}

}  // namespace
}  // namespace vpq
