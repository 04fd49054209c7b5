#pragma once
// Row visibility controllers of the difference tables: each active controller walks the data
// behind one table and clears the visibility flags of what it rejects (the difference filter
// and the finish filter assign the flags of the levels they cover). Tables make everything
// visible first, run their controllers in list order, then rebuild their rows.
//
// The element table's controllers work on the element difference provider's current
// element-type group and its floor, element and drawn-element groups. The bill and norm
// tables' controllers work on the pool's item trees, whose flags live in a TVPQWorkRowFlags.

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compare/edo_compare_result.h"
#include "compare/results/element_provider.h"
#include "compare/results/filter_params.h"
#include "ui/results/bill_norm_rows.h"
#include "ui/results/named_list.h"
#include "ui/results/result_table_support.h"

namespace vpq {
class TVPQRoomFinishRelation;
}

namespace vpq::results {

class TVPQQtyVisibleController {
 public:
  virtual ~TVPQQtyVisibleController() = default;
  bool Active = false;
  // The frame's filter parameters (not owned).
  const TVPQFilterParams* Params = nullptr;

  // Element table; the provider's current element-type group is the root.
  virtual void ApplyToGroups(TVPQEntReportQtyGridProvider&) {}
  // Bill and norm tables.
  virtual void ApplyToRecords(TVPQCompareDataPool&) {}
};

// Marks yellow, green and blue (0 is no mark).
using TVPQMarkSet = std::bitset<256>;
TVPQMarkSet DefaultMarkSet();

// Common parents of the bill and norm mark and reason controllers.
class TVPQMarkQtyVisibleController : public TVPQQtyVisibleController {};
class TVPQReasonQtyVisibleController : public TVPQQtyVisibleController {
 public:
  std::string ReasonText;
};

// Keeps the groups whose quantity QtyName meets the difference (or amplitude) condition at
// the parameters' level (1 floor, 2 element, 3 drawn element); a group above that level stays
// visible while any group below it does. Values are compared as the table shows them (4
// decimals); an amplitude is a fraction (1.0 = 100 %). Doors, windows, openings and slab
// holes are left alone at drawn-element level.
class TVPQQtyDiffVisibleController : public TVPQQtyVisibleController {
 public:
  void ApplyToGroups(TVPQEntReportQtyGridProvider& provider) override;
};

class TVPQMarkVisibleController : public TVPQQtyVisibleController {
 public:
  TVPQMarkSet MarkSet = DefaultMarkSet();
  void ApplyToGroups(TVPQEntReportQtyGridProvider& provider) override;
};

// Keeps drawn elements whose reason contains the reason text, and their parents; an element
// also stays by its own reason.
class TVPQReasonVisibleController : public TVPQQtyVisibleController {
 public:
  std::string ReasonText;
  void ApplyToGroups(TVPQEntReportQtyGridProvider& provider) override;
};

// Hides the drawn elements that are room finishes on both sides; a parent stays visible while
// any of its children does.
class TVPQFinishVisibleController : public TVPQQtyVisibleController {
 public:
  explicit TVPQFinishVisibleController(TVPQRoomFinishRelation* relation) : FRelation(relation) {}
  void ApplyToGroups(TVPQEntReportQtyGridProvider& provider) override;

 private:
  TVPQRoomFinishRelation* FRelation;
};

template <bool Bill>
class TVPQWorkMarkVisibleController : public TVPQMarkQtyVisibleController {
 public:
  explicit TVPQWorkMarkVisibleController(TVPQWorkRowFlags& flags) : FFlags(flags) {}
  TVPQMarkSet MarkSet = DefaultMarkSet();
  void ApplyToRecords(TVPQCompareDataPool& pool) override;

 private:
  TVPQWorkRowFlags& FFlags;
};
using TVPQBillMarkVisibleController = TVPQWorkMarkVisibleController<true>;
using TVPQNormMarkVisibleController = TVPQWorkMarkVisibleController<false>;

template <bool Bill>
class TVPQWorkReasonVisibleController : public TVPQReasonQtyVisibleController {
 public:
  explicit TVPQWorkReasonVisibleController(TVPQWorkRowFlags& flags) : FFlags(flags) {}
  void ApplyToRecords(TVPQCompareDataPool& pool) override;

 private:
  TVPQWorkRowFlags& FFlags;
};
using TVPQBillReasonVisibleController = TVPQWorkReasonVisibleController<true>;
using TVPQNormReasonVisibleController = TVPQWorkReasonVisibleController<false>;

class TVPQQtyVisibleControllers : public TVPQNamedList<TVPQQtyVisibleController> {
 public:
  // Every active controller, in list order.
  void ApplyToGroups(TVPQEntReportQtyGridProvider& provider);
  void ApplyToRecords(TVPQCompareDataPool& pool);
};

// The element table's list: "FinishInRoomFilter", "QtyDiffFilter", "MarkFilter",
// "ReasonFilter".
void RegisterElementVisibleControllers(TVPQQtyVisibleControllers& list,
                                       TVPQRoomFinishRelation* relation);
// Hands each controller of the element table's list its parameters and their active flag
// (the reason controller also its reason text).
void PrepareElementVisibleControllers(TVPQQtyVisibleControllers& list,
                                      const TVPQFilterParamsContainer& params);
// The bill or norm table's list: "MarkFilter", "ReasonFilter".
void RegisterWorkVisibleControllers(TVPQQtyVisibleControllers& list, bool isBill,
                                    TVPQWorkRowFlags& flags);

}  // namespace vpq::results
