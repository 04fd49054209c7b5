#pragma once

// The project notepad: three free-form documents (text, word-processor, spreadsheet) in the
// project's work folder, which the project container packs with the project. They are
// created on first use and opened with the desktop's program for their kind.
//
// No office program is driven here: the word-processor document is written as an empty
// rich-text document and the workbook as an empty XML spreadsheet with one sheet "记事本".
// Desktop word processors and spreadsheet programs recognise both by their content, which
// the legacy binary formats the names suggest would not give without a compound-file writer.

#include <functional>
#include <string>

namespace orva {

class IORVABaseProject;

inline constexpr char kMsgNotepadAlreadyOpen[] = "工程记事本文档：%s已经被打开了！";
// No office suite is looked for here: a document of any kind that no desktop program took
// is named with its place, so the user can set a program for it or open it by hand.
inline constexpr char kMsgNotepadCannotOpen[] =
    "无法打开工程记事本文档：%s！\r\n桌面没有打开%s文件的默认程序。"
    "请为%s文件设置默认程序后再试，或直接打开文件：\r\n%s";
inline constexpr char kNotepadSheetName[] = "记事本";

class TMXTNotepadLogFile {
 public:
  // Creates or empties the file; false when that is not possible.
  static bool CreateEmptyFile(const std::string& fileName);
  static void CreateSpreadsheet(const std::string& fileName);
  static void CreateWordDocument(const std::string& fileName);
};

// What opening a document needs from the desktop.
struct TORVANotepadShell {
  // Opens the file with the program the desktop associates with it; false when none did.
  std::function<bool(const std::string& path)> Open;
  // Gets the program out of the way of the document's program.
  std::function<void()> MinimiseProgram;
};

namespace ORVAProjectNotepadLog {

// The three documents in folder, created all anew when the text file is missing.
void CreateNotepadFiles(const std::string& folder);
// Whether a program holds the document. A text file is open while a program of this user
// that was started on it runs (its command line names the file: a text editor keeps no hold
// on its file); other documents are held while another program keeps a lock on them or its
// lock file ".~lock.<name>#" lies beside them.
bool IsNotepadFileOpen(const std::string& fileName);
// Creates the documents when needed, then opens the document of kind (0 text, 1 document,
// 2 workbook) unless it is open already; opening the document or workbook minimises the
// program.
void OpenNotepad(IORVABaseProject& project, int kind, const TORVANotepadShell& shell);

}  // namespace ORVAProjectNotepadLog

}  // namespace orva
