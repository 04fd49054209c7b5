#pragma once

#include <cstdint>
#include <string>

#include "framework/gui/base_form.h"

class QLabel;
class QRadioButton;

namespace mxt {

class TCalcComboBox;

inline constexpr char kMsgOffsetOutOfRange[] = "数值必须在[%d, %d]之间";
inline constexpr char kMsgOffsetNotNumeric[] = "偏移量必须是数值";

// Asks for an offset from a snapped point: orthogonal (X and Y in millimetres) or polar
// (length in millimetres and angle in degrees). The texts typed in either mode are kept while
// the user switches between them.
class TGetOffsetForm : public orva::TORVADialog2BaseForm {
 public:
  explicit TGetOffsetForm(QWidget* parent = nullptr);

  TCalcComboBox* OffsetXBox() const { return FOffsetXBox; }
  TCalcComboBox* OffsetYBox() const { return FOffsetYBox; }
  QRadioButton* OrthoButton() const { return FOrtho; }
  QRadioButton* PolarButton() const { return FPolar; }
  QLabel* XLabel() const { return FLabelX; }
  QLabel* YLabel() const { return FLabelY; }
  QLabel* YUnitLabel() const { return FLabelYUnit; }

  // The OK button: checks both values and closes with OK, or shows why not and stays open.
  void Button1Click();
  // Switches the mode (tag 0 orthogonal, 1 polar), keeping the other mode's texts.
  void ModeClick(int tag);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Raises EMXTException with the message when the check fails.
  void CheckValues();

  QRadioButton* FOrtho;
  QRadioButton* FPolar;
  QLabel* FLabelX;
  QLabel* FLabelY;
  QLabel* FLabelXUnit;
  QLabel* FLabelYUnit;
  TCalcComboBox* FOffsetXBox;
  TCalcComboBox* FOffsetYBox;
  std::string FOrthoX = "0", FOrthoY = "0", FPolarLength = "0", FPolarAngle = "0";
};

// The one offset dialog of the process, made on first use and freed when the application
// quits.
TGetOffsetForm* EnsureOffsetForm();
// Shows the dialog; on OK kind is 1 (orthogonal) or 2 (polar) and a, b the two values (0 for
// a value that is not a number); any other result leaves the outputs as they were. Answers
// the modal result.
int ShowOffsetDialog(std::uint8_t& kind, double& a, double& b);
// Makes this dialog the one the model-view states ask a snapped point's offset with.
void InstallOffsetDialog();

}  // namespace mxt
