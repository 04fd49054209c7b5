/*
 * Provides the drawing tiles and the small input dialogs for polygons. A viewer maps a world box
 * into its widget through one transform, which is rebuilt whenever the box, the margins or the
 * size changes, and paints a background and then the content. The dialogs share one pattern: a
 * static Execute fills the form, runs it and writes to the caller's variables only when it was
 * accepted. Their OK button is rewired to a check that keeps the dialog open while the input is
 * refused. The value dialog also remembers the last accepted text for each kind, shared by all its
 * instances.
 */
#include "polygon/gui/poly_small_forms.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cmath>

#include "base/dialogs.h"
#include "edit/calc_expr.h"
#include "edit/gui/calc_edit.h"
#include "framework/gui/qt_text.h"
#include "geom/curve.h"
#include "polygon/gui/qt_draw_device.h"
#include "polygon/poly_axis.h"

namespace vde::gui {

namespace {

// Packs red into the lowest byte and blue into the third, and drops alpha. Pure red gives 0x0000FF
// and pure blue 0xFF0000, the reverse of the usual RRGGBB reading.
TVDColor FromQColorSmall(const QColor& c) {
  return static_cast<TVDColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

// Text of blanks only gives an empty string; past that test the second search must find a
// character. For " 100*3 " the first hit is 1 and the last is 5, so 5 - 1 + 1 = 5 characters are
// kept.
std::string TrimSmall(const std::string& text) {
  const std::size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

// ---- TMXTDrawingViewer ----

TMXTDrawingViewer::TMXTDrawingViewer(QWidget* owner) : QWidget(owner) {
  // Qt no longer clears the widget before a paint, so the background step must cover the whole
  // rectangle or old pixels stay visible.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TMXTDrawingViewer::SetColor(TVDColor color) {
  FColor = color;
  update();
}

void TMXTDrawingViewer::SetBox(const geom::THVNBox2d& box) {
  FBox = box;
  Fit();
}

void TMXTDrawingViewer::SetMargins(int left, int top, int right, int bottom) {
  FLeft = left;
  FTop = top;
  FRight = right;
  FBottom = bottom;
  Fit();
}

// The transform starts afresh each time, so the pan of an earlier call can't add up. The box is
// scaled to the area inside the margins and then shifted: with a width of 200 and side margins of
// 10 and 30 it gets 160 pixels, starting at 10.
void TMXTDrawingViewer::Fit() {
  FTrans = geom::THVNCoordTrans();
  FTrans.ZoomAll(FBox, width() - FLeft - FRight, height() - FTop - FBottom);
  FTrans.Pan(FLeft, FTop);
  update();
}

void TMXTDrawingViewer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Fit();
}

void TMXTDrawingViewer::PaintBackground(QPainter& painter) {
  painter.fillRect(rect(), ToQColor(FColor));
}

void TMXTDrawingViewer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Must come before the content, because its fill would wipe out anything already drawn.
  PaintBackground(painter);
  PaintContent(painter);
}

// ---- TMXTXPolyViewer ----

TMXTXPolyViewer::TMXTXPolyViewer(QWidget* scrollBox)
    : TMXTDrawingViewer(scrollBox),
      FHighlightColor(FromQColorSmall(QApplication::palette().color(QPalette::Highlight))) {
  FColor = 0;
  // Fit works with FLeft, FTop, FRight and FBottom, not with these Qt margins; to inset the
  // drawing itself, call SetMargins.
  setContentsMargins(4, 4, 4, 4);
}

// Text that can't be loaded leaves an empty polygon instead of passing the exception on, so one
// bad record shows as a blank tile. Clearing also removes whatever was read before the failure.
void TMXTXPolyViewer::SetPolyText(const std::string& text) {
  try {
    FPolygon.LoadFromString(text);
  } catch (const std::exception&) {
    FPolygon.Clear();
  }
  SetBox(FPolygon.IsEmpty() ? geom::THVNBox2d() : FPolygon.Box());
}

// Only repaints: the point doesn't enter the fitted box, so a cross far from the polygon can fall
// outside the tile.
void TMXTXPolyViewer::SetInsertPoint(const geom::THVNVector2d& point) {
  FInsertPoint = point;
  update();
}

// Works like a radio button among tiles with the same direct parent: highlighting one first clears
// the others. Tiles under another parent are not reached, and switching a tile off leaves its
// siblings alone.
void TMXTXPolyViewer::SetHighlighted(bool highlighted) {
  if (highlighted && parentWidget()) {
    for (QObject* child : parentWidget()->children()) {
      auto* other = dynamic_cast<TMXTXPolyViewer*>(child);
      if (other && other != this && other->FHighlighted) {
        other->FHighlighted = false;
        other->update();
      }
    }
  }
  FHighlighted = highlighted;
  update();
}

// Paints the full tile in the outer colour and then the inside in the normal one, so the highlight
// remains as a frame 4 pixels wide. A tile of 100 by 80 gets an inner area of 92 by 72.
void TMXTXPolyViewer::PaintBackground(QPainter& painter) {
  FLastBackground = FHighlighted ? FHighlightColor : FColor;
  painter.fillRect(rect(), ToQColor(FLastBackground));
  // The border of the tile.
  painter.fillRect(rect().adjusted(4, 4, -4, -4), ToQColor(FColor));
}

void TMXTXPolyViewer::PaintContent(QPainter& painter) {
  TQtDrawDevice device(painter);
  TVDPen red;
  red.Color = 0x0000FF;
  if (!FPolygon.IsEmpty())
    device.FillPolygon(Trans(), FPolygon, 0x0000FF, kBrushClear, 1, red, kDrawModeCopy);
  // Converting 6 device units to world units at each paint keeps the cross the same size on screen
  // at any zoom.
  if (ShowInsertPoint)
    device.DrawCross(Trans(), FInsertPoint, Trans().DeviceToWorld(6.0), 1, red, kDrawModeCopy);
}

void TMXTXPolyViewer::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && OnClick) OnClick(*this);
}

// Qt delivers the first press of a double click to mousePressEvent, so OnClick has already run
// when OnDblClick is called. The second press arrives only here.
void TMXTXPolyViewer::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && OnDblClick) OnDblClick(*this);
}

// ---- TGetValueForm ----

std::string& TGetValueForm::LastText(int kind) {
  // The texts live until the program ends. A kind outside the range falls back to slot 0 and so
  // shares its remembered text with kind 0.
  static std::array<std::string, kValueKindCount> texts;
  return texts.at(static_cast<std::size_t>(kind >= 0 && kind < kValueKindCount ? kind : 0));
}

TGetValueForm::TGetValueForm(QWidget* parent) : orva::TORVADialog2BaseForm(parent) {
  setObjectName("GetValueForm");
  setWindowTitle(orva::ToQ("输入半径"));
  QWidget* client = ClientArea();
  client->setFixedSize(220, 84);
  FPrompt = new QLabel(client);
  FPrompt->setObjectName("lbPrompt");
  FPrompt->setGeometry(12, 12, 196, 30);
  FPrompt->setWordWrap(true);
  FValueLabel = new QLabel(orva::ToQ("半径(mm):"), client);
  FValueLabel->setObjectName("lbValue");
  FEdit = new mxt::TCalcEdit(client);
  FEdit->setObjectName("edtValue");
  FEdit->setGeometry(84, 52, 101, 20);
  FEdit->SetExprText("0");
  FEdit->installEventFilter(this);
  // An emptied box shows 0, selected, so that typing replaces it.
  connect(FEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
    // textEdited is emitted for the user's edits but not for setText, so putting in the 0 doesn't
    // call this handler again.
    if (text.isEmpty()) {
      FEdit->setText("0");
      FEdit->selectAll();
    }
  });
  // With a direct link to accept left in place, a click would close the dialog even when
  // Button1Click refuses the value.
  disconnect(OkButton(), &QPushButton::clicked, this, &QDialog::accept);
  connect(OkButton(), &QPushButton::clicked, this, [this] { Button1Click(); });
}

void TGetValueForm::SetKind(int kind, double lower, double upper) {
  FKind = kind;
  FLower = lower;
  FUpper = upper;
  setWindowTitle(orva::ToQ(ValueKindCaption(kind)));
  FValueLabel->setText(orva::ToQ(ValueKindLabel(kind)));
  // The label must take its new size before its width is used to centre the pair. With a client
  // width of 220, a box of 101 and a label of 59, left is (220 - 59 - 101) / 2 = 30, and the box
  // starts at 89.
  FValueLabel->adjustSize();
  const int width = ClientArea()->width();
  const int left = (width - FValueLabel->width() - FEdit->width()) / 2;
  FValueLabel->move(left, 54);
  FEdit->move(left + FValueLabel->width(), 52);
}

void TGetValueForm::showEvent(QShowEvent* event) {
  orva::TORVADialog2BaseForm::showEvent(event);
  FEdit->setFocus();
  FEdit->selectAll();
}

// Judges a key before the box receives it; returning true swallows the key. Text that enters
// without a key press, such as from the context menu, is not seen here and is first judged by
// CheckValueText on OK.
bool TGetValueForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FEdit && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      Button1Click();
      return true;
    }
    const QString text = key->text();
    if (text.isEmpty() || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete)
      return false;  // moving keys and deletions
    const QChar c = text.at(0);
    // For kinds other than these four the decimal point can't be typed, though the operators and
    // brackets still can.
    const bool dotAllowed = FKind == 0 || FKind == 1 || FKind == 3 || FKind == 17;
    const bool sign = QString("()*+-/").contains(c);
    if (!(c.isDigit() || sign || (c == '.' && dotAllowed))) return true;
    // Builds the text as it would stand after the key, with a selection replaced first. In "12.5"
    // with "2.5" selected, typing 7 gives "17", and that is what gets checked.
    QString next = FEdit->text();
    const int from = FEdit->hasSelectedText() ? FEdit->selectionStart() : FEdit->cursorPosition();
    if (FEdit->hasSelectedText()) next.remove(from, FEdit->selectedText().size());
    next.insert(from, c);
    // The check leaves out the last character, so the typed one is followed by a blank.
    return !mxt::HasAtMostFourDecimals(next.toStdString() + " ");
  }
  return orva::TORVADialog2BaseForm::eventFilter(watched, event);
}

// FValue is set only when the check succeeds, so Execute can rely on it after an accepted dialog.
// A refused text stays in the box, selected for retyping.
void TGetValueForm::Button1Click() {
  std::string message;
  double value = 0;
  if (CheckValueText(FKind, FEdit->text().toStdString(), FLower, FUpper, message, value)) {
    FValue = value;
    accept();
    return;
  }
  base::ShowPrompt(message);
  FEdit->setFocus();
  FEdit->selectAll();
}

// On cancel neither the value nor the remembered text changes.
int TGetValueForm::Execute(int kind, double& value, const std::string& prompt, bool forceValue,
                           double lower, double upper, bool offerLast, QWidget* parent) {
  TGetValueForm form(parent);
  form.SetKind(kind, lower, upper);
  const std::string& last = LastText(kind);
  std::string text = geom::FloatToText(value);
  // A forced value wins over the remembered text. With 100 passed in and "250" remembered, the box
  // opens with 250 if offerLast is set, but with 100 if forceValue is set too.
  if (offerLast && !last.empty() && !forceValue) text = last;
  form.FEdit->SetExprText(text);
  form.FPrompt->setText(orva::ToQ(prompt));
  if (form.exec() != QDialog::Accepted) return base::kMrCancel;
  value = form.FValue;
  // Remembers the number that was accepted rather than what was typed, so an expression is not
  // offered again as such.
  LastText(kind) = geom::FloatToText(value);
  return base::kMrOk;
}

// ---- TMXTGetPolyNameForm ----

TMXTGetPolyNameForm::TMXTGetPolyNameForm(const std::vector<TPolyNameNode>& nodes, int mode,
                                         QWidget* parent)
    : orva::TORVADialog2BaseForm(parent), FNodes(nodes) {
  setObjectName("MXTGetPolyNameForm");
  QWidget* client = ClientArea();
  client->setFixedSize(328, 70);
  // Mode 0 names a class and mode 1 a new polygon; any other mode is treated as a copy.
  const char* caption = mode == 0 ? "新建类别" : (mode == 1 ? "新建多边形" : "复制多边形");
  setWindowTitle(orva::ToQ(caption));
  auto* label = new QLabel(orva::ToQ(mode == 0 ? "类别名称：" : "多边形名称："), client);
  label->setObjectName("lbPoly");
  label->setGeometry(16, 24, 90, 20);
  FName = new QLineEdit(client);
  FName->setObjectName("edtPoly");
  // The limit counts UTF-16 units, not bytes. Twenty Chinese characters usually become 60 bytes in
  // the UTF-8 string handed back, which matters wherever the name is stored with a byte limit.
  FName->setMaxLength(20);
  FName->setGeometry(108, 22, 200, 22);
  FName->installEventFilter(this);
  disconnect(OkButton(), &QPushButton::clicked, this, &QDialog::accept);
  connect(OkButton(), &QPushButton::clicked, this, [this] { Button1Click(); });
}

bool TMXTGetPolyNameForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FName && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      Button1Click();
      return true;
    }
  }
  return orva::TORVADialog2BaseForm::eventFilter(watched, event);
}

// An empty message means the name is accepted. The text is checked as it stands, without trimming,
// and Execute reads the same text afterwards.
void TMXTGetPolyNameForm::Button1Click() {
  const std::string message = CheckNewPolyName(FName->text().toStdString(), FNodes);
  if (message.empty()) {
    accept();
    return;
  }
  base::ShowPrompt(message);
  FName->setFocus();
}

int TMXTGetPolyNameForm::Execute(const std::vector<TPolyNameNode>& nodes, int mode,
                                 std::string& name, QWidget* parent) {
  TMXTGetPolyNameForm form(nodes, mode, parent);
  // The box cuts this text to its maximum length, so a longer suggested name starts out shortened.
  form.FName->setText(orva::ToQ(name));
  if (form.exec() != QDialog::Accepted) return base::kMrCancel;
  name = form.FName->text().toStdString();
  return base::kMrOk;
}

// ---- TPolygonGridForm ----

TPolygonGridForm::TPolygonGridForm(QWidget* parent) : orva::TORVADialog2BaseForm(parent) {
  setObjectName("PolygonGridForm");
  setWindowTitle(orva::ToQ("定义网格"));
  QWidget* client = ClientArea();
  client->setFixedSize(420, 220);
  // The label states the syntax, spacing*count or a lone spacing, separated by commas: 3000*2,1500
  // stands for two spacings of 3000 and one of 1500.
  auto* horzLabel =
      new QLabel(orva::ToQ("水平方向间距(mm)=>间距*个数,间距,间距*个数,间距,..."), client);
  horzLabel->setGeometry(8, 6, 404, 18);
  FHorz = new QPlainTextEdit(client);
  FHorz->setObjectName("memKJ");
  FHorz->setGeometry(8, 26, 404, 78);
  auto* vertLabel =
      new QLabel(orva::ToQ("垂直方向间距(mm)=>间距*个数,间距,间距*个数,间距,..."), client);
  vertLabel->setGeometry(8, 112, 404, 18);
  FVert = new QPlainTextEdit(client);
  FVert->setObjectName("memJS");
  FVert->setGeometry(8, 132, 404, 78);
  FHorz->installEventFilter(this);
  FVert->installEventFilter(this);
  disconnect(OkButton(), &QPushButton::clicked, this, &QDialog::accept);
  connect(OkButton(), &QPushButton::clicked, this, [this] { Button1Click(); });
}

bool TPolygonGridForm::eventFilter(QObject* watched, QEvent* event) {
  // A typed "." is ignored; a pasted one is kept.
  if ((watched == FHorz || watched == FVert) && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->text() == ".")
    return true;
  return orva::TORVADialog2BaseForm::eventFilter(watched, event);
}

void TPolygonGridForm::showEvent(QShowEvent* event) {
  orva::TORVADialog2BaseForm::showEvent(event);
  FHorz->setFocus();
  FHorz->selectAll();
}

// Checks the trimmed texts, and Execute trims the same way, so the strings handed back are the
// ones that passed. After an error the dialog stays open with both texts unchanged.
void TPolygonGridForm::Button1Click() {
  TPolyAxisData axis(TrimSmall(FHorz->toPlainText().toStdString()),
                     TrimSmall(FVert->toPlainText().toStdString()));
  std::string message;
  if (axis.Validate(message)) {
    accept();
    return;
  }
  base::ShowError(message);
}

int TPolygonGridForm::Execute(std::string& horz, std::string& vert, QWidget* parent) {
  TPolygonGridForm form(parent);
  form.FHorz->setPlainText(orva::ToQ(horz));
  form.FVert->setPlainText(orva::ToQ(vert));
  if (form.exec() != QDialog::Accepted) return base::kMrCancel;
  // Trimming touches only the two ends; line breaks typed inside the text are passed on to the
  // caller.
  horz = TrimSmall(form.FHorz->toPlainText().toStdString());
  vert = TrimSmall(form.FVert->toPlainText().toStdString());
  return base::kMrOk;
}

}  // namespace vde::gui
