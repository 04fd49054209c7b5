/*
 * Keeps an auxiliary axis: its curve, the segments of it that are shown, its name, and a text
 * definition saying which points, angles and other axes it was built from. Loading restores the
 * curve, the info and the kind from GeoData; the definition is parsed in a separate step into
 * FReferences, because that looks up other elements through the record's table. FKind decides how
 * the text is read, so it must be right before parsing. Moving, rotating or mirroring changes the
 * curve first, then the segments and any point in the definition, and saves at the end.
 */
#include "model/elements/assit_axis.h"

// GeoData of an auxiliary axis:
//   offset  size  field
//   0       n     line shape record (line_shape.h)
//   n       4+1+1 int32 Key (-1), u8 AutoSides, u8 DimSides
//   ...     4+16m int32 m, m points of two f64 (model coordinates)
//   ...     4+k   int32 k, k GBK bytes of the name (k below 1: empty)
//   ...     4+d   int32 d, d GBK bytes of the definition (d below 1: empty)
//   ...     4     int32 kind (only the low byte is kept)

#include <array>
#include <cmath>

#include "base/encoding.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/intersect.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "geom/transform2d.h"
#include "model/core/common_utils.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_container.h"
#include "model/elements/edo_transform.h"
#include "model/elements/element_helpers.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_factory.h"

namespace mxt {

using geom::THVNPositionFunc2d;
using geom::THVNVector2d;

namespace {

void AxisWriteText(base::TBinaryWriter& writer, const std::string& text) {
  // The length written counts GBK bytes, not UTF-8 ones: a two-character Chinese name takes 6
  // bytes in memory and 4 in the record.
  const std::string bytes = base::Utf8ToGbk(text);
  writer.WriteInt32(static_cast<std::int32_t>(bytes.size()));
  writer.WriteBytes(bytes);
}

std::string ReadText(base::TBinaryReader& reader) {
  const std::int32_t length = reader.ReadInt32();
  if (length < 1) return {};
  return base::GbkToUtf8(reader.ReadBytes(static_cast<std::size_t>(length)));
}

// Bytes of the UTF-8 character that starts at text[at] (1 past the end).
std::size_t CharLength(std::string_view text, std::size_t at) {
  // Past the end, 1 is returned so that the caller's position lands beyond the text and is
  // recognised there. Separators may be multi-byte: a full-width colon takes 3 bytes.
  if (at >= text.size()) return 1;
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The value after a keyword (one separator character skipped) up to end (npos: the text's
// end), trimmed; npos for a keyword that does not occur.
std::string ValueOf(std::string_view text, std::string_view keyword, std::size_t end, bool& found) {
  // In "GridID=12 Type=1" the keyword is found at 0, the value starts at 7 and ends at 10 where
  // "Type" begins; trimming leaves "12".
  const std::size_t at = text.find(keyword);
  found = at != std::string_view::npos;
  if (!found) return {};
  std::size_t start = at + keyword.size();
  start += CharLength(text, start);
  // The keyword closes the text with nothing after it; found stays true and the value is empty.
  if (start > text.size()) return {};
  // If the next keyword is missing or stands before this value, the value runs to the end of the
  // text.
  if (end == std::string_view::npos || end < start) end = text.size();
  return base::Trim(text.substr(start, end - start));
}

std::size_t Find(std::string_view text, std::string_view keyword) {
  return text.find(keyword);
}

struct TGridRef {
  std::int32_t GridID = 0, Type = 0, Index = 0;
};

// "GridID", "Type" and "Index"; Index runs to "DispPos" when asked and present, else to the
// end.
TGridRef ParseGridRef(std::string_view text, bool toDispPos) {
  // Each value ends where the next keyword starts, so the text must hold GridID, Type, Index and
  // DispPos in this order with only white space between them: "GridID=5 Type=1 Index=2" gives 5, 1
  // and 2.
  bool found = false;
  TGridRef ref;
  ref.GridID = base::StrToInt(ValueOf(text, "GridID", Find(text, "Type"), found));
  ref.Type = base::StrToInt(ValueOf(text, "Type", Find(text, "Index"), found));
  const std::size_t disp = toDispPos ? Find(text, "DispPos") : std::string_view::npos;
  ref.Index = base::StrToInt(ValueOf(text, "Index", disp, found));
  return ref;
}

THVNVector2d ParsePoint(std::string_view text) {
  // Takes the first bracket pair and the first comma in the text, so a comma ahead of the opening
  // bracket makes it throw. "(1200,-300)" gives X 1200 and Y -300.
  const std::size_t open = text.find('('), comma = text.find(',');
  const std::size_t close = text.find(')');
  if (open == std::string_view::npos || comma == std::string_view::npos ||
      close == std::string_view::npos || comma < open || close < comma)
    throw base::EConvertError("'" + std::string(text) + "' holds no point");
  return {base::StrToFloat(base::Trim(text.substr(open + 1, comma - open - 1))),
          base::StrToFloat(base::Trim(text.substr(comma + 1, close - comma - 1)))};
}

double ParseAngle(std::string_view text, bool toSemicolon) {
  bool found = false;
  // Where a grid reference follows the angle, the semicolon separates them; without the cut its
  // text would end up in the number.
  const std::size_t end = toSemicolon ? text.find(';') : std::string_view::npos;
  return base::StrToFloat(ValueOf(text, "角度", end, found));
}

// The text without its leading kind line.
std::string Body(const std::string& definition) {
  // A kind line without a line break after it leaves an empty body, and text without a kind line
  // is returned whole.
  if (definition.rfind("辅轴类型", 0) != 0) return definition;
  const std::size_t end = definition.find("\r\n");
  return end == std::string::npos ? std::string() : definition.substr(end + 2);
}

}  // namespace

const std::string& AuxAxisKindName(int kind) {
  // The position in the array is the stored kind, so the order must not change; kind 2 is "点角辅轴".
  // A kind outside 0 to 7 has an empty name.
  static const std::array<std::string, 8> names = {"两点辅轴",         "平行辅轴", "点角辅轴",
                                                   "轴角辅轴",         "转角辅轴", "三点辅轴",
                                                   "圆心起点终点辅轴", "圆形辅轴"};
  static const std::string none;
  return kind >= 0 && kind < 8 ? names[kind] : none;
}

// ---- info ----

void TMXTAssitAxisEDOInfo::Assign(const TMXTAxisEDOInfo& source) {
  TMXTAxisEDOInfo::Assign(source);
  // From a plain axis info only the shared fields are taken, and the name and definition already
  // here stay.
  if (const auto* other = dynamic_cast<const TMXTAssitAxisEDOInfo*>(&source)) {
    Name = other->Name;
    Definition = other->Definition;
  }
}

void TMXTAssitAxisEDOInfo::LoadFromStream(base::TStream& stream) {
  // The order of reading must match SaveToStream: shared fields, name, definition. The texts carry
  // only their lengths and no tags, so a swap would go unnoticed.
  TMXTAxisEDOInfo::LoadFromStream(stream);
  base::TBinaryReader reader(stream);
  Name = ReadText(reader);
  Definition = ReadText(reader);
}

void TMXTAssitAxisEDOInfo::SaveToStream(base::TStream& stream) const {
  TMXTAxisEDOInfo::SaveToStream(stream);
  base::TBinaryWriter writer(stream);
  AxisWriteText(writer, Name);
  AxisWriteText(writer, Definition);
}

// ---- element ----

TMXTAssitAxisEDO::TMXTAssitAxisEDO() {
  FInfo.DimSides = 2;
}

void TMXTAssitAxisEDO::Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
                              std::shared_ptr<IPropValues> propValues) {
  // The defaults are set before the base class runs and the stored data is read after it, so a
  // saved axis overrides them while a new one keeps them. The references stay empty until
  // RebuildAxisLines runs.
  FInfo = TMXTAssitAxisEDOInfo();
  FInfo.DimSides = 2;
  FKind = 0;
  TCustomAxisEDO::Create(parent, std::move(shape), std::move(propValues));
  if (GetEDORecord() && !IsNewEDO()) LoadInfos();
  FDisplayLength = 3000.0;
  FReferences.clear();
}

void TMXTAssitAxisEDO::LoadInfos() {
  auto row = GetEDORecord();
  if (!row || !row->HasField("GeoData")) return;
  base::TMemoryStream stream;
  MXTCommonUtils::BlobToStream(row->GetValue("GeoData"), stream);
  // Reading has to begin at the first byte, wherever filling the stream has left its position.
  stream.SetPosition(0);
  LoadShapeFromStream(stream);
}

void TMXTAssitAxisEDO::LoadShapeFromStream(base::TStream& stream) {
  if (stream.Remaining() == 0) return;
  // The shape comes first in the stream and must be consumed even when only the tail is of
  // interest. If no shape results, the present one is kept.
  if (auto shape = TMXTShapeFactroy::ReadShape(stream, GetPropValues())) SetShape(std::move(shape));
  // Records written without the tail keep the defaults.
  if (stream.Remaining() == 0) return;
  FInfo.LoadFromStream(stream);
  // A record that ends after the info leaves FKind as it was.
  if (stream.Remaining() >= 4)
    FKind = static_cast<std::uint8_t>(base::TBinaryReader(stream).ReadInt32() & 0xFF);
}

void TMXTAssitAxisEDO::SaveShapeToStream(base::TStream& stream) const {
  TCustomAxisEDO::SaveShapeToStream(stream);
  FInfo.SaveToStream(stream);
  base::TBinaryWriter(stream).WriteInt32(FKind);
}

void TMXTAssitAxisEDO::LoadProps(IPropValues* propValues) {
  TCustomAxisEDO::LoadProps(propValues);
  // The elevation is scaled by 1000, so 3.6 on the floor becomes 3600 here. Without a floor record
  // the previous elevation stays.
  if (auto floor = GetFloorRecord()) FElevation = floor->GetAsFloat("StructuralElevation") * 1000;
}

void TMXTAssitAxisEDO::SetFloor(std::int32_t floorID) {
  // The floor must be set first, because LoadProps takes the elevation from the floor record.
  TCustomAxisEDO::SetFloor(floorID);
  LoadProps(GetPropValues().get());
  CacheProps(GetPropValues().get());
}

void TMXTAssitAxisEDO::CalcBox() {
  auto curve = GetVisibleCurve();
  if (!curve) return;
  // A box around the bare curve would have no thickness for a line parallel to x or y; the thin
  // band gives it some, as the added 1 does in height. Without a curve or with an empty box, the
  // method returns before the dirty flag is cleared.
  const geom::THVNBox2d box = geom::THVNPolygon2d::BandPolygon(*curve, 2, 1, false).Box();
  if (box.IsEmpty()) return;
  FBox = {box.X1, box.Y1, FElevation, box.X2, box.Y2, FElevation + 1};
  SetBoxDirty(false);
}

const geom::THVNCustomLine2d* TMXTAssitAxisEDO::GetFullCurve() const {
  // The pointer belongs to the shape and is valid only as long as that shape is kept; it is null
  // when the shape is not a line shape.
  const auto* line = dynamic_cast<const TMXTLineShape*>(GetShape());
  return line ? line->GetLine() : nullptr;
}

std::unique_ptr<geom::THVNCustomLine2d> TMXTAssitAxisEDO::GetVisibleCurve() const {
  const geom::THVNCustomLine2d* full = GetFullCurve();
  if (!full) return nullptr;
  // Segments is a flat list of point pairs. With points a, b, c, d the result runs from a to d and
  // includes the gap between b and c. No segments, or a piece that cannot be cut, means the whole
  // curve.
  if (FInfo.Segments.empty()) return full->Clone();
  auto piece = MXTAxisSegments::Piece(*full, FInfo.Segments.front(), FInfo.Segments.back());
  return piece ? std::move(piece) : full->Clone();
}

std::unique_ptr<geom::THVNCustomLine2d> TMXTAssitAxisEDO::GetModelSegment(int index) const {
  if (index < 0 || index >= GetSegmentCount()) return nullptr;
  auto visible = GetVisibleCurve();
  if (!visible) return nullptr;
  // Segment 1 lies between points 2 and 3 of the flat list.
  return MXTAxisSegments::Piece(*visible, FInfo.Segments[index * 2], FInfo.Segments[index * 2 + 1]);
}

void TMXTAssitAxisEDO::SetAxisName(const std::string& name) {
  if (name == FInfo.Name) return;
  FInfo.Name = name;
  SaveGeoData();
}

void TMXTAssitAxisEDO::SetDimSides(int value) {
  if (value == FInfo.DimSides) return;
  FInfo.DimSides = static_cast<std::uint8_t>(value);
  // Unlike a new name, a change of sides also invalidates the scene object after the save.
  SaveGeoData();
  InvalidateSceneObject();
}

THVNVector2d TMXTAssitAxisEDO::GetStartPoint() const {
  // The ends follow the visible part, so trimming the segments moves them although the full curve
  // stays the same.
  if (!FInfo.Segments.empty()) return FInfo.Segments.front();
  const auto* curve = GetFullCurve();
  return curve ? curve->StartPt() : THVNVector2d();
}

THVNVector2d TMXTAssitAxisEDO::GetEndPoint() const {
  if (!FInfo.Segments.empty()) return FInfo.Segments.back();
  const auto* curve = GetFullCurve();
  return curve ? curve->EndPt() : THVNVector2d();
}

void TMXTAssitAxisEDO::EditSegments(int index, const std::vector<THVNVector2d>& points,
                                    bool /*asModelPoints*/, bool sort, bool merge) {
  const geom::THVNCustomLine2d* curve = GetFullCurve();
  // A negative index is accepted only together with points; without them there is nothing to edit.
  if (!curve || (index < 0 && points.empty())) return;
  FInfo.Segments = MXTAxisSegments::Edit(*curve, FInfo.Segments, index, points, sort, merge);
  Changed(this, eck::Kind(eck::Refresh));
}

void TMXTAssitAxisEDO::ClearSegments() {
  // An empty list shows the full curve again rather than hiding the axis.
  FInfo.Segments.clear();
  Changed(this, eck::Kind(eck::Refresh));
}

// ---- definitions ----

void TMXTAssitAxisEDO::DescribeAxis(const std::string& text) {
  // FKind must be set before this call, since it names the kind line and selects how the text is
  // parsed. The new definition is not saved here.
  FInfo.Definition = base::Format(kAuxAxisKindLine, {AuxAxisKindName(FKind)}) + text;
  RebuildAxisLines();
}

void TMXTAssitAxisEDO::RebuildAxisLines() {
  // An empty definition returns before the clear, so references already held remain.
  if (FInfo.Definition.empty()) return;
  FReferences.clear();
  std::vector<std::string> items;
  if (FInfo.Definition.find('@') == std::string::npos) {
    items.push_back(FInfo.Definition);
  } else {
    items = base::SplitString(FInfo.Definition, '@');
  }
  // Items are separated by '@'. One whose element or axis cannot be found is dropped, so an index
  // in FReferences need not match the item's position in the text.
  for (const auto& item : items)
    if (auto reference = ParseDefinition(item)) FReferences.push_back(std::move(reference));
}

TMXTElementDrawObj* TMXTAssitAxisEDO::FindElement(std::int32_t id) const {
  // Elements are looked up in the table of this axis's own record; without a record nothing can be
  // resolved.
  auto row = GetEDORecord();
  auto table = row ? row->Table() : nullptr;
  auto found = table ? table->ByID(id) : nullptr;
  return found ? MXTElementDrawObj::EDOOfRecord(*found) : nullptr;
}

TMXTElementDrawObj* TMXTAssitAxisEDO::LiveSource(const TMXTAuxAxisReference& reference) const {
  // Source is a plain pointer that may outlive its element, so it is only compared with elements
  // found anew by ID and not followed. For a grid the ID names the grid while Source is one of its
  // axis elements, hence the search through the items.
  if (!reference.Source) return nullptr;
  TMXTElementDrawObj* named = FindElement(reference.SourceElementID);
  if (!named || named->IsDeleted()) return nullptr;
  if (named == reference.Source) return named;
  auto* grid = dynamic_cast<TMXTAxisGridEDO*>(named);
  if (!grid) return nullptr;
  for (int i = 0; i < grid->GetAxisCount(); ++i)
    if (grid->GetAxisItem(i) == reference.Source) return reference.Source;
  return nullptr;
}

void TMXTAssitAxisEDO::RemoveReference(int index) {
  if (index < 0 || index >= static_cast<int>(FReferences.size())) return;
  // Later references move down by one. The definition text still holds the item, so the next
  // RebuildAxisLines brings it back.
  FReferences.erase(FReferences.begin() + index);
}

std::unique_ptr<TMXTAuxAxisReference> TMXTAssitAxisEDO::ParseDefinition(
    const std::string& text) const {
  auto reference = std::make_unique<TMXTAuxAxisReference>();
  auto gridOf = [](TMXTElementDrawObj* edo) -> TMXTAxisGridEDO* {
    auto* grid = dynamic_cast<TMXTAxisGridEDO*>(edo);
    return grid && grid->GetGrid() ? grid : nullptr;
  };
  // The list of side Type of a grid, nil when the grid has none.
  auto listOf = [](TMXTAxisGridEDO& grid, int side) -> TMXTAxisList* {
    // A side the grid does not have becomes null, so one outdated reference is skipped instead of
    // ending the whole parse.
    try {
      return grid.GetGrid()->GetAxisList(side);
    } catch (const EMXTAxisGridError&) {
      return nullptr;
    }
  };
  auto auxCurve = [](TMXTElementDrawObj* edo) -> std::unique_ptr<geom::THVNCustomLine2d> {
    auto* aux = dynamic_cast<TMXTAssitAxisEDO*>(edo);
    if (!aux || aux->GetElementTypeID() != ett::AssitAxis || !aux->GetFullCurve()) return nullptr;
    return aux->GetFullCurve()->Clone();
  };
  switch (FKind) {
    case 1: {
      const TGridRef ref = ParseGridRef(text, text.find("DispPos") != std::string::npos);
      bool found = false;
      const std::string disp = ValueOf(text, "DispPos", std::string::npos, found);
      // A definition without DispPos gets position 0.
      reference->DispPos = static_cast<std::uint8_t>(found ? base::StrToInt(disp) : 0);
      TMXTElementDrawObj* edo = FindElement(ref.GridID);
      if (!edo) return nullptr;
      reference->SourceElementID = ref.GridID;
      // Index -1 says that the ID names another auxiliary axis and not a grid; Type is then not
      // used.
      if (ref.Index == -1) {
        reference->Curve = auxCurve(edo);
        reference->Source = edo;
        return reference->Curve ? std::move(reference) : nullptr;
      }
      TMXTAxisGridEDO* grid = gridOf(edo);
      TMXTAxisList* list = grid ? listOf(*grid, ref.Type) : nullptr;
      if (!list || ref.Index < 0 || ref.Index >= list->Count()) return nullptr;
      TMXTAxis& axis = list->GetItem(ref.Index);
      TMXTAxisEDO* source = grid->FindAxisElement(&axis);
      // An axis without an element of its own is represented by the element of its opposite axis.
      if (!source) source = grid->FindAxisElement(grid->GetGrid()->FindOppositeAxis(axis));
      if (!source || !source->GetFullCurve()) return nullptr;
      reference->Source = source;
      reference->Curve = source->GetFullCurve()->Clone();
      return reference;
    }
    case 2:
      // Only a point and an angle, with no other element involved, so this kind resolves even when
      // the axis has no record.
      reference->Point = ParsePoint(text);
      reference->Value = ParseAngle(text, false);
      return reference;
    case 3: {
      // Source is left unset for this kind and for kind 4, so LiveSource returns null for them.
      reference->Point = ParsePoint(text);
      reference->Value = ParseAngle(text, true);
      const TGridRef ref = ParseGridRef(text, false);
      TMXTElementDrawObj* edo = FindElement(ref.GridID);
      if (!edo) return nullptr;
      if (ref.Index == -1) {
        reference->Curve = auxCurve(edo);
        return reference->Curve ? std::move(reference) : nullptr;
      }
      TMXTAxisGridEDO* grid = gridOf(edo);
      TMXTAxisList* list = grid ? listOf(*grid, ref.Type) : nullptr;
      if (!list || ref.Index < 0 || ref.Index >= list->Count()) return nullptr;
      const geom::THVNCustomLine2d* own = GetFullCurve();
      const geom::THVNCustomLine2d& indexed = list->GetItem(ref.Index).GetLine();
      THVNVector2d p1, p2;
      const geom::THVNCustomLine2d* chosen = nullptr;
      // The indexed axis is used if it meets this axis's own curve in exactly one point. Otherwise
      // the axis of the same list nearest to the definition's point is taken; at equal distance
      // the lower index wins.
      if (own && geom::THVNIntersectFunc2d::Intersect(indexed, *own, kTol, p1, p2) ==
                     geom::TIntersectResult::OnePoint) {
        chosen = &indexed;
      } else {
        double best = 2147483647.0;
        for (int i = 0; i < list->Count(); ++i) {
          const geom::THVNCustomLine2d& curve = list->GetItem(i).GetLine();
          const double d = THVNPositionFunc2d::DistanceTo(reference->Point, curve);
          if (d < best) {
            best = d;
            chosen = &curve;
          }
        }
      }
      if (!chosen) return nullptr;
      reference->Curve = chosen->Clone();
      return reference;
    }
    case 4: {
      reference->Value = ParseAngle(text, true);
      const TGridRef ref = ParseGridRef(text, false);
      TMXTElementDrawObj* edo = FindElement(ref.GridID);
      if (!edo) return nullptr;
      if (ref.Index == -1) {
        reference->Curve = auxCurve(edo);
        return reference->Curve ? std::move(reference) : nullptr;
      }
      TMXTAxisGridEDO* grid = gridOf(edo);
      TMXTAxisList* list = grid ? listOf(*grid, ref.Type) : nullptr;
      if (!list || ref.Index < 0 || ref.Index >= list->Count()) return nullptr;
      reference->Curve = list->GetItem(ref.Index).GetLine().Clone();
      THVNVector2d at;
      if (const auto* point = dynamic_cast<const TMXTPointShape*>(grid->GetShape()))
        at = point->GetInsertPoint2d();
      // Brings the axis line from the grid's own coordinates to where the grid stands: inserted at
      // (1000, 500) with a grid origin of (200, 0), it moves by (800, 500).
      geom::THVNMoveFunc2d::Move(*reference->Curve, at - grid->GetGrid()->GetInsertPoint());
      reference->Radius =
          grid->GetGrid()->GetKind() == agk::Arc ? grid->GetGrid()->GetStartRadius() : 0;
      return reference;
    }
    // Kinds 0 and 5 to 7 have names but no parsed form; their definition text is kept and gives no
    // references.
    default:
      return nullptr;
  }
}

// ---- transforms ----

template <class F>
void TMXTAssitAxisEDO::TransformExtras(F transform) {
  for (auto& p : FInfo.Segments) transform(p);
  // Only kinds 2 and 3 carry a point in their text. Kinds 1 and 4 refer to other elements by ID,
  // so their text stays as it is.
  if (FInfo.Definition.empty() || (FKind != 2 && FKind != 3)) return;
  const std::string body = Body(FInfo.Definition);
  THVNVector2d point = ParsePoint(body);
  transform(point);
  // The head keeps the opening bracket and the tail starts at the closing one, so only the numbers
  // between are replaced: "(100,200)角度=30" moved by (50, 0) becomes "(150,200)角度=30" below a fresh
  // kind line.
  const std::string head = base::Trim(body.substr(0, body.find('(') + 1));
  const std::string tail = base::Trim(body.substr(body.find(')')));
  FInfo.Definition = base::Format(kAuxAxisKindLine, {AuxAxisKindName(FKind)}) + head +
                     base::FloatToStr(point.X) + "," + base::FloatToStr(point.Y) + tail;
  RebuildAxisLines();
}

void TMXTAssitAxisEDO::Move(const THVNVector2d& vector) {
  // The curve has to move before TransformExtras, which parses the definition again and for kind 3
  // intersects the axis's own curve. One save at the end then stores curve, segments and text
  // together; Rotate and Mirror keep the same order.
  MXTEDOTransform::Move(*this, vector, false);
  TransformExtras([&](THVNVector2d& p) { p += vector; });
  SaveGeoData();
}

void TMXTAssitAxisEDO::Rotate(const THVNVector2d& centre, double angle) {
  MXTEDOTransform::Rotate(*this, centre, angle);
  TransformExtras([&](THVNVector2d& p) { geom::THVNRotateFunc2d::Rotate(p, centre, angle); });
  SaveGeoData();
}

void TMXTAssitAxisEDO::Mirror(const THVNVector2d& first, const THVNVector2d& second) {
  MXTEDOTransform::Mirror(*this, first, second);
  TransformExtras([&](THVNVector2d& p) { geom::THVNMirrorFunc2d::Mirror(p, first, second); });
  SaveGeoData();
}

std::unique_ptr<TMXTAssitAxisEDO> TMXTAssitAxisEDO::CloneAxis() const {
  auto clone = std::make_unique<TMXTAssitAxisEDO>();
  clone->Create(nullptr, GetShape() ? GetShape()->Clone() : nullptr,
                GetPropValues() ? GetPropValues()->Clone() : nullptr);
  // Create resets the info, the kind and the display length, so these are copied after it. The
  // definition is cleared, which leaves the copy with its curve and segments but no tie to the
  // source axes.
  clone->FInfo.Assign(FInfo);
  clone->FInfo.Definition.clear();
  clone->FElevation = FElevation;
  clone->FDisplayLength = FDisplayLength;
  clone->FKind = FKind;
  clone->SaveGeoData();
  return clone;
}

namespace MXTAxisElements {

void PrepareAfterLoad(TMXTElementDrawObj& edo) {
  // Runs as the load preparation for auxiliary axes, apart from LoadInfos, because resolving a
  // definition needs the other elements of the table. Elements of other classes pass through
  // unchanged.
  if (auto* axis = dynamic_cast<TMXTAssitAxisEDO*>(&edo)) axis->RebuildAxisLines();
}

void RegisterAxisClasses() {
  using MXTElementDrawObj::EDOClassOf;
  MXTElementDrawObj::RegisterEDOClass(EDOClassOf<TMXTAxisGridEDO>("TMXTAxisGridEDO"),
                                      ett::AxisGrid);
  MXTElementDrawObj::RegisterEDOClass(EDOClassOf<TMXTAssitAxisEDO>("TMXTAssitAxisEDO"),
                                      ett::AssitAxis);
  MXTEDOContainer::SetLoadPreparation(ett::AssitAxis, PrepareAfterLoad);
}

void UnregisterAxisClasses() {
  // Only the load preparation is taken back; the two class registrations are not touched.
  MXTEDOContainer::SetLoadPreparation(ett::AssitAxis, nullptr);
}

}  // namespace MXTAxisElements

}  // namespace mxt
