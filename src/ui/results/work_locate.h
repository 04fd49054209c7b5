#pragma once

// Selection and locate of the bill and norm difference tables, without the grid:
//   - a selection of table rows becomes a level, the drawn-element rows under the rows, the
//     drawn elements selected in both takeoff models and the work codes collected per drawn
//     element (the key reader of the detail tabs);
//   - the request that shows the selection in a side's modelling program (through the
//     locate protocol);
//   - the rows saved before a locate found again, and the rows that list picked drawn
//     elements.
//
// Id and name lists of the records are split at "," only. Ids that go to the models are
// checked integers; other items are skipped.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compare/compare_records.h"
#include "compare/results/result_intf.h"
#include "ui/results/bill_norm_rows.h"
#include "ui/results/result_table_support.h"
#include "ui/setup/locate_protocol.h"

namespace zeb {
class IZEBModel;
}

namespace vpq {

class IVPQProject;


// A drawn-element row as a locate request reads it: its ids and names per side, reason and
// remark; a table-input entry is an item row whose values are the start floor numbers of
// the sides and which names its floor and element type.
setup::TORVAPQLocateRow LocateRowOf(const TVPQEDOCompareBQWorkQtyRecord& record);
setup::TORVAPQLocateRow LocateRowOf(const TVPQEDOCompareWorkQtyRecord& record);

// The items of a "," list that are integers (others are skipped).
std::vector<std::int32_t> IdList(std::string_view text);

// Shows the selected rows in the side's modelling program: the drawn elements through the
// side's locate file, or, when every row is table input, the entry with the lowest start
// floor (an entry whose start floor is unset, 1000 or more, is never asked for).
void LocateInModellingProgram(const std::string& projectPath, bool sideA,
                              const std::vector<setup::TORVAPQLocateRow>& rows, bool allTableInput,
                              const setup::TEDODescription& description);

// The codes collected per drawn element of each side, read back by the detail tabs.
class TVPQRowCodes {
 public:
  void Clear();
  // Appends "," and codes when the element has codes already.
  void Add(bool sideA, std::int32_t edoID, const std::string& codes);
  std::string Codes(bool sideA, std::int32_t edoID) const;
  // The key reader of the bill table (bill codes) or the norm table (norm codes, bill codes
  // emptied).
  TVPQKeyReader Reader(bool isBill) const;

 private:
  std::map<std::int32_t, std::string> FA, FB;
};

// The bill (norm) codes of a part's element in a takeoff model, joined with ",": from the
// work-quantity items in work mode 0, from the work items in work mode 1.
std::string PartWorkCodes(const zeb::IZEBModel& model, std::int32_t partEdoID, bool isBill);
// The element id of a drawn element in a takeoff model; -1 when it has none.
std::int32_t ElementOfEdo(const zeb::IZEBModel& model, std::int32_t edoID);

// The takeoff models as the selection changes them.
class IVPQModelSelection {
 public:
  virtual ~IVPQModelSelection() = default;
  virtual void Clear() = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  // Adds the elements of the drawn elements to the side's record list (once each).
  virtual void SelectElementsOf(bool sideA, const std::vector<std::int32_t>& edoIDs) = 0;
  // Selects the drawn element; false when it was selected already or does not exist. parts
  // gets the distinct part ids of a drawn element composed of parts.
  virtual bool SelectEdo(bool sideA, std::int32_t edoID, std::vector<std::int32_t>& parts) = 0;
  virtual std::string PartCodes(bool sideA, std::int32_t partEdoID) = 0;
  // For locating: the side's takeoff project file, and the Description of a drawn
  // element's element ("" when unknown).
  virtual std::string TakeoffFileName(bool /*sideA*/) { return {}; }
  virtual std::string EDODescription(bool /*sideA*/, std::int32_t /*edoID*/) { return {}; }
};

class TVPQProject;
// The project's two takeoff models as a bill (norm) table selects in them.
std::unique_ptr<IVPQModelSelection> ProjectModelSelection(TVPQProject& project, bool isBill);

// Turns a selection of bill (norm) table rows into the models' selection and the codes.
template <bool Bill>
class TVPQWorkSelection {
 public:
  using TRow = TVPQWorkQtyRowData<Bill>;

  // False (and nothing changes) when rows equal the last selection or are empty (an empty
  // selection still becomes the last one). Otherwise the models select the drawn elements
  // of every row (and the elements of drawing-input rows) and the codes are collected.
  bool Select(const std::vector<TRow>& tableRows, const std::vector<std::int32_t>& rows,
              IVPQModelSelection& models);
  void Forget() { FLast.clear(); }

  // The level of the last selected row (an element row with drawn elements selected counts
  // as a drawn element).
  TVPQGridLevel Level() const { return FLevel; }
  // The selected drawn-element rows, each once, in selection order.
  const std::vector<setup::TORVAPQLocateRow>& Edos() const { return FEdos; }
  bool AllTableInput() const { return FAllTableInput; }
  const TVPQRowCodes& Codes() const { return FCodes; }

 private:
  using TTree = TVPQWorkTree<Bill>;
  void SelectElement(const typename TTree::Ent& element, bool tableInput,
                     IVPQModelSelection& models);
  void SelectModel(const typename TTree::Model& model, bool tableInput, IVPQModelSelection& models);
  void SelectEdo(const typename TTree::EDO& record, IVPQModelSelection& models);

  std::vector<std::int32_t> FLast;
  TVPQGridLevel FLevel = TVPQGridLevel::glNone;
  std::vector<setup::TORVAPQLocateRow> FEdos;
  std::vector<const void*> FEdoRecords;
  bool FAllTableInput = false;
  TVPQRowCodes FCodes;
};

// The level names of saved rows, and back ("glNone" for others).
std::string LevelName(TVPQGridLevel level);
TVPQGridLevel LevelOfName(std::string_view name);
using TVPQSavedRows = std::vector<std::pair<std::string, std::string>>;
// The saved (level name, row key) of rows of the table.
template <bool Bill>
TVPQSavedRows SaveRows(const std::vector<TVPQWorkQtyRowData<Bill>>& tableRows,
                       const std::vector<std::int32_t>& rows);
// For each saved pair in order, the first row of that level and key; pairs without one are
// left out.
template <bool Bill>
std::vector<std::int32_t> FindSavedRows(const std::vector<TVPQWorkQtyRowData<Bill>>& tableRows,
                                        const TVPQSavedRows& saved);
// The drawn-element rows whose side's id list holds one of the ids, top to bottom, once per
// id that they hold.
template <bool Bill>
std::vector<std::int32_t> RowsListingEdos(const std::vector<TVPQWorkQtyRowData<Bill>>& tableRows,
                                          const std::vector<std::int32_t>& edoIDs, bool sideA);

}  // namespace vpq
