/*
 * Reads the model and quantity store of one takeoff project into plain rows for the formula tab
 * and turns them into display texts. The constructor of TVPQFormulaSource settles the rule kind
 * and work mode once; ReadQtys uses the first to choose a report table, HasExprRows and ExprText
 * use the second to choose the work item tables. Absent tables, fields or rows end in an empty
 * result or a default instead of an error. QtyDiffFlags then compares two results of ReadQtys by
 * quantity name, and the free functions at the end build or parse single entries.
 */
#include "ui/results/formula_view.h"

#include <algorithm>

#include "base/encoding.h"
#include "base/exception.h"
#include "base/format.h"
#include "base/math_utils.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "projects/qty_store.h"
#include "projects/report_qty_reading.h"

namespace vpq {

namespace {

constexpr char kBusiness[] = "Business";
constexpr std::int32_t kFormulaColWidth = 360;
constexpr std::int32_t kCharWidth = 15;
constexpr std::int32_t kLineHeight = 12;
constexpr std::int32_t kRowHeight = 18;

// A field the table lacks and a null both read as an empty text, so callers may ask for fields
// that only some tables have.
std::string FormulaTextOf(const zeb::IZEBRecord& row, std::string_view field) {
  return row.HasField(field) && !row.IsNull(field) ? row.GetAsString(field) : std::string();
}

// A rule id counts when it is set and not 0.
bool HasRule(const zeb::IZEBRecord& info, std::string_view field) {
  // Trimmed first, so a blank text counts as unset and " 0 " as 0.
  const std::string text = base::Trim(FormulaTextOf(info, field));
  return !text.empty() && text != "0";
}

// Uses the first row alone. Null stands for a missing table as well as an empty one, so callers
// test the result before reading it.
std::shared_ptr<zeb::IZEBRecord> ProjInfoRow(const zeb::IZEBModel& model) {
  auto table = model.FindTable(kBusiness, "ProjInfo");
  return table && table->Count() > 0 ? table->Item(0) : nullptr;
}

}  // namespace

TVPQFormulaMode FormulaModeOf(std::uint8_t tableKind) {
  if (tableKind == 0) return TVPQFormulaMode::fmDetail;
  if (tableKind >= 1 && tableKind <= 3) return TVPQFormulaMode::fmExpr;
  return TVPQFormulaMode::fmNone;
}

// A project with only a bill rule gives 0, the same as one with no rule; ReportTableOf therefore
// still answers the bill table for 0.
std::int32_t RuleKindOf(const zeb::IZEBModel& model) {
  auto info = ProjInfoRow(model);
  if (!info) return 0;
  const bool bill = HasRule(*info, "BillCalcRule");
  const bool norm = HasRule(*info, "NormCalcRule");
  if (bill && norm) return 1;
  if (norm) return 2;
  return 0;
}

// An empty result and false mean different things: false is the norm table, empty means there is
// nothing to read. Rule kind 1 serves both quantity kinds, while norm quantities under 0 and bill
// quantities under 2 come out empty.
std::optional<bool> ReportTableOf(TVPQQtyKind kind, std::int32_t ruleKind) {
  if (kind == TVPQQtyKind::qkBill && (ruleKind == 0 || ruleKind == 1)) return true;
  if (kind == TVPQQtyKind::qkNorm && (ruleKind == 1 || ruleKind == 2)) return false;
  return std::nullopt;
}

// The quantity manager is a plain pointer that is not owned, so it must outlive this object.
// Without a model the defaults stay, rule kind 0 and work mode -1.
TVPQFormulaSource::TVPQFormulaSource(std::shared_ptr<zeb::IZEBModel> model,
                                     mxt::TMXTEDOQtyManager* quantities)
    : FModel(std::move(model)), FQuantities(quantities) {
  if (!FModel) return;
  FRuleKind = RuleKindOf(*FModel);
  if (auto info = ProjInfoRow(*FModel);
      info && info->HasField("WorkMode") && !info->IsNull("WorkMode"))
    FWorkMode = info->GetAsInteger("WorkMode");
}

// Goes from the drawn element to its element and on to the element type, because the dictionary is
// looked up by type. The entries are then converted and sorted into dictionary order.
TVPQFormulaQtys TVPQFormulaSource::ReadQtys(std::int32_t edoID, TVPQQtyKind kind) const {
  const auto table = ReportTableOf(kind, FRuleKind);
  if (!table || FQuantities == nullptr || !FModel || !FQuantities->IsOpen()) return {};
  auto draws = FModel->FindTable(kBusiness, "ElementDrawObj");
  auto elements = FModel->FindTable(kBusiness, "Element");
  auto dict = FModel->FindTable(kBusiness, "QtyDict");
  // Each id stays -1 when a link of the chain is missing; the quantities are still read, and carry
  // -1 as their ElementID.
  std::int32_t elementID = -1, typeID = -1;
  if (auto draw = draws ? draws->ByID(edoID) : nullptr; draw && draw->HasField("ElementID"))
    elementID = draw->GetAsInteger("ElementID");
  if (auto element = elements ? elements->ByID(elementID) : nullptr;
      element && element->HasField("ElementTypeID"))
    typeID = element->GetAsInteger("ElementTypeID");
  std::vector<mxt::TMXTReportQtyEntry> entries;
  try {
    // The dictionary row of the element's type and the quantity's code (or its stored name)
    // names the quantity and gives its place.
    entries = mxt::ReadReportQtyEntries(
        *FQuantities, *table, edoID, dict && dict->HasField("ElementTypeID") ? dict.get() : nullptr,
        typeID, true);
  } catch (const base::Exception&) {
    return {};  // a damaged store shows no quantities, as a missing one
  }
  struct TKeyed {
    int Key;
    TVPQFormulaQty Qty;
  };
  std::vector<TKeyed> keyed;
  for (const auto& entry : entries) {
    const auto& record = entry.Record;
    TVPQFormulaQty qty;
    qty.Qty = record.Quantity;
    qty.Expr = record.Expression;
    qty.DetailExpr = record.Expression2;
    qty.Unit = record.Text2;
    qty.ElementID = elementID;
    // The stored name comes first and the code stands in for an empty one; a dictionary row
    // replaces either below.
    qty.Name = !record.Text1.empty() ? record.Text1 : record.Code;
    // Row indexes start at 0, so the row count sorts behind each of them: with 5 dictionary rows
    // an entry without a row gets 5, after 0 to 4. Without a dictionary the keys are all 0.
    int key = dict ? dict->Count() : 0;
    if (entry.DictRow) {
      qty.Name = FormulaTextOf(*entry.DictRow, "Description");
      // Stores that keep no unit with the quantity show the dictionary's.
      if (qty.Unit.empty()) qty.Unit = FormulaTextOf(*entry.DictRow, "Unit");
      key = entry.DictIndex;
    }
    keyed.push_back({key, std::move(qty)});
  }
  // The sort must be stable: entries with equal keys, such as those without a dictionary row, keep
  // the order in which the store gave them.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const TKeyed& a, const TKeyed& b) { return a.Key < b.Key; });
  TVPQFormulaQtys qtys;
  for (auto& k : keyed) qtys.push_back(std::move(k.Qty));
  return qtys;
}

// The -1 matches neither mode in ElementWorkRows, so a project without a work mode has no work
// item rows.
std::int32_t WorkModeOf(const zeb::IZEBModel& model) {
  auto info = ProjInfoRow(model);
  if (!info || !info->HasField("WorkMode") || info->IsNull("WorkMode")) return -1;
  return info->GetAsInteger("WorkMode");
}

std::vector<TVPQElementWorkRow> ElementWorkRows(const zeb::IZEBModel& model, std::int32_t workMode,
                                                std::int32_t elementID, bool isBill) {
  std::shared_ptr<zeb::IZEBRecordList> rows;
  // In mode 1 an item names its element directly. In mode 0 it names a work quantity, and that row
  // names the element, so the filter needs a second lookup for each item.
  if (workMode == 1) {
    auto table = model.FindTable(kBusiness, isBill ? "ElementBQWorkItem" : "ElementNormWorkItem");
    if (table && table->HasField("ElementID"))
      rows = table->Select([elementID](const zeb::IZEBRecord& r) {
        return !r.IsNull("ElementID") && r.GetAsInteger("ElementID") == elementID;
      });
  } else if (workMode == 0) {
    auto table =
        model.FindTable(kBusiness, isBill ? "ElementBQWorkQtyItem" : "ElementNormWorkQtyItem");
    auto works = model.FindTable(kBusiness, "ElementWorkQty");
    if (table && works && table->HasField("ElementWorkQtyID"))
      rows = table->Select([&works, elementID](const zeb::IZEBRecord& r) {
        // Nulls are turned away before the integer is read, so an item without a work quantity
        // cannot pass for one with some id.
        if (r.IsNull("ElementWorkQtyID")) return false;
        auto work = works->ByID(r.GetAsInteger("ElementWorkQtyID"));
        return work && !work->IsNull("ElementID") && work->GetAsInteger("ElementID") == elementID;
      });
  }
  std::vector<TVPQElementWorkRow> out;
  if (!rows) return out;
  for (int i = 0; i < rows->Count(); ++i) {
    auto row = rows->Item(i);
    // Norm items of drawn elements keep their code in "_Code".
    const std::string code =
        row->HasField("_Code") ? FormulaTextOf(*row, "_Code") : FormulaTextOf(*row, "Code");
    out.push_back({code, FormulaTextOf(*row, "QtyExpr")});
  }
  return out;
}

bool TVPQFormulaSource::HasExprRows(std::int32_t elementID, TVPQQtyKind kind) const {
  return FModel &&
         !ElementWorkRows(*FModel, FWorkMode, elementID, kind == TVPQQtyKind::qkBill).empty();
}

// The result follows the table order of the work items, not the order of codes. With codes
// "A1/B2,C3" and rows A1 "2*3" and C3 "5", "A1/" is found in the first entry and C3 equals the
// second, giving "2*3,5".
std::string TVPQFormulaSource::ExprText(std::int32_t elementID, TVPQQtyKind kind,
                                        const std::string& codes) const {
  if (codes.empty() || !FModel) return {};
  const auto rows = ElementWorkRows(*FModel, FWorkMode, elementID, kind == TVPQQtyKind::qkBill);
  std::vector<std::string> parts;
  for (const auto& row : rows) {
    // An empty code would turn the searches below into a search for "/" and match each joined
    // entry.
    if (row.Code.empty()) continue;
    for (const std::string& entry : base::SplitString(codes, ',')) {
      const bool matches = base::SameText(entry, row.Code) ||
                           entry.find(row.Code + "/") != std::string::npos ||
                           entry.find("/" + row.Code) != std::string::npos;
      if (matches) parts.push_back(row.QtyExpr);
    }
  }
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? "," : "") + parts[i];
  return text;
}

std::vector<TVPQQtyDiffFlags> QtyDiffFlags(const TVPQFormulaQtys& self,
                                           const TVPQFormulaQtys& other) {
  std::vector<TVPQQtyDiffFlags> flags(self.size(), TVPQQtyDiffFlags{});
  if (self.empty() || other.empty()) return flags;
  for (std::size_t i = 0; i < self.size(); ++i) {
    const TVPQFormulaQty& mine = self[i];
    // Takes the first quantity of that name, so several of self's quantities with one name are
    // compared with the same partner.
    auto found = std::find_if(other.begin(), other.end(), [&](const TVPQFormulaQty& q) {
      return base::SameText(q.Name, mine.Name);
    });
    TVPQQtyDiffFlags& f = flags[i];
    if (found == other.end()) {
      // The other four flags stay clear, since there is nothing to compare the texts with.
      f[4] = true;
      continue;
    }
    f[0] = !base::SameText(mine.DetailExpr, found->DetailExpr);
    f[1] = !base::SameText(mine.Expr, found->Expr);
    // Compares the shown texts, not the doubles: 1.00001 and 1.00004 both read "1.0000" and count
    // as equal.
    f[2] = QtyText(mine.Qty) != QtyText(found->Qty);
    f[3] = !base::SameText(mine.Unit, found->Unit);
  }
  return flags;
}

std::string QtyEntryText(const TVPQFormulaQty& qty) {
  return qty.Name + "(" + qty.Unit + ")";
}

// QtyDiffFlags compares these texts too, so another format here also changes which quantities
// count as different.
std::string QtyText(double qty) {
  return base::FormatFloat("0.0000", qty);
}

// At 15 per character the width of 360 holds 24. 30 characters give 1.25, rounded to 1, and so the
// height 18; 60 give 2.5, rounded to 2, and 24; 61 give about 2.54, rounded to 3, and 36.
std::int32_t FormulaRowHeight(std::string_view formula, std::int32_t current) {
  const auto length = static_cast<std::int64_t>(base::GbkLength(formula));
  if (length * kCharWidth <= kFormulaColWidth) return current;
  const std::int64_t lines =
      base::Round(static_cast<double>(length * kCharWidth) / kFormulaColWidth);
  return lines < 2 ? kRowHeight : static_cast<std::int32_t>(kLineHeight * lines);
}

std::string ElementEntryText(const std::string& name, std::int32_t edoID,
                             const std::string& axisText) {
  return base::Format("%s (%d) %s", {name, edoID, axisText});
}

std::string PartEntryText(const std::string& name, std::int32_t edoID) {
  return base::Format("%s (%d)", {name, edoID});
}

std::string FinishEdoEntryText(std::int32_t edoID, const std::string& axisText) {
  return base::Format("(%d)%s", {edoID, axisText});
}

// Undoes FinishEdoEntryText: in "(12)A" the brackets stand at 0 and 3, so the two characters from
// 1 on are read as 12. Text between the brackets that is no integer gives an empty result.
std::optional<std::int32_t> FinishEntryID(std::string_view entry) {
  const auto open = entry.find('(');
  // The search starts at the opening bracket, so a ")" in front of it is not taken for its
  // partner.
  const auto close = entry.find(')', open == std::string_view::npos ? 0 : open);
  if (open == std::string_view::npos || close == std::string_view::npos) return std::nullopt;
  std::int32_t id = 0;
  if (!base::TryStrToInt(entry.substr(open + 1, close - open - 1), id)) return std::nullopt;
  return id;
}

std::string FinishNameOf(std::string_view stored) {
  // Without a ";" the search gives npos and the whole text is kept. "A^$;B" becomes "A^$" here and
  // "A" below.
  const std::string first(stored.substr(0, stored.find(';')));
  return base::StringReplace(first, "^$", "", true, false);
}

}  // namespace vpq
