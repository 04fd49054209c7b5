#pragma once

// The options page "文件": recent-file count, full path in the caption, auto-save prompts,
// saving on close, and the backup folder with its keeping period, bound to record 0 of
// DB.Options of the user settings model. Each change goes into the model at once (inside
// the options dialog's transaction).

#include <QWidget>
#include <memory>
#include <string>

#include "framework/gui/options_dialog.h"

class QCheckBox;
class QLineEdit;

namespace zeb {
class IZEBRecord;
}

namespace orva {

inline constexpr char kMsgConfirmClearBackup[] = "该操作将清空整个备份文件目录，是否继续？";
inline constexpr char kMsgBackupCleared[] = "备份文件清理完毕！";
inline constexpr char kMsgFolderMissing[] = "所选文件夹不存在！";
inline constexpr char kBackupPathLabel[] = "备份文件保存路径:";

class TORVAFileOptionFrame : public QWidget, public IORVAOptionPanel {
 public:
  // record: the options record the controls edit.
  TORVAFileOptionFrame(QWidget* owner, std::shared_ptr<zeb::IZEBRecord> record);

  void SetParent(QWidget* sheet) override;
  void RestoreDefaults() override {}
  bool CanRestoreDefaults() const override { return false; }

  // The control bound to a field of DB.Options (object name: the field name).
  QLineEdit* Edit(const char* field) const;
  QCheckBox* CheckBox(const char* field) const;

  // "浏览...": the folder picked (nullopt-like "" when cancelled) goes into the edit.
  void BrowseClick();
  // "清理备份文件(&D)" and "打开备份文件夹(&O)".
  void ClearBackupClick();
  void OpenBackupClick();
  // Shows a folder picked for the backup edit; an empty choice is the default backup folder.
  void SetBackupFolder(const std::string& folder);

 private:
  QLineEdit* AddEdit(QWidget* group, const char* field, const char* label);
  QCheckBox* AddCheck(QWidget* group, const char* field, const char* caption);
  void UpdateEnabled();

  std::shared_ptr<zeb::IZEBRecord> FRecord;
};

class TORVAFileOptionPanelFactory : public IORVAOptionPanelFactory {
 public:
  // Over record 0 of DB.Options of userModel; nil when the model has no such table.
  IORVAOptionPanel* CreatePanel(QWidget* owner, const std::shared_ptr<zeb::IZEBModel>& userModel,
                                const std::shared_ptr<zeb::IZEBModel>& sysModel) override;
};

}  // namespace orva
