// The calculation-rule module's pairing by description and its used codes, and the settings
// module's tab captions, pairing and standard deviations, on small hand-made lists and tables.

#include "ui/results/calc_rules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/engine_loader.h"
#include "platform/zeb_classes.h"
#include "ui/grids/grid_types.h"
#include "ui/results/calc_settings.h"

namespace vpq {
namespace {

// One rule of one side; Pair() adds the ids and the empty fields of the other side.
struct TRule {
  const char* Description;
  const char* Text;
};
// (description, A text, B text, differs) per row of the paired list.
using TPaired = std::vector<std::tuple<std::string, std::string, std::string, bool>>;

// Builds one list per side, pairs them and returns the result, which PairRules leaves in the audit
// list. A side that has no rule yet carries id -1 and an empty text. Each entry starts as
// differing, so a false in the result was set by the pairing.
TPaired Pair(const std::vector<TRule>& a, const std::vector<TRule>& b) {
  TVPQCalcRuleItemList audit, submit;
  // One counter serves both lists, so no id occurs twice.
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

// The expected lists are those of taking B's rules in order: each goes to a free A rule of its
// description, first one with the same text, otherwise the first free one, and with none left it
// is appended with an empty A side. For A {a, b} and B {c, a, d}, c takes a, then a finds only b
// free, and d stands alone. No rule of either side is lost.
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
  // Only the flag counts for the difference list: X is left out because it is stored as not
  // differing.
  audit.Add({"X", 1, 2, "a", "a", false});
  audit.Add({"Y", 3, -1, "b", "", true});
  VPQCalcRules::CollectDiffs(audit, diffs);
  ASSERT_EQ(diffs.Count(), 1);
  EXPECT_EQ(diffs.GetItem(0)->Description, "Y");
  // An index past the end gives null, so callers can test the pointer.
  EXPECT_EQ(diffs.GetItem(1), nullptr);
  // A description that is not found gives a list holding the single value -1, not an empty list; a
  // caller has to check for that before using the entries as indexes.
  EXPECT_EQ(audit.FindAll("none"), std::vector<int>{-1});
}

TEST(CalcRulePairing, UsedCodesAreTheExpressionsTokensOfBothSides) {
  using TCodes = std::vector<std::string>;
  // Everything but letters and digits separates tokens, the decimal point and the underscore
  // included: 0.5 gives "0" and "5", and a_b gives "a" and "b". Number tokens stay in the list.
  EXPECT_EQ(VPQCalcRules::ExprTokens("QTTJ-KQTTJ*0.5+(a_b)"),
            (TCodes{"QTTJ", "KQTTJ", "0", "5", "a", "b"}));
  TCodes a, b;
  // Codes are compared without regard to letter case and the first spelling is kept, so btj adds
  // nothing to BTJ.
  VPQCalcRules::AddExprTokens(a, "BTJ+btj");
  VPQCalcRules::AddExprTokens(b, "BMJ");
  EXPECT_EQ(a, TCodes{"BTJ"});
  // Both arguments are changed: each ends as the same union of the two lists.
  VPQCalcRules::MergeCodeLists(a, b);
  EXPECT_EQ(a, (TCodes{"BMJ", "BTJ"}));
  EXPECT_EQ(b, (TCodes{"BMJ", "BTJ"}));
  EXPECT_TRUE(VPQCalcRules::HasCode(a, "bmj"));
}

// Two quantity rules of the wall compute its volume (one description): the first one's
// codes count, the second's do not. The rule grid lays the wall's rules out by a settings file
// written here: description in column 1, the rule item's text in column 2, red as the file
// formats that column.
struct TRuleModel {
  // Each test builds its own model, so changes to its rules do not reach another test.
  std::shared_ptr<zeb::IZEBModel> Model = zeb::ZEBEngineUtils::GetEngine("")->CreateModel(false);
  // Kept as a member because the tests read the rules from it, while the other database is reached
  // through the model.
  std::shared_ptr<zeb::IZEBDatabase> Rules;

  // Tables are created first and filled only after the model is set to Ready.
  TRuleModel() {
    auto business = Model->CreateDatabase("Business");
    Rules = Model->CreateDatabase("BQCalcRule");
    using K = zeb::TZEBFieldKind;
    using D = zeb::TZEBDataType;
    // Each table gets an integer-like key "ID" in front of its own fields; the rows below never
    // set it and refer to each other by it.
    auto table = [](zeb::IZEBDatabase& db, const char* name,
                    std::vector<std::pair<const char*, D>> fields) {
      auto schema = db.CreateTable(name)->Schema();
      schema->Fields().Add(K::fkPrimaryKey, "ID");
      for (auto [field, type] : fields) schema->Fields().Add(K::fkNormalData, field, type);
    };
    table(*business, "QtyDict", {{"ElementTypeID", D::dtInteger}});
    table(*business, "InternalQtyDict",
          {{"SubjectElementTypeID", D::dtInteger}, {"Code", D::dtShortString}});
    table(*business, "InternalQtyCalcRuleItemDict", {{"Description", D::dtShortString}});
    table(*Rules, "QtyCalcRule",
          {{"QtyID", D::dtInteger}, {"Description", D::dtShortString}, {"CalcExpr", D::dtString}});
    table(*Rules, "InternalQtyCalcRule",
          {{"InternalQtyID", D::dtInteger},
           {"Description", D::dtShortString},
           {"CalcRuleID", D::dtInteger}});
    Model->SetState(zeb::TZEBState::Ready);
    // The keys follow the order of appending, starting at 1. Quantities 1 and 2 therefore belong
    // to element type 0 and quantity 3 to type 5, and the QtyID, InternalQtyID and CalcRuleID
    // values further down count on that order.
    Rows(*business, "QtyDict",
         {{{"ElementTypeID", 0}}, {{"ElementTypeID", 0}}, {{"ElementTypeID", 5}}});
    Rows(*business, "InternalQtyDict",
         {{{"SubjectElementTypeID", 0}, {"Code", "TJ"}},
          {{"SubjectElementTypeID", 0}, {"Code", "KLTJ"}},
          {{"SubjectElementTypeID", 0}, {"Code", "KZTJ"}},
          {{"SubjectElementTypeID", 5}, {"Code", "MJ"}}});
    Rows(*business, "InternalQtyCalcRuleItemDict",
         {{{"Description", "L*H*B"}}, {{"Description", "扣梁"}}});
    // The first two rules share a description, so only TJ-KLTJ is used for type 0. KZTJ occurs in
    // the second one alone and therefore does not become a used code.
    Rows(*Rules, "QtyCalcRule",
         {{{"QtyID", 1}, {"Description", "体积"}, {"CalcExpr", "TJ-KLTJ"}},
          {{"QtyID", 2}, {"Description", "体积"}, {"CalcExpr", "TJ-KZTJ"}},
          {{"QtyID", 3}, {"Description", "面积"}, {"CalcExpr", "MJ"}}});
    // For type 0 the used codes TJ and KLTJ let the first two rules through. The third belongs to
    // KZTJ, which is not used, and the fourth to a quantity of type 5.
    Rows(*Rules, "InternalQtyCalcRule",
         {{{"InternalQtyID", 1}, {"Description", "墙体积计算"}, {"CalcRuleID", 1}},
          {{"InternalQtyID", 2}, {"Description", "扣梁体积"}, {"CalcRuleID", 2}},
          {{"InternalQtyID", 3}, {"Description", "扣柱体积"}, {"CalcRuleID", 2}},
          {{"InternalQtyID", 4}, {"Description", "面积计算"}, {"CalcRuleID", 1}}});
  }
  // Appends one record per inner list and sets only the named fields; the key is left to the
  // table.
  static void Rows(zeb::IZEBDatabase& db, const char* name,
                   std::vector<std::vector<std::pair<const char*, base::Variant>>> rows) {
    auto table = db.TableByName(name);
    for (const auto& values : rows) {
      auto record = table->NewRecord();
      for (const auto& [field, value] : values) record->SetValue(field, value);
      table->Append(record);
    }
  }
};

// The text of column 2 is not stored in the rule table: the expression looks it up by CalcRuleID,
// so 1 shows "L*H*B" and 2 shows "扣梁". The field indexes count from 0, with the row number in
// column 0.
const char* const kRuleGridFile = R"gsf(<?xml version="1.0" encoding="UTF-8"?>
<o:GridSetting xmlns:a="attribute" xmlns:c="collection" xmlns:o="object" Version="2.2.4" Name="R">
  <a:FixedCols>1</a:FixedCols>
  <c:ColSettings>
    <o:ColSetting DisplayWidth="25"/><o:ColSetting DisplayWidth="200"/><o:ColSetting DisplayWidth="300"/>
  </c:ColSettings>
  <c:TitleRows><o:TitleRow><c:TitleCells>
    <o:TitleCell Index="1" Caption="规则描述"/><o:TitleCell Index="2" Caption="计算规则"/>
  </c:TitleCells></o:TitleRow></c:TitleRows>
  <c:TableSettings><o:TableSetting><c:FieldSettings>
    <o:FieldSetting Index="0" DisplayExpr="=@RowNo"/>
    <o:FieldSetting Index="1" EditFieldName="Description"/>
    <o:FieldSetting Index="2" DisplayExpr="=Concat(',', Business.InternalQtyCalcRuleItemDict.Description[ID = ?CalcRuleID])">
      <o:CellFormat ForeColor="255"/>
    </o:FieldSetting>
  </c:FieldSettings></o:TableSetting></c:TableSettings>
</o:GridSetting>
)gsf";

TEST(CalcRuleGrid, UsedCodesTakeOneExpressionPerDescriptionAndTheFileLaysTheRulesOut) {
  TRuleModel m;
  using TCodes = std::vector<std::string>;
  EXPECT_EQ(VPQCalcRules::UsedCodes(m.Rules.get(), 0), (TCodes{"TJ", "KLTJ"}));
  EXPECT_EQ(VPQCalcRules::UsedCodes(m.Rules.get(), 5), TCodes{"MJ"});

  // The process id keeps test processes running at the same time out of each other's folder.
  const auto folder =
      std::filesystem::temp_directory_path() / ("calc_rule_grid_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "BQCalcRule.GSF").string();
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before Show() reads it.
  std::ofstream(file) << kRuleGridFile;
  auto table = m.Rules->TableByName("InternalQtyCalcRule");
  // The view takes every row by its expression and leaves the choice to the row filter, which
  // keeps the rules of the element type whose code is used.
  auto view = table->View("True", VPQCalcRules::RuleRowFilter(
                                      m.Rules.get(), 0, VPQCalcRules::UsedCodes(m.Rules.get(), 0)));
  TVPQCalcRuleGrid grid;
  grid.Show(file, view);
  const auto rules = grid.Rules();
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].ID, 1);
  EXPECT_EQ(rules[0].Description, "墙体积计算");
  EXPECT_EQ(rules[0].Text, "L*H*B");
  EXPECT_EQ(rules[1].Description, "扣梁体积");
  EXPECT_EQ(rules[1].Text, "扣梁");
  grids::TCellAttrInfo info;
  // The first argument is the rule's ID, not its position in the grid. A rule that is not listed
  // gives false.
  EXPECT_TRUE(grid.RuleTextAttribute(2, grids::ca::kAll, info));
  EXPECT_EQ(info.FontColor, grids::TColor(255));
  EXPECT_FALSE(grid.RuleTextAttribute(3, grids::ca::kAll, info));  // 扣柱体积 is not listed
  // The rows follow the data.
  table->ByID(1)->SetAsInteger("CalcRuleID", 2);
  EXPECT_EQ(grid.Rules()[0].Text, "扣梁");
  // A null view leaves the grid without rules, and the same grid can be shown again afterwards.
  grid.Show(file, nullptr);
  EXPECT_TRUE(grid.Rules().empty());
  // Another tab's file lays the same rows out again.
  const std::string other = (folder / "Other.GSF").string();
  std::ofstream(other) << kRuleGridFile;
  // The view stays the same while the file changes and changes back; both rules must still be
  // there after the second switch.
  grid.Show(other, view);
  grid.Show(file, view);
  EXPECT_EQ(grid.Rules().size(), 2u);

  // A file that cannot be read is named.
  TVPQCalcRuleGrid missing;
  const std::string gone = (folder / "NormCalcRule.GSF").string();
  try {
    missing.Show(gone, view);
    ADD_FAILURE() << "a missing settings file was taken";
  } catch (const std::exception& e) {
    // The message has to contain the full path, so that the user can tell which file is meant.
    EXPECT_NE(std::string(e.what()).find(gone), std::string::npos) << e.what();
  }
  grid.Clear();
  std::filesystem::remove_all(folder);
}

TEST(CalcSettings, TabCaptionsArePaddedByTheirGbkLength) {
  // Captions are filled up to 11 columns, a Chinese character counting as 2, and the odd space
  // goes to the left. "其他" takes 4, which leaves 7: four spaces before and three after. "五个汉字呀"
  // takes 10 and gets its one space in front; a caption of 12 is returned unchanged.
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
  // Settings are matched by caption, not by position: "甲:" is first in A and last in B. The item
  // of A without a caption gives no row, so two pairs and the B-only "丙:" make three.
  const auto rows = VPQCalcSettings::PairItems(a, b);
  ASSERT_EQ(rows.size(), 3u);
  // SubmitIndex is the position in B's list counted from 0, and -1 stands for a side without the
  // setting.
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
  // Creates a settings table whose key field is hidden by its VisibleFlag, so the key does not
  // count as a setting. The properties are taken as a copy and have to be written back with
  // SetProps.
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
  // The flag is an expression on the table's record and not a constant, so the same table can be
  // shown or hidden by its data.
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
  // Only Mode is set; the height stays without a value to show what an unset height is displayed
  // as.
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
  // The wall and the column tables count. Empty has no record, Other has neither the category nor
  // a matching caption, and the single setting of ByExpr is hidden while F is "hide".
  EXPECT_EQ(VPQCalcSettings::CategoriesOf(db.get()).size(), 2u);
  exprTable->Item(0)->SetAsString("F", "show");
  EXPECT_EQ(VPQCalcSettings::CategoriesOf(db.get()).size(), 3u);
  // Laid out, the expression does not hide the row.
  EXPECT_EQ(VPQCalcSettings::ReadItems(*exprTable).size(), 1u);
  exprTable->Item(0)->SetAsString("F", "hide");
  // Field definitions are changed in the design state only, so each change of the flag is framed
  // by two state switches.
  model->SetState(zeb::TZEBState::Design);
  flagged->ExtPropDefs()->Find("VisibleFlag")->SetValue("((");
  model->SetState(zeb::TZEBState::Ready);
  try {
    VPQCalcSettings::CategoriesOf(db.get());
    ADD_FAILURE() << "a flag that does not compile was taken";
  } catch (const std::exception& e) {
    // The caller gets this fixed text, whatever the reason the expression did not compile.
    EXPECT_STREQ(e.what(), "GetCalcSettingList Wrong.");
  }
  model->SetState(zeb::TZEBState::Design);
  // A constant flag takes ByExpr out for the rest of the test, which leaves two categories
  // whatever F holds.
  flagged->ExtPropDefs()->Find("VisibleFlag")->SetValue("False");
  model->SetState(zeb::TZEBState::Ready);

  const auto categories = VPQCalcSettings::CategoriesOf(db.get());
  ASSERT_EQ(categories.size(), 2u);
  EXPECT_EQ(categories[0].Table, "MXTWallCalcSettings");
  // The ending "计算设置" is cut from the table's caption: "墙计算设置" gives "墙" and "柱清单计算设置" gives
  // "柱清单".
  EXPECT_EQ(categories[0].Caption, "墙");
  EXPECT_EQ(categories[1].Caption, "柱清单");
  const auto items = VPQCalcSettings::ReadItems(*table);
  ASSERT_EQ(items.size(), 2u);  // the key is hidden by its VisibleFlag
  // The description is the field's caption with a colon added, the form by which settings are
  // paired.
  EXPECT_EQ(items[0].Description, "超高起算高度:");
  // A wall height without a value is shown as this sentence and not as an empty cell.
  EXPECT_EQ(items[0].Value, "从底开始全部计算超高");
  EXPECT_EQ(items[1].Value, "按层高");
  // The record holds "按层高" and the standard "按净高", so Mode deviates. Without a standard table, or
  // with one that lacks the field, there is nothing to compare with and the answer is false.
  EXPECT_TRUE(VPQCalcSettings::DeviatesFromStandard(*table, "Mode", standard.get()));
  EXPECT_FALSE(VPQCalcSettings::DeviatesFromStandard(*table, "Mode", nullptr));
  EXPECT_FALSE(
      VPQCalcSettings::DeviatesFromStandard(*table, "OverHighStartCalcHeight", standard.get()));
  // A plain text field has no nested table, and null says so.
  EXPECT_EQ(VPQCalcSettings::NestedOf(table.get(), "Mode"), nullptr);
}

}  // namespace
}  // namespace vpq
