#pragma once

// Regular expressions in Perl style (ECMAScript syntax): Exec finds the first match of the
// expression in a text, ExecNext the next one; Match and MatchPos read the whole match (0)
// and its groups. Texts are UTF-8 and positions count bytes from 1. A bad expression raises
// ERegExpr when it is first used.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/exception.h"

namespace base {

class ERegExpr : public Exception {
 public:
  using Exception::Exception;
};

class TRegExpr {
 public:
  TRegExpr();
  explicit TRegExpr(std::string_view expression);
  ~TRegExpr();
  TRegExpr(const TRegExpr&) = delete;
  TRegExpr& operator=(const TRegExpr&) = delete;

  const std::string& Expression() const { return FExpression; }
  void SetExpression(std::string_view expression);
  // Letter case ignored when set.
  bool ModifierI() const { return FModifierI; }
  void SetModifierI(bool value);

  bool Exec(std::string_view input);
  // The next match after the last one; an empty match moves on by one byte.
  bool ExecNext();
  // Groups of the expression, the whole match not counted.
  int SubExprMatchCount() const;
  // Empty, and position -1, for a group that took no part.
  std::string Match(int index) const;
  std::int64_t MatchPos(int index) const;
  std::int64_t MatchLen(int index) const;
  // Every match replaced; "$1" names a group, "$&" the whole match.
  std::string Replace(std::string_view input, std::string_view replacement);

 private:
  struct TState;
  void Compile();
  bool SearchFrom(std::size_t offset);

  std::string FExpression;
  bool FModifierI = false;
  std::unique_ptr<TState> FState;
};

}  // namespace base
