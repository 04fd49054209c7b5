/*
 * Runs the modal dialog in which a polygon is drawn and edited, from building its toolbars to
 * handing the result back. The drawing control holds no logic: it forwards mouse, wheel and resize
 * events to the form, which drives the polygon engine, and the engine answers through callbacks
 * for cursor, status text, repainting and the drawing offset. The form works on its own copy of
 * the caller's data, and Execute writes back after OK has passed the engine's check. Commands that
 * change the drawing or the view first close the in-place label editor, because it is tied to a
 * label index and a screen position. They then refresh the enabled state of the tools where the
 * polygon may have opened or closed.
 */
#include "polygon/gui/edit_polygon_form.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "base/dialogs.h"
#include "framework/app_info.h"
#include "framework/gui/cursors.h"
#include "framework/gui/file_dialogs.h"
#include "framework/gui/qt_text.h"
#include "geom/plane_common.h"
#include "polygon/gui/poly_small_forms.h"
#include "polygon/gui/qt_draw_device.h"
#include "polygon/pgn_file.h"

namespace vde::gui {

namespace {

// Import and export pass the same key to their file dialogs.
constexpr char kPolyFilePathKey[] = "PolygonFile";

// The selector is one object for the whole process, created on first use and empty until
// SetLibrarySelector fills it. Execute and SelectFromLibrary test for the empty state.
TMXTEditPolygonForm::TLibrarySelector& LibrarySelectorEdit() {
  static TMXTEditPolygonForm::TLibrarySelector selector;
  return selector;
}

TPolyPoint ToPolyPoint(const QPoint& p) {
  return {p.x(), p.y()};
}

// The default folder of the polygon files: the projects folder.
std::string PolyFileFolderEdit() {
  auto info = orva::ORVAAppInfo::Current();
  return info ? info->GetProjectsPath() : std::string();
}

}  // namespace

// ---- TMXTPolyEditor ----

TMXTPolyEditor::TMXTPolyEditor(TMXTEditPolygonForm& form, QWidget* parent)
    : QWidget(parent), FForm(form) {
  setObjectName("PolyEditor");
  // Qt does not erase the background of an opaque widget before paintEvent, so the engine's
  // painting has to cover the whole control.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, Qt reports moves just while a button is held, and the engine's MouseMove
  // would miss the pointer between clicks.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
}

void TMXTPolyEditor::paintEvent(QPaintEvent*) {
  // The pointer is null until the form's constructor has made the engine, and again once the
  // destructor has cleared it.
  if (!Engine) return;
  QPainter painter(this);
  TQtDrawDevice device(painter);
  Engine->Paint(device);
}

void TMXTPolyEditor::mousePressEvent(QMouseEvent* event) {
  FForm.EditorMouseDown(event->button(), event->modifiers(), event->position().toPoint(), false);
}

// Qt delivers the second press of a double click here instead of to mousePressEvent. Forwarding it
// keeps quick left clicks from losing a point, and the flag matters for the middle button alone.
void TMXTPolyEditor::mouseDoubleClickEvent(QMouseEvent* event) {
  FForm.EditorMouseDown(event->button(), event->modifiers(), event->position().toPoint(), true);
}

void TMXTPolyEditor::mouseMoveEvent(QMouseEvent* event) {
  FForm.EditorMouseMove(event->buttons(), event->position().toPoint());
}

void TMXTPolyEditor::mouseReleaseEvent(QMouseEvent*) {
  FForm.EditorMouseUp();
}

void TMXTPolyEditor::wheelEvent(QWheelEvent* event) {
  FForm.EditorWheel(event->position().toPoint(), event->angleDelta().y() > 0);
  event->accept();
}

void TMXTPolyEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FForm.EditorResize();
}

// ---- TMXTEditPolygonForm ----

void TMXTEditPolygonForm::SetLibrarySelector(TLibrarySelector selector) {
  LibrarySelectorEdit() = std::move(selector);
}

// The order of the steps matters: the control comes before the engine that takes its size, the
// callbacks before the first engine calls that may use them, and CreateActions before OffsetMode
// and UpdateActions, which use the widgets and actions it makes. FData is a copy, so the caller's
// data stays untouched while the dialog is open.
TMXTEditPolygonForm::TMXTEditPolygonForm(QWidget* owner, bool insertPointAllowed,
                                         const TMXTPolyData& data)
    : orva::TORVADialog2BaseForm(owner), FData(data) {
  setObjectName("MXTEditPolygonForm");
  setWindowTitle(orva::ToQ("多边形编辑器"));
  // A sizeable tool window, unlike the fixed two-button dialogs.
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // Under a fixed-size constraint the layout would hold the dialog at its size hint, and the user
  // could not resize it.
  layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
  setMinimumSize(600, 480);
  resize(751, 544);

  auto* client = new QVBoxLayout(ClientArea());
  client->setContentsMargins(0, 0, 0, 0);
  client->setSpacing(2);
  // The drawing tools and the offsets in two rows: one row is too narrow for both.
  FToolbar = new QToolBar(orva::ToQ("绘图工具栏"), ClientArea());
  FToolbar->setObjectName("TBXToolbar1");
  FOffsetBar = new QToolBar(orva::ToQ("偏移工具栏"), ClientArea());
  FOffsetBar->setObjectName("tbOffset");
  client->addWidget(FToolbar);
  client->addWidget(FOffsetBar);
  FEditor = new TMXTPolyEditor(*this, ClientArea());
  client->addWidget(FEditor, 1);
  auto* status = new QHBoxLayout();
  const char* panelTexts[] = {"坐标 (X: 0 Y: 0)", "命令", "提示信息"};
  const int panelWidths[] = {150, 150, 300};
  for (int i = 0; i < 3; ++i) {
    FPanels[i] = new QLabel(orva::ToQ(panelTexts[i]), ClientArea());
    FPanels[i]->setObjectName(QString("tbStatusPanel%1").arg(i));
    FPanels[i]->setFrameShape(QFrame::StyledPanel);
    FPanels[i]->setMinimumWidth(panelWidths[i]);
    // The third panel has stretch 1 and takes the spare width, since messages are longer than
    // coordinates.
    status->addWidget(FPanels[i], i == 2 ? 1 : 0);
  }
  client->addLayout(status);

  // The engine on the drawing control.
  FEngine = std::make_unique<TMXTPolygonDraw>(insertPointAllowed,
                                              TPolyRect{0, 0, FEditor->width(), FEditor->height()});
  // The control borrows the engine; the form owns it.
  FEditor->Engine = FEngine.get();
  FEngine->OnCursorChanged = [this](int cursor) {
    FEditor->setCursor(cursor == kPolyCursorHand ? QCursor(Qt::PointingHandCursor)
                                                 : orva::ORVACursors::Cursor(cursor));
  };
  FEngine->OnInfoChanged = [this](const std::string& text, int kind) {
    switch (kind) {
      case kPolyInfoCoord:
        FPanels[0]->setText(orva::ToQ(text));
        break;
      case kPolyInfoCommand:
        FPanels[1]->setText(orva::ToQ(text));
        break;
      // Kinds other than coordinates and commands share the third panel. Black is set explicitly
      // so that a red error style does not stay on the next message.
      default:
        FPanels[2]->setText(orva::ToQ(text));
        FPanels[2]->setStyleSheet(kind == kPolyInfoError ? "color: red" : "color: black");
        break;
    }
  };
  FEngine->OnRepaint = [this] { FEditor->update(); };
  FEngine->OnQueryOffset = [this](double& dx, double& dy) { QueryOffset(dx, dy); };

  CreateActions();
  FEngine->LoadPolyData(FData);
  FEngine->SetDrawMode(kPolyModeLine, 0);
  OffsetMode(0);
  const std::string name = FData.Name;
  // A name that is empty or made of blanks keeps the general window title.
  if (name.find_first_not_of(' ') != std::string::npos)
    setWindowTitle(orva::ToQ("定义多边形 -- [" + name + "]"));
  if (!insertPointAllowed) {
    // removeAction takes the action off the toolbar but does not delete it. UpdateActions and
    // Execute still look it up by name and use the result without a null test.
    FToolbar->removeAction(Action("acSetInsertPoint"));
    if (QAction* separator = Action("TBXSeparatorItem5")) FToolbar->removeAction(separator);
  }

  // The in-place editor of the dimension labels.
  FLabelEdit = new QLineEdit(FEditor);
  FLabelEdit->setObjectName("LabelEdit");
  // The edit is a child of the drawing control, so its position is in the same coordinates as the
  // engine's device points.
  FLabelEdit->setFrame(false);
  FLabelEdit->hide();
  FLabelEdit->installEventFilter(this);
  // textEdited fires for typing but not for setText, which is why OpenLabelEdit calls FitLabelEdit
  // itself.
  connect(FLabelEdit, &QLineEdit::textEdited, this, [this] { FitLabelEdit(); });

  // OK must go through Button1Click; left connected to accept, it would close the dialog without
  // the polygon check.
  disconnect(OkButton(), &QPushButton::clicked, this, &QDialog::accept);
  connect(OkButton(), &QPushButton::clicked, this, [this] { Button1Click(); });
  UpdateActions();
}

TMXTEditPolygonForm::~TMXTEditPolygonForm() {
  // The engine dies with the form's members, while the control, a child widget, is destroyed later
  // by the QWidget base. Clearing the pointer keeps the control from holding a dead engine in
  // between.
  FEditor->Engine = nullptr;
}

// Finds an action by object name and answers null for an unknown one. The names are therefore part
// of the code: renaming an action in CreateActions means changing the strings in UpdateActions,
// Execute and the constructor too.
QAction* TMXTEditPolygonForm::Action(const std::string& name) const {
  return findChild<QAction*>(QString::fromStdString(name));
}

void TMXTEditPolygonForm::CreateActions() {
  auto make = [this](const char* name, const char* caption, const char* hint) {
    auto* action = new QAction(orva::ToQ(caption), this);
    action->setObjectName(name);
    // An empty hint falls back to the caption, as for import and export.
    action->setToolTip(orva::ToQ(hint[0] ? hint : caption));
    return action;
  };
  auto separator = [this](const char* name) {
    QAction* s = FToolbar->addSeparator();
    s->setParent(this);
    s->setObjectName(name);
  };
  QAction* defAxis = make("acDefAxis", "定义网格", "定义网格");
  connect(defAxis, &QAction::triggered, this, [this] { DefineGrid(); });
  FToolbar->addAction(defAxis);
  separator("TBXSeparatorItem1");
  QAction* line = make("acDrawLine", "画直线", "画直线");
  connect(line, &QAction::triggered, this, [this] { DrawTool(kPolyModeLine, -1); });
  FToolbar->addAction(line);
  auto* arcMenu = new QMenu(orva::ToQ("画弧"), this);
  arcMenu->setObjectName("tbxDrawArc");
  struct TArc {
    const char* Name;
    const char* Caption;
    const char* Hint;
    int Mode;
  };
  const TArc arcs[] = {{"acDrawACSArc", "画逆小弧", "画逆时针方向小弧", kPolyModeACSArc},
                       {"acDrawCSArc", "画顺小弧", "画顺时针方向小弧", kPolyModeCSArc},
                       {"acDrawACLArc", "画逆大弧", "画逆时针方向大弧", kPolyModeACLArc},
                       {"acDrawCLArc", "画顺大弧", "画顺时针方向大弧", kPolyModeCLArc}};
  for (const TArc& arc : arcs) {
    QAction* action = make(arc.Name, arc.Caption, arc.Hint);
    // The mode is copied because the lambda outlives the local array that arc refers to.
    const int mode = arc.Mode;
    connect(action, &QAction::triggered, this, [this, mode] { DrawTool(mode, 0); });
    arcMenu->addAction(action);
  }
  QAction* arc3 = make("acDraw3PArc", "三点画弧", "三点画弧");
  connect(arc3, &QAction::triggered, this, [this] { DrawTool(kPolyMode3PArc, -1); });
  arcMenu->addAction(arc3);
  QAction* arcMenuAction = arcMenu->menuAction();
  arcMenuAction->setObjectName("tbxDrawArcItem");
  FToolbar->addAction(arcMenuAction);
  // The toolbar makes the button when the action is added, so this lookup has to follow addAction.
  // InstantPopup opens the menu on a plain click.
  if (auto* button = qobject_cast<QToolButton*>(FToolbar->widgetForAction(arcMenuAction)))
    button->setPopupMode(QToolButton::InstantPopup);
  QAction* circle = make("acDrawCircle", "画圆", "画圆");
  connect(circle, &QAction::triggered, this, [this] { DrawTool(kPolyModeCircle, 1); });
  FToolbar->addAction(circle);
  separator("TBXSeparatorItem2");
  QAction* clear = make("acClearPoly", "清除多边形", "清除多边形");
  connect(clear, &QAction::triggered, this, [this] {
    HideLabelEdit();
    FEngine->ConfirmClear();
    UpdateActions();
  });
  FToolbar->addAction(clear);
  separator("TBXSeparatorItem3");
  QAction* back = make("acBack", "回退", "回退一线");
  connect(back, &QAction::triggered, this, [this] {
    HideLabelEdit();
    FEngine->Back();
    UpdateActions();
  });
  FToolbar->addAction(back);
  separator("TBXSeparatorItem5");
  QAction* insert = make("acSetInsertPoint", "设置插入点", "设置插入点");
  connect(insert, &QAction::triggered, this, [this] {
    HideLabelEdit();
    FEngine->BeginSetInsertPoint();
  });
  FToolbar->addAction(insert);
  separator("TBXSeparatorItem4");
  QAction* import = make("acImport", "导入", "");
  connect(import, &QAction::triggered, this, [this] { ImportPGN(); });
  FToolbar->addAction(import);
  QAction* exportAction = make("acExport", "导出", "");
  connect(exportAction, &QAction::triggered, this, [this] { ExportPGN(); });
  FToolbar->addAction(exportAction);
  separator("TBXSeparatorItem6");
  QAction* query = make("acSelFromPolyDB", "查询多边形库", "查询多边形库");
  connect(query, &QAction::triggered, this, [this] { SelectFromLibrary(); });
  FToolbar->addAction(query);

  // The offset toolbar.
  const char* modes[] = {"不偏移", "正交", "极坐标"};
  for (int tag = 0; tag < 3; ++tag) {
    FOffsetButtons[tag] = new QRadioButton(orva::ToQ(modes[tag]), FOffsetBar);
    FOffsetButtons[tag]->setObjectName(QString("TBXRadioButton%1").arg(tag + 1));
    FOffsetBar->addWidget(FOffsetButtons[tag]);
    // The tag is the offset mode itself: 0 none, 1 X and Y, 2 polar. Qt does not emit clicked for
    // setChecked, so the setChecked inside OffsetMode does not call back into it.
    connect(FOffsetButtons[tag], &QRadioButton::clicked, this, [this, tag] { OffsetMode(tag); });
  }
  FOffsetButtons[0]->setChecked(true);
  auto spin = [this](const char* name) {
    auto* box = new QDoubleSpinBox(FOffsetBar);
    box->setObjectName(name);
    box->setDecimals(0);
    box->setFixedWidth(80);
    return box;
  };
  FLabelX = new QLabel(orva::ToQ("X = "), FOffsetBar);
  FLabelX->setObjectName("tbxLabelX");
  FSpinX = spin("tbxSpinEditX");
  FLabelXUnit = new QLabel(orva::ToQ(" mm "), FOffsetBar);
  FLabelXUnit->setObjectName("tbxLabelXUnit");
  FLabelY = new QLabel(orva::ToQ("Y = "), FOffsetBar);
  FLabelY->setObjectName("tbxLabelY");
  FSpinY = spin("tbxSpinEditY");
  FLabelYUnit = new QLabel(orva::ToQ(" mm"), FOffsetBar);
  FLabelYUnit->setObjectName("tbxLabelYUnit");
  // The casts give the braced list one common element type, which the range loop needs.
  for (QWidget* w : {static_cast<QWidget*>(FLabelX), static_cast<QWidget*>(FSpinX),
                     static_cast<QWidget*>(FLabelXUnit), static_cast<QWidget*>(FLabelY),
                     static_cast<QWidget*>(FSpinY), static_cast<QWidget*>(FLabelYUnit)})
    FOffsetBar->addWidget(w);
}

// Matches the tools to the engine's state: a closed polygon can be exported, cleared or given an
// insertion point, an open one can be drawn on. Call it after a step that may close, reopen or
// empty the polygon. The three-point arc is not listed because its menu's entry, tbxDrawArcItem,
// is disabled as a whole.
void TMXTEditPolygonForm::UpdateActions() {
  const bool closed = FEngine->Closed();
  for (const char* name : {"acExport", "acSetInsertPoint", "acClearPoly"})
    Action(name)->setEnabled(closed);
  for (const char* name : {"acDrawLine", "acDrawCircle", "acDrawACSArc", "acDrawCSArc",
                           "acDrawACLArc", "acDrawCLArc", "tbxDrawArcItem"})
    Action(name)->setEnabled(!closed);
  Action("acBack")->setEnabled(!FEngine->IsEmpty());
}

// Switches the drawing tool. A negative kind means that the tool needs no radius, and 0 is passed
// on; otherwise the kind goes to the value form, which starts at 100. Cancelling that form leaves
// the current tool in place.
void TMXTEditPolygonForm::DrawTool(int mode, int kind) {
  HideLabelEdit();
  double radius = 0;
  if (kind >= 0) {
    radius = 100;
    if (TGetValueForm::Execute(kind, radius, "", false, -1000000, 1000000, true, this) !=
        base::kMrOk)
      return;
  }
  FEngine->SetDrawMode(mode, radius);
  UpdateActions();
}

void TMXTEditPolygonForm::OffsetMode(int tag) {
  FOffsetMode = tag;
  FOffsetButtons[tag]->setChecked(true);
  const bool on = tag != 0;
  FSpinX->setEnabled(on);
  FSpinY->setEnabled(on);
  if (tag == 2) {
    FLabelX->setText(orva::ToQ("ρ = "));
    FLabelXUnit->setText(orva::ToQ(" mm "));
    FLabelY->setText(orva::ToQ("θ = "));
    FLabelYUnit->setText(orva::ToQ(" ° "));
    // The polar ranges differ from the rectangular ones: a distance has no sign and the angle runs
    // from 0 to 360, while X and Y may be negative.
    FSpinX->setRange(0, 10000);
    FSpinX->setSingleStep(100);
    FSpinY->setRange(0, 360);
    FSpinY->setSingleStep(10);
  } else {
    FLabelX->setText(orva::ToQ("X = "));
    FLabelXUnit->setText(orva::ToQ(" mm "));
    FLabelY->setText(orva::ToQ("Y = "));
    FLabelYUnit->setText(orva::ToQ(" mm "));
    FSpinX->setRange(-10000, 10000);
    FSpinY->setRange(-10000, 10000);
    FSpinX->setSingleStep(100);
    FSpinY->setSingleStep(100);
  }
  // Both values restart at 0, which lies in both sets of ranges, so 90 typed as millimetres is not
  // taken for 90 degrees after a change of mode.
  FSpinX->setValue(0);
  FSpinY->setValue(0);
}

// The engine asks for the offset through OnQueryOffset, so a changed spin box counts from the next
// query on. In polar mode X holds the distance and Y the angle: 200 at 30 degrees gives dx of
// about 173.2 and dy of 100. Mode 0 gives 0 for both.
void TMXTEditPolygonForm::QueryOffset(double& dx, double& dy) const {
  dx = dy = 0;
  if (FOffsetMode == 1) {
    dx = FSpinX->value();
    dy = FSpinY->value();
  } else if (FOffsetMode == 2) {
    const double angle = geom::Hvncommon2d::DegreeToRadian(FSpinY->value());
    dx = FSpinX->value() * std::cos(angle);
    dy = FSpinX->value() * std::sin(angle);
  }
}

void TMXTEditPolygonForm::EditorMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                                          const QPoint& p, bool doubleClick) {
  if (button == Qt::LeftButton) {
    // The engine takes the click before the labels are searched, so HitLabel sees the label list
    // as the new point has left it.
    FEngine->AddPoint(ToPolyPoint(p));
    // A click on a label opens the in-place editor; elsewhere it applies a typed value.
    TMXTPolyEditLabel* hit = FEngine->HitLabel(ToPolyPoint(p));
    // The index stays -1 when no label was hit; the loop then ends at once because hit is null.
    int index = -1;
    for (std::size_t i = 0; hit && i < FEngine->Labels().size(); ++i)
      if (FEngine->Labels()[i].get() == hit) index = static_cast<int>(i);
    if (FLabelEdit->isVisible()) {
      // With label 2 being edited, a click on label 2 changes nothing, while a click on label 3 or
      // on empty space applies the typed value. That click does not open label 3 as well; it takes
      // another one.
      if (index != FLabelIndex) ApplyLabelEdit();
    } else if (index >= 0) {
      OpenLabelEdit(index);
    }
    FEditor->update();
  } else if (button == Qt::RightButton) {
    HideLabelEdit();
    if (modifiers & Qt::ShiftModifier)
      FEngine->Back();
    else
      FEngine->TryClose(true);
  } else if (button == Qt::MiddleButton) {
    // FFitted set to true means that the user has chosen the view and resizing must leave it
    // alone. A middle press sets it; a middle double click clears it, so that the next resize
    // shows the whole grid again.
    FFitted = !doubleClick;
    FEngine->PanStart(ToPolyPoint(p), doubleClick, true);
  }
  UpdateActions();
}

void TMXTEditPolygonForm::EditorMouseMove(Qt::MouseButtons buttons, const QPoint& p) {
  // A pan continues while a button is really down; a move without one goes to the engine as an
  // ordinary pointer move.
  const bool held = buttons & (Qt::LeftButton | Qt::MiddleButton);
  if (FEngine->Panning() && held) {
    HideLabelEdit();
    FEngine->PanMove(ToPolyPoint(p), true);
  } else {
    FEngine->MouseMove(ToPolyPoint(p));
  }
}

void TMXTEditPolygonForm::EditorMouseUp() {
  // Panning has to be asked before PanEnd ends the pan, or the cursor would not be reset.
  if (FEngine->Panning()) FEditor->unsetCursor();
  FEngine->PanEnd();
}

void TMXTEditPolygonForm::EditorWheel(const QPoint& p, bool up) {
  HideLabelEdit();
  FFitted = true;
  // The factors are not reciprocal: one step up and one down multiply to 0.96.
  FEngine->ZoomAt(ToPolyPoint(p), up ? 1.2 : 0.8);
}

void TMXTEditPolygonForm::EditorResize() {
  // A resize can arrive before the constructor has made the label edit.
  if (FLabelEdit) HideLabelEdit();
  // The engine needs the new size before ZoomExtents fits the grid into it.
  FEngine->SetClientRect({0, 0, FEditor->width(), FEditor->height()});
  // Until the user zooms or pans, every size of the control shows the whole grid.
  if (!FFitted) FEngine->ZoomExtents();
}

// Closes the label editor and drops what was typed; to keep a value, ApplyLabelEdit must run
// first. Index -1 marks that no label is being edited.
void TMXTEditPolygonForm::HideLabelEdit() {
  FLabelEdit->hide();
  FLabelIndex = -1;
}

// Puts the line edit over a label's text, moving the view first when the text is not wholly
// visible. The index must be a valid position in the engine's label list; it is not checked here.
void TMXTEditPolygonForm::OpenLabelEdit(int labelIndex) {
  TMXTPolyEditLabel& label = *FEngine->Labels()[labelIndex];
  label.UpdateTextBox(FEngine->Trans());
  // The corners are sorted again after the conversion because the device's Y axis may run opposite
  // to the world's, which swaps top and bottom.
  auto deviceBox = [&] {
    const geom::THVNVector2d a = FEngine->Trans().WorldToDevice(label.TextBoxMin);
    const geom::THVNVector2d b = FEngine->Trans().WorldToDevice(label.TextBoxMax);
    return QRectF(QPointF(std::min(a.X, b.X), std::min(a.Y, b.Y)),
                  QPointF(std::max(a.X, b.X), std::max(a.Y, b.Y)));
  };
  QRectF box = deviceBox();
  if (!QRectF(FEditor->rect()).contains(box)) {
    // The view moves the label into the middle of the control.
    FEngine->Trans().Pan(FEditor->width() / 2.0 - box.center().x(),
                         FEditor->height() / 2.0 - box.center().y());
    // The pan has moved the label on the screen, so its box is measured again before the edit is
    // placed.
    label.UpdateTextBox(FEngine->Trans());
    box = deviceBox();
    FEditor->update();
  }
  QFont font = this->font();
  // The text gets about the height of the label: a box 12.7 pixels high gives 13. The lower limit
  // of 6 keeps it readable when zoomed far out, so a height of 2 gives 6 and not 3.
  font.setPixelSize(std::max(6, static_cast<int>(box.height()) + 1));
  FLabelEdit->setFont(font);
  FLabelEdit->setText(orva::ToQ(label.Text));
  FLabelEdit->move(static_cast<int>(box.left()) - 1, static_cast<int>(box.top()) - 1);
  FLabelIndex = labelIndex;
  // Called while the edit is still hidden, since FitLabelEdit then sets the size even if the text
  // would pass the right edge.
  FitLabelEdit();
  FLabelEdit->show();
  FLabelEdit->setFocus();
  FLabelEdit->selectAll();
}

void TMXTEditPolygonForm::FitLabelEdit() {
  const QFontMetrics metrics(FLabelEdit->font());
  // Room for one more digit is added, so the next character fits before the width is adjusted
  // again. With digits 7 pixels wide, "1200" gives 28 + 7 + 4 = 39.
  const int width = metrics.horizontalAdvance(FLabelEdit->text()) +
                    metrics.horizontalAdvance(QStringLiteral("9")) + 4;
  if (FLabelEdit->x() + width <= FEditor->width() || !FLabelEdit->isVisible())
    FLabelEdit->resize(width, metrics.height() + 2);
}

// Hands the typed value to the engine. When it is accepted the editor closes and the answer is
// true; when it is refused the editor stays open with its text selected, ready to be typed over.
// Without a label being edited, or with an index beyond the list, it answers false and does
// nothing.
bool TMXTEditPolygonForm::ApplyLabelEdit() {
  if (FLabelIndex < 0 || FLabelIndex >= static_cast<int>(FEngine->Labels().size())) return false;
  const std::string text = FLabelEdit->text().toStdString();
  if (text.empty()) FLabelEdit->setText("0");
  bool changed = false;
  if (FEngine->ApplyLabelValue(*FEngine->Labels()[FLabelIndex], text, changed)) {
    HideLabelEdit();
    if (changed) FEditor->update();
    return true;
  }
  FLabelEdit->setFocus();
  FLabelEdit->selectAll();
  return false;
}

// Enter applies the value and Escape drops it. Both keys are consumed, even when the value is
// refused, because they would otherwise pass from the line edit to the dialog, where Enter presses
// the default button and Escape cancels the whole dialog.
bool TMXTEditPolygonForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FLabelEdit && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      ApplyLabelEdit();
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      HideLabelEdit();
      return true;
    }
  }
  return orva::TORVADialog2BaseForm::eventFilter(watched, event);
}

void TMXTEditPolygonForm::Button1Click() {
  HideLabelEdit();
  // The dialog stays open when the check fails.
  if (FEngine->CheckPolygon()) accept();
  FEditor->update();
}

void TMXTEditPolygonForm::DefineGrid() {
  HideLabelEdit();
  // These are copies, so cancelling the grid form leaves the engine's axes as they were.
  std::string horz = FEngine->HorzSpace(), vert = FEngine->VertSpace();
  if (TPolygonGridForm::Execute(horz, vert, this) == base::kMrOk) FEngine->SetAxis(horz, vert);
}

void TMXTEditPolygonForm::ImportPGN() {
  HideLabelEdit();
  orva::TORVAOpenDialog dialog(this, kPolyFilePathKey, PolyFileFolderEdit());
  dialog.SetDefaultExt("PGN");
  dialog.SetFilter(kPGNFilter);
  dialog.SetTitle("导入多边形文件");
  if (!dialog.Execute()) return;
  // The file is read into a copy, so a failed read leaves FData and the drawing unchanged. Failure
  // comes in two forms, a false answer with a message or an EPolyFileError, and both end the
  // import.
  TMXTPolyData read = FData;
  std::string message;
  try {
    if (!ReadPGNFile(dialog.FileName(), read, message)) {
      base::ShowError(message);
      return;
    }
  } catch (const EPolyFileError& e) {
    base::ShowError(e.what());
    return;
  }
  // The editor keeps the polygon's own name.
  read.Name = FData.Name;
  read.ID = FData.ID;
  FData = read;
  FEngine->LoadFromPolyData(FData);
  if (FData.Name.find_first_not_of(' ') != std::string::npos)
    setWindowTitle(orva::ToQ("定义多边形 -- [" + FData.Name + "]"));
  UpdateActions();
}

void TMXTEditPolygonForm::ExportPGN() {
  HideLabelEdit();
  if (!FEngine->CheckPolygon()) {
    base::ShowError("多边形合法性检查失败，不能导出");
    return;
  }
  // FData takes over the drawn polygon before the file dialog opens, so it is updated even if the
  // export is cancelled. The caller's data is not touched.
  FEngine->SaveToPolyData(FData);
  orva::TORVASaveDialog dialog(this, kPolyFilePathKey, PolyFileFolderEdit());
  dialog.SetDefaultExt("PGN");
  dialog.SetFilter(kPGNFilter);
  dialog.SetTitle("导出多边形文件");
  dialog.SetFileName(FData.Name);
  if (!dialog.Execute()) return;
  try {
    WritePGNFile(dialog.FileName(), FData);
  } catch (const std::exception& e) {
    base::ShowError(e.what());
  }
}

void TMXTEditPolygonForm::SelectFromLibrary() {
  HideLabelEdit();
  const auto& selector = LibrarySelectorEdit();
  if (!selector) return;
  TMXTPolyData chosen;
  if (!selector(chosen, this)) return;
  // The library polygon's name is taken over when the engine has accepted its data; otherwise the
  // old name stays.
  if (FEngine->LoadPolyData(chosen)) FData.Name = chosen.Name;
  UpdateActions();
}

// Shows the dialog and answers kMrOk or kMrCancel. Building the form lies inside the try block
// too, so an exception there is shown as an error and answered as a cancel.
int TMXTEditPolygonForm::Execute(bool hideQuery, TMXTPolyData& data, bool insertPointAllowed,
                                 QWidget* owner) {
  try {
    TMXTEditPolygonForm form(owner, insertPointAllowed, data);
    // The library button needs both the caller's consent and a registered selector.
    form.Action("acSelFromPolyDB")->setVisible(!hideQuery && LibrarySelectorEdit());
    form.Action("acSetInsertPoint")->setVisible(insertPointAllowed);
    if (form.exec() != QDialog::Accepted) return base::kMrCancel;
    form.FEngine->SaveToPolyData(data);
    // The name comes from the form and not from the engine, because the form decides it: an import
    // keeps the old name, a library choice brings its own.
    data.Name = form.FData.Name;
    return base::kMrOk;
  } catch (const std::exception& e) {
    base::ShowError(e.what());
    return base::kMrCancel;
  }
}

}  // namespace vde::gui
