#pragma once

// The stored forms of the compared records that the comparison quantity store keeps.

#include <cstdint>
#include <span>
#include <vector>

#include "compare/compare_records.h"

namespace vpq {

// The stored form of a record: its fixed part plus the GBK bytes of its texts. Defined for
// TVPQEDOCompareQtyRecord, TVPQEDOCompareBQWorkQtyRecord, TVPQEDOCompareWorkQtyRecord,
// TVPQBillCompareReportQtyRecord, TVPQNormCompareReportQtyRecord,
// TVPQEntTypeOriginalReportQtyRecord and TVPQEntCompareReportQtyRecord.
template <class TRecord>
std::vector<std::uint8_t> EncodeCompareRecord(const TRecord& record);
// The same appended to out.
template <class TRecord>
void EncodeCompareRecordTo(const TRecord& record, std::vector<std::uint8_t>& out);
// Reads a stored form from the start of a block into a fresh record; bytes after it are
// ignored. A block shorter than the form, or a text count past its end, raises
// mxt::EMXTQtyStoreException.
template <class TRecord>
TRecord DecodeCompareRecord(std::span<const std::uint8_t> block);

// The size of a record's stored form when all its texts are empty.
template <class TRecord>
std::size_t CompareRecordFixedSize();

}  // namespace vpq
