/*
 * Shows both projects' scenes side by side so that the user can set a base point in each and,
 * optionally, mark similar areas by floor. The widgets only steer: floors, modes, captions and
 * hint live in FLogic, and the form copies them back into its controls after each action.
 * ShowModal prepares the logic and queues FormShow, which fills the views once the dialog runs;
 * done stores the choice and closes the logic. FFilling is set while code changes a control, so
 * that the change handlers react to the user alone.
 */
#include "ui/setup/gui/set_origin_point_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "compare/select_area_store.h"
#include "compare/vpq_project.h"
#include "edit/gui/editor_frame_widget.h"
#include "framework/gui/dialog_service.h"
#include "framework/gui/qt_text.h"
#include "view/element/scene_viewer.h"
#include "view/gui/scene_viewer_widget.h"

namespace setup {

namespace {
constexpr char kOriginFormCaption[] = "定义基准点";
}  // namespace

// The side panels must exist before the logic's callbacks are set and the snap settings applied,
// since both work with the frames made there.
TVPQSetOriginPointForm::TVPQSetOriginPointForm(QWidget* owner, vpq::TVPQProject& project)
    : orva::TORVABaseForm(owner), FLogic(project) {
  setObjectName("VPQSetOriginPointForm");
  setWindowTitle(orva::ToQ(kOriginFormCaption));
  resize(929, 528);
  setMaximumWidth(935);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // Gives the check box its caption and follows its state; the work itself hangs on the box.
  FAcSelectSimilarArea = new QAction(orva::ToQ("选择相似区域"), this);
  FAcSelectSimilarArea->setCheckable(true);

  FSplitter = new QSplitter(Qt::Horizontal, this);
  FSplitter->setObjectName("splMiddle");
  FSplitter->addWidget(MakeSidePanel(true));
  FSplitter->addWidget(MakeSidePanel(false));
  // The two widths add up to 929, the form's initial width.
  FSplitter->setSizes({472, 457});
  layout->addWidget(FSplitter, 1);

  auto* buttons = new QWidget(this);
  buttons->setObjectName("pnlButton");
  buttons->setFixedHeight(41);
  auto* row = new QHBoxLayout(buttons);
  FLbHint =
      new QLabel(orva::ToQ("按鼠标左键分别指定审核工程和送审工程基准点的位置，确定即可"), buttons);
  FLbHint->setObjectName("lbHint");
  FChkSelectSimilarArea = new QCheckBox(FAcSelectSimilarArea->text(), buttons);
  FChkSelectSimilarArea->setObjectName("chkSelectSimilarArea");
  FBtnOk = new QPushButton(orva::ToQ("确定"), buttons);
  FBtnOk->setObjectName("btnOk");
  FBtnOk->setDefault(true);
  FBtnCancel = new QPushButton(orva::ToQ("取消"), buttons);
  FBtnCancel->setObjectName("btnCancel");
  row->addWidget(FLbHint, 1);
  row->addWidget(FChkSelectSimilarArea);
  row->addWidget(FBtnOk);
  row->addWidget(FBtnCancel);
  layout->addWidget(buttons);

  // The action follows every toggle, but the views are reloaded only when the user clicked.
  // FormShow sets the box under FFilling and loads the scenes itself.
  connect(FChkSelectSimilarArea, &QCheckBox::toggled, this, [this](bool on) {
    FAcSelectSimilarArea->setChecked(on);
    if (!FFilling) orva::ORVAGuard::Run([this, on] { SimilarAreaToggled(on); });
  });
  connect(FBtnOk, &QPushButton::clicked, this, [this] { accept(); });
  connect(FBtnCancel, &QPushButton::clicked, this, [this] { reject(); });

  // Loads both sides' current floors again. A side with no valid floor index is skipped, as when
  // its list is empty.
  FLogic.OnReloadSimilarFloors = [this] {
    for (bool a : {true, false}) {
      QComboBox* box = a ? FCbbFloorA : FCbbFloorB;
      const int index = box->currentIndex();
      const auto& floors = FLogic.Side(a).Floors;
      if (index < 0 || index >= static_cast<int>(floors.size())) continue;
      FLogic.LoadSimilarAreaFloor(a, floors[index].FloorID);
      // The scene was emptied: the side's area state starts anew with its mark.
      if (FLogic.Side(a).RectMode)
        FLogic.StartRectSelect(a);
      else if (FLogic.Side(a).PolyMode)
        FLogic.StartPolySelect(a);
    }
  };
  // The point arrives in the view's own coordinates, while popup() wants screen coordinates.
  FLogic.OnPopupSideMenu = [this](bool a, mxt::TMXTScreenPoint pt) {
    QWidget* view = a ? static_cast<QWidget*>(FFrameA) : static_cast<QWidget*>(FFrameB);
    (a ? FPopupA : FPopupB)->popup(view->mapToGlobal(QPoint(pt.X, pt.Y)));
  };
  // The views' snap providers come with their frames.
  FLogic.ApplySnapSettings();
}

// The frames are child widgets, deleted by Qt after the form's members are gone. They must let go
// of the viewers here, and the menu callback must be cleared because it holds a bare pointer to a
// menu object this form owns.
TVPQSetOriginPointForm::~TVPQSetOriginPointForm() {
  for (bool a : {true, false}) {
    auto& viewer = FLogic.Viewer(a);
    viewer.OnGetPopupMenu = nullptr;
    viewer.SetCommandState(nullptr);
  }
  FFrameA->AttachSceneViewer(nullptr, false);
  FFrameB->AttachSceneViewer(nullptr, false);
}

// Builds one side, true for the audit project and false for the submitted one, and stores its
// widgets in that side's members. The same code serves both, so a change here affects both panels.
QWidget* TVPQSetOriginPointForm::MakeSidePanel(bool a) {
  auto* panel = new QWidget(this);
  panel->setObjectName(a ? "pnlLeft" : "pnlRight");
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new QWidget(panel);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(4, 2, 4, 2);
  auto* label = new QLabel(orva::ToQ(a ? "审核工程" : "送审工程"), bar);
  label->setObjectName(a ? "lbProjA" : "lbProjB");
  barRow->addWidget(label, 1);

  auto* floorPanel = new QWidget(bar);
  floorPanel->setObjectName(a ? "pnlFloorA" : "pnlFloorB");
  auto* floorRow = new QHBoxLayout(floorPanel);
  floorRow->setContentsMargins(0, 0, 0, 0);
  auto* floorLabel = new QLabel(orva::ToQ("轴网楼层："), floorPanel);
  floorLabel->setObjectName(a ? "lblFloorA" : "lblFloorB");
  auto* combo = new QComboBox(floorPanel);
  combo->setObjectName(a ? "cbbFloorA" : "cbbFloorB");
  combo->setMinimumWidth(110);
  auto* rect = new QAction(orva::ToQ("选择"), floorPanel);
  rect->setCheckable(true);
  auto* poly = new QAction(orva::ToQ("画折线选择"), floorPanel);
  auto* origin = new QAction(orva::ToQ("定义基准点"), floorPanel);
  auto* rectButton = new QToolButton(floorPanel);
  rectButton->setDefaultAction(rect);
  // A click on the button starts the rectangle selection; its arrow opens the menu with the
  // polyline selection.
  rectButton->setPopupMode(QToolButton::MenuButtonPopup);
  auto* rectMenu = new QMenu(rectButton);
  rectMenu->addAction(poly);
  rectButton->setMenu(rectMenu);
  auto* originButton = new QToolButton(floorPanel);
  originButton->setDefaultAction(origin);
  floorRow->addWidget(floorLabel);
  floorRow->addWidget(combo);
  floorRow->addWidget(rectButton);
  floorRow->addWidget(originButton);
  // Floors matter only in similar area mode, so the panel stays hidden until that mode is on.
  floorPanel->hide();
  barRow->addWidget(floorPanel);
  column->addWidget(bar);

  auto* frame = new mxt::TMXTEdoEditorFrameWidget(panel);
  frame->setObjectName(a ? "pnlAxisA" : "pnlAxisB");
  frame->AttachSceneViewer(&FLogic.Viewer(a), true);
  column->addWidget(frame, 1);

  auto* popup = new QMenu(this);
  auto* cancelSelect = new QAction(orva::ToQ("取消选择"), popup);
  popup->addAction(cancelSelect);
  auto popupMenu = std::make_unique<view::gui::TMXTScenePopupMenu>(
      popup, static_cast<QWidget*>(frame->SceneViewer()));
  // The raw pointer stays valid when the unique_ptr is moved into its member below, because moving
  // does not relocate the object.
  FLogic.Viewer(a).OnGetPopupMenu =
      [menu = popupMenu.get()](bool) -> view::element::IMXTScenePopupMenu* { return menu; };

  // Filling the list also emits this signal; without the flag each refill would load a floor.
  connect(combo, &QComboBox::currentIndexChanged, this, [this, a](int) {
    if (!FFilling) orva::ORVAGuard::Run([this, a] { FloorChanged(a); });
  });
  connect(origin, &QAction::triggered, this,
          [this, a] { orva::ORVAGuard::Run([this, a] { SetOriginClicked(a); }); });
  connect(rect, &QAction::triggered, this, [this, a] {
    orva::ORVAGuard::Run([this, a] { FLogic.StartRectSelect(a); });
    // The click has already flipped the checkable action, so it is set back to the mode the logic
    // really is in.
    UpdateActions();
  });
  connect(poly, &QAction::triggered, this, [this, a] {
    orva::ORVAGuard::Run([this, a] { FLogic.StartPolySelect(a); });
    UpdateActions();
  });
  connect(cancelSelect, &QAction::triggered, this, [this, a] {
    orva::ORVAGuard::Run([this, a] { FLogic.CancelSelect(a); });
    UpdateActions();
  });
  // Worked out at each opening, so the entry fits the mode of that moment.
  connect(popup, &QMenu::aboutToShow, this, [this, a, cancelSelect] {
    cancelSelect->setEnabled(FLogic.Side(a).RectMode || FLogic.Side(a).PolyMode);
  });

  if (a) {
    FLbProjA = label;
    FPnlFloorA = floorPanel;
    FCbbFloorA = combo;
    FAcRectSelectA = rect;
    FAcPolySelectA = poly;
    FAcSetOriginA = origin;
    FAcCancelSelectA = cancelSelect;
    FPopupA = popup;
    FPopupMenuA = std::move(popupMenu);
    FFrameA = frame;
  } else {
    FLbProjB = label;
    FPnlFloorB = floorPanel;
    FCbbFloorB = combo;
    FAcRectSelectB = rect;
    FAcPolySelectB = poly;
    FAcSetOriginB = origin;
    FAcCancelSelectB = cancelSelect;
    FPopupB = popup;
    FPopupMenuB = std::move(popupMenu);
    FFrameB = frame;
  }
  return panel;
}

void TVPQSetOriginPointForm::Install() {
  // The form gets no parent widget, which leaves the shared_ptr as its only owner.
  VPQSetOriginPointFrm::SetFormMaker(
      [](vpq::TVPQProject& project) -> std::shared_ptr<IVPQSetOriginPointForm> {
        return std::make_shared<TVPQSetOriginPointForm>(nullptr, project);
      });
}

void TVPQSetOriginPointForm::SetBasePoints(const geom::THVNVector2d& a,
                                           const geom::THVNVector2d& b) {
  FLogic.SetBasePoints(a, b);
}

bool TVPQSetOriginPointForm::IsSelectSimilarArea() const {
  return FChkSelectSimilarArea->isChecked();
}

// The start-up work has to be queued before exec(), which blocks until the dialog ends; the timer
// then fires inside the dialog's event loop.
int TVPQSetOriginPointForm::ShowModal() {
  FLogic.BeginShow();
  // The views load and zoom once they have their size on screen.
  QTimer::singleShot(0, this, [this] { orva::ORVAGuard::Run([this] { FormShow(); }); });
  return exec() == QDialog::Accepted ? base::kMrOk : base::kMrCancel;
}

// Brings the controls and scenes in line with the project's stored mode. Without area mode both
// scenes are loaded whole; with it, each side gets its list, its floor and a running rectangle
// selection.
void TVPQSetOriginPointForm::FormShow() {
  // From here on done() may store the choice and close the logic; a dialog ended earlier does
  // neither.
  FShowing = true;
  const bool mode = FLogic.Project().GetIsSelectAreaMode();
  FLogic.SimilarAreaMode = mode;
  FFilling = true;
  FChkSelectSimilarArea->setChecked(mode);
  FFilling = false;
  if (!mode) {
    FPnlFloorA->hide();
    FPnlFloorB->hide();
    FLogic.HideAreaLines(true);
    FLogic.HideAreaLines(false);
    FLogic.ReloadAll();
  } else {
    FillFloorList(true);
    FillFloorList(false);
    // A stored floor the side no longer has gives way to its first floor.
    const int storedA = FLogic.IndexOfFloorID(
        true, vpq::VPQRecordSelectArea::GetSelFloorID(true, FLogic.Project()));
    const int storedB = FLogic.IndexOfFloorID(
        false, vpq::VPQRecordSelectArea::GetSelFloorID(false, FLogic.Project()));
    // The index is set silently and FloorChanged called by hand, because the signal would not come
    // if the index stayed the same.
    FFilling = true;
    FCbbFloorA->setCurrentIndex(storedA >= 0 ? storedA : FLogic.FirstFloorIndex(true));
    FFilling = false;
    // This also moves side B to the floor matching A's. Side B's stored floor must therefore be
    // set afterwards, or the match would replace it.
    FloorChanged(true);
    FFilling = true;
    FCbbFloorB->setCurrentIndex(storedB >= 0 ? storedB : FLogic.FirstFloorIndex(false));
    FFilling = false;
    FloorChanged(false);
    FPnlFloorA->show();
    FPnlFloorB->show();
    FLogic.StartRectSelect(true);
    FLogic.StartRectSelect(false);
    FLogic.RefreshAreaLines(true);
    FLogic.RefreshAreaLines(false);
  }
  // Reset after the filling, so that only later changes reach done() as a changed area.
  FLogic.AreaChanged = false;
  UpdateActions();
  UpdateTexts();
}

// Copies the logic's modes into the actions; call it after anything that may start or end a
// selection.
void TVPQSetOriginPointForm::UpdateActions() {
  for (bool a : {true, false}) {
    AcRectSelect(a)->setChecked(FLogic.Side(a).RectMode);
    AcCancelSelect(a)->setEnabled(FLogic.Side(a).RectMode || FLogic.Side(a).PolyMode);
  }
}

void TVPQSetOriginPointForm::FillFloorList(bool a) {
  QComboBox* box = a ? FCbbFloorA : FCbbFloorB;
  auto& side = FLogic.Side(a);
  // A side without a project gets an empty list, and FloorChanged then returns at once.
  side.Floors = side.Project ? ReadOriginFloors(*side.Project) : std::vector<TVPQOriginFloor>{};
  FFilling = true;
  box->clear();
  // Items are added in the order of Floors, so a combo index is also an index into that vector.
  // Sorting the box would break this.
  for (const auto& floor : side.Floors) box->addItem(orva::ToQ(floor.Description));
  FFilling = false;
}

// Unlike FormShow, switching the mode on ignores the stored floors and starts from each side's
// first one.
void TVPQSetOriginPointForm::SimilarAreaToggled(bool on) {
  FLogic.SimilarAreaMode = on;
  if (on) {
    FillFloorList(true);
    FillFloorList(false);
    FFilling = true;
    FCbbFloorA->setCurrentIndex(FLogic.FirstFloorIndex(true));
    FCbbFloorB->setCurrentIndex(FLogic.FirstFloorIndex(false));
    FFilling = false;
    // May move side B to the matching floor; the next call then loads whichever floor B shows.
    FloorChanged(true);
    FloorChanged(false);
    FPnlFloorA->show();
    FPnlFloorB->show();
    FLogic.StartRectSelect(true);
    FLogic.StartRectSelect(false);
    FLogic.RefreshAreaLines(true);
    FLogic.RefreshAreaLines(false);
  } else {
    FPnlFloorA->hide();
    FPnlFloorB->hide();
    FLogic.HideAreaLines(true);
    FLogic.HideAreaLines(false);
    // The selection modes end before the scenes are loaded whole again.
    FLogic.SetSelectModesOff();
    FLogic.ReloadAll();
  }
  UpdateActions();
  UpdateTexts();
}

// Loads the floor picked on one side. A change on side A carries over to side B, while a change on
// B leaves A alone, so the call nests only one level deep.
void TVPQSetOriginPointForm::FloorChanged(bool a) {
  QComboBox* box = a ? FCbbFloorA : FCbbFloorB;
  auto& side = FLogic.Side(a);
  const int index = box->currentIndex();
  // Covers an empty box, whose index is -1, and an index beyond the list.
  if (index < 0 || index >= static_cast<int>(side.Floors.size())) return;
  // Copied, so the floor's data do not depend on the list during the load.
  const TVPQOriginFloor floor = side.Floors[index];
  FLogic.LoadSimilarAreaFloor(a, floor.FloorID);
  // The scene was emptied: the side's area state starts anew with its mark.
  if (side.RectMode)
    FLogic.StartRectSelect(a);
  else if (side.PolyMode)
    FLogic.StartPolySelect(a);
  side.Caption = std::string(a ? kCaptionProjA : kCaptionProjB) + floor.Description;
  if (a) {
    // If A's index 2 matches B's index 1, B's box moves to 1 and that floor is loaded. With a
    // negative answer B keeps its floor, which is loaded anew.
    const int match = FLogic.MatchFloorByCode(index);
    if (match >= 0) {
      FFilling = true;
      FCbbFloorB->setCurrentIndex(match);
      FFilling = false;
    }
    FloorChanged(false);
  }
  UpdateTexts();
}

// Starting the picking can change modes and hint, so both are shown afresh.
void TVPQSetOriginPointForm::SetOriginClicked(bool a) {
  FLogic.StartOriginPicking(a);
  UpdateActions();
  UpdateTexts();
}

void TVPQSetOriginPointForm::UpdateTexts() {
  // An empty caption leaves the label with the text it already has.
  if (!FLogic.Side(true).Caption.empty()) FLbProjA->setText(orva::ToQ(FLogic.Side(true).Caption));
  if (!FLogic.Side(false).Caption.empty()) FLbProjB->setText(orva::ToQ(FLogic.Side(false).Caption));
  FLbHint->setText(orva::ToQ(FLogic.Hint));
}

// OK, Cancel and closing the window all end here. Only an accepted dialog stores anything, but
// each one that was filled closes the logic.
void TVPQSetOriginPointForm::done(int result) {
  if (FShowing && result == QDialog::Accepted) {
    auto& project = FLogic.Project();
    if (FChkSelectSimilarArea->isChecked()) {
      for (bool a : {true, false}) {
        QComboBox* box = a ? FCbbFloorA : FCbbFloorB;
        const auto& floors = FLogic.Side(a).Floors;
        const int index = box->currentIndex();
        // A side without a valid choice keeps the floor stored before.
        if (index >= 0 && index < static_cast<int>(floors.size()))
          vpq::VPQRecordSelectArea::SetSelFloorID(a, project, floors[index].FloorID);
      }
    }
    // Called with the box unticked as well, so that switching the mode off is stored too.
    vpq::VPQRecordSelectArea::SetCurSelectedArea(project, FChkSelectSimilarArea->isChecked(),
                                                 FLogic.AreaChanged);
  }
  if (FShowing) {
    // Cleared before closing, so a second done() cannot close the logic again.
    FShowing = false;
    FLogic.Close();
  }
  // Comes last because it hides the dialog and lets exec() return to ShowModal.
  orva::TORVABaseForm::done(result);
}

}  // namespace setup
