// Writes the two shape-font files of the views' single-line text:
//   txt.shx     the printable ASCII characters 32..126, converted from a stroke font in the
//               Hershey ".jhf" text form (the Roman simplex font);
//   gbcbig.shx  a big font for GBK double-byte codes (lead bytes 0x81..0xFE) holding the
//               few symbols of our own text source (data/fonts/bigfont.glyphs).
// Usage: shxfontgen <font.jhf> <bigfont.glyphs> <output folder>
//
// Glyphs are written in the source's units (capital height 21) under a scale of 2/7, so
// that a capital stands 6 font units above the baseline: each definition starts with the
// codes 4,2 (scale x 2) and 3,7 (scale / 7). Strokes are pen-up moves (code 8) followed by
// pen-down runs (code 9); the pen ends at the glyph's advance on the baseline.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TPoint {
  int X = 0;
  int Y = 0;
};

struct TGlyph {
  int Advance = 0;
  std::vector<std::vector<TPoint>> Strokes;  // y up from the baseline, x from the left
};

constexpr int kAbove = 6;
constexpr int kBelow = 2;
// Baseline of the Hershey Roman fonts (y grows downwards there).
constexpr int kHersheyBaseline = 9;

void Put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, unsigned v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

bool FitsByte(int v) {
  return v >= -127 && v <= 127;
}

// The shape bytes of a glyph (without its name), ending with code 0.
bool GlyphBytes(const TGlyph& glyph, std::string& out) {
  out = {4, 2, 3, 7};
  TPoint pen;
  auto move = [&](const TPoint& to, bool draw) {
    int dx = to.X - pen.X, dy = to.Y - pen.Y;
    if (!FitsByte(dx) || !FitsByte(dy)) return false;
    if (dx == 0 && dy == 0) return true;
    if (!draw) {
      out += {2, 8, static_cast<char>(dx), static_cast<char>(dy)};
    } else {
      out += {1, 8, static_cast<char>(dx), static_cast<char>(dy)};
    }
    pen = to;
    return true;
  };
  for (const auto& stroke : glyph.Strokes) {
    if (stroke.empty()) continue;
    if (!move(stroke[0], false)) return false;
    if (stroke.size() == 1) continue;
    out += {1, 9};
    for (std::size_t i = 1; i < stroke.size(); ++i) {
      int dx = stroke[i].X - pen.X, dy = stroke[i].Y - pen.Y;
      if (!FitsByte(dx) || !FitsByte(dy)) return false;
      if (dx == 0 && dy == 0) continue;
      out += {static_cast<char>(dx), static_cast<char>(dy)};
      pen = stroke[i];
    }
    out += {0, 0};
  }
  if (!move({glyph.Advance, 0}, false)) return false;
  out += '\0';
  return true;
}

// One ".jhf" record: id (5), vertex count (3), then pairs of characters, each coordinate
// being its character minus 'R'; the first pair is the left and right margin and " R" lifts
// the pen. A record may run over several lines.
std::map<int, TGlyph> ReadHershey(const std::string& file) {
  std::ifstream in(file);
  std::map<int, TGlyph> glyphs;
  if (!in) return glyphs;
  std::string line;
  int ascii = 32;
  while (std::getline(in, line)) {
    if (line.size() < 8) continue;
    int count = std::stoi(line.substr(5, 3));
    std::string pairs = line.substr(8);
    while (static_cast<int>(pairs.size()) < 2 * count && std::getline(in, line)) pairs += line;
    if (static_cast<int>(pairs.size()) < 2 * count) break;
    int left = pairs[0] - 'R';
    int right = pairs[1] - 'R';
    TGlyph g;
    g.Advance = right - left;
    g.Strokes.emplace_back();
    for (int i = 1; i < count; ++i) {
      char cx = pairs[2 * i], cy = pairs[2 * i + 1];
      if (cx == ' ' && cy == 'R') {
        g.Strokes.emplace_back();
        continue;
      }
      g.Strokes.back().push_back({cx - 'R' - left, kHersheyBaseline - (cy - 'R')});
    }
    glyphs[ascii++] = g;
    if (ascii > 126) break;
  }
  return glyphs;
}

// Lines "glyph <hex code> <advance>" followed by "stroke x,y x,y ..." lines; '#' comments.
std::map<unsigned, TGlyph> ReadBigSource(const std::string& file) {
  std::ifstream in(file);
  std::map<unsigned, TGlyph> glyphs;
  std::string line;
  TGlyph* current = nullptr;
  while (std::getline(in, line)) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    if (word == "glyph") {
      std::string code;
      int advance = 0;
      words >> code >> advance;
      current = &glyphs[static_cast<unsigned>(std::stoul(code, nullptr, 16))];
      current->Advance = advance;
    } else if (word == "stroke" && current) {
      std::vector<TPoint> stroke;
      std::string point;
      while (words >> point) {
        auto comma = point.find(',');
        stroke.push_back({std::stoi(point.substr(0, comma)), std::stoi(point.substr(comma + 1))});
      }
      current->Strokes.push_back(stroke);
    }
  }
  return glyphs;
}

std::string FontInfo(const std::string& name) {
  std::string def = name;
  def += '\0';
  def += {static_cast<char>(kAbove), static_cast<char>(kBelow), 0, 0};
  return def;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: shxfontgen <font.jhf> <bigfont.glyphs> <output folder>\n";
    return 2;
  }
  std::map<int, TGlyph> normal = ReadHershey(argv[1]);
  if (normal.size() != 95) {
    std::cerr << argv[1] << ": expected 95 glyphs (ASCII 32..126), read " << normal.size() << "\n";
    return 1;
  }
  std::map<unsigned, TGlyph> big = ReadBigSource(argv[2]);
  if (big.empty()) {
    std::cerr << argv[2] << ": no glyphs\n";
    return 1;
  }
  const std::string folder = std::string(argv[3]) + "/";

  // Normal font.
  std::vector<std::pair<unsigned, std::string>> defs;
  defs.emplace_back(0, FontInfo("Tavelorix single-line (Hershey Roman simplex)"));
  for (const auto& [code, glyph] : normal) {
    std::string bytes;
    if (!GlyphBytes(glyph, bytes)) {
      std::cerr << argv[1] << ": glyph " << code << " does not fit the shape bytes\n";
      return 1;
    }
    defs.emplace_back(code, std::string(1, '\0') + bytes);
  }
  std::string shapes = "AutoCAD-86 shapes 1.0\r\n\x1A";
  Put16(shapes, 0);
  Put16(shapes, 126);
  Put16(shapes, static_cast<unsigned>(defs.size()));
  for (const auto& [code, def] : defs) {
    Put16(shapes, code);
    Put16(shapes, static_cast<unsigned>(def.size()));
  }
  for (const auto& d : defs) shapes += d.second;

  // Big font.
  std::vector<std::pair<unsigned, std::string>> bigDefs;
  bigDefs.emplace_back(0, FontInfo("Tavelorix single-line symbols"));
  for (const auto& [code, glyph] : big) {
    std::string bytes;
    if (!GlyphBytes(glyph, bytes)) {
      std::cerr << argv[2] << ": glyph " << std::hex << code << " does not fit the shape bytes\n";
      return 1;
    }
    bigDefs.emplace_back(code, std::string(1, '\0') + bytes);
  }
  std::string bigFont = "AutoCAD-86 bigfont 1.0\r\n\x1A";
  Put16(bigFont, static_cast<unsigned>(bigDefs.size()));
  Put16(bigFont, static_cast<unsigned>(bigDefs.size()));
  Put16(bigFont, 1);
  Put16(bigFont, 0x81);
  Put16(bigFont, 0xFE);
  unsigned offset = static_cast<unsigned>(bigFont.size() + 8 * bigDefs.size());
  for (const auto& [code, def] : bigDefs) {
    Put16(bigFont, code);
    Put16(bigFont, static_cast<unsigned>(def.size()));
    Put32(bigFont, offset);
    offset += static_cast<unsigned>(def.size());
  }
  for (const auto& d : bigDefs) bigFont += d.second;

  if (!WriteFile(folder + "txt.shx", shapes) || !WriteFile(folder + "gbcbig.shx", bigFont)) {
    std::cerr << folder << ": cannot write the font files\n";
    return 1;
  }
  return 0;
}
