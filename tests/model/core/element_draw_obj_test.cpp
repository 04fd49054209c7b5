/*
 * Exercises drawing elements, which tie a shape and a set of property values to the rows of an
 * in-memory takeoff model. Tests add rows with AddElement, build elements over them, then compare
 * what the element answers with what landed in the rows. Change notifications are followed through
 * a recording owner and through counters on the test element, such as LoadCount and CacheCount.
 * The class registry and the reference managers are reached through free functions and outlive a
 * single test, so tests that touch them put them back.
 */
#include "model/core/element_draw_obj.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "model/core/edo_class_registry.h"
#include "model/core/edo_reference_manager.h"
#include "takeoff_fixture.h"

namespace mxt::test {
namespace {

// Each test gets a fresh Model, so row IDs can start at 1 again. The reference managers are not
// part of that model and have to be released separately in TearDown.
class ElementDrawObjTest : public ::testing::Test {
 protected:
  void SetUp() override { Model = TakeoffModel(); }
  // Runs before the fixture's members are destroyed, so SysModel still exists while the managers
  // built on its table are freed.
  void TearDown() override { MXTElementDrawObj::FreeReferenceManagers(); }

  // A reference dictionary in which doors hang on walls.
  void InitDoorsOnWalls() {
    auto model = Engine()->CreateModel(false);
    auto db = model->CreateDatabase("DB");
    auto types = db->CreateTable("ElementTypeDict")->Schema();
    Key(*types, "ID");
    Data(*types, "ElementTypeID", kInt);
    Data(*types, "Code", kShort);
    auto refs = db->CreateTable("ElementReferenceDict")->Schema();
    Key(*refs, "ID");
    Data(*refs, "ElementTypeID", kInt);
    Data(*refs, "ElementTypePID", kInt);
    Data(*refs, "RefType", kInt);
    model->SetState(zeb::TZEBState::Ready);
    // Only the two types named by the reference row below are needed: 0 for the wall and 4 for the
    // door.
    for (int t : {0, 4}) AddRow(*db->TableByName("ElementTypeDict"), {{"ElementTypeID", t}});
    AddRow(*db->TableByName("ElementReferenceDict"),
           {{"ElementTypeID", 4}, {"ElementTypePID", 0}, {"RefType", 1}});
    // The local pointer ends with this method. Keeping the model in the fixture keeps the table's
    // model alive for the rest of the test.
    SysModel = model;
    MXTElementDrawObj::InitReferenceManager(db->TableByName("ElementReferenceDict"));
  }

  std::shared_ptr<zeb::IZEBModel> Model;
  std::shared_ptr<zeb::IZEBModel> SysModel;
};

TEST_F(ElementDrawObjTest, ElementIsBuiltFromItsRowsThroughTheRegistry) {
  InitDoorsOnWalls();
  TEDOClassStandIns standIns;
  // The class is entered under 4, the type given to the door below; GetEDOClass finds it by the
  // type of the Element row.
  standIns.Set(MXTElementDrawObj::EDOClassOf<TTestEDO>("TTestEDO"), 4);
  auto door = AddElement(*Model, 1, 4, 1, "M1");
  const TMXTEDOClass* edoClass = MXTElementDrawObj::GetEDOClass(*door.Element);
  ASSERT_NE(edoClass, nullptr);
  // The shape is moved in, so the element owns it from here on and the owner check below can
  // compare against the element itself.
  auto edo = edoClass->Create(nullptr, std::make_unique<TTestShape>(), PropValuesOf(door));

  // The drawing row points back to its element, which is how an element is found from a record.
  // The last check of this test covers the other end of that link.
  EXPECT_EQ(MXTElementDrawObj::EDOOfRecord(*door.EDO), edo.get());
  EXPECT_EQ(edo->GetElementTypeID(), 4);
  EXPECT_EQ(edo->GetTypeCode(), "Door");
  EXPECT_EQ(edo->GetRefKind(), erk::Attached);
  EXPECT_EQ(edo->GetEDOID(), 10);
  EXPECT_EQ(edo->GetName(), "M1");
  EXPECT_EQ(edo->GetShape()->GetOwner(), edo.get());
  EXPECT_EQ(edo->GetPropValues()->GetFloat("Width"), 900.0);
  // The property values write through to the _GEO row instead of keeping a copy, so the row must
  // show 1000 at once.
  edo->GetPropValues()->SetFloat("Width", 1000.0);
  EXPECT_EQ(door.Geo->GetAsFloat("Width"), 1000.0);
  const TMXTBox3d box = edo->GetBox();
  EXPECT_EQ(box, (TMXTBox3d{0, 0, 0, 1000, 200, 3000}));

  edo.reset();
  EXPECT_EQ(door.EDO->UserObject(), nullptr);  // no row leads to a freed element
}

// The registry is shared by the whole process, hence the care to empty the types used here and
// refill them at the end.
TEST(EDOClassRegistryTest, FirstRegistrationWinsAndParametricElementsNeedTheirClass) {
  auto model = TakeoffModel();
  using namespace MXTElementDrawObj;
  // The types start without classes, whatever ran before, and are handed back as found.
  std::vector<std::pair<int, std::unique_ptr<TMXTEDOClass>>> found;
  // Exchanging with null empties the type and hands over ownership of the class that was there, or
  // null if there was none.
  for (int type : {10, 15, 25}) found.emplace_back(type, ExchangeEDOClass(type, nullptr));
  // The returned pointer is that of the class in force. The second registration for 15 must answer
  // this same pointer and drop its own class.
  const TMXTEDOClass* first = RegisterEDOClass(EDOClassOf<TTestEDO>("TFirst"), 15);
  EXPECT_EQ(RegisterEDOClass(EDOClassOf<TTestEDO>("TSecond"), 15), first);
  EXPECT_EQ(EDOClassOfType(15)->Name, "TFirst");
  RegisterEDOClass(EDOClassOf<TTestEDO>("TSwing"), 10);
  // The parametric class is kept apart from the plain one: type 10 now has both, and the rows of
  // the element decide which is answered.
  RegisterParamEDOClass(EDOClassOf<TTestEDO>("TParamSwing"), 10);

  auto swing = AddElement(*model, 1, 10, 1, "PC1");
  auto slab = AddElement(*model, 2, 19, 1, "B1");
  auto column = AddElement(*model, 3, 25, 1, "KZ1");
  EXPECT_EQ(GetEDOClass(*swing.Element)->Name, "TSwing");
  EXPECT_EQ(GetEDOClass(*column.Element), nullptr);  // no class for 25 here
  // A row whose ElementParamPID names another element makes that element parametric. The lookup
  // reads this at each call, so the swing changes from TSwing to TParamSwing without a new
  // registration.
  for (auto& parent : {swing.Element, slab.Element}) {
    AddRow(*model->FindTable("Business", "Element"),
           {{"ElementTypeID", 0}, {"FloorID", 1}, {"ElementParamPID", parent->ID()}});
  }
  EXPECT_EQ(GetEDOClass(*swing.Element)->Name, "TParamSwing");
  EXPECT_EQ(GetEDOClass(*slab.Element), nullptr);  // parametric, but not of 10, 11 or 29

  // An exchange replaces the kept class and answers it; putting it back restores the type.
  auto kept = ExchangeEDOClass(15, std::make_unique<TMXTEDOClass>(EDOClassOf<TTestEDO>("TIn")));
  ASSERT_NE(kept, nullptr);
  // The name is read before the pointer is moved back into the registry further down; afterwards
  // kept is empty.
  EXPECT_EQ(kept->Name, "TFirst");
  EXPECT_EQ(EDOClassOfType(15)->Name, "TIn");
  EXPECT_EQ(ExchangeEDOClass(15, std::move(kept))->Name, "TIn");
  EXPECT_EQ(EDOClassOfType(15)->Name, "TFirst");
  // Emptying the type also ends the claim of the first registration, which is why TAgain is
  // accepted below.
  EXPECT_EQ(ExchangeEDOClass(15, nullptr)->Name, "TFirst");
  EXPECT_EQ(EDOClassOfType(15), nullptr);
  EXPECT_EQ(RegisterEDOClass(EDOClassOf<TTestEDO>("TAgain"), 15)->Name, "TAgain");
  // A type that had no class before gets null here, which removes what this test registered for
  // it.
  for (auto& [type, edoClass] : found) ExchangeEDOClass(type, std::move(edoClass));
}

// The lowest byte holds the invalid mark and the byte above it the layer. 0x0301 therefore reads
// as invalid on layer 3, and 0xFF00 as valid on layer 255. -255 is 0xFFFFFF01 in 32 bits, so it
// reads as invalid on layer 255.
TEST_F(ElementDrawObjTest, OtherInfoGivesLayerAndInvalidMark) {
  struct TCase {
    int Type;
    std::int32_t Stored;
    bool Invalid;
    int Layer;
  };
  for (const TCase& c : std::vector<TCase>{
           {4, 0x0301, true, 3},    // a layered type keeps its layer
           {0, 0x0301, true, 255},  // walls are not layered
           {4, 0xFF00, false, 255},
           {4, -255, true, 255},
           {4, 0, false, 0},
       }) {
    SCOPED_TRACE(c.Stored);
    // The model is shared by all cases, so the row count plus one gives each element an unused ID.
    auto rows =
        AddElement(*Model, static_cast<int>(Model->FindTable("Business", "Element")->Count()) + 1,
                   c.Type, 1, "E", c.Stored);
    auto edo = MakeEDO(rows);
    EXPECT_EQ(edo->IsInvalid(), c.Invalid);
    EXPECT_EQ(edo->GetLayer(), c.Layer);
    // The wall case shows the difference: the element answers layer 255 while its row still holds
    // 0x0301.
    EXPECT_EQ(rows.EDO->GetAsInteger("OtherInfo"), c.Stored);  // construction rewrites nothing
  }
  // Encoding treats the two bytes as a signed 16-bit number. Layer 255 with the mark is 0xFF01,
  // which becomes -255, and without it 0xFF00, which becomes -256. Layer 3 leaves the top bit
  // clear and stays positive.
  EXPECT_EQ(TMXTElementDrawObj::EncodeOtherInfo(true, 255), -255);
  EXPECT_EQ(TMXTElementDrawObj::EncodeOtherInfo(false, 255), -256);
  EXPECT_EQ(TMXTElementDrawObj::EncodeOtherInfo(true, 3), 0x0301);
}

TEST_F(ElementDrawObjTest, InvalidMarkAndLayerAreWrittenOncePerChange) {
  auto rows = AddElement(*Model, 1, 4, 1, "M1");
  auto edo = MakeEDO(rows);
  auto otherInfo =
      Model->FindTable("Business", "ElementDrawObj")->Schema()->Fields().Find("OtherInfo");
  int writes = 0;
  // The handler sits on the schema field, so it sees writes to this column from any row. It is
  // added after the element is built and counts only the setters below.
  otherInfo->AddChangeHandler([&](zeb::IZEBField&) { ++writes; });
  edo->SetInvalid(true);
  edo->SetInvalid(true);
  EXPECT_EQ(writes, 1);
  // The stored value starts at 0, and setting the mark changes only the low byte, giving 1.
  EXPECT_EQ(rows.EDO->GetAsInteger("OtherInfo"), 1);
  edo->SetLayer(255);
  edo->SetLayer(255);
  EXPECT_EQ(writes, 2);
  // Setting the layer keeps the mark: 0xFF01, stored as -255. Losing the mark would show as -256.
  EXPECT_EQ(rows.EDO->GetAsInteger("OtherInfo"), -255);
}

class ChangeProtocolTest : public ElementDrawObjTest {
 protected:
  void SetUp() override {
    // The base SetUp creates Model, so it must run before the first row is added.
    ElementDrawObjTest::SetUp();
    Wall = AddElement(*Model, 1, 0, 1, "Q1");
    auto shape = std::make_unique<TTestShape>();
    // The raw pointer is taken before the shape is moved into the element. It stays usable only as
    // long as EDO lives.
    Shape = shape.get();
    EDO = MakeEDO(Wall, nullptr, nullptr, std::move(shape));
    // Set after construction, so Owner starts with no calls and the tests can count from zero.
    EDO->SetOwner(&Owner);
    // Computes the box once, so each test starts with a clean box and a known previous one, 1000
    // wide.
    EDO->GetBox();
  }
  TElementRows Wall;
  TTestShape* Shape = nullptr;
  std::unique_ptr<TTestEDO> EDO;
  TRecordingOwner Owner;
};

// The kinds for an added and a removed sub-element reach the owner as they are, and so does the
// unknown 42; the other kinds listed are folded into 6. Properties are loaded again only for a
// full refresh and a changed parent.
TEST_F(ChangeProtocolTest, OwnerHearsKindSixOrTheKeptKind) {
  struct TCase {
    std::uint8_t Sent;
    int Reported;
    int Loads;  // LoadProps calls
  };
  for (const TCase& c : std::vector<TCase>{{eck::FullRefresh, 6, 1},
                                           {eck::SubAdded, 1, 0},
                                           {eck::SubRemoved, 2, 0},
                                           {eck::RefreshNoSubs, 6, 0},
                                           {eck::ParentChanged, 6, 1},
                                           {eck::Refresh, 6, 0},
                                           {eck::SelfChanged, 6, 0},
                                           {42, 42, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.Sent));
    Owner.Calls.clear();
    // LoadCount keeps growing over the cases, so each one compares with the value before its own
    // change.
    const int loads = EDO->LoadCount;
    EDO->Changed(EDO.get(), eck::Kind(c.Sent));
    ASSERT_EQ(Owner.Calls.size(), 1u);
    EXPECT_EQ(Owner.Calls[0].Sender, EDO.get());
    EXPECT_EQ(Owner.Kinds()[0], c.Reported);
    EXPECT_EQ(EDO->LoadCount - loads, c.Loads);
  }
}

TEST_F(ChangeProtocolTest, RemovalSentToADeletedElementIsOnlyPassedOn) {
  EDO->GetBox();
  EDO->Deleted = true;
  EDO->Changed(EDO.get(), eck::Kind(eck::SubRemoved));
  // A deleted element does no work of its own: the box stays clean although a sub-element went,
  // yet the owner still hears kind 2.
  EXPECT_FALSE(EDO->IsBoxDirty());
  EXPECT_EQ(Owner.Kinds(), std::vector<int>{2});
}

TEST_F(ChangeProtocolTest, ShapeChangeSavesGeometryAndMovesTheBox) {
  // Resize reports the change to the element, which saves the shape into GeoData, marks the box
  // and tells the owner once. SetSize further down changes the size without such a report.
  Shape->Resize(2000);
  EXPECT_EQ(Owner.Kinds(), std::vector<int>{6});
  EXPECT_EQ(Wall.EDO->GetValue("GeoData").AsBytes(), "TTestShape");
  EXPECT_TRUE(EDO->IsBoxDirty());
  EXPECT_EQ(EDO->GetBox().MaxX, 2000);
  // The old box went to SetPrevBox; a recomputation within tolerance reports nothing more.
  const auto reports = EDO->PrevBoxes.size();
  EXPECT_GE(reports, 1u);
  EXPECT_EQ(EDO->PrevBoxes.back().MaxX, 1000);
  // This is 0.0005 wider than the last box. The box is marked dirty by hand to force a
  // recomputation, and the number of previous boxes must not grow.
  Shape->SetSize(2000.0005, 3000);
  EDO->SetBoxDirty(true);
  EDO->GetBox();
  EXPECT_EQ(EDO->PrevBoxes.size(), reports);
}

TEST_F(ChangeProtocolTest, PropertyChangesCountWhenForcedOrMarkedForRebuild) {
  // The cast reaches NotifyChanged on the concrete class, so a field change can be reported
  // without writing a value.
  auto pv = std::static_pointer_cast<TMXTZEBEDOPropValues>(EDO->GetPropValues());
  const int caches = EDO->CacheCount;
  // "Thickness" carries no ReBuild mark: nothing happens, the owner hears nothing.
  pv->NotifyChanged({Wall.Geo->Field("Thickness"), false});
  EXPECT_TRUE(Owner.Calls.empty());
  EXPECT_FALSE(EDO->IsBoxDirty());
  EXPECT_EQ(EDO->CacheCount, caches);
  // "Width" is marked ReBuild=1; a forced change counts whatever the field.
  pv->NotifyChanged({Wall.Geo->Field("Width"), false});
  // A forced change may come without a field, so the handler must not use the field before it has
  // looked at the flag.
  pv->NotifyChanged({nullptr, true});
  EXPECT_EQ(Owner.Kinds(), (std::vector<int>{6, 6}));
  EXPECT_TRUE(EDO->IsBoxDirty());
  // One recache for each of the two changes that counted, and none for Thickness.
  EXPECT_EQ(EDO->CacheCount, caches + 2);
}

TEST_F(ChangeProtocolTest, OpenUpdateKeepsTheOwnerUninformed) {
  {
    // The two changes inside the block are collected, and the owner gets a single call when the
    // guard is destroyed at the closing brace.
    TMXTUpdateGuard update(*EDO);
    EDO->Changed(EDO.get(), eck::Kind(eck::Refresh));
    Shape->Resize(500);
    EXPECT_TRUE(Owner.Calls.empty());
  }
  EXPECT_EQ(Owner.Calls.size(), 1u);
}

TEST_F(ElementDrawObjTest, LinkingANewElementToItsParentIsSilentAndStoresEDOPID) {
  InitDoorsOnWalls();
  auto wallRows = AddElement(*Model, 1, 0, 1, "Q1");
  auto doorRows = AddElement(*Model, 2, 4, 1, "M1", 0x0200);
  auto wall = MakeEDO(wallRows);
  TRecordingOwner owner;
  // The wall already has its owner when the door is linked, so an empty call list proves that
  // linking itself was silent.
  wall->SetOwner(&owner);
  const int wallLoads = wall->LoadCount;

  auto door = MakeEDO(doorRows, nullptr, wall.get());
  door->SetOwner(&owner);
  EXPECT_TRUE(owner.Calls.empty());
  EXPECT_EQ(wall->LoadCount, wallLoads);
  // Notification is back on after linking; if it stayed off, later changes of the wall would be
  // lost.
  EXPECT_TRUE(wall->GetNotifyEnabled());
  EXPECT_EQ(door->GetParentEDO(), wall.get());
  // 10 is the ID of the wall's drawing row, not its element ID, which is 1.
  EXPECT_EQ(doorRows.EDO->GetAsInteger("EDOPID"), 10);
  ASSERT_EQ(wall->SubRows.size(), 1u);
  EXPECT_TRUE(wall->SubRows[0]->IsSame(*doorRows.EDO));

  // Unlinking tells the old parent and clears the column.
  door->SetParentEDO(nullptr);
  EXPECT_TRUE(doorRows.EDO->IsNull("EDOPID"));
  EXPECT_TRUE(wall->SubRows.empty());
  ASSERT_FALSE(owner.Calls.empty());
  // The first call comes from the wall with kind 2, a removed sub-element; calls that follow are
  // left open here.
  EXPECT_EQ(owner.Calls[0].Sender, wall.get());
  EXPECT_EQ(owner.Kinds()[0], 2);
}

// A composite that counts its members and its deletions.
class TTestComposite : public TTestEDO, public IMXTCompositeMembers {
 public:
  bool IsComposite() const override { return true; }
  int MemberCount() const override { return static_cast<int>(Members.size()); }
  // Registering the same member twice keeps one entry, so MemberCount can reach zero after a
  // single removal.
  void RegisterMember(TMXTElementDrawObj* member) override {
    if (std::find(Members.begin(), Members.end(), member) == Members.end())
      Members.push_back(member);
  }
  void UnregisterMember(TMXTElementDrawObj* member) override { std::erase(Members, member); }
  // Only counts, so the composite stays usable after it has asked for its own deletion and can be
  // emptied again.
  void Delete(int) override { ++Deletions; }
  std::vector<TMXTElementDrawObj*> Members;
  int Deletions = 0;
};

TEST_F(ElementDrawObjTest, CompositeLosingItsLastMemberDeletesItself) {
  auto compositeRows = AddElement(*Model, 1, 19, 1, "B1");
  auto memberRows = AddElement(*Model, 2, 19, 1, "B2");
  auto composite = std::make_unique<TTestComposite>();
  // Created without a shape, since these checks need only the rows and the member list.
  composite->Create(nullptr, nullptr, PropValuesOf(compositeRows));
  TRecordingOwner owner;
  composite->SetOwner(&owner);
  auto member = MakeEDO(memberRows);

  // One call does three things: it enters the member in the composite's list, stores the
  // composite's drawing row ID and changes the member's reference kind.
  member->SetCompositeParent(composite.get());
  EXPECT_EQ(composite->Members, std::vector<TMXTElementDrawObj*>{member.get()});
  EXPECT_EQ(memberRows.EDO->GetAsInteger("CompositeEDOPID"), 10);
  EXPECT_EQ(member->GetRefKind(), erk::CompositeMember);
  // The container hears of the composite's change with itself as sender.
  ASSERT_FALSE(owner.Calls.empty());
  EXPECT_EQ(owner.Calls[0].Sender, &owner);

  member->SetCompositeParent(nullptr);
  EXPECT_TRUE(composite->Members.empty());
  // The composite had a single member, so removing it leaves a count of zero and triggers exactly
  // one Delete.
  EXPECT_EQ(composite->Deletions, 1);
  EXPECT_TRUE(memberRows.EDO->IsNull("CompositeEDOPID"));
  EXPECT_EQ(member->GetRefKind(), 0);

  // Through the parent link, a composite marked by editing code (state bit 1) stays.
  member->SetParentEDO(composite.get());
  // The mark has to be set before the member leaves, because the check for an empty composite
  // happens during the unlinking.
  composite->SetStateBit1(true);
  member->SetParentEDO(nullptr);
  EXPECT_EQ(composite->Deletions, 1);
  composite->SetStateBit1(false);
  member->SetParentEDO(composite.get());
  member->SetParentEDO(nullptr);
  // With the mark cleared, the same two steps delete again, which shows that the mark alone held
  // the deletion back.
  EXPECT_EQ(composite->Deletions, 2);
}

TEST_F(ElementDrawObjTest, RefreshReachesUnitsAndAttachedElements) {
  auto parent = MakeEDO(AddElement(*Model, 1, 51, 1, "TJ1"));
  auto unit = MakeEDO(AddElement(*Model, 2, 81, 1, "TJ1-1"));
  auto lintel = MakeEDO(AddElement(*Model, 3, 12, 1, "GL1"));
  unit->SetRefKind(erk::Unit);
  lintel->SetRefKind(erk::Attached);
  // The parent finds its sub-elements through this list, while the reference kind set on each one
  // decides how it is refreshed.
  parent->Subs = {unit.get(), lintel.get()};
  const int unitLoads = unit->LoadCount, unitCaches = unit->CacheCount;
  const int lintelLoads = lintel->LoadCount, lintelCaches = lintel->CacheCount;

  parent->Changed(parent.get(), eck::Kind(eck::FullRefresh));
  // The unit is told its parent changed (reload and recache) and is reloaded once more.
  EXPECT_EQ(unit->LoadCount - unitLoads, 2);
  // Two loads but one recache: the second reload of a unit does not rebuild its cache.
  EXPECT_EQ(unit->CacheCount - unitCaches, 1);
  EXPECT_EQ(lintel->LoadCount - lintelLoads, 1);
  EXPECT_EQ(lintel->CacheCount - lintelCaches, 1);
  EXPECT_TRUE(lintel->IsBoxDirty());

  // Kinds that keep the sub-elements out reach nobody below.
  parent->Changed(parent.get(), eck::Kind(eck::RefreshNoSubs));
  // The count is still 2 in total since the start, so this second change added nothing.
  EXPECT_EQ(unit->LoadCount - unitLoads, 2);
}

TEST_F(ElementDrawObjTest, FloorRangeIsOpenAtTheEndsOfItsRegion) {
  struct TCase {
    int Floor;
    double Bottom, Top;
  };
  // Heights are in millimetres. Floor 2 starts at 3600, which is also where floor 1 ends: one
  // storey of 3.6 m times 1000. An end without a neighbouring floor in the same region is left
  // open.
  for (const TCase& c : std::vector<TCase>{
           {2, 3600, kOpenBound},         // the highest floor of region 1
           {1, -kOpenBound, 3600},        // the lowest: open bottom, one storey of 3.6 m
           {3, -kOpenBound, kOpenBound},  // alone in region 2
       }) {
    SCOPED_TRACE(c.Floor);
    auto rows = AddElement(*Model, c.Floor, 0, c.Floor, "Q");
    auto edo = MakeEDO(rows, nullptr, nullptr, std::make_unique<TTestShape>());
    const TMXTBox3d box = edo->GetFloorZRangeBox();
    EXPECT_EQ(box.MinZ, c.Bottom);
    EXPECT_DOUBLE_EQ(box.MaxZ, c.Top);
  }
}

TEST_F(ElementDrawObjTest, SetFloorFollowsTheElementExceptForFloorlessTypes) {
  auto wall = AddElement(*Model, 1, 0, 3, "Q1");
  auto grid = AddElement(*Model, 2, 74, 3, "ZW");
  auto wallEdo = MakeEDO(wall);
  auto gridEdo = MakeEDO(grid);
  wallEdo->SetFloor(5);
  gridEdo->SetFloor(5);
  // The wall ignores the 5 and keeps floor 3 from its Element row; type 74 has no floor of its own
  // and takes the number it is given.
  EXPECT_EQ(wall.EDO->GetAsInteger("FloorID"), 3);
  EXPECT_EQ(grid.EDO->GetAsInteger("FloorID"), 5);
}

TEST_F(ElementDrawObjTest, CastInPlaceFollowsTheMaterialList) {
  auto wall = AddElement(*Model, 1, 0, 1, "Q1");
  auto door = AddElement(*Model, 2, 4, 1, "M1");
  auto wallEdo = MakeEDO(wall);
  EXPECT_TRUE(wallEdo->IsCastInPlace());
  EXPECT_FALSE(MakeEDO(door)->IsCastInPlace());  // no Material
  // The new material (precast concrete) is written to the row after the element was built. The
  // answer changes at once, so it is not kept from construction.
  wall.Mxt->SetAsString("Material", "预制混凝土");
  EXPECT_FALSE(wallEdo->IsCastInPlace());

  auto model = Engine()->CreateModel(false);
  auto table = model->CreateDatabase("DB")->CreateTable("PostCastStripSubtractMaterialDict");
  Key(*table->Schema(), "ID");
  Data(*table->Schema(), "MaterialName", kShort);
  model->SetState(zeb::TZEBState::Ready);
  AddRow(*table, {{"MaterialName", "预制混凝土"}});
  // The table replaces nothing on the wall. It only makes the wall's material name one of the
  // listed ones, which turns the answer back to true.
  MXTElementDrawObj::InitPostCastStripHelper(table);
  EXPECT_TRUE(wallEdo->IsCastInPlace());
}

// A text is either a literal or a condition on the fields of the record. The two Width cases
// enclose the stored value between 200 and 300, and a single equals sign compares.
TEST(ExtPropFlags, LiteralsAndExpressionsOverTheRecord) {
  auto model = TakeoffModel();
  auto wall = AddElement(*model, 1, 0, 1, "Q1");
  struct TCase {
    const char* Text;
    bool Flag;
  };
  for (auto c : std::vector<TCase>{{"1", true},
                                   {"False", false},
                                   {"Width > 200", true},
                                   {"Width > 300", false},
                                   {"Thickness = 240", true}})
    EXPECT_EQ(MXTElementDrawObj::EvaluateFlagText(*wall.Geo, c.Text), c.Flag) << c.Text;
  // An unknown field raises instead of counting as false, so a misspelt flag does not go
  // unnoticed.
  EXPECT_THROW(MXTElementDrawObj::EvaluateFlagText(*wall.Geo, "NoSuchField > 1"), std::exception);
}

}  // namespace
}  // namespace mxt::test
