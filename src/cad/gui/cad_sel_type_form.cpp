#include "cad/gui/cad_sel_type_form.h"

#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QPoint>
#include <QPointer>
#include <QRadioButton>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>

#include "cad/cad_pick_states.h"
#include "view/element/scene_viewer.h"
#include "view/gui/scene_viewer_widget.h"

namespace mxt::gui {

namespace {

// Where the last palette stood: a new selection step shows its palette there, so a palette
// the user moved aside stays aside.
std::optional<QPoint>& SelTypeLastPlace() {
  static std::optional<QPoint> place;
  return place;
}

// The window that shows the view, nil when none does.
QWidget* SelTypeViewWidget(view::scene::IMXTEdoEditorService* service) {
  auto* viewer = dynamic_cast<view::element::TMXTSceneViewer*>(service);
  if (!viewer) return nullptr;
  for (QWidget* widget : QApplication::allWidgets())
    if (auto* shown = qobject_cast<view::gui::TMXTSceneViewerWidget*>(widget))
      if (shown->Viewer() == viewer && shown->isVisible()) return shown;
  return nullptr;
}

// The core's handle on one palette window. The window goes with it, but only once the
// event that ended the selection step is over: Esc on the palette ends it from inside the
// palette's own key handler.
class TMXTCadSelTypePalette : public IMXTCadSelTypePalette {
 public:
  TMXTCadSelTypePalette() : FForm(new TMXTCadSelTypeForm(QApplication::activeWindow())) {}
  ~TMXTCadSelTypePalette() override {
    if (!FForm) return;
    if (FForm->isVisible()) SelTypeLastPlace() = FForm->pos();
    FForm->OnEscape = nullptr;
    FForm->hide();
    FForm->deleteLater();
  }
  std::uint8_t GetSelectMode() const override {
    return FForm ? static_cast<std::uint8_t>(FForm->GetSelectMode()) : cadsm::Single;
  }
  void SetOnEscape(std::function<void()> handler) override {
    if (FForm) FForm->OnEscape = std::move(handler);
  }
  void ShowOver(view::scene::IMXTEdoEditorService* service) override {
    if (!FForm) return;
    if (FForm->FirstShow) {
      if (SelTypeLastPlace()) {
        FForm->move(*SelTypeLastPlace());
      } else if (QWidget* view = SelTypeViewWidget(service)) {
        FForm->move(view->mapToGlobal(QPoint(2, 2)));
      }
      FForm->FirstShow = false;
    }
    FForm->show();
  }

  TMXTCadSelTypeForm* Form() const { return FForm; }

 private:
  QPointer<TMXTCadSelTypeForm> FForm;
};

}  // namespace

TMXTCadSelTypeForm::TMXTCadSelTypeForm(QWidget* parent)
    : orva::TORVABaseForm(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                      Qt::WindowStaysOnTopHint) {
  setWindowTitle(QString::fromUtf8("图线选择方式"));
  setObjectName("TMXTCadSelTypeForm");
  QFont font(QString::fromUtf8("宋体"));
  font.setPixelSize(12);
  setFont(font);
  // The view keeps the keyboard while the palette shows.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFixedSize(164, 90);
  FSingle = new QRadioButton(QString::fromUtf8("快捷键选择（原有方式）"), this);
  FSingle->setObjectName("rbSingle");
  FSingle->move(8, 8);
  FLayer = new QRadioButton(QString::fromUtf8("按图层选择"), this);
  FLayer->setObjectName("rbLayer");
  FLayer->move(8, 35);
  FColor = new QRadioButton(QString::fromUtf8("按颜色选择"), this);
  FColor->setObjectName("rbColor");
  FColor->move(8, 62);
  for (QRadioButton* button : {FSingle, FLayer, FColor}) button->adjustSize();
  FSingle->setChecked(true);
  MXTCadSelType::MarkPaletteInUse();
}

int TMXTCadSelTypeForm::GetSelectMode() const {
  if (FLayer->isChecked()) return cadsm::ByLayer;
  if (FColor->isChecked()) return cadsm::ByColor;
  return cadsm::Single;
}

void TMXTCadSelTypeForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    // The handler may free the palette's owner; it keeps a copy of itself meanwhile.
    if (auto handler = OnEscape) handler();
    return;
  }
  orva::TORVABaseForm::keyPressEvent(event);
}

void InstallCadSelTypePalette() {
  MXTCadSelType::SetPaletteMaker([]() -> std::unique_ptr<IMXTCadSelTypePalette> {
    return std::make_unique<TMXTCadSelTypePalette>();
  });
}

TMXTCadSelTypeForm* CadSelTypeFormOf(const IMXTCadSelTypePalette* palette) {
  const auto* own = dynamic_cast<const TMXTCadSelTypePalette*>(palette);
  return own ? own->Form() : nullptr;
}

}  // namespace mxt::gui
