/*
 * Spreads the elements of a project over its floors, so that an element row drawn on several
 * floors becomes one row per floor, each with its own FloorID. The first class re-points drawn
 * objects at the row of a layered element whose elevation range holds their floor; it writes
 * nothing but the drawn objects' ElementID. The second class does the splitting: Execute keeps or
 * copies each element per floor, records source and copy as a pair, and moves the drawn objects
 * over. The pairs are the shared state: composites, units and attached rows look there for a copy
 * on a floor before making a new one. Clean-up, renaming and sorting come last because they rely
 * on the final references.
 */
#include "projects/factual_ent_upgrader.h"

#include <algorithm>
#include <set>
#include <string>

#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "geom/plane_common.h"
#include "model/core/common_utils.h"
#include "projects/business_db.h"
#include "projects/transfer_data.h"
#include "projects/upgrade_project_log.h"

namespace mxt {

namespace {

// Applied to elevations already multiplied by 1000, not to the stored values.
constexpr double kElevTolerance = 0.0010123456789;

using TRecordPtr = std::shared_ptr<zeb::IZEBRecord>;

bool In(std::initializer_list<int> set, int value) {
  return std::find(set.begin(), set.end(), value) != set.end();
}
// Elements of these types are handled last in Execute, have their _GEO rows pruned in RemoveUnused
// and are sorted without regard to their names.
bool IsUnitType(int type) {
  return In({81, 82, 83, 84, 86, 87, 88, 89}, type);
}
// Elements of these types take their units along: rows with UnitFlag set whose ElementPID names
// the owner are copied, given a floor and moved together with it.
bool IsUnitOwner(int type) {
  return In({1, 43, 44, 45, 51, 52, 53, 80}, type);
}
// Elements of these types have parts listed in CompositeElementDetail, and a floor copy of one
// needs its parts on the same floor.
bool IsComposite(int type) {
  return In({10, 11, 29, 66}, type);
}
// Elements of these types get no floor, and RemoveUnused keeps them even when no drawn object
// names them.
bool IsFloorless(int type) {
  return In({74, 75, 78}, type);
}
bool IsParentType(int type) {
  return IsUnitOwner(type) || IsComposite(type);
}

int FactualTypeOf(const zeb::IZEBRecord& element) {
  return element.GetAsInteger("ElementTypeID");
}

// A missing column counts as null, so tables with and without the field take the same path.
bool NullOrAbsent(const zeb::IZEBRecord& record, const char* field) {
  return !record.HasField(field) || record.IsNull(field);
}

// The absent value stands in for a missing column only; a null in an existing column gives false.
// ElevValid, asked with true, therefore passes where the column is missing but fails where it is
// null.
bool Flag(const zeb::IZEBRecord& record, const char* field, bool absent) {
  if (!record.HasField(field)) return absent;
  return !record.IsNull(field) && record.GetAsBoolean(field);
}

// Callers pass -1 for references, meaning "names no row", and 0 for RegionID, so a floor without a
// region belongs to region 0.
std::int32_t FactualIntOr(const zeb::IZEBRecord& record, const char* field, std::int32_t fallback) {
  return NullOrAbsent(record, field) ? fallback : record.GetAsInteger(field);
}

// The rows are held apart from the table, so a caller can append to it while looping; rows added
// meanwhile are not visited.
std::vector<TRecordPtr> FactualRowsOf(const zeb::IZEBTable& table) {
  std::vector<TRecordPtr> rows;
  rows.reserve(static_cast<std::size_t>(table.Count()));
  for (int i = 0; i < table.Count(); ++i) rows.push_back(table.Item(i));
  return rows;
}

// A copy of row appended to its table with a key of its own; init adjusts it first.
TRecordPtr AppendCopy(zeb::IZEBTable& table, const zeb::IZEBRecord& row,
                      const std::function<void(zeb::IZEBRecord&)>& init) {
  auto copy = table.NewRecord();
  copy->Assign(row);
  init(*copy);
  return table.Append(copy);
}

}  // namespace

// ---- TMXTNotCorrectFactualEntUpgrader ----

void TMXTNotCorrectFactualEntUpgrader::Run(zeb::IZEBModel& model,
                                           TMXTNotCorrectFactualEntList* log) {
  auto elements = model.FindTable(kBusiness, "Element");
  auto draws = model.FindTable(kBusiness, "ElementDrawObj");
  auto floors = model.FindTable(kBusiness, "Floor");
  if (!elements || !draws || !floors) return;
  // The unit, unit owner, composite and floorless types from above, and 42 besides. A type added
  // to one of those helpers has to be added here too if this pass is to leave it alone.
  static const std::initializer_list<int> kSkipped = {1,  10, 11, 29, 43, 44, 45, 51,
                                                      52, 53, 66, 74, 75, 78, 80, 81,
                                                      82, 83, 84, 86, 87, 88, 89, 42};
  // Layers per root element, collected on first request. The cache stays valid through the loop
  // because this pass changes drawn objects and not the element rows it was built from.
  std::map<std::int32_t, std::vector<TRecordPtr>> children;
  auto childrenOf = [&](std::int32_t root) -> const std::vector<TRecordPtr>& {
    auto it = children.find(root);
    if (it != children.end()) return it->second;
    std::vector<TRecordPtr> list;
    for (const auto& row : FactualRowsOf(*elements)) {
      if (FactualIntOr(*row, "ElementPID", -1) == root && !Flag(*row, "UnitFlag", false) &&
          Flag(*row, "ElevValid", true))
        list.push_back(row);
    }
    return children.emplace(root, std::move(list)).first->second;
  };
  for (int i = 0; i < draws->Count(); ++i) {
    auto edo = draws->Item(i);
    auto element = elements->ByID(FactualIntOr(*edo, "ElementID", -1));
    if (!element || In(kSkipped, FactualTypeOf(*element)) || !NullOrAbsent(*element, "FloorID"))
      continue;
    auto floor = floors->ByID(FactualIntOr(*edo, "FloorID", -1));
    if (!floor) continue;
    const std::int32_t region = FactualIntOr(*floor, "RegionID", 0);
    const std::int32_t parentID = FactualIntOr(*element, "ElementPID", -1);
    // A layer that already covers the floor keeps its drawn object. A root element gets no such
    // check: its layers are tried first, and it stays the target when none fits.
    if (parentID != -1 && TMXTFactualEntUpgrader::InRange(*element, *floor)) continue;
    const std::int32_t root = parentID != -1 ? parentID : element->ID();
    TRecordPtr target = parentID != -1 ? elements->ByID(parentID) : element;
    // The first layer in range wins; failing that, a layer falls back to its parent. Say element
    // 12 (parent 5) covers 0 to 3 and element 13 (parent 5) covers 3 to 6: an object of 12 on a
    // floor at 3.3 moves to 13, and one on a floor at 7 moves to 5.
    for (const auto& child : childrenOf(root)) {
      if (FactualIntOr(*floor, "RegionID", 0) == region &&
          TMXTFactualEntUpgrader::InRange(*child, *floor)) {
        target = child;
        break;
      }
    }
    // The object stays where it is when the parent row is missing, when the search ends at the
    // element it already names, or when the move would change its element type.
    if (!target || target->ID() == FactualIntOr(*edo, "ElementID", -1) ||
        FactualTypeOf(*target) != FactualTypeOf(*element))
      continue;
    edo->SetAsInteger("ElementID", target->ID());
    if (log) log->RecordMove(*edo, *element, *target);
  }
}

// ---- TMXTFactualEntUpgrader ----

TMXTFactualEntUpgrader::TMXTFactualEntUpgrader(zeb::IZEBModel& model,
                                               std::shared_ptr<zeb::IZEBModel> systemModel)
    : FModel(model),
      FSystemModel(std::move(systemModel)),
      FElements(model.FindTable(kBusiness, "Element")),
      FDrawObjs(model.FindTable(kBusiness, "ElementDrawObj")),
      FDetails(model.FindTable(kBusiness, "CompositeElementDetail")),
      FFloors(model.FindTable(kBusiness, "Floor")),
      FWorkMode(MXTCommonUtils::GetWorkMode(model)) {}

void TMXTFactualEntUpgrader::Run(zeb::IZEBModel& model,
                                 std::shared_ptr<zeb::IZEBModel> systemModel) {
  TMXTFactualEntUpgrader upgrader(model, std::move(systemModel));
  upgrader.Execute();
}

// The range includes its start and excludes its end, and an empty bound is open. With layers 0 to
// 3 and 3 to 6, a floor at 3.0 compares as 3000 against 3000: the first layer rejects it, the
// second takes it, so stacked layers do not both claim a floor.
bool TMXTFactualEntUpgrader::InRange(const zeb::IZEBRecord& element, const zeb::IZEBRecord& floor) {
  const double e = floor.GetAsFloat("StructuralElevation") * 1000;
  using geom::Hvncommon2d;
  if (!NullOrAbsent(element, "StartElev") &&
      Hvncommon2d::CompareValue(e, element.GetAsFloat("StartElev") * 1000, kElevTolerance) < 0)
    return false;
  if (!NullOrAbsent(element, "EndElev") &&
      Hvncommon2d::CompareValue(e, element.GetAsFloat("EndElev") * 1000, kElevTolerance) >= 0)
    return false;
  return true;
}

std::int32_t TMXTFactualEntUpgrader::FloorOf(const zeb::IZEBRecord& element) const {
  return FactualIntOr(element, "FloorID", -1);
}

// The index is built once, at the first call, and is not refreshed. Execute makes that call before
// it moves anything, so the floors returned are those of the drawn objects as they were at the
// start, whatever has been re-pointed since.
const std::vector<std::int32_t>& TMXTFactualEntUpgrader::FloorsOf(std::int32_t element) {
  if (!FFloorIndexBuilt) {
    FFloorIndexBuilt = true;
    // Floors in the order the drawn objects first name them: the element keeps the first.
    for (int i = 0; FDrawObjs && i < FDrawObjs->Count(); ++i) {
      auto edo = FDrawObjs->Item(i);
      const std::int32_t id = FactualIntOr(*edo, "ElementID", -1);
      const std::int32_t floor = FactualIntOr(*edo, "FloorID", -1);
      if (id == -1 || floor == -1) continue;
      auto& list = FElementFloors[id];
      // A linear search instead of a set, as a set would lose the order of first mention that
      // decides which floor the element keeps.
      if (std::find(list.begin(), list.end(), floor) == list.end()) list.push_back(floor);
    }
  }
  static const std::vector<std::int32_t> kNone;
  auto it = FElementFloors.find(element);
  return it == FElementFloors.end() ? kNone : it->second;
}

// Floors come back in the order of the Floor table, not in drawing order. A null filter admits all
// floors of the region.
std::vector<std::int32_t> TMXTFactualEntUpgrader::FloorsInRange(
    const zeb::IZEBRecord& element, std::int32_t region,
    const std::vector<std::int32_t>* filter) const {
  std::vector<std::int32_t> floors;
  for (int i = 0; FFloors && i < FFloors->Count(); ++i) {
    auto floor = FFloors->Item(i);
    if (FactualIntOr(*floor, "RegionID", 0) != region) continue;
    if (filter && std::find(filter->begin(), filter->end(), floor->ID()) == filter->end()) continue;
    if (InRange(element, *floor)) floors.push_back(floor->ID());
  }
  return floors;
}

// The index holds positions in FPairs, not pointers, because the vector may reallocate as it
// grows. One source can have several pairs, and an element that keeps its own row is registered as
// its own copy.
void TMXTFactualEntUpgrader::RegisterPair(const TRecordPtr& source, const TRecordPtr& copy) {
  FPairIndex.emplace(source->ID(), FPairs.size());
  FPairs.push_back({source, copy});
}

TMXTFactualEntUpgrader::TRecordPtr TMXTFactualEntUpgrader::FindCopy(const zeb::IZEBRecord& element,
                                                                    std::int32_t floor) const {
  // The match is on the FloorID the copy holds now, and the lookup is by source ID: asking with a
  // copy instead of its source normally finds nothing.
  auto [first, last] = FPairIndex.equal_range(element.ID());
  // Pairs in registration order: the multimap keeps equal keys in insertion order.
  for (auto it = first; it != last; ++it) {
    const auto& pair = FPairs[it->second];
    if (FloorOf(*pair.Copy) == floor) return pair.Copy;
  }
  return nullptr;
}

std::vector<TMXTFactualEntUpgrader::TRecordPtr> TMXTFactualEntUpgrader::UnitsOf(
    const zeb::IZEBRecord& element) const {
  std::vector<TRecordPtr> units;
  for (const auto& row : FactualRowsOf(*FElements)) {
    if (FactualIntOr(*row, "ElementPID", -1) == element.ID() && Flag(*row, "UnitFlag", false))
      units.push_back(row);
  }
  return units;
}

// Copies the element with what hangs on it: its row in the type's _MXT and _GEO tables, its work
// items or quantities, its units and its composite details. It does not look for an existing copy,
// so callers ask FindCopy first where one may exist.
TMXTFactualEntUpgrader::TRecordPtr TMXTFactualEntUpgrader::CopyToFloor(const TRecordPtr& element,
                                                                       std::int32_t floor) {
  auto copy = AppendCopy(*FElements, *element,
                         [&](zeb::IZEBRecord& c) { c.SetAsInteger("FloorID", floor); });
  auto types = FModel.FindTable(kBusiness, "ElementTypeDict");
  auto type = types ? types->ByID(FactualTypeOf(*element)) : nullptr;
  const std::string code = type ? type->GetAsString("Code") : std::string();
  for (const char* suffix : {"_MXT", "_GEO"}) {
    auto table = code.empty() ? nullptr : FModel.FindTable(kBusiness, code + suffix);
    if (!table || !table->HasField("ElementID")) continue;
    if (auto row = table->Locate("ElementID", base::Variant(element->ID())))
      AppendCopy(*table, *row,
                 [&](zeb::IZEBRecord& c) { c.SetAsInteger("ElementID", copy->ID()); });
  }
  if (FWorkMode) {
    MXTTransferData::CopyElementWorkItems(element->ID(), copy->ID(), FModel);
  } else {
    MXTTransferData::CopyElementWorkQty(element->ID(), copy->ID(), FModel);
  }
  // Registered before units and details are followed, so that a part further down that refers to
  // this element finds the copy instead of making another.
  RegisterPair(element, copy);
  const int kind = FactualTypeOf(*element);
  if (IsUnitOwner(kind)) {
    for (const auto& unit : UnitsOf(*element)) {
      auto unitCopy = CopyToFloor(unit, floor);
      // The unit's copy still carries the ElementPID of the old owner, taken over with the other
      // fields, and must be handed to the new one.
      unitCopy->SetAsInteger("ElementPID", copy->ID());
    }
  }
  if (IsComposite(kind)) CopyDetails(element, copy, TDetailMode::NewRows, floor);
  return copy;
}

// Gives the element the floor without copying it. A FloorID already set is neither overwritten nor
// registered again, but units and details are still followed.
void TMXTFactualEntUpgrader::AssignFloor(const TRecordPtr& element, std::int32_t floor) {
  if (NullOrAbsent(*element, "FloorID")) {
    element->SetAsInteger("FloorID", floor);
    // Paired with itself, so that FindCopy answers for the floor the element keeps just as it does
    // for real copies.
    RegisterPair(element, element);
  }
  const int kind = FactualTypeOf(*element);
  if (IsUnitOwner(kind)) {
    for (const auto& unit : UnitsOf(*element)) AssignFloor(unit, floor);
  }
  if (IsComposite(kind)) CopyDetails(element, element, TDetailMode::InPlace, floor);
}

// Makes the parts of a composite match its floor. NewRows appends detail rows for the copy and
// leaves the source's rows alone; InPlace redirects the element's own rows.
void TMXTFactualEntUpgrader::CopyDetails(const TRecordPtr& element, const TRecordPtr& copy,
                                         TDetailMode mode, std::int32_t floor) {
  if (!FDetails) return;
  std::vector<TRecordPtr> details;
  for (const auto& row : FactualRowsOf(*FDetails)) {
    if (FactualIntOr(*row, "CompositeElementID", -1) == element->ID()) details.push_back(row);
  }
  if (mode == TDetailMode::InPlace) {
    // Details whose part already has a row on this floor are settled here and dropped from the
    // list. The loop runs backwards because erase shifts the entries behind.
    for (std::size_t i = details.size(); i-- > 0;) {
      auto sub = FElements->ByID(FactualIntOr(*details[i], "ElementID", -1));
      auto subCopy = sub ? FindCopy(*sub, floor) : nullptr;
      if (!subCopy) continue;
      if (subCopy->ID() != sub->ID()) details[i]->SetAsInteger("ElementID", subCopy->ID());
      details.erase(details.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  // Old detail ID to new row. PID can be translated only after the loop, since a parent row may be
  // copied later than its child. If details 4 and 7 become 20 and 21 and 7 had PID 4, row 21 ends
  // with PID 20.
  std::map<std::int32_t, TRecordPtr> newOf;
  for (const auto& detail : details) {
    auto sub = FElements->ByID(FactualIntOr(*detail, "ElementID", -1));
    if (!sub) continue;
    auto target = FindCopy(*sub, floor);
    if (!target) target = CopyToFloor(sub, floor);
    if (mode == TDetailMode::NewRows) {
      newOf[detail->ID()] = AppendCopy(*FDetails, *detail, [&](zeb::IZEBRecord& c) {
        c.SetAsInteger("ElementID", target->ID());
        c.SetAsInteger("CompositeElementID", copy->ID());
      });
    } else {
      detail->SetAsInteger("ElementID", target->ID());
    }
  }
  if (!FDetails->HasField("PID")) return;
  for (const auto& [oldID, fresh] : newOf) {
    auto old = FDetails->ByID(oldID);
    if (!old || old->IsNull("PID")) continue;
    auto parent = newOf.find(old->GetAsInteger("PID"));
    if (parent != newOf.end()) fresh->SetAsInteger("PID", parent->second->ID());
  }
}

void TMXTFactualEntUpgrader::MoveDrawnObjects(const TRecordPtr& element, const TRecordPtr& copy) {
  if (!copy || !FDrawObjs) return;
  const std::int32_t floor = FloorOf(*copy);
  // When the element kept its own row its drawn objects already name it, and only the composite
  // parts below remain to be done.
  if (copy.get() != element.get() && copy->ID() != element->ID()) {
    for (const auto& edo : FactualRowsOf(*FDrawObjs)) {
      if (FactualIntOr(*edo, "ElementID", -1) == element->ID() &&
          FactualIntOr(*edo, "FloorID", -1) == floor)
        edo->SetAsInteger("ElementID", copy->ID());
    }
    if (IsUnitOwner(FactualTypeOf(*element))) {
      // A unit without a copy on this floor yields null, which the check at the top of this method
      // turns into a no-op.
      for (const auto& unit : UnitsOf(*element)) MoveDrawnObjects(unit, FindCopy(*unit, floor));
    }
  }
  if (!IsComposite(FactualTypeOf(*element)) || !FDrawObjs->HasField("CompositeEDOPID")) return;
  // Parts of a drawn composite of the element on that floor. The drawn composite itself may
  // already name the copy (moved just above): both count.
  for (const auto& part : FactualRowsOf(*FDrawObjs)) {
    if (part->IsNull("CompositeEDOPID")) continue;
    auto parent = FDrawObjs->ByID(part->GetAsInteger("CompositeEDOPID"));
    if (!parent || FactualIntOr(*parent, "FloorID", -1) != floor) continue;
    const std::int32_t owner = FactualIntOr(*parent, "ElementID", -1);
    if (owner != element->ID() && owner != copy->ID()) continue;
    auto sub = FElements->ByID(FactualIntOr(*part, "ElementID", -1));
    if (!sub) continue;
    // The part may already name a floor copy. On the right floor it is done; otherwise the search
    // goes back to the source. If the part names 31, the copy of 9 for floor 2, but its composite
    // is drawn on floor 3, the copy for floor 3 is filed under 9, not under 31.
    auto registered = std::find_if(FPairs.begin(), FPairs.end(), [&](const TMXTFactualEntPair& p) {
      return p.Copy->ID() == sub->ID() && p.Source->ID() != sub->ID();
    });
    if (registered != FPairs.end()) {
      if (FloorOf(*sub) == floor) continue;
      sub = registered->Source;
    }
    auto target = FindCopy(*sub, floor);
    if (!target) target = CopyToFloor(sub, floor);
    part->SetAsInteger("ElementID", target->ID());
  }
}

std::vector<std::shared_ptr<zeb::IZEBTable>> TMXTFactualEntUpgrader::AttachedTables(
    const zeb::IZEBRecord& typeRow) const {
  std::vector<std::shared_ptr<zeb::IZEBTable>> tables;
  std::vector<std::string> names;
  if (typeRow.ID() == 55) {
    names = {"PointBedding_Attached", "LineBedding_Attached", "FaceBedding_Attached"};
  } else {
    names = {typeRow.GetAsString("Code") + "_Attached"};
  }
  for (const auto& name : names) {
    if (auto table = FModel.FindTable(kBusiness, name)) tables.push_back(table);
  }
  return tables;
}

// Each row ties an owner (ElementID) to an attached element (the type's code plus "ID"). It is
// multiplied to one row per floor copy of the owner, each naming the attached element's copy on
// that floor. An owner without pairs leaves its row unchanged.
void TMXTFactualEntUpgrader::CopyAttachedRows(zeb::IZEBTable& table,
                                              const zeb::IZEBRecord& typeRow) {
  const std::string refField = typeRow.GetAsString("Code") + "ID";
  if (!table.HasField("ElementID") || !table.HasField(refField)) return;
  for (const auto& row : FactualRowsOf(table)) {
    auto owner = FElements->ByID(FactualIntOr(*row, "ElementID", -1));
    auto attached = FElements->ByID(FactualIntOr(*row, refField.c_str(), -1));
    if (!owner || !attached) continue;
    // The layers of the attached element; the first one covering the floor is used in its place.
    // They are found through ElementPID, so this has to run before ClearLayerLinks.
    std::vector<TRecordPtr> children;
    for (const auto& e : FactualRowsOf(*FElements)) {
      if (FactualIntOr(*e, "ElementPID", -1) == attached->ID() && !Flag(*e, "UnitFlag", false))
        children.push_back(e);
    }
    bool first = true;
    auto [from, to] = FPairIndex.equal_range(owner->ID());
    // Positions are gathered beforehand because CopyToFloor below can register further pairs while
    // this loop runs.
    std::vector<std::size_t> pairs;
    for (auto it = from; it != to; ++it) pairs.push_back(it->second);
    for (std::size_t index : pairs) {
      // Taken by value: a reference into FPairs would dangle once CopyToFloor makes the vector
      // grow.
      const auto pair = FPairs[index];
      const std::int32_t floorID = FloorOf(*pair.Copy);
      auto floor = FFloors ? FFloors->ByID(floorID) : nullptr;
      TRecordPtr target = attached;
      for (const auto& child : children) {
        if (floor && InRange(*child, *floor)) {
          target = child;
          break;
        }
      }
      auto onFloor = FindCopy(*target, floorID);
      if (!onFloor) onFloor = CopyToFloor(target, floorID);
      TRecordPtr out = row;
      // The existing row serves the first pair and later pairs get copies of it. That it was
      // rewritten in between does not matter, as both references are set again below.
      if (!first) out = AppendCopy(table, *row, [](zeb::IZEBRecord&) {});
      first = false;
      out->SetAsInteger("ElementID", pair.Copy->ID());
      out->SetAsInteger(refField, onFloor->ID());
    }
  }
}

// Once elements stand per floor, the layer link and its elevation range are dropped. Units are
// passed over because their ElementPID names their owner, not a layered parent.
void TMXTFactualEntUpgrader::ClearLayerLinks() {
  for (const auto& row : FactualRowsOf(*FElements)) {
    if (NullOrAbsent(*row, "ElementPID") || Flag(*row, "UnitFlag", false)) continue;
    for (const char* field : {"ElementPID", "StartElev", "EndElev"}) {
      if (row->HasField(field)) row->SetNull(field);
    }
  }
}

// An element is in use (tag 1) when a drawn object names it directly. Nothing is kept for the sake
// of a relative: an undrawn owner goes even if its units are drawn.
void TMXTFactualEntUpgrader::RemoveUnused() {
  auto resetTags = [&] {
    for (int i = 0; i < FElements->Count(); ++i) FElements->Item(i)->SetTag(0);
  };
  try {
    resetTags();
    std::set<std::int32_t> used;
    for (int i = 0; FDrawObjs && i < FDrawObjs->Count(); ++i)
      used.insert(FactualIntOr(*FDrawObjs->Item(i), "ElementID", -1));
    for (const auto& row : FactualRowsOf(*FElements)) {
      if (used.count(row->ID())) row->SetTag(1);
    }
    auto tagged = [&](std::int32_t id) {
      auto element = FElements->ByID(id);
      return element && element->Tag() == 1;
    };
    if (auto types = FModel.FindTable(kBusiness, "ElementTypeDict")) {
      for (const auto& type : FactualRowsOf(*types)) {
        for (const auto& table : AttachedTables(*type)) {
          const std::string refField = type->GetAsString("Code") + "ID";
          // An attached row needs both of its ends in use. Walking from the end keeps the
          // remaining indexes valid after DeleteAt.
          for (int i = table->Count() - 1; i >= 0; --i) {
            auto row = table->Item(i);
            if (!tagged(FactualIntOr(*row, "ElementID", -1)) ||
                !tagged(FactualIntOr(*row, refField.c_str(), -1)))
              table->DeleteAt(i);
          }
        }
        if (!IsUnitType(type->ID())) continue;
        const std::string code = type->GetAsString("Code");
        if (auto geo = FModel.FindTable(kBusiness, code + "_GEO");
            geo && geo->HasField("UnitPID")) {
          for (int i = geo->Count() - 1; i >= 0; --i) {
            auto row = geo->Item(i);
            const bool keep = tagged(FactualIntOr(*row, "ElementID", -1));
            if (!keep) row->SetNull("UnitPID");
            if (!keep) geo->DeleteAt(i);
          }
        }
        if (auto props = FModel.FindTable(kBusiness, code);
            props && props->Count() > 0 && props->HasField("ElementID"))
          props->Item(0)->SetNull("ElementID");
      }
    }
    // Collected first and deleted in one call, so the table does not change under the loop.
    auto doomed = zeb::CreateRecordList();
    for (const auto& row : FactualRowsOf(*FElements)) {
      if (row->Tag() != 1 && !IsFloorless(FactualTypeOf(*row))) doomed->Add(row);
    }
    if (doomed->Count() > 0) FElements->DeleteRecords(*doomed);
  } catch (...) {
    // The tags are working marks on the model's own rows and are cleared on failure too, before
    // the error goes on.
    resetTags();
    throw;
  }
  resetTags();
}

// Within one type and floor, the element that comes first in the table keeps its name, and later
// ones of the same name, ignoring case, get "-1", "-2" and so on. Elements without a floor take no
// part.
void TMXTFactualEntUpgrader::MakeNamesUnique() {
  struct TRow {
    TRecordPtr Element;
    std::int32_t Type, Floor, Position;
    std::string Name;
  };
  std::vector<TRow> rows;
  for (int i = 0; i < FElements->Count(); ++i) {
    auto e = FElements->Item(i);
    if (NullOrAbsent(*e, "FloorID")) continue;
    rows.push_back(
        {e, FactualTypeOf(*e), e->GetAsInteger("FloorID"), i, e->GetAsString("Description")});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) {
    if (a.Type != b.Type) return a.Type < b.Type;
    if (a.Floor != b.Floor) return a.Floor < b.Floor;
    return a.Name < b.Name;
  });
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const TRow& row = rows[k];
    const std::string lower = base::LowerCase(row.Name);
    // Neighbours whose name begins with this one: for "KL1" that takes in "KL1-1" and also "KL10".
    // Being in the group is not yet a clash; it gathers the names whose numbers must be avoided.
    auto member = [&](std::size_t j) {
      return rows[j].Type == row.Type && rows[j].Floor == row.Floor &&
             base::LowerCase(rows[j].Name).rfind(lower, 0) == 0;
    };
    std::size_t first = k, last = k;
    while (first > 0 && member(first - 1)) --first;
    while (last + 1 < rows.size() && member(last + 1)) ++last;
    if (first == last) continue;
    bool clash = false;
    for (std::size_t j = first; j <= last && !clash; ++j) {
      clash = j != k && rows[j].Position < row.Position && base::SameText(rows[j].Name, row.Name);
    }
    if (!clash) continue;
    std::set<std::int32_t> usedNumbers;
    const std::string prefix = lower + "-";
    for (std::size_t j = first; j <= last; ++j) {
      // Read from the record, not from the Name saved before the loop, so numbers given out in
      // earlier rounds count. Of three elements "KL1" the second becomes "KL1-1"; the third then
      // finds 1 taken and becomes "KL1-2".
      const std::string name = base::LowerCase(rows[j].Element->GetAsString("Description"));
      if (name.rfind(prefix, 0) != 0) continue;
      const std::string digits = name.substr(prefix.size());
      // Only a suffix of pure digits counts as a number, and at most nine of them, which keeps
      // std::stoi within the range of int.
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
          digits.size() > 9)
        continue;
      usedNumbers.insert(std::stoi(digits));
    }
    std::int32_t next = 1;
    while (usedNumbers.count(next)) ++next;
    row.Element->SetAsString("Description", row.Name + "-" + std::to_string(next));
  }
}

void TMXTFactualEntUpgrader::SortElements() {
  // Positions are recorded before sorting starts and break the remaining ties, so equal elements
  // keep their order even if the table's Sort is not stable.
  std::map<const zeb::IZEBRecord*, int> position;
  for (int i = 0; i < FElements->Count(); ++i) position[FElements->Item(i).get()] = i;
  FElements->Sort([&](zeb::IZEBRecord& a, zeb::IZEBRecord& b) {
    const int ta = FactualTypeOf(a), tb = FactualTypeOf(b);
    if (ta != tb) return ta < tb ? -1 : 1;
    if (!IsUnitType(ta)) {
      const std::string na = base::LowerCase(a.GetAsString("Description"));
      const std::string nb = base::LowerCase(b.GetAsString("Description"));
      if (na != nb) return na < nb ? -1 : 1;
    }
    const int pa = position[&a], pb = position[&b];
    return pa < pb ? -1 : (pa > pb ? 1 : 0);
  });
}

void TMXTFactualEntUpgrader::Execute() {
  if (!FElements || !FDrawObjs) return;
  auto list = FactualRowsOf(*FElements);
  // Plain elements come first, then owners and composites, then unit types. A composite thus finds
  // the floor copies of its plain parts already registered and reuses them.
  auto rank = [](const TRecordPtr& e) {
    const int type = FactualTypeOf(*e);
    return IsUnitType(type) ? 2 : (IsParentType(type) ? 1 : 0);
  };
  std::stable_sort(list.begin(), list.end(),
                   [&](const TRecordPtr& a, const TRecordPtr& b) { return rank(a) < rank(b); });
  for (const auto& element : list) {
    const bool floorless = IsFloorless(FactualTypeOf(*element));
    if (element->HasField("ConsiderFloorID")) element->SetAsBoolean("ConsiderFloorID", !floorless);
    // Units are not split on their own account; they follow their owner through CopyToFloor and
    // AssignFloor.
    if (floorless || Flag(*element, "UnitFlag", false)) continue;
    const std::vector<std::int32_t> floors = FloorsOf(element->ID());
    if (floors.empty()) continue;
    if (!NullOrAbsent(*element, "ElementPID")) {
      // A layer first claims those of its drawn floors that lie in its elevation range, so that
      // the row itself keeps one of them. Drawn floors outside the range are left to the loop
      // below.
      const auto inRange = FloorsInRange(*element, 0, &floors);
      for (std::size_t i = inRange.size(); i-- > 0;) {
        if (i > 0) {
          CopyToFloor(element, inRange[i]);
        } else {
          AssignFloor(element, inRange[0]);
        }
      }
    }
    // Backwards, so the element takes its first floor last: with floors 4, 5 and 6 it is copied
    // for 6 and 5, then keeps 4. Taking 4 first would redirect a composite's details to the parts
    // of floor 4, and later copies would start from those instead of the sources.
    for (std::size_t i = floors.size(); i-- > 0;) {
      const std::int32_t f = floors[i];
      // A copy may exist already, made in the range step above or while a composite containing
      // this element was handled; then just the drawn objects move.
      if (auto copy = FindCopy(*element, f)) {
        MoveDrawnObjects(element, copy);
        continue;
      }
      if (i == 0 && NullOrAbsent(*element, "FloorID")) {
        AssignFloor(element, f);
        MoveDrawnObjects(element, FindCopy(*element, f));
        continue;
      }
      // The row came with this floor already set, so its drawn objects name the right element.
      if (FloorOf(*element) == f) continue;
      MoveDrawnObjects(element, CopyToFloor(element, f));
    }
  }
  if (auto types = FModel.FindTable(kBusiness, "ElementTypeDict")) {
    for (const auto& type : FactualRowsOf(*types)) {
      for (const auto& table : AttachedTables(*type)) CopyAttachedRows(*table, *type);
    }
  }
  // Names are settled after the removal, so deleted rows do not force a number on those that stay,
  // and before the sort, which orders by the final names.
  ClearLayerLinks();
  RemoveUnused();
  MakeNamesUnique();
  SortElements();
}

}  // namespace mxt
