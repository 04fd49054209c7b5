/*
 * Lays the audit and submitted sides out next to each other and relays between the sketch map
 * logic, the widgets and the module's callbacks. A choice in a floor or layer box goes to the map,
 * and the map answers through its own callbacks, which refill the boxes or repaint a view. The
 * view widgets are made at the first show and then attached to viewers the map already has, so
 * until then calls on the views find null pointers and skip them. Before the map is destroyed, the
 * widgets must let go of its viewers, which ReleaseViewControls does.
 */
#include "ui/results/gui/sketch_map_frame.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "base/format.h"
#include "compare/vpq_project_intf.h"
#include "framework/gui/qt_text.h"
#include "model/core/command_state_intf.h"
#include "view/element/scene_viewer.h"
#include "view/gui/scene_view_widget.h"
#include "view/gui/scene_viewer_widget.h"

namespace vpq {

namespace {

// These object names are what Action() compares with, so a caller must pass exactly the same text;
// another name gives null.
constexpr char kMaximizeName[] = "acMaximize";
constexpr char kBackFromLocateName[] = "acBackFromLocateSelectedEdos";
constexpr char kBackFromLocateCaption[] = "恢复到定位前";
constexpr int kSketchTopHeight = 30;
constexpr int kSketchMinWidth = 30;

}  // namespace

TVPQSketchMapFrm::TVPQSketchMapFrm(QWidget* parent, IVPQProject* project) : QWidget(parent) {
  setObjectName("VPQSketchMapFrm");
  // The map is built from a reference, so project must not be null.
  FMap = std::make_unique<TVPQSketchMap>(*project);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FSplitter = new QSplitter(Qt::Horizontal, this);
  FSplitter->setObjectName("splMain");
  FSplitter->setChildrenCollapsible(false);
  layout->addWidget(FSplitter);
  // Builds one side; the audit flag picks the caption, the object names and the members that
  // receive the widgets.
  const auto makeSide = [&](bool audit) {
    auto* box = new QGroupBox(orva::ToQ(audit ? kSketchCaptionA : kSketchCaptionB), FSplitter);
    box->setObjectName(audit ? "gbMapA" : "gbMapB");
    box->setMinimumWidth(kSketchMinWidth);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(2, 2, 2, 2);
    auto* top = new QWidget(box);
    top->setObjectName(audit ? "pnlTopA" : "pnlTopB");
    top->setFixedHeight(kSketchTopHeight);
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(2, 2, 2, 2);
    auto* floors = new QComboBox(top);
    floors->setObjectName(audit ? "cbFloorA" : "cbFLoorB");
    auto* layers = new QComboBox(top);
    layers->setObjectName(audit ? "cbFCHA" : "cbFCHB");
    row->addWidget(floors);
    row->addWidget(layers);
    row->addStretch(1);
    // The panel stays hidden until SyncBoxes learns from the map's lists whether it is wanted.
    top->hide();
    column->addWidget(top);
    // This stretch is item 1 of the column, after the top panel. MakeViews removes it by that
    // index, so nothing may be put before it.
    column->addStretch(1);
    FSplitter->addWidget(box);
    (audit ? FBoxA : FBoxB) = box;
    (audit ? FTopA : FTopB) = top;
    (audit ? FFloorA : FFloorB) = floors;
    (audit ? FLayerA : FLayerB) = layers;
    // The signal also fires when SyncBoxes refills the box. FSyncing keeps those changes from
    // going back to the map as if the user had chosen a floor.
    connect(floors, &QComboBox::currentIndexChanged, this, [this, audit](int index) {
      if (!FSyncing) FMap->FloorChanged(audit, index);
    });
    connect(layers, &QComboBox::currentIndexChanged, this, [this, audit](int index) {
      if (!FSyncing) FMap->LayerChanged(audit, index);
    });
  };
  // The audit side is added to the splitter first and therefore stands on the left.
  makeSide(true);
  makeSide(false);

  FMaximize = new QAction(orva::ToQ(kCaptionMaximize), this);
  FMaximize->setObjectName(kMaximizeName);
  FBackFromLocate = new QAction(orva::ToQ(kBackFromLocateCaption), this);
  FBackFromLocate->setObjectName(kBackFromLocateName);
  FBackFromLocate->setEnabled(false);
  FPopup = new QMenu(this);
  FPopup->setObjectName("pmMap");
  FPopup->addAction(FMaximize);
  FPopup->addAction(FBackFromLocate);
  connect(FMaximize, &QAction::triggered, this, [this] {
    // The item's text is the state. While it reads kCaptionMaximize, a trigger maximises, passing
    // 1 to OnMaximize or pmLower to the callback, and the text becomes kCaptionRestore; the next
    // trigger passes 2 or pmRestore and turns it back.
    const bool maximize =
        FMaximize->text().compare(orva::ToQ(kCaptionMaximize), Qt::CaseInsensitive) == 0;
    // The module's own handler when it set one, else the maximise callback it handed over.
    if (OnMaximize)
      OnMaximize(maximize ? 1 : 2);
    else if (FOnPanelMaximize)
      FOnPanelMaximize(maximize ? TVPQPanelMaximize::pmLower : TVPQPanelMaximize::pmRestore);
    // Set after the handler has run, so this text replaces one that the handler may have set
    // through SetMaximized.
    FMaximize->setText(orva::ToQ(maximize ? kCaptionRestore : kCaptionMaximize));
    InvalidateViews();
  });
  connect(FBackFromLocate, &QAction::triggered, this, [this] {
    if (OnBackFromLocate) OnBackFromLocate();
  });

  FMap->OnListsChanged = [this] { SyncBoxes(); };
  FMap->OnRepaint = [this](bool audit) { Repaint(audit); };
  FMap->OnFocusSubmitted = [this] {
    // The submitted view exists only after the first show with OpenGL, and it is disabled during a
    // run, so both are checked before it takes the focus.
    if (FViewB && FViewB->isVisible() && FViewB->isEnabled()) FViewB->setFocus();
  };
}

TVPQSketchMapFrm::~TVPQSketchMapFrm() {
  // The map's views go before the windows that show them.
  ReleaseViewControls();
  // FMap is a member, so it is destroyed after this body. Without its callbacks it cannot call
  // into a frame that is already half torn down.
  FMap->OnListsChanged = nullptr;
  FMap->OnRepaint = nullptr;
  FMap->OnFocusSubmitted = nullptr;
}

view::gui::TMXTSceneViewerWidget* TVPQSketchMapFrm::ViewWidget(bool isAudit) const {
  return isAudit ? FViewA : FViewB;
}

QLabel* TVPQSketchMapFrm::Notice(bool isAudit) const {
  return isAudit ? FNoticeA : FNoticeB;
}

QAction* TVPQSketchMapFrm::Action(const char* name) const {
  for (QAction* action : {FMaximize, FBackFromLocate})
    if (action->objectName() == QString::fromUtf8(name)) return action;
  return nullptr;
}

void TVPQSketchMapFrm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!FViewsMade) MakeViews();
}

void TVPQSketchMapFrm::MakeViews() {
  // Set at once and also kept when there is no OpenGL, so later shows neither test again nor add a
  // second view or notice.
  FViewsMade = true;
  std::string why;
  const bool gl = view::gui::TGLSceneViewWidget::OpenGLAvailable(&why);
  for (const bool audit : {true, false}) {
    QGroupBox* box = Box(audit);
    // The cast relies on makeSide having given the box a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(box->layout());
    // The stretch that kept the place.
    delete column->takeAt(1);
    if (!gl) {
      auto* notice = new QLabel(orva::ToQ(view::gui::TGLSceneViewWidget::NoticeText(why)), box);
      notice->setAlignment(Qt::AlignCenter);
      notice->setWordWrap(true);
      column->addWidget(notice, 1);
      (audit ? FNoticeA : FNoticeB) = notice;
      continue;
    }
    auto* widget = new view::gui::TMXTSceneViewerWidget(box);
    widget->setObjectName(audit ? "FViewerA" : "FViewerB");
    widget->setFocusPolicy(Qt::StrongFocus);
    column->addWidget(widget, 1);
    (audit ? FViewA : FViewB) = widget;
    auto& viewer = FMap->Viewer(audit);
    widget->SetViewer(&viewer);
    // The callback below shares ownership of this object and returns a plain pointer to it, so it
    // lives until ReleaseViewControls clears the callback.
    auto popup = std::make_shared<view::gui::TMXTScenePopupMenu>(FPopup, widget);
    viewer.OnGetPopupMenu = [this, popup](bool) -> view::element::IMXTScenePopupMenu* {
      return FPopupEnabled ? popup.get() : nullptr;
    };
    // The module gets a copy of the key, so it cannot change the viewer's value. Both views are
    // repainted afterwards, whichever one had the key.
    viewer.OnViewKeyDown = [this](std::uint16_t& key, mxt::TMXTShiftState shift) {
      if (OnKeyDown) OnKeyDown(key, (shift & mxt::kShiftKey) != 0);
      InvalidateViews();
    };
    // The module hears of each draw the viewer reports, but a repaint is requested only when the
    // viewer asks for one.
    viewer.OnDraw = [this, audit](bool redraw, std::uint8_t kind) {
      if (OnViewDrawn) OnViewDrawn(audit, kind);
      if (redraw) Repaint(audit);
    };
    // A run that began before the first show found no widgets to disable, so views made during it
    // start disabled; EndRun enables them.
    if (FMap->Running()) widget->setEnabled(false);
  }
  // The views fit what they show once they have their size.
  QTimer::singleShot(0, this, [this] {
    if (!FMap->RotationMode()) FMap->ShowTopView();
  });
}

void TVPQSketchMapFrm::Repaint(bool isAudit) {
  if (auto* widget = ViewWidget(isAudit)) widget->update();
}

void TVPQSketchMapFrm::SyncBoxes() {
  // Clearing a box, adding its first item and setting its index can each emit currentIndexChanged,
  // so the flag stays up over the whole refill of both sides.
  FSyncing = true;
  for (const bool audit : {true, false}) {
    const auto& lists = FMap->Lists(audit);
    QComboBox* floors = FloorBox(audit);
    floors->clear();
    for (const auto& floor : lists.Floors) floors->addItem(orva::ToQ(floor.Description));
    floors->setCurrentIndex(lists.FloorIndex);
    floors->setVisible(lists.FloorsVisible);
    QComboBox* layers = LayerBox(audit);
    layers->clear();
    // Layers count from 0 inside and from 1 on screen: layer 0 is shown with the number 1, while
    // the item's data stays 0.
    for (const std::uint8_t layer : lists.Layers)
      layers->addItem(orva::ToQ(base::Format(kSketchLayerText, {int(layer) + 1})), int(layer));
    layers->setCurrentIndex(lists.LayerIndex);
    layers->setVisible(lists.LayersVisible);
    TopPanel(audit)->setVisible(lists.TopPanelVisible);
    Box(audit)->setTitle(orva::ToQ(FMap->Caption(audit)));
  }
  FSyncing = false;
}

// ---- IVPQRowDetailIntf ----

void TVPQSketchMapFrm::RowChanged(TVPQGridLevel level, TVPQTableKind tableKind, TVPQQtyKind,
                                  const TVPQKeyReader&, std::int32_t finishElementType,
                                  bool newRow) {
  // Another row starts without the related and same-position displays, so that the red
  // painting of the last row comes off.
  if (newRow) FMap->ClearModeSwitches();
  // For the same row, with newRow false, the switches stay on and the map updates with them still
  // in force.
  FMap->RowChanged(level, tableKind, finishElementType);
}

void TVPQSketchMapFrm::SetSelectionTexts(const std::string& textA, const std::string& textB) {
  FMap->SetSelectionTexts(textA, textB);
}

// Changes only the text and calls no handler, but the next trigger of the item reads this text to
// decide its direction.
void TVPQSketchMapFrm::SetMaximized(bool value) {
  FMaximize->setText(orva::ToQ(value ? kCaptionRestore : kCaptionMaximize));
}

// ---- the module's calls ----

void TVPQSketchMapFrm::SetRelatedTypes(const mxt::TMXTElementTypeSet& types,
                                       const std::vector<std::string>& floorCodes, bool on) {
  FMap->SetRelatedTypes(types, floorCodes, on);
}

void TVPQSketchMapFrm::SetSamePosition(const mxt::TMXTElementTypeSet& types,
                                       const std::vector<std::string>& floorCodes, bool on) {
  FMap->SetSamePosition(types, floorCodes, on);
}

void TVPQSketchMapFrm::SetRotationMode(bool on) {
  FMap->SetRotationMode(on);
}

void TVPQSketchMapFrm::ShowTopView() {
  FMap->ShowTopView();
}

bool TVPQSketchMapFrm::StartTool(const std::string& stateClass, bool isAudit,
                                 std::shared_ptr<mxt::IMXTEDOSelSetService> selection) {
  return FMap->StartTool(stateClass, isAudit, std::move(selection));
}

void TVPQSketchMapFrm::CancelTools() {
  FMap->CancelTools();
  // In rotation mode the cursor is left alone, since the views are still being turned after the
  // tools are cancelled.
  if (!FMap->RotationMode())
    for (auto* widget : {FViewA, FViewB})
      if (widget) widget->unsetCursor();
}

std::shared_ptr<mxt::IMXTAxisService> TVPQSketchMapFrm::GetAxisService(bool isAudit) {
  return FMap->GetAxisService(isAudit);
}

std::int32_t TVPQSketchMapFrm::CurrentFloorID(bool isAudit) const {
  return FMap->CurrentFloorID(isAudit);
}

void TVPQSketchMapFrm::SelectFloorText(const std::string& text, bool isAudit) {
  FMap->SelectFloorText(text, isAudit);
}

void TVPQSketchMapFrm::SelectLayerText(const std::string& text, bool isAudit) {
  FMap->SelectLayerText(text, isAudit);
}

void TVPQSketchMapFrm::InvalidateViews() {
  Repaint(true);
  Repaint(false);
}

// May run more than once: the destructor calls it again after the module has, and a repeat only
// sets the same pointers to null.
void TVPQSketchMapFrm::ReleaseViewControls() {
  for (const bool audit : {true, false}) {
    auto& viewer = FMap->Viewer(audit);
    viewer.OnGetPopupMenu = nullptr;
    viewer.OnViewKeyDown = nullptr;
    viewer.OnDraw = nullptr;
    if (auto* widget = ViewWidget(audit)) widget->SetViewer(nullptr);
  }
}

void TVPQSketchMapFrm::SetPopupEnabled(bool on) {
  FPopupEnabled = on;
}

void TVPQSketchMapFrm::SetBackFromLocateEnabled(bool on) {
  FBackFromLocate->setEnabled(on);
}

void TVPQSketchMapFrm::BeginRun() {
  FMap->BeginRun();
  // Nothing is picked while model A is moved.
  for (auto* widget : {FViewA, FViewB})
    if (widget) widget->setEnabled(false);
}

void TVPQSketchMapFrm::EndRun() {
  // The map ends its run first, so the views take input again only when it is done.
  FMap->EndRun();
  for (auto* widget : {FViewA, FViewB})
    if (widget) widget->setEnabled(true);
}

void TVPQSketchMapFrm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Each resize divides the width anew and so undoes a dragged splitter. At width 800 the sizes
  // are 394 and 406; at width 40 they would be 14 and 26, so both are raised to 30.
  const int half = static_cast<int>(std::lround(width() / 2.0)) - 6;
  FSplitter->setSizes({std::max(half, kSketchMinWidth), std::max(width() - half, kSketchMinWidth)});
}

void TVPQSketchMapFrm::mousePressEvent(QMouseEvent* event) {
  // Qt sends a press here only when no child widget accepted it, so clicks handled by a view or a
  // box do not raise OnMouseDown.
  if (OnMouseDown) OnMouseDown();
  QWidget::mousePressEvent(event);
}

}  // namespace vpq
