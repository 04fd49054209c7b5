/*
 * Keeps settings in ini files and presents them as a tree of keys. A TRegistry read loads a new
 * TIniFile from FileName() under the process-wide gRegistryLock, so no file content is cached
 * between calls. A change takes a TRegistryWriteLock first, then loads the file, edits the
 * sections in memory and calls UpdateFile, which replaces the file as a whole. The mutex is not
 * recursive, so a method that takes it, such as KeyExists, has to return before a write lock is
 * made. The tree exists only in the section names: a key's path is its section, and sub-keys are
 * found by comparing paths.
 */
#include "base/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "base/file_utils.h"
#include "base/str_utils.h"

namespace base {
namespace {

// Serialises read-modify-write cycles of the registry files within the process.
std::mutex gRegistryLock;

// A change reads the whole file, edits it and writes it back: two programs changing the
// settings at once (two copies starting together) would each write back the file as they
// read it, losing the other's change. Changes therefore also hold an exclusive lock on a file
// beside the settings file for the whole cycle, across processes.
class TRegistryWriteLock {
 public:
  // The mutex is taken before the file lock, so threads of this process queue on the mutex and
  // only one of them at a time waits in flock.
  explicit TRegistryWriteLock(const std::string& fileName) : FGuard(gRegistryLock) {
    const std::string folder = ExtractFilePath(fileName);
    if (!folder.empty() && !DirectoryExists(folder)) ForceDirectories(folder);
    // The lock needs a file of its own because saving renames a new file over the settings file: a
    // lock held on the old one would not stop a program that opens the new one.
    const std::string lockName = fileName + ".lock";
    FFd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    int result = FFd < 0 ? -1 : 0;
    if (FFd >= 0) {
      // A signal can interrupt the wait for another process, which is no failure, so the call is
      // repeated.
      do {
        result = ::flock(FFd, LOCK_EX);
      } while (result != 0 && errno == EINTR);
    }
    if (result != 0) {
      // errno is saved first because close may overwrite it before the message is built.
      const int error = errno;
      // The destructor does not run when the constructor throws, so the descriptor is closed here;
      // FGuard is already built and releases the mutex by itself.
      if (FFd >= 0) ::close(FFd);
      throw ERegistryError("Cannot lock [" + lockName +
                           "] to change the settings: " + std::generic_category().message(error));
    }
  }
  ~TRegistryWriteLock() { ::close(FFd); }  // closing releases the lock
  TRegistryWriteLock(const TRegistryWriteLock&) = delete;
  TRegistryWriteLock& operator=(const TRegistryWriteLock&) = delete;

 private:
  // Destroyed after the destructor's body has run, so the file lock is given up before the mutex.
  std::lock_guard<std::mutex> FGuard;
  int FFd = -1;
};

bool IsBlankChar(char c) {
  return c == ' ' || c == '\t';
}

// Answers a view into `text`. Carriage returns count as blanks here so that files with CRLF line
// ends read the same as those with LF.
std::string_view TrimLine(std::string_view text) {
  while (!text.empty() && (IsBlankChar(text.front()) || text.front() == '\r'))
    text.remove_prefix(1);
  while (!text.empty() && (IsBlankChar(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool HasControl(std::string_view text) {
  for (char c : text) {
    // The cast keeps the bytes of UTF-8 letters out: as a signed char they would be negative and
    // pass for control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Names the texts that LoadFromString would change: blanks at the ends are trimmed, a line break
// ends the line, and a leading quote starts a quoted text. A backslash alone is no reason to
// quote, so C:\Temp is written as it stands.
bool NeedsQuotes(std::string_view text) {
  return HasControl(text) || (!text.empty() && (text.front() == '"' || IsBlankChar(text.front()) ||
                                                IsBlankChar(text.back())));
}

std::string Quote(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Control characters without a short escape become two hex digits, high half first: byte
        // 0x1F gives \x1F and 0x7F gives \x7F.
        if (u < 0x20 || u == 0x7F) {
          out += "\\x";
          out += kHex[u >> 4];
          out += kHex[u & 0x0F];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

int EscapeHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads a quoted text at the start of `text`; answers the position after the closing
// quote, or npos when the text is not a well-formed quoted text.
std::size_t Unquote(std::string_view text, std::string& out) {
  // On failure `out` may hold the part read so far, so callers use it only after checking the
  // result.
  out.clear();
  if (text.empty() || text[0] != '"') return std::string_view::npos;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') return i + 1;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= text.size()) return std::string_view::npos;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        // Both digits must lie inside the text. In "a\x41" with its quotes (7 characters) the x is
        // at 3, so 5 < 7 passes, 4 and 1 give 65, which is 'A', and the closing quote at 6 makes
        // the answer 7.
        if (i + 2 >= text.size()) return std::string_view::npos;
        const int high = EscapeHexValue(text[i + 1]);
        const int low = EscapeHexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::string_view::npos;
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        return std::string_view::npos;
    }
  }
  return std::string_view::npos;
}

// A value as written after '=': quoted when it is quoted whole, else as it stands.
std::string ReadValueText(std::string_view text) {
  std::string unquoted;
  // Only a quoted text that reaches the end counts as quoted. For "a" b the closing quote ends at
  // 3 of 5 characters, so the text is kept with its quotes; a malformed one gives npos, which
  // never equals the size.
  if (Unquote(text, unquoted) == text.size()) return unquoted;
  return std::string(text);
}

std::string WriteText(std::string_view text) {
  return NeedsQuotes(text) ? Quote(text) : std::string(text);
}

// A name has more to protect than a value: '=' would split it too early, and a leading '[', ';' or
// '#' would turn the line into a section header or a comment. An empty name is written as ""
// before the '='.
std::string WriteName(std::string_view name) {
  const bool special = name.empty() || name.find('=') != std::string_view::npos ||
                       name.front() == '[' || name.front() == ';' || name.front() == '#';
  return special || NeedsQuotes(name) ? Quote(name) : std::string(name);
}

// "\a\b" from any spelling of a key path (repeated or outer backslashes dropped).
std::string CanonicalKey(std::string_view key) {
  std::string result;
  std::size_t start = 0;
  while (start <= key.size()) {
    const auto end = std::min(key.find('\\', start), key.size());
    if (end > start) result += "\\" + std::string(key.substr(start, end - start));
    start = end + 1;
  }
  return result.empty() ? "\\" : result;
}

bool IsBelow(std::string_view section, std::string_view key) {
  // The root needs its own case because its path already ends in the backslash that the test below
  // looks for after the key.
  if (key == "\\") return section.size() > 1;
  // The backslash must follow the key directly, so \ab is not below \a while \a\b is; a key is not
  // below itself. The size test comes first and keeps the index in range.
  return section.size() > key.size() + 1 && section[key.size()] == '\\' &&
         SameText(section.substr(0, key.size()), key);
}

}  // namespace

// --- TIniFile ---------------------------------------------------------------------

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) {
  // A missing file is an empty store, which is the normal state before the first save.
  if (!FileExists(FFileName)) return;
  try {
    LoadFromString(ReadFileBytes(FFileName));
  } catch (const EFileError& e) {
    throw EIniError(e.Message());
  }
}

void TIniFile::LoadFromString(std::string_view text) {
  FSections.clear();
  // A UTF-8 byte order mark would otherwise stick to the first line and hide its '['.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  TSection* current = nullptr;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = TrimLine(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // The last ']' closes the header, so a section name may itself contain one.
      const auto close = line.rfind(']');
      if (close == std::string_view::npos || close == 0) continue;
      const std::string name = ReadValueText(line.substr(1, close - 1));
      // A section that appears twice is merged into its first occurrence. `current` points into
      // FSections, which may move when it grows, so it is set again after each push_back.
      current = Find(name);
      if (current == nullptr) {
        FSections.push_back({name, {}});
        current = &FSections.back();
      }
      continue;
    }
    // Values above the first section header belong nowhere and are dropped.
    if (current == nullptr) continue;
    std::string name;
    std::string_view rest;
    // A quoted name may contain '=', so it is read to its closing quote before the '=' is looked
    // for. Both branches leave `rest` starting at the '='.
    if (line.front() == '"') {
      const std::size_t after = Unquote(line, name);
      if (after == std::string_view::npos) continue;
      rest = TrimLine(line.substr(after));
      if (rest.empty() || rest.front() != '=') continue;
    } else {
      // The first '=' splits the line, so a=b=c gives the name a and the value b=c.
      const auto equals = line.find('=');
      if (equals == std::string_view::npos) continue;
      name = std::string(TrimLine(line.substr(0, equals)));
      rest = line.substr(equals);
    }
    const std::string value = ReadValueText(TrimLine(rest.substr(1)));
    bool replaced = false;
    // When a name is repeated the later value wins, but it keeps the place and spelling of the
    // first.
    for (auto& [key, stored] : current->Values) {
      if (SameText(key, name)) {
        stored = value;
        replaced = true;
        break;
      }
    }
    if (!replaced) current->Values.emplace_back(name, value);
  }
}

std::string TIniFile::SaveToString() const {
  std::string out;
  // Sections without values are written too; otherwise a key created by TRegistry::OpenKey would
  // vanish with the save.
  for (const auto& section : FSections) {
    if (!out.empty()) out += "\n";
    out += "[" + WriteText(section.Name) + "]\n";
    for (const auto& [name, value] : section.Values)
      out += WriteName(name) + "=" + WriteText(value) + "\n";
  }
  return out;
}

void TIniFile::UpdateFile() const {
  try {
    const std::string folder = ExtractFilePath(FFileName);
    if (!folder.empty() && !DirectoryExists(folder) && !ForceDirectories(folder)) {
      throw EIniError("Cannot create the folder [" + folder + "]");
    }
    AtomicWriteFile(FFileName, SaveToString());
  } catch (const EFileError& e) {
    throw EIniError(e.Message());
  }
}

// The pointer leads into FSections and holds only until a section is added or erased.
const TIniFile::TSection* TIniFile::Find(std::string_view section) const {
  for (const auto& s : FSections) {
    if (SameText(s.Name, section)) return &s;
  }
  return nullptr;
}

TIniFile::TSection* TIniFile::Find(std::string_view section) {
  return const_cast<TSection*>(static_cast<const TIniFile*>(this)->Find(section));
}

// nullptr means a missing section or name, which lets callers tell that from a stored empty text.
const std::string* TIniFile::FindValue(std::string_view section, std::string_view name) const {
  const TSection* s = Find(section);
  if (s == nullptr) return nullptr;
  for (const auto& [key, value] : s->Values) {
    if (SameText(key, name)) return &value;
  }
  return nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view name,
                                 std::string_view defaultValue) const {
  const std::string* value = FindValue(section, name);
  return value != nullptr ? *value : std::string(defaultValue);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view name, int defaultValue) const {
  const std::string* text = FindValue(section, name);
  int value = 0;
  // Takes what TryStrToInt takes, so a stored $1F or 0x1F reads as 31, while 12abc gives the
  // default.
  return text != nullptr && TryStrToInt(Trim(*text), value) ? value : defaultValue;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view name, bool defaultValue) const {
  const std::string* text = FindValue(section, name);
  if (text == nullptr) return defaultValue;
  // The words are tried before the number, since they would fail as integers. Any other word, or
  // an empty text, ends at the default.
  if (SameText(TrimLine(*text), "true")) return true;
  if (SameText(TrimLine(*text), "false")) return false;
  std::int64_t number = 0;
  return TryStrToInt64(Trim(*text), number) ? number != 0 : defaultValue;
}

double TIniFile::ReadFloat(std::string_view section, std::string_view name,
                           double defaultValue) const {
  const std::string* text = FindValue(section, name);
  double value = 0;
  return text != nullptr && TryStrToFloat(*text, value) ? value : defaultValue;
}

void TIniFile::WriteString(std::string_view section, std::string_view name,
                           std::string_view value) {
  // The section is created before Find, so `s` is not null and is not moved by the insertion.
  AddSection(section);
  TSection* s = Find(section);
  for (auto& [key, stored] : s->Values) {
    if (SameText(key, name)) {
      stored = std::string(value);
      return;
    }
  }
  s->Values.emplace_back(std::string(name), std::string(value));
}

void TIniFile::WriteInteger(std::string_view section, std::string_view name, int value) {
  WriteString(section, name, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view name, bool value) {
  WriteString(section, name, value ? "1" : "0");
}

void TIniFile::WriteFloat(std::string_view section, std::string_view name, double value) {
  char buffer[64];
  // to_chars ignores the locale, so the decimal separator is the '.' that TryStrToFloat expects.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  WriteString(section, name,
              error == std::errc()
                  ? std::string_view(buffer, static_cast<std::size_t>(end - buffer))
                  : "0");
}

bool TIniFile::SectionExists(std::string_view section) const {
  return Find(section) != nullptr;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view name) const {
  return FindValue(section, name) != nullptr;
}

// Answers copies of the names, which lets TRegistry::DeleteKey erase sections while it walks the
// list.
std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const auto& s : FSections) names.push_back(s.Name);
  return names;
}

// An empty list stands for a missing section as well as for one without values.
std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> names;
  if (const TSection* s = Find(section)) {
    for (const auto& value : s->Values) names.push_back(value.first);
  }
  return names;
}

void TIniFile::AddSection(std::string_view section) {
  if (Find(section) == nullptr) FSections.push_back({std::string(section), {}});
}

void TIniFile::EraseSection(std::string_view section) {
  std::erase_if(FSections, [&](const TSection& s) { return SameText(s.Name, section); });
}

// The section stays even when its last value goes, so the key still exists for TRegistry.
void TIniFile::DeleteKey(std::string_view section, std::string_view name) {
  if (TSection* s = Find(section)) {
    std::erase_if(s->Values, [&](const auto& value) { return SameText(value.first, name); });
  }
}

// --- TRegistry --------------------------------------------------------------------

TRegistry::TRegistry(ERegRoot root) : FRoot(root) {}

// The environment is read on each call, so a changed variable moves the store from the next
// operation on. A variable set to an empty text counts as not set.
std::string TRegistry::ConfigFolder() {
  if (const char* dir = std::getenv("TAVELORIX_CONFIG_DIR"); dir != nullptr && *dir != '\0') {
    return IncludeTrailingPathDelimiter(dir);
  }
  // A relative XDG_CONFIG_HOME is passed over, as the XDG base directory rules require.
  if (const char* dir = std::getenv("XDG_CONFIG_HOME"); dir != nullptr && dir[0] == '/') {
    return IncludeTrailingPathDelimiter(dir) + "Tavelorix/";
  }
  const char* home = std::getenv("HOME");
  return IncludeTrailingPathDelimiter(home != nullptr ? home : "") + ".config/Tavelorix/";
}

std::string TRegistry::FileName() const {
  return ConfigFolder() +
         (FRoot == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE.ini" : "HKEY_CURRENT_USER.ini");
}

void TRegistry::SetRootKey(ERegRoot root) {
  // The open path and its read-only state belong to the old root, so they are dropped before the
  // switch.
  CloseKey();
  FRoot = root;
}

std::string TRegistry::Resolve(std::string_view key) const {
  if (!key.empty() && key.front() == '\\') return CanonicalKey(key);
  // Joining may double the backslash, which CanonicalKey removes: with no key open, "a" becomes
  // \\a and then \a. With \Software open, "KVT\1.0" gives \Software\KVT\1.0, and an empty key
  // names the open key itself.
  return CanonicalKey(Section() + "\\" + std::string(key));
}

// Values of the root live in the section "\", so a file section is named even while no key is
// open.
std::string TRegistry::Section() const {
  return FCurrentPath.empty() ? "\\" : FCurrentPath;
}

void TRegistry::CheckWritable() const {
  if (FReadOnly) throw ERegistryError("The key [" + Section() + "] is open for reading only");
}

bool TRegistry::KeyExists(std::string_view key) const {
  const std::string path = Resolve(key);
  if (path == "\\") return true;
  std::lock_guard lock(gRegistryLock);
  const TIniFile ini(FileName());
  for (const auto& section : ini.ReadSections()) {
    // A key also exists when only something below it is stored: the section \a\b is enough for \a.
    if (SameText(section, path) || IsBelow(section, path)) return true;
  }
  return false;
}

bool TRegistry::OpenKey(std::string_view key, bool canCreate) {
  const std::string path = Resolve(key);
  // KeyExists takes and releases gRegistryLock, so it must run before the write lock. If another
  // program creates the key in between, AddSection finds it and changes nothing.
  if (!KeyExists(path)) {
    if (!canCreate) return false;
    const TRegistryWriteLock lock(FileName());
    TIniFile ini(FileName());
    ini.AddSection(path);
    ini.UpdateFile();
  }
  // Set only after the creation succeeded, so an exception or a false answer leaves the previous
  // key open.
  FCurrentPath = path;
  FReadOnly = false;
  return true;
}

bool TRegistry::OpenKeyReadOnly(std::string_view key) {
  const std::string path = Resolve(key);
  if (!KeyExists(path)) return false;
  FCurrentPath = path;
  FReadOnly = true;
  return true;
}

void TRegistry::CloseKey() {
  FCurrentPath.clear();
  FReadOnly = false;
}

bool TRegistry::ValueExists(std::string_view name) const {
  std::lock_guard lock(gRegistryLock);
  return TIniFile(FileName()).ValueExists(Section(), name);
}

std::vector<std::string> TRegistry::GetValueNames() const {
  std::lock_guard lock(gRegistryLock);
  return TIniFile(FileName()).ReadSection(Section());
}

std::vector<std::string> TRegistry::GetKeyNames() const {
  const std::string path = Section();
  std::vector<std::string> names;
  std::lock_guard lock(gRegistryLock);
  const TIniFile ini(FileName());
  for (const auto& section : ini.ReadSections()) {
    if (!IsBelow(section, path)) continue;
    const std::size_t start = path == "\\" ? 1 : path.size() + 1;
    // Cuts out the one path part after the open key: for \a and the section \a\b\c, `start` is 3
    // and the next backslash is at 4, giving b. Without a further backslash the count becomes huge
    // and substr stops at the end.
    const std::string name = section.substr(start, section.find('\\', start) - start);
    bool known = false;
    // \a\b and \a\b\c both yield b, so names already listed are skipped, without regard to letter
    // case.
    for (const auto& existing : names) known = known || SameText(existing, name);
    if (!known) names.push_back(name);
  }
  return names;
}

std::string TRegistry::ReadString(std::string_view name) const {
  std::lock_guard lock(gRegistryLock);
  return TIniFile(FileName()).ReadString(Section(), name, "");
}

void TRegistry::WriteString(std::string_view name, std::string_view value) {
  // Checked before the lock, so a refused write neither waits nor creates the lock file.
  CheckWritable();
  const TRegistryWriteLock lock(FileName());
  // Loaded only once the lock is held; a copy read earlier could miss another program's change and
  // undo it when saved.
  TIniFile ini(FileName());
  ini.WriteString(Section(), name, value);
  ini.UpdateFile();
}

int TRegistry::ReadInteger(std::string_view name) const {
  std::string text;
  {
    std::lock_guard lock(gRegistryLock);
    const TIniFile ini(FileName());
    // The test and the read use the same loaded file, so the value cannot disappear between them.
    if (!ini.ValueExists(Section(), name)) {
      throw ERegistryError("The value [" + std::string(name) + "] does not exist in [" + Section() +
                           "]");
    }
    text = ini.ReadString(Section(), name, "");
  }
  int value = 0;
  if (!TryStrToInt(Trim(text), value)) {
    throw ERegistryError("The value [" + std::string(name) + "] of [" + Section() +
                         "] is not an integer");
  }
  return value;
}

void TRegistry::WriteInteger(std::string_view name, int value) {
  WriteString(name, std::to_string(value));
}

bool TRegistry::ReadBool(std::string_view name) const {
  // Only integers count here: unlike TIniFile::ReadBool, a stored "true" raises ERegistryError.
  return ReadInteger(name) != 0;
}

void TRegistry::WriteBool(std::string_view name, bool value) {
  WriteInteger(name, value ? 1 : 0);
}

bool TRegistry::DeleteValue(std::string_view name) {
  CheckWritable();
  const TRegistryWriteLock lock(FileName());
  TIniFile ini(FileName());
  // Returning here leaves the file untouched when there is nothing to delete.
  if (!ini.ValueExists(Section(), name)) return false;
  ini.DeleteKey(Section(), name);
  ini.UpdateFile();
  return true;
}

bool TRegistry::DeleteKey(std::string_view key) {
  CheckWritable();
  const std::string path = Resolve(key);
  // The root cannot be deleted; without this test every section below it would go.
  if (path == "\\") return false;
  const TRegistryWriteLock lock(FileName());
  TIniFile ini(FileName());
  bool removed = false;
  for (const auto& section : ini.ReadSections()) {
    // Sub-keys are sections of their own and have to be removed one by one. FCurrentPath is not
    // changed, so when the open key is among them a later WriteString creates its section again.
    if (SameText(section, path) || IsBelow(section, path)) {
      ini.EraseSection(section);
      removed = true;
    }
  }
  if (removed) ini.UpdateFile();
  return removed;
}

}  // namespace base
