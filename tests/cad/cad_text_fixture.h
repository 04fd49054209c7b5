#pragma once

// The text states on a drawing of their own, driven through a fake view: the view records
// zooms and redraws, an in-place text box records what the states ask of it and lets a test
// type into it, and a fake dialog stands where the search-and-replace dialog opens.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_fixture.h"
#include "cad/cad_text_states.h"
#include "cad/search_replace.h"
#include "edit/model_view_fakes.h"
#include "edit/select_states.h"
#include "model/core/command_state_intf.h"

namespace mxt::test {

class TTextFakeView : public TFakeEditorService {
 public:
  std::vector<TMXTElementDrawObj*> Zooms;
  int Refreshes = 0;
  void ZoomToEDO(TMXTElementDrawObj* edo) override { Zooms.push_back(edo); }
  void Refresh() override { ++Refreshes; }
};

// The in-place text box of a view's editor frame, as the states see it.
class TTextBoxHost : public IEditorAssistantDraw {
 public:
  bool Active = false;
  bool ValueInput = false;
  bool TextInput = false;
  std::string Text;
  geom::THVNPoint3d At;
  int FocusRequests = 0;
  int SelFrom = -1, SelTo = -1;

  // The user confirms text in the box.
  void Type(const std::string& text) {
    ASSERT_TRUE(Active && TextInput) << "no text box to type into";
    if (Value) Value(At, text, 1, {});
  }
  bool Shown() const { return Active && TextInput; }

  void SetActive(bool value) override {
    Active = value;
    if (!value) {
      ValueInput = TextInput = false;
      SelFrom = SelTo = -1;
    }
  }
  void SetValueInput(bool value) override { ValueInput = value; }
  void SetPrompt(const std::string&) override {}
  void SetOnInputPoint(TMXTInputPointHandler handler) override { Point = std::move(handler); }
  void SetClickConfirms(bool) override {}
  void SetOnInputValue(TMXTInputValueHandler handler) override { Value = std::move(handler); }
  void SetKeyInput(bool) override {}
  void SetSplitTotal(bool) override {}
  void SetTextInput(bool value) override { TextInput = value; }
  bool GetActive() const override { return Active; }
  bool GetClickConfirms() const override { return false; }
  bool GetValueInput() const override { return ValueInput; }
  std::string GetPrompt() const override { return {}; }
  TMXTInputPointHandler GetOnInputPoint() const override { return Point; }
  TMXTInputValueHandler GetOnInputValue() const override { return Value; }
  bool GetKeyInput() const override { return false; }
  bool GetSplitTotal() const override { return false; }
  bool GetTextInput() const override { return TextInput; }
  bool GetShowAlways1() const override { return false; }
  void SetShowAlways1(bool) override {}
  bool GetShowAlways2() const override { return false; }
  void SetShowAlways2(bool) override {}
  bool GetShowAlways3() const override { return false; }
  void SetShowAlways3(bool) override {}
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void SwitchInputKind() override {}
  void EndInput() override {}
  void SetBasePoint(const geom::THVNPoint3d&, double, double) override {}
  void SetBaseValue(const geom::THVNPoint3d& pt, const std::string& text) override {
    At = pt;
    Text = text;
    SelFrom = SelTo = -1;
  }
  void AddLine(const geom::THVNPoint3d&, const geom::THVNPoint3d&, std::uint8_t, double, double,
               std::uint8_t, double) override {}
  void SetBaseData(const geom::THVNPoint3d&, double, double) override {}
  void SetArcStart(const geom::THVNPoint3d&, bool, double, double) override {}
  void AddLineFromBase(const geom::THVNPoint3d&, std::uint8_t, std::uint8_t, double) override {}
  void RequestValueFocus() override { ++FocusRequests; }
  void SelectValueText(int fromPos, int toPos) override {
    SelFrom = fromPos;
    SelTo = toPos;
  }

  TMXTInputPointHandler Point;
  TMXTInputValueHandler Value;
};

class TFakeSearchDialog : public IMXTSearchAndReplaceDialog {
 public:
  bool Visible = false;
  std::shared_ptr<IMXTSearchAndReplaceOprt> Target;
  int Opened = 0;
  bool IsVisible() const override { return Visible; }
  void HideAndRelease() override {
    Visible = false;
    Target.reset();
  }
};

class TCADTextStatesTest : public TCADDrawingTest {
 protected:
  void SetUp() override {
    TCADDrawingTest::SetUp();
    RegisterSelectStates();
    Selection = std::make_shared<TFakeSelSet>();
    Root = std::make_shared<TMXTCommandState>();
    Root->Create(&View, nullptr, {});
    Root->Attach(&Host);
    View.SetCommandState(Root);
    MXTSearchAndReplace::SetExecute([this](std::shared_ptr<IMXTSearchAndReplaceOprt> target,
                                           bool modal) -> IMXTSearchAndReplaceDialog* {
      EXPECT_FALSE(modal);
      Dialog.Target = std::move(target);
      Dialog.Visible = true;
      ++Dialog.Opened;
      return &Dialog;
    });
  }
  void TearDown() override {
    MXTSearchAndReplace::SetExecute(nullptr);
    Dialog.Target.reset();
    View.Root.reset();
    Root.reset();
    TCADDrawingTest::TearDown();
  }

  // A text on a layer whose name is among the visible ones, with its object shown.
  TMXTCADTextEDO* Shown(const std::string& layer, const std::string& text, double x, double y) {
    TMXTCADTextEDO* edo = Text(layer, text, x, y);
    ShowLayer(layer);
    edo->GetSceneObject();
    edo->SetSceneVisible(true);
    return edo;
  }
  void ShowLayer(const std::string& layer) {
    auto names = Drawing->GetVisibleLayerNames();
    if (std::find(names.begin(), names.end(), layer) == names.end()) names.push_back(layer);
    Drawing->SetVisibleLayerNames(names);
  }

  // A state of the class as an action starts it: made, given the view's context, then run
  // inside the view's idle root.
  template <class T>
  std::shared_ptr<T> Start() {
    auto state = std::make_shared<T>();
    state->UseDrawing(Drawing.get());
    state->SetSelSetService(Selection);
    state->Create(&View, nullptr, {});
    state->Attach(&Host);
    View.SetCommandState(state);
    return state;
  }
  // Whether the view still runs the state.
  bool Runs(const std::shared_ptr<IMXTCommandState>& state) const {
    for (auto s = View.Root; s; s = s->GetChildState())
      if (s == state) return true;
    return false;
  }

  TTextFakeView View;
  TTextBoxHost Host;
  TFakeSearchDialog Dialog;
  std::shared_ptr<TFakeSelSet> Selection;
  std::shared_ptr<TMXTCommandState> Root;
};

}  // namespace mxt::test
