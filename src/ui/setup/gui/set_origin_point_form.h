#pragma once

// "定义基准点": the plan of each side in a model view, the audit project on the left and the
// submitted project on the right, in which the user picks the two points that stand for the
// same place of the building; "选择相似区域" switches to one floor per side on which the
// areas the comparison is limited to are drawn. The views' work is done by
// TVPQSetOriginPoint; this is its window.

#include <QPointer>
#include <functional>
#include <memory>

#include "framework/gui/base_form.h"
#include "ui/setup/calc_qty.h"
#include "ui/setup/set_origin_point.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QToolButton;
class QWidget;

namespace mxt {
class TMXTEdoEditorFrameWidget;
}
namespace view::element {
class IMXTScenePopupMenu;
}

namespace setup {

class TVPQSetOriginPointForm : public orva::TORVABaseForm, public IVPQSetOriginPointForm {
 public:
  TVPQSetOriginPointForm(QWidget* owner, vpq::TVPQProject& project);
  ~TVPQSetOriginPointForm() override;

  // The program's maker of the comparison's form.
  static void Install();

  // IVPQSetOriginPointForm
  void SetBasePoints(const geom::THVNVector2d& a, const geom::THVNVector2d& b) override;
  int ShowModal() override;
  geom::THVNVector2d BasePointA() const override { return FLogic.Side(true).BasePoint; }
  geom::THVNVector2d BasePointB() const override { return FLogic.Side(false).BasePoint; }
  bool IsSelectSimilarArea() const override;
  void SetOnBeforeShow(std::function<void(int)> handler) override {
    FLogic.OnBeforeShow = std::move(handler);
  }

  TVPQSetOriginPoint& Logic() { return FLogic; }
  // The view frames (each shows the views' notice where the display has no OpenGL).
  mxt::TMXTEdoEditorFrameWidget* FrameA() const { return FFrameA; }
  mxt::TMXTEdoEditorFrameWidget* FrameB() const { return FFrameB; }
  QLabel* LbProjA() const { return FLbProjA; }
  QLabel* LbProjB() const { return FLbProjB; }
  QLabel* LbHint() const { return FLbHint; }
  QPushButton* BtnOk() const { return FBtnOk; }
  QPushButton* BtnCancel() const { return FBtnCancel; }
  QCheckBox* ChkSelectSimilarArea() const { return FChkSelectSimilarArea; }
  QWidget* PnlFloorA() const { return FPnlFloorA; }
  QWidget* PnlFloorB() const { return FPnlFloorB; }
  QComboBox* CbbFloorA() const { return FCbbFloorA; }
  QComboBox* CbbFloorB() const { return FCbbFloorB; }
  QAction* AcSetOrigin(bool a) const { return a ? FAcSetOriginA : FAcSetOriginB; }
  QAction* AcRectSelect(bool a) const { return a ? FAcRectSelectA : FAcRectSelectB; }
  QAction* AcPolySelect(bool a) const { return a ? FAcPolySelectA : FAcPolySelectB; }
  QAction* AcCancelSelect(bool a) const { return a ? FAcCancelSelectA : FAcCancelSelectB; }

  // What a show does once the form is on screen (ShowModal runs it before waiting).
  void FormShow();
  // Labels and hint from the views' logic.
  void UpdateTexts();
  // The area actions' check and enabled states from the sides' modes.
  void UpdateActions();

 protected:
  void done(int result) override;

 private:
  QWidget* MakeSidePanel(bool a);
  void FillFloorList(bool a);
  void SimilarAreaToggled(bool on);
  void FloorChanged(bool a);
  void SetOriginClicked(bool a);

  TVPQSetOriginPoint FLogic;
  mxt::TMXTEdoEditorFrameWidget* FFrameA = nullptr;
  mxt::TMXTEdoEditorFrameWidget* FFrameB = nullptr;
  QLabel* FLbProjA = nullptr;
  QLabel* FLbProjB = nullptr;
  QLabel* FLbHint = nullptr;
  QPushButton* FBtnOk = nullptr;
  QPushButton* FBtnCancel = nullptr;
  QCheckBox* FChkSelectSimilarArea = nullptr;
  QAction* FAcSelectSimilarArea = nullptr;
  QWidget* FPnlFloorA = nullptr;
  QWidget* FPnlFloorB = nullptr;
  QComboBox* FCbbFloorA = nullptr;
  QComboBox* FCbbFloorB = nullptr;
  QAction* FAcRectSelectA = nullptr;
  QAction* FAcRectSelectB = nullptr;
  QAction* FAcPolySelectA = nullptr;
  QAction* FAcPolySelectB = nullptr;
  QAction* FAcSetOriginA = nullptr;
  QAction* FAcSetOriginB = nullptr;
  QAction* FAcCancelSelectA = nullptr;
  QAction* FAcCancelSelectB = nullptr;
  QMenu* FPopupA = nullptr;
  QMenu* FPopupB = nullptr;
  std::unique_ptr<view::element::IMXTScenePopupMenu> FPopupMenuA, FPopupMenuB;
  QSplitter* FSplitter = nullptr;
  // Set while a show fills the floor lists, so that their change handlers wait.
  bool FFilling = false;
  bool FShowing = false;
};

}  // namespace setup
