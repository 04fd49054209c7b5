/*
 * Works with paths and files directly through POSIX calls: it cuts up path texts, finds the user's
 * folders, lists and deletes trees, and reads, replaces and locks files. Whole-file writes, copies
 * included, go through TAtomicFileWriter, which fills a temporary file beside the target and
 * renames it over the target in Commit; without a Commit the target keeps its old content.
 * TLockFile ties a lock to an open descriptor and checks that the path still names the locked
 * file. TFileReader keeps an open error and raises it on the first read. Queries mostly answer
 * false or an empty value on failure, while writers, locks and readers throw EFileError.
 */
#include "base/file_utils.h"

#include "base/owned_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace base {
namespace {

std::string ErrnoText(int error) {
  return std::strerror(error);
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view NamePart(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Falls back from $HOME to the user database and then to the root, so the result is never an empty
// string unless the database entry itself is. The entry's pw_dir points into the local buffer;
// returning a std::string copies it before the buffer goes.
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->pw_dir;
  }
  return "/";
}

std::string EnvFolder(const char* name) {
  const char* value = std::getenv(name);
  // Relative values are invalid by the XDG rules and are ignored.
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

std::string ConfigHome() {
  std::string dir = EnvFolder("XDG_CONFIG_HOME");
  return dir.empty() ? IncludeTrailingPathDelimiter(HomeFolder()) + ".config" : dir;
}

// Reads XDG_DOCUMENTS_DIR="..." from user-dirs.dirs, expanding a leading $HOME.
std::string DocumentsFromUserDirs() {
  std::ifstream in(IncludeTrailingPathDelimiter(ConfigHome()) + "user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    // The key must start the line, so commented or indented lines do not count.
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    // With HOME set to /home/u, the value $HOME/Docs drops its first five characters and becomes
    // /home/u/Docs.
    if (value.compare(0, 5, "$HOME") == 0) value = HomeFolder() + value.substr(5);
    if (!value.empty() && value[0] == '/') return value;
  }
  return {};
}

// The process umask, read without changing it (umask() would race with other threads).
mode_t CurrentUmask() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    // The number after the label is octal, and strtol skips the blank before it. When the file
    // cannot be read or has no such line, the usual 022 is assumed.
    if (line.compare(0, 6, "Umask:") == 0)
      return static_cast<mode_t>(std::strtol(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

// One write() may take only part of the data, so the rest is offered again until nothing is left.
// On false, errno still holds the cause, and the callers build their message from it.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Removes everything inside the open folder dirFd; closes dirFd. Works through file
// descriptors with O_NOFOLLOW so a link swapped in while deleting is never entered.
bool ClearFolder(int dirFd) {
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    ::close(dirFd);
    return false;
  }
  bool ok = true;
  // The names are gathered before anything is removed, because deleting entries while readdir
  // walks the same folder leaves it open which ones it still returns.
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  for (const auto& name : names) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // A failure is only remembered: the remaining entries are still removed, and the caller
      // learns at the end that something stayed behind.
      ok = false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      // A folder we may not write cannot be emptied; it is ours to fix inside our tree.
      if ((st.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmodat(dirFd, name.c_str(), st.st_mode | S_IRWXU, 0);
      const int child =
          ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      // The recursive call takes over the child descriptor and closes it on every path, so it must
      // not be closed here. Each level of nesting keeps its own descriptor open meanwhile.
      if (child < 0 || !ClearFolder(child)) ok = false;
      if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) ok = false;
    } else if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
      ok = false;
    }
  }
  ::closedir(dir);
  return ok;
}

// weakly_canonical resolves links in the part of the path that exists and accepts a missing tail.
// If it fails, the path comes back as given, less its trailing slashes.
std::string CanonicalOrAbsolute(const std::string& path) {
  std::error_code ec;
  auto result = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  if (ec) return ExcludeTrailingPathDelimiter(path);
  return ExcludeTrailingPathDelimiter(result.string());
}

// Both sides get a trailing slash so that only whole folder names match: /home/us is not above
// /home/user, while /home and /home/user itself are. The comparison is on text alone, so callers
// pass resolved paths.
bool IsSameOrAbove(const std::string& folder, const std::string& path) {
  const std::string a = IncludeTrailingPathDelimiter(folder);
  const std::string b = IncludeTrailingPathDelimiter(path);
  return b.compare(0, a.size(), a) == 0;
}

// The folder must end in a slash, since names are appended to it directly. A folder that cannot be
// opened adds nothing and raises no error.
void FindFilesIn(const std::string& folder, const std::string& mask, std::vector<std::string>& list,
                 bool recursive) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  // readdir gives no particular order; sorting makes the result repeatable. Matching files of a
  // folder come before those of its subfolders, which are visited after the loop, when this
  // folder's handle is already closed.
  std::sort(names.begin(), names.end());
  std::vector<std::string> subFolders;
  for (const auto& name : names) {
    const std::string path = folder + name;
    struct stat st {};
    // lstat describes a link itself, so a link to a folder never reaches the recursive branch, and
    // a link that points back up the tree cannot make the walk endless.
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (recursive) subFolders.push_back(path + "/");
      continue;
    }
    // A link counts by what it points at; links to folders are neither listed nor entered.
    if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0) continue;
    // For a link, st now describes its target, so links to folders are dropped here together with
    // devices, sockets and pipes.
    if (!S_ISREG(st.st_mode)) continue;
    if (MatchesMask(name, mask)) list.push_back(path);
  }
  for (const auto& sub : subFolders) FindFilesIn(sub, mask, list, true);
}

}  // namespace

// --- path texts -------------------------------------------------------------------

std::string NormalizePath(std::string_view path) {
  std::string result(path);
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

std::string ExtractFilePath(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string ExtractFileName(std::string_view path) {
  return std::string(NamePart(path));
}

std::string ExtractFileExt(std::string_view path) {
  const std::string_view name = NamePart(path);
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string ExtractFileNameOnly(std::string_view path) {
  const std::string_view name = NamePart(path);
  // Without a dot rfind gives npos, and substr then keeps the whole name. Only the last extension
  // goes: a.tar.gz becomes a.tar.
  return std::string(name.substr(0, name.rfind('.')));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  const std::string_view name = NamePart(path);
  const auto dot = name.rfind('.');
  const std::size_t keep =
      dot == std::string_view::npos ? path.size() : path.size() - name.size() + dot;
  return std::string(path.substr(0, keep)) + std::string(ext);
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string result(path);
  if (result.empty() || result.back() != '/') result += '/';
  return result;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
  std::string result(path);
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

// Replaces %NAME% with the variable's value. With HOME=/home/u, the text 100%-%HOME% first tries a
// variable named "-"; when that is unset, the first '%' is kept and scanning resumes right after
// it, which gives 100%-/home/u. An inserted value is not expanded again.
std::string ExpandEnvironmentFileName(std::string_view name) {
  std::string result;
  result.reserve(name.size());
  std::size_t pos = 0;
  while (pos < name.size()) {
    const std::size_t open = name.find('%', pos);
    const std::size_t close =
        open == std::string_view::npos ? std::string_view::npos : name.find('%', open + 1);
    if (close == std::string_view::npos) break;
    result.append(name.substr(pos, open - pos));
    const std::string variable(name.substr(open + 1, close - open - 1));
    const char* value = variable.empty() ? nullptr : std::getenv(variable.c_str());
    if (value) {
      result += value;
      pos = close + 1;
    } else {
      // Not a reference: the first '%' stays and the second may open one.
      result += '%';
      pos = open + 1;
    }
  }
  // Copies what follows the last reference, a single unpaired '%' included.
  result.append(name.substr(std::min(pos, name.size())));
  return result;
}

// --- the file system --------------------------------------------------------------

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(ExcludeTrailingPathDelimiter(path), ec);
  // The error code is ignored on purpose of this test: what counts is whether a folder is there
  // afterwards, whoever made it.
  return DirectoryExists(path);
}

// Only the last folder is made with mode 0700; missing parents get ordinary permissions. A folder
// that is already there is accepted with whatever mode it has, so a caller that relies on privacy
// must check with IsPrivateFolder.
bool ForcePrivateDirectory(const std::string& path) {
  if (path.empty()) return false;
  const std::string folder = ExcludeTrailingPathDelimiter(path);
  if (DirectoryExists(folder)) return true;
  const std::string parent = ExtractFilePath(folder);
  if (!parent.empty() && parent != folder && !ForceDirectories(parent)) return false;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // mkdir also reports EEXIST for a plain file of that name, hence the last look.
  return DirectoryExists(folder);
}

std::uint32_t FileGetAttr(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return kInvalidFileAttributes;
  std::uint32_t attributes = S_ISDIR(st.st_mode) ? kFaDirectory : kFaArchive;
  // Read-only reflects the owner's write bit alone, not whether the current user may write. Hidden
  // is derived from the leading dot of the name.
  if ((st.st_mode & S_IWUSR) == 0) attributes |= kFaReadOnly;
  const std::string name = ExtractFileName(ExcludeTrailingPathDelimiter(path));
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attributes |= kFaHidden;
  return attributes;
}

bool FileSetReadOnly(const std::string& path, bool readOnly) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  // Setting takes write permission from everyone, clearing gives it back to the owner alone: 0664
  // becomes 0444 and then 0644, not 0664 again.
  mode = readOnly ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
  return ::chmod(path.c_str(), mode) == 0;
}

std::string GetExePath() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "./";
  return IncludeTrailingPathDelimiter(exe.parent_path().string());
}

std::string GetTempPath() {
  const char* dir = std::getenv("TMPDIR");
  return IncludeTrailingPathDelimiter(dir != nullptr && *dir != '\0' ? dir : "/tmp");
}

// Requires a real folder owned by the effective user with no bits for group or others: 0700
// passes, 0750 fails because 0750 & 077 leaves 050.
bool IsPrivateFolder(const std::string& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::string GetWinTempDir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder;
  if (runtime != nullptr && runtime[0] == '/') {
    folder = IncludeTrailingPathDelimiter(runtime) + "tavelorix/";
  } else {
    folder = "/tmp/tavelorix-" + std::to_string(::geteuid()) + "/";
  }
  // An existing folder is fine as far as mkdir goes, but its owner and mode are unknown, so the
  // next line checks them. An empty result tells the caller there is no usable folder.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return IsPrivateFolder(folder) ? folder : std::string();
}

// mkstemp creates the file and writes its unique ending into pattern, so the returned name is
// already taken on disk. The file is left empty, and removing it is up to the caller.
std::string GetTempFile(const std::string& folder, const std::string& prefix) {
  std::string pattern = IncludeTrailingPathDelimiter(folder) + prefix + "XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    throw EFileError("Cannot create a temporary file in [" + folder + "]: " + ErrnoText(errno));
  }
  ::close(fd);
  return pattern;
}

// Tries the environment, then the user's configuration file, then Documents under the home folder.
// The result ends in a slash but is not checked for existence.
std::string GetUserDocumentsPath() {
  std::string dir = EnvFolder("XDG_DOCUMENTS_DIR");
  if (dir.empty()) dir = DocumentsFromUserDirs();
  if (dir.empty()) dir = IncludeTrailingPathDelimiter(HomeFolder()) + "Documents";
  return IncludeTrailingPathDelimiter(dir);
}

std::string GetCommonDocumentsPath() {
  std::string dir = EnvFolder("XDG_DATA_HOME");
  if (dir.empty()) dir = IncludeTrailingPathDelimiter(HomeFolder()) + ".local/share";
  return IncludeTrailingPathDelimiter(dir);
}

std::string GetProductPath(std::string_view root, std::string_view productCode,
                           std::string_view version) {
  return IncludeTrailingPathDelimiter(root) + "Tavelorix/" + std::string(productCode) + "/" +
         std::string(version) + "/";
}

// Answers true only when everything inside and the folder itself are gone. A false may still mean
// that part of the content was deleted.
bool DeleteTree(const std::string& folder) {
  if (folder.empty()) return false;
  // The trailing slash has to go before lstat below: with it, the system would resolve a link and
  // report the folder behind it.
  const std::string given = ExcludeTrailingPathDelimiter(folder);
  const std::string real = CanonicalOrAbsolute(given);
  // Refuses the root, the home folder and every folder above it, on resolved paths so that a link
  // or ".." cannot hide one of them. With home /home/u, /home is refused and /home/u/x is allowed.
  if (real == "/" || IsSameOrAbove(real, CanonicalOrAbsolute(HomeFolder()))) return false;

  // The folder itself must be a real folder: a link given here is not followed either.
  struct stat st {};
  if (::lstat(given.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if ((st.st_mode & S_IRWXU) != S_IRWXU) ::chmod(given.c_str(), st.st_mode | S_IRWXU);
  const int fd = ::open(given.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool cleared = ClearFolder(fd);
  return ::rmdir(given.c_str()) == 0 && cleared;
}

// Letters match without regard to case in ASCII only. The mask *.* matches every name, even one
// without a dot.
bool MatchesMask(std::string_view name, std::string_view mask) {
  if (mask == "*.*" || mask == "*") return true;
  // Iterative wildcard match with one back-tracking point for the last '*'.
  std::size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || AsciiLower(mask[m]) == AsciiLower(name[n]))) {
      if (mask[m] == '?') {
        // '?' stands for one whole character, not one byte of a UTF-8 sequence.
        ++n;
        while (n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) ++n;
      } else {
        ++n;
      }
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (starM != std::string_view::npos) {
      // On a mismatch the last '*' takes one more byte and matching resumes after it. For a.b.txt
      // against *.txt, the dot at 1 matches but b is not t, so the start moves on to 2 and then 3,
      // where .txt fits to the end.
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

// Results are appended, and list is not cleared first. A missing folder leaves it unchanged.
void FindFiles(const std::string& folder, const std::string& mask, std::vector<std::string>& list,
               bool recursive) {
  if (!DirectoryExists(folder)) return;
  FindFilesIn(IncludeTrailingPathDelimiter(folder), mask, list, recursive);
}

TDateTime FileTime2DateTime(const timespec& fileTime) {
  tm local{};
  const time_t seconds = fileTime.tv_sec;
  localtime_r(&seconds, &local);
  // Adds the offset from UTC that applied at that very moment, so the result is local time, summer
  // time included. Nanoseconds become a fraction of a day: 500,000,000 is half a second, or 0.5 /
  // 86400.
  return FromUnixTime(static_cast<std::int64_t>(fileTime.tv_sec) + local.tm_gmtoff) +
         static_cast<double>(fileTime.tv_nsec) / 1e9 / 86400.0;
}

// Despite the name, gives the time of the last modification, not an elapsed time; no value when
// the path cannot be examined.
std::optional<TDateTime> FileAge(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileTime2DateTime(st.st_mtim);
}

// Copies content only: the permissions are those TAtomicFileWriter chooses for dst. On a failure
// the exception destroys the writer, which removes its temporary file, before the handler turns it
// into false.
bool CopyFile(const std::string& src, const std::string& dst, bool overwrite) {
  if (!overwrite && ::access(dst.c_str(), F_OK) == 0) return false;
  const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  try {
    TAtomicFileWriter writer(dst);
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const ssize_t n = ::read(in, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw EFileError("read failed");
      if (n == 0) break;
      writer.Write(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    writer.Commit();
  } catch (const Exception&) {
    ::close(in);
    return false;
  }
  ::close(in);
  return true;
}

// Answers true whenever the file cannot be opened for reading, a missing one included.
bool IsFileLocked(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  ::close(fd);
  return false;
}

std::string NewGuidString() {
  unsigned char bytes[16];
  std::ifstream random("/dev/urandom", std::ios::binary);
  if (!random.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
    throw EFileError("Cannot read random bytes from /dev/urandom");
  }
  // Keeps the low four random bits and fixes the high ones: 0xAB becomes 0x4B. In the same way
  // byte 8 turns 0xFF into 0xBF, so its first digit is one of 8, 9, A or B.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static const char kHex[] = "0123456789ABCDEF";
  std::string text = "{";
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits, 38 characters
    // with the braces.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
  }
  return text + "}";
}

// --- atomic writes ----------------------------------------------------------------

TAtomicFileWriter::TAtomicFileWriter(const std::string& path) : FPath(path) {
  if (path.empty()) throw EFileError("Cannot write a file without a name");
  // Write beside the real file when the target is a symbolic link, so the link survives.
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    const auto real = std::filesystem::canonical(path, ec);
    if (!ec) FPath = real.string();
  }
  // For /d/a.txt the pattern is /d/.a.txt.tmpXXXXXX. The temporary file must be in the target's
  // own folder, because rename cannot cross file systems.
  FTempPath = ExtractFilePath(FPath) + "." + ExtractFileName(FPath) + ".tmpXXXXXX";
  FFd = ::mkstemp(FTempPath.data());
  if (FFd < 0) {
    const int error = errno;
    FTempPath.clear();
    throw EFileError("Cannot write [" + path + "]: " + ErrnoText(error));
  }
  // mkstemp makes the file readable by its owner only; it takes the final bits before a
  // byte is written.
  ::fchmod(FFd, static_cast<mode_t>(ReplacementMode(FPath)));
}

TAtomicFileWriter::~TAtomicFileWriter() {
  if (!FCommitted) Discard();
}

// May be called repeatedly, as it resets what it has released. After it, Write and Commit throw
// because FFd is negative.
void TAtomicFileWriter::Discard() noexcept {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
  if (!FTempPath.empty()) ::unlink(FTempPath.c_str());
  FTempPath.clear();
}

void TAtomicFileWriter::Write(std::string_view data) {
  if (FFd < 0) throw EFileError("Cannot write [" + FPath + "]: the file is closed");
  if (!WriteAll(FFd, data)) {
    // errno is saved first, since the close and unlink in Discard may change it.
    const int error = errno;
    Discard();
    throw EFileError("Cannot write [" + FPath + "]: " + ErrnoText(error));
  }
}

// The order matters: the data is flushed before the rename, so that the target's name does not
// come to stand for content that has not reached the disk. A writer commits once; afterwards it is
// closed.
void TAtomicFileWriter::Commit() {
  if (FFd < 0) throw EFileError("Cannot write [" + FPath + "]: the file is closed");
  if (::fsync(FFd) != 0 || ::close(FFd) != 0) {
    const int error = errno;
    FFd = -1;
    Discard();
    throw EFileError("Cannot write [" + FPath + "]: " + ErrnoText(error));
  }
  FFd = -1;
  if (::rename(FTempPath.c_str(), FPath.c_str()) != 0) {
    const int error = errno;
    Discard();
    throw EFileError("Cannot write [" + FPath + "]: " + ErrnoText(error));
  }
  FTempPath.clear();
  FCommitted = true;
  // Flushes the folder so that the rename itself lasts. The result is ignored because the new file
  // is already in place; a bare file name means the current folder.
  SyncPath(ExtractFilePath(FPath).empty() ? "." : ExtractFilePath(FPath));
}

// A replacement inherits the permission bits of the regular file it replaces. Otherwise it gets
// the usual ones for a new file: with umask 022, 0666 becomes 0644.
std::uint32_t ReplacementMode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  return 0666 & ~CurrentUmask();
}

void CreateReplacementFile(const std::string& tempPath, const std::string& target) {
  const auto mode = static_cast<mode_t>(ReplacementMode(target));
  // O_EXCL makes the call fail if anything already has that name, so an existing file is never
  // reused. The new file is left empty and closed for the caller to open.
  const int fd =
      ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) throw EFileError("Cannot write [" + tempPath + "]: " + ErrnoText(errno));
  // open() takes the umask off; the bits are meant exactly.
  ::fchmod(fd, mode);
  ::close(fd);
}

// --- advisory locks ---------------------------------------------------------------

std::unique_ptr<TLockFile> TLockFile::TryAcquire(const std::string& path, bool create) {
  // A holder that lets go removes the file before it closes it: a lock taken on a file
  // that is no longer the one at the path is worthless, and the open is tried again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0);
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
      if (!create && errno == ENOENT) return nullptr;
      throw EFileError("Cannot open the lock file [" + path + "]: " + ErrnoText(errno));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      // nullptr means that someone else holds the lock, or that the file is missing and create is
      // false. Real failures throw instead.
      if (error == EWOULDBLOCK || error == EINTR) return nullptr;
      throw EFileError("Cannot lock [" + path + "]: " + ErrnoText(error));
    }
    struct stat held {};
    struct stat named {};
    // Device and inode together identify a file. If they differ, the path was removed or replaced
    // between open and flock, and this lock would not keep out a process that opens the path now.
    if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      return std::unique_ptr<TLockFile>(new TLockFile(path, fd));
    }
    ::close(fd);
    if (!create) return nullptr;
  }
  throw EFileError("Cannot lock [" + path + "]: the file keeps changing");
}

TLockFile::~TLockFile() {
  // After Abandon the file is no longer ours, so it must not be removed.
  if (FFd < 0) return;
  ::unlink(FPath.c_str());
  ::close(FFd);
}

// Lets go of the lock but leaves the file and its text on disk, unlike the destructor.
void TLockFile::Abandon() noexcept {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}

std::string TLockFile::ReadText() const {
  std::string text;
  if (FFd < 0) return text;
  char buffer[4096];
  off_t offset = 0;
  for (;;) {
    // pread uses its own offset and leaves the descriptor's position alone. A read error ends the
    // loop like the end of the file, returning what was read so far.
    const ssize_t n = ::pread(FFd, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    offset += n;
    // Lock files hold a few lines; anything larger is not one of ours.
    if (text.size() > 65536) break;
  }
  return text;
}

void TLockFile::WriteText(std::string_view text) {
  if (FFd < 0) throw EFileError("Cannot write [" + FPath + "]: the lock is not held");
  // ftruncate does not move the write position; without the lseek a second, shorter text would
  // start after a gap of zero bytes. The file is rewritten in place because replacing it would
  // give the path another inode and void the lock.
  if (::ftruncate(FFd, 0) != 0 || ::lseek(FFd, 0, SEEK_SET) != 0 || !WriteAll(FFd, text)) {
    throw EFileError("Cannot write [" + FPath + "]: " + ErrnoText(errno));
  }
}

bool SyncPath(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

void AtomicWriteFile(const std::string& path, std::string_view bytes) {
  TAtomicFileWriter writer(path);
  writer.Write(bytes);
  writer.Commit();
}

// Does not throw when the file cannot be opened: the cause stays in FOpenError for the caller to
// query or for ReadAt to report.
TFileReader::TFileReader(const std::string& path) : FPath(path) {
  FFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (FFd < 0) {
    FOpenError = errno;
  } else if (::fstat(FFd, &info) != 0 || S_ISDIR(info.st_mode)) {
    // A folder can be opened for reading, so it is turned away here. If fstat failed, info is
    // still all zeros and not a folder, and errno is taken.
    FOpenError = S_ISDIR(info.st_mode) ? EISDIR : errno;
    ::close(FFd);
    FFd = -1;
  } else {
    FSize = static_cast<std::uint64_t>(info.st_size);
  }
}

TFileReader::~TFileReader() {
  if (FFd >= 0) ::close(FFd);
}

// Returns fewer than count bytes only at the end of the file. Since pread moves no shared
// position, reads at different offsets do not disturb each other.
std::size_t TFileReader::ReadAt(std::uint64_t offset, char* out, std::size_t count) const {
  if (FFd < 0) throw EFileError("Cannot read [" + FPath + "]: " + ErrnoText(FOpenError));
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(FFd, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EFileError("Cannot read [" + FPath + "]: " + ErrnoText(errno));
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::string ReadFileBytes(const std::string& path) {
  const TFileReader file(path);
  if (!file.Opened())
    throw EFileError("Cannot read [" + path + "]: " + ErrnoText(file.OpenError()));
  // The size found at opening only sizes the first read, one byte more to meet the end in
  // it: a file may grow meanwhile, and the system's own files report no size.
  std::string data(static_cast<std::size_t>(file.Size()) + 1, '\0');
  std::size_t done = 0;
  for (;;) {
    done += file.ReadAt(done, data.data() + done, data.size() - done);
    // A read that does not fill the buffer has met the end. A 10-byte file gets 11 bytes of room
    // and is done in one pass; one that reports size 0 starts with 1 byte and doubles to 2, 4, 8
    // until there is room to spare.
    if (done < data.size()) break;
    data.resize(data.size() * 2);
  }
  data.resize(done);
  return data;
}

}  // namespace base
