/*
 * Splits line items into a shared base, which holds pen and marks and does the drawing, measuring
 * and hit-testing, and subclasses that supply the shape. A subclass answers SegmentCount and
 * Segment for the geometry and PlainRun for drawing without marks, and these must describe the
 * same path. The coordinate data classes carry a copy of an item's points out through GetCoordData
 * and back through SetCoordData. Public setters notify through Changed, while Init and
 * SetCoordData write the fields without recomputing the box for them.
 */
#pragma once

// The line-like items: straight lines, arcs and polylines, with their pen and the end marks
// (arrow, disc, tick, hook, bar) from which they draw, measure and hit-test.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "geom/curve.h"
#include "geom/plane_seg.h"
#include "geom/polygon.h"
#include "polygon/vector_drawing.h"
#include "polygon/vector_items.h"

namespace vde {

// End-mark styles.
inline constexpr std::uint8_t kMarkNone = 0;
// The arrow must stay the lowest mark and the bar the highest, because HasMark tests the range
// between them. ApplyOldMarks also relies on this numbering.
inline constexpr std::uint8_t kMarkArrow = 1;
// The mark size is the diameter, centred on the end point.
inline constexpr std::uint8_t kMarkCircle = 2;
// A stroke through the end point at 45 degrees to the line.
inline constexpr std::uint8_t kMarkTick = 3;
// A half circle to one side followed by a short stroke parallel to the line; the only mark of two
// primitives.
inline constexpr std::uint8_t kMarkHook = 4;
// A stroke square to the line, on one side of it.
inline constexpr std::uint8_t kMarkBar = 5;

// One piece a line item is drawn and measured from: a straight or arc segment, or a circle.
struct TVDPrimitive {
  // Decides which fields count: Seg when false, Center and Radius when true.
  bool IsCircle = false;
  geom::detail::TSeg Seg;
  geom::THVNVector2d Center;
  double Radius = 0;
};

class TVDILineCoordData : public TVDICoordData {
 public:
  TVDILineCoordData(std::int32_t id, const geom::THVNVector2d& start, const geom::THVNVector2d& end)
      : TVDICoordData(id), Start(start), End(end) {}
  geom::THVNVector2d Start, End;
};

// Holds the arc as a geom object, so start, end, radius and kind travel together.
class TVDIArcCoordData : public TVDICoordData {
 public:
  TVDIArcCoordData(std::int32_t id, const geom::THVNArc2d& arc) : TVDICoordData(id), Arc(arc) {}
  geom::THVNArc2d Arc;
};

class TVDIPolylineCoordData : public TVDICoordData {
 public:
  // The list is taken by value and moved in, so the data does not change when the item is edited
  // later.
  TVDIPolylineCoordData(std::int32_t id, geom::THVNLines2d vertices)
      : TVDICoordData(id), Vertices(std::move(vertices)) {}
  geom::THVNLines2d Vertices;
};

// Subclasses must also keep FBox current, since both hit tests use the box and do not compute it
// themselves.
class TVectorLineBase : public TVectorDrawingItem {
 public:
  using TVectorDrawingItem::TVectorDrawingItem;
  static constexpr std::uint8_t kDrawLevel = 1;
  std::uint8_t DrawLevel() const override { return kDrawLevel; }

  void CalcBox() override;
  void DrawHighlight(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) override;
  void Draw(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) override;
  void DrawSelected(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) override;
  void LoadFromStream(base::TBinaryReader& reader) override;
  void SaveToStream(base::TBinaryWriter& writer) const override;
  void LoadFromXML(const base::TXmlNode& element) override;
  void SaveToXML(base::TXmlNode element) const override;
  // Bits 0, 1 and 4 to 9 are set. Bits 4 to 9 are the pen and mark properties handled in this
  // class; SetPropText refuses an index whose bit is clear.
  std::uint32_t GetPropMask() const override { return 0x3F3; }
  void GetPropText(int index, std::string& text) const override;
  void SetPropText(int index, const std::string& text) override;
  void Assign(const TVectorDrawingItem& source) override;
  bool HitTestRect(const geom::THVNVector2d& p1, const geom::THVNVector2d& p2,
                   double tolerance) const override;
  bool HitTestPoint(const geom::THVNVector2d& p, double tolerance) const override;

  // May be 0, in which case nothing is drawn or hit and the box is zero.
  virtual int SegmentCount() const = 0;
  // The index runs from 0 to SegmentCount() - 1, in path order, with each segment starting where
  // the previous one ends.
  virtual geom::detail::TSeg Segment(int index) const = 0;
  // This and LastSegment need at least one segment; with none, LastSegment would ask for index -1.
  // BuildGeometry checks the count before using them.
  geom::detail::TSeg FirstSegment() const { return Segment(0); }
  geom::detail::TSeg LastSegment() const { return Segment(SegmentCount() - 1); }

  void Init(TVectorDrawing* drawing, std::int32_t id, TVDColor color, std::int16_t lineWidth,
            std::uint8_t lineStyle, std::int16_t startMarkSize, std::int16_t endMarkSize,
            std::uint8_t startMarkStyle, std::uint8_t endMarkStyle);
  // Start mark, the segments, end mark.
  std::vector<TVDPrimitive> BuildGeometry() const;
  // Shared by the three draw methods, which differ in mode, pen style and colour.
  void DrawLines(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans, int mode,
                 std::uint8_t penStyle, TVDColor colour) const;
  // Dotted when the pen shows one pixel wide or less.
  std::uint8_t SelectionPenStyle(const geom::THVNCoordTrans& trans) const;
  // Includes the line width, so the box covers what the pen paints and not just the centre line.
  geom::THVNBox2d PrimitiveBox(const TVDPrimitive& primitive) const;
  bool HitTestSegmentPoint(const TVDPrimitive& primitive, const geom::THVNVector2d& p,
                           double tolerance) const;
  // The order of p1 and p2 matters: p1 left of p2 asks for the whole item inside, the reverse for
  // a touch.
  bool HitTestSegmentRect(const TVDPrimitive& primitive, const geom::THVNVector2d& p1,
                          const geom::THVNVector2d& p2, double tolerance) const;

  // For the tick, hook and bar the sign selects the side or slant; arrow and circle use the
  // absolute value.
  std::int16_t EndMarkSize() const { return FEndMarkSize; }
  void SetEndMarkSize(std::int16_t value);
  std::uint8_t EndMarkStyle() const { return FEndMarkStyle; }
  void SetEndMarkStyle(std::uint8_t value);
  std::uint8_t LineStyle() const { return FLineStyle; }
  void SetLineStyle(std::uint8_t value);
  std::int16_t LineWidth() const { return FLineWidth; }
  void SetLineWidth(std::int16_t value);
  std::int16_t StartMarkSize() const { return FStartMarkSize; }
  void SetStartMarkSize(std::int16_t value);
  std::uint8_t StartMarkStyle() const { return FStartMarkStyle; }
  void SetStartMarkStyle(std::uint8_t value);

 protected:
  // The run the item draws without marks.
  virtual geom::THVNLines2d PlainRun() const = 0;
  void ReadMarks(base::TBinaryReader& reader);
  // Converts one position, size and style shared by both ends into separate marks for each end. It
  // sets the fields only, so the box has to be computed afterwards.
  void ApplyOldMarks(int markPos, std::int16_t markSize, std::uint8_t markStyle);

 private:
  std::int16_t FEndMarkSize = 0;
  // 0 means no mark, and values above kMarkBar are drawn as none.
  std::uint8_t FEndMarkStyle = 0;
  std::uint8_t FLineStyle = 0;
  // Zero and negative widths count as no thickness in the box and the point test.
  std::int16_t FLineWidth = 0;
  std::int16_t FStartMarkSize = 0;
  std::uint8_t FStartMarkStyle = 0;
};

// Works as a single segment whose ends are stored directly; the arc builds on it and replaces the
// segment.
class TVectorLine : public TVectorLineBase {
 public:
  explicit TVectorLine(TVectorDrawing* drawing) : TVectorLineBase(drawing) {}
  TVectorLine(TVectorDrawing* drawing, std::int32_t id, TVDColor color, std::int16_t lineWidth,
              std::uint8_t lineStyle, std::int16_t startMarkSize, std::int16_t endMarkSize,
              std::uint8_t startMarkStyle, std::uint8_t endMarkStyle,
              const geom::THVNVector2d& start, const geom::THVNVector2d& end);
  static constexpr std::uint8_t kItemType = kVDILine;
  std::uint8_t ItemType() const override { return kItemType; }

  void LoadFromStream(base::TBinaryReader& reader) override;
  void SaveToStream(base::TBinaryWriter& writer) const override;
  void LoadFromXML(const base::TXmlNode& element) override;
  void SaveToXML(base::TXmlNode element) const override;
  // Start, end and midpoint, in that order.
  int GetHandleCount() const override { return 3; }
  geom::THVNVector2d GetHandle(int index) const override;
  void Assign(const TVectorDrawingItem& source) override;
  void Accept(IVectorItemVisitor& visitor) override;
  std::unique_ptr<TVDICoordData> GetCoordData() const override;
  void SetCoordData(const TVDICoordData& data) override;
  int SegmentCount() const override { return 1; }
  geom::detail::TSeg Segment(int index) const override;

  const geom::THVNVector2d& StartPt() const { return FStart; }
  const geom::THVNVector2d& EndPt() const { return FEnd; }
  // Takes the ends, then recomputes the box and tells the drawing.
  void SetLine(const geom::THVNVector2d& start, const geom::THVNVector2d& end);

 protected:
  std::unique_ptr<TVectorDrawingItem> NewInstance(TVectorDrawing* drawing) const override {
    return std::make_unique<TVectorLine>(drawing);
  }
  geom::THVNLines2d PlainRun() const override;

  // Protected because the arc writes them directly in its constructor, SetArc and SetCoordData.
  geom::THVNVector2d FStart, FEnd;
};

// Reuses the ends and the three handles of the straight line and adds a radius and a type. Since
// Segment is overridden, drawing, box and hit tests follow the curve without code of their own.
class TVectorArc : public TVectorLine {
 public:
  explicit TVectorArc(TVectorDrawing* drawing) : TVectorLine(drawing) {}
  TVectorArc(TVectorDrawing* drawing, std::int32_t id, TVDColor color, std::int16_t lineWidth,
             std::uint8_t lineStyle, std::int16_t startMarkSize, std::int16_t endMarkSize,
             std::uint8_t startMarkStyle, std::uint8_t endMarkStyle,
             const geom::THVNVector2d& start, const geom::THVNVector2d& end, double radius,
             std::uint8_t arcType);
  static constexpr std::uint8_t kItemType = kVDIArc;
  std::uint8_t ItemType() const override { return kItemType; }

  void LoadFromStream(base::TBinaryReader& reader) override;
  void SaveToStream(base::TBinaryWriter& writer) const override;
  void LoadFromXML(const base::TXmlNode& element) override;
  void SaveToXML(base::TXmlNode element) const override;
  void Assign(const TVectorDrawingItem& source) override;
  void Accept(IVectorItemVisitor& visitor) override;
  std::unique_ptr<TVDICoordData> GetCoordData() const override;
  void SetCoordData(const TVDICoordData& data) override;
  geom::detail::TSeg Segment(int index) const override;

  double Radius() const { return FRadius; }
  std::uint8_t ArcType() const { return FArcType; }
  geom::THVNArc2d GetArc() const;
  void SetArc(const geom::THVNVector2d& start, const geom::THVNVector2d& end, double radius,
              std::uint8_t arcType);

 protected:
  // Overridden so that a new instance is an arc; the inherited version would create a plain line.
  std::unique_ptr<TVectorDrawingItem> NewInstance(TVectorDrawing* drawing) const override {
    return std::make_unique<TVectorArc>(drawing);
  }
  geom::THVNLines2d PlainRun() const override;

 private:
  double FRadius = 0;
  // Values 1 to 4 are cast to geom::THVNArcType; 0 and anything above 4 give a straight segment.
  std::uint8_t FArcType = 0;
};

class TVectorPolyline : public TVectorLineBase {
 public:
  explicit TVectorPolyline(TVectorDrawing* drawing) : TVectorLineBase(drawing) {}
  // Leaves pen, marks and vertices at their defaults, so the item has no segments until
  // SetVertices or another source fills it.
  TVectorPolyline(TVectorDrawing* drawing, std::int32_t id, TVDColor color)
      : TVectorLineBase(drawing, id, color) {}
  static constexpr std::uint8_t kItemType = kVDIPolyline;
  std::uint8_t ItemType() const override { return kItemType; }

  void LoadFromStream(base::TBinaryReader& reader) override;
  void SaveToStream(base::TBinaryWriter& writer) const override;
  void LoadFromXML(const base::TXmlNode& element) override;
  void SaveToXML(base::TXmlNode element) const override;
  int GetHandleCount() const override;
  geom::THVNVector2d GetHandle(int index) const override;
  void Assign(const TVectorDrawingItem& source) override;
  void Accept(IVectorItemVisitor& visitor) override;
  std::unique_ptr<TVDICoordData> GetCoordData() const override;
  void SetCoordData(const TVDICoordData& data) override;
  int SegmentCount() const override;
  geom::detail::TSeg Segment(int index) const override;

  const geom::THVNLines2d& Vertices() const { return FVertices; }
  // Replaces the vertices, then recomputes the box and tells the drawing.
  void SetVertices(const geom::THVNLines2d& vertices);

 protected:
  std::unique_ptr<TVectorDrawingItem> NewInstance(TVectorDrawing* drawing) const override {
    return std::make_unique<TVectorPolyline>(drawing);
  }
  // The vertices already carry the arc data, so they are drawn as they are, without the segment
  // cache.
  geom::THVNLines2d PlainRun() const override { return FVertices; }

 private:
  // Const because Segment calls it while reading; it touches only the mutable cache.
  void RebuildCache() const;
  geom::THVNLines2d FVertices;
  // One slot per segment, filled when Segment first needs it. Const calls write here, so reading
  // one polyline from several threads needs a lock.
  mutable std::vector<std::optional<geom::detail::TSeg>> FSegments;
};

}  // namespace vde
