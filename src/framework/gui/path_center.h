#pragma once

// The folders the file dialogs remember, one per purpose ("ProjectPath", ...), kept in the
// settings store by the main form. One path centre exists per process.

#include <string>
#include <utility>
#include <vector>

#include "base/registry.h"

namespace orva {

class TORVAPathCenter {
 public:
  // The remembered folder of name; else defaultFolder; else the centre's default folder.
  std::string GetFolder(const std::string& name, const std::string& defaultFolder) const;
  // An empty folder forgets the name.
  void SetFolder(const std::string& name, const std::string& folder);
  void SetDefaultFolder(const std::string& folder) { FDefaultFolder = folder; }
  const std::string& DefaultFolder() const { return FDefaultFolder; }
  // Every value of the key (created when missing) as name = folder; an unusable store leaves
  // the centre unchanged.
  void LoadFromRegistry(base::ERegRoot root, const std::string& key);
  // Writes every pair as a value of the key; an unusable store writes nothing.
  void SaveToRegistry(base::ERegRoot root, const std::string& key) const;
  const std::vector<std::pair<std::string, std::string>>& Paths() const { return FPaths; }
  void Clear() { FPaths.clear(); }

 private:
  std::vector<std::pair<std::string, std::string>> FPaths;
  std::string FDefaultFolder;
};

namespace ORVADialogs {

// The process-wide path centre.
TORVAPathCenter& PathCenter();
void SetDefaultFolder(const std::string& folder);
void LoadPaths(base::ERegRoot root, const std::string& key);
void SavePaths(base::ERegRoot root, const std::string& key);

}  // namespace ORVADialogs

}  // namespace orva
