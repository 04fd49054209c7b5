// The model binary stream readers: the whole model, the data part alone on a model with a
// schema, and the record level (the form property blobs use). The first byte picks the reader.

#include "base/exception.h"
#include "base/stream.h"
#include "fuzz_support.h"
#include "platform/model_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeb;
  if (size == 0) return 0;
  const std::uint8_t which = data[0] % 4;
  base::TMemoryStream stream(std::string(fuzz::Bytes(data + 1, size - 1)));
  try {
    switch (which) {
      case 0: {
        auto model = fuzz::Engine()->CreateModel(false);
        TZEBModelStreamBuilder::ReadFromStream(stream, *model);
        break;
      }
      case 1: {
        auto model = fuzz::SmallModel(false);
        model->SetState(TZEBState::Design);
        model->SetState(TZEBState::Load);
        TZEBModelStreamBuilder::ReadData(stream, *model);
        model->SetState(TZEBState::Ready);
        break;
      }
      case 2:
      case 3: {
        auto model = fuzz::SmallModel(false);
        auto record = model->FindTable("DB", "Element")->ByID(10);
        model->SetState(TZEBState::Load);
        TZEBRecordStreamBuilder::ReadFields(stream, *record, which == 3);
        model->SetState(TZEBState::Ready);
        break;
      }
    }
  } catch (const base::Exception&) {
  }
  return 0;
}
