/*
 * Checks the settings that decide, layer by layer, which element types are shown and which show
 * their names. A small model supplies the table rows that fill the matrix, and the project state
 * supplies the current element type. Reads may combine several rows into one layer. Writes mark
 * the cells they change as forced, and a write to the current type's layer also fires the change
 * event with three sets of types.
 */
#include "projects/layer_setting.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "projects/project_fixture.h"
#include "projects/project_state.h"

namespace mxt::test {
namespace {

// A LayerSetting table: (layer, type, name visible).
std::shared_ptr<zeb::IZEBModel> LayerModel(const std::vector<std::tuple<int, int, bool>>& rows) {
  auto model = Engine()->CreateModel(false);
  auto schema = model->CreateDatabase("DB")->CreateTable("LayerSetting")->Schema();
  Key(*schema, "ID");
  Data(*schema, "LayerID", kInt);
  Data(*schema, "ElementTypeID", kInt);
  Data(*schema, "EDONameVisible", kBool);
  model->SetState(zeb::TZEBState::Ready);
  auto table = model->FindTable("DB", "LayerSetting");
  // Rows go in only after the schema is complete and the model has been set to Ready.
  for (const auto& [layer, type, visible] : rows)
    AddRow(*table, {{"LayerID", layer}, {"ElementTypeID", type}, {"EDONameVisible", visible}});
  return model;
}

struct TFired {
  // Each call is kept as its three sets in argument order, so Calls[0][1] is the set of types
  // shown by the first event.
  std::vector<std::array<TMXTElementTypeSet, 3>> Calls;
  void Handler(TMXTElementTypeSet hiddenCurrent, TMXTElementTypeSet shown,
               TMXTElementTypeSet hiddenOther) {
    Calls.push_back({hiddenCurrent, shown, hiddenOther});
  }
};

class LayerSetting : public ::testing::Test {
 protected:
  // The hook is static and outlives the fixture, so without this reset the refusal of type 15
  // would carry over into later tests.
  void TearDown() override { MXTLayerSetting::SetCanShowElementTypeHook(nullptr); }

  // The last two rows lie outside the matrix on purpose: layer 200, and type 125 on layer 3. The
  // flag concerns names alone, so a row with false still shows its type.
  std::shared_ptr<zeb::IZEBModel> Model = LayerModel({{94, 30, false},
                                                      {4, 4, true},
                                                      {5, 5, false},
                                                      {7, 12, false},
                                                      {74, 74, true},
                                                      {74, 75, false},
                                                      {25, 25, true},
                                                      {25, 0, false},
                                                      {200, 3, true},
                                                      {3, 125, true}});
  // The order of these members matters. State keeps a pointer to Project, and Setting keeps
  // pointers to the model and to State, so each must be built after what it points to and
  // destroyed before it.
  TTestProject Project{StateModel()};
  TMXTProjectModelState State{&Project};
  TMXTLayerSetting Setting{Model.get(), &State};
};

TEST_F(LayerSetting, CombinedLayersTakeInTheirRowsUnlessTheUserChangedACell) {
  const struct {
    int Layer;
    TMXTElementTypeSet Expected;
  } reads[] = {
      {94, {4, 5, 12, 30}},  // its own row and the rows of 4 to 7
      {-1, {74, 75}},        // the axis layer
      {91, {74, 75}},
      {92, {0, 25}},
      {100, {0, 25}},
      {4, {4}},
      {3, {}},  // rows outside the matrix are skipped
  };
  for (const auto& r : reads) EXPECT_EQ(Setting.GetLayerTypes(r.Layer), r.Expected) << r.Layer;
  EXPECT_EQ(Setting.GetNameVisible(4), TMXTElementTypeSet({4}));
  EXPECT_EQ(Setting.GetNameVisible(-1), TMXTElementTypeSet({74}));

  // The user shows, then hides type 5 while working on layer 94: row 5 no longer shows it
  // there, and row 4 still does its part.
  State.SetCurElementType(94);
  // Layer 94's own row holds just type 30, so this call changes the cell of type 5 and the next
  // one changes it back. The cell stays marked as forced, which shuts out row 5. Types 4 and 12
  // were not changed on layer 94 and still come in from rows 4 and 7.
  Setting.SetLayerTypes(94, {5, 30});
  Setting.SetLayerTypes(94, {30});
  EXPECT_TRUE(Setting.GetForcedMatrix()[94][5]);
  EXPECT_EQ(Setting.GetLayerTypes(94), TMXTElementTypeSet({4, 12, 30}));
  // Valid layers end at 124, and -1 is accepted as the axis layer, so 125 and -2 are the first
  // values past each end.
  EXPECT_THROW(Setting.GetLayerTypes(125), EMXTLayerSettingException);
  EXPECT_THROW(Setting.SetNameVisible(-2, {}), EMXTLayerSettingException);
}

TEST_F(LayerSetting, ChangesOfTheCurrentLayerTellWhatWasShownAndHidden) {
  TFired fired;
  Setting.GetChangedEvents()->Add(orva::ORVAMethod(&fired, &TFired::Handler));
  State.SetCurElementType(25);

  Setting.SetLayerTypes(4, {4, 25});  // not the current type's layer
  EXPECT_TRUE(fired.Calls.empty());

  MXTLayerSetting::SetCanShowElementTypeHook(
      [](int type, const std::shared_ptr<zeb::IZEBRecord>&, bool) { return type != 15; });
  // Layer 25 showed 25 and 0 before. The call hides both, and of the three new types the hook lets
  // 19 and 74 through, so one event reports all the changes together.
  Setting.SetLayerTypes(25, {15, 19, 74});
  ASSERT_EQ(fired.Calls.size(), 1u);
  EXPECT_EQ(fired.Calls[0][0], TMXTElementTypeSet({25}));      // the current type hidden
  EXPECT_EQ(fired.Calls[0][1], TMXTElementTypeSet({19, 74}));  // 15 refused by the display
  EXPECT_EQ(fired.Calls[0][2], TMXTElementTypeSet({0}));
  const auto& forced = Setting.GetForcedMatrix()[25];
  EXPECT_TRUE(forced[25] && forced[19] && forced[74] && forced[0]);
  EXPECT_FALSE(forced[15]) << "a refused type is not marked as changed";

  // Name visibility changes tell nobody.
  Setting.SetNameVisible(25, {19});
  EXPECT_EQ(Setting.GetNameVisible(25), TMXTElementTypeSet({19}));
  EXPECT_EQ(fired.Calls.size(), 1u);
}

}  // namespace
}  // namespace mxt::test
