/*
 * Loads SHX stroke fonts of three file kinds and turns text into polyline vertices, each with a
 * bulge and a pen flag. LoadFromBytes picks a loader by signature; the loader indexes the
 * definitions as records that refer to the kept file bytes by offset, so FData must outlive their
 * use. For drawing, GetTextPolyline gets fonts from the list's cache and passes each code through
 * DrawGlyph to Glyph, which finds the record and runs its shape bytes in Interpret. Interpret
 * calls itself for sub-shapes, under limits on depth, steps and vertices. A glyph that fails
 * leaves no vertices behind, so the caller can draw a substitute.
 */
#include "view/gl/shx_font.h"

// Layout of the three file kinds (little-endian; shape numbers and byte counts unsigned 16-bit).
//
// Shapes ("AutoCAD-86 shapes 1.0" or "1.1", compared over 21 characters):
//   offset  size   content
//   0       24     signature text, CR LF, 0x1A
//   24      2      first shape number (not used)
//   26      2      last shape number (not used)
//   28      2      number of shapes N
//   30      4*N    index: shape number (2), byte count (2), in file order
//   30+4N   ...    the definitions in index order
//
// Big font ("AutoCAD-86 bigfont 1.0"):
//   0       25     signature text, CR LF, 0x1A
//   25      2      not used
//   27      2      number of index entries
//   29      2      number of escape ranges R
//   31      4*R    escape ranges: start (2), end (2)
//   31+4R   8 each index entries: shape number (2), byte count (2), definition offset (4)
//
// Unicode font ("AutoCAD-86 unifont 1.0"):
//   0       25     signature text, CR LF, 0x1A
//   25      4      number of shapes (low 16 bits); high 16 bits: number of the first record
//   29      2      byte count of the font-info definition
//   31      ...    the font-info definition
//   then    4+n    per further shape: number (2), byte count n (2), n definition bytes
//
// A definition is the shape's name ended by a 0 byte, then the shape bytes ending with code 0.
// The font info (shape 0) holds after its name: Above, Below, Modes, 0 (shapes, big font);
// height, 0, Modes, width, 0 (extended big font: name length + 6 bytes); Above, Below, Modes,
// Encoding, Type, 0 (unicode font).

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "base/str_utils.h"

namespace view::gl {

namespace {

constexpr double kShxPi = std::numbers::pi;

// The bytes are made unsigned before they are joined, or a byte of 0x80 and above would spread its
// sign into the high half. There is no range check here: callers make sure that both bytes exist.
std::uint16_t ShxU16(std::string_view d, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(d[at]) |
                                    (static_cast<std::uint8_t>(d[at + 1]) << 8));
}

std::uint32_t ShxU32(std::string_view d, std::size_t at) {
  return ShxU16(d, at) | (static_cast<std::uint32_t>(ShxU16(d, at + 2)) << 16);
}

std::string ShxUpper(std::string_view s) {
  std::string out(s);
  // toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Steps of the 16 vector directions, per unit length.
constexpr double kShxDir[16][2] = {{1, 0},  {1, 0.5},  {1, 1},  {0.5, 1},   {0, 1},   {-0.5, 1},
                                   {-1, 1}, {-1, 0.5}, {-1, 0}, {-1, -0.5}, {-1, -1}, {-0.5, -1},
                                   {0, -1}, {0.5, -1}, {1, -1}, {1, -0.5}};

}  // namespace

// Interpreter state shared by a glyph and its sub-shapes.
struct TsgSHXFont::TInterpretState {
  bool PenDown = true;
  // Set by code 14 and used up by the code after it.
  bool SkipNext = false;
  // Positions saved by code 5 for code 6, at most four.
  std::vector<std::pair<double, double>> Stack;
  // Codes run so far for the whole glyph, sub-shapes included, so nesting cannot get round the
  // step limit.
  int Steps = 0;
  std::vector<int> Chain;  // records being drawn, outermost first
};

// --- loading ------------------------------------------------------------------------------

bool TsgSHXFont::LoadFont() {
  std::error_code ec;
  // The size is checked before the buffer is allocated. A file that is missing, too large or
  // unreadable returns before LoadFromBytes, so what the font held before stays as it was.
  auto size = std::filesystem::file_size(FFileName, ec);
  if (ec || size > kSHXMaxFileSize) return false;
  std::ifstream in(FFileName, std::ios::binary);
  if (!in) return false;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
  return LoadFromBytes(std::move(bytes));
}

// Takes over the bytes and drops the previous records first, so a font can be loaded again. An
// unknown signature or a failed loader leaves it empty and not loaded, and Glyph then refuses each
// code.
bool TsgSHXFont::LoadFromBytes(std::string bytes) {
  FData = std::move(bytes);
  FRecords.clear();
  FEscapeRanges.clear();
  FCharMap.fill(-1);
  FAbove = FBelow = 0;
  FModes = FExtHeight = FExtWidth = 0;
  FIsExtended = false;
  FLoaded = false;
  std::string_view head(FData.data(), std::min<std::size_t>(FData.size(), 129));
  bool ok = false;
  if (head.substr(0, 21) == "AutoCAD-86 shapes 1.1" ||
      head.substr(0, 21) == "AutoCAD-86 shapes 1.0") {
    FFontKind = 0;
    ok = LoadShapes();
  } else if (head.substr(0, 22) == "AutoCAD-86 bigfont 1.0") {
    FFontKind = 1;
    ok = LoadBigFont();
  } else if (head.substr(0, 22) == "AutoCAD-86 unifont 1.0") {
    FFontKind = 2;
    ok = LoadUniFont();
  }
  if (!ok) {
    FRecords.clear();
    FData.clear();
    return false;
  }
  FLoaded = true;
  return true;
}

// Records stay in file order here, unlike in the other two kinds, because FCharMap holds their
// positions; sorting them would break the lookup.
bool TsgSHXFont::LoadShapes() {
  std::string_view d = FData;
  if (d.size() < 30) return false;
  std::size_t n = ShxU16(d, 28);
  std::size_t defs = 30 + 4 * n;
  if (defs > d.size()) return false;
  // The index stores no offsets, so they are summed from the byte counts. With 3 shapes the
  // definitions begin at 30 + 12 = 42, and if the first takes 20 bytes the second begins at 62.
  std::uint32_t offset = static_cast<std::uint32_t>(defs);
  for (std::size_t i = 0; i < n; ++i) {
    TsgSHXRecord r;
    r.ShapeNumber = ShxU16(d, 30 + 4 * i);
    r.ByteCount = ShxU16(d, 32 + 4 * i);
    r.FileOffset = offset;
    offset += r.ByteCount;
    // If a number occurs twice, the later record wins. Numbers above 255 keep a record but cannot
    // be looked up.
    if (r.ShapeNumber >= 1 && r.ShapeNumber <= 255) FCharMap[r.ShapeNumber] = static_cast<int>(i);
    FRecords.push_back(r);
  }
  // The first record is read as the font info whatever its number is.
  if (!FRecords.empty()) ReadFontInfo(FRecords[0], false);
  return true;
}

bool TsgSHXFont::LoadBigFont() {
  std::string_view d = FData;
  if (d.size() < 31) return false;
  std::size_t count = ShxU16(d, 27);
  std::size_t ranges = ShxU16(d, 29);
  std::size_t pos = 31;
  if (pos + 4 * ranges > d.size()) return false;
  for (std::size_t i = 0; i < ranges; ++i, pos += 4)
    FEscapeRanges.emplace_back(ShxU16(d, pos), ShxU16(d, pos + 2));
  std::uint32_t firstOffset = 0;
  // The stored count is only an upper bound: the loop also ends at the end of the data or at the
  // first definition.
  for (std::size_t i = 0; i < count && pos + 8 <= d.size(); ++i) {
    TsgSHXRecord r;
    r.ShapeNumber = ShxU16(d, pos);
    r.ByteCount = ShxU16(d, pos + 2);
    r.FileOffset = ShxU32(d, pos + 4);
    pos += 8;
    if (i == 0) firstOffset = r.FileOffset;
    // The index ends where the definitions begin.
    if (pos > firstOffset) break;
    // Only the first entry may carry number 0, the font info; later zeros are empty index slots.
    if (i > 0 && r.ShapeNumber == 0) continue;
    FRecords.push_back(r);
  }
  // Must run before the records are used by number, since it sets the heights and decides whether
  // code 7 has its extended form.
  for (const TsgSHXRecord& r : FRecords) {
    if (r.ShapeNumber != 0) continue;
    ReadFontInfo(r, true);
    break;
  }
  // FindRecord searches by halves and needs this order. The sort is stable, so among equal numbers
  // the one first in the file is found.
  std::stable_sort(
      FRecords.begin(), FRecords.end(),
      [](const TsgSHXRecord& a, const TsgSHXRecord& b) { return a.ShapeNumber < b.ShapeNumber; });
  return true;
}

bool TsgSHXFont::LoadUniFont() {
  std::string_view d = FData;
  if (d.size() < 31) return false;
  std::uint32_t n = ShxU32(d, 25);
  std::size_t count = n & 0xFFFF;
  TsgSHXRecord info;
  info.ShapeNumber = static_cast<std::uint16_t>(n >> 16);
  info.ByteCount = ShxU16(d, 29);
  info.FileOffset = 31;
  // The font info must be complete, or the load fails. The records after it are treated more
  // leniently: a header that does not fit ends the list, and a definition that is cut short is
  // refused later by ShapeBytes.
  if (31u + info.ByteCount > d.size()) return false;
  FRecords.push_back(info);
  std::size_t pos = 31u + info.ByteCount;
  // Starts at 1 because the font info counts as the first shape. If it takes 20 bytes, the next
  // record header is at 31 + 20 = 51.
  for (std::size_t i = 1; i < count && pos + 4 <= d.size(); ++i) {
    TsgSHXRecord r;
    r.ShapeNumber = ShxU16(d, pos);
    r.ByteCount = ShxU16(d, pos + 2);
    r.FileOffset = static_cast<std::uint32_t>(pos + 4);
    pos += 4u + r.ByteCount;
    FRecords.push_back(r);
  }
  // Font info: name, 0, Above, Below, Modes, Encoding, Type, 0.
  std::string_view def = d.substr(31, info.ByteCount);
  std::size_t zero = def.find('\0');
  if (zero != std::string_view::npos) {
    auto at = [&](std::size_t k) -> std::uint8_t {
      // Bytes beyond the end of the definition read as 0, so a short font info still gives defined
      // values.
      return zero + 1 + k < def.size() ? static_cast<std::uint8_t>(def[zero + 1 + k]) : 0;
    };
    FAbove = at(0);
    FBelow = at(1);
    FModes = at(2);
    FUniEncoding = at(3);
    FUniType = at(4);
  }
  std::stable_sort(
      FRecords.begin(), FRecords.end(),
      [](const TsgSHXRecord& a, const TsgSHXRecord& b) { return a.ShapeNumber < b.ShapeNumber; });
  return true;
}

// Leaves the metrics untouched if the definition starts outside the data or its name has no
// closing 0.
void TsgSHXFont::ReadFontInfo(const TsgSHXRecord& record, bool bigFont) {
  std::string_view d = FData;
  if (record.FileOffset > d.size()) return;
  std::string_view def = d.substr(record.FileOffset, record.ByteCount);
  std::size_t zero = def.find('\0');
  if (zero == std::string_view::npos) return;
  auto at = [&](std::size_t k) -> std::uint8_t {
    return zero + 1 + k < def.size() ? static_cast<std::uint8_t>(def[zero + 1 + k]) : 0;
  };
  // The length tells the two layouts apart: with an 8-character name, the 0 and five info bytes
  // make 14, while the plain form has 13. An extended font keeps Above and Below at 0.
  if (bigFont && record.ByteCount == zero + 6) {
    FIsExtended = true;
    FExtHeight = at(0);
    FModes = at(2);
    FExtWidth = at(3);
    return;
  }
  FAbove = at(0);
  FBelow = at(1);
  FModes = at(2);
}

// Returns -1 for a number that is absent. Shape 0 is the font info and not a glyph, so both number
// 0 and index 0 are refused.
int TsgSHXFont::FindRecord(unsigned shapeNumber) const {
  if (shapeNumber == 0 || shapeNumber > 0xFFFF) return -1;
  int index = -1;
  if (FFontKind == 0) {
    if (shapeNumber > 255) return -1;
    index = FCharMap[shapeNumber];
  } else {
    auto it = std::lower_bound(FRecords.begin(), FRecords.end(), shapeNumber,
                               [](const TsgSHXRecord& r, unsigned n) { return r.ShapeNumber < n; });
    if (it != FRecords.end() && it->ShapeNumber == shapeNumber)
      index = static_cast<int>(it - FRecords.begin());
  }
  return index <= 0 ? -1 : index;
}

// Gives the shape bytes after the name as a view into FData, valid until the next load, and fills
// in the record's Name and FirstCodeOffset on the way. A definition without a closing 0 is all
// name and gives an empty view.
bool TsgSHXFont::ShapeBytes(int index, std::string_view& bytes) {
  TsgSHXRecord& r = FRecords[index];
  std::string_view d = FData;
  // The byte count is compared with what is left after the offset, so no sum can overflow.
  if (r.FileOffset > d.size() || r.ByteCount > d.size() - r.FileOffset) return false;
  std::string_view def = d.substr(r.FileOffset, r.ByteCount);
  std::size_t zero = def.find('\0');
  std::size_t nameLength = zero == std::string_view::npos ? def.size() : zero;
  r.Name = std::string(def.substr(0, std::min<std::size_t>(nameLength, 129)));
  r.FirstCodeOffset = static_cast<std::uint32_t>(std::min(nameLength + 1, def.size()));
  bytes = def.substr(r.FirstCodeOffset);
  return true;
}

bool TsgSHXFont::IsLeadByte(std::uint8_t b) const {
  // Both ends of a range belong to it.
  for (auto [start, end] : FEscapeRanges)
    if (b >= start && b <= end) return true;
  return false;
}

// --- interpretation ------------------------------------------------------------------------

bool TsgSHXFont::Interpret(int index, double& x, double& y, TsgSHXVertices& out, bool vertical,
                           double& s, TInterpretState& st, bool extended, bool startsPenUp) {
  // Chain holds the shapes now being drawn. The depth limit protects the call stack, and the
  // search refuses a shape that calls itself directly or through others; using the same sub-shape
  // twice in a row is allowed.
  if (static_cast<int>(st.Chain.size()) >= kSHXMaxSubShapeDepth) return false;
  if (std::find(st.Chain.begin(), st.Chain.end(), index) != st.Chain.end()) return false;
  std::string_view b;
  if (!ShapeBytes(index, b)) return false;
  st.Chain.push_back(index);
  // Takes the index off again on each of the many returns below, so a finished sub-shape does not
  // count as still being drawn.
  struct TChainPop {
    std::vector<int>& Chain;
    ~TChainPop() { Chain.pop_back(); }
  } chainPop{st.Chain};

  // Adds the current point with the pen state of the stroke that leads to it. The limit counts the
  // whole output vector, including what was in it before this glyph.
  auto add = [&](double bulge) {
    out.push_back({x, y, bulge, st.PenDown});
    return out.size() <= kSHXMaxGlyphVertices;
  };
  // An extended sub-shape starts with the pen up, so the jump to its own origin draws no stroke.
  out.push_back({x, y, 0, startsPenUp ? false : st.PenDown});
  std::size_t i = 0;
  // Tells whether n operand bytes remain. Where a definition breaks off inside an operand, the
  // callers return true and the glyph keeps the vertices made so far.
  auto more = [&](std::size_t n) { return i + n <= b.size(); };
  auto u8 = [&]() { return static_cast<std::uint8_t>(b[i++]); };
  auto s8 = [&]() { return static_cast<double>(static_cast<std::int8_t>(b[i++])); };
  while (i < b.size()) {
    if (++st.Steps > kSHXMaxGlyphSteps) return false;
    std::uint8_t code = u8();
    if (code == 0) break;
    // The flag holds for one code. Skipped codes still read their operands below, or the next
    // operand byte would be run as a code. A second 14 in a row leaves the flag set.
    bool skip = st.SkipNext;
    if (code != 14) st.SkipNext = false;
    switch (code) {
      case 1:
        if (!skip) st.PenDown = true;
        break;
      case 2:
        if (!skip) st.PenDown = false;
        break;
      case 3: {
        if (!more(1)) return true;
        double d = u8();
        // The scale belongs to the caller, so a change lasts through sub-shapes and beyond the end
        // of the shape. A divisor of 0 is ignored. From scale 1, dividing by 2 and then
        // multiplying by 3 gives 1.5.
        if (!skip && d != 0) s /= d;
        break;
      }
      case 4: {
        if (!more(1)) return true;
        double m = u8();
        if (!skip) s *= m;
        break;
      }
      case 5:
        // A fifth position is dropped, and code 6 on an empty stack does nothing.
        if (!skip && st.Stack.size() < 4) st.Stack.emplace_back(x, y);
        break;
      case 6:
        if (!skip && !st.Stack.empty()) {
          std::tie(x, y) = st.Stack.back();
          st.Stack.pop_back();
          // Going back to a saved position is always a move with the pen up, but PenDown itself
          // keeps its value for the strokes that follow.
          out.push_back({x, y, 0, false});
          if (out.size() > kSHXMaxGlyphVertices) return false;
        }
        break;
      case 7: {
        if (extended) {
          if (!more(7)) return true;
          u8();  // flag
          unsigned number = static_cast<unsigned>(u8()) << 8;
          number |= u8();
          double ox = u8(), oy = u8();
          u8();  // width
          u8();  // height
          if (skip) break;
          int sub = FindRecord(number);
          // A missing sub-shape fails the whole glyph, not just this part.
          if (sub < 0) return false;
          // The offset counts from (0, 0) and not from the current point. DrawGlyphScaled suits
          // this by running each glyph from (0, 0) and moving it afterwards.
          x = ox * s;
          y = oy * s;
          // The sub-shape gets its own pen, stack and skip flag, so it cannot disturb the outer
          // shape. Steps and Chain are carried over to keep the limits effective, while position
          // and scale are shared by reference.
          TInterpretState local;
          local.Steps = st.Steps;
          local.Chain = st.Chain;
          if (!Interpret(sub, x, y, out, vertical, s, local, true, true)) return false;
          st.Steps = local.Steps;
        } else {
          unsigned number = 0;
          // Unicode fonts give the sub-shape number in two bytes, high byte first, unlike the
          // low-first numbers of the file's index.
          if (FFontKind == 2) {
            if (!more(2)) return true;
            number = static_cast<unsigned>(u8()) << 8;
            number |= u8();
          } else {
            if (!more(1)) return true;
            number = u8();
          }
          if (skip) break;
          int sub = FindRecord(number);
          if (sub < 0) return false;
          // Here the state is shared: pen, saved positions and scale left by the sub-shape stay in
          // force afterwards.
          if (!Interpret(sub, x, y, out, vertical, s, st, false, false)) return false;
        }
        break;
      }
      case 8: {
        if (!more(2)) return true;
        double dx = s8(), dy = s8();
        if (skip) break;
        x += dx * s;
        y += dy * s;
        if (!add(0)) return false;
        break;
      }
      case 9:
        // Pairs run up to (0, 0). A skipped list is still read to its end.
        while (more(2)) {
          double dx = s8(), dy = s8();
          if (dx == 0 && dy == 0) break;
          if (skip) continue;
          x += dx * s;
          y += dy * s;
          if (!add(0)) return false;
        }
        break;
      case 10: {
        if (!more(2)) return true;
        double r = u8() * s;
        std::uint8_t o = u8();
        if (skip) break;
        // Bit 7 of the operand means clockwise, bits 4 to 6 give the starting octant and the low
        // four bits the number of octants. 0x12 starts at 45 degrees and turns 90
        // counter-clockwise to 135.
        bool cw = (o & 0x80) != 0;
        int so = (o & 0x7F) >> 4;
        int c = o & 0x0F;
        // The current point lies on the arc, so the centre follows from it and the start angle.
        double cx = x - r * std::cos(so * kShxPi / 4);
        double cy = y - r * std::sin(so * kShxPi / 4);
        if (c != 0) {
          int e = cw ? so - c : so + c;
          x = cx + r * std::cos(e * kShxPi / 4);
          y = cy + r * std::sin(e * kShxPi / 4);
          // A bulge is the tangent of a quarter of the arc's angle. Two octants are 90 degrees,
          // giving tan(22.5 degrees), about 0.414; clockwise arcs take the negative.
          double bulge = std::tan(c * kShxPi / 16);
          if (!add(cw ? -bulge : bulge)) return false;
        } else {
          // No single bulge can describe a full circle, so it is drawn as two half circles of
          // bulge 1 or -1. The start is saved and put back exactly, which keeps rounding out of
          // the strokes that follow.
          double sx = x, sy = y;
          int e = cw ? so - 4 : so + 4;
          double bulge = cw ? -1 : 1;
          x = cx + r * std::cos(e * kShxPi / 4);
          y = cy + r * std::sin(e * kShxPi / 4);
          if (!add(bulge)) return false;
          x = sx;
          y = sy;
          if (!add(bulge)) return false;
        }
        break;
      }
      case 11: {
        if (!more(5)) return true;
        double startOffset = u8(), endOffset = u8();
        double hi = u8(), lo = u8();
        std::uint8_t o = u8();
        if (skip) break;
        double r = (hi * 256 + lo) * s;
        bool cw = (o & 0x80) != 0;
        int so = (o & 0x7F) >> 4;
        int c = o & 0x0F;
        // An octant count of 0 stands for all eight.
        if (c == 0) c = 8;
        double a = so * 45.0;
        // The offsets are 256ths of an octant, rounded up to whole degrees. With offsets 64 and
        // 128 and operand 0x02, ds is 12 and de is 23, so the arc runs from 12 to 45 + 23 = 68
        // degrees, with bulge tan(14 degrees), about 0.249.
        double ds = std::ceil(startOffset * 45 / 256);
        double de = std::ceil(endOffset * 45 / 256);
        // An end offset of 0 means that the last octant is drawn in full.
        if (de < 0.9) de = 45;
        double span = (c - 1) * 45.0 + de;
        double start = (cw ? a - ds : a + ds) * kShxPi / 180;
        double end = (cw ? a - span : a + span) * kShxPi / 180;
        // The start is the current point, so the difference between the two arc positions is
        // enough and no centre is needed. A clockwise arc has end below start, which also makes
        // its bulge negative.
        x += r * (std::cos(end) - std::cos(start));
        y += r * (std::sin(end) - std::sin(start));
        if (!add(std::tan((end - start) / 4))) return false;
        break;
      }
      case 12: {
        if (!more(3)) return true;
        double dx = s8(), dy = s8(), bulge = s8();
        if (skip) break;
        x += dx * s;
        y += dy * s;
        // The byte maps -127..127 to -1..1, where 127 is a half circle. It is a ratio, so the
        // scale does not apply to it.
        if (!add(bulge / 127)) return false;
        break;
      }
      case 13:
        while (more(2)) {
          double dx = s8(), dy = s8();
          if (dx == 0 && dy == 0) break;
          // The closing (0, 0) has no bulge byte, so the bulge is looked for only after that test.
          if (!more(1)) return true;
          double bulge = s8();
          if (skip) continue;
          x += dx * s;
          y += dy * s;
          if (!add(bulge / 127)) return false;
        }
        break;
      case 14:
        if (!skip) st.SkipNext = !vertical;
        // The code after a 14 is meant for vertical text only, so horizontal text skips it.
        break;
      case 15:
        break;
      default: {
        if (skip) break;
        // The high four bits are the length and the low four the direction: 0x24 goes 2 up and
        // 0x21 goes 2 right and 1 up. Slanted directions are not shortened to unit length.
        double length = code >> 4;
        const double* dir = kShxDir[code & 0x0F];
        x += dir[0] * length * s;
        y += dir[1] * length * s;
        if (!add(0)) return false;
        break;
      }
    }
  }
  return true;
}

// Position and vertices change only on success: Interpret works on copies of x and y, and a
// failure cuts the output back to its old size. The scale is passed straight through and may have
// changed even then.
bool TsgSHXFont::Glyph(unsigned code, double& x, double& y, TsgSHXVertices& out, bool vertical,
                       double& scale) {
  if (!FLoaded) return false;
  int index = FindRecord(code);
  if (index < 0) return false;
  TInterpretState st;
  std::size_t mark = out.size();
  double px = x, py = y;
  if (!Interpret(index, px, py, out, vertical, scale, st, FIsExtended, false)) {
    out.resize(mark);
    return false;
  }
  x = px;
  y = py;
  return true;
}

// Runs the glyph directly from the caller's position and scale, without the separate placing and
// the over- and underlines of DrawGlyphScaled.
bool TsgSHXFont::BuildGlyph(unsigned shapeNumber, double& x, double& y, TsgSHXVertices& vertices,
                            bool vertical, double& scale) {
  return Glyph(shapeNumber, x, y, vertices, vertical, scale);
}

bool TsgSHXFont::DrawGlyph(unsigned code, bool vertical, double& x, double& y,
                           TsgSHXVertices& vertices, bool overline, bool underline) {
  return DrawGlyphScaled(code, vertical, x, y, vertices, overline, underline, 1);
}

bool TsgSHXFont::DrawGlyphScaled(unsigned code, bool vertical, double& x, double& y,
                                 TsgSHXVertices& vertices, bool overline, bool underline,
                                 double factor) {
  TsgSHXVertices glyph;
  // Each glyph starts at scale 1 in an empty vector, so a scale left changed by one glyph cannot
  // reach the next, and the vertex limit counts this glyph alone.
  double ex = 0, ey = 0, scale = 1;
  if (!Glyph(code, ex, ey, glyph, vertical, scale)) return false;
  double x0 = x, y0 = y;
  // Only positions are scaled by the factor; bulges do not depend on size.
  for (TsgSHXVertex v : glyph) {
    v.X = x0 + v.X * factor;
    v.Y = y0 + v.Y * factor;
    vertices.push_back(v);
  }
  x = x0 + ex * factor;
  y = y0 + ey * factor;
  double w = x - x0;
  double above = FAbove * factor;
  // Lines run the glyph's advance, shifted back by 15 percent of it. With Above 10, factor 1 and
  // an advance of 8 from (0, 0), they go from -1.2 to 6.8, at height -2 for the underline and 12
  // for the overline.
  auto line = [&](double height) {
    vertices.push_back({x0 - 0.15 * w, height, 0, false});
    vertices.push_back({x - 0.15 * w, height, 0, true});
  };
  if (underline) line(y0 - 0.2 * above);
  if (overline) line(y0 + 1.2 * above);
  return true;
}

// --- font list -----------------------------------------------------------------------------

TsgSHXFontList::TsgSHXFontList(std::string_view searchPath, std::string_view defaultFontName)
    : FDefaultFontName(ShxUpper(defaultFontName)) {
  std::size_t start = 0;
  // Splits the path at semicolons. Empty parts and names that are not folders are dropped, and a
  // closing slash is added where it is missing.
  while (start <= searchPath.size()) {
    std::size_t end = searchPath.find(';', start);
    if (end == std::string_view::npos) end = searchPath.size();
    std::string part = base::Trim(std::string(searchPath.substr(start, end - start)));
    std::error_code ec;
    if (!part.empty() && std::filesystem::is_directory(part, ec)) {
      if (part.back() != '/') part += '/';
      FSearchPaths.push_back(part);
    }
    start = end + 1;
  }
  // Looked up once, here. If the file is not found the name stays empty, and GetFont has nothing
  // to fall back on.
  if (!FSearchPaths.empty()) FDefaultFontFile = FindFile(FDefaultFontName);
}

// Folders hold files in any case; names match without regard to it. The first search folder
// that has the file wins.
std::string TsgSHXFontList::FindFile(std::string_view name) const {
  std::string upper = ShxUpper(name);
  for (const std::string& folder : FSearchPaths) {
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty listing and the search
    // goes on to the next.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      if (ShxUpper(entry.path().filename().string()) != upper) continue;
      std::error_code fileError;
      if (entry.is_regular_file(fileError)) return entry.path().string();
    }
  }
  return {};
}

// The list owns the font and keeps it under the requested name in capitals, so a name served by
// the default file gets its own loaded copy. The default replaces only a file that is not found;
// one that fails to load gives null, is not remembered and is tried again on the next call.
TsgSHXFont* TsgSHXFontList::GetFont(std::string_view name) {
  std::string upper = ShxUpper(name);
  if (auto it = FFonts.find(upper); it != FFonts.end()) return it->second.get();
  std::string file = FindFile(upper);
  if (file.empty()) file = FDefaultFontFile;
  if (file.empty()) return nullptr;
  auto font = std::make_unique<TsgSHXFont>(file);
  if (!font->LoadFont()) return nullptr;
  return FFonts.emplace(upper, std::move(font)).first->second.get();
}

// Appends to the vertices already there. The pen starts at (0, 0) and each glyph moves it on for
// the next.
TsgSHXTextMetrics TsgSHXFontList::GetTextPolyline(std::string_view fontName,
                                                  std::string_view bigFontName,
                                                  std::string_view text, TsgSHXVertices& vertices,
                                                  bool vertical) {
  TsgSHXFont* font = GetFont(fontName);
  TsgSHXFont* big = bigFontName.empty() ? nullptr : GetFont(bigFontName);
  // Extended big fonts are not used for text; their bytes then go to the normal font one by one.
  if (big && big->IsExtended()) big = nullptr;
  double x = 0, y = 0;
  bool underline = false, overline = false, usedBig = false;
  auto normal = [&](unsigned code) {
    if (!font) return;
    // A code that cannot be drawn is replaced by a question mark; if the font lacks that too,
    // nothing is added and the position stays.
    if (!font->DrawGlyph(code, vertical, x, y, vertices, overline, underline))
      font->DrawGlyph('?', vertical, x, y, vertices, overline, underline);
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<std::uint8_t>(text[i]);
    // Bytes 1 to 4 only switch the lines on and off and draw nothing.
    if (c >= 1 && c <= 4) {
      if (c == 1) underline = true;
      if (c == 2) underline = false;
      if (c == 3) overline = true;
      if (c == 4) overline = false;
      continue;
    }
    // A lead byte at the very end of the text has no second byte and is drawn from the normal
    // font.
    if (big && big->IsLeadByte(c) && i + 1 < text.size()) {
      // The lead byte becomes the high half, so 0x88 followed by 0x9F looks up 0x889F.
      unsigned code = (static_cast<unsigned>(c) << 8) | static_cast<std::uint8_t>(text[++i]);
      usedBig = true;
      if (big->DrawGlyph(code, vertical, x, y, vertices, overline, underline)) continue;
      if (font) {
        // Brings the substitute to the big font's height: with Above 20 against 10 it is drawn at
        // twice its size. A normal font without a height keeps factor 1, which avoids dividing by
        // zero.
        double factor = font->Above() != 0 ? static_cast<double>(big->Above()) / font->Above() : 1;
        font->DrawGlyphScaled('?', vertical, x, y, vertices, overline, underline, factor);
      }
      continue;
    }
    normal(c);
  }
  TsgSHXTextMetrics m;
  m.Advance = x;
  // One two-byte character, even one that had to be replaced, is enough for the big font to set
  // the metrics of the whole text.
  TsgSHXFont* metrics = usedBig ? big : font;
  if (metrics) {
    m.Above = metrics->Above();
    m.Below = metrics->Below();
    m.Ascent = m.Above;
    m.Descent = -m.Below;
  }
  return m;
}

}  // namespace view::gl
