/*
 * Reads script files, parses each name once and keeps the statements together with a graph of
 * which file includes which. Load records a file and then lets its statements collect their own
 * includes through the same loader. AddDependency links only files that are already recorded.
 */
#include "query/yol_include_loader.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/format.h"
#include "query/yol_exception.h"
#include "query/yol_parser.h"

namespace query {

TYOLIncludeLoader::TYOLIncludeLoader() = default;
TYOLIncludeLoader::~TYOLIncludeLoader() = default;

bool TYOLIncludeLoader::RequireFile(const std::string& fileName) {
  if (fileName.empty()) return false;
  std::error_code error;
  if (std::filesystem::is_regular_file(fileName, error)) return true;
  throw EYOLException(base::Format("文件[%s]不存在", {fileName}), 1);
}

void TYOLIncludeLoader::Load(const std::string& fileName) {
  if (!RequireFile(fileName) || FFileIndex.FindNode(fileName)) return;
  std::ifstream in(fileName, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in.good() && !in.eof()) {
    throw EYOLException(base::Format("文件[%s]不存在", {fileName}), 1);
  }
  std::unique_ptr<TYOLStatements> statements;
  {
    // The map lives for the parse only, so the stored statements must not rely on it later.
    TYOLMapInfos map;
    statements = TYOLParser::Parse(text.str(), &map, 1);
  }
  TYOLStatements& parsed = *statements;
  // Recorded before its includes are collected, so a file that leads back to itself meets the
  // index test above and stops there. The move passes on the pointer, so parsed stays valid.
  AddFile(fileName, std::move(statements));
  parsed.CollectIncludes(*this, std::filesystem::path(fileName).parent_path().string(), fileName);
}

const TYOLStatements* TYOLIncludeLoader::FindFileStatements(const std::string& fileName) const {
  const auto* node = FFileIndex.FindNode(fileName);
  return node ? FFiles[static_cast<std::size_t>(node->Value)].get() : nullptr;
}

void TYOLIncludeLoader::AddDependency(const std::string& parentFile, const std::string& fileName) {
  const auto* parent = FFileIndex.FindNode(parentFile);
  const auto* child = FFileIndex.FindNode(fileName);
  if (!parent || !child) return;
  FDependencies[static_cast<std::size_t>(parent->Value)].Children.push_back(child->Value);
}

void TYOLIncludeLoader::AddFile(const std::string& fileName,
                                std::unique_ptr<TYOLStatements> statements) {
  if (FFileIndex.FindNode(fileName)) return;
  // One index serves both vectors: the third file is 2 in each.
  const int index = static_cast<int>(FFiles.size());
  FFiles.push_back(std::move(statements));
  FDependencies.push_back({fileName, {}});
  FFileIndex.Add(fileName, index);
}

}  // namespace query
