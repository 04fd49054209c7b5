#pragma once

// The classified quantities of picked drawn elements of one element type as cross tables: a
// bill and a norm table, one grid each, switched by two radio buttons; a check box for the
// members of rooms and composite elements and a filter over the types of the picked
// elements. The quantity window owns it and exports it with the workbook buttons.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "report/classified_qty_report.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

namespace lur {

class TLURExtendGrid;

class TClassifiedEDOQtyColFrame : public QWidget {
  Q_OBJECT

 public:
  TClassifiedEDOQtyColFrame(QWidget* owner, std::uint8_t showQtyMode,
                            std::shared_ptr<zeb::IZEBDatabase> business, TClassifiedQtyReader qty);
  ~TClassifiedEDOQtyColFrame() override;

  // Shows the drawn elements of the type (those under a parametric element left out) and
  // builds both tables.
  void SetEDOs(std::int32_t elementType, const std::vector<mxt::TMXTElementDrawObj*>& edos,
               mxt::TMXTEDOContainer* container);
  // After the settings were edited: the next build reads them again.
  void ResetSettings() { FReport.ResetSettings(); }
  // Writes the bill and the norm table as sheets; true when the norm table was written.
  bool Export(ILURExporter& exporter, bool append, const std::string& fileName) {
    return FReport.Export(exporter, append, fileName);
  }
  std::int32_t ElementType() const { return FReport.ElementType(); }
  // Called after the user picked another type in the filter.
  std::function<void()> OnTypeChanged;

  QRadioButton* BillButton() const { return rbBill; }
  QRadioButton* NormButton() const { return rbNorm; }
  QCheckBox* ShowChildrenBox() const { return btnShowEdoQtyInRoomAndCompositeEdo; }
  QComboBox* TypeFilter() const { return tbxFilterElementTypeComboBox; }
  TLURExtendGrid* BillGrid() const { return FBillGrid; }
  TLURExtendGrid* NormGrid() const { return FNormGrid; }
  const TClassifiedQtyReport& Report() const { return FReport; }

 private:
  void ApplyCheckBoxRule();
  void FillTypeFilter();
  void Build();
  void ShowGrid();
  void TypePicked(int index);

  TClassifiedQtyReport FReport;
  std::vector<mxt::TMXTElementDrawObj*> FEDOs;
  mxt::TMXTEDOContainer* FContainer = nullptr;
  bool FRememberedCheck = true;
  bool FFilling = false;
  QRadioButton* rbBill;
  QRadioButton* rbNorm;
  QCheckBox* btnShowEdoQtyInRoomAndCompositeEdo;
  QLabel* FFilterLabel;
  QComboBox* tbxFilterElementTypeComboBox;
  TLURExtendGrid* FBillGrid;
  TLURExtendGrid* FNormGrid;
};

}  // namespace lur
