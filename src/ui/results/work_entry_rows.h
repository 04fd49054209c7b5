#pragma once

// The user's entries of the bill (norm) table as the editors see them: a TVPQResultRow tree
// mirrors the pool's item tree, every record shown or not, so that the confirmed-value,
// remark, attachment and mark editors can work on it; what they change is copied back into
// the records, which the grid shows. Built again before every load of the stored entries.

#include <unordered_map>
#include <vector>

#include "ui/results/bill_norm_rows.h"
#include "ui/results/result_rows.h"

namespace vpq {

template <bool Bill>
class TVPQWorkEntryRows {
 public:
  // Mirrors every item of the pool with its records' keys, quantities and entries.
  void Build(TVPQCompareDataPool& pool);
  // The mirror row of a record (nil for a record not mirrored).
  TVPQResultRow* Find(const void* record) const;
  // One mirror row per table row, in the rows' order.
  std::vector<TVPQResultRow*> RowsOf(const std::vector<TVPQWorkQtyRowData<Bill>>& rows) const;
  TVPQRowsByKey ByKey() const { return RowsByKey(FTree.Items()); }
  TVPQRowsByKey ByMarkKey() const { return RowsByMarkKey(FTree.Items()); }
  // Confirmed values, remarks, attachment references and marks back into the records.
  void CopyBack() const;

 private:
  template <class R>
  TVPQResultRow& Link(TVPQResultRow& row, R& record);

  struct TLink {
    void* Record;
    TVPQGridLevel Level;
  };
  TVPQResultRows FTree;
  std::unordered_map<const void*, TVPQResultRow*> FByRecord;
  std::vector<std::pair<TVPQResultRow*, TLink>> FLinks;
};

using TVPQBillEntryRows = TVPQWorkEntryRows<true>;
using TVPQNormEntryRows = TVPQWorkEntryRows<false>;

extern template class TVPQWorkEntryRows<true>;
extern template class TVPQWorkEntryRows<false>;

}  // namespace vpq
