/*
 * Works out the 2D section outline of building elements from their _GEO rows and hangs it on the
 * Element row as its user object. The work has two steps: const Plan methods read the rows and
 * return a TPlanned, then Apply attaches or frees the section and, where the plan asks, has the
 * stored section values updated. BuildSection rebuilds one row; BuildModelSections goes through a
 * model and may plan chunks of rows on helper threads, but applies them on the calling thread in
 * row order. A sharded registry remembers the attached sections, so those of deleted rows can be
 * freed at close. The shared builder, which holds the field schema, sits behind one lock. A
 * separate last part turns changes of draw objects into increment log items through registered
 * hooks.
 */
#include "model/param/element_section_builder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <iterator>
#include <mutex>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "base/str_utils.h"
#include "base/task_pool.h"
#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "framework/sys_model_manager.h"
#include "geom/intersect.h"
#include "geom/search_poly.h"
#include "geom/transform2d.h"
#include "model/core/common_utils.h"
#include "model/core/element_draw_obj.h"
#include "model/core/load_helpers.h"
#include "model/core/model_db_utils.h"
#include "model/core/model_exception.h"
#include "model/core/multi_select_data.h"
#include "model/core/zeb_data_source.h"
#include "model/param/element_param_builder.h"
#include "model/param/param_poly_builder.h"
#include "model/param/param_sub_rows.h"

namespace mxt {

namespace {

constexpr double kSectionTol = geom::kTolerance;
// Element type ids, compared with "ElementTypeID" of an Element row and with the row ids of
// "ElementTypeDict". They decide which Plan method a row gets, so a new section rule needs its id
// in BuildSection, PlanModelRow and the table filter of BuildModelSections.
constexpr int kSectionDoorWin = 6, kSwingWin = 10, kSectionDormer = 11, kSpiralSlab = 21,
              kColumn = 25, kTieColumn = 26, kColumnCap = 27, kColumnBase = 28, kStair = 29,
              kSpiralFlight = 31, kStripFD = 51, kBalcony = 66, kAxisGrid = 74, kStripFDUnit = 81,
              kIsolatedFDUnit = 82, kPileCapUnit = 83;
constexpr char kSchemaTable[] = "ElementSectionFieldSchema";
// A model with this many section rows has them worked out on the load's helpers, in chunks of
// kSectionsChunk rows.
constexpr std::size_t kSectionsAheadRows = 4096, kSectionsChunk = 256;

using TRecordPtr = std::shared_ptr<zeb::IZEBRecord>;
using TMultiPolygon = geom::THVNMultiPolygon2d;

std::int32_t TypeOf(const zeb::IZEBRecord& elementRecord) {
  return elementRecord.GetAsInteger("ElementTypeID");
}

// Types whose outline can come from the "InsertPt" blob. Both build paths use it just for rows
// without parametric sub elements; with them the row keeps to the rule of its "SectionTypeID".
bool IsInsertPtType(std::int32_t type) {
  return type == kSwingWin || type == kSectionDormer || type == kStair || type == kBalcony;
}

// A missing field counts as 0, and callers lean on that: without "ColumnCapType" a cap is built by
// case 0, without "ColumnBaseType" a base by its case 0, and a missing size gives a layer of size
// 0.
std::int32_t IntField(const zeb::IZEBRecord& row, std::string_view field) {
  return row.HasField(field) ? row.GetAsInteger(field) : 0;
}

double FloatField(const zeb::IZEBRecord& row, std::string_view field) {
  return row.HasField(field) ? row.GetAsFloat(field) : 0;
}

// "SectionInfo" is a text in some tables and a length-prefixed text blob in others.
std::string SectionInfoText(const zeb::IZEBRecord& geo) {
  if (!geo.HasField("SectionInfo") || geo.IsNull("SectionInfo")) return {};
  auto field = geo.Field("SectionInfo");
  if (field->DataType() == zeb::TZEBDataType::dtBlob)
    return MXTCommonUtils::BlobToText(geo.GetValue("SectionInfo"));
  return geo.GetAsString("SectionInfo");
}

// Empty or blank text gives a default point instead of reaching the parser, as the point part of a
// section text may be left out.
geom::THVNVector2d PointOfText(const std::string& text) {
  const std::string trimmed = base::Trim(text);
  return trimmed.empty() ? geom::THVNVector2d() : geom::THVNVector2d::ParseString(trimmed);
}

std::unique_ptr<TMultiPolygon> Single(geom::THVNPolygon2d polygon) {
  auto result = std::make_unique<TMultiPolygon>();
  result->Add(std::move(polygon));
  return result;
}

geom::THVNPolygon2d Rect(double width, double height) {
  return geom::THVNPolygon2d::FromRect({0, 0}, width, height);
}

geom::THVNPolygon2d Circle(double radius) {
  return geom::THVNPolygon2d::FromCircle({0, 0}, radius);
}

// Every section object attached here, with the table of the row it was made for. A row's
// user object goes with the row when the row is deleted (by a command or its undo), while a
// shape of the deleted element may still point at the section until its container lets the
// element go; the close frees what its deleted rows left here.
// Kept in shards by the section's address: two models building their sections side by side
// would otherwise wait on one lock at every section.
struct TAttachedSections {
  struct alignas(64) TShard {  // a cache line or more each: no shard slows its neighbours
    std::mutex Lock;
    std::unordered_map<const TMXTMultiPolygon2dEx*, const zeb::IZEBTable*> Tables;
  };
  static constexpr int kShardBits = 4;
  std::array<TShard, 1u << kShardBits> Shards;

  // The multiplication spreads the address over the high bits, since the low bits of aligned heap
  // addresses are much alike. Shifting by 64 - 4 = 60 leaves the top four bits, a number from 0 to
  // 15, so the index stays within the 16 shards. The same address gives the same shard, which the
  // erase in FreeSection depends on.
  TShard& Of(const TMXTMultiPolygon2dEx* section) {
    const auto at = reinterpret_cast<std::uintptr_t>(section) * 0x9E3779B97F4A7C15ull;
    return Shards[at >> (64 - kShardBits)];
  }
  // Room for about this many more, made once rather than as they come.
  void Reserve(std::size_t more) {
    // An even share and an eighth more, as the addresses don't spread perfectly: 4096 more
    // sections give 4096 / 16 + 4096 / 128 = 256 + 32 = 288 places in a shard.
    const std::size_t each = more / Shards.size() + more / (8 * Shards.size());
    for (auto& shard : Shards) {
      std::lock_guard lock(shard.Lock);
      shard.Tables.reserve(shard.Tables.size() + each);
    }
  }
};

TAttachedSections& AttachedSections() {
  static TAttachedSections attached;
  return attached;
}

std::unique_ptr<TMXTMultiPolygon2dEx> Made(std::unique_ptr<TMultiPolygon> polygon,
                                           const geom::THVNVector2d& point, std::string name = {}) {
  auto section = std::make_unique<TMXTMultiPolygon2dEx>(std::move(polygon), point);
  section->SetName(std::move(name));
  return section;
}

// Takes the new section into the row's object (refilled in place when there is one).
void Attach(zeb::IZEBRecord& elementRecord, std::unique_ptr<TMXTMultiPolygon2dEx> section) {
  // Refilling keeps the address of the section, so shapes that already point at it see the new
  // outline, and its registry entry stays right. An object without a polygon can't be refilled and
  // takes the path below.
  if (auto* existing = static_cast<TMXTMultiPolygon2dEx*>(elementRecord.UserObject());
      existing && existing->GetPolygon()) {
    *existing->GetPolygon() = std::move(*section->GetPolygon());
    existing->SetPoint(section->GetPoint());
    existing->SetName(section->GetName());
    return;
  }
  // The old section has to go first: SetUserObject below replaces the row's pointer, after which
  // the old one could no longer be reached through the row.
  MXTElementSectionBuilder::FreeSection(elementRecord);
  {
    auto& shard = AttachedSections().Of(section.get());
    std::lock_guard lock(shard.Lock);
    // Registered with the address of the row's table as a plain key, which FreeSections compares
    // to tell the sections of one model from those of another. The unique_ptr still owns the
    // section here and gives it up at the last statement.
    shard.Tables.emplace(section.get(), elementRecord.Table().get());
  }
  elementRecord.SetUserObject(section.release());
}

// The layers of a column cap or base, united and tidied; nil without layers, or when the
// union cannot be formed.
std::unique_ptr<TMultiPolygon> UniteLayers(const std::vector<geom::THVNPolygon2d>& layers) {
  // An unknown cap or base type ends here, as its switch leaves the list empty.
  if (layers.empty()) return nullptr;
  std::vector<TMultiPolygon> items;
  for (const auto& layer : layers) items.push_back(*Single(layer));
  // Addresses are taken in a second loop, once items has stopped growing; a push_back may move the
  // elements and leave earlier pointers dangling.
  std::vector<const TMultiPolygon*> pointers;
  for (const auto& item : items) pointers.push_back(&item);
  bool ok = true;
  auto result = std::make_unique<TMultiPolygon>(
      geom::THVNIntersectFunc2d::MergePolygons(pointers, nullptr, kSectionTol, &ok));
  if (!ok) return nullptr;  // no section rather than a wrong one
  for (int i = 0; i < result->GetCount(); ++i) result->GetItems(i).Normalize(kSectionTol);
  return result;
}

// A missing model, table or row gives an empty name, so a section can be built without the library
// of parametric polygons at hand.
std::string ParamPolyName(std::int32_t id) {
  auto model = orva::TORVASysModelManager::Instance().GetSysModel("ParamPoly.ZEB");
  auto table = model ? model->FindTable("DB", "ParamPoly") : nullptr;
  auto row = table ? table->Locate("ParamPolyID", base::Variant(id)) : nullptr;
  return row ? row->GetAsString("PolyName") : std::string();
}

// The shared builder (one per program run) and the lock around its slot.
std::mutex gBuilderLock;
std::unique_ptr<TMXTElementSectionBuilder> gBuilder;

// The caller must hold gBuilderLock. The schema counts for the first call alone; while a builder
// exists a later schema is ignored, until FreeSections drops the builder.
TMXTElementSectionBuilder& SharedBuilder(const std::shared_ptr<zeb::IZEBTable>& schema) {
  if (!gBuilder) gBuilder = std::make_unique<TMXTElementSectionBuilder>(schema);
  return *gBuilder;
}

}  // namespace

// What is to be done with one row, worked out without changing it. None leaves the row as it is,
// Free drops its section, and Attach hands over Section. Keeping this apart from Apply is what
// lets helper threads plan rows while one thread changes them.
struct TMXTElementSectionBuilder::TPlanned {
  enum class TAction { None, Free, Attach };
  TAction Action = TAction::None;
  TRecordPtr Element;
  std::unique_ptr<TMXTMultiPolygon2dEx> Section;
  bool Params = false;  // the row's stored section values follow the section attached
};

TMXTElementSectionBuilder::TMXTElementSectionBuilder(std::shared_ptr<zeb::IZEBTable> schema)
    : FSchema(std::move(schema)) {}

// Carries out a plan, and consumes it. The section is attached before the stored values are
// updated, because those are worked out from the section object on the row. An exception from the
// update therefore leaves the new section attached.
void TMXTElementSectionBuilder::Apply(TPlanned&& planned) {
  switch (planned.Action) {
    case TPlanned::TAction::None:
      return;
    case TPlanned::TAction::Free:
      MXTElementSectionBuilder::FreeSection(*planned.Element);
      return;
    case TPlanned::TAction::Attach:
      AttachTo(*planned.Element, std::move(planned.Section));
      if (planned.Params)
        MXTElementParamBuilder::UpdateElementParams(planned.Element, FSchema, true);
      return;
  }
}

namespace {

using TPlanned = TMXTElementSectionBuilder::TPlanned;

TPlanned Attaching(const TRecordPtr& elementRecord, std::unique_ptr<TMXTMultiPolygon2dEx> section,
                   bool params = false) {
  TPlanned planned;
  planned.Action = TPlanned::TAction::Attach;
  planned.Element = elementRecord;
  planned.Section = std::move(section);
  planned.Params = params;
  return planned;
}

}  // namespace

// Builds the outline by "SectionTypeID": 0 a rectangle, 1 a circle, 2 a polygon stored as text, 3
// a parametric polygon. Nil means there is no section, for an unknown type or missing size fields,
// and PlanTyped turns that into a Free. The results point and name are filled along the way and
// mean something only with a polygon.
std::unique_ptr<TMultiPolygon> TMXTElementSectionBuilder::TypedPolygon(
    const zeb::IZEBRecord& elementRecord, const zeb::IZEBRecord& geo, geom::THVNVector2d& point,
    std::string& name) const {
  point = {};
  int st = IntField(geo, "SectionTypeID");
  // Type 5 has no case of its own: in "Lintel_GEO" it is read as the stored polygon of case 2, in
  // other tables as the rectangle of case 0.
  if (st == 5) st = base::SameText(geo.Table()->Name(), "Lintel_GEO") ? 2 : 0;
  auto elementRow = geo.Ref("~ElementID");
  // The size fields differ by element type, so their names are looked up rather than fixed; the
  // rectangle and the circle below use the same pair.
  const auto [wf, hf] = MXTElementParamBuilder::GetSectionSize(elementRow, FSchema.get());
  auto rectangle = [&, &wf = wf, &hf = hf]() -> std::unique_ptr<TMultiPolygon> {
    if (!geo.HasField(wf) || !geo.HasField(hf)) return nullptr;
    return Single(Rect(geo.GetAsInteger(wf), geo.GetAsInteger(hf)));
  };
  switch (st) {
    case 0:
      return rectangle();
    case 1:
      if (!geo.HasField(wf)) return nullptr;
      // The stored width goes in as the radius, not halved: a width field of 300 gives a circle of
      // radius 300.
      return Single(Circle(geo.GetAsInteger(wf)));
    case 2: {
      // The text is a list parted by '+': part 0 is the polygon and part 3 the point, so the point
      // needs at least four parts.
      const auto parts = base::SplitString(SectionInfoText(geo), '+');
      if (parts.size() > 3) point = PointOfText(parts[3]);
      if (parts.empty() || base::Trim(parts[0]).empty()) {
        // With no polygon text the row falls back to its rectangle, and a point read just before
        // must not be carried over to it.
        point = {};
        return rectangle();
      }
      geom::THVNPolygon2d polygon;
      polygon.LoadFromString(parts[0]);
      // Stored texts may run either way round; later code gets one orientation.
      polygon.SetStandardOrientation();
      return Single(std::move(polygon));
    }
    case 3: {
      const TMXTSectionInfo info = MXTCommonUtils::ParseSectionInfo(SectionInfoText(geo));
      const std::int32_t type = TypeOf(elementRecord);
      std::unique_ptr<TMultiPolygon> result;
      // Strip foundations have their outline built from the parametric polygon's id and Part3 of
      // the text, the other types read theirs ready-made from the Name part.
      if (type == kStripFD || type == kStripFDUnit) {
        std::unique_ptr<geom::THVNPolygon2d> strip;
        MXTParamPolyBuilder::BuildStripSectionPolygon(elementRow, info.Id, info.Part3, strip);
        if (!strip) return nullptr;
        result = Single(std::move(*strip));
      } else {
        result = MXTCommonUtils::PolygonFromText(info.Name);
        // For these four types the first polygon is reduced to its outer outline. The search
        // behind that may begin the outline at another vertex, so the original start is copied out
        // beforehand and looked up again within the tolerance. If the outline was A, B, C, D and
        // comes back as C, D, A, B, index becomes 2 and A is first again.
        if ((type == kColumn || type == kTieColumn || type == kIsolatedFDUnit ||
             type == kPileCapUnit) &&
            result && result->GetCount() > 0 && result->GetItems(0).Count() > 0) {
          geom::THVNPolygon2d& first = result->GetItems(0);
          const geom::THVNVector2d start = first.Vertex(0).Pt;
          geom::THVNPolygon2d outer = MXTElementSectionBuilder::OuterOutline(first);
          int index = outer.Count();
          for (int i = 0; i < outer.Count(); ++i)
            if (outer.Vertex(i).Pt.IsEqualTo(start, kSectionTol)) {
              index = i;
              break;
            }
          outer.SetStartIndex(index);
          first = std::move(outer);
        }
      }
      point = PointOfText(info.Part4);
      name = ParamPolyName(info.Id);
      return result;
    }
    default:
      return nullptr;
  }
}

// Without a "SectionTypeID" field or an Element row the plan is None and a section already there
// stays. If the type yields no polygon the plan is Free, so an outdated section isn't kept. An
// attached section also updates the stored section values.
TPlanned TMXTElementSectionBuilder::PlanTyped(const TRecordPtr& geoRecord) const {
  if (!geoRecord || !geoRecord->HasField("SectionTypeID")) return {};
  auto elementRow = geoRecord->Ref("~ElementID");
  if (!elementRow) return {};
  geom::THVNVector2d point;
  std::string name;
  auto polygon = TypedPolygon(*elementRow, *geoRecord, point, name);
  if (!polygon) {
    TPlanned planned;
    planned.Action = TPlanned::TAction::Free;
    planned.Element = std::move(elementRow);
    return planned;
  }
  return Attaching(elementRow, Made(std::move(polygon), point, std::move(name)), true);
}

// A base is the union of one or two layers chosen by "ColumnBaseType"; the number after w and h is
// the suffix of the field. Round layers use the width as the radius: type 4 with SectionWidth1
// 800, SectionHeight1 600 and SectionWidth2 300 unites an 800 by 600 rectangle with a circle of
// radius 300. The stored section values are left alone.
TPlanned TMXTElementSectionBuilder::PlanColumnBase(const TRecordPtr& elementRecord) const {
  auto geo = MXTModelDBUtils::GetElementGeoRecord(elementRecord);
  if (!geo) return {};
  const double w1 = IntField(*geo, "SectionWidth1"), h1 = IntField(*geo, "SectionHeight1");
  const double w2 = IntField(*geo, "SectionWidth2"), h2 = IntField(*geo, "SectionHeight2");
  std::vector<geom::THVNPolygon2d> layers;
  switch (IntField(*geo, "ColumnBaseType")) {
    case 1:
    case 6:
      layers = {Circle(w2)};
      break;
    case 2:
    case 7:
      layers = {Rect(w1, h1), Rect(w2, h2)};
      break;
    case 3:
    case 8:
      layers = {Circle(w1), Circle(w2)};
      break;
    case 4:
      layers = {Rect(w1, h1), Circle(w2)};
      break;
    case 0:
    case 5:
      layers = {Rect(w2, h2)};
      break;
    default:
      break;
  }
  auto polygon = UniteLayers(layers);
  if (!polygon) return {};
  return Attaching(elementRecord, Made(std::move(polygon), {}));
}

// Works like PlanColumnBase with up to three layers. Type 8, for example, unites a circle of
// radius SectionWidth3 with a rectangle of SectionWidth2 by SectionHeight2. An unknown type, or a
// union that fails, gives an empty plan.
TPlanned TMXTElementSectionBuilder::PlanColumnCap(const TRecordPtr& elementRecord) const {
  auto geo = MXTModelDBUtils::GetElementGeoRecord(elementRecord);
  if (!geo) return {};
  // Four places for three layers, so that the index equals the field's suffix; place 0 isn't used.
  std::array<double, 4> w{}, h{};
  for (int i = 1; i <= 3; ++i) {
    w[i] = IntField(*geo, "SectionWidth" + std::to_string(i));
    h[i] = IntField(*geo, "SectionHeight" + std::to_string(i));
  }
  std::vector<geom::THVNPolygon2d> layers;
  switch (IntField(*geo, "ColumnCapType")) {
    case 0:
      layers = {Rect(w[3], h[3]), Rect(w[2], h[2])};
      break;
    case 1:
      layers = {Rect(w[2], h[2])};
      break;
    case 4:
      layers = {Circle(w[3]), Circle(w[2])};
      break;
    case 5:
      layers = {Circle(w[2])};
      break;
    case 6:
    case 7:
      layers = {Circle(w[3]), Circle(w[2]), Circle(w[1])};
      break;
    case 8:
      layers = {Circle(w[3]), Rect(w[2], h[2])};
      break;
    case 9:
      layers = {Circle(w[3]), Circle(w[2]), Rect(w[1], h[1])};
      break;
    case 2:
    case 3:
      layers = {Rect(w[3], h[3]), Rect(w[2], h[2]), Rect(w[1], h[1])};
      break;
    default:
      break;
  }
  auto polygon = UniteLayers(layers);
  if (!polygon) return {};
  return Attaching(elementRecord, Made(std::move(polygon), {}));
}

// Outline of a door joined to a window, with y = 0 at the window's sill. For OpeningWidth 2000,
// OpeningHeight 2400, WinWidth 1200 and WinAboveFloorHeight 900 the points are (1000, 0), (1000,
// 1500), (-1000, 1500), (-1000, -900), (-200, -900) and (-200, 0). That is a door 800 wide and
// 2400 high on the left and a window 1200 by 1500 on the right.
TPlanned TMXTElementSectionBuilder::PlanDoorWin(const TRecordPtr& elementRecord) const {
  auto geo = MXTModelDBUtils::GetElementGeoRecord(elementRecord);
  if (!geo) return {};
  const double height = IntField(*geo, "OpeningHeight"), width = IntField(*geo, "OpeningWidth");
  const double winWidth = IntField(*geo, "WinWidth"), sill = IntField(*geo, "WinAboveFloorHeight");
  geom::THVNPolygon2d outline;
  for (const geom::THVNVector2d& p : {geom::THVNVector2d(width / 2, 0),
                                      {width / 2, height - sill},
                                      {-width / 2, height - sill},
                                      {-width / 2, -sill},
                                      {width / 2 - winWidth, -sill},
                                      {width / 2 - winWidth, 0}})
    outline.AddLinePoint(p);
  // Taken before the outline is moved into the section. It is the centre of the bounding box, not
  // of the area: (0, 300) for the numbers above.
  const geom::THVNVector2d centre = outline.Box().Center();
  return Attaching(elementRecord, Made(Single(std::move(outline)), centre), true);
}

// Without an "InsertPt" value the plan is empty, which leaves the row alone in a model build,
// while BuildSection goes by whether something else was attached.
TPlanned TMXTElementSectionBuilder::PlanInsertPt(const TRecordPtr& elementRecord) const {
  auto geo = MXTModelDBUtils::GetElementGeoRecord(elementRecord);
  if (!geo || !geo->HasField("InsertPt") || geo->IsNull("InsertPt")) return {};
  std::array<double, 3> values{};
  double extra = 0;
  auto polygon = std::make_unique<TMultiPolygon>();
  MXTCommonUtils::ReadPointBlob(geo->GetValue("InsertPt"), values, polygon.get(), extra, true);
  // Shifts the outline so that the insert point becomes the origin: with the point at (3000, 1200)
  // a vertex at (3500, 1200) ends at (500, 0). The third value, the height, plays no part in a 2D
  // section.
  geom::THVNMoveFunc2d::Move(*polygon, {-values[0], -values[1]});
  return Attaching(elementRecord, Made(std::move(polygon), {}));
}

TPlanned TMXTElementSectionBuilder::PlanSpiral(const TRecordPtr& elementRecord) const {
  auto geo = MXTModelDBUtils::GetElementGeoRecord(elementRecord);
  if (!geo) return {};
  auto polygon = std::make_unique<TMultiPolygon>(MXTElementSectionBuilder::SpiralPolygon(
      FloatField(*geo, "InternalRadius"), FloatField(*geo, "Width"),
      FloatField(*geo, "SpiralAngle"), IntField(*geo, "ClockWise") == 1));
  return Attaching(elementRecord, Made(std::move(polygon), {}));
}

void TMXTElementSectionBuilder::BuildTypedSection(const TRecordPtr& geoRecord) {
  Apply(PlanTyped(geoRecord));
}

void TMXTElementSectionBuilder::BuildColumnBaseSection(const TRecordPtr& elementRecord) {
  Apply(PlanColumnBase(elementRecord));
}

void TMXTElementSectionBuilder::BuildColumnCapSection(const TRecordPtr& elementRecord) {
  Apply(PlanColumnCap(elementRecord));
}

void TMXTElementSectionBuilder::BuildDoorWinSection(const TRecordPtr& elementRecord) {
  Apply(PlanDoorWin(elementRecord));
}

void TMXTElementSectionBuilder::BuildInsertPtSection(const TRecordPtr& elementRecord) {
  Apply(PlanInsertPt(elementRecord));
}

void TMXTElementSectionBuilder::BuildSpiralSection(const TRecordPtr& elementRecord) {
  Apply(PlanSpiral(elementRecord));
}

// Rebuilds the section of one row after a change. The typed rule may run first and the type's own
// rule after it, in which case the later one refills the object of the earlier. A row for which
// neither attaches a section ends without one.
void TMXTElementSectionBuilder::BuildSection(const TRecordPtr& elementRecord) {
  if (!elementRecord) return;
  // Built into the row's existing object where there is one; freed when nothing is built.
  auto geo = MXTModelDBUtils::GetElementGeoRecord(elementRecord);
  if (!geo) {
    MXTElementSectionBuilder::FreeSection(*elementRecord);
    return;
  }
  const std::int32_t type = TypeOf(*elementRecord);
  // The counter is compared at the end to learn whether a section was attached during this call.
  // The user object can't tell that, as it may still be the old section.
  const int attachedBefore = FAttachCount;
  // These types skip the typed rule even if their table has "SectionTypeID". An axis grid has no
  // rule in the switch either, so nothing is built for it here.
  const bool ownRules = type == kSectionDoorWin || type == kSpiralSlab || type == kColumnCap ||
                        type == kColumnBase || type == kSpiralFlight || type == kAxisGrid;
  // A composite stair is left out too; its section can come from the insert point alone.
  if (!ownRules && geo->HasField("SectionTypeID") &&
      !(type == kStair && geo->HasField("IsComposite") && geo->GetAsBoolean("IsComposite")))
    BuildTypedSection(geo);
  switch (type) {
    case kColumnCap:
      BuildColumnCapSection(elementRecord);
      break;
    case kColumnBase:
      BuildColumnBaseSection(elementRecord);
      break;
    case kSectionDoorWin:
      BuildDoorWinSection(elementRecord);
      break;
    case kSpiralSlab:
    case kSpiralFlight:
      BuildSpiralSection(elementRecord);
      break;
    default:
      if (IsInsertPtType(type) && !MXTParamElementUtils::HasParamSubElements(*elementRecord))
        BuildInsertPtSection(elementRecord);
      break;
  }
  if (FAttachCount == attachedBefore) MXTElementSectionBuilder::FreeSection(*elementRecord);
}

// The builder's attachments go through here so that FAttachCount stays right; BuildSection would
// free a section attached around it. The counter isn't guarded, so a builder must not apply plans
// on two threads at once.
void TMXTElementSectionBuilder::AttachTo(zeb::IZEBRecord& elementRecord,
                                         std::unique_ptr<TMXTMultiPolygon2dEx> section) {
  ++FAttachCount;
  Attach(elementRecord, std::move(section));
}

// Picks a single rule for a row, where BuildSection may run two in turn. Const like the Plan
// methods it calls, and it changes no builder state, so helper threads can run it side by side.
TPlanned TMXTElementSectionBuilder::PlanModelRow(std::int32_t type, const TRecordPtr& geoRecord,
                                                 const TRecordPtr& elementRecord) const {
  switch (type) {
    case kColumnCap:
      return PlanColumnCap(elementRecord);
    case kColumnBase:
      return PlanColumnBase(elementRecord);
    case kSectionDoorWin:
      return PlanDoorWin(elementRecord);
    case kSpiralSlab:
    case kSpiralFlight:
      return PlanSpiral(elementRecord);
    default:
      if (!IsInsertPtType(type) || MXTParamElementUtils::HasParamSubElements(*elementRecord))
        return PlanTyped(geoRecord);
      return PlanInsertPt(elementRecord);
  }
}

// Builds the sections of a model and returns the rows that failed, with their messages. One bad
// row doesn't stop the rest, but a row whose element can't be looked up does, through an
// exception. Rows without an element are passed over.
TMXTSectionBuildReport TMXTElementSectionBuilder::BuildModelSections(zeb::IZEBModel& model) {
  TMXTSectionBuildReport report;
  auto types = model.FindTable("Business", "ElementTypeDict");
  if (!types) return report;
  struct TTypeTable {
    std::shared_ptr<zeb::IZEBTable> Table;
    std::int32_t Type;
    std::size_t First;  // the number of rows of the tables before it
  };
  std::vector<TTypeTable> tables;
  std::size_t rows = 0;
  for (int i = 0; i < types->Count(); ++i) {
    auto typeRow = types->Item(i);
    // The geometry table of a type is named after its code: the code "Lintel" leads to
    // "Lintel_GEO". Types without such a table have no rows to build.
    auto table = model.FindTable("Business", typeRow->GetAsString("Code") + "_GEO");
    if (!table) continue;
    const std::int32_t type = typeRow->ID();
    const bool typed = table->HasField("SectionTypeID");
    // Axis grids wait for the axis element classes; types without a section rule are left.
    if (type == kAxisGrid) continue;
    const bool ownRule = type == kColumnCap || type == kColumnBase || type == kSectionDoorWin ||
                         IsInsertPtType(type) || type == kSpiralSlab || type == kSpiralFlight;
    if (!ownRule && !typed) continue;
    // First turns a running number over all tables into a row of one table. Tables of 3000, 0 and
    // 2000 rows get First 0, 3000 and 3000.
    tables.push_back({table, type, rows});
    rows += static_cast<std::size_t>(std::max(0, table->Count()));
  }

  // A row's section, worked out and taken in, or the failure it reports; a row whose element
  // cannot be looked up fails the build, as before any row after it is built.
  struct TRow {
    TRecordPtr Element;
    TPlanned Planned;
    std::exception_ptr Failed;
    std::exception_ptr LookupFailed;
  };
  // Lets no exception out, as it may run on a helper. The inner try catches a failed plan, the
  // outer one a failed lookup; the two are kept apart because take treats them differently.
  auto plan = [&](const TTypeTable& table, int r, TRow& row) {
    try {
      auto geo = table.Table->Item(r);
      row.Element = geo->HasField("ElementID") ? geo->Ref("~ElementID") : nullptr;
      if (!row.Element) return;
      try {
        row.Planned = PlanModelRow(table.Type, geo, row.Element);
      } catch (...) {
        row.Failed = std::current_exception();
      }
    } catch (...) {
      row.LookupFailed = std::current_exception();
    }
  };
  // Runs on the calling thread alone and is where rows change. A failed plan is thrown again
  // inside the try, so that it lands in the report in the same way as a failure of Apply.
  auto take = [&](TRow& row) {
    if (row.LookupFailed) std::rethrow_exception(row.LookupFailed);
    if (!row.Element) return;
    try {
      if (row.Failed) std::rethrow_exception(row.Failed);
      Apply(std::move(row.Planned));
    } catch (const std::exception& error) {
      report.push_back({row.Element->ID(), error.what()});
    }
  };

  // A model open for change has its rows' stored values follow each section as it is taken
  // in: its rows are worked out one by one, after the rows before them have been written.
  const int helpers = MXTLoadHelpers();
  if (helpers <= 0 || rows < kSectionsAheadRows || model.IsOpenForChange()) {
    for (const TTypeTable& table : tables)
      for (int r = 0; r < table.Table->Count(); ++r) {
        TRow row;
        plan(table, r, row);
        take(row);
      }
    return report;
  }
  // Chunks of rows are worked out by whoever claims them first: the helpers from the start,
  // this thread as it comes to them. This thread takes each chunk in as soon as it is ready, in
  // row order, and while one is still being worked out elsewhere it works out a later one
  // itself rather than wait (a busy machine may leave a helper without a core for a while).
  struct TChunk {
    std::atomic<bool> Claimed{false};
    std::atomic<bool> Ready{false};
    std::vector<TRow> Rows;
  };
  // Rounded up: 5000 rows give (5000 + 255) / 256 = 20 chunks, the last with 5000 - 4864 = 136
  // rows. At least 4096 rows get here, which makes 16 chunks or more, so chunks - 1 below can't
  // wrap round.
  const std::size_t chunks = (rows + kSectionsChunk - 1) / kSectionsChunk;
  // Sized once for good: the atomics make a TChunk impossible to move, and the helpers hold
  // references into the vector.
  std::vector<TChunk> work(chunks);
  // About a section a row, registered from several threads at once.
  TMXTMultiPolygon2dEx::ReserveLive(rows);
  AttachedSections().Reserve(rows);
  auto planChunk = [&](std::size_t c) {
    TChunk& chunk = work[c];
    // The exchange lets exactly one thread through; a later caller finds true and leaves, so
    // trying a chunk twice does no harm.
    if (chunk.Claimed.exchange(true, std::memory_order_acq_rel)) return;
    const std::size_t from = c * kSectionsChunk, end = std::min(rows, from + kSectionsChunk);
    chunk.Rows.resize(end - from);
    // The table is found by walking forward with the row number, since a chunk may span several
    // tables. With First 0, 3000 and 3000, row 3000 passes the empty second table and becomes row
    // 0 of the third.
    auto table = tables.begin();
    for (std::size_t at = from; at < end; ++at) {
      while (std::next(table) != tables.end() && std::next(table)->First <= at) ++table;
      plan(*table, static_cast<int>(at - table->First), chunk.Rows[at - from]);
    }
    // Must come after the last row is written: the release pairs with the acquire of the taking
    // thread, which may then read Rows without a lock.
    chunk.Ready.store(true, std::memory_order_release);
    chunk.Ready.notify_one();
  };
  // Declared after the chunks: left early (a failed lookup), it waits for the helpers' chunks.
  base::TTaskBatch ahead(chunks, std::min(chunks - 1, static_cast<std::size_t>(helpers)),
                         planChunk);
  // The next chunk to try ahead of need. It moves only forward, so this thread doesn't go through
  // chunks it has tried before; once it reaches the end, the thread waits for the chunk it needs.
  std::size_t next = 0;
  for (std::size_t c = 0; c < chunks; ++c) {
    TChunk& chunk = work[c];
    planChunk(c);
    for (next = std::max(next, c + 1); !chunk.Ready.load(std::memory_order_acquire);)
      if (next < chunks)
        planChunk(next++);
      else
        chunk.Ready.wait(false, std::memory_order_acquire);
    for (TRow& row : chunk.Rows) take(row);
    // Assigning a new vector gives the memory back at once, whereas clear would keep its capacity
    // until the whole build is over.
    chunk.Rows = std::vector<TRow>();
  }
  ahead.Finish();
  return report;
}

namespace MXTElementSectionBuilder {

// The schema comes from the model, or else from the system info model, but is looked up only while
// no shared builder exists; otherwise the schema of that builder is used. A nil schema is accepted
// and means the default field names.
TMXTSectionBuildReport BuildAllSections(const TMXTZEBDataSource& dataSource) {
  if (!dataSource.Model) return {};
  std::shared_ptr<zeb::IZEBTable> schema;
  {
    std::lock_guard lock(gBuilderLock);
    if (!gBuilder) {
      schema = dataSource.Model->FindTable(kSchemaTable);
      if (!schema && dataSource.SysInfoModel)
        schema = dataSource.SysInfoModel->FindTable(kSchemaTable);
      SharedBuilder(schema);
    }
    // Copied under the lock, as FreeSections may drop the shared builder at any moment after it.
    schema = gBuilder->GetSchema();
  }
  // A model's sections are built from its own rows into its own rows, reading the shared
  // schema only: two sides opening side by side build theirs at once, each with a builder of
  // its own, instead of one waiting for the other's whole build.
  TMXTElementSectionBuilder builder(std::move(schema));
  return builder.BuildModelSections(*dataSource.Model);
}

// Holds the lock through the whole build, not just the lookup: the shared builder counts its
// attachments, and a second refresh at the same time would upset that count.
void RefreshElementSection(const TRecordPtr& elementRecord) {
  std::lock_guard lock(gBuilderLock);
  if (!gBuilder) {
    auto sysInfo = orva::TORVASysModelManager::Instance().GetSysModel("SysInfo.ZEB");
    SharedBuilder(sysInfo ? sysInfo->FindTable("DB", kSchemaTable) : nullptr);
  }
  gBuilder->BuildSection(elementRecord);
}

// For closing a model. Sections still on a row are freed first, which also takes them out of the
// registry, so what remains there for this element table belongs to rows that are gone. Shapes
// pointing at these sections must have let them go by now.
void FreeSections(const TMXTZEBDataSource& dataSource) {
  std::lock_guard lock(gBuilderLock);
  if (auto elements = MXTZEBDataSource::GetElementTable(dataSource)) {
    for (int i = 0; i < elements->Count(); ++i) FreeSection(*elements->Item(i));
    // Those of the rows deleted since they were built.
    std::vector<const TMXTMultiPolygon2dEx*> orphans;
    for (auto& shard : AttachedSections().Shards) {
      std::lock_guard lock(shard.Lock);
      for (auto it = shard.Tables.begin(); it != shard.Tables.end();) {
        if (it->second == elements.get()) {
          orphans.push_back(it->first);
          // The entries are taken out under the shard's lock, the sections deleted after it is
          // released, so other models building meanwhile aren't held up.
          it = shard.Tables.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (const auto* orphan : orphans) delete orphan;
  }
  // Dropped so that the next model opened, or the next refresh, looks up the schema afresh instead
  // of using that of a closed model.
  gBuilder.reset();
}

const TMXTMultiPolygon2dEx* SectionOf(const zeb::IZEBRecord& elementRecord) {
  return MXTElementParamBuilder::SectionObjectOfRow(elementRecord);
}

void FreeSection(zeb::IZEBRecord& elementRecord) {
  // A row may carry another object (an axis grid row carries its grid): only sections go.
  const TMXTMultiPolygon2dEx* section =
      TMXTMultiPolygon2dEx::IsSectionObject(elementRecord.UserObject());
  if (!section) return;
  {
    auto& shard = AttachedSections().Of(section);
    std::lock_guard lock(shard.Lock);
    // Erased before the delete. Once the memory is free another thread may get the same address
    // for a new section, and its emplace would leave an old entry in place, with the wrong table.
    shard.Tables.erase(section);
  }
  delete section;
  elementRecord.SetUserObject(nullptr);
}

// Outline of a spiral of inner radius r and width b, from the positive x axis counter-clockwise.
// For r 1000, b 1200 and 90 degrees the corners are (1000, 0), (2200, 0), (0, 2200) and (0, 1000),
// joined by a line, the outer arc, a line and the inner arc.
geom::THVNMultiPolygon2d SpiralPolygon(double r, double b, double angleDegrees, bool clockwise) {
  geom::THVNMultiPolygon2d result;
  const double turns = angleDegrees / 360;
  // Whole turns, 0 degrees among them, give full circles: an arc whose ends coincide couldn't tell
  // a full turn from none. The inner circle is left out when r isn't positive.
  if (turns - std::trunc(turns) == 0) {
    result.Add(geom::THVNPolygon2d::FromCircle({0, 0}, r + b));
    if (r > 0) result.Add(geom::THVNPolygon2d::FromCircle({0, 0}, r, true));
    return result;
  }
  // Brings the angle into one turn: 450 degrees becomes 90, and -90 becomes 270, since fmod keeps
  // the sign of its first argument.
  double a = std::fmod(angleDegrees * std::numbers::pi / 180, 2 * std::numbers::pi);
  if (a < 0) a += 2 * std::numbers::pi;
  if (a <= kSectionTol) a = 2 * std::numbers::pi;
  // Two end points and a radius fit two arcs, so the shorter or longer one must be named. Half a
  // turn counts as minor; 270 degrees takes the major arcs.
  const bool minor = a <= std::numbers::pi;
  const auto outer = minor ? geom::THVNArcType::CCW : geom::THVNArcType::CCWMajor;
  // The inner edge runs back towards the x axis, against the outer one.
  const auto inner = minor ? geom::THVNArcType::CW : geom::THVNArcType::CWMajor;
  geom::THVNPolygon2d polygon;
  const double c = std::cos(a), s = std::sin(a);
  // With r = 0 the inner arc would shrink to a point, so the outline becomes a sector with its tip
  // at the origin.
  if (r != 0) {
    polygon.AddLinePoint({r, 0});
    polygon.AddArcPoint({r + b, 0}, outer, r + b);
    polygon.AddLinePoint({(r + b) * c, (r + b) * s});
    polygon.AddArcPoint({r * c, r * s}, inner, r);
  } else {
    polygon.AddLinePoint({0, 0});
    polygon.AddArcPoint({b, 0}, outer, b);
    polygon.AddLinePoint({b * c, b * s});
  }
  // The outline is built counter-clockwise and mirrored in the x axis, so the arc cases above need
  // no second version.
  if (clockwise) geom::THVNMirrorFunc2d::Mirror(polygon, {0, 0}, {1, 0});
  result.Add(std::move(polygon));
  return result;
}

// Splits the edges where they meet, collects the smallest closed regions and keeps the one of
// largest area. Of regions of 200 and 5000 the second is returned. Without a closed region the
// input comes back, with its orientation standardised.
geom::THVNPolygon2d OuterOutline(const geom::THVNPolygon2d& polygon) {
  geom::THVNSearchPoly2d search(kSectionTol);
  for (int i = 0; i < polygon.GetEdgeCount(); ++i) search.Add(*polygon.GetEdge(i), i);
  search.SplitAll();
  geom::THVNMultiPolygon2d found;
  search.FindSmallestPolys(found);
  geom::THVNPolygon2d result = polygon;
  // Starts below 0 so that even a region of area 0 beats it; on equal areas the first one found
  // stays.
  double best = -1;
  for (int i = 0; i < found.GetCount(); ++i) {
    const double area = std::fabs(found.GetItems(i).Area());
    if (area > best) {
      best = area;
      result = found.GetItems(i);
    }
  }
  result.SetStandardOrientation();
  return result;
}

}  // namespace MXTElementSectionBuilder

// ---- increment log ----

namespace {

// A local static, made on first use, so hooks can be registered during start-up whatever the order
// of static initialisation. The list has no lock of its own.
std::vector<TMXTEDOIncLogHook>& Hooks() {
  static std::vector<TMXTEDOIncLogHook> hooks;
  return hooks;
}

// The default hook: writes one log item for a change. The item lives until this function returns,
// so the log may not hold on to the reference it is given.
void LogHook(TMXTElementDrawObj& edo, TMXTEDOContainer*, IMXTIncrementLog& log, std::uint8_t kind,
             void*) {
  auto item = TMXTEDOIncLogHelper::MakeEDOLogItem(edo, kind, TMXTEDOIncLogHelper::kTag);
  log.AddItem(*item);
}

}  // namespace

// Runs the hooks in the order they were registered, and does nothing while no log is set.
void TMXTEDOIncLogHelper::Notify(TMXTElementDrawObj& edo, TMXTEDOContainer* container,
                                 std::uint8_t kind) {
  if (!FLog) return;
  for (const auto& hook : Hooks()) hook(edo, container, *FLog, kind, FContext);
}

// Describes a change of a draw object; the element type goes into Kind and the floor into Value.
// Extent is filled for two kinds only, 1 with the previous box and 2 with the current one, and
// otherwise keeps its default.
std::unique_ptr<TMXTIncrementLogItem> TMXTEDOIncLogHelper::MakeEDOLogItem(TMXTElementDrawObj& edo,
                                                                          std::uint8_t kind,
                                                                          std::int16_t tag) {
  auto item = std::make_unique<TMXTIncrementLogItem>();
  item->Id = edo.GetEDOID();
  item->Kind = static_cast<std::int16_t>(edo.GetElementTypeID());
  item->ChangeFlags = tag;
  item->Value = edo.GetFloorID();
  item->Operation = kind;
  if (kind == 1 || kind == 2) {
    const TMXTBox3d box = kind == 1 ? edo.GetPrevBox() : edo.GetBox();
    item->Extent = {box.MinX, box.MinY, box.MinZ, box.MaxX, box.MaxY, box.MaxZ};
  }
  return item;
}

std::unique_ptr<TMXTIncrementLogItem> TMXTEDOIncLogHelper::MakeElementLogItem(
    std::int32_t elementID, std::int32_t floorID, std::uint8_t kind, std::int16_t tag) {
  auto item = std::make_unique<TMXTIncrementLogItem>();
  item->Id = elementID;
  // Marks an item made from bare ids, without a draw object to give an element type; Extent isn't
  // filled either.
  item->Kind = -1;
  item->ChangeFlags = tag;
  item->Value = floorID;
  item->Operation = kind;
  return item;
}

void TMXTEDOIncLogHelper::RegisterHook(TMXTEDOIncLogHook hook) {
  // An empty hook is dropped here, because calling it in Notify would throw.
  if (hook) Hooks().push_back(std::move(hook));
}

void TMXTEDOIncLogHelper::RegisterDefaultHook() {
  static std::once_flag once;
  // Callers may ask repeatedly; a second registration would log each change twice.
  std::call_once(once, [] { RegisterHook(LogHook); });
}

int TMXTEDOIncLogHelper::HookCount() {
  return static_cast<int>(Hooks().size());
}

}  // namespace mxt
