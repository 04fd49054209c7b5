#pragma once

// "多边形编辑器": the modal dialog in which the user draws or changes one custom polygon on its
// axis grid, with an insertion point, dimension labels typed over in place, the .PGN import
// and export and a query of the polygon library.

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "framework/gui/base_form.h"
#include "polygon/polygon_draw.h"

class QAction;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolBar;

namespace vde::gui {

class TMXTEditPolygonForm;

// The drawing control: the engine paints on it and its mouse goes to the form.
class TMXTPolyEditor : public QWidget {
 public:
  explicit TMXTPolyEditor(TMXTEditPolygonForm& form, QWidget* parent);
  TMXTPolygonDraw* Engine = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TMXTEditPolygonForm& FForm;
};

class TMXTEditPolygonForm : public orva::TORVADialog2BaseForm {
 public:
  TMXTEditPolygonForm(QWidget* owner, bool insertPointAllowed, const TMXTPolyData& data);
  ~TMXTEditPolygonForm() override;

  // Shows the editor modally; on OK the record receives the polygon. The library query is
  // hidden for the library itself. An error while opening gives the cancel result.
  static int Execute(bool hideQuery, TMXTPolyData& data, bool insertPointAllowed,
                     QWidget* owner = nullptr);

  // Picks a polygon of the library (selection mode); installed by the library manager.
  using TLibrarySelector = std::function<bool(TMXTPolyData& data, QWidget* owner)>;
  static void SetLibrarySelector(TLibrarySelector selector);

  TMXTPolygonDraw& Engine() { return *FEngine; }
  TMXTPolyEditor* Editor() const { return FEditor; }
  QLineEdit* LabelEdit() const { return FLabelEdit; }
  const TMXTPolyData& Data() const { return FData; }
  QAction* Action(const std::string& name) const;
  QLabel* StatusPanel(int index) const { return FPanels[index]; }
  void UpdateActions();
  // OK: closes when the polygon passes its check.
  void Button1Click();

  // Mouse of the drawing control, in its own pixels.
  void EditorMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& p,
                       bool doubleClick);
  void EditorMouseMove(Qt::MouseButtons buttons, const QPoint& p);
  void EditorMouseUp();
  void EditorWheel(const QPoint& p, bool up);
  void EditorResize();
  void HideLabelEdit();
  // Applies the in-place value; true when it was accepted (the edit is hidden then).
  bool ApplyLabelEdit();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateActions();
  void DrawTool(int mode, int kind);
  void OffsetMode(int tag);
  void QueryOffset(double& dx, double& dy) const;
  void OpenLabelEdit(int labelIndex);
  void FitLabelEdit();
  void ImportPGN();
  void ExportPGN();
  void SelectFromLibrary();
  void DefineGrid();

  TMXTPolyData FData;
  std::unique_ptr<TMXTPolygonDraw> FEngine;
  TMXTPolyEditor* FEditor;
  QToolBar* FToolbar;
  QToolBar* FOffsetBar;
  QRadioButton* FOffsetButtons[3];
  QLabel* FLabelX;
  QLabel* FLabelXUnit;
  QLabel* FLabelY;
  QLabel* FLabelYUnit;
  QDoubleSpinBox* FSpinX;
  QDoubleSpinBox* FSpinY;
  QLabel* FPanels[3];
  QLineEdit* FLabelEdit;
  int FLabelIndex = -1;
  int FOffsetMode = 0;
  bool FFitted = false;
};

}  // namespace vde::gui
