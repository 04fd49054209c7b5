/*
 * Turns a comma-separated list of record ids into a working attachment list and keeps that list,
 * the table's records and the copied files in step. The constructor looks the ids up once; Add and
 * Delete then change files, records and list together, and Reference gives the ids back as text.
 * Open and Delete take the path from the record, so both ask IsInsideFolder before they open or
 * remove a file.
 */
#include "ui/results/attach_files.h"

#include <filesystem>
#include <system_error>

#include "base/dialogs.h"
#include "base/exception.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "compare/report_rules.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"

namespace vpq {

namespace {

namespace fs = std::filesystem;

// The path with every link and "." or ".." resolved as far as it exists.
fs::path Resolved(const std::string& path) {
  std::error_code error;
  // The error code overload does not throw for a path that fails to resolve; the empty path
  // returned instead makes IsInsideFolder answer false.
  fs::path resolved = fs::weakly_canonical(fs::path(base::NormalizePath(path)), error);
  return error ? fs::path() : resolved;
}

}  // namespace

TVPQAttachList::TVPQAttachList(std::shared_ptr<zeb::IZEBModel> model, std::string attachFolder,
                               const std::string& reference)
    : FModel(std::move(model)),
      FFolder(base::ExcludeTrailingPathDelimiter(base::NormalizePath(attachFolder))) {
  FTable = FModel->FindTable("Business", "AttachFile");
  if (!FTable) throw base::Exception("对比工程缺少数据表[AttachFile]");
  if (!FFolder.empty() && !base::DirectoryExists(FFolder)) base::ForceDirectories(FFolder);
  // Parts that are no number and ids without a record are skipped: "3,x,7" lists 3 and 7, so
  // Reference() may return less than was passed in.
  for (const std::string& part : base::SplitString(reference, ',')) {
    int id = 0;
    if (!base::TryStrToInt(base::Trim(part), id)) continue;
    if (auto record = FTable->ByID(id)) AddItem(record);
  }
}

void TVPQAttachList::AddItem(std::shared_ptr<zeb::IZEBRecord> record) {
  TItem item;
  item.FileName = record->GetAsString("FileName");
  item.FilePath = record->GetAsString("FilePath");
  // The record is moved last because the two lines above still read from it.
  item.Record = std::move(record);
  FItems.push_back(std::move(item));
}

std::string TVPQAttachList::Reference() const {
  std::string text;
  for (const TItem& item : FItems) {
    if (!text.empty()) text += ",";
    text += std::to_string(item.Record->ID());
  }
  return text;
}

bool TVPQAttachList::IsInsideFolder(const std::string& filePath) const {
  if (FFolder.empty() || filePath.empty()) return false;
  const fs::path folder = Resolved(FFolder);
  const fs::path file = Resolved(filePath);
  if (folder.empty() || file.empty()) return false;
  // The file must sit below the folder, not be the folder itself.
  auto f = folder.begin();
  auto p = file.begin();
  // Whole path components are compared, not characters: for the folder /p/att the file /p/att2/x
  // fails at "att2", though its text starts with the folder's.
  for (; f != folder.end(); ++f, ++p)
    if (p == file.end() || *p != *f) return false;
  return p != file.end();
}

bool TVPQAttachList::Add(const std::string& chosenPath) {
  const std::string source = base::NormalizePath(chosenPath);
  if (source.empty() || !base::FileExists(source)) return false;
  // Only this row's items are searched, so another row can attach the same source and get a copy
  // of its own.
  for (const TItem& item : FItems)
    if (base::SameText(item.Record->GetAsString("SourcePath"), source)) {
      base::ShowPrompt(kAttachExistsPrompt);
      return false;
    }
  std::string target = base::IncludeTrailingPathDelimiter(FFolder) + base::ExtractFileName(source);
  if (base::FileExists(target) || base::DirectoryExists(target))
    target = VPQCommon::UniqueFileName(target);
  // A missing folder, a false result and an exception all leave this false and end in the one
  // prompt below.
  bool copied = false;
  try {
    copied = base::DirectoryExists(FFolder) && base::CopyFile(source, target, false);
  } catch (const std::exception&) {
  }
  if (!copied) {
    // No record is kept for a copy that is not there.
    base::ShowPrompt(kAttachCopyFailedPrompt, {base::ExtractFileName(source)});
    return false;
  }
  auto record = FTable->NewRecord();
  record->Field("FileName")->SetAsString(base::ExtractFileNameOnly(source));
  record->Field("FilePath")->SetAsString(target);
  record->Field("SourcePath")->SetAsString(source);
  // The count starts with this row's own share, the one Delete takes back.
  record->Field("RefCount")->SetAsInteger(1);
  AddItem(FTable->Append(record));
  return true;
}

void TVPQAttachList::Open(int index, const TOpenFile& openFile) {
  if (index < 0 || index >= static_cast<int>(FItems.size())) return;
  const std::string path = base::NormalizePath(FItems[index].FilePath);
  // This comes before the existence test, so a path outside the folder never reaches the question
  // that leads to Delete.
  if (!IsInsideFolder(path)) {
    base::ShowPrompt(kAttachOutsidePrompt, {FItems[index].FilePath});
    return;
  }
  if (base::FileExists(path)) {
    if (openFile) openFile(path);
    return;
  }
  if (base::ConfirmDlg(kAttachMissingQuestion, 0, base::kDlgYesNo) == base::kMrYes) Delete(index);
}

void TVPQAttachList::Delete(int index) {
  if (index < 0 || index >= static_cast<int>(FItems.size())) return;
  // Holds the record beyond the erase, which drops the list's own pointer to it.
  auto record = FItems[index].Record;
  FItems.erase(FItems.begin() + index);
  // Another row of this reference may list the same record: it keeps its own share.
  const std::int32_t refCount = record->GetAsInteger("RefCount") - 1;
  record->Field("RefCount")->SetAsInteger(refCount);
  const std::string path = base::NormalizePath(record->GetAsString("FilePath"));
  // A count going from 2 to 1 stops here and leaves the file for the other row; from 1 to 0 it
  // goes on.
  if (refCount > 0 || !base::FileExists(path)) return;
  if (!IsInsideFolder(path)) {
    base::ShowPrompt(kAttachOutsidePrompt, {record->GetAsString("FilePath")});
    return;
  }
  std::error_code error;
  // The record goes only when the file was really removed; after a failed removal it still holds
  // the path.
  if (fs::remove(fs::path(path), error)) FTable->Delete(*record);
}

std::string TVPQAttachList::Description(int index) const {
  if (index < 0 || index >= static_cast<int>(FItems.size())) return {};
  return FItems[index].Record->GetAsString("Description");
}

void TVPQAttachList::SetDescription(int index, const std::string& text) {
  if (index < 0 || index >= static_cast<int>(FItems.size())) return;
  auto& record = *FItems[index].Record;
  if (record.GetAsString("Description") != text) record.Field("Description")->SetAsString(text);
}

}  // namespace vpq
