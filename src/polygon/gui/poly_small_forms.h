#pragma once

// The small building blocks of the custom polygon library: the drawing viewer and its polygon
// tile, the value dialog ("输入半径"), the name dialog for new classes and polygons, and the
// grid dialog ("定义网格").

#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "framework/gui/base_form.h"
#include "geom/polygon.h"
#include "geom/transform2d.h"
#include "polygon/draw_device.h"
#include "polygon/poly_dialog_checks.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace mxt {
class TCalcEdit;
}

namespace vde::gui {

// Shows a world box scaled into itself, inside margins (20 pixels each by default).
class TMXTDrawingViewer : public QWidget {
 public:
  explicit TMXTDrawingViewer(QWidget* owner);
  void SetColor(TVDColor color);
  TVDColor Color() const { return FColor; }
  void SetBox(const geom::THVNBox2d& box);
  void SetMargins(int left, int top, int right, int bottom);
  const geom::THVNCoordTrans& Trans() const { return FTrans; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  virtual void PaintBackground(QPainter& painter);
  virtual void PaintContent(QPainter&) {}
  void Fit();

  TVDColor FColor = 0;

 private:
  int FLeft = 20, FTop = 20, FRight = 20, FBottom = 20;
  geom::THVNBox2d FBox;
  geom::THVNCoordTrans FTrans;
};

// One polygon as a tile of the library manager: red outline on black, the insertion cross
// when asked, the highlight colour when chosen (one tile of a parent at a time).
class TMXTXPolyViewer : public TMXTDrawingViewer {
 public:
  explicit TMXTXPolyViewer(QWidget* scrollBox);
  // A text that is no polygon shows an empty tile.
  void SetPolyText(const std::string& text);
  void SetInsertPoint(const geom::THVNVector2d& point);
  void SetHighlighted(bool highlighted);
  bool Highlighted() const { return FHighlighted; }
  TVDColor LastBackground() const { return FLastBackground; }
  const geom::THVNPolygon2d& Polygon() const { return FPolygon; }
  bool ShowInsertPoint = false;
  std::function<void(TMXTXPolyViewer&)> OnClick;
  std::function<void(TMXTXPolyViewer&)> OnDblClick;

 protected:
  void PaintBackground(QPainter& painter) override;
  void PaintContent(QPainter& painter) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  TVDColor FHighlightColor;
  TVDColor FLastBackground = 0;
  geom::THVNPolygon2d FPolygon;
  geom::THVNVector2d FInsertPoint;
  bool FHighlighted = false;
};

// "输入半径" and its kin: a calculating box for one number of a kind (0 to 20).
class TGetValueForm : public orva::TORVADialog2BaseForm {
 public:
  explicit TGetValueForm(QWidget* parent = nullptr);
  // On OK value holds the number entered. The kind's last text is offered when offerLast and
  // it is not empty, unless forceValue.
  static int Execute(int kind, double& value, const std::string& prompt, bool forceValue,
                     double lower, double upper, bool offerLast, QWidget* parent = nullptr);
  // The text remembered for a kind for the rest of the run.
  static std::string& LastText(int kind);

  mxt::TCalcEdit* Edit() const { return FEdit; }
  // The check of OK: closes on a valid number, else shows why and keeps the dialog open.
  void Button1Click();
  double Value() const { return FValue; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void SetKind(int kind, double lower, double upper);
  QLabel* FPrompt;
  QLabel* FValueLabel;
  mxt::TCalcEdit* FEdit;
  int FKind = 0;
  double FLower = 0, FUpper = 0;
  double FValue = 0;
};

// The name of a new class (mode 0), a new polygon (1) or a copied polygon (2).
class TMXTGetPolyNameForm : public orva::TORVADialog2BaseForm {
 public:
  TMXTGetPolyNameForm(const std::vector<TPolyNameNode>& nodes, int mode, QWidget* parent = nullptr);
  static int Execute(const std::vector<TPolyNameNode>& nodes, int mode, std::string& name,
                     QWidget* parent = nullptr);
  QLineEdit* NameEdit() const { return FName; }
  void Button1Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<TPolyNameNode> FNodes;
  QLineEdit* FName;
};

// "定义网格": the two spacing texts.
class TPolygonGridForm : public orva::TORVADialog2BaseForm {
 public:
  explicit TPolygonGridForm(QWidget* parent = nullptr);
  static int Execute(std::string& horz, std::string& vert, QWidget* parent = nullptr);
  QPlainTextEdit* HorzMemo() const { return FHorz; }
  QPlainTextEdit* VertMemo() const { return FVert; }
  void Button1Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QPlainTextEdit* FHorz;
  QPlainTextEdit* FVert;
};

}  // namespace vde::gui
