/*
 * Checks that encoding and decoding undo each other for text and raw bytes, and that malformed
 * input is refused with the output left empty.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

namespace {

TEST(Base64, EncodesAndDecodesWithPadding) {
  struct Case {
    std::string plain;
    const char* encoded;
  };
  // The last case passes its length because a bare literal would end at the zero byte, giving two
  // bytes.
  const Case cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\xfe\x00", 3), "//4A"}};
  for (const Case& c : cases) {
    const std::string& plain = c.plain;
    EXPECT_EQ(base::Base64Encode(plain), c.encoded);
    std::string decoded;
    ASSERT_TRUE(base::Base64Decode(c.encoded, decoded)) << c.encoded;
    EXPECT_EQ(decoded, plain);
  }
}

TEST(Base64, RefusesWhatIsNotBase64) {
  // Plain layer and font names stored by old writers must be told apart from Base64.
  for (const char* text : {"Arial", "abc", "ab=c", "a===", "Zg==Zg==", "Zm9v\n", "宋体"}) {
    // Starting non-empty proves that a refused decode clears the output.
    std::string out = "stale";
    EXPECT_FALSE(base::Base64Decode(text, out)) << text;
    EXPECT_TRUE(out.empty());
  }
}

}  // namespace
