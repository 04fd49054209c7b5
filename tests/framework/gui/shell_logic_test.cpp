// The shell's logic that needs no window: caption trimming, registries, the recent-file
// list, the dialogs' path centre, the calculator's keys and the hand-over texts.

#include <gtest/gtest.h>

#include "base/registry.h"
#include "framework/app_file_utils.h"
#include "framework/framework_test_util.h"
#include "framework/gui/calculator_logic.h"
#include "framework/gui/module_registry.h"
#include "framework/gui/path_center.h"
#include "framework/gui/recent_files.h"
#include "framework/gui/toolbar_text.h"
#include "framework/gui/unique_instance.h"

namespace orva {
namespace {

TEST(ToolbarText, TrimCaptionDropsMarksParenthesesAndEllipsis) {
  // A single "&" marks the access key and goes, while the pair "&&" is kept as it stands. In
  // "&&&X" the first two characters form a pair and the third is a mark, giving "&&X". Parentheses
  // go only when they hold a mark with a character after it, and a multi-byte character counts as
  // one; "x(&)" has none, so just its "&" is dropped.
  const std::pair<const char*, const char*> cases[] = {
      {"保存(&S)...", "保存"},
      {"&Open", "Open"},
      {"A&&B", "A&&B"},
      {"文件(&F)", "文件"},
      {"a&b&c", "abc"},
      {"&&&X", "&&X"},
      {"(&中)", ""},
      {"x(&)", "x()"},
      {"Save...", "Save"},
      {"另存为(&A)...", "另存为"},
      {"&", ""},
      {"", ""},
  };
  for (const auto& [caption, expected] : cases) {
    EXPECT_EQ(TORVATrimTBItemCaptionOpr::TrimCaption(caption), expected) << caption;
  }
}

TEST(ToolbarText, SubFieldsAndDigits) {
  EXPECT_EQ(ORVAToolbarUtils::GetSubField("a|b,c,d|e", "|", 2), "b,c,d");
  // Fields count from 1 but the items inside a field count from 0: field 2 is "b,c,d", and its
  // item 1 is "c".
  EXPECT_EQ(ORVAToolbarUtils::GetSubField("a|b,c,d|e", "|", 2, 1, ",", false), "c");
  EXPECT_EQ(ORVAToolbarUtils::GetSubField("a|b,c,d|e", "|", 2, 9, ",", false), "b")
      << "an index out of range takes the first item";
  // Two separators in a row enclose an empty field; they are not merged, or field 2 would be "e".
  // A field past the end also gives an empty text, so the result alone does not tell the two cases
  // apart.
  EXPECT_EQ(ORVAToolbarUtils::GetSubField("a||e", "|", 2, 0, ",", false), "");
  EXPECT_EQ(ORVAToolbarUtils::GetSubField("a|b", "|", 5), "");
  EXPECT_EQ(ORVAToolbarUtils::FormatFloatDigits(2, 3.14159), "3.14");
  // The digit count is an upper limit: no zeros are added to fill it up.
  EXPECT_EQ(ORVAToolbarUtils::FormatFloatDigits(3, 2.5), "2.5");
}

TEST(Registries, FirstRegistrationOfAnIdOrFactoryWins) {
  TORVAFactoryRegistry modules;
  auto a = std::make_shared<TORVAPendingFactory>("A");
  auto b = std::make_shared<TORVAPendingFactory>("B");
  // Register answers the position of the entry that holds the registration, whether it was just
  // added or was there before.
  EXPECT_EQ(modules.Register(100, "工程信息", 1, a), 0);
  EXPECT_EQ(modules.Register(103, "计算设置", 0, b), 1);
  // Id 100 is taken, so position 0 comes back and the new caption and factory are ignored. The
  // next call has a free id but repeats factory b, which is found at position 1.
  EXPECT_EQ(modules.Register(100, "另一个", 0, std::make_shared<TORVAPendingFactory>("C")), 0);
  EXPECT_EQ(modules.Register(999, "同一工厂", 0, b), 1);
  ASSERT_EQ(modules.Count(), 2);
  EXPECT_EQ(modules.Item(0).Caption, "工程信息");
  EXPECT_EQ(modules.Item(0).Flag, 1);

  // A real factory takes a pending one's place, keeping its position; a real one stays.
  struct TReal : IORVAFactory {};
  auto real = std::make_shared<TReal>();
  // Id 103 still holds the pending factory b, so the real one replaces it there. Only the factory
  // changes: the caption stays the one given first.
  EXPECT_EQ(modules.Register(103, "其它", 0, real), 1);
  EXPECT_EQ(modules.Item(1).Factory, real);
  EXPECT_EQ(modules.Item(1).Caption, "计算设置");
  EXPECT_EQ(modules.Register(103, "再一个", 0, std::make_shared<TReal>()), 1);
  EXPECT_EQ(modules.Item(1).Factory, real);

  // With false the ids are not compared, so two panels with id 0 get entries of their own. A
  // repeated factory is still recognised, and a answers position 0 again.
  TORVAFactoryRegistry panels(false);
  EXPECT_EQ(panels.Register(0, "文件", 0, a), 0);
  EXPECT_EQ(panels.Register(0, "其它", 0, b), 1) << "panels have no id of their own";
  EXPECT_EQ(panels.Register(0, "again", 0, a), 0);
}

TEST(RecentFiles, NewestFirstBoundedAndKeptInTheSettings) {
  test::TSandbox box;
  TORVARecentFiles files(3);
  int changes = 0;
  files.OnChange = [&] { ++changes; };
  // With room for three, the first four names leave d, c, b, as a falls off the end. Adding b
  // again moves it to the front instead of listing it twice: b, d, c. That move counts as a change
  // too, which makes five.
  for (const char* name : {"/p/a.KVT", "/p/b.KVT", "/p/c.KVT", "/p/d.KVT", "/p/b.KVT", " "}) {
    files.Add(name);
  }
  EXPECT_EQ(files.Items(), (std::vector<std::string>{"/p/b.KVT", "/p/d.KVT", "/p/c.KVT"}));
  EXPECT_EQ(changes, 5) << "a blank name changes nothing";
  // The list is full, so the new name pushes c out and leaves B, b, d. Removing d then gives the
  // two lines checked below.
  files.Add("/p/B.KVT");
  EXPECT_EQ(files.Items().front(), "/p/B.KVT") << "names differing in case are two files";
  files.Remove("/p/d.KVT");
  EXPECT_EQ(files.Text(), "/p/B.KVT\n/p/b.KVT\n");
  files.SaveToRegistry("\\Software\\Test\\RecentFiles");

  TORVARecentFiles loaded(1);
  loaded.LoadFromRegistry("\\Software\\Test\\RecentFiles");
  EXPECT_EQ(loaded.Items(), (std::vector<std::string>{"/p/B.KVT"})) << "read up to the maximum";
  // The key still holds two names from the first save. Saving a shorter list has to delete the
  // surplus value as well, or a longer list loading it later would bring the dropped name back.
  files.SetMaxCount(1);
  files.SaveToRegistry("\\Software\\Test\\RecentFiles");
  base::TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("\\Software\\Test\\RecentFiles", false));
  EXPECT_EQ(registry.GetValueNames(), (std::vector<std::string>{"MRU1"})) << "old entries go";
}

TEST(PathCenter, FolderFallbacksAndSettingsRoundTrip) {
  test::TSandbox box;
  TORVAPathCenter center;
  center.SetDefaultFolder("/projects/");
  EXPECT_EQ(center.GetFolder("ProjectPath", ""), "/projects/");
  // The order of choice is the remembered folder, then the one the caller gives, then the default.
  // The default answered above only because the caller gave nothing.
  EXPECT_EQ(center.GetFolder("ProjectPath", "/given/"), "/given/");
  center.SetFolder("ProjectPath", "/remembered/");
  // The lookup ignores the case of the key, and the remembered folder goes before the given one.
  EXPECT_EQ(center.GetFolder("projectpath", "/given/"), "/remembered/");
  center.SaveToRegistry(base::HKEY_CURRENT_USER, "\\Software\\Test\\DialogPaths");
  // This comes after the save on purpose: forgetting changes the object in memory and not the
  // stored value, which the second centre still reads below.
  center.SetFolder("ProjectPath", "");
  EXPECT_EQ(center.GetFolder("ProjectPath", ""), "/projects/") << "an empty folder forgets";

  TORVAPathCenter loaded;
  loaded.LoadFromRegistry(base::HKEY_CURRENT_USER, "\\Software\\Test\\DialogPaths");
  EXPECT_EQ(loaded.GetFolder("ProjectPath", ""), "/remembered/");
}

TEST(Calculator, EvaluatesAndRoundsToThreeDecimals) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},       {"   ", ""},    {"1+2", "3"},    {"10/3", "3.333"}, {"Sind(30)", "0.5"},
      {"2*(", "???"}, {"1/0", "???"}, {"Sqr(3)", "9"},
  };
  for (const auto& [expression, expected] : cases) {
    EXPECT_EQ(ORVACalculator::Evaluate(expression), expected) << expression;
  }
  EXPECT_FALSE(ORVACalculator::CanReturnResult("  ", "")) << "blanks only keep it open";
  EXPECT_FALSE(ORVACalculator::CanReturnResult("2*(", "???"));
  EXPECT_TRUE(ORVACalculator::CanReturnResult("1+2", "3"));
}

TEST(Calculator, KeysInsertAtTheCaret) {
  using ORVACalculator::ApplyKey;
  using TState = ORVACalculator::TEditState;
  // Each state is the text and the caret's position in it. The decimal key puts a zero first where
  // no digit precedes it, so "(" becomes "(0.". A function key adds both parentheses and leaves
  // the caret between them: "1+ArcSind()" has 11 characters and the caret stands at 10. The sign
  // key toggles a minus at the front of the whole text and moves the caret with it; it does not
  // negate the value, as "5-1" turns into "-5-1".
  const struct {
    TState Before;
    const char* Key;
    TState After;
  } cases[] = {
      {{"12", 2}, "·", {"12.", 3}},      {{"(", 1}, "·", {"(0.", 3}},
      {{"", 0}, "Sind", {"Sind()", 5}},  {{"1+", 2}, "ASind", {"1+ArcSind()", 10}},
      {{"2", 1}, "×", {"2*", 2}},        {{"2", 0}, "00", {"002", 2}},
      {{"12+3", 2}, "退格", {"1+3", 1}}, {{"", 0}, "退格", {"", 0}},
      {{"5-1", 3}, "+/-", {"-5-1", 4}},  {{"-5", 2}, "+/-", {"5", 1}},
      {{"9*9", 1}, "清除", {"", 0}},     {{"1", 1}, "unknown", {"1", 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApplyKey(c.Before, c.Key), c.After) << c.Before.Text << " + " << c.Key;
  }
  EXPECT_EQ(ORVACalculator::KeyHint("Tand"), "正切(角度)");
}

TEST(HandOver, CommandLinesKeepTheirParametersAndNoticesTheirLayout) {
  const std::string line =
      ORVAUniqueAppInstance::BuildCommandLine({"/opt/kvt", "/home/u/My Projects/塔楼.KVT", "-s"});
  // The program itself is not counted. The path contains a blank, so it has to be quoted in the
  // line; split at the blank, it would make three parameters.
  EXPECT_EQ(ORVAFileUtils::ParamCountOf(line), 2);
  EXPECT_EQ(ORVAFileUtils::ParamOf(line, 1), "/home/u/My Projects/塔楼.KVT");
  EXPECT_EQ(ORVAFileUtils::ParamOf(line, 2), "-s");

  const std::string block = ORVAUniqueAppInstance::SaveNotificationBlock("/p/塔楼.KVT");
  ASSERT_EQ(block.size(), 512u);
  // The two Chinese characters take two bytes each in GBK, so the path is 3 + 4 + 4 = 11 bytes
  // long and its terminator stands at index 11. The rest of the block must be zero too.
  EXPECT_EQ(block.substr(0, 7), "/p/\xcb\xfe\xc2\xa5") << "8-bit (GBK) text from byte 0";
  EXPECT_EQ(block[11], '\0');
  EXPECT_EQ(block.find_first_not_of('\0', 12), std::string::npos);
  // Of the 600 characters at most 511 fit, as the last byte is kept for the terminator.
  const std::string longBlock = ORVAUniqueAppInstance::SaveNotificationBlock(std::string(600, 'x'));
  ASSERT_EQ(longBlock.size(), 512u);
  EXPECT_EQ(longBlock[511], '\0') << "a long path is cut, never unterminated";
}

}  // namespace
}  // namespace orva
