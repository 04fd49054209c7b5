#pragma once

// The window part of a model view's editor frame: the OpenGL host the model is drawn in, with
// the two value boxes and the prompt box floating over it, and the overlay of the dynamic
// input drawn after the scene. A scene viewer placed in the frame draws in the host, gets the
// frame's dynamic input for its states, its conversions, options and snap provider. Where the
// display offers no OpenGL the frame shows the views' notice instead of the host.

#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <memory>

#include "edit/editor_frame.h"
#include "view/gl/gl_canvas.h"

class QLabel;

namespace view::element {
class TMXTSceneViewer;
}

namespace view::gui {
class TMXTSceneViewerWidget;
}

namespace mxt {

class TMXTEdoEditorFrameWidget : public QWidget {
 public:
  explicit TMXTEdoEditorFrameWidget(QWidget* parent = nullptr);
  ~TMXTEdoEditorFrameWidget() override;

  TMXTEdoEditorFrame& Frame() { return *FFrame; }
  // Nil where the frame shows the notice instead.
  view::gui::TMXTSceneViewerWidget* SceneViewer() const { return FViewer; }
  QLabel* Notice() const { return FNotice; }
  QLineEdit* ValueEditOne() const { return FValueEditOne; }
  QLineEdit* ValueEditTwo() const { return FValueEditTwo; }
  QLineEdit* InfoEdit() const { return FInfoEdit; }

  // Draws the scene; the overlay follows it in the same frame.
  std::function<void(view::gl::TGLCanvas& canvas, int width, int height)> OnDrawScene;
  // Called when the frame is resized.
  std::function<void()> OnResize;

  // Places the viewer in the frame (not owned; nil takes it out): it draws in the host, its
  // states get the frame's dynamic input, and it gets a snap provider whose markers take the
  // colour of the element under them. With the options table the dynamic input follows the
  // user's settings of the system model ("Options" of "SysInfo.ZEB"); without, it stays off.
  void AttachSceneViewer(view::element::TMXTSceneViewer* viewer, bool useOptionsTable);
  view::element::TMXTSceneViewer* AttachedViewer() const { return FSceneViewer; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class TBoxAdapter;
  class TViewerAdapter;

  // The view's frame-side key handling: true when the key was the frame's.
  bool TakeDigit(std::uint16_t key);

  view::gui::TMXTSceneViewerWidget* FViewer = nullptr;
  QLabel* FNotice = nullptr;
  QWidget* FViewArea = nullptr;
  view::element::TMXTSceneViewer* FSceneViewer = nullptr;
  std::function<void()> FFrameConfigChange;
  QLineEdit* FValueEditOne;
  QLineEdit* FValueEditTwo;
  QLineEdit* FInfoEdit;
  std::unique_ptr<TBoxAdapter> FBoxOne, FBoxTwo, FBoxInfo;
  std::unique_ptr<TViewerAdapter> FViewerAdapter;
  std::unique_ptr<TMXTEdoEditorFrame> FFrame;
};

}  // namespace mxt
