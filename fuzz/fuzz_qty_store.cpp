// The takeoff project's quantity files from arbitrary bytes. The first byte picks the reader
// (the build that wrote the project); the rest is decoded as every record type in every
// layout, then opened as one part file of the store and every table read in full, by owner
// and by code.
// Damage must be refused with an exception; a record that decodes must encode to bytes that
// decode to the same bytes again.

#include <memory>
#include <span>
#include <tuple>

#include "base/exception.h"
#include "fuzz_support.h"
#include "projects/qty_store.h"

namespace {

using namespace mxt;

constexpr TMXTQtyLayout kLayouts[] = {TMXTQtyLayout::Base, TMXTQtyLayout::Build1858_2,
                                      TMXTQtyLayout::Build1858_5, TMXTQtyLayout::Build1858_6,
                                      TMXTQtyLayout::Build1858_7};

template <class TRecord>
void DecodeAs(std::span<const std::uint8_t> bytes, TMXTQtyLayout layout) {
  std::vector<std::uint8_t> once;
  try {
    once = EncodeQtyRecord(DecodeQtyRecord<TRecord>(bytes, layout), layout);
  } catch (const base::Exception&) {
    return;
  }
  if (EncodeQtyRecord(DecodeQtyRecord<TRecord>(once, layout), layout) != once)
    zeb::fuzz::Fail("a decoded record does not encode the same way twice");
}

template <class... TRecords>
void DecodeEveryKind(std::span<const std::uint8_t> bytes) {
  for (const TMXTQtyLayout layout : kLayouts) (DecodeAs<TRecords>(bytes, layout), ...);
}

// Reads every table of one part file through the reader's own table factories.
template <class TReader>
class TEveryTableReader : public TReader {
 public:
  void ReadEverything(zeb::TPageManager& pages) {
    Read([&] { return this->CreateReportQtyTable(pages, FTableLock, 0); });
    Read([&] { return this->CreateInternalQtyTable(pages, FTableLock, 8); });
    Read([&] { return this->CreateReportQtyTable(pages, FTableLock, 16); });
    Read([&] { return this->CreateInternalQtyTable(pages, FTableLock, 24); });
    Read([&] { return this->CreateEDOQtyTable(pages, FTableLock, 32); });
    Read([&] { return this->CreateEDOQtyTable(pages, FTableLock, 40); });
    Read([&] { return this->CreateEntSumQtyTable(pages, FTableLock, 48); });
    Read([&] { return this->CreateEntSumQtyTable(pages, FTableLock, 56); });
    Read([&] { return this->CreateEntBQWorkSumQtyTable(pages, FTableLock, 64); });
    Read([&] { return this->CreateEntNormWorkSumQtyTable(pages, FTableLock, 72); });
    Read([&] { return this->CreateEntReportQtyTable(pages, FTableLock, 80); });
    Read([&] { return this->CreateEntIndexQtyTable(pages, FTableLock, 88); });
    Read([&] { return this->CreateEDOPosInfoTable(pages, FTableLock, 96); });
    Read([&] { return this->CreateBQWorkQtyTable(pages, FTableLock, 104); });
    Read([&] { return this->CreateNormWorkQtyTable(pages, FTableLock, 112); });
  }

 private:
  // A table whose roots cannot be read raises in its constructor; the others are read still.
  template <class TCreate>
  static void Read(TCreate create) {
    try {
      const auto table = create();
      const auto records = table->ReadAll();
      for (std::size_t i = 0; i < records.size() && i < 4; ++i) {
        if constexpr (requires { records[i].Id; }) {
          table->ReadById(records[i].Id);
          if constexpr (requires { records[i].Code; })
            table->ReadByCode(records[i].Id, records[i].Code);
        }
      }
      table->ReadById(0);
    } catch (const base::Exception&) {
    }
  }

  zeb::TReadWriteLocker FTableLock;
};

template <class TReader>
void ReadStore(std::string bytes) {
  zeb::fuzz::TBytesFile file{std::move(bytes)};
  try {
    zeb::TPageManager pages(file, TMXTEDOQtyManager::GetGlobalDataSize(), false, 16, 2);
    TEveryTableReader<TReader>().ReadEverything(pages);
  } catch (const base::Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  DecodeEveryKind<TMXTReportQtyRecord, TMXTInternalQtyRecord, TMXTEDOQtyRecord,
                  TMXTEntSumQtyRecord, TMXTEntBQWorkSumQtyRecord, TMXTEntNormWorkSumQtyRecord,
                  TMXTEntReportQtyRecord, TMXTEntIndexQtyRecord, TMXTEDOPosInfoRecord,
                  TMXTBQWorkQtyRecord, TMXTNormWorkQtyRecord>(rest);
  std::string bytes(reinterpret_cast<const char*>(rest.data()), rest.size());
  switch (data[0] % 6) {
    case 0: ReadStore<TMXTEDOQtyManagerLessThan1858>(std::move(bytes)); break;
    case 1: ReadStore<TMXTEDOQtyManager1858_0>(std::move(bytes)); break;
    case 2: ReadStore<TMXTEDOQtyManager1858_2>(std::move(bytes)); break;
    case 3: ReadStore<TMXTEDOQtyManager1858_5>(std::move(bytes)); break;
    case 4: ReadStore<TMXTEDOQtyManager1858_6>(std::move(bytes)); break;
    default: ReadStore<TMXTEDOQtyManager1858_7>(std::move(bytes)); break;
  }
  return 0;
}
