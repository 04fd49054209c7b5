/*
 * Shows the gathered work quantities in one grid. FReport collects the items and builds the pages,
 * and ShowPages wraps the first page as a grid report and fits the columns. The detail switch
 * takes effect at the next Rebuild, and its last state passes from a closed frame to the next one
 * through a file-level flag.
 */
#include "report/gui/query_work_qty_frame.h"

#include <QVBoxLayout>

#include "report/gui/lur_extend_grid.h"
#include "report/lur_page_extend_report.h"

namespace lur {

namespace {

// Whether the last frame showed the elements behind the items; a new frame starts so.
bool gWorkQtyLastShowDetail = false;
// Pixels per millimetre of the report's column widths in the grid.
constexpr double kWorkQtyPixelsPerUnit = 4;

}  // namespace

TQueryWorkQtyDataFrm::TQueryWorkQtyDataFrm(QWidget* owner, TWorkQtyStoreReader store,
                                           std::shared_ptr<zeb::IZEBDatabase> business)
    : QWidget(owner), FReport(std::move(store), std::move(business)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FGrid = new TLURExtendGrid(this);
  layout->addWidget(FGrid);
  FReport.SetShowDetail(gWorkQtyLastShowDetail);
}

// With several frames open, the one destroyed last decides how the next one starts.
TQueryWorkQtyDataFrm::~TQueryWorkQtyDataFrm() {
  gWorkQtyLastShowDetail = FReport.ShowDetail();
}

void TQueryWorkQtyDataFrm::SetEntType(std::int32_t entType,
                                      const std::vector<mxt::TMXTElementDrawObj*>& edos,
                                      mxt::TMXTEDOContainer* container) {
  FReport.SetEntType(entType, WorkQtyDrawnElementsOf(edos, container));
  ShowPages();
}

void TQueryWorkQtyDataFrm::Rebuild() {
  FReport.Rebuild();
  ShowPages();
}

void TQueryWorkQtyDataFrm::ShowPages() {
  // Nothing built or no pages: the grid is unbound, so the rows of an earlier selection do not
  // stay on screen.
  if (!FReport.Pages() || FReport.Pages()->PageCount() == 0) {
    FGrid->Rebuild(nullptr);
    return;
  }
  FGrid->Rebuild(std::make_shared<TLURPageExtendReport>(
      FReport.Pages()->Page(0), FReport.HeaderRows(), kWorkQtyPixelsPerUnit));
  // Columns 0 and 1 keep their laid-out widths.
  FGrid->FitColumnsFrom(2);
}

}  // namespace lur
