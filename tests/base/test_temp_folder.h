#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

// A fresh folder below the system temporary folder, removed with its content at the end.
class TTestTempFolder {
 public:
  TTestTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zebtest-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = pattern + "/";
  }
  ~TTestTempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  TTestTempFolder(const TTestTempFolder&) = delete;
  TTestTempFolder& operator=(const TTestTempFolder&) = delete;

  // The folder with a trailing '/'.
  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& name) const { return FPath + name; }

  // Writes a file below the folder, creating its parent folders.
  std::string Write(const std::string& name, const std::string& content) const {
    const std::filesystem::path path = FPath + name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  std::string FPath;
};
