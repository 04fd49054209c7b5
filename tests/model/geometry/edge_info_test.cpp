/*
 * Checks the small data objects attached to the edges of a shape: how a registry picks their
 * class, how they are stored as bytes, when they report a change, and how they are copied and
 * compared. The factory looks a class up by element type and sub-kind and hands back the base
 * class, so registration has to come first and the fixture does it before each test. The byte
 * table serves both directions: an object filled by setters must write it, and a fresh one must
 * read it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "geom/polygon.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/point_shape.h"
#include "shape_test_support.h"

namespace mxt::test {
namespace {

class EdgeInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterShapeClasses(); }
};

TEST_F(EdgeInfoTest, RegistryMapsElementTypeAndSubKindToClass) {
  struct TCase {
    int Type, SubKind;
    const char* ClassName;
  };
  // An empty name marks a key without a class, for which the factory returns null. Type 67 is
  // split by sub-kind: 0 gives the rolled edge factor, 1 the ridge line, 2 and 10 nothing.
  for (const TCase& c : std::initializer_list<TCase>{{40, 0, "TSlopeFactorEdgeInfo"},
                                                     {45, 0, "TSlopeFactorEdgeInfo"},
                                                     {87, 0, "TSlopeFactorEdgeInfo"},
                                                     {89, 0, "TSlopeFactorEdgeInfo"},
                                                     {48, 0, "TRaftFDEdgeInfo"},
                                                     {30, 0, "TRecStairsStartEdgeInfo"},
                                                     {32, 0, "TRoomEdgeInfo"},
                                                     {67, 0, "TRolledEdgeFactorEdgeInfo"},
                                                     {67, 1, "TRidgeLineEdgeInfo"},
                                                     {62, 0, "TFootStepEdgeInfo"},
                                                     {55, 0, "TBeddingEdgeInfo"},
                                                     {56, 0, "TSumpEdgeInfo"},
                                                     {33, 0, "TFloorFinishEdgeInfo"},
                                                     {31, 0, ""},
                                                     {46, 0, ""},
                                                     {67, 2, ""},
                                                     {67, 10, ""},
                                                     {6, 7, ""}}) {
    SCOPED_TRACE(std::to_string(c.Type) + "/" + std::to_string(c.SubKind));
    auto info = TEdgeInfoFactroy::CreateEdgeInfo(c.Type, c.SubKind);
    EXPECT_EQ(info ? info->ClassName() : "", c.ClassName);
  }
}

TEST_F(EdgeInfoTest, FirstRegistrationOfAKeyStays) {
  // Key 48 was taken in SetUp, so the call returns false, and the name read back next shows that
  // the refusal left the first entry in place.
  EXPECT_FALSE(TEdgeInfoFactroy::RegisterEdgeInfo(48, EdgeInfoClassOf<TFootStepEdgeInfo>()));
  EXPECT_EQ(TEdgeInfoFactroy::EdgeInfoClassName(48), "TRaftFDEdgeInfo");
  EXPECT_FALSE(TEdgeInfoFactroy::RegisterEdgeInfo(48, EdgeInfoClassOf<TFootStepEdgeInfo>(), 10));
}

// Each class's data against hand-built bytes, in both directions, and cut short at every
// length.
TEST_F(EdgeInfoTest, StreamDataMatchesHandBuiltBytes) {
  struct TCase {
    int Type, SubKind;
    std::function<void(TEdgeInfo&)> Fill;
    std::string Bytes;
  };
  // Numbers are stored low byte first: the float 1.5 is 3fc00000 and appears as 00 00 c0 3f, while
  // the width 200 is an eight-byte double, 4069000000000000.
  const std::vector<TCase> cases = {
      {40, 0,
       [](TEdgeInfo& e) {
         auto& s = dynamic_cast<TSlopeFactorEdgeInfo&>(e);
         s.SetSlopeFactor(1.5f);
         s.SetWorkingFaceWidth(200);
       },
       Hex("00 00 c0 3f  00 00 00 00 00 00 69 40")},
      {67, 0, [](TEdgeInfo& e) { dynamic_cast<TRolledEdgeFactorEdgeInfo&>(e).SetFactor(0.5); },
       Hex("00 00 00 00 00 00 e0 3f")},
      {67, 1, [](TEdgeInfo& e) { dynamic_cast<TRidgeLineEdgeInfo&>(e).SetIsRidge(1); }, Hex("01")},
      {48, 0,
       [](TEdgeInfo& e) {
         auto& r = dynamic_cast<TRaftFDEdgeInfo&>(e);
         r.SetSlopeKind(2);
         r.SetValues({300, 500});
       },
       // header 1, kind 2, two values: 4 + 1 + 4 + 16 = 25 bytes
       Hex("01 00 00 00  02  02 00 00 00  00 00 00 00 00 c0 72 40  00 00 00 00 00 40 7f 40")},
      {32, 0,
       [](TEdgeInfo& e) {
         dynamic_cast<TRoomEdgeInfo&>(e).SetIds({7, -1});
       },
       Hex("02 00 00 00  07 00 00 00  ff ff ff ff")},
      {62, 0, [](TEdgeInfo& e) { dynamic_cast<TFootStepEdgeInfo&>(e).SetValue(1000); },
       Hex("00 00 00 00 00 40 8f 40")},
      {55, 0,
       [](TEdgeInfo& e) {
         // Same layout as type 48, header, kind byte, count, values: 4 + 1 + 4 + 8 = 17 bytes.
         // Type 56 below has no kind byte and takes 16.
         auto& b = dynamic_cast<TBeddingEdgeInfo&>(e);
         b.SetKind(3);
         b.SetValues({50});
       },
       Hex("01 00 00 00  03  01 00 00 00  00 00 00 00 00 00 49 40")},
      {56, 0, [](TEdgeInfo& e) { dynamic_cast<TSumpEdgeInfo&>(e).SetValues({100}); },
       Hex("01 00 00 00  01 00 00 00  00 00 00 00 00 00 59 40")},
      {33, 0, [](TEdgeInfo& e) { dynamic_cast<TFloorFinishEdgeInfo&>(e).SetValue(12.5); },
       Hex("00 00 00 00 00 00 29 40")},
  };
  for (const TCase& c : cases) {
    auto written = TEdgeInfoFactroy::CreateEdgeInfo(c.Type, c.SubKind);
    SCOPED_TRACE(written->ClassName());
    c.Fill(*written);
    EXPECT_EQ(BytesOf(*written), c.Bytes);

    // A second, unfilled object does the reading, so values set by Fill cannot hide a field that
    // was not read.
    auto read = TEdgeInfoFactroy::CreateEdgeInfo(c.Type, c.SubKind);
    base::TMemoryStream stream(c.Bytes);
    read->LoadFromStream(stream);
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_EQ(BytesOf(*read), c.Bytes);

    // Cuts run from 0 to one byte short of the full record, so for the 25 bytes of type 48 the
    // lengths 0 to 24 must each throw.
    for (std::size_t cut = 0; cut < c.Bytes.size(); ++cut) {
      base::TMemoryStream shortStream(c.Bytes.substr(0, cut));
      auto partial = TEdgeInfoFactroy::CreateEdgeInfo(c.Type, c.SubKind);
      EXPECT_THROW(partial->LoadFromStream(shortStream), base::EReadError) << "cut " << cut;
    }
  }
}

// Reading nothing keeps the value already held, here 1, instead of throwing. This class could not
// stand in the table above, where a cut of 0 has to raise EReadError.
TEST_F(EdgeInfoTest, StairsStartByteMayBeMissing) {
  TRecStairsStartEdgeInfo info;
  info.SetIsStart(1);
  base::TMemoryStream empty;
  info.LoadFromStream(empty);
  EXPECT_EQ(info.GetIsStart(), 1);
  base::TMemoryStream zero(Hex("00"));
  info.LoadFromStream(zero);
  EXPECT_EQ(info.GetIsStart(), 0);
}

TEST_F(EdgeInfoTest, ImpossibleCountsAreRefusedBeforeAllocating) {
  // 2^31-1 doubles would need about 16 GiB while eight bytes follow, and a count of -1 would turn
  // huge if taken as unsigned. Both must end in EReadError, not in a failed allocation.
  for (const std::string& bytes :
       {Hex("01 00 00 00  00  ff ff ff 7f  00 00 00 00 00 00 00 00"),  // 2^31-1 values
        Hex("01 00 00 00  00  ff ff ff ff")}) {                        // -1 values
    TRaftFDEdgeInfo raft;
    base::TMemoryStream stream(bytes);
    EXPECT_THROW(raft.LoadFromStream(stream), base::EReadError);
  }
  TRoomEdgeInfo room;
  // The count is 0x40000000 ids of four bytes, 2^32 bytes in all, which would wrap to 0 in 32-bit
  // arithmetic and pass a size check made that way.
  base::TMemoryStream stream(Hex("00 00 00 40"));
  EXPECT_THROW(room.LoadFromStream(stream), base::EReadError);
}

TEST_F(EdgeInfoTest, SettersReportOnlyRealChanges) {
  struct TCase {
    const char* What;
    std::function<std::unique_ptr<TEdgeInfo>()> Make;
    std::function<void(TEdgeInfo&)> Same, Different;
  };
  // The starting values are set before OnChanged is attached, so they are not counted. The other
  // two cases set nothing and need a fresh object to hold 0, or their Same call would report.
  auto slope = [] {
    auto e = std::make_unique<TSlopeFactorEdgeInfo>();
    e->SetSlopeFactor(1.0f);
    e->SetWorkingFaceWidth(300);
    return std::unique_ptr<TEdgeInfo>(std::move(e));
  };
  // The slope factor has a tolerance: 1.00005 is 0.00005 away from 1 and silent, 1.001 is 0.001
  // away and reported. The floor finish value has none that would swallow 1e-6.
  const std::vector<TCase> cases = {
      {"slope factor within 1e-4", slope,
       [](TEdgeInfo& e) { dynamic_cast<TSlopeFactorEdgeInfo&>(e).SetSlopeFactor(1.00005f); },
       [](TEdgeInfo& e) { dynamic_cast<TSlopeFactorEdgeInfo&>(e).SetSlopeFactor(1.001f); }},
      {"working face width", slope,
       [](TEdgeInfo& e) { dynamic_cast<TSlopeFactorEdgeInfo&>(e).SetWorkingFaceWidth(300); },
       [](TEdgeInfo& e) { dynamic_cast<TSlopeFactorEdgeInfo&>(e).SetWorkingFaceWidth(300.01); }},
      {"ridge", [] { return std::unique_ptr<TEdgeInfo>(std::make_unique<TRidgeLineEdgeInfo>()); },
       [](TEdgeInfo& e) { dynamic_cast<TRidgeLineEdgeInfo&>(e).SetIsRidge(0); },
       [](TEdgeInfo& e) { dynamic_cast<TRidgeLineEdgeInfo&>(e).SetIsRidge(1); }},
      {"floor finish",
       [] { return std::unique_ptr<TEdgeInfo>(std::make_unique<TFloorFinishEdgeInfo>()); },
       [](TEdgeInfo& e) { dynamic_cast<TFloorFinishEdgeInfo&>(e).SetValue(0); },
       [](TEdgeInfo& e) { dynamic_cast<TFloorFinishEdgeInfo&>(e).SetValue(1e-6); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    auto info = c.Make();
    int events = 0;
    info->OnChanged = [&](TMXTUpdateAbleObject*) { ++events; };
    c.Same(*info);
    EXPECT_EQ(events, 0);
    // A reporting setter turns notification back on.
    info->SetNotifyEnabled(false);
    c.Different(*info);
    EXPECT_EQ(events, 1);
  }
}

TEST_F(EdgeInfoTest, FootStepStaysSilentWhileNotificationIsOff) {
  TFootStepEdgeInfo info;
  int events = 0;
  info.OnChanged = [&](TMXTUpdateAbleObject*) { ++events; };
  info.SetNotifyEnabled(false);
  // Unlike the setters in the previous test, this one does not switch notification back on; the
  // value is stored all the same.
  info.SetValue(5);
  EXPECT_EQ(events, 0);
  EXPECT_EQ(info.GetValue(), 5);
  info.SetNotifyEnabled(true);
  info.SetValue(5);
  EXPECT_EQ(events, 0);
  info.SetValue(6);
  EXPECT_EQ(events, 1);
}

TEST_F(EdgeInfoTest, AssignCopiesTheSameClassOnlyAndNeverTheHeader) {
  TRaftFDEdgeInfo source;
  base::TMemoryStream stream(Hex("07 00 00 00  02  01 00 00 00  00 00 00 00 00 c0 72 40"));
  source.LoadFromStream(stream);
  ASSERT_EQ(source.GetHeader(), 7);

  TRaftFDEdgeInfo copy;
  copy.Assign(source);
  EXPECT_EQ(copy.GetHeader(), 1);
  EXPECT_EQ(copy.GetSlopeKind(), 2);
  EXPECT_EQ(copy.GetValues(), std::vector<double>{300});

  TBeddingEdgeInfo other;
  other.SetKind(5);
  // Assigning from another class is ignored without an exception: the kind stays 2 and does not
  // become 5.
  copy.Assign(other);
  EXPECT_EQ(copy.GetSlopeKind(), 2);
  EXPECT_EQ(copy.GetValues(), std::vector<double>{300});
}

TEST_F(EdgeInfoTest, RaftSameAsComparesKindAndValues) {
  auto raft = [](std::uint8_t kind, std::vector<double> values) {
    auto r = std::make_unique<TRaftFDEdgeInfo>();
    r->SetSlopeKind(kind);
    r->SetValues(values);
    return r;
  };
  TFootStepEdgeInfo foot;
  struct TCase {
    const char* What;
    std::unique_ptr<TRaftFDEdgeInfo> Self;
    const IEdgeInfo* Other;
    bool Same;
  };
  // TCase holds Other as a bare pointer, so these objects need owners that live until the loop is
  // done.
  auto equal = raft(1, {300, 500});
  auto otherKind = raft(2, {300, 500});
  auto fewer = raft(1, {300});
  auto longer = raft(1, {300, 500, 700});
  auto differs = raft(1, {300, 501});
  auto empty = raft(1, {});
  // Only the values of Self are looked for in Other, so {300, 500} matches {300, 500, 700} but not
  // {300}; the comparison is not symmetric. An empty Self does not match even another empty one of
  // the same kind.
  TCase cases[] = {
      {"equal", raft(1, {300, 500}), equal.get(), true},
      {"other longer", raft(1, {300, 500}), longer.get(), true},
      {"kind differs", raft(1, {300, 500}), otherKind.get(), false},
      {"value differs", raft(1, {300, 500}), differs.get(), false},
      {"other has fewer values", raft(1, {300, 500}), fewer.get(), false},
      {"no values", raft(1, {}), empty.get(), false},
      {"nil", raft(1, {300}), nullptr, false},
      {"another class", raft(0, {300}), &foot, false},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.Self->SameAs(c.Other), c.Same) << c.What;
}

TEST_F(EdgeInfoTest, SumpReadsSlopeInputOfItsElement) {
  TSumpEdgeInfo loose;
  EXPECT_EQ(loose.GetSlopeInput(), 0);

  geom::THVNMultiPolygon2d section;
  section.Add(geom::THVNPolygon2d::FromRect({0, 0}, 400, 400));
  TMXTPointShape shape(&section);
  auto values = std::make_shared<TMapPropValues>();
  values->Integers["SlopeInput"] = 2;
  shape.SetPropValues(values);
  auto sump = std::make_unique<TSumpEdgeInfo>();
  // SetEdgeInfo takes ownership, so a bare pointer is kept to question the object afterwards; it
  // is valid while the shape keeps it.
  const TSumpEdgeInfo* held = sump.get();
  shape.SetEdgeInfo(1, std::move(sump));
  EXPECT_EQ(held->GetSlopeInput(), 2);
}

}  // namespace
}  // namespace mxt::test
