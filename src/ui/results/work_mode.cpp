/*
 * Grid layouts, element filters and the default list entry are worked out here from plain values,
 * and TVPQWorkMatch compares the item rows of both sides. The kind that ChooseLayout puts in a
 * layout has the same meaning in ItemFilters, where it sets the number of filters, and in the
 * matching, where it picks the code field. Compare stores its results per row and per cell;
 * Painted and RowMatched only read them, so Compare has to run again when the rows change.
 */
#include "ui/results/work_mode.h"

#include "base/format.h"
#include "base/str_utils.h"

namespace vpq {

namespace VPQWorkMode {

std::optional<TVPQWorkLayout> ChooseLayout(int workMode, const std::string& billRule,
                                           const std::string& normRule) {
  // Rules are named by id; a null or 0 id names none.
  auto set = [](const std::string& rule) {
    const std::string text = base::Trim(rule);
    return !text.empty() && text != "0";
  };
  const bool bill = set(billRule);
  if (!bill && !set(normRule)) return std::nullopt;
  if (workMode == 0) {
    if (bill)
      return TVPQWorkLayout{"Config\\workConfig\\QtyModeBQNormConfig.GSF",
                            {"ElementWorkQty", "ElementBQWorkQtyItem", "ElementNormWorkQtyItem"},
                            0};
    return TVPQWorkLayout{"Config\\workConfig\\QtyModeNormConfig.GSF",
                          {"ElementWorkQty", "ElementNormWorkQtyItem"},
                          1};
  }
  if (workMode == 1) {
    if (bill)
      return TVPQWorkLayout{"Config\\workConfig\\WorkModeBQNormConfig.GSF",
                            {"ElementBQWorkItem", "ElementNormWorkItem"},
                            0};
    return TVPQWorkLayout{"Config\\workConfig\\WorkModeNormConfig.GSF", {"ElementNormWorkItem"}, 1};
  }
  return std::nullopt;
}

std::vector<std::string> ItemFilters(int workMode, int kind, std::int32_t elementID) {
  const std::string own = base::Format("(%s = %d)", {std::string("ElementID"), elementID});
  if (workMode == 1) return std::vector<std::string>(kind == 0 ? 2 : 1, own);
  // Work quantities: the items hang on the element's work-quantity rows.
  const std::string items = base::Format(
      "(~%s.%s = %d)", {std::string("ElementWorkQtyID"), std::string("ElementID"), elementID});
  // The order follows the tables in ChooseLayout: work quantities first, then the item tables,
  // with the third filter only for kind 0.
  std::vector<std::string> filters{own, items};
  if (kind == 0) filters.push_back(items);
  return filters;
}

bool IsComposite(std::int32_t elementType) {
  for (std::int32_t t : {1, 43, 44, 45, 51, 52, 53, 80})
    if (t == elementType) return true;
  return false;
}

int DefaultEntry(const std::vector<TVPQWorkEntry>& entries) {
  if (entries.empty()) return -1;
  return entries[0].IsComposite && entries.size() > 1 && entries[1].IsChild ? 1 : 0;
}

TVPQFinishEntry ParseFinishEntry(const std::string& text) {
  TVPQFinishEntry entry;
  const std::size_t semicolon = text.find(';');
  entry.Name = base::StringReplace(text.substr(0, semicolon), "^$", "", true, false);
  if (semicolon != std::string::npos) {
    // "Paint^$;15;3" gives the name Paint and id 15: the id ends at a second semicolon, and text
    // that is no number gives -1.
    std::string id = text.substr(semicolon + 1);
    id = id.substr(0, id.find(';'));
    entry.ElementID = base::StrToIntDef(base::Trim(id), -1);
  }
  return entry;
}

}  // namespace VPQWorkMode

namespace {

// A row that takes no part in matching: no record, no code, or a norm row among bill rows.
bool StandsApart(int kind, const TVPQWorkRow& row) {
  if (!row.HasRecord) return true;
  // Presence of the field counts, not its text, so a bill row with an empty Code still takes part.
  if (kind == 0) return !row.Fields.count("Code") || row.Fields.count("NormItemType");
  return !row.Fields.count("_Code");
}

std::string WorkFieldText(const TVPQWorkRow& row, const std::string& name) {
  auto it = row.Fields.find(name);
  return it == row.Fields.end() ? std::string() : it->second;
}

// Compare writes these keys and Painted looks them up, e.g. "3,QtyExpr", so both must build them
// here.
std::string CellKey(std::size_t row, const std::string& field) {
  return base::Format("%d,%s", {static_cast<std::int32_t>(row), field});
}

}  // namespace

void TVPQWorkMatch::Clear() {
  FMatchedA.clear();
  FMatchedB.clear();
  FDiffA.clear();
  FDiffB.clear();
}

void TVPQWorkMatch::Compare(int kindA, int kindB, const std::vector<TVPQWorkRow>& rowsA,
                            const std::vector<TVPQWorkRow>& rowsB) {
  // Clearing before the kind check leaves both row lists empty when the kinds differ; RowMatched
  // then returns true for any row and nothing is painted.
  Clear();
  if (kindA != kindB) return;
  const int kind = kindA;
  FMatchedA.assign(rowsA.size(), 0);
  FMatchedB.assign(rowsB.size(), 0);
  // Rows apart are set aside before the pairing, so a submitted row that the pairing never
  // reaches is not painted as unmatched for want of a visit.
  for (std::size_t i = 1; i < rowsA.size(); ++i) FMatchedA[i] = StandsApart(kind, rowsA[i]);
  for (std::size_t j = 1; j < rowsB.size(); ++j) FMatchedB[j] = StandsApart(kind, rowsB[j]);
  // With only a title row on one side, the other side's rows stay unmatched and are painted,
  // except those set apart above.
  if (rowsA.size() <= 1 || rowsB.size() <= 1) return;
  const std::string codeField = kind == 0 ? "Code" : "_Code";
  for (std::size_t i = 1; i < rowsA.size(); ++i) {
    if (FMatchedA[i]) continue;
    const std::string code = WorkFieldText(rowsA[i], codeField);
    for (std::size_t j = 1; j < rowsB.size(); ++j) {
      // A row already taken is passed over, so equal codes pair one to one from the top: two rows
      // "A1" against one leave the second unmatched.
      if (FMatchedB[j] || !base::SameText(code, WorkFieldText(rowsB[j], codeField))) continue;
      FMatchedA[i] = FMatchedB[j] = 1;
      std::vector<std::string> fields(std::begin(kWorkComparedFields),
                                      std::end(kWorkComparedFields));
      // Compared only when both rows have it, so its absence on one side is no difference, unlike
      // the fields above.
      if (rowsA[i].Fields.count("MeasureItem") && rowsB[j].Fields.count("MeasureItem"))
        fields.emplace_back("MeasureItem");
      for (const auto& field : fields) {
        // A field one side lacks reads as empty there.
        if (base::SameText(WorkFieldText(rowsA[i], field), WorkFieldText(rowsB[j], field)))
          continue;
        FDiffA.insert(CellKey(i, field));
        FDiffB.insert(CellKey(j, field));
      }
      break;
    }
  }
}

bool TVPQWorkMatch::RowMatched(bool sideA, std::int32_t row) const {
  const auto& matched = sideA ? FMatchedA : FMatchedB;
  if (row < 0 || row >= static_cast<std::int32_t>(matched.size())) return true;
  return matched[static_cast<std::size_t>(row)] != 0;
}

bool TVPQWorkMatch::Painted(bool sideA, std::int32_t row, const std::string& fieldName) const {
  if (row <= 0) return false;
  // An unmatched row is painted whole, even in a column without a field name.
  if (!RowMatched(sideA, row)) return true;
  if (fieldName.empty()) return false;
  return DiffCells(sideA).count(CellKey(static_cast<std::size_t>(row), fieldName)) > 0;
}

}  // namespace vpq
