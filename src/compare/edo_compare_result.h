#pragma once

// The compare result of one pair of element items: evaluating it collects the report, bill
// and norm quantities of both sides into the comparison pool's drawn-element rows and, where
// they differ, says why in one short text.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compare/compare_result.h"
#include "compare/row_text.h"

namespace vpq {

class TVPQCompareDataPool;
class TVPQPropertyCompareCondition;
class TVPQDynArrayWapper;
class TVPQEDOAnalyzer;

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
  void AnalyzeReason() { AnalyzeReason(true); }
  // The text of the flags, cached once asked.
  std::string DescribeFlags();
  std::uint8_t GetFlags() const { return GetReasons(); }

  std::shared_ptr<IORVAPQEDOCompareItem> ItemA() const;
  std::shared_ptr<IORVAPQEDOCompareItem> ItemB() const;
  // Rows whose work-item analysis could not read an id of their lists, with the element.
  const std::vector<std::string>& GetProblems() const { return FProblems; }

  // Evaluates every result of the container, giving what its EvaluateAll (one after another,
  // in order) gives. When the run has threads, the results go in stretches: what the pairs
  // of a stretch read from the quantity stores is read ahead side by side (the first stretch
  // before any evaluation, every later one by the threads evaluating the stretch before it),
  // the results are evaluated on the run's threads (an analyzer each) into rows of their
  // own, and then handed to the pool in the container's order, which numbers their groups.
  // A result that would move elements while it is analysed (its sides' base points differ
  // and both items hold several elements) is evaluated at its turn in that hand-over, on
  // this thread. A failure is raised at its result's turn, the results before it handed over.
  // On one thread the results are evaluated in turn, the pool's analyzer keeping its lookups
  // meanwhile.
  static void EvaluateAll(TORVACompareResultContainer& results, TVPQCompareDataPool& pool,
                          orva::IORVAProgressBarIntf* progress);
  // The results of one stretch (0: the program's own count); tests make stretches short to
  // run many of them over a small comparison.
  static void SetStretchResults(int count);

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
  // What an evaluation of one result makes for the pool, kept until it is handed over.
  struct TPending;
  // A stretch of the container's results evaluated together (EvaluateAll).
  struct TStretch;
  // One evaluation: the analyzer it builds with; with pending, what it makes is kept there
  // (the pool is only read), else it goes into the pool at once.
  struct TEvaluation {
    explicit TEvaluation(TVPQEDOAnalyzer& analyzer, TPending* pending = nullptr)
        : Analyzer(analyzer), Pending(pending) {}
    TVPQEDOAnalyzer& Analyzer;
    TPending* Pending = nullptr;
    // The pair's drawn-element ids and axis texts, made at first use: the work rows and the
    // quantity rows of the pair share them.
    bool HasPairTexts = false;
    TVPQRowText IdsA, IdsB, AxisA, AxisB;
    // The items' names and captions, made at first use: the bill and the norm quantity rows
    // of the pair share them.
    bool HasItemTexts = false;
    TVPQRowText NameA, NameB, CaptionA, CaptionB;
    // The pair's floor and the start floor numbers of its sides, worked out at first use:
    // every work and quantity row of the pair carries them, and each is a model look-up.
    bool HasFloor = false;
    std::int32_t FloorID = -1, FloorOrder = -1;
    TVPQRowText FloorKey, FloorTextA, FloorTextB;
    std::int32_t StartA = 0, StartB = 0;
  };
  void MakePairTexts(TEvaluation& run) const;
  void MakeItemTexts(TEvaluation& run) const;
  void MakeFloor(TEvaluation& run) const;
  void Evaluate(TEvaluation& run);
  // Hands what an evaluation kept to the pool: work rows, then groups numbered in order.
  void HandOver(TPending& pending);
  // installTest: puts the property test in place first (a parallel evaluation has done so
  // once for all, since the test is one for the process).
  void AnalyzeReason(bool installTest);
  // The reason of one fill step: differing rows are explained, others are not.
  std::string ReasonOf(const TEvaluation& run, bool differs);
  void FillEDORecords(TEvaluation& run, bool isBill, bool allSameQtyExpr);
  template <class TRow>
  void FinishRows(TEvaluation& run, bool isBill, TVPQDynArrayWapper& rows, bool allSameQtyExpr);
  // The first adapter of A, else of B; nil when both are empty.
  std::shared_ptr<IORVAPQEdoAdapter> ReferenceAdapter(bool& isAuditSide) const;
  struct TFloorValues;
  // cached: through the pool's one-floor cache (one thread only).
  TFloorValues FloorValues(bool cached) const;

  TVPQCompareDataPool* FPool;
  std::shared_ptr<TVPQPropertyCompareCondition> FCondition;
  std::string FReasonText;
  std::vector<std::string> FProblems;
};

}  // namespace vpq
