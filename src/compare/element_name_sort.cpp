/*
 * Orders element names by turning both into GBK, cutting them into tokens and comparing these in
 * step until one pair decides. Separator differences are held back and count only when the other
 * compared tokens tie; token count and then byte length settle what remains. The public
 * comparisons build on this core, one moving empty names to the end and the pair variant combining
 * two such results. Tokens are views into the GBK string, so that string has to outlive them.
 */
#include "compare/element_name_sort.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "base/encoding.h"
#include "compare/gbk_text.h"

namespace vpq {

namespace {

using detail::GbkCharLength;

// The constant tables in GBK bytes, in their order.
struct TNameTables {
  // A stem's position is its rank; plain GBK bytes would put 丙 (B1FB) ahead of 甲 (BCD7).
  std::array<std::string, 5> Stems;
  std::array<std::string, 7> Separators;
  std::string WideOpen;
  std::string WideClose;
};

const TNameTables& Tables() {
  static const TNameTables tables = [] {
    TNameTables t;
    const char* stems[] = {"甲", "乙", "丙", "丁", "戊"};
    for (std::size_t i = 0; i < t.Stems.size(); ++i) t.Stems[i] = base::Utf8ToGbk(stems[i]);
    t.WideOpen = base::Utf8ToGbk("（");
    t.WideClose = base::Utf8ToGbk("）");
    // The position is the tie-break rank, and CompareGbk tests for the blank at position 0, so it
    // has to stay first. The wide parentheses must be filled in before they are copied here.
    t.Separators = {" ", "-", "_", "(", t.WideOpen, ")", t.WideClose};
    return t;
  }();
  return tables;
}

template <std::size_t N>
int PositionIn(const std::array<std::string, N>& table, std::string_view token) {
  const auto it = std::find(table.begin(), table.end(), token);
  return it == table.end() ? -1 : static_cast<int>(it - table.begin());
}

bool NameIsDigit(char c) {
  return c >= '0' && c <= '9';
}

struct TToken {
  std::string_view Text;
  bool Digits = false;
};

// Tokens over the GBK bytes of a name; the views point into gbk.
std::vector<TToken> TokenizeGbk(std::string_view gbk) {
  static constexpr std::string_view kBlank = " ";
  std::vector<TToken> tokens;
  std::size_t i = 0;
  bool afterDigit = false;
  while (i < gbk.size()) {
    if (NameIsDigit(gbk[i])) {
      if (afterDigit) {
        TToken& last = tokens.back();
        // The run grows by one byte in place: its view ends exactly at i, since any other
        // character in between would have cleared afterDigit.
        last.Text = std::string_view(last.Text.data(), last.Text.size() + 1);
      } else {
        tokens.push_back({gbk.substr(i, 1), true});
      }
      afterDigit = true;
      ++i;
      continue;
    }
    afterDigit = false;
    const std::size_t length = GbkCharLength(gbk, i);
    const std::string_view character = gbk.substr(i, length);
    tokens.push_back({character, false});
    i += length;
    // The added blank lines KZ1 up with KZ-1: K, Z, blank, 1 against K, Z, -, 1.
    if (PositionIn(Tables().Separators, character) < 0 && i < gbk.size() && NameIsDigit(gbk[i]))
      tokens.push_back({kBlank, false});
  }
  return tokens;
}

int NameSign(long long v) {
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Bytes compared unsigned; a proper prefix first.
int CompareBytes(std::string_view a, std::string_view b) {
  return NameSign(a.compare(b));
}

// Digit runs by value, whatever their length.
int CompareDigitRuns(std::string_view a, std::string_view b) {
  // No number is built, so long runs cannot overflow. 007 becomes 7 and 000 becomes empty, equal
  // to 0; after that the longer run is larger, as with 10 and 9.
  const auto significant = [](std::string_view s) {
    const std::size_t first = s.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view{} : s.substr(first);
  };
  const std::string_view x = significant(a), y = significant(b);
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  return CompareBytes(x, y);
}

bool IsOpenParen(std::string_view t) {
  return t == "(" || t == Tables().WideOpen;
}
bool IsCloseParen(std::string_view t) {
  return t == ")" || t == Tables().WideClose;
}

int CompareGbk(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return 0;
  const std::vector<TToken> ta = TokenizeGbk(a), tb = TokenizeGbk(b);
  const std::size_t n = std::min(ta.size(), tb.size());
  bool sepSeen = false;
  int sepResult = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const TToken &x = ta[k], &y = tb[k];
    int r = 0;
    if (x.Digits && y.Digits) {
      r = CompareDigitRuns(x.Text, y.Text);
    } else if ((IsOpenParen(x.Text) || IsCloseParen(x.Text)) &&
               (IsOpenParen(y.Text) || IsCloseParen(y.Text))) {
      const bool same = IsOpenParen(x.Text) == IsOpenParen(y.Text);
      r = same ? 0 : CompareBytes(x.Text, y.Text);
    } else if (x.Text.size() > 1 && y.Text.size() > 1 && !x.Digits && !y.Digits) {
      const int sx = PositionIn(Tables().Stems, x.Text), sy = PositionIn(Tables().Stems, y.Text);
      r = sx >= 0 && sy >= 0 ? NameSign(sx - sy) : CompareBytes(x.Text, y.Text);
    } else {
      const int px = PositionIn(Tables().Separators, x.Text);
      const int py = PositionIn(Tables().Separators, y.Text);
      if (px >= 0 && py >= 0 && !(px == 0 && py == 0)) {
        sepSeen = true;
        // Only the first difference is kept. KZ_1 against KZ-2 notes 1 here, but the digits then
        // decide with -1.
        if (sepResult == 0) sepResult = NameSign(px - py);
        continue;
      }
      r = CompareBytes(x.Text, y.Text);
    }
    if (r != 0) return r;
  }
  // Comes before the token count, so KZ-1 sorts after KZ1a although it has fewer tokens.
  if (sepSeen && sepResult != 0) return sepResult;
  if (ta.size() != tb.size()) return ta.size() < tb.size() ? -1 : 1;
  // Names such as KZ1 and KZ01 tie up to here, and the shorter goes first.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

}  // namespace

std::int32_t TORVAPQElementNameSort::Compare(std::string_view a, std::string_view b) {
  return CompareGbk(base::Utf8ToGbk(a), base::Utf8ToGbk(b));
}

std::int32_t TORVAPQElementNameSort::CompareNames(std::string_view a, std::string_view b) {
  std::int32_t r = Compare(a, b);
  // Compare answers -1 for an empty a against a named b; turning the sign moves the empty name
  // last. Two empty names stay at 0.
  if (a.empty()) r = std::abs(r);
  if (b.empty()) r = -std::abs(r);
  return r;
}

std::int32_t TORVAPQElementNameSort::CompareNamePairs(std::string_view nameA1,
                                                      std::string_view nameB1,
                                                      std::string_view nameA2,
                                                      std::string_view nameB2) {
  const std::int32_t r = CompareNames(nameA1, nameB1);
  if (r == 0) return CompareNames(nameA2, nameB2);
  // For KZ1 without a second name against KZ2 with one, the first pair gives -1 but the second
  // gives 1, so rows having both names precede rows that lack the second.
  if (nameA1.empty() || nameB1.empty() || nameA2.empty() == nameB2.empty()) return r;
  return CompareNames(nameA2, nameB2);
}

std::vector<std::string> TORVAPQElementNameSort::Tokenize(std::string_view name) {
  const std::string gbk = base::Utf8ToGbk(name);
  std::vector<std::string> tokens;
  for (const TToken& t : TokenizeGbk(gbk)) tokens.push_back(base::GbkToUtf8(t.Text));
  return tokens;
}

}  // namespace vpq
