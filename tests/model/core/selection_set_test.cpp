/*
 * Exercises the selection set: what may enter it, the property record common to the selected
 * elements, the highlight and the change notices. The fixture adds a property table for walls to
 * the takeoff model and passes the service a callback that notes the last highlight state of each
 * element. Tests make elements, add them and call RefreshPropRecord before they read the common
 * record, whose field tags count the elements that differ from the first one. Tables and fields
 * are added in Design state, and the model returns to Ready before rows follow.
 */
#include "model/core/selection_set.h"

#include <gtest/gtest.h>

#include "base/dialogs.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/core/edo_reference_manager.h"
#include "model/core/multi_select_data.h"
#include "model/core/project_model_state.h"
#include "takeoff_fixture.h"

namespace mxt::test {
namespace {

// Project state whose element type and floor can be set directly. The service compares selected
// elements with this floor to tell whether the selection lies elsewhere.
class TState : public IMXTProjectModelState {
 public:
  std::int32_t GetCurElementTypeID() const override { return CurType; }
  std::shared_ptr<zeb::IZEBRecord> GetCurFloorRecord() const override { return Floor; }
  TMXTOffsetSetting GetOffsetSetting() const override { return {}; }
  std::uint8_t GetSubLayer(std::int32_t) const override { return 0; }
  std::int32_t CurType = 0;
  std::shared_ptr<zeb::IZEBRecord> Floor;
};

class SelectionSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Model = TakeoffModel();
    // The common property record of walls.
    Model->SetState(zeb::TZEBState::Design);
    auto wall = Model->DatabaseByName("Business")->CreateTable("Wall")->Schema();
    Data(*wall, "Code", kShort);  // the first field holds the type code
    Data(*wall, "ElementID", kInt);
    Data(*wall, "Thickness", kFloat);
    Data(*wall, "Material", kShort);
    Data(*wall, "Note", kShort);
    Model->SetState(zeb::TZEBState::Ready);
    // This row supplies the "Wall" code that the common record shows later.
    AddRow(*Model->FindTable("Business", "Wall"), {{"Code", "Wall"}});
    // TakeoffModel has no row for type 34, which the highlight test gives to an element.
    AddRow(*Model->FindTable("Business", "ElementTypeDict"), {{"ID", 34}, {"Code", "Ceiling"}});
    State = std::make_shared<TState>();
    // Floor 1 is current, so an element made on floor 2 counts as being on another floor.
    State->Floor = Model->FindTable("Business", "Floor")->ByID(1);
    Service = std::make_unique<TMXTEDOSelSetService>(
        std::make_shared<TMXTNullDisplayStyleService>(), State, nullptr,
        [this](TMXTElementDrawObj& edo, bool on) { Lit[&edo] = on; });
    Service->SetSelMode(0);
  }

  // The EDO row gets ten times the given id, so Make(3, ...) answers EDOID 30. The fixture owns
  // the element and the caller gets a bare pointer.
  TTestEDO* Make(int id, int type, int floor = 1, TMXTElementDrawObj* parent = nullptr) {
    auto rows = AddElement(*Model, id, type, floor, "E" + std::to_string(id));
    EDOs.push_back(MakeEDO(rows, nullptr, parent, std::make_unique<TTestShape>()));
    // TTestEDO keeps its type id in a field of its own, so the id in the row has to be repeated
    // here.
    EDOs.back()->SetElementTypeID(type);
    return EDOs.back().get();
  }
  // Needs a common record, so call it only after a refresh with something selected.
  std::int64_t TagOf(const char* field) {
    return Service->GetPropRecord()->Field(field)->Schema()->Tag();
  }

  std::shared_ptr<zeb::IZEBModel> Model;
  std::shared_ptr<TState> State;
  std::unique_ptr<TMXTEDOSelSetService> Service;
  // Indexing with [] inserts false for an element never reported; count() tells the two cases
  // apart.
  std::map<TMXTElementDrawObj*, bool> Lit;
  // Declared last and so destroyed first, while the model and its rows still exist.
  std::vector<std::unique_ptr<TTestEDO>> EDOs;
};

TEST_F(SelectionSetTest, CommonRecordHoldsTheFirstValuesAndCountsDisagreements) {
  auto* a = Make(1, 0);
  auto* b = Make(2, 0);
  auto* c = Make(3, 0);
  // Item counts from 0, so this is the row of b. The thicknesses become 240, 300 and 200, while
  // only c differs in material.
  Model->FindTable("Business", "Wall_GEO")->Item(1)->SetValue("Thickness", 300.0);
  Model->FindTable("Business", "Wall_GEO")->Item(2)->SetValue("Thickness", 200.0);
  Model->FindTable("Business", "Wall_MXT")->Item(2)->SetValue("Material", "砖");

  Service->RefreshPropRecord();
  EXPECT_EQ(Service->GetPropRecord(), nullptr);  // nothing selected
  for (auto* e : {a, b, c}) Service->Add(e, false);
  Service->RefreshPropRecord();
  auto record = Service->GetPropRecord();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetAsString("Code"), "Wall");
  EXPECT_EQ(record->GetAsFloat("Thickness"), 240.0);  // the first element's value
  EXPECT_EQ(record->GetAsString("Material"), "现浇混凝土");
  // 300 and 200 both differ from the first value 240, which makes 2. For the material only c
  // differs, which makes 1.
  EXPECT_EQ(TagOf("Thickness"), 2);
  EXPECT_EQ(TagOf("Material"), 1);
  EXPECT_EQ(TagOf("Note"), 0);  // every "Note" is "geo"

  // An edit of the record reaches every selected wall; an edit of "Code" reaches none.
  record->SetValue("Thickness", 370.0);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Model->FindTable("Business", "Wall_GEO")->Item(i)->GetAsFloat("Thickness"), 370.0);
  record->SetValue("Code", "X");
  // The type code is read from the dictionary row that the wall refers to, not from the record
  // just edited.
  EXPECT_EQ(a->GetTypeCode(), "Wall");

  // A rebuild starts the counts over.
  Service->Remove(c);
  // The edit made both remaining walls 370 thick, and c held the only other material. Counts
  // carried over from the last refresh would still show 2 and 1.
  Service->RefreshPropRecord();
  EXPECT_EQ(TagOf("Thickness"), 0);
  EXPECT_EQ(TagOf("Material"), 0);
  Service->Clear();
  Service->RefreshPropRecord();
  EXPECT_EQ(Service->GetPropRecord(), nullptr);
}

TEST_F(SelectionSetTest, FieldsThatKeepFailingLeaveTheRecordWithAPrompt) {
  Model->SetState(zeb::TZEBState::Design);
  auto door = Model->DatabaseByName("Business")->CreateTable("Door")->Schema();
  Data(*door, "Code", kShort);
  Data(*door, "Width", kFloat);
  auto parent = Data(*door, "ElementPID", kInt);  // null at every door: refused
  auto props = parent->Props();
  // AddElement writes no ElementPID, so each door offers null to a field that now refuses it.
  props.Required = true;
  parent->SetProps(props);
  Model->SetState(zeb::TZEBState::Ready);
  // The row of the property table itself needs a value here to satisfy the required field.
  AddRow(*Model->FindTable("Business", "Door"), {{"Code", "Door"}, {"ElementPID", 0}});
  auto* d = Make(1, 4);
  auto dialogs = std::make_shared<base::TAnsweringDialogService>();
  base::SetDialogService(dialogs);
  Service->Add(d, false);
  Service->RefreshPropRecord();
  // Put back before the first assertion, because a failing ASSERT leaves the test at once and
  // would keep the answering service installed.
  base::SetDialogService(nullptr);
  // Once per filling of the record (the rebuild fills it, then merges the first element).
  ASSERT_FALSE(dialogs->Texts().empty());
  for (const auto& text : dialogs->Texts()) EXPECT_EQ(text, "记录数据错误");
  ASSERT_NE(Service->GetPropRecord(), nullptr);
  EXPECT_EQ(Service->GetPropRecord()->GetAsFloat("Width"), 900.0);  // what could be filled
}

TEST_F(SelectionSetTest, ParametricSectionsDisagreeByTheirNames) {
  Model->SetState(zeb::TZEBState::Design);
  auto door = Model->DatabaseByName("Business")->CreateTable("Door")->Schema();
  Data(*door, "Code", kShort);
  Data(*door, "SectionTypeID", kInt);
  // The field has to exist in the common table, which shapes the record, and in Door_GEO, where
  // each door keeps its own value.
  Data(*Model->FindTable("Business", "Door_GEO")->Schema(), "SectionTypeID", kInt);
  Model->SetState(zeb::TZEBState::Ready);
  AddRow(*Model->FindTable("Business", "Door"), {{"Code", "Door"}});
  struct TCase {
    int typeA, typeB;
    const char* nameA;  // nil: the row keeps no section
    const char* nameB;
    std::int64_t tag;
  };
  const TCase cases[] = {
      {3, 3, "PC-1", "PC-2", 1},  // two parametric sections of other names
      {3, 3, "PC-1", "pc-1", 0},  // names compare ignoring case
      {3, 3, "PC-1", nullptr, 0}, // one without a section cannot disagree by it
      {2, 2, "PC-1", "PC-2", 0},  // names count for parametric sections only
      {3, 2, "PC-1", "PC-1", 1},  // the type ids themselves differ
  };
  int id = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.typeA) + " " + c.nameA + " " + (c.nameB ? c.nameB : "-"));
    // Owns the sections, as the rows are given bare pointers only.
    std::vector<std::unique_ptr<TMXTMultiPolygon2dEx>> sections;
    // Makes two doors per case under running ids: 1 and 2, then 3 and 4, and so on.
    for (auto [type, name] : {std::pair{c.typeA, c.nameA}, std::pair{c.typeB, c.nameB}}) {
      auto* edo = Make(++id, 4);
      edo->GetGeoRecord()->SetValue("SectionTypeID", type);
      if (name) {
        sections.push_back(std::make_unique<TMXTMultiPolygon2dEx>(
            std::make_unique<geom::THVNMultiPolygon2d>(), geom::THVNVector2d{0, 0}));
        sections.back()->SetName(name);
        edo->GetElementRecord()->SetUserObject(sections.back().get());
      }
      Service->Add(edo, false);
    }
    Service->RefreshPropRecord();
    EXPECT_EQ(TagOf("SectionTypeID"), c.tag);
    Service->Clear();
    // Detaches the sections from both rows of this case before the vector above destroys them at
    // the end of the pass.
    for (int i = id - 1; i <= id; ++i)
      Model->FindTable("Business", "Element")->ByID(i)->SetUserObject(nullptr);
  }
}

TEST_F(SelectionSetTest, WhatGetsSelected) {
  auto* wall = Make(1, 0);
  // Parent of the unit below; it is not added itself, yet ends up selected.
  auto* unitOwner = Make(2, 51);
  auto* unit = Make(3, 81, 1, unitOwner);
  unit->SetRefKind(erk::Unit);
  TTestEDO rowless;  // no rows at all
  TTestEDO axis;
  axis.SetElementTypeID(75);

  Service->Add(wall, false);
  Service->Add(unit, false);
  Service->Add(&rowless, false);
  Service->Add(&axis, false);
  // Four additions give three entries: the wall at 0, the unit's owner at 1 and the axis at 2. The
  // element without rows is refused, while the axis gets in by its type 75 despite having none.
  EXPECT_EQ(Service->GetCount(), 3);
  EXPECT_EQ(Service->GetItem(1), unitOwner);  // a unit selects its complex element
  EXPECT_FALSE(Service->Contains(&rowless));
  EXPECT_TRUE(Service->Contains(nullptr));
  // Valid indexes are 0 to 2 here; the count itself is already out of range.
  EXPECT_THROW(Service->GetItem(3), base::Exception);

  EXPECT_EQ(Service->Insert(wall, 0), 0);  // already selected: unchanged, index answered
  EXPECT_EQ(Service->GetCount(), 3);
  Service->Add(wall, true);  // reselecting without the cancel option keeps it
  EXPECT_EQ(Service->IndexOf(wall), 0);
  EXPECT_EQ(Service->FindByEDOID(wall->GetEDOID()), wall);

  Service->SetLocked(true);
  // A locked set ignores Clear, so the count stays at 3.
  Service->Clear();
  EXPECT_EQ(Service->GetCount(), 3);
  Service->SetLocked(false);

  // The container's removal notice drops the element.
  Service->EDOChanged({wall, TMXTEDOChangeKind::Changed, nullptr});
  EXPECT_TRUE(Service->Contains(wall));
  Service->EDOChanged({wall, TMXTEDOChangeKind::Removed, nullptr});
  EXPECT_FALSE(Service->Contains(wall));
}

TEST_F(SelectionSetTest, HighlightFollowsParentsAndSkipsCeilingsOfSlabs) {
  auto* slab = Make(1, 19);
  auto* ceiling = Make(2, 34, 1, slab);
  auto* wall = Make(3, 0);
  auto* door = Make(4, 4, 1, wall);
  // Make links a child to its parent only. The parent's list of children has to be filled by hand.
  slab->Subs = {ceiling};
  wall->Subs = {door};

  Service->Add(slab, false);
  EXPECT_TRUE(Lit[slab]);
  // Asks count() because Lit[ceiling] would create the entry it is meant to rule out.
  EXPECT_EQ(Lit.count(ceiling), 0u);
  Service->Add(wall, false);
  Service->Add(door, false);
  Service->Remove(door);  // its selected wall keeps it lit
  EXPECT_TRUE(Lit[door]);
  Service->Add(door, false);
  // The door is selected again at this point, so Clear must darken it along with its wall.
  Service->Clear();
  for (auto* e : {static_cast<TTestEDO*>(slab), ceiling, wall, door})
    EXPECT_FALSE(Lit[e]) << e->GetEDOID();
  // The lists hold bare pointers; emptying them leaves none behind when the fixture destroys the
  // elements one by one.
  slab->Subs.clear();
  wall->Subs.clear();
}

TEST_F(SelectionSetTest, UniformityAndOtherFloor) {
  auto* a = Make(1, 0, 1);
  auto* b = Make(2, 0, 2);
  auto* c = Make(3, 4, 1);
  std::vector<bool> states;
  Service->SetOnSelState([&](bool uniform, IMXTDisplayStyle*) { states.push_back(uniform); });
  int notices = 0;
  Service->AddNotifyHandler([&] { ++notices; });

  // Notices are held back until EndUpdate, so two additions give a single notice.
  Service->BeginUpdate();
  Service->Add(a, false);
  Service->Add(c, false);
  EXPECT_EQ(notices, 0);
  Service->EndUpdate();
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(states.back(), false);  // a door among walls
  EXPECT_FALSE(Service->IsOnOtherFloor());

  // Wall a is left alone, which makes the selection uniform again.
  Service->Remove(c);
  EXPECT_EQ(states.back(), true);
  Service->Add(b, false);  // a wall on floor 2
  EXPECT_TRUE(Service->IsOnOtherFloor());

  // The selection is still walls a and b, so the lost uniformity comes from the mode and not from
  // the elements.
  Service->SetSelMode(3);  // not single mode: no state, other-floor mark kept
  EXPECT_FALSE(Service->IsUniformSelection());
  EXPECT_TRUE(Service->IsOnOtherFloor());
}

}  // namespace
}  // namespace mxt::test
