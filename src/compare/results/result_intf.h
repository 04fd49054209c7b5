#pragma once

// How the difference-analysis module talks to its upper tables and its lower detail tabs.
// The element, bill and norm difference tables are result grids; the element table and the
// element-type summary table answer the quantity choice; the four detail tabs follow the
// row the upper table selected. Tables and tabs are owned by the module; these interfaces
// never own them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace grids {
class IGridControl;
}

namespace vpq {

// What a result-grid row stands for.
enum class TVPQGridLevel : std::uint8_t {
  glNone = 0,
  glBill,
  glNorm,
  glModel,
  glEntType,
  glFloor,
  glElement,
  glEDO,
  glQty
};

// Which table answers: the element table, the bill table or the norm table.
enum class TVPQTableKind : std::uint8_t { tkElement = 0, tkBill = 1, tkNorm = 2 };
// Which work quantities a table shows.
enum class TVPQQtyKind : std::uint8_t { qkBill = 0, qkNorm = 1 };

inline constexpr std::int32_t kNoFinishElementType = -1;

// The work-item codes a table collected for a drawn element of one side at the last row
// selection (bill codes from the bill table, norm codes from the norm table).
using TVPQKeyReader = std::function<void(std::int32_t edoID, bool sideA, std::string& billCodes,
                                         std::string& normCodes)>;

// A table's new row: its grid, level, kinds, key reader (may be empty), the room-finish kind
// shown (kNoFinishElementType for none), and whether another row was chosen (false when only
// the room-finish kind of the same row changed).
using TVPQRowChangedEvent = std::function<void(
    grids::IGridControl* grid, TVPQGridLevel level, TVPQTableKind tableKind, TVPQQtyKind qtyKind,
    const TVPQKeyReader& keyReader, std::int32_t finishElementType, bool newRow)>;

// The module's maximise callback: 0 maximises the upper half, 1 the lower half, 2 restores.
enum class TVPQPanelMaximize : std::uint8_t { pmUpper = 0, pmLower = 1, pmRestore = 2 };
using TVPQSetPanelMaximized = std::function<void(TVPQPanelMaximize which)>;

// The caption of a table's or tab's maximise menu item.
inline constexpr char kCaptionRestore[] = "还原(&Z)";
inline constexpr char kCaptionMaximize[] = "最大化(&Z)";
inline const char* MaximizeCaption(bool maximized) {
  return maximized ? kCaptionRestore : kCaptionMaximize;
}

// How a search matches: by element name, by item code, by item name.
enum class TVPQSearchMode : std::uint8_t { smElementName = 0, smItemCode = 1, smItemName = 2 };

// One line of the search form's hit list: floor and element name, or code and name.
struct TVPQFoundRow {
  std::string Text1;
  std::string Text2;
};
using TVPQFoundRows = std::vector<TVPQFoundRow>;

// Levels ExpandTo understands: the element table 1 floor, 2 element, 3 drawn element; the
// bill and norm tables 0 item, 2 floor, 3 element, 4 drawn element.
using TVPQExpandLevel = std::int32_t;

// A drawn element picked in a model view: its id, its element type and that type's name.
struct TVPQPickedEDO {
  std::int32_t EDOID = 0;
  std::int32_t EntTypeID = 0;
  std::string EntTypeName;
};
using TVPQPickedEDOs = std::vector<TVPQPickedEDO>;

namespace results {
struct TVPQUIStateMemento;
}

class IVPQResultGridColInfos;

class IVPQResultGridIntf {
 public:
  virtual ~IVPQResultGridIntf() = default;

  // The bill and norm tables' column infos; nil for the element table.
  virtual std::shared_ptr<IVPQResultGridColInfos> GetColInfos() = 0;
  virtual TVPQGridLevel GetCurrentLevel() = 0;
  virtual TVPQTableKind GetTableKind() = 0;
  virtual TVPQQtyKind GetQtyKind() = 0;
  // Always kNoFinishElementType for the bill and norm tables.
  virtual std::int32_t GetFinishElementType() = 0;
  virtual TVPQRowChangedEvent GetOnRowChanged() = 0;
  // Empty for the element table.
  virtual TVPQKeyReader GetKeyReader() = 0;
  // Whether the table can serve a module action now (by the action's name).
  virtual bool IsActionEnabled(std::string_view actionName) = 0;
  // Fills hits with the rows found and keys with each hit's row key.
  virtual void Find(const std::string& text, bool sideA, TVPQSearchMode mode, bool wholeMatch,
                    std::vector<std::string>& keys, TVPQFoundRows& hits) = 0;
  // Goes to the row of keys[hitIndex] and focuses its cell in column col (with ctrlHeld the
  // bill and norm tables add the cell to the selection); false when no shown row has the
  // key.
  virtual bool GoToFound(std::int32_t col, int hitIndex, bool ctrlHeld,
                         const std::vector<std::string>& keys) = 0;
  virtual void ExpandTo(TVPQExpandLevel level) = 0;
  virtual void ExportToExcel() = 0;
  // Selects the rows of the drawn elements picked in one side's view (sideA: the audit side);
  // append keeps the rows selected so far. The rows selected before and the module's view
  // state (moduleState) are kept for BackFromLocate.
  virtual void LocateSelected(bool sideA, const TVPQPickedEDOs& edos, bool append,
                              const results::TVPQUIStateMemento& moduleState) = 0;
  virtual void BackFromLocate() = 0;
  virtual void ShowSumOfSelected() = 0;
  virtual void FreeRowCache() = 0;
  virtual void SetOnRowChanged(TVPQRowChangedEvent handler) = 0;
  // Re-applies the current selection, which sends the row again.
  virtual void RefreshSelection() = 0;
  virtual void FocusGrid() = 0;
  // The maximise menu item reads MaximizeCaption(value).
  virtual void SetMaximized(bool value) = 0;
  virtual void GetLocatedKeys(std::vector<std::string>& list, bool sideA) = 0;
  virtual void LocateInModellingProgram(bool sideA) = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  // Rebuilds the rows (the element table does nothing).
  virtual void ReloadRows() = 0;
};

class IVPQEntCompareResultIntf {
 public:
  virtual ~IVPQEntCompareResultIntf() = default;
  virtual void SelectQuantities() = 0;
  virtual void ShowBillQuantities() = 0;
  virtual void ShowNormQuantities() = 0;
};

class IVPQRowDetailIntf {
 public:
  virtual ~IVPQRowDetailIntf() = default;
  // The upper table's new row; keyReader may be empty.
  virtual void RowChanged(TVPQGridLevel level, TVPQTableKind tableKind, TVPQQtyKind qtyKind,
                          const TVPQKeyReader& keyReader, std::int32_t finishElementType,
                          bool newRow) = 0;
  virtual void SetSelectionTexts(const std::string& textA, const std::string& textB) = 0;
  virtual void SetMaximized(bool value) = 0;
};

}  // namespace vpq
