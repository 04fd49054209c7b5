// Model files from arbitrary bytes: either a sound model or a refusal, and a refused file
// leaves the model empty.

#include "base/exception.h"
#include "engine/impl/model_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeb;
  auto model = fuzz::Engine()->CreateModel(false);
  try {
    ParseModelFileBytes(fuzz::Bytes(data, size), *model, "fuzz.ZEB");
  } catch (const base::Exception&) {
    if (model->DatabaseCount() != 0) fuzz::Fail("a refused model file left databases behind");
    return 0;
  }
  // What was read is written again and reads back the same.
  const std::string again = BuildModelFileBytes(*model);
  auto copy = fuzz::Engine()->CreateModel(false);
  try {
    ParseModelFileBytes(again, *copy, "again.ZEB");
  } catch (const base::Exception& e) {
    fuzz::Fail(std::string("a model read from a file does not read back: ") + e.what());
  }
  if (copy->DatabaseCount() != model->DatabaseCount()) fuzz::Fail("database count changed");
  return 0;
}
