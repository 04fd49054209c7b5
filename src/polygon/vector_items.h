/*
 * Declares drawing items that share one base interface for drawing, hit testing, handles, numbered
 * properties and storage. Each concrete kind states its abilities through constants and small
 * overrides: an item type, a draw level, a handle count and a mask of the property indexes it
 * accepts. Positions leave and enter an item as a snapshot object carrying the item's id, which
 * lets geometry be put back without touching colours or styles. Setters keep the derived box
 * current, so the fields are private and are read through accessors.
 */
#pragma once

// The item kinds point, circle, hatch and text, their coordinate snapshots, and the visitor
// every kind accepts.

#include <cstdint>
#include <memory>
#include <string>

#include "geom/curve.h"
#include "geom/polygon.h"
#include "polygon/vector_drawing.h"

namespace vde {

// The visitor takes these by reference only, so declarations are enough and it can stand before
// the classes whose Accept methods name it.
class TVectorPoint;
class TVectorLine;
class TVectorArc;
class TVectorPolyline;
class TVectorCircle;
class TVectorHatch;
class TVectorText;

// Accept calls the method for its own kind, so a visitor reaches the concrete type without a cast.
// The methods are pure, so a new kind added here must be implemented in each concrete visitor.
// Items arrive non-const and may be edited.
class IVectorItemVisitor {
 public:
  virtual ~IVectorItemVisitor() = default;
  virtual void VisitPoint(TVectorPoint& item) = 0;
  virtual void VisitLine(TVectorLine& item) = 0;
  virtual void VisitArc(TVectorArc& item) = 0;
  virtual void VisitPolyline(TVectorPolyline& item) = 0;
  virtual void VisitCircle(TVectorCircle& item) = 0;
  virtual void VisitHatch(TVectorHatch& item) = 0;
  virtual void VisitText(TVectorText& item) = 0;
};

// Snapshot of a point's position. Size and style are not part of it, so restoring one leaves them
// as they are.
class TVDIPointCoordData : public TVDICoordData {
 public:
  TVDIPointCoordData(std::int32_t id, const geom::THVNVector2d& point)
      : TVDICoordData(id), Point(point) {}
  geom::THVNVector2d Point;
};

// Snapshot of centre and radius; line width and style stay with the item.
class TVDICircleCoordData : public TVDICoordData {
 public:
  TVDICircleCoordData(std::int32_t id, const geom::THVNVector2d& center, double radius)
      : TVDICoordData(id), Center(center), Radius(radius) {}
  geom::THVNVector2d Center;
  double Radius;
};

class TVDIHatchCoordData : public TVDICoordData {
 public:
  // The polygon is taken by value and moved into place, so the snapshot owns its copy and later
  // edits to the hatch do not reach it.
  TVDIHatchCoordData(std::int32_t id, geom::THVNPolygon2d polygon)
      : TVDICoordData(id), Polygon(std::move(polygon)) {}
  geom::THVNPolygon2d Polygon;
};

// Snapshot of angle and insertion point, the two values that place a text. The angle is a double
// here but a float in the item, so SetCoordData narrows it.
class TVDITextCoordData : public TVDICoordData {
 public:
  TVDITextCoordData(std::int32_t id, double angle, const geom::THVNVector2d& insertPt)
      : TVDICoordData(id), Angle(angle), InsertPt(insertPt) {}
  double Angle;
  geom::THVNVector2d InsertPt;
};

// Font-style codes of the stored forms: 3 bold and italic, 1 bold, 2 italic, 0 plain.
std::uint8_t FontStyleToCode(std::uint8_t style);
std::uint8_t CodeToFontStyle(std::uint8_t code);

// A marker at one position, drawn as a filled disc for style 0 and as a cross for other styles.
class TVectorPoint : public TVectorDrawingItem {
 public:
  // Makes an item with size and style 0 and does not calculate a box; the fields are expected to
  // be filled afterwards, for instance by Assign or a load method.
  explicit TVectorPoint(TVectorDrawing* drawing) : TVectorDrawingItem(drawing) {}
  TVectorPoint(TVectorDrawing* drawing, std::int32_t id, TVDColor color,
               const geom::THVNVector2d& insertPt, std::int16_t pointSize, std::uint8_t pointStyle);
  // Available both as a constant and through the virtual ItemType, so the type can be named
  // without having an item.
  static constexpr std::uint8_t kItemType = kVDIPoint;
  // The levels of the kinds declared here are distinct: hatch 0, circle 1, text 2 and point 3.
  static constexpr std::uint8_t kDrawLevel = 3;
  std::uint8_t ItemType() const override { return kItemType; }
  std::uint8_t DrawLevel() const override { return kDrawLevel; }

  void CalcBox() override;
  void DrawHighlight(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) override;
  void Draw(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) override;
  void DrawSelected(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) override;
  void LoadFromStream(base::TBinaryReader& reader) override;
  void SaveToStream(base::TBinaryWriter& writer) const override;
  void LoadFromXML(const base::TXmlNode& element) override;
  void SaveToXML(base::TXmlNode element) const override;
  int GetHandleCount() const override { return 1; }
  geom::THVNVector2d GetHandle(int index) const override;
  // Bit n allows property n. 0xF covers 0 and 1, which the base class handles, 2 for the size and
  // 3 for the style. A new property needs its bit here, or SetPropText drops it.
  std::uint32_t GetPropMask() const override { return 0xF; }
  void GetPropText(int index, std::string& text) const override;
  void SetPropText(int index, const std::string& text) override;
  void Assign(const TVectorDrawingItem& source) override;
  void Accept(IVectorItemVisitor& visitor) override;
  std::unique_ptr<TVDICoordData> GetCoordData() const override;
  void SetCoordData(const TVDICoordData& data) override;
  bool HitTestRect(const geom::THVNVector2d& p1, const geom::THVNVector2d& p2,
                   double tolerance) const override;
  bool HitTestPoint(const geom::THVNVector2d& p, double tolerance) const override;

  const geom::THVNVector2d& InsertPt() const { return FInsertPt; }
  void SetInsertPt(const geom::THVNVector2d& p);
  std::int16_t PointSize() const { return FPointSize; }
  void SetPointSize(std::int16_t value);
  std::uint8_t PointStyle() const { return FPointStyle; }
  void SetPointStyle(std::uint8_t value);

 protected:
  // Returns an unfilled item of the same kind, owned by the caller. A class derived from this one
  // must override it to get its own type.
  std::unique_ptr<TVectorDrawingItem> NewInstance(TVectorDrawing* drawing) const override {
    return std::make_unique<TVectorPoint>(drawing);
  }

 private:
  geom::THVNVector2d FInsertPt;
  std::uint8_t FPointStyle = 0;
  // Full extent in the units of FInsertPt, since the box and the hit test add half of it to
  // coordinates.
  std::int16_t FPointSize = 0;
};

// A circle outline without fill. Its hit area is the ring of the line, not the disc.
class TVectorCircle : public TVectorDrawingItem {
 public:
  explicit TVectorCircle(TVectorDrawing* drawing) : TVectorDrawingItem(drawing) {}
  TVectorCircle(TVectorDrawing* drawing, std::int32_t id, TVDColor color,
                const geom::THVNVector2d& center, double radius, std::int16_t lineWidth,
                std::uint8_t lineStyle);
  static constexpr std::uint8_t kItemType = kVDICircle;
  static constexpr std::uint8_t kDrawLevel = 1;
  std::uint8_t ItemType() const override { return kItemType; }
  std::uint8_t DrawLevel() const override { return kDrawLevel; }

  void CalcBox() override;
  void DrawHighlight(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) override;
  void Draw(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) override;
  void DrawSelected(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) override;
  void LoadFromStream(base::TBinaryReader& reader) override;
  void SaveToStream(base::TBinaryWriter& writer) const override;
  void LoadFromXML(const base::TXmlNode& element) override;
  void SaveToXML(base::TXmlNode element) const override;
  // The centre and the four axis points, numbered 0 to 4 as in GetHandle.
  int GetHandleCount() const override { return 5; }
  geom::THVNVector2d GetHandle(int index) const override;
  // Bits 0, 1, 4 and 5, for the two base properties, line width and line style. Index 2 is
  // refused, because 0x33 & 4 is 0.
  std::uint32_t GetPropMask() const override { return 0x33; }
  void GetPropText(int index, std::string& text) const override;
  void SetPropText(int index, const std::string& text) override;
  void Assign(const TVectorDrawingItem& source) override;
  void Accept(IVectorItemVisitor& visitor) override;
  std::unique_ptr<TVDICoordData> GetCoordData() const override;
  void SetCoordData(const TVDICoordData& data) override;
  bool HitTestRect(const geom::THVNVector2d& p1, const geom::THVNVector2d& p2,
                   double tolerance) const override;
  bool HitTestPoint(const geom::THVNVector2d& p, double tolerance) const override;

  const geom::THVNCircle2d& GetCircle() const { return FCircle; }
  void SetCenterPt(const geom::THVNVector2d& p);
  void SetRadius(double value);
  std::int16_t LineWidth() const { return FLineWidth; }
  void SetLineWidth(std::int16_t value);
  std::uint8_t LineStyle() const { return FLineStyle; }
  void SetLineStyle(std::uint8_t value);

 protected:
  std::unique_ptr<TVectorDrawingItem> NewInstance(TVectorDrawing* drawing) const override {
    return std::make_unique<TVectorCircle>(drawing);
  }

 private:
  std::uint8_t FLineStyle = 0;
  // Width of the line, half of it on either side of the radius. A negative value counts as 0 in
  // the box and in point hits.
  std::int16_t FLineWidth = 0;
  geom::THVNCircle2d FCircle;
};

// A filled polygon whose edges may be straight or arcs.
class TVectorHatch : public TVectorDrawingItem {
 public:
  explicit TVectorHatch(TVectorDrawing* drawing) : TVectorDrawingItem(drawing) {}
  static constexpr std::uint8_t kItemType = kVDIHatch;
  static constexpr std::uint8_t kDrawLevel = 0;
  std::uint8_t ItemType() const override { return kItemType; }
  std::uint8_t DrawLevel() const override { return kDrawLevel; }

  void CalcBox() override;
  void DrawHighlight(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) override;
  void Draw(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) override;
  void DrawSelected(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) override;
  void LoadFromStream(base::TBinaryReader& reader) override;
  void SaveToStream(base::TBinaryWriter& writer) const override;
  void LoadFromXML(const base::TXmlNode& element) override;
  void SaveToXML(base::TXmlNode element) const override;
  // Not a constant as in the other kinds, because it grows with the vertices and arcs; ask again
  // after the polygon has changed.
  int GetHandleCount() const override;
  geom::THVNVector2d GetHandle(int index) const override;
  // Bits 0, 1 and 10, the last being the fill style.
  std::uint32_t GetPropMask() const override { return 0x403; }
  void GetPropText(int index, std::string& text) const override;
  void SetPropText(int index, const std::string& text) override;
  void Assign(const TVectorDrawingItem& source) override;
  void Accept(IVectorItemVisitor& visitor) override;
  std::unique_ptr<TVDICoordData> GetCoordData() const override;
  void SetCoordData(const TVDICoordData& data) override;
  bool HitTestRect(const geom::THVNVector2d& p1, const geom::THVNVector2d& p2,
                   double tolerance) const override;
  bool HitTestPoint(const geom::THVNVector2d& p, double tolerance) const override;

  // Refers to the live member, so a caller that needs the old outline across SetPolygon or
  // SetCoordData has to copy it.
  const geom::THVNPolygon2d& Polygon() const { return FPolygon; }
  // Replaces the outline and recomputes the box.
  void SetPolygon(const geom::THVNPolygon2d& polygon);
  std::uint8_t FillStyle() const { return FFillStyle; }
  void SetFillStyle(std::uint8_t value);

 protected:
  std::unique_ptr<TVectorDrawingItem> NewInstance(TVectorDrawing* drawing) const override {
    return std::make_unique<TVectorHatch>(drawing);
  }

 private:
  std::uint8_t FFillStyle = 0;
  geom::THVNPolygon2d FPolygon;
};

// One or more lines of text placed at an insertion point and rotated about it. Angle and position
// have no setters of their own; SetCoordData changes both in one step.
class TVectorText : public TVectorDrawingItem {
 public:
  explicit TVectorText(TVectorDrawing* drawing) : TVectorDrawingItem(drawing) {}
  TVectorText(TVectorDrawing* drawing, std::int32_t id, TVDColor color, const std::string& text,
              std::int16_t fontHeight, float angle, const geom::THVNVector2d& insertPt,
              const std::string& fontName, std::uint8_t fontStyle, std::uint8_t horzAlignment,
              std::uint8_t vertAlignment, bool transparent, TVDColor backColor,
              const std::string& note);
  static constexpr std::uint8_t kItemType = kVDIText;
  static constexpr std::uint8_t kDrawLevel = 2;
  std::uint8_t ItemType() const override { return kItemType; }
  std::uint8_t DrawLevel() const override { return kDrawLevel; }

  void CalcBox() override;
  void DrawHighlight(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) override;
  void Draw(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) override;
  void DrawSelected(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) override;
  void LoadFromStream(base::TBinaryReader& reader) override;
  void SaveToStream(base::TBinaryWriter& writer) const override;
  void LoadFromXML(const base::TXmlNode& element) override;
  void SaveToXML(base::TXmlNode element) const override;
  int GetHandleCount() const override { return 1; }
  geom::THVNVector2d GetHandle(int index) const override;
  // Bits 0 and 1 for the base class, and 11 to 18 for text, font name, height, style,
  // transparency, background and the two alignments.
  std::uint32_t GetPropMask() const override { return 0x7F803; }
  void GetPropText(int index, std::string& text) const override;
  void SetPropText(int index, const std::string& text) override;
  void Assign(const TVectorDrawingItem& source) override;
  void Accept(IVectorItemVisitor& visitor) override;
  std::unique_ptr<TVDICoordData> GetCoordData() const override;
  void SetCoordData(const TVDICoordData& data) override;
  bool HitTestRect(const geom::THVNVector2d& p1, const geom::THVNVector2d& p2,
                   double tolerance) const override;
  bool HitTestPoint(const geom::THVNVector2d& p, double tolerance) const override;

  // The rotated rectangle the text covers.
  const geom::THVNPolygon2d& Outline() const { return FOutline; }
  // Leaves FBox untouched; call CalcBox to refresh both.
  void BuildOutline();

  float Angle() const { return FAngle; }
  TVDColor BackColor() const { return FBackColor; }
  void SetBackColor(TVDColor value);
  const std::string& FontName() const { return FFontName; }
  void SetFontName(const std::string& value);
  std::uint8_t FontStyle() const { return FFontStyle; }
  void SetFontStyle(std::uint8_t value);
  std::int16_t FontHeight() const { return FFontHeight; }
  void SetFontHeight(std::int16_t value);
  std::uint8_t HorzAlignment() const { return FHorzAlignment; }
  void SetHorzAlignment(std::uint8_t value);
  std::uint8_t VertAlignment() const { return FVertAlignment; }
  void SetVertAlignment(std::uint8_t value);
  const geom::THVNVector2d& InsertPt() const { return FInsertPt; }
  const std::string& Text() const { return FText; }
  // Virtual, and SetPropText calls it for property 11, so an override sees those edits too. The
  // constructor and Assign write FText directly and bypass it.
  virtual void SetText(const std::string& value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value);

 protected:
  std::unique_ptr<TVectorDrawingItem> NewInstance(TVectorDrawing* drawing) const override {
    return std::make_unique<TVectorText>(drawing);
  }
  TVDTextSpec Spec(TVDColor color) const;

 private:
  float FAngle = 0;
  TVDColor FBackColor = 0;
  // Derived from the text, font, alignment, position and angle fields. Highlighting and hit tests
  // read it without rebuilding, so a change to one of those fields must be followed by CalcBox.
  geom::THVNPolygon2d FOutline;
  std::string FFontName;
  std::uint8_t FFontStyle = 0;
  // May be negative; the outline uses the absolute value, while the drawing spec passes the sign
  // on.
  std::int16_t FFontHeight = 0;
  // 0 starts at the insertion point, 1 ends there and 2 is centred; other values are laid out like
  // 0.
  std::uint8_t FHorzAlignment = 0;
  geom::THVNVector2d FInsertPt;
  std::string FText;
  bool FTransparent = false;
  // 0 puts the block on the low Y side of the insertion point, 1 on the high side, and 2 centres
  // the line at the high Y end on it.
  std::uint8_t FVertAlignment = 0;
};

}  // namespace vde
