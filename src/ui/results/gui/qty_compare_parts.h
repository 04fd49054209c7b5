#pragma once

// The parts module 104 is made of, as the module drives them: its four upper tables and its
// four detail tabs, and the search form. Each part comes from a maker that the program
// registers at start-up; a part without one is a blank stand-in (tables) or an empty view
// that keeps the last row (detail tabs), and search does nothing.

#include <functional>
#include <map>
#include <memory>

#include "compare/results/result_intf.h"
#include "ui/results/qty_compare_module.h"

class QWidget;

namespace orva {
class IORVABaseProject;
}

namespace vpq {

// One upper table.
class IVPQModuleTable {
 public:
  virtual ~IVPQModuleTable() = default;
  virtual QWidget* Widget() const = 0;
  // The bill, norm and element tables' grid; nil for the summary table and a stand-in.
  virtual IVPQResultGridIntf* Grid() { return nullptr; }
  // The element views' quantity switch; nil for the bill and norm tables.
  virtual IVPQEntCompareResultIntf* EntView() { return nullptr; }
  // Element views: whether bill quantities are shown.
  virtual bool ShowsBillQuantities() const { return true; }
  // Around a comparison run: nothing is read or painted in between.
  virtual void BeginReload() {}
  virtual void EndReload() {}
  virtual void StartUndoListening() {}
  virtual void StopUndoListening() {}
  virtual void SetOnMaximize(std::function<void(TVPQPanelMaximize)> /*handler*/) {}
  // Element views: the table sets the 清单工程量/定额工程量 switch (0 bill, 1 norm).
  virtual void SetOnQtyChoice(std::function<void(int)> /*handler*/) {}
  // The summary table drops its row selection; exports its grid.
  virtual void ClearRowSelection() {}
  virtual void ExportToExcel() {}
  // "设置批量导出": asks which tables go into one workbook (settings holds the last choice and
  // takes the new one), then exports them; nothing when the choice is cancelled.
  virtual void ExportBatch(std::map<std::string, bool>& /*settings*/) {}
};

// One detail tab.
class IVPQModuleDetail {
 public:
  virtual ~IVPQModuleDetail() = default;
  virtual QWidget* Widget() const = 0;
  virtual IVPQRowDetailIntf& Detail() = 0;
  virtual void SetOnMaximize(TVPQSetPanelMaximized /*handler*/) {}
  // Around a comparison run: nothing of the takeoff models is read, drawn or picked between.
  virtual void BeginReload() {}
  virtual void EndReload() {}
};

enum class TVPQTablePart : std::uint8_t { tpElement, tpSummary, tpNorm, tpBill };

namespace VPQQtyCompareParts {

// A table maker may answer nil: the stand-in takes the place.
using TTableMaker = std::function<std::unique_ptr<IVPQModuleTable>(
    QWidget* parent, std::shared_ptr<orva::IORVABaseProject> project)>;
using TDetailMaker = std::function<std::unique_ptr<IVPQModuleDetail>(
    QWidget* parent, std::shared_ptr<orva::IORVABaseProject> project)>;
// Shows the search form over a table (kind 1 on the element tab, else 2) and answers it; the
// module deletes the form when its view changes.
using TSearch = std::function<QWidget*(QWidget* frame, int kind, IVPQResultGridIntf& table)>;

void SetTableMaker(TVPQTablePart part, TTableMaker maker);
void SetDetailMaker(TVPQLowerTab tab, TDetailMaker maker);
void SetSearch(TSearch search);

// The registered part, else the stand-in (also when the maker makes none or fails).
std::unique_ptr<IVPQModuleTable> MakeTable(TVPQTablePart part, QWidget* parent,
                                           std::shared_ptr<orva::IORVABaseProject> project);
std::unique_ptr<IVPQModuleDetail> MakeDetail(TVPQLowerTab tab, QWidget* parent,
                                             std::shared_ptr<orva::IORVABaseProject> project);
const TSearch& Search();

}  // namespace VPQQtyCompareParts

// The stand-in of a detail tab: an empty view that keeps the last row it was given.
class TVPQEmptyDetailView : public IVPQModuleDetail, public IVPQRowDetailIntf {
 public:
  explicit TVPQEmptyDetailView(QWidget* parent);
  QWidget* Widget() const override { return FWidget; }
  IVPQRowDetailIntf& Detail() override { return *this; }
  void RowChanged(TVPQGridLevel level, TVPQTableKind tableKind, TVPQQtyKind qtyKind,
                  const TVPQKeyReader& keyReader, std::int32_t finishElementType,
                  bool newRow) override;
  void SetSelectionTexts(const std::string& textA, const std::string& textB) override;
  void SetMaximized(bool) override {}

  TVPQLastRow LastRow;
  int RowCount = 0;
  std::string TextA, TextB;

 private:
  QWidget* FWidget;
};

}  // namespace vpq
