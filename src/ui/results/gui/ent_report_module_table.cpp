/*
 * Ties a grid frame to the compare data pool and presents it through the module table interface.
 * Make picks the providers and builds the table, the constructor connects the frame's reload
 * callback to the pool, and the other methods pass calls on to the frame. Qt may delete the frame
 * together with its parent, so it is held by a QPointer. Project and pool are only referenced and
 * must outlive the table.
 */
#include "ui/results/gui/ent_report_module_table.h"

#include "compare/compare_data_pool.h"
#include "compare/confirm_value_loader.h"
#include "compare/record_reset.h"
#include "compare/results/element_provider.h"
#include "compare/vpq_project.h"
#include "compare/vpq_project_intf.h"
#include "ui/results/gui/ent_report_qty_frame.h"
#include "ui/results/gui/pool_element_provider.h"

namespace vpq {

TVPQEntReportModuleTable::TVPQEntReportModuleTable(QWidget* parent, TVPQProject& project,
                                                   TVPQCompareDataPool& pool,
                                                   TProvider& billProvider,
                                                   TProvider& normProvider) {
  auto* frame = new TVPQEntReportQtyGridFrame(parent, project, billProvider, normProvider);
  FFrame = frame;
  // An undo or redo of the table's entries changes the stored rows behind the pool's records.
  frame->OnReloadEntries = [&pool](bool isBill) {
    // Rows come first, their confirmed values second; isBill limits both steps to one side.
    TVPQInitRecord::ResetEntTypeRecords(pool, isBill);
    TVPQConfirmValueLoader::LoadElementConfirm(pool, isBill, true);
  };
}

// If the Qt parent has already deleted the frame, the QPointer is null and the delete does
// nothing.
TVPQEntReportModuleTable::~TVPQEntReportModuleTable() {
  // The frame reads the providers until it goes; own ones go after it.
  delete FFrame.data();
}

std::unique_ptr<IVPQModuleTable> TVPQEntReportModuleTable::Make(
    QWidget* parent, std::shared_ptr<orva::IORVABaseProject> project) {
  auto* comparison = dynamic_cast<IVPQProject*>(project.get());
  TVPQProject* impl = comparison != nullptr ? comparison->GetImplementation() : nullptr;
  TVPQCompareDataPool* pool = impl != nullptr ? impl->GetCompareDataPool() : nullptr;
  // A nil project, one that is no comparison and one without a pool all end here.
  if (pool == nullptr) return nullptr;
  TProvider* bill = VPQResultFrame::ElementProviderOf(pool->EntProvider(true));
  TProvider* norm = VPQResultFrame::ElementProviderOf(pool->EntProvider(false));
  std::unique_ptr<TProvider> ownBill, ownNorm;
  // One unsuitable provider replaces both, so the pool's providers are never mixed with own ones.
  if (bill == nullptr || norm == nullptr) {
    ownBill = std::make_unique<TProvider>(pool->GetModel(), nullptr);
    ownNorm = std::make_unique<TProvider>(pool->GetModel(), nullptr);
    bill = ownBill.get();
    norm = ownNorm.get();
  }
  auto table = std::make_unique<TVPQEntReportModuleTable>(parent, *impl, *pool, *bill, *norm);
  // Moving the owners leaves the providers at their addresses, so the references the frame took
  // stay valid.
  table->FOwnBill = std::move(ownBill);
  table->FOwnNorm = std::move(ownNorm);
  return table;
}

// Null once the parent has deleted the frame; the forwarding methods need it alive.
TVPQEntReportQtyGridFrame* TVPQEntReportModuleTable::Frame() const {
  return static_cast<TVPQEntReportQtyGridFrame*>(FFrame.data());
}

QWidget* TVPQEntReportModuleTable::Widget() const {
  return FFrame.data();
}

IVPQResultGridIntf* TVPQEntReportModuleTable::Grid() {
  return Frame();
}

IVPQEntCompareResultIntf* TVPQEntReportModuleTable::EntView() {
  return Frame();
}

bool TVPQEntReportModuleTable::ShowsBillQuantities() const {
  return Frame()->Table().IsBill();
}

void TVPQEntReportModuleTable::BeginReload() {
  Frame()->BeginReload();
}

void TVPQEntReportModuleTable::EndReload() {
  Frame()->EndReload();
}

void TVPQEntReportModuleTable::StartUndoListening() {
  Frame()->StartUndoListening();
}

void TVPQEntReportModuleTable::StopUndoListening() {
  Frame()->StopUndoListening();
}

void TVPQEntReportModuleTable::SetOnMaximize(std::function<void(TVPQPanelMaximize)> handler) {
  // An empty handler must not be wrapped: the lambda would count as set, and calling it would
  // throw.
  if (!handler) {
    Frame()->OnMaximize = nullptr;
    return;
  }
  // The table asks with 0 (maximise its half) or 2 (restore).
  Frame()->OnMaximize = [handler = std::move(handler)](int which) {
    handler(static_cast<TVPQPanelMaximize>(which));
  };
}

void TVPQEntReportModuleTable::SetOnQtyChoice(std::function<void(int)> handler) {
  Frame()->OnSetQtyChoice = std::move(handler);
}

void TVPQEntReportModuleTable::ExportBatch(std::map<std::string, bool>& settings) {
  Frame()->ChooseAndExportBatch(settings);
}

void TVPQEntReportModuleTable::ExportToExcel() {
  Frame()->ExportToExcel();
}

}  // namespace vpq
