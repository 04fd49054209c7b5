#include "framework/project_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <tuple>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/owned_files.h"
#include "base/str_utils.h"
#include "base/zip_file.h"
#include "framework/app_exceptions.h"
#include "framework/app_file_utils.h"
#include "framework/project_file_service.h"
#include "framework/work_folders.h"

namespace orva {

namespace {

constexpr char kMarkerExt[] = ".Int";
constexpr char kMsgSaveFailed[] = "[%s]文件保存失败";

bool IsFolderMember(const TORVAProjectMember& member) {
  return (member.Attributes & base::kFaDirectory) != 0;
}

// A relative name as members are compared: '/'-separated, without a trailing '/'.
std::string MemberKey(const std::string& name) {
  return base::ExcludeTrailingPathDelimiter(base::NormalizePath(name));
}

// A relative path that stays inside the folder it is taken from.
bool IsInsideName(const std::string& name) {
  if (name.empty()) return true;
  if (name[0] == '/') return false;
  for (const auto& part : base::SplitString(base::NormalizePath(name), '/')) {
    if (part == "..") return false;
  }
  return true;
}

// The canonical form of a path, also for one that does not exist yet.
std::string CanonicalPath(const std::string& path) {
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(path, ec);
  if (ec) return path;
  const auto canonical = std::filesystem::weakly_canonical(absolute, ec);
  return ec ? absolute.lexically_normal().string() : canonical.string();
}

bool SameContainer(const std::string& a, const std::string& b) {
  return CanonicalPath(a) == CanonicalPath(b);
}

// Whether a and b are one file on disk (both there, same device and inode).
bool SameFileAs(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// A 64-bit FNV-1a of text, as 16 hexadecimal digits (the same in every build).
std::string HashText(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
  return out;
}

bool IsAlnumText(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Containers this process made new: canonical path, device and inode of the saved file.
struct TMadeNew {
  std::mutex Lock;
  std::set<std::tuple<std::string, dev_t, ino_t>> Files;
};

TMadeNew& MadeNew() {
  static TMadeNew made;
  return made;
}

void RecordMadeNew(const std::string& fileName) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) return;
  std::lock_guard<std::mutex> guard(MadeNew().Lock);
  MadeNew().Files.emplace(CanonicalPath(fileName), st.st_dev, st.st_ino);
}

// Removes the marker when it is still the program's, naming folder.
void RemoveOwnMarker(const std::string& marker, const std::string& folder) {
  const auto named = ORVAProjectFile::MarkerFolder(marker);
  if (!named || *named != base::IncludeTrailingPathDelimiter(folder)) return;
  std::error_code ec;
  if (!std::filesystem::remove(marker, ec) && std::filesystem::exists(marker, ec))
    throw EORVAAppException(kMsgDeleteMarker);
}

}  // namespace

// ---- routines --------------------------------------------------------------------

namespace ORVAProjectFile {

std::string MarkerFileName(const std::string& containerFileName) {
  return base::ChangeFileExt(containerFileName, kMarkerExt);
}

std::string WriteMarker(const std::string& containerFileName, const std::string& workFolder) {
  const std::string marker = MarkerFileName(containerFileName);
  try {
    base::AtomicWriteFile(marker, workFolder + "\r\n");
  } catch (const base::Exception& e) {
    throw EORVAAppException(e.what());
  }
  return marker;
}

bool IsOwnWorkFolder(const std::string& path) {
  const std::string folder = base::ExcludeTrailingPathDelimiter(path);
  std::error_code ec;
  if (folder.empty() || std::filesystem::is_symlink(folder, ec)) return false;
  if (!ORVAWorkFolders::IsGuidName(base::ExtractFileName(folder))) return false;
  const std::string parent = ORVAFileUtils::GetLongPathName(base::ExtractFilePath(folder));
  const std::string temp = ORVAFileUtils::GetLongPathName(base::GetTempPath());
  return base::IncludeTrailingPathDelimiter(parent) == base::IncludeTrailingPathDelimiter(temp);
}

std::optional<std::string> MarkerFolder(const std::string& markerFileName) {
  struct stat st {};
  // The program writes one short line into a regular file of its own; a link, a folder or
  // anything longer is not its marker.
  if (::lstat(markerFileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_uid != ::geteuid() || st.st_size > 4096)
    return std::nullopt;
  std::string text;
  try {
    text = base::ReadFileBytes(markerFileName);
  } catch (const base::Exception&) {
    return std::nullopt;
  }
  if (text.size() < 3 || text.compare(text.size() - 2, 2, "\r\n") != 0) return std::nullopt;
  const std::string line = text.substr(0, text.size() - 2);
  if (line.find_first_of("\r\n") != std::string::npos) return std::nullopt;
  if (line.front() != '/' || line.back() != '/') return std::nullopt;
  if (!ORVAWorkFolders::IsGuidName(base::ExtractFileName(base::ExcludeTrailingPathDelimiter(line))))
    return std::nullopt;
  return line;
}

std::optional<std::string> ReadMarker(const std::string& markerFileName) {
  const auto line = MarkerFolder(markerFileName);
  if (!line || !base::DirectoryExists(*line) || !IsOwnWorkFolder(*line)) return std::nullopt;
  return base::IncludeTrailingPathDelimiter(*line);
}

bool MarkerPlaceIsFree(const std::string& markerFileName) {
  struct stat st {};
  if (::lstat(markerFileName.c_str(), &st) != 0) return errno == ENOENT;
  return MarkerFolder(markerFileName).has_value();
}

namespace {

// The lock file named by key in the runtime folder ("open-<hash>.lock", the name the start-up
// clean-up knows), taken for the container; null when another holder has it.
std::unique_ptr<base::TLockFile> TakeOpenLock(const std::string& key,
                                              const std::string& canonical) {
  std::string folder = base::GetWinTempDir();
  if (folder.empty()) folder = ORVAWorkFolders::TempRoot();
  const std::string path = folder + "open-" + HashText(key) + ".lock";
  try {
    auto lock = base::TLockFile::TryAcquire(path);
    if (lock)
      lock->WriteText("tavelorix open container\n" + canonical + "\npid " +
                      std::to_string(::getpid()) + "\n");
    return lock;
  } catch (const base::Exception& e) {
    throw EORVAAppException(e.Message());
  }
}

}  // namespace

std::unique_ptr<base::TLockFile> LockContainer(const std::string& containerFileName) {
  const std::string canonical = CanonicalPath(containerFileName);
  return TakeOpenLock(canonical, canonical);
}

bool LockContainerFile(const std::string& containerFileName,
                       std::unique_ptr<base::TLockFile>& lock) {
  lock.reset();
  struct stat st {};
  if (::stat(containerFileName.c_str(), &st) != 0) return true;
  // Not a path: the key cannot collide with a canonical path, which begins with '/'.
  std::string key = "file " + std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
                    std::to_string(static_cast<unsigned long long>(st.st_ino));
  // A file deleted or replaced while it is open leaves its number to the next file made, which
  // the lock still held would refuse: where the system tells when a file was made, that goes
  // into the key too (it is the same under every name of one file).
  struct statx made {};
  if (::statx(AT_FDCWD, containerFileName.c_str(), 0, STATX_INO | STATX_BTIME, &made) == 0 &&
      (made.stx_mask & STATX_BTIME) != 0 && made.stx_ino == st.st_ino)
    key += ":" + std::to_string(static_cast<long long>(made.stx_btime.tv_sec)) + "." +
           std::to_string(made.stx_btime.tv_nsec);
  lock = TakeOpenLock(key, CanonicalPath(containerFileName));
  return lock != nullptr;
}

std::string SaveTarget(const std::string& containerFileName) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path path(containerFileName);
  // As many links as the system itself follows; each relative one from its own folder.
  for (int hop = 0; hop < 40 && fs::is_symlink(path, ec); ++hop) {
    const fs::path to = fs::read_symlink(path, ec);
    if (ec) break;
    path = to.is_absolute() ? to : path.parent_path() / to;
  }
  return path.string();
}

void RemoveSaveTemporaries(const std::string& containerFileName) {
  // Saves write beside the file the name leads to (through a link, beside the linked file).
  std::error_code error;
  const std::string container =
      std::filesystem::absolute(SaveTarget(containerFileName), error).lexically_normal().string();
  const std::string folder = base::ExtractFilePath(container);
  const std::string saveStem = "." + base::ExtractFileName(container);
  const std::string markerStem = "." + base::ExtractFileName(MarkerFileName(container)) + ".tmp";
  std::error_code ec;
  std::vector<std::string> doomed;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    bool ours = false;
    if (name.rfind(saveStem, 0) == 0) {
      // ".<name>{GUID}.tmp", or the zip library's ".<name>{GUID}.tmp.XXXXXX".
      const std::string rest = name.substr(saveStem.size());
      ours =
          rest.size() >= 42 && ORVAWorkFolders::IsGuidName(rest.substr(0, 38)) &&
          (rest.substr(38) == ".tmp" || (rest.size() == 49 && rest.compare(38, 5, ".tmp.") == 0 &&
                                         IsAlnumText(rest.substr(43))));
    }
    // The marker's atomic write: ".<marker>.tmpXXXXXX".
    if (!ours && name.rfind(markerStem, 0) == 0)
      ours = name.size() == markerStem.size() + 6 && IsAlnumText(name.substr(markerStem.size()));
    if (!ours) continue;
    struct stat st {};
    const std::string path = folder + name;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
      doomed.push_back(path);
  }
  for (const auto& path : doomed) ::unlink(path.c_str());
}

int RemoveStaleLeftovers() {
  const int removed =
      ORVAWorkFolders::RemoveStale([](const std::string& folder, const std::string& container) {
        const auto lock = LockContainer(container);
        // Another process has the container open: what lies beside it is that process's.
        if (!lock) return;
        std::unique_ptr<base::TLockFile> fileLock;
        if (!LockContainerFile(container, fileLock)) return;
        RemoveOwnMarker(MarkerFileName(container), folder);
        RemoveSaveTemporaries(container);
      });
  // Lock files of containers whose holder ended without closing: taken and let go, which
  // removes them.
  const std::string runtime = base::GetWinTempDir();
  std::error_code ec;
  for (const auto& entry :
       std::filesystem::directory_iterator(runtime.empty() ? "." : runtime, ec)) {
    if (runtime.empty()) break;
    const std::string name = entry.path().filename().string();
    if (name.size() != 26 || name.rfind("open-", 0) != 0 || base::ExtractFileExt(name) != ".lock")
      continue;
    try {
      base::TLockFile::TryAcquire(runtime + name, /*create=*/false);
    } catch (const base::Exception&) {
    }
  }
  return removed;
}

bool WasMadeNew(const std::string& fileName) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) return false;
  std::lock_guard<std::mutex> guard(MadeNew().Lock);
  return MadeNew().Files.count({CanonicalPath(fileName), st.st_dev, st.st_ino}) != 0;
}

std::string NewWorkFolder() {
  return ORVAWorkFolders::Create();
}

void ListFolder(const std::string& folder, std::vector<TORVAProjectMember>& list) {
  const std::string root = base::IncludeTrailingPathDelimiter(folder);
  std::error_code ec;
  std::vector<std::filesystem::directory_entry> entries;
  for (const auto& entry : std::filesystem::directory_iterator(root, ec)) entries.push_back(entry);
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const auto& entry : entries) {
    if (entry.is_symlink(ec)) continue;
    const std::string path = root + entry.path().filename().string();
    if (entry.is_directory(ec)) {
      list.push_back({path + "/", base::FileGetAttr(path)});
      ListFolder(path, list);
    } else {
      list.push_back({path, base::FileGetAttr(path)});
    }
  }
}

}  // namespace ORVAProjectFile

// ---- the working copy ------------------------------------------------------------

TORVAProjectFile::TORVAProjectFile(std::string fileName, bool writeMarker, bool cleanUpOnFree,
                                   std::string workRoot)
    : FFileName(std::move(fileName)),
      FWriteMarker(writeMarker),
      FCleanUpOnFree(cleanUpOnFree),
      FWorkRoot(std::move(workRoot)) {}

TORVAProjectFile::~TORVAProjectFile() {
  if (FOpened && FCleanUpOnFree) {
    try {
      Close();
    } catch (...) {
    }
  } else if (FOpened && FWorkRoot.empty()) {
    // Left as an interrupted run leaves it: the folder and its record stay, unheld.
    ORVAWorkFolders::Abandon(FWorkFolder);
  }
}

void TORVAProjectFile::CheckOpen() const {
  if (!FOpened) throw EORVAFileNotOpenException();
}

void TORVAProjectFile::Reset() noexcept {
  FPacked.reset();
  FPending.clear();
  FOpened = false;
  FMembers.clear();
  FWorkFolder.clear();
  FMarkerFileName.clear();
}

void TORVAProjectFile::Open(bool fresh) {
  if (FOpened) return;
  if (FWriteMarker) {
    FLock = ORVAProjectFile::LockContainer(FFileName);
    if (!FLock) throw EORVAAppException(base::Format(kMsgContainerInUse, {FFileName}));
    // The same file under another name (a hard link) is the same container.
    bool free = false;
    try {
      free = ORVAProjectFile::LockContainerFile(FFileName, FFileLock);
    } catch (...) {
      FLock.reset();
      throw;
    }
    if (!free) {
      FLock.reset();
      throw EORVAAppException(base::Format(kMsgContainerInUse, {FFileName}));
    }
  }
  try {
    OpenLocked(fresh);
    if (FWriteMarker && FWorkRoot.empty()) ORVAWorkFolders::AddContainer(FWorkFolder, FFileName);
  } catch (...) {
    FFileLock.reset();
    FLock.reset();
    throw;
  }
  FOpened = true;
}

void TORVAProjectFile::OpenLocked(bool fresh) {
  FMadeNew = false;
  if (base::FileExists(FFileName)) {
    if (!base::IsZipFile(FFileName)) throw EORVAFileBadFormatException(FFileName);
    // With the lock held nobody else saves here: a save's temporary is an interrupted one.
    if (FWriteMarker) ORVAProjectFile::RemoveSaveTemporaries(FFileName);
    const std::string marker = ORVAProjectFile::MarkerFileName(FFileName);
    std::optional<std::string> kept;
    // Only the marker's writer acts on it, and never on a folder still in use.
    if (FWriteMarker) kept = ORVAProjectFile::ReadMarker(marker);
    if (kept && !ORVAWorkFolders::TakeOver(*kept)) kept.reset();
    if (!kept) {
      UnpackFresh();
    } else if (fresh) {
      ORVAFileUtils::SafeDeleteTree(*kept);
      UnpackFresh();
    } else {
      // Recovery: the interrupted run's folder and its unsaved files are kept.
      FMarkerFileName = marker;
      FWorkFolder = *kept;
      try {
        ReadArchive(true);
      } catch (...) {
        ORVAWorkFolders::Abandon(FWorkFolder);
        Reset();
        throw;
      }
      std::vector<TORVAProjectMember> left;
      ORVAProjectFile::ListFolder(FWorkFolder, left);
      for (const auto& member : left) AppendMember(member.Path, member.Attributes);
    }
  } else {
    PrepareWorkFolder();
    FMadeNew = true;
  }
}

void TORVAProjectFile::WriteOwnMarker(const std::string& container) {
  const std::string marker = ORVAProjectFile::MarkerFileName(container);
  if (!ORVAProjectFile::MarkerPlaceIsFree(marker)) {
    if (marker != FMarkerDeclined) {
      FMarkerDeclined = marker;
      base::ShowPrompt(base::Format(kMsgForeignMarker, {marker}));
    }
    return;
  }
  FMarkerFileName = ORVAProjectFile::WriteMarker(container, FWorkFolder);
}

void TORVAProjectFile::UnpackFresh() {
  PrepareWorkFolder();
  try {
    ReadArchive(false);
    if (FWriteMarker) WriteOwnMarker(FFileName);
  } catch (...) {
    if (FWorkRoot.empty()) ORVAFileUtils::SafeDeleteTree(FWorkFolder);
    Reset();
    throw;
  }
}

void TORVAProjectFile::ReadArchive(bool keepExisting) {
  auto zip = std::make_unique<base::TZipFile>();
  ORVAProjectMembers::OpenGuarded(*zip, FMemberKinds, FFileName);
  if (FUnpackOnDemand && !keepExisting) {
    try {
      for (int i = 0; i < zip->Count(); ++i) base::SafeEntryPath(zip->Entry(i).Name());
    } catch (const base::EZipError& e) {
      ORVAProjectMembers::RaiseRefused(e, FFileName);
    }
    FPending.clear();
    for (int i = 0; i < zip->Count(); ++i) {
      const base::TZipEntry& entry = zip->Entry(i);
      if (!ORVAProjectMembers::Wanted(FMemberKinds, entry)) continue;
      AppendMember(FWorkFolder + entry.Name(), entry.Attributes());
      if (!entry.IsFolder()) FPending.push_back(entry.Name());
    }
    FPacked = std::move(zip);
    return;
  }
  // The interrupted run's files are newer than the archive's and agree with its command
  // log: with keepExisting only what is missing comes from the archive.
  for (const auto& name :
       ORVAProjectMembers::ExtractKnown(*zip, FMemberKinds, FWorkFolder, FFileName, keepExisting)) {
    const int index = zip->IndexOf(name);
    AppendMember(FWorkFolder + name, zip->Entry(index).Attributes());
  }
}

void TORVAProjectFile::UnpackPending(const std::string& path) const {
  if (!FPacked) return;
  const std::string name = RelativeName(path);
  for (auto it = FPending.begin(); it != FPending.end(); ++it) {
    if (!base::SameText(*it, name)) continue;
    try {
      FPacked->Extract(*it, FWorkFolder);
    } catch (const base::EZipError& e) {
      ORVAProjectMembers::RaiseRefused(e, FFileName);
    }
    FPending.erase(it);
    return;
  }
}

void TORVAProjectFile::UnpackAllPending() {
  while (!FPending.empty()) UnpackPending(FWorkFolder + FPending.front());
}

void TORVAProjectFile::PrepareWorkFolder() {
  if (FWorkRoot.empty()) {
    FWorkFolder = ORVAProjectFile::NewWorkFolder();
  } else {
    FWorkFolder = base::IncludeTrailingPathDelimiter(FWorkRoot);
    if (!base::ForcePrivateDirectory(FWorkFolder)) {
      FWorkFolder.clear();
      throw EORVAAppException(kMsgCreateTempFolder);
    }
  }
}

std::string TORVAProjectFile::RelativeName(const std::string& path) const {
  if (base::StartsText(FWorkFolder, path)) return path.substr(FWorkFolder.size());
  return path;
}

void TORVAProjectFile::AppendMember(const std::string& path, std::uint32_t attributes) {
  for (const auto& member : FMembers) {
    if (base::SameText(member.Path, path)) return;
  }
  FMembers.push_back({path, attributes});
}

int TORVAProjectFile::IndexOfMember(const std::string& name) const {
  const std::string key = MemberKey(name);
  for (std::size_t i = 0; i < FMembers.size(); ++i) {
    if (base::SameText(MemberKey(RelativeName(FMembers[i].Path)), key)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::optional<std::string> TORVAProjectFile::FindMemberFile(const std::string& name) const {
  CheckOpen();
  const int index = IndexOfMember(name);
  if (index < 0) return std::nullopt;
  const std::string& path = FMembers[static_cast<std::size_t>(index)].Path;
  UnpackPending(path);
  return path;
}

std::string TORVAProjectFile::GetMemberPath(int index) const {
  return FMembers.at(static_cast<std::size_t>(index)).Path;
}

void TORVAProjectFile::AddFile(const std::string& sourcePath) {
  AddFileAs(sourcePath, "", base::ExtractFileName(sourcePath));
}

void TORVAProjectFile::AddFileAs(const std::string& sourcePath, const std::string& subFolder,
                                 const std::string& name) {
  CheckOpen();
  if (!base::FileExists(sourcePath)) throw EORVAFileNotExistException(sourcePath);
  if (!IsInsideName(subFolder)) throw EORVAAppException(kMsgCreateTempFolder);
  if (name.empty() || !IsInsideName(name)) throw EORVAAppException(kMsgCopyTempFile);
  const std::string folder =
      subFolder.empty()
          ? FWorkFolder
          : base::IncludeTrailingPathDelimiter(FWorkFolder + base::NormalizePath(subFolder));
  if (!base::ForceDirectories(folder)) throw EORVAAppException(kMsgCreateTempFolder);
  if (!subFolder.empty()) AppendMember(folder, base::FileGetAttr(folder));
  const std::string target = folder + name;
  if (!base::SameText(target, sourcePath) && !base::CopyFile(sourcePath, target, true)) {
    throw EORVAAppException(kMsgCopyTempFile);
  }
  AppendMember(target, base::FileGetAttr(target));
}

void TORVAProjectFile::RemoveMember(const std::string& name) {
  CheckOpen();
  const int index = IndexOfMember(name);
  if (index >= 0) FMembers.erase(FMembers.begin() + index);
}

void TORVAProjectFile::DeleteMember(const std::string& name) {
  CheckOpen();
  const int index = IndexOfMember(name);
  if (index < 0) return;
  const TORVAProjectMember& member = FMembers[static_cast<std::size_t>(index)];
  std::error_code ec;
  const bool gone = IsFolderMember(member) ? base::DeleteTree(member.Path)
                                           : std::filesystem::remove(member.Path, ec) ||
                                                 !std::filesystem::exists(member.Path, ec);
  if (!gone) throw EORVAAppException(kMsgDeleteTempFile);
  FMembers.erase(FMembers.begin() + index);
}

void TORVAProjectFile::RemoveNotepadMembers() {
  RemoveMember(kNotepadTxt);
  RemoveMember(kNotepadDoc);
  RemoveMember(kNotepadXls);
}

void TORVAProjectFile::Save() {
  SaveAs(FFileName);
}

void TORVAProjectFile::SaveAs(const std::string& fileName) {
  CheckOpen();
  // Another name is taken over like an open: never written while another process has it.
  std::unique_ptr<base::TLockFile> targetLock;
  // Held until the save is done: the file there may be another holder's under another name
  // (one of its names is ours when it is the file this container has open).
  std::unique_ptr<base::TLockFile> targetFileLock;
  if (FWriteMarker && !SameContainer(fileName, FFileName)) {
    targetLock = ORVAProjectFile::LockContainer(fileName);
    if (!targetLock) throw EORVAAppException(kMsgFileInUse);
    if (!SameFileAs(fileName, FFileName) &&
        !ORVAProjectFile::LockContainerFile(fileName, targetFileLock))
      throw EORVAAppException(kMsgFileInUse);
    if (FWorkRoot.empty()) ORVAWorkFolders::AddContainer(FWorkFolder, fileName);
  }
  const std::string target = ORVAProjectFile::SaveTarget(fileName);
  if (base::FileExists(target)) {
    if (ORVAFileUtils::IsFileLocked(target)) throw EORVAAppException(kMsgFileInUse);
    if ((base::FileGetAttr(target) & base::kFaReadOnly) != 0) {
      base::FileSetReadOnly(target, false);
    }
  }
  Pack(fileName, target);
  if (targetLock) FLock = std::move(targetLock);
  if (FWriteMarker) {
    // The save made a new file: its identity is locked before the old one is let go.
    std::unique_ptr<base::TLockFile> fileLock;
    if (ORVAProjectFile::LockContainerFile(fileName, fileLock) && fileLock)
      FFileLock = std::move(fileLock);
  }
  if (FMadeNew) RecordMadeNew(fileName);
  const std::string marker = ORVAProjectFile::MarkerFileName(fileName);
  if (base::SameText(marker, FMarkerFileName)) return;
  if (!FMarkerFileName.empty()) RemoveOwnMarker(FMarkerFileName, FWorkFolder);
  FMarkerFileName.clear();
  WriteOwnMarker(fileName);
}

void TORVAProjectFile::Pack(const std::string& fileName, const std::string& target) {
  UnpackAllPending();
  bool outOfMemory = false;
  try {
    base::TZipFile zip;
    for (const auto& member : FMembers) {
      const std::string name = RelativeName(member.Path);
      if (IsFolderMember(member)) {
        if (base::DirectoryExists(member.Path)) {
          zip.AddFolderEntry(base::ExcludeTrailingPathDelimiter(name), member.Attributes);
        }
      } else if (base::FileExists(member.Path)) {
        zip.AddFile(member.Path, name);
      }
    }
    // Written beside the target and renamed over it only when complete.
    zip.SaveAs(target);
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  } catch (const base::Exception& e) {
    throw EORVAAppException(base::Format(kMsgSaveFailed, {fileName}) + ": " + e.what());
  }
  if (outOfMemory) {
    std::vector<std::string> files;
    for (const auto& member : FMembers) {
      if (!IsFolderMember(member)) files.push_back(member.Path);
    }
    TMXTProjectFileService service;
    if (!service.PackByProgram(files, target)) {
      throw EORVAAppException(base::Format(kMsgSaveFailed, {fileName}));
    }
  }
  FFileName = fileName;
}

void TORVAProjectFile::Close() {
  CheckOpen();
  FPacked.reset();
  FPending.clear();
  FOpened = false;
  FMembers.clear();
  // The lock goes last, whatever happens: the folder and marker are gone or left stale.
  const std::unique_ptr<base::TLockFile> lock = std::move(FLock);
  const std::unique_ptr<base::TLockFile> fileLock = std::move(FFileLock);
  const std::string marker = std::move(FMarkerFileName);
  FMarkerFileName.clear();
  // A marker that is no longer the one written here (replaced by the user) stays.
  try {
    if (!marker.empty()) RemoveOwnMarker(marker, FWorkFolder);
  } catch (...) {
    if (!FWorkFolder.empty()) ORVAFileUtils::SafeDeleteTree(FWorkFolder);
    FWorkFolder.clear();
    throw;
  }
  if (!FWorkFolder.empty()) ORVAFileUtils::SafeDeleteTree(FWorkFolder);
  FWorkFolder.clear();
}

}  // namespace orva
