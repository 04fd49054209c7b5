/*
 * Holds the behaviour shared by all item kinds: choosing a drawing style, text access to note and
 * colour, copying, deletion, change reports and the rectangle hit test. Derived kinds supply the
 * virtual parts, such as CalcBox, NewInstance and HitTestPoint. The setters store a value only
 * when it differs and then call Changed, which passes the news to the owning drawing. An item may
 * belong to no drawing, so the drawing pointer is tested before use.
 */
#include "polygon/vector_drawing.h"

#include "base/dialogs.h"
#include "base/str_utils.h"
#include "geom/intersect.h"
#include "geom/position.h"
#include "polygon/vde_utils.h"

namespace vde {

TVectorDrawingItem::TVectorDrawingItem(TVectorDrawing* drawing) {
  Init(drawing, 0, 0);
}

TVectorDrawingItem::TVectorDrawingItem(TVectorDrawing* drawing, std::int32_t id, TVDColor color) {
  Init(drawing, id, color);
}

void TVectorDrawingItem::Init(TVectorDrawing* drawing, std::int32_t id, TVDColor color) {
  FDrawing = drawing;
  FID = id;
  FColor = color;
  FLayer = drawing ? drawing->Layers().Current() : nullptr;
}

void TVectorDrawingItem::DrawItem(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans,
                                  bool highlight) {
  if (highlight) {
    DrawHighlight(dc, trans);
  } else if (FSelected) {
    DrawSelected(dc, trans);
  } else {
    Draw(dc, trans);
  }
}

void TVectorDrawingItem::GetPropText(int index, std::string& text) const {
  if (index == 0) {
    text = FNote;
  } else if (index == 1) {
    text = std::to_string(FColor);
  }
}

void TVectorDrawingItem::SetPropText(int index, const std::string& text) {
  if (index == 0) {
    SetNote(text);
  } else if (index == 1) {
    // StrToInt raises on text that is no integer before SetColor runs, so the old colour survives.
    SetColor(base::StrToInt(text));
  }
}

// Writes the fields directly instead of through the setters, so copying reports no change.
void TVectorDrawingItem::Assign(const TVectorDrawingItem& source) {
  FColor = source.FColor;
  FNote = source.FNote;
  FBox = source.FBox;
  FMarked = source.FMarked;
  // A layer belongs to one drawing; across drawings the item keeps the layer it already has.
  if (FDrawing && FDrawing == source.FDrawing) FLayer = source.FLayer;
}

TVectorDrawingItem* TVectorDrawingItem::Clone(TVectorDrawing& target) const {
  std::unique_ptr<TVectorDrawingItem> copy = NewInstance(&target);
  copy->Assign(*this);
  if (&target == FDrawing || target.IndexOfID(FID) >= 0) {
    copy->FID = target.NewID();
  } else {
    copy->FID = FID;
    // Moves the counter past the kept ID so that NewID won't hand it out again: ID 12 with NextID
    // 5 gives 13. The INT32_MAX case avoids signed overflow.
    if (FID >= target.NextID()) target.SetNextID(FID == INT32_MAX ? INT32_MAX : FID + 1);
  }
  copy->FOnDelete = FOnDelete;
  TVectorDrawingItem* added = copy.get();
  target.AddItem(std::move(copy));
  return added;
}

std::unique_ptr<TVectorDrawingItem> TVectorDrawingItem::Clone() const {
  std::unique_ptr<TVectorDrawingItem> copy = NewInstance(nullptr);
  copy->Assign(*this);
  copy->FID = FID;
  copy->FOnDelete = FOnDelete;
  return copy;
}

void TVectorDrawingItem::Delete(std::int32_t param) {
  if (FOnDelete) FOnDelete(this, param);
  // RemoveItem frees this item, so no member may be touched afterwards.
  if (FDrawing) FDrawing->RemoveItem(this);
}

void TVectorDrawingItem::Changed(bool recalc) {
  // The box comes first, so whoever the drawing notifies sees the new extent.
  if (recalc) CalcBox();
  if (FDrawing) FDrawing->Changed();
}

void TVectorDrawingItem::SetColor(TVDColor value) {
  if (FColor == value) return;
  FColor = value;
  Changed(false);
}

void TVectorDrawingItem::SetNote(const std::string& value) {
  if (FNote == value) return;
  FNote = value;
  Changed(false);
}

void TVectorDrawingItem::SetLayer(TLayer* layer) {
  if (layer == FLayer) return;
  if (!FDrawing || FDrawing->Layers().IndexOf(layer) < 0) {
    base::ShowError("指定的图层不存在");
    return;
  }
  FLayer = layer;
  Changed(false);
}

const TVDXmlKeys& TVectorDrawingItem::XmlKeys() const {
  return FDrawing ? FDrawing->XmlKeys() : ShortXmlKeys();
}

bool TVectorDrawingItem::ReadsVersion10() const {
  return FDrawing && FDrawing->Version() == "1.0";
}

bool TVectorDrawingItem::ReadsOldMarks() const {
  return FDrawing && (FDrawing->Version() == "1.0" || FDrawing->Version() == "1.1");
}

bool TVectorDrawingItem::HitTestRectOutline(const geom::THVNVector2d& p1,
                                            const geom::THVNVector2d& p2, double tolerance,
                                            const geom::THVNPolygon2d* outline) const {
  // A window shrunk to a point counts as a click.
  if (p1.IsEqualTo(p2, kVDTolerance)) return HitTestPoint(p1, tolerance);
  const geom::THVNBox2d rect{std::min(p1.X, p2.X), std::min(p1.Y, p2.Y), std::max(p1.X, p2.X),
                             std::max(p1.Y, p2.Y)};
  const geom::TPolyPosition position =
      geom::THVNPositionFunc2d::BoxBoxPosition(FBox, rect, kVDTolerance);
  // Drag direction picks the mode. From (0,0) to (10,10), a box reaching X = 12 is refused;
  // dragged from (10,10) to (0,0), it goes on to the crossing tests.
  if (p1.X < p2.X) {
    // A window takes what lies wholly within it, touching its border or not.
    return geom::IsWithin(position);
  }
  if (position == geom::TPolyPosition::Apart) return false;
  if (!outline) return true;
  // A window with almost no width or height is tested as a segment, since its frame would have no
  // area.
  if (std::fabs(p1.X - p2.X) <= 0.001 || std::fabs(p1.Y - p2.Y) <= 0.001) {
    const geom::THVNLine2d segment(p1, p2);
    return !geom::THVNIntersectFunc2d::Intersect(segment, *outline).empty();
  }
  const geom::THVNPolygon2d frame = geom::THVNPolygon2d::FromBox(rect);
  return !geom::THVNIntersectFunc2d::Intersect(*outline, frame).empty();
}

}  // namespace vde
