/*
 * Checks what the user types into the small polygon dialogs and supplies the message to show. A
 * value must be non-blank, then a plain number, then within the range of its kind; one table,
 * indexed by kind, holds the captions, labels and messages. A new name is tested for its
 * characters first and then compared with the nodes of the library tree. The functions keep no
 * state between calls.
 */
#include "polygon/poly_dialog_checks.h"

#include <cmath>
#include <cstdlib>

namespace vde {

namespace {

// One row per kind. Message is shown for a number out of range; Caption also serves as the message
// for blank input.
struct TValueKind {
  const char* Caption;
  const char* Label;
  const char* Message;
};

// The row order must match the case numbers in InRange. A new kind needs a row here, a case there
// and a larger kValueKindCount.
const TValueKind kValueKinds[kValueKindCount] = {
    {"请输入半径", "半径(mm): ", "请输入[1, 500000]之间的整数"},
    {"请输入半径", "半径(mm): ", "请输入[1, 5000]之间的整数"},
    {"请输入半径", "半径(mm): ", "请输入[1, 100000]之间的实数"},
    {"请输入角度", "角度(°): ", "请输入[-360, 360]之间的实数"},
    {"请输入偏移距离", "偏移距离(mm): ", "请输入(0, 100000]之间的整数"},
    {"请输入抬起点高度", "抬起点高度(mm): ", "请输入[-10000, 10000]之间的实数"},
    {"请输入屋面卷边高度", "屋面卷边高度(mm): ", "请输入[0, 10000]之间的整数"},
    {"请输入大开挖放坡系数", "大开挖放坡系数: ", "请输入(0, 10)之间的实数"},
    {"请输入散水宽度", "请输入散水宽度(mm)", "请输入[0, 3000]之间的整数"},
    {"请输入轴号", "轴号: ", ""},
    {"请输入长度值", "长度(mm): ", "请输入绝对值在[10, 1000000]之间的整数"},
    {"请输入偏移值", "偏移值(mm)：", "请输入[-100000, 100000]之间的整数"},
    {"请输入出边距离", "出边距离(mm)：", "请输入[0, 10000]之间的整数"},
    {"请输入长度值", "长度(mm): ", "请输入1/10墙厚和50000之间的整数"},
    {"请输入挑檐宽度", "请输入挑檐宽度(mm)", "请输入[0, 3000]之间的整数"},
    {"请输入偏移值", "偏移值(mm)：", "请输入[-100000, 100000]之间的整数"},
    {"请输入轴距", "轴距(mm)", "[%s]不是合法的轴距，请输入(0, 1000000]之间的整数"},
    {"请输入轴距", "轴距(°)", "请输入[-360, 360]之间的实数"},
    {"踏步宽度", "踏步宽度(mm):", "请输入(0, 100000]之间的整数"},
    {"请输入立面防水高度", "立面防水高度(mm): ", "请输入[0, 10000]之间的整数"},
    {"输入工作面宽度", "工作面宽度(mm):", "请输入[0, 3000]之间的整数"},
};

// Slack for values that miss a bound by a rounding error: for the range 1 to 5000, 0.9995 passes
// and 0.998 does not.
constexpr double kWiden = 0.001;

bool InClosed(double v, double lo, double hi) {
  return v >= lo - kWiden && v <= hi + kWiden;
}

bool InRange(int kind, double v, double lower, double upper) {
  switch (kind) {
    case 0:
      return InClosed(v, 1, 500000);
    case 1:
      return InClosed(v, 1, 5000);
    case 2:
      return InClosed(v, 1, 100000);
    case 3:
    case 17:
      return InClosed(v, -360, 360);
    case 4:
      // The fabs test shuts out zero, which the widened lower bound alone would let in.
      return v > -kWiden && v <= 100000 + kWiden && std::fabs(v) > 0.00001;
    case 5:
      return InClosed(v, -10000, 10000);
    case 6:
    case 19:
      return v > -kWiden && v <= 10000 + kWiden;
    case 7:
      // Both bounds are excluded, so the slack narrows the range here: 0 and 10 fail, 9.99 passes.
      return v > kWiden && v < 10 - kWiden;
    case 8:
    case 14:
    case 20:
      return InClosed(v, 0, 3000);
    case 9:
      return true;
    case 10:
      // The size counts, not the sign: -500 passes, 5 and -5 fail.
      return std::fabs(v) > 10 - kWiden && std::fabs(v) < 1000000 + kWiden;
    case 11:
    case 15:
      return InClosed(v, -100000, 100000);
    case 12:
      return v >= -kWiden && v <= 10000;
    case 13:
      // The caller's bounds are exclusive and the value must be whole: with 24 and 50000, 24 and
      // 24.5 fail while 25 passes.
      return std::floor(v) == v && v > lower && v < upper;
    case 16:
      return v > 0 && v <= 1000000;
    case 18:
      return v > kWiden && v <= 100000 + kWiden;
    default:
      return false;
  }
}

}  // namespace

std::string ValueKindCaption(int kind) {
  return kind >= 0 && kind < kValueKindCount ? kValueKinds[kind].Caption : "";
}

std::string ValueKindLabel(int kind) {
  return kind >= 0 && kind < kValueKindCount ? kValueKinds[kind].Label : "";
}

bool IsPlainNumber(std::string_view text, double& value) {
  const std::size_t b = text.find_first_not_of(' ');
  // After this return the trimmed text has at least one character, so reading text[0] is valid.
  if (b == std::string_view::npos) return false;
  text = text.substr(b, text.find_last_not_of(' ') - b + 1);
  std::size_t i = 0;
  if (text[0] == '+' || text[0] == '-') i = 1;
  int digits = 0, dots = 0;
  for (; i < text.size(); ++i) {
    if (text[i] == '.')
      ++dots;
    else if (text[i] >= '0' && text[i] <= '9')
      ++digits;
    else
      return false;
  }
  // "5." and ".5" pass; "." and "+" fail for want of a digit.
  if (digits == 0 || dots > 1) return false;
  const std::string copy(text);
  value = std::strtod(copy.c_str(), nullptr);
  // Too many digits give infinity, which is refused, though value has been written by then.
  return std::isfinite(value);
}

bool CheckValueText(int kind, const std::string& text, double lower, double upper,
                    std::string& message, double& value) {
  message.clear();
  // An unknown kind is checked as kind 0, which keeps the table index in range.
  if (kind < 0 || kind >= kValueKindCount) kind = 0;
  if (text.find_first_not_of(' ') == std::string::npos) {
    message = kValueKinds[kind].Caption;
    return false;
  }
  if (!IsPlainNumber(text, value)) {
    message = "输入值非法";
    return false;
  }
  if (InRange(kind, value, lower, upper)) return true;
  message = kValueKinds[kind].Message;
  const std::size_t slot = message.find("%s");
  // Only the message of kind 16 has this slot. The text goes in as typed, with its outer blanks.
  if (slot != std::string::npos) message.replace(slot, 2, text);
  return false;
}

bool IsValidPolyName(std::string_view name) {
  // The limit counts bytes, so a name in multi-byte characters reaches it with fewer characters.
  if (name.empty() || name.size() > 255) return false;
  // Read as unsigned, because bytes from 0x80 up could be negative as plain char and would then be
  // refused as control characters.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return false;
    if (std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  }
  return true;
}

bool SameTextPoly(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Mapping only A to Z by hand keeps the locale out of it and leaves the bytes of other
    // characters unchanged.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string CheckNewPolyName(const std::string& name, const std::vector<TPolyNameNode>& nodes) {
  if (!IsValidPolyName(name)) return "名称不合法";
  // Classes and polygons share one set of names here: a new polygon may not take a class's name
  // either. The first match decides the message.
  for (const auto& node : nodes)
    if (SameTextPoly(node.Text, name))
      return node.Level == 0 ? "输入名称与已有多边形类别重名" : "输入名称与已有多边形重名";
  return {};
}

}  // namespace vde
