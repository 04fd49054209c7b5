/*
 * Builds the four upper tables and the detail tabs of the module from whatever makers have been
 * registered. The setters fill one registry shared by the whole program, and MakeTable and
 * MakeDetail read it when the module is built, so a maker has to be registered before the module
 * that should use it is created. For tables the choice goes from the registered maker to a
 * built-in frame (bill and summary only) to a blank panel; detail tabs go straight from the maker
 * to the empty view.
 */
#include "ui/results/gui/qty_compare_parts.h"

#include <QWidget>
#include <array>

#include "base/exception.h"

#include "ui/results/gui/bill_qty_frame.h"
#include "ui/results/gui/sum_ent_type_frame.h"

namespace vpq {

namespace {

// A table whose package is not in the program yet: a blank panel.
class TVPQBlankTable : public IVPQModuleTable {
 public:
  // The panel belongs to its Qt parent; this object only points to it and does not delete it.
  TVPQBlankTable(QWidget* parent, const char* name) : FWidget(new QWidget(parent)) {
    FWidget->setObjectName(name);
  }
  QWidget* Widget() const override { return FWidget; }

 private:
  QWidget* FWidget;
};

struct TMakers {
  // Indexed by the enum's value, so the size follows TVPQTablePart: tpElement is 0 and tpBill is
  // 3.
  std::array<VPQQtyCompareParts::TTableMaker, 4> Tables;
  std::array<VPQQtyCompareParts::TDetailMaker, kLowerTabCount> Details;
  VPQQtyCompareParts::TSearch Search;
};

// A static inside the function is built on first use, so a maker can also be registered while
// other units' globals are still being initialised.
TMakers& Makers() {
  static TMakers makers;
  return makers;
}

}  // namespace

namespace VPQQtyCompareParts {

void SetTableMaker(TVPQTablePart part, TTableMaker maker) {
  Makers().Tables[static_cast<std::size_t>(part)] = std::move(maker);
}

void SetDetailMaker(TVPQLowerTab tab, TDetailMaker maker) {
  Makers().Details[static_cast<std::size_t>(tab)] = std::move(maker);
}

void SetSearch(TSearch search) {
  Makers().Search = std::move(search);
}

const TSearch& Search() {
  return Makers().Search;
}

std::unique_ptr<IVPQModuleTable> MakeTable(TVPQTablePart part, QWidget* parent,
                                           std::shared_ptr<orva::IORVABaseProject> project) {
  // A comparison without result data (none loaded) gets blank tables rather than no module.
  try {
    // The project is copied into the maker, not moved, because the built-in frames below still
    // need it when the maker answers nil.
    if (const auto& maker = Makers().Tables[static_cast<std::size_t>(part)])
      if (auto table = maker(parent, project)) return table;
    if (project && part == TVPQTablePart::tpBill)
      return std::make_unique<TVPQBillQtyFrame>(parent, std::move(project));
    if (project && part == TVPQTablePart::tpSummary)
      return std::make_unique<TVPQSumEntTypeQtyGridFrame>(parent, std::move(project));
  } catch (const base::Exception&) {
  }
  // Reached when there is no project, when the part has no built-in frame, or after a
  // base::Exception; other exception types pass on to the caller.
  switch (part) {
    case TVPQTablePart::tpBill:
      return std::make_unique<TVPQBlankTable>(parent, "BillQtyFrame");
    case TVPQTablePart::tpElement:
      return std::make_unique<TVPQBlankTable>(parent, "EntReportQtyGridFrame");
    case TVPQTablePart::tpSummary:
      return std::make_unique<TVPQBlankTable>(parent, "SumEntTypeQtyGridFrame");
    default:
      return std::make_unique<TVPQBlankTable>(parent, "NormQtyFrame");
  }
}

std::unique_ptr<IVPQModuleDetail> MakeDetail(TVPQLowerTab tab, QWidget* parent,
                                             std::shared_ptr<orva::IORVABaseProject> project) {
  if (const auto& maker = Makers().Details[static_cast<std::size_t>(tab)])
    if (auto detail = maker(parent, std::move(project))) return detail;
  return std::make_unique<TVPQEmptyDetailView>(parent);
}

}  // namespace VPQQtyCompareParts

TVPQEmptyDetailView::TVPQEmptyDetailView(QWidget* parent) : FWidget(new QWidget(parent)) {}

void TVPQEmptyDetailView::RowChanged(TVPQGridLevel level, TVPQTableKind tableKind,
                                     TVPQQtyKind qtyKind, const TVPQKeyReader& keyReader,
                                     std::int32_t finishElementType, bool newRow) {
  // Replaces the previous row, while RowCount goes up on each call, also when newRow is false.
  LastRow = {level, tableKind, qtyKind, keyReader, finishElementType, newRow};
  ++RowCount;
}

void TVPQEmptyDetailView::SetSelectionTexts(const std::string& textA, const std::string& textB) {
  TextA = textA;
  TextB = textB;
}

}  // namespace vpq
