#include "edit/gui/hint_manager.h"

#include <QBitmap>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QToolTip>
#include <algorithm>
#include <climits>

#include "framework/gui/qt_text.h"

namespace mxt {

namespace {

// Standard cursor shapes do not tell their size; this is the usual one.
constexpr int kHintDefaultCursorHeight = 32;
// Frame (1) and margin (2) on each side of the text.
constexpr int kHintInset = 3;
constexpr int kHintRightToLeftGap = 5;

QString HintLines(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

}  // namespace

THintManager::THintManager(QWidget* control)
    : FControl(control), FColor(QToolTip::palette().color(QPalette::ToolTipBase)) {}

THintManager::~THintManager() {
  SetActive(false);
}

void THintManager::SetActive(bool value) {
  if (value == FActive) return;
  FActive = value;
  if (value) {
    auto* window = new QLabel(FControl, Qt::ToolTip | Qt::BypassGraphicsProxyWidget);
    window->setTextFormat(Qt::PlainText);
    window->setWordWrap(true);
    window->setFrameStyle(QFrame::Box | QFrame::Plain);
    window->setLineWidth(1);
    window->setMargin(kHintInset - 1);
    window->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    window->setAutoFillBackground(true);
    window->setPalette(QToolTip::palette());
    window->setFont(QToolTip::font());
    FHintWindow = window;
  } else {
    delete FHintWindow.data();
    FHintWindow = nullptr;
    FShown = false;
  }
}

void THintManager::SetHintText(const std::string& text) {
  if (text != FHintText) FHintText = text;
}

void THintManager::HideHint() {
  if (FHintWindow && FHintWindow->isVisible()) FHintWindow->hide();
}

void THintManager::ShowHintAtViewPoint(TMXTScreenPoint point) {
  if (!FControl) {
    FShown = false;
    return;
  }
  ShowHintAt(FControl->mapToGlobal(QPoint(point.X, point.Y)));
}

void THintManager::ShowHintAt(const QPoint& screenPoint) {
  FShown = false;
  if (!FActive || !FControl || !FHintWindow || FHintText.empty()) return;
  const QCursor* overriding = QGuiApplication::overrideCursor();
  const QCursor cursor = overriding ? *overriding : FControl->cursor();
  const QPoint pos = screenPoint + QPoint(0, CursorHeightMargin(cursor));
  QScreen* screen = QGuiApplication::screenAt(screenPoint);
  if (!screen) screen = FControl->screen();
  const int maxWidth = screen ? screen->geometry().width() : 1 << 16;

  QLabel& window = *FHintWindow;
  window.setLayoutDirection(FControl->layoutDirection());
  const QString text = HintLines(orva::ToQ(FHintText));
  const bool rightToLeft = FControl->layoutDirection() == Qt::RightToLeft;
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, FColor);
  palette.setColor(QPalette::ToolTipBase, FColor);
  window.setPalette(palette);
  window.setText(text);
  window.setGeometry(HintRect(text, window.fontMetrics(), pos, maxWidth, rightToLeft));
  window.show();
  window.raise();
  FShown = true;
}

int THintManager::WidestLine(const QString& text, const QFontMetrics& metrics) {
  int widest = 0;
  for (const QString& line : HintLines(text).split(QLatin1Char('\n')))
    widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest;
}

int THintManager::CursorHeightMargin(const QCursor& cursor) {
  if (cursor.shape() != Qt::BitmapCursor) return kHintDefaultCursorHeight;
  int height = 0;
  const QPixmap picture = cursor.pixmap();
  if (!picture.isNull()) {
    height = static_cast<int>(picture.height() / picture.devicePixelRatio());
  } else {
    const QBitmap bitmap = cursor.bitmap();
    height = bitmap.isNull() ? 0 : bitmap.height();
  }
  const int margin = height - cursor.hotSpot().y();
  return margin > 0 ? margin : kHintDefaultCursorHeight;
}

QRect THintManager::HintRect(const QString& text, const QFontMetrics& metrics, const QPoint& pos,
                             int maxWidth, bool rightToLeft) {
  const QString lines = HintLines(text);
  const int textWidth = std::max(1, maxWidth - 2 * kHintInset);
  const QRect bounds = metrics.boundingRect(QRect(0, 0, textWidth, INT_MAX / 2),
                                            Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, lines);
  QRect rect(pos, QSize(bounds.width() + 2 * kHintInset, bounds.height() + 2 * kHintInset));
  if (rightToLeft) rect.translate(-(WidestLine(lines, metrics) + kHintRightToLeftGap), 0);
  return rect;
}

}  // namespace mxt
