#pragma once

// The window that hosts a canvas: a QOpenGLWidget with an OpenGL 1.x compatibility context
// that clears to black and hands every frame's canvas to the paint callback. The canvas
// starts each frame with identity matrices; the callback sets the projection it needs.

#include <QOpenGLWidget>
#include <functional>
#include <string>

#include "view/gl/gl_canvas.h"

namespace view::gui {

class TGLViewWidget : public QOpenGLWidget {
  Q_OBJECT

 public:
  explicit TGLViewWidget(QWidget* parent = nullptr);
  ~TGLViewWidget() override;

  // The compatibility format the views need (set on the widget before it is shown).
  static QSurfaceFormat ViewFormat();

  // Called inside initializeGL, each time the widget gets a new context (display lists of
  // the old one are gone).
  std::function<void()> OnInitialize;
  // Called inside paintGL with the context current, after the clear.
  std::function<void(view::gl::TGLCanvas& canvas, int width, int height)> OnPaint;

  // What initializeGL found: the renderer, the version text and whether the context offers
  // OpenGL 2.1 with the fixed-function calls.
  const std::string& Renderer() const { return FRenderer; }
  const std::string& VersionText() const { return FVersion; }
  bool HasLegacyContext() const { return FLegacyContext; }

 protected:
  void initializeGL() override;
  void paintGL() override;

 private:
  view::gl::TGLCanvas FCanvas;
  std::string FRenderer;
  std::string FVersion;
  bool FLegacyContext = false;
};

}  // namespace view::gui
