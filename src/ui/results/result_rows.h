#pragma once

// The rows of the bill and norm difference tables as the editors and the mark colours see
// them: one node per shown or hidden row of the five-level tree (item, its two input-method
// rows, their floors, the floors' elements and the elements' drawn elements), carrying the
// user's entries (confirmed value, remark, attachment reference, mark colour) and the keys
// they are stored under. The table that binds these rows to the compared records of the
// data pool copies the entries back into the records.
//
// Nodes are owned by a TVPQResultRows container; links between them never own.

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "compare/results/result_intf.h"

namespace vpq {

struct TVPQResultRow {
  TVPQGridLevel Level = TVPQGridLevel::glNone;
  std::string RowKey;
  std::string MarkKey;
  std::string ConfirmKey;
  std::string Remark;
  std::string Attachment;
  std::int32_t MarkColor = 0;
  double ConfirmValue = 0;
  // The confirmed value was typed by the user and differs from the audited quantity.
  bool ConfirmChanged = false;
  double AuditQty = 0;

  // Item rows.
  bool IsMerged = false;
  // The parts of a merged item, separated by "/".
  std::string MergedText;
  TVPQResultRow* DrawingInput = nullptr;
  TVPQResultRow* TableInput = nullptr;
  std::vector<TVPQResultRow*> DrawingFloors;
  std::vector<TVPQResultRow*> TableFloors;

  // Floor rows: the item; element rows: the floor; drawn-element rows: the element.
  TVPQResultRow* Owner = nullptr;
  bool IsTableInput = false;
  // A row of a measure item (措施项目).
  bool IsMeasure = false;
  std::string Unit;
  // Floor rows: their elements; element rows: their drawn elements.
  std::vector<TVPQResultRow*> Elements;
};

using TVPQRowsByKey = std::unordered_map<std::string, TVPQResultRow*>;

class TVPQResultRows {
 public:
  // An item row whose row, mark and confirm keys are key, with its two input-method rows
  // (keys key + ";0" and key + ";-1", "'" written "^$").
  TVPQResultRow& AddItem(TVPQGridLevel level, const std::string& key, double auditQty);
  // A floor of the item's drawing-input or table-input rows.
  TVPQResultRow& AddFloor(TVPQResultRow& item, bool isTableInput, const std::string& key,
                          double auditQty);
  // An element of a floor (glElement), or a drawn element of an element (glEDO).
  TVPQResultRow& AddChild(TVPQResultRow& owner, const std::string& key, double auditQty);

  const std::vector<TVPQResultRow*>& Items() const { return FItems; }
  // Every row, items first then their subtrees, in display order.
  std::vector<TVPQResultRow*> AllRows() const;

 private:
  std::deque<TVPQResultRow> FRows;
  std::vector<TVPQResultRow*> FItems;
};

// The key an input-method row of an item is stored under.
std::string InputMethodKey(const std::string& itemKey, bool isTableInput);

// Every row under the items, shown or hidden, by RowKey and by MarkKey. The loads must get
// all rows: a row missing from the map loses its stored remark and attachment.
TVPQRowsByKey RowsByKey(const std::vector<TVPQResultRow*>& items);
TVPQRowsByKey RowsByMarkKey(const std::vector<TVPQResultRow*>& items);

}  // namespace vpq
