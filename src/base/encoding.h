#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// GBK is the 8-bit encoding of texts stored by the platform's formats; inside the program texts
// are UTF-8. The converters write GB18030, the superset of GBK that agrees with it on every GBK
// character, so a character GBK lacks is kept (as four bytes) instead of being lost. They never
// fail: a byte that is not valid in the source encoding becomes '?'. Any thread may use them.

namespace base {

std::string Utf8ToGbk(std::string_view utf8);
std::string GbkToUtf8(std::string_view gbk);
// The same into out, whose buffer is reused (out must not view gbk).
void GbkToUtf8(std::string_view gbk, std::string& out);
// The most bytes the UTF-8 form of a GBK text of gbkSize bytes can take (a lone byte may
// stand for a three-byte character, as 0x80 for the euro sign).
constexpr std::size_t MaxUtf8OfGbk(std::size_t gbkSize) {
  return gbkSize * 3;
}
// The same into out, which holds room for MaxUtf8OfGbk(gbk.size()) bytes and must not overlap
// gbk; answers the bytes written.
std::size_t GbkToUtf8(std::string_view gbk, char* out);

// Bytes the text takes once converted to GBK.
std::size_t GbkLength(std::string_view utf8);
// The longest prefix of the text, cut between characters, whose GBK form takes at most
// maxBytes bytes. The result is UTF-8.
std::string TruncateGbk(std::string_view utf8, std::size_t maxBytes);

bool IsValidUtf8(std::string_view text);
// The first `chars` characters of a UTF-8 text (the whole text when it is shorter), stepping
// by lead bytes.
std::string Utf8Prefix(std::string_view text, std::size_t chars);

// The same conversions done by iconv alone, character by character; the converters above
// must give exactly what these give.
std::string Utf8ToGbkByIconv(std::string_view utf8);
std::string GbkToUtf8ByIconv(std::string_view gbk);

}  // namespace base
