#pragma once

// The recent-file list of the main form: the newest file first, at most MaxCount entries.
// It is kept in the settings store under the key the main form names, one value per entry
// ("MRU1" for the newest, "MRU2", ...).
//
// File names compare exactly: on this system two names that differ only in letter case are
// two files.

#include <functional>
#include <string>
#include <vector>

namespace orva {

inline constexpr char kRecentFilesPrefix[] = "MRU";

class TORVARecentFiles {
 public:
  explicit TORVARecentFiles(int maxCount = 4);

  int MaxCount() const { return FMaxCount; }
  // Drops the entries beyond the new maximum (at least 0).
  void SetMaxCount(int maxCount);

  // Puts the file at the top (moving it when listed); blank names are ignored.
  void Add(const std::string& fileName);
  void Remove(const std::string& fileName);
  void Clear();
  const std::vector<std::string>& Items() const { return FItems; }
  // One file per line.
  std::string Text() const;

  // Reads "MRU1".."MRU<MaxCount>" of the key of the current user's settings.
  void LoadFromRegistry(const std::string& key);
  // Replaces the key's "MRU" values by the list; raises base::ERegistryError (or
  // base::EIniError) when the store cannot be written.
  void SaveToRegistry(const std::string& key) const;

  // Called after every change of the list.
  std::function<void()> OnChange;

 private:
  void Changed();

  int FMaxCount;
  std::vector<std::string> FItems;
};

}  // namespace orva
