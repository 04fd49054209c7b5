// The settings the quantity window's dialogs edit: the order and flags of the classification
// terms with their size ranges, the output quantities, and the size ranges of one term, on a
// scratch business database of an undoable model. Also the window's choice of element type
// and the quantity strategy's filtering and captions with a stand-in window.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/variant.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/view.h"
#include "model/core/element_draw_obj.h"
#include "model/geometry/shape_test_support.h"
#include "report/classified_qty_window.h"
#include "report/classified_range_settings.h"
#include "report/query_condition_settings.h"
#include "report/show_edo_strategy.h"

namespace lur::test {
namespace {

using zeb::TZEBDataType;
using TConditionFields = std::vector<std::pair<const char*, TZEBDataType>>;
using TConditionValues = std::vector<std::pair<const char*, base::Variant>>;

// Each test gets its own engine, model and Business database, filled by SetUp with the same rows,
// so tests may change them freely. The short helpers Group, Range and Qty add one row each, and
// Terms turns the terms and their ranges into comparable texts. Row IDs count from 1 in the order
// of adding, and the rows refer to each other by these numbers.
class QueryConditionSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    ::ZEBCreateEngine(&FEngine);
    // True makes the model undoable, which the checks on pending changes depend on.
    FModel = FEngine->CreateModel(true);
    FDB = FModel->CreateDatabase("Business");
    Table("QtyDict", {{"Description", TZEBDataType::dtShortString}});
    Table("Element",
          {{"ElementTypeID", TZEBDataType::dtInteger}, {"ElementPID", TZEBDataType::dtInteger}});
    Table("ShowQtySetting", {{"ElementTypeID", TZEBDataType::dtInteger},
                             {"UsedFlag", TZEBDataType::dtInteger},
                             {"ShowQtyType", TZEBDataType::dtInteger},
                             {"QtyType", TZEBDataType::dtInteger},
                             {"QtyID", TZEBDataType::dtInteger}});
    Table("QtyGroupSetting", {{"ElementTypeID", TZEBDataType::dtInteger},
                              {"UsedFlag", TZEBDataType::dtInteger},
                              {"ShowQtyType", TZEBDataType::dtInteger},
                              {"GroupTerm", TZEBDataType::dtShortString},
                              {"GroupFieldName", TZEBDataType::dtShortString},
                              {"HasRangeSet", TZEBDataType::dtBoolean}});
    Table("QtyRangeSettings", {{"QtyGroupSettingID", TZEBDataType::dtInteger},
                               {"PropRelationType", TZEBDataType::dtInteger},
                               {"PropValue", TZEBDataType::dtFloat}});
    FModel->SetState(zeb::TZEBState::Ready);
    // Walls: floor, material, thickness (with ranges); a beam's term and an unused one.
    Group(0, "楼层", "FloorID", true, false);
    // The terms get the IDs 1 to 4 in this order. The ranges below name them by number, so a term
    // put in between would shift the ranges to another one.
    Group(0, "材料", "Material", true, false);
    Group(0, "厚度", "Thickness", true, true);
    Group(15, "楼层", "FloorID", true, false);
    Range(3, 4, 200);
    Range(3, 2, 300);
    Range(2, 0, 1);  // a stray range of the material term, to see it travel too
    for (const char* name : {"面积", "体积", "长度"}) Add("QtyDict", {{"Description", name}});
    // The last number is a QtyDict ID: 1 is 面积, 2 is 体积, 3 is 长度. The second tells bill quantities
    // (0) from norm quantities (1).
    Qty(0, 0, 1, true);
    Qty(0, 0, 2, true);
    Qty(0, 1, 3, true);
    Qty(15, 0, 2, true);
    // Takes the set-up's own rows out of the pending changes. Without it a test could not tell
    // whether a dialog left anything behind.
    FModel->TakePendingCommand();
  }
  void Table(const char* name, const TConditionFields& fields) {
    auto schema = FDB->CreateTable(name)->Schema();
    schema->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID", TZEBDataType::dtInteger);
    for (const auto& [field, type] : fields)
      schema->Fields().Add(zeb::TZEBFieldKind::fkNormalData, field, type);
  }
  // A null value is skipped, so its field stays unset in the new row. Returns the record as stored
  // in the table, from which callers take the ID.
  std::shared_ptr<zeb::IZEBRecord> Add(const char* table, const TConditionValues& values) {
    auto t = FDB->TableByName(table);
    auto row = t->NewRecord();
    for (const auto& [name, value] : values)
      if (!value.IsNull()) row->SetValue(name, value);
    return t->Append(row);
  }
  void Group(int type, const char* term, const char* field, bool used, bool ranges) {
    Add("QtyGroupSetting", {{"ElementTypeID", type},
                            {"UsedFlag", used ? 1 : 0},
                            {"ShowQtyType", 0},
                            {"GroupTerm", term},
                            {"GroupFieldName", field},
                            {"HasRangeSet", ranges}});
  }
  // Without a relation the field stays null, as in a range whose relation has not been chosen;
  // Terms prints it as "-".
  void Range(int setting, std::optional<int> relation, double value) {
    Add("QtyRangeSettings",
        {{"QtyGroupSettingID", setting},
         {"PropRelationType", relation ? base::Variant(*relation) : base::Variant()},
         {"PropValue", value}});
  }
  void Qty(int type, int qtyType, int qtyID, bool used) {
    Add("ShowQtySetting", {{"ElementTypeID", type},
                           {"UsedFlag", used ? 1 : 0},
                           {"ShowQtyType", 0},
                           {"QtyType", qtyType},
                           {"QtyID", qtyID}});
  }
  // Each term row as "id:term:flag:ranges" with its ranges as relation/value in table order.
  std::vector<std::string> Terms() const {
    // A snapshot for comparing before and after. It follows the table order of both terms and
    // ranges, so a row that came back in another place would show as a difference.
    std::vector<std::string> rows;
    auto groups = FDB->TableByName("QtyGroupSetting");
    auto ranges = FDB->TableByName("QtyRangeSettings");
    for (int i = 0; i < groups->Count(); ++i) {
      auto row = groups->Item(i);
      std::string text = std::to_string(row->ID()) + ":" + row->GetAsString("GroupTerm") + ":" +
                         std::to_string(row->GetAsInteger("UsedFlag")) + ":";
      // Ranges are joined to their term by its ID; a range whose ID matches no term would not
      // appear.
      for (int j = 0; j < ranges->Count(); ++j)
        if (auto r = ranges->Item(j); r->GetAsInteger("QtyGroupSettingID") == row->ID())
          text += (r->IsNull("PropRelationType") ? std::string("-")
                                                 : r->GetAsString("PropRelationType")) +
                  "/" + r->GetAsString("PropValue") + " ";
      rows.push_back(text);
    }
    return rows;
  }

  std::shared_ptr<zeb::IZEBEngine> FEngine;
  std::shared_ptr<zeb::IZEBModel> FModel;
  std::shared_ptr<zeb::IZEBDatabase> FDB;
};

TEST_F(QueryConditionSettings, MovesCarryTermsAndRangesAndCancelPutsEverythingBack) {
  // Taken before the settings object exists, so Cancel is measured against the untouched tables.
  const auto before = Terms();
  TQueryConditionSettings settings(0, 0, true, FDB);
  settings.Load(true);
  ASSERT_EQ(settings.GroupCount(), 3);

  // The thickness term moves up and takes its ranges along; the material's range goes down.
  ASSERT_TRUE(settings.MoveUp(2));
  // The IDs stay in place and the contents trade places: row 2 now holds 厚度 and row 3 holds 材料.
  // The ranges have to be pointed at the new IDs, from 3 to 2 and from 2 to 3, or they would end
  // up under the wrong term.
  EXPECT_EQ(Terms()[1], "2:厚度:1:4/200 2/300 ");
  EXPECT_EQ(Terms()[2], "3:材料:1:0/1 ");
  // The second of three moves up, a flag changes, a quantity is unticked.
  ASSERT_TRUE(settings.MoveUp(1));
  // The same trade between rows 1 and 2; the thickness ranges now belong to ID 1, two places above
  // where they began.
  EXPECT_EQ(Terms()[0], "1:厚度:1:4/200 2/300 ");
  settings.GroupRow(2)->SetAsInteger("UsedFlag", 0);
  settings.SetQtyUsed(0, false);

  // Has to undo four changes of different kinds in one go: two moves, a flag and a quantity tick.
  settings.Cancel();
  EXPECT_EQ(Terms(), before);
  EXPECT_TRUE(settings.QtyUsed(0));
  // None of it became an undo step of the takeoff model.
  settings.DropPendingCommand();
  EXPECT_FALSE(FModel->HasPendingChanges());
}

TEST_F(QueryConditionSettings, MoveButtonsFollowTheCurrentRow) {
  TQueryConditionSettings walls(0, 0, true, FDB);
  walls.Load(true);
  // current, up, down
  const std::vector<std::tuple<int, bool, bool>> cases = {
      {-1, false, false}, {0, false, true}, {1, true, true}, {2, true, false}, {3, false, false}};
  // With three terms, -1 (no current row) and 3 (past the end) allow neither move; the first row
  // lacks up and the last lacks down.
  for (const auto& [current, up, down] : cases) {
    EXPECT_EQ(walls.CanMoveUp(current), up) << current;
    EXPECT_EQ(walls.CanMoveDown(current), down) << current;
  }
  // The moves themselves refuse at the ends too and return false, so a caller need not ask
  // CanMoveDown or CanMoveUp first.
  EXPECT_FALSE(walls.MoveDown(2));
  EXPECT_FALSE(walls.MoveUp(0));

  // A beam has one term: neither move.
  TQueryConditionSettings beams(15, 0, true, FDB);
  beams.Load(true);
  ASSERT_EQ(beams.GroupCount(), 1);
  EXPECT_FALSE(beams.CanMoveUp(0));
  EXPECT_FALSE(beams.CanMoveDown(0));
  // Without the grid's layout there are no terms at all.
  TQueryConditionSettings bare(0, 0, true, FDB);
  // False leaves out the terms only; the two bill quantities of the wall are still loaded.
  bare.Load(false);
  EXPECT_EQ(bare.GroupCount(), 0);
  EXPECT_FALSE(bare.CanMoveDown(0));
  EXPECT_EQ(bare.QtyCount(), 2);
}

TEST_F(QueryConditionSettings, RangesOpenOnlyOnTheFirstUsedRangedTermAndDefaultToMillimetres) {
  TQueryConditionSettings settings(0, 0, true, FDB);
  settings.Load(true);
  // Row 0 is the floor term, which is used but has no range set; row 2 is the thickness term,
  // which has both.
  EXPECT_FALSE(settings.CanSetRange(0));
  EXPECT_TRUE(settings.CanSetRange(2));
  // An empty function and one that answers with an empty text both fall back to millimetres.
  EXPECT_EQ(settings.RangeUnit(2, {}), "mm");
  EXPECT_EQ(settings.RangeUnit(2, [](std::int32_t, const std::string&) { return ""; }), "mm");
  EXPECT_EQ(settings.RangeUnit(2,
                               [](std::int32_t type, const std::string& field) {
                                 // Answers only for the wall's type and the thickness field, so
                                 // getting "m" proves that both were passed on from the row.
                                 return type == 0 && field == "Thickness" ? "m" : "";
                               }),
            "m");
  // The flag is read from the row at each call: clearing it closes the ranges at once, without
  // another Load.
  settings.GroupRow(2)->SetAsInteger("UsedFlag", 0);
  EXPECT_FALSE(settings.CanSetRange(2));
}

TEST_F(QueryConditionSettings, QuantityTicksDecideTheRootAndOk) {
  // True picks the quantities with QtyType 0. The wall has two of them, both ticked at the start.
  TQueryConditionSettings bills(0, 0, true, FDB);
  bills.Load(true);
  ASSERT_EQ(bills.QtyCount(), 2);
  EXPECT_EQ(bills.QtyCaption(0), "面积");
  EXPECT_EQ(bills.QtyCaption(1), "体积");
  EXPECT_EQ(bills.RootState(), TQueryConditionSettings::kChecked);
  // The root sums up the ticks: both give checked, one of two gives grayed, none gives unchecked.
  // OK is refused only in the last case, when there are quantities but none is chosen.
  bills.SetQtyUsed(0, false);
  EXPECT_EQ(bills.RootState(), TQueryConditionSettings::kGrayed);
  EXPECT_TRUE(bills.OkEnabled());
  bills.SetQtyUsed(1, false);
  EXPECT_EQ(bills.RootState(), TQueryConditionSettings::kUnchecked);
  EXPECT_FALSE(bills.OkEnabled());
  bills.SetAllQtyUsed(true);
  EXPECT_TRUE(bills.OkEnabled());
  // Norm quantities of the wall: the one of kind 1.
  TQueryConditionSettings norms(0, 0, false, FDB);
  norms.Load(true);
  ASSERT_EQ(norms.QtyCount(), 1);
  EXPECT_EQ(norms.QtyCaption(0), "长度");
  // A type without quantities: the root alone, OK stays enabled.
  TQueryConditionSettings none(7, 0, true, FDB);
  none.Load(true);
  // With an empty list the root is unchecked as well, yet OK stays enabled. The rule for OK
  // therefore cannot rest on the root's state alone.
  EXPECT_EQ(none.QtyCount(), 0);
  EXPECT_EQ(none.RootState(), TQueryConditionSettings::kUnchecked);
  EXPECT_TRUE(none.OkEnabled());
}

TEST_F(QueryConditionSettings, AStripFoundationListsTheRowsOfItsUnitTypes) {
  auto strip = Add("Element", {{"ElementTypeID", 51}});
  Add("Element", {{"ElementTypeID", 52}, {"ElementPID", strip->ID()}});
  // A child of the strip too, but type 300 is not expected among the unit types below: having the
  // strip as parent is not enough.
  Add("Element", {{"ElementTypeID", 300}, {"ElementPID", strip->ID()}});
  Add("Element", {{"ElementTypeID", 53}});  // no unit of this strip
  Group(51, "楼层", "FloorID", true, false);
  Group(52, "截面", "SectionTypeID", true, false);
  Group(53, "楼层", "FloorID", true, false);
  Qty(52, 0, 1, true);
  // 51 is the type asked for and 52 comes in through its parent. 53 stays out because its element
  // names no parent.
  EXPECT_EQ(QueryConditionEntTypes(*FDB, 51), (std::set<std::int32_t>{51, 52}));
  // A wall is no unit-built type, even with rows naming it as a parent.
  auto wall = Add("Element", {{"ElementTypeID", 0}});
  Add("Element", {{"ElementTypeID", 15}, {"ElementPID", wall->ID()}});
  EXPECT_EQ(QueryConditionEntTypes(*FDB, 0), (std::set<std::int32_t>{0}));

  TQueryConditionSettings settings(51, 0, true, FDB);
  settings.Load(true);
  // The terms of types 51 and 52 in one list; the term of type 53 is left out. The single quantity
  // counted below belongs to type 52.
  ASSERT_EQ(settings.GroupCount(), 2);
  EXPECT_EQ(settings.GroupRow(1)->GetAsString("GroupTerm"), "截面");
  EXPECT_EQ(settings.QtyCount(), 1);
}

TEST(ClassifiedRangeValues, TypedValuesAreRoundedAndOtherTextsRefused) {
  // Values are rounded to three decimals and written without trailing zeros; a negative that
  // rounds to zero loses its sign. Blanks around a number are accepted, while nan, a number too
  // large for a double and a decimal comma give nullopt.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"2.34567", "2.346"},  {"300", "300"},          {" 1.5 ", "1.5"},
      {"-0.0004", "0"},      {"abc", std::nullopt},   {"", std::nullopt},
      {"nan", std::nullopt}, {"1e999", std::nullopt}, {"2,5", std::nullopt}};
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(ClassifiedRangeValueText(text), expected) << text;
}

TEST_F(QueryConditionSettings, RangeCancelAfterAddAndDeletePutsTheRowsBack) {
  // A third thickness range, without a relation, to see that an unset field survives the cancel.
  Range(3, std::nullopt, 450);
  const auto before = Terms();
  ASSERT_EQ(before[2], "3:厚度:1:4/200 2/300 -/450 ");
  // The settings see only the ranges of term 3, so the view has three of the table's four rows.
  TClassifiedRangeSettings ranges(FDB->TableByName("QtyRangeSettings"), 3);
  ASSERT_EQ(ranges.View()->Count(), 3);
  // The new row is given the term's ID at once; without it the row would not fall into the view.
  auto added = ranges.Add();
  EXPECT_EQ(added->GetAsInteger("QtyGroupSettingID"), 3);
  EXPECT_EQ(ranges.View()->Count(), 4);
  // A row of another term is not this dialog's to delete.
  ranges.Delete(FDB->TableByName("QtyRangeSettings")->Item(2));
  // Only this deletion takes effect: the four rows after the add become three.
  ranges.Delete(ranges.View()->Item(0));
  EXPECT_EQ(ranges.View()->Count(), 3);
  // An edit on top of the add and the delete, made on the range that has moved up to the first
  // place.
  ranges.View()->Item(0)->SetAsFloat("PropValue", 999);

  ranges.Cancel();
  // The deleted 4/200 must be back in front of 2/300, since the texts follow table order, and the
  // added row must be gone.
  EXPECT_EQ(Terms(), before);
  EXPECT_EQ(ranges.View()->Count(), 3);
}

TEST(ClassifiedQtyWindow, ChoosesTheElementTypeOfAPick) {
  // types, current, repick, chosen
  const std::vector<std::tuple<std::vector<std::int32_t>, int, bool, int>> cases = {
      {{15, 0}, 0, false, 0},      // the settings button keeps a current type that is there
      {{15, 0}, 0, true, 15},      // a new pick takes the first element's type
      {{15, -1, 0}, 0, true, -1},  // unless one of them has no type
      {{15, 0}, 3, false, 15},     // a current type not picked gives way
      {{}, 3, true, 3}};
  // With nothing picked, the current type stays even on a new pick, as the last case shows.
  for (const auto& [types, current, repick, chosen] : cases)
    EXPECT_EQ(ChooseClassifiedElementType(types, current, repick), chosen);
}

// A picked drawn element of a type, with a wall kind.
class TStrategyEDO : public mxt::TMXTElementDrawObj {
 public:
  // Without a wall kind the element has an empty set of property values rather than none. With
  // one, the kind is stored under "Type", where the shared filtering can read it.
  TStrategyEDO(int type, std::optional<int> wallKind = std::nullopt) : FType(type) {
    auto values = std::make_shared<mxt::test::TMapPropValues>();
    if (wallKind) values->Integers = {{"Type", *wallKind}};
    FPropValues = values;
  }
  std::int32_t GetElementTypeID() const override { return FType; }
  std::int32_t GetEDOID() const override { return FType; }
  std::int32_t GetFloorID() const override { return 1; }
  std::string GetTypeCode() const override { return "Pick"; }

 private:
  int FType;
};

// Records what the strategy asks of its window.
class TStrategyWindow : public vpq::IVPQShowEdoQtyWindow {
 public:
  // Keeps the last list and flag and shows nothing itself; becoming visible is left to ShowWindow.
  void ShowEDOs(const std::vector<mxt::TMXTElementDrawObj*>& edos, bool repick,
                mxt::TMXTEDOContainer*) override {
    Shown = edos;
    Repick = repick;
  }
  // Calls the handler after setting Visible, so a handler that asks IsShown gets true. Each call
  // reports, even if the window was already shown.
  void ShowWindow() override {
    Visible = true;
    if (OnFormShow) OnFormShow();
  }
  void HideWindow() override { Visible = false; }
  void SetCaptionText(const std::string& caption) override { Title = caption; }
  void SetWindowBounds(int left, int top, int width, int height) override {
    Box = {"", left, top, width, height};
  }
  bool IsShown() const override { return Visible; }
  std::string Caption() const override { return Title; }
  vpq::TVPQShowEdoFormAppearance Bounds() const override { return Box; }

  std::function<void()> OnFormShow;
  std::vector<mxt::TMXTElementDrawObj*> Shown;
  bool Repick = false, Visible = false;
  std::string Title = vpq::kShowEdoQtyCaption;
  vpq::TVPQShowEdoFormAppearance Box;
};

TEST(ShowEdoQtyStrategy, FiltersPicksAndShowsOrHidesOneWindow) {
  int made = 0, shows = 0;
  // Borrowed pointer: the factory hands ownership to the strategy, so it is good only while the
  // strategy keeps that window.
  TStrategyWindow* window = nullptr;
  vpq::TVPQShowEdoQtyStrategy strategy([&](const vpq::TVPQShowEdoQtyWindowArgs& args) {
    // Counts in the outer variable. The local declared two lines further down has the same name
    // and hides it from there on.
    ++made;
    EXPECT_EQ(args.EntType, -1);
    auto made = std::make_unique<TStrategyWindow>();
    made->OnFormShow = args.OnFormShow;
    window = made.get();
    return made;
  });
  // Reached through the window: ShowWindow calls the handler the factory copied from its
  // arguments, and the strategy passes the event on to this one.
  strategy.OnFormShow = [&](vpq::IVPQShowEdoForm&) { ++shows; };
  // Before any pick there is no window to dress.
  strategy.ApplyAppearance({"A:", 1, 2, 3, 4});
  // Asking for an appearance must not create a window either.
  EXPECT_EQ(strategy.GetForm(), nullptr);

  // (Virtual walls are dropped by the filtering all strategies share.)
  TStrategyEDO axes(74), auxiliary(75), wall(0, 0), beam(15);
  // Types 74 and 75 are both filtered out, so nothing is left to show. The window is made all the
  // same, but stays hidden and reports no show.
  strategy.ShowElements(nullptr, nullptr, 0, {&axes, &auxiliary}, nullptr, -1);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->Visible);
  EXPECT_EQ(shows, 0);

  // The beam stands between two elements that are dropped, so the filter has to work on each
  // element and not just on the first.
  strategy.ShowElements(nullptr, nullptr, 0, {&auxiliary, &beam, &axes}, nullptr, -1);
  EXPECT_TRUE(window->Visible);
  EXPECT_EQ(window->Shown, std::vector<mxt::TMXTElementDrawObj*>{&beam});
  EXPECT_TRUE(window->Repick);
  EXPECT_EQ(shows, 1);

  // A second pick replaces the list and does not add to it, and it reuses the window: the factory
  // has still run once.
  strategy.ShowElements(nullptr, nullptr, 0, {&wall, &axes}, nullptr, -1);
  EXPECT_EQ(window->Shown, std::vector<mxt::TMXTElementDrawObj*>{&wall});
  EXPECT_EQ(made, 1);

  // Now that there is a window, the appearance reaches it: the text is put in front of the
  // caption, and 300 is the width, after left and top.
  strategy.ApplyAppearance({"A:", 10, 20, 300, 200});
  EXPECT_EQ(strategy.GetForm()->Caption(), "A:查看构件图元工程量");
  EXPECT_EQ(strategy.GetForm()->Bounds().Width, 300);

  // A pick with nothing left after filtering hides the window that the earlier picks had opened.
  strategy.ShowElements(nullptr, nullptr, 0, {&axes}, nullptr, -1);
  EXPECT_FALSE(window->Visible);
}

}  // namespace
}  // namespace lur::test
