#include "framework/project_notepad.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "framework/base_project.h"
#include "framework/project_file.h"

namespace orva {

namespace {

constexpr char kEmptyRichText[] =
    "{\\rtf1\\ansi\\ansicpg65001\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24\\par}\n";

std::string EmptyWorkbook() {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
             " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
             " <Worksheet ss:Name=\"") +
         kNotepadSheetName + "\">\n  <Table/>\n </Worksheet>\n</Workbook>\n";
}

// Another process holds a lock on the file.
bool IsLocked(const std::string& fileName) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock query {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  const bool locked = ::fcntl(fd, F_GETLK, &query) == 0 && query.l_type != F_UNLCK;
  ::close(fd);
  return locked;
}

}  // namespace

bool TMXTNotepadLogFile::CreateEmptyFile(const std::string& fileName) {
  const int fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void TMXTNotepadLogFile::CreateSpreadsheet(const std::string& fileName) {
  base::AtomicWriteFile(fileName, EmptyWorkbook());
}

void TMXTNotepadLogFile::CreateWordDocument(const std::string& fileName) {
  base::AtomicWriteFile(fileName, kEmptyRichText);
}

namespace ORVAProjectNotepadLog {

void CreateNotepadFiles(const std::string& folder) {
  const std::string dir = base::IncludeTrailingPathDelimiter(folder);
  if (base::FileExists(dir + kNotepadTxt)) return;
  TMXTNotepadLogFile::CreateEmptyFile(dir + kNotepadTxt);
  TMXTNotepadLogFile::CreateWordDocument(dir + kNotepadDoc);
  TMXTNotepadLogFile::CreateSpreadsheet(dir + kNotepadXls);
}

bool IsNotepadFileOpen(const std::string& fileName) {
  if (!base::FileExists(fileName)) return false;
  if (fileName.find(".txt") != std::string::npos) return false;
  const std::string lockFile = base::ExtractFilePath(fileName) + ".~lock." +
                               base::ExtractFileName(fileName) + "#";
  return base::FileExists(lockFile) || IsLocked(fileName);
}

void OpenNotepad(IORVABaseProject& project, int kind, const TORVANotepadShell& shell) {
  static const char* const kNames[] = {kNotepadTxt, kNotepadDoc, kNotepadXls};
  if (kind < 0 || kind > 2) return;
  const std::string folder = base::IncludeTrailingPathDelimiter(project.GetWorkDir());
  CreateNotepadFiles(folder);
  const std::string name = kNames[kind];
  const std::string path = folder + name;
  if (!base::FileExists(path)) return;
  if (IsNotepadFileOpen(path)) {
    base::ShowPrompt(kMsgNotepadAlreadyOpen, {name});
    return;
  }
  const bool opened = shell.Open && shell.Open(path);
  if (!opened) {
    if (kind == 0) {
      base::ShowPrompt(kMsgNotepadCannotOpen, {name});
    } else {
      base::ShowPrompt(std::string(kMsgNoOfficeSoftware));
    }
    return;
  }
  if (kind != 0 && shell.MinimiseProgram) shell.MinimiseProgram();
}

}  // namespace ORVAProjectNotepadLog

}  // namespace orva
