// Comparisons whose sides builds of older data levels wrote, run by the headless run tool:
// the sides open upgraded in memory with the rule templates the program ships, their files
// stay as they were, and the run finds what it finds for the current-level pair of the same
// seed; pairs of builds the comparison does not take are refused.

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

class OlderSidesRun : public ::testing::Test {
 protected:
  // Writes the sample pair (at a level when given) and answers the run tool's output; a run
  // that is to be refused answers what the tool said instead.
  std::string Run(const std::string& name, const std::string& level = {}, bool refused = false) {
    const std::string bin = base::GetExePath();
    const fs::path out = fs::path(Box.Root()) / name;
    const std::string write = bin + "samplegen " + level + " " + out.string() + " >/dev/null";
    EXPECT_EQ(std::system(write.c_str()), 0) << write;
    const std::string sides = ReadFile(out / "A.MXT9") + ReadFile(out / "B.MXT9");
    const std::string run = "TAVELORIX_CONFIG_DIR=" + (out / "config/").string() + " " + bin +
                            "comparerun --no-save " + (out / "Sample.KVT").string() + " >" +
                            (out / "run.txt").string() + " 2>" + (out / "run.err").string();
    const int status = std::system(run.c_str());
    const bool succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_EQ(succeeded, !refused) << ReadFile(out / "run.err");
    EXPECT_EQ(ReadFile(out / "A.MXT9") + ReadFile(out / "B.MXT9"), sides)
        << "the side files stay as they were";
    return ReadFile(out / (refused ? "run.err" : "run.txt"));
  }

  // The program's folders (data, documents, temporary files) of the runs.
  orva::test::TSandbox Box;
};

TEST_F(OlderSidesRun, OlderPairsFindWhatTheCurrentPairFinds) {
  const std::string current = Run("current");
  ASSERT_FALSE(current.empty());
  // A build from 1528 on is compared; one before 1858 kept its quantities in one file, which
  // the pair holds and the run reads; later ones their parts in the layout of their build: the
  // same rows with the same reasons, word for word, at each level the comparison takes.
  struct TLevel {
    const char* Level;
    const char* Build;
  };
  for (const TLevel& l :
       {TLevel{"9.141", "1700"}, TLevel{"9.142", "1858"}, TLevel{"9.143", "2600"}}) {
    SCOPED_TRACE(std::string(l.Level) + "/" + l.Build);
    EXPECT_EQ(Run(std::string("l") + l.Level + "_" + l.Build,
                  std::string("--level ") + l.Level + " --build " + l.Build),
              current);
  }
}

// Builds before 1528 are not compared: both build lines, the earliest levels and the last
// before the limit. The refusal names both sides' builds, and nothing is compared.
TEST_F(OlderSidesRun, PairsOfBuildsBefore1528AreRefusedWithTheirBuilds) {
  struct TCase {
    const char* Level;
    const char* Build;
  };
  for (const TCase& c : {TCase{"9.020", "752"}, TCase{"9.020", "753"}, TCase{"9.040", "752"},
                         TCase{"9.100", "900"}}) {
    SCOPED_TRACE(std::string(c.Level) + "/" + c.Build);
    const std::string build = std::string("9.1.0.") + c.Build;
    const std::string said = Run(std::string("l") + c.Level + "_" + c.Build,
                                 std::string("--level ") + c.Level + " --build " + c.Build, true);
    const std::string expected = "审核工程(版本号" + build + ")/送审工程（版本号" + build +
                                 "）版本过低，请先升级到1528以上版本之后再进行对比。";
    EXPECT_NE(said.find(expected), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace vpq
