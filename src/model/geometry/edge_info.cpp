// Edge attributes and their registry.
//
// Attribute data (little-endian), by class    offset  size
//   slope factor      slope factor            0       4    f32
//                     working face width      4       8    f64
//   rolled edge       factor                  0       8    f64
//   ridge line        is ridge                0       1    u8
//   raft foundation   header                  0       4    i32 (1 when made here)
//                     slope kind              4       1    u8
//                     value count n           5       4    i32
//                     values                  9       8n   f64 each
//   room              id count n              0       4    i32
//                     ids                     4       4n   i32 each
//   stairs start      is start                0       1    u8 (may be missing)
//   foot step         value                   0       8    f64
//   bedding           header                  0       4    i32
//                     kind                    4       1    u8
//                     value count n           5       4    i32
//                     values                  9       8n   f64 each
//   sump              header                  0       4    i32
//                     value count n           4       4    i32
//                     values                  8       8n   f64 each
//   floor finish      value                   0       8    f64

#include "model/geometry/edge_info.h"

#include <algorithm>
#include <cmath>
#include <shared_mutex>

#include "base/hash.h"
#include "base/stream.h"
#include "model/core/element_draw_obj.h"
#include "model/core/prop_values_intf.h"
#include "model/geometry/shape_common.h"

namespace mxt {

namespace {

// Equal within max(min(|a|, |b|) * r, r).
template <class T>
bool SameFloat(T a, T b, T r) {
  // The tolerance is relative above 1 and absolute below. With r = 0.0001, 2 and 2.0001 match
  // because the limit is 0.0002, while near zero the limit stays at 0.0001 instead of shrinking to
  // nothing.
  const T limit = std::max(std::min(std::fabs(a), std::fabs(b)) * r, r);
  return std::fabs(a - b) <= limit;
}

std::vector<double> ReadEdgeValues(base::TBinaryReader& reader) {
  // The count comes from the stream, so it passes through ReadCheckedCount before it sizes the
  // vector. Two values take 4 + 16 = 20 bytes.
  const std::int32_t n = MXTShape::ReadCheckedCount(reader, sizeof(double), "edge value");
  std::vector<double> values(static_cast<std::size_t>(n));
  for (double& value : values) value = reader.ReadDouble();
  return values;
}

// Must stay the mirror of ReadEdgeValues: a 32-bit count, then the values.
void WriteEdgeValues(base::TBinaryWriter& writer, const std::vector<double>& values) {
  writer.WriteInt32(static_cast<std::int32_t>(values.size()));
  for (double value : values) writer.WriteDouble(value);
}

template <class T>
std::unique_ptr<TEdgeInfo> New() {
  return std::make_unique<T>();
}

}  // namespace

// Switches notification on before raising the change, so a setter ending here also leaves it
// enabled. Loading does not come through here.
void TEdgeInfo::NotifyChanged() {
  SetNotifyEnabled(true);
  Changed(this, nullptr);
}

// ---- slope factor ----

std::unique_ptr<TEdgeInfo> TSlopeFactorEdgeInfo::NewInstance() const {
  return New<TSlopeFactorEdgeInfo>();
}

// A source of another kind is ignored without an error. Copying goes through the setters, so a
// difference within their tolerance is not taken over: a factor of 0.50004 assigned to 0.5 leaves
// 0.5.
void TSlopeFactorEdgeInfo::Assign(const IEdgeInfo& source) {
  const auto* other = dynamic_cast<const ISlopeFactorEdgeInfo*>(&source);
  if (!other) return;
  SetSlopeFactor(other->GetSlopeFactor());
  SetWorkingFaceWidth(other->GetWorkingFaceWidth());
}

void TSlopeFactorEdgeInfo::SaveToStream(base::TStream& stream) const {
  base::TBinaryWriter writer(stream);
  writer.WriteFloat(FSlopeFactor);
  writer.WriteDouble(FWorkingFaceWidth);
}

void TSlopeFactorEdgeInfo::LoadFromStream(base::TStream& stream) {
  base::TBinaryReader reader(stream);
  // Stored straight into the fields, so loaded values skip the setters' tolerance and raise no
  // change.
  FSlopeFactor = reader.ReadFloat();
  FWorkingFaceWidth = reader.ReadDouble();
}

void TSlopeFactorEdgeInfo::SetSlopeFactor(float value) {
  // The comparison is with the stored value, so small steps cannot creep past it unnoticed: from
  // 0.5, setting 0.50006 is dropped, but a following 0.50012 differs by more than 0.0001 and is
  // stored.
  if (SameFloat(value, FSlopeFactor, 0.0001f)) return;
  FSlopeFactor = value;
  NotifyChanged();
}

void TSlopeFactorEdgeInfo::SetWorkingFaceWidth(double value) {
  // A width of 800 gives a limit of 8e-10, enough to absorb rounding noise but not a real edit.
  if (SameFloat(value, FWorkingFaceWidth, 1e-12)) return;
  FWorkingFaceWidth = value;
  NotifyChanged();
}

// ---- rolled edge ----

std::unique_ptr<TEdgeInfo> TRolledEdgeFactorEdgeInfo::NewInstance() const {
  return New<TRolledEdgeFactorEdgeInfo>();
}

void TRolledEdgeFactorEdgeInfo::Assign(const IEdgeInfo& source) {
  if (const auto* other = dynamic_cast<const IRolledEdgeFactorEdgeInfo*>(&source))
    SetFactor(other->GetFactor());
}

void TRolledEdgeFactorEdgeInfo::SaveToStream(base::TStream& stream) const {
  base::TBinaryWriter(stream).WriteDouble(FFactor);
}

void TRolledEdgeFactorEdgeInfo::LoadFromStream(base::TStream& stream) {
  FFactor = base::TBinaryReader(stream).ReadDouble();
}

void TRolledEdgeFactorEdgeInfo::SetFactor(double value) {
  // An equal value returns early, so assigning an identical attribute raises no change.
  if (SameFloat(value, FFactor, 1e-12)) return;
  FFactor = value;
  NotifyChanged();
}

// ---- ridge line ----

std::unique_ptr<TEdgeInfo> TRidgeLineEdgeInfo::NewInstance() const {
  return New<TRidgeLineEdgeInfo>();
}

void TRidgeLineEdgeInfo::Assign(const IEdgeInfo& source) {
  if (const auto* other = dynamic_cast<const IRidgeLineEdgeInfo*>(&source))
    SetIsRidge(other->GetIsRidge());
}

void TRidgeLineEdgeInfo::SaveToStream(base::TStream& stream) const {
  base::TBinaryWriter(stream).WriteUInt8(FIsRidge);
}

void TRidgeLineEdgeInfo::LoadFromStream(base::TStream& stream) {
  FIsRidge = base::TBinaryReader(stream).ReadUInt8();
}

void TRidgeLineEdgeInfo::SetIsRidge(std::uint8_t value) {
  if (value == FIsRidge) return;
  FIsRidge = value;
  NotifyChanged();
}

// ---- raft foundation ----

std::unique_ptr<TEdgeInfo> TRaftFDEdgeInfo::NewInstance() const {
  return New<TRaftFDEdgeInfo>();
}

// FHeader is not part of the copy; the target keeps its own.
void TRaftFDEdgeInfo::Assign(const IEdgeInfo& source) {
  const auto* other = dynamic_cast<const IRaftFDEdgeInfo*>(&source);
  if (!other) return;
  SetSlopeKind(other->GetSlopeKind());
  SetValues(other->GetValues());
}

void TRaftFDEdgeInfo::SaveToStream(base::TStream& stream) const {
  base::TBinaryWriter writer(stream);
  writer.WriteInt32(FHeader);
  writer.WriteUInt8(FSlopeKind);
  WriteEdgeValues(writer, FValues);
}

void TRaftFDEdgeInfo::LoadFromStream(base::TStream& stream) {
  base::TBinaryReader reader(stream);
  // The header is kept as read and written back by SaveToStream, so a value other than 1 survives
  // a load and save.
  FHeader = reader.ReadInt32();
  FSlopeKind = reader.ReadUInt8();
  FValues = ReadEdgeValues(reader);
}

// Null or another kind of attribute compares as different, as the cast then gives null.
bool TRaftFDEdgeInfo::SameAs(const IEdgeInfo* other) const {
  const auto* raft = dynamic_cast<const IRaftFDEdgeInfo*>(other);
  if (!raft || raft->GetSlopeKind() != FSlopeKind) return false;
  const auto& theirs = raft->GetValues();
  // The test is one-sided. Only as many values as this object has are compared, so {1, 2} matches
  // {1, 2, 3} but not the other way round, and an object without values matches nothing, not even
  // itself.
  if (FValues.empty() || theirs.size() < FValues.size()) return false;
  for (std::size_t i = 0; i < FValues.size(); ++i)
    if (FValues[i] != theirs[i]) return false;
  return true;
}

// ---- room ----

std::unique_ptr<TEdgeInfo> TRoomEdgeInfo::NewInstance() const {
  return New<TRoomEdgeInfo>();
}

void TRoomEdgeInfo::Assign(const IEdgeInfo& source) {
  if (const auto* other = dynamic_cast<const IRoomEdgeInfo*>(&source)) SetIds(other->GetIds());
}

void TRoomEdgeInfo::SaveToStream(base::TStream& stream) const {
  base::TBinaryWriter writer(stream);
  writer.WriteInt32(static_cast<std::int32_t>(FIds.size()));
  for (std::int32_t id : FIds) writer.WriteInt32(id);
}

void TRoomEdgeInfo::LoadFromStream(base::TStream& stream) {
  base::TBinaryReader reader(stream);
  const std::int32_t n = MXTShape::ReadCheckedCount(reader, sizeof(std::int32_t), "room edge id");
  // Filled in a local vector first, so if a read throws partway the present ids remain intact.
  std::vector<std::int32_t> ids(static_cast<std::size_t>(n));
  for (auto& id : ids) id = reader.ReadInt32();
  FIds = std::move(ids);
}

void TRoomEdgeInfo::SetIds(const std::vector<std::int32_t>& ids) {
  FIds = ids;
  // Enables notification but raises no change itself, unlike NotifyChanged. The list is stored
  // without checking whether it differs.
  SetNotifyEnabled(true);
}

// ---- stairs start ----

std::unique_ptr<TEdgeInfo> TRecStairsStartEdgeInfo::NewInstance() const {
  return New<TRecStairsStartEdgeInfo>();
}

void TRecStairsStartEdgeInfo::Assign(const IEdgeInfo& source) {
  if (const auto* other = dynamic_cast<const IRecStairsStartEdgeInfo*>(&source))
    SetIsStart(other->GetIsStart());
}

void TRecStairsStartEdgeInfo::SaveToStream(base::TStream& stream) const {
  stream.Write(&FIsStart, 1);
}

// Reads from the stream directly because the returned byte count is what tells a missing byte from
// a stored one.
void TRecStairsStartEdgeInfo::LoadFromStream(base::TStream& stream) {
  // Older records may end before this byte; the value then stays as it was.
  std::uint8_t value = FIsStart;
  if (stream.Read(&value, 1) == 1) FIsStart = value;
}

// ---- foot step ----

std::unique_ptr<TEdgeInfo> TFootStepEdgeInfo::NewInstance() const {
  return New<TFootStepEdgeInfo>();
}

void TFootStepEdgeInfo::Assign(const IEdgeInfo& source) {
  if (const auto* other = dynamic_cast<const IFootStepEdgeInfo*>(&source))
    SetValue(other->GetValue());
}

void TFootStepEdgeInfo::SaveToStream(base::TStream& stream) const {
  base::TBinaryWriter(stream).WriteDouble(FValue);
}

void TFootStepEdgeInfo::LoadFromStream(base::TStream& stream) {
  FValue = base::TBinaryReader(stream).ReadDouble();
}

void TFootStepEdgeInfo::SetValue(double value) {
  // Compared exactly, so even the smallest difference is stored, unlike the tolerant setters for
  // the other single numbers.
  if (value == FValue) return;
  FValue = value;
  // Calls Changed directly and leaves the notification switch as it is, where NotifyChanged would
  // turn it on.
  Changed(this, nullptr);
}

// ---- bedding ----

std::unique_ptr<TEdgeInfo> TBeddingEdgeInfo::NewInstance() const {
  return New<TBeddingEdgeInfo>();
}

// Works on IBeddingEdgeInfo, the same interface that decides which corner line a bedding edge
// gets. The header is not copied.
void TBeddingEdgeInfo::Assign(const IEdgeInfo& source) {
  const auto* other = dynamic_cast<const IBeddingEdgeInfo*>(&source);
  if (!other) return;
  SetKind(other->GetKind());
  SetValues(other->GetValues());
}

void TBeddingEdgeInfo::SaveToStream(base::TStream& stream) const {
  base::TBinaryWriter writer(stream);
  // The order is the stored format and has to match LoadFromStream; with two values a record takes
  // 4 + 1 + 4 + 16 = 25 bytes.
  writer.WriteInt32(FHeader);
  writer.WriteUInt8(FKind);
  WriteEdgeValues(writer, FValues);
}

void TBeddingEdgeInfo::LoadFromStream(base::TStream& stream) {
  base::TBinaryReader reader(stream);
  FHeader = reader.ReadInt32();
  FKind = reader.ReadUInt8();
  FValues = ReadEdgeValues(reader);
}

// ---- sump ----

std::unique_ptr<TEdgeInfo> TSumpEdgeInfo::NewInstance() const {
  return New<TSumpEdgeInfo>();
}

void TSumpEdgeInfo::Assign(const IEdgeInfo& source) {
  // Written to the field without SetValues, so assigning raises no change.
  if (const auto* other = dynamic_cast<const ISumpEdgeInfo*>(&source)) FValues = other->GetValues();
}

void TSumpEdgeInfo::SaveToStream(base::TStream& stream) const {
  base::TBinaryWriter writer(stream);
  writer.WriteInt32(FHeader);
  // No kind byte comes before the count here, so it sits at offset 4 and three values make a
  // record of 32 bytes. The bedding and raft readers cannot be used on it.
  WriteEdgeValues(writer, FValues);
}

void TSumpEdgeInfo::LoadFromStream(base::TStream& stream) {
  base::TBinaryReader reader(stream);
  FHeader = reader.ReadInt32();
  FValues = ReadEdgeValues(reader);
}

// The value does not belong to the attribute but is looked up through its owners at each call. An
// attribute without an owner gives 0, which a caller cannot tell from a stored 0.
std::int32_t TSumpEdgeInfo::GetSlopeInput() const {
  TMXTUpdateAbleObject* shape = GetOwner();
  if (!shape) return 0;
  std::shared_ptr<IPropValues> values;
  if (const auto* element = dynamic_cast<const TMXTElementDrawObj*>(shape->GetOwner()))
    values = element->GetPropValues();
  // Covers both a shape whose owner is no drawn element and an element that has no property
  // values; the shape's own values are the second choice.
  if (!values) {
    if (const auto* owningShape = dynamic_cast<const TMXTShape*>(shape))
      values = owningShape->GetPropValues();
  }
  return values ? values->GetInteger("SlopeInput") : 0;
}

void TSumpEdgeInfo::SetValues(const std::vector<double>& values) {
  FValues = values;
  // Raised even when the new values equal the old ones, as nothing is compared.
  NotifyChanged();
}

// ---- floor finish ----

std::unique_ptr<TEdgeInfo> TFloorFinishEdgeInfo::NewInstance() const {
  return New<TFloorFinishEdgeInfo>();
}

void TFloorFinishEdgeInfo::Assign(const IEdgeInfo& source) {
  if (const auto* other = dynamic_cast<const IFloorFinishEdgeInfo*>(&source))
    SetValue(other->GetValue());
}

void TFloorFinishEdgeInfo::SaveToStream(base::TStream& stream) const {
  base::TBinaryWriter(stream).WriteDouble(FValue);
}

void TFloorFinishEdgeInfo::LoadFromStream(base::TStream& stream) {
  FValue = base::TBinaryReader(stream).ReadDouble();
}

void TFloorFinishEdgeInfo::SetValue(double value) {
  // Tolerant where the foot step's setter is exact: at 20 a difference up to 2e-11 is ignored.
  if (SameFloat(value, FValue, 1e-12)) return;
  FValue = value;
  NotifyChanged();
}

// ---- registry ----

namespace {

struct TEdgeClassTable {
  std::shared_mutex Lock;
  // Each class sits in its own allocation, so its address holds when the table rearranges its
  // entries. FindClass relies on this, and on entries never being replaced or removed here.
  base::TIntKeyHash<std::unique_ptr<TEdgeInfoClass>> Classes{257};
};

TEdgeClassTable& EdgeClassTable() {
  // Created on first use, so registering works even from another file's static initialisation.
  static TEdgeClassTable registry;
  return registry;
}

const TEdgeInfoClass* FindClass(int elementType, int subKind) {
  // The sub-kind is the last decimal digit of the key, so it must be 0 to 9. Otherwise type 4 with
  // sub-kind 12 would share key 52 with type 5 and sub-kind 2.
  if (subKind < 0 || subKind > 9) return nullptr;
  auto& r = EdgeClassTable();
  std::shared_lock lock(r.Lock);
  const auto* node = r.Classes.FindNode(static_cast<std::int64_t>(elementType) * 10 + subKind);
  // The pointer is used after the shared lock is gone, which holds only while registered classes
  // stay in the table.
  return node ? node->Value.get() : nullptr;
}

}  // namespace

// The first registration of a key wins. A taken key, a sub-kind out of range or a class without a
// New function gives false and changes nothing.
bool TEdgeInfoFactroy::RegisterEdgeInfo(int elementType, TEdgeInfoClass edgeInfoClass,
                                        int subKind) {
  if (subKind < 0 || subKind > 9 || !edgeInfoClass.New) return false;
  auto& r = EdgeClassTable();
  // One exclusive lock spans both the lookup and the insertion, so two threads cannot both find
  // the key free.
  std::unique_lock lock(r.Lock);
  // Widened before multiplying, so a large element type cannot overflow.
  const std::int64_t key = static_cast<std::int64_t>(elementType) * 10 + subKind;
  if (r.Classes.FindNode(key)) return false;
  r.Classes.Add(key, std::make_unique<TEdgeInfoClass>(std::move(edgeInfoClass)));
  return true;
}

std::unique_ptr<TEdgeInfo> TEdgeInfoFactroy::CreateEdgeInfo(int elementType, int subKind) {
  const TEdgeInfoClass* edgeInfoClass = FindClass(elementType, subKind);
  // New runs without the table's lock held, so a constructor may itself use the registry. An
  // unregistered pair gives null, which callers must expect.
  return edgeInfoClass ? edgeInfoClass->New() : nullptr;
}

std::string TEdgeInfoFactroy::EdgeInfoClassName(int elementType, int subKind) {
  const TEdgeInfoClass* edgeInfoClass = FindClass(elementType, subKind);
  return edgeInfoClass ? edgeInfoClass->Name : std::string();
}

// Calling this again is harmless: the keys are then taken, each registration returns false and the
// results are ignored.
void TEdgeInfoFactroy::RegisterEdgeInfos() {
  for (int type : {40, 41, 42, 43, 44, 45, 87, 88, 89})
    RegisterEdgeInfo(type, EdgeInfoClassOf<TSlopeFactorEdgeInfo>());
  RegisterEdgeInfo(48, EdgeInfoClassOf<TRaftFDEdgeInfo>());
  RegisterEdgeInfo(30, EdgeInfoClassOf<TRecStairsStartEdgeInfo>());
  RegisterEdgeInfo(32, EdgeInfoClassOf<TRoomEdgeInfo>());
  // This type has two attributes, told apart by sub-kind: keys 670 and 671. Code creating one must
  // pass the matching sub-kind.
  RegisterEdgeInfo(67, EdgeInfoClassOf<TRolledEdgeFactorEdgeInfo>(), 0);
  RegisterEdgeInfo(67, EdgeInfoClassOf<TRidgeLineEdgeInfo>(), 1);
  RegisterEdgeInfo(62, EdgeInfoClassOf<TFootStepEdgeInfo>());
  RegisterEdgeInfo(55, EdgeInfoClassOf<TBeddingEdgeInfo>());
  RegisterEdgeInfo(56, EdgeInfoClassOf<TSumpEdgeInfo>());
  RegisterEdgeInfo(33, EdgeInfoClassOf<TFloorFinishEdgeInfo>());
}

}  // namespace mxt
