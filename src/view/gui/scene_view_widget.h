#pragma once

// The window of a model view: renders a scene through its buffer in an OpenGL widget. Where
// no OpenGL 2.1 compatibility context can be had (Qt's offscreen platform, a display without
// GLX) it shows a notice in its place instead, and the program goes on without the view.

#include <QWidget>
#include <string>

#include "view/scene/scene_buffer.h"

class QLabel;

namespace view::gui {

class TGLViewWidget;

class TGLSceneViewWidget : public QWidget {
  Q_OBJECT

 public:
  explicit TGLSceneViewWidget(QWidget* parent = nullptr);
  ~TGLSceneViewWidget() override;

  // Whether this display can give the views their context; why not, when it cannot.
  static bool OpenGLAvailable(std::string* why = nullptr);
  // What a view shows in its place, with the reason.
  static std::string NoticeText(const std::string& why);

  // The buffer the view renders (its scene and camera are the caller's and outlive the
  // view). Viewport and DPI follow the widget; a change of the scene repaints.
  view::scene::TGLSceneBuffer& Buffer() { return FBuffer; }
  void SetScene(view::scene::TGLScene* scene, view::scene::TGLCamera* camera);

  // Nil when the view shows its notice.
  TGLViewWidget* GLWidget() const { return FGL; }
  QLabel* Notice() const { return FNotice; }

 private:
  view::scene::TGLSceneBuffer FBuffer;
  TGLViewWidget* FGL = nullptr;
  QLabel* FNotice = nullptr;
};

}  // namespace view::gui
