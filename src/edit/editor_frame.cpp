/*
 * Draws the lines, arcs and dimensions that accompany a running command, and places two value
 * boxes and a prompt box beside them. Commands describe the picture through SetBasePoint,
 * SetBaseValue or AddLine; Paint draws the lines, which leaves texts and positions in FInfos, and
 * PlaceInputs then moves the boxes there. Return in a value box runs Confirm, which turns the
 * texts into a point for FOnInputPoint or a value for FOnInputValue. FPointMode tells a lone point
 * from a set of lines, and the typed flags keep the drawing from overwriting an entry until
 * EndInput or ResetInput clears them.
 */
#include "edit/editor_frame.h"

#include <algorithm>
#include <cmath>

#include "base/encoding.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "engine/engine.h"
#include "engine/xir.h"
#include "geom/curve.h"
#include "geom/plane_common.h"
#include "geom/solid_tessellation.h"
#include "model/core/model_exception.h"
#include "platform/engine_loader.h"

namespace mxt {

namespace {

using geom::Hvncommon2d;
using geom::THVNVector2d;

// At most three decimals, so 0.12345 becomes 0.123. Confirm reads the box text back, so a value
// the user leaves untouched is confirmed with this rounding.
std::string FrameLengthText(double value) {
  return base::FormatFloat("0.###", value);
}

// Ignores Z. Angles and the split total are built on this length, while the length label uses
// FrameLength3d.
double FramePlanLength(const geom::THVNPoint3d& a, const geom::THVNPoint3d& b) {
  return std::hypot(b.X - a.X, b.Y - a.Y);
}

double FrameLength3d(const geom::THVNPoint3d& a, const geom::THVNPoint3d& b) {
  return std::sqrt((b.X - a.X) * (b.X - a.X) + (b.Y - a.Y) * (b.Y - a.Y) +
                   (b.Z - a.Z) * (b.Z - a.Z));
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
long FrameRound(double value) {
  return std::lround(value);
}

// The angle into [0, 2pi), with values within the tolerance of 2pi taken as 0.
double FrameNormalAngle(double angle) {
  // fmod keeps the sign of its argument, so -pi/2 stays negative here and the next step lifts it
  // to 3pi/2.
  double a = std::fmod(angle, geom::kTwoPi);
  if (a < 0) a += geom::kTwoPi;
  if (Hvncommon2d::SameValue(a, geom::kTwoPi)) a = 0;
  return a;
}

}  // namespace

// ResetInput already hides the boxes, so they must be usable when the frame is built.
TMXTEdoEditorFrame::TMXTEdoEditorFrame(IMXTDynInputBox& valueOne, IMXTDynInputBox& valueTwo,
                                       IMXTDynInputBox& info, IMXTDynInputViewer& viewer)
    : FValueOne(valueOne), FValueTwo(valueTwo), FInfo(info), FViewer(viewer) {
  ResetInput();
  FClickConfirms = false;
  // CanDraw refuses while this is set, so nothing is painted until it is cleared.
  FDisabled = true;
  FConfig.OnChange = [this] { ConfigChanged(); };
  FCursorOutside = false;
}

TMXTEdoEditorFrame::~TMXTEdoEditorFrame() {
  // The callback captures this. Dropping it first keeps a change during the teardown of the config
  // from reaching a frame that is half gone.
  FConfig.OnChange = nullptr;
}

IMXTDynInputBox& TMXTEdoEditorFrame::Box(TBoxIndex box) {
  return box == kBoxOne ? FValueOne : box == kBoxTwo ? FValueTwo : FInfo;
}

// Makes an empty entry the first time a name is asked for, which suits the drawing side. The
// placing side uses FindInfo, which answers null and adds nothing.
TMXTDynamicInputInfo& TMXTEdoEditorFrame::GetInfo(const std::string& name) {
  return FInfos[name];
}

const TMXTDynamicInputInfo* TMXTEdoEditorFrame::FindInfo(const std::string& name) const {
  auto found = FInfos.find(name);
  return found == FInfos.end() ? nullptr : &found->second;
}

THVNVector2d TMXTEdoEditorFrame::ToScreen(const geom::THVNPoint3d& pt) const {
  // Without a transform the world X and Y serve as screen coordinates.
  return WorldToScreen ? WorldToScreen(pt) : THVNVector2d{pt.X, pt.Y};
}

int TMXTEdoEditorFrame::BoxWidthFor(const std::string& text) {
  // A GBK length of 8 gives exactly the minimum, 6 * 8 + 12 = 60, and a length of 10 gives 72.
  return std::max(60, 6 * static_cast<int>(base::GbkLength(text)) + 12);
}

void TMXTEdoEditorFrame::SetBoxText(TBoxIndex box, const std::string& text) {
  // What the user is typing is never overwritten by the drawing.
  if (box == kBoxOne && FFirstTyped) return;
  if (box == kBoxTwo && FSecondTyped) return;
  Box(box).SetText(text);
  Box(box).SetWidth(BoxWidthFor(text));
}

// Evaluates the text as an expression, so 1200+300 is accepted as 1500. Null, invalid and
// non-finite results end in the same exception as a text that does not compile.
double TMXTEdoEditorFrame::EvaluateInput(const std::string& text) {
  try {
    const std::shared_ptr<zeb::IXIREngine> engine =
        zeb::ZEBEngineUtils::GetEngine("")->GetExpressionEngine();
    auto parser = engine->CreateParser();
    zeb::TXIRCompileOptions options;
    // Every name counts as a number; none has a value, so an expression with names fails.
    options.OnType = [](zeb::IXIRIdentifierNode&, int& dataType) { dataType = 11; };
    parser->Compile(text, options);
    parser->SetValueCallback([](zeb::IXIRIdentifierNode&, zeb::IXIRData&) {});
    parser->Evaluate();
    auto result = parser->Result();
    if (result && !result->GetIsNull() && !result->GetIsInvalid()) {
      const double value = result->GetAsFloat();
      if (std::isfinite(value)) return value;
    }
  } catch (...) {
    // Reported below as an invalid entry whatever the evaluator's reason.
  }
  // Stands outside the try block, or the catch above would swallow it.
  throw EMXTException(kMsgInvalidInputValue, -1);
}

// Turns the exception of EvaluateInput into false and limits the value to 10,000,000 either way,
// both ends included. Callers evaluate the text a second time to get the number.
bool TMXTEdoEditorFrame::IsValidInput(const std::string& text) {
  try {
    const double value = EvaluateInput(text);
    return value >= -1e7 && value <= 1e7;
  } catch (...) {
    return false;
  }
}

// ---- IEditorAssistantDraw ----

void TMXTEdoEditorFrame::SetActive(bool value) {
  // Setting the same value again does nothing, so a repeated SetActive(true) does not disturb an
  // entry in progress.
  if (value == FActive) return;
  FActive = value;
  if (!value) {
    ResetInput();
    // ResetInput leaves the prompt alone, so it is cleared here.
    FPrompt.clear();
  }
}

// The outermost call starts a new set of lines, and nested calls add to it. While the count is
// above zero CanDraw answers false, so a half-built set is not painted.
void TMXTEdoEditorFrame::BeginUpdate() {
  if (FUpdateCount == 0) FLines.clear();
  ++FUpdateCount;
}

// Surplus calls stop at zero. No repaint is requested here; that takes a Refresh or the view's own
// next paint.
void TMXTEdoEditorFrame::EndUpdate() {
  if (FUpdateCount > 0) --FUpdateCount;
}

void TMXTEdoEditorFrame::SwitchInputKind() {
  // The mode bit of the kind in use. With FInputKind 0 and InputModes 3 the test below gives 3 &
  // ~1 & 3 = 2, so the other kind is available and the switch happens; with InputModes 1 it gives
  // 0 and the kind stays.
  const std::uint8_t current = FInputKind == 0 ? 1 : 2;
  if ((FConfig.InputModes & ~current & 3) != 0) {
    FInputKind = FInputKind == 0 ? 1 : 0;
    // Makes AddLine respect the user's choice instead of going back to kind 1 with the next line.
    FKindSwitched = true;
    Refresh();
  }
  // Must be set before the focus moves: BoxExit then returns at once instead of sending the focus
  // on to the other box.
  FSkipExit = true;
  FViewer.SetFocus();
}

// Releases both boxes to the drawing again; the next paint may replace their texts.
void TMXTEdoEditorFrame::EndInput() {
  FFirstTyped = false;
  FSecondTyped = false;
  FSkipExit = true;
  FViewer.SetFocus();
}

// Switches to point mode without asking for a repaint, unlike SetBaseValue. The caller value and
// base angle are handed back unchanged with the confirmed point.
void TMXTEdoEditorFrame::SetBasePoint(const geom::THVNPoint3d& pt, double callerValue,
                                      double baseAngle) {
  FBasePoint = pt;
  FCallerValue = callerValue;
  FBaseAngle = baseAngle;
  FInputKind = 0;
  FPointMode = true;
  FHasContent = true;
}

void TMXTEdoEditorFrame::SetBaseValue(const geom::THVNPoint3d& pt, const std::string& text) {
  FBasePoint = pt;
  FBaseValueText = text;
  // Has no effect while the user is typing in the first box; FBaseValueText takes the new text all
  // the same.
  SetBoxText(kBoxOne, text);
  FInputKind = 0;
  FPointMode = true;
  FHasContent = true;
  Refresh();
}

void TMXTEdoEditorFrame::AddLine(const geom::THVNPoint3d& startPt, const geom::THVNPoint3d& endPt,
                                 std::uint8_t kind, double callerValue, double baseAngle,
                                 std::uint8_t arcType, double arcValue) {
  // Outside BeginUpdate and EndUpdate each call replaces the picture with its one line.
  if (FUpdateCount == 0) FLines.clear();
  // The set is cleared as a whole, so the indexes run 0, 1, 2 without gaps. They become part of
  // the names in FInfos, and PlaceInputs looks for Length_0, Length_1 and Angle_0.
  const int index = static_cast<int>(FLines.size());
  FLines[index] = {startPt, endPt, arcType, arcValue, kind};
  FCallerValue = callerValue;
  FBaseAngle = baseAngle;
  if (!FKindSwitched) FInputKind = 1;
  FPointMode = false;
  FHasContent = true;
}

// Supplies what AddLineFromBase needs and leaves the mode and the lines as they are.
void TMXTEdoEditorFrame::SetBaseData(const geom::THVNPoint3d& pt, double callerValue,
                                     double baseAngle) {
  FBasePoint = pt;
  FCallerValue = callerValue;
  FBaseAngle = baseAngle;
}

// In arc mode DrawLines starts each line or arc at this point, while the dimensions still measure
// from the line's own start.
void TMXTEdoEditorFrame::SetArcStart(const geom::THVNPoint3d& pt, bool arcMode, double callerValue,
                                     double baseAngle) {
  FArcStart = pt;
  FArcMode = arcMode;
  FCallerValue = callerValue;
  FBaseAngle = baseAngle;
}

void TMXTEdoEditorFrame::AddLineFromBase(const geom::THVNPoint3d& endPt, std::uint8_t kind,
                                         std::uint8_t arcType, double arcValue) {
  AddLine(FBasePoint, endPt, kind, FCallerValue, FBaseAngle, arcType, arcValue);
}

// The request waits for PlaceInputs, which grants it once the first box is visible.
void TMXTEdoEditorFrame::RequestValueFocus() {
  if (FValueInput) FFocusPending = true;
}

void TMXTEdoEditorFrame::SelectValueText(int fromPos, int toPos) {
  if (!FValueOne.IsVisible()) {
    // The box shows only when the overlay is next drawn; the range is selected then, or the
    // text a command just put into a new box would come up unselected.
    if (FValueInput) FPendingSelection = {fromPos, toPos};
    return;
  }
  FPendingSelection.reset();
  FValueOne.SetFocus();
  // The range is given by its two ends but the box wants start and length: 2 and 5 become
  // SelectText(2, 3).
  FValueOne.SelectText(fromPos, toPos - fromPos);
}

// ---- for the view ----

void TMXTEdoEditorFrame::ResetInput() {
  FValueOne.SetVisible(false);
  FValueTwo.SetVisible(false);
  FInfo.SetVisible(false);
  FActive = false;
  FFirstTyped = false;
  FSecondTyped = false;
  FFocusPending = false;
  FPendingSelection.reset();
  FValueInput = false;
  FKeyInput = false;
  FArcMode = false;
  FSplitTotal = false;
  FKindSwitched = false;
  FTextInput = false;
  FShowAlways1 = false;
  FShowAlways2 = false;
  FHasContent = false;
  FPointMode = true;
  FLines.clear();
}

// First the picture must be complete and wanted, then something must ask for it: the user's
// dynamic-help switch, or one of the command's flags, which show the overlay even with that switch
// off.
bool TMXTEdoEditorFrame::CanDraw() const {
  if (FDisabled || !FActive || !FHasContent || FUpdateCount > 0) return false;
  return FConfig.StartDynamicHelp || FTextInput || FShowAlways1 || FShowAlways2 || FShowAlways3;
}

void TMXTEdoEditorFrame::Refresh() {
  if (CanDraw()) FViewer.RequestOverlay();
}

void TMXTEdoEditorFrame::Paint(IMXTOverlayPen& pen) {
  if (!CanDraw()) return;
  pen.SetColor(kPenColor);
  // Has to come before PlaceInputs, which in line mode reads the texts and positions that
  // DrawLines stores. In point mode the base point is enough.
  if (!FPointMode) DrawLines(pen);
  PlaceInputs();
}

void TMXTEdoEditorFrame::SetOptionFlag(bool cursorOutside) {
  FCursorOutside = cursorOutside;
  Refresh();
}

bool TMXTEdoEditorFrame::IsDynInputSwitchKey(std::uint16_t key, TMXTShiftState shift) {
  return (shift & kCtrlKey) != 0 && (key == kVkQ || key == kVkF2);
}

void TMXTEdoEditorFrame::SwitchDynamicHelp() {
  FConfig.SetStartDynamicHelp(!FConfig.StartDynamicHelp);
  Refresh();
}

// The plane in which typed coordinates and arcs lie. The first line decides it, and an empty set
// gives 0.
double TMXTEdoEditorFrame::GetCurrZ() const {
  if (FPointMode) return FBasePoint.Z;
  return FLines.empty() ? 0 : FLines.begin()->second.StartPt.Z;
}

// Decides what is shown and typed for a line: 0 nothing, 1 coordinates, 2 length and angle, 3
// angle, 4 length. With both modes on and FInputKind 1, a line of kind 0 gets max(0, 2) = 2 and
// one of kind 4 keeps 4; after a switch to FInputKind 0 both get 1.
std::uint8_t TMXTEdoEditorFrame::EffectiveKind(std::uint8_t lineKind) const {
  // During value or key input the command's own kind holds, whatever the user's settings say.
  if ((FValueInput || FKeyInput) && !FCursorOutside) return lineKind;
  if (FPointMode) return 1;
  const std::uint8_t modes = FConfig.InputModes & 3;
  if (!FConfig.StartDynamicHelp || FCursorOutside || modes == 0) return 0;
  if (modes == TMXTDynInputConfig::kCoordinateInput) return 1;
  const std::uint8_t dimension = std::max<std::uint8_t>(lineKind, 2);
  if (modes == TMXTDynInputConfig::kDimensionInput) return dimension;
  return FInputKind == 1 ? dimension : 1;
}

void TMXTEdoEditorFrame::ConfigChanged() {
  // A hidden view needs neither the focus nor a repaint.
  if (!FViewer.IsShowing()) return;
  if (FViewer.CanFocus()) FViewer.SetFocus();
  Refresh();
}

// ---- drawing ----

void TMXTEdoEditorFrame::DrawLines(IMXTOverlayPen& pen) {
  // Entries outlive a paint. Without this, Length_1 of an earlier picture with two lines would
  // still claim the second box when one line is left.
  for (auto& [name, info] : FInfos) info.Visible = false;
  FTotalLength = 0;
  for (const auto& [index, line] : FLines) {
    const geom::THVNPoint3d& from = FArcMode ? FArcStart : line.StartPt;
    std::unique_ptr<geom::THVNArc2d> arc;
    if (line.ArcType != 0) {
      arc = std::make_unique<geom::THVNArc2d>(
          geom::Point3dTo2D(from), line.ArcValue,
          static_cast<geom::THVNArcType>(std::min<int>(line.ArcType, 4)),
          geom::Point3dTo2D(line.EndPt));
      // An arc that cannot be built falls back to a straight line between the same points.
      if (!arc->IsValidateArc()) arc.reset();
    }
    const THVNVector2d endScreen = ToScreen(line.EndPt);
    if (!arc) {
      const THVNVector2d fromScreen = ToScreen(from);
      pen.Line(fromScreen.X, fromScreen.Y, endScreen.X, endScreen.Y);
    } else {
      double sweep = 0;
      // Radius and direction come from the arc as it was built, not from the line's ArcType and
      // ArcValue.
      DrawArcBetween(pen, arc->StartPt(), arc->EndPt(), arc->Radius(),
                     static_cast<std::uint8_t>(arc->Kind()), sweep);
    }
    const std::uint8_t kind = EffectiveKind(line.Kind);
    // The dimensions refer to the straight distance, so the chord is drawn along with the arc.
    if (kind >= 1 && kind <= 4 && arc) {
      const THVNVector2d startScreen = ToScreen(line.StartPt);
      pen.Line(startScreen.X, startScreen.Y, endScreen.X, endScreen.Y);
    }
    switch (kind) {
      case 1:
        SetCoordinateInfos(line.EndPt, index);
        break;
      case 2:
        DrawLengthDimension(pen, line.StartPt, line.EndPt, index);
        DrawAngleDimension(pen, line.StartPt, line.EndPt, index);
        break;
      case 3:
        DrawAngleDimension(pen, line.StartPt, line.EndPt, index);
        break;
      case 4:
        // Only split input needs the sum. Two lines of 3000 and 2000 give 5000, the total that the
        // two boxes then share.
        if (FSplitTotal) FTotalLength += FramePlanLength(line.StartPt, line.EndPt);
        DrawLengthDimension(pen, line.StartPt, line.EndPt, index);
        break;
      default:
        break;
    }
  }
}

// Stores X under the Length name and Y under the Angle name, so PlaceInputs fills the two boxes
// the same way for coordinates as for dimensions.
void TMXTEdoEditorFrame::SetCoordinateInfos(const geom::THVNPoint3d& end, int index) {
  const THVNVector2d s = ToScreen(end);
  auto& length = GetInfo(base::Format("Length_%d", {index}));
  length.Visible = true;
  length.Text = FrameLengthText(end.X);
  if (FInfo.IsVisible()) {
    length.Top = FInfo.Top();
    length.Left = FInfo.Left() + FInfo.Width() + kBoxGap;
  } else {
    length.Top = s.Y + kCursorOffset;
    length.Left = s.X + kCursorOffset;
  }
  auto& angle = GetInfo(base::Format("Angle_%d", {index}));
  angle.Visible = true;
  angle.Text = FrameLengthText(end.Y);
  angle.Top = FValueOne.Top();
  angle.Left = FValueOne.Left() + FValueOne.Width() + kBoxGap;
}

void TMXTEdoEditorFrame::DrawLengthDimension(IMXTOverlayPen& pen, const geom::THVNPoint3d& start,
                                             const geom::THVNPoint3d& end, int index) {
  const THVNVector2d p = ToScreen(start);
  const THVNVector2d q = ToScreen(end);
  auto& info = GetInfo(base::Format("Length_%d", {index}));
  // The end of the line, which PlaceFirstBox keeps clear of the box.
  info.Anchor = q;
  const double a = (q - p).Angle();
  // Turns a quarter away from the line, in the direction given by the sign of its angle. For a = 0
  // the normal is pi/2, n is (0, 1), and the dimension lies kDimensionOffset along screen Y.
  const double normal = a >= 0 ? a + geom::kHalfPi : a - geom::kHalfPi;
  const THVNVector2d n{std::cos(normal), std::sin(normal)};
  const THVNVector2d p30 = p + n * kExtensionLength, q30 = q + n * kExtensionLength;
  pen.Line(p.X, p.Y, p30.X, p30.Y);
  pen.Line(q.X, q.Y, q30.X, q30.Y);
  const THVNVector2d p20 = p + n * kDimensionOffset, q20 = q + n * kDimensionOffset;
  pen.Line(p20.X, p20.Y, q20.X, q20.Y);
  info.Visible = true;
  info.Top = (p20.Y + q20.Y) / 2;
  info.Left = (p20.X + q20.X) / 2;
  // Measured in world units with the height difference, although the dimension is laid out in
  // screen coordinates.
  info.Text = FrameLengthText(FrameLength3d(start, end));
}

void TMXTEdoEditorFrame::DrawAngleDimension(IMXTOverlayPen& pen, const geom::THVNPoint3d& start,
                                            const geom::THVNPoint3d& end, int index) {
  const double length = FramePlanLength(start, end);
  // Lies on the base direction as far from the start as the end point does, so both are on one
  // circle about the start and an arc of that radius can join them.
  const geom::THVNPoint3d reference{start.X + std::cos(FBaseAngle) * length,
                                    start.Y + std::sin(FBaseAngle) * length, start.Z};
  const THVNVector2d s = ToScreen(start);
  const THVNVector2d r = ToScreen(reference);
  pen.Line(s.X, s.Y, r.X, r.Y);
  const THVNVector2d direction{end.X - start.X, end.Y - start.Y};
  const double e = FrameNormalAngle(direction.Angle() - FBaseAngle);
  // Picks the arc's direction by the half in which the angle falls: e = pi/2 gives type 1 and e =
  // 3pi/2 gives type 2. Exactly 0 and exactly pi also go to type 2.
  const std::uint8_t arcType = e > 0 && e < geom::kPi ? 1 : 2;
  double sweep = 0;
  const THVNVector2d label = DrawArcBetween(pen, geom::Point3dTo2D(reference),
                                            geom::Point3dTo2D(end), length, arcType, sweep);
  auto& info = GetInfo(base::Format("Angle_%d", {index}));
  info.Visible = true;
  info.Top = label.Y;
  info.Left = label.X;
  info.Anchor = ToScreen(end);
  // The size of the angle, whichever way the arc was broken.
  info.Text = base::FormatFloat("0.#", std::fabs(sweep) * 180 / geom::kPi);
}

THVNVector2d TMXTEdoEditorFrame::DrawArcBetween(IMXTOverlayPen& pen, const THVNVector2d& from,
                                                const THVNVector2d& to, double radius,
                                                std::uint8_t arcType, double& sweep) {
  // Set before the early returns, so a missing arc reads as an angle of 0.
  sweep = 0;
  const double z = GetCurrZ();
  const THVNVector2d toScreen = ToScreen({to, z});
  // Equal ends leave no arc to draw; the label then goes to the end point.
  if (from.IsEqualTo(to)) return toScreen;
  const geom::THVNArc2d arc(from, radius, static_cast<geom::THVNArcType>(arcType), to);
  if (!arc.IsValidateArc()) return toScreen;
  const THVNVector2d centre = arc.CenterPt();
  double a0 = 0, a1 = 0;
  geom::Hvnsurface3d::StartAndEndAngle(centre, arc.StartPt(), arc.EndPt(), arc.Kind(), a0, a1);
  const THVNVector2d fromScreen = ToScreen({arc.StartPt(), z});
  pen.MoveTo(fromScreen.X, fromScreen.Y);
  if (Hvncommon2d::CompareValue(a0, a1) != 0) {
    // Signed by the direction of the arc; the angle label takes its absolute value.
    sweep = a0 - a1;
    for (const THVNVector2d& p : geom::Hvnsurface3d::BreakArc2d(centre, a0, a1, arc.Radius())) {
      const THVNVector2d ps = ToScreen({p, z});
      pen.LineTo(ps.X, ps.Y);
    }
  }
  const THVNVector2d endScreen = ToScreen({arc.EndPt(), z});
  // Closes the broken line on the exact end point, and is the whole drawing when the two angles
  // are equal.
  pen.LineTo(endScreen.X, endScreen.Y);
  return ToScreen({arc.MiddlePt(), z});
}

// ---- placing the boxes ----

bool TMXTEdoEditorFrame::AnchorInBox(const IMXTDynInputBox& box, double top, double left,
                                     const THVNVector2d& anchor) const {
  // Tests the box where it would be put, not where it stands, enlarged by the margin on each side.
  // An anchor on the edge counts as inside.
  const double x1 = left - kCursorMargin, y1 = top - kCursorMargin;
  const double x2 = left + box.Width() + kCursorMargin, y2 = top + box.Height() + kCursorMargin;
  return Hvncommon2d::CompareValue(anchor.X, x1) >= 0 &&
         Hvncommon2d::CompareValue(anchor.X, x2) <= 0 &&
         Hvncommon2d::CompareValue(anchor.Y, y1) >= 0 &&
         Hvncommon2d::CompareValue(anchor.Y, y2) <= 0;
}

// Takes top before left, whereas SetPosition takes left before top; swapping them compiles without
// complaint.
void TMXTEdoEditorFrame::PlaceFirstBox(double top, double left, const THVNVector2d& anchor) {
  const int t = static_cast<int>(FrameRound(top));
  const int l = static_cast<int>(FrameRound(left));
  if (AnchorInBox(FValueOne, t, l, anchor)) {
    // The box would cover the cursor end of the line: it goes to the left of the cursor.
    FValueOne.SetPosition(static_cast<int>(FrameRound(anchor.X - FValueOne.Width() - 10)),
                          static_cast<int>(FrameRound(anchor.Y + 10)));
    return;
  }
  // Compares with the place the box still has from before. A box at left 100 and top 200 with the
  // anchor at (120, 215) gives 15, within 0 to 30, so the new position is raised by 8.
  const double below = anchor.Y - FValueOne.Top();
  if (anchor.X < FValueOne.Left() + 30 && below >= 0 && below <= 30)
    FValueOne.SetPosition(l, t - 8);
  else
    FValueOne.SetPosition(l, t);
}

void TMXTEdoEditorFrame::PlaceSecondBox(double top, double left, const THVNVector2d& anchor) {
  const int t = static_cast<int>(FrameRound(top));
  const int l = static_cast<int>(FrameRound(left));
  // Goes to the right of the anchor where the first box goes to the left, so the two do not land
  // on each other.
  if (AnchorInBox(FValueTwo, t, l, anchor))
    FValueTwo.SetPosition(static_cast<int>(FrameRound(anchor.X + 10)),
                          static_cast<int>(FrameRound(anchor.Y + 10)));
  else
    FValueTwo.SetPosition(l, t);
}

void TMXTEdoEditorFrame::ShowCoordinateBoxes(const THVNVector2d& screen) {
  if (!ScreenToWorld || !WorldToScreen) return;
  // The text comes first because it sets the width, from which the second box gets its place
  // below.
  SetBoxText(kBoxOne, FrameLengthText(FBasePoint.X));
  if (FInfo.IsVisible())
    FValueOne.SetPosition(FInfo.Left() + FInfo.Width() + kBoxGap, FInfo.Top());
  else
    FValueOne.SetPosition(static_cast<int>(FrameRound(screen.X + kCursorOffset)),
                          static_cast<int>(FrameRound(screen.Y + kCursorOffset)));
  FValueOne.SetVisible(true);
  SetBoxText(kBoxTwo, FrameLengthText(FBasePoint.Y));
  FValueTwo.SetPosition(FValueOne.Left() + FValueOne.Width() + kBoxGap, FValueOne.Top());
  FValueTwo.SetVisible(true);
}

void TMXTEdoEditorFrame::PlaceInputs() {
  if (FPointMode) {
    const THVNVector2d s = ToScreen(FBasePoint);
    // Value input shows the prompt even when the user has turned prompts at the cursor off.
    if (!FPrompt.empty() && (FConfig.ShowPromptRoundCursor || FValueInput)) {
      FInfo.SetText(FPrompt);
      FInfo.SetPosition(static_cast<int>(FrameRound(s.X + kCursorOffset)),
                        static_cast<int>(FrameRound(s.Y + kCursorOffset)));
      FInfo.SetVisible(true);
    } else {
      FInfo.SetVisible(false);
    }
    if (!FValueInput || FCursorOutside) {
      // Key input keeps the coordinate boxes with dynamic help off, but a cursor outside hides
      // them in either case.
      if (FCursorOutside || (!FConfig.StartDynamicHelp && !FKeyInput)) {
        FValueOne.SetVisible(false);
        FValueTwo.SetVisible(false);
      } else {
        ShowCoordinateBoxes(s);
      }
    } else {
      if (FInfo.IsVisible())
        FValueOne.SetPosition(FInfo.Left() + FInfo.Width() + kBoxGap, FInfo.Top());
      else
        FValueOne.SetPosition(static_cast<int>(FrameRound(s.X + kCursorOffset)),
                              static_cast<int>(FrameRound(s.Y + kCursorOffset)));
      FValueOne.SetVisible(true);
      FValueTwo.SetVisible(false);
      // Both requests were held back until the box is visible, and each is granted once.
      if (FFocusPending) {
        FValueOne.SetFocus();
        FFocusPending = false;
      }
      if (FPendingSelection) {
        FValueOne.SetFocus();
        FValueOne.SelectText(FPendingSelection->first,
                             FPendingSelection->second - FPendingSelection->first);
        FPendingSelection.reset();
      }
    }
  } else if (FCursorOutside || (!FConfig.StartDynamicHelp && !FValueInput && !FKeyInput)) {
    FValueOne.SetVisible(false);
    FValueTwo.SetVisible(false);
  } else {
    // Missing when the line shows just its angle (kind 3); then the second box stands alone.
    const TMXTDynamicInputInfo* first = FindInfo("Length_0");
    if (first != nullptr && first->Visible) {
      PlaceFirstBox(first->Top, first->Left, first->Anchor);
      SetBoxText(kBoxOne, first->Text);
      FValueOne.SetVisible(true);
    } else {
      FValueOne.SetVisible(false);
    }
    const TMXTDynamicInputInfo* second = FindInfo("Length_1");
    // A second line's length takes precedence over the angle of the first, since there are just
    // two boxes.
    if (second == nullptr || !second->Visible) second = FindInfo("Angle_0");
    if (second != nullptr && second->Visible) {
      PlaceSecondBox(second->Top, second->Left, second->Anchor);
      SetBoxText(kBoxTwo, second->Text);
      // When the second box newly appears, entry starts in the first one.
      if (!FValueTwo.IsVisible() && FValueOne.IsVisible()) FValueOne.SetFocus();
      FValueTwo.SetVisible(true);
    } else {
      FValueTwo.SetVisible(false);
    }
  }
  // Typing goes into the first box while the view has the focus.
  if (!FValueOne.HasFocus() && !FValueTwo.HasFocus() && FValueOne.IsVisible() && FViewer.HasFocus())
    FValueOne.SetFocus();
  // Selecting the drawn value again with each paint lets the next key replace it. Once the user
  // has typed, this would wipe out the entry, and text input manages its own selection.
  if (!FTextInput && FValueOne.IsVisible() && FValueOne.HasFocus() && !FFirstTyped)
    FValueOne.SelectAll();
  if (FValueTwo.IsVisible() && FValueTwo.HasFocus() && !FSecondTyped) FValueTwo.SelectAll();
  // With no box left to type in, keys have to reach the view again.
  if (!FValueOne.IsVisible() && !FValueTwo.IsVisible() && FViewer.CanFocus()) FViewer.SetFocus();
}

// ---- typed input ----

void TMXTEdoEditorFrame::BoxKeyDown(TBoxIndex box, std::uint16_t key, TMXTShiftState shift) {
  try {
    if (key == kVkEscape) {
      EndInput();
    } else if (key == kVkReturn && box != kBoxInfo) {
      // Confirm must come first: it reads the typed flags and box texts, and EndInput clears the
      // flags and lets the drawing replace the texts.
      Confirm();
      EndInput();
    } else if (key == kVkUp) {
      SwitchInputKind();
    } else if (key == kVkShift) {
      // A shift key alone types nothing.
    } else if (IsDynInputSwitchKey(key, shift)) {
      SwitchDynamicHelp();
    } else if (key == kVkF4) {
      FViewer.PassKeyDown(key, shift);
    } else if (box == kBoxOne) {
      // A key not handled above marks the box as typed, whether or not it enters a character.
      FFirstTyped = true;
    } else if (box == kBoxTwo) {
      FSecondTyped = true;
    }
  } catch (const EMXTException& e) {
    // An entry that cannot be evaluated during Confirm ends here. EndInput is then skipped, so the
    // typed text stays for correction.
    FViewer.ShowError(e.what());
  }
}

void TMXTEdoEditorFrame::Confirm() {
  if (FValueInput) {
    ConfirmValues();
    return;
  }
  if (FPointMode) {
    ConfirmCoordinates();
    return;
  }
  // With several lines it is not known which one a value belongs to.
  if (FLines.size() != 1) return;
  const TMXTDILineInfo& line = FLines.begin()->second;
  // The same choice as in DrawLines, so the texts are read as what they were shown as. Kind 0
  // confirms nothing.
  const std::uint8_t kind = EffectiveKind(line.Kind);
  if (kind == 1)
    ConfirmCoordinates();
  else if (kind >= 2 && kind <= 4)
    ConfirmLine(line, kind);
}

void TMXTEdoEditorFrame::ConfirmCoordinates() {
  const std::string x = base::Trim(FValueOne.GetText());
  const std::string y = base::Trim(FValueTwo.GetText());
  // An empty box gives the entry up and hands the boxes back to the drawing.
  if (x.empty() || y.empty()) {
    EndInput();
    return;
  }
  if (!IsValidInput(x) || !IsValidInput(y)) return;
  const geom::THVNPoint3d point{EvaluateInput(x), EvaluateInput(y), GetCurrZ()};
  if (FOnInputPoint) FOnInputPoint(ToScreen(point), point, FCallerValue, FBaseAngle);
}

void TMXTEdoEditorFrame::ConfirmLine(const TMXTDILineInfo& line, std::uint8_t kind) {
  const std::string first = base::Trim(FValueOne.GetText());
  const std::string second = base::Trim(FValueTwo.GetText());
  // Kind 2 needs both boxes, 3 the angle and 4 the length; a box that is not needed may hold
  // anything.
  const bool needsFirst = kind == 2 || kind == 4;
  const bool needsSecond = kind == 2 || kind == 3;
  if ((needsFirst && first.empty()) || (needsSecond && second.empty())) {
    EndInput();
    return;
  }
  if ((needsFirst && !IsValidInput(first)) || (needsSecond && !IsValidInput(second))) return;
  const double degrees = geom::kPi / 180;
  // From (0, 0) with base angle 0, length 1000 and angle 90 give (0, 1000). Kind 3 has no length
  // and uses a distance of 1000; kind 4 has no angle and follows the base direction.
  if (kind == 2)
    ConfirmDirection(line.StartPt, EvaluateInput(second) * degrees, EvaluateInput(first));
  else if (kind == 3)
    ConfirmDirection(line.StartPt, EvaluateInput(second) * degrees, 1000);
  else
    ConfirmDirection(line.StartPt, 0, EvaluateInput(first));
}

void TMXTEdoEditorFrame::ConfirmDirection(const geom::THVNPoint3d& start, double angle,
                                          double distance) {
  // Typed angles count from the base angle, as the drawn ones do. The point stays at the height of
  // the start.
  const double a = angle + FBaseAngle;
  const geom::THVNPoint3d point{start.X + std::cos(a) * distance, start.Y + std::sin(a) * distance,
                                start.Z};
  if (FOnInputPoint) FOnInputPoint(ToScreen(point), point, FCallerValue, FBaseAngle);
}

// Hands over the texts as they stand, together with their number, 1 or 2; trimming serves just the
// test for an empty box.
void TMXTEdoEditorFrame::ConfirmValues() {
  const std::string first = base::Trim(FValueOne.GetText());
  const std::string second = base::Trim(FValueTwo.GetText());
  if (FPointMode) {
    if (first.empty())
      EndInput();
    else if (FOnInputValue)
      FOnInputValue(FBasePoint, FValueOne.GetText(), 1, {});
    return;
  }
  const bool oneVisible = FValueOne.IsVisible();
  const bool twoVisible = FValueTwo.IsVisible();
  if (oneVisible && twoVisible) {
    if (first.empty() || second.empty()) {
      EndInput();
      return;
    }
    if (!FOnInputValue) return;
    if (FSplitTotal) {
      // Return can arrive before BoxExit has matched the other box, so this is done here: of a
      // total of 5000 with 3500 typed first, the second becomes 1500. If both were typed, the
      // first decides.
      if (FFirstTyped)
        FValueTwo.SetText(FrameLengthText(FTotalLength - EvaluateInput(first)));
      else if (FSecondTyped)
        FValueOne.SetText(FrameLengthText(FTotalLength - EvaluateInput(second)));
    }
    FOnInputValue(FBasePoint, FValueOne.GetText(), 2, FValueTwo.GetText());
  } else if (oneVisible) {
    if (first.empty())
      EndInput();
    else if (FOnInputValue)
      FOnInputValue(FBasePoint, FValueOne.GetText(), 1, {});
  } else if (twoVisible) {
    if (second.empty())
      EndInput();
    else if (FOnInputValue)
      FOnInputValue(FBasePoint, FValueTwo.GetText(), 1, {});
  }
}

void TMXTEdoEditorFrame::ViewerClick() {
  // A click confirms just a single value in point mode, and only when the command allows it.
  if (!FActive || !FValueInput || !FClickConfirms || !FPointMode) return;
  if (base::Trim(FValueOne.GetText()).empty())
    EndInput();
  else if (FOnInputValue)
    FOnInputValue(FBasePoint, FValueOne.GetText(), 1, {});
}

// Gives the box back its share of the total and returns it to the drawing. The other box must hold
// a valid number, or EvaluateInput throws to the caller.
void TMXTEdoEditorFrame::RestoreFromOther(TBoxIndex box) {
  IMXTDynInputBox& other = box == kBoxOne ? FValueTwo : FValueOne;
  Box(box).SetText(FrameLengthText(FTotalLength - EvaluateInput(base::Trim(other.GetText()))));
  (box == kBoxOne ? FFirstTyped : FSecondTyped) = false;
}

void TMXTEdoEditorFrame::BoxExit(TBoxIndex box) {
  if (box == kBoxInfo) return;
  // Good for one exit: the focus was moved on purpose, so neither the texts nor the focus are
  // touched.
  if (FSkipExit) {
    FSkipExit = false;
    return;
  }
  IMXTDynInputBox& self = Box(box);
  IMXTDynInputBox& other = box == kBoxOne ? FValueTwo : FValueOne;
  const bool typed = box == kBoxOne ? FFirstTyped : FSecondTyped;
  try {
    if (other.IsVisible()) {
      if (typed && FSplitTotal) {
        // The two boxes hold two parts of one total: the other part follows the typed one.
        std::string text = base::Trim(self.GetText());
        if (!text.empty() && !IsValidInput(text)) {
          // Cleared so that an invalid entry takes the same path as an empty one.
          self.SetText({});
          text.clear();
        }
        if (text.empty()) {
          RestoreFromOther(box);
        } else {
          // With a total of 5000 and 6000 typed the rest is -1000, so the entry is refused and the
          // box returns to 5000 less the other part. A rest of exactly 0 is refused too.
          const double rest = FTotalLength - EvaluateInput(text);
          if (rest > 0)
            other.SetText(FrameLengthText(rest));
          else
            RestoreFromOther(box);
        }
      }
      // The focus goes round between the two boxes while both are visible.
      if (box == kBoxOne)
        FValueTwo.SetFocus();
      else if (FValueTwo.HasFocus())
        FValueOne.SetFocus();
    } else if (box == kBoxOne) {
      if (FValueOne.IsVisible()) FValueOne.SetFocus();
    } else if (FViewer.HasFocus() && FValueTwo.IsVisible()) {
      FValueTwo.SetFocus();
    }
  } catch (const EMXTException& e) {
    FViewer.ShowError(e.what());
  }
}

// SetBoxText leaves a box alone during typing, so the width follows the typed text here.
void TMXTEdoEditorFrame::BoxChanged(TBoxIndex box) {
  Box(box).SetWidth(BoxWidthFor(Box(box).GetText()));
}

// Answers false, with the focus unmoved, when there is no first box to go back to.
bool TMXTEdoEditorFrame::SecondBoxTab() {
  if (!FValueOne.IsVisible()) return false;
  FValueOne.SetFocus();
  return true;
}

}  // namespace mxt
