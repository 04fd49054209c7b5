/*
 * Checks how drawing objects are loaded from rows, found, iterated and stored through a
 * TMXTZEBDAO. A test adds element rows to a fresh model, runs a load, then takes each object back
 * from its row with EDOOfRecord and compares it with the rows and the load report. Objects are
 * reached only as raw pointers through their rows, so the fixture deletes them while the model
 * that holds those rows is still there. The shape hooks are static and shared by all loads, so
 * they are installed before each test and reset after it.
 */
#include "model/core/edo_dao.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/table.h"
#include "engine/view.h"
#include "model/core/edo_class_registry.h"
#include "model/core/load_helpers.h"
#include "model/core/stub_display_style.h"
#include "model/core/zeb_data_source.h"
#include "takeoff_fixture.h"

namespace mxt::test {
namespace {

// A display style with a fixed id.
class TFixedStyle : public TStubDisplayStyle {
 public:
  explicit TFixedStyle(std::int32_t id) : TStubDisplayStyle(id) {}
};

class EDODAOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Covers every element type the tests below add, so each of their rows can be built as a
    // TTestEDO.
    for (int type : {0, 4, 12, 51, 55, 78})
      StandIns.Set(MXTElementDrawObj::EDOClassOf<TTestEDO>("TTestEDO"), type);
    // A row with an empty GeoData has no shape; any other blob reads as a test shape.
    MXTZEBLoadDAO::SetShapeHooks(
        {[](base::TStream& stream, std::shared_ptr<IPropValues>) -> std::unique_ptr<TMXTShape> {
           if (stream.Size() == 0) return nullptr;
           return std::make_unique<TTestShape>();
         },
         nullptr, nullptr});
    // Source gets its model before the DAO is built over it. Tests that swap the model repeat
    // these steps in the same order.
    Model = TakeoffModel();
    Source.Model = Model;
    DAO = std::make_unique<TMXTZEBDAO>(Source);
  }
  void TearDown() override {
    // The objects go first, while Model still has the rows that lead to them. The hooks are then
    // emptied so that no later test inherits them.
    FreeAll();
    MXTZEBLoadDAO::SetShapeHooks({});
  }

  // An element with its EDO row: id*10 is the EDOID.
  TElementRows Add(int id, int type, int floor = 1, bool withShape = true) {
    // Add(2, 0) gives EDOID 20 and the description "E2". The text "shape" only has to be
    // non-empty, because the fixture's hook looks at the size alone; without it the row has no
    // shape and fails to load.
    auto rows = AddElement(*Model, id, type, floor, "E" + std::to_string(id));
    if (withShape) rows.EDO->SetValue("GeoData", base::Variant::FromBytes("shape"));
    return rows;
  }
  TMXTElementDrawObj* EDOOf(const TElementRows& rows) {
    return MXTElementDrawObj::EDOOfRecord(*rows.EDO);
  }
  // Walks the current model's table, so it must run before Model is replaced. Rows that failed to
  // load give null, which delete ignores.
  void FreeAll() {
    auto table = Model->FindTable("Business", "ElementDrawObj");
    for (int i = 0; i < table->Count(); ++i) delete MXTElementDrawObj::EDOOfRecord(*table->Item(i));
  }
  // Keeps the order of the report, since the tests compare the whole list and so check the order
  // of failures too.
  std::vector<std::int32_t> FailedIDs() const {
    std::vector<std::int32_t> ids;
    for (const auto& f : DAO->GetLoadReport().Failures) ids.push_back(f.RecordID);
    return ids;
  }

  TEDOClassStandIns StandIns;
  std::shared_ptr<zeb::IZEBModel> Model;
  TMXTZEBDataSource Source;
  std::unique_ptr<TMXTZEBDAO> DAO;
};

TEST_F(EDODAOTest, ChildBeforeParentIsBuiltOnceWithItsParent) {
  auto door = Add(1, 4);
  auto wall = Add(2, 0);
  // Row 10 comes first and names row 20 as its parent, so the load has to build the wall while it
  // is still working on the door, and must not build it again when it reaches row 20.
  door.EDO->SetValue("EDOPID", 20);
  DAO->LoadAll("ProjData.ZEB");
  ASSERT_NE(EDOOf(wall), nullptr);
  ASSERT_NE(EDOOf(door), nullptr);
  EXPECT_EQ(EDOOf(door)->GetParentEDO(), EDOOf(wall));
  EXPECT_TRUE(DAO->GetLoadReport().Failures.empty());

  // A second pass builds nothing new.
  TMXTElementDrawObj* first = EDOOf(wall);
  DAO->LoadAll("ProjData.ZEB");
  EXPECT_EQ(EDOOf(wall), first);
  EXPECT_EQ(DAO->FindEDOByID(20), first);
  EXPECT_EQ(DAO->FindEDOByID(999), nullptr);
}

TEST_F(EDODAOTest, BadRowsAreReportedAndTheLoadGoesOn) {
  auto orphan = Add(1, 4);
  orphan.EDO->SetValue("EDOPID", 777);  // no such parent
  auto a = Add(2, 0);
  auto b = Add(3, 0);
  a.EDO->SetValue("EDOPID", 30);  // a and b are each other's parent
  b.EDO->SetValue("EDOPID", 20);
  auto shapeless = Add(4, 51, 1, false);
  auto good = Add(5, 55);
  DAO->LoadAll("ProjData.ZEB");

  // Each bad row is listed once and in row order, even though following the parent of 20 leads to
  // 30 and back to 20. Row 50 comes after all of them and still loads.
  EXPECT_EQ(FailedIDs(), (std::vector<std::int32_t>{10, 20, 30, 40}));
  // A find result of 0 means that the message begins with this text. The last failure belongs to
  // row 40, the one without a shape.
  EXPECT_EQ(DAO->GetLoadReport().Failures.back().Message.find("shape is nil"), 0u);
  for (auto* rows : {&orphan, &a, &b, &shapeless}) EXPECT_EQ(EDOOf(*rows), nullptr);
  EXPECT_NE(EDOOf(good), nullptr);
}

TEST_F(EDODAOTest, ShapesReadTheBytesOfTheirOwnRows) {
  // Each shape is read from its row's GeoData from the first byte: what every read saw.
  std::vector<std::string> read;
  // Replaces the fixture's hook for this test only. It writes to the local list above, so the
  // order of entries shows the order in which shapes were read.
  MXTZEBLoadDAO::SetShapeHooks(
      {[&read](base::TStream& stream, std::shared_ptr<IPropValues>) -> std::unique_ptr<TMXTShape> {
         std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
         if (!bytes.empty()) stream.ReadBuffer(bytes.data(), bytes.size());
         read.push_back(bytes);
         if (bytes.empty()) return nullptr;
         return std::make_unique<TTestShape>();
       },
       nullptr, nullptr});
  // A blob longer than a short string's inline room, one with a zero byte, and none.
  const std::string longer(300, 'g');
  // The explicit length keeps all three bytes; built from the literal alone, the string would end
  // at "a".
  const std::string zeroed("a\0b", 3);
  Add(1, 0).EDO->SetValue("GeoData", base::Variant::FromBytes(longer));
  Add(2, 0).EDO->SetValue("GeoData", base::Variant::FromBytes(zeroed));
  Add(3, 0, 1, false);
  DAO->LoadAll("");
  // The row without a blob still reaches the hook, with an empty stream, and fails only because
  // the hook then returns null.
  EXPECT_EQ(read, (std::vector<std::string>{longer, zeroed, ""}));
  EXPECT_EQ(FailedIDs(), (std::vector<std::int32_t>{30}));
}

// A load finds each type's tables once for all its elements: elements of one type still read
// their own rows and private values, and a type without a private-property table has none.
TEST_F(EDODAOTest, ElementsOfOneTypeReadTheirOwnRowsAndPrivateValues) {
  Source.PropSchema = PropSchema();
  // The door stands between the two walls, so the load changes type and comes back to the first
  // one.
  auto first = Add(1, 0), door = Add(2, 4), second = Add(3, 0);
  // SetPrivateValue writes to the row's PropData, which is where the load finds the value again.
  // The two grades differ so that a mix-up between the walls shows.
  PropValuesOf(first, Source.PropSchema)->SetPrivateValue("Grade", 41, false);
  PropValuesOf(second, Source.PropSchema)->SetPrivateValue("Grade", 42, false);
  DAO->LoadAll("");
  ASSERT_TRUE(FailedIDs().empty());
  for (const auto& [rows, grade] : {std::pair{&first, 41}, std::pair{&second, 42}}) {
    SCOPED_TRACE(grade);
    auto values = EDOOf(*rows)->GetPropValues();
    ASSERT_NE(values->GetGeoRecord(), nullptr);
    ASSERT_NE(values->GetMXTRecord(), nullptr);
    EXPECT_TRUE(values->GetGeoRecord()->IsSame(*rows->Geo));
    EXPECT_TRUE(values->GetMXTRecord()->IsSame(*rows->Mxt));
    EXPECT_EQ(values->GetInteger("Grade"), grade);
  }
  auto doorValues = EDOOf(door)->GetPropValues();
  ASSERT_NE(doorValues->GetGeoRecord(), nullptr);
  EXPECT_TRUE(doorValues->GetGeoRecord()->IsSame(*door.Geo));
  // Type 4 has a _GEO table only, so the other two records must be null and not those of the wall
  // loaded just before.
  EXPECT_EQ(doorValues->GetMXTRecord(), nullptr);
  EXPECT_EQ(doorValues->GetPropDataRecord(), nullptr);
}

// Rows enough for the load to look element rows up ahead on helpers: every element still gets
// its own rows and private values, parents later in the rows are built first, and the rows that
// fail are reported in row order, as a load on one thread has it.
TEST_F(EDODAOTest, ManyRowsLookedUpAheadBuildAsInTurn) {
  // The same data is loaded with no helpers and then with two, and both passes must meet the same
  // expectations.
  for (const int helpers : {0, 2}) {
    SCOPED_TRACE(helpers);
    // Objects of the previous pass can be reached only through the old model's table, so they are
    // freed before it is replaced.
    FreeAll();
    Model = TakeoffModel();
    Source.Model = Model;
    Source.PropSchema = PropSchema();
    DAO = std::make_unique<TMXTZEBDAO>(Source);
    constexpr int kRows = 2600;
    const int types[] = {0, 4, 51};
    std::vector<TElementRows> rows;
    std::vector<std::int32_t> failed;
    for (int id = 1; id <= kRows; ++id) {
      // Rows 97, 194 and so on get no shape. Types follow id % 3: id 3 is type 0, id 4 is type 4
      // and id 5 is type 51.
      const bool shapeless = id % 97 == 0;
      rows.push_back(Add(id, types[id % 3], 1, !shapeless));
      if (types[id % 3] == 0)
        PropValuesOf(rows.back(), Source.PropSchema)->SetPrivateValue("Grade", id, false);
      // A failing row is noted once, in rising id order, which is the order the report must have.
      if (id % 500 == 0) {
        rows.back().EDO->SetValue("EDOPID", 9999990);  // no such parent
        failed.push_back(id * 10);
      } else if (shapeless) {
        failed.push_back(id * 10);
      }
    }
    // Doors whose wall comes later in the rows (and in another chunk of them).
    for (int id = 4; id + 600 <= kRows; id += 150)
      if (types[(id + 600) % 3] == 0 && (id + 600) % 97 != 0 && (id + 600) % 500 != 0)
        rows[id - 1].EDO->SetValue("EDOPID", (id + 600) * 10);
    {
      // The helper count is set for this block only, so the checks below run after the scope has
      // ended.
      const TMXTLoadHelpersScope scope(helpers);
      DAO->LoadAll("");
    }
    EXPECT_EQ(FailedIDs(), failed);
    for (int id = 1; id <= kRows; ++id) {
      const TElementRows& r = rows[id - 1];
      TMXTElementDrawObj* edo = EDOOf(r);
      if (std::find(failed.begin(), failed.end(), id * 10) != failed.end()) {
        EXPECT_EQ(edo, nullptr) << id;
        continue;
      }
      ASSERT_NE(edo, nullptr) << id;
      auto values = edo->GetPropValues();
      EXPECT_TRUE(values->GetElementRecord()->IsSame(*r.Element)) << id;
      // Presence is compared first, against the rows the fixture made. EXPECT does not stop the
      // test, so the null checks below guard the calls on the records.
      EXPECT_EQ(values->GetGeoRecord() != nullptr, r.Geo != nullptr) << id;
      if (r.Geo && values->GetGeoRecord()) {
        EXPECT_TRUE(values->GetGeoRecord()->IsSame(*r.Geo)) << id;
      }
      EXPECT_EQ(values->GetMXTRecord() != nullptr, r.Mxt != nullptr) << id;
      if (r.Mxt && values->GetMXTRecord()) {
        EXPECT_TRUE(values->GetMXTRecord()->IsSame(*r.Mxt)) << id;
      }
      if (types[id % 3] == 0) {
        EXPECT_EQ(values->GetInteger("Grade"), id);
      }
      if (!r.EDO->IsNull("EDOPID")) {
        ASSERT_NE(edo->GetParentEDO(), nullptr) << id;
        EXPECT_EQ(edo->GetParentEDO()->GetEDOID(), r.EDO->GetAsInteger("EDOPID")) << id;
      }
    }
  }
}

TEST_F(EDODAOTest, CompositeMemberBuildsItsCompositeOnTheSpot) {
  auto member = Add(1, 78);
  auto composite = Add(2, 51);
  // Row 10 names the later row 20 both as composite and as parent, and both links must end at the
  // same object.
  member.EDO->SetValue("CompositeEDOPID", 20);
  member.EDO->SetValue("EDOPID", 20);
  DAO->LoadAll("");
  ASSERT_NE(EDOOf(composite), nullptr);
  EXPECT_EQ(EDOOf(member)->GetCompositeParent(), EDOOf(composite));
  EXPECT_EQ(EDOOf(member)->GetParentEDO(), EDOOf(composite));
}

TEST_F(EDODAOTest, BatchRowsFindParentsInTheBatchAndFailLoudly) {
  Add(1, 0);  // Element rows only matter here
  Add(2, 4);
  auto table = Model->FindTable("Business", "ElementDrawObj");
  // A parent of 0 leaves EDOPID unset, which makes the row a root.
  auto row = [&](int edoID, int elementID, int parent) {
    auto r = table->NewRecord();
    r->SetValue("EDOID", edoID);
    r->SetValue("ElementID", elementID);
    r->SetValue("FloorID", 1);
    r->SetValue("GeoData", base::Variant::FromBytes("shape"));
    if (parent) r->SetValue("EDOPID", parent);
    return r;
  };
  // The child 501 stands before its parent 500, so the parent has to be found among the rows
  // passed in, whatever their order.
  std::vector<std::shared_ptr<zeb::IZEBRecord>> rows{row(501, 2, 500), row(500, 1, 0)};
  TMXTZEBLoadDAO::LoadRows(rows, {});
  auto* child = MXTElementDrawObj::EDOOfRecord(*rows[0]);
  auto* parent = MXTElementDrawObj::EDOOfRecord(*rows[1]);
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(child->GetParentEDO(), parent);

  std::vector<std::shared_ptr<zeb::IZEBRecord>> broken{row(600, 2, 999)};
  // Nothing in the batch has id 999. LoadAll would note such a row and go on, while LoadRows
  // throws.
  EXPECT_THROW(TMXTZEBLoadDAO::LoadRows(broken, {}), base::Exception);
  delete child;
  delete parent;
}

TEST_F(EDODAOTest, LintelCallbackNeedsTypeCallbackAndUpgradeState) {
  struct TCase {
    int Type;
    bool Callback, Upgrade;
    int Calls;
  };
  // Only the first case meets all three conditions; each of the others drops exactly one: the
  // callback, the upgrade state or type 12.
  for (const TCase& c : std::vector<TCase>{
           {12, true, true, 1}, {12, false, true, 0}, {12, true, false, 0}, {0, true, true, 0}}) {
    FreeAll();
    Model = TakeoffModel();
    Source.Model = Model;
    DAO = std::make_unique<TMXTZEBDAO>(Source);
    auto wall = Add(1, 0);
    auto lintel = Add(2, c.Type);
    lintel.EDO->SetValue("EDOPID", 10);
    int calls = 0;
    TMXTElementDrawObj* seenParent = nullptr;
    if (c.Callback)
      DAO->SetLoadCallback([&](TMXTElementDrawObj* parent, IPropValues&, TMXTShape* shape) {
        ++calls;
        seenParent = parent;
        EXPECT_NE(shape, nullptr);
      });
    DAO->SetDeriveLintelOffsets(c.Upgrade);
    DAO->LoadAll("");
    EXPECT_EQ(calls, c.Calls) << "type " << c.Type;
    if (calls) {
      EXPECT_EQ(seenParent, EDOOf(wall));
    }
  }
}

TEST_F(EDODAOTest, IteratorsSelectByFloorAndType) {
  Add(1, 0, 1);
  Add(2, 4, 1);
  Add(3, 0, 2);
  Add(4, 55, 2);
  DAO->LoadAll("");
  // Takes over the iterator and walks it once from First to Eof, counting only positions that give
  // an object.
  auto count = [](std::unique_ptr<TMXTEDOIterator> it) {
    int n = 0;
    for (it->First(); !it->Eof(); it->Next())
      if (it->Current()) ++n;
    return n;
  };
  EXPECT_EQ(count(DAO->CreateIteratorAll()), 4);
  EXPECT_EQ(count(DAO->CreateIteratorByFloor(2)), 2);
  EXPECT_EQ(count(DAO->CreateIteratorByTypes({0}, true)), 2);
  // Types 0 and 55 match elements 1, 3 and 4. On floor 2 with types 0 and 4, only element 3 is
  // left.
  EXPECT_EQ(count(DAO->CreateIteratorByTypes({0, 55}, false)), 3);
  EXPECT_EQ(count(DAO->CreateIteratorByFloorAndTypes(2, {0, 4}, true)), 1);
  EXPECT_EQ(count(DAO->CreateIteratorByFilter("FloorID=1")), 2);
}

TEST_F(EDODAOTest, NewElementTreeIsStoredWithIdsParentLinkAndStyle) {
  Add(1, 0);
  Add(2, 4);
  auto make = [&](int elementID, TMXTElementDrawObj* parent) {
    auto edo = std::make_unique<TTestEDO>();
    edo->Create(parent, std::make_unique<TTestShape>(), DAO->CreateEDORecord(elementID, 1));
    return edo;
  };
  auto wall = make(1, nullptr);
  auto door = make(2, wall.get());
  // The door is listed under the wall because the single save of the wall below must store both.
  wall->Subs.push_back(door.get());
  ASSERT_TRUE(wall->IsNewEDO() && door->IsNewEDO());
  // The row starts with style 5 and the object's style has id -1, so saving must clear the column
  // to null. The wall's id 7 must be written as it is.
  door->GetEDORecord()->SetValue("DisplayStyleID", 5);
  door->SetDisplayStyle(std::make_shared<TFixedStyle>(-1));
  wall->SetDisplayStyle(std::make_shared<TFixedStyle>(7));

  DAO->SaveNewEDO(*wall);
  auto wallRow = wall->GetEDORecord();
  auto doorRow = door->GetEDORecord();
  EXPECT_FALSE(wallRow->IsDetached());
  EXPECT_FALSE(doorRow->IsDetached());
  EXPECT_NE(wallRow->GetAsInteger("EDOID"), doorRow->GetAsInteger("EDOID"));
  EXPECT_EQ(doorRow->GetAsInteger("EDOPID"), wall->GetEDOID());
  EXPECT_EQ(doorRow->GetAsInteger("ElementID"), 2);
  EXPECT_EQ(wallRow->GetAsInteger("DisplayStyleID"), 7);
  EXPECT_TRUE(doorRow->IsNull("DisplayStyleID"));
  EXPECT_EQ(DAO->FindEDOByID(wall->GetEDOID()), wall.get());

  // The id is copied first, so the lookup after the delete does not depend on the removed record.
  const std::int32_t id = door->GetEDOID();
  DAO->DeleteEDORecord(*door);
  EXPECT_EQ(DAO->FindEDOByID(id), nullptr);
  // The door is declared later and so destroyed before the wall; clearing the list keeps the wall
  // from holding a dangling pointer.
  wall->Subs.clear();
}

}  // namespace
}  // namespace mxt::test
