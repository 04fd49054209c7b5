#pragma once

// "查找": a small stay-on-top dialog of the difference analysis that finds rows of the shown
// difference table by element name, or in the bill and norm tables also by item code or
// name, in the audit or the submitted project, and jumps to a hit on double-click. The table
// searches and jumps (IVPQResultGridIntf::Find and GoToFound); the dialog only asks and lists.
//
// The module opens one for its current table (Ctrl+F) and deletes it whenever the view
// changes; the table must outlive the dialog.

#include <QDialog>
#include <QPointer>
#include <string>
#include <vector>

#include "compare/results/result_intf.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace vpq {

inline constexpr char kSearchCaption[] = "查找";
inline constexpr char kMsgSearchEmpty[] = "请填写查找内容";
inline constexpr char kMsgSearchNoHit[] = "无查找结果";
inline constexpr char kMsgSearchFiltered[] = "该数据已被过滤";

// What the dialog searches: the element table, or a bill or norm table.
enum class TVPQSearchKind : std::uint8_t { skElement = 1, skWorkItem = 2 };

class TVPQEDOQtyCompareResultSearchFrm : public QDialog {
 public:
  TVPQEDOQtyCompareResultSearchFrm(QWidget* owner, TVPQSearchKind kind, IVPQResultGridIntf* grid);

  // The search button (and Enter in the text).
  void Search();
  // A double-click on the selected hit.
  void GoToHit(int hitIndex);

  const std::vector<std::string>& Keys() const { return FKeys; }
  bool SideA() const { return FSideA; }
  TVPQSearchMode Mode() const { return FMode; }
  bool WholeMatch() const { return FWholeMatch; }
  bool CtrlHeld() const { return FCtrlHeld; }

  QComboBox* ProjectBox() const { return FProject; }
  QRadioButton* WorkButton() const { return FWork; }
  QRadioButton* ElementNameButton() const { return FElementName; }
  QRadioButton* CodeButton() const { return FCode; }
  QRadioButton* NameButton() const { return FName; }
  QLabel* TextLabel() const { return FTextLabel; }
  QLineEdit* TextEdit() const { return FText; }
  QCheckBox* WholeMatchBox() const { return FWhole; }
  QLabel* MessageLabel() const { return FMessage; }
  QTableWidget* Hits() const { return FHits; }
  QPushButton* SearchButton() const { return FSearch; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetHitColumns(const char* first, const char* second);
  void ChooseWork();
  void ChooseElementName();
  void SetCodeNameEnabled(bool enabled);

  IVPQResultGridIntf* FGrid;
  TVPQSearchKind FKind;
  std::vector<std::string> FKeys;
  bool FSideA = true;
  TVPQSearchMode FMode = TVPQSearchMode::smElementName;
  bool FWholeMatch = false;
  bool FCtrlHeld = false;
  QPointer<QComboBox> FProject;
  QPointer<QRadioButton> FWork, FElementName, FCode, FName;
  QPointer<QLabel> FTextLabel, FMessage;
  QPointer<QLineEdit> FText;
  QPointer<QCheckBox> FWhole;
  QPointer<QPushButton> FSearch, FClose;
  QPointer<QTableWidget> FHits;
};

}  // namespace vpq
