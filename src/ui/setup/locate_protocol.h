#pragma once

// Locating a difference in the modelling program that has a side's takeoff project open.
//
// From a result row the user asks to see its drawn elements (or a bill or norm item, or the
// differing calculation-rule items) in the running modelling program of side A (审核) or
// side B (送审). This side writes a hand-over file, sends the program a message and reads
// its reply code; when no program has the project open, the user is asked whether to open
// it, and the request is repeated once it is open.
//
// Hand-over files live in the per-user private runtime folder (base::GetWinTempDir), never
// under fixed names in a shared folder. Every file is a list of lines in GBK, each line (the
// last one too) ended by CR LF; an empty list gives an empty file. Numbers are decimal,
// flags "-1" (true) and "0" (false).
//
// "EDOShowFileA.txt" / "EDOShowFileB.txt" (message 3036, wParam 0 for A, 1 for B): six
// lines per drawn element of each selected row, in selection order:
//   1 the drawn-element id           4 the row's first text (the difference reason)
//   2 its element's Description      5 the row's second text
//   3 the entry at the same position of the row's second list of that side
//   6 "-1" when the row names two or more ids on that side, else "0"
// "CalcRuleDiff.txt" (message 3037, lParam 0 for the bill tab, 1 for the norm tab): the
// file names of both takeoff projects, then per rule group with differing items a group
// entry (empty, group number, three empty lines, "0") followed by one entry per item (its id
// on the requested side or the other side's id when it has none, group number, its three
// texts, "1").
// Message 3038 locates one bill or norm item by the two values of an item row; no file.
//
// Finding the modelling program's window and sending it a message go through
// IORVAPQLocateChannel. The modelling program does not run on this platform, so the only
// channel the program installs finds nothing and every request ends in the open question.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mxt {
class TMXTEDOContainer;
}

namespace setup {

inline constexpr std::uint32_t kMsgLocateElements = 3036;   // 0x0BDC
inline constexpr std::uint32_t kMsgLocateCalcRules = 3037;  // 0x0BDD
inline constexpr std::uint32_t kMsgLocateItem = 3038;       // 0x0BDE
inline constexpr std::uint32_t kMsgPeerBusy = 3040;         // 0x0BE0, received only

inline constexpr char kMainFormClass[] = "TMXTMainForm";
inline constexpr char kElementFileA[] = "EDOShowFileA.txt";
inline constexpr char kElementFileB[] = "EDOShowFileB.txt";
inline constexpr char kCalcRuleFile[] = "CalcRuleDiff.txt";
inline constexpr int kSendTimeoutMs = 10000;

inline constexpr char kMsgOpenError[] = "打开过程出现错误";
// What follows kMsgOpenError: the side, its file, and where locating can still be done.
inline constexpr char kMsgOpenErrorDetail[] =
    "：无法打开%s文件%s。\r\n本机没有能定位差异的建模程序，桌面也没有打开.MXT9文件的默认程序。"
    "请在装有建模程序的计算机上打开该工程后再定位。";
inline constexpr char kMsgNoRuleDiff[] = "未发现有差异的计算设置项";
inline constexpr char kMsgNoNormRulesA[] = "审核工程没有定额计算规则，不建议定位";
inline constexpr char kMsgNoNormRulesB[] = "送审工程没有定额计算规则，不建议定位";

// A window of another program; 0 is none.
using TPeerWindow = std::uint64_t;

// How this program reaches the modelling programs.
class IORVAPQLocateChannel {
 public:
  virtual ~IORVAPQLocateChannel() = default;
  // The main form (window class className) of the program that has projectPath open; 0
  // when none has. Paths match as case-insensitive substrings of the program's title.
  virtual TPeerWindow FindMainWindow(const std::string& projectPath,
                                     const std::string& className) = 0;
  // Sends a message and waits at most timeoutMs for the reply; false when the receiver
  // does not answer in time, hangs or is gone.
  virtual bool SendMessage(TPeerWindow window, std::uint32_t msg, std::int32_t wParam,
                           std::int32_t lParam, int timeoutMs, std::int32_t& reply) = 0;
};

// The channel of this platform: no modelling program can be found.
class TORVAPQNoPeerChannel : public IORVAPQLocateChannel {
 public:
  TPeerWindow FindMainWindow(const std::string&, const std::string&) override { return 0; }
  bool SendMessage(TPeerWindow, std::uint32_t, std::int32_t, std::int32_t, int,
                   std::int32_t&) override {
    return false;
  }
};

// One selected row of a result table as a locate request reads it.
struct TORVAPQLocateRow {
  std::string IDsA, IDsB;        // ","-separated drawn-element ids of each side
  std::string SecondA, SecondB;  // the row's second ","-separated list of each side
  std::string Text1, Text2;      // the same for both sides (reason, remark)
  bool IsItemRow = false;        // a bill or norm item rather than drawn elements
  // Item rows: one value per side and the two values message 3038 carries.
  std::int32_t ValueA = 0, ValueB = 0;
  std::int32_t First = 0, Second = 0;
};

// A differing calculation-rule item: its id on each side (-1 where it has none) and texts.
struct TORVAPQRuleDiffItem {
  std::int32_t IDA = -1, IDB = -1;
  std::string Text1, Text2, Text3;
};
struct TORVAPQRuleDiffGroup {
  std::int32_t GroupNo = 0;
  std::vector<TORVAPQRuleDiffItem> Items;  // a group without items writes nothing
};

// The Description of a drawn element's element on the requested side; "" when unknown.
using TEDODescription = std::function<std::string(std::int32_t edoID)>;
// Reads it from the side's element container, which must outlive the function.
TEDODescription DescriptionsOf(const mxt::TMXTEDOContainer& container);

namespace TORVAPQInterprocessCommunication {

// Where this program goes when the user is to look at the modelling program (a reply of
// 0) and when a busy notice arrives (message 3040). The main form installs them.
struct TMainFormHooks {
  std::function<void()> Minimise;
  std::function<void()> Maximise;
};
void SetMainFormHooks(TMainFormHooks hooks);

// Opens a file with the desktop's default program; answers a code above 32 when started,
// else 32 or less. Replaceable for tests; by default xdg-open is started on the path
// (as one argument, no shell).
using TShellOpen = std::function<int(const std::string& path)>;
void SetShellOpen(TShellOpen open);

// The channel every request goes through (TORVAPQNoPeerChannel until one is installed).
void SetChannel(std::shared_ptr<IORVAPQLocateChannel> channel);
std::shared_ptr<IORVAPQLocateChannel> Channel();

TPeerWindow FindMainWindow(const std::string& projectPath, const std::string& className);
// Asks "审核工程未打开，是否打开？" / "送审工程未打开，是否打开？"; on yes opens the
// project through the desktop. Answers the start's code, 0 when the user declined; a code
// of 32 or less shows "打开过程出现错误" with the side, its file and what to do.
int AskOpenProject(const std::string& projectPath, bool sideA);
// Sends and interprets the reply: 0 minimises this program, 1..9 show the busy text, a
// failed send shows "审核工程没有响应，无法定位" / "送审工程没有响应，无法定位".
void SendLocateMessage(TPeerWindow window, std::uint32_t msg, std::int32_t wParam,
                       std::int32_t lParam, bool sideA);
// The text of a busy reply; "" for codes outside 1..9.
std::string BusyReplyText(std::int32_t reply, bool sideA);
void ShowBusyReply(std::int32_t reply, bool sideA);
// What a difference table does on message 3040: maximise this program and say which
// side is busy calculating.
void HandlePeerBusy(std::int32_t wParam);

// The ids of a list: split at "," only (names in the second list may hold blanks), empty
// parts skipped; a part that is not an integer raises.
std::vector<std::int32_t> SplitIDs(const std::string& list);
// The parts of a second list at "," only, empty parts kept so that positions line up.
std::vector<std::string> SplitTexts(const std::string& list);

// The element locate file's lines for the rows; item rows are skipped when skipItemRows.
std::vector<std::string> ElementLocateLines(const std::vector<TORVAPQLocateRow>& rows, bool sideA,
                                            bool skipItemRows, const TEDODescription& description);
// The calculation-rule file's lines; fewer than three means nothing differs.
std::vector<std::string> CalcRuleLines(const std::string& fileNameA, const std::string& fileNameB,
                                       const std::vector<TORVAPQRuleDiffGroup>& groups, bool sideA);
// The item row message 3038 locates: the smallest value of the requested side (0 counts
// as -1000), then the smaller second value, then the first found; false when no row is an
// item row.
bool ChooseItemRow(const std::vector<TORVAPQLocateRow>& rows, bool sideA, std::int32_t& wParam,
                   std::int32_t& lParam);

// The hand-over file's full path ("" without a private runtime folder).
std::string HandOverPath(const char* fileName);
// Deletes the file and writes the lines anew (GBK, CR LF). Raises when it cannot.
void WriteHandOverFile(const char* fileName, const std::vector<std::string>& lines);

// The requests, in the order every result table makes them. Each finds the side's
// program first; without one it asks to open the project and writes and sends nothing.
void LocateElements(const std::string& projectPath, bool sideA,
                    const std::vector<TORVAPQLocateRow>& rows, bool skipItemRows,
                    const TEDODescription& description);
// normTab: the norm tab of the calculation-rule module is current (lParam 1).
// hasNormRules: whether each side has norm calculation rules.
void LocateCalcRules(const std::string& projectPath, bool sideA, bool normTab, bool hasNormRulesA,
                     bool hasNormRulesB, const std::string& fileNameA, const std::string& fileNameB,
                     const std::vector<TORVAPQRuleDiffGroup>& groups);
void LocateItem(const std::string& projectPath, bool sideA,
                const std::vector<TORVAPQLocateRow>& rows);

}  // namespace TORVAPQInterprocessCommunication

}  // namespace setup
