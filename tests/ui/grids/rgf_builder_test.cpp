/*
 * Builds small in-memory models and checks the property sheets that BuildRGFSettings makes from
 * them, a full and a compact one per type code, and the plain row list of BuildRGFRows. AddTable
 * and Props write the schema, with each property's flags given as one text of key=value parts. A
 * test model gets its tables first, then goes through Load and Ready, then gets its type records,
 * and only then does the builder run. The fixture serves the tests that share the TakeoffModel
 * schema; tests that need other columns build their own model. The last test also binds a built
 * sheet to a grid with records.
 */
#include "ui/grids/rgf_builder.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/engine_loader.h"
#include "platform/zeb_classes.h"
#include "ui/grids/grid_control.h"
#include "ui/grids/grid_rules.h"
#include "ui/grids/record_grid.h"
#include "ui/grids/record_grid_setting.h"

namespace grids {
namespace {

using zeb::TZEBDataType;
using zeb::TZEBFieldKind;

struct TFieldDef {
  const char* Name;
  TZEBFieldKind Kind;
  TZEBDataType Type;
  const char* Alias;
  const char* ExtProps;  // empty: none
};

// Joins the flags into one property text: Props("True", "m", 3) gives VisibleFlag=True |
// PublicFlag=True | Unit=m | ReadOnlyFlag=False | OrderNum=3. The extra text is appended as it is,
// so it must bring its own leading separator.
std::string Props(const std::string& visible, const std::string& unit, int order,
                  const std::string& readOnly = "False", const std::string& extra = "") {
  return "VisibleFlag=" + visible + " | PublicFlag=True | Unit=" + unit +
         " | ReadOnlyFlag=" + readOnly + " | OrderNum=" + std::to_string(order) + extra;
}

// Adds the ID primary key ahead of the listed columns, so callers leave it out of their lists. An
// empty ExtProps text adds no flags; the pointer itself must not be null, as its first character
// is read.
void AddTable(zeb::IZEBDatabase& db, const std::string& name,
              const std::vector<TFieldDef>& fields) {
  auto table = db.CreateTable(name);
  auto& f = table->Schema()->Fields();
  f.Add(TZEBFieldKind::fkPrimaryKey, "ID");
  for (const auto& def : fields) {
    auto field = f.Add(def.Kind, def.Name, def.Type);
    field->SetAlias(def.Alias);
    if (*def.ExtProps) field->ExtPropDefs()->SetAsText(def.ExtProps);
  }
}

// A takeoff model of two types: "Wall" with both property tables, "Bare" with none.
std::shared_ptr<zeb::IZEBModel> TakeoffModel() {
  auto model = zeb::ZEBEngineUtils::GetEngine("")->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  AddTable(*db, "ElementTypeDict",
           {{"Code", TZEBFieldKind::fkNormalData, TZEBDataType::dtShortString, "编码", ""}});
  const auto integer = TZEBDataType::dtInteger;
  const auto normal = TZEBFieldKind::fkNormalData;
  AddTable(*db, "Element",
           {{"ElementPID", normal, integer, "父", ""},
            {"UnitFlag", normal, TZEBDataType::dtBoolean, "单元", ""},
            {"Description", normal, TZEBDataType::dtShortString, "名称", ""},
            {"Remark", normal, TZEBDataType::dtShortString, "备注", ""}});
  // Reaches Len through its table and a sub-query on ElementID. The full sheet keeps this text,
  // and the compact sheet must reduce it to Len > 0.
  const std::string lenShown = "Wall_GEO.Len[ElementID = ?ElementID] > 0";
  // The entries line up with the Wall_GEO columns from Len on. The order numbers differ from the
  // column order, so a sheet that merely followed the schema would fail: Thick is the sixth entry
  // but has number 2 and must come before Len with 3.
  static std::string geo[] = {
      Props("True", "m", 3),
      Props("True", "m2", 4),
      Props("True", "m", 5),
      Props("False", "mm", 1),
      Props(lenShown, "m3", 6),
      Props("True", "mm", 2),
      Props("True", "mm", 7, "Wall_MXT.Locked[ElementID=?ElementID].Sum > 0"),
      Props("True", "mm", 8, "True", " | DisplayName='标''高'"),
      ""};
  AddTable(*db, "Wall_GEO",
           {{"ElementID", normal, integer, "构件", ""},
            {"Len", normal, integer, "长度", geo[0].c_str()},
            {"Area", normal, integer, "面积", geo[1].c_str()},
            {"Vol", TZEBFieldKind::fkNullExprData, integer, "体积", geo[2].c_str()},
            {"Hidden", normal, integer, "隐藏", geo[3].c_str()},
            {"Shown", normal, integer, "条件", geo[4].c_str()},
            {"Thick", normal, TZEBDataType::dtFloat, "厚度", geo[5].c_str()},
            {"Kind", TZEBFieldKind::fkEnum, integer, "类'型", geo[6].c_str()},
            {"TopElev", normal, integer, "顶标高", geo[7].c_str()},
            {"NoProps", normal, integer, "无", ""}});
  static std::string mxt[] = {Props("True", "mm", 1), Props("True", "mm", 9)};
  AddTable(*db, "Wall_MXT",
           {{"ElementID", normal, integer, "构件", ""},
            {"Thick", normal, TZEBDataType::dtFloat, "厚", mxt[0].c_str()},
            {"Locked", normal, integer, "锁", mxt[1].c_str()}});
  model->SetState(zeb::TZEBState::Load);
  model->SetState(zeb::TZEBState::Ready);
  auto types = model->FindTable("Business", "ElementTypeDict");
  // A type's code is also the prefix of its property tables: Wall finds Wall_GEO and Wall_MXT,
  // Bare finds neither.
  for (const char* code : {"Wall", "Bare"}) {
    auto row = types->NewRecord();
    row->SetAsString("Code", code);
    types->Append(row);
  }
  return model;
}

class RGFBuilder : public ::testing::Test {
 protected:
  void SetUp() override {
    Model = TakeoffModel();
    BuildRGFSettings(*Model, true, true, &Full, &Compact);
  }
  // The row whose value cell edits the field, or -1.
  static int RowOf(const TZEBRecordGridSetting& s, const std::string& edit) {
    for (int r = 0; r < s.GetRowCount(); ++r)
      if (s.GetCellSetting(1, r)->GetEditFieldName() == edit) return r;
    return -1;
  }
  std::shared_ptr<zeb::IZEBModel> Model;
  TRGFSettingHash Full, Compact;
};

TEST_F(RGFBuilder, FullSheetHasHeaderElementRowsAroundOrderedPropertyRows) {
  ASSERT_EQ(Full.size(), 2u);
  ASSERT_EQ(Compact.size(), 2u);
  const auto& wall = *Full.at("Wall");
  EXPECT_EQ(wall.GetColCount(), 3);
  EXPECT_EQ(wall.GetFixedRows(), 1);
  EXPECT_FALSE(wall.GetShowAsTree() || wall.GetRowSizing() || wall.GetColMoving());
  EXPECT_EQ(wall.GetColWidthsText(), "103;183;30");
  EXPECT_EQ(wall.GetCellSetting(0, 0)->GetDisplayExpr(), "属性名称");
  EXPECT_EQ(wall.GetCellSetting(1, 0)->GetDisplayExpr(), "属性值");
  EXPECT_EQ(wall.GetCellSetting(2, 0)->GetDisplayExpr(), "附加");
  // The position in this list is the data source number of a cell: 0 for Element, 1 for Wall_GEO,
  // 2 for Wall_MXT. That is why the Thick cell below must report 2.
  ASSERT_EQ(wall.RecordSettings().GetCount(), 3);
  EXPECT_EQ(wall.RecordSettings().GetItem(0)->GetRefTableName(), "Element");
  EXPECT_EQ(wall.RecordSettings().GetItem(1)->GetRefTableName(), "Wall_GEO");
  EXPECT_EQ(wall.RecordSettings().GetItem(2)->GetRefTableName(), "Wall_MXT");
  // Rows by OrderNum; "Hidden" (VisibleFlag False) and "NoProps" (no flags) have none, and
  // Thick of both tables gives one row, from _MXT (OrderNum 1 before 2).
  std::vector<std::string> order;
  for (int r = 1; r < wall.GetRowCount(); ++r) {
    order.push_back(wall.GetCellSetting(1, r)->GetEditFieldName());
    EXPECT_EQ(wall.GetRowHeight(r), 20);
  }
  // Description and Remark come from Element and frame the property rows, which run by OrderNum 1,
  // 3, 4, 5, 6, 7, 8, 9. The enum column Kind is edited under the name &Kind.
  EXPECT_EQ(order, (std::vector<std::string>{"Description", "Thick", "Len", "Area", "Vol", "Shown",
                                             "&Kind", "TopElev", "Locked", "Remark"}));
  EXPECT_EQ(wall.GetCellSetting(1, RowOf(wall, "Thick"))->GetDataSourceID(), 2);
  EXPECT_EQ(wall.GetCellSetting(0, 1)->GetDisplayExpr(), "名称");
  EXPECT_EQ(wall.GetCellSetting(0, 1)->CellFormat().GetForeColor(), 0xFF0000u);

  const auto& bare = *Full.at("Bare");
  // The header plus Description and Remark, the rows a type gets without any property columns.
  EXPECT_EQ(bare.GetRowCount(), 3);
  EXPECT_EQ(bare.RecordSettings().GetCount(), 1);
  // With no property rows, even the alignment and drop-down rules that the compact Wall sheet has
  // are left out.
  EXPECT_EQ(Compact.at("Bare")->RecordSettings().GetItem(0)->Rules().GetRuleCount(), 0);
}

TEST_F(RGFBuilder, ValueCellsFollowKindUnitAndVisibility) {
  const auto& wall = *Full.at("Wall");
  // Len is stored in millimetres and shown in metres, so an entry is scaled back on saving: 2.5
  // becomes Int(2500).
  const std::string mSave = "Int(StrToFloat(@EditText) * 1000)";
  const std::string lenShown = "Wall_GEO.Len[ElementID = ?ElementID] > 0";
  // The unit sets the divisor in the display text: m gives 1000, m2 gives 1000000, m3 gives
  // 1000000000, and mm none. Of these rows only the two in m carry a save rule. Vol is a
  // fkNullExprData column, so its rule also turns an emptied cell into nullInteger instead of
  // handing '' to StrToFloat.
  struct TCase {
    const char* Edit;
    const char* Label;
    const char* Display;
    std::string SaveRule;
    std::string Visible;
    bool EditIsDisplay;
  } cases[] = {
      {"Len", "长度", "=Len/1000", mSave, "", true},
      {"Area", "面积", "=Area/1000000", "", "", true},
      {"Vol", "体积", "=Vol/1000",
       "iif(@EditText <> '', Int(StrToFloat(@EditText) * 1000), nullInteger)", "", true},
      {"Shown", "条件", "=Shown/1000000000", "", lenShown, true},
      {"&Kind", "类'型", "=&Kind", "", "", true},
      {"TopElev", "='标''高'", "=TopElev", "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Edit);
    const int row = RowOf(wall, c.Edit);
    // Rejects both -1 for a missing row and 0 for the header before the number is used as an
    // index.
    ASSERT_GT(row, 0);
    EXPECT_EQ(wall.GetCellSetting(0, row)->GetDisplayExpr(), c.Label);
    const auto* value = wall.GetCellSetting(1, row);
    EXPECT_EQ(value->GetDisplayExpr(), c.Display);
    EXPECT_EQ(value->GetSaveRule(), c.SaveRule);
    EXPECT_EQ(value->GetEditTextIsDisplayText(), c.EditIsDisplay);
    // All three cells carry the same condition, so the row is shown or hidden as a whole.
    for (int col = 0; col < 3; ++col)
      EXPECT_EQ(wall.GetCellSetting(col, row)->GetVisibleCondition(), c.Visible);
  }
  EXPECT_EQ(wall.GetCellSetting(1, RowOf(wall, "Vol"))->GetNullValDisplayStr(), "(%s)");
}

TEST_F(RGFBuilder, ReadOnlyRowsGetLockAndGreyRulesWithQuotesDoubled) {
  const auto& rules = Full.at("Wall")->RecordSettings().GetItem(1)->Rules();
  // Rules are found by name, which is the column's alias plus a suffix: 灰显 for the grey font, 只读
  // for the lock. A missing rule gives null.
  auto find = [&](const std::string& name) -> const TZEBGridRule* {
    for (int i = 0; i < rules.GetRuleCount(); ++i)
      if (rules.GetRule(i)->GetName() == name) return rules.GetRule(i);
    return nullptr;
  };
  const auto* grey = find("类'型灰显");
  ASSERT_NE(grey, nullptr);
  // A sub-query with its sum compiles over Wall_GEO: the rule keeps the text; the compact
  // sheet keeps the stripped text (below).
  EXPECT_EQ(grey->GetRecordCondition(), "Wall_MXT.Locked[ElementID=?ElementID].Sum > 0");
  // The two halves cover both cells of the row: the value by its field name, without the & used
  // for editing, and the caption by its display text. The quote in 类'型 is doubled because the text
  // stands inside a quoted literal.
  EXPECT_EQ(grey->GetFieldCondition(), "(FieldName = 'Kind') or (DisplayExpr = '类''型')");
  // The cast is valid only because the 灰显 rules are font rules. 8421504 is 0x808080, equal parts
  // of red, green and blue.
  EXPECT_EQ(static_cast<const TZEBFontRule*>(grey)->GetFontColor(), 8421504u);
  const auto* elevGrey = find("顶标高灰显");
  ASSERT_NE(elevGrey, nullptr);
  // The caption ='标''高' already holds a doubled quote, so doubling again turns the inner pair into
  // four.
  EXPECT_EQ(elevGrey->GetFieldCondition(),
            "(FieldName = 'TopElev') or (DisplayExpr = '=''标''''高''')");
  EXPECT_NE(find("顶标高只读"), nullptr);
  // Len has ReadOnlyFlag False and gets no lock rule at all.
  EXPECT_EQ(find("长度只读"), nullptr);
  EXPECT_NE(find("外键枚举字段下拉规则"), nullptr);
  EXPECT_NE(find("所有行左对齐"), nullptr);
}

TEST_F(RGFBuilder, CompactSheetReadsOneRecordWithoutTableReferences) {
  const auto& full = *Full.at("Wall");
  const auto& compact = *Compact.at("Wall");
  EXPECT_EQ(compact.GetColCount(), 2);
  EXPECT_TRUE(compact.GetShowAsTree());
  EXPECT_EQ(compact.GetColWidthsText(), "103;93");
  EXPECT_EQ(compact.GetRowCount(), full.GetRowCount());
  // The compact sheet reads one record named after the type code instead of three tables, which is
  // why its fields must point to data source 0.
  ASSERT_EQ(compact.RecordSettings().GetCount(), 1);
  EXPECT_EQ(compact.RecordSettings().GetItem(0)->GetRefTableName(), "Wall");
  for (int i = 0; i < compact.FieldSettings().GetCount(); ++i)
    EXPECT_EQ(compact.FieldSettings().GetItem(i)->GetDataSourceID(), 0);
  // The table prefix and the bracket are gone, since Len is now a field of the one record.
  EXPECT_EQ(compact.GetCellSetting(1, RowOf(compact, "Shown"))->GetVisibleCondition(), "Len > 0");
  const auto& rules = compact.RecordSettings().GetItem(0)->Rules();
  // Counted, not just looked up: one record stands in for three tables here, and a rule taken over
  // from each of them would show as a count above 1.
  int align = 0, dropDown = 0;
  std::string greyCondition;
  for (int i = 0; i < rules.GetRuleCount(); ++i) {
    const auto* rule = rules.GetRule(i);
    align += rule->GetName() == "所有行左对齐";
    dropDown += rule->GetName() == "外键枚举字段下拉规则";
    if (rule->GetName() == "类'型灰显") greyCondition = rule->GetRecordCondition();
  }
  EXPECT_EQ(align, 1);
  EXPECT_EQ(dropDown, 1);
  EXPECT_EQ(greyCondition, "Locked > 0");
}

// The rows alone are those of the compact sheets: the same rows in the same order, one per
// value text (a field of both tables shown alike once, shown otherwise twice), captions as the
// stored sheet keeps them (trimmed, a malformed byte replaced).
TEST(RGFBuilderRows, RowsAloneMatchTheCompactSheets) {
  auto model = zeb::ZEBEngineUtils::GetEngine("")->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  AddTable(*db, "ElementTypeDict",
           {{"Code", TZEBFieldKind::fkNormalData, TZEBDataType::dtShortString, "编码", ""}});
  const auto integer = TZEBDataType::dtInteger;
  const auto normal = TZEBFieldKind::fkNormalData;
  AddTable(*db, "Element",
           {{"ElementPID", normal, integer, "父", ""},
            {"UnitFlag", normal, TZEBDataType::dtBoolean, "单元", ""},
            {"Description", normal, TZEBDataType::dtShortString, " 名称 ", ""},
            {"Remark", normal, TZEBDataType::dtShortString, "备注", ""}});
  // Len is in m here and in mm in Wall_MXT, so the value texts differ and Len gets two rows. Thick
  // is in mm in both and gets one. Hidden shares OrderNum 1 with Thick but must not take up a
  // place.
  static const std::string geo[] = {Props("True", "m", 2), Props("True", "mm", 1),
                                    Props("True", "mm", 3, "False", " | DisplayName='高'"),
                                    Props("False", "mm", 1)};
  AddTable(*db, "Wall_GEO",
           {{"ElementID", normal, integer, "构件", ""},
            {"Len", normal, integer, "长度\xff ", geo[0].c_str()},
            {"Thick", normal, TZEBDataType::dtFloat, "厚度", geo[1].c_str()},
            {"Height", TZEBFieldKind::fkEnum, integer, "高", geo[2].c_str()},
            {"Hidden", normal, integer, "隐藏", geo[3].c_str()}});
  static const std::string mxt[] = {Props("True", "mm", 2), Props("True", "mm", 1)};
  AddTable(*db, "Wall_MXT",
           {{"ElementID", normal, integer, "构件", ""},
            {"Len", normal, integer, "长", mxt[0].c_str()},
            {"Thick", normal, TZEBDataType::dtFloat, "厚", mxt[1].c_str()}});
  model->SetState(zeb::TZEBState::Load);
  model->SetState(zeb::TZEBState::Ready);
  auto types = model->FindTable("Business", "ElementTypeDict");
  for (const char* code : {"Wall", "Bare"}) {
    auto row = types->NewRecord();
    row->SetAsString("Code", code);
    types->Append(row);
  }
  TRGFSettingHash full, compact;
  BuildRGFSettings(*model, true, true, &full, &compact);
  const auto rows = BuildRGFRows(*model);
  // Equal sizes, plus each compact code being found in the rows, mean that both maps hold the same
  // codes.
  ASSERT_EQ(rows.size(), compact.size());
  for (const auto& [code, sheet] : compact) {
    ASSERT_TRUE(rows.count(code)) << code;
    const auto& typeRows = rows.at(code);
    // The sheet counts its header and the row list does not, hence the minus 1 here and the index
    // r - 1 below. Asserting the length keeps that index within the list.
    ASSERT_EQ(static_cast<int>(typeRows.size()), sheet->GetRowCount() - 1) << code;
    for (int r = 1; r < sheet->GetRowCount(); ++r) {
      EXPECT_EQ(typeRows[r - 1].Caption, sheet->GetCellSetting(0, r)->GetDisplayExpr()) << code;
      EXPECT_EQ(typeRows[r - 1].FieldName, sheet->GetCellSetting(1, r)->GetEditFieldName())
          << code;
    }
  }
  std::vector<std::string> wall;
  for (const TRGFRow& row : rows.at("Wall")) wall.push_back(row.FieldName);
  // Both Len columns have OrderNum 2; the caption check below shows that the Wall_GEO one comes
  // first.
  EXPECT_EQ(wall, (std::vector<std::string>{"Description", "Thick", "Len", "Len", "&Height",
                                            "Remark"}));
  EXPECT_EQ(rows.at("Wall")[0].Caption, "名称");
  // Only the readable part is checked, so the test does not depend on what replaces the malformed
  // byte. The byte 0xFF does not occur in valid UTF-8.
  EXPECT_NE(rows.at("Wall")[2].Caption.find("长度"), std::string::npos);
  EXPECT_EQ(rows.at("Wall")[2].Caption.find('\xff'), std::string::npos);
  EXPECT_TRUE(BuildRGFRows(*zeb::ZEBEngineUtils::GetEngine("")->CreateModel(false)).empty());
}

// Prefixes are removed only for the given code: with Wall, wall_geo goes in spite of its case,
// while Column_GEO stays whole. In the second case the bracket and .Sum go with the prefixes,
// leaving Qty + H.
TEST(RGFStripTableRefs, RemovesCodePrefixesAndSubQueryMarkersIgnoringCase) {
  const struct {
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"wall_geo.Len[elementid = ?elementid] > 0", "Len > 0"},
      {"Wall_MXT.Qty[ElementID=?ElementID].Sum + Wall_GEO.H", "Qty + H"},
      {"Column_GEO.Len > 0", "Column_GEO.Len > 0"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(StripTableRefs(c.Text, "Wall"), c.Expected) << c.Text;
}

// Projects whose element table has no "Remark" field: no row shows the bare field name.
TEST(RGFBuilderMissingField, AnElementFieldTheTableLacksGetsNoRow) {
  // Element stops at Description here and the type has no property tables, so an extra row could
  // only come from the absent Remark.
  auto model = zeb::ZEBEngineUtils::GetEngine("")->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  AddTable(*db, "ElementTypeDict",
           {{"Code", TZEBFieldKind::fkNormalData, TZEBDataType::dtShortString, "编码", ""}});
  const auto normal = TZEBFieldKind::fkNormalData;
  AddTable(*db, "Element",
           {{"ElementPID", normal, TZEBDataType::dtInteger, "父", ""},
            {"UnitFlag", normal, TZEBDataType::dtBoolean, "单元", ""},
            {"Description", normal, TZEBDataType::dtShortString, "名称", ""}});
  model->SetState(zeb::TZEBState::Load);
  model->SetState(zeb::TZEBState::Ready);
  auto types = model->FindTable("Business", "ElementTypeDict");
  auto row = types->NewRecord();
  row->SetAsString("Code", "Bare");
  types->Append(row);
  TRGFSettingHash full, compact;
  BuildRGFSettings(*model, true, true, &full, &compact);
  for (const TRGFSettingHash* hash : {&full, &compact}) {
    const auto& sheet = *hash->at("Bare");
    ASSERT_EQ(sheet.GetRowCount(), 2) << "the header and the name";
    EXPECT_EQ(sheet.GetCellSetting(0, 1)->GetDisplayExpr(), "名称");
    EXPECT_EQ(sheet.GetCellSetting(1, 1)->GetEditFieldName(), "Description");
  }
}

// A broken VisibleFlag falls back to showing the row and a broken ReadOnlyFlag to locking it, so
// neither error hides a value or opens it for editing.
TEST(RGFBuilderBadFlags, AFlagThatDoesNotCompileShowsOrLocksItsRowAndIsToldOnce) {
  auto model = zeb::ZEBEngineUtils::GetEngine("")->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  AddTable(*db, "ElementTypeDict",
           {{"Code", TZEBFieldKind::fkNormalData, TZEBDataType::dtShortString, "编码", ""}});
  const auto integer = TZEBDataType::dtInteger;
  const auto normal = TZEBFieldKind::fkNormalData;
  AddTable(*db, "Element",
           {{"ElementPID", normal, integer, "父", ""},
            {"UnitFlag", normal, TZEBDataType::dtBoolean, "单元", ""},
            {"Description", normal, TZEBDataType::dtShortString, "名称", ""},
            {"Remark", normal, TZEBDataType::dtShortString, "备注", ""}});
  static const std::string props[] = {
      Props("Len >", "mm", 2),                    // does not parse
      Props("True", "mm", 3, "NoSuchField = 1"),  // names nothing of the table
      Props("True", "mm", 4, "Len + 1"),          // no Boolean
      Props("Len > 0", "mm", 1, "Len > 5"),       // sound
  };
  AddTable(*db, "Wall_GEO",
           {{"ElementID", normal, integer, "构件", ""},
            {"BadShow", normal, integer, "坏显示", props[0].c_str()},
            {"BadLock", normal, integer, "坏只读", props[1].c_str()},
            {"NotBool", normal, integer, "非布尔", props[2].c_str()},
            {"Len", normal, integer, "长度", props[3].c_str()}});
  model->SetState(zeb::TZEBState::Load);
  model->SetState(zeb::TZEBState::Ready);
  auto type = model->FindTable("Business", "ElementTypeDict")->NewRecord();
  type->SetAsString("Code", "Wall");
  model->FindTable("Business", "ElementTypeDict")->Append(type);

  std::vector<std::string> reports;
  TRGFSettingHash full, compact;
  BuildRGFSettings(*model, true, true, &full, &compact,
                   [&](const std::string& message) { reports.push_back(message); });
  // Three reports, not six, although a full and a compact sheet are built from the same flags. The
  // flags of Len give none.
  EXPECT_EQ(reports, (std::vector<std::string>{
                         "属性[Wall_GEO.BadShow]的VisibleFlag[Len >]不能编译，该行照常显示",
                         "属性[Wall_GEO.BadLock]的ReadOnlyFlag[NoSuchField = 1]不能编译，该行只读",
                         "属性[Wall_GEO.NotBool]的ReadOnlyFlag[Len + 1]不能编译，该行只读"}));
  ASSERT_EQ(full.count("Wall"), 1u);
  ASSERT_EQ(compact.count("Wall"), 1u);

  // The sheet binds: the bad row shows and the user is told once, the locked ones are
  // read-only and grey, the sound conditions keep working.
  std::vector<std::string> told;
  // The notice is set through a free function, not on the grid, and its callback refers to the
  // local list told, so it is cleared at the end of the test.
  SetConditionNotice([&](const std::string& message) { told.push_back(message); });
  auto element = model->FindTable("Business", "Element");
  auto geo = model->FindTable("Business", "Wall_GEO");
  auto wall = element->Append(element->NewRecord());
  auto wallGeo = geo->Append(geo->NewRecord());
  wallGeo->SetAsInteger("ElementID", wall->ID());
  // With Len at 3, Len > 0 holds and the row shows, while Len > 5 fails and leaves it editable.
  wallGeo->SetAsInteger("Len", 3);
  TZEBRecordGridSetting& sheet = *full.at("Wall");
  TFakeGridControl control;
  TZEBRecordGridCore grid(&control);
  // The link goes both ways: the grid got the control at construction, and the control learns its
  // source here, before anything is bound.
  control.SetSource(&grid);
  ASSERT_NO_THROW(grid.BindRecords({wall, wallGeo}, &sheet));
  ASSERT_TRUE(grid.Bound());
  auto rowOf = [&](const std::string& edit) {
    for (int r = 0; r < sheet.GetRowCount(); ++r)
      if (sheet.GetCellSetting(1, r)->GetEditFieldName() == edit) return r;
    return -1;
  };
  EXPECT_GT(sheet.GetRowHeight(rowOf("BadShow")), 0);
  EXPECT_GT(sheet.GetRowHeight(rowOf("Len")), 0);
  // The two bad locks bring no notice at binding, only the reports above.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("表[Wall_GEO]的显示条件[Len >]不能计算"), std::string::npos) << told[0];
  for (const char* edit : {"BadLock", "NotBool"}) {
    SCOPED_TRACE(edit);
    const int row = rowOf(edit);
    EXPECT_TRUE(grid.IsReadOnlyCell(1, row));
    TCellAttrInfo info;
    grid.QueryCellAttribute(1, row, ca::kFontColor, info);
    EXPECT_EQ(info.FontColor, 8421504u);
  }
  EXPECT_FALSE(grid.IsReadOnlyCell(1, rowOf("Len")));  // Len > 5 does not hold for 3
  grid.Unbind();
  ASSERT_NO_THROW(grid.BindRecords({wall, wallGeo}, &sheet));
  EXPECT_EQ(told.size(), 1u);  // once, not for every binding
  grid.Unbind();
  SetConditionNotice(nullptr);
}

}  // namespace
}  // namespace grids
