#pragma once

// Shape-font files written byte by byte for the tests, following the file layouts: a shapes
// file (shape numbers 1..255 by character), a big font with escape ranges and an extended big
// font. Each shape is given as its definition bytes after the name ("" name).

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace view::gl::test {

using TShapeBytes = std::vector<std::pair<unsigned, std::string>>;

inline void ShxPut16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

// Definition: name "" then the codes, then code 0.
inline std::string ShxDef(std::initializer_list<int> codes) {
  std::string d(1, '\0');
  for (int c : codes) d += static_cast<char>(c);
  d += '\0';
  return d;
}

inline std::string ShxInfo(const std::string& name, std::initializer_list<int> tail) {
  std::string d = name;
  d += '\0';
  for (int c : tail) d += static_cast<char>(c);
  return d;
}

// "AutoCAD-86 shapes 1.0" file: header (24), first/last (2+2), count (2), index, definitions.
inline std::string ShxShapesFile(const TShapeBytes& shapes, int above = 6, int below = 2) {
  std::string f = std::string("AutoCAD-86 shapes 1.0\r\n\x1A", 24);
  TShapeBytes all = {{0, ShxInfo("test", {above, below, 0, 0})}};
  all.insert(all.end(), shapes.begin(), shapes.end());
  ShxPut16(f, 0);
  ShxPut16(f, 255);
  ShxPut16(f, static_cast<unsigned>(all.size()));
  for (const auto& [n, def] : all) {
    ShxPut16(f, n);
    ShxPut16(f, static_cast<unsigned>(def.size()));
  }
  for (const auto& s : all) f += s.second;
  return f;
}

// "AutoCAD-86 bigfont 1.0" file: header (25), unused (2), count (2), ranges (2 + 4 each),
// index entries of 8 bytes, definitions. info is the font-info definition.
inline std::string ShxBigFile(const TShapeBytes& shapes, const std::string& info,
                              std::vector<std::pair<unsigned, unsigned>> ranges) {
  std::string f = std::string("AutoCAD-86 bigfont 1.0\r\n\x1A", 25);
  TShapeBytes all = {{0, info}};
  all.insert(all.end(), shapes.begin(), shapes.end());
  ShxPut16(f, 0);
  ShxPut16(f, static_cast<unsigned>(all.size()));
  ShxPut16(f, static_cast<unsigned>(ranges.size()));
  for (auto [a, b] : ranges) {
    ShxPut16(f, a);
    ShxPut16(f, b);
  }
  unsigned offset = static_cast<unsigned>(f.size() + 8 * all.size());
  for (const auto& [n, def] : all) {
    ShxPut16(f, n);
    ShxPut16(f, static_cast<unsigned>(def.size()));
    ShxPut16(f, offset & 0xFFFF);
    ShxPut16(f, offset >> 16);
    offset += static_cast<unsigned>(def.size());
  }
  for (const auto& s : all) f += s.second;
  return f;
}

inline void ShxWrite(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder below the system's temporary folder.
inline std::filesystem::path ShxTempFolder(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("shx_test_" + name + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace view::gl::test
