/*
 * Checks how tables and fields are declared, named, reshaped and looked up. A model is shaped in
 * design state, then switched to Load or Ready, where rows can be worked with and schema edits are
 * refused; going back to Design allows reshaping even with rows present. The lookup tests keep a
 * plain list of expected names beside the schema or database, make the same change to both, and
 * compare each position afterwards, so a name index that misses a change shows up.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "engine/engine_types.h"
#include "engine_fixture.h"
#include "platform/zeb_classes.h"

namespace zeb::test {
namespace {

TEST(EngineSchema, EveryKindAndTypeIsStoredAndReadBack) {
  auto model = Engine()->CreateModel(false);
  auto table = model->CreateDatabase("Business")->CreateTable("AllKinds", TZEBTableKind::Tree);
  auto schema = table->Schema();
  auto& fields = schema->Fields();
  fields.Add(TZEBFieldKind::fkPrimaryKey, "ID", TZEBDataType::dtString);  // keys stay int32
  // The foreign key points at the table that holds it, which makes it the parent link of the tree;
  // the checks on ParentKey and RefersTo below rest on this.
  AddRef(*schema, "PID", "AllKinds");
  // Declares one field for each type number from 0 to 14. Type 13, for instance, goes in as 13 |
  // 0x80 = 141 and must read back as 13.
  for (int type = 0; type <= 14; ++type) {
    fields.Add(TZEBFieldKind::fkNormalData, "T" + std::to_string(type),
               static_cast<TZEBDataType>(type | 0x80));  // the top bit is ignored
  }
  auto enumField = fields.Add(TZEBFieldKind::fkEnum, "Kind", TZEBDataType::dtByte);
  auto expr = fields.Add(TZEBFieldKind::fkExpr, "Expr", TZEBDataType::dtFloat);
  auto calc = fields.Add(TZEBFieldKind::fkCalc, "Calc", TZEBDataType::dtFloat);
  fields.Add(TZEBFieldKind::fkNullExprData, "Fallback", TZEBDataType::dtFloat);
  // A nested field carries a schema of its own, filled just like that of a table.
  auto nested = fields.Add(TZEBFieldKind::fkNestedTable, "SumQty");
  AddKeyed(*nested->NestedSchema());
  AddData(*nested->NestedSchema(), "Qty", TZEBDataType::dtFloat);

  // The properties are a local copy: edits reach the field only through SetProps. The copy is kept
  // to compare the whole set when read back.
  auto props = enumField->Props();
  props.Alias = "K";
  props.Caption = "类型";
  props.EnumText = "柱\r\n梁\r\n板";
  props.Decimals = 2;
  props.ValueClass = 9;
  props.Required = true;
  props.LookupKind = 2;
  props.LookupList = "A=1\rB=2";
  enumField->SetProps(props);
  enumField->ExtPropDefs()->SetAsText("VisibleFlag=True | Unit=m");
  auto calcProps = calc->Props();
  calcProps.CalcExpr = "T7*2";
  calc->SetProps(calcProps);

  TZEBTableSchemaProps tableProps = schema->Props();
  tableProps.Caption = "全部";
  tableProps.Category = "计算设置";
  tableProps.Option = 42;
  schema->SetProps(tableProps);
  // The rules are filed under number 3 and have to be asked for by the same number below.
  schema->SetRuleDefs(3, {{"R", "T2 > 0", "必须为正", ""}});
  schema->SetReadOnlyRuleDefs({{"RO", "True", "", "", "T0"}});
  schema->SetKeyValueMacro({"M", "K", "V"});
  schema->SetConstDefs({{"Pi", "3.14", ""}});

  // Read back through a fresh lookup.
  auto again = model->FindTable("business", "allkinds")->Schema();
  EXPECT_EQ(again->Kind(), TZEBTableKind::Tree);
  EXPECT_EQ(again->Props(), tableProps);
  // ID and PID make 2, T0 to T14 make 15, and Kind, Expr, Calc, Fallback and SumQty make 5.
  EXPECT_EQ(again->Fields().Count(), 2 + 15 + 5);
  EXPECT_EQ(again->PrimaryKeyName(), "ID");
  EXPECT_EQ(again->Fields().Find("ID")->DataType(), TZEBDataType::dtInteger);
  EXPECT_EQ(again->ParentKey()->Name(), "PID");
  EXPECT_TRUE(again->RefersTo(*again));
  EXPECT_EQ(again->ForeignKeyTo("Business.AllKinds")->Name(), "PID");
  for (int type = 0; type <= 14; ++type) {
    auto field = again->Fields().ByName("t" + std::to_string(type));
    EXPECT_EQ(static_cast<int>(field->DataType()), type);
    EXPECT_EQ(field->Kind(), TZEBFieldKind::fkNormalData);
  }
  EXPECT_EQ(again->Fields().Find("T13")->Category(), TZEBTypeCategory::Int64);
  // A field of this type takes a place in the schema but holds no value, so its cell reads as null
  // in the row below.
  EXPECT_EQ(again->Fields().Find("T12")->Category(), TZEBTypeCategory::Unstored);
  auto kind = again->Fields().ByName("Kind");
  EXPECT_EQ(kind->Props(), props);
  EXPECT_EQ(kind->EnumNames(), (std::vector<std::string>{"柱", "梁", "板"}));
  // Enum values are zero-based line numbers of the enum text: the third name is 2, and a name not
  // listed gives -1.
  EXPECT_EQ(kind->EnumValueOf("板"), 2);
  EXPECT_EQ(kind->EnumValueOf("墙"), -1);
  // The lookup list A=1 and B=2, parted by a carriage return, yields two items.
  EXPECT_EQ(kind->PickItems().size(), 2u);
  EXPECT_EQ(kind->ExtPropDefs()->GetAsText(), "VisibleFlag=True | Unit=m");
  EXPECT_EQ(again->Fields().ByName("Calc")->Props().CalcExpr, "T7*2");
  EXPECT_EQ(again->Fields().ByName("SumQty")->NestedSchema()->Fields().Count(), 2);
  EXPECT_EQ(again->RuleDefs(3).size(), 1u);
  EXPECT_EQ(again->ReadOnlyRuleDefs().front().FieldConstraint, "T0");
  EXPECT_EQ(again->KeyValueMacro().Value, "V");
  EXPECT_EQ(again->ConstDefs().front().Value, "3.14");
  // ID, PID and T0 to T14 fill positions 0 to 16 and Kind has 17, so Expr is at 18.
  EXPECT_EQ(expr->Index(), 18);

  // Rows take every kind; a nested table belongs to each row.
  model->SetState(TZEBState::Ready);
  auto row = table->Append(table->NewRecord());
  row->SetAsString("T0", "abc");
  row->SetAsBoolean("T1", true);
  row->SetAsInteger("T4", 255);
  row->SetAsInt64("T13", 1LL << 40);
  // The length is given because the data begins with a zero byte; without it the string would end
  // before its first byte.
  row->SetValue("T11", base::Variant::FromBytes(std::string("\0\1\2", 3)));
  row->SetAsInteger("Kind", 1);
  // The expression text is kept as typed and also evaluated, so the field reads back both as 12.5
  // and as its text.
  row->Field("Expr")->SetExprText("12.5");
  auto sum = row->NestedTable("SumQty");
  Add(*sum, {{"Qty", 3.0}});
  EXPECT_EQ(row->GetAsString("T0"), "abc");
  EXPECT_TRUE(row->GetAsBoolean("T1"));
  EXPECT_EQ(row->GetAsInteger("T4"), 255);
  EXPECT_EQ(row->GetAsInt64("T13"), 1LL << 40);
  EXPECT_EQ(row->GetValue("T11").AsBytes(), std::string("\0\1\2", 3));
  // Value 1 is shown as the second line of the enum text.
  EXPECT_EQ(row->Field("Kind")->GetDisplayText(), "梁");
  EXPECT_DOUBLE_EQ(row->GetAsFloat("Expr"), 12.5);
  EXPECT_EQ(row->Field("Expr")->GetExprText(), "12.5");
  EXPECT_TRUE(row->IsNull("T12"));
  EXPECT_EQ(sum->OwnerRecord()->ID(), row->ID());
  EXPECT_EQ(sum->Count(), 1);
}

TEST(EngineSchema, NamesAreCheckedAsIdentifiers) {
  auto db = Engine()->CreateModel(false)->CreateDatabase("DB");
  auto table = db->CreateTable("T");
  // The empty name gives 1, a blank or non-ASCII letter 2, a leading digit 4, a boolean word in
  // any case 7, and 256 characters 27.
  struct TCase {
    std::string Name;
    std::string Error;
  } cases[] = {{"", "1"},
               {"a b", "2"},
               {"中文", "2"},
               {"1abc", "4"},
               {"FALSE", "7"},
               {"true", "7"},
               {std::string(256, 'a'), "27"},
               {"_SeqNo", "none"},
               {"id", "none"}};
  // All cases add to one table, and accepted fields stay in it. The last one, id, is what the
  // later attempt to add ID collides with.
  for (auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] {
                table->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, c.Name,
                                              TZEBDataType::dtInteger);
              }),
              c.Error)
        << c.Name;
  }
  // Field names are unique without regard to letter case; table names too.
  EXPECT_EQ(ErrorOf([&] { table->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "ID"); }),
            "-1");
  EXPECT_EQ(ErrorOf([&] { db->CreateTable("t"); }), "-1");
  // Table names follow the same rule as fields: a leading digit gives 4.
  EXPECT_EQ(ErrorOf([&] { db->CreateTable("9T"); }), "4");
}

TEST(EngineSchema, SchemaEditsOutsideDesignStateRaise45) {
  auto model = BuildingSchema();
  auto element = model->FindTable("DB", "Element");
  // Both states in which rows can exist must refuse edits, at each level: field list, single
  // field, schema, database and model.
  for (TZEBState state : {TZEBState::Load, TZEBState::Ready}) {
    model->SetState(state);
    auto schema = element->Schema();
    EXPECT_EQ(ErrorOf([&] { schema->Fields().Add(TZEBFieldKind::fkNormalData, "X"); }), "45");
    EXPECT_EQ(ErrorOf([&] { schema->Fields().Delete(0); }), "45");
    EXPECT_EQ(ErrorOf([&] { schema->Fields().Item(2)->SetName("Y"); }), "45");
    EXPECT_EQ(ErrorOf([&] { schema->Fields().Item(2)->SetDataType(TZEBDataType::dtInteger); }),
              "45");
    // Even an empty list is refused: the state alone decides, not whether the call would change
    // anything.
    EXPECT_EQ(ErrorOf([&] { schema->SetConstDefs({}); }), "45");
    EXPECT_EQ(ErrorOf([&] { model->CreateDatabase("Other"); }), "45");
    EXPECT_EQ(ErrorOf([&] { model->Database(0)->CreateTable("Other"); }), "45");
  }
}

TEST(EngineSchema, ReshapingATableWithRowsKeepsTheirData) {
  auto model = Building();
  // Reshaping needs design state again; the rows stay in the table meanwhile.
  model->SetState(TZEBState::Design);
  auto element = model->FindTable("DB", "Element");
  auto schema = element->Schema();
  // Inserting at position 1 shifts the later fields, among them FloorID, so stored values and the
  // foreign key index must move along.
  auto added =
      schema->Fields().Insert(1, TZEBFieldKind::fkNormalData, "Unit", TZEBDataType::dtShortString);
  auto props = added->Props();
  props.HasDefault = true;
  props.DefaultText = "m3";
  added->SetProps(props);
  schema->Fields().Add(TZEBFieldKind::fkNormalData, "Flag", TZEBDataType::dtBoolean);
  schema->Fields().ByName("Code")->SetDataType(TZEBDataType::dtString);
  schema->Fields().ByName("Qty")->SetDataType(TZEBDataType::dtByte);  // 1.5 rounds to 2
  // The position is looked up at this moment, since the insert above has shifted it.
  schema->Fields().Delete(schema->Fields().IndexOf("Note"));
  model->SetState(TZEBState::Ready);

  auto row = element->ByID(11);
  EXPECT_TRUE(row->IsNull("Unit"));  // a default applies to new rows only
  EXPECT_TRUE(row->IsNull("Flag"));
  EXPECT_EQ(row->GetAsString("Code"), "8");
  // Row 11 held 2.5, which goes to 2 because halves round to the even number.
  EXPECT_EQ(row->GetAsInteger("Qty"), 2);
  EXPECT_FALSE(row->HasField("Note"));
  EXPECT_EQ(row->GetAsInteger("FloorID"), 1);
  EXPECT_EQ(element->Locate("FloorID", 1)->ID(), 10);  // the moved index still works
  // A row made after the change does get the default text.
  EXPECT_EQ(element->Append(element->NewRecord())->GetAsString("Unit"), "m3");
}

// Lookups by name ignore the case of ASCII letters and nothing else: names of every length
// around the eight-byte steps of the hash are found in any case, by either lookup; bytes one
// case bit away from a digit or '_', a name one byte longer or shorter, and other names miss.
TEST(EngineSchema, FieldsAreFoundByNameInAnyCaseOfLettersOnly) {
  auto model = Engine()->CreateModel(false);
  auto table = model->CreateDatabase("Business")->CreateTable("Names");
  auto& fields = table->Schema()->Fields();
  // Mixes letters of both cases with digits and an underscore, so that flipping the case bit can
  // be tried on each sort of character.
  const std::string filler = "Zy_9Qx8w";
  std::vector<std::string> names;
  for (int length = 1; length <= 20; ++length) {
    // The first letters run from a to t. With length 3 the filler gives cy_, with length 4 dy_9;
    // without distinct first letters, a shortened name could be another field.
    std::string name(1, static_cast<char>('a' + length - 1));  // no name starts another
    while (static_cast<int>(name.size()) < length) name += filler[name.size() % filler.size()];
    fields.Add(TZEBFieldKind::fkNormalData, name, TZEBDataType::dtInteger);
    names.push_back(name);
  }
  model->SetState(TZEBState::Ready);
  auto row = table->NewRecord();
  // With letters true only the letters change case; with false only the other bytes have that bit
  // flipped, so 9 (0x39) becomes 0x19.
  auto flipCase = [](std::string text, bool letters) {
    for (char& c : text) {
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      if (letter == letters) c = static_cast<char>(c ^ 0x20);
    }
    return text;
  };
  for (int i = 0; i < static_cast<int>(names.size()); ++i) {
    const std::string& name = names[i];
    SCOPED_TRACE(name);
    for (const std::string& asked : {name, flipCase(name, true)}) {
      EXPECT_EQ(fields.IndexOf(asked), i);
      EXPECT_EQ(row->FieldIndex(asked), i);
      // The caller may pass a hash worked out beforehand; it must lead to the same field as the
      // lookup that hashes for itself.
      EXPECT_EQ(row->FieldIndex(asked, FieldNameHash(asked)), i);
      EXPECT_EQ(FieldNameHash(asked), FieldNameHash(name));
    }
    // Names of one or two characters are all letters, so flipping the rest would leave them
    // unchanged and they would still be found.
    if (name.size() > 2) {
      EXPECT_EQ(fields.IndexOf(flipCase(name, false)), -1);  // '_', '9', '8' moved by 0x20
    }
    EXPECT_EQ(fields.IndexOf(name + "a"), -1);
    // For the name a this asks for an empty text, which must miss as well.
    EXPECT_EQ(fields.IndexOf(name.substr(0, name.size() - 1)), -1);
    EXPECT_EQ(row->FieldIndex(name + "\xB2\xE3"), -1);
  }
  EXPECT_EQ(fields.IndexOf(""), -1);
  // Deleting a field moves the later ones down a position; a renamed one answers to its new
  // name only.
  model->SetState(TZEBState::Design);
  fields.Delete(0);
  EXPECT_EQ(fields.IndexOf("a"), -1);
  // The sixth name was at 5 and moves to 4 once the first field is gone.
  EXPECT_EQ(fields.IndexOf(names[5]), 4);
  fields.Item(4)->SetName("Renamed");
  EXPECT_EQ(fields.IndexOf("RENAMED"), 4);
  EXPECT_EQ(fields.IndexOf(names[5]), -1);
}

// Fields added last join the name index one at a time; other changes rebuild it. After
// appends through several growths of the index, inserts at the front and in the middle, more
// appends and a deletion, every name answers with its position in any case of letters, and
// the key added among the appends stays the primary key.
TEST(EngineSchema, NamesFollowAppendsInsertsAndDeletesOfManyFields) {
  auto model = Engine()->CreateModel(false);
  auto schema = model->CreateDatabase("Business")->CreateTable("Wide")->Schema();
  auto& fields = schema->Fields();
  std::vector<std::string> names;
  // Makes the same insertion in the schema and in the list of names, so the list always holds the
  // expected order. Inserting at the end is an append.
  auto add = [&](std::size_t at, const std::string& name) {
    fields.Insert(static_cast<int>(at), TZEBFieldKind::fkNormalData, name, TZEBDataType::dtInteger);
    names.insert(names.begin() + static_cast<std::ptrdiff_t>(at), name);
  };
  for (int i = 0; i < 3; ++i) add(names.size(), "Lead" + std::to_string(i));
  // The key is added between appends, not first, to show that later inserts and deletes do not
  // lose track of it.
  fields.Add(TZEBFieldKind::fkPrimaryKey, "ID");
  names.push_back("ID");
  EXPECT_EQ(schema->PrimaryKeyName(), "ID");
  for (int i = 0; i < 100; ++i) add(names.size(), "F" + std::to_string(i));
  add(0, "Front");
  add(50, "Middle");
  for (int i = 100; i < 200; ++i) add(names.size(), "F" + std::to_string(i));
  // Copied before the list is changed. Front, the three Lead names and ID hold positions 0 to 4,
  // so position 10 is F5.
  const std::string deleted = names[10];
  fields.Delete(10);
  names.erase(names.begin() + 10);
  add(names.size(), "Last");
  ASSERT_EQ(fields.Count(), static_cast<int>(names.size()));
  // Each position is checked, since a shift missed in the index would show only in fields behind
  // the place of the change.
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(fields.IndexOf(names[i]), static_cast<int>(i));
    std::string upper = names[i];
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    EXPECT_EQ(fields.IndexOf(upper), static_cast<int>(i));
  }
  EXPECT_EQ(fields.IndexOf("F200"), -1);
  EXPECT_EQ(fields.IndexOf(deleted), -1);
  EXPECT_EQ(schema->PrimaryKeyName(), "ID");
}

// Tables are found by name in any case of letters after every change of the database's
// tables: many created (through several growths of the name index), one created from another's
// schema, deleted, renamed (directly and through its properties), a failed rename, and all
// cleared; the index of a table moves down when an earlier one is deleted.
TEST(EngineSchema, TablesAreFoundByNameAfterEveryChange) {
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    names.push_back("Table" + std::to_string(i));
    db->CreateTable(names.back());
  }
  // Compares the database with the list name by name, in the given case and in upper case. Its
  // assertions leave only this lambda, so the steps after it still run.
  auto check = [&] {
    ASSERT_EQ(db->TableCount(), static_cast<int>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(names[i]);
      std::string upper = names[i];
      for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      EXPECT_EQ(db->TableIndexOf(names[i]), static_cast<int>(i));
      EXPECT_EQ(db->TableIndexOf(upper), static_cast<int>(i));
      auto table = db->TableByName(upper);
      ASSERT_TRUE(table);
      EXPECT_EQ(table->Name(), names[i]);
      // Compares the pointers themselves: both ways of finding a table must give the same object.
      EXPECT_EQ(model->FindTable("Business", names[i]), table);
    }
  };
  check();
  // The schema brings its own name along, and Table3 already exists here. The failed call must add
  // nothing, which the count in the next check would show.
  EXPECT_THROW(db->CreateTableFrom(*db->Table(3)->Schema()), EZEBException);  // a name taken
  db->CreateTableFrom(*model->CreateDatabase("Other")->CreateTable("Copied")->Schema());
  names.push_back("Copied");
  // Removes Table5; Table6 moves from 6 to 5 and the rest follow.
  db->DeleteTable(5);
  names.erase(names.begin() + 5);
  EXPECT_EQ(db->TableByName("table5"), nullptr);
  check();
  db->Table(7)->Schema()->SetName("Renamed");
  // The list still has the old name at this point, which is read out to show that it no longer
  // finds the table.
  const std::string before = names[7];
  names[7] = "Renamed";
  EXPECT_EQ(db->TableByName(before), nullptr);
  auto props = db->Table(8)->Schema()->Props();
  // The name is part of the properties, so setting them renames the table, and the index must
  // follow this route as well.
  props.Name = "RenamedByProps";
  db->Table(8)->Schema()->SetProps(props);
  EXPECT_EQ(db->TableIndexOf(names[8]), -1);
  names[8] = "RenamedByProps";
  // The table at 7 already has this name in other letter case. The refused rename must leave table
  // 9 findable under its old name, which check confirms.
  EXPECT_THROW(db->Table(9)->Schema()->SetName("RENAMED"), EZEBException);
  check();
  db->CreateTable("Later");
  names.push_back("Later");
  check();
  db->ClearTables();
  names.clear();
  EXPECT_EQ(db->TableByName("Later"), nullptr);
  // The same name was in use before the clearing, so it must be free again and the new table must
  // start at position 0.
  db->CreateTable("Later");
  names.push_back("Later");
  check();
}

}  // namespace
}  // namespace zeb::test
