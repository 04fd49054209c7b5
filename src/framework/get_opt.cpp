/*
 * Scans arguments in the manner of getopt_long and, on top of that, reads the application's own
 * command line. GetOptions builds the option tables and calls the parser's Step until it reports
 * the end, collecting name and value pairs. Parse takes a leading non-option as the file argument
 * and otherwise runs the scan for the caller's window; ResolveFileArgument turns a file argument
 * into a path.
 */
#include "framework/get_opt.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "base/file_utils.h"
#include "base/str_utils.h"
#include "framework/app_file_utils.h"

namespace orva {

namespace ORVAGetOpt {

namespace {

enum class EArg { None, Required, Optional };

struct TLongOption {
  std::string Name;
  EArg Arg = EArg::None;
  int Value = 0;
};

constexpr int kEnd = -1;

// A lone "-" counts as an operand, and any argument that passes as an option has a second
// character to look at.
bool IsNonOption(const std::string& arg) {
  return arg.size() < 2 || arg[0] != '-';
}

// One GNU getopt_long scan over args, step by step. Non-options met while permuting are
// kept in [FirstNonOpt, LastNonOpt) and rotated behind the options found after them.
class TParser {
 public:
  // Keeps a reference to args and reorders that vector in place, so it must outlive the parser.
  TParser(std::vector<std::string>& args, std::string optString, std::vector<TLongOption> longs)
      : FArgs(args),
        FOptString(std::move(optString)),
        FLongs(std::move(longs)),
        FPermute(std::getenv("POSIXLY_CORRECT") == nullptr) {}

  // The next option's code (kEnd at the end); LongIndex is set for long options.
  int Step(int& longIndex, std::string& optArg) {
    const int argc = static_cast<int>(FArgs.size());
    optArg.clear();
    // An empty rest means the previous argument is used up. Arguments are rotated only in this
    // branch, while no view points into them.
    if (FRest.empty()) {
      if (FLastNonOpt > FIndex) FLastNonOpt = FIndex;
      if (FFirstNonOpt > FIndex) FFirstNonOpt = FIndex;
      if (FPermute) {
        // Operands were skipped and options read after them, so the options move in front. With no
        // operands pending, the range just restarts at the current position.
        if (FFirstNonOpt != FLastNonOpt && FLastNonOpt != FIndex) {
          Exchange();
        } else if (FLastNonOpt != FIndex) {
          FFirstNonOpt = FIndex;
        }
        while (FIndex < argc && IsNonOption(FArgs[FIndex])) ++FIndex;
        FLastNonOpt = FIndex;
      }
      // Everything after "--" is an operand. For p a -- -x the rotation gives p -- a -x, and the
      // operand range becomes 2 to 4.
      if (FIndex != argc && FArgs[FIndex] == "--") {
        ++FIndex;
        if (FFirstNonOpt != FLastNonOpt && FLastNonOpt != FIndex) {
          Exchange();
        } else if (FFirstNonOpt == FLastNonOpt) {
          FFirstNonOpt = FIndex;
        }
        FLastNonOpt = argc;
        FIndex = argc;
      }
      if (FIndex == argc) {
        // Leaves the index at the first operand, now behind all options read.
        if (FFirstNonOpt != FLastNonOpt) FIndex = FFirstNonOpt;
        return kEnd;
      }
      if (IsNonOption(FArgs[FIndex])) return kEnd;  // only without permutation
      if (FArgs[FIndex][1] == '-') {
        FRest = std::string_view(FArgs[FIndex]).substr(2);
        return LongOption(longIndex, optArg);
      }
      FRest = std::string_view(FArgs[FIndex]).substr(1);
    }

    const char c = FRest.front();
    FRest.remove_prefix(1);
    // The option string's own first ':' is no letter.
    const std::size_t at = c == ':' ? std::string::npos : FOptString.find(c, 1);
    // Moves on once the last letter of a cluster such as "-abc" is taken, before the
    // unknown-letter return, so a bad letter cannot stall the scan.
    if (FRest.empty()) ++FIndex;
    if (at == std::string::npos) return '?';
    if (at + 1 < FOptString.size() && FOptString[at + 1] == ':') {
      const bool optional = at + 2 < FOptString.size() && FOptString[at + 2] == ':';
      // Attached text is the value: "-ofile" gives "file". Otherwise the index already stands on
      // the next argument, which only a required value consumes; an optional one stays empty.
      if (!FRest.empty()) {
        optArg = std::string(FRest);
        ++FIndex;
      } else if (!optional) {
        if (FIndex == argc) {
          FRest = {};
          return ':';
        }
        optArg = FArgs[FIndex++];
      }
      FRest = {};
    }
    // The unsigned conversion keeps bytes above 127 from turning negative and matching kEnd.
    return static_cast<unsigned char>(c);
  }

 private:
  // Swaps the operand block with the options read after it, keeping the order inside each. For p a
  // b -x with first 1, last 3 and index 4, the result is p -x a b and the range becomes 2 to 4.
  void Exchange() {
    std::rotate(FArgs.begin() + FFirstNonOpt, FArgs.begin() + FLastNonOpt, FArgs.begin() + FIndex);
    FFirstNonOpt += FIndex - FLastNonOpt;
    FLastNonOpt = FIndex;
  }

  int LongOption(int& longIndex, std::string& optArg) {
    const int argc = static_cast<int>(FArgs.size());
    const std::size_t eq = FRest.find('=');
    const std::string_view name = FRest.substr(0, eq);
    int found = -1;
    for (int i = 0; i < static_cast<int>(FLongs.size()) && found < 0; ++i) {
      if (FLongs[i].Name == name) found = i;
    }
    // An exact name wins over prefixes. Otherwise a unique prefix is enough, so "--gb=7" finds
    // "gbc"; an ambiguous one is reported like an unknown name.
    if (found < 0) {
      for (int i = 0; i < static_cast<int>(FLongs.size()); ++i) {
        if (FLongs[i].Name.compare(0, name.size(), name) != 0) continue;
        if (found >= 0) {  // a second prefix match: ambiguous
          found = -2;
          break;
        }
        found = i;
      }
    }
    FRest = {};
    // Advances before the error returns, so a rejected option is not read again.
    ++FIndex;
    if (found < 0) return '?';
    const TLongOption& option = FLongs[found];
    if (eq != std::string_view::npos) {
      if (option.Arg == EArg::None) return '?';
      // The position of "=" was counted after the two dashes: in "--gbc=5" it is 3, so the value
      // starts at 6.
      optArg = FArgs[FIndex - 1].substr(2 + eq + 1);
    } else if (option.Arg == EArg::Required) {
      if (FIndex >= argc) return ':';
      optArg = FArgs[FIndex++];
    }
    longIndex = found;
    return option.Value;
  }

  std::vector<std::string>& FArgs;
  std::string FOptString;
  std::vector<TLongOption> FLongs;
  bool FPermute;
  int FIndex = 1;
  int FFirstNonOpt = 1;
  int FLastNonOpt = 1;
  // A view into the current element of FArgs, holding the letters still to read; it must be empty
  // before elements are moved.
  std::string_view FRest;
};

}  // namespace

TOptItemDynArray GetOptions(std::vector<std::string>& args,
                            const std::vector<base::Variant>& longOptions,
                            std::string_view shortOptions) {
  for (const auto& option : longOptions) {
    if (option.Type() != base::VarType::String) throw EMXTGetoptException(kMsgLongOptionNotText);
  }
  TOptItemDynArray items;
  if (args.empty()) return items;

  std::string letters;
  for (char c : shortOptions) {
    if (c != ':') letters += c;
  }
  std::vector<TLongOption> longs;
  for (std::size_t i = 0; i < longOptions.size(); ++i) {
    TLongOption option;
    option.Name = longOptions[i].AsString();
    if (!option.Name.empty() && option.Name.back() == '=') {
      option.Name.pop_back();
      option.Arg = EArg::Optional;
    }
    // Pairs long options with letters by position, colons left out: with "ho:" the second long
    // option gets 'o'. Results still carry the long name for "--out" and the letter for "-o".
    option.Value = i < letters.size() ? static_cast<unsigned char>(letters[i]) : 0;
    longs.push_back(std::move(option));
  }

  // Step searches the letters from position 1, so without this leading colon the first letter
  // would never be found.
  TParser parser(args, ":" + std::string(shortOptions), std::move(longs));
  std::vector<std::string> names;
  for (const auto& option : longOptions) {
    std::string name = option.AsString();
    if (!name.empty() && name.back() == '=') name.pop_back();
    names.push_back(std::move(name));
  }
  for (;;) {
    int longIndex = -1;
    std::string optArg;
    const int c = parser.Step(longIndex, optArg);
    if (c == kEnd) break;
    // Unknown, ambiguous or incomplete options are dropped silently and the scan goes on.
    if (c == ':' || c == '?') continue;
    if (longIndex >= 0) {
      items.push_back({names[longIndex], optArg});
    } else {
      items.push_back({std::string(1, static_cast<char>(c)), optArg});
    }
  }
  return items;
}

}  // namespace ORVAGetOpt

namespace ORVACommandLine {

TORVACommandLine Parse(std::string_view commandLine) {
  TORVACommandLine result;
  const int count = ORVAFileUtils::ParamCountOf(commandLine);
  if (count == 0) return result;
  result.Empty = false;
  const std::string first = ORVAFileUtils::ParamOf(commandLine, 1);
  if (first.empty() || first[0] != '-') {
    result.FileArgument = first;
    return result;
  }
  result.Silent = first == "-s";
  std::vector<std::string> args{ORVAFileUtils::ParamOf(commandLine, 0)};
  for (int i = 1; i <= count; ++i) args.push_back(ORVAFileUtils::ParamOf(commandLine, i));
  // "-s" is unknown to this scan and is skipped, having been tested above. "--gbc=1234" sets the
  // window to 1234, while "--gbc 1234" yields an empty value; the last valid one wins.
  for (const auto& item : ORVAGetOpt::GetOptions(args, {base::Variant("gbc=")}, "")) {
    std::int64_t window = 0;
    if (item.Name == "gbc" && base::IsInteger(item.Value) &&
        base::TryStrToInt64(item.Value, window)) {
      result.CallerWindow = window;
    }
  }
  return result;
}

std::string ResolveFileArgument(std::string_view argument, const std::string& projectsPath) {
  const std::string path = base::Trim(argument);
  if (path.empty() || path[0] == '/') return path;
  // A bare name belongs to the projects folder; a relative path with a slash starts from the
  // current directory.
  if (path.find('/') == std::string::npos) {
    return base::IncludeTrailingPathDelimiter(projectsPath) + path;
  }
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(path, ec);
  // Folds "." and ".." by text alone, without following links; on an error the trimmed argument is
  // returned as it stands.
  return ec ? path : absolute.lexically_normal().string();
}

}  // namespace ORVACommandLine

}  // namespace orva
