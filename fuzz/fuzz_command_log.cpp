// A command log opened from arbitrary bytes and replayed onto a small model, then walked
// back and forth: every fault is a refusal, never a crash.

#include <memory>
#include <vector>

#include "base/exception.h"
#include "base/stream.h"
#include "fuzz_support.h"
#include "platform/command_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeb;
  auto model = fuzz::SmallModel(true);
  try {
    TZEBCustomCommandLog log(std::make_unique<base::TMemoryStream>(std::string(fuzz::Bytes(data, size))),
                             model);
    log.Replay();
    std::vector<std::string> list;
    log.GetUndoList(100, list);
    log.GetRedoList(100, list);
    for (int i = 0; i < 8 && log.CanUndo(); ++i) log.Undo();
    for (int i = 0; i < 8 && log.CanRedo(); ++i) log.Redo();
    log.UndoToSaved();
  } catch (const base::Exception&) {
  }
  return 0;
}
