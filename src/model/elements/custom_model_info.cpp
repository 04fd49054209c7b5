// The information table of a model element: ids, floor, names, its properties, volume and
// plan extent, as the element's property page lists them.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/format.h"
#include "base/hash.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/xir.h"
#include "geom/curve.h"
#include "geom/polygon.h"
#include "geom/solid_polyhedron.h"
#include "model/core/axis_grid_service.h"
#include "model/core/axis_intersections.h"
#include "model/core/common_utils.h"
#include "model/core/edo_container.h"
#include "model/core/edo_prop_values.h"
#include "model/core/prop_expr_parser.h"
#include "model/core/prop_values_intf.h"
#include "model/core/shape_kinds.h"
#include "model/elements/custom_model_element.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/point_shape.h"
#include "platform/zeb_classes.h"

namespace mxt {

namespace {

using TInfo = base::TStrKeyHash<std::string>;

// Replaces the value when the caption is already there, so a caption stands once in the table and
// the last writer wins. GetInfoTable leans on this when two records carry a property with the same
// caption.
void Put(TInfo& info, const std::string& caption, std::string value) {
  if (auto* node = info.FindNode(caption))
    node->Value = std::move(value);
  else
    info.Add(caption, std::move(value));
}

// Gives empty text for a null row and for a row without the field, so callers can hand over the
// result of a reference without checking it first.
std::string DescriptionOf(const std::shared_ptr<zeb::IZEBRecord>& row) {
  return row && row->HasField("Description") ? row->GetAsString("Description") : std::string();
}

// Callers divide millimetres by 1000 before the call, so the three places kept are whole
// millimetres: 12345.6 mm comes in as 12.3456 and leaves as 12.346.
std::string ThreeDecimals(double x) {
  return base::FloatToStr(MXTCommonUtils::RoundTo(3, x));
}

std::string PickListText(const zeb::IZEBField& field) {
  // The text is matched against the stored side of the pick items. The first match gives its
  // caption; without a schema or a match the text itself is returned, so an unlisted value still
  // shows.
  std::string value = field.GetDisplayText();
  // A pick list shows the caption of the item stored.
  if (auto schema = field.Schema())
    for (const auto& [display, stored] : schema->PickItems())
      if (stored == value) return display;
  return value;
}

// Tells a property that is not defined from one that is defined but empty: both give empty text,
// but found is false just for the first. It is set on every call, so callers can reuse one
// variable.
std::string ExtPropOf(const zeb::IZEBFieldSchema* schema, const char* code, bool& found) {
  auto defs = schema ? schema->ExtPropDefs() : nullptr;
  auto def = defs ? defs->Find(code) : nullptr;
  found = def != nullptr;
  return def ? def->GetValue() : std::string();
}

}  // namespace

// An expression can depend on the place it is evaluated at, so a point is set first. A line shape
// gives its start or end and takes precedence over boxCentre; otherwise the centre of the 3D box
// or of the plan outline serves. With none of these SetPoint is not called. Read value only after
// a true result.
bool TMXTCustomModelEdo::EvaluateElevText(const std::string& text, bool atLineEnd,
                                          bool boxCentre, double& value) const {
  auto* self = const_cast<TMXTCustomModelEdo*>(this);
  IPropExprParserManager& evaluator = self->GetElevCalculator();
  TMXTShape* shape = GetShape();
  auto line = shape ? MXTShapeKinds::AsLineShape(shape) : nullptr;
  if (line && line->GetLine()) {
    evaluator.SetPoint(atLineEnd ? line->GetLine()->EndPt() : line->GetLine()->StartPt());
  } else if (boxCentre) {
    const TMXTBox3d box = self->GetBox();
    evaluator.SetPoint({(box.MinX + box.MaxX) / 2, (box.MinY + box.MaxY) / 2});
  } else if (auto outline = GetOutline2d(); outline && outline->GetCount() > 0) {
    const auto box = outline->Box();
    evaluator.SetPoint({(box.X1 + box.X2) / 2, (box.Y1 + box.Y2) / 2});
  }
  // Just base::Exception is turned into false; an exception of another type passes through to the
  // caller.
  try {
    evaluator.Evaluate(text, value);
  } catch (const base::Exception&) {
    return false;  // an expression that does not evaluate is shown as written
  }
  return true;
}

// Builds the table text in two steps: the pick list caption or display text, then, for a name
// containing "Elev", the evaluated height in metres in brackets. An expression that comes to 3600
// mm is shown as the expression followed by "(3.6)".
std::string TMXTCustomModelEdo::InfoValueOf(const zeb::IZEBField& field) const {
  auto schema = field.Schema();
  std::string value = PickListText(field);
  const std::string name = schema ? schema->Name() : std::string();
  // A plain number is returned as it is stored, without conversion to metres; just a text that is
  // not a number goes to the evaluator.
  if (name.find("Elev") == std::string::npos || value.empty() || base::IsNumeric(value))
    return value;
  // An elevation written as an expression also shows what it comes to.
  double x = 0;
  // "End" anywhere in the name selects the end point of a line shape. BuildPropSummary decides the
  // same by three full names, so a newly named end property has to be considered in both places.
  if (!EvaluateElevText(value, name.find("End") != std::string::npos, true, x)) return value;
  return value + "(" + ThreeDecimals(x / 1000) + ")";
}

// Works in two passes. The first walks the template's fields and collects the element's own fields
// whose VisibleFlag holds; the second formats them in OrderNum order, one line for each. The
// template supplies names and flag context, while the values shown come from the element.
std::string TMXTCustomModelEdo::BuildPropSummary(const zeb::IZEBRecord& templateRow) const {
  struct TShown {
    std::shared_ptr<zeb::IZEBField> Field;
    std::string Name;
    int Order;
  };
  const auto& values = GetPropValues();
  auto mxt = GetMXTRecord();
  auto geo = GetGeoRecord();
  std::vector<TShown> shown;
  // Without property values the loop does not start and the summary is empty.
  for (int i = 0; values && i < templateRow.FieldCount(); ++i) {
    auto templateSchema = templateRow.Field(i)->Schema();
    if (!templateSchema) continue;
    const std::string name = templateSchema->Name();
    auto prop = values->FindField(name);
    auto schema = prop ? prop->Schema() : nullptr;
    if (!schema) continue;
    bool found = false;
    const std::string visible = ExtPropOf(schema.get(), "VisibleFlag", found);
    // A property that defines no VisibleFlag is left out, just like one whose flag is false.
    if (!found) continue;
    // The flag is an expression over the fields of a record, so it is evaluated on the record that
    // holds the property: the MXT record first, then the geo record, and the template row when
    // neither has it.
    const zeb::IZEBRecord* context = &templateRow;
    if (mxt && mxt->HasField(name))
      context = mxt.get();
    else if (geo && geo->HasField(name))
      context = geo.get();
    try {
      auto result = context->Evaluate(visible);
      if (!result || !MXTEDOPropValues::ExtPropToBoolean(result->GetAsString())) continue;
    } catch (const base::Exception&) {
      continue;  // a flag that does not evaluate shows nothing
    }
    // A missing or unreadable OrderNum counts as 10000, which puts the property after those with
    // smaller numbers. The cast drops fractions, so 2.7 sorts as 2.
    const std::string order = ExtPropOf(schema.get(), "OrderNum", found);
    shown.push_back({prop, name, found ? static_cast<int>(base::StrToFloatDef(order, 10000)) : 10000});
  }
  // The sort must be stable: properties with equal numbers, among them those that fell back to
  // 10000, keep the template's order.
  std::stable_sort(shown.begin(), shown.end(),
                   [](const TShown& a, const TShown& b) { return a.Order < b.Order; });

  std::string text;
  for (const auto& [field, name, order] : shown) {
    auto schema = field->Schema();
    bool found = false;
    // Here found is not looked at: a property without a unit and one with an empty unit are both
    // shown without brackets.
    const std::string unit = ExtPropOf(schema.get(), "Unit", found);
    std::string v;
    if (schema && !schema->PickItems().empty()) {
      v = PickListText(*field);
    } else {
      // The display text is put in v before the call, so it remains the text shown if
      // GetCalcPropText leaves v alone.
      v = field->GetDisplayText();
      GetCalcPropText(*field, v);
    }
    const bool elev = name.find("Elev") != std::string::npos;
    double x = 0;
    // Areas bypass the text built above and start again from the stored integer in square
    // millimetres: 2500000 becomes 2.5.
    if (unit == "m2") {
      v = base::FloatToStr(static_cast<double>(field->GetAsInteger()) / 1000000);
    } else if (unit == "m" && !elev) {
      // Lengths are kept in millimetres, so 2400 becomes 2.4; a text that is not a number stays as
      // it is.
      if (base::TryStrToFloat(v, x)) v = ThreeDecimals(x / 1000);
    } else if (unit == "m" && elev) {
      // These three names are evaluated at the end point of a line shape, other elevations at its
      // start.
      const bool atEnd = base::SameText(name, "EndElev") || base::SameText(name, "EndPtTopElev") ||
                         base::SameText(name, "EndPtBottomElev");
      if (base::TryStrToFloat(v, x)) {
        // A numeric elevation is shown without scaling, except under this one caption, whose
        // number is in millimetres: 3000 becomes 3 there and stays 3000 elsewhere.
        v = schema && schema->Caption() == "相对底标高" ? ThreeDecimals(x / 1000)
                                                        : base::FloatToStr(x);
      } else if (!v.empty() && EvaluateElevText(v, atEnd, false, x)) {
        // The evaluator answers in millimetres, hence the division. The written expression stays
        // in front, and if evaluation fails it stands alone.
        v += "(" + ThreeDecimals(x / 1000) + ")";
      }
    }
    const std::string caption = schema && !schema->Caption().empty() ? schema->Caption() : name;
    // GetSectionText searches the finished text for a line of exactly this form, caption, unit in
    // brackets, colon, space, value. A change of the format here must be made there too.
    text += unit.empty() ? caption + ": " + v : caption + "(" + unit + "): " + v;
    text += "\r\n";
  }
  return text;
}

std::string TMXTCustomModelEdo::GetSectionText() const {
  const std::string code = base::Trim(GetTypeCode());
  if (code.empty()) return {};
  std::string text = "构件名称：" + GetName() + "\r\n";
  // The element type's summary template: the first row of its table in the model.
  auto row = GetEDORecord();
  // Walks from the element's row to its table and model, checking each link. If one is missing, or
  // the template table has no row, the text ends after the name line.
  auto table = row ? row->Table() : nullptr;
  auto model = table ? table->Model() : nullptr;
  auto templates = model ? model->FindTable("Business", code) : nullptr;
  if (templates && templates->Count() > 0) text += BuildPropSummary(*templates->Item(0));
  const int type = GetElementTypeID();
  const auto& values = GetPropValues();
  // The fields are tested for existence before GetInteger reads them; an element lacking one of
  // the three keeps its single height.
  if ((type == 15 || type == 47) && values && values->HasField("SectionTypeID") &&
      values->HasField("SectionHeight") && values->HasField("EndPtGradChangeHeight") &&
      values->GetInteger("SectionTypeID") == 0) {
    const std::int32_t height = values->GetInteger("SectionHeight");
    const std::int32_t end = values->GetInteger("EndPtGradChangeHeight");
    if (height != end) {
      // A beam whose height changes towards its end shows both heights.
      const std::string from = "截面高度(mm): " + std::to_string(height);
      // With heights 600 and 400 the value "600" becomes "600/400". The new text begins with the
      // old one, so the search has to go on behind the replacement; resuming at the same position
      // would find it again without end.
      const std::string to = from + "/" + std::to_string(end);
      for (std::size_t at = text.find(from); at != std::string::npos;
           at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    }
  }
  return text;
}

namespace {

// Rounds to whole millimetres before dividing: 3600.4 becomes 3600 and then "3.600".
std::string Metres(double mm) {
  return base::Format("%.3f", {std::round(mm) / 1000});
}

// The face elevation model's pairs: its elevations in metres, or the curved top's sizes.
void PutElevModel(TInfo& info, const TMXTFaceShape& face) {
  const TMXTFaceElevInfo& model = face.GetFaceElevInfo();
  // Both captions are written each time, one of them blank, so the table has the same rows whether
  // the curve is given by radius or by rise.
  auto radiusOrRise = [&](bool byRadius, double spanOrRadius, double rise) {
    Put(info, "半径", byRadius ? base::FloatToStr(spanOrRadius) : std::string());
    Put(info, "拱高", byRadius ? std::string() : base::FloatToStr(rise));
  };
  // The first cast that succeeds decides. A new elevation type derived from one of these must be
  // tested before its base, or the base's branch would take it.
  if (const auto* plane = dynamic_cast<const TMXTPlaneElevInfo*>(&model)) {
    (void)plane;
    // The cast just identifies the kind; the elevation itself is read from the face.
    Put(info, "标高信息", Metres(face.GetTopElev()));
  } else if (const auto* three = dynamic_cast<const TMXT3PtElevInfo*>(&model)) {
    Put(info, "标高信息",
        Metres(three->GetPoint1().Elevation) + "," + Metres(three->GetPoint2().Elevation) + "," +
            Metres(three->GetPoint3().Elevation));
  } else if (const auto* edgeVertex = dynamic_cast<const TMXTEdgeVertexElevInfo*>(&model)) {
    Put(info, "标高信息",
        Metres(edgeVertex->GetEdgeElev()) + "," + Metres(edgeVertex->GetVertex().Elevation));
  } else if (const auto* edge = dynamic_cast<const TMXTEdgeElevInfo*>(&model)) {
    // The slope is not a length: multiplying and dividing by 1000 merely rounds it to three
    // places, while the elevation beside it is converted to metres.
    Put(info, "标高信息",
        Metres(edge->GetElev()) + "," +
            base::Format("%.3f", {std::round(edge->GetSlope() * 1000) / 1000}));
  } else if (const auto* arch = dynamic_cast<const TMXTArchElevInfo*>(&model)) {
    radiusOrRise(arch->GetByRadius(), arch->GetSpanOrRadius(), arch->GetRise());
  } else if (const auto* sphere = dynamic_cast<const TMXTSphereElevInfo*>(&model)) {
    radiusOrRise(sphere->GetByRadius(), sphere->GetSpanOrRadius(), sphere->GetRise());
    // One number serves as radius or as span depending on the flag, so it may appear as the chord
    // just when the flag is off.
    Put(info, "弦长",
        sphere->GetByRadius() ? std::string() : base::FloatToStr(sphere->GetSpanOrRadius()));
  } else if (const auto* cone = dynamic_cast<const TMXTConeElevInfo*>(&model)) {
    Put(info, "拱高", base::FloatToStr(cone->GetHeight()));
  }
}

// Flights: the direction up their start step; floor finishes and roofs: the upturn of every
// edge (vertical waterproofing, rolled edge).
void PutSpecialEdges(TInfo& info, int type, TMXTFaceShape& face) {
  if (type != 30 && type != 33 && type != 67) return;
  // Edges of all rings are laid out in one list, ring after ring, because the edge infos are
  // addressed by one running index. The list owns the edge objects for the length of the call.
  std::vector<std::unique_ptr<geom::THVNCustomLine2d>> edges;
  for (int k = 0; k < face.Outline().GetCount(); ++k)
    for (int e = 0; e < face.Outline().GetItems(k).GetEdgeCount(); ++e)
      edges.push_back(face.Outline().GetItems(k).GetEdge(e));
  // The smaller count keeps the index valid in both lists when they differ in length.
  const int count = std::min(static_cast<int>(edges.size()), face.GetEdgeInfoCount());
  if (type == 30) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      auto* start = dynamic_cast<IRecStairsStartEdgeInfo*>(face.GetEdgeInfo(i));
      if (!start || !start->GetIsStart() || !edges[i]) continue;
      const geom::THVNVector2d d = edges[i]->StartDirection().RotateHalfPi().Normal();
      double angle = std::atan2(d.Y, d.X);
      // atan2 answers between -180 and 180 degrees; negative angles are turned into 180 to 360, so
      // the direction (0, -1) gives 270. A negative angle within the tolerance is set to 0
      // instead, or rounding noise would show as 360.
      if (angle < -geom::kTolerance) angle += 2 * std::numbers::pi;
      if (angle < 0) angle = 0;
      // Assigned, not appended: with several start edges the last one is shown, and with none the
      // entry is blank.
      text = base::FloatToStr(std::round(angle * 180 / std::numbers::pi * 1000) / 1000);
    }
    Put(info, "起始踏步", text);
    return;
  }
  std::string text;
  // Runs over every edge, not just those with an info. An edge without one adds 0, so a number's
  // place in the list still tells which edge it belongs to.
  for (int i = 0; i < static_cast<int>(edges.size()); ++i) {
    double height = 0;
    IEdgeInfo* edge = i < count ? face.GetEdgeInfo(i) : nullptr;
    if (auto* waterproof = dynamic_cast<IFloorFinishEdgeInfo*>(edge))
      height = waterproof->GetValue();
    if (auto* rolled = dynamic_cast<IRolledEdgeFactorEdgeInfo*>(edge)) height = rolled->GetFactor();
    if (!text.empty()) text += ", ";
    text += base::FloatToStr(std::round(height * 1000) / 1000);
  }
  Put(info, type == 33 ? "立面防水" : "屋面卷边", text);
}

// Where the column's section stands against the nearest axis intersection, in the
// column's own frame.
std::string ColumnOffsetText(const TMXTElementDrawObj& column, const TMXTPointShape& shape) {
  const geom::THVNPoint3d at = shape.GetInsertPoint3d();
  const geom::THVNVector2d p{at.X, at.Y};
  // Starting at the column itself makes the axis offset zero when there is no container, axis
  // service or intersection; the result then depends on the base point alone.
  geom::THVNVector2d nearest = p;
  if (TMXTEDOContainer* container = TMXTEDOContainer::Of(column))
    if (const auto& axes = container->GetAxisService()) {
      double best = 1.7e308;
      const TMXTAxisInts& ints = axes->GetAxisInts();
      for (int i = 0; i < ints.Count(); ++i) {
        const double d = (ints.GetItem(i).Point - p).Length();
        // The strict comparison keeps the first of several equally near intersections.
        if (d < best) {
          best = d;
          nearest = ints.GetItem(i).Point;
        }
      }
    }
  // Turning by the negative angle brings the plan vector into the column's frame; the output flips
  // the sign. With angle 0, base point (0, 0), column (1200, 1950) and intersection (1000, 2000)
  // the offset is (-200, 50) and the values printed are 200 and -50.
  const geom::THVNVector2d offset = (nearest - p).Rotate(-shape.GetAngle()) + shape.GetBasePoint();
  auto round3 = [](double v) { return std::round(v * 1000) / 1000; };
  return base::Format("%f, %f", {round3(-offset.X), round3(-offset.Y)});
}

}  // namespace

// Fills the table from general to special: ids and names, then the properties of both records,
// then what is measured on body, face and outline. Since Put overwrites, a later entry replaces an
// earlier one with the same caption. The caller owns the table.
std::unique_ptr<base::TStrKeyHash<std::string>> TMXTCustomModelEdo::GetInfoTable() const {
  auto info = std::make_unique<TInfo>(257);
  Put(*info, "图元ID", std::to_string(GetEDOID()));
  if (TMXTElementDrawObj* parent = GetParentEDO())
    Put(*info, "父图元ID", std::to_string(parent->GetEDOID()));
  Put(*info, "楼层", DescriptionOf(GetFloorRecord()));
  auto element = GetElementRecord();
  Put(*info, "名称", DescriptionOf(element));
  Put(*info, "构件类型", DescriptionOf(element ? element->Ref("~ElementTypeID") : nullptr));
  if (element && element->HasField("ElementPID") && !element->IsNull("ElementPID"))
    Put(*info, "父构件名称", DescriptionOf(element->Ref("~ElementPID")));

  const auto& values = GetPropValues();
  // The MXT record comes second, so its entry stands where both records have a property of the
  // same caption.
  for (const auto& row : {GetGeoRecord(), GetMXTRecord()}) {
    if (!row) continue;
    for (int i = 0; i < row->FieldCount(); ++i) {
      auto schema = row->Field(i)->Schema();
      if (!schema) continue;
      const std::string& name = schema->Name();
      if (name == "ID" || name == "ElementID" || name == "SummaryType" ||
          schema->DataType() == zeb::TZEBDataType::dtBlob ||
          schema->DataType() == zeb::TZEBDataType::dtUnstored)
        continue;
      // The element's own value of the property, where it keeps one.
      auto field = values ? values->FindField(name) : nullptr;
      // The value may come from the element's property values or the record, but the caption is
      // taken from the record's schema in both cases.
      if (!field) field = row->Field(i);
      Put(*info, schema->Caption().empty() ? name : schema->Caption(), InfoValueOf(*field));
    }
  }

  auto* self = const_cast<TMXTCustomModelEdo*>(this);
  const auto* face = dynamic_cast<const TMXTFaceShape*>(GetShape());
  // Without a body neither volume nor area is entered. Cubic millimetres are rounded to
  // thousandths of a cubic metre: 2400000000 becomes 2400 and then 2.4.
  if (auto body = self->BuildCalcBody(InfoVolumeFromPlainBody(), false, 0)) {
    Put(*info, "体积", base::FloatToStr(std::round(body->GetVolume() / 1000000) / 1000));
    // The body's last face is the face shape's top.
    if (face && body->FaceCount() > 0)
      Put(*info, "面积",
          base::FloatToStr(std::round(body->FaceArea(body->FaceCount() - 1) / 1000) / 1000));
  }
  if (face) {
    PutElevModel(*info, *face);
    PutSpecialEdges(*info, GetElementTypeID(), const_cast<TMXTFaceShape&>(*face));
  }
  const int type = GetElementTypeID();
  if (type == 25 || type == 26)
    if (const auto* point = dynamic_cast<const TMXTPointShape*>(GetShape()))
      Put(*info, "标注信息", ColumnOffsetText(*self, *point));
  // The extent is given in model units, without the conversion to metres used for elevations.
  if (auto outline = GetOutline2d(); outline && outline->GetCount() > 0) {
    const auto box = outline->Box();
    Put(*info, "坐标信息", base::Format("%.1f, %.1f, %.1f, %.1f", {box.X1, box.Y1, box.X2, box.Y2}));
  }
  return info;
}

}  // namespace mxt
