#pragma once

// The scene graph of the model views: a scene with a tree of objects that draw themselves
// through the canvas (immediately, into a display list, or into a recording for picking and
// for tests), cameras, lights, materials and the render context handed down the tree.
//
// Ownership: a parent owns its children. An object's owner (the tool that made it) takes it
// back with Remove when it is done with it. A borrowed child stays its owner's (an element
// owns its 3D object): the tree only holds it, lets go of it when removed or destroyed, and
// the child leaves the tree by itself when its owner frees it.
//
// Change notices: StructureChanged marks what an object draws as stale (its display list is
// built again on the next frame); TransformationChanged marks its placement. Both travel up
// to the scene, which tells its host to repaint. Between BeginUpdate and EndUpdate of the
// scene the host hears of the changes once, at the end.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "view/gl/gl_canvas.h"
#include "view/scene/scene_math.h"

namespace view::scene {

class TGLScene;
class TGLSceneBuffer;
class TGLCamera;
class TGLBaseSceneObject;

enum class TGLObjectSorting { None, RenderBlendedLast };

// Where the model view's scene service files an object it is handed.
enum class TGLPlacementKind {
  Other,       // the end of the scene root (tools' lines, points, polygons)
  Element,     // an element's 3D object: the floor's element container
  AxisGrid,    // an axis grid: its space-partitioned container or the axis cube
  AssistAxis,  // an auxiliary axis: the auxiliary-axis container
  CADPicture,  // a raster picture of a drawing: first of the root, drawn before all else
  CADDrawing,  // a drawing's own object (or the hidden-layer stand-in): kept by a CAD clear
};

// Object styles (bits).
namespace GLObjectStyle {
inline constexpr std::uint32_t kDirectDraw = 1;         // built every frame, no display list
inline constexpr std::uint32_t kIgnoreDepthBuffer = 2;  // drawn with the depth test off
// Never culled by its box: overlays whose extent depends on the view rather than a box.
inline constexpr std::uint32_t kNoVisibilityCulling = 8;
}  // namespace GLObjectStyle

// Options of a frame (bits of TGLRenderContext::Options).
namespace GLRenderOption {
inline constexpr std::uint32_t kVisibilityCulling = 1;  // skip objects whose box is out of view
inline constexpr std::uint32_t kDesignTime = 2;         // the editor's helpers show
}  // namespace GLRenderOption

// What every object sees while it draws.
struct TGLRenderContext {
  view::gl::TGLCanvas* Canvas = nullptr;
  TGLSceneBuffer* Buffer = nullptr;
  TGLCamera* Camera = nullptr;
  bool Picking = false;  // a pick render: objects push their pick names
  TGLObjectSorting Sorting = TGLObjectSorting::RenderBlendedLast;
  TFrustum Frustum;                           // world space
  TVec3 CameraPosition;                       // world space
  TVec3 CameraDirection{0, 0, -1};            // unit
  TVec3 CameraUp{0, 1, 0};                    // unit
  int ViewportWidth = 0, ViewportHeight = 0;  // pixels
  double DPI = 96;
  void* CustomData = nullptr;  // one pointer the host places for its objects
  std::uint32_t Options = 0;
  bool ForceDirectDraw = false;        // build every object directly (no display lists)
  view::gl::TGLMatrix BaseViewMatrix;  // the camera's view matrix of this frame
  unsigned ListGeneration = 0;         // display lists of an older generation are gone
  // Pick name n stands for PickObjects[n].
  std::vector<TGLBaseSceneObject*> PickObjects;

  bool HasOption(std::uint32_t option) const { return (Options & option) != 0; }
};

enum class TGLBlendingMode { Opaque, Transparency, Additive };

// A decoded picture: Width x Height pixels of four bytes (red, green, blue, alpha), the first
// row at the bottom as OpenGL takes it.
struct TGLTextureImage {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Rgba;
  bool IsEmpty() const { return Width <= 0 || Height <= 0; }
};

// Turns the bytes of a picture file into pixels; false when they are no picture it reads. The
// core cannot read picture files itself: the program installs a decoder at start-up.
using TGLImageDecoder =
    std::function<bool(const std::vector<std::uint8_t>& bytes, TGLTextureImage& image)>;
void SetImageDecoder(TGLImageDecoder decoder);
const TGLImageDecoder& ImageDecoder();

enum class TGLTextureFilter { Nearest, Linear };
enum class TGLTextureMode { Modulate, Replace };
enum class TGLTextureMapping { User, ObjectLinear };
enum class TGLTextureCompression { None, HighSpeed };
enum class TGLTextureFilteringQuality { Default, Isotropic };

// How a library material's picture is laid on a surface.
struct TGLTextureSettings {
  bool Enabled = false;
  TGLTextureCompression Compression = TGLTextureCompression::None;
  TGLTextureFilteringQuality FilteringQuality = TGLTextureFilteringQuality::Default;
  TGLTextureFilter MinFilter = TGLTextureFilter::Linear;
  TGLTextureFilter MagFilter = TGLTextureFilter::Linear;
  TGLTextureMapping Mapping = TGLTextureMapping::User;
  TGLTextureMode Mode = TGLTextureMode::Modulate;
};

// A named material of a library with its own picture. The picture is kept as its file bytes
// until a decoder reads it, and as pixels until a frame with a context makes the texture.
class TGLLibMaterial {
 public:
  explicit TGLLibMaterial(std::string name) : FName(std::move(name)) {}
  const std::string& Name() const { return FName; }
  TGLTextureSettings Texture;

  // Takes the bytes of a picture file; they are decoded now when a decoder is installed,
  // else on first need. A texture made from an earlier picture is dropped.
  void LoadImage(std::vector<std::uint8_t> bytes);
  // Decodes pending bytes; false when there is no usable picture (none given, no decoder, or
  // bytes that are no picture), which draws untextured.
  bool Decode();
  const TGLTextureImage& Image() const { return FImage; }
  bool IsBad() const { return FBad; }

  // The texture of this frame's context, made on first need; 0 when there is none to draw.
  unsigned TextureFor(view::gl::TGLCanvas& canvas, unsigned generation);

 private:
  std::string FName;
  std::vector<std::uint8_t> FPending;
  TGLTextureImage FImage;
  bool FBad = false;
  unsigned FTextureId = 0;
  unsigned FGeneration = 0;
};

// Textures by name: those the host has made, and the library's own materials whose pictures
// become textures when drawn. Materials refer to them by name.
class TGLMaterialLibrary {
 public:
  void AddTexture(const std::string& name, unsigned textureId) { FTextures[name] = textureId; }
  // 0 when the library has no texture of that name.
  unsigned TextureOf(const std::string& name) const;

  // Nil when the library has no material of that name.
  TGLLibMaterial* FindMaterial(const std::string& name);
  // The material of that name, added when there is none.
  TGLLibMaterial& AddMaterial(const std::string& name);
  int MaterialCount() const { return static_cast<int>(FMaterials.size()); }

  // What a material of that name binds in this frame: the host's texture, else the library
  // material's (made now). Texture 0 with nil settings: draw untextured.
  unsigned BindableTexture(const std::string& name, view::gl::TGLCanvas& canvas,
                           unsigned generation, const TGLTextureSettings** settings);

 private:
  std::map<std::string, unsigned> FTextures;
  std::map<std::string, std::unique_ptr<TGLLibMaterial>> FMaterials;
};

struct TGLMaterial {
  std::array<float, 4> FrontColor{1, 1, 1, 1};
  TGLBlendingMode Blending = TGLBlendingMode::Opaque;
  std::string LibTextureName;  // a texture of the material library; empty for none
  // The library the texture name refers to; nil for the scene's own.
  std::shared_ptr<TGLMaterialLibrary> Library;

  // Sets colour, blending and texture on the canvas (PushAttrib first) and takes them back.
  void Apply(TGLRenderContext& ctx, TGLMaterialLibrary* library) const;
  void UnApply(TGLRenderContext& ctx) const;

 private:
  mutable bool FReplacing = false;  // Apply set the replace mode that UnApply takes back
};

class TGLBaseSceneObject {
 public:
  TGLBaseSceneObject();
  virtual ~TGLBaseSceneObject();
  TGLBaseSceneObject(const TGLBaseSceneObject&) = delete;
  TGLBaseSceneObject& operator=(const TGLBaseSceneObject&) = delete;

  // ---- tree ----
  TGLBaseSceneObject* Parent() const { return FParent; }
  TGLScene* Scene() const;
  int Count() const { return static_cast<int>(FChildren.size()); }
  TGLBaseSceneObject* Child(int i) const { return FChildren.at(i).get(); }
  int IndexOfChild(const TGLBaseSceneObject* child) const;
  // Appends (or inserts before index; an index beyond the count appends) and returns it.
  template <class T>
  T* AddChild(std::unique_ptr<T> child) {
    T* raw = child.get();
    InsertChild(Count(), std::move(child));
    return raw;
  }
  TGLBaseSceneObject* InsertChild(int index, std::unique_ptr<TGLBaseSceneObject> child);
  // Holds an object its owner keeps (see Ownership above); it leaves a former parent first.
  TGLBaseSceneObject* InsertBorrowedChild(int index, TGLBaseSceneObject& child);
  TGLBaseSceneObject* AddBorrowedChild(TGLBaseSceneObject& child) {
    return InsertBorrowedChild(Count(), child);
  }
  bool IsBorrowed() const { return FBorrowed; }
  // Hands an owned child back to the caller; nil when it is not a child of this object, and
  // nil for a borrowed child, which is only let go of (its owner keeps it).
  std::unique_ptr<TGLBaseSceneObject> Remove(TGLBaseSceneObject* child);
  // Leaves the parent; an owned object is freed by it, so only borrowed objects may ask.
  void DetachBorrowed();
  // Where a scene service files this object.
  virtual TGLPlacementKind PlacementKind() const { return TGLPlacementKind::Other; }
  void DeleteChildren();
  // The first object of this name in the subtree (this one included); nil when none.
  TGLBaseSceneObject* FindChild(const std::string& name);

  // ---- fields ----
  std::string Name;
  std::int32_t Tag = 0;
  bool Pickable = true;
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool value);
  std::uint32_t ObjectStyle() const { return FStyle; }
  void SetObjectStyle(std::uint32_t style) { FStyle = style; }

  // ---- placement (in the parent's frame): translate, then roll about z, then scale ----
  const TVec3& Position() const { return FPosition; }
  void SetPosition(const TVec3& p);
  double RollAngle() const { return FRoll; }  // degrees, counter-clockwise about z
  void SetRollAngle(double degrees);
  const TVec3& Scale() const { return FScale; }
  void SetScale(const TVec3& s);
  view::gl::TGLMatrix LocalMatrix() const;
  view::gl::TGLMatrix AbsoluteMatrix() const;
  TVec3 AbsolutePosition() const;

  // ---- notices ----
  void StructureChanged();
  void TransformationChanged();
  // A change in the subtree; the parent hears of it and passes it up to the scene.
  virtual void NotifyChange(TGLBaseSceneObject* sender);
  bool ListValid() const { return FListValid; }
  // Hands the display lists of the subtree to the scene for freeing (the objects leave it).
  virtual void ReleaseLists(TGLScene& scene);

  // ---- drawing ----
  // Drawn only when visible: placement applied, pick name pushed, then DoRender.
  virtual void Render(TGLRenderContext& ctx);
  // Draws itself (its display list, or directly) and its children as asked.
  virtual void DoRender(TGLRenderContext& ctx, bool renderSelf, bool renderChildren);
  void RenderChildren(TGLRenderContext& ctx);
  // What the object draws, in its own frame.
  virtual void BuildList(TGLRenderContext& /*ctx*/) {}
  // Drawn after the opaque objects when the context sorts blended last.
  virtual bool Blended() const { return false; }
  // The box the object draws in its own frame, for culling; empty when unknown.
  virtual TAABB LocalCullBox() const { return {}; }

 protected:
  // Builds the object's display list when stale (or draws directly when asked).
  void BuildOrCallList(TGLRenderContext& ctx);
  virtual void ChildRemoved(TGLBaseSceneObject* /*child*/) {}
  virtual void ChildAdded(TGLBaseSceneObject* /*child*/) {}

 private:
  friend class TGLScene;
  TGLBaseSceneObject* FParent = nullptr;
  TGLScene* FScene = nullptr;  // set on the root only
  std::vector<std::unique_ptr<TGLBaseSceneObject>> FChildren;
  bool FVisible = true;
  std::uint32_t FStyle = 0;
  TVec3 FPosition{0, 0, 0};
  double FRoll = 0;
  TVec3 FScale{1, 1, 1};
  unsigned FListId = 0;
  unsigned FListGeneration = 0;
  bool FListValid = false;
  bool FBorrowed = false;
};

// An object with a material.
class TGLCustomSceneObject : public TGLBaseSceneObject {
 public:
  TGLMaterial Material;
  bool Blended() const override { return Material.Blending != TGLBlendingMode::Opaque; }
  void DoRender(TGLRenderContext& ctx, bool renderSelf, bool renderChildren) override;
};

// An object without a material (helpers, overlays).
class TGLImmaterialSceneObject : public TGLBaseSceneObject {};

// A grouping object; draws a wire cube of CubeSize only when VisibleAtRunTime (or design
// time). Its box for culling comes from the OwnBox hook when one is set.
class TGLDummyCube : public TGLBaseSceneObject {
 public:
  double CubeSize = 1;
  bool VisibleAtRunTime = false;
  std::array<float, 4> EdgeColor{1, 1, 1, 1};
  std::function<TAABB()> OwnBox;
  void BuildList(TGLRenderContext& ctx) override;
  TAABB LocalCullBox() const override { return OwnBox ? OwnBox() : TAABB{}; }
};

// Draws through a callback every frame.
class TGLDirectOpenGL : public TGLBaseSceneObject {
 public:
  TGLDirectOpenGL();
  std::function<void(TGLRenderContext&)> OnRender;
  void BuildList(TGLRenderContext& ctx) override {
    if (OnRender) OnRender(ctx);
  }
};

// A light of the scene: omni or spot, placed by its position in the tree.
class TGLLightSource : public TGLBaseSceneObject {
 public:
  enum class TKind { Omni, Spot };
  TKind Kind = TKind::Omni;
  bool Shining = true;
  std::array<float, 4> Diffuse{1, 1, 1, 1};
  std::array<float, 4> Ambient{0, 0, 0, 1};
  TVec3 SpotDirection{0, 0, -1};
  double SpotCutOff = 180;  // degrees; 180 for an omni light
};

// Line colour, width and pattern set up before an object draws and restored after.
class TGLLineBase : public TGLBaseSceneObject {
 public:
  std::array<float, 4> LineColor{1, 1, 1, 1};
  double LineWidth = 1;
  std::uint16_t LinePattern = 0xFFFF;  // a stipple of 16 bits; all set draws solid

  // PushAttrib, then colour, width and (when not solid) the stipple.
  void SetupLineStyle(TGLRenderContext& ctx) const;
  void RestoreLineStyle(TGLRenderContext& ctx) const;
};

class TGLSceneRootObject : public TGLBaseSceneObject {
 public:
  void NotifyChange(TGLBaseSceneObject* sender) override;
};

class TGLScene {
 public:
  TGLScene();
  ~TGLScene();
  TGLScene(const TGLScene&) = delete;
  TGLScene& operator=(const TGLScene&) = delete;

  TGLBaseSceneObject& Objects() { return *FRoot; }
  TGLObjectSorting ObjectsSorting = TGLObjectSorting::RenderBlendedLast;
  TGLMaterialLibrary Materials;

  // Called once per change outside an update bracket, once at its end inside one.
  std::function<void()> OnChange;
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  bool IsUpdating() const { return FUpdateCount > 0; }
  void NotifyChange();

  // The camera of that name in the scene; nil when none.
  TGLCamera* FindCamera(const std::string& name);
  // The shining lights, in tree order (at most kMaxLights are used).
  static constexpr int kMaxLights = 8;
  std::vector<TGLLightSource*> Lights();

  // Display lists of objects that left the scene, freed by the next frame of the context
  // that made them (an older context took its lists with it).
  void ReleaseList(unsigned id, unsigned generation) { FDeadLists.push_back({id, generation}); }
  void FreeDeadLists(view::gl::TGLCanvas& canvas, unsigned generation);

 private:
  std::vector<std::pair<unsigned, unsigned>> FDeadLists;
  std::unique_ptr<TGLSceneRootObject> FRoot;
  int FUpdateCount = 0;
  bool FPending = false;
};

}  // namespace view::scene
