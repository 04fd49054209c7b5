/*
 * Select sends each chosen row down the result tree by its level, through groups, floors and
 * elements, until SelectEdo handles the drawn-element records at the bottom. SelectEdo is where
 * the drawn elements are selected in the models, the codes go into FCodes and the locate rows into
 * FEdos; a new selection empties all three first. LocateInModellingProgram takes such rows and a
 * table-input flag as its request. SaveRows and FindSavedRows carry a selection over to another
 * row list by level name and key, while RowsListingEdos leads from drawn elements back to rows.
 */
#include "ui/results/work_locate.h"

#include <algorithm>

#include "base/str_utils.h"
#include "compare/vpq_project_intf.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"
#include "model/core/selection_set.h"
#include "projects/takeoff_project.h"
#include "ui/results/formula_view.h"

namespace vpq {

namespace {

// Start floor numbers from here on count as unset.
constexpr std::int32_t kUnsetStartFloor = 1000;

template <class R>
setup::TORVAPQLocateRow LocateRowOfRecord(const R& r) {
  setup::TORVAPQLocateRow row;
  row.IDsA = r.EDOIDsA;
  row.IDsB = r.EDOIDsB;
  row.SecondA = r.EDOTextsA;
  row.SecondB = r.EDOTextsB;
  row.Text1 = r.ReasonText;
  row.Text2 = r.Remark;
  row.IsItemRow = r.IsNMItem;
  // For item rows these sort numbers serve as start floors: LocateInModellingProgram compares them
  // with kUnsetStartFloor.
  row.ValueA = r.SortNoA;
  row.ValueB = r.SortNoB;
  row.First = r.FloorID;
  row.Second = r.ElementTypeID;
  return row;
}

}  // namespace

std::int32_t ElementOfEdo(const zeb::IZEBModel& model, std::int32_t edoID) {
  auto draws = model.FindTable("Business", "ElementDrawObj");
  auto draw = draws ? draws->ByID(edoID) : nullptr;
  if (!draw || !draw->HasField("ElementID") || draw->IsNull("ElementID")) return -1;
  return draw->GetAsInteger("ElementID");
}

setup::TORVAPQLocateRow LocateRowOf(const TVPQEDOCompareBQWorkQtyRecord& record) {
  return LocateRowOfRecord(record);
}

setup::TORVAPQLocateRow LocateRowOf(const TVPQEDOCompareWorkQtyRecord& record) {
  return LocateRowOfRecord(record);
}

// Order and repeats are kept: "12, x,7,7" gives 12, 7, 7, as each piece is trimmed before it is
// read as a number.
std::vector<std::int32_t> IdList(std::string_view text) {
  std::vector<std::int32_t> ids;
  for (const std::string& item : base::SplitString(text, ',')) {
    std::int32_t id = 0;
    if (base::TryStrToInt(base::Trim(item), id)) ids.push_back(id);
  }
  return ids;
}

void LocateInModellingProgram(const std::string& projectPath, bool sideA,
                              const std::vector<setup::TORVAPQLocateRow>& rows, bool allTableInput,
                              const setup::TEDODescription& description) {
  namespace ipc = setup::TORVAPQInterprocessCommunication;
  if (!allTableInput) {
    ipc::LocateElements(projectPath, sideA, rows, true, description);
    return;
  }
  // An unset start floor names no floor to show: such entries are not asked for.
  std::vector<setup::TORVAPQLocateRow> entries;
  // The start floor of the requested side decides, so an entry can be left out for one side and
  // kept for the other. 999 still passes, 1000 does not. When none is left, LocateItem is still
  // called, with an empty list.
  for (const auto& row : rows)
    if (row.IsItemRow && (sideA ? row.ValueA : row.ValueB) < kUnsetStartFloor)
      entries.push_back(row);
  ipc::LocateItem(projectPath, sideA, entries);
}

void TVPQRowCodes::Clear() {
  FA.clear();
  FB.clear();
}

void TVPQRowCodes::Add(bool sideA, std::int32_t edoID, const std::string& codes) {
  auto& hash = sideA ? FA : FB;
  auto [it, inserted] = hash.emplace(edoID, codes);
  if (!inserted) it->second += "," + codes;
}

std::string TVPQRowCodes::Codes(bool sideA, std::int32_t edoID) const {
  const auto& hash = sideA ? FA : FB;
  auto found = hash.find(edoID);
  return found != hash.end() ? found->second : std::string();
}

// The returned function holds a pointer to this object, not a copy of the codes. It must not
// outlive the object, and it sees whatever Clear and Add have done by the time it is called.
TVPQKeyReader TVPQRowCodes::Reader(bool isBill) const {
  return [this, isBill](std::int32_t edoID, bool sideA, std::string& billCodes,
                        std::string& normCodes) {
    if (isBill) {
      billCodes = Codes(sideA, edoID);
    } else {
      billCodes.clear();
      normCodes = Codes(sideA, edoID);
    }
  };
}

std::string PartWorkCodes(const zeb::IZEBModel& model, std::int32_t partEdoID, bool isBill) {
  const std::int32_t element = ElementOfEdo(model, partEdoID);
  if (element < 0) return {};
  std::string codes;
  for (const auto& row : ElementWorkRows(model, WorkModeOf(model), element, isBill))
    codes += (codes.empty() ? "" : ",") + row.Code;
  return codes;
}

template <bool Bill>
void TVPQWorkSelection<Bill>::SelectEdo(const typename TTree::EDO& record,
                                        IVPQModelSelection& models) {
  const setup::TORVAPQLocateRow edo = LocateRowOf(record);
  // Table-input records skip the models and the codes but still join FEdos below, from which
  // Select works out FAllTableInput.
  if (!record.IsNMItem) {
    for (bool sideA : {true, false}) {
      for (std::int32_t id : IdList(sideA ? edo.IDsA : edo.IDsB)) {
        std::vector<std::int32_t> parts;
        // False also means already selected, so an id reached twice, as through a floor row and
        // one of its element rows, does not get its code appended a second time.
        if (!models.SelectEdo(sideA, id, parts)) continue;
        // A plain drawn element takes the code of this table row. One composed of parts files
        // codes under the part ids instead, each with its own work codes from PartCodes, and
        // nothing under its own id.
        if (parts.empty()) {
          FCodes.Add(sideA, id, record.Code);
          continue;
        }
        for (std::int32_t part : parts) {
          const std::string codes = models.PartCodes(sideA, part);
          if (!codes.empty()) FCodes.Add(sideA, part, codes);
        }
      }
    }
  }
  // Identity is the record's address, so selecting an element row together with one of its
  // drawn-element rows lists the record once. FEdoRecords and FEdos must grow together.
  if (std::find(FEdoRecords.begin(), FEdoRecords.end(), &record) == FEdoRecords.end()) {
    FEdoRecords.push_back(&record);
    FEdos.push_back(edo);
  }
}

template <bool Bill>
void TVPQWorkSelection<Bill>::SelectElement(const typename TTree::Ent& element, bool tableInput,
                                            IVPQModelSelection& models) {
  // Table-input elements have no element rows in the models.
  if (!tableInput)
    for (bool sideA : {true, false}) {
      std::vector<std::int32_t> ids;
      for (const auto* edo : element.Children)
        for (std::int32_t id : IdList(sideA ? edo->EDOIDsA : edo->EDOIDsB)) ids.push_back(id);
      models.SelectElementsOf(sideA, ids);
    }
  for (const auto* edo : element.Children) SelectEdo(*edo, models);
}

template <bool Bill>
void TVPQWorkSelection<Bill>::SelectModel(const typename TTree::Model& model, bool tableInput,
                                          IVPQModelSelection& models) {
  for (const auto* floor : model.Children)
    for (const auto* element : floor->Children) SelectElement(*element, tableInput, models);
}

namespace {

// Whether a group, floor or element record lies in the item's table-input group.
template <class TItem>
bool InTableInput(const TItem* item, const void* record) {
  // Matching is by address against the item's second group, its floors and its elements.
  // Drawn-element records are not looked for and give false; that does not matter, because
  // SelectEdo reads IsNMItem from the record instead of taking this flag.
  if (item == nullptr) return false;
  if (record == &item->ModelB) return true;
  for (const auto* floor : item->ModelB.Children) {
    if (record == floor) return true;
    for (const auto* element : floor->Children)
      if (record == element) return true;
  }
  return false;
}

}  // namespace

template <bool Bill>
bool TVPQWorkSelection<Bill>::Select(const std::vector<TRow>& tableRows,
                                     const std::vector<std::int32_t>& rows,
                                     IVPQModelSelection& models) {
  // Only the indices are compared, not the rows behind them. After the table's contents change,
  // Forget has to be called first, or the same indices are taken for the old selection and
  // skipped.
  if (rows == FLast) return false;
  FLast = rows;
  if (rows.empty()) return false;
  FLevel = TVPQGridLevel::glNone;
  bool anyEdo = false;
  models.Clear();
  FCodes.Clear();
  FEdos.clear();
  FEdoRecords.clear();
  models.BeginUpdate();
  // The destructor pairs EndUpdate with BeginUpdate on each way out, including an exception from a
  // model call.
  struct TEnd {
    IVPQModelSelection& Models;
    ~TEnd() { Models.EndUpdate(); }
  } end{models};
  using Item = typename TTree::Item;
  for (std::int32_t index : rows) {
    if (index < 0 || index >= static_cast<std::int32_t>(tableRows.size())) continue;
    const TRow& row = tableRows[static_cast<std::size_t>(index)];
    const auto* item = static_cast<const Item*>(row.Item);
    const bool tableInput = InTableInput(item, row.Record);
    // Overwritten for each row in range, so the last one decides; item and group rows then put it
    // back to glNone.
    FLevel = row.Level;
    if (row.Level == TTree::kItemLevel) {
      const auto* record = static_cast<const Item*>(row.Record);
      SelectModel(record->ModelA, false, models);
      SelectModel(record->ModelB, true, models);
      FLevel = TVPQGridLevel::glNone;
    } else if (row.Level == TVPQGridLevel::glModel) {
      SelectModel(*static_cast<const typename TTree::Model*>(row.Record), tableInput, models);
      FLevel = TVPQGridLevel::glNone;
    } else if (row.Level == TVPQGridLevel::glFloor) {
      for (const auto* element : static_cast<const typename TTree::Floor*>(row.Record)->Children)
        SelectElement(*element, tableInput, models);
    } else if (row.Level == TVPQGridLevel::glElement) {
      SelectElement(*static_cast<const typename TTree::Ent*>(row.Record), tableInput, models);
    } else if (row.Level == TVPQGridLevel::glEDO) {
      SelectEdo(*static_cast<const typename TTree::EDO*>(row.Record), models);
      anyEdo = true;
    } else {
      models.Clear();
      break;
    }
  }
  // all_of holds for an empty list, so the check for entries keeps a selection without
  // drawn-element rows from counting as table input.
  FAllTableInput =
      !FEdos.empty() && std::all_of(FEdos.begin(), FEdos.end(),
                                    [](const setup::TORVAPQLocateRow& e) { return e.IsItemRow; });
  // Rows glEDO then glElement end as glEDO, the same as in the reverse order. A floor row in last
  // place keeps glFloor.
  if (anyEdo && FLevel == TVPQGridLevel::glElement) FLevel = TVPQGridLevel::glEDO;
  return true;
}

std::string LevelName(TVPQGridLevel level) {
  switch (level) {
    case TVPQGridLevel::glBill:
      return "glBill";
    case TVPQGridLevel::glNorm:
      return "glNorm";
    case TVPQGridLevel::glModel:
      return "glModel";
    case TVPQGridLevel::glFloor:
      return "glFloor";
    case TVPQGridLevel::glElement:
      return "glElement";
    case TVPQGridLevel::glEDO:
      return "glEDO";
    default:
      return "glNone";
  }
}

// Comparing against LevelName keeps the spelling in one place. A new level needs a case there and
// an entry in this list, or its saved rows come back as glNone.
TVPQGridLevel LevelOfName(std::string_view name) {
  for (TVPQGridLevel level :
       {TVPQGridLevel::glBill, TVPQGridLevel::glNorm, TVPQGridLevel::glModel,
        TVPQGridLevel::glFloor, TVPQGridLevel::glElement, TVPQGridLevel::glEDO})
    if (LevelName(level) == name) return level;
  return TVPQGridLevel::glNone;
}

template <bool Bill>
TVPQSavedRows SaveRows(const std::vector<TVPQWorkQtyRowData<Bill>>& tableRows,
                       const std::vector<std::int32_t>& rows) {
  TVPQSavedRows saved;
  for (std::int32_t index : rows)
    if (index >= 0 && index < static_cast<std::int32_t>(tableRows.size())) {
      const auto& row = tableRows[static_cast<std::size_t>(index)];
      saved.emplace_back(LevelName(row.Level), row.GetRowKey());
    }
  return saved;
}

template <bool Bill>
std::vector<std::int32_t> FindSavedRows(const std::vector<TVPQWorkQtyRowData<Bill>>& tableRows,
                                        const TVPQSavedRows& saved) {
  std::vector<std::int32_t> found;
  for (const auto& [name, key] : saved) {
    const TVPQGridLevel level = LevelOfName(name);
    // A pair saved twice yields the same index twice, because each pair starts its scan from the
    // top again.
    for (std::size_t i = 0; i < tableRows.size(); ++i)
      if (tableRows[i].Level == level && tableRows[i].RowKeyRef() == key) {
        found.push_back(static_cast<std::int32_t>(i));
        break;
      }
  }
  return found;
}

template <bool Bill>
std::vector<std::int32_t> RowsListingEdos(const std::vector<TVPQWorkQtyRowData<Bill>>& tableRows,
                                          const std::vector<std::int32_t>& edoIDs, bool sideA) {
  using EDO = typename TVPQWorkTree<Bill>::EDO;
  std::vector<std::int32_t> found;
  for (std::int32_t id : edoIDs) {
    // The commas on both ends keep an id from matching inside a longer one: ",2," is not found in
    // ",12,120,", while ",12," is.
    const std::string wanted = "," + std::to_string(id) + ",";
    for (std::size_t i = 0; i < tableRows.size(); ++i) {
      if (tableRows[i].Level != TVPQGridLevel::glEDO) continue;
      const auto* record = static_cast<const EDO*>(tableRows[i].Record);
      std::string list;
      // Rebuilding the list through IdList drops blanks and non-numbers, so " 12, x,7" becomes
      // ",12,7" and the text search can rely on one form.
      for (std::int32_t listed : IdList(sideA ? record->EDOIDsA : record->EDOIDsB))
        list += "," + std::to_string(listed);
      if ((list + ",").find(wanted) != std::string::npos)
        found.push_back(static_cast<std::int32_t>(i));
    }
  }
  // The ids lead the order: for ids 7 and 3, rows holding 7 come before those holding 3, and a row
  // holding both appears twice.
  return found;
}

// The template bodies are in this source file, so other files can link only against the
// instantiations listed from here on. A new template function used elsewhere needs its pair here
// too.
template class TVPQWorkSelection<true>;
template class TVPQWorkSelection<false>;
template TVPQSavedRows SaveRows<true>(const std::vector<TVPQWorkQtyRowData<true>>&,
                                      const std::vector<std::int32_t>&);
template TVPQSavedRows SaveRows<false>(const std::vector<TVPQWorkQtyRowData<false>>&,
                                       const std::vector<std::int32_t>&);
template std::vector<std::int32_t> FindSavedRows<true>(const std::vector<TVPQWorkQtyRowData<true>>&,
                                                       const TVPQSavedRows&);
template std::vector<std::int32_t> FindSavedRows<false>(
    const std::vector<TVPQWorkQtyRowData<false>>&, const TVPQSavedRows&);
template std::vector<std::int32_t> RowsListingEdos<true>(
    const std::vector<TVPQWorkQtyRowData<true>>&, const std::vector<std::int32_t>&, bool);
template std::vector<std::int32_t> RowsListingEdos<false>(
    const std::vector<TVPQWorkQtyRowData<false>>&, const std::vector<std::int32_t>&, bool);

}  // namespace vpq
