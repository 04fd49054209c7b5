#pragma once

// Helpers of the framework tests: the engine, and a sandbox that points every folder the
// program uses (temporary, data, documents, settings) into a fresh temporary folder.

#include <stdlib.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/zip_file.h"
#include "engine/engine.h"
#include "platform/engine_loader.h"

namespace orva::test {

inline std::shared_ptr<zeb::IZEBEngine> Engine() {
  return zeb::ZEBEngineUtils::GetEngine("");
}

// The entry names of a zip archive, in the order they are stored.
inline std::vector<std::string> ZipEntryNames(const std::string& archive) {
  base::TZipFile zip;
  zip.Open(archive);
  std::vector<std::string> names;
  for (int i = 0; i < zip.Count(); ++i) names.push_back(zip.Entry(i).Name());
  return names;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// The bytes of a zip archive of stored entries, written by hand so that entry names no
// zip writer of ours would accept ("../x", "/etc/x") can be tried.
inline std::string RawZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  auto u16 = [](std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  };
  auto u32 = [&](std::string& out, unsigned long v) {
    u16(out, v & 0xFFFF);
    u16(out, (v >> 16) & 0xFFFF);
  };
  std::string body;
  std::string directory;
  for (const auto& [name, data] : entries) {
    const unsigned long crc =
        ::crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    const unsigned long offset = body.size();
    u32(body, 0x04034b50);
    u16(body, 20), u16(body, 0), u16(body, 0), u16(body, 0), u16(body, 0);
    u32(body, crc), u32(body, data.size()), u32(body, data.size());
    u16(body, name.size()), u16(body, 0);
    body += name + data;
    u32(directory, 0x02014b50);
    u16(directory, 20), u16(directory, 20), u16(directory, 0), u16(directory, 0);
    u16(directory, 0), u16(directory, 0);
    u32(directory, crc), u32(directory, data.size()), u32(directory, data.size());
    u16(directory, name.size()), u16(directory, 0), u16(directory, 0), u16(directory, 0);
    u16(directory, 0), u32(directory, 0), u32(directory, offset);
    directory += name;
  }
  std::string out = body + directory;
  u32(out, 0x06054b50);
  u16(out, 0), u16(out, 0), u16(out, entries.size()), u16(out, entries.size());
  u32(out, directory.size()), u32(out, body.size()), u16(out, 0);
  return out;
}

// Every root folder of the program below one fresh folder, restored at the end:
//   Root() + "tmp/"   temporary folder (TMPDIR)
//   Root() + "data/"  data home, parent of the common data folder (XDG_DATA_HOME)
//   Root() + "docs/"  documents, parent of the projects folder (XDG_DOCUMENTS_DIR)
//   Root() + "config/"  settings (TAVELORIX_CONFIG_DIR)
class TSandbox {
 public:
  TSandbox() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvatest-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FRoot = pattern + "/";
    Set("TMPDIR", "tmp/");
    Set("XDG_DATA_HOME", "data/");
    Set("XDG_DOCUMENTS_DIR", "docs/");
    Set("TAVELORIX_CONFIG_DIR", "config/");
  }
  ~TSandbox() {
    for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
    std::error_code ec;
    std::filesystem::remove_all(FRoot, ec);
  }
  TSandbox(const TSandbox&) = delete;
  TSandbox& operator=(const TSandbox&) = delete;

  const std::string& Root() const { return FRoot; }
  std::string Temp() const { return FRoot + "tmp/"; }
  std::string operator/(const std::string& name) const { return FRoot + name; }

  // The folders below the temporary folder (the work folders of open containers).
  std::vector<std::string> TempEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Temp())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

 private:
  void Set(const char* name, const std::string& sub) {
    const char* old = ::getenv(name);
    FSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    std::filesystem::create_directories(FRoot + sub);
    ::setenv(name, (FRoot + sub).c_str(), 1);
  }

  std::string FRoot;
  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

}  // namespace orva::test
