#include "sample_foundations.h"

#include <cstdio>
#include <string>

#include "sample_type_ids.h"

namespace samplegen {

namespace {

// Square piles 400 wide, 12 m long, their heads 1.5 m below the ground storey's bottom
// (where a pile cap's bottom would sit).
constexpr double kPileSide = 400, kPileLength = 12000;
constexpr const char* kPileHead = "层底标高-1.5";

constexpr TSampleItem kFoundationItems[] = {
    {kPile, "010301001001", "预制钢筋混凝土方桩", "m3", "TJ", "3-5", "打预制钢筋混凝土方桩"}};

struct TFoundationQtyName {
  int TypeID;
  const char* Code;
  const char* Name;
  const char* Unit;
};
constexpr TFoundationQtyName kFoundationQtyNames[] = {{kPile, "SL", "数量", "根"},
                                                      {kPile, "TJ", "体积", "m3"}};

std::string FoundationNum(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

std::string FoundationFixed3(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

double FoundationField(const TSampleElement& element, const char* name) {
  const auto found = element.Geo.find(name);
  return found == element.Geo.end() ? 0 : std::stod(found->second);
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
                {"SectionWidth", FoundationNum(kPileSide)},
                {"SectionHeight", FoundationNum(kPileSide)},
                {"Perimeter", FoundationNum(4 * kPileSide)},
                {"Area", FoundationNum(kPileSide * kPileSide)},
                {"TopElev", kPileHead},
                {"Height", FoundationNum(kPileLength)}};
    pile.Mxt = {{"Material", "预制混凝土"}};
    SettleFoundation(pile);
    plan.Add(std::move(pile));
  }
  // A longer pile changes its volume and one property: the comparison explains both.
  if (!columns.empty())
    plan.Planted.push_back({"property", ground, "ZH-" + columns.front().first, "Height",
                            FoundationNum(kPileLength), FoundationNum(kPileLength + 3000)});
}

void SettleFoundation(TSampleElement& element) {
  if (element.TypeID != kPile) return;
  // The pile's volume and the earth it displaces, both its section times its length (m³).
  const std::string volume = FoundationFixed3(FoundationField(element, "SectionWidth") *
                                              FoundationField(element, "SectionHeight") *
                                              FoundationField(element, "Height") / 1e9);
  element.Mxt["Volume"] = volume;
  element.Mxt["EarthVolume"] = volume;
}

const TSampleItem* FoundationItemOf(int typeID) {
  for (const auto& item : kFoundationItems)
    if (item.TypeID == typeID) return &item;
  return nullptr;
}

bool FoundationQuantityName(int typeID, const std::string& code, TSampleQtyName& name) {
  for (const auto& row : kFoundationQtyNames)
    if (row.TypeID == typeID && code == row.Code) {
      name = {typeID, code, row.Name, row.Unit};
      return true;
    }
  return false;
}

std::vector<std::string> FoundationPropertyCodes(int typeID) {
  if (typeID == kPile) return {"TJ"};
  return {};
}

std::vector<TSampleQuantity> FoundationQuantitiesOf(const TSampleElement& element,
                                                    const TSampleQuantity& main) {
  if (element.TypeID != kPile) return {};
  // A pile's volume: its square section times its length, per pile counted.
  const double side = FoundationField(element, "SectionWidth") / 1000;
  const double depth = FoundationField(element, "SectionHeight") / 1000;
  const double length = FoundationField(element, "Height") / 1000;
  const double volume = main.Value * side * depth * length;
  return {{"TJ", volume,
           main.Expression + "*" + FoundationFixed3(side) + "*" + FoundationFixed3(depth) + "*" +
               FoundationFixed3(length)}};
}

}  // namespace samplegen
