#pragma once

// "查看构件图元工程量": the floating window that shows picked drawn elements of one element
// type as classified quantities (page "构件工程量") and work quantities (page "做法工程量"),
// opens the settings dialog and exports both pages to a new workbook (opened with the
// desktop's application) or to an existing one. Made once by its strategy and hidden when
// closed.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "report/show_edo_strategy.h"

class QPushButton;
class QTabWidget;

namespace zeb {
class IZEBDatabase;
}

namespace mxt {
class TMXTEDOContainer;
class TMXTEDOQtyManager;
class TMXTElementDrawObj;
}  // namespace mxt

namespace lur {

class TClassifiedEDOQtyColFrame;
class TQueryWorkQtyDataFrm;

inline constexpr char kShowEntDetailCaption[] = "显示构件明细(&D)";
inline constexpr char kHideEntDetailCaption[] = "隐藏构件明细(&D)";
inline constexpr char kMsgExcelFileMissing[] = "选择的文件%s不存在。";

class TShowClassifiedEDOQtyForm : public QWidget, public vpq::IVPQShowEdoQtyWindow {
  Q_OBJECT

 public:
  // Opens a written workbook with the desktop's application (tests put their own).
  using TFileOpener = std::function<void(const std::string& fileName)>;
  // Runs the settings dialog; true when it ended with OK (tests put their own).
  using TSettingRunner = std::function<bool(QWidget& owner, std::int32_t entType, bool billQtys)>;

  TShowClassifiedEDOQtyForm(std::shared_ptr<zeb::IZEBDatabase> business,
                            mxt::TMXTEDOQtyManager* qtyManager, std::int32_t elementType,
                            QWidget* owner = nullptr);
  ~TShowClassifiedEDOQtyForm() override;

  // vpq::IVPQShowEdoQtyWindow
  void ShowEDOs(const std::vector<mxt::TMXTElementDrawObj*>& edos, bool repick,
                mxt::TMXTEDOContainer* container) override;
  void ShowWindow() override;
  void HideWindow() override;
  void SetCaptionText(const std::string& caption) override;
  void SetWindowBounds(int left, int top, int width, int height) override;
  bool IsShown() const override;
  std::string Caption() const override;
  vpq::TVPQShowEdoFormAppearance Bounds() const override;

  void pcShowQtyChange();
  void btnSettingClick();
  void btnShowEntDetailClick();
  void btnExportToExcelClick();
  void btnExportToExistExcelClick();
  void btnCancelClick();

  std::int32_t ElementType() const { return FElementType; }
  const std::vector<mxt::TMXTElementDrawObj*>& EDOs() const { return FEDOs; }
  TClassifiedEDOQtyColFrame* ClassifiedFrame() const { return FClassifiedFrame; }
  TQueryWorkQtyDataFrm* WorkQtyFrame() const { return FWorkQtyFrame; }
  QTabWidget* PageControl() const { return pcShowQty; }
  QPushButton* ShowEntDetailButton() const { return btnShowEntDetail; }
  QPushButton* SettingButton() const { return btnSetting; }
  QPushButton* ExportToExcelButton() const { return btnExportToExcel; }
  QPushButton* ExportToExistExcelButton() const { return btnExportToExistExcel; }
  QPushButton* CancelButton() const { return btnCancel; }

  void SetFileOpener(TFileOpener opener) { FFileOpener = std::move(opener); }
  void SetSettingRunner(TSettingRunner runner) { FSettingRunner = std::move(runner); }
  // The workbook the last export wrote ("" before one).
  const std::string& LastExportFile() const { return FLastExportFile; }

  // The creator's events: the user closed the window (it is hidden), the window showed.
  std::function<void()> OnFormClose;
  std::function<void()> OnFormShow;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void TypeChanged();
  void PassToFrames();
  void ShowActivePage();
  void Export(const std::string& fileName, bool append);
  void UpdateDetailCaption();

  std::shared_ptr<zeb::IZEBDatabase> FBusiness;
  mxt::TMXTEDOQtyManager* FQtyManager;
  std::int32_t FElementType;
  std::vector<mxt::TMXTElementDrawObj*> FEDOs;
  mxt::TMXTEDOContainer* FContainer = nullptr;
  TFileOpener FFileOpener;
  TSettingRunner FSettingRunner;
  std::string FLastExportFile;
  QTabWidget* pcShowQty;
  QWidget* tsEDOQty;
  QWidget* tsWorkQty;
  TClassifiedEDOQtyColFrame* FClassifiedFrame;
  TQueryWorkQtyDataFrm* FWorkQtyFrame;
  QPushButton* btnShowEntDetail;
  QPushButton* btnSetting;
  QPushButton* btnExportToExcel;
  QPushButton* btnExportToExistExcel;
  QPushButton* btnCancel;
};

// The quantity strategy's maker of the window: a top-level window without a Qt parent, so
// that the strategy owning it frees it.
vpq::TVPQShowEdoQtyWindowMaker ShowClassifiedEDOQtyWindowMaker();

}  // namespace lur
