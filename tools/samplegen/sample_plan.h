#pragma once

// The sample building as a plan: floors and elements with their shapes and properties,
// independent of the model file. Side A (audit) and side B (submitted) are the same plan
// with the planted differences applied to B; the writer turns a plan into a takeoff model.
// Later stages (work items, quantity stores, the comparison project) read the same plan.
//
// Property values are kept as the takeoff model stores them: sizes in millimetres, elevation
// fields as texts in metres that may use reference names ("层顶标高", "层底标高+0.9").

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace samplegen {

enum class TShapeKind { Point, Line, Face };

struct TPoint {
  double X = 0, Y = 0;
};

// An arc edge of a face outline, from its vertex to the next: its radius (mm), turning
// counter-clockwise about its centre when Ccw, the shorter way round unless Major.
struct TSampleArc {
  double Radius = 0;
  bool Ccw = true;
  bool Major = false;
};

struct TSampleElement {
  int Key = 0;  // stable within the plan; parents refer to it
  int TypeID = 0;
  int FloorID = 1;
  std::string Name;
  TShapeKind Kind = TShapeKind::Point;
  std::vector<TPoint> Points;  // point: insertion; line: start, end; face: outline
  // A face's arc edges by the index of the vertex they start at; every other edge is straight.
  std::map<int, TSampleArc> Arcs = {};
  double Angle = 0;   // point shapes, radians
  int ParentKey = 0;  // 0: top level
  // The composite (balcony, stair ...) this element is a part of, written to CompositeEDOPID;
  // 0: none. A part is stored under its composite: give it the same ParentKey.
  int CompositeKey = 0;
  // A layer unit of its parent (ParentKey): its Element row names the parent's and is marked
  // as a unit, as the takeoff product keeps the layers of a foundation.
  bool Unit = false;
  // A part of the parametric element CompositeKey, of this kind (its Element row's ParamSubID,
  // naming the composite's row in ElementParamPID); -1: none.
  int ParamSubID = -1;
  // A face whose top is a barrel vault: ArchRise (mm) over the span between its first and
  // third edges, its crown over the line through the outline's middle along its first edge,
  // springing at ArchBase (mm, absolute); 0: a flat top.
  double ArchRise = 0, ArchBase = 0;
  // A face whose top is a plane rising Slope (rise over run) to the left of its first edge,
  // which lies at SlopeBase (mm, absolute); 0: a level top.
  double Slope = 0, SlopeBase = 0;
  // A face whose top is the plane through its outline's vertices 1, 2 and 3 at these
  // elevations (mm, absolute), as a parametric element's sloped parts are; empty: not so.
  std::vector<double> PointElevs{};
  // 0: the element has its own definition; else another drawing of the element of that key
  // (only the drawn object is written; name, properties and work items are the element's).
  int DrawingOf = 0;
  // Values of the <Code>_GEO and <Code>_MXT rows, by field name (the writer converts them
  // to the field's type).
  std::map<std::string, std::string> Geo;
  std::map<std::string, std::string> Mxt;
};

struct TSampleFloor {
  int FloorID = 0;
  std::string Code;
  std::string Description;
  double Elevation = 0;  // metres
  double Height = 0;     // metres
  int StdFloorCount = 1;
};

// One planted difference between the sides: what the comparison should find.
struct TPlanted {
  std::string Kind;  // see DescribePlan
  int FloorID = 0;
  std::string Name;   // the element on side A (or the group)
  std::string Field;  // the property or measure that differs, "-" when none
  std::string A, B;   // its value on each side
};

// The orthogonal axis grid every floor gets, the same on both sides: the bay spacings
// (numbered axes across x, along the bottom and the top) and the depth spacings (lettered axes
// across y, along the left and the right), each list starting with its first axis's 0; the
// grid is placed at Origin. Each floor also gets one auxiliary axis parallel to the first
// lettered axis, half the first depth above it.
struct TSampleGrid {
  std::vector<double> Bays, Depths;
  TPoint Origin;
};

struct TSamplePlan {
  std::vector<TSampleFloor> Floors;  // top floor first, as the Floor table lists them
  TSampleGrid Grid;                  // no grid while Bays is empty
  std::vector<TSampleElement> Elements;
  std::vector<TPlanted> Planted;
  TPoint Extent;  // the far corner of the common building (the region lies around it)
  int NextKey = 1;
  bool SideB = false;  // set by ApplySideBDifferences

  TSampleElement& Add(TSampleElement element);
  TSampleElement* Find(int key);
  TSampleElement* FindByName(const std::string& name);
  void Remove(int key);
};

struct TSampleOptions {
  std::uint32_t Seed = 1;
  bool Large = false;  // about 10,000 elements a side
  bool Huge = false;   // about 100,000 elements a side over 40 floors (over Large)
};

// The common building of both sides, with the list of what side B will change.
TSamplePlan BuildCommonPlan(const TSampleOptions& options);
// Side B: the common plan with the planted differences.
TSamplePlan ApplySideBDifferences(TSamplePlan plan);

// The planted differences, one tab-separated line each after a header line:
//   kind  floor  name  field  A  B  reason
// kinds: "thickness" (a wall's Thickness), "slab-size" (a slab's plan width, mm), "only-in-a"
// (an element side B leaves out), "split" (one beam in A that B breaks into two halves, both
// drawings of the same element: the drawn count), "type" (ElementTypeID), "material" (a
// finish's Material), "same-doors" (a group of equal doors by name on one floor, equal on both
// sides: count), "reversed" (a wall B draws from its end to its start, the finishes on it
// unchanged: Direction 1 and -1), "grade" (the concrete grade of one grade type on one floor:
// ConcGradeID), "property" (another value of one field of an outer work's or a foundation's
// geometry row), "face-depth" (an outer work's plan depth, mm), "depth" (an excavation's or
// backfill's Depth, its bottom lowered by as much), "wall-layer" (an insulating wall's Thickness,
// its insulating layer growing with it), "layer" (one field of a foundation's or backfill's
// layer unit's geometry row: the comparison shows a layer within its parent's row, whose own
// planted difference names the reason), "opening-sill" (a door-window's window sill, mm),
// "opening-size" (a ribbon's sill or head: openings pair by their type and size, so each side
// shows its own only), "stair-landing" (a parametric stair's half-landing length, mm: its
// parameter, that landing and the beam at its edge), "vault-rise" and "vault-cover" (a vaulted
// slab's and its roof's rise, mm, their tops with it), "roof-slope" (a sloped roof slab's and its
// covering's slope, rise over run, their eave kept), "dormer-width" (a dormer's clear width B,
// mm: its parameter and its parts laid out anew), "dormer-hole" (the roof under that dormer: the
// hole it loses, listed with the dormer's widths), "member-section" and "embed-section" (one
// field of an inlaid beam's section), "hole-size" (a slab hole's section length and plan width,
// mm), "hole-host" (the slab the hole passes through, booking it out), "arc-radius" (the radius
// of a face's arc edges, mm: the same chord, another bulge), "mark-text" (a size mark's text;
// a size mark takes no quantities, so the comparison shows it nowhere), "standing" (a column
// standing on a foundation whose planted difference moves its bottom: BottomElev in metres).
// reason: what the comparison's element table says of the planted element (its element row, or
// its drawn row where the element row says nothing); "-" where the sides book alike or the
// difference shows elsewhere (a floor's settings, a layer's parent) or under a caption without the
// name (a slab hole's names its section). The written sample adds "setting" and "rule"
// (DescribeSettingsDifferences).
std::string DescribePlan(const TSamplePlan& plan);
// The reason of a kind of planted difference, as DescribePlan lists it.
std::string PlantedReason(const std::string& kind);

}  // namespace samplegen
