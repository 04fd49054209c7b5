#pragma once

// Controls that show vector content with zoom and pan: an abstract base, the viewer of a
// vector drawing, and the drawing parameter editor, in which the parameter texts of a
// sketch are edited in place.

#include <QWidget>

#include <cstdint>
#include <string>

#include "geom/transform2d.h"
#include "geom/vector2d.h"
#include "polygon/vector_drawing.h"

class QLineEdit;

namespace vde {
class IVDParamEditorServe;
class TVectorText;
}  // namespace vde

namespace vde::gui {

class TVectorIconViewer : public QWidget {
 public:
  enum EMouseMode : std::uint8_t { kMouseNone = 0, kMousePan = 1, kMouseZoom = 2 };

  TVectorIconViewer(QWidget* parent, bool ownsDrawing);

  // 0 fit, 1 zoom mode, 2 in, 3 out, 4 zoom factor := value, 5 pan mode, 6..9 pan by half
  // the client area left, right, up, down. Nothing happens without a parent.
  void ZoomCommand(std::uint8_t kind, double value = 0);
  void FitAll();
  double GetZoomPercent() const { return FTransform.Zoom() * 100; }
  void SetBorderColor(TVDColor color);
  TVDColor BorderColor() const { return FBorderColor; }
  void SetMouseMode(std::uint8_t mode);
  std::uint8_t MouseMode() const { return FMouseMode; }
  geom::THVNCoordTrans& Transform() { return FTransform; }

  bool AutoFit = true;
  bool ZoomPanEnabled = false;
  std::uint16_t BorderWidth = 4;
  std::uint8_t EdgeStyle = 1;

  virtual TVDColor GetBackColor() const { return 0; }
  virtual geom::THVNBox2d GetExtents() const;
  virtual void Redraw() { update(); }

 protected:
  virtual void DrawContent(QPainter& painter) = 0;
  void ZoomAt(const QPoint& clientPoint, double factor);

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

  bool FOwnsDrawing;
  geom::THVNCoordTrans FTransform;

 private:
  TVDColor FBorderColor = 0;
  std::uint8_t FMouseMode = kMouseNone;
  int FLastX = 0;
  int FLastY = 0;
  double FStartZoom = 0;
};

class TVectorDrawingViewer : public TVectorIconViewer {
 public:
  TVectorDrawingViewer(QWidget* parent, bool ownsDrawing);
  ~TVectorDrawingViewer() override;

  TVectorDrawing* Drawing() const { return FDrawing; }
  void SetDrawing(TVectorDrawing* drawing);

  TVDColor GetBackColor() const override;
  geom::THVNBox2d GetExtents() const override;

 protected:
  void DrawContent(QPainter& painter) override;

 private:
  TVectorDrawing* FDrawing = nullptr;
};

class TVectorDrawingParamEditor : public TVectorDrawingViewer {
 public:
  TVectorDrawingParamEditor(QWidget* parent, bool ownsDrawing);

  // The service must outlive the editor or be replaced first.
  void SetServe(IVDParamEditorServe* serve) { FServe = serve; }
  void RefreshParamTexts();
  void BeginEdit(TVectorDrawingItem* item);
  void BeginFirstEdit();
  // Checks and stores the open box's value; false (after a prompt) when it was refused.
  bool Commit();
  // Commits an open box and hides it, also after a refused value.
  bool EndEdit();
  void HideEdit();
  TVectorDrawingItem* ItemByID(std::int32_t id) const;
  TVectorDrawingItem* NextItem(std::int32_t id) const;
  TVectorDrawingItem* ItemAt(int x, int y);
  void ScrollIntoView(TVectorDrawingItem* item);
  bool IsModified() const;
  void ClearModified();
  QLineEdit* EditBox() const { return FEdit; }
  // The ID of the edited item, -1 when no box is open.
  std::int32_t EditedID() const;

  void Redraw() override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PositionEdit(TVectorText& item, const QString& text);
  int EditTextWidth() const;
  void FollowTyping();

  IVDParamEditorServe* FServe = nullptr;
  QLineEdit* FEdit = nullptr;
  int FMinEditWidth = 0;
  std::string FStartText;
};

}  // namespace vde::gui
