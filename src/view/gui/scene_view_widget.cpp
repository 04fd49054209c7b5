/*
 * Probes for a usable OpenGL context and then builds one of two children: the OpenGL widget or a
 * label with the reason. Painting flows from the widget's callback into the scene buffer, and a
 * scene change comes back through the scene's OnChange as a repaint request. The reason text is
 * written only on failure.
 */
#include "view/gui/scene_view_widget.h"

#include <QGuiApplication>
#include <QLabel>
#include <QOpenGLContext>
#include <QVBoxLayout>

#include "view/gui/gl_view_widget.h"

namespace view::gui {

bool TGLSceneViewWidget::OpenGLAvailable(std::string* why) {
  auto fail = [&](const char* text) {
    if (why) *why = text;
    return false;
  };
  const QString platform = QGuiApplication::platformName();
  // These platforms cannot host an OpenGL widget (one under offscreen brings the process
  // down), so they are not even tried.
  if (platform == "offscreen" || platform == "minimal" || platform == "vnc")
    return fail("此显示环境不提供 OpenGL");
  // A throwaway context shows what the driver really grants; it is gone when the function returns.
  QOpenGLContext context;
  context.setFormat(TGLViewWidget::ViewFormat());
  if (!context.create()) return fail("无法创建 OpenGL 环境");
  const QSurfaceFormat actual = context.format();
  const bool atLeast21 =
      actual.majorVersion() > 2 || (actual.majorVersion() == 2 && actual.minorVersion() >= 1);
  if (context.isOpenGLES() || !atLeast21 || actual.profile() == QSurfaceFormat::CoreProfile)
    return fail("OpenGL 环境低于 2.1 兼容模式");
  return true;
}

std::string TGLSceneViewWidget::NoticeText(const std::string& why) {
  return "三维视图无法显示：" + why + "。";
}

TGLSceneViewWidget::TGLSceneViewWidget(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  std::string why;
  if (!OpenGLAvailable(&why)) {
    FNotice = new QLabel(QString::fromStdString(NoticeText(why)), this);
    FNotice->setAlignment(Qt::AlignCenter);
    FNotice->setWordWrap(true);
    layout->addWidget(FNotice);
    // FGL stays null from here on, which is why SetScene checks it before each update.
    return;
  }
  FGL = new TGLViewWidget(this);
  layout->addWidget(FGL);
  FGL->OnInitialize = [this] { ++FBuffer.ListGeneration; };
  FGL->OnPaint = [this](view::gl::TGLCanvas& canvas, int width, int height) {
    // Width and height arrive in device pixels, already multiplied by the screen ratio.
    FBuffer.Width = width;
    FBuffer.Height = height;
    FBuffer.DPI = logicalDpiX();
    FBuffer.Render(canvas);
  };
}

TGLSceneViewWidget::~TGLSceneViewWidget() {
  // The scene outlives this widget and its callback captures this, so it has to be unhooked here.
  if (FBuffer.Scene) FBuffer.Scene->OnChange = nullptr;
}

void TGLSceneViewWidget::SetScene(view::scene::TGLScene* scene, view::scene::TGLCamera* camera) {
  // The former scene must stop calling this view; passing the same scene again merely renews its
  // hook.
  if (FBuffer.Scene && FBuffer.Scene != scene) FBuffer.Scene->OnChange = nullptr;
  FBuffer.Scene = scene;
  FBuffer.Camera = camera;
  if (scene)
    scene->OnChange = [this] {
      if (FGL) FGL->update();
    };
  if (FGL) FGL->update();
}

}  // namespace view::gui
