/*
 * Draws, measures, edits and hit-tests the point, circle, hatch and text items of a vector
 * drawing. Edits come in through a property string, a coordinate snapshot, a visitor or a setter
 * and end in Changed, which gets true where the shape or extent may differ and false where only
 * the look does. CalcBox derives FBox from the geometry fields, and the text item rebuilds its
 * outline there too. The hit tests of hatch and text reject points by FBox first, so a geometry
 * field written directly needs its box recalculated before the next test.
 */
#include "polygon/vector_items.h"

#include <algorithm>
#include <cmath>

#include "base/str_utils.h"
#include "geom/position.h"
#include "geom/transform2d.h"

namespace vde {

// Tests bold and italic as separate bits, so other bits in the style are dropped. The combined
// case has to come first, because the bold test alone would already return 1 for a bold italic
// style.
std::uint8_t FontStyleToCode(std::uint8_t style) {
  const bool bold = (style & base::kFsBold) != 0;
  const bool italic = (style & base::kFsItalic) != 0;
  if (bold && italic) return 3;
  if (bold) return 1;
  if (italic) return 2;
  return 0;
}

// Passes 1 to 3 through as style bits and turns other codes into 0, plain. It undoes
// FontStyleToCode only as long as kFsBold is 1 and kFsItalic is 2, because no bit is mapped here.
std::uint8_t CodeToFontStyle(std::uint8_t code) {
  return code >= 1 && code <= 3 ? code : 0;
}

namespace {

TVDPen ItemPen(double width, std::uint8_t style, TVDColor color) {
  return {width, style, color};
}

}  // namespace

// ---- Point ----

TVectorPoint::TVectorPoint(TVectorDrawing* drawing, std::int32_t id, TVDColor color,
                           const geom::THVNVector2d& insertPt, std::int16_t pointSize,
                           std::uint8_t pointStyle)
    : TVectorDrawingItem(drawing, id, color),
      FInsertPt(insertPt),
      FPointStyle(pointStyle),
      FPointSize(pointSize) {
  // Inside a constructor the virtual CalcBox resolves to this class's own version, and the fields
  // it reads are already initialized.
  CalcBox();
}

// Rounds half the size up to a whole unit. Size 5 gives 2.5 and then 3, so a point at (10, 10)
// gets a box from (7, 7) to (13, 13).
void TVectorPoint::CalcBox() {
  const double half = std::ceil(FPointSize / 2.0);
  FBox = {FInsertPt.X - half, FInsertPt.Y - half, FInsertPt.X + half, FInsertPt.Y + half};
}

void TVectorPoint::Draw(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) {
  if (FPointStyle == 0) {
    // The radius comes from integer division, so size 5 is drawn with radius 2 and stays inside
    // the half width of 3 that CalcBox takes.
    dc.FillCircle(trans, FInsertPt, FPointSize / 2, Color(), kBrushSolid, 0,
                  ItemPen(0, kPenSolid, Color()), kDrawModeCopy);
  } else {
    dc.DrawCross(trans, FInsertPt, FPointSize, 2, ItemPen(0, kPenSolid, Color()), kDrawModeCopy);
  }
}

void TVectorPoint::DrawSelected(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) {
  if (FPointStyle == 0) {
    dc.FillCircle(trans, FInsertPt, FPointSize / 2, kVDBlue, kBrushSolid, 1,
                  ItemPen(0, kPenDot, kVDWhite), kDrawModeCopy);
  } else {
    dc.DrawCross(trans, FInsertPt, FPointSize, 2, ItemPen(0, kPenDot, kVDBlue), kDrawModeCopy);
  }
}

// Draws in XOR mode, where a second identical call cancels the first. Size, style and position
// must therefore be the same in both calls for the highlight to vanish.
void TVectorPoint::DrawHighlight(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) {
  if (FPointStyle == 0) {
    dc.FillCircle(trans, FInsertPt, FPointSize / 2, kVDHighlight, kBrushClear, 1,
                  ItemPen(0, kPenSolid, kVDHighlight), kDrawModeXor);
  } else {
    dc.DrawCross(trans, FInsertPt, FPointSize, 2, ItemPen(0, kPenSolid, kVDHighlight),
                 kDrawModeXor);
  }
}

// The index is ignored because GetHandleCount reports a single handle.
geom::THVNVector2d TVectorPoint::GetHandle(int /*index*/) const {
  return FInsertPt;
}

void TVectorPoint::GetPropText(int index, std::string& text) const {
  if (index == 2) {
    text = std::to_string(FPointSize);
  } else if (index == 3) {
    text = std::to_string(FPointStyle);
  } else {
    TVectorDrawingItem::GetPropText(index, text);
  }
}

// The range test must come first, because shifting 1u by a negative count or by 32 and more is
// undefined. The mask then drops indexes the item does not offer, and 0 and 1 are passed on to the
// base class.
void TVectorPoint::SetPropText(int index, const std::string& text) {
  if (index < 0 || index > 31 || !(GetPropMask() & (1u << index))) return;
  if (index == 2) {
    SetPointSize(static_cast<std::int16_t>(base::StrToInt(text)));
  } else if (index == 3) {
    // The cast keeps the low 8 bits, so a parsed value of 256 is stored as style 0.
    SetPointStyle(static_cast<std::uint8_t>(base::StrToInt(text)));
  } else {
    TVectorDrawingItem::SetPropText(index, text);
  }
}

// Copies the point fields only if the source is a point too; with another kind just the base part
// is taken over. The base call comes last, so it runs with the new geometry already in place.
void TVectorPoint::Assign(const TVectorDrawingItem& source) {
  if (auto* point = dynamic_cast<const TVectorPoint*>(&source)) {
    FInsertPt = point->FInsertPt;
    FPointSize = point->FPointSize;
    FPointStyle = point->FPointStyle;
  }
  TVectorDrawingItem::Assign(source);
}

void TVectorPoint::Accept(IVectorItemVisitor& visitor) {
  visitor.VisitPoint(*this);
  // The visitor gets a mutable item and does not report what it did, so the item counts as changed
  // even after a visit that only read it.
  Changed(true);
}

std::unique_ptr<TVDICoordData> TVectorPoint::GetCoordData() const {
  return std::make_unique<TVDIPointCoordData>(ID(), FInsertPt);
}

// Ignores a snapshot of another kind. Going through SetInsertPt means that a position within
// kVDTolerance of the present one changes nothing and sends no notification.
void TVectorPoint::SetCoordData(const TVDICoordData& data) {
  if (auto* point = dynamic_cast<const TVDIPointCoordData*>(&data)) SetInsertPt(point->Point);
}

bool TVectorPoint::HitTestRect(const geom::THVNVector2d& p1, const geom::THVNVector2d& p2,
                               double tolerance) const {
  // A point has no polygon to offer, so it passes a null outline where circle, hatch and text pass
  // theirs.
  return HitTestRectOutline(p1, p2, tolerance, nullptr);
}

// Treats the point as a disc whatever its style, so a cross is also hit between its arms. Size 5
// with tolerance 1 accepts distances up to 3.5; dividing by 2.0 keeps the half that Draw's integer
// division loses.
bool TVectorPoint::HitTestPoint(const geom::THVNVector2d& p, double tolerance) const {
  return p.DistanceTo(FInsertPt) <= FPointSize / 2.0 + tolerance;
}

void TVectorPoint::SetInsertPt(const geom::THVNVector2d& p) {
  if (p.IsEqualTo(FInsertPt, kVDTolerance)) return;
  FInsertPt = p;
  Changed(true);
}

void TVectorPoint::SetPointSize(std::int16_t value) {
  if (FPointSize == value) return;
  FPointSize = value;
  Changed(true);
}

void TVectorPoint::SetPointStyle(std::uint8_t value) {
  if (FPointStyle == value) return;
  FPointStyle = value;
  // The style does not enter CalcBox, so the box stays valid and false is enough.
  Changed(false);
}

// ---- Circle ----

TVectorCircle::TVectorCircle(TVectorDrawing* drawing, std::int32_t id, TVDColor color,
                             const geom::THVNVector2d& center, double radius,
                             std::int16_t lineWidth, std::uint8_t lineStyle)
    : TVectorDrawingItem(drawing, id, color),
      FLineStyle(lineStyle),
      FLineWidth(lineWidth),
      FCircle(center, radius) {
  CalcBox();
}

// The line is centred on the circle, so half its width lies outside the radius. Radius 10 with
// width 4 reaches 12 from the centre, and a negative width counts as 0.
void TVectorCircle::CalcBox() {
  const double w = std::max<double>(FLineWidth, 0);
  const double reach = FCircle.Radius() + w / 2;
  const geom::THVNVector2d& c = FCircle.Center();
  FBox = {c.X - reach, c.Y - reach, c.X + reach, c.Y + reach};
}

void TVectorCircle::Draw(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) {
  dc.DrawCircle(trans, FCircle.Center(), FCircle.Radius(), ItemPen(FLineWidth, FLineStyle, Color()),
                kDrawModeCopy);
}

void TVectorCircle::DrawSelected(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) {
  // A line more than one device unit wide keeps its own style when selected, and a thinner one is
  // drawn dotted. The choice depends on the current scale, so the same circle can switch between
  // the two on zooming.
  const std::uint8_t style = trans.WorldToDevice(double(FLineWidth)) > 1 ? FLineStyle : kPenDot;
  dc.DrawCircle(trans, FCircle.Center(), FCircle.Radius(), ItemPen(FLineWidth, style, kVDBlue),
                kDrawModeCopy);
}

void TVectorCircle::DrawHighlight(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) {
  dc.DrawCircle(trans, FCircle.Center(), FCircle.Radius(),
                ItemPen(FLineWidth, FLineStyle, kVDHighlight), kDrawModeXor);
}

// Handle 0 is the centre and 1 to 4 are the axis points, starting at the low X side. For centre
// (10, 20) and radius 5 they are (5, 20), (10, 15), (15, 20) and (10, 25). An index outside 1 to 4
// also yields the centre.
geom::THVNVector2d TVectorCircle::GetHandle(int index) const {
  const geom::THVNVector2d& c = FCircle.Center();
  const double r = FCircle.Radius();
  switch (index) {
    case 1:
      return {c.X - r, c.Y};
    case 2:
      return {c.X, c.Y - r};
    case 3:
      return {c.X + r, c.Y};
    case 4:
      return {c.X, c.Y + r};
    default:
      return c;
  }
}

void TVectorCircle::GetPropText(int index, std::string& text) const {
  if (index == 4) {
    text = std::to_string(FLineWidth);
  } else if (index == 5) {
    text = std::to_string(FLineStyle);
  } else {
    TVectorDrawingItem::GetPropText(index, text);
  }
}

void TVectorCircle::SetPropText(int index, const std::string& text) {
  if (index < 0 || index > 31 || !(GetPropMask() & (1u << index))) return;
  if (index == 4) {
    SetLineWidth(static_cast<std::int16_t>(base::StrToInt(text)));
  } else if (index == 5) {
    SetLineStyle(static_cast<std::uint8_t>(base::StrToInt(text)));
  } else {
    TVectorDrawingItem::SetPropText(index, text);
  }
}

void TVectorCircle::Assign(const TVectorDrawingItem& source) {
  if (auto* circle = dynamic_cast<const TVectorCircle*>(&source)) {
    FCircle = circle->FCircle;
    FLineWidth = circle->FLineWidth;
    FLineStyle = circle->FLineStyle;
  }
  TVectorDrawingItem::Assign(source);
}

void TVectorCircle::Accept(IVectorItemVisitor& visitor) {
  visitor.VisitCircle(*this);
  Changed(true);
}

std::unique_ptr<TVDICoordData> TVectorCircle::GetCoordData() const {
  return std::make_unique<TVDICircleCoordData>(ID(), FCircle.Center(), FCircle.Radius());
}

void TVectorCircle::SetCoordData(const TVDICoordData& data) {
  auto* circle = dynamic_cast<const TVDICircleCoordData*>(&data);
  if (!circle) return;
  // Both parts must match for the snapshot to be skipped. The centre is compared with a tolerance
  // but the radius exactly, so even a tiny radius change is applied, together with the centre
  // stored beside it.
  if (circle->Center.IsEqualTo(FCircle.Center(), kVDTolerance) &&
      circle->Radius == FCircle.Radius()) {
    return;
  }
  FCircle = geom::THVNCircle2d(circle->Center, circle->Radius);
  Changed(true);
}

bool TVectorCircle::HitTestRect(const geom::THVNVector2d& p1, const geom::THVNVector2d& p2,
                                double tolerance) const {
  // The whole circle takes part in a crossing window: a window across either half hits it.
  const geom::THVNPolygon2d outline =
      geom::THVNPolygon2d::FromCircle(FCircle.Center(), FCircle.Radius());
  return HitTestRectOutline(p1, p2, tolerance, &outline);
}

// Hits the drawn ring and not the area inside it. With radius 10, width 4 and tolerance 1,
// distances from 7 to 13 count. When the lower limit falls to 0 or below, as on very small
// circles, the centre is a hit as well.
bool TVectorCircle::HitTestPoint(const geom::THVNVector2d& p, double tolerance) const {
  const double w = std::max<double>(FLineWidth, 0);
  const double d = p.DistanceTo(FCircle.Center());
  const double r = FCircle.Radius();
  return r - w / 2 - tolerance <= d && d <= r + w / 2 + tolerance;
}

void TVectorCircle::SetCenterPt(const geom::THVNVector2d& p) {
  if (p.IsEqualTo(FCircle.Center(), kVDTolerance)) return;
  FCircle.SetCenter(p);
  Changed(true);
}

void TVectorCircle::SetRadius(double value) {
  if (value == FCircle.Radius()) return;
  FCircle.SetRadius(value);
  Changed(true);
}

void TVectorCircle::SetLineWidth(std::int16_t value) {
  if (FLineWidth == value) return;
  FLineWidth = value;
  // The width is part of the reach in CalcBox, so this needs true, whereas the line style below
  // does not.
  Changed(true);
}

void TVectorCircle::SetLineStyle(std::uint8_t value) {
  if (FLineStyle == value) return;
  FLineStyle = value;
  Changed(false);
}

// ---- Hatch ----

void TVectorHatch::CalcBox() {
  // An empty polygon gets a zero box at the origin instead of being asked for its extent.
  FBox = FPolygon.IsEmpty() ? geom::THVNBox2d{0, 0, 0, 0} : FPolygon.Box();
}

void TVectorHatch::Draw(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) {
  dc.FillPolygon(trans, FPolygon, Color(), FFillStyle, 0, ItemPen(0, kPenSolid, kVDWhite),
                 kDrawModeCopy);
}

// Keeps the hatch's own fill style and changes only the colours and the pen, so the pattern stays
// recognizable while selected.
void TVectorHatch::DrawSelected(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) {
  dc.FillPolygon(trans, FPolygon, kVDBlue, FFillStyle, 1, ItemPen(0, kPenDot, kVDWhite),
                 kDrawModeCopy);
}

void TVectorHatch::DrawHighlight(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) {
  dc.FillPolygon(trans, FPolygon, kVDHighlight, FFillStyle, 1, ItemPen(0, kPenSolid, kVDHighlight),
                 kDrawModeXor);
}

// Gives one handle per vertex plus one for each vertex that starts an arc. Four vertices of which
// two are arcs make six handles. GetHandle numbers them the same way, so the two must be changed
// together.
int TVectorHatch::GetHandleCount() const {
  int count = FPolygon.Count();
  for (const geom::THVNVertex2d& v : FPolygon.Vertices()) {
    if (v.IsArc()) ++count;
  }
  return count;
}

// Indexes below the vertex count are the vertices themselves, and the rest walk through the arcs
// in vertex order. With four vertices and arcs at 1 and 3, index 4 belongs to arc 1 and index 5 to
// arc 3. The index must not be negative; one past the last handle returns a default vector.
geom::THVNVector2d TVectorHatch::GetHandle(int index) const {
  const int n = FPolygon.Count();
  if (index < n) return FPolygon.Vertex(index).Pt;
  int k = index - n;
  for (int i = 0; i < n; ++i) {
    if (!FPolygon.Vertex(i).IsArc()) continue;
    // The point is computed from the two ends of the segment alone, without the arc's curvature.
    // For the last vertex i + 1 equals n, so Point has to accept that index.
    if (k-- == 0) return FPolygon.Vertex(i).Pt.MiddlePoint(FPolygon.Point(i + 1));
  }
  return {};
}

void TVectorHatch::GetPropText(int index, std::string& text) const {
  if (index == 10) {
    text = std::to_string(FFillStyle);
  } else {
    TVectorDrawingItem::GetPropText(index, text);
  }
}

void TVectorHatch::SetPropText(int index, const std::string& text) {
  if (index < 0 || index > 31 || !(GetPropMask() & (1u << index))) return;
  if (index == 10) {
    SetFillStyle(static_cast<std::uint8_t>(base::StrToInt(text)));
  } else {
    TVectorDrawingItem::SetPropText(index, text);
  }
}

void TVectorHatch::Assign(const TVectorDrawingItem& source) {
  if (auto* hatch = dynamic_cast<const TVectorHatch*>(&source)) {
    FPolygon = hatch->FPolygon;
    FFillStyle = hatch->FFillStyle;
  }
  TVectorDrawingItem::Assign(source);
}

void TVectorHatch::Accept(IVectorItemVisitor& visitor) {
  visitor.VisitHatch(*this);
  Changed(true);
}

std::unique_ptr<TVDICoordData> TVectorHatch::GetCoordData() const {
  return std::make_unique<TVDIHatchCoordData>(ID(), FPolygon);
}

void TVectorHatch::SetCoordData(const TVDICoordData& data) {
  if (auto* hatch = dynamic_cast<const TVDIHatchCoordData*>(&data)) {
    // There is no comparison with the present polygon, so even an identical snapshot counts as a
    // change.
    FPolygon = hatch->Polygon;
    Changed(true);
  }
}

bool TVectorHatch::HitTestRect(const geom::THVNVector2d& p1, const geom::THVNVector2d& p2,
                               double tolerance) const {
  return HitTestRectOutline(p1, p2, tolerance, &FPolygon);
}

// Two vertices are enough here, since two arcs can enclose an area. The box test cheaply rejects
// distant points before the costlier polygon test and is already widened by the tolerance, hence
// the 0 in Contains. A point on the edge counts as a hit.
bool TVectorHatch::HitTestPoint(const geom::THVNVector2d& p, double tolerance) const {
  if (FPolygon.Count() < 2 || !FBox.Offset(tolerance).Contains(p, 0)) return false;
  return geom::THVNPositionFunc2d::PointPosition(p, FPolygon, tolerance) !=
         geom::TPointPosition::Outside;
}

void TVectorHatch::SetPolygon(const geom::THVNPolygon2d& polygon) {
  FPolygon = polygon;
  Changed(true);
}

void TVectorHatch::SetFillStyle(std::uint8_t value) {
  if (FFillStyle == value) return;
  FFillStyle = value;
  Changed(false);
}

// ---- Text ----

TVectorText::TVectorText(TVectorDrawing* drawing, std::int32_t id, TVDColor color,
                         const std::string& text, std::int16_t fontHeight, float angle,
                         const geom::THVNVector2d& insertPt, const std::string& fontName,
                         std::uint8_t fontStyle, std::uint8_t horzAlignment,
                         std::uint8_t vertAlignment, bool transparent, TVDColor backColor,
                         const std::string& note)
    : TVectorDrawingItem(drawing, id, color),
      FAngle(angle),
      FBackColor(backColor),
      FFontName(fontName),
      FFontStyle(fontStyle),
      FFontHeight(fontHeight),
      FHorzAlignment(horzAlignment),
      FInsertPt(insertPt),
      FText(text),
      FTransparent(transparent),
      FVertAlignment(vertAlignment) {
  SetNote(note);
  // Runs after the fields and the note are set, because the outline and box depend on text, font,
  // alignment, position and angle together.
  Changed(true);
}

namespace {

// Splits at CR LF pairs only; a lone CR or LF stays inside its line. The result has at least one
// entry: empty text gives one empty line, and a trailing pair adds an empty last line. For "ab",
// CR LF, "cd" the break is found at 2 and the next search starts at 4.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find("\r\n", start);
    if (at == std::string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, at - start));
    start = at + 2;
  }
}

}  // namespace

// Lays out an upright rectangle from the line count, the widest line and the alignment, then turns
// it about the insertion point. It sets FOutline only; CalcBox is what brings FBox into line with
// it.
void TVectorText::BuildOutline() {
  double h = std::abs(static_cast<int>(FFontHeight));
  // A height or width of 0 becomes 1, so even empty text keeps a rectangle with an area that can
  // be picked and highlighted.
  if (h == 0) h = 1;
  const std::vector<std::string> lines = TextLines(FText);
  const double n = static_cast<double>(lines.size());
  double w = 0;
  for (const std::string& line : lines) {
    w = std::max(w, MeasureVectorTextLine(line, FFontName, FFontStyle, h));
  }
  if (w == 0) w = 1;
  const geom::THVNVector2d& p = FInsertPt;
  // Alignment 0 and unknown codes start at the insertion point and run towards larger X, 1 ends at
  // the point, and 2 is centred on it.
  double x1 = p.X, x2 = p.X + w;
  if (FHorzAlignment == 1) {
    x1 = p.X - w;
    x2 = p.X;
  } else if (FHorzAlignment == 2) {
    x1 = p.X - w / 2;
    x2 = p.X + w / 2;
  }
  // By default the block lies on the low Y side of the insertion point, and code 1 puts it on the
  // high side. With height 10, three lines and Y 100 that is 70 to 100 or 100 to 130.
  double y1 = p.Y - h * n, y2 = p.Y;
  if (FVertAlignment == 1) {
    y1 = p.Y;
    y2 = p.Y + h * n;
  } else if (FVertAlignment == 2) {
    // Centres only the line band at the high Y end on the insertion point, not the whole block.
    // With height 10, three lines and Y 100 the block runs from 75 to 105.
    y1 = p.Y - h / 2 - (n - 1) * h;
    y2 = p.Y + h / 2;
  }
  FOutline.Clear();
  FOutline.AddLinePoint({x1, y1});
  FOutline.AddLinePoint({x2, y1});
  FOutline.AddLinePoint({x2, y2});
  FOutline.AddLinePoint({x1, y2});
  // The rotation must follow the layout, since the alignment offsets are measured along the
  // unrotated axes.
  if (FAngle != 0) geom::THVNRotateFunc2d::Rotate(FOutline, p, FAngle);
}

// The outline has to be rebuilt first, because the box is taken from its rotated corners.
void TVectorText::CalcBox() {
  BuildOutline();
  FBox = FOutline.Box();
}

// Collects the fields for one DrawText call. The colour is a parameter so that normal and selected
// drawing can share the rest; the height keeps its sign, which BuildOutline drops.
TVDTextSpec TVectorText::Spec(TVDColor color) const {
  TVDTextSpec spec;
  spec.Text = FText;
  spec.InsertPt = FInsertPt;
  spec.Angle = FAngle;
  spec.Height = FFontHeight;
  spec.HorzAlignment = FHorzAlignment;
  spec.VertAlignment = FVertAlignment;
  spec.FontName = FFontName;
  spec.FontStyle = FFontStyle;
  spec.Color = color;
  spec.Transparent = FTransparent;
  spec.BackColor = FBackColor;
  return spec;
}

void TVectorText::Draw(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) {
  TVDTextSpec spec = Spec(Color());
  // A mark shows as an opaque red background. Only the local copy is altered, so the stored
  // background returns once the mark is 0.
  if (Marked() != 0) {
    spec.Transparent = false;
    spec.BackColor = kVDRed;
  }
  dc.DrawText(trans, spec, true);
}

void TVectorText::DrawSelected(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) {
  dc.DrawText(trans, Spec(kVDBlue), false);
}

void TVectorText::DrawHighlight(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) {
  // The clear brush leaves just the rotated frame, taken from FOutline as CalcBox last built it.
  dc.FillPolygon(trans, FOutline, kVDHighlight, kBrushClear, 1, ItemPen(0, kPenSolid, kVDHighlight),
                 kDrawModeXor);
}

geom::THVNVector2d TVectorText::GetHandle(int /*index*/) const {
  return FInsertPt;
}

void TVectorText::GetPropText(int index, std::string& text) const {
  switch (index) {
    case 11:
      text = FText;
      break;
    case 12:
      text = FFontName;
      break;
    case 13:
      text = std::to_string(FFontHeight);
      break;
    case 14:
      text = std::to_string(FontStyleToCode(FFontStyle));
      break;
    case 15:
      text.assign(1, FTransparent ? '1' : '0');
      break;
    case 16:
      text = std::to_string(FBackColor);
      break;
    case 17:
      text = std::to_string(FHorzAlignment);
      break;
    case 18:
      text = std::to_string(FVertAlignment);
      break;
    default:
      TVectorDrawingItem::GetPropText(index, text);
  }
}

void TVectorText::SetPropText(int index, const std::string& text) {
  if (index < 0 || index > 31 || !(GetPropMask() & (1u << index))) return;
  switch (index) {
    case 11:
      SetText(text);
      break;
    case 12:
      SetFontName(text);
      break;
    case 13:
      SetFontHeight(static_cast<std::int16_t>(base::StrToInt(text)));
      break;
    case 14:
      // The property carries the stored code and not the style bits, matching FontStyleToCode in
      // GetPropText. A code above 3 ends up as plain.
      SetFontStyle(CodeToFontStyle(static_cast<std::uint8_t>(base::StrToInt(text))));
      break;
    case 15:
      // Only 1 switches transparency on; another number such as 2 switches it off.
      SetTransparent(base::StrToInt(text) == 1);
      break;
    case 16:
      SetBackColor(base::StrToInt(text));
      break;
    case 17:
      SetHorzAlignment(static_cast<std::uint8_t>(base::StrToInt(text)));
      break;
    case 18:
      SetVertAlignment(static_cast<std::uint8_t>(base::StrToInt(text)));
      break;
    default:
      TVectorDrawingItem::SetPropText(index, text);
  }
}

void TVectorText::Assign(const TVectorDrawingItem& source) {
  if (auto* text = dynamic_cast<const TVectorText*>(&source)) {
    FAngle = text->FAngle;
    FBackColor = text->FBackColor;
    // The outline is copied along with the fields it was built from, so the two agree without
    // measuring the text again.
    FOutline = text->FOutline;
    FFontName = text->FFontName;
    FFontStyle = text->FFontStyle;
    FFontHeight = text->FFontHeight;
    FHorzAlignment = text->FHorzAlignment;
    FInsertPt = text->FInsertPt;
    FText = text->FText;
    FTransparent = text->FTransparent;
    FVertAlignment = text->FVertAlignment;
  }
  TVectorDrawingItem::Assign(source);
}

void TVectorText::Accept(IVectorItemVisitor& visitor) {
  visitor.VisitText(*this);
  Changed(true);
}

std::unique_ptr<TVDICoordData> TVectorText::GetCoordData() const {
  return std::make_unique<TVDITextCoordData>(ID(), FAngle, FInsertPt);
}

void TVectorText::SetCoordData(const TVDICoordData& data) {
  auto* text = dynamic_cast<const TVDITextCoordData*>(&data);
  if (!text) return;
  // The snapshot holds the angle as double, so it is narrowed to float before the comparison.
  // Compared directly, a double 0.1 would differ from the float 0.1 and an unchanged angle would
  // look new.
  if (text->InsertPt.IsEqualTo(FInsertPt, kVDTolerance) &&
      static_cast<float>(text->Angle) == FAngle) {
    return;
  }
  FInsertPt = text->InsertPt;
  FAngle = static_cast<float>(text->Angle);
  Changed(true);
}

bool TVectorText::HitTestRect(const geom::THVNVector2d& p1, const geom::THVNVector2d& p2,
                              double tolerance) const {
  return HitTestRectOutline(p1, p2, tolerance, &FOutline);
}

bool TVectorText::HitTestPoint(const geom::THVNVector2d& p, double tolerance) const {
  // The outline has no points until BuildOutline has run, and four afterwards, so the count test
  // covers an item whose outline is not yet built.
  if (FOutline.Count() < 3 || !FBox.Offset(tolerance).Contains(p, 0)) return false;
  return geom::THVNPositionFunc2d::PointPosition(p, FOutline, tolerance) !=
         geom::TPointPosition::Outside;
}

void TVectorText::SetText(const std::string& value) {
  if (FText == value) return;
  FText = value;
  Changed(true);
}

void TVectorText::SetFontName(const std::string& value) {
  if (FFontName == value) return;
  FFontName = value;
  // Font name, style and height all feed the text measurement, so their setters pass true.
  Changed(true);
}

void TVectorText::SetFontStyle(std::uint8_t value) {
  if (FFontStyle == value) return;
  FFontStyle = value;
  Changed(true);
}

void TVectorText::SetFontHeight(std::int16_t value) {
  if (FFontHeight == value) return;
  FFontHeight = value;
  Changed(true);
}

void TVectorText::SetHorzAlignment(std::uint8_t value) {
  if (FHorzAlignment == value) return;
  FHorzAlignment = value;
  Changed(true);
}

void TVectorText::SetVertAlignment(std::uint8_t value) {
  if (FVertAlignment == value) return;
  FVertAlignment = value;
  Changed(true);
}

void TVectorText::SetTransparent(bool value) {
  if (FTransparent == value) return;
  FTransparent = value;
  // Transparency and background colour leave the outline as it is, so both setters pass false.
  Changed(false);
}

void TVectorText::SetBackColor(TVDColor value) {
  if (FBackColor == value) return;
  FBackColor = value;
  Changed(false);
}

}  // namespace vde
