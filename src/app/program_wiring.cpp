#include "app/program_wiring.h"

#include <memory>

#include "framework/gui/startup.h"
#ifdef TAVELORIX_CAD
#include "cad/cad_actions.h"
#include "cad/cad_axis_identifier.h"
#include "cad/cad_beam_identifier.h"
#include "cad/cad_column_identifier.h"
#include "cad/cad_foundation_identifiers.h"
#include "cad/cad_identifier_base.h"
#include "cad/cad_identify_states.h"
#include "cad/cad_layer_states.h"
#include "cad/cad_opening_identifier.h"
#include "cad/cad_pick_states.h"
#include "cad/cad_placement_states.h"
#include "cad/cad_schedule_identifiers.h"
#include "cad/cad_text_states.h"
#include "cad/cad_wall_identifier.h"
#include "cad/cad_wiring.h"
#include "cad/vpq_cad_actions.h"
#endif
#ifdef TAVELORIX_EDIT
#include "edit/display_operator.h"
#include "edit/edo_operator.h"
#include "edit/select_states.h"
#include "edit/view_states.h"
#endif
#include "query/yol_grid_query_cond.h"
#ifdef TAVELORIX_QUERY_GUI
#include "query/gui/grid_query_form.h"
#endif
#include "ui/grids/db_grid_filter.h"
#ifdef TAVELORIX_COMPARE
#include "compare/vpq_project.h"
#include "edit/log/command_logger.h"
#include "framework/gui/main_form.h"
#include "projects/detect_section.h"
#include "projects/project_upgrader.h"
#endif
#ifdef TAVELORIX_REPORT_PAGE
#include "compare/compare_data_pool.h"
#include "compare/report_data_pool.h"
#include "compare/report_rules_service.h"
#include "framework/sys_model_manager.h"
#include "report/gui/report_preview_page.h"
#endif
#ifdef TAVELORIX_RESULTS
#include "report/gui/show_classified_qty_form.h"
#include "report/gui/show_edo_expr_form.h"
#include "report/show_edo_strategy.h"
#include "ui/results/gui/result_page.h"
#include "ui/results/gui/result_registration.h"
#include "ui/results/gui/select_qty_form.h"
#include "ui/setup/measure_states.h"
#endif
#ifdef TAVELORIX_COMPARE_GUI
#include "compare/collect_calc.h"
#include "compare/gui/compare_calc_form.h"
#endif
#ifdef TAVELORIX_SETUP_FORMS
#include "compare/run_entry.h"
#include "ui/setup/gui/calc_qty_form.h"
#include "ui/setup/gui/compare_condition_page.h"
#include "ui/setup/gui/set_origin_point_form.h"
#include "ui/setup/gui/setup_forms.h"
#endif
#ifdef TAVELORIX_GRIDS_GUI
#include "ui/grids/gui/record_grid.h"
#include "ui/grids/gui/system_clipboard.h"
#endif
#ifdef TAVELORIX_DETECT_FORM
#include "projects/gui/detect_form.h"
#endif
#ifdef TAVELORIX_VIEW_GUI
#include "view/gui/view_wiring.h"
#endif
#ifdef TAVELORIX_VIEW_ELEMENT
#include "view/element/display_style_service.h"
#include "view/element/element_draw_obj_3d.h"
#endif
#if defined(TAVELORIX_VIEW_ELEMENT) && defined(TAVELORIX_EDIT)
#include "edit/viewer_data_provider.h"
#include "view/element/scene_viewer.h"
#endif
#ifdef TAVELORIX_EDIT_GUI
#include "edit/gui/multi_line_msg_form.h"
#include "edit/gui/offset_dialog.h"
#endif
#ifdef TAVELORIX_CAD_GUI
#include "cad/gui/cad_command_dialogs.h"
#include "cad/gui/cad_import_progress.h"
#include "cad/gui/cad_mapping_form.h"
#include "cad/gui/cad_sel_type_form.h"
#include "cad/gui/cad_yvd_preview.h"
#endif
#ifdef TAVELORIX_POLYGON_GUI
#include "framework/gui/main_form.h"
#include "polygon/gui/edit_polygon_form.h"
#include "polygon/gui/polygon_mgr_form.h"
#include "polygon/gui/qt_draw_device.h"
#include "polygon/vector_drawing.h"
#endif
#if defined(TAVELORIX_POLYGON_GUI) && defined(TAVELORIX_RESULTS)
#include "app/polygon_section_dialogs.h"
#endif

namespace app {

void InstallProgramWiring() {
#ifdef TAVELORIX_CAD
  // Each opened takeoff project gets its CAD drawing, to which its element container hands
  // the CAD objects.
  mxt::MXTCADWiring::InstallCADContainerHook();
#endif
#ifdef TAVELORIX_EDIT
  // Walls, columns and parapets find the rooms they bound through the room operator.
  mxt::TMXTRoomOperator::InstallRoomCollector();
  // The model views make their idle root and their middle-button pan by class name.
  mxt::RegisterModelViewStates();
  // The selection states the tools and hosts of the model views start by class name.
  mxt::RegisterSelectStates();
#ifdef TAVELORIX_CAD
  // The states that identify elements from the floor's drawing, made by class name.
  mxt::RegisterCADIdentifyStates();
  // Those states create their identifiers by identify kind.
  mxt::MXTCadIdentifierClasses::InstallIdentifierMaker();
  mxt::RegisterAxisIdentifier();
  mxt::RegisterColumnIdentifiers();
  mxt::RegisterFoundationIdentifiers();
  mxt::RegisterBeamIdentifiers();
  mxt::RegisterWallIdentifiers();
  mxt::RegisterOpeningIdentifiers();
  // The two table states create the door-window and column schedules.
  mxt::RegisterScheduleIdentifiers();
  // The drawing's picking states and its layer filter, restore and export states.
  mxt::RegisterCADPickStates();
  mxt::RegisterCADLayerStates();
  // The drawing's text states: editing a text in place, and search and replace.
  mxt::RegisterCADTextStates();
  // The states that place the floor's drawing and its pictures.
  mxt::RegisterCADPlacementStates();
  // The CAD menus' actions by class name: the modelling commands and the comparison's own.
  mxt::VPQCADActions::RegisterVPQCADActions();
  mxt::MXTCADActions::RegisterCADActions();
#endif
  // What the views show follows the floor kinds each element type may stand on, and the
  // pieces a room splits off show or hide by the current display choices.
  mxt::TMXTEDODisplayOperator::InstallHooks();
#endif
  // A database grid's filter cell takes a value or an "@" condition of the query language.
  grids::SetGridQueryCondition(std::make_shared<query::TYOLGridQueryCondition>());
#ifdef TAVELORIX_QUERY_GUI
  grids::SetGridQueryDialog([](grids::TZEBCustomFieldSetting& column,
                               std::shared_ptr<zeb::IZEBTable> source, std::string& displayText,
                               std::string& text) {
    return query::gui::TZEBDBGridQueryForm::Execute(column, std::move(source), displayText, text,
                                                    false);
  });
#endif
#ifdef TAVELORIX_POLYGON_GUI
  // Vector drawings read and make their item kinds through the registry; text outlines
  // measure with the fonts the drawings are painted in.
  vde::RegisterVectorItemClasses();
  vde::gui::InstallQtVectorTextMeasurer();
  // The custom polygon library: the editor's "查询多边形库" chooses from it, and 工具 →
  // "多边形管理" manages it.
  vde::gui::TMXTEditPolygonForm::SetLibrarySelector([](vde::TMXTPolyData& data, QWidget* owner) {
    return vde::gui::TMXTPolygonMgrForm::Execute(data, true, owner) == base::kMrOk;
  });
  orva::KVT::SetPolygonManagerHandler(
      [] { vde::gui::TMXTPolygonMgrForm::Manage(orva::KVT::MainForm()); });
#endif
#ifdef TAVELORIX_CAD_GUI
  // Vector drawings exported from a CAD drawing carry previews painted through Qt.
  mxt::gui::InstallYvdPreviewRenderer();
  // The drawing commands ask for files and typed values through these forms.
  mxt::gui::InstallCadCommandDialogs();
  // The picking states show the palette that chooses what a plain click takes.
  mxt::gui::InstallCadSelTypePalette();
  // A drawn table read from the drawing is mapped to its fields in the column mapping dialog.
  mxt::gui::InstallTableMappingDialog();
  // A drawing import shows its progress in the modelling progress window.
  mxt::gui::InstallCADImportProgress();
#endif
#if defined(TAVELORIX_POLYGON_GUI) && defined(TAVELORIX_RESULTS)
  // A custom section of the property sheets opens in the polygon editor.
  InstallPolygonSectionDialogs();
#endif
#ifdef TAVELORIX_EDIT_GUI
  // The messages element operations collect show together in the check message window.
  mxt::InstallMultiLineMsgForm();
  // A snapped point takes a typed offset with Shift held.
  mxt::InstallOffsetDialog();
#endif
#ifdef TAVELORIX_VIEW_GUI
  // Texts of the model views: the shape-font folders, filled text, and its release whenever
  // the main form closes a project.
  view::gui::InstallViewWiring();
#endif
#ifdef TAVELORIX_VIEW_ELEMENT
  // Elements of the takeoff projects are styled and get their 3D objects from the views.
  view::InstallDisplayStyles();
  view::InstallElementSceneObjects();
#endif
#if defined(TAVELORIX_VIEW_ELEMENT) && defined(TAVELORIX_EDIT)
  // Every model view answers a test engine about its selection; the engine finds the views'
  // providers through the test host.
  view::element::TMXTSceneViewer::SetDataProviderFactory([](mxt::IMXTEDOSelSetService* selSet) {
    return std::make_unique<mxt::TWKMViewerDataProvider>(selSet);
  });
#endif
#ifdef TAVELORIX_GRIDS_GUI
  // Records copied in a grid go to the system clipboard, where another running copy can paste.
  static grids::TZEBSystemClipboard systemClipboard;
  grids::SetZEBClipboard(&systemClipboard);
  // A property row whose visibility cannot be computed shows, and the user is told.
  grids::InstallConditionNoticePrompt();
#endif
#ifdef TAVELORIX_COMPARE
  orva::KVT::SetProjectClass(orva::ORVAProjectClass<vpq::TVPQProject>());
  // A damaged takeoff file is diagnosed (and a dangling reference repaired in the working copy
  // with the user's consent) instead of just failing to open.
  mxt::InstallDetectHooks();
#ifdef TAVELORIX_DETECT_FORM
  mxt::gui::InstallDetectForm();
#endif
  // Sides of an older data level open upgraded in memory; their files stay as they are.
  mxt::InstallUpgradeHooks();
  mxt::MXTCommandLogger::InstallWiringLogSource();
  // A refreshed source tells the open project form (quantities and views reload).
  vpq::TVPQProject::SetNotifyHook([](int message) {
    if (orva::TORVAMainForm* form = orva::KVT::MainForm()) form->PostToProjectForm(message);
  });
#endif
#ifdef TAVELORIX_REPORT_PAGE
  {
    // The report page of a comparison reads the comparison's report data pool and its report
    // quantity rules; its work mode is the compare data pool's.
    report::gui::TVPQReportPageServices services;
    auto comparison = [](orva::IORVABaseProject& project) {
      return dynamic_cast<vpq::TVPQProject*>(&project);
    };
    services.WorkMode = [comparison](orva::IORVABaseProject& project) -> std::uint8_t {
      auto* vpqProject = comparison(project);
      auto* pool = vpqProject ? vpqProject->GetCompareDataPool() : nullptr;
      return pool ? pool->GetWorkMode() : 0;
    };
    services.Pool = [comparison](orva::IORVABaseProject& project) -> lur::IVPQReportDataPool* {
      auto* vpqProject = comparison(project);
      return vpqProject ? vpqProject->GetReportDataPool() : nullptr;
    };
    services.Rules = [](orva::IORVABaseProject&) -> std::shared_ptr<const lur::IVPQReportQtyRules> {
      return std::make_shared<vpq::TVPQReportQtyRules>(
          orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile));
    };
#ifdef TAVELORIX_RESULTS
    // "选择工程量" of an element report chooses among the quantities the run found.
    services.SelectQty = [](orva::IORVABaseProject& project,
                            lur::IVPQReportViewStateService& viewState, bool first) {
      return vpq::TVPQSelectQtyForm::ExecuteForReport(project, viewState, first,
                                                      orva::KVT::MainForm());
    };
#endif
    orva::KVT::SetReportPageFactory(
        std::make_shared<report::gui::TVPQReportPreviewFormFactory>(std::move(services)));
  }
#endif
#ifdef TAVELORIX_SETUP_FORMS
  // "对比条件" before the result page, so that the pages keep their order; its modules and
  // the options panel "其它".
  setup::RegisterConditionPage();
#endif
#ifdef TAVELORIX_RESULTS
  vpq::VPQResultPage::RegisterFactories();
  // The sketch map's measuring tools and its locating of picked elements, made by class name.
  vpq::RegisterMeasureStates();
  // 工程量 and 计算式 of the sketch map show the picked elements in the classified quantity
  // window and in the quantity-expression viewer.
  vpq::SetShowEdoStrategyMaker(
      [](vpq::TVPQShowEdoKind kind) -> std::unique_ptr<vpq::TVPQShowEdoStrategy> {
        if (kind == vpq::TVPQShowEdoKind::Quantities)
          return std::make_unique<vpq::TVPQShowEdoQtyStrategy>(
              lur::ShowClassifiedEDOQtyWindowMaker());
        return std::make_unique<vpq::TVPQShowEdoExprStrategy>(lur::ShowEDOExprWindowMaker());
      });
  // "对比计算" and "刷新" of the result page start the run entry.
  vpq::TVPQCompareResultPage::SetComparisonRun(&vpq::VPQResultPage::RunThroughEntry);
#endif
#ifdef TAVELORIX_SETUP_FORMS
  // "新建" and the re-picking of moved takeoff files; a run asks for its floor pairs.
  setup::RegisterSetupForms();
  // The result page keeps a base-point form for its comparison; "定义基准点" of the compare
  // dialog and its question before a run show it.
  setup::TVPQSetOriginPointForm::Install();
  {
    vpq::TVPQRunHooks hooks;
    hooks.CalcDialog = &setup::TVPQCalcQtyForm::ChooseFloors;
#ifdef TAVELORIX_COMPARE_GUI
    // The run goes on the compare thread behind its progress dialog; the dialog's first flag
    // asks for the table input too.
    hooks.RunEngine = vpq::CompareEngine(&vpq::VPQCollectCalc::RunCollectCalc);
#endif
    hooks.Notify = [](int message) {
      if (orva::TORVAMainForm* form = orva::KVT::MainForm()) form->PostToProjectForm(message);
    };
    vpq::SetRunHooks(std::move(hooks));
  }
#endif
}

}  // namespace app
