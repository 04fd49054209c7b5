#pragma once

// The classified quantities of picked drawn elements as cross tables of our report engine:
// rows grouped by the type's classification terms with subtotals and a total, one column per
// quantity, a bill table and a norm table. Element types whose members are listed under them
// (units, composite elements, rooms) get one band per member type with that type's own
// quantities over numbered columns. The tables are read from the temporary table of
// TClassifiedEDOQtyTable; nothing is written to the takeoff project.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "report/classified_qty_data.h"
#include "report/lur_interface.h"

namespace lur {

class TLURMetaData;

struct TClassifiedTerm {
  std::string Caption;    // "GroupTerm"
  std::string FieldName;  // "GroupFieldName"
};

// Element types whose table lists members under bands (units, composite elements, rooms).
bool IsClassifiedCompositeLayout(std::int32_t elementType);

// The cross-table template over the table named table: terms in order, maxQtyCount the most
// quantities a type shows (the numbered columns of a composite layout). An empty table gets an
// empty template of one row and two columns.
void FillClassifiedTemplate(TLURMetaData& meta, const std::string& table,
                            const std::vector<TClassifiedTerm>& terms, int maxQtyCount,
                            bool composite, bool emptyTable);

// The header rows a built classified or work-quantity page starts with: the design rows above
// firstDataRow that hold cells (empty design rows take no room).
int ClassifiedHeaderRows(ILURMetaData& meta, int firstDataRow);

// The bid mode of the project (BidMode of its first ProjInfo row; 0 when missing) and the
// description of an element type in ElementTypeDict.
std::int32_t ClassifiedBidMode(zeb::IZEBDatabase& business);
std::string ClassifiedTypeName(zeb::IZEBDatabase& business, std::int32_t elementType);

// The provider text of a workbook export: a new workbook or a sheet appended to one.
std::string ClassifiedExportProvider(bool append, const std::string& fileName);

class TClassifiedQtyReport {
 public:
  // One kind's last build: what the engine built it from, and its pages.
  struct TKind {
    std::shared_ptr<ILURPageBuilder> Builder;
    std::shared_ptr<ILURDataStore> Store;
    std::shared_ptr<ILURMetaData> Meta;
    std::shared_ptr<ILURParameters> Params;
    std::shared_ptr<ILURPageContainer> Pages;
    int HeaderRows = 0;
  };

  TClassifiedQtyReport(std::uint8_t showQtyMode, std::shared_ptr<zeb::IZEBDatabase> business,
                       TClassifiedQtyReader qty);

  // Bill tables in bid modes 1 and 3, norm tables in 2 and 3.
  bool BillEnabled() const { return FBidMode == 1 || FBidMode == 3; }
  bool NormEnabled() const { return FBidMode == 2 || FBidMode == 3; }

  // The picked drawn elements (members of parametric elements left out) of the given type.
  void SetEDOs(std::int32_t elementType, std::vector<mxt::TMXTElementDrawObj*> edos,
               mxt::TMXTEDOContainer* container);
  // Builds both enabled kinds, bill first; showChildren as TClassifiedEDOQtyTable::Build.
  void Build(bool showChildren);
  // After the settings were edited: the next build reads them again.
  void ResetSettings() { FSettings.Reset(); }

  const TKind* Kind(bool bill) const;
  std::int32_t ElementType() const { return FType; }
  const std::vector<mxt::TMXTElementDrawObj*>& EDOs() const { return FEDOs; }

  // Writes the bill table as sheet "(type)清单工程量" and the norm table as "(type)定额工程量"
  // of the workbook (appending when append is set, and always after the first sheet). True
  // when the norm table was written. Each kind's table is filled again for its sheet: the
  // temporary table holds one kind at a time.
  bool Export(ILURExporter& exporter, bool append, const std::string& fileName);

 private:
  TKind BuildKind(bool bill);

  std::shared_ptr<zeb::IZEBDatabase> FBusiness;
  TQtyGroupRecordList FSettings;
  TClassifiedEDOQtyTable FTable;
  std::int32_t FBidMode = 0;
  std::int32_t FType = -1;
  bool FShowChildren = true;
  std::vector<mxt::TMXTElementDrawObj*> FEDOs;
  mxt::TMXTEDOContainer* FContainer = nullptr;
  TKind FBill, FNorm;
};

}  // namespace lur
