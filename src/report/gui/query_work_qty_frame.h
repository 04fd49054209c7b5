#pragma once

// The work quantities of picked drawn elements: their bill items, the norm items under each
// and, on request, the elements behind every item, in one grid. The quantity window owns it,
// switches the details and exports it as a further sheet of its workbook.

#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "report/query_work_qty_report.h"

namespace lur {

class TLURExtendGrid;

class TQueryWorkQtyDataFrm : public QWidget {
  Q_OBJECT

 public:
  TQueryWorkQtyDataFrm(QWidget* owner, TWorkQtyStoreReader store,
                       std::shared_ptr<zeb::IZEBDatabase> business);
  ~TQueryWorkQtyDataFrm() override;

  // Gathers the items of the type's drawn elements and shows them.
  void SetEntType(std::int32_t entType, const std::vector<mxt::TMXTElementDrawObj*>& edos,
                  mxt::TMXTEDOContainer* container);
  // Shows the report anew from the items gathered (after the details were switched).
  void Rebuild();
  bool ShowDetail() const { return FReport.ShowDetail(); }
  void SetShowDetail(bool show) { FReport.SetShowDetail(show); }
  // Writes the report as sheet "(type)做法工程量"; false before anything was built.
  bool Export(ILURExporter& exporter, bool append, const std::string& fileName) {
    return FReport.Export(exporter, append, fileName);
  }

  TLURExtendGrid* Grid() const { return FGrid; }
  const TQueryWorkQtyReport& Report() const { return FReport; }

 private:
  void ShowPages();

  TQueryWorkQtyReport FReport;
  TLURExtendGrid* FGrid;
};

}  // namespace lur
