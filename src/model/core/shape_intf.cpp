/*
 * Copies and streams the small records that shapes carry. Fields go out in a fixed order with no
 * tag or version, so a writer here and its reader have to change together.
 */
#include "model/core/shape_intf.h"

#include "base/stream.h"

namespace mxt {

void TBeamHaunchedInfo::Assign(const IEdgeInfo& source) {
  // IEdgeInfo and IBeamHaunchedInfo are unrelated interfaces, so a run-time cast has to reach
  // across the object. The copy sends no Changed; a caller that needs the owner to hear of it must
  // notify.
  const auto* haunch = dynamic_cast<const IBeamHaunchedInfo*>(&source);
  if (!haunch) return;
  FFlag = haunch->GetFlag();
  FFirstSize = haunch->GetFirstSize();
  FSecondSize = haunch->GetSecondSize();
  FPosition = haunch->GetPosition();
}

void TBeamHaunchedInfo::SaveToStream(base::TStream& stream) const {
  THauncheInfo::SaveToStream(stream);
  base::TBinaryWriter writer(stream);
  writer.WriteUInt8(FFlag);
  writer.WriteInt32(FFirstSize);
  writer.WriteInt32(FSecondSize);
  writer.WriteDouble(FPosition);
}

void TBeamHaunchedInfo::LoadFromStream(base::TStream& stream) {
  THauncheInfo::LoadFromStream(stream);
  base::TBinaryReader reader(stream);
  FFlag = reader.ReadUInt8();
  FFirstSize = reader.ReadInt32();
  FSecondSize = reader.ReadInt32();
  FPosition = reader.ReadDouble();
}

namespace MXTFaceElevInfoIntf {

TMXTVertexElev ReadVertexElev(base::TStream& stream) {
  base::TBinaryReader reader(stream);
  TMXTVertexElev value;
  value.Index = reader.ReadInt32();
  value.Elevation = reader.ReadDouble();
  return value;
}

void WriteVertexElev(base::TStream& stream, const TMXTVertexElev& value) {
  base::TBinaryWriter writer(stream);
  writer.WriteInt32(value.Index);
  writer.WriteDouble(value.Elevation);
}

}  // namespace MXTFaceElevInfoIntf

}  // namespace mxt
