// Model files from arbitrary bytes: either a sound model or a refusal, and a refused file
// leaves the model empty. The first input byte picks how the rest becomes a file: as it
// stands; with its CRC set right (so that the size fields and the deflated body get
// explored); or deflated behind a correct header (so that the model stream inside does).
// The shape records (GeoData) of a parsed model's drawn elements are read as a project's
// open reads them: a shape, nil or a read error, never a crash.

#include <zlib.h>

#include <cstring>

#include "base/exception.h"
#include "engine/impl/model_file.h"
#include "fuzz_support.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/shape_factory.h"

namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kCrcOffset = 28;

void PutU32(std::string& bytes, std::size_t at, std::uint32_t value) {
  std::memcpy(bytes.data() + at, &value, 4);
}

void PutU64(std::string& bytes, std::size_t at, std::uint64_t value) {
  std::memcpy(bytes.data() + at, &value, 8);
}

void FixCrc(std::string& bytes) {
  if (bytes.size() < kHeaderSize) return;
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), kCrcOffset);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + kHeaderSize),
              static_cast<uInt>(bytes.size() - kHeaderSize));
  PutU32(bytes, kCrcOffset, static_cast<std::uint32_t>(crc));
}

std::string Wrap(std::string_view stream) {
  uLongf bodySize = compressBound(static_cast<uLong>(stream.size()));
  std::string bytes(kHeaderSize + bodySize, '\0');
  compress(reinterpret_cast<Bytef*>(bytes.data() + kHeaderSize), &bodySize,
           reinterpret_cast<const Bytef*>(stream.data()), static_cast<uLong>(stream.size()));
  bytes.resize(kHeaderSize + bodySize);
  std::memcpy(bytes.data(), "\x89ZEB\r\n\x1A\n", 8);
  PutU32(bytes, 8, zeb::kModelFileFormatOneStream);
  PutU64(bytes, 12, bodySize);
  PutU64(bytes, 20, stream.size());
  FixCrc(bytes);
  return bytes;
}

void ReadShapes(zeb::IZEBModel& model) {
  static const bool registered = [] {
    mxt::TEdgeInfoFactroy::RegisterEdgeInfos();
    mxt::TFaceElevInfoFactroy::RegisterFaceElevInfos();
    mxt::MXTShape::RegisterShapeFactories();
    return true;
  }();
  (void)registered;
  for (int d = 0; d < model.DatabaseCount(); ++d) {
    auto table = model.Database(d)->TableByName("ElementDrawObj");
    if (!table || table->Schema()->Fields().IndexOf("GeoData") < 0) continue;
    for (int i = 0; i < table->Count(); ++i) {
      auto row = table->Item(i);
      if (row->IsNull("GeoData")) continue;
      try {
        const base::Variant geo = row->GetValue("GeoData");
        if (geo.IsNull() || geo.IsEmpty()) continue;
        mxt::MXTShape::ParseShape(geo.AsBytes(), nullptr);
      } catch (const base::Exception&) {
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeb;
  if (size == 0) return 0;
  const std::string_view rest = fuzz::Bytes(data + 1, size - 1);
  std::string file;
  switch (data[0] % 3) {
    case 0:
      file = rest;
      break;
    case 1:
      file = rest;
      FixCrc(file);
      break;
    case 2:
      file = Wrap(rest);
      break;
  }
  auto model = fuzz::Engine()->CreateModel(false);
  try {
    ParseModelFileBytes(file, *model, "fuzz.ZEB");
  } catch (const base::Exception&) {
    if (model->DatabaseCount() != 0) fuzz::Fail("a refused model file left databases behind");
    return 0;
  }
  ReadShapes(*model);
  // What was read is written again and reads back the same.
  const std::string again = BuildModelFileBytes(*model);
  auto copy = fuzz::Engine()->CreateModel(false);
  try {
    ParseModelFileBytes(again, *copy, "again.ZEB");
  } catch (const base::Exception& e) {
    fuzz::Fail(std::string("a model read from a file does not read back: ") + e.what());
  }
  if (copy->DatabaseCount() != model->DatabaseCount()) fuzz::Fail("database count changed");
  if (BuildModelFileBytes(*copy) != again) fuzz::Fail("a model file changes when saved again");
  return 0;
}
