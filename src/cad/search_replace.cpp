/*
 * Holds the text matching for search and replace, the hook that opens the dialog, and the logic
 * behind the dialog's commands. Matching ignores the case of ASCII letters by upper-casing copies
 * of both strings, then cuts the results from the untouched text. SearchNext, Replace and
 * ReplaceAll check the search text, pass its upper-cased form to the bound target, show the
 * outcome and remember both texts. Bind must supply a target first; without one these commands
 * only update the histories.
 */
#include "cad/search_replace.h"

#include <string>
#include <utility>

#include "base/dialogs.h"
#include "base/encoding.h"
#include "base/format.h"

namespace mxt {

namespace MXTSearchAndReplace {

namespace {

// A static inside a function is built on first use, so the hook can be set even while other
// globals are still being initialised.
TExecute& ExecuteHook() {
  static TExecute hook;
  return hook;
}

}  // namespace

void SetExecute(TExecute hook) {
  ExecuteHook() = std::move(hook);
}

// With no hook installed the answer is null and the target is dropped.
IMXTSearchAndReplaceDialog* Execute(std::shared_ptr<IMXTSearchAndReplaceOprt> target, bool modal) {
  const TExecute& hook = ExecuteHook();
  return hook ? hook(std::move(target), modal) : nullptr;
}

// Changes only a to z, whatever the locale, and leaves the bytes of multi-byte UTF-8 characters
// alone.
std::string UpperAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

// Gives the byte offset of the n-th match, counted from 1, or npos. Searching "ab" in "xABab"
// gives 1 for n = 1; the search then goes on from 3, which is the answer for n = 2, and n = 3
// gives npos.
std::size_t FindMatch(std::string_view search, std::string_view text, std::size_t n) {
  if (search.empty() || n == 0) return std::string::npos;
  // Upper-casing ASCII letters keeps every byte where it was, so an offset found in the
  // upper-cased copy is the offset in the text itself. Multi-byte characters never contain
  // ASCII bytes, so no match starts inside one.
  const std::string upper = UpperAscii(text);
  const std::string key = UpperAscii(search);
  std::size_t from = 0;
  for (std::size_t i = 1;; ++i) {
    const std::size_t at = upper.find(key, from);
    if (at == std::string::npos || i == n) return at;
    from = at + key.size();
  }
}

// Steps past each whole match as FindMatch does, so the count is also the highest n FindMatch can
// find: "aa" occurs twice in "aaaa", not three times.
std::size_t CountMatches(std::string_view search, std::string_view text) {
  // An empty key matches everywhere with length 0, so the loop below would never advance.
  if (search.empty()) return 0;
  const std::string upper = UpperAscii(text);
  const std::string key = UpperAscii(search);
  std::size_t count = 0;
  for (std::size_t at = upper.find(key); at != std::string::npos;
       at = upper.find(key, at + key.size()))
    ++count;
  return count;
}

// Without an n-th match the text comes back unchanged. Replacing match 2 of "ab" in "abAB" by "x"
// gives "abx".
std::string ReplaceNth(std::string_view text, std::string_view search, std::string_view replacement,
                       std::size_t n) {
  const std::size_t at = FindMatch(search, text, n);
  if (at == std::string::npos) return std::string(text);
  std::string result(text.substr(0, at));
  result += replacement;
  result += text.substr(at + search.size());
  return result;
}

// The search runs over the original text and not the growing result, so inserted text is never
// matched again: replacing "a" by "aa" in "aba" gives "aabaa" with a count of 2.
std::string ReplaceEvery(std::string_view text, std::string_view search,
                         std::string_view replacement, std::size_t& count) {
  count = 0;
  if (search.empty()) return std::string(text);
  const std::string upper = UpperAscii(text);
  const std::string key = UpperAscii(search);
  std::string result;
  std::size_t from = 0;
  for (std::size_t at = upper.find(key); at != std::string::npos; at = upper.find(key, from)) {
    result += text.substr(from, at - from);
    result += replacement;
    from = at + key.size();
    ++count;
  }
  // Copies what follows the last match, or the whole text when there was none; a match at the very
  // end leaves an empty rest.
  result += text.substr(from);
  return result;
}

// Counts the characters that begin within the first byteCount bytes of UTF-8 text by skipping
// continuation bytes, whose top bits are 10. In "a中b" the first 4 bytes hold 2 characters; an
// offset of 2, inside the second character, also gives 2.
int CharIndex(std::string_view text, std::size_t byteCount) {
  if (byteCount > text.size()) byteCount = text.size();
  int chars = 0;
  for (std::size_t i = 0; i < byteCount; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++chars;
  return chars;
}

}  // namespace MXTSearchAndReplace

// ---- TMXTSearchAndReplaceLogic ----

void TMXTSearchAndReplaceLogic::Bind(std::shared_ptr<IMXTSearchAndReplaceOprt> target) {
  FTarget = std::move(target);
}

// Any other result is passed over without a message.
void TMXTSearchAndReplaceLogic::Report(std::uint8_t result) {
  if (result == srresult::NotFound)
    base::ShowPrompt(kMsgSearchNotFound);
  else if (result == srresult::Finished)
    base::ShowPrompt(kMsgSearchDone);
}

void TMXTSearchAndReplaceLogic::SearchNext(const std::string& search,
                                           const std::string& replacement) {
  if (!ActionsEnabled(search)) return;
  // The target may end (and release this dialog's hold on it) while it works.
  if (const auto target = FTarget)
    Report(target->SearchNext(MXTSearchAndReplace::UpperAscii(search)));
  // The history keeps the text as typed, not the upper-cased form given to the target.
  Remember(search, replacement);
}

void TMXTSearchAndReplaceLogic::Replace(const std::string& search, const std::string& replacement) {
  if (!ActionsEnabled(search)) return;
  if (const auto target = FTarget)
    Report(target->Replace(MXTSearchAndReplace::UpperAscii(search), replacement));
  Remember(search, replacement);
}

// The target answers with a number instead of a result code, so Report is not used and the count
// is shown even when it is 0.
void TMXTSearchAndReplaceLogic::ReplaceAll(const std::string& search,
                                           const std::string& replacement) {
  if (!ActionsEnabled(search)) return;
  if (const auto target = FTarget) {
    const int count = target->ReplaceAll(MXTSearchAndReplace::UpperAscii(search), replacement);
    base::ShowPrompt(base::Format(kMsgReplacedCount, {count}));
  }
  Remember(search, replacement);
}

// The target is moved out of FTarget before Finish runs. If Finish leads back into Close, there is
// no target left and Finish is not called twice, while the local pointer keeps the object alive
// until the call returns.
void TMXTSearchAndReplaceLogic::Close() {
  const auto target = std::move(FTarget);
  FTarget.reset();
  if (target) target->Finish();
}

// The GBK length differs from the string's own size: "中" takes 2 bytes in GBK but 3 in UTF-8.
bool TMXTSearchAndReplaceLogic::CheckLength(const std::string& text) {
  // Texts are stored as 8-bit GBK, so the limit counts GBK bytes.
  if (static_cast<int>(base::GbkLength(text)) <= kMaxInput) return true;
  base::ShowPrompt(kMsgInputTooLong);
  return false;
}

// The oldest text stands first and is the one dropped when the list grows past its limit. A text
// already present keeps its place, and an empty one, such as a blank replacement, is not stored.
void TMXTSearchAndReplaceLogic::RememberText(std::vector<std::string>& history,
                                             const std::string& text) {
  if (text.empty()) return;
  for (const std::string& item : history)
    if (item == text) return;
  history.push_back(text);
  if (static_cast<int>(history.size()) > kHistorySize) history.erase(history.begin());
}

void TMXTSearchAndReplaceLogic::Remember(const std::string& search,
                                         const std::string& replacement) {
  RememberText(FSearchHistory, search);
  RememberText(FReplaceHistory, replacement);
}

}  // namespace mxt
