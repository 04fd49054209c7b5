#pragma once

// The window part of a model view's editor frame: the OpenGL host the model is drawn in, with
// the two value boxes and the prompt box floating over it, and the overlay of the dynamic
// input drawn after the scene.

#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <memory>

#include "edit/editor_frame.h"
#include "view/gl/gl_canvas.h"

namespace view::gui {
class TGLViewWidget;
}

namespace mxt {

class TMXTEdoEditorFrameWidget : public QWidget {
 public:
  explicit TMXTEdoEditorFrameWidget(QWidget* parent = nullptr);
  ~TMXTEdoEditorFrameWidget() override;

  TMXTEdoEditorFrame& Frame() { return *FFrame; }
  view::gui::TGLViewWidget* SceneViewer() const { return FViewer; }
  QLineEdit* ValueEditOne() const { return FValueEditOne; }
  QLineEdit* ValueEditTwo() const { return FValueEditTwo; }
  QLineEdit* InfoEdit() const { return FInfoEdit; }

  // Draws the scene; the overlay follows it in the same frame.
  std::function<void(view::gl::TGLCanvas& canvas, int width, int height)> OnDrawScene;
  // Called when the frame is resized.
  std::function<void()> OnResize;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class TBoxAdapter;
  class TViewerAdapter;

  view::gui::TGLViewWidget* FViewer;
  QLineEdit* FValueEditOne;
  QLineEdit* FValueEditTwo;
  QLineEdit* FInfoEdit;
  std::unique_ptr<TBoxAdapter> FBoxOne, FBoxTwo, FBoxInfo;
  std::unique_ptr<TViewerAdapter> FViewerAdapter;
  std::unique_ptr<TMXTEdoEditorFrame> FFrame;
};

}  // namespace mxt
