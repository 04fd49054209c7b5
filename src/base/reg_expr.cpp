/*
 * Wraps std::regex in a search that can be continued. The setters record the expression and flag
 * and drop the compiled form; Exec or Replace compiles it when needed. Exec keeps its own copy of
 * the input, ExecNext resumes behind the last match, and the query methods read the results and
 * search offset left in TState.
 */
#include "base/reg_expr.h"

#include <optional>
#include <regex>

namespace base {

struct TRegExpr::TState {
  std::optional<std::regex> compiled;
  std::string input;
  std::smatch match;
  std::size_t offset = 0;  // where the last match was searched from
  bool matched = false;
};

TRegExpr::TRegExpr() : FState(std::make_unique<TState>()) {}
TRegExpr::TRegExpr(std::string_view expression) : TRegExpr() {
  SetExpression(expression);
}
TRegExpr::~TRegExpr() = default;

void TRegExpr::SetExpression(std::string_view expression) {
  FExpression = expression;
  FState->compiled.reset();
  FState->matched = false;
}

void TRegExpr::SetModifierI(bool value) {
  if (value == FModifierI) return;
  FModifierI = value;
  FState->compiled.reset();
}

void TRegExpr::Compile() {
  if (FState->compiled) return;
  if (FExpression.empty()) throw ERegExpr("正则表达式为空");
  auto flags = std::regex::ECMAScript;
  if (FModifierI) flags |= std::regex::icase;
  try {
    FState->compiled.emplace(FExpression, flags);
  } catch (const std::regex_error& e) {
    throw ERegExpr("正则表达式[" + FExpression + "]错误: " + e.what());
  }
}

bool TRegExpr::SearchFrom(std::size_t offset) {
  FState->matched = false;
  FState->offset = offset;
  if (offset > FState->input.size()) return false;
  const auto begin = FState->input.cbegin() + static_cast<std::ptrdiff_t>(offset);
  // Past the start there is a preceding character to look at, so ^ does not take the offset for
  // the start of the text and \b sees both sides.
  const auto flags =
      offset > 0 ? std::regex_constants::match_prev_avail : std::regex_constants::match_default;
  FState->matched =
      std::regex_search(begin, FState->input.cend(), FState->match, *FState->compiled, flags);
  return FState->matched;
}

bool TRegExpr::Exec(std::string_view input) {
  Compile();
  // The match holds iterators into this copy, so it must stay unchanged while results are read.
  FState->input = input;
  return SearchFrom(0);
}

bool TRegExpr::ExecNext() {
  if (!FState->matched) return false;
  std::size_t next = FState->offset + static_cast<std::size_t>(FState->match.position(0)) +
                     static_cast<std::size_t>(FState->match.length(0));
  // An empty match would otherwise be found again at the same place. On "baa", a* matches empty at
  // 0, "aa" at 1 and empty at 3; offset 4 then ends the search.
  if (FState->match.length(0) == 0) ++next;
  return SearchFrom(next);
}

int TRegExpr::SubExprMatchCount() const {
  // The whole match is not counted: 0 is a match without groups, -1 no match.
  return FState->matched ? static_cast<int>(FState->match.size()) - 1 : -1;
}

std::string TRegExpr::Match(int index) const {
  if (!FState->matched || index < 0 || index >= static_cast<int>(FState->match.size())) return {};
  return FState->match[static_cast<std::size_t>(index)].str();
}

std::int64_t TRegExpr::MatchPos(int index) const {
  if (!FState->matched || index < 0 || index >= static_cast<int>(FState->match.size()) ||
      !FState->match[static_cast<std::size_t>(index)].matched) {
    return -1;
  }
  // The position counts from where the search began: offset 4 and position 2 give 7, 1-based.
  return static_cast<std::int64_t>(FState->offset) + FState->match.position(index) + 1;
}

std::int64_t TRegExpr::MatchLen(int index) const {
  if (MatchPos(index) < 0) return -1;
  return FState->match.length(index);
}

std::string TRegExpr::Replace(std::string_view input, std::string_view replacement) {
  Compile();
  return std::regex_replace(std::string(input), *FState->compiled, std::string(replacement));
}

}  // namespace base
