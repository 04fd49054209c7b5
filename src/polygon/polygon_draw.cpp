/*
 * Implements an interactive polygon editor on a spacing grid. Clicks are converted to world
 * coordinates and count only when they snap to a grid crossing or a vertex; they extend FPolygon
 * until TryClose accepts the outline and Finish marks it closed. A vertex describes the edge that
 * starts at it, so changing the tool rewrites the last vertex. Once closed, the polygon gets
 * dimension labels, rebuilt on demand while FLabelsDirty is set, and editing a label moves
 * vertices in a copy that replaces FPolygon only if it is valid. Status texts, cursor changes and
 * repaint requests leave through optional callbacks.
 */
#include "polygon/polygon_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/dialogs.h"
#include "geom/intersect.h"
#include "geom/plane_common.h"
#include "geom/position.h"
#include "polygon/poly_axis.h"
#include "polygon/vector_drawing.h"

namespace vde {

namespace {

// In world units. It decides both whether two points coincide and whether a grid line is vertical.
constexpr double kSamePointTol = 0.0001;
// In screen pixels, converted with PixelsToWorld where needed, so snapping feels the same at every
// zoom.
constexpr double kSnapPixels = 8;
constexpr double kFarAway = 1.7e308;
// The low byte holds red: 0x0000FF is red, not blue.
constexpr TVDColor kPolyRed = 0x0000FF;
constexpr TVDColor kPolyGreen = 0x00FF00;
constexpr TVDColor kPolySilver = 0xC0C0C0;
constexpr TVDColor kPolyBlack = 0x000000;

// The axes are compared separately, so points that differ by the full tolerance in both X and Y
// still match.
bool SamePointDraw(const geom::THVNVector2d& a, const geom::THVNVector2d& b) {
  return std::fabs(a.X - b.X) <= kSamePointTol && std::fabs(a.Y - b.Y) <= kSamePointTol;
}

// llround takes halves away from zero: 12.5 gives "13" and -12.5 gives "-13".
std::string RoundedText(double value) {
  return std::to_string(std::llround(value));
}

// "[X: 12 Y: 34]" as the status texts write a point.
std::string PointText(const geom::THVNVector2d& p) {
  return "[X: " + RoundedText(p.X) + " Y: " + RoundedText(p.Y) + "]";
}

const char* const kChineseDigits[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};

std::string ChineseNumeralDraw(int n) {
  // Only one digit has a numeral in the table; other values, negative ones included, fall back to
  // ordinary digits.
  if (n >= 0 && n <= 9) return kChineseDigits[n];
  return std::to_string(n);
}

void DrawSegmentDraw(IVectorDrawDevice& device, const geom::THVNCoordTrans& trans,
                     const geom::THVNVector2d& a, const geom::THVNVector2d& b, TVDColor color) {
  geom::THVNLines2d run;
  run.AddLinePoint(a);
  run.AddLinePoint(b);
  TVDPen pen;
  pen.Color = color;
  device.DrawPolyline(trans, run, pen, kDrawModeCopy);
}

// The run of one curve: its start vertex carries the edge kind.
geom::THVNLines2d CurveRunDraw(const geom::THVNCustomLine2d& curve) {
  geom::THVNLines2d run;
  if (curve.IsArc()) {
    const auto& arc = static_cast<const geom::THVNArc2d&>(curve);
    run.AddArcPoint(arc.StartPt(), arc.Kind(), arc.Radius());
  } else {
    run.AddLinePoint(curve.StartPt());
  }
  // The end is a plain point because a vertex kind would describe a following edge, and the run
  // has none.
  run.AddLinePoint(curve.EndPt());
  return run;
}

// Accepts a whole finite decimal number with spaces or tabs around it, such as " 12.5 ". value may
// be changed even when the result is false.
bool ParseNumberDraw(const std::string& text, double& value) {
  std::size_t b = text.find_first_not_of(" \t");
  std::size_t e = text.find_last_not_of(" \t");
  if (b == std::string::npos) return false;
  const std::string trimmed = text.substr(b, e - b + 1);
  // strtod alone would also take "inf", "nan" and hexadecimal text, so the characters are limited
  // first.
  for (char c : trimmed)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return false;
  char* end = nullptr;
  value = std::strtod(trimmed.c_str(), &end);
  // The end check refuses text with a rest, such as "1-2", where strtod stops after the 1.
  // isfinite refuses an overflow such as "1e999".
  return end == trimmed.c_str() + trimmed.size() && std::isfinite(value);
}

}  // namespace

const std::string& PolyCommandName(int mode) {
  static const std::string kNames[] = {"画直线",           "画逆小弧",         "画顺小弧",
                                       "画逆大弧",         "画顺大弧",         "三点画弧",
                                       "圆心起点终点画弧", "圆心起点角度画弧", "画圆"};
  static const std::string kNone = "无";
  return mode >= 0 && mode <= 8 ? kNames[mode] : kNone;
}

// ---- TMXTPolygonDraw ----

TMXTPolygonDraw::TMXTPolygonDraw(bool insertPointAllowed, const TPolyRect& clientRect)
    : FClientRect(clientRect), FInsertPointAllowed(insertPointAllowed) {}

TMXTPolygonDraw::~TMXTPolygonDraw() = default;

void TMXTPolygonDraw::Info(const std::string& text, int kind) {
  if (OnInfoChanged) OnInfoChanged(text, kind);
}

void TMXTPolygonDraw::Cursor(int cursor) {
  if (OnCursorChanged) OnCursorChanged(cursor);
}

// Builds the circle from two clockwise half arcs that start at its leftmost and rightmost points.
// Centre (100, 50) with radius 20 gives the vertices (80, 50) and (120, 50). ApplyLabelValue
// recognises a circle by this form, so both must change together.
void TMXTPolygonDraw::MakeCircle(geom::THVNPolygon2d& polygon, const geom::THVNVector2d& center,
                                 double radius) {
  polygon.Clear();
  polygon.AddArcPoint({center.X - radius, center.Y}, geom::THVNArcType::CW, radius);
  polygon.AddArcPoint({center.X + radius, center.Y}, geom::THVNArcType::CW, radius);
}

// Moves p to the nearest candidate within the tolerance, or leaves it alone and returns false.
// Equal distances keep the earlier candidate, so a grid crossing wins over a vertex.
bool TMXTPolygonDraw::SnapPoint(geom::THVNVector2d& p) const {
  const double tol = PixelsToWorld(kSnapPixels);
  double best = kFarAway;
  std::optional<geom::THVNVector2d> winner;
  auto consider = [&](const geom::THVNVector2d& c) {
    const double d = p.DistanceTo(c);
    if (d < best && d <= tol) {
      best = d;
      winner = c;
    }
  };
  // Pairs vertical with horizontal lines; the X of the one and the Y of the other give the
  // crossing without a real intersection.
  for (const auto& v : FGridLines) {
    if (std::fabs(v.StartPt().X - v.EndPt().X) > kSamePointTol) continue;
    for (const auto& h : FGridLines) {
      if (std::fabs(h.StartPt().X - h.EndPt().X) <= kSamePointTol) continue;
      consider({v.StartPt().X, h.StartPt().Y});
    }
  }
  for (const auto& vertex : FPolygon.Vertices()) consider(vertex.Pt);
  if (!winner) return false;
  p = *winner;
  return true;
}

// world is filled in whether or not the point snapped; the result only tells the caller if the
// click may count.
bool TMXTPolygonDraw::ScreenToWorld(const TPolyPoint& p, geom::THVNVector2d& world) {
  world = FTrans.DeviceToWorld(geom::THVNVector2d{double(p.X), double(p.Y)});
  const bool snapped = SnapPoint(world);
  Cursor(snapped ? kPolyCursorSnap : kPolyCursorCross);
  double dx = 0, dy = 0;
  if (OnQueryOffset) OnQueryOffset(dx, dy);
  // The offset comes after snapping, so it shifts the snapped point instead of changing which
  // candidate is found.
  world += geom::THVNVector2d{dx, dy};
  Info("坐标 (X: " + RoundedText(world.X) + " Y: " + RoundedText(world.Y) + ")", kPolyInfoCoord);
  return snapped;
}

// Turns the current tool state into a vertex at p, which shapes the edge leaving p, not the one
// arriving there. FArcType 0 gives a straight edge.
geom::THVNVertex2d TMXTPolygonDraw::MakeVertex(const geom::THVNVector2d& p) const {
  geom::THVNArcType type = geom::THVNArcType::None;
  switch (FArcType) {
    case 1:
    case 5:
      type = geom::THVNArcType::CCW;
      break;
    case 2:
    case 3:
    case 4:
      // The cast relies on values 2 to 4 of FArcType being the numbers of the matching THVNArcType
      // members.
      type = static_cast<geom::THVNArcType>(FArcType);
      break;
    default:
      break;
  }
  if (type == geom::THVNArcType::None) return geom::THVNVertex2d::Line(p);
  // Equal radii make a circular arc; only radii that really differ need the elliptical form.
  if (std::fabs(FRadius1 - FRadius2) <= kSamePointTol)
    return geom::THVNVertex2d::Arc(p, type, FRadius1);
  return geom::THVNVertex2d::EllipseArc(p, type, FRadius1, FRadius2);
}

bool TMXTPolygonDraw::AddVertex(const geom::THVNVertex2d& vertex) {
  // The new point is compared with the whole outline, not just its end. A click on the first
  // vertex therefore adds nothing and leaves the closing to TryClose.
  for (const auto& v : FPolygon.Vertices()) {
    if (SamePointDraw(v.Pt, vertex.Pt)) {
      Info("输入点与上一点相同，输入点无效", kPolyInfoError);
      return false;
    }
  }
  // The circle tool passes its centre here, and the two-vertex circle replaces the polygon instead
  // of extending it.
  if (FArcType == 5)
    MakeCircle(FPolygon, vertex.Pt, FRadius1);
  else
    FPolygon.Vertices().push_back(vertex);
  return true;
}

// Turns the three taken points into an edge. The last vertex is the arc's start, so it is removed
// and added again with the arc's kind and radius, then the end follows as a new vertex. Points
// that give no arc produce a straight edge.
void TMXTPolygonDraw::CompleteThreePointArc() {
  const auto curve = geom::ArcFromThreePoints(FArcPoints[0], FArcPoints[1], FArcPoints[2]);
  if (!FPolygon.IsEmpty()) {
    const geom::THVNVector2d start = FPolygon.Vertices().back().Pt;
    FPolygon.Vertices().pop_back();
    if (curve && curve->IsArc()) {
      const auto& arc = static_cast<const geom::THVNArc2d&>(*curve);
      FPolygon.AddArcPoint(start, arc.Kind(), arc.Radius());
    } else {
      FPolygon.AddLinePoint(start);
    }
  }
  const geom::THVNVector2d end = FArcPoints[2];
  AddVertex(geom::THVNVertex2d::Line(end));
  FDrawMode = kPolyMode3PArc;
  FArcType = 1;
  // The end becomes the first point of a following arc. The count is 0 here, and AddPoint raises
  // it to 1 right afterwards, so drawing continues from this vertex.
  FArcPoints.fill(end);
  FArcPointCount = 0;
}

void TMXTPolygonDraw::AddPoint(const TPolyPoint& p) {
  // Kept in device units because Refresh derives the world position from it again after the view
  // has changed.
  FLastDevicePoint = p;
  if (FClosed) {
    // On a closed polygon a click can only place the insertion point, and only while none is set;
    // BeginSetInsertPoint clears it for a new choice.
    if (!FInsertPointAllowed || FInsertPointSet) return;
    geom::THVNVector2d w;
    if (!ScreenToWorld(p, w)) return;
    FCurrentPoint = w;
    FInsertPoint = w;
    FInsertPointSet = true;
    Info("绘图结束，插入点坐标" + PointText(w), kPolyInfoPrompt);
    Refresh();
    return;
  }
  geom::THVNVector2d w;
  const bool snapped = ScreenToWorld(p, w);
  FCurrentPoint = w;
  if (!snapped) return;
  if (FDrawMode == kPolyMode3PArc) {
    // A repeated click on the last vertex is ignored, as it would give the arc two equal points.
    const bool onLast = !FPolygon.IsEmpty() && SamePointDraw(FPolygon.Vertices().back().Pt, w);
    if (!onLast) {
      // FArcPointCount is the index of the next point to take. The first click fills all three and
      // adds the start vertex, the second fills points 1 and 2, and the third sets point 2 and
      // completes the arc.
      for (int i = FArcPointCount; i <= 2; ++i) FArcPoints[i] = w;
      if (FArcPointCount == 0) AddVertex(geom::THVNVertex2d::Line(w));
      if (FArcPointCount == 2) CompleteThreePointArc();
      ++FArcPointCount;
    }
  } else {
    AddVertex(MakeVertex(w));
  }
  FLabelsDirty = true;
  // This must run before Refresh: TryClose compares FCurrentPoint with the first vertex, and
  // Refresh replaces the snapped point by the raw pointer position.
  if (!TryClose(false)) {
    ShowCommandPrompt(FDrawMode, FRadius1);
    Refresh();
  }
}

void TMXTPolygonDraw::MouseMove(const TPolyPoint& p) {
  FLastDevicePoint = p;
  geom::THVNVector2d w;
  ScreenToWorld(p, w);
  FCurrentPoint = w;
  if (FClosed) {
    // ScreenToWorld has already chosen a snap or cross cursor, so the hand has to be set after it.
    if (HitLabel(p)) Cursor(kPolyCursorHand);
    return;
  }
  if (FDrawMode == kPolyMode3PArc)
    for (int i = FArcPointCount; i <= 2; ++i) FArcPoints[i] = w;
  // The rubber band follows the pointer on the next paint.
  if (OnRepaint) OnRepaint();
}

bool TMXTPolygonDraw::HasEnoughVertices() {
  const bool anyCurve =
      std::any_of(FPolygon.Vertices().begin(), FPolygon.Vertices().end(),
                  [](const geom::THVNVertex2d& v) { return v.Kind != geom::TVertexKind::Line; });
  // Two vertices enclose an area only if an edge is curved, as in a circle; straight edges need at
  // least three.
  const bool enough = anyCurve ? FPolygon.Count() > 1 : FPolygon.Count() > 2;
  if (!enough) FMessage = "多边形数据不足，不能封闭";
  return enough;
}

// Closes the outline when the circle tool is active, when the caller asks for it, or when the
// current point equals the first vertex. True means that it is now closed.
bool TMXTPolygonDraw::TryClose(bool explicitClose) {
  if (FClosed) return false;
  if (!HasEnoughVertices()) {
    Info(FMessage, kPolyInfoError);
    return false;
  }
  if (FDrawMode == kPolyModeCircle) {
    Finish();
  } else if (explicitClose) {
    if (FDrawMode == kPolyMode3PArc) {
      // With fewer than two points taken there is no arc that could be led back to the start.
      if (FArcPointCount < 2) return false;
      // The closing arc ends on the first vertex. AddVertex refuses that duplicate, so only the
      // arc's start vertex changes and the outline does not repeat its first point.
      FArcPoints[2] = FPolygon.Vertex(0).Pt;
      CompleteThreePointArc();
    }
    Finish();
  } else if (FCurrentPoint == FPolygon.Vertex(0).Pt) {
    Finish();
  } else {
    return false;
  }
  FDrawMode = kPolyModeLine;
  FArcType = 0;
  return true;
}

void TMXTPolygonDraw::Finish() {
  if (FInsertPointAllowed) {
    // A point that is already set, for example by LoadFromPolyData, is kept. Otherwise the centre
    // of the vertices' box is used: corners (0, 0) and (100, 60) give (50, 30). Only the vertices
    // count, not the bulge of an arc.
    if (!FInsertPointSet) {
      geom::THVNBox2d box;
      for (const auto& v : FPolygon.Vertices()) box.Add(v.Pt);
      FInsertPoint = box.IsEmpty() ? geom::THVNVector2d{0, 0} : box.Center();
      FInsertPointSet = true;
    }
    Info("绘图结束，插入点坐标" + PointText(FInsertPoint), kPolyInfoPrompt);
  } else {
    Info("绘图结束", kPolyInfoPrompt);
  }
  Refresh();
  FArcPointCount = 0;
  FClosed = true;
  FLabelsDirty = true;
  Info("命令：无", kPolyInfoCommand);
  Cursor(kPolyCursorCross);
}

void TMXTPolygonDraw::ResetInsertPoint() {
  // The flag tells that the point is missing, since (-1, -1) could also be a real position.
  FInsertPoint = {-1, -1};
  FInsertPointSet = false;
}

// Undoes one step. A closed polygon is only reopened with its vertices kept; a three-point arc
// with two points taken loses the second; otherwise the last vertex goes. A set insertion point is
// dropped in the same step.
void TMXTPolygonDraw::Back() {
  if (FInsertPointAllowed && FInsertPointSet) ResetInsertPoint();
  if (FPolygon.IsEmpty()) return;
  if (FClosed) {
    FClosed = false;
  } else if (FArcPointCount < 2) {
    FPolygon.Vertices().pop_back();
    FArcPointCount = 0;
  } else {
    --FArcPointCount;
  }
  // The tool state follows the vertex that is now last, because its kind and radius shape the next
  // edge. If it is a circular arc of type 1 with radius 50, drawing goes on in mode 1 with radius
  // 50.
  if (FPolygon.IsEmpty() || FPolygon.Vertices().back().Kind == geom::TVertexKind::Line) {
    FRadius1 = FRadius2 = 0;
    FArcType = 0;
  } else {
    const auto& last = FPolygon.Vertices().back();
    FRadius1 = last.Radius;
    // A circular arc has a single radius; setting both equal makes MakeVertex produce a circular
    // arc again.
    FRadius2 = last.Kind == geom::TVertexKind::EllipseArc ? last.Radius2 : last.Radius;
    FArcType = static_cast<std::uint8_t>(last.ArcType);
  }
  switch (FArcType) {
    case 1:
    case 2:
    case 3:
    case 4:
      FDrawMode = FArcType;
      break;
    case 5:
      FDrawMode = kPolyModeCircle;
      break;
    default:
      FDrawMode = kPolyModeLine;
      break;
  }
  ShowCommandPrompt(FDrawMode, FRadius1);
  Refresh();
  FLabelsDirty = true;
}

// False means only that the user declined. With nothing to clear it returns true without asking.
bool TMXTPolygonDraw::ConfirmClear() {
  if (FPolygon.IsEmpty()) return true;
  if (base::ConfirmDlg("是否清除当前定义的多边形") != base::kMrYes) return false;
  ClearPolygon();
  Refresh();
  return true;
}

// The grid, the view, the drawing mode and the radius survive, so the user can start again with
// the same tool.
void TMXTPolygonDraw::ClearPolygon() {
  FPolygon.Clear();
  ResetInsertPoint();
  FClosed = false;
  FArcPointCount = 0;
  FLabels.clear();
  FLabelsDirty = true;
  ShowCommandPrompt(FDrawMode, FRadius1);
}

void TMXTPolygonDraw::SetDrawMode(int mode, double radius) {
  if (FClosed || mode < 0 || mode > 8) return;
  // A circle is a whole outline by itself, so it cannot continue a polygon already begun.
  // Declining leaves the previous tool active.
  if (mode == kPolyModeCircle && !FPolygon.IsEmpty()) {
    if (base::ConfirmDlg("画圆操作将清除当前定义的多边形，继续操作吗") != base::kMrYes) return;
    ClearPolygon();
    Refresh();
  }
  FRadius1 = FRadius2 = radius;
  FDrawMode = static_cast<std::uint8_t>(mode);
  // Modes 1 to 4 are arc types themselves; mode 5 stores 1 and mode 8 stores 5, the value by which
  // AddVertex knows a circle.
  switch (mode) {
    case 1:
    case 2:
    case 3:
    case 4:
      FArcType = static_cast<std::uint8_t>(mode);
      break;
    case 5:
      FArcType = 1;
      break;
    case 8:
      FArcType = 5;
      break;
    default:
      FArcType = 0;
      break;
  }
  // The last vertex governs the edge about to be drawn. After straight clicks on A and B, choosing
  // mode 2 turns B into an arc vertex, while the edge from A to B stays straight. For a
  // three-point arc that vertex counts as the first point already taken.
  if (!FPolygon.IsEmpty()) {
    const geom::THVNVector2d last = FPolygon.Vertices().back().Pt;
    if (mode == kPolyMode3PArc) {
      FArcPoints.fill(last);
      FArcPointCount = 1;
    } else {
      // Leaving the three-point tool forgets its half-taken arc.
      FArcPointCount = 0;
      FPolygon.Vertices().back() = MakeVertex(last);
    }
    Refresh();
  } else if (mode != kPolyMode3PArc) {
    FArcPointCount = 0;
  }
  ShowCommandPrompt(FDrawMode, FRadius1);
}

void TMXTPolygonDraw::ShowCommandPrompt(int mode, double radius) {
  Info("命令：" + PolyCommandName(mode), kPolyInfoCommand);
  std::string prompt;
  if (mode == kPolyModeLine) {
    prompt = "请选择下一点";
  } else if (mode == kPolyMode3PArc) {
    // The count of points taken is one less than the point asked for: with 1 taken the prompt
    // names the second.
    prompt = "请选择第" + ChineseNumeralDraw(FArcPointCount + 1) + "点";
  } else if (mode == kPolyModeCircle) {
    prompt = "请选择圆心";
  } else {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", radius);
    prompt = std::string("半径：") + buf;
  }
  Info(prompt, kPolyInfoPrompt);
}

// Clearing the point is what lets AddPoint accept the next snapped click on the closed polygon as
// the new one.
void TMXTPolygonDraw::BeginSetInsertPoint() {
  if (FClosed) {
    ResetInsertPoint();
    FMessage = "设置插入点";
  } else {
    FMessage = "绘制操作未结束";
  }
  Info(FMessage, kPolyInfoPrompt);
  Refresh();
}

// Runs the checks in order and keeps the first failure in FMessage; an empty FMessage means valid.
// Normalize changes FPolygon itself, even when a later check fails, so the labels are marked for
// rebuilding.
bool TMXTPolygonDraw::CheckPolygon() {
  try {
    FPolygon.Normalize(kPolyShareTol);
    FLabelsDirty = true;
    FMessage.clear();
    if (FPolygon.IsEmpty()) {
      FMessage = "多边形数据未定义";
    } else if (!FClosed) {
      FMessage = "绘制操作未结束";
    } else if (FInsertPointAllowed && !FInsertPointSet) {
      FMessage = "未设置插入点";
    } else {
      const auto state = geom::THVNIntersectFunc2d::PolyValidState(FPolygon);
      if (state == geom::TPolyValidState::EdgesCoincide) {
        FMessage = "多边形存在两条边重合";
      } else if (state == geom::TPolyValidState::SelfIntersect) {
        FMessage = "多边形相交";
      } else {
        const int n = FPolygon.Count();
        for (int i = 0; i < n && FMessage.empty(); ++i) {
          // A vertex always touches its own two edges, which must not count as contact. Starting
          // at i + 1 leaves out both edges of vertex i, except that for vertex 0 the last edge
          // also ends there. With four vertices, vertex 0 is tested against edges 1 and 2, and
          // vertex 1 against edges 2 and 3.
          const int lastEdge = i == 0 ? n - 2 : n - 1;
          for (int j = i + 1; j <= lastEdge; ++j) {
            const auto edge = FPolygon.GetEdge(j);
            if (geom::THVNPositionFunc2d::PointPosition(FPolygon.Vertex(i).Pt, *edge,
                                                        kPolyShareTol) !=
                geom::TPointCurvePosition::Off) {
              FMessage = "多边形相交";
              break;
            }
          }
        }
      }
    }
    if (!FMessage.empty()) {
      Info(FMessage, kPolyInfoError);
      return false;
    }
    FPolygon.Normalize(kPolyShareTol);
    return true;
  } catch (...) {
    // An exception from the geometry counts as a failed check, so callers see only true or false.
    Info("多边形检查出错", kPolyInfoError);
    return false;
  }
}

// The grid is stored as its two spacing texts and not as lines; LoadFromPolyData gives them back
// to SetAxis, which rebuilds the lines.
void TMXTPolygonDraw::SaveToPolyData(TMXTPolyData& data) {
  data.HorzSpace = FHorzSpace;
  data.VertSpace = FVertSpace;
  data.InsertPoint = FInsertPoint;
  data.PolyData = FPolygon.SaveToString();
  FLabelsDirty = true;
}

void TMXTPolygonDraw::LoadFromPolyData(const TMXTPolyData& data) {
  geom::THVNPolygon2d polygon;
  polygon.LoadFromString(data.PolyData);  // a malformed text raises before anything changes
  SetAxis(data.HorzSpace, data.VertSpace);
  // A record without a point gets the centre of its polygon when it closes.
  ResetInsertPoint();
  if (data.InsertPoint) {
    FInsertPoint = *data.InsertPoint;
    FInsertPointSet = true;
  }
  FPolygon = std::move(polygon);
  FClosed = false;
  FArcPointCount = 0;
  // Finish does the closing, so a loaded polygon gets the same state as a drawn one. The insertion
  // point must be settled before this call, as Finish fills in a missing one.
  Finish();
  FDrawMode = kPolyModeLine;
  FArcType = 0;
  FLabelsDirty = true;
}

bool TMXTPolygonDraw::LoadPolyData(const TMXTPolyData& data) {
  if (!ConfirmClear()) return false;
  // Without both spacing texts the record's polygon is not loaded, and the editor starts empty on
  // the default grid.
  if (!data.HorzSpace.empty() && !data.VertSpace.empty()) {
    LoadFromPolyData(data);
  } else {
    SetDefaultAxis();
    ResetInsertPoint();
    FPolygon.Clear();
    FClosed = false;
    FArcPointCount = 0;
  }
  FLabelsDirty = true;
  return true;
}

// ---- The grid ----

void TMXTPolygonDraw::SetAxis(const std::string& horz, const std::string& vert) {
  // Setting the same spacings again only repaints, which keeps the zoom the user has chosen.
  if (horz == FHorzSpace && vert == FVertSpace && !FGridLines.empty()) {
    Refresh();
    return;
  }
  FHorzSpace = horz;
  FVertSpace = vert;
  FGridLines.clear();
  TPolyAxisData axis(horz, vert);
  std::vector<double> hs, vs;
  if (axis.GetSpacings(hs, vs)) {
    double sumX = 0, sumY = 0;
    for (double s : hs) sumX += s;
    for (double s : vs) sumY += s;
    FGridBox = geom::Box2d(0, 0, sumX, sumY);
    // The vertical lines come first, then the horizontal ones, both in ascending order. Spacings
    // 3000 and 6000 give vertical lines at 0, 3000 and 9000. Paint measures each line against its
    // predecessor and depends on this order.
    double x = 0;
    FGridLines.emplace_back(geom::THVNVector2d{0, 0}, geom::THVNVector2d{0, sumY});
    for (double s : hs) {
      x += s;
      FGridLines.emplace_back(geom::THVNVector2d{x, 0}, geom::THVNVector2d{x, sumY});
    }
    double y = 0;
    FGridLines.emplace_back(geom::THVNVector2d{0, 0}, geom::THVNVector2d{sumX, 0});
    for (double s : vs) {
      y += s;
      FGridLines.emplace_back(geom::THVNVector2d{0, y}, geom::THVNVector2d{sumX, y});
    }
  }
  ZoomToBox(FClientRect, FGridBox);
  Refresh();
}

void TMXTPolygonDraw::SetDefaultAxis() {
  SetAxis(kPolyAxisDefault, kPolyAxisDefault);
}

// ---- The view ----

void TMXTPolygonDraw::Refresh() {
  // The view may have moved under a resting pointer, so its world position is computed again. The
  // result is the raw position, without snapping or offset.
  FCurrentPoint = FTrans.DeviceToWorld(
      geom::THVNVector2d{double(FLastDevicePoint.X), double(FLastDevicePoint.Y)});
  if (OnRepaint) OnRepaint();
}

void TMXTPolygonDraw::SetClientRect(const TPolyRect& rect) {
  // Only stores the size; the scale stays as it is until the next zoom to a box.
  FClientRect = rect;
}

void TMXTPolygonDraw::ZoomToBox(const TPolyRect& rect, const geom::THVNBox2d& box) {
  // Keeps 80 pixels free in each direction, 40 on either side of the centred box: a window of 880
  // by 680 leaves 800 by 600. A window too small for that, or an empty box, leaves the view
  // unchanged.
  const double w = rect.Width() - 80.0, h = rect.Height() - 80.0;
  if (box.IsEmpty() || w <= 0 || h <= 0) return;
  FTrans.ZoomAll(box, w, h);
  FTrans.SetCoordTransParam(box.Center(),
                            {(rect.Left + rect.Right) / 2.0, (rect.Top + rect.Bottom) / 2.0});
}

void TMXTPolygonDraw::ZoomExtents() {
  // A copy, so that adding the polygon does not enlarge the grid's own box.
  geom::THVNBox2d box = FGridBox;
  if (!FPolygon.IsEmpty()) box.Add(FPolygon.Box());
  ZoomToBox(FClientRect, box);
  Refresh();
}

void TMXTPolygonDraw::ZoomAt(const TPolyPoint& p, double factor) {
  const geom::THVNVector2d device{double(p.X), double(p.Y)};
  // The world point must be read before the scale changes. Pinning it to the same device point
  // afterwards keeps the spot under the pointer in place.
  const geom::THVNVector2d world = FTrans.DeviceToWorld(device);
  FTrans.SetScale(factor);
  FTrans.SetCoordTransParam(world, device);
  Refresh();
}

void TMXTPolygonDraw::PanStart(const TPolyPoint& p, bool doubleClick, bool buttonHeld) {
  if (doubleClick) {
    ZoomExtents();
    return;
  }
  Cursor(kPolyCursorPan);
  FPanning = true;
  // Without a held button there is no drag yet, so the old anchor stays.
  if (buttonHeld) FPanAnchor = p;
}

void TMXTPolygonDraw::PanMove(const TPolyPoint& p, bool buttonHeld) {
  if (!FPanning || !buttonHeld) return;
  FTrans.Pan(p.X - FPanAnchor.X, p.Y - FPanAnchor.Y);
  // The anchor moves along, so each call pans only by the distance since the previous one.
  FPanAnchor = p;
  Refresh();
}

void TMXTPolygonDraw::PanEnd() {
  if (!FPanning) return;
  FPanning = false;
  Cursor(kPolyCursorCross);
}

// Gives the preview from the last vertex to the pointer, or false when there is nothing to show:
// closed, empty, or the pointer within 8 pixels of that vertex.
bool TMXTPolygonDraw::RubberBand(geom::THVNLines2d& band) const {
  if (FClosed || FPolygon.IsEmpty()) return false;
  const auto& last = FPolygon.Vertices().back();
  if (FTrans.WorldToDevice(last.Pt.DistanceTo(FCurrentPoint)) <= kSnapPixels) return false;
  if (FDrawMode == kPolyMode3PArc) {
    const auto curve = geom::ArcFromThreePoints(FArcPoints[0], FArcPoints[1], FArcPoints[2]);
    if (!curve) return false;
    band = CurveRunDraw(*curve);
    return true;
  }
  band = geom::THVNLines2d();
  // The copied vertex brings its kind and radius, so the preview curves like the edge that a click
  // would create.
  band.Vertices().push_back(last);
  band.AddLinePoint(FCurrentPoint);
  return true;
}

void TMXTPolygonDraw::Paint(IVectorDrawDevice& device) {
  const geom::THVNVector2d a =
      FTrans.DeviceToWorld(geom::THVNVector2d{double(FClientRect.Left), double(FClientRect.Top)});
  const geom::THVNVector2d b = FTrans.DeviceToWorld(
      geom::THVNVector2d{double(FClientRect.Right), double(FClientRect.Bottom)});
  // The corners are sorted because the transform may turn an axis round, which would swap minimum
  // and maximum.
  device.FillRect(
      FTrans,
      geom::Box2d(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)),
      kPolyBlack);

  // The grid: axis tails and ticks, the lines, and the spacing between neighbours.
  const double textHeight = PixelsToWorld(10);
  for (std::size_t k = 0; k < FGridLines.size(); ++k) {
    const auto& line = FGridLines[k];
    const bool vertical = std::fabs(line.StartPt().X - line.EndPt().X) <= kSamePointTol;
    const geom::THVNVector2d s = line.StartPt();
    if (vertical) {
      DrawSegmentDraw(device, FTrans, {s.X, s.Y - 150}, s, kPolyGreen);
      DrawSegmentDraw(device, FTrans, {s.X - 10, s.Y - 140}, {s.X + 10, s.Y - 120}, kPolyGreen);
    } else {
      DrawSegmentDraw(device, FTrans, {s.X - 150, s.Y}, s, kPolyGreen);
      DrawSegmentDraw(device, FTrans, {s.X - 140, s.Y - 10}, {s.X - 120, s.Y + 10}, kPolyGreen);
    }
    DrawSegmentDraw(device, FTrans, line.EndPt(), s, kPolySilver);
    if (k == 0) continue;
    const auto& prev = FGridLines[k - 1];
    const bool prevVertical = std::fabs(prev.StartPt().X - prev.EndPt().X) <= kSamePointTol;
    // The first horizontal line follows the last vertical one in the list, and there is no spacing
    // between those two.
    if (prevVertical != vertical) continue;
    const geom::THVNVector2d p = prev.StartPt();
    TVDTextSpec text;
    text.Height = textHeight;
    text.HorzAlignment = 2;
    text.VertAlignment = 2;
    text.FontName = "宋体";
    text.Color = kPolySilver;
    // Vertical lines at 3000 and 9000 get the value 6000, centred between them at X 6000 and 70
    // units below their start.
    if (vertical) {
      DrawSegmentDraw(device, FTrans, {p.X, s.Y - 130}, {s.X, s.Y - 130}, kPolyGreen);
      text.Text = geom::FloatToText(s.X - p.X);
      text.InsertPt = {(p.X + s.X) / 2, s.Y - 70};
    } else {
      DrawSegmentDraw(device, FTrans, {s.X - 130, p.Y}, {s.X - 130, s.Y}, kPolyGreen);
      text.Text = geom::FloatToText(s.Y - p.Y);
      text.InsertPt = {s.X - 70, (p.Y + s.Y) / 2};
    }
    device.DrawText(FTrans, text, false);
  }

  TVDPen red;
  red.Color = kPolyRed;
  if (FClosed) {
    if (!FPolygon.IsEmpty())
      device.FillPolygon(FTrans, FPolygon, kPolyRed, kBrushClear, 1, red, kDrawModeCopy);
  } else if (!FPolygon.IsEmpty()) {
    device.DrawPolyline(FTrans, geom::THVNLines2d(FPolygon.Vertices()), red, kDrawModeCopy);
    geom::THVNLines2d band;
    if (RubberBand(band)) device.DrawPolyline(FTrans, band, red, kDrawModeCopy);
  }
  if (FInsertPointAllowed && FInsertPointSet)
    device.DrawCross(FTrans, FInsertPoint, PixelsToWorld(16), 1, red, kDrawModeCopy);
  // Labels exist for a closed outline only. Those of zero length are not drawn; they serve
  // ShiftLabel as links between vertices.
  if (FClosed) {
    if (FLabelsDirty) BuildLabels();
    for (const auto& label : FLabels)
      if (!label->IsZeroLength()) label->Draw(device, FTrans);
  }
}

// ---- Dimension labels ----

void TMXTPolygonDraw::BuildLabels() {
  // Sorts the vertices into sides, turns neighbours on a side into dimension labels, and adds an
  // overall dimension per direction. The order of FLabels matters: ShiftLabel looks for links
  // directly behind a label.
  FLabels.clear();
  FLabelsDirty = false;
  if (FPolygon.IsEmpty()) return;
  const geom::THVNBox2d box = FPolygon.Box();
  const double cx = (box.X1 + box.X2) / 2, cy = (box.Y1 + box.Y2) / 2;
  auto coord = [&](int i, bool byX) {
    const auto p = FPolygon.Vertex(i).Pt;
    return byX ? p.X : p.Y;
  };
  auto cmp = [](double a, double b) {
    return geom::Hvncommon2d::CompareValue(a, b, kPolyShareTol);
  };
  // Inserts from the back and stops at an equal coordinate, so vertices that share it keep their
  // index order.
  auto insertSorted = [&](std::vector<int>& list, int i, bool byX) {
    std::size_t pos = list.size();
    while (pos > 0 && cmp(coord(list[pos - 1], byX), coord(i, byX)) > 0) --pos;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(pos), i);
  };
  std::vector<int> top, bottom, right, left;
  // Each vertex enters two lists, one by height and one by width. A vertex level with the box
  // centre goes to bottom or left.
  for (int i = 0; i < FPolygon.Count(); ++i) {
    insertSorted(cmp(coord(i, false), cy) > 0 ? top : bottom, i, true);
    insertSorted(cmp(coord(i, true), cx) > 0 ? right : left, i, false);
  }
  // A side with a single vertex borrows the first vertex of the opposite side, so that it
  // still has a dimension.
  auto borrow = [&](std::vector<int>& own, const std::vector<int>& other, bool byX) {
    if (own.size() != 1 || other.empty()) return;
    const int o = other.front();
    if (cmp(coord(own.front(), byX), coord(o, byX)) >= 0)
      own.insert(own.begin(), o);
    else
      own.push_back(o);
  };
  borrow(top, bottom, true);
  borrow(bottom, top, true);
  borrow(right, left, false);
  borrow(left, right, false);

  auto add = [&](int start, int direction, std::uint8_t side, const geom::THVNVector2d& a,
                 const geom::THVNVector2d& b, int end) {
    // The text is the rounded length, so 1499.6 shows as "1500"; ApplyLabelValue later reads the
    // old value from this text.
    auto line = std::make_unique<geom::THVNLine2d>(a, b);
    const double length = line->Length();
    std::string text = geom::Hvncommon2d::CompareValue(length, 0, kPolyShareTol) == 0
                           ? std::string("0")
                           : RoundedText(length);
    FLabels.push_back(std::make_unique<TMXTPolyEditLabel>(start, direction, side, std::move(line),
                                                          std::move(text), end));
  };
  auto pt = [&](int i) { return FPolygon.Vertex(i).Pt; };
  // Makes one label per neighbouring pair, 40 units outside the box. For a rectangle with vertices
  // (0, 0), (3000, 0), (3000, 2000) and (0, 2000), the top list is 3, 2 and gives "3000" at Y 2040
  // with end vertex 2. Neighbours with the same coordinate give a zero-length label, which works
  // as a link.
  auto chains = [&](const std::vector<int>& list, int direction, std::uint8_t side, double at) {
    for (std::size_t k = 0; k + 1 < list.size(); ++k) {
      const int s = list[k], e = list[k + 1];
      if (direction == 0)
        add(s, 0, side, {pt(s).X, at}, {pt(e).X, at}, e);
      else
        add(s, 1, side, {at, pt(s).Y}, {at, pt(e).Y}, e);
    }
  };
  chains(top, 0, 0, box.Y2 + 40);
  chains(bottom, 0, 1, box.Y1 - 40);
  chains(right, 1, 1, box.X2 + 40);
  chains(left, 1, 0, box.X1 - 40);

  // Overall dimensions, each followed by zero-length links to the other vertices on the
  // extreme edge at its end; a vertex is linked once however often the side lists hold it.
  auto overall = [&](const std::vector<int>& first, const std::vector<int>& second, bool byX,
                     int start, int end, double at) {
    geom::THVNVector2d a, b;
    if (byX) {
      a = {pt(start).X, at};
      b = {pt(end).X, at};
    } else {
      a = {at, pt(start).Y};
      b = {at, pt(end).Y};
    }
    if (geom::Hvncommon2d::CompareValue(a.DistanceTo(b), 0, kPolyShareTol) <= 0) return;
    const int direction = byX ? 0 : 1;
    // For the same rectangle the horizontal overall label runs from vertex 0 to 1 at Y -120, and a
    // link from 1 to 2 follows. Editing it thus moves the whole right edge and not just one
    // corner.
    add(start, direction, 1, a, b, end);
    std::vector<int> linked{end};
    int prev = end;
    for (const auto* list : {&first, &second}) {
      for (auto it = list->rbegin(); it != list->rend(); ++it) {
        // The lists are sorted, so walking back from the far end can stop at the first vertex with
        // another coordinate.
        if (*it == end || cmp(coord(*it, byX), coord(end, byX)) != 0) break;
        if (std::find(linked.begin(), linked.end(), *it) != linked.end()) continue;
        add(prev, direction, 1, b, b, *it);
        linked.push_back(*it);
        prev = *it;
      }
    }
  };
  if (!top.empty() && !bottom.empty()) {
    // On equal coordinates the bottom list supplies the start, and likewise the end below.
    const int start = cmp(coord(top.front(), true), coord(bottom.front(), true)) < 0
                          ? top.front()
                          : bottom.front();
    const int end =
        cmp(coord(top.back(), true), coord(bottom.back(), true)) > 0 ? top.back() : bottom.back();
    overall(top, bottom, true, start, end, box.Y1 - 120);
  }
  if (!right.empty() && !left.empty()) {
    const int start = cmp(coord(left.front(), false), coord(right.front(), false)) < 0
                          ? left.front()
                          : right.front();
    const int end =
        cmp(coord(left.back(), false), coord(right.back(), false)) > 0 ? left.back() : right.back();
    overall(right, left, false, start, end, box.X2 + 120);
  }
}

// Returns the first label whose text box holds p, or null. FLabels owns it, so the pointer is
// valid only until the labels are rebuilt.
TMXTPolyEditLabel* TMXTPolygonDraw::HitLabel(const TPolyPoint& p) {
  if (!FClosed) return nullptr;
  if (FLabelsDirty) BuildLabels();
  const geom::THVNVector2d w = FTrans.DeviceToWorld(geom::THVNVector2d{double(p.X), double(p.Y)});
  for (const auto& label : FLabels) {
    if (label->IsZeroLength()) continue;
    // The box depends on the zoom, so it is computed for the current view before the test.
    label->UpdateTextBox(FTrans);
    if (label->ContainsPoint(w)) return label.get();
  }
  return nullptr;
}

// Moves the label's end vertex by delta and first follows a link directly behind it, and so on
// down the chain. If the overall width 3000 of a rectangle becomes 3500, vertex 2 moves through
// the link and then vertex 1, both by 500 in X.
void TMXTPolygonDraw::ShiftLabel(std::size_t index, geom::THVNPolygon2d& polygon, double delta) {
  const TMXTPolyEditLabel& label = *FLabels[index];
  if (index + 1 < FLabels.size()) {
    const TMXTPolyEditLabel& next = *FLabels[index + 1];
    if (next.IsZeroLength() && next.Direction == label.Direction &&
        next.StartIndex == label.EndIndex)
      ShiftLabel(index + 1, polygon, delta);
  }
  if (label.EndIndex < 0 || label.EndIndex >= polygon.Count()) return;
  auto& p = polygon.Vertex(label.EndIndex).Pt;
  if (label.Direction == 0)
    p.X += delta;
  else
    p.Y += delta;
}

// Applies a typed length to the polygon. False means that the input was refused and FPolygon is
// unchanged; changed tells a real edit from text left as it was, which also returns true.
bool TMXTPolygonDraw::ApplyLabelValue(TMXTPolyEditLabel& label, const std::string& text,
                                      bool& changed) {
  changed = false;
  if (text == label.Text) return true;
  double value = 0;
  if (!ParseNumberDraw(text, value) ||
      geom::Hvncommon2d::CompareValue(value, 0, kPolyShareTol) <= 0) {
    base::ShowPrompt("输入的数据不合法，请重新输入");
    return false;
  }
  // The position in FLabels is needed, not just the label, because the links to follow are the
  // entries behind it.
  const auto found = std::find_if(FLabels.begin(), FLabels.end(),
                                  [&](const auto& l) { return l.get() == &label; });
  if (found == FLabels.end()) return false;
  double oldValue = 0;
  ParseNumberDraw(label.Text, oldValue);
  const double delta = value - oldValue;
  geom::THVNPolygon2d copy = FPolygon;
  const auto& vs = copy.Vertices();
  // Two arcs whose radii are half the shown value form a circle with this label as its diameter.
  // It is rebuilt around its centre: (80, 50) and (120, 50) with 60 typed become (70, 50) and
  // (130, 50). Shifting one end would keep the old radii.
  if (vs.size() == 2 && vs[0].IsArc() && vs[1].IsArc() &&
      geom::Hvncommon2d::SameValue(vs[0].Radius, oldValue / 2, kPolyShareTol) &&
      geom::Hvncommon2d::SameValue(vs[1].Radius, oldValue / 2, kPolyShareTol)) {
    MakeCircle(copy, vs[0].Pt.MiddlePoint(vs[1].Pt), value / 2);
  } else {
    ShiftLabel(static_cast<std::size_t>(found - FLabels.begin()), copy, delta);
  }
  // The edit was made on a copy, so an outline that became invalid is simply dropped.
  if (geom::THVNIntersectFunc2d::PolyValidState(copy) != geom::TPolyValidState::Valid) return false;
  FPolygon = std::move(copy);
  FLabelsDirty = true;
  changed = true;
  return true;
}

// ---- TMXTPolyEditLabel ----

TMXTPolyEditLabel::TMXTPolyEditLabel(int startIndex, int direction, std::uint8_t side,
                                     std::unique_ptr<geom::THVNCustomLine2d> line, std::string text,
                                     int endIndex)
    : Direction(direction),
      StartIndex(startIndex),
      EndIndex(endIndex),
      Line(std::move(line)),
      Side(side),
      Text(std::move(text)) {}

// A label without a line counts as zero length, so callers skip it before they use the line.
bool TMXTPolyEditLabel::IsZeroLength() const {
  return !Line || geom::Hvncommon2d::CompareValue(Line->Length(), 0, kPolyShareTol) == 0;
}

// Computes the text's place for drawing and hit testing alike, so that the two agree. Line must
// not be null. The height is 20 pixels but at least 20 world units, and the half width is at least
// 25, so a short text stays easy to hit.
void TMXTPolyEditLabel::TextGeometry(const geom::THVNCoordTrans& trans, geom::THVNVector2d& center,
                                     double& halfWidth, double& height) const {
  height = std::max(trans.DeviceToWorld(20.0), 20.0);
  const double width = MeasureVectorTextLine(Text, "宋体", 0, height);
  halfWidth = std::max(width / 2, 25.0);
  const geom::THVNVector2d s = Line->StartPt(), e = Line->EndPt();
  // Side 0 puts the text to the left of the line's direction, any other side to the right. A line
  // from (0, 2040) to (3000, 2040) with side 0 gets its text centre at (1500, 2070).
  const double angle = std::atan2(e.Y - s.Y, e.X - s.X) + (Side == 0 ? 1 : -1) * geom::kPi / 2;
  center = s.MiddlePoint(e) + geom::THVNVector2d{std::cos(angle), std::sin(angle)} * 30.0;
}

void TMXTPolyEditLabel::UpdateTextBox(const geom::THVNCoordTrans& trans) {
  if (!Line) return;
  geom::THVNVector2d center;
  double halfWidth = 0, height = 0;
  TextGeometry(trans, center, halfWidth, height);
  TextBoxMin = {center.X - halfWidth, center.Y - height / 2};
  TextBoxMax = {center.X + halfWidth, center.Y + height / 2};
}

bool TMXTPolyEditLabel::ContainsPoint(const geom::THVNVector2d& p) const {
  return p.X >= TextBoxMin.X - kPolyShareTol && p.X <= TextBoxMax.X + kPolyShareTol &&
         p.Y >= TextBoxMin.Y - kPolyShareTol && p.Y <= TextBoxMax.Y + kPolyShareTol;
}

void TMXTPolyEditLabel::Draw(IVectorDrawDevice& device, const geom::THVNCoordTrans& trans) {
  if (!Line) return;
  constexpr TVDColor kWhite = 0xFFFFFF;
  TVDPen pen;
  pen.Color = kWhite;
  device.DrawPolyline(trans, CurveRunDraw(*Line), pen, kDrawModeCopy);
  const geom::THVNVector2d s = Line->StartPt(), e = Line->EndPt();
  const double angle = std::atan2(e.Y - s.Y, e.X - s.X);
  for (const auto& end : {s, e}) {
    // Two strokes cross each end, one at a right angle to the line and one at 45 degrees, reaching
    // 20 units to both sides.
    for (double turn : {geom::kPi / 2, geom::kPi / 2 - geom::kPi / 4}) {
      const geom::THVNVector2d d{std::cos(angle + turn) * 20, std::sin(angle + turn) * 20};
      DrawSegmentDraw(device, trans, end - d, end + d, kWhite);
    }
  }
  geom::THVNVector2d center;
  double halfWidth = 0, height = 0;
  TextGeometry(trans, center, halfWidth, height);
  TVDTextSpec text;
  text.Text = Text;
  text.InsertPt = center;
  text.Height = height;
  text.HorzAlignment = 2;
  text.VertAlignment = 2;
  text.FontName = "宋体";
  text.Color = kPolyGreen;
  device.DrawText(trans, text, false);
  // Keeps the box of the text just drawn, with the same limits that UpdateTextBox computes.
  TextBoxMin = {center.X - halfWidth, center.Y - height / 2};
  TextBoxMax = {center.X + halfWidth, center.Y + height / 2};
}

}  // namespace vde
