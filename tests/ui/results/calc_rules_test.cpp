// The calculation-rule module's pairing by description and its used codes, and the settings
// module's tab captions, pairing and standard deviations, on small hand-made lists and tables.

#include "ui/results/calc_rules.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/engine_loader.h"
#include "platform/zeb_classes.h"
#include "ui/results/calc_settings.h"

namespace vpq {
namespace {

struct TRule {
  const char* Description;
  const char* Text;
};
// (description, A text, B text, differs) per row of the paired list.
using TPaired = std::vector<std::tuple<std::string, std::string, std::string, bool>>;

TPaired Pair(const std::vector<TRule>& a, const std::vector<TRule>& b) {
  TVPQCalcRuleItemList audit, submit;
  int id = 1;
  for (const auto& r : a) audit.Add({r.Description, id++, -1, r.Text, "", true});
  for (const auto& r : b) submit.Add({r.Description, -1, id++, "", r.Text, true});
  VPQCalcRules::PairRules(audit, submit);
  TPaired rows;
  for (int i = 0; i < audit.Count(); ++i) {
    const auto* item = audit.GetItem(i);
    rows.emplace_back(item->Description, item->AuditText, item->SubmitText, item->Differs);
  }
  return rows;
}

TEST(CalcRulePairing, PairsByDescriptionAndKeepsEveryRule) {
  struct TCase {
    const char* Name;
    std::vector<TRule> A, B;
    TPaired Expected;
  };
  const TCase cases[] = {
      {"letter case aside equal", {{"X", "L*H"}}, {{"X", "l*h"}}, {{"X", "L*H", "l*h", false}}},
      {"texts differ", {{"X", "L*H"}}, {{"X", "L*B"}}, {{"X", "L*H", "L*B", true}}},
      {"only A, then only B after A's",
       {{"X", "a"}},
       {{"Y", "b"}},
       {{"X", "a", "", true}, {"Y", "", "b", true}}},
      {"two A rules, B takes the one with its text",
       {{"X", "a"}, {"X", "b"}},
       {{"X", "b"}},
       {{"X", "a", "", true}, {"X", "b", "b", false}}},
      // A second B rule of a description already paired stands on its own.
      {"two B rules, one A rule",
       {{"X", "a"}},
       {{"X", "a"}, {"X", "c"}},
       {{"X", "a", "a", false}, {"X", "", "c", true}}},
      {"three B rules, two A rules",
       {{"X", "a"}, {"X", "b"}},
       {{"X", "c"}, {"X", "a"}, {"X", "d"}},
       {{"X", "a", "c", true}, {"X", "b", "a", true}, {"X", "", "d", true}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Pair(c.A, c.B), c.Expected) << c.Name;

  // The difference list keeps the differing pairs in order.
  TVPQCalcRuleItemList audit, diffs;
  audit.Add({"X", 1, 2, "a", "a", false});
  audit.Add({"Y", 3, -1, "b", "", true});
  VPQCalcRules::CollectDiffs(audit, diffs);
  ASSERT_EQ(diffs.Count(), 1);
  EXPECT_EQ(diffs.GetItem(0)->Description, "Y");
  EXPECT_EQ(diffs.GetItem(1), nullptr);
  EXPECT_EQ(audit.FindAll("none"), std::vector<int>{-1});
}

TEST(CalcRulePairing, UsedCodesAreTheExpressionsTokensOfBothSides) {
  using TCodes = std::vector<std::string>;
  EXPECT_EQ(VPQCalcRules::ExprTokens("QTTJ-KQTTJ*0.5+(a_b)"),
            (TCodes{"QTTJ", "KQTTJ", "0", "5", "a", "b"}));
  TCodes a, b;
  VPQCalcRules::AddExprTokens(a, "BTJ+btj");
  VPQCalcRules::AddExprTokens(b, "BMJ");
  EXPECT_EQ(a, TCodes{"BTJ"});
  VPQCalcRules::MergeCodeLists(a, b);
  EXPECT_EQ(a, (TCodes{"BMJ", "BTJ"}));
  EXPECT_EQ(b, (TCodes{"BMJ", "BTJ"}));
  EXPECT_TRUE(VPQCalcRules::HasCode(a, "bmj"));
}

TEST(CalcSettings, TabCaptionsArePaddedByTheirGbkLength) {
  EXPECT_EQ(VPQCalcSettings::PadCaption("其他"), "    其他   ");
  EXPECT_EQ(VPQCalcSettings::PadCaption("墙"), "     墙    ");
  EXPECT_EQ(VPQCalcSettings::PadCaption("AB"), "     AB    ");
  EXPECT_EQ(VPQCalcSettings::PadCaption("五个汉字呀"), " 五个汉字呀");
  EXPECT_EQ(VPQCalcSettings::PadCaption("六个汉字的呀"), "六个汉字的呀");
}

TEST(CalcSettings, PairsByCaptionAndListsBOnlySettingsLast) {
  std::vector<TCalcSettingItem> a{{1, "甲:", "1", "A1"}, {2, "乙:", "x", "A2"}, {3, "", "z", "A3"}};
  std::vector<TCalcSettingItem> b{
      {1, "丙:", "9", "B1"}, {2, "乙:", "X", "B2"}, {3, "甲:", "2", "B3"}};
  const auto rows = VPQCalcSettings::PairItems(a, b);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].SubmitIndex, 2);
  EXPECT_EQ(rows[0].SubmitValue, "2");
  EXPECT_EQ(rows[1].SubmitValue, "X");
  EXPECT_EQ(rows[2].AuditIndex, -1);
  EXPECT_EQ(rows[2].SubmitIndex, 0);
  EXPECT_EQ(rows[2].Description, "丙:");
}

TEST(CalcSettings, CategoriesItemsAndDeviationsOfATable) {
  auto model = zeb::ZEBEngineUtils::GetEngine("")->CreateModel(false);
  auto db = model->CreateDatabase("BQCalcRule");
  auto make = [&](const char* name, const char* caption, const char* category) {
    auto schema = db->CreateTable(name)->Schema();
    auto props = schema->Props();
    props.Caption = caption;
    props.Category = category;
    schema->SetProps(props);
    auto key = schema->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
    auto hidden = key->ExtPropDefs()->Add();
    hidden->SetCode("VisibleFlag");
    hidden->SetValue("False");
    return schema;
  };
  auto wall = make("MXTWallCalcSettings", "墙计算设置", "计算设置");
  auto over = wall->Fields().Add(zeb::TZEBFieldKind::fkNormalData, "OverHighStartCalcHeight",
                                 zeb::TZEBDataType::dtShortString);
  over->SetCaption("超高起算高度");
  wall->Fields()
      .Add(zeb::TZEBFieldKind::fkNormalData, "Mode", zeb::TZEBDataType::dtShortString)
      ->SetCaption("方式");
  make("Other", "其他", "");  // another category
  // A setting shown by an expression on the settings record.
  auto byExpr = make("ByExpr", "条件计算设置", "计算设置");
  auto flagged =
      byExpr->Fields().Add(zeb::TZEBFieldKind::fkNormalData, "F", zeb::TZEBDataType::dtShortString);
  auto flag = flagged->ExtPropDefs()->Add();
  flag->SetCode("VisibleFlag");
  flag->SetValue("F = 'show'");
  make("Empty", "空计算设置", "计算设置");  // no record
  // A library without categories names its settings tables by their captions.
  auto uncategorised = make("MXTColumnCalcSettings", "柱清单计算设置", "");
  uncategorised->Fields()
      .Add(zeb::TZEBFieldKind::fkNormalData, "HeightMethod", zeb::TZEBDataType::dtInteger)
      ->SetCaption("柱高计算至");
  auto standard = db->CreateTable("Std");
  standard->Schema()->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
  standard->Schema()->Fields().Add(zeb::TZEBFieldKind::fkNormalData, "Mode",
                                   zeb::TZEBDataType::dtShortString);
  model->SetState(zeb::TZEBState::Ready);
  auto table = db->TableByName("MXTWallCalcSettings");
  auto record = table->NewRecord();
  record->SetAsString("Mode", "按层高");
  table->Append(record);
  auto stdRecord = standard->NewRecord();
  stdRecord->SetAsString("Mode", "按净高");
  standard->Append(stdRecord);

  auto exprTable = db->TableByName("ByExpr");
  auto exprRecord = exprTable->NewRecord();
  exprRecord->SetAsString("F", "hide");
  exprTable->Append(exprRecord);
  db->TableByName("MXTColumnCalcSettings")
      ->Append(db->TableByName("MXTColumnCalcSettings")->NewRecord());
  EXPECT_EQ(VPQCalcSettings::CategoriesOf(db.get()).size(), 2u);
  exprTable->Item(0)->SetAsString("F", "show");
  EXPECT_EQ(VPQCalcSettings::CategoriesOf(db.get()).size(), 3u);
  // Laid out, the expression does not hide the row.
  EXPECT_EQ(VPQCalcSettings::ReadItems(*exprTable).size(), 1u);
  exprTable->Item(0)->SetAsString("F", "hide");
  model->SetState(zeb::TZEBState::Design);
  flagged->ExtPropDefs()->Find("VisibleFlag")->SetValue("((");
  model->SetState(zeb::TZEBState::Ready);
  try {
    VPQCalcSettings::CategoriesOf(db.get());
    ADD_FAILURE() << "a flag that does not compile was taken";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "GetCalcSettingList Wrong.");
  }
  model->SetState(zeb::TZEBState::Design);
  flagged->ExtPropDefs()->Find("VisibleFlag")->SetValue("False");
  model->SetState(zeb::TZEBState::Ready);

  const auto categories = VPQCalcSettings::CategoriesOf(db.get());
  ASSERT_EQ(categories.size(), 2u);
  EXPECT_EQ(categories[0].Table, "MXTWallCalcSettings");
  EXPECT_EQ(categories[0].Caption, "墙");
  EXPECT_EQ(categories[1].Caption, "柱清单");
  const auto items = VPQCalcSettings::ReadItems(*table);
  ASSERT_EQ(items.size(), 2u);  // the key is hidden by its VisibleFlag
  EXPECT_EQ(items[0].Description, "超高起算高度:");
  EXPECT_EQ(items[0].Value, "从底开始全部计算超高");
  EXPECT_EQ(items[1].Value, "按层高");
  EXPECT_TRUE(VPQCalcSettings::DeviatesFromStandard(*table, "Mode", standard.get()));
  EXPECT_FALSE(VPQCalcSettings::DeviatesFromStandard(*table, "Mode", nullptr));
  EXPECT_FALSE(
      VPQCalcSettings::DeviatesFromStandard(*table, "OverHighStartCalcHeight", standard.get()));
  EXPECT_EQ(VPQCalcSettings::NestedOf(table.get(), "Mode"), nullptr);
}

}  // namespace
}  // namespace vpq
