#pragma once

// Why a bill or norm item of a compared group has quantity on one side only: when the other
// side's elements carry work items but not this one, the row is a work-item mismatch, and the
// other side's items that plausibly stand for the same work (same unit, same trade family, an
// operand of the quantity expression in common) are listed by code.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compare/compare_item.h"

namespace zeb {
class IZEBRecord;
}

namespace vpq {

class TVPQEDOAnalyzer;

// Raised into the row's report when an id of a row's id list is no number.
inline constexpr char kMsgUnreadableEdoID[] = "图元编号无法识别：%s（%s）";

class TStringProcess {
 public:
  using TList = std::vector<std::string>;
  // Appends text when it is not empty and not yet listed (without case).
  static void AddUnique(const std::string& text, TList& list);
  static std::string Join(const TList& list);
  // The parts of text cut at delimiter that are not empty, not numeric and not yet listed.
  static void AddParts(std::string_view text, char delimiter, TList& list);
  // The distinct non-numeric operands of a quantity expression.
  static TList Operands(std::string_view expression);
  static bool InList(std::string_view text, const std::vector<std::string_view>& names);
  static bool Contains(std::string_view text, const TList& list);
};

// Two trade names are one trade when equal without case or in one family.
bool SameTrade(std::string_view a, std::string_view b);

// A work row of the other side as the matching reads it.
struct TVPQWorkCandidate {
  std::string Code;  // as listed: a bracketed trade prefix replaced by "[DBID]" where due
  std::string Description;
  std::string Unit;
  std::string Trade;
  std::string QtyExpr;
};

// The listed code of a work row: bills of item type 2 and norms of item type 3 or 5 show
// "[DBID]" before the code without its trade prefix (DBID -1 when unset).
std::string CandidateCode(std::string_view code, bool rewrite, std::int32_t dbID);

// The codes of the candidates of the given unit, trade family and a shared operand, each
// once, joined by ",".
std::string MatchCandidateCodes(const std::vector<TVPQWorkCandidate>& rows,
                                std::string_view tradeName, std::string_view unit,
                                std::string_view qtyExpr);

// The mismatch decision of a row. sideOfRows: whose rows to search, 1 audited, 0 submitted;
// unset when the row is on both sides or neither side's rows hold it.
struct TVPQWorkDecision {
  bool Mismatch = false;
  std::optional<int> SideOfRows;
};
TVPQWorkDecision DecideWorkMismatch(double auditQty, double submittedQty, bool auditHasItem,
                                    bool submittedHasItem);

class TWorkReasonAnalyze {
 public:
  TWorkReasonAnalyze(std::shared_ptr<IORVAPQEDOCompareItem> auditItem, TVPQEDOAnalyzer& analyzer,
                     std::shared_ptr<IORVAPQEDOCompareItem> submittedItem);

  // For a row with its code, description, quantities and the EDO id lists of both sides.
  // True on a mismatch; rows, side (1 audited, 0 submitted) and usesBaseUnit tell where to
  // look for candidates. An id that is no number stops the analysis of this row (false) and
  // is reported in problem.
  bool Analyze(bool isBill, std::string_view code, std::string_view description,
               double auditQty, double submittedQty, std::string_view edoIDsA,
               std::string_view edoIDsB, int& side, bool& usesBaseUnit,
               std::vector<std::shared_ptr<zeb::IZEBRecord>>& rows, std::string& problem);

 private:
  // One side's work rows of the drawn elements, with the code each row is matched by.
  struct TSideRows {
    std::vector<std::shared_ptr<zeb::IZEBRecord>> Rows;
    std::vector<std::string> Codes;
    bool QtyLayout = false;
  };
  // The work rows of both sides for one pair of id lists (Sides[1] audited, Sides[0]
  // submitted), or the problem that stopped reading them.
  struct TCollected {
    bool IsBill = false;
    std::string IdsA, IdsB;
    bool Read = false;
    std::string Problem;
    TSideRows Sides[2];
  };
  // Every row of a compared pair asks with the same id lists: the stores are read and the
  // rows gathered once, for the last lists asked.
  const TCollected& Collect(bool isBill, std::string_view edoIDsA, std::string_view edoIDsB);
  bool CollectSide(bool isBill, bool isAudit, const std::string& ids, TSideRows& out,
                   std::string& problem) const;

  std::shared_ptr<IORVAPQEDOCompareItem> FItemA, FItemB;
  TVPQEDOAnalyzer& FAnalyzer;
  std::optional<TCollected> FCollected;
};

class TWorkCodeMatch {
 public:
  explicit TWorkCodeMatch(TVPQEDOAnalyzer& analyzer) : FAnalyzer(analyzer) {}
  std::string MatchCodes(int side, bool isBill,
                         const std::vector<std::shared_ptr<zeb::IZEBRecord>>& rows,
                         bool usesBaseUnit, const std::string& tradeName, const std::string& unit,
                         const std::string& qtyExpr) const;
  // A work row as a candidate.
  TVPQWorkCandidate CandidateOf(int side, bool isBill, const zeb::IZEBRecord& row,
                                bool usesBaseUnit) const;

 private:
  TVPQEDOAnalyzer& FAnalyzer;
};

}  // namespace vpq
