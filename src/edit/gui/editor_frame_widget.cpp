/*
 * Hosts a model view with three floating input boxes and connects it to the frame logic in
 * TMXTEdoEditorFrame, which sees the widgets only through small adapters. Qt events enter through
 * eventFilter, are turned into the frame's own key codes and shift flags, and go to FFrame;
 * painting runs the other way, scene first and the frame's overlay after it. AttachSceneViewer
 * ties a scene viewer to the frame by callbacks that hold plain pointers, so the viewer must be
 * taken out again before it is destroyed.
 */
#include "edit/gui/editor_frame_widget.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <string>

#include "base/dialogs.h"
#include "edit/gui/hint_manager.h"
#include "edit/snap_provider.h"
#include "engine/model.h"
#include "engine/table.h"
#include "framework/gui/qt_text.h"
#include "framework/sys_model_manager.h"
#include "view/element/scene_viewer.h"
#include "view/gui/scene_view_widget.h"
#include "view/gui/scene_viewer_widget.h"
#include "view/scene/overlay_canvas.h"

namespace mxt {

namespace {

// Qt keys to the virtual-key codes the frame's keyboard rules are written in.
std::uint16_t FrameWidgetVirtualKey(int key) {
  switch (key) {
    case Qt::Key_Escape:
      return kVkEscape;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return kVkReturn;
    case Qt::Key_Up:
      return kVkUp;
    case Qt::Key_Shift:
      return kVkShift;
    case Qt::Key_F2:
      return kVkF2;
    case Qt::Key_F4:
      return kVkF4;
    case Qt::Key_Tab:
      return kVkTab;
    default:
      // Qt numbers the letters and digits by their ASCII codes, which are also their virtual-key
      // codes, so these pass unchanged.
      if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<std::uint16_t>(key);
      if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<std::uint16_t>(key);
      // Other keys land in 0x100 to 0x1FF, above the one-byte virtual-key codes, so none is
      // mistaken for a real one. Qt's Down key, 0x01000015, becomes 0x115.
      return static_cast<std::uint16_t>(0x100 + (key & 0xFF));
  }
}

TMXTShiftState FrameWidgetShift(Qt::KeyboardModifiers modifiers) {
  TMXTShiftState shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= kShiftKey;
  if (modifiers & Qt::AltModifier) shift |= kAltKey;
  if (modifiers & Qt::ControlModifier) shift |= kCtrlKey;
  return shift;
}

// Pixels with y downwards onto the overlay canvas (which takes the same pixels).
class TFrameOverlayPen : public IMXTOverlayPen {
 public:
  explicit TFrameOverlayPen(view::scene::TGLOverlayCanvas& canvas) : FCanvas(canvas) {}
  // Red sits in the lowest byte and blue in the third: 0x0000FF is passed on as (1, 0, 0).
  void SetColor(std::uint32_t rgb) override {
    FCanvas.SetPenColor((rgb & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                        ((rgb >> 16) & 0xFF) / 255.0);
  }
  void MoveTo(double x, double y) override { FCanvas.MoveTo(x, y); }
  void LineTo(double x, double y) override { FCanvas.LineTo(x, y); }
  void Line(double x1, double y1, double x2, double y2) override { FCanvas.Line(x1, y1, x2, y2); }

 private:
  view::scene::TGLOverlayCanvas& FCanvas;
};

}  // namespace

class TMXTEdoEditorFrameWidget::TBoxAdapter : public IMXTDynInputBox {
 public:
  explicit TBoxAdapter(QLineEdit* edit) : FEdit(edit) {}
  std::string GetText() const override { return FEdit->text().toStdString(); }
  void SetText(const std::string& text) override { FEdit->setText(orva::ToQ(text)); }
  // Asks for the box's own hidden flag, as QWidget::isVisible would also be false while a parent
  // window is not shown yet.
  bool IsVisible() const override { return !FEdit->isHidden(); }
  void SetVisible(bool visible) override { FEdit->setVisible(visible); }
  int Left() const override { return FEdit->x(); }
  int Top() const override { return FEdit->y(); }
  int Width() const override { return FEdit->width(); }
  int Height() const override { return FEdit->height(); }
  void SetPosition(int left, int top) override { FEdit->move(left, top); }
  void SetWidth(int width) override { FEdit->resize(width, FEdit->height()); }
  bool HasFocus() const override { return FEdit->hasFocus(); }
  void SetFocus() override { FEdit->setFocus(Qt::OtherFocusReason); }
  void SelectText(int from, int length) override { FEdit->setSelection(from, length); }
  void SelectAll() override { FEdit->selectAll(); }

 private:
  QLineEdit* FEdit;
};

// Wraps whichever widget fills the view area, the OpenGL host or the notice, so the frame logic
// need not know which one it has.
class TMXTEdoEditorFrameWidget::TViewerAdapter : public IMXTDynInputViewer {
 public:
  explicit TViewerAdapter(QWidget* viewer) : FViewer(viewer) {}
  bool HasFocus() const override { return FViewer->hasFocus(); }
  bool CanFocus() const override { return FViewer->isVisible() && FViewer->isEnabled(); }
  void SetFocus() override { FViewer->setFocus(Qt::OtherFocusReason); }
  bool IsShowing() const override { return FViewer->isVisible(); }
  // Only schedules a repaint. The overlay has no surface of its own and is drawn again together
  // with the scene.
  void RequestOverlay() override { FViewer->update(); }
  void PassKeyDown(std::uint16_t key, TMXTShiftState shift) override {
    if (OnKeyDown) OnKeyDown(key, shift);
  }
  void ShowError(const std::string& message) override { base::ShowPrompt(message); }

  std::function<void(std::uint16_t, TMXTShiftState)> OnKeyDown;

 private:
  QWidget* FViewer;
};

// Builds the widgets first, then the adapters over them and last the frame that refers to the
// adapters. Later code uses FViewArea for what both displays share and tests FViewer where the
// OpenGL host is needed.
TMXTEdoEditorFrameWidget::TMXTEdoEditorFrameWidget(QWidget* parent) : QWidget(parent) {
  setObjectName("MXTEdoEditorFrame");
  resize(675, 399);
  setFocusPolicy(Qt::TabFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  std::string why;
  if (view::gui::TGLSceneViewWidget::OpenGLAvailable(&why)) {
    FViewer = new view::gui::TMXTSceneViewerWidget(this);
    FViewer->setObjectName("FGLSceneViewer");
    FViewer->setFocusPolicy(Qt::StrongFocus);
    FViewArea = FViewer;
  } else {
    FNotice = new QLabel(orva::ToQ(view::gui::TGLSceneViewWidget::NoticeText(why)), this);
    FNotice->setAlignment(Qt::AlignCenter);
    FNotice->setWordWrap(true);
    FViewArea = FNotice;
  }
  layout->addWidget(FViewArea);
  // The boxes float over the drawing.
  const auto makeBox = [this](const char* name, int width, const char* text) {
    // The view area is the parent and no layout holds the box, so it can be moved freely over the
    // drawing.
    auto* edit = new QLineEdit(FViewArea);
    edit->setObjectName(name);
    edit->setFrame(false);
    edit->resize(width, 19);
    edit->setText(orva::ToQ(text));
    QFont font("Tahoma");
    font.setPointSize(8);
    edit->setFont(font);
    edit->installEventFilter(this);
    return edit;
  };
  FValueEditOne = makeBox("FValueEditOne", 57, "400");
  FValueEditTwo = makeBox("FValueEditTwo", 58, "30");
  FInfoEdit = makeBox("FInfoEdit", 185, "指定起点位置或");
  for (QLineEdit* edit : {FValueEditOne, FValueEditTwo})
    edit->setStyleSheet("QLineEdit { background: white; color: black; }");
  FInfoEdit->setStyleSheet("QLineEdit { background: rgb(58, 111, 129); color: white; }");
  FViewArea->installEventFilter(this);

  // The frame keeps to these adapters by reference, so they must exist before it. FFrame is
  // declared last in the class and is therefore destroyed before them.
  FBoxOne = std::make_unique<TBoxAdapter>(FValueEditOne);
  FBoxTwo = std::make_unique<TBoxAdapter>(FValueEditTwo);
  FBoxInfo = std::make_unique<TBoxAdapter>(FInfoEdit);
  FViewerAdapter = std::make_unique<TViewerAdapter>(FViewArea);
  FFrame = std::make_unique<TMXTEdoEditorFrame>(*FBoxOne, *FBoxTwo, *FBoxInfo, *FViewerAdapter);

  // Connected only now, when the boxes already have their first texts and FFrame exists. Connected
  // earlier, setText would call into a frame not yet made.
  connect(FValueEditOne, &QLineEdit::textChanged, this,
          [this] { FFrame->BoxChanged(TMXTEdoEditorFrame::kBoxOne); });
  connect(FValueEditTwo, &QLineEdit::textChanged, this,
          [this] { FFrame->BoxChanged(TMXTEdoEditorFrame::kBoxTwo); });
  if (!FViewer) return;
  // The order matters: the overlay is drawn after the scene so that it lies on top.
  FViewer->OnPaint = [this](view::gl::TGLCanvas& canvas, int width, int height) {
    if (OnDrawScene) OnDrawScene(canvas, width, height);
    // The viewer paints in device pixels; the boxes and the frame's points are in widget
    // pixels.
    const double ratio = FViewer->devicePixelRatioF();
    // At a ratio of 2, a host 1350 device pixels wide gets an overlay 675 wide.
    view::scene::TGLOverlayCanvas overlay(canvas, static_cast<int>(width / ratio),
                                          static_cast<int>(height / ratio));
    TFrameOverlayPen pen(overlay);
    FFrame->Paint(pen);
  };
}

// The child widgets are deleted by the QWidget base, after FFrame and the adapters are gone.
// Callbacks and event filters are removed first so that a late paint or focus event cannot reach
// them.
TMXTEdoEditorFrameWidget::~TMXTEdoEditorFrameWidget() {
  AttachSceneViewer(nullptr, false);
  if (FViewer) FViewer->OnPaint = nullptr;
  for (QLineEdit* edit : {FValueEditOne, FValueEditTwo, FInfoEdit}) edit->removeEventFilter(this);
  FViewArea->removeEventFilter(this);
}

void TMXTEdoEditorFrameWidget::AttachSceneViewer(view::element::TMXTSceneViewer* viewer,
                                                 bool useOptionsTable) {
  // Any viewer still attached is fully released first, even when the same one is being placed
  // again, so its callbacks are not set up twice.
  if (FSceneViewer) {
    // No state keeps the frame once the viewer leaves it.
    for (auto state = FSceneViewer->GetRootState(); state; state = state->GetChildState())
      state->Attach(nullptr);
    FSceneViewer->SetAssistantDraw(nullptr);
    FSceneViewer->OnDynamicHelpKey = nullptr;
    FSceneViewer->OnDigitKey = nullptr;
    FSceneViewer->OnCreateHintManager = nullptr;
    if (FViewer) FViewer->SetViewer(nullptr);
    FFrame->WorldToScreen = nullptr;
    FFrame->ScreenToWorld = nullptr;
    // Puts back the frame's own handler. Otherwise the next attach would save the wrapper made
    // below as the original, and with it a pointer to the old viewer.
    FFrame->Config().OnChange = FFrameConfigChange;
    OnDrawScene = nullptr;
    FSceneViewer = nullptr;
  }
  if (!viewer) return;
  FSceneViewer = viewer;
  if (useOptionsTable) {
    // A missing model or table only skips the attaching of the settings; the dynamic input is
    // enabled all the same.
    FFrame->Enable();
    auto model = orva::TORVASysModelManager::Instance().GetSysModel("SysInfo.ZEB");
    if (model && model->DatabaseCount() > 0)
      if (auto table = model->FindTable(model->Database(0)->Name(), "Options"))
        FFrame->Config().Attach(table->View(""));
  } else {
    FFrame->Disable();
  }
  viewer->SetAssistantDraw(FFrame.get());
  // The conversions hold the bare viewer pointer and are good only until the viewer is taken out,
  // which clears them.
  FFrame->WorldToScreen = [viewer](const geom::THVNPoint3d& p) {
    const auto s = viewer->WorldToScreen(p);
    return geom::THVNVector2d{s[0], s[1]};
  };
  FFrame->ScreenToWorld = [viewer](const geom::THVNVector2d& p) {
    return viewer->ScreenToWorkPlane(p.X, p.Y);
  };
  const auto pickBox = [this, viewer] {
    // A setting of 0 or less leaves the viewer's own pick box size alone.
    if (FFrame->GetConfigValue() > 0) viewer->SetPickBoxSize(FFrame->GetConfigValue());
  };
  // Run once by hand, because the settings were attached before the change handler below was in
  // place.
  pickBox();
  // The frame keeps its own reaction to a change of the settings; the view's pick box follows.
  FFrameConfigChange = FFrame->Config().OnChange;
  FFrame->Config().OnChange = [this, pickBox] {
    pickBox();
    if (FFrameConfigChange) FFrameConfigChange();
  };
  viewer->OnDynamicHelpKey = [this](std::uint16_t key, TMXTShiftState shift) {
    // False leaves the key unclaimed; only the switch key is taken here.
    if (!TMXTEdoEditorFrame::IsDynInputSwitchKey(key, shift)) return false;
    FFrame->SwitchDynamicHelp();
    return true;
  };
  viewer->OnDigitKey = [this](std::uint16_t key) { return TakeDigit(key); };
  // A state's hints show over the window the view draws in.
  viewer->OnCreateHintManager = [this]() -> std::unique_ptr<view::scene::IMXTHintManager> {
    return std::make_unique<THintManager>(FViewer ? static_cast<QWidget*>(FViewer) : FViewArea);
  };
  // A provider the viewer already has is kept. One made here stays with the viewer after it leaves
  // the frame, so its highlight callback holds only the viewer and the provider, never this
  // widget.
  if (!viewer->GetSnapProvider()) {
    auto provider = std::make_unique<TMXTSnapEDOPointProvider>();
    TMXTSnapEDOPointProvider* raw = provider.get();
    raw->SetOnHighlight([viewer, raw](const TMXTSnapPoint& point) {
      // Without a colour from the viewer the marker keeps its present one.
      if (const auto colour = viewer->AdjustSnapColor(point)) raw->SetBackColor(*colour);
    });
    viewer->SetSnapProvider(std::move(provider));
  }
  if (FViewer) {
    FViewer->SetViewer(viewer);
    OnDrawScene = [this](view::gl::TGLCanvas& canvas, int width, int height) {
      FViewer->PaintScene(canvas, width, height);
    };
  } else {
    // With no host to pass on its size, the viewer is given the notice's size now, and eventFilter
    // repeats this on each resize.
    viewer->SetViewSize(FViewArea->width(), FViewArea->height());
  }
}

bool TMXTEdoEditorFrameWidget::TakeDigit(std::uint16_t key) {
  // Declines the digit unless the StartDynamicHelp setting or the frame's key input is on. It is
  // also declined while a box is being edited or the first box is hidden.
  if (!FFrame->Config().StartDynamicHelp && !FFrame->GetKeyInput()) return false;
  if (FFrame->IsEditing() || !FBoxOne->IsVisible()) return false;
  const int digit = key >= 97 ? key - 96 : key - 48;
  FValueEditOne->setFocus(Qt::OtherFocusReason);
  // The digit goes to the box as if typed there, through Qt's event queue.
  const auto qtKey = static_cast<Qt::Key>(Qt::Key_0 + digit);
  const QString text(QChar('0' + digit));
  // Posted events are handled after the current key event has finished, when the focus is already
  // in the box. Qt's queue takes ownership of them, so they are not deleted here.
  QCoreApplication::postEvent(FValueEditOne,
                              new QKeyEvent(QEvent::KeyPress, qtKey, Qt::NoModifier, text));
  QCoreApplication::postEvent(FValueEditOne,
                              new QKeyEvent(QEvent::KeyRelease, qtKey, Qt::NoModifier, text));
  return true;
}

void TMXTEdoEditorFrameWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (OnResize) OnResize();
}

// Returning true swallows an event. In most branches the frame is only told of it, and the widget
// still handles it as usual.
bool TMXTEdoEditorFrameWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FViewArea) {
    // The Up arrow switches the input kind in the boxes; the view never scrolls by it. A
    // scene viewer takes it itself and switches the kind.
    if (event->type() == QEvent::KeyPress && !FSceneViewer &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Up)
      return true;
    // Tells the frame of a release of any mouse button; the event itself goes on to the view.
    if (event->type() == QEvent::MouseButtonRelease) FFrame->ViewerClick();
    // Without the OpenGL host the viewer still answers for the notice's size.
    if (event->type() == QEvent::Resize && !FViewer && FSceneViewer)
      FSceneViewer->SetViewSize(FViewArea->width(), FViewArea->height());
    if (event->type() == QEvent::Enter) FFrame->SetOptionFlag(false);
    // A leave into a box floating over the view is no leave of the frame.
    if (event->type() == QEvent::Leave && !rect().contains(mapFromGlobal(QCursor::pos())))
      FFrame->SetOptionFlag(true);
    return QWidget::eventFilter(watched, event);
  }
  // The filter is installed on the view area and the three boxes only, so what is neither of the
  // value boxes must be the prompt box.
  const TMXTEdoEditorFrame::TBoxIndex box = watched == FValueEditOne ? TMXTEdoEditorFrame::kBoxOne
                                            : watched == FValueEditTwo
                                                ? TMXTEdoEditorFrame::kBoxTwo
                                                : TMXTEdoEditorFrame::kBoxInfo;
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The frame is asked first about Tab in the second box. If it takes the key, neither
    // BoxKeyDown nor Qt's move to the next widget follows; if not, Tab is treated like other keys.
    if (key->key() == Qt::Key_Tab && box == TMXTEdoEditorFrame::kBoxTwo)
      if (FFrame->SecondBoxTab()) return true;
    FFrame->BoxKeyDown(box, FrameWidgetVirtualKey(key->key()), FrameWidgetShift(key->modifiers()));
    // Up switches the kind; it must not move the caret as well.
    if (key->key() == Qt::Key_Up) return true;
  } else if (event->type() == QEvent::FocusOut) {
    // Reported on the way out, before the box itself handles the loss of focus.
    FFrame->BoxExit(box);
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace mxt
