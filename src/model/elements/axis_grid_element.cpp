/*
 * Turns an axis grid into drawable parts: one element for each axis or opposite pair, and rows of
 * dimension lines between neighbouring axes. Saved per-axis settings (visible segments, labelled
 * sides) live in infos matched to axes by key, and the elements hold references into both the
 * infos and the grid. Any change therefore runs in a fixed order: drop elements and rows, match
 * infos to the current axes, build elements, then rows, then save. The grid object is shared
 * through its Element row, so holders of the same row work on the same axes. Segments are stored
 * in grid coordinates and moved to the model through the point shape.
 */
#include "model/elements/axis_grid_element.h"

// GeoData of an axis-grid element:
//   offset  size  field
//   0       n     point shape record (point_shape.h)
//   n       4     int32 info count c
//   n+4     ...   c infos, each: int32 Key, u8 AutoSides, u8 DimSides, int32 m (below 0 reads
//                 as none), m points of two f64 (x, y)

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "base/format.h"
#include "base/math_utils.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/plane_common.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "geom/transform2d.h"
#include "model/core/common_utils.h"
#include "model/core/model_db_utils.h"
#include "model/core/prop_values_intf.h"
#include "model/elements/axis_grid_texts.h"
#include "model/elements/element_helpers.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_factory.h"

namespace mxt {

using geom::Hvncommon2d;
using geom::THVNPositionFunc2d;
using geom::THVNVector2d;

namespace {

// Seeds a box turned inside out, so that the first point added replaces all four bounds.
constexpr double kGridElementHuge = 1.7e308;

void SavePoints(base::TBinaryWriter& writer, const std::vector<THVNVector2d>& points) {
  writer.WriteInt32(static_cast<std::int32_t>(points.size()));
  for (const auto& p : points) {
    writer.WriteDouble(p.X);
    writer.WriteDouble(p.Y);
  }
}

// A count of zero or below skips the loop and gives no points, which elsewhere means the whole
// axis is visible.
std::vector<THVNVector2d> LoadPoints(base::TBinaryReader& reader) {
  const std::int32_t count = reader.ReadInt32();
  std::vector<THVNVector2d> points;
  for (std::int32_t i = 0; i < count; ++i) {
    const double x = reader.ReadDouble();
    points.push_back({x, reader.ReadDouble()});
  }
  return points;
}

// Flipping the lowest bit pairs 0 with 1 and 2 with 3. For an arc grid the result (0 or 3) names
// only a dimension row side, since that kind has no axis list there.
int OppositeSide(int side) {
  return side ^ 1;
}

}  // namespace

// ---- infos ----

void TMXTAxisEDOInfo::Assign(const TMXTAxisEDOInfo& source) {
  Key = source.Key;
  AutoSides = source.AutoSides;
  DimSides = source.DimSides;
  Segments = source.Segments;
}

// Reads the fields in the order SaveToStream writes them; the two must change together.
void TMXTAxisEDOInfo::LoadFromStream(base::TStream& stream) {
  base::TBinaryReader reader(stream);
  Key = reader.ReadInt32();
  AutoSides = reader.ReadUInt8() != 0;
  DimSides = reader.ReadUInt8();
  Segments = LoadPoints(reader);
}

void TMXTAxisEDOInfo::SaveToStream(base::TStream& stream) const {
  base::TBinaryWriter writer(stream);
  writer.WriteInt32(Key);
  writer.WriteUInt8(AutoSides ? 1 : 0);
  writer.WriteUInt8(DimSides);
  SavePoints(writer, Segments);
}

TMXTAxisEDOInfo* TMXTAxisEDOInfoContainer::Find(std::int32_t key) const {
  for (const auto& info : FItems)
    if (info->Key == key) return info.get();
  return nullptr;
}

// An info with the same key is destroyed and replaced, so no axis element may still refer to it.
// Infos are held by pointer, and the returned reference stays valid when the vector grows.
TMXTAxisEDOInfo& TMXTAxisEDOInfoContainer::Add(std::unique_ptr<TMXTAxisEDOInfo> info) {
  std::erase_if(FItems, [&](const auto& item) { return item->Key == info->Key; });
  FItems.push_back(std::move(info));
  return *FItems.back();
}

// Adds to what is already held, so callers clear first. Each info opens its own reader on the same
// stream and goes on where the last one stopped; of two infos with one key the later wins.
void TMXTAxisEDOInfoContainer::LoadFromStream(base::TStream& stream) {
  base::TBinaryReader reader(stream);
  const std::int32_t count = reader.ReadInt32();
  for (std::int32_t i = 0; i < count; ++i) {
    auto info = std::make_unique<TMXTAxisEDOInfo>();
    info->LoadFromStream(stream);
    Add(std::move(info));
  }
}

void TMXTAxisEDOInfoContainer::SaveToStream(base::TStream& stream) const {
  base::TBinaryWriter writer(stream);
  writer.WriteInt32(Count());
  for (const auto& info : FItems) info->SaveToStream(stream);
}

// ---- segments ----

int TCustomAxisEDO::GetSegmentCount() const {
  // Two points make a segment, and an odd last point is not counted.
  const TMXTAxisEDOInfo* info = Info();
  return info ? static_cast<int>(info->Segments.size() / 2) : 0;
}

namespace MXTAxisSegments {

// Cuts the part of the curve between two points, or gives null when no such part is found.
std::unique_ptr<geom::THVNCustomLine2d> Piece(const geom::THVNCustomLine2d& curve,
                                              const THVNVector2d& p1, const THVNVector2d& p2) {
  auto piece = THVNPositionFunc2d::SubSeg(curve, p1, p2, kTol);
  if (!piece) return nullptr;
  // The piece runs the curve's way.
  const THVNVector2d own = (piece->EndPt() - piece->StartPt()).Normal();
  const THVNVector2d along = (curve.EndPt() - curve.StartPt()).Normal();
  // Compares the chord directions. On a curve from (0,0) to (10,0), a piece from (8,0) to (2,0)
  // gives -1 and is reversed, so start and end keep their meaning for labels and leaders.
  if (own.InnerProduct(along) < -kTol) piece->Reverse();
  return piece;
}

// Works in three ways. Without merge, an index of 0 or more removes that segment and a negative
// one appends the given points; with merge the index is ignored and the first two given points
// form a span joined to the existing pieces. Fewer than two points leave a merge without effect.
std::vector<THVNVector2d> Edit(const geom::THVNCustomLine2d& curve,
                               std::vector<THVNVector2d> points, int index,
                               const std::vector<THVNVector2d>& given, bool sort, bool merge) {
  auto at = [&curve](const THVNVector2d& p) { return THVNPositionFunc2d::LengthAtPoint(curve, p); };
  if (!merge && index >= 0) {
    // Segment 1 occupies points 2 and 3. An index past the end removes nothing.
    const std::size_t first = static_cast<std::size_t>(index) * 2;
    if (first + 1 < points.size()) points.erase(points.begin() + first, points.begin() + first + 2);
  } else if (!merge) {
    points.insert(points.end(), given.begin(), given.end());
  } else if (given.size() >= 2) {
    THVNVector2d a = given[0], b = given[1];
    // The callers may give the ends in either order; the range tests below need the one nearer the
    // curve's start first.
    if (at(a) > at(b)) std::swap(a, b);
    const double la = at(a), lb = at(b);
    // Whether a position lies inside a visible piece of the remaining points.
    std::vector<THVNVector2d> kept;
    for (const auto& p : points) {
      const double l = at(p);
      if (!(Hvncommon2d::GreaterEqualThan(l, la, kTol) && Hvncommon2d::LessEqualThan(l, lb, kTol)))
        kept.push_back(p);
    }
    auto inside = [&](double l) {
      for (std::size_t i = 0; i + 1 < kept.size(); i += 2) {
        const double s = at(kept[i]), e = at(kept[i + 1]);
        if (l >= std::min(s, e) - kTol && l <= std::max(s, e) + kTol) return true;
      }
      return false;
    };
    // With no point left outside the span, the span itself is the only piece.
    if (kept.empty()) {
      points = {a, b};
    } else {
      std::vector<THVNVector2d> result = kept;
      // An end inside a remaining piece joins it; outside one it bounds the new piece.
      if (!inside(la)) result.push_back(a);
      if (!inside(lb) && !a.IsEqualTo(b, kTol)) result.push_back(b);
      THVNPositionFunc2d::SortPoint(curve, result);
      points = std::move(result);
    }
  }
  // Sorting orders single points, not pairs, so the pairing survives only where the segments do
  // not overlap.
  if (sort) THVNPositionFunc2d::SortPoint(curve, points);
  return points;
}

}  // namespace MXTAxisSegments

// ---- axis elements ----

TMXTAxisEDO::TMXTAxisEDO(TMXTAxisGridEDO& grid, TMXTAxisEDOInfo& info, TMXTAxis& axis)
    : FGrid(grid), FInfo(info), FAxis(axis) {}

IMXTAxisGridEDO* TMXTAxisEDO::GetOwnerGrid() const {
  return &FGrid;
}

// Converted once and kept. There is no need to reset it, because a grid change discards the axis
// elements and builds new ones. The element owns the curve.
const geom::THVNCustomLine2d* TMXTAxisEDO::GetFullCurve() const {
  if (!FModelCurve) FModelCurve = FGrid.CurveToModel(FAxis.GetLine());
  return FModelCurve.get();
}

// Runs from the first stored point to the last, gaps included: segments 0-10 and 20-30 give 0-30.
// With no segments, or when the cut fails, it is the whole axis, so the result is not null.
std::unique_ptr<geom::THVNCustomLine2d> TMXTAxisEDO::GetVisibleGridCurve() const {
  const geom::THVNCustomLine2d& curve = FAxis.GetLine();
  if (FInfo.Segments.empty()) return curve.Clone();
  auto piece = MXTAxisSegments::Piece(curve, FInfo.Segments.front(), FInfo.Segments.back());
  return piece ? std::move(piece) : curve.Clone();
}

std::unique_ptr<geom::THVNCustomLine2d> TMXTAxisEDO::GetVisibleCurve() const {
  auto curve = GetVisibleGridCurve();
  return curve ? FGrid.CurveToModel(*curve) : nullptr;
}

// An axis without stored segments has a count of 0 and gives null for every index; its visible
// part then comes from GetVisibleGridCurve.
std::unique_ptr<geom::THVNCustomLine2d> TMXTAxisEDO::GetSegment(int index) const {
  if (index < 0 || index >= GetSegmentCount()) return nullptr;
  auto visible = GetVisibleGridCurve();
  if (!visible) return nullptr;
  return MXTAxisSegments::Piece(*visible, FInfo.Segments[index * 2], FInfo.Segments[index * 2 + 1]);
}

std::unique_ptr<geom::THVNCustomLine2d> TMXTAxisEDO::GetModelSegment(int index) const {
  auto segment = GetSegment(index);
  return segment ? FGrid.CurveToModel(*segment) : nullptr;
}

// The name belongs to the grid's axis and not to the info, so the whole grid is written to the
// element's geometry record instead of GeoData.
void TMXTAxisEDO::SetAxisName(const std::string& name) {
  FAxis.SetName(name);
  if (TMXTCustomAxisGrid* grid = FGrid.GetGrid())
    TMXTAxisFactroy::SaveGridToRecord(
        *grid, MXTModelDBUtils::GetElementGeoRecord(FGrid.GetElementRecord()));
}

// The value 1 labels the start of the axis, 2 the end and 3 both.
void TMXTAxisEDO::SetDimSides(int value) {
  if (value == FInfo.DimSides) return;
  FInfo.DimSides = static_cast<std::uint8_t>(value);
  // Without this the next BuildAxisElements would put the default sides back over the chosen
  // value.
  FInfo.AutoSides = false;
  FGrid.SaveGeoData();
  // The rebuild inside Changed destroys this very axis element, so nothing after this call may
  // touch its members. The same holds for EditSegments and ClearSegments.
  FGrid.Changed(&FGrid, eck::Kind(eck::Refresh));
}

// Given in grid coordinates, like the stored segments; the model position needs GridToModel.
THVNVector2d TMXTAxisEDO::GetStartPoint() const {
  return FInfo.Segments.empty() ? FAxis.GetLine().StartPt() : FInfo.Segments.front();
}

THVNVector2d TMXTAxisEDO::GetEndPoint() const {
  return FInfo.Segments.empty() ? FAxis.GetLine().EndPt() : FInfo.Segments.back();
}

void TMXTAxisEDO::EditSegments(int index, const std::vector<THVNVector2d>& points,
                               bool asModelPoints, bool sort, bool merge) {
  std::vector<THVNVector2d> given = points;
  if (asModelPoints)
    for (auto& p : given) p = FGrid.ModelToGrid(p);
  auto result = MXTAxisSegments::Edit(FAxis.GetLine(), FInfo.Segments, index, given, sort, merge);
  // An append without points changes nothing and must not trigger a rebuild.
  if (index < 0 && points.empty()) return;
  FInfo.Segments = std::move(result);
  FGrid.PlacementHook();
  FGrid.Changed(&FGrid, eck::Kind(eck::Refresh));
}

void TMXTAxisEDO::ClearSegments() {
  // An empty list stands for the full axis, so this shows all of it again.
  FInfo.Segments.clear();
  FGrid.PlacementHook();
  FGrid.Changed(&FGrid, eck::Kind(eck::Refresh));
}

std::int32_t TMXTAxisEDO::GetFloorID() const {
  return FGrid.GetFloorID();
}

std::int32_t TMXTAxisEDO::GetEDOID() const {
  return -1;
}

std::shared_ptr<zeb::IZEBRecord> TMXTAxisEDO::GetFloorRecord() const {
  return FGrid.GetFloorRecord();
}

bool TMXTAxisEDO::GetSceneVisible() const {
  return FGrid.GetSceneVisible();
}

// Takes the box of a band around the curve, since the curve's own box would have no width for an
// axis parallel to X or Y. Without a curve or with an empty band the box stays dirty and the old
// one is kept.
void TMXTAxisEDO::CalcBox() {
  auto curve = GetVisibleCurve();
  if (!curve) return;
  const geom::THVNPolygon2d band = geom::THVNPolygon2d::BandPolygon(*curve, 1, 0.5, false);
  const geom::THVNBox2d box = band.Box();
  if (box.IsEmpty()) return;
  const double z = FGrid.GetCachedElevation();
  FBox = {box.X1, box.Y1, z, box.X2, box.Y2, z + 1};
  SetBoxDirty(false);
}

// ---- dimension rows ----

const geom::THVNCustomLine2d* TMXTDimLineEDO::GetCurve() {
  if (!FBuilt && GridElement) {
    FCurve = GridElement->BuildDimLineBetweenAxes(*this);
    // Set even when the result is null, so a row that has no line is tried only once. A rebuild
    // makes new rows and with them a fresh try.
    FBuilt = true;
  }
  return FCurve.get();
}

// ---- the grid carried by an Element row ----

namespace MXTAxisGridCarrier {

namespace {
std::mutex gLock;
// Records the grids made by GridOfElementRow by address. A row carries only an untyped pointer,
// and this map tells whether it is one of these grids. The weak pointers do not keep a grid alive.
std::map<const void*, std::weak_ptr<TMXTCustomAxisGrid>>& Live() {
  static std::map<const void*, std::weak_ptr<TMXTCustomAxisGrid>> live;
  return live;
}
}  // namespace

// Only compares the row's pointer with the map and never reads through it, so a foreign object is
// harmless here and gives null.
std::shared_ptr<TMXTCustomAxisGrid> CarriedGrid(const zeb::IZEBRecord& row) {
  const void* object = row.UserObject();
  if (!object) return nullptr;
  std::lock_guard lock(gLock);
  auto found = Live().find(object);
  return found == Live().end() ? nullptr : found->second.lock();
}

// Returns the grid the row already carries, or builds one from its geometry record and hangs it on
// the row. The row keeps a bare pointer while callers share the ownership, so the grid lives until
// the last caller lets go.
std::shared_ptr<TMXTCustomAxisGrid> GridOfElementRow(const std::shared_ptr<zeb::IZEBRecord>& row) {
  if (!row) return nullptr;
  if (auto carried = CarriedGrid(*row)) return carried;
  // Any other object a row carries (a section) is not ours: a grid row carries none.
  if (row->UserObject()) return nullptr;
  auto built = TMXTAxisFactroy::CreateGridFromRecord(MXTModelDBUtils::GetElementGeoRecord(row));
  if (!built) return nullptr;
  TMXTCustomAxisGrid* raw = built.release();
  // The last holder frees the grid and takes it off its row.
  std::shared_ptr<TMXTCustomAxisGrid> grid(raw, [row](TMXTCustomAxisGrid* grid) {
    {
      // The entry goes before the memory is freed, as a new object could get the same address. The
      // lock ends with this block and is not held while the row is called.
      std::lock_guard lock(gLock);
      Live().erase(grid);
    }
    // A deleter must not throw, and the grid has to be freed even if the row fails.
    try {
      // The row may carry another object by now, which must stay.
      if (!row->IsDeleted() && row->UserObject() == grid) row->SetUserObject(nullptr);
    } catch (...) {
    }
    delete grid;
  });
  {
    std::lock_guard lock(gLock);
    // Entered before the row carries the pointer, so that CarriedGrid can recognise it as soon as
    // it is there.
    Live()[raw] = grid;
  }
  row->SetUserObject(raw);
  return grid;
}

}  // namespace MXTAxisGridCarrier

// ---- the grid element ----

TMXTAxisGridEDO::TMXTAxisGridEDO() = default;

TMXTAxisGridEDO::~TMXTAxisGridEDO() {
  ClearAxes();
}

// Has to run before the infos or the grid are replaced: the elements refer to both, and the rows
// point at the grid's axes.
void TMXTAxisGridEDO::ClearAxes() {
  for (auto& rows : FDimRows) rows.clear();
  FAxes.clear();
}

// Null when the shape is of another type; the conversions below then treat grid and model
// coordinates as the same.
const TMXTPointShape* TMXTAxisGridEDO::PointShape() const {
  return dynamic_cast<const TMXTPointShape*>(GetShape());
}

void TMXTAxisGridEDO::Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
                             std::shared_ptr<IPropValues> propValues) {
  FLastClockWise = false;
  // Made ahead of the base call because LoadShapeFromStream uses the container without a null
  // check.
  FInfos = std::make_unique<TMXTAxisEDOInfoContainer>();
  TMXTCustomModelEdo::Create(parent, std::move(shape), std::move(propValues));
  auto grid = MXTAxisGridCarrier::GridOfElementRow(GetElementRecord());
  if (grid) {
    // Saved infos must be in place before the grid is attached, as attaching matches them to the
    // axes and would otherwise give each axis the defaults.
    if (!IsNewEDO()) LoadInfos();
    AttachAxisGrid(grid);
  }
  // Records the starting direction, so that the first Changed does not take it for a reversal and
  // mirror the segments.
  FLastClockWise = GetClockWise();
}

void TMXTAxisGridEDO::AttachAxisGrid(std::shared_ptr<TMXTCustomAxisGrid> grid) {
  if (!FInfos) FInfos = std::make_unique<TMXTAxisEDOInfoContainer>();
  ClearAxes();
  FGrid = std::move(grid);
  RebuildInfos();
  BuildAxisElements();
}

// Without a row or a GeoData field the container is left empty, and the axes get default infos
// when the grid is attached.
void TMXTAxisGridEDO::LoadInfos() {
  auto row = GetEDORecord();
  if (!FInfos) FInfos = std::make_unique<TMXTAxisEDOInfoContainer>();
  FInfos->Clear();
  if (!row || !row->HasField("GeoData")) return;
  base::TMemoryStream stream;
  MXTCommonUtils::BlobToStream(row->GetValue("GeoData"), stream);
  stream.SetPosition(0);
  LoadShapeFromStream(stream);
}

// An empty stream leaves shape and infos untouched. Data that ends after the shape record leaves
// the shape without infos.
void TMXTAxisGridEDO::LoadShapeFromStream(base::TStream& stream) {
  if (stream.Remaining() == 0) return;
  if (auto shape = TMXTShapeFactroy::ReadShape(stream, GetPropValues())) SetShape(std::move(shape));
  FInfos->Clear();
  if (stream.Remaining() > 0) FInfos->LoadFromStream(stream);
}

void TMXTAxisGridEDO::SaveShapeToStream(base::TStream& stream) const {
  TMXTCustomModelEdo::SaveShapeToStream(stream);
  if (FInfos) {
    FInfos->SaveToStream(stream);
  } else {
    // A zero count keeps the layout complete, so reading finds the count it expects after the
    // shape.
    base::TBinaryWriter(stream).WriteInt32(0);
  }
}

// Keeps the settings of axes that still exist, gives new axes defaults and drops the infos of
// removed ones. The old infos are copied first because Clear destroys them.
void TMXTAxisGridEDO::RebuildInfos() {
  if (!FGrid) return;
  TMXTAxisEDOInfoContainer previous;
  for (int i = 0; i < FInfos->Count(); ++i) {
    auto copy = std::make_unique<TMXTAxisEDOInfo>();
    copy->Assign(FInfos->Item(i));
    previous.Add(std::move(copy));
  }
  FInfos->Clear();
  for (int side : FGrid->GetSides()) {
    const TMXTAxisList& list = *FGrid->GetAxisList(side);
    for (int i = 0; i < list.Count(); ++i) {
      // Side 2 with ID 5 gives 2005. Keys of different sides stay distinct only while the IDs are
      // 0 to 999: ID 1005 on side 0 would equal ID 5 on side 1. BuildAxisElements uses the same
      // formula.
      const std::int32_t key = side * 1000 + list.GetItem(i).GetID();
      // Axes of one side with the same ID share a single info.
      if (FInfos->Find(key)) continue;
      auto info = std::make_unique<TMXTAxisEDOInfo>();
      if (const TMXTAxisEDOInfo* old = previous.Find(key)) {
        info->Assign(*old);
      } else {
        info->Key = key;
      }
      FInfos->Add(std::move(info));
    }
  }
}

// Works in two passes: the first makes the elements and notes which levels occur, the second makes
// the rows. They cannot be merged, since JoinRows needs the levels of all axes.
void TMXTAxisGridEDO::BuildAxisElements() {
  FUsedLevels.reset();
  if (!FGrid) return;
  for (int side : FGrid->GetSides()) {
    TMXTAxisList& list = *FGrid->GetAxisList(side);
    for (int i = 0; i < list.Count(); ++i) {
      TMXTAxis& a = list.GetItem(i);
      TMXTAxisEDOInfo* info = FInfos->Find(side * 1000 + a.GetID());
      if (!info) continue;
      TMXTAxis* o = FGrid->FindOppositeAxis(a);
      // Of two opposite axes only the first met gets an element, which then stands for both.
      if (!o || !FindAxisElement(o)) {
        if (info->AutoSides) {
          // An axis with an opposite is labelled at both ends, a lone one at its start. The radial
          // axes of an arc grid are labelled at their end instead.
          info->DimSides = o ? 3 : 1;
          if (FGrid->GetKind() == agk::Arc && side == axs::BottomBay) info->DimSides = 2;
        }
        auto element = std::make_unique<TMXTAxisEDO>(*this, *info, a);
        element->CalcBox();
        FAxes.push_back(std::move(element));
      }
      // Noted also for an axis that got no element, as its level still needs a row.
      FUsedLevels.set(a.GetLevel());
      if (o) FUsedLevels.set(o->GetLevel());
    }
  }
  for (const auto& element : FAxes) {
    TMXTAxis& a = element->GetGridAxis();
    const int side = a.GetSideKind();
    const int sides = element->GetDimSides();
    if (sides == 1 || sides == 3) JoinRows(side, a);
    if (sides == 2 || sides == 3) {
      TMXTAxis* o = FGrid->FindOppositeAxis(a);
      // The far end uses the opposite axis with its own position and level. Without one the axis
      // itself joins the other side's row, and BuildDimLineBetweenAxes then measures from its end.
      JoinRows(OppositeSide(side), o ? *o : a);
    }
  }
}

// Adds the axis to the rows of one side, once for each used level up to its own. Each entry spans
// the gap from the previous axis (FirstAxis) to its own (SecondAxis), so the first entry of a
// level has no FirstAxis and draws nothing.
void TMXTAxisGridEDO::JoinRows(int side, TMXTAxis& axis) {
  auto& rows = FDimRows[side & 3];
  const double position = axis.GetPosition();
  for (int level = 0; level < 256; ++level) {
    if (!FUsedLevels.test(level)) continue;
    // Levels rise in this loop, so all later ones are too high as well. A level 2 axis joins
    // levels 1 and 2 if both are in use, a level 1 axis only the first.
    if (axis.GetLevel() < level) break;
    auto row = std::make_unique<TMXTDimLineEDO>();
    row->GridElement = this;
    row->Level = static_cast<std::uint8_t>(level);
    row->Side = static_cast<std::uint8_t>(side);
    row->Offset = FGrid->GetLevelOffset(level);
    row->SecondAxis = &axis;
    auto insertAt = rows.end();
    for (auto it = rows.begin(); it != rows.end(); ++it) {
      TMXTDimLineEDO& entry = **it;
      if (entry.Level != level) continue;
      // An axis at an equal position goes behind the existing one and gives a gap of 0.
      if (position >= entry.SecondAxis->GetPosition()) {
        row->FirstAxis = entry.SecondAxis;
        continue;
      }
      // Splits an existing gap. With axes at 0 and 6000, one at 3000 takes 0 as its FirstAxis, and
      // the entry of 6000 now starts from 3000.
      row->FirstAxis = entry.FirstAxis;
      entry.FirstAxis = &axis;
      insertAt = it;
      break;
    }
    // Without a later entry on this level the row goes to the end. Levels are mixed in the list,
    // but entries of one level stay ordered by position.
    rows.insert(insertAt, std::move(row));
  }
}

TMXTAxisEDO* TMXTAxisGridEDO::GetAxisItem(int index) const {
  return index >= 0 && index < GetAxisCount() ? FAxes[index].get() : nullptr;
}

TMXTAxisEDO* TMXTAxisGridEDO::FindAxisElement(const TMXTAxis* axis) const {
  for (const auto& element : FAxes)
    if (&element->GetGridAxis() == axis) return element.get();
  return nullptr;
}

void TMXTAxisGridEDO::MirrorInfos() {
  for (int i = 0; FInfos && i < FInfos->Count(); ++i)
    for (auto& p : FInfos->Item(i).Segments) p.X = -p.X;
}

// Rebuilds everything that depends on the grid, then passes the change on.
void TMXTAxisGridEDO::Changed(TMXTUpdateAbleObject* sender, const void* info) {
  if (!CanNotify()) return;
  const bool cw = GetClockWise();
  auto row = GetEDORecord();
  auto table = row ? row->Table() : nullptr;
  auto db = table ? table->Database() : nullptr;
  // Stored segments must follow an arc grid whose direction was reversed. While the database is
  // loading, the points are left as they were read.
  if (row && !(db && db->IsLoading()) && cw != FLastClockWise) MirrorInfos();
  FLastClockWise = cw;
  // The elements refer to the infos that RebuildInfos destroys, so they go first.
  ClearAxes();
  // Refreshes the elevation before the new elements compute their boxes from it.
  LoadProps(GetPropValues().get());
  RebuildInfos();
  BuildAxisElements();
  SaveGeoData();
  SetBoxDirty(true);
  // A transient grid updates itself but does not run the base class's change handling.
  if (!FTransient) TMXTCustomModelEdo::Changed(sender, info);
}

// Shows the angle of the point shape alone, without the grid's own Angle. If rounding to four
// decimals raises a math error, the unrounded number is shown.
std::string TMXTAxisGridEDO::GetDescriptionText() const {
  const TMXTPointShape* shape = PointShape();
  const double degrees = Hvncommon2d::RadianToDegree(shape ? shape->GetAngle() : 0);
  std::string text;
  try {
    text = base::FRoundToStr(degrees, 4);
  } catch (const base::EMathError&) {
    text = base::FloatToStr(degrees);
  }
  return "轴网转角：" + text + "度";
}

void TMXTAxisGridEDO::CalcBox() {
  const geom::THVNBox2d box = GetAxisExtents(false, false);
  if (box.IsEmpty()) return;
  FBox = {box.X1, box.Y1, FElevation, box.X2, box.Y2, FElevation + 1};
  SetBoxDirty(false);
}

void TMXTAxisGridEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("BottomElev", TPropFloatGetter([](TMXTUpdateAbleObject* object) {
                           auto* edo = dynamic_cast<TMXTAxisGridEDO*>(object);
                           return edo ? edo->GetElevation() : 0.0;
                         }),
                         1);
  values->EndRegister();
}

void TMXTAxisGridEDO::LoadProps(IPropValues* propValues) {
  TMXTCustomModelEdo::LoadProps(propValues);
  if (!GetEDORecord()) return;
  // The factor 1000 brings the floor's value to millimetres, so 3.6 becomes 3600. Without a record
  // or floor the last elevation is kept.
  if (auto floor = GetFloorRecord()) FElevation = floor->GetAsFloat("StructuralElevation") * 1000;
}

double TMXTAxisGridEDO::GetElevation() {
  LoadProps(GetPropValues().get());
  return FElevation;
}

// The copy gets its own infos but shares the grid object, so renaming or respacing an axis through
// one is seen by the other.
std::unique_ptr<TMXTAxisGridEDO> TMXTAxisGridEDO::CloneGrid() const {
  auto clone = std::make_unique<TMXTAxisGridEDO>();
  clone->Create(nullptr, GetShape() ? GetShape()->Clone() : nullptr,
                GetPropValues() ? GetPropValues()->Clone() : nullptr);
  clone->FInfos->Clear();
  for (int i = 0; i < FInfos->Count(); ++i) {
    auto copy = std::make_unique<TMXTAxisEDOInfo>();
    copy->Assign(FInfos->Item(i));
    clone->FInfos->Add(std::move(copy));
  }
  clone->FElevation = FElevation;
  clone->FTransient = FTransient;
  clone->FLastClockWise = FLastClockWise;
  // Comes after the infos and elevation are copied, because it builds the elements that refer to
  // those infos and use that height.
  if (FGrid) clone->AttachAxisGrid(FGrid);
  clone->SaveGeoData();
  return clone;
}

// Answers 1 for grids that count as the same and 0 otherwise. Equal plan boxes with equal element
// IDs are enough; failing that, the axes are compared in order by the end points of their full
// model curves.
int TMXTAxisGridEDO::GetRelation(TMXTAxisGridEDO& other) {
  auto sameBox = [](const TMXTBox3d& a, const TMXTBox3d& b) {
    return Hvncommon2d::SameValue(a.MinX, b.MinX, kTol) &&
           Hvncommon2d::SameValue(a.MinY, b.MinY, kTol) &&
           Hvncommon2d::SameValue(a.MaxX, b.MaxX, kTol) &&
           Hvncommon2d::SameValue(a.MaxY, b.MaxY, kTol);
  };
  auto idOf = [](const TMXTAxisGridEDO& edo) {
    auto geo = MXTModelDBUtils::GetElementGeoRecord(edo.GetElementRecord());
    // Grids without a geometry record both give -1, so for them equal boxes decide.
    return geo && geo->HasField("ElementID") ? geo->GetAsInteger("ElementID") : -1;
  };
  if (sameBox(GetBox(), other.GetBox()) && idOf(*this) == idOf(other)) return 1;
  if (GetAxisCount() != other.GetAxisCount()) return 0;
  for (int i = 0; i < GetAxisCount(); ++i) {
    const geom::THVNCustomLine2d* a = FAxes[i]->GetFullCurve();
    const geom::THVNCustomLine2d* b = other.FAxes[i]->GetFullCurve();
    if (!a || !b || !a->StartPt().IsEqualTo(b->StartPt(), kTol) ||
        !a->EndPt().IsEqualTo(b->EndPt(), kTol))
      return 0;
  }
  return 1;
}

// Adds the grid's Angle, converted from degrees, to the shape's angle, which is already in
// radians.
double TMXTAxisGridEDO::GetRotationRadians() const {
  const double own = Hvncommon2d::DegreeToRadian(FGrid ? FGrid->GetAngle() : 0);
  const TMXTPointShape* shape = PointShape();
  return shape ? own + shape->GetAngle() : own;
}

double TMXTAxisGridEDO::GetNormalizedRotation() const {
  const double r = GetRotationRadians();
  if (!PointShape()) return r;
  const float quarters = static_cast<float>(r / geom::kHalfPi);
  const float fraction = std::fabs(quarters - std::trunc(quarters));
  // Quarter turns count as no rotation. 90 degrees gives a fraction of 0 and 89.95 degrees one of
  // about 0.9994, so both return 0, while 45 degrees gives 0.5 and is returned unchanged. The
  // second test catches values just short of a full quarter.
  if (fraction <= 0.001f || std::fabs(fraction - 1.0f) <= 0.001f) return 0;
  return r;
}

THVNVector2d TMXTAxisGridEDO::GetInsertPoint() const {
  return FGrid ? FGrid->GetInsertPoint() : THVNVector2d();
}

bool TMXTAxisGridEDO::GetClockWise() const {
  return FGrid && FGrid->GetKind() == agk::Arc && FGrid->GetClockWise();
}

// Moves the grid's insertion point to the origin, mirrors, places the result at the shape's
// insertion point and turns it there. With grid insertion (100,0), a mirrored shape at (1000,0)
// and angle 0, (300,50) becomes (200,50), (200,-50) and then (1200,-50).
THVNVector2d TMXTAxisGridEDO::GridToModel(const THVNVector2d& g) const {
  const TMXTPointShape* shape = PointShape();
  if (!shape) return g;
  THVNVector2d p = g - GetInsertPoint();
  if (shape->IsMirrored()) p.Y = -p.Y;
  const THVNVector2d at = shape->GetInsertPoint2d();
  p += at;
  geom::THVNRotateFunc2d::Rotate(p, at, shape->GetAngle());
  return p;
}

// Undoes GridToModel step by step in reverse order; a change to one needs the matching change in
// the other and in CurveToModel.
THVNVector2d TMXTAxisGridEDO::ModelToGrid(const THVNVector2d& m) const {
  const TMXTPointShape* shape = PointShape();
  if (!shape) return m;
  const THVNVector2d at = shape->GetInsertPoint2d();
  THVNVector2d p = m;
  geom::THVNRotateFunc2d::Rotate(p, at, -shape->GetAngle());
  p -= at;
  if (shape->IsMirrored()) p.Y = -p.Y;
  return p + GetInsertPoint();
}

std::unique_ptr<geom::THVNCustomLine2d> TMXTAxisGridEDO::CurveToModel(
    const geom::THVNCustomLine2d& curve) const {
  auto result = curve.Clone();
  const TMXTPointShape* shape = PointShape();
  if (!shape) return result;
  geom::THVNMoveFunc2d::Move(*result, -GetInsertPoint());
  // Mirroring about the X axis is right only here, while the insertion point lies at the origin.
  if (shape->IsMirrored()) geom::THVNMirrorFunc2d::Mirror(*result, {0, 0}, {1, 0});
  const THVNVector2d at = shape->GetInsertPoint2d();
  geom::THVNMoveFunc2d::Move(*result, at);
  geom::THVNRotateFunc2d::Rotate(*result, at, shape->GetAngle());
  return result;
}

// Collects the end points of the visible curves, in grid or model coordinates. Without axes the
// box keeps its inverted start values, so callers test for an empty box.
geom::THVNBox2d TMXTAxisGridEDO::GetAxisExtents(bool gridFrame, bool withLabels) const {
  geom::THVNBox2d box{kGridElementHuge, kGridElementHuge, -kGridElementHuge, -kGridElementHuge};
  auto add = [&box](const THVNVector2d& p) {
    box.X1 = std::min(box.X1, p.X);
    box.Y1 = std::min(box.Y1, p.Y);
    box.X2 = std::max(box.X2, p.X);
    box.Y2 = std::max(box.Y2, p.Y);
  };
  // Only a scene object that offers label allowances adds room for labels; otherwise just the
  // leader length counts.
  const auto* allowance = dynamic_cast<const IMXTAxisLabelAllowance*>(GetSceneObjectIfAny());
  for (const auto& element : FAxes) {
    auto curve = gridFrame ? element->GetVisibleGridCurve() : element->GetVisibleCurve();
    if (!curve) continue;
    THVNVector2d start = curve->StartPt(), end = curve->EndPt();
    if (withLabels) {
      // Past the longest leader of the axis's list, and past the label's room: three times
      // as much at an end that carries a label.
      const TMXTAxisList* list = element->GetGridAxis().GetOwnerList();
      const double leader = list ? list->GetMaxDimLineLength() : 0;
      const double m = allowance ? allowance->LabelAllowance(curve->Length()) : 0;
      const int sides = element->GetDimSides();
      // With m 500, a leader of 2000 and sides 1, the start moves out by 3500 and the end by 2500.
      const double atStart = (sides == 1 || sides == 3 ? 3 * m : m) + leader;
      const double atEnd = (sides == 2 || sides == 3 ? 3 * m : m) + leader;
      start = start - curve->StartDirection() * atStart;
      end = end + curve->EndDirection() * atEnd;
    }
    add(start);
    add(end);
  }
  if (gridFrame && PointShape() && PointShape()->IsMirrored() && !box.IsEmpty()) {
    // Negating X swaps the order of the bounds: 100 to 500 becomes -500 to -100, so the old X1 is
    // kept for the new X2.
    const double x1 = box.X1;
    box.X1 = -box.X2;
    box.X2 = -x1;
  }
  return box;
}

// The first entry of a level has no previous axis and gives 0. Between radial axes of an arc grid
// the value is an angle in radians.
double TMXTAxisGridEDO::GetSpacingBetweenAxes(const TMXTDimLineEDO& row) const {
  if (!row.FirstAxis || !row.SecondAxis) return 0;
  return row.SecondAxis->GetPosition() - row.FirstAxis->GetPosition();
}

std::unique_ptr<geom::THVNCustomLine2d> TMXTAxisGridEDO::BuildDimLineBetweenAxes(
    const TMXTDimLineEDO& row) const {
  if (!row.FirstAxis || !row.SecondAxis || !FGrid) return nullptr;
  const geom::THVNCustomLine2d& c1 = row.FirstAxis->GetLine();
  const geom::THVNCustomLine2d& c2 = row.SecondAxis->GetLine();
  if (c1.Length() < 0.001 && c2.Length() < 0.001) return nullptr;
  // An axis without length has no usable direction, so its end of the row is worked out from the
  // second axis instead.
  const bool firstZero = !(c1.Length() > kTol);
  const bool straight = firstZero || THVNPositionFunc2d::IsParallel(c1, c2, 0.002);
  // An axis of the row's own side is measured from its start; one standing in for a missing
  // opposite axis is measured from its end.
  const bool firstOnSide = row.FirstAxis->GetSideKind() == row.Side;
  const bool secondOnSide = row.SecondAxis->GetSideKind() == row.Side;
  auto endOf = [&row](const geom::THVNCustomLine2d& c, bool onSide, THVNVector2d& direction) {
    // The direction points out of the axis, so the offset moves the row away from the grid's
    // curves.
    direction = onSide ? c.StartDirection() * -1.0 : c.EndDirection();
    return (onSide ? c.StartPt() : c.EndPt()) + direction * row.Offset;
  };
  THVNVector2d d1, d2;
  THVNVector2d start = endOf(c1, firstOnSide, d1);
  const THVNVector2d end = endOf(c2, secondOnSide, d2);
  const bool cw = GetClockWise();
  // Steps from the second point at right angles to its axis by the spacing; the turn depends on
  // the end used and on the grid's direction.
  if (firstZero)
    start = end + d2.RotateHalfPi(secondOnSide ? !cw : cw).Normal() * GetSpacingBetweenAxes(row);
  if (straight) return std::make_unique<geom::THVNLine2d>(start, end);
  // A row at the start lies inside the grid, one at the end outside. With start radius 5000,
  // depths of 12000 in total and offset 800, the radii are 4200 and 17800. An offset larger than
  // the start radius gives a negative value, hence the absolute value below.
  const double radius = firstOnSide ? FGrid->GetStartRadius() - row.Offset
                                    : FGrid->GetAxisList(axs::LeftDepth)->TotalSpacing() +
                                          FGrid->GetStartRadius() + row.Offset;
  const bool major = d1.AngleTo(d2) >= geom::kPi;
  const geom::THVNArcType kind = major ? (cw ? geom::THVNArcType::CW : geom::THVNArcType::CCWMajor)
                                       : (cw ? geom::THVNArcType::CWMajor : geom::THVNArcType::CCW);
  return std::make_unique<geom::THVNArc2d>(start, std::fabs(radius), kind, end);
}

}  // namespace mxt
