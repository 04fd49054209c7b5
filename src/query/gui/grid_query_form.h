#pragma once

// The dialog "查询条件设置" in which the user builds the condition of one column of a
// database grid's filter row: one page that fits the column (a date range, a number or text
// condition, enumeration values, 是/否/全部, a choice from a lookup list or table), filled
// from the cell's condition. The logic lives in TYOLGridQueryDialogLogic.

#include <QDialog>
#include <memory>
#include <string>

#include "query/yol_grid_query_form.h"

class QCheckBox;
class QDateEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QPushButton;

namespace query::gui {

class TZEBDBGridQueryForm : public QDialog {
  Q_OBJECT

 public:
  explicit TZEBDBGridQueryForm(QWidget* parent = nullptr);
  ~TZEBDBGridQueryForm() override;

  // Shows the dialog for column; on OK text is the new condition and displayText the cell's
  // text for it, and the answer is true. Cancel, or a column the dialog cannot serve,
  // answers false and changes nothing.
  static bool Execute(grids::TZEBCustomFieldSetting& column, std::shared_ptr<zeb::IZEBTable> source,
                      std::string& displayText, std::string& text, bool originNames);

  // Prepares the logic and shows its page; false when the column cannot be served.
  bool Prepare(grids::TZEBCustomFieldSetting& column, std::shared_ptr<zeb::IZEBTable> source,
               const std::string& text, bool originNames);
  // The page's condition and display text, as OK gives them.
  void Result(std::string& text, std::string& displayText);
  const TYOLGridQueryDialogLogic& Logic() const { return FLogic; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildPages();
  void ShowLogic();
  void ReadBack();
  void UpdateDatePickers();

  TYOLGridQueryDialogLogic FLogic;
  QStackedWidget* FPages = nullptr;
  QWidget* FDatetimePage = nullptr;
  QWidget* FNumericPage = nullptr;
  QWidget* FStringPage = nullptr;
  QWidget* FEnumPage = nullptr;
  QWidget* FBooleanPage = nullptr;
  QWidget* FLookupTablePage = nullptr;
  QWidget* FLookupListPage = nullptr;
  QCheckBox* FStartCheck = nullptr;
  QCheckBox* FEndCheck = nullptr;
  QDateEdit* FStartDate = nullptr;
  QDateEdit* FEndDate = nullptr;
  QPlainTextEdit* FNumericEditor = nullptr;
  QPlainTextEdit* FStringEditor = nullptr;
  QListWidget* FEnumEditor = nullptr;
  QListWidget* FLookupListEditor = nullptr;
  QTableWidget* FLookupTable = nullptr;
  QRadioButton* FTrue = nullptr;
  QRadioButton* FFalse = nullptr;
  QRadioButton* FAll = nullptr;
  QPushButton* FOk = nullptr;
  QPushButton* FCancel = nullptr;
};

}  // namespace query::gui
