/*
 * Drives the locating calls while the other modelling program, the dialogs, the main form and the
 * shell are replaced by recorders. A request looks up the window of the open project, leaves its
 * details in a hand-over file and sends a message; the reply decides whether the main form is
 * minimised or a text is shown. Without a window the user is asked to open the project instead.
 * The replacements and the runtime folder are global to the process, so SetUp installs them before
 * any call and TearDown takes them away again.
 */
#include "ui/setup/locate_protocol.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/dialogs.h"
#include "base/encoding.h"
#include "base/test_temp_folder.h"

namespace setup {
namespace {

namespace ipc = TORVAPQInterprocessCommunication;

// A modelling program that has one project open and answers with a fixed reply.
class TFakePeer : public IORVAPQLocateChannel {
 public:
  // Path and class both have to match, and 0 means no such window. The tests expect the fixed 77
  // back in the sent messages.
  TPeerWindow FindMainWindow(const std::string& path, const std::string& className) override {
    return path == OpenPath && className == kMainFormClass ? 77 : 0;
  }
  // The message is recorded and the reply filled in even when Answers is false, so the caller has
  // to go by the returned bool and not by the reply.
  bool SendMessage(TPeerWindow window, std::uint32_t msg, std::int32_t wParam, std::int32_t lParam,
                   int timeoutMs, std::int32_t& reply) override {
    Sent.push_back({window, msg, wParam, lParam});
    EXPECT_EQ(timeoutMs, 10000);
    reply = Reply;
    return Answers;
  }
  struct TSent {
    TPeerWindow Window;
    std::uint32_t Msg;
    std::int32_t WParam, LParam;
  };
  // A test changes this to have the other side's project open instead.
  std::string OpenPath = "/p/A.MXT9";
  std::vector<TSent> Sent;
  std::int32_t Reply = 0;
  bool Answers = true;
};

class LocateProtocol : public ::testing::Test {
 protected:
  // Hand-over files must land in a private folder of this test. The XDG rules ask for mode 0700 on
  // the runtime folder, hence the chmod before the variable is set.
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied at once, because a later setenv may invalidate the pointer from getenv. An unset
    // variable is kept as an empty string, which TearDown turns back into unset.
    FOldRuntime = old != nullptr ? old : "";
    ::chmod(FRuntime.Path().c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", FRuntime.Path().c_str(), 1);
    base::SetDialogService(Dialogs);
    ipc::SetChannel(Peer);
    // These lambdas hold the fixture's this pointer, so TearDown must remove them before the
    // fixture is destroyed.
    ipc::SetMainFormHooks({[this] { ++Minimised; }, [this] { ++Maximised; }});
    ipc::SetShellOpen([this](const std::string& path) {
      Opened.push_back(path);
      return ShellCode;
    });
  }
  void TearDown() override {
    ipc::SetShellOpen(nullptr);
    ipc::SetMainFormHooks({});
    ipc::SetChannel(nullptr);
    base::SetDialogService(nullptr);
    if (FOldRuntime.empty())
      ::unsetenv("XDG_RUNTIME_DIR");
    else
      ::setenv("XDG_RUNTIME_DIR", FOldRuntime.c_str(), 1);
  }
  // Asks HandOverPath for the place, so the tests look where the code under test writes and do not
  // fix the folder layout themselves.
  static std::string Read(const char* name) {
    return TTestTempFolder::Read(ipc::HandOverPath(name));
  }
  static bool Exists(const char* name) { return std::filesystem::exists(ipc::HandOverPath(name)); }

  // Answers No unless a test says otherwise, so a question does not open a project by accident.
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>(base::kMrNo);
  std::shared_ptr<TFakePeer> Peer = std::make_shared<TFakePeer>();
  std::vector<std::string> Opened;
  int ShellCode = 42;
  int Minimised = 0, Maximised = 0;

 private:
  TTestTempFolder FRuntime;
  std::string FOldRuntime;
};

// Knows id 12 alone; 13 and 14 therefore show that a missing description still takes up its line.
std::string Description(std::int32_t id) {
  return id == 12 ? "外墙 240" : "";
}

// The six lines are id, description, second name, the two texts and a closing number. Row "two"
// lists two ids, so it gives two blocks: its names are split at the comma, its text is repeated,
// and both blocks close with -1. The single ids 14 and 5 close with 0.
TEST_F(LocateProtocol, ElementFileIsSixGbkLinesPerDrawnElement) {
  TORVAPQLocateRow two;
  two.IDsA = "12,13";
  two.SecondA = "墙 1,墙 2";  // a blank inside a name must not shift the lines
  two.Text1 = "计算式";
  TORVAPQLocateRow one;
  one.IDsA = "14";
  one.Text1 = "位置不匹配";
  one.Text2 = "备注";
  TORVAPQLocateRow item;
  // Id 99 must be absent from the first file, where the flag after the rows is true, while the
  // later call with false writes the item row.
  item.IsItemRow = true;
  item.IDsA = "99";

  ipc::LocateElements("/p/A.MXT9", true, {two, one, item}, true, Description);
  ASSERT_EQ(Peer->Sent.size(), 1u);
  EXPECT_EQ(Peer->Sent[0].Msg, kMsgLocateElements);
  EXPECT_EQ(Peer->Sent[0].WParam, 0);
  EXPECT_EQ(Peer->Sent[0].LParam, 0);
  EXPECT_EQ(Peer->Sent[0].Window, 77u);
  EXPECT_EQ(Minimised, 1);  // reply 0: the modelling program comes to the front
  EXPECT_FALSE(Exists(kElementFileB));

  // The bytes as the modelling program reads them: GBK, every line ended by CR LF.
  const std::string expected = base::Utf8ToGbk(
      "12\r\n外墙 240\r\n墙 1\r\n计算式\r\n\r\n-1\r\n"
      "13\r\n\r\n墙 2\r\n计算式\r\n\r\n-1\r\n"
      "14\r\n\r\n\r\n位置不匹配\r\n备注\r\n0\r\n");
  EXPECT_EQ(Read(kElementFileA), expected);

  // The element table writes item rows too; side B sends wParam 1 and its own file.
  Peer->OpenPath = "/p/B.MXT9";
  // Side B reads IDsB, so 5 is written and the 99 in IDsA is not. The null description function
  // leaves an empty line.
  item.IDsB = "5";
  ipc::LocateElements("/p/B.MXT9", false, {item}, false, nullptr);
  EXPECT_EQ(Peer->Sent.back().WParam, 1);
  EXPECT_EQ(Read(kElementFileB), "5\r\n\r\n\r\n\r\n\r\n0\r\n");

  // An id list that is not a list of integers is refused before anything is sent.
  TORVAPQLocateRow bad;
  bad.IDsB = "5,x";
  EXPECT_ANY_THROW(ipc::LocateElements("/p/B.MXT9", false, {bad}, false, nullptr));
  EXPECT_EQ(Peer->Sent.size(), 2u);
}

// Calls SendLocateMessage directly, without a file or a window search.
TEST_F(LocateProtocol, RepliesAreInterpretedBySide) {
  struct TCase {
    bool Answers;
    std::int32_t Reply;
    bool SideA;
    const char* Shown;  // nullptr: nothing shown
    int Minimised;
  };
  // Codes 3, 1 and 9 each have a text naming the side that is busy; 10 and -1 pass silently. In
  // the last two cases the reply is also 0, but no answer came, so the form must stay up and the
  // user is told.
  const TCase cases[] = {
      {true, 0, true, nullptr, 1},
      {true, 3, false, "送审工程正在【生成报表】，无法定位", 0},
      {true, 1, true, "审核工程正在【汇总计算】，无法定位", 0},
      {true, 9, true, "审核工程正在【自动拆分标准层】，无法定位", 0},
      {true, 10, true, nullptr, 0},
      {true, -1, true, nullptr, 0},
      {false, 0, true, "审核工程没有响应，无法定位", 0},
      {false, 0, false, "送审工程没有响应，无法定位", 0},
  };
  for (const TCase& c : cases) {
    Dialogs->ClearRecords();
    Minimised = 0;
    Peer->Answers = c.Answers;
    Peer->Reply = c.Reply;
    ipc::SendLocateMessage(77, kMsgLocateElements, 0, 0, c.SideA);
    EXPECT_EQ(Minimised, c.Minimised) << c.Reply;
    if (c.Shown == nullptr)
      EXPECT_TRUE(Dialogs->Texts().empty()) << c.Reply;
    else
      EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{c.Shown}) << c.Reply;
  }

  // The opposite direction: the main form is brought up instead of minimised, and code 1 gets its
  // own wording, without the brackets used for a reply.
  ipc::HandlePeerBusy(1);
  EXPECT_EQ(Maximised, 1);
  EXPECT_EQ(Dialogs->Texts().back(), "送审工程正在汇总计算，无法定位");
}

TEST_F(LocateProtocol, WithoutTheProgramTheUserIsAskedToOpenTheProject) {
  struct TCase {
    int Answer;
    int ShellCode;
    // What AskOpenProject returns: 0 when the user declines, otherwise the shell's code, be it 42
    // for a start or 2 for a failure.
    int Result;
    std::vector<std::string> Shown;
    std::size_t Opened;
  };
  const TCase cases[] = {
      {base::kMrNo, 42, 0, {"审核工程未打开，是否打开？"}, 0},
      {base::kMrYes, 42, 42, {"审核工程未打开，是否打开？"}, 1},
      // A failed start names the side, its file and where locating can still be done.
      {base::kMrYes,
       2,
       2,
       {"审核工程未打开，是否打开？",
        "打开过程出现错误：无法打开审核工程文件/q/A 1.MXT9。\r\n"
        "本机没有能定位差异的建模程序，桌面也没有打开.MXT9文件的默认程序。"
        "请在装有建模程序的计算机上打开该工程后再定位。"},
       1},
  };
  TORVAPQLocateRow row;
  row.IDsA = "1";
  for (const TCase& c : cases) {
    Dialogs->ClearRecords();
    Dialogs->SetDefaultAnswer(c.Answer);
    Opened.clear();
    ShellCode = c.ShellCode;
    EXPECT_EQ(ipc::AskOpenProject("/q/A 1.MXT9", true), c.Result);
    EXPECT_EQ(Dialogs->Texts(), c.Shown);
    EXPECT_EQ(Opened.size(), c.Opened);

    // A request for a project no program has open writes and sends nothing.
    Dialogs->ClearRecords();
    ipc::LocateElements("/q/A 1.MXT9", true, {row}, false, nullptr);
    EXPECT_TRUE(Peer->Sent.empty());
    EXPECT_FALSE(Exists(kElementFileA));
    // Only the first text is compared, since the failing case adds its error message after the
    // question.
    EXPECT_EQ(Dialogs->Texts().front(), "审核工程未打开，是否打开？");
  }
  Dialogs->SetDefaultAnswer(base::kMrNo);
  Dialogs->ClearRecords();
  // The row is not an item row, yet the question is still asked.
  ipc::LocateItem("/q/B.MXT9", false, {row});
  EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{"送审工程未打开，是否打开？"});

  // The program's own channel finds nobody.
  ipc::SetChannel(nullptr);
  // This is the path the fake peer has open, so 0 shows that the fake is no longer consulted.
  EXPECT_EQ(ipc::FindMainWindow("/p/A.MXT9", kMainFormClass), 0u);
}

TEST_F(LocateProtocol, CalcRuleFileListsDifferingGroups) {
  // -1 marks a side without an id of its own: 10 exists only in A and 21 only in B.
  const std::vector<TORVAPQRuleDiffGroup> groups{
      {3, {{10, -1, "墙", "模板", "扣减"}, {-1, 21, "梁", "", "x"}}},
      {4, {}},  // nothing differs in it
  };
  ipc::LocateCalcRules("/p/A.MXT9", true, false, true, true, "A.MXT9", "B.MXT9", groups);
  ASSERT_EQ(Peer->Sent.size(), 1u);
  EXPECT_EQ(Peer->Sent[0].Msg, kMsgLocateCalcRules);
  EXPECT_EQ(Peer->Sent[0].LParam, 0);
  EXPECT_EQ(Read(kCalcRuleFile), base::Utf8ToGbk("A.MXT9\r\nB.MXT9\r\n\r\n3\r\n\r\n\r\n\r\n0\r\n"
                                                 "10\r\n3\r\n墙\r\n模板\r\n扣减\r\n1\r\n"
                                                 "21\r\n3\r\n梁\r\n\r\nx\r\n1\r\n"));
  // Side B takes its own id, the other side's where it has none.
  EXPECT_EQ(ipc::CalcRuleLines("A", "B", groups, false)[8], "10");
  EXPECT_EQ(ipc::CalcRuleLines("A", "B", groups, false)[14], "21");

  // Without differences: the old file goes, nothing is written or sent.
  ipc::LocateCalcRules("/p/A.MXT9", true, true, true, true, "A.MXT9", "B.MXT9", {{4, {}}});
  EXPECT_EQ(Dialogs->Texts().back(), kMsgNoRuleDiff);
  EXPECT_FALSE(Exists(kCalcRuleFile));
  EXPECT_EQ(Peer->Sent.size(), 1u);

  // The norm tab of a side without norm rules is refused before any search.
  ipc::LocateCalcRules("/p/A.MXT9", true, true, false, true, "A", "B", groups);
  EXPECT_EQ(Dialogs->Texts().back(), kMsgNoNormRulesA);
  ipc::LocateCalcRules("/p/A.MXT9", true, true, true, false, "A", "B", groups);
  EXPECT_EQ(Dialogs->Texts().back(), kMsgNoNormRulesB);
  // Off the norm tab the two norm flags do not matter: both are false and the message still goes
  // out, the second one of this test.
  ipc::LocateCalcRules("/p/A.MXT9", true, false, false, false, "A", "B", groups);
  EXPECT_EQ(Peer->Sent.size(), 2u);
  EXPECT_EQ(Peer->Sent.back().LParam, 0);
}

TEST_F(LocateProtocol, ItemMessageCarriesTheChosenItemRow) {
  auto item = [](std::int32_t a, std::int32_t b, std::int32_t first, std::int32_t second) {
    TORVAPQLocateRow row;
    row.IsItemRow = true;
    row.ValueA = a;
    row.ValueB = b;
    row.First = first;
    row.Second = second;
    return row;
  };
  struct TCase {
    std::vector<TORVAPQLocateRow> Rows;
    bool SideA;
    bool Chosen;
    std::int32_t WParam, LParam;
  };
  // In the first case 3 is smaller than 5, so the second row wins, and its First and Second go out
  // as wParam 2 and lParam 20.
  const TCase cases[] = {
      {{item(5, 0, 1, 10), item(3, 0, 2, 20)}, true, true, 2, 20},
      {{item(5, 0, 1, 10), item(0, 0, 2, 20)}, true, true, 2, 20},   // 0 counts as -1000
      {{item(5, 7, 1, 30), item(5, 7, 2, 20)}, false, true, 2, 20},  // smaller second value
      {{item(5, 7, 1, 20), item(5, 7, 2, 20)}, false, true, 1, 20},  // first found
      {{TORVAPQLocateRow{}}, true, false, 0, -1},
  };
  for (const TCase& c : cases) {
    std::int32_t wParam = 0, lParam = 0;
    EXPECT_EQ(ipc::ChooseItemRow(c.Rows, c.SideA, wParam, lParam), c.Chosen);
    EXPECT_EQ(lParam, c.LParam);
    // An lParam of -1 tells that no row was chosen, so it is checked in each case; wParam counts
    // only with a choice.
    if (c.Chosen) {
      EXPECT_EQ(wParam, c.WParam);
    }
  }

  TORVAPQLocateRow stale;
  stale.IDsA = "1";
  ipc::LocateElements("/p/A.MXT9", true, {stale}, false, nullptr);
  ASSERT_TRUE(Exists(kElementFileA));
  ipc::LocateItem("/p/A.MXT9", true, {item(4, 0, 8, 9)});
  EXPECT_FALSE(Exists(kElementFileA));  // the element file goes before 3038
  EXPECT_EQ(Peer->Sent.back().Msg, kMsgLocateItem);
  EXPECT_EQ(Peer->Sent.back().WParam, 8);
  EXPECT_EQ(Peer->Sent.back().LParam, 9);
  // No item row: nothing is sent.
  ipc::LocateItem("/p/A.MXT9", true, {stale});
  // The two are the element message and the one item message; the last call added none.
  EXPECT_EQ(Peer->Sent.size(), 2u);
}

}  // namespace
}  // namespace setup
