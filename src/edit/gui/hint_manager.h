#pragma once

// A tool-tip window with free text below the cursor over one control, shown and hidden when
// its owner says so rather than on the platform's hint delays. The window sits below the
// cursor by the cursor's height; under right-to-left reading it moves left by the text's
// widest line, so that the text ends where the cursor is.

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <string>

#include "view/scene/hint_manager_intf.h"

class QCursor;
class QFontMetrics;
class QLabel;

namespace mxt {

class THintManager : public view::scene::IMXTHintManager {
 public:
  // The control the hints belong to is not owned; the hint window is, and the control's
  // going frees it too.
  explicit THintManager(QWidget* control);
  ~THintManager() override;
  THintManager(const THintManager&) = delete;
  THintManager& operator=(const THintManager&) = delete;

  void SetActive(bool value) override;
  bool GetActive() const override { return FActive; }
  void SetHintText(const std::string& text) override;
  std::string GetHintText() const override { return FHintText; }
  // screenPoint: where the cursor is, in global screen pixels.
  void ShowHintAt(const QPoint& screenPoint);
  void ShowHintAtViewPoint(TMXTScreenPoint point) override;
  void HideHint() override;

  // The tool-tip base colour of the palette after construction; a new colour takes effect
  // at the next showing.
  QColor Color() const { return FColor; }
  void SetColor(const QColor& color) { FColor = color; }
  // Whether the last ShowHintAt put the window on screen.
  bool Shown() const { return FShown; }
  // Nil while inactive.
  QLabel* HintWindow() const { return FHintWindow; }

  // The widest line of text in pixels; lines end at a line feed, a carriage return or both.
  static int WidestLine(const QString& text, const QFontMetrics& metrics);
  // How far below the cursor's hot spot the cursor reaches; the usual cursor size for the
  // standard shapes, whose pictures Qt does not give.
  static int CursorHeightMargin(const QCursor& cursor);
  // Puts text (lines ending at a line feed, a carriage return or both) into the hint window
  // and answers the window's rectangle when shown at pos (the point below the cursor),
  // wrapped within maxWidth; right to left, it moves left by the widest line and 5 more
  // pixels, so that the text ends where the cursor is.
  static QRect HintRect(QLabel& window, const QString& text, const QPoint& pos, int maxWidth,
                        bool rightToLeft);

 private:
  QPointer<QWidget> FControl;
  QPointer<QLabel> FHintWindow;
  std::string FHintText;
  QColor FColor;
  bool FActive = false;
  bool FShown = false;
};

}  // namespace mxt
