/*
 * Works out the value of named reference elevations for an element and refreshes dependent
 * elements when another one changes. A name in an elevation expression reaches GetVariableValue,
 * and the calculator takes its value from a host, from the best neighbour found by plan position,
 * or from the floor. Change notices run the opposite way: EDOChanged queries the box tree around
 * the element, and RecalcDependents refreshes, level by level, those whose expressions use a name
 * the changed type supplies. Inside a batch these refreshes are queued by id until the last
 * EndBatch. Shapes and floor limits are in millimetres, while the values handed to expressions are
 * in metres.
 */
#include "model/core/elevation_service.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/str_utils.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "geom/intersect.h"
#include "geom/position.h"
#include "geom/region_positions.h"
#include "model/core/box_tree_service.h"
#include "model/core/common_utils.h"
#include "model/core/element_draw_obj.h"
#include "model/core/model_db_utils.h"
#include "model/core/project_model_state.h"
#include "model/core/region_service.h"
#include "model/core/shape_kinds.h"

namespace mxt {

// Indexed by reference id.
const std::array<TMXTRefElevRule, kRefElevRuleCount> kRefElevRules = {{
    {0, false, false},  // 0
    {0, false, false},  // 1
    {4, true, true},    // 2
    {3, true, true},    // 3
    {4, true, true},    // 4
    {3, true, true},    // 5
    {6, false, false},  // 6
    {6, true, true},    // 7
    {7, false, false},  // 8
    {7, false, false},  // 9
    {3, true, true},    // 10
    {2, false, true},   // 11
    {2, false, false},  // 12
    {2, true, true},    // 13
    {2, false, false},  // 14
    {0, false, false},  // 15
    {3, true, true},    // 16
    {0, false, false},  // 17
    {2, true, true},    // 18
    {2, false, false},  // 19
    {3, true, false},   // 20
    {6, false, true},   // 21
    {6, false, false},  // 22
    {2, false, false},  // 23
    {6, false, false},  // 24
    {6, true, true},    // 25
    {6, false, false},  // 26
    {2, false, true},   // 27
    {6, true, true},    // 28
}};

namespace {

constexpr double kElevTol = geom::kTolerance;
constexpr double kHuge = 1.7e308;
constexpr double kFar = 1e10;
// Bits of a rule's Flags, naming the floors to search. Flags 3 means the own floor and those
// above, 6 the own floor and those below, 4 only those below, and 0 none.
constexpr std::uint8_t kAbove = 1;
constexpr std::uint8_t kOwn = 2;
constexpr std::uint8_t kBelow = 4;
constexpr int kIsolatedColumnFinish = 39;
constexpr int kCutOffType = 70;  // takes no elevation from a host

bool In(int id, std::initializer_list<int> ids) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Reference ids whose search ignores the floor's vertical range.
bool Unbounded(int id) {
  return In(id, {25, 26, 28});
}

// Dependants may sit on other floors, so a change looks for them over the same plan area at every
// height.
TMXTBox3d StretchedVertically(TMXTBox3d box) {
  box.MinZ = -kHuge;
  box.MaxZ = kHuge;
  return box;
}

// A box with no extent along one axis counts as not proper, and ElementMoved then makes no query
// for it.
bool IsProper(const TMXTBox3d& b) {
  return b.MaxX > b.MinX && b.MaxY > b.MinY && b.MaxZ > b.MinZ;
}

// A field of the rows an elevation reads for nearly every element: the name's hash is worked
// out once, while the field is still found through the row's schema of the moment.
struct TNamedField {
  explicit TNamedField(std::string_view name) : Name(name), Hash(zeb::FieldNameHash(name)) {}
  std::string_view Name;
  std::uint64_t Hash;
};

const TNamedField kStructuralElevation("StructuralElevation");
const TNamedField kHeight("Height");
const TNamedField kStdFloorCount("StdFloorCount");
const TNamedField kRegionID("RegionID");

double FloatOf(const zeb::IZEBRecord& row, const TNamedField& f) {
  const int field = row.FieldIndex(f.Name, f.Hash);
  return field >= 0 ? row.GetAsFloat(field) : row.GetAsFloat(f.Name);  // the latter raises
}

std::int32_t IntegerOf(const zeb::IZEBRecord& row, const TNamedField& f) {
  const int field = row.FieldIndex(f.Name, f.Hash);
  return field >= 0 ? row.GetAsInteger(field) : row.GetAsInteger(f.Name);
}

// Floors of the same region before (above) or after (below) a floor in table order, nearest
// first.
std::vector<std::shared_ptr<zeb::IZEBRecord>> NeighbourFloors(const zeb::IZEBTable& floors,
                                                              const zeb::IZEBRecord& floor,
                                                              bool above) {
  // Table order runs from top to bottom, so "above" walks towards row 0. For rows A, B, C of one
  // region, the floors above C are B, then A. Rows of other regions are stepped over without
  // ending the walk. The index test matters when looking below: from index -1 the walk would
  // otherwise begin at row 0.
  std::vector<std::shared_ptr<zeb::IZEBRecord>> result;
  const int index = floors.IndexOf(floor);
  const std::int32_t region = IntegerOf(floor, kRegionID);
  const int step = above ? -1 : 1;
  for (int i = index + step; index >= 0 && i >= 0 && i < floors.Count(); i += step) {
    auto row = floors.Item(i);
    if (IntegerOf(*row, kRegionID) == region) result.push_back(row);
  }
  return result;
}

bool HasNeighbourFloor(const zeb::IZEBTable& floors, const zeb::IZEBRecord& floor, bool above) {
  return !NeighbourFloors(floors, floor, above).empty();
}

// The row stands for StdFloorCount equal storeys, and the result is in millimetres. Three storeys
// of 3 m from -0.05 m give (3 * 3 - 0.05) * 1000 = 8950.
double FloorTop(const zeb::IZEBRecord& floor) {
  return (IntegerOf(floor, kStdFloorCount) * FloatOf(floor, kHeight) +
          FloatOf(floor, kStructuralElevation)) *
         1000;
}

double FloorBottom(const zeb::IZEBRecord& floor) {
  return FloatOf(floor, kStructuralElevation) * 1000;
}

TMXTElementDrawObj* EDOOfID(const zeb::IZEBTable& table, std::int64_t id) {
  auto row = table.ByID(static_cast<std::int32_t>(id));
  return row ? MXTElementDrawObj::EDOOfRecord(*row) : nullptr;
}

// The types of a reference row: ids separated by commas.
TMXTElementTypeSet TypesOf(const std::string& text) {
  TMXTElementTypeSet types;
  for (const auto& part : base::SplitString(text, ',')) {
    int id = 0;
    // A part that is no number is dropped, not counted as 0, so damaged text cannot bring in type
    // 0.
    if (base::TryStrToInt(part, id)) types.Include(id);
  }
  return types;
}

bool HasVertex(const geom::THVNMultiPolygon2d& outline) {
  for (int i = 0; i < outline.GetCount(); ++i)
    if (outline.GetItems(i).Count() > 0) return true;
  return false;
}

const geom::THVNCustomLine2d* ElevAxisOf(const TMXTElementDrawObj& edo) {
  const IMXTLineShape* line = MXTShapeKinds::AsLineShape(edo.GetShape());
  return line ? line->GetLine() : nullptr;
}

}  // namespace

// ---- the calculator ----

struct TMXTEDOElevCalculator::TSearch {
  int Id = 0;
  TMXTRefElevRule Rule;
  TMXTElementTypeSet Types;
  std::unique_ptr<geom::THVNMultiPolygon2d> Outline;
  // The outline taken apart once: every candidate on every floor is placed against it.
  std::optional<geom::THVNRegionPositions2d> OutlinePositions;
  std::shared_ptr<IMXTList> Candidates;
  geom::THVNVector2d Point;
  const IMXTLineShape* Line = nullptr;           // the evaluated element's, when it has one
  const geom::THVNCustomLine2d* Axis = nullptr;  // its axis
  bool PointShape = false;
};

TMXTEDOElevCalculator::TMXTEDOElevCalculator(std::shared_ptr<zeb::IZEBTable> edoTable,
                                             std::shared_ptr<IMXTEDOBoxTreeService> boxTree,
                                             std::shared_ptr<zeb::IZEBTable> floorTable,
                                             std::shared_ptr<zeb::IZEBTable> refElevTypes)
    : FEDOTable(std::move(edoTable)),
      FRefElevTypes(std::move(refElevTypes)),
      FFloorTable(std::move(floorTable)),
      FBoxTree(std::move(boxTree)) {}

// Returns metres. found tells a known name with value 0 from a name that has no row, so callers
// must look at it before using the result. FCurrentEDO is set here because the methods below read
// the element from it instead of taking it as an argument.
double TMXTEDOElevCalculator::GetValue(TMXTElementDrawObj* edo, const std::string& name,
                                       bool& found, const geom::THVNVector2d& point) {
  found = false;
  if (!FRefElevTypes || !edo) return 0;
  std::shared_ptr<zeb::IZEBRecord> row;
  // While rows are kept, a name is located once and a miss is remembered too, as a null row.
  // Changes to the set of names are then not seen until KeepRowsFound(false) clears the map.
  if (!FKeepRowsFound) {
    row = FRefElevTypes->Locate("Description", base::Variant(name));
  } else if (auto kept = FRowsFound.find(name); kept != FRowsFound.end()) {
    row = kept->second;
  } else {
    row = FRefElevTypes->Locate("Description", base::Variant(name));
    FRowsFound.emplace(name, row);
  }
  if (!row) return 0;
  found = true;
  FCurrentEDO = edo;
  return Evaluate(point, *row);
}

void TMXTEDOElevCalculator::KeepRowsFound(bool keep) {
  FKeepRowsFound = keep;
  // Both caches go together, so the next keeping period starts from the tables as they are then.
  if (!keep) {
    FRowsFound.clear();
    FFloorsFound.clear();
  }
}

double TMXTEDOElevCalculator::SectionHeight() const {
  const auto& values = FCurrentEDO->GetPropValues();
  return values ? values->GetFloat("SectionHeight") : 0;
}

// The elevation in metres when no element supplies one. For a floor at 3 with Height 3 and a
// SectionHeight of 500, id 1 gives the top, 6; id 15 gives 6 - 0.5 = 5.5; id 22 gives 3 + 0.5 =
// 3.5; id 17 gives 0; and id 2 gives the bottom, 3. The top here is one storey up, without
// StdFloorCount.
double TMXTEDOElevCalculator::FloorDefault(int id) {
  if (!FFloorTable) return 0;
  // Nearly every element's elevations fall back on its floor: while rows are kept, the
  // floor's levels are read once a floor, not for each evaluation. Otherwise the row and its
  // fields are read anew, an edited floor seen at once.
  TFloorLevels asked;
  TFloorLevels* floor = &asked;
  const std::int32_t floorID = FCurrentEDO->GetFloorID();
  if (FKeepRowsFound) {
    // added is true only on the first request for this floor. A floor that does not exist is
    // remembered as a null row, and its values are read below only when an id needs them.
    auto [it, added] = FFloorsFound.try_emplace(floorID);
    floor = &it->second;
    if (added) floor->Row = FFloorTable->ByID(floorID);
  } else {
    asked.Row = FFloorTable->ByID(floorID);
  }
  if (!floor->Row) return 0;
  if (!floor->Bottom) floor->Bottom = FloatOf(*floor->Row, kStructuralElevation);
  const double bottom = *floor->Bottom;
  if (In(id, {1, 3, 5, 10, 11, 12, 13, 15, 18, 25, 27})) {
    if (!floor->Height) floor->Height = FloatOf(*floor->Row, kHeight);
    const double top = bottom + *floor->Height;
    return id == 15 ? top - SectionHeight() * 0.001 : top;
  }
  if (id == 17) return 0;
  return In(id, {22, 23, 24}) ? bottom + SectionHeight() * 0.001 : bottom;
}

// Parents of the element's own type are passed over, so a unit inside a composite of the same type
// finds what carries the composite. Null when the chain ends without another type.
TMXTElementDrawObj* TMXTEDOElevCalculator::FindHost() const {
  const int type = FCurrentEDO->GetElementTypeID();
  for (TMXTElementDrawObj* p = FCurrentEDO->GetParentEDO(); p; p = p->GetParentEDO())
    if (p->GetElementTypeID() != type) return p;
  return nullptr;
}

// The row's id selects the rule and the source. Ids 0, 1, 15 and 23 use the floor alone, the host
// ids ask the nearest parent of another type, and the rest search the neighbours. Id 12 is a host
// id for lintels only. Sources without an answer fall back on FloorDefault, which is already in
// metres, whereas ElevOf gives millimetres and is scaled by 0.001.
double TMXTEDOElevCalculator::Evaluate(const geom::THVNVector2d& point,
                                       const zeb::IZEBRecord& row) {
  const int id = row.ID();
  if (id < 0 || id >= kRefElevRuleCount || !FCurrentEDO) return 0;
  if (In(id, {0, 1, 15, 23})) return FloorDefault(id);
  const bool fromHost =
      In(id, {13, 14, 18, 19, 27}) || (id == 12 && FCurrentEDO->GetElementTypeID() == ett::Lintel);
  if (fromHost) {
    // This type gets plain 0 here, not the floor's elevation.
    if (id != 12 && FCurrentEDO->GetElementTypeID() == kCutOffType) return 0;
    TMXTElementDrawObj* host = FindHost();
    return host ? ElevOf(*host, id, point) * 0.001 : FloorDefault(id);
  }
  TMXTElementDrawObj* found = Search(id, row, point);
  return found ? ElevOf(*found, id, point) * 0.001 : FloorDefault(id);
}

// Reads the elevation, in millimetres, that e offers for a reference id. An element of kind 2
// answers through its units of kind 3, taking the highest or lowest as the rule says: tops of 3000
// and 3300 give 3300 under a maximising rule that reads the top.
double TMXTEDOElevCalculator::ElevOf(TMXTElementDrawObj& e, int id,
                                     const geom::THVNVector2d& point) {
  const TMXTRefElevRule rule = kRefElevRules[id];
  if (e.GetRefKind() == 2) {
    double best = rule.Maximize ? -kHuge : kHuge;
    bool any = false;
    for (int i = 0; i < e.SubEDOCount(); ++i) {
      TMXTElementDrawObj* sub = e.GetSubEDO(i);
      if (!sub || sub->GetRefKind() != 3) continue;
      const double v = ElevOf(*sub, id, point);
      best = rule.Maximize ? std::max(best, v) : std::min(best, v);
      any = true;
    }
    // Without units the element's own shape answers, not an elevation at infinity.
    if (any) return best;
  }
  double top = 0, bottom = 0;
  if (const TMXTShape* shape = e.GetShape()) {
    // A point shape has one top and one bottom. Other shapes may slope, so they are read at the
    // asked point.
    if (MXTShapeKinds::AsPointShape(shape)) {
      top = shape->GetTopElev();
      bottom = shape->GetBottomElev();
    } else {
      top = shape->GetTopElevAt(point);
      bottom = shape->GetBottomElevAt(point);
    }
  }
  // These sizes belong to the element being evaluated, not to e. With e's top at 3000 and an own
  // SectionHeight of 500, id 16 gives 2500 and id 11 gives 3500.
  const auto& values = FCurrentEDO->GetPropValues();
  const double sectionHeight = values ? values->GetFloat("SectionHeight") : 0;
  const double height = values ? values->GetFloat("Height") : 0;
  double value = 0;
  if (In(id, {0, 1, 15, 17, 23})) {
    value = 0;
  } else if (In(id, {6, 8, 9, 12, 14, 19, 20, 26})) {
    value = bottom;
  } else if (In(id, {22, 24})) {
    value = bottom + sectionHeight;
  } else if (In(id, {11, 27})) {
    value = top + sectionHeight;
  } else if (In(id, {16, 21})) {
    value = top - sectionHeight;
  } else if (id == 28) {
    value = top - height;
  } else {
    value = top;
  }
  // A floor row repeated as several storeys is drawn once, so the value is raised to its topmost
  // storey: StdFloorCount 5 and Height 3 add (5 - 1) * 3 * 1000 = 12000. Units get this shift in
  // their own call, and the composite returns before reaching it, so it is applied once.
  if (rule.Maximize && (rule.Flags & kBelow)) {
    auto floor = FFloorTable ? FFloorTable->ByID(e.GetFloorID()) : nullptr;
    if (floor)
      value += (floor->GetAsInteger("StdFloorCount") - 1) * floor->GetAsFloat("Height") * 1000;
  }
  return value;
}

// Finds the element that supplies the reference, or null. Floors are tried in a fixed order, own
// first, then above, then below, each side nearest first. The first floor with a match ends the
// search, so a better match farther away is not considered. Without an own floor the list stays
// empty and the result is null.
TMXTElementDrawObj* TMXTEDOElevCalculator::Search(int id, const zeb::IZEBRecord& row,
                                                  const geom::THVNVector2d& point) {
  TSearch search;
  search.Id = id;
  search.Rule = kRefElevRules[id];
  search.Point = point;
  auto ownFloor = FFloorTable ? FFloorTable->ByID(FCurrentEDO->GetFloorID()) : nullptr;
  std::vector<std::shared_ptr<zeb::IZEBRecord>> floors;
  if (ownFloor) {
    if (search.Rule.Flags & kOwn) floors.push_back(ownFloor);
    if (search.Rule.Flags & kAbove)
      for (auto& f : NeighbourFloors(*FFloorTable, *ownFloor, true)) floors.push_back(f);
    if (search.Rule.Flags & kBelow)
      for (auto& f : NeighbourFloors(*FFloorTable, *ownFloor, false)) floors.push_back(f);
  }
  search.Types = TypesOf(row.GetAsString("ElementTypeSet"));

  if (FCurrentEDO->GetElementTypeID() == kIsolatedColumnFinish) {
    search.Outline = FCurrentEDO->GetOutline2d();
  } else if (TMXTShape* shape = FCurrentEDO->GetShape()) {
    if (const geom::THVNMultiPolygon2d* outline = shape->GetOutline())
      search.Outline = outline->Clone();
  }
  // Candidates are judged by their position against this outline, so an element without one finds
  // nothing and falls back on the floor.
  if (!search.Outline || !HasVertex(*search.Outline)) return nullptr;
  search.OutlinePositions.emplace(*search.Outline);
  search.Line = MXTShapeKinds::AsLineShape(FCurrentEDO->GetShape());
  search.Axis = search.Line ? search.Line->GetLine() : nullptr;
  search.PointShape = MXTShapeKinds::AsPointShape(FCurrentEDO->GetShape()) != nullptr;

  TMXTBox3d box = FCurrentEDO->GetBox();
  box.MinZ = -kFar;
  box.MaxZ = kFar;
  // The box is closed only on a side the rule does not search and where a neighbour floor exists.
  // Flags 2 on a middle floor from 0 to 3000 gives 0 to 3000, and Flags 6 leaves the lower side
  // open. On the top or bottom floor of a region that side stays open, so elements beyond the
  // floor's limit are still found.
  if (!Unbounded(id) && ownFloor) {
    if (HasNeighbourFloor(*FFloorTable, *ownFloor, true) && !(search.Rule.Flags & kAbove))
      box.MaxZ = FloorTop(*ownFloor);
    if (HasNeighbourFloor(*FFloorTable, *ownFloor, false) && !(search.Rule.Flags & kBelow))
      box.MinZ = FloorBottom(*ownFloor);
  }
  // One query serves all the floors; FindBestOnFloor picks out the ids of its own floor.
  search.Candidates = FBoxTree->Query(box, false);
  for (const auto& floor : floors)
    if (TMXTElementDrawObj* best = FindBestOnFloor(search, *floor)) return best;
  return nullptr;
}

// Picks the best candidate on one floor in a single pass, keeping one winner for each of three
// ranks. First comes an element that holds the whole evaluated outline, then the one sharing the
// largest area with it, and last one that touches a long edge of a line element. A lower rank
// counts only when the higher ones are empty, whatever the elevations are.
TMXTElementDrawObj* TMXTEDOElevCalculator::FindBestOnFloor(const TSearch& search,
                                                           const zeb::IZEBRecord& floor) {
  using geom::THVNIntersectFunc2d;
  using geom::THVNPositionFunc2d;
  using geom::TIntersectResult;
  TMXTElementDrawObj* other = nullptr;
  TMXTElementDrawObj* overlap = nullptr;
  TMXTElementDrawObj* edgeTouch = nullptr;
  double overlapArea = 0;

  double top = kHuge, bottom = -kHuge;
  if (Unbounded(search.Id)) {
    top = kFar;
    bottom = -kFar;
  } else {
    if (HasNeighbourFloor(*FFloorTable, floor, true) && !(search.Rule.Flags & kAbove))
      top = FloorTop(floor);
    if (HasNeighbourFloor(*FFloorTable, floor, false) && !(search.Rule.Flags & kBelow))
      bottom = FloorBottom(floor);
  }

  // The element's band: its edge lines and the lines joining their ends.
  std::unique_ptr<geom::THVNCustomLine2d> left, right;
  std::unique_ptr<geom::THVNLine2d> startJoin, endJoin;
  if (search.Axis) {
    left = search.Line->GetLeftEdgeLine();
    right = search.Line->GetRightEdgeLine();
    if (left && right) {
      startJoin = std::make_unique<geom::THVNLine2d>(left->StartPt(), right->StartPt());
      endJoin = std::make_unique<geom::THVNLine2d>(left->EndPt(), right->EndPt());
    }
  }

  for (int i = 0; i < search.Candidates->Count(); ++i) {
    TMXTElementDrawObj* e = EDOOfID(*FEDOTable, search.Candidates->Get(i));
    // Composites without units and members of a parameterised parent are passed over, as is the
    // element itself, which the box query may well return.
    if (!e || e == FCurrentEDO || !search.Types.Contains(e->GetElementTypeID()) ||
        e->GetFloorID() != floor.ID() || (e->GetRefKind() == 2 && e->SubEDOCount() == 0) ||
        e->ParentIsParamElement())
      continue;
    const TMXTBox3d eBox = e->GetBox();
    // Sharing only the floor's top or bottom plane is no overlap.
    if (eBox.MinZ >= top - kElevTol || eBox.MaxZ <= bottom + kElevTol) continue;
    auto eOutline = e->GetOutline2d();
    if (!eOutline || !HasVertex(*eOutline)) continue;

    // An axis that merely runs along e's boundary is exempt from this test. It also needs
    // startJoin, so a line whose shape gives no edge lines skips it.
    if (search.Axis && startJoin &&
        geom::IsWithin(THVNPositionFunc2d::LineMultiPolyPosition(*search.Axis, *eOutline)) &&
        THVNPositionFunc2d::LineMultiPolyPosition(*search.Axis, *eOutline) !=
            geom::TLinePosition::OnBoundary) {
      // The axis lies inside e, but an edge of e cuts across the element's end: e is no
      // support under the whole element.
      bool cutAcross = false;
      for (int k = 0; k < eOutline->GetEdgeCount() && !cutAcross; ++k) {
        auto edge = eOutline->GetEdge(k);
        geom::THVNVector2d p1, p2;
        // The edge has to meet the axis in a single point and also one of the two lines across the
        // ends. An edge that meets the axis alone does not rule e out.
        if (THVNIntersectFunc2d::Intersect(*edge, *search.Axis, kElevTol, p1, p2) !=
            TIntersectResult::OnePoint)
          continue;
        for (const geom::THVNLine2d* join : {startJoin.get(), endJoin.get()}) {
          const auto r = THVNIntersectFunc2d::Intersect(*edge, *join, kElevTol, p1, p2);
          if (r == TIntersectResult::OnePoint || r == TIntersectResult::TwoPoints) cutAcross = true;
        }
      }
      if (cutAcross) continue;
    }

    using geom::TPolyPosition;
    switch (search.OutlinePositions->PositionOf(*eOutline)) {
      case TPolyPosition::Apart:
        break;
      case TPolyPosition::Crossing:
      case TPolyPosition::Inside:
      case TPolyPosition::InsideTouching: {
        // For a point element the size of the overlap does not count; IsBetter alone decides.
        if (search.PointShape) {
          if (!overlap || IsBetter(search, *e, *overlap)) overlap = e;
          break;
        }
        bool ok = true;
        const double area = THVNIntersectFunc2d::IntPolygon(*eOutline, *search.Outline, nullptr,
                                                            geom::kTolerance, &ok)
                                .Area();
        if (!ok) break;  // an overlap that cannot be measured is not compared
        // The larger shared area wins, but areas within 300 of each other count as equal and go to
        // IsBetter. Against 10000, an area of 10250 is a tie, while 10400 wins outright. The
        // stored area follows the winner, so later candidates are measured against the element
        // actually kept.
        if (!overlap) {
          overlap = e;
          overlapArea = area;
        } else if (std::fabs(area - overlapArea) <= 300) {
          if (IsBetter(search, *e, *overlap)) {
            overlap = e;
            overlapArea = area;
          }
        } else if (area > overlapArea) {
          overlap = e;
          overlapArea = area;
        }
        break;
      }
      case TPolyPosition::Touching: {
        // Only line elements have side edges. Touching counts when an edge of e runs along the
        // left or right side; contact at a corner or across an end does not.
        if (!left || !right) break;
        bool along = false;
        for (int k = 0; k < eOutline->GetEdgeCount() && !along; ++k) {
          auto edge = eOutline->GetEdge(k);
          geom::THVNVector2d p1, p2;
          along = THVNIntersectFunc2d::Intersect(*edge, *left, kElevTol, p1, p2) ==
                      TIntersectResult::Overlap ||
                  THVNIntersectFunc2d::Intersect(*edge, *right, kElevTol, p1, p2) ==
                      TIntersectResult::Overlap;
        }
        if (along && (!edgeTouch || IsBetter(search, *e, *edgeTouch))) edgeTouch = e;
        break;
      }
      default:  // e holds the element
        if (!other || IsBetter(search, *e, *other)) other = e;
        break;
    }
  }
  if (other) return other;
  return overlap ? overlap : edgeTouch;
}

// Decides whether the candidate should replace the current winner. For a line element, an axis
// parallel to its own beats one that is not. Then the top or bottom named by the rule is compared,
// higher or lower being better as Maximize says. The comparison is strict, so on a full tie the
// element met first stays.
bool TMXTEDOElevCalculator::IsBetter(const TSearch& search, TMXTElementDrawObj& candidate,
                                     TMXTElementDrawObj& current) const {
  if (search.Axis) {
    auto parallel = [&](const TMXTElementDrawObj& e) {
      const geom::THVNCustomLine2d* axis = ElevAxisOf(e);
      return axis &&
             geom::THVNPositionFunc2d::IsParallel(*axis, *search.Axis, geom::kParallelTolerance);
    };
    const bool p = parallel(candidate);
    const bool q = parallel(current);
    if (p && !q) return true;
    if (q && !p) return false;
  }
  auto value = [&](const TMXTElementDrawObj& e, bool atPoint) {
    const TMXTShape* shape = e.GetShape();
    if (!shape) return 0.0;
    if (search.Rule.UseTop)
      return atPoint ? shape->GetTopElevAt(search.Point) : shape->GetTopElev();
    return atPoint ? shape->GetBottomElevAt(search.Point) : shape->GetBottomElev();
  };
  double a = value(candidate, false);
  double b = value(current, false);
  // Equal overall elevations are compared again at the asked point. With tops of 3000 each but
  // 2900 and 2800 there, a maximising rule takes the element with 2900.
  if (a == b) {
    a = value(candidate, true);
    b = value(current, true);
  }
  return search.Rule.Maximize ? a > b : a < b;
}

// ---- the service ----

TMXTEDOElevService::TMXTEDOElevService(std::shared_ptr<IMXTEDOBoxTreeService> boxTree,
                                       std::shared_ptr<zeb::IZEBModel> model,
                                       std::shared_ptr<IMXTProjectModelState> modelState)
    : FModel(std::move(model)), FBoxTree(std::move(boxTree)), FModelState(std::move(modelState)) {
  std::shared_ptr<zeb::IXIREngine> xir;
  if (FModel && FModel->Engine()) xir = FModel->Engine()->GetExpressionEngine();
  FParserManager = std::make_unique<TPropExprParserManager>(std::move(xir));
  // The callback holds this service's address, so the service must stay in place while the parser
  // manager can call it.
  FParserManager->SetValueCallback([this](zeb::IXIRIdentifierNode& node, zeb::IXIRData& value) {
    GetVariableValue(node, value);
  });
  FParserManager->SetTypeCallback(
      [](zeb::IXIRIdentifierNode&, int& dataType) { dataType = MXTPropExprParser::kFloatType; });
  std::shared_ptr<zeb::IZEBTable> refElevTypes, elementRefElevTypes;
  if (FModel && FModel->DatabaseCount() > 0) {
    auto db = FModel->Database(0);
    FEDOTable = db->TableByName("ElementDrawObj");
    FFloorTable = db->TableByName("Floor");
    refElevTypes = db->TableByName("RefElevTypeDict");
    elementRefElevTypes = db->TableByName("ElementRefElevTypeDict");
  }
  // The tables must be fetched before this line, as the calculator gets its own copies of the
  // pointers. Without a database they stay null, and GetValue then reports every name as not
  // found.
  FCalculator =
      std::make_unique<TMXTEDOElevCalculator>(FEDOTable, FBoxTree, FFloorTable, refElevTypes);
  // Build throws on damaged reference data, and the service is then not constructed.
  if (elementRefElevTypes) FDigraph.Build(*elementRefElevTypes);
  if (FEDOTable && FFloorTable)
    FRegionFunc = std::make_unique<TMXTRegionFunc>(FEDOTable, FFloorTable);
}

TMXTEDOElevService::~TMXTEDOElevService() = default;

std::int32_t TMXTEDOElevService::CurrentFloorID() const {
  auto floor = FModelState ? FModelState->GetCurFloorRecord() : nullptr;
  return floor ? floor->ID() : -1;
}

void TMXTEDOElevService::GetVariableValue(zeb::IXIRIdentifierNode& node, zeb::IXIRData& value) {
  // A trial evaluation checks only the expression, so each name counts as 1.0 and no current
  // element is needed.
  if (FTestMode) {
    value.SetAsFloat(1.0);
    return;
  }
  bool found = false;
  const double v = FCalculator->GetValue(FParserManager->GetCurrentEDO(), node.Name(), found,
                                         FParserManager->GetPoint());
  // For an unknown name the value is left as it came in, not set to 0.
  if (found) value.SetAsFloat(v);
}

std::optional<TMXTElevInfoDigraph::TLevels> TMXTEDOElevService::GetDependencyLevels(
    std::int32_t typeID) {
  return FDigraph.GetDependencyLevels(typeID);
}

// The first set holds the types to recompute first. The result is empty both for a type without a
// node and for one without dependants.
std::vector<TMXTElementTypeSet> TMXTEDOElevService::GetCalcOrderTypeSets(std::int32_t typeID) {
  std::vector<TMXTElementTypeSet> sets;
  auto levels = FDigraph.GetDependencyLevels(typeID);
  if (!levels) return sets;
  for (const auto& level : *levels) {
    TMXTElementTypeSet set;
    for (const TMXTElevInfoNode* node : level) set.Include(node->ElementTypeID);
    sets.push_back(set);
  }
  return sets;
}

// Accepts a text if it parses with the names allowed for the type and a trial evaluation does not
// throw. The names are the Descriptions of the reference rows linked to the type. They stay set in
// the shared parser manager afterwards, so other users of known names must set their own first, as
// RecalcDependents does.
bool TMXTEDOElevService::CheckElevExpr(const std::string& text, std::int32_t typeID) {
  std::shared_ptr<zeb::IZEBTable> table;
  if (FModel) {
    table = FModel->FindTable("Business", "ElementRefElevTypeDict");
    if (!table && FModel->DatabaseCount() > 0)
      table = FModel->Database(0)->TableByName("ElementRefElevTypeDict");
  }
  std::vector<std::string> names;
  if (table) {
    auto rows = table->Select(
        [typeID](zeb::IZEBRecord& row) { return row.GetAsInteger("ElementTypeID") == typeID; });
    for (int i = 0; i < rows->Count(); ++i) {
      auto ref = MXTModelDBUtils::GetReferencedRecord(rows->Item(i).get(), "RefElevTypeID");
      if (ref) names.push_back(ref->GetAsString("Description"));
    }
  }
  FParserManager->SetNames(std::move(names));
  bool ok = FParserManager->IsValidExpr(text);
  if (ok) {
    FTestMode = true;
    try {
      double value = 0;
      FParserManager->Evaluate(text, value);
    } catch (...) {
      ok = false;
    }
    // Reached after success and after the catch alike. Left on, the flag would make later real
    // evaluations read 1.0 for each name.
    FTestMode = false;
  }
  return ok;
}

void TMXTEDOElevService::EndBatch() {
  // With two batches open, the first call brings the count to 1 and leaves the queue alone; the
  // second brings it to 0 and refreshes the queued elements.
  if (FBatchCount > 0) --FBatchCount;
  struct TEnding {
    bool& Flag;
    ~TEnding() { Flag = false; }
  } ending{FEnding};
  // While this is set, ElementMoved returns at once, so a queued refresh does not start another
  // round of dependants. The guard object clears it on each way out, a throw included.
  FEnding = true;
  if (FBatchCount > 0) return;
  std::vector<std::int32_t> pending;
  // The queue is emptied before the refreshes start, so ids queued during the loop go to a new
  // list and cannot disturb this iteration.
  pending.swap(FPending);
  for (std::int32_t id : pending) {
    // The queue holds ids instead of pointers because an element may be gone by now. Such a row is
    // missing or detached and is passed over.
    auto row = FEDOTable ? FEDOTable->ByID(id) : nullptr;
    if (!row || row->IsDetached()) continue;
    if (TMXTElementDrawObj* edo = MXTElementDrawObj::EDOOfRecord(*row))
      edo->Changed(edo, eck::Kind(eck::FullRefresh));
  }
}

bool TMXTEDOElevService::IsOutsideDependencies(std::int32_t typeID) {
  return typeID == ett::AxisGrid || typeID == ett::AssitAxis || typeID == ett::Region;
}

void TMXTEDOElevService::EDOChanged(const TMXTEDOChangeInfo& info) {
  if (FSuspendCount > 0 || !info.EDO) return;
  TMXTElementDrawObj& edo = *info.EDO;
  switch (info.Kind) {
    case TMXTEDOChangeKind::Added:
      // Regions have their own handling. The ElementAdded call that follows does nothing for them,
      // since region types stand outside the dependencies.
      if (edo.GetElementTypeID() == ett::Region && FRegionFunc && FBoxTree)
        FRegionFunc->OnRegionAdded(edo, *FBoxTree, CurrentFloorID());
      ElementAdded(edo);
      break;
    case TMXTEDOChangeKind::Changed:
      ElementMoved(edo, info.Data);
      break;
    case TMXTEDOChangeKind::Removed:
      if (edo.GetElementTypeID() == ett::Region && FRegionFunc && FBoxTree)
        FRegionFunc->OnRegionRemoved(edo, *FBoxTree, CurrentFloorID());
      ElementAdded(edo);  // a removal touches the same neighbours
      break;
  }
}

void TMXTEDOElevService::ElementAdded(TMXTElementDrawObj& edo) {
  const int type = edo.GetElementTypeID();
  if (!FBoxTree || IsOutsideDependencies(type) || !FDigraph.HasRefElevTypes(type)) return;
  const TMXTBox3d box = edo.GetBox();
  // Without a box there is no area to look in, so nothing is recomputed.
  if (box.IsUnset()) return;
  auto ids = FBoxTree->Query(StretchedVertically(box), false);
  RecalcDependents(edo, *ids);
}

void TMXTEDOElevService::ElementMoved(TMXTElementDrawObj& edo, const void* data) {
  const int type = edo.GetElementTypeID();
  // Type and state are tested before the boxes are fetched. Units of kind 3 and above do not
  // spread changes themselves, and neither do types that no other type refers to.
  if (FEnding || !FBoxTree || edo.GetStateBit2() || IsOutsideDependencies(type) ||
      edo.GetRefKind() >= 3 || !FDigraph.HasRefElevTypes(type))
    return;
  // The current box first: recomputing a dirty box is what records the previous one.
  const TMXTBox3d newBox = edo.GetBox();
  const TMXTBox3d oldBox = edo.GetPrevBox();
  // An unchanged box normally means nothing to do, but data given with the notice forces the
  // recalculation.
  if (MXTCommonUtils::SameBox3d(oldBox, newBox) && !data) return;
  // Both places matter: elements over the old box may have lost their reference, and those over
  // the new one may have gained it. The union holds both, so a beam moved from A to B refreshes
  // the dependants around A as well as those around B.
  TMXTListWrapper merged;
  if (IsProper(newBox)) merged.Assign(*FBoxTree->Query(StretchedVertically(newBox), false));
  if (IsProper(oldBox))
    merged.Assign(*FBoxTree->Query(StretchedVertically(oldBox), false), TMXTListAssignOp::Or);
  RecalcDependents(edo, merged);
}

// Refreshes the elements among ids that depend on edo, one dependency level after another, so that
// a type is recomputed after the types it takes its elevations from. Belonging to a dependent type
// is not enough: one of the element's expressions must use a name that edo's type supplies. An
// element with fixed numbers is therefore left alone.
void TMXTEDOElevService::RecalcDependents(TMXTElementDrawObj& edo, const IMXTList& ids) {
  auto levels = FDigraph.GetDependencyLevels(edo.GetElementTypeID());
  if (!levels || levels->empty() || !FEDOTable) return;
  std::vector<std::string> names;
  if (const TMXTElevInfoNode* node = FDigraph.FindNode(edo.GetElementTypeID()))
    names = node->Descriptions;
  FParserManager->SetNames(names);
  // The lists are this call's own. A nested call to GetDependencyLevels rewrites the nodes' Depth
  // but does not alter them.
  for (const auto& level : *levels) {
    TMXTElementTypeSet types;
    for (const TMXTElevInfoNode* node : level) types.Include(node->ElementTypeID);
    if (types.IsEmpty()) continue;
    for (int i = 0; i < ids.Count(); ++i) {
      TMXTElementDrawObj* g = EDOOfID(*FEDOTable, ids.Get(i));
      if (!g || g == &edo || g->IsDeleted() || !types.Contains(g->GetElementTypeID())) continue;
      bool depends = false;
      for (const auto& text : MXTElementDrawObj::GetElevExprTexts(*g))
        if (FParserManager->UsesKnownName(text)) {
          depends = true;
          break;
        }
      if (!depends) continue;
      // Outside a batch the refresh happens at once. Inside one, an element hit by several changes
      // is queued once, at the place of its first hit.
      if (FBatchCount < 1) {
        g->Changed(g, eck::Kind(eck::FullRefresh));
      } else if (std::find(FPending.begin(), FPending.end(), g->GetEDOID()) == FPending.end()) {
        FPending.push_back(g->GetEDOID());
      }
      // A nested change may have evaluated other names meanwhile.
      FParserManager->SetNames(names);
    }
  }
}

// Collects the non-blank elevation texts of an element, whatever shape it has: line elements may
// bring the four end fields, point elements TopElev and BottomElev. An element with no such text
// gives an empty list, and RecalcDependents then never refreshes it.
std::vector<std::string> MXTElementDrawObj::GetElevExprTexts(const TMXTElementDrawObj& edo) {
  static constexpr const char* kNames[] = {"StartPtTopElev",  "StartPtBottomElev", "EndPtTopElev",
                                           "EndPtBottomElev", "TopElev",           "BottomElev",
                                           "SlabTopElev"};
  std::vector<std::string> texts;
  const auto& values = edo.GetPropValues();
  if (!values) return texts;
  for (const char* name : kNames)
    if (values->HasField(name)) {
      std::string text = values->GetString(name);
      if (!base::IsEmpty(text)) texts.push_back(std::move(text));
    }
  return texts;
}

}  // namespace mxt
