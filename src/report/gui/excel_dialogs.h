#pragma once

// The file and folder questions of the workbook exports.

#include <functional>
#include <string>

class QWidget;

namespace orva {
class IORVABaseProject;
}

namespace report::ORVAPQExportGridToExcel {

inline constexpr char kExcelFilter[] = "Excel文件(*.xlsx)|*.xlsx|所有文件(*.*)|*.*";
// Path keys under which the dialogs remember their folders.
inline constexpr char kExcelPathKey[] = "ExcelExport";

// In: the default name without extension; out: the chosen path, ending in the workbook
// extension (letters in any case). False when cancelled (the name is left) or when the
// chosen file exists and is locked (kMsgCannotOverwrite shown).
bool AskSaveFileName(std::string& fileName, QWidget* owner = nullptr);
// The initial name is LastFolder (before any export: the comparison's folder) + the
// project's description + "_" + suffix. On
// confirmation fileName is the chosen path unchanged and LastFolder its folder; else false
// and an empty fileName. Callers go on with ConfirmOverwrite.
bool AskProjectExcelFileName(const orva::IORVABaseProject& project, const std::string& suffix,
                             std::string& fileName, QWidget* owner = nullptr);
// A folder, starting in LastFolder; on confirmation LastFolder becomes it. Else false and
// an empty folder.
bool ChooseExportFolder(std::string& folder, QWidget* owner = nullptr);

// The folder of the last file or folder chosen by the two routines above (with the trailing
// separator), for the life of the process.
const std::string& LastFolder();
void SetLastFolder(const std::string& folder);

// Answers the folder question instead of the screen (tests); nil restores the screen.
using TFolderDialogHook = std::function<bool(const std::string& start, std::string& folder)>;
void SetFolderDialogHook(TFolderDialogHook hook);

}  // namespace report::ORVAPQExportGridToExcel
