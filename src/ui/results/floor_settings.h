#pragma once

// The floors and grade settings of one side of a comparison as the floor-settings module shows
// them: the floors of one region in display order, paired with the other side's floors by
// floor-code number, each compared field flagged; the grade rows of one floor with their
// referenced dictionary texts. Everything is read from the takeoff model on demand.
//
// A floor code is an integer text, optionally followed by "~" and more; codes compare by the
// integer before the first "~". A code that is no integer there never pairs: the floor is
// listed above the others and shown unpaired.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zeb {
class IZEBRecord;
class IZEBTable;
}  // namespace zeb

namespace vpq {

inline constexpr int kFloorFieldCount = 9;
// The floor fields in grid-column order (column c shows field c - 1); also the codes the
// floor comparison condition answers for.
inline constexpr std::array<const char*, kFloorFieldCount> kFloorFieldCodes = {
    "Code",          "Description",   "Height",    "FirstFloorFlag", "StructuralElevation",
    "StdFloorCount", "SlabThickness", "FloorArea", "Remark"};
// The condition code of the grade comparison.
inline constexpr char kConcreteSettingCode[] = "ConcreteSetting";
// The region rows of a takeoff model are elements of this type.
inline constexpr std::int32_t kRegionElementType = 78;

// The integer before the first "~" of a floor code; empty when it is no integer.
std::optional<std::int32_t> FloorCodeNumber(std::string_view code);

// One floor of one side. Matches[i] is true when field i agrees with the paired floor or
// is not to be marked.
struct TVPQFloorSetting {
  std::shared_ptr<zeb::IZEBRecord> Record;
  std::array<bool, kFloorFieldCount> Matches{true, true, true, true, true, true, true, true, true};

  std::string Code() const;
  std::optional<std::int32_t> CodeNumber() const { return FloorCodeNumber(Code()); }
  // The text of grid column col (1..9).
  std::string CellText(std::int32_t col) const;
};

// The floors of one region of one side.
class TVPQFloorSettings {
 public:
  // The side's Floor table (nil: no floors).
  void SetTable(std::shared_ptr<zeb::IZEBTable> table) { FTable = std::move(table); }
  const std::shared_ptr<zeb::IZEBTable>& Table() const { return FTable; }

  // The floors whose RegionID is regionId, loaded and sorted.
  void LoadRegion(std::int32_t regionId);
  // Rebuilds the items from records (all matches true); Sorted becomes false.
  void Load(const std::vector<std::shared_ptr<zeb::IZEBRecord>>& records);
  // Ascending by code number (equal numbers in record order), codes that are no integer
  // last, and the floor coded "0" moved to the front. Does nothing while Sorted.
  void Sort();
  // The index of the floor whose code equals code ignoring ASCII case, or -1.
  int IndexOfCode(std::string_view code) const;

  int Count() const { return static_cast<int>(FItems.size()); }
  TVPQFloorSetting& Item(int index) { return FItems[static_cast<std::size_t>(index)]; }
  const TVPQFloorSetting& Item(int index) const { return FItems[static_cast<std::size_t>(index)]; }
  // The floor grid's row r (1..Count) shows item Count - r: the highest code at the top and
  // the floor "0" at the bottom.
  const TVPQFloorSetting* AtGridRow(std::int32_t row) const;
  bool Sorted() const { return FSorted; }
  // The codes of the loaded floors that are no integer before "~".
  std::vector<std::string> BadCodes() const;

 private:
  std::shared_ptr<zeb::IZEBTable> FTable;
  std::vector<TVPQFloorSetting> FItems;
  bool FSorted = false;
};

// Texts that agree ignoring ASCII case; floats within max(min(|a|, |b|) * 1e-12, 1e-12).
bool SameFloorFloat(double a, double b);

// Pairs both sides' floors by code number and sets every floor's nine flags: an unpaired
// floor (or one whose code is no integer) gets Matches[0] false and the rest true; a pair
// gets Matches[0] true and each other field the result of comparing the two. Sorts both.
void CompareFloors(TVPQFloorSettings& a, TVPQFloorSettings& b);
void CompareFloorPair(TVPQFloorSetting& a, TVPQFloorSetting& b);

// The floor boxes of the grade tab list their floors from the highest code down (the floor
// "0" last). The index of the floor coded code (ASCII case ignored), searching from the first
// and giving up at the first floor whose code number is below code's; -1 when not found.
int IndexOfFloorCode(const std::vector<std::string>& codes, std::string_view code);
// The floor of side B to show beside side A's floor codeA: B's last floor when codeA is "0",
// else the first of B's floors with codeA's number, searching as IndexOfFloorCode; -1 when
// B has none.
int PairedFloorIndex(const std::vector<std::string>& codesB, std::string_view codeA);
// Whether any of codes has code's number.
bool FloorBoxHasCode(const std::vector<std::string>& codes, std::string_view code);

// The grade rows of one floor of one side, in table order.
class TVPQGradeSettings {
 public:
  void SetTable(std::shared_ptr<zeb::IZEBTable> table) { FTable = std::move(table); }
  // The rows whose FloorID is floorId.
  void LoadFloor(std::int32_t floorId);
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  // The text of grid column col (1..6) of item index: the element type's GradeType, the
  // four grades' descriptions (empty for a null reference) and the element type's Remark.
  std::string CellText(int index, std::int32_t col) const;

 private:
  std::shared_ptr<zeb::IZEBTable> FTable;
  std::vector<std::shared_ptr<zeb::IZEBRecord>> FItems;
};

// Asks the comparison condition whether a floor field is compared. A code the condition
// has no row for answers false instead of failing while cells are painted, and is kept so
// that the failure is told once.
class TVPQFloorConditionReader {
 public:
  using TAsk = std::function<bool(std::string_view code)>;
  explicit TVPQFloorConditionReader(TAsk ask = nullptr) : FAsk(std::move(ask)) {}
  void SetAsk(TAsk ask) { FAsk = std::move(ask); }
  bool NeedCompare(std::string_view code);
  // The messages of failures not taken before.
  std::vector<std::string> TakeNewFailures();

 private:
  TAsk FAsk;
  std::set<std::string> FFailed;
  std::vector<std::string> FNew;
};

}  // namespace vpq
