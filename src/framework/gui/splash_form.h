#pragma once

// The splash of start-up: a borderless window on top showing one picture, centred on the
// screen. It stays at least 2 seconds, or until it is clicked; a missing or unreadable
// picture gives an empty window of zero size that start-up does not wait for.

#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <string>

namespace orva {

class TORVASplashForm : public QWidget {
 public:
  explicit TORVASplashForm(std::string picturePath);
  bool Done() const { return FDone; }
  const std::string& PicturePath() const { return FPicturePath; }
  const QPixmap& Picture() const { return FPicture; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::string FPicturePath;
  QPixmap FPicture;
  QTimer FTimer;
  bool FDone = false;
};

namespace ORVASplashFrm {

inline constexpr int kSplashMilliseconds = 2000;

// Makes and shows the splash when there is none; then lets pending events run.
void ShowSplash(const std::string& picturePath);
// Waits (running events) until the splash is done, then frees it; nothing without one.
void CloseSplash();
TORVASplashForm* Splash();

}  // namespace ORVASplashFrm

}  // namespace orva
