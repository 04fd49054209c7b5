#pragma once

// Locating picked elements: while the difference-analysis module is in its locate mode, the
// user selects elements in either sketch-map view (click or box) and hands the selection to
// the module with the right button; the module then selects the matching result rows.
//
// How the module uses it:
//   TLocateSelectedEdo locator(project, selSetA, selSetB, &sketchMapViews);
//   locator.SetCallbacks(onLocateA, onLocateB);  // each gets its side's selection
//   locator.Run();                               // on "定位选中图元"
//   in a callback: locator.Start(); auto picked = PickedEDOsOf(*selSet);
//     table->LocateSelected(sideA, picked, locator.CtrlHeld(sideA), moduleState);
//     locator.Finish();
// The sketch map tells the locator its two views and the axis grids of the floors they show
// through IVPQSketchMapViews.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compare/results/result_intf.h"
#include "edit/select_states.h"

namespace zeb {
class IZEBTable;
}

namespace view::scene {
class IMXTEdoEditorService;
}

namespace mxt {
class IMXTAxisService;
class IMXTEDOSelSetService;
class TMXTEDOContainer;
}  // namespace mxt

namespace vpq {

class IVPQProject;

// What the locator needs of the sketch map: the view that shows each side and the axis
// service of the floor it shows (nil when none).
class IVPQSketchMapViews {
 public:
  virtual ~IVPQSketchMapViews() = default;
  virtual view::scene::IMXTEdoEditorService* GetSideView(bool sideA) const = 0;
  virtual std::shared_ptr<mxt::IMXTAxisService> GetFloorAxisService(bool sideA) const = 0;
};

// Hands a side's picked elements to the module: its selection, element table and container.
using TVPQLocateEvent = std::function<void(
    const std::shared_ptr<mxt::IMXTEDOSelSetService>& selSetService,
    const std::shared_ptr<zeb::IZEBTable>& edoTable, mxt::TMXTEDOContainer* edoContainer)>;

// The drawn elements of a selection as the result tables take them (id, type, type name).
TVPQPickedEDOs PickedEDOsOf(const mxt::IMXTEDOSelSetService& selection);

// The selection state of one side's view in locate mode: a right click hands the selection
// on (also when it is empty), then clears it. Axis grids, auxiliary axes, regions and single
// axes are not picked.
class TLocateSelectedEdoCmdState : public mxt::TMXTBaseMultiSelectState {
 public:
  TVPQLocateEvent OnLocate;
  // Whether Ctrl was held at the last click (the module then adds to the located rows).
  bool CtrlHeld = false;

  void DoConfirm(bool& done) override;
  void DoCancel(bool& done) override;
  void DoMouseDownAt(mxt::TMXTScreenPoint screenPt, const geom::THVNPoint3d& worldPt,
                     double callerValue, double baseAngle, mxt::TMXTShiftState shift) override;

 protected:
  std::vector<std::string> ClassNameChain() const override;
  void DoMouseUp(mxt::TMXTMouseButton button, mxt::TMXTShiftState shift,
                 mxt::TMXTScreenPoint pt) override;

 private:
  void ResetView();
};

// Runs the locate mode of the module: one locate state per side, started in that side's view.
class TLocateSelectedEdo {
 public:
  // sketchMap is not owned and must outlive the locator's Run; project is not owned.
  TLocateSelectedEdo(IVPQProject* project, std::shared_ptr<mxt::IMXTEDOSelSetService> selSetA,
                     std::shared_ptr<mxt::IMXTEDOSelSetService> selSetB,
                     IVPQSketchMapViews* sketchMap);

  // Makes both states and starts each in its side's view (a side without view or project is
  // left out).
  void Run();
  void SetCallbacks(TVPQLocateEvent onLocateA, TVPQLocateEvent onLocateB);
  // Hooks around the module's locate handling and its clearing of the located rows; they do
  // nothing.
  void Start() {}
  void Finish() {}
  void BeforeLocate() {}
  void AfterLocate() {}

  // The side's state of the last Run; nil before.
  const std::shared_ptr<TLocateSelectedEdoCmdState>& GetState(bool sideA) const {
    return sideA ? FStateA : FStateB;
  }
  // CtrlHeld of the side's state; false without one.
  bool CtrlHeld(bool sideA) const;

 private:
  std::shared_ptr<TLocateSelectedEdoCmdState> CreateLocateState(bool sideA);

  std::shared_ptr<TLocateSelectedEdoCmdState> FStateA, FStateB;
  IVPQProject* FProject;
  std::shared_ptr<mxt::IMXTEDOSelSetService> FSelSetA, FSelSetB;
  std::shared_ptr<mxt::IMXTAxisService> FAxisA, FAxisB;
  IVPQSketchMapViews* FSketchMap;
  TVPQLocateEvent FOnLocateA, FOnLocateB;
};

}  // namespace vpq
