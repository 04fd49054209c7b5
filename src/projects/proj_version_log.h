#pragma once

// Two small files that travel in a takeoff container. "ProjV.Log" is an ini file recording
// the program and calculation-rule versions that created the project ("CreateInfo") and
// each later pair that updated it ("UpdateInfo", keys ExeVer1/CalcRuleVer1,
// ExeVer3/CalcRuleVer3, ...: one more than the lines the section held before). The notepad files
// are the user's notes beside the model.

#include <memory>
#include <string>
#include <vector>

namespace base {
class TIniFile;
}

namespace mxt {

inline constexpr char kProjVersionLogFile[] = "ProjV.Log";

class TMXTProjVersionLogFile {
 public:
  // Creates the file empty when it does not exist (an empty name creates nothing).
  explicit TMXTProjVersionLogFile(std::string fileName);
  ~TMXTProjVersionLogFile();
  TMXTProjVersionLogFile(const TMXTProjVersionLogFile&) = delete;
  TMXTProjVersionLogFile& operator=(const TMXTProjVersionLogFile&) = delete;

  const std::string& GetFileName() const { return FFileName; }
  // The file did not exist and was created here.
  bool GetCreated() const { return FCreated; }
  bool GetExists() const { return FExists; }

  // false when writing failed (or the file does not exist).
  bool WriteCreateInfo(const std::string& exeVer, const std::string& calcRuleVer);
  // Writes nothing when the last entry holds the same pair (ignoring case).
  bool AddUpdateInfo(const std::string& exeVer, const std::string& calcRuleVer);

 private:
  std::unique_ptr<base::TIniFile> FIniFile;
  std::string FFileName;
  bool FCreated = false;
  bool FExists = false;
};

namespace MXTNotepadLogFile {
// Creates every notepad file of names missing in folder. No office program is driven:
// ".doc" and ".xls" (exactly so) get the framework's empty document and workbook, every
// other name an empty file.
void Create(const std::string& folder, const std::vector<std::string>& names);
}  // namespace MXTNotepadLogFile

}  // namespace mxt
