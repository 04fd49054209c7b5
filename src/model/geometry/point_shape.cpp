// The point shape. Record layout: see point_shape.h (all numbers little-endian).
//
// Point shape record                 offset      size
//   class-name length n              0           1     u8 (14)
//   class name                       1           n     "TMXTPointShape"
//   angle                            1+n         8     f64
//   mirrored                         9+n         1     u8
//   base point                       10+n        16    f64 x, f64 y
//   insert point                     26+n        24    f64 x, y, z
//   extra (subclasses)               50+n        k
//   attribute count c                50+n+k      2     u16 (may be absent: end of record)
//   c entries                        52+n+k      ...   u16 slot, attribute data

#include "model/geometry/point_shape.h"

#include "base/format.h"
#include "base/stream.h"
#include "engine/record.h"
#include "geom/curve.h"
#include "geom/plane_common.h"
#include "geom/transform2d.h"
#include "model/core/common_utils.h"
#include "model/core/element_draw_obj.h"
#include "model/core/model_db_utils.h"
#include "model/core/multi_select_data.h"
#include "model/core/outline_memo.h"
#include "model/core/prop_values_intf.h"
#include "model/geometry/shape_common.h"
#include "model/geometry/shape_factory.h"

namespace mxt {

namespace {

using geom::Hvncommon2d;

// The largest slot index that fits the record's u16 slot field.
constexpr std::size_t kMaxSlot = 0xFFFF;

int RoundPointToInt(double value) {
  return static_cast<int>(Hvncommon2d::Round(value));
}

}  // namespace

// SetSectionPolygon is virtual, but during construction this class's version runs, even when a
// subclass is being built. A nil section or a base point within tolerance of the default returns
// early from its setter without a notification.
TMXTPointShape::TMXTPointShape(const geom::THVNMultiPolygon2d* section,
                               const geom::THVNVector2d& basePoint) {
  SetSectionPolygon(section);
  RebuildEdgeInfos();
  SetBasePoint(basePoint);
}

TMXTPointShape::~TMXTPointShape() {
  // Another shape made at this address is no heir to this one's outline.
  if (TMXTOutlineMemo* memo = TMXTOutlineMemo::Current()) memo->ForgetShape(this);
}

void TMXTPointShape::Changed(TMXTUpdateAbleObject* sender, const void* data) {
  // The refresh is skipped while notifications are off or an update is open; GetOutline still
  // gives a current outline then, because it goes through RefreshOutline itself.
  if (GetNotifyEnabled() && GetUpdateCount() == 0) UpdateOutline();
  TMXTShape::Changed(sender, data);
}

// ---- placement ----

void TMXTPointShape::SetAngle(double angle) {
  if (Hvncommon2d::SameValue(angle, FAngle, kMXTTolerance)) return;
  FAngle = angle;
  Changed(this, nullptr);
}

void TMXTPointShape::SetAddedAngle(double angle) {
  if (Hvncommon2d::SameValue(angle, FAddedAngle, kMXTTolerance)) return;
  FAddedAngle = angle;
  Changed(this, nullptr);
}

// The total stays the same, for example 0.5 + 0.25 becomes 0.75 + 0, so the outline stands and no
// notification is due.
void TMXTPointShape::ApplyAddedAngle() {
  FAngle += FAddedAngle;
  FAddedAngle = 0;
}

void TMXTPointShape::SetMirrored(bool mirrored) {
  if (mirrored == IsMirrored()) return;
  FMirrored = mirrored ? 1 : 0;
  Changed(this, nullptr);
}

void TMXTPointShape::SetBasePoint(const geom::THVNVector2d& point) {
  if (point.IsEqualTo(FBasePoint, kMXTTolerance)) return;
  // The index is settled before the point changes and Changed runs, so whoever is notified finds
  // both in agreement.
  UpdateOwnerInsertIndex(point);
  FBasePoint = point;
  Changed(this, nullptr);
}

// With property values the height is the element's BottomElev, not the stored Z that
// GetInsertPointZ and SnapPoint3d give.
geom::THVNPoint3d TMXTPointShape::GetInsertPoint3d() const {
  if (!FPropValues) return FInsertPoint;
  return {FInsertPoint.X, FInsertPoint.Y, FPropValues->GetFloat("BottomElev")};
}

void TMXTPointShape::SetInsertPoint3d(const geom::THVNPoint3d& point) {
  if (point.IsEqualTo(FInsertPoint, kMXTTolerance)) return;
  FInsertPoint = point;
  Changed(this, nullptr);
}

// ---- section and attributes ----

void TMXTPointShape::SetSectionPolygon(const geom::THVNMultiPolygon2d* section) {
  // Compares addresses, not contents: a section whose edges were changed in place passes as the
  // same one, and its slots are not resized here.
  if (section == FSection) return;
  FSection = section;
  FInsertCandidates.clear();  // they were the old section's
  RebuildEdgeInfos();
  Changed(this, nullptr);
}

// Translates a base point into the index of the matching candidate. Without property values, a
// draw object or a listed element type nothing happens, and a point that matches no candidate
// leaves the stored index alone.
void TMXTPointShape::UpdateOwnerInsertIndex(const geom::THVNVector2d& point) {
  const auto row = FPropValues ? FPropValues->GetEDORecord() : nullptr;
  TMXTElementDrawObj* element = row ? MXTElementDrawObj::EDOOfRecord(*row) : nullptr;
  if (!element || !MXTElementDrawObj::InsertPointTypes().Contains(element->GetElementTypeID()))
    return;
  const int type = element->GetElementTypeID();
  TMXTElementDrawObj* parent = element->GetParentEDO();
  if (type == 82 || type == 83) {
    // Units of isolated foundations and pile caps stand on their parent's candidates.
    if (parent && parent->GetShape() == this && FInsertCandidates.empty())
      MXTEDOCommon::GetPointBasePoints(*this, *parent, FInsertCandidates);
  } else if (FInsertCandidates.empty()) {
    MXTEDOCommon::GetPointBasePoints(*this, *element, FInsertCandidates);
  }
  // The first match wins, so a vertex that coincides with the section object's point gets index 0.
  // In a four-vertex section, vertex i has index i + 1.
  for (std::size_t i = 0; i < FInsertCandidates.size(); ++i) {
    if (!FInsertCandidates[i].IsEqualTo(point, kMXTTolerance)) continue;
    // For reference kind 3 the index is kept on the parent, if there is one, and not on the
    // element itself.
    TMXTElementDrawObj* target = element->GetRefKind() == 3 && parent ? parent : element;
    target->SetInsertPtIndex(static_cast<int>(i));
    return;
  }
}

namespace MXTEDOCommon {
void GetPointBasePoints(const TMXTPointShape& shape, TMXTElementDrawObj& edo,
                        std::vector<geom::THVNVector2d>& pts) {
  const geom::THVNMultiPolygon2d* section = shape.GetSection();
  if (!section || section->GetCount() < 1) return;
  const geom::THVNPolygon2d& polygon = section->GetItems(0);
  bool circle = false;
  // Two edges make a circle only if both are arcs about one centre. Their radii need no check,
  // since arcs that share their end points and centre have the same radius.
  if (polygon.Count() == 2) {
    auto a = polygon.GetEdge(0), b = polygon.GetEdge(1);
    auto* arcA = dynamic_cast<const geom::THVNArc2d*>(a.get());
    auto* arcB = dynamic_cast<const geom::THVNArc2d*>(b.get());
    circle = arcA && arcB && arcA->CenterPt().IsEqualTo(arcB->CenterPt(), kMXTTolerance);
  }
  // This test comes before the clear, which is what leaves the caller's list untouched for
  // sections of other forms.
  if (polygon.Count() != 4 && !circle) return;
  pts.clear();
  if (const TMXTMultiPolygon2dEx* object = MXTShape::SectionObjectOf(edo.GetPropValues().get())) {
    pts.push_back(object->GetPoint());
  } else {
    const TMXTBox3d box = edo.GetBox();
    pts.push_back({(box.MinX + box.MaxX) / 2, (box.MinY + box.MaxY) / 2});
  }
  const double angle = shape.GetAngle();
  for (int i = 0; i < polygon.Count(); ++i) {
    const geom::THVNVector2d v = polygon.Point(i).Rotate(angle);
    pts.push_back(v);
    // The exchange supplies the quarter points that a circle of two arcs has no vertices for. At
    // angle 0, vertices (-5,0) and (5,0) give (-5,0), (0,-5), (5,0) and (0,5); with the first
    // point that makes five candidates, as many as a four-vertex section has.
    if (circle) pts.push_back({v.Y, v.X});
  }
}
}  // namespace MXTEDOCommon

void TMXTPointShape::RebuildEdgeInfos() {
  // Cleared first because resize alone would keep the attributes in the surviving slots; this way
  // every slot ends up empty.
  FEdgeInfos.clear();
  if (FSection) FEdgeInfos.resize(static_cast<std::size_t>(FSection->GetEdgeCount()));
}

// An empty slot gives nil, so callers must check the result; only an index outside the slots
// raises.
IEdgeInfo* TMXTPointShape::GetEdgeInfo(int index) const {
  if (index < 0 || index >= GetEdgeInfoCount())
    throw EMXTShapeError(base::Format("edge attribute index %d out of bounds (%d slots)",
                                      {index, GetEdgeInfoCount()}));
  return FEdgeInfos[static_cast<std::size_t>(index)].get();
}

void TMXTPointShape::SetEdgeInfo(int index, std::unique_ptr<TEdgeInfo> edgeInfo) {
  if (index < 0 || index >= GetEdgeInfoCount())
    throw EMXTShapeError(base::Format("edge attribute index %d out of bounds (%d slots)",
                                      {index, GetEdgeInfoCount()}));
  if (edgeInfo) edgeInfo->SetOwner(this);
  FEdgeInfos[static_cast<std::size_t>(index)] = std::move(edgeInfo);
}

void TMXTPointShape::ClearEdgeInfos() {
  RebuildEdgeInfos();
}

// ---- elevations, outline, box ----

double TMXTPointShape::GetTopElev() const {
  return FPropValues ? FPropValues->GetFloat("TopElev") : 0;
}

double TMXTPointShape::GetBottomElev() const {
  return FPropValues ? FPropValues->GetFloat("BottomElev") : 0;
}

// Gives the current outline by one of three routes: the kept one as it stands, the parametric
// element's own, or the section placed anew. Though const, it replaces the mutable FOutline, so a
// pointer returned earlier may be gone after the next call.
const geom::THVNMultiPolygon2d* TMXTPointShape::RefreshOutline() const {
  if (!FSection) return FOutline.get();
  // Frozen, the kept outline stands, none included: threads reading a frozen outline at
  // once must not write it.
  if (FOutlineFrozen) return FOutline.get();
  TMXTOutlineMemo* memo = TMXTOutlineMemo::Current();

  // A parametric element draws its own outline from its sub-elements.
  if (FPropValues && !FAskingElement) {
    const auto row = FPropValues->GetEDORecord();
    TMXTElementDrawObj* element = row ? MXTElementDrawObj::EDOOfRecord(*row) : nullptr;
    if (element && element->IsParamElement()) {
      // The element may ask this shape for its outline while it builds its own. FAskingElement
      // makes that inner call skip this branch and place the plain section instead of recursing
      // without end.
      FOutline.reset();
      FAskingElement = true;
      std::unique_ptr<geom::THVNMultiPolygon2d> outline;
      try {
        outline = element->GetOutline2d();
      } catch (...) {
        // Left set, the flag would make later calls bypass the parametric element.
        FAskingElement = false;
        if (memo) memo->ForgetShape(this);
        throw;
      }
      FAskingElement = false;
      FOutline = std::move(outline);
      // An inner call may have noted its placed section in the memo; that note must not vouch for
      // the element's outline, which replaces it.
      if (memo) memo->ForgetShape(this);
      return FOutline.get();
    }
  }

  // Everything the placed section depends on besides the section's vertices.
  const double angle = GetAngle();
  // ShapeOutlineHolds and ShapeOutlineMade get the same array, so anything new that moves the
  // outline must be added here, or a stale outline would be returned. The insertion point's Z is
  // left out because the outline is plan geometry.
  const double inputs[] = {IsMirrored() ? 1.0 : 0.0, FBasePoint.X,  FBasePoint.Y, angle,
                           FInsertPoint.X,           FInsertPoint.Y};
  if (memo && memo->ShapeOutlineHolds(this, FOutline.get(), FSection, inputs))
    return FOutline.get();
  FOutline.reset();
  if (memo) memo->ForgetShape(this);
  if (FSection->GetCount() < 1 || FSection->GetItems(0).Count() < 1) return nullptr;
  auto outline = FSection->Clone();
  // The order matters: mirroring and turning both use the base point, so they come before the move
  // takes it to the insertion point. With base (1,0), insertion (10,5), mirrored and a quarter
  // turn, vertex (3,1) goes to (3,-1), then (2,2), then (11,7).
  if (IsMirrored())
    geom::THVNMirrorFunc2d::Mirror(*outline, FBasePoint, FBasePoint + geom::THVNVector2d(1, 0));
  geom::THVNRotateFunc2d::Rotate(*outline, FBasePoint, angle);
  geom::THVNMoveFunc2d::Move(*outline,
                             {FInsertPoint.X - FBasePoint.X, FInsertPoint.Y - FBasePoint.Y});
  for (int i = 0; i < outline->GetCount(); ++i) outline->GetItems(i).Normalize(kMXTTolerance);
  FOutline = std::move(outline);
  if (memo) memo->ShapeOutlineMade(this, FOutline.get(), FSection, inputs);
  return FOutline.get();
}

void TMXTPointShape::UpdateOutline() {
  RefreshOutline();
}

const geom::THVNMultiPolygon2d* TMXTPointShape::GetOutline() {
  return RefreshOutline();
}

TMXTBox3d TMXTPointShape::GetBox3d(const geom::THVNMultiPolygon2d& outline) const {
  const geom::THVNBox2d plan = outline.Box();
  if (!FSection || plan.IsEmpty()) return {};
  const double bottom = GetBottomElev(), top = GetTopElev();
  // The elevations are sorted, so a top below the bottom still gives an ordered box: bottom 300
  // and top -200 span -200 to 300.
  return {plan.X1, plan.Y1, std::min(bottom, top), plan.X2, plan.Y2, std::max(bottom, top)};
}

bool TMXTPointShape::SnapPoint3d(const geom::THVNPoint3d& point, geom::THVNPoint3d& result,
                                 double tolerance) const {
  const double d = point.Point3dTo2D().DistanceTo(GetInsertPoint2d());
  // The comparison is strict, so a point exactly at the tolerance does not snap. The result is set
  // either way, to the given point itself when nothing snaps.
  if (d < tolerance) {
    result = FInsertPoint;
    return true;
  }
  result = point;
  return false;
}

std::string TMXTPointShape::GetDescription() const {
  std::string text;
  std::shared_ptr<zeb::IZEBRecord> element;
  if (FPropValues) {
    element = FPropValues->GetElementRecord();
    text = base::Format("构件名称：%s\r\n",
                        {element ? MXTCommonUtils::GetElementDisplayName(*element) : ""});
  }
  const geom::THVNPoint3d insert = GetInsertPoint3d();
  text += base::Format(
      "插入点: (%d,%d,%d)\r\n",
      {RoundPointToInt(insert.X), RoundPointToInt(insert.Y), RoundPointToInt(GetBottomElev())});
  const bool paramSubs = element && TMXTParamElementUtils::HasParamSubElements(*element);
  // Edges are listed for the outline's first polygon only, numbered from 1, and not at all for an
  // element with parametric sub-elements.
  if (FSection && FPropValues && !paramSubs) {
    const geom::THVNMultiPolygon2d* outline = RefreshOutline();
    if (outline && outline->GetCount() > 0) {
      const geom::THVNPolygon2d& polygon = outline->GetItems(0);
      for (int i = 0; i < polygon.GetEdgeCount(); ++i)
        text += base::Format("边%d:", {i + 1}) + MXTShape::DescribeCurve(*polygon.GetEdge(i));
    }
  }
  return text;
}

// Only the top elevation is tested; a shape without property values counts as valid.
bool TMXTPointShape::IsValid() const {
  return !FPropValues || MXTShape::IsElevationValid(GetTopElev());
}

// ---- copies and records ----

void TMXTPointShape::Assign(const TMXTShape& source) {
  const auto* other = dynamic_cast<const TMXTPointShape*>(&source);
  if (!other || other == this) return;
  FAngle = other->FAngle;
  FAddedAngle = other->FAddedAngle;
  FMirrored = other->FMirrored;
  FBasePoint = other->FBasePoint;
  FInsertPoint = other->FInsertPoint;
  // The slots follow this shape's section, not the source's, so attributes past its last edge are
  // dropped: with six slots there and four here, slots 4 and 5 are not copied.
  RebuildEdgeInfos();
  const std::size_t n = std::min(FEdgeInfos.size(), other->FEdgeInfos.size());
  for (std::size_t i = 0; i < n; ++i) {
    const TEdgeInfo* theirs = other->FEdgeInfos[i].get();
    if (!theirs) continue;
    if (!FEdgeInfos[i]) {
      // Each attribute gets a new object owned by this shape, so the two shapes share none.
      FEdgeInfos[i] = theirs->NewInstance();
      FEdgeInfos[i]->SetOwner(this);
    }
    FEdgeInfos[i]->Assign(*theirs);
  }
  Changed(this, nullptr);
}

std::unique_ptr<TMXTShape> TMXTPointShape::Clone() const {
  // Assign leaves the section out, so the constructor must supply it; without it the copy would
  // have no slots to receive the attributes.
  auto copy = std::make_unique<TMXTPointShape>(FSection, FBasePoint);
  copy->Assign(*this);
  return copy;
}

// Expects the stream just past the class name that SaveToStream writes first. The section must
// already be set, since it fixes the number of slots, and so must the property values if there are
// entries. Nothing is notified.
void TMXTPointShape::LoadFromStream(base::TStream& stream) {
  base::TBinaryReader reader(stream);
  FAngle = reader.ReadDouble();
  FMirrored = reader.ReadUInt8();
  FBasePoint = geom::LoadPointFromStream(stream);
  FInsertPoint = geom::LoadPoint3dFromStream(stream);
  LoadExtra(stream);
  // Records written before edge attributes existed end here.
  const std::uint16_t count = stream.Remaining() == 0 ? 0 : reader.ReadUInt16();
  // Done before the early return, so a record without attributes also empties the slots of a shape
  // that had some.
  RebuildEdgeInfos();
  if (count == 0 || FEdgeInfos.empty()) return;

  if (!FPropValues)
    throw base::EReadError("point shape record holds edge attributes but no element is known");
  const std::int32_t elementType = FPropValues->GetInteger("ElementTypeID");
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint16_t slot = reader.ReadUInt16();
    if (slot >= FEdgeInfos.size())
      throw base::EReadError(base::Format("edge attribute slot %d beyond the %d section edges",
                                          {static_cast<int>(slot), GetEdgeInfoCount()}));
    auto edgeInfo = TEdgeInfoFactroy::CreateEdgeInfo(elementType, 0);
    if (!edgeInfo)
      throw base::EReadError(
          base::Format("no edge attribute class for element type %d", {elementType}));
    edgeInfo->LoadFromStream(stream);
    edgeInfo->SetOwner(this);
    // A second entry for the same slot replaces the first.
    FEdgeInfos[slot] = std::move(edgeInfo);
  }
}

void TMXTPointShape::SaveToStream(base::TStream& stream) const {
  MXTShape::WriteClassName(stream, ClassName());
  base::TBinaryWriter writer(stream);
  // The total is stored: own 0.5 and added 0.25 are written as 0.75.
  writer.WriteDouble(GetAngle());
  writer.WriteUInt8(FMirrored);
  geom::SavePointToStream(stream, FBasePoint);
  geom::SavePointToStream(stream, FInsertPoint);
  SaveExtra(stream);

  // The count precedes the entries but is known only after the loop, so they are gathered aside.
  // With slots 0 and 3 filled, the record gets 2, then 0 and its data, then 3 and its data.
  base::TMemoryStream entries;
  base::TBinaryWriter entryWriter(entries);
  std::size_t count = 0;
  for (std::size_t i = 0; i < FEdgeInfos.size(); ++i) {
    if (!FEdgeInfos[i]) continue;
    // Checked before the cast, which would turn slot 65536 into 0.
    if (i > kMaxSlot) throw EMXTShapeError("edge attribute slot beyond what a record can hold");
    entryWriter.WriteUInt16(static_cast<std::uint16_t>(i));
    FEdgeInfos[i]->SaveToStream(entries);
    ++count;
  }
  writer.WriteUInt16(static_cast<std::uint16_t>(count));
  writer.WriteBytes(std::string_view(entries.Data(), static_cast<std::size_t>(entries.Size())));
}

}  // namespace mxt
