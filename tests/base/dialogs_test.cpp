/*
 * Drives the dialog functions through a service that answers by itself and keeps a record of each
 * call. The fixture gives each test a fresh service whose default answer is kMrYes; a test queues
 * modal results, calls the functions, then checks what came back and what was recorded. Queued
 * answers are used up in call order, so they must be queued before the call. The last test runs
 * with no service installed and checks the fallback answers.
 */
#include "base/dialogs.h"

#include <gtest/gtest.h>

namespace base {
namespace {

// Installs a service for one test and restores the default afterwards.
class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDialogService(FService); }
  void TearDown() override { SetDialogService(nullptr); }
  std::shared_ptr<TAnsweringDialogService> FService =
      std::make_shared<TAnsweringDialogService>(kMrYes);
};

TEST_F(DialogsTest, DlgConfirmIsTrueExactlyWhenTheAnswerIsNotYes) {
  const struct {
    int answer;
    bool declined;
  } cases[] = {{kMrYes, false}, {kMrNo, true}, {kMrCancel, true}};
  for (const auto& c : cases) {
    FService->QueueAnswer(c.answer);
    // The sense is inverted: true means declined, so kMrCancel counts the same as kMrNo.
    EXPECT_EQ(DlgConfirm("重名的柱构件是否识别？"), c.declined) << "answer " << c.answer;
  }
  // ConfirmDlg hands the modal result through unchanged.
  FService->QueueAnswer(kMrNo);
  EXPECT_EQ(ConfirmDlg("是否保存当前工程", 0, kDlgYesNoCancel), kMrNo);
}

TEST_F(DialogsTest, AnswersFromTheQueueThenTheDefaultAndRecordsEveryBox) {
  FService->QueueAnswer(kMrNo);
  FService->QueueAnswer(kMrCancel);
  EXPECT_EQ(ConfirmDlg("q1"), kMrNo);
  EXPECT_EQ(ConfirmDlg("q2", 0, kDlgYesNoCancel), kMrCancel);
  // Both queued answers are used up by now, so q3 gets the kMrYes given to the constructor.
  EXPECT_EQ(ConfirmDlg("q3"), kMrYes);
  ShowPrompt("识别完毕，共识别到门窗洞%d个", {3});
  ShowError("0层不能被删除");

  EXPECT_EQ(
      FService->Texts(),
      (std::vector<std::string>{"q1", "q2", "q3", "识别完毕，共识别到门窗洞3个", "0层不能被删除"}));
  // Records come in call order: 0 to 2 are the questions, 3 the prompt, 4 the error.
  const auto records = FService->Records();
  EXPECT_EQ(records[1].Buttons, kDlgYesNoCancel);
  EXPECT_EQ(records[3].Kind, TAnsweringDialogService::EKind::Prompt);
  EXPECT_EQ(records[4].Kind, TAnsweringDialogService::EKind::Error);
}

TEST_F(DialogsTest, AMessageBoxKeepsItsCaptionAndItsFlagsSayWhatItAsks) {
  FService->QueueAnswer(kMrNo);
  EXPECT_EQ(MessageBox("继续？", "确认", kMbYesNoCancel | kMbIconQuestion | kMbDefButton2), kMrNo);
  // An OK-only box returns kMrOk, not the default kMrYes, and is recorded as a prompt because it
  // asks nothing.
  EXPECT_EQ(MessageBox("已完成", "提示", kMbOk | kMbIconInformation), kMrOk);
  const auto records = FService->Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Kind, TAnsweringDialogService::EKind::Confirm);
  EXPECT_EQ(records[0].Caption, "确认");
  EXPECT_EQ(records[0].Buttons, kDlgYesNoCancel);
  // The button bits are taken out of Flags, since Buttons already holds them; icon and default
  // button stay.
  EXPECT_EQ(records[0].Flags, kMbIconQuestion | kMbDefButton2);
  EXPECT_EQ(records[1].Kind, TAnsweringDialogService::EKind::Prompt);
  EXPECT_EQ(records[1].Caption, "提示");
  // Button sets and flag bits map both ways.
  for (int buttons : {kDlgOk, kDlgYesNo, kDlgYesNoCancel, kDlgOkCancel}) {
    // kMbTopMost is added to show that bits outside the button set do not disturb the mapping
    // back.
    EXPECT_EQ(ButtonSetOfFlags(FlagsOfButtonSet(buttons) | kMbTopMost), buttons);
  }
}

// A service that shows no reports of its own gives the report below the text in one prompt;
// without a report it is a plain prompt.
TEST_F(DialogsTest, AReportFollowsItsTextInOnePromptByDefault) {
  ShowReport("打开工程失败", "报告名称:创建图元阶段：错误图元列表\r\n0:3 墙");
  ShowReport("打开工程失败", "");
  EXPECT_EQ(FService->Texts(),
            (std::vector<std::string>{
                "打开工程失败\r\n报告名称:创建图元阶段：错误图元列表\r\n0:3 墙", "打开工程失败"}));
  for (const auto& record : FService->Records())
    EXPECT_EQ(record.Kind, TAnsweringDialogService::EKind::Prompt);
}

TEST(Dialogs, WithoutAServiceQuestionsGetTheSafeAnswerAtOnce) {
  SetDialogService(nullptr);
  // The fallback declines where the button set allows it: No for Yes/No, Cancel where there is a
  // Cancel, and OK when nothing else is offered.
  EXPECT_EQ(ConfirmDlg("是否删除?", 0, kDlgYesNo), kMrNo);
  EXPECT_EQ(ConfirmDlg("是否保存当前工程", 0, kDlgYesNoCancel), kMrCancel);
  EXPECT_EQ(ConfirmDlg("ok?", 0, kDlgOk), kMrOk);
  EXPECT_TRUE(DlgConfirm("是否检查？"));
  EXPECT_EQ(MessageBox("覆盖？", "确认", kMbOkCancel), kMrCancel);
  EXPECT_EQ(MessageBox("出错了", "错误", kMbOk | kMbIconError), kMrOk);
  ShowPrompt("headless");  // must not block
}

}  // namespace
}  // namespace base
