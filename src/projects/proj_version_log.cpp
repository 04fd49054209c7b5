/*
 * Keeps the version history of a takeoff project in an ini file and puts empty notepad files into
 * a folder. The constructor makes sure the file is there and only then opens it; both write
 * methods depend on that open ini object and return false without it. One writes a fixed pair of
 * keys, the other appends numbered pairs and uses the order of the lines in the section to find
 * the latest one. The notepad part shares no state with the version log.
 */
#include "projects/proj_version_log.h"

#include "base/file_utils.h"
#include "base/registry.h"
#include "base/str_utils.h"
#include "framework/project_notepad.h"

namespace mxt {

namespace {

constexpr char kCreateInfo[] = "CreateInfo";
constexpr char kUpdateInfo[] = "UpdateInfo";
constexpr char kExeVer[] = "ExeVer";
constexpr char kCalcRuleVer[] = "CalcRuleVer";

// Accepts either case of the letter: for 'E' (69) the second test gives 69 - 65 + 97 = 101, which
// is 'e'. An empty name fails.
bool StartsWithLetter(const std::string& name, char upper) {
  return !name.empty() && (name[0] == upper || name[0] == upper - 'A' + 'a');
}

}  // namespace

TMXTProjVersionLogFile::TMXTProjVersionLogFile(std::string fileName)
    : FFileName(std::move(fileName)) {
  if (!FFileName.empty() && !base::FileExists(FFileName))
    FCreated = orva::TMXTNotepadLogFile::CreateEmptyFile(FFileName);
  // Looks at the disk again instead of relying on the creation result, so a file that could not be
  // made leaves FIniFile null and both write methods return false.
  FExists = !FFileName.empty() && base::FileExists(FFileName);
  if (FExists) FIniFile = std::make_unique<base::TIniFile>(FFileName);
}

// Defined here because the header only forward-declares base::TIniFile, and unique_ptr needs the
// complete type to delete it.
TMXTProjVersionLogFile::~TMXTProjVersionLogFile() = default;

bool TMXTProjVersionLogFile::WriteCreateInfo(const std::string& exeVer,
                                             const std::string& calcRuleVer) {
  if (!FIniFile) return false;
  try {
    // The key names are fixed, so a second call replaces the recorded pair instead of adding
    // another.
    FIniFile->WriteString(kCreateInfo, kExeVer, exeVer);
    FIniFile->WriteString(kCreateInfo, kCalcRuleVer, calcRuleVer);
    FIniFile->UpdateFile();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TMXTProjVersionLogFile::AddUpdateInfo(const std::string& exeVer,
                                           const std::string& calcRuleVer) {
  if (!FIniFile) return false;
  try {
    const std::vector<std::string> names = FIniFile->ReadSection(kUpdateInfo);
    const std::size_t count = names.size();
    // Only the last two lines are compared, as one pair. A return to an older version is therefore
    // recorded again: pairs A, B, A give three entries.
    if (count >= 2) {
      const std::string& exeName = names[count - 2];
      const std::string& ruleName = names[count - 1];
      const bool repeat =
          StartsWithLetter(exeName, 'E') &&
          base::SameText(FIniFile->ReadString(kUpdateInfo, exeName, ""), exeVer) &&
          StartsWithLetter(ruleName, 'C') &&
          base::SameText(FIniFile->ReadString(kUpdateInfo, ruleName, ""), calcRuleVer);
      if (repeat) return true;
    }
    // Each entry takes two lines, so the numbers go up by two: an empty section gives 1, two lines
    // give 3, four give 5.
    const std::string number = std::to_string(count + 1);
    FIniFile->WriteString(kUpdateInfo, kExeVer + number, exeVer);
    FIniFile->WriteString(kUpdateInfo, kCalcRuleVer + number, calcRuleVer);
    FIniFile->UpdateFile();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

namespace MXTNotepadLogFile {

void Create(const std::string& folder, const std::vector<std::string>& names) {
  for (const auto& name : names) {
    // The parts are joined as they are, so folder must already end with its path separator.
    const std::string path = folder + name;
    // An existing file is skipped, which keeps the user's notes when this is called again on the
    // same folder.
    if (path.empty() || base::FileExists(path)) continue;
    const std::string ext = base::ExtractFileExt(path);
    if (ext == ".xls") {
      orva::TMXTNotepadLogFile::CreateSpreadsheet(path);
    } else if (ext == ".doc") {
      orva::TMXTNotepadLogFile::CreateWordDocument(path);
    } else {
      orva::TMXTNotepadLogFile::CreateEmptyFile(path);
    }
  }
}

}  // namespace MXTNotepadLogFile

}  // namespace mxt
