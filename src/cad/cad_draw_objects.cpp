/*
 * Implements the lines, texts and pictures of a CAD drawing: geometry edits, bounding boxes,
 * saving and loading, and the picture list. Lines and texts hold raw pointers to their current and
 * original layer. An edit builds new geometry, puts it into the object's shape, and the base
 * Changed marks the box dirty and re-indexes the object on its layer. Loading runs in a fixed
 * order: the base fields first, then the object's own data, and registration in the layer's
 * drawing last, because registration needs a finished box. Pictures follow a separate path: they
 * have no layer, and find their drawing through the picture list.
 */
#include "cad/cad_draw_objects.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "base/encoding.h"
#include "base/stream.h"
#include "base/xml.h"
#include "cad/cad_container.h"
#include "cad/cad_layers.h"
#include "geom/intersect.h"
#include "geom/plane_common.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "geom/transform2d.h"
#include "model/core/edo_reference_manager.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_functions.h"

// Stream form of a line or text (little-endian; texts as their bytes without terminator,
// GBK for the text of a text object):
//   offset  size  field
//   0       4     EDOType (0 line, 1 text), written by the object, read by its creator
//   4       4     Colour
//   8       4     layer handle
//   12      4     origin-layer handle
// then a line:
//   16      8     LineWidth (f64)
//   24      4     LineStyle
//   28      4     n, then n bytes: the curve text (n = 0: no curve)
// or a text:
//   16      4     n, then n bytes: Text
//   +0      8     Height (f64)
//   +8      8     Angle (f64, radians)
//   +16     4     HorzAlign
//   +20     4     VertAlign
//   +24     4     m, then m bytes: the insertion point "x,y" (m = 0: no placement)
//   +28+m   1     Identified

namespace mxt {

namespace {

// The counter is a function-local static, so it is initialised at its first use, whichever
// constructor asks first. It starts at -1 and counts down.
std::atomic<std::int32_t>& CADEdoIDCounter() {
  static std::atomic<std::int32_t> next{-1};
  return next;
}

// The bytes of a stored text: a length, then that many bytes, which the stream must hold.
std::string ReadCountedBytes(base::TStream& stream, const char* what) {
  // The length is checked against the bytes left after it, before anything is allocated. With 10
  // bytes remaining, a stored count of 12 or of -1 raises, while 10 is accepted and 0 gives an
  // empty string.
  base::TBinaryReader reader(stream);
  const std::int32_t count = reader.ReadInt32();
  if (count < 0 || count > stream.Size() - stream.Position())
    throw EMXTCADObjectError(std::string("CAD object: bad length of ") + what);
  return reader.ReadBytes(static_cast<std::size_t>(count));
}

// Counterpart of ReadCountedBytes. The length counts bytes, not characters, so a text must already
// be in its stored encoding when it is passed in.
void WriteCountedBytes(base::TStream& stream, const std::string& bytes) {
  base::TBinaryWriter writer(stream);
  writer.WriteInt32(static_cast<std::int32_t>(bytes.size()));
  writer.WriteBytes(bytes);
}

// Both stored forms of a text use this "x,y" form for the position, and PointFromText reads it
// back. Changing the separator here means changing it there as well.
std::string PointToText(const geom::THVNVector2d& p) {
  return geom::FloatToText(p.X) + "," + geom::FloatToText(p.Y);
}

geom::THVNVector2d PointFromText(const std::string& text) {
  // The split is at the first comma: "3,4" gives (3, 4). A text without a comma is read as X alone
  // with Y at 0, so "12.5" gives (12.5, 0).
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos)
    return {geom::TextToFloat(text), 0.0};  // raises for a malformed text
  return {geom::TextToFloat(std::string_view(text).substr(0, comma)),
          geom::TextToFloat(std::string_view(text).substr(comma + 1))};
}

double NormalizeAngle(double angle) {
  // fmod keeps the sign of its argument, so a negative angle needs one more turn: -π/2 becomes
  // 3π/2.
  angle = std::fmod(angle, geom::kTwoPi);
  if (angle < 0) angle += geom::kTwoPi;
  // A tiny negative angle plus a full turn can round to exactly 2π. This step folds that case to 0
  // and keeps the result within 0 (included) to 2π (excluded).
  if (angle >= geom::kTwoPi) angle = 0;
  return angle;
}

// Gives a flat plan box a thickness of 2 above z, the same depth that GetIndexBox uses.
TMXTBox3d PlanBoxAt(const geom::THVNBox2d& box, double z) {
  return {box.X1, box.Y1, z, box.X2, box.Y2, z + 2};
}

// The corners are relative to the anchor point: they are turned about (0, 0) first and shifted by
// at afterwards. In the opposite order the rectangle would swing around the drawing's origin
// instead of its own anchor.
std::unique_ptr<geom::THVNMultiPolygon2d> RotatedRectangle(double x1, double y1, double x2,
                                                           double y2, double angle,
                                                           const geom::THVNVector2d& at) {
  geom::THVNVector2d corners[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
  auto polygon = std::make_unique<geom::THVNPolygon2d>();
  const geom::THVNVector2d origin;
  for (geom::THVNVector2d& corner : corners) {
    geom::THVNRotateFunc2d::Rotate(corner, origin, angle);
    polygon->AddLinePoint(corner + at);
  }
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  outline->Add(std::move(polygon));
  return outline;
}

}  // namespace

// ---- ids, handles and the class table ----

namespace MXTCADElementDrawObj {

std::int32_t TakeNextCADEdoID() {
  // fetch_sub returns the value before the subtraction, so the first caller gets -1 and the next
  // -2. Reading and stepping are one atomic operation, so two threads cannot receive the same id.
  return CADEdoIDCounter().fetch_sub(1);
}

std::int32_t PeekNextCADEdoID() {
  // Reads without reserving: another object made in the meantime may take this id first.
  return CADEdoIDCounter().load();
}

std::int32_t LayerHandle(const TMXTCADLayer* layer) {
  return layer ? layer->GetHandle() : 0;
}

// The object returned is empty and detached, but it has already taken an id from the counter. The
// caller reads the type, creates the object here and then calls its load method.
std::unique_ptr<TMXTCADElementDrawObj> CreateByEDOType(std::int32_t edoType) {
  if (edoType == cadedo::Line) return std::make_unique<TMXTCADLineEDO>();
  if (edoType == cadedo::Text) return std::make_unique<TMXTCADTextEDO>();
  return nullptr;
}

}  // namespace MXTCADElementDrawObj

// ---- base ----

void TMXTCADElementDrawObj::InitCAD() {
  // Shared by the three constructors. The CAD reference kind set here is what GetReferencePoint
  // tests to choose its branch for CAD objects.
  SetNotifyEnabled(true);
  FPropValues.reset();
  SetRefKind(erk::CADObject);
  FParentEDO = nullptr;
  FConstructed = true;
  SetBoxDirty(true);
}

TMXTCADElementDrawObj::TMXTCADElementDrawObj(std::int32_t colour, std::unique_ptr<TMXTShape> shape,
                                             TMXTCADLayer* layer)
    : FColor(colour), FCADLayer(layer), FOriginLayer(layer) {
  InitCAD();
  SetShape(std::move(shape));
  SetBoxDirty(true);
  FEDOID = MXTCADElementDrawObj::TakeNextCADEdoID();
}

TMXTCADElementDrawObj::TMXTCADElementDrawObj() {
  InitCAD();
  FEDOID = MXTCADElementDrawObj::TakeNextCADEdoID();
}

// The id is taken as given and the counter is not touched, so making pictures uses up no ids of
// lines and texts.
TMXTCADElementDrawObj::TMXTCADElementDrawObj(TFixedID id) : FEDOID(id.ID) {
  InitCAD();
}

TMXTCADElementDrawObj::~TMXTCADElementDrawObj() {
  // The derived part is already destroyed when this runs, so virtual calls made on the object
  // while it is being removed reach the versions of this class, not those of a line or text.
  if (TMXTCADEdoContainer* container = GetCADContainer()) {
    container->RemoveEdo(this);
  } else if (FCADLayer) {
    // Put on a layer's list without joining the drawing: it must not stay listed there.
    const auto& objects = FCADLayer->GetEdoList();
    // The layer pointer alone does not prove membership: a detached object names its layer without
    // being on the layer's list. The search makes sure that only a listed object is removed.
    if (std::find(objects.begin(), objects.end(), this) != objects.end())
      FCADLayer->RemoveEdo(this);
  }
}

void TMXTCADElementDrawObj::Changed(TMXTUpdateAbleObject* /*sender*/, const void* /*info*/) {
  // With notifications switched off, the box, the scene object and the index all stay as they
  // were, so code that edits in that state has to bring them up to date itself.
  if (!GetNotifyEnabled()) return;
  // The box is marked dirty before the layer re-indexes the object, so a box asked for during
  // re-indexing is computed from the new geometry.
  SetBoxDirty(true);
  ResetSceneObjects();
  if (FCADLayer) FCADLayer->UpdateEdoIndex(this);
}

std::int32_t TMXTCADElementDrawObj::GetFloorID() const {
  const TMXTCADEdoContainer* container = GetCADContainer();
  return container ? container->GetFloorID() : -1;
}

void TMXTCADElementDrawObj::Delete(int /*flag*/) {
  // The object must have been created with new, and no pointer to it may be used after this call.
  // The destructor does the detaching.
  delete this;
}

bool TMXTCADElementDrawObj::IsDetached() const {
  return GetOwner() == nullptr;
}

TMXTBox3d TMXTCADElementDrawObj::GetIndexBox(double z) {
  // Keeps the plan extents and replaces the z range, so the floor elevation in the object's own
  // box has no influence on the result.
  const TMXTBox3d box = GetBox();
  return {box.MinX, box.MinY, z, box.MaxX, box.MaxY, z + 2};
}

TMXTCADEdoContainer* TMXTCADElementDrawObj::GetCADContainer() const {
  // Null when there is no owner and also when the owner is not a CAD container. Callers such as
  // GetFloorID and GetFloorElevation fall back to fixed values in both cases.
  return dynamic_cast<TMXTCADEdoContainer*>(GetOwner());
}

double TMXTCADElementDrawObj::GetFloorElevation() const {
  const TMXTCADEdoContainer* container = GetCADContainer();
  return container ? container->GetFloorElevation() : 0.0;
}

void TMXTCADElementDrawObj::RestoreOriginalLayer() {
  // Without an original layer the object stays where it is. Otherwise it leaves its current layer
  // before it joins the original one, so that it does not remain on two lists.
  if (!FOriginLayer) return;
  if (FCADLayer) FCADLayer->RemoveEdo(this);
  FOriginLayer->AddEdo(this);
}

geom::THVNBox2d TMXTCADElementDrawObj::GetBox2d() {
  const TMXTBox3d box = GetBox();
  return {box.MinX, box.MinY, box.MaxX, box.MaxY};
}

geom::THVNVector2d TMXTCADElementDrawObj::GetBoxCenter() {
  return GetBox2d().Center();
}

geom::THVNVector2d TMXTCADElementDrawObj::GetBoxLeftCenter() {
  const geom::THVNBox2d box = GetBox2d();
  // The middle of the left edge: a box from (0, 0) to (10, 4) gives (0, 2), and GetBoxRightCenter
  // gives (10, 2).
  return {box.X1, (box.Y1 + box.Y2) / 2};
}

geom::THVNVector2d TMXTCADElementDrawObj::GetBoxRightCenter() {
  const geom::THVNBox2d box = GetBox2d();
  return {box.X2, (box.Y1 + box.Y2) / 2};
}

TMXTCADLayer* TMXTCADElementDrawObj::MapLayer(std::int32_t handle,
                                              const TMXTCADLayerMap& layers) const {
  // An unknown handle gives null and raises nothing here. For the current layer,
  // RegisterInLayerDrawing turns that null into an error; a null original layer is accepted and
  // makes RestoreOriginalLayer do nothing.
  const auto it = layers.find(handle);
  return it == layers.end() ? nullptr : it->second;
}

void TMXTCADElementDrawObj::RegisterInLayerDrawing() {
  // Goes from the layer to its owner to the container, and a gap at any step counts as no drawing.
  // The loaders call this last, because GetBox needs the shape, sizes and alignments in place.
  // When it raises, the object has not been registered and still belongs to whoever created it.
  TMXTCADEdoContainer* container =
      FCADLayer && FCADLayer->GetOwner() ? FCADLayer->GetOwner()->GetContainer() : nullptr;
  if (!container)
    throw EMXTCADObjectError("CAD object refers to a layer the drawing does not have");
  // A stored object whose place is not a number would poison the drawing's index.
  const TMXTBox3d box = GetBox();
  if (!std::isfinite(box.MinX) || !std::isfinite(box.MinY) || !std::isfinite(box.MaxX) ||
      !std::isfinite(box.MaxY))
    throw EMXTCADObjectError("CAD object lies at coordinates that are not finite numbers");
  // Only X and Y are tested above. Z comes from the floor elevation and not from the stored data.
  container->RegisterEdo(this);
}

void TMXTCADElementDrawObj::SaveToRecord(base::TXmlNode& element) const {
  // Writes the attributes that lines and texts share; their overrides call this first and add
  // their own. Layers are stored as handles, which mean something only together with the stored
  // layer records.
  element.SetAttributeInt("Color", FColor);
  element.SetAttributeInt("CADLayer", MXTCADElementDrawObj::LayerHandle(FCADLayer));
  element.SetAttributeInt("OriginLayer", MXTCADElementDrawObj::LayerHandle(FOriginLayer));
}

void TMXTCADElementDrawObj::LoadFromRecord(const base::TXmlNode& element,
                                           const TMXTCADLayerMap& layers) {
  // A missing attribute reads as 0. The layers are assigned directly here and the object joins no
  // list yet; that happens in RegisterInLayerDrawing.
  SetColor(static_cast<std::int32_t>(element.AttributeInt("Color", 0)));
  FCADLayer = MapLayer(static_cast<std::int32_t>(element.AttributeInt("CADLayer", 0)), layers);
  FOriginLayer =
      MapLayer(static_cast<std::int32_t>(element.AttributeInt("OriginLayer", 0)), layers);
}

void TMXTCADElementDrawObj::SaveToStream(base::TStream& stream) const {
  // These three fields follow the type number that the derived class has already written. Their
  // order must match LoadFromStream below, since the stream carries no field names.
  base::TBinaryWriter writer(stream);
  writer.WriteInt32(FColor);
  writer.WriteInt32(MXTCADElementDrawObj::LayerHandle(FCADLayer));
  writer.WriteInt32(MXTCADElementDrawObj::LayerHandle(FOriginLayer));
}

void TMXTCADElementDrawObj::LoadFromStream(base::TStream& stream, const TMXTCADLayerMap& layers) {
  base::TBinaryReader reader(stream);
  // Reading starts after the type number, which the creator of the object has already consumed.
  SetColor(reader.ReadInt32());
  FCADLayer = MapLayer(reader.ReadInt32(), layers);
  FOriginLayer = MapLayer(reader.ReadInt32(), layers);
}

// ---- lines ----

TMXTCADLineEDO::TMXTCADLineEDO(std::int32_t colour, std::unique_ptr<TMXTShape> shape,
                               TMXTCADLayer* layer)
    : TMXTCADElementDrawObj(colour, std::move(shape), layer) {
  SetStateBit3(true);
}

TMXTCADLineEDO::TMXTCADLineEDO() {
  SetStateBit3(true);
}

TMXTCADLineEDO::~TMXTCADLineEDO() {
  // Unlinks the line in both directions: from its parent's list and from each child. Children are
  // not owned and live on without a parent. Their field is cleared directly because SetParentEDO
  // would erase entries from FChildren while this loop walks over it.
  SetParentEDO(nullptr);
  for (TMXTCADLineEDO* child : FChildren) child->FParentEDO = nullptr;
  FChildren.clear();
}

void TMXTCADLineEDO::SetParentEDO(TMXTElementDrawObj* parent) {
  if (parent == FParentEDO) return;
  // A parent that is not a CAD line is refused and the old parent stays, while null detaches the
  // line. The old parent's list is cleaned before the new link is made, so the line is listed
  // under one parent at a time.
  auto* newParent = dynamic_cast<TMXTCADLineEDO*>(parent);
  if (parent && !newParent) return;  // only CAD lines are parents of CAD lines
  if (auto* oldParent = dynamic_cast<TMXTCADLineEDO*>(FParentEDO)) {
    auto& children = oldParent->FChildren;
    children.erase(std::remove(children.begin(), children.end(), this), children.end());
  }
  FParentEDO = newParent;
  if (newParent) newParent->FChildren.push_back(this);
}

TMXTElementDrawObj* TMXTCADLineEDO::GetSubEDO(int index) const {
  // at() checks the range and raises std::out_of_range. A negative index converts to a huge
  // unsigned value and fails in the same way.
  return FChildren.at(index);
}

TMXTLineShape* TMXTCADLineEDO::GetLineShape() const {
  return dynamic_cast<TMXTLineShape*>(GetShape());
}

const geom::THVNCustomLine2d* TMXTCADLineEDO::GetLine() const {
  const TMXTLineShape* shape = GetLineShape();
  return shape ? shape->GetLine() : nullptr;
}

void TMXTCADLineEDO::ReplaceCurve(std::unique_ptr<geom::THVNCustomLine2d> curve) {
  // Takes ownership of the new curve. Pointers obtained from GetLine before this call must not be
  // used after it; TryJoin fetches its pointer again for that reason. A line without a line shape
  // gets a fresh one, and only in that branch is Changed called from here.
  if (TMXTLineShape* shape = GetLineShape()) {
    shape->SetLine(std::move(curve));
  } else {
    auto fresh = std::make_unique<TMXTLineShape>();
    fresh->SetLine(std::move(curve));
    SetShape(std::move(fresh));
    Changed(this, nullptr);
  }
}

void TMXTCADLineEDO::CalcBox() {
  const geom::THVNCustomLine2d* curve = GetLine();
  // Without a curve the previous box is kept.
  if (!curve) return;
  FBox = PlanBoxAt(curve->Box(), GetFloorElevation());
}

void TMXTCADLineEDO::Mirror(const geom::THVNVector2d& p1, const geom::THVNVector2d& p2) {
  const geom::THVNCustomLine2d* curve = GetLine();
  if (!curve) return;
  // GetLine gives a const curve, so the edit is made on a copy that then replaces the original
  // through ReplaceCurve. Move and Rotate work the same way.
  auto copy = curve->Clone();
  geom::THVNMirrorFunc2d::Mirror(*copy, p1, p2);
  ReplaceCurve(std::move(copy));
}

void TMXTCADLineEDO::Move(const geom::THVNVector2d& vector) {
  const geom::THVNCustomLine2d* curve = GetLine();
  // A shift no longer than the tolerance is dropped, which avoids replacing the curve for no
  // visible change.
  if (!curve || vector.Length() <= geom::kTolerance) return;
  auto copy = curve->Clone();
  geom::THVNMoveFunc2d::Move(*copy, vector);
  ReplaceCurve(std::move(copy));
}

void TMXTCADLineEDO::Rotate(const geom::THVNVector2d& centre, double angle) {
  const geom::THVNCustomLine2d* curve = GetLine();
  if (!curve) return;
  auto copy = curve->Clone();
  geom::THVNRotateFunc2d::Rotate(*copy, centre, angle);
  ReplaceCurve(std::move(copy));
}

void TMXTCADLineEDO::Scale(double factor) {
  const geom::THVNCustomLine2d* curve = GetLine();
  if (!curve) return;
  // Scales about the drawing's origin, not about the line itself: (10, 20)-(30, 20) with factor 2
  // becomes (20, 40)-(60, 40). An arc keeps its kind and has its radius scaled along with its
  // ends; any other curve is rebuilt as a straight line between the scaled ends.
  const geom::THVNVector2d start = curve->StartPt() * factor;
  const geom::THVNVector2d end = curve->EndPt() * factor;
  if (const auto* arc = dynamic_cast<const geom::THVNArc2d*>(curve)) {
    ReplaceCurve(
        std::make_unique<geom::THVNArc2d>(start, arc->Radius() * factor, arc->Kind(), end));
  } else {
    ReplaceCurve(std::make_unique<geom::THVNLine2d>(start, end));
  }
}

TMXTCADElementDrawObj* TMXTCADLineEDO::Clone(bool doRegister) const {
  // The constructor sets both layers to the current one, so the original layer is copied
  // separately below. Parent and children are not carried over. An unregistered copy belongs to
  // the caller.
  auto* copy = new TMXTCADLineEDO(FColor, GetShape() ? GetShape()->Clone() : nullptr, FCADLayer);
  copy->FLineWidth = FLineWidth;
  copy->FLineStyle = FLineStyle;
  copy->FOriginLayer = FOriginLayer;
  if (doRegister && FCADLayer && FCADLayer->GetOwner() && FCADLayer->GetOwner()->GetContainer())
    FCADLayer->GetOwner()->GetContainer()->RegisterEdo(copy);
  return copy;
}

bool TMXTCADLineEDO::SplitAt(const geom::THVNVector2d& point, TMXTCADLineEDO*& rest) {
  rest = nullptr;
  const geom::THVNCustomLine2d* curve = GetLine();
  if (!curve) return false;
  // Only a point strictly within the curve is accepted, so splitting at an end returns false and
  // no piece of zero length arises.
  if (geom::THVNPositionFunc2d::PointPosition(point, *curve, geom::kTolerance) !=
      geom::TPointCurvePosition::Within)
    return false;
  std::unique_ptr<geom::THVNCustomLine2d> first, second;
  if (!geom::THVNBreakFunc2d::BreakAt(*curve, point, first, second, geom::kTolerance) || !first ||
      !second)
    return false;
  auto restShape = std::make_unique<TMXTLineShape>();
  // Splitting (0, 0)-(10, 0) at (4, 0) gives rest the piece (0, 0)-(4, 0) and leaves (4, 0)-(10,
  // 0) in this line. The new line is on no layer's list yet, and the caller must register or free
  // it.
  restShape->SetLine(std::move(first));
  rest = new TMXTCADLineEDO(FColor, std::move(restShape), FCADLayer);
  rest->FOriginLayer = FOriginLayer;
  ReplaceCurve(std::move(second));
  return true;
}

bool TMXTCADLineEDO::TryJoin(TMXTCADLineEDO* other, const TMXTCADJoinNotify& notify,
                             void* identifier) {
  if (!other || other == this) return false;
  const geom::THVNCustomLine2d* a = GetLine();
  const geom::THVNCustomLine2d* b = other->GetLine();
  if (!a || !b) return false;
  geom::THVNVector2d p1, p2;
  // Two tests come first: the curves must touch or cross, and CanMerge must accept them as parts
  // of one curve. Until both pass, neither line is altered.
  if (geom::THVNIntersectFunc2d::Intersect(*a, *b, geom::kTolerance, p1, p2) ==
      geom::TIntersectResult::None)
    return false;
  bool reverseB = false;
  if (!geom::THVNPositionFunc2d::CanMerge(*a, *b, reverseB, geom::kTolerance)) return false;
  // Brings both curves into the same direction so that one end-to-start comparison is enough. The
  // reversed copy replaces the curve in other, which is why b is read again.
  if (reverseB) {
    auto reversed = b->Clone();
    reversed->Reverse();
    other->ReplaceCurve(std::move(reversed));
    b = other->GetLine();
  }
  auto joined = a->Clone();
  // Decides which curve comes first. With a = (0, 0)-(5, 0) and b = (5, 0)-(9, 0), the end of a
  // meets the start of b and the result is (0, 0)-(9, 0). With b = (-3, 0)-(0, 0) the other branch
  // gives (-3, 0)-(5, 0).
  if (a->EndPt().IsEqualTo(b->StartPt(), 0.001)) {
    joined->SetExactVertex(a->StartPt(), b->EndPt());
  } else {
    joined->SetExactVertex(b->StartPt(), a->EndPt());
  }
  // The joined curve is complete before other is freed, because b belongs to other. The listener
  // is told while the absorbed line still exists; after Delete, the caller's pointer to it is
  // dangling.
  if (notify) notify(identifier, other);
  other->Delete();
  ReplaceCurve(std::move(joined));
  return true;
}

void TMXTCADLineEDO::SaveToRecord(base::TXmlNode& element) const {
  TMXTCADElementDrawObj::SaveToRecord(element);
  element.SetAttributeFloat("LineWidth", FLineWidth);
  element.SetAttributeInt("LineStyle", FLineStyle);
  const geom::THVNCustomLine2d* curve = GetLine();
  // A line without a curve is stored as an empty text, which the loader recognises and does not
  // parse.
  element.SetAttribute("Line", curve ? geom::CurveToString(*curve) : std::string());
  element.SetAttributeInt("EDOType", cadedo::Line);
}

void TMXTCADLineEDO::LoadFromRecord(const base::TXmlNode& element, const TMXTCADLayerMap& layers) {
  TMXTCADElementDrawObj::LoadFromRecord(element, layers);
  FLineWidth = element.AttributeFloat("LineWidth", 0);
  FLineStyle = static_cast<std::uint8_t>(element.AttributeInt("LineStyle", 0));
  // The shape is made even when the stored text is empty, so a line read from a record has a line
  // shape, possibly without a curve. The stream form below leaves the line without a shape in that
  // case.
  auto shape = std::make_unique<TMXTLineShape>();
  const std::string text = element.Attribute("Line");
  if (!text.empty()) shape->SetLine(geom::CurveFromString(text));
  SetShape(std::move(shape));
  RegisterInLayerDrawing();
}

void TMXTCADLineEDO::SaveToStream(base::TStream& stream) const {
  base::TBinaryWriter writer(stream);
  // The type number must come first, ahead of the base fields, so that a reader can choose the
  // class before it loads the rest.
  writer.WriteInt32(cadedo::Line);
  TMXTCADElementDrawObj::SaveToStream(stream);
  writer.WriteDouble(FLineWidth);
  writer.WriteInt32(FLineStyle);
  const geom::THVNCustomLine2d* curve = GetLine();
  WriteCountedBytes(stream, curve ? geom::CurveToString(*curve) : std::string());
}

void TMXTCADLineEDO::LoadFromStream(base::TStream& stream, const TMXTCADLayerMap& layers) {
  TMXTCADElementDrawObj::LoadFromStream(stream, layers);
  base::TBinaryReader reader(stream);
  FLineWidth = reader.ReadDouble();
  // Stored as four bytes but kept in one: only the low byte survives, so 257 would read as 1.
  FLineStyle = static_cast<std::uint8_t>(reader.ReadInt32());
  const std::string text = ReadCountedBytes(stream, "a line");
  if (!text.empty()) {
    auto shape = std::make_unique<TMXTLineShape>();
    shape->SetLine(geom::CurveFromString(text));
    SetShape(std::move(shape));
  }
  RegisterInLayerDrawing();
}

// ---- texts ----

TMXTCADTextEDO::TMXTCADTextEDO(std::int32_t colour, std::unique_ptr<TMXTShape> shape,
                               TMXTCADLayer* layer)
    : TMXTCADElementDrawObj(colour, std::move(shape), layer) {}

TMXTCADTextEDO::TMXTCADTextEDO() = default;

TMXTPointShape* TMXTCADTextEDO::GetPointShape() const {
  return dynamic_cast<TMXTPointShape*>(GetShape());
}

geom::THVNVector2d TMXTCADTextEDO::GetPosition() const {
  const TMXTPointShape* shape = GetPointShape();
  // Without a point shape the position falls back to the default point and the angle to 0, so
  // callers need no null test of their own.
  return shape ? shape->GetInsertPoint2d() : geom::THVNVector2d();
}

double TMXTCADTextEDO::GetAngle() const {
  const TMXTPointShape* shape = GetPointShape();
  return shape ? shape->GetAngle() : 0.0;
}

void TMXTCADTextEDO::SetText(const std::string& text) {
  // An unchanged text causes no notification. Otherwise the width is recomputed before Changed
  // runs, because the outline behind the box depends on it.
  if (text == FText) return;
  FText = text;
  SetHeight(FHeight);
  Changed(this, nullptr);
}

void TMXTCADTextEDO::SetHeight(double height) {
  // Two GBK bytes at height 3 give a width of 2 × 3 / 1.5 = 4, whether they are two Latin letters
  // or one Chinese character. No notification is sent from here; SetText adds it afterwards.
  FHeight = height;
  // Characters are as wide as two thirds of the height per byte: a double-byte character
  // takes twice the room of a Latin letter.
  FWidth = FText.empty() ? 1.0 : static_cast<double>(base::GbkLength(FText)) * height / 1.5;
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTCADTextEDO::GetOutline2d() const {
  const double w = FWidth, h = FHeight;
  // The rectangle is laid out around the insertion point at (0, 0). The starting values are for
  // left and top: the text runs to the right and hangs below the point. Centre and middle with
  // width 6 and height 3 give x from -3 to 3 and y from -1.5 to 1.5. Unknown alignment values keep
  // the left and top layout.
  double x1 = 0, x2 = w, y1 = -h, y2 = 0;
  if (FHorzAlign == cadha::Right) {
    x1 = -w;
    x2 = 0;
  } else if (FHorzAlign == cadha::Centre) {
    x1 = -w / 2;
    x2 = w / 2;
  }
  if (FVertAlign == cadva::Bottom) {
    y1 = 0;
    y2 = h;
  } else if (FVertAlign == cadva::Middle) {
    y1 = -h / 2;
    y2 = h / 2;
  }
  return RotatedRectangle(x1, y1, x2, y2, GetAngle(), GetPosition());
}

void TMXTCADTextEDO::CalcBox() {
  if (!GetShape()) return;
  // The box is taken from the rotated outline, so a slanted text gets the upright rectangle that
  // encloses it.
  FBox = PlanBoxAt(GetOutline2d()->Box(), GetFloorElevation());
}

namespace {

// The point of a text at an offset along its baseline, at the height its alignment gives.
geom::THVNVector2d TextPointAt(const TMXTCADTextEDO& text, double dxLeft, double dxRight,
                               double dxCentre) {
  // The caller passes one offset per horizontal alignment, and the matching one is used. Y is
  // moved to half the text's height: down from a top alignment, up from a bottom one, unchanged
  // for middle. The point is then turned about the insertion point by the text's angle.
  const geom::THVNVector2d p = text.GetPosition();
  const double h = text.GetHeight();
  double x = p.X + dxLeft;
  if (text.GetHorzAlign() == cadha::Right) {
    x = p.X + dxRight;
  } else if (text.GetHorzAlign() == cadha::Centre) {
    x = p.X + dxCentre;
  }
  double y = p.Y;
  if (text.GetVertAlign() == cadva::Top) {
    y = p.Y - h / 2;
  } else if (text.GetVertAlign() == cadva::Bottom) {
    y = p.Y + h / 2;
  }
  geom::THVNVector2d point{x, y};
  geom::THVNRotateFunc2d::Rotate(point, p, text.GetAngle());
  return point;
}

}  // namespace

geom::THVNVector2d TMXTCADTextEDO::GetStartPoint() const {
  // For a right-aligned text of width 6 at (10, 0) with angle 0, the start lies at x = 4 and the
  // end at x = 10.
  return TextPointAt(*this, 0, -FWidth, -FWidth / 2);
}

geom::THVNVector2d TMXTCADTextEDO::GetEndPoint() const {
  return TextPointAt(*this, FWidth, 0, FWidth / 2);
}

void TMXTCADTextEDO::Mirror(const geom::THVNVector2d& p1, const geom::THVNVector2d& p2) {
  TMXTPointShape* shape = GetPointShape();
  if (!shape) return;
  geom::THVNVector2d p = GetPosition();
  geom::THVNMirrorFunc2d::Mirror(p, p1, p2);
  // Reflection puts the text on the other side of its baseline, and swapping top and bottom
  // reproduces that. A top-aligned text at angle 0 mirrored in the X axis covers the area above
  // the point, as a bottom-aligned one does. Middle needs no swap.
  if (FVertAlign == cadva::Top) {
    FVertAlign = cadva::Bottom;
  } else if (FVertAlign == cadva::Bottom) {
    FVertAlign = cadva::Top;
  }
  const double old = GetAngle();
  const double axis = (p2 - p1).Angle();
  shape->SetInsertPoint3d({p, 0.0});
  // The formula reduces to 2 × axis - old: a text at 30° mirrored in a vertical axis (90°) ends at
  // 150°.
  shape->SetAngle(NormalizeAngle(old + 2 * (axis - old)));
  // The alignment is a field of this object and not of the shape, so the change is announced here.
  Changed(this, nullptr);
}

void TMXTCADTextEDO::Move(const geom::THVNVector2d& vector) {
  TMXTPointShape* shape = GetPointShape();
  if (!shape || vector.Length() <= geom::kTolerance) return;
  // The stored z is 0; the height of a text comes from the floor elevation when its box or
  // reference point is computed.
  shape->SetInsertPoint3d({GetPosition() + vector, 0.0});
}

void TMXTCADTextEDO::Rotate(const geom::THVNVector2d& centre, double angle) {
  TMXTPointShape* shape = GetPointShape();
  if (!shape) return;
  // The insertion point moves around the centre and the text turns by the same angle, so it keeps
  // its position relative to other objects rotated with it.
  geom::THVNVector2d p = GetPosition();
  geom::THVNRotateFunc2d::Rotate(p, centre, angle);
  shape->SetInsertPoint3d({p, 0.0});
  shape->SetAngle(shape->GetOwnAngle() + angle);
}

void TMXTCADTextEDO::Scale(double factor) {
  // Width is proportional to height, so scaling both directly gives what SetHeight would compute
  // for a non-empty text. The insertion point is scaled about the drawing's origin: (100, 50) with
  // factor 2 becomes (200, 100).
  FHeight *= factor;
  FWidth *= factor;
  if (TMXTPointShape* shape = GetPointShape()) {
    const geom::THVNVector2d p = GetPosition();
    shape->SetInsertPoint3d({p.X * factor, p.Y * factor, 0.0});
  }
  Changed(this, nullptr);
}

TMXTCADElementDrawObj* TMXTCADTextEDO::Clone(bool doRegister) const {
  auto* copy = new TMXTCADTextEDO(FColor, GetShape() ? GetShape()->Clone() : nullptr, FCADLayer);
  // The fields are set directly, width included, so nothing is recomputed. Registration comes
  // after them, once the copy has its final size and alignment.
  copy->FText = FText;
  copy->FHeight = FHeight;
  copy->FWidth = FWidth;
  copy->FHorzAlign = FHorzAlign;
  copy->FVertAlign = FVertAlign;
  copy->FOriginLayer = FOriginLayer;
  if (doRegister && FCADLayer && FCADLayer->GetOwner() && FCADLayer->GetOwner()->GetContainer())
    FCADLayer->GetOwner()->GetContainer()->RegisterEdo(copy);
  return copy;
}

void TMXTCADTextEDO::SaveToRecord(base::TXmlNode& element) const {
  TMXTCADElementDrawObj::SaveToRecord(element);
  element.SetAttributeInt("EDOType", cadedo::Text);
  element.SetAttribute("Text", FText);
  element.SetAttributeFloat("Height", FHeight);
  element.SetAttributeFloat("Angle", GetAngle());
  element.SetAttributeInt("HorzAlign", FHorzAlign);
  element.SetAttributeInt("VertAlign", FVertAlign);
  // A text without a shape is stored at the default point, so loading the record gives it a shape
  // there. The stream form writes an empty position instead and keeps the difference.
  element.SetAttribute("Position", PointToText(GetPosition()));
  element.SetAttributeBool("Identified", FIdentified);
}

namespace {

std::unique_ptr<TMXTPointShape> TextShapeAt(const geom::THVNVector2d& p, double angle) {
  auto shape = std::make_unique<TMXTPointShape>(nullptr, geom::THVNVector2d());
  shape->SetInsertPoint3d({p, 0.0});
  shape->SetAngle(angle);
  return shape;
}

}  // namespace

void TMXTCADTextEDO::LoadFromRecord(const base::TXmlNode& element, const TMXTCADLayerMap& layers) {
  TMXTCADElementDrawObj::LoadFromRecord(element, layers);
  const geom::THVNVector2d p = PointFromText(element.Attribute("Position", "0,0"));
  SetShape(TextShapeAt(p, element.AttributeFloat("Angle", 0)));
  SetText(element.Attribute("Text"));
  // Must follow the text, because the width is computed from the text's length and the height
  // together.
  SetHeight(element.AttributeFloat("Height", 0));
  FHorzAlign = static_cast<std::uint8_t>(element.AttributeInt("HorzAlign", 0));
  FVertAlign = static_cast<std::uint8_t>(element.AttributeInt("VertAlign", 0));
  FIdentified = element.AttributeBool("Identified", false);
  RegisterInLayerDrawing();
}

void TMXTCADTextEDO::SaveToStream(base::TStream& stream) const {
  base::TBinaryWriter writer(stream);
  writer.WriteInt32(cadedo::Text);
  TMXTCADElementDrawObj::SaveToStream(stream);
  // The text is held as UTF-8 in memory and converted first, so the stored length counts GBK
  // bytes.
  WriteCountedBytes(stream, base::Utf8ToGbk(FText));
  writer.WriteDouble(FHeight);
  writer.WriteDouble(GetAngle());
  writer.WriteInt32(FHorzAlign);
  writer.WriteInt32(FVertAlign);
  WriteCountedBytes(stream, GetShape() ? PointToText(GetPosition()) : std::string());
  writer.WriteUInt8(FIdentified ? 1 : 0);
}

void TMXTCADTextEDO::LoadFromStream(base::TStream& stream, const TMXTCADLayerMap& layers) {
  TMXTCADElementDrawObj::LoadFromStream(stream, layers);
  base::TBinaryReader reader(stream);
  // Assigned directly instead of through SetText, so no notification is sent while the object is
  // half read. SetHeight on the next line then supplies the width.
  FText = base::GbkToUtf8(ReadCountedBytes(stream, "a text"));
  SetHeight(reader.ReadDouble());
  // The angle precedes the position in the stream and is held until the shape can be made. With an
  // empty position no shape is made and the angle is dropped.
  const double angle = reader.ReadDouble();
  FHorzAlign = static_cast<std::uint8_t>(reader.ReadInt32());
  FVertAlign = static_cast<std::uint8_t>(reader.ReadInt32());
  const std::string position = ReadCountedBytes(stream, "a text position");
  if (!position.empty()) SetShape(TextShapeAt(PointFromText(position), angle));
  FIdentified = reader.ReadUInt8() != 0;
  RegisterInLayerDrawing();
}

// ---- pictures ----

TMXTCADImageEDO::TMXTCADImageEDO(const std::string& fileName,
                                 TMXTCADImageEdosContainer* pictureList)
    : TMXTCADElementDrawObj(TFixedID{kCADImageEdoID}),
      FFileName(fileName),
      FPictureList(pictureList) {
  // A picture is placed by a point shape, starting at the default point with its size fields at
  // 1.0 until the pixel sizes are set.
  SetShape(std::make_unique<TMXTPointShape>(nullptr, geom::THVNVector2d()));
  SetBoxDirty(true);
}

void TMXTCADImageEDO::Changed(TMXTUpdateAbleObject* /*sender*/, const void* /*info*/) {
  // A moved or scaled picture covers another region: its cached box goes with it.
  FCachedBoxDirty = true;
  // Replaces the base version: there is no layer to re-index, and the notification switch is not
  // consulted.
  SetBoxDirty(true);
  RebuildSceneObject(this);
}

TMXTPointShape* TMXTCADImageEDO::GetPointShape() const {
  return dynamic_cast<TMXTPointShape*>(GetShape());
}

geom::THVNVector2d TMXTCADImageEDO::GetPlacement() const {
  const TMXTPointShape* shape = GetPointShape();
  return shape ? shape->GetBasePoint() : geom::THVNVector2d();
}

double TMXTCADImageEDO::GetAngle() const {
  const TMXTPointShape* shape = GetPointShape();
  return shape ? shape->GetAngle() : 0.0;
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTCADImageEDO::GetOutline2d() const {
  // The placement point is the corner at (0, 0) of the unrotated picture, and the picture extends
  // from it towards positive X and Y before it is turned.
  return RotatedRectangle(0, 0, FWidth, FHeight, GetAngle(), GetPlacement());
}

void TMXTCADImageEDO::Move(const geom::THVNVector2d& vector) {
  TMXTPointShape* shape = GetPointShape();
  if (!shape || vector.Length() <= geom::kTolerance) return;
  shape->SetBasePoint(GetPlacement() + vector);
}

void TMXTCADImageEDO::Rotate(const geom::THVNVector2d& centre, double angle) {
  TMXTPointShape* shape = GetPointShape();
  if (!shape) return;
  geom::THVNVector2d p = GetPlacement();
  geom::THVNRotateFunc2d::Rotate(p, centre, angle);
  shape->SetBasePoint(p);
  shape->SetAngle(shape->GetOwnAngle() + angle);
}

void TMXTCADImageEDO::Delete(int /*flag*/) {
  // The picture leaves the list before it is freed, so the list keeps no pointer to a dead object.
  if (FPictureList) FPictureList->Remove(this);
  delete this;
}

double TMXTCADImageEDO::GetFloorElevation() const {
  // The way to the drawing leads through the picture list. A picture that has left its list
  // answers 0.
  const TMXTCADEdoContainer* container = FPictureList ? FPictureList->GetContainer() : nullptr;
  return container ? container->GetFloorElevation() : 0.0;
}

void TMXTCADImageEDO::SetPixelWidth(double width) {
  FPixelWidth = width;
  FCachedBoxDirty = true;
  // The model size follows from pixels, scale and 20 mm per pixel: 800 pixels at scale 1 give
  // 16000. Only the cached box is marked as outdated here.
  FWidth = width * FScale * 20;
}

void TMXTCADImageEDO::SetPixelHeight(double height) {
  FPixelHeight = height;
  FCachedBoxDirty = true;
  FHeight = height * FScale * 20;
}

void TMXTCADImageEDO::SetScale(double factor) {
  if (factor <= geom::kTolerance) return;
  // Factors accumulate: 2 followed by 3 gives a scale of 6. Both sizes are computed anew from the
  // pixel counts, and the placement point does not move, so the picture grows away from that
  // corner.
  FScale *= factor;
  FWidth = FPixelWidth * FScale * 20;
  FHeight = FPixelHeight * FScale * 20;
  Changed(GetShape(), nullptr);
}

TMXTBox3d TMXTCADImageEDO::GetCachedBox() {
  // This cache is separate from the box of the base class. Changed and the two pixel-size setters
  // mark it as outdated, and the next call rebuilds it.
  if (FCachedBoxDirty) {
    FCachedBox = PlanBoxAt(GetOutline2d()->Box(), GetFloorElevation());
    FCachedBoxDirty = false;
  }
  return FCachedBox;
}

// ---- the picture list ----

TMXTCADImageEdosContainer::TMXTCADImageEdosContainer(TMXTCADEdoContainer* container)
    : FContainer(container) {}

TMXTCADImageEdosContainer::~TMXTCADImageEdosContainer() {
  Clear();
}

TMXTCADImageEDO* TMXTCADImageEdosContainer::AddImage(const std::string& fileName) {
  // The picture is made with new and remains valid until its Delete, which Clear also uses.
  auto* picture = new TMXTCADImageEDO(fileName, this);
  FItems.push_back(picture);
  return picture;
}

void TMXTCADImageEdosContainer::Remove(TMXTCADImageEDO* picture) {
  if (!picture) return;
  // Clears the back pointer as well, so the picture counts as detached and a later Delete does not
  // return to this list. The picture itself is not freed.
  picture->SetPictureList(nullptr);
  FItems.erase(std::remove(FItems.begin(), FItems.end(), picture), FItems.end());
}

// Each Delete calls Remove, which shortens the list, and that is what ends the loop. Going from
// the back avoids shifting the remaining entries.
void TMXTCADImageEdosContainer::Clear() {
  while (!FItems.empty()) FItems.back()->Delete();
}

void TMXTCADImageEdosContainer::ScaleAll(double factor) {
  for (TMXTCADImageEDO* picture : FItems) picture->SetScale(factor);
}

// ---- reference point ----

namespace TMXTCADEdoOperator {

geom::THVNPoint3d GetReferencePoint(TMXTElementDrawObj* edo) {
  if (!edo || !edo->GetShape()) return {};
  // CAD objects take their plan point from the shape and their z from the floor elevation, since
  // their shapes hold no height. GetFloorElevation is virtual, so a picture answers through its
  // list. A line without a curve uses the default point in plan.
  if (edo->GetStoredRefKind() == erk::CADObject) {
    geom::THVNVector2d p;
    if (auto* line = dynamic_cast<TMXTLineShape*>(edo->GetShape())) {
      if (line->GetLine()) p = line->GetLine()->StartPt();
    } else if (auto* point = dynamic_cast<TMXTPointShape*>(edo->GetShape())) {
      p = point->GetInsertPoint2d();
    }
    const auto* cad = dynamic_cast<const TMXTCADElementDrawObj*>(edo);
    return {p, cad ? cad->GetFloorElevation() : 0.0};
  }
  geom::THVNPoint3d point;
  // Objects of other kinds get their point from the general shape function, and the default point
  // when it finds none.
  if (!MXTShapeFunc::GetShapeRefPoint3d(*edo->GetShape(), point)) return {};
  return point;
}

}  // namespace TMXTCADEdoOperator

}  // namespace mxt
