#pragma once

// Command-line options in the GNU long-option style, and the reading of the program's own
// command line at start-up.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/variant.h"
#include "framework/app_exceptions.h"

namespace orva {

inline constexpr char kMsgLongOptionNotText[] = "长参数必须是字符串类型";

class EMXTGetoptException : public EORVAAppException {
 public:
  using EORVAAppException::EORVAAppException;
};

struct TOptItem {
  std::string Name;   // a long option's full name, or a short option's letter
  std::string Value;  // the option's argument, "" when none
  bool operator==(const TOptItem&) const = default;
};
using TOptItemDynArray = std::vector<TOptItem>;

namespace ORVAGetOpt {

// The options found in args, in order. args[0] is the program and never parsed. A long
// option description ending in '=' takes an optional argument ("--name=value"), any other
// takes none; every description must be a text (else EMXTGetoptException). shortOptions
// holds letters, each optionally followed by ':' (argument required) or "::" (argument only
// from the rest of its cluster).
//
// GNU rules: "--name" matches a description exactly or as an unambiguous prefix; "--"
// ends the options; a lone "-" is no option; unknown, ambiguous or malformed options are
// skipped silently. Unless POSIXLY_CORRECT is set, non-options are moved behind the
// options in args and the scan goes on; with it, the scan stops at the first non-option.
TOptItemDynArray GetOptions(std::vector<std::string>& args,
                            const std::vector<base::Variant>& longOptions,
                            std::string_view shortOptions);

}  // namespace ORVAGetOpt

// What the program's command line asks for at start-up.
struct TORVACommandLine {
  // The first parameter when it does not begin with '-': a project file to open.
  std::optional<std::string> FileArgument;
  // The value of the last "--gbc=<integer>": the caller to notify after every successful
  // save. The notice is sent only through the program's own checked local channel.
  std::optional<std::int64_t> CallerWindow;
  // The first parameter is exactly "-s" (no welcome wizard).
  bool Silent = false;
  // There are no parameters.
  bool Empty = true;
};

namespace ORVACommandLine {

// Reads a whole command line (program path first; blanks separate, double quotes group).
TORVACommandLine Parse(std::string_view commandLine);

// A file argument as the program opens it: blanks trimmed; a bare name (no '/') is looked
// for in the projects folder; another relative path is taken from the current folder.
std::string ResolveFileArgument(std::string_view argument, const std::string& projectsPath);

}  // namespace ORVACommandLine

}  // namespace orva
