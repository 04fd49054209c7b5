/*
 * Keeps one drawable element in step with its rows, its shape, its scene object and its relatives.
 * Create binds the property values and the row to the object, takes over shape and parent, and
 * then loads the derived values. From then on Changed is the hub: by sender and change code it
 * decides whether to save geometry, reload values, renew boxes and drawings, and tell
 * sub-elements. The box is computed on demand behind a dirty bit, and the guarded row writes are
 * withheld while the model loads or is read-only. The free routines at the end lead from rows to
 * elements and evaluate flag texts with one shared, locked evaluator.
 */
#include "model/core/element_draw_obj.h"

#include <array>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "base/format.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/xir_evaluator.h"
#include "geom/intersect.h"
#include "geom/offset.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "model/core/common_utils.h"
#include "model/core/edo_container.h"
#include "model/core/edo_prop_values.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/model_db_utils.h"
#include "model/core/model_options.h"
#include "model/core/project_model_state.h"
#include "model/core/scene_object_factory.h"
#include "model/core/shape_kinds.h"
#include "platform/zeb_classes.h"

namespace mxt {

namespace eck {
// Changed receives its code as an untyped pointer and reads one byte through it. Entry n of this
// static table holds n, so the pointer stays valid however long a receiver keeps it.
const std::uint8_t* Kind(std::uint8_t kind) {
  static const auto kinds = [] {
    std::array<std::uint8_t, 256> all{};
    for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
    return all;
  }();
  return &kinds[kind];
}
}  // namespace eck

namespace {

// Guards the shared evaluator: it is replaced and copied under this lock, but called outside it.
std::mutex& EvaluatorLock() {
  static std::mutex lock;
  return lock;
}
TMXTRecordEvaluator& Evaluator() {
  static TMXTRecordEvaluator evaluator;
  return evaluator;
}

// Texts of this form are converted directly, without a record or an evaluator.
bool IsLiteral(std::string_view text) {
  const std::string t = base::Trim(text);
  return base::SameText(t, "True") || base::SameText(t, "False") || base::IsNumeric(t);
}

// Floor row order within a region: the Floor table lists a region's floors from the
// highest down.
bool SameRegionAt(const zeb::IZEBTable& floors, int index, const zeb::IZEBRecord& floor) {
  // An index past either end means there is no such floor, which GetFloorZRangeBox turns into an
  // open bound. Where either row lacks a RegionID field, the table counts as one region.
  if (index < 0 || index >= floors.Count()) return false;
  auto other = floors.Item(index);
  if (!other->HasField("RegionID") || !floor.HasField("RegionID")) return true;
  return other->GetValue("RegionID") == floor.GetValue("RegionID");
}

// The EDO's rows take no write-back while its model loads or is open for reading only: what
// the EDO derives then lives in memory alone.
bool EdoRowsLocked(const TMXTElementDrawObj& edo) {
  // An element without a row comes out as not locked, so callers test the row itself before
  // writing.
  if (edo.IsLoading()) return true;
  auto row = edo.GetEDORecord();
  auto table = row ? row->Table() : nullptr;
  auto model = table ? table->Model() : nullptr;
  return model && model->IsReadOnly();
}

}  // namespace

TMXTElementDrawObj::TMXTElementDrawObj() = default;

TMXTElementDrawObj::~TMXTElementDrawObj() {
  // The style keeps a listener entry for this element, which has to go before the object does, or
  // a later style change would call into freed memory.
  if (FDisplayStyle) FDisplayStyle->RemoveListener(this);
  FDisplayStyle.reset();
  FSceneObject.reset();
  if (FPropValues) {
    // A row outlives its EDO; it must not lead back to a freed object.
    auto row = FPropValues->GetEDORecord();
    // The link is cleared only while it still points here; a row that has meanwhile been bound to
    // another element keeps that binding.
    if (row && !row->IsDeleted() && row->UserObject() == static_cast<void*>(this))
      row->SetUserObject(nullptr);
  }
  FPropValues.reset();
  FShape.reset();
  FParentEDO = nullptr;
}

// ---- construction ----

// Registering builds a name and a routine per getter for every element; a model holds
// tens of thousands of elements of a few dozen classes, so each class registers once and
// its later elements take the first one's table.
void TMXTElementDrawObj::RegisterCalcPropsShared() {
  auto* values = dynamic_cast<TMXTZEBEDOPropValues*>(FPropValues.get());
  // Sharing needs property values of the expected class with no getters yet, and a class whose
  // getters do not depend on its records. Otherwise the element registers its own.
  if (!values || !values->HasNoGetters() || CalcPropsFollowRecords()) {
    RegisterCalcProps();
    return;
  }
  using TTable = std::shared_ptr<const std::vector<TPropGetProc>>;
  static std::shared_mutex lock;
  static std::unordered_map<std::type_index, TTable> tables;
  // Each thread keeps a handle of its own on the tables it found (they are never replaced):
  // its elements take the table without the lock and count their uses on that handle, not on
  // the one every thread's elements share. Both sides of a comparison build their elements at
  // once, and the lock and the shared count passed between their cores at every element.
  thread_local std::unordered_map<std::type_index, TTable> own;
  // The table is keyed by the object's dynamic type, so this must run after construction, as it
  // does from Create. During the base constructor typeid would answer the base class for every
  // element.
  const std::type_index type(typeid(*this));
  if (auto found = own.find(type); found != own.end()) {
    values->AdoptGetters(found->second);
    return;
  }
  TTable shared;
  {
    std::shared_lock read(lock);
    if (auto found = tables.find(type); found != tables.end()) shared = found->second;
  }
  if (shared) {
    // An aliasing pointer: it points at the same table but counts on a new control block, whose
    // only content is one reference to the shared handle. Copies made by this thread's elements
    // then leave the shared count alone.
    TTable handle(std::make_shared<TTable>(shared), shared.get());
    values->AdoptGetters(handle);
    own.emplace(type, std::move(handle));
    return;
  }
  // The first element of a class registers in full and publishes the result. If two threads get
  // here together, emplace keeps the first table and the other element goes on with its own
  // getters.
  RegisterCalcProps();
  if (auto table = values->ShareGetters()) {
    std::unique_lock write(lock);
    tables.emplace(type, std::move(table));
  }
}

// The order is fixed by dependencies: property values before the type, which is read from their
// row; type and reference kind before getters and parent, which use both; shape and parent before
// the values are loaded.
void TMXTElementDrawObj::Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
                                std::shared_ptr<IPropValues> propValues) {
  SetState5(true);
  SetState4(false);
  FState = 0x28;
  // While this is false, Changed does not rebuild scene objects, so a half-built element is not
  // drawn.
  FConstructed = false;
  SetBoxDirty(true);

  FPropValues = std::move(propValues);
  if (FPropValues) {
    FPropValues->SetGetterObject(this);
    FPropValues->SetOwner(this);
    // This back link is what EDOOfRecord reads to get from a row to its element; the destructor
    // removes it.
    if (auto row = FPropValues->GetEDORecord()) row->SetUserObject(static_cast<void*>(this));
  }

  SetElementTypeID(ReadElementTypeID());
  FRefKind = MXTElementDrawObj::RefKindOfType(GetElementTypeID());

  RegisterCalcPropsShared();
  SetShape(std::move(shape));

  // Linking reports to both the parent and this element. Notification is off on both sides
  // meanwhile, because the properties are not loaded yet.
  SetNotifyEnabled(false);
  const bool parentNotify = parent ? parent->GetNotifyEnabled() : false;
  if (parent) parent->SetNotifyEnabled(false);
  try {
    SetParentEDO(parent);
  } catch (...) {
    // Restored on the failure path too, or a failed link would leave the parent silent for good.
    // The parent gets back its earlier setting, while this element is simply switched on.
    SetNotifyEnabled(true);
    if (parent) parent->SetNotifyEnabled(parentNotify);
    throw;
  }
  SetNotifyEnabled(true);
  if (parent) parent->SetNotifyEnabled(parentNotify);

  AfterLoad();
  LoadProps(FPropValues.get());
  CacheProps(FPropValues.get());

  auto row = GetEDORecord();
  if (row && row->HasField("OtherInfo")) ApplyOtherInfo(row->GetAsInteger("OtherInfo"));
  // Must follow ApplyOtherInfo, which takes a layer from the row for any type; types without
  // layers end up with 255 whatever was stored.
  if (!kLayeredTypes.Contains(GetElementTypeID())) FLayer = 255;

  FConstructed = true;
  FNotifySubEDOs = true;
  FCacheData = nullptr;
  FUserData = 0;
}

// ---- rows and properties ----

std::shared_ptr<zeb::IZEBRecord> TMXTElementDrawObj::GetEDORecord() const {
  return FPropValues ? FPropValues->GetEDORecord() : nullptr;
}

std::shared_ptr<zeb::IZEBRecord> TMXTElementDrawObj::GetElementRecord() const {
  return FPropValues ? FPropValues->GetElementRecord() : nullptr;
}

std::shared_ptr<zeb::IZEBRecord> TMXTElementDrawObj::GetGeoRecord() const {
  return FPropValues ? FPropValues->GetGeoRecord() : nullptr;
}

std::shared_ptr<zeb::IZEBRecord> TMXTElementDrawObj::GetMXTRecord() const {
  return FPropValues ? FPropValues->GetMXTRecord() : nullptr;
}

std::shared_ptr<zeb::IZEBRecord> TMXTElementDrawObj::GetParentEDORecord() const {
  return FParentEDO ? FParentEDO->GetEDORecord() : nullptr;
}

std::shared_ptr<zeb::IZEBField> TMXTElementDrawObj::GetPropField(std::string_view name) const {
  return FPropValues ? FPropValues->FindField(name) : nullptr;
}

std::shared_ptr<zeb::IZEBField> TMXTElementDrawObj::FindPropField(std::string_view name) const {
  // The nearest source wins: the property values, then the element's own row, then the row behind
  // ElementID. A detached row is not asked to follow its reference, so the search ends there.
  if (auto field = GetPropField(name)) return field;
  auto row = GetEDORecord();
  if (!row) return nullptr;
  if (auto field = row->Field(name)) return field;
  if (!row->HasField("ElementID") || row->IsDetached()) return nullptr;
  auto element = row->Ref("~ElementID");
  return element ? element->Field(name) : nullptr;
}

void TMXTElementDrawObj::SetElementRecord(std::shared_ptr<zeb::IZEBRecord> record) {
  if (FPropValues) FPropValues->SetElementRecord(std::move(record));
}

bool TMXTElementDrawObj::IsLoading() const {
  const zeb::IZEBRecord* row = EDORow();
  auto table = row ? row->Table() : nullptr;
  return table && table->State() == zeb::TZEBState::Load;
}

bool TMXTElementDrawObj::IsNewEDO() const {
  const zeb::IZEBRecord* row = EDORow();
  // A detached row alone is not enough: while its table loads, the element is being read rather
  // than created.
  return row && row->IsDetached() && !IsLoading();
}

std::int32_t TMXTElementDrawObj::ReadElementTypeID() const {
  try {
    auto element = GetElementRecord();
    if (element) return element->GetAsInteger("ElementTypeID");
  } catch (const std::exception&) {
  }
  // The row cannot tell: keep the type the EDO already has.
  return GetElementTypeID();
}

TMXTElementTypeSet TMXTElementDrawObj::GetTypeSet() const {
  // FindOverlapping pairs elements through this set, so the base answer limits overlap checks to
  // the element's own type.
  return TMXTElementTypeSet{GetElementTypeID()};
}

void TMXTElementDrawObj::CacheProps(IPropValues* /*propValues*/) {
  if (GetOwner()) {
    SetNotifyEnabled(false);
    SetNotifyEnabled(true);
  }
}

bool TMXTElementDrawObj::CheckPropValue(const zeb::IZEBField& /*field*/,
                                        const base::Variant& /*value*/,
                                        std::string& message) const {
  message.clear();
  return true;
}

// ---- persisted state ----

std::int32_t TMXTElementDrawObj::EncodeOtherInfo(bool invalid, std::uint8_t layer) {
  // Bit 0 is the invalid mark and the next byte the layer, kept signed. Layer 3 and invalid give
  // 769; layer 255 counts as -1, so it gives -256, or -255 when invalid. ApplyOtherInfo gets 255
  // and the mark back from -255.
  return (invalid ? 1 : 0) + 256 * static_cast<std::int32_t>(static_cast<std::int8_t>(layer));
}

void TMXTElementDrawObj::SaveOtherInfo() {
  auto row = GetEDORecord();
  // Layer and mark share one field, so both are written together. With locked rows the new state
  // lives in memory alone.
  if (!row || !row->HasField("OtherInfo") || EdoRowsLocked(*this)) return;
  row->SetAsInteger("OtherInfo", EncodeOtherInfo(IsInvalid(), FLayer));
}

void TMXTElementDrawObj::ApplyOtherInfo(std::int32_t value) {
  // The layer goes in first: SetInvalid may save both values at once, and in the other order it
  // would write the old layer back to the row.
  FLayer = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  SetInvalid((value & 1) != 0);
}

void TMXTElementDrawObj::SetLayer(std::uint8_t layer) {
  if (layer == FLayer) return;
  FLayer = layer;
  SaveOtherInfo();
}

void TMXTElementDrawObj::SetShowState(std::uint8_t state) {
  if (state == FLayer) return;
  SetLayer(state);
  InvalidateSceneObject();
}

void TMXTElementDrawObj::SetInvalid(bool invalid) {
  // The early exit also spares a row write and a repaint when a validation confirms the mark the
  // element already has.
  if (invalid == IsInvalid()) return;
  SetBit(7, invalid);
  SaveOtherInfo();
  InvalidateSceneObject();
}

std::uint8_t TMXTElementDrawObj::GetRefKind() const {
  // Asked many times per element while it loads: the name's hash once, the field through the
  // row's schema of the moment.
  static const std::uint64_t kCompositeHash = zeb::FieldNameHash("CompositeEDOPID");
  // A filled CompositeEDOPID makes the element a composite member whatever its type says. Routines
  // that need the kind derived from the type read FRefKind directly.
  if (const zeb::IZEBRecord* row = EDORow())
    if (const int field = row->FieldIndex("CompositeEDOPID", kCompositeHash);
        field >= 0 && !row->IsNull(field))
      return erk::CompositeMember;
  return FRefKind;
}

// ---- the change protocol ----

bool TMXTElementDrawObj::FieldRequestsRebuild(const zeb::IZEBField* field) const {
  if (!field) return false;
  auto schema = field->Schema();
  auto defs = schema ? schema->ExtPropDefs() : nullptr;
  auto def = defs ? defs->Find("ReBuild") : nullptr;
  // A field without a ReBuild definition asks for nothing. With a record the text may be an
  // expression over it; without one a literal can be read, and other text falls through to true.
  if (!def) return false;
  const std::string text = def->GetValue();
  auto record = field->Record();
  try {
    if (record) return MXTElementDrawObj::EvaluateFlagText(*record, text);
    if (IsLiteral(text)) return MXTEDOPropValues::ExtPropToBoolean(text);
  } catch (const std::exception&) {
  }
  return true;  // a change whose flag cannot be read is processed rather than lost
}

void TMXTElementDrawObj::Changed(TMXTUpdateAbleObject* sender, const void* info) {
  bool process = false, saveGeo = false, reload = false, recache = false;
  bool propagateBox = false, notifySubs = true, resetOnly = false;
  bool keepKind1 = false, keepKind2 = false;

  // With notification off, the work below is skipped, yet the call still goes on to the base class
  // with its original info.
  if (CanNotify()) {
    if (sender == this && info) {
      switch (*static_cast<const std::uint8_t*>(info)) {
        case eck::FullRefresh:
          reload = true;
          propagateBox = GetRefKind() == erk::CompositeMember;
          process = true;
          break;
        case eck::Refresh:
          process = true;
          break;
        case eck::SubAdded:
          notifySubs = false;
          keepKind1 = true;
          process = true;
          break;
        case eck::SubRemoved:
          // An element that is itself being deleted does no work when it loses a sub-element.
          if (!IsDeleted()) {
            notifySubs = false;
            keepKind2 = true;
            process = true;
          }
          break;
        case eck::RefreshNoSubs:
          notifySubs = false;
          process = true;
          break;
        case eck::ParentChanged:
          reload = recache = true;
          propagateBox = false;
          process = true;
          break;
        case eck::SelfChanged:
          // Drawings are renewed, but nothing is reloaded, saved or passed to the sub-elements.
          resetOnly = true;
          break;
        default:
          break;
      }
    } else if (sender && dynamic_cast<TMXTShape*>(sender)) {
      // A shape as sender means the geometry changed, and this is the one route that writes it
      // back. NotifySubEDOs uses it on purpose by passing a sub-element's own shape.
      saveGeo = reload = propagateBox = process = true;
    } else if (sender && dynamic_cast<IPropValues*>(sender)) {
      // What info points to depends on the sender: a code byte from the element itself, this
      // argument block from the property values. The branch has to settle the sender before the
      // cast.
      const auto* argv = static_cast<const TMXTPropValuesArgv*>(info);
      const bool counts = argv && (argv->AllFields || FieldRequestsRebuild(argv->Field.get()));
      // A field that does not ask for a rebuild ends the call here, so the base class does not
      // hear of it either.
      if (!counts) return;
      process = recache = reload = propagateBox = true;
    }

    SetBoxDirty(process || IsBoxDirty());
    if (process) {
      if (saveGeo && !EdoRowsLocked(*this)) SaveGeoData();
      if (reload) LoadProps(FPropValues.get());
      // The field is read directly because it still holds the last computed box. GetBox could
      // recompute it, and the area the element has just left would be lost.
      const TMXTBox3d oldBox = FBox;
      // PropagateBoxChange returns at once for a clean box, so the bit has to be set before it
      // runs.
      SetBoxDirty(true);
      if (recache) CacheProps(FPropValues.get());
      if (FConstructed) ResetSceneObjects();
      if (propagateBox) PropagateBoxChange(sender, info);
      if (AffectsRelatedEDOs()) UpdateRelatedEDOs(oldBox, GetBox());
      if (kPostCastStripCutTypes.Contains(GetElementTypeID()) && !IsNewEDO())
        RefreshCrossingPostCastStrips(oldBox, GetBox());
      RefreshNeighbourEaves(oldBox, GetBox());
      // The GetBox calls above cleared the bit. It is set again so that the next reader computes
      // the box anew, after the neighbours have been updated.
      SetBoxDirty(true);
      if (FNotifySubEDOs && notifySubs) NotifySubEDOs(sender, info, reload);
    } else if (resetOnly && FConstructed) {
      ResetSceneObjects();
    }
  }

  // A processed change is passed on as SelfChanged, whatever started it. Added and removed
  // sub-elements are the exception and keep their original info.
  if ((process || resetOnly) && !keepKind1 && !keepKind2) {
    TMXTUpdateAbleObject::Changed(this, eck::Kind(eck::SelfChanged));
  } else {
    TMXTUpdateAbleObject::Changed(this, info);
  }
}

bool TMXTElementDrawObj::AffectsRelatedEDOs() const {
  if (GetStateBit2() || !FPropValues) return false;
  const int type = GetElementTypeID();
  if (!kAffectingTypes.Contains(type)) return false;
  // A new element with a detached row already affects its relatives, except for roof lights, slab
  // holes and sumps, which have to be in the model first.
  if (!IsNewEDO()) return true;
  return type != ett::RoofLight && type != ett::SlabHole && type != ett::Sump;
}

void TMXTElementDrawObj::NotifySubEDOs(TMXTUpdateAbleObject* sender, const void* info,
                                       bool reload) {
  for (int i = 0; i < SubEDOCount(); ++i) {
    TMXTElementDrawObj* sub = GetSubEDO(i);
    if (!sub || sub->IsDeleted()) continue;
    if (sub->FRefKind == erk::Unit) {
      // A unit runs the whole change protocol as if its parent had been replaced, which reloads
      // and recaches its values.
      sub->Changed(sub, eck::Kind(eck::ParentChanged));
    } else if (sub->FRefKind == erk::Attached) {
      const int type = sub->GetElementTypeID();
      if (type == ett::Lintel || type == ett::InsulatingLayer) {
        sub->CacheProps(sub->FPropValues.get());
        sub->ResetSceneObjects();
        sub->SetBoxDirty(true);
      } else if (type == ett::RoofLight || type == ett::SlabHole || type == ett::Ceiling) {
        // Giving the shape as sender selects the geometry branch of Changed, so these types also
        // save their geometry. A sub-element without a shape sends null and is not processed.
        sub->Changed(sub->FShape.get(), nullptr);
      } else {
        sub->ResetSceneObjects();
      }
    }
    if (reload) sub->LoadProps(sub->FPropValues.get());
    // Deeper levels are told with reload false, so the direct reload above applies to the
    // immediate sub-elements.
    sub->NotifySubEDOs(sender, info, false);
  }
}

void TMXTElementDrawObj::PropagateBoxChange(TMXTUpdateAbleObject* /*sender*/,
                                            const void* /*info*/) {
  if (!IsBoxDirty()) return;
  if (FRefKind == erk::Unit) {
    if (!FParentEDO) return;
    // The parent's box is computed here and marked clean, so the owner, told next, reads the new
    // value without another computation.
    FParentEDO->CalcBox();
    FParentEDO->SetBoxDirty(false);
    if (GetOwner()) GetOwner()->Changed(FParentEDO, nullptr);
  } else if (FCompositeParent) {
    FCompositeParent->CalcBox();
    // A parametric composite keeps its dirty bit, so its next GetBox computes the box again.
    if (!FCompositeParent->IsParamElement()) FCompositeParent->SetBoxDirty(false);
    FCompositeParent->ResetSceneObjects();
    if (GetOwner() && FCompositeParent->GetOwner()) GetOwner()->Changed(FCompositeParent, nullptr);
  }
}

// ---- parent links ----

void TMXTElementDrawObj::SetRowNull(std::string_view field) {
  // Does not look at the row lock; the callers test it before they come here.
  auto row = GetEDORecord();
  if (row && row->HasField(field)) row->SetNull(field);
}

// Works in a fixed order: leave the old parent, take the new one, inform both sides, store the
// link, then register with the composite. The same parent again is a no-op.
void TMXTElementDrawObj::SetParentEDO(TMXTElementDrawObj* parent) {
  if (parent == FParentEDO) return;
  auto row = GetEDORecord();
  const bool loading = EdoRowsLocked(*this);

  if (TMXTElementDrawObj* old = FParentEDO) {
    old->RemoveSubEDORecord(row);
    if (!IsNewEDO()) old->Changed(old, eck::Kind(eck::SubRemoved));
    auto* composite = dynamic_cast<IMXTCompositeMembers*>(old);
    // The member that leaves last takes an empty composite with it. Its own links are cleared
    // first so that the row does not name a deleted element; with locked rows nothing is cleared
    // or deleted.
    if (composite && composite->IsComposite() && composite->MemberCount() == 0) {
      if (!loading) {
        SetRowNull("EDOPID");
        SetRowNull("CompositeEDOPID");
      }
      FCompositeParent = nullptr;
      if (!loading && !old->GetStateBit1()) old->Delete(0);
    }
  }

  // Assigned before anyone is told, because ParentChanged reloads values and has to find the new
  // parent in place. Without a row the link exists in memory alone.
  FParentEDO = parent;
  if (!row) return;
  if (parent) {
    parent->AddSubEDORecord(row);
    // An attached element follows its host's layer when both types have layers, unless it belongs
    // to a parametric composite.
    if (FRefKind == erk::Attached && kLayeredTypes.Contains(GetElementTypeID()) &&
        kLayeredTypes.Contains(parent->GetElementTypeID()) && !ParentIsParamElement())
      SetLayer(parent->GetLayer());
    if (!IsNewEDO()) parent->Changed(parent, eck::Kind(eck::SubAdded));
    Changed(this, eck::Kind(eck::ParentChanged));
  }
  if (!loading && row->HasField("EDOPID"))
    MXTElementDrawObj::SetRowLink(*row, "EDOPID", parent ? parent->GetEDOID() : -1);
  // The composite's member list is brought into line as well: a living element is registered, a
  // deleted one removed.
  if (FCompositeParent && FCompositeParent->GetEDORecord()) {
    if (auto* composite = dynamic_cast<IMXTCompositeMembers*>(FCompositeParent)) {
      if (!IsDeleted()) {
        composite->RegisterMember(this);
      } else {
        composite->UnregisterMember(this);
      }
    }
  }
}

void TMXTElementDrawObj::SetCompositeParent(TMXTElementDrawObj* composite) {
  if (composite == FCompositeParent) return;
  TMXTElementDrawObj* old = FCompositeParent;
  // The pointer and the row link change before either composite is informed, so code reached
  // through the notices already sees the new membership.
  FCompositeParent = composite;
  auto row = GetEDORecord();
  const bool loading = EdoRowsLocked(*this);
  if (row && !loading && row->HasField("CompositeEDOPID"))
    MXTElementDrawObj::SetRowLink(*row, "CompositeEDOPID", composite ? composite->GetEDOID() : -1);
  auto* oldMembers = dynamic_cast<IMXTCompositeMembers*>(old);
  if (oldMembers) oldMembers->UnregisterMember(this);
  if (auto* newMembers = dynamic_cast<IMXTCompositeMembers*>(composite))
    newMembers->RegisterMember(this);

  // Elements that are new or have no owner are skipped. The box is computed first so that the
  // owner is told with current bounds, and the element itself hears of the change after its owner.
  auto tellOwner = [](TMXTElementDrawObj* edo, std::uint8_t kind) {
    if (!edo || edo->IsNewEDO() || !edo->GetOwner()) return;
    edo->CalcBox();
    TMXTUpdateAbleObject* owner = edo->GetOwner();
    const TMXTEDOChangeInfo changeInfo{edo, TMXTEDOChangeKind::Changed, nullptr};
    owner->Changed(owner, &changeInfo);
    edo->Changed(edo, eck::Kind(kind));
  };
  tellOwner(old, eck::SubRemoved);
  tellOwner(composite, eck::SubAdded);

  if (oldMembers && oldMembers->IsComposite() && oldMembers->MemberCount() == 0 && !loading) {
    SetRowNull("EDOPID");
    SetRowNull("CompositeEDOPID");
    old->Delete(0);
  }
}

bool TMXTElementDrawObj::IsParamElement() const {
  const int type = GetElementTypeID();
  // The type is tested first because it is at hand; the element row is read only for the three
  // types that can be parametric.
  if (type != ett::SwingWin && type != ett::Dormer && type != ett::Stair) return false;
  auto element = GetElementRecord();
  return element && TMXTParamElementUtils::HasParamSubElements(*element);
}

bool TMXTElementDrawObj::ParentIsParamElement() const {
  return FCompositeParent && FCompositeParent->IsParamElement();
}

int TMXTElementDrawObj::IndexOfSubEDO(const TMXTElementDrawObj* edo) const {
  for (int i = 0; i < SubEDOCount(); ++i)
    if (GetSubEDO(i) == edo) return i;
  return -1;
}

// ---- shape, box and floor ----

void TMXTElementDrawObj::SetShape(std::unique_ptr<TMXTShape> shape) {
  if (shape && shape.get() == FShape.get()) {
    (void)shape.release();  // the same object: keep the one owned already
    return;
  }
  // The former shape is destroyed here, so pointers obtained from GetShape earlier are no longer
  // usable. The element is the sole owner.
  FShape = std::move(shape);
  if (FShape) {
    FShape->SetOwner(this);
    FShape->SetPropValues(FPropValues);
  }
  // The box is marked even when the shape was removed; CalcBox then finds nothing to measure and
  // the last box stays.
  SetBoxDirty(true);
}

void TMXTElementDrawObj::SaveShapeToStream(base::TStream& stream) const {
  if (FShape) FShape->SaveToStream(stream);
}

void TMXTElementDrawObj::SaveGeoData() {
  auto row = GetEDORecord();
  if (!row || EdoRowsLocked(*this) || !row->HasField("GeoData")) return;
  // The whole shape is written to memory first and stored as a single value, so the row does not
  // see a partly written shape.
  base::TMemoryStream stream;
  SaveShapeToStream(stream);
  row->SetValue("GeoData", MXTCommonUtils::StreamToBlob(stream));
}

void TMXTElementDrawObj::SetBoxDirty(bool value) {
  SetBit(6, value);
}

// Fills FBox but leaves the dirty bit alone: GetBox and PropagateBoxChange clear it themselves
// after calling this.
void TMXTElementDrawObj::CalcBox() {
  if (!FShape) return;
  const geom::THVNMultiPolygon2d* outline = FShape->GetOutline();
  if (!outline || outline->GetCount() < 1) return;
  // A shape without vertices answers an unset box: the element keeps the box it had.
  const TMXTBox3d box = FShape->GetBox3d(*outline);
  if (!box.IsUnset()) FBox = box;
}

bool TMXTElementDrawObj::IsOnContainerFloor() const {
  // Parts of a parametric composite do not count as being on the floor themselves. An element
  // outside a container does, since there is no current floor to compare with; otherwise the
  // option to show other floors can still let it in.
  if (ParentIsParamElement()) return false;
  auto* container = dynamic_cast<TMXTEDOContainer*>(GetOwner());
  if (!container) return true;
  const auto& state = container->GetModelState();
  auto floor = state ? state->GetCurFloorRecord() : nullptr;
  if (floor && floor->ID() == GetFloorID()) return true;
  return TOtherOptions(nullptr, nullptr).GetAlwaysShowOtherFloors();
}

TMXTBox3d TMXTElementDrawObj::GetBox() {
  if (IsBoxDirty()) {
    const TMXTBox3d old = FBox;
    CalcBox();
    SetBoxDirty(false);
    // The previous box is kept only when the bounds really moved, so a recomputation with the same
    // result does not overwrite it.
    if (!MXTCommonUtils::SameBox3d(FBox, old) && !GetStateBit2()) SetPrevBox(old);
  }
  return FBox;
}

std::shared_ptr<zeb::IZEBRecord> TMXTElementDrawObj::GetFloorRecord() const {
  // A missing link anywhere on the way from row to Floor table gives null, which GetFloorZRangeBox
  // turns into an exception.
  auto row = GetEDORecord();
  auto table = row ? row->Table() : nullptr;
  auto model = table ? table->Model() : nullptr;
  auto floors = model ? model->FindTable("Business", "Floor") : nullptr;
  return floors ? floors->ByID(GetFloorID()) : nullptr;
}

void TMXTElementDrawObj::SetFloor(std::int32_t floorID) {
  auto row = GetEDORecord();
  if (!row) return;
  auto element = GetElementRecord();
  const int type = GetElementTypeID();
  const bool ownFloor = type == ett::AxisGrid || type == ett::AssitAxis || type == ett::Region ||
                        type == ett::SizeMark;
  // The element row's floor wins over the argument. floorID counts for the four types that carry
  // their own floor, or when there is no element row.
  if (element && !ownFloor) {
    row->SetValue("FloorID", element->GetValue("FloorID"));
  } else {
    row->SetAsInteger("FloorID", floorID);
  }
}

TMXTBox3d TMXTElementDrawObj::GetFloorZRangeBox() {
  TMXTBox3d box = GetBox();
  auto floor = GetFloorRecord();
  if (!floor) throw base::Exception(base::Format("楼层[%d]不存在", {GetFloorID()}));
  auto floors = floor->Table();
  const int index = floor->Index();
  const double elevation = floor->GetAsFloat("StructuralElevation");
  // Elevations are stored in metres and boxes in millimetres. A floor at 3.0 with 2 storeys of 3.3
  // spans 3000 to (6.6 + 3.0) * 1000 = 9600. The lowest floor of a region is open downwards and
  // the highest open upwards.
  box.MinZ = SameRegionAt(*floors, index + 1, *floor) ? elevation * 1000 : -kOpenBound;
  box.MaxZ =
      SameRegionAt(*floors, index - 1, *floor)
          ? (floor->GetAsInteger("StdFloorCount") * floor->GetAsFloat("Height") + elevation) * 1000
          : kOpenBound;
  return box;
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTElementDrawObj::GetOutline2d() const {
  if (IsParamElement()) {
    auto result = std::make_unique<geom::THVNMultiPolygon2d>();
    // Depth-first over the sub-EDO tree: the members of this parametric element.
    std::vector<const TMXTElementDrawObj*> pending{this};
    while (!pending.empty()) {
      const TMXTElementDrawObj* edo = pending.back();
      pending.pop_back();
      for (int i = edo->SubEDOCount() - 1; i >= 0; --i) {
        const TMXTElementDrawObj* sub = edo->GetSubEDO(i);
        if (!sub) continue;
        // Queued before the membership test, so members below a sub-element that is not one itself
        // are still reached.
        pending.push_back(sub);
        if (sub->GetCompositeParent() == this && sub->ParentIsParamElement()) {
          auto outline = sub->GetOutline2d();
          if (!outline) continue;
          bool ok = true;
          *result = geom::THVNIntersectFunc2d::MergePolygon(*result, *outline, nullptr,
                                                            geom::kTolerance, &ok);
          if (!ok) return nullptr;  // no outline rather than a wrong one
        }
      }
    }
    return result;
  }
  const geom::THVNMultiPolygon2d* outline = FShape ? FShape->GetOutline() : nullptr;
  if (outline) return outline->Clone();
  // Without a shape outline the answer holds one empty polygon, so a caller may take item 0
  // without checking the count.
  auto empty = std::make_unique<geom::THVNMultiPolygon2d>();
  empty->Add(std::make_unique<geom::THVNPolygon2d>());
  return empty;
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTElementDrawObj::GetAuxOutline(int& number) const {
  number = 0;
  return nullptr;
}

// ---- texts ----

namespace {

// Where a wall-hosted element sits on its host: its insertion point, or a line shape's start.
bool AnchorOf(const TMXTShape* shape, geom::THVNVector2d& point) {
  if (const auto* p = MXTShapeKinds::AsPointShape(shape)) {
    point = p->GetInsertPoint2d();
    return true;
  }
  if (const auto* l = MXTShapeKinds::AsLineShape(shape); l && l->GetLine()) {
    point = l->GetLine()->StartPt();
    return true;
  }
  return false;
}

const geom::THVNCustomLine2d* LineOf(const TMXTElementDrawObj* edo) {
  // Accepts a null element, which lets callers pass on a parent of a parent that may not exist.
  const auto* line = edo ? MXTShapeKinds::AsLineShape(edo->GetShape()) : nullptr;
  return line ? line->GetLine() : nullptr;
}

}  // namespace

std::string TMXTElementDrawObj::GetDescriptionText() const {
  if (GetElementTypeID() == ett::AssitAxis)
    if (auto* axis = dynamic_cast<const IMXTAuxAxisDefinition*>(this)) {
      // Kinds 1, 3 and 4 show their text up to the first ";".
      const std::uint8_t kind = axis->GetAxisKind();
      const std::string& definition = axis->GetDefinition();
      // "A;B" is shown as "A"; without a semicolon find answers npos and the whole text is kept.
      if (kind == 1 || kind == 3 || kind == 4) return definition.substr(0, definition.find(';'));
      return definition;
    }
  std::string text = FShape ? FShape->GetDescription() : std::string();
  const TMXTElementDrawObj* parent = GetParentEDO();
  // Only attached elements with a host get the text about their place on the wall; the others keep
  // the shape's own description.
  if (FRefKind != erk::Attached || !parent) return text;
  const int type = GetElementTypeID();
  // Three groups decide the lines that follow: types 3 and 13 get both side and distance, types 4
  // to 12 the distance, and types 36, 37, 38 and 68 the side.
  const bool pier = type == 3 || type == 13;
  const bool opening = type >= 4 && type <= 12;
  const bool sided = type == 36 || type == 37 || type == 38 || type == 68;
  if (!pier && !opening && !sided) return text;

  text = base::Format("构件名称：%s\r\n", {GetName()});
  if (pier || sided) {
    geom::THVNVector2d anchor;
    const geom::THVNCustomLine2d* wall = LineOf(parent);
    if (wall && AnchorOf(FShape.get(), anchor)) {
      const auto side = geom::THVNPositionFunc2d::PointSegSide(anchor, *wall, geom::kTolerance);
      // Side values up to 1 are worded as left of the wall, the higher ones as right.
      text += base::Format("方向：%s\r\n", {static_cast<int>(side) <= 1 ? "墙的左边" : "墙的右边"});
    }
  }
  if (pier || opening) {
    // An element hosted by a point-placed parent measures from the parent's own host wall.
    const auto* parentPoint = MXTShapeKinds::AsPointShape(parent->GetShape());
    const auto* ownPoint = MXTShapeKinds::AsPointShape(FShape.get());
    const geom::THVNCustomLine2d* wall =
        parentPoint ? LineOf(parent->GetParentEDO()) : LineOf(parent);
    const IMXTPointShape* placed = parentPoint ? parentPoint : ownPoint;
    if (wall && placed) {
      // The straight distance between the two points, not a projection onto the wall axis, so a
      // point placed beside the axis measures slightly more.
      const double distance = wall->StartPt().DistanceTo(placed->GetInsertPoint2d());
      char number[64];
      std::snprintf(number, sizeof number, "%.2f", distance);
      text += std::string("中心点距墙起点距离: ") + number + "\r\n";
    }
  }
  return text;
}

std::unique_ptr<geom::THVNMultiPolygon2d> TMXTElementDrawObj::GetOffsetOutline() const {
  auto outline = GetOutline2d();
  if (!HasBrickMold()) return outline;
  auto result = std::make_unique<geom::THVNMultiPolygon2d>();
  for (int i = 0; i < outline->GetCount(); ++i) {
    const geom::THVNPolygon2d& source = outline->GetItems(i);
    const bool sourceIsHole = outline->IsHoleAt(i);
    // The mould is drawn at a fixed 100 mm whatever its thickness.
    const std::vector<double> distances(static_cast<std::size_t>(source.Count()), 100.0);
    geom::THVNPolygon2d grown;
    std::vector<int> edgeMap;
    const bool ok = geom::THVNOffsetFunc2d::Offset(source, distances, grown, edgeMap);
    if (!ok || grown.IsEmpty()) continue;  // nothing to append, hole or not
    // Winding tells outer borders from holes. Offsetting may turn a polygon round, so the first is
    // turned back to an outer border and a former hole back to clockwise before it is added.
    const bool hole = grown.IsClockwise();
    if ((i == 0 && hole) || (i > 0 && !hole && sourceIsHole)) grown.Reverse();
    result->Add(grown);
  }
  return result;
}

geom::TPolyPosition TMXTElementDrawObj::PositionTo(const TMXTElementDrawObj& other) const {
  const auto own = GetOutline2d();
  const auto others = other.GetOutline2d();
  return geom::THVNPositionFunc2d::MultiPolyMultiPolyPosition(*own, *others, geom::kTolerance);
}

std::string TMXTElementDrawObj::GetHintText() const {
  // A valid element has no hint, so an empty text also tells the caller that there is nothing to
  // show.
  if (!IsInvalid()) return {};
  auto element = GetElementRecord();
  return base::Format("构件名称：%s\r\n",
                      {element ? element->GetAsString("Description") : std::string()});
}

std::string TMXTElementDrawObj::GetName() const {
  auto element = GetElementRecord();
  return element ? MXTCommonUtils::GetElementDisplayName(*element) : std::string();
}

std::unique_ptr<base::TStrKeyHash<std::string>> TMXTElementDrawObj::GetInfoTable() const {
  // The base table is empty; PropsToText prints whatever entries the element's class puts in.
  return std::make_unique<base::TStrKeyHash<std::string>>(257);
}

bool TMXTElementDrawObj::IsCastInPlace() const {
  if (!FPropValues || !FPropValues->HasField("Material")) return false;
  const std::string material = FPropValues->GetString("Material");
  auto helper = MXTElementDrawObj::GetPostCastStripHelper();
  // A helper with a material list decides alone. The comparison with the one fixed material name
  // is the fallback when there is no helper or its list is empty.
  if (helper && helper->HasMaterials()) return helper->IsSubtractMaterial(material);
  return material == "现浇混凝土";
}

// ---- display style and scene objects ----

void TMXTElementDrawObj::SetDisplayStyle(std::shared_ptr<IMXTDisplayStyle> style) {
  if (style == FDisplayStyle) return;
  // Leaving the old style and joining the new one go together, so the element listens to one style
  // at a time and the destructor has a single entry to remove.
  if (FDisplayStyle) FDisplayStyle->RemoveListener(this);
  FDisplayStyle = std::move(style);
  if (FDisplayStyle) FDisplayStyle->AddListener(this);
  DisplayStyleChanged(FDisplayStyle.get());
}

void TMXTElementDrawObj::DisplayStyleChanged(IMXTDisplayStyle* style) {
  // Clearing the style leaves the stored id as it is, and while loading the row already holds the
  // right one.
  if (!style || IsLoading()) return;
  auto row = GetEDORecord();
  if (row && !EdoRowsLocked(*this) && row->HasField("DisplayStyleID")) {
    // Written only when it changes: a style built anew for the same row is no edit.
    const std::int32_t id = style->GetDisplayStyleID();
    // An id of -1 marks a style without a row of its own and is stored as null.
    if (id == -1) {
      if (!row->IsNull("DisplayStyleID")) row->SetNull("DisplayStyleID");
    } else if (row->IsNull("DisplayStyleID") || row->GetAsInteger("DisplayStyleID") != id) {
      row->SetAsInteger("DisplayStyleID", id);
    }
  }
  InvalidateSceneObject();
}

IMXTSceneObject* TMXTElementDrawObj::GetSceneObject() {
  // Built on first request, so elements that are not shown cost no scene object.
  if (!FSceneObject) FSceneObject = MXTSceneObjects::Make(*this);
  return FSceneObject.get();
}

void TMXTElementDrawObj::RebuildSceneObject(TMXTElementDrawObj* edo) {
  // An element that has not been drawn yet needs nothing: its scene object will be made from the
  // current state when asked for.
  if (!edo || !edo->FSceneObject) return;
  if (edo->FSceneObject->IsDetachedCopy()) {
    edo->FSceneObject->Rebuild();
  } else {
    edo->FSceneObject->StructureChanged();
  }
}

void TMXTElementDrawObj::ResetSceneObjects() {
  // A unit owner is shown through its parts, so the reset goes to its units and to sub-elements of
  // the listed types instead of itself.
  if (FRefKind != erk::UnitOwner) {
    RebuildSceneObject(this);
    return;
  }
  static constexpr TMXTElementTypeSet kShownSubTypes{24, 34, 36, 37, 38, 68};
  for (int i = 0; i < SubEDOCount(); ++i) {
    TMXTElementDrawObj* sub = GetSubEDO(i);
    if (sub && (sub->FRefKind == erk::Unit || kShownSubTypes.Contains(sub->GetElementTypeID())))
      RebuildSceneObject(sub);
  }
}

void TMXTElementDrawObj::FreeSceneObjects() {
  FSceneObject.reset();
  for (int i = 0; i < SubEDOCount(); ++i) {
    TMXTElementDrawObj* sub = GetSubEDO(i);
    if (!sub) continue;
    // GetRefKind is used here rather than the field, so members tied to a composite by their row
    // are released too. The recursion then reaches their own parts.
    const std::uint8_t kind = sub->GetRefKind();
    if (kind == erk::Unit || kind == erk::CompositeMember) sub->FreeSceneObjects();
  }
}

bool TMXTElementDrawObj::HasSceneObject() const {
  if (FRefKind != erk::UnitOwner) return FSceneObject != nullptr;
  for (int i = 0; i < SubEDOCount(); ++i) {
    TMXTElementDrawObj* sub = GetSubEDO(i);
    if (sub && sub->FRefKind == erk::Unit && sub->FSceneObject) return true;
  }
  return false;
}

void TMXTElementDrawObj::InvalidateSceneObject() {
  // Only scene objects painted after the main rendering are repainted here; the others are left as
  // they are.
  if (FSceneObject && FSceneObject->IsPostRender()) FSceneObject->Repaint();
}

bool TMXTElementDrawObj::GetFrameMode() const {
  return FSceneObject && FSceneObject->HasFrameMode() && FSceneObject->GetFrameMode();
}

void TMXTElementDrawObj::SetFrameMode(bool value) {
  // The comparison keeps an unchanged setting from reaching the scene object.
  if (FSceneObject && FSceneObject->HasFrameMode() && FSceneObject->GetFrameMode() != value)
    FSceneObject->SetFrameMode(value);
}

bool TMXTElementDrawObj::GetSceneVisible() const {
  return FSceneObject && FSceneObject->GetVisible();
}

void TMXTElementDrawObj::SetSceneVisible(bool value) {
  if (FSceneObject && FSceneObject->GetVisible() != value) FSceneObject->SetVisible(value);
}

// ---- free routines ----

namespace MXTElementDrawObj {

TMXTElementTypeSet& InsertPointTypes() {
  static TMXTElementTypeSet types;
  return types;
}

void SetRowLink(zeb::IZEBRecord& row, const char* field, std::int32_t id) {
  const bool isNull = row.IsNull(field);
  // A negative id means no link and is stored as null. The row is written only when its content
  // differs, so repeating a link is no edit.
  if (id < 0) {
    if (!isNull) row.SetNull(field);
  } else if (isNull || row.GetAsInteger(field) != id) {
    row.SetAsInteger(field, id);
  }
}

TMXTElementDrawObj* EDOOfRecord(const zeb::IZEBRecord& record) {
  // The cast is valid because Create stores a pointer of exactly this class. Storing a derived
  // class pointer instead could shift the address under multiple inheritance. A row without an
  // element gives null.
  return static_cast<TMXTElementDrawObj*>(record.UserObject());
}

std::int32_t GetElementID(const TMXTElementDrawObj& edo) {
  const zeb::IZEBRecord* row = edo.EDORow();
  return row ? row->GetAsInteger("ElementID") : -1;
}

std::string GetElementDescription(const TMXTElementDrawObj& edo) {
  auto element = edo.GetElementRecord();
  return element ? element->GetAsString("Description") : std::string();
}

std::string GetElementTypeDescription(const TMXTElementDrawObj& edo) {
  auto element = edo.GetElementRecord();
  auto type = element && !element->IsDetached() ? element->Ref("~ElementTypeID") : nullptr;
  return type ? type->GetAsString("Description") : std::string();
}

void ReloadProps(TMXTElementDrawObj& edo) {
  // Loading comes before caching, the same order Create and Changed keep.
  edo.LoadProps(edo.GetPropValues().get());
  edo.CacheProps(edo.GetPropValues().get());
}

std::string PropsToText(const TMXTElementDrawObj& edo, bool indent) {
  std::string text;
  auto table = edo.GetInfoTable();
  for (const auto& node : *table) {
    if (indent) text += "  ";
    text += node.Key + ": " + node.Value + "\r\n";
  }
  return text;
}

bool EvaluateFlagText(zeb::IZEBRecord& record, const std::string& text) {
  if (IsLiteral(text)) return MXTEDOPropValues::ExtPropToBoolean(text);
  // The evaluator is copied under the lock and called after its release, so a slow evaluation does
  // not hold up other threads and one that comes back here does not deadlock.
  TMXTRecordEvaluator evaluator;
  {
    std::lock_guard lock(EvaluatorLock());
    evaluator = Evaluator();
  }
  if (evaluator) return MXTEDOPropValues::ExtPropToBoolean(base::VarToStr(evaluator(record, text)));
  // Without an installed evaluator the record's own expression engine takes over. An expression it
  // cannot handle throws instead of passing as false.
  auto expression = record.CreateEvaluator(text);
  if (!expression || expression->IsError())
    throw base::Exception("扩展属性表达式无法计算：" + text);
  return expression->AsBoolean();
}

void SetRecordEvaluator(TMXTRecordEvaluator evaluator) {
  // An empty function may be passed; EvaluateFlagText then goes back to the record's own
  // expressions. Evaluations already under way finish with the copy they took.
  std::lock_guard lock(EvaluatorLock());
  Evaluator() = std::move(evaluator);
}

}  // namespace MXTElementDrawObj

}  // namespace mxt
