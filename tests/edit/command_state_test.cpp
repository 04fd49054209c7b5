/*
 * Builds chains of nested command states from a recording probe and checks who ends up inside whom
 * and what each outer state is told. StartState nests a state, hands it down to the running child,
 * puts it in the child's place, refuses it or, given null, ends the chain; the tests read the
 * outcome from the child and outer links and from the probe's logs. Typed text goes to one list
 * shared by the probes, which the test reading it clears first. Some steps that could loop without
 * end run on a second thread with a five-second limit.
 */
#include "edit/command_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using mxt::TMXTCommandStatePtr;
using mxt::TSimpleCommandState;

// A state that records what happens to it, with its priority, step and preparation chosen by
// the test.
class TChainProbeState : public TSimpleCommandState {
 public:
  explicit TChainProbeState(std::string name, std::uint8_t priority = 1)
      : FName(std::move(name)), FPriority(priority) {}

  std::uint8_t GetPriority() const override { return FPriority; }
  bool IsCompleteOnStart() const override { return CompleteOnStart; }
  // The entry is logged before the throw, so a refused state still shows that its preparation was
  // tried.
  void Restart() override {
    Log.push_back("Restart");
    if (FailRestart) throw std::runtime_error("refused");
  }
  void Activate() override { Log.push_back("Activate"); }
  void BeforeStart() override { Log.push_back("BeforeStart"); }
  void AfterStart() override { Log.push_back("AfterStart"); }
  void Changed(std::uint8_t code) override { Codes.push_back(code); }
  // Records the call and still runs the base handling, so cancelling affects the probe as it would
  // a plain state.
  void CancelInput() override {
    Log.push_back("CancelInput");
    TSimpleCommandState::CancelInput();
  }
  // The state's name goes in front of the text because the list is shared: "child:12" and
  // "root:34" show which state the host's handler reached.
  void InputText(const geom::THVNPoint3d&, const std::string& text, int,
                 const std::string&) override {
    Typed.push_back(FName + ":" + text);
  }
  void DoMouseDownAt(mxt::TMXTScreenPoint pt, const geom::THVNPoint3d&, double, double,
                     mxt::TMXTShiftState) override {
    Clicks.push_back(pt);
  }

  bool CompleteOnStart = false;
  bool FailRestart = false;
  std::vector<std::string> Log;
  std::vector<int> Codes;
  std::vector<mxt::TMXTScreenPoint> Clicks;
  // Static so that entries from several states keep their common order. It outlives each test.
  inline static std::vector<std::string> Typed;

 protected:
  // Its own name goes in front of the base's, so GetClassNameText gives the probe's name while
  // IsKindOf still matches TSimpleCommandState.
  std::vector<std::string> ClassNameChain() const override {
    auto names = TSimpleCommandState::ClassNameChain();
    names.insert(names.begin(), "TChainProbeState");
    return names;
  }

 private:
  std::string FName;
  std::uint8_t FPriority;
};

std::shared_ptr<TChainProbeState> ChainProbe(std::string name, std::uint8_t priority = 1) {
  return std::make_shared<TChainProbeState>(std::move(name), priority);
}

bool ChainContains(const std::vector<std::string>& log, const std::string& entry) {
  return std::find(log.begin(), log.end(), entry) != log.end();
}

// A host that keeps the handlers it is given, as the editor frame does.
class TChainHost : public mxt::IEditorAssistantDraw {
 public:
  void SetActive(bool) override {}
  void SetValueInput(bool) override {}
  void SetPrompt(const std::string&) override {}
  // Only the two handlers are remembered, and a later call replaces the earlier one, so the host
  // serves whichever state set them last.
  void SetOnInputPoint(mxt::TMXTInputPointHandler handler) override { Point = handler; }
  void SetClickConfirms(bool) override {}
  void SetOnInputValue(mxt::TMXTInputValueHandler handler) override { Value = handler; }
  void SetKeyInput(bool) override {}
  void SetSplitTotal(bool) override {}
  void SetTextInput(bool) override {}
  bool GetActive() const override { return false; }
  bool GetClickConfirms() const override { return false; }
  bool GetValueInput() const override { return false; }
  std::string GetPrompt() const override { return {}; }
  mxt::TMXTInputPointHandler GetOnInputPoint() const override { return Point; }
  mxt::TMXTInputValueHandler GetOnInputValue() const override { return Value; }
  bool GetKeyInput() const override { return false; }
  bool GetSplitTotal() const override { return false; }
  bool GetTextInput() const override { return false; }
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
  void SetBaseValue(const geom::THVNPoint3d&, const std::string&) override {}
  void AddLine(const geom::THVNPoint3d&, const geom::THVNPoint3d&, std::uint8_t, double, double,
               std::uint8_t, double) override {}
  void SetBaseData(const geom::THVNPoint3d&, double, double) override {}
  void SetArcStart(const geom::THVNPoint3d&, bool, double, double) override {}
  void AddLineFromBase(const geom::THVNPoint3d&, std::uint8_t, std::uint8_t, double) override {}
  void RequestValueFocus() override {}
  void SelectValueText(int, int) override {}

  mxt::TMXTInputPointHandler Point;
  mxt::TMXTInputValueHandler Value;
};

TEST(CommandStateChain, SameChildAndNilOnEmptyChangeNothing) {
  auto root = ChainProbe("root");
  root->StartState(nullptr);
  EXPECT_TRUE(root->Codes.empty());
  auto child = ChainProbe("child");
  root->StartState(child);
  // Starting the child has already written to both lists. They are emptied so that what follows
  // shows the second call alone.
  root->Log.clear();
  root->Codes.clear();
  root->StartState(child);
  EXPECT_EQ(root->GetChildState(), child);
  EXPECT_TRUE(root->Log.empty());
  EXPECT_TRUE(root->Codes.empty());
}

TEST(CommandStateChain, PriorityHandsDownOrReplaces) {
  struct TCase {
    std::uint8_t ChildPriority, NewPriority;
    bool HandedDown;
  };
  // A new state goes down only if its priority is above the child's: 2 against 1 nests inside the
  // child, while 2 against 2 and 1 against 3 take the child's place.
  for (const TCase& c : {TCase{1, 2, true}, TCase{2, 2, false}, TCase{3, 1, false}}) {
    SCOPED_TRACE(std::to_string(c.ChildPriority) + " vs " + std::to_string(c.NewPriority));
    // Priority 0 is below every value in the table, so the root itself has no reason to refuse the
    // new state.
    auto root = ChainProbe("root", 0);
    auto child = ChainProbe("child", c.ChildPriority);
    root->StartState(child);
    auto next = ChainProbe("next", c.NewPriority);
    root->StartState(next);
    if (c.HandedDown) {
      EXPECT_EQ(root->GetChildState(), child);
      EXPECT_EQ(child->GetChildState(), next);
      EXPECT_EQ(next->GetOuterState(), child);
    } else {
      EXPECT_EQ(root->GetChildState(), next);
      EXPECT_EQ(child->GetChildState(), nullptr);
      EXPECT_EQ(next->GetOuterState(), root);
    }
  }
}

TEST(CommandStateChain, ReplacedChildEndsWithItsWholeChainAndSwitchingIsSet) {
  class TSwitchWatch : public TChainProbeState {
   public:
    TSwitchWatch() : TChainProbeState("root", 0) {}
    // Pairs the code with the switching flag as it stands during the call, since the flag has
    // changed again by the time StartState returns.
    void Changed(std::uint8_t code) override {
      Seen.push_back(std::to_string(code) + "/" + std::to_string(Switching()));
    }
    std::vector<std::string> Seen;
  };
  auto root = std::make_shared<TSwitchWatch>();
  auto child = ChainProbe("child", 1);
  auto grandChild = ChainProbe("grand", 2);
  root->StartState(child);
  root->StartState(grandChild);  // handed down
  ASSERT_EQ(child->GetChildState(), grandChild);
  root->Seen.clear();
  root->StartState(ChainProbe("other", 1));
  EXPECT_EQ(child->GetChildState(), nullptr);
  // The old chain reports 2 while the switch is under way, then the accepted state reports 0 with
  // the flag down. Two states ended, yet the root hears of it once, because the grandchild is not
  // its direct child.
  EXPECT_EQ(root->Seen, (std::vector<std::string>{"2/1", "0/0"}));
}

TEST(CommandStateChain, HigherOwnPriorityRefusesWithoutBeforeStart) {
  auto root = ChainProbe("root", 5);
  auto next = ChainProbe("next", 4);
  // The root's 5 is above the newcomer's 4, so the refusal comes before either state is touched.
  // Equal priorities are accepted, as the other tests here rely on with 1 and 1.
  root->StartState(next);
  EXPECT_EQ(root->GetChildState(), nullptr);
  EXPECT_TRUE(root->Log.empty());
  EXPECT_TRUE(next->Log.empty());
}

TEST(CommandStateChain, PreparationOutcomes) {
  // Complete on start: cancelled and never nested, the outer state told Changed(1).
  auto root = ChainProbe("root");
  auto quick = ChainProbe("quick");
  quick->CompleteOnStart = true;
  root->StartState(quick);
  EXPECT_EQ(root->GetChildState(), nullptr);
  EXPECT_TRUE(ChainContains(quick->Log, "CancelInput"));
  EXPECT_FALSE(ChainContains(quick->Log, "Activate"));
  EXPECT_EQ(root->Codes, std::vector<int>{1});
  EXPECT_EQ(root->Log, (std::vector<std::string>{"BeforeStart", "AfterStart"}));

  // A failing Restart refuses the state; AfterStart still runs and nothing is raised.
  auto failing = ChainProbe("failing");
  failing->FailRestart = true;
  root->Log.clear();
  EXPECT_NO_THROW(root->StartState(failing));
  EXPECT_EQ(root->GetChildState(), nullptr);
  EXPECT_EQ(root->Log, (std::vector<std::string>{"BeforeStart", "AfterStart"}));

  // Accepted: nested, activated, Changed(0).
  auto good = ChainProbe("good");
  root->Codes.clear();
  root->StartState(good);
  EXPECT_EQ(root->GetChildState(), good);
  // BeforeStart and AfterStart are called on the outer state, Restart and Activate on the one
  // being started, so neither pair appears in the other's log.
  EXPECT_EQ(good->Log, (std::vector<std::string>{"Restart", "Activate"}));
  EXPECT_EQ(root->Codes, std::vector<int>{0});
}

TEST(CommandStateChain, EscAndRightButtonByStep) {
  struct TCase {
    const char* Name;
    bool Esc;
    int Step;
    bool Removed;
    int Code;
  };
  // At step 0 both inputs remove the child, but the root is told 2 for Esc and 1 for the right
  // button. The -1 marks cases where the child stays and no code is expected.
  for (const TCase& c :
       {TCase{"Esc at 0", true, 0, true, 2}, TCase{"Esc above 0", true, 2, false, -1},
        TCase{"right at 0", false, 0, true, 1}, TCase{"right above 0", false, 2, false, -1}}) {
    SCOPED_TRACE(c.Name);
    auto root = ChainProbe("root");
    auto child = ChainProbe("child");
    root->StartState(child);
    child->SetStep(c.Step);
    root->Codes.clear();
    if (c.Esc) {
      // Esc reaches the chain as ConfirmInput, sent to the root, which has to pass it on to the
      // child.
      root->ConfirmInput();
    } else {
      // The view passes a right-button press as MouseUp, CancelInput, MouseDown.
      root->MouseUp(mxt::TMXTMouseButton::Right, 0, {});
      root->CancelInput();
      root->MouseDown(mxt::TMXTMouseButton::Right, 0, {});
    }
    EXPECT_EQ(root->GetChildState() == nullptr, c.Removed);
    if (c.Removed) {
      EXPECT_EQ(root->Codes, std::vector<int>{c.Code});
    } else {
      EXPECT_TRUE(root->Codes.empty());
      // Above step 0 the child survives both inputs. Esc leaves its step at 2, while the right
      // button takes it back to 0.
      EXPECT_EQ(child->Step(), c.Esc ? c.Step : 0);
    }
  }
}

TEST(CommandStateChain, OuterHandlersReattachedAfterChildLeaves) {
  TChainHost host;
  TChainProbeState::Typed.clear();
  auto root = ChainProbe("root");
  root->Attach(&host);
  auto child = ChainProbe("child");
  // Attached after the root, the child takes over the host's handlers, so the first typed value
  // must arrive at the child.
  child->Attach(&host);
  root->StartState(child);
  host.Value({}, "12", 1, "");
  root->ConfirmInput();  // child at step 0 leaves
  ASSERT_EQ(root->GetChildState(), nullptr);
  // The handler is read from the host again here, so this value reaches the root only if the
  // child's leaving put the root's handlers back.
  host.Value({}, "34", 1, "");
  EXPECT_EQ(TChainProbeState::Typed, (std::vector<std::string>{"child:12", "root:34"}));
  // Typed points reach DoMouseDownAt rounded, halves to even.
  host.Point({2.5, 3.5}, {}, 0, 0);
  ASSERT_EQ(root->Clicks.size(), 1u);
  // 2.5 goes down to 2 and 3.5 up to 4. Rounding halves upwards would have given 3 and 4, so the
  // first coordinate tells the two rules apart.
  EXPECT_EQ(root->Clicks[0], (mxt::TMXTScreenPoint{2, 4}));
}

TEST(CommandStateChain, NeverDoneChildStillEnds) {
  // A base state above step 0 never confirms; ending the chain must not wait for it.
  auto root = ChainProbe("root");
  auto child = ChainProbe("child", 1);
  auto grand = ChainProbe("grand", 2);
  root->StartState(child);
  root->StartState(grand);
  // The steps are raised only after both states are nested, which leaves two levels that will not
  // confirm when the root is told to end them.
  child->SetStep(1);
  grand->SetStep(3);
  auto ended = std::async(std::launch::async, [&] { root->StartState(nullptr); });
  ASSERT_EQ(ended.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(root->GetChildState(), nullptr);
  EXPECT_EQ(child->GetChildState(), nullptr);
}

// Runs the step on a thread of its own. A step still running after five seconds is a loop that
// would hold the test run for ever: the test fails and its process ends.
void ChainStepEndsSoon(const std::function<void()>& step) {
  // The promise is shared with the thread, so it exists until both sides are done with it. The
  // thread is detached because joining it would wait on the very loop this guards against.
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  std::thread([step, done] {
    step();
    done->set_value();
  }).detach();
  if (finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return;
  std::fprintf(stderr, "the command-state chain did not end\n");
  // Leaves without running destructors or exit handlers, which could otherwise touch states the
  // detached thread is still working on.
  std::_Exit(EXIT_FAILURE);
}

TEST(CommandStateChain, AStateStartedAgainFromInsideTheChainEndsWhatRunsBelowIt) {
  // The root started again on itself while a busy chain runs inside it: it must not nest in
  // itself, and it is not prepared or activated a second time.
  {
    auto root = ChainProbe("root", 1);
    auto child = ChainProbe("child", 1);
    // Priority 3 is above the child's 1, so the root hands this state down and the chain is three
    // deep before the root is started again.
    auto grand = ChainProbe("grand", 3);
    root->StartState(child);
    root->StartState(grand);
    ASSERT_EQ(child->GetChildState(), grand);
    child->SetStep(1);
    grand->SetStep(2);
    root->Log.clear();
    ChainStepEndsSoon([&] { root->StartState(root); });
    EXPECT_EQ(root->GetChildState(), nullptr);
    // Had the root nested in itself, it would be its own outer state, and a walk along the chain
    // would never reach an end.
    EXPECT_EQ(root->GetOuterState(), nullptr);
    EXPECT_EQ(child->GetChildState(), nullptr);
    EXPECT_FALSE(ChainContains(root->Log, "Restart"));
    EXPECT_FALSE(ChainContains(root->Log, "Activate"));
  }
  // Started again from below, a middle state keeps its place and loses its own child.
  auto root = ChainProbe("root", 1);
  auto child = ChainProbe("child", 2);
  auto grand = ChainProbe("grand", 3);
  root->StartState(child);
  root->StartState(grand);
  // A step above 0 keeps this state from confirming, so ending it cannot depend on its consent.
  grand->SetStep(1);
  ChainStepEndsSoon([&] { grand->StartState(child); });
  EXPECT_EQ(root->GetChildState(), child);
  EXPECT_EQ(child->GetOuterState(), root);
  EXPECT_EQ(child->GetChildState(), nullptr);
  EXPECT_EQ(grand->GetChildState(), nullptr);
}

// A child whose button release makes its outer state start another child in its place; it
// notes whether it was freed while its own handler still ran.
class TSelfReplacingChild : public TSimpleCommandState {
 public:
  // Both flags are static because they are read and written when the object itself may already be
  // gone: in its handler after the replacement, and in the test afterwards.
  inline static bool Freed = false;
  inline static bool FreedWhileRunning = false;
  ~TSelfReplacingChild() override { Freed = true; }

 protected:
  void DoMouseUp(mxt::TMXTMouseButton, mxt::TMXTShiftState, mxt::TMXTScreenPoint) override {
    // The new probe takes this object's place while this handler is still on the stack. Copying
    // the flag right after the call catches a destructor that ran in between.
    if (auto outer = GetOuterState()) outer->StartState(std::make_shared<TChainProbeState>("next"));
    FreedWhileRunning = Freed;
  }
  // Takes the same path as the release, so one body covers both kinds of button event.
  void DoMouseDown(mxt::TMXTMouseButton, mxt::TMXTShiftState, mxt::TMXTScreenPoint) override {
    DoMouseUp(mxt::TMXTMouseButton::Left, 0, {});
  }
};

TEST(CommandStateChain, AChildReplacedDuringItsOwnHandlerLivesUntilTheHandlerEnds) {
  for (const bool up : {true, false}) {
    // The first pass leaves Freed set, so without this reset the second would report a child freed
    // too early.
    TSelfReplacingChild::Freed = TSelfReplacingChild::FreedWhileRunning = false;
    auto root = ChainProbe("root");
    // The test keeps no pointer to the child, so the chain is its owner. Unless the event being
    // handled also holds it, the replacement would destroy it in mid-call.
    root->StartState(std::make_shared<TSelfReplacingChild>());
    if (up)
      root->MouseUp(mxt::TMXTMouseButton::Left, 0, {1, 1});
    else
      root->MouseDown(mxt::TMXTMouseButton::Left, 0, {1, 1});
    EXPECT_FALSE(TSelfReplacingChild::FreedWhileRunning) << up;
    EXPECT_TRUE(TSelfReplacingChild::Freed) << up;
    EXPECT_TRUE(root->GetChildState()->IsKindOf("TChainProbeState")) << up;
  }
}

TEST(CommandStateChain, KindAndRegistryByName) {
  auto state = ChainProbe("x");
  EXPECT_EQ(state->GetClassNameText(), "TChainProbeState");
  // Names match whatever their case, but only against the class names the state lists, so
  // TMXTCommandState on the next line is not a match.
  EXPECT_TRUE(state->IsKindOf("tsimplecommandstate"));
  EXPECT_FALSE(state->IsKindOf("TMXTCommandState"));
  EXPECT_TRUE(state->IsKindOfAny({"Other", "TCHAINPROBESTATE"}));

  EXPECT_TRUE(mxt::RegisterCommandState("TChainProbeState", [] { return ChainProbe("first"); }));
  // The registry ignores case too: this is the name registered above, so the second maker is
  // refused. The lookup below finds the entry by a third spelling, and an unknown name gives null.
  EXPECT_FALSE(mxt::RegisterCommandState("tchainprobestate", [] { return ChainProbe("second"); }));
  auto made = mxt::MakeCommandState("TCHAINPROBESTATE");
  ASSERT_NE(made, nullptr);
  TMXTCommandStatePtr none = mxt::MakeCommandState("TNobodyState");
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(made->GetParams(), std::vector<std::int32_t>(5, 0));
}

}  // namespace
