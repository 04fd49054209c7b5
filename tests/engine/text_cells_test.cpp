#include "engine/impl/text_cells.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zeb::detail {
namespace {

// Random texts around the length-prefix boundaries (1, 2 and 3 bytes), overwritten, cleared
// and copied from views into the same column (themselves included), against plain strings.
TEST(TextCells, AgreeWithPlainStringsThroughRandomEdits) {
  const std::size_t lengths[] = {0, 1, 15, 16, 127, 128, 300, 16383, 16384, 20000};
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    TTextCells cells;
    std::vector<std::string> expected;
    auto text = [&] {
      std::size_t length = lengths[random() % std::size(lengths)];
      if (random() % 2) length = random() % 40;
      std::string t(length, '\0');
      for (char& c : t) c = static_cast<char>(random() % 256);
      return t;
    };
    for (int step = 0; step < 3000; ++step) {
      const auto size = static_cast<std::uint32_t>(expected.size());
      const unsigned op = random() % 10;
      if (op == 0 || size == 0) {
        cells.Resize(size + 1 + random() % 3);
        expected.resize(cells.Size());
        continue;
      }
      const auto cell = static_cast<std::uint32_t>(random() % size);
      if (op <= 2) {
        // A piece of another cell's text (or of its own), taken as a view.
        const auto from = static_cast<std::uint32_t>(random() % size);
        const std::string_view source = cells.View(from);
        const std::size_t start = source.empty() ? 0 : random() % source.size();
        const std::size_t count = source.size() - start;
        expected[cell] = expected[from].substr(start, count);
        cells.Assign(cell, source.substr(start, count));
      } else if (op == 3) {
        expected[cell].clear();
        cells.Assign(cell, {});
      } else {
        expected[cell] = text();
        cells.Assign(cell, expected[cell]);
      }
      if (step % 97 == 0 || step > 2900) {
        for (std::uint32_t c = 0; c < expected.size(); ++c)
          ASSERT_EQ(cells.View(c), expected[c]) << "cell " << c << " step " << step;
      }
    }
    // A copy holds the same texts, independent of the original.
    TTextCells copy = cells;
    cells.Assign(0, "changed");
    for (std::uint32_t c = 0; c < expected.size(); ++c) EXPECT_EQ(copy.View(c), expected[c]);
  }
}

}  // namespace
}  // namespace zeb::detail
