#pragma once

// A hint window for a control at a given screen point, and a list box that shows the text of
// the item under the mouse as such a hint (for lists of long paths).

#include <QColor>
#include <QListWidget>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>

namespace orva {

class TORVAHintManager {
 public:
  explicit TORVAHintManager(QWidget* control);
  bool Active() const { return FActive; }
  void SetActive(bool active);
  void SetHintText(const QString& text) { FHintText = text; }
  const QString& HintText() const { return FHintText; }
  QColor Color() const { return FColor; }
  void SetColor(const QColor& color) { FColor = color; }
  void HideHint();
  // Shows the hint text just below the mouse cursor at screenPoint; nothing while inactive
  // or with an empty text.
  void ShowHintAt(const QPoint& screenPoint);
  bool Shown() const { return FShown; }

 private:
  QPointer<QWidget> FControl;
  QString FHintText;
  QColor FColor;
  bool FActive = false;
  bool FShown = false;
};

class TORVAHintListBox : public QListWidget {
 public:
  explicit TORVAHintListBox(QWidget* parent = nullptr);
  ~TORVAHintListBox() override;

  // "" outside the items; else the item's text, then OnQueryItemHint.
  QString GetItemHint(int index) const;
  void HideItemHint();
  int LastIndex() const { return FLastIndex; }
  TORVAHintManager& Manager() { return FManager; }
  // The item under a point of the list (viewport coordinates) changed to index (-1: none).
  void HoverAt(const QPoint& point);

  std::function<void(int index, QString& hint)> OnQueryItemHint;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  TORVAHintManager FManager;
  int FLastIndex = -1;
};

}  // namespace orva
