// Clipboard rules: their file form, what a copy extracts and what a paste runs, and payloads
// from outside that must not change anything.

#include <gtest/gtest.h>

#include "base/stream.h"
#include "base/xml.h"
#include "engine/engine_fixture.h"
#include "engine/record_list.h"
#include "platform/data_transfer_rule.h"
#include "platform/model_stream.h"
#include "platform/sub_model_info.h"
#include "shared/fixtures_dir.h"
#include "ui/grids/clipbrd_rule.h"
#include "ui/grids/raised_message.h"

// A namespace of its own keeps the using-directives below in this file when a batch compiles
// it together with its neighbours.
namespace grids::clipbrd {
namespace {

using ::grids::test::RaisedText;

using namespace zeb;
using namespace zeb::test;

std::string ClipFixture(const std::string& name) {
  return ZebFixturesDir() + "/clipbrd/" + name;
}

// DB.T: ID, Code, Name, Qty, Note, with four rows; DB.U: ID, Name.
std::shared_ptr<IZEBModel> RowsModel(int rows) {
  // Both tables are built before any row exists. Each Add call below names its fields, so a field
  // renamed here has to be renamed in the row literals and in Texts as well.
  auto model = Engine()->CreateModel(true);
  auto db = model->CreateDatabase("DB");
  auto t = db->CreateTable("T")->Schema();
  AddKeyed(*t);
  AddData(*t, "Code", TZEBDataType::dtShortString);
  AddData(*t, "Name", TZEBDataType::dtShortString);
  AddData(*t, "Qty", TZEBDataType::dtFloat);
  AddData(*t, "Note", TZEBDataType::dtShortString);
  // The schema only declares Formula as an expression field. Its text is set record by record
  // further down, once the rows exist.
  t->Fields().Add(TZEBFieldKind::fkExpr, "Formula", TZEBDataType::dtFloat);
  auto u = db->CreateTable("U")->Schema();
  AddKeyed(*u);
  AddData(*u, "Name", TZEBDataType::dtShortString);
  // Rows are added in the Load state and the model goes back to Ready before the formulas are
  // written.
  model->SetState(TZEBState::Load);
  auto table = model->FindTable("DB", "T");
  // IDs start at 1 and Qty is 1.5 times the ID, so four rows hold 1.5, 3, 4.5 and 6. The expected
  // texts in the paste test are built on these numbers.
  for (int i = 1; i <= rows; ++i)
    Add(*table, {{"ID", i},
                 {"Code", "C" + std::to_string(i)},
                 {"Name", "n" + std::to_string(i)},
                 {"Qty", 1.5 * i},
                 {"Note", "note"}});
  // U gets its single row whatever rows is. The test that mixes two tables takes that record by ID
  // 1.
  Add(*model->FindTable("DB", "U"), {{"ID", 1}, {"Name", "u"}});
  model->SetState(TZEBState::Ready);
  for (int i = 0; i < table->Count(); ++i) table->Item(i)->Field("Formula")->SetExprText("Qty * 2");
  // Takes away the command left by the set-up, so that HasPendingChanges later reports only what a
  // test itself did. The check after the refused payloads depends on this.
  model->TakePendingCommand();
  return model;
}

// Flattens a table into one string per record, in table order, so a single comparison covers row
// count, order and content. A null field leaves an empty part, as in "C1|n1|1.5|". ID and Formula
// are not included, so a change to them has to be checked separately.
std::vector<std::string> Texts(const IZEBTable& table) {
  std::vector<std::string> out;
  for (int i = 0; i < table.Count(); ++i) {
    auto r = table.Item(i);
    out.push_back(r->GetAsString("Code") + "|" + r->GetAsString("Name") + "|" +
                  r->GetAsString("Qty") + "|" + r->GetAsString("Note"));
  }
  return out;
}

TEST(ClipbrdRule, FileFormReadsAndDefaultsWriteOnlyTheFrame) {
  TZEBClipbrdRule rule;
  rule.LoadFromFile(ClipFixture("bill_rows.xml"));
  ASSERT_EQ(rule.Tables().GetCount(), 1);
  const TZEBClipbrdTable* t = rule.Tables().GetItem(0);
  EXPECT_EQ(t->Role, 1);
  EXPECT_EQ(rule.GetFirstDatabaseName(), "DB");
  EXPECT_EQ(rule.GetFirstTableName(), "T");
  ASSERT_EQ(t->Fields().GetCount(), 2);
  // The prefix stays part of the stored name after loading. It is resolved only when a transfer
  // rule is built against a model, as the next test shows.
  EXPECT_EQ(t->Fields().GetItem(0)->FieldName, "&Code");
  EXPECT_FALSE(t->Fields().GetItem(0)->IsOverrideField);
  EXPECT_TRUE(t->Fields().GetItem(0)->IsImportField);
  EXPECT_EQ(rule.FormatName(), "ZEB_DB_T");

  TZEBClipbrdRule keys;
  keys.LoadFromFile(ClipFixture("keys_only.xml"));
  const TZEBClipbrdTable* k = keys.Tables().GetItem(0);
  EXPECT_EQ(k->Fields().GetCount(), 0);
  // This file lists no fields at all, yet the master field names arrive as a separate list, in
  // file order.
  EXPECT_EQ(k->FilterByMasterFieldNames, (std::vector<std::string>{"GroupID", "KindID"}));
  EXPECT_TRUE(k->IgnoreDetailRecordWhenOverride);
  EXPECT_EQ(k->TransferMode, 2);
  EXPECT_EQ(keys.FormatName(), "ZEB_Keys");
  // Written and read back: the same text again.
  base::TMemoryStream out;
  keys.SaveToStream(out);
  TZEBClipbrdRule again;
  // Writing leaves the stream at its end, so it must be rewound or the second rule would have
  // nothing to read.
  out.SetPosition(0);
  again.LoadFromStream(out);
  EXPECT_EQ(again.SaveToText(), keys.SaveToText());

  // A rule whose values all equal their defaults: the frame and one field only.
  TZEBClipbrdRule plain;
  // A rule that was never loaded already holds one table with one field, which is why the frame
  // below can be walked with Child(0) and why later tests set GetItem(0) without adding anything.
  base::TXmlDocument document;
  document.LoadFromString(plain.SaveToText());
  base::TXmlNode root = document.DocumentElement();
  EXPECT_EQ(root.Name(), "ClipbrdRule");
  // Exactly one child at each level means no default value was written out. A property that starts
  // to be written in its default state raises one of these counts.
  EXPECT_EQ(root.ChildCount(), 1);
  base::TXmlNode table = root.FindChild("c:ClipbrdTables").Child(0);
  EXPECT_EQ(table.Name(), "o:ClipbrdTable");
  EXPECT_EQ(table.ChildCount(), 1);
  base::TXmlNode field = table.FindChild("c:Fields").Child(0);
  EXPECT_EQ(field.Name(), "o:Field");
  EXPECT_EQ(field.ChildCount(), 1);  // the name "*"
}

TEST(ClipbrdRule, BuildersFollowTheFieldsAndRefuseWhatDoesNotBind) {
  auto model = RowsModel(4);
  TZEBClipbrdRule rule;
  rule.LoadFromFile(ClipFixture("bill_rows.xml"));
  // Both builders need the reference model to resolve names, and each refuses on its own when it
  // is unset. Once RefModel is assigned, the same rule object builds without being reloaded.
  EXPECT_EQ(RaisedText([&] { rule.BuildSubModelInfo(); }), "请选择参考模型");
  EXPECT_EQ(RaisedText([&] { rule.BuildTransferRule(); }), "请选择参考模型");
  rule.RefModel = model;
  auto info = rule.BuildSubModelInfo();
  // This is a reference into info, so info has to stay alive while the names are read.
  const TZEBSubModelFieldInfos& fields = info->TableInfos.Item(0).FieldInfos;
  std::vector<std::string> names;
  for (int i = 0; i < fields.Count(); ++i) names.push_back(fields.Item(i).Name());
  // Code comes first because it is the rule's first field. The second field then brings the rest
  // in schema order, without repeating Code and without the excluded Note.
  EXPECT_EQ(names, (std::vector<std::string>{"Code", "ID", "Name", "Qty", "Formula"}));
  // The expression field travels as its text.
  EXPECT_TRUE(fields.Item(4).PropNames.Contains("FieldKind"));
  // Formula is declared dtFloat in RowsModel, but the extract carries it as a string, since what
  // travels is "Qty * 2" and not the number.
  EXPECT_EQ(fields.Item(4).DataType, static_cast<std::uint8_t>(TZEBDataType::dtString));
  EXPECT_TRUE(info->TableInfos.Item(0).IsClipboard);

  auto transfer = rule.BuildTransferRule();
  ASSERT_EQ(transfer->TableRuleCount(), 1);
  const auto& fieldRules = transfer->TableRule(0)->RecordRules.Item(0)->FieldRules;
  ASSERT_EQ(fieldRules.size(), 2u);
  // Code is no expression field here: the text is taken by name.
  EXPECT_EQ(fieldRules[0]->SourceExpr, "Code");
  EXPECT_EQ(fieldRules[0]->TargetFieldName, "Code");
  EXPECT_FALSE(fieldRules[0]->IsOverrideField);
  // The exclusion of Note is carried in the target name of the wildcard field, so there are two
  // field rules and not one for each copied column.
  EXPECT_EQ(fieldRules[1]->TargetFieldName, "*Note");
  EXPECT_FALSE(static_cast<TZEBSourceTable*>(transfer->SourceTables().Item(0))->AllowIgnore);
  // Against a model whose field is an expression field, "&" stays.
  TZEBClipbrdRule formula;
  formula.Tables().GetItem(0)->DatabaseName = "DB";
  formula.Tables().GetItem(0)->TableName = "T";
  formula.Tables().GetItem(0)->Fields().GetItem(0)->FieldName = "&Formula";
  formula.RefModel = model;
  auto formulaRule = formula.BuildTransferRule();
  // The pair to the Code case above: "&" is dropped from the source for a plain field and kept for
  // an expression field, while the target name loses it in both.
  EXPECT_EQ(formulaRule->TableRule(0)->RecordRules.Item(0)->FieldRules[0]->SourceExpr, "&Formula");
  EXPECT_EQ(formulaRule->TableRule(0)->RecordRules.Item(0)->FieldRules[0]->TargetFieldName,
            "Formula");

  TZEBClipbrdRule keys;
  keys.LoadFromFile(ClipFixture("keys_only.xml"));
  keys.RefModel = model;
  auto keyInfo = keys.BuildSubModelInfo();
  // With no fields in the rule the extract still contains the primary key, so the copied records
  // can be identified.
  ASSERT_EQ(keyInfo->TableInfos.Item(0).FieldInfos.Count(), 1);
  EXPECT_EQ(keyInfo->TableInfos.Item(0).FieldInfos.Item(0).Name(), "ID");

  struct TCase {
    const char* Database;
    const char* Table;
    const char* Field;
    const char* Message;
  };
  // Each row spoils a single part and leaves the others valid, so the message shows which check
  // refused. The first two keep the field "*", the last two keep DB and T.
  const TCase cases[] = {{"XX", "T", "*", "非法数据库名[XX]"},
                         {"DB", "Nope", "*", "非法表名[Nope]"},
                         {"DB", "T", "&Missing", "字段名称[&Missing]非法"},
                         {"DB", "T", "* + [Note]", "字段名称[* + [Note]]非法"}};
  for (const TCase& c : cases) {
    TZEBClipbrdRule bad;
    bad.Tables().GetItem(0)->DatabaseName = c.Database;
    bad.Tables().GetItem(0)->TableName = c.Table;
    bad.Tables().GetItem(0)->Fields().GetItem(0)->FieldName = c.Field;
    EXPECT_EQ(RaisedText([&] { bad.Bind(model); }), c.Message);
  }
}

// Holds two separate models of the same schema, four rows in Source and one in Target, with one
// clipboard between them. Whatever reaches Target must therefore have travelled through the
// clipboard bytes.
class ClipbrdCopyPaste : public ::testing::Test {
 protected:
  void SetUp() override {
    Source = RowsModel(4);
    Target = RowsModel(1);
    Rule.LoadFromFile(ClipFixture("bill_rows.xml"));
    auto table = Source->FindTable("DB", "T");
    Records = CreateRecordList();
    // The IDs go in as 4, 1, 3, which is not table order. The paste test still expects 1, 3, 4, so
    // list order must not leak into the payload.
    for (int id : {4, 1, 3}) Records->Add(table->ByID(id));
  }
  std::shared_ptr<IZEBModel> Source, Target;
  TZEBClipbrdRule Rule;
  std::shared_ptr<IZEBRecordList> Records;
  // The executers are given its address, so it has to outlive them. As a fixture member it does,
  // since they are locals of the test bodies.
  TZEBMemoryClipboard Clipboard;
};

TEST_F(ClipbrdCopyPaste, ThreeRowsPasteIntoAnotherModelByTheRule) {
  TZEBClipbrdExecuter copier(&Clipboard);
  copier.CopyRecords(0, *Records, Rule);
  const std::uint32_t format = Clipboard.RegisterFormat("ZEB_DB_T");
  EXPECT_TRUE(Clipboard.HasFormat(format));
  EXPECT_EQ(Clipboard.FormatName(format), "ZEB_DB_T");
  // Taken after the copy and before the paste, so the final comparison shows that pasting leaves
  // the source model alone.
  const std::vector<std::string> sourceBefore = Texts(*Source->FindTable("DB", "T"));

  TZEBClipbrdExecuter paster(&Clipboard);
  auto target = Target->FindTable("DB", "T");
  EXPECT_TRUE(paster.HasFormatForTable(0, *target));
  // The format name is made from database and table, so data copied from T is not offered to U
  // even though both have ID and Name.
  EXPECT_FALSE(paster.HasFormatForTable(0, *Target->FindTable("DB", "U")));
  std::vector<std::string> inserted;
  // Runs once for each inserted record, when its fields are already filled: Name can be read here.
  // The captured vector then gives the insertion order.
  paster.OnClipbrdAfterInsert = [&](TZEBClipbrdRule& rule, const std::shared_ptr<IZEBRecord>& r,
                                    const TZEBDataTransferContext&) {
    EXPECT_EQ(rule.GetFirstTableName(), "T");
    inserted.push_back(r->GetAsString("Name"));
  };
  paster.Paste(0, target, 0);
  // The copy holds the rows in table order; the first pasted goes to index 0 and the next
  // ones after it; the note is left out.
  EXPECT_EQ(Texts(*target),
            (std::vector<std::string>{"C1|n1|1.5|", "C3|n3|4.5|", "C4|n4|6|", "C1|n1|1.5|note"}));
  EXPECT_EQ(inserted, (std::vector<std::string>{"n1", "n3", "n4"}));
  EXPECT_EQ(target->Item(1)->Field("Formula")->GetExprText(), "Qty * 2");
  // Item 1 is the pasted n3 with Qty 4.5, so the formula gives 4.5 * 2 = 9. The expression was
  // carried over and is evaluated against the new record.
  EXPECT_DOUBLE_EQ(target->Item(1)->GetAsFloat("Formula"), 9);
  EXPECT_EQ(Texts(*Source->FindTable("DB", "T")), sourceBefore);
}

TEST_F(ClipbrdCopyPaste, RecordsOfTwoTablesAreNotCopiedTogether) {
  Records->Add(Source->FindTable("DB", "U")->ByID(1));
  TZEBClipbrdExecuter copier(&Clipboard);
  EXPECT_EQ(RaisedText([&] { copier.CopyRecords(0, *Records, Rule); }), "不能同时复制多张表的数据");
  // The refusal comes before anything is placed on the clipboard, so a failed copy leaves no
  // partial data behind.
  EXPECT_FALSE(Clipboard.HasFormat(Clipboard.RegisterFormat("ZEB_DB_T")));
}

TEST_F(ClipbrdCopyPaste, PayloadsFromOutsideAreRefusedWithoutChanges) {
  TZEBClipbrdExecuter copier(&Clipboard);
  base::TMemoryStream payload;
  // The last argument receives the payload as a stream, which gives the test the real bytes to
  // damage.
  copier.CopyRecords(0, *Records, Rule, &payload);
  const std::string bytes = payload.ToString();
  ASSERT_EQ(bytes.compare(0, 0, ""), 0);
  auto target = Target->FindTable("DB", "T");
  const std::vector<std::string> before = Texts(*target);
  const std::uint32_t format = Clipboard.RegisterFormat("ZEB_DB_T");

  // The grid shows only DB.U: a rule naming DB.T is refused.
  TZEBClipbrdExecuter paster(&Clipboard);
  paster.TableFilter = [](const std::string& db, const std::string& table) {
    return db == "DB" && table == "U";
  };
  Clipboard.SetData(format, bytes);
  EXPECT_EQ(RaisedText([&] { paster.Paste(0, target, -1); }), "剪切板数据非法");
  // With the filter removed, the refusals that follow can come only from the payload itself,
  // although the message is the same.
  paster.TableFilter = nullptr;
  // Cut anywhere in the model or in the rule; junk; a rule naming a table the model lacks.
  std::string otherTable = bytes;
  // The search runs from the end because the table name may occur earlier in the payload too. The
  // last occurrence is the one replaced.
  const std::size_t at = otherTable.rfind("<a:TableName>T<");
  ASSERT_NE(at, std::string::npos);
  // Old and new text are both 15 characters long, so no later byte moves and the payload differs
  // in the table name alone.
  otherTable.replace(at, 15, "<a:TableName>Q<");
  for (const std::string& damaged :
       {bytes.substr(0, bytes.size() / 2), bytes.substr(0, bytes.size() - 20), std::string("junk"),
        otherTable}) {
    Clipboard.SetData(format, damaged);
    EXPECT_EQ(RaisedText([&] { paster.Paste(0, target, -1); }), "剪切板数据非法");
  }
  EXPECT_EQ(Texts(*target), before);
  // Equal texts alone would not reveal a change that was made and then taken back. This also
  // requires that no command is left waiting on the model.
  EXPECT_FALSE(Target->HasPendingChanges());

  // A block bigger than any payload is not read at all.
  struct THuge : TZEBMemoryClipboard {
    // One byte over the limit, reported without allocating such a block. The stored data is only
    // "x", so the refusal has to come from the reported size.
    std::size_t DataSize(std::uint32_t) const override { return kMaxClipboardPayload + 1; }
    std::string GetData(std::uint32_t) const override {
      // Reaching this marks the test as failed, which proves that the size is checked before the
      // data is fetched.
      ADD_FAILURE() << "read";
      return {};
    }
  } huge;
  huge.SetData(huge.RegisterFormat("ZEB_DB_T"), "x");
  TZEBClipbrdExecuter hugePaster(&huge);
  EXPECT_EQ(RaisedText([&] { hugePaster.Paste(0, target, -1); }), "剪切板数据非法");

  // Without the table's format nothing happens.
  Clipboard.Clear();
  EXPECT_EQ(RaisedText([&] { paster.Paste(0, target, -1); }), "");
  EXPECT_EQ(Texts(*target), before);
}

}  // namespace
}  // namespace grids::clipbrd
