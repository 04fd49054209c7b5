#pragma once

// The command state with which the user picks the base point of one side in the base-point
// form: a click snaps to an axis intersection or an element point and writes it into the
// form's point of that side, shown as a yellow mark; with Shift the user may type an offset
// from the snapped point. A right click only steps back; the state ends on Esc, or when the
// form ends it.

#include <memory>
#include <vector>

#include "edit/model_view_state.h"
#include "geom/vector2d.h"

namespace view::scene {
class TMXTPoints3D;
}

namespace setup {

class TSetOriginPointCmdState : public mxt::TMXTCommandState {
 public:
  // The mark's colour (yellow, red in the low byte).
  static constexpr std::uint32_t kMarkerColor = 0x00FFFF;

  TSetOriginPointCmdState();
  ~TSetOriginPointCmdState() override;

  // basePoint is the form's point of the side (not owned; it outlives the state). The mark
  // shows it in the view, and the view's snap provider is switched on.
  void CreateFor(view::scene::IMXTEdoEditorService* editorService, mxt::TMXT2008Project* project,
                 geom::THVNVector2d* basePoint);

  // Set by the form just before it ends the state: only then does a right click end it.
  bool EndRequested = false;

  bool UsesSnap() const override { return true; }
  void DoConfirm(bool& done) override;
  void DoCancel(bool& done) override;

  view::scene::TMXTPoints3D* Marker() const { return FMarker.get(); }

 protected:
  std::vector<std::string> ClassNameChain() const override;
  void DoMouseDown(mxt::TMXTMouseButton button, mxt::TMXTShiftState shift,
                   mxt::TMXTScreenPoint pt) override;
  void DoMouseMove(mxt::TMXTShiftState shift, mxt::TMXTScreenPoint pt) override;

 private:
  void TakeBasePoint(double x, double y);

  geom::THVNVector2d* FBasePoint = nullptr;
  std::unique_ptr<view::scene::TMXTPoints3D> FMarker;
  bool FMarkerInScene = false;
};

}  // namespace setup
