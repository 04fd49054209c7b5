#include "framework/gui/splash_form.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include "base/file_utils.h"
#include "framework/gui/qt_text.h"

namespace orva {

namespace {

QPointer<TORVASplashForm> GSplash;

}  // namespace

TORVASplashForm::TORVASplashForm(std::string picturePath)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FPicturePath(std::move(picturePath)) {
  setObjectName("ORVASplashForm");
  resize(424, 324);
  // A coarse timer may fire a little early; the splash must stay the full time.
  FTimer.setTimerType(Qt::PreciseTimer);
  FTimer.setInterval(ORVASplashFrm::kSplashMilliseconds);
  connect(&FTimer, &QTimer::timeout, this, [this] { FDone = true; });
  FTimer.start();
  if (base::FileExists(FPicturePath)) FPicture.load(ToQ(FPicturePath));
  // Without a picture there is nothing to look at: start-up does not wait for it.
  if (FPicture.isNull()) FDone = true;
  setFixedSize(FPicture.isNull() ? QSize(0, 0) : FPicture.size());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move((area.width() - width()) / 2, (area.height() - height()) / 2);
  }
}

void TORVASplashForm::paintEvent(QPaintEvent* /*event*/) {
  if (FPicture.isNull()) return;
  QPainter painter(this);
  painter.drawPixmap(rect(), FPicture);
}

void TORVASplashForm::mousePressEvent(QMouseEvent* /*event*/) {
  FDone = true;
}

namespace ORVASplashFrm {

void ShowSplash(const std::string& picturePath) {
  if (!GSplash) {
    GSplash = new TORVASplashForm(picturePath);
    GSplash->show();
  }
  QApplication::processEvents();
}

void CloseSplash() {
  if (!GSplash) return;
  while (GSplash && !GSplash->Done()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  delete GSplash.data();
}

TORVASplashForm* Splash() {
  return GSplash.data();
}

}  // namespace ORVASplashFrm

}  // namespace orva
