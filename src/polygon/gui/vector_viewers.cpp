/*
 * Widgets that show a vector drawing, let the user zoom and pan it, and edit its parameter texts
 * in place. Mouse input and zoom commands change FTransform and ask for a redraw, and painting
 * places the drawing by that transform. The parameter editor lays one line edit over a text item
 * and keeps the item's ID in the edit's itemID property, where -1 means that no edit is open.
 * Typed text goes through Commit, which has FServe check and store it before the drawing shows it.
 */
#include "polygon/gui/vector_viewers.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "base/dialogs.h"
#include "base/str_utils.h"
#include "base/text_measure.h"
#include "polygon/gui/qt_draw_device.h"
#include "polygon/vd_para_poly.h"
#include "polygon/vector_items.h"

namespace vde::gui {

namespace {

constexpr TVDColor kViewerParamTextColor = 65280;  // green
constexpr double kViewerQuarterPi = 0.7853981633974483;

// The sign and whole half turns are dropped first. An angle of 3.0 passes, since pi - 3.0 is about
// 0.14, while 1.57 fails both tests and counts as upright.
bool ViewerSameAnglePI(double angle) {
  // Within a quarter turn of 0 modulo half a turn: a lying text.
  double a = std::fmod(std::fabs(angle), M_PI);
  return a <= kViewerQuarterPi || M_PI - a <= kViewerQuarterPi;
}

TVectorText* ViewerAsText(TVectorDrawingItem* item) {
  return dynamic_cast<TVectorText*>(item);
}

}  // namespace

// ---- TVectorIconViewer ----

TVectorIconViewer::TVectorIconViewer(QWidget* parent, bool ownsDrawing)
    : QWidget(parent), FOwnsDrawing(ownsDrawing) {
  FBorderColor = GetBackColor();
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
}

geom::THVNBox2d TVectorIconViewer::GetExtents() const {
  return geom::Box2d(BorderWidth, BorderWidth, width() - 2.0 * BorderWidth,
                     height() - 2.0 * BorderWidth);
}

// Kinds 1 and 5 only choose what a later drag does. Kind 4 alone uses value, as an absolute zoom,
// and 6 to 9 shift the view by half the widget: 150 pixels for a width of 300.
void TVectorIconViewer::ZoomCommand(std::uint8_t kind, double value) {
  if (!parentWidget()) return;
  switch (kind) {
    case 0:
      FitAll();
      break;
    case 1:
      SetMouseMode(kMouseZoom);
      break;
    case 2:
      FTransform.SetScale(1.2);
      break;
    case 3:
      FTransform.SetScale(0.8);
      break;
    case 4:
      FTransform.SetZoom(value);
      break;
    case 5:
      SetMouseMode(kMousePan);
      break;
    case 6:
      FTransform.Pan(-std::round(width() / 2.0), 0);
      break;
    case 7:
      FTransform.Pan(std::round(width() / 2.0), 0);
      break;
    case 8:
      FTransform.Pan(0, -std::round(height() / 2.0));
      break;
    case 9:
      FTransform.Pan(0, std::round(height() / 2.0));
      break;
    default:
      break;
  }
  Redraw();
}

void TVectorIconViewer::FitAll() {
  // The drawing is fitted to the space inside the border less two pixels: a width of 200 with
  // BorderWidth 5 leaves 188. The pan then moves the result clear of the left and top border.
  FTransform.ZoomAll(GetExtents(), width() - 2.0 * BorderWidth - 2,
                     height() - 2.0 * BorderWidth - 2);
  FTransform.Pan(BorderWidth, BorderWidth);
  Redraw();
}

void TVectorIconViewer::SetBorderColor(TVDColor color) {
  if (color == FBorderColor) return;
  FBorderColor = color;
  Redraw();
}

void TVectorIconViewer::SetMouseMode(std::uint8_t mode) {
  if (mode == FMouseMode) return;
  FMouseMode = mode;
  setCursor(mode == kMousePan    ? Qt::SizeAllCursor
            : mode == kMouseZoom ? Qt::SizeVerCursor
                                 : Qt::ArrowCursor);
}

void TVectorIconViewer::ZoomAt(const QPoint& clientPoint, double factor) {
  if (!ZoomPanEnabled) return;
  const geom::THVNVector2d device{static_cast<double>(clientPoint.x()),
                                  static_cast<double>(clientPoint.y())};
  // The world point under the cursor is tied to its present pixel before scaling, so it stays
  // there while the rest grows or shrinks around it.
  FTransform.SetCoordTransParam(FTransform.DeviceToWorld(device), device);
  FTransform.SetScale(factor);
  Redraw();
}

void TVectorIconViewer::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), ToQColor(GetBackColor()));
  DrawContent(painter);
  if (BorderWidth > 0) {
    // Qt centres a pen on its path, so the path is inset by half the width to keep the whole frame
    // visible. With BorderWidth 4 in a widget 100 wide it runs at 2 and 98, covering 0 to 4 and 96
    // to 100.
    const int half = BorderWidth / 2;
    QRect frame = rect().adjusted(half, half, -half, -half);
    if (BorderWidth % 2 == 0) frame.adjust(0, 0, 1, 1);
    painter.setPen(QPen(ToQColor(FBorderColor), BorderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
  }
  if (EdgeStyle == 1) {
    const QRect r = rect().adjusted(0, 0, -1, -1);
    painter.setPen(QColor(255, 255, 255));
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(QColor(160, 160, 160));
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
  }
}

void TVectorIconViewer::resizeEvent(QResizeEvent* event) {
  if (AutoFit) FitAll();
  QWidget::resizeEvent(event);
}

void TVectorIconViewer::mousePressEvent(QMouseEvent* event) {
  if (!hasFocus()) setFocus();
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    if (FMouseMode == kMousePan) {
      FLastX = p.x();
      FLastY = p.y();
    } else if (FMouseMode == kMouseZoom) {
      // In zoom mode FLastX holds the y of the press, not an x. mouseMoveEvent measures the drag
      // from it and scales from FStartZoom, with the widget's centre as the fixed point.
      FLastX = p.y();
      FStartZoom = FTransform.Zoom();
      const geom::THVNVector2d centre{static_cast<double>(width() / 2),
                                      static_cast<double>(height() / 2)};
      FTransform.SetCoordTransParam(FTransform.DeviceToWorld(centre), centre);
    }
  } else if (event->button() == Qt::RightButton) {
    SetMouseMode(kMouseNone);
  } else if (event->button() == Qt::MiddleButton && ZoomPanEnabled) {
    FLastX = p.x();
    FLastY = p.y();
    SetMouseMode(kMousePan);
  }
}

void TVectorIconViewer::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton && ZoomPanEnabled) {
    FitAll();
    return;
  }
  // Qt sends a double click in place of the second press, so it is handled as a press; otherwise
  // fast clicking would lose one.
  mousePressEvent(event);
}

void TVectorIconViewer::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (FMouseMode == kMousePan && (event->buttons() & (Qt::LeftButton | Qt::MiddleButton))) {
    FTransform.Pan(p.x() - FLastX, p.y() - FLastY);
    FLastX = p.x();
    FLastY = p.y();
    Redraw();
  } else if (FMouseMode == kMouseZoom && (event->buttons() & Qt::LeftButton) &&
             std::abs(p.y() - FLastX) >= 2 && height() > 0) {
    // The zoom is worked out from the start of the drag, so FLastX is not moved along as in
    // panning. At height 400, going from y 200 up to 100 gives (400 + 200 - 100) / 400 = 1.25
    // times the starting zoom.
    FTransform.SetZoom((height() + FLastX - p.y()) / static_cast<double>(height()) * FStartZoom);
    Redraw();
  }
}

void TVectorIconViewer::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton && FMouseMode == kMousePan) SetMouseMode(kMouseNone);
}

void TVectorIconViewer::wheelEvent(QWheelEvent* event) {
  ZoomAt(event->position().toPoint(), event->angleDelta().y() < 0 ? 0.8 : 1.2);
  event->accept();
}

// ---- TVectorDrawingViewer ----

TVectorDrawingViewer::TVectorDrawingViewer(QWidget* parent, bool ownsDrawing)
    : TVectorIconViewer(parent, ownsDrawing) {}

TVectorDrawingViewer::~TVectorDrawingViewer() {
  // A drawing that is not owned stays the caller's to free, and must outlive its use here.
  if (FOwnsDrawing) delete FDrawing;
}

void TVectorDrawingViewer::SetDrawing(TVectorDrawing* drawing) {
  // Setting the same drawing again must stop here, or an owned one would be deleted and then kept.
  if (drawing == FDrawing) return;
  if (FOwnsDrawing) delete FDrawing;
  FDrawing = drawing;
  SetBorderColor(GetBackColor());
  if (AutoFit) FitAll();
}

TVDColor TVectorDrawingViewer::GetBackColor() const {
  return FDrawing ? FDrawing->BackColor() : TVectorIconViewer::GetBackColor();
}

geom::THVNBox2d TVectorDrawingViewer::GetExtents() const {
  return FDrawing ? FDrawing->GetExtent() : TVectorIconViewer::GetExtents();
}

void TVectorDrawingViewer::DrawContent(QPainter& painter) {
  if (!FDrawing) return;
  TQtDrawDevice device(painter);
  FDrawing->Paint(device, FTransform, base::TPixelRect{0, 0, width(), height()});
}

// ---- TVectorDrawingParamEditor ----

TVectorDrawingParamEditor::TVectorDrawingParamEditor(QWidget* parent, bool ownsDrawing)
    : TVectorDrawingViewer(parent, ownsDrawing), FEdit(new QLineEdit(this)) {
  FEdit->setFrame(false);
  FEdit->setFont(font());
  FEdit->setProperty("itemID", -1);
  FEdit->hide();
  FEdit->installEventFilter(this);
  // textEdited fires for the user's typing but not for setText, so PositionEdit can fill the box
  // without setting off FollowTyping.
  connect(FEdit, &QLineEdit::textEdited, this, [this] { FollowTyping(); });
}

std::int32_t TVectorDrawingParamEditor::EditedID() const {
  return FEdit->property("itemID").toInt();
}

void TVectorDrawingParamEditor::RefreshParamTexts() {
  // Text still being typed is dropped here without a commit.
  HideEdit();
  if (!FServe || !Drawing()) return;
  for (int i = 0; i < Drawing()->GetItemCount(); ++i) {
    auto* text = ViewerAsText(Drawing()->GetItem(i));
    if (!text || !FServe->IsParamItem(text->ID())) continue;
    text->SetColor(kViewerParamTextColor);
    std::string value = text->Text();
    FServe->GetItemText(text->ID(), value);
    text->SetText(value);
  }
  Redraw();
}

TVectorDrawingItem* TVectorDrawingParamEditor::ItemByID(std::int32_t id) const {
  if (id < 0 || !Drawing()) return nullptr;
  const int index = Drawing()->IndexOfID(id);
  return index < 0 ? nullptr : Drawing()->GetItem(index);
}

TVectorDrawingItem* TVectorDrawingParamEditor::NextItem(std::int32_t id) const {
  if (!FServe || !Drawing()) return nullptr;
  return ItemByID(FServe->GetNextItemID(id));
}

TVectorDrawingItem* TVectorDrawingParamEditor::ItemAt(int x, int y) {
  if (!Drawing()) return nullptr;
  const auto world = FTransform.DeviceToWorld({static_cast<double>(x), static_cast<double>(y)});
  return Drawing()->FindItemAt(world, {}, 0.0001);
}

int TVectorDrawingParamEditor::EditTextWidth() const {
  const QFontMetrics metrics(FEdit->font());
  return metrics.horizontalAdvance(FEdit->text()) + metrics.horizontalAdvance("9") + 4;
}

void TVectorDrawingParamEditor::PositionEdit(TVectorText& item, const QString& text) {
  const auto& box = item.Box();
  const auto a = FTransform.WorldToDevice({box.X1, box.Y1});
  const auto b = FTransform.WorldToDevice({box.X2, box.Y2});
  const int left = static_cast<int>(std::round(std::min(a.X, b.X)));
  const int top = static_cast<int>(std::round(std::min(a.Y, b.Y)));
  const int w = static_cast<int>(std::round(std::fabs(b.X - a.X)));
  const int h = static_cast<int>(std::round(std::fabs(b.Y - a.Y)));
  QFont f = FEdit->font();
  // The font size comes from the box side that runs across the text, so an upright box 20 wide and
  // 80 high gives 21 pixels. The font must be set before EditTextWidth, which measures with it.
  f.setPixelSize(std::max(1, (ViewerSameAnglePI(item.Angle()) ? h : w) + 1));
  FEdit->setFont(f);
  FEdit->setText(text);
  FEdit->move(left - 1, top - 1);
  FEdit->resize(std::max(EditTextWidth(), FMinEditWidth), QFontMetrics(f).height() + 2);
}

void TVectorDrawingParamEditor::FollowTyping() {
  int w = std::max(EditTextWidth(), FMinEditWidth);
  // The box grows with the text up to the widget's right edge: at x 150 in a width of 200, a text
  // needing 80 pixels gets 50.
  w = std::min(w, width() - FEdit->x());
  FEdit->resize(std::max(w, 1), FEdit->height());
}

void TVectorDrawingParamEditor::BeginEdit(TVectorDrawingItem* item) {
  auto* text = ViewerAsText(item);
  if (!text) return;
  FEdit->setProperty("itemID", text->ID());
  // The minimum width of the previous edit is cleared before placing the box. The width of the
  // starting text then becomes the new minimum, so deleting characters does not shrink the box
  // below it.
  FMinEditWidth = 0;
  PositionEdit(*text, QString::fromStdString(text->Text()));
  FStartText = base::Trim(text->Text());
  FMinEditWidth = EditTextWidth();
  FEdit->show();
  FEdit->setFocus();
  FEdit->selectAll();
}

void TVectorDrawingParamEditor::BeginFirstEdit() {
  if (!FServe) return;
  auto* item = ItemByID(FServe->GetNextItemID(0));
  if (ViewerAsText(item)) BeginEdit(item);
}

// False means that CheckValue refused the text. The message has two uses: on refusal it is shown
// to the user, on acceptance a non-empty one replaces the typed text. The edit stays open either
// way, and the callers decide whether to hide it.
bool TVectorDrawingParamEditor::Commit() {
  if (!FServe) return true;
  const std::int32_t id = FEdit->property("itemID").toInt();
  std::string message;
  if (!FServe->CheckValue(id, FEdit->text().toStdString(), message)) {
    if (!message.empty()) base::ShowPrompt(message);
    return false;
  }
  if (!message.empty()) FEdit->setText(QString::fromStdString(message));
  const std::string typed = FEdit->text().toStdString();
  if (base::Trim(typed) == FStartText) return true;
  if (FServe->SetValue(id, typed) && Drawing()) {
    if (auto* text = ViewerAsText(ItemByID(id))) {
      std::string shown = typed;
      FServe->GetItemText(id, shown);
      text->SetText(shown);
    }
  }
  Redraw();
  return true;
}

// The box is hidden even if the text was refused, and that text is lost; a mouse press or Return
// keeps it open instead. With no edit open the answer is true.
bool TVectorDrawingParamEditor::EndEdit() {
  if (FEdit->property("itemID").toInt() < 0) return true;
  const bool ok = Commit();
  HideEdit();
  return ok;
}

void TVectorDrawingParamEditor::HideEdit() {
  FEdit->setProperty("itemID", -1);
  FEdit->hide();
}

void TVectorDrawingParamEditor::ScrollIntoView(TVectorDrawingItem* item) {
  if (!item) return;
  const auto a = FTransform.DeviceToWorld({0.0, 0.0});
  const auto b =
      FTransform.DeviceToWorld({static_cast<double>(width()), static_cast<double>(height())});
  const auto client =
      geom::Box2d(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y));
  // An item that is even partly visible stays where it is; one wholly outside is brought to the
  // centre.
  if (item->Box().Intersects(client)) return;
  FTransform.SetCoordTransParam(item->Box().Center(), {width() / 2.0, height() / 2.0});
  Redraw();
}

bool TVectorDrawingParamEditor::IsModified() const {
  return Drawing() && Drawing()->GetModified();
}

void TVectorDrawingParamEditor::ClearModified() {
  if (Drawing()) Drawing()->SetModifyCount(0);
}

// An open edit is placed anew with its current text, so it follows its item after a zoom or pan
// and keeps what was typed.
void TVectorDrawingParamEditor::Redraw() {
  TVectorDrawingViewer::Redraw();
  const std::int32_t id = FEdit->property("itemID").toInt();
  if (id < 0) return;
  if (auto* text = ViewerAsText(ItemByID(id))) PositionEdit(*text, FEdit->text());
}

void TVectorDrawingParamEditor::mousePressEvent(QMouseEvent* event) {
  TVectorDrawingViewer::mousePressEvent(event);
  if (!Drawing() || !FServe || event->button() != Qt::LeftButton) return;
  if (FEdit->property("itemID").toInt() >= 0) {
    if (Commit()) {
      HideEdit();
    } else {
      // The base handler moved the focus to the viewer, so after a refusal it goes back to the
      // edit, and the press opens no other item.
      FEdit->setFocus();
      FEdit->selectAll();
      return;
    }
  }
  const QPoint p = event->position().toPoint();
  auto* item = ItemAt(p.x(), p.y());
  if (item && FServe->IsParamItem(item->ID())) BeginEdit(item);
}

// Escape closes the edit without storing. Return commits and goes on to the item FServe names
// next. Other keys get false, which passes them on to the line edit.
bool TVectorDrawingParamEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched != FEdit || event->type() != QEvent::KeyPress ||
      FEdit->property("itemID").toInt() < 0) {
    return TVectorDrawingViewer::eventFilter(watched, event);
  }
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() == Qt::Key_Escape) {
    HideEdit();
    return true;
  }
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
  if (!Commit()) {
    FEdit->setFocus();
    FEdit->selectAll();
    return true;
  }
  const std::int32_t id = FEdit->property("itemID").toInt();
  auto* next = NextItem(id);
  HideEdit();
  // If the next item is the same one, the edit just closes instead of reopening. Scrolling
  // precedes BeginEdit, which places the box by the current transform.
  if (ViewerAsText(next) && next->ID() != id) {
    ScrollIntoView(next);
    BeginEdit(next);
  }
  return true;
}

}  // namespace vde::gui
