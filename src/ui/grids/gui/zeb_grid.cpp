/*
 * Wraps a view grid in a plain widget and joins it to a grid core. The outer widget passes its
 * size and focus on to the inner grid; the core handed to SetCore becomes the inner grid's source,
 * and TCore's overrides let the bound core reach the window. TZEBGrid owns its core, so it unhooks
 * the core before that member is destroyed. Work that has to wait for the current call to end goes
 * through zero-delay timers tied to the widget.
 */
#include "ui/grids/gui/zeb_grid.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPolygon>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include "base/dialogs.h"
#include "engine/record.h"
#include "ui/grids/grid_setting.h"
#include "ui/grids/gui/memo_dialog.h"
#include "ui/grids/gui/text_measurer.h"

namespace grids {

TZEBCustomGrid::TZEBCustomGrid(QWidget* parent) : QWidget(parent), FGrid(new TMirokViewGrid(this)) {
  setFocusProxy(FGrid);
  // The grid is left when the focus goes from it (or its editor) to a widget outside it.
  FFocusWatch =
      connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        auto inside = [this](QWidget* w) { return w && (w == FGrid || FGrid->isAncestorOf(w)); };
        // A move between the grid and its editor is inside on both ends and does nothing. A null
        // new widget counts as outside, so losing the focus to no widget at all also leaves the
        // grid.
        if (FCore && inside(old) && !inside(now)) FCore->GridExited();
      });
}

TZEBCustomGrid::~TZEBCustomGrid() {
  // The inner grid goes with this widget; it must not ask a core that is already gone. Nor may
  // the focus watch: destroying the widget moves the focus, after the descendant's core died.
  disconnect(FFocusWatch);
  FCore = nullptr;
  FGrid->SetSource(nullptr);
}

// Null cuts both links; a descendant passes it before its core dies.
void TZEBCustomGrid::SetCore(TZEBCustomGridCore* core) {
  FCore = core;
  FGrid->SetSource(core);
}

void TZEBCustomGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FGrid->setGeometry(rect());
}

void TZEBCustomGrid::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  FGrid->setFocus();
}

// The bound grid's core with the window's part.
class TZEBGrid::TCore : public TZEBGridCore {
 public:
  TCore(TZEBGrid& widget, TMirokViewGrid& grid)
      : TZEBGridCore(&grid), FWidget(widget), FGrid(grid) {}

  bool QueryFillChanged(const TGridRect& source, const TGridRect& target) override {
    // The Ctrl state has to be stored before the base call, which decides about the fill.
    SetFillCtrl(QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
    return TZEBGridCore::QueryFillChanged(source, target);
  }

 protected:
  void ShowPrompt(const std::string& message) override {
    TZEBGridCore::ShowPrompt(message);
    base::ShowPrompt(message);
  }
  bool EditMemo(const std::string& caption, std::string& text, bool readOnly) override {
    return TMemoDialog::EditMemo(caption, text, readOnly);
  }
  void SelectEditorText() override {
    TZEBGridCore::SelectEditorText();
    // Other kinds of editor have no line edit to select in, so the cast leaves them alone.
    if (auto* edit = qobject_cast<QLineEdit*>(FGrid.Editor())) edit->selectAll();
  }
  // After the commit has ended, the stored lookup record becomes current.
  void PostLookupRecord(const std::shared_ptr<zeb::IZEBRecord>& record) override {
    // Neither capture keeps its target alive: the widget may be closed and the record dropped
    // before the event loop gets here, and then nothing happens.
    QPointer<TZEBGrid> widget(&FWidget);
    std::weak_ptr<zeb::IZEBRecord> weak = record;
    QTimer::singleShot(0, &FWidget, [widget, weak] {
      if (!widget) return;
      if (std::shared_ptr<zeb::IZEBRecord> target = weak.lock())
        widget->GridCore().GotoRecord(target);
    });
  }
  void RowsChanged() override { FGrid.viewport()->update(); }
  void ApplyLook() override {
    const TZEBGridSetting* setting = Setting();
    if (!setting) return;
    FGrid.SetGridLines(setting->GetGridLineWidth(), setting->GetGridLineColor(),
                       setting->GetBoundLineColor());
    FGrid.SetGridColor(setting->GetGridColor());
  }
  bool HasWindow() const override { return true; }
  int ClientWidth() const override { return FGrid.viewport()->width(); }
  int ClientHeight() const override { return FGrid.viewport()->height(); }
  int ImageWidth() const override {
    return FGrid.Images().isEmpty() ? 0 : FGrid.Images().first().width();
  }
  // Runs the call from the event loop, after the current one has returned. With the widget as
  // context, its destruction cancels the timer.
  void QueueCall(std::function<void()> call) override {
    QPointer<TZEBGrid> widget(&FWidget);
    QTimer::singleShot(0, &FWidget, [widget, call = std::move(call)] {
      if (widget) call();
    });
  }

 private:
  TZEBGrid& FWidget;
  TMirokViewGrid& FGrid;
};

TZEBGrid::TZEBGrid(QWidget* parent)
    : TZEBCustomExGrid(parent), FCore(std::make_unique<TCore>(*this, InnerGrid())) {
  SetCore(FCore.get());
  LoadSortImages();
  TMirokViewGrid* grid = &InnerGrid();
  // The grid's font is read at each call, so a later font change is picked up.
  FCore->SetFontMeasurer(
      [grid](const TGridFont& font) { return SharedTextMeasurer(grid->font(), font); });
  // Scrolling brings other rows on screen: they are measured and watched.
  connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (FCore->IsActive()) FCore->RecalcAllSizes();
  });
}

void TZEBGrid::resizeEvent(QResizeEvent* event) {
  // The base call comes first: it resizes the inner grid, whose viewport gives the core its client
  // width and height for the recalculation.
  TZEBCustomExGrid::resizeEvent(event);
  if (FCore->IsActive()) FCore->RecalcAllSizes();
}

TZEBGrid::~TZEBGrid() {
  // FCore is destroyed before the base destructor runs, so the focus watch and the inner grid must
  // let go of the core here.
  SetCore(nullptr);
  FCore->Clear();
}

TZEBGridCore& TZEBGrid::GridCore() const {
  return *FCore;
}

void TZEBGrid::Bind(TZEBMultiViewLinker* linker, bool force) {
  FCore->Bind(linker, force);
  InnerGrid().viewport()->update();
}

void TZEBGrid::Clear() {
  FCore->Clear();
}

void TZEBGrid::LoadSortImages() {
  GiveSortImages(InnerGrid());
}

void GiveSortImages(TMirokViewGrid& grid) {
  auto mark = [](bool up) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(128, 128, 128));
    // 10 pixels at the base, 5 rows high, centred.
    const QPolygon triangle = up ? QPolygon({QPoint(3, 10), QPoint(13, 10), QPoint(8, 5)})
                                 : QPolygon({QPoint(3, 5), QPoint(13, 5), QPoint(8, 10)});
    painter.drawPolygon(triangle);
    return pixmap;
  };
  grid.SetImages({mark(true), mark(false)});
}

}  // namespace grids
