// Clipboard payloads from any process pasted into a small model: a payload is pasted or
// refused with an exception, never more.

#include "base/exception.h"
#include "base/stream.h"
#include "fuzz_support.h"
#include "ui/grids/clipbrd_rule.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace grids;
  static const std::string log =
      (std::filesystem::temp_directory_path() / "fuzz_clipbrd_payload.log").string();
  auto model = zeb::fuzz::SmallModel(false);
  TZEBMemoryClipboard clipboard;
  TZEBClipbrdExecuter executer(&clipboard);
  executer.LogFileName = log;
  auto table = model->FindTable("DB", "Element");
  clipboard.SetData(clipboard.RegisterFormat(ClipbrdTableFormatName(*table)),
                    std::string(zeb::fuzz::Bytes(data, size)));
  try {
    executer.Paste(0, table, -1);
  } catch (const base::Exception&) {
  }
  return 0;
}
