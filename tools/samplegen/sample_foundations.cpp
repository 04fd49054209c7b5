#include "sample_foundations.h"
#include "sample_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "sample_column_parts.h"
#include "sample_earthwork.h"
#include "sample_post_cast.h"
#include "sample_strips.h"
#include "sample_type_ids.h"

namespace samplegen {

namespace {

// Square piles 400 wide, 12 m long, their heads 1.5 m below the ground storey's bottom
// (where a pile cap's bottom would sit).
constexpr double kPileSide = 400, kPileLength = 12000;
constexpr const char* kPileHead = "层底标高-1.5";

// Pile caps over the piles: one block 1200 square and 800 deep from the piles' head up to the
// raft's bottom. Each cap stands on a bedding 100 thick reaching 100 beyond it.
constexpr double kCapSide = 1200, kCapHeight = 800;
constexpr double kBeddingReach = 100, kBeddingThickness = 100;
// Foundation beams 300 x 600 between the caps under the ground storey's walls, their top at
// the raft's bottom.
constexpr double kFDBeamWidth = 300, kFDBeamHeight = 600;
// (A plain elevation in metres, the ground storey lying at 0: the way a build before the beams
// kept their tops kept their bottoms, and an upgrade turns a bottom back into this top.)
constexpr const char* kFoundationTop = "-0.7";
// The raft under the whole frame, 500 beyond the column lines, 400 thick: its top lies 300
// below the storey's bottom, under the rooms' backfill.
constexpr double kRaftReach = 500, kRaftThickness = 400;
// A sump 1500 square in the raft's first bay, its bottom slab 300 thick 1.5 m below the
// storey's bottom, its sides sloping at 45 degrees; side A only.
constexpr double kSumpSide = 1500, kSumpSlab = 300;
constexpr const char* kSumpSlabTop = "层底标高-1.5";
// The gate posts' isolated foundations 6 m south of the first column line, 2 m either side of
// the frame's middle: two steps, 1600 and 1000 square, 300 high each, from 1.2 m down.
constexpr double kGateOffset = 6000, kGateHalfSpan = 2000;
constexpr double kFootingLow = 1600, kFootingHigh = 1000, kFootingStep = 300;
constexpr const char* kFootingBottom = "层底标高-1.2";

constexpr TSampleItem kFoundationItems[] = {
    {kPile, "010301001001", "预制钢筋混凝土方桩", "m3", "TJ", "3-5", "打预制钢筋混凝土方桩"},
    {kFDBeam, "010503001001", "基础梁", "m3", "TJ", "5-21", "现浇混凝土基础梁"},
    {kRaft, "010501004001", "满堂基础", "m3", "TJ", "5-8", "现浇混凝土满堂基础 有梁式"},
    {kPileCapUnit, "010501005001", "桩承台基础", "m3", "TJ", "5-11", "现浇混凝土桩承台"},
    {kBedding, "010501001001", "垫层", "m3", "TJ", "5-1", "现浇混凝土垫层"},
    {kIsolatedFDUnit, "010501003001", "独立基础", "m3", "TJ", "5-5", "现浇混凝土独立基础"},
    {kSump, "010507007001", "其他构件 集水坑", "个", "SL", "5-30", "现浇混凝土集水坑"}};

constexpr TSampleQtyNameRow kFoundationQtyNames[] = {
    {kPile, "SL", "数量", "根"},        {kPile, "TJ", "体积", "m3"},
    {kFDBeam, "CD", "长度", "m"},       {kFDBeam, "TJ", "体积", "m3"},
    {kRaft, "MJ", "底面面积", "m2"},    {kRaft, "TJ", "体积", "m3"},
    {kPileCap, "SL", "数量", "个"},     {kPileCap, "TJ", "体积", "m3"},
    {kPileCapUnit, "TJ", "体积", "m3"}, {kIsolatedFD, "SL", "数量", "个"},
    {kIsolatedFD, "TJ", "体积", "m3"},  {kIsolatedFDUnit, "TJ", "体积", "m3"},
    {kBedding, "MJ", "面积", "m2"},     {kBedding, "TJ", "体积", "m3"},
    {kSump, "SL", "数量", "个"}};

double FoundationField(const TSampleElement& element, const char* name) {
  const auto found = element.Geo.find(name);
  return found == element.Geo.end() ? 0 : std::stod(found->second);
}

TSampleElement FoundationSquare(int type, int floor, const std::string& name, TPoint at,
                                double half) {
  TSampleElement e;
  e.TypeID = type;
  e.FloorID = floor;
  e.Name = name;
  e.Kind = TShapeKind::Face;
  e.Points = {{at.X - half, at.Y - half},
              {at.X + half, at.Y - half},
              {at.X + half, at.Y + half},
              {at.X - half, at.Y + half}};
  return e;
}

// A cap over each pile, made of one layer (the unit carries the section), on its bedding. Side
// B casts the first cap deeper and lays the second one's bedding thicker.
void AddPileCaps(TSamplePlan& plan, int ground,
                 const std::vector<std::pair<std::string, TPoint>>& columns) {
  for (const auto& [column, at] : columns) {
    TSampleElement cap;
    cap.TypeID = kPileCap;
    cap.FloorID = ground;
    cap.Name = "CT-" + column;
    cap.Kind = TShapeKind::Point;
    cap.Points = {at};
    // The cap's own sizes are its layers' outer ones, its height their sum.
    cap.Geo = {{"SectionTypeID", "0"},
               {"Len", WholeText(kCapSide)},
               {"Width", WholeText(kCapSide)},
               {"BottomElev", kPileHead},
               {"Height", WholeText(kCapHeight)}};
    cap.Mxt = {{"Material", "现浇混凝土"}};
    const int capKey = plan.Add(std::move(cap)).Key;

    TSampleElement unit;
    unit.TypeID = kPileCapUnit;
    unit.FloorID = ground;
    unit.Name = "CT-" + column + "-1";
    unit.Kind = TShapeKind::Point;
    unit.Points = {at};
    unit.ParentKey = capKey;
    unit.Unit = true;
    unit.Geo = {{"SectionTypeID", "0"},
                {"SectionWidth", WholeText(kCapSide)},
                {"SectionHeight", WholeText(kCapSide)},
                {"Perimeter", WholeText(4 * kCapSide)},
                {"Area", WholeText(kCapSide * kCapSide)},
                {"BottomElev", "0"},
                {"Height", WholeText(kCapHeight)}};
    unit.Mxt = {{"Material", "现浇混凝土"}};
    plan.Add(std::move(unit));

    TSampleElement bedding =
        FoundationSquare(kBedding, ground, "DC-" + column, at, kCapSide / 2 + kBeddingReach);
    bedding.Geo = {
        {"Shape", "2"}, {"Thickness", WholeText(kBeddingThickness)}, {"TopElev", kPileHead}};
    bedding.Mxt = {{"Material", "素混凝土"}};
    plan.Add(std::move(bedding));
  }
  if (columns.empty()) return;
  const std::string first = columns.front().first;
  const std::string deeper = WholeText(kCapHeight + 200);
  plan.Planted.push_back(
      {"property", ground, "CT-" + first, "Height", WholeText(kCapHeight), deeper});
  plan.Planted.push_back(
      {"layer", ground, "CT-" + first + "-1", "Height", WholeText(kCapHeight), deeper});
  const std::string second = columns.size() > 1 ? columns[1].first : first;
  plan.Planted.push_back({"property", ground, "DC-" + second, "Thickness",
                          WholeText(kBeddingThickness), WholeText(kBeddingThickness + 50)});
}

// A foundation beam under each ground-storey wall that runs from column to column, drawn from
// centre to centre as the walls are. Side B makes the first one deeper.
void AddFoundationBeams(TSamplePlan& plan, int ground,
                        const std::vector<std::pair<std::string, TPoint>>& columns) {
  std::set<std::pair<long long, long long>> atColumn;
  auto spot = [](TPoint p) { return std::make_pair(std::llround(p.X), std::llround(p.Y)); };
  for (const auto& column : columns) atColumn.insert(spot(column.second));
  std::vector<std::pair<std::string, std::vector<TPoint>>> walls;
  for (const auto& e : plan.Elements)
    if (e.TypeID == kWall && e.FloorID == ground && e.Points.size() == 2 &&
        atColumn.count(spot(e.Points[0])) && atColumn.count(spot(e.Points[1])))
      walls.emplace_back(e.Name, e.Points);
  for (const auto& [wall, points] : walls) {
    TSampleElement beam;
    beam.TypeID = kFDBeam;
    beam.FloorID = ground;
    beam.Name = "JL-" + wall;
    beam.Kind = TShapeKind::Line;
    beam.Points = points;
    beam.Geo = {{"SectionTypeID", "0"},
                {"SectionWidth", WholeText(kFDBeamWidth)},
                {"SectionHeight", WholeText(kFDBeamHeight)},
                {"EndPtGradChangeHeight", WholeText(kFDBeamHeight)},
                {"AxisOffset", WholeText(kFDBeamWidth / 2)},
                {"StartPtTopElev", kFoundationTop},
                {"EndPtTopElev", kFoundationTop},
                {"SummaryType", "0"}};
    beam.Mxt = {{"Material", "现浇混凝土"}};
    SettleFoundation(beam);
    plan.Add(std::move(beam));
  }
  if (!walls.empty())
    plan.Planted.push_back({"property", ground, "JL-" + walls.front().first, "SectionHeight",
                            WholeText(kFDBeamHeight), WholeText(kFDBeamHeight + 100)});
}

// The raft over the caps and beams, under the whole frame. Side B casts it thicker.
void AddRaft(TSamplePlan& plan, int ground,
             const std::vector<std::pair<std::string, TPoint>>& columns) {
  if (columns.empty()) return;
  TPoint low = columns.front().second, high = low;
  for (const auto& column : columns) {
    low = {std::min(low.X, column.second.X), std::min(low.Y, column.second.Y)};
    high = {std::max(high.X, column.second.X), std::max(high.Y, column.second.Y)};
  }
  TSampleElement raft;
  raft.TypeID = kRaft;
  raft.FloorID = ground;
  raft.Name = "FB-1";
  raft.Kind = TShapeKind::Face;
  raft.Points = {{low.X - kRaftReach, low.Y - kRaftReach},
                 {high.X + kRaftReach, low.Y - kRaftReach},
                 {high.X + kRaftReach, high.Y + kRaftReach},
                 {low.X - kRaftReach, high.Y + kRaftReach}};
  raft.Geo = {{"Thickness", WholeText(kRaftThickness)}, {"BottomElev", kFoundationTop}};
  raft.Mxt = {{"Material", "现浇混凝土"}};
  const int raftKey = plan.Add(std::move(raft)).Key;
  plan.Planted.push_back({"property", ground, "FB-1", "Thickness", WholeText(kRaftThickness),
                          WholeText(kRaftThickness + 100)});

  // The sump lies in the raft (its parent); side B has none.
  double nextX = high.X;
  for (const auto& column : columns)
    if (column.second.X > low.X) nextX = std::min(nextX, column.second.X);
  TSampleElement sump;
  sump.TypeID = kSump;
  sump.FloorID = ground;
  sump.Name = "JSK-1";
  sump.Kind = TShapeKind::Point;
  sump.Points = {{(low.X + nextX) / 2, (low.Y + high.Y) / 2}};
  sump.ParentKey = raftKey;
  sump.Geo = {{"SectionTypeID", "0"},
              {"SectionWidth", WholeText(kSumpSide)},
              {"SectionHeight", WholeText(kSumpSide)},
              {"SlabTopElev", kSumpSlabTop},
              {"BottomSlabThick", WholeText(kSumpSlab)},
              {"Angle", "45"},
              {"Outside", WholeText(kSumpSlab)},
              {"BottomWide", "0"},
              {"SlopeInput", "0"}};
  sump.Mxt = {{"Material", "现浇混凝土"}};
  plan.Add(std::move(sump));
  plan.Planted.push_back({"only-in-a", ground, "JSK-1", "-", "1", "0"});
}

// The gate posts' stepped isolated foundations south of the frame, each a parent with its two
// layers (the lower one first). Side B casts the east one's upper step higher.
void AddGateFootings(TSamplePlan& plan, int ground, TPoint low, TPoint high) {
  const double middle = (low.X + high.X) / 2, y = low.Y - kGateOffset;
  for (const auto& [side, x] : {std::pair<std::string, double>{"西", middle - kGateHalfSpan},
                                {"东", middle + kGateHalfSpan}}) {
    TSampleElement footing;
    footing.TypeID = kIsolatedFD;
    footing.FloorID = ground;
    footing.Name = "DJ-门柱-" + side;
    footing.Kind = TShapeKind::Point;
    footing.Points = {{x, y}};
    footing.Geo = {{"SectionTypeID", "0"},
                   {"Len", WholeText(kFootingLow)},
                   {"Width", WholeText(kFootingLow)},
                   {"BottomElev", kFootingBottom},
                   {"Height", WholeText(2 * kFootingStep)}};
    footing.Mxt = {{"Material", "现浇混凝土"}};
    const int footingKey = plan.Add(std::move(footing)).Key;
    int step = 0;
    for (double width : {kFootingLow, kFootingHigh}) {
      TSampleElement layer;
      layer.TypeID = kIsolatedFDUnit;
      layer.FloorID = ground;
      layer.Name = "DJ-门柱-" + side + "-" + std::to_string(step + 1);
      layer.Kind = TShapeKind::Point;
      layer.Points = {{x, y}};
      layer.ParentKey = footingKey;
      layer.Unit = true;
      layer.Geo = {{"SectionTypeID", "0"},
                   {"SectionWidth", WholeText(width)},
                   {"SectionHeight", WholeText(width)},
                   {"Perimeter", WholeText(4 * width)},
                   {"Area", WholeText(width * width)},
                   {"BottomElev", WholeText(step * kFootingStep)},
                   {"Height", WholeText(kFootingStep)}};
      layer.Mxt = {{"Material", "现浇混凝土"}};
      plan.Add(std::move(layer));
      ++step;
    }
  }
  plan.Planted.push_back({"property", ground, "DJ-门柱-东", "Height", WholeText(2 * kFootingStep),
                          WholeText(2 * kFootingStep + 100)});
  plan.Planted.push_back({"layer", ground, "DJ-门柱-东-2", "Height", WholeText(kFootingStep),
                          WholeText(kFootingStep + 100)});
}

}  // namespace

void AddFoundations(TSamplePlan& plan) {
  if (plan.Floors.empty()) return;
  const int ground = plan.Floors.back().FloorID;
  // The columns first: adding piles may move the plan's elements.
  std::vector<std::pair<std::string, TPoint>> columns;
  for (const auto& e : plan.Elements)
    if (e.TypeID == kColumn && e.FloorID == ground && e.Name.find("独有") == std::string::npos)
      columns.emplace_back(e.Name, e.Points.at(0));
  for (const auto& [column, at] : columns) {
    TSampleElement pile;
    pile.TypeID = kPile;
    pile.FloorID = ground;
    pile.Name = "ZH-" + column;
    pile.Kind = TShapeKind::Point;
    pile.Points = {at};
    pile.Geo = {{"SectionTypeID", "0"},
                {"SectionWidth", WholeText(kPileSide)},
                {"SectionHeight", WholeText(kPileSide)},
                {"Perimeter", WholeText(4 * kPileSide)},
                {"Area", WholeText(kPileSide * kPileSide)},
                {"TopElev", kPileHead},
                {"Height", WholeText(kPileLength)}};
    pile.Mxt = {{"Material", "预制混凝土"}};
    SettleFoundation(pile);
    plan.Add(std::move(pile));
  }
  // A longer pile changes its volume and one property: the comparison explains both.
  if (!columns.empty())
    plan.Planted.push_back({"property", ground, "ZH-" + columns.front().first, "Height",
                            WholeText(kPileLength), WholeText(kPileLength + 3000)});
  AddPileCaps(plan, ground, columns);
  AddFoundationBeams(plan, ground, columns);
  AddRaft(plan, ground, columns);
  if (columns.empty()) return;
  TPoint low = columns.front().second, high = low;
  for (const auto& column : columns) {
    low = {std::min(low.X, column.second.X), std::min(low.Y, column.second.Y)};
    high = {std::max(high.X, column.second.X), std::max(high.Y, column.second.Y)};
  }
  AddGateFootings(plan, ground, low, high);
  AddEarthwork(plan, ground, low, high);
  // The boundary wall's strips start at the gate posts' footings; the trench lies in the
  // service ditch.
  const TSampleElement* found = plan.FindByName("基槽-南");
  if (!found) return;
  const TSampleElement ditch = *found;  // adding elements may move the plan's
  const double middle = (low.X + high.X) / 2, y = low.Y - kGateOffset;
  AddStrips(plan, ground, {middle - kGateHalfSpan, y}, {middle + kGateHalfSpan, y}, kFootingLow,
            ditch.Points.at(0), ditch.Points.at(1), ditch.Geo.at("StartPtBottomElev"));
}

void SettleFoundation(TSampleElement& element) {
  SettleStrip(element);
  SettleColumnPart(element);
  if (element.TypeID == kFDBeam) {
    // A beam of one section from end to end: its end height follows the section's.
    const double width = FoundationField(element, "SectionWidth");
    const double height = FoundationField(element, "SectionHeight");
    element.Geo["EndPtGradChangeHeight"] = WholeText(height);
    element.Geo["Perimeter"] = WholeText(2 * (width + height));
    element.Geo["Area"] = WholeText(width * height);
    return;
  }
  if (element.TypeID != kPile) return;
  // The pile's volume and the earth it displaces, both its section times its length (m³).
  const std::string volume = Fixed3Text(FoundationField(element, "SectionWidth") *
                                        FoundationField(element, "SectionHeight") *
                                        FoundationField(element, "Height") / 1e9);
  element.Mxt["Volume"] = volume;
  element.Mxt["EarthVolume"] = volume;
}

const TSampleItem* FoundationItemOf(int typeID) {
  if (const TSampleItem* own = FindSampleItem(kFoundationItems, typeID)) return own;
  if (const TSampleItem* strip = StripItemOf(typeID)) return strip;
  if (const TSampleItem* part = ColumnPartItemOf(typeID)) return part;
  if (const TSampleItem* cast = PostCastItemOf(typeID)) return cast;
  return EarthworkItemOf(typeID);
}

bool FoundationQuantityName(int typeID, const std::string& code, TSampleQtyName& name) {
  return FindSampleQtyName(kFoundationQtyNames, typeID, code, name) ||
         StripQuantityName(typeID, code, name) || ColumnPartQuantityName(typeID, code, name) ||
         PostCastQuantityName(typeID, code, name) || EarthworkQuantityName(typeID, code, name);
}

std::vector<std::string> FoundationPropertyCodes(int typeID) {
  switch (typeID) {
    // A cap or an isolated foundation lists the volume its layers store.
    case kPileCap:
    case kIsolatedFD:
    case kPile:
    case kFDBeam:
    case kRaft:
    case kPileCapUnit:
    case kIsolatedFDUnit:
    case kBedding:
      return {"TJ"};
    default:
      if (auto codes = StripPropertyCodes(typeID); !codes.empty()) return codes;
      if (auto codes = ColumnPartPropertyCodes(typeID); !codes.empty()) return codes;
      if (auto codes = PostCastPropertyCodes(typeID); !codes.empty()) return codes;
      return EarthworkPropertyCodes(typeID);
  }
}

std::vector<TSampleQuantity> FoundationQuantitiesOf(const TSampleElement& element,
                                                    const TSamplePlan& plan,
                                                    const TSampleQuantity& main) {
  auto times = [&](std::initializer_list<double> factors) {
    TSampleQuantity q{"TJ", main.Value, main.Expression};
    for (double factor : factors) {
      q.Value *= factor;
      q.Expression += "*" + Fixed3Text(factor);
    }
    return std::vector<TSampleQuantity>{q};
  };
  const double width = FoundationField(element, "SectionWidth") / 1000;
  const double depth = FoundationField(element, "SectionHeight") / 1000;
  switch (element.TypeID) {
    case kPile:
      // A pile's volume: its square section times its length, per pile counted.
      return times({width, depth, FoundationField(element, "Height") / 1000});
    case kFDBeam:
      // Its section along its length from centre to centre.
      return times({width, depth});
    case kRaft:
    case kBedding:
      // The plan area times the thickness.
      return times({FoundationField(element, "Thickness") / 1000});
    case kPileCapUnit:
    case kIsolatedFDUnit:
      // The layer's section times its height (the cap has no body of its own: its layers
      // carry its concrete and book it).
      return times({width, depth, FoundationField(element, "Height") / 1000});
    default:
      if (auto strip = StripQuantitiesOf(element, main); !strip.empty()) return strip;
      if (auto part = ColumnPartQuantitiesOf(element, plan, main); !part.empty()) return part;
      if (auto cast = PostCastQuantitiesOf(element, plan, main); !cast.empty()) return cast;
      return EarthworkQuantitiesOf(element, plan, main);
  }
}

}  // namespace samplegen
