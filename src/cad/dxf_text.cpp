// Texts, colours and line types of DXF drawings.

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "base/encoding.h"
#include "base/str_utils.h"
#include "cad/dxf_reader.h"

namespace mxt::MXTDXFReader {

namespace {

// Writes one to four bytes by the size of the code point; U+00B0, for example, becomes C2 B0.
// Surrogates are not checked here, so the caller has to exclude them, as DxfUnicodeEscapeAt does.
void AppendDxfUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

int DxfHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "\U+XXXX" at text[i]: the code point, or -1.
long DxfUnicodeEscapeAt(std::string_view text, std::size_t i) {
  // The whole escape takes seven characters, so a shorter tail is refused before text[i + 1] and
  // text[i + 2] are read.
  if (i + 7 > text.size() || text[i] != '\\' || (text[i + 1] != 'U' && text[i + 1] != 'u') ||
      text[i + 2] != '+')
    return -1;
  long cp = 0;
  for (std::size_t k = 3; k < 7; ++k) {
    const int d = DxfHexDigit(text[i + k]);
    if (d < 0) return -1;
    cp = cp * 16 + d;
  }
  // A lone surrogate is no character.
  if (cp >= 0xD800 && cp <= 0xDFFF) return -1;
  return cp;
}

// Skips a formatting code's argument up to and including its ';' (or to the end).
std::size_t SkipDxfCode(std::string_view text, std::size_t i) {
  const std::size_t semi = text.find(';', i);
  return semi == std::string_view::npos ? text.size() : semi + 1;
}

}  // namespace

// Works in one pass from left to right and does not scan its output again: "%%%%c" gives "%%c",
// not a diameter sign. Signs are appended as UTF-8, so the text should already be UTF-8.
std::string DecodeSpecialCodes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // A code needs its third character, so a "%%" at the very end stays as text.
    if (text[i] == '%' && i + 2 < text.size() && text[i + 1] == '%') {
      // The cast matters because tolower is undefined for negative values, which bytes of
      // multi-byte characters can be where char is signed.
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 2])));
      // The diameter sign is written as Φ, which the 8-bit forms of our files can hold.
      if (c == 'c') {
        out += "Φ";
        i += 3;
        continue;
      }
      if (c == 'd') {
        out += "°";
        i += 3;
        continue;
      }
      if (c == 'p') {
        out += "±";
        i += 3;
        continue;
      }
      if (c == '%') {
        out += '%';
        i += 3;
        continue;
      }
      if (c == 'u' || c == 'o') {
        i += 3;
        continue;
      }
    }
    // An unknown code such as "%%k" also arrives here and is copied character by character.
    const long cp = DxfUnicodeEscapeAt(text, i);
    if (cp >= 0) {
      AppendDxfUtf8(out, static_cast<std::uint32_t>(cp));
      i += 7;
      continue;
    }
    out += text[i++];
  }
  return out;
}

// Returns at least one paragraph, empty for empty text. "{\fArial;A}\PB" gives "A" and "B": braces
// are dropped, the font code is skipped through its ';', and \P opens the next entry. Expects
// UTF-8, because in GBK the second byte of a character can equal a backslash or a brace.
std::vector<std::string> MTextParagraphs(std::string_view text) {
  std::vector<std::string> paragraphs(1);
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '{' || c == '}') {
      ++i;
      continue;
    }
    // A lone backslash at the end has no code letter after it and is kept as text.
    if (c != '\\' || i + 1 >= text.size()) {
      paragraphs.back() += c;
      ++i;
      continue;
    }
    const char code = text[i + 1];
    switch (code) {
      case 'P':
      case 'X':
      case 'N':
        // Two breaks in a row leave an empty paragraph between them, so blank lines survive.
        paragraphs.emplace_back();
        i += 2;
        break;
      case '~':
        paragraphs.back() += ' ';
        i += 2;
        break;
      case '\\':
      case '{':
      case '}':
        paragraphs.back() += code;
        i += 2;
        break;
      // These switches carry no argument; looking for a ';' here would swallow the text that
      // follows.
      case 'L':
      case 'l':
      case 'O':
      case 'o':
      case 'K':
      case 'k':
        i += 2;
        break;
      case 'S': {
        // A stacked fraction: its parts side by side.
        const std::size_t end = SkipDxfCode(text, i + 2);
        // "\S1^2;" gives "1/2". SkipDxfCode counts the ';' in, hence the trim below; an
        // unterminated fraction runs to the end of the text and has none to remove.
        std::string stacked(text.substr(i + 2, end - (i + 2)));
        if (!stacked.empty() && stacked.back() == ';') stacked.pop_back();
        std::replace(stacked.begin(), stacked.end(), '^', '/');
        std::replace(stacked.begin(), stacked.end(), '#', '/');
        paragraphs.back() += stacked;
        i = end;
        break;
      }
      // These codes take an argument ending in ';'. Without one, SkipDxfCode returns the text's
      // length and the rest is dropped.
      case 'A':
      case 'C':
      case 'c':
      case 'F':
      case 'f':
      case 'H':
      case 'h':
      case 'Q':
      case 'q':
      case 'T':
      case 't':
      case 'W':
      case 'w':
      case 'p':
        i = SkipDxfCode(text, i + 2);
        break;
      default:
        // Not a code: the backslash is text.
        paragraphs.back() += c;
        // Only the backslash is consumed, so "\U+00B0" comes through whole and DecodeSpecialCodes
        // can still turn it into a character.
        ++i;
        break;
    }
  }
  return paragraphs;
}

std::string DecodeCodePage(std::string_view bytes, std::string_view codePage) {
  std::string page = base::UpperCase(base::Trim(codePage));
  // "ANSI_1252" becomes "CP1252", the form in which iconv is asked for the page.
  if (page.rfind("ANSI_", 0) == 0) page = "CP" + page.substr(5);
  if (page.empty() || page == "CP936" || page == "GBK" || page == "GB2312")
    return base::GbkToUtf8(bytes);
  iconv_t cd = iconv_open("UTF-8", page.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return base::GbkToUtf8(bytes);
  std::string out;
  // A UTF-8 character takes at most four bytes, so four per input byte leaves room; the unused end
  // is cut off after the conversion.
  out.resize(bytes.size() * 4 + 8);
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char* dst = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0) {
    // iconv moves both pointers and both counts past what it has converted, so after a failure
    // `in` stands at the offending byte. Replacing that one byte and looping resumes behind it:
    // "A", a bad byte and "B" give "A?B".
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<std::size_t>(-1)) {
      // A byte the page does not know becomes '?', as the GBK converter does.
      if (outLeft == 0) break;
      *dst++ = '?';
      --outLeft;
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// Red sits in the low byte, so index 1 gives 0x000000FF.
std::int32_t ACIColour(int index) {
  auto bgr = [](int r, int g, int b) -> std::int32_t { return (b << 16) | (g << 8) | r; };
  switch (index) {
    case 1:
      return bgr(255, 0, 0);
    case 2:
      return bgr(255, 255, 0);
    case 3:
      return bgr(0, 255, 0);
    case 4:
      return bgr(0, 255, 255);
    case 5:
      return bgr(0, 0, 255);
    case 6:
      return bgr(255, 0, 255);
    case 8:
      return bgr(128, 128, 128);
    case 9:
      return bgr(192, 192, 192);
    default:
      break;
  }
  if (index >= 250 && index <= 255) {
    static const int kGreys[] = {51, 91, 132, 173, 214, 255};
    const int v = kGreys[index - 250];
    return bgr(v, v, v);
  }
  // Index 7 ends up here too, together with 0, negative values and anything above 255.
  if (index < 10 || index > 249) return bgr(255, 255, 255);
  // Twenty-four hues 15 degrees apart, each at five brightness levels, full and half
  // saturated.
  static const int kValues[] = {255, 204, 153, 127, 76};
  // For index 35 the hue is (3 - 1) * 15 = 30 degrees, the last digit 5 picks value 153, and being
  // odd it halves the saturation, so lo is 76.5. In sector 0 with f = 0.5, up is 114.75, giving
  // red 153, green 114, blue 76, or 0x004C7299.
  const double hue = (index / 10 - 1) * 15.0;
  const double v = kValues[(index % 10) / 2];
  const double s = (index % 2) ? 0.5 : 1.0;
  const double lo = v * (1 - s);
  const int sector = static_cast<int>(hue / 60.0);
  const double f = (hue - sector * 60.0) / 60.0;
  const double up = lo + (v - lo) * f;
  const double down = v - (v - lo) * f;
  double r = 0, g = 0, b = 0;
  switch (sector) {
    case 0:
      r = v, g = up, b = lo;
      break;
    case 1:
      r = down, g = v, b = lo;
      break;
    case 2:
      r = lo, g = v, b = up;
      break;
    case 3:
      r = lo, g = down, b = v;
      break;
    case 4:
      r = up, g = lo, b = v;
      break;
    default:
      r = v, g = lo, b = down;
      break;
  }
  return bgr(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b));
}

// The pattern decides when it has a dash or dot and also a gap; otherwise the name does. {12, -3}
// gives 1, {6, -3} gives 6, {12, -3, 0, -3} gives 3, and a second dot makes it 4.
std::uint8_t LineStyleOf(const std::string& name, const std::vector<double>& pattern) {
  int dashes = 0;
  int dots = 0;
  double longestDash = 0;
  double longestGap = 0;
  for (double e : pattern) {
    // An infinite length would otherwise become the longest dash or gap and upset the ratio test
    // below.
    if (!std::isfinite(e)) continue;
    if (e > 0) {
      ++dashes;
      longestDash = std::max(longestDash, e);
    } else if (e == 0) {
      ++dots;
    } else {
      longestGap = std::max(longestGap, -e);
    }
  }
  if (dashes + dots > 0 && longestGap > 0) {
    if (dashes == 0) return 2;                       // dots
    if (dots == 0 && dashes == 1)                    // one dash and its gap
      return longestDash >= 4 * longestGap ? 1 : 6;  // long dashes, or even dashes
    if (dots >= 2) return 4;                         // dash, dot, dot
    return 3;                                        // dash and dot, or long and short
  }
  const std::string upper = base::UpperCase(name);
  if (upper.empty() || upper == "CONTINUOUS" || upper == "BYLAYER" || upper == "BYBLOCK") return 0;
  // The order of these tests matters: "DASHDOT" also contains "DOT" and "DASH", so it has to be
  // matched before either of them.
  if (upper.find("DIVIDE") != std::string::npos || upper.find("PHANTOM") != std::string::npos)
    return 4;
  if (upper.find("CENTER") != std::string::npos || upper.find("DASHDOT") != std::string::npos)
    return 3;
  if (upper.find("DOT") != std::string::npos) return 2;
  if (upper.find("HIDDEN") != std::string::npos || upper.find("DASH") != std::string::npos)
    return 6;
  return 0;
}

}  // namespace mxt::MXTDXFReader
