#pragma once

// The compare result of one pair of element items: evaluating it collects the report, bill
// and norm quantities of both sides into the comparison pool's drawn-element rows and, where
// they differ, says why in one short text.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compare/compare_result.h"

namespace vpq {

class TVPQCompareDataPool;
class TVPQPropertyCompareCondition;
class TVPQDynArrayWapper;

inline constexpr char kReasonWorkMismatch[] = "做法不匹配";
// Quantities closer than this are the same quantity of a pair.
inline constexpr double kPairDifference = 0.00001;

class TVPQEDOCompareResult : public TORVACompareResult {
 public:
  // Either adapter may be nil (that side has no element); pool is not owned.
  TVPQEDOCompareResult(std::shared_ptr<IORVAPQEdoAdapter> adapterA,
                       std::shared_ptr<TVPQPropertyCompareCondition> condition,
                       TVPQCompareDataPool* pool, std::shared_ptr<IORVAPQEdoAdapter> adapterB);

  bool CanTake(const IORVAPQCompareResult& other) const override;
  void Evaluate() override;

  // Runs the reason analysis of the two items into the flags.
  void AnalyzeReason();
  // The text of the flags, cached once asked.
  std::string DescribeFlags();
  std::uint8_t GetFlags() const { return GetReasons(); }

  std::shared_ptr<IORVAPQEDOCompareItem> ItemA() const;
  std::shared_ptr<IORVAPQEDOCompareItem> ItemB() const;
  // Rows whose work-item analysis could not read an id of their lists, with the element.
  const std::vector<std::string>& GetProblems() const { return FProblems; }

  // Evaluates every result of the container in order, as its EvaluateAll does. When the run
  // has threads, what the pairs of the next stretch of results read from the quantity
  // stores is read ahead side by side first (the pool's analyzer keeps it for them); the
  // results themselves are evaluated one after another all the same.
  static void EvaluateAll(TORVACompareResultContainer& results, TVPQCompareDataPool& pool,
                          orva::IORVAProgressBarIntf* progress);

  // Over an item's adapters (an empty item: "-1" for the element ids, else empty texts).
  static std::string EDOIDsText(const IORVAPQEDOCompareItem* item);
  static std::string AxisTexts(const IORVAPQEDOCompareItem* item);
  static std::string ElementIDsText(const IORVAPQEDOCompareItem* item);
  static std::string ElementNamesText(const IORVAPQEDOCompareItem* item);
  static std::string DisplayTexts(const IORVAPQEDOCompareItem* item);
  static std::int32_t GetElementID(const IORVAPQEDOCompareItem* item);
  static std::string GetNameText(const IORVAPQEDOCompareItem* item);
  static std::string GetInfoText(const IORVAPQEDOCompareItem* item);
  // The start floor numbers of both sides' first elements; 9999 for an empty side.
  void GetStartFloorNumbers(std::int32_t& a, std::int32_t& b) const;

 private:
  // The reason of one fill step: differing rows are explained, others are not.
  std::string ReasonOf(bool differs);
  void FinishBillRows(TVPQDynArrayWapper& rows, bool allSameQtyExpr);
  void FinishNormRows(TVPQDynArrayWapper& rows, bool allSameQtyExpr);
  void FillEDORecords(bool isBill, bool allSameQtyExpr);
  template <class TRow>
  void FinishRows(bool isBill, TVPQDynArrayWapper& rows, bool allSameQtyExpr);
  // The first adapter of A, else of B; nil when both are empty.
  std::shared_ptr<IORVAPQEdoAdapter> ReferenceAdapter(bool& isAuditSide) const;
  struct TFloorValues;
  TFloorValues FloorValues() const;

  TVPQCompareDataPool* FPool;
  std::shared_ptr<TVPQPropertyCompareCondition> FCondition;
  std::string FReasonText;
  std::vector<std::string> FProblems;
};

}  // namespace vpq
