/*
 * Helpers that put plan geometry, elevations, colours and wall materials into the sub-elements of
 * parametric elements. The first group works on a live sub-element: it looks up the shape or
 * property needed and does nothing when the sub-element has no such thing. Outlines and axes with
 * non-finite numbers are replaced by empty ones. The New functions make the blank shapes that
 * those setters fill. The last group works on a part's database rows and searches them in one
 * fixed order, so reads and writes of a field meet in the same row.
 */
#include "model/param/param_sub_writers.h"

#include <cmath>

#include "base/exception.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/element_draw_obj.h"
#include "model/core/multi_select_data.h"
#include "model/core/prop_values_intf.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/param_wall_shape.h"
#include "model/geometry/point_shape.h"
#include "model/param/element_section_builder.h"

namespace mxt::MXTParamSubWriters {

namespace {

// The words a concrete material's Description holds, and the word of a block.
constexpr char kConcrete[] = "混凝土";
constexpr char kConcreteShort[] = "砼";
constexpr char kBlock[] = "砌块";

// A plain byte search, so text and word must share one encoding.
bool Contains(const std::string& text, const char* word) {
  return text.find(word) != std::string::npos;
}

// The block word overrules the others: "C30混凝土" is concrete, "混凝土砌块" is not. ConcreteWallFilter
// states the same test for dictionary rows, so keep the two in step.
bool IsConcrete(const std::string& material) {
  return (Contains(material, kConcrete) || Contains(material, kConcreteShort)) &&
         !Contains(material, kBlock);
}

TMXTFaceShape* FaceOf(TMXTElementDrawObj& sub) {
  return dynamic_cast<TMXTFaceShape*>(sub.GetShape());
}

// A sub-element without property values or without this field is passed over silently.
void SetValueIfAny(TMXTElementDrawObj& sub, std::string_view name, const base::Variant& value) {
  const auto& values = sub.GetPropValues();
  if (values && values->HasField(name)) values->SetValue(name, value);
}

}  // namespace

// GetText is called only for the error it raises. Call this before the first write, so that a
// missing parameter leaves nothing half done.
void RequireParams(const TParamPolyInfo& info, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (!info.HasParam(name)) info.GetText(name);  // raises, naming it
}

void RequireParams(const TParamPolyInfo& info, const std::vector<const char*>& names) {
  for (const char* name : names)
    if (!info.HasParam(name)) info.GetText(name);
}

geom::THVNPolygon2d Polygon(const TPoints& points) {
  geom::THVNPolygon2d polygon;
  for (const auto& p : points) polygon.AddLinePoint(p);
  return polygon;
}

// The radius is checked too, since a vertex may carry an arc. An empty polygon counts as finite.
bool IsFinite(const geom::THVNPolygon2d& polygon) {
  for (const auto& v : polygon.Vertices())
    if (!std::isfinite(v.Pt.X) || !std::isfinite(v.Pt.Y) || !std::isfinite(v.Radius)) return false;
  return true;
}

// Arcs are also checked for their radius; other curves are judged by their two ends alone.
bool IsFinite(const geom::THVNCustomLine2d& line) {
  const auto a = line.StartPt(), b = line.EndPt();
  if (!std::isfinite(a.X) || !std::isfinite(a.Y) || !std::isfinite(b.X) || !std::isfinite(b.Y))
    return false;
  const auto* arc = dynamic_cast<const geom::THVNArc2d*>(&line);
  return !arc || std::isfinite(arc->Radius());
}

void SetFaceOutline(TMXTElementDrawObj& sub, const geom::THVNPolygon2d& polygon) {
  TMXTFaceShape* face = FaceOf(sub);
  if (!face) return;
  // Works on a copy of the present outline and replaces only its first polygon, so further
  // polygons are kept.
  auto outline = face->Outline().Clone();
  const geom::THVNPolygon2d empty;
  // Bad coordinates clear the polygon rather than leave the old one standing, which would show a
  // shape that no longer fits the parameters.
  const geom::THVNPolygon2d& first = IsFinite(polygon) ? polygon : empty;
  if (outline->GetCount() == 0) {
    outline->Add(first);
  } else {
    outline->GetItems(0).Assign(first);
  }
  face->SetOutline(std::move(outline));
}

void SetThreePointFace(TMXTElementDrawObj& sub, const geom::THVNPolygon2d& polygon, int v1, int v2,
                       int v3) {
  SetFaceOutline(sub, polygon);
  TMXTFaceShape* face = FaceOf(sub);
  if (!face) return;
  // The kind is switched before the elevation info is fetched, because the cast below succeeds
  // only on the three-point model. The heights themselves come from SetThreePointElevs.
  face->SetElevKind(fek::ThreePoints);
  if (auto* model = dynamic_cast<TMXT3PtElevInfo*>(&face->GetFaceElevInfo())) {
    model->GetPoint1().Index = v1;
    model->GetPoint2().Index = v2;
    model->GetPoint3().Index = v3;
  }
}

// Has no effect unless the face already uses the three-point model, so SetThreePointFace goes
// first. The values are stored as given, without the change to metres made in WriteTopElev.
void SetThreePointElevs(TMXTElementDrawObj& sub, double e1, double e2, double e3) {
  TMXTFaceShape* face = FaceOf(sub);
  auto* model = face ? dynamic_cast<TMXT3PtElevInfo*>(&face->GetFaceElevInfo()) : nullptr;
  if (!model) return;
  model->GetPoint1().Elevation = e1;
  model->GetPoint2().Elevation = e2;
  model->GetPoint3().Elevation = e3;
}

// A null curve leaves the present axis alone, whereas a non-finite one is replaced by a default
// line.
void SetAxis(TMXTElementDrawObj& sub, std::unique_ptr<geom::THVNCustomLine2d> curve) {
  auto* line = dynamic_cast<TMXTLineShape*>(sub.GetShape());
  if (!line || !curve) return;
  if (!IsFinite(*curve)) curve = std::make_unique<geom::THVNLine2d>();
  line->SetLine(std::move(curve));
}

void SetAxis(TMXTElementDrawObj& sub, const geom::THVNVector2d& a, const geom::THVNVector2d& b) {
  SetAxis(sub, std::make_unique<geom::THVNLine2d>(a, b));
}

// 2800 mm is stored as 2.8; a non-finite value leaves the old elevation in place.
void WriteTopElev(TMXTElementDrawObj& sub, double mm) {
  if (std::isfinite(mm)) SetValueIfAny(sub, "TopElev", base::Variant(mm * 0.001));
}

// Each of the four elevations stands alone: a non-finite one, or one whose field is absent, is
// skipped and the others are still written. A caller can thus pass NaN for an end it does not want
// to change.
void WriteLineElevs(TMXTElementDrawObj& sub, double startBottom, double endBottom, double startTop,
                    double endTop) {
  const auto& values = sub.GetPropValues();
  if (!values) return;
  auto privateRecord = values->GetPropDataRecord();
  bool privateChanged = false;
  const std::pair<const char*, double> items[] = {{"StartPtBottomElev", startBottom},
                                                  {"EndPtBottomElev", endBottom},
                                                  {"StartPtTopElev", startTop},
                                                  {"EndPtTopElev", endTop}};
  for (const auto& [name, mm] : items) {
    if (!std::isfinite(mm) || !values->HasField(name)) continue;
    values->SetString(name, base::FloatToStr(mm * 0.001));
    // The private record is saved only if at least one written field lives in it.
    if (privateRecord && values->FindRecordOfField(name) == privateRecord) privateChanged = true;
  }
  // Elevations kept with the sub-element live in its private record until written back.
  if (privateChanged) values->SavePropData(*privateRecord);
}

// Stored in millimetres as given, unlike the elevations above.
void WriteAboveFloorHeight(TMXTElementDrawObj& sub, double mm) {
  if (std::isfinite(mm)) SetValueIfAny(sub, "AboveFloorHeight", base::Variant(mm));
}

// Turns metres into millimetres, 3.6 into 3600; without a floor row or the field it answers 0.
double FloorElevation(const TMXTElementDrawObj& sub) {
  auto floor = sub.GetFloorRecord();
  if (!floor || !floor->HasField("StructuralElevation")) return 0;
  return floor->GetAsFloat("StructuralElevation") * 1000;
}

void PaintStyle(TMXTElementDrawObj& sub, std::uint32_t colour) {
  IMXTDisplayStyle* style = sub.GetDisplayStyle().get();
  if (!style) return;
  style->BeginUpdate();
  // Ends the update in a destructor, so BeginUpdate is matched even when a colour setter throws.
  struct TEnd {
    IMXTDisplayStyle* Style;
    ~TEnd() { Style->EndUpdate(); }
  } end{style};
  style->SetBorderColor(static_cast<std::int32_t>(colour));
  style->SetSolidColor(static_cast<std::int32_t>(colour));
}

// The outline starts with one empty polygon, the entry that SetFaceOutline later overwrites.
std::unique_ptr<TMXTShape> NewFace() {
  auto face = std::make_unique<TMXTFaceShape>();
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  outline->Add(geom::THVNPolygon2d());
  face->SetOutline(std::move(outline));
  return face;
}

// A null row, or a row without a section, gives a line shape with a null section polygon.
std::unique_ptr<TMXTShape> NewLine(const zeb::IZEBRecord* sectionRow) {
  const TMXTMultiPolygon2dEx* section =
      sectionRow ? MXTElementSectionBuilder::SectionOf(*sectionRow) : nullptr;
  return std::make_unique<TMXTLineShape>(section ? section->GetPolygon() : nullptr);
}

std::unique_ptr<TMXTShape> NewParamWall() {
  return std::make_unique<TMXTParamWallShape>();
}

std::unique_ptr<TMXTShape> NewPoint(const zeb::IZEBRecord& sectionRow) {
  // With a section the shape takes both its polygon and its point; otherwise a default point shape
  // is made.
  if (const TMXTMultiPolygon2dEx* section = MXTElementSectionBuilder::SectionOf(sectionRow))
    return std::make_unique<TMXTPointShape>(section->GetPolygon(), section->GetPoint());
  return std::make_unique<TMXTPointShape>();
}

// ---- property writers ----

bool SetRowValue(const TParamSubRows& rows, std::string_view name, const base::Variant& value) {
  // The first row that has the field takes the value and the search stops, so a field present in
  // both the geometry and the element row changes only in the former. False means that no row has
  // it.
  for (const auto* row : {&rows.Geo, &rows.Attribute, &rows.Element})
    if (*row && (*row)->HasField(name)) {
      (*row)->SetValue(name, value);
      return true;
    }
  return false;
}

std::string RowText(const TParamSubRows& rows, std::string_view name) {
  // Same order as SetRowValue, so this reads the row that a write would change.
  for (const auto* row : {&rows.Geo, &rows.Attribute, &rows.Element})
    if (*row && (*row)->HasField(name)) return (*row)->GetAsString(name);
  return {};
}

// Looks in the database the row itself belongs to; a row without a table or database gives null.
std::shared_ptr<zeb::IZEBTable> DictionaryOf(const zeb::IZEBRecord& row, const std::string& name) {
  auto table = row.Table();
  auto db = table ? table->Database() : nullptr;
  return db ? db->TableByName(name) : nullptr;
}

// Builds the IsConcrete test as a table filter, limited to rows whose ElementTypeID is 0. Pos
// gives 0 when a word is absent.
std::string ConcreteWallFilter() {
  const std::string filter = std::string("(%s=0) and ((Pos('") + kConcrete +
                             "', Description) > 0) or (Pos('" + kConcreteShort +
                             "', Description) > 0)) and (Pos('" + kBlock + "', Description) = 0)";
  return base::StringReplace(filter, "%s", "ElementTypeID", false, false);
}

// A material that is already concrete is kept. Otherwise the Description of the matching
// dictionary row replaces it; without a dictionary or a match the text comes back unchanged.
std::string NormaliseWallMaterial(zeb::IZEBTable* materialDict, const std::string& material) {
  if (IsConcrete(material) || !materialDict) return material;
  auto row = materialDict->LocateByFilter(ConcreteWallFilter());
  return row ? row->GetAsString("Description") : material;
}

// Type and material are handled separately, so a missing dictionary skips only its own part. Type
// is written whenever a row matches, the material only when it changes.
void WriteConcreteWall(const TParamSubRows& rows) {
  if (!rows.Element) return;
  if (auto types = DictionaryOf(*rows.Element, "TypeDict"))
    if (auto row = types->LocateByFilter(ConcreteWallFilter()))
      SetRowValue(rows, "Type", base::Variant(row->GetAsInteger("Index")));
  auto materials = DictionaryOf(*rows.Element, "MaterialDict");
  const std::string material = RowText(rows, "Material");
  const std::string normal = NormaliseWallMaterial(materials.get(), material);
  if (normal != material) SetRowValue(rows, "Material", base::Variant(normal));
}

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
// The value must be finite and fit 32 bits, as the cast is undefined otherwise.
std::int32_t RoundHalfEven(double value) {
  return static_cast<std::int32_t>(std::nearbyint(value));
}

}  // namespace mxt::MXTParamSubWriters
