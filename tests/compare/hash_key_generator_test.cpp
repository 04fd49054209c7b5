/*
 * Checks that key parts are joined with ';', text being wrapped in ^$ with each single quote
 * inside it also turned into ^$, and that a text splits back into parts at separators and blanks.
 */
#include "compare/hash_key_generator.h"

#include <gtest/gtest.h>

namespace vpq {
namespace {

TEST(HashKeyGenerator, Keys) {
  EXPECT_EQ(TVPQHashKeyGenerator::IdsTextKey(7, 12, "KL1"), "7;12;^$KL1^$");
  EXPECT_EQ(TVPQHashKeyGenerator::IdsTextKey(1, 2, "O'Neil"), "1;2;^$O^$Neil^$");
  EXPECT_EQ(TVPQHashKeyGenerator::TextIdKey("", 5), "^$^$;5");
  EXPECT_EQ(TVPQHashKeyGenerator::TextIdKey("梁", -3), "^$梁^$;-3");
  EXPECT_EQ(TVPQHashKeyGenerator::IdsKey(-1, 0), "-1;0");
}

TEST(StringDepart, BlanksSplitToo) {
  using TParts = std::vector<std::string>;
  struct TCase {
    const char* Text;
    TParts Expected;
  };
  const TCase cases[] = {
      {"a;b;c", {"a", "b", "c"}},
      {"a b;c", {"a", "b", "c"}},
      {";;", {"", "", ""}},
      {"  a ; b\t;", {"a", "b", ""}},
      {"\"x y\";\"q\"\"r\"", {"x y", "q\"r"}},
      {"a; ", {"a"}},
      {"", {}},
      {"甲 乙", {"甲", "乙"}},
  };
  TStringDepart splitter(';');
  for (const TCase& c : cases) EXPECT_EQ(splitter.Split(c.Text), c.Expected) << c.Text;
  // The list is the splitter's and is reused.
  const auto& first = splitter.Split("1;2");
  EXPECT_EQ(&first, &splitter.Split("3"));
  // Splitting again overwrote the list behind first, so parts that are still needed have to be
  // copied before the next Split.
  EXPECT_EQ(first, TParts{"3"});
}

}  // namespace
}  // namespace vpq
