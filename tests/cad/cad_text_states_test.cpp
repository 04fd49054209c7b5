// Editing the drawing's texts: the text matching and replacing routines, the dialog's logic,
// the search-and-replace state stepping through the texts in reading order, and the in-place
// edit of a preselected text or of clicked texts one after another.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_text_fixture.h"
#include "cad/cad_text_states.h"
#include "cad/search_replace.h"

namespace mxt::test {
namespace {

using namespace MXTSearchAndReplace;

// Each row drives the one-occurrence routine, the replace-all routine and the counter with the
// same text, so the three must agree on what an occurrence is. Letters are compared without case,
// while the replacement goes in as written: in "KL1 kl2 Kl3" the second KL becomes L and gives
// "KL1 L2 Kl3".
TEST(CADTextMatching, ReplacingKeepsTheUnmatchedLettersAndIgnoresCase) {
  struct TCase {
    const char* Text;
    const char* Search;  // upper case, as the dialog hands it over
    const char* Replacement;
    // Counted from 1. A number past the last occurrence leaves the text alone, as the "xx" row
    // shows with 3 against two occurrences.
    std::size_t N;
    const char* Nth;    // the n-th occurrence replaced
    const char* Every;  // every occurrence replaced
    // Expected both from the replace-all routine's out parameter and from the separate counter.
    std::size_t Count;
  } cases[] = {
      {"kl1 300x600", "KL", "kl", 1, "kl1 300x600", "kl1 300x600", 1},
      {"KL1 kl2 Kl3", "KL", "L", 2, "KL1 L2 Kl3", "L1 L2 L3", 3},
      {"ab-AB", "B", "x", 1, "ax-AB", "ax-Ax", 2},
      {"柱KZ1 kz2", "KZ", "Z", 2, "柱KZ1 Z2", "柱Z1 Z2", 2},
      // Occurrences do not overlap: "AAA" holds one "AA".
      {"AAA", "AA", "b", 1, "bA", "bA", 1},
      {"none", "X", "y", 1, "none", "none", 0},
      {"xx", "X", "", 3, "xx", "", 2},
  };
  for (const TCase& c : cases) {
    // Starts at a value no row expects, so a routine that left the count unwritten would fail even
    // on the "none" row, where the answer is 0.
    std::size_t count = 99;
    EXPECT_EQ(ReplaceNth(c.Text, c.Search, c.Replacement, c.N), c.Nth) << c.Text;
    EXPECT_EQ(ReplaceEvery(c.Text, c.Search, c.Replacement, count), c.Every) << c.Text;
    EXPECT_EQ(count, c.Count) << c.Text;
    EXPECT_EQ(CountMatches(c.Search, c.Text), c.Count) << c.Text;
  }
  EXPECT_EQ(CountMatches("", "abc"), 0u) << "an empty search matches nothing";
  // The index passed in is a byte offset and the result is a character position. The Chinese
  // character takes three UTF-8 bytes, so byte 3 is the K, which is place 1.
  EXPECT_EQ(CharIndex("柱KZ1", 3), 1) << "a Chinese character is one place in the box";
}

// A target that records what the dialog asked of it.
class TRecordingTarget : public IMXTSearchAndReplaceOprt {
 public:
  std::vector<std::string> Calls;
  // Given back by both the search and the single replacement, so one setting drives the dialog
  // through either action.
  std::uint8_t Answer = srresult::Current;
  // Returned by the replace-all call, and the number the dialog is expected to put into its
  // closing message.
  int Count = 3;
  std::uint8_t Replace(const std::string& s, const std::string& r) override {
    Calls.push_back("Replace " + s + "|" + r);
    return Answer;
  }
  int ReplaceAll(const std::string& s, const std::string& r) override {
    Calls.push_back("ReplaceAll " + s + "|" + r);
    return Count;
  }
  std::uint8_t SearchNext(const std::string& s) override {
    Calls.push_back("SearchNext " + s);
    return Answer;
  }
  void Finish() override { Calls.push_back("Finish"); }
};

// Runs the dialog's logic without a window or a drawing: the target records the calls it gets, and
// the answering dialog service collects the messages that would have popped up.
class CADSearchDialogLogic : public ::testing::Test {
 protected:
  void SetUp() override {
    Prompts = std::make_shared<base::TAnsweringDialogService>();
    base::SetDialogService(Prompts);
    Target = std::make_shared<TRecordingTarget>();
    Logic.Bind(Target);
  }
  // The dialog service is global to the process, so it is taken out again; otherwise later tests
  // would go on writing into this fixture's prompts.
  void TearDown() override { base::SetDialogService(nullptr); }

  std::shared_ptr<base::TAnsweringDialogService> Prompts;
  std::shared_ptr<TRecordingTarget> Target;
  TMXTSearchAndReplaceLogic Logic;
};

// The target's answer decides the message: nothing found and finished each bring up a prompt,
// while a found occurrence stays silent.
TEST_F(CADSearchDialogLogic, ActionsHandTheSearchUpperCasedAndReportTheResult) {
  struct TCase {
    std::uint8_t Answer;
    const char* Prompt;  // "" for none
  } cases[] = {{srresult::NotFound, "已完成搜索，未找到搜索项"},
               {srresult::Current, ""},
               {srresult::Finished, "已完成搜索"}};
  for (const TCase& c : cases) {
    Target->Answer = c.Answer;
    // The prompts pile up over the cases, so the texts from this position on are the ones this
    // case caused.
    const std::size_t before = Prompts->Texts().size();
    Logic.SearchNext("kl", "x");
    Logic.Replace("kL", "Kx");
    const std::vector<std::string> texts = Prompts->Texts();
    const std::vector<std::string> shown(texts.begin() + before, texts.end());
    // A case with a message expects it twice, once from the search and once from the replacement.
    if (*c.Prompt)
      EXPECT_EQ(shown, (std::vector<std::string>{c.Prompt, c.Prompt}));
    else
      EXPECT_TRUE(shown.empty());
  }
  Logic.ReplaceAll("a", "B");
  EXPECT_EQ(Prompts->Texts().back(), "搜索完毕，共完成3处替换。");
  // The first two recorded calls come from the first case: "kl" and "kL" both arrive as "KL".
  EXPECT_EQ(Target->Calls[0], "SearchNext KL");
  EXPECT_EQ(Target->Calls[1], "Replace KL|Kx") << "the replacement goes as typed";
  EXPECT_EQ(Target->Calls.back(), "ReplaceAll A|B");

  Target->Calls.clear();
  Logic.SearchNext("", "x");
  EXPECT_TRUE(Target->Calls.empty()) << "the actions are disabled on an empty search";
  EXPECT_FALSE(TMXTSearchAndReplaceLogic::ActionsEnabled(""));
  // A single space is a real search text; just the empty one disables the actions.
  EXPECT_TRUE(TMXTSearchAndReplaceLogic::ActionsEnabled(" "));

  Logic.Close();
  EXPECT_EQ(Target->Calls, std::vector<std::string>{"Finish"});
  EXPECT_EQ(Logic.Target(), nullptr) << "closing lets the target go";
}

// The lists run from oldest to latest. After s1 to s10 the repeated s5 adds no entry, whereas S5
// counts as a new text, so it goes to the end and s1 drops out, leaving s2 in front.
TEST_F(CADSearchDialogLogic, HistoryKeepsTheTenLatestDistinctTexts) {
  for (int i = 1; i <= 10; ++i) Logic.SearchNext("s" + std::to_string(i), "");
  EXPECT_EQ(Logic.SearchHistory().size(), 10u);
  EXPECT_TRUE(Logic.ReplaceHistory().empty()) << "an empty replacement is not remembered";
  Logic.SearchNext("s5", "r");
  Logic.SearchNext("S5", "r");
  ASSERT_EQ(Logic.SearchHistory().size(), 10u) << "S5 differs from s5 only in case";
  EXPECT_EQ(Logic.SearchHistory().front(), "s2") << "the eleventh pushed the oldest out";
  EXPECT_EQ(Logic.SearchHistory().back(), "S5");
  EXPECT_EQ(Logic.ReplaceHistory(), std::vector<std::string>{"r"});
}

// The limit is measured in bytes of the drawing's 8-bit encoding, not in characters or UTF-8
// bytes: 255 letters pass, 256 fail. The check raises the prompt itself, so the two failures here
// leave two messages.
TEST_F(CADSearchDialogLogic, TextsLongerThan255AreReportedAndKept) {
  EXPECT_TRUE(TMXTSearchAndReplaceLogic::CheckLength(std::string(255, 'a')));
  EXPECT_FALSE(TMXTSearchAndReplaceLogic::CheckLength(std::string(256, 'a')));
  // 128 Chinese characters take 256 bytes in the drawing's 8-bit text.
  std::string wide;
  for (int i = 0; i < 128; ++i) wide += "柱";
  EXPECT_FALSE(TMXTSearchAndReplaceLogic::CheckLength(wide));
  EXPECT_EQ(Prompts->Texts(),
            (std::vector<std::string>{"输入不能超过255个字符", "输入不能超过255个字符"}));
  // The length check only warns; it does not stop the search from reaching the target.
  Logic.SearchNext(std::string(300, 'a'), "");
  EXPECT_EQ(Target->Calls.size(), 1u) << "the operation still runs with the long text";
}

// ---- search and replace in the drawing ----

class CADSearchReplaceState : public TCADTextStatesTest {};

// The texts are created out of order on purpose. By height they run first (100), none (80), second
// (50), so the indexes 0, 1 and 2 used below refer to that order and not to the order of creation.
TEST_F(CADSearchReplaceState, SearchFindsBothCasesInReadingOrderAndSelectsTheOccurrence) {
  TMXTCADTextEDO* second = Shown("A", "kl2 x", 10, 50);
  TMXTCADTextEDO* first = Shown("A", "KL1 300x600 Kl", 10, 100);
  TMXTCADTextEDO* none = Shown("A", "Z", 5, 80);
  auto state = Start<TMXTSearchAndReplaceCommandState>();
  ASSERT_EQ(state->GetTexts(), (std::vector<TMXTCADTextEDO*>{first, none, second}));
  EXPECT_EQ(Dialog.Opened, 1);
  // The state itself is the dialog's target, so calling its methods directly below does what the
  // dialog's buttons would do.
  EXPECT_EQ(Dialog.Target.get(), static_cast<IMXTSearchAndReplaceOprt*>(state.get()));

  struct TStep {
    std::uint8_t Result;
    int Current;
    // Counted from 0 within the current text, and back at 0 when the search moves to another text.
    int MatchNo;
    // Character positions in the box, with the end exclusive. In "KL1 300x600 Kl" the last two
    // letters stand at 12 and 13, hence 12 to 14. The pair is -1, -1 once the box is closed.
    int SelFrom, SelTo;
  } steps[] = {
      {srresult::Current, 0, 0, 0, 2},    // KL of KL1
      {srresult::Current, 0, 1, 12, 14},  // Kl at the end
      {srresult::Current, 2, 0, 0, 2},    // kl2
      {srresult::Finished, -1, 0, -1, -1},
      {srresult::Current, 0, 0, 0, 2},  // starts again from the first text
  };
  int i = 0;
  for (const TStep& s : steps) {
    EXPECT_EQ(state->SearchNext("KL"), s.Result) << "step " << i;
    EXPECT_EQ(state->GetCurrent(), s.Current) << "step " << i;
    EXPECT_EQ(state->GetMatchNo(), s.MatchNo) << "step " << i;
    EXPECT_EQ(Host.Shown(), s.Current >= 0) << "step " << i;
    EXPECT_EQ(Host.SelFrom, s.SelFrom) << "step " << i;
    EXPECT_EQ(Host.SelTo, s.SelTo) << "step " << i;
    if (s.Current >= 0) {
      EXPECT_EQ(Host.Text, state->GetTexts()[s.Current]->GetText());
    }
    ++i;
  }
  // The view zooms when the search reaches another text, not for each occurrence: the two matches
  // in the first text give one zoom, and the restart gives the third.
  EXPECT_EQ(View.Zooms, (std::vector<TMXTElementDrawObj*>{first, second, first}));
  // The first text is still current here, so the search runs from it to the end and answers
  // finished, which clears the current text. The next call then covers the whole list from the
  // start and can answer that nothing was found.
  EXPECT_EQ(state->SearchNext("NOWHERE"), srresult::Finished) << "on from the current text";
  EXPECT_EQ(state->SearchNext("NOWHERE"), srresult::NotFound);
}

// The highlight must stand out from the text's own colour, so reddish texts turn green and others
// red. The low byte is the red part: 0x323296 has red 0x96 with green and blue 0x32 and still
// counts as reddish, while one more in green and blue, or one less in red as in 0x000095, does
// not.
TEST_F(CADSearchReplaceState, FoundTextIsHighlightedAndGetsItsColourBack) {
  struct TCase {
    std::int32_t Colour, Highlight;
  } cases[] = {{0x0000FF, kCADFoundTextGreen},  // red: shown green
               {0x323296, kCADFoundTextGreen},  // still reddish
               {0x333396, kCADFoundTextRed},    // too much green and blue
               {0x00FF00, kCADFoundTextRed},
               {0x000095, kCADFoundTextRed}};
  std::vector<TMXTCADTextEDO*> texts;
  double y = 1000;
  for (const TCase& c : cases) {
    // Each text lies 10 units below the one before, so the reading order equals the order of the
    // cases and the index i fits both lists.
    texts.push_back(Shown("A", "W", 0, y -= 10));
    texts.back()->SetColor(c.Colour);
  }
  auto state = Start<TMXTSearchAndReplaceCommandState>();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(state->SearchNext("W"), srresult::Current);
    EXPECT_EQ(texts[i]->GetColor(), cases[i].Highlight) << i;
    EXPECT_EQ(state->GetSavedColor(), cases[i].Colour) << i;
    // Moving on must restore the previous text's colour before the saved one is overwritten; the
    // state exposes a single saved colour.
    if (i > 0) {
      EXPECT_EQ(texts[i - 1]->GetColor(), cases[i - 1].Colour) << "given back " << i;
    }
  }
  EXPECT_EQ(state->SearchNext("W"), srresult::Finished);
  EXPECT_EQ(texts.back()->GetColor(), cases[texts.size() - 1].Colour) << "given back at the end";
  ASSERT_EQ(state->SearchNext("W"), srresult::Current);
  EXPECT_EQ(texts[0]->GetColor(), kCADFoundTextGreen) << "the first again";
  bool done = false;
  // The first text is highlighted at this point, so ending the command has a colour to restore as
  // well as a box and a dialog to close.
  state->DoConfirm(done);  // Esc in the view
  EXPECT_TRUE(done);
  for (std::size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(texts[i]->GetColor(), cases[i].Colour) << "after Esc " << i;
  EXPECT_FALSE(Host.Shown());
  EXPECT_FALSE(Dialog.Visible) << "Esc in the view hides the dialog";
  EXPECT_EQ(Dialog.Target, nullptr);
}

// After a replacement the search goes on behind the inserted text. "A B" becomes "AA B", and
// neither new A is offered again; without that step, replacing A by AA would not come to an end.
TEST_F(CADSearchReplaceState, ReplaceChangesTheOccurrenceOnlyAndStepsOverTheReplacement) {
  TMXTCADTextEDO* a = Shown("A", "A B", 0, 300);
  TMXTCADTextEDO* b = Shown("A", "kl1 300x600", 0, 200);
  TMXTCADTextEDO* c = Shown("A", "cA", 0, 100);
  auto state = Start<TMXTSearchAndReplaceCommandState>();
  ASSERT_EQ(state->SearchNext("A"), srresult::Current);
  EXPECT_EQ(state->Replace("A", "AA"), srresult::Current);
  EXPECT_EQ(a->GetText(), "AA B");
  EXPECT_EQ(state->GetCurrent(), 2) << "past both letters of the replacement, on to cA";
  // The new "a" would match A when case is ignored, so the finished answer shows that it was
  // stepped over as well.
  EXPECT_EQ(state->Replace("A", "a"), srresult::Finished);
  EXPECT_EQ(c->GetText(), "ca");
  EXPECT_EQ(state->GetCurrent(), -1);

  ASSERT_EQ(state->SearchNext("KL"), srresult::Current);
  ASSERT_EQ(state->GetCurrent(), 1);
  EXPECT_EQ(state->Replace("KL", "kl"), srresult::Finished);
  EXPECT_EQ(b->GetText(), "kl1 300x600") << "the rest keeps its letters";
  // The previous call finished and left no current text, so this one has no occurrence to change.
  // It finds the KL and makes it current, and a further call would be needed to replace it.
  EXPECT_EQ(state->Replace("KL", "X"), srresult::Current) << "nothing current: it only searches";
  EXPECT_EQ(b->GetText(), "kl1 300x600");
}

TEST_F(CADSearchReplaceState, ReplaceAllCountsEveryOccurrenceOfTheShownTexts) {
  TMXTCADTextEDO* two = Shown("A", "kz1-Kz2", 0, 300);
  TMXTCADTextEDO* zero = Shown("A", "L1", 0, 200);
  TMXTCADTextEDO* one = Shown("B", "梁KZ3x", 0, 100);
  // On a hidden layer with its object not shown: skipped by every operation.
  TMXTCADTextEDO* hidden = Text("Hidden", "KZ9", 0, 400);
  auto state = Start<TMXTSearchAndReplaceCommandState>();
  ASSERT_EQ(state->SearchNext("KZ"), srresult::Current);
  // The hidden text lies highest, at 400, and would come first in reading order if it were
  // searched.
  EXPECT_EQ(state->GetTexts()[state->GetCurrent()], two) << "the hidden text above is skipped";

  // Through the dialog's logic, as its button runs it.
  auto prompts = std::make_shared<base::TAnsweringDialogService>();
  base::SetDialogService(prompts);
  TMXTSearchAndReplaceLogic logic;
  logic.Bind(Dialog.Target);
  // Two occurrences in the first text and one in the text on layer B make the 3 of the message.
  logic.ReplaceAll("kz", "GZ");
  base::SetDialogService(nullptr);
  EXPECT_EQ(prompts->Texts(), std::vector<std::string>{"搜索完毕，共完成3处替换。"});
  EXPECT_EQ(two->GetText(), "GZ1-GZ2");
  EXPECT_EQ(Host.Text, "GZ1-GZ2") << "the box of the current text shows it as replaced";
  EXPECT_EQ(zero->GetText(), "L1");
  EXPECT_EQ(one->GetText(), "梁GZ3x") << "the unmatched rest keeps its letters";
  EXPECT_EQ(hidden->GetText(), "KZ9");
  // KZ9 stands just in the hidden text. The first search runs from the current text to the end and
  // the second covers the whole list, so both answers together show that the hidden text is passed
  // over.
  EXPECT_EQ(state->SearchNext("KZ9"), srresult::Finished) << "on from the current text";
  EXPECT_EQ(state->SearchNext("KZ9"), srresult::NotFound);
  // With no current text a replacement acts as a search, and so it can answer that nothing was
  // found.
  EXPECT_EQ(state->Replace("KZ", "x"), srresult::NotFound);
  EXPECT_EQ(hidden->GetText(), "KZ9");

  // A text counts when its layer is visible or its own object is shown.
  TMXTCADTextEDO* shownAlone = Text("Hidden", "kz8", 0, 0);
  EXPECT_FALSE(TMXTSearchAndReplaceCommandState::IsSearchable(*shownAlone));
  // Asking for the scene object creates it, and it must exist before it can be shown.
  shownAlone->GetSceneObject();
  shownAlone->SetSceneVisible(true);
  EXPECT_TRUE(TMXTSearchAndReplaceCommandState::IsSearchable(*shownAlone));
  ShowLayer("Hidden");
  // The layer alone is enough here: the test has not asked for a scene object of this text.
  EXPECT_TRUE(TMXTSearchAndReplaceCommandState::IsSearchable(*hidden));
}

// Heights from 99.9999 to 100.0009 form one row here, sorted by X as 10, 30, 40, 40.0005, 50. The
// text at 99.99 starts a row of its own below them although its X is 0, and 200.002 comes before
// 200 although it lies further right.
TEST_F(CADSearchReplaceState, TextsOfOneHeightWithinTheToleranceGoLeftToRight) {
  struct TPlace {
    double X, Y;
  } places[] = {{50, 100.0}, {10, 100.0009}, {30, 99.9999}, {0, 99.99},
                {0, 200},    {5, 200.002},   {40, 100.0},   {40.0005, 100.0}};
  // Expected reading order as indexes into places: higher rows first (a gap of 0.002 or 0.01 is
  // a new row), left to right within a row; equal places keep the drawing's order.
  const std::vector<int> expected{5, 4, 1, 2, 6, 7, 0, 3};
  std::vector<TMXTCADTextEDO*> texts;
  for (const TPlace& p : places) texts.push_back(Text("A", "t", p.X, p.Y));
  std::vector<TMXTCADTextEDO*> sorted = texts;
  // A copy is sorted, so the original list keeps the creation order and each pointer can be turned
  // back into its index in places.
  TMXTSearchAndReplaceCommandState::SortTexts(sorted);
  std::vector<int> order;
  for (TMXTCADTextEDO* t : sorted)
    order.push_back(static_cast<int>(std::find(texts.begin(), texts.end(), t) - texts.begin()));
  EXPECT_EQ(order, expected);
}

TEST_F(CADSearchReplaceState, TypedTextGoesToTheCurrentTextAndClosingEndsTheCommand) {
  TMXTCADTextEDO* text = Shown("A", "KL1", 0, 0);
  auto state = Start<TMXTSearchAndReplaceCommandState>();
  ASSERT_TRUE(Runs(state));
  // Typing needs a current text, since the search is what opens the box on it.
  ASSERT_EQ(state->SearchNext("KL"), srresult::Current);
  Host.Type("KL1a");
  EXPECT_EQ(text->GetText(), "KL1a");

  // The dialog's close finishes the command through the view.
  auto target = std::move(Dialog.Target);
  // The dialog's pointer was moved out first, as a dialog would still hold its target while the
  // command is being ended.
  target->Finish();
  EXPECT_FALSE(Runs(state));
  // The green the text had when it was made, not the highlight.
  EXPECT_EQ(text->GetColor(), 0xFF00) << "the highlight went with the command";
  target->Finish();  // a second close of a dialog still holding it ends nothing more
  EXPECT_EQ(View.Root, Root);
}

// ---- changing a text in place ----

class CADChangeTextState : public TCADTextStatesTest {
 protected:
  // A click on the text (the view picks it under the cursor) and the button's release.
  void Click(TMXTCADTextEDO* text) {
    // The view answers a pick from this list, so it is filled just for the press and release; left
    // in place, a later event would pick the same text again.
    View.Picked = {text};
    // Events enter at the idle root, which hands them down to the command running inside it.
    Root->MouseDown(TMXTMouseButton::Left, kLeftButton, {5, 5});
    Root->MouseUp(TMXTMouseButton::Left, 0, {5, 5});
    View.Picked.clear();
  }
};

// With exactly one text selected the command skips picking: it takes the text, empties the
// selection and opens the box at the text's own position.
TEST_F(CADChangeTextState, APreselectedTextIsEditedOnceAndTheCommandEnds) {
  TMXTCADTextEDO* text = Shown("A", "KL1", 120, 80);
  // Must be set before the start, because the state reads the selection while it is being created.
  Selection->Items = {text};
  auto state = Start<TMXTChangeCADTextCommandState>();
  EXPECT_TRUE(state->GetFromPreselection());
  // Step 1 means a text is open in the box; step 0 means the command is waiting for a pick.
  EXPECT_EQ(state->Step(), 1);
  EXPECT_EQ(state->GetChildState(), nullptr) << "no picking with a text at hand";
  EXPECT_TRUE(Selection->Items.empty());
  ASSERT_TRUE(Host.Shown());
  EXPECT_EQ(Host.Text, "KL1");
  EXPECT_DOUBLE_EQ(Host.At.X, 120);
  EXPECT_DOUBLE_EQ(Host.At.Y, 80);
  EXPECT_EQ(Host.FocusRequests, 1);

  Host.Type("KL2");
  EXPECT_EQ(text->GetText(), "KL2");
  EXPECT_FALSE(Runs(state)) << "one edit ends the command";
  EXPECT_FALSE(Host.Shown());
}

// Without a single preselected text the command loops: a picking child state runs, a click opens
// the box, and confirming the text closes the box and starts picking again until the user cancels.
TEST_F(CADChangeTextState, ClickedTextsAreEditedOneAfterAnother) {
  TMXTCADTextEDO* first = Shown("A", "A1", 0, 0);
  TMXTCADTextEDO* second = Shown("A", "B1", 100, 0);
  TMXTCADLineEDO* line = Line("A", 0, 0, 10, 10);
  Selection->Items = {first, second};  // two objects: no preselected text
  auto state = Start<TMXTChangeCADTextCommandState>();
  EXPECT_FALSE(state->GetFromPreselection());
  // The selection is emptied even when it could not be used.
  EXPECT_TRUE(Selection->Items.empty());
  ASSERT_NE(state->GetChildState(), nullptr) << "picking runs";

  const std::pair<TMXTCADTextEDO*, const char*> edits[] = {{first, "A2"}, {second, "B2"}};
  for (const auto& [text, typed] : edits) {
    Click(text);
    // The click must have opened the box before anything can be typed into it.
    ASSERT_EQ(state->Step(), 1) << typed;
    EXPECT_EQ(state->GetText(), text);
    EXPECT_EQ(Host.Text, text->GetText());
    Host.Type(typed);
    EXPECT_EQ(text->GetText(), typed);
    EXPECT_TRUE(Runs(state));
    EXPECT_FALSE(Host.Shown());
    EXPECT_NE(state->GetChildState(), nullptr) << "picking the next text";
  }
  // A line under the cursor is no text: nothing is picked, the command waits on.
  View.Picked = {line};
  Root->MouseDown(TMXTMouseButton::Left, kLeftButton, {5, 5});
  Root->MouseUp(TMXTMouseButton::Left, 0, {5, 5});
  EXPECT_TRUE(Runs(state));
  EXPECT_EQ(state->Step(), 0);

  View.CancelRootInput();  // the right button with nothing picked
  EXPECT_FALSE(Runs(state));
}

// The first pass ends the command while it is picking, the second while the box is open on the
// text. Nothing has been confirmed in the box by then, so the text must stay as it was.
TEST_F(CADChangeTextState, EscWhilePickingOrTypingEndsWithoutAChange) {
  TMXTCADTextEDO* text = Shown("A", "A1", 0, 0);
  for (bool typing : {false, true}) {
    // The previous pass ended its command, so each pass needs a new one.
    auto state = Start<TMXTChangeCADTextCommandState>();
    if (typing) {
      View.Picked = {text};
      Root->MouseDown(TMXTMouseButton::Left, kLeftButton, {5, 5});
      Root->MouseUp(TMXTMouseButton::Left, 0, {5, 5});
      ASSERT_TRUE(Host.Shown());
    }
    View.ConfirmRootInput();
    EXPECT_FALSE(Runs(state)) << typing;
    EXPECT_FALSE(Host.Shown()) << typing;
    EXPECT_TRUE(Selection->Items.empty()) << typing;
    EXPECT_EQ(text->GetText(), "A1");
  }
}

}  // namespace
}  // namespace mxt::test
