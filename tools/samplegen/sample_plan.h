#pragma once

// The sample building as a plan: floors and elements with their shapes and properties,
// independent of the model file. Side A (audit) and side B (submitted) are the same plan
// with the planted differences applied to B; the writer turns a plan into a takeoff model.
// Later stages (work items, quantity stores, the comparison project) read the same plan.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace samplegen {

enum class TShapeKind { Point, Line, Face };

struct TPoint {
  double X = 0, Y = 0;
};

struct TSampleElement {
  int Key = 0;          // stable within the plan; parents refer to it
  int TypeID = 0;
  int FloorID = 1;
  std::string Name;
  TShapeKind Kind = TShapeKind::Point;
  std::vector<TPoint> Points;  // point: insertion; line: start, end; face: outline
  double Angle = 0;            // point shapes, radians
  int ParentKey = 0;           // 0: top level
  // Values of the <Code>_GEO and <Code>_MXT rows, by field name (texts stay texts).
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

struct TSamplePlan {
  std::vector<TSampleFloor> Floors;  // top floor first, as the Floor table lists them
  std::vector<TSampleElement> Elements;
  int NextKey = 1;

  TSampleElement& Add(TSampleElement element);
  TSampleElement* Find(int key);
  void Remove(int key);
};

struct TSampleOptions {
  std::uint32_t Seed = 1;
  bool Large = false;  // about 10,000 elements a side
};

// The common building of both sides.
TSamplePlan BuildCommonPlan(const TSampleOptions& options);
// Side B: the common plan with the planted differences.
TSamplePlan ApplySideBDifferences(TSamplePlan plan);

}  // namespace samplegen
