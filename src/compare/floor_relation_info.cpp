/*
 * Turns the matched floor pairs and the floor tables of the projects and their backups into one
 * sorted list of report floors, and tells for a floor id which of them it feeds. InputOf collects
 * the plain data from an open comparison, and the constructor does the rest from that data alone.
 * It makes one report floor per pair, appends virtual floors, sorts and numbers the list, then
 * fills the maps. The backup maps come last because they measure overlap against the virtual
 * floors too. The lookups afterwards read what the constructor left behind; only SelectFloors
 * still changes a report floor.
 */
#include "compare/floor_relation_info.h"

#include <algorithm>

#include "base/format.h"
#include "base/str_utils.h"
#include "compare/floor_pairs.h"
#include "compare/vpq_project.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "projects/takeoff_project.h"

namespace vpq {

namespace {

// Below every other floor when sorting: the foundation floor's number 0.
constexpr std::int32_t kFoundationOrder = -10524;

// Puts the foundation under the basements: floors 1, 0, -2 sort as 0, -2, 1, where plain numbers
// would give -2, 0, 1.
std::int32_t SortKey(std::int32_t floorNo) {
  return floorNo == 0 ? kFoundationOrder : floorNo;
}

// A null model or a missing Floor table gives an empty list, not an error.
std::vector<TORVAPQRVFloorRelationInfoManager::TFloor> FloorsOf(
    const std::shared_ptr<zeb::IZEBModel>& model) {
  std::vector<TORVAPQRVFloorRelationInfoManager::TFloor> floors;
  auto table = model ? model->FindTable("Business", "Floor") : nullptr;
  for (int i = 0; table && i < table->Count(); ++i) {
    auto row = table->Item(i);
    floors.push_back({row->ID(), row->GetAsString("Code")});
  }
  return floors;
}

std::vector<std::string> CodesOf(const std::vector<TORVAPQRVFloorRelationInfoManager::TFloor>& f) {
  std::vector<std::string> codes;
  for (const auto& floor : f) codes.push_back(floor.Code);
  return codes;
}

}  // namespace

namespace ORVAPQCommon {

// "3~7" gives 3 and 7, "-3~-1" gives -3 and -1, and a single "5" gives 5 for both ends.
void ParseFloorRange(const std::string& code, std::int32_t& low, std::int32_t& high) {
  const auto tilde = code.find('~');
  if (tilde == std::string::npos) {
    low = high = base::StrToInt(base::Trim(code));
    return;
  }
  low = base::StrToInt(base::Trim(std::string_view(code).substr(0, tilde)));
  high = base::StrToInt(base::Trim(std::string_view(code).substr(tilde + 1)));
}

// Relies on the table running from the highest floor down to the foundation. The codes 6, 2~5, 1,
// -1, 0 give top 6 and bottom -1; without the basement the last code but one is 1, so bottom is 1.
void GetFloorTableRange(const std::vector<std::string>& codes, std::int32_t& top,
                        std::int32_t& bottom) {
  std::int32_t low = 0;
  top = 0;
  bottom = 1;
  if (!codes.empty()) ParseFloorRange(codes.front(), low, top);
  if (codes.size() >= 2) {
    std::int32_t high = 0;
    ParseFloorRange(codes[codes.size() - 2], bottom, high);
  }
}

// Both ends belong to a range, hence the + 1: "2~5" and "4~8" share 5 - 4 + 1 = 2 floors. Ranges
// that don't meet give zero or less, which is raised to 0.
std::int32_t FloorOverlapCount(const std::string& codeA, const std::string& codeB) {
  std::int32_t lowA, highA, lowB, highB;
  ParseFloorRange(codeA, lowA, highA);
  ParseFloorRange(codeB, lowB, highB);
  return std::max(0, std::min(highA, highB) - std::max(lowA, lowB) + 1);
}

// Adds up item by item, so a floor listed in two items counts twice. "2~5,6" against "4~6" gives 2
// + 1 = 3.
std::int32_t FloorListOverlapCount(const std::string& codeList, const std::string& code) {
  if (base::Trim(codeList).empty() || base::Trim(code).empty()) return 0;
  std::int32_t count = 0;
  for (const auto& item : SplitFloorList(codeList)) count += FloorOverlapCount(item, code);
  return count;
}

// The share is taken of the floors in code, not of those in the list: "2~5" against "4~8" gives 2
// / 5 = 0.4.
double FloorOverlapRatio(const std::string& codeList, const std::string& code) {
  if (base::Trim(codeList).empty() || base::Trim(code).empty()) return 0;
  std::int32_t low, high;
  ParseFloorRange(code, low, high);
  return static_cast<double>(FloorListOverlapCount(codeList, code)) / (high - low + 1);
}

// Side B counts only when side A lists no floor; with both empty the result is 0. "-1,0,3" also
// gives 0, because the comparison goes by SortKey.
std::int32_t LowestFloorNo(const std::string& codesA, const std::string& codesB) {
  auto items = SplitFloorList(codesA);
  if (items.empty()) items = SplitFloorList(codesB);
  std::int32_t lowest = 0;
  // Needed because the starting value 0 would itself sort as the foundation, and no basement or
  // upper floor could replace it.
  bool any = false;
  for (const auto& item : items) {
    std::int32_t low, high;
    ParseFloorRange(item, low, high);
    if (!any || SortKey(low) < SortKey(lowest)) lowest = low;
    any = true;
  }
  return lowest;
}

}  // namespace ORVAPQCommon

TORVAPQRVFloorRelationInfoManager::TInput TORVAPQRVFloorRelationInfoManager::InputOf(
    TVPQProject& project) {
  TInput input;
  if (auto* floors = project.GetFloorContainer())
    for (int i = 0; i < floors->Count(); ++i) {
      const auto item = floors->GetItem(i);
      TPair pair{item->GetCaption(),
                 item->GetDescription(),
                 {},
                 {},
                 SplitFloorList(item->NamesA()),
                 SplitFloorList(item->NamesB())};
      for (const auto& id : item->FloorIdsA()) pair.IdsA.push_back(base::StrToInt(id));
      for (const auto& id : item->FloorIdsB()) pair.IdsB.push_back(base::StrToInt(id));
      input.Pairs.push_back(std::move(pair));
    }
  if (auto* a = project.GetProjectA()) input.FloorA = FloorsOf(a->GetModel());
  if (auto* b = project.GetProjectB()) input.FloorB = FloorsOf(b->GetModel());
  // The backups' floor tables only: nothing else of their models is read here.
  auto* backupA = project.GetBackupA();
  TVPQBackupProject* backupB = nullptr;
  // When getting backup B fails, the floor rows of backup A are read before the error is passed
  // on. If that read throws as well, its error leaves this function in place of B's.
  try {
    backupB = project.GetBackupB();
  } catch (...) {
    if (backupA) backupA->GetFloorRows();  // its failure comes first
    throw;
  }
  const auto floorsOf = [](TVPQBackupProject& backup) {
    std::vector<TFloor> floors;
    for (auto& [id, code] : backup.GetFloorRows()) floors.push_back({id, std::move(code)});
    return floors;
  };
  if (backupA) input.BackupFloorA = floorsOf(*backupA);
  if (backupB) input.BackupFloorB = floorsOf(*backupB);
  return input;
}

TORVAPQRVFloorRelationInfoManager::TORVAPQRVFloorRelationInfoManager(TVPQProject& project)
    : TORVAPQRVFloorRelationInfoManager(InputOf(project)) {}

TORVAPQRVFloorRelationInfoManager::TORVAPQRVFloorRelationInfoManager(const TInput& input) {
  for (const auto& pair : input.Pairs) {
    auto floor = std::make_unique<TORVAPQVFloorInfo>();
    floor->Caption = pair.Caption;
    floor->Description = pair.Description;
    // The pair sorts by its lowest floor, so a pair of codes 2~5 takes its place as floor 2.
    floor->FloorNo =
        ORVAPQCommon::LowestFloorNo(JoinFloorList(pair.CodesA), JoinFloorList(pair.CodesB));
    FVFloors.push_back(std::move(floor));
  }
  // The pairs' report floors in pair order, before sorting.
  for (const auto& floor : FVFloors) FPairFloors.push_back(floor.get());
  AddVirtualFloors(input);
  // Sorting moves the owning pointers, not the floors they own, so FPairFloors stays valid and
  // still follows the order of the pairs. Being stable, the sort keeps pairs with equal floor
  // numbers in their order, ahead of a virtual floor with that number.
  std::stable_sort(FVFloors.begin(), FVFloors.end(), [](const auto& x, const auto& y) {
    return SortKey(x->FloorNo) < SortKey(y->FloorNo);
  });
  for (std::size_t i = 0; i < FVFloors.size(); ++i) FVFloors[i]->Index = static_cast<int>(i);
  // A floor of the current projects feeds its pair's report floor in full. An id listed in two
  // pairs gets two entries, each with ratio 1.
  for (std::size_t p = 0; p < input.Pairs.size(); ++p) {
    for (const auto id : input.Pairs[p].IdsA) FMaps[0][id].push_back({id, FPairFloors[p], 1});
    for (const auto id : input.Pairs[p].IdsB) FMaps[1][id].push_back({id, FPairFloors[p], 1});
  }
  MapBackup(input, input.BackupFloorA, true, 2);
  MapBackup(input, input.BackupFloorB, false, 3);
}

// Both sides are merged before comparing: the highest top and the lowest bottom of the two
// projects against those of the two backups. At most one range is added above and one below.
void TORVAPQRVFloorRelationInfoManager::AddVirtualFloors(const TInput& input) {
  std::int32_t topA, bottomA, topB, bottomB, backTopA, backBottomA, backTopB, backBottomB;
  ORVAPQCommon::GetFloorTableRange(CodesOf(input.FloorA), topA, bottomA);
  ORVAPQCommon::GetFloorTableRange(CodesOf(input.FloorB), topB, bottomB);
  ORVAPQCommon::GetFloorTableRange(CodesOf(input.BackupFloorA), backTopA, backBottomA);
  ORVAPQCommon::GetFloorTableRange(CodesOf(input.BackupFloorB), backTopB, backBottomB);
  const std::int32_t top = std::max(topA, topB), backTop = std::max(backTopA, backTopB);
  const std::int32_t bottom = std::min(bottomA, bottomB);
  const std::int32_t backBottom = std::min(backBottomA, backBottomB);
  auto add = [&](const std::string& range, std::int32_t floorNo) {
    auto floor = std::make_unique<TORVAPQVFloorInfo>();
    floor->Caption = range;
    floor->Description = base::Format("第%s层", {range});
    floor->FloorNo = floorNo;
    floor->Selected = floor->IsVirtual = true;
    FVFloors.push_back(std::move(floor));
  };
  // With top 10, a backup top of 12 gives "11~12" and one of 11 gives "11"; both sort as floor 11.
  if (backTop > top)
    add(backTop == top + 1 ? base::Format("%d", {backTop})
                           : base::Format("%d~%d", {top + 1, backTop}),
        top + 1);
  // A bottom of 1 means there is no basement, and the range must then end at -1, since bottom - 1
  // would be the foundation's 0. A backup bottom of -3 gives "-3~-1" over bottom 1, but "-3~-2"
  // over bottom -1.
  if (backBottom < 0 && backBottom < bottom) {
    std::string range;
    if (bottom == 1)
      range = backBottom == -1 ? "-1" : base::Format("%d~-1", {backBottom});
    else
      range = backBottom == bottom - 1 ? base::Format("%d", {backBottom})
                                       : base::Format("%d~%d", {backBottom, bottom - 1});
    add(range, backBottom);
  }
}

void TORVAPQRVFloorRelationInfoManager::MapBackup(const TInput& input,
                                                  const std::vector<TFloor>& floors, bool audit,
                                                  int kind) {
  // Finds the pair's index from its address, so the argument must be a reference to an element of
  // input.Pairs; a copy would give a meaningless index.
  auto reportFloorOf = [&](const TPair& pair) {
    return FPairFloors[static_cast<std::size_t>(&pair - input.Pairs.data())];
  };
  for (auto it = floors.rbegin(); it != floors.rend(); ++it) {
    // Noted before any matching, so IsBackupFloor knows the id even if its map entry is erased
    // below.
    FBackupIds[kind - 2].insert(it->ID);
    auto& list = FMaps[kind][it->ID];
    const TPair* found = nullptr;
    // An equal code settles it: the first pair listing it takes the whole floor, and overlaps are
    // not looked at.
    for (const auto& pair : input.Pairs) {
      const auto& codes = audit ? pair.CodesA : pair.CodesB;
      if (std::find(codes.begin(), codes.end(), it->Code) != codes.end()) {
        found = &pair;
        break;
      }
    }
    if (found) {
      list.push_back({it->ID, reportFloorOf(*found), 1});
    } else {
      // Otherwise the floor is split by overlap. A backup floor 9~12 against a pair with 9~10 and
      // a virtual floor "11~12" gives 0.5 to each. A pair without codes on this side is measured
      // by those of the other side.
      for (const auto& pair : input.Pairs) {
        const auto* codes = audit ? &pair.CodesA : &pair.CodesB;
        if (codes->empty()) codes = audit ? &pair.CodesB : &pair.CodesA;
        const double ratio = ORVAPQCommon::FloorOverlapRatio(JoinFloorList(*codes), it->Code);
        if (ratio != 0) list.push_back({it->ID, reportFloorOf(pair), ratio});
      }
      for (const auto& floor : FVFloors) {
        // A virtual floor's caption is itself a range and can be parsed; a pair's caption joins
        // names with "+" and can't.
        if (!floor->IsVirtual) continue;
        const double ratio = ORVAPQCommon::FloorOverlapRatio(floor->Caption, it->Code);
        if (ratio != 0) list.push_back({it->ID, floor.get(), ratio});
      }
    }
    // The lookup above created the entry, and an empty one would make GetFloorList return an empty
    // list instead of null.
    if (list.empty()) FMaps[kind].erase(it->ID);
  }
}

// The maps are filled during construction only, so the returned pointer stays good as long as the
// manager lives.
const TORVAPQRVFloorRelationList* TORVAPQRVFloorRelationInfoManager::GetFloorList(
    std::int32_t floorID, int kind) const {
  if (kind < 0 || kind > 3) return nullptr;
  const auto it = FMaps[kind].find(floorID);
  return it == FMaps[kind].end() ? nullptr : &it->second;
}

bool TORVAPQRVFloorRelationInfoManager::IsBackupFloor(std::int32_t floorID, int kind) const {
  return (kind == 2 || kind == 3) && FBackupIds[kind - 2].contains(floorID);
}

// Only adds to the selection: floors not named keep their state, and virtual floors are selected
// from the start.
void TORVAPQRVFloorRelationInfoManager::SelectFloors(const std::vector<std::string>& captions) {
  for (const auto& floor : FVFloors)
    if (std::find(captions.begin(), captions.end(), floor->Caption) != captions.end())
      floor->Selected = true;
}

TORVAPQVFloorInfo* TORVAPQRVFloorRelationInfoManager::FindVFloor(const std::string& caption) const {
  for (const auto& floor : FVFloors)
    if (floor->Caption == caption) return floor.get();
  return nullptr;
}

// The added commas make whole ids match: "1" is not found in "12,3". Several ids must stand next
// to each other in the same order, so "2,3" is found in "1,2,3" but "1,3" is not.
bool TORVAPQRVFloorRelationInfoManager::SameFloorList(const std::string& floorIDs,
                                                      const std::string& floorIDList) {
  if (floorIDs.empty() || floorIDList.empty()) return false;
  return ("," + base::Trim(floorIDList) + ",").find("," + base::Trim(floorIDs) + ",") !=
         std::string::npos;
}

}  // namespace vpq
