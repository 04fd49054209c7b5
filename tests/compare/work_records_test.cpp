/*
 * Checks how bill and norm rows are turned into records and match keys. The first tests split
 * codes and build feature texts from plain values. The later ones read rows of two sample models,
 * one per storage layout, through the bill and norm lists and pass the records on to the key
 * generator. Feature data in older, current and damaged form is built in memory, written into a
 * bill row and read back through the same list.
 */
#include "compare/work_records.h"

#include <gtest/gtest.h>

#include "base/format.h"
#include "base/stream.h"
#include "compare/match_keys.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/model_stream.h"
#include "projects/container_fixture.h"

namespace vpq {
namespace {

TEST(BillCode, SplitsByDatabaseAndPrefix) {
  struct TCase {
    const char* Code;
    int MainLength;
    const char* Main;
    const char* Sequence;
    const char* Prefix;
    // A hint telling how many sequence digits are expected, given even when nothing is wrong.
    // Actual complaints are collected in Prompts.
    const char* Message;
    std::vector<std::string> Prompts;
  };
  // The main code length depends on the number passed in: 1177 gives ten digits, which leaves two
  // for the sequence, and 5 gives nine, which leaves three.
  const int l1177 = TWorkCommon::CodeLength(1177);
  const int l5 = TWorkCommon::CodeLength(5);
  // A trade prefix overrides the length passed in: with 9 given, the third case still splits into
  // eight digits and two, the fourth into three and three. A sequence of zeros counts as none. A
  // non-numeric one is dropped with a prompt, whereas one of the wrong length is kept with a
  // prompt.
  const TCase cases[] = {
      {"010401003012", l1177, "0104010030", "12", "", "请输入两位顺序码", {}},
      {"010401003012", l5, "010401003", "012", "", "请输入三位顺序码", {}},
      {"沪措0104010305", 9, "01040103", "05", "沪措", "请输入两位顺序码", {}},
      {"陕补001007", 9, "001", "007", "陕补", "请输入三位顺序码", {}},
      {"010401003000", l5, "010401003", "", "", "请输入三位顺序码", {}},
      {"0104010030A1", l1177, "0104010030", "", "", "请输入两位顺序码", {"顺序码必须是数字"}},
      {"01040100312345", l5, "010401003", "12345", "", "请输入三位顺序码", {"请输入三位顺序码"}},
      {"abc", 9, "", "", "", "请输入三位顺序码", {}},
  };
  EXPECT_EQ(TWorkCommon::CodeLength(91), 10);
  for (const auto& c : cases) {
    std::string main, message, sequence, prefix;
    // Made anew for each case, so that prompts do not carry over. The call returns true even in
    // the cases that raise one.
    TBillCodePrompts prompts{true, {}};
    EXPECT_TRUE(
        TWorkCommon::CheckBillCode(c.Code, c.MainLength, main, message, sequence, prefix, prompts));
    EXPECT_EQ(main, c.Main) << c.Code;
    EXPECT_EQ(sequence, c.Sequence) << c.Code;
    EXPECT_EQ(prefix, c.Prefix) << c.Code;
    EXPECT_EQ(message, c.Message) << c.Code;
    EXPECT_EQ(prompts.Texts, c.Prompts) << c.Code;
  }
}

TEST(BillCode, PrefixesSequenceNumbersAndSmallRules) {
  std::string prefix, rest;
  TWorkCommon::SplitTradePrefix("[12]010401003", prefix, rest);
  EXPECT_EQ(prefix, "[12]");
  EXPECT_EQ(rest, "010401003");
  // Without a closing bracket there is no prefix and the text stays whole. The call must also
  // clear the prefix left in the variable by the call before.
  TWorkCommon::SplitTradePrefix("[12010401003", prefix, rest);
  EXPECT_EQ(prefix, "");
  EXPECT_EQ(rest, "[12010401003");

  TBillCodePrompts prompts{true, {}};
  // The first code has no digits beyond its nine, so the number comes from the second one, 002. In
  // the next call the first code has 12 beyond ten digits and the second code is not needed.
  EXPECT_EQ(TWorkCommon::SequenceNumber(5, "[1]010401003", "[1]010401003002", prompts), 2);
  EXPECT_EQ(TWorkCommon::SequenceNumber(1177, "010401003012", "x", prompts), 12);
  EXPECT_EQ(TWorkCommon::SequenceNumber(-1, "010401003012", "x", prompts), 0);
  EXPECT_TRUE(prompts.Texts.empty());

  // In 12-3 the digits before the dash are the number. Digits alone, a leading letter and an empty
  // text fall back to 1, so the result can be used as a factor.
  const std::pair<const char*, int> leading[] = {{"12-3", 12}, {"123", 1}, {"A1", 1}, {"", 1}};
  for (const auto& [code, n] : leading) EXPECT_EQ(MXTWorkCommon::LeadingNumber(code), n) << code;
  std::string unit = "10m3";
  MXTWorkCommon::StripLeadingDigits(unit);
  EXPECT_EQ(unit, "m3");
  // An empty text passes as well, so a caller that needs at least one digit has to test for that
  // separately.
  EXPECT_TRUE(MXTWorkCommon::IsAllDigits(""));
  EXPECT_FALSE(MXTWorkCommon::IsAllDigits("1a"));
  EXPECT_TRUE(MXTWorkCommon::SameTrimmedText(" Ab ", "aB"));

  // Types 3 and 5 share kind 2 and type 1 has its own; the even types listed give 0.
  const std::pair<int, int> kinds[] = {{0, 0}, {1, 1}, {2, 0}, {3, 2}, {4, 0}, {5, 2}, {6, 0}};
  for (const auto& [type, kind] : kinds) EXPECT_EQ(TNormList::ItemKindOf(type), kind) << type;
}

TEST(BQSpec, FeatureText) {
  TBQSpec spec;
  // The last value of each item decides whether it appears in the text for output. The numbers
  // count the items shown, so the second feature becomes number 1 when the first is left out.
  spec.Items = {{1, "砖品种", "标准砖", false}, {2, "砂浆", "M5", true}, {-1, "备注", "", true}};
  EXPECT_EQ(spec.GetText(true), "\r\n  1、砂浆: M5\r\n  2、备注: ");
  spec.Numbered = false;
  // Passing false shows the items not meant for output too. Without numbering, an item with an
  // empty value also loses its colon, unlike in the numbered text above.
  EXPECT_EQ(spec.GetText(false), "\r\n  砖品种: 标准砖\r\n  砂浆: M5\r\n  备注");
  // Line breaks and tabs are removed, while the blank and the Chinese character stay.
  EXPECT_EQ(TBQSpec::RemoveControlChars("a\r\n\tb 中"), "ab 中");
}

// Side A keeps work quantities (layout 0), side B work items (layout 1); both carry items of
// elements without drawing.
TEST(WorkRecords, ReadFromBothSampleSides) {
  for (const auto& [side, layout] : {std::pair{"A", 0}, std::pair{"B", 1}}) {
    SCOPED_TRACE(side);
    auto model = mxt::test::LoadSampleModel(side);
    // The lists are told the layout by the caller, so the test first makes sure that it is the one
    // the sample really has.
    ASSERT_EQ(model->FindTable("Business", "ProjInfo")->Item(0)->GetAsInteger("WorkMode"), layout);
    TBillList bills(model, static_cast<std::uint8_t>(layout));
    TNormList norms(model, static_cast<std::uint8_t>(layout));
    const char* billTable = layout == 0 ? "ElementBQWorkQtyItem" : "ElementBQWorkItem";
    const char* normTable = layout == 0 ? "ElementNormWorkQtyItem" : "ElementNormWorkItem";

    auto billRows = model->FindTable("Business", billTable);
    ASSERT_GT(billRows->Count(), 0);
    int withFeatures = 0;
    for (int i = 0; i < billRows->Count(); ++i) {
      // The second argument is the caller's own number for the row and comes back as the sequence
      // number.
      auto r = bills.CreateRecord(*billRows->Item(i), 7);
      EXPECT_TRUE(r->FromModel);
      EXPECT_EQ(r->SequenceNo, 7);
      EXPECT_EQ(r->Code, billRows->Item(i)->GetAsString("Code"));
      EXPECT_FALSE(r->Unit.empty());
      EXPECT_FALSE(r->TradeName.empty());
      EXPECT_TRUE(r->Spec.Error.empty()) << r->Spec.Error;
      if (!r->Spec.Items.empty()) {
        ++withFeatures;
        EXPECT_EQ(r->Spec.Items[0].Name, "项目名称");
        EXPECT_TRUE(r->Spec.GetText(true).starts_with("\r\n  1、项目名称: "));
      }
      const std::string key = TVPQKeyGenerator::BillKeyOf(*r);
      // The key must be free of single quotes.
      EXPECT_EQ(key.find('\''), std::string::npos);
      EXPECT_TRUE(key.find(r->Code) != std::string::npos) << key;
    }
    EXPECT_EQ(withFeatures, billRows->Count());

    auto normRows = model->FindTable("Business", normTable);
    ASSERT_GT(normRows->Count(), 0);
    for (int i = 0; i < normRows->Count(); ++i) {
      auto r = norms.CreateRecord(*normRows->Item(i));
      ASSERT_NE(r, nullptr);
      EXPECT_FALSE(r->Code.empty());
      EXPECT_EQ(r->Kind, 0);
      // Norm rows of the work item layout refer to the bill they belong to.
      if (layout == 1) {
        EXPECT_GT(r->OwnerBillID, 0);
      }
    }

    // Items of elements without drawing.
    auto nmBills = model->FindTable("Business", "NMElementBQWorkQtyItem");
    auto nmNorms = model->FindTable("Business", "NMElementNormWorkQtyItem");
    ASSERT_EQ(nmBills->Count(), 4);
    auto bill = bills.CreateRecord(*nmBills->Item(0), 1);
    // These rows come from a table of their own that both layouts share, and the record notes that
    // they were not drawn.
    EXPECT_FALSE(bill->FromModel);
    EXPECT_TRUE(bill->MeasureItem);
    EXPECT_EQ(bill->Unit, "项");
    EXPECT_EQ(TVPQKeyGenerator::BillKeyOf(*bill), "-1;-1;011703001001;垂直运输;项;-1;");
    auto norm = norms.CreateRecord(*nmNorms->Item(0));
    ASSERT_NE(norm, nullptr);
    EXPECT_FALSE(norm->FromModel);
    EXPECT_EQ(norm->Code, "17-1");
    EXPECT_EQ(TVPQKeyGenerator::NormKeyOf(*norm), "-1;-1;17-1;垂直运输;项;0");

    // Rows of other tables.
    auto element = model->FindTable("Business", "Element")->Item(0);
    // A row of an unrelated table is answered differently by the two lists: the norm list returns
    // null, the bill list throws. Callers have to be ready for each.
    EXPECT_EQ(norms.CreateRecord(*element), nullptr);
    EXPECT_THROW(bills.CreateRecord(*element, 1), std::exception);
  }
}

// A list that keeps its lookups reads rows of tables of different layouts in turn (drawn
// elements' items, then those of elements without drawing, and back) as a fresh list does.
TEST(WorkRecords, AListKeepingItsLookupsReadsTablesInTurnAsAFreshOne) {
  // Puts the compared fields into one text, so that a difference shows up next to the other values
  // of the record.
  const auto fields = [](const TBillRecord& r) {
    return base::Format("%d|%s|%s|%s|%d|%d|%d|%d|%d|%s|%d|%d|%s|%d|%s",
                        {r.WorkQtyItemID, r.Code, r.Description, r.Unit, r.ID, r.DBID, r.DBItemID,
                         r.MeasureItem, static_cast<int>(r.Kind), r.QtyExpr, r.OwnerBQID, r.TradeID,
                         r.TradeName, r.FromModel, r.Spec.GetText(false)});
  };
  for (const auto& [side, layout] : {std::pair{"A", 0}, std::pair{"B", 1}}) {
    SCOPED_TRACE(side);
    auto model = mxt::test::LoadSampleModel(side);
    auto drawn =
        model->FindTable("Business", layout == 0 ? "ElementBQWorkQtyItem" : "ElementBQWorkItem");
    auto undrawn = model->FindTable("Business", "NMElementBQWorkQtyItem");
    ASSERT_GE(drawn->Count(), 2);
    ASSERT_GE(undrawn->Count(), 2);
    TBillList kept(model, static_cast<std::uint8_t>(layout));
    kept.KeepTradeNames();
    // The order switches from drawn to undrawn twice and back once. A field position remembered
    // from one table and used on the other would give a result that differs from the fresh list.
    for (const auto& row : {drawn->Item(0), undrawn->Item(0), drawn->Item(1), undrawn->Item(1)}) {
      TBillList fresh(model, static_cast<std::uint8_t>(layout));
      EXPECT_EQ(fields(*kept.CreateRecord(*row, 1)), fields(*fresh.CreateRecord(*row, 1)));
    }
  }
}

TEST(WorkRecords, SequenceTextFromThePricedCode) {
  auto model = mxt::test::LoadSampleModel("B");
  auto row = model->FindTable("Business", "ElementBQWorkItem")->Item(0);
  // Builds a small pricing model with the two fields the lookup needs. The fields are added before
  // the model is set to ready, and rows afterwards.
  auto pricing = mxt::test::Engine()->CreateModel(false);
  auto& fields = pricing->CreateDatabase("PCW")->CreateTable("BQItem")->Schema()->Fields();
  fields.Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
  fields.Add(zeb::TZEBFieldKind::fkNormalData, "Code", zeb::TZEBDataType::dtString);
  pricing->SetState(zeb::TZEBState::Ready);
  auto priced = pricing->FindTable("PCW", "BQItem")->NewRecord();
  // The priced row is found through its ID, so it takes that of the bill row.
  priced->SetID(row->GetAsInteger("ID"));
  pricing->FindTable("PCW", "BQItem")->Append(priced);

  struct TCase {
    const char* Code;
    int Type;
    const char* Priced;
    const char* Expected;
  };
  // The text is what follows the bill code in the priced code. A bracketed prefix is skipped for
  // type 2 but not for type 0, and type 1 gets no text. A different code, or one with nothing
  // after it, also gives an empty text.
  const TCase cases[] = {
      {"010401003", 0, "010401003002", "002"}, {"010401003", 2, "[3]010401003002", "002"},
      {"010401003", 0, "[3]010401003002", ""}, {"010401003", 1, "010401003002", ""},
      {"010401004", 0, "010401003002", ""},    {"010401003", 0, "010401003", ""},
  };
  for (const auto& c : cases) {
    row->SetAsString("Code", c.Code);
    row->SetAsInteger("BQItemType", c.Type);
    priced->SetAsString("Code", c.Priced);
    model->TakePendingCommand();
    pricing->TakePendingCommand();
    EXPECT_EQ(TBillGenerator::SequenceTextIn(pricing.get(), row.get()), c.Expected) << c.Priced;
  }
  // A null pricing model or bill row is allowed and gives an empty text.
  EXPECT_EQ(TBillGenerator::SequenceTextIn(nullptr, row.get()), "");
  EXPECT_EQ(TBillGenerator::SequenceTextIn(pricing.get(), nullptr), "");
}

// A feature stream in the layout before "ManualInputFlag" (withManualFlag false) or the
// current one.
std::string SpecStream(bool withManualFlag) {
  auto model = CreateBQSpecModel(withManualFlag);
  model->SetState(zeb::TZEBState::Ready);
  auto table = model->FindTable("DB", "BQSpec");
  for (int id : {4, 5}) {
    auto record = table->NewRecord();
    record->SetID(id);
    // The blanks and the tab around name and value are there to be stripped: the expected text
    // reads 砂浆: M5.
    record->SetAsString("Description", id == 4 ? " 砂浆 " : "备注");
    record->SetAsString("BQSpecValID", " M5\t");
    record->SetAsBoolean("OutputFlag", id == 4);
    // The older layout lacks this field, so it may be set only when the model was created with it.
    if (withManualFlag) record->SetAsBoolean("ManualInputFlag", id == 5);
    table->Append(record);
  }
  base::TMemoryStream stream;
  zeb::TZEBTableStreamBuilder::WriteData(stream, *table);
  model->TakePendingCommand();
  // The size is passed along because the stream is binary and may contain zero bytes.
  return std::string(stream.Data(), static_cast<std::size_t>(stream.Size()));
}

TEST(BQSpec, StoredLayouts) {
  auto model = mxt::test::LoadSampleModel("B");
  auto row = model->FindTable("Business", "ElementBQWorkItem")->Item(0);
  TBillList bills(model, 1);
  // Each call overwrites the same bill row and reads it again, so the returned records have to
  // hold their own values: the first one is still compared after the second load.
  auto load = [&](const std::string& bytes) {
    row->SetValue("BQSpecInfo", base::Variant::FromBytes(bytes));
    model->TakePendingCommand();
    return bills.CreateRecord(*row, 1);
  };

  auto current = load(SpecStream(true));
  EXPECT_TRUE(current->Spec.Error.empty()) << current->Spec.Error;
  ASSERT_EQ(current->Spec.Items.size(), 2u);
  EXPECT_EQ(current->Spec.Items[0].BQSpecID, 4);
  // A feature entered by hand is read with -1 in place of its stored ID 5. In the older layout,
  // which has no such flag, the 5 is kept.
  EXPECT_EQ(current->Spec.Items[1].BQSpecID, -1);
  EXPECT_EQ(current->Spec.GetText(true), "\r\n  1、砂浆: M5");

  // The oldest layout is converted and read (no hand-entered flag there); a cut stream is
  // reported and the item stays.
  auto old = load(SpecStream(false));
  EXPECT_TRUE(old->Spec.Error.empty()) << old->Spec.Error;
  ASSERT_EQ(old->Spec.Items.size(), 2u);
  EXPECT_EQ(old->Spec.Items[1].BQSpecID, 5);
  EXPECT_EQ(old->Spec.GetText(true), "\r\n  1、砂浆: M5");
  // The converted features enter the bill's match key as the current layout's do.
  EXPECT_EQ(TVPQKeyGenerator::BillKeyOf(*old), TVPQKeyGenerator::BillKeyOf(*current));
  // The keys would also match if both left the features out, so this makes sure that the feature
  // text is part of them.
  EXPECT_NE(TVPQKeyGenerator::BillKeyOf(*old).find("砂浆"), std::string::npos);
  // Nine bytes are not a complete stream. The record is still returned with its code, has no
  // features, and carries the error text.
  auto cut = load(SpecStream(true).substr(0, 9));
  EXPECT_TRUE(cut->Spec.Items.empty());
  EXPECT_TRUE(cut->Spec.Error.starts_with("编码为 " + cut->Code + " 的项目特征数据错误，请检查"))
      << cut->Spec.Error;
}

}  // namespace
}  // namespace vpq
