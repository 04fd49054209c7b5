#pragma once

// "附件": the files attached to one result row. The list and every file operation are
// TVPQAttachList's; the form shows them and hands back the row's new reference.

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "ui/results/attach_files.h"

class QAction;
class QTreeWidget;

namespace grids {
class TZEBMemo;
class TZEBRecordDataSource;
}  // namespace grids

namespace vpq {

class IVPQProject;

class TVPQAttachfrm : public QDialog {
 public:
  TVPQAttachfrm(std::shared_ptr<zeb::IZEBModel> model, const std::string& attachFolder,
                const std::string& reference, QWidget* parent = nullptr);
  ~TVPQAttachfrm() override;

  // Shows the form for the row's reference; reference becomes the form's reference however
  // the form was closed. True when it was closed with "确定".
  static bool Execute(IVPQProject& project, std::string& reference);
  static bool Execute(std::shared_ptr<zeb::IZEBModel> model, const std::string& attachFolder,
                      std::string& reference);

  // Runs the form instead of exec() (tests); answers the modal result. Nil: exec().
  using TExecuteHook = std::function<int(TVPQAttachfrm&)>;
  static void SetExecuteHook(TExecuteHook hook);
  // Opens a file with the desktop instead of the default (tests).
  static void SetOpenFileHook(TVPQAttachList::TOpenFile hook);

  TVPQAttachList& List() { return FList; }
  QTreeWidget* ListView() const { return FView; }
  // Bound to "Description" of the selected item's record; unbound without a selection.
  grids::TZEBMemo* DescriptionMemo() const { return FMemo; }
  QAction* AddAction() const { return FAdd; }
  QAction* OpenAction() const { return FOpen; }
  QAction* DeleteAction() const { return FDelete; }
  std::string Reference() const { return FList.Reference(); }

  // The actions' handlers; Add asks for the file through the program's open dialog.
  void AddFile();
  void OpenSelected();
  void DeleteSelected();

 protected:
  void done(int result) override;

 private:
  void Fill();
  void AddListItem(const TVPQAttachList::TItem& item);
  void SelectionChanged();
  int SelectedIndex() const;

  TVPQAttachList FList;
  std::unique_ptr<grids::TZEBRecordDataSource> FDescription;
  QTreeWidget* FView;
  grids::TZEBMemo* FMemo;
  QAction *FAdd, *FOpen, *FDelete;
};

}  // namespace vpq
