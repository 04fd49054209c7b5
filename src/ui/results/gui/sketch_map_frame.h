#pragma once

// The 示意图 tab of module 104: the audited model's plan view on the left (审核工程), the
// submitted one's on the right (送审工程), each under a floor list and a layer list that show
// only when they offer a choice. The logic (what each view shows and paints) is the sketch
// map core; this frame holds its windows, boxes, actions and menus.
//
// The OpenGL windows are made the first time the tab is shown. Where the display gives no
// OpenGL context (Qt's offscreen platform, a display without GLX) each side shows the views'
// notice instead and the rest of the module goes on working.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "compare/results/result_intf.h"
#include "ui/results/sketch_map.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QSplitter;

namespace view::gui {
class TMXTSceneViewerWidget;
}

namespace vpq {

class TVPQSketchMapFrm : public QWidget, public IVPQRowDetailIntf {
 public:
  TVPQSketchMapFrm(QWidget* parent, IVPQProject* project);
  ~TVPQSketchMapFrm() override;

  // ---- IVPQRowDetailIntf ----
  void RowChanged(TVPQGridLevel level, TVPQTableKind tableKind, TVPQQtyKind qtyKind,
                  const TVPQKeyReader& keyReader, std::int32_t finishElementType,
                  bool newRow) override;
  void SetSelectionTexts(const std::string& textA, const std::string& textB) override;
  // "还原(&Z)" (true) or "最大化(&Z)" (false) on the maximise item.
  void SetMaximized(bool value) override;

  // ---- the module's calls ----
  void SetRelatedTypes(const mxt::TMXTElementTypeSet& types,
                       const std::vector<std::string>& floorCodes, bool on);
  void SetSamePosition(const mxt::TMXTElementTypeSet& types,
                       const std::vector<std::string>& floorCodes, bool on);
  // Before a row the user chose: the related and same-position switches go off.
  void ClearModeSwitches() { FMap->ClearModeSwitches(); }
  void SetRotationMode(bool on);
  void ShowTopView();
  bool StartTool(const std::string& stateClass, bool isAudit,
                 std::shared_ptr<mxt::IMXTEDOSelSetService> selection);
  void CancelTools();
  std::shared_ptr<mxt::IMXTAxisService> GetAxisService(bool isAudit);
  std::int32_t CurrentFloorID(bool isAudit) const;
  void SelectFloorText(const std::string& text, bool isAudit);
  void SelectLayerText(const std::string& text, bool isAudit);
  void InvalidateViews();
  // The views' windows leave their parents (the page is going away).
  void ReleaseViewControls();
  void TabShown() {}
  // Whether the views offer the popup menu (the module takes it away while a tool runs).
  void SetPopupEnabled(bool on);
  // "恢复到定位前" as the current table allows it.
  void SetBackFromLocateEnabled(bool on);
  // Around a comparison run.
  void BeginRun();
  void EndRun();

  // ---- callbacks the module sets ----
  // A key pressed in either view (virtual-key code, Shift held).
  std::function<void(std::uint16_t key, bool shift)> OnKeyDown;
  std::function<void()> OnMouseDown;
  // 1 maximise, 2 restore.
  std::function<void(int)> OnMaximize;
  std::function<void()> OnBackFromLocate;
  // A view was drawn anew (the view's draw kind: 0 an update ended, 1 fitted, 2 magnified,
  // 3 reduced, 4 panned).
  std::function<void(bool isAudit, std::uint8_t kind)> OnViewDrawn;
  void SetMaximizeCallback(TVPQSetPanelMaximized handler) { FOnPanelMaximize = std::move(handler); }

  // ---- parts ----
  TVPQSketchMap& Map() { return *FMap; }
  // Nil until the tab was first shown, and where no OpenGL context can be had.
  view::gui::TMXTSceneViewerWidget* ViewWidget(bool isAudit) const;
  // The notice shown in a view's place; nil while the views show.
  QLabel* Notice(bool isAudit) const;
  bool ViewsMade() const { return FViewsMade; }
  QGroupBox* Box(bool isAudit) const { return isAudit ? FBoxA : FBoxB; }
  QComboBox* FloorBox(bool isAudit) const { return isAudit ? FFloorA : FFloorB; }
  QComboBox* LayerBox(bool isAudit) const { return isAudit ? FLayerA : FLayerB; }
  QWidget* TopPanel(bool isAudit) const { return isAudit ? FTopA : FTopB; }
  QAction* Action(const char* name) const;
  QMenu* PopupMenu() const { return FPopup; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void MakeViews();
  void SyncBoxes();
  void Repaint(bool isAudit);

  std::unique_ptr<TVPQSketchMap> FMap;
  QSplitter* FSplitter = nullptr;
  QGroupBox* FBoxA = nullptr;
  QGroupBox* FBoxB = nullptr;
  QWidget* FTopA = nullptr;
  QWidget* FTopB = nullptr;
  QComboBox* FFloorA = nullptr;
  QComboBox* FFloorB = nullptr;
  QComboBox* FLayerA = nullptr;
  QComboBox* FLayerB = nullptr;
  view::gui::TMXTSceneViewerWidget* FViewA = nullptr;
  view::gui::TMXTSceneViewerWidget* FViewB = nullptr;
  QLabel* FNoticeA = nullptr;
  QLabel* FNoticeB = nullptr;
  QAction* FMaximize = nullptr;
  QAction* FBackFromLocate = nullptr;
  QMenu* FPopup = nullptr;
  bool FPopupEnabled = true;
  bool FViewsMade = false;
  bool FSyncing = false;
  TVPQSetPanelMaximized FOnPanelMaximize;
};

}  // namespace vpq
