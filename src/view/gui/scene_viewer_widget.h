#pragma once

// The window of a model view: an OpenGL widget that shows a scene viewer. It renders the
// viewer's scene with the overlay (snap markers, rotate ball, rubber band) each frame, hands
// Qt's mouse, wheel and key events to the viewer in its terms (virtual-key codes, shift
// states, pixels with y downwards) and gives the viewer its render, event-pump, caret and
// popup hooks.

#include <QMenu>
#include <QPointer>
#include <cstdint>

#include "model/core/command_state_intf.h"
#include "view/element/scene_viewer.h"
#include "view/gui/gl_view_widget.h"

class QKeyEvent;

namespace view::gui {

// A host's Qt menu as the viewer's right-click menu.
class TMXTScenePopupMenu : public element::IMXTScenePopupMenu {
 public:
  TMXTScenePopupMenu(QMenu* menu, QWidget* view) : FMenu(menu), FView(view) {}
  // An item with an action counts when its action is visible.
  bool HasVisibleItem() const override;
  // (x, y) in pixels of the view.
  void PopupAt(int x, int y) override;

 private:
  QPointer<QMenu> FMenu;
  QPointer<QWidget> FView;
};

class TMXTSceneViewerWidget : public TGLViewWidget {
  Q_OBJECT

 public:
  explicit TMXTSceneViewerWidget(QWidget* parent = nullptr);
  ~TMXTSceneViewerWidget() override;

  // The viewer shown (not owned; nil detaches). Its render and event hooks are set here and
  // cleared on detaching.
  void SetViewer(element::TMXTSceneViewer* viewer);
  element::TMXTSceneViewer* Viewer() const { return FViewer; }

  // Renders the viewer's scene and then its overlay into the frame being painted (the
  // widget's own paint does this; a host that paints more over it calls it itself).
  void PaintScene(view::gl::TGLCanvas& canvas, int width, int height);

  // Qt keys as the virtual-key codes the viewer's key rules use (numeric keypad 96 to 111).
  static std::uint16_t VirtualKey(int qtKey, Qt::KeyboardModifiers modifiers);
  static mxt::TMXTShiftState ShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
  // True while a text box has the focus with its caret showing.
  static bool CaretShowing();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  element::TMXTSceneViewer* FViewer = nullptr;
};

}  // namespace view::gui
