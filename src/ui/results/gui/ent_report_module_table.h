#pragma once

// The element difference table (分量差异表) as an upper table of module 104: the frame over
// the compare data pool's bill and norm element providers, with the connections the module
// owns — maximising, the 清单工程量/定额工程量 switch, and the pool's element rows and confirmed
// values put back after an undo or redo.

#include <QPointer>
#include <functional>
#include <memory>

#include "ui/results/gui/qty_compare_parts.h"

namespace vpq {

namespace results {
class TVPQEntReportQtyGridProvider;
}
class TVPQCompareDataPool;
class TVPQEntReportQtyGridFrame;
class TVPQProject;

class TVPQEntReportModuleTable : public IVPQModuleTable {
 public:
  using TProvider = results::TVPQEntReportQtyGridProvider;

  // The table of project over element providers, bill and norm (the pool's).
  TVPQEntReportModuleTable(QWidget* parent, TVPQProject& project, TVPQCompareDataPool& pool,
                           TProvider& billProvider, TProvider& normProvider);
  ~TVPQEntReportModuleTable() override;
  TVPQEntReportModuleTable(const TVPQEntReportModuleTable&) = delete;
  TVPQEntReportModuleTable& operator=(const TVPQEntReportModuleTable&) = delete;

  // The maker module 104 registers: the table over the pool's providers, or over empty ones
  // of its own while the pool holds providers of another kind; nil for a project without
  // compare data.
  static std::unique_ptr<IVPQModuleTable> Make(QWidget* parent,
                                               std::shared_ptr<orva::IORVABaseProject> project);

  TVPQEntReportQtyGridFrame* Frame() const;

  QWidget* Widget() const override;
  IVPQResultGridIntf* Grid() override;
  IVPQEntCompareResultIntf* EntView() override;
  bool ShowsBillQuantities() const override;
  void BeginReload() override;
  void EndReload() override;
  void StartUndoListening() override;
  void StopUndoListening() override;
  void SetOnMaximize(std::function<void(TVPQPanelMaximize)> handler) override;
  void SetOnQtyChoice(std::function<void(int)> handler) override;
  void ExportToExcel() override;
  void ExportBatch(std::map<std::string, bool>& settings) override;

 private:
  std::unique_ptr<TProvider> FOwnBill, FOwnNorm;
  QPointer<QWidget> FFrame;
};

}  // namespace vpq
