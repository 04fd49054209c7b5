// The size mark's data behind its shape in a submitted project's "GeoData": text length and
// GBK text, two dimension lines and the flag. Damaged data raises a read error; data that
// reads writes back into data that reads the same again.

#include "base/stream.h"
#include "fuzz_support.h"
#include "model/elements/plan_mark_elements.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeb;
  base::TMemoryStream stream(std::string(fuzz::Bytes(data, size)));
  mxt::TMXTSizeMarkDimInfo info;
  try {
    info.LoadFromStream(stream);
  } catch (const base::EReadError&) {
    // A refused read leaves the data as it was.
    if (!info.GetText().empty()) fuzz::Fail("a refused read changed the text");
    return 0;
  }
  try {
    std::uint8_t flag = 0;
    stream.ReadBuffer(&flag, 1, "mark flag");
  } catch (const base::EReadError&) {
    return 0;  // the data itself read whole; only the flag behind it is missing
  }
  if (stream.Position() > static_cast<std::int64_t>(size)) fuzz::Fail("read past the end");
  base::TMemoryStream written;
  info.SaveToStream(written);
  written.SetPosition(0);
  mxt::TMXTSizeMarkDimInfo again;
  again.LoadFromStream(written);
  base::TMemoryStream rewritten;
  again.SaveToStream(rewritten);
  if (rewritten.ToString() != written.ToString()) fuzz::Fail("written data reads back differently");
  return 0;
}
