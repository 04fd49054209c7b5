#include "compare/row_text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "compare/compare_records.h"

namespace vpq {
namespace {

TEST(RowTextTest, CopiesShareTheValueAndAssigningReplacesOnlyTheTarget) {
  TVPQRowText empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_STREQ(empty.c_str(), "");
  EXPECT_EQ(TVPQRowText(std::string()), empty);  // an empty string holds nothing either

  TVPQRowText caption(std::string("首层 剪力墙 Q-1 (300×2400)"));
  TVPQRowText copy = caption;
  EXPECT_EQ(copy.c_str(), caption.c_str());  // the same block, not a second one
  copy = "Q-2";
  EXPECT_EQ(caption, "首层 剪力墙 Q-1 (300×2400)");
  EXPECT_EQ(copy, std::string("Q-2"));
  copy += "/Q-3";
  EXPECT_EQ(copy.str(), "Q-2/Q-3");

  TVPQRowText moved = std::move(caption);
  EXPECT_TRUE(caption.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
  EXPECT_EQ(std::string_view(moved), "首层 剪力墙 Q-1 (300×2400)");
  moved.clear();
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(copy, copy);
}

TEST(RowTextTest, ComparesAndJoinsAsTheStringItHolds) {
  const TVPQRowText a("A-12"), b(std::string("B-3")), sameAsA(std::string("A-12"));
  EXPECT_EQ(a, sameAsA);  // equal values in different blocks
  EXPECT_NE(a, b);
  EXPECT_LT(a, b);
  EXPECT_EQ(a + "/" + b, "A-12/B-3");
  EXPECT_EQ(std::string("[") + a + "]", "[A-12]");
  EXPECT_TRUE(a.starts_with("A-"));
  EXPECT_EQ(a.find('-'), 1u);
  const std::string& asString = a;
  EXPECT_EQ(asString, "A-12");
}

TEST(RowTextTest, HoldsEveryByteOfTheTextInItsOneBlock) {
  // Lengths around the short-string limit of std::string, a long text, a NUL inside and a
  // multi-byte text: size, contents and the closing NUL of c_str all as given.
  const std::vector<std::string> texts = {"x",
                                          std::string(15, 'a'),
                                          std::string(16, 'b'),
                                          std::string(100000, 'c'),
                                          std::string("A\0B", 3),
                                          "剪力墙 Q-1 [首层]"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    const TVPQRowText held(text);
    EXPECT_EQ(held.size(), text.size());
    EXPECT_EQ(held.str(), text);
    EXPECT_EQ(std::string(held), text);
    EXPECT_EQ(held.c_str()[text.size()], '\0');
    EXPECT_EQ(held.substr(1), text.substr(1));
    TVPQRowText part(std::string_view(held).substr(0, 1));  // made from a view of itself
    EXPECT_EQ(part, text.substr(0, 1));
    TVPQRowText self = held;
    self = self;  // NOLINT: assigning a text to itself keeps it
    EXPECT_EQ(self.c_str(), held.c_str());
    // Joined from parts (empty ones among them), it holds the same bytes and NUL.
    const std::string_view view(text);
    const TVPQRowText joined = TVPQRowText::Joined(
        {view.substr(0, 1), "", view.substr(1, view.size() / 2), view.substr(1 + view.size() / 2)});
    EXPECT_EQ(joined, held);
    EXPECT_EQ(joined.size(), text.size());
    EXPECT_EQ(joined.c_str()[text.size()], '\0');
  }
  EXPECT_TRUE(TVPQRowText::Joined({"", ""}).empty());
}

TEST(RowTextTest, RowsCopiedAcrossThreadsKeepTheirTexts) {
  // Worker threads build rows that share texts and hand them to the pool, which copies and
  // frees them elsewhere: the holders are counted safely.
  TVPQEDOCompareQtyRecord row;
  row.CaptionA = std::string(40, 'x');
  row.QtyName = "体积";
  std::vector<std::thread> threads;
  std::vector<std::vector<TVPQEDOCompareQtyRecord>> copies(4);
  for (auto& out : copies)
    threads.emplace_back([&row, &out] {
      for (int i = 0; i < 20000; ++i) out.push_back(row);
      out.erase(out.begin(), out.begin() + 10000);
    });
  for (auto& thread : threads) thread.join();
  for (const auto& out : copies) {
    ASSERT_EQ(out.size(), 10000u);
    EXPECT_EQ(out.back(), row);
  }
  copies.clear();
  EXPECT_EQ(row.CaptionA.str(), std::string(40, 'x'));
}

}  // namespace
}  // namespace vpq
