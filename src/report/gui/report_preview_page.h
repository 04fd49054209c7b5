#pragma once

// The report page of a comparison project ("报表预览", page 3): the reports of the system
// model as a tree (group, type, report) on the left, the report space showing the selected
// report on the right, with navigation, zoom, printing, workbook exports and the
// comparison's report options. A finished comparison run (message 3027) makes the page
// rebuild its report data on the next showing.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "framework/gui/module_ui.h"
#include "report/gui/report_space.h"
#include "report/vpq_report_service.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace zeb {
class IZEBModel;
}

namespace report::gui {

// The message the shell passes to the project's pages after every comparison run.
inline constexpr int kMsgCompareResultChanged = 3027;  // 0xBD3

inline constexpr char kMsgExportSucceeded[] = "报表导出成功！";
inline constexpr char kMsgExportFailed[] = "报表导出失败！";
inline constexpr char kMsgNoExcel[] = "没有检测到Excel";
// Said after kMsgNoExcel: without a program for workbooks the report still reaches one.
inline constexpr char kMsgNoExcelHint[] =
    "：本机桌面没有打开 .xlsx 工作簿的默认程序。\r\n"
    "请改用“导出”菜单中的“导出为 EXCEL 文件 (.XLSX)”，把报表保存为工作簿文件后再打开。";
// Why 退出 is greyed where the page is part of the project window.
inline constexpr char kHintExitInProjectWindow[] =
    "报表预览是工程窗口中的一页，不能单独关闭：请在左侧导航栏切换到其他页面，或关闭工程";
inline constexpr char kMsgBadInteger[] = "非法整数值[%s]";

// What the page needs of the comparison project beyond the framework's project; the program
// supplies it (the comparison library is not linked here).
struct TVPQReportPageServices {
  // The work mode of the project's compare data pool (0, 1 or 2); nil: 0.
  std::function<std::uint8_t(orva::IORVABaseProject&)> WorkMode;
  // The project's report data pool; nil or answering nil: reports show why they cannot.
  std::function<lur::IVPQReportDataPool*(orva::IORVABaseProject&)> Pool;
  // Which quantities the element reports show; nil: the element rows cannot be tested.
  std::function<std::shared_ptr<const lur::IVPQReportQtyRules>(orva::IORVABaseProject&)> Rules;
  // The quantity selection dialog of an element report; true when confirmed. Nil: the
  // action does nothing.
  std::function<bool(orva::IORVABaseProject&, lur::IVPQReportViewStateService&, bool first)>
      SelectQty;
  // "SysInfo.ZEB"; nil: the system model manager's.
  std::shared_ptr<zeb::IZEBModel> SysInfo;
};

class TVPQReportPreviewForm : public QWidget {
  Q_OBJECT
 public:
  TVPQReportPreviewForm(std::shared_ptr<orva::IORVABaseProject> project,
                        TVPQReportPageServices services, QWidget* parent = nullptr);
  ~TVPQReportPreviewForm() override;

  // The page's answers to the shell.
  void Deactivate();
  void Activate();
  // Shows the selected report (the space is shown first, so that it can build).
  void ShowPage();
  void SetHooked(bool hooked);
  void HandleMessage(int message);

  void BuildReportTree();
  void UpdateOptionControls();
  // Refreshes the status panels and what the actions may do (also on a timer while hooked).
  void UpdateActions();

  // User commands, as the controls call them.
  void SelectTreeItem(QTreeWidgetItem* item);
  bool AcceptFitPageText(const QString& text);
  bool AcceptPageText(const QString& text);
  void ApplyZoomText(const QString& text);
  void ExportToExcel();
  void ExportToExcelFile();
  void ExportToExistExcelFile();
  // The file checks of the workbook exports; false after the prompt saying why.
  static bool CheckExcelFile(const std::string& fileName, bool mustExist, bool checkExt);

  QTreeWidget* Tree() const { return FTree; }
  lur::gui::TORVAReportSpace* Space() const { return FSpace; }
  lur::TVPQReportViewStateService& ViewState() const { return *FViewState; }
  // Nil until the report data could be registered.
  lur::TVPQReportService* Service() const { return FService.get(); }
  QAction* Action(const QString& name) const;
  QLineEdit* FitPageEdit() const { return FFitPageEdit; }
  QLineEdit* PageEdit() const { return FPageEdit; }
  QComboBox* ZoomCombo() const { return FZoomCombo; }
  QLabel* StatusPanel(int index) const { return FStatus[index]; }
  QWidget* NavigationPanel() const { return FLeftPanel; }
  QWidget* StatusBar() const { return FStatusBar; }
  QRadioButton* BillQtyButton() const { return FBillQty; }
  QRadioButton* NormQtyButton() const { return FNormQty; }
  QRadioButton* EntityItemButton() const { return FEntityItem; }
  QRadioButton* MeasureItemButton() const { return FMeasureItem; }
  QCheckBox* StatisticCheck() const { return FStatistic; }

 private:
  void CreateActions();
  void CreateLayout();
  void ShowReport(int flag);
  bool EnsureService();
  void OptionChanged(bool stored);
  void AttachTreeHandler(bool attach);
  // The description, the report's name and the workbook extension, in folder.
  std::string ProposedExportName(const std::string& folder) const;
  bool ExportTo(const std::string& provider);

  std::shared_ptr<orva::IORVABaseProject> FProject;
  TVPQReportPageServices FServices;
  std::shared_ptr<zeb::IZEBModel> FSysInfo;
  std::shared_ptr<lur::TVPQReportViewStateService> FViewState;
  std::unique_ptr<lur::TVPQReportService> FService;
  bool FNeedsRebuild = false;
  bool FFirstSelection = true;
  QMetaObject::Connection FTreeHandler;
  QTimer* FUpdateTimer = nullptr;

  QWidget* FLeftPanel;
  QTreeWidget* FTree;
  lur::gui::TORVAReportSpace* FSpace;
  QToolBar *FMainMenuBar, *FReportBar, *FOptionsBar;
  QLineEdit *FFitPageEdit, *FPageEdit;
  QComboBox* FZoomCombo;
  QRadioButton *FBillQty, *FNormQty, *FEntityItem, *FMeasureItem;
  QCheckBox* FStatistic;
  QAction *FBillQtyAction, *FNormQtyAction, *FEntityItemAction, *FMeasureItemAction,
      *FStatisticAction, *FSelectQtyAction;
  QWidget* FStatusBar;
  QLabel* FStatus[3];
};

// The page as the project form holds it; the form widget goes into the form's page stack.
class TVPQReportPreviewPage : public orva::IORVAProjectModuleUI, public orva::IORVAMessageHandler {
 public:
  explicit TVPQReportPreviewPage(TVPQReportPreviewForm* form) : FForm(form) {}
  ~TVPQReportPreviewPage() override;
  void Init() override {}
  bool CanClose() override { return true; }
  void Deactivate() override;
  void Activate() override;
  void AfterActivate() override;
  void SetActive(bool active) override;
  void Refresh() override {}
  QWidget* GetControl() override { return FForm; }
  int GetLayoutID() override { return 3; }
  QWidget* GetNavBarControl() override;
  QWidget* GetStatusControl() override;
  void HandleMessage(int message, std::intptr_t wParam, std::intptr_t lParam) override;
  TVPQReportPreviewForm* Form() const { return FForm; }

 private:
  QPointer<TVPQReportPreviewForm> FForm;
};

class TVPQReportPreviewFormFactory : public orva::IORVAProjectModuleFactory {
 public:
  explicit TVPQReportPreviewFormFactory(TVPQReportPageServices services)
      : FServices(std::move(services)) {}
  std::shared_ptr<orva::IORVAProjectModuleUI> Create(
      QWidget* ownerForm, int moduleId, orva::TORVAToolbarConfig* toolbarConfig,
      orva::IORVAProgressBarIntf* progress, orva::IORVAMenuService* menuService,
      std::shared_ptr<orva::IORVABaseProject> project) override;

 private:
  TVPQReportPageServices FServices;
};

}  // namespace report::gui
