/*
 * Places lintels over openings, and shapes the alcoves let into walls and the ring outline of
 * rooflights. A lintel follows its host: HostReferenceLine gives the line along the wall,
 * HostPosition the middle of the opening, and UpdateShapeFromHost cuts the lintel's axis from the
 * two. CacheProps has to fill the lengths in the wall and the centre offset first, then starts the
 * write-backs and that update itself. The lintel's width and bottom elevation both come from
 * GetSection, so its fallback to the wall's width reaches them together. The alcove works from its
 * depth, its host's width and the side of the centre line it lies on.
 */
#include "model/elements/lintel_elements.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/intersect.h"
#include "geom/offset.h"
#include "geom/plane_codes.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/common_utils.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_container.h"
#include "model/core/multi_select_data.h"
#include "model/core/prop_expr_parser.h"
#include "model/core/prop_values_intf.h"
#include "model/core/shape_intf.h"
#include "model/elements/arch_profiles.h"
#include "model/elements/element_helpers.h"
#include "model/elements/foundation_elements.h"
#include "model/elements/parapet_elements.h"
#include "model/elements/wall_elements.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_factory.h"

namespace mxt {

namespace {

using geom::THVNPositionFunc2d;
using geom::THVNVector2d;

constexpr int kDoorType = 4;
constexpr int kWindowType = 5;
constexpr char kBottomElevWord[] = "底标高";

// A null pointer, a missing field and a null value all count as no value, so callers need no
// checks of their own.
bool HasValue(const IPropValues* values, const char* name) {
  return values && values->HasField(name) && !values->IsNull(name);
}

std::int32_t LintelStoredInt(const IPropValues* values, const char* name,
                             std::int32_t fallback = 0) {
  // The fallback stands in for a missing or null value; a stored 0 comes back as 0.
  return HasValue(values, name) ? values->GetStoredInteger(name) : fallback;
}

double LintelStoredFloat(const IPropValues* values, const char* name, double fallback = 0) {
  return HasValue(values, name) ? values->GetStoredFloat(name) : fallback;
}

THVNVector2d LintelUnit(const THVNVector2d& v) {
  const double l = std::hypot(v.X, v.Y);
  // A vector of no length is returned as it is, which avoids dividing by zero; LintelPiece then
  // yields a line of no length.
  return l > 0 ? THVNVector2d(v.X / l, v.Y / l) : v;
}

// The part of a curve between two lengths measured along it (a straight line is extended
// beyond its ends; an arc is clamped to itself).
std::unique_ptr<geom::THVNCustomLine2d> LintelPiece(const geom::THVNCustomLine2d& curve,
                                                    double from, double to) {
  if (!curve.IsArc()) {
    const THVNVector2d d = LintelUnit(curve.EndPt() - curve.StartPt());
    return std::make_unique<geom::THVNLine2d>(curve.StartPt() + d * from, curve.StartPt() + d * to);
  }
  return THVNPositionFunc2d::SubSeg(curve, from, to);
}

// The band of a line: width wide, centred on it.
std::unique_ptr<geom::THVNMultiPolygon2d> CentredBand(const geom::THVNCustomLine2d& line,
                                                      double width) {
  auto band = std::make_unique<geom::THVNMultiPolygon2d>();
  auto polygon = geom::THVNPolygon2d::BandPolygon(line, width, width / 2);
  // A line that yields no polygon leaves the result empty but not null, so callers test GetCount
  // as well.
  if (polygon.Count() > 0) band->Add(polygon);
  return band;
}

bool Intersects(const geom::THVNMultiPolygon2d* a, const geom::THVNMultiPolygon2d* b) {
  // Something without an outline meets nothing, so CheckOwnValidity reports a fault when either
  // outline is absent. Only the first polygon of each side is compared.
  if (!a || !b || a->GetCount() == 0 || b->GetCount() == 0) return false;
  return THVNPositionFunc2d::PolyPolyPosition(a->GetItems(0), b->GetItems(0), kTol) !=
         geom::TPolyPosition::Apart;
}

}  // namespace

// ---- lintel ----

void TMXTLintelEDO::Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
                           std::shared_ptr<IPropValues> propValues) {
  // Both flags are set before the base runs, so an override reached from there would already find
  // them in place.
  FFollowHost = 1;
  FOffsetPending = 0;
  TMXTCustomModelEdo::Create(parent, std::move(shape), std::move(propValues));
}

TMXTLineShape* TMXTLintelEDO::GetLineShape() const {
  return dynamic_cast<TMXTLineShape*>(GetShape());
}

bool TMXTLintelEDO::ModelOpenForChange() const {
  // Guards the property write-backs and the saving of geometry: an element being loaded, a new one
  // or one without a record is never written to the model from here.
  if (IsLoading() || IsNewEDO() || !GetEDORecord()) return false;
  const zeb::IZEBModel* model = MXTEDOContainer::ModelOf(*this);
  return model && model->IsOpenForChange();
}

TMXTElementDrawObj* TMXTLintelEDO::GetHostWall() const {
  TMXTElementDrawObj* host = GetHost();
  if (!host) return nullptr;
  // A ribbon opening names its wall itself; for other hosts the wall is the host's parent, which
  // may be null.
  if (auto* ribbon = dynamic_cast<TMXTRibbonOpeningBaseEDO*>(host)) return ribbon->GetHostWall();
  return host->GetParentEDO();
}

double TMXTLintelEDO::GetHostWallThickness() const {
  TMXTElementDrawObj* wall = GetHostWall();
  if (!wall) return kDefaultWallThickness;
  // The sources are tried in order: a parapet's section width, a custom wall's thickness, the
  // stored "Thickness", then the default. The result is therefore defined even without a wall.
  if (wall->GetElementTypeID() == ett::Parapet) {
    if (auto* parapet = dynamic_cast<TMXTParapetEDO*>(wall)) return parapet->GetSectionWidth();
  }
  if (auto* custom = dynamic_cast<TMXTCustomWallEDO*>(wall)) return custom->GetThickness();
  const auto& values = wall->GetPropValues();
  if (HasValue(values.get(), "Thickness")) return values->GetStoredInteger("Thickness");
  return kDefaultWallThickness;
}

double TMXTLintelEDO::GetHostOpeningWidth() const {
  TMXTElementDrawObj* host = GetHost();
  if (auto* opening = dynamic_cast<TMXTCustomOpeningEDO*>(host)) return opening->GetOpeningWidth();
  if (auto* ribbon = dynamic_cast<TMXTRibbonOpeningBaseEDO*>(host))
    return ribbon->GetAxis() ? ribbon->GetAxis()->Length() : 10.0;
  return 10.0;
}

double TMXTLintelEDO::GetLen() const {
  const auto& values = GetPropValues();
  // A length of its own overrides the opening and both bearings. Without one, 250 in the wall at
  // each end of an opening 900 wide gives 1400.
  if (HasValue(values.get(), "Len")) return values->GetStoredInteger("Len");
  return FStartPtLenInWall + GetHostOpeningWidth() + FEndPtLenInWall;
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTLintelEDO::GetSection() const {
  const auto* own = GetShape() ? GetShape()->GetSection() : nullptr;
  if (!own || own->GetCount() == 0) return nullptr;
  // Works on a copy, so that fitting the width below leaves the shape's own section unchanged.
  auto section = own->Clone();
  const auto& values = GetPropValues();
  if (!HasValue(values.get(), "SectionWidth")) {
    // Without a width of its own the lintel spans the wall.
    double w = LintelStoredInt(values.get(), "WallWidth");
    // A wall width that is missing or 0 would squash the section to a line, so the default takes
    // its place.
    if (w == 0) w = kDefaultWallThickness;
    geom::THVNPolygon2d first = section->GetItems(0);
    // Relies on the vertex order: 0 and 3 form the left side, 1 and 2 the right. For a width of
    // 240 they go to -120 and 120; heights and any further vertices stay as they are.
    if (first.Count() >= 4) {
      auto& v = first.Vertices();
      v[0].Pt.X = -w / 2;
      v[3].Pt.X = -w / 2;
      v[1].Pt.X = w / 2;
      v[2].Pt.X = w / 2;
      // first is a copy of the polygon, so the set is put together again with it; the other
      // polygons follow in their old order.
      auto rebuilt = std::make_unique<geom::THVNMultiPolygon2d>();
      rebuilt->Add(first);
      for (int i = 1; i < section->GetCount(); ++i) rebuilt->Add(section->GetItems(i));
      section = std::move(rebuilt);
    }
  }
  return section;
}

double TMXTLintelEDO::GetWidth() const {
  auto section = GetSection();
  if (!section) return 0;
  const auto box = section->Box();
  return std::fabs(box.X2 - box.X1);
}

bool TMXTLintelEDO::IsOverArchedTopOpening() const {
  TMXTElementDrawObj* host = GetHost();
  // The arched top is recognised by the name of the host's section, not by the host's type; a host
  // without a section object counts as not arched.
  const TMXTMultiPolygon2dEx* section =
      host ? MXTShape::SectionObjectOf(host->GetPropValues().get()) : nullptr;
  return section && section->GetName() == kArchedTopOpeningName;
}

double TMXTLintelEDO::GetTop() const {
  if (GetHost()) {
    TMXTLineShape* line = GetLineShape();
    // The rise is taken off only when the line carries arch data and the opening is arched: with
    // TopElev 2700 and a rise of 300 the top is 2400. The sign of the stored rise does not matter.
    if (line && line->HasArchInfo() && IsOverArchedTopOpening())
      return FTopElev - std::abs(line->GetArchInfo()->Words[arch_word::kRise1]);
    return FTopElev;
  }
  auto floor = GetFloorRecord();
  // The floor's fields are scaled by 1000 to the elevations used here: 3.0 and 2.9 give 5900.
  // Without a host the lintel thus reaches from the floor's structural elevation to its top.
  if (floor && floor->HasField("StructuralElevation") && floor->HasField("Height"))
    return (floor->GetAsFloat("StructuralElevation") + floor->GetAsFloat("Height")) * 1000;
  return 3000.0;
}

double TMXTLintelEDO::GetBottom() const {
  if (GetHost()) {
    auto section = GetSection();
    // Without a section the height is 0 and the bottom equals the top.
    const double height = section ? section->Box().Y2 - section->Box().Y1 : 0;
    return GetTop() - height;
  }
  auto floor = GetFloorRecord();
  return floor && floor->HasField("StructuralElevation")
             ? floor->GetAsFloat("StructuralElevation") * 1000
             : 0.0;
}

void TMXTLintelEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  // A lintel is level, so its start and end share one getter for the top and one for the bottom.
  values->RegisterGetter("StartPtTopElev", FloatGetterOf(&TMXTLintelEDO::GetTop), 1);
  values->RegisterGetter("EndPtTopElev", FloatGetterOf(&TMXTLintelEDO::GetTop), 1);
  values->RegisterGetter("StartPtBottomElev", FloatGetterOf(&TMXTLintelEDO::GetBottom), 1);
  values->RegisterGetter("EndPtBottomElev", FloatGetterOf(&TMXTLintelEDO::GetBottom), 1);
  values->RegisterGetter("Width", FloatGetterOf(&TMXTLintelEDO::GetWidth), 1);
  values->RegisterGetter("AxisOffset", FloatGetterOf(&TMXTLintelEDO::GetAxisOffset), 1);
  values->RegisterGetter("CenterAxisOffset", FloatGetterOf(&TMXTLintelEDO::GetCenterAxisOffset), 1);
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTLintelEDO::GetTopElev), 1);
  values->EndRegister();
}

bool TMXTLintelEDO::HostPosition(THVNVector2d& point) const {
  TMXTElementDrawObj* host = GetHost();
  if (!host) return false;
  if (auto* opening = dynamic_cast<TMXTCustomOpeningEDO*>(host)) {
    // The point on the wall's centre line is preferred to the insertion point, which is used when
    // the opening has no host line. When the method returns false, point is left untouched.
    const auto p = opening->GetHostLineShape() ? opening->ProjectOnHostCentre() : THVNVector2d();
    if (opening->GetHostLineShape()) {
      point = p;
      return true;
    }
    if (auto* shape = opening->GetPointShape()) {
      point = shape->GetInsertPoint2d();
      return true;
    }
    return false;
  }
  if (auto* ribbon = dynamic_cast<TMXTRibbonOpeningBaseEDO*>(host); ribbon && ribbon->GetAxis()) {
    // For a curved axis this is the middle of the chord, not a point on the arc.
    // UpdateShapeFromHost brings it onto the lintel's axis before measuring, provided that axis
    // has a length.
    point = ribbon->GetAxis()->StartPt().MiddlePoint(ribbon->GetAxis()->EndPt());
    return true;
  }
  return false;
}

void TMXTLintelEDO::LoadProps(IPropValues* propValues) {
  TMXTCustomModelEdo::LoadProps(propValues);
  // Without the field FTopElev keeps its value. Otherwise the text is evaluated at both ends of
  // the host, because under a sloped host one expression can give two elevations.
  if (!propValues || !propValues->HasField("TopElev")) return;
  const std::string text = propValues->GetStoredString("TopElev");
  auto& evaluator = GetElevCalculator();
  // The two ends of the host along the lintel's axis; a host without a line of its own
  // gives one point.
  THVNVector2d at[2];
  int count = 0;
  const auto* axis = GetLineShape() ? GetLineShape()->GetLine() : nullptr;
  TMXTElementDrawObj* host = GetHost();
  auto* hostLine = host ? dynamic_cast<TMXTLineShape*>(host->GetShape()) : nullptr;
  if (axis && hostLine && hostLine->GetLine()) {
    at[0] = THVNPositionFunc2d::ClosestPointTo(hostLine->GetLine()->StartPt(), *axis, true);
    at[1] = THVNPositionFunc2d::ClosestPointTo(hostLine->GetLine()->EndPt(), *axis, true);
    count = 2;
  } else if (axis) {
    at[0] = axis->StartPt();
    count = 1;
  }
  if (count == 0) {
    // With no axis there is no point to evaluate at, so the general evaluation is used.
    EvaluateElevProp(propValues, "TopElev", FTopElev);
    return;
  }
  // A text that names a bottom elevation takes the lower of the two results, any other text the
  // higher: of 2800 and 3000, the first kind gives 2800 and the second 3000.
  const bool lower = text.find(kBottomElevWord) != std::string::npos;
  double values[2] = {FTopElev, FTopElev};
  bool evaluated[2] = {false, false};
  for (int i = 0; i < count; ++i) {
    evaluator.SetPoint(at[i]);
    // A failure at one end is kept to that end, so the result of the other can still be used.
    try {
      evaluator.Evaluate(text, values[i]);
      evaluated[i] = true;
    } catch (const std::exception&) {
      evaluated[i] = false;
    }
  }
  // The single result is doubled so that the choice below needs no separate case.
  if (count == 1) {
    values[1] = values[0];
    evaluated[1] = evaluated[0];
  }
  if (!evaluated[0] && !evaluated[1]) {
    EvaluateElevProp(propValues, "TopElev", FTopElev);  // lists the text that failed
    return;
  }
  int pick = 0;
  if (!evaluated[0]) {
    pick = 1;
  } else if (evaluated[1]) {
    // Equal results keep the first end.
    pick = lower ? (values[1] < values[0] ? 1 : 0) : (values[1] > values[0] ? 1 : 0);
  }
  FTopElev = values[pick];
  // The loop leaves the evaluator at the last point tried; it is set back to the chosen one so
  // that its point matches FTopElev.
  evaluator.SetPoint(at[pick]);
}

void TMXTLintelEDO::CacheProps(IPropValues* propValues) {
  TMXTCustomModelEdo::CacheProps(propValues);
  if (!propValues) return;
  FStartPtLenInWall = LintelStoredInt(propValues, "StartPtLenInWall");
  FEndPtLenInWall = LintelStoredInt(propValues, "EndPtLenInWall");
  FSectionWidth = LintelStoredInt(propValues, "SectionWidth");
  FOpeningWidth = LintelStoredFloat(propValues, "OpeningWidth");
  // GetLen adds the two lengths in the wall, so they must have been read by now.
  FLen = GetLen();
  const double wall = GetHostWallThickness();
  FCenterAxisOffset = wall / 2;
  if (HasValue(propValues, "CenterAxisOffset")) {
    const double v = propValues->GetStoredFloat("CenterAxisOffset");
    // The offset runs from the wall's left side to the lintel's axis. It is accepted while the
    // section still overlaps the wall: for a wall of 240 and a section of 200, between -100 and
    // 340, both excluded. Any other value leaves the axis in the middle, at 120.
    if (v > -FSectionWidth / 2 && v < wall + FSectionWidth / 2) FCenterAxisOffset = v;
  }
  // Comes after the fields are set, because the write-backs store the corrected offset and not the
  // one that was read.
  if (ModelOpenForChange()) WriteBacks(*propValues);
  if (TMXTEDOContainer::Of(*this)) UpdateShapeFromHost();
}

void TMXTLintelEDO::WriteBacks(IPropValues& values) {
  const bool was = GetNotifyEnabled();
  // Notification is off while properties are written, so these writes do not announce changes in
  // the middle of CacheProps. The old state is restored on both ways out, including after an
  // exception.
  SetNotifyEnabled(false);
  try {
    // The opening's width is recorded only while the lintel has no length of its own, as it then
    // decides the length.
    if (values.HasField("Len") && values.HasField("OpeningWidth") && !HasValue(&values, "Len")) {
      const double width = GetHost() ? GetHostOpeningWidth() : 0;
      // Whole numbers are compared, so 900.4 against a stored 900 causes no write.
      if (static_cast<std::int64_t>(width) !=
          static_cast<std::int64_t>(LintelStoredFloat(&values, "OpeningWidth")))
        values.SetFloat("OpeningWidth", width);
    }
    if (values.HasField("SectionWidth") && values.HasField("WallWidth")) {
      double t = kDefaultWallThickness;
      TMXTElementDrawObj* host = GetHost();
      if (host) {
        t = GetHostWallThickness();
        // For an opening in a strip foundation the width at the lintel's bottom counts, since the
        // foundation may be wider lower down. A width of 0 or less keeps the wall's thickness.
        auto* strip = dynamic_cast<TMXTStripFDEDO*>(host->GetParentEDO());
        if (strip && strip->GetElementTypeID() == kStripFDType) {
          const double w = strip->GetWidthAtElev(GetBottom());
          if (w > 0) t = w;
        }
      }
      const double stored = LintelStoredFloat(&values, "WallWidth");
      const auto rounded = static_cast<std::int32_t>(std::lround(t));
      // The rounded value is compared, so once 240 is stored, a thickness of 239.6 does not write
      // it again.
      if (std::fabs(rounded - stored) > kTol) values.SetInteger("WallWidth", rounded);
    }
    // This replaces a stored offset that was rejected: 500 on a wall of 240 with a section of 200
    // becomes 120.
    if (HasValue(&values, "CenterAxisOffset") &&
        static_cast<std::int64_t>(FCenterAxisOffset) !=
            static_cast<std::int64_t>(values.GetStoredFloat("CenterAxisOffset")))
      values.SetFloat("CenterAxisOffset", FCenterAxisOffset);
    // The fallback of -1 keeps a missing section type from passing as type 0.
    if (LintelStoredInt(&values, "SectionTypeID", -1) == 0) {
      if (auto section = GetSection(); section && section->GetCount() > 0) {
        const auto& polygon = section->GetItems(0);
        double perimeter = 0;
        for (int i = 0; i < polygon.Count(); ++i) {
          auto edge = polygon.GetEdge(i);
          if (edge) perimeter += edge->Length();
        }
        // The small deduction keeps rounding noise from adding a whole unit: a 240 by 200 section
        // measured as 880.0000000001 stays 880 instead of becoming 881. The area, 48000, is
        // treated the same way.
        const auto p = static_cast<std::int32_t>(std::ceil(perimeter - 1e-9));
        const auto a = static_cast<std::int32_t>(std::ceil(std::fabs(polygon.Area()) - 1e-9));
        if (values.HasField("Perimeter") && p != LintelStoredInt(&values, "Perimeter"))
          values.SetInteger("Perimeter", p);
        if (values.HasField("Area") && a != LintelStoredInt(&values, "Area"))
          values.SetInteger("Area", a);
      }
    }
  } catch (...) {
    SetNotifyEnabled(was);
    throw;
  }
  SetNotifyEnabled(was);
}

std::unique_ptr<geom::THVNCustomLine2d> TMXTLintelEDO::HostReferenceLine(bool withOffset) const {
  TMXTElementDrawObj* host = GetHost();
  if (!host) return nullptr;
  // Without the offset the line returned is the wall's side itself, from which Changed measures a
  // new offset.
  const double offset = withOffset ? FCenterAxisOffset : 0;
  if (auto* ribbon = dynamic_cast<TMXTRibbonOpeningBaseEDO*>(host)) {
    std::unique_ptr<geom::THVNCustomLine2d> line;
    double wallWidth = 0;
    // For a wall 240 wide and an offset of 120 the shift is -120 + 120 = 0, so the line stays on
    // the centre; without the offset it is -120.
    if (ribbon->GetHostLine(line, wallWidth) && line) {
      // The ribbon's host line runs on the wall's centre: its wall side lies half a width left.
      if (!geom::THVNOffsetFunc2d::Offset(*line, -wallWidth / 2 + offset)) return nullptr;
      return line;
    }
    // A ribbon without a host line falls back to its own axis, and the centre offset is not
    // applied to it.
    return ribbon->GetAxis() ? ribbon->GetAxis()->Clone() : nullptr;
  }
  auto* opening = dynamic_cast<TMXTCustomOpeningEDO*>(host);
  if (!opening) return nullptr;
  if (auto* wall = opening->GetHostLineShape()) {
    // The left edge already is the wall's side, so only the offset is added. A failed shift gives
    // null, and the lintel then keeps its present axis.
    auto left = wall->GetLeftEdgeLine();
    if (left && geom::THVNOffsetFunc2d::Offset(*left, offset)) return left;
    return nullptr;
  }
  return opening->GetLineInWall();
}

bool TMXTLintelEDO::UpdateShapeFromHost() {
  TMXTLineShape* shape = GetLineShape();
  // A lintel that does not follow its host, has none, is new or has no line yet keeps its
  // geometry.
  if (!FFollowHost || !GetHost() || IsNewEDO() || !shape || !shape->GetLine()) return false;
  auto reference = HostReferenceLine(true);
  THVNVector2d position;
  if (!reference || !HostPosition(position)) return false;
  const auto* axis = shape->GetLine();
  // Turned to run the lintel's way.
  if (!reference->IsArc() && axis->Length() > kTol) {
    const THVNVector2d d = axis->EndPt() - axis->StartPt();
    const THVNVector2d r = reference->EndPt() - reference->StartPt();
    // A negative product means the two lines run opposite ways. Without the reversal the start and
    // end lengths in the wall would change places.
    if (d.X * r.X + d.Y * r.Y < 0) reference->Reverse();
  }
  const THVNVector2d onAxis =
      axis->Length() > kTol ? THVNPositionFunc2d::ClosestPointTo(position, *axis, true) : position;
  // From here on positions are lengths along the reference line, which also works along an arc.
  const double s = THVNPositionFunc2d::LengthAtPoint(*reference, onAxis);
  double from = 0, to = 0;
  const auto& values = GetPropValues();
  if (HasValue(values.get(), "Len")) {
    // A length of its own is centred on the opening, and the lengths in the wall play no part:
    // 1400 at position 2000 runs from 1300 to 2700.
    const double len = values->GetStoredInteger("Len");
    from = s - len / 2;
    to = s + len / 2;
  } else {
    const double w = GetHostOpeningWidth();
    // The two bearings may differ: at position 2000, a width of 900 with 250 and 100 in the wall
    // runs from 1300 to 2550.
    from = s - (w / 2 + FStartPtLenInWall);
    to = s + (w / 2 + FEndPtLenInWall);
  }
  auto line = LintelPiece(*reference, from, to);
  if (!line) return false;
  const bool was = GetNotifyEnabled();
  // Setting the line must not report a change, since this update itself follows from one; the box
  // is therefore marked for renewal by hand.
  SetNotifyEnabled(false);
  shape->SetLine(std::move(line));
  SetNotifyEnabled(was);
  SetBoxDirty(true);
  if (ModelOpenForChange()) SaveGeoData();
  return true;
}

std::unique_ptr<geom::THVNCustomLine2d> TMXTLintelEDO::GetLineAt(const THVNVector2d& point) const {
  TMXTElementDrawObj* host = GetHost();
  // Without a host there is nothing to align to, so a line of length 1 along x is returned.
  if (!host) return std::make_unique<geom::THVNLine2d>(THVNVector2d(0, 0), THVNVector2d(1, 0));
  std::unique_ptr<geom::THVNCustomLine2d> centre;
  double width = GetHostOpeningWidth();
  if (auto* ribbon = dynamic_cast<TMXTRibbonOpeningBaseEDO*>(host)) {
    centre = ribbon->GetAxis() ? ribbon->GetAxis()->Clone() : nullptr;
  } else if (auto* opening = dynamic_cast<TMXTCustomOpeningEDO*>(host)) {
    if (auto* wall = opening->GetHostLineShape()) {
      centre = wall->GetCenterLine();
      if (auto* alcove = dynamic_cast<TMXTAlcoveEDO*>(opening); alcove && centre) {
        // Moves the line from the wall's centre to the middle of the recess: a wall of 240 and a
        // depth of 100 give a shift of 70. The sign for each side matches GetThicknessAndOffset.
        const double shift = (alcove->GetWallWidth() - alcove->GetDepth()) / 2;
        if (!geom::THVNOffsetFunc2d::Offset(*centre, alcove->GetAlcoveSide() == 1 ? -shift : shift))
          centre.reset();
      }
    } else {
      centre = opening->GetLineInWall();
    }
  }
  if (!centre) return nullptr;
  // Sideways through the point.
  const double side = THVNPositionFunc2d::SignedDistanceTo(point, *centre, true);
  // The whole line is moved sideways onto the point before the length is measured along it, which
  // on an arc changes the radius as well. The lintel's own shape is not touched.
  if (std::fabs(side) > kTol && !geom::THVNOffsetFunc2d::Offset(*centre, side)) return nullptr;
  const double s = THVNPositionFunc2d::LengthAtPoint(*centre, point);
  const auto& values = GetPropValues();
  if (HasValue(values.get(), "Len")) {
    const double len = values->GetStoredInteger("Len");
    return LintelPiece(*centre, s - len / 2, s + len / 2);
  }
  return LintelPiece(*centre, s - (width / 2 + FStartPtLenInWall),
                     s + (width / 2 + FEndPtLenInWall));
}

void TMXTLintelEDO::Changed(TMXTUpdateAbleObject* sender, const void* info) {
  // A pending offset waits until notification is allowed, and the flag is cleared first so that it
  // is handled once.
  if (FOffsetPending && CanNotify()) {
    FOffsetPending = 0;
    // Measured from the wall's side without the offset: against the shifted line, an axis left
    // where it was would give 0 instead of its present offset.
    auto reference = HostReferenceLine(false);
    const auto* axis = GetLineShape() ? GetLineShape()->GetLine() : nullptr;
    if (reference && axis) {
      const double distance = THVNPositionFunc2d::DistanceTo(axis->StartPt(), *reference, true);
      FCenterAxisOffset = distance;
      const auto& values = GetPropValues();
      // The field FCenterAxisOffset is updated in any case; the property follows only when the
      // model may be changed.
      if (values && values->HasField("CenterAxisOffset") && ModelOpenForChange()) {
        const bool was = GetNotifyEnabled();
        SetNotifyEnabled(false);
        values->SetFloat("CenterAxisOffset", distance);
        SetNotifyEnabled(was);
      }
    }
  }
  TMXTCustomModelEdo::Changed(sender, info);
}

void TMXTLintelEDO::CalcBox() {
  TMXTLineShape* line = GetLineShape();
  const auto* outline = line ? line->GetOutline() : nullptr;
  // Without an outline the previous box is kept.
  if (!outline || outline->GetCount() < 1) return;
  TMXTBox3d box = GetHost() && line->HasArchInfo() ? line->GetBox3dWithArch(*outline)
                                                   : line->GetBox3d(*outline);
  if (!box.IsUnset()) AssignBox(box);
}

void TMXTLintelEDO::RebuildArchFromHost() {
  TMXTLineShape* line = GetLineShape();
  TMXTElementDrawObj* host = GetHost();
  // A lintel with a length of its own does not take its arch from the opening, so the arch data it
  // has stays as it is.
  if (!line || !host || HasValue(GetPropValues().get(), "Len")) return;
  const int type = host->GetElementTypeID();
  // Only a door or window with an arched top supplies an arch; for other hosts the existing data
  // is kept.
  if ((type != kDoorType && type != kWindowType) || !IsOverArchedTopOpening()) return;
  const auto& values = host->GetPropValues();
  if (!HasValue(values.get(), "SectionInfo")) return;
  // The section text is a plain text in some tables and a text blob in others.
  auto field = values->FindField("SectionInfo");
  const std::string text = field && field->DataType() == zeb::TZEBDataType::dtBlob
                               ? MXTCommonUtils::BlobToText(values->GetStoredValue("SectionInfo"))
                               : values->GetStoredString("SectionInfo");
  TMXTLineArchInfo arch;
  MXTEDOCommon::FillLintelArch(text, FStartPtLenInWall,
                               LintelStoredInt(GetPropValues().get(), "SectionHeight"), arch);
  line->SetArchInfo(arch.Words);
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTLintelEDO::Build3DBody(bool plain, double) {
  TMXTLineShape* line = GetLineShape();
  auto section = GetSection();
  if (!line || !line->GetLine() || !section || section->GetCount() == 0) return nullptr;
  const geom::THVNCustomLine2d& axis = *line->GetLine();
  // An arch record whose span is shorter than the lintel leaves it straight.
  bool arched = line->HasArchInfo();
  if (arched) {
    const auto& words = line->GetArchInfo()->Words;
    const double span =
        std::abs(static_cast<double>(words[arch_word::kEnd1]) - words[arch_word::kStart1]);
    // For an axis of 1400, arch data from 0 to 1400 makes an arched body, while a span of 1200
    // gives the straight one. The tolerance lets an equal span pass despite rounding.
    arched = span > axis.Length() - kTol;
  }
  if (!arched) {
    // For a section from -100 to 100 across and 0 to 200 up, the point (0, 200) is the one swept
    // along the axis.
    const auto box = section->Box();
    // Our sections stand about their centre: the section's top is put at TopElev. A straight
    // lintel stays at TopElev also over an arched-top opening.
    return OwnSolid(geom::MakeSweep(*section, axis, {(box.X1 + box.X2) / 2, box.Y2}, FTopElev,
                                    FTopElev, plain, 0, 2));
  }
  // Refreshed after the test above, so the body is built from the opening's present section; the
  // data is then checked again before use.
  RebuildArchFromHost();
  if (!line->HasArchInfo()) return nullptr;
  // The side view follows the arch; swept across the lintel's width, centred on its axis.
  const double top = GetTop();
  return MXTEDOCommon::BuildArchedBody(
      axis, *line->GetArchInfo(), plain ? 1 : 0, GetWidth(), GetAxisOffset(),
      LintelStoredInt(GetPropValues().get(), "SectionHeight"), top, top);
}

TMXTEDOErrorSet TMXTLintelEDO::CheckOwnValidity(TMXTElementDrawObj*& other) {
  TMXTElementDrawObj* host = GetHost();
  // The host is named in advance as the other party to a fault; it is cleared when all checks
  // pass.
  other = host;
  if (!host) {
    other = nullptr;
    return OneEDOFault(kErrLintelOffHost);
  }
  auto own = GetOutline2d();
  std::unique_ptr<geom::THVNMultiPolygon2d> theirs;
  auto* opening = dynamic_cast<TMXTCustomOpeningEDO*>(host);
  if (opening && opening->GetHostLineShape()) {
    // The opening's plan cut is used when it sits in a wall, the band for a ribbon, and the plain
    // outline for the rest.
    theirs = opening->GetPlanCutPolygon();
  } else if (auto* ribbon = dynamic_cast<TMXTRibbonOpeningBaseEDO*>(host)) {
    theirs = ribbon->GetHostBand();
  } else {
    theirs = host->GetOutline2d();
  }
  if (!Intersects(own.get(), theirs.get())) return OneEDOFault(kErrLintelOffHost);
  // Meeting the opening is not enough: the lintel must meet the wall too, and here the wall is
  // named as the other party.
  if (opening && opening->GetHostLineShape()) {
    TMXTElementDrawObj* wall = opening->GetParentEDO();
    auto wallOutline = wall ? wall->GetOutline2d() : nullptr;
    if (!Intersects(own.get(), wallOutline.get())) {
      other = wall;
      return OneEDOFault(kErrLintelOffHost);
    }
  }
  other = nullptr;
  return {};
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTLintelEDO::BuildAuxBody() {
  // A body from the base class takes precedence over the one built here.
  if (auto inherited = TMXTCustomModelEdo::BuildAuxBody()) return inherited;
  TMXTLineShape* line = GetLineShape();
  if (!line || !line->IsValid()) return nullptr;
  auto outline = GetOutline2d();
  if (!outline || outline->GetCount() == 0) return nullptr;
  // Starts at the lintel's own upper elevation; openings nearby can only raise it.
  double bottom = std::max(GetBottom(), GetTop());
  TMXTElementDrawObj* host = GetHost();
  const TMXTBox3d around = host ? host->GetBox() : GetBox();
  for (TMXTElementDrawObj* edo : ElementsInBox(*this, around)) {
    const int type = edo->GetElementTypeID();
    // Elements other than openings do not affect the elevation. With the lintel's top at 2400 and
    // an opening reaching 2600, the body starts at 2600.
    if (!((type >= 4 && type <= 9) || type == TMXTAlcoveEDO::kTypeID)) continue;
    if (auto* opening = dynamic_cast<TMXTCustomOpeningEDO*>(edo)) {
      bottom = std::max(bottom, opening->GetAuxElevation());
    } else if (auto* ribbon = dynamic_cast<TMXTRibbonOpeningBaseEDO*>(edo)) {
      double top = 0, width = 0;
      if (ribbon->GetHostTopAndWidth(top, width)) bottom = std::max(bottom, top);
    }
  }
  return OwnSolid(geom::MakePrism(*outline, bottom, 5.0, true));
}

// ---- alcove ----

double TMXTAlcoveEDO::GetWallWidth() const {
  auto* line = GetHostLineShape();
  // The width is 0 without a host line, so methods that subtract from it need to know whether
  // there is a host.
  return line ? line->GetWidth() : 0.0;
}

int TMXTAlcoveEDO::GetAlcoveSide() const {
  auto* line = GetHostLineShape();
  auto* point = GetPointShape();
  auto centre = line ? line->GetCenterLine() : nullptr;
  // Side 1 is also the answer when the side cannot be told, and for a point lying on the centre
  // line; only a point clearly on the right gives 2.
  if (!centre || !point) return 1;
  return THVNPositionFunc2d::PointSegSide(point->GetInsertPoint2d(), *centre, kTol) ==
                 geom::TPointSide::Right
             ? 2
             : 1;
}

void TMXTAlcoveEDO::CacheProps(IPropValues* propValues) {
  TMXTCustomOpeningEDO::CacheProps(propValues);
  FDepth = LintelStoredInt(propValues, "Depth");
}

TMXTElementTypeSet TMXTAlcoveEDO::GetTypeSet() const {
  TMXTElementTypeSet set = TMXTCustomOpeningEDO::GetTypeSet();
  set.Include(kTypeID);
  return set;
}

double TMXTAlcoveEDO::GetBottomElev() const {
  double floor = 0;
  // The floor's elevation has priority; the insertion point's height serves when there is none.
  if (FloorElevation(floor)) return floor + GetAboveFloorHeight();
  auto* point = GetPointShape();
  double z = point ? point->GetInsertPointZ() : 0;
  // Only a new alcove without a parent has its height above the floor added here; otherwise the
  // point's height is taken as it stands.
  if (IsNewEDO() && !GetParentEDO()) z += GetAboveFloorHeight();
  return z;
}

double TMXTAlcoveEDO::GetTopElev() const {
  return GetBottomElev() + GetOpeningHeight();
}

double TMXTAlcoveEDO::GetHostAxisOffset() const {
  auto* line = GetHostLineShape();
  if (!line) return 0;
  if (GetAlcoveSide() == 2) return -(GetWallWidth() / 2 - FDepth);
  return line->GetAxisOffset();
}

void TMXTAlcoveEDO::GetThicknessAndOffset(double& thickness, double& offset) const {
  thickness = FDepth;
  offset = 0;
  if (!HasHostRecord()) return;
  const double w = GetWallWidth();
  // For a wall of 240 and a depth of 100 the offset is 70 either way. The recess then covers 20 to
  // 120 from the centre, its outer edge flush with the wall's face at 120.
  offset = (w - FDepth) * (GetAlcoveSide() == 1 ? -0.5 : 0.5);
}

std::unique_ptr<geom::THVNCustomLine2d> TMXTAlcoveEDO::GetFrameLine() const {
  if (GetHostLineShape()) {
    double thickness = 0, offset = 0;
    GetThicknessAndOffset(thickness, offset);
    // The segment is already shifted to the middle of the recess, so the outline can be a band
    // centred on it.
    return HostSegment(offset, GetOpeningWidth());
  }
  return GetLineInWall();
}

void TMXTAlcoveEDO::GetThicknessAndHalf(double& thickness, double& half, bool forCut) const {
  if (forCut) {
    // For the cut the thickness is half the wall plus the depth: a wall of 240 and a depth of 100
    // give 220, with half being 170 on side 1 and 50 on side 2.
    thickness = GetWallWidth() / 2 + FDepth;
    half = GetAlcoveSide() == 1 ? thickness - FDepth / 2 : FDepth / 2;
  } else {
    thickness = FDepth;
    half = FDepth / 2;
  }
}

void TMXTAlcoveEDO::GetTopAndBottom(double& top, double& bottom) const {
  bottom = GetBottomElev();
  top = bottom + GetOpeningHeight();
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTAlcoveEDO::GetOutline2d() const {
  auto line = GetFrameLine();
  if (!line) return nullptr;
  return CentredBand(*line, FDepth);
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTAlcoveEDO::GetPlanCutPolygon() const {
  auto outline = GetOutline2d();
  if (!outline || outline->GetCount() == 0) return nullptr;
  auto first = std::make_unique<geom::THVNMultiPolygon2d>();
  first->Add(outline->GetItems(0));
  return first;
}

void TMXTAlcoveEDO::CalcBox() {
  auto* host = GetHostLineShape();
  auto frame = GetFrameLine();
  auto centre = host ? host->GetCenterLine() : nullptr;
  std::unique_ptr<geom::THVNMultiPolygon2d> band;
  if (centre && frame) {
    auto piece = THVNPositionFunc2d::SubSeg(*centre, frame->StartPt(), frame->EndPt());
    // The band is centred on the wall and not on the recess: with a wall of 240 and a depth of 100
    // it is 340 wide, 170 to each side, so it covers the recess whichever side it is on.
    if (piece) band = CentredBand(*piece, FDepth + GetWallWidth());
  } else {
    band = GetOutline2d();
  }
  if (!band || band->GetCount() == 0) {
    // The lower corner lies above the upper one, so this box encloses nothing.
    AssignBox(TMXTBox3d{1, 1, 1, -1, -1, -1});
    return;
  }
  const auto box = band->Box();
  AssignBox(TMXTBox3d{box.X1, box.Y1, GetBottomElev(), box.X2, box.Y2, GetTopElev()});
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTAlcoveEDO::Build3DBody(bool plain, double) {
  // The solid exists only for the plain form; otherwise an empty solid is returned, not null.
  if (!plain) return std::make_unique<geom::THVNPolyhedron3d>();
  if (IsOnArcHost()) return BuildArcCutBody(plain);
  auto section = GetSectionPolygon();
  if (!section || section->GetCount() == 0) return nullptr;
  auto* host = GetHostLineShape();
  std::unique_ptr<geom::THVNCustomLine2d> across;
  if (host) {
    const THVNVector2d at = ProjectOnHostCentre();
    const THVNVector2d normal = [&] {
      const THVNVector2d d = HostDirection();
      return THVNVector2d(-d.Y, d.X);  // left of the host
    }();
    // On side 1, a wall of 240 and a depth of 100 give a sweep from 20 to 240, past the face at
    // 120, so no thin skin is left at the surface. Side 2 mirrors this with -20 to -240.
    const double w = GetWallWidth();
    // From the alcove's back face out through its own face of the wall (and beyond it).
    const double from = GetAlcoveSide() == 1 ? w / 2 - FDepth : -(w / 2 - FDepth);
    const double to = GetAlcoveSide() == 1 ? w : -w;
    across = std::make_unique<geom::THVNLine2d>(at + normal * from, at + normal * to);
  } else {
    auto* point = GetPointShape();
    if (!point) return nullptr;
    const double angle = point->GetAngle();
    const THVNVector2d normal(-std::sin(angle), std::cos(angle));
    const THVNVector2d at = point->GetInsertPoint2d();
    // Without a wall there is no side to choose, so the section is swept by the depth to both
    // sides of the point.
    across = std::make_unique<geom::THVNLine2d>(at - normal * FDepth, at + normal * FDepth);
  }
  return SweepSection(plain, *across, *section);
}

bool TMXTAlcoveEDO::CheckOwnParent(TMXTCheckEDOErrList* errors) {
  // The recess has to leave some wall behind it: a depth of 240 in a wall of 240 fails, 239
  // passes. Without a host the width would be 0 and every depth would fail, hence the first
  // condition.
  if (GetHostLineShape() && GetWallWidth() - 0.001 < FDepth) {
    MXTEDOCommon::AddEDOError(errors, kMsgAlcoveTooDeep, this);
    return false;
  }
  return true;
}

TMXTEDOErrorSet TMXTAlcoveEDO::CheckOwnValidity(TMXTElementDrawObj*& other) {
  TMXTEDOErrorSet errors = TMXTCustomOpeningEDO::CheckOwnValidity(other);
  if (!errors.IsEmpty()) return errors;
  auto* wall = dynamic_cast<TMXTWallEDO*>(GetParentEDO());
  if (wall && wall->GetElementTypeID() == ett::Wall && wall->IsVirtualWall()) {
    // The fault is laid on the wall, since a virtual wall cannot take an alcove.
    other = wall;
    return OneEDOFault(kErrAlcoveInVirtualWall);
  }
  return {};
}

// ---- rooflight ----

void TMXTRooflightEDO::CacheProps(IPropValues* propValues) {
  TMXTSlabOpeningEDO::CacheProps(propValues);
  FFrameThickness = LintelStoredInt(propValues, "FrameThickness");
  // A missing or zero thickness becomes 1, so the frame never has zero thickness.
  if (FFrameThickness == 0) FFrameThickness = 1;
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTRooflightEDO::GetCutOutline() const {
  auto outline = GetOutline2d();
  if (!outline || outline->GetCount() == 0) return outline;
  const geom::THVNPolygon2d& outer = outline->GetItems(0);
  auto result = std::make_unique<geom::THVNMultiPolygon2d>();
  result->Add(outer);
  geom::THVNPolygon2d inner;
  std::vector<int> edgeMap;
  // One distance for each edge, all equal, so the ring has the same width all round.
  const std::vector<double> distances(static_cast<std::size_t>(outer.Count()), -kFrameRingWidth);
  // An outline too small for the ring has no usable inner edge and is returned whole, without a
  // hole.
  if (!geom::THVNOffsetFunc2d::Offset(outer, distances, inner, edgeMap) || inner.Count() < 3)
    return result;
  // A hole runs against its outline.
  if (inner.IsClockwise() == outer.IsClockwise()) inner.Reverse();
  // The inner outline is added only if it lies within the outer one, touching allowed, so an
  // offset that ended up outside cannot become a hole.
  if (THVNPositionFunc2d::PolyPolyPosition(outer, inner, kTol) == geom::TPolyPosition::Contains ||
      THVNPositionFunc2d::PolyPolyPosition(outer, inner, kTol) ==
          geom::TPolyPosition::ContainsTouching)
    result->Add(inner);
  return result;
}

namespace MXTLintelElements {

void RegisterLintelClasses() {
  using MXTElementDrawObj::EDOClassOf;
  MXTElementDrawObj::RegisterEDOClass(EDOClassOf<TMXTSwingWinEDO>("TMXTSwingWinEDO"),
                                      TMXTSwingWinEDO::kTypeID);
  MXTElementDrawObj::RegisterEDOClass(EDOClassOf<TMXTDormerEDO>("TMXTDormerEDO"),
                                      TMXTDormerEDO::kTypeID);
  MXTElementDrawObj::RegisterEDOClass(EDOClassOf<TMXTLintelEDO>("TMXTLintelEDO"),
                                      TMXTLintelEDO::kTypeID);
  MXTElementDrawObj::RegisterEDOClass(EDOClassOf<TMXTAlcoveEDO>("TMXTAlcoveEDO"),
                                      TMXTAlcoveEDO::kTypeID);
  MXTElementDrawObj::RegisterEDOClass(EDOClassOf<TMXTRooflightEDO>("TMXTRooflightEDO"),
                                      TMXTRooflightEDO::kTypeID);
}

}  // namespace MXTLintelElements

}  // namespace mxt
