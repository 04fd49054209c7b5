#include "sample_size_marks.h"
#include "sample_text.h"

#include <algorithm>
#include <memory>

#include "base/encoding.h"
#include "base/stream.h"
#include "geom/curve.h"
#include "model/geometry/line_shape.h"

namespace samplegen {

namespace {

// How far outside the building the dimension lines run (mm): the spans, the overall length
// further out, and the wall's beside axis 1.
constexpr double kMarkSpanOffset = 1200, kMarkOverallOffset = 2000, kMarkWallOffset = 1200;
constexpr std::size_t kMarkSpans = 2;
// The text side B's first span shows instead of its figure: this much more (mm).
constexpr double kMarkTextChange = 100;

const TSampleFloor* MarkGroundFloor(const TSamplePlan& plan) {
  for (const auto& floor : plan.Floors)
    if (floor.Elevation == 0) return &floor;
  return plan.Floors.empty() ? nullptr : &plan.Floors.back();
}

std::string MarkName(int floorID, int n) {
  return "BZ-" + std::to_string(floorID) + "-" + std::to_string(n);
}

// A mark along x at y from x0 to x1, its extension lines from the measured line at ly.
TSampleSizeMark MarkAlongX(double x0, double x1, double y, double ly, double length) {
  TSampleSizeMark mark;
  mark.From = {x0, y};
  mark.To = {x1, y};
  mark.Text = WholeText(length);
  mark.Line1From = {x0, ly};
  mark.Line1To = {x0, y};
  mark.Line2From = {x1, ly};
  mark.Line2To = {x1, y};
  return mark;
}

void WriteMarkPoint(base::TBinaryWriter& out, TPoint p) {
  out.WriteDouble(p.X);
  out.WriteDouble(p.Y);
}

}  // namespace

void AddSizeMarks(TSamplePlan& plan) {
  const TSampleFloor* ground = MarkGroundFloor(plan);
  if (!ground || plan.Grid.Bays.size() < 2 || plan.Grid.Depths.size() < 2) return;
  const double span = plan.Grid.Bays[1];
  plan.Planted.push_back({"mark-text", ground->FloorID, MarkName(ground->FloorID, 1), "Text",
                          WholeText(span), WholeText(span + kMarkTextChange)});
}

std::vector<TSampleSizeMark> SizeMarksOf(const TSamplePlan& plan) {
  std::vector<TSampleSizeMark> marks;
  const TSampleGrid& grid = plan.Grid;
  if (grid.Bays.size() < 2 || grid.Depths.size() < 2) return marks;
  const double ox = grid.Origin.X, oy = grid.Origin.Y;
  std::vector<double> xs;  // the numbered axes
  double x = ox;
  for (double bay : grid.Bays) xs.push_back(x += bay);
  for (const auto& floor : plan.Floors) {
    int n = 0;
    auto add = [&](TSampleSizeMark mark) {
      mark.FloorID = floor.FloorID;
      mark.Name = MarkName(floor.FloorID, ++n);
      marks.push_back(std::move(mark));
    };
    for (std::size_t i = 1; i < xs.size() && i <= kMarkSpans; ++i)
      add(MarkAlongX(xs[i - 1], xs[i], oy - kMarkSpanOffset, oy, grid.Bays[i]));
    add(MarkAlongX(xs.front(), xs.back(), oy - kMarkOverallOffset, oy, xs.back() - xs.front()));
    // The first wall along axis 1, from axis A to axis B, left of it.
    TSampleSizeMark wall;
    const double y1 = oy + grid.Depths[1], mx = ox - kMarkWallOffset;
    wall.From = {mx, oy};
    wall.To = {mx, y1};
    wall.Text = WholeText(grid.Depths[1]);
    wall.Line1From = {ox, oy};
    wall.Line1To = {mx, oy};
    wall.Line2From = {ox, y1};
    wall.Line2To = {mx, y1};
    add(std::move(wall));
  }
  if (plan.SideB)
    for (const auto& planted : plan.Planted)
      if (planted.Kind == "mark-text")
        for (auto& mark : marks)
          if (mark.FloorID == planted.FloorID && mark.Name == planted.Name) mark.Text = planted.B;
  return marks;
}

std::string SizeMarkBytes(const TSampleSizeMark& mark) {
  base::TMemoryStream stream;
  mxt::TMXTLineShape shape;
  shape.SetLine(std::make_unique<geom::THVNLine2d>(geom::THVNVector2d{mark.From.X, mark.From.Y},
                                                   geom::THVNVector2d{mark.To.X, mark.To.Y}));
  shape.SaveToStream(stream);
  base::TBinaryWriter out(stream);
  const std::string text = base::Utf8ToGbk(mark.Text);
  out.WriteInt32(static_cast<std::int32_t>(text.size()));
  out.WriteBytes(text);
  for (TPoint p : {mark.Line1From, mark.Line1To, mark.Line2From, mark.Line2To})
    WriteMarkPoint(out, p);
  out.WriteUInt8(0);
  return stream.ToString();
}

}  // namespace samplegen
