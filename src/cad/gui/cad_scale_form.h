#pragma once

// "请输入原图比例": the scale of a drawing being imported, typed as x:y (see cad/cad_scale.h
// for the rule). A scale that is no valid x:y is told in a prompt and the dialog stays open
// until the user gives a valid one or cancels.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace mxt::gui {

class TMXTCadScaleForm : public QDialog {
 public:
  explicit TMXTCadScaleForm(QWidget* parent = nullptr);

  // Shows the dialog modal over the active window; true with the ratio y / x on OK.
  static bool Execute(double& ratio);

  double Ratio() const { return FRatio; }
  QLabel* lblInfo() const { return FInfo; }
  QLineEdit* edtScale() const { return FScale; }
  QPushButton* btnOK() const { return FOK; }
  QPushButton* btnCancel() const { return FCancel; }

 private:
  void OKClick();

  QLabel* FInfo;
  QLineEdit* FScale;
  QPushButton* FOK;
  QPushButton* FCancel;
  double FRatio = 1;
};

}  // namespace mxt::gui
