#include "compare/element_name_sort.h"

#include <gtest/gtest.h>

namespace vpq {
namespace {

using TSort = TORVAPQElementNameSort;

TEST(ElementNameSort, NaturalOrder) {
  struct TCase {
    const char* A;
    const char* B;
    int Expected;
  };
  const TCase cases[] = {
      {"KZ2", "KZ10", -1},                      // digit runs by value
      {"KZ1", "KZ-1", -1},                      // the blank before the hyphen, as a last tie-break
      {"KZ1", "KZ 1", -1},                      // equal tokens: the shorter name first
      {"KZ1", "KZ_1", -1},                      //
      {"KZ1-2", "KZ1_2", -1},                   // hyphen before underscore
      {"KZ1-3", "KZ1_2", 1},                    // the digits decide before the separators
      {"梁丙", "梁甲", 1},                      // stems in their order
      {"Q甲", "Q乙", -1},                       //
      {"梁甲", "柱甲", -1},                     // other characters by their GBK bytes (C1BA, D6F9)
      {"L(1)", "L（1）", -1},                   // parentheses alike; 4 bytes before 6
      {"KL10(2)", "KL10（3）", -1},             //
      {"A", "AB", -1},                          // fewer tokens first
      {"KZ007", "KZ7", 1},                      // same value: the longer name last
      {"KZ99999999999", "KZ100000000000", -1},  // longer than 32 bits, by value
      {"KZ4294967297", "KZ2", 1},               // would wrap to 1 as a 32-bit integer
      {"", "", 0},
      {"kz1", "KZ1", 1},  // byte order: lower case after upper case
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TSort::Compare(c.A, c.B), c.Expected) << c.A << " / " << c.B;
    EXPECT_EQ(TSort::Compare(c.B, c.A), -c.Expected) << c.B << " / " << c.A;
  }
}

TEST(ElementNameSort, TokensAndEmptyNames) {
  using TTokens = std::vector<std::string>;
  EXPECT_EQ(TSort::Tokenize("KZ1"), (TTokens{"K", "Z", " ", "1"}));
  EXPECT_EQ(TSort::Tokenize("KZ 1"), (TTokens{"K", "Z", " ", "1"}));
  EXPECT_EQ(TSort::Tokenize("KZ-1"), (TTokens{"K", "Z", "-", "1"}));
  EXPECT_EQ(TSort::Tokenize("10(2)"), (TTokens{"10", "(", "2", ")"}));
  EXPECT_EQ(TSort::Tokenize("梁12"), (TTokens{"梁", " ", "12"}));

  EXPECT_GT(TSort::CompareNames("", "KZ1"), 0);
  EXPECT_LT(TSort::CompareNames("KZ1", ""), 0);
  EXPECT_EQ(TSort::CompareNames("", ""), 0);

  EXPECT_LT(TSort::CompareNamePairs("L1", "L2", "X", "Y"), 0);  // the first pair decides
  EXPECT_GT(TSort::CompareNamePairs("L1", "L2", "", "X"), 0);   // one of the second is empty
  EXPECT_LT(TSort::CompareNamePairs("L1", "L2", "", ""), 0);
  EXPECT_GT(TSort::CompareNamePairs("", "L2", "", "X"), 0);     // an empty first name decides
  EXPECT_LT(TSort::CompareNamePairs("L1", "L1", "A", "B"), 0);  // a tie goes to the second
}

}  // namespace
}  // namespace vpq
