#include "compare/edo_adapter.h"
#include "model/core/element_types.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "base/exception.h"
#include "base/format.h"
#include "base/math_utils.h"
#include "base/str_utils.h"
#include "compare/axis_ints_service.h"
#include "compare/parallel_floors.h"
#include "compare/shape_compare.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/progress_bar.h"
#include "geom/intersect.h"
#include "geom/position.h"
#include "model/core/axis_intersections.h"
#include "model/core/box_tree_service.h"
#include "model/core/edo_container.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/edo_validation.h"
#include "model/core/element_draw_obj.h"
#include "model/core/shape_intf.h"
#include "model/core/shape_kinds.h"
#include "model/elements/room_element.h"
#include "model/geometry/line_shape.h"
#include "projects/takeoff_project.h"

namespace vpq {

namespace {

constexpr int kSkippedType = 77;
constexpr int kAdapterSpiralSlab = 21;
constexpr double kRoomBoxReach = 1000;
constexpr double kAllElevations = 2147483647;
// Elements whose adapters (or axis texts) one task makes.
constexpr std::size_t kAdapterChunk = 2048;
// Ids beyond four times the elements' count that a table by id may still hold.
constexpr std::size_t kDenseIdSlack = 4096;

const mxt::TMXTElementTypeSet kUnitOwnerTypes{1, 43, 44, 45, 51, 52, 53, 80};

TVPQSamePropsTest& SamePropsTest() {
  static TVPQSamePropsTest test;
  return test;
}

std::string FloorField(const mxt::TMXTElementDrawObj* edo, const char* field) {
  auto floor = edo ? edo->GetFloorRecord() : nullptr;
  return floor ? floor->GetAsString(field) : std::string();
}

std::int32_t FloorInt(const mxt::TMXTElementDrawObj* edo, const char* field) {
  auto floor = edo ? edo->GetFloorRecord() : nullptr;
  return floor && !floor->IsNull(field) ? floor->GetAsInteger(field) : -1;
}

// StartFloorNo as the floor record stores it (0 stays 0).
std::int32_t StoredStartFloorNo(const mxt::TMXTElementDrawObj* edo) {
  auto floor = edo ? edo->GetFloorRecord() : nullptr;
  return floor ? floor->GetAsInteger("StartFloorNo") : 0;
}

const mxt::IMXTFaceShape* FaceOf(const mxt::TMXTElementDrawObj* edo) {
  return edo ? mxt::MXTShapeKinds::AsFaceShape(edo->GetShape()) : nullptr;
}

const geom::THVNCustomLine2d* AdapterLineOf(const mxt::TMXTElementDrawObj* edo) {
  auto line = edo ? mxt::MXTShapeKinds::AsLineShape(edo->GetShape()) : nullptr;
  return line ? line->GetLine() : nullptr;
}

const geom::THVNMultiPolygon2d* OutlineOf(const mxt::TMXTElementDrawObj* edo) {
  return edo && edo->GetShape() && FaceOf(edo) ? edo->GetShape()->GetOutline() : nullptr;
}

// The first arch value of a line shape; 0 without an arch.
std::int32_t ArchValue(const mxt::TMXTElementDrawObj* edo) {
  auto line = edo ? dynamic_cast<const mxt::TMXTLineShape*>(edo->GetShape()) : nullptr;
  return line && line->HasArchInfo() ? line->GetArchInfo()->Words[0] : 0;
}

bool CurvedSurface(int kind) {
  return kind >= 4 && kind <= 6;
}

double PlanOverlapArea(const geom::THVNMultiPolygon2d& a, const geom::THVNMultiPolygon2d& b) {
  bool ok = true;
  const double area =
      geom::THVNIntersectFunc2d::IntPolygon(a, b, nullptr, geom::kTolerance, &ok).Area();
  if (!ok) throw base::Exception("图元平面交叠面积无法计算");
  return area;
}

double CoveredLength(const geom::THVNCustomLine2d& line, const geom::THVNCustomLine2d& other) {
  auto piece = geom::THVNPositionFunc2d::SubSeg(line, other.StartPt(), other.EndPt());
  return piece ? piece->Length() : 0;
}

double Share(double part, double whole) {
  return whole > 0 ? part / whole : 0;
}

int Percent(double ratio) {
  return static_cast<int>(base::Round(ratio * 100));
}

// The adapter of a unit stands behind its owner, a member of a parametric element behind that
// element.
mxt::TMXTElementDrawObj* Owner(mxt::TMXTElementDrawObj* edo) {
  mxt::TMXTElementDrawObj* parent = edo->GetParentEDO();
  if (parent && (edo->GetRefKind() == mxt::erk::Unit || parent->IsParamElement())) return parent;
  return edo;
}

bool Skipped(const mxt::TMXTElementDrawObj& edo) {
  return edo.GetRefKind() == mxt::erk::Unit || edo.ParentIsParamElement();
}

const char* const kColumnCapKinds[] = {"矩形单倾角柱帽",   "矩形托板柱帽",     "矩形变倾角柱帽",
                                       "矩形倾角托板柱帽", "圆形单倾角柱帽",   "圆形托板柱帽",
                                       "圆形变倾角柱帽",   "圆形倾角托板柱帽", "上方下圆单倾角柱帽",
                                       "上方下圆托板柱帽"};
const char* const kColumnBaseKinds[] = {"矩形上柱墩",   "圆形上柱墩",       "棱台形上柱墩",
                                        "圆台形上柱墩", "下方上圆形上柱墩", "矩形下柱墩",
                                        "圆形下柱墩",   "棱台形下柱墩",     "圆台形下柱墩"};

// The word an irregular (2) or parametric (3) section shows instead of sizes.
std::string SectionWord(std::int32_t section) {
  if (section == 2) return "异型";
  if (section == 3) return "参数化";
  return {};
}

template <std::size_t N>
std::string KindName(const char* const (&names)[N], std::int32_t index) {
  return index >= 0 && static_cast<std::size_t>(index) < N ? names[index] : "";
}

}  // namespace

void SetSamePropsTest(TVPQSamePropsTest test) {
  SamePropsTest() = std::move(test);
}

// ---- property adapter ----

TVPQPropsAdapter::TVPQPropsAdapter(mxt::TMXTElementDrawObj* edo)
    : FValues(edo ? edo->GetPropValues() : nullptr), FEDO(edo) {}

mxt::IPropValues& TVPQPropsAdapter::Values() const {
  if (!FValues) throw base::Exception("图元没有属性");
  return *FValues;
}

bool TVPQPropsAdapter::GetBool(std::string_view name) const {
  return Values().GetBoolean(name);
}
std::int32_t TVPQPropsAdapter::GetInt(std::string_view name) const {
  return Values().GetInteger(name);
}
double TVPQPropsAdapter::GetFloat(std::string_view name) const {
  return Values().GetFloat(name);
}
std::string TVPQPropsAdapter::GetString(std::string_view name) const {
  return Values().GetString(name);
}
base::Variant TVPQPropsAdapter::GetValue(std::string_view name) const {
  return Values().GetFieldValue(name);
}

bool TVPQPropsAdapter::TestField(std::string_view name) const {
  auto field = FValues ? FValues->FindField(name) : nullptr;
  return field && !field->IsNull();
}

void TVPQPropsAdapter::SetBool(std::string_view name, bool value) {
  Values().SetValue(name, base::Variant(value));
}
void TVPQPropsAdapter::SetInt(std::string_view name, std::int32_t value) {
  Values().SetValue(name, base::Variant(value));
}
void TVPQPropsAdapter::SetFloat(std::string_view name, double value) {
  Values().SetValue(name, base::Variant(value));
}
void TVPQPropsAdapter::SetString(std::string_view name, const std::string& value) {
  Values().SetValue(name, base::Variant(value));
}
void TVPQPropsAdapter::SetValue(std::string_view name, const base::Variant& value) {
  Values().SetValue(name, value);
}
void TVPQPropsAdapter::SetBoolFlagged(std::string_view name, bool value) {
  Values().SetPrivateValue(name, base::Variant(value), false);
}

bool TVPQPropsAdapter::HasSameProps(const IORVAPQPropsAdapter& other,
                                    std::shared_ptr<TVPQPropertyCompareCondition> condition) const {
  if (!SamePropsTest()) throw base::Exception(kMsgNoSamePropsTest);
  if (!FEDO || !other.GetEDO()) return false;
  return SamePropsTest()(*FEDO, *other.GetEDO(), condition);
}

// ---- element adapter ----

TVPQEdoAdapter::TVPQEdoAdapter(mxt::TMXTElementDrawObj* edo) : FEDO(edo) {
  if (!edo) return;
  const int type = edo->GetElementTypeID();
  if (kUnitOwnerTypes.Contains(type))
    for (int i = 0; i < edo->SubEDOCount(); ++i)
      if (auto* sub = edo->GetSubEDO(i); sub && sub->GetRefKind() == mxt::erk::Unit)
        FUnitAdapters.push_back(TVPQEdoAdapterFactory::CreateAdapter(sub));
  if (type != mxt::ett::Room) return;
  auto* room = dynamic_cast<mxt::TMXTRoomEDO*>(edo);
  if (!room) return;
  std::vector<mxt::TMXTElementDrawObj*> finishes;
  try {
    room->CollectFinishes(finishes);
  } catch (const std::exception&) {
    // The stored region may be stale: find it again among the walls (in memory only).
    finishes.clear();
    room->RebuildRegionFromWalls(true);
    room->CollectFinishes(finishes);
  }
  for (auto* finish : finishes)
    if (finish && finish->GetElementTypeID() >= 33 && finish->GetElementTypeID() <= 39)
      FChildAdapters.push_back(TVPQEdoAdapterFactory::CreateAdapter(finish));
}

TVPQEdoAdapter::~TVPQEdoAdapter() = default;

void TVPQEdoAdapter::ReleaseRelations() {
  FRelatedAdapters.clear();
  for (auto* list : {&FUnitAdapters, &FChildAdapters})
    for (auto& adapter : *list)
      if (auto* own = dynamic_cast<TVPQEdoAdapter*>(adapter.get())) own->ReleaseRelations();
}

bool TVPQEdoAdapter::IsMatch(IORVAPQEdoAdapter* other, bool planOnly) {
  return SameKindAndOverlapping(other, planOnly);
}

bool TVPQEdoAdapter::SameKindAndOverlapping(IORVAPQEdoAdapter* other, bool planOnly) {
  if (!other || !FEDO || !other->GetEDO() || !SameSection(*this, *other)) return false;
  const int type = GetElementTypeID();
  if (type == mxt::ett::Room || type == mxt::ett::FloorFinish) planOnly = true;
  if (type == kAdapterSpiralSlab) {
    // The element model relates a spiral slab to nothing (its placement is never checked
    // against others), yet the two sides' drawings of one ramp still cover each other: they
    // pair when their bands overlap in plan and, unless in plan only, their heights meet.
    mxt::TMXTElementDrawObj& that = *other->GetEDO();
    if (!mxt::MXTEDOValidation::OutlinesOverlap(*FEDO, that)) return false;
    if (planOnly) return true;
    const mxt::TMXTBox3d a = FEDO->GetBox(), b = that.GetBox();
    return !a.IsUnset() && !b.IsUnset() && b.MinZ <= a.MaxZ && b.MaxZ >= a.MinZ;
  }
  return mxt::MXTEDOValidation::EDORelation(*FEDO, *other->GetEDO(), false, planOnly, false);
}

bool TVPQSpecEdoAdapter::SameKindAndOverlapping(IORVAPQEdoAdapter* other, bool /*planOnly*/) {
  if (!other) return true;
  auto self = GetPropsAdapter();
  auto that = other->GetPropsAdapter();
  const std::int32_t section = self->GetInt("SectionTypeID");
  if (section != that->GetInt("SectionTypeID")) return false;
  switch (section) {
    case 0: {
      const std::int32_t w1 = self->GetInt("Width"), l1 = self->GetInt("Len");
      const std::int32_t w2 = that->GetInt("Width"), l2 = that->GetInt("Len");
      return (w1 == w2 && l1 == l2) || (w1 == l2 && l1 == w2);
    }
    case 1:
      return self->GetInt("Width") == that->GetInt("Width");
    case 2:
      return SameSectionPolygon(*GetEDO(), *other->GetEDO());
    default:
      return true;
  }
}

bool TVPQEdoAdapter::RelatedTo(IORVAPQEdoAdapter& other, bool planOnly) {
  if (!FEDO || !other.GetEDO()) return false;
  return mxt::MXTEDOValidation::EDORelation(*FEDO, *other.GetEDO(), false, planOnly, false);
}

mxt::TMXTBox3d TVPQEdoAdapter::GetBox() {
  return FEDO ? FEDO->GetBox() : mxt::TMXTBox3d{};
}

std::int32_t TVPQEdoAdapter::GetFloorID() const {
  if (FQueryFloorID != kNoQueryFloor) return FQueryFloorID;
  return FEDO ? FEDO->GetFloorID() : -1;
}

std::string TVPQEdoAdapter::GetFloorCode() const {
  // Asked for every compared pair: as StdFloorCount.
  return FContainer ? FContainer->FloorCodeOf(FEDO) : FloorField(FEDO, "Code");
}

std::string TVPQEdoAdapter::GetFloorDescription() const {
  return FloorField(FEDO, "Description");
}

std::int32_t TVPQEdoAdapter::GetElementTypeID() const {
  return FEDO ? FEDO->GetElementTypeID() : -1;
}

std::string TVPQEdoAdapter::GetElementTypeDescription() const {
  return FEDO ? mxt::MXTElementDrawObj::GetElementTypeDescription(*FEDO) : std::string();
}

std::int32_t TVPQEdoAdapter::GetElementID() const {
  return FEDO ? mxt::MXTElementDrawObj::GetElementID(*FEDO) : -1;
}

std::int32_t TVPQEdoAdapter::GetEDOID() const {
  return FEDO ? FEDO->GetEDOID() : -1;
}

std::string TVPQEdoAdapter::GetElementName() const {
  return FEDO ? mxt::MXTElementDrawObj::GetElementDescription(*FEDO) : std::string();
}

std::int32_t TVPQEdoAdapter::StdFloorCount() const {
  // Asked for every element of every compared pair: the floor's record is looked up by table
  // name each time, unless the container read it when the run started.
  return FContainer ? FContainer->StdFloorCountOf(FEDO) : FloorInt(FEDO, "StdFloorCount");
}

std::int32_t TVPQEdoAdapter::GetStartFloorNo() const {
  const std::int32_t number =
      FContainer ? FContainer->StartFloorNoOf(FEDO) : StoredStartFloorNo(FEDO);
  return number == 0 ? kNoStartFloorNo : number;
}

void TVPQEdoAdapter::AddRelatedAdapter(std::shared_ptr<IORVAPQEdoAdapter> adapter) {
  if (adapter) FRelatedAdapters.push_back(std::move(adapter));
}

std::shared_ptr<IORVAPQPropsAdapter> TVPQEdoAdapter::GetPropsAdapter() {
  if (!FPropsAdapter) FPropsAdapter = std::make_shared<TVPQPropsAdapter>(FEDO);
  return FPropsAdapter;
}

int TVPQEdoAdapter::GetShapeKind() const {
  if (FaceOf(FEDO)) return 2;
  if (FEDO && mxt::MXTShapeKinds::AsLineShape(FEDO->GetShape())) return 1;
  return 0;
}

int TVPQEdoAdapter::ShapeDifference(IORVAPQEdoAdapter& other) {
  const mxt::TMXTElementDrawObj* that = other.GetEDO();
  if (const mxt::IMXTFaceShape* face = FaceOf(FEDO)) {
    const mxt::IMXTFaceShape* otherFace = FaceOf(that);
    const int kind = face->GetElevKind();
    if (!CurvedSurface(kind)) return otherFace && CurvedSurface(otherFace->GetElevKind()) ? 5 : 0;
    if (!otherFace) return 5;
    if (otherFace->GetElevKind() == kind) return 0;
    return CurvedSurface(otherFace->GetElevKind()) ? 1 : 5;
  }
  if (GetShapeKind() == 1) {
    const bool otherIsLine = that && mxt::MXTShapeKinds::AsLineShape(that->GetShape());
    const std::int32_t arch = ArchValue(FEDO);
    const std::int32_t otherArch = otherIsLine ? ArchValue(that) : 0;
    if (arch > 0) return otherArch > 0 && otherArch == arch ? 0 : 1;
    return otherArch > 0 ? 1 : 0;
  }
  return 1;
}

int TVPQEdoAdapter::OverlapScore(IORVAPQEdoAdapter& other) {
  switch (GetShapeKind()) {
    case 2: {
      const geom::THVNMultiPolygon2d* own = OutlineOf(FEDO);
      const geom::THVNMultiPolygon2d* that = OutlineOf(other.GetEDO());
      if (!own || !that) return ShapeDifference(other) * 10000;
      const double common = PlanOverlapArea(*own, *that);
      return Percent(Share(common, own->Area()) + Share(common, that->Area())) +
             10000 * ShapeDifference(other);
    }
    case 1: {
      const geom::THVNCustomLine2d* line = AdapterLineOf(FEDO);
      const geom::THVNCustomLine2d* that = AdapterLineOf(other.GetEDO());
      if (!line || !that) return 0;
      return Percent(Share(CoveredLength(*line, *that), line->Length()));
    }
    default:
      return -1;
  }
}

int TVPQEdoAdapter::OverlapScoreOfList(const TVPQAdapterList& list) {
  switch (GetShapeKind()) {
    case 2: {
      const geom::THVNMultiPolygon2d* own = OutlineOf(FEDO);
      if (!own) return 0;
      double common = 0, whole = 0;
      for (const auto& member : list)
        if (const geom::THVNMultiPolygon2d* that = member ? OutlineOf(member->GetEDO()) : nullptr) {
          common += PlanOverlapArea(*own, *that);
          whole += that->Area();
        }
      return Percent(Share(common, own->Area()) + Share(common, whole));
    }
    case 1: {
      const geom::THVNCustomLine2d* line = AdapterLineOf(FEDO);
      if (!line) return 0;
      double covered = 0;
      for (const auto& member : list)
        if (const geom::THVNCustomLine2d* that = member ? AdapterLineOf(member->GetEDO()) : nullptr)
          covered += CoveredLength(*line, *that);
      return Percent(Share(covered, line->Length()));
    }
    default:
      return -1;
  }
}

std::string TVPQEdoAdapter::GradeText() const {
  auto field = FEDO ? FEDO->FindPropField("ConcGradeID") : nullptr;
  if (!FContainer || !field || field->IsNull()) return {};
  return FContainer->GetConcGradeText(field->GetAsInteger());
}

std::string TVPQEdoAdapter::GetDisplayText() const {
  const std::string name = GetElementName();
  if (!FEDO) return name;
  if (GetElementTypeID() == 0 && FEDO->GetPropValues()->GetInteger("Type") == 255)
    return name + "[虚墙]";
  const std::string summary = DisplaySummary();
  return summary.empty() ? name : name + "[" + summary + "]";
}

// The parts of the summary joined by blanks; empty where the type shows none.
std::string TVPQEdoAdapter::DisplaySummary() const {
  const mxt::IPropValues& values = *FEDO->GetPropValues();
  auto integer = [&](const char* field) { return base::IntToStr(values.GetInteger(field)); };
  auto sizes = [&](std::initializer_list<const char*> fields) {
    std::vector<std::string> parts;
    for (const char* field : fields) parts.push_back(integer(field));
    return base::Join(parts, "*");
  };
  auto join = [](std::vector<std::string> parts) { return base::Join(parts, " "); };
  const int type = GetElementTypeID();
  switch (type) {
    case 0: {
      const std::string material = values.GetString("Material");
      const std::string side = values.GetInteger("InnerOuterFlag") == 0 ? "内墙" : "外墙";
      if (base::SameText(material, "现浇混凝土") || base::SameText(material, "预制混凝土"))
        return join({material, GradeText(), integer("Thickness"), side});
      return join({material, integer("Thickness"), side});
    }
    case 1:
      return integer("Thickness");
    case 4:
    case 5:
    case 7:
    case 13: {
      const std::int32_t section = values.GetInteger("SectionTypeID");
      if (section == 0 || section == 5) return sizes({"OpeningWidth", "OpeningHeight"});
      return SectionWord(section);
    }
    case 12:
      return integer("SectionHeight");
    case 14:
    case 24:
      switch (values.GetInteger("SectionTypeID")) {
        case 0:
          return sizes({"Len", "Width"});
        case 1:
          return integer("Width");
        case 2:
          return "异型";
        case 4:
          return "自定义";
        default:
          return {};
      }
    case 15:
    case 17:
    case 18:
    case 25:
    case 26:
    case 47: {
      const std::int32_t section = values.GetInteger("SectionTypeID");
      if (section == 0) return join({sizes({"SectionWidth", "SectionHeight"}), GradeText()});
      if (section == 1) return join({integer("SectionWidth"), GradeText()});
      return SectionWord(section);
    }
    case 19:
    case 48:
      return join({GradeText(), integer("Thickness")});
    case 27:
      return join({KindName(kColumnCapKinds, values.GetInteger("ColumnCapType")), GradeText()});
    case 28:
      return join({KindName(kColumnBaseKinds, values.GetInteger("ColumnBaseType")), GradeText()});
    case 51:
      return sizes({"Height", "Width"});
    case 52:
    case 53:
      if (values.GetInteger("SectionTypeID") == 4) return integer("Height");
      return sizes({"Len", "Width", "Height"});
    default:
      return {};
  }
}

std::shared_ptr<TVPQEdoAdapter> TVPQEdoAdapterFactory::CreateAdapter(mxt::TMXTElementDrawObj* edo) {
  if (edo && edo->GetElementTypeID() == mxt::ett::SlabHole)
    return std::make_shared<TVPQSpecEdoAdapter>(edo);
  return std::make_shared<TVPQEdoAdapter>(edo);
}

// ---- container ----

TVPQEdoContainer::TVPQEdoContainer(mxt::TMXT2008Project4VPQ& project,
                                   orva::IORVAProgressBarIntf* progress)
    : FProject(project),
      FElements(*project.GetEDOContainer()),
      FBoxTree(FElements.GetBoxTreeService()),
      FAxisService(std::make_unique<TVPQAxisIntsService>(project)) {
  FAxisService->BeginUpdateAll();
  try {
    // The walk over the model, the axes and the progress stay on this thread; the adapters of
    // the elements it keeps are made side by side, a chunk a task, each into its own slot, so
    // that the container holds them in the walk's order.
    std::vector<mxt::TMXTElementDrawObj*> kept;
    auto it = FElements.CreateIteratorAll();
    if (progress) progress->Start(it->Count());
    kept.reserve(static_cast<std::size_t>(std::max(0, it->Count())));
    int index = 0;
    for (it->First(); !it->Eof(); it->Next(), ++index) {
      if (progress) {
        progress->SetPosition(index);
        progress->ShowText(kMsgInitAdapters);
      }
      mxt::TMXTElementDrawObj* edo = it->Current();
      if (!edo) continue;
      const int type = edo->GetElementTypeID();
      if (type == kSkippedType) continue;
      if (type == mxt::ett::AxisGrid) {
        if (auto* grid = dynamic_cast<mxt::IMXTAxisGridEDO*>(edo))
          FAxisService->AddAxisGrid(edo->GetFloorID(), grid);
        continue;
      }
      if (type == mxt::ett::AssitAxis) {
        if (auto* axis = dynamic_cast<mxt::IMXTAssitAxisEDO*>(edo))
          FAxisService->AddAuxAxis(edo->GetFloorID(), axis);
        continue;
      }
      kept.push_back(edo);
    }
    // A room collects its finishes, and may find its region again among the walls: rooms are
    // made here afterwards, alone. Every other adapter reads its element and its units only.
    // A failure is kept by element and raised in the walk's order, as one after another would.
    std::vector<std::shared_ptr<TVPQEdoAdapter>> made(kept.size());
    std::vector<std::int32_t> ids(kept.size());
    std::vector<std::exception_ptr> failures(kept.size());
    ForEachInChunks(kept.size(), kAdapterChunk, [&](std::size_t i) {
      try {
        mxt::TMXTElementDrawObj* edo = kept[i];
        if (edo->GetElementTypeID() == mxt::ett::Room || Skipped(*edo)) return;
        made[i] = TVPQEdoAdapterFactory::CreateAdapter(edo);
        made[i]->SetContainer(this);
        ids[i] = edo->GetEDOID();
      } catch (...) {
        failures[i] = std::current_exception();
      }
    });
    FAdapters.reserve(kept.size());
    FByEDOID.reserve(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (failures[i]) std::rethrow_exception(failures[i]);
      mxt::TMXTElementDrawObj* edo = kept[i];
      if (!made[i]) {
        if (edo->GetElementTypeID() != mxt::ett::Room || Skipped(*edo)) continue;
        ids[i] = edo->GetEDOID();
        made[i] = TVPQEdoAdapterFactory::CreateAdapter(edo);
        made[i]->SetContainer(this);
      }
      FAdapters.push_back(made[i]);
      FByEDOID.emplace(ids[i], std::move(made[i]));
    }
  } catch (...) {
    FAxisService->EndUpdateAll();
    for (auto& adapter : FAdapters) adapter->ReleaseRelations();
    throw;
  }
  FAxisService->EndUpdateAll();
  // The axis services answer from several threads at once (their nearest-point index is
  // built under a lock), and each text reads its own element.
  ForEachInChunks(FAdapters.size(), kAdapterChunk, [&](std::size_t i) {
    FAdapters[i]->SetAxisText(FAxisService->GetAxisText(*FAdapters[i]->GetEDO()));
  });
  LoadConcGrades();
}

TVPQEdoContainer::~TVPQEdoContainer() {
  for (auto& adapter : FAdapters) adapter->ReleaseRelations();
}

void TVPQEdoContainer::LoadConcGrades() {
  auto model = FProject.GetModel();
  auto table = model ? model->FindTable("Business", "ConcGradeDict") : nullptr;
  for (int i = 0; table && i < table->Count(); ++i) {
    auto row = table->Item(i);
    FConcGrades[row->ID()] = row->GetAsString("Description");
  }
}

std::string TVPQEdoContainer::GetConcGradeText(std::int32_t gradeID) const {
  auto it = FConcGrades.find(gradeID);
  return it == FConcGrades.end() ? std::string() : it->second;
}

std::shared_ptr<IORVAPQEdoAdapter> TVPQEdoContainer::FindByEDOID(std::int32_t edoID) const {
  auto it = FByEDOID.find(edoID);
  return it == FByEDOID.end() ? nullptr : it->second;
}

std::shared_ptr<IORVAPQEdoAdapter> TVPQEdoContainer::GetItem(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return FAdapters[static_cast<std::size_t>(index)];
}

void TVPQEdoContainer::ResetRelationIndexes() {
  for (auto& adapter : FAdapters) adapter->SetRelationIndex(-1);
  ReadFloorFacts();
}

void TVPQEdoContainer::ReadFloorFacts() {
  FFloorFacts.clear();
  FAdapterFloors.assign(FAdapters.size(), std::nullopt);
  // Each element's floor is a read through its record: side by side, a chunk a task. The
  // facts of a floor are then read once, through its first element.
  ForEachInChunks(FAdapters.size(), kAdapterChunk, [&](std::size_t i) {
    if (const mxt::TMXTElementDrawObj* edo = FAdapters[i]->GetEDO())
      FAdapterFloors[i] = edo->GetFloorID();
  });
  for (std::size_t i = 0; i < FAdapters.size(); ++i) {
    if (!FAdapterFloors[i] || FFloorFacts.contains(*FAdapterFloors[i])) continue;
    const mxt::TMXTElementDrawObj* edo = FAdapters[i]->GetEDO();
    FFloorFacts.emplace(*FAdapterFloors[i],
                        TFloorFacts{FloorField(edo, "Code"), StoredStartFloorNo(edo),
                                    FloorInt(edo, "StdFloorCount")});
  }
}

std::string TVPQEdoContainer::FloorCodeOf(const mxt::TMXTElementDrawObj* edo) const {
  if (!edo) return {};
  const auto facts = FFloorFacts.find(edo->GetFloorID());
  return facts != FFloorFacts.end() ? facts->second.Code : FloorField(edo, "Code");
}

std::int32_t TVPQEdoContainer::StartFloorNoOf(const mxt::TMXTElementDrawObj* edo) const {
  if (!edo) return 0;
  const auto facts = FFloorFacts.find(edo->GetFloorID());
  return facts != FFloorFacts.end() ? facts->second.StartFloorNo : StoredStartFloorNo(edo);
}

std::int32_t TVPQEdoContainer::StdFloorCountOf(const mxt::TMXTElementDrawObj* edo) const {
  if (!edo) return -1;
  const auto facts = FFloorFacts.find(edo->GetFloorID());
  return facts != FFloorFacts.end() ? facts->second.StdFloorCount
                                    : FloorInt(edo, "StdFloorCount");
}

bool TVPQEdoContainer::PrepareConcurrentQueries() {
  auto* tree = dynamic_cast<mxt::TMXTEDOBoxTreeService*>(FBoxTree.get());
  // A batch of edits caches queries in the index: those caches are not shared safely.
  if (!tree || tree->GetCacheDepth() > 0) return false;
  const bool freeze = FFrozenShapes.empty();
  FElementsByID.clear();
  FQueryEntries.clear();
  FQueryTree = nullptr;
  FQueryTypes.reset();
  FQueryGroups.clear();
  auto it = FElements.CreateIteratorAll();
  std::vector<mxt::TMXTElementDrawObj*> elements;
  elements.reserve(static_cast<std::size_t>(std::max(0, it->Count())));
  for (it->First(); !it->Eof(); it->Next())
    if (mxt::TMXTElementDrawObj* edo = it->Current()) {
      elements.push_back(edo);
      // An element whose box cannot be worked out (an axis without numeric elevations, say)
      // stays dirty: a pass that needs it raises there, as a serial run would.
      try {
        edo->GetBox();
      } catch (const std::exception&) {
      }
      // Outlines are worked out once here and kept while the queries run (the model is not
      // edited meanwhile, so every request would work out the same outline). One that cannot
      // be worked out is left as it is, to raise where a serial run raises.
      mxt::TMXTShape* shape = edo->GetShape();
      if (!freeze || !shape || shape->IsOutlineFrozen()) continue;
      try {
        shape->GetOutline();
        shape->FreezeOutline();
        FFrozenShapes.push_back(shape);
      } catch (const std::exception&) {
      }
    }
  // The start floor of every candidate, read once here instead of at every query finding it.
  const bool floorsRead = FAdapterFloors.size() == FAdapters.size();
  for (std::size_t i = 0; i < FAdapters.size(); ++i) {
    const auto facts =
        floorsRead && FAdapterFloors[i] ? FFloorFacts.find(*FAdapterFloors[i]) : FFloorFacts.end();
    FAdapters[i]->SetQueryStartFloorNo(facts != FFloorFacts.end()
                                           ? facts->second.StartFloorNo
                                           : StartFloorNoOf(FAdapters[i]->GetEDO()));
    if (floorsRead) FAdapters[i]->SetQueryFloorID(FAdapterFloors[i]);
  }
  ReadQueryEntries(elements);
  if (!FQueryEntries.empty()) FQueryTree = tree;
  GroupQueryEntries();
  // The first query finds the index's element table.
  if (!FAdapters.empty()) tree->Query(FAdapters.front()->GetBox(), false);
  return true;
}

void TVPQEdoContainer::ReadQueryEntries(const std::vector<mxt::TMXTElementDrawObj*>& elements) {
  std::vector<std::int32_t> ids(elements.size());
  ForEachInChunks(elements.size(), kAdapterChunk,
                  [&](std::size_t i) { ids[i] = elements[i]->GetEDOID(); });
  const auto [low, high] = std::minmax_element(ids.begin(), ids.end());
  // Ids far beyond the elements' count would make a table mostly of holes: looked up in a
  // map instead.
  if (ids.empty() || *low < 0 ||
      static_cast<std::size_t>(*high) > 4 * elements.size() + kDenseIdSlack) {
    FElementsByID.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) FElementsByID.emplace(ids[i], elements[i]);
    return;
  }
  // The first element of an id stands for it, as in the map.
  std::vector<std::int32_t> first(static_cast<std::size_t>(*high) + 1, -1);
  for (std::size_t i = 0; i < elements.size(); ++i)
    if (first[static_cast<std::size_t>(ids[i])] < 0)
      first[static_cast<std::size_t>(ids[i])] = static_cast<std::int32_t>(i);
  // What is read of each element only reads it: side by side, each entry by one task.
  FQueryEntries.assign(first.size(), {});
  ForEachInChunks(first.size(), kAdapterChunk, [&](std::size_t id) {
    if (first[id] < 0) return;
    mxt::TMXTElementDrawObj* edo = elements[static_cast<std::size_t>(first[id])];
    TQueryEntry& entry = FQueryEntries[id];
    entry.EDO = edo;
    entry.BoxKnown = !edo->IsBoxDirty();
    if (entry.BoxKnown) entry.Box = edo->GetBox();
    entry.SlabHole = edo->GetElementTypeID() == mxt::ett::SlabHole;
    mxt::TMXTElementDrawObj* owner = Owner(edo);
    entry.OwnerType = owner->GetElementTypeID();
    entry.OwnerFloor = owner->GetFloorID();
    const auto adapter =
        FByEDOID.find(owner == edo ? static_cast<std::int32_t>(id) : owner->GetEDOID());
    if (adapter == FByEDOID.end()) return;
    entry.Adapter = &adapter->second;
    entry.AdapterID = adapter->first;
    entry.StartFloorNo = adapter->second->QueryStartFloorNo();
  });
  mxt::TMXTElementTypeSet types;
  bool boxesKnown = true;
  for (const TQueryEntry& entry : FQueryEntries) {
    if (!entry.EDO) continue;
    boxesKnown = boxesKnown && entry.BoxKnown;
    if (entry.Adapter && !entry.SlabHole) types.Include(entry.OwnerType);
  }
  if (boxesKnown) FQueryTypes = types;
}

void TVPQEdoContainer::GroupQueryEntries() {
  FQueryGroups.clear();
  if (!FQueryTree || !FQueryTypes) return;
  constexpr std::size_t kTypes = 256;
  std::vector<std::vector<TQueryGroup>> groups(kTypes);
  // The group of a type and floor by floor, per type: few floors, found by a short walk.
  auto groupOf = [&](std::int32_t type, std::int32_t floor) -> TQueryGroup& {
    auto& list = groups[static_cast<std::size_t>(type)];
    for (TQueryGroup& group : list)
      if (group.Floor == floor) return group;
    list.push_back({floor, {}, {}, {}});
    return list.back();
  };
  bool sameBoxes = true;
  FQueryTree->ForEachEntry([&](const mxt::TMXTBox3d& box, std::int64_t id) {
    if (!sameBoxes || id < 0 || static_cast<std::uint64_t>(id) >= FQueryEntries.size()) return;
    const TQueryEntry& entry = FQueryEntries[static_cast<std::size_t>(id)];
    if (!entry.EDO) return;
    if (!(box == entry.Box)) {
      sameBoxes = false;
      return;
    }
    // A box that meets nothing is left out.
    if (entry.SlabHole || !entry.Adapter || entry.OwnerType < 0 ||
        entry.OwnerType >= static_cast<std::int32_t>(kTypes) ||
        !(box.MinX <= box.MaxX && box.MinY <= box.MaxY && box.MinZ <= box.MaxZ))
      return;
    groupOf(entry.OwnerType, entry.OwnerFloor).Ids.push_back(static_cast<std::int32_t>(id));
  });
  if (!sameBoxes) return;
  for (auto& list : groups)
    for (TQueryGroup& group : list) {
      std::vector<std::int32_t>& ids = group.Ids;
      ids.shrink_to_fit();
      auto boxOf = [&](std::int32_t id) -> const mxt::TMXTBox3d& {
        return FQueryEntries[static_cast<std::size_t>(id)].Box;
      };
      // Kept boxes hold numbers only: the order is strict.
      std::sort(ids.begin(), ids.end(),
                [&](std::int32_t a, std::int32_t b) { return boxOf(a).MinX < boxOf(b).MinX; });
      group.Reach.resize(ids.size());
      group.Bounds = boxOf(ids.front());
      for (std::size_t i = 0; i < ids.size(); ++i) {
        const mxt::TMXTBox3d& b = boxOf(ids[i]);
        group.Reach[i] = i == 0 ? b.MaxX : std::max(group.Reach[i - 1], b.MaxX);
        mxt::TMXTBox3d& u = group.Bounds;
        u = {std::min(u.MinX, b.MinX), std::min(u.MinY, b.MinY), std::min(u.MinZ, b.MinZ),
             std::max(u.MaxX, b.MaxX), std::max(u.MaxY, b.MaxY), std::max(u.MaxZ, b.MaxZ)};
      }
    }
  FQueryGroups = std::move(groups);
}

void TVPQEdoContainer::EndConcurrentQueries() {
  for (const auto& adapter : FAdapters) adapter->SetQueryFloorID(std::nullopt);
  for (mxt::TMXTShape* shape : FFrozenShapes) shape->ThawOutline();
  FFrozenShapes.clear();
  FElementsByID.clear();
  std::vector<TQueryEntry>().swap(FQueryEntries);
  FQueryTree = nullptr;
  FQueryTypes.reset();
  std::vector<std::vector<TQueryGroup>>().swap(FQueryGroups);
}

TVPQAdapterList TVPQEdoContainer::GetAdaptersOnFloors(const std::string& floorCodes,
                                                      const mxt::TMXTElementTypeSet& types) const {
  const std::vector<std::string> codes = VPQEdoAdapters::SplitCommaText(floorCodes);
  TVPQAdapterList list;
  auto takes = [&](const TVPQEdoAdapter& adapter) {
    return types.IsEmpty() || types.Contains(adapter.GetElementTypeID());
  };
  if (FAdapterFloors.size() != FAdapters.size()) {
    for (const auto& adapter : FAdapters)
      if (VPQEdoAdapters::CodeInList(FloorCodeOf(adapter->GetEDO()), codes) && takes(*adapter))
        list.push_back(adapter);
    return list;
  }
  // Every pair of a run walks all elements: each floor's code is tested against the list once,
  // and the elements' floors are the ones read when the run started.
  std::unordered_map<std::int32_t, bool> floorTaken;
  for (const auto& [floor, facts] : FFloorFacts)
    floorTaken.emplace(floor, VPQEdoAdapters::CodeInList(facts.Code, codes));
  for (std::size_t i = 0; i < FAdapters.size(); ++i) {
    // An adapter without an element has no floor code, which no list entry equals.
    if (!FAdapterFloors[i]) continue;
    const auto taken = floorTaken.find(*FAdapterFloors[i]);
    const bool onFloors =
        taken != floorTaken.end()
            ? taken->second
            : VPQEdoAdapters::CodeInList(FloorCodeOf(FAdapters[i]->GetEDO()), codes);
    if (onFloors && takes(*FAdapters[i])) list.push_back(FAdapters[i]);
  }
  return list;
}

TVPQAdapterList TVPQEdoContainer::GetCandidates(IORVAPQEdoAdapter& adapter) {
  return QueryCandidates(adapter, false, {});
}

TVPQAdapterList TVPQEdoContainer::GetCandidatesOfTypes(IORVAPQEdoAdapter& adapter,
                                                       const mxt::TMXTElementTypeSet& types) {
  return QueryCandidates(adapter, false, {nullptr, &types});
}

TVPQAdapterList TVPQEdoContainer::GetCandidatesOnFloors(IORVAPQEdoAdapter& adapter,
                                                        const std::string& floorCodes,
                                                        const mxt::TMXTElementTypeSet& types) {
  // A list without a comma is one code, blanks and all.
  const std::vector<std::string> codes = floorCodes.find(',') == std::string::npos
                                             ? std::vector<std::string>{floorCodes}
                                             : VPQEdoAdapters::SplitCommaText(floorCodes);
  return QueryCandidates(adapter, true, {&codes, &types});
}

TVPQAdapterList TVPQEdoContainer::QueryCandidates(IORVAPQEdoAdapter& adapter, bool allElevations,
                                                  const TCandidateFilter& filter) {
  TVPQAdapterList list;
  if (!FBoxTree) return list;
  mxt::TMXTBox3d box = adapter.GetBox();
  const int type = adapter.GetElementTypeID();
  if (type == mxt::ett::Room || type == mxt::ett::FloorFinish) {
    box.MinZ -= kRoomBoxReach;
    box.MaxZ += kRoomBoxReach;
  }
  if (allElevations) {
    box.MinZ = -kAllElevations;
    box.MaxZ = kAllElevations;
  }
  const std::int32_t startFloorNo = StartFloorNoOf(adapter.GetEDO());
  // Candidates on the adapter's start floor first, each part by EDO id. The flag is kept
  // beside the candidate: candidates of other floors may belong to another floor pair's task.
  struct TCandidate {
    // The container's own entry (its nodes stay put): copied once the list is final.
    const std::shared_ptr<TVPQEdoAdapter>* Adapter;
    bool OnStartFloor;
    // Read once: every read goes through the element's shared record, which the threads of
    // a run contend for, and the sort below would read it at every comparison.
    std::int32_t EDOID;
  };
  // Queries come by the hundred thousand, from the run's threads: the working lists keep
  // their room per thread.
  struct TQueryLists {
    std::vector<std::int64_t> Ids;
    std::vector<TCandidate> Found;
  };
  thread_local TQueryLists lists;
  std::vector<TCandidate>& found = lists.Found;
  found.clear();
  if (FQueryTree && filter.Types && FQueryTypes && (*FQueryTypes & *filter.Types).IsEmpty()) {
    // None of the types is there to find.
  } else if (FQueryTree) {
    // Prepared: the index's own walk, each id tested with what was read of its element when
    // the queries were prepared. The order the walk finds ids in, and an id found through
    // several boxes, change nothing: the list is sorted and an adapter kept once below.
    std::vector<std::int64_t>& ids = lists.Ids;
    ids.clear();
    // The floors the codes take, each worked out once per query.
    std::vector<std::pair<std::int32_t, bool>> floorsTaken;
    if (filter.Types && !FQueryGroups.empty()) {
      // The same ids from the groups of the types asked for; a group of a floor whose code
      // the list does not take is passed by (its floor read when the run started, else left
      // to each id's own test below).
      for (std::size_t type = 0; type < FQueryGroups.size(); ++type) {
        if (FQueryGroups[type].empty() || !filter.Types->Contains(static_cast<int>(type))) continue;
        for (const TQueryGroup& group : FQueryGroups[type]) {
          if (filter.FloorCodes) {
            auto taken =
                std::find_if(floorsTaken.begin(), floorsTaken.end(),
                             [&](const auto& floor) { return floor.first == group.Floor; });
            if (taken == floorsTaken.end()) {
              const auto facts = FFloorFacts.find(group.Floor);
              if (facts != FFloorFacts.end()) {
                floorsTaken.emplace_back(group.Floor, VPQEdoAdapters::CodeInList(
                                                          facts->second.Code, *filter.FloorCodes));
                taken = std::prev(floorsTaken.end());
              }
            }
            if (taken != floorsTaken.end() && !taken->second) continue;
          }
          // The box test below, in its own sums: a group whose bounds it fails holds no box
          // that passes; the ids before the first whose prefix reaches the box end left of
          // it, and from the first that starts right of it on, all do.
          if (!mxt::MXTBoxesMeet(group.Bounds, box)) continue;
          const auto first = std::partition_point(
              group.Reach.begin(), group.Reach.end(),
              [&](double reach) { return !(box.MinX <= reach + geom::kTolerance); });
          for (auto i = static_cast<std::size_t>(first - group.Reach.begin()); i < group.Ids.size();
               ++i) {
            const std::int32_t id = group.Ids[i];
            if (!(FQueryEntries[static_cast<std::size_t>(id)].Box.MinX <=
                  box.MaxX + geom::kTolerance))
              break;
            ids.push_back(id);
          }
        }
      }
    } else {
      FQueryTree->CollectIds(box, ids);
    }
    for (const std::int64_t id : ids) {
      if (id < 0 || static_cast<std::uint64_t>(id) >= FQueryEntries.size()) continue;
      const TQueryEntry& entry = FQueryEntries[static_cast<std::size_t>(id)];
      if (!entry.EDO || !mxt::MXTBoxesMeet(entry.BoxKnown ? entry.Box : entry.EDO->GetBox(), box))
        continue;
      if (entry.SlabHole) continue;
      if (filter.Types && !filter.Types->Contains(entry.OwnerType)) continue;
      if (filter.FloorCodes) {
        auto taken = std::find_if(floorsTaken.begin(), floorsTaken.end(), [&](const auto& floor) {
          return floor.first == entry.OwnerFloor;
        });
        if (taken == floorsTaken.end()) {
          const auto facts = FFloorFacts.find(entry.OwnerFloor);
          const std::string code =
              facts != FFloorFacts.end() ? facts->second.Code : FloorCodeOf(Owner(entry.EDO));
          floorsTaken.emplace_back(entry.OwnerFloor,
                                   VPQEdoAdapters::CodeInList(code, *filter.FloorCodes));
          taken = std::prev(floorsTaken.end());
        }
        if (!taken->second) continue;
      }
      if (!entry.Adapter) continue;
      found.push_back({entry.Adapter, entry.StartFloorNo == startFloorNo, entry.AdapterID});
    }
  } else {
    // While concurrent queries run, the raw ids are looked up in the element map and tested
    // against the box as the index's own lookup would.
    const bool mapped = !FElementsByID.empty();
    auto ids = FBoxTree->Query(box, mapped);
    for (int i = 0; ids && i < ids->Count(); ++i) {
      const auto id = static_cast<std::int32_t>(ids->Get(i));
      mxt::TMXTElementDrawObj* edo = nullptr;
      if (mapped) {
        const auto found = FElementsByID.find(id);
        edo = found != FElementsByID.end() ? found->second : nullptr;
        if (!edo || !mxt::MXTBoxesMeet(edo->GetBox(), box)) continue;
      } else {
        edo = FElements.LoadEDOByID(id);
      }
      if (!edo || edo->GetElementTypeID() == mxt::ett::SlabHole) continue;
      mxt::TMXTElementDrawObj* owner = Owner(edo);
      if (filter.Types && !filter.Types->Contains(owner->GetElementTypeID())) continue;
      if (filter.FloorCodes && !VPQEdoAdapters::CodeInList(FloorCodeOf(owner), *filter.FloorCodes))
        continue;
      // The element map is keyed by EDO id: an element found as itself has the id it was
      // found by.
      auto byId = FByEDOID.find(mapped && owner == edo ? id : owner->GetEDOID());
      if (byId == FByEDOID.end()) continue;
      const TVPQEdoAdapter& candidate = *byId->second;
      const std::int32_t candidateFloor =
          mapped ? candidate.QueryStartFloorNo() : StartFloorNoOf(candidate.GetEDO());
      // The map is keyed by the adapter's own EDO id.
      found.push_back({&byId->second, candidateFloor == startFloorNo, byId->first});
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const TCandidate& a, const TCandidate& b) {
    if (a.OnStartFloor != b.OnStartFloor) return a.OnStartFloor;
    return a.EDOID < b.EDOID;
  });
  // An element found through several ids (its parts') is one candidate: an adapter's entries
  // share their sort key, so they stand side by side.
  found.erase(
      std::unique(found.begin(), found.end(),
                  [](const TCandidate& a, const TCandidate& b) { return a.Adapter == b.Adapter; }),
      found.end());
  list.reserve(found.size());
  for (const auto& candidate : found) list.push_back(*candidate.Adapter);
  return list;
}

// ---- helpers ----

std::vector<std::string> VPQEdoAdapters::SplitCommaText(const std::string& text) {
  std::vector<std::string> entries;
  std::string current;
  bool quoted = false, any = false;
  auto flush = [&] {
    if (any && !current.empty()) entries.push_back(current);
    current.clear();
    any = false;
  };
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == ',' || u <= ' ')) {
      flush();
    } else {
      current.push_back(c);
      any = true;
    }
  }
  flush();
  return entries;
}

bool VPQEdoAdapters::CodeInList(const std::string& code, const std::vector<std::string>& entries) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const std::string& entry) { return base::SameText(entry, code); });
}

}  // namespace vpq
