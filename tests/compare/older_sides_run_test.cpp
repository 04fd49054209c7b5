// Comparisons whose sides builds of older data levels wrote, run by the headless run tool:
// the sides open upgraded in memory with the rule templates the program ships, their files
// stay as they were, and the run finds what it finds for the current-level pair of the same
// seed.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_utils.h"
#include "framework/framework_test_util.h"

namespace vpq {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of types and floors as they are; of every element row (caption A | caption B |
// reasons and quantities) what follows the captions, sorted.
std::vector<std::string> Summary(const std::vector<std::string>& lines) {
  std::vector<std::string> summary, elements;
  for (const auto& line : lines) {
    if (line.rfind("    ", 0) != 0) {
      summary.push_back(line);
      continue;
    }
    const std::size_t first = line.find(" | ");
    const std::size_t second = first == std::string::npos ? first : line.find(" | ", first + 3);
    if (second != std::string::npos) elements.push_back(line.substr(second + 3));
  }
  std::sort(elements.begin(), elements.end());
  summary.insert(summary.end(), elements.begin(), elements.end());
  return summary;
}

class OlderSidesRun : public ::testing::Test {
 protected:
  // Writes the sample pair (at a level when given) and answers the run tool's output.
  std::string Run(const std::string& name, const std::string& level = {}) {
    const std::string bin = base::GetExePath();
    const fs::path out = fs::path(Box.Root()) / name;
    const std::string write = bin + "samplegen " + level + " " + out.string() + " >/dev/null";
    EXPECT_EQ(std::system(write.c_str()), 0) << write;
    const std::string sides = ReadFile(out / "A.MXT9") + ReadFile(out / "B.MXT9");
    const std::string run = "TAVELORIX_CONFIG_DIR=" + (out / "config/").string() + " " + bin +
                            "comparerun --no-save " + (out / "Sample.KVT").string() + " >" +
                            (out / "run.txt").string() + " 2>" + (out / "run.err").string();
    const int status = std::system(run.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(out / "run.err");
    EXPECT_EQ(ReadFile(out / "A.MXT9") + ReadFile(out / "B.MXT9"), sides)
        << "the side files stay as they were";
    return ReadFile(out / "run.txt");
  }

  // The program's folders (data, documents, temporary files) of the runs.
  orva::test::TSandbox Box;
};

TEST_F(OlderSidesRun, OlderPairsFindWhatTheCurrentPairFinds) {
  const std::string current = Run("current");
  ASSERT_FALSE(current.empty());
  // From 9.50 on the upgrade leaves the elements as they were: the same rows, word for word.
  EXPECT_EQ(Run("l9100", "--level 9.100 --build 900"), current);
  EXPECT_EQ(Run("l9141", "--level 9.141 --build 1700"), current);
  // Older projects get an element per floor and unique names on a floor, so element captions
  // and the grouping of bill rows may change; the element types and floors, and every element
  // row's reasons and quantities, do not. Both build lines.
  const auto wanted = Lines(current);
  int n = 0;
  for (const char* level :
       {"--level 9.020 --build 752", "--level 9.020 --build 753", "--level 9.040 --build 752"}) {
    SCOPED_TRACE(level);
    const auto got = Lines(Run("l" + std::to_string(++n), level));
    EXPECT_EQ(Summary(got), Summary(wanted));
  }
}

}  // namespace
}  // namespace vpq
