// The comparison's quantity file from arbitrary bytes: the input is decoded as every record
// type the file holds, then opened as the whole store and every table read back.
// Damage must be refused with an exception; a record that decodes must encode to bytes that
// decode to the same bytes again.

#include <span>

#include "base/exception.h"
#include "compare/compare_qty_store.h"
#include "fuzz_support.h"

namespace {

using namespace vpq;

template <class TRecord>
void DecodeAs(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> once;
  try {
    once = EncodeCompareRecord(DecodeCompareRecord<TRecord>(bytes));
  } catch (const base::Exception&) {
    return;
  }
  if (EncodeCompareRecord(DecodeCompareRecord<TRecord>(once)) != once)
    zeb::fuzz::Fail("a decoded record does not encode the same way twice");
}

template <class TRead>
void Read(TRead read) {
  try {
    read();
  } catch (const base::Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  DecodeAs<TVPQEDOCompareQtyRecord>(bytes);
  DecodeAs<TVPQEDOCompareBQWorkQtyRecord>(bytes);
  DecodeAs<TVPQEDOCompareWorkQtyRecord>(bytes);
  DecodeAs<TVPQBillCompareReportQtyRecord>(bytes);
  DecodeAs<TVPQNormCompareReportQtyRecord>(bytes);
  DecodeAs<TVPQEntTypeOriginalReportQtyRecord>(bytes);
  DecodeAs<TVPQEntCompareReportQtyRecord>(bytes);

  // An empty layer would be formatted as a new store, which is not reading.
  if (size == 0) return 0;
  zeb::fuzz::TBytesFile file{std::string(zeb::fuzz::Bytes(data, size))};
  TVPQCompareQtyManager store;
  try {
    store.Open(file);
  } catch (const base::Exception&) {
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
