// The comparison's quantity file opened through its path, as the comparison project opens it:
// the input is written to a file, the store opened on it, every table read and the store
// closed. Here the store owns the file stream under its page manager, so a refused open must
// give both back in the right order (the page manager closes over the stream).
// Damage must be refused with an exception.

#include <fstream>

#include "base/exception.h"
#include "compare/compare_qty_store.h"
#include "fuzz_support.h"

namespace {

template <class TRead>
void Read(TRead read) {
  try {
    read();
  } catch (const base::Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const zeb::fuzz::TScratchFolder scratch;
  static const std::string path = (scratch.Path() / "CompareResult.Qty").string();
  {
    const std::string bytes = zeb::fuzz::WithReservedTail(std::string(zeb::fuzz::Bytes(data, size)));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) zeb::fuzz::Fail("cannot write the scratch file");
  }
  vpq::TVPQCompareQtyManager store;
  try {
    store.Open(path);
  } catch (const base::Exception&) {
    if (store.IsOpen()) zeb::fuzz::Fail("a refused open left the store open");
    return 0;
  }
  Read([&] { store.ReadEDOReportQty(true); });
  Read([&] { store.ReadEDOReportQty(false); });
  Read([&] { store.ReadBQEDOWorkQty(); });
  Read([&] { store.ReadNormEDOWorkQty(); });
  Read([&] { store.ReadBillReports(); });
  Read([&] { store.ReadNormReports(); });
  Read([&] { store.ReadEntCompareReports(); });
  Read([&] { store.Close(); });
  return 0;
}
