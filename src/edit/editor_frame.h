#pragma once

// The editor frame of a model view and its dynamic input: while a command runs it describes
// what it draws (a base point, or rubber lines from a start point to the cursor, each with an
// input kind); the frame draws the lines with their dimensions over the scene, shows the
// coordinates or the length and angle beside the cursor in two small boxes, lets the user
// overtype them and hands the typed point or value back to the running command.
//
// The widgets are reached through the small interfaces below, so the logic is the same under
// the real boxes and under the fakes of the tests.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "edit/dyn_input_config.h"
#include "model/core/command_state_intf.h"

namespace mxt {

// One edit box of the frame.
class IMXTDynInputBox {
 public:
  virtual ~IMXTDynInputBox() = default;
  virtual std::string GetText() const = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual bool IsVisible() const = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual int Left() const = 0;
  virtual int Top() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetPosition(int left, int top) = 0;
  virtual void SetWidth(int width) = 0;
  virtual bool HasFocus() const = 0;
  virtual void SetFocus() = 0;
  virtual void SelectText(int from, int length) = 0;
  virtual void SelectAll() = 0;
};

// The viewer control the boxes float over.
class IMXTDynInputViewer {
 public:
  virtual ~IMXTDynInputViewer() = default;
  virtual bool HasFocus() const = 0;
  virtual bool CanFocus() const = 0;
  virtual void SetFocus() = 0;
  virtual bool IsShowing() const = 0;
  // Asks for the overlay to be drawn: the viewer calls Paint with a pen over its pixels.
  virtual void RequestOverlay() = 0;
  // A key the boxes pass on to the viewer's own key handling (F4).
  virtual void PassKeyDown(std::uint16_t key, TMXTShiftState shift) = 0;
  // Shows a failure to the user (the message box of the program).
  virtual void ShowError(const std::string& message) = 0;
};

// Lines in viewer pixels, y downwards.
class IMXTOverlayPen {
 public:
  virtual ~IMXTOverlayPen() = default;
  virtual void SetColor(std::uint32_t rgb) = 0;
  virtual void MoveTo(double x, double y) = 0;
  virtual void LineTo(double x, double y) = 0;
  virtual void Line(double x1, double y1, double x2, double y2) = 0;
};

// A label slot: where a value belongs and the screen point it must not cover.
struct TMXTDynamicInputInfo {
  bool Visible = false;
  std::string Text;
  double Top = 0;
  double Left = 0;
  geom::THVNVector2d Anchor;
};

struct TMXTDILineInfo {
  geom::THVNPoint3d StartPt;
  geom::THVNPoint3d EndPt;
  std::uint8_t ArcType = 0;
  double ArcValue = 0;
  std::uint8_t Kind = 0;
};

// Virtual key codes the boxes react to.
enum : std::uint16_t {
  kVkTab = 9,
  kVkReturn = 13,
  kVkShift = 16,
  kVkEscape = 27,
  kVkUp = 38,
  kVkQ = 81,
  kVkF2 = 113,
  kVkF4 = 115,
};

// Text of a typed value: "输入数值或表达式非法".
inline constexpr char kMsgInvalidInputValue[] = "输入数值或表达式非法";

class TMXTEdoEditorFrame : public IEditorAssistantDraw {
 public:
  static constexpr std::uint32_t kPenColor = 0xC0C0C0;
  static constexpr double kExtensionLength = 30;
  static constexpr double kDimensionOffset = 20;
  static constexpr int kBoxGap = 4;
  static constexpr int kCursorOffset = 10;
  static constexpr int kCursorMargin = 5;

  enum TBoxIndex { kBoxOne = 0, kBoxTwo = 1, kBoxInfo = 2 };

  TMXTEdoEditorFrame(IMXTDynInputBox& valueOne, IMXTDynInputBox& valueTwo, IMXTDynInputBox& info,
                     IMXTDynInputViewer& viewer);
  ~TMXTEdoEditorFrame() override;

  // IEditorAssistantDraw
  void SetActive(bool value) override;
  void SetValueInput(bool value) override { FValueInput = value; }
  void SetPrompt(const std::string& text) override { FPrompt = text; }
  void SetOnInputPoint(TMXTInputPointHandler handler) override {
    FOnInputPoint = std::move(handler);
  }
  void SetClickConfirms(bool value) override { FClickConfirms = value; }
  void SetOnInputValue(TMXTInputValueHandler handler) override {
    FOnInputValue = std::move(handler);
  }
  void SetKeyInput(bool value) override { FKeyInput = value; }
  void SetSplitTotal(bool value) override { FSplitTotal = value; }
  void SetTextInput(bool value) override { FTextInput = value; }
  bool GetActive() const override { return FActive; }
  bool GetClickConfirms() const override { return FClickConfirms; }
  bool GetValueInput() const override { return FValueInput; }
  std::string GetPrompt() const override { return FPrompt; }
  TMXTInputPointHandler GetOnInputPoint() const override { return FOnInputPoint; }
  TMXTInputValueHandler GetOnInputValue() const override { return FOnInputValue; }
  bool GetKeyInput() const override { return FKeyInput; }
  bool GetSplitTotal() const override { return FSplitTotal; }
  bool GetTextInput() const override { return FTextInput; }
  bool GetShowAlways1() const override { return FShowAlways1; }
  void SetShowAlways1(bool value) override { FShowAlways1 = value; }
  bool GetShowAlways2() const override { return FShowAlways2; }
  void SetShowAlways2(bool value) override { FShowAlways2 = value; }
  bool GetShowAlways3() const override { return FShowAlways3; }
  void SetShowAlways3(bool value) override { FShowAlways3 = value; }
  void BeginUpdate() override;
  void EndUpdate() override;
  void SwitchInputKind() override;
  void EndInput() override;
  void SetBasePoint(const geom::THVNPoint3d& pt, double callerValue, double baseAngle) override;
  void SetBaseValue(const geom::THVNPoint3d& pt, const std::string& text) override;
  void AddLine(const geom::THVNPoint3d& startPt, const geom::THVNPoint3d& endPt, std::uint8_t kind,
               double callerValue, double baseAngle, std::uint8_t arcType,
               double arcValue) override;
  void SetBaseData(const geom::THVNPoint3d& pt, double callerValue, double baseAngle) override;
  void SetArcStart(const geom::THVNPoint3d& pt, bool arcMode, double callerValue,
                   double baseAngle) override;
  void AddLineFromBase(const geom::THVNPoint3d& endPt, std::uint8_t kind, std::uint8_t arcType,
                       double arcValue) override;
  void RequestValueFocus() override;
  void SelectValueText(int fromPos, int toPos) override;

  // For the view.
  // Redraws the overlay (through the viewer, which calls Paint) when there is something to
  // show; otherwise nothing is drawn and no box moves.
  void Refresh();
  // Draws the lines with their dimensions and places the boxes; the viewer calls it after
  // rendering the scene.
  void Paint(IMXTOverlayPen& pen);
  bool CanDraw() const;
  void Disable() { FDisabled = true; }
  void Enable() { FDisabled = false; }
  double GetConfigValue() const { return FConfig.PickBoxSize; }
  void SetOptionFlag(bool cursorOutside);
  bool IsEditing() const { return FValueOne.HasFocus() || FValueTwo.HasFocus(); }
  static bool IsDynInputSwitchKey(std::uint16_t key, TMXTShiftState shift);
  void SwitchDynamicHelp();
  double GetCurrZ() const;
  std::uint8_t EffectiveKind(std::uint8_t lineKind) const;
  TMXTDynInputConfig& Config() { return FConfig; }
  void ResetInput();

  // Events of the boxes and the viewer.
  void BoxKeyDown(TBoxIndex box, std::uint16_t key, TMXTShiftState shift);
  void BoxExit(TBoxIndex box);
  void BoxChanged(TBoxIndex box);
  void ViewerClick();
  // The second box turns Tab into a move to the first box; true when the key was consumed.
  bool SecondBoxTab();

  // Conversions the view sets; WorldToScreen gives pixels, y downwards.
  std::function<geom::THVNVector2d(const geom::THVNPoint3d&)> WorldToScreen;
  std::function<geom::THVNPoint3d(const geom::THVNVector2d&)> ScreenToWorld;

  // State for the view and the tests.
  const TMXTDynamicInputInfo* FindInfo(const std::string& name) const;
  const std::map<int, TMXTDILineInfo>& Lines() const { return FLines; }
  bool PointMode() const { return FPointMode; }
  std::uint8_t InputKind() const { return FInputKind; }
  double TotalLength() const { return FTotalLength; }
  bool FirstTyped() const { return FFirstTyped; }
  bool SecondTyped() const { return FSecondTyped; }

  static int BoxWidthFor(const std::string& text);
  // The value of a typed expression; raises EMXTException "输入数值或表达式非法" (-1).
  static double EvaluateInput(const std::string& text);
  // The expression evaluates and lies within [-1e7, 1e7].
  static bool IsValidInput(const std::string& text);

 private:
  TMXTDynamicInputInfo& GetInfo(const std::string& name);
  geom::THVNVector2d ToScreen(const geom::THVNPoint3d& pt) const;
  void SetBoxText(TBoxIndex box, const std::string& text);
  void Confirm();
  void ConfirmCoordinates();
  void ConfirmLine(const TMXTDILineInfo& line, std::uint8_t kind);
  void ConfirmDirection(const geom::THVNPoint3d& start, double angle, double distance);
  void ConfirmValues();
  void DrawLines(IMXTOverlayPen& pen);
  void DrawLengthDimension(IMXTOverlayPen& pen, const geom::THVNPoint3d& start,
                           const geom::THVNPoint3d& end, int index);
  void DrawAngleDimension(IMXTOverlayPen& pen, const geom::THVNPoint3d& start,
                          const geom::THVNPoint3d& end, int index);
  // Draws an arc from one plan point to another with radius and arc type; the sweep and the
  // screen point of the arc's middle (or of its end without a centre).
  geom::THVNVector2d DrawArcBetween(IMXTOverlayPen& pen, const geom::THVNVector2d& from,
                                    const geom::THVNVector2d& to, double radius,
                                    std::uint8_t arcType, double& sweep);
  void SetCoordinateInfos(const geom::THVNPoint3d& end, int index);
  void PlaceInputs();
  void ShowCoordinateBoxes(const geom::THVNVector2d& screen);
  void PlaceFirstBox(double top, double left, const geom::THVNVector2d& anchor);
  void PlaceSecondBox(double top, double left, const geom::THVNVector2d& anchor);
  bool AnchorInBox(const IMXTDynInputBox& box, double top, double left,
                   const geom::THVNVector2d& anchor) const;
  void RestoreFromOther(TBoxIndex box);
  IMXTDynInputBox& Box(TBoxIndex box);
  void ConfigChanged();

  IMXTDynInputBox& FValueOne;
  IMXTDynInputBox& FValueTwo;
  IMXTDynInputBox& FInfo;
  IMXTDynInputViewer& FViewer;

  std::map<int, TMXTDILineInfo> FLines;
  geom::THVNPoint3d FBasePoint;
  geom::THVNPoint3d FArcStart;
  bool FArcMode = false;
  std::string FBaseValueText;
  std::map<std::string, TMXTDynamicInputInfo> FInfos;
  TMXTDynInputConfig FConfig;
  bool FActive = false;
  bool FValueInput = false;
  bool FPointMode = true;
  bool FKeyInput = false;
  std::uint8_t FInputKind = 0;
  bool FKindSwitched = false;
  std::string FPrompt;
  int FUpdateCount = 0;
  double FCallerValue = 0;
  double FBaseAngle = 0;
  bool FHasContent = false;
  bool FSplitTotal = false;
  double FTotalLength = 0;
  bool FFocusPending = false;
  // A character range to select once the first box shows (from, to).
  std::optional<std::pair<int, int>> FPendingSelection;
  bool FClickConfirms = false;
  TMXTInputPointHandler FOnInputPoint;
  TMXTInputValueHandler FOnInputValue;
  bool FDisabled = true;
  bool FSkipExit = false;
  bool FFirstTyped = false;
  bool FSecondTyped = false;
  bool FCursorOutside = false;
  bool FTextInput = false;
  bool FShowAlways1 = false;
  bool FShowAlways2 = false;
  bool FShowAlways3 = false;
};

}  // namespace mxt
