#pragma once

// The collection steps of a comparison run that build the upper levels of the result tables:
// the element report groups (element type, floor, element over the drawn-element groups) and
// the text and quantity rules by which bill and norm rows are rolled up level by level.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orva {
class IORVAProgressBarIntf;
}

namespace vpq {

class TVPQCompareDataPool;
class TVPQProject;
struct TVPQEDOCompareQtyRecord;
struct TVPQBillCompareWorkQtyRecord;
struct TVPQNormCompareWorkQtyRecord;
struct TVPQEDOCompareBQWorkQtyRecord;
struct TVPQEDOCompareWorkQtyRecord;

inline constexpr char kMatchedBillLabel[] = "匹配清单";
inline constexpr char kMatchedNormLabel[] = "匹配定额";
inline constexpr char kCollectBillQtyTitle[] = "汇总清单工程量";
inline constexpr char kCollectNormQtyTitle[] = "汇总定额工程量";
inline constexpr char kBillDiffTableTitle[] = "汇总清单差异表";
inline constexpr char kNormDiffTableTitle[] = "汇总定额差异表";
inline constexpr char kRunComparing[] = "正在对比";
inline constexpr char kRunBuildingRelations[] = "正在建立图元间对比关系";
inline constexpr char kRunAnalysing[] = "正在分析图元对比数据";
inline constexpr char kRunNoProject[] = "没有打开对比工程";

class TVPQCollectCalc {
 public:
  // The collection steps over a pool alone (no takeoff projects); progress may be null.
  TVPQCollectCalc(TVPQCompareDataPool& pool, orva::IORVAProgressBarIntf* progress);
  // A run over the project's comparison data pool and the floor pairs named by their
  // captions (kept by reference); progress may be null.
  TVPQCollectCalc(TVPQProject& project, orva::IORVAProgressBarIntf* progress,
                  bool collectNonModelled, const std::vector<std::string>& floors);

  // The whole run: relations, quantities, difference tables, reasons, report rows, merges,
  // and the results saved when asked. Never raises: false with LastError on a failure, which
  // leaves the pool's rows as they were before the run and side A in place.
  bool Run(bool save);
  const std::string& LastError() const { return FLastError; }
  // Whether either takeoff project has calculated results.
  bool HasAnyResults() const;
  // Moves A onto B's base point, pairs the elements of the floor pairs, moves A back (also
  // when pairing fails), evaluates every pair and records the rooms' finishes.
  void BuildRelations();
  // Re-applies the stored merges of the work mode's kinds and rebuilds their report rows.
  void ApplyMerges();
  // The pool's counters and the room relations into the comparison model.
  void SaveResults();

  // Rebuilds after loading stored rows: the element groups of a kind, or a difference table.
  static void RecollectQty(TVPQProject& project, bool isBill);
  static void RecollectBill(TVPQProject& project);
  static void RecollectNorm(TVPQProject& project);

  // Groups the pool's drawn-element groups of the kind under element types, floors and
  // elements of the kind's element grid provider, then restores the confirmed element values.
  void CollectWorkQty(bool isBill);
  // The same for bills, then norms, as asked; with the run's threads the two kinds and the
  // element types and floors within them are grouped side by side.
  void CollectWorkQtys(bool bills, bool norms);

  // Rolls the drawn-element rows of the kind up into the difference table (progress texts
  // per level), orders the item rows and restores the confirmed values.
  void BuildBillDiffTable();
  void BuildNormDiffTable();
  // Rebuilds the element, floor and item rows of the kind from its drawn-element rows of both
  // sets, leaving out the members that a merged row absorbed.
  void RollUpWorkRows(bool isBill);

  // ---- orders ----
  // Item rows: measure items last, then kind, code, sequence texts (bills) and description.
  static int CompareBillRows(const TVPQBillCompareWorkQtyRecord& p,
                             const TVPQBillCompareWorkQtyRecord& q);
  static int CompareNormRows(const TVPQNormCompareWorkQtyRecord& p,
                             const TVPQNormCompareWorkQtyRecord& q);
  // Drawn-element rows: measure items last, then the work item, then floor order, start
  // floors, element type and the elements' display texts.
  static int CompareBillEDORows(const TVPQEDOCompareBQWorkQtyRecord& p,
                                const TVPQEDOCompareBQWorkQtyRecord& q);
  static int CompareNormEDORows(const TVPQEDOCompareWorkQtyRecord& p,
                                const TVPQEDOCompareWorkQtyRecord& q);
  static int CompareEDOGroups(const TVPQEDOCompareQtyRecord& p, const TVPQEDOCompareQtyRecord& q);
  static int CompareOpeningNames(std::string_view auditName1, std::string_view submitName1,
                                 std::string_view auditName2, std::string_view submitName2);

  // ---- texts of rolled-up rows ----
  // a with every id of b whose value it lacks appended (comma lists of integers).
  static std::string MergeIdList(const std::string& a, const std::string& b);
  // The names of a, then b, joined by "," each once.
  static std::string MergeNames(const std::string& a, const std::string& b);
  // a with every entry of b it lacks (letter case aside) appended, empty entries dropped.
  static std::string MergeCodeList(const std::string& a, const std::string& b);
  // The automatic match remark "匹配清单:<codes>." ("匹配定额" for norms), replacing the codes
  // of an earlier remark of that form and keeping its later sentences.
  static std::string MergeMatchText(bool isBill, const std::string& old, const std::string& codes);
  // A measure item booked in the unit "项" counts 1 once its summed quantity is positive.

 private:
  void SetText(const std::string& text);
  void BuildDiffTable(bool isBill);
  template <bool IsBill>
  void RollUp();

  // Refuses a side that has drawn elements and not one quantity in its store.
  void CheckSidesHoldQuantities() const;
  void RunStages();
  void RecordRoomFinishes();
  // The work items of elements without drawing (the takeoff projects' table input) on the
  // run's floor pairs, into the pool's non-modelled drawn-element rows.
  void CollectNonModelled(bool isBill);
  template <bool IsBill>
  void CollectNonModelledSide(bool isAudit);

  TVPQProject* FProject = nullptr;
  TVPQCompareDataPool& FPool;
  orva::IORVAProgressBarIntf* FProgress;
  std::string FTitle;  // while a difference table is built: its progress title
  bool FCollectNonModelled = false;
  // While a failed run rebuilds what it found: confirmed values are read, none dropped.
  bool FReloadConfirmOnly = false;
  const std::vector<std::string>* FFloors = nullptr;
  std::string FLastError;
};

namespace VPQCollectCalc {
// Runs the comparison of the project over the floor pairs and saves its results; false with
// message set to the reason when it failed.
bool RunCollectCalc(TVPQProject& project, orva::IORVAProgressBarIntf* progress,
                    bool collectNonModelled, const std::vector<std::string>& floors,
                    std::string& message);
}  // namespace VPQCollectCalc

}  // namespace vpq
