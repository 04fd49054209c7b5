/*
 * Draws small members into a finished plan, plants a difference for each, applies those
 * differences to side B and derives the stored volumes. AddInlays finds its hosts by name or type
 * and skips a member whose host is absent, so the frame, raft and pit have to be drawn before it
 * runs. Sizes live as millimetre texts in an element's Geo map; ApplyInlayDifference rewrites them
 * together with the values derived from them, and InlayQuantitiesOf reads them back as metres.
 * Quantities must therefore be taken after the differences are applied.
 */
#include "sample_inlays.h"
#include "sample_text.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "sample_type_ids.h"

namespace samplegen {

namespace {

// 48 is also kRaft in sample_foundations.h, and the two must stay equal for the raft to be
// recognised.
constexpr int kInlayRaft = 48, kInlayPit = 42;
// The embedded beam fills the raft's depth; its top is the raft's.
constexpr double kEmbedWidth = 300, kEmbedDepth = 400;
// Elevations in metres as texts, not computed from kEmbedDepth: -0.3 less 0.4 gives -0.7, so a new
// depth needs a new bottom here.
constexpr const char* kEmbedTop = "-0.3";
constexpr const char* kEmbedBottom = "-0.7";
// The tie and link beams sit on their walls above the doors' heads.
constexpr double kTieWidth = 240, kTieDepth = 240, kTieTop = 2400;
// The link beam's underside is at 2700 - 500 = 2200, the tie beam's at 2400 - 240 = 2160.
constexpr double kLinkWidth = 240, kLinkDepth = 500, kLinkTop = 2700;
// The pit's cover reaches 100 beyond its 1500 square.
constexpr double kCoverSide = 1700, kCoverThickness = 100;
// The pipe shaft, 600 in from its slab's first corner.
constexpr double kShaftInset = 600, kShaftSide = 800;

constexpr TSampleItem kInlayItems[] = {
    {kEmbedBeam, "010503002002", "暗梁", "m3", "TJ", "5-23", "现浇暗梁"},
    {kLinkBeam, "010503006001", "连梁", "m3", "TJ", "5-24", "现浇连梁"},
    {kTieBeam, "010503004001", "圈梁", "m3", "TJ", "5-21", "现浇圈梁"},
    {kPrecastSlab, "010512001001", "预制平板", "m3", "TJ", "5-150", "预制混凝土盖板"}};

constexpr TSampleQtyNameRow kInlayQtyNames[] = {
    {kEmbedBeam, "CD", "长度", "m"},    {kEmbedBeam, "TJ", "体积", "m3"},
    {kLinkBeam, "CD", "长度", "m"},     {kLinkBeam, "TJ", "体积", "m3"},
    {kTieBeam, "CD", "长度", "m"},      {kTieBeam, "TJ", "体积", "m3"},
    {kPrecastSlab, "MJ", "面积", "m2"}, {kPrecastSlab, "TJ", "体积", "m3"},
    {kSlabHole, "MJ", "面积", "m2"}};

// 2160 gives "层底标高+2.16". The plus sign is fixed text, so the height must not be negative, and
// ApplyInlayDifference relies on this exact prefix to read the number back.
std::string InlayAboveBottom(double millimetres) {
  char text[64];
  std::snprintf(text, sizeof text, "层底标高+%g", millimetres / 1000);
  return text;
}

// A missing field counts as 0, but std::stod throws on a text that does not start with a number,
// so this suits sizes and not the relative elevations.
double InlayField(const TSampleElement& element, const char* name) {
  const auto found = element.Geo.find(name);
  return found == element.Geo.end() ? 0 : std::stod(found->second);
}

// A rectangular member along a and b, hanging from its tops.
TSampleElement Member(int type, int floor, const std::string& name, TPoint a, TPoint b,
                      double width, double depth, const std::string& top,
                      const std::string& bottom) {
  // Perimeter, Area, AxisOffset and EndPtGradChangeHeight all follow from width and depth;
  // ApplyInlayDifference has to recompute the same four when it changes a section.
  TSampleElement e;
  e.TypeID = type;
  e.FloorID = floor;
  e.Name = name;
  e.Kind = TShapeKind::Line;
  e.Points = {a, b};
  e.Geo = {{"SectionTypeID", "0"},
           {"SectionWidth", WholeText(width)},
           {"SectionHeight", WholeText(depth)},
           {"EndPtGradChangeHeight", WholeText(depth)},
           {"AxisOffset", WholeText(width / 2)},
           {"Perimeter", WholeText(2 * (width + depth))},
           {"Area", WholeText(width * depth)},
           {"StartPtTopElev", top},
           {"EndPtTopElev", top},
           {"StartPtBottomElev", bottom},
           {"EndPtBottomElev", bottom}};
  e.Mxt = {{"Material", "现浇混凝土"}};
  return e;
}

TSampleElement InlaySquare(int type, int floor, const std::string& name, double x0, double y0,
                           double x1, double y1) {
  // The corners run round from (x0, y0), so points 0 and 2 are opposite and points 1 and 2 share
  // x1. The hole's growth and HoleAreaOf depend on that order.
  TSampleElement e;
  e.TypeID = type;
  e.FloorID = floor;
  e.Name = name;
  e.Kind = TShapeKind::Face;
  e.Points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  return e;
}

// A beam on a wall's axis, its top above the storey's bottom.
void AddWallBeam(TSamplePlan& plan, int type, const std::string& wallName, const std::string& name,
                 double width, double depth, double top) {
  // A small plan may lack the wall; then neither the beam nor its planted entry is added, so no
  // difference is listed for a missing member.
  const TSampleElement* wall = plan.FindByName(wallName);
  if (!wall) return;
  const TSampleElement beam =
      Member(type, wall->FloorID, name, wall->Points.at(0), wall->Points.at(1), width, depth,
             InlayAboveBottom(top), InlayAboveBottom(top - depth));
  plan.Add(beam);
  // The tie beam goes from 240 to 300 deep, the link beam from 500 to 560.
  plan.Planted.push_back({"member-section", beam.FloorID, name, "SectionHeight", WholeText(depth),
                          WholeText(depth + 60)});
}

}  // namespace

void AddInlays(TSamplePlan& plan) {
  if (plan.Floors.empty()) return;
  const int ground = plan.Floors.back().FloorID;
  const std::string f = std::to_string(ground);

  // The embedded beam along the raft's middle, from its first column line to its last.
  if (const TSampleElement* raft = plan.FindByName("FB-1"); raft && raft->TypeID == kInlayRaft) {
    // Points 0 and 2 are opposite corners, so the mean of their Y values is the raft's middle
    // line; both ends stop 500 short of the raft's edge.
    const auto& p = raft->Points;
    const double y = (p[0].Y + p[2].Y) / 2, reach = 500;
    const TSampleElement beam =
        Member(kEmbedBeam, ground, "AL-1", {p[0].X + reach, y}, {p[1].X - reach, y}, kEmbedWidth,
               kEmbedDepth, kEmbedTop, kEmbedBottom);
    plan.Add(beam);
    plan.Planted.push_back({"embed-section", ground, "AL-1", "SectionWidth", WholeText(kEmbedWidth),
                            WholeText(kEmbedWidth + 100)});
  }

  // On the first and the last cross wall of the first bay row, each over its door.
  int lastColumn = 0;
  // Finds the highest column among ground walls named like "Q1-3-0y". With floor 1 the substring
  // starts after "Q1-", and std::stoi stops at the next hyphen, giving 3.
  for (const auto& e : plan.Elements)
    if (e.TypeID == kWall && e.FloorID == ground && e.Name.rfind("Q" + f + "-", 0) == 0 &&
        e.Name.size() > 2 && e.Name.back() == 'y' && e.Name.find("-0y") != std::string::npos)
      lastColumn = std::max(lastColumn, std::stoi(e.Name.substr(f.size() + 2)));
  AddWallBeam(plan, kTieBeam, "Q" + f + "-0-0y", "QL-1", kTieWidth, kTieDepth, kTieTop);
  // With no column beyond 0 the link beam would land on the tie beam's wall, so it is left out.
  if (lastColumn > 0)
    AddWallBeam(plan, kLinkBeam, "Q" + f + "-" + std::to_string(lastColumn) + "-0y", "LL-1",
                kLinkWidth, kLinkDepth, kLinkTop);

  // The inspection pit's cover, flush with the storey's bottom.
  for (const auto& e : plan.Elements)
    if (e.TypeID == kInlayPit) {
      // The pit's first point is taken as its centre; the cover reaches 850 from it each way.
      const TPoint c = e.Points.at(0);
      const double half = kCoverSide / 2;
      TSampleElement cover = InlaySquare(kPrecastSlab, ground, "YB-检查井", c.X - half, c.Y - half,
                                         c.X + half, c.Y + half);
      cover.Geo = {{"Thickness", WholeText(kCoverThickness)}, {"TopElev", "层底标高"}};
      cover.Mxt = {{"Material", "预制混凝土"}};
      plan.Add(std::move(cover));
      plan.Planted.push_back({"property", ground, "YB-检查井", "Thickness",
                              WholeText(kCoverThickness), WholeText(kCoverThickness + 20)});
      // Only the first pit gets a cover, and the loop does not go on over a list that has just
      // grown.
      break;
    }

  // The shaft through the first ground-storey slab that nothing hangs from, else through the
  // first (its corner lies off the rooms of the small building).
  const TSampleElement* host = nullptr;
  // Candidates are flat, four-cornered ground slabs that have no parent and no parametric shape.
  for (const auto& slab : plan.Elements) {
    if (slab.TypeID != kSlab || slab.FloorID != ground || slab.ParentKey || slab.ArchRise > 0 ||
        slab.ParamSubID >= 0 || slab.Points.size() != 4)
      continue;
    bool carries = false;
    for (const auto& e : plan.Elements) carries |= e.ParentKey == slab.Key;
    // The first candidate is kept as a fallback; a later one replaces it only if nothing names it
    // as parent, and that one ends the search.
    if (!host || !carries) host = &slab;
    if (!carries) break;
  }
  if (host) {
    const TSampleElement& slab = *host;
    const double x0 = slab.Points[0].X + kShaftInset, y0 = slab.Points[0].Y + kShaftInset;
    TSampleElement hole =
        InlaySquare(kSlabHole, ground, "BD-管井", x0, y0, x0 + kShaftSide, y0 + kShaftSide);
    // HoleAreaOf finds the holes of a slab through this key.
    hole.ParentKey = slab.Key;
    hole.Geo = {
        {"SectionTypeID", "0"}, {"Width", WholeText(kShaftSide)}, {"Len", WholeText(kShaftSide)}};
    plan.Add(std::move(hole));
    // Len goes from 800 to 1000, which raises the hole's area from 0.64 to 0.8 m².
    plan.Planted.push_back({"hole-size", ground, "BD-管井", "Len", WholeText(kShaftSide),
                            WholeText(kShaftSide + 200)});
    // Its slab books the larger shaft out.
    plan.Planted.push_back({"hole-host", ground, slab.Name, "-", "-", "-"});
  }
}

bool ApplyInlayDifference(const TPlanted& planted, TSamplePlan& plan) {
  TSampleElement* e = plan.FindByName(planted.Name);
  if (!e) return false;
  // The slab's own shape and fields stay as they are; its difference comes from the larger hole's
  // area.
  if (planted.Kind == "hole-host") return true;
  if (planted.Kind == "member-section" || planted.Kind == "embed-section") {
    e->Geo[planted.Field] = planted.B;
    // Read after the planted field is set, so the derived values fit the new section. A tie beam
    // of 240 by 300 gets perimeter 1080, area 72000 and axis offset 120.
    const double w = InlayField(*e, "SectionWidth"), h = InlayField(*e, "SectionHeight");
    e->Geo["Perimeter"] = WholeText(2 * (w + h));
    e->Geo["Area"] = WholeText(w * h);
    e->Geo["AxisOffset"] = WholeText(w / 2);
    e->Geo["EndPtGradChangeHeight"] = WholeText(h);
    // Only tops written relative to the storey's bottom are parsed. For the tie beam, 2.4 * 1000 -
    // 300 = 2100 makes the new bottom "层底标高+2.1".
    if (planted.Field == "SectionHeight" && e->Geo["StartPtTopElev"].rfind("层底标高+", 0) == 0) {
      // The beam keeps its top: its bottom goes down with its depth.
      const double top =
          std::stod(e->Geo["StartPtTopElev"].substr(std::string("层底标高+").size()));
      e->Geo["StartPtBottomElev"] = e->Geo["EndPtBottomElev"] = InlayAboveBottom(top * 1000 - h);
    }
    return true;
  }
  if (planted.Kind == "hole-size") {
    // Moving points 1 and 2 by the same amount stretches the rectangle along X and leaves its
    // first corner in place.
    const double grow = std::stod(planted.B) - std::stod(planted.A);
    e->Points[1].X += grow;
    e->Points[2].X += grow;
    e->Geo[planted.Field] = planted.B;
    return true;
  }
  // Other element types use the kind "property" too, so the type is checked and their entries get
  // false.
  if (planted.Kind == "property" && e->TypeID == kPrecastSlab) {
    e->Geo[planted.Field] = planted.B;
    return true;
  }
  return false;
}

const TSampleItem* InlayItemOf(int typeID) {
  return FindSampleItem(kInlayItems, typeID);
}

bool InlayQuantityName(int typeID, const std::string& code, TSampleQtyName& name) {
  return FindSampleQtyName(kInlayQtyNames, typeID, code, name);
}

// Lists just what InlayQuantitiesOf adds to the main quantity; the two switches must cover the
// same types.
std::vector<std::string> InlayPropertyCodes(int typeID) {
  switch (typeID) {
    case kEmbedBeam:
    case kLinkBeam:
    case kTieBeam:
    case kPrecastSlab:
      return {"TJ"};
    default:
      return {};
  }
}

// Extends main's value and expression side by side, so the text shows the same product. A tie beam
// 6 m long gives 6 * 0.24 * 0.24 = 0.3456 m³; a cover of 2.89 m² and 100 thick gives 0.289 m³.
std::vector<TSampleQuantity> InlayQuantitiesOf(const TSampleElement& element,
                                               const TSampleQuantity& main) {
  std::vector<double> factors;
  switch (element.TypeID) {
    // A member: its length times its section.
    case kEmbedBeam:
    case kLinkBeam:
    case kTieBeam:
      factors = {InlayField(element, "SectionWidth") / 1000,
                 InlayField(element, "SectionHeight") / 1000};
      break;
    // The cover: its area times its thickness.
    case kPrecastSlab:
      factors = {InlayField(element, "Thickness") / 1000};
      break;
    default:
      return {};
  }
  TSampleQuantity q{"TJ", main.Value, main.Expression};
  for (double factor : factors) {
    q.Value *= factor;
    q.Expression += "*" + Fixed3Text(factor);
  }
  return {q};
}

// Takes the area from opposite corners, in mm² divided by 1e6, which is right only for holes
// parallel to the axes. A slab without holes gives 0.
double HoleAreaOf(const TSamplePlan& plan, int slabKey) {
  double area = 0;
  for (const auto& e : plan.Elements)
    if (e.TypeID == kSlabHole && e.ParentKey == slabKey && e.Points.size() == 4)
      area += std::fabs((e.Points[2].X - e.Points[0].X) * (e.Points[2].Y - e.Points[0].Y)) / 1e6;
  return area;
}

}  // namespace samplegen
