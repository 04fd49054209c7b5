// The element-data conversions of the takeoff upgrade over streams of older projects: room and
// earthwork shape streams gain their new entry fields, property blobs are read into a layout
// record. A stream that does not read raises; one that reads converts into a stream whose
// entries all carry the new field.

#include <exception>

#include "base/stream.h"
#include "base/variant.h"
#include "fuzz_support.h"
#include "model/core/common_utils.h"
#include "model/geometry/face_elev_info.h"
#include "projects/edo_prop_stream_upgrader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeb;
  static const bool registered = [] {
    mxt::TFaceElevInfoFactroy::RegisterFaceElevInfos();
    return true;
  }();
  (void)registered;
  if (size == 0) return 0;
  const std::string bytes(fuzz::Bytes(data + 1, size - 1));
  try {
    switch (data[0] % 4) {
      case 0: {
        const std::string out = mxt::TMXTRoomShapeStreamUpgrader_9012::Convert(bytes);
        if (out.size() < bytes.size()) fuzz::Fail("a converted room stream lost bytes");
        break;
      }
      case 1:
      case 2: {
        const int type = data[0] % 4 == 1 ? 40 : 42;
        const std::string out = mxt::TMXTAEarthWorkFaceWidthUpgrader_9085::Convert(bytes, type);
        if (out.size() < bytes.size()) fuzz::Fail("a converted earthwork stream lost bytes");
        break;
      }
      default: {
        static const auto layout = [] {
          auto model = fuzz::Engine()->CreateModel(false);
          auto schema = model->CreateDatabase("V")->CreateTable("T")->Schema();
          schema->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
          schema->Fields().Add(TZEBFieldKind::fkNormalData, "Elev", TZEBDataType::dtShortString);
          schema->Fields().Add(TZEBFieldKind::fkNormalData, "Height", TZEBDataType::dtFloat);
          schema->Fields().Add(TZEBFieldKind::fkNormalData, "Kind", TZEBDataType::dtInteger);
          model->SetState(TZEBState::Ready);
          return model;
        }();
        auto table = layout->FindTable("V", "T");
        auto blobTable = fuzz::Engine()->CreateModel(false);
        auto schema = blobTable->CreateDatabase("B")->CreateTable("R")->Schema();
        schema->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
        schema->Fields().Add(TZEBFieldKind::fkNormalData, "PropData", TZEBDataType::dtBlob);
        blobTable->SetState(TZEBState::Ready);
        auto holder = blobTable->FindTable("B", "R")->NewRecord();
        holder->SetValue("PropData", base::Variant::FromBytes(bytes));
        auto record = table->NewRecord();
        mxt::TMXTEdoPropStreamUpgrader::ReadPropData(*holder, *record);
        mxt::TMXTEdoPropStreamUpgrader::WritePropData(*holder, *record);
        const std::string written = holder->GetValue("PropData").AsBytes();
        auto again = table->NewRecord();
        mxt::TMXTEdoPropStreamUpgrader::ReadPropData(*holder, *again);
        mxt::TMXTEdoPropStreamUpgrader::WritePropData(*holder, *again);
        if (holder->GetValue("PropData").AsBytes() != written)
          fuzz::Fail("a written blob reads back differently");
        break;
      }
    }
  } catch (const std::exception&) {
    // Refused: a stream of an older project that does not read.
  }
  return 0;
}
