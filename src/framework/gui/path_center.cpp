/*
 * Keeps a list of named folders and copies it to and from the registry. The functions in
 * ORVADialogs act on a single shared centre, while GetFolder and SetFolder search the list in
 * order, matching names with SameText. Loading goes through SetFolder, so stored values replace
 * those of the same name and leave other names alone.
 */
#include "framework/gui/path_center.h"

#include <algorithm>

#include "base/exception.h"
#include "base/str_utils.h"

namespace orva {

std::string TORVAPathCenter::GetFolder(const std::string& name,
                                       const std::string& defaultFolder) const {
  for (const auto& [key, folder] : FPaths) {
    if (base::SameText(key, name) && !folder.empty()) return folder;
  }
  // With the name unset, defaultFolder "/a" and FDefaultFolder "/b" the answer is "/a"; an empty
  // defaultFolder gives "/b".
  return defaultFolder.empty() ? FDefaultFolder : defaultFolder;
}

void TORVAPathCenter::SetFolder(const std::string& name, const std::string& folder) {
  auto it = std::find_if(FPaths.begin(), FPaths.end(),
                         [&](const auto& pair) { return base::SameText(pair.first, name); });
  if (folder.empty()) {
    if (it != FPaths.end()) FPaths.erase(it);
  } else if (it != FPaths.end()) {
    // Only the folder changes; the name keeps its first spelling.
    it->second = folder;
  } else {
    FPaths.emplace_back(name, folder);
  }
}

void TORVAPathCenter::LoadFromRegistry(base::ERegRoot root, const std::string& key) {
  try {
    base::TRegistry registry(root);
    if (!registry.OpenKey(key, true)) return;
    // An empty stored value removes the name, as SetFolder does for any empty folder.
    for (const auto& name : registry.GetValueNames()) SetFolder(name, registry.ReadString(name));
  } catch (const base::Exception&) {
    // The dialogs then start in their default folders.
  }
}

void TORVAPathCenter::SaveToRegistry(base::ERegRoot root, const std::string& key) const {
  try {
    base::TRegistry registry(root);
    if (!registry.OpenKey(key, true)) return;
    for (const auto& [name, folder] : FPaths) registry.WriteString(name, folder);
  } catch (const base::Exception&) {
    // Remembered folders are a convenience; losing them must not stop the program closing.
  }
}

namespace ORVADialogs {

TORVAPathCenter& PathCenter() {
  static TORVAPathCenter center;
  return center;
}

void SetDefaultFolder(const std::string& folder) {
  PathCenter().SetDefaultFolder(folder);
}

void LoadPaths(base::ERegRoot root, const std::string& key) {
  PathCenter().LoadFromRegistry(root, key);
}

void SavePaths(base::ERegRoot root, const std::string& key) {
  PathCenter().SaveToRegistry(root, key);
}

}  // namespace ORVADialogs

}  // namespace orva
