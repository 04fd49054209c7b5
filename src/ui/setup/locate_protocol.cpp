/*
 * Carries a request to locate a difference to the modelling program that has the project open. The
 * Locate functions look for that program's window, write a hand-over file where the message needs
 * one, send the message and act on the reply; without a window they ask whether to open the
 * project instead. The line builders and ChooseItemRow work from their arguments and need no
 * channel. Hooks, opener and channel sit in one process-wide state; they are copied out under its
 * mutex and called after it is released.
 */
#include "ui/setup/locate_protocol.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "base/dialogs.h"
#include "base/encoding.h"
#include "base/exception.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "model/core/edo_container.h"
#include "model/core/element_draw_obj.h"

extern char** environ;

namespace setup {

// The element is looked up when the returned function is called, not here, so a description
// reflects the container at that moment.
TEDODescription DescriptionsOf(const mxt::TMXTEDOContainer& container) {
  return [&container](std::int32_t edoID) -> std::string {
    const mxt::TMXTElementDrawObj* edo = container.LoadEDOByID(edoID);
    return edo != nullptr ? mxt::MXTElementDrawObj::GetElementDescription(*edo) : std::string();
  };
}

namespace TORVAPQInterprocessCommunication {

namespace {

// Channel holds an object from the start, and SetChannel swaps null for a no-peer channel, so
// requests use it without a null test. Hooks and Open may be empty and are tested before they are
// called.
struct TState {
  std::mutex Lock;
  TMainFormHooks Hooks;
  TShellOpen Open;
  std::shared_ptr<IORVAPQLocateChannel> Channel = std::make_shared<TORVAPQNoPeerChannel>();
};

// Built on first use, which C++ makes thread-safe, so the setters also work while other static
// objects are still being set up.
TState& State() {
  static TState state;
  return state;
}

const char* SideName(bool sideA) {
  return sideA ? "审核工程" : "送审工程";
}

// Starts xdg-open on the path without a shell: the path is one argument whatever it holds.
// A program that cannot be started answers 2 (not found), one that ends with an error 31.
int XdgOpen(const std::string& path) {
  // posix_spawnp takes non-const pointers, so the program name is held in a writable string that
  // lives until the call returns.
  std::string program = "xdg-open";
  std::vector<char*> argv{program.data(), const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0) return 2;
  int status = 0;
  // Waits for xdg-open to end, which gives its exit status and leaves no zombie process behind.
  if (::waitpid(pid, &status, 0) < 0) return 31;
  // 33 is just above the limit of 32 that AskOpenProject tests. Exit status 0 gives 33; exit
  // status 3, or an end by a signal, gives 31.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 33 : 31;
}

std::string ItemText(std::int32_t value) {
  return base::IntToStr(value);
}

}  // namespace

void SetMainFormHooks(TMainFormHooks hooks) {
  std::lock_guard lock(State().Lock);
  State().Hooks = std::move(hooks);
}

void SetShellOpen(TShellOpen open) {
  std::lock_guard lock(State().Lock);
  State().Open = std::move(open);
}

void SetChannel(std::shared_ptr<IORVAPQLocateChannel> channel) {
  std::lock_guard lock(State().Lock);
  State().Channel = channel ? std::move(channel) : std::make_shared<TORVAPQNoPeerChannel>();
}

// The copied shared pointer keeps the channel alive for a running request even when SetChannel
// replaces it meanwhile.
std::shared_ptr<IORVAPQLocateChannel> Channel() {
  std::lock_guard lock(State().Lock);
  return State().Channel;
}

TPeerWindow FindMainWindow(const std::string& projectPath, const std::string& className) {
  return Channel()->FindMainWindow(projectPath, className);
}

int AskOpenProject(const std::string& projectPath, bool sideA) {
  // Declining answers 0 before the code is tested, so no error prompt follows although 0 is below
  // 33.
  if (base::ConfirmDlg(std::string(SideName(sideA)) + "未打开，是否打开？") != base::kMrYes)
    return 0;
  TShellOpen open;
  {
    // Only the copy is made under the lock. The opener may wait for another program, and one that
    // called a setter with the lock held would deadlock, as the mutex is not recursive.
    std::lock_guard lock(State().Lock);
    open = State().Open;
  }
  const int code = open ? open(projectPath) : XdgOpen(projectPath);
  if (code <= 32)
    base::ShowPrompt(std::string(kMsgOpenError) +
                     base::Format(kMsgOpenErrorDetail, {SideName(sideA), projectPath}));
  return code;
}

std::string BusyReplyText(std::int32_t reply, bool sideA) {
  static const char* const kWork[] = {"汇总计算",
                                      "保存",
                                      "生成报表",
                                      "导入钢筋工程",
                                      "从其它楼层复制构件/图元",
                                      "复制构件/选定图元到其它楼层",
                                      "块复制",
                                      "合并图形工程",
                                      "自动拆分标准层"};
  // Codes are one-based: 1 picks the first text and 9 the last. 0 and 10 would index outside the
  // array, so they give an empty string.
  if (reply < 1 || reply > 9) return {};
  return std::string(SideName(sideA)) + "正在【" + kWork[reply - 1] + "】，无法定位";
}

void ShowBusyReply(std::int32_t reply, bool sideA) {
  const std::string text = BusyReplyText(reply, sideA);
  if (!text.empty()) base::ShowPrompt(text);
}

void SendLocateMessage(TPeerWindow window, std::uint32_t msg, std::int32_t wParam,
                       std::int32_t lParam, bool sideA) {
  std::int32_t reply = 0;
  // The reply counts only after a successful send; otherwise its initial 0 would pass for an
  // answer and minimise this program.
  if (!Channel()->SendMessage(window, msg, wParam, lParam, kSendTimeoutMs, reply)) {
    base::ShowPrompt(std::string(SideName(sideA)) + "没有响应，无法定位");
    return;
  }
  if (reply == 0) {
    std::function<void()> minimise;
    {
      std::lock_guard lock(State().Lock);
      minimise = State().Hooks.Minimise;
    }
    if (minimise) minimise();
    return;
  }
  // A code outside 1..9, such as 12, has an empty text and so ends without a prompt.
  ShowBusyReply(reply, sideA);
}

void HandlePeerBusy(std::int32_t wParam) {
  std::function<void()> maximise;
  {
    std::lock_guard lock(State().Lock);
    maximise = State().Hooks.Maximise;
  }
  if (maximise) maximise();
  // The side is coded as in the element and rule messages sent from here: 0 is A, other values are
  // taken as B.
  base::ShowPrompt(wParam == 0 ? "审核工程正在汇总计算，无法定位"
                               : "送审工程正在汇总计算，无法定位");
}

std::vector<std::int32_t> SplitIDs(const std::string& list) {
  std::vector<std::int32_t> ids;
  for (const std::string& part : SplitTexts(list)) {
    const std::string text = base::Trim(part);
    // "12, 15,,7" gives 12, 15 and 7: blanks around a number are trimmed and the empty part is
    // skipped.
    if (text.empty()) continue;
    ids.push_back(base::StrToInt(text));
  }
  return ids;
}

std::vector<std::string> SplitTexts(const std::string& list) {
  std::vector<std::string> parts;
  if (list.empty()) return parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    // "a,,b" gives "a", "" and "b", and "a," ends with an empty part; an empty list gave no parts
    // above.
    parts.push_back(
        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

std::vector<std::string> ElementLocateLines(const std::vector<TORVAPQLocateRow>& rows, bool sideA,
                                            bool skipItemRows, const TEDODescription& description) {
  std::vector<std::string> lines;
  for (const TORVAPQLocateRow& row : rows) {
    if (skipItemRows && row.IsItemRow) continue;
    const std::vector<std::int32_t> ids = SplitIDs(sideA ? row.IDsA : row.IDsB);
    const std::vector<std::string> second = SplitTexts(sideA ? row.SecondA : row.SecondB);
    // Counts the ids of the requested side and is repeated for each of them. With ids "5,8" and
    // second list "x", element 5 gets "x", element 8 gets an empty third line, and both end in
    // "-1".
    const char* several = ids.size() >= 2 ? "-1" : "0";
    for (std::size_t i = 0; i < ids.size(); ++i) {
      lines.push_back(base::IntToStr(ids[i]));
      lines.push_back(description ? description(ids[i]) : std::string());
      lines.push_back(i < second.size() ? second[i] : std::string());
      lines.push_back(row.Text1);
      lines.push_back(row.Text2);
      lines.push_back(several);
    }
  }
  return lines;
}

std::vector<std::string> CalcRuleLines(const std::string& fileNameA, const std::string& fileNameB,
                                       const std::vector<TORVAPQRuleDiffGroup>& groups,
                                       bool sideA) {
  // When no group has items these two names are the whole list, which is why LocateCalcRules takes
  // fewer than three lines as no difference.
  std::vector<std::string> lines{fileNameA, fileNameB};
  for (const TORVAPQRuleDiffGroup& group : groups) {
    if (group.Items.empty()) continue;
    const std::string number = ItemText(group.GroupNo);
    lines.insert(lines.end(), {"", number, "", "", "", "0"});
    for (const TORVAPQRuleDiffItem& item : group.Items) {
      std::int32_t id = sideA ? item.IDA : item.IDB;
      // An item that exists on one side only is still listed: for side A, IDA -1 and IDB 12 write
      // 12.
      if (id == -1) id = sideA ? item.IDB : item.IDA;
      lines.insert(lines.end(), {ItemText(id), number, item.Text1, item.Text2, item.Text3, "1"});
    }
  }
  return lines;
}

bool ChooseItemRow(const std::vector<TORVAPQLocateRow>& rows, bool sideA, std::int32_t& wParam,
                   std::int32_t& lParam) {
  const TORVAPQLocateRow* best = nullptr;
  std::int32_t bestValue = 0;
  for (const TORVAPQLocateRow& row : rows) {
    if (!row.IsItemRow) continue;
    std::int32_t value = sideA ? row.ValueA : row.ValueB;
    // Values 0, -5 and 3 compare as -1000, -5 and 3, so the row with 0 wins; a row with -1200
    // would still beat it.
    if (value == 0) value = -1000;
    // Both comparisons are strict, so on a full tie the earlier row stays.
    if (best == nullptr || value < bestValue || (value == bestValue && row.Second < best->Second)) {
      best = &row;
      bestValue = value;
    }
  }
  if (best == nullptr) {
    // wParam keeps what the caller put there, so the answer must be tested before the pair is
    // used.
    lParam = -1;
    return false;
  }
  wParam = best->First;
  lParam = best->Second;
  return true;
}

std::string HandOverPath(const char* fileName) {
  const std::string folder = base::GetWinTempDir();
  // Folder and name are joined as they are, so the folder must already end with its separator.
  return folder.empty() ? std::string() : folder + fileName;
}

void WriteHandOverFile(const char* fileName, const std::vector<std::string>& lines) {
  const std::string path = HandOverPath(fileName);
  if (path.empty()) throw base::Exception("没有可用的私有临时文件夹，无法定位");
  // A missing file is no error here. Should a later step raise, no list of an earlier request is
  // left behind to be read.
  std::remove(path.c_str());
  std::string bytes;
  for (const std::string& line : lines) bytes += base::Utf8ToGbk(line) + "\r\n";
  base::AtomicWriteFile(path, bytes);
}

void LocateElements(const std::string& projectPath, bool sideA,
                    const std::vector<TORVAPQLocateRow>& rows, bool skipItemRows,
                    const TEDODescription& description) {
  const TPeerWindow window = FindMainWindow(projectPath, kMainFormClass);
  if (window == 0) {
    AskOpenProject(projectPath, sideA);
    return;
  }
  // The message carries just the side, so the file must be complete before it is sent.
  WriteHandOverFile(sideA ? kElementFileA : kElementFileB,
                    ElementLocateLines(rows, sideA, skipItemRows, description));
  SendLocateMessage(window, kMsgLocateElements, sideA ? 0 : 1, 0, sideA);
}

void LocateCalcRules(const std::string& projectPath, bool sideA, bool normTab, bool hasNormRulesA,
                     bool hasNormRulesB, const std::string& fileNameA, const std::string& fileNameB,
                     const std::vector<TORVAPQRuleDiffGroup>& groups) {
  if (normTab && !hasNormRulesA) {
    base::ShowPrompt(kMsgNoNormRulesA);
    return;
  }
  if (normTab && !hasNormRulesB) {
    base::ShowPrompt(kMsgNoNormRulesB);
    return;
  }
  const TPeerWindow window = FindMainWindow(projectPath, kMainFormClass);
  if (window == 0) {
    AskOpenProject(projectPath, sideA);
    return;
  }
  // Removed before the lines are built, so that no earlier file remains when nothing differs and
  // the method returns below.
  if (const std::string path = HandOverPath(kCalcRuleFile); !path.empty())
    std::remove(path.c_str());
  const std::vector<std::string> lines = CalcRuleLines(fileNameA, fileNameB, groups, sideA);
  if (lines.size() < 3) {
    base::ShowPrompt(kMsgNoRuleDiff);
    return;
  }
  WriteHandOverFile(kCalcRuleFile, lines);
  SendLocateMessage(window, kMsgLocateCalcRules, sideA ? 0 : 1, normTab ? 1 : 0, sideA);
}

void LocateItem(const std::string& projectPath, bool sideA,
                const std::vector<TORVAPQLocateRow>& rows) {
  const TPeerWindow window = FindMainWindow(projectPath, kMainFormClass);
  if (window == 0) {
    AskOpenProject(projectPath, sideA);
    return;
  }
  // An element list of an earlier request does not outlast this one, which carries its data in the
  // message itself.
  if (const std::string path = HandOverPath(sideA ? kElementFileA : kElementFileB); !path.empty())
    std::remove(path.c_str());
  std::int32_t wParam = 0, lParam = -1;
  // Without an item row there is nothing to name; the request is not sent.
  if (!ChooseItemRow(rows, sideA, wParam, lParam)) return;
  SendLocateMessage(window, kMsgLocateItem, wParam, lParam, sideA);
}

}  // namespace TORVAPQInterprocessCommunication

}  // namespace setup
