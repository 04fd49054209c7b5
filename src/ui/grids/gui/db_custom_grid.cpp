/*
 * Joins the database grid's core to a real widget. The nested core subclass overrides the hooks
 * that need a window, answering them from the inner view grid, the keyboard state, dialogs and the
 * system clipboard. The constructor builds that core around the inner grid and hands the base
 * class a raw pointer to it, while the widget keeps ownership. Outside calls are then forwarded to
 * the core.
 */
#include "ui/grids/gui/db_custom_grid.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScrollBar>

#include "base/dialogs.h"
#include "base/str_utils.h"
#include "ui/grids/gui/memo_dialog.h"
#include "ui/grids/gui/text_measurer.h"

namespace grids {

class TZEBDBCustomGrid::TCore : public TZEBDBCustomGridCore {
 public:
  TCore(TZEBDBCustomGrid& widget, TMirokViewGrid& grid, THandlerFactory factory)
      : TZEBDBCustomGridCore(&grid), FWidget(widget), FGrid(grid), FFactory(std::move(factory)) {
    SetClipboard(&FClipboard);
  }

  // Not owned; stays null until SetModelContext is called, and GetCurrentModelContext returns it
  // as it is.
  zeb::TZEBModelContext* Context = nullptr;

  bool QueryFillChanged(const TGridRect& source, const TGridRect& target) override {
    // Ctrl is read afresh on each query and must be set before the base call, which would
    // otherwise work with the state of an earlier drag.
    SetFillCtrl(QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
    return TZEBDBCustomGridCore::QueryFillChanged(source, target);
  }
  zeb::TZEBModelContext* GetCurrentModelContext() override { return Context; }
  void SetState(const std::string& name, bool value) override {
    TZEBDBCustomGridCore::SetState(name, value);
    if (base::SameText(name, "Enabled")) FWidget.setEnabled(value);
    if (base::SameText(name, "Visible")) FWidget.setVisible(value);
  }
  int ClientWidth() const override { return FGrid.width(); }
  int ImageWidth() const override {
    return FGrid.Images().isEmpty() ? 0 : FGrid.Images().first().width();
  }
  int VerticalScrollBarWidth() const override {
    QScrollBar* bar = FGrid.verticalScrollBar();
    // A hidden bar counts as 0, so its width is not taken off when nothing is drawn there.
    return bar && bar->isVisible() ? bar->width() : 0;
  }

 protected:
  std::unique_ptr<TZEBCustomGridHandler> CreateHandler() override { return FFactory(*this); }
  void ShowPrompt(const std::string& message) override {
    TZEBDBCustomGridCore::ShowPrompt(message);
    base::ShowPrompt(message);
  }
  bool EditMemo(const std::string& caption, std::string& text, bool readOnly) override {
    return TMemoDialog::EditMemo(caption, text, readOnly);
  }
  void SelectEditorText() override {
    TZEBDBCustomGridCore::SelectEditorText();
    // The cast gives null for a missing editor or one of another type; then only the base step
    // runs.
    if (auto* edit = qobject_cast<QLineEdit*>(FGrid.Editor())) {
      edit->setFocus();
      edit->selectAll();
    }
  }
  bool ConfirmExtendRows(const std::string& question) override {
    // Any answer other than Yes counts as a refusal.
    return base::ConfirmDlg(question) == base::kMrYes;
  }

 private:
  TZEBDBCustomGrid& FWidget;
  TMirokViewGrid& FGrid;
  THandlerFactory FFactory;
  TZEBSystemClipboard FClipboard;
};

TZEBDBCustomGrid::TZEBDBCustomGrid(THandlerFactory factory, QWidget* parent)
    : TZEBCustomGrid(parent),
      FCore(std::make_unique<TCore>(*this, InnerGrid(), std::move(factory))) {
  SetCore(FCore.get());
  TMirokViewGrid* grid = &InnerGrid();
  // The grid's font is read at each call, so a later font change reaches new measurements.
  FCore->SetFontMeasurer(
      [grid](const TGridFont& font) { return SharedTextMeasurer(grid->font(), font); });
}

TZEBDBCustomGrid::~TZEBDBCustomGrid() {
  // Members die before the base class, so the base must drop its pointer while the core still
  // exists.
  SetCore(nullptr);
}

TZEBDBCustomGridCore& TZEBDBCustomGrid::DBCore() const {
  return *FCore;
}

void TZEBDBCustomGrid::SetModelContext(zeb::TZEBModelContext* context) {
  FCore->Context = context;
}

void TZEBDBCustomGrid::DistributeColWidths(std::vector<int>& widths,
                                           const std::vector<int>& stretchCols, int resizedCol) {
  FCore->DistributeColWidths(widths, nullptr, stretchCols, resizedCol);
}

}  // namespace grids
