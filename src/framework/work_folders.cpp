#include "framework/work_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "base/file_utils.h"
#include "base/owned_files.h"
#include "base/str_utils.h"
#include "framework/app_exceptions.h"
#include "framework/app_file_utils.h"

namespace orva::ORVAWorkFolders {

namespace {

constexpr char kRecordExt[] = ".owner";
constexpr char kRecordTag[] = "tavelorix work folder";
constexpr char kFolderKey[] = "folder ";
constexpr char kContainerKey[] = "container ";

struct TClaims {
  std::mutex Lock;
  // Folder (without trailing '/') -> its held record.
  std::map<std::string, std::unique_ptr<base::TLockFile>> Held;
};

TClaims& Claims() {
  static TClaims claims;
  return claims;
}

std::string Key(const std::string& folder) {
  return base::ExcludeTrailingPathDelimiter(folder);
}

std::string RecordPath(const std::string& folder) {
  return Key(folder) + kRecordExt;
}

std::string RecordText(const std::string& folder, const std::vector<std::string>& containers) {
  std::string text = std::string(kRecordTag) + "\n" + kFolderKey +
                     base::IncludeTrailingPathDelimiter(folder) + "\npid " +
                     std::to_string(::getpid()) + "\n";
  for (const auto& container : containers) text += kContainerKey + container + "\n";
  return text;
}

// The record's folder and containers; false when the text is not a record of ours naming
// folder.
bool ParseRecord(const std::string& text, const std::string& folder,
                 std::vector<std::string>& containers) {
  const auto lines = base::SplitString(text, '\n');
  if (lines.size() < 2 || lines[0] != kRecordTag) return false;
  if (lines[1] != kFolderKey + base::IncludeTrailingPathDelimiter(folder)) return false;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (base::StartsText(kContainerKey, lines[i]))
      containers.push_back(lines[i].substr(std::string_view(kContainerKey).size()));
  }
  return true;
}

// A regular file of this user (links are never followed).
bool IsOwnFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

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

std::string TempRoot() {
  return base::IncludeTrailingPathDelimiter(ORVAFileUtils::GetLongPathName(base::GetTempPath()));
}

std::string Create() {
  std::string folder;
  std::unique_ptr<base::TLockFile> record;
  // A sweep that looks at a record in the instant between its making and its locking holds
  // it for a moment: another name is taken then.
  for (int attempt = 0; attempt < 3 && !record; ++attempt) {
    std::string guid;
    try {
      guid = base::NewGuidString();
    } catch (const base::Exception&) {
    }
    if (guid.empty()) throw EORVAAppException(kMsgNoGuid);
    folder = TempRoot() + guid + "/";
    try {
      record = base::TLockFile::TryAcquire(RecordPath(folder));
      if (record) record->WriteText(RecordText(folder, {}));
    } catch (const base::Exception&) {
      record.reset();
      break;
    }
  }
  if (!record) throw EORVAAppException(kMsgCreateTempFolder);
  // The unpacked project is the user's own: nobody else on the machine reads it.
  if (!base::ForcePrivateDirectory(folder)) throw EORVAAppException(kMsgCreateTempFolder);
  std::lock_guard<std::mutex> guard(Claims().Lock);
  Claims().Held[Key(folder)] = std::move(record);
  return folder;
}

bool TakeOver(const std::string& folder) {
  if (IsHeld(folder)) return false;
  std::unique_ptr<base::TLockFile> record;
  try {
    const std::string path = RecordPath(folder);
    record = base::TLockFile::TryAcquire(path, /*create=*/true);
    if (!record) return false;
    std::vector<std::string> containers;
    const std::string text = record->ReadText();
    // An empty record is the one just made (the folder had none); anything else must be
    // a record of ours for this very folder.
    if (!text.empty() && !ParseRecord(text, folder, containers)) {
      record->Abandon();
      return false;
    }
    record->WriteText(RecordText(folder, containers));
  } catch (const base::Exception&) {
    return false;
  }
  std::lock_guard<std::mutex> guard(Claims().Lock);
  Claims().Held[Key(folder)] = std::move(record);
  return true;
}

bool IsHeld(const std::string& folder) {
  std::lock_guard<std::mutex> guard(Claims().Lock);
  return Claims().Held.count(Key(folder)) != 0;
}

void AddContainer(const std::string& folder, const std::string& container) {
  std::lock_guard<std::mutex> guard(Claims().Lock);
  auto found = Claims().Held.find(Key(folder));
  if (found == Claims().Held.end()) return;
  std::vector<std::string> containers;
  ParseRecord(found->second->ReadText(), folder, containers);
  for (const auto& known : containers)
    if (known == container) return;
  containers.push_back(container);
  try {
    found->second->WriteText(RecordText(folder, containers));
  } catch (const base::Exception&) {
    // The record still names the folder; only the clean-up beside the container is lost.
  }
}

void Release(const std::string& folder) {
  std::unique_ptr<base::TLockFile> record;
  {
    std::lock_guard<std::mutex> guard(Claims().Lock);
    auto found = Claims().Held.find(Key(folder));
    if (found == Claims().Held.end()) return;
    record = std::move(found->second);
    Claims().Held.erase(found);
  }
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(Key(folder), error)))
    record->Abandon();
  // Otherwise the record goes with the lock.
}

void Abandon(const std::string& folder) {
  std::lock_guard<std::mutex> guard(Claims().Lock);
  auto found = Claims().Held.find(Key(folder));
  if (found == Claims().Held.end()) return;
  found->second->Abandon();
  Claims().Held.erase(found);
}

int RemoveStale(const std::function<void(const std::string& folder, const std::string& container)>&
                    containerStep) {
  const std::string root = TempRoot();
  std::vector<std::string> records;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
    const std::string name = entry.path().filename().string();
    if (base::ExtractFileExt(name) != kRecordExt) continue;
    if (!IsGuidName(base::ExtractFileNameOnly(name))) continue;
    records.push_back(root + name);
  }
  int removed = 0;
  for (const auto& path : records) {
    if (!IsOwnFile(path)) continue;
    const std::string folder = root + base::ExtractFileNameOnly(base::ExtractFileName(path)) + "/";
    if (IsHeld(folder)) continue;
    std::unique_ptr<base::TLockFile> record;
    try {
      record = base::TLockFile::TryAcquire(path, /*create=*/false);
    } catch (const base::Exception&) {
      continue;
    }
    // Held by a running process: in use.
    if (!record) continue;
    std::vector<std::string> containers;
    const std::string text = record->ReadText();
    // Empty: a record whose making never finished; it names nothing and goes.
    if (text.empty()) continue;
    if (!ParseRecord(text, folder, containers)) {
      record->Abandon();
      continue;
    }
    struct stat st {};
    const bool exists = ::lstat(Key(folder).c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
      if (base::DeleteTree(folder)) ++removed;
    }
    if (::lstat(Key(folder).c_str(), &st) == 0) {
      // Not ours to remove after all (a link, another user's), or it would not go: kept.
      record->Abandon();
      continue;
    }
    for (const auto& container : containers) {
      try {
        if (containerStep) containerStep(folder, container);
      } catch (const std::exception&) {
      }
    }
    // The record goes with its lock.
  }
  return removed;
}

}  // namespace orva::ORVAWorkFolders
