/*
 * Shows a drawing's layers as a check-box tree in a dock window. The logic object owns the tree
 * and the item model presents it to the view; a click goes from the model through OnClick to the
 * logic. The first ShowForm picks the dock place, and each show the program itself causes
 * refreshes the logic and expands the tree.
 */
#include "cad/gui/cad_layer_state_form.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QShowEvent>
#include <QTreeView>

#include "cad/gui/cad_layer_tree_model.h"
#include "framework/gui/qt_text.h"
#include "framework/gui/toolbar_service.h"
#include "framework/gui/ui_service.h"

namespace mxt {

namespace {

// The registered dock the window goes to; its window's dock server, when it has one, holds
// the dock widgets.
constexpr char kLayerStateDockName[] = "dkRight";
constexpr int kLayerStateWidth = 206;
constexpr int kLayerStateHeight = 536;
constexpr int kLayerStateIndent = 19;

class TLayerStateTreeView : public QTreeView {
 public:
  using QTreeView::QTreeView;
  QSize sizeHint() const override { return {kLayerStateWidth, kLayerStateHeight}; }
};

}  // namespace

TMXTCadLayerStateForm::TMXTCadLayerStateForm(TMXTCADEdoContainer* container, QWidget* owner)
    : QDockWidget(orva::ToQ(kCADLayerStateCaption), owner),
      FLogic(std::make_unique<TMXTCADLayerStateLogic>(container)) {
  setObjectName("MXTCadLayerStateForm");
  setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
              QDockWidget::DockWidgetFloatable);
  FTreeView = new TLayerStateTreeView(this);
  FTreeView->setObjectName("rtvMXTCadLayerState");
  FTreeView->setHeaderHidden(true);
  FTreeView->setIndentation(kLayerStateIndent);
  FTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FModel = new gui::TMXTCADLayerTreeModel(FLogic->GetTree(), this);
  // The click may change the tree's structure, which resets the model and collapses the view, so
  // the nodes are expanded again afterwards.
  FModel->OnClick = [this](TMXTCADLayerTreeNode* node) {
    FLogic->ClickNode(node);
    FTreeView->expandAll();
  };
  FTreeView->setModel(FModel);
  setWidget(FTreeView);
  // Both the tree and the dock are filtered, so F7 is caught whichever of the two receives it.
  FTreeView->installEventFilter(this);
  installEventFilter(this);
}

TMXTCadLayerStateForm::~TMXTCadLayerStateForm() {
  // The model leaves the tree before the logic that owns it goes.
  FTreeView->setModel(nullptr);
  // Left to Qt, this child would be deleted by the base destructor, after FLogic is gone, and the
  // model's destructor still calls into the tree that FLogic owns.
  delete FModel;
  FModel = nullptr;
}

void TMXTCadLayerStateForm::DetachContainer() {
  FLogic->DetachContainer();
}

void TMXTCadLayerStateForm::ShowForm() {
  if (!FPlaced) {
    FPlaced = true;
    QMainWindow* window =
        orva::TORVAUiService::Instance().GetTBDockCenter().GetDock(kLayerStateDockName);
    QMainWindow* server = orva::ORVAFormService::DockServerOf(window);
    if (server == nullptr) server = window;
    if (server != nullptr) {
      if (!server->isVisible()) server->show();
      server->addDockWidget(Qt::RightDockWidgetArea, this);
    } else {
      setFloating(true);
    }
  }
  show();
  raise();
}

void TMXTCadLayerStateForm::HideForm() {
  hide();
}

void TMXTCadLayerStateForm::showEvent(QShowEvent* event) {
  QDockWidget::showEvent(event);
  // Spontaneous show events come from the window system, such as restoring a minimised window, and
  // need no refresh.
  if (event->spontaneous()) return;
  FLogic->FormShow();
  FTreeView->expandAll();
}

bool TMXTCadLayerStateForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F7 && key->modifiers() == Qt::NoModifier) {
      // The window's own key: no shortcut of the main window may take it first.
      if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver F7 as an ordinary KeyPress, which passes this
        // filter again and then hides the window.
        event->accept();
        return true;
      }
      return FormShortCut(Qt::Key_F7);
    }
  }
  return QDockWidget::eventFilter(watched, event);
}

bool TMXTCadLayerStateForm::FormShortCut(int key) {
  if (key != Qt::Key_F7) return false;
  HideForm();
  return true;
}

}  // namespace mxt
