#pragma once

// The states with which the user draws, on one side's plan, the areas a comparison in
// similar-area mode is limited to: rectangles (TVPQRectSelectCmdState) or polygons
// (TVPQPolySelectCmdState). They run as the root state of the side's view and select as the
// multi-selection does, always by the crossing rule. A fresh state empties the side's stored
// areas at its first press and stores every finished area; its marker shows the side's base
// point. The host learns of stored and cleared areas through the events.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "edit/select_states.h"
#include "geom/vector2d.h"

namespace view::scene {
class IMXTEdoEditorService;
class TMXTPoints3D;
}  // namespace view::scene

namespace vpq {
class IVPQProject;
}

namespace setup {

// What both area states tell their host.
struct TVPQAreaSelectEvents {
  // An area was stored (or a click ended without one): the host rebuilds the side's outlines.
  std::function<void(bool side)> OnAreaFinished;
  // The side's stored areas were emptied by the first press.
  std::function<void(bool side)> OnAreaCleared;
  std::function<void(bool started)> OnDrawStarted;
};

// Rectangles: each finished box is stored as its four corners and selects by crossing.
class TVPQRectSelectCmdState : public mxt::TMXTBaseMultiSelectState {
 public:
  // Runs Create on the view with the side's takeoff project (side: true for A), shows the
  // base point; the host then sets the element services and the events.
  static std::shared_ptr<TVPQRectSelectCmdState> New(vpq::IVPQProject& project, bool side,
                                                     const geom::THVNVector2d& basePoint,
                                                     view::scene::IMXTEdoEditorService* editor);
  ~TVPQRectSelectCmdState() override;

  TVPQAreaSelectEvents Events;

  bool GetSide() const { return FSide; }
  bool FirstPress() const { return FFirstPress; }
  const std::string& AreaText() const { return FAreaText; }
  view::scene::TMXTPoints3D* Marker() const { return FMarker.get(); }

  void DoMouseDownAt(mxt::TMXTScreenPoint screenPt, const geom::THVNPoint3d& worldPt,
                     double callerValue, double baseAngle, mxt::TMXTShiftState shift) override;
  // Always the crossing rule, mode 0.
  void SelectInArea(bool window, std::uint8_t mode) override;

 protected:
  TVPQRectSelectCmdState(vpq::IVPQProject& project, bool side);
  std::vector<std::string> ClassNameChain() const override;
  void DoMouseDown(mxt::TMXTMouseButton button, mxt::TMXTShiftState shift,
                   mxt::TMXTScreenPoint pt) override;
  void DoMouseUp(mxt::TMXTMouseButton button, mxt::TMXTShiftState shift,
                 mxt::TMXTScreenPoint pt) override;

 private:
  // Stores the box from its start to end as a rectangle area when it has an area.
  void StoreBox(mxt::TMXTScreenPoint end);
  void Finished();

  vpq::IVPQProject& FProject;
  bool FSide;
  bool FFirstPress = true;
  std::string FAreaText;
  std::unique_ptr<view::scene::TMXTPoints3D> FMarker;
};

// Polygons: vertices gather until the first right click after a vertex, which stores them
// as one area; further right clicks only count, and from the third the host is asked for its
// menu.
class TVPQPolySelectCmdState : public mxt::TMXTBaseMultiSelectState {
 public:
  static std::shared_ptr<TVPQPolySelectCmdState> New(vpq::IVPQProject& project, bool side,
                                                     const geom::THVNVector2d& basePoint,
                                                     view::scene::IMXTEdoEditorService* editor);
  ~TVPQPolySelectCmdState() override;

  TVPQAreaSelectEvents Events;
  // Right clicks since the last vertex passed two: the host pops its menu up at the point.
  std::function<void(bool side, mxt::TMXTScreenPoint pt)> OnMenuRequest;

  bool GetSide() const { return FSide; }
  bool FirstPress() const { return FFirstPress; }
  int CancelCount() const { return FCancelCount; }
  const std::string& AreaText() const { return FAreaText; }
  view::scene::TMXTPoints3D* Marker() const { return FMarker.get(); }

  void DoMouseDownAt(mxt::TMXTScreenPoint screenPt, const geom::THVNPoint3d& worldPt,
                     double callerValue, double baseAngle, mxt::TMXTShiftState shift) override;
  void DoCancel(bool& done) override;
  // On Yes the vertices gathered since the last store are dropped too.
  void AskDiscardPolygon() override;
  // Always the crossing rule, mode 0.
  void SelectInArea(bool window, std::uint8_t mode) override;

 protected:
  TVPQPolySelectCmdState(vpq::IVPQProject& project, bool side);
  std::vector<std::string> ClassNameChain() const override;
  void DoMouseDown(mxt::TMXTMouseButton button, mxt::TMXTShiftState shift,
                   mxt::TMXTScreenPoint pt) override;

 private:
  vpq::IVPQProject& FProject;
  bool FSide;
  bool FFirstPress = true;
  int FCancelCount = 0;
  std::string FAreaText;
  std::unique_ptr<view::scene::TMXTPoints3D> FMarker;
};

}  // namespace setup
