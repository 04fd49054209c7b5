/*
 * Turns a stair type and its named parameters into the plan points and elevations of flights,
 * landings and beams, and writes them into the stair's sub-elements. BuildLayout and
 * BuildElevations are parallel tables: entry i of one describes the same part as entry i of the
 * other. The shape functions pick the entries of one kind from both and give the n-th entry to the
 * n-th sub-element, while the type functions write thicknesses, heights and beam sections into the
 * parts' rows. TMXTParamStairEDO holds the evaluated bottom elevation and asks for new part
 * elevations when it changes. The Register functions put one set of these objects per stair type
 * into the registries.
 */
#include "model/param/param_stair.h"

#include <algorithm>
#include <cmath>

#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/edo_class_registry.h"
#include "model/core/multi_select_data.h"
#include "model/core/prop_values_intf.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/param/element_section_builder.h"

namespace mxt {

namespace {

// Two bottom elevations no further apart than this count as equal in LoadProps, so rounding noise
// does not re-elevate the parts.
constexpr double kStairTol = 0.0010123456789;
// Flights and beams are tested as ranges between their end kinds, so kinds 1 and 6 need no
// constant; the numbers within each group must stay consecutive.
constexpr std::int32_t kFlight1 = 0, kFlight3 = 2, kLanding1 = 3, kLanding2 = 4, kBeam1 = 5,
                       kBeam3 = 7;

bool IsFlightKind(std::int32_t kind) {
  return kind >= kFlight1 && kind <= kFlight3;
}
bool IsLandingKind(std::int32_t kind) {
  return kind == kLanding1 || kind == kLanding2;
}
bool IsBeamKind(std::int32_t kind) {
  return kind >= kBeam1 && kind <= kBeam3;
}

using geom::THVNVector2d;
using TPts = std::vector<THVNVector2d>;

// The layout's reads: X as a decimal (F), X as a whole number (I).
struct TReader {
  // Held by reference: the parameter set must outlive the reader, which BuildLayout and
  // BuildElevations ensure by keeping theirs local.
  const TParamPolyInfo& Info;
  double F(std::string_view name) const { return Info.GetFloat(name); }
  // The whole number is handed back as a double so that halving it keeps the fraction: a width of
  // 2401 less a gap of 100 gives 1150.5, not 1150.
  double I(std::string_view name) const { return Info.GetInt(name); }
};

// The two points are the ends of the beam's axis; SetSubShapes takes exactly these two for the
// line.
TPts Beam(double x, double y1, double y2) {
  return {{x, y1}, {x, y2}};
}

// Corners run round the rectangle from (x1, y1), so neighbours in the list are neighbours on the
// outline.
TPts Landing(double x1, double y1, double x2, double y2) {
  return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
}

// Beams 1..3 across the width of the types laid out along x (255, 257, 258, 260, 261).
TPts CrossBeam(const TReader& r, double x) {
  // The beam passes both sides of the stair by LGZCD: with LTKD 2400 and LGZCD 200 it runs from y
  // = -200 to y = 2600.
  return Beam(x, -r.F("LGZCD"), r.F("LTKD") + r.F("LGZCD"));
}

}  // namespace

namespace MXTParamStair {

// The order here must match the order in which BuildLayout adds parts. Kind 0 stands once for type
// 255 although its layout has two such parts; BuildSubShapes makes the second shape.
std::vector<std::int32_t> KindsOf(std::int32_t stairType) {
  switch (stairType) {
    case 255:
      return {0, 3, 5, 6, 7};
    case 257:
    case 258:
      return {0, 1, 3, 4, 5, 6, 7};
    case 259:
    case 260:
      return {0, 1, 3, 5, 6};
    case 261:
      return {0, 5, 6};
    case 262:
      return {0, 1, 2, 3, 4, 5};
    default:
      return {};
  }
}

bool HasKind(std::int32_t stairType, std::int32_t kind) {
  const auto kinds = KindsOf(stairType);
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// The local frame has the stair's width along y for types 255, 257, 258, 260 and 261; types 259
// and 262 turn, so their flights run along both axes. The order of the add calls is a contract
// with BuildElevations, and the order of a flight's points decides which edge WriteFlight marks as
// the start.
std::vector<TStairPart> BuildLayout(std::int32_t stairType, const TParamPolyInfo& info) {
  const TReader r{info};
  std::vector<TStairPart> parts;
  auto add = [&parts](std::int32_t kind, TPts points) {
    parts.push_back({kind, std::move(points)});
  };
  switch (stairType) {
    case 255: {
      // Plan length of a flight is treads times depth: 10 treads of 280 give L = 2800.
      const double L = r.F("N1") * r.F("TBKD");
      // w is the width of one flight and c the y at which the far one begins. With LTKD 2500 and
      // TJKD 100, w is 1200 and c is 1300, so the flights cover 0..1200 and 1300..2500.
      const double w = (r.I("LTKD") - r.F("TJKD")) / 2, c = (r.I("LTKD") + r.F("TJKD")) / 2;
      const double ptcd = r.F("PTCD"), over = r.F("BGZCD"), width = r.F("LTKD");
      // The first flight leaves from x = 0 and the second from x = L, where the landing is; each
      // list therefore opens with the two points of that end.
      add(0, {{0, w + c}, {0, c}, {L, c}, {L, w + c}});
      add(0, {{L, 0}, {L, w}, {0, w}, {0, 0}});
      // The overhang widens the landing on three sides; the side at x = L stays flush with the
      // flights.
      add(3, Landing(L, -over, L + ptcd + over, width + over));
      // A beam's axis lies half its width beyond the edge it borders: for L = 2800 and TL1KD 200
      // it is at x = 2900.
      add(5, CrossBeam(r, L + r.F("TL1KD") / 2));
      add(6, CrossBeam(r, -r.F("TL2KD") / 2));
      add(7, CrossBeam(r, L + ptcd + r.F("TL3KD") / 2));
      break;
    }
    case 257:
    case 258: {
      const double L1 = r.F("N1") * r.F("TB1KD"), L2 = r.F("N2") * r.F("TB2KD");
      // X0 is the x at which both flights meet the first landing; everything else of these two
      // types is measured from it or from 0.
      const double pt1 = r.F("PT1CD"), pt2 = r.F("PT2CD"), X0 = pt2 + L2;
      const double w = (r.I("LTKD") - r.F("TJKD")) / 2, c = (r.I("LTKD") + r.I("TJKD")) / 2;
      const double width = r.F("LTKD"), half = (width - r.F("TJKD")) / 2, over = r.F("BGZCD");
      add(0, {{X0, c}, {X0, w + c}, {X0 - L1, w + c}, {X0 - L1, c}});
      // The two types differ in where the second landing lies. With PT2CD 1000 and L2 = 2000, type
      // 257 has the flight at x 1000..3000 and the landing beyond it at 0..1000; type 258 has the
      // flight at 0..2000 and the landing between it and the first landing, at 2000..3000.
      if (stairType == 257)
        add(1, {{X0, 0}, {X0, w}, {pt2, w}, {pt2, 0}});
      else
        add(1, {{L2, 0}, {L2, w}, {0, w}, {0, 0}});
      add(3, Landing(X0, -over, X0 + pt1 + over, width + over));
      if (stairType == 257)
        add(4, {{pt2, 0}, {pt2, half}, {0, half}, {0, 0}});
      else
        add(4, {{X0, 0}, {X0, half}, {L2, half}, {L2, 0}});
      add(5, CrossBeam(r, X0 + r.F("TL1KD") / 2));
      add(6, CrossBeam(r, -r.F("TL2KD") / 2));
      add(7, CrossBeam(r, X0 + pt1 + r.F("TL3KD") / 2));
      break;
    }
    case 259: {
      const double L1 = r.F("N1") * r.F("TB1KD"), L2 = r.F("N2") * r.F("TB2KD");
      // Lower-case t values are the whole-number reads that size the flights; upper-case T values
      // are decimal reads of the same parameters for the landing and the beams.
      const double t1 = r.I("T1KD"), t2 = r.I("T2KD");
      const double T1 = r.F("T1KD"), T2 = r.F("T2KD"), over = r.F("BGZCD");
      // The first flight runs along y and the second along x, so the landing fills the corner
      // between them and overhangs only on its two outer sides, -x and +y.
      add(0, {{0, 0}, {t1, 0}, {t1, L1}, {0, L1}});
      add(1, {{t1, t2 + L1}, {t1, L1}, {t1 + L2, L1}, {t1 + L2, t2 + L1}});
      add(3, {{-over, L1}, {T1, L1}, {T1, T2 + L1 + over}, {-over, T2 + L1 + over}});
      const double y1 = -r.F("TL1KD") / 2;
      add(5, {{-r.F("LGZCD1"), y1}, {T1 + r.F("LGZCD1"), y1}});
      add(6, Beam(T1 + L2 + r.F("TL2KD") / 2, L1 - r.F("LGZCD2"), L1 + T2 + r.F("LGZCD2")));
      break;
    }
    case 260: {
      const double L1 = r.F("N1") * r.F("TB1KD"), L2 = r.F("N2") * r.F("TB2KD");
      const double pt1 = r.F("PT1CD"), wi = r.I("LTKD"), width = r.F("LTKD");
      add(0, {{L1, 0}, {L1, wi}, {0, wi}, {0, 0}});
      add(1, {{L1 + pt1 + L2, 0}, {L1 + pt1 + L2, wi}, {L1 + pt1, wi}, {L1 + pt1, 0}});
      // This landing lies between two flights in one line and takes no overhang, so type 260 does
      // not read BGZCD.
      add(3, Landing(L1, 0, L1 + pt1, width));
      add(5, CrossBeam(r, -r.F("TL1KD") / 2));
      add(6, CrossBeam(r, L1 + L2 + pt1 + r.F("TL2KD") / 2));
      break;
    }
    case 261: {
      const double L1 = r.F("N1") * r.F("TB1KD"), wi = r.I("LTKD");
      add(0, {{0, wi}, {0, 0}, {L1, 0}, {L1, wi}});
      add(5, CrossBeam(r, -r.F("TL1KD") / 2));
      add(6, CrossBeam(r, L1 + r.F("TL2KD") / 2));
      break;
    }
    case 262: {
      const double L1 = r.F("N1") * r.F("TB1KD"), L2 = r.F("N2") * r.F("TB2KD");
      const double L3 = r.F("N3") * r.F("TB3KD");
      const double t1 = r.I("T1KD"), t2 = r.I("T2KD"), t3 = r.I("T3KD");
      const double T1 = r.F("T1KD"), T2 = r.F("T2KD"), T3 = r.F("T3KD"), over = r.F("BGZCD");
      // X3 is the x at which the second flight ends and the second landing and third flight begin.
      const double X3 = L2 + t1;
      add(0, {{0, 0}, {t1, 0}, {t1, L1}, {0, L1}});
      add(1, {{t1, t2 + L1}, {t1, L1}, {X3, L1}, {X3, t2 + L1}});
      // The third flight runs back towards smaller y, from L1 to L1 - L3, which gives the stair
      // its U shape.
      add(2, {{X3 + t3, L1}, {X3, L1}, {X3, L1 - L3}, {X3 + t3, L1 - L3}});
      add(3, {{-over, L1}, {T1, L1}, {T1, T2 + L1 + over}, {-over, T2 + L1 + over}});
      add(4,
          {{X3, L1}, {X3 + T3 + over, L1}, {X3 + T3 + over, T2 + L1 + over}, {X3, T2 + L1 + over}});
      // The single beam lies past the end of the third flight and spans the whole U: L1 = 3000, L3
      // = 2500 and TL1KD 200 put it at y = 400.
      const double y = L1 - L3 - r.F("TL1KD") / 2;
      add(5, {{-r.F("LGZCD"), y}, {X3 + t3 + r.F("LGZCD"), y}});
      break;
    }
    default:
      break;
  }
  return parts;
}

std::vector<double> BuildElevations(std::int32_t stairType, const TParamPolyInfo& info, double B) {
  const TReader r{info};
  // A flight with N treads has N + 1 steps up, the last one onto the landing or floor: 9 treads at
  // 150 rise 1500. WriteSubProps stores a flight's height by the same rule, so change both
  // together.
  auto rise = [&r](const char* n, const char* g) { return (r.F(n) + 1) * r.F(g); };
  switch (stairType) {
    case 255: {
      const double H = rise("N1", "TBGD");
      // For B = 0 and H = 1500 this gives flights at 0 and 1500, the landing at 1500 and beams at
      // 1500, 3000 and 1500; the middle beam carries the upper end of the second flight.
      return {B, B + H, B + H, B + H, B + H * 2, B + H};
    }
    case 257:
    case 258: {
      const double H1 = rise("N1", "TB1GD"), H2 = rise("N2", "TB2GD");
      // Type 257 reaches its second landing after both flights, type 258 after the first one only.
      const double landing2 = stairType == 257 ? B + H1 + H2 : B + H1;
      return {B, B + H1, B + H1, landing2, B + H1, B + H1 + H2, B + H1};
    }
    case 259:
    case 260: {
      const double H1 = rise("N1", "TB1GD"), H2 = rise("N2", "TB2GD");
      // Kinds 0, 1, 3, 5, 6 in turn: the first beam lies at the foot of the stair, the second at
      // its top.
      return {B, B + H1, B + H1, B, B + H1 + H2};
    }
    case 261:
      return {B, B, B + rise("N1", "TB1GD")};
    case 262: {
      const double H1 = rise("N1", "TB1GD"), H2 = rise("N2", "TB2GD"), H3 = rise("N3", "TB3GD");
      // Kinds 0 to 5 in turn; the only beam is at the top, after all three rises.
      return {B, B + H1, B + H1 + H2, B + H1, B + H1 + H2, B + H1 + H2 + H3};
    }
    default:
      return {};
  }
}

// 1500 mm becomes the text of 1.5.
std::string ElevationText(double millimetres) {
  return base::FloatToStr(millimetres * 0.001);
}

}  // namespace MXTParamStair

// ---- the stair element ----

void TMXTParamStairEDO::LoadProps(IPropValues* propValues) {
  TMXTParamElementDrawObj::LoadProps(propValues);
  if (!propValues || !propValues->HasField("BottomElev")) return;
  // Starts from the present value; when the evaluation fails the method returns and the field
  // stays as it was.
  double value = FBottomElev;
  if (!EvaluateElevProp(propValues, "BottomElev", value)) return;
  if (std::fabs(value - FBottomElev) <= kStairTol) return;
  // Set before the parts are updated, so that GetBottomElev already answers the new value for a
  // stair with a floor row. It is kept even when the parts may not be touched.
  FBottomElev = value;
  // The parts' stored elevations stand while the model loads or is open for reading only.
  if (IsModelOpenForChange()) TMXTParamEDOFunc::UpdateSubElevations(*this);
}

bool TMXTParamStairEDO::IsModelOpenForChange() const {
  // An element that is loading or not yet stored answers false, and so does any gap in the chain
  // from row to table to model.
  if (IsLoading() || IsNewEDO()) return false;
  auto row = GetEDORecord();
  auto table = row ? row->Table() : nullptr;
  auto model = table ? table->Model() : nullptr;
  return model && model->IsOpenForChange();
}

double TMXTParamStairEDO::GetBottomElev() const {
  if (GetFloorRecord()) return FBottomElev;
  // Without a floor row the evaluated field is not used; a shape that is not a point shape gives
  // 0.
  auto* point = dynamic_cast<TMXTPointShape*>(GetShape());
  return point ? point->GetInsertPointZ() : 0;
}

void TMXTParamStairEDO::RegisterCalcProps() {
  TMXTParamElementDrawObj::RegisterCalcProps();
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTParamStairEDO::GetBottomElev), 1);
  values->EndRegister();
}

// ---- shape functions ----

namespace {

// The layout's parts of one kind, in order.
std::vector<const MXTParamStair::TStairPart*> PartsOfKind(
    const std::vector<MXTParamStair::TStairPart>& layout, std::int32_t kind) {
  // The pointers lead into the caller's layout, which must stay alive and unchanged while they are
  // used.
  std::vector<const MXTParamStair::TStairPart*> parts;
  for (const auto& part : layout)
    if (part.Kind == kind) parts.push_back(&part);
  return parts;
}

std::vector<double> ElevationsOfKind(const std::vector<MXTParamStair::TStairPart>& layout,
                                     const std::vector<double>& elevations, std::int32_t kind) {
  std::vector<double> result;
  // Matches parts and elevations by index alone, so a mismatch in order between the two tables
  // would go unnoticed. For type 255 and kind 0 it picks entries 0 and 1: B and B + H.
  for (std::size_t i = 0; i < layout.size() && i < elevations.size(); ++i)
    if (layout[i].Kind == kind) result.push_back(elevations[i]);
  return result;
}

void WriteOutline(TMXTFaceShape& face, const TPts& points) {
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  geom::THVNPolygon2d polygon;
  for (const auto& p : points) polygon.AddLinePoint(p);
  outline->Add(polygon);
  face.SetOutline(std::move(outline));
}

// A flight's outline with its first edge marked as the start edge, and its height handed on
// from its geometry row so that the element re-reads it.
void WriteFlight(TMXTElementDrawObj& flight, TMXTFaceShape& face, const TPts& points) {
  WriteOutline(face, points);
  // Old edge infos go first, so no start mark from an earlier outline survives; every edge then
  // gets a stair edge info before edge 0 is marked.
  face.ClearEdgeInfos();
  face.SyncEdgeInfoCount();
  for (int i = 0; i < face.GetEdgeInfoCount(); ++i)
    face.SetEdgeInfo(i, std::make_unique<TRecStairsStartEdgeInfo>());
  if (auto* start = dynamic_cast<IRecStairsStartEdgeInfo*>(face.GetEdgeInfo(0)))
    start->SetIsStart(1);
  auto geo = flight.GetGeoRecord();
  auto& values = flight.GetPropValues();
  // WriteSubProps puts this height into the row, so it has to run first for a new height to arrive
  // here; a null height is not handed on.
  if (geo && values && geo->HasField("Height") && !geo->IsNull("Height"))
    values->SetValue("Height", base::Variant(geo->GetAsFloat("Height")));
}

}  // namespace

// Makes shapes without position; SetSubShapes fills them in later. A kind foreign to the type
// gives an empty list.
template <std::int32_t Type>
std::vector<std::unique_ptr<TMXTShape>> TStairParamEDOFunc<Type>::BuildSubShapes(
    std::int32_t kind, const zeb::IZEBRecord& kindRecord, const TParamPolyInfo&) const {
  std::vector<std::unique_ptr<TMXTShape>> shapes;
  if (!MXTParamStair::HasKind(Type, kind)) return shapes;
  if (IsBeamKind(kind)) {
    const TMXTMultiPolygon2dEx* section = MXTElementSectionBuilder::SectionOf(kindRecord);
    // A row without a section still gets a line shape, with a null section polygon.
    shapes.push_back(std::make_unique<TMXTLineShape>(section ? section->GetPolygon() : nullptr));
    return shapes;
  }
  auto face = std::make_unique<TMXTFaceShape>();
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  outline->Add(geom::THVNPolygon2d());
  face->SetOutline(std::move(outline));
  // Type 255 climbs in two flights of one kind.
  if (Type == 255 && kind == kFlight1) shapes.push_back(face->Clone());
  // The clone is taken while face still owns its shape, then the original moves to the front. Type
  // 255 gets two shapes for kind 0; every other case gets one.
  shapes.insert(shapes.begin(), std::move(face));
  return shapes;
}

// Pairs the n-th part of the kind with the n-th sub-element; a surplus on either side is left
// alone, and so is a sub-element whose shape is of another class. The pointers in subs must not be
// null.
template <std::int32_t Type>
void TStairParamEDOFunc<Type>::SetSubShapes(std::int32_t kind,
                                            const std::vector<TMXTElementDrawObj*>& subs,
                                            const TParamPolyInfo& info) const {
  if (!MXTParamStair::HasKind(Type, kind)) return;
  // The whole layout first: a missing parameter leaves every part as it was.
  const auto layout = MXTParamStair::BuildLayout(Type, info);
  const auto parts = PartsOfKind(layout, kind);
  for (std::size_t i = 0; i < parts.size() && i < subs.size(); ++i) {
    TMXTElementDrawObj& sub = *subs[i];
    if (IsBeamKind(kind)) {
      if (auto* line = dynamic_cast<TMXTLineShape*>(sub.GetShape()))
        line->SetLine(
            std::make_unique<geom::THVNLine2d>(parts[i]->Points.at(0), parts[i]->Points.at(1)));
      continue;
    }
    auto* face = dynamic_cast<TMXTFaceShape*>(sub.GetShape());
    if (!face) continue;
    if (IsFlightKind(kind))
      WriteFlight(sub, *face, parts[i]->Points);
    else
      WriteOutline(*face, parts[i]->Points);
  }
}

template <std::int32_t Type>
void TStairParamEDOFunc<Type>::SetSubElevations(std::int32_t kind,
                                                const std::vector<TMXTElementDrawObj*>& subs,
                                                double parentBottom,
                                                const TParamPolyInfo& info) const {
  if (!MXTParamStair::HasKind(Type, kind)) return;
  // Built for its kinds, which tell ElevationsOfKind which entries to pick; it also makes a
  // missing layout parameter raise before any elevation is written.
  const auto layout = MXTParamStair::BuildLayout(Type, info);
  const auto elevations =
      ElevationsOfKind(layout, MXTParamStair::BuildElevations(Type, info, parentBottom), kind);
  for (std::size_t i = 0; i < elevations.size() && i < subs.size(); ++i) {
    auto& values = subs[i]->GetPropValues();
    if (!values) continue;
    const std::string text = MXTParamStair::ElevationText(elevations[i]);
    if (IsFlightKind(kind)) {
      values->SetValue("BottomElev", base::Variant(text));
    } else if (IsLandingKind(kind)) {
      values->SetValue("TopElev", base::Variant(text));
    } else if (auto record = values->GetPropDataRecord()) {
      // Both ends get the same text, so the beam lies level. The values are set on the property
      // record, which SavePropData then hands back.
      record->SetValue("StartPtTopElev", base::Variant(text));
      record->SetValue("EndPtTopElev", base::Variant(text));
      values->SavePropData(*record);
    }
  }
}

// ---- property writers ----

std::int32_t TStairElementFunc::GetSubElementType(std::int32_t kind) const {
  return MXTParamElementUtils::SubElementType(29, kind);
}

std::string TStairElementFunc::GetSubNamePattern(std::int32_t kind) const {
  return MXTParamElementUtils::SubNamePattern(29, kind);
}

template <std::int32_t Type>
void TStairTypeFunc<Type>::WriteSubProps(std::int32_t kind, const TParamSubRows& rows,
                                         const TParamPolyInfo& info) const {
  if (!MXTParamStair::HasKind(Type, kind) || !rows.Geo) return;
  zeb::IZEBRecord& geo = *rows.Geo;
  // Every value is read before the first write.
  if (IsFlightKind(kind)) {
    // Kind 0 reads N1, TB1GD and TB1HD, kind 2 reads N3, TB3GD and TB3HD. Type 255 has unnumbered
    // names for all but the tread count.
    const std::string n = std::to_string(kind + 1);
    const bool one = Type == 255;
    const double stepHeight = info.GetFloat(one ? "TBGD" : "TB" + n + "GD");
    const std::int32_t thickness = info.GetInt(one ? "TBHD" : "TB" + n + "HD");
    const double height = (info.GetInt(one ? "N1" : "N" + n) + 1) * stepHeight;
    geo.SetAsFloat("StepHeight", stepHeight);
    geo.SetAsInteger("Thickness", thickness);
    geo.SetAsFloat("Height", height);
  } else if (IsLandingKind(kind)) {
    // Type 260 also has a single landing but uses the numbered name PTB1HD.
    const char* name = kind == kLanding2              ? "PTB2HD"
                       : (Type == 255 || Type == 259) ? "PTBHD"
                                                      : "PTB1HD";
    geo.SetAsInteger("Thickness", info.GetInt(name));
  } else {
    // Beam kinds 5, 6 and 7 map to numbers 1, 2 and 3, so kind 6 reads TL2KD and TL2GD.
    const std::string m = std::to_string(kind - 4);
    const std::int32_t width = info.GetInt("TL" + m + "KD");
    const std::int32_t height = info.GetInt("TL" + m + "GD");
    geo.SetAsInteger("SectionTypeID", 0);
    geo.SetAsInteger("SectionWidth", width);
    geo.SetAsInteger("SectionHeight", height);
    geo.SetAsInteger("EndPtGradChangeHeight", height);
    // A beam shape made afterwards takes the new section.
    if (rows.Element) MXTElementSectionBuilder::RefreshElementSection(rows.Element);
  }
}

// The template bodies are in this source only, so other units can link just the types instantiated
// here. A new stair type needs its lines here as well as in KindsOf, BuildLayout, BuildElevations
// and the registrations.
template class TStairParamEDOFunc<255>;
template class TStairParamEDOFunc<257>;
template class TStairParamEDOFunc<258>;
template class TStairParamEDOFunc<259>;
template class TStairParamEDOFunc<260>;
template class TStairParamEDOFunc<261>;
template class TStairParamEDOFunc<262>;
template class TStairTypeFunc<255>;
template class TStairTypeFunc<257>;
template class TStairTypeFunc<258>;
template class TStairTypeFunc<259>;
template class TStairTypeFunc<260>;
template class TStairTypeFunc<261>;
template class TStairTypeFunc<262>;

// ---- registration ----

namespace MXTParamStair {

namespace {

template <std::int32_t Type>
void RegisterType() {
  // The registry receives the address, so the object is static; there is one for each type, and a
  // repeated call passes the same one.
  static const TStairParamEDOFunc<Type> shapes;
  MXTParamElementDrawObj::RegisterParamEDOFunc(Type, &shapes);
}

template <std::int32_t Type>
void RegisterInfo() {
  static const TStairTypeFunc<Type> writer;
  auto info = std::make_shared<TParamElementInfo>();
  info->ElementFunc = &writer;
  for (std::int32_t kind : KindsOf(Type)) {
    // Parameter names listed with the part: a landing's length, or a beam's width and height.
    // Flights have none, nor do the landings of types 259 and 262, whose size comes from the
    // flight widths.
    std::vector<std::string> names;
    if (kind == kLanding1 && Type != 259 && Type != 262)
      names = {Type == 255 ? "PTCD" : "PT1CD"};
    else if (kind == kLanding2 && Type != 262)
      names = {"PT2CD"};
    else if (IsBeamKind(kind))
      names = {"TL" + std::to_string(kind - 4) + "KD", "TL" + std::to_string(kind - 4) + "GD"};
    info->SubElements.push_back({kind, std::move(names)});
  }
  MXTParamElementUtils::RegisterParamElementInfo(Type, info);
}

}  // namespace

void RegisterParamStairClass() {
  MXTElementDrawObj::RegisterParamEDOClass(
      MXTElementDrawObj::EDOClassOf<TMXTParamStairEDO>("TMXTParamStairEDO"), 29);
}

void RegisterStairShapeFuncs() {
  RegisterType<255>();
  RegisterType<257>();
  RegisterType<258>();
  RegisterType<259>();
  RegisterType<260>();
  RegisterType<261>();
  RegisterType<262>();
}

// Gives each type its part list and property writer, while RegisterStairShapeFuncs gives it shapes
// and elevations; a type needs both.
void RegisterStairElementInfos() {
  RegisterInfo<255>();
  RegisterInfo<257>();
  RegisterInfo<258>();
  RegisterInfo<259>();
  RegisterInfo<260>();
  RegisterInfo<261>();
  RegisterInfo<262>();
}

}  // namespace MXTParamStair

}  // namespace mxt
