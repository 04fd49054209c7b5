/*
 * Pins the exact text of the matching keys and the prefix drawn from a trade name. Fields are
 * joined with ';' and booleans written as -1 or 0. Bill and norm keys put a field holding a blank,
 * ';' or '"' in double quotes; a single quote becomes ^$, though BoolPairKey keeps it.
 */
#include "compare/match_keys.h"

#include <gtest/gtest.h>

#include <functional>

namespace vpq {
namespace {

using K = TVPQKeyGenerator;

TEST(MatchKeys, WorkedExamples) {
  struct TCase {
    // A deferred call, so that builders with different parameters fit one table.
    std::function<std::string()> Make;
    const char* Expected;
  };
  // An empty code falls back to '-' plus the name, and EntKey treats the code -1 the same way, but
  // -10 stays as it is. Bill features are trimmed at both ends before quoting: the trailing blank
  // of the first case goes and no quotes are added, while the blank inside "1、a: b" brings them.
  const TCase cases[] = {
      {[] { return K::BillKey(7, 1205, "010401003", "实心砖墙", "m3", false, "1.砖品种:标准砖 "); },
       "7;1205;010401003;实心砖墙;m3;0;1.砖品种:标准砖"},
      {[] { return K::BillKey(7, 1205, "010401003", "墙 240", "m3", true, ""); },
       "7;1205;010401003;\"墙 240\";m3;-1;"},
      {[] { return K::NormKey(3, 88, "4-1", "砖基础", "m3", false); }, "3;88;4-1;砖基础;m3;0"},
      {[] { return K::EDOKey("KZ1", "柱1", true); }, "KZ1;-1(EDO)"},
      {[] { return K::EDOKey("", "柱1", false); }, "-柱1;0(EDO)"},
      {[] { return K::EDOWorkKey("P", "KZ1", "柱1", false); }, "P;KZ1;-1(EDO);0"},
      {[] { return K::EntKey("25", "首层+首层", "KZ1", "KZ-1", true); },
       "25;首层+首层;KZ1;-1(Ent)"},
      {[] { return K::EntKey("25", "首层+首层", "", "KZ-1", true); }, "25;首层+首层;-KZ-1;-1(Ent)"},
      {[] { return K::EntKey("25", "首层+首层", "-1", "KZ-1", true); },
       "25;首层+首层;-KZ-1;-1(Ent)"},
      {[] { return K::EntKey("25", "B'", "KZ1", "KZ-1", true); }, "25;B^$^$;KZ1;-1(Ent)"},
      {[] { return K::EntWorkKey("P", "25", "首层+首层", "", "", false); },
       "P;25;首层+首层;-;-1(Ent);0"},
      {[] { return K::FloorKey("12", "首层", false); }, "12;首层;0(Floor)"},
      {[] { return K::FloorWorkKey("E", "首层+首层", true); }, "E;首层+首层;-1(Floor)"},
      {[] { return K::TextFlagKey("C'1", false); }, "C^$1;0"},
      {[] { return K::BoolPairKey("C'1", false); }, "C'1;0"},
      {[] { return K::PairKey("A", "B"); }, "A;B"},
      // The row-text form gives the same key, a quote on either side escaped alike.
      {[] { return std::string(K::PairKeyText("A", "B")); }, "A;B"},
      {[] { return std::string(K::PairKeyText("K1;-1(EDO)", "")); }, "K1;-1(EDO);"},
      {[] { return std::string(K::PairKeyText("", "")); }, ";"},
      {[] { return std::string(K::PairKeyText("A'", "B")); }, "A^$;B"},
      {[] { return std::string(K::PairKeyText("A", "'B'")); }, "A;^$B^$"},
      // Edge cases: blank features end the key in ";"; ';' and '"' in a field are quoted.
      {[] { return K::BillKey(1, 2, "c", "d", "m", false, " \t\r\n "); }, "1;2;c;d;m;0;"},
      {[] { return K::NormKey(1, 2, "a;b", "说\"明", "m", false); },
       "1;2;\"a;b\";\"说\"\"明\";m;0"},
      {[] { return K::NormKey(-1, 0, "O'Neil", "", "", true); }, "-1;0;O^$Neil;;;-1"},
      {[] { return K::BillKey(1, 2, "c", "'x y'", "m", false, "\r\n  1、a: b"); },
       "1;2;c;\"^$x y^$\";m;0;\"1、a: b\""},
      {[] { return K::EntKey("1", "n", "-10", "alt", false); }, "1;n;-10;0(Ent)"},
      {[] { return K::EDOKey("", "", true); }, "-;-1(EDO)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Make(), c.Expected);
  EXPECT_EQ(&K::Instance(), &K::Instance());
}

TEST(MatchKeys, TradePrefix) {
  // 市政绿化 gives 园 although it begins with 市政, so 绿化 has to win over 市政. A name that matches nothing
  // comes back unchanged, as 给排水 and the empty name do.
  const std::pair<const char*, const char*> cases[] = {
      {"土建工程", "土"},   {"建筑", "土"},     {"装饰装修工程", "饰"}, {"安", "安"},
      {"市政工程", "市"},   {"园林绿化", "园"}, {"市政绿化", "园"},     {"-", "-"},
      {"给排水", "给排水"}, {"", ""},
  };
  for (const auto& [name, prefix] : cases)
    EXPECT_EQ(TVPQTradeNameProcess::TradePrefix(name), prefix) << name;
}

}  // namespace
}  // namespace vpq
