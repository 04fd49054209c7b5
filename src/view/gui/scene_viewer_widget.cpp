/*
 * Connects a scene viewer to a Qt window. Qt mouse, wheel and key events are translated into the
 * viewer's own buttons, shift flags and key codes, while the viewer's callbacks come back as
 * repaints, focus changes and event processing. SetViewer installs those callbacks and removes
 * them from the former viewer. Without a viewer, input goes to the base class and painting leaves
 * the cleared background.
 */
#include "view/gui/scene_viewer_widget.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWheelEvent>
#include <cmath>

#include "view/scene/overlay_canvas.h"

namespace view::gui {

namespace {

mxt::TMXTMouseButton ViewerButton(Qt::MouseButton button) {
  switch (button) {
    case Qt::RightButton:
      return mxt::TMXTMouseButton::Right;
    case Qt::MiddleButton:
      return mxt::TMXTMouseButton::Middle;
    // Buttons other than right and middle, such as the side buttons, count as left.
    default:
      return mxt::TMXTMouseButton::Left;
  }
}

int ViewerX(const QMouseEvent* event) {
  // Floor, not a plain cast, so a drag just past the left edge stays outside: -0.4 becomes -1,
  // where a cast would give 0.
  return static_cast<int>(std::floor(event->position().x()));
}

int ViewerY(const QMouseEvent* event) {
  return static_cast<int>(std::floor(event->position().y()));
}

}  // namespace

// ---- TMXTScenePopupMenu ----

bool TMXTScenePopupMenu::HasVisibleItem() const {
  if (!FMenu) return false;
  // A menu left with nothing but separators counts as empty.
  for (QAction* action : FMenu->actions())
    if (action->isVisible() && !action->isSeparator()) return true;
  return false;
}

void TMXTScenePopupMenu::PopupAt(int x, int y) {
  if (!FMenu || !FView) return;
  // Takes the widget's own coordinates, as mouse events give them. popup returns at once, without
  // waiting for a choice.
  FMenu->popup(FView->mapToGlobal(QPoint(x, y)));
}

// ---- TMXTSceneViewerWidget ----

TMXTSceneViewerWidget::TMXTSceneViewerWidget(QWidget* parent) : TGLViewWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Moves without a button held feed the snap markers and the walk look.
  setMouseTracking(true);
  OnInitialize = [this] {
    if (FViewer) ++FViewer->Buffer().ListGeneration;
  };
  OnPaint = [this](view::gl::TGLCanvas& canvas, int width, int height) {
    PaintScene(canvas, width, height);
  };
}

TMXTSceneViewerWidget::~TMXTSceneViewerWidget() {
  // Removes the callbacks that capture this widget, so the viewer must still exist when the widget
  // is destroyed.
  SetViewer(nullptr);
}

void TMXTSceneViewerWidget::SetViewer(element::TMXTSceneViewer* viewer) {
  // The former viewer and its scene may live on, so none of their callbacks may keep pointing
  // here.
  if (FViewer) {
    FViewer->OnRender = nullptr;
    FViewer->OnProcessEvents = nullptr;
    FViewer->OnCaretShowing = nullptr;
    FViewer->OnFocusControl = nullptr;
    if (FViewer->Buffer().Scene) FViewer->Buffer().Scene->OnChange = nullptr;
  }
  FViewer = viewer;
  if (!FViewer) return;
  FViewer->SetViewSize(width(), height());
  // Animation steps show at once: each step paints before the next one's pause.
  FViewer->OnRender = [this](bool swap) {
    // repaint draws before it returns, whereas update would wait for the event loop. Requests
    // without a swap are ignored.
    if (swap && isVisible()) repaint();
  };
  // Input handlers can run inside this call, so the viewer may be re-entered while one of its own
  // methods is still working.
  FViewer->OnProcessEvents = [] { QCoreApplication::processEvents(); };
  FViewer->OnCaretShowing = [] { return CaretShowing(); };
  FViewer->OnFocusControl = [this] {
    if (isVisible() && isEnabled()) setFocus();
  };
  // Hooks only the scene the buffer holds now, so the scene should be in place before SetViewer is
  // called. update merges several changes into one paint.
  if (FViewer->Buffer().Scene) FViewer->Buffer().Scene->OnChange = [this] { update(); };
  update();
}

void TMXTSceneViewerWidget::PaintScene(view::gl::TGLCanvas& canvas, int width, int height) {
  if (!FViewer) return;
  auto& buffer = FViewer->Buffer();
  // Conversions work in the widget's pixels, as mouse events do.
  const double ratio = devicePixelRatioF();
  // The arguments are device pixels: 1500 at a ratio of 1.5 becomes a view width of 1000.
  FViewer->SetViewSize(static_cast<int>(width / ratio), static_cast<int>(height / ratio));
  buffer.DPI = logicalDpiX();
  FViewer->RefreshRenderFlags();
  buffer.Render(canvas);
  view::scene::TGLOverlayCanvas overlay(canvas, static_cast<int>(width / ratio),
                                        static_cast<int>(height / ratio));
  // Comes after the scene so that the overlay lies on top of it.
  FViewer->DrawOverlay(overlay);
}

// Looks at the focus of the whole application, not just this widget. The editor classes need
// separate casts because they share no common editor base, and a read-only one does not count.
bool TMXTSceneViewerWidget::CaretShowing() {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) return false;
  if (auto* edit = qobject_cast<QLineEdit*>(focus)) return !edit->isReadOnly();
  if (auto* edit = qobject_cast<QTextEdit*>(focus)) return !edit->isReadOnly();
  if (auto* edit = qobject_cast<QPlainTextEdit*>(focus)) return !edit->isReadOnly();
  if (auto* box = qobject_cast<QAbstractSpinBox*>(focus)) return !box->isReadOnly();
  return false;
}

// Maps Qt keys to Windows virtual-key codes, with 0 for a key that has none here. The keypad is
// tested first because Qt reports the same key value for both blocks and tells them apart by the
// modifier: Key_5 gives 96 + 5 = 101 on the keypad and 53 on the main row.
std::uint16_t TMXTSceneViewerWidget::VirtualKey(int qtKey, Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::KeypadModifier) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
      return static_cast<std::uint16_t>(96 + (qtKey - Qt::Key_0));
    // The keypad without Num Lock.
    switch (qtKey) {
      case Qt::Key_Asterisk:
        return 106;
      case Qt::Key_Plus:
        return 107;
      case Qt::Key_Minus:
        return 109;
      case Qt::Key_Period:
        return 110;
      case Qt::Key_Slash:
        return 111;
      // Navigation keys give the code of the digit on the same keypad key, so Home yields 103,
      // just as 7 does with Num Lock on.
      case Qt::Key_Insert:
        return 96;
      case Qt::Key_End:
        return 97;
      case Qt::Key_Down:
        return 98;
      case Qt::Key_PageDown:
        return 99;
      case Qt::Key_Left:
        return 100;
      case Qt::Key_Clear:
        return 101;
      case Qt::Key_Right:
        return 102;
      case Qt::Key_Home:
        return 103;
      case Qt::Key_Up:
        return 104;
      case Qt::Key_PageUp:
        return 105;
      case Qt::Key_Enter:
        return 13;
      default:
        // Keypad keys not listed go on to the general tables below.
        break;
    }
  }
  // Qt's values for letters and digits are their ASCII codes, letters in upper case, so Key_A
  // passes through as 65 whether or not Shift is held.
  if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
    return static_cast<std::uint16_t>(qtKey);
  // Qt's function key values do not fit in 16 bits, so they are rebased: F5 becomes 112 + 4 = 116.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
    return static_cast<std::uint16_t>(112 + (qtKey - Qt::Key_F1));
  switch (qtKey) {
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Tab:
      return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Shift:
      return 16;
    case Qt::Key_Control:
      return 17;
    case Qt::Key_Alt:
      return 18;
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Space:
      return 32;
    case Qt::Key_PageUp:
      return 33;
    case Qt::Key_PageDown:
      return 34;
    case Qt::Key_End:
      return 35;
    case Qt::Key_Home:
      return 36;
    case Qt::Key_Left:
      return 37;
    case Qt::Key_Up:
      return 38;
    case Qt::Key_Right:
      return 39;
    case Qt::Key_Down:
      return 40;
    case Qt::Key_Insert:
      return 45;
    case Qt::Key_Delete:
      return 46;
    default:
      return 0;
  }
}

mxt::TMXTShiftState TMXTSceneViewerWidget::ShiftState(Qt::KeyboardModifiers modifiers,
                                                      Qt::MouseButtons buttons) {
  // Modifiers and held buttons are combined as flags in one value; buttons beyond these three
  // leave no trace.
  mxt::TMXTShiftState shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= mxt::kShiftKey;
  if (modifiers & Qt::AltModifier) shift |= mxt::kAltKey;
  if (modifiers & Qt::ControlModifier) shift |= mxt::kCtrlKey;
  if (buttons & Qt::LeftButton) shift |= mxt::kLeftButton;
  if (buttons & Qt::RightButton) shift |= mxt::kRightButton;
  if (buttons & Qt::MiddleButton) shift |= mxt::kMiddleButton;
  return shift;
}

void TMXTSceneViewerWidget::resizeEvent(QResizeEvent* event) {
  TGLViewWidget::resizeEvent(event);
  // Mouse events can arrive before the next paint, so the viewer learns the new size right away.
  if (FViewer) FViewer->SetViewSize(width(), height());
}

void TMXTSceneViewerWidget::mousePressEvent(QMouseEvent* event) {
  if (!FViewer) return TGLViewWidget::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  FViewer->ViewMouseDown(ViewerButton(event->button()),
                         ShiftState(event->modifiers(), event->buttons()), ViewerX(event),
                         ViewerY(event));
  event->accept();
}

// Qt leaves the released button out of buttons() in a release event, so it is added back: letting
// go of left alone still passes the left flag.
void TMXTSceneViewerWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (!FViewer) return TGLViewWidget::mouseReleaseEvent(event);
  // The released button still counts, as the states expect of a release.
  FViewer->ViewMouseUp(ViewerButton(event->button()),
                       ShiftState(event->modifiers(), event->buttons() | event->button()),
                       ViewerX(event), ViewerY(event));
  event->accept();
}

// Qt sends this event in place of the second press, so a press has to be passed on as well, or the
// release that follows would have no matching one.
void TMXTSceneViewerWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!FViewer) return TGLViewWidget::mouseDoubleClickEvent(event);
  // The second press of a double click: the double click first, then a press marked double.
  if (event->button() == Qt::LeftButton) FViewer->ViewDblClick();
  FViewer->ViewMouseDown(ViewerButton(event->button()),
                         ShiftState(event->modifiers(), event->buttons()) | mxt::kDoubleClick,
                         ViewerX(event), ViewerY(event));
  event->accept();
}

void TMXTSceneViewerWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!FViewer) return TGLViewWidget::mouseMoveEvent(event);
  FViewer->ViewMouseMove(ShiftState(event->modifiers(), event->buttons()), ViewerX(event),
                         ViewerY(event));
  event->accept();
}

void TMXTSceneViewerWidget::wheelEvent(QWheelEvent* event) {
  if (!FViewer) return TGLViewWidget::wheelEvent(event);
  // The viewer decides: if it leaves this false, the event stays unaccepted and Qt offers it to
  // the parent widget.
  bool handled = false;
  const QPointF p = event->position();
  FViewer->ViewMouseWheel(
      ShiftState(event->modifiers(), event->buttons()), event->angleDelta().y(),
      {static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))}, handled);
  event->setAccepted(handled);
}

void TMXTSceneViewerWidget::keyPressEvent(QKeyEvent* event) {
  if (!FViewer) return TGLViewWidget::keyPressEvent(event);
  std::uint16_t key = VirtualKey(event->key(), event->modifiers());
  // Keys without a code go to the base class, so Qt can pass them on to a parent.
  if (key == 0) return TGLViewWidget::keyPressEvent(event);
  FViewer->ViewKeyDown(key, ShiftState(event->modifiers(), Qt::NoButton));
  event->accept();
}

}  // namespace view::gui
