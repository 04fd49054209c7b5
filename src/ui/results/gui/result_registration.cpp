/*
 * Registers the result page, its five result modules and the parts that the quantity comparison
 * module is assembled from, and adapts the program's comparison run to the page. Registration
 * hands over only factories and makers; the frames come into being later, when a maker is called
 * with a parent widget and a project. Each lower tab is a thin wrapper that puts its own frame
 * behind the one interface the module works with. A run passes straight through the program's run
 * entry, and its result is translated into the page's three outcomes.
 */
#include "ui/results/gui/result_registration.h"

#include <memory>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>

#include "compare/run_entry.h"
#include "compare/vpq_project_intf.h"
#include "framework/base_project.h"
#include "framework/gui/module_registry.h"
#include "framework/gui/module_ui.h"
#include "ui/results/gui/bill_qty_frame.h"
#include "ui/results/gui/calc_rule_frame.h"
#include "ui/results/gui/calc_setting_frame.h"
#include "ui/results/gui/ent_report_module_table.h"
#include "ui/results/gui/floor_compare_frame.h"
#include "ui/results/gui/formula_frame.h"
#include "ui/results/gui/proj_info_frame.h"
#include "ui/results/gui/prop_frame.h"
#include "ui/results/gui/qty_compare_frame.h"
#include "ui/results/gui/qty_compare_parts.h"
#include "ui/results/gui/result_page.h"
#include "ui/results/gui/search_form.h"
#include "ui/results/gui/sketch_map_frame.h"
#include "ui/results/gui/work_mode_frame.h"

namespace vpq {

namespace {

// The 计算式 tab of module 104.
class TVPQFormulaTab : public IVPQModuleDetail {
 public:
  TVPQFormulaTab(QWidget* parent, IVPQProject* project)
      : FView(new TVPQFormulaFrm(parent, project)) {}
  QWidget* Widget() const override { return FView; }
  IVPQRowDetailIntf& Detail() override { return *FView; }
  void SetOnMaximize(TVPQSetPanelMaximized handler) override {
    FView->SetMaximizeCallback(std::move(handler));
  }

 private:
  // A plain pointer that the wrapper never deletes: the frame is given its parent widget at
  // creation. Every method here goes through it, so the wrapper must not be used once the frame is
  // gone. The other three tabs follow the same rule.
  TVPQFormulaFrm* FView;
};

// The 属性 tab of module 104.
class TVPQPropTab : public IVPQModuleDetail {
 public:
  TVPQPropTab(QWidget* parent, IVPQProject* project) : FView(new TVPQPropFrm(parent, project)) {}
  QWidget* Widget() const override { return FView; }
  IVPQRowDetailIntf& Detail() override { return *FView; }
  void SetOnMaximize(TVPQSetPanelMaximized handler) override {
    FView->SetMaximizeCallback(std::move(handler));
  }

 private:
  TVPQPropFrm* FView;
};

// The 做法 tab of module 104.
class TVPQWorkTab : public IVPQModuleDetail {
 public:
  TVPQWorkTab(QWidget* parent, IVPQProject* project)
      : FView(new TVPQWorkModeFrame(parent, project)) {}
  QWidget* Widget() const override { return FView; }
  IVPQRowDetailIntf& Detail() override { return *FView; }
  void SetOnMaximize(TVPQSetPanelMaximized handler) override {
    FView->SetMaximizeCallback(std::move(handler));
  }

 private:
  TVPQWorkModeFrame* FView;
};

// The 示意图 tab of module 104.
class TVPQSketchMapTab : public IVPQModuleDetail {
 public:
  TVPQSketchMapTab(QWidget* parent, IVPQProject* project)
      : FView(new TVPQSketchMapFrm(parent, project)) {}
  QWidget* Widget() const override { return FView; }
  IVPQRowDetailIntf& Detail() override { return *FView; }
  void SetOnMaximize(TVPQSetPanelMaximized handler) override {
    FView->SetMaximizeCallback(std::move(handler));
  }
  // Of the four tabs only this one overrides the reload pair, passing it on as the frame's begin
  // and end of a run. The calls belong together, in this order.
  void BeginReload() override { FView->BeginRun(); }
  void EndReload() override { FView->EndRun(); }

 private:
  TVPQSketchMapFrm* FView;
};

// The parts of module 104 built so far besides its bill and summary tables.
void RegisterQtyCompareParts() {
  // No module is at hand here, only the maker is passed on, so this has to happen before a
  // quantity comparison module asks for its parts.
  VPQQtyCompareParts::SetTableMaker(TVPQTablePart::tpElement, &TVPQEntReportModuleTable::Make);
  VPQQtyCompareParts::SetDetailMaker(
      TVPQLowerTab::ltMap,
      [](QWidget* parent,
         std::shared_ptr<orva::IORVABaseProject> project) -> std::unique_ptr<IVPQModuleDetail> {
        // The shell deals in the base project type, while the frames need the comparison
        // interface. A project of another kind, or an empty pointer, fails the cast and yields no
        // tab, so the caller must accept a null result. The three makers below do the same.
        auto* comparison = dynamic_cast<IVPQProject*>(project.get());
        if (comparison == nullptr) return nullptr;
        // The tab receives a bare pointer. The shared pointer of this call ends with the call, so
        // somebody else has to keep the project alive for as long as the tab is used.
        return std::make_unique<TVPQSketchMapTab>(parent, comparison);
      });
  VPQQtyCompareParts::SetDetailMaker(
      TVPQLowerTab::ltFormula,
      [](QWidget* parent,
         std::shared_ptr<orva::IORVABaseProject> project) -> std::unique_ptr<IVPQModuleDetail> {
        auto* comparison = dynamic_cast<IVPQProject*>(project.get());
        if (comparison == nullptr) return nullptr;
        return std::make_unique<TVPQFormulaTab>(parent, comparison);
      });
  VPQQtyCompareParts::SetDetailMaker(
      TVPQLowerTab::ltProp,
      [](QWidget* parent,
         std::shared_ptr<orva::IORVABaseProject> project) -> std::unique_ptr<IVPQModuleDetail> {
        auto* comparison = dynamic_cast<IVPQProject*>(project.get());
        if (comparison == nullptr) return nullptr;
        return std::make_unique<TVPQPropTab>(parent, comparison);
      });
  VPQQtyCompareParts::SetDetailMaker(
      TVPQLowerTab::ltWork,
      [](QWidget* parent,
         std::shared_ptr<orva::IORVABaseProject> project) -> std::unique_ptr<IVPQModuleDetail> {
        auto* comparison = dynamic_cast<IVPQProject*>(project.get());
        if (comparison == nullptr) return nullptr;
        return std::make_unique<TVPQWorkTab>(parent, comparison);
      });
  VPQQtyCompareParts::SetSearch([](QWidget* frame, int kind, IVPQResultGridIntf& table) {
    // Kind 1 searches elements; every other value, 0 or 2 for instance, falls to the work item
    // search. The form keeps the address of the table, which therefore has to outlive it.
    auto* form = new TVPQEDOQtyCompareResultSearchFrm(
        frame, kind == 1 ? TVPQSearchKind::skElement : TVPQSearchKind::skWorkItem, &table);
    // The form is shown without blocking and deletes itself when closed, so the pointer returned
    // below is good only until then; a caller that keeps it needs a guarded pointer.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    return static_cast<QWidget*>(form);
  });
}

}  // namespace

namespace VPQResultPage {

// Sequence matters in two ways: the modules appear on the page in the order registered here, and a
// later registration of an id already taken has no effect.
void RegisterFactories() {
  // Page 0 (对比条件) is the set-up forms', registered before this.
  orva::ORVAProjectFrm::RegisterModule(kResultPageID, kResultPageCaption,
                                       std::make_shared<TVPQCompareResultFormFactory>());
  // The modules in the order the page lists them.
  auto& modules = orva::ORVARegistries::CompareResultModules();
  modules.Register(kProjInfoModuleID, "工程信息", 1,
                   std::make_shared<TORVAProjInfoCompareResultModuleFactory>());
  modules.Register(kCalcSettingModuleID, "计算设置", 0,
                   std::make_shared<TORVACalcSettingCompareResultModuleFactory>());
  modules.Register(kCalcRuleModuleID, "计算规则", 0,
                   std::make_shared<TORVACalcRuleCompareResultModuleFactory>());
  modules.Register(kFloorModuleID, "楼层设置", 0,
                   std::make_shared<TORVAFloorCompareResultModuleFactory>());
  modules.Register(kQtyCompareModuleID, kQtyCompareCaption, 0,
                   std::make_shared<TORVAEDOQtyCompareResultModuleFactory>());
  RegisterQtyCompareParts();
  // Stored under its own part, so it stands beside the element table's maker set by the call
  // above.
  VPQQtyCompareParts::SetTableMaker(TVPQTablePart::tpNorm, &TVPQNormQtyFrame::Make);
}

}  // namespace VPQResultPage

// Has the signature of TVPQComparisonRun, so it can be given to the page's SetComparisonRun as it
// is. The project's implementation is dereferenced at once and must exist.
TVPQRunOutcome VPQResultPage::RunThroughEntry(IVPQProject& project, bool checkChanges,
                                              orva::IORVAProgressBarIntf* progress) {
  switch (VPQCommon::RunComparisonResult(*project.GetImplementation(), checkChanges, progress)) {
    case TVPQRunResult::rrRan:
      return TVPQRunOutcome::roRan;
    case TVPQRunResult::rrFailed:
      return TVPQRunOutcome::roFailed;
    case TVPQRunResult::rrNotRun:
      break;
  }
  // Reached for rrNotRun and for any value without a case above, so an unknown result is never
  // reported as a completed run.
  return TVPQRunOutcome::roNotRun;
}

}  // namespace vpq
