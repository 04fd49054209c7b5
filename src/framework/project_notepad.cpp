/*
 * Creates a project's three note documents and hands one of them to the desktop, unless it seems
 * to be in use. OpenNotepad first has CreateNotepadFiles fill the work folder, then asks
 * IsNotepadFileOpen, and only then calls the shell's Open. The check has two paths: a name with
 * ".txt" is looked for in the command lines under /proc, any other is tested for a lock file and
 * for an fcntl lock. Nothing is remembered between calls, so an answer holds only for the moment
 * it was given.
 */
#include "framework/project_notepad.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "framework/base_project.h"
#include "framework/project_file.h"

namespace orva {

namespace {

constexpr char kEmptyRichText[] =
    "{\\rtf1\\ansi\\ansicpg65001\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24\\par}\n";

// The sheet name goes into an XML attribute unescaped, so it must not contain a quote, "&" or "<".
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
  // Asking as if for a write lock makes another process's shared read lock conflict too. Start and
  // length stay zero, which covers the whole file.
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  // F_GETLK takes no lock: it sets l_type to F_UNLCK when nothing conflicts. A failed query counts
  // as not locked.
  const bool locked = ::fcntl(fd, F_GETLK, &query) == 0 && query.l_type != F_UNLCK;
  ::close(fd);
  return locked;
}

std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "%41" becomes "A", while "%4" at the end or "%zz" is copied unchanged. Checking both digits
    // first keeps stoi from throwing.
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The file an argument names, as an absolute path; "" when it names none.
std::string ArgumentPath(std::string argument, const std::filesystem::path& workFolder) {
  namespace fs = std::filesystem;
  if (argument.rfind("file://", 0) == 0) argument = PercentDecoded(argument.substr(7));
  if (argument.empty() || argument[0] == '-') return {};
  fs::path path(argument);
  if (path.is_relative()) {
    if (workFolder.empty()) return {};
    path = workFolder / path;
  }
  std::error_code ec;
  // Symbolic links are resolved here and for the target alike, so a file opened through a link
  // still compares equal.
  const fs::path canonical = fs::weakly_canonical(path, ec);
  return ec ? path.lexically_normal().string() : canonical.string();
}

// A process's command line; empty when the process ends while it is read (its files under
// /proc then fail to read, which a stream would raise as an error).
std::string NotepadCommandLine(const std::filesystem::path& processFolder) {
  const int fd = ::open((processFolder / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string line;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A partial line is dropped, since a cut argument could name a different file.
    if (n < 0) line.clear();
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return line;
}

// Whether a running program of this user, other than this one, was started on the file:
// one of its arguments names it. An editor keeps no hold on a text file, but it keeps the
// file in its command line for as long as it runs.
bool IsNamedByRunningProgram(const std::string& fileName) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string target = fs::weakly_canonical(fileName, ec).string();
  if (ec) return false;
  const std::string self = std::to_string(::getpid());
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self) {
      continue;
    }
    struct stat info {};
    // The owner of a process's folder tells whose process it is; one that has just ended fails
    // stat and is skipped.
    if (::stat(entry.path().c_str(), &info) != 0 || info.st_uid != ::getuid()) continue;
    const std::string line = NotepadCommandLine(entry.path());
    std::error_code linkError;
    const fs::path workFolder = fs::read_symlink(entry.path() / "cwd", linkError);
    std::size_t start = line.find('\0');  // the program itself is no argument
    // Each argument ends with a NUL. For "vi\0a.txt\0", start 2 and end 8 give "a.txt"; then start
    // is 8, the last character, and the loop stops.
    while (start != std::string::npos && start + 1 < line.size()) {
      const std::size_t end = line.find('\0', start + 1);
      const std::string argument =
          line.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
      if (ArgumentPath(argument, linkError ? fs::path() : workFolder) == target) return true;
      start = end;
    }
  }
  return false;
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
  // The text file alone decides: while it exists, a deleted document or workbook is not created
  // again.
  if (base::FileExists(dir + kNotepadTxt)) return;
  TMXTNotepadLogFile::CreateEmptyFile(dir + kNotepadTxt);
  TMXTNotepadLogFile::CreateWordDocument(dir + kNotepadDoc);
  TMXTNotepadLogFile::CreateSpreadsheet(dir + kNotepadXls);
}

bool IsNotepadFileOpen(const std::string& fileName) {
  if (!base::FileExists(fileName)) return false;
  if (fileName.find(".txt") != std::string::npos) return IsNamedByRunningProgram(fileName);
  const std::string lockFile =
      base::ExtractFilePath(fileName) + ".~lock." + base::ExtractFileName(fileName) + "#";
  return base::FileExists(lockFile) || IsLocked(fileName);
}

void OpenNotepad(IORVABaseProject& project, int kind, const TORVANotepadShell& shell) {
  static const char* const kNames[] = {kNotepadTxt, kNotepadDoc, kNotepadXls};
  // Must come before kNames is indexed; the order of kNames follows the kind numbers.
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
  // An unset Open counts as a failure, because calling an empty std::function throws.
  const bool opened = shell.Open && shell.Open(path);
  if (!opened) {
    const std::string ext = base::ExtractFileExt(name);
    base::ShowPrompt(kMsgNotepadCannotOpen, {name, ext, ext, path});
    return;
  }
  if (kind != 0 && shell.MinimiseProgram) shell.MinimiseProgram();
}

}  // namespace ORVAProjectNotepadLog

}  // namespace orva
