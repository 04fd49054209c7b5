#pragma once

// The work quantities of picked drawn elements as a report of our engine: bill items with
// code, name, unit and quantity, their norm items under each and, on request, the elements
// behind every item. The figures come from TQueryWorkQtyData through the three temporary
// tables of TQueryWorkQtyTables; nothing is written to the takeoff project.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "report/lur_interface.h"
#include "report/query_work_qty_data.h"
#include "report/query_work_qty_tables.h"

namespace zeb {
class IZEBDatabase;
}

namespace mxt {
class TMXTEDOContainer;
class TMXTElementDrawObj;
}  // namespace mxt

namespace lur {

class TLURMetaData;

// What the gathering reads of picked drawn elements: each with the members that book under
// it (the units of a unit-built element, a room's finishes, a composite's members).
std::vector<TWorkQtyDrawnElement> WorkQtyDrawnElementsOf(
    const std::vector<mxt::TMXTElementDrawObj*>& edos, mxt::TMXTEDOContainer* container);

// Bid modes 0, 1 and 3 list bill items with their norm items under them; the others norm
// items only.
bool WorkQtyBillLayout(std::int32_t bidMode);

// The report template; details adds the elements behind each item.
void FillWorkQtyTemplate(TLURMetaData& meta, std::int32_t bidMode, bool details);

class TQueryWorkQtyReport {
 public:
  TQueryWorkQtyReport(TWorkQtyStoreReader store, std::shared_ptr<zeb::IZEBDatabase> business);

  // Gathers the items of the drawn elements of the type and builds the report.
  void SetEntType(std::int32_t entType, const std::vector<TWorkQtyDrawnElement>& elements);
  // Builds the report anew from the items gathered (after details were switched).
  void Rebuild();

  bool ShowDetail() const { return FShowDetail; }
  void SetShowDetail(bool show) { FShowDetail = show; }
  std::int32_t BidMode() const { return FBidMode; }
  const TQueryWorkQtyData& Data() const { return FData; }
  const TQueryWorkQtyTables& Tables() const { return FTables; }

  // The last build (nil pages before the first).
  const std::shared_ptr<ILURPageContainer>& Pages() const { return FPages; }
  const std::shared_ptr<ILURDataStore>& Store() const { return FStore; }
  int HeaderRows() const { return FHeaderRows; }

  // Writes the report as sheet "(type)做法工程量" of the workbook, appended or new. False
  // without a build.
  bool Export(ILURExporter& exporter, bool append, const std::string& fileName);

 private:
  std::shared_ptr<zeb::IZEBDatabase> FBusiness;
  TQueryWorkQtyData FData;
  TQueryWorkQtyTables FTables;
  std::int32_t FBidMode = 0;
  std::int32_t FEntType = -1;
  bool FShowDetail = false;
  std::shared_ptr<ILURPageBuilder> FBuilder;
  std::shared_ptr<ILURDataStore> FStore;
  std::shared_ptr<ILURMetaData> FMeta;
  std::shared_ptr<ILURParameters> FParams;
  std::shared_ptr<ILURPageContainer> FPages;
  int FHeaderRows = 0;
};

}  // namespace lur
