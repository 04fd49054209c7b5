#include "ui/grids/gui/db_grid.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QScrollBar>

#include "base/dialogs.h"
#include "ui/grids/gui/system_clipboard.h"

namespace grids {

class TZEBDBGrid::TCore : public TZEBDBGridCore {
 public:
  TCore(TMirokViewGrid& grid, std::string name)
      : TZEBDBGridCore(&grid, std::move(name)), FGrid(grid) {
    SetClipboard(&FClipboard);
  }
  int ClientWidth() const override { return FGrid.width(); }
  int VerticalScrollBarWidth() const override {
    QScrollBar* bar = FGrid.verticalScrollBar();
    return bar && bar->isVisible() ? bar->width() : 0;
  }

 protected:
  void ShowPrompt(const std::string& message) override {
    TZEBDBGridCore::ShowPrompt(message);
    base::ShowPrompt(message);
  }
  bool InputFilterCondition(const std::string& caption, std::string& text) override {
    bool ok = false;
    const QString answer =
        QInputDialog::getText(FGrid.window(), QString::fromStdString(caption), QString(),
                              QLineEdit::Normal, QString::fromStdString(text), &ok);
    if (ok) text = answer.toStdString();
    return ok;
  }
  bool ConfirmExtendRows(const std::string& question) override {
    return base::ConfirmDlg(question) == base::kMrYes;
  }

 private:
  TMirokViewGrid& FGrid;
  TZEBSystemClipboard FClipboard;
};

TZEBDBGrid::TZEBDBGrid(QWidget* parent, std::string name)
    : TZEBCustomGrid(parent), FCore(std::make_unique<TCore>(InnerGrid(), std::move(name))) {
  SetCore(FCore.get());
}

TZEBDBGrid::~TZEBDBGrid() {
  SetCore(nullptr);
}

TZEBDBGridCore& TZEBDBGrid::DBGrid() const {
  return *FCore;
}

void TZEBDBGrid::SetDataSource(zeb::TZEBDBDataSource* dataSource) {
  FCore->SetDataSource(dataSource);
}

zeb::TZEBDBDataSource* TZEBDBGrid::DataSource() const {
  return FCore->GetDataSource();
}

TZEBDBGridSetting& TZEBDBGrid::GridSetting() const {
  return FCore->GridSetting();
}

bool TZEBDBGrid::Active() const {
  return FCore->GetActive();
}

void TZEBDBGrid::SetActive(bool value) {
  FCore->SetActive(value);
}

}  // namespace grids
