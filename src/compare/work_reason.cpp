/*
 * Decides whether a compared row that lacks quantity on one side is a work-item mismatch, and
 * picks the codes that could stand for it from the side to be searched. Analyze parses the id
 * lists, gathers both sides' work rows through Collect and CollectSide, and lets
 * DecideWorkMismatch judge. Its rows, side and usesBaseUnit then belong together as input to
 * MatchCodes, which turns each row into a candidate and filters by unit, trade and operands. The
 * gathered rows stay in FCollected between calls, so consecutive rows with the same lists do not
 * read the stores again.
 */
#include "compare/work_reason.h"

#include <array>

#include "base/format.h"
#include "base/str_utils.h"
#include "compare/edo_analyzer.h"
#include "compare/reason_analysis.h"
#include "compare/work_records.h"
#include "engine/record.h"
#include "engine/table.h"
#include "projects/qty_store.h"

namespace vpq {

namespace {

bool IsNumeric(std::string_view text) {
  double value = 0;
  return base::TryStrToFloat(base::Trim(text), value);
}

// Names are compared whole, never by prefix: "市政绿化" belongs to the "园林" family although it begins
// with "市政". A name listed in no family matches only itself, through the equality test in
// SameTrade.
const std::array<std::vector<std::string_view>, 5>& TradeFamilies() {
  static const std::array<std::vector<std::string_view>, 5> families = {{
      {"土", "土建", "建筑工程", "建筑", "土建工程"},
      {"装饰", "饰", "装", "装饰工程", "装饰装修工程"},
      {"安装", "安装工程", "安"},
      {"市政", "市政工程", "市"},
      {"园林", "园林工程", "园林绿化", "绿化工程", "绿化", "市政绿化"},
  }};
  return families;
}

// A field the table does not have and a null field both read as empty text, so rows of different
// table layouts pass through the same code. HasField has to be asked before IsNull.
std::string ReasonText(const zeb::IZEBRecord& row, std::string_view field) {
  return row.HasField(field) && !row.IsNull(field) ? row.GetAsString(field) : std::string();
}

std::int32_t ReasonInt(const zeb::IZEBRecord& row, std::string_view field, std::int32_t fallback) {
  return row.HasField(field) && !row.IsNull(field) ? row.GetAsInteger(field) : fallback;
}

}  // namespace

// ---- list and token routines ----

void TStringProcess::AddUnique(const std::string& text, TList& list) {
  if (!text.empty() && !Contains(text, list)) list.push_back(text);
}

std::string TStringProcess::Join(const TList& list) {
  std::string text;
  for (const auto& item : list) text += (text.empty() ? "" : ",") + item;
  return text;
}

void TStringProcess::AddParts(std::string_view text, char delimiter, TList& list) {
  for (const std::string& part : base::SplitString(text, delimiter))
    if (!part.empty() && !IsNumeric(part)) AddUnique(part, list);
}

// Cuts at one operator after another, then drops numbers and repeats. "(L+0.5)*H-L" becomes "(L"
// and "0.5)*H-L" at the plus, ends as L, 0.5, H, L after the last bracket, and yields L, H.
TStringProcess::TList TStringProcess::Operands(std::string_view expression) {
  TList parts;
  for (const std::string& part : base::SplitString(expression, '+'))
    if (!part.empty()) parts.push_back(part);
  for (char delimiter : {'-', '*', '/', '(', ')'}) {
    TList next;
    for (const auto& part : parts)
      for (const std::string& piece : base::SplitString(part, delimiter))
        if (!piece.empty()) next.push_back(piece);
    parts = std::move(next);
  }
  TList operands;
  // Numbers are tested only after all cuts, because a piece such as "0.5)" still carries its
  // bracket before that.
  for (const auto& part : parts)
    if (!IsNumeric(part)) AddUnique(part, operands);
  return operands;
}

bool TStringProcess::InList(std::string_view text, const std::vector<std::string_view>& names) {
  for (auto name : names)
    if (base::SameText(text, name)) return true;
  return false;
}

bool TStringProcess::Contains(std::string_view text, const TList& list) {
  for (const auto& item : list)
    if (base::SameText(text, item)) return true;
  return false;
}

bool SameTrade(std::string_view a, std::string_view b) {
  if (base::SameText(a, b)) return true;
  for (const auto& family : TradeFamilies())
    if (TStringProcess::InList(a, family) && TStringProcess::InList(b, family)) return true;
  return false;
}

std::string CandidateCode(std::string_view code, bool rewrite, std::int32_t dbID) {
  if (!rewrite) return std::string(code);
  std::string prefix, rest;
  TWorkCommon::SplitTradePrefix(code, prefix, rest);
  // With dbID 7 and the rest "010101" the listed code is "[7]010101".
  return base::Format("[%d]%s", {dbID, rest});
}

std::string MatchCandidateCodes(const std::vector<TVPQWorkCandidate>& rows,
                                std::string_view tradeName, std::string_view unit,
                                std::string_view qtyExpr) {
  // An expression made of numbers alone has no operands, so no candidate can share one and the
  // result is empty.
  const TStringProcess::TList operands = TStringProcess::Operands(qtyExpr);
  TStringProcess::TList codes;
  for (const TVPQWorkCandidate& row : rows) {
    if (!base::SameText(row.Unit, unit) || !SameTrade(row.Trade, tradeName)) continue;
    bool shared = false;
    for (const auto& operand : TStringProcess::Operands(row.QtyExpr))
      shared = shared || TStringProcess::Contains(operand, operands);
    if (shared) TStringProcess::AddUnique(row.Code, codes);
  }
  return TStringProcess::Join(codes);
}

TVPQWorkDecision DecideWorkMismatch(double auditQty, double submittedQty, bool auditHasItem,
                                    bool submittedHasItem) {
  // The side is set even when Mismatch is false: with 0 audited and 12.5 submitted, an audited
  // side that holds the item gives {false, 1}. Callers must go by Mismatch, not by whether a side
  // is present.
  if (auditQty == 0 && submittedQty != 0) return {!auditHasItem, 1};
  if (auditQty != 0 && submittedQty == 0) return {!submittedHasItem, 0};
  if (auditQty != 0 && submittedQty != 0) return {};
  // From here both quantities are zero, so only the presence of the item decides. The side to
  // search is the one that does not hold it.
  if (auditHasItem && submittedHasItem) return {};
  if (auditHasItem) return {true, 0};
  if (submittedHasItem) return {true, 1};
  return {true, std::nullopt};
}

// ---- the mismatch of a row ----

TWorkReasonAnalyze::TWorkReasonAnalyze(std::shared_ptr<IORVAPQEDOCompareItem> auditItem,
                                       TVPQEDOAnalyzer& analyzer,
                                       std::shared_ptr<IORVAPQEDOCompareItem> submittedItem)
    : FItemA(std::move(auditItem)), FItemB(std::move(submittedItem)), FAnalyzer(analyzer) {}

bool TWorkReasonAnalyze::CollectSide(bool isBill, bool isAudit, const std::string& ids,
                                     TSideRows& out, std::string& problem) const {
  const auto& item = isAudit ? FItemA : FItemB;
  std::vector<std::int32_t> edoIDs;
  // The whole list is parsed before any store is read, so an unreadable id leaves out without
  // rows. Blanks around an id are accepted.
  for (const std::string& part : base::SplitString(ids, ',')) {
    int id = 0;
    if (!base::TryStrToInt(base::Trim(part), id)) {
      const std::string name = item && !item->IsEmpty() ? item->GetNameText() : std::string();
      problem = base::Format(kMsgUnreadableEdoID, {part, name});
      return false;
    }
    edoIDs.push_back(id);
  }
  TVPQTakeoffQtySource* source = FAnalyzer.GetTakeoffSource(isAudit);
  // A side without a takeoff source counts as read but has no rows; Analyze then reports no
  // mismatch.
  if (!source) return true;
  auto table = source->GetWorkTable(isBill, out.QtyLayout);
  auto addRows = [&](std::int32_t edoID) {
    for (const auto& record : FAnalyzer.StoredEDOQty(isAudit, isBill, edoID)) {
      auto row = table ? table->ByID(record.WorkQtyItemId) : nullptr;
      if (!row) continue;
      std::string code = WorkRowCode(*row);
      if (code.empty()) continue;
      bool listed = false;
      // Several elements can refer to the same work row; it is kept once.
      for (const auto& r : out.Rows) listed = listed || r->IsSame(*row);
      if (listed) continue;
      // Codes and Rows grow together, since Analyze looks up the code of a row by the same index.
      out.Codes.push_back(std::move(code));
      out.Rows.push_back(std::move(row));
    }
  };
  for (std::int32_t id : edoIDs) {
    std::shared_ptr<IORVAPQEdoAdapter> adapter;
    if (item)
      for (const auto& a : item->GetAdapters())
        if (a->GetEDOID() == id) {
          adapter = a;
          break;
        }
    addRows(id);
    // For these element types the quantities stored under the ids of the units are gathered as
    // well. Without a matching adapter only the listed id itself is read.
    if (adapter && IsUnitBuiltType(adapter->GetElementTypeID()))
      for (const auto& unit : adapter->GetUnitAdapters()) addRows(unit->GetEDOID());
  }
  return true;
}

auto TWorkReasonAnalyze::Collect(bool isBill, std::string_view edoIDsA,
                                 std::string_view edoIDsB) -> const TCollected& {
  if (FCollected && FCollected->IsBill == isBill && FCollected->IdsA == edoIDsA &&
      FCollected->IdsB == edoIDsB)
    return *FCollected;
  // Replaces the previous result, so a reference returned by an earlier call is no longer valid
  // after this.
  FCollected.emplace();
  TCollected& collected = *FCollected;
  collected.IsBill = isBill;
  collected.IdsA = edoIDsA;
  collected.IdsB = edoIDsB;
  // The audited side is read first, and a bad id there leaves the submitted side unread. The
  // failure is kept too, so asking again with the same lists gives the same problem text.
  collected.Read =
      CollectSide(isBill, true, collected.IdsA, collected.Sides[1], collected.Problem) &&
      CollectSide(isBill, false, collected.IdsB, collected.Sides[0], collected.Problem);
  return collected;
}

bool TWorkReasonAnalyze::Analyze(bool isBill, std::string_view code,
                                 std::string_view description, double auditQty,
                                 double submittedQty, std::string_view edoIDsA,
                                 std::string_view edoIDsB, int& side, bool& usesBaseUnit,
                                 std::vector<std::shared_ptr<zeb::IZEBRecord>>& rows,
                                 std::string& problem) {
  rows.clear();
  if (edoIDsA.empty() || edoIDsB.empty()) return false;
  const TCollected& collected = Collect(isBill, edoIDsA, edoIDsB);
  if (!collected.Read) {
    problem = collected.Problem;
    return false;
  }
  const TSideRows* sides = collected.Sides;
  if (sides[0].Rows.empty() || sides[1].Rows.empty()) return false;
  // Code and description must both agree; the same code with another description counts as a
  // different item.
  auto holds = [&](const TSideRows& s) {
    for (std::size_t i = 0; i < s.Rows.size(); ++i)
      if (base::SameText(s.Codes[i], code) &&
          base::SameText(ReasonText(*s.Rows[i], "Description"), description))
        return true;
    return false;
  };
  const TVPQWorkDecision decision =
      DecideWorkMismatch(auditQty, submittedQty, holds(sides[1]), holds(sides[0]));
  // When neither side holds the item and both quantities are zero, the result is a mismatch with
  // rows empty, and side and usesBaseUnit keep the caller's values.
  if (decision.SideOfRows) {
    side = *decision.SideOfRows;
    // Copies the list, so the caller's rows outlive the next Collect.
    rows = sides[side].Rows;
    usesBaseUnit = sides[side].QtyLayout;
  }
  return decision.Mismatch;
}

// ---- candidate codes ----

TVPQWorkCandidate TWorkCodeMatch::CandidateOf(int side, bool isBill, const zeb::IZEBRecord& row,
                                              bool usesBaseUnit) const {
  TVPQWorkCandidate candidate;
  TVPQTakeoffQtySource* source = FAnalyzer.GetTakeoffSource(side == 1);
  candidate.Unit = ReasonText(row, "Unit");
  // In this layout the unit is taken from the quantity item the work row points to. If that item
  // is not found the unit becomes empty instead of falling back to the row's own, so the candidate
  // fails against any non-empty unit.
  if (usesBaseUnit && source) {
    const char* idField = isBill ? "BQWorkQtyItemID" : "NormWorkQtyItemID";
    auto table = source->GetWorkQtyItemTable(isBill);
    auto base = table && row.HasField(idField) && !row.IsNull(idField)
                    ? table->Locate(idField, base::Variant(row.GetAsInteger(idField)))
                    : nullptr;
    candidate.Unit = base ? ReasonText(*base, "Unit") : std::string();
  }
  const std::int32_t dbID = ReasonInt(row, "DBID", -1);
  if (isBill) {
    candidate.Code =
        CandidateCode(ReasonText(row, "Code"), ReasonInt(row, "BQItemType", 0) == 2, dbID);
  } else {
    const std::int32_t type = ReasonInt(row, "NormItemType", 0);
    candidate.Code = CandidateCode(WorkRowCode(row), type == 3 || type == 5, dbID);
  }
  candidate.Description = ReasonText(row, "Description");
  // Without a source the trade is empty and cannot match a named trade.
  candidate.Trade =
      source ? source->GetTradeName(isBill, ReasonInt(row, "TradeID", -1)) : std::string();
  candidate.QtyExpr = ReasonText(row, "QtyExpr");
  return candidate;
}

std::string TWorkCodeMatch::MatchCodes(int side, bool isBill,
                                       const std::vector<std::shared_ptr<zeb::IZEBRecord>>& rows,
                                       bool usesBaseUnit, const std::string& tradeName,
                                       const std::string& unit, const std::string& qtyExpr) const {
  // The side must be the one the rows came from, because it selects the source that supplies base
  // units and trade names.
  std::vector<TVPQWorkCandidate> candidates;
  for (const auto& row : rows) candidates.push_back(CandidateOf(side, isBill, *row, usesBaseUnit));
  return MatchCandidateCodes(candidates, tradeName, unit, qtyExpr);
}

}  // namespace vpq
