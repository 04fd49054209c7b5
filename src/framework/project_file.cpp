#include "framework/project_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>

#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "base/zip_file.h"
#include "framework/app_exceptions.h"
#include "framework/app_file_utils.h"
#include "framework/project_file_service.h"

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

bool IsGuidName(std::string_view name) {
  if (name.size() != 38 || name.front() != '{' || name.back() != '}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    const char c = name[i];
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (c != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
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
  if (!IsGuidName(base::ExtractFileName(folder))) return false;
  const std::string parent = ORVAFileUtils::GetLongPathName(base::ExtractFilePath(folder));
  const std::string temp = ORVAFileUtils::GetLongPathName(base::GetTempPath());
  return base::IncludeTrailingPathDelimiter(parent) == base::IncludeTrailingPathDelimiter(temp);
}

std::optional<std::string> ReadMarker(const std::string& markerFileName) {
  if (!base::FileExists(markerFileName)) return std::nullopt;
  std::string text;
  try {
    text = base::ReadFileBytes(markerFileName);
  } catch (const base::Exception&) {
    return std::nullopt;
  }
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty() || !base::DirectoryExists(line) || !IsOwnWorkFolder(line)) return std::nullopt;
  return base::IncludeTrailingPathDelimiter(line);
}

std::string NewWorkFolder() {
  const std::string guid = base::NewGuidString();
  if (guid.empty()) throw EORVAAppException(kMsgNoGuid);
  const std::string folder = ORVAFileUtils::GetLongPathName(base::GetTempPath()) + guid + "/";
  // The unpacked project is the user's own: nobody else on the machine reads it.
  if (!base::ForcePrivateDirectory(folder)) throw EORVAAppException(kMsgCreateTempFolder);
  return folder;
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
  if (base::FileExists(FFileName)) {
    if (!base::IsZipFile(FFileName)) throw EORVAFileBadFormatException(FFileName);
    const std::string marker = ORVAProjectFile::MarkerFileName(FFileName);
    const std::optional<std::string> kept = ORVAProjectFile::ReadMarker(marker);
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
        Reset();
        throw;
      }
      std::vector<TORVAProjectMember> left;
      ORVAProjectFile::ListFolder(FWorkFolder, left);
      for (const auto& member : left) AppendMember(member.Path, member.Attributes);
    }
  } else {
    PrepareWorkFolder();
  }
  FOpened = true;
}

void TORVAProjectFile::UnpackFresh() {
  PrepareWorkFolder();
  try {
    ReadArchive(false);
    if (FWriteMarker) FMarkerFileName = ORVAProjectFile::WriteMarker(FFileName, FWorkFolder);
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
  if (base::FileExists(fileName)) {
    if (ORVAFileUtils::IsFileLocked(fileName)) throw EORVAAppException(kMsgFileInUse);
    if ((base::FileGetAttr(fileName) & base::kFaReadOnly) != 0) {
      base::FileSetReadOnly(fileName, false);
    }
  }
  Pack(fileName);
  const std::string marker = ORVAProjectFile::MarkerFileName(fileName);
  if (base::SameText(marker, FMarkerFileName)) return;
  if (!FMarkerFileName.empty() && base::FileExists(FMarkerFileName)) {
    std::error_code ec;
    if (!std::filesystem::remove(FMarkerFileName, ec)) throw EORVAAppException(kMsgDeleteMarker);
  }
  FMarkerFileName.clear();
  FMarkerFileName = ORVAProjectFile::WriteMarker(fileName, FWorkFolder);
}

void TORVAProjectFile::Pack(const std::string& fileName) {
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
    zip.SaveAs(fileName);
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
    if (!service.PackByProgram(files, fileName)) {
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
  if (!FMarkerFileName.empty() && base::FileExists(FMarkerFileName)) {
    std::error_code ec;
    if (!std::filesystem::remove(FMarkerFileName, ec)) throw EORVAAppException(kMsgDeleteMarker);
  }
  FMarkerFileName.clear();
  if (!FWorkFolder.empty()) ORVAFileUtils::SafeDeleteTree(FWorkFolder);
  FWorkFolder.clear();
}

}  // namespace orva
