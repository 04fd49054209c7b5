/*
 * Fills a temporary table with a row for each element and quantity setting, broken down by
 * configurable grouping terms. TQtyGroupRecordList reads the setting rows and caches them until
 * Reset. TClassifiedEDOQtyTable takes the picked elements through SetEDOList; Build then recreates
 * the columns and runs AddEDO, which writes rows through AddRow and goes one level down into
 * children. TermText finds the text of a grouping column from ranges, from FixedTermText or from
 * the property itself. SetEDOList has to come before Build, since it also resets the element tags
 * that LiesInRoom uses as its memory.
 */
#include "report/classified_qty_data.h"

#include <cmath>

#include "base/format.h"
#include "base/math_utils.h"
#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/intersect.h"
#include "geom/polygon.h"
#include "geom/solid_plane.h"
#include "model/core/common_utils.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/edo_materials.h"
#include "model/core/element_draw_obj.h"
#include "model/core/prop_values_intf.h"
#include "model/elements/room_element.h"
#include "model/elements/slab_elements.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "platform/engine_loader.h"
#include "platform/zeb_classes.h"
#include "projects/qty_store.h"

namespace lur {

namespace {

using zeb::TZEBDataType;

// These numbers are compared with element type ids and with the ElementTypeID columns of the
// settings, so they have to match the stored data.
constexpr std::int32_t kClassifiedSlabType = 19;
constexpr std::int32_t kClassifiedRoomType = 32;
constexpr std::int32_t kClassifiedWallType = 0;
constexpr std::int32_t kClassifiedColumnType = 25;
constexpr std::int32_t kClassifiedRegionType = 78;
constexpr std::int32_t kClassifiedSpiralFlightType = 31;

constexpr const char* kClassifiedTableName = "ClassifiedEDOQtyTempTable";

// These are the types whose tags SetEDOList clears throughout the container and which AddEDO may
// drop because a room holds them.
bool IsRoomFinishType(std::int32_t type) {
  return (type >= 33 && type <= 39) || type == 46;
}

std::shared_ptr<zeb::IZEBRecord> ClassifiedFloorRow(const mxt::TMXTElementDrawObj& edo) {
  return edo.GetFloorRecord();
}

// The property's field (nil without the property).
std::shared_ptr<zeb::IZEBField> ClassifiedProp(const mxt::TMXTElementDrawObj& edo,
                                               std::string_view name) {
  const auto& props = edo.GetPropValues();
  return props ? props->FindField(name) : nullptr;
}

// A missing table, an unknown id and a row without Description all give an empty text, so callers
// cannot tell them apart.
std::string ClassifiedDictText(const zeb::IZEBDatabase& business, const char* table,
                               std::int32_t id) {
  auto dict = business.TableByName(table);
  auto row = dict ? dict->ByID(id) : nullptr;
  return row && row->HasField("Description") ? row->GetAsString("Description") : std::string();
}

// The attribute text of a field's extended property of the same name ("VisibleFlag=...").
std::string ClassifiedVisibleFlagField(const zeb::IZEBField& field) {
  auto row = field.Record();
  if (!row) return {};
  // The lock is held until the text has been copied into the result, covering both the search for
  // the definition and the reading of its value.
  std::lock_guard<std::mutex> lock(mxt::MXTPropValuesIntf::GetPropLock());
  auto defs = row->Schema().ExtPropDefs();
  auto def = defs ? defs->Find(field.Name()) : nullptr;
  if (!def) return {};
  const std::string& attributes = def->GetValue();
  const auto eq = attributes.find('=');
  // "VisibleFlag = ShowGrade" gives "ShowGrade". Another key or a missing equals sign gives an
  // empty text, which FixedTermText reads as a grade without a flag.
  if (eq == std::string::npos ||
      !base::SameText(base::Trim(attributes.substr(0, eq)), "VisibleFlag"))
    return {};
  return base::Trim(attributes.substr(eq + 1));
}

}  // namespace

// ---- settings --------------------------------------------------------------------------------

TQtyGroupRecordList::TQtyGroupRecordList(std::shared_ptr<zeb::IZEBDatabase> business,
                                         std::uint8_t showQtyMode)
    : FBusiness(std::move(business)), FShowQtyMode(showQtyMode) {}

// The next request reads the tables again. References handed out earlier by the two getters become
// invalid here.
void TQtyGroupRecordList::Reset() {
  for (auto* slots : {&FGroups, &FBills, &FNorms})
    for (auto& slot : *slots) slot.reset();
}

std::shared_ptr<zeb::IZEBRecord> TQtyGroupRecordList::QtyDictRow(
    const zeb::IZEBRecord& setting) const {
  auto dict = FBusiness ? FBusiness->TableByName("QtyDict") : nullptr;
  // A null QtyID gives no row, instead of a lookup under whatever number a null reads as.
  return dict && !setting.IsNull("QtyID") ? dict->ByID(setting.GetAsInteger("QtyID")) : nullptr;
}

// Keeps the rows of one element type that are in use and belong to the current display mode. A
// negative qtyType switches the quantity type test off, as the group settings need. Table order is
// preserved and later decides the column order and QtyIndex.
TQtyGroupRecords TQtyGroupRecordList::Query(const char* tableName, std::int32_t elementType,
                                            int qtyType, bool slabChildren) const {
  TQtyGroupRecords rows;
  auto table = FBusiness ? FBusiness->TableByName(tableName) : nullptr;
  if (!table) return rows;
  for (int i = 0; i < table->Count(); ++i) {
    auto row = table->Item(i);
    if (row->GetAsInteger("ElementTypeID") != elementType || row->GetAsInteger("UsedFlag") != 1 ||
        row->GetAsInteger("ShowQtyType") != ShowQtyType())
      continue;
    if (qtyType >= 0 && row->GetAsInteger("QtyType") != qtyType) continue;
    // The two codes are dropped under three conditions together: quantity type 1, which
    // GetQtySettings uses for norms, the slab type, and no child slabs in the list.
    if (qtyType == 1 && elementType == kClassifiedSlabType && !slabChildren) {
      auto qty = QtyDictRow(*row);
      const std::string code = qty ? qty->GetAsString("Code") : std::string();
      if (code == "PTTQCD" || code == "TYMJ") continue;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

const TQtyGroupRecords& TQtyGroupRecordList::GetGroupSettings(std::int32_t elementType) {
  if (elementType < 0 || elementType >= kTypeSlots) return FEmpty;
  auto& slot = FGroups[static_cast<std::size_t>(elementType)];
  // An empty result is cached as well, so a type without settings is not searched for again until
  // Reset.
  if (!slot) slot = Query("QtyGroupSetting", elementType, -1, true);
  return *slot;
}

const TQtyGroupRecords& TQtyGroupRecordList::GetQtySettings(std::int32_t elementType, bool isBill,
                                                            bool slabChildren) {
  if (elementType < 0 || elementType >= kTypeSlots) return FEmpty;
  auto& slot = (isBill ? FBills : FNorms)[static_cast<std::size_t>(elementType)];
  bool& madeWith = isBill ? FBillSlabChildren : FNormSlabChildren;
  // Slab settings depend on slabChildren. If the cached list was made with the other value, it is
  // dropped and queried again, which invalidates references to the old list. Bills and norms each
  // remember their own value.
  if (slot && elementType == kClassifiedSlabType && madeWith != slabChildren) slot.reset();
  if (!slot) {
    slot = Query("ShowQtySetting", elementType, isBill ? 0 : 1, slabChildren);
    if (elementType == kClassifiedSlabType) madeWith = slabChildren;
  }
  return *slot;
}

// ---- helpers ---------------------------------------------------------------------------------

TClassifiedQtyReader ClassifiedQtyReaderOf(mxt::TMXTEDOQtyManager& store) {
  // The store is captured by reference and must outlive the reader. One number is returned for
  // each record; adding them up is left to the caller.
  return [&store](bool isBill, std::int32_t edoID, const std::string& code, bool internal) {
    std::vector<double> values;
    if (internal) {
      for (const auto& record : store.GetInternalQtyByCode(isBill, edoID, code))
        values.push_back(record.Quantity);
    } else {
      for (const auto& record : store.GetReportQtyByCode(isBill, edoID, code))
        values.push_back(record.Quantity);
    }
    return values;
  };
}

// Both ends of a range belong to it, and the first list containing the id decides. Id 80 lies in
// 79 to 81 and gives the L form, while 97 is in no range and ends as "参数化(其他)".
std::string ClassifiedParamColumnKind(std::int32_t id) {
  auto in = [id](std::initializer_list<std::pair<int, int>> ranges) {
    for (const auto& [low, high] : ranges)
      if (id >= low && id <= high) return true;
    return false;
  };
  if (in({{25, 25}, {79, 81}, {126, 129}, {135, 135}, {147, 147}})) return "参数化(L-形)";
  if (in({{26, 26}, {98, 98}, {100, 102}, {104, 106}, {130, 133}})) return "参数化(T-形)";
  if (in({{92, 92}, {134, 134}})) return "参数化(十字形)";
  if (in({{93, 96}})) return "参数化(Z-形)";
  if (in({{107, 107}})) return "参数化(一字型)";
  if (in({{118, 125}, {163, 163}, {168, 169}})) return "参数化(端柱)";
  return "参数化(其他)";
}

// Sorted by this key, the finishes come in the order 33, 38, 37, 36, 34, 35, 39, 46. The keys of
// these types stay distinct, so no two of them mix.
std::int32_t ClassifiedChildSortKey(std::int32_t type) {
  switch (type) {
    case 38:
      return 34;
    case 37:
      return 35;
    case 34:
      return 37;
    case 35:
      return 38;
    case 46:
      return 40;
    default:
      return type;  // 33, 36 and 39 keep their number
  }
}

std::string ClassifiedRangeText(const TQtyGroupRecords& ranges, double value,
                                const std::string& unit) {
  // Bounds are stored in the shown unit, while value is taken in millimetres when the unit is m. A
  // bound of 3 is therefore compared as 3000, and 2800 under relation 2 reads "< 3".
  const double factor = unit == "m" ? 1000 : 1;
  for (const auto& row : ranges) {
    // A row without a bound or a relation cannot be tested and is skipped.
    if (row->IsNull("PropValue") || row->IsNull("PropRelationType")) continue;
    const double shown = row->GetAsFloat("PropValue");
    const double bound = shown * factor;
    // Equality has a tolerance: a value on the bound satisfies "=", "<=" and ">=", but not "<",
    // ">" or "<>", even when rounding has shifted it slightly.
    const bool same = base::SameValue(value, bound);
    const char* sign = nullptr;
    switch (row->GetAsInteger("PropRelationType")) {
      case 0:
        sign = same ? "= " : nullptr;
        break;
      case 1:
        sign = !same ? "<> " : nullptr;
        break;
      case 2:
        sign = value < bound && !same ? "< " : nullptr;
        break;
      case 3:
        sign = value > bound && !same ? "> " : nullptr;
        break;
      case 4:
        sign = value < bound || same ? "<= " : nullptr;
        break;
      case 5:
        sign = value > bound || same ? ">= " : nullptr;
        break;
      default:
        break;
    }
    // The first matching row wins, so overlapping ranges depend on their order. With "< 100" ahead
    // of "< 200", a value of 50 falls under "< 100"; in the opposite order it falls under "< 200".
    if (sign) return sign + base::FloatToStr(shown);
  }
  // A value outside the ranges becomes a group of its own, converted to the shown unit: 2500 with
  // unit m reads 2.5.
  return base::FloatToStr(value / factor);
}

// ---- the table -------------------------------------------------------------------------------

TClassifiedEDOQtyTable::TClassifiedEDOQtyTable(TQtyGroupRecordList& settings,
                                               std::shared_ptr<zeb::IZEBDatabase> business,
                                               TClassifiedQtyReader qty)
    : FSettings(settings), FBusiness(std::move(business)), FQty(std::move(qty)) {}

TClassifiedEDOQtyTable::~TClassifiedEDOQtyTable() = default;

// Elements and container are kept as plain pointers and have to stay alive until Build has
// finished.
void TClassifiedEDOQtyTable::SetEDOList(std::vector<mxt::TMXTElementDrawObj*> list,
                                        mxt::TMXTEDOContainer* container) {
  FList = std::move(list);
  FContainer = container;
  // Room marks belong to the previous list. Clearing this flag and setting the tags to 0 makes
  // LiesInRoom start a new pass.
  FRoomsMarked = false;
  if (FContainer) {
    auto it = FContainer->CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next())
      if (auto* edo = it->Current(); edo && IsRoomFinishType(edo->GetElementTypeID()))
        edo->SetTag(0);
  }
  // Listed elements are reset separately, which also covers a call without a container.
  for (auto* edo : FList)
    if (edo) edo->SetTag(0);
}

void TClassifiedEDOQtyTable::RebuildTable(const TQtyGroupRecords& terms) {
  // The temporary table is created once and then reused; its old rows are deleted before the
  // columns change.
  if (!FTable) {
    FTable = zeb::ZEBEngineUtils::GetEngine("")->CreateTempTable(kClassifiedTableName,
                                                                 FBusiness->Model());
  } else {
    FTable->DeleteAll();
  }
  FTable->SetState(zeb::TZEBState::Design);
  auto& fields = FTable->Schema()->Fields();
  while (fields.Count() > 0) fields.Delete(fields.Count() - 1);
  auto add = [&fields](const std::string& name, TZEBDataType type, const char* defaultValue,
                       const std::string& caption = {}) {
    auto field = fields.Add(zeb::TZEBFieldKind::fkNormalData, name, type);
    // The properties are edited in a local copy, so they have to be set on the field again for the
    // default to count. A null defaultValue leaves the column without one.
    auto props = field->Props();
    if (defaultValue) {
      props.HasDefault = true;
      props.DefaultText = defaultValue;
    }
    field->SetProps(props);
    if (!caption.empty()) field->SetCaption(caption);
  };
  fields.Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID", TZEBDataType::dtInteger);
  add("EDOID", TZEBDataType::dtInteger, nullptr);
  add("FloorIndex", TZEBDataType::dtInteger, "0");
  for (const auto& term : terms) {
    const std::string name = term->GetAsString("GroupFieldName");
    // Terms that share a field name get one column, captioned by the first of them. A term naming
    // EDOID or FloorIndex uses the column added above.
    if (name.empty() || fields.IndexOf(name) >= 0) continue;
    add(name, TZEBDataType::dtShortString, nullptr, term->GetAsString("GroupTerm"));
  }
  add("EDOPID", TZEBDataType::dtInteger, nullptr);
  add("ElementTypeName", TZEBDataType::dtShortString, nullptr);
  add("ElementDescription", TZEBDataType::dtShortString, nullptr);
  add("QtyCode", TZEBDataType::dtShortString, nullptr);
  add("QtyIndex", TZEBDataType::dtInteger, nullptr);
  add("QtyValue", TZEBDataType::dtFloat, nullptr);
  add("QtyNeedSum", TZEBDataType::dtSmallInt, "0");
  add("IsChild", TZEBDataType::dtSmallInt, "0");
  FTermCount = static_cast<int>(terms.size());
  FTable->SetState(zeb::TZEBState::Ready);
}

void TClassifiedEDOQtyTable::Build(std::int32_t elementType, bool isBill, bool showChildren) {
  FType = elementType;
  FIsBill = isBill;
  FMaxQtyCount = 0;
  // The settings may have changed since the last build: the ranges are read again.
  FRanges.clear();
  // Tells GetQtySettings whether the two special slab codes stay. Other types keep true; for slabs
  // it turns true as soon as one listed slab has a parent element.
  FSlabChildren = true;
  if (elementType == kClassifiedSlabType) {
    FSlabChildren = false;
    for (auto* edo : FList)
      if (edo && edo->GetElementTypeID() == kClassifiedSlabType && edo->GetParentEDO())
        FSlabChildren = true;
  }
  // The terms of the built type decide the columns, so the table is rebuilt before a row is added.
  RebuildTable(FSettings.GetGroupSettings(elementType));
  // Listed elements of another type are passed over here; such types enter the table as children.
  for (auto* edo : FList)
    if (edo && edo->GetElementTypeID() == elementType) AddEDO(*edo, nullptr, showChildren);
}

// The answer is remembered in the element's tag: 0 is undecided, 1 means a room lists the finish,
// 2 means none does. A finish that is still 0 after the pass, or without a container, becomes 2.
bool TClassifiedEDOQtyTable::LiesInRoom(mxt::TMXTElementDrawObj& finish) {
  if (finish.GetTag() == 0 && !FRoomsMarked && FContainer) {
    // Every room marks the finishes it lists at once: one pass over the rooms answers every
    // finish of the list.
    FRoomsMarked = true;
    auto it = FContainer->CreateIteratorAll();
    for (it->First(); !it->Eof(); it->Next()) {
      auto* room = dynamic_cast<mxt::TMXTRoomEDO*>(it->Current());
      // Deleted rooms mark nothing, so a finish listed by a deleted room alone counts as lying in
      // no room.
      if (!room || room->IsDeleted()) continue;
      std::vector<mxt::TMXTElementDrawObj*> finishes;
      room->GetFinishesOfTypes(finishes, mxt::TMXTElementTypeSet{255});
      for (auto* own : finishes)
        if (own) own->SetTag(1);
    }
  }
  if (finish.GetTag() == 0) finish.SetTag(2);
  return finish.GetTag() == 1;
}

std::vector<mxt::TMXTElementDrawObj*> TClassifiedEDOQtyTable::ChildrenOf(
    mxt::TMXTElementDrawObj& edo) const {
  std::vector<mxt::TMXTElementDrawObj*> children;
  const std::int32_t type = edo.GetElementTypeID();
  if (type == kClassifiedRoomType) {
    if (auto* room = dynamic_cast<mxt::TMXTRoomEDO*>(&edo))
      room->GetFinishesOfTypes(children, mxt::TMXTElementTypeSet{255});
    return children;
  }
  // Apart from rooms, children are found through a link column in the element's own table: EDOPID
  // for unit-built types, CompositeEDOPID for composite ones. The unit link wins if a type is
  // both, and a parameterised element is not split up as a composite.
  const bool unit = mxt::MXTCommonUtils::IsUnitBuiltElementType(type);
  const bool composite = mxt::MXTCommonUtils::IsCompositeElementType(type) && !edo.IsParamElement();
  if ((!unit && !composite) || !FContainer || !edo.EDORow()) return children;
  auto edoTable = edo.EDORow()->Table();
  const std::int32_t edoRowID = edo.EDORow()->ID();
  const std::int32_t elementID = mxt::MXTElementDrawObj::GetElementID(edo);
  const char* link = unit ? "EDOPID" : "CompositeEDOPID";
  if (!edoTable || !edoTable->Schema()->Fields().Find(link)) return children;
  // Each row whose link holds this element's row id is a candidate, so finding children costs a
  // full pass over the table for each unit or composite element.
  for (int i = 0; i < edoTable->Count(); ++i) {
    auto row = edoTable->Item(i);
    if (row->IsNull(link) || row->GetAsInteger(link) != edoRowID) continue;
    auto* child = FContainer->LoadEDOByID(row->ID());
    if (!child || child == &edo) continue;
    // For unit-built types the link alone is not enough: the child's element record must also name
    // the parent's element in ElementPID.
    if (unit) {
      auto element = child->GetElementRecord();
      if (!element || element->GetAsInteger("ElementPID") != elementID) continue;
    } else if (child->GetElementTypeID() == kClassifiedWallType) {
      // Under a composite element, walls whose Type property is 255 are left out of the children.
      const auto& props = child->GetPropValues();
      if (props && props->HasField("Type") && props->GetInteger("Type") == 255) continue;
    }
    children.push_back(child);
  }
  return children;
}

void TClassifiedEDOQtyTable::AddEDO(mxt::TMXTElementDrawObj& edo, mxt::TMXTElementDrawObj* parent,
                                    bool showChildren) {
  const std::int32_t type = edo.GetElementTypeID();
  // Unchecked, only the picked elements themselves count: nothing under another element and
  // no finish that a room already holds.
  if (!showChildren) {
    // The children handed in by the recursion below meet the same tests, so with showChildren off
    // a child that reports a parent element adds no rows.
    if (edo.GetParentEDO()) return;
    if (IsRoomFinishType(type) && LiesInRoom(edo)) return;
  }
  std::vector<mxt::TMXTElementDrawObj*> children;
  // Children are looked up for top elements alone, which ends the recursion after one level.
  if (!parent) {
    children = ChildrenOf(edo);
    // A room without finishes adds no rows, not even for its own quantities.
    if (type == kClassifiedRoomType && children.empty()) return;
  }
  // A child is grouped by the terms of its parent's type, because those are the columns the table
  // was built with. Its quantities still follow its own type.
  const TQtyGroupRecords& terms =
      FSettings.GetGroupSettings(parent ? parent->GetElementTypeID() : FType);
  const TQtyGroupRecords qtys = FSettings.GetQtySettings(type, FIsBill, FSlabChildren);
  // Holds the largest number of quantity settings met for one element in this build, children
  // included.
  FMaxQtyCount = std::max(FMaxQtyCount, static_cast<int>(qtys.size()));
  for (std::size_t i = 0; i < qtys.size(); ++i)
    AddRow(edo, parent, *qtys[i], static_cast<int>(i) + 1, terms);
  if (!parent)
    for (auto* child : children)
      if (child) AddEDO(*child, &edo, showChildren);
}

void TClassifiedEDOQtyTable::AddRow(mxt::TMXTElementDrawObj& x, mxt::TMXTElementDrawObj* parent,
                                    const zeb::IZEBRecord& setting, int index,
                                    const TQtyGroupRecords& terms) {
  // Identity and grouping texts come from the parent if there is one, and type name, description
  // and quantity from the element itself. That keeps a child's row in its parent's group.
  mxt::TMXTElementDrawObj& r = parent ? *parent : x;
  auto row = FTable->NewRecord();
  row->SetAsInteger("EDOID", r.GetEDOID());
  for (const auto& term : terms) {
    const std::string column = term->GetAsString("GroupFieldName");
    if (column.empty() || !row->HasField(column)) continue;
    const std::string text = TermText(*term, r);
    row->SetAsString(column, text);
    // FloorID is filled with text, so a number is stored beside it that can order floors by region
    // and elevation.
    if (column == "FloorID") {
      bool known = false;
      const std::string floorIndex = FixedTermText("FloorIndex", r, known);
      if (known) row->SetAsInteger("FloorIndex", base::StrToIntDef(floorIndex, 0));
    }
  }
  // -1 marks the row of an element that was not reached through a parent.
  row->SetAsInteger("EDOPID", parent ? parent->GetEDOID() : -1);
  row->SetAsString("ElementTypeName", mxt::MXTElementDrawObj::GetElementTypeDescription(x));
  row->SetAsString("ElementDescription", mxt::MXTElementDrawObj::GetElementDescription(x));
  auto qty = FSettings.QtyDictRow(setting);
  const std::string code = qty ? qty->GetAsString("Code") : std::string();
  row->SetAsString("QtyCode", qty ? base::Format("%s(%s)", {qty->GetAsString("Description"),
                                                            qty->GetAsString("Unit")})
                                  : std::string());
  row->SetAsInteger("QtyIndex", index);
  double value = 0;
  if (FQty && !code.empty()) {
    // Internal quantities are asked for when there are no report records at all; a report record
    // of 0 still counts as found. Several records are added up, so 2.5 and 1.5 give 4.
    auto values = FQty(FIsBill, x.GetEDOID(), code, false);
    if (values.empty()) values = FQty(FIsBill, x.GetEDOID(), code, true);
    for (double one : values) value += one;
  }
  auto floor = ClassifiedFloorRow(x);
  // The value read is multiplied by the number of floors that the floor record stands for: 12.5
  // with a StdFloorCount of 3 gives 37.5. Without a floor record or that field the factor is 1.
  const std::int32_t count =
      floor && floor->HasField("StdFloorCount") ? floor->GetAsInteger("StdFloorCount") : 1;
  row->SetAsFloat("QtyValue", base::FRound(value * count, 4, 1e-12));
  // -1 lies below the child keys, so an ascending sort on this column puts an element's own row
  // ahead of its children.
  row->SetAsInteger("IsChild", parent ? ClassifiedChildSortKey(x.GetElementTypeID()) : -1);
  row->SetAsInteger("QtyNeedSum", 1);
  FTable->Append(row);
}

// A missing property, schema or Unit definition gives an empty text, for which TermText assumes
// mm. The lock covers the copying of the value too.
std::string ClassifiedPropUnit(const mxt::TMXTElementDrawObj& edo, const std::string& fieldName) {
  auto field = ClassifiedProp(edo, fieldName);
  auto schema = field ? field->Schema() : nullptr;
  if (!schema) return {};
  std::lock_guard<std::mutex> lock(mxt::MXTPropValuesIntf::GetPropLock());
  auto defs = schema->ExtPropDefs();
  auto def = defs ? defs->Find("Unit") : nullptr;
  return def ? def->GetValue() : std::string();
}

std::string TClassifiedEDOQtyTable::TermText(const zeb::IZEBRecord& term,
                                             mxt::TMXTElementDrawObj& edo) {
  const std::string column = term.GetAsString("GroupFieldName");
  const std::string caption = term.GetAsString("GroupTerm");
  bool known = false;
  std::string text;
  // Ranges take precedence: a term with this flag set does not reach the fixed texts below,
  // whatever its column is.
  if (term.GetAsBoolean("HasRangeSet")) {
    auto field = ClassifiedProp(edo, column);
    std::string unit = ClassifiedPropUnit(edo, column);
    if (unit.empty()) unit = "mm";
    // A missing or null property counts as 0 and is still sorted into a range.
    const double value = field && !field->IsNull() ? edo.GetPropValues()->GetFloat(column) : 0;
    // The ranges of a term are gathered at its first use and kept under its ID until the next
    // Build. An empty list is kept too, so a term without ranges does not search the table for
    // each row.
    auto [found, added] = FRanges.try_emplace(term.ID());
    if (added)
      if (auto table = FBusiness->TableByName("QtyRangeSettings"))
        for (int i = 0; i < table->Count(); ++i)
          if (auto row = table->Item(i); row->GetAsInteger("QtyGroupSettingID") == term.ID())
            found->second.push_back(row);
    return ClassifiedRangeText(found->second, value, unit);
  }
  // These two terms are recognised by their caption, so their GroupFieldName has no influence on
  // the text.
  if (caption == "形状（直/弧）") return FixedTermText("形状（直/弧）", edo, known);
  if (caption == "截面") return FixedTermText("截面", edo, known);
  text = FixedTermText(column, edo, known);
  // An empty text is final for the four grade and type columns. Without this exit, a grade hidden
  // by its flag would fall through and show the property after all.
  if (!text.empty() || column == "ConcGradeID" || column == "MortarGradeID" ||
      column == "ConcTypeID" || column == "MortarTypeID")
    return text;
  // Any other column shows the property as it reads.
  auto field = ClassifiedProp(edo, column);
  if (column == "Postfix") return field ? field->GetAsString() : std::string();
  if (!field) return {};
  std::string generic;
  auto schema = field->Schema();
  // Strings and unstored values show their text, and so do numbers of the Float category. The
  // remaining categories, and blob or unstored data within Float, show a dash.
  const auto category = schema ? schema->Category() : zeb::TZEBTypeCategory::None;
  const auto type = field->DataType();
  if (category == zeb::TZEBTypeCategory::String || category == zeb::TZEBTypeCategory::Unstored)
    generic = field->GetAsString();
  else if (category == zeb::TZEBTypeCategory::Float)
    generic = type == TZEBDataType::dtBlob || type == TZEBDataType::dtUnstored
                  ? std::string("-")
                  : field->GetAsString();
  else
    generic = "-";
  // An empty offset is replaced by half of the first size the element has, tried in this order: a
  // Thickness of 240 gives 120.
  if (column == "AxisOffset" && generic.empty()) {
    for (const char* half : {"Thickness", "SectionWidth", "FrameThickness"})
      if (ClassifiedProp(edo, half)) {
        generic = base::FloatToStr(edo.GetPropValues()->GetFloat(half) / 2);
        break;
      }
  }
  return generic;
}

// Sets known to false when no branch handles the column. An empty text with known true means that
// the column was handled but had nothing to show; TermText then tries the property for most
// columns.
std::string TClassifiedEDOQtyTable::FixedTermText(const std::string& column,
                                                  mxt::TMXTElementDrawObj& edo, bool& known) {
  known = true;
  const std::int32_t type = edo.GetElementTypeID();
  const auto& props = edo.GetPropValues();
  auto floor = ClassifiedFloorRow(edo);
  // Gives the Element row that the floor names as its region, or null if the floor, the table or
  // the RegionID is missing.
  auto regionRow = [&]() -> std::shared_ptr<zeb::IZEBRecord> {
    auto elements = FBusiness->TableByName("Element");
    if (!floor || !elements || !floor->HasField("RegionID") || floor->IsNull("RegionID"))
      return nullptr;
    return elements->ByID(floor->GetAsInteger("RegionID"));
  };
  if (column == "Description") {
    std::string text = mxt::MXTElementDrawObj::GetElementDescription(edo);
    // An element under a parent shows both names, as in "B1(A1)", so that equal names under
    // different parents form separate groups.
    if (auto* parent = edo.GetParentEDO())
      text = base::Format("%s(%s)", {text, mxt::MXTElementDrawObj::GetElementDescription(*parent)});
    return text;
  }
  if (column == "FloorID") {
    const std::string floorText = floor ? floor->GetAsString("Description") : std::string();
    // A negative count means that the regions have not been counted yet; the pass over the Element
    // table then runs once for this object.
    if (FRegionCount < 0) {
      FRegionCount = 0;
      if (auto elements = FBusiness->TableByName("Element"))
        for (int i = 0; i < elements->Count(); ++i)
          if (elements->Item(i)->GetAsInteger("ElementTypeID") == kClassifiedRegionType)
            ++FRegionCount;
    }
    // The region's name is added when there is more than one region, as equal floor names could
    // otherwise not be told apart.
    if (FRegionCount > 1)
      if (auto region = regionRow())
        return base::Format("%s(%s)", {region->GetAsString("Description"), floorText});
    return floorText;
  }
  if (column == "FloorIndex") {
    const auto region = regionRow();
    const int position = region ? region->Index() : 0;
    const double elevation = floor ? floor->GetAsFloat("StructuralElevation") : 0;
    // Region position and rounded elevation share one number: position 2 with elevation 5.4 gives
    // 2005. Regions stay in order as long as elevations are small against 1000.
    return std::to_string(position * 1000 + static_cast<int>(std::lround(elevation)));
  }
  if (column == "Material") {
    if (!props || !props->HasField("Material")) return "-";
    // A wall finish or dado with no material of its own takes that of its host; other types show
    // their own property even when it is null.
    if ((type == mxt::MXTEDOCommon::kWallFinishType || type == mxt::MXTEDOCommon::kDadoType) &&
        props->IsNull("Material")) {
      std::string material;
      mxt::MXTEDOCommon::GetFinishHostMaterial(edo, material);
      return material;
    }
    return props->GetString("Material");
  }
  static const std::pair<const char*, const char*> kGradeDicts[] = {
      {"ConcGradeID", "ConcGradeDict"},
      {"MortarGradeID", "MortarGradeDict"},
      {"ConcTypeID", "ConcTypeDict"},
      {"MortarTypeID", "MortarTypeDict"}};
  for (const auto& [name, dict] : kGradeDicts) {
    if (column != name) continue;
    auto field = ClassifiedProp(edo, name);
    if (!field) return "-";
    const std::string flag = ClassifiedVisibleFlagField(*field);
    // The flag text names a boolean property of the same element. If that property is false the
    // grade is hidden; if the element lacks it, the grade is shown.
    if (!flag.empty() && props->HasField(flag) && !props->GetBoolean(flag)) return {};
    return ClassifiedDictText(*FBusiness, dict, field->GetAsInteger());
  }
  if (column == "Type" || column == "Type1") {
    std::string text;
    auto types = FBusiness->TableByName("TypeDict");
    // Finds the dictionary row for the element type and the property's value. A negative typeIndex
    // accepts rows of any TypeIndex, and the first match is used.
    auto find = [&](int typeIndex, const char* prop) -> std::string {
      if (!types || !props || !props->HasField(prop)) return {};
      const std::int32_t index = props->GetInteger(prop);
      for (int i = 0; i < types->Count(); ++i) {
        auto row = types->Item(i);
        if (row->GetAsInteger("ElementTypeID") == type && row->GetAsInteger("Index") == index &&
            (typeIndex < 0 || row->GetAsInteger("TypeIndex") == typeIndex))
          return row->GetAsString("Description");
      }
      return {};
    };
    text = find(-1, "Type");
    // An element with a Type1 property shows that one for both columns, replacing the text found
    // for Type.
    if (props && props->HasField("Type1")) text = find(1, "Type1");
    return text;
  }
  if (column == "截面" || column == "SectionTypeID" || column == "ColumnType") {
    auto field = ClassifiedProp(edo, "SectionTypeID");
    if (!field) return "-";
    if (type == kClassifiedColumnType) {
      // Columns get fixed words for 0 to 2, and for 3 a finer kind taken from the id inside
      // SectionInfo. Other numbers leave the switch and show the referenced record's description,
      // as other element types do.
      switch (field->GetAsInteger()) {
        case 0:
          return "矩形柱";
        case 1:
          return "圆形柱";
        case 2:
          return "异形柱";
        case 3: {
          const std::string info =
              props->HasField("SectionInfo") ? props->GetString("SectionInfo") : std::string();
          return ClassifiedParamColumnKind(mxt::MXTCommonUtils::ParseSectionInfo(info).Id);
        }
        default:
          break;
      }
    }
    auto ref = field->RefRecord();
    return ref && ref->HasField("Description") ? ref->GetAsString("Description") : std::string();
  }
  if (column == "形状（直/弧）") {
    // The EDOShape property outranks the geometry, which is examined when the element lacks that
    // property. A line shape without an axis counts as straight.
    if (props && props->HasField("EDOShape"))
      return props->GetInteger("EDOShape") != 0 ? "弧形" : "直形";
    if (auto* line = dynamic_cast<const mxt::TMXTLineShape*>(edo.GetShape())) {
      const auto* axis = line->GetLine();
      return axis && axis->IsArc() ? "弧形" : "直形";
    }
    return "-";
  }
  if (column == "SlabPolyType") {
    auto* slab = dynamic_cast<mxt::TMXTCustomSlabEDO*>(&edo);
    if (type != kClassifiedSlabType || !slab) return "-";
    auto* shape = slab->GetFaceShape();
    const auto* outline = shape ? shape->GetOutline() : nullptr;
    if (outline)
      for (int i = 0; i < outline->GetEdgeCount(); ++i) {
        // The edge is a fresh copy: keep it alive while its radius is read.
        const auto edge = outline->GetEdge(i);
        // One arc edge with a positive radius is enough to class the whole slab as curved.
        if (auto* arc = dynamic_cast<const geom::THVNArc2d*>(edge.get()); arc && arc->Radius() > 0)
          return "弧形板";
      }
    return "矩形板";
  }
  if (column == "SlabIsHorizon") {
    auto* slab = dynamic_cast<mxt::TMXTCustomSlabEDO*>(&edo);
    if (type != kClassifiedSlabType || !slab) return "-";
    const double z = slab->GetSlopePlane().Normal().Z;
    // Either sign counts as level, since the normal of a flat slab may point up or down.
    return z == 1 || z == -1 ? "平板" : "斜屋面板";
  }
  if (column == "IsOverHigh") {
    if (type != kClassifiedWallType && type != kClassifiedColumnType) return "-";
    // Only the first value decides, read from bills or norms according to the current build. No
    // reader or no value means "不超高".
    const auto high = FQty ? FQty(FIsBill, edo.GetEDOID(), "CGMBMJ", false) : std::vector<double>{};
    return !high.empty() && high.front() != 0 ? "超高" : "不超高";
  }
  if (column == "IsColumnStyle") {
    if (type != kClassifiedSpiralFlightType) return "-";
    // The flight's outer edge is its arc of largest radius; a column on it carries the stair.
    auto* shape = edo.GetShape();
    const auto* outline = shape ? shape->GetOutline() : nullptr;
    std::unique_ptr<geom::THVNCustomLine2d> outer;
    double radius = 0;
    for (int i = 0; outline && i < outline->GetEdgeCount(); ++i) {
      auto edge = outline->GetEdge(i);
      auto* arc = dynamic_cast<const geom::THVNArc2d*>(edge.get());
      // The first arc is taken whatever its radius; a later one must exceed it by more than 1e-5,
      // so practically equal arcs keep the earlier one. Moving the edge into outer keeps the copy
      // alive beyond this loop.
      if (arc && (!outer || arc->Radius() > radius + 1e-5)) {
        radius = arc->Radius();
        outer = std::move(edge);
      }
    }
    if (outer && FContainer) {
      auto it = FContainer->CreateIteratorAll();
      // The search stops at the first live column whose outline meets the arc. Without an arc or a
      // container it is skipped, and the stair counts as having no column.
      for (it->First(); !it->Eof(); it->Next()) {
        auto* column = it->Current();
        if (!column || column->IsDeleted() || column->GetElementTypeID() != kClassifiedColumnType)
          continue;
        auto* columnShape = column->GetShape();
        const auto* columnOutline = columnShape ? columnShape->GetOutline() : nullptr;
        if (columnOutline && !geom::THVNIntersectFunc2d::Intersect(*outer, *columnOutline).empty())
          return "柱式旋转";
      }
    }
    return "无柱螺旋梯";
  }
  if (column == "SummaryType")
    return props && props->HasField(column) ? props->GetString(column) : "";
  if (column == "GlassLayer")
    return props && props->HasField(column) ? props->GetString(column) : "-";
  // Reached when no branch above matched, which lets AddRow tell an unhandled column from an empty
  // text.
  known = false;
  return {};
}

}  // namespace lur
