/*
 * Reads the labels of a CAD drawing. One group of functions cuts sizes, span counts, elevations
 * and names out of a text with regular expressions; another finds by geometry which leader line
 * and which neighbouring texts belong to a name text. CollectMultiLineLabelOfSet joins such texts
 * from top to bottom with CR LF, the same break the label splitters near the end look for. The
 * parsers that take their text by reference shorten it as they go, so the order of the calls
 * decides what is left as the name. Between calls only the compiled size expressions are kept, one
 * set per thread.
 */
#include "cad/cad_label_parsing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/encoding.h"
#include "base/reg_expr.h"
#include "base/str_utils.h"
#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_layers.h"
#include "cad/cad_options.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/xir.h"
#include "geom/intersect.h"
#include "geom/plane_common.h"
#include "geom/position.h"
#include "model/core/common_utils.h"
#include "model/core/edo_prop_values.h"
#include "model/core/selection_set.h"
#include "platform/zeb_classes.h"

namespace mxt {

namespace {

// "×" is two bytes in UTF-8, so it stands as an alternative beside the one-byte signs.
constexpr char kLabelSizePattern[] =
    R"((\d+) *(?:[*Xx]|×) *(\d+)( */ *\d+)?( *[Yy] *(\d+) *(?:[Xx*]|×) *(\d+))?)";
constexpr char kLabelSizePatternTimes[] = R"((\d+) *× *(\d+)( */ *\d+)?( *[Yy] *(\d+) *× *(\d+))?)";
constexpr char kLabelPlainSizePattern[] = R"((\d+) *(?:[*Xx]|×) *(\d+))";
constexpr char kLabelPlainSizePatternTimes[] = R"((\d+) *× *(\d+))";
constexpr char kLabelExactSizePattern[] = R"(^(\d+) *(?:[*Xx]|×) *(\d+)$)";
// Needs at least one digit in the brackets: "(2A)" and "(3)" match at the end of a text, "(A)"
// does not.
constexpr char kLabelSpanSuffixPattern[] = R"(\(\d+[aAbB]?\)$)";
// Every digit before the point counts: "H-12.350" is -12.350, not 2.350.
constexpr char kLabelElevationPattern[] = R"(([+-])?\d+\.+ *\d+ *)";
// Brackets, H and sign are optional but the point is not: "(H-0.050)" matches as a whole, while
// "H-50" does not match. Blanks are allowed after the point, not after the H.
constexpr char kLabelHElevationPattern[] = R"(\(?([Hh])?([+-])?\d+\.+ *\d+ *\)?)";
constexpr char kLabelTimesSign[] = "×";
// Two bytes long; LabelParseLines steps over it with a fixed 2, so the two must change together.
constexpr char kLabelLineBreak[] = "\r\n";

// Text that does not convert gives 0, which NormalizeSizeText, ParseSizeText and ParseExactSize
// then refuse as a size.
int LabelParseInt(const std::string& text) {
  return base::StrToIntDef(text, 0);
}

bool LabelParseIsInt(const std::string& text) {
  int value = 0;
  return base::TryStrToInt(text, value);
}

// Removes the first occurrence of part from text.
std::string LabelParseRemoveFirst(const std::string& text, const std::string& part) {
  // ParseBeamLabel passes an empty part when the label holds no size; the text then comes back
  // whole.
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
  // Compared as unsigned so that UTF-8 bytes above 127 do not pass for blanks. CR and LF are below
  // the space, so line breaks separate items too.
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
          // A doubled quote adds one quote and the item goes on; a single one closes the item. A
          // quote that is not closed runs to the end of the text.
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
      // A comma as the very last character still opens an item: "a," gives "a" and "". An empty
      // item between two commas comes from the loop itself, which starts the next item directly on
      // the second comma.
      if (p + 1 == n) items.emplace_back();
      do {
        ++p;
      } while (p < n && isBlank(text[p]));
    }
  }
  return items;
}

// Returns exactly count entries, so callers may index them unchecked: missing lines are empty and
// lines beyond count are dropped. Trimming first removes the break a collected label starts with:
// "\r\nA\r\nB" with count 3 gives "A", "B" and "".
std::vector<std::string> LabelParseLines(std::string_view text, std::size_t count) {
  std::vector<std::string> lines(count);
  const std::string trimmed = base::Trim(text);
  // A view into trimmed, not into a temporary, so trimmed has to live as long as the loop.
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

// The caller passes the text in upper case already; only the codes are converted here. A code
// counts wherever it stands in the text.
bool LabelParseHasCode(const std::vector<std::string>& codes, const std::string& upperText) {
  for (const auto& code : codes) {
    const std::string upperCode = base::UpperCase(code);
    // An empty code is skipped because it would be found in every text.
    if (!upperCode.empty() && upperText.find(upperCode) != std::string::npos) return true;
  }
  return false;
}

// The objects of the rectangle in the drawing's order (layers in their order, objects in
// their layer's order), so that ties go to the first visited; the index answers in its own
// order.
std::vector<TMXTCADElementDrawObj*> LabelParseFindInRect(TMXTCADEdoContainer& cadContainer,
                                                         const geom::THVNBox2d& rect,
                                                         TMXTCADLayerTypes layerTypes) {
  const auto found = cadContainer.FindEdosInRect(rect, layerTypes, layerTypes == 0);
  // Nothing or one object has its order already; otherwise only the layers holding what was
  // found are walked, not the whole drawing for every query of a run.
  if (found.empty()) return {};
  // An object without a layer does not take this shortcut: the walk below returns only objects
  // listed in a layer, and the result must not depend on how many were found.
  if (found.size() == 1 && found.front()->GetCADLayer() != nullptr) return {found.front()};
  const std::unordered_set<const TMXTCADElementDrawObj*> inRect(found.begin(), found.end());
  std::unordered_set<const TMXTCADLayer*> holding;
  for (const TMXTCADElementDrawObj* edo : found) holding.insert(edo->GetCADLayer());
  std::vector<TMXTCADElementDrawObj*> ordered;
  ordered.reserve(found.size());
  const TMXTCADLayers* layers = cadContainer.GetLayers();
  for (int i = 0; layers && i < layers->GetCount(); ++i) {
    const TMXTCADLayer* layer = layers->GetItem(i);
    if (!holding.contains(layer)) continue;
    for (int j = 0; j < layer->GetCount(); ++j)
      if (inRect.contains(layer->GetEdo(j))) ordered.push_back(layer->GetEdo(j));
  }
  return ordered;
}

// Without a selection service nothing counts as selected, so a search limited to the selection
// then finds nothing.
bool LabelParseIsSelected(TMXTCADEdoContainer& cadContainer, const TMXTCADElementDrawObj* edo) {
  const auto& selection = cadContainer.GetSelectionService();
  return selection && selection->Contains(edo);
}

// Scalar position of a point along the line through origin in the unit direction.
double LabelParseAlong(const geom::THVNVector2d& p, const geom::THVNVector2d& origin,
                       const geom::THVNVector2d& direction) {
  return (p - origin).InnerProduct(direction);
}

// Signed distance of a point from the leader's extended line.
double LabelParseSide(const geom::THVNVector2d& p, const geom::THVNCustomLine2d& line) {
  return geom::THVNPositionFunc2d::SignedDistanceTo(p, line, true);
}

}  // namespace

namespace MXTIdentifyCADCommon {

std::string FormatSize(int a, int b) {
  return std::to_string(a) + "*" + std::to_string(b);
}

// Takes the first size anywhere in the text and rewrites it in one form: "KL1 300 x 600" gives
// "300*600". No size, or a zero on either side, gives "".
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

// The outputs are reset first, so a false result leaves 0, 0 and "". matched is the whole hit with
// its tail, so that a caller can cut all of it from the label: "300*600/200" gives a = 300, b =
// 600 and the full text as matched. A second size after Y is matched as well, but its numbers are
// not returned.
bool ParseSizeText(std::string_view text, int& a, int& b, std::string& matched) {
  a = 0;
  b = 0;
  matched.clear();
  const std::string s = base::Trim(text);
  // Compiled once: a label is read at every digit it holds, and compiling costs far more
  // than matching.
  thread_local base::TRegExpr plain(kLabelSizePattern);
  // Kept per thread because an expression object holds its last match, which is read after Exec.
  // Both patterns number their first two groups alike, so the code below reads either one the same
  // way.
  thread_local base::TRegExpr times(kLabelSizePatternTimes);
  base::TRegExpr* hit = plain.Exec(s) ? &plain : (times.Exec(s) ? &times : nullptr);
  if (!hit) return false;
  base::TRegExpr& re = *hit;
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

// The trimmed text must be a size and nothing else: "300*600" passes, "300*600/200" does not.
// After a match with a zero, such as "0*600", the result is false but a and b hold the numbers
// read, so go by the result and not by the outputs.
bool ParseExactSize(std::string_view text, int& a, int& b) {
  a = 0;
  b = 0;
  const std::string s = base::Trim(text);
  thread_local base::TRegExpr re(kLabelExactSizePattern);
  if (!re.Exec(s)) return false;
  a = LabelParseInt(re.Match(1));
  b = LabelParseInt(re.Match(2));
  return a > 0 && b > 0;
}

// "KL1(2A)" becomes "KL1"; brackets without a digit, or not at the end, stay.
std::string StripSpanSuffix(std::string_view text) {
  base::TRegExpr re(kLabelSpanSuffixPattern);
  return re.Replace(base::Trim(text), "");
}

// Cuts the size out first, then reads the span count from the brackets of what is left; the
// brackets stay in Name. "KL1(2A) 300×600" gives B = 300, A = 600, Name "KL1(2A)" and Spans = 2 +
// 1 = 3.
TMXTBeamLabel ParseBeamLabel(std::string_view text) {
  TMXTBeamLabel label;
  const std::string s = base::Trim(text);
  std::string matched;
  // The full-width sign counts like the ASCII ones: "KL1(2A) 300×600" carries a size.
  const bool mayHoldSize =
      s.find_first_of("Xx*") != std::string::npos || s.find(kLabelTimesSign) != std::string::npos;
  if (mayHoldSize) {
    // ParseSizeText searches the whole rest of the text, so the first digit usually settles it:
    // from the 1 of "KL1 300x600" it already finds 300x600. Later starts matter after a refused
    // hit: in "0x5 300x600" the first start meets the zero, and the one at the 5 finds the real
    // size.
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
  // The count that stays when the brackets are missing, have no name before them or hold no
  // number.
  label.Spans = 1;

  const auto open = label.Name.find('(');
  const auto close = label.Name.find(')');
  if (open == std::string::npos || close == std::string::npos) return label;
  const std::string t = label.Name.substr(0, close);
  // Looked up again within the part before the first ")", which rejects brackets in the wrong
  // order such as "a)b(".
  const auto tOpen = t.find('(');
  if (tOpen == std::string::npos) return label;
  if (base::Trim(t.substr(0, tOpen)).empty()) return label;
  std::string inner = base::Trim(t.substr(tOpen + 1));
  int extra = 0;
  // A trailing A adds one and B adds two, and the letter is dropped so that the rest can be read
  // as a number: "(2B)" gives 2 + 2 = 4. "(A)" leaves no number, so Spans stays 1.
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

// Full-width characters are turned into half-width ones before the comparison, which
// TextHasOptionCode does not do. Without drawing options no text has a beam code.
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

// Takes the size, then the elevation, out of a working copy and keeps the rest as the name.
// "300*600(H-0.050)" gives First = 300, Second = 600, ElevText "-0.050" and ElevKind 1, and
// nothing is left for Name.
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
      // MatchPos counts from 1, string positions from 0.
      text.erase(static_cast<std::size_t>(re.MatchPos(0) - 1),
                 static_cast<std::size_t>(re.MatchLen(0)));
    }
  }
  ParseElevation(text, label.ElevKind, label.ElevText);
  text = base::Trim(text);
  // The pattern above allows only spaces around the sign, so a size spread over several lines is
  // left to this call. It also runs when parseSize is false, as both numbers are still 0 then.
  if (label.First == 0 && label.Second == 0) ExtractSpacedSize(text, label.First, label.Second);
  // With nothing left, Name keeps what the caller had in it, unlike the other fields, which are
  // reset.
  if (!text.empty()) label.Name = text;
}

// Tries the sources in a fixed order: a number after "相对" (kind 1), one after "梁顶标高" (kind 2),
// then the first number with a decimal point, with or without H (kind 1). A keyword with no number
// after it falls through to the next try. Only the number is cut from text, the keyword stays;
// with no hit, text is unchanged, elevText is "0" and elevKind is 0.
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
      // Passes over a number written before the keyword.
      if (pos <= at) continue;
      elevText = base::Trim(re.Match(0));
      // The positions of the match no longer fit the shortened text, so the search ends here.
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
  // "(H-0.050)" loses its brackets here and its H below, which leaves "-0.050"; the sign stays.
  std::string value = TrimLabelChars(re.Match(0));
  const auto h = value.find_first_of("Hh");
  if (h != std::string::npos) value.erase(h, 1);
  elevText = value;
  text.erase(static_cast<std::size_t>(re.MatchPos(0) - 1),
             static_cast<std::size_t>(re.MatchLen(0)));
  elevKind = 1;
}

// Finds a size whose numbers and sign are separate items: "KL1 300 x 600" gives 300 and 600 and
// leaves "KL1". The remaining items are joined with line breaks, so blanks and commas between them
// are lost. Without a hit, text and both numbers stay as they were.
void ExtractSpacedSize(std::string& text, int& first, int& second) {
  std::vector<std::string> items = LabelParseSplitCommaText(text);
  // A size takes three items, so at least one more must be there to remain as text.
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
    // The loop goes on after a hit, so the last size in the text wins.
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

// Looks for a straight line that runs roughly across the text and passes close to its start, or
// failing that to its end. Returns null when no line qualifies.
TMXTCADLineEDO* FindLabelLeaderForText(TMXTCADEdoContainer& cadContainer, TMXTCADTextEDO& text,
                                       TMXTCADLayerTypes layerTypes, bool onlySelected) {
  using geom::Hvncommon2d;
  using geom::THVNPositionFunc2d;
  const double h = text.GetHeight();
  const geom::THVNBox2d searchBox = text.GetBox2d().Offset(5 * h);
  // The starting values are the largest distances accepted, and each hit lowers its own: with h =
  // 300 a line must be nearer than 700 to the start or nearer than 800 to the end. On a tie the
  // line visited first stays, which is why the search order must be stable.
  double best1 = 2 * h + 100;
  double best2 = 2 * h + 200;
  TMXTCADLineEDO* result = nullptr;
  TMXTCADLineEDO* second = nullptr;
  const geom::THVNVector2d start = text.GetStartPoint();
  const geom::THVNVector2d end = text.GetEndPoint();
  const double across = text.GetAngle() + geom::kHalfPi;
  for (TMXTCADElementDrawObj* edo : LabelParseFindInRect(cadContainer, searchBox, layerTypes)) {
    auto* candidate = dynamic_cast<TMXTCADLineEDO*>(edo);
    if (candidate == nullptr) continue;
    if (onlySelected && !LabelParseIsSelected(cadContainer, candidate)) continue;
    const geom::THVNCustomLine2d* line = candidate->GetLine();
    if (line == nullptr || line->IsArc()) continue;
    if (THVNPositionFunc2d::BoxBoxPosition(candidate->GetBox2d(), searchBox) ==
        geom::TPolyPosition::Apart)
      continue;
    // Allows 22.5 degrees either way from the perpendicular of the text.
    if (!Hvncommon2d::IsSameAnglePI(line->Angle(), across, geom::kPi / 8)) continue;
    // The foot is taken on the extended line, then must lie on the line itself or within half a
    // text height of it. This drops lines that merely point towards the text from further off.
    const geom::THVNVector2d foot = THVNPositionFunc2d::ClosestPointTo(start, *line, true);
    if (THVNPositionFunc2d::PointPosition(foot, *line, h / 2) == geom::TPointCurvePosition::Off)
      continue;
    const double fromStart = THVNPositionFunc2d::DistanceTo(start, *line);
    if (Hvncommon2d::LessThan(fromStart, best1)) {
      best1 = fromStart;
      result = candidate;
      continue;
    }
    const double fromEnd = THVNPositionFunc2d::DistanceTo(end, *line);
    if (Hvncommon2d::LessThan(fromEnd, best2)) {
      best2 = fromEnd;
      second = candidate;
    }
  }
  // A line near the start wins even when another lies closer to the end.
  return result ? result : second;
}

bool CollectMultiLineLabel(TMXTCADEdoContainer& cadContainer, TMXTCADTextEDO& nameText,
                           std::uint8_t layerType, const TMXTLabelTextFilter& filter,
                           std::vector<std::int32_t>& edoIDs, std::string& text) {
  // Only 1 to 31 have a bit in the set; other values become the set 0 rather than an invalid bit.
  const TMXTCADLayerTypes layerTypes =
      layerType >= 1 && layerType <= 31 ? CADLayerTypeBit(layerType) : 0;
  return CollectMultiLineLabelOfSet(cadContainer, nameText, layerTypes, filter, edoIDs, text);
}

// Grows the label outwards from the name text in two passes: the first adds lines stacked above
// and below, the second adds pieces that continue a line already collected. edoIDs and the lines
// of text have the same order, from top to bottom, and both are cleared first.
bool CollectMultiLineLabelOfSet(TMXTCADEdoContainer& cadContainer, TMXTCADTextEDO& nameText,
                                TMXTCADLayerTypes layerTypes, const TMXTLabelTextFilter& filter,
                                std::vector<std::int32_t>& edoIDs, std::string& text) {
  using geom::Hvncommon2d;
  using geom::THVNPositionFunc2d;
  edoIDs.clear();
  text.clear();
  const TMXTCADLineEDO* leader = FindLabelLeaderForText(cadContainer, nameText, layerTypes, false);
  const geom::THVNVector2d origin = nameText.GetPosition();
  const double angle = nameText.GetAngle();
  // A unit vector, so that LabelParseAlong gives real distances across the text.
  const geom::THVNVector2d across = UnitVector(angle + geom::kHalfPi);
  geom::THVNBox2d acc = nameText.GetBox2d();
  // Taken once around the name alone; acc grows later but the candidates do not, so a text beyond
  // this box is not reached even through a chain of neighbours.
  const geom::THVNBox2d searchBox = acc.Offset(2000);
  const double h = nameText.GetHeight();

  std::vector<TMXTCADTextEDO*> candidates;
  for (TMXTCADElementDrawObj* edo : LabelParseFindInRect(cadContainer, searchBox, layerTypes)) {
    auto* w = dynamic_cast<TMXTCADTextEDO*>(edo);
    if (w == nullptr || w == &nameText) continue;
    if (filter && !filter(*w)) continue;
    if (!Hvncommon2d::IsSameAnglePI(w->GetAngle(), angle, geom::kPi / 6)) continue;
    candidates.push_back(w);
  }

  std::vector<TMXTCADTextEDO*> collected;
  auto isCollected = [&](const TMXTCADTextEDO* t) {
    return std::find(collected.begin(), collected.end(), t) != collected.end();
  };
  auto baseLine = [](const TMXTCADTextEDO& t) {
    return TMXTTextBaseLine{t.GetPosition(), t.GetAngle()};
  };
  // t is the text the search has reached, w the candidate. The first pass measures the line gap
  // from t, the second ignores t and compares w with everything collected.
  auto acceptedInPass = [&](int pass, const TMXTCADTextEDO& t, TMXTCADTextEDO& w) {
    if (pass == 0) {
      const double gap = LabelParseAlong(w.GetStartPoint(), origin, across) -
                         LabelParseAlong(t.GetStartPoint(), origin, across);
      // Measured from the neighbour, not from the name: with h = 250 two lines may lie up to 1000
      // apart, and a third line may be further than that from the name.
      if (!(std::fabs(gap) < 4 * h)) return false;
      // With a leader the candidate must stand beside it as the name does; the boxes are not
      // looked at.
      if (leader) return LabelOnSameSide(nameText, w, *leader);
      const geom::THVNBox2d box = w.GetBox2d();
      // Without a leader the boxes must overlap in X and be close in Y: for acc from 0 to 300 and
      // a box from 500 to 800 the gap is 500 - 300 = 200, accepted when h is above 100.
      return std::max(box.X1, acc.X1) < std::min(box.X2, acc.X2) &&
             std::fabs(std::max(box.Y1, acc.Y1) - std::min(box.Y2, acc.Y2)) < 2 * h;
    }
    const geom::TPolyPosition relation = THVNPositionFunc2d::BoxBoxPosition(w.GetBox2d(), acc);
    if (relation != geom::TPolyPosition::Crossing &&
        relation != geom::TPolyPosition::InsideTouching)
      return false;
    const double wAngle = w.GetAngle();
    const bool square =
        Hvncommon2d::IsSameAnglePI(wAngle, 0) || Hvncommon2d::IsSameAnglePI(wAngle, geom::kHalfPi);
    // Level and upright texts must keep to the base line within a tenth of their height, slanted
    // ones within a third: 30 against 100 for a height of 300.
    const double distance = w.GetHeight() / (square ? 10 : 3);
    return std::any_of(collected.begin(), collected.end(), [&](const TMXTCADTextEDO* c) {
      return SameLineAs(baseLine(w), baseLine(*c), distance);
    });
  };

  // The second pass starts at the name again but keeps collected and acc, so it can extend the
  // lines the first pass added.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<TMXTCADTextEDO*> frontier{&nameText};
    while (!frontier.empty()) {
      for (TMXTCADTextEDO* t : frontier)
        if (!isCollected(t)) collected.push_back(t);
      std::vector<TMXTCADTextEDO*> next;
      for (TMXTCADTextEDO* t : frontier) {
        for (TMXTCADTextEDO* w : candidates) {
          if (isCollected(w) || std::find(frontier.begin(), frontier.end(), w) != frontier.end())
            continue;
          if (!acceptedInPass(pass, *t, *w)) continue;
          next.push_back(w);
          // Collected at once, so that another text of the same round cannot add it a second time.
          collected.push_back(w);
          // The larger box already counts for the next candidate of this round. The result
          // therefore depends on the order of the candidates, which LabelParseFindInRect keeps
          // fixed.
          acc = acc.Union(w->GetBox2d());
        }
      }
      frontier = std::move(next);
    }
  }

  // Texts above the name (across its direction) come first, then the name, then those
  // below; the key is the squared offset, negative below.
  std::vector<double> keys;
  for (const TMXTCADTextEDO* t : collected) {
    if (t == &nameText || t->GetEDOID() == nameText.GetEDOID()) {
      keys.push_back(0);
      continue;
    }
    const double along = LabelParseAlong(t->GetPosition(), origin, across);
    // A text on the name's own line ties with the name, whatever rounding says.
    if (std::fabs(along) <= geom::kTolerance) {
      keys.push_back(0);
      continue;
    }
    const geom::THVNVector2d offset = across * along;
    // A text 500 above the name gets 250000, one 500 below gets -250000; the name itself has 0.
    double key = offset.InnerProduct(offset);
    if (!Hvncommon2d::IsSameAngle2PI(offset.Angle(), angle + geom::kHalfPi, geom::kPi / 4))
      key = -key;
    keys.push_back(key);
  }
  // Takes out the largest key each time. On equal keys the text collected first goes first, and
  // since the name is collected before the others it precedes the texts on its own line.
  while (!collected.empty()) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < keys.size(); ++i)
      if (keys[i] > keys[best]) best = i;
    // Put before each text, so the result starts with a break; LabelParseLines trims it away.
    text += kLabelLineBreak;
    text += collected[best]->GetText();
    edoIDs.push_back(collected[best]->GetEDOID());
    collected.erase(collected.begin() + static_cast<std::ptrdiff_t>(best));
    keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(best));
  }
  return !text.empty();
}

// Estimates where the visible text begins by giving each GBK byte an equal share of the width: "
// KL1" with a width of 1000 has 2 spaces in 5 bytes, so the start moves by 400. A text of blanks
// alone yields its end, and an empty one its start, without dividing by zero.
geom::THVNVector2d TextStartAfterSpaces(const TMXTCADTextEDO& text) {
  const std::string& content = text.GetText();
  const geom::THVNVector2d start = text.GetStartPoint();
  const std::size_t count = base::GbkLength(content);
  const std::size_t spaces = content.find_first_not_of(' ') == std::string::npos
                                 ? content.size()
                                 : content.find_first_not_of(' ');
  if (count == 0 || spaces == 0) return start;
  const geom::THVNVector2d direction = (text.GetEndPoint() - start).Normal();
  return start +
         direction * (static_cast<double>(spaces) / static_cast<double>(count) * text.GetWidth());
}

// The angles must agree within 0.001. After that it is enough that one of the two points lies
// within distance of the other's line; only two misses separate the texts.
bool SameLineAs(const TMXTTextBaseLine& a, const TMXTTextBaseLine& b, double distance) {
  if (!geom::Hvncommon2d::IsSameAnglePI(a.Angle, b.Angle, 0.001)) return false;
  auto offLine = [](const geom::THVNVector2d& p, const TMXTTextBaseLine& line) {
    return std::fabs(UnitVector(line.Angle).CrossProduct(p - line.Point));
  };
  return !(offLine(a.Point, b) > distance && offLine(b.Point, a) > distance);
}

// Compares signed distances from the leader, so a text on its other side fails unless both lie
// within the tolerance. Leading spaces are left out, as they would shift the apparent start.
bool LabelOnSameSide(const TMXTCADTextEDO& nameText, const TMXTCADTextEDO& candidate,
                     const TMXTCADLineEDO& leader) {
  using geom::Hvncommon2d;
  const geom::THVNCustomLine2d* line = leader.GetLine();
  if (line == nullptr) return false;
  const double s1 = LabelParseSide(TextStartAfterSpaces(nameText), *line);
  const double e1 = LabelParseSide(nameText.GetEndPoint(), *line);
  const double h = nameText.GetHeight();
  // The end of the name nearer to the leader decides what is compared: the starts within h + 6,
  // otherwise the ends within 2h. For h = 300 that is 306 or 600.
  if (Hvncommon2d::LessThan(std::fabs(s1), std::fabs(e1)))
    return Hvncommon2d::SameValue(LabelParseSide(TextStartAfterSpaces(candidate), *line), s1,
                                  h + 6);
  return Hvncommon2d::SameValue(LabelParseSide(candidate.GetEndPoint(), *line), e1, 2 * h);
}

// Reads "kind,x1,y1,x2,y2,radius", the form LineToText writes. Missing or unreadable fields count
// as 0, so the result is a line or an arc for any text and not null: "-1,0,0,1000,0" gives a line
// from (0, 0) to (1000, 0).
std::unique_ptr<geom::THVNCustomLine2d> ParseLineText(std::string_view text) {
  const std::vector<std::string> fields = base::SplitString(text, ',');
  auto number = [&](std::size_t i) {
    return i < fields.size() ? base::StrToFloatDef(base::Trim(fields[i]), 0) : 0.0;
  };
  const geom::THVNVector2d start{number(1), number(2)};
  const geom::THVNVector2d end{number(3), number(4)};
  const double kind = number(0);
  // Only the whole numbers 1 to 4 may be cast to an arc type; anything else, including 2.5, gives
  // a straight line.
  if (kind >= 1 && kind <= 4 && kind == std::floor(kind))
    return std::make_unique<geom::THVNArc2d>(start, number(5), static_cast<geom::THVNArcType>(kind),
                                             end);
  return std::make_unique<geom::THVNLine2d>(start, end);
}

// The radius comes last and only for an arc, so the first five fields mean the same for both
// forms. ParseLineText depends on this order.
std::string LineToText(const geom::THVNCustomLine2d& line) {
  auto number = [](double x) { return MXTCommonUtils::FormatFloatDigits(6, x); };
  const auto* arc = line.IsArc() ? static_cast<const geom::THVNArc2d*>(&line) : nullptr;
  std::string text = arc ? std::to_string(static_cast<int>(arc->Kind())) : "-1";
  for (double x : {line.StartPt().X, line.StartPt().Y, line.EndPt().X, line.EndPt().Y})
    text += "," + number(x);
  if (arc) text += "," + number(arc->Radius());
  return text;
}

void FillSpanRecord(TMXTSpanRecord& record, const geom::THVNCustomLine2d& line, double width,
                    int value1, int value2) {
  // The record gets its own copy, so the caller's line may change or go afterwards.
  record.Line = line.Clone();
  record.Width = width;
  record.Value1 = value1;
  record.Value2 = value2;
}

void AppendPoint(std::vector<geom::THVNVector2d>& points, const geom::THVNVector2d& point) {
  points.push_back(point);
}

void DeletePoint(std::vector<geom::THVNVector2d>& points, int index) {
  // An index outside the list is ignored, negative ones included.
  if (index >= 0 && index < static_cast<int>(points.size())) points.erase(points.begin() + index);
}

// Compares each point with all before it, not just its neighbour, and keeps the first of equal
// points in place: A, B, A becomes A, B, so a closed outline loses its repeated last point. Going
// from the back keeps the indices still to be visited valid after an erase.
void RemoveDuplicatePoints(std::vector<geom::THVNVector2d>& points, double tolerance) {
  for (int i = static_cast<int>(points.size()) - 1; i > 0; --i) {
    for (int j = 0; j < i; ++j) {
      if (points[i].IsEqualTo(points[j], tolerance)) {
        points.erase(points.begin() + i);
        break;
      }
    }
  }
}

bool IsValidArc(const geom::THVNCustomLine2d& line) {
  // IsArc has to come first, as the cast is valid only for an arc.
  return line.IsArc() && static_cast<const geom::THVNArc2d&>(line).IsValidateArc();
}

// Projects both ends of b onto a, cuts out the part of a between them and tests that part against
// b. For a from 0 to 1000 and b from 400 to 700 on the same line, the part from 400 to 700 is
// tested. Both curves are cloned, so the arguments stay unchanged.
bool CurvesOverlap(const geom::THVNCustomLine2d& a, const geom::THVNCustomLine2d& b) {
  using geom::THVNPositionFunc2d;
  auto first = a.Clone();
  auto other = b.Clone();
  // Two arcs of opposite direction are made to run the same way before the lengths along a are
  // taken; it is the copy of b that is reversed.
  if (IsValidArc(a) && other->IsArc() &&
      static_cast<const geom::THVNArc2d&>(a).Clockwise() !=
          static_cast<const geom::THVNArc2d&>(*other).Clockwise())
    other->Reverse();
  const double l1 = THVNPositionFunc2d::LengthAtPoint(
      *first, THVNPositionFunc2d::ClosestPointTo(other->StartPt(), *first));
  const double l2 = THVNPositionFunc2d::LengthAtPoint(
      *first, THVNPositionFunc2d::ClosestPointTo(other->EndPt(), *first));
  const auto piece = THVNPositionFunc2d::SubSeg(*first, l1, l2);
  // No part of a lies between the projected ends, so there is nothing to compare.
  if (!piece) return false;
  // The piece of a under b must lie along b itself, not merely beside it.
  geom::THVNVector2d p1;
  geom::THVNVector2d p2;
  return geom::THVNIntersectFunc2d::Intersect(*other, *piece, geom::kTolerance, p1, p2) ==
         geom::TIntersectResult::Overlap;
}

geom::THVNVector2d UnitVector(double angle) {
  return {std::cos(angle), std::sin(angle)};
}

void NormalizeVector(geom::THVNVector2d& v) {
  const double length = v.Length();
  // A vector of practically no length has no direction; it is left as it is instead of being
  // divided by zero.
  if (geom::Hvncommon2d::SameValue(length, 0)) return;
  v = v * (1.0 / length);
}

}  // namespace MXTIdentifyCADCommon

namespace MXTIdentifyCommon {

void SplitPileCapLabel(TMXTPileCapIdentifyInfo& info, std::string_view text) {
  const auto lines = LabelParseLines(text, 3);
  // Filled by position: reordering the fields of the struct would put the lines into the wrong
  // ones without a compile error. Lines the label lacks are "".
  info = {lines[0], lines[1], lines[2]};
}

void SplitIsolatedFDLabel(TMXTIsolatedFDIdentifyInfo& info, std::string_view text) {
  const auto lines = LabelParseLines(text, 3);
  info = {lines[0], lines[1], lines[2]};
}

void SplitPileLabel(TMXTPileIdentifyInfo& info, std::string_view text) {
  const auto lines = LabelParseLines(text, 4);
  // Asks for four lines where the two splitters above ask for three; the count must cover the
  // highest index used here.
  info = {lines[0], lines[1], lines[2], lines[3]};
}

// Letter case does not matter and a code may stand anywhere in the text. False when the drawing
// has no options.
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

// Follows the field to its schema, the extended properties there and the named flag; a missing
// link at any step means not visible.
bool IsFieldVisible(const zeb::IZEBRecord& record, std::string_view fieldName,
                    std::string_view flagName) {
  const auto field = record.Field(fieldName);
  const auto schema = field ? field->Schema() : nullptr;
  const auto defs = schema ? schema->ExtPropDefs() : nullptr;
  const auto def = defs ? defs->Find(flagName) : nullptr;
  if (!def) return false;
  const std::string& flag = def->GetValue();
  // The flag's text is first evaluated against the record, so visibility can depend on the
  // record's values. Without a result the text itself is read as the boolean.
  const auto value = record.Evaluate(flag);
  return MXTEDOPropValues::ExtPropToBoolean(value ? value->GetAsString() : flag);
}

}  // namespace MXTIdentifyCommon

}  // namespace mxt
