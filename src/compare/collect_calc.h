#pragma once

// The collection steps of a comparison run that build the upper levels of the result tables:
// the element report groups (element type, floor, element over the drawn-element groups) and
// the text and quantity rules by which bill and norm rows are rolled up level by level.

#include <cstdint>
#include <string>

namespace orva {
class IORVAProgressBarIntf;
}

namespace vpq {

class TVPQCompareDataPool;
struct TVPQEDOCompareQtyRecord;
struct TVPQBillCompareWorkQtyRecord;
struct TVPQNormCompareWorkQtyRecord;

inline constexpr char kMatchedBillLabel[] = "匹配清单";
inline constexpr char kMatchedNormLabel[] = "匹配定额";
inline constexpr char kCollectBillQtyTitle[] = "汇总清单工程量";
inline constexpr char kCollectNormQtyTitle[] = "汇总定额工程量";
inline constexpr char kBillDiffTableTitle[] = "汇总清单差异表";
inline constexpr char kNormDiffTableTitle[] = "汇总定额差异表";

class TVPQCollectCalc {
 public:
  // progress may be null.
  TVPQCollectCalc(TVPQCompareDataPool& pool, orva::IORVAProgressBarIntf* progress);

  // Groups the pool's drawn-element groups of the kind under element types, floors and
  // elements of the kind's element grid provider, then restores the confirmed element values.
  void CollectWorkQty(bool isBill);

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
  static int CompareEDOGroups(const TVPQEDOCompareQtyRecord& p, const TVPQEDOCompareQtyRecord& q);
  static int CompareOpeningNames(const std::string& auditName1, const std::string& submitName1,
                                 const std::string& auditName2, const std::string& submitName2);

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

  TVPQCompareDataPool& FPool;
  orva::IORVAProgressBarIntf* FProgress;
  std::string FTitle;  // while a difference table is built: its progress title
};

}  // namespace vpq
