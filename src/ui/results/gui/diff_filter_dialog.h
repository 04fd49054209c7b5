#pragma once

// "设置过滤条件": the modal form over VPQFilterForm's logic.

#include <QDialog>
#include <functional>

#include "ui/results/diff_filter_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vpq {

class TVPQFilterForm : public QDialog {
 public:
  TVPQFilterForm(int tableKind, const std::string& qtyName, const TVPQDiffFilterValues& values,
                 QWidget* parent = nullptr);

  // Shows the form; on OK the values are written back. Answers the modal result (OK 1).
  static int Execute(int tableKind, const std::string& qtyName, TVPQDiffFilterValues& values);
  // The same for any parameters object with the filter's fields.
  template <class TParams>
  static int Execute(int tableKind, const std::string& qtyName, TParams& params) {
    TVPQDiffFilterValues values = DiffFilterValuesOf(params);
    const int result = Execute(tableKind, qtyName, values);
    if (result == 1) ApplyDiffFilterValues(values, params);
    return result;
  }
  // Runs the form instead of exec() (tests); answers the modal result. Nil: exec().
  using TExecuteHook = std::function<int(TVPQFilterForm&)>;
  static void SetExecuteHook(TExecuteHook hook);

  // The controls as they stand.
  TVPQFilterFormState State() const;
  QLabel* FilterQtyLabel() const { return FFilterQtyName; }
  QLabel* QtyNameLabel() const { return FQtyName; }
  QComboBox* LevelList() const { return FLevel; }
  QRadioButton* DiffRadio() const { return FRbDiff; }
  QRadioButton* PercentRadio() const { return FRbPercent; }
  QLineEdit* DiffEdit() const { return FEdtDiff; }
  QLineEdit* PercentEdit() const { return FEdtPercent; }
  QComboBox* DiffCondition() const { return FCbbDiff; }
  QComboBox* PercentCondition() const { return FCbbPercent; }
  QCheckBox* AbsoluteCheck() const { return FAbsolute; }
  QPushButton* CommitButton() const { return FCommit; }

  // Leaving an edit: a refused text is prompted and the edit keeps the focus. True when
  // accepted.
  bool EdtDiffExit();
  bool EdtPercentExit();

 protected:
  void done(int result) override;

 private:
  bool CheckEdit(QLineEdit* edit, std::string (*check)(const std::string&));

  QLabel *FFilterQtyName, *FQtyName;
  QComboBox *FLevel, *FCbbDiff, *FCbbPercent;
  QRadioButton *FRbDiff, *FRbPercent;
  QLineEdit *FEdtDiff, *FEdtPercent;
  QCheckBox* FAbsolute;
  QPushButton *FCommit, *FCancel;
  TVPQFilterFormState FLoaded;
};

}  // namespace vpq
