#pragma once

#include <string>

namespace query {

class TYOLStatements;

// Loads the script files a script includes: each file is parsed once and kept under its full
// name, and the loader remembers which file draws on which.
class TYOLIncludeLoader {
 public:
  virtual ~TYOLIncludeLoader() = default;
  // Parses the file unless it is loaded already; a missing file raises EYOLException
  // "文件[%s]不存在".
  virtual void Load(const std::string& fileName) = 0;
  // The statements of a loaded file; nil when it was not loaded.
  virtual const TYOLStatements* FindFileStatements(const std::string& fileName) const = 0;
  virtual void AddDependency(const std::string& parentFile, const std::string& fileName) = 0;
};

}  // namespace query
