#pragma once

// What the new-comparison dialog ("新建工程") and the select-source-files dialog
// ("选择工程源文件") decide, without their windows: the checks of the two takeoff files, the
// comparison's name from the audit file, the questions when a re-picked file has another
// name, and the backup of the comparison file before such a change is accepted.

#include <memory>
#include <string>

#include "base/date_time.h"

namespace zeb {
class IZEBModel;
}

namespace setup {

inline constexpr char kTakeoffExt[] = "MXT9";
inline constexpr char kTakeoffFilter[] = "工程文件(*.MXT9)|*.MXT9|所有文件(*.*)|*.*";
inline constexpr char kProjectPathKey[] = "ProjectPath";
// Side ("审核工程"/"送审工程"), file, cause, side again.
inline constexpr char kMsgNotTakeoffArchive[] =
    "%s文件不是算量工程：%s\r\n它不是算量工程的压缩包，可能是把其它类型的文件改成了.MXT9后缀。"
    "请重新选择%s文件。";
inline constexpr char kMsgTakeoffWithoutModel[] =
    "%s文件不是算量工程：%s\r\n文件里没有工程数据。请重新选择%s文件。";
inline constexpr char kNewProjectTips[] =
    "提示：审核工程、送审工程需为同一版本方可对比；可选中算量工程右键点击\r\n"
    "    【Tavelorix工程基本信息】，快速查看工程版本信息；";

namespace TVPQNewProject {

// The five checks in order; the first that fails raises orva::EORVAAppException with its
// text ("审核文件不能为空", "送审文件不能为空", "审核文件、送审文件不能为同一个文件" (one
// file by identity: names that differ in case are two files, a link to the other file
// is the same), "审核文件不存在，请重新选择", "送审文件不存在，请重新选择").
void ValidateFiles(const std::string& auditPath, const std::string& submittedPath);
// "<audit file name without folder and extension>(对量)".
std::string ProjectNameOf(const std::string& auditPath);
// A new comparison model: the default engine's model loaded from the template
// <common data>/VPQ/ProjData.ZEB (or templateFile when given). Raises when the template
// cannot be loaded.
std::shared_ptr<zeb::IZEBModel> NewComparisonModel(const std::string& templateFile = "");
// The first ProjInfo row's Description, ProjectAPath or ProjectBPath; AuthorInfo.Date.
void SetProjInfo(zeb::IZEBModel& model, const char* field, const std::string& value);
std::string GetProjInfo(zeb::IZEBModel& model, const char* field);
// The dialog stamps the day it is shown; date lets a caller without a clock of its own
// (the sample generator) give a fixed one.
void StampCreationDate(zeb::IZEBModel& model, base::TDateTime date = base::Date());
// A picked takeoff file: the audit side's also names the comparison (ProjectNameOf), the
// name being no field the user types.
void PickFile(zeb::IZEBModel& model, bool auditSide, const std::string& path);
// "完成": the checks of ValidateFiles on the paths the model holds.
void Finish(zeb::IZEBModel& model);
// Whether a picked file can be a takeoff project at all (an archive holding a project model),
// looked at before the dialog takes it: a wrong file is refused while both picks are still
// at hand, with its side, its name and the cause. A missing file passes (ValidateFiles says
// so). Raises orva::EORVAAppException.
void CheckTakeoffFile(const std::string& path, bool auditSide);

// What a user gives the dialog: the two takeoff files, and the day it is shown.
struct TNewComparisonChoices {
  std::string AuditPath, SubmittedPath;
  base::TDateTime Date = 0;
};
// The dialog without its window, step by step as a user goes through it: the model from the
// template, the stamp when shown, the audit file picked, the submitted one, then the finish.
// Raises as the finish does.
std::shared_ptr<zeb::IZEBModel> CreateComparison(const TNewComparisonChoices& choices,
                                                 const std::string& templateFile = "");

}  // namespace TVPQNewProject

namespace TVPQSelectProjectFiles {

// The question when the re-picked files' names (without folders, letter case ignored) differ
// from the stored ones; "" when they do not (or ProjInfo has no row).
std::string NameChangeQuestion(zeb::IZEBModel& model, const std::string& auditFile,
                               const std::string& submittedFile);
// Asks the question (if any); Yes backs the comparison file up first. False keeps the dialog
// open. backupRoot: the user's backup folder, or "" for the program's.
bool ConfirmNameChange(zeb::IZEBModel& model, const std::string& auditFile,
                       const std::string& submittedFile, const std::string& projectFile,
                       const std::string& backupRoot);
// Copies the comparison file to <root><name>/<date>/<name>-<date>-<time>.KVT, the name made
// a safe file name (no folder separators, no ".."), so that the copy stays under the root.
// False (reported to the log) when the copy fails; the caller tells the user and goes on.
bool BackupProjectFile(const std::string& projectFile, const std::string& projectName,
                       const std::string& backupRoot);
// A project name as a single safe file-name part.
std::string SafeFileName(const std::string& name);

}  // namespace TVPQSelectProjectFiles

}  // namespace setup
