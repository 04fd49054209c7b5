/*
 * Builds the page's controls over one options record and writes accepted changes straight back to
 * it. The field name ties the two together: it is the record's key and the control's object name,
 * by which Edit and CheckBox find the control again. Numbers pass a range validator before they
 * are stored, while the backup folder is stored as typed. The constructor fills the controls
 * before connecting them, so opening the page changes nothing in the record.
 */
#include "framework/gui/file_options.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/app_file_utils.h"
#include "framework/app_info.h"
#include "framework/gui/qt_text.h"
#include "framework/option_ranges.h"

namespace orva {

namespace {

std::string DefaultBackupPath() {
  return ORVAAppInfo::Current() ? ORVAAppInfo::Current()->GetBackupPath() : std::string();
}

// Whole numbers of the option's range. Typing cannot go past it; a number outside it that
// is left in the edit (0, or too many days) is moved to the nearest limit, and text that is
// no number goes back to the stored value.
class TRangeValidator : public QIntValidator {
 public:
  TRangeValidator(const ORVAOptionRanges::TRange& range, std::function<int()> stored,
                  QObject* parent)
      : QIntValidator(range.Min, range.Max, parent), FStored(std::move(stored)) {}

  // Qt calls this when Enter is pressed or the edit is left with text that is not acceptable. With
  // a range of 1 to 14, "0" becomes 1 and "99" becomes 14; an emptied edit gets the stored value,
  // itself clamped because the record may hold one outside the range. Parsing as 64 bits lets a
  // number too large for int still move to the limit.
  void fixup(QString& input) const override {
    bool ok = false;
    const qlonglong value = input.trimmed().toLongLong(&ok);
    if (!ok) {
      input = QString::number(std::clamp(FStored(), bottom(), top()));
      return;
    }
    input = QString::number(std::clamp<qlonglong>(value, bottom(), top()));
  }

 private:
  std::function<int()> FStored;
};

}  // namespace

TORVAFileOptionFrame::TORVAFileOptionFrame(QWidget* owner, std::shared_ptr<zeb::IZEBRecord> record)
    : QWidget(owner), FRecord(std::move(record)) {
  auto* layout = new QVBoxLayout(this);

  auto* open = new QGroupBox(ToQ("文件打开"), this);
  // The form layout installs itself on the group; AddEdit and AddCheck cast group->layout() to it,
  // so it must exist before they are called.
  new QFormLayout(open);
  AddEdit(open, "RecentOpenedFileAmount", "最近打开的文件数(1~9):");
  AddCheck(open, "ShowFullProjectPathInCaption", "在标题中显示完整文件路径");
  layout->addWidget(open);

  auto* safety = new QGroupBox(ToQ("文件安全"), this);
  new QFormLayout(safety);
  AddCheck(safety, "AutoSave", "自动提示保存");
  AddEdit(safety, "AutoSaveInterval", "提示保存的时间间隔(1~360分钟):");
  AddCheck(safety, "AutoSaveWhenClose", "关闭工程时自动保存");
  layout->addWidget(safety);

  auto* backup = new QGroupBox(ToQ("备份文件设置"), this);
  auto* form = new QFormLayout(backup);
  auto* path = new QLineEdit(backup);
  path->setObjectName("BackupFilePath");
  auto* browse = new QPushButton(ToQ("浏览..."), backup);
  browse->setObjectName("btnBrowse");
  auto* pathRow = new QHBoxLayout();
  pathRow->addWidget(path);
  pathRow->addWidget(browse);
  form->addRow(ToQ(kBackupPathLabel), pathRow);
  AddEdit(backup, "BackupFileDays", "备份文件保留天数(1~14天):");
  auto* clear = new QPushButton(ToQ("清理备份文件(&D)"), backup);
  clear->setObjectName("btnClearBackup");
  auto* openFolder = new QPushButton(ToQ("打开备份文件夹(&O)"), backup);
  openFolder->setObjectName("btnOpenBackup");
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(clear);
  buttons->addWidget(openFolder);
  form->addRow(buttons);
  layout->addWidget(backup);
  layout->addStretch();

  // The folder edit shows the stored folder, or the default one when that is not a folder.
  const std::string stored = FRecord->GetAsString("BackupFilePath");
  // The default folder is only shown here; the record keeps its own value until the edit changes.
  path->setText(ToQ(stored.empty() || !base::DirectoryExists(stored) ? DefaultBackupPath()
                                                                     : stored));
  // setText does not emit textEdited, so this runs for typing and for SetBackupFolder, which emits
  // the signal itself. Whether the folder exists is not checked here.
  connect(path, &QLineEdit::textEdited, this, [this](const QString& text) {
    FRecord->SetAsString("BackupFilePath", FromQ(text));
  });
  connect(browse, &QPushButton::clicked, this, [this] { BrowseClick(); });
  connect(clear, &QPushButton::clicked, this, [this] { ClearBackupClick(); });
  connect(openFolder, &QPushButton::clicked, this, [this] { OpenBackupClick(); });
  UpdateEnabled();
}

QLineEdit* TORVAFileOptionFrame::AddEdit(QWidget* group, const char* field, const char* label) {
  auto* edit = new QLineEdit(group);
  edit->setObjectName(field);
  static_cast<QFormLayout*>(group->layout())->addRow(ToQ(label), edit);
  edit->setText(ToQ(FRecord->GetAsString(field)));
  const std::string name = field;
  if (const auto* range = ORVAOptionRanges::Find(name)) {
    edit->setValidator(new TRangeValidator(
        *range, [this, name] { return FRecord->GetAsInteger(name); }, edit));
  }
  // Only whole numbers inside the option's range reach the field.
  const auto store = [this, name, edit] {
    std::int64_t value = 0;
    // An unfinished or emptied text is not stored, so the record keeps the last good value for the
    // validator to fall back on. When a range is set, accepted values lie between int limits and
    // the narrowing loses nothing.
    if (edit->hasAcceptableInput() && base::TryStrToInt64(FromQ(edit->text()), value)) {
      FRecord->SetAsInteger(name, static_cast<std::int32_t>(value));
    }
  };
  connect(edit, &QLineEdit::textEdited, this, store);
  // A value put right when the edit is left reaches the field too.
  connect(edit, &QLineEdit::editingFinished, this, store);
  return edit;
}

QCheckBox* TORVAFileOptionFrame::AddCheck(QWidget* group, const char* field, const char* caption) {
  auto* box = new QCheckBox(ToQ(caption), group);
  box->setObjectName(field);
  // Set before the signal is connected, so showing the stored state does not write it back.
  box->setChecked(FRecord->GetAsBoolean(field));
  static_cast<QFormLayout*>(group->layout())->addRow(box);
  const std::string name = field;
  connect(box, &QCheckBox::toggled, this, [this, name](bool checked) {
    FRecord->SetAsBoolean(name, checked);
    UpdateEnabled();
  });
  return box;
}

// The interval edit follows the stored AutoSave value, so a toggle must reach the record before
// this is called.
void TORVAFileOptionFrame::UpdateEnabled() {
  if (QLineEdit* interval = Edit("AutoSaveInterval")) {
    interval->setEnabled(FRecord->GetAsBoolean("AutoSave"));
  }
}

// sheet must not have a layout yet, since Qt does not install a second one. setParent hides the
// widget, hence the show at the end.
void TORVAFileOptionFrame::SetParent(QWidget* sheet) {
  setParent(sheet);
  auto* layout = new QVBoxLayout(sheet);
  layout->addWidget(this);
  show();
}

QLineEdit* TORVAFileOptionFrame::Edit(const char* field) const {
  // The search goes through nested children, so edits inside the group boxes are found; the result
  // is null when none has that name.
  return findChild<QLineEdit*>(QString::fromLatin1(field));
}

QCheckBox* TORVAFileOptionFrame::CheckBox(const char* field) const {
  return findChild<QCheckBox*>(QString::fromLatin1(field));
}

void TORVAFileOptionFrame::SetBackupFolder(const std::string& folder) {
  const std::string chosen = folder.empty() ? DefaultBackupPath() : folder;
  const QString text = ToQ(base::IncludeTrailingPathDelimiter(chosen));
  QLineEdit* edit = Edit("BackupFilePath");
  edit->setText(text);
  // setText alone emits only textChanged; without this signal the record would not get the folder.
  emit edit->textEdited(text);
}

void TORVAFileOptionFrame::BrowseClick() {
  QFileDialog dialog(this, ToQ(kBackupPathLabel), Edit("BackupFilePath")->text());
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  if (dialog.exec() != QDialog::Accepted) return;
  const QStringList files = dialog.selectedFiles();
  SetBackupFolder(files.isEmpty() ? std::string() : FromQ(files.front()));
}

void TORVAFileOptionFrame::ClearBackupClick() {
  if (base::ConfirmDlg(kMsgConfirmClearBackup, 0, base::kDlgYesNo) != base::kMrYes) return;
  // The folder comes from the edit, not the record; the two differ while the default stands in for
  // a stored folder that does not exist.
  ORVAFileUtils::DeleteProjectFiles(FromQ(Edit("BackupFilePath")->text()));
  base::ShowPrompt(std::string(kMsgBackupCleared));
}

void TORVAFileOptionFrame::OpenBackupClick() {
  const std::string folder = FromQ(Edit("BackupFilePath")->text());
  if (folder.empty() || !base::DirectoryExists(folder)) {
    base::ShowPrompt(std::string(kMsgFolderMissing));
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(ToQ(folder)));
}

IORVAOptionPanel* TORVAFileOptionPanelFactory::CreatePanel(
    QWidget* owner, const std::shared_ptr<zeb::IZEBModel>& userModel,
    const std::shared_ptr<zeb::IZEBModel>& /*sysModel*/) {
  if (!userModel) return nullptr;
  // The cast gives null both for a missing table and for one that is not a property table.
  auto table = std::dynamic_pointer_cast<zeb::IZEBPropTable>(userModel->FindTable("DB", "Options"));
  if (!table) return nullptr;
  return new TORVAFileOptionFrame(owner, table->PropRecord());
}

}  // namespace orva
