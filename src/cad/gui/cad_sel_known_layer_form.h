#pragma once

// "请选择补线的图层": the small always-on-top chooser of the known layer that takes the lines
// the user draws by hand. One window for the whole program, made on first use; a click on an
// item and closing the window go to the action bound at the time.

#include <QWidget>
#include <cstdint>
#include <functional>

#include "cad/cad_command_hooks.h"

class QListWidget;

namespace mxt::gui {

class TMXTCADSelKnownLayerForm : public QWidget,
                                 public MXTCadCommandHooks::IMXTCADKnownLayerChooser {
 public:
  // The program's chooser, made on first use without owner; it goes when the application
  // does.
  static TMXTCADSelKnownLayerForm* Instance();

  void Bind(std::function<void(std::uint8_t layerType)> onClick,
            std::function<void()> onClose) override;
  bool IsShown() const override { return isVisible(); }
  void Show() override;
  void Hide() override { hide(); }
  std::uint8_t CurrentLayerType() const override { return GetLayerType(); }

  // The layer type of the current item; 0 without one.
  std::uint8_t GetLayerType() const;
  QListWidget* lbLayers() const { return FLayers; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  TMXTCADSelKnownLayerForm();

  QListWidget* FLayers;
  bool FPlaced = false;
  std::function<void(std::uint8_t)> FOnChooserClick;
  std::function<void()> FOnChooserClose;
};

}  // namespace mxt::gui
