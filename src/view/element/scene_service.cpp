/*
 * Builds and draws the scene of one model view. TMXTSceneService puts a root cube and six
 * containers into the scene, and AddSceneObject files incoming objects by placement kind, mostly
 * as borrowed children, with octree leaves where lookup by place is needed. In the floor
 * container, ChildAdded sorts element objects into grouped and self-drawing ones; a grouped render
 * then captures changed objects, files them by key and draws a list per group. Clearing retires
 * the old containers before new ones are made, because the service's container pointers are
 * overwritten.
 */
#include "view/element/scene_service.h"

#include <algorithm>
#include <functional>

#include "model/core/element_draw_obj.h"
#include "projects/takeoff_project.h"
#include "view/element/axis_grid_objects.h"
#include "view/element/edo_group.h"
#include "view/element/element_draw_obj_3d.h"
#include "view/element/polyhedron_obj_3d.h"
#include "view/gl/gl_draw_func_lib.h"
#include "view/scene/scene_buffer.h"

namespace view {

using scene::TAABB;
using scene::TGLBaseSceneObject;
using scene::TGLPlacementKind;
using scene::TGLRenderContext;

namespace {

constexpr std::int32_t kServiceAxisGridType = 74;
constexpr std::int32_t kServiceRegionType = 78;
constexpr std::int32_t kServiceSingleAxisType = 250;
constexpr int kServiceLabelZoom = 3;

// A box in a frame: the corners of box moved by m, boxed again.
TAABB ServiceBoxThrough(const view::gl::TGLMatrix& m, const TAABB& box) {
  TAABB out;
  // The start values are inverted so that the first corner replaces both. Callers test for an
  // empty box beforehand, since its corners would not describe an extent.
  out.Min = {1e300, 1e300, 1e300};
  out.Max = {-1e300, -1e300, -1e300};
  for (int k = 0; k < 8; ++k) {
    // The three low bits of k choose the corner: k = 5 (binary 101) takes Max.X, Min.Y and Max.Z.
    // All eight are needed because a rotation can make any corner the extreme one: X 0..2, Y 0..1
    // turned 90 degrees about Z becomes X -1..0, Y 0..2.
    const auto p = m.Apply(k & 1 ? box.Max.X : box.Min.X, k & 2 ? box.Max.Y : box.Min.Y,
                           k & 4 ? box.Max.Z : box.Min.Z);
    out.Min = {std::min(out.Min.X, p[0]), std::min(out.Min.Y, p[1]), std::min(out.Min.Z, p[2])};
    out.Max = {std::max(out.Max.X, p[0]), std::max(out.Max.Y, p[1]), std::max(out.Max.Z, p[2])};
  }
  return out;
}

TAABB ServiceObjectBox(const TGLBaseSceneObject& object) {
  // A partitioned object reports its own local box, which is preferred here; the cull box serves
  // the others. Both are in the object's own frame, so callers still apply LocalMatrix.
  if (auto* partitioned = dynamic_cast<const scene::IMXTPartitionedObject*>(&object)) {
    std::array<double, 3> lo{}, hi{};
    partitioned->GetLocalBox(lo, hi);
    TAABB box;
    box.Min = {lo[0], lo[1], lo[2]};
    box.Max = {hi[0], hi[1], hi[2]};
    return box;
  }
  return object.LocalCullBox();
}

void ServiceWiden(TAABB& box, const TAABB& more) {
  // Empty boxes are dealt with before any min or max, so their corner values never leak into the
  // result; an empty box widened by a real one becomes exactly that one.
  if (more.IsEmpty()) return;
  if (box.IsEmpty()) {
    box = more;
    return;
  }
  box.Min = {std::min(box.Min.X, more.Min.X), std::min(box.Min.Y, more.Min.Y),
             std::min(box.Min.Z, more.Min.Z)};
  box.Max = {std::max(box.Max.X, more.Max.X), std::max(box.Max.Y, more.Max.Y),
             std::max(box.Max.Z, more.Max.Z)};
}

// Element objects that may share a display list with alike ones: openings, rooflights and
// slab holes cut what they stand in and always draw themselves.
bool ServiceGroupable(const TMXTElementDrawObj3D& object) {
  const mxt::TMXTElementDrawObj* edo = object.GetEDO();
  // An object without an element has no type to judge by, so it counts as self-drawing.
  if (!edo) return false;
  const std::int32_t type = edo->GetElementTypeID();
  return type != 7 && type != 14 && type != 24;
}

// Visits a subtree depth first, parent before children, but not the starting object itself. The
// visitor must not remove or free the child it gets: the walk goes on into that child and counts
// on by index.
template <class F>
void ServiceWalk(TGLBaseSceneObject& object, const F& visit) {
  for (int i = 0; i < object.Count(); ++i) {
    TGLBaseSceneObject* child = object.Child(i);
    visit(*child);
    ServiceWalk(*child, visit);
  }
}

}  // namespace

// Null covers both an object that is not partitioned and a partitioned one without an element, so
// callers need one test only.
mxt::TMXTElementDrawObj* TagEDOOf(const TGLBaseSceneObject& object) {
  auto* partitioned = dynamic_cast<const scene::IMXTPartitionedObject*>(&object);
  return partitioned ? partitioned->PartitionEDO() : nullptr;
}

// ---- TMXTDummyCube ----

TMXTDummyCube::TMXTDummyCube() {
  // The box is worked out at each call from the present children, not stored. Without children a
  // CubeSize of 2 gives -1..1 on each axis; with children the first alone counts and the cube is
  // ignored.
  OwnBox = [this]() {
    if (Count() == 0) {
      const double h = CubeSize / 2;
      TAABB box;
      box.Min = {-h, -h, -h};
      box.Max = {h, h, h};
      return box;
    }
    const TGLBaseSceneObject& first = *Child(0);
    const TAABB box = ServiceObjectBox(first);
    return box.IsEmpty() ? box : ServiceBoxThrough(first.LocalMatrix(), box);
  };
}

// ---- TMXTOneFloorEDO3DObjectes ----

TMXTOneFloorEDO3DObjectes::TMXTOneFloorEDO3DObjectes() {
  // The container's own cube extended by the boxes of its stored elements' objects.
  OwnBox = [this]() {
    const double h = CubeSize / 2;
    TAABB box;
    box.Min = {-h, -h, -h};
    box.Max = {h, h, h};
    for (int i = 0; i < Count(); ++i) {
      const TGLBaseSceneObject& child = *Child(i);
      const mxt::TMXTElementDrawObj* edo = TagEDOOf(child);
      // Elements still being drawn do not stretch the box; children without an element do count.
      if (edo && edo->IsNewEDO()) continue;
      const TAABB own = ServiceObjectBox(child);
      if (!own.IsEmpty()) ServiceWiden(box, ServiceBoxThrough(child.LocalMatrix(), own));
    }
    return box;
  };
}

TMXTOneFloorEDO3DObjectes::~TMXTOneFloorEDO3DObjectes() {
  // The objects belong to their elements and may outlive this container, so their raw pointers
  // into FGroups are cleared before the groups are freed.
  for (TMXTElementDrawObj3D* o : FGrouped) o->Grouping().Group = nullptr;
  FGrouped.clear();
  FUngrouped.clear();
  FGroups.clear();
}

// Sorts a new child into one of two lists; a child that is no element object enters neither and is
// drawn by neither list. The test is made once, on entry, so a later change of element type would
// not move the object.
void TMXTOneFloorEDO3DObjectes::ChildAdded(TGLBaseSceneObject* child) {
  auto* element = dynamic_cast<TMXTElementDrawObj3D*>(child);
  if (element && ServiceGroupable(*element)) {
    FGrouped.push_back(element);
    FGroupsDirty = true;
    // Filing waits for the next grouped render, because the group key comes from a capture and
    // that needs a render context.
    element->MarkChanged();
  } else if (element) {
    FUngrouped.push_back(element);
  }
}

// Undoes ChildAdded. An object is in at most one of the lists, so the second search runs only when
// the first finds nothing.
void TMXTOneFloorEDO3DObjectes::ChildRemoved(TGLBaseSceneObject* child) {
  TMXTSpacePartitionSceneObjContainer::ChildRemoved(child);
  // Found by address alone: an element object leaving as it is freed is no longer whole.
  auto same = [child](TMXTElementDrawObj3D* o) {
    return static_cast<TGLBaseSceneObject*>(o) == child;
  };
  if (auto it = std::find_if(FGrouped.begin(), FGrouped.end(), same); it != FGrouped.end()) {
    // Its group lets go of it at the next render; until then the entry is marked.
    TMXTGroupState& grouping = (*it)->Grouping();
    // Group is null while the object has not been filed yet, and then there is no entry to mark.
    if (grouping.Group) {
      grouping.Group->MarkRemoved(grouping.Index);
      grouping.Group = nullptr;
      grouping.Index = -1;
    }
    FGrouped.erase(it);
    FGroupsDirty = true;
  } else if (auto u = std::find_if(FUngrouped.begin(), FUngrouped.end(), same);
             u != FUngrouped.end()) {
    FUngrouped.erase(u);
  }
}

// Draws the floor in layers: brick moulds (top view), the elements by one of three routes, plan
// outlines (top view), then labels. A picking pass stops after the elements, so outlines and
// labels never produce hits.
void TMXTOneFloorEDO3DObjectes::DoRender(TGLRenderContext& ctx, bool renderSelf,
                                         bool renderChildren) {
  view::gl::TGLCanvas& c = *ctx.Canvas;
  const bool top = IsTopViewFrame(ctx);
  // In top view the plan's own drawing turns the depth test on; what the scene draws after
  // the floor finds it as it was, so marks drawn later still lie over the plan by drawing
  // order. Other views keep the depth the elements leave, which later objects rely on.
  struct TTopViewDepthKept {
    view::gl::TGLCanvas& Canvas;
    const bool Top;
    // Read when the guard is built, so the guard must stand before the first change of the depth
    // test. Its destructor also covers the early return for picking.
    const bool WasOn = Canvas.IsEnabled(view::gl::TGLCap::DepthTest);
    ~TTopViewDepthKept() {
      if (!Top) return;
      if (WasOn)
        Canvas.Enable(view::gl::TGLCap::DepthTest);
      else
        Canvas.Disable(view::gl::TGLCap::DepthTest);
    }
  } depthKept{c, top};
  // Used for moulds and outlines only; objects in frame mode are left out of those but still take
  // part in the element rendering below.
  std::vector<TMXTElementDrawObj3D*> shown;
  for (int i = 0; i < Count(); ++i)
    if (auto* element = dynamic_cast<TMXTElementDrawObj3D*>(Child(i)))
      if (element->GetVisible() && !element->GetFrameMode()) shown.push_back(element);
  if (!ctx.Picking) {
    // With lighting on, fixed-function OpenGL would shade the moulds instead of showing the plain
    // colour set below.
    c.Disable(view::gl::TGLCap::Lighting);
    if (top) {
      // Brick moulds show in top view over whatever covers them.
      c.Color(1, 1, 0, 1);
      c.Enable(view::gl::TGLCap::DepthTest);
      for (TMXTElementDrawObj3D* element : shown) element->DrawBrickMoulds(ctx);
    }
  }
  c.Enable(view::gl::TGLCap::Lighting);
  if (!mxt::MXT2008Project::UseGroupedFloorRendering() || !renderChildren)
    TMXTSpacePartitionSceneObjContainer::DoRender(ctx, renderSelf, renderChildren);
  else if (ctx.Picking)
    PickGrouped(ctx);
  else
    RenderGrouped(ctx);
  if (ctx.Picking) return;
  c.Disable(view::gl::TGLCap::Lighting);
  if (top) {
    // Plan outlines: white, then the selected ones in black over them. Members of a
    // parametric element are outlined with it.
    c.Enable(view::gl::TGLCap::DepthTest);
    for (bool selected : {false, true}) {
      c.Color(selected ? 0 : 1, selected ? 0 : 1, selected ? 0 : 1, 1);
      for (TMXTElementDrawObj3D* element : shown) {
        const mxt::TMXTElementDrawObj* edo = element->GetEDO();
        if (element->GetSelected() != selected ||
            (edo && edo->GetRefKind() == 1 && edo->ParentIsParamElement()))
          continue;
        element->DrawPlanOutline(ctx);
      }
    }
  }
  RenderLabels(ctx);
}

// Moves each changed object from its old group to the one matching its present key, making that
// group if needed. Keys must be fresh, so RenderGrouped captures first.
void TMXTOneFloorEDO3DObjectes::FileGrouped() {
  for (TMXTElementDrawObj3D* object : FGrouped) {
    if (!object->NeedsRegroup()) continue;
    object->ClearRegroup();
    TMXTGroupState& grouping = object->Grouping();
    if (grouping.Group) {
      // The old entry is only marked, so the Index values of the other members still hold until
      // DropRemoved runs.
      grouping.Group->MarkRemoved(grouping.Index);
      grouping.Group = nullptr;
      grouping.Index = -1;
    }
    TMXTEDOGroup* group = nullptr;
    // A group whose members are all marked is still found here and can be filled again; empty
    // groups are erased later, in RenderGrouped. An object whose key did not change may thus
    // return to its old group under a new index.
    for (auto it = FGroups.rbegin(); it != FGroups.rend() && !group; ++it)
      if ((*it)->Key() == grouping.Key) group = it->get();
    if (!group) {
      FGroups.push_back(std::make_unique<TMXTEDOGroup>(grouping.Key));
      group = FGroups.back().get();
    }
    group->Append(*object);
    // Known at once, so a second change before the next render finds its entry.
    grouping.Group = group;
    // Append puts the object last: joining a group of three makes MemberCount 4 and Index 3.
    grouping.Index = group->MemberCount() - 1;
  }
}

// Runs in a fixed order: spot changes, capture, file, then rebuild or call the lists, plain groups
// before blended ones. Lists of unchanged groups are reused from frame to frame.
void TMXTOneFloorEDO3DObjectes::RenderGrouped(TGLRenderContext& ctx) {
  const auto style = static_cast<std::uint8_t>(ctx.Camera ? ctx.Camera->CameraStyle
                                                          : scene::TGLCameraStyle::Perspective);
  const std::uint8_t top = IsTopViewFrame(ctx) ? 1 : 0;
  // Captures and lists made for one camera style or view kind are not reused for another, so a
  // switch makes all groups dirty and sends each grouped object through capture and filing again.
  // No camera counts as perspective.
  if (style != FLastCameraStyle || top != FLastTopView) {
    FLastCameraStyle = style;
    FLastTopView = top;
    for (auto& group : FGroups) group->SetDirty();
    for (TMXTElementDrawObj3D* o : FGrouped) o->MarkChanged();
    FGroupsDirty = true;
  }
  view::gl::TGLCanvas& c = *ctx.Canvas;
  // Paired with PopAttrib at the end, so state set by the lists and by self-drawing elements does
  // not reach the outlines and labels.
  c.PushAttrib(view::gl::GLAttrib::kAll);
  // An object changed since the last frame (selected, restyled, rebuilt) is filed anew.
  for (TMXTElementDrawObj3D* o : FGrouped) {
    // Shown or hidden since it was filed: its key no longer says what it is.
    const bool filedVisible = (o->Grouping().Key.Flags & EDOGroupFlag::kVisible) != 0;
    // SetVisible alone need not mark the object: one filed with kVisible and hidden since gives
    // true against false here and is refiled. Keys with no flags are passed over.
    if (o->Grouping().Group && o->Grouping().Key.Flags != 0 && filedVisible != o->GetVisible())
      o->MarkChanged();
    if (o->NeedsRegroup()) FGroupsDirty = true;
  }
  if (FGroupsDirty) {
    // Captured before filing: the key the object is filed by comes from its capture.
    for (TMXTElementDrawObj3D* object : FGrouped)
      if (object->NeedsRegroup()) object->CaptureGeometry(ctx);
    FileGrouped();
    FGroupsDirty = false;
  }
  for (int i = static_cast<int>(FGroups.size()) - 1; i >= 0; --i) {
    TMXTEDOGroup& group = *FGroups[i];
    if (group.Dirty()) {
      // Marked entries go before the count is tested, so a group left with none is erased rather
      // than rebuilt. Walking from the back keeps the erase from shifting groups still to be
      // visited.
      group.DropRemoved();
      if (group.MemberCount() == 0) {
        FGroups.erase(FGroups.begin() + i);
        continue;
      }
      group.Refresh();
      // A dirty blended group is refreshed here but keeps its dirty flag, which tells the second
      // loop to build its list.
      if (!group.IsBlendedGroup()) group.BuildGroupList(ctx);
    } else if (!group.IsBlendedGroup()) {
      group.CallGroupList(ctx);
    }
  }
  // Blended groups after all others.
  for (int i = static_cast<int>(FGroups.size()) - 1; i >= 0; --i) {
    TMXTEDOGroup& group = *FGroups[i];
    if (group.IsBlendedGroup()) {
      if (group.Dirty())
        group.BuildGroupList(ctx);
      else
        group.CallGroupList(ctx);
    }
    // Cleared for plain and blended groups alike, and only now, since the loop above still reads
    // the flag.
    group.MarkClean();
  }
  // These are not in any group list, so visibility is checked here at each frame.
  for (TMXTElementDrawObj3D* object : FUngrouped)
    if (object->GetVisible()) object->Render(ctx);
  c.PopAttrib();
}

void TMXTOneFloorEDO3DObjectes::PickGrouped(TGLRenderContext& ctx) {
  // Objects are found through the octree alone; one without a leaf cannot be picked on this route.
  if (!Octree()) return;
  view::gl::TGLCanvas& c = *ctx.Canvas;
  for (scene::TSpacePartitionLeaf* leaf : Octree()->QueryFrustum(ctx.Frustum)) {
    TGLBaseSceneObject& object =
        static_cast<scene::TGLSpacePartitionLeaf*>(leaf)->Object().PartitionedSceneObject();
    const bool named = object.Pickable;
    if (named) {
      // The name is the slot the object is about to take: with four objects listed it is 4, and
      // push_back then fills PickObjects[4]. Swapping the two lines would make names point one too
      // far.
      c.PushName(static_cast<int>(ctx.PickObjects.size()));
      ctx.PickObjects.push_back(&object);
    }
    auto* element = dynamic_cast<TMXTElementDrawObj3D*>(&object);
    if (element && element->GetVisible()) {
      if (std::find(FGrouped.begin(), FGrouped.end(), element) != FGrouped.end()) {
        // Drawn singly, not by its group's list, which would put all members under one pick name.
        element->CaptureGeometry(ctx);
        element->DrawCaptured(ctx);
      } else {
        element->Render(ctx);
      }
    } else if (!element && object.GetVisible()) {
      object.Render(ctx);
    }
    if (named) c.PopName();
  }
}

void TMXTOneFloorEDO3DObjectes::RenderLabels(TGLRenderContext& ctx) {
  // Without an editor service the zoom is 0 and no labels are written. The limit itself is still
  // too small: zoom 3 writes nothing, zoom 4 does.
  const int zoom = FEditorService ? FEditorService->GetZoomScale() : 0;
  std::vector<TMXTElementDrawObj3D*> labelled;
  for (int i = 0; i < Count(); ++i) {
    auto* element = dynamic_cast<TMXTElementDrawObj3D*>(Child(i));
    if (!element || !element->GetVisible() || !element->IsLabelShown()) continue;
    const mxt::TMXTElementDrawObj* edo = element->GetEDO();
    if (edo && edo->GetRefKind() == 6) continue;
    labelled.push_back(element);
  }
  // Labels are written only when the view is zoomed in far enough to read them.
  view::gl::TGLCanvas& c = *ctx.Canvas;
  if (labelled.empty() || zoom <= kServiceLabelZoom) {
    // DoRender switched lighting off before the call; both ways out of this method switch it on
    // again.
    c.Enable(view::gl::TGLCap::Lighting);
    return;
  }
  c.Enable(view::gl::TGLCap::Texture2D);
  c.PolygonMode(true, view::gl::TGLPolygonMode::Fill);
  view::gl::GLDrawFuncLib::BeginInvertBlend(c);
  view::gl::TGLOrth2DDrawGRD::BeginOrtho2D(c, ctx.ViewportWidth, ctx.ViewportHeight);
  for (TMXTElementDrawObj3D* element : labelled) {
    // Each label starts from a clean matrix and white, so what the label before it set does not
    // carry over.
    c.LoadIdentity();
    c.Color(1, 1, 1, 1);
    element->DrawLabel(ctx, zoom);
  }
  view::gl::TGLOrth2DDrawGRD::EndOrtho2D(c);
  view::gl::GLDrawFuncLib::EndInvertBlend(c);
  c.Disable(view::gl::TGLCap::Texture2D);
  c.Enable(view::gl::TGLCap::Lighting);
}

// ---- TMXTAllEDO3DObjectes ----

void TMXTAllEDO3DObjectes::BuildList(TGLRenderContext& ctx) {
  if (Vertices.empty()) return;
  view::gl::TGLCanvas& c = *ctx.Canvas;
  const auto count = static_cast<std::uint32_t>(Vertices.size());
  // Six indices in the first list give two separate triangles; four indices in a later list also
  // give two, as a strip shares edges.
  for (std::size_t list = 0; list < Indices.size(); ++list) {
    c.Begin(list == 0 ? view::gl::TGLPrimitive::Triangles : view::gl::TGLPrimitive::TriangleStrip);
    for (std::uint32_t i : Indices[list]) {
      if (i >= count) continue;  // an index past the lists names nothing
      // Colours and normals may be shorter than the vertex list; a vertex beyond their end keeps
      // the values set last.
      if (i < Colors.size()) c.Color(Colors[i][0], Colors[i][1], Colors[i][2], Colors[i][3]);
      if (i < Normals.size()) c.Normal(Normals[i][0], Normals[i][1], Normals[i][2]);
      c.Vertex(Vertices[i][0], Vertices[i][1], Vertices[i][2]);
    }
    c.End();
  }
}

// ---- TMXTSceneService ----

TMXTSceneService::TMXTSceneService() : FScene(std::make_unique<scene::TGLScene>()) {
  auto root = std::make_unique<TMXTDummyCube>();
  root->Name = kRootName;
  // FRoot is a plain pointer to a child the scene owns, so it is valid as long as FScene is.
  FRoot = FScene->Objects().AddChild(std::move(root));
  MakeContainers(TContainerOrder::Construction);
}

TMXTSceneService::~TMXTSceneService() = default;

// Overwrites all six container pointers. Old containers must have left the root first, or they
// would stay there unknown to IsContainer. New ones receive the current editor service, so labels
// go on working after a clear.
void TMXTSceneService::MakeContainers(TContainerOrder order) {
  auto reserve = std::make_unique<TMXTOneFloorEDO3DObjectes>();
  auto elements = std::make_unique<TMXTOneFloorEDO3DObjectes>();
  auto allEDO = std::make_unique<TMXTAllEDO3DObjectes>();
  auto assist = std::make_unique<TMXTGLSAssitAxises>();
  auto grids = std::make_unique<scene::TMXTSpacePartitionSceneObjContainer>();
  auto axisCube = std::make_unique<TMXTDummyCube>();
  reserve->SetEditorService(FEditorService);
  elements->SetEditorService(FEditorService);
  FReserve = FRoot->AddChild(std::move(reserve));
  FElements = FRoot->AddChild(std::move(elements));
  if (order == TContainerOrder::Construction) {
    FAllEDO = FRoot->AddChild(std::move(allEDO));
    FAssistAxes = FRoot->AddChild(std::move(assist));
    FAxisGrids = FRoot->AddChild(std::move(grids));
    FAxisCube = FRoot->AddChild(std::move(axisCube));
  } else {
    FAxisGrids = FRoot->AddChild(std::move(grids));
    FAxisCube = FRoot->AddChild(std::move(axisCube));
    FAssistAxes = FRoot->AddChild(std::move(assist));
    FAllEDO = FRoot->AddChild(std::move(allEDO));
  }
}

bool TMXTSceneService::IsContainer(const TGLBaseSceneObject* object) const {
  return object == FReserve || object == FElements || object == FAllEDO || object == FAssistAxes ||
         object == FAxisGrids || object == FAxisCube;
}

void TMXTSceneService::RetireContainers() {
  for (TGLBaseSceneObject* container : std::initializer_list<TGLBaseSceneObject*>{
           FReserve, FElements, FAllEDO, FAssistAxes, FAxisGrids, FAxisCube})
    if (container && container->Parent() == FRoot)
      if (auto owned = FRoot->Remove(container)) FRetired.push_back(std::move(owned));
}

// Reaches element objects anywhere under the root, the reserve included. Marking each one makes
// the next grouped render capture it with the new setting.
void TMXTSceneService::ApplyToElementObjects(
    const std::function<void(TMXTElementDrawObj3D&)>& apply) {
  ServiceWalk(*FRoot, [&](TGLBaseSceneObject& object) {
    if (auto* element = dynamic_cast<TMXTElementDrawObj3D*>(&object)) {
      apply(*element);
      element->MarkChanged();
    }
  });
}

void TMXTSceneService::SetFrameMode(bool value) {
  // Equal values return early, so this does not undo SetAllSolid: with the flag false,
  // SetAllSolid(false) puts objects in frame mode and SetFrameMode(false) leaves them so.
  // RefreshFrameMode applies the stored flag again.
  if (value == FFrameMode) return;
  FFrameMode = value;
  RefreshFrameMode();
}

void TMXTSceneService::RefreshFrameMode() {
  ApplyToElementObjects([this](TMXTElementDrawObj3D& o) { o.SetFrameMode(FFrameMode); });
}

void TMXTSceneService::SetShowDirection(bool value) {
  FShowDirection = value;
  ApplyToElementObjects([value](TMXTElementDrawObj3D& o) { o.SetShowDirection(value); });
}

void TMXTSceneService::SetAllSolid(bool value) {
  ApplyToElementObjects([value](TMXTElementDrawObj3D& o) { o.SetFrameMode(!value); });
}

void TMXTSceneService::SetEditorService(scene::IMXTEdoEditorService* service) {
  FEditorService = service;
  FReserve->SetEditorService(service);
  FElements->SetEditorService(service);
  // Objects drawing through the view must not keep a view that goes.
  ServiceWalk(*FRoot, [service](TGLBaseSceneObject& object) {
    if (auto* client = dynamic_cast<scene::IMXTEditorServiceClient*>(&object))
      client->SetScene(service);
  });
}

// Gives the object the view's service and flags, then files it. Placement kind is looked at before
// element type, so an element object of an axis kind goes to the axis containers, not to the
// floor.
void TMXTSceneService::AddSceneObject(TGLBaseSceneObject* object) {
  if (!object) return;
  if (auto* client = dynamic_cast<scene::IMXTEditorServiceClient*>(object))
    client->SetScene(FEditorService);
  auto* element = dynamic_cast<TMXTElementDrawObj3D*>(object);
  if (element) {
    element->SetFrameMode(FFrameMode);
    element->SetShowDirection(FShowDirection);
  }
  switch (object->PlacementKind()) {
    case TGLPlacementKind::AssistAxis:
      FAssistAxes->AddBorrowedChild(*object);
      return;
    case TGLPlacementKind::AxisGrid: {
      // Only the stored grid's own object is indexed; copies and grids being drawn are not.
      const mxt::TMXTElementDrawObj* edo = TagEDOOf(*object);
      auto* partitioned = dynamic_cast<scene::IMXTPartitionedObject*>(object);
      // Cast to the same base type as the parameter so that the two addresses can be compared.
      const auto* own =
          edo ? dynamic_cast<const TGLBaseSceneObject*>(edo->GetSceneObjectIfAny()) : nullptr;
      if (partitioned && edo && edo->GetEDORecord() && !edo->IsNewEDO() && own == object) {
        FAxisGrids->AddBorrowedChild(*object);
        scene::TGLSpacePartitionLeaf::Create(*FAxisGrids->Octree(), *partitioned);
      } else {
        FAxisCube->AddBorrowedChild(*object);
      }
      return;
    }
    case TGLPlacementKind::CADPicture:
      // Index 0 puts pictures ahead of the containers and of all else under the root.
      FRoot->InsertBorrowedChild(0, *object);
      return;
    default:
      break;
  }
  if (element) {
    FElements->AddBorrowedChild(*element);
    // Being a child is not enough: PickGrouped asks the octree, so the leaf must be made along
    // with it.
    scene::TGLSpacePartitionLeaf::Create(*FElements->Octree(), *element);
    return;
  }
  FRoot->AddBorrowedChild(*object);
}

int TMXTSceneService::MoveToFloorContainer(TMXTElementDrawObj3D* object) {
  if (!object || object->Parent() != FReserve) return 0;
  // The result is dropped, so the object must be a borrowed child; one the reserve owned would be
  // freed here.
  FReserve->Remove(object);
  FElements->AddBorrowedChild(*object);
  scene::TGLSpacePartitionLeaf::Create(*FElements->Octree(), *object);
  return 1;
}

// Takes one of three routes: an object with an element is freed through that element, one with
// children is emptied from the back, and a single one is detached or retired depending on who owns
// it.
void TMXTSceneService::RemoveSceneObject(TGLBaseSceneObject* object) {
  if (!object) return;
  if (auto* client = dynamic_cast<scene::IMXTEditorServiceClient*>(object))
    client->SetScene(nullptr);
  if (mxt::TMXTElementDrawObj* edo = TagEDOOf(*object)) {
    // Must be settled before FreeSceneObjects, which may free the object. When own is true, the
    // object is not touched again.
    const bool own = dynamic_cast<TGLBaseSceneObject*>(edo->GetSceneObjectIfAny()) == object;
    edo->FreeSceneObjects();
    // An object that was not the element's own is its maker's: it only leaves the scene.
    if (!own && object->IsBorrowed()) object->DetachBorrowed();
    return;
  }
  if (object->Count() > 0) {
    while (object->Count() > 0) {
      const int before = object->Count();
      RemoveSceneObject(object->Child(before - 1));
      // Stops when a child could not be removed, which would otherwise loop for ever.
      if (object->Count() == before) break;
    }
    if (object->Parent() == FRoot) {
      // Only direct children of the root leave it; an emptied object deeper down keeps its place.
      if (auto owned = FRoot->Remove(object)) FRetired.push_back(std::move(owned));
    }
    return;
  }
  if (TGLBaseSceneObject* parent = object->Parent()) {
    if (object->IsBorrowed()) {
      object->DetachBorrowed();
    } else if (auto owned = parent->Remove(object)) {
      // An object the scene made (an empty container) stays with the scene.
      FRetired.push_back(std::move(owned));
    }
  }
}

void TMXTSceneService::ClearBranch(TGLBaseSceneObject& parent,
                                   const std::function<bool(const TGLBaseSceneObject&)>& keep,
                                   std::vector<TGLBaseSceneObject*>& kept) {
  // One removal can take several children along, so the index is held within the new count: at i =
  // 7 of 10, losing four leaves 6, and the next i is min(6, 5) = 5.
  for (int i = parent.Count() - 1; i >= 0; i = std::min(i - 1, parent.Count() - 1)) {
    TGLBaseSceneObject* child = parent.Child(i);
    if (keep(*child)) {
      kept.push_back(child);
    } else if (IsContainer(child)) {
      // Containers are searched but not removed, since the caller retires them afterwards.
      ClearBranch(*child, keep, kept);
    } else {
      RemoveSceneObject(child);
    }
  }
}

void TMXTSceneService::ClearScene(bool keepCAD) {
  FScene->BeginUpdate();
  try {
    // Removing one object may free others (an element frees its parts' objects too).
    for (int i = FRoot->Count() - 1; i >= 0; i = std::min(i - 1, FRoot->Count() - 1)) {
      TGLBaseSceneObject* child = FRoot->Child(i);
      // Only drawings directly under the root are kept; pictures have another placement kind and
      // go.
      if (keepCAD && child->PlacementKind() == TGLPlacementKind::CADDrawing) continue;
      RemoveSceneObject(child);
    }
    RetireContainers();
    MakeContainers(TContainerOrder::AfterClear);
  } catch (...) {
    // BeginUpdate needs its EndUpdate on the failing path too, or the scene would remain in
    // update.
    FScene->EndUpdate();
    throw;
  }
  FScene->EndUpdate();
}

void TMXTSceneService::ClearExceptAxesAndRegions() {
  auto keep = [](const TGLBaseSceneObject& object) {
    const mxt::TMXTElementDrawObj* edo = TagEDOOf(object);
    if (!edo) return false;
    const std::int32_t type = edo->GetElementTypeID();
    return type == kServiceAxisGridType || type == kServiceRegionType ||
           type == kServiceSingleAxisType;
  };
  FScene->BeginUpdate();
  try {
    std::vector<TGLBaseSceneObject*> kept;
    ClearBranch(*FRoot, keep, kept);
    // The containers go with the rest; new ones take what later shows, and the axes and
    // regions that stood in the old ones are filed in the new ones again.
    std::vector<TGLBaseSceneObject*> refile;
    // Kept objects directly under the root can stay. Those inside containers are detached first,
    // as they would otherwise leave the scene with the containers.
    for (TGLBaseSceneObject* object : kept)
      if (object->Parent() != FRoot) refile.push_back(object);
    for (TGLBaseSceneObject* object : refile) object->DetachBorrowed();
    RetireContainers();
    MakeContainers(TContainerOrder::AfterClear);
    // ClearBranch gathers from the last child to the first, so going backwards restores the order:
    // A, B, C gathered as C, B, A is filed as A, B, C.
    for (auto it = refile.rbegin(); it != refile.rend(); ++it) AddSceneObject(*it);
  } catch (...) {
    FScene->EndUpdate();
    throw;
  }
  FScene->EndUpdate();
}

void TMXTSceneService::HideModelObjects() {
  FScene->BeginUpdate();
  // A named std::function, captured by reference, lets the lambda call itself. It goes on into
  // children of objects it leaves visible, so stored elements nested there are hidden as well.
  std::function<void(TGLBaseSceneObject&)> hide = [&](TGLBaseSceneObject& parent) {
    for (int i = parent.Count() - 1; i >= 0; --i) {
      TGLBaseSceneObject& child = *parent.Child(i);
      const mxt::TMXTElementDrawObj* edo = TagEDOOf(child);
      if (edo && !edo->IsNewEDO() && child.PlacementKind() != TGLPlacementKind::CADPicture)
        child.SetVisible(false);
      hide(child);
    }
  };
  hide(*FRoot);
  FScene->EndUpdate();
}

mxt::IMXTSceneObject* TMXTSceneService::SceneObjectOf(mxt::TMXTElementDrawObj& edo) {
  return edo.GetSceneObject();
}

void TMXTSceneService::AddToRoot(mxt::IMXTSceneObject& object) {
  auto* sceneObject = dynamic_cast<TGLBaseSceneObject*>(&object);
  // An object that already has a parent is in a scene, so it is left where it is and not filed
  // twice.
  if (!sceneObject || sceneObject->Parent()) return;
  AddSceneObject(sceneObject);
}

void TMXTSceneService::SetPlanPosition(mxt::IMXTSceneObject& object, double x, double y) {
  auto* sceneObject = dynamic_cast<TGLBaseSceneObject*>(&object);
  if (!sceneObject) return;
  // Height is kept: moving an object at Z 2.8 to (3, 4) gives (3, 4, 2.8).
  sceneObject->SetPosition({x, y, sceneObject->Position().Z});
}

}  // namespace view
