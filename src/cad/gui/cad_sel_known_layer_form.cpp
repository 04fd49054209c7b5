/*
 * Shows one floating list of layer captions and turns the selected row back into a layer type.
 * Instance creates the window and keeps it for later calls, Bind swaps both callbacks at once, and
 * Show centres and raises it. A click passes through the list's itemClicked signal to the click
 * callback, and an accepted close passes through closeEvent to the other. Rows are filled in the
 * order of ItemCaptions and read back by row number, so LayerTypeOfItem must use the same order.
 */
#include "cad/gui/cad_sel_known_layer_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <utility>

#include "cad/cad_scale.h"
#include "framework/gui/qt_text.h"

namespace mxt::gui {

namespace {

constexpr int kKnownLayerItemHeight = 15;

// The QPointer turns null when the window is destroyed, so Instance then makes a new one instead
// of returning a dangling pointer.
QPointer<TMXTCADSelKnownLayerForm>& KnownLayerFormInstance() {
  static QPointer<TMXTCADSelKnownLayerForm> instance;
  return instance;
}

}  // namespace

TMXTCADSelKnownLayerForm* TMXTCADSelKnownLayerForm::Instance() {
  QPointer<TMXTCADSelKnownLayerForm>& instance = KnownLayerFormInstance();
  if (!instance) {
    instance = new TMXTCADSelKnownLayerForm();
    // The window has no owner: it goes when the program leaves its event loop.
    if (QCoreApplication* app = QCoreApplication::instance())
      QObject::connect(app, &QCoreApplication::aboutToQuit, instance.data(),
                       [] { delete KnownLayerFormInstance().data(); });
  }
  return instance;
}

TMXTCADSelKnownLayerForm::TMXTCADSelKnownLayerForm()
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("MXTCADSelKnownLayerForm");
  setWindowTitle(orva::ToQ("请选择补线的图层"));
  QFont font(orva::ToQ("宋体"));
  font.setPixelSize(12);
  setFont(font);
  resize(181, 231);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FLayers = new QListWidget(this);
  FLayers->setObjectName("lbLayers");
  FLayers->setUniformItemSizes(true);
  for (const std::string& caption : MXTCadKnownLayers::ItemCaptions()) {
    auto* item = new QListWidgetItem(orva::ToQ(caption), FLayers);
    item->setSizeHint(QSize(0, kKnownLayerItemHeight));
  }
  layout->addWidget(FLayers);
  // Gives GetLayerType a real row to answer for before the first click; with an empty list the
  // current row stays -1.
  FLayers->setCurrentRow(0);
  connect(FLayers, &QListWidget::itemClicked, this, [this](QListWidgetItem*) {
    if (FOnChooserClick) FOnChooserClick(GetLayerType());
  });
}

void TMXTCADSelKnownLayerForm::Bind(std::function<void(std::uint8_t)> onClick,
                                    std::function<void()> onClose) {
  FOnChooserClick = std::move(onClick);
  FOnChooserClose = std::move(onClose);
}

void TMXTCADSelKnownLayerForm::Show() {
  // Centres the window on the first call only, so that later calls leave it where the user put it.
  if (!FPlaced) {
    FPlaced = true;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
  }
  show();
  raise();
}

std::uint8_t TMXTCADSelKnownLayerForm::GetLayerType() const {
  return MXTCadKnownLayers::LayerTypeOfItem(FLayers->currentRow());
}

void TMXTCADSelKnownLayerForm::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // The base handler runs first because it settles whether the close is accepted. Hide does not
  // pass through here, so hiding the window from code does not call FOnChooserClose.
  if (event->isAccepted() && FOnChooserClose) FOnChooserClose();
}

}  // namespace mxt::gui
