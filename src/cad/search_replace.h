#pragma once

// Finding and replacing text: the operations a search-and-replace dialog drives on its target
// (the drawing's texts, or any other owner of texts), the dialog's logic without its widgets,
// and the hook through which the core opens the one dialog of the process. The dialog knows
// only the target interface, so one dialog serves every kind of target.
//
// Matching ignores the case of ASCII letters: the dialog hands over the search text upper-cased
// and a target compares it with its texts upper-cased. Occurrences are counted and numbered
// left to right without overlapping, as a replacement consumes them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mxt {

// Results of SearchNext and Replace.
namespace srresult {
inline constexpr std::uint8_t NotFound = 0;  // nothing matched at all
inline constexpr std::uint8_t Current = 1;   // an occurrence is now current
inline constexpr std::uint8_t Finished = 2;  // no further occurrence after the current one
}  // namespace srresult

// What the dialog calls of its target. search is always upper case (ASCII letters).
class IMXTSearchAndReplaceOprt {
 public:
  virtual ~IMXTSearchAndReplaceOprt() = default;
  // Replaces the current occurrence, then searches on.
  virtual std::uint8_t Replace(const std::string& search, const std::string& replacement) = 0;
  // Replaces every occurrence; answers how many were replaced.
  virtual int ReplaceAll(const std::string& search, const std::string& replacement) = 0;
  virtual std::uint8_t SearchNext(const std::string& search) = 0;
  // The dialog closed: the target ends its work.
  virtual void Finish() = 0;
};

// The dialog as the core sees it.
class IMXTSearchAndReplaceDialog {
 public:
  virtual ~IMXTSearchAndReplaceDialog() = default;
  virtual bool IsVisible() const = 0;
  // Hides the dialog and lets its target go without telling it (the target is ending).
  virtual void HideAndRelease() = 0;
};

namespace MXTSearchAndReplace {

// Shows the process's single dialog bound to target, modal or modeless, and answers it (not
// owned: the dialog outlives its targets). The GUI installs it at start-up; without it no
// dialog opens and nil is answered.
using TExecute = std::function<IMXTSearchAndReplaceDialog*(
    std::shared_ptr<IMXTSearchAndReplaceOprt> target, bool modal)>;
void SetExecute(TExecute hook);
IMXTSearchAndReplaceDialog* Execute(std::shared_ptr<IMXTSearchAndReplaceOprt> target, bool modal);

// ASCII letters upper-cased, every other byte kept (so byte positions stay the same).
std::string UpperAscii(std::string_view text);
// Occurrences of search (already upper case) in text, ignoring ASCII case.
std::size_t CountMatches(std::string_view search, std::string_view text);
// Byte offset of the n-th (from 1) occurrence, ignoring ASCII case; npos when there is none.
std::size_t FindMatch(std::string_view search, std::string_view text, std::size_t n);
// The text with its n-th (from 1) occurrence of search replaced; the rest of the text keeps
// its letters as they were. Unchanged when there is no n-th occurrence.
std::string ReplaceNth(std::string_view text, std::string_view search, std::string_view replacement,
                       std::size_t n);
// Every occurrence replaced, the unmatched rest kept as it was; count is how many.
std::string ReplaceEvery(std::string_view text, std::string_view search,
                         std::string_view replacement, std::size_t& count);
// Characters (code points) in the first byteCount bytes of a UTF-8 text: the unit a text box
// selects in.
int CharIndex(std::string_view text, std::size_t byteCount);

}  // namespace MXTSearchAndReplace

// Texts of the dialog.
inline constexpr char kMsgSearchNotFound[] = "已完成搜索，未找到搜索项";
inline constexpr char kMsgSearchDone[] = "已完成搜索";
inline constexpr char kMsgReplacedCount[] = "搜索完毕，共完成%d处替换。";
inline constexpr char kMsgInputTooLong[] = "输入不能超过255个字符";

// The dialog's behaviour without its widgets: the two histories, which actions are enabled,
// what each action asks of the target and what it tells the user (through the prompt box of
// base::GetDialogService).
class TMXTSearchAndReplaceLogic {
 public:
  static constexpr int kHistorySize = 10;
  static constexpr int kMaxInput = 255;

  // Binds a target (released first when another is bound).
  void Bind(std::shared_ptr<IMXTSearchAndReplaceOprt> target);
  // Lets the target go without telling it.
  void Release() { FTarget.reset(); }
  const std::shared_ptr<IMXTSearchAndReplaceOprt>& Target() const { return FTarget; }

  // Replace, Replace all and Find next are enabled exactly when the search text is not empty.
  static bool ActionsEnabled(const std::string& search) { return !search.empty(); }
  // The actions: the search text goes to the target upper-cased, the replacement as typed;
  // then both texts join their histories.
  void SearchNext(const std::string& search, const std::string& replacement);
  void Replace(const std::string& search, const std::string& replacement);
  void ReplaceAll(const std::string& search, const std::string& replacement);
  // The dialog closes: the target finishes and is released.
  void Close();
  // Leaving a box: a text longer than 255 characters is reported; it stays as typed.
  static bool CheckLength(const std::string& text);

  // A non-empty text not yet in the list (exact comparison) is appended; the oldest goes when
  // the list then holds more than ten.
  static void RememberText(std::vector<std::string>& history, const std::string& text);
  const std::vector<std::string>& SearchHistory() const { return FSearchHistory; }
  const std::vector<std::string>& ReplaceHistory() const { return FReplaceHistory; }

 private:
  void Remember(const std::string& search, const std::string& replacement);
  static void Report(std::uint8_t result);

  std::shared_ptr<IMXTSearchAndReplaceOprt> FTarget;
  std::vector<std::string> FSearchHistory;
  std::vector<std::string> FReplaceHistory;
};

}  // namespace mxt
