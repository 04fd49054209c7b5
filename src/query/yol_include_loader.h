#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/hash.h"

namespace query {

class TYOLStatements;

// Loads the script files a script includes or uses: each file is parsed once and kept under
// its full name, and the loader remembers which file draws on which. Reading a file only once
// also ends include cycles. The loader's caller owns it.
class TYOLIncludeLoader {
 public:
  // One loaded file and the files it draws on (indexes of entries, in the order linked).
  struct TDependency {
    std::string FileName;
    std::vector<int> Children;
  };

  TYOLIncludeLoader();
  virtual ~TYOLIncludeLoader();
  TYOLIncludeLoader(const TYOLIncludeLoader&) = delete;
  TYOLIncludeLoader& operator=(const TYOLIncludeLoader&) = delete;

  // Unless the file is loaded already: reads and parses it, keeps it, and loads the files it
  // uses or includes in turn (names inside it are taken in its own folder). A missing file
  // raises EYOLException "文件[%s]不存在"; a parse error goes on, and files loaded before stay.
  virtual void Load(const std::string& fileName);
  // The statements of a loaded file; nil when it was not loaded.
  virtual const TYOLStatements* FindFileStatements(const std::string& fileName) const;
  // Links the child's entry to the parent's; names not loaded are passed over.
  virtual void AddDependency(const std::string& parentFile, const std::string& fileName);
  // Keeps the statements under the name and gives the file its dependency entry.
  void AddFile(const std::string& fileName, std::unique_ptr<TYOLStatements> statements);
  // False for an empty name, true for an existing file; "文件[%s]不存在" at 1 otherwise.
  static bool RequireFile(const std::string& fileName);

  int FileCount() const { return static_cast<int>(FFiles.size()); }
  const std::vector<TDependency>& Dependencies() const { return FDependencies; }

 private:
  base::TStrKeyHash<int> FFileIndex{64, false, base::TKeyCase::Sensitive};
  std::vector<std::unique_ptr<TYOLStatements>> FFiles;
  std::vector<TDependency> FDependencies;
};

}  // namespace query
