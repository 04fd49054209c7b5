/*
 * Turns floor and grade records into grid text and compares two sides' floors field by field.
 * LoadRegion filters the table, wraps the rows and sorts them; CompareFloors then sorts both sides
 * if needed, resets their flags, walks them by code number and passes each pair on to have its
 * remaining fields compared. SetTable has to come before LoadRegion or LoadFloor, which find no
 * rows without a table. The condition reader stands apart: the comparison here flags the fields
 * without asking it.
 */
#include "ui/results/floor_settings.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/exception.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"

namespace vpq {

namespace {

constexpr char kCodeZero[] = "0";

// A field the side's table lacks reads as null: takeoff models of older builds miss some.
bool Has(const zeb::IZEBRecord& record, std::string_view field) {
  return record.HasField(field) && !record.IsNull(field);
}

std::string Text(const zeb::IZEBRecord& record, std::string_view field) {
  return Has(record, field) ? record.GetAsString(field) : std::string();
}

std::string FloatText(const zeb::IZEBRecord& record, std::string_view field) {
  return Has(record, field) ? base::FormatFloat("0.###", record.GetAsFloat(field)) : std::string();
}

std::string IntText(const zeb::IZEBRecord& record, std::string_view field) {
  return Has(record, field) ? std::to_string(record.GetAsInteger(field)) : std::string();
}

std::vector<std::shared_ptr<zeb::IZEBRecord>> RowsWith(const std::shared_ptr<zeb::IZEBTable>& table,
                                                       std::string_view field, std::int32_t id) {
  // A missing table or column gives an empty list, so callers need no check of their own. Rows
  // with a null in the field are dropped before the integer is read.
  if (!table || !table->HasField(field)) return {};
  const std::string name(field);
  return table
      ->Select(
          [&](const zeb::IZEBRecord& r) { return !r.IsNull(name) && r.GetAsInteger(name) == id; })
      ->ToArray();
}

// The record a reference field of row names (nil for null or a dangling reference).
std::shared_ptr<zeb::IZEBRecord> FloorReferred(const zeb::IZEBRecord& row, std::string_view field) {
  if (!Has(row, field)) return nullptr;
  auto f = row.Field(field);
  return f ? f->RefRecord() : nullptr;
}

}  // namespace

std::optional<std::int32_t> FloorCodeNumber(std::string_view code) {
  const auto tilde = code.find('~');
  std::int32_t value = 0;
  // Without a "~", find gives npos and substr takes the whole text. So "3~5" and "3" both give 3
  // and can pair with each other.
  if (!base::TryStrToInt(base::Trim(code.substr(0, tilde)), value)) return std::nullopt;
  return value;
}

std::string TVPQFloorSetting::Code() const {
  return Record ? Text(*Record, "Code") : std::string();
}

// Columns count from 1 and the field array from 0, so column 3 shows kFloorFieldCodes[2],
// "Height". The cases depend on the order of that array and have to change with it;
// CompareFloorPair switches on the array index instead, one lower.
std::string TVPQFloorSetting::CellText(std::int32_t col) const {
  if (!Record || col < 1 || col > kFloorFieldCount) return {};
  const zeb::IZEBRecord& r = *Record;
  const char* field = kFloorFieldCodes[static_cast<std::size_t>(col - 1)];
  switch (col) {
    case 3:
    case 5:
    case 8:
      return FloatText(r, field);
    case 4:
      return Has(r, field) ? (r.GetAsBoolean(field) ? "T" : "F") : std::string();
    case 6:
    case 7:
      return IntText(r, field);
    default:
      return Text(r, field);
  }
}

void TVPQFloorSettings::LoadRegion(std::int32_t regionId) {
  Load(RowsWith(FTable, "RegionID", regionId));
  Sort();
}

void TVPQFloorSettings::Load(const std::vector<std::shared_ptr<zeb::IZEBRecord>>& records) {
  FItems.clear();
  FItems.reserve(records.size());
  for (const auto& record : records) FItems.push_back(TVPQFloorSetting{record});
  // Clearing the flag makes the next Sort work again; otherwise it would return at once and leave
  // the new items in record order.
  FSorted = false;
}

void TVPQFloorSettings::Sort() {
  if (FSorted) return;
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const TVPQFloorSetting& a, const TVPQFloorSetting& b) {
                     const auto na = a.CodeNumber(), nb = b.CodeNumber();
                     // A number goes before a code without one, and two codes without a number
                     // count as equal. That keeps the ordering consistent, as stable_sort
                     // requires, and leaves such codes in record order.
                     if (!na || !nb) return na.has_value() && !nb.has_value();
                     return *na < *nb;
                   });
  const int zero = IndexOfCode(kCodeZero);
  // The rotation moves only the "0" and keeps the order of the rest: -2, -1, 0, 1 becomes 0, -2,
  // -1, 1. Nothing moves when the index is 0 (already in front) or -1 (no such floor). The whole
  // code has to be "0", so "0~1" keeps its place by number.
  if (zero > 0) std::rotate(FItems.begin(), FItems.begin() + zero, FItems.begin() + zero + 1);
  FSorted = true;
}

int TVPQFloorSettings::IndexOfCode(std::string_view code) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (base::SameText(FItems[i].Code(), code)) return static_cast<int>(i);
  return -1;
}

const TVPQFloorSetting* TVPQFloorSettings::AtGridRow(std::int32_t row) const {
  // With five floors, row 1 gives index 4 and row 5 gives index 0. Row 0 would give 5, past the
  // end, and row 6 gives -1; the check below turns both into nil.
  const int index = Count() - row;
  if (row < 1 || index < 0) return nullptr;
  return &FItems[static_cast<std::size_t>(index)];
}

std::vector<std::string> TVPQFloorSettings::BadCodes() const {
  std::vector<std::string> codes;
  for (const auto& item : FItems)
    if (!item.CodeNumber()) codes.push_back(item.Code());
  return codes;
}

bool SameFloorFloat(double a, double b) {
  // The tolerance scales with the smaller magnitude, and the lower bound of 1e-12 keeps it from
  // vanishing near zero. Around 3000 it is 3e-9, so 3000 and 3000.000000001 are the same.
  const double tolerance = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
  return std::fabs(a - b) <= tolerance;
}

namespace {

void MarkUnmatched(TVPQFloorSetting& floor) {
  // Only the code is flagged, since an unpaired floor has nothing to compare its other fields
  // with. This is also the starting state of floors that the walk pairs later.
  floor.Matches.fill(true);
  floor.Matches[0] = false;
}

// Indexes of the floors with an integer code, by code number (record order among equals).
std::vector<int> NumberOrder(const TVPQFloorSettings& floors) {
  // The result holds positions in the sorted list, so it is valid only until the floors are loaded
  // or sorted again.
  std::vector<std::pair<std::int32_t, int>> keyed;
  for (int i = 0; i < floors.Count(); ++i)
    if (auto n = floors.Item(i).CodeNumber()) keyed.emplace_back(*n, i);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<int> order;
  for (const auto& k : keyed) order.push_back(k.second);
  return order;
}

}  // namespace

void CompareFloors(TVPQFloorSettings& a, TVPQFloorSettings& b) {
  a.Sort();
  b.Sort();
  // Every flag is reset first, so that nothing from an earlier comparison stays on a floor that no
  // longer finds a partner.
  for (int i = 0; i < a.Count(); ++i) MarkUnmatched(a.Item(i));
  for (int j = 0; j < b.Count(); ++j) MarkUnmatched(b.Item(j));
  // The walk runs in pure number order, so that the floor "0" at the front of the display
  // order pairs also when only one side has it.
  const std::vector<int> orderA = NumberOrder(a), orderB = NumberOrder(b);
  std::size_t i = 0, j = 0;
  while (i < orderA.size() && j < orderB.size()) {
    TVPQFloorSetting& fa = a.Item(orderA[i]);
    TVPQFloorSetting& fb = b.Item(orderB[j]);
    // Reading the numbers without a check is sound because NumberOrder leaves out floors that have
    // none.
    const std::int32_t na = *fa.CodeNumber(), nb = *fb.CodeNumber();
    // The side with the lower number advances, and its floor stays unpaired. Equal numbers pair
    // one to one: with 1, 1, 2 against 1, 2, the first 1 pairs, the second is passed over and the
    // 2s pair.
    if (na < nb) {
      ++i;
    } else if (na > nb) {
      ++j;
    } else {
      fa.Matches[0] = fb.Matches[0] = true;
      CompareFloorPair(fa, fb);
      ++i;
      ++j;
    }
  }
}

// Matches[0] is left to the caller, so the loop starts at 1. If either record is nil, both floors
// keep the flags they had.
void CompareFloorPair(TVPQFloorSetting& a, TVPQFloorSetting& b) {
  if (!a.Record || !b.Record) return;
  const zeb::IZEBRecord& ra = *a.Record;
  const zeb::IZEBRecord& rb = *b.Record;
  for (int index = 1; index < kFloorFieldCount; ++index) {
    const char* field = kFloorFieldCodes[static_cast<std::size_t>(index)];
    const bool hasA = Has(ra, field), hasB = Has(rb, field);
    // A value on one side only counts as a difference, and null on both sides as agreement. The
    // typed getters below run only when both sides have a value.
    bool same = hasA == hasB;
    if (same && hasA) {
      switch (index) {
        case 2:
        case 4:
        case 7:
          same = SameFloorFloat(ra.GetAsFloat(field), rb.GetAsFloat(field));
          break;
        case 3:
          same = ra.GetAsBoolean(field) == rb.GetAsBoolean(field);
          break;
        case 5:
        case 6:
          same = ra.GetAsInteger(field) == rb.GetAsInteger(field);
          break;
        default:
          same = base::SameText(ra.GetAsString(field), rb.GetAsString(field));
          break;
      }
    }
    // An empty text and a missing one agree.
    if (!same && (index == 1 || index == 8))
      same = base::SameText(Text(ra, field), Text(rb, field));
    a.Matches[static_cast<std::size_t>(index)] = b.Matches[static_cast<std::size_t>(index)] = same;
  }
}

int IndexOfFloorCode(const std::vector<std::string>& codes, std::string_view code) {
  for (std::size_t i = 0; i < codes.size(); ++i)
    if (base::SameText(codes[i], code)) return static_cast<int>(i);
  return -1;
}

int PairedFloorIndex(const std::vector<std::string>& codesB, std::string_view codeA) {
  if (codesB.empty()) return -1;
  // This relies on the list running from the highest code down with "0" last. B's last floor is
  // taken whatever its code, so a side without a "0" still shows its lowest floor.
  if (codeA == kCodeZero) return static_cast<int>(codesB.size()) - 1;
  const auto number = FloorCodeNumber(codeA);
  if (!number) return -1;
  // For codes "3", "2", "1", "0", a codeA of "2~4" gives index 1. Codes in B without a number
  // never match, because number holds a value here.
  for (std::size_t i = 0; i < codesB.size(); ++i)
    if (FloorCodeNumber(codesB[i]) == number) return static_cast<int>(i);
  return -1;
}

bool FloorBoxHasCode(const std::vector<std::string>& codes, std::string_view code) {
  const auto number = FloorCodeNumber(code);
  // The test of number comes first because two empty optionals compare equal; without it, a code
  // that is no integer would match any other such code.
  return number && std::any_of(codes.begin(), codes.end(),
                               [&](const std::string& c) { return FloorCodeNumber(c) == number; });
}

void TVPQGradeSettings::LoadFloor(std::int32_t floorId) {
  FItems = RowsWith(FTable, "FloorID", floorId);
}

std::string TVPQGradeSettings::CellText(int index, std::int32_t col) const {
  if (index < 0 || index >= Count()) return {};
  const zeb::IZEBRecord& row = *FItems[static_cast<std::size_t>(index)];
  // A null reference, a dangling one and a referred record without a description all give a blank
  // cell.
  auto describe = [&](std::string_view field) {
    auto target = FloorReferred(row, field);
    return target ? Text(*target, "Description") : std::string();
  };
  switch (col) {
    case 1:
    case 6: {
      auto type = FloorReferred(row, "TypeID");
      return type ? Text(*type, col == 1 ? "GradeType" : "Remark") : std::string();
    }
    case 2:
      return describe("ConcGradeID");
    case 3:
      return describe("ConcTypeID");
    case 4:
      return describe("MortarGradeID");
    case 5:
      return describe("MortarTypeID");
    default:
      return {};
  }
}

bool TVPQFloorConditionReader::NeedCompare(std::string_view code) {
  if (!FAsk) return false;
  try {
    return FAsk(code);
  } catch (const base::Exception& e) {
    // The set lets each code's message through once, however often a repaint asks again. Only
    // base::Exception is handled; other exceptions reach the caller.
    if (FFailed.insert(std::string(code)).second)
      FNew.push_back(base::Format("%s (%s)", {e.what(), code}));
    return false;
  }
}

std::vector<std::string> TVPQFloorConditionReader::TakeNewFailures() {
  // Only the queued messages are handed over and emptied. FFailed keeps its codes, so a failure
  // already taken is not queued again.
  return std::exchange(FNew, {});
}

}  // namespace vpq
