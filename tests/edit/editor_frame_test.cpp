// The editor frame's dynamic input over fake boxes and a fake viewer: what the boxes show and
// where, and what typed values hand back to the running command.

#include "edit/editor_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/takeoff_fixture.h"

namespace {

using mxt::TMXTEdoEditorFrame;

// One record shared by the boxes and the viewer: SetFocus on one of them overwrites Owner, so the
// others lose the focus without being told.
struct TFakeFocus {
  const void* Owner = nullptr;
};

// Stands in for an edit box. Its text, visibility and place are plain public members, so a test
// can read what the frame set or put a value in directly; neither way tells the frame anything.
// Key presses must be reported apart, through BoxKeyDown.
class TFakeBox : public mxt::IMXTDynInputBox {
 public:
  explicit TFakeBox(TFakeFocus& focus, int width) : FFocus(focus), FWidth(width) {}
  std::string GetText() const override { return Text; }
  void SetText(const std::string& text) override { Text = text; }
  bool IsVisible() const override { return Visible; }
  void SetVisible(bool visible) override { Visible = visible; }
  int Left() const override { return X; }
  int Top() const override { return Y; }
  int Width() const override { return FWidth; }
  int Height() const override { return 19; }
  void SetPosition(int left, int top) override {
    X = left;
    Y = top;
  }
  void SetWidth(int width) override { FWidth = width; }
  bool HasFocus() const override { return FFocus.Owner == this; }
  void SetFocus() override { FFocus.Owner = this; }
  void SelectText(int, int) override {}
  void SelectAll() override {}

  std::string Text;
  bool Visible = false;
  int X = 0, Y = 0;

 private:
  TFakeFocus& FFocus;
  int FWidth;
};

struct TPenLine {
  double X1, Y1, X2, Y2;
};

// Keeps the drawn segments in drawing order, in the pixels the frame passes, so a test can pick
// them by index.
class TFakePen : public mxt::IMXTOverlayPen {
 public:
  void SetColor(std::uint32_t) override {}
  void MoveTo(double x, double y) override { FAt = {x, y}; }
  void LineTo(double x, double y) override {
    Lines.push_back({FAt[0], FAt[1], x, y});
    FAt = {x, y};
  }
  // Does not move FAt, so a LineTo after it still starts where the last MoveTo or LineTo ended.
  void Line(double x1, double y1, double x2, double y2) override {
    Lines.push_back({x1, y1, x2, y2});
  }
  std::vector<TPenLine> Lines;

 private:
  std::array<double, 2> FAt{0, 0};
};

class TFakeViewer : public mxt::IMXTDynInputViewer {
 public:
  explicit TFakeViewer(TFakeFocus& focus) : FFocus(focus) {}
  bool HasFocus() const override { return FFocus.Owner == this; }
  bool CanFocus() const override { return true; }
  void SetFocus() override { FFocus.Owner = this; }
  bool IsShowing() const override { return true; }
  // Paints at once, inside the request, so the drawing can be checked as soon as Refresh returns.
  // The fresh pen drops the segments of the drawing before; without it the indices into Lines
  // would run on from older paints.
  void RequestOverlay() override {
    Pen = TFakePen();
    if (Frame != nullptr) Frame->Paint(Pen);
    ++Paints;
  }
  void PassKeyDown(std::uint16_t, mxt::TMXTShiftState) override {}
  void ShowError(const std::string& message) override { Errors.push_back(message); }

  // Set after construction, since the frame itself needs the viewer to be built; until then a
  // request is counted but paints nothing.
  TMXTEdoEditorFrame* Frame = nullptr;
  TFakePen Pen;
  int Paints = 0;
  std::vector<std::string> Errors;

 private:
  TFakeFocus& FFocus;
};

// What the point handler received, less the screen point, which the fixture drops.
struct THandedPoint {
  geom::THVNPoint3d World;
  double CallerValue, BaseAngle;
};

struct THandedValue {
  std::string Text;
  int Count;
  std::string Text2;
};

// A view of 0.1 pixel per millimetre, the world origin at pixel (100, 300), y upwards in the
// world and downwards on the screen.
class EditorFrame : public ::testing::Test {
 protected:
  EditorFrame() {
    Viewer.Frame = &Frame;
    Frame.WorldToScreen = [](const geom::THVNPoint3d& p) {
      return geom::THVNVector2d{100 + p.X / 10, 300 - p.Y / 10};
    };
    // The exact inverse of WorldToScreen: (3000, 0) goes to pixel (400, 300), and that pixel comes
    // back as (3000, 0).
    Frame.ScreenToWorld = [](const geom::THVNVector2d& s) {
      return geom::THVNPoint3d{(s.X - 100) * 10, (300 - s.Y) * 10, 0};
    };
    Frame.SetOnInputPoint([this](const geom::THVNVector2d&, const geom::THVNPoint3d& world,
                                 double callerValue, double baseAngle) {
      Points.push_back({world, callerValue, baseAngle});
    });
    Frame.SetOnInputValue([this](const geom::THVNPoint3d&, const std::string& text, int count,
                                 const std::string& text2) {
      Values.push_back({text, count, text2});
    });
    Frame.Config().StartDynamicHelp = true;
    Frame.Config().InputModes = 3;
    Frame.Enable();
    Frame.SetActive(true);
    // Each test starts with the focus in the view, so a box has it only after Type or the frame
    // itself moved it there.
    Viewer.SetFocus();
  }

  // The user types text into a box: each key marks it typed.
  void Type(TFakeBox& box, const std::string& text) {
    box.SetFocus();
    box.Text = text;
    // One key event, '1' whatever the text is, stands for the whole entry. It comes after the text
    // is in place, so the frame finds the complete entry if it reads the box while handling the
    // key.
    Frame.BoxKeyDown(&box == &One ? TMXTEdoEditorFrame::kBoxOne : TMXTEdoEditorFrame::kBoxTwo, '1',
                     0);
  }
  void Enter(TFakeBox& box) {
    Frame.BoxKeyDown(&box == &One ? TMXTEdoEditorFrame::kBoxOne : TMXTEdoEditorFrame::kBoxTwo,
                     mxt::kVkReturn, 0);
  }

  // The order of these members matters: the boxes and the viewer refer to Focus, and the frame is
  // built from all four. They are destroyed in reverse, so the frame goes before what it was
  // given.
  TFakeFocus Focus;
  TFakeBox One{Focus, 57}, Two{Focus, 58}, Info{Focus, 185};
  TFakeViewer Viewer{Focus};
  TMXTEdoEditorFrame Frame{One, Two, Info, Viewer};
  std::vector<THandedPoint> Points;
  std::vector<THandedValue> Values;
};

TEST_F(EditorFrame, EmptyEnterEndsTheInputAndHandsNothing) {
  Frame.SetBasePoint({1200, 800, 0}, 0, 0);
  Frame.Refresh();
  EXPECT_EQ(One.Text, "1200");
  EXPECT_EQ(Two.Text, "800");
  // The blank marks the box as typed yet counts as empty, so Enter drops the entry and clears the
  // mark instead of confirming the 1200 shown before.
  Type(One, " ");
  Enter(One);
  EXPECT_TRUE(Points.empty());
  EXPECT_FALSE(Frame.FirstTyped());
  EXPECT_TRUE(Viewer.HasFocus()) << "the input ended: the view has the focus again";
}

TEST_F(EditorFrame, TypedExpressionAlongTheBaseAngle) {
  const double up = std::numbers::pi / 2;
  // The line runs along x, but the base angle points up. The typed 1000/4 = 250 is therefore laid
  // off from the start along y, giving (0, 250) and not (250, 0). The 7 comes back untouched as
  // the caller's value.
  Frame.AddLine({0, 0, 0}, {3000, 0, 0}, 4, 7, up, 0, 0);
  Frame.Refresh();
  EXPECT_EQ(One.Text, "3000");
  Type(One, "1000/4");
  Enter(One);
  ASSERT_EQ(Points.size(), 1u);
  // A tolerance is needed because the cosine of a rounded pi/2 is not exactly 0.
  EXPECT_NEAR(Points[0].World.X, 0, 1e-9);
  EXPECT_NEAR(Points[0].World.Y, 250, 1e-9);
  EXPECT_EQ(Points[0].CallerValue, 7);
  EXPECT_EQ(Points[0].BaseAngle, up);
}

TEST_F(EditorFrame, CoordinatesOutOfRangeOrInvalidConfirmNothingSilently) {
  Frame.SetBasePoint({0, 0, 0}, 0, 0);
  Frame.Refresh();
  for (const char* x : {"2e7", "20000001", "12+"}) {
    // Both boxes are typed anew on each pass, so a pass does not lean on what the refused Enter
    // before it left behind.
    Type(One, x);
    Type(Two, "0");
    Enter(One);
    EXPECT_TRUE(Points.empty()) << x;
  }
  EXPECT_TRUE(Viewer.Errors.empty());
  Type(One, "1200+300");
  Type(Two, "3000/2");
  // Enter in the second box confirms the pair just as well: 1200+300 and 3000/2 give (1500, 1500).
  // Points was still empty after the loop, so the one entry is from here.
  Enter(Two);
  ASSERT_EQ(Points.size(), 1u);
  EXPECT_EQ(Points[0].World.X, 1500);
  EXPECT_EQ(Points[0].World.Y, 1500);
}

TEST_F(EditorFrame, TwoLinesConfirmNothing) {
  // The bracket makes the two lines one drawing, with the first length in the first box and the
  // second in the other.
  Frame.BeginUpdate();
  Frame.AddLine({0, 0, 0}, {3000, 0, 0}, 4, 0, 0, 0, 0);
  Frame.AddLine({3000, 0, 0}, {3000, 2000, 0}, 4, 0, 0, 0, 0);
  Frame.EndUpdate();
  Frame.Refresh();
  EXPECT_EQ(One.Text, "3000");
  EXPECT_EQ(Two.Text, "2000");
  // With two lines shown, a typed length moves no point. Enter still clears the typed mark, so the
  // entry does not linger.
  Type(One, "100");
  Enter(One);
  EXPECT_TRUE(Points.empty());
  EXPECT_FALSE(Frame.FirstTyped());
}

TEST_F(EditorFrame, SplitTotalHandsBothParts) {
  // Value input sends the typed texts to the value handler; the split ties the two boxes to the
  // total.
  Frame.SetValueInput(true);
  Frame.SetSplitTotal(true);
  Frame.BeginUpdate();
  Frame.AddLine({0, 0, 0}, {3000, 0, 0}, 4, 0, 0, 0, 0);
  Frame.AddLine({3000, 0, 0}, {6000, 0, 0}, 4, 0, 0, 0, 0);
  Frame.EndUpdate();
  Frame.Refresh();
  EXPECT_EQ(Frame.TotalLength(), 6000);
  // The second box is filled by the frame, not typed: 6000 - 2500 = 3500. Both texts are handed on
  // together, with a count of 2.
  Type(One, "2500");
  Enter(One);
  EXPECT_EQ(Two.Text, "3500");
  ASSERT_EQ(Values.size(), 1u);
  EXPECT_EQ(Values[0].Text, "2500");
  EXPECT_EQ(Values[0].Count, 2);
  EXPECT_EQ(Values[0].Text2, "3500");
}

TEST_F(EditorFrame, LengthAndAngleOfAKindTwoLine) {
  Frame.AddLine({0, 0, 0}, {3000, 0, 0}, 2, 0, 0, 0, 0);
  Frame.Refresh();
  EXPECT_TRUE(One.Visible);
  EXPECT_TRUE(Two.Visible);
  EXPECT_EQ(One.Text, "3000");
  EXPECT_EQ(Two.Text, "0");
  // The rubber line, two extension lines of 30 pixels and the dimension line 20 pixels off.
  const auto& lines = Viewer.Pen.Lines;
  // An assertion that stops the test, because the lines below read up to index 3.
  ASSERT_GE(lines.size(), 4u);
  // The ends (0, 0) and (3000, 0) fall on x = 100 and 100 + 3000 / 10 = 400, both at y = 300; 20
  // pixels further down is 320.
  EXPECT_DOUBLE_EQ(lines[0].X1, 100);
  EXPECT_DOUBLE_EQ(lines[0].X2, 400);
  EXPECT_DOUBLE_EQ(lines[1].Y2 - lines[1].Y1, 30);
  EXPECT_DOUBLE_EQ(lines[3].Y1, 320);
  // The first box sits at the middle of the dimension line.
  EXPECT_EQ(One.X, 250);
  EXPECT_EQ(One.Y, 320);

  // A quarter turn gives 90.
  Frame.AddLine({0, 0, 0}, {0, 3000, 0}, 2, 0, 0, 0, 0);
  // The angle is taken in the world, where y points up, although the line's end at pixel (100, 0)
  // has the smaller screen y.
  Frame.Refresh();
  EXPECT_EQ(Two.Text, "90");
}

TEST_F(EditorFrame, AnchorInsideTheBoxMovesItLeftOfTheCursor) {
  // A short line straight down the screen: its length label lies beside the cursor end.
  Frame.AddLine({0, 0, 0}, {0, -100, 0}, 4, 0, 0, 0, 0);
  // Read before the drawing, as the expected place is worked out from it: a width of 57 gives 100
  // - 57 - 10 = 33.
  const int width = One.Width();
  Frame.Refresh();
  ASSERT_TRUE(One.Visible);
  EXPECT_EQ(One.Text, "100");
  // The cursor end is (100, 310); the box goes to its left and below it.
  EXPECT_EQ(One.X, 100 - width - 10);
  EXPECT_EQ(One.Y, 310 + 10);
}

TEST_F(EditorFrame, TypedTextIsNeverOverwrittenByTheDrawing) {
  Frame.AddLine({0, 0, 0}, {3000, 0, 0}, 4, 0, 0, 0, 0);
  Frame.Refresh();
  Type(One, "12");
  const int x = One.X;
  // The end moves from pixel 400 to 600, so the box has to move, while an untyped box would also
  // change its text to 5000.
  Frame.AddLine({0, 0, 0}, {5000, 0, 0}, 4, 0, 0, 0, 0);
  Frame.Refresh();
  EXPECT_EQ(One.Text, "12");
  EXPECT_NE(One.X, x) << "the box still follows the line";
}

TEST_F(EditorFrame, NothingIsDrawnWithDynamicHelpOff) {
  Frame.Config().StartDynamicHelp = false;
  Frame.AddLine({0, 0, 0}, {3000, 0, 0}, 2, 0, 0, 0, 0);
  // A marker value: if the frame placed the box at all, the 7 would be gone.
  One.X = 7;
  Frame.Refresh();
  // Paints counts from the fixture's construction, so 0 also shows that Enable and SetActive, run
  // while the help was still on, asked for no drawing.
  EXPECT_EQ(Viewer.Paints, 0);
  EXPECT_EQ(One.X, 7);
  // Overrides the switched-off help: the same Refresh now paints.
  Frame.SetShowAlways3(true);
  Frame.Refresh();
  EXPECT_EQ(Viewer.Paints, 1);
}

TEST(EditorFrameConfig, CtrlQFlipsTheStoredSwitchWithoutAnUndoStep) {
  using namespace mxt::test;
  auto model = Engine()->CreateModel(true);
  auto schema = model->CreateDatabase("DB")->CreateTable("Options")->Schema();
  Key(*schema, "ID");
  for (const char* name :
       {"StartCursorInput", "StartLabelInput", "ShowPromptRoundCursor", "StartDynamicHelp"})
    Data(*schema, name, kBool);
  Data(*schema, "PickBoxSize", kInt);
  model->SetState(zeb::TZEBState::Load);
  auto table = model->FindTable("DB", "Options");
  AddRow(*table, {{"ID", 1},
                  {"StartCursorInput", true},
                  {"StartLabelInput", false},
                  {"ShowPromptRoundCursor", true},
                  {"StartDynamicHelp", false},
                  {"PickBoxSize", 7}});
  // The key presses below thus meet a model in the Ready state, and the check for a pending
  // command is made there, not during loading.
  model->SetState(zeb::TZEBState::Ready);

  TFakeFocus focus;
  TFakeBox one{focus, 57}, two{focus, 58}, info{focus, 185};
  TFakeViewer viewer{focus};
  TMXTEdoEditorFrame frame{one, two, info, viewer};
  viewer.Frame = &frame;
  // Attaching reads the row at once: cursor input on with label input off gives mode 1, and the 7
  // is PickBoxSize.
  frame.Config().Attach(table->View(""));
  EXPECT_EQ(frame.Config().InputModes, 1);
  EXPECT_EQ(frame.GetConfigValue(), 7);
  EXPECT_FALSE(frame.Config().StartDynamicHelp);

  frame.WorldToScreen = [](const geom::THVNPoint3d& p) { return geom::THVNVector2d{p.X, p.Y}; };
  frame.ScreenToWorld = [](const geom::THVNVector2d& s) { return geom::THVNPoint3d{s.X, s.Y, 0}; };
  frame.Enable();
  frame.SetActive(true);
  frame.SetBasePoint({10, 20, 0}, 0, 0);
  frame.Refresh();
  EXPECT_FALSE(one.Visible);
  // The key is reported from the info box, while the first box is still hidden. It must change the
  // stored row and the frame's copy together.
  frame.BoxKeyDown(TMXTEdoEditorFrame::kBoxInfo, mxt::kVkQ, mxt::kCtrlKey);
  EXPECT_TRUE(table->Item(0)->GetAsBoolean("StartDynamicHelp"));
  EXPECT_TRUE(frame.Config().StartDynamicHelp);
  // No Refresh is called after the key, so the visible box shows that the key itself led to a
  // drawing.
  EXPECT_TRUE(one.Visible) << "the next drawing shows the boxes";
  EXPECT_EQ(model->TakePendingCommand(), nullptr) << "a setting is no undo step";
  // Ctrl+F2 flips the same switch, here back to off.
  frame.BoxKeyDown(TMXTEdoEditorFrame::kBoxInfo, mxt::kVkF2, mxt::kCtrlKey);
  EXPECT_FALSE(table->Item(0)->GetAsBoolean("StartDynamicHelp"));
}

}  // namespace
