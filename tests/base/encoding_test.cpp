/*
 * Checks the conversions between UTF-8 and GBK, the GBK byte count, truncation by GBK bytes and
 * UTF-8 validation. Small tables of known texts come first, then a run from several threads, and
 * last a comparison of the table-driven converters with the versions that use iconv alone. Bad
 * input does not raise an error in the converters: it turns into question marks, and the length
 * count follows the same rule.
 */
#include "base/encoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace base {
namespace {

TEST(EncodingTest, GbkLengthCountsBytesOfTheGbkForm) {
  struct TCase {
    const char* Text;
    std::size_t Expected;
  };
  const std::vector<TCase> cases = {
      {"", 0},         {"abc", 3}, {"中文", 4}, {"a中b", 4},
      {"墙体，。", 8}, {"€", 2},   {"·", 2},    {"😀", 4},  // beyond GBK: four bytes
      {"a\xFF", 2},                                        // a stray byte: one '?'
  };
  for (const auto& c : cases) EXPECT_EQ(GbkLength(c.Text), c.Expected) << c.Text;
}

TEST(EncodingTest, ChineseTextRoundTripsThroughGbk) {
  const std::string text = "工程保存失败\r\n[墙体 C30，Φ12] 撤销 “%s” 的操作";
  const std::string gbk = Utf8ToGbk(text);
  // GbkLength must predict the converted size exactly; here the text mixes ASCII, line ends,
  // Chinese and full-width marks.
  EXPECT_EQ(gbk.size(), GbkLength(text));
  EXPECT_EQ(GbkToUtf8(gbk), text);
  EXPECT_EQ(Utf8ToGbk("中"), "\xD6\xD0");
  EXPECT_EQ(GbkToUtf8("\xD6\xD0\xCE\xC4"), "中文");
  EXPECT_EQ(Utf8ToGbk("plain"), "plain");
}

TEST(EncodingTest, CharactersBeyondGbkSurviveTheRoundTrip) {
  for (const char* text : {"a😀b", "€ 100", "𠀀"}) EXPECT_EQ(GbkToUtf8(Utf8ToGbk(text)), text);
}

TEST(EncodingTest, BadInputBecomesQuestionMarks) {
  struct TCase {
    const char* In;
    const char* Out;
  };
  // The literals are split after some escapes because a hex escape takes in all hex digits that
  // follow: \xFF directly before b would be read as one longer number. A cut-off sequence, an
  // overlong form and an encoded surrogate each give a single '?', not one per byte.
  const std::vector<TCase> toGbk = {
      {"a\xFF"
       "b",
       "a?b"},
      {"a\xE4\xB8", "a?"},
      {"\xE4\xB8"
       "a",
       "?a"},
      {"\xC0\x80", "?"},
      {"\xED\xA0\x80", "?"},
  };
  for (const auto& c : toGbk) EXPECT_EQ(Utf8ToGbk(c.In), c.Out) << c.In;
  // A lead byte at the end of the input has no partner and becomes '?', as does a byte that starts
  // no character.
  const std::vector<TCase> fromGbk = {
      {"\xFF"
       "a",
       "?a"},
      {"a\xD6", "a?"},
      {"\xD6\xD0\xFF", "中?"},
  };
  for (const auto& c : fromGbk) EXPECT_EQ(GbkToUtf8(c.In), c.Out) << c.In;
}

TEST(EncodingTest, TruncationNeverSplitsACharacter) {
  struct TCase {
    const char* Text;
    std::size_t Max;
    const char* Expected;
  };
  const std::vector<TCase> cases = {
      {"a中文", 2, "a"},  // two bytes would cut 中 in half
      {"a中文", 3, "a中"},  {"a中文", 5, "a中文"}, {"abc", 2, "ab"},
      {"中文", 10, "中文"}, {"a😀中", 5, "a😀"},  // the emoji takes four bytes
      {"中", 0, ""},
  };
  for (const auto& c : cases) {
    const std::string cut = TruncateGbk(c.Text, c.Max);
    EXPECT_EQ(cut, c.Expected) << c.Text << " " << c.Max;
    // The limit is in GBK bytes though the text is UTF-8: a中 is four bytes in UTF-8 but fits a
    // limit of 3.
    EXPECT_LE(GbkLength(cut), c.Max);
  }
}

TEST(EncodingTest, Utf8Validity) {
  // The last entry is U+10FFFF, the highest code point; F4 90 80 80 in the list below is one past
  // it.
  for (const char* good : {"", "abc", "中文", "😀", "\xF4\x8F\xBF\xBF"}) {
    EXPECT_TRUE(IsValidUtf8(good)) << good;
  }
  for (const char* bad :
       {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4\xB8", "\x80", "a\xFF"}) {
    EXPECT_FALSE(IsValidUtf8(bad)) << bad;
  }
}

TEST(EncodingTest, ConvertersWorkFromSeveralThreadsAtOnce) {
  const std::string text = "构件名称：墙体-1 (C30)";
  const std::string gbk = Utf8ToGbk(text);
  std::vector<std::thread> threads;
  // Each thread writes its own element, so the counters need no lock; they are read after the
  // joins.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if (Utf8ToGbk(text) != gbk || GbkToUtf8(gbk) != text) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (const int f : failures) EXPECT_EQ(f, 0);
}

// The converters read two-byte characters from tables and leave the rest to iconv: they must
// agree with iconv alone on every two-byte sequence, every BMP character, and on random mixes
// of characters, four-byte sequences and bad bytes.
TEST(EncodingTest, TableConvertersEqualIconvEverywhere) {
  // Covers all 128 × 256 pairs, including trails that are not valid. The leading "a" puts the pair
  // after plain text; substr(1) then tests it at the very start.
  for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
    for (unsigned trail = 0x00; trail <= 0xFF; ++trail) {
      std::string gbk = "a";
      gbk += static_cast<char>(lead);
      gbk += static_cast<char>(trail);
      ASSERT_EQ(GbkToUtf8(gbk), GbkToUtf8ByIconv(gbk)) << lead << " " << trail;
      ASSERT_EQ(GbkToUtf8(gbk.substr(1)), GbkToUtf8ByIconv(gbk.substr(1)));
    }
  }
  // The range includes the surrogates D800 to DFFF, whose three-byte forms are invalid UTF-8, so
  // the handling of bad input is compared too.
  for (std::uint32_t cp = 0x80; cp < 0x10000; ++cp) {
    std::string utf8;
    // Two bytes suffice below 0x800: U+00E9 gives C3 A9.
    if (cp < 0x800) {
      utf8 = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    } else {
      // Three bytes hold 4, 6 and 6 bits: U+4E2D gives E4 B8 AD.
      utf8 = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
              static_cast<char>(0x80 | (cp & 0x3F))};
    }
    ASSERT_EQ(Utf8ToGbk(utf8), Utf8ToGbkByIconv(utf8)) << cp;
    ASSERT_EQ(Utf8ToGbk("x" + utf8 + "y"), Utf8ToGbkByIconv("x" + utf8 + "y")) << cp;
  }
  // The fixed seed makes the same mixes come up in each run, so a failure can be repeated.
  std::mt19937 random(25);
  const std::vector<std::string> utf8Pieces = {
      "A", " ", "中", "文", "构件", "€", "é", "\xF0\x9F\x98\x80", "\xE2\x82", "\x80", "\xFF",
      "\xED\xA0\x80", "\xC0\xAF", "\xE4\xB8", "\xF4\x90\x80\x80", "\xC2\x80", "\xEF\xBF\xBF"};
  // Pieces are joined without separators, so a lone lead byte such as \x81 may pair with the first
  // byte of the next piece.
  const std::vector<std::string> gbkPieces = {
      "A", "\xD6\xD0", "\xB9\xB9", "\x81\x30\x81\x30", "\x95\x32\x82\x36", "\x81", "\x80",
      "\xFF", "\x81\x7F", "\xA1\x40", "\xFE\xFE", "\x84\x31\xA4\x39", "\x81\x30", " "};
  for (int round = 0; round < 20000; ++round) {
    std::string utf8, gbk;
    const int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) {
      utf8 += utf8Pieces[random() % utf8Pieces.size()];
      gbk += gbkPieces[random() % gbkPieces.size()];
      if (random() % 8 == 0) gbk += static_cast<char>(random() % 256);
    }
    ASSERT_EQ(Utf8ToGbk(utf8), Utf8ToGbkByIconv(utf8));
    ASSERT_EQ(GbkToUtf8(gbk), GbkToUtf8ByIconv(gbk));
    // The overload that fills a given string must replace the old content, not append to it.
    std::string reused = "what the buffer held before";
    GbkToUtf8(gbk, reused);
    ASSERT_EQ(reused, GbkToUtf8ByIconv(gbk));
    // Into a buffer of exactly the room promised (the sanitizer build sees a write past it).
    const auto exact = std::make_unique<char[]>(MaxUtf8OfGbk(gbk.size()));
    // The pointer overload reports the length by its return value, so the text is built from that
    // count and not from a terminator.
    const std::size_t written = GbkToUtf8(gbk, exact.get());
    ASSERT_EQ(std::string(exact.get(), written), GbkToUtf8ByIconv(gbk));
  }
}

}  // namespace
}  // namespace base
