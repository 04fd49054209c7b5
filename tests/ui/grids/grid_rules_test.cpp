// Grid rules (first enabled match, failures that do not match) and the byte forms of cell
// formats, field settings and rule lists.

#include <gtest/gtest.h>

#include <string>

#include "base/stream.h"
#include "platform/zeb_classes.h"
#include "ui/grids/grid_setting.h"
#include "ui/grids/grid_setting_fixture.h"

namespace grids {
namespace {

using test::MessageOf;

// M is declared before Setting and so is destroyed after it, which keeps the view given to the
// table alive for as long as the setting exists. Table points into Setting, so a copy of this
// struct would still point at the original's table. The two columns give the tests field settings
// 0 and 1.
struct TRuleSetting {
  test::TGridModel M = test::BuildGridModel();
  TZEBGridSetting Setting;
  TZEBTableSetting* Table = nullptr;
  TRuleSetting() {
    Table = Setting.TableSettings().Add();
    Table->SetRefTableName("Master");
    Setting.ColSettings().Add();
    Setting.ColSettings().Add();
    Table->SetView(M.Master->View(""));
  }
  TZEBGridRules& Rules() { return Table->Rules(); }
};

// Gives "@IsRoot" the value root and raises for "Readonly".
TZEBGridValueCallback Callback(bool root) {
  // root is captured by value, so the callback stays usable after this function returns.
  // Identifiers other than these two leave value untouched.
  return [root](int, int, zeb::IXIRIdentifierNode& node, zeb::IXIRData& value) {
    if (node.Code() == gridvar::kIsRoot) value.SetAsBoolean(root);
    if (node.Code() == 1004) throw zeb::EZEBException("cannot read", -1);
  };
}

TEST(GridRules, FirstEnabledMatchInListOrder) {
  TRuleSetting s;
  TZEBGridRules& rules = s.Rules();
  TZEBGridRule* a = rules.AddRule(-1, 0);
  TZEBGridRule* back = rules.AddRule(-1, 1);
  TZEBGridRule* b = rules.AddRule(-1, 0);
  // Index 0 puts it in front, so the list order is c, a, back, b, while -1 appends.
  TZEBGridRule* c = rules.AddRule(0, 0);  // inserted first
  c->SetRecordCondition("@IsRoot");
  b->SetFieldCondition("ColNo = 1");
  // Type 20 is unknown: the answer is null and nothing is added, so the count stays 4.
  EXPECT_EQ(rules.AddRule(-1, 20), nullptr);
  EXPECT_EQ(rules.GetRuleCount(), 4);
  EXPECT_EQ(rules.MatchList(TZEBGridRuleType::grtFont).size(), 3u);
  // The tests that match rules leave design mode first, once the conditions are set.
  s.Setting.SetDesigning(false);

  const TZEBFieldSetting* field = s.Table->FieldSettings().GetItem(1);
  auto find = [&](bool root, int col) {
    return rules.FindRule(TZEBGridRuleType::grtFont, field, Callback(root), nullptr, 0, col);
  };
  // a and b would match this cell too; c wins by standing first.
  EXPECT_EQ(find(true, 1), c);
  EXPECT_EQ(find(false, 1), a);  // a rule without conditions matches every cell
  a->SetEnable(false);
  // With a disabled and c refusing a non-root row, b is reached, and its ColNo = 1 fits column 1
  // but not column 0 below.
  EXPECT_EQ(find(false, 1), b);
  EXPECT_EQ(find(false, 0), nullptr);
  // A search looks at rules of its own type only, so the font rules in front of back do not get in
  // the way. back has no conditions and needs no callback.
  EXPECT_EQ(rules.FindRule(TZEBGridRuleType::grtBackColor, field, nullptr, nullptr, 0, 0), back);
  EXPECT_FALSE(rules.HasRules(TZEBGridRuleType::grtMerge));
  // The filter decides which rules take part.
  a->SetEnable(true);
  // c would match here as in the first search, but the filter drops it and the next match in
  // order, a, is found.
  EXPECT_EQ(rules.FindRule(TZEBGridRuleType::grtFont, field, Callback(true), nullptr, 0, 1,
                           [&](const TZEBGridRule& r) { return &r != c; }),
            a);
}

TEST(GridRules, NullAndFailingConditionsDoNotMatch) {
  TRuleSetting s;
  TZEBGridRule* nullRecord = s.Rules().AddRule(-1, 6);
  nullRecord->SetRecordCondition("@IsRoot");
  TZEBGridRule* raising = s.Rules().AddRule(-1, 7);
  raising->SetFieldCondition("Readonly");
  TZEBGridRule* nullValue = s.Rules().AddRule(-1, 8);
  nullValue->SetRecordCondition("Null");
  s.Setting.SetDesigning(false);
  // Assigns nothing, so the identifier stays null, and a null condition counts as no match rather
  // than as an error.
  auto leaveNull = [](int, int, zeb::IXIRIdentifierNode&, zeb::IXIRData&) {};
  EXPECT_FALSE(nullRecord->IsMatch(nullptr, nullptr, leaveNull, 0, 0));
  EXPECT_TRUE(nullRecord->IsMatch(nullptr, nullptr, Callback(true), 0, 0));
  // The callback raises while the condition is evaluated; IsMatch keeps the exception in and
  // answers false, so one bad rule cannot stop the drawing of a cell.
  EXPECT_FALSE(raising->IsMatch(nullptr, nullptr, Callback(true), 0, 0));
  EXPECT_TRUE(raising->IsMatch(nullptr, nullptr, nullptr, 0, 0));  // no field: read-only
  EXPECT_FALSE(nullValue->IsMatch(nullptr, nullptr, nullptr, 0, 0));
}

TEST(GridRules, FieldConditionsReadTheCellsFieldSetting) {
  TRuleSetting s;
  s.Setting.ColSettings().GetItem(1)->SetIdentity("Q");
  // No cell identity is set on the field, so CellIdentity falls back to this caption; that is why
  // the condition below expects the same text for it and for TitleName.
  s.Setting.TitleRows().GetItem(0)->GetCell(1)->SetCaption("数量");
  TZEBFieldSetting* qty = s.Table->FieldSettings().GetItem(1);
  qty->SetEditFieldName("Qty");
  TZEBGridRule* rule = s.Rules().AddRule(-1, 6);
  rule->SetFieldCondition(
      "(ColIdentity = 'Q') and (EditFieldName = 'Qty') and (TitleName = '数量') and "
      "(CellIdentity = '数量') and not IsLabel");
  s.Setting.SetDesigning(false);
  EXPECT_TRUE(rule->IsMatch(qty, nullptr, nullptr, 0, 1));
  // The same rule fails for field 0, which was given none of these names.
  EXPECT_FALSE(rule->IsMatch(s.Table->FieldSettings().GetItem(0), nullptr, nullptr, 0, 0));
}

TEST(GridRules, MergeExprMustNotBeEmpty) {
  TRuleSetting s;
  // The cast relies on type 12 creating a TZEBMergeRule.
  auto* merge = static_cast<TZEBMergeRule*>(s.Rules().AddRule(-1, 12));
  // Blanks are trimmed before the check, so an expression of spaces alone is refused as empty.
  EXPECT_EQ(MessageOf([&] { merge->SetMergeExpr("  "); }), "合并表达式不能为空");
  merge->SetMergeExpr(" Name ");
  EXPECT_EQ(merge->GetMergeExpr(), "Name");
}

// Takes ints because bytes such as 0xCB would narrow in a list of signed chars, and appends one at
// a time so that zero bytes are kept.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

TEST(GridStreams, CellFormatMatchesAHandMadeFixture) {
  TZEBCellFormat format;
  // Neighbouring fields get different values, such as widths 1 to 6 and margins 1 to 4, so two
  // fields written in swapped order would change the bytes.
  format.SetFontSize(10);
  format.SetForeColor(0xFF);
  format.SetLeftLineWidth(1);
  format.SetTopLineWidth(2);
  format.SetRightLineWidth(3);
  format.SetBottomLineWidth(4);
  format.SetDiagonalWidth(5);
  format.SetAntiDiagonalWidth(6);
  format.SetHorzAlignment(0x82);  // seven bits kept: 2
  format.SetVertAlignment(1);
  // The outer spaces are trimmed, hence the length byte 4 in front of "0.00" in the expected
  // bytes.
  format.SetFormatStr(" 0.00 ");
  format.SetNullIsZero(true);
  format.SetFontStyle(kZEBFsBold | kZEBFsUnderline);
  format.SetLeftMargin(1);
  format.SetRightMargin(2);
  format.SetTopMargin(3);
  format.SetBottomMargin(4);
  format.SetImageLayout(7);
  // Strings are one length byte followed by their GBK bytes, integers are four bytes with the
  // lowest first, and widths, margins, the null flag and the style take one byte each. In the line
  // after the alignments, 1 is NullIsZero and 5 is bold plus underline. The back colour and the
  // four 0xFF bytes before the image layout are values this test does not set.
  const std::string expected =
      Bytes({4, 0xCB, 0xCE, 0xCC, 0xE5}) +                  // "宋体" in GBK
      Bytes({10, 0, 0, 0, 0xFF, 0, 0, 0, 5, 0, 0, 0xFF}) +  // size, fore, back
      Bytes({1, 2, 3, 4, 5, 6}) +                           // left, top, right, bottom, diagonals
      Bytes({2, 0, 0, 0, 1, 0, 0, 0}) +                     // alignments
      Bytes({4}) + "0.00" + Bytes({1, 5, 1, 2, 3, 4}) + Bytes({0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0});
  base::TMemoryStream out;
  format.SaveToStream(out);
  EXPECT_EQ(out.ToString(), expected);

  base::TMemoryStream in(expected);
  TZEBCellFormat read;
  read.LoadFromStream(in);
  EXPECT_EQ(read.GetFontName(), "宋体");
  EXPECT_EQ(read.GetRightLineWidth(), 3);
  EXPECT_EQ(read.GetBottomLineWidth(), 4);
  EXPECT_EQ(read.GetFormatStr(), "0.00");
  EXPECT_EQ(read.GetImageLayout(), 7);
  // The reader must use up exactly what the writer produced, or whatever follows in a larger
  // stream would be read from the wrong place.
  EXPECT_EQ(in.Position(), in.Size());

  // Two bytes less cuts the closing four-byte image layout in half, so everything before it still
  // reads and the last integer fails.
  base::TMemoryStream cut(expected.substr(0, expected.size() - 2));
  EXPECT_THROW(read.LoadFromStream(cut), base::EReadError);
}

TEST(GridStreams, FieldSettingAndRuleListRoundTrip) {
  TRuleSetting s;
  TZEBFieldSetting* field = s.Table->FieldSettings().GetItem(0);
  field->SetMergeID(3);
  field->SetEditFieldName("Qty");
  field->SetDisplayExpr("=Qty * 2");
  field->SetSaveFieldName("Num");
  field->SetSaveRule("@EditText");
  field->SetNullValDisplayStr("空");
  field->SetExtData("扩展");
  field->SetEditTextIsDisplayText(false);
  field->SetCellIdentity(" id ");
  field->CellFormat().SetBackColor(0x123456);
  auto prop = field->ExtPropDefs().Add();
  prop->SetCode("Unit");
  prop->SetValue("m");
  base::TMemoryStream fieldBytes;
  field->SaveToStream(fieldBytes);
  TZEBFieldSetting* copy = s.Table->FieldSettings().GetItem(1);
  // Writing left the position at the end, so the stream must be rewound before it can be read.
  fieldBytes.Seek(0, base::TSeekOrigin::Begin);
  copy->LoadFromStream(fieldBytes);
  base::TMemoryStream again;
  copy->SaveToStream(again);
  // Comparing the two byte forms covers every stored property at once, without a getter check for
  // each.
  EXPECT_EQ(again.ToString(), fieldBytes.ToString());
  EXPECT_EQ(copy->GetCellIdentity(), "id");
  EXPECT_EQ(copy->ExtPropDefs().GetAsText(), "Unit=m");

  TZEBGridRules& rules = s.Rules();
  // Adds one rule per type in type order, so a rule's index equals its type; the casts below
  // depend on that. The remainders mix the settings: type 0 has no conditions and is disabled,
  // type 5 has both and is enabled.
  for (int type = 0; type < kGridRuleTypeCount; ++type) {
    TZEBGridRule* rule = rules.AddRule(-1, type);
    rule->SetName("规则" + std::to_string(type));
    rule->SetRecordCondition(type % 2 ? "@IsRoot" : "");
    rule->SetFieldCondition(type % 3 ? "ColNo = 1" : "");
    rule->SetEnable(type % 4 != 0);
  }
  static_cast<TZEBFontRule*>(rules.GetRule(0))->SetFontName("黑体");
  static_cast<TZEBBoundLineRule*>(rules.GetRule(3))->SetRightLine(2);
  static_cast<TZEBCommentRule*>(rules.GetRule(10))->SetComment("注释");
  static_cast<TZEBMergeRule*>(rules.GetRule(12))->SetMergeExpr("Name");
  static_cast<TZEBRejectInsertRule*>(rules.GetRule(14))->SetLevel(3);
  static_cast<TZEBRejectInsertRule*>(rules.GetRule(14))->SetTableNames("A;B");
  static_cast<TZEBRejectLevelRule*>(rules.GetRule(17))->SetIsFixPos(1);
  static_cast<TZEBClearCellRule*>(rules.GetRule(19))->SetAllowClear(false);
  base::TMemoryStream ruleBytes;
  rules.SaveToStream(ruleBytes);

  // A second, empty setting, so the rules found in it can only come from the stream.
  TRuleSetting t;
  ruleBytes.Seek(0, base::TSeekOrigin::Begin);
  t.Rules().LoadFromStream(ruleBytes);
  base::TMemoryStream ruleAgain;
  t.Rules().SaveToStream(ruleAgain);
  EXPECT_EQ(ruleAgain.ToString(), ruleBytes.ToString());
  ASSERT_EQ(t.Rules().GetRuleCount(), kGridRuleTypeCount);
  for (int type = 0; type < kGridRuleTypeCount; ++type) {
    EXPECT_EQ(static_cast<int>(t.Rules().GetRule(type)->RuleType()), type);
    EXPECT_EQ(t.Rules().GetRule(type)->GetEnable(), type % 4 != 0);
    // HasRules counts enabled rules only: type 4 has a rule in the list, but it is disabled, so
    // the answer is false.
    EXPECT_EQ(t.Rules().HasRules(static_cast<TZEBGridRuleType>(type)), type % 4 != 0);
  }
  EXPECT_EQ(static_cast<TZEBRejectInsertRule*>(t.Rules().GetRule(14))->GetLevel(), 3);

  // Limits: a short string over 255 GBK bytes is refused on writing, a cut stream on reading.
  std::string longName;
  // Each character takes two GBK bytes, so 128 of them make 256, one more than the length byte can
  // hold.
  for (int i = 0; i < 128; ++i) longName += "长";
  rules.GetRule(0)->SetName(longName);
  base::TMemoryStream refused;
  EXPECT_THROW(rules.SaveToStream(refused), zeb::EZEBException);
  // In memory the text is UTF-8 with three bytes for this character, so this drops exactly one:
  // 127 characters are 254 GBK bytes and fit.
  longName.resize(longName.size() - 3);
  rules.GetRule(0)->SetName(longName);
  base::TMemoryStream accepted;
  EXPECT_NO_THROW(rules.SaveToStream(accepted));
  base::TMemoryStream cut(ruleBytes.ToString().substr(0, ruleBytes.Size() - 1));
  EXPECT_THROW(t.Rules().LoadFromStream(cut), base::EReadError);
  std::string badType = ruleBytes.ToString();
  // Offset 4 holds the type of the first rule; 20 is one past the last known type.
  badType[4] = 20;
  base::TMemoryStream bad(badType);
  EXPECT_THROW(t.Rules().LoadFromStream(bad), zeb::EZEBException);
  // A failed load leaves the list empty, not half filled with the rules read so far.
  EXPECT_EQ(t.Rules().GetRuleCount(), 0);
}

}  // namespace
}  // namespace grids
