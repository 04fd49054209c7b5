// The engine's built-in functions. Hot ones (Pos, LowerCase, SameText, IIF ...) compile to
// typed nodes; the rest evaluate on TValues. Texts are UTF-8 and positions and lengths count
// characters, so Chinese texts are never cut inside a character.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>

#include "base/date_time.h"
#include "base/format.h"
#include "base/math_utils.h"
#include "base/str_utils.h"
#include "engine/impl/xir_compile.h"

namespace zeb::xir {

namespace {

using TTypes = std::vector<int>;
using TArgs = std::vector<TExprPtr>;

// A null type counts as scalar, so a literal null passes the argument checks that use this.
bool IsScalar(int type) {
  TClass c = ClassOf(type);
  return c != TClass::List && c != TClass::Other;
}
// Null is let through here as well; booleans and texts are not numbers.
bool IsNum(int type) {
  TClass c = ClassOf(type);
  return c == TClass::Int || c == TClass::Float || c == TClass::Null;
}
bool IsIntLike(int type) {
  TClass c = ClassOf(type);
  return c == TClass::Int || c == TClass::Null;
}
bool IsList(int type) {
  TClass c = ClassOf(type);
  return c == TClass::List || c == TClass::Null;
}
// Dates are computed as floating-point day counts. Texts and integers are accepted too because the
// Make functions coerce them to kDateTime.
bool IsDateLike(int type) {
  TClass c = ClassOf(type);
  return c == TClass::Float || c == TClass::Str || c == TClass::Null || c == TClass::Int;
}
// True for an empty argument list, which is how List() without arguments gets through.
bool AllScalar(const TTypes& t) {
  return std::all_of(t.begin(), t.end(), IsScalar);
}

// ---- UTF-8 helpers ----

std::size_t CharCount(std::string_view text) {
  std::size_t count = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted. "中a" has four bytes,
  // three for the first character, and counts as 2.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// Byte offset of the character with 0-based index (text size when past the end).
std::size_t ByteOfChar(std::string_view text, std::size_t index) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // For "中a", index 1 gives byte 3, and index 2 runs past the end and gives the size, 4. The
      // result is therefore a valid bound for substr, and a character is not split.
      if (chars == index) return i;
      ++chars;
    }
  }
  return text.size();
}

// 1-based character position of sub in text, 0 when absent (or sub is empty).
std::int64_t CharPos(std::string_view sub, std::string_view text) {
  if (sub.empty() || sub.size() > text.size()) return 0;
  // Searching bytes is enough, because in UTF-8 a match of a well-formed text begins at the start
  // of a character.
  const void* hit = memmem(text.data(), text.size(), sub.data(), sub.size());
  if (!hit) return 0;
  std::size_t offset = static_cast<const char*>(hit) - text.data();
  // The characters before the hit are counted, not the bytes. Searching "a" in "中a" hits byte 3,
  // with one character before it, so the position is 2.
  return static_cast<std::int64_t>(CharCount(text.substr(0, offset))) + 1;
}

std::string AsciiLower(std::string_view text) {
  return base::LowerCase(text);
}

// ---- typed nodes ----

class TPos : public TExpr {
 public:
  TPos(TExprPtr sub, TExprPtr text)
      : TExpr(kInteger), FSub(std::move(sub)), FText(std::move(text)) {}
  // Each text has its own buffer, since the returned view may point into it and both are needed at
  // once. If either argument is null or invalid, st carries that out and the 0 has no meaning.
  std::int64_t Int(const TCtx& c, TState& st) const override {
    std::string sb, tb;
    std::string_view sub = FSub->Str(c, sb, st);
    if (st != TState::Ok) return 0;
    std::string_view text = FText->Str(c, tb, st);
    if (st != TState::Ok) return 0;
    return CharPos(sub, text);
  }

 private:
  TExprPtr FSub, FText;
};

// Changes the case of ASCII letters only, by flipping bit 0x20: 'a' is 0x61 and 'A' is 0x41. Bytes
// of multi-byte characters lie outside both letter ranges and stay as they are, so the length in
// bytes does not change.
class TCase : public TExpr {
 public:
  TCase(TExprPtr text, bool upper) : TExpr(kString), FText(std::move(text)), FUpper(upper) {}
  std::string_view Str(const TCtx& c, std::string& buffer, TState& st) const override {
    // The argument gets a buffer of its own, and its text is copied into the caller's buffer
    // before letters are changed. The view from FText may point at a stored value, which must not
    // be altered.
    std::string inner;
    std::string_view text = FText->Str(c, inner, st);
    if (st != TState::Ok) return {};
    buffer.assign(text);
    for (char& ch : buffer) {
      if (FUpper ? (ch >= 'a' && ch <= 'z') : (ch >= 'A' && ch <= 'Z')) ch ^= 0x20;
    }
    return buffer;
  }

 private:
  TExprPtr FText;
  bool FUpper;
};

// Both texts are fetched before comparing, each into its own buffer. A null or invalid argument is
// reported through st, and the false returned with it is only a filler.
class TSameText : public TExpr {
 public:
  TSameText(TExprPtr a, TExprPtr b) : TExpr(kBoolean), FA(std::move(a)), FB(std::move(b)) {}
  bool Bool(const TCtx& c, TState& st) const override {
    std::string ab, bb;
    std::string_view a = FA->Str(c, ab, st);
    if (st != TState::Ok) return false;
    std::string_view b = FB->Str(c, bb, st);
    if (st != TState::Ok) return false;
    return base::SameText(a, b);
  }

 private:
  TExprPtr FA, FB;
};

// Length in characters, so "中文" has length 2 although it takes six bytes.
class TLength : public TExpr {
 public:
  explicit TLength(TExprPtr text) : TExpr(kInteger), FText(std::move(text)) {}
  std::int64_t Int(const TCtx& c, TState& st) const override {
    std::string buffer;
    std::string_view text = FText->Str(c, buffer, st);
    return st == TState::Ok ? static_cast<std::int64_t>(CharCount(text)) : 0;
  }

 private:
  TExprPtr FText;
};

// IIF(c1, v1 [, c2, v2 ...] [, else]): the value of the first true condition.
class TIif : public TExpr {
 public:
  // The second argument to TExpr marks list, other and null results as generic. They have no typed
  // reader here and must go through Eval; the remaining types use Int, Float, Bool or Str.
  TIif(int type, std::vector<TExprPtr> conds, std::vector<TExprPtr> values, TExprPtr otherwise)
      : TExpr(type, ClassOf(type) == TClass::List || ClassOf(type) == TClass::Other ||
                        ClassOf(type) == TClass::Null),
        FConds(std::move(conds)),
        FValues(std::move(values)),
        FElse(std::move(otherwise)) {}
  // The typed readers share one pattern: Pick chooses the branch, and only that branch is
  // evaluated, with the same st. A null or invalid value in a branch not chosen has no effect.
  std::int64_t Int(const TCtx& c, TState& st) const override {
    const TExpr* e = Pick(c, st);
    return e ? e->Int(c, st) : 0;
  }
  double Float(const TCtx& c, TState& st) const override {
    const TExpr* e = Pick(c, st);
    return e ? e->Float(c, st) : 0;
  }
  bool Bool(const TCtx& c, TState& st) const override {
    const TExpr* e = Pick(c, st);
    return e ? e->Bool(c, st) : false;
  }
  std::string_view Str(const TCtx& c, std::string& buffer, TState& st) const override {
    const TExpr* e = Pick(c, st);
    return e ? e->Str(c, buffer, st) : std::string_view();
  }
  void Eval(const TCtx& c, TValue& out) const override {
    if (!FGeneric) return TExpr::Eval(c, out);
    TState st = TState::Ok;
    const TExpr* e = Pick(c, st);
    // No branch was chosen: st is Invalid after an invalid condition, or Null when no condition
    // held and there is no else.
    if (!e) {
      out.Type = FType;
      out.State = st;
      return;
    }
    e->Eval(c, out);
    // Branches were coerced when the node was built, but a generic value can still arrive with
    // another type.
    if (out.Type != FType) ConvertTo(out, FType);
  }

 private:
  // Tests conditions in order and stops at the first true one. A null condition counts as false,
  // while an invalid one ends the search and makes the whole result invalid.
  const TExpr* Pick(const TCtx& c, TState& st) const {
    for (std::size_t i = 0; i < FConds.size(); ++i) {
      // Each condition gets a fresh state, so that a null in one does not leak into the next or
      // into the result.
      TState s = TState::Ok;
      bool yes = FConds[i]->Bool(c, s);
      if (s == TState::Invalid) {
        st = TState::Invalid;
        return nullptr;
      }
      if (s == TState::Ok && yes) return FValues[i].get();
    }
    if (FElse) return FElse.get();
    if (st == TState::Ok) st = TState::Null;
    return nullptr;
  }

  std::vector<TExprPtr> FConds, FValues;
  TExprPtr FElse;
};

// Gives the first argument that is not null and leaves the later ones unevaluated. An invalid
// argument is not null, so it ends the search and becomes the result.
class TCoalesce : public TExpr {
 public:
  TCoalesce(int type, std::vector<TExprPtr> args) : TExpr(type, true), FArgs(std::move(args)) {}
  void Eval(const TCtx& c, TValue& out) const override {
    for (auto& arg : FArgs) {
      arg->Eval(c, out);
      if (out.State != TState::Null) {
        if (out.Type != FType) ConvertTo(out, FType);
        return;
      }
    }
    out.SetNull(FType);
  }

 private:
  std::vector<TExprPtr> FArgs;
};

// ---- helpers for value calls ----

bool Decode(double value, base::TDateParts& parts) {
  // Turns the exception for a date outside the supported range into false, so that callers can
  // mark the value invalid instead of breaking off the evaluation.
  try {
    parts = base::DecodeDate(value);
    return true;
  } catch (const base::Exception&) {
    return false;
  }
}

// Taken from floor and not by truncation, so the result is in [0, 1) for negative values too:
// -1.25 gives 0.75.
double TimeOfDay(double value) {
  return value - std::floor(value);
}

// Moves a date by whole months and keeps the time of day for values from zero up. Returns false
// when the start cannot be decoded or the target date cannot be encoded.
bool AddMonths(double value, std::int64_t months, double& out) {
  base::TDateParts parts;
  if (!Decode(value, parts)) return false;
  // Months are counted through from year 0, so carrying over a year end needs no special case. For
  // January 2023 plus 1 the total is 24277, which splits back into year 2023 and month 2.
  std::int64_t total = parts.Year * 12LL + (parts.Month - 1) + months;
  int year = static_cast<int>(total / 12), month = static_cast<int>(total % 12) + 1;
  // A day missing from the target month is lowered until the date exists: 31 January 2023 plus one
  // month tries 31, 30 and 29, then settles on 28 February. The loop stops at 28, a day that every
  // month has.
  int day = parts.Day;
  double date;
  while (day > 28 && !base::TryEncodeDate(year, month, day, date)) --day;
  if (!base::TryEncodeDate(year, month, day, date)) return false;
  out = date + (value >= 0 ? TimeOfDay(value) : 0);
  return true;
}

// Sets type and value but not the state, so a caller must mark failure itself and return before
// this.
void SetDate(TValue& out, double value) {
  out.Type = kDateTime;
  out.F = value;
}

// The items of a list that are present; false when one is invalid.
bool PresentItems(const TValue& list, std::vector<const TValue*>& items) {
  // A value without a list object is treated as an empty list. The collected pointers refer into
  // the list, so they are valid only while it lives and is not changed.
  if (!list.List) return true;
  for (const TValue& item : *list.List) {
    if (item.State == TState::Invalid) return false;
    if (item.State == TState::Ok) items.push_back(&item);
  }
  return true;
}

// The same, marking the result invalid when an item is.
bool PresentItems(const TValue& list, std::vector<const TValue*>& items, TValue& out) {
  // The caller returns at once on false; out already carries the invalid state.
  if (PresentItems(list, items)) return true;
  out.State = TState::Invalid;
  return false;
}

// The argument list of a value call, which an initializer list cannot hold.
template <class... T>
TArgs Args(T&&... exprs) {
  TArgs args;
  (args.push_back(std::forward<T>(exprs)), ...);
  return args;
}

// A null or invalid value is in no list. Items that are null, invalid or not comparable with the
// value are passed over, not treated as errors.
bool InList(const TValue& value, const TValue& list) {
  if (value.State != TState::Ok || !list.List) return false;
  for (const TValue& item : *list.List) {
    if (item.State != TState::Ok) continue;
    bool ok;
    if (CompareValues(value, item, ok) == 0 && ok) return true;
  }
  return false;
}

// Reads an argument that must be known when the expression is built, such as a size or scale. A
// missing argument gives the fallback; one that is not constant, or does not convert to an
// integer, raises.
std::int64_t ConstInt(const TArgs& args, std::size_t index, std::int64_t fallback) {
  if (index >= args.size()) return fallback;
  const TValue* value = args[index]->ConstValue();
  if (!value) throw EXIRError("函数的第二个参数必须是常量", 0);
  // Converted in a copy, since the constant belongs to the expression node.
  TValue v = *value;
  ConvertTo(v, kInt64);
  if (v.State != TState::Ok) throw EXIRError("函数的第二个参数必须是整数", 0);
  return v.I;
}

TExprPtr ToText(TExprPtr e) {
  return Coerce(std::move(e), kString);
}

// ---- registrations ----

struct TSpec {
  const char* Name;
  // The functions that take any number of arguments have -1 as their maximum.
  int MinArgs, MaxArgs;
  // Gets the argument types and gives the result type, or 0 when the function does not accept
  // them.
  TBuiltinFunction::TResultFn Result;
  // Builds the node from arguments whose types have passed Result. It may move the expressions out
  // of the vector, so the vector is used up afterwards.
  TBuiltinFunction::TMakeFn Make;
  // Switched off for functions that have their own rule for nulls, such as IsNull, Coalesce, Count
  // and the NullOr family.
  bool PropagatesNull = true;
};

int ResultBool1(const TTypes& t) {
  return AllScalar(t) ? kBoolean : 0;
}
int ResultText(const TTypes& t) {
  return AllScalar(t) ? kString : 0;
}
int ResultInt(const TTypes& t) {
  return AllScalar(t) ? kInteger : 0;
}
int ResultDateInt(const TTypes& t) {
  return IsDateLike(t[0]) ? kInteger : 0;
}
int ResultBetween(const TTypes& t) {
  return IsDateLike(t[0]) && IsDateLike(t[1]) ? kInteger : 0;
}
// The amount may be left out, so t[1] is looked at only when it is there; MakeInc then supplies 1.
int ResultInc(const TTypes& t) {
  return IsDateLike(t[0]) && (t.size() < 2 || IsNum(t[1])) ? kDateTime : 0;
}
// Folds the types pairwise, starting from null so that the first argument sets the type. A single
// pair without a common type makes the whole call unacceptable.
int ResultCommon(const TTypes& t) {
  int type = kNull;
  for (int x : t) {
    type = CommonType(type, x);
    if (!type) return 0;
  }
  return type;
}

// Built as the Is operator against a null constant, so IsNull shares its behaviour with that
// operator and needs no node of its own.
TExprPtr MakeIsNull(TArgs& a, int) {
  TValue null;
  return MakeBinary(TOp::Is, std::move(a[0]), MakeConst(null));
}

// An argument at an even index with another one after it is a condition. In IIF(c1, v1, c2, v2, e)
// these are 0 and 2; 1 and 3 are values, and 4 is the else because nothing follows it.
int ResultIif(const TTypes& t) {
  if (t.size() < 2) return 0;
  int type = kNull;
  for (std::size_t i = 0; i < t.size(); ++i) {
    bool isCond = i % 2 == 0 && i + 1 < t.size();
    if (isCond) {
      TClass c = ClassOf(t[i]);
      // Integers may serve as conditions; MakeIif coerces them to boolean. Texts and floats are
      // refused.
      if (c != TClass::Bool && c != TClass::Int && c != TClass::Null) return 0;
    } else {
      type = CommonType(type, t[i]);
      if (!type) return 0;
    }
  }
  return type;
}

// Splits the arguments by the same rule as ResultIif; the two must be changed together. With an
// even number of arguments there is no else, so otherwise stays empty and Pick yields null.
TExprPtr MakeIif(TArgs& a, int type) {
  std::vector<TExprPtr> conds, values;
  TExprPtr otherwise;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i % 2 == 0 && i + 1 < a.size()) {
      conds.push_back(Coerce(std::move(a[i]), kBoolean));
    } else if (i % 2 == 1) {
      values.push_back(Coerce(std::move(a[i]), type));
    } else {
      otherwise = Coerce(std::move(a[i]), type);
    }
  }
  return std::make_unique<TIif>(type, std::move(conds), std::move(values), std::move(otherwise));
}

TExprPtr MakeCoalesce(TArgs& a, int type) {
  // Coerced in place to the common type, so whichever argument is chosen has the type promised by
  // ResultCommon.
  for (auto& arg : a) arg = Coerce(std::move(arg), type);
  return std::make_unique<TCoalesce>(type, std::move(a));
}

TExprPtr MakePos(TArgs& a, int) {
  return std::make_unique<TPos>(ToText(std::move(a[0])), ToText(std::move(a[1])));
}
TExprPtr MakeLower(TArgs& a, int) {
  return std::make_unique<TCase>(ToText(std::move(a[0])), false);
}
TExprPtr MakeUpper(TArgs& a, int) {
  return std::make_unique<TCase>(ToText(std::move(a[0])), true);
}
TExprPtr MakeSameText(TArgs& a, int) {
  return std::make_unique<TSameText>(ToText(std::move(a[0])), ToText(std::move(a[1])));
}
TExprPtr MakeLength(TArgs& a, int) {
  return std::make_unique<TLength>(ToText(std::move(a[0])));
}

// Copy(text, index, count) with a 1-based index, both counted in characters. Copy("中文字", 2, 1)
// takes bytes 3 to 6 and gives "文".
TExprPtr MakeCopy(TArgs& a, int) {
  return MakeValueCall(
      kString,
      Args(ToText(std::move(a[0])), Coerce(std::move(a[1]), kInt64),
           Coerce(std::move(a[2]), kInt64)),
      [](std::vector<TValue>& v, TValue& out) {
        // An index below 1 starts at the first character, and count is not shortened for it.
        std::int64_t index = std::max<std::int64_t>(v[1].I, 1) - 1;
        std::int64_t count = v[2].I;
        out.S.clear();
        if (count <= 0) return;
        std::string_view text = v[0].S;
        // Both bounds come from ByteOfChar, which gives the text size when past the end. A start
        // beyond the text therefore yields an empty result and a long count simply stops at the
        // end.
        std::size_t from = ByteOfChar(text, static_cast<std::size_t>(index));
        std::size_t to = ByteOfChar(text, static_cast<std::size_t>(index + count));
        out.S.assign(text.substr(from, to - from));
      },
      true);
}

// With one argument it must be a real list, since a bare null has no item type to return. With
// two, both must be scalars with a common type.
int ResultMinMax(const TTypes& t) {
  if (t.size() == 1) return IsList(t[0]) && t[0] != kNull ? ItemTypeOf(t[0]) : 0;
  return IsScalar(t[0]) && IsScalar(t[1]) ? CommonType(t[0], t[1]) : 0;
}

// Max and Min share this code. One argument means the extreme of a list, two mean the larger or
// smaller of a pair.
template <bool Max>
TExprPtr MakeMinMax(TArgs& a, int type) {
  if (a.size() == 1) {
    return MakeValueCall(
        type, Args(std::move(a[0])),
        [](std::vector<TValue>& v, TValue& out) {
          std::vector<const TValue*> items;
          if (!PresentItems(v[0], items, out)) return;
          // Null items are left out beforehand, so a list holding only nulls gives null just like
          // an empty one.
          if (items.empty()) {
            out.State = TState::Null;
            return;
          }
          const TValue* best = items[0];
          for (const TValue* item : items) {
            bool ok;
            int c = CompareValues(*item, *best, ok);
            // The strict comparison keeps the earliest of equal items, and an item that cannot be
            // compared with the best one is passed over.
            if (ok && (Max ? c > 0 : c < 0)) best = item;
          }
          // Copying the best item overwrites out.Type, so the declared result type is saved first
          // and the value is converted back to it.
          int type = out.Type;
          out = *best;
          ConvertTo(out, type);
        },
        true);
  }
  return MakeValueCall(
      type, Args(Coerce(std::move(a[0]), type), Coerce(std::move(a[1]), type)),
      [](std::vector<TValue>& v, TValue& out) {
        bool ok;
        int c = CompareValues(v[0], v[1], ok);
        // On a tie the first argument is returned.
        out = (Max ? c >= 0 : c <= 0) ? v[0] : v[1];
      },
      true);
}

// Integer lists add up in kInt64 and other number lists in kFloat. A null or a list of nulls has
// no item type to go by and is treated as float; lists of texts or booleans are refused.
int ResultAggregateNum(const TTypes& t) {
  if (!IsList(t[0])) return 0;
  int item = t[0] == kNull || XIRBaseType(t[0]) == kNullList ? kFloat : ItemTypeOf(t[0]);
  return IsNum(item) ? (ClassOf(item) == TClass::Int ? kInt64 : kFloat) : 0;
}

// Adds the items that are present. A list without any gives 0, whereas Average, Max and Min give
// null there.
TExprPtr MakeSum(TArgs& a, int type) {
  return MakeValueCall(
      type, Args(std::move(a[0])),
      [](std::vector<TValue>& v, TValue& out) {
        std::vector<const TValue*> items;
        if (!PresentItems(v[0], items, out)) return;
        if (ClassOf(out.Type) == TClass::Int) {
          out.I = 0;
          for (const TValue* item : items) {
            // The sum is checked at every step, so exceeding 64 bits makes the result invalid and
            // does not wrap around.
            if (__builtin_add_overflow(out.I, item->I, &out.I)) {
              out.State = TState::Invalid;
              return;
            }
          }
        } else {
          out.F = 0;
          for (const TValue* item : items) {
            out.F += ClassOf(item->Type) == TClass::Float ? item->F : static_cast<double>(item->I);
          }
        }
      },
      true);
}

// Accepts the same lists as Sum, but the result is a float even for integers.
int ResultAverage(const TTypes& t) {
  return ResultAggregateNum(t) ? kFloat : 0;
}

// Divides by the number of items present, so nulls do not lower the average: 1, null and 4 give 5
// / 2 = 2.5.
TExprPtr MakeAverage(TArgs& a, int type) {
  return MakeValueCall(
      type, Args(std::move(a[0])),
      [](std::vector<TValue>& v, TValue& out) {
        std::vector<const TValue*> items;
        if (!PresentItems(v[0], items, out)) return;
        // Without this an empty list would divide by zero.
        if (items.empty()) {
          out.State = TState::Null;
          return;
        }
        double sum = 0;
        for (const TValue* item : items) {
          sum += ClassOf(item->Type) == TClass::Float ? item->F : static_cast<double>(item->I);
        }
        out.F = sum / static_cast<double>(items.size());
      },
      true);
}

int ResultCount(const TTypes& t) {
  return IsList(t[0]) ? kInteger : 0;
}

// Counts the items that are present: 1, null and 4 count as 2. An empty or missing list gives 0,
// not null, while an invalid item makes the count invalid.
TExprPtr MakeCount(TArgs& a, int type) {
  return MakeValueCall(
      type, Args(std::move(a[0])),
      [](std::vector<TValue>& v, TValue& out) {
        std::vector<const TValue*> items;
        if (!PresentItems(v[0], items, out)) return;
        out.I = static_cast<std::int64_t>(items.size());
      },
      false);
}

int ResultDistinct(const TTypes& t) {
  if (!IsList(t[0])) return 0;
  if (t.size() > 1 && ClassOf(t[1]) != TClass::Bool && ClassOf(t[1]) != TClass::Null) return 0;
  // A bare null becomes a list of nulls, so that the result is still of a list type.
  return t[0] == kNull ? kNullList : t[0];
}

TExprPtr MakeDistinct(TArgs& a, int type) {
  return MakeValueCall(
      type, Args(std::move(a[0])),
      [](std::vector<TValue>& v, TValue& out) {
        // The result is a new list, because the argument's list may be shared and must stay as it
        // is.
        out.List = std::make_shared<TList>();
        if (!v[0].List) return;
        for (const TValue& item : *v[0].List) {
          bool seen = false;
          // Compares with all items kept so far, so the first occurrence stays and the order is
          // preserved. The cost grows with the square of the number of distinct items.
          for (const TValue& kept : *out.List) {
            bool ok;
            // Two nulls count as equal, so 1, null, 1, null becomes 1, null. The comparison is
            // made only for items that are present.
            if (item.State == kept.State &&
                (item.State != TState::Ok || (CompareValues(item, kept, ok) == 0 && ok))) {
              seen = true;
              break;
            }
          }
          if (!seen) out.List->push_back(item);
        }
      },
      true);
}

// Lists cannot be nested, as only scalars are accepted. List() without arguments becomes a list of
// null type; arguments without a common type are refused.
int ResultList(const TTypes& t) {
  if (!AllScalar(t)) return 0;
  int item = ResultCommon(t);
  return item || t.empty() ? ListTypeOf(item ? item : kNull) : 0;
}

TExprPtr MakeList(TArgs& a, int type) {
  int item = ItemTypeOf(type);
  for (auto& arg : a) {
    // All items are brought to one type, so that later comparisons and sums need not deal with a
    // mixture. A list of null type has nothing to convert to.
    if (item != kNull) arg = Coerce(std::move(arg), item);
  }
  return MakeValueCall(
      type, std::move(a),
      [](std::vector<TValue>& v, TValue& out) { out.List = std::make_shared<TList>(v); }, false);
}

// Two forms: a separator followed by a list, or any number of scalars. A list in another position
// is refused.
int ResultConcat(const TTypes& t) {
  if (t.size() == 2 && ClassOf(t[1]) == TClass::List) return IsScalar(t[0]) ? kString : 0;
  return AllScalar(t) ? kString : 0;
}

// The list form joins the items with the separator, the other form strings its arguments together.
// Both are told apart by the class of the second argument, as in ResultConcat.
TExprPtr MakeConcat(TArgs& a, int type) {
  if (a.size() == 2 && a[1]->Class() == TClass::List) {
    return MakeValueCall(
        type, Args(ToText(std::move(a[0])), std::move(a[1])),
        [](std::vector<TValue>& v, TValue& out) {
          out.S.clear();
          if (!v[1].List) return;
          // A flag is needed because an empty out.S does not mean that no item was written; an
          // empty text as first item is still followed by a separator.
          bool first = true;
          for (const TValue& item : *v[1].List) {
            // A skipped item brings no separator with it, so joining 1, null, 3 with "," gives
            // "1,3".
            if (item.State != TState::Ok) continue;
            if (!first) out.S += v[0].S;
            out.S += TextOf(item);
            first = false;
          }
        },
        true);
  }
  for (auto& arg : a) arg = ToText(std::move(arg));
  return MakeValueCall(
      type, std::move(a),
      [](std::vector<TValue>& v, TValue& out) {
        out.S.clear();
        for (const TValue& item : v) out.S += item.S;
      },
      true);
}

// Texts of numbers and numbers of texts.
int ResultIntToStr(const TTypes& t) {
  return IsNum(t[0]) ? kString : 0;
}
TExprPtr MakeToStr(TArgs& a, int) {
  return ToText(std::move(a[0]));
}
int ResultFloatToStr(const TTypes& t) {
  return IsNum(t[0]) ? kString : 0;
}
TExprPtr MakeFloatToStr(TArgs& a, int) {
  // Goes through float first, so an integer argument is written the way a float is, unlike in
  // IntToStr.
  return ToText(Coerce(std::move(a[0]), kFloat));
}
int ResultStrToFloat(const TTypes& t) {
  return IsScalar(t[0]) ? kFloat : 0;
}
TExprPtr MakeStrToFloat(TArgs& a, int) {
  // Goes through text first, so a value that is not a text is converted by way of its written
  // form.
  return Coerce(ToText(std::move(a[0])), kFloat);
}

int ResultIntPart(const TTypes& t) {
  return IsNum(t[0]) || ClassOf(t[0]) == TClass::Str ? kInteger : 0;
}
// Drops the fraction towards zero: 2.7 gives 2 and -2.7 gives -2.
TExprPtr MakeIntPart(TArgs& a, int type) {
  return MakeValueCall(
      type, Args(Coerce(std::move(a[0]), kFloat)),
      [](std::vector<TValue>& v, TValue& out) {
        double value = std::trunc(v[0].F);
        // Converting a double outside the 64-bit range to an integer is undefined in C++. The
        // limit lies a little below 2^63, about 9.223e18, and larger values become invalid.
        if (std::fabs(value) >= 9.2e18) {
          out.State = TState::Invalid;
          return;
        }
        out.I = static_cast<std::int64_t>(value);
      },
      true);
}

int ResultRound(const TTypes& t) {
  return IsNum(t[0]) || ClassOf(t[0]) == TClass::Str ? kInteger : 0;
}
// There is no rounding step here: the coercion from float to integer decides how halves are
// treated. The first coercion lets a text take the same path as a number.
TExprPtr MakeRound(TArgs& a, int) {
  return Coerce(Coerce(std::move(a[0]), kFloat), kInteger);
}

int ResultFRound(const TTypes& t) {
  return IsNum(t[0]) && IsIntLike(t[1]) ? kFloat : 0;
}
// The number of decimals is an ordinary argument and may differ from row to row, unlike the
// constant scale of CastDecimal.
TExprPtr MakeFRound(TArgs& a, int type) {
  return MakeValueCall(
      type, Args(Coerce(std::move(a[0]), kFloat), Coerce(std::move(a[1]), kInt64)),
      [](std::vector<TValue>& v, TValue& out) {
        // A failure inside FRound marks this one value invalid and does not leave the evaluation
        // as an exception.
        try {
          out.F = base::FRound(v[0].F, static_cast<int>(v[1].I));
        } catch (const base::Exception&) {
          out.State = TState::Invalid;
        }
      },
      true);
}

// Casts.
int ResultCastBool(const TTypes& t) {
  return IsScalar(t[0]) ? kBoolean : 0;
}
TExprPtr MakeCastBool(TArgs& a, int) {
  return Coerce(std::move(a[0]), kBoolean);
}
int ResultCastFloat(const TTypes& t) {
  return IsScalar(t[0]) ? kFloat : 0;
}
TExprPtr MakeCastFloat(TArgs& a, int) {
  return Coerce(std::move(a[0]), kFloat);
}
int ResultCastDate(const TTypes& t) {
  return IsScalar(t[0]) ? kDateTime : 0;
}
TExprPtr MakeCastDate(TArgs& a, int) {
  return Coerce(std::move(a[0]), kDateTime);
}

// Shared by the currency and decimal casts. The lambda captures nothing, so the number of decimals
// travels as a constant second argument and is read from v[1].
TExprPtr RoundedFloat(TExprPtr value, int decimals) {
  return MakeValueCall(
      kFloat, Args(Coerce(std::move(value), kFloat), MakeConst(TValue::Int(decimals))),
      [](std::vector<TValue>& v, TValue& out) {
        try {
          out.F = base::FRound(v[0].F, static_cast<int>(v[1].I));
        } catch (const base::Exception&) {
          out.State = TState::Invalid;
        }
      },
      true);
}

// Currency values are floats rounded to four decimals.
TExprPtr MakeCastCurrency(TArgs& a, int) {
  return RoundedFloat(std::move(a[0]), 4);
}
int ResultCastDecimal(const TTypes& t) {
  return IsScalar(t[0]) && (t.size() < 2 || IsIntLike(t[1])) ? kFloat : 0;
}
// The scale is read and checked while the expression is built, so a wrong one raises before a row
// is evaluated. Without a second argument the value is rounded to whole numbers.
TExprPtr MakeCastDecimal(TArgs& a, int) {
  std::int64_t scale = ConstInt(a, 1, 0);
  if (scale < 0 || scale > 8) throw EXIRError("小数位数取值范围为[0, 8]", 0);
  return RoundedFloat(std::move(a[0]), static_cast<int>(scale));
}

int ResultCastInteger(const TTypes& t) {
  return IsScalar(t[0]) && (t.size() < 2 || IsIntLike(t[1])) ? kInteger : 0;
}
// The second argument is a size in bytes that sets the allowed range; it defaults to 4, and 0
// means the same. CastInteger(300, 1) is invalid because one byte covers 0 to 255, while
// CastInteger(300, 2) gives 300.
TExprPtr MakeCastInteger(TArgs& a, int) {
  std::int64_t size = ConstInt(a, 1, 4);
  std::int64_t low, high;
  switch (size) {
    case 0:
    case 4:
      low = INT32_MIN, high = INT32_MAX;
      break;
    case 1:
      // The one-byte size is unsigned; the others are signed.
      low = 0, high = 255;
      break;
    case 2:
      low = INT16_MIN, high = INT16_MAX;
      break;
    case 8:
      low = INT64_MIN, high = INT64_MAX;
      break;
    default:
      throw EXIRError(base::Format("CastInteger函数的第二个参数[%d]非法", {size}), 0);
  }
  return MakeValueCall(
      size == 8 ? kInt64 : kInteger,
      Args(Coerce(std::move(a[0]), kInt64), MakeConst(TValue::Int(low, kInt64)),
           MakeConst(TValue::Int(high, kInt64))),
      [](std::vector<TValue>& v, TValue& out) {
        // A value outside the range becomes invalid and is not cut down to fit.
        if (v[0].I < v[1].I || v[0].I > v[2].I) {
          out.State = TState::Invalid;
          return;
        }
        out.I = v[0].I;
      },
      true);
}

int ResultCastString(const TTypes& t) {
  return IsScalar(t[0]) && (t.size() < 2 || IsIntLike(t[1])) ? kString : 0;
}
// Cuts the text to a constant number of characters, 255 unless given.
TExprPtr MakeCastString(TArgs& a, int) {
  std::int64_t length = ConstInt(a, 1, 255);
  if (length < 0) throw EXIRError("CastString函数的长度非法", 0);
  return MakeValueCall(
      kString, Args(ToText(std::move(a[0])), MakeConst(TValue::Int(length, kInt64))),
      [](std::vector<TValue>& v, TValue& out) {
        std::string_view text = v[0].S;
        // The character limit is turned into a byte offset first, so with limit 2 "中文字" keeps six
        // bytes, "中文". A shorter text is kept whole, since ByteOfChar then gives its size.
        out.S.assign(text.substr(0, ByteOfChar(text, static_cast<std::size_t>(v[1].I))));
      },
      true);
}

// Dates.
int ResultNoArgDate(const TTypes&) {
  return kDateTime;
}
TExprPtr MakeToday(TArgs&, int) {
  // The clock is read inside the lambda, when the call is evaluated. Today takes base::Date, Now
  // takes base::Now.
  return MakeValueCall(
      kDateTime, {}, [](std::vector<TValue>&, TValue& out) { SetDate(out, base::Date()); }, false);
}
TExprPtr MakeNow(TArgs&, int) {
  return MakeValueCall(
      kDateTime, {}, [](std::vector<TValue>&, TValue& out) { SetDate(out, base::Now()); }, false);
}

// Part selects the year (0), month (1), day (2) or day of the week (3).
template <int Part>
TExprPtr MakeDatePart(TArgs& a, int) {
  return MakeValueCall(
      kInteger, Args(Coerce(std::move(a[0]), kDateTime)),
      [](std::vector<TValue>& v, TValue& out) {
        // The weekday follows from the day number alone, so the date need not be decoded and
        // cannot fail here.
        if constexpr (Part == 3) {
          // Sunday is 1.
          std::int64_t day = static_cast<std::int64_t>(std::floor(v[0].F));
          // Day 1 gives 1 and day 0 gives 7. Adding 7 before the second remainder is needed for
          // negative days, because % keeps the sign in C++: day 0 gives -1, then 6, then 7.
          out.I = ((day - 1) % 7 + 7) % 7 + 1;
          return;
        }
        base::TDateParts parts;
        if (!Decode(v[0].F, parts)) {
          out.State = TState::Invalid;
          return;
        }
        out.I = Part == 0 ? parts.Year : Part == 1 ? parts.Month : parts.Day;
      },
      true);
}

int ResultEncodeDate(const TTypes& t) {
  return IsNum(t[0]) && IsNum(t[1]) && IsNum(t[2]) ? kDateTime : 0;
}
TExprPtr MakeEncodeDate(TArgs& a, int) {
  // Read as 64-bit numbers so that the range check sees the full value.
  for (auto& arg : a) arg = Coerce(std::move(arg), kInt64);
  return MakeValueCall(
      kDateTime, std::move(a),
      [](std::vector<TValue>& v, TValue& out) {
        double date;
        // The ranges are tested before narrowing to int; year 4294969320 would otherwise shrink to
        // 2024. TryEncodeDate then refuses days that the month does not have, such as 30 February.
        if (v[0].I < 1 || v[0].I > 9999 || v[1].I < 1 || v[1].I > 12 || v[2].I < 1 || v[2].I > 31 ||
            !base::TryEncodeDate(static_cast<int>(v[0].I), static_cast<int>(v[1].I),
                                 static_cast<int>(v[2].I), date)) {
          out.State = TState::Invalid;
          return;
        }
        SetDate(out, date);
      },
      true);
}

// Whole units between two date-times (never negative).
template <int Unit>
TExprPtr MakeBetween(TArgs& a, int) {
  return MakeValueCall(
      kInteger, Args(Coerce(std::move(a[0]), kDateTime), Coerce(std::move(a[1]), kDateTime)),
      [](std::vector<TValue>& v, TValue& out) {
        // Half a millisecond, expressed in days. Date-times are doubles, and a span of exactly one
        // hour may come out slightly short; without this allowance floor would lose the unit.
        constexpr double kHalfMs = 0.5 / 86400000.0;
        // The absolute value makes the order of the two arguments irrelevant.
        double span = std::fabs(v[0].F - v[1].F);
        double units;
        switch (Unit) {
          case 0:
            // Uses the mean year, not the calendar: 365 days give 0.9993 and so 0 years, 366 days
            // give 1.
            units = span / 365.25 + kHalfMs;
            break;  // years
          case 1:
            // The mean month is 365.25 / 12 days, so 30 days count as 0 months and 31 as 1.
            units = span / 30.4375 + kHalfMs;
            break;  // months
          case 2:
            units = (span + kHalfMs) / 7;
            break;  // weeks
          case 3:
            units = span + kHalfMs;
            break;  // days
          case 4:
            units = (span + kHalfMs) * 24;
            break;  // hours
          case 5:
            units = (span + kHalfMs) * 1440;
            break;  // minutes
          case 6:
            units = (span + kHalfMs) * 86400;
            break;  // seconds
          default:
            // The span is already in milliseconds here, so half of one is simply 0.5.
            units = span * 86400000.0 + 0.5;
            break;  // milliseconds
        }
        // Keeps the conversion below within the 64-bit range, where it is defined.
        if (units >= 9.2e18) {
          out.State = TState::Invalid;
          return;
        }
        out.I = static_cast<std::int64_t>(std::floor(units));
      },
      true);
}

// Unit selects years (0), months (1), days (2), hours (3), minutes (4) or seconds (5). A negative
// amount goes back in time.
template <int Unit>
TExprPtr MakeInc(TArgs& a, int) {
  return MakeValueCall(
      kDateTime,
      Args(Coerce(std::move(a[0]), kDateTime),
           a.size() > 1 ? Coerce(std::move(a[1]), kFloat) : MakeConst(TValue::Float(1))),
      [](std::vector<TValue>& v, TValue& out) {
        double date = v[0].F, n = v[1].F, result = 0;
        bool ok = true;
        switch (Unit) {
          case 0:
            // Years are moved as twelve months each, so 29 February 2024 plus one year becomes 28
            // February 2025. The fraction of the amount is dropped for years and months: 1.9
            // counts as 1.
            ok = AddMonths(date, static_cast<std::int64_t>(n) * 12, result);
            break;
          case 1:
            ok = AddMonths(date, static_cast<std::int64_t>(n), result);
            break;
          case 2:
            // From days downwards the amount is added as a fraction of a day, so 1.5 days add 36
            // hours.
            result = date + n;
            break;
          case 3:
            result = date + n / 24;
            break;
          case 4:
            result = date + n / 1440;
            break;
          default:
            result = date + n / 86400;
            break;
        }
        // Only the year and month branches can fail this way, when AddMonths finds no valid date.
        if (!ok) {
          out.State = TState::Invalid;
          return;
        }
        SetDate(out, result);
      },
      true);
}

// Null-tolerant tests: true when the first argument (the list for the Include forms) is null.
template <TOp Op>
TExprPtr MakeNullOrCompare(TArgs& a, int) {
  return MakeValueCall(
      kBoolean, Args(std::move(a[0]), std::move(a[1])),
      [](std::vector<TValue>& v, TValue& out) {
        // Tested first, so two nulls give true.
        if (v[0].State == TState::Null) {
          out.I = 1;
          return;
        }
        // A null on the right gives false for every operator, even for NullOrNotEqual, and not a
        // null result.
        if (v[1].State == TState::Null) {
          out.I = 0;
          return;
        }
        bool ok;
        int c = CompareValues(v[0], v[1], ok);
        // Values of kinds that cannot be compared have no order, so c must not be used.
        if (!ok) {
          out.State = TState::Invalid;
          return;
        }
        // Op is a template parameter, so each registered function has its own instance; Le is the
        // case left at the end.
        bool r = Op == TOp::Eq   ? c == 0
                 : Op == TOp::Ne ? c != 0
                 : Op == TOp::Gt ? c > 0
                 : Op == TOp::Ge ? c >= 0
                 : Op == TOp::Lt ? c < 0
                                 : c <= 0;
        out.I = r;
      },
      false);
}

int ResultTwoScalars(const TTypes& t) {
  return IsScalar(t[0]) && IsScalar(t[1]) ? kBoolean : 0;
}

// IsSubStr(a, b): a occurs in b. ContainText(a, b): b occurs in a, letter case ignored.
template <bool Contain, bool NullOr>
TExprPtr MakeSubstr(TArgs& a, int) {
  // Contain chooses which argument is searched and whether letter case counts; NullOr chooses what
  // a null first argument means. The four registered functions are the four combinations.
  return MakeValueCall(
      kBoolean, Args(ToText(std::move(a[0])), ToText(std::move(a[1]))),
      [](std::vector<TValue>& v, TValue& out) {
        if (v[0].State == TState::Null) {
          // With NullOr a null first argument gives true, otherwise the result is null.
          out.I = NullOr ? 1 : 0;
          if (!NullOr) out.State = TState::Null;
          return;
        }
        // A null second argument gives null in all four variants, the NullOr ones included.
        if (v[1].State == TState::Null) {
          out.State = TState::Null;
          return;
        }
        if (Contain) {
          // Both sides are lowered before searching. An empty search text is found in every text,
          // whereas Pos reports 0 for it.
          out.I = AsciiLower(v[0].S).find(AsciiLower(v[1].S)) != std::string::npos;
        } else {
          out.I = v[1].S.find(v[0].S) != std::string::npos;
        }
      },
      false);
}

// The value comes first and the list second, as in NullOrInList; ResultListHasValue is the same
// check with the order reversed.
int ResultValueInList(const TTypes& t) {
  return IsScalar(t[0]) && IsList(t[1]) ? kBoolean : 0;
}
int ResultListHasValue(const TTypes& t) {
  return IsList(t[0]) && IsScalar(t[1]) ? kBoolean : 0;
}

// ListFirst tells which argument is the list, Negate turns the answer round.
template <bool Negate, bool ListFirst>
TExprPtr MakeNullOrIn(TArgs& a, int) {
  return MakeValueCall(
      kBoolean, Args(std::move(a[0]), std::move(a[1])),
      [](std::vector<TValue>& v, TValue& out) {
        const TValue& value = ListFirst ? v[1] : v[0];
        const TValue& list = ListFirst ? v[0] : v[1];
        // With the list first, a null or empty list puts no restriction on the value and gives
        // true. With the value first, only a null value does; an empty list then simply contains
        // nothing.
        bool open = ListFirst ? list.State == TState::Null || !list.List || list.List->empty()
                              : value.State == TState::Null;
        if (open) {
          out.I = 1;
          return;
        }
        // Comparing with Negate inverts the answer when it is set. A null value tested against a
        // filled list is not in it, so NullOrInclude gives false and NullOrNotInclude true.
        out.I = InList(value, list) != Negate;
      },
      false);
}

// One row per function: name, least and most arguments, result type, builder, null handling. Many
// Result functions read t[0] or t[1] without checking the size, so the minimum must cover what
// they read. ResultFRound reads t[1], for instance, and its row asks for 2.
const TSpec kSpecs[] = {
    {"IsNull", 1, 1, [](const TTypes&) { return kBoolean; }, MakeIsNull, false},
    {"IIF", 2, -1, ResultIif, MakeIif, false},
    {"Coalesce", 1, -1, ResultCommon, MakeCoalesce, false},
    {"Pos", 2, 2, ResultInt, MakePos},
    {"Copy", 3, 3,
     [](const TTypes& t) { return IsScalar(t[0]) && IsNum(t[1]) && IsNum(t[2]) ? kString : 0; },
     MakeCopy},
    {"Length", 1, 1, ResultInt, MakeLength},
    {"UpperCase", 1, 1, ResultText, MakeUpper},
    {"LowerCase", 1, 1, ResultText, MakeLower},
    {"SameText", 2, 2, ResultBool1, MakeSameText},
    {"Max", 1, 2, ResultMinMax, MakeMinMax<true>},
    {"Min", 1, 2, ResultMinMax, MakeMinMax<false>},
    {"Sum", 1, 1, ResultAggregateNum, MakeSum},
    {"Count", 1, 1, ResultCount, MakeCount, false},
    {"Average", 1, 1, ResultAverage, MakeAverage},
    {"Distinct", 1, 2, ResultDistinct, MakeDistinct},
    {"List", 0, -1, ResultList, MakeList, false},
    {"Concat", 1, -1, ResultConcat, MakeConcat},
    {"CastBoolean", 1, 1, ResultCastBool, MakeCastBool},
    {"CastCurrency", 1, 1, ResultCastFloat, MakeCastCurrency},
    {"CastDatetime", 1, 1, ResultCastDate, MakeCastDate},
    {"CastDecimal", 1, 2, ResultCastDecimal, MakeCastDecimal},
    {"CastFloat", 1, 1, ResultCastFloat, MakeCastFloat},
    {"CastInteger", 1, 2, ResultCastInteger, MakeCastInteger},
    {"CastString", 1, 2, ResultCastString, MakeCastString},
    {"IntToStr", 1, 1, ResultIntToStr, MakeToStr},
    {"FloatToStr", 1, 1, ResultFloatToStr, MakeFloatToStr},
    {"StrToFloat", 1, 1, ResultStrToFloat, MakeStrToFloat},
    {"Int", 1, 1, ResultIntPart, MakeIntPart},
    {"Round", 1, 1, ResultRound, MakeRound},
    {"FRound", 2, 2, ResultFRound, MakeFRound},
    {"Today", 0, 0, ResultNoArgDate, MakeToday},
    {"Now", 0, 0, ResultNoArgDate, MakeNow},
    {"YearOf", 1, 1, ResultDateInt, MakeDatePart<0>},
    {"MonthOf", 1, 1, ResultDateInt, MakeDatePart<1>},
    {"DayOf", 1, 1, ResultDateInt, MakeDatePart<2>},
    {"DayOfWeek", 1, 1, ResultDateInt, MakeDatePart<3>},
    {"EncodeDate", 3, 3, ResultEncodeDate, MakeEncodeDate},
    {"YearsBetween", 2, 2, ResultBetween, MakeBetween<0>},
    {"MonthsBetween", 2, 2, ResultBetween, MakeBetween<1>},
    {"WeeksBetween", 2, 2, ResultBetween, MakeBetween<2>},
    {"DaysBetween", 2, 2, ResultBetween, MakeBetween<3>},
    {"HoursBetween", 2, 2, ResultBetween, MakeBetween<4>},
    {"MinutesBetween", 2, 2, ResultBetween, MakeBetween<5>},
    {"SecondsBetween", 2, 2, ResultBetween, MakeBetween<6>},
    {"MilliSecondsBetween", 2, 2, ResultBetween, MakeBetween<7>},
    {"IncYear", 1, 2, ResultInc, MakeInc<0>},
    {"IncMonth", 1, 2, ResultInc, MakeInc<1>},
    {"IncDay", 1, 2, ResultInc, MakeInc<2>},
    {"IncHour", 1, 2, ResultInc, MakeInc<3>},
    {"IncMinute", 1, 2, ResultInc, MakeInc<4>},
    {"IncSecond", 1, 2, ResultInc, MakeInc<5>},
    {"NullOrEqual", 2, 2, ResultTwoScalars, MakeNullOrCompare<TOp::Eq>, false},
    {"NullOrNotEqual", 2, 2, ResultTwoScalars, MakeNullOrCompare<TOp::Ne>, false},
    {"NullOrGreaterThan", 2, 2, ResultTwoScalars, MakeNullOrCompare<TOp::Gt>, false},
    {"NullOrGreaterEqual", 2, 2, ResultTwoScalars, MakeNullOrCompare<TOp::Ge>, false},
    {"NullOrLessThan", 2, 2, ResultTwoScalars, MakeNullOrCompare<TOp::Lt>, false},
    {"NullOrLessEqual", 2, 2, ResultTwoScalars, MakeNullOrCompare<TOp::Le>, false},
    {"IsSubStr", 2, 2, ResultTwoScalars, MakeSubstr<false, false>, false},
    {"ContainText", 2, 2, ResultTwoScalars, MakeSubstr<true, false>, false},
    {"NullOrIsSubstr", 2, 2, ResultTwoScalars, MakeSubstr<false, true>, false},
    {"NullOrContainText", 2, 2, ResultTwoScalars, MakeSubstr<true, true>, false},
    {"NullOrInList", 2, 2, ResultValueInList, MakeNullOrIn<false, false>, false},
    {"NullOrNotInList", 2, 2, ResultValueInList, MakeNullOrIn<true, false>, false},
    {"NullOrInclude", 2, 2, ResultListHasValue, MakeNullOrIn<false, true>, false},
    {"NullOrNotInclude", 2, 2, ResultListHasValue, MakeNullOrIn<true, true>, false},
};

}  // namespace

namespace {

// Finds the table row of one of the five functions that reduce a list to one value. Other names
// give nullptr, even if they are in kSpecs, as Distinct is.
const TSpec* ListAggregateSpec(const std::string& name) {
  for (const char* aggregate : {"Sum", "Count", "Max", "Min", "Average"}) {
    if (!base::SameText(name, aggregate)) continue;
    for (const TSpec& spec : kSpecs)
      if (base::SameText(spec.Name, aggregate)) return &spec;
  }
  return nullptr;
}

}  // namespace

bool IsListAggregate(const std::string& name) {
  return ListAggregateSpec(name) != nullptr;
}

// Gives 0 both for a name that is not an aggregate and for a list type the aggregate does not
// accept, such as Sum over texts.
int ListAggregateType(const std::string& name, int listType) {
  const TSpec* spec = ListAggregateSpec(name);
  return spec ? spec->Result({listType}) : 0;
}

// Builds the aggregate directly from its table row, without going through a function center.
// Passing a single argument makes Max and Min take their list form.
TExprPtr MakeListAggregate(const std::string& name, TExprPtr list) {
  const TSpec* spec = ListAggregateSpec(name);
  const int type = spec ? spec->Result({list->Type()}) : 0;
  // The type is 0 for an unknown name as well, so this check also guards the use of spec below.
  if (type == 0) throw EXIRError(base::Format("未知的汇总[%s]", {name}), 0);
  TArgs args;
  args.push_back(std::move(list));
  return spec->Make(args, type);
}

// Hands every row of kSpecs to the center. A new built-in needs only a row there, unless it should
// also work as a list aggregate, whose names are listed in ListAggregateSpec.
void RegisterBuiltins(TFunctionCenter& center) {
  for (const TSpec& spec : kSpecs) {
    center.RegisterFunction(std::make_shared<TBuiltinFunction>(
        spec.Name, spec.MinArgs, spec.MaxArgs, spec.Result, spec.Make, spec.PropagatesNull));
  }
}

}  // namespace zeb::xir
