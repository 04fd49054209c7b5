/*
 * Checks what the formula tab is built from: the choice of report table, row heights, difference
 * flags, work-item expressions, stored quantities and entry texts. Tests that need tables share
 * FormulaTakeoffModel, which creates them empty except for one project information row; the others
 * pass plain values. TVPQFormulaSource joins the two inputs: ExprText and HasExprRows are run on
 * the model alone, with a null store, while ReadQtys also takes the quantities from an opened
 * store. The drawn element's ID links a stored record to the model, and the dictionary gives its
 * name and place.
 */
#include "ui/results/formula_view.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/file_utils.h"
#include "engine/engine_fixture.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "projects/qty_store.h"

namespace vpq {
namespace {

using Strings = std::vector<std::string>;
using zeb::TZEBDataType;
using zeb::test::AddData;

// The defaults let a test name only the fields it varies; two quantities built without a detail
// text agree in it.
TVPQFormulaQty Qty(const char* name, double qty, const char* expr, const char* unit = "m3",
                   const char* detail = "") {
  TVPQFormulaQty q;
  q.Name = name;
  q.Qty = qty;
  q.Expr = expr;
  q.DetailExpr = detail;
  q.Unit = unit;
  return q;
}

// A takeoff model with what the formula tab reads: project information, drawn elements,
// elements, the quantity dictionary and the work-item tables of both work modes.
std::shared_ptr<zeb::IZEBModel> FormulaTakeoffModel(int workMode, const char* billRule,
                                                    const char* normRule) {
  auto model = zeb::test::Engine()->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  // Creates a table with its key and hands back the schema, so that callers add only the fields of
  // their own.
  auto keyed = [&](const char* name) {
    auto schema = db->CreateTable(name)->Schema();
    zeb::test::AddKeyed(*schema);
    return schema;
  };
  auto info = keyed("ProjInfo");
  for (const char* f : {"WorkMode", "BillCalcRule", "NormCalcRule"})
    AddData(*info, f, TZEBDataType::dtInteger);
  AddData(*keyed("Element"), "ElementTypeID", TZEBDataType::dtInteger);
  AddData(*keyed("ElementDrawObj"), "ElementID", TZEBDataType::dtInteger);
  auto dict = keyed("QtyDict");
  AddData(*dict, "ElementTypeID", TZEBDataType::dtInteger);
  AddData(*dict, "Code", TZEBDataType::dtShortString);
  AddData(*dict, "Description", TZEBDataType::dtShortString);
  AddData(*keyed("ElementWorkQty"), "ElementID", TZEBDataType::dtInteger);
  // Work mode 1 reads these two tables, whose rows point straight at the element. Their code
  // columns have different names, "Code" and "_Code".
  for (const char* t : {"ElementBQWorkItem", "ElementNormWorkItem"}) {
    auto s = keyed(t);
    AddData(*s, "ElementID", TZEBDataType::dtInteger);
    AddData(*s, std::string(t) == "ElementBQWorkItem" ? "Code" : "_Code",
            TZEBDataType::dtShortString);
    AddData(*s, "QtyExpr", TZEBDataType::dtShortString);
  }
  // Work mode 0 reads these two instead. Their rows point at an ElementWorkQty row, and only that
  // row knows the element.
  for (const char* t : {"ElementBQWorkQtyItem", "ElementNormWorkQtyItem"}) {
    auto s = keyed(t);
    AddData(*s, "ElementWorkQtyID", TZEBDataType::dtInteger);
    AddData(*s, "Code", TZEBDataType::dtShortString);
    AddData(*s, "QtyExpr", TZEBDataType::dtShortString);
  }
  // The schema is complete before the state becomes Ready, and the first row is made only after
  // that.
  model->SetState(zeb::TZEBState::Ready);
  auto row = model->FindTable("Business", "ProjInfo")->NewRecord();
  row->SetAsInteger("WorkMode", workMode);
  // An empty text leaves the field unset, which lets a case tell a missing rule from the rule "0".
  if (*billRule) row->SetAsString("BillCalcRule", billRule);
  if (*normRule) row->SetAsString("NormCalcRule", normRule);
  model->FindTable("Business", "ProjInfo")->Append(row);
  return model;
}

std::shared_ptr<zeb::IZEBTable> T(zeb::IZEBModel& model, const char* name) {
  return model.FindTable("Business", name);
}

TEST(FormulaView, RuleKindsChooseTheReportTable) {
  struct TCase {
    const char* Bill;
    const char* Norm;
    std::int32_t Kind;
    // The value picks one of the two report tables; nullopt means that this kind of quantity has
    // none under the rules.
    std::optional<bool> BillTable, NormTable;
  } cases[] = {
      {"7", "8", 1, true, false},         {"7", "", 0, true, std::nullopt},
      {"", "8", 2, std::nullopt, false},  {"", "", 0, true, std::nullopt},
      {"0", "8", 2, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Bill) + "/" + c.Norm);
    // A rule of "0" counts like an unset one: "0" with "8" gives kind 2, as "" with "8" does. With
    // neither rule set the kind is 0, the same as for a bill rule alone.
    auto model = FormulaTakeoffModel(1, c.Bill, c.Norm);
    EXPECT_EQ(RuleKindOf(*model), c.Kind);
    EXPECT_EQ(ReportTableOf(TVPQQtyKind::qkBill, c.Kind), c.BillTable);
    EXPECT_EQ(ReportTableOf(TVPQQtyKind::qkNorm, c.Kind), c.NormTable);
  }
  EXPECT_EQ(FormulaModeOf(0), TVPQFormulaMode::fmDetail);
  EXPECT_EQ(FormulaModeOf(1), TVPQFormulaMode::fmExpr);
  EXPECT_EQ(FormulaModeOf(3), TVPQFormulaMode::fmExpr);
  EXPECT_EQ(FormulaModeOf(4), TVPQFormulaMode::fmNone);
}

TEST(FormulaView, LongFormulasGetTallerRows) {
  const std::string wide(13, 'x');
  // A line takes 24 narrow characters, and a wide one counts as two. A formula that fits keeps the
  // height passed in, here 7. A longer one gets 12 per rounded line but no less than 18: 66
  // characters are 2.75 lines, rounded to 3, so 36, while 30 round to one line and get 18.
  struct TCase {
    std::string Formula;
    std::int32_t Height;
  } cases[] = {
      {std::string(66, 'x'), 36},          // 2.75 lines
      {std::string(30, 'x'), 18},          // 1.25 rounds to one
      {std::string(24, 'x'), 7},           // fits: unchanged
      {std::string(36, 'x'), 24},          // 1.5 rounds to the even 2
      {std::string(60, 'x'), 24},          // 2.5 rounds to the even 2
      {"长度长度长度长度长度长度", 7},     // 12 wide characters fill one line
      {"长度长度长度长度长度长度长", 18},  // 13 do not
  };
  for (const auto& c : cases) EXPECT_EQ(FormulaRowHeight(c.Formula, 7), c.Height) << c.Formula;
}

TEST(FormulaView, DiffFlagsCompareQuantitiesOfTheSameName) {
  const TVPQFormulaQtys a{Qty("体积", 4.2, "L*S", "m3", "d1"), Qty("模板面积", 10, "A", "m2"),
                          Qty("长度", 3, "3", "m")};
  // The order is swapped against the other list, so pairing by position would fail.
  const TVPQFormulaQtys b{Qty("模板面积", 10.00001, "a", "M2"),
                          Qty("体积", 4.7, "L*S+0.5", "m3", "d2")};
  const auto flags = QtyDiffFlags(a, b);
  ASSERT_EQ(flags.size(), 3u);
  // The quantity, the expression and the detail differ, while the unit agrees.
  EXPECT_EQ(flags[0], (TVPQQtyDiffFlags{true, true, true, false, false}));
  // Texts ignore ASCII case; quantities compare as shown, to 4 decimals.
  EXPECT_EQ(flags[1], (TVPQQtyDiffFlags{false, false, false, false, false}));
  // Nothing in the other list has this name, so only the last flag is set and no field is
  // compared.
  EXPECT_EQ(flags[2], (TVPQQtyDiffFlags{false, false, false, false, true}));
  EXPECT_EQ(QtyDiffFlags(b, a)[1], flags[0]);
  // A side without quantities flags nothing.
  for (const auto& f : QtyDiffFlags(a, {})) EXPECT_EQ(f, TVPQQtyDiffFlags{});
  EXPECT_EQ(QtyEntryText(a[0]), "体积(m3)");
  EXPECT_EQ(QtyText(4.2), "4.2000");
}

TEST(FormulaView, ExpressionsOfTheCollectedCodesInBothWorkModes) {
  for (int workMode : {0, 1}) {
    SCOPED_TRACE(workMode);
    auto model = FormulaTakeoffModel(workMode, "7", "8");
    // Stores the same item in the tables of the current work mode, so that one list of
    // expectations serves both modes.
    auto add = [&](std::int32_t element, const char* code, const char* expr, bool bill = true) {
      if (workMode == 1) {
        zeb::test::Add(
            *T(*model, bill ? "ElementBQWorkItem" : "ElementNormWorkItem"),
            {{"ElementID", element}, {bill ? "Code" : "_Code", code}, {"QtyExpr", expr}});
      } else {
        // Each item gets a work row of its own, and its new ID is the only link from the item to
        // the element.
        auto work = zeb::test::Add(*T(*model, "ElementWorkQty"), {{"ElementID", element}});
        zeb::test::Add(*T(*model, bill ? "ElementBQWorkQtyItem" : "ElementNormWorkQtyItem"),
                       {{"ElementWorkQtyID", work->ID()}, {"Code", code}, {"QtyExpr", expr}});
      }
    };
    add(5, "010503002001", "TJ");
    add(5, "011702006001", "MBMJ");
    add(5, "010101", "CD");
    // Same code on another element; its expression must not turn up in the texts of element 5.
    add(6, "010503002001", "OTHER");
    add(5, "5-1", "NORM", false);
    // Expressions come from the model's tables, so no store is needed.
    TVPQFormulaSource source(model, nullptr);
    EXPECT_EQ(source.WorkMode(), workMode);
    struct TCase {
      const char* Codes;
      const char* Text;
    } cases[] = {
        {"010503002001", "TJ"},
        {"011702006001,010503002001", "TJ,MBMJ"},  // row order, not code order
        {"010503002001/011702006001", "TJ,MBMJ"},  // one entry joining two codes
        {"010503002001,010503002001", "TJ,TJ"},    // once per matching entry
        {"0105", ""},                              // no part of a code
        {"", ""},
    };
    for (const auto& c : cases)
      EXPECT_EQ(source.ExprText(5, TVPQQtyKind::qkBill, c.Codes), c.Text) << c.Codes;
    EXPECT_EQ(source.ExprText(5, TVPQQtyKind::qkNorm, "5-1"), "NORM");
    // Element 6 has a bill row but no norm row, and element 7 has no rows at all, so both the
    // element and the kind must count.
    EXPECT_TRUE(source.HasExprRows(6, TVPQQtyKind::qkBill));
    EXPECT_FALSE(source.HasExprRows(6, TVPQQtyKind::qkNorm));
    EXPECT_FALSE(source.HasExprRows(7, TVPQQtyKind::qkBill));
  }
  // Work mode 2 gives an empty text and does not fail; this model has no item rows.
  EXPECT_EQ(TVPQFormulaSource(FormulaTakeoffModel(2, "7", ""), nullptr)
                .ExprText(5, TVPQQtyKind::qkBill, "x"),
            "");
}

TEST(FormulaView, ReportQuantitiesComeInDictionaryOrder) {
  auto model = FormulaTakeoffModel(1, "7", "");
  zeb::test::Add(*T(*model, "Element"), {{"ElementTypeID", 15}});
  const auto element = T(*model, "Element")->Item(0)->ID();
  const auto edo = zeb::test::Add(*T(*model, "ElementDrawObj"), {{"ElementID", element}})->ID();
  // Code "TJ" is listed for two element types. The element is of type 15, so its name must come
  // from the last entry, not from the first one found.
  const std::pair<int, const char*> dict[] = {{25, "TJ"}, {15, "CD"}, {15, "MBMJ"}, {15, "TJ"}};
  const char* names[] = {"柱体积", "长度", "模板面积", "体积"};
  for (std::size_t i = 0; i < std::size(dict); ++i)
    zeb::test::Add(
        *T(*model, "QtyDict"),
        {{"ElementTypeID", dict[i].first}, {"Code", dict[i].second}, {"Description", names[i]}});

  // The temporary name is used for a folder, so whatever stands at that path is removed first.
  const std::string folder = base::GetTempFile(base::GetTempPath(), "formula");
  std::filesystem::remove(folder);
  std::filesystem::create_directories(folder);
  auto store = mxt::TMXTEDOQtyManagerFactory::CreateForBuild("9.1.0.3100");
  store->Open(folder + "/ProjData.Qty");
  {
    // The inner block ends the writer's life before the store it writes to is closed.
    mxt::TMXTEDOQtyStoreWriter writer(*store);
    // The records are written out of dictionary order, and "XX" is in no dictionary entry.
    const std::tuple<const char*, double, const char*> records[] = {
        {"TJ", 4.2, "4.2"}, {"XX", 1, "1"}, {"CD", 3, "3"}, {"MBMJ", 12.5, "12.5"}};
    for (const auto& [code, qty, expr] : records) {
      mxt::TMXTReportQtyRecord r;
      // Records are kept under the drawn element's ID, not the element's.
      r.Id = edo;
      r.Code = code;
      r.Quantity = qty;
      r.Expression = expr;
      r.Expression2 = std::string("detail ") + expr;
      r.Text2 = "m";
      writer.AddReportQty(true, r);
    }
  }
  store->Close();
  // Opened again so that the quantities are read back from what was saved.
  store->Open(folder + "/ProjData.Qty");
  TVPQFormulaSource source(model, store.get());
  const auto qtys = source.ReadQtys(edo, TVPQQtyKind::qkBill);
  Strings order;
  for (const auto& q : qtys) order.push_back(q.Name + "=" + q.Expr + "|" + q.DetailExpr);
  // The dictionary rows of type 15 set the order: CD, MBMJ, TJ. "XX" has no entry, so it goes last
  // and shows its code as the name.
  EXPECT_EQ(order, (Strings{"长度=3|detail 3", "模板面积=12.5|detail 12.5", "体积=4.2|detail 4.2",
                            "XX=1|detail 1"}));
  // Rules of bill quantities only: no norm quantities.
  EXPECT_TRUE(source.ReadQtys(edo, TVPQQtyKind::qkNorm).empty());
  // Closed before the folder goes, since some platforms refuse to delete a file that is open.
  store->Close();
  std::filesystem::remove_all(folder);
}

TEST(FormulaView, EntryTextsAndFinishNames) {
  EXPECT_EQ(ElementEntryText("KL1", 12, "A-B/1"), "KL1 (12) A-B/1");
  EXPECT_EQ(PartEntryText("KL1-1", 13), "KL1-1 (13)");
  EXPECT_EQ(FinishEdoEntryText(40, "1/A"), "(40)1/A");
  // Reads back the ID that FinishEdoEntryText put in front. The parentheses are required, and they
  // must hold a number.
  EXPECT_EQ(FinishEntryID("(40)1/A"), 40);
  EXPECT_FALSE(FinishEntryID("40"));
  EXPECT_FALSE(FinishEntryID("(x)"));
  // The name is the part between the two "^$" marks, and what follows them is dropped. A text
  // without marks is returned whole.
  EXPECT_EQ(FinishNameOf("^$楼地面-办公室^$;17"), "楼地面-办公室");
  EXPECT_EQ(FinishNameOf("plain"), "plain");
}

}  // namespace
}  // namespace vpq
