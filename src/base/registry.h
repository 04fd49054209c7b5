#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/exception.h"

namespace base {

class EIniError : public Exception {
 public:
  using Exception::Exception;
};

// An ini file held in memory: "[section]" lines and "name=value" lines below them.
// Section and value names are matched without regard to ASCII letter case; the first
// spelling written is kept. Changes stay in memory until UpdateFile, which replaces the
// file atomically. Comments (';' or '#') are not kept.
//
// Texts that a plain line would lose are written in double quotes with backslash escapes
// (\\ \" \n \r \t \xHH): a name with '=', any text with a line break or control character,
// blanks at either end, or a leading double quote. Everything else is written as it
// stands, so hand-written files with Windows paths read as expected.
class TIniFile {
 public:
  // Reads the file when it exists; raises EIniError when it exists but cannot be read.
  explicit TIniFile(std::string fileName);

  const std::string& FileName() const { return FFileName; }

  std::string ReadString(std::string_view section, std::string_view name,
                         std::string_view defaultValue) const;
  // The default also when the stored text is no integer of 32 bits.
  int ReadInteger(std::string_view section, std::string_view name, int defaultValue) const;
  // A number (non-zero is true) or "true"/"false" in any case; else the default.
  bool ReadBool(std::string_view section, std::string_view name, bool defaultValue) const;
  double ReadFloat(std::string_view section, std::string_view name, double defaultValue) const;

  void WriteString(std::string_view section, std::string_view name, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view name, int value);
  // Written as 1 or 0.
  void WriteBool(std::string_view section, std::string_view name, bool value);
  // Written with the fewest digits that read back as the same double.
  void WriteFloat(std::string_view section, std::string_view name, double value);

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view name) const;
  std::vector<std::string> ReadSections() const;
  // The value names of a section, in file order.
  std::vector<std::string> ReadSection(std::string_view section) const;
  // Adds an empty section when missing.
  void AddSection(std::string_view section);
  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view name);

  // Writes the content to the file (temporary beside it, then renamed); raises
  // EIniError on failure, leaving the old file as it was.
  void UpdateFile() const;
  std::string SaveToString() const;
  void LoadFromString(std::string_view text);

 private:
  struct TSection {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Values;
  };
  const TSection* Find(std::string_view section) const;
  TSection* Find(std::string_view section);
  const std::string* FindValue(std::string_view section, std::string_view name) const;

  std::string FFileName;
  std::vector<TSection> FSections;
};

// Roots of the settings store.
enum class ERegRoot { CurrentUser, LocalMachine };
constexpr ERegRoot HKEY_CURRENT_USER = ERegRoot::CurrentUser;
constexpr ERegRoot HKEY_LOCAL_MACHINE = ERegRoot::LocalMachine;

class ERegistryError : public Exception {
 public:
  using Exception::Exception;
};

// A settings store in the manner of the Windows registry, kept in one ini file per root
// ("HKEY_CURRENT_USER.ini", "HKEY_LOCAL_MACHINE.ini") in ConfigFolder(). A key is a
// backslash path such as "\Software\Tavelorix\KVT\1.0\RecentFiles"; it is the section
// name (always with one leading backslash) and matched without regard to case. A key
// beginning with a backslash is absolute; any other is relative to the open key.
// Every write reaches the file at once (atomically); every read sees the file's state.
class TRegistry {
 public:
  explicit TRegistry(ERegRoot root = HKEY_CURRENT_USER);

  // $TAVELORIX_CONFIG_DIR when set, else $XDG_CONFIG_HOME/Tavelorix/ or
  // ~/.config/Tavelorix/; with a trailing '/'.
  static std::string ConfigFolder();
  std::string FileName() const;

  ERegRoot RootKey() const { return FRoot; }
  // Closes the open key and switches root.
  void SetRootKey(ERegRoot root);

  // Opens the key; with canCreate a missing key is created, else false is answered.
  bool OpenKey(std::string_view key, bool canCreate);
  // Opens an existing key for reading only: writes then raise.
  bool OpenKeyReadOnly(std::string_view key);
  void CloseKey();
  // The open key's path ("" while none is open: values then belong to the root).
  const std::string& CurrentPath() const { return FCurrentPath; }

  bool KeyExists(std::string_view key) const;
  bool ValueExists(std::string_view name) const;
  std::vector<std::string> GetValueNames() const;
  // The names of the sub-keys directly below the open key.
  std::vector<std::string> GetKeyNames() const;

  // "" when the value does not exist.
  std::string ReadString(std::string_view name) const;
  void WriteString(std::string_view name, std::string_view value);
  // Raise ERegistryError when the value is missing or holds no 32-bit integer.
  int ReadInteger(std::string_view name) const;
  void WriteInteger(std::string_view name, int value);
  bool ReadBool(std::string_view name) const;
  void WriteBool(std::string_view name, bool value);

  bool DeleteValue(std::string_view name);
  // Deletes the key with all its sub-keys; false when it did not exist.
  bool DeleteKey(std::string_view key);

 private:
  std::string Resolve(std::string_view key) const;
  std::string Section() const;
  void CheckWritable() const;

  ERegRoot FRoot;
  std::string FCurrentPath;
  bool FReadOnly = false;
};

}  // namespace base
