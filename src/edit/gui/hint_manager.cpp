/*
 * Shows a label as a tool tip at a place the caller gives. SetActive makes and frees the label,
 * SetHintText only stores the text, and ShowHintAt reads text, colour, cursor and reading
 * direction afresh and places the window by HintRect. The order is therefore activate, set the
 * text, show; a text changed while the window is up appears at the next showing.
 */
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

#include "framework/gui/qt_text.h"

namespace mxt {

namespace {

// Standard cursor shapes do not tell their size; this is the usual one.
constexpr int kHintDefaultCursorHeight = 32;
// Margin on each side of the text, inside the window's one-pixel frame.
constexpr int kHintMargin = 2;
constexpr int kHintRightToLeftGap = 5;

// The pair must go first: were the single carriage returns replaced before it, "a\r\nb" would
// become two line feeds and show an empty line between a and b.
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
    // The ToolTip flag makes this a window of its own although it has a parent; the parent only
    // ties its lifetime to the control.
    auto* window = new QLabel(FControl, Qt::ToolTip | Qt::BypassGraphicsProxyWidget);
    // Plain text keeps Qt from reading markup in a hint, so "<b>" is shown as typed.
    window->setTextFormat(Qt::PlainText);
    window->setFrameStyle(QFrame::Box | QFrame::Plain);
    window->setLineWidth(1);
    window->setMargin(kHintMargin);
    window->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    window->setAutoFillBackground(true);
    window->setPalette(QToolTip::palette());
    window->setFont(QToolTip::font());
    FHintWindow = window;
  } else {
    // If the control went first it took the label along, and the QPointer is null by now, so the
    // label is not deleted twice.
    delete FHintWindow.data();
    FHintWindow = nullptr;
    FShown = false;
  }
}

void THintManager::SetHintText(const std::string& text) {
  if (text != FHintText) FHintText = text;
}

// FShown is left alone, as it tells how the last ShowHintAt went and not whether the window is
// still up.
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
  // An override cursor replaces the control's own on screen, so its height is the one that counts.
  const QCursor* overriding = QGuiApplication::overrideCursor();
  const QCursor cursor = overriding ? *overriding : FControl->cursor();
  const QPoint pos = screenPoint + QPoint(0, CursorHeightMargin(cursor));
  // A point outside every screen gives null; the control's screen then sets the width, and failing
  // that 65536 pixels, in effect no limit.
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
  window.setGeometry(HintRect(window, text, pos, maxWidth, rightToLeft));
  window.show();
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
  // A picture 32 high with its hot spot at 8 reaches 24 below it. A hot spot at the lower edge
  // gives 0, and then the usual height of 32 is taken.
  const int margin = height - cursor.hotSpot().y();
  return margin > 0 ? margin : kHintDefaultCursorHeight;
}

QRect THintManager::HintRect(QLabel& window, const QString& text, const QPoint& pos, int maxWidth,
                             bool rightToLeft) {
  const QString lines = HintLines(text);
  window.setText(lines);
  // The window measures its own text, so that what it draws fits; it wraps only where a
  // line is wider than the screen.
  window.setWordWrap(false);
  // On a screen 1920 wide, a hint that wants 2500 becomes 1920 wide, with the height its wrapped
  // lines need.
  QSize size = window.sizeHint();
  if (size.width() > maxWidth) {
    window.setWordWrap(true);
    size = QSize(maxWidth, window.heightForWidth(maxWidth));
  }
  // With a widest line of 80 pixels, right-to-left reading moves the window 85 to the left.
  QRect rect(pos, size);
  if (rightToLeft)
    rect.translate(-(WidestLine(lines, window.fontMetrics()) + kHintRightToLeftGap), 0);
  return rect;
}

}  // namespace mxt
