// Data-transfer rules: reading rule files (versions, defaults), writing the table lists, and
// binding a rule to a pair of models with every check.

#include <gtest/gtest.h>

#include <fstream>

#include "base/file_utils.h"
#include "data_transfer_fixture.h"

namespace zeb::test {
namespace {

class DataTransferRule : public ::testing::Test {
 protected:
  // Binding checks filters and match expressions, so the engine must be set before a rule is
  // bound.
  void SetUp() override { ZEBDataExprs::SetExpressionEngine(Engine()->GetExpressionEngine()); }
};

TEST_F(DataTransferRule, VersionDecidesWhatIsRead) {
  struct Case {
    std::string Version;
    bool IgnoreNotMatch;
    std::string EnableExpr;
    bool IgnoreOverride;
    int MultiOverrideMode;
  };
  const std::string source =
      Entry("SourceTable", "Elem",
            Value("Ignore", "True") + Value("IgnoreDetailRecordWhenNotMatch", "False") +
                Value("EnableExpr", "Qty > 0") + Value("IgnoreDetailRecordWhenOverride", "True"));
  const std::string target = Entry("TargetTable", "Elem");  // no a:MultiOverrideMode
  // The same text is read under three versions. Before 1.0.2 the two settings for detail records
  // and EnableExpr are passed over, so IgnoreDetailRecordWhenNotMatch is true although the text
  // says False. The missing MultiOverrideMode becomes 1 in the rule without a version and 0 in the
  // other two.
  for (const Case& c : {Case{"", true, "", false, 1}, Case{"1.0.1", true, "", false, 0},
                        Case{"1.0.2", false, "Qty > 0", true, 0}}) {
    TZEBDataTransferRule rule;
    LoadRule(rule, RuleXml(source, target, "", c.Version));
    SCOPED_TRACE(c.Version);
    ASSERT_EQ(rule.SourceTables().Count(), 1);
    TZEBSourceTable* entry = rule.SourceTables().Item(0);
    EXPECT_EQ(entry->IgnoreDetailRecordWhenNotMatch, c.IgnoreNotMatch);
    EXPECT_EQ(entry->EnableExpr, c.EnableExpr);
    EXPECT_EQ(entry->IgnoreDetailRecordWhenOverride, c.IgnoreOverride);
    EXPECT_TRUE(entry->AllowIgnore);
    EXPECT_EQ(rule.TargetTables().Item(0)->MultiOverrideMode, c.MultiOverrideMode);
    EXPECT_EQ(rule.Name, "test");
  }
}

TEST_F(DataTransferRule, TableListsWriteOnlyWhatDiffersFromTheDefaults) {
  TZEBDataTransferRule rule;
  auto* source = rule.SourceTables().Add();
  source->TableName = "Elem";
  source->Filter = "Qty > 0";
  source->IgnoreDetailRecordWhenNotMatch = false;
  source->AllowIgnore = false;
  auto* target = rule.TargetTables().Add();
  target->TableName = "Elem";
  target->TransMode = 2;
  target->MultiOverrideMode = 0;
  base::TXmlDocument document;
  auto root = document.CreateRoot("Rule");
  auto sources = root.AddChild("o:SourceTables");
  rule.SourceTables().SaveToXML(sources);
  auto targets = root.AddChild("o:TargetTables");
  rule.TargetTables().SaveToXML(targets);
  auto names = [](const base::TXmlNode& node) {
    std::vector<std::string> out;
    for (const auto& child : node.ChildNodes()) out.push_back(child.Name());
    return out;
  };
  EXPECT_EQ(names(sources.Child(0)), (std::vector<std::string>{"a:DatabaseName", "a:TableName",
                                                               "a:Filter", "a:AllowIgnore"}));
  EXPECT_EQ(names(targets.Child(0)),
            (std::vector<std::string>{"a:DatabaseName", "a:TableName", "a:TransMode"}));
  // Read back with the current format version.
  root.AddChild("a:Version").SetText("1.0.2");
  TZEBDataTransferRule back;
  back.LoadFromXML(root);
  EXPECT_EQ(back.SourceTables().Item(0)->Filter, "Qty > 0");
  EXPECT_FALSE(back.SourceTables().Item(0)->AllowIgnore);
  // SaveToXML left this element out as a default, and its absence reads as false under 1.0.2. In a
  // rule without a version it would come back as true, and MultiOverrideMode as 1 instead of 0, so
  // the version must be there before reading.
  EXPECT_FALSE(back.SourceTables().Item(0)->IgnoreDetailRecordWhenNotMatch);
  EXPECT_EQ(back.TargetTables().Item(0)->TransMode, 2);
  EXPECT_EQ(back.TargetTables().Item(0)->MultiOverrideMode, 0);
}

TEST_F(DataTransferRule, MissingAndDamagedFilesAreRefused) {
  TZEBDataTransferRule rule;
  const std::string missing = base::GetTempPath() + "no_such_rule.ZDT";
  try {
    rule.LoadFromFile(missing);
    FAIL() << "no exception";
  } catch (const EZEBException& e) {
    EXPECT_EQ(e.Message(), "文件[" + missing + "]不存在");
    EXPECT_EQ(e.ErrorNumber(), -1);
  }
  const std::string damaged = base::GetTempPath() + "zeb_damaged_rule.ZDT";
  {
    // The inner block closes the stream, so the whole text is written out before the rule reads
    // it. Its elements are left open, which makes the XML parser itself fail.
    std::ofstream out(damaged);
    out << "<Rule><o:SourceTables><o:SourceTable>";
  }
  EXPECT_THROW(rule.LoadFromFile(damaged), base::EXmlError);
  {
    // Opening the stream again replaces the old content. This text is well-formed XML, so the
    // refusal comes from the rule and not from the parser.
    std::ofstream out(damaged);
    out << RuleXml("", "", TableRule("Floor", "Floor", ""));  // names entries nobody lists
  }
  EXPECT_THROW(rule.LoadFromFile(damaged), EZEBException);
  std::remove(damaged.c_str());
}

TEST_F(DataTransferRule, FullNameWithoutDotLooksForAnEmptyDatabaseName) {
  TZEBDataTransferRule rule;
  // The entries are called o:S, o:T and o:R here, so reading goes by their place inside the list
  // elements, not by the entry's own name. db.elem also finds DB.Elem, which means that case does
  // not count.
  LoadRule(rule,
           "<Rule><o:SourceTables><o:S><a:TableName>Elem</a:TableName></o:S></o:SourceTables>"
           "<o:TargetTables><o:T>" +
               Value("DatabaseName", "DB") + Value("TableName", "Elem") +
               "</o:T></o:TargetTables><o:TableRules><o:R>" + Value("SourceTableFullName", "Elem") +
               Value("TargetTableFullName", "db.elem") + "</o:R></o:TableRules></Rule>");
  ASSERT_EQ(rule.TableRuleCount(), 1);
  EXPECT_EQ(rule.TableRule(0)->Source, rule.SourceTables().Item(0));
  // Unlike an entry made with Add, one read without a:DatabaseName has an empty database name, and
  // that is what the undotted Elem is matched against.
  EXPECT_EQ(rule.SourceTables().Item(0)->DatabaseName, "");
  EXPECT_FALSE(rule.CheckSourceTableName);  // absent in the file
}

// A valid copy rule that each case then breaks in one place.
struct BindCase {
  std::string Name;
  std::function<void(TZEBDataTransferRule&)> Break;
  std::string Message;
};

TEST_F(DataTransferRule, BindingRefusesEachFaultWithItsMessage) {
  auto source = [](TZEBDataTransferRule& r) { return r.SourceTables().Item(1); };  // Elem
  auto target = [](TZEBDataTransferRule& r) { return r.TargetTables().Item(1); };  // Elem
  // Gives the record rule for elements, which already holds the field rule from Name to *Code.
  // Cases that add a field rule therefore add a second one.
  auto fields = [](TZEBDataTransferRule& r) -> TZEBRecordRule& {
    return *r.FindTableRule(r.SourceTables().Item(1), r.TargetTables().Item(1))
                ->RecordRules.Item(0);
  };
  const std::string elems = "源表[DB.Elem] 目标表[DB.Elem] ";
  const std::vector<BindCase> cases = {
      {"source database", [&](auto& r) { source(r)->DatabaseName = "XX"; }, "非法源数据库名[XX]"},
      {"source table", [&](auto& r) { source(r)->TableName = "Nope"; }, "非法源表名[Nope]"},
      {"target database", [&](auto& r) { target(r)->DatabaseName = "XX"; }, "非法目标数据库名[XX]"},
      {"target table", [&](auto& r) { target(r)->TableName = "Nope"; }, "非法目标表名[Nope]"},
      {"duplicate source",
       [&](auto& r) {
         // A new entry starts in database DB, so setting the table name is enough to repeat
         // DB.Floor.
         auto* twice = r.SourceTables().Add();
         twice->TableName = "Floor";
       },
       "源表名[DB.Floor]重复"},
      {"parent key", [&](auto& r) { target(r)->ParentKeyFieldName = "FloorID"; },
       "目标表[DB.Elem] 父键字段[FloorID]非法"},
      {"filter", [&](auto& r) { source(r)->Filter = "Qty +"; }, "表[DB.Elem]过滤条件[Qty +]非法"},
      {"enable", [&](auto& r) { source(r)->EnableExpr = "Qty"; }, "表[DB.Elem]匹配条件[Qty]非法"},
      {"query",
       [&](auto& r) {
         source(r)->IsSQL = true;
         source(r)->Filter = "update Elem set Qty = 0";
       },
       "表[DB.Elem]过滤条件[update Elem set Qty = 0]非法"},
      {"no target field", [&](auto& r) { fields(r).AddFieldRule().SourceExpr = "Name"; },
       elems + "非法字段名[]"},
      {"unknown target field",
       [&](auto& r) {
         auto& rule = fields(r).AddFieldRule();
         rule.TargetFieldName = "Nope";
         rule.SourceExpr = "Name";
       },
       elems + "非法字段名[Nope]"},
      {"empty source",
       [&](auto& r) {
         auto& rule = fields(r).AddFieldRule();
         rule.TargetFieldName = "Note";
       },
       elems + "源表达式不能为空"},
      {"two wildcards",
       [&](auto& r) {
         // The rule as loaded already has the wildcard *Code, so a plain * is the second.
         auto& rule = fields(r).AddFieldRule();
         rule.TargetFieldName = "*";
         rule.SourceExpr = "x";
       },
       elems + "通配符重复定义"},
      {"not an expression field",
       [&](auto& r) {
         // The & asks for the formula text of a source field, which Name, a plain data field, does
         // not have.
         auto& rule = fields(r).AddFieldRule();
         rule.TargetFieldName = "Note";
         rule.SourceExpr = "&Name";
       },
       elems + "非法字段名[Name]"},
      {"reference from text",
       [&](auto& r) {
         auto& rule = fields(r).AddFieldRule();
         rule.TargetFieldName = "PID";
         rule.SourceExpr = "Name";
       },
       "源表达式[Name]数据类型不是整型"},
      {"match", [&](auto& r) { fields(r).MatchExpr = "Qty"; },
       elems + "匹配表达式[Qty]返回值不是布尔类型"},
      {"negative level",
       [&](auto& r) { r.FindTableRule(source(r), target(r))->AddRecordLevelRule().Level = -1; },
       elems + "非法行级别[-1]"},
      {"level without parent key",
       [&](auto& r) {
         // Entry 0 is Floor, which has no field that refers to its own table, so a level of 1 has
         // no parent key to work with.
         r.FindTableRule(r.SourceTables().Item(0), r.TargetTables().Item(0))
             ->AddRecordLevelRule()
             .Level = 1;
       },
       "源表[DB.Floor] 目标表[DB.Floor] 表[DB.Floor]没有父键"},
  };
  // The models are built once and serve all cases; the rule is loaded anew each time, so that the
  // damage of one case does not reach the next.
  auto from = TransferSource();
  auto to = TransferTarget();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TZEBDataTransferRule rule;
    LoadRule(rule, CopyRule(0, RecordRule(FieldRule("Name", "*Code"))));
    // Binding the untouched rule first shows that the refusal below is due to the one change, and
    // that a rule can be bound again.
    rule.Bind(from, to);  // valid as written
    c.Break(rule);
    try {
      rule.Bind(from, to);
      ADD_FAILURE() << "no exception";
    } catch (const EZEBException& e) {
      EXPECT_EQ(e.Message(), c.Message);
      EXPECT_EQ(e.ErrorNumber(), -1);
    }
  }
  // The query case would have set Qty to 0 if Bind had run its text.
  EXPECT_EQ(from->FindTable("DB", "Elem")->ByID(10)->GetAsFloat("Qty"), 1.5);  // read only
}

TEST_F(DataTransferRule, UncheckedEntryThatCannotBeBoundIsDroppedWithItsRules) {
  TZEBDataTransferRule rule;
  LoadRule(rule, CopyRule(0, RecordRule(FieldRule("Name", "Name"))));
  // RuleXml switches this check on, so it is turned off between loading and binding. Otherwise the
  // name Nope would be refused, as in the test above.
  rule.CheckSourceTableName = false;
  rule.SourceTables().Item(0)->TableName = "Nope";
  rule.Bind(TransferSource(), TransferTarget());
  ASSERT_EQ(rule.SourceTables().Count(), 1);
  EXPECT_EQ(rule.SourceTables().Item(0)->TableName, "Elem");
  ASSERT_EQ(rule.TableRuleCount(), 1);
  EXPECT_EQ(rule.TableRule(0)->Source->TableName, "Elem");
}

TEST_F(DataTransferRule, WildcardFillsSameNamedFieldsExceptTheListedOnes) {
  TZEBDataTransferRule rule;
  // Behind the * stand the fields the wildcard must leave out, here Name and Code. Such a rule may
  // leave its source empty, whereas a rule for a single field may not.
  LoadRule(rule, CopyRule(0, RecordRule(FieldRule("", "*Name; Code") + FieldRule("Qty", "Area"))));
  rule.Bind(TransferSource(), TransferTarget());
  auto* elemRule = rule.FindTableRule(rule.SourceTables().Item(1), rule.TargetTables().Item(1));
  std::vector<std::string> made;
  // EffectiveFieldRules holds the outcome of Bind, with the wildcard resolved into single fields.
  // Note is missing because the source has no field of that name, and Formula takes the & form
  // because it is an expression field.
  for (auto* field : elemRule->RecordRules.Item(0)->EffectiveFieldRules) {
    made.push_back(field->TargetFieldName + "<-" + field->SourceExpr);
  }
  // Never the key, the calculated Area (dropped even when named) or a nested table; PID refers
  // to its own table and is left alone.
  EXPECT_EQ(made, (std::vector<std::string>{"FloorID<-FloorID", "Qty<-Qty", "Formula<-&Formula"}));
  // The target tables are taken masters first.
  EXPECT_EQ(rule.TargetTables().Item(0)->TableName, "Floor");
  EXPECT_TRUE(rule.TargetTables().Item(0)->HasLaterDependent);
  EXPECT_TRUE(rule.TargetTables().Item(1)->HasLaterDependent);  // a tree refers to itself
  // The rule names no parent key; binding found PID, the field of Elem that refers to Elem.
  EXPECT_EQ(rule.TargetTables().Item(1)->ParentKeyFieldIndex, 2);
}

}  // namespace
}  // namespace zeb::test
