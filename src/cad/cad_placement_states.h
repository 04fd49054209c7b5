#pragma once

// The command states that place the CAD drawing of a floor and the raster pictures laid under
// it: moving the whole drawing by two snapped points, importing a picture and placing it,
// moving, rotating and deleting the pictures a box meets, and scaling the pictures or the
// drawing by two picked points and their typed real distance.
//
// None of these edits goes into the command log: the drawing and its pictures own no rows of
// the takeoff model. The states find the floor's drawing through the project; a host that
// shows a drawing of its own (or a test) hands it over with SetDrawing before the state
// starts.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "edit/model_view_state.h"
#include "geom/polygon.h"
#include "geom/solid_point.h"
#include "geom/vector2d.h"
#include "model/core/element_types.h"

namespace view::scene {
class TGLBaseSceneObject;
class TMXTPloygon3D;
class TMXTines3D;
class TMXTPoints3D;
}  // namespace view::scene

namespace mxt {

class TMXTCADEdoContainer;
class TMXTCADImageEDO;
class TMXTCADImageEdosContainer;
class TMXTCADLayers;
class TMXTDynPointSelectState;

inline constexpr char kMsgBadPictureFile[] = "导入图片的格式错误";
inline constexpr char kMsgBadScaleValue[] = "输入的数值错误。";
inline constexpr char kAskDeletePictures[] = "是否删除当前选中的图片？";
inline constexpr char kPictureDialogTitle[] = "导入图片";
inline constexpr char kPictureDialogFilter[] = "支持的图片文件(*.bmp;*.jpg)|*.bmp;*.jpg";
inline constexpr char kScaleInputCaption[] = "输入实际尺寸";
inline constexpr char kScaleInputPrompt[] = "输入两点间实际尺寸以调整比例：";
// How close a box may come to a picture's outline and still count as meeting it.
inline constexpr double kPictureBoxTolerance = 0.0010123456789;

// The base of the placement states: the floor's drawing they work on.
class TMXTCADPlacementState : public TMXTCommandState {
 public:
  // Takes the project's drawing of the current floor.
  void Create(view::scene::IMXTEdoEditorService* editorService, TMXT2008Project* project,
              std::vector<std::int32_t> params) override;
  // The drawing to work on in place of the project's (before the state starts).
  virtual void SetDrawing(TMXTCADEdoContainer* drawing) { FDrawing = drawing; }
  TMXTCADEdoContainer* GetDrawing() const { return FDrawing; }

 protected:
  std::vector<std::string> ClassNameChain() const override;
  // Files a preview object in the view's scene (it leaves the scene when it is freed).
  void AddPreview(view::scene::TGLBaseSceneObject* object);
  // Redisplays the floor after the drawing changed.
  void RefreshFloorDisplay();
  // The plan point of a view pixel on the view's work plane.
  geom::THVNPoint3d WorldAt(TMXTScreenPoint pt) const;

  TMXTCADEdoContainer* FDrawing = nullptr;
};

// Moves the whole drawing by a base point and a second point, both snapped. The axis grids
// are shown meanwhile, so the drawing can be laid onto them; a display that hid them hides
// them again when the state ends.
class TMXTRepostionCadEpureCommandState : public TMXTCADPlacementState {
 public:
  TMXTRepostionCadEpureCommandState();
  ~TMXTRepostionCadEpureCommandState() override;

  void Create(view::scene::IMXTEdoEditorService* editorService, TMXT2008Project* project,
              std::vector<std::int32_t> params) override;
  void AfterRestart() override;
  bool UsesSnap() const override { return true; }
  void DoMouseDownAt(TMXTScreenPoint screenPt, const geom::THVNPoint3d& worldPt, double callerValue,
                     double baseAngle, TMXTShiftState shift) override;
  void DoConfirm(bool& done) override;
  void DoCancel(bool& done) override;
  void SetPreviewVisible(bool visible) override;
  void UpdatePreview(const geom::THVNPoint3d& worldPt, bool flag) override;

  bool AxisShownBefore() const { return FAxisShownBefore; }
  const geom::THVNVector2d& BasePoint() const { return FBasePoint; }
  view::scene::TMXTPloygon3D* Outline() const { return FOutline.get(); }
  view::scene::TMXTines3D* RubberBand() const { return FRubberBand.get(); }

 protected:
  std::vector<std::string> ClassNameChain() const override;
  void DoMouseDown(TMXTMouseButton button, TMXTShiftState shift, TMXTScreenPoint pt) override;
  void DoMouseMove(TMXTShiftState shift, TMXTScreenPoint pt) override;

 private:
  // Shows the types in the current type's display list, remembering what each entry was;
  // RestoreElementTypes puts the entries back. Both redisplay the floor.
  void ShowElementTypes(const TMXTElementTypeSet& types);
  void RestoreElementTypes();
  bool IsElementTypeShown(int elementType) const;
  // Finds the snap point of the cursor; result is the point a click takes.
  bool SnapAt(TMXTScreenPoint pt, geom::THVNPoint3d& result);
  void HidePreview();

  bool FAxisShownBefore = true;
  std::unique_ptr<view::scene::TMXTPloygon3D> FOutline;
  std::unique_ptr<view::scene::TMXTines3D> FRubberBand;
  geom::THVNVector2d FBasePoint;
  geom::THVNPoint3d FCurrentPoint;
  bool FSavedSnapSwitch = false;
  bool FHasSnapProvider = false;
  // Display-list entries of the current type changed by ShowElementTypes, with their values.
  std::int32_t FShownForType = 0;
  std::vector<std::pair<int, bool>> FSavedEntries;
  // The drawing's box when the state restarted.
  geom::THVNBox2d FDrawingBox;
};

// Loads a picture file as a picture of the floor and places it by a click. The floor's first
// picture stays at the origin and the state ends at once.
class TMXTImportCadImageCommandState : public TMXTCADPlacementState {
 public:
  TMXTImportCadImageCommandState();
  ~TMXTImportCadImageCommandState() override;

  void Create(view::scene::IMXTEdoEditorService* editorService, TMXT2008Project* project,
              std::vector<std::int32_t> params) override;
  // Ready to end while no picture is being placed.
  bool IsCompleteOnStart() const override { return FPicture == nullptr; }
  void AfterRestart() override;
  void DoMouseDownAt(TMXTScreenPoint screenPt, const geom::THVNPoint3d& worldPt, double callerValue,
                     double baseAngle, TMXTShiftState shift) override;
  void DoConfirm(bool& done) override;
  void DoCancel(bool& done) override;
  void SetPreviewVisible(bool visible) override;

  TMXTCADImageEDO* Picture() const { return FPicture; }
  view::scene::TMXTPloygon3D* Outline() const { return FOutline.get(); }

 protected:
  std::vector<std::string> ClassNameChain() const override;
  void DoMouseDown(TMXTMouseButton button, TMXTShiftState shift, TMXTScreenPoint pt) override;
  void DoMouseMove(TMXTShiftState shift, TMXTScreenPoint pt) override;

 private:
  // Asks for the file and adds its picture at the origin with its scene object in the view
  // (hidden); nil when cancelled or when the file is no readable picture (said so).
  TMXTCADImageEDO* AddChosenPicture();
  // Frees a picture still being placed.
  void DropPicture();
  void ShowOutlineAt(const geom::THVNPoint3d& pt);

  TMXTCADImageEdosContainer* FPictures = nullptr;
  TMXTCADImageEDO* FPicture = nullptr;
  geom::THVNPoint3d FCurrentPoint;
  std::unique_ptr<view::scene::TMXTPloygon3D> FOutline;
  // The floor had no picture when the state started: the first one is placed at the origin.
  bool FFirstPicture = false;
};

// Box-selects pictures, then acts on them by a base point and a second point.
class TMXTCADImageCommandState : public TMXTCADPlacementState {
 public:
  TMXTCADImageCommandState();
  ~TMXTCADImageCommandState() override;

  void AfterRestart() override;
  void DoMouseDownAt(TMXTScreenPoint screenPt, const geom::THVNPoint3d& worldPt, double callerValue,
                     double baseAngle, TMXTShiftState shift) override;
  void DoConfirm(bool& done) override;
  void DoCancel(bool& done) override;
  void SetPreviewVisible(bool visible) override;
  void UpdatePreview(const geom::THVNPoint3d& worldPt, bool flag) override;

  // Rebuilds the outline preview of the selected pictures as the step shows them.
  virtual void UpdateMovingOutline();
  // What the command does to the selected pictures.
  virtual void ApplyToPictures() {}

  // Selects the pictures whose outline the box from BoxStart to corner meets.
  void SelectPicturesInBox(const geom::THVNVector2d& corner);
  const std::vector<TMXTCADImageEDO*>& Selected() const { return FSelected; }
  const geom::THVNMultiPolygon2d& Outlines() const { return FOutlines; }
  bool Dragging() const { return FDragging; }
  view::scene::TMXTPloygon3D* MovingOutline() const { return FMovingOutline.get(); }
  view::scene::TMXTPloygon3D* BoxOutline() const { return FBoxOutline.get(); }
  view::scene::TMXTines3D* RubberBand() const { return FRubberBand.get(); }

 protected:
  std::vector<std::string> ClassNameChain() const override;
  void DoMouseDown(TMXTMouseButton button, TMXTShiftState shift, TMXTScreenPoint pt) override;
  void DoMouseMove(TMXTShiftState shift, TMXTScreenPoint pt) override;
  void DoMouseUp(TMXTMouseButton button, TMXTShiftState shift, TMXTScreenPoint pt) override;
  // The release that ends a box with pictures selected.
  virtual void PicturesSelected();
  // The outlines moved by the base and second point as the command would move them.
  geom::THVNMultiPolygon2d OutlinesAsPlaced() const;
  // The direction angle of SecondPoint - BasePoint (radians from the x axis).
  double DirectionAngle() const;
  void HidePreview();

  TMXTCADImageEdosContainer* Pictures() const;

  std::vector<TMXTCADImageEDO*> FSelected;
  geom::THVNVector2d FBoxStart;
  geom::THVNVector2d FBasePoint;
  geom::THVNVector2d FSecondPoint;
  geom::THVNMultiPolygon2d FOutlines;
  std::unique_ptr<view::scene::TMXTPloygon3D> FMovingOutline;
  std::unique_ptr<view::scene::TMXTPloygon3D> FBoxOutline;
  std::unique_ptr<view::scene::TMXTines3D> FRubberBand;
  bool FDragging = false;
  bool FPreviewsAdded = false;
};

class TMXTRepostionCadImageCommandState : public TMXTCADImageCommandState {
 public:
  void UpdateMovingOutline() override;
  void ApplyToPictures() override;

 protected:
  std::vector<std::string> ClassNameChain() const override;
};

class TMXTRotateCadImageCommandState : public TMXTCADImageCommandState {
 public:
  void UpdateMovingOutline() override;
  void ApplyToPictures() override;

 protected:
  std::vector<std::string> ClassNameChain() const override;
};

// Asks before it frees the pictures a box meets; it takes no points.
class TMXTDeleteCadImageCommandState : public TMXTCADImageCommandState {
 public:
  void ApplyToPictures() override;

 protected:
  std::vector<std::string> ClassNameChain() const override;
  void PicturesSelected() override;
};

// Scales every picture of the floor by the typed real distance of two picked points over
// their measured distance; one scaling per pair, until Esc or a right click without points.
class TMXTScaleCadImageCommandState : public TMXTCADPlacementState {
 public:
  TMXTScaleCadImageCommandState();
  ~TMXTScaleCadImageCommandState() override;

  void Restart() override;
  void DoActivate() override;
  void DoConfirm(bool& done) override { done = true; }
  void DoCancel(bool& done) override { done = true; }

  // Whether a picked point is taken (every point is).
  virtual bool AcceptPoint(TMXTElementDrawObj* edo, const geom::THVNPoint3d& pt,
                           std::string& message);
  virtual void PointAdded(const geom::THVNPoint3d& /*pt*/) {}
  virtual void ApplyScale(double factor);

  const std::vector<geom::THVNPoint3d>& PickedPoints() const { return FPicked; }
  view::scene::TMXTPoints3D* Points() const { return FPoints.get(); }
  view::scene::TMXTines3D* Band() const { return FBand.get(); }

 protected:
  std::vector<std::string> ClassNameChain() const override;
  void Changed(std::uint8_t code) override;

 private:
  // Starts the point picking child.
  void StartPicking();
  // Measures the pair, asks for the real distance and scales.
  void ScaleByPickedPair();
  void ClearPoints();
  // Takes the picker's points (it drops them on a right click or Esc that does not end it).
  void SyncPoints();
  void StretchBand(const geom::THVNVector2d& to);
  void EndCommand();

  std::unique_ptr<view::scene::TMXTPoints3D> FPoints;
  std::unique_ptr<view::scene::TMXTines3D> FBand;
  std::vector<geom::THVNPoint3d> FPicked;
  std::weak_ptr<TMXTDynPointSelectState> FPicker;
};

// Scales every coordinate of the drawing the same way.
class TMXTSetPlottingScaleCommandState : public TMXTScaleCadImageCommandState {
 public:
  void ApplyScale(double factor) override;

 protected:
  std::vector<std::string> ClassNameChain() const override;
};

// Registers the placement states by class name.
void RegisterCADPlacementStates();

}  // namespace mxt
