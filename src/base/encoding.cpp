#include "base/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/exception.h"

namespace base {

namespace {

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool IsContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence that starts the text; 0 when it is malformed
// (overlong forms, surrogates and code points above U+10FFFF included).
std::size_t Utf8SequenceLength(std::string_view s) {
  const auto c = static_cast<unsigned char>(s[0]);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  std::uint32_t cp = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (!IsContinuation(s[i])) return 0;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  }
  if (n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
  if (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
  return n;
}

// Bytes of malformed UTF-8 that one '?' stands for: the bad byte and the continuation bytes
// that follow it.
std::size_t MalformedUtf8Length(std::string_view s) {
  std::size_t n = 1;
  while (n < s.size() && n < 4 && IsContinuation(s[n])) ++n;
  return n;
}

// Bytes of GBK input that one '?' stands for: a lead byte with a trail byte in range is one
// (unmapped) character, anything else a single bad byte.
std::size_t BadGbkLength(std::string_view s) {
  const auto lead = static_cast<unsigned char>(s[0]);
  if (lead >= 0x81 && lead <= 0xFE && s.size() >= 2) {
    const auto trail = static_cast<unsigned char>(s[1]);
    if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) return 2;
  }
  return 1;
}

// GB18030 reads and writes every GBK text byte for byte, and also holds the characters GBK
// lacks (as four-byte sequences), so no text is lost on its way to disk.
constexpr const char* kCodePage = "GB18030";

// One iconv descriptor per thread and direction, so that no call shares conversion state.
class TConverter {
 public:
  TConverter(const char* to, const char* from) : FHandle(iconv_open(to, from)) {}
  ~TConverter() {
    if (FHandle != Invalid()) iconv_close(FHandle);
  }
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;

  iconv_t Handle() {
    if (FHandle == Invalid()) throw Exception("The GBK text converter is not available");
    iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
    return FHandle;
  }

 private:
  static iconv_t Invalid() { return reinterpret_cast<iconv_t>(-1); }
  iconv_t FHandle;
};

TConverter& ToGbk() {
  thread_local TConverter converter(kCodePage, "UTF-8");
  return converter;
}

TConverter& FromGbk() {
  thread_local TConverter converter("UTF-8", kCodePage);
  return converter;
}

// Converts the whole input; at a character the target cannot hold or a malformed input byte,
// writes '?' and skips the bytes badLength names.
template <typename BadLength>
std::string Convert(iconv_t cd, std::string_view in, std::size_t capacity, BadLength badLength) {
  std::string out(capacity + 8, '\0');
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  auto grow = [&]() {
    const std::size_t used = static_cast<std::size_t>(outPtr - out.data());
    out.resize(out.size() * 2);
    outPtr = out.data() + used;
    outLeft = out.size() - used;
  };
  while (inLeft > 0) {
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      grow();
      continue;
    }
    std::size_t skip = inLeft;  // EINVAL: the input ends inside a character
    if (errno == EILSEQ) skip = badLength(std::string_view(inPtr, inLeft));
    if (outLeft == 0) grow();
    *outPtr++ = '?';
    --outLeft;
    inPtr += skip;
    inLeft -= skip;
  }
  out.resize(static_cast<std::size_t>(outPtr - out.data()));
  return out;
}

// Tables for the two-byte characters, which are nearly all non-ASCII text, built once from
// iconv itself so that they agree with it exactly. Anything else (four-byte GB18030 sequences,
// bad bytes) is handed to iconv from there on.
class TGbkTables {
 public:
  // Inline: asked once per converted text, and a call costs more than the test that the
  // tables are built.
  [[gnu::always_inline]] static const TGbkTables& Get() {
    static const TGbkTables tables;
    return tables;
  }

  // The UTF-8 form of the two-byte sequence (lead 0x81..0xFE) as iconv gives it, packed: its
  // bytes from the lowest up and their count (2 or 3) in the highest byte; 0 when iconv does
  // not read exactly those two bytes as one character of the BMP. Kept packed so that a
  // character goes out with one four-byte store.
  std::uint32_t DecodeUtf8(unsigned char lead, unsigned char trail) const noexcept {
    return FDecode[(lead - 0x81) * 256 + trail];
  }
  // The two-byte sequence (lead in the high byte) for a BMP code point, or 0 when iconv
  // gives anything else for it.
  std::uint16_t Encode(std::uint32_t cp) const noexcept { return FEncode[cp]; }

 private:
  // A row of characters goes through iconv in one call, each call costing some hundreds of
  // instructions whatever it converts: 87,000 calls of one character each took longer than the
  // rest of a small comparison's first open. A row whose output does not split into exactly
  // one character per input character (or that iconv refuses) is done character by character.
  TGbkTables() : FDecode(126 * 256, 0), FEncode(65536, 0) {
    TConverter fromGbk("UTF-8", kCodePage);
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
      if (DecodeRow(fromGbk.Handle(), lead)) {
        DecodeOne(fromGbk.Handle(), lead, kNoTrail);
        continue;
      }
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) DecodeOne(fromGbk.Handle(), lead, trail);
    }
    TConverter toGbk(kCodePage, "UTF-8");
    for (std::uint32_t first = 0x80; first < 0x10000; first += kEncodeRow) {
      const std::uint32_t last = std::min<std::uint32_t>(first + kEncodeRow, 0x10000);
      if (!EncodeRow(toGbk.Handle(), first, last))
        for (std::uint32_t cp = first; cp < last; ++cp) EncodeOne(toGbk.Handle(), cp);
    }
  }

  // The trails of a row, 0x7F left out: no two-byte character has it, and iconv refuses the
  // whole row at it.
  static constexpr unsigned kFirstTrail = 0x40, kNoTrail = 0x7F, kTrails = 0xFE - kFirstTrail;
  static constexpr unsigned TrailAt(unsigned t) {
    return t < kNoTrail - kFirstTrail ? kFirstTrail + t : kFirstTrail + t + 1;
  }
  static constexpr std::uint32_t kEncodeRow = 256;

  static bool Surrogate(std::uint32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

  // The UTF-8 form of a code point of the BMP above ASCII (2 or 3 bytes) into out; its length.
  static std::size_t Utf8Of(std::uint32_t cp, char* out) {
    if (cp < 0x800) {
      out[0] = static_cast<char>(0xC0 | (cp >> 6));
      out[1] = static_cast<char>(0x80 | (cp & 0x3F));
      return 2;
    }
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }

  // The entry of one two-byte sequence from iconv's n bytes of UTF-8 for it.
  void SetDecoded(unsigned lead, unsigned trail, const char* out, std::size_t n) {
    std::uint32_t packed = 0;
    if ((n == 2 || n == 3) && Utf8SequenceLength(std::string_view(out, n)) == n) {
      packed = static_cast<std::uint32_t>(n) << 24;
      for (std::size_t k = 0; k < n; ++k)
        packed |= static_cast<std::uint32_t>(static_cast<unsigned char>(out[k])) << (8 * k);
    }
    FDecode[(lead - 0x81) * 256 + trail] = packed;
  }

  void DecodeOne(iconv_t cd, unsigned lead, unsigned trail) {
    const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    char out[8];
    SetDecoded(lead, trail, out, ConvertAll(cd, in, 2, out, sizeof(out)));
  }

  // Every trail of the lead but kNoTrail in one call; false (nothing set) unless the output
  // splits into one UTF-8 sequence per trail.
  bool DecodeRow(iconv_t cd, unsigned lead) {
    char in[2 * kTrails];
    for (unsigned t = 0; t < kTrails; ++t) {
      in[2 * t] = static_cast<char>(lead);
      in[2 * t + 1] = static_cast<char>(TrailAt(t));
    }
    char out[4 * kTrails + 8];
    const std::size_t n = ConvertAll(cd, in, sizeof(in), out, sizeof(out));
    std::size_t lengths[kTrails];
    std::size_t at = 0;
    for (unsigned t = 0; t < kTrails; ++t) {
      if (at >= n) return false;
      const auto c = static_cast<unsigned char>(out[at]);
      const std::size_t length = c < 0x80   ? 1
                                 : c < 0xC2 ? 0
                                 : c < 0xE0 ? 2
                                 : c < 0xF0 ? 3
                                 : c < 0xF5 ? 4
                                            : 0;
      if (length == 0 || length > n - at) return false;
      lengths[t] = length;
      at += length;
    }
    if (at != n) return false;
    at = 0;
    for (unsigned t = 0; t < kTrails; ++t) {
      SetDecoded(lead, TrailAt(t), out + at, lengths[t]);
      at += lengths[t];
    }
    return true;
  }

  // The entry of one code point from iconv's n bytes of GB18030 for it.
  void SetEncoded(std::uint32_t cp, const char* out, std::size_t n) {
    if (n != 2) return;
    const auto lead = static_cast<unsigned char>(out[0]);
    const auto trail = static_cast<unsigned char>(out[1]);
    if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE) return;
    FEncode[cp] = static_cast<std::uint16_t>(lead << 8 | trail);
  }

  void EncodeOne(iconv_t cd, std::uint32_t cp) {
    if (Surrogate(cp)) return;
    char in[3];
    const std::size_t length = Utf8Of(cp, in);
    char out[8];
    SetEncoded(cp, out, ConvertAll(cd, in, length, out, sizeof(out)));
  }

  // The code points [first, last) but surrogates in one call; false (nothing set) unless the
  // output splits into one GB18030 character (one, two or four bytes) per code point.
  bool EncodeRow(iconv_t cd, std::uint32_t first, std::uint32_t last) {
    char in[3 * kEncodeRow];
    std::size_t inSize = 0;
    for (std::uint32_t cp = first; cp < last; ++cp)
      if (!Surrogate(cp)) inSize += Utf8Of(cp, in + inSize);
    if (inSize == 0) return true;
    char out[4 * kEncodeRow + 8];
    const std::size_t n = ConvertAll(cd, in, inSize, out, sizeof(out));
    std::uint8_t lengths[kEncodeRow] = {};
    std::size_t at = 0;
    for (std::uint32_t cp = first; cp < last; ++cp) {
      if (Surrogate(cp)) continue;
      if (at >= n) return false;
      const auto c = static_cast<unsigned char>(out[at]);
      std::size_t length = 0;
      if (c < 0x80) {
        length = 1;
      } else if (c >= 0x81 && c <= 0xFE && n - at >= 2) {
        const auto next = static_cast<unsigned char>(out[at + 1]);
        if (next >= 0x30 && next <= 0x39)
          length = 4;
        else if (next >= 0x40 && next <= 0xFE && next != 0x7F)
          length = 2;
      }
      if (length == 0 || length > n - at) return false;
      lengths[cp - first] = static_cast<std::uint8_t>(length);
      at += length;
    }
    if (at != n) return false;
    at = 0;
    for (std::uint32_t cp = first; cp < last; ++cp) {
      if (Surrogate(cp)) continue;
      SetEncoded(cp, out + at, lengths[cp - first]);
      at += lengths[cp - first];
    }
    return true;
  }

  // Bytes written when iconv converts the whole input in one go, else 0.
  static std::size_t ConvertAll(iconv_t cd, const char* in, std::size_t inSize, char* out,
                                std::size_t outSize) {
    char* inPtr = const_cast<char*>(in);
    char* outPtr = out;
    std::size_t inLeft = inSize;
    std::size_t outLeft = outSize;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return 0;
    if (inLeft != 0) return 0;
    return static_cast<std::size_t>(outPtr - out);
  }

  std::vector<std::uint32_t> FDecode;
  std::vector<std::uint16_t> FEncode;
};

std::string Utf8ToGbkByIconvImpl(std::string_view utf8) {
  return Convert(ToGbk().Handle(), utf8, utf8.size() + utf8.size() / 2, [](std::string_view rest) {
    const std::size_t n = Utf8SequenceLength(rest);
    return n > 0 ? n : MalformedUtf8Length(rest);
  });
}

std::string GbkToUtf8ByIconvImpl(std::string_view gbk) {
  return Convert(FromGbk().Handle(), gbk, gbk.size() * 3 / 2, BadGbkLength);
}

}  // namespace

namespace {

// Copies ASCII and converts characters through the tables into out (which holds room for
// maxGrowth bytes per input byte); step writes one non-ASCII character at o and returns the
// input bytes it took, or 0 for a character the tables lack, where slow takes the rest.
template <class TStep, class TSlow>
void ConvertByTable(std::string_view in, std::string& out, std::size_t outSize, TStep step,
                    TSlow slow) {
  out.resize(outSize);
  char* o = out.data();
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t size = in.size();
  std::size_t i = 0;
  while (i < size) {
    if (s[i] < 0x80) {
      *o++ = static_cast<char>(s[i++]);
      continue;
    }
    const std::size_t n = step(s + i, size - i, o);
    if (n == 0) {
      out.resize(static_cast<std::size_t>(o - out.data()));
      out += slow(in.substr(i));
      return;
    }
    i += n;
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  const TGbkTables& tables = TGbkTables::Get();
  std::string out;
  // A two-byte code never takes more bytes than its UTF-8 form.
  ConvertByTable(
      utf8, out, utf8.size(),
      [&tables](const unsigned char* s, std::size_t left, char*& o) -> std::size_t {
        std::uint32_t cp = 0;
        std::size_t n = 0;
        if (s[0] >= 0xC2 && s[0] <= 0xDF && left >= 2 && (s[1] & 0xC0) == 0x80) {
          cp = ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
          n = 2;
        } else if (s[0] >= 0xE0 && s[0] <= 0xEF && left >= 3 && (s[1] & 0xC0) == 0x80 &&
                   (s[2] & 0xC0) == 0x80) {
          cp = ((s[0] & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
          if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) n = 3;
        }
        const std::uint16_t code = n ? tables.Encode(cp) : 0;
        if (code == 0) return 0;
        *o++ = static_cast<char>(code >> 8);
        *o++ = static_cast<char>(code & 0xFF);
        return n;
      },
      Utf8ToGbkByIconvImpl);
  return out;
}

std::string GbkToUtf8(std::string_view gbk) {
  std::string out;
  GbkToUtf8(gbk, out);
  return out;
}

void GbkToUtf8(std::string_view gbk, std::string& out) {
  if (IsAscii(gbk)) {
    out.assign(gbk);
    return;
  }
  out.resize(MaxUtf8OfGbk(gbk.size()));
  out.resize(GbkToUtf8(gbk, out.data()));
}

std::size_t GbkToUtf8(std::string_view gbk, char* out) {
  const auto* s = reinterpret_cast<const unsigned char*>(gbk.data());
  const std::size_t size = gbk.size();
  const TGbkTables* tables = nullptr;  // built only when a text needs them
  char* o = out;
  std::size_t i = 0;
  while (i < size) {
    // Takeoff texts mix characters with ASCII names and numbers: copy ASCII a word at a time.
    if (size - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, s + i, 8);
      const std::uint64_t high = word & 0x8080808080808080ull;
      // All eight bytes go out; only those before the first non-ASCII byte count. There is
      // room: out holds three bytes per input byte and eight input bytes remain.
      std::memcpy(o, &word, 8);
      const std::size_t ascii = high == 0 ? 8 : static_cast<std::size_t>(__builtin_ctzll(high)) / 8;
      o += ascii;
      i += ascii;
      if (ascii == 8) continue;
    } else if (size >= 8 && s[i] < 0x80) {
      // The last few bytes of a longer text: the text's last eight bytes, shifted down to
      // those left, go out at once when they are all ASCII. There is room: at most one and a
      // half bytes went out per byte read, so twelve or more of out's are left.
      const std::size_t left = size - i;
      std::uint64_t word;
      std::memcpy(&word, s + size - 8, 8);
      word >>= 8 * (8 - left);
      if ((word & 0x8080808080808080ull) == 0) {
        std::memcpy(o, &word, 8);
        o += left;
        break;
      }
      *o++ = static_cast<char>(s[i++]);
      continue;
    } else if (s[i] < 0x80) {
      *o++ = static_cast<char>(s[i++]);
      continue;
    }
    if (!tables) tables = &TGbkTables::Get();
    // A run of two-byte characters (Chinese text comes in runs) without going back to the
    // ASCII test between them. Each goes out as four bytes of which two or three count. There
    // is room: at most one and a half bytes went out per byte read, and two or more are left.
    while (size - i >= 2 && s[i] >= 0x81 && s[i] <= 0xFE) {
      const std::uint32_t packed = tables->DecodeUtf8(s[i], s[i + 1]);
      if (packed == 0) break;
      static_assert(std::endian::native == std::endian::little,
                    "the packed form puts the first byte lowest");
      std::memcpy(o, &packed, 4);
      o += packed >> 24;
      i += 2;
    }
    if (i == size || s[i] < 0x80) continue;
    // Four-byte sequences, single-byte characters and bad bytes: iconv takes the rest.
    const std::string rest = GbkToUtf8ByIconvImpl(gbk.substr(i));
    const std::size_t used = static_cast<std::size_t>(o - out);
    if (rest.size() > MaxUtf8OfGbk(size) - used)
      throw Exception("A GBK text converted beyond its bound");
    if (!rest.empty()) std::memcpy(o, rest.data(), rest.size());
    return static_cast<std::size_t>(o - out) + rest.size();
  }
  return static_cast<std::size_t>(o - out);
}

std::string Utf8ToGbkByIconv(std::string_view utf8) {
  return Utf8ToGbkByIconvImpl(utf8);
}

std::string GbkToUtf8ByIconv(std::string_view gbk) {
  return GbkToUtf8ByIconvImpl(gbk);
}

std::size_t GbkLength(std::string_view utf8) {
  if (IsAscii(utf8)) return utf8.size();
  return Utf8ToGbk(utf8).size();
}

std::string TruncateGbk(std::string_view utf8, std::size_t maxBytes) {
  if (IsAscii(utf8)) return std::string(utf8.substr(0, maxBytes));
  if (GbkLength(utf8) <= maxBytes) return std::string(utf8);
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::string_view rest = utf8.substr(i);
    std::size_t n = Utf8SequenceLength(rest);
    std::size_t cost = 1;
    if (n == 0) {
      n = MalformedUtf8Length(rest);
    } else if (n > 1) {
      cost = Utf8ToGbk(rest.substr(0, n)).size();
    }
    if (used + cost > maxBytes) break;
    used += cost;
    i += n;
  }
  return std::string(utf8.substr(0, i));
}

std::string Utf8Prefix(std::string_view text, std::size_t chars) {
  std::size_t i = 0;
  for (std::size_t n = 0; i < text.size() && n < chars; ++n) {
    const auto c = static_cast<unsigned char>(text[i]);
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  }
  return std::string(text.substr(0, std::min(i, text.size())));
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8SequenceLength(text.substr(i));
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace base
