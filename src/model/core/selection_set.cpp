/*
 * Keeps the selected elements in order, marks them in the 3D scene and builds one common property
 * record for them. The service guards changes with a lock and an update count, hands them to the
 * set, then refreshes the selection state and calls its listeners. The set holds its elements
 * twice, as an ordered list and as a hash set for lookups, and both must change together. Rebuild
 * fills the record from the first element, then loads elements of that type into it inside a
 * cancelled update, just to count differing fields. An edit of the record goes the other way,
 * through a schema change handler into ApplyFieldChange. The selection holds bare pointers, so an
 * element has to leave it before it is destroyed.
 */
#include "model/core/selection_set.h"
#include "model/core/element_types.h"

#include <cmath>

#include "base/dialogs.h"

#include <algorithm>

#include "base/exception.h"
#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/common_utils.h"
#include "model/core/edo_prop_values.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/model_db_utils.h"
#include "model/core/model_options.h"
#include "model/core/multi_select_data.h"
#include "model/core/project_model_state.h"
#include "model/core/scene_object_factory.h"
#include "platform/zeb_classes.h"
#include "platform/zeb_exception.h"

namespace mxt {

namespace {

bool gPropFill = false;

// Sets the property-fill flag for a scope.
class TPropFillScope {
 public:
  TPropFillScope() : FPrevious(gPropFill) { gPropFill = true; }
  // Puts back the earlier value instead of false, so an inner scope that ends does not switch
  // write-back on while an outer one is still filling.
  ~TPropFillScope() { gPropFill = FPrevious; }
  TPropFillScope(const TPropFillScope&) = delete;
  TPropFillScope& operator=(const TPropFillScope&) = delete;

 private:
  bool FPrevious;
};

bool SameText(std::string_view a, std::string_view b) {
  // The length test comes first because this form of std::equal reads as many characters of b as a
  // has. The casts are needed because tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Reads an extended property from the field's schema. The found flag tells a property that is
// absent from one that is present with an empty text.
std::string ExtPropText(const zeb::IZEBField& field, std::string_view code, bool& found) {
  auto schema = field.Schema();
  auto defs = schema ? schema->ExtPropDefs() : nullptr;
  auto def = defs ? defs->Find(std::string(code)) : nullptr;
  found = def != nullptr;
  return def ? def->GetValue() : std::string();
}

// Tags are the running disagreement counts. They sit on the schema and not in the record's values;
// a field without a schema is not counted.
void AddTag(zeb::IZEBField& field, int step) {
  if (auto schema = field.Schema()) schema->SetTag(schema->Tag() + step);
}

bool IsNullEither(const zeb::IZEBField& field) {
  return field.IsNull() || field.DataIsNull();
}

// The section name kept on an element's Element row; false when the row keeps no section.
bool SectionTextOf(const TMXTElementDrawObj& edo, std::string& text) {
  const auto element = edo.GetElementRecord();
  const TMXTMultiPolygon2dEx* section =
      element ? TMXTMultiPolygon2dEx::IsSectionObject(element->UserObject()) : nullptr;
  // A false result leaves text untouched, so SectionTextsDiffer compares the two names only after
  // both reads succeeded.
  if (!section) return false;
  text = section->GetName();
  return true;
}

// Only two elements that both keep a section can differ by it.
bool SectionTextsDiffer(const TMXTElementDrawObj& a, const TMXTElementDrawObj& b) {
  std::string textA, textB;
  return SectionTextOf(a, textA) && SectionTextOf(b, textB) && !SameText(textA, textB);
}

}  // namespace

bool IsQuietSelType(std::int32_t typeID) {
  return typeID == 75 || typeID == 99 || typeID == 150 || typeID == 151 || typeID == 250;
}

// ---- TMXTSelEDOPropVals ----

TMXTSelEDOPropVals::~TMXTSelEDOPropVals() {
  // The handlers capture this, so each one registered by HookFieldEvents has to be taken off its
  // schema here.
  for (auto& [schema, id] : FHooks) schema->RemoveChangeHandler(id);
}

bool TMXTSelEDOPropVals::IsPropFill() {
  return gPropFill;
}

// Rebuild calls this on the old record before choosing a new one, and Abandon calls it after a
// failure, so that the record no longer names an element. A record without the field is left
// alone.
void TMXTSelEDOPropVals::ClearElementID() {
  if (FRecord && FRecord->HasField("ElementID")) FRecord->SetNull("ElementID");
}

std::shared_ptr<zeb::IZEBField> TMXTSelEDOPropVals::GetPropField(const TMXTElementDrawObj& edo,
                                                                 std::string_view name,
                                                                 bool& isPrivate) {
  isPrivate = false;
  const auto& values = edo.GetPropValues();
  auto field = values ? values->FindField(name) : nullptr;
  if (!field) return nullptr;
  bool found = false;
  const std::string flag = ExtPropText(*field, "PublicFlag", found);
  // A field is private only if its PublicFlag exists and reads "False" in any letter case; without
  // the flag it counts as public. ApplyFieldChange picks its way of writing by this.
  isPrivate = found && SameText(flag, "False");
  return field;
}

bool TMXTSelEDOPropVals::IsCopyableField(const zeb::IZEBField* field) {
  if (!field) return false;
  const auto kind = field->Kind();
  // Keys, calculated fields and nested tables are left out. FillFromElement asks this of both
  // source and target, so either side can rule a field out.
  return kind != zeb::TZEBFieldKind::fkPrimaryKey && kind != zeb::TZEBFieldKind::fkCalc &&
         kind != zeb::TZEBFieldKind::fkNestedTable;
}

std::string TMXTSelEDOPropVals::GetMaterialText(const TMXTElementDrawObj& edo) {
  // The host's own material text is read through the finishes once they exist; until then
  // the finish's own _GEO "Material" stands in.
  if (!edo.GetParentEDO()) return "[无]";
  auto records = MXTModelDBUtils::GetElementPropRecords(edo.GetElementRecord(), true);
  const auto& geo = records[1];
  if (!geo || !geo->HasField("Material") || geo->IsNull("Material")) return "[无]";
  return geo->GetAsString("Material");
}

// The first element's values stay in the record and the others only raise counts. With heights 3,
// 3 and 4 in a selection of different ElementIDs, the record ends with 3 and the height's tag with
// 1.
void TMXTSelEDOPropVals::Rebuild() {
  // Filling writes many fields of the hooked record. ApplyFieldChange returns at once while this
  // flag is up; otherwise the values of one element could be written into the whole selection.
  TPropFillScope fill;
  ClearElementID();
  if (FOwner.GetCount() == 0) {
    FRecord = nullptr;
    return;
  }
  TMXTElementDrawObj* first = FOwner.GetItem(0);
  FCurrent = first;
  auto edoRow = first ? first->GetEDORecord() : nullptr;
  if (!edoRow) return;
  const std::string typeCode = first->GetTypeCode();
  auto table = edoRow->Table();
  auto model = table ? table->Model() : nullptr;
  auto recordTable = model ? model->FindTable("Business", typeCode) : nullptr;
  // The common record is row 0 of the Business table named after the first element's type code.
  // Without such a table or row there is no record, and MergeElement then does nothing.
  FRecord = recordTable && recordTable->Count() > 0 ? recordTable->Item(0) : nullptr;
  if (!FRecord) return;
  // The counts outlive a rebuild because they sit on the schemas, so without this reset the
  // disagreements of the last selection would be added to the new ones.
  for (int i = 0; i < FRecord->FieldCount(); ++i)
    if (auto schema = FRecord->Field(i)->Schema()) schema->SetTag(0);
  // This fill runs outside the update bracket of MergeElement and therefore stays. It must come
  // before the merges, which take the record's current values as the ones to compare with.
  FillFromElement(*FRecord, first);
  HookFieldEvents();
  // Merging the first element with itself lets MarkEdgesIfDiffer count edges that disagree within
  // that one element.
  MergeElement(first, 1);
  for (int i = 1; i < FOwner.GetCount(); ++i) {
    FCurrent = FOwner.GetItem(i);
    MergeElement(FCurrent, 1);
  }
}

// Copies the element's property values into the record by field name, passing over fields the
// element does not have. Null sources set the target to null, apart from the material of wall-face
// finishes and dados.
void TMXTSelEDOPropVals::FillFromElement(zeb::IZEBRecord& record, const TMXTElementDrawObj* edo) {
  if (!edo) return;
  TMXTElementDrawObj* first = FOwner.GetCount() > 0 ? FOwner.GetItem(0) : nullptr;
  // Field 0 gets the type code of the first selected element, even when another element is being
  // loaded. The loop below therefore starts at 1, and with the cap of 255 it reaches field 254 at
  // most.
  if (record.FieldCount() > 0 && first) record.Field(0)->SetAsString(first->GetTypeCode());
  const int count = std::min(record.FieldCount(), 255);
  std::string previousFailed;
  // Repeats the whole pass while fields fail, so a field that can be set only after a later one
  // gets another chance. If pass one fails on A and B, pass two on B and pass three on B again,
  // the prompt appears and the rest stays filled. Only EZEBException is handled this way; other
  // exceptions leave the method.
  for (;;) {
    std::string failed;
    for (int i = 1; i < count; ++i) {
      auto target = record.Field(i);
      bool isPrivate = false;
      auto source = GetPropField(*edo, target->Name(), isPrivate);
      if (!IsCopyableField(source.get()) || !IsCopyableField(target.get())) continue;
      try {
        if (!IsNullEither(*source)) {
          target->SetValue(source->GetValue());
        } else if ((edo->GetElementTypeID() == ett::WallFaceFinish ||
                    edo->GetElementTypeID() == ett::Dado) &&
                   source->Name() == "Material") {
          target->SetAsString(GetMaterialText(*edo));
        } else {
          target->SetNull();
        }
      } catch (const zeb::EZEBException&) {
        failed += source->Name();
      }
    }
    // The same fields failing twice: the record keeps what could be filled.
    if (!failed.empty() && failed == previousFailed) {
      base::ShowPrompt(kMsgRecordDataError);
      return;
    }
    previousFailed = failed;
    if (failed.empty()) return;
  }
}

void TMXTSelEDOPropVals::HookFieldEvents() {
  for (int i = 0; i < FRecord->FieldCount(); ++i) {
    auto schema = FRecord->Field(i)->Schema();
    // A schema already in FHooks is passed over, so repeated rebuilds do not register a second
    // handler that would apply each edit twice.
    if (!schema || FHooks.count(schema)) continue;
    FHooks[schema] = schema->AddChangeHandler([this](zeb::IZEBField& field) {
      // The schema reports changes for its fields in general, so the handler keeps only those of
      // the current record. This also silences schemas hooked for an earlier record.
      if (FRecord && field.Record() && field.Record()->IsSame(*FRecord)) ApplyFieldChange(field);
    });
  }
}

// The pointer leads into FValues and is good only until the snapshots are cleared or extended. Nil
// means that no snapshot was taken under this name.
const base::Variant* TMXTSelEDOPropVals::SnapshotOf(const std::string& name) const {
  for (std::size_t i = 0; i < FNames.size(); ++i)
    if (FNames[i] == name) return &FValues[i];
  return nullptr;
}

// Loads one element into the record for comparison and then undoes it. Only elements with the
// first one's type id and with the record's Code, in any letter case, take part.
void TMXTSelEDOPropVals::MergeElement(TMXTElementDrawObj* edo, int step) {
  TMXTElementDrawObj* first = FOwner.GetCount() > 0 ? FOwner.GetItem(0) : nullptr;
  if (!FRecord || !edo || !first || edo->GetElementTypeID() != first->GetElementTypeID()) return;
  if (!FRecord->HasField("Code") || !SameText(FRecord->GetAsString("Code"), edo->GetTypeCode()))
    return;
  // The snapshots hold the first element's values and must be taken before the fill below
  // overwrites them. Unstored fields get none, and of fields with equal names the first one
  // counts.
  FNames.clear();
  FValues.clear();
  for (int i = 0; i < FRecord->FieldCount(); ++i) {
    auto field = FRecord->Field(i);
    if (field->DataType() == zeb::TZEBDataType::dtUnstored) continue;
    if (SnapshotOf(field->Name())) continue;
    FNames.push_back(field->Name());
    FValues.push_back(field->GetValue());
  }
  auto model = FRecord->Table()->Model();
  model->BeginUpdate();
  try {
    FillFromElement(*FRecord, edo);
    // Elements that share the first one's ElementID are compared only by the fields of the
    // property data record, plus the few names added below by type. Other elements are compared by
    // every field of the common record.
    if (MXTElementDrawObj::GetElementID(*edo) == MXTElementDrawObj::GetElementID(*first)) {
      std::vector<std::string> names;
      if (auto propData =
              first->GetPropValues() ? first->GetPropValues()->GetPropDataRecord() : nullptr)
        for (int i = 0; i < propData->FieldCount(); ++i)
          names.push_back(propData->Field(i)->Name());
      switch (edo->GetElementTypeID()) {
        case 40:
        case 42:
        case 43:
        case 45:
          names.push_back("SlopeFactor");
          break;
        case 12:
          names.push_back("SectionWidth");
          break;
        case 55:
          names.push_back("SectionHeight");
          break;
        default:
          break;
      }
      // Each entry of the list is marked separately, so a name that occurs twice would count its
      // difference twice.
      for (const auto& name : names)
        if (FRecord->HasField(name)) MarkIfDiffers(*FRecord->Field(name), *edo, step);
    } else {
      for (int i = 0; i < FRecord->FieldCount(); ++i) MarkIfDiffers(*FRecord->Field(i), *edo, step);
    }
  } catch (...) {
    // The update has to be closed on this path too, or the model would stay in it; the error then
    // goes on to the caller of Rebuild.
    FNames.clear();
    FValues.clear();
    model->CancelUpdate();
    throw;
  }
  FNames.clear();
  FValues.clear();
  // The update is cancelled on success as well: the loaded values were needed only for the
  // comparison, and the record must show the first element again. The result is left in the schema
  // tags.
  model->CancelUpdate();
}

namespace {

TMXTEdgeValues& EdgeValuesHook() {
  // A local static is created at first use, so the hook can be installed even from another file's
  // static initialisation.
  static TMXTEdgeValues hook;
  return hook;
}

}  // namespace

void SetEdgeValuesHook(TMXTEdgeValues hook) {
  EdgeValuesHook() = std::move(hook);
}

void TMXTSelEDOPropVals::MarkEdgesIfDiffer(zeb::IZEBField& field, const TMXTElementDrawObj& edo,
                                           int step) {
  if (!EdgeValuesHook()) return;
  const std::string& name = field.Name();
  const int type = edo.GetElementTypeID();
  const bool earth = type == 40 || type == 42 || type == 43 || type == 45;
  bool sump = false;
  if (type == 56 && FRecord->HasField("SlopeInput")) {
    const std::int32_t input =
        FRecord->IsNull("SlopeInput") ? -1 : FRecord->GetAsInteger("SlopeInput");
    sump = (name == "Angle" && input == 0) || (name == "BottomWide" && input == 1) ||
           name == "Outside";
  } else if (type == 56) {
    sump = name == "Outside";
  }
  if (!(earth && (name == "SlopeFactor" || name == "WorkingFaceWidth")) && !sump) return;
  const double fallback = field.IsNull() ? 0 : field.GetAsFloat();
  const std::vector<double> values = EdgeValuesHook()(edo, name, fallback);
  // Every edge that differs from the first one counts once.
  const bool single = name == "SlopeFactor";
  // -1 stands for no first value taken yet. Slope factors are compared in single precision, so
  // differences beyond float accuracy do not count; the other values are compared exactly as
  // doubles.
  double first = -1;
  for (double v : values) {
    if (single ? std::fabs(static_cast<float>(first) + 1.0f) < 1e-6f : first == -1) {
      first = v;
      continue;
    }
    if (single ? static_cast<float>(v) != static_cast<float>(first) : v != first)
      AddTag(field, step);
  }
}

// Compares the record's field, which now holds this element's value, with the snapshot of the
// first element's. The edges come before the nil test, so they count even when the element has no
// property of that name.
void TMXTSelEDOPropVals::MarkIfDiffers(zeb::IZEBField& field, const TMXTElementDrawObj& edo,
                                       int step) {
  bool isPrivate = false;
  auto prop = GetPropField(edo, field.Name(), isPrivate);
  MarkEdgesIfDiffer(field, edo, step);
  if (!prop) return;
  const base::Variant* snapshot = SnapshotOf(field.Name());
  const base::Variant before = snapshot ? *snapshot : base::Variant::Null();
  // A null-expression field without data is compared here before the data type test, so blob and
  // unstored types are not left out on this path.
  if (prop->DataIsNull() && field.Kind() == zeb::TZEBFieldKind::fkNullExprData) {
    if (field.DiffersFrom(before)) AddTag(field, step);
    return;
  }
  const auto type = field.DataType();
  if (type != zeb::TZEBDataType::dtBlob && type != zeb::TZEBDataType::dtUnstored &&
      field.DiffersFrom(before)) {
    // A difference in this field is shown on SectionHeight instead, if the record has one; its own
    // tag is not raised.
    if (field.Name() == "EndPtGradChangeHeight") {
      if (FRecord->HasField("SectionHeight")) AddTag(*FRecord->Field("SectionHeight"), step);
    } else {
      AddTag(field, step);
    }
    return;
  }
  // Parametric sections share the type id 3; their names tell them apart.
  if (SameText(prop->Name(), "SectionTypeID") && !IsNullEither(*prop) && !IsNullEither(field) &&
      prop->GetAsInteger() == 3 && field.GetAsInteger() == 3 && FOwner.GetCount() > 0 &&
      SectionTextsDiffer(*FOwner.GetItem(0), edo))
    AddTag(field, step);
}

// Writes the edited value into the selected elements that have the first one's type id and own
// such a property. Nothing happens during a fill, for "Code" or for an empty selection.
void TMXTSelEDOPropVals::ApplyFieldChange(zeb::IZEBField& field) {
  if (gPropFill) return;
  if (SameText(field.Name(), "Code")) return;
  if (FOwner.GetCount() == 0) return;
  TMXTElementDrawObj* first = FOwner.GetItem(0);
  const bool isNull = IsNullEither(field);
  for (int i = 0; i < FOwner.GetCount(); ++i) {
    TMXTElementDrawObj* edo = FOwner.GetItem(i);
    if (!edo || edo->GetElementTypeID() != first->GetElementTypeID()) continue;
    bool isPrivate = false;
    auto prop = GetPropField(*edo, field.Name(), isPrivate);
    if (!prop) continue;
    // The element's own field decides whether it may be written. Its ReadonlyFlag is evaluated
    // against the field's record if there is one, else read as a plain boolean text. A locked
    // element is passed over while the others still take the edit.
    if (auto elementField = edo->GetPropValues()->FindElementField(field.Name())) {
      bool found = false;
      const std::string readOnly = ExtPropText(*elementField, "ReadonlyFlag", found);
      bool locked = false;
      if (found) {
        try {
          auto record = elementField->Record();
          locked = record ? MXTElementDrawObj::EvaluateFlagText(*record, readOnly)
                          : MXTEDOPropValues::ExtPropToBoolean(readOnly);
        } catch (const std::exception&) {
          locked = true;  // an unreadable flag keeps the field as it is
        }
      }
      if (locked) continue;
    }
    if (!isPrivate) {
      // Null-expression fields are set by value or to null; other public fields take the whole
      // field through AssignFrom. Private ones go through SetPrivateValue below, with the null
      // state passed separately.
      if (prop->Kind() == zeb::TZEBFieldKind::fkNullExprData) {
        if (isNull) {
          prop->SetNull();
        } else {
          prop->SetValue(field.GetValue());
        }
      } else {
        prop->AssignFrom(field);
      }
      continue;
    }
    edo->GetPropValues()->SetPrivateValue(field.Name(), field.GetValue(), isNull);
  }
  if (SameText(field.Name(), "SectionInfo") && first->IsParamElement())
    if (auto record = field.Record(); record && record->Tag() == 1) record->SetTag(0);
}

// ---- TMXTEDOSelectSet ----

TMXTEDOSelectSet::TMXTEDOSelectSet(bool highlight, TMXTSceneSelectProc sceneSelect,
                                   std::shared_ptr<TOtherOptions> options)
    : FPropVals(std::make_unique<TMXTSelEDOPropVals>(*this)),
      FHighlight(highlight),
      FSceneSelect(std::move(sceneSelect)),
      FOptions(std::move(options)) {
  FMembers.reserve(257);
}

TMXTElementDrawObj* TMXTEDOSelectSet::SelectableOf(TMXTElementDrawObj* edo) {
  if (!edo) return nullptr;
  // Add, Insert and Remove map the element through here, but Contains and IndexOf do not, so a
  // unit given to those is looked up as itself. A unit without a parent stands for itself.
  if (edo->GetStoredRefKind() == erk::Unit && edo->GetParentEDO()) return edo->GetParentEDO();
  return edo;
}

bool TMXTEDOSelectSet::MaySelect(const TMXTElementDrawObj& edo) {
  return edo.GetEDORecord() != nullptr || IsQuietSelType(edo.GetElementTypeID());
}

void TMXTEDOSelectSet::Add(TMXTElementDrawObj* edo, bool reselect) {
  edo = SelectableOf(edo);
  if (!edo || !MaySelect(*edo)) return;
  if (Contains(edo)) {
    // Adding a selected element again removes it only if the caller asks for it and the option is
    // on; otherwise the call changes nothing.
    if (reselect && FOptions && FOptions->GetCancelSelectedWhenSelectAgain()) Remove(edo);
    return;
  }
  // Marking comes before the lists change, so if it throws, the element has not been entered in
  // either of them.
  SetHighlight(edo, true);
  FItems.push_back(edo);
  FMembers.insert(edo);
}

// Returns -1 for an element that is nil, not selectable or already selected. The index may equal
// the count, which appends: with three elements 0 to 3 are valid and 4 raises.
int TMXTEDOSelectSet::Insert(TMXTElementDrawObj* edo, int index) {
  edo = SelectableOf(edo);
  if (!edo || !MaySelect(*edo) || Contains(edo)) return -1;
  if (index < 0 || index > GetCount())
    throw base::Exception("selection index " + std::to_string(index) + " out of range");
  SetHighlight(edo, true);
  FItems.insert(FItems.begin() + index, edo);
  FMembers.insert(edo);
  return index;
}

// Called from catch blocks, so a second failure is swallowed here to let the lists be emptied in
// any case. Highlights are not touched.
void TMXTEDOSelectSet::Abandon() {
  try {
    FPropVals->ClearElementID();
  } catch (...) {
  }
  FItems.clear();
  FMembers.clear();
}

// A failure does not reach the caller; it empties the whole selection through Abandon.
void TMXTEDOSelectSet::Remove(TMXTElementDrawObj* edo) {
  try {
    edo = SelectableOf(edo);
    if (!edo || !Contains(edo)) return;
    // The element must still be a member here, because SetHighlight uses that to leave the mark on
    // an element whose parent stays selected.
    SetHighlight(edo, false);
    // The search result is erased without a test, which relies on the Contains check above and on
    // both lists holding the same elements.
    FItems.erase(std::find(FItems.begin(), FItems.end(), edo));
    FMembers.erase(edo);
  } catch (...) {
    Abandon();
  }
}

void TMXTEDOSelectSet::Clear() {
  try {
    // Membership goes first so that SetHighlight finds no selected parent and really switches off
    // each element. With the members still present, a child selected along with its parent would
    // keep its mark.
    FMembers.clear();
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) SetHighlight(*it, false);
    FItems.clear();
  } catch (...) {
    Abandon();
  }
}

// Forgets the elements without dereferencing them, so highlights stay as they are. The selection
// mode returns to 0; the update count is kept.
void TMXTEDOSelectSet::Reset() {
  FItems.clear();
  FMembers.clear();
  FSelMode = 0;
}

TMXTElementDrawObj* TMXTEDOSelectSet::GetItem(int index) const {
  if (index < 0 || index >= GetCount())
    throw base::Exception("selection index " + std::to_string(index) + " out of range");
  return FItems[static_cast<std::size_t>(index)];
}

int TMXTEDOSelectSet::IndexOf(const TMXTElementDrawObj* edo) const {
  auto it = std::find(FItems.begin(), FItems.end(), edo);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

std::shared_ptr<IMXTDisplayStyle> TMXTEDOSelectSet::GetDisplayStyle() const {
  if (FItems.empty()) return nullptr;
  TMXTElementDrawObj* first = FItems.front();
  // The first element speaks for the selection. If it is a unit owner without a style, the first
  // of its units that has one is used.
  if (first->GetDisplayStyle() || first->GetStoredRefKind() != erk::UnitOwner)
    return first->GetDisplayStyle();
  for (int i = 0; i < first->SubEDOCount(); ++i) {
    TMXTElementDrawObj* sub = first->GetSubEDO(i);
    if (sub && sub->GetStoredRefKind() == erk::Unit && sub->GetDisplayStyle())
      return sub->GetDisplayStyle();
  }
  return nullptr;
}

// Marks the element and then its sub-elements recursively. When a parent is removed while its
// child is also selected, the child keeps its mark, since both are still members at that moment.
void TMXTEDOSelectSet::SetHighlight(TMXTElementDrawObj* edo, bool on) {
  if (!FHighlight || !edo) return;
  TMXTElementDrawObj* parent = edo->GetParentEDO();
  // An element of a selected parent keeps the highlight the parent gives it.
  if (!on && parent && Contains(parent) && Contains(edo)) return;
  if (FSceneSelect)
    FSceneSelect(*edo, on);
  else
    MXTSceneObjects::MarkSelected(*edo, on);
  for (int i = 0; i < edo->SubEDOCount(); ++i) {
    TMXTElementDrawObj* sub = edo->GetSubEDO(i);
    if (!sub) continue;
    // A slab does not pass its selection mark down to ceilings, but switching off does reach them.
    if (on && edo->GetElementTypeID() == ett::Slab && sub->GetElementTypeID() == ett::Ceiling)
      continue;
    SetHighlight(sub, on);
  }
}

// ---- TMXTEDOSelSetService ----

TMXTEDOSelSetService::TMXTEDOSelSetService(std::shared_ptr<IMXTDisplayStyleService> displayStyles,
                                           std::shared_ptr<IMXTProjectModelState> modelState,
                                           std::shared_ptr<TOtherOptions> options,
                                           TMXTSceneSelectProc sceneSelect)
    : FSet(std::make_unique<TMXTEDOSelectSet>(true, std::move(sceneSelect), std::move(options))),
      FDisplayStyles(std::move(displayStyles)),
      FModelState(std::move(modelState)) {}

// The copy also means that a handler removed during the round is still called in it, and one added
// waits for the next.
void TMXTEDOSelSetService::FireNotify() {
  // A handler may add or remove handlers.
  auto handlers = FNotifyHandlers;
  for (auto& [id, handler] : handlers)
    if (handler) handler();
}

// Fired by Remove, Clear and Reset, in the first two even inside an update bracket; Add and
// EndUpdate do not fire it. The sender is nil.
void TMXTEDOSelSetService::FireOnChange() {
  if (FOnChange) FOnChange(nullptr);
}

std::uint64_t TMXTEDOSelSetService::AddNotifyHandler(TNotifyEvent handler) {
  FNotifyHandlers.emplace_back(FNextHandlerID, std::move(handler));
  return FNextHandlerID++;
}

void TMXTEDOSelSetService::RemoveNotifyHandler(std::uint64_t id) {
  std::erase_if(FNotifyHandlers, [id](const auto& h) { return h.first == id; });
}

// This count and the set's move together. The lock must be the same at both ends of a bracket, as
// a locked service ignores the call and the counts would stay uneven.
void TMXTEDOSelSetService::BeginUpdate() {
  if (FLocked) return;
  FSet->BeginUpdate();
  ++FUpdateCount;
}

void TMXTEDOSelSetService::EndUpdate() {
  if (FLocked) return;
  --FUpdateCount;
  FSet->EndUpdate();
  // Only the outermost call reports: with two brackets open the first EndUpdate brings the count
  // to 1 and stops here, the second reaches 0 and notifies once for all changes.
  if (FUpdateCount != 0) return;
  if (SingleMode() && (GetCount() == 0 || !IsQuietSelType(FSet->GetItem(0)->GetElementTypeID())))
    RefreshSelState();
  FireNotify();
}

void TMXTEDOSelSetService::Add(TMXTElementDrawObj* edo, bool reselect) {
  if (FLocked) return;
  FSet->Add(edo, reselect);
  if (FSet->IsUpdating()) return;
  // Modes 0 and 1 refresh the state, unless the element is of a quiet type. The listeners are
  // notified either way.
  if (SingleMode() && !(edo && IsQuietSelType(edo->GetElementTypeID()))) RefreshSelState();
  FireNotify();
}

void TMXTEDOSelSetService::Remove(TMXTElementDrawObj* edo) {
  if (FLocked) return;
  FSet->Remove(edo);
  if (!FSet->IsUpdating()) {
    if (SingleMode()) RefreshSelState();
    FireNotify();
  }
  FireOnChange();
}

void TMXTEDOSelSetService::Clear() {
  if (FLocked) return;
  // The listener must be removed before the set is emptied, because GetDisplayStyle finds the
  // style through the first selected element.
  if (auto style = FSet->GetDisplayStyle()) style->RemoveListener(this);
  FSet->Clear();
  if (!FSet->IsUpdating()) {
    RefreshSelState();
    FireNotify();
  }
  FireOnChange();
}

void TMXTEDOSelSetService::Reset() {
  if (FLocked) return;
  FSet->Reset();
  RefreshSelState();
  FireNotify();
  FireOnChange();
}

TMXTElementDrawObj* TMXTEDOSelSetService::FindByEDOID(std::int32_t edoID) const {
  for (int i = 0; i < GetCount(); ++i)
    if (FSet->GetItem(i)->GetEDOID() == edoID) return FSet->GetItem(i);
  return nullptr;
}

bool TMXTEDOSelSetService::Contains(const TMXTElementDrawObj* edo) const {
  // Nil counts as contained, which is why EDOChanged tests for nil before it asks.
  return !edo || FSet->Contains(edo);
}

int TMXTEDOSelSetService::Insert(TMXTElementDrawObj* edo, int index) {
  FSet->Insert(edo, index);
  return index;
}

// True when the first element's type belongs to the family of the current element type and no
// other type is met. It also sets FOtherFloor, and the scan ends at the first element of that type
// on another floor. Modes other than 0 and 2 give false and leave FOtherFloor as it was.
bool TMXTEDOSelSetService::IsUniformSelection() {
  auto floor = FModelState ? FModelState->GetCurFloorRecord() : nullptr;
  const std::int32_t currentFloor = floor ? floor->GetAsInteger("FloorID") : -1;
  const std::uint8_t mode = FSet->GetSelMode();
  if (mode != 0 && mode != 2) return false;
  FOtherFloor = false;
  if (GetCount() == 0) return false;
  const std::int32_t curType = FModelState ? FModelState->GetCurElementTypeID() : -1;
  const TMXTElementTypeSet family = MXTCommonUtils::GetTypeFamilySet(curType);
  const std::int32_t firstType = FSet->GetItem(0)->GetElementTypeID();
  bool result = family.Contains(firstType);
  for (int i = 0; i < GetCount(); ++i) {
    TMXTElementDrawObj* edo = FSet->GetItem(i);
    if (edo->GetElementTypeID() == firstType) {
      if (edo->GetFloorID() != currentFloor) {
        FOtherFloor = true;
        break;
      }
    } else {
      result = false;
    }
  }
  return result;
}

void TMXTEDOSelSetService::RefreshSelState() {
  if (FOnSelState) {
    const bool uniform = IsUniformSelection() && GetCount() > 0;
    // The shared pointer is held here because the handler gets only the bare one.
    auto style = FSet->GetDisplayStyle();
    FOnSelState(uniform, style.get());
  }
  // The result is dropped on purpose: the call brings FOtherFloor up to date even when no
  // FOnSelState handler is set.
  if (GetCount() > 0) IsUniformSelection();
}

void TMXTEDOSelSetService::EDOChanged(const TMXTEDOChangeInfo& info) {
  if (info.Kind == TMXTEDOChangeKind::Removed && info.EDO && Contains(info.EDO)) Remove(info.EDO);
}

void TMXTEDOSelSetService::ApplyStyleToElement(TMXTElementDrawObj& edo, IMXTDisplayStyle& style) {
  // An element that already uses this very style object needs no new row value and no refresh.
  if (edo.GetDisplayStyle().get() == &style) return;
  // The row is written first because RefreshDisplayStyle builds the new style from the
  // DisplayStyleID.
  if (auto row = edo.GetEDORecord()) row->SetValue("DisplayStyleID", style.GetDisplayStyleID());
  if (FDisplayStyles) FDisplayStyles->RefreshDisplayStyle(&edo);
}

void TMXTEDOSelSetService::DisplayStyleChanged(IMXTDisplayStyle* style) {
  if (!style) return;
  for (int i = 0; i < GetCount(); ++i) {
    TMXTElementDrawObj* edo = FSet->GetItem(i);
    // A unit owner passes the style to its units and is not changed itself.
    if (edo->GetStoredRefKind() != erk::UnitOwner) {
      ApplyStyleToElement(*edo, *style);
      continue;
    }
    for (int j = 0; j < edo->SubEDOCount(); ++j) {
      TMXTElementDrawObj* sub = edo->GetSubEDO(j);
      if (sub && sub->GetStoredRefKind() == erk::Unit) ApplyStyleToElement(*sub, *style);
    }
  }
}

}  // namespace mxt
