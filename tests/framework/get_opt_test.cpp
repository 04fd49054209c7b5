/*
 * Checks the getopt-style option parser and the start-up command line built around it. Table cases
 * run through Check, which compares the parsed items and, where a case asks for it, the order in
 * which the arguments are left. Later tests cover the POSIX mode chosen by an environment
 * variable, the type check on long options, and how a file argument, a caller window and the
 * silent switch are read from one line.
 */
#include "framework/get_opt.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include <string>
#include <vector>

namespace orva {
namespace {

using TArgs = std::vector<std::string>;
using TItems = std::vector<TOptItem>;

struct TCase {
  TArgs Args;  // after the program
  std::vector<std::string> Long;
  const char* Short;
  TItems Items;
  TArgs After;  // args after the call, program included; empty: not checked
};

// GetOptions rearranges the vector it is given, so a local copy with a program name at index 0 is
// parsed and then compared with After.
void Check(const TCase& c) {
  TArgs args{"kvt"};
  args.insert(args.end(), c.Args.begin(), c.Args.end());
  std::vector<base::Variant> longs(c.Long.begin(), c.Long.end());
  const TItems items = ORVAGetOpt::GetOptions(args, longs, c.Short);
  std::string where;
  for (const auto& a : c.Args) where += a + " ";
  EXPECT_EQ(items, c.Items) << where;
  if (!c.After.empty()) {
    EXPECT_EQ(args, c.After) << where;
  }
}

const std::vector<std::string> kGbc{"gbc="};

TEST(GetOpt, LongOptionsAsStartUpUsesThem) {
  // A trailing '=' in the long name allows a value, but only one attached with '=': "--gbc 5"
  // gives an empty value and leaves "5" as an operand. Operands move behind the options in their
  // own order. With "--", those met earlier move behind it and everything after it stays unparsed,
  // as in the last case.
  const TCase cases[] = {
      {{"--gbc=5"}, kGbc, "", {{"gbc", "5"}}, {}},
      {{"--gb=5"}, kGbc, "", {{"gbc", "5"}}, {}},
      {{"--g=5"}, kGbc, "", {{"gbc", "5"}}, {}},
      {{"--gbc="}, kGbc, "", {{"gbc", ""}}, {}},
      {{"--gbc"}, kGbc, "", {{"gbc", ""}}, {}},
      {{"--gbc", "5"}, kGbc, "", {{"gbc", ""}}, {"kvt", "--gbc", "5"}},
      {{"-gbc=5"}, kGbc, "", {}, {}},
      {{"--other", "--gbc=1"}, kGbc, "", {{"gbc", "1"}}, {}},
      {{"--", "--gbc=1"}, kGbc, "", {}, {"kvt", "--", "--gbc=1"}},
      {{"file", "--gbc=2"}, kGbc, "", {{"gbc", "2"}}, {"kvt", "--gbc=2", "file"}},
      {{"-", "--gbc=3"}, kGbc, "", {{"gbc", "3"}}, {"kvt", "--gbc=3", "-"}},
      {{"a", "--gbc=1", "b", "--gbc=2", "c"},
       kGbc,
       "",
       {{"gbc", "1"}, {"gbc", "2"}},
       {"kvt", "--gbc=1", "--gbc=2", "a", "b", "c"}},
      {{"a", "--gbc=1", "--", "--gbc=2"},
       kGbc,
       "",
       {{"gbc", "1"}},
       {"kvt", "--gbc=1", "--", "a", "--gbc=2"}},
  };
  for (const auto& c : cases) Check(c);
}

TEST(GetOpt, PrefixesArgumentsAndShortClusters) {
  const std::vector<std::string> two{"gbc=", "gbx"};
  // In the short string, "b:" needs a value, attached or taken from the next argument, while "c::"
  // accepts only an attached one, so "-c rest" gives c an empty value and "rest" remains an
  // operand.
  const TCase cases[] = {
      {{"--gb"}, two, "", {}, {}},              // ambiguous
      {{"--gbc"}, two, "", {{"gbc", ""}}, {}},  // exact wins over a longer match
      {{"--gbx=1"}, two, "", {}, {}},           // no argument allowed
      {{"--gbx"}, two, "", {{"gbx", ""}}, {}},
      {{"-a", "-bval", "-b", "v2", "-cx", "-c", "rest"},
       {},
       "ab:c::",
       {{"a", ""}, {"b", "val"}, {"b", "v2"}, {"c", "x"}, {"c", ""}},
       {"kvt", "-a", "-bval", "-b", "v2", "-cx", "-c", "rest"}},
      {{"-ab", "x"}, {}, "ab:", {{"a", ""}, {"b", "x"}}, {}},
      {{"-b"}, {}, "ab:", {}, {}},           // argument missing
      {{"-z:a"}, {}, "a", {{"a", ""}}, {}},  // unknown letters and ':' are skipped
  };
  for (const auto& c : cases) Check(c);

  // Element 0 is never parsed.
  TArgs args{"--gbc=9", "--gbc=1"};
  EXPECT_EQ(ORVAGetOpt::GetOptions(args, {base::Variant("gbc=")}, ""), (TItems{{"gbc", "1"}}));
}

TEST(GetOpt, PosixlyCorrectStopsAtTheFirstNonOption) {
  ::setenv("POSIXLY_CORRECT", "1", 1);
  // The variable is process-wide and must be unset at the end, or the tests expecting operands to
  // be moved would fail. Here "file" ends the parsing at once, so nothing is found or reordered.
  Check({{"file", "--gbc=2"}, kGbc, "", {}, {"kvt", "file", "--gbc=2"}});
  Check({{"--gbc=1", "file", "--gbc=2"}, kGbc, "", {{"gbc", "1"}}, {}});
  ::unsetenv("POSIXLY_CORRECT");
}

TEST(GetOpt, EveryLongOptionMustBeAText) {
  TArgs args{"kvt", "--gbc=1"};
  try {
    // The valid first option matches the argument, yet the number behind it still makes the whole
    // call fail.
    ORVAGetOpt::GetOptions(args, {base::Variant("gbc="), base::Variant(5)}, "");
    ADD_FAILURE() << "accepted a number";
  } catch (const EMXTGetoptException& e) {
    EXPECT_EQ(std::string(e.what()), "长参数必须是字符串类型");
  }
}

TEST(CommandLine, StartUpReadsTheFileOrTheCaller) {
  struct TLine {
    const char* Line;
    std::optional<std::string> File;
    std::optional<std::int64_t> Caller;
    bool Silent;
  };
  // Without a file, the last --gbc that holds a number gives the caller: 1 then 2 yields 2, while
  // "abc" or an empty value yields none. With a file argument the caller stays unset even though
  // --gbc=5 is present. Quotes keep a path with spaces together.
  const TLine lines[] = {
      {"kvt", std::nullopt, std::nullopt, false},
      {"kvt -s", std::nullopt, std::nullopt, true},
      {"kvt --gbc=1234", std::nullopt, 1234, false},
      {"kvt --gbc=abc", std::nullopt, std::nullopt, false},
      {"kvt --gbc=", std::nullopt, std::nullopt, false},
      {"kvt --gbc", std::nullopt, std::nullopt, false},
      {"kvt --gbc 1234", std::nullopt, std::nullopt, false},
      {"kvt -gbc=5", std::nullopt, std::nullopt, false},
      {"kvt --gbc=1 --gbc=2", std::nullopt, 2, false},
      {"kvt \"/my jobs/a b.KVT\" --gbc=5", "/my jobs/a b.KVT", std::nullopt, false},
  };
  for (const auto& c : lines) {
    const TORVACommandLine parsed = ORVACommandLine::Parse(c.Line);
    EXPECT_EQ(parsed.FileArgument, c.File) << c.Line;
    EXPECT_EQ(parsed.CallerWindow, c.Caller) << c.Line;
    EXPECT_EQ(parsed.Silent, c.Silent) << c.Line;
  }

  const std::string projects = "/home/u/Documents/Tavelorix Projects/KVT/1.0/";
  // A bare name is trimmed and placed in the projects folder, an absolute path is kept, and a
  // relative path with a folder part resolves against the current directory.
  EXPECT_EQ(ORVACommandLine::ResolveFileArgument(" Tower.KVT ", projects), projects + "Tower.KVT");
  EXPECT_EQ(ORVACommandLine::ResolveFileArgument("/jobs/x.KVT", projects), "/jobs/x.KVT");
  EXPECT_EQ(ORVACommandLine::ResolveFileArgument("sub/x.KVT", projects),
            std::filesystem::current_path().string() + "/sub/x.KVT");
}

}  // namespace
}  // namespace orva
