/*
 * Keeps file names newest first in one vector and calls OnChange when the list is altered. Adding,
 * removing and trimming touch memory only; loading replaces the list from the settings store, and
 * saving rewrites the store from it.
 */
#include "framework/gui/recent_files.h"

#include <algorithm>

#include "base/registry.h"
#include "base/str_utils.h"

namespace orva {

TORVARecentFiles::TORVARecentFiles(int maxCount) : FMaxCount(std::max(0, maxCount)) {}

void TORVARecentFiles::SetMaxCount(int maxCount) {
  FMaxCount = std::max(0, maxCount);
  if (static_cast<int>(FItems.size()) > FMaxCount) {
    FItems.resize(static_cast<std::size_t>(FMaxCount));
    Changed();
  }
}

void TORVARecentFiles::Add(const std::string& fileName) {
  if (base::Trim(fileName).empty()) return;
  // The old entry goes before the new one is inserted, so a listed file moves up without using a
  // second place: a, b, c with c added becomes c, a, b.
  FItems.erase(std::remove(FItems.begin(), FItems.end(), fileName), FItems.end());
  FItems.insert(FItems.begin(), fileName);
  if (static_cast<int>(FItems.size()) > FMaxCount)
    FItems.resize(static_cast<std::size_t>(FMaxCount));
  Changed();
}

void TORVARecentFiles::Remove(const std::string& fileName) {
  const auto end = std::remove(FItems.begin(), FItems.end(), fileName);
  if (end == FItems.end()) return;
  FItems.erase(end, FItems.end());
  Changed();
}

void TORVARecentFiles::Clear() {
  if (FItems.empty()) return;
  FItems.clear();
  Changed();
}

std::string TORVARecentFiles::Text() const {
  std::string text;
  for (const auto& item : FItems) text += item + "\n";
  return text;
}

void TORVARecentFiles::LoadFromRegistry(const std::string& key) {
  base::TRegistry registry(base::HKEY_CURRENT_USER);
  // A missing key leaves the present list alone and calls nothing.
  if (!registry.OpenKeyReadOnly(key)) return;
  std::vector<std::string> items;
  for (int i = 1; i <= FMaxCount; ++i) {
    const std::string name = kRecentFilesPrefix + std::to_string(i);
    // Gaps are skipped and close up: MRU1 and MRU3 alone load as two entries. Of duplicates the
    // lower number, the newer one, stays.
    if (!registry.ValueExists(name)) continue;
    const std::string file = registry.ReadString(name);
    if (!base::Trim(file).empty() && std::find(items.begin(), items.end(), file) == items.end()) {
      items.push_back(file);
    }
  }
  FItems = std::move(items);
  Changed();
}

void TORVARecentFiles::SaveToRegistry(const std::string& key) const {
  base::TRegistry registry(base::HKEY_CURRENT_USER);
  if (!registry.OpenKey(key, true))
    throw base::ERegistryError("cannot open the settings key " + key);
  // Old values go first; otherwise a list that shrank from four to two would leave MRU3 and MRU4
  // to be loaded again.
  for (const auto& name : registry.GetValueNames()) {
    if (base::StartsText(kRecentFilesPrefix, name)) registry.DeleteValue(name);
  }
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    registry.WriteString(kRecentFilesPrefix + std::to_string(i + 1), FItems[i]);
  }
}

void TORVARecentFiles::Changed() {
  if (OnChange) OnChange();
}

}  // namespace orva
