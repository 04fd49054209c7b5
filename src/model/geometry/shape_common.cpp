// Class-name header and version tags of shape records.
//
// Class-name header          offset  size
//   name length n            0       1    u8
//   name                     1       n    ASCII, no terminator
//
// Version tag (line and face records, right after the header)
//   tag                      0       4    u32 LE: 0xABCD0000 + v (line, v 0..2),
//                                         0xDCBA0000 + v (face, v 0..1); absent before v 0

#include "model/geometry/shape_common.h"

#include <cstring>

#include "base/format.h"
#include "geom/curve.h"
#include "geom/plane_common.h"

namespace mxt::MXTShape {

namespace {

constexpr std::uint32_t kLineTag = 0xABCD0000u;
// Both the reader's search and the writer's range check stop at this bound, so a newer layout
// needs it raised before its tag is either written or recognised.
constexpr int kLineNewest = 2;
constexpr std::uint32_t kFaceTag = 0xDCBA0000u;
constexpr int kFaceNewest = 1;

// The tag is put together byte by byte, so the result does not depend on the host's byte order:
// the bytes 02 00 CD AB give 0xABCD0002, which is version 2 against the line base.
int ReadTag(base::TStream& stream, std::uint32_t base, int newest) {
  const std::int64_t position = stream.Position();
  unsigned char bytes[4] = {};
  const std::size_t got = stream.Read(bytes, sizeof bytes);
  if (got == sizeof bytes) {
    const std::uint32_t tag =
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    for (int v = newest; v >= 0; --v)
      if (tag == base + static_cast<std::uint32_t>(v)) return v;
  }
  // Both a short read and four bytes that are no tag end here. Those bytes already belong to the
  // class data, so the rewind lets the caller read them again. A real version 0 tag also answers
  // 0, but stays consumed.
  stream.SetPosition(position);
  return 0;
}

void WriteTag(base::TStream& stream, std::uint32_t base, int newest, int version) {
  if (version < 0 || version > newest) return;
  base::TBinaryWriter(stream).WriteUInt32(base + static_cast<std::uint32_t>(version));
}

int RoundShapeToInt(double value) {
  return static_cast<int>(geom::Hvncommon2d::Round(value));
}

}  // namespace

void WriteClassName(base::TStream& stream, std::string_view name) {
  // The length has to fit the single byte in front of the name. Checking before the writer is used
  // leaves the stream untouched when this raises.
  if (name.size() > 255) throw EMXTShapeError("class name too long for a shape record");
  base::TBinaryWriter writer(stream);
  writer.WriteUInt8(static_cast<std::uint8_t>(name.size()));
  writer.WriteBytes(name);
}

std::string ReadClassName(base::TStream& stream) {
  std::uint8_t length = 0;
  if (stream.Read(&length, 1) != 1) throw base::EReadError("shape record is empty");
  // The length comes from one byte, so this buffer never exceeds 255 characters even when the
  // record is damaged.
  std::string name(length, '\0');
  if (length != 0 && stream.Read(name.data(), length) != length)
    throw base::EReadError("shape record ends inside its class name");
  return name;
}

int ReadLineStreamVersion(base::TStream& stream) {
  return ReadTag(stream, kLineTag, kLineNewest);
}

void WriteLineStreamVersion(base::TStream& stream, int version) {
  WriteTag(stream, kLineTag, kLineNewest, version);
}

int ReadFaceStreamVersion(base::TStream& stream) {
  return ReadTag(stream, kFaceTag, kFaceNewest);
}

void WriteFaceStreamVersion(base::TStream& stream, int version) {
  WriteTag(stream, kFaceTag, kFaceNewest, version);
}

std::int32_t ReadCheckedCount(base::TBinaryReader& reader, std::size_t minBytesEach,
                              std::string_view what) {
  const std::int32_t count = reader.ReadInt32();
  const std::int64_t left = reader.Stream().Remaining();
  // Dividing the bytes left avoids the overflow that multiplying the count could cause. With 100
  // bytes left and 8 per element, 12 passes and 13 raises. When the stream reports a negative
  // remainder, only the sign of the count is checked.
  if (count < 0 ||
      (left >= 0 && minBytesEach > 0 &&
       static_cast<std::int64_t>(count) > left / static_cast<std::int64_t>(minBytesEach)))
    throw base::EReadError("invalid " + std::string(what) + " count " + std::to_string(count));
  return count;
}

void RemapDoubleArray(std::vector<double>& values, const std::vector<std::int32_t>& map,
                      double defaultValue) {
  // The result takes the length of the map, so the array may grow or shrink. With map {2, -1, 0},
  // values {5, 6, 7} and default 0 it becomes {7, 0, 5}.
  std::vector<double> result(map.size(), defaultValue);
  for (std::size_t i = 0; i < map.size(); ++i) {
    const std::int32_t from = map[i];
    if (from >= 0 && static_cast<std::size_t>(from) < values.size()) result[i] = values[from];
  }
  // Replacing the values only now keeps every old entry readable while the map reorders or repeats
  // them.
  values = std::move(result);
}

std::string DescribeCurve(const geom::THVNCustomLine2d& curve) {
  const int x1 = RoundShapeToInt(curve.StartPt().X), y1 = RoundShapeToInt(curve.StartPt().Y);
  const int x2 = RoundShapeToInt(curve.EndPt().X), y2 = RoundShapeToInt(curve.EndPt().Y);
  const auto* arc = dynamic_cast<const geom::THVNArc2d*>(&curve);
  if (!arc) return base::Format("  起点坐标：(%d,%d)\r\n  终点坐标：(%d,%d)\r\n", {x1, y1, x2, y2});
  static constexpr const char* kKindNames[] = {"直线", "逆小弧", "顺小弧", "逆大弧", "顺大弧"};
  // As an unsigned number a negative kind becomes very large, so the single test against 5 covers
  // both ends of the name table; a kind outside it prints an empty name.
  const auto kind = static_cast<unsigned>(arc->Kind());
  return base::Format(
      "  起点坐标：(%d,%d)\r\n  终点坐标：(%d,%d)\r\n  半径：%d\r\n  线类型：%s\r\n",
      {x1, y1, x2, y2, RoundShapeToInt(arc->Radius()), kind < 5 ? kKindNames[kind] : ""});
}

bool IsElevationValid(double value) {
  return geom::Hvncommon2d::GreaterThan(value, -10000000.0, kMXTTolerance) &&
         geom::Hvncommon2d::LessThan(value, 10000000.0, kMXTTolerance);
}

}  // namespace mxt::MXTShape
