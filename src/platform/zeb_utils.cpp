#include "platform/zeb_utils.h"

#include <algorithm>

#include "base/str_utils.h"

namespace zeb::ZEBUtils {

namespace {

constexpr char kQuote = '\'';

// Positions are 1-based throughout, as in the rest of the platform's text routines.
char At(std::string_view text, int pos) {
  return text[static_cast<std::size_t>(pos - 1)];
}

bool OnChar(std::string_view text, int pos, char c) {
  return pos >= 1 && pos <= static_cast<int>(text.size()) && At(text, pos) == c;
}

int GroupSpan(std::string_view text, int pos, bool forward, char open, char close) {
  const int size = static_cast<int>(text.size());
  if (!OnChar(text, pos, forward ? open : close)) return -1;
  const char deeper = forward ? open : close;
  const char shallower = forward ? close : open;
  const int step = forward ? 1 : -1;
  int depth = 1;
  int i = pos + step;
  while (i >= 1 && i <= size) {
    const char c = At(text, i);
    if (c == kQuote) {
      i += step * (QuoteSpan(text, i, forward) + 2);
      continue;
    }
    if (c == deeper) {
      ++depth;
    } else if (c == shallower && --depth == 0) {
      return forward ? i - pos - 1 : pos - i - 1;
    }
    i += step;
  }
  return forward ? size - pos : pos - 1;
}

// Position just after the pair that starts at `pos`, or size + 1 when it is unterminated.
int SkipPair(std::string_view text, int pos, int span) {
  return std::min(pos + span + 2, static_cast<int>(text.size()) + 1);
}

}  // namespace

int QuoteSpan(std::string_view text, int pos, bool forward) {
  const int size = static_cast<int>(text.size());
  if (!OnChar(text, pos, kQuote)) return -1;
  if (forward) {
    for (int i = pos + 1; i <= size; ++i) {
      if (At(text, i) != kQuote) continue;
      if (i < size && At(text, i + 1) == kQuote) {
        ++i;  // doubled quote: part of the content
        continue;
      }
      return i - pos - 1;
    }
    return size - pos;
  }
  for (int i = pos - 1; i >= 1; --i) {
    if (At(text, i) != kQuote) continue;
    if (i > 1 && At(text, i - 1) == kQuote) {
      --i;
      continue;
    }
    return pos - i - 1;
  }
  return pos - 1;
}

int ParenSpan(std::string_view text, int pos, bool forward) {
  return GroupSpan(text, pos, forward, '(', ')');
}

int BracketSpan(std::string_view text, int pos, bool forward) {
  return GroupSpan(text, pos, forward, '[', ']');
}

std::vector<std::string> SplitToArray(std::string_view text, const TCharSet& delimiters) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  const int size = static_cast<int>(text.size());
  int partStart = 1;
  int i = 1;
  while (i <= size) {
    const char c = At(text, i);
    if (c == kQuote) {
      i = SkipPair(text, i, QuoteSpan(text, i, true));
    } else if (c == '[') {
      i = SkipPair(text, i, BracketSpan(text, i, true));
    } else if (c == '(') {
      i = SkipPair(text, i, ParenSpan(text, i, true));
    } else if (delimiters[static_cast<unsigned char>(c)]) {
      parts.push_back(base::Trim(text.substr(partStart - 1, i - partStart)));
      partStart = ++i;
    } else {
      ++i;
    }
  }
  parts.push_back(base::Trim(text.substr(partStart - 1)));
  return parts;
}

std::vector<std::string> SplitToArray(std::string_view text, char delimiter) {
  TCharSet delimiters;
  delimiters.set(static_cast<unsigned char>(delimiter));
  return SplitToArray(text, delimiters);
}

}  // namespace zeb::ZEBUtils
