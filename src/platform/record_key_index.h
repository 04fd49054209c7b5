#pragma once

// Lookups of records by the value of one field without touching the engine's indexes: the
// records of a view grouped by key in one sorted array (view order inside a group), and the
// test whether a view shows its whole table, in which case the table's own index files serve.
// Shared by the data source and the multi-view linker.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/variant.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/view.h"

namespace zeb {

// Every row of its table in table order. Views that hide rows or order them otherwise are
// served by key indexes of their own records.
inline bool ShowsWholeTable(const IZEBView& view, const IZEBTable& table) {
  return !view.IsStatic() && view.Filter().empty() && view.OrderText().empty() &&
         view.Count() == table.Count();
}

// The records of one view grouped by the value of one field. The groups lie in one array
// ordered by key (view order inside a group), found by binary search: building takes one
// sort and no allocation per key, which matters when nearly every key is distinct (primary
// keys). Records whose integer key is null are kept apart.
class TZEBRecordKeyIndex {
 public:
  using TRecordPtr = std::shared_ptr<IZEBRecord>;
  using TRecords = std::vector<TRecordPtr>;
  using TSpan = std::span<const TRecordPtr>;

  TZEBRecordKeyIndex(const IZEBTable& table, const TRecords& records,
                     const std::string& fieldName) {
    FFieldIndex = table.FieldIndex(fieldName);
    if (FFieldIndex < 0) return;
    FIsInteger =
        table.Schema()->Fields().Item(FFieldIndex)->Category() == TZEBTypeCategory::Integer;
    const int count = static_cast<int>(records.size());
    FRecords.reserve(records.size());
    if (FIsInteger) {
      std::vector<std::pair<std::int32_t, int>> keyed;
      keyed.reserve(records.size());
      for (int i = 0; i < count; ++i) {
        const std::int32_t value = records[i]->GetAsInteger(FFieldIndex);
        if (value == 0 && records[i]->IsNull(FFieldIndex)) {
          FNullRecords.push_back(records[i]);
        } else {
          keyed.emplace_back(value, i);
        }
      }
      std::sort(keyed.begin(), keyed.end());
      FIntKeys.reserve(keyed.size());
      for (const auto& [key, index] : keyed) {
        FIntKeys.push_back(key);
        FRecords.push_back(records[index]);
      }
    } else {
      std::vector<std::pair<base::Variant, int>> keyed;
      keyed.reserve(records.size());
      for (int i = 0; i < count; ++i) keyed.emplace_back(records[i]->GetValue(FFieldIndex), i);
      std::stable_sort(keyed.begin(), keyed.end(),
                       [](const auto& a, const auto& b) { return a.first.Compare(b.first) < 0; });
      FKeys.reserve(keyed.size());
      for (auto& [key, index] : keyed) {
        FKeys.push_back(std::move(key));
        FRecords.push_back(records[index]);
      }
    }
  }

  TSpan Lookup(const base::Variant& value) const {
    if (FFieldIndex < 0) return {};
    if (FIsInteger) {
      if (value.IsNullOrEmpty()) return FNullRecords;
      return LookupInt(value.AsInteger());
    }
    auto less = [](const base::Variant& a, const base::Variant& b) { return a.Compare(b) < 0; };
    auto [first, last] = std::equal_range(FKeys.begin(), FKeys.end(), value, less);
    return Slice(first - FKeys.begin(), last - first);
  }

  TSpan LookupInt(std::int32_t key) const {
    auto [first, last] = std::equal_range(FIntKeys.begin(), FIntKeys.end(), key);
    return Slice(first - FIntKeys.begin(), last - first);
  }

  TSpan NullRecords() const { return FNullRecords; }
  bool IsInteger() const { return FIsInteger; }

 private:
  TSpan Slice(std::ptrdiff_t offset, std::ptrdiff_t count) const {
    if (count <= 0) return {};
    return TSpan(FRecords.data() + offset, static_cast<std::size_t>(count));
  }

  int FFieldIndex = -1;
  bool FIsInteger = false;
  std::vector<std::int32_t> FIntKeys;  // parallel to FRecords (integer fields)
  std::vector<base::Variant> FKeys;    // parallel to FRecords (other fields)
  TRecords FRecords;
  TRecords FNullRecords;
};

}  // namespace zeb
