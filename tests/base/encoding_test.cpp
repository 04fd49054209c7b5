#include "base/encoding.h"

#include <gtest/gtest.h>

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
    EXPECT_LE(GbkLength(cut), c.Max);
  }
}

TEST(EncodingTest, Utf8Validity) {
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
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if (Utf8ToGbk(text) != gbk || GbkToUtf8(gbk) != text) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (const int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
}  // namespace base
