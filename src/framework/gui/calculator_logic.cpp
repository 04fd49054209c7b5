/*
 * Evaluates an expression and works out what one key does to it, keeping no state between calls.
 * ApplyKey tries plain characters first, then the kKeys table, then the special keys, and answers
 * a new state without altering the one passed in. Evaluate reports failure as kErrorResult, the
 * same text that CanReturnResult refuses.
 */
#include "framework/gui/calculator_logic.h"

#include <array>
#include <utility>

#include "base/math_parser.h"
#include "base/math_utils.h"
#include "base/str_utils.h"

namespace orva::ORVACalculator {

namespace {

struct TKey {
  std::string_view Caption;
  std::string_view Inserted;
  bool CaretInside;  // caret between the parentheses of a function
};

constexpr std::array kKeys = {
    TKey{"×", "*", false},
    TKey{"÷", "/", false},
    TKey{"∧", "^", false},
    TKey{"Sqr", "Sqr()", true},
    TKey{"Sqrt", "Sqrt()", true},
    TKey{"Sin", "Sin()", true},
    TKey{"Cos", "Cos()", true},
    TKey{"Sind", "Sind()", true},
    TKey{"Cosd", "Cosd()", true},
    TKey{"Tand", "Tand()", true},
    TKey{"ASind", "ArcSind()", true},
    TKey{"ACosd", "ArcCosd()", true},
    TKey{"ATan", "ArcTand()", true},
};

constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kHints = {{
    {"Sin", "Sin(弧度)"},
    {"Cos", "Cos(弧度)"},
    {"Sind", "Sind(角度)"},
    {"Tand", "正切(角度)"},
    {"ASind", "正弦角度值"},
    {"ACosd", "反余弦角度值"},
    {"ATan", "反正切角度值"},
    {"退格", "当前位置向左删除一个字符"},
}};

bool IsPlainKey(std::string_view key) {
  // "00" is the one plain key longer than a byte. Captions such as "×" take several bytes in
  // UTF-8, so they fail the size test and go on to the table.
  if (key == "00") return true;
  return key.size() == 1 &&
         std::string_view("0123456789+-()%").find(key[0]) != std::string_view::npos;
}

// caretOffset counts from the insertion point. Pressing "Sin" in "2+" with the caret at 2 inserts
// 5 bytes with offset 4, giving "2+Sin()" and caret 6, between the parentheses.
TEditState Insert(const TEditState& state, std::string_view text, std::size_t caretOffset) {
  TEditState next = state;
  // A caret past the end is pulled back, because std::string::insert throws for such a position.
  const std::size_t caret = std::min(state.Caret, state.Text.size());
  next.Text.insert(caret, text);
  next.Caret = caret + caretOffset;
  return next;
}

}  // namespace

std::string Evaluate(std::string_view expression) {
  // Blanks are answered before parsing so that an empty editor shows no error text.
  if (base::Trim(expression).empty()) return {};
  try {
    base::TMathParser parser;
    if (!parser.Parse(expression)) return kErrorResult;
    return base::FRoundToStr(parser.Value(), 3, 1e-12);
  } catch (...) {
    return kErrorResult;
  }
}

TEditState ApplyKey(const TEditState& state, std::string_view key) {
  const std::size_t caret = std::min(state.Caret, state.Text.size());
  if (IsPlainKey(key)) return Insert(state, key, key.size());
  for (const auto& entry : kKeys) {
    if (entry.Caption != key) continue;
    return Insert(state, entry.Inserted,
                  entry.CaretInside ? entry.Inserted.size() - 1 : entry.Inserted.size());
  }
  if (key == "·") {
    // A point after a digit continues the number, so "12" becomes "12."; anywhere else it starts
    // one, so "3+" becomes "3+0.".
    const bool afterDigit =
        caret > 0 && state.Text[caret - 1] >= '0' && state.Text[caret - 1] <= '9';
    const std::string_view text = afterDigit ? "." : "0.";
    return Insert(state, text, text.size());
  }
  if (key == "清除") return {};
  if (key == "退格") {
    if (caret == 0) return {state.Text, 0};
    // Step back over a whole UTF-8 character.
    std::size_t start = caret - 1;
    while (start > 0 && (static_cast<unsigned char>(state.Text[start]) & 0xC0) == 0x80) --start;
    // In "3×" with the caret at 3, start has gone back to 1: both bytes of × are erased and the
    // caret lands on 1.
    TEditState next = state;
    next.Text.erase(start, caret - start);
    next.Caret = start;
    return next;
  }
  // Toggles a minus at the start of the whole text, not at the caret: "2+3" becomes "-2+3" and
  // then "2+3" again. The caret shifts by one byte to stay beside the same character.
  if (key == "+/-") {
    TEditState next = state;
    if (!next.Text.empty() && next.Text[0] == '-') {
      next.Text.erase(0, 1);
      next.Caret = caret > 0 ? caret - 1 : 0;
    } else {
      next.Text.insert(0, "-");
      next.Caret = caret + 1;
    }
    return next;
  }
  return state;
}

std::string KeyHint(std::string_view key) {
  for (const auto& [caption, hint] : kHints) {
    if (caption == key) return std::string(hint);
  }
  return {};
}

bool CanReturnResult(std::string_view expression, std::string_view result) {
  return result != kErrorResult && !base::Trim(expression).empty();
}

}  // namespace orva::ORVACalculator
