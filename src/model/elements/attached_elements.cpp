/*
 * Creates the elements attached to a host element from the attachment table rows of the host's
 * definition, fits them to the host's shape, and either adds them to the model container or
 * discards them. Constructing the list hooks the host shape's change handler, builds and refits; a
 * room host takes its own path, which cuts finishes to walls, slabs and columns. Check then
 * splits, validates and admits the elements, Draw shows them, and Clear lets go of them and puts
 * the handler back. An attached element can have attachments of its own, kept in nested lists that
 * these steps descend into. The outline and message functions at the top serve the room path and
 * Check.
 */
#include "model/elements/attached_elements.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "base/format.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/intersect.h"
#include "geom/position.h"
#include "geom/solid_plane.h"
#include "model/core/check_error_list.h"
#include "model/core/edo_cache_data.h"
#include "model/core/edo_container.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/edo_validation.h"
#include "model/core/model_change.h"
#include "model/core/prop_values_intf.h"
#include "model/elements/draw_operations.h"
#include "model/elements/element_helpers.h"
#include "model/elements/element_split.h"
#include "model/elements/floor_finish_elements.h"
#include "model/elements/room_element.h"
#include "model/elements/slab_elements.h"
#include "model/elements/unit_records.h"
#include "model/elements/wall_elements.h"
#include "model/elements/wall_finish_elements.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"

namespace mxt::MXTAttachedEDOs {

namespace {

constexpr double kMinCeilingArea = 4;
// This limit is per polygon, while kMinCeilingArea applies to the whole overlap, and both must be
// met. A single overlap polygon of area 10 clears the total of 4 but falls below 20 here, so it
// gives no ceiling.
constexpr double kMinPolygonMeasure = 20;

bool Has(const std::string& text, const char* word) {
  return text.find(word) != std::string::npos;
}

}  // namespace

// Cuts the slab with the room and returns one outline per separate outer polygon, so a slab that
// meets a room in two places gives two ceilings. After Normalize, a clockwise polygon counts as a
// hole. The result is empty when the intersection fails or the overlap is too small.
std::vector<geom::THVNMultiPolygon2d> CeilingOutlines(const geom::THVNMultiPolygon2d& slab,
                                                      const geom::THVNMultiPolygon2d& room) {
  std::vector<geom::THVNMultiPolygon2d> outlines;
  bool ok = true;
  geom::THVNMultiPolygon2d overlap =
      geom::THVNIntersectFunc2d::IntPolygon(slab, room, nullptr, geom::kTolerance, &ok);
  if (!ok) return outlines;
  double area = 0;
  std::vector<geom::THVNPolygon2d> outers, holes;
  for (int i = 0; i < overlap.GetCount(); ++i) {
    geom::THVNPolygon2d polygon = overlap.GetItems(i);
    // The total is summed before small or degenerate polygons are skipped, so they still count
    // towards the minimum overlap area.
    area += polygon.Area();
    polygon.Normalize();
    if (polygon.Count() < 3 || std::fabs(polygon.Area()) < kMinPolygonMeasure) continue;
    (polygon.IsClockwise() ? holes : outers).push_back(std::move(polygon));
  }
  if (std::fabs(area) <= kMinCeilingArea) return outlines;
  for (const auto& outer : outers) {
    geom::THVNMultiPolygon2d outline;
    outline.Add(outer);
    for (const auto& hole : holes) {
      // A hole goes to the outer polygon that contains it, touching the edge included; one that
      // lies in none of them is dropped.
      const auto at = geom::THVNPositionFunc2d::PolyPolyPosition(hole, outer);
      if (at == geom::TPolyPosition::Inside || at == geom::TPolyPosition::InsideTouching)
        outline.Add(hole);
    }
    outlines.push_back(std::move(outline));
  }
  return outlines;
}

namespace {

// The union of two ceiling outlines when they join and it is one piece with valid polygons.
bool UniteCeilingOutlines(const geom::THVNMultiPolygon2d& a, const geom::THVNMultiPolygon2d& b,
                          geom::THVNMultiPolygon2d& united) {
  if (a.GetCount() == 0 || b.GetCount() == 0) return false;
  // The first polygon stands for the whole outline when deciding whether the two join, so callers
  // put the outer polygon first, as CeilingOutlines does.
  const int position = static_cast<int>(
      geom::THVNPositionFunc2d::PolyPolyPosition(a.GetItems(0), b.GetItems(0), geom::kTolerance));
  if (position < 1 || position > 6) return false;
  bool ok = true;
  united = geom::THVNIntersectFunc2d::MergePolygon(a, b, nullptr, geom::kTolerance, &ok);
  // A union cannot be smaller than its larger part, so a loss of area means the merge went wrong.
  // The allowance of 100 absorbs rounding: parts of 5000 and 3000 need a union of at least 4900.
  if (!ok || united.Area() < std::max(a.Area(), b.Area()) - 100) return false;
  bool outerSeen = false;
  // Runs backwards because Delete shifts the later polygons down. Slivers below an area of 1 go
  // first, so that they neither fail the validity test nor count as a second outer polygon.
  for (int i = united.GetCount() - 1; i >= 0; --i) {
    auto& polygon = united.GetItems(i);
    if (std::fabs(polygon.Area()) < 1) {
      united.Delete(i);
      continue;
    }
    if (geom::THVNIntersectFunc2d::PolyValidState(polygon) != geom::TPolyValidState::Valid)
      return false;
    if (!united.IsHoleAt(i)) {
      // A second outer polygon means the parts did not grow into one piece, and the caller keeps
      // them apart.
      if (outerSeen) return false;
      outerSeen = true;
    }
    polygon.Normalize(geom::kTolerance);
  }
  return outerSeen;
}

// Nothing when the overlap cannot be measured right.
std::optional<double> OverlapArea(const geom::THVNMultiPolygon2d& a,
                                  const geom::THVNMultiPolygon2d& b) {
  // An empty outline is a measured overlap of zero, which is different from a failed measurement:
  // MergeCeilingParts can still compare it. Otherwise the first polygons alone are measured, so
  // holes do not reduce the area.
  if (a.GetCount() == 0 || b.GetCount() == 0) return 0.0;
  bool ok = true;
  const double area = geom::THVNIntersectFunc2d::IntPolygonArea(a.GetItems(0), b.GetItems(0),
                                                                geom::kTolerance, &ok);
  if (!ok) return std::nullopt;
  return area;
}

}  // namespace

// Starts over after each merge, because the grown outline may now reach a part that was refused
// before. With A, C, B where B lies between the others, A and C fail, A and B merge, and the next
// pass joins C. A merge removes one part, so the loop ends. An empty sameUnderside sets no
// condition.
std::vector<TCeilingPart> MergeCeilingParts(std::vector<TCeilingPart> parts,
                                            const TSameUnderside& sameUnderside) {
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t i = 0; i < parts.size() && !merged; ++i)
      for (std::size_t j = i + 1; j < parts.size() && !merged; ++j) {
        if (sameUnderside && !sameUnderside(parts[i].Slab, parts[j].Slab)) continue;
        geom::THVNMultiPolygon2d united;
        if (!UniteCeilingOutlines(parts[i].Outline, parts[j].Outline, united)) continue;
        // The merged ceiling hangs under the slab it overlaps more. When either overlap cannot
        // be measured the slab is not known: the two parts stay apart, each under its own.
        const auto overlapJ = OverlapArea(united, parts[j].SlabOutline);
        const auto overlapI = OverlapArea(united, parts[i].SlabOutline);
        if (!overlapJ || !overlapI) continue;
        // On equal overlaps part i keeps its slab. Slab and SlabOutline change together, since the
        // next merge measures against the outline of the slab named here.
        if (*overlapJ > *overlapI) {
          parts[i].Slab = parts[j].Slab;
          parts[i].SlabOutline = parts[j].SlabOutline;
        }
        parts[i].Outline = std::move(united);
        // j is greater than i, so erasing it leaves part i in place. The loops stop right after,
        // as the indexes no longer match.
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(j));
        merged = true;
      }
  }
  return parts;
}

// Compares the lower planes, found by moving a top point back along the top normal by the
// thickness. A level slab with its top at 3000 and thickness 120 and one at 3080 with thickness
// 200 both give 2880 and coincide. Elements that are not slabs, and faces whose elevation kind is
// Arch or later, do not qualify unless both arguments are the same element.
bool SlabUndersidesCoincide(TMXTElementDrawObj* a, TMXTElementDrawObj* b) {
  if (a == b) return true;
  auto* slabA = dynamic_cast<TMXTCustomSlabEDO*>(a);
  auto* slabB = dynamic_cast<TMXTCustomSlabEDO*>(b);
  if (!slabA || !slabB) return false;
  for (auto* slab : {slabA, slabB})
    if (auto* face = slab->GetFaceShape(); face && face->GetElevKind() >= fek::Arch) return false;
  auto underside = [](TMXTCustomSlabEDO& slab) {
    geom::THVNPoint3d point, normal;
    slab.GetTopPlanePoint(point);
    slab.GetTopPlaneNormal(normal);
    const double t = slab.GetThickness();
    return geom::THVNPlane3d(
        {point.X - normal.X * t, point.Y - normal.Y * t, point.Z - normal.Z * t}, normal, 0, 0);
  };
  const geom::THVNPlane3d planeA = underside(*slabA);
  const geom::THVNPlane3d planeB = underside(*slabB);
  // The distance of one point tells that the planes coincide only when they are parallel, hence
  // both tests.
  return planeA.IsParallelism(planeB) && std::fabs(planeA.GetDistance(planeB.Point())) <= kTol;
}

// Looks at the newest message and deletes at most that one; entries below firstOwn were there
// before the check began and stay. Messages naming a virtual wall are kept, and with fewEdges so
// are those about overlapping placement.
void ThinRejectedMessages(TMXTCheckEDOErrList& errors, int firstOwn, bool fewEdges) {
  const int last = errors.Count() - 1;
  if (last < firstOwn || last < 0) return;
  const std::string text = errors.GetMessage(last);
  if (Has(text, "虚墙")) return;
  if (fewEdges && (Has(text, "不能与") || Has(text, "重叠布置"))) return;
  errors.Delete(last);
}

// A message must contain all three words to go. The loop runs backwards so that deleting leaves
// the indexes still to visit unchanged, and it stops at firstOwn to spare the caller's earlier
// messages.
void DropSkirtingOverlapMessages(TMXTCheckEDOErrList& errors, int firstOwn) {
  for (int i = errors.Count() - 1; i >= std::max(firstOwn, 0); --i) {
    const std::string text = errors.GetMessage(i);
    if (Has(text, "不能与") && Has(text, "重叠布置") && Has(text, "踢脚")) errors.Delete(i);
  }
}

}  // namespace mxt::MXTAttachedEDOs

// ---- the attached-element list ----

namespace mxt {

namespace {

constexpr int kFloorFinishType = 33;
constexpr int kHungCeilingType = 35;
constexpr int kAttachWallFaceFinishType = 36;
constexpr int kAttachDadoType = 37;
constexpr int kAttachSkirtType = 38;
constexpr int kColumnFinishType = 39;
constexpr int kBackfillType = 46;
// Shared limit with different edges: wall face finishes and dados need more than 100 plus the
// tolerance, skirtings accept 100 less the tolerance. A segment of exactly 100 therefore gets a
// skirting but no wall face finish.
constexpr double kMinSegment = 100;

const TMXTElementTypeSet kPointTypes{3,  4,  5,  6,  7,  10, 11, 13, 14, 21, 24, 25, 26, 27, 28, 29,
                                     31, 39, 42, 45, 52, 53, 54, 55, 56, 66, 71, 74, 82, 83, 89};
const TMXTElementTypeSet kLineTypes{0,  1,  8,  9,  12, 15, 16, 17, 18, 36, 37, 38, 41, 44,
                                    47, 51, 55, 57, 63, 68, 69, 70, 72, 80, 81, 84, 86, 88};

// These are the same three types that TAttachedRoomCaches walks through; a type added here needs
// adding there to get a cache as well.
bool IsAttachWallKind(int type) {
  return type == 0 || type == 1 || type == 69;
}

// The new shape of an attached element of the type, by its shape kind.
std::unique_ptr<TMXTShape> ShapeFor(int type, const zeb::IZEBRecord& definition) {
  // Points are tried before lines, which settles type 55, listed in both sets, as a point. A type
  // in neither set gets a face shape.
  if (kPointTypes.Contains(type))
    return TMXTEDODrawOperator::CreatePointShapeFromRecord(definition);
  if (kLineTypes.Contains(type)) return TMXTEDODrawOperator::CreateLineShapeFromRecord(definition);
  return TMXTEDODrawOperator::CreateFaceShapeFromRecord(definition);
}

// The outline is copied, so one room outline can serve several attachments. The edge info is
// synced after the outline is set, because the definition's own shape may have had a different
// number of edges.
std::unique_ptr<TMXTShape> FaceShapeWith(const zeb::IZEBRecord& definition,
                                         const geom::THVNMultiPolygon2d& outline) {
  auto face = TMXTEDODrawOperator::CreateFaceShapeFromRecord(definition);
  face->SetOutline(std::make_unique<geom::THVNMultiPolygon2d>(outline));
  face->SyncEdgeInfoCount();
  return face;
}

std::unique_ptr<TMXTShape> LineShapeWith(const zeb::IZEBRecord& definition,
                                         std::unique_ptr<geom::THVNCustomLine2d> line) {
  auto shape = TMXTEDODrawOperator::CreateLineShapeFromRecord(definition);
  shape->SetLine(std::move(line));
  return shape;
}

// Writes the element's values into its rows and reads them back.
void Commit(TMXTElementDrawObj& edo) {
  // The values must reach the row before ReloadProps runs, or the reload would bring back the old
  // ones. An element without values or a row is just reloaded. The box is marked dirty because the
  // new values may change its extent.
  auto& values = edo.GetPropValues();
  if (auto row = edo.GetEDORecord(); values && row) values->SavePropData(*row);
  MXTElementDrawObj::ReloadProps(edo);
  edo.SetBoxDirty(true);
}

TMXTEDOCheckContext AttachedContextOf(const TMXTElementDrawObj& edo) {
  auto row = edo.GetEDORecord();
  return {TMXTCustomModelEdo::BoxTreeOf(edo), row ? row->Table().get() : nullptr};
}

// The host definition's rows of an attachment table.
std::vector<std::shared_ptr<zeb::IZEBRecord>> RowsOf(zeb::IZEBTable& table, std::int32_t host) {
  std::vector<std::shared_ptr<zeb::IZEBRecord>> rows;
  // When a table has both columns, ~ElementID is the one that names the host and ElementID is not
  // looked at. A table with neither column gives no rows.
  const char* field = table.HasField("~ElementID") ? "~ElementID" : "ElementID";
  if (!table.HasField(field)) return rows;
  for (int i = 0; i < table.Count(); ++i)
    if (auto row = table.Item(i); row && !row->IsNull(field) && row->GetAsInteger(field) == host)
      rows.push_back(row);
  return rows;
}

// A property of an element definition, from its type's _GEO or _MXT row; empty without one.
std::string DefinitionText(const zeb::IZEBRecord& definition, const char* field) {
  auto table = definition.Table();
  auto db = table ? table->Database() : nullptr;
  auto types = db ? db->TableByName("ElementTypeDict") : nullptr;
  auto type = types ? types->ByID(definition.GetAsInteger("ElementTypeID")) : nullptr;
  if (!type) return {};
  const std::string code = type->GetAsString("Code");
  // The _MXT table is asked before _GEO. A missing table, column or row, or a null value, in the
  // first falls through to the second.
  for (const char* suffix : {"_MXT", "_GEO"}) {
    auto rows = db->TableByName(code + suffix);
    if (!rows || !rows->HasField(field) || !rows->HasField("ElementID")) continue;
    if (auto row = rows->Locate("ElementID", base::Variant(definition.ID()));
        row && !row->IsNull(field))
      return row->GetAsString(field);
  }
  return {};
}

// An insulating wall is judged by its layer nearest the room's centre.
bool MaterialMatches(const TMXTElementDrawObj& host, const std::string& material,
                     const zeb::IZEBRecord& row, int attachedType,
                     const geom::THVNVector2d& roomCentre) {
  // No material on the attachment, or a row with NeedMaterialSame switched off, lets every host
  // pass before its own material is read.
  if (material.empty()) return true;
  if (row.HasField("NeedMaterialSame") && !row.GetAsBoolean("NeedMaterialSame")) return true;
  const TMXTElementDrawObj* subject = &host;
  if (auto* insulating = dynamic_cast<const TMXTInsulatingWallEDO*>(&host))
    if (TMXTElementDrawObj* unit = insulating->FindNearestUnit(roomCentre)) subject = unit;
  const TMXTElementDrawObj& wall = *subject;
  const auto& values = wall.GetPropValues();
  const std::string own =
      values && values->HasField("Material") ? values->GetString("Material") : std::string();
  if (own == material) return true;
  auto table = row.Table();
  auto db = table ? table->Database() : nullptr;
  auto match = db ? db->TableByName("MatchMaterial") : nullptr;
  if (!match) return false;
  for (int i = 0; i < match->Count(); ++i) {
    auto m = match->Item(i);
    // The pairing has a direction: the wall is the subject and the attachment the object. A row
    // written the other way round does not match.
    if (m->GetAsInteger("SubjectElementTypeID") == wall.GetElementTypeID() &&
        m->GetAsInteger("ObjectElementTypeID") == attachedType &&
        m->GetAsString("SubjectMaterial") == own && m->GetAsString("ObjectMaterial") == material)
      return true;
  }
  return false;
}

// Rooms of this many outline edges or more build their attachments with the walls keeping
// their connected groups: the same walls are asked for them once per edge otherwise.
constexpr int kCachedRoomEdges = 50;

// Counts the edges of every polygon of the outline, holes included, so 40 outer edges and a hole
// of 10 reach the cache limit of 50. Without an outline the count is 0.
int AttachedRoomEdgeCount(TMXTRoomEDO& room) {
  auto outline = room.GetOutline2d();
  int edges = 0;
  for (int i = 0; outline && i < outline->GetCount(); ++i) edges += outline->GetItems(i).Count();
  return edges;
}

// Gives every wall, insulating wall and parapet of the room's container a fresh cache for the
// life of the scope, and takes them back at its end.
class TAttachedRoomCaches {
 public:
  explicit TAttachedRoomCaches(TMXTRoomEDO& room) {
    auto* container = TMXTEDOContainer::Of(room);
    if (!container || AttachedRoomEdgeCount(room) < kCachedRoomEdges) return;
    auto it = container->CreateIteratorByTypes(TMXTElementTypeSet{0, 1, 69}, false);
    for (it->First(); !it->Eof(); it->Next()) {
      TMXTElementDrawObj* element = it->Current();
      // An element that already has a cache is left out, so the destructor does not take away a
      // cache that someone else set.
      if (!element || element->GetCacheData()) continue;
      FCaches.push_back(std::make_unique<TMXTModelEdoCacheData>());
      element->SetCacheData(FCaches.back().get());
      FElements.push_back(element);
    }
  }
  ~TAttachedRoomCaches() {
    // The elements are cut loose here, while the caches still exist; the members are destroyed
    // after this body ends. The listed elements must outlive the scope, since they are held as
    // plain pointers.
    for (TMXTElementDrawObj* element : FElements) element->SetCacheData(nullptr);
  }
  TAttachedRoomCaches(const TAttachedRoomCaches&) = delete;
  TAttachedRoomCaches& operator=(const TAttachedRoomCaches&) = delete;

 private:
  std::vector<TMXTElementDrawObj*> FElements;
  std::vector<std::unique_ptr<TMXTModelEdoCacheData>> FCaches;
};

}  // namespace

// The hook is set before Build and the refit comes last, when the attached elements exist. Nested
// lists made during Build run this same constructor with the attached element as their host.
TMXTAttachedEDOList::TMXTAttachedEDOList(TMXTElementDrawObj& host, const TMXTElementTypeSet& filter,
                                         TMXTEDOContainer& container)
    : FContainer(container), FHost(&host) {
  HookHost();
  Build(filter);
  RefitAll();
}

void TMXTAttachedEDOList::HookHost() {
  TMXTShape* shape = FHost ? FHost->GetShape() : nullptr;
  if (!shape) return;
  FPreviousHandler = shape->OnChanged;
  FHooked = true;
  // The handler captures this, so the list must stay at its address while hooked; nested lists are
  // held by pointer for that. The earlier handler runs first. Lists hooked to the same shape must
  // end in reverse order, because each puts back the handler it found.
  shape->OnChanged = [this](TMXTUpdateAbleObject* sender) {
    if (FPreviousHandler) FPreviousHandler(sender);
    // While the list lives, the attached elements follow every change of the host's shape.
    if (FRefitEnabled && dynamic_cast<TMXTShape*>(sender)) RefitAll();
  };
}

void TMXTAttachedEDOList::UnhookHost() {
  if (!FHooked) return;
  FHooked = false;
  if (FHost && FHost->GetShape()) FHost->GetShape()->OnChanged = std::move(FPreviousHandler);
  FPreviousHandler = nullptr;
}

TMXTAttachedEDOList::~TMXTAttachedEDOList() {
  Clear();
}

// Keeps one copy of each text, so a room with ten virtual walls reports them once.
void TMXTAttachedEDOList::AddMessage(const std::string& message) {
  if (std::find(FMessages.begin(), FMessages.end(), message) == FMessages.end())
    FMessages.push_back(message);
}

// Goes through the attachment tables for the host's type and creates one or more elements per
// matching row. Definitions that fail CheckElement leave a message and are skipped. Without a
// manager or a database the list stays empty.
void TMXTAttachedEDOList::Build(const TMXTElementTypeSet& filter) {
  auto manager = MXTElementDrawObj::GetAttachedEDOManager();
  auto hostRow = FHost->GetElementRecord();
  auto hostTable = hostRow ? hostRow->Table() : nullptr;
  auto db = hostTable ? hostTable->Database() : nullptr;
  if (!manager || !db) return;
  std::vector<std::string> names;
  manager->GetAttachedTableNames(FHost->GetElementTypeID(), filter, names);
  auto* room = dynamic_cast<TMXTRoomEDO*>(FHost);
  // Declared outside the room branch so that the wall caches last through the whole loop over the
  // tables and are taken back on return.
  std::optional<TAttachedRoomCaches> caches;
  if (room) {
    caches.emplace(*room);
    bool found = false;
    // The room's height limits and boundary are worked out once here; BuildForRoom,
    // PlaceSkirtingPieces and KeepIfInside all read them from the fields.
    FBottom = room->GetBottomElev();
    FTop = room->GetTopLimit(FNothingAbove, room->GetWallHeightBox(found, true));
    FBoundary = room->GetBoundaryElements(true);
  }
  // 255 in the filter stands for every type, not for an element type of its own.
  const bool all = filter.Contains(255);
  for (const auto& name : names) {
    auto table = db->TableByName(name);
    if (!table) continue;
    const auto rows = RowsOf(*table, hostRow->ID());
    bool placed = false;
    int attachedType = -1;
    for (const auto& row : rows) {
      auto definition = manager->GetAttachedRecord(*row);
      if (!definition) continue;
      const int type = definition->GetAsInteger("ElementTypeID");
      attachedType = type;
      if (!all && !filter.Contains(type)) continue;
      std::string message;
      TMXTElementHelper::CheckElement(definition, message);
      if (!message.empty()) {
        AddMessage(message);
        continue;
      }
      if (room) {
        BuildForRoom(*room, type, definition, *row, placed);
      } else {
        // What is attached to a wall face finish hangs on the finish's parent, not on the finish
        // itself.
        TMXTElementDrawObj* parent =
            FHost->GetElementTypeID() == kAttachWallFaceFinishType ? FHost->GetParentEDO() : FHost;
        CreateAttached(definition, *row, parent, ShapeFor(type, *definition));
      }
    }
    // The three kinds that need a wall report when rows existed but not one piece of the table was
    // kept. A single kept piece from one row is enough to silence the message.
    if (room && !rows.empty() && !placed &&
        (attachedType == kAttachWallFaceFinishType || attachedType == kAttachDadoType ||
         attachedType == kAttachSkirtType)) {
      auto types = db->TableByName("ElementTypeDict");
      auto typeRow = types ? types->ByID(attachedType) : nullptr;
      AddMessage(base::Format(MXTAttachedEDOs::kMsgAttachedNoParent,
                              {typeRow ? typeRow->GetAsString("Description") : std::string()}));
    }
  }
}

// Turns one row into pieces, depending on the type: one face over the room's outline, ceilings per
// slab, finishes per wall segment, or one finish per isolated column. placed is set to true and
// never reset, as Build shares it among the rows of a table.
void TMXTAttachedEDOList::BuildForRoom(TMXTRoomEDO& room, int type,
                                       const std::shared_ptr<zeb::IZEBRecord>& definition,
                                       const zeb::IZEBRecord& row, bool& placed) {
  const auto* outline = room.GetShape() ? room.GetShape()->GetOutline() : nullptr;
  if (!outline) return;
  switch (type) {
    case kFloorFinishType:
    case kHungCeilingType:
    case kBackfillType: {
      if (TMXTElementDrawObj* edo =
              CreateAttached(definition, row, &room, FaceShapeWith(*definition, *outline))) {
        MXTEDOSplit::SetElevations(*edo, true, false, FBottom, FTop);
        Commit(*edo);
        placed = true;
      }
      return;
    }
    case ett::Ceiling: {
      const auto slabs = room.GetCeilingHostSlabs(-1000000);
      if (slabs.empty()) {
        AddMessage(MXTAttachedEDOs::kMsgCeilingNeedsSlab);
        return;
      }
      std::vector<MXTAttachedEDOs::TCeilingPart> parts;
      for (TMXTElementDrawObj* slab : slabs) {
        const auto& values = slab->GetPropValues();
        // Slabs whose top is not above the room's bottom are passed over. The rest give one part
        // per separate overlap with the room.
        if (!values || !(values->GetFloat("TopElev") > FBottom)) continue;
        auto slabOutline = slab->GetOutline2d();
        if (!slabOutline) continue;
        for (auto& part : MXTAttachedEDOs::CeilingOutlines(*slabOutline, *outline))
          parts.push_back({slab, *slabOutline, std::move(part)});
      }
      // The ceilings of slabs that join under the room are one ceiling where their undersides
      // lie in one plane (merged as outlines: the ceilings are not yet part of the model).
      parts = MXTAttachedEDOs::MergeCeilingParts(std::move(parts),
                                                 MXTAttachedEDOs::SlabUndersidesCoincide);
      for (const auto& part : parts)
        if (CreateAttached(definition, row, part.Slab, FaceShapeWith(*definition, part.Outline)))
          placed = true;
      return;
    }
    case kAttachWallFaceFinishType:
    case kAttachDadoType: {
      const std::string material = DefinitionText(*definition, "Material");
      // The centre of the box, not of the outline; it serves to pick the nearest layer of an
      // insulating wall.
      const TMXTBox3d roomBox = room.GetBox();
      const geom::THVNVector2d roomCentre{(roomBox.MinX + roomBox.MaxX) / 2,
                                          (roomBox.MinY + roomBox.MaxY) / 2};
      for (TMXTElementDrawObj* wall : FBoundary) {
        if (!wall || !IsAttachWallKind(wall->GetElementTypeID())) continue;
        if (auto* w = dynamic_cast<TMXTWallEDO*>(wall); w && w->IsVirtualWall()) {
          AddMessage(MXTAttachedEDOs::kMsgFinishOnVirtualWall);
          continue;
        }
        auto* wallLine = LineShapeOf(*wall);
        if (!wallLine || !wallLine->GetLine()) continue;
        const auto start = wallLine->GetLine()->StartPt();
        const auto end = wallLine->GetLine()->EndPt();
        if (wallLine->GetBottomElevAt(start) > FTop || wallLine->GetTopElevAt(end) < FBottom)
          continue;
        // Both ends must start above the room's bottom. With the bottom at 0, a wall that starts
        // at 900 at both ends gets no dado but may get a face finish; one running from 0 to 900
        // can have both.
        const bool aboveRoom =
            wallLine->GetBottomElevAt(start) > FBottom && wallLine->GetBottomElevAt(end) > FBottom;
        if (type == kAttachDadoType && aboveRoom) continue;
        if (!MaterialMatches(*wall, material, row, type, roomCentre)) continue;
        for (auto& segment : room.GetFinishSegments(*wall, room.IsAxisOutside(*wall))) {
          if (!segment || !(segment->Length() > kMinSegment + kTol)) continue;
          TMXTElementDrawObj* piece =
              CreateAttached(definition, row, wall, LineShapeWith(*definition, std::move(segment)));
          auto* finish = dynamic_cast<TMXTWallFinishBaseEDO*>(piece);
          if (!finish) continue;
          double sTop = 0, sBottom = 0, eTop = 0, eBottom = 0;
          // PlacementHook and Commit come before GetElevs, so that the elevations compared below
          // are those of the finish in its place on the wall.
          finish->PlacementHook();
          Commit(*finish);
          finish->GetElevs(sTop, sBottom, eTop, eBottom);
          // The room's limits are applied only where the finish reaches or passes them at its
          // start. With the room's bottom at 0, a finish starting at -200 is set to the room's
          // bottom, while one starting at 900 keeps its own. With nothing above the room the top
          // is left alone.
          const bool doBottom = !(FBottom < sBottom);
          const bool doTop = !FNothingAbove && !(FTop > sTop);
          MXTEDOSplit::SetElevations(*finish, doTop, doBottom, FBottom, FTop);
          Commit(*finish);
          // Comes after the elevations are committed, because the test compares box heights.
          if (KeepIfInside(room, *finish)) {
            placed = true;
          } else {
            Remove(finish);
          }
        }
      }
      return;
    }
    case kAttachSkirtType: {
      // A wall standing on a connected lower element (such as a wall on a lower wall) leaves
      // its skirting to that element where it reaches the room's floor along the room's edge.
      const geom::THVNPolygon2d ring = room.OffsetOutlineToWalls(outline->GetItems(0), true);
      // Cleared per row: within one row an element gets its skirting once, even when several walls
      // lead to it, while the next row may place its own.
      FSkirted.clear();
      auto hostRow = room.GetEDORecord();
      const TMXTEDOCheckContext context{TMXTCustomModelEdo::BoxTreeOf(room),
                                        hostRow ? hostRow->Table().get() : nullptr};
      for (TMXTElementDrawObj* member : FBoundary) {
        if (!member) continue;
        auto* wall = dynamic_cast<TMXTWallEDO*>(member);
        if (wall && wall->IsVirtualWall()) continue;
        bool done = false;
        const TMXTBox3d memberBox = member->GetBox();
        for (TMXTElementDrawObj* related :
             MXTEDOValidation::GetRelatedEDOs(*member, context, nullptr, true)) {
          // A type 253 wall in relation with a connected element gets no skirting of its own,
          // though the connected element may still get one below.
          if (wall && wall->IsType253Wall() && MXTEDOValidation::GetRelation(*member, *related))
            done = true;
          const TMXTBox3d box = related->GetBox();
          auto* axis = LineShapeOf(*related);
          // The lower element must start below this one, stand at or under the room's floor and
          // rise above it. With the floor at 0, a lower wall from -3000 to 200 under a wall
          // starting at 200 takes the skirting; if it ended at 0, the upper wall would keep it.
          if (!(memberBox.MinZ > box.MinZ + kTol) || box.MinZ > FBottom + kTol ||
              !(box.MaxZ > FBottom + kTol) || !axis || !axis->GetLine() ||
              !geom::SharesPart(
                  geom::THVNPositionFunc2d::LinePolyPosition(*axis->GetLine(), ring, kTol)))
            continue;
          if (PlaceSkirtingPieces(room, *related, definition, row)) placed = true;
          done = true;
        }
        // done is set even when the lower element yielded no piece, so the upper one does not step
        // in for it.
        if (!done && PlaceSkirtingPieces(room, *member, definition, row)) placed = true;
      }
      return;
    }
    case kColumnFinishType: {
      for (TMXTElementDrawObj* column : room.GetIsolatedColumns()) {
        if (!column || !column->GetShape()) continue;
        auto shape = TMXTEDODrawOperator::CopyShape(column, nullptr);
        if (!shape) continue;
        auto* finish = dynamic_cast<TMXTIsolatedColumnFinishEDO*>(
            CreateAttached(definition, row, column, std::move(shape)));
        if (!finish) continue;
        finish->CopyHostPointShape();
        MXTEDOSplit::SetElevations(*finish, true, true, FBottom, FTop);
        Commit(*finish);
        placed = true;
      }
      return;
    }
    // placed stays as it was, which is harmless because the message in Build concerns the three
    // wall kinds alone.
    default:
      CreateAttached(definition, row, &room, ShapeFor(type, *definition));
      return;
  }
}

// Places the skirting along one element and returns true if at least one piece was kept. The
// element is recorded before the tests, so one that is turned down is not tried again for the same
// row.
bool TMXTAttachedEDOList::PlaceSkirtingPieces(TMXTRoomEDO& room, TMXTElementDrawObj& edo,
                                              const std::shared_ptr<zeb::IZEBRecord>& definition,
                                              const zeb::IZEBRecord& row) {
  if (std::find(FSkirted.begin(), FSkirted.end(), &edo) != FSkirted.end()) return false;
  FSkirted.push_back(&edo);
  if (auto* w = dynamic_cast<TMXTWallEDO*>(&edo); w && w->IsVirtualWall()) return false;
  if (edo.GetBox().MinZ > room.GetBox().MinZ + kTol) return false;
  bool kept = false;
  for (auto& segment : room.GetFinishSegments(edo, room.IsAxisOutside(edo))) {
    if (!segment || segment->Length() < kMinSegment - kTol) continue;
    TMXTElementDrawObj* piece =
        CreateAttached(definition, row, &edo, LineShapeWith(*definition, std::move(segment)));
    auto* skirt = dynamic_cast<TMXTWallFinishBaseEDO*>(piece);
    if (!skirt) continue;
    skirt->PlacementHook();
    MXTEDOSplit::SetElevations(*skirt, false, true, FBottom, FTop);
    Commit(*skirt);
    if (KeepIfInside(room, *skirt)) {
      kept = true;
    } else {
      Remove(skirt);
    }
  }
  return kept;
}

// Creates one element from the definition, overlays the row's values, and builds its own
// attachments. The shape is handed over. Null comes back when the shape is missing or the
// container creates nothing, so callers test the result.
TMXTElementDrawObj* TMXTAttachedEDOList::CreateAttached(
    const std::shared_ptr<zeb::IZEBRecord>& definition, const zeb::IZEBRecord& row,
    TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape) {
  if (!shape) return nullptr;
  const int type = definition->GetAsInteger("ElementTypeID");
  auto references = MXTElementDrawObj::GetReferenceManager();
  // The reference kind decides the list: hosted elements get the parent, while others are created
  // without one and go to the free list, whatever parent the caller passed.
  const bool hosted = references && references->GetRefKind(type) == erk::Attached;
  TMXTElementDrawObj* edo =
      FContainer.CreateEDO(definition->ID(), definition->GetAsInteger("FloorID"), std::move(shape),
                           hosted ? parent : nullptr);
  if (!edo) return nullptr;
  (hosted ? FHostedElements : FFreeElements).push_back(edo);
  // The tag remembers the attachment row while the element is pending; Accept and Clear set it
  // back to 0.
  edo->SetTag(row.ID());
  // The row's own values stand for the definition's defaults in this attachment.
  if (auto& values = edo->GetPropValues()) {
    for (int i = 0; i < row.FieldCount(); ++i) {
      auto field = row.Field(i);
      const std::string& name = field->Name();
      // Key columns link the row to its host and are not properties. A null leaves the
      // definition's default in force, as do read-only and foreign key targets further down.
      if (name == "ID" || name == "ElementID" || name == "~ElementID" || field->IsNull() ||
          !values->HasField(name))
        continue;
      auto target = values->FindRecordOfField(name);
      auto targetField = target ? target->Field(name) : nullptr;
      if (targetField && targetField->IsReadOnly()) continue;
      if (targetField && targetField->Kind() == zeb::TZEBFieldKind::fkForeignKey) continue;
      values->SetValue(name, field->GetValue());
    }
    // A lintel's row tells whether it sits over or under its opening.
    if (type == ett::Lintel && row.HasField("Position") && !row.IsNull("Position")) {
      const int position = row.GetAsInteger("Position");
      // Set after the copy loop, so it overrides a TopElev taken from the row, and before Commit,
      // so it is saved. Position 0 means the opening's top elevation plus the lintel height, 1 the
      // opening's bottom elevation; other numbers change nothing.
      if (position == 0) values->SetString("TopElev", "洞口顶标高加过梁高度");
      if (position == 1) values->SetString("TopElev", "洞口底标高");
    }
    Commit(*edo);
  }
  if (auto* face = dynamic_cast<TMXTFloorFinishEDO*>(edo)) face->RebuildFaceShape();
  // The nested list ignores the outer filter and takes every type. Its constructor comes back here
  // for attachments of attachments, and the descent goes on until a definition has none.
  if (auto manager = MXTElementDrawObj::GetAttachedEDOManager();
      manager && manager->HasAttached(*definition)) {
    TMXTElementTypeSet all;
    all.Include(255);
    FNestedLists.push_back(std::make_unique<TMXTAttachedEDOList>(*edo, all, FContainer));
  }
  return edo;
}

// Copies the host's line, outline or point into the attached element, by its type. With a room as
// host, ceilings, dados and skirtings keep the shapes that BuildForRoom cut for them. Types not
// listed return before anything is marked dirty or saved.
void TMXTAttachedEDOList::RefitToHost(TMXTElementDrawObj& edo) {
  TMXTElementDrawObj* host = FHost;
  if (!host || !host->GetShape()) return;
  const bool roomHost = host->GetElementTypeID() == ett::Room;
  switch (edo.GetElementTypeID()) {
    case 0:
    case 1:
    case 18:
    case 41:
    case 44:
    case 70:
      TMXTEDODrawOperator::CopyLine(&edo, LineShapeOf(*host));
      break;
    case kFloorFinishType:
    case kHungCeilingType:
    case kBackfillType:
    case 40:
    case 43:
    case 67:
      if (auto* face = dynamic_cast<TMXTFaceShape*>(host->GetShape()))
        TMXTEDODrawOperator::CopyFaceOutline(&edo, face);
      break;
    case ett::Ceiling:
      if (!roomHost)
        if (auto* face = dynamic_cast<TMXTFaceShape*>(host->GetShape()))
          TMXTEDODrawOperator::CopyFaceOutline(&edo, face);
      break;
    case kAttachDadoType:
    case kAttachSkirtType:
      if (!roomHost) {
        TMXTEDODrawOperator::CopyLine(&edo, LineShapeOf(*host));
        if (auto* finish = dynamic_cast<TMXTWallAssociateBaseEDO*>(&edo)) finish->PlacementHook();
      }
      break;
    case kColumnFinishType:
      // The shape comes from the finish's own parent column rather than FHost, which is the room
      // in that case.
      if (TMXTElementDrawObj* column = edo.GetParentEDO())
        TMXTEDODrawOperator::CopyPointShape(&edo, dynamic_cast<TMXTPointShape*>(column->GetShape()),
                                            false);
      break;
    case 42:
    case 45:
      TMXTEDODrawOperator::CopyPointShape(&edo, dynamic_cast<TMXTPointShape*>(host->GetShape()),
                                          false);
      break;
    default:
      return;
  }
  edo.SetBoxDirty(true);
  edo.SaveGeoData();
}

// The elements of this list go before the nested lists, whose hosts they are, so the change passes
// down level by level.
void TMXTAttachedEDOList::RefitAll() {
  if (!FRefitEnabled || !FHost) return;
  for (TMXTElementDrawObj* edo : FFreeElements) RefitToHost(*edo);
  for (TMXTElementDrawObj* edo : FHostedElements) RefitToHost(*edo);
  for (auto& nested : FNestedLists) nested->RefitAll();
}

// Stops the following of the host's shape here and in the nested lists. The hook stays in place
// and still passes changes on to the earlier handler.
TMXTAttachedEDOList& TMXTAttachedEDOList::Freeze() {
  FRefitEnabled = false;
  for (auto& nested : FNestedLists) nested->Freeze();
  return *this;
}

// A piece stays if its outline meets its parent, overlaps the room by more than a touch, and does
// not lie within another boundary element at the same height. A missing outline of the piece,
// parent or room counts as not inside.
bool TMXTAttachedEDOList::KeepIfInside(TMXTRoomEDO& room, TMXTElementDrawObj& piece) {
  auto own = piece.GetOutline2d();
  auto parent = piece.GetParentEDO() ? piece.GetParentEDO()->GetOutline2d() : nullptr;
  auto roomOutline = room.GetOutline2d();
  if (!own || !parent || !roomOutline) return false;
  using geom::THVNPositionFunc2d;
  if (THVNPositionFunc2d::MultiPolyMultiPolyPosition(*own, *parent) == geom::TPolyPosition::Apart)
    return false;
  if (geom::ApartOrTouching(THVNPositionFunc2d::MultiPolyMultiPolyPosition(*own, *roomOutline)))
    return false;
  const TMXTBox3d box = piece.GetBox();
  for (TMXTElementDrawObj* other : FBoundary) {
    if (!other || other == piece.GetParentEDO()) continue;
    const TMXTBox3d otherBox = other->GetBox();
    // Heights that merely meet do not count: a piece from 0 to 3000 is not hidden by an element
    // that starts at 3000.
    if (!(otherBox.MaxZ > box.MinZ && box.MaxZ > otherBox.MinZ)) continue;
    auto outline = other->GetOutline2d();
    if (outline && geom::IsWithin(THVNPositionFunc2d::MultiPolyMultiPolyPosition(*own, *outline)))
      return false;
  }
  return true;
}

// Takes the element out of both lists before freeing it. Callers that are looping over one of
// these lists must loop over a copy.
void TMXTAttachedEDOList::Remove(TMXTElementDrawObj* edo) {
  if (!edo) return;
  for (auto* list : {&FFreeElements, &FHostedElements})
    list->erase(std::remove(list->begin(), list->end(), edo), list->end());
  // Nested lists with this element as host go first, since their destructor still reaches into its
  // shape to put the handler back.
  for (auto it = FNestedLists.begin(); it != FNestedLists.end();)
    if ((*it)->FHost == edo) {
      it = FNestedLists.erase(it);
    } else {
      ++it;
    }
  if (edo->IsNewEDO()) {
    // Never part of the model: unlinked and freed here.
    edo->SetParentEDO(nullptr);
    delete edo;
  } else {
    edo->Delete(0);
  }
}

bool TMXTAttachedEDOList::Accept(TMXTElementDrawObj& edo, TMXTCheckEDOErrList& errors,
                                 int firstOwn) {
  const int type = edo.GetElementTypeID();
  auto* room = dynamic_cast<TMXTRoomEDO*>(FHost);
  // These four kinds in a room enter the container without Validate, so they add no validation
  // messages.
  const bool roomFinish = room && (type == kAttachWallFaceFinishType || type == kAttachDadoType ||
                                   type == kAttachSkirtType || type == kColumnFinishType);
  if (roomFinish ||
      MXTEDOValidation::Validate(edo, true, true, true, &errors, AttachedContextOf(edo))) {
    FContainer.AddEDO(edo);
    edo.SetTag(0);
    return true;
  }
  if (room) {
    int edges = 0;
    if (const auto* outline = room->GetShape()->GetOutline())
      for (int i = 0; i < outline->GetCount(); ++i) edges += outline->GetItems(i).GetEdgeCount();
    // A room with 49 outline edges keeps its overlap messages; from 50 edges on they are thinned
    // out.
    MXTAttachedEDOs::ThinRejectedMessages(errors, firstOwn, edges < 50);
  }
  Remove(&edo);
  return false;
}

// Returns how many elements were admitted, nested ones included. firstOwn is taken before the
// nested lists run, so their messages count as this list's own. FChecked tells Clear that the free
// elements have been dealt with.
int TMXTAttachedEDOList::Check(TMXTCheckEDOErrList& errors) {
  const int firstOwn = errors.Count();
  FChecked = true;
  int count = 0;
  // Nested lists are checked before their hosts, because a host that Accept turns down takes its
  // nested list with it.
  for (auto& nested : FNestedLists) count += nested->Check(errors);
  // A copy, because Accept removes rejected elements from the list during the loop; the hosted
  // list is copied for the same reason.
  const auto free = FFreeElements;
  for (auto it = free.rbegin(); it != free.rend(); ++it) {
    TMXTElementDrawObj* edo = *it;
    if (edo->GetRefKind() != erk::Attached) TMXTEDOSplitHelper::SplitByHosts(*edo, true, &errors);
    count += Accept(*edo, errors, firstOwn);
  }
  const auto hosted = FHostedElements;
  for (auto it = hosted.rbegin(); it != hosted.rend(); ++it) {
    TMXTElementDrawObj* edo = *it;
    // Elements on a host that is itself still new are split but neither validated, added nor
    // counted; they stay with their parent.
    if (edo->GetParentEDO() == FHost && FHost->IsNewEDO()) {
      TMXTEDOSplitHelper::SplitByHosts(*edo, true, &errors);
      continue;
    }
    count += Accept(*edo, errors, firstOwn);
  }
  // Build's messages are added after the elements are checked, so the thinning in Accept cannot
  // delete them. Clearing them afterwards keeps a second Check from repeating them.
  for (const auto& message : FMessages) errors.Add(message);
  if (dynamic_cast<TMXTRoomEDO*>(FHost))
    MXTAttachedEDOs::DropSkirtingOverlapMessages(errors, firstOwn);
  FMessages.clear();
  return count;
}

namespace {

// An element drawn through its units (reference kind 2) counts as drawn once one unit is.
bool AttachedIsDrawn(const TMXTElementDrawObj& edo) {
  if (edo.HasSceneObject()) return true;
  if (edo.GetRefKind() != erk::UnitOwner) return false;
  for (int i = 0; i < edo.SubEDOCount(); ++i)
    if (const TMXTElementDrawObj* unit = edo.GetSubEDO(i); unit && unit->HasSceneObject())
      return true;
  return false;
}

}  // namespace

void TMXTAttachedEDOList::Draw(IMXTSceneContext* scene, IMXTDisplayStyleService* styles,
                               bool useLayerSetting) {
  for (const auto* list : {&FFreeElements, &FHostedElements})
    for (TMXTElementDrawObj* edo : *list) {
      // Elements already in the scene are skipped, so Draw can be called again after more have
      // been added.
      if (AttachedIsDrawn(*edo)) continue;
      const bool visible = !useLayerSetting ||
                           MXTAttachedEDOs::IsLayerTypeVisible(FContainer, edo->GetElementTypeID());
      TMXTEDODrawOperator::AddToScene(scene, edo, styles, visible);
      // When both have scene objects, the host's visibility replaces the one worked out from the
      // layer setting.
      if (auto* own = edo->GetSceneObjectIfAny())
        if (auto* host = FHost ? FHost->GetSceneObjectIfAny() : nullptr)
          own->SetVisible(host->GetVisible());
    }
  for (auto& nested : FNestedLists) nested->Draw(scene, styles, useLayerSetting);
}

// Lets go of the elements in an order that keeps pointers valid, then detaches from the host. A
// second call finds empty lists and no hook, so the destructor may follow an explicit Clear.
void TMXTAttachedEDOList::Clear() {
  // New elements on another parent, such as a wall of the room, are freed here. Those whose parent
  // is the host stay with it and just lose their tag. The copy is needed because Remove edits the
  // list.
  for (TMXTElementDrawObj* edo : std::vector<TMXTElementDrawObj*>(FHostedElements))
    if (edo->GetParentEDO() != FHost && edo->IsNewEDO()) Remove(edo);
  for (TMXTElementDrawObj* edo : FHostedElements) edo->SetTag(0);
  FHostedElements.clear();
  // Nested lists must unhook before the free elements below are deleted, as those may be their
  // hosts.
  for (auto& nested : FNestedLists) nested->Clear();
  FNestedLists.clear();
  for (TMXTElementDrawObj* edo : std::vector<TMXTElementDrawObj*>(FFreeElements)) {
    edo->SetTag(0);
    // Without a Check, new elements still belong to this list and are freed. After one, those left
    // in the list have been given to the container.
    if (!FChecked && edo->IsNewEDO()) {
      edo->SetParentEDO(nullptr);
      delete edo;
    }
  }
  FFreeElements.clear();
  // Must come before FHost is set to null, since it finds the shape through FHost.
  UnhookHost();
  FHost = nullptr;
}

namespace MXTAttachedEDOs {

namespace {
// A static inside the function is created at first use, so the hook can be set from other static
// initialisers. One hook serves the whole program.
TLayerTypeVisible& LayerTypeVisibleHook() {
  static TLayerTypeVisible hook;
  return hook;
}
}  // namespace

void SetLayerTypeVisibleHook(TLayerTypeVisible hook) {
  LayerTypeVisibleHook() = std::move(hook);
}

// With no hook set, every element type counts as visible.
bool IsLayerTypeVisible(TMXTEDOContainer& container, int elementType) {
  const TLayerTypeVisible& hook = LayerTypeVisibleHook();
  return !hook || hook(container, elementType);
}

// Builds, checks and places a room's attachments under one model change, and returns how many were
// admitted. It gives 0 when the room has no container or the change cannot be opened.
int PlaceRoomFinishes(TMXTRoomEDO& room, TMXTCheckEDOErrList* errors) {
  TMXTEDOContainer* container = TMXTEDOContainer::Of(room);
  if (!container) return 0;
  // Held until the function returns and declared before the helper, so the change outlives all the
  // work done through the helper.
  auto change = MXTEDOSplit::OpenChange(room, kCaptionPlaceAttached);
  if (!change) return 0;
  TMXTCheckEDOErrList own;
  TMXTCheckEDOErrList& list = errors ? *errors : own;
  TMXTElementTypeSet all;
  all.Include(255);
  TMXTAttachedEDODrawHelper helper(room, all, *container);
  helper.GetList();
  const int count = helper.Check(list);
  helper.Clear();
  // A caller that passes a list gets the messages in it and reports them itself; otherwise they go
  // to the container against the room.
  if (!errors)
    for (int i = 0; i < own.Count(); ++i) container->ReportCheckError(room, own.GetMessage(i));
  return count;
}

// Hands the placing function to the room elements as a callback, so that they can start the
// placement through it.
void InstallRoomFinishPlacer() {
  MXTRoomElements::SetRoomFinishPlacer([](TMXTRoomEDO& room, TMXTCheckEDOErrList* errors) {
    return PlaceRoomFinishes(room, errors);
  });
}

}  // namespace MXTAttachedEDOs

}  // namespace mxt
