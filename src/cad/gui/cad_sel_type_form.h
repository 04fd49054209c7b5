#pragma once

// The palette "图线选择方式": three radio buttons that choose what a plain click takes while
// drawing lines and texts are picked (the clicked object's layer, its colour, or the object
// alone). A small tool window that stays on top of the program; Esc on it ends the command.

#include <functional>

#include "framework/gui/base_form.h"

class QRadioButton;

namespace mxt {
class IMXTCadSelTypePalette;
}

namespace mxt::gui {

class TMXTCadSelTypeForm : public orva::TORVABaseForm {
 public:
  explicit TMXTCadSelTypeForm(QWidget* parent = nullptr);

  // 0 by layer, 1 by colour, 2 the object alone.
  int GetSelectMode() const;

  QRadioButton* rbLayer() const { return FLayer; }
  QRadioButton* rbColor() const { return FColor; }
  QRadioButton* rbSingle() const { return FSingle; }
  bool FirstShow = true;
  std::function<void()> OnEscape;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QRadioButton* FLayer;
  QRadioButton* FColor;
  QRadioButton* FSingle;
};

// Installs the maker of the picking states' palettes.
void InstallCadSelTypePalette();
// The window of a palette the installed maker made; nil for any other palette.
TMXTCadSelTypeForm* CadSelTypeFormOf(const IMXTCadSelTypePalette* palette);

}  // namespace mxt::gui
