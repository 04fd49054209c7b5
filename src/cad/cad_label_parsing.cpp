#include "cad/cad_label_parsing.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/reg_expr.h"
#include "base/str_utils.h"
#include "cad/cad_container.h"
#include "cad/cad_options.h"
#include "model/core/common_utils.h"

namespace mxt {

namespace {

// "×" is two bytes in UTF-8, so it stands as an alternative beside the one-byte signs.
constexpr char kLabelSizePattern[] =
    R"((\d+) *(?:[*Xx]|×) *(\d+)( */ *\d+)?( *[Yy] *(\d+) *(?:[Xx*]|×) *(\d+))?)";
constexpr char kLabelSizePatternTimes[] = R"((\d+) *× *(\d+)( */ *\d+)?( *[Yy] *(\d+) *× *(\d+))?)";
constexpr char kLabelPlainSizePattern[] = R"((\d+) *(?:[*Xx]|×) *(\d+))";
constexpr char kLabelPlainSizePatternTimes[] = R"((\d+) *× *(\d+))";
constexpr char kLabelExactSizePattern[] = R"(^(\d+) *(?:[*Xx]|×) *(\d+)$)";
constexpr char kLabelSpanSuffixPattern[] = R"(\(\d+[aAbB]?\)$)";
// Every digit before the point counts: "H-12.350" is -12.350, not 2.350.
constexpr char kLabelElevationPattern[] = R"(([+-])?\d+\.+ *\d+ *)";
constexpr char kLabelHElevationPattern[] = R"(\(?([Hh])?([+-])?\d+\.+ *\d+ *\)?)";
constexpr char kLabelTimesSign[] = "×";
constexpr char kLabelLineBreak[] = "\r\n";

int LabelParseInt(const std::string& text) {
  return base::StrToIntDef(text, 0);
}

bool LabelParseIsInt(const std::string& text) {
  int value = 0;
  return base::TryStrToInt(text, value);
}

// Removes the first occurrence of part from text.
std::string LabelParseRemoveFirst(const std::string& text, const std::string& part) {
  if (part.empty()) return text;
  std::string result = text;
  const auto at = result.find(part);
  if (at != std::string::npos) result.erase(at, part.size());
  return result;
}

// Splits like a comma-delimited list: commas and blanks separate, double quotes group (a
// doubled quote inside stands for one), an empty item between two commas counts.
std::vector<std::string> LabelParseSplitCommaText(std::string_view text) {
  std::vector<std::string> items;
  auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::size_t p = 0;
  const std::size_t n = text.size();
  while (p < n && isBlank(text[p])) ++p;
  while (p < n) {
    std::string item;
    if (text[p] == '"') {
      ++p;
      while (p < n) {
        if (text[p] == '"') {
          if (p + 1 < n && text[p + 1] == '"') {
            item += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += text[p++];
      }
    } else {
      const std::size_t start = p;
      while (p < n && !isBlank(text[p]) && text[p] != ',') ++p;
      item.assign(text.substr(start, p - start));
    }
    items.push_back(item);
    while (p < n && isBlank(text[p])) ++p;
    if (p < n && text[p] == ',') {
      if (p + 1 == n) items.emplace_back();
      do {
        ++p;
      } while (p < n && isBlank(text[p]));
    }
  }
  return items;
}

std::vector<std::string> LabelParseLines(std::string_view text, std::size_t count) {
  std::vector<std::string> lines(count);
  const std::string trimmed = base::Trim(text);
  std::string_view rest = trimmed;
  for (std::size_t k = 0; k < count; ++k) {
    const auto at = rest.find(kLabelLineBreak);
    if (at == std::string_view::npos) {
      lines[k] = std::string(rest);
      break;
    }
    lines[k] = std::string(rest.substr(0, at));
    rest.remove_prefix(at + 2);
  }
  return lines;
}

bool LabelParseHasCode(const std::vector<std::string>& codes, const std::string& upperText) {
  for (const auto& code : codes) {
    const std::string upperCode = base::UpperCase(code);
    if (!upperCode.empty() && upperText.find(upperCode) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

namespace MXTIdentifyCADCommon {

std::string FormatSize(int a, int b) {
  return std::to_string(a) + "*" + std::to_string(b);
}

std::string NormalizeSizeText(std::string_view text) {
  const std::string s = base::Trim(text);
  base::TRegExpr re(kLabelPlainSizePattern);
  bool hit = re.Exec(s);
  if (!hit) {
    re.SetExpression(kLabelPlainSizePatternTimes);
    hit = re.Exec(s);
  }
  if (!hit) return {};
  const int a = LabelParseInt(re.Match(1));
  const int b = LabelParseInt(re.Match(2));
  return a > 0 && b > 0 ? FormatSize(a, b) : std::string();
}

bool ParseSizeText(std::string_view text, int& a, int& b, std::string& matched) {
  a = 0;
  b = 0;
  matched.clear();
  const std::string s = base::Trim(text);
  base::TRegExpr re(kLabelSizePattern);
  bool hit = re.Exec(s);
  if (!hit) {
    re.SetExpression(kLabelSizePatternTimes);
    hit = re.Exec(s);
  }
  if (!hit) return false;
  const int first = LabelParseInt(re.Match(1));
  const int second = LabelParseInt(re.Match(2));
  if (first <= 0 || second <= 0) return false;
  a = first;
  b = second;
  matched = re.Match(0);
  return true;
}

bool HasSizeText(std::string_view text) {
  int a = 0;
  int b = 0;
  std::string matched;
  return ParseSizeText(text, a, b, matched);
}

bool ParseExactSize(std::string_view text, int& a, int& b) {
  a = 0;
  b = 0;
  const std::string s = base::Trim(text);
  base::TRegExpr re(kLabelExactSizePattern);
  if (!re.Exec(s)) return false;
  a = LabelParseInt(re.Match(1));
  b = LabelParseInt(re.Match(2));
  return a > 0 && b > 0;
}

std::string StripSpanSuffix(std::string_view text) {
  base::TRegExpr re(kLabelSpanSuffixPattern);
  return re.Replace(base::Trim(text), "");
}

TMXTBeamLabel ParseBeamLabel(std::string_view text) {
  TMXTBeamLabel label;
  const std::string s = base::Trim(text);
  std::string matched;
  // The full-width sign counts like the ASCII ones: "KL1(2A) 300×600" carries a size.
  const bool mayHoldSize =
      s.find_first_of("Xx*") != std::string::npos || s.find(kLabelTimesSign) != std::string::npos;
  if (mayHoldSize) {
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
      if (s[i] < '0' || s[i] > '9') continue;
      int first = 0;
      int second = 0;
      std::string found;
      if (ParseSizeText(std::string_view(s).substr(i), first, second, found)) {
        label.B = first;
        label.A = second;
        matched = found;
        break;
      }
    }
  }
  label.Name = base::Trim(LabelParseRemoveFirst(s, matched));
  label.Spans = 1;

  const auto open = label.Name.find('(');
  const auto close = label.Name.find(')');
  if (open == std::string::npos || close == std::string::npos) return label;
  const std::string t = label.Name.substr(0, close);
  const auto tOpen = t.find('(');
  if (tOpen == std::string::npos) return label;
  if (base::Trim(t.substr(0, tOpen)).empty()) return label;
  std::string inner = base::Trim(t.substr(tOpen + 1));
  int extra = 0;
  if (!inner.empty()) {
    const char last = inner.back();
    if (last == 'A' || last == 'a') extra = 1;
    if (last == 'B' || last == 'b') extra = 2;
    if (extra > 0) inner.pop_back();
  }
  int count = 0;
  if (base::TryStrToInt(base::Trim(inner), count) && count >= 0) label.Spans = extra + count;
  return label;
}

bool TextHasBeamCode(const TMXTCADEdoContainer& cadContainer, std::string_view text) {
  const TMXTCADOptions* options = cadContainer.GetOptions();
  if (options == nullptr) return false;
  static constexpr const char* kBeamCodeOptions[] = {
      "CADKLCode", "CADKZLCode", "CADLCode", "CADJZLCode", "CADFZLCode", "CADFCLCode", "CADLLCode"};
  const std::string upperText = base::UpperCase(MXTCommonUtils::FullWidthToHalfWidth(text));
  for (const char* name : kBeamCodeOptions)
    if (LabelParseHasCode(options->GetCodeList(name), upperText)) return true;
  return false;
}

void ParseBeamSectionLabel(std::string_view source, bool parseSize, TMXTBeamSectionLabel& label) {
  label.First = 0;
  label.Second = 0;
  label.ElevKind = 0;
  std::string text = base::Trim(source);
  if (parseSize) {
    base::TRegExpr re(kLabelPlainSizePattern);
    if (re.Exec(text)) {
      label.First = LabelParseInt(re.Match(1));
      label.Second = LabelParseInt(re.Match(2));
      text.erase(static_cast<std::size_t>(re.MatchPos(0) - 1),
                 static_cast<std::size_t>(re.MatchLen(0)));
    }
  }
  ParseElevation(text, label.ElevKind, label.ElevText);
  text = base::Trim(text);
  if (label.First == 0 && label.Second == 0) ExtractSpacedSize(text, label.First, label.Second);
  if (!text.empty()) label.Name = text;
}

void ParseElevation(std::string& text, std::uint8_t& elevKind, std::string& elevText) {
  elevText = "0";
  elevKind = 0;
  // The first number that begins after the keyword.
  auto afterKeyword = [&](const char* keyword, std::uint8_t kind) {
    const auto at = text.find(keyword);
    if (at == std::string::npos) return false;
    base::TRegExpr re(kLabelElevationPattern);
    for (bool hit = re.Exec(text); hit; hit = re.ExecNext()) {
      const auto pos = static_cast<std::size_t>(re.MatchPos(0) - 1);
      if (pos <= at) continue;
      elevText = base::Trim(re.Match(0));
      text.erase(pos, static_cast<std::size_t>(re.MatchLen(0)));
      elevKind = kind;
      return true;
    }
    return false;
  };
  if (afterKeyword("相对", 1)) return;
  if (afterKeyword("梁顶标高", 2)) return;
  base::TRegExpr re(kLabelHElevationPattern);
  if (!re.Exec(text)) return;
  std::string value = TrimLabelChars(re.Match(0));
  const auto h = value.find_first_of("Hh");
  if (h != std::string::npos) value.erase(h, 1);
  elevText = value;
  text.erase(static_cast<std::size_t>(re.MatchPos(0) - 1),
             static_cast<std::size_t>(re.MatchLen(0)));
  elevKind = 1;
}

void ExtractSpacedSize(std::string& text, int& first, int& second) {
  std::vector<std::string> items = LabelParseSplitCommaText(text);
  if (items.size() <= 3) return;
  int found = -1;
  for (std::size_t i = 0; i + 2 < items.size(); ++i) {
    const std::string sign = base::LowerCase(base::Trim(items[i + 1]));
    if (sign != "*" && sign != "x" && sign != kLabelTimesSign) continue;
    const std::string a = base::Trim(items[i]);
    const std::string b = base::Trim(items[i + 2]);
    if (!LabelParseIsInt(a) || !LabelParseIsInt(b)) continue;
    first = LabelParseInt(a);
    second = LabelParseInt(b);
    found = static_cast<int>(i);
  }
  if (found < 0) return;
  items.erase(items.begin() + found, items.begin() + found + 3);
  text = base::Trim(base::Join(items, kLabelLineBreak));
}

bool IsLabelTrimChar(char c) {
  return static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '(' || c == ')';
}

std::string TrimLabelChars(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsLabelTrimChar(text[begin])) ++begin;
  while (end > begin && IsLabelTrimChar(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

}  // namespace MXTIdentifyCADCommon

namespace MXTIdentifyCommon {

void SplitPileCapLabel(TMXTPileCapIdentifyInfo& info, std::string_view text) {
  const auto lines = LabelParseLines(text, 3);
  info = {lines[0], lines[1], lines[2]};
}

void SplitIsolatedFDLabel(TMXTIsolatedFDIdentifyInfo& info, std::string_view text) {
  const auto lines = LabelParseLines(text, 3);
  info = {lines[0], lines[1], lines[2]};
}

void SplitPileLabel(TMXTPileIdentifyInfo& info, std::string_view text) {
  const auto lines = LabelParseLines(text, 4);
  info = {lines[0], lines[1], lines[2], lines[3]};
}

bool TextHasOptionCode(const TMXTCADEdoContainer& cadContainer, std::string_view text,
                       std::string_view optionName) {
  const TMXTCADOptions* options = cadContainer.GetOptions();
  if (options == nullptr) return false;
  return LabelParseHasCode(options->GetCodeList(optionName), base::UpperCase(text));
}

bool TextHasPileCode(const TMXTCADEdoContainer& cadContainer, std::string_view text) {
  return TextHasOptionCode(cadContainer, text, "CADPileCode");
}

bool TextHasPileCapCode(const TMXTCADEdoContainer& cadContainer, std::string_view text) {
  return TextHasOptionCode(cadContainer, text, "CADPileCapCode");
}

bool TextHasIsolatedFDCode(const TMXTCADEdoContainer& cadContainer, std::string_view text) {
  return TextHasOptionCode(cadContainer, text, "CADIsolatedFDCode");
}

}  // namespace MXTIdentifyCommon

}  // namespace mxt
