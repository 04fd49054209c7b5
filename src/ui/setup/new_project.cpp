/*
 * Builds a comparison model from two takeoff files and guards later changes of those files. The
 * model itself carries the state: PickFile writes the chosen paths into the first ProjInfo row,
 * and Finish reads them back from there for ValidateFiles. CreateComparison runs that path in one
 * call. When files are picked again for an existing comparison, ConfirmNameChange compares the new
 * names with the stored ones, asks if they differ, and has BackupProjectFile copy the comparison
 * file before the change is accepted. Rejected input is raised as EORVAAppException, while a
 * failed backup comes back as false.
 */
#include "ui/setup/new_project.h"

#include <sys/stat.h>

#include <filesystem>

#include "base/date_time.h"
#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "base/zip_file.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/app_exceptions.h"
#include "framework/app_info.h"
#include "framework/base_project.h"
#include "platform/engine_loader.h"
#include "platform/log_engine.h"

namespace setup {

namespace {

// Null when the table is absent or has no rows. The setters below then do nothing, and GetProjInfo
// returns "".
std::shared_ptr<zeb::IZEBRecord> FirstRow(zeb::IZEBModel& model, const char* table) {
  auto t = model.FindTable("Business", table);
  return t && t->Count() > 0 ? t->Item(0) : nullptr;
}

bool IsBlank(const std::string& text) {
  return base::Trim(text).empty();
}

// Whether a and b name one file: the same text, or, when both are there, the same device and
// inode (a link and its target, two hard links). Names that differ only in case are two
// files on this system.
bool SameTakeoffFile(const std::string& a, const std::string& b) {
  // Equal text matches without touching the disk, so one missing path given for both sides is
  // reported as the same file, not as missing.
  if (a == b) return true;
  struct stat sa {};
  struct stat sb {};
  // An inode number is unique only within its device, so both fields must match. A failed stat
  // gives false, which lets ValidateFiles go on to its existence checks.
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

namespace TVPQNewProject {

void ValidateFiles(const std::string& auditPath, const std::string& submittedPath) {
  const char* failure = nullptr;
  if (IsBlank(auditPath))
    failure = "审核文件不能为空";
  else if (IsBlank(submittedPath))
    failure = "送审文件不能为空";
  else if (SameTakeoffFile(auditPath, submittedPath))
    failure = "审核文件、送审文件不能为同一个文件";
  else if (!base::FileExists(auditPath))
    failure = "审核文件不存在，请重新选择";
  else if (!base::FileExists(submittedPath))
    failure = "送审文件不存在，请重新选择";
  if (failure) throw orva::EORVAAppException(failure);
}

std::string ProjectNameOf(const std::string& auditPath) {
  // "/jobs/A1.MXT9" gives "A1(对量)".
  return base::Format("%s(%s)", {base::ExtractFileNameOnly(auditPath), "对量"});
}

std::shared_ptr<zeb::IZEBModel> NewComparisonModel(const std::string& templateFile) {
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  auto model = engine->CreateModel(false);
  const std::string templ =
      !templateFile.empty()
          ? templateFile
          : base::IncludeTrailingPathDelimiter(orva::ORVAAppInfo::Current()->GetCommonDataPath()) +
                "VPQ/ProjData.ZEB";
  // A template that fails to load leaves by exception here, so only a loaded model is set to Ready
  // and returned.
  engine->GetLoader()->Load(templ, *model);
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

void SetProjInfo(zeb::IZEBModel& model, const char* field, const std::string& value) {
  if (auto row = FirstRow(model, "ProjInfo")) row->SetAsString(field, value);
}

std::string GetProjInfo(zeb::IZEBModel& model, const char* field) {
  auto row = FirstRow(model, "ProjInfo");
  return row ? row->GetAsString(field) : std::string();
}

void StampCreationDate(zeb::IZEBModel& model, base::TDateTime date) {
  if (auto row = FirstRow(model, "AuthorInfo")) row->SetAsDateTime("Date", date);
}

void PickFile(zeb::IZEBModel& model, bool auditSide, const std::string& path) {
  // Only the audit side rewrites Description: picking another audit file renames the comparison,
  // picking another submitted file does not.
  if (auditSide) {
    SetProjInfo(model, "ProjectAPath", path);
    SetProjInfo(model, "Description", ProjectNameOf(path));
  } else {
    SetProjInfo(model, "ProjectBPath", path);
  }
}

void Finish(zeb::IZEBModel& model) {
  // A model without a ProjInfo row yields two empty paths and so fails with the message for an
  // empty audit file.
  ValidateFiles(GetProjInfo(model, "ProjectAPath"), GetProjInfo(model, "ProjectBPath"));
}

void CheckTakeoffFile(const std::string& path, bool auditSide) {
  if (path.empty() || !base::FileExists(path)) return;
  const char* side = auditSide ? "审核工程" : "送审工程";
  if (!base::IsZipFile(path))
    throw orva::EORVAAppException(base::Format(kMsgNotTakeoffArchive, {side, path, side}));
  bool hasModel = false;
  // A file can pass IsZipFile and still fail to open or list its entries; that case gets the same
  // message as a file that is no archive.
  try {
    base::TZipFile archive;
    archive.Open(path);
    hasModel = archive.IndexOf(orva::kProjDataFile) >= 0;
  } catch (const std::exception&) {
    throw orva::EORVAAppException(base::Format(kMsgNotTakeoffArchive, {side, path, side}));
  }
  // Raised outside the try, so the handler above cannot replace this message with the one about a
  // wrong archive.
  if (!hasModel)
    throw orva::EORVAAppException(base::Format(kMsgTakeoffWithoutModel, {side, path, side}));
}

std::shared_ptr<zeb::IZEBModel> CreateComparison(const TNewComparisonChoices& choices,
                                                 const std::string& templateFile) {
  auto model = NewComparisonModel(templateFile);
  StampCreationDate(*model, choices.Date);
  PickFile(*model, true, choices.AuditPath);
  PickFile(*model, false, choices.SubmittedPath);
  // Runs last because it reads the paths both picks have stored. If it raises, the caller gets no
  // model. It looks at paths only; the contents of the files are the business of CheckTakeoffFile.
  Finish(*model);
  return model;
}

}  // namespace TVPQNewProject

namespace TVPQSelectProjectFiles {

std::string NameChangeQuestion(zeb::IZEBModel& model, const std::string& auditFile,
                               const std::string& submittedFile) {
  auto row = FirstRow(model, "ProjInfo");
  if (!row) return "";
  // Folders are cut off first: stored "/a/X1.MXT9" and picked "/b/x1.mxt9" count as the same name,
  // so a moved file raises no question.
  const bool sameA = base::SameText(base::ExtractFileName(row->GetAsString("ProjectAPath")),
                                    base::ExtractFileName(auditFile));
  const bool sameB = base::SameText(base::ExtractFileName(row->GetAsString("ProjectBPath")),
                                    base::ExtractFileName(submittedFile));
  if (sameA && sameB) return "";
  if (!sameA && sameB) return "审核工程的工程名称跟初始值不一致，是否继续？";
  // The cases where both match and where only the audit name differs have returned already, so
  // sameA alone means that only the submitted name differs.
  if (sameA) return "送审工程的工程名称跟初始值不一致，是否继续？";
  return "审核工程和送审工程的工程名称均跟初始值不一致，是否继续？";
}

bool ConfirmNameChange(zeb::IZEBModel& model, const std::string& auditFile,
                       const std::string& submittedFile, const std::string& projectFile,
                       const std::string& backupRoot) {
  const std::string question = NameChangeQuestion(model, auditFile, submittedFile);
  if (question.empty()) return true;
  // Any answer but Yes leaves before the backup, so declining writes no copy.
  if (base::ConfirmDlg(question) != base::kMrYes) return false;
  // A failed backup does not stop the change: the user is told to make a copy by hand and the
  // result is still true.
  if (!BackupProjectFile(projectFile, TVPQNewProject::GetProjInfo(model, "Description"),
                         backupRoot))
    base::ShowPrompt("备份对量工程文件失败，请手工备份后再继续。");
  return true;
}

std::string SafeFileName(const std::string& name) {
  std::string out;
  // Each bad character becomes one "_", so "a/b:c" gives "a_b_c". The cast to unsigned char
  // matters where char is signed: the bytes of Chinese text would be negative there and count as
  // control characters.
  for (const char c : name) {
    // Folder separators and characters no file name may hold on common systems.
    const bool bad = c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
                     c == '<' || c == '>' || c == '|' || (static_cast<unsigned char>(c) < 32);
    out += bad ? '_' : c;
  }
  // Blanks go before the dots, otherwise " .x" would keep its dot behind the blank. "../x" is
  // ".._x" at this point and ends as "_x"; ".." ends empty and becomes "_".
  out = base::Trim(out);
  // Leading dots would make "." or ".." (or a hidden name) out of the folder.
  while (!out.empty() && out.front() == '.') out.erase(0, 1);
  return out.empty() ? std::string("_") : out;
}

bool BackupProjectFile(const std::string& projectFile, const std::string& projectName,
                       const std::string& backupRoot) {
  // One clock reading serves both parts; two readings around midnight could pair a date with the
  // time of another day.
  const base::TDateTime now = base::Now();
  const std::string date = base::StringReplace(base::DateToStr(now), ":", "-", true, false);
  const std::string time = base::StringReplace(base::TimeToStr(now), ":", "-", true, false);
  // A root of blanks only counts as not given and falls back to the program's backup path.
  std::string root = base::Trim(backupRoot);
  if (root.empty()) root = orva::ORVAAppInfo::Current()->GetBackupPath();
  const std::string name = SafeFileName(projectName);
  const std::string folder = base::IncludeTrailingPathDelimiter(
      base::IncludeTrailingPathDelimiter(root) + name + "/" + date);
  const std::string target = folder + name + "-" + date + "-" + time + ".KVT";
  try {
    // Both failures are thrown so that the one handler below logs them with their cause and
    // returns false.
    if (!base::ForceDirectories(folder)) throw base::Exception("无法创建文件夹 " + folder);
    if (!base::CopyFile(projectFile, target, true))
      throw base::Exception("无法复制 " + projectFile + " 到 " + target);
    return true;
  } catch (const std::exception& e) {
    zeb::Log4DEngineUtils::GetLogEngine()->GetLogger("VPQ")->Error("对量工程备份失败", &e);
    return false;
  }
}

}  // namespace TVPQSelectProjectFiles

}  // namespace setup
