/*
 * Turns the state of a model element into what the scene draws for it: colour, transparency,
 * texture, box and label. SetEDO comes first, since it fixes the element type and the flags that
 * later decisions test. Changes of selection, frame mode or paint colour store their value, let
 * RefreshFromEDO rebuild the material through GetDrawColour, and mark the object for regrouping. A
 * label is worked out by PrepareLabel in model coordinates and placed in the window by DrawLabel
 * from the current camera. The free functions at the end rank element types for drawing, pick out
 * unit sub-elements and register the makers of scene objects.
 */
#include "view/element/element_draw_obj_3d.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/plane_common.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "model/core/edo_container.h"
#include "model/core/edo_materials.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/model_options.h"
#include "model/core/project_model_state.h"
#include "model/core/scene_object_factory.h"
#include "model/core/shape_kinds.h"
#include "model/elements/lintel_elements.h"
#include "model/elements/opening_elements.h"
#include "model/elements/plan_mark_elements.h"
#include "model/elements/post_cast_strip.h"
#include "view/element/axis_grid_objects.h"
#include "view/gl/element_draw_info.h"
#include "view/gl/shx_font_engine.h"
#include "view/scene/scene_buffer.h"
#include "view/scene/space_partition.h"

namespace view {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr std::int32_t kPostCastStripType = 63;
constexpr std::int32_t kParamStairType = 29;
constexpr std::int32_t kIsolatedFDType = 52;
constexpr std::int32_t kBackfillUnitType = 87;
// LabelPoint divides this by the scene scale, so the gap in the model shrinks as the scale grows:
// at scale 100 it is 167.
constexpr double kLabelOffsetScreen = 16700;
constexpr double kTopViewLabelLift = 10000;
constexpr double kUnitLabelShift = 150;

bool OneOf(std::int32_t type, std::initializer_list<std::int32_t> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// Red sits in the low byte and blue in the third: 0xFF8000 gives {0, 128, 255}.
TRGB ColourOf(std::int32_t windowsColour) {
  return {static_cast<std::uint8_t>(windowsColour & 0xFF),
          static_cast<std::uint8_t>((windowsColour >> 8) & 0xFF),
          static_cast<std::uint8_t>((windowsColour >> 16) & 0xFF)};
}

// Null when there is no element, its owner is no container, or the container holds no state;
// callers test for it.
const mxt::IMXTProjectModelState* ModelStateOf(const mxt::TMXTElementDrawObj* edo) {
  auto* container = edo ? dynamic_cast<mxt::TMXTEDOContainer*>(edo->GetOwner()) : nullptr;
  return container ? container->GetModelState().get() : nullptr;
}

bool IsCompositeEDO(const mxt::TMXTElementDrawObj& edo) {
  auto* members = dynamic_cast<const mxt::IMXTCompositeMembers*>(&edo);
  return members && members->IsComposite();
}

// Into [0, 2pi), with values within the tolerance of 2pi taken as 0.
double NormalizeAngle(double angle) {
  // fmod keeps the sign of its input, so a negative angle needs one turn added: -90 degrees
  // becomes 270.
  angle = std::fmod(angle, 2 * kPi);
  if (angle < 0) angle += 2 * kPi;
  // A tiny negative angle has just become almost a full turn; without this step it would count as
  // the far end of the range instead of 0.
  if (std::fabs(angle - 2 * kPi) <= geom::kTolerance) angle = 0;
  return angle;
}

// The direction of a curve at its reference point; an arc that is no valid arc by its chord.
double CurveAngle(const geom::THVNCustomLine2d& line) {
  if (line.IsArc()) {
    const auto& arc = static_cast<const geom::THVNArc2d&>(line);
    if (arc.IsValidateArc()) return line.DirectionAt(line.RefPoint()).Angle();
  }
  return (line.EndPt() - line.StartPt()).Angle();
}

// The line shape an opening sits in, taken from its parent. Null for elements that are no opening,
// and for openings whose parent is absent or has no line shape.
const mxt::IMXTLineShape* HostLineOf(const mxt::TMXTElementDrawObj& edo) {
  if (!dynamic_cast<const mxt::TMXTCustomOpeningEDO*>(&edo)) return nullptr;
  mxt::TMXTElementDrawObj* host = edo.GetParentEDO();
  return host ? mxt::MXTShapeKinds::AsLineShape(host->GetShape()) : nullptr;
}

double MiddleZ(const mxt::TMXTBox3d& box) {
  return box.IsUnset() ? 0 : (box.MinZ + box.MaxZ) / 2;
}

}  // namespace

TMXTElementDrawObj3D::TMXTElementDrawObj3D() {
  FCapturedInTopView = true;
}

TMXTElementDrawObj3D::~TMXTElementDrawObj3D() {
  // Out of the scene before the element object is gone, so its container forgets it whole.
  DetachBorrowed();
}

// Binds the element once; null or a second element is ignored, so the type and flags derived below
// stay true to the first.
void TMXTElementDrawObj3D::SetEDO(mxt::TMXTElementDrawObj* edo) {
  if (FEDO || !edo) return;
  FEDO = edo;
  EDOLink = edo;
  mxt::TMXTElementDrawObj* parent = edo->GetParentEDO();
  // A unit takes its parent's type, so the type tests in this class treat it as the complex
  // element it belongs to. Code that needs the unit's own type must ask FEDO.
  FElementType = edo->GetRefKind() == mxt::erk::Unit && parent ? parent->GetElementTypeID()
                                                               : edo->GetElementTypeID();
  if (IsVoidElement()) FFrameMode = true;
  mxt::IMXTSceneObject* own = edo->GetSceneObjectIfAny();
  // Another scene object already stands for this element, or the element is new: this object is
  // then transient, and GetLocalBox gives it no extent.
  FSecondary = edo->IsNewEDO() || (own && own != this);
  FParamStair = edo->GetElementTypeID() == kParamStairType && edo->IsParamElement();
  FNoParamParent = !edo->ParentIsParamElement();
}

bool TMXTElementDrawObj3D::IsVoidElement() const {
  return OneOf(FElementType, {7, 9, 13, 24});
}

const mxt::IMXTProjectModelState* TMXTElementDrawObj3D::ModelState() const {
  // A state set on the object itself wins over the one its owner's container holds.
  return FModelState ? FModelState.get() : ModelStateOf(FEDO);
}

std::int32_t TMXTElementDrawObj3D::CurrentElementType() const {
  const auto* state = ModelState();
  // -1 stands for no state; it matches no type test and makes IsLabelAllowed fail.
  return state ? state->GetCurElementTypeID() : -1;
}

void TMXTElementDrawObj3D::SetFrameMode(bool value) {
  if (value == FFrameMode) return;
  // A post-cast strip is always drawn solid: it is seen through the slab it cuts.
  if (value && FElementType == kPostCastStripType) return;
  // Void elements stay in frame mode even when solid is asked for.
  FFrameMode = value || IsVoidElement();
  RefreshFromEDO();
  PlacementChanged();
}

void TMXTElementDrawObj3D::SetSelected(bool value) {
  if (value != FSelected) {
    MarkChanged();
    FSelected = value;
    RefreshFromEDO();
    if (FEDO && !mxt::MXTShapeKinds::AsFaceShape(FEDO->GetShape()) && FFrameMode)
      PlacementChanged();
  }
  // Runs even if this object's own selection did not change, so parts whose state differs are
  // brought into line too.
  if (!FEDO || !FEDO->IsParamElement()) return;
  // The parts of a parametric element light up with it.
  std::vector<mxt::TMXTElementDrawObj*> pending{FEDO};
  // Walks the whole tree below the element with a stack of its own. It relies on that tree having
  // no cycles, since visited elements are not remembered.
  while (!pending.empty()) {
    mxt::TMXTElementDrawObj* at = pending.back();
    pending.pop_back();
    for (int i = 0; i < at->SubEDOCount(); ++i) {
      mxt::TMXTElementDrawObj* sub = at->GetSubEDO(i);
      if (!sub) continue;
      // Pushed before the parent test, so a part that names this element as its parent is found
      // even when it hangs deeper in the tree.
      pending.push_back(sub);
      // Other descendants are left alone here; a selected part that is itself parametric passes
      // the state on to its own parts.
      if (sub->GetParentEDO() != FEDO) continue;
      if (auto* object = dynamic_cast<TMXTElementDrawObj3D*>(sub->GetSceneObjectIfAny()))
        object->SetSelected(value);
    }
  }
}

void TMXTElementDrawObj3D::SetShowDirection(bool value) {
  if (value == FShowDirection) return;
  FShowDirection = value;
  // The arrows belong to the captured vertices, so a new colour or regrouping alone would not show
  // or hide them.
  StructureChanged();
}

void TMXTElementDrawObj3D::MarkChanged() {
  // Colour, mode and texture are part of the group key, so after such a change the object may
  // belong to another group. This only raises the flag.
  FRegroup = true;
}

void TMXTElementDrawObj3D::PlacementChanged() {
  TransformationChanged();
  MarkChanged();
  if (Leaf && FEDO) {
    // An object without extent hands over a box whose low corner lies above its high one.
    std::array<double, 3> low{}, high{};
    GetLocalBox(low, high);
    Leaf->UpdateBoundsFrom(low, high);
  }
}

// The result is a percentage of opacity: 100 is opaque and smaller values let more through.
int TMXTElementDrawObj3D::GetTransparency() const {
  int value = 100;
  if (FEDO && FEDO->GetDisplayStyle()) {
    const std::uint8_t mode = FEDO->GetDrawMode();
    // Draw mode 101 defers to the display style; other modes are themselves the percentage, so
    // mode 30 gives 30.
    value = mode == 101 ? FEDO->GetDisplayStyle()->GetTransparent() : mode;
  }
  if (OneOf(FElementType, {10, 11, 29, 66}) && FEDO && IsCompositeEDO(*FEDO)) {
    // A cap, not a fixed value: 80 becomes 50 but 30 stays 30. The slab case below replaces the
    // value outright.
    value = std::min(value, 50);
  } else if (CurrentElementType() == 34 && OneOf(FElementType, {19, 20})) {
    // Slabs are seen through while ceilings are drawn under them.
    value = 70;
  }
  return value;
}

bool TMXTElementDrawObj3D::SlopeDisplayApplies() const {
  const auto* state = ModelState();
  if (!state) return false;
  // The family is the index of the slope switch in the model state; -1 means the type has none.
  // Type 55 gets one only when its shape is a face.
  int family = -1;
  if (OneOf(FElementType, {19, 20, 21, 30, 31, 33, 67})) {
    family = 0;
  } else if (FElementType == 48) {
    family = 1;
  } else if (FElementType == 55) {
    if (FEDO && mxt::MXTShapeKinds::AsFaceShape(FEDO->GetShape())) family = 2;
  } else if (FElementType == 40) {
    family = 3;
  } else if (OneOf(FElementType, {43, 87})) {
    family = 4;
  }
  return family >= 0 && state->GetSlopeDisplay(family);
}

bool TMXTElementDrawObj3D::HasSlopedTop(bool useParent) const {
  if (!FEDO) return false;
  const mxt::TMXTElementDrawObj* from = FEDO;
  // Asks the element for its own type, because FElementType already holds the parent's type for a
  // unit. The slope is then read from the parent's shape.
  if (FEDO->GetElementTypeID() == kBackfillUnitType) {
    from = FEDO->GetParentEDO();
    if (!from) return false;
    // With useParent only the parent's first sub-element answers yes, so a slope shared by several
    // units is reported once.
    if (useParent && from->GetSubEDO(0) != FEDO) return false;
  }
  const mxt::IMXTFaceShape* face = mxt::MXTShapeKinds::AsFaceShape(from->GetShape());
  if (!face || face->GetElevKind() == 0) return false;
  return !face->IsFlatTop();
}

void TMXTElementDrawObj3D::GetDrawColour(int& transparency, TRGB& colour) const {
  transparency = GetTransparency();
  const auto& style = FEDO ? FEDO->GetDisplayStyle() : nullptr;
  const bool sloped = SlopeDisplayApplies() && OneOf(FElementType, {19, 20, 40, 43, 48, 55, 87}) &&
                      HasSlopedTop(false);
  // Later assignments win in frame mode: border colour, then slope, then paint, with selection
  // above them all. The return also skips the invalid and parametric stair colours, which apply to
  // solid drawing only.
  if (FFrameMode) {
    if (FSelected) {
      colour = kSelectedColour;
    } else {
      colour = style ? ColourOf(style->GetBorderColor()) : kWhiteColour;
      if (sloped) colour = kSlopedColour;
      if (FPaintColour) colour = *FPaintColour;
    }
    return;
  }
  colour = style ? ColourOf(style->GetSolidColor()) : kWhiteColour;
  // The element's own mark (the high state bit validation sets) shows unless highlighted.
  if (FEDO && FEDO->IsInvalid()) colour = kInvalidColour;
  // In solid drawing selection beats paint, paint beats slope, and each of them hides the invalid
  // colour.
  if (FSelected) {
    const std::int32_t current = CurrentElementType();
    colour = (current == 0 || current == 1) && OneOf(FElementType, {36, 68}) ? kSelectedFinishColour
                                                                             : kSelectedColour;
  } else if (FPaintColour) {
    colour = *FPaintColour;
  } else if (sloped && FNoParamParent) {
    colour = kSlopedColour;
  }
  // Comes last so that a parametric stair keeps its one opaque colour even when selected or
  // painted.
  if (FParamStair) {
    transparency = 100;
    colour = kParamStairColour;
  }
}

void TMXTElementDrawObj3D::SetPaintColour(std::optional<TRGB> colour) {
  // An empty value removes the paint. Equal values stop here, which spares a material rebuild and
  // a regrouping.
  if (FPaintColour == colour) return;
  FPaintColour = colour;
  RefreshFromEDO();
  MarkChanged();
}

void TMXTElementDrawObj3D::RefreshFromEDO() {
  int transparency = 100;
  TRGB colour{};
  GetDrawColour(transparency, colour);
  const auto& style = FEDO ? FEDO->GetDisplayStyle() : nullptr;
  // In frame mode the lines take the border colour, so the ambient colour keeps the style's solid
  // colour; a selected object uses its highlight for both.
  FAmbient = FFrameMode && !FSelected && style ? ColourOf(style->GetSolidColor()) : colour;
  // A transparency of 70 becomes alpha 0.7.
  const float alpha = transparency == 100 ? 1.0F : static_cast<float>(transparency) / 100.0F;
  Material.FrontColor = {colour[0] / 255.0F, colour[1] / 255.0F, colour[2] / 255.0F, alpha};
  Material.Blending =
      transparency == 100 ? scene::TGLBlendingMode::Opaque : scene::TGLBlendingMode::Transparency;
  if (FElementType == mxt::MXTEDOCommon::kWallFinishType) ApplyTexture();
  // Last, so that listeners find colour, blending and texture already updated.
  NotifyChange(this);
}

namespace {
// The blob of the texture row a wall finish's ElementMaterialTexture row refers to: through
// the foreign key when MaterialTextureID is one, else the row itself carries the picture.
std::vector<std::uint8_t> ElementObjTextureBytes(const zeb::IZEBRecord& row) {
  // Declared outside the branch because holder may point into it until the bytes are copied out.
  std::shared_ptr<zeb::IZEBRecord> texture;
  const zeb::IZEBRecord* holder = &row;
  if (auto field = row.Field("MaterialTextureID");
      field && field->Kind() == zeb::TZEBFieldKind::fkForeignKey) {
    texture = row.Ref("~MaterialTextureID");
    if (!texture) return {};  // a texture row that is not there: no picture
    holder = texture.get();
  }
  // A missing field, a null or a value that is not bytes yields an empty result, which the caller
  // loads as no picture.
  if (!holder->HasField("MaterialTexture") || holder->IsNull("MaterialTexture")) return {};
  const base::Variant value = holder->GetValue("MaterialTexture");
  if (value.Type() != base::VarType::Bytes) return {};
  const std::string& bytes = value.AsBytes();
  return {bytes.begin(), bytes.end()};
}
}  // namespace

// Hands out the library shared by the objects of one model. The map holds only weak references, so
// the caller must keep the returned pointer or a new library is gone at once.
std::shared_ptr<scene::TGLMaterialLibrary> ModelMaterialLibrary(const zeb::IZEBModel* model) {
  // One library per model, kept alive by the objects that draw with it.
  static std::map<const zeb::IZEBModel*, std::weak_ptr<scene::TGLMaterialLibrary>> libraries;
  if (!model) return nullptr;
  // Removes the entries of libraries no object uses any more, so the map does not grow with each
  // model opened.
  std::erase_if(libraries, [](const auto& entry) { return entry.second.expired(); });
  if (auto library = libraries[model].lock()) return library;
  auto library = std::make_shared<scene::TGLMaterialLibrary>();
  libraries[model] = library;
  return library;
}

// Name and library start empty and are filled only when a texture row is found, so a failed lookup
// also clears a texture set earlier.
void TMXTElementDrawObj3D::ApplyTexture() {
  std::string name;
  std::shared_ptr<scene::TGLMaterialLibrary> library;
  zeb::IZEBRecord* row = FEDO ? FEDO->EDORow() : nullptr;
  auto table = row ? row->Table() : nullptr;
  auto model = table ? table->Model() : nullptr;
  auto textures = model ? model->FindTable("Business", "ElementMaterialTexture") : nullptr;
  // A selected finish goes without its texture: the texture is applied in Replace mode, which
  // would cover the highlight colour.
  if (textures && !FSelected && textures->HasField("ElementID") &&
      textures->HasField("MaterialTextureID")) {
    auto found =
        textures->Locate("ElementID", base::Variant(mxt::MXTElementDrawObj::GetElementID(*FEDO)));
    if (found && !found->IsNull("MaterialTextureID")) {
      // The texture row's id names the library material that every finish of it shares.
      name = std::to_string(found->GetAsInteger("MaterialTextureID"));
      library = ModelMaterialLibrary(model.get());
      // The picture is loaded by the first finish that needs it. Later ones find the material by
      // name, so a changed picture is not read again while the library lives.
      if (!library->FindMaterial(name)) {
        scene::TGLLibMaterial& material = library->AddMaterial(name);
        scene::TGLTextureSettings& texture = material.Texture;
        texture.Enabled = true;
        texture.Compression = scene::TGLTextureCompression::HighSpeed;
        texture.FilteringQuality = scene::TGLTextureFilteringQuality::Isotropic;
        texture.MinFilter = scene::TGLTextureFilter::Nearest;
        texture.MagFilter = scene::TGLTextureFilter::Nearest;
        texture.Mapping = scene::TGLTextureMapping::User;
        texture.Mode = scene::TGLTextureMode::Replace;
        // A blob that is no picture leaves the material without one: drawn untextured.
        material.LoadImage(ElementObjTextureBytes(*found));
      }
    }
  }
  if (Material.Library != library) Material.Library = library;
  if (Material.LibTextureName != name) Material.LibTextureName = name;
}

bool TMXTElementDrawObj3D::GetBox3D(geom::THVNPoint3d& low, geom::THVNPoint3d& high) const {
  // Low above high, together with false, says that there is no box.
  low = {1, 1, 1};
  high = {-1, -1, -1};
  return false;
}

void TMXTElementDrawObj3D::GetLocalBox(std::array<double, 3>& low,
                                       std::array<double, 3>& high) const {
  geom::THVNPoint3d lo, hi;
  // A transient element has no place in the partition; the leaf raises standard floors.
  if (FSecondary || !GetBox3D(lo, hi)) {
    low = {1, 1, 1};
    high = {-1, -1, -1};
    return;
  }
  // Rounded to single precision: beyond 16,777,216 whole numbers are no longer all exact, so
  // 16,777,217 becomes 16,777,216.
  low = {static_cast<float>(lo.X), static_cast<float>(lo.Y), static_cast<float>(lo.Z)};
  high = {static_cast<float>(hi.X), static_cast<float>(hi.Y), static_cast<float>(hi.Z)};
}

bool TMXTElementDrawObj3D::IsLabelAllowed() const {
  const std::int32_t current = CurrentElementType();
  // Without a model state the current type is -1, so no label is prepared.
  return current >= 0 && current <= 124 && FEDO && !FEDO->IsNewEDO();
}

bool TMXTElementDrawObj3D::IsLabelShown() const {
  if (!FEDO) return false;
  return ElementDrawInfo().GetShow(FEDO->GetElementTypeID()) == 1 &&
         FEDO->GetRefKind() != mxt::erk::CompositeMember && !FEDO->ParentIsParamElement();
}

// ---- label ----

void TMXTElementDrawObj3D::PrepareLabel() {
  // Leaves before touching FLabel, so what was prepared earlier stays as it was.
  if (!IsLabelAllowed()) return;
  FLabel.Valid = false;
  FLabel.Centered = true;
  FLabel.Offset = false;
  const bool unit = FEDO->GetRefKind() == mxt::erk::Unit && FEDO->GetParentEDO();
  // A unit speaks for its parent: name, shape and box below are the parent's.
  mxt::TMXTElementDrawObj* labelled = unit ? FEDO->GetParentEDO() : FEDO;
  FLabel.Text = labelled->GetName();

  const mxt::TMXTShape* shape = labelled->GetShape();
  const mxt::IMXTLineShape* line = mxt::MXTShapeKinds::AsLineShape(shape);
  const mxt::IMXTLineShape* hostLine = HostLineOf(*labelled);
  double angle = 0;
  // An opening without a line of its own takes its direction from the line of its host.
  if (auto centre = line ? line->GetCenterLine() : nullptr) {
    angle = CurveAngle(*centre);
  } else if (auto hostCentre = hostLine ? hostLine->GetCenterLine() : nullptr) {
    angle = CurveAngle(*hostCentre);
  }
  angle = NormalizeAngle(angle);
  // Turns text that would read upside down by half a turn: 120 degrees becomes -60, while exactly
  // 90 and 270 stay. DrawLabel normalises the angle again, so a negative result is fine.
  if (angle > kPi / 2 && angle < 3 * kPi / 2) angle -= kPi;
  FLabel.Angle = angle;

  const mxt::TMXTBox3d box = labelled->GetBox();
  // The upper corner of the box is the fallback; the shape cases below replace it when they find
  // something better.
  geom::THVNVector2d at(box.IsUnset() ? 0 : box.MaxX, box.IsUnset() ? 0 : box.MaxY);
  // On an edge line, off the axis; the offset leads away from the axis.
  auto onEdge = [this, &at](const geom::THVNVector2d& onEdgePt, const geom::THVNVector2d& axisPt) {
    at = onEdgePt;
    FLabel.Offset = true;
    FLabel.OffsetDirection = (onEdgePt - axisPt).Normal();
  };
  if (const mxt::IMXTPointShape* point = mxt::MXTShapeKinds::AsPointShape(shape)) {
    const geom::THVNVector2d insert = point->GetInsertPoint2d();
    if (dynamic_cast<const mxt::TMXTCustomOpeningEDO*>(labelled)) {
      auto edge = hostLine ? hostLine->GetLeftEdgeLine() : nullptr;
      auto centre = hostLine ? hostLine->GetCenterLine() : nullptr;
      if (edge && centre) {
        // Both points are the nearest to the insert point, so the label sits beside the opening
        // and is pushed straight away from the host's axis.
        onEdge(geom::THVNPositionFunc2d::ClosestPointTo(insert, *edge),
               geom::THVNPositionFunc2d::ClosestPointTo(insert, *centre));
      } else {
        at = insert;
      }
    } else {
      // Other point elements keep the box corner as anchor, and their text is not centred on it.
      FLabel.Centered = false;
    }
  } else if (line) {
    const bool lintel = dynamic_cast<const mxt::TMXTLintelEDO*>(labelled) != nullptr;
    // A lintel is labelled on the right edge, whereas other line elements and openings use the
    // left one, which keeps the two labels apart.
    auto edge = lintel ? line->GetRightEdgeLine() : line->GetLeftEdgeLine();
    auto centre = line->GetCenterLine();
    if (edge && centre) onEdge(edge->RefPoint(), centre->RefPoint());
  } else if (mxt::MXTShapeKinds::AsFaceShape(shape)) {
    geom::THVNVector2d inside;
    // A point known to lie inside, since the centre of an L-shaped outline can fall outside it. If
    // none is found, the box corner stays.
    if (auto outline = labelled->GetOutline2d(); outline && outline->InteriorPoint(inside))
      at = inside;
  }

  double z = MiddleZ(box);
  if (auto* region = dynamic_cast<const mxt::TMXTRegionEDO*>(labelled)) {
    z = region->GetBottomElev();
  } else if (dynamic_cast<const mxt::TMXTPostCastStripEDO*>(FEDO)) {
    z = MiddleZ(FEDO->GetBox());
  }
  FLabel.Anchor = geom::THVNPoint3d(at, z);

  if (unit) {
    // A complex element is labelled once, by its last unit.
    const int units = UnitSubEDOCount(*labelled);
    // The index counts units only: of three units the one at index 2 gets a valid label, and the
    // other two prepare theirs but do not draw it.
    FLabel.Valid = units > 0 && UnitSubEDO(*labelled, units - 1) == FEDO;
    if (labelled->GetElementTypeID() == kIsolatedFDType) {
      FLabel.Anchor.X -= kUnitLabelShift;
      FLabel.Anchor.Y -= kUnitLabelShift;
    }
  } else {
    FLabel.Valid = true;
  }
}

std::string TMXTElementDrawObj3D::LabelText() const {
  auto options = mxt::MXTOptions::GetOptions().GetOtherOptions();
  // Read at each call, so switching the option takes effect without preparing the label again.
  // With it on, a name B1 and id 42 give B1[42].
  if (!FEDO || !options || !options->GetShowEDONameWithID()) return FLabel.Text;
  const bool unit = FEDO->GetRefKind() == mxt::erk::Unit && FEDO->GetParentEDO();
  const mxt::TMXTElementDrawObj* named = unit ? FEDO->GetParentEDO() : FEDO;
  return FLabel.Text + "[" + std::to_string(named->GetEDOID()) + "]";
}

geom::THVNPoint3d TMXTElementDrawObj3D::LabelPoint(double sceneScale, bool topView) const {
  geom::THVNPoint3d p = FLabel.Anchor;
  // The offset is worked out per call because it depends on the zoom; a scale of 0 or less would
  // spoil the division, so the bare anchor is used.
  if (FLabel.Offset && sceneScale > 0) {
    p.X += FLabel.OffsetDirection.X * kLabelOffsetScreen / sceneScale;
    p.Y += FLabel.OffsetDirection.Y * kLabelOffsetScreen / sceneScale;
  }
  if (topView) p.Z += kTopViewLabelLift;
  return p;
}

void TMXTElementDrawObj3D::DrawLabel(scene::TGLRenderContext& ctx, int zoomScale) {
  // Zoom scales of 3 or less draw no label.
  if (!FLabel.Valid || zoomScale <= 3 || !ctx.Buffer || !ctx.Canvas) return;
  const auto* state = ModelState();
  const double sceneScale = ctx.Camera ? ctx.Camera->SceneScale : 1;
  const auto window =
      ctx.Buffer->WorldToScreen(LabelPoint(sceneScale, state && state->GetIsTopView()));
  gl::SHXFontEngine::Instance().DrawText(*ctx.Canvas, LabelText(), zoomScale, FLabel.Centered,
                                         window[0], window[1], NormalizeTextAngle(FLabel.Angle));
}

double NormalizeTextAngle(double angle) {
  angle = NormalizeAngle(angle);
  if (angle <= kPi / 2) return angle;
  // From just above 90 up to and including 270 degrees the text gains half a turn. The result may
  // pass a full turn: 200 becomes 380, the same direction as 20.
  if (angle < 3 * kPi / 2 || std::fabs(angle - 3 * kPi / 2) <= geom::kTolerance) return angle + kPi;
  return angle;
}

// ---- ranks and units ----

int GetDrawRank(const mxt::TMXTElementDrawObj& edo, const mxt::IMXTProjectModelState* state) {
  const std::int32_t type = edo.GetElementTypeID();
  // While types 36 to 38 are current, type 68 ranks 16, above everything in the table. Otherwise
  // it falls through to the table, which does not list it, and ranks 0.
  if (type == 68) {
    if (!state) state = ModelStateOf(&edo);
    const std::int32_t current = state ? state->GetCurElementTypeID() : -1;
    if (current >= 36 && current <= 38) return 16;
  }
  struct TRank {
    int Rank;
    std::initializer_list<std::int32_t> Types;
  };
  // No type is listed twice, so the order of the rows does not matter. Types not listed rank 0.
  static const TRank kRanks[] = {{7, {0, 1, 86}},
                                 {1, {4, 5, 48}},
                                 {14, {10, 11, 29, 37, 66}},
                                 {8, {12, 18, 36, 67, 70}},
                                 {10, {15, 16, 47}},
                                 {9, {17, 40}},
                                 {5, {19, 20, 21, 59}},
                                 {15, {24, 38, 63, 85}},
                                 {12, {25, 26}},
                                 {6, {33, 34, 35}},
                                 {13, {39}},
                                 {11, {42, 51, 52, 53, 81, 82, 83}},
                                 {2, {56}},
                                 {4, {58, 62}},
                                 {3, {61}}};
  for (const TRank& rank : kRanks)
    if (OneOf(type, rank.Types)) return rank.Rank;
  return 0;
}

int UnitSubEDOCount(const mxt::TMXTElementDrawObj& edo) {
  int count = 0;
  for (int i = 0; i < edo.SubEDOCount(); ++i)
    if (mxt::TMXTElementDrawObj* sub = edo.GetSubEDO(i); sub && sub->GetRefKind() == mxt::erk::Unit)
      ++count;
  return count;
}

mxt::TMXTElementDrawObj* UnitSubEDO(const mxt::TMXTElementDrawObj& edo, int index) {
  // The index falls only on units, so other kinds of sub-element between them do not shift it. An
  // index that is negative or too large gives null.
  for (int i = 0; i < edo.SubEDOCount(); ++i)
    if (mxt::TMXTElementDrawObj* sub = edo.GetSubEDO(i); sub && sub->GetRefKind() == mxt::erk::Unit)
      if (index-- == 0) return sub;
  return nullptr;
}

// ---- making ----

void InstallElementSceneObjects() {
  // Axis grids, auxiliary axes and size marks have objects of their own; they register
  // first, so the default below does not take them.
  InstallAxisSceneObjects();
  mxt::MXTSceneObjects::SetDefaultMaker(
      [](mxt::TMXTElementDrawObj& edo) -> std::unique_ptr<mxt::IMXTSceneObject> {
        return CreatePolyhedronObj3D(edo);
      });
  // A selection shows in the element's own object, where it has one already.
  mxt::MXTSceneObjects::SetSelectMarker([](mxt::TMXTElementDrawObj& edo, bool on) {
    // Axis objects are not of this class, so they get the first chance; the cast below covers
    // element objects, and an element without one is left unmarked.
    if (MarkAxisObjectSelected(edo, on)) return;
    if (auto* object = dynamic_cast<TMXTElementDrawObj3D*>(edo.GetSceneObjectIfAny()))
      object->SetSelected(on);
  });
}

}  // namespace view
