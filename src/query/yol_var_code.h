#pragma once

// Scans of expression and name texts: the variables, constant names and called functions in
// them, and their rewriting. Tokens are read by the platform's tokenizer with groups not
// kept whole and comments skipped, so a word inside a string literal or a comment is never
// taken for a name.

#include <string>
#include <string_view>
#include <vector>

#include "query/yol_object.h"

namespace query::TYOLVarCodeAnalyzer {

// Appends every word beginning with '@', in order (duplicates kept).
void CollectVariables(std::string_view text, std::vector<std::string>& list);
// Adds every function called in the expression that the expression engine does not know.
// A text the engine cannot read raises EYOLException "表达式[%s]错误..." at position +
// the engine's position - 1 (position: where text starts in the script).
void CollectFunctions(std::string_view text, TYOLNameSet& names, int position = 1);
// Every word that names a constant replaced by the constant's value text.
std::string ReplaceConstants(std::string_view text, const TYOLConstants& constants);
// Every '@' word found in the map replaced by the mapped name.
std::string RenameVariables(std::string_view text, const TYOLNameMap& nameMap);

}  // namespace query::TYOLVarCodeAnalyzer
