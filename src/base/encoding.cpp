#include "base/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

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

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  return Convert(ToGbk().Handle(), utf8, utf8.size() + utf8.size() / 2, [](std::string_view rest) {
    const std::size_t n = Utf8SequenceLength(rest);
    return n > 0 ? n : MalformedUtf8Length(rest);
  });
}

std::string GbkToUtf8(std::string_view gbk) {
  if (IsAscii(gbk)) return std::string(gbk);
  return Convert(FromGbk().Handle(), gbk, gbk.size() * 3 / 2, BadGbkLength);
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

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8SequenceLength(text.substr(i));
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace base
