/*
 * Requests a compatibility context, records which kind was granted, and prepares each frame before
 * passing it to a callback. The requested format is only a wish, so the legacy flag is computed
 * from the format the live context reports.
 */
#include "view/gui/gl_view_widget.h"

#include <GL/gl.h>

#include <QOpenGLContext>
#include <QSurfaceFormat>

namespace view::gui {

TGLViewWidget::TGLViewWidget(QWidget* parent) : QOpenGLWidget(parent) {
  setFormat(ViewFormat());
}

TGLViewWidget::~TGLViewWidget() = default;

QSurfaceFormat TGLViewWidget::ViewFormat() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setVersion(2, 1);
  format.setDepthBufferSize(24);
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  return format;
}

void TGLViewWidget::initializeGL() {
  auto text = [](GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
  };
  FRenderer = text(GL_RENDERER);
  FVersion = text(GL_VERSION);
  QOpenGLContext* context = QOpenGLContext::currentContext();
  QSurfaceFormat actual = context ? context->format() : QSurfaceFormat();
  bool atLeast21 =
      actual.majorVersion() > 2 || (actual.majorVersion() == 2 && actual.minorVersion() >= 1);
  // A 3.0 compatibility context passes through its major version alone, while a core profile or
  // OpenGL ES fails at any version.
  FLegacyContext = context && !context->isOpenGLES() && atLeast21 &&
                   actual.profile() != QSurfaceFormat::CoreProfile;
  if (OnInitialize) OnInitialize();
}

void TGLViewWidget::paintGL() {
  const qreal ratio = devicePixelRatioF();
  // Qt sizes are logical: 800 units at a ratio of 1.5 make a viewport 1200 pixels wide.
  const int w = static_cast<int>(width() * ratio);
  const int h = static_cast<int>(height() * ratio);
  glViewport(0, 0, w, h);
  glClearColor(0, 0, 0, 1);
  glClearDepth(1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  FCanvas.BeginFrame();
  if (OnPaint) OnPaint(FCanvas, w, h);
}

}  // namespace view::gui
