// Which messages of an element check reach the message window, and under which caption.

#include "edit/multi_line_msg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/core/check_error_list.h"
#include "model/core/project_model_state.h"

namespace {

namespace msg = mxt::MXTShowMultiLineMsg;

// Only the virtual wall switch matters to these tests; the other answers are fixed values without
// a current element or floor.
class TWallSwitchState : public mxt::IMXTProjectModelState {
 public:
  std::int32_t GetCurElementTypeID() const override { return -1; }
  std::shared_ptr<zeb::IZEBRecord> GetCurFloorRecord() const override { return nullptr; }
  mxt::TMXTOffsetSetting GetOffsetSetting() const override { return {}; }
  std::uint8_t GetSubLayer(std::int32_t) const override { return 0; }
  bool GetVirtualWallSwitch() const override { return Switch; }
  void SetVirtualWallSwitch(bool value) override { Switch = value; }
  bool Switch = false;
};

// What one call of the hook received, apart from the project state.
struct TShown {
  std::string Caption;
  std::string Text;
  bool WithOption = false;
};

// Catches each message window through the hook, so that a test can count the windows and read
// their texts.
class MultiLineMsg : public ::testing::Test {
 protected:
  MultiLineMsg() {
    msg::SetShowMultiLineMsgHook([this](std::shared_ptr<mxt::IMXTProjectModelState>,
                                        const std::string& caption, bool withOption,
                                        const std::string& text) {
      Shown.push_back({caption, text, withOption});
    });
  }
  // The hook is global and holds this fixture's address, so it has to go before the fixture does.
  ~MultiLineMsg() override { msg::SetShowMultiLineMsgHook(nullptr); }

  std::vector<TShown> Shown;
  std::shared_ptr<TWallSwitchState> State = std::make_shared<TWallSwitchState>();
};

// Must match the message that the filter looks for character for character.
constexpr char kVirtualWall[] = "墙面墙裙装修不能布置在虚墙上";

// With the option on and the switch off both entries are removed from the caller's own list, and
// an empty list opens no window.
TEST_F(MultiLineMsg, VirtualWallMessagesAloneShowNothingWhileTheSwitchIsOff) {
  mxt::TMXTCheckEDOErrList list;
  list.Add(kVirtualWall);
  list.Add(kVirtualWall);
  msg::ShowErrList(State, list, "检查", true);
  EXPECT_TRUE(Shown.empty());
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(MultiLineMsg, TheSwitchAndTheOptionDecideWhetherVirtualWallMessagesStay) {
  struct TCase {
    bool Switch;
    bool WithOption;
    const char* Text;
  };
  // The messages are dropped only when the option is offered and the switch is off. Each remaining
  // message ends with a line break of its own.
  const TCase cases[] = {
      {false, true, "标高非法\r\n"},
      {true, true, "标高非法\r\n墙面墙裙装修不能布置在虚墙上\r\n"},
      {false, false, "标高非法\r\n墙面墙裙装修不能布置在虚墙上\r\n"},
  };
  for (const TCase& c : cases) {
    Shown.clear();
    State->Switch = c.Switch;
    mxt::TMXTCheckEDOErrList list;
    list.Add("标高非法");
    list.Add(kVirtualWall);
    msg::ShowErrList(State, list, "检查", c.WithOption);
    ASSERT_EQ(Shown.size(), 1u) << c.Text;
    EXPECT_EQ(Shown[0].Text, c.Text);
    EXPECT_EQ(Shown[0].Caption, "检查");
    EXPECT_EQ(Shown[0].WithOption, c.WithOption);
  }
}

TEST_F(MultiLineMsg, AnEmptyCaptionIsTheDefaultAndAnEmptyListShowsNothing) {
  mxt::TMXTCheckEDOErrList list;
  msg::ShowErrList(State, list, "", false);
  EXPECT_TRUE(Shown.empty());
  list.Add("标高非法");
  // Without the option a null project state is accepted, as the switch is not needed.
  msg::ShowErrList(nullptr, list, "", false);
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Caption, "提示信息");
}

TEST_F(MultiLineMsg, RemovingVirtualWallMessagesKeepsTheOthersInOrder) {
  mxt::TMXTCheckEDOErrList list;
  // The fourth text differs from the filtered one by a trailing space and must stay, since the
  // whole text is compared.
  for (const char* text : {"a", kVirtualWall, "b", "墙面墙裙装修不能布置在虚墙上 ", kVirtualWall}) {
    list.Add(text);
  }
  msg::RemoveVirtualWallMessages(list);
  EXPECT_EQ(list.GetMessages(),
            (std::vector<std::string>{"a", "b", "墙面墙裙装修不能布置在虚墙上 "}));
}

}  // namespace
