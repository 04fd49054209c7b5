// The change logs opened from arbitrary bytes written to a file: the element log is read whole
// and one item merged and removed; the floor log reads its entries and one record is decoded
// straight from the input. A file the logs do not know is replaced by an empty log; damage
// inside a known file must be refused with an exception, never a crash.

#include <fstream>
#include <memory>

#include "base/exception.h"
#include "fuzz_support.h"
#include "projects/increment_log_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static zeb::fuzz::TScratchFolder folder;
  const std::string path = (folder.Path() / "IncrementLog.txt").string();
  const std::string bytes = zeb::fuzz::WithReservedTail(std::string(zeb::fuzz::Bytes(data, size)));
  auto write = [&] {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
  write();
  try {
    mxt::TMXTIncrementLog log;
    log.Open(path);
    log.GetAll();
    mxt::TMXTIncrementLogItem item;
    item.Id = 7;
    item.Kind = 3;
    item.Operation = 1;
    log.Add(item);
    if (!log.Contains(7)) zeb::fuzz::Fail("a merged item is not found");
    log.Remove(7);
    if (log.Contains(7)) zeb::fuzz::Fail("a removed item is still found");
  } catch (const base::Exception&) {
  }
  write();
  try {
    mxt::TMXTFloorIncrementLog log;
    log.Open(path);
    for (std::int32_t key = -2; key < 16; ++key) log.GetItem(key);
  } catch (const base::Exception&) {
  }
  try {
    mxt::TMXTFloorIncrementLog::LoadItem(data, size);
  } catch (const base::Exception&) {
  }
  return 0;
}
