/*
 * Splits command lines, derives paths and deletes files with guards against unwanted removals.
 * NextParam is the one tokenizer: ParamCountOf and ParamOf call it repeatedly on their own copy of
 * the view and stop at its first empty result. SafeDeleteTree normalizes the folder, tests it
 * against the protected list through IsSameOrParentPath, and only then deletes and releases it.
 * Nothing is kept between calls.
 */
#include "framework/app_file_utils.h"

#include <filesystem>
#include <vector>

#include "base/file_utils.h"
#include "base/str_utils.h"
#include "framework/work_folders.h"

namespace orva::ORVAFileUtils {

namespace {

bool IsBlank(char c) {
  // Without the cast, bytes above 127, as in UTF-8 Chinese text, would be negative where char is
  // signed and count as blanks.
  const auto u = static_cast<unsigned char>(c);
  return u <= 32;
}

// The program's version; ELF files carry no version resource.
constexpr char kBuildText[] = "1.0.0.0";

// Folders whose removal, or the removal of a folder above them, would break the system.
constexpr const char* kProtectedFolders[] = {"/",    "/bin",     "/boot",    "/dev",
                                             "/etc", "/lib",     "/proc",    "/sbin",
                                             "/sys", "/usr/bin", "/usr/lib", "/var/lib"};

}  // namespace

std::string NextParam(std::string_view& text) {
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && text[i] != '\0' && IsBlank(text[i])) ++i;
    // For the text ""  "a b"c d the leading pair is skipped, the result is a bc, and the view is
    // left at the blank before d.
    if (i + 1 < text.size() && text[i] == '"' && text[i + 1] == '"') {
      i += 2;
      continue;
    }
    break;
  }
  std::string param;
  bool quoted = false;
  // A zero character is not consumed, so later calls on the same view stop there too and return
  // empty.
  while (i < text.size() && text[i] != '\0') {
    const char c = text[i];
    if (!quoted && IsBlank(c)) break;
    ++i;
    if (c == '"') {
      quoted = !quoted;
    } else {
      param += c;
    }
  }
  text.remove_prefix(i);
  return param;
}

int ParamCountOf(std::string_view commandLine) {
  // The first call drops the program path, which is not counted.
  NextParam(commandLine);
  int count = 0;
  while (!NextParam(commandLine).empty()) ++count;
  return count;
}

std::string ParamOf(std::string_view commandLine, int index) {
  if (index == 0) {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
  }
  // This takes the program path, so index 1 needs one more round of the loop.
  std::string param = NextParam(commandLine);
  for (int i = 0; i < index; ++i) {
    param = NextParam(commandLine);
    if (param.empty()) break;
  }
  return param;
}

std::string GetLongPathName(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  const auto canonical = std::filesystem::canonical(path, ec);
  // canonical fails for a path that does not exist, which is then returned as given.
  if (ec) return path;
  std::string result = canonical.string();
  if (path.back() == '/') result = base::IncludeTrailingPathDelimiter(result);
  return result;
}

std::string FormatProjectsPath(std::string_view productCode, std::string_view version) {
  return base::GetUserDocumentsPath() + "Tavelorix Projects/" + std::string(productCode) + "/" +
         std::string(version) + "/";
}

bool IsSameOrParentPath(std::string_view folder, std::string_view path) {
  // The added '/' keeps "/ab" from passing as a parent of "/abc", while a folder still matches
  // itself.
  const std::string f = base::IncludeTrailingPathDelimiter(folder);
  const std::string p = base::IncludeTrailingPathDelimiter(path);
  return p.size() >= f.size() && base::SameText(std::string_view(p).substr(0, f.size()), f);
}

bool SafeDeleteTree(const std::string& folder) {
  if (base::Trim(folder).empty()) return false;
  std::error_code ec;
  // Normalizing first turns "/tmp/../etc" into "/etc", so the list below sees the real target.
  const std::string full = base::ExcludeTrailingPathDelimiter(
      std::filesystem::absolute(folder, ec).lexically_normal().string());
  if (ec || full.empty()) return false;
  for (const char* system : kProtectedFolders) {
    // The folder to delete is the possible parent here: "/usr" is refused because "/usr/bin/"
    // begins with "/usr/".
    if (IsSameOrParentPath(full, system)) return false;
  }
  const bool deleted = base::DeleteTree(full);
  // A work folder of the program loses its owner record with it (or keeps it, unheld,
  // when a part stayed, so that the next start finishes the job).
  ORVAWorkFolders::Release(full);
  return deleted;
}

void DeleteProjectFiles(const std::string& folder) {
  std::vector<std::string> files;
  base::FindFiles(folder, "*.KVT", files);
  for (const auto& file : files) {
    std::error_code ec;
    // With the error_code overload a failed removal does not throw, so the loop reaches the
    // remaining files.
    std::filesystem::remove(file, ec);
  }
}

std::string GetSupportPath() {
  return base::GetExePath() + "../Support/";
}
std::string GetDocPath() {
  return base::GetExePath() + "../Doc/";
}
std::string GetNewFeaturesPage() {
  return base::GetExePath() + "../Help/新特性.htm";
}

std::string GetBuildText() {
  return kBuildText;
}

bool IsFileLocked(const std::string& fileName) {
  return base::IsFileLocked(fileName);
}

bool IsNewProjectName(const std::string& fileName) {
  if (fileName.empty()) return false;
  // Trimming follows the removal of the folder part, so "/work/ ~1.KVT" still counts as new.
  const std::string name = base::Trim(base::ExtractFileName(base::NormalizePath(fileName)));
  return !name.empty() && name[0] == '~';
}

}  // namespace orva::ORVAFileUtils
