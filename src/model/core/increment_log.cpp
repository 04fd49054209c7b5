// Increment-log item record (little-endian, packed):
//
//   offset  size  content
//   0       4     Id, int32
//   4       2     Kind, int16 (-1: no extent follows)
//   6       2     ChangeFlags, int16
//   8       4     Value, int32
//   12      4     Operation, the byte widened to int32 (read back as its low byte)
//   16      48    Extent: min x, min y, min z, max x, max y, max z as doubles; only when
//                 Kind is not -1

#include "model/core/increment_log.h"

#include <cstring>

#include "model/core/model_exception.h"

namespace mxt {

namespace {

template <class T>
void Put(std::string& buffer, std::size_t offset, T value) {
  std::memcpy(buffer.data() + offset, &value, sizeof(T));
}

template <class T>
T Take(const unsigned char* data, std::size_t offset) {
  T value;
  std::memcpy(&value, data + offset, sizeof(T));
  return value;
}

}  // namespace

std::size_t TMXTIncrementLogItem::SaveToBuffer(std::string& buffer) const {
  const std::size_t size = RecordSize();
  buffer.assign(size, '\0');
  Put<std::int32_t>(buffer, 0, Id);
  Put<std::int16_t>(buffer, 4, Kind);
  Put<std::int16_t>(buffer, 6, ChangeFlags);
  Put<std::int32_t>(buffer, 8, Value);
  Put<std::int32_t>(buffer, 12, Operation);
  if (Kind != -1)
    for (int i = 0; i < 6; ++i) Put<double>(buffer, 16 + 8 * i, Extent[i]);
  return size;
}

void TMXTIncrementLogItem::LoadFromBuffer(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (size < 16) MXTException::RaiseMXTError("增量日志记录不完整", -1);
  const auto kind = Take<std::int16_t>(bytes, 4);
  if (kind != -1 && size < 64) MXTException::RaiseMXTError("增量日志记录不完整", -1);
  Id = Take<std::int32_t>(bytes, 0);
  Kind = kind;
  ChangeFlags = Take<std::int16_t>(bytes, 6);
  Value = Take<std::int32_t>(bytes, 8);
  Operation = static_cast<std::uint8_t>(Take<std::int32_t>(bytes, 12) & 0xFF);
  if (Kind != -1)
    for (int i = 0; i < 6; ++i) Extent[i] = Take<double>(bytes, 16 + 8 * i);
}

TMXTIncrementLogItem& TMXTIncrementLogContainer::Add(std::unique_ptr<TMXTIncrementLogItem> item) {
  FItems.push_back(std::move(item));
  return *FItems.back();
}

}  // namespace mxt
