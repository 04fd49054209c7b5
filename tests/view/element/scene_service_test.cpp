/*
 * Checks how the scene service files objects into its containers by placement kind, passes frame
 * mode and direction on to them, and empties or rebuilds the containers. The fixture holds one
 * service and a small project; elements make their own 3D objects through the installed maker, and
 * the tests hand these to the service as raw pointers. The service only borrows what it is given:
 * an object belongs to its element or to the test, and leaves the scene by itself when it is
 * freed. Small stub classes supply a placement kind, an element being drawn, a zoom or a font
 * where a test needs to control just that. The makers and font engines are static state, so they
 * are installed before use and taken out afterwards.
 */
#include "view/element/scene_service.h"

#include "view/element/axis_grid_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/record.h"
#include "framework/sys_model_manager.h"
#include "model/core/multi_select_data.h"
#include "model/core/project_model_state.h"
#include "model/core/scene_object_factory.h"
#include "model/core/selection_set.h"
#include "model/elements/composite_elements.h"
#include "model/elements/draw_operations.h"
#include "view/element/element_draw_obj_3d.h"
#include "view/element/style_test_fixture.h"
#include "view/gl/element_draw_info.h"
#include "view/gl/shx_font_engine.h"
#include "view/scene/scene_buffer.h"

namespace view::test {
namespace {

using scene::TGLBaseSceneObject;
using scene::TGLPlacementKind;

// A scene object of a given placement kind that belongs to no element (a tool's overlay, an
// auxiliary axis or a drawing's object).
class TKindObject : public scene::TGLBaseSceneObject {
 public:
  // The default kind, Other, is the one the service hangs directly under the scene root, behind
  // its containers.
  explicit TKindObject(TGLPlacementKind kind = TGLPlacementKind::Other) : Kind(kind) {}
  TGLPlacementKind PlacementKind() const override { return Kind; }
  TGLPlacementKind Kind;
};

// An element object that files as the given kind (an axis grid's or a picture's object).
class TKindElementObject : public TMXTElementDrawObj3D {
 public:
  explicit TKindElementObject(TGLPlacementKind kind) : Kind(kind) {}
  TGLPlacementKind PlacementKind() const override { return Kind; }
  TGLPlacementKind Kind;
};

// An element being drawn: not stored in the model yet.
class TDrawnEDO : public TTestEDO {
 public:
  // This answer is what separates an element being drawn from a stored one: HideModelObjects, for
  // example, leaves its object visible while it hides a stored wall's.
  bool IsNewEDO() const override { return true; }
};

// A view on the walls' element type, so wall labels may show.
class TWallState : public mxt::IMXTProjectModelState {
 public:
  // Type 0 is also the type the label test gives its wall, so the view's current type and the
  // element's type agree.
  std::int32_t GetCurElementTypeID() const override { return 0; }
  std::shared_ptr<zeb::IZEBRecord> GetCurFloorRecord() const override { return nullptr; }
  mxt::TMXTOffsetSetting GetOffsetSetting() const override { return {}; }
  std::uint8_t GetSubLayer(std::int32_t) const override { return 0; }
  bool GetSlopeDisplay(int) const override { return false; }
};

// A view that only tells its zoom; everything else answers nothing.
class TZoom : public scene::IMXTEdoEditorService {
 public:
  // Zoom and scene scale both answer from Scale, so a test changes the two together by setting one
  // field.
  int GetZoomScale() const override { return Scale; }
  int Scale = 1;

  mxt::TMXTCommandStatePtr GetCurrentState() const override { return nullptr; }
  mxt::TMXTCommandStatePtr GetRootState() const override { return nullptr; }
  void SetCommandState(const mxt::TMXTCommandStatePtr&) override {}
  void ConfirmRootInput() override {}
  void CancelRootInput() override {}
  void EndCurrentState() override {}
  void ResetState() override {}
  bool GetAllowStateReset() const override { return false; }
  void SetAllowStateReset(bool) override {}
  int GetUpdateCount() const override { return 0; }
  bool GetViewReady() const override { return false; }
  void BeginUpdate() override {}
  void EndUpdate() override {}
  mxt::TMXTElementDrawObj* GetFocusEDO() const override { return nullptr; }
  void SetFocusEDO(mxt::TMXTElementDrawObj*) override {}
  std::vector<mxt::TMXTElementDrawObj*> GetPickedEDOs(const scene::TMXTScreenRect&) override {
    return {};
  }
  double GetPickBoxWorldSize() override { return 0; }
  double GetPickBoxSize() const override { return 0; }
  void ShowRubberBand(mxt::TMXTScreenPoint, mxt::TMXTScreenPoint, std::uint8_t, bool) override {}
  void HideRubberBand() override {}
  geom::THVNPoint3d ScreenToWorkPlane(double, double) const override { return {}; }
  geom::THVNPoint3d ScreenToWorld(int, int) const override { return {}; }
  std::array<double, 2> WorldToScreen(const geom::THVNPoint3d&) const override { return {}; }
  double ScreenVectorLength(double, double, double) const override { return 0; }
  double WorldLengthOnScreen(double) const override { return 0; }
  double GetSceneScale() const override { return Scale; }
  std::uint8_t GetViewDirection() const override { return 1; }
  void SetViewDirection(std::uint8_t) override {}
  double GetScreenAngle() const override { return 0; }
  void SetScreenAngle(double) override {}
  void SetScreenAngleAnimated(double) override {}
  void SetWorkPlaneElevation(double) override {}
  void RotateAroundTarget(const geom::THVNPoint3d&, double) override {}
  void Zoom(double) override {}
  void ZoomAnimated(double) override {}
  void ZoomToWindow(const scene::TMXTScreenRect&) override {}
  void ZoomExtents() override {}
  void ZoomExtentsAnimated() override {}
  void ZoomToEDO(mxt::TMXTElementDrawObj*) override {}
  void ZoomToEDOs(const std::vector<mxt::TMXTElementDrawObj*>&) override {}
  void ZoomToSelection() override {}
  void Pan(mxt::TMXTScreenPoint, mxt::TMXTScreenPoint) override {}
  void PanAnimated(mxt::TMXTScreenPoint, mxt::TMXTScreenPoint) override {}
  void PanHalfView(int) override {}
  void PanToEDO(mxt::TMXTElementDrawObj*) override {}
  const std::array<float, 4>& GetCameraPosition() const override { return FNone; }
  const std::array<float, 4>& GetRotationCenter() const override { return FNone; }
  float GetCameraDistance() const override { return 0; }
  bool GetWalkMode() const override { return false; }
  void SetWalkModeFlag(bool) override {}
  void SetWalkMode(bool, const geom::THVNVector2d&) override {}
  void WalkAlongPath(bool, const std::vector<geom::THVNLine2d>&) override {}
  mxt::IMXTEDOSelSetService* GetSelSetService() const override { return nullptr; }
  mxt::IMXTSnapEDOPointProvider* GetSnapProvider() const override { return nullptr; }
  mxt::TMXTEDOEditorKeyDownEventArg& GetKeyDownArg() override { return FKey; }
  std::string GetSelectableTypesText() const override { return {}; }
  int GetTextPixelSize() const override { return 0; }
  // Minus 1 means that the type has no order; 0 would be a valid place.
  int GetDisplayOrder(int) const override { return -1; }
  void SaveMatrices() override {}
  void ReleaseSavedMatrices() override {}
  void ProjectWithSavedMatrices(std::array<float, 4>*, int) const override {}
  std::array<double, 4> WorldBoxToScreen(const geom::THVNPoint3d&,
                                         const geom::THVNPoint3d&) const override {
    return {};
  }
  void NotifyCurrentState(const std::shared_ptr<void>&) override {}
  double QueryValue() const override { return 0; }
  void Refresh() override {}

 private:
  // These are members because GetKeyDownArg, GetCameraPosition and GetRotationCenter return
  // references, which must stay valid after the call.
  mxt::TMXTEDOEditorKeyDownEventArg FKey;
  std::array<float, 4> FNone{};
};

class SceneService : public TStyleFixture {
 protected:
  SceneService() {
    // Which element types show their labels comes from the installed system model, as the
    // program installs it on starting.
    orva::TORVASysModelManager::InstallSysModels();
    // Must run before an element is first asked for its scene object, since that call makes the
    // object through the maker installed here.
    InstallElementSceneObjects();
  }
  // The default maker is static, so it is taken out again for the tests that follow in the same
  // process.
  ~SceneService() override { mxt::MXTSceneObjects::SetDefaultMaker(nullptr); }

  // The element's own 3D object, made through the element model as the views make it.
  TMXTElementDrawObj3D& OwnObject(mxt::TMXTElementDrawObj& edo) {
    // The cast to a reference throws std::bad_cast if the maker produced another class, so a wrong
    // or absent installation fails here and not later in a test.
    return dynamic_cast<TMXTElementDrawObj3D&>(*edo.GetSceneObject());
  }
  // An element of its own row that is not stored in the model (being drawn).
  TTestEDO& Transient(int id, int type) {
    mxt::test::TElementRows rows = AddElement(*Project, id, 0, 1, "T");
    Rows.push_back(rows);
    auto edo = std::make_unique<TDrawnEDO>();
    edo->Create(nullptr, nullptr, mxt::test::PropValuesOf(rows));
    edo->FTypeID = type;
    // Elements owns the new element. The returned reference stays valid when more are added,
    // because growing the container moves the pointers and not the elements.
    Elements.push_back(std::move(edo));
    return *Elements.back();
  }

  // As a member of the derived class, the service is destroyed before the inherited Elements, so
  // objects still held there are alive when the scene lets go of them.
  TMXTSceneService Service;
};

// Keeps the order of the children, which matters to the callers: the child at index 0 is drawn
// first.
std::vector<const TGLBaseSceneObject*> ChildrenOf(const TGLBaseSceneObject& parent) {
  std::vector<const TGLBaseSceneObject*> out;
  for (int i = 0; i < parent.Count(); ++i) out.push_back(parent.Child(i));
  return out;
}

TEST_F(SceneService, StartsWithTheRootAndItsContainersInOrder) {
  TGLBaseSceneObject& root = Service.GetSceneRoot();
  EXPECT_EQ(root.Name, "MXT_Model_SceneObjs");
  EXPECT_EQ(root.Parent(), &Service.GetScene().Objects());
  // Compares the pointers in order, so a missing, additional or swapped container fails.
  // ClearScene rebuilds the containers in a different order, so its test has a list of its own.
  EXPECT_EQ(ChildrenOf(root), (std::vector<const TGLBaseSceneObject*>{
                                  &Service.ReserveContainer(), &Service.ElementContainer(),
                                  &Service.AllEDOContainer(), &Service.AssistAxesContainer(),
                                  &Service.AxisGridContainer(), &Service.AxisCube()}));
  EXPECT_FALSE(Service.GetFrameMode());
  EXPECT_FALSE(Service.GetShowDirection());
}

TEST_F(SceneService, FilesEveryObjectByItsKind) {
  TZoom zoom;
  // The service passes the editor service on to its containers; they answer with the same pointer
  // without being given it one by one.
  Service.SetEditorService(&zoom);
  EXPECT_EQ(Service.ElementContainer().EditorService(), &zoom);
  EXPECT_EQ(Service.ReserveContainer().EditorService(), &zoom);

  Service.SetFrameMode(true);
  auto& wall = Element(1, 0);
  TMXTElementDrawObj3D& wallObject = OwnObject(wall);
  // The object must start without frame mode, otherwise the check after the add would not show
  // that the service had set it.
  ASSERT_FALSE(wallObject.GetFrameMode());
  Service.AddSceneObject(&wallObject);
  EXPECT_TRUE(wallObject.GetFrameMode()) << "frame mode is given before the object is placed";
  EXPECT_EQ(wallObject.Parent(), &Service.ElementContainer());
  // Leaf is set for an object that the container has indexed and stays null for one that merely
  // hangs in the tree; the grids below are told apart by it.
  EXPECT_NE(wallObject.Leaf, nullptr);
  EXPECT_EQ(Service.ElementContainer().GroupedObjects().size(), 1u);
  // Adding files the wall in the list of grouped objects and leaves the groups marked dirty, so
  // the grouping itself is still to be done.
  EXPECT_TRUE(Service.ElementContainer().GroupsDirty());

  // Openings, rooflights and slab holes always draw themselves.
  auto& hole = Element(2, 24);
  Service.AddSceneObject(&OwnObject(hole));
  EXPECT_EQ(Service.ElementContainer().UngroupedObjects().size(), 1u);

  TKindObject tool, assist(TGLPlacementKind::AssistAxis), picture(TGLPlacementKind::CADPicture);
  Service.AddSceneObject(&tool);
  Service.AddSceneObject(&assist);
  Service.AddSceneObject(&picture);
  // A null object is accepted and adds nothing: the tool is still the last child of the root in
  // the check below.
  Service.AddSceneObject(nullptr);
  TGLBaseSceneObject& root = Service.GetSceneRoot();
  // The tool was added before the picture and still ends up last, because the picture was put in
  // at index 0 and the auxiliary axis went to its own container.
  EXPECT_EQ(root.Child(root.Count() - 1), &tool);
  EXPECT_EQ(root.Child(0), &picture) << "pictures are drawn before everything else";
  EXPECT_EQ(assist.Parent(), &Service.AssistAxesContainer());

  // A stored grid's own object is indexed; a copy, or the grid of an element being drawn,
  // only hangs under the axis cube.
  auto& grid = Element(3, 74);
  auto own = std::make_unique<TKindElementObject>(TGLPlacementKind::AxisGrid);
  own->SetEDO(&grid);
  // The address is taken before the move, which leaves own empty. From then on the grid element
  // owns the object.
  TKindElementObject* ownRaw = own.get();
  grid.SetSceneObject(std::move(own));
  TKindElementObject copy(TGLPlacementKind::AxisGrid);
  copy.SetEDO(&grid);
  auto& drawn = Transient(4, 74);
  TKindElementObject drawnGrid(TGLPlacementKind::AxisGrid);
  drawnGrid.SetEDO(&drawn);
  drawn.SetSceneObject(nullptr);
  // The three objects share one kind and differ in their element. ownRaw is the very object a
  // stored element holds; copy names the same element but is not held by it; drawnGrid belongs to
  // an element that is still being drawn and holds no object.
  for (TKindElementObject* o : {ownRaw, &copy, &drawnGrid}) Service.AddSceneObject(o);
  EXPECT_EQ(ownRaw->Parent(), &Service.AxisGridContainer());
  EXPECT_NE(ownRaw->Leaf, nullptr);
  EXPECT_EQ(copy.Parent(), &Service.AxisCube());
  EXPECT_EQ(copy.Leaf, nullptr);
  EXPECT_EQ(drawnGrid.Parent(), &Service.AxisCube());
  EXPECT_EQ(drawnGrid.Leaf, nullptr);

  // Freed by its element, an object leaves its container and the container's lists.
  wall.FreeSceneObjects();
  EXPECT_TRUE(Service.ElementContainer().GroupedObjects().empty());
  // The wall and the hole were the two children of the container. With the wall's object freed,
  // the hole's is left.
  EXPECT_EQ(Service.ElementContainer().Count(), 1);
  Service.RemoveSceneObject(&tool);
  EXPECT_EQ(tool.Parent(), nullptr) << "a tool's object is only let go of";
}

TEST_F(SceneService, FrameModeAndDirectionReachEveryElementObject) {
  std::vector<TMXTElementDrawObj3D*> objects;
  for (int id = 1; id <= 3; ++id) {
    objects.push_back(&OwnObject(Element(id, 19)));
    Service.AddSceneObject(objects.back());
  }
  // Reads the flags afresh at each call, so the same lambda serves before and after every switch.
  auto frames = [&] {
    std::vector<bool> out;
    for (auto* o : objects) out.push_back(o->GetFrameMode());
    return out;
  };
  Service.SetFrameMode(true);
  EXPECT_EQ(frames(), (std::vector<bool>{true, true, true}));

  // Setting the stored value again walks nothing; a refresh walks all the same.
  objects[0]->SetFrameMode(false);
  // The service's flag is already true, so this call returns without touching the object that was
  // just changed behind its back.
  Service.SetFrameMode(true);
  EXPECT_FALSE(objects[0]->GetFrameMode());
  Service.RefreshFrameMode();
  EXPECT_TRUE(objects[0]->GetFrameMode());

  Service.SetAllSolid(true);
  EXPECT_EQ(frames(), (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(Service.GetFrameMode()) << "all-solid leaves the view's flag";
  // Switching all-solid off hands the service's own flag back to the objects. That flag stayed
  // true throughout, so the caller has nothing to remember or restore.
  Service.SetAllSolid(false);
  EXPECT_EQ(frames(), (std::vector<bool>{true, true, true}));

  Service.SetShowDirection(true);
  for (auto* o : objects) EXPECT_TRUE(o->GetShowDirection());
  for (auto* o : objects) EXPECT_TRUE(o->NeedsRegroup());
}

TEST_F(SceneService, ClearSceneFreesElementObjectsAndMayKeepDrawings) {
  auto& wall = Element(1, 0);
  Service.AddSceneObject(&OwnObject(wall));
  TKindObject tool, drawing(TGLPlacementKind::CADDrawing);
  Service.AddSceneObject(&tool);
  Service.AddSceneObject(&drawing);
  // Kept for comparing addresses only. ClearScene replaces the container, so this pointer must not
  // be followed afterwards.
  TMXTOneFloorEDO3DObjectes* oldElements = &Service.ElementContainer();

  // With true, drawings stay under the root, the tool's object is let go of, and the wall's object
  // is freed by its element.
  Service.ClearScene(true);
  EXPECT_EQ(wall.GetSceneObjectIfAny(), nullptr) << "the element freed its object";
  EXPECT_EQ(tool.Parent(), nullptr);
  EXPECT_EQ(drawing.Parent(), &Service.GetSceneRoot());
  // For the two addresses to be sure to differ, the new container has to be made while the old one
  // still exists; memory freed first could be handed out again at the same address.
  EXPECT_NE(&Service.ElementContainer(), oldElements);
  // The surviving drawing comes first and the new containers follow it. The order differs from the
  // one at construction: the auxiliary axes and the container of all elements now stand last.
  EXPECT_EQ(ChildrenOf(Service.GetSceneRoot()),
            (std::vector<const TGLBaseSceneObject*>{
                &drawing, &Service.ReserveContainer(), &Service.ElementContainer(),
                &Service.AxisGridContainer(), &Service.AxisCube(), &Service.AssistAxesContainer(),
                &Service.AllEDOContainer()}));

  Service.ClearScene(false);
  EXPECT_EQ(drawing.Parent(), nullptr);
  // Six children are the containers alone: with false the drawing has gone as well.
  EXPECT_EQ(Service.GetSceneRoot().Count(), 6);

  // What shows next lands in the new element container.
  auto& slab = Element(2, 19);
  Service.AddSceneObject(&OwnObject(slab));
  EXPECT_EQ(OwnObject(slab).Parent(), &Service.ElementContainer());
}

TEST_F(SceneService, ClearExceptAxesAndRegionsKeepsThemAndTakesNewElements) {
  auto& wall = Element(1, 0);
  auto& region = Element(2, 78);
  Service.AddSceneObject(&OwnObject(wall));
  Service.AddSceneObject(&OwnObject(region));
  // Remembered to show that the region keeps the same object, and does not get a new one after its
  // old one was freed.
  TMXTElementDrawObj3D* regionObject = &OwnObject(region);

  Service.ClearExceptAxesAndRegions();
  EXPECT_EQ(wall.GetSceneObjectIfAny(), nullptr);
  ASSERT_EQ(region.GetSceneObjectIfAny(), regionObject);
  // The region is looked for in whichever container the service uses after the clear, so it has to
  // be there even if the container was replaced.
  EXPECT_EQ(regionObject->Parent(), &Service.ElementContainer());
  EXPECT_EQ(Service.ElementContainer().Parent(), &Service.GetSceneRoot());

  auto& slab = Element(3, 19);
  Service.AddSceneObject(&OwnObject(slab));
  EXPECT_EQ(OwnObject(slab).Parent(), &Service.ElementContainer());
  EXPECT_EQ(OwnObject(slab).Parent()->Parent(), &Service.GetSceneRoot())
      << "an add after the clear lands in a container that is shown";
}

TEST_F(SceneService, HideModelObjectsLeavesDrawnElementsAndPictures) {
  auto& wall = Element(1, 0);
  Service.AddSceneObject(&OwnObject(wall));
  auto& drawn = Transient(2, 19);
  // Lives on the stack and is tied to its element by SetEDO only; the element does not own it.
  TMXTElementDrawObj3D drawnObject;
  drawnObject.SetEDO(&drawn);
  Service.AddSceneObject(&drawnObject);
  TKindElementObject picture(TGLPlacementKind::CADPicture);
  // The picture is given a stored element on purpose: what keeps it visible is its kind, not the
  // lack of an element.
  picture.SetEDO(&Element(3, 19));
  Service.AddSceneObject(&picture);
  TKindObject tool;
  Service.AddSceneObject(&tool);

  Service.HideModelObjects();
  EXPECT_FALSE(OwnObject(wall).GetVisible());
  EXPECT_TRUE(drawnObject.GetVisible());
  EXPECT_TRUE(picture.GetVisible());
  EXPECT_TRUE(tool.GetVisible());
  // Takes the stack object out by hand, while it is certainly alive.
  Service.RemoveSceneObject(&drawnObject);
  EXPECT_EQ(drawnObject.Parent(), nullptr);
}

TEST_F(SceneService, MovesOnlyWhatStandsInTheReserve) {
  auto& wall = Element(1, 0);
  TMXTElementDrawObj3D& object = OwnObject(wall);
  // An object that stands nowhere is not placed: the call answers 0 and the parent stays null.
  EXPECT_EQ(Service.MoveToFloorContainer(&object), 0);
  EXPECT_EQ(object.Parent(), nullptr);
  // A borrowed child is not owned by the reserve, so it can be moved on while its element goes on
  // owning it.
  Service.ReserveContainer().AddBorrowedChild(object);
  EXPECT_NE(Service.MoveToFloorContainer(&object), 0);
  EXPECT_EQ(object.Parent(), &Service.ElementContainer());
  EXPECT_NE(object.Leaf, nullptr);
  EXPECT_EQ(Service.MoveToFloorContainer(nullptr), 0);
}

TEST_F(SceneService, CompositeShowsItsPartsThroughTheService) {
  mxt::test::TElementRows rows = AddElement(*Project, 10, 0, 1, "C");
  mxt::TMXTCompositeElementEDO composite;
  composite.Create(nullptr, nullptr, mxt::test::PropValuesOf(rows));
  Rows.push_back(rows);
  std::vector<std::unique_ptr<TTestEDO>> parts;
  for (int id : {11, 12}) {
    mxt::test::TElementRows partRows = AddElement(*Project, id, 0, 1, "P");
    Rows.push_back(partRows);
    auto part = std::make_unique<TTestEDO>();
    part->FTypeID = 19;
    // Passing the composite to Create is what makes the part one of its sub-elements, as the count
    // of 2 below confirms. The composite must therefore exist before its parts.
    part->Create(&composite, nullptr, mxt::test::PropValuesOf(partRows));
    parts.push_back(std::move(part));
  }
  ASSERT_EQ(composite.SubEDOCount(), 2);
  mxt::TMXTNullDisplayStyleService styles;
  // One call with the composite shows it and its parts, which gives three objects in the
  // container.
  mxt::TMXTEDODrawOperator::AddToScene(&Service, &composite, &styles, true);

  std::vector<const TGLBaseSceneObject*> expected{&OwnObject(composite)};
  for (auto& part : parts) expected.push_back(&OwnObject(*part));
  std::vector<const TGLBaseSceneObject*> shown = ChildrenOf(Service.ElementContainer());
  // Both lists are sorted by address, since the test asks which objects are shown and not in which
  // order.
  std::sort(shown.begin(), shown.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(shown, expected);

  // Shown again, nothing is added twice.
  mxt::TMXTEDODrawOperator::AddToScene(&Service, &composite, &styles, true);
  EXPECT_EQ(Service.ElementContainer().Count(), 3);
  // Empties the scene while the composite and its parts, which are locals of this test, still
  // exist and can free their own objects.
  Service.ClearScene(false);
}

TEST(SceneServiceOwnership, TheSceneLetsGoOfWhatItHoldsAndObjectsLeaveWhenFreed) {
  TKindObject tool;
  // Declared outside the block but freed inside it, so that the object goes while the scene still
  // holds it.
  auto gone = std::make_unique<TKindObject>();
  {
    TMXTSceneService service;
    service.AddSceneObject(&tool);
    service.AddSceneObject(gone.get());
    // The object has to take itself out of the scene here. Otherwise the root would keep a
    // dangling last child, and the next line would find it in place of the tool.
    gone.reset();
    EXPECT_EQ(service.GetSceneRoot().Child(service.GetSceneRoot().Count() - 1), &tool);
  }
  // Freed with the scene, the stack object would not survive to here.
  EXPECT_EQ(tool.Parent(), nullptr);
}

// Labels are written in the element container's pass only once the view is zoomed in past 3.
class TServiceLabelText : public gl::ITrueTypeFontEngine {
 public:
  bool InitFont(const std::string&, int) override { return true; }
  // Notes the text instead of drawing it, so the test can tell how often a label was written and
  // what it said.
  void RenderString(gl::TGLCanvas&, const std::string& text, int) override {
    Texts.push_back(text);
  }
  void FreeFonts() override {}
  std::vector<std::string> Texts;
};

TEST_F(SceneService, LabelsOnlyAboveZoomThree) {
  gl::TSHXFontSettings settings;
  // The folder does not exist, so no shape font can come from it and the text goes to the
  // recording engine.
  settings.Folders = {"/nonexistent-shape-fonts"};
  gl::SHXFontEngine::InstallFontSettings(settings);
  auto text = std::make_shared<TServiceLabelText>();
  gl::SHXFontEngine::InstallTrueTypeEngine(text);
  // The reset follows both installs, so that the font engine used next is made with the settings
  // and the recorder in place.
  gl::SHXFontEngine::ResetInstance();

  auto& wall = Element(1, 0);
  TMXTElementDrawObj3D& object = OwnObject(wall);
  object.SetModelState(std::make_shared<TWallState>());
  object.PrepareLabel();
  ASSERT_TRUE(object.Label().Valid);
  ASSERT_TRUE(object.IsLabelShown()) << "wall names are shown at start";
  Service.AddSceneObject(&object);
  TZoom zoom;
  Service.SetEditorService(&zoom);

  // The scene owns the camera; the pointer returned by AddChild is what the buffer uses, and the
  // buffer must not outlive the scene.
  auto* camera = Service.GetScene().Objects().AddChild(std::make_unique<scene::TGLCamera>());
  scene::TGLSceneBuffer buffer;
  buffer.Scene = &Service.GetScene();
  buffer.Camera = camera;
  buffer.Width = buffer.Height = 200;
  // Tries both sides of the limit. Zoom 3 must write nothing and zoom 4 the name once, so the log
  // holds a single E1; a limit that let 3 through would give two.
  for (int level : {3, 4}) {
    zoom.Scale = level;
    // A new canvas and context for each pass keeps the first pass from affecting the second.
    gl::TGLCanvas canvas;
    canvas.BeginRecord();
    auto ctx = buffer.MakeContext(canvas);
    Service.ElementContainer().DoRender(ctx, false, true);
    canvas.EndRecord();
  }
  EXPECT_EQ(text->Texts, (std::vector<std::string>{"E1"}));

  // The engine is static: the recorder is uninstalled and the instance reset, so later tests do
  // not write into it.
  gl::SHXFontEngine::InstallTrueTypeEngine(nullptr);
  gl::SHXFontEngine::ResetInstance();
}

}  // namespace
}  // namespace view::test
