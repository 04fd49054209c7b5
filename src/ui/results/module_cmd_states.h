#pragma once

// The tools of the difference analysis that run as command states in the two model views of
// its sketch map, one state per view: showing the quantities or the expressions of picked
// elements in a window, describing a picked element in a hint at the cursor, and turning
// the view with its rotate ball. Each picks by click, box or polygon as the multi-selection
// does; the module sets each one up with its side's services and hands it to the side's view.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "edit/select_states.h"
#include "report/show_edo_strategy.h"

namespace view::scene {
class IMXTHintManager;
}

namespace mxt {
class TMXTEDOQtyManager;
}

namespace vpq {

// The parameter that makes a quantity state show quantities or expressions.
inline constexpr std::int32_t kShowQtyParam = 123;
inline constexpr std::int32_t kShowExprParam = 321;
// The cursor the rotate state shows while it runs.
inline constexpr mxt::TMXTCursor kCursorRotate = 10;
inline constexpr char kFloorPrefix[] = "楼层:";

class TShowEdoQtyCmdState : public mxt::TMXTBaseMultiSelectState {
 public:
  using TFormClosedEvent = std::function<void(TShowEdoQtyCmdState& sender)>;
  using TPlaceFormEvent = std::function<void(TShowEdoQtyCmdState& sender, IVPQShowEdoForm& form)>;

  TShowEdoQtyCmdState();
  ~TShowEdoQtyCmdState() override;

  // Parameter 123 shows quantities, 321 expressions (one element at a time: the selection is
  // cleared before each pick); any other parameter leaves the state without a strategy.
  void Create(view::scene::IMXTEdoEditorService* editorService, mxt::TMXT2008Project* project,
              std::vector<std::int32_t> params) override;
  void DoConfirm(bool& done) override;
  void DoCancel(bool& done) override;
  void DoMouseDownAt(mxt::TMXTScreenPoint screenPt, const geom::THVNPoint3d& worldPt,
                     double callerValue, double baseAngle, mxt::TMXTShiftState shift) override;
  void AfterRestart() override;
  void AfterSelect() override;

  // The strategy's window; nil before it first shows.
  IVPQShowEdoForm* GetForm() const;
  void SetFormAppearance(const TVPQShowEdoFormAppearance& appearance);
  void SetOnFormClosed(TFormClosedEvent event) { FOnFormClosed = std::move(event); }
  void SetOnPlaceForm(TPlaceFormEvent event) { FOnPlaceForm = std::move(event); }
  void SetQtyStore(mxt::TMXTEDOQtyManager* store) { FQtyStore = store; }
  // 0 bill quantities, 1 norm quantities.
  void SetQtyKind(std::uint8_t kind) { FQtyKind = kind; }
  std::uint8_t QtyKind() const { return FQtyKind; }
  bool FormShown() const { return FFormShown; }
  TVPQShowEdoStrategy* Strategy() const { return FStrategy.get(); }
  // Shows the current selection in the strategy's window; a failure is shown as a prompt.
  void Show();

 protected:
  std::vector<std::string> ClassNameChain() const override;

 private:
  void FormClosed();
  void ShowGuarded(const std::shared_ptr<zeb::IZEBDatabase>& database,
                   std::vector<mxt::TMXTElementDrawObj*> elements);

  std::unique_ptr<TVPQShowEdoContext> FContext;
  std::unique_ptr<TVPQShowEdoStrategy> FStrategy;
  mxt::TMXTEDOQtyManager* FQtyStore = nullptr;
  std::uint8_t FQtyKind = 0;
  bool FFormShown = false;
  TFormClosedEvent FOnFormClosed;
  TPlaceFormEvent FOnPlaceForm;
};

class TShowEDOPropInfoState : public mxt::TMXTBaseMultiSelectState {
 public:
  TShowEDOPropInfoState();
  ~TShowEDOPropInfoState() override;

  // Makes the hint window over the view and picks one element at a time.
  void Create(view::scene::IMXTEdoEditorService* editorService, mxt::TMXT2008Project* project,
              std::vector<std::int32_t> params) override;
  void DoConfirm(bool& done) override;
  void DoCancel(bool& done) override;
  void Restart() override;
  void DoMouseDownAt(mxt::TMXTScreenPoint screenPt, const geom::THVNPoint3d& worldPt,
                     double callerValue, double baseAngle, mxt::TMXTShiftState shift) override;

  view::scene::IMXTHintManager* HintManager() const { return FHintManager.get(); }
  mxt::TMXTElementDrawObj* LastShown() const { return FLastShown; }
  mxt::TMXTElementDrawObj* Picked() const { return FPicked; }
  // Describes the selection after a pick: the pick of one element (its unit's complex
  // element), shown as a hint at the cursor, or hidden again on a second pick.
  void DescribeSelection(mxt::TMXTScreenPoint at);

  // Floor, display text and the descriptions of its units, a line each; empty for grids,
  // auxiliary axes, regions and types 150 to 152 and 250.
  static std::string Describe(const mxt::TMXTElementDrawObj& edo);

 protected:
  std::vector<std::string> ClassNameChain() const override;

 private:
  void EndHint();

  std::unique_ptr<view::scene::IMXTHintManager> FHintManager;
  mxt::TMXTElementDrawObj* FLastShown = nullptr;
  mxt::TMXTElementDrawObj* FPicked = nullptr;
};

class TShowRotate3DBallState : public mxt::TMXTBaseMultiSelectState {
 public:
  void Restart() override;
  void DoConfirm(bool& done) override;
  void DoCancel(bool& done) override;
  mxt::TMXTCursor SavedCursor() const { return FSavedCursor; }

 protected:
  std::vector<std::string> ClassNameChain() const override;

 private:
  void SwitchBall(bool on);

  mxt::TMXTCursor FSavedCursor = 0;
};

}  // namespace vpq
