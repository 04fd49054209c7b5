// The rules of the compare-condition pages without their windows, on the shipped comparison
// template: bulk ticks, group consistency, visibility by bid mode and by the audit schema,
// the element-type tree, and the common routines (linker, date forms).

#include "ui/setup/compare_condition.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "compare/string_linker.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "framework/framework_test_util.h"
#include "model/core/takeoff_fixture.h"
#include "platform/zeb_classes.h"
#include "setup_fixture.h"
#include "ui/setup/new_project.h"

namespace setup {
namespace {

using Ticks = std::map<std::string, bool>;

// Starts each test on a comparison model made from the template, inside a sandbox. Box and Models
// are declared first, so both exist by the time NewComparisonModel runs.
struct TemplateConditions : ::testing::Test {
  orva::test::TSandbox Box;
  test::TSysModels Models;
  std::shared_ptr<zeb::IZEBModel> Model = TVPQNewProject::NewComparisonModel();

  // A missing table marks the test as failed and returns null; Column copes with that, other
  // callers use the result directly.
  std::shared_ptr<zeb::IZEBTable> Table(const char* name) const {
    auto table = Model->FindTable("Business", name);
    EXPECT_TRUE(table) << name;
    return table;
  }
  // Field of every row by its Code (items) or Description (groups).
  Ticks Column(const char* table, const char* field, const char* key = "Code") const {
    // Rows sharing a key overwrite each other, so the last one counts. A missing table gives an
    // empty map.
    Ticks ticks;
    auto rows = Table(table);
    for (int i = 0; rows && i < rows->Count(); ++i)
      ticks[rows->Item(i)->GetAsString(key)] = rows->Item(i)->GetAsBoolean(field);
    return ticks;
  }
  std::shared_ptr<zeb::IZEBRecord> Item(const char* code) const {
    return Table(kTableProjInfoConditions)->Locate("Code", base::Variant(std::string(code)));
  }
  bool GroupTick(const zeb::IZEBRecord& item) const {
    // Follows the item's reference to its group and reads the tick there, not the item's own.
    return item.Ref(kRefPID)->GetAsBoolean(kFieldNeedCompare);
  }
};

TEST_F(TemplateConditions, TemplateHoldsTheGroupsAndTheFixedCodes) {
  for (const char* code : {"NormCalcRule", "NormDBID", "BillCalcRule", "BQDBID",
                           "FrozenEarthThickness", "WetEarthThickness"}) {
    auto item = Item(code);
    ASSERT_TRUE(item) << code;
    EXPECT_TRUE(item->Ref(kRefPID)) << code << " belongs to no group";
  }
  EXPECT_EQ(Table(kTableProjInfoGroups)->Count(), 3);
  EXPECT_GT(Table(kTableFloorConditions)->Count(), 0);
  // Every group starts ticked exactly when all its items are.
  auto groups = Table(kTableProjInfoGroups);
  for (int g = 0; g < groups->Count(); ++g) {
    // Starts from true, so a group without items would be expected to be ticked.
    bool all = true;
    for (const auto& item : TORVAPQCompareTree::ItemsOf(*groups->Item(g), kTableProjInfoConditions))
      all = all && item->GetAsBoolean(kFieldNeedCompare);
    EXPECT_EQ(groups->Item(g)->GetAsBoolean(kFieldNeedCompare), all) << g;
  }
}

// Modes 1 and 2 each hide one calculation rule with its library, mode 1 those of the norm and mode
// 2 those of the bill; modes 0 and 3 hide neither.
TEST_F(TemplateConditions, BidModeHidesTheRulesAndLibrariesItHasNoUseFor) {
  struct TCase {
    std::int32_t Mode;
    std::set<std::string> Hidden;
  };
  const TCase cases[] = {
      {1, {"NormCalcRule", "NormDBID"}}, {2, {"BillCalcRule", "BQDBID"}}, {0, {}}, {3, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Mode);
    // A new model per case, or the rows hidden by the previous mode would still be hidden and
    // spoil the comparison.
    Model = TVPQNewProject::NewComparisonModel();
    // The template itself hides some rows, so the test compares with the state before: a row named
    // in the case must be hidden, and the others must keep their flag.
    const Ticks before = Column(kTableProjInfoConditions, kFieldVisibleFlag);
    ApplyBidModeVisibility(*Model, c.Mode);
    const Ticks after = Column(kTableProjInfoConditions, kFieldVisibleFlag);
    for (const auto& [code, visible] : after)
      EXPECT_EQ(visible, c.Hidden.count(code) ? false : before.at(code)) << code;
  }
}

// The row shows when the audit schema has the field, unless the field carries a VisibleFlag of
// "False". A field without that property counts as visible, and without the field the template's
// hidden state remains.
TEST_F(TemplateConditions, FrozenEarthFollowsTheAuditSchemasAttribute) {
  struct TCase {
    const char* Attribute;  // nullptr: the field has none; "-": no such field
    bool Visible;
  };
  // The template hides the row until a schema has the field.
  const TCase cases[] = {{"False", false}, {"true", true}, {nullptr, true}, {"-", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Attribute ? c.Attribute : "(none)");
    Model = TVPQNewProject::NewComparisonModel();
    // A minimal audit model: the Business database with a ProjInfo table that has a key and,
    // depending on the case, the field under test.
    auto audit = mxt::test::Engine()->CreateModel(false);
    auto& schema = *audit->CreateDatabase("Business")->CreateTable("ProjInfo")->Schema();
    mxt::test::Key(schema, "ID");
    // A null attribute is turned into an empty string first, because a string_view must not be
    // built from a null pointer.
    if (std::string_view(c.Attribute ? c.Attribute : "") != "-") {
      auto field = mxt::test::Data(schema, "FrozenEarthThickness", mxt::test::kShort);
      if (c.Attribute != nullptr) {
        auto def = field->ExtPropDefs()->Add();
        def->SetCode("VisibleFlag");
        def->SetValue(c.Attribute);
      }
    }
    audit->SetState(zeb::TZEBState::Ready);
    LoadProjInfoConditions(*Model, audit.get(), 0);
    EXPECT_EQ(Item("FrozenEarthThickness")->GetAsBoolean(kFieldVisibleFlag), c.Visible);
    // Loading changes flags in the model, yet it must leave no command behind that the user could
    // undo.
    EXPECT_FALSE(Model->TakePendingCommand()) << "opening left something to undo";
  }
}

TEST_F(TemplateConditions, DefaultsTickExactlyTheDefaultRowsAndSelectDefaultsNeverClears) {
  namespace M = TORVAPQComparePopMenu;
  M::SetNeedCompare(true, *Model, "Business", kTableProjInfoConditions, kTableProjInfoGroups);
  // Run with everything ticked, this would untick the rows that are not defaults if it wrote the
  // default flag instead of just adding ticks.
  M::SelectDefaults(*Model, "Business", kTableProjInfoConditions, kTableProjInfoGroups);
  for (const auto& [code, tick] : Column(kTableProjInfoConditions, kFieldNeedCompare))
    EXPECT_TRUE(tick) << code;
  // From an empty start the added ticks are exactly the default rows, so whole columns can be
  // compared, for the items and then for their groups.
  M::SetNeedCompare(false, *Model, "Business", kTableProjInfoConditions, kTableProjInfoGroups);
  M::SelectDefaults(*Model, "Business", kTableProjInfoConditions, kTableProjInfoGroups);
  EXPECT_EQ(Column(kTableProjInfoConditions, kFieldNeedCompare),
            Column(kTableProjInfoConditions, kFieldIsDefault));
  EXPECT_EQ(Column(kTableProjInfoGroups, kFieldNeedCompare, "Description"),
            Column(kTableProjInfoGroups, kFieldIsDefault, "Description"));
}

TEST_F(TemplateConditions, GroupIsTickedExactlyWhenAllItsItemsAre) {
  auto rule = Item("BillCalcRule");
  auto group = rule->Ref(kRefPID);
  const auto items = TORVAPQCompareTree::ItemsOf(*group, kTableProjInfoConditions);
  // One item has to stay unticked while another is ticked again, so the group needs at least two.
  ASSERT_GT(items.size(), 1u);
  // Unticking a group unticks its items; ticking it ticks them.
  TORVAPQCompareTree::SetGroupItems(true, *group, kTableProjInfoConditions);
  // The first argument is the group's tick before the click: true means it is being unticked, so
  // the items lose their ticks, and false gives them back.
  for (const auto& item : items) EXPECT_FALSE(item->GetAsBoolean(kFieldNeedCompare));
  TORVAPQCompareTree::SetGroupItems(false, *group, kTableProjInfoConditions);
  // The test writes the group's own tick itself, as the group edits below start from a ticked
  // group.
  group->SetAsBoolean(kFieldNeedCompare, true);
  for (const auto& item : items) EXPECT_TRUE(item->GetAsBoolean(kFieldNeedCompare));
  // Unticking one item unticks the group.
  auto edit = [](const std::shared_ptr<zeb::IZEBRecord>& item, bool to) {
    // Like SetGroupItems, this takes the value before the change, hence !to, and it runs while the
    // item still holds that old value. The callback is its means of ticking the item; the write
    // that follows then sets the final state for both directions.
    TORVAPQCompareTree::UpdateGroupFromItem(
        !to, [&] { item->SetAsBoolean(kFieldNeedCompare, true); }, *item, kTableProjInfoConditions);
    item->SetAsBoolean(kFieldNeedCompare, to);  // the grid's own write
  };
  edit(rule, false);
  EXPECT_FALSE(GroupTick(*rule));
  edit(items.back(), false);
  // Ticking one back while another is still unticked leaves the group unticked; the last
  // one ticks it.
  edit(rule, true);
  EXPECT_FALSE(GroupTick(*rule));
  // With the first item already back, this is the last missing tick, and the group follows.
  edit(items.back(), true);
  EXPECT_TRUE(GroupTick(*rule));
}

TEST_F(TemplateConditions, ListsTakeTheirDefaultsOrOneValue) {
  auto rows = Table(kTableFloorConditions);
  TRecords first, second;
  // The first three rows form one list and the remaining ones the other, so an effect on the wrong
  // list shows up.
  for (int i = 0; i < rows->Count(); ++i) (i < 3 ? first : second).push_back(rows->Item(i));
  const Ticks before = Column(kTableFloorConditions, kFieldNeedCompare);
  // Without a second list, the rows from index 3 on must keep the ticks they had before.
  TORVAPQComparePopMenu::SetNeedCompareOfLists(false, first, nullptr);
  for (int i = 0; i < rows->Count(); ++i) {
    auto row = rows->Item(i);
    EXPECT_EQ(row->GetAsBoolean(kFieldNeedCompare), i >= 3 && before.at(row->GetAsString("Code")))
        << i;
  }
  // Both lists are cleared first, so ticks found after the reset can come from the defaults alone.
  TORVAPQComparePopMenu::SetNeedCompareOfLists(false, first, &second);
  TORVAPQComparePopMenu::ResetNeedCompareOfLists(first, &second);
  EXPECT_EQ(Column(kTableFloorConditions, kFieldNeedCompare),
            Column(kTableFloorConditions, kFieldIsDefault));
}

TEST_F(TemplateConditions, TypeTreeKeepsOutGridsAxesRegionsAnd77And79) {
  const auto tree = BuildTypeTree(*Model);
  ASSERT_FALSE(tree.empty());
  std::set<std::int32_t> types;
  // A std::function, because the lambda calls itself to go down through nested types and a plain
  // auto variable could not be named in its own initialiser.
  std::function<void(const TVPQTypeNode&)> collect = [&](const TVPQTypeNode& node) {
    for (const auto& child : node.Children) {
      types.insert(child.ID);
      collect(child);
    }
  };
  std::vector<std::int32_t> groups;
  for (const auto& group : tree) {
    // Group ids are kept apart from the type ids, so a group number cannot pass for an element
    // type in the checks below.
    groups.push_back(group.ID);
    collect(group);
  }
  for (std::int32_t type : {74, 75, 77, 78, 79}) EXPECT_EQ(types.count(type), 0u) << type;
  EXPECT_TRUE(types.count(0));
  EXPECT_EQ(groups.front(), 1);
  EXPECT_EQ(tree.front().Children.front().Text, "墙");
  EXPECT_EQ(tree.front().Children.front().ImageName, "Wall");
}

// The field name is compared without regard to case, and an unknown or empty name counts as
// read-only.
TEST(ConditionRoutines, OnlyNeedCompareTakesInput) {
  EXPECT_FALSE(IsConditionCellReadOnly("NeedCompare"));
  EXPECT_FALSE(IsConditionCellReadOnly("needcompare"));
  EXPECT_TRUE(IsConditionCellReadOnly("IsDefault"));
  EXPECT_TRUE(IsConditionCellReadOnly(""));
}

TEST(ConditionRoutines, LinkerDropsRepeatsIgnoringCase) {
  vpq::TORVAStringLinker linker('+');
  EXPECT_EQ(linker.GetText(), "");
  linker.Add("1F");
  EXPECT_EQ(linker.GetText(), "1F");
  linker.Add("2F");
  // Equal to "1F" apart from case, so it is dropped; the spelling added first stays and no extra
  // separator appears.
  linker.Add("1f");
  EXPECT_EQ(linker.GetText(), "1F+2F");
  // The second argument keeps repeats, so "a" and "A" both appear.
  vpq::TORVAStringLinker repeats(';', true);
  repeats.Add("a");
  repeats.Add("A");
  EXPECT_EQ(repeats.GetText(), "a;A");
  repeats.Clear();
  EXPECT_EQ(repeats.GetText(), "");
}

TEST(ConditionRoutines, CommonFormatsWriteDateAndTime) {
  ORVAPQCommon::TFormatSettings settings;
  ORVAPQCommon::CopyFormatSettings(settings);
  // Month, day, minute and second have one digit and the hour is past noon, which shows the zero
  // padding and the 24-hour clock.
  const base::TDateTime value = base::EncodeDateTime(2011, 5, 4, 13, 7, 9, 0);
  EXPECT_EQ(ORVAPQCommon::FormatShortDate(settings, value), "2011-05-04");
  EXPECT_EQ(ORVAPQCommon::FormatLongTime(settings, value), "13:07:09");
}

}  // namespace
}  // namespace setup
