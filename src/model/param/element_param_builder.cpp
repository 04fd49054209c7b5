/*
 * Recomputes the values that follow from an element's section and stores them in its property
 * rows: width, height, perimeter, area, pier length and pile volume. UpdateElementParams sets up a
 * builder for one run, and Execute decides whether the model may be written, opens an update
 * bracket and calls the steps that suit the element type. The section object on the Element row
 * supplies the polygon, while GetSectionSize supplies the names of the fields that hold width and
 * height. Steps that lack a row or a section return without writing.
 */
#include "model/param/element_param_builder.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "base/math_utils.h"
#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/guards.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/intersect.h"
#include "geom/polygon.h"
#include "model/core/model_db_utils.h"
#include "model/core/model_exception.h"
#include "model/core/multi_select_data.h"

namespace mxt {

namespace {

// Areas are computed in 64 bits but stored in 32, which sets this limit: 46340 x 46340 still fits,
// 46341 x 46341 does not.
constexpr std::int64_t kMaxArea = std::numeric_limits<std::int32_t>::max();
constexpr int kBuilderDoorWin = 6, kPier = 3, kBeam = 15, kFoundationBeam = 47, kPile = 54;

const TMXTMultiPolygon2dEx* SectionOf(const zeb::IZEBRecord& elementRecord) {
  return MXTElementParamBuilder::SectionObjectOfRow(elementRecord);
}

bool TableHas(const zeb::IZEBRecord& row, const std::string& field) {
  return !field.empty() && row.HasField(field);
}

std::int64_t IntOf(const zeb::IZEBRecord& row, const std::string& field) {
  // A field the table lacks, or an empty field name, reads as 0, so callers need no test of their
  // own.
  return TableHas(row, field) ? row.GetAsInt64(field) : 0;
}

// The -1 for a table without the field takes the default branch of the section switch and fails
// the type tests of the pier and pile steps.
std::int32_t SectionTypeOf(const zeb::IZEBRecord& geo) {
  return geo.HasField("SectionTypeID") ? geo.GetAsInteger("SectionTypeID") : -1;
}

void WriteInt(zeb::IZEBRecord& row, const std::string& field, std::int64_t value) {
  row.SetAsInteger(field, static_cast<std::int32_t>(value));
}

void WriteArea(zeb::IZEBRecord& row, const char* field, std::int64_t area, const char* message) {
  // Raising before the conversion keeps an area that would wrap around out of the row. The -1 of
  // an outline without edges passes.
  if (area > kMaxArea) MXTElementParamBuilder::RaiseParamError(message);
  WriteInt(row, field, area);
}

}  // namespace

TMXTElementParamBuilder::TMXTElementParamBuilder(std::shared_ptr<zeb::IZEBRecord> elementRecord,
                                                 std::shared_ptr<zeb::IZEBTable> schema)
    : FElementRecord(std::move(elementRecord)), FSchema(std::move(schema)) {}

void TMXTElementParamBuilder::Execute() {
  auto table = FElementRecord->Table();
  auto db = table ? table->Database() : nullptr;
  // A record without a table, database or model leaves this nil; the open-for-change test and the
  // bracket are then skipped, but the values are still computed.
  auto model = db ? db->Model() : nullptr;
  // What a section derives is written only into a model open for change: a model that loads
  // or is open for reading keeps its rows as stored, and its elements read those.
  if (model && !model->IsOpenForChange()) return;
  // Held outside the condition so that it lives until the function ends, covering every write
  // below and closing also when one of them raises.
  std::unique_ptr<zeb::TZEBUpdateGuard> bracket;
  if (model) bracket = std::make_unique<zeb::TZEBUpdateGuard>(*model);
  if (UpdateSection) UpdateSectionValues();
  const std::int32_t type = FElementRecord->GetAsInteger("ElementTypeID");
  // Pier length and pile volume follow the section polygon and are refreshed even when
  // UpdateSection is off.
  if (type == kPier) UpdatePierLen();
  if (type == kPile) UpdatePileVolume();
}

void TMXTElementParamBuilder::UpdateSectionValues() {
  auto geo = MXTModelDBUtils::GetElementGeoRecord(FElementRecord);
  // Rows of section type 5 keep their stored sizes and areas.
  if (!geo || SectionTypeOf(*geo) == 5) return;
  const TMXTMultiPolygon2dEx* section = SectionOf(*FElementRecord);
  // The polygon is required even for types whose sizes come from the fields alone; without it
  // nothing in the row changes.
  if (!section || !section->GetPolygon()) return;
  const std::int32_t type = FElementRecord->GetAsInteger("ElementTypeID");
  if (type == kBuilderDoorWin) {
    MXTElementParamBuilder::UpdateOpeningArea(*geo, *section);
    return;
  }
  const auto [wf, hf] = MXTElementParamBuilder::GetSectionSize(FElementRecord, FSchema.get());

  // Section types without a case of their own keep perimeter and area at 0, and those zeros are
  // written to the row.
  std::int64_t w = 0, h = 0, perimeter = 0, area = 0;
  switch (const int st = SectionTypeOf(*geo); st) {
    case 0: {
      w = IntOf(*geo, wf);
      h = IntOf(*geo, hf);
      std::int64_t hm = h;
      // A beam whose end rises or falls is measured at its mean height. A null end height
      // means no change.
      if ((type == kBeam || type == kFoundationBeam) && geo->HasField("EndPtGradChangeHeight") &&
          !geo->IsNull("EndPtGradChangeHeight") &&
          IntOf(*geo, "SectionHeight") != geo->GetAsInt64("EndPtGradChangeHeight"))
        hm = base::Round(static_cast<double>(h + geo->GetAsInt64("EndPtGradChangeHeight")) / 2);
      // The mean height affects only perimeter and area; the height field keeps h. With w 300, h
      // 600 and end height 800, hm is 700, the perimeter 2000 and the area 210000.
      perimeter = (w + hm) * 2;
      area = w * hm;
      break;
    }
    case 1: {
      w = IntOf(*geo, wf);
      h = w;
      // For this type the width field holds the radius, and the height is set equal to it. A value
      // of 500 gives a perimeter of 3142 and an area of 785398.
      const double r = static_cast<double>(w);
      perimeter = base::Round(r * 2 * std::numbers::pi);
      area = base::Round(std::numbers::pi * r * r);
      break;
    }
    case 2:
    case 3: {
      const geom::THVNMultiPolygon2d& polygon = *section->GetPolygon();
      if (polygon.GetEdgeCount() == 0) {
        // An outline without edges has no box to measure, so -1 marks all four values as
        // undetermined.
        w = h = area = perimeter = -1;
      } else {
        // Width and height are the extents of the bounding box, while area and perimeter come from
        // the outline itself, so area need not equal width times height.
        const geom::THVNBox2d box = polygon.Box();
        w = base::Round(box.Width());
        h = base::Round(box.Height());
        area = base::Round(polygon.Area());
        perimeter = base::Round(polygon.Perimeter());
      }
      break;
    }
    default:
      (void)st;
      w = IntOf(*geo, wf);
      h = IntOf(*geo, hf);
      break;
  }

  // Width and height are written as a pair: when either field is missing, neither is touched.
  if (TableHas(*geo, wf) && TableHas(*geo, hf)) {
    // A null width stays null unless a positive one was derived, so a computed 0 or -1 does not
    // replace it.
    if (!geo->IsNull(wf) || w > 0) {
      // A width that shrinks below the axis offset takes the offset back to its default.
      if (geo->HasField("AxisOffset") && !geo->IsNull("AxisOffset") &&
          geo->GetAsFloat("AxisOffset") > static_cast<double>(w))
        geo->SetNull("AxisOffset");
      WriteInt(*geo, wf, w);
    }
    WriteInt(*geo, hf, h);
  }
  if (geo->HasField("Perimeter")) WriteInt(*geo, "Perimeter", perimeter);
  if (geo->HasField("Area")) WriteArea(*geo, "Area", area, kMsgSectionAreaTooLarge);
  if (geo->HasField("OpeningArea")) WriteArea(*geo, "OpeningArea", area, kMsgOpeningAreaTooLarge);
}

void TMXTElementParamBuilder::UpdatePierLen() {
  const TMXTMultiPolygon2dEx* section = SectionOf(*FElementRecord);
  auto geo = MXTModelDBUtils::GetElementGeoRecord(FElementRecord);
  if (!section || !section->GetPolygon() || section->GetPolygon()->GetCount() == 0 || !geo ||
      SectionTypeOf(*geo) <= 0 || !geo->HasField("Len"))
    return;
  const geom::THVNPolygon2d& first = section->GetPolygon()->GetItems(0);
  const geom::THVNBox2d box = first.Box();
  // The pier is measured along the lower side of the bounding box, between the first two points
  // where that side meets the outline of the first polygon.
  const geom::THVNLine2d lower({box.X1, box.Y1}, {box.X2, box.Y1});
  const auto points = geom::THVNIntersectFunc2d::Intersect(lower, first, false, geom::kTolerance);
  // Fewer than two meeting points, such as a single lowest corner, give length 0. The fraction is
  // cut off, not rounded: 799.6 is stored as 799.
  const double d = points.size() >= 2 ? points[0].DistanceTo(points[1]) : 0;
  geo->SetAsInteger("Len", static_cast<std::int32_t>(std::trunc(d)));
}

void TMXTElementParamBuilder::UpdatePileVolume() {
  const TMXTMultiPolygon2dEx* section = SectionOf(*FElementRecord);
  if (!section || !section->GetPolygon() || section->GetPolygon()->GetCount() == 0) return;
  const auto rows = MXTModelDBUtils::GetElementPropRecords(FElementRecord);
  // The rows are taken by position, so this depends on the order in which GetElementPropRecords
  // returns them.
  const auto& geo = rows[1];
  const auto& mxt = rows[2];
  if (!geo || !mxt) return;
  const int st = SectionTypeOf(*geo);
  if (st < 0 || st > 2) return;
  const double area = section->GetPolygon()->GetItems(0).Area();
  // An area of 250000 and a Height of 12000 give 3.0. Both volume fields receive this same value.
  const double volume = area * geo->GetAsFloat("Height") * 1e-9;
  mxt->SetAsFloat("Volume", volume);
  mxt->SetAsFloat("EarthVolume", volume);
}

namespace MXTElementParamBuilder {

void UpdateElementParams(const std::shared_ptr<zeb::IZEBRecord>& elementRecord,
                         const std::shared_ptr<zeb::IZEBTable>& schema, bool updateSection) {
  if (!elementRecord) return;
  TMXTElementParamBuilder builder(elementRecord, schema);
  // The flag has to be set before Execute, which reads it once during the run.
  builder.UpdateSection = updateSection;
  builder.Execute();
}

void UpdateOpeningArea(zeb::IZEBRecord& geoRecord, const TMXTMultiPolygon2dEx& section) {
  // A section without a polygon stores an opening area of 0 and does not keep the old value.
  const std::int64_t area = section.GetPolygon() ? base::Round(section.GetPolygon()->Area()) : 0;
  WriteArea(geoRecord, "OpeningArea", area, kMsgOpeningAreaTooLarge);
}

const TMXTMultiPolygon2dEx* SectionObjectOfRow(const zeb::IZEBRecord& elementRecord) {
  // Only a section: an axis grid's row carries its grid.
  return TMXTMultiPolygon2dEx::IsSectionObject(elementRecord.UserObject());
}

void RaiseParamError(const std::string& message) {
  throw EMXTException(message, -1);
}

// Returns field names, not sizes. The defaults apply unless the element type or its schema row
// names others.
std::pair<std::string, std::string> GetSectionSize(
    const std::shared_ptr<zeb::IZEBRecord>& elementRecord, const zeb::IZEBTable* schema) {
  std::pair<std::string, std::string> names{"SectionWidth", "SectionHeight"};
  const std::int32_t type = elementRecord->GetAsInteger("ElementTypeID");
  constexpr int kBedding = 55;
  if (type == kBedding) {
    auto geo = MXTModelDBUtils::GetElementGeoRecord(elementRecord);
    // A bedding never consults the schema. With a nonzero Shape, SectionHeight takes the role of
    // the width and Thickness that of the height.
    if (geo && geo->HasField("Shape") && geo->GetAsInteger("Shape") != 0)
      return {"SectionHeight", "Thickness"};
    return names;
  }
  if (!schema) return names;
  auto row = schema->Locate("ElementTypeID", base::Variant(type));
  if (!row) return names;
  // Each name is replaced on its own and a blank entry keeps the default: a row naming only the
  // height field "Thickness" gives SectionWidth and Thickness.
  if (const std::string w = row->GetAsString("SectionWidthFieldName"); !base::Trim(w).empty())
    names.first = base::Trim(w);
  if (const std::string h = row->GetAsString("SectionHeightFieldName"); !base::Trim(h).empty())
    names.second = base::Trim(h);
  return names;
}

}  // namespace MXTElementParamBuilder

}  // namespace mxt
