#pragma once

// The drawing's command states in a view without a window: a small drawing of three imported
// layers and the known layers, shown in a fake view that puts a chosen object under the
// cursor; the states run inside the view's idle root as a host starts them, with a selection
// that drops an object clicked again (the option "cancel selected when selected again").

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_fixture.h"
#include "cad/cad_layer_builder.h"
#include "cad/cad_layers.h"
#include "cad/cad_pick_states.h"
#include "edit/model_view_fakes.h"
#include "edit/model_view_state.h"
#include "edit/view_states.h"
#include "model/core/edo_container.h"

namespace mxt::test {

// Windows colours of the fixture's objects.
inline constexpr std::int32_t kPickRed = 0x0000FF;
inline constexpr std::int32_t kPickGreen = 0x00FF00;

// A view whose whole plan is in sight at one pixel per millimetre, so that every object of a
// shown layer is drawn by its own scene object.
class TCADPickView : public TFakeEditorService {
 public:
  int Refreshes = 0;
  int Resets = 0;

  bool GetViewBox(geom::THVNPoint3d& low, geom::THVNPoint3d& high) const override {
    low = {-100000, -100000, 0};
    high = {100000, 100000, 0};
    return true;
  }
  void Refresh() override { ++Refreshes; }
  // The whole command is dropped, as the view does.
  void ResetState() override {
    ++Resets;
    if (Root) Root->StartState(nullptr);
  }
};

class TCADToggleSelSet : public TFakeSelSet {
 public:
  void Add(TMXTElementDrawObj* edo, bool reselect) override {
    if (!Contains(edo))
      Items.push_back(edo);
    else if (reselect)
      Remove(edo);
  }
};

class TCADFakePalette : public IMXTCadSelTypePalette {
 public:
  explicit TCADFakePalette(std::uint8_t& mode) : FMode(mode) {}
  std::uint8_t GetSelectMode() const override { return FMode; }
  void SetOnEscape(std::function<void()> handler) override { OnEscape = std::move(handler); }
  void ShowOver(view::scene::IMXTEdoEditorService*) override { ++Shown; }
  std::function<void()> OnEscape;
  int Shown = 0;

 private:
  std::uint8_t& FMode;
};

class TCADPickTest : public TCADDrawingTest {
 protected:
  void SetUp() override {
    TCADDrawingTest::SetUp();
    RegisterCADPickStates();
    Dialogs = std::make_shared<base::TAnsweringDialogService>();
    base::SetDialogService(Dialogs);
    MXTCadSelType::SetPaletteMaker([this] {
      auto palette = std::make_unique<TCADFakePalette>(PaletteMode);
      LastPalette = palette.get();
      return palette;
    });
    EDOModel = TakeoffModel();
    EDOSource.Model = EDOModel;
    EDOs = std::make_unique<TMXTEDOContainer>(EDOSource, true, nullptr, "", nullptr);
    EDOs->SetCADContainer(Drawing.get());

    // Three imported layers and the eighteen known ones.
    Wall1 = ColouredLine("WALL", 0, 0, 1000, 0, kPickRed);
    Wall2 = ColouredLine("WALL", 0, 500, 1000, 500, kPickGreen);
    WallText = Text("WALL", "Q1", 100, 100, 200);
    Col1 = ColouredLine("COL", 2000, 0, 2500, 0, kPickRed);
    Col2 = ColouredLine("COL", 2000, 500, 2500, 500, kPickGreen);
    Note = ColouredLine("NOTE", 4000, 0, 5000, 0, kPickRed);
    TMXTCADLayerBuilder::CreateKnownLayers(Drawing.get());
    // A line the import put straight onto the column borders.
    Known = ColouredLine(Layer(cadlt::ColumnBorder)->GetLayerName(), 3000, 0, 3500, 0, kPickRed);
    Show({"WALL", "COL"});

    auto idle = std::make_shared<TMXtNullCommandState>();
    idle->Create(&View, nullptr, {0, 0, 0, 0, 0});
    View.SetCommandState(idle);
  }
  void TearDown() override {
    View.Root.reset();
    MXTCadSelType::SetPaletteMaker(nullptr);
    base::SetDialogService(nullptr);
    EDOs.reset();
    TCADDrawingTest::TearDown();
  }

  TMXTCADLineEDO* ColouredLine(const std::string& layer, double x1, double y1, double x2, double y2,
                               std::int32_t colour) {
    return Drawing->AddLine(layer, 0, CADSegment(x1, y1, x2, y2), colour, 0);
  }
  TMXTCADLayer* Layer(std::uint8_t type) const {
    return Drawing->GetLayers()->FindLayerByType(type);
  }
  TMXTCADLayer* Layer(const std::string& name) const {
    return Drawing->GetLayers()->FindLayer(name);
  }
  void Show(const std::vector<std::string>& names) {
    Drawing->SetVisibleLayerNames(names);
    Drawing->ApplyVisibleLayers(&View, names);
  }
  std::set<std::string> VisibleLayers() const {
    const auto& names = Drawing->GetVisibleLayerNames();
    return {names.begin(), names.end()};
  }

  // A state of the class on the view with the fixture's selection and drawing, started
  // inside the idle root.
  std::shared_ptr<TMXTCommandState> Start(const char* className, std::int32_t param0 = 0) {
    auto state = TMXTCommandState::CreateState(className, &View, nullptr, {param0, 0, 0, 0, 0});
    EXPECT_NE(state, nullptr) << className;
    if (!state) return nullptr;
    state->SetSelSetService(Selection);
    state->SetEDOContainer(EDOs.get());
    View.SetCommandState(state);
    return state;
  }
  // The innermost running state (the root when nothing runs).
  TMXTCommandStatePtr Current() const { return View.GetCurrentState(); }
  bool Running() const { return View.Root && View.Root->GetChildState(); }

  void Click(TMXTElementDrawObj* edo, TMXTShiftState shift = 0) {
    View.Picked = {edo};
    const TMXTScreenPoint p{10, 10};
    View.Root->MouseMove(shift, p);
    View.Root->MouseDown(TMXTMouseButton::Left, shift | kLeftButton, p);
    View.Root->MouseUp(TMXTMouseButton::Left, shift, p);
    View.Picked.clear();
  }
  // The right button as the view passes it on: on the press the release handler, the
  // right-click dispatch and the press; then the release.
  void RightClick() {
    const TMXTScreenPoint p{10, 10};
    View.Root->MouseUp(TMXTMouseButton::Right, kRightButton, p);
    View.Root->CancelInput();
    View.Root->MouseDown(TMXTMouseButton::Right, kRightButton, p);
    View.Root->MouseUp(TMXTMouseButton::Right, 0, p);
  }
  void Esc() { View.ConfirmRootInput(); }
  std::set<TMXTElementDrawObj*> Selected() const {
    return {Selection->Items.begin(), Selection->Items.end()};
  }
  void Select(std::initializer_list<TMXTElementDrawObj*> edos) {
    for (TMXTElementDrawObj* edo : edos) Selection->Add(edo, false);
  }

  TCADPickView View;
  std::shared_ptr<TCADToggleSelSet> Selection = std::make_shared<TCADToggleSelSet>();
  std::shared_ptr<base::TAnsweringDialogService> Dialogs;
  std::uint8_t PaletteMode = cadsm::Single;
  TCADFakePalette* LastPalette = nullptr;
  std::shared_ptr<zeb::IZEBModel> EDOModel;
  TMXTZEBDataSource EDOSource;
  std::unique_ptr<TMXTEDOContainer> EDOs;
  TMXTCADLineEDO* Wall1 = nullptr;
  TMXTCADLineEDO* Wall2 = nullptr;
  TMXTCADTextEDO* WallText = nullptr;
  TMXTCADLineEDO* Col1 = nullptr;
  TMXTCADLineEDO* Col2 = nullptr;
  TMXTCADLineEDO* Note = nullptr;
  TMXTCADLineEDO* Known = nullptr;
};

}  // namespace mxt::test
