/*
 * Pairs the floors of two projects, A and B, as an ordered list of rows, each holding floor ids
 * for both sides. TVPQFloorMatch loads the stored relation into Working, builds Default by
 * matching floor codes, and mirrors the list in text rows for the grid. AddSetting places a new
 * row, takes its floors out of the other rows, splits rows left with a hole, then sorts and
 * rebuilds the grid. Save checks Working but writes the grid rows, so the two must be kept in
 * step. kNoFloor marks an empty side or a hole.
 */
#include "ui/setup/floor_match.h"

#include <algorithm>

#include "base/dialogs.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"

namespace setup {

namespace {

// Only the first id is looked at, so a side that begins with a hole counts as empty even if real
// ids follow. ApplyTaken therefore cleans the lists before it relies on this test.
bool HasSide(const std::vector<std::int32_t>& ids) {
  return !ids.empty() && ids.front() != kNoFloor;
}

bool Contains(const std::vector<std::int32_t>& ids, std::int32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::vector<std::int32_t> RealIds(const std::vector<std::int32_t>& ids) {
  std::vector<std::int32_t> out;
  for (const auto id : ids)
    if (id != kNoFloor) out.push_back(id);
  return out;
}

// Keeps the rule that a side's list holds at least one entry, which lets StartNo and InsertSetting
// call front() without a test.
std::vector<std::int32_t> OrNone(std::vector<std::int32_t> ids) {
  if (ids.empty()) ids.push_back(kNoFloor);
  return ids;
}

// The ids must be in rising floor order, since only the first and last real ones are looked up. If
// the last floor starts at 6 and counts 3 storeys, the next range has to start at 9. An id the
// index does not know leaves its end of the range at the default.
TFloorRange RangeOf(const std::vector<std::int32_t>& ids, const TFloorIndex& index) {
  TFloorRange range;
  const auto real = RealIds(ids);
  if (real.empty()) return range;
  if (const auto* first = index.Find(real.front())) {
    range.FirstStartNo = first->StartFloorNo;
    range.FirstStdCount = first->StdFloorCount;
  }
  if (const auto* last = index.Find(real.back())) {
    range.LastStartNo = last->StartFloorNo;
    range.LastStdCount = last->StdFloorCount;
  }
  return range;
}

// Both real ids at the ends and a hole between them.
bool HasInnerGap(const std::vector<std::int32_t>& ids) {
  // A hole at either end needs no split, because dropping it leaves the remaining floors together;
  // ApplyTaken removes those later.
  if (ids.size() < 3 || ids.front() == kNoFloor || ids.back() == kNoFloor) return false;
  // The search leaves out the last id, so getting its position back means no hole was found.
  return std::find(ids.begin() + 1, ids.end() - 1, kNoFloor) != ids.end() - 1;
}

// The ids before the first hole that a real id follows, and the real ids after it.
void SplitAtGap(const std::vector<std::int32_t>& ids, std::vector<std::int32_t>& first,
                std::vector<std::int32_t>& second) {
  first.clear();
  second.clear();
  // Without a hole followed by a real id the cut stays at the end and everything goes to first.
  // The ids 4, 5, hole, 7 give 4, 5 and 7; a leading hole puts the cut at 0, so hole, 8 gives an
  // empty first and 8 in second.
  std::size_t cut = ids.size();
  for (std::size_t i = 0; i + 1 < ids.size(); ++i)
    if (ids[i] == kNoFloor && ids[i + 1] != kNoFloor) {
      cut = i;
      break;
    }
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (ids[i] != kNoFloor) (i < cut ? first : second).push_back(ids[i]);
}

// The end of the last floors seen on one side, carried over rows where that side is empty, so that
// the next real floor is compared with them and not with the empty row.
struct TRemembered {
  std::int32_t LastStartNo = kNoFloor, LastStdCount = kNoFloor;
  void Take(const TFloorRange& range) {
    LastStartNo = range.LastStartNo;
    LastStdCount = range.LastStdCount;
  }
};

// Whether cur follows the end before it without a gap (-1 is followed by 1; after the base
// floor anything may follow).
bool Follows(std::int32_t lastStart, std::int32_t lastCount, const TFloorRange& cur) {
  // After a start of 3 with 2 storeys the next must start at 5. Basement -1 with one storey would
  // call for 0, which the line below refuses, hence the step from -1 to 1. Sort puts base floors
  // first, so whatever comes after 0 may well be the lowest basement.
  if (lastStart == 0 || (lastStart == -1 && cur.FirstStartNo == 1)) return true;
  return cur.FirstStartNo != 0 && cur.FirstStartNo == lastStart + lastCount;
}

// Checks one side between two neighbouring rows. If the side is empty in both, nothing is
// remembered or compared; if it ends, its end is remembered; if it starts again, it must continue
// the remembered end, or there must be none yet. The memory moves on to cur only when the step
// passes.
bool CheckStep(const TFloorRange& prev, const TFloorRange& cur, TRemembered& remembered) {
  if (!prev.HasFloor() && !cur.HasFloor()) return true;
  if (prev.HasFloor() && !cur.HasFloor()) {
    remembered.Take(prev);
    return true;
  }
  bool pass;
  if (!prev.HasFloor())
    pass = remembered.LastStartNo == kNoFloor ||
           Follows(remembered.LastStartNo, remembered.LastStdCount, cur);
  else
    pass = Follows(prev.LastStartNo, prev.LastStdCount, cur);
  if (pass) remembered.Take(cur);
  return pass;
}

}  // namespace

// The pointer leads into the map, so it holds only while the index lives and the entry stays.
// Callers use the null answer to pass over ids that are not in the index.
const THashObj* TFloorIndex::Find(std::int32_t id) const {
  const auto it = ById.find(id);
  return it == ById.end() ? nullptr : &it->second;
}

// ById gives access by id, and Order keeps the table order that the default pairing, the trees and
// the top floor depend on. Without the table both stay empty.
TFloorIndex ReadFloors(const zeb::IZEBModel& model, bool mainRegionOnly) {
  TFloorIndex index;
  auto table = model.FindTable("Business", "Floor");
  if (!table) return index;
  auto add = [&](const zeb::IZEBRecord& row) {
    THashObj floor;
    floor.Description = row.GetAsString("Description");
    floor.Code = row.GetAsString("Code");
    floor.StructuralElevation = row.GetAsFloat("StructuralElevation");
    floor.StartFloorNo = row.GetAsInteger("StartFloorNo");
    floor.StdFloorCount = row.GetAsInteger("StdFloorCount");
    index.ById[row.ID()] = floor;
    index.Order.push_back(row.ID());
  };
  if (mainRegionOnly) {
    auto rows = table->Select(base::Format("%s = %d", {"RegionID", 0}));
    for (int i = 0; i < rows->Count(); ++i) add(*rows->Item(i));
  } else {
    for (int i = 0; i < table->Count(); ++i) add(*table->Item(i));
  }
  return index;
}

std::vector<std::int32_t> ParseIds(const std::string& text) {
  std::vector<std::int32_t> ids;
  std::size_t start = 0;
  // Empty pieces are skipped, so "1,,2" gives 1 and 2. After the last piece start moves to one
  // past the size, which ends the loop; an empty text yields the single entry kNoFloor.
  while (start <= text.size()) {
    const auto end = std::min(text.find(',', start), text.size());
    if (end > start)
      ids.push_back(base::StrToInt(std::string_view(text).substr(start, end - start)));
    start = end + 1;
  }
  return OrNone(std::move(ids));
}

std::string JoinIds(const std::vector<std::int32_t>& ids) {
  std::string out;
  // Holes are left out, so an empty side becomes an empty text, which ParseIds turns back into
  // kNoFloor.
  for (const auto id : RealIds(ids)) {
    if (!out.empty()) out += ',';
    out += base::IntToStr(id);
  }
  return out;
}

// ---- the operation ----

TLinkNodeOperation::TLinkNodeOperation(TFloorIndex floorsA, TFloorIndex floorsB)
    : FFloorsA(std::move(floorsA)), FFloorsB(std::move(floorsB)) {}

void TLinkNodeOperation::AddNode(TLinkList& list, const std::string& idsA,
                                 const std::string& idsB) {
  list.push_back({ParseIds(idsA), ParseIds(idsB)});
}

std::int32_t TLinkNodeOperation::StartNo(const TLinkNode& node, std::int32_t& running) const {
  // Side A decides the number where it has floors, otherwise side B. If the floor is not in its
  // index, the number of the row examined before it is reused through running, so results depend
  // on the order of the calls.
  const THashObj* floor = HasSide(node.FloorIDsA) ? FFloorsA.Find(node.FloorIDsA.front())
                                                  : FFloorsB.Find(node.FloorIDsB.front());
  if (floor) running = floor->StartFloorNo;
  return running;
}

TFloorRange TLinkNodeOperation::RangeA(const TLinkNode& node) const {
  return RangeOf(node.FloorIDsA, FFloorsA);
}

TFloorRange TLinkNodeOperation::RangeB(const TLinkNode& node) const {
  return RangeOf(node.FloorIDsB, FFloorsB);
}

// Decides whether candidate goes before minimum when both have the same start number; with floors
// of A in both rows the answer is false and their order stays. Take a tie at 3. A candidate with
// only B goes first if the minimum's B floor starts at 5. A candidate with A goes first over a
// minimum with only B if its own B floor starts at 2, or at 0.
bool TLinkNodeOperation::PrecedesOnTie(const TLinkNode& candidate, const TLinkNode& minimum,
                                       std::int32_t startNo) const {
  if (!HasSide(candidate.FloorIDsB)) return false;
  auto firstStartB = [&](const TLinkNode& node, std::int32_t& start) {
    const auto* floor = HasSide(node.FloorIDsB) ? FFloorsB.Find(node.FloorIDsB.front()) : nullptr;
    if (floor) start = floor->StartFloorNo;
    return floor != nullptr;
  };
  bool result = false;
  std::int32_t start = 0;
  if (!HasSide(candidate.FloorIDsA) && firstStartB(minimum, start))
    result = start != 0 && start > startNo;
  // The second rule decides when both apply.
  if (!HasSide(minimum.FloorIDsA) && firstStartB(candidate, start))
    result = start == 0 || start < startNo;
  return result;
}

void TLinkNodeOperation::Sort(TLinkList& list) const {
  // Base floors first, each row examined once in its original order.
  TLinkList sorted = list;
  // The moves are made on indices while list itself stays untouched, so StartNo still walks the
  // rows in their original order.
  std::vector<std::size_t> positions(list.size());
  for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
  std::size_t sortFrom = 0;
  bool firstMoved = false;
  std::int32_t running = kNoFloor;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (StartNo(list[i], running) != 0) continue;
    const auto at = static_cast<std::size_t>(std::find(positions.begin(), positions.end(), i) -
                                             positions.begin());
    // The first base row goes to the top. A later one goes above it if it has no A floors,
    // otherwise to the second place.
    const std::size_t to = !firstMoved || !HasSide(list[i].FloorIDsA) ? 0 : 1;
    // Places before sortFrom are settled and left out of the selection below: one after a single
    // base row, two after more.
    sortFrom = firstMoved ? 2 : 1;
    firstMoved = true;
    positions.erase(positions.begin() + static_cast<std::ptrdiff_t>(at));
    positions.insert(
        positions.begin() + static_cast<std::ptrdiff_t>(std::min(to, positions.size())), i);
  }
  for (std::size_t i = 0; i < positions.size(); ++i) sorted[i] = list[positions[i]];
  // Selection by start number for the rest.
  sortFrom = std::min(sortFrom, sorted.size());
  for (std::size_t pos = sortFrom; pos < sorted.size(); ++pos) {
    std::size_t best = sorted.size();
    // The starting bound is also a limit: rows numbered 100000 or higher are not picked, and
    // neither are rows without a number. They drift behind the rest.
    std::int32_t bestNo = 100000;
    // The carried number starts afresh for each pass, so rows before pos do not lend theirs.
    std::int32_t scan = kNoFloor;
    for (std::size_t j = pos; j < sorted.size(); ++j) {
      const std::int32_t no = StartNo(sorted[j], scan);
      if (no == kNoFloor || no >= 100000) continue;
      if (no < bestNo ||
          (no == bestNo && best < sorted.size() && PrecedesOnTie(sorted[j], sorted[best], no))) {
        best = j;
        bestNo = no;
      }
    }
    if (best < sorted.size() && best != pos) {
      // Taking the row out and inserting it, instead of swapping, keeps the passed-over rows in
      // their order: 3, 1, 2 becomes 1, 3, 2 and then 1, 2, 3.
      TLinkNode node = std::move(sorted[best]);
      sorted.erase(sorted.begin() + static_cast<std::ptrdiff_t>(best));
      sorted.insert(sorted.begin() + static_cast<std::ptrdiff_t>(pos), std::move(node));
    }
  }
  list = std::move(sorted);
}

// Puts the new row into Working and answers its index, or -1 with nothing inserted when no row
// holds its first A floor.
int TLinkNodeOperation::InsertSetting(const TLinkNode& node) {
  // A row with only B floors has no A floor to be placed by, so it goes to the top until Sort
  // orders it.
  if (!HasSide(node.FloorIDsA)) {
    Working.insert(Working.begin(), node);
    return 0;
  }
  const std::int32_t first = node.FloorIDsA.front();
  for (std::size_t i = 0; i < Working.size(); ++i) {
    const auto& ids = Working[i].FloorIDsA;
    if (!Contains(ids, first)) continue;
    // If the new row takes the found row's first floor it goes before that row, otherwise after
    // it. With a row 4, 5, 6 a setting for 5 lands behind it; one for 4 lands in front.
    const std::size_t at = ids.front() == first ? i : i + 1;
    Working.insert(Working.begin() + static_cast<std::ptrdiff_t>(at), node);
    return static_cast<int>(at);
  }
  return -1;
}

void TLinkNodeOperation::InsertPart(const std::vector<std::int32_t>& idsA,
                                    const std::vector<std::int32_t>& idsB) {
  // The place is found by side A's floor numbers alone; the B ids travel with them.
  const TFloorRange part = RangeOf(idsA, FFloorsA);
  if (part.HasFloor())
    for (std::size_t i = 0; i < Working.size(); ++i) {
      const TFloorRange row = RangeA(Working[i]);
      if (!row.HasFloor()) continue;
      // One past the size means no place yet, because the size itself is a valid place at the end.
      std::size_t at = Working.size() + 1;
      if (row.FirstStartNo == part.LastStartNo + part.LastStdCount)
        at = i;
      else if (row.LastStartNo + row.LastStdCount == part.FirstStartNo)
        at = i + 1;
      if (at <= Working.size()) {
        Working.insert(Working.begin() + static_cast<std::ptrdiff_t>(at),
                       TLinkNode{OrNone(idsA), OrNone(idsB)});
        // Leaving at once matters: the insertion has shifted the rows, and going on could add the
        // part a second time.
        return;
      }
    }
  // A part next to no row falls out of the relation.
}

void TLinkNodeOperation::AddSetting(const std::string& idsA, const std::string& idsB) {
  const TLinkNode node{ParseIds(idsA), ParseIds(idsB)};
  // Placing comes before taking, because InsertSetting finds its place through the old row that
  // still holds the first A floor.
  const int placed = InsertSetting(node);
  ApplyTaken(placed, RealIds(node.FloorIDsA), RealIds(node.FloorIDsB));
}

// Removes the taken floors from the rows other than placed and repairs what is left. Take A ids 4,
// 5, 6 that start at those same numbers, with a new row for 5 behind them: the old row becomes 4,
// hole, 6 and is split, 4 goes in before 5 because 4 + 1 is 5, and 6 goes in after it.
void TLinkNodeOperation::ApplyTaken(int placed, const std::vector<std::int32_t>& takeA,
                                    const std::vector<std::int32_t>& takeB) {
  for (std::size_t i = 0; i < Working.size(); ++i) {
    // The index is still good here because this loop neither adds nor removes rows; the splitting
    // below may shift them.
    if (static_cast<int>(i) == placed) continue;
    // Taken ids are overwritten and not erased, since the position of the hole tells where to
    // split.
    for (auto& id : Working[i].FloorIDsA)
      if (Contains(takeA, id)) id = kNoFloor;
    for (auto& id : Working[i].FloorIDsB)
      if (Contains(takeB, id)) id = kNoFloor;
  }
  // Rows left with a hole are split in two; each part joins the row it continues.
  for (std::size_t i = 0; i < Working.size();) {
    // A copy is needed, as the row is erased before its parts are put back.
    const TLinkNode node = Working[i];
    if (!HasInnerGap(node.FloorIDsA) && !HasInnerGap(node.FloorIDsB)) {
      ++i;
      continue;
    }
    std::vector<std::int32_t> firstA, secondA, firstB, secondB;
    SplitAtGap(node.FloorIDsA, firstA, secondA);
    SplitAtGap(node.FloorIDsB, firstB, secondB);
    // The index stays where it is, since another row may have moved into this place. The parts
    // carry no holes, so each split leaves one row fewer to split and the loop ends.
    Working.erase(Working.begin() + static_cast<std::ptrdiff_t>(i));
    if (!firstA.empty() || !firstB.empty()) InsertPart(firstA, firstB);
    if (!secondA.empty() || !secondB.empty()) InsertPart(secondA, secondB);
    // Go on after the removed row's predecessor.
  }
  // Holes at the ends go only now. This has to come before the removal below, whose test looks at
  // the first id alone.
  for (auto& node : Working) {
    node.FloorIDsA = OrNone(RealIds(node.FloorIDsA));
    node.FloorIDsB = OrNone(RealIds(node.FloorIDsB));
  }
  std::erase_if(Working, [](const TLinkNode& node) {
    return !HasSide(node.FloorIDsA) && !HasSide(node.FloorIDsB);
  });
}

// Walks neighbouring rows and checks each side on its own, then compares the last floor reached
// with the top floor of each project. It relies on Working being in floor order.
bool TLinkNodeOperation::CheckRelation(std::int32_t topStartNoA, std::int32_t topStartNoB,
                                       std::string& message) {
  ErrorRow1 = ErrorRow2 = -1;
  message.clear();
  // Fewer than two rows have no neighbours and pass without the top-floor test.
  if (Working.size() < 2) return true;
  TRemembered endA, endB;
  // Rows are counted as in the grid, where 0 is the heading: a gap between Working[2] and
  // Working[3] marks rows 3 and 4.
  std::int32_t row1 = 1, row2 = 2;
  for (std::size_t i = 1; i < Working.size(); ++i, ++row1, ++row2) {
    ErrorRow1 = row1;
    ErrorRow2 = row2;
    const TLinkNode& prev = Working[i - 1];
    const TLinkNode& cur = Working[i];
    if (!CheckStep(RangeA(prev), RangeA(cur), endA) ||
        !CheckStep(RangeB(prev), RangeB(cur), endB)) {
      message = kMsgFloorGap;
      return false;
    }
  }
  ErrorRow1 = row1;
  ErrorRow2 = row2;
  // The remembered ends still hold a side's last floor when its final rows are empty. Only start
  // numbers are compared, and a shortage on side A is reported before one on side B.
  if (endA.LastStartNo != topStartNoA)
    message = std::string(kSideA) + kMsgFloorsMissing;
  else if (endB.LastStartNo != topStartNoB)
    message = std::string(kSideB) + kMsgFloorsMissing;
  return message.empty();
}

// ---- the dialog's state ----

TVPQFloorMatch::TVPQFloorMatch(zeb::IZEBModel& compareModel, const zeb::IZEBModel& modelA,
                               const zeb::IZEBModel& modelB)
    : FModel(compareModel),
      FOperation(ReadFloors(modelA, false), ReadFloors(modelB, false)),
      FFormFloorsA(ReadFloors(modelA, true)),
      FFormFloorsB(ReadFloors(modelB, true)) {
  // The operation gets the floors of the whole table, while names, trees and default pairs use
  // those of region 0.
  auto relation = FModel.FindTable("Business", "FloorRelation");
  for (int i = 0; relation && i < relation->Count(); ++i) {
    auto row = relation->Item(i);
    TLinkNodeOperation::AddNode(FOperation.Working, row->GetAsString("FloorIDsA"),
                                row->GetAsString("FloorIDsB"));
  }
  BuildDefault();
  FOperation.Sort(FOperation.Default);
  // The first floor in table order is taken as the top one, which is also why the loops that list
  // floors from the bottom run through Order backwards. Find cannot answer null here, because
  // ReadFloors fills Order and ById together.
  if (!FFormFloorsA.Order.empty())
    FTopStartNoA = FFormFloorsA.Find(FFormFloorsA.Order.front())->StartFloorNo;
  if (!FFormFloorsB.Order.empty())
    FTopStartNoB = FFormFloorsB.Find(FFormFloorsB.Order.front())->StartFloorNo;
  // The grid starts with the stored rows as they are.
  FRows.assign(1, {"", kSideA, "审核工程IDs", kSideB, "送审工程IDs"});
  // A grid row is five texts: number, A names, A ids, B names, B ids. Row 0 is the heading, so the
  // data starts at 1.
  for (int i = 0; relation && i < relation->Count(); ++i) {
    auto row = relation->Item(i);
    const std::string idsA = row->GetAsString("FloorIDsA"), idsB = row->GetAsString("FloorIDsB");
    FRows.push_back({base::IntToStr(i + 1), NamesOf(ParseIds(idsA), true), idsA,
                     NamesOf(ParseIds(idsB), false), idsB});
  }
}

// Pairs floors by equal code, with A leading. If A has the codes 1, 2 and B has 2, 3, the rows are
// 1 with none, 2 with 2, and none with 3.
void TVPQFloorMatch::BuildDefault() {
  std::vector<std::int32_t> pairedB;
  auto findB = [&](const std::string& code) -> std::int32_t {
    for (const auto id : FFormFloorsB.Order)
      if (FFormFloorsB.Find(id)->Code == code) return id;
    return kNoFloor;
  };
  for (auto it = FFormFloorsA.Order.rbegin(); it != FFormFloorsA.Order.rend(); ++it) {
    const std::int32_t b = findB(FFormFloorsA.Find(*it)->Code);
    if (b != kNoFloor) pairedB.push_back(b);
    FOperation.Default.push_back({{*it}, {b}});
  }
  // B floors without a partner are simply added at the end; the constructor's Sort then moves them
  // in among the others by start number.
  for (auto it = FFormFloorsB.Order.rbegin(); it != FFormFloorsB.Order.rend(); ++it)
    if (!Contains(pairedB, *it)) FOperation.Default.push_back({{kNoFloor}, {*it}});
}

// Ids outside the form's floors are skipped, so a side reads "-" when it is empty and also when
// none of its ids is listed there.
std::string TVPQFloorMatch::NamesOf(const std::vector<std::int32_t>& ids, bool sideA) const {
  const TFloorIndex& index = sideA ? FFormFloorsA : FFormFloorsB;
  std::string names;
  bool any = false;
  for (const auto id : ids)
    if (const auto* floor = index.Find(id)) {
      names += (any ? "," : "") + floor->Description;
      any = true;
    }
  return any ? names : "-";
}

void TVPQFloorMatch::RebuildGrid(const TLinkList& list) {
  // The marks are row numbers of the old list and would point at other rows after the rebuild.
  FOperation.ErrorRow1 = FOperation.ErrorRow2 = -1;
  // Keeps the heading row and drops the rest.
  FRows.resize(1);
  for (std::size_t i = 0; i < list.size(); ++i)
    FRows.push_back({base::IntToStr(static_cast<int>(i) + 1), NamesOf(list[i].FloorIDsA, true),
                     JoinIds(list[i].FloorIDsA), NamesOf(list[i].FloorIDsB, false),
                     JoinIds(list[i].FloorIDsB)});
}

std::string TVPQFloorMatch::CellValue(std::int32_t col, std::int32_t row) const {
  if (row < 0 || row >= RowCount()) return "";
  const auto& r = FRows[static_cast<std::size_t>(row)];
  // The grid shows three columns; the id texts in r[2] and r[4] are held for SyncTrees and Save,
  // so column 2 reads r[3].
  switch (col) {
    case 0:
      return r[0];
    case 1:
      return r[1];
    case 2:
      return r[3];
    default:
      return "";
  }
}

bool TVPQFloorMatch::CellIsEmptySide(std::int32_t col, std::int32_t row) const {
  return col >= 0 && col <= 2 && CellValue(col, row) == "-";
}

bool TVPQFloorMatch::RowIsError(std::int32_t row) const {
  // The test for a negative row is needed because cleared marks are -1 and would otherwise match a
  // row of -1.
  return row >= 0 && (row == FOperation.ErrorRow1 || row == FOperation.ErrorRow2);
}

// Lists the floors in reverse table order, bottom first. Contiguous measures positions in this
// same list, so the two must keep one order.
std::vector<std::pair<std::int32_t, std::string>> TVPQFloorMatch::TreeFloors(bool sideA) const {
  const TFloorIndex& index = sideA ? FFormFloorsA : FFormFloorsB;
  std::vector<std::pair<std::int32_t, std::string>> floors;
  for (auto it = index.Order.rbegin(); it != index.Order.rend(); ++it) {
    const THashObj& floor = *index.Find(*it);
    floors.emplace_back(*it,
                        base::Format("%s(%f)", {floor.Description, floor.StructuralElevation}));
  }
  return floors;
}

// The ticked ids must come in tree order, each exactly one place after the one before. Positions
// 2, 3, 5 fail at the last step, and the message names the floors at 3 and 5. No tick or a single
// one passes.
bool TVPQFloorMatch::Contiguous(const std::vector<std::int32_t>& ticked, bool sideA,
                                std::string& message) const {
  const auto floors = TreeFloors(sideA);
  auto position = [&](std::int32_t id) {
    for (std::size_t i = 0; i < floors.size(); ++i)
      if (floors[i].first == id) return static_cast<std::ptrdiff_t>(i);
    return std::ptrdiff_t{-1};
  };
  const TFloorIndex& index = sideA ? FFormFloorsA : FFormFloorsB;
  for (std::size_t i = 1; i < ticked.size(); ++i)
    if (position(ticked[i]) != position(ticked[i - 1]) + 1) {
      auto name = [&](std::int32_t id) {
        const auto* floor = index.Find(id);
        return floor ? floor->Description : std::string();
      };
      message = std::string(sideA ? kSideA : kSideB) +
                base::Format("%s%s,%s，%s", {"选择的楼层不连续：", name(ticked[i - 1]),
                                             name(ticked[i]), "请重新设置楼层。"});
      return false;
    }
  return true;
}

bool TVPQFloorMatch::AddSetting(const std::vector<std::int32_t>& tickedA,
                                const std::vector<std::int32_t>& tickedB) {
  std::string message;
  // The test stops at side A's failure, so its message is not overwritten by side B's.
  if (!Contiguous(tickedA, true, message) || !Contiguous(tickedB, false, message)) {
    base::ShowPrompt(message);
    return false;
  }
  // With nothing ticked no row is added, but Working is still sorted and the grid rebuilt from it.
  if (!tickedA.empty() || !tickedB.empty())
    FOperation.AddSetting(JoinIds(tickedA), JoinIds(tickedB));
  // Sorting comes before the rebuild, so that grid row i shows Working[i - 1], the numbering
  // CheckRelation uses for its marks.
  FOperation.Sort(FOperation.Working);
  RebuildGrid(FOperation.Working);
  return true;
}

std::int32_t TVPQFloorMatch::FocusRowAfterSetting() const {
  // The row remembered by SyncTrees may be gone after a setting that left fewer rows; then the
  // first data row is taken, or 0 if there is only the heading.
  if (FFirstSelectedRow > 0 && FFirstSelectedRow < RowCount()) return FFirstSelectedRow;
  return RowCount() > 1 ? 1 : 0;
}

void TVPQFloorMatch::RestoreDefault() {
  // Working gets a copy, so later settings leave Default intact for another restore.
  FOperation.Working = FOperation.Default;
  RebuildGrid(FOperation.Default);
}

void TVPQFloorMatch::SyncTrees(std::vector<std::int32_t> selectedRows, std::set<std::int32_t>& idsA,
                               std::set<std::int32_t>& idsB) {
  std::sort(selectedRows.begin(), selectedRows.end());
  // The lowest selected row is remembered for FocusRowAfterSetting, even if it is the heading,
  // which that method then passes over.
  FFirstSelectedRow = selectedRows.empty() ? 0 : selectedRows.front();
  idsA.clear();
  idsB.clear();
  for (const auto row : selectedRows) {
    if (row < 1 || row >= RowCount()) continue;
    const auto& r = FRows[static_cast<std::size_t>(row)];
    // An empty side parses to kNoFloor, so the sets can hold that value beside real ids.
    for (const auto id : ParseIds(r[2])) idsA.insert(id);
    for (const auto id : ParseIds(r[4])) idsB.insert(id);
  }
}

bool TVPQFloorMatch::Save() {
  std::string message;
  // The check runs before anything is deleted, so a refused save leaves the stored relation as it
  // was.
  if (!FOperation.CheckRelation(FTopStartNoA, FTopStartNoB, message)) {
    base::ShowPrompt(message);
    return false;
  }
  auto relation = FModel.FindTable("Business", "FloorRelation");
  // Deleting from the end keeps the remaining indices valid.
  for (int i = relation->Count(); i-- > 0;) relation->DeleteAt(i);
  for (std::size_t i = 1; i < FRows.size(); ++i) {
    const auto& r = FRows[i];
    auto row = relation->NewRecord();
    // The description is side A's names. Where A is empty, B's names get a suffix, so F3 on side B
    // alone is stored as F3[送审].
    row->SetAsString("Description", base::Trim(r[1]) == "-" ? r[3] + "[送审]" : r[1]);
    row->SetAsString("FloorIDsA", r[2]);
    row->SetAsString("FloorIDsB", r[4]);
    relation->Append(row);
  }
  // Rewriting the relation is not a command the user undoes.
  FModel.TakePendingCommand();
  return true;
}

}  // namespace setup
