#pragma once

// Merging and splitting of bill and norm rows: the texts of a merged row, the unit check,
// the key relations in "BillKeyRelation" / "NormKeyRelation" of database "VPQ" (one record per
// member row, naming the merged row's key), the carrying of the members' remarks, confirmed
// values and attachments over to the merged row's key, and the merge, split and re-apply of
// the pool's rows and of the report rows.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compare/record_arrays.h"

namespace zeb {
class IZEBModel;
class IZEBTable;
}  // namespace zeb

namespace vpq {

class TVPQCompareDataPool;

inline constexpr char kMsgUnitsDiffer[] = "做法单位不同，不能合并";
inline constexpr char kMsgMergeFailed[] = "合并失败";
inline constexpr char kMsgSplitFailed[] = "拆分失败";

// One item row as the merge reads it.
struct TVPQMergeMember {
  std::string Key;
  std::string Code;  // bills: the work-item text as the grid shows it
  std::string Description;
  std::string Features;  // bills
  std::string Unit;
  std::string TradeCode;  // its leading characters name the trade
  std::int32_t TradeID = 0;
  bool MeasureItem = false;
};

struct TVPQMergedTexts {
  std::string Code, Description, Features, Key, Trade;
  bool MeasureItem = false;
};

class TVPQWorkQtyMerger {
 public:
  // The members' values joined by "/", a repeated value taken once, in member order.
  static std::string JoinOnce(const std::vector<std::string>& values);
  // mergedKey empty: the members' keys joined.
  static TVPQMergedTexts PrepareMergedTexts(const std::vector<TVPQMergeMember>& members,
                                            const std::string& mergedKey = "");
  // Units must agree, letter case aside; otherwise message says why.
  static bool CanMergeWith(const TVPQMergeMember& first, const TVPQMergeMember& other,
                           std::string& message);
  static bool CanMerge(const std::vector<TVPQMergeMember>& members, std::string& message);
};

// The stored merge groups of one kind.
class TVPQKeyRelations {
 public:
  TVPQKeyRelations(zeb::IZEBModel& model, bool isBill);
  bool IsEmpty() const;
  // The distinct merged keys, in the order the relation table gives them.
  std::vector<std::string> MergedKeys() const;
  // The member keys of one group, in record order.
  std::vector<std::string> MembersOf(const std::string& mergedKey) const;
  // A member that was a merged row itself hands its group over to the new key; any other
  // member gets a record of its own.
  void WriteRelations(const std::vector<TVPQMergeMember>& members, const std::string& mergedKey);
  // Deletes the groups of the given merged keys.
  void DeleteRelations(const std::vector<std::string>& mergedKeys);

 private:
  zeb::IZEBModel& FModel;
  std::shared_ptr<zeb::IZEBTable> FTable;
  bool FIsBill;
};

// Carries remarks, confirmed values and attachments of the member rows to the merged key.
class TVPQRemarkGeneraterForWorkMerger {
 public:
  static void Generate(zeb::IZEBModel& model, bool isBill, const std::string& mergedKey,
                       const std::vector<TVPQMergeMember>& members);
};

// Merges and splits the item rows of the pool's bill or norm table. A merge hides the
// members' drawn-element rows and adds merged ones under the merged key; the element, floor
// and item rows are then rolled up again, so a split that brings the members' rows back
// gives exactly the rows the members had.
class TVPQPoolRowMerger {
 public:
  TVPQPoolRowMerger(TVPQCompareDataPool& pool, bool isBill);
  // Merges the item rows of the keys (at least two). False with message when the units differ
  // (nothing changed) or the merge failed (the rows as before).
  bool Merge(const std::vector<std::string>& itemKeys, std::string& message);
  // Splits the merged item rows of the keys; false with message when it failed (rows as
  // before).
  bool Split(const std::vector<std::string>& mergedKeys, std::string& message);
  // After a run: every stored group is merged again; a group missing a member is dissolved.
  void ReapplyRelations();
  // Report rows: a stored group whose members all have rows gets a merged row holding their
  // sums, and its members are marked merged away; other groups change nothing.
  static void ApplyKeyRelations(TVPQCompareDataPool& pool,
                                TVPQBillCompareReportQtyRecordDynArrayWrapper& rows);
  static void ApplyKeyRelations(TVPQCompareDataPool& pool,
                                TVPQNormCompareReportQtyRecordDynArrayWrapper& rows);

 private:
  template <bool IsBill>
  void DoMerge(const std::vector<std::string>& itemKeys, const std::string& mergedKey, bool record);
  template <bool IsBill>
  void DoSplit(const std::vector<std::string>& mergedKeys);
  template <bool IsBill>
  std::vector<TVPQMergeMember> MembersOf(const std::vector<std::string>& itemKeys);
  void Rebuild();
  // Runs change; on failure puts the drawn-element rows back as they were and rebuilds.
  bool Guarded(const std::function<void()>& change, const char* failure, std::string& message);

  TVPQCompareDataPool& FPool;
  bool FIsBill;
};

}  // namespace vpq
