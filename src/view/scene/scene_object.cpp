/*
 * Implements the scene tree: ownership of objects, their placement, drawing through cached display
 * lists, materials with lazily made textures, and change reports. Render walks down from an
 * object, multiplying matrices and culling, and DoRender then draws the object and its children.
 * Changes travel the other way, from parent to parent up to the root, which passes them to the
 * scene and its OnChange. Lists and textures belong to one context, so both are stored with a
 * generation number and made again when it differs. Lists of removed objects wait in the scene
 * until a canvas is at hand to delete them.
 */
#include "view/scene/scene_object.h"

#include <algorithm>

#include "view/scene/scene_buffer.h"

namespace view::scene {

using view::gl::TGLAttributes;
using view::gl::TGLBlendFactor;
using view::gl::TGLCanvas;
using view::gl::TGLCap;
using view::gl::TGLMatrix;
using view::gl::TGLPrimitive;
namespace GLAttrib = view::gl::GLAttrib;

namespace {
// A function-level static is built on first use, so the decoder can be set even during the
// start-up of other static objects.
TGLImageDecoder& SceneObjectDecoder() {
  static TGLImageDecoder decoder;
  return decoder;
}
}  // namespace

void SetImageDecoder(TGLImageDecoder decoder) {
  SceneObjectDecoder() = std::move(decoder);
}

const TGLImageDecoder& ImageDecoder() {
  return SceneObjectDecoder();
}

// ---- TGLLibMaterial ----

void TGLLibMaterial::LoadImage(std::vector<std::uint8_t> bytes) {
  FPending = std::move(bytes);
  FImage = {};
  FBad = false;
  FTextureId = 0;  // a texture of the old picture is not drawn again
  FGeneration = 0;
  // Without a decoder the bytes stay pending, and TextureFor tries again once one has been set.
  if (ImageDecoder()) Decode();
}

// Decodes at most once per loaded picture: success keeps FImage, failure sets FBad, and both drop
// the encoded bytes. A missing decoder is not a failure, so a later call may still succeed.
bool TGLLibMaterial::Decode() {
  if (!FImage.IsEmpty()) return true;
  if (FBad || FPending.empty() || !ImageDecoder()) return false;
  TGLTextureImage image;
  const bool read = ImageDecoder()(FPending, image);
  // A decoder that answers true with too few pixels has still given no usable picture.
  const auto needed = static_cast<std::size_t>(std::max(image.Width, 0)) *
                      static_cast<std::size_t>(std::max(image.Height, 0)) * 4;
  // Four bytes per pixel are needed, so a 2 x 3 picture must bring at least 24. Fewer would let
  // MakeTexture read past the end of the buffer.
  if (!read || image.IsEmpty() || image.Rgba.size() < needed) {
    FBad = true;
    FPending.clear();
    return false;
  }
  FImage = std::move(image);
  FPending.clear();
  return true;
}

// Returns 0 when there is nothing to bind. The decoded pixels are kept after the upload because a
// new generation needs them again.
unsigned TGLLibMaterial::TextureFor(TGLCanvas& canvas, unsigned generation) {
  if (!Texture.Enabled || canvas.Recording() || !Decode()) return 0;
  if (FTextureId != 0 && FGeneration == generation) return FTextureId;
  // A texture of an older context went with it: make it again in this one.
  FTextureId = canvas.MakeTexture(FImage.Width, FImage.Height, FImage.Rgba.data(),
                                  Texture.MinFilter == TGLTextureFilter::Nearest,
                                  Texture.MagFilter == TGLTextureFilter::Nearest);
  FGeneration = generation;
  return FTextureId;
}

// ---- TGLMaterialLibrary ----

unsigned TGLMaterialLibrary::TextureOf(const std::string& name) const {
  auto it = FTextures.find(name);
  return it == FTextures.end() ? 0 : it->second;
}

TGLLibMaterial* TGLMaterialLibrary::FindMaterial(const std::string& name) {
  auto it = FMaterials.find(name);
  return it == FMaterials.end() ? nullptr : it->second.get();
}

TGLLibMaterial& TGLMaterialLibrary::AddMaterial(const std::string& name) {
  auto& slot = FMaterials[name];
  if (!slot) slot = std::make_unique<TGLLibMaterial>(name);
  return *slot;
}

unsigned TGLMaterialLibrary::BindableTexture(const std::string& name, TGLCanvas& canvas,
                                             unsigned generation,
                                             const TGLTextureSettings** settings) {
  *settings = nullptr;
  // A texture registered directly under the name wins over a library material, and it leaves
  // settings null, so Apply never switches to replace mode for it.
  if (const unsigned host = TextureOf(name)) return host;
  TGLLibMaterial* material = FindMaterial(name);
  const unsigned id = material ? material->TextureFor(canvas, generation) : 0;
  if (id != 0) *settings = &material->Texture;
  return id;
}

// ---- TGLMaterial ----

void TGLMaterial::Apply(TGLRenderContext& ctx, TGLMaterialLibrary* library) const {
  TGLCanvas& c = *ctx.Canvas;
  c.PushAttrib(GLAttrib::kCurrent | GLAttrib::kEnable | GLAttrib::kColorBuffer);
  c.Color(FrontColor[0], FrontColor[1], FrontColor[2], FrontColor[3]);
  switch (Blending) {
    case TGLBlendingMode::Opaque:
      c.Disable(TGLCap::Blend);
      break;
    case TGLBlendingMode::Transparency:
      c.Enable(TGLCap::Blend);
      c.BlendFunc(TGLBlendFactor::SrcAlpha, TGLBlendFactor::OneMinusSrcAlpha);
      break;
    case TGLBlendingMode::Additive:
      c.Enable(TGLCap::Blend);
      c.BlendFunc(TGLBlendFactor::SrcAlpha, TGLBlendFactor::One);
      break;
  }
  // The material's own library, when set, takes precedence over the scene's one passed in.
  if (Library) library = Library.get();
  const TGLTextureSettings* settings = nullptr;
  const unsigned texture =
      library && !LibTextureName.empty()
          ? library->BindableTexture(LibTextureName, c, ctx.ListGeneration, &settings)
          : 0;
  FReplacing = false;
  if (texture != 0) {
    c.Enable(TGLCap::Texture2D);
    c.BindTexture(texture);
    if (settings && settings->Mode == TGLTextureMode::Replace) {
      c.TextureReplace(true);
      FReplacing = true;
    }
  }
}

void TGLMaterial::UnApply(TGLRenderContext& ctx) const {
  // The texture environment is not among the attribute groups Apply pushed, so PopAttrib would not
  // bring it back.
  if (FReplacing) ctx.Canvas->TextureReplace(false);
  FReplacing = false;
  ctx.Canvas->PopAttrib();
}

// ---- TGLBaseSceneObject ----

TGLBaseSceneObject::TGLBaseSceneObject() = default;

TGLBaseSceneObject::~TGLBaseSceneObject() {
  // Borrowed children belong to their owners: let go of them, never free them.
  for (auto& c : FChildren)
    if (c && c->FBorrowed) {
      // The unique_ptr would otherwise delete an object that someone else owns. Clearing the
      // parent first keeps the survivor from pointing at this dying one.
      c->FParent = nullptr;
      c->FBorrowed = false;
      c.release();
    }
  DetachBorrowed();
}

TGLScene* TGLBaseSceneObject::Scene() const {
  const TGLBaseSceneObject* o = this;
  while (o->FParent) o = o->FParent;
  return o->FScene;
}

int TGLBaseSceneObject::IndexOfChild(const TGLBaseSceneObject* child) const {
  for (int i = 0; i < Count(); ++i)
    if (FChildren[i].get() == child) return i;
  return -1;
}

// Takes ownership and returns the plain pointer, or nil for a null child. An index out of range is
// clamped to the nearest end.
TGLBaseSceneObject* TGLBaseSceneObject::InsertChild(int index,
                                                    std::unique_ptr<TGLBaseSceneObject> child) {
  if (!child) return nullptr;
  TGLBaseSceneObject* raw = child.get();
  // The child argument already holds the object, so the pointer Remove returns is released to
  // avoid a second owner.
  if (raw->FParent) raw->FParent->Remove(raw).release();
  // Clamping comes after the removal, which may have shortened this same list. Moving one of three
  // children to index 3 leaves two, so it goes in at 2.
  index = std::clamp(index, 0, Count());
  raw->FParent = this;
  FChildren.insert(FChildren.begin() + index, std::move(child));
  ChildAdded(raw);
  NotifyChange(raw);
  return raw;
}

TGLBaseSceneObject* TGLBaseSceneObject::InsertBorrowedChild(int index, TGLBaseSceneObject& child) {
  if (child.FParent) {
    if (child.FBorrowed)
      child.FParent->Remove(&child);
    else
      return nullptr;  // an owned object cannot change hands this way
  }
  // This is only a handle to fit the child list, not real ownership. FBorrowed marks it so that
  // Remove and the destructor release it instead of freeing.
  std::unique_ptr<TGLBaseSceneObject> held(&child);
  child.FBorrowed = true;
  return InsertChild(index, std::move(held));
}

// Hands an owned child back to the caller, who frees it by dropping the result. Nil means either
// that the child was not found or that it was borrowed and lives on with its owner.
std::unique_ptr<TGLBaseSceneObject> TGLBaseSceneObject::Remove(TGLBaseSceneObject* child) {
  const int i = IndexOfChild(child);
  if (i < 0) return nullptr;
  std::unique_ptr<TGLBaseSceneObject> out = std::move(FChildren[i]);
  FChildren.erase(FChildren.begin() + i);
  // No canvas is available here, so the lists of the whole subtree are handed to the scene for
  // later deletion.
  if (TGLScene* scene = Scene()) out->ReleaseLists(*scene);
  ChildRemoved(out.get());
  out->FParent = nullptr;
  NotifyChange(this);
  if (out->FBorrowed) {
    out->FBorrowed = false;
    out.release();
    return nullptr;
  }
  return out;
}

void TGLBaseSceneObject::DetachBorrowed() {
  if (FParent && FBorrowed) FParent->Remove(this);
}

// Dropping the pointer that Remove returns frees each owned child; borrowed ones are only
// detached.
void TGLBaseSceneObject::DeleteChildren() {
  while (!FChildren.empty()) Remove(FChildren.back().get());
}

// Searches depth first, starting with this object itself, so the first match in tree order wins.
TGLBaseSceneObject* TGLBaseSceneObject::FindChild(const std::string& name) {
  if (Name == name) return this;
  for (auto& c : FChildren)
    if (TGLBaseSceneObject* found = c->FindChild(name)) return found;
  return nullptr;
}

void TGLBaseSceneObject::SetVisible(bool value) {
  if (FVisible == value) return;
  FVisible = value;
  NotifyChange(this);
}

void TGLBaseSceneObject::SetPosition(const TVec3& p) {
  if (p.X == FPosition.X && p.Y == FPosition.Y && p.Z == FPosition.Z) return;
  FPosition = p;
  TransformationChanged();
}

void TGLBaseSceneObject::SetRollAngle(double degrees) {
  if (degrees == FRoll) return;
  FRoll = degrees;
  TransformationChanged();
}

void TGLBaseSceneObject::SetScale(const TVec3& s) {
  if (s.X == FScale.X && s.Y == FScale.Y && s.Z == FScale.Z) return;
  FScale = s;
  TransformationChanged();
}

// A point is scaled first, then rolled, then moved. With position (10, 0, 0), no roll and scale 2,
// the point (1, 0, 0) lands at (12, 0, 0), not (22, 0, 0).
TGLMatrix TGLBaseSceneObject::LocalMatrix() const {
  TGLMatrix m = TGLMatrix::Translation(FPosition.X, FPosition.Y, FPosition.Z);
  if (FRoll != 0) m = m * TGLMatrix::Rotation(FRoll, 0, 0, 1);
  if (FScale.X != 1 || FScale.Y != 1 || FScale.Z != 1)
    m = m * TGLMatrix::Scaling(FScale.X, FScale.Y, FScale.Z);
  return m;
}

TGLMatrix TGLBaseSceneObject::AbsoluteMatrix() const {
  return FParent ? FParent->AbsoluteMatrix() * LocalMatrix() : LocalMatrix();
}

// Uses the parent's matrix only, because the object's own roll and scale leave its origin where it
// is.
TVec3 TGLBaseSceneObject::AbsolutePosition() const {
  const auto p = FParent ? FParent->AbsoluteMatrix().Apply(FPosition.X, FPosition.Y, FPosition.Z)
                         : std::array<double, 3>{FPosition.X, FPosition.Y, FPosition.Z};
  return {p[0], p[1], p[2]};
}

void TGLBaseSceneObject::ReleaseLists(TGLScene& scene) {
  if (FListId != 0) scene.ReleaseList(FListId, FListGeneration);
  FListId = 0;
  FListValid = false;
  for (auto& c : FChildren) c->ReleaseLists(scene);
}

// For changes to what BuildList draws: the cached list is marked stale and compiled anew at the
// next render.
void TGLBaseSceneObject::StructureChanged() {
  FListValid = false;
  NotifyChange(this);
}

// The list stays valid because Render applies LocalMatrix outside it, so moving an object costs no
// rebuild.
void TGLBaseSceneObject::TransformationChanged() {
  NotifyChange(this);
}

void TGLBaseSceneObject::NotifyChange(TGLBaseSceneObject* sender) {
  if (FParent) FParent->NotifyChange(sender);
}

void TGLBaseSceneObject::Render(TGLRenderContext& ctx) {
  // A hidden object hides its whole subtree, unlike a culled one, whose children are still
  // visited.
  if (!FVisible) return;
  TGLCanvas& c = *ctx.Canvas;
  c.PushMatrix();
  c.MultMatrix(LocalMatrix());
  // Culling is per object: a box out of view skips the object's own drawing only. Its
  // children are tested on their own boxes, because a grouping object's box need not hold
  // them (the model root's box is its first container's, a unit cube at the origin).
  bool inView = true;
  if (ctx.HasOption(GLRenderOption::kVisibilityCulling) &&
      !(FStyle & GLObjectStyle::kNoVisibilityCulling)) {
    // An empty box means the extent is unknown, so the object counts as in view; IntersectsBox
    // would reject it.
    const TAABB box = LocalCullBox();
    if (!box.IsEmpty()) {
      // The box's corners in world space, through the placement up to the root.
      const TGLMatrix m = AbsoluteMatrix();
      TAABB world;
      // Starting inside out lets the first corner set both ends.
      world.Min = {1e300, 1e300, 1e300};
      world.Max = {-1e300, -1e300, -1e300};
      for (int k = 0; k < 8; ++k) {
        // The bits of k pick the corner: k = 5 takes Max.X, Min.Y and Max.Z. All eight are needed
        // because a roll can make any of them the extreme one.
        const auto p = m.Apply(k & 1 ? box.Max.X : box.Min.X, k & 2 ? box.Max.Y : box.Min.Y,
                               k & 4 ? box.Max.Z : box.Min.Z);
        world.Min = {std::min(world.Min.X, p[0]), std::min(world.Min.Y, p[1]),
                     std::min(world.Min.Z, p[2])};
        world.Max = {std::max(world.Max.X, p[0]), std::max(world.Max.Y, p[1]),
                     std::max(world.Max.Z, p[2])};
      }
      inView = ctx.Frustum.IntersectsBox(world);
    }
  }
  const bool named = inView && ctx.Picking && Pickable;
  if (named) {
    // The name is the object's index in PickObjects, so it must be read before the push_back. With
    // two objects listed, this one gets name 2 and slot 2.
    c.PushName(static_cast<int>(ctx.PickObjects.size()));
    ctx.PickObjects.push_back(this);
  }
  DoRender(ctx, inView, true);
  // Popped after the children, so their names nest inside this one while they draw.
  if (named) c.PopName();
  c.PopMatrix();
}

void TGLBaseSceneObject::DoRender(TGLRenderContext& ctx, bool renderSelf, bool renderChildren) {
  if (renderSelf) BuildOrCallList(ctx);
  if (renderChildren) RenderChildren(ctx);
}

void TGLBaseSceneObject::RenderChildren(TGLRenderContext& ctx) {
  if (ctx.Sorting != TGLObjectSorting::RenderBlendedLast) {
    for (auto& child : FChildren) child->Render(ctx);
    return;
  }
  // Sorting is among siblings only: opaque ones first, then blended ones, each group in child
  // order. A blended object deeper in an opaque sibling is still drawn along with that sibling.
  std::vector<TGLBaseSceneObject*> blended;
  for (auto& child : FChildren) {
    if (child->Blended())
      blended.push_back(child.get());
    else
      child->Render(ctx);
  }
  for (TGLBaseSceneObject* child : blended) child->Render(ctx);
}

void TGLBaseSceneObject::BuildOrCallList(TGLRenderContext& ctx) {
  TGLCanvas& c = *ctx.Canvas;
  // These cases bypass the cache. OpenGL does not allow one list to be defined inside another, so
  // an object drawn during a compile adds its commands to the outer list.
  if (c.Recording() || ctx.ForceDirectDraw || (FStyle & GLObjectStyle::kDirectDraw) ||
      c.Mode() == view::gl::TGLMode::Compile) {
    BuildList(ctx);
    return;
  }
  if (FListValid && FListId != 0 && FListGeneration == ctx.ListGeneration) {
    c.CallList(FListId);
    return;
  }
  // A list of an older generation went with its context; one of this generation is reused.
  if (FListId == 0 || FListGeneration != ctx.ListGeneration) FListId = c.GenList();
  FListGeneration = ctx.ListGeneration;
  // Zero means no list could be had, so the object is drawn directly and a list is asked for again
  // next time.
  if (FListId == 0) {
    BuildList(ctx);
    return;
  }
  // No CallList follows on this path, so the frame that builds the list relies on NewList also
  // executing the commands.
  c.NewList(FListId, true);
  BuildList(ctx);
  c.EndList();
  FListValid = true;
}

// ---- subclasses ----

void TGLCustomSceneObject::DoRender(TGLRenderContext& ctx, bool renderSelf, bool renderChildren) {
  if (renderSelf) {
    TGLScene* scene = Scene();
    // The material is set outside the list, so changing it needs no recompile. It is unapplied
    // before the children render, so they do not inherit it.
    Material.Apply(ctx, scene ? &scene->Materials : nullptr);
    BuildOrCallList(ctx);
    Material.UnApply(ctx);
  }
  if (renderChildren) RenderChildren(ctx);
}

void TGLDummyCube::BuildList(TGLRenderContext& ctx) {
  // This choice is made while the list is built, so a cached list keeps the old answer until it is
  // rebuilt.
  if (!VisibleAtRunTime && !ctx.HasOption(GLRenderOption::kDesignTime)) return;
  TGLCanvas& c = *ctx.Canvas;
  const double h = CubeSize / 2;
  c.PushAttrib(GLAttrib::kCurrent | GLAttrib::kEnable);
  c.Disable(TGLCap::Lighting);
  c.Color(EdgeColor[0], EdgeColor[1], EdgeColor[2], EdgeColor[3]);
  c.Begin(TGLPrimitive::Lines);
  // Draws twelve edges: three axes times four sign pairs for the other two coordinates. With
  // CubeSize 2, axis 0, a = -1 and b = 1, the edge runs from (-1, -1, 1) to (1, -1, 1).
  for (int axis = 0; axis < 3; ++axis)
    for (int a = -1; a <= 1; a += 2)
      for (int b = -1; b <= 1; b += 2) {
        double p[3], q[3];
        p[axis] = -h;
        q[axis] = h;
        p[(axis + 1) % 3] = q[(axis + 1) % 3] = a * h;
        p[(axis + 2) % 3] = q[(axis + 2) % 3] = b * h;
        c.Vertex(p[0], p[1], p[2]);
        c.Vertex(q[0], q[1], q[2]);
      }
  c.End();
  c.PopAttrib();
}

TGLDirectOpenGL::TGLDirectOpenGL() {
  // Direct drawing makes BuildList run on every render, and its box is never tested against the
  // view.
  SetObjectStyle(GLObjectStyle::kDirectDraw | GLObjectStyle::kNoVisibilityCulling);
}

// Pushes attributes that RestoreLineStyle pops, so the two must be called as a pair around the
// line drawing.
void TGLLineBase::SetupLineStyle(TGLRenderContext& ctx) const {
  TGLCanvas& c = *ctx.Canvas;
  c.PushAttrib(GLAttrib::kCurrent | GLAttrib::kEnable | GLAttrib::kLine);
  c.Disable(TGLCap::Lighting);
  c.Color(LineColor[0], LineColor[1], LineColor[2], LineColor[3]);
  c.LineWidth(LineWidth);
  // A pattern with all 16 bits set is a solid line and needs no stipple.
  if (LinePattern != 0xFFFF) c.LineStipple(1, LinePattern);
}

void TGLLineBase::RestoreLineStyle(TGLRenderContext& ctx) const {
  ctx.Canvas->PopAttrib();
}

// The upward chain of change reports ends here and passes to the scene, which may hold it back
// during an update.
void TGLSceneRootObject::NotifyChange(TGLBaseSceneObject*) {
  if (TGLScene* scene = Scene()) scene->NotifyChange();
}

// ---- TGLScene ----

TGLScene::TGLScene() : FRoot(std::make_unique<TGLSceneRootObject>()) {
  FRoot->FScene = this;
}

// Needs the context of the given generation to be current. A recording canvas leaves the queue as
// it is for a later call.
void TGLScene::FreeDeadLists(TGLCanvas& canvas, unsigned generation) {
  if (canvas.Recording()) return;
  // Lists of another generation are only forgotten: their context is gone, and the same number may
  // now name a live list.
  for (const auto& [id, made] : FDeadLists)
    if (made == generation) canvas.DeleteList(id);
  FDeadLists.clear();
}

TGLScene::~TGLScene() {
  // Objects may still report changes while they go; nobody listens any more.
  OnChange = nullptr;
  // Freeing the tree in the body keeps the scene's other members alive while the objects go.
  FRoot.reset();
}

void TGLScene::NotifyChange() {
  if (FUpdateCount > 0) {
    FPending = true;
    return;
  }
  if (OnChange) OnChange();
}

// Only the outermost call reports, and only if something changed. With a count of 2 and five
// changes, the first call does nothing and the second fires OnChange once. A call without an open
// update is ignored.
void TGLScene::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0 && FPending) {
    // Cleared before the callback, so changes made inside it are not mixed up with the ones being
    // reported.
    FPending = false;
    if (OnChange) OnChange();
  }
}

namespace {
// Visits parents before children, in child order and regardless of visibility.
void CollectSceneObjects(TGLBaseSceneObject& o, const std::function<void(TGLBaseSceneObject&)>& f) {
  f(o);
  for (int i = 0; i < o.Count(); ++i) CollectSceneObjects(*o.Child(i), f);
}
}  // namespace

TGLCamera* TGLScene::FindCamera(const std::string& name) {
  TGLCamera* found = nullptr;
  CollectSceneObjects(*FRoot, [&](TGLBaseSceneObject& o) {
    // The first camera in tree order wins; an object of another type with the same name does not
    // end the search.
    if (!found && o.Name == name)
      if (auto* camera = dynamic_cast<TGLCamera*>(&o)) found = camera;
  });
  return found;
}

std::vector<TGLLightSource*> TGLScene::Lights() {
  std::vector<TGLLightSource*> lights;
  CollectSceneObjects(*FRoot, [&](TGLBaseSceneObject& o) {
    if (auto* light = dynamic_cast<TGLLightSource*>(&o))
      if (light->Shining && static_cast<int>(lights.size()) < kMaxLights) lights.push_back(light);
  });
  return lights;
}

}  // namespace view::scene
