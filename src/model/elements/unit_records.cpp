/*
 * Keeps a complex parent element and its unit rows in step, and makes drawn units for unit rows.
 * RecalcParentFromUnits traces a changed row to one unit, picks a calculator by that unit's type
 * and runs Check before Apply; the calculator loads the parent and its selected units when built
 * and writes to the parent's second property row. PropagateToUnits carries values the other way,
 * from parent to units. Both write nothing unless the model is open for change. ProcessUnitRecord
 * works on drawn objects instead, and Install hands it to the element container as a callback.
 */
#include "model/elements/unit_records.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/dialogs.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "geom/polygon.h"
#include "model/core/edo_container.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/element_draw_obj.h"
#include "model/core/element_postfix.h"
#include "model/core/model_change.h"
#include "model/core/model_db_utils.h"
#include "model/core/multi_select_data.h"
#include "model/elements/draw_operations.h"
#include "model/geometry/point_shape.h"

namespace mxt {

namespace {

// Start value of the minimum and maximum searches. If no unit contributes, an extent comes out as
// |-1e100 - 1e100| = 2e100, which InRange refuses.
constexpr double kUnitHuge = 1e100;
// Largest derived dimension that InRange accepts, the bound itself included.
constexpr std::int32_t kMaxValue = 65535;

// The complex types that can own units. ResetParentValues has a case for each of these numbers, so
// a type added here needs one there too.
bool IsParentType(std::int32_t type) {
  return type == 1 || (type >= 43 && type <= 45) || (type >= 51 && type <= 53) || type == 80;
}

// Type 85 is left out. The calculator switch in RecalcParentFromUnits covers the same eight
// numbers, and the two must stay in step.
bool IsUnitType(std::int32_t type) {
  return (type >= 81 && type <= 84) || (type >= 86 && type <= 89);
}

// A missing or null type reads as -1, which lies outside every type range tested here.
std::int32_t TypeOf(const zeb::IZEBRecord& row) {
  return row.HasField("ElementTypeID") && !row.IsNull("ElementTypeID")
             ? row.GetAsInteger("ElementTypeID")
             : -1;
}

// A null row, an absent field and a null value all read as 0. That is neutral in a sum, but in a
// minimum search a missing BottomElev counts as elevation 0.
double FloatOf(const TMXTRowPtr& row, std::string_view name) {
  return row && row->HasField(name) && !row->IsNull(name) ? row->GetAsFloat(name) : 0.0;
}

std::int32_t IntegerOf(const TMXTRowPtr& row, std::string_view name) {
  return row && row->HasField(name) && !row->IsNull(name) ? row->GetAsInteger(name) : 0;
}

// A row detached from its table or model counts as closed, so callers skip the write.
bool UnitRowOpenForChange(const zeb::IZEBRecord& row) {
  auto table = row.Table();
  auto model = table ? table->Model() : nullptr;
  return model && model->IsOpenForChange();
}

// The element row the row refers to by its field, in the row's model's Element table.
TMXTRowPtr ElementRowOf(const zeb::IZEBRecord& row, std::string_view field) {
  auto table = row.Table();
  auto model = table ? table->Model() : nullptr;
  // A null reference field means the row points at no element, which callers see as a null row.
  if (!model || !row.HasField(field) || row.IsNull(field)) return nullptr;
  auto elements = model->FindTable("Business", "Element");
  return elements ? elements->Locate("ElementID", base::Variant(row.GetAsInteger(field))) : nullptr;
}

// The section polygon hangs on the row as its user object, not in a field. The pointer is borrowed
// from the row and must not be deleted.
const TMXTMultiPolygon2dEx* SectionOf(const TMXTRowPtr& row) {
  return row ? TMXTMultiPolygon2dEx::IsSectionObject(row->UserObject()) : nullptr;
}

void SetNullIfPresent(zeb::IZEBRecord& row, std::string_view name) {
  if (row.HasField(name)) row.SetNull(name);
}

// The schema keeps its default as text, so it is assigned through the string setter. A field
// without a default becomes null instead.
void SetSchemaDefault(zeb::IZEBRecord& row, std::string_view name) {
  if (!row.HasField(name)) return;
  auto field = row.Field(name);
  auto schema = field ? field->Schema() : nullptr;
  if (schema && schema->Props().HasDefault)
    field->SetAsString(schema->Props().DefaultText);
  else
    row.SetNull(name);
}

// The parent's own derived values when it has no unit left.
void ResetParentValues(const TMXTRowPtr& parent) {
  auto geo = MXTModelDBUtils::GetElementPropRecords(parent)[1];
  if (!geo || !UnitRowOpenForChange(*geo)) return;
  // Each group clears the fields that a calculator would have written: Thickness, Depth, Height
  // with Width, or Height, Width and Len. A new derived field has to be reset here as well, or it
  // outlives the last unit.
  switch (TypeOf(*parent)) {
    case 1:
      SetSchemaDefault(*geo, "Thickness");
      break;
    case 43:
    case 44:
    case 45:
      SetNullIfPresent(*geo, "Depth");
      break;
    case 51:
    case 80:
      SetNullIfPresent(*geo, "Height");
      SetSchemaDefault(*geo, "Width");
      break;
    case 52:
    case 53:
      SetNullIfPresent(*geo, "Height");
      SetNullIfPresent(*geo, "Width");
      SetNullIfPresent(*geo, "Len");
      break;
    default:
      break;
  }
}

// Both bounds are inclusive, so 0 and 65535 pass. A NaN fails because both comparisons are false
// for it.
bool InRange(double value) {
  return value >= 0 && value <= kMaxValue;
}

}  // namespace

// ---- helper ----

void TMXTElementHelper::SelectUnits(const TMXTRowPtr& elementRow, std::vector<TMXTRowPtr>& units) {
  // Cleared before the first exit, so a null row leaves the caller an empty list and not the rows
  // of an earlier call.
  units.clear();
  auto table = elementRow ? elementRow->Table() : nullptr;
  if (!table) return;
  // ElementPID alone would return any child row; UnitFlag narrows the result to units.
  auto list = table->Select(base::Format("(ElementPID = %d) and (UnitFlag = True)",
                                         {elementRow->GetAsInteger("ElementID")}));
  for (int i = 0; list && i < list->Count(); ++i) units.push_back(list->Item(i));
}

void TMXTElementHelper::SelectCompositeDetails(const TMXTRowPtr& elementRow,
                                               std::vector<TMXTRowPtr>& rows) {
  rows.clear();
  auto table = elementRow ? elementRow->Table() : nullptr;
  auto model = table ? table->Model() : nullptr;
  auto details = model ? model->FindTable("Business", "CompositeElementDetail") : nullptr;
  // Without the detail table the result is empty, the same answer as for an element that has no
  // details.
  if (!details) return;
  auto list = details->Select(base::Format(
      "%s = %d", {std::string("CompositeElementID"), elementRow->GetAsInteger("ElementID")}));
  for (int i = 0; list && i < list->Count(); ++i) rows.push_back(list->Item(i));
}

void TMXTElementHelper::CheckElement(const TMXTRowPtr& elementRow, std::string& message) {
  message.clear();
  if (!elementRow) return;
  // The elevation flag is judged first and ends the check, so an invalid element is not also
  // reported as lacking units.
  if (elementRow->HasField("ElevValid") && !elementRow->GetAsBoolean("ElevValid")) {
    message = kMsgCurrentElementInvalid;
    return;
  }
  if (!IsParentType(TypeOf(*elementRow)) || !elementRow->Table()) return;
  // Any child row satisfies this test, whatever its UnitFlag holds.
  auto list = elementRow->Table()->Select("ElementPID = " +
                                          std::to_string(elementRow->GetAsInteger("ElementID")));
  if (list && list->Count() > 0) return;
  auto type = MXTModelDBUtils::GetReferencedRecord(elementRow.get(), "ElementTypeID");
  message = base::Format(kMsgNoUnits, {elementRow->GetAsString("Description"),
                                       type ? type->GetAsString("Description") : std::string()});
}

// ---- calculators ----

TMXTComplexElementPropModifyBase::TMXTComplexElementPropModifyBase(const TMXTRowPtr& unitRow)
    : FUnitRecord(unitRow) {
  // Without a parent the constructor stops here and leaves the unit lists empty and the parent
  // rows null. Check and Apply have to cope with that state.
  TMXTRowPtr parent = unitRow ? ElementRowOf(*unitRow, "ElementPID") : nullptr;
  if (!parent) return;
  const auto parentRows = MXTModelDBUtils::GetElementPropRecords(parent);
  FParentRows = {parentRows[0], parentRows[1], parentRows[2]};
  // All units under the parent are loaded, not just the one passed in, so any unit of a parent
  // gives the same calculation.
  TMXTElementHelper::SelectUnits(parent, FUnitRows);
  // The three unit lists run in parallel: index i means the same unit in each. Missing property
  // rows are pushed as null to keep that true, which is why readers go through the null-tolerant
  // FloatOf and IntegerOf.
  for (const auto& unit : FUnitRows) {
    const auto rows = MXTModelDBUtils::GetElementPropRecords(unit);
    FUnitTypeRows.push_back(rows[1]);
    FUnitGeoRows.push_back(rows[2]);
  }
}

// Null stands for two cases, no type row or a model closed for change. Each Apply answers false to
// either.
TMXTRowPtr TMXTComplexElementPropModifyBase::WritableParentTypeRow() const {
  const auto& row = FParentRows[1];
  return row && UnitRowOpenForChange(*row) ? row : nullptr;
}

// The index is used unchecked and must lie within FUnitRows.
bool TMXTComplexElementPropModifyBase::HasSection(int unit) const {
  return SectionOf(FUnitRows[unit]) != nullptr;
}

bool TMXTInsulatingWallPropModify::Apply() {
  // The sum is a double although thicknesses are integers, so it reaches the range test without
  // integer overflow. Layers of 120, 80 and 50 give 250.
  double sum = 0;
  for (const auto& row : FUnitTypeRows) sum += IntegerOf(row, "Thickness");
  const bool valid = InRange(sum);
  // With no parent row to write, the answer just tells whether the sum is in range.
  if (!FParentRows[1]) return valid;
  if (!valid) {
    base::ShowPrompt(kMsgParentPropInvalid);
    return false;
  }
  TMXTRowPtr parent = WritableParentTypeRow();
  if (!parent) return false;
  // An axis offset cannot exceed the thickness. With an offset of 200 and a new sum of 150 it is
  // set to null, which the wall classes read as half the thickness.
  if (parent->HasField("AxisOffset") && !parent->IsNull("AxisOffset") &&
      parent->GetAsFloat("AxisOffset") > sum)
    parent->SetNull("AxisOffset");
  parent->SetAsInteger("Thickness", static_cast<std::int32_t>(sum));
  return true;
}

bool TMXTEarthBackfillBasePropModify::Apply() {
  // Works as for the insulating wall, but depths stay fractional: 300.5 and 200 are written as
  // 500.5.
  double sum = 0;
  for (const auto& row : FUnitTypeRows) sum += FloatOf(row, "Depth");
  const bool valid = InRange(sum);
  if (!FParentRows[1]) return valid;
  if (!valid) {
    base::ShowPrompt(kMsgParentPropInvalid);
    return false;
  }
  TMXTRowPtr parent = WritableParentTypeRow();
  if (!parent) return false;
  parent->SetAsFloat("Depth", sum);
  return true;
}

bool TMXTLineShapePropModifyBase::Check() {
  // An empty unit list passes this loop; Apply then turns it away itself.
  for (std::size_t i = 0; i < FUnitRows.size(); ++i)
    if (!HasSection(static_cast<int>(i))) return false;
  return true;
}

bool TMXTLineShapePropModifyBase::Apply() {
  // Height spans the lowest bottom to the highest top. Units at -1500 with height 300 and at -1200
  // with height 500 give bottom -1500, top -700 and a height of 800.
  double bottom = kUnitHuge, top = -kUnitHuge, left = kUnitHuge, right = -kUnitHuge;
  for (std::size_t i = 0; i < FUnitTypeRows.size(); ++i) {
    const auto& row = FUnitTypeRows[i];
    const double b = FloatOf(row, "BottomElev");
    bottom = std::min(bottom, b);
    top = std::max(top, FloatOf(row, "SectionHeight") + b);
    const double offset = FloatOf(row, "Offset");
    // Just the section's width is used, centred on the unit's Offset. Widths of 1000 at offset 0
    // and 400 at offset 400 cover -500 to 500 and 200 to 600, so the parent becomes 1100 wide.
    if (const auto* section = SectionOf(FUnitRows[i]); section && section->GetPolygon()) {
      const auto box = section->GetPolygon()->Box();
      const double w = box.X2 - box.X1;
      left = std::min(left, offset - w / 2);
      right = std::max(right, offset + w / 2);
    }
  }
  // Leaves before the range test, so a parent without usable units brings up no prompt.
  if (FUnitTypeRows.empty() || !FUnitTypeRows[0]) return false;
  const double height = std::round(std::abs(top - bottom));
  const double width = std::round(std::abs(right - left));
  if (!InRange(height) || !InRange(width)) {
    base::ShowPrompt(kMsgParentPropInvalid);
    return false;
  }
  TMXTRowPtr parent = WritableParentTypeRow();
  if (!parent) return false;
  if (parent->HasField("AxisOffset") && !parent->IsNull("AxisOffset") &&
      parent->GetAsFloat("AxisOffset") > width)
    parent->SetNull("AxisOffset");
  parent->SetAsFloat("Height", height);
  parent->SetAsFloat("Width", width);
  return true;
}

namespace {
// This section type needs just the first unit's height and no section polygons, so Check and Apply
// both branch on it and must agree.
bool SingleStepSection(const std::array<TMXTRowPtr, 3>& parentRows) {
  const auto& row = parentRows[1];
  return row && row->HasField("SectionTypeID") && !row->IsNull("SectionTypeID") &&
         row->GetAsInteger("SectionTypeID") == 4;
}
}  // namespace

bool TMXTPointShapePropModifyBase::Check() {
  // Passes even with no units, because Apply tests for that case itself before reading the first
  // one.
  if (SingleStepSection(FParentRows)) return true;
  if (FUnitRows.empty()) return false;
  for (std::size_t i = 0; i < FUnitRows.size(); ++i)
    if (!HasSection(static_cast<int>(i))) return false;
  return true;
}

bool TMXTPointShapePropModifyBase::Apply() {
  if (SingleStepSection(FParentRows)) {
    if (FUnitTypeRows.empty()) return false;
    // Height alone is derived on this path; the parent's Len and Width are left as they are.
    const double bottom = FloatOf(FUnitTypeRows[0], "BottomElev");
    const double top = bottom + FloatOf(FUnitTypeRows[0], "Height");
    const double height = std::round(std::abs(top - bottom));
    TMXTRowPtr parent = WritableParentTypeRow();
    if (!parent) return false;
    parent->SetAsFloat("Height", height);
    return true;
  }
  double bottom = kUnitHuge, top = -kUnitHuge;
  double minX = kUnitHuge, maxX = -kUnitHuge, minY = kUnitHuge, maxY = -kUnitHuge;
  for (std::size_t i = 0; i < FUnitTypeRows.size(); ++i) {
    const auto& row = FUnitTypeRows[i];
    const double b = FloatOf(row, "BottomElev");
    bottom = std::min(bottom, b);
    top = std::max(top, FloatOf(row, "Height") + b);
    // Each box is measured from its own section's base point, so steps drawn in different places
    // are laid over one another. A box from 100 to 2100 with its point at 1100 gives -1000 to
    // 1000; one from 5000 to 6200 with its point at 5600 gives -600 to 600. Together they make a
    // Len of 2000.
    if (const auto* section = SectionOf(FUnitRows[i]); section && section->GetPolygon()) {
      const auto box = section->GetPolygon()->Box();
      const auto& p = section->GetPoint();
      minX = std::min(minX, box.X1 - p.X);
      maxX = std::max(maxX, box.X2 - p.X);
      minY = std::min(minY, box.Y1 - p.Y);
      maxY = std::max(maxY, box.Y2 - p.Y);
    }
  }
  const double height = std::round(std::abs(top - bottom));
  const double len = std::round(std::abs(maxX - minX));
  const double width = std::round(std::abs(maxY - minY));
  // Without any section the extents stay at their start values: out of range.
  if (!InRange(height) || !InRange(len) || !InRange(width)) {
    base::ShowPrompt(kMsgParentPropInvalid);
    return false;
  }
  // Reached once all three values have passed, so the parent never gets some of the dimensions
  // without the others.
  TMXTRowPtr parent = WritableParentTypeRow();
  if (!parent) return false;
  parent->SetAsFloat("Height", height);
  parent->SetAsFloat("Len", len);
  parent->SetAsFloat("Width", width);
  return true;
}

// ---- drawn units ----

bool TMXTComplexAddDelUnitRecordManager::ProcessUnitRecord(const TMXTRowPtr& unitRow,
                                                           TMXTElementDrawObj& parent, bool load) {
  if (!unitRow) return false;
  const std::int32_t unitID = unitRow->ID();
  TMXTElementDrawObj* firstSub = nullptr;
  TMXTElementDrawObj* firstUnit = nullptr;
  // One pass does two jobs: it stops at a sub element that already draws this row, before anything
  // is changed, and it remembers the first sub and the first unit. Both are looked up before the
  // new unit exists, so neither can be the new unit itself.
  for (int i = 0; i < parent.SubEDOCount(); ++i) {
    TMXTElementDrawObj* sub = parent.GetSubEDO(i);
    if (!sub) continue;
    if (auto row = sub->GetElementRecord(); row && row->ID() == unitID) return false;
    if (!firstSub) firstSub = sub;
    if (!firstUnit && sub->GetRefKind() == erk::Unit) firstUnit = sub;
  }
  // The parent's values are reloaded before its shape is copied for the unit.
  parent.LoadProps(parent.GetPropValues().get());
  std::unique_ptr<TMXTShape> shape = TMXTEDODrawOperator::CopyShape(&parent, unitRow.get());
  if (!shape && parent.GetShape()) {
    // A shape kind the copy does not know: the parent's own, with the unit's section.
    shape = parent.GetShape()->Clone();
    if (const auto* section = SectionOf(unitRow);
        section && MXTZEBLoadDAO::GetShapeHooks().ApplySection)
      MXTZEBLoadDAO::GetShapeHooks().ApplySection(*shape, *section);
  }
  // The unit joins the floor of its first sibling, and takes the parent's floor when it has none.
  const std::int32_t floor = firstSub ? firstSub->GetFloorID() : parent.GetFloorID();
  TMXTElementDrawObj* unit = load ? FContainer.CreateEDO(unitID, floor, std::move(shape), &parent)
                                  : FContainer.AddNewEDO(unitID, floor, std::move(shape), &parent);
  if (!unit) return false;
  // A foundation step or pile cap step sits where the first step sits, moved by the
  // difference of their sections' base points.
  const std::int32_t type = TypeOf(*unitRow);
  auto* point = dynamic_cast<TMXTPointShape*>(unit->GetShape());
  auto* firstPoint = firstUnit ? dynamic_cast<TMXTPointShape*>(firstUnit->GetShape()) : nullptr;
  const auto* section = SectionOf(unitRow);
  const auto* firstSection = firstUnit ? SectionOf(firstUnit->GetElementRecord()) : nullptr;
  // With the first step at (5000, 3000) and section base points (100, 100) and (150, 100), this
  // step lands at (5050, 3000). Without a first unit or either section, the shape stays as copied.
  if ((type == 82 || type == 83) && point && firstPoint && section && firstSection) {
    // Notifications are held back while the shape is half set, then one Changed covers all the
    // edits. The former state is restored, not simply switched on.
    const bool was = point->GetNotifyEnabled();
    point->SetNotifyEnabled(false);
    point->SetSectionPolygon(section->GetPolygon());
    point->SetBasePoint(firstPoint->GetBasePoint() +
                        (section->GetPoint() - firstSection->GetPoint()));
    point->SetAngle(firstPoint->GetAngle());
    point->SetMirrored(firstPoint->IsMirrored());
    point->SetNotifyEnabled(was);
    point->Changed(point, nullptr);
  }
  // A new unit copies the visibility of the first sibling's scene object; with no such object it
  // is added hidden.
  const IMXTSceneObject* object = firstSub ? firstSub->GetSceneObjectIfAny() : nullptr;
  const bool visible = object && object->GetVisible();
  if (!load) TMXTEDODrawOperator::AddToScene(FScene, unit, FStyles, visible);
  // The parent is told last, when the unit is placed and, outside loading, handed to the scene.
  parent.Changed(&parent, eck::Kind(eck::SubAdded));
  return true;
}

namespace MXTUnitRecords {

void Install() {
  MXTEDOContainer::SetComplexUnitMaker(
      [](TMXTEDOContainer& container, const TMXTRowPtr& unitRow, TMXTElementDrawObj& parent) {
        // Made as the element is built: nothing is added to a scene here, the container's
        // caller shows the element with its units.
        TMXTComplexAddDelUnitRecordManager manager(container, nullptr, nullptr);
        // Passing true for load is what allows the null scene and styles above, since the
        // AddToScene step is skipped.
        manager.ProcessUnitRecord(unitRow, parent, true);
      });
}

void Uninstall() {
  MXTEDOContainer::SetComplexUnitMaker(nullptr);
}

}  // namespace MXTUnitRecords

namespace TMXTComplexElementPropModify {

bool RecalcParentFromUnits(const TMXTRowPtr& changedRow, zeb::IZEBModel* sysModel) {
  if (!changedRow || !changedRow->Table()) return false;
  const std::string& table = changedRow->Table()->Name();
  // What is written here is one step of the model's undo list (or part of the command
  // already open around it).
  std::optional<TMXTModelChange> change;
  // Opened late and at most once, so calls that end early leave no undo step. The change stays
  // open until the function returns and so covers the postfix update too.
  auto openChange = [&] {
    auto model = changedRow->Table()->Model();
    if (!change && model && model->IsOpenForChange())
      change.emplace(model, kCaptionRecalcFromUnits);
  };
  TMXTRowPtr trigger;
  if (base::SameText(table, "Element")) {
    const std::int32_t type = TypeOf(*changedRow);
    if (IsParentType(type)) {
      std::vector<TMXTRowPtr> units;
      TMXTElementHelper::SelectUnits(changedRow, units);
      // The last unit is gone, so the parent's derived values are reset. The answer is false
      // because no calculator ran.
      if (units.empty()) {
        openChange();
        ResetParentValues(changedRow);
        return false;
      }
      // Any unit will do as the trigger, because the calculator loads its siblings.
      trigger = units.front();
    } else if (IsUnitType(type)) {
      trigger = changedRow;
    }
  } else {
    // Property rows lead back to their element through ElementID; rows of other tables end the
    // call. A parent's own property row yields a parent type, which the switch below refuses, so
    // it starts no calculation.
    const std::string upper = base::UpperCase(table);
    if (upper.find("_GEO") != std::string::npos || upper.find("_MXT") != std::string::npos)
      trigger = ElementRowOf(*changedRow, "ElementID");
  }
  if (!trigger) return false;
  std::unique_ptr<TMXTComplexElementPropModifyBase> calculator;
  switch (TypeOf(*trigger)) {
    case 81:
    case 84:
      calculator = std::make_unique<TMXTLineShapePropModifyBase>(trigger);
      break;
    case 82:
    case 83:
      calculator = std::make_unique<TMXTPointShapePropModifyBase>(trigger);
      break;
    case 86:
      calculator = std::make_unique<TMXTInsulatingWallPropModify>(trigger);
      break;
    case 87:
    case 88:
    case 89:
      calculator = std::make_unique<TMXTEarthBackfillBasePropModify>(trigger);
      break;
    default:
      return false;
  }
  // Tested before the change is opened, so a refused calculation writes nothing.
  if (!calculator->Check()) return false;
  openChange();
  const bool applied = calculator->Apply();
  // The parent's name postfix ("2000*2000") follows its new dimensions.
  if (TMXTRowPtr parent = ElementRowOf(*trigger, "ElementPID");
      parent && UnitRowOpenForChange(*parent))
    MXTCommonUtils::UpdateElementPostfix(parent, sysModel);
  // The answer is that of Apply alone; the postfix is refreshed even when Apply refused.
  return applied;
}

int PropagateToUnits(const TMXTRowPtr& elementRecord, zeb::IZEBModel* sysModel) {
  if (!elementRecord || !UnitRowOpenForChange(*elementRecord)) return 0;
  const std::int32_t type = TypeOf(*elementRecord);
  if (!IsParentType(type)) return 0;
  std::vector<TMXTRowPtr> units;
  TMXTElementHelper::SelectUnits(elementRecord, units);
  const auto parent = MXTModelDBUtils::GetElementPropRecords(elementRecord);
  // The height goes down just when there is one unit to carry it. With two steps of 300 under a
  // parent of 600, a copy would make each step 600.
  const bool singleUnitHeight = (type == 52 || type == 53) && units.size() == 1 && parent[1] &&
                                FloatOf(parent[1], "Height") > 0;
  int written = 0;
  for (const auto& unit : units) {
    const auto rows = MXTModelDBUtils::GetElementPropRecords(unit);
    bool changed = false;
    if (parent[2] && rows[2]) {
      for (int f = 0; f < parent[2]->FieldCount(); ++f) {
        auto field = parent[2]->Field(f);
        // Null parent fields are passed over so that they do not wipe a unit's own value, and
        // ElementID is kept because it ties the property row to its unit.
        if (field->Kind() != zeb::TZEBFieldKind::fkNormalData || field->IsNull() ||
            base::SameText(field->Name(), "ElementID") || !rows[2]->HasField(field->Name()))
          continue;
        rows[2]->Field(field->Name())->AssignFrom(*field);
        changed = true;
      }
    }
    if (singleUnitHeight && rows[1] && rows[1]->HasField("Height")) {
      rows[1]->SetAsFloat("Height", FloatOf(parent[1], "Height"));
      changed = true;
    }
    // Counts units, not fields: a unit with five copied fields adds one, and a unit that received
    // nothing keeps its postfix.
    if (changed) {
      MXTCommonUtils::UpdateElementPostfix(unit, sysModel);
      ++written;
    }
  }
  return written;
}

}  // namespace TMXTComplexElementPropModify

}  // namespace mxt
