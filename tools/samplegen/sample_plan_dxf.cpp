#include "sample_plan_dxf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "sample_type_ids.h"

namespace samplegen {

namespace {

constexpr char kAxisLayer[] = "MXT-KL|轴线";
constexpr char kAxisLabelLayer[] = "MXT-KL|轴线标识";
constexpr char kWallLayer[] = "WALL";
constexpr char kOpeningLabelLayer[] = "WINDOW_TEXT";
constexpr char kColumnLayer[] = "COLU";
constexpr char kColumnLabelLayer[] = "COLU_TEXT";
constexpr char kBeamLayer[] = "BEAM";
constexpr char kBeamLabelLayer[] = "BEAM_TEXT";
constexpr char kPileCapLayer[] = "MXT-KL|桩承台边线";
constexpr char kPileCapLabelLayer[] = "MXT-KL|桩承台标识";
constexpr char kTableLayer[] = "TABLE";
constexpr double kBubbleRadius = 400;

class TEntityWriter {
 public:
  explicit TEntityWriter(double dx) : FDx(dx) {}

  void Line(const char* layer, TPoint a, TPoint b) {
    Head(layer, "LINE");
    Points({a, b});
    FOut << "\t\t0\n";
  }
  void Outline(const char* layer, const std::vector<TPoint>& points) {
    Head(layer, "PLINE");
    Points(points);
    FOut << "\t\t0\n";
  }
  void Circle(const char* layer, TPoint c, double r) {
    Head(layer, "CIRCLE");
    Points({c});
    FOut << "\t\t" << r << "\n";
  }
  // degrees: the text's rotation, counter-clockwise.
  void Text(const char* layer, TPoint at, const std::string& text, double height,
            double degrees = 0) {
    Head(layer, "TEXT");
    Points({at});
    // A character is taken as wide as the text is high: enough to keep later parts clear.
    std::size_t chars = 0;
    for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
    const double a = degrees * M_PI / 180;
    FMaxX = std::max(
        FMaxX, at.X + chars * height * std::abs(std::cos(a)) + height * std::abs(std::sin(a)));
    FOut << "\t" << text << "\t" << height;
    if (degrees != 0) FOut << "\t" << degrees;
    FOut << "\n";
  }
  std::string Result() const { return FOut.str(); }
  // The rightmost point written so far (texts by their estimated extent), before the shift.
  double MaxX() const { return FMaxX; }

 private:
  void Head(const char* layer, const char* kind) { FOut << layer << "\t" << kind << "\t"; }
  void Points(const std::vector<TPoint>& points) {
    for (std::size_t i = 0; i < points.size(); ++i) {
      FMaxX = std::max(FMaxX, points[i].X);
      char buf[80];
      std::snprintf(buf, sizeof buf, "%s%.3f,%.3f", i ? ";" : "", points[i].X + FDx, points[i].Y);
      FOut << buf;
    }
  }

  double FDx;
  double FMaxX = -1e300;
  std::ostringstream FOut;
};

TPoint Along(TPoint a, TPoint b, double s) {
  const double len = std::hypot(b.X - a.X, b.Y - a.Y);
  return {a.X + (b.X - a.X) * s / len, a.Y + (b.Y - a.Y) * s / len};
}

// The direction a-b in degrees, turned to read from left to right or upwards: (-90, 90].
double ReadingAngle(TPoint a, TPoint b) {
  double degrees = std::atan2(b.Y - a.Y, b.X - a.X) * 180 / 3.14159265358979323846;
  if (degrees > 90) degrees -= 180;
  if (degrees <= -90) degrees += 180;
  return degrees;
}

TPoint Offset(TPoint p, TPoint a, TPoint b, double d) {
  const double len = std::hypot(b.X - a.X, b.Y - a.Y);
  return {p.X - (b.Y - a.Y) / len * d, p.Y + (b.X - a.X) / len * d};
}

double Geo(const TSampleElement& e, const char* field, double fallback) {
  auto it = e.Geo.find(field);
  return it == e.Geo.end() || it->second.empty() ? fallback : std::stod(it->second);
}

std::string AxisLetter(int index) {
  static const std::string kLetters = "ABCDEFGHJKLMNPQRSTUVWXY";
  std::string name(1, kLetters[index % kLetters.size()]);
  if (index >= static_cast<int>(kLetters.size())) name += std::to_string(index / kLetters.size());
  return name;
}

std::string Mm(double v) {
  return std::to_string(static_cast<long>(std::lround(v)));
}

// How many spans a beam has between its supports as drawn: one more than the columns its
// centre line passes through between its two ends. A plan writes it after the beam's name.
int SpanCount(const TSamplePlan& plan, int floorID, const TSampleElement& beam) {
  const TPoint a = beam.Points[0], b = beam.Points[1];
  const double len = std::hypot(b.X - a.X, b.Y - a.Y);
  int spans = 1;
  if (len <= 0) return spans;
  for (const auto& e : plan.Elements) {
    if (e.FloorID != floorID || e.DrawingOf != 0 || e.TypeID != kColumn || e.Points.size() != 1)
      continue;
    const double h = Geo(e, "SectionWidth", 500) / 2;
    const TPoint c = e.Points[0];
    const double along = ((c.X - a.X) * (b.X - a.X) + (c.Y - a.Y) * (b.Y - a.Y)) / len;
    const double across = std::abs((c.X - a.X) * (b.Y - a.Y) - (c.Y - a.Y) * (b.X - a.X)) / len;
    // A column holding either end supports the beam there, not in between.
    if (across < h && along > h && along < len - h) ++spans;
  }
  return spans;
}

void DrawFloor(TEntityWriter& w, const TSamplePlan& plan, int floorID) {
  // Axes: numbered across x with bubbles below, lettered across y with bubbles on the left.
  std::vector<double> xs, ys;
  double at = plan.Grid.Origin.X;
  for (double s : plan.Grid.Bays) xs.push_back(at += s);
  at = plan.Grid.Origin.Y;
  for (double s : plan.Grid.Depths) ys.push_back(at += s);
  if (!xs.empty() && !ys.empty()) {
    const double margin = 2000;
    for (std::size_t i = 0; i < xs.size(); ++i) {
      const TPoint bottom{xs[i], ys.front() - margin};
      w.Line(kAxisLayer, bottom, {xs[i], ys.back() + margin});
      const TPoint centre{xs[i], bottom.Y - kBubbleRadius};
      w.Circle(kAxisLabelLayer, centre, kBubbleRadius);
      w.Text(kAxisLabelLayer, centre, std::to_string(i + 1), 350);
    }
    for (std::size_t j = 0; j < ys.size(); ++j) {
      const TPoint left{xs.front() - margin, ys[j]};
      w.Line(kAxisLayer, left, {xs.back() + margin, ys[j]});
      const TPoint centre{left.X - kBubbleRadius, ys[j]};
      w.Circle(kAxisLabelLayer, centre, kBubbleRadius);
      w.Text(kAxisLabelLayer, centre, AxisLetter(static_cast<int>(j)), 350);
    }
  }
  // Openings by their host wall.
  std::map<int, std::vector<const TSampleElement*>> openings;
  for (const auto& e : plan.Elements)
    if (e.FloorID == floorID && (e.TypeID == kDoor || e.TypeID == kWindow) && e.ParentKey)
      openings[e.ParentKey].push_back(&e);
  std::map<std::string, std::pair<std::string, int>> openingTable;  // name -> size, count
  std::map<std::string, std::pair<double, int>> columnTable;        // name -> size, count
  for (const auto& e : plan.Elements) {
    if (e.FloorID != floorID || e.DrawingOf != 0) continue;
    if (e.TypeID == kWall && e.Points.size() == 2) {
      const TPoint a = e.Points[0], b = e.Points[1];
      const double len = std::hypot(b.X - a.X, b.Y - a.Y);
      const double t = Geo(e, "Thickness", 240);
      // The wall's stretches between its openings.
      std::vector<std::pair<double, double>> gaps;
      for (const TSampleElement* o : openings[e.Key]) {
        const double s = std::hypot(o->Points[0].X - a.X, o->Points[0].Y - a.Y);
        const double width = Geo(*o, "OpeningWidth", 1000);
        gaps.push_back({s - width / 2, s + width / 2});
        openingTable[o->Name].first = Mm(width) + "×" + Mm(Geo(*o, "OpeningHeight", 0));
        ++openingTable[o->Name].second;
        // A label reads along its wall, as drawings turn them.
        w.Text(kOpeningLabelLayer, Offset(Along(a, b, s), a, b, t / 2 + 300), o->Name, 300,
               ReadingAngle(a, b));
      }
      std::sort(gaps.begin(), gaps.end());
      double from = 0;
      auto stretch = [&](double s0, double s1) {
        if (s1 - s0 < 1) return;
        for (double side : {-t / 2, t / 2})
          w.Line(kWallLayer, Offset(Along(a, b, s0), a, b, side),
                 Offset(Along(a, b, s1), a, b, side));
      };
      for (const auto& [g0, g1] : gaps) {
        stretch(from, g0);
        from = g1;
      }
      stretch(from, len);
    } else if (e.TypeID == kColumn && e.Points.size() == 1) {
      const double h = Geo(e, "SectionWidth", 500) / 2;
      const TPoint c = e.Points[0];
      w.Outline(kColumnLayer,
                {{c.X - h, c.Y - h}, {c.X + h, c.Y - h}, {c.X + h, c.Y + h}, {c.X - h, c.Y + h}});
      w.Text(kColumnLabelLayer, {c.X + h + 500, c.Y + h + 200}, e.Name, 250);
      columnTable[e.Name] = {2 * h, columnTable[e.Name].second + 1};
    } else if (e.TypeID == kBeam && e.Points.size() == 2) {
      const TPoint a = e.Points[0], b = e.Points[1];
      const double width = Geo(e, "SectionWidth", 300);
      for (double side : {-width / 2, width / 2})
        w.Line(kBeamLayer, Offset(a, a, b, side), Offset(b, a, b, side));
      const TPoint mid{(a.X + b.X) / 2, (a.Y + b.Y) / 2};
      // A beam's label reads along the beam, as its opening labels read along their walls, and
      // gives its name, its span count and its section. A part of a composite (a stair's beam)
      // is labelled in the composite's own detail drawing: the plan shows its outline only.
      if (e.CompositeKey == 0)
        w.Text(kBeamLabelLayer, Offset(mid, a, b, width / 2 + 250),
               e.Name + "(" + std::to_string(SpanCount(plan, floorID, e)) + ") " + Mm(width) + "×" +
                   Mm(Geo(e, "SectionHeight", 600)),
               250, ReadingAngle(a, b));
    }
  }
  // Pile caps (the plan has none: these stand for what a drawing shows beyond the model).
  if (!xs.empty() && !ys.empty()) {
    int n = 0;
    for (double x : {xs.front(), xs.back()})
      for (double y : {ys.front(), ys.back()}) {
        const double h = 800;
        w.Outline(kPileCapLayer, {{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}});
        w.Text(kPileCapLabelLayer, {x + h + 400, y - h - 300}, "CT" + std::to_string(++n), 300);
      }
  }
  // The schedules, right of the plan and clear of everything drawn beside it (the stair's
  // labels run along its beams).
  const double left = std::max((xs.empty() ? 0 : xs.back()) + 6000, w.MaxX() + 3000);
  const double top = ys.empty() ? 0 : ys.back();
  auto table = [&](double y0, const char* title,
                   const std::vector<std::vector<std::string>>& rows) {
    const double rowH = 600;
    const std::vector<double> cols{0, 3000, 6000, 8000};
    w.Text(kTableLayer, {left + cols.back() / 2, y0 + rowH}, title, 400);
    for (std::size_t r = 0; r <= rows.size(); ++r)
      w.Line(kTableLayer, {left, y0 - r * rowH}, {left + cols.back(), y0 - r * rowH});
    for (double c : cols) w.Line(kTableLayer, {left + c, y0}, {left + c, y0 - rows.size() * rowH});
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < rows[r].size() && c + 1 < cols.size(); ++c)
        w.Text(kTableLayer, {left + (cols[c] + cols[c + 1]) / 2, y0 - (r + 0.5) * rowH}, rows[r][c],
               250);
    return y0 - (rows.size() + 3) * rowH;
  };
  std::vector<std::vector<std::string>> doors{{"编号", "洞口尺寸", "数量"}};
  for (const auto& [name, v] : openingTable)
    doors.push_back({name, v.first, std::to_string(v.second)});
  // A column schedule gives each column the elevations it stands between: here the storey.
  std::string range;
  for (const auto& f : plan.Floors)
    if (f.FloorID == floorID) {
      char text[64];
      std::snprintf(text, sizeof text, "%.3f~%.3f", f.Elevation, f.Elevation + f.Height);
      range = text;
    }
  std::vector<std::vector<std::string>> columns{{"柱号", "截面", "标高(m)"}};
  for (const auto& [name, v] : columnTable)
    columns.push_back({name, Mm(v.first) + "×" + Mm(v.first), range});
  const double next = table(top, "门窗表", doors);
  table(next, "柱表", columns);
}

}  // namespace

std::string PlanEntityList(const TSamplePlan& plan, int floorID, int repeat) {
  std::string out = "# layer\tkind\tpoints\ttext\theight\n";
  double width = 0;
  for (double s : plan.Grid.Bays) width += s;
  for (int k = 0; k < std::max(repeat, 1); ++k) {
    // Copies side by side, clear of each other's schedules.
    TEntityWriter w(k * (width + 30000));
    DrawFloor(w, plan, floorID);
    out += w.Result();
  }
  return out;
}

}  // namespace samplegen
